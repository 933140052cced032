#pragma once

// What a screen reaches of the application: the services shared by the screens, the game being played, the
// clock of the frame step and the few shell operations a screen may ask for. The stack, the fade and the
// frame step itself stay the App's: a screen changes them only by the request it answers. Like the App,
// this header names the services only: a file that uses one includes its header.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/game/screen.hpp"

namespace kestrel::campaign {
struct CampaignState;
}
namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::platform {
struct Platform;
class Window;
class Log;
}  // namespace kestrel::platform
namespace kestrel::save {
struct SceneKind;
struct SceneResume;
}  // namespace kestrel::save
namespace kestrel::game::gfx {
class Gfx;
}
namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game {

class App;
namespace assets {
class AssetStore;
}
class Audio;
struct Input;
namespace store {
class MemFs;
}
namespace original {
class OriginalModeService;
}
namespace store {
class Storage;
}
namespace shell {
struct CliOptions;
}
namespace store {
struct DataDirs;
}
namespace store {
struct Settings;
}
namespace snapshot {
struct BattleInProgress;
}

// The background rendering of the original game's music, polled once per frame. Dropping it cancels the
// worker.
class OriginalMusicJob {
  public:
    virtual ~OriginalMusicJob() = default;
    // Takes the songs finished since the last frame; true once the worker has ended and nothing is left.
    [[nodiscard]] virtual bool poll(ScreenContext& app) = 0;
};

// The officers screen's hidden command, for the run and never saved: the clicks on the lord's portrait
// (stopping at the largest count), then whether it is armed and whether it is unlocked.
struct ForbiddenCommand {
    std::uint32_t clicks = 0;
    bool armed = false;
    bool unlocked = false;
};

using TerrainMap = std::map<std::string, std::string, std::less<>>;

// Builders of the screens that live outside the shell, installed by the program entry (tests install
// fakes). `flow` turns a flow event into the next screen once the fade-out has ended, while the old stack
// can still be read: it runs in the App, which makes the screen the whole stack. `loading` gives a new
// loading screen at its first step, in gallery mode or not.
struct ScreenHooks {
    std::function<ScreenPtr(App&, FlowEvent)> flow;
    std::function<ScreenPtr(ScreenContext&, bool gallery)> loading;
    // An error screen with the choices "to the title" and "quit", and the game-over screen.
    std::function<ScreenPtr(ScreenContext&, std::string title, std::vector<std::string> lines)> error;
    std::function<ScreenPtr(ScreenContext&)> game_over;
    // The original-mode folder screen; in picker mode it opens straight on its folder browser.
    std::function<ScreenPtr(ScreenContext&, bool picker)> original_folder;
    // The controls overlay that F1 opens over any screen.
    std::function<ScreenPtr(ScreenContext&)> controls;
    std::function<ScreenPtr(ScreenContext&, std::string scene, save::SceneKind kind, TerrainMap terrain)>
        drama;
    std::function<ScreenPtr(ScreenContext&, save::SceneResume scene)> resumed_scene;
    std::function<ScreenPtr(ScreenContext&, std::string title, std::vector<std::string> shop,
                            std::optional<std::string> battle)>
        camp;
    // The battle screen owns the battle it runs: a new one from the campaign's battle node, or a saved one
    // with the scene that was playing inside it.
    std::function<ScreenPtr(ScreenContext&, std::string battle_id)> battle;
    std::function<ScreenPtr(ScreenContext&, snapshot::BattleInProgress saved)> resumed_battle;
};

// Throws std::logic_error naming a hook that is not installed: a fault of the program entry.
void require_hook(bool installed, std::string_view name);

// The hook's screen.
template <class Hook, class Context, class... Args>
ScreenPtr call_hook(const Hook& hook, std::string_view name, Context& app, Args&&... args) {
    require_hook(static_cast<bool>(hook), name);
    return hook(app, std::forward<Args>(args)...);
}

// Made by the App over its own parts, which outlive it; the references stay bound for the App's life.
class ScreenContext {
  public:
    explicit ScreenContext(App& app);
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    // The services of every frame.
    gfx::Gfx& gfx;
    Input& input;
    Audio& audio;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    store::Settings& settings;
    // The clock: the sum of the clamped frame times, this frame's clamped frame time and the frames
    // stepped so far.
    const double& time;
    const float& dt;
    const std::uint64_t& frame_count;

    // The game being played: the loaded pack and the campaign on it.
    std::shared_ptr<const load::LoadedPack>& game;
    std::optional<campaign::CampaignState>& campaign;
    ForbiddenCommand& forbidden;

    // Where the data comes from and what loading it sets up: the converted original-mode pack in memory,
    // in front of the disk for every data file, and the rendering of its music.
    store::MemFs& memfs;
    store::DataDirs& data_dirs;
    const shell::CliOptions& cli;
    // Handed in by the program entry; tests put fakes in its place.
    const std::shared_ptr<original::OriginalModeService>& original_mode;
    std::unique_ptr<OriginalMusicJob>& music_job;
    bool& remake_maps_pending;

    [[nodiscard]] store::Storage& storage() const;
    [[nodiscard]] platform::Platform platform() const;
    [[nodiscard]] platform::Window& window() const;
    [[nodiscard]] platform::Log& log() const;
    [[nodiscard]] const ScreenHooks& hooks() const;

    // Applies the volumes and the window mode and stores the settings; a failure is logged and toasted.
    void save_settings() const;
    // The music and effect gains of the settings' volumes.
    void apply_volumes() const;
    // A new asset store over the data directories, with the art choices of the settings.
    void replace_assets() const;

  private:
    App& app_;
};

}  // namespace kestrel::game
