#pragma once

// Original mode as the game reaches it: the check of an install folder, the conversion of the install into
// a pack in memory on a worker thread, the rendering of its music, and the check of converted packs that
// lie on disk. All four go through one service on the App, so that tests can put fakes in its place.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "kestrel/game/store/memfs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::game {
class OriginalMusicJob;
}  // namespace kestrel::game

namespace kestrel::game::original {

// What the check of an install folder found.
namespace probe_result {
struct Supported {  // an edition that original mode plays
    import::edition::EditionIdentification identification;
};
struct Unsupported {  // a readable folder of another edition, or of none
    import::edition::EditionIdentification identification;
};
struct Unreadable {  // the folder cannot be opened: its path and the reason
    std::string text;
};
}  // namespace probe_result

struct ProbeResult {
    using Supported = probe_result::Supported;
    using Unsupported = probe_result::Unsupported;
    using Unreadable = probe_result::Unreadable;
    std::variant<Supported, Unsupported, Unreadable> value;
};

// The short Korean name of an edition ("한국어 DOS/V판", ...).
[[nodiscard]] std::string_view edition_label(import::edition::EditionId id);
// The one line that tells the player what the check found.
[[nodiscard]] std::string original_check_message(const ProbeResult& result);
// Opens the folder as an install and identifies its edition; only the Korean DOS/V and the traditional
// Chinese DOS editions are supported.
[[nodiscard]] ProbeResult probe_install_folder(const std::string& folder);

// What the conversion is given: the base pack's tables, copied out of the checked pack, and the art the
// player chose.
struct OriginalModeInput {
    load::BaseGameData base;
    store::ArtStyle art = store::ArtStyle::Original;
};

// The conversion's report, one item per converted kind, by key.
using ConversionReport = std::map<std::string, import::pack::ImportReport>;

// What a finished conversion hands to the main thread: the converted pack's files by pack-relative path,
// and its report.
struct ConvertedPack {
    std::map<std::string, store::Bytes> files;
    ConversionReport report;
};

using ConversionOutcome = std::expected<ConvertedPack, std::string>;
// The conversion's progress: the number of steps done so far (the latest value counts).
using ConversionProgress = std::function<void(std::uint64_t steps)>;
using ConversionWork = std::function<ConversionOutcome(const ConversionProgress&)>;

namespace detail {
struct ConversionState {
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> finished{false};
    std::optional<ConversionOutcome> outcome;  // written by the worker before `finished`
    std::optional<std::string> crash;          // the text of the fatal error that ended the worker
};
}  // namespace detail

// The conversion of one install on the worker "original-mode". The worker shares only its progress and
// its result with the main thread, which never waits for it: the thread is joined once it has finished,
// and a job dropped before that leaves its worker to run to its end unobserved.
class OriginalModeJob {
  public:
    // Starts `work` on its worker. When no thread can be started the job holds at once the error
    // "cannot start the conversion: {}" with the system's reason.
    [[nodiscard]] static OriginalModeJob start(std::string install, ConversionWork work);
    // A job that ended before it began, with this outcome and no worker.
    [[nodiscard]] static OriginalModeJob ended(std::string install, ConversionOutcome outcome);

    OriginalModeJob(OriginalModeJob&& other) noexcept = default;
    OriginalModeJob& operator=(OriginalModeJob&& other) noexcept;
    OriginalModeJob(const OriginalModeJob&) = delete;
    OriginalModeJob& operator=(const OriginalModeJob&) = delete;
    ~OriginalModeJob();

    [[nodiscard]] const std::string& install() const { return install_; }
    // The steps the conversion has reported so far; readable at any time.
    [[nodiscard]] std::uint64_t progress() const;
    // None while the worker runs. Once it has finished (the thread then joined): its result or error, or
    // "the conversion crashed: {}" with the fatal error's text. The result is handed over once; the job
    // is spent afterwards.
    [[nodiscard]] std::optional<ConversionOutcome> poll_result();

  private:
    OriginalModeJob(std::string install, std::shared_ptr<detail::ConversionState> state)
        : install_(std::move(install)), state_(std::move(state)) {}
    void release();

    std::string install_;
    std::shared_ptr<detail::ConversionState> state_;
    std::thread thread_;
};

// A converted pack on disk that no longer fits the base pack: its directory and why.
struct ConvertedPackProblem {
    std::string dir;
    std::string message;
};

// The four ways original mode reaches outside the game. The App holds one; the default is
// `default_original_mode_service`.
class OriginalModeService {
  public:
    virtual ~OriginalModeService() = default;

    [[nodiscard]] virtual ProbeResult probe_original_folder(const std::string& folder) = 0;
    // Converts the install in the background.
    [[nodiscard]] virtual OriginalModeJob spawn_original_mode_worker(const std::string& folder,
                                                                     OriginalModeInput input) = 0;
    // Renders the install's music in the background, for the mounted pack; `option` is handed through.
    [[nodiscard]] virtual std::unique_ptr<OriginalMusicJob> spawn_original_music_worker(
        const std::string& folder, std::uint8_t option) = 0;
    // Looks for a converted pack in `chain_dir` (relative to `pack_dir`) and checks it against the base
    // pack; none when there is none or it fits.
    [[nodiscard]] virtual std::optional<ConvertedPackProblem> find_original_pack_at(
        std::string_view pack_dir, std::string_view chain_dir) = 0;
};

// What this build does: the folder check identifies the edition; the conversion runs the converter on the
// worker (`conversion_work`), with the remake map pictures when the player chose the remake art and
// without the music, which is rendered from the install once the pack is mounted; converted packs on disk
// are checked against the base pack they extend.
[[nodiscard]] std::unique_ptr<OriginalModeService> default_original_mode_service();

// The converter's run over the install in `folder` against `base`, as the worker calls it: the progress
// goes on as the converter's steps, the files and the parts' reports come back, or the error's text.
[[nodiscard]] ConversionWork conversion_work(std::string folder, load::BaseGameData base);

}  // namespace kestrel::game::original
