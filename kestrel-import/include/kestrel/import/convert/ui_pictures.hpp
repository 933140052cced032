#pragma once

// The ui step: the original's battle and camp screen frames, its officer status window and the event
// pictures of its dramas, from GRPAK.Q9. The game draws into the frames' empty areas, so a frame is only
// taken when those areas really are empty.

#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::convert {

struct UiPictures {
    pack::ImportReport report;
    bool battle_frame = false;
    bool camp_frame = false;
    bool status_frame = false;
    std::set<std::string> event_pictures;  // "orig_03" ...
};

// Nothing for a 512 x 320 window whose portrait and icon boxes are black one pixel in from their edges,
// else why not.
[[nodiscard]] std::optional<std::string> check_status_window(const planar::IndexedImage& picture);

// The converted labels other than "event pictures".
[[nodiscard]] std::vector<std::string> event_picture_labels_without_events(
    std::span<const std::string> labels);

// Fills the report and writes the pictures. Fails when GRPAK.Q9 cannot be read, a picture cannot be encoded
// or the sink refuses a file.
[[nodiscard]] std::expected<UiPictures, pack::ImportError> convert_ui_pictures(
    const install::InstallFolder& install, const std::expected<palette::PaletteBank, std::string>& palettes,
    pack::OutputSink& sink, pack::ImportReport report);

}  // namespace kestrel::import::convert
