// The battle's flow beside the frame's steps: the computer's pacing, drama scenes over the battle, the
// result panel and the cells the enemy threatens.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/texts.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/script/fingerprint.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::game::battle_screen {

namespace {

// Seconds the computer waits on a newly picked unit before its first command, at normal speed.
constexpr float kAiPause = 0.3f;

std::size_t dramas_in(const battle::Events& events) {
    return static_cast<std::size_t>(std::ranges::count_if(events, [](const battle::BattleEvent& e) {
        return std::holds_alternative<battle::BattleEvent::Drama>(e.value);
    }));
}

// The scene steps the animation still has to raise.
std::size_t drama_steps_waiting(const BattleAnim& anim) {
    std::size_t n = 0;
    // A scene step that has started has already raised its scene, so the current step counts only
    // before its start.
    if (anim.current && !anim.current->started && std::holds_alternative<AnimStep::Drama>(anim.current->kind))
        ++n;
    for (std::size_t i = 0; i < anim.queue.size(); ++i)
        if (std::holds_alternative<AnimStep::Drama>(anim.queue[i].kind)) ++n;
    return n;
}

// An id the pack does not know is shown as it stands.
std::string item_name(const load::LoadedPack& pack, const std::string& id) {
    const auto it = pack.items.find(id);
    return it == pack.items.end() ? id : it->second.name;
}

// "이름", or "이름 ×n" for an item found n times, by name.
std::string found_items_line(const load::LoadedPack& pack, const std::vector<std::string>& found) {
    // The key is the shown name, not the id, so two ids with one name are counted together, and
    // the line comes out in name order whatever order the items were found in.
    std::map<std::string, std::size_t> counts;
    for (const std::string& id : found)
        ++counts[item_name(pack, id)];
    std::string line;
    for (const auto& [name, count] : counts) {
        if (!line.empty()) line += ", ";
        line += count == 1 ? name : fmt::format("{} ×{}", name, count);
    }
    return line;
}

}  // namespace

// Counts the session's scenes that nothing else is going to raise: unstarted scene steps of the
// animation and the scenes of a pending replay raise their own. With 3 waiting, one step queued
// and one scene in the replay, 1 is left. The comparison comes first because the unsigned
// subtraction would wrap below 0.
std::size_t BattleScreen::scenes_to_show() const {
    std::size_t raised_later = drama_steps_waiting(show_.anim());
    if (pacing_.replay_pending() && session_.replay()) raised_later += dramas_in(session_.replay()->events);
    const std::size_t waiting = session_.scenes_waiting();
    return waiting > raised_later ? waiting - raised_later : 0;
}

// Pushes the drama screen over the battle, or returns an empty request when the pack lacks the
// scene. The terrain is settled last because it may come from the scene taken out of the queue.
ScreenRequest BattleScreen::start_drama(ScreenContext& app, std::string_view scene,
                                        const std::optional<TerrainMap>& terrain) {
    show_.visuals().shake = 0;
    camera_.set_shake(0, 0);
    const bool playable = pack_->scenes.contains(scene);
    // The scene leaves the session's queue whether or not it can be played, so it is never offered again;
    // only a scene that plays takes the battle's flags into the campaign.
    std::optional<battle::event::Drama> taken;
    // Only the head of the queue is looked at; a scene of another name leaves the queue alone.
    if (const battle::event::Drama* next = session_.next_scene(); next != nullptr && next->scene == scene) {
        // Receives the flags in place of the campaign when the scene cannot play or there is no
        // campaign, and is dropped at the end of the block.
        campaign::CampaignState scratch;
        taken = session_.take_scene(playable && app.campaign ? *app.campaign : scratch);
    }
    if (!playable) {
        app.log().warning(kLogTarget, fmt::format("battle drama scene `{}` not found", scene));
        // No screen is pushed on this path, so the animation's pause is lifted here.
        show_.anim().paused = false;
        return {ScreenRequest::None{}};
    }
    // A scene that was not at the head of the queue did not go through take_scene, so the flags
    // are copied here instead.
    if (app.campaign && !taken) state().copy_flags_into(app.campaign->flags);
    pacing_.set_pushed(Pushed::Drama);
    TerrainMap map;
    // The caller's map comes first, then the one taken with the scene, then one worked out from
    // the battle state; an empty map counts as none.
    if (terrain && !terrain->empty())
        map = *terrain;
    else if (taken && !taken->terrain.empty())
        map = taken->terrain;
    else
        map = state().drama_terrain(*pack_, scene);
    return push_request(call_hook(app.hooks().drama, "drama", app, std::string(scene),
                                  save::SceneKind{save::SceneKind::Overlay{}}, std::move(map)));
}

