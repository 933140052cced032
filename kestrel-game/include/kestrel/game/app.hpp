#pragma once

// The one application state: everything that outlives a screen, the screen stack and the frame step.
// Every screen operation is handed the App's `ScreenContext`, never the App: the screens reach the shared
// services through it and change the stack only by their requests. The services live behind the App, so
// that this header names them only: a file that uses one includes its header.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/game/context.hpp"
#include "kestrel/game/screen.hpp"

// What the App names beyond the context's own forward declarations.
namespace kestrel::pack {
struct CampFrame;
}
namespace kestrel::save {
struct SaveGame;
}

namespace kestrel::game {

// Frame times are clamped to this, so a stall never moves timers, fades or play time further.
inline constexpr float kMaxFrameTime = 0.1f;

// The slot the quick save uses: the settings' slot kept within 1 ..= 4.
[[nodiscard]] std::uint8_t quick_slot_number(const store::Settings& settings);

// The services of the program entry: what the App is handed rather than builds.
struct AppServices {
    // Where original mode reaches outside the game; the loading screen uses it.
    std::shared_ptr<original::OriginalModeService> original_mode;
};

class App {
  public:
    // The data directories from the options, the user's storage, the settings read from it, a 480 x 270
    // canvas with the built-in font, audio and the asset store. Fails only when the canvas cannot be made.
    [[nodiscard]] static std::expected<std::unique_ptr<App>, std::string> create(platform::Platform platform,
                                                                                 shell::CliOptions cli,
                                                                                 ScreenHooks hooks,
                                                                                 AppServices services = {});
    // The same over given data directories and storage.
    [[nodiscard]] static std::expected<std::unique_ptr<App>, std::string> create(
        platform::Platform platform, shell::CliOptions cli, ScreenHooks hooks, store::DataDirs data_dirs,
        std::unique_ptr<store::Storage> storage, AppServices services = {});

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
    // Writes the campaign with the battle in progress on the stack into the automatic slot; needs a loaded
    // pack and a campaign. A failure is logged and toasted, and the game goes on.
    void autosave();
    // The run ends without the player's Quit (the window closed, the system asked): what is being played
    // goes into the automatic slot first, whole as a quick save holds it, so that 이어하기 brings it back
    // where it was; a line of the log says why the game ends. Sets the quit flag.
    void end_unasked(std::string_view why);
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
    [[nodiscard]] platform::Platform platform() const;
    [[nodiscard]] platform::Window& window() const;
    [[nodiscard]] platform::Log& log() const;
    [[nodiscard]] const ScreenHooks& hooks() const { return hooks_; }
    // What the screens are handed.
    [[nodiscard]] ScreenContext& context() { return *context_; }
    [[nodiscard]] const ScreenContext& context() const { return *context_; }

    // The services and the game being played, for the flow, the program entry and the tests; the screens
    // reach them through the context.
    [[nodiscard]] store::MemFs& memfs() const { return memfs_; }
    [[nodiscard]] store::DataDirs& data_dirs() const { return data_dirs_; }
    [[nodiscard]] store::Storage& storage() const { return *storage_; }
    // Puts another user storage in place and hands back the one it replaces.
    std::unique_ptr<store::Storage> replace_storage(std::unique_ptr<store::Storage> next);
    [[nodiscard]] shell::CliOptions& cli() const { return cli_; }
    [[nodiscard]] store::Settings& settings() const { return settings_; }
    [[nodiscard]] gfx::Gfx& gfx() const { return gfx_; }
    [[nodiscard]] Audio& audio() const { return audio_; }
    [[nodiscard]] assets::AssetStore& assets() const { return assets_; }
    [[nodiscard]] ui::ToastQueue& toasts() const { return toasts_; }
    [[nodiscard]] Input& input() const { return input_; }
    [[nodiscard]] std::unique_ptr<OriginalMusicJob>& music_job() { return music_job_; }
    [[nodiscard]] const std::unique_ptr<OriginalMusicJob>& music_job() const { return music_job_; }
    [[nodiscard]] std::shared_ptr<original::OriginalModeService>& original_mode() { return original_mode_; }
    [[nodiscard]] std::optional<campaign::CampaignState>& campaign() { return campaign_; }
    [[nodiscard]] const std::optional<campaign::CampaignState>& campaign() const { return campaign_; }
    [[nodiscard]] std::shared_ptr<const load::LoadedPack>& game() { return game_; }
    [[nodiscard]] const std::shared_ptr<const load::LoadedPack>& game() const { return game_; }
    // Seconds not yet added to the campaign's play seconds.
    [[nodiscard]] float& play_time_rest() { return play_time_rest_; }
    // The clock, which the frame step moves and a test may set: the sum of the clamped frame times, this
    // frame's clamped frame time and the frames stepped.
    [[nodiscard]] double& time() { return time_; }
    [[nodiscard]] float& dt() { return dt_; }
    [[nodiscard]] std::uint64_t frame_count() const { return frame_count_; }
    [[nodiscard]] bool& remake_maps_pending() { return remake_maps_pending_; }
    [[nodiscard]] bool& debug_overlay() { return debug_overlay_; }
    [[nodiscard]] ForbiddenCommand& forbidden() { return forbidden_; }

