/*
 * Drives the game as a stack of screens, one frame at a time. App::create builds the services in
 * Parts, App and ScreenContext hand out references to them, and run_app loops on frame() until a
 * quit is asked. Each frame reads the input, advances loads, sound and toasts, handles the
 * hotkeys, steps the transition and draws. The top screen is updated only while no fade runs, and
 * it acts by returning a ScreenRequest. handle_request carries that out at once or wraps it in a
 * fade-out, at whose end apply_transition changes the stack.
 */
#include "kestrel/game/app.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/presentation.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/util/overload.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::game {
namespace {

using platform::Key;
namespace target = platform::log_target;

// The colour of the bars around the canvas.
constexpr platform::Color kLetterbox{5.0f / 255.0f, 6.0f / 255.0f, 12.0f / 255.0f, 1};
constexpr float kCanvasWidth = 480;
constexpr float kCanvasHeight = 270;

// Multiplies two percentages into one gain: 80 and 50 give 4000 / 10000 = 0.4, and 100 with 100
// gives 1.
float volume(std::uint8_t master, std::uint8_t part) {
    return static_cast<float>(master) * static_cast<float>(part) / 10000.0f;
}

// Keeps a frame's step within 0 and kMaxFrameTime, so that a long stall does not carry fades,
// toasts and play time ahead by its whole length.
float clamp_frame_time(float t) {
    if (!(t > 0)) return 0;  // NaN too
    return std::min(t, kMaxFrameTime);
}

// 1 / frame time cut to an integer; infinite saturates, NaN is 0.
std::uint32_t frames_per_second(float frame_time) {
    const double fps = 1.0 / static_cast<double>(frame_time);
    if (std::isnan(fps) || fps <= 0) return 0;
    // Converting a floating value outside the target's range is undefined, so infinity, from a
    // frame time of 0, has to leave before the cast. A frame time of 0.016 passes both checks and
    // gives 62.
    if (fps >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(fps);
}

// The part of the canvas that the pack's camp frame leaves to a screen, as x, y, width and height.
// Without a pack or a camp frame there is none, and in_frame then runs its operation with nothing
// shifted.
std::optional<platform::Rect> view_of(const load::LoadedPack* pack) {
    if (pack == nullptr || !pack->manifest.presentation.camp_frame) return std::nullopt;
    const pack::FrameArea& v = pack->manifest.presentation.camp_frame->view;
    return platform::Rect{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                          static_cast<float>(v[3])};
}

}  // namespace

// An absent hook is a mistake in how the application was put together, not a condition of play, so
// it throws with the hook's name instead of returning an error.
void require_hook(bool installed, std::string_view name) {
    if (!installed) throw std::logic_error(fmt::format("the application has no {} hook", name));
}

// Brings the stored setting into 1 to kQuickSlots: a 0 becomes 1 and a number that is too large
// becomes the last slot.
std::uint8_t quick_slot_number(const store::Settings& settings) {
    return std::min(std::max(settings.quick_slot, std::uint8_t{1}), kQuickSlots);
}

// ---- creation ----

struct App::Parts {
    // Members are initialised in the order they are declared, whatever the order of this list. The
    // asset store is given the member data_dirs, because the parameter `dirs` has been moved from
    // by then.
    Parts(platform::Platform p, shell::CliOptions cli_options, store::DataDirs dirs,
          std::unique_ptr<store::Storage> user_storage, gfx::Canvas canvas)
        : platform(p),
          data_dirs(std::move(dirs)),
          storage(std::move(user_storage)),
          cli(std::move(cli_options)),
          gfx(gfx::Gfx::default_fonts(p.renderer, p.log, std::move(canvas))),
          audio(p.audio),
          assets(data_dirs, p, &memfs),
          toasts(p.log) {}

