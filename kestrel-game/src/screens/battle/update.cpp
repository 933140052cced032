// The battle screen's frame: the art files, the map canvas, the timers and the camera, then the flow from
// the opening card through the briefing and play to the result panel.

#include <algorithm>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/art.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/window.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::game::battle_screen {

namespace {

// The opening card ignores input this long, and ends by itself after this long.
constexpr float kIntroDeaf = 0.4f;
constexpr float kIntroLength = 2.6f;

// Scales the visuals, the animations and the other sides' turns; the camera glide and the opening
// card keep real time.
float speed_factor(store::BattleSpeed speed) {
    switch (speed) {
        case store::BattleSpeed::Normal:
            return 1;
        case store::BattleSpeed::Fast:
            return 2;
        case store::BattleSpeed::VeryFast:
            return 4;
    }
    return 1;
}

// Reads held keys, not presses, so the hurry lasts as long as one of them is down.
bool hurry_keys_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::Z) || keys.is_down(platform::Key::Enter) ||
           keys.is_down(platform::Key::Space);
}

// Whoever uses a press sets `input_consumed`, so one press can't advance two things in a frame.
bool confirmed(const Input& input) {
    return !input.input_consumed && (input.confirm || input.click);
}

}  // namespace

// The clocks move before the flow, so new effects started by the flow begin at full life. The
// danger overlay comes last to see the state that the flow leaves.
ScreenRequest BattleScreen::update(ScreenContext& app) {
    const Context ctx = battle_context(app);
    update_map(ctx, app.gfx.renderer());
    show_.read_art_files(ctx, state());
    const Input& input = app.input;
    control_.note_pointer(input.pointer_moved, ctx.dt);
    float speed = speed_factor(app.settings.battle_speed);
    // The left button hurries only outside the player's phase and with nothing selected. The
    // factor stacks with the setting: VeryFast while hurried is 4 x 3 = 12.
    if (hurry_keys_held(app.window().input().keys) ||
        (input.left_down && control_.selection().is<Selection::Idle>() &&
         state().phase != battle::Side::Player))
        speed *= 3;
    camera_.glide(ctx.dt);
    BattleVisuals& visuals = show_.visuals();
    visuals.use_battle_fx(app.settings.battle_fx);
    // The returned value can be dropped because `visuals.shake` holds the same number, already
    // lowered, for the camera below.
    static_cast<void>(visuals.tick(speed * ctx.dt));
    camera_.shake_for(visuals.shake);
    ScreenRequest request = flow_step(app, ctx, speed);
    hud_.update_danger(state(), *pack_, app.settings.danger_range, show_.anim().idle());
    return request;
}

// A branch that changes the stage returns at once, so the new stage first runs on the next update.
// Pointers into the flow, such as `intro`, must not be used once `set_flow` has replaced it.
ScreenRequest BattleScreen::flow_step(ScreenContext& app, const Context& ctx, float speed) {
    Input& input = app.input;
    BattleFlow& flow = pacing_.flow();
    if (auto* intro = std::get_if<BattleFlow::Intro>(&flow.value)) {
        intro->timer += ctx.dt;
        // A press at 0.3 s does nothing, one at 1 s ends the card, and at 2.6 s it ends without
        // one.
        if (intro->timer <= kIntroDeaf || (intro->timer < kIntroLength && !confirmed(input)))
            return {ScreenRequest::None{}};
        input.input_consumed = true;
        // Only a fresh battle gets the briefing; others go straight to play.
        if (pacing_.fresh()) {
            pacing_.set_flow({BattleFlow::Briefing{}});
            ctx.cue("confirm");
            return {ScreenRequest::None{}};
        }
        pacing_.set_flow({BattleFlow::Play{}});
        // The pending mark is cleared as the events are queued, so the replay is shown once.
        if (pacing_.replay_pending() && session_.replay()) {
            pacing_.set_replay_pending(false);
            animate(session_.replay()->events);
        } else {
            // With nothing to replay, a phase start for the current side and turn is queued, so
            // play opens with the usual phase animation.
            animate({battle::BattleEvent{battle::BattleEvent::PhaseStart{state().phase, state().turn}}});
        }
        return {ScreenRequest::None{}};
    }
    if (std::holds_alternative<BattleFlow::Briefing>(flow.value)) {
        if (input.input_consumed || !(input.confirm || input.cancel || input.click || input.right_pressed))
            return {ScreenRequest::None{}};
        input.input_consumed = true;
        ctx.cue("confirm");
        // The battle begins only when the briefing is dismissed, and before the stage becomes
        // Play.
        static_cast<void>(begin());
        pacing_.set_flow({BattleFlow::Play{}});
        return {ScreenRequest::None{}};
    }
    if (std::holds_alternative<BattleFlow::Result>(flow.value)) {
        if (!confirmed(input)) return {ScreenRequest::None{}};
        input.input_consumed = true;
        ctx.cue("confirm");
        return flow_request({FlowEvent::BattleFinished::of(state())});
    }
    return play_step(app, ctx, speed);
}

