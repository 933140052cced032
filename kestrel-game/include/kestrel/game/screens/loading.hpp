#pragma once

// The first screen of the program, and the one a reload or a retry returns to: it reads the pack chain one
// pack.toml at a time, loads the two fonts, reads every data file of the chain, builds and checks the pack,
// preloads the title's media and hands over to the title through the flow. In gallery mode it reads only
// the chain and the fonts and opens the gallery. Each update advances one step; no step waits for a read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/assets/reads.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/load/chain.hpp"
#include "kestrel/load/error.hpp"
#include "kestrel/load/memory_reader.hpp"

namespace kestrel::load {
struct LoadedPack;
}  // namespace kestrel::load
namespace kestrel::platform {
class FileLoader;
class Log;
}  // namespace kestrel::platform
namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game {

namespace assets {
class AssetStore;
}
namespace store {
class MemFs;
}
class OriginalMusicJob;
namespace store {
class Storage;
}
namespace store {
struct Settings;
}

// Where original mode stands for this loading screen. Every new loading screen starts Off; the
// original-mode start moves it on.
namespace original_request {
struct Off {};
struct Folder {
    std::string folder;  // the install folder to convert once the base pack is checked
};
struct Mounted {};  // the converted pack is in memory; this load reads through it
}  // namespace original_request

struct OriginalRequest {
    using Off = original_request::Off;
    using Folder = original_request::Folder;
    using Mounted = original_request::Mounted;
    std::variant<Off, Folder, Mounted> value;
};

// File texts by path relative to the top pack's directory.
using TextMap = load::MemoryFiles;

// The read of one font file, tried at every place the file may lie.
struct FontJob {
    gfx::FontKind slot = gfx::FontKind::Main;
    assets::AnyLocationRead read;
};
struct FontResult {
    gfx::FontKind slot = gfx::FontKind::Main;
    store::ReadResult result;
};

// What reading the chain ended with, decided before the fonts so that they load in every case.
namespace chain_outcome {
struct PackFiles {
    std::vector<std::string> paths;  // the chain's data files, resolved
    TextMap texts;                   // the pack.toml texts
};
struct ChainFailed {
    std::string title;
    std::vector<std::string> lines;
};
struct ShowGallery {};
}  // namespace chain_outcome

struct ChainOutcome {
    using PackFiles = chain_outcome::PackFiles;
    using ChainFailed = chain_outcome::ChainFailed;
    using ShowGallery = chain_outcome::ShowGallery;
    std::variant<PackFiles, ChainFailed, ShowGallery> value;
};

namespace load_step {
struct Begin {};
struct ReadManifest {
    assets::ReadSlot read;
    std::string path;
    std::optional<load::PackChain> chain;  // absent while the top pack.toml is read
    TextMap texts;
};
struct LoadFonts {
    std::vector<FontJob> jobs;
    std::vector<FontResult> results;
    ChainOutcome outcome;
    store::DataDirs dirs;  // the places the fonts are looked for
};
struct ReadFiles {
    assets::NamedReads reads;
    TextMap texts;
};
struct ParseRules {
    TextMap texts;
};
struct WaitMedia {
    double started = 0;  // the application's time when the wait began
};
struct Converting {
    original::OriginalModeJob job;
    store::DataDirs dirs;  // the places of the converted pack, taken once it is mounted
};
struct Busy {};
}  // namespace load_step

struct LoadStep {
    using Begin = load_step::Begin;
    using ReadManifest = load_step::ReadManifest;
    using LoadFonts = load_step::LoadFonts;
    using ReadFiles = load_step::ReadFiles;
    using ParseRules = load_step::ParseRules;
    using WaitMedia = load_step::WaitMedia;
    using Converting = load_step::Converting;
    using Busy = load_step::Busy;
    std::variant<Begin, ReadManifest, LoadFonts, ReadFiles, ParseRules, WaitMedia, Converting, Busy> value;
};

// How long the title's media may keep the game waiting.
inline constexpr double kMediaWaitSeconds = 4;
// Check errors shown on the error screen; the rest are counted.
inline constexpr std::size_t kShownCheckErrors = 12;
// Steps of the conversion that fill the bar.
inline constexpr std::uint64_t kConversionSteps = 6;
// The sound cues requested as soon as the fonts are in, and the ones preloaded for the game.
inline constexpr std::string_view kUiCues[] = {"cursor", "confirm", "cancel", "error"};
inline constexpr std::string_view kPreloadCues[] = {
    "cursor",  "confirm", "cancel",  "error",    "step",  "hit",       "hit_heavy",
    "arrow",   "fire",    "water",   "rock",     "heal",  "morale_up", "morale_down",
    "confuse", "levelup", "retreat", "treasure", "phase", "victory",   "defeat"};

// What the check of the converted packs needs: the service that looks at them, the pack directory they
// lie beside, and where a warning goes.
struct ConvertedPackCheck {
    original::OriginalModeService& original_mode;
    std::string_view pack_dir;
    platform::Log& log;
    ui::ToastQueue& toasts;
};

// Warns of every converted pack in the chain that no longer fits the base pack; loading goes on.
void check_converted_packs(const ConvertedPackCheck& check, const std::vector<std::string>& chain_dirs);

// The one line a pack or chain error is shown as.
[[nodiscard]] std::string pack_error_text(const load::PackError& error);

// The body font (slot Main, "fonts/Galmuri11.ttf") and the small font (slot Small, "fonts/Galmuri9.ttf"),
// each read from the first of its places that can be read: the pack chain's, then the same file in each of
// `fallback_packs` (so a pack without fonts still shows Korean), each place tried once.
[[nodiscard]] std::vector<FontJob> font_load_jobs(const store::DataDirs& dirs, const store::DataFiles& files,
                                                  std::span<const std::string> fallback_packs = {});

// What the loading screen reaches of the application: the data places it reads and moves on, the files
// under them, the user's storage and choices, the original-mode service (none when the program has
// none), the parts it loads fonts, media and messages into, and where the loaded pack, the converted
// pack's music and its missing maps are kept.
struct LoadingContext {
    store::DataDirs& data_dirs;
    store::MemFs& memfs;
    platform::FileLoader& files;
    platform::Log& log;
    const store::Settings& settings;
    store::Storage& storage;
    original::OriginalModeService* original_mode = nullptr;
    gfx::Gfx& gfx;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    std::shared_ptr<const load::LoadedPack>& game;
    std::unique_ptr<OriginalMusicJob>& music_job;
    bool& remake_maps_pending;
    double time = 0;
    // A new asset store over `data_dirs` as they are now.
    std::function<void()> replace_assets;
};

[[nodiscard]] LoadingContext loading_context(ScreenContext& app);

class LoadingScreen final : public Screen {
  public:
    // What reads the chain's rules texts into one pack: `load::load_pack`, or in a test one that fails the
    // way no pack should make it fail.
    using PackLoader = std::expected<load::LoadedPack, load::PackError> (*)(const load::PackFileReader&);

    explicit LoadingScreen(bool gallery) : gallery_(gallery) {}
    LoadingScreen(bool gallery, PackLoader loader) : gallery_(gallery), loader_(loader) {}

    std::string_view name() const override { return "loading"; }
    ScreenRequest update(ScreenContext& app) override { return step(app); }
    void draw(ScreenContext& app) override;
    void draw(gfx::Gfx& gfx, double time);

    // One step of the machine: None while loading goes on, Replace by an error screen or the gallery, or
    // the flow to the title at the end.
    [[nodiscard]] ScreenRequest step(ScreenContext& app);
    [[nodiscard]] ScreenRequest step(const LoadingContext& ctx);

    [[nodiscard]] const LoadStep& load_step() const { return step_; }
    [[nodiscard]] const std::string& status() const { return status_; }
    [[nodiscard]] float progress() const { return progress_; }
    [[nodiscard]] bool gallery() const { return gallery_; }
    [[nodiscard]] bool fonts_ready() const { return fonts_ready_; }
    [[nodiscard]] const OriginalRequest& original_request() const { return original_request_; }

  private:
    void begin_manifest_read(const LoadingContext& ctx, std::optional<load::PackChain> chain, TextMap texts,
                             std::string path);
    void read_manifest(const LoadingContext& ctx, LoadStep::ReadManifest manifest);
    void finish_pack_chain(const LoadingContext& ctx, load::PackChain chain, TextMap texts);
    void pack_chain_failed(const LoadingContext& ctx, std::vector<std::string> pack_dirs, std::string title,
                           std::string message);
    void start_font_step(const LoadingContext& ctx, std::vector<std::string> pack_dirs, ChainOutcome outcome);
    [[nodiscard]] ScreenRequest load_fonts(const LoadingContext& ctx, LoadStep::LoadFonts fonts);
    [[nodiscard]] ScreenRequest read_files(const LoadingContext& ctx, LoadStep::ReadFiles files);
    [[nodiscard]] ScreenRequest parse_rules(const LoadingContext& ctx, LoadStep::ParseRules rules);
    [[nodiscard]] ScreenRequest wait_media(const LoadingContext& ctx, LoadStep::WaitMedia wait);
    [[nodiscard]] ScreenRequest show_loading_failure(const LoadingContext& ctx, const std::string& title,
                                                     std::vector<std::string> lines);

    // Original mode: asked for by the settings unless a data directory was chosen for this run.
    void choose_original_folder(const LoadingContext& ctx);
    // Checks the install and starts converting it against the checked base pack.
    [[nodiscard]] ScreenRequest start_original_mode(const LoadingContext& ctx, const load::LoadedPack& base,
                                                    const std::string& folder);
    // Shows the conversion's progress; once it has ended, mounts the converted pack and loads again
    // through it, or shows why it failed.
    [[nodiscard]] ScreenRequest poll_original_mode(const LoadingContext& ctx,
                                                   LoadStep::Converting converting);
    void mount_converted_pack(const LoadingContext& ctx, const std::string& folder,
                              original::ConvertedPack pack, store::DataDirs dirs);

    LoadStep step_{LoadStep::Begin{}};
    std::string status_;
    OriginalRequest original_request_{OriginalRequest::Off{}};
    float progress_ = 0;
    bool gallery_ = false;
    PackLoader loader_ = nullptr;  // none: load::load_pack
    bool fonts_ready_ = false;
};

}  // namespace kestrel::game
