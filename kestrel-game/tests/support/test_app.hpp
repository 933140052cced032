#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/platform/image.hpp"
#include "support/frame_skip.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"
#include "temp_env.hpp"

namespace kestrel::test {

using Journal = std::shared_ptr<std::vector<std::string>>;

// A screen whose answers the test sets. Every call (and the screen's destruction) is written to the
// journal as "<name>.enter(false)", "<name>.update", "<name>.draw", "<name>.drop".
class FakeScreen final : public game::Screen {
  public:
    FakeScreen(std::string name, Journal journal, bool overlay = false, bool in_frame = false)
        : name_(std::move(name)), journal_(std::move(journal)), overlay_(overlay), in_frame_(in_frame) {}
    ~FakeScreen() override { note("drop"); }

    std::string_view name() const override { return name_; }
    void enter(game::ScreenContext& app, bool resumed) override;
    game::ScreenRequest update(game::ScreenContext& app) override;
    void draw(game::ScreenContext& app) override;
    bool is_overlay() const override { return overlay_; }
    bool in_game_frame() const override { return in_frame_; }
    std::optional<game::ScreenSnapshot> snapshot(const game::ScreenContext&) const override {
        return snapshot_value;
    }

    // Answers of the coming updates, in order; None once they run out.
    std::deque<std::function<game::ScreenRequest()>> answers;
    std::optional<game::ScreenSnapshot> snapshot_value;
    // Drawn over the whole screen size when set.
    std::optional<platform::Color> fill;
    // The input as each update and each enter saw it.
    std::vector<game::Input> seen;

  private:
    void note(std::string_view call) const { journal_->push_back(name_ + "." + std::string(call)); }

    std::string name_;
    Journal journal_;
    bool overlay_;
    bool in_frame_;
};

// A whole App on the headless platform: the scripted window (480 x 270 by default, so the canvas is drawn
// 1 : 1), the recording audio output, the software renderer, the Galmuri fonts, a file store in a fresh
// folder and the data pack's files under "pack/" of the fake files. The flow hook records each event and
// builds what `on_flow` returns, a fake screen "flow" when unset; the loading hook records each mode asked
// for and builds what `on_loading` returns, a fake screen "loading" when unset; the original-folder hook
// records the picker flag and builds a fake screen "original"; the node screens' hooks call those of `hooks`,
// which a test sets as it needs them.
class TestApp {
  public:
    // With `tap_draws` the renderer is wrapped in a `DrawTap` before the app is made.
    explicit TestApp(Size window = {480, 270}, bool tap_draws = false);
    // The same App running the program's own hooks: the flow, loading, error and every other screen are the
    // real ones. The flow events and error screens are still written down; `on_flow`, `on_loading` and
    // `hooks` are not used.
    TestApp(Size window, game::ProgramHookOptions program);
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    game::App& app() { return *app_; }
    Headless& platform() { return h_; }
    Journal journal() const { return journal_; }
    // The texture draws into the canvas since the app was made; empty without `tap_draws`.
    [[nodiscard]] const std::vector<TextureDraw>& canvas_draws() const;
    // The batches of triangles drawn into the canvas since the app was made; empty without `tap_draws`.
    [[nodiscard]] const std::vector<Triangles>& canvas_shapes() const;
    // The rectangles filled in the canvas since the app was made; empty without `tap_draws`.
    [[nodiscard]] const std::vector<FillRect>& canvas_fills() const;
    // The textures made from pixels since the app was made; empty without `tap_draws`.
    [[nodiscard]] const std::vector<const platform::Texture*>& pixel_textures() const;
    const std::filesystem::path& storage_dir() const { return storage_dir_; }

    // A fake screen writing to this app's journal; `keep` receives a pointer to it.
    std::unique_ptr<FakeScreen> screen(std::string name, bool overlay = false, bool in_frame = false,
                                       FakeScreen** keep = nullptr);
    // Gives the pack the UI cues ("cursor", "confirm", "cancel", "error") and the `more` ones, and steps
    // until they have loaded, so that a cue played later shows in `cues_this_frame`.
    void load_cues(std::initializer_list<const char*> more = {});
    // `with_screen` and nothing else: the first frame has not run.
    void start(game::ScreenPtr first);

    // One frame step of dt seconds; the step's answer.
    bool step(float dt = 1.0f / 60.0f);
    // From now on only one step in `n` draws its pixels (every step runs the screens' drawing code all the
    // same); 1 draws them all, as at the start.
    void draw_one_in(int n) { draw_one_in_ = n < 1 ? 1 : n; }
    // The next step draws its pixels, whatever `draw_one_in` says.
    void draw_next() { draw_next_ = true; }
    [[nodiscard]] bool drew_last_step() const { return drew_last_; }
    void steps(int n, float dt = 1.0f / 60.0f);

    // Input for the next step: a key that goes down and up in it, a key held or let go, a click at a
    // canvas point, the pointer moved there, the wheel turned.
    void tap(Key key);
    void hold(Key key);
    void release(Key key);
    void click(Point canvas_point);
    void move_to(Point canvas_point);
    void scroll(float amount);
    // A button that goes down at a canvas point (held until released), or up where the pointer is.
    void press(MouseButton button, Point canvas_point);
    void release(MouseButton button);
    // A finger put down, moved and lifted at canvas points; a tap is all three in one step.
    void touch_down(Point canvas_point, std::int64_t id = 1);
    void touch_move(Point canvas_point, std::int64_t id = 1);
    void touch_up(Point canvas_point, std::int64_t id = 1);
    void touch_tap(Point canvas_point, std::int64_t id = 1);

    [[nodiscard]] std::string top_name() const;
    [[nodiscard]] std::vector<std::string> toasts() const;
    [[nodiscard]] std::vector<platform::LogRecord> log() const { return h_.log.records(); }
    [[nodiscard]] std::vector<std::string> log_texts() const;
    // The canvas as drawn by the last step; throws when that step's pixels were skipped.
    [[nodiscard]] platform::Image screenshot();

    std::vector<game::FlowEvent> flow_events;
    // The loading, error and game-over builders make fake screens of those names; the title and lines
    // of every error screen asked for.
    struct ErrorScreenText {
        std::string title;
        std::vector<std::string> lines;
    };
    std::vector<ErrorScreenText> error_screens;
    std::function<game::ScreenPtr(game::App&, const game::FlowEvent&)> on_flow;
    std::vector<bool> loading_modes;     // gallery or not, per loading screen asked for
    std::vector<bool> original_pickers;  // picker mode or not, per folder screen asked for
    std::function<game::ScreenPtr(game::ScreenContext&, bool gallery)> on_loading;
    game::ScreenHooks hooks;  // drama, resumed scene, camp, battle and resumed battle

  private:
    TestApp(Size window, game::ScreenHooks installed, bool program, bool tap_draws);
    game::ScreenHooks fake_hooks();
    Point to_window(Point canvas_point) const;

    Headless h_;
    DrawTap* tap_ = nullptr;
    FrameSkip* skip_ = nullptr;
    int draw_one_in_ = 1;
    bool draw_next_ = false;
    bool drew_last_ = true;
    std::uint64_t steps_ = 0;
    game::testing::TempDir temp_;
    std::filesystem::path storage_dir_;
    Journal journal_ = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<game::App> app_;
};

}  // namespace kestrel::test
