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

namespace kestrel::game {

namespace {

// The opening card ignores input this long, and ends by itself after this long.
constexpr float kIntroDeaf = 0.4f;
constexpr float kIntroLength = 2.6f;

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

bool hurry_keys_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::Z) || keys.is_down(platform::Key::Enter) ||
           keys.is_down(platform::Key::Space);
}

bool confirmed(const Input& input) {
    return !input.input_consumed && (input.confirm || input.click);
}

// An art file's text parsed, or the read's own error.
template <class File>
std::expected<File, std::string> parsed(std::expected<std::string, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return File::from_toml_str(*read);
}

}  // namespace

void BattleScreen::read_art_files(const Context& ctx) {
    if (auto read = units_file.poll()) {
        auto file = parsed<pack::UnitSpritesFile>(std::move(*read));
        if (!file) {
            ctx.log.warning(anim::kLogTarget, pack::unit_sprites_unavailable(file.error()));
        } else {
            std::vector<std::string> ids;
            for (const battle::Unit& u : state().units) {
                if (!u.officer) continue;
                if (const auto listed = file->officers.find(*u.officer); listed != file->officers.end())
                    for (const auto& [usual, drawn] : listed->second)
                        ids.push_back(drawn);
            }
            for (const auto& [status, sprite] : file->statuses)
                ids.push_back(sprite);
            std::vector<std::string> keys;
            for (const std::string& id : ids) {
                auto [entry, added] = sprite_keys.try_emplace(id);
                if (added)
                    for (std::size_t side = 0; side < entry->second.size(); ++side)
                        entry->second[side] = anim::sprite_key(id, side);
                keys.insert(keys.end(), entry->second.begin(), entry->second.end());
            }
            std::ranges::sort(keys);
            keys.erase(std::ranges::unique(keys).begin(), keys.end());
            ctx.assets.preload(keys);
            unit_sprites = std::move(*file);
        }
    }
    if (auto read = fx_file.poll()) {
        auto file = parsed<pack::FxFile>(std::move(*read));
        if (!file) {
            ctx.log.warning(anim::kLogTarget, pack::fx_unavailable(file.error()));
        } else {
            for (const auto& [id, def] : file->fx)
                static_cast<void>(ctx.assets.texture(fmt::format("fx/{}", id)));
            fx_defs = std::move(file->fx);
        }
    }
}

ScreenRequest BattleScreen::update(ScreenContext& app) {
    const Context ctx = battle_context(app);
    update_map(ctx, app.gfx.renderer());
    read_art_files(ctx);
    const Input& input = app.input;
    control_.note_pointer(input.pointer_moved, ctx.dt);
    float speed = speed_factor(app.settings.battle_speed);
    if (hurry_keys_held(app.window().input().keys) ||
        (input.left_down && control_.selection().is<anim::Selection::Idle>() &&
         state().phase != battle::Side::Player))
        speed *= 3;
    camera.glide(ctx.dt);
    visuals.use_battle_fx(app.settings.battle_fx);
    static_cast<void>(visuals.tick(speed * ctx.dt));
    camera.shake_for(visuals.shake);
    ScreenRequest request = flow_step(app, ctx, speed);
    hud.update_danger(state(), *pack, app.settings.danger_range, anim.idle());
    return request;
}

ScreenRequest BattleScreen::flow_step(ScreenContext& app, const Context& ctx, float speed) {
    Input& input = app.input;
    if (auto* intro = std::get_if<anim::BattleFlow::Intro>(&flow.value)) {
        intro->timer += ctx.dt;
        if (intro->timer <= kIntroDeaf || (intro->timer < kIntroLength && !confirmed(input)))
            return {ScreenRequest::None{}};
        input.input_consumed = true;
        if (fresh) {
            flow = {anim::BattleFlow::Briefing{}};
            ctx.cue("confirm");
            return {ScreenRequest::None{}};
        }
        flow = {anim::BattleFlow::Play{}};
        if (replay_pending && session.replay()) {
            replay_pending = false;
            animate(session.replay()->events);
        } else {
            animate({battle::BattleEvent{battle::BattleEvent::PhaseStart{state().phase, state().turn}}});
        }
        return {ScreenRequest::None{}};
    }
    if (std::holds_alternative<anim::BattleFlow::Briefing>(flow.value)) {
        if (input.input_consumed || !(input.confirm || input.cancel || input.click || input.right_pressed))
            return {ScreenRequest::None{}};
        input.input_consumed = true;
        ctx.cue("confirm");
        static_cast<void>(begin());
        flow = {anim::BattleFlow::Play{}};
        return {ScreenRequest::None{}};
    }
    if (std::holds_alternative<anim::BattleFlow::Result>(flow.value)) {
        if (!confirmed(input)) return {ScreenRequest::None{}};
        input.input_consumed = true;
        ctx.cue("confirm");
        return flow_request({FlowEvent::BattleFinished::of(state())});
    }
    return play_step(app, ctx, speed);
}