  private:
    struct Parts;
    explicit App(std::unique_ptr<Parts> parts, ScreenHooks hooks, AppServices services);

    // Runs a screen operation inside the camp frame's view when the pack has a frame and the screen lives
    // in it.
    void in_frame(const Screen& screen, const std::function<void()>& operation);
    void apply_art_settings();
    void keep_corrupt_settings();
    void fade(ScreenRequest request);
    void quick_save();
    void count_play_time();
    void hotkeys();
    void step_transition();
    void draw_stack();
    void draw_debug_line();

    friend class ScreenContext;

    // The services, declared first so that the references below are bound to them.
    std::unique_ptr<Parts> parts_;
    // The converted original-mode pack in memory, in front of the disk for every data file.
    store::MemFs& memfs_;
    store::DataDirs& data_dirs_;
    std::unique_ptr<store::Storage>& storage_;
    shell::CliOptions& cli_;
    store::Settings& settings_;
    gfx::Gfx& gfx_;
    Audio& audio_;
    assets::AssetStore& assets_;
    ui::ToastQueue& toasts_;
    Input& input_;
    std::unique_ptr<OriginalMusicJob> music_job_;
    std::shared_ptr<original::OriginalModeService> original_mode_;
    std::optional<campaign::CampaignState>& campaign_;
    float play_time_rest_ = 0;
    std::shared_ptr<const load::LoadedPack> game_;
    double time_ = 0;
    std::uint64_t frame_count_ = 0;
    float dt_ = 0;
    bool remake_maps_pending_ = false;
    bool debug_overlay_ = false;
    ForbiddenCommand forbidden_;
    ScreenHooks hooks_;
    std::unique_ptr<ScreenContext> context_;
    std::vector<ScreenPtr> stack_;
    Transition transition_;
    bool quit_ = false;
};

// The whole run on the window's thread: the App, the loading screen of the hooks (in gallery mode when the
// options ask for it), then one frame step per displayed frame until a step asks to end or the window is
// closed. The exit status: 0, or 1 once "cannot start: {}" with the reason has been logged.
[[nodiscard]] int run_app(platform::Platform platform, shell::CliOptions cli, ScreenHooks hooks,
                          AppServices services);

// The quick save of the campaign with what the screens' snapshots add; a refusing screen's message.
[[nodiscard]] std::expected<save::SaveGame, std::string> build_quick_save(
    const load::LoadedPack& pack, const campaign::CampaignState& campaign,
    std::span<const ScreenSnapshot> snapshots);
// Reads the settings' quick slot and checks that it can go on with the loaded pack.
[[nodiscard]] std::expected<save::SaveGame, std::string> read_quick_save(const App& app);
// Saves the campaign with the snapshots of the stack's screens, bottom first, into the settings' quick
// slot.
[[nodiscard]] std::expected<void, std::string> write_quick_save(App& app);

}  // namespace kestrel::game
