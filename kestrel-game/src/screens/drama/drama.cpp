/*
 * Plays a scripted scene as a screen, feeding commands from a runner into a small state machine.
 * Each frame update_scene handles a pending error, then an open overlay, then input, and only then
 * moves the stage and the current play state. When that state falls back to Idle, advance_scene
 * pulls further commands until one has to wait. An open overlay or handled input ends the frame
 * early, which pauses the scene. Failures go through fail_scene, which reports once and leaves by
 * the same route as a normal end.
 */
#include "kestrel/game/screens/drama/drama.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/window.hpp"
#include "kestrel/text/utf8.hpp"
#include "screens/drama/officers.hpp"

namespace kestrel::game {
namespace {

using drama::DramaOverlay;
using drama::officer_portrait;
using drama::PlayState;
using platform::Key;
using script::SceneCommand;
namespace cmd = script::cmd;

// Indexed by SceneButton and by the region ids from scene_menu_layout, so the order must match
// that enum.
constexpr std::array<std::string_view, 4> kButtonLabels{"최근 대사", "빨리 넘기기", "건너뛰기", "설정"};

// Values are the row indexes of the quick menu and must keep the order of the rows in
// open_quick_menu.
enum class QuickRow : std::uint8_t { Continue, Backlog, FastForward, Skip, QuickSave, QuickLoad, Settings };

bool cancel_held(const platform::KeySet& keys) {
    return keys.is_down(Key::X) || keys.is_down(Key::Escape) || keys.is_down(Key::Backspace);
}

}  // namespace

namespace drama {

void DramaContext::cue(std::string_view name) const {
    audio.play_cue(assets, name);
}

Size DramaContext::screen() const {
    return gfx.canvas().screen_size();
}

// Text that is only whitespace is not recorded, and an empty speaker name is stored as no speaker.
// The oldest entry is dropped before adding, so the list never grows past kBacklogLimit.
void Backlog::push(std::optional<std::string> speaker, std::string text) {
    if (text::trim(text).empty()) return;
    if (speaker && speaker->empty()) speaker.reset();
    if (entries_.size() >= kBacklogLimit) entries_.pop_front();
    entries_.push_back({std::move(text), std::move(speaker)});
}

// Places the buttons from the right edge leftwards, each as wide as its label plus 10. On a 640
// wide screen the last button ends at 636; if its label measures 20 it starts at 606, and the next
// one ends at 603. Click handling and drawing both call this, so the clickable areas match what is
// shown.
std::array<ui::HitRegion, 4> scene_menu_layout(gfx::Gfx& gfx, float screen_w, float y) {
    std::array<ui::HitRegion, 4> out;
    float right = screen_w - 4;
    for (std::size_t i = out.size(); i-- > 0;) {
        const float w = std::round(gfx.measure_text(kButtonLabels[i], gfx::FontKind::Small, 1) + 10);
        const float x = std::round(right - w);
        out[i] = {static_cast<std::uint8_t>(i), x, y, w, 14};
        right = x - 3;
    }
    return out;
}

std::string_view scene_button_label(SceneButton button) {
    return kButtonLabels[static_cast<std::size_t>(button)];
}

}  // namespace drama

// Gathers what a scene needs for one call. Pack and campaign may be null here; create and
// update_scene check the pack, and advance_scene checks the campaign before running a command.
drama::DramaContext drama_context(ScreenContext& app) {
    return {app.game.get(), app.campaign ? &*app.campaign : nullptr,
            app.gfx,        app.audio,
            app.assets,     app.toasts,
            app.input,      app.window().input().keys,
            app.log(),      app.settings.text_speed,
            app.dt,         app.time};
}

ScreenPtr drama_screen(ScreenContext& app, std::string scene_id, save::SceneKind kind,
                       drama::Terrain terrain) {
    return DramaScreen::create(drama_context(app), std::move(scene_id), std::move(kind), std::move(terrain));
}

ScreenPtr resumed_scene_screen(ScreenContext& app, save::SceneResume resume) {
    return DramaScreen::start_scene(drama_context(app), std::move(resume));
}

// Always returns a screen, even when the scene can't start. The reason is kept in start_error, and
// the first update_scene turns it into a log entry, a toast and the request to leave, as no
// request can be returned from here.
std::unique_ptr<DramaScreen> DramaScreen::create(const Context& ctx, std::string scene_id,
                                                 save::SceneKind kind, drama::Terrain terrain) {
    std::unique_ptr<DramaScreen> screen(new DramaScreen());
    screen->scene_id = std::move(scene_id);
    screen->kind = std::move(kind);
    screen->terrain = std::move(terrain);
    screen->stage = drama::Stage::create(screen->is_overlay());
    if (ctx.pack == nullptr) {
        screen->start_error = std::string(drama::kNoPack);
        return screen;
    }
    auto started = kestrel::drama::DramaRunner::start(*ctx.pack, screen->scene_id);
    if (!started) {
        screen->start_error = started.error().fmt();
        return screen;
    }
    screen->runner = std::move(*started);
    screen->prefetch(ctx);
    return screen;
}

// Asks for the scene's images and sounds up front by walking its whole command list, whichever
// branches will be played. The answers are ignored. A scene missing from the pack is simply
// skipped.
void DramaScreen::prefetch(const Context& ctx) const {
    const auto scene = ctx.pack->scenes.find(scene_id);
    if (scene == ctx.pack->scenes.end()) return;
    std::vector<std::string> textures{"portraits/_unknown"};
    std::vector<std::string> sounds;
    // A Show of someone who is not an officer uses the given name as the portrait key; for Say and
    // Join such a name adds nothing.
    const auto portrait_of = [&](const std::string& who, bool unknown_too) {
        if (const pack::OfficerDef* officer = ctx.pack->find_officer(who))
            textures.push_back(fmt::format("portraits/{}", officer_portrait(*officer)));
        else if (unknown_too)
            textures.push_back(fmt::format("portraits/{}", who));
    };
    for (const SceneCommand& command : scene->second.commands) {
        if (const auto* bg = std::get_if<cmd::Bg>(&command); bg && bg->key)
            textures.push_back(fmt::format("bg/{}", *bg->key));
        else if (const auto* pic = std::get_if<cmd::Picture>(&command); pic && pic->key)
            textures.push_back(fmt::format("pictures/{}", *pic->key));
        else if (const auto* show = std::get_if<cmd::Show>(&command))
            portrait_of(show->who, true);
        else if (const auto* say = std::get_if<cmd::Say>(&command))
            portrait_of(say->speaker, false);
        else if (const auto* join = std::get_if<cmd::Join>(&command))
            portrait_of(join->officer, false);
        else if (const auto* sfx = std::get_if<cmd::Sfx>(&command))
            sounds.push_back(fmt::format("sfx/{}", sfx->key));
        else if (const auto* duel = std::get_if<cmd::Duel>(&command)) {
            const drama::DuelView view = drama::DuelView::create(
                duel->left, duel->right,
                drama::scene_background_key(duel->bg, duel->left, duel->right, terrain));
            std::ranges::move(drama::duel_texture_keys(view), std::back_inserter(textures));
        }
    }
    for (std::vector<std::string>* keys : {&textures, &sounds}) {
        // std::unique removes only neighbouring duplicates, so the keys must be sorted first.
        std::ranges::sort(*keys);
        keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    }
    for (const std::string& key : textures)
        (void)ctx.assets.texture(key);
    for (const std::string& key : sounds)
        (void)ctx.assets.request_sound(key);
}

void DramaScreen::enter(ScreenContext&, bool resumed) {
    if (!resumed) return;
    // The cancel key may have been released while another screen was on top. A hold left running
    // would then look like a short press and open the quick menu.
    hold_time = 0;
    holding = false;
}

ScreenRequest DramaScreen::update(ScreenContext& app) {
    Context ctx = drama_context(app);
    return update_scene(ctx);
}

// Picks where to go after the scene by its kind: an overlay pops back to the screen below, an
// ending goes to the credits with its title, and the rest move on to the next stage.
ScreenRequest DramaScreen::end_request() const {
    if (std::holds_alternative<save::SceneKind::Overlay>(kind.value)) return {ScreenRequest::Pop{}};
    if (const auto* ending = std::get_if<save::SceneKind::Ending>(&kind.value))
        return flow_request({FlowEvent::Credits{ending->title}});
    return flow_request({FlowEvent::NextStage{}});
}

ScreenRequest DramaScreen::fail_scene(Context& ctx, std::string_view message) {
    ctx.log.error(drama::kLogTarget, fmt::format("drama `{}`: {}", scene_id, message));
    ctx.cue("error");
    ctx.toasts.push(fmt::format("장면 `{}`을(를) 재생할 수 없습니다: {}", scene_id, message));
    // Finished makes later update_scene calls return at once, so the error is reported a single
    // time.
    state = {PlayState::Finished{}};
    overlay = {DramaOverlay::None{}};
    return end_request();
}

// Row order must match QuickRow, because handle_overlay casts the chosen index to it. The hold is
// cleared here and in the other open functions, as handle_input doesn't run while an overlay is up
// and would miss the key release.
void DramaScreen::open_quick_menu(gfx::Gfx& gfx) {
    const std::vector<std::string> rows{
        "계속",          "최근 대사",      fast_forward ? "빨리 넘기기 끄기" : "빨리 넘기기",
        "장면 건너뛰기", "순간 저장 (F5)", "순간 불러오기 (F9)",
        "설정"};
    overlay = {DramaOverlay::QuickMenu{ui::MenuDialog::create(gfx, std::nullopt, rows, true, 0)}};
    hold_time = 0;
    holding = false;
}

void DramaScreen::open_backlog(gfx::Gfx& gfx) {
    const std::vector<ui::BacklogEntry> entries = backlog.list();
    overlay = {DramaOverlay::Backlog{ui::BacklogView::create(gfx, entries)}};
    hold_time = 0;
    holding = false;
}

void DramaScreen::open_skip_confirm(gfx::Gfx& gfx) {
    ui::ConfirmDialog dialog =
        ui::ConfirmDialog::create(gfx, "이 장면을 건너뛸까요?").with_labels("건너뛰기", "계속 보기");
    // Starts on the choice to keep watching, so a repeated confirm press doesn't skip the scene.
    dialog.yes_selected = false;
    overlay = {DramaOverlay::SkipConfirm{std::move(dialog)}};
    hold_time = 0;
    holding = false;
}

// Fast while the toggle is on, while Ctrl or Tab is down, or once cancel has been held for
// kHoldSeconds. Only the toggle outlasts the key.
bool DramaScreen::fast_forward_active(const platform::KeySet& keys) const {
    return fast_forward || (holding && hold_time >= drama::kHoldSeconds) || keys.is_down(Key::LeftCtrl) ||
           keys.is_down(Key::RightCtrl) || keys.is_down(Key::Tab);
}

// During a choice the highlight of the last text stays, matching the dialogue box that is still
// drawn behind the options.
drama::Highlight DramaScreen::current_highlight() const {
    if (const auto* text = std::get_if<PlayState::Text>(&state.value)) return text->shown.highlight;
    if (state.is<PlayState::Choice>() && kept_text) return kept_text->highlight;
    return {drama::Highlight::Everyone{}};
}

// Takes the overlay by value, after update_scene has emptied the member. Staying open therefore
// means moving it back into overlay, and simply returning closes it. Rows that open another
// overlay set the member themselves. A null result means that no screen change is wanted.
std::optional<ScreenRequest> DramaScreen::handle_overlay(Context& ctx, DramaOverlay open) {
    ui::AudioCues cues(ctx.audio, ctx.assets);
    if (auto* quick = std::get_if<DramaOverlay::QuickMenu>(&open.value)) {
        const ui::MenuEvent event = quick->dialog.menu.update(ctx.input, ctx.gfx, cues);
        if (event.kind == ui::MenuEvent::Kind::Cancelled) return std::nullopt;
        if (event.kind != ui::MenuEvent::Kind::Confirmed) {
            overlay = std::move(open);
            return std::nullopt;
        }
        switch (static_cast<QuickRow>(event.index)) {
            case QuickRow::Continue:
                break;
            case QuickRow::Backlog:
                open_backlog(ctx.gfx);
                break;
            case QuickRow::FastForward:
                fast_forward = !fast_forward;
                break;
            case QuickRow::Skip:
                open_skip_confirm(ctx.gfx);
                break;
            case QuickRow::QuickSave:
                return ScreenRequest{ScreenRequest::QuickSave{}};
            case QuickRow::QuickLoad:
                return ScreenRequest{ScreenRequest::QuickLoad{}};
            case QuickRow::Settings:
                return push_settings_screen();
        }
        return std::nullopt;
    }
    if (auto* skip = std::get_if<DramaOverlay::SkipConfirm>(&open.value)) {
        const ui::Answer answer = skip->dialog.update(ctx.input, cues);
        if (answer == ui::Answer::Nothing) {
            overlay = std::move(open);
        } else if (answer == ui::Answer::Yes) {
            fast_forward = false;
            skipping = true;
            // A choice is left standing, since the script needs an answer before it can go on.
            // Other waits are dropped to Idle so that advance_scene can run the next command on
            // the following frame.
            if (!state.is<PlayState::Choice>() && !state.is<PlayState::Finished>()) {
                state = {PlayState::Idle{}};
                kept_text.reset();
            }
            stage.finish_transitions();
            if (duel) duel->update(0, true);
        }
        return std::nullopt;
    }
    // The view's update returns true when it is to close; until then it is put back.
    if (auto* view = std::get_if<DramaOverlay::Backlog>(&open.value))
        if (!view->view.update(ctx.input, ctx.keys, cues)) overlay = std::move(open);
    return std::nullopt;
}

// Returns nullopt when the frame should go on to the scene. An empty ScreenRequest means the input
// was used here and the scene stands still for this frame. Menu buttons are tested first, so a
// click on one doesn't also advance the text.
std::optional<ScreenRequest> DramaScreen::handle_input(Context& ctx) {
    Input& input = ctx.input;
    if (!input.input_consumed && input.click) {
        const auto buttons =
            drama::scene_menu_layout(ctx.gfx, static_cast<float>(ctx.screen().w), scene_menu_y());
        std::size_t cursor = 0;
        const ui::HitRegion hit = ui::find_hit_region(buttons, cursor, *input.click);
        if (hit.id != ui::HitRegion::kNoRegion) {
            input.input_consumed = true;
            switch (static_cast<drama::SceneButton>(hit.id)) {
                case drama::SceneButton::Backlog:
                    ctx.cue("confirm");
                    open_backlog(ctx.gfx);
                    break;
                case drama::SceneButton::FastForward:
                    fast_forward = !fast_forward;
                    ctx.cue("cursor");
                    break;
                case drama::SceneButton::Skip:
                    ctx.cue("confirm");
                    open_skip_confirm(ctx.gfx);
                    break;
                case drama::SceneButton::Settings:
                    ctx.cue("confirm");
                    return push_settings_screen();
            }
            return ScreenRequest{};
        }
    }
    if (!input.input_consumed && input.right_pressed) {
        ctx.cue("confirm");
        open_quick_menu(ctx.gfx);
        return ScreenRequest{};
    }
    // Cancel has two meanings, told apart by time. Released before kHoldSeconds it opens the quick
    // menu; held longer it fast-forwards through fast_forward_active, and letting go then only
    // ends that. The menu can thus open only on release, not on the press.
    const bool held = cancel_held(ctx.keys);
    if (!input.input_consumed && input.cancel) {
        holding = true;
        hold_time = 0;
    }
    if (holding) {
        if (held) {
            hold_time += ctx.dt;
        } else {
            const float reached = hold_time;
            holding = false;
            hold_time = 0;
            if (reached < drama::kHoldSeconds) {
                ctx.cue("confirm");
                open_quick_menu(ctx.gfx);
                return ScreenRequest{};
            }
        }
    }
    // Not available during a choice, where these keys and the wheel are left to the choice menu.
    if (!state.is<PlayState::Choice>() && (ui::key_pressed_if_enabled(input, ctx.keys, Key::L) ||
                                           ui::key_pressed_if_enabled(input, ctx.keys, Key::PageUp) ||
                                           (!input.input_consumed && input.wheel < 0))) {
        ctx.cue("confirm");
        open_backlog(ctx.gfx);
        return ScreenRequest{};
    }
    // With the toggle on, confirm or click only turns it off. The press is consumed, so it doesn't
    // also advance the text the player has just stopped at.
    if (fast_forward && !input.input_consumed && (input.confirm || input.click)) {
        input.input_consumed = true;
        fast_forward = false;
        ctx.cue("cancel");
        return ScreenRequest{};
    }
    return std::nullopt;
}

ScreenRequest DramaScreen::update_scene(Context& ctx) {
    if (state.is<PlayState::Finished>()) return {};
    if (start_error) {
        // Cleared and moved into a local, because fail_scene receives only a view of the text.
        const std::string message = *std::exchange(start_error, std::nullopt);
        return fail_scene(ctx, message);
    }
    if (ctx.pack == nullptr) return fail_scene(ctx, drama::kNoPack);

    // Taken out of the member first, so that handle_overlay can put the same overlay back, install
    // another or leave none.
    DramaOverlay open = std::exchange(overlay, {DramaOverlay::None{}});
    if (!std::holds_alternative<DramaOverlay::None>(open.value)) {
        std::optional<ScreenRequest> request = handle_overlay(ctx, std::move(open));
        return request ? std::move(*request) : ScreenRequest{};
    }
    if (std::optional<ScreenRequest> request = handle_input(ctx)) return std::move(*request);

    // Stored because draw_scene uses it to light the fast-forward button.
    fast_now = fast_forward_active(ctx.keys) && !skipping;
    const float speed = fast_now ? drama::kFastFactor : 1.0f;
    bool ready = true;
    // Only a texture still loading counts as not ready. One that failed to load counts as ready,
    // so a missing image doesn't hold this flag down.
    if (const std::string* image = stage.background.image())
        ready = ctx.assets.texture(fmt::format("bg/{}", *image)).state != assets::AssetState::Loading;
    stage.update(ctx.dt, speed, ready, current_highlight());

    if (std::optional<ScreenRequest> request = tick_state(ctx, fast_now)) return std::move(*request);
    return advance_scene(ctx);
}

// Advances whatever the scene is waiting for and sets Idle when it is over. Most timers run on
// sdt, which fast-forward multiplies, while the text flow gets the plain dt and the fast flag. A
// request is returned only on failure.
std::optional<ScreenRequest> DramaScreen::tick_state(Context& ctx, bool fast) {
    const float sdt = ctx.dt * (fast ? drama::kFastFactor : 1.0f);
    Input& input = ctx.input;
    const auto confirm_or_tap = [&] {
        if (input.input_consumed || !(input.confirm || input.click)) return false;
        input.input_consumed = true;
        return true;
    };
    if (auto* text = std::get_if<PlayState::Text>(&state.value)) {
        if (text->shown.flow.update(input, ctx.keys, ctx.dt, ctx.text_speed, fast) ==
            ui::FlowStep::Finished) {
            // Moved out before state is assigned, as text points into the old state. The kept copy
            // stays on screen behind a following choice.
            kept_text = std::move(text->shown);
            state = {PlayState::Idle{}};
        }
    } else if (auto* title = std::get_if<PlayState::Title>(&state.value)) {
        drama::TitleCard& card = title->card;
        card.elapsed += sdt;
        // A press shortens the hold but lets the 0.8 s fade-in finish. With a hold of 3, a press
        // at 0.3 sets it to 0.8 and the card ends at 1.5; a press at 2 ends it at 2.7.
        if (confirm_or_tap()) card.hold = std::min(card.hold, std::max(card.elapsed, 0.8f));
        if (card.elapsed >= card.hold + 0.7f) state = {PlayState::Idle{}};
    } else if (auto* choice = std::get_if<PlayState::Choice>(&state.value)) {
        ui::AudioCues cues(ctx.audio, ctx.assets);
        const ui::MenuEvent event = choice->dialog.menu.update(input, ctx.gfx, cues);
        if (event.kind != ui::MenuEvent::Kind::Confirmed) return std::nullopt;
        if (!runner || ctx.pack == nullptr) return fail_scene(ctx, drama::kNotReady);
        if (auto chosen = runner->choose(*ctx.pack, event.index); !chosen)
            return fail_scene(ctx, chosen.error().fmt());
        // Must run before state changes, since the options live inside it. The answer is written
        // to the backlog without a speaker.
        if (event.index < choice->options.size())
            backlog.push(std::nullopt, fmt::format("▶ {}", choice->options[event.index]));
        kept_text.reset();
        record.last_text.reset();
        state = {PlayState::Idle{}};
    } else if (auto* wait = std::get_if<PlayState::Wait>(&state.value)) {
        wait->left -= sdt;
        if (wait->left <= 0) state = {PlayState::Idle{}};
    } else if (state.is<PlayState::FadeWait>()) {
        // The fade is a float moving towards its target, so it is compared with a tolerance.
        if (std::abs(stage.fade - stage.fade_target) < 0.0001f) state = {PlayState::Idle{}};
    } else if (state.is<PlayState::Duel>()) {
        if (duel) duel->update(sdt, false);
        if (!duel || duel->frames.empty()) state = {PlayState::Idle{}};
    } else if (auto* notice = std::get_if<PlayState::Notice>(&state.value)) {
        drama::Notice& n = notice->notice;
        n.elapsed += sdt;
        // A press jumps to 2.25, where the 0.35 s fade-out begins, so the notice still leaves
        // smoothly; a later press changes nothing.
        if (confirm_or_tap()) n.elapsed = std::max(n.elapsed, 2.25f);
        if (n.elapsed >= 2.6f) state = {PlayState::Idle{}};
    }
    return std::nullopt;
}

// Runs commands back to back while they leave the state Idle, so instant ones take no frame of
// their own. The cap keeps a long or looping run from freezing the game; what is left goes on next
// frame.
ScreenRequest DramaScreen::advance_scene(Context& ctx) {
    for (std::uint32_t i = 0; i < drama::kStepsPerFrame && state.is<PlayState::Idle>(); ++i) {
        if (!runner || ctx.pack == nullptr) return fail_scene(ctx, drama::kNotReady);
        if (ctx.campaign == nullptr) return fail_scene(ctx, drama::kNoCampaign);
        auto step = runner->advance(*ctx.pack, *ctx.campaign);
        if (!step) return fail_scene(ctx, step.error().fmt());
        if (std::optional<ScreenRequest> request = exec_scene_command(ctx, std::move(*step)))
            return std::move(*request);
    }
    return {};
}

}  // namespace kestrel::game
