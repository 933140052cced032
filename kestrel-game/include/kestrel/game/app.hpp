#pragma once

// The one application state: everything that outlives a screen, the screen stack and the frame step.
// Every screen operation is handed the App and reaches the shared services through its fields.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/platform.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct CampFrame;
}

namespace kestrel::game {

class OriginalModeService;

// The background rendering of the original game's music, polled once per frame. Dropping it cancels the
// worker.
class OriginalMusicJob {
  public:
    virtual ~OriginalMusicJob() = default;
    // Takes the songs finished since the last frame; true once the worker has ended and nothing is left.
    [[nodiscard]] virtual bool poll(App& app) = 0;
};

using TerrainMap = std::map<std::string, std::string, std::less<>>;

// Builders of the screens that live outside the shell, installed by the program entry (tests install
// fakes). `flow` turns a flow event into the next screen once the fade-out has ended, while the old stack
// can still be read; `loading` gives a new loading screen at its first step, in gallery mode or not.
struct ScreenHooks {
    std::function<ScreenPtr(App&, FlowEvent)> flow;
    std::function<ScreenPtr(App&, bool gallery)> loading;
    // An error screen with the choices "to the title" and "quit", and the game-over screen.
    std::function<ScreenPtr(App&, std::string title, std::vector<std::string> lines)> error;
    std::function<ScreenPtr(App&)> game_over;
    // The original-mode folder screen; in picker mode it opens straight on its folder browser.
    std::function<ScreenPtr(App&, bool picker)> original_folder;
    std::function<ScreenPtr(App&, std::string scene, save::SceneKind kind, TerrainMap terrain)> drama;
    std::function<ScreenPtr(App&, save::SceneResume scene)> resumed_scene;
    std::function<ScreenPtr(App&, std::string title, std::vector<std::string> shop,
                            std::optional<std::string> battle)>
        camp;
    std::function<ScreenPtr(App&, std::string battle_id)> battle;
    std::function<ScreenPtr(App&, std::optional<save::SceneResume> scene, std::vector<std::string> pending,
                            std::optional<battle::BattleReplay> replay)>
        resumed_battle;
};

// Throws std::logic_error naming a hook that is not installed: a fault of the program entry.
void require_hook(bool installed, std::string_view name);

// The hook's screen.
template <class Hook, class... Args>
ScreenPtr call_hook(const Hook& hook, std::string_view name, App& app, Args&&... args) {
    require_hook(static_cast<bool>(hook), name);
    return hook(app, std::forward<Args>(args)...);
}

// Frame times are clamped to this, so a stall never moves timers, fades or play time further.
inline constexpr float kMaxFrameTime = 0.1f;
// The colour of the bars around the canvas.
inline constexpr platform::Color kLetterbox{5.0f / 255.0f, 6.0f / 255.0f, 12.0f / 255.0f, 1};

// The slot the quick save uses: the settings' slot kept within 1 ..= 4.
[[nodiscard]] std::uint8_t quick_slot_number(const Settings& settings);

class App {
  public:
    // The data directories from the options, the user's storage, the settings read from it, a 480 x 270
    // canvas with the built-in font, audio and the asset store. Fails only when the canvas cannot be made.
    [[nodiscard]] static std::expected<std::unique_ptr<App>, std::string> create(platform::Platform platform,
                                                                                 CliOptions cli,
                                                                                 ScreenHooks hooks);
    // The same over given data directories and storage.
    [[nodiscard]] static std::expected<std::unique_ptr<App>, std::string> create(
        platform::Platform platform, CliOptions cli, ScreenHooks hooks, DataDirs data_dirs,
        std::unique_ptr<Storage> storage);

    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Switches to fullscreen when the settings ask for it, enters the first screen, makes it the whole
    // stack and starts a fade-in.
    void with_screen(ScreenPtr first);
    // One frame step; false once a Quit request was handled.
    [[nodiscard]] bool frame();

    // Applies the volumes and the window mode and stores the settings; a failure is logged and toasted.
    void save_settings();
    // The music and effect gains of the settings' volumes.
    void apply_volumes();
    // A new asset store over the data directories, with the art choices of the settings.
    void replace_assets();

    void handle_request(ScreenRequest request);
    // Changes the stack for Push, Pop, Replace and Flow.
    void apply_transition(ScreenRequest request);
    void enter_screen(Screen& screen, bool resumed);
    // Writes the campaign with its kept battle into the automatic slot; needs a loaded pack and a campaign.
    // A failure is logged and toasted, and the game goes on.
    void autosave();
    // Reads the quick slot; the Flow request that loads it, or none (a failure is toasted).
    [[nodiscard]] std::optional<ScreenRequest> quick_load();
    // The frame picture around the view and the HUD over it.
    void draw_camp_frame(const pack::CampFrame& frame);
    // The F3 line: frames per second of the unclamped frame time, the canvas factor and size, the top
    // screen and the queued loads.
    [[nodiscard]] std::string debug_text() const;

    [[nodiscard]] const std::vector<ScreenPtr>& stack() const { return stack_; }
    [[nodiscard]] const Screen* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    [[nodiscard]] const Transition& transition() const { return transition_; }
    [[nodiscard]] bool idle() const { return std::holds_alternative<Transition::Idle>(transition_.value); }
    [[nodiscard]] bool quit() const { return quit_; }
    [[nodiscard]] platform::Platform platform() const { return platform_; }
    [[nodiscard]] platform::Window& window() const { return platform_.window; }
    [[nodiscard]] platform::Log& log() const { return platform_.log; }
    [[nodiscard]] const ScreenHooks& hooks() const { return hooks_; }

    DataDirs data_dirs;
    std::unique_ptr<Storage> storage;
    CliOptions cli;
    Settings settings;
    gfx::Gfx gfx;
    Audio audio;
    AssetStore assets;
    ui::ToastQueue toasts;
    Input input;
    std::unique_ptr<OriginalMusicJob> music_job;
    // Where original mode reaches outside the game: `default_original_mode_service` unless replaced.
    std::unique_ptr<OriginalModeService> original_mode;
    std::optional<campaign::CampaignState> campaign;
    std::optional<battle::BattleState> battle;  // the campaign's battle in progress, kept for saves
    float play_time_rest = 0;                   // seconds not yet added to the campaign's play seconds
    std::shared_ptr<const load::LoadedPack> game;
    double time = 0;  // the sum of the clamped frame times
    std::uint64_t frame_count = 0;
    float dt = 0;  // this frame's clamped frame time
    bool remake_maps_pending = false;
    bool debug_overlay = false;

  private:
    App(platform::Platform platform, CliOptions cli, ScreenHooks hooks, DataDirs dirs,
        std::unique_ptr<Storage> storage, gfx::Canvas canvas);

    // Runs a screen operation inside the camp frame's view when the pack has a frame and the screen lives
    // in it.
    void in_frame(const Screen& screen, const std::function<void()>& operation);
    void apply_art_settings();
    void fade(ScreenRequest request);
    void quick_save();
    void count_play_time();
    void hotkeys();
    void step_transition();
    void draw_stack();
    void draw_debug_line();

    platform::Platform platform_;
    ScreenHooks hooks_;
    std::vector<ScreenPtr> stack_;
    Transition transition_;
    bool quit_ = false;
};

}  // namespace kestrel::game
