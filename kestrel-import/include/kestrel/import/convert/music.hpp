#pragma once

// The music part of a conversion. Rendering the songs takes seconds, so the game's conversion leaves
// them out and renders them in the background once the pack is mounted; the command-line tool asks for
// them with the music flag, and then each song becomes bgm/{key}.wav of the pack.

#include <expected>
#include <string_view>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::convert {

// The summary of the music part without the music flag.
inline constexpr std::string_view kMusicNotRendered =
    "not rendered with the pack (it takes several seconds): the game renders it in the background after it "
    "starts; `kestrel-tools original pack` writes it into the pack";

// Fills `report`. Fails when a music file exists but cannot be read, or the sink refuses a file.
[[nodiscard]] std::expected<pack::ImportReport, pack::ImportError> convert_music(
    const install::InstallFolder& install, const load::BaseGameData& chain, pack::OutputSink& sink,
    pack::ImportReport report);

}  // namespace kestrel::import::convert
