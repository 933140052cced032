/*
 * Runs a whole game app on a fake window and files, driven by a test one frame at a time. The
 * constructor wraps the renderer, picks the screen hooks, creates the app and loads its fonts; a
 * test then starts a screen, feeds input and calls step() to let the app act on it. Input helpers
 * take canvas points and run no frame themselves. With the fake hooks, most requests for a screen
 * are recorded or passed to the test's own hooks, and fake screens note their calls and replay
 * queued answers.
 */
#include "support/test_app.hpp"

#include <stdexcept>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screens/controls.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/fonts.hpp"
#include "support/wav.hpp"

namespace kestrel::test {

void FakeScreen::enter(game::ScreenContext& app, bool resumed) {
    note(fmt::format("enter({})", resumed));
    // Input is stored on entry as well as on update, so the entries of seen don't match update
    // calls one to one.
    seen.push_back(app.input);
}

game::ScreenRequest FakeScreen::update(game::ScreenContext& app) {
    note("update");
    seen.push_back(app.input);
    if (answers.empty()) return {};
    // The answer leaves the queue before it runs, so it can queue further answers without
    // disturbing itself. One is used per update; with none left the screen returns a default
    // request.
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer();
}

void FakeScreen::draw(game::ScreenContext& app) {
    note("draw");
    if (fill) {
        const platform::Size size = app.gfx.canvas().screen_size();
        app.gfx.renderer().fill_rect({0, 0, size.w, size.h}, *fill);
    }
}

// The empty ScreenHooks is a placeholder: with program false, the main constructor replaces it
// with fake_hooks().
TestApp::TestApp(Size window, bool tap_draws) : TestApp(window, game::ScreenHooks{}, false, tap_draws) {}

// Draws are not tapped here, so canvas_draws() and its sibling accessors return empty lists for an
// app built this way.
TestApp::TestApp(Size window, game::ProgramHookOptions program)
    : TestApp(window, game::program_screen_hooks(std::move(program)), true, false) {}

// The lambdas capture this, so the TestApp must stay at the same address for as long as the app
// can call them.
game::ScreenHooks TestApp::fake_hooks() {
    game::ScreenHooks installed;
    installed.flow = [this](game::App& app, game::FlowEvent event) -> game::ScreenPtr {
        flow_events.push_back(event);
        // The event is recorded before on_flow runs, so it stays in flow_events even if the
        // callback throws.
        if (on_flow) return on_flow(app, flow_events.back());
        return screen("flow");
    };
    installed.loading = [this](game::ScreenContext& app, bool gallery) -> game::ScreenPtr {
        loading_modes.push_back(gallery);
        if (on_loading) return on_loading(app, gallery);
        return screen("loading");
    };
    installed.original_folder = [this](game::ScreenContext&, bool picker) -> game::ScreenPtr {
        original_pickers.push_back(picker);
        return screen("original");
    };
    // This hook and the next four look up the member hooks at the moment of the call, so a test
    // can set them after construction.
    installed.drama = [this](game::ScreenContext& app, std::string scene, save::SceneKind kind,
                             game::TerrainMap terrain) {
        return hooks.drama(app, std::move(scene), std::move(kind), std::move(terrain));
    };
    installed.resumed_scene = [this](game::ScreenContext& app, save::SceneResume scene) {
        return hooks.resumed_scene(app, std::move(scene));
    };
    installed.camp = [this](game::ScreenContext& app, std::string title, std::vector<std::string> shop,
                            std::optional<std::string> battle) {
        return hooks.camp(app, std::move(title), std::move(shop), std::move(battle));
    };
    installed.battle = [this](game::ScreenContext& app, std::string battle_id) {
        return hooks.battle(app, std::move(battle_id));
    };
    installed.resumed_battle = [this](game::ScreenContext& app, game::snapshot::BattleInProgress saved) {
        return hooks.resumed_battle(app, std::move(saved));
    };
    installed.controls = [](game::ScreenContext&) -> game::ScreenPtr {
        return std::make_unique<game::ControlsScreen>(true);
    };
    installed.error = [this](game::ScreenContext&, std::string title,
                             std::vector<std::string> lines) -> game::ScreenPtr {
        error_screens.push_back({std::move(title), std::move(lines)});
        return screen("error");
    };
    installed.game_over = [this](game::ScreenContext&) -> game::ScreenPtr { return screen("gameover"); };
    return installed;
}

TestApp::TestApp(Size window, game::ScreenHooks installed, bool program, bool tap_draws)
    : h_(window), storage_dir_(temp_.path() / "user") {
    if (tap_draws) {
        auto tap = std::make_unique<DrawTap>(std::move(h_.renderer));
        tap_ = tap.get();
        h_.renderer = std::move(tap);
    }
    // FrameSkip goes on last and is therefore outermost: the app's calls meet it before they can
    // reach the tap. Both wrappers must be in place before App::create is given the platform.
    auto skip = std::make_unique<FrameSkip>(std::move(h_.renderer));
    skip_ = skip.get();
    h_.renderer = std::move(skip);
    if (!program) {
        installed = fake_hooks();
    } else {
        // The program's own hook is moved into next because installed is itself moved into the app
        // further down; the wrapper records the event, then lets the real hook choose the screen.
        installed.flow = [this, next = std::move(installed.flow)](game::App& app, game::FlowEvent event) {
            flow_events.push_back(event);
            return next(app, std::move(event));
        };
        installed.error = [this, next = std::move(installed.error)](
                              game::ScreenContext& app, std::string title, std::vector<std::string> lines) {
            // Title and lines are copied here since the originals are moved on to the real hook in
            // the next statement.
            error_screens.push_back({title, lines});
            return next(app, std::move(title), std::move(lines));
        };
    }
    game::store::DataDirs dirs;
    dirs.pack_prefix = "pack/";
    auto made = game::App::create(h_.platform(), {}, std::move(installed), std::move(dirs),
                                  std::make_unique<game::store::FileStorage>(storage_dir_),
                                  {.original_mode = game::original::default_original_mode_service()});
    if (!made) throw std::runtime_error(made.error());
    app_ = std::move(*made);
    // Fonts need the app's graphics, so they can be loaded only once app_ is set.
    for (auto kind : {game::gfx::FontKind::Main, game::gfx::FontKind::Small})
        game::gfx::load_fonts(app_->gfx(), kind, read_font(kind));
}

// The caller owns the screen. The pointer written to keep does not own it and dangles once the
// screen is destroyed, for example after the app drops it.
std::unique_ptr<FakeScreen> TestApp::screen(std::string name, bool overlay, bool in_frame,
                                            FakeScreen** keep) {
    auto made = std::make_unique<FakeScreen>(std::move(name), journal_, overlay, in_frame);
    if (keep != nullptr) *keep = made.get();
    return made;
}

// Without a tap this returns a shared empty list, so an empty result can mean that draws were not
// recorded at all. The tap only appends, so its list covers earlier frames too. The three
// accessors below work the same way.
const std::vector<TextureDraw>& TestApp::canvas_draws() const {
    static const std::vector<TextureDraw> none;
    return tap_ != nullptr ? tap_->canvas_draws : none;
}

const std::vector<Triangles>& TestApp::canvas_shapes() const {
    static const std::vector<Triangles> none;
    return tap_ != nullptr ? tap_->canvas_shapes : none;
}

const std::vector<FillRect>& TestApp::canvas_fills() const {
    static const std::vector<FillRect> none;
    return tap_ != nullptr ? tap_->canvas_fills : none;
}

const std::vector<const platform::Texture*>& TestApp::pixel_textures() const {
    static const std::vector<const platform::Texture*> none;
    return tap_ != nullptr ? tap_->pixel_textures : none;
}

void TestApp::load_cues(std::initializer_list<const char*> more) {
    std::vector<const char*> cues{"cursor", "confirm", "cancel", "error"};
    cues.insert(cues.end(), more);
    WavSpec spec;
    spec.frames = 8;
    // The path matches the pack prefix set in the constructor: a request for "sfx/cursor" finds
    // "pack/sfx/cursor.wav".
    for (const char* cue : cues)
        h_.files.add(fmt::format("pack/sfx/{}.wav", cue), make_wav(spec));
    for (int frame = 0; frame < 20; ++frame) {
        bool ready = true;
        // The request stands left of && so that it is made for every cue in every round. With
        // ready first, one unfinished cue would keep the rest from being requested.
        for (const char* cue : cues)
            ready =
                app_->assets().request_sound(fmt::format("sfx/{}", cue)) == game::assets::AssetState::Ready &&
                ready;
        if (ready) return;
        // Loading is advanced without app_->frame(), so no screen is updated while waiting. After
        // 20 rounds the helper gives up and throws.
        h_.window.begin_frame();
        app_->assets().poll_loads();
    }
    throw std::runtime_error("the cues did not load");
}

void TestApp::start(game::ScreenPtr first) {
    app_->with_screen(std::move(first));
}

bool TestApp::step(float dt) {
    h_.window.set_frame_time(dt);
    // With draw_one_in_ at 4, steps 0, 4 and 8 are drawn. draw_next_ forces one extra drawn step
    // without shifting that rhythm. draw_one_in_ must not be 0, as it is a divisor.
    drew_last_ = draw_next_ || steps_ % static_cast<std::uint64_t>(draw_one_in_) == 0;
    draw_next_ = false;
    ++steps_;
    // The target and the skip flag must be set before frame(), which does the drawing they apply
    // to.
    skip_->canvas = &app_->gfx().canvas().target();
    skip_->set_skipping(!drew_last_);
    return app_->frame();
}

void TestApp::steps(int n, float dt) {
    for (int i = 0; i < n; ++i)
        step(dt);
}

// Press and release are both sent before the next step, so the app gets them within a single
// frame.
void TestApp::tap(Key key) {
    h_.window.press(key);
    h_.window.release(key);
}

void TestApp::hold(Key key) {
    h_.window.press(key);
}

void TestApp::release(Key key) {
    h_.window.release(key);
}

Point TestApp::to_window(Point p) const {
    const game::gfx::Canvas& canvas = app_->gfx().canvas();
    const platform::Rect dest = canvas.dest();
    const platform::Size size = canvas.size();
    // Scales the point to the canvas's place in the window: with dest at (100, 0) sized 800 x 600
    // and a 400 x 300 canvas, (50, 30) becomes (200, 60). Points outside the canvas are not
    // clamped.
    return {dest.x + p.x * dest.w / size.w, dest.y + p.y * dest.h / size.h};
}

void TestApp::click(Point canvas_point) {
    // The pointer moves first so that the press lands on the given point.
    h_.window.move_to(to_window(canvas_point));
    h_.window.press(MouseButton::Left);
    h_.window.release(MouseButton::Left);
}

void TestApp::move_to(Point canvas_point) {
    h_.window.move_to(to_window(canvas_point));
}

void TestApp::press(MouseButton button, Point canvas_point) {
    h_.window.move_to(to_window(canvas_point));
    h_.window.press(button);
}

// Takes no point: the button comes up wherever the pointer was last moved, which lets a test drag
// with press, move_to and release.
void TestApp::release(MouseButton button) {
    h_.window.release(button);
}

void TestApp::touch_down(Point canvas_point, std::int64_t id) {
    h_.window.touch_down(id, to_window(canvas_point));
}

void TestApp::touch_move(Point canvas_point, std::int64_t id) {
    h_.window.touch_move(id, to_window(canvas_point));
}

void TestApp::touch_up(Point canvas_point, std::int64_t id) {
    h_.window.touch_up(id, to_window(canvas_point));
}

void TestApp::touch_tap(Point canvas_point, std::int64_t id) {
    touch_down(canvas_point, id);
    touch_up(canvas_point, id);
}

void TestApp::scroll(float amount) {
    h_.window.scroll(amount);
}

std::string TestApp::top_name() const {
    const game::Screen* top = app_->top();
    return top ? std::string(top->name()) : std::string();
}

std::vector<std::string> TestApp::toasts() const {
    std::vector<std::string> out;
    for (const auto& toast : app_->toasts().entries())
        out.push_back(toast.text);
    return out;
}

std::vector<std::string> TestApp::log_texts() const {
    std::vector<std::string> out;
    for (const auto& record : h_.log.records())
        out.push_back(record.text);
    return out;
}

platform::Image TestApp::screenshot() {
    // Refuses to read the canvas after a skipped step, whose pixels would not show the current
    // frame.
    if (!drew_last_) throw std::logic_error("the last step did not draw its pixels");
    auto image = app_->gfx().canvas().read_back();
    if (!image) throw std::runtime_error(image.error());
    return std::move(*image);
}

}  // namespace kestrel::test
