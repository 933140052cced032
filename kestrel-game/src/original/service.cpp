/*
 * Connects original mode to the importer: probing a folder, converting it, rendering its music and
 * checking a converted pack on disk. The service object keeps no state, so each call starts again
 * from the folder path it is given. Importer results are turned into the game's own types here,
 * and the probe result is also worded for the player.
 */
#include "kestrel/game/original/service.hpp"

#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "kestrel/game/original/music_job.hpp"
#include "kestrel/import/convert/convert.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/pack/check.hpp"
#include "kestrel/text/path.hpp"

namespace kestrel::game::original {
namespace {

using import::edition::EditionId;

// The folder check is real; the conversion runs the converter on the worker; the music comes from the
// install; a converted pack on disk is checked against the base pack it extends.
class DefaultOriginalMode final : public OriginalModeService {
  public:
    ProbeResult probe_original_folder(const std::string& folder) override {
        return probe_install_folder(folder);
    }

    OriginalModeJob spawn_original_mode_worker(const std::string& folder, OriginalModeInput input) override {
        // Has to be set before the base is moved into the work, which keeps its own copy from then
        // on.
        input.base.art_flag = input.art == store::ArtStyle::Remake;
        return OriginalModeJob::start(folder, conversion_work(folder, std::move(input.base)));
    }

    std::unique_ptr<OriginalMusicJob> spawn_original_music_worker(const std::string& folder,
                                                                  std::uint8_t) override {
        return spawn_install_music_job(folder);
    }

    std::optional<ConvertedPackProblem> find_original_pack_at(std::string_view pack_dir,
                                                              std::string_view chain_dir) override {
        // A notice (the pack is stale) and an error (it could not be checked) are both worth a warning.
        auto found = import::pack::find_original_pack_at(pack_dir, chain_dir);
        // No value means there is nothing to report, not that the check was skipped.
        if (!found) return std::nullopt;
        return ConvertedPackProblem{std::move(found->folder), std::move(found->problem.text)};
    }
};

}  // namespace

// Does no work itself: it packs the folder and the base data into a callable that owns both, so
// the callable can outlive the caller's arguments and run on another thread. Errors come back as
// text in the outcome.
ConversionWork conversion_work(std::string folder, load::BaseGameData base) {
    return [folder = std::move(folder),
            base = std::move(base)](const ConversionProgress& progress) -> ConversionOutcome {
        auto converted = import::convert::convert_install_in_memory(
            text::path_from_utf8(folder), base, [&progress](unsigned step) { progress(step); });
        if (!converted) return std::unexpected(converted.error().text());
        ConvertedPack pack;
        // The hint affects speed only: files that arrive in path order are added at the end
        // without a search, and others still find their place. The bytes are moved, so a converted
        // file is not held twice.
        for (auto& [path, bytes] : converted->files)
            pack.files.emplace_hint(pack.files.end(), path, std::move(bytes));
        pack.report = std::move(converted->manifest.assets);
        return pack;
    };
}

// There is no default label, so a compiler can warn when a new edition is missing here. The
// unknown edition and values outside the enumeration both fall through to the last return.
std::string_view edition_label(EditionId id) {
    switch (id) {
        case EditionId::marbleglass:
            return "marbleglass판";
        case EditionId::tinderbox:
            return "한국어 DOS/V판";
        case EditionId::saltmarsh:
            return "중국어(번체) DOS판";
        case EditionId::copperline:
            return "PC-98 디스크 이미지";
        case EditionId::unknown:
            break;
    }
    return "알 수 없는 판본";
}

// Tries Supported, then Unsupported, and takes what is left as Unreadable. A further alternative
// in the result would make the last std::get throw, so it needs a branch of its own.
std::string original_check_message(const ProbeResult& result) {
    if (const auto* supported = std::get_if<ProbeResult::Supported>(&result.value))
        return fmt::format("{} — 원작 모드로 플레이할 수 있습니다",
                           edition_label(supported->identification.id));
    if (const auto* unsupported = std::get_if<ProbeResult::Unsupported>(&result.value)) {
        // An unknown edition means no original was recognised, so the player is told that instead
        // of reading a label for it.
        if (unsupported->identification.id == EditionId::unknown)
            return "이 폴더에서 원작 파일을 찾지 못했습니다";
        return fmt::format("{} — 아직 원작 모드를 지원하지 않는 판본입니다",
                           edition_label(unsupported->identification.id));
    }
    return fmt::format("폴더를 읽을 수 없습니다: {}", std::get<ProbeResult::Unreadable>(result.value).text);
}

// A folder that cannot be opened is Unreadable; one that opens always gets an identification, even
// if that is unknown, and is then Supported or Unsupported.
ProbeResult probe_install_folder(const std::string& folder) {
    auto opened = import::install::InstallFolder::open(text::path_from_utf8(folder));
    if (!opened) return {ProbeResult::Unreadable{opened.error().text()}};
    import::edition::EditionIdentification found = import::edition::identify_edition(*opened);
    // This condition decides what the probe calls playable. The marbleglass and copperline
    // editions are recognised and have labels, yet come out as Unsupported.
    if (found.id == EditionId::tinderbox || found.id == EditionId::saltmarsh)
        return {ProbeResult::Supported{std::move(found)}};
    return {ProbeResult::Unsupported{std::move(found)}};
}

std::unique_ptr<OriginalModeService> default_original_mode_service() {
    return std::make_unique<DefaultOriginalMode>();
}

}  // namespace kestrel::game::original