// Asks the session for at most one step per call, so the computer's phase is spread over many
// calls, with a pause after each unit it picks.
void BattleScreen::ai_step(const Context& ctx, float dt) {
    if (pacing_.ai_waits(dt)) return;
    battle::AiStep step = session_.ai_step(*pack_);
    std::visit(util::Overload{
                   [&](const battle::AiStep::Picked& picked) {
                       pacing_.stall_ended();
                       if (picked.unit >= state().units.size()) return;
                       const map::Pos cell = state().units[picked.unit].pos;
                       control_.put_cursor(cell);
                       if (camera_.cell_in_view(cell))
                           camera_.follow(cell, kFollowAiMargin);
                       else
                           camera_.focus_cell(cell);
                       pacing_.pause_ai(kAiPause);
                   },
                   [&](battle::AiStep::Acted& acted) {
                       pacing_.stall_ended();
                       if (acted.events.empty()) return;
                       show_.enqueue(acted.events, state(), *pack_);
                       // Enqueuing may ask for a resync; the request is taken at once, while the
                       // events are being handled.
                       if (show_.take_resync()) refresh();
                   },
                   [&](const battle::AiStep::PhaseNotEnded&) {
                       // Tried again every frame; one line in the log says so for the whole stall.
                       if (!pacing_.stall_noted()) return;
                       ctx.log.error(kLogTarget, "the AI phase could not be ended");
                   },
                   [](const battle::AiStep::Decided&) {},
               },
               step.value);
}

void BattleScreen::play_result_music(const Context& ctx, bool victory) const {
    const std::string_view name = victory ? "victory" : "defeat";
    // The request doubles as a test for the piece: only a failed one falls back to the cue of the
    // same name, with the music stopped first so the two do not sound together. A piece still
    // loading goes to play_music_once.
    if (ctx.assets.request_sound(fmt::format("bgm/{}", name)) == assets::AssetState::Failed) {
        ctx.audio.stop_music();
        ctx.cue(name);
    } else {
        ctx.audio.play_music_once(name);
    }
}

// Levels are kept by unit index, so they can be compared later only while the units keep their
// places, as result_panel expects of its list.
BattlePacing::BattlePacing(const battle::BattleState& state, bool fresh) : fresh_(fresh) {
    for (const battle::Unit& u : state.units)
        start_levels_.push_back(u.level);
}

std::optional<save::SceneResume> BattlePacing::take_resume_scene() {
    std::optional<save::SceneResume> scene = std::move(resume_scene_);
    // Moving from an optional leaves it holding a moved-from value; the reset is what makes a
    // second call return nothing.
    resume_scene_.reset();
    return scene;
}

// The call that uses up the pause still waits, and the overshoot is not carried on: with 0.3 left
// and a dt of 0.25, two calls return true, leaving 0.05 and then -0.2, and the third returns
// false.
bool BattlePacing::ai_waits(float dt) {
    if (!(ai_pause_ > 0)) return false;
    ai_pause_ -= dt;
    return true;
}

bool BattlePacing::stall_noted() {
    if (ai_stall_logged_) return false;
    ai_stall_logged_ = true;
    return true;
}

bool BattlePacing::take_player_phase() {
    if (!player_phase_begun_) return false;
    player_phase_begun_ = false;
    return true;
}

// A defeat gives its reason and returns early; any other outcome, or none at all, gets the victory
// text, so the caller must wait for the battle's end. A battle missing from the pack is titled by
// its id and has no bonus section.
BattleFlow::Result result_panel(const battle::BattleState& s, const load::LoadedPack& pack,
                                std::span<const std::uint32_t> start_levels) {
    const auto found = pack.battles.find(s.battle_id);
    const pack::BattleDef* def = found == pack.battles.end() ? nullptr : &found->second;
    const std::string name = def != nullptr ? def->name : s.battle_id;
    BattleFlow::Result out;
    if (const auto* defeat = s.outcome ? std::get_if<battle::Outcome::Defeat>(&s.outcome->value) : nullptr) {
        out.title = fmt::format("{} 패배", name);
        std::optional<std::string_view> lord;
        for (const battle::Unit& u : s.units)
            if (u.lord) {
                lord = u.name;
                break;
            }
        out.sections.push_back({"패인", {{defeat_reason_text(defeat->reason, lord), kResultRed}}});
        return out;
    }
    out.title = fmt::format("{} 승리", name);
    ResultSection spoils{"전리품", {{fmt::format("금 {}", gfx::format_grouped(s.gold_found)), kResultGold}}};
    if (!s.items_found.empty()) spoils.lines.push_back({found_items_line(pack, s.items_found), kResultText});
    out.sections.push_back(std::move(spoils));
    std::vector<std::string> grown;
    // Stops at the shorter list, so a unit added after the levels were noted is left out.
    for (std::size_t i = 0; i < s.units.size() && i < start_levels.size(); ++i) {
        const battle::Unit& u = s.units[i];
        if (u.side == battle::Side::Player && u.level > start_levels[i])
            grown.push_back(fmt::format("{} Lv {} → {}", u.name, start_levels[i], u.level));
    }
    if (!grown.empty()) {
        ResultSection growth{"성장", {}};
        for (std::size_t i = 0; i < grown.size(); i += 2)
            growth.lines.push_back(
                {i + 1 < grown.size() ? grown[i] + "   " + grown[i + 1] : grown[i], kResultGreen});
        out.sections.push_back(std::move(growth));
    }
    if (def != nullptr && def->bonus) {
        out.sections.push_back(
            {"보너스 목표",
             {s.bonus_done
                  ? ResultSection::Line{fmt::format("달성 — 출진 부대 경험치 +{}", def->bonus->exp),
                                        kResultGreen}
                  : ResultSection::Line{fmt::format("미달성 — {}", def->bonus->desc), kResultGrey}}});
    }
    return out;
}

}  // namespace kestrel::game::battle_screen