    platform::Platform platform;
    store::MemFs memfs;  // before the asset store, which reads through it
    store::DataDirs data_dirs;
    std::unique_ptr<store::Storage> storage;
    shell::CliOptions cli;
    // Holds the defaults until App's constructor loads the stored record over them.
    store::Settings settings;
    gfx::Gfx gfx;
    Audio audio;
    assets::AssetStore assets;
    ui::ToastQueue toasts;
    Input input;
    // Empty while no campaign is being played; count_play_time then counts nothing.
    std::optional<campaign::CampaignState> campaign;
};

std::expected<std::unique_ptr<App>, std::string> App::create(platform::Platform platform,
                                                             shell::CliOptions cli, ScreenHooks hooks,
                                                             AppServices services) {
    // Reads `cli` for the directories, so it has to come before the call below moves `cli` away.
    store::DataDirs dirs = find_data_dirs(cli, platform.log);
    return create(platform, std::move(cli), std::move(hooks), std::move(dirs), store::open_user_storage(),
                  std::move(services));
}

// Takes the directories and the storage from the caller; the shorter overload finds the usual ones
// and ends up here. A canvas that cannot be created is returned as the error, before any of the
// arguments is moved into Parts.
std::expected<std::unique_ptr<App>, std::string> App::create(platform::Platform platform,
                                                             shell::CliOptions cli, ScreenHooks hooks,
                                                             store::DataDirs data_dirs,
                                                             std::unique_ptr<store::Storage> storage,
                                                             AppServices services) {
    auto canvas = gfx::Canvas::create(platform.renderer, platform.log, platform.window.size(), kCanvasWidth,
                                      kCanvasHeight);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    auto parts = std::make_unique<Parts>(platform, std::move(cli), std::move(data_dirs), std::move(storage),
                                         std::move(*canvas));
    return std::unique_ptr<App>(new App(std::move(parts), std::move(hooks), std::move(services)));
}

// The service members refer into *parts_, so parts_ is initialised first and has to live as long
// as they are used. context_ comes last and is built from an App whose constructor has not
// finished: ScreenContext only binds to the members there and reads none of their values.
App::App(std::unique_ptr<Parts> parts, ScreenHooks hooks, AppServices services)
    : parts_(std::move(parts)),
      memfs_(parts_->memfs),
      data_dirs_(parts_->data_dirs),
      storage_(parts_->storage),
      cli_(parts_->cli),
      settings_(parts_->settings),
      gfx_(parts_->gfx),
      audio_(parts_->audio),
      assets_(parts_->assets),
      toasts_(parts_->toasts),
      input_(parts_->input),
      original_mode_(std::move(services.original_mode)),
      campaign_(parts_->campaign),
      hooks_(std::move(hooks)),
      context_(std::make_unique<ScreenContext>(*this)) {
    store::SettingsLoad loaded = store::Settings::load(*storage_);
    settings_ = loaded.settings;
    if (loaded.warning) log().warning(target::kApp, *loaded.warning);
    if (loaded.corrupt) keep_corrupt_settings();
    // Audio and assets keep their own copies of these settings, so both calls have to follow the
    // load.
    apply_volumes();
    apply_art_settings();
}

// The defaults are written over the record at the first save, so the unreadable one is moved aside first
// and the player told once where it went.
void App::keep_corrupt_settings() {
    auto kept = storage_->set_aside(store::kSettingsKey);
    if (!kept) {
        log().warning(target::kApp, fmt::format("cannot keep the corrupt settings: {}", kept.error().text()));
        toasts_.push("설정 파일이 손상되어 기본 설정으로 시작합니다.");
        return;
    }
    // "settings.json.corrupt" reads with 로; a numbered copy takes the particle of its number.
    const bool numbered = !std::holds_alternative<ui::Unreadable>(ui::hangul_final(*kept));
    toasts_.push(fmt::format("설정 파일이 손상되어 기본 설정으로 시작합니다. 이전 파일은 {}{} 보관했습니다.",
                             *kept, numbered ? ui::josa(*kept, ui::ParticleKind::Toward) : "로"));
}

int run_app(platform::Platform platform, shell::CliOptions cli, ScreenHooks hooks, AppServices services) {
    // Copied out now because `cli` is moved into the App before the loading screen is built.
    const bool gallery = cli.gallery;
    auto app = App::create(platform, std::move(cli), std::move(hooks), std::move(services));
    if (!app) {
        platform.log.error(target::kApp, fmt::format("cannot start: {}", app.error()));
        return 1;
    }
    App& a = **app;
    a.with_screen(call_hook(a.hooks().loading, "loading", a.context(), gallery));
    // Each present waits for the display, so the loop runs once per displayed frame. Closing the window
    // ends the run like a Quit, after the frame in which it was asked and what was played is kept.
    while (a.frame()) {
    }
    // Destroys the App with its screens and canvas, after which `a` must not be used. The renderer
    // belongs to the caller and outlives it, so the next two lines put its target and camera back
    // to their defaults.
    app->reset();
    platform.renderer.set_target(nullptr);
    platform.renderer.set_camera({});
    return 0;
}

// The stack is declared after the services, so the screens go before the services they may hold
// handles of.
App::~App() = default;

platform::Platform App::platform() const {
    return parts_->platform;
}
platform::Window& App::window() const {
    return parts_->platform.window;
}
platform::Log& App::log() const {
    return parts_->platform.log;
}

// Starts a run on `first`, fading in from black. The screen is entered before the old stack is
// cleared, and the transition is set after that, so whatever transition was in place before is
// replaced. `first` must not be null.
void App::with_screen(ScreenPtr first) {
    if (settings_.fullscreen) window().set_fullscreen(true);
    enter_screen(*first, false);
    stack_.clear();
    stack_.push_back(std::move(first));
    transition_ = {Transition::FadingIn{0}};
    quit_ = false;
    debug_overlay_ = false;
}

// Pushes the volume settings to the audio, with the master volume multiplied into both channels. A
// change of any of the three settings is not heard until this runs.
void App::apply_volumes() {
    audio_.set_music_volume(volume(settings_.master_volume, settings_.bgm_volume));
    audio_.set_sfx_volume(volume(settings_.master_volume, settings_.sfx_volume));
}

// Copies the two style choices into the asset store. frame() repeats it every time, so a screen
// that only changes the settings sees the new art from the next frame on without a save.
void App::apply_art_settings() {
    assets_.set_public_portraits(settings_.portraits == store::PortraitStyle::Public);
    assets_.set_remake_art(settings_.art == store::ArtStyle::Remake);
}

// Assigns a fresh store into the same object, so the references that ScreenContext holds stay
// valid. It is built from data_dirs_ as they are now; change those first. A new store does not
// know the art settings, hence the second call.
void App::replace_assets() {
    assets_ = assets::AssetStore(data_dirs_, parts_->platform, &memfs_);
    apply_art_settings();
}

// Hands the previous storage back to the caller, who owns it from then on and may put it back
// later. `next` must not be null, since save_settings and ScreenContext::storage dereference it
// without a check.
std::unique_ptr<store::Storage> App::replace_storage(std::unique_ptr<store::Storage> next) {
    return std::exchange(storage_, std::move(next));
}

// Applies the settings first and stores them afterwards, so a failed save still leaves the running
// game with the new values; the failure is logged and shown as a toast.
void App::save_settings() {
    apply_volumes();
    window().set_fullscreen(settings_.fullscreen);
    if (auto saved = settings_.save(*storage_); !saved) {
        const std::string e = saved.error().text();
        log().error(target::kApp, fmt::format("cannot save settings: {}", e));
        toasts_.push(fmt::format("설정을 저장하지 못했습니다: {}", e));
    }
}

// ---- what the screens reach ----

ScreenContext::ScreenContext(App& app)
    : gfx(app.gfx_),
      input(app.input_),
      audio(app.audio_),
      assets(app.assets_),
      toasts(app.toasts_),
      settings(app.settings_),
      time(app.time_),
      dt(app.dt_),
      frame_count(app.frame_count_),
      game(app.game_),
      campaign(app.campaign_),
      forbidden(app.forbidden_),
      memfs(app.memfs_),
      data_dirs(app.data_dirs_),
      cli(app.cli_),
      original_mode(app.original_mode_),
      music_job(app.music_job_),
      remake_maps_pending(app.remake_maps_pending_),
      app_(app) {}

// Looked up at each call and not bound in the constructor, so that it follows replace_storage. A
// reference kept from before a replacement still means the old storage.
store::Storage& ScreenContext::storage() const {
    return *app_.storage_;
}
platform::Platform ScreenContext::platform() const {
    return app_.platform();
}
platform::Window& ScreenContext::window() const {
    return app_.window();
}
platform::Log& ScreenContext::log() const {
    return app_.log();
}
const ScreenHooks& ScreenContext::hooks() const {
    return app_.hooks();
}
void ScreenContext::save_settings() const {
    app_.save_settings();
}
void ScreenContext::apply_volumes() const {
    app_.apply_volumes();
}
void ScreenContext::replace_assets() const {
    app_.replace_assets();
}

// ---- the stack ----

void App::in_frame(const Screen& screen, const std::function<void()>& operation) {
    // Runs the operation with canvas and input in the coordinates of the camp view, then shifts
    // the input back. With a view at (20, 10), a click at (50, 40) reaches the screen as (30, 30)
    // and is (50, 40) again afterwards. A screen outside the game frame, or a pack without one,
    // gets everything unshifted.
    const std::optional<platform::Rect> view = screen.in_game_frame() ? view_of(game_.get()) : std::nullopt;
    if (!view) {
        operation();
        return;
    }
    const Point offset{view->x, view->y};
    gfx_.canvas().set_view(*view);
    if (input_.click) {
        // A click on the frame around the view is not meant for the screen inside it, so it is
        // removed instead of being passed on with coordinates outside the view.
        if (in_rect(*input_.click, *view)) {
            *input_.click = *input_.click - offset;
        } else {
            input_.click.reset();  // for the rest of the frame
        }
    }
    input_.pointer = input_.pointer - offset;
    input_.prev_pointer = input_.prev_pointer - offset;
    // Remembered before the operation runs, as is `dragging`, because the operation may change the
    // press state or end the drag. What is shifted back below must be exactly what was shifted
    // here.
    const bool tracking = input_.press_state != PressState::Idle;
    if (tracking) input_.press_pos = input_.press_pos - offset;
    const bool dragging = input_.drag.has_value();
    if (dragging) {
        input_.drag->start = input_.drag->start - offset;
        input_.drag->current = input_.drag->current - offset;
    }
    input_.view_size = {view->w, view->h};

    operation();

    // Tested again because the operation may have taken the click.
    if (input_.click) *input_.click = *input_.click + offset;
    input_.pointer = input_.pointer + offset;
    input_.prev_pointer = input_.prev_pointer + offset;
    if (tracking) input_.press_pos = input_.press_pos + offset;
    if (dragging && input_.drag) {
        input_.drag->start = input_.drag->start + offset;
        input_.drag->current = input_.drag->current + offset;
    }
    // Goes back to the whole screen and not to an earlier view, so calls of in_frame must not be
    // nested.
    gfx_.canvas().set_view(std::nullopt);
    input_.view_size = gfx_.canvas().screen_size();
}

// `resumed` is true when a Pop uncovers a screen that was entered before, and false on its first
// entry. Entering goes through in_frame, so a screen in the game frame sees the same coordinates
// here as in update and draw.
void App::enter_screen(Screen& screen, bool resumed) {
    in_frame(screen, [&] { screen.enter(*context_, resumed); });
}

// Starts a fade-out from 0 that carries the request; step_transition applies it once the screen is
// black.
void App::fade(ScreenRequest request) {
    // A request still waiting is dropped with its screen, which was never entered.
    transition_ = {Transition::FadingOut{std::move(request), 0}};
}

// Decides when a request takes effect. Pushing or popping an overlay happens at once, because the
// screen below stays visible; other changes of the stack wait for a fade-out. Quick save runs on
// the spot, and a quick load that yields a request sends it through here again.
void App::handle_request(ScreenRequest request) {
    std::visit(util::Overload{
                   [&](ScreenRequest::None&) {},
                   [&](ScreenRequest::Push& push) {
                       if (push.screen->is_overlay()) {
                           // `push` refers into `request`, so it must not be touched after this
                           // move; is_overlay is asked before it.
                           apply_transition(std::move(request));
                       } else {
                           fade(std::move(request));
                       }
                   },
                   [&](ScreenRequest::Pop&) {
                       // With an empty stack the request takes the fade, and apply_transition then
                       // refuses it.
                       if (!stack_.empty() && stack_.back()->is_overlay()) {
                           apply_transition(std::move(request));
                       } else {
                           fade(std::move(request));
                       }
                   },
                   [&](ScreenRequest::Replace&) { fade(std::move(request)); },
                   [&](ScreenRequest::Flow&) { fade(std::move(request)); },
                   [&](ScreenRequest::Quit&) {
                       if (!quit_) log().info(target::kApp, "the game ends: the player chose to quit");
                       quit_ = true;
                   },
                   [&](ScreenRequest::QuickSave&) { quick_save(); },
                   [&](ScreenRequest::QuickLoad&) {
                       if (auto load = quick_load()) handle_request(std::move(*load));
                   },
               },
               request.value);
}

void App::apply_transition(ScreenRequest request) {
    // The visitor returns whether the stack changed. The request kinds that handle_request deals
    // with itself return false, so they leave the input alone.
    const bool changed =
        std::visit(util::Overload{
                       [&](ScreenRequest::Push& push) {
                           // Entered before it is pushed: during enter the stack still ends in the
                           // screen below. The request owns the new screen until then.
                           enter_screen(*push.screen, false);
                           stack_.push_back(std::move(push.screen));
                           return true;
                       },
                       [&](ScreenRequest::Pop&) {
                           // The bottom screen stays, since the loop would otherwise have nothing
                           // to update. With one screen on the stack the Pop is logged and
                           // dropped, and after a fade-out the same screen fades back in without
                           // being entered again.
                           if (stack_.size() < 2) {
                               log().error(target::kApp, "screen stack: cannot pop the last screen");
                               return false;
                           }
                           // The popped screen is destroyed before the one below resumes, so the
                           // latter finds whatever the former released.
                           stack_.pop_back();
                           enter_screen(*stack_.back(), true);
                           return true;
                       },
                       [&](ScreenRequest::Replace& replace) {
                           // The old screen is gone before the new one is entered. The new one
                           // already exists at this point, so the two overlap in lifetime but not
                           // in use.
                           if (!stack_.empty()) stack_.pop_back();
                           enter_screen(*replace.screen, false);
                           stack_.push_back(std::move(replace.screen));
                           return true;
                       },
                       [&](ScreenRequest::Flow& flow) {
                           // Built while the old stack can still be read.
                           ScreenPtr next = call_hook(hooks_.flow, "flow", *this, std::move(flow.event()));
                           // Destroys the screens from the bottom up; clear() alone leaves the
                           // order to the library. The new screen is then entered on an empty
                           // stack.
                           for (ScreenPtr& screen : stack_)
                               screen.reset();
                           stack_.clear();
                           enter_screen(*next, false);
                           stack_.push_back(std::move(next));
                           return true;
                       },
                       [](ScreenRequest::None&) { return false; },
                       [](ScreenRequest::Quit&) { return false; },
                       [](ScreenRequest::QuickSave&) { return false; },
                       [](ScreenRequest::QuickLoad&) { return false; },
                   },
                   request.value);
    // Marks the input as taken, so that the key or click that led to the change does not act a
    // second time on the screen now on top.
    if (changed) input_.input_consumed = true;
}

// ---- the frame step ----

bool App::frame() {
    platform::Window& win = window();
    win.begin_frame();
    dt_ = clamp_frame_time(win.frame_time());
    time_ += dt_;
    ++frame_count_;
    // Comes before the poll, which is given the canvas and so needs it to match the window's
    // current size.
    gfx_.canvas().sync_window(win.size());
    const bool any_input = input_.poll(win.input(), dt_, gfx_.canvas());
    // Asked only while no quit is under way, so a close request that stays set does not end the
    // run twice.
    if (win.input().close_requested && !quit_)
        end_unasked(win.input().window_closed ? "the window was closed"
                                              : "the system asked the game to quit (a signal)");
    assets_.poll_loads();
    apply_art_settings();
    // A job reports true when it is done and is then dropped; until then it is polled once a
    // frame.
    if (music_job_ && music_job_->poll(*context_)) music_job_.reset();
    audio_.update(dt_, assets_, win.clock(), any_input);
    toasts_.age(dt_);
    count_play_time();
    // Runs before step_transition, so a hotkey that marks the input as taken does so before the
    // top screen's update sees it.
    hotkeys();
    step_transition();
    draw_stack();
    gfx_.canvas().present(kLetterbox);
    gfx_.renderer().present();
    // Checked after presenting, so the frame in which the quit was asked is still shown.
    return !quit_;
}

void App::count_play_time() {
    if (!campaign_) return;
    // Collects the clamped frame times and moves whole seconds into the campaign, keeping the
    // fraction for later frames. A rest of 0.99 plus 0.02 adds 1 second and leaves 0.01. The total
    // saturates instead of wrapping around.
    play_time_rest_ += std::max(dt_, 0.0f);
    if (play_time_rest_ >= 1) {
        const float whole = std::floor(play_time_rest_);
        campaign_->play_seconds = util::sat_add(campaign_->play_seconds, static_cast<std::uint64_t>(whole));
        play_time_rest_ -= whole;
    }
}

void App::hotkeys() {
    const platform::KeySet& keys = window().input().keys;
    // Opens the controls screen, except during a transition or over the loading screen. Over the
    // controls themselves it does nothing, so repeated presses do not stack copies.
    if (keys.went_down(Key::F1) && idle()) {
        const Screen* t = top();
        if (t == nullptr || (t->name() != "loading" && t->name() != "controls")) {
            input_.input_consumed = true;
            handle_request(push_request(call_hook(hooks_.controls, "controls", *context_)));
        }
    }
    if (keys.went_down(Key::F3)) debug_overlay_ = !debug_overlay_;
    // An Alt pressed this frame counts even when it was let go before the frame read the keys: a quick
    // Alt+Enter tap comes in as one batch of events.
    const bool alt = keys.is_down(Key::LeftAlt) || keys.is_down(Key::RightAlt) ||
                     keys.went_down(Key::LeftAlt) || keys.went_down(Key::RightAlt);
    if ((keys.went_down(Key::Enter) && alt) || keys.went_down(Key::F11)) {
        settings_.fullscreen = !settings_.fullscreen;
        save_settings();
        input_.input_consumed = true;
    }
    // F5 and F9 take the same path as a request returned by a screen, so both ways of saving and
    // loading behave alike.
    if (keys.went_down(Key::F5)) handle_request({ScreenRequest::QuickSave{}});
    if (keys.went_down(Key::F9)) handle_request({ScreenRequest::QuickLoad{}});
    if (keys.went_down(Key::F6)) {
        // Steps to the next slot and from the last back to the first: with three slots, 1 goes to
        // 2, 2 to 3 and 3 to 1. The remainder also brings an out-of-range stored number back into
        // 1 to kQuickSlots.
        settings_.quick_slot = static_cast<std::uint8_t>(settings_.quick_slot % kQuickSlots + 1);
        save_settings();
        audio_.play_cue(assets_, "cursor");
        toasts_.push(fmt::format("F5·F9: {}", slot_label(SlotKind::quick(settings_.quick_slot))));
    }
}

void App::step_transition() {
    // Takes the transition out and leaves Idle behind, so the branches can set transition_ while
    // the visitor still works on the old value. A branch that sets nothing ends in Idle.
    Transition current = std::exchange(transition_, {Transition::Idle{}});
    std::visit(util::Overload{
                   [&](Transition::Idle&) {
                       if (stack_.empty()) return;
                       Screen& screen = *stack_.back();
                       ScreenRequest request;
                       // The request is only stored inside in_frame and handled after it has
                       // returned. Handling it may enter another screen, which opens an in_frame
                       // of its own and needs the input back in screen coordinates.
                       in_frame(screen, [&] { request = screen.update(*context_); });
                       handle_request(std::move(request));
                   },
                   [&](Transition::FadingOut& out) {
                       input_.input_consumed = true;
                       // Progress runs from 0 to 1 over kFadeSeconds. If that were 0.2, a frame of
                       // 0.05 seconds would add 0.25 and the fade would take about four frames.
                       const float p = out.progress + dt_ / kFadeSeconds;
                       if (p >= 1) {
                           apply_transition(std::move(out.request));
                           // Whatever the new screen asked for on entering is dropped with the fade-out's
                           // end.
                           transition_ = {Transition::FadingIn{0}};
                       } else {
                           transition_ = {Transition::FadingOut{std::move(out.request), p}};
                       }
                   },
                   [&](Transition::FadingIn& in) {
                       input_.input_consumed = true;
                       const float p = in.progress + dt_ / kFadeSeconds;
                       // At 1 nothing is set, so the Idle left by the exchange stands and the top
                       // screen is updated again from the next frame.
                       if (p < 1) transition_ = {Transition::FadingIn{p}};
                   },
               },
               current.value);
}

// ---- drawing ----

void App::draw_stack() {
    gfx::Canvas& canvas = gfx_.canvas();
    canvas.bind();
    gfx_.renderer().clear(platform::kBlack);

    // Finds the topmost screen that is not an overlay; it hides everything below, so drawing
    // starts there. For two full screens under one overlay that is index 1. An empty stack, or one
    // of overlays alone, leaves 0.
    std::size_t start = 0;
    for (std::size_t i = stack_.size(); i-- > 0;) {
        if (!stack_[i]->is_overlay()) {
            start = i;
            break;
        }
    }
    // A copy, so it holds for the whole loop whatever a screen's draw does to game_.
    std::optional<pack::CampFrame> frame;
    if (game_ && game_->manifest.presentation.camp_frame) frame = game_->manifest.presentation.camp_frame;

    for (std::size_t i = start; i < stack_.size(); ++i) {
        Screen& screen = *stack_[i];
        if (frame && screen.in_game_frame()) {
            canvas.bind();
            in_frame(screen, [&] { screen.draw(*context_); });
            // in_frame has removed the view by now, so the frame is drawn in the coordinates of
            // the whole canvas, over the edges of what the screen drew and under any screen above
            // it.
            canvas.bind();
            draw_camp_frame(*frame);
        } else {
            screen.draw(*context_);
        }
    }

    if (stack_.empty()) {
        toasts_.draw(gfx_);
    } else {
        // The top screen decides where toasts go, so they can keep clear of its own layout. They
        // are drawn before the fade and darken with it.
        const ToastColumn column = stack_.back()->toast_column();
        toasts_.draw(gfx_, stack_.back()->toast_top(), column.left, column.width);
    }

    // Opacity of the black cover: a progress of 0.25 gives 0.25 while fading out and 0.75 while
    // fading in. A finished fade-out is followed by a fade-in at 0, which is fully black, so the
    // change of screens is not seen.
    const float alpha =
        std::visit(util::Overload{
                       [](const Transition::Idle&) { return 0.0f; },
                       [](const Transition::FadingOut& out) { return gfx::unit_clamp(out.progress); },
                       [](const Transition::FadingIn& in) { return 1 - gfx::unit_clamp(in.progress); },
                   },
                   transition_.value);
    const platform::Size size = canvas.size();
    if (alpha > 0) gfx_.renderer().fill_rect({0, 0, size.w, size.h}, {0, 0, 0, alpha});

    // Drawn last, so the line stays readable while the screen is black.
    if (debug_overlay_) draw_debug_line();
}

std::string App::debug_text() const {
    const platform::Size size = gfx_.canvas().size();
    const Screen* t = top();
    // Uses the window's raw frame time and not dt_, whose clamp would hide how long a slow frame
    // really took.
    return fmt::format("{} fps  S={}  {}x{}  {}  media:{}", frames_per_second(window().frame_time()),
                       gfx_.canvas().factor(), size.w, size.h, t ? t->name() : std::string_view("-"),
                       assets_.queued_jobs());
}

void App::draw_debug_line() {
    const platform::Size size = gfx_.canvas().size();
    gfx_.renderer().fill_rect({0, 0, size.w, 13}, {0, 0, 0, 0.6f});
    gfx_.draw_text(debug_text(), 3, 0, {std::nullopt, gfx::rgb(244, 241, 228), gfx::FontKind::Small, 1});
}

// ---- screens ----

void Screen::enter(ScreenContext&, bool) {}

// A screen that does not override this offers no snapshot.
std::optional<ScreenSnapshot> Screen::snapshot(const ScreenContext&) const {
    return std::nullopt;
}

}  // namespace kestrel::game