// The order is the priority: a resumed scene, waiting scenes, queued animations, the result, and
// only then a side's action. A step that still has work returns, which holds back those below it.
ScreenRequest BattleScreen::play_step(ScreenContext& app, const Context& ctx, float speed) {
    Input& input = app.input;
    if (std::optional<save::SceneResume> scene = pacing_.take_resume_scene()) {
        pacing_.set_pushed(Pushed::Drama);
        return push_request(call_hook(app.hooks().resumed_scene, "resumed-scene", app, std::move(*scene)));
    }
    // `next_scene` is read without a check, so it must hold a scene whenever this count is above
    // zero.
    if (scenes_to_show() > 0) {
        const battle::event::Drama next = *session_.next_scene();
        return start_drama(app, next.scene, next.terrain);
    }
    // Served before animations move and again after they play, since playing can ask for another
    // resync.
    if (show_.take_resync()) {
        refresh();
        sync_command_menu(app.gfx);
    }
    if (!show_.anim().idle()) {
        const bool hurry = confirmed(input);
        std::optional<ScreenRequest> drama;
        // The loop goes on after a scene is asked for, so cues and camera moves queued behind it
        // aren't lost; the scene itself is returned after the resync.
        for (AnimRequest& r : show_.play(speed * ctx.dt, hurry))
            if (auto wanted = carry_out(app, ctx, r)) drama = std::move(wanted);
        // Consumed so that the press that hurried an animation can't also give an order in
        // `player_input` below.
        if (hurry) input.input_consumed = true;
        if (show_.take_resync()) {
            refresh();
            sync_command_menu(app.gfx);
        }
        if (drama) return std::move(*drama);
        // If the last animation ended in this frame, control falls through and the next step
        // needn't wait a frame.
        if (!show_.anim().idle()) return {ScreenRequest::None{}};
    }
    // Tested only once the animations are idle, so the deciding blow is seen before the panel.
    if (session_.decided()) {
        pacing_.set_flow({result_panel(state(), *pack_, pacing_.start_levels())});
        return {ScreenRequest::None{}};
    }
    if (state().phase != battle::Side::Player) {
        ai_step(ctx, speed * ctx.dt);
        return {ScreenRequest::None{}};
    }
    return player_input(app, ctx.dt);
}

// Turns an animation's request into its effect on sound, camera, pacing or map. Only a drama
// yields a screen request; the others are finished here and return nothing.
std::optional<ScreenRequest> BattleScreen::carry_out(ScreenContext& app, const Context& ctx,
                                                     AnimRequest& request) {
    using R = AnimRequest;
    return std::visit(util::Overload{
                          [&](const R::Cue& cue) -> std::optional<ScreenRequest> {
                              ctx.cue(cue.name);
                              return std::nullopt;
                          },
                          [&](const R::Follow& follow) -> std::optional<ScreenRequest> {
                              camera_.follow(follow.cell, kFollowAnimMargin);
                              return std::nullopt;
                          },
                          [&](const R::Center& center) -> std::optional<ScreenRequest> {
                              camera_.focus_cell(center.cell);
                              return std::nullopt;
                          },
                          [&](const R::PhaseStarted& started) -> std::optional<ScreenRequest> {
                              play_phase_music(ctx, started.side);
                              // Reported when the animation reaches the phase start, not when the
                              // events were queued.
                              if (started.side == battle::Side::Player) pacing_.player_phase_started();
                              return std::nullopt;
                          },
                          [&](const R::BattleEnded& ended) -> std::optional<ScreenRequest> {
                              play_result_music(ctx, ended.victory);
                              return std::nullopt;
                          },
                          [&](R::Drama& drama) -> std::optional<ScreenRequest> {
                              return start_drama(app, drama.scene, drama.terrain);
                          },
                          [&](const R::TerrainChanged& changed) -> std::optional<ScreenRequest> {
                              map_.terrain_changed(changed.cell, state());
                              return std::nullopt;
                          },
                      },
                      request.value);
}

// Refreshes at once if queueing asked for a resync. Unlike `play_step`, it leaves the command menu
// alone.
void BattleScreen::animate(const battle::Events& events) {
    show_.enqueue(events, state(), *pack_);
    if (show_.take_resync()) refresh();
}

}  // namespace kestrel::game::battle_screen