ScreenRequest BattleScreen::play_step(ScreenContext& app, const Context& ctx, float speed) {
    Input& input = app.input;
    if (resume_scene) {
        pushed = 0;
        save::SceneResume scene = std::move(*resume_scene);
        resume_scene.reset();
        return push_request(call_hook(app.hooks().resumed_scene, "resumed-scene", app, std::move(scene)));
    }
    if (scenes_to_show() > 0) {
        const battle::event::Drama next = *session.next_scene();
        return start_drama(app, next.scene, next.terrain);
    }
    if (anim.resync && anim.idle()) {
        anim.resync = false;
        refresh();
        sync_command_menu(app.gfx);
    }
    if (!anim.idle()) {
        const bool hurry = confirmed(input);
        anim_requests.clear();
        anim.update(speed * ctx.dt, hurry, visuals, fx_defs, anim_requests);
        std::optional<ScreenRequest> drama;
        for (anim::AnimRequest& r : anim_requests)
            if (auto wanted = carry_out(app, ctx, r)) drama = std::move(wanted);
        anim_requests.clear();
        if (hurry) input.input_consumed = true;
        if (anim.resync && anim.idle()) {
            anim.resync = false;
            refresh();
            sync_command_menu(app.gfx);
        }
        if (drama) return std::move(*drama);
        if (!anim.idle()) return {ScreenRequest::None{}};
    }
    if (session.decided()) {
        flow = {anim::result_panel(state(), *pack, start_levels)};
        return {ScreenRequest::None{}};
    }
    if (state().phase != battle::Side::Player) {
        ai_step(ctx, speed * ctx.dt);
        return {ScreenRequest::None{}};
    }
    return player_input(app, ctx.dt);
}

std::optional<ScreenRequest> BattleScreen::carry_out(ScreenContext& app, const Context& ctx,
                                                     anim::AnimRequest& request) {
    using R = anim::AnimRequest;
    return std::visit(util::Overload{
                          [&](const R::Cue& cue) -> std::optional<ScreenRequest> {
                              ctx.cue(cue.name);
                              return std::nullopt;
                          },
                          [&](const R::Follow& follow) -> std::optional<ScreenRequest> {
                              camera.follow(follow.cell, anim::kFollowAnimMargin);
                              return std::nullopt;
                          },
                          [&](const R::Center& center) -> std::optional<ScreenRequest> {
                              camera.focus_cell(center.cell);
                              return std::nullopt;
                          },
                          [&](const R::PhaseStarted& started) -> std::optional<ScreenRequest> {
                              play_phase_music(ctx, started.side);
                              if (started.side == battle::Side::Player) player_phase_begun = true;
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
                              if (map_before) {
                                  map_before.reset();
                                  map_dirty = true;
                              }
                              std::erase_if(map_images,
                                            [&](const battle::MapImage& m) { return m.pos == changed.cell; });
                              const auto& shown = state().map_images;
                              const auto it = std::ranges::find_if(
                                  shown, [&](const battle::MapImage& m) { return m.pos == changed.cell; });
                              if (it != shown.end())
                                  map_images.push_back(*it);
                              else
                                  map_dirty = map_canvas.built();
                              return std::nullopt;
                          },
                      },
                      request.value);
}

void BattleScreen::animate(const battle::Events& events) {
    anim.enqueue(anim::BattleAnim::from_events(events, state(), *pack, fx_defs));
    if (anim.resync && anim.idle()) {
        anim.resync = false;
        refresh();
    }
}

}  // namespace kestrel::game
