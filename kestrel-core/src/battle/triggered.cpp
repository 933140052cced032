/*
 * Fires the scripted events of a battle. run_triggered_events goes through the event list of the
 * battle's definition in passes: event_may_fire screens an event by its fired mark, stage and
 * flags, TriggerTest checks its trigger against the current state, and ActionRunner then applies
 * its actions directly to the BattleState and appends what happened to the Events list. Actions
 * take effect at once, so events later in the same pass already see them. Once state.outcome is
 * set, no further event fires. Single actions can also be run, or listed without being run,
 * outside that loop.
 */
#include "kestrel/battle/triggered.hpp"

#include <algorithm>
#include <variant>

#include "battle/rules.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/exp.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/util/saturate.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/flag.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {

namespace {

using variant::EventAction;
using variant::Trigger;

using detail::original_formulas;
using util::sat_add;

// Tells whether a trigger holds at this moment; it only reads the state. `turn` and `side` matter
// to TurnStart alone, the other triggers look at the units.
struct TriggerTest {
    const BattleState& state;
    std::uint32_t turn;
    std::optional<Side> side;

    // Without a side no turn start holds, so such a call can fire only the triggers that depend on
    // units. The turn must match exactly: a trigger for turn 3 no longer holds on turn 4.
    bool operator()(const Trigger::TurnStart& t) const { return side && *side == t.side && turn == t.turn; }
    bool operator()(const Trigger::UnitDefeated& t) const {
        return all_named_retreated(state.units, t.target);
    }
    bool operator()(const Trigger::Reach& t) const {
        return reach_holds(state.units, t.who, t.pos.x, t.pos.y, t.radius, t.to);
    }
    // When `a` is absent, any active player unit can take its place. The distance must be exactly
    // 1, so a diagonal neighbour (distance 2) does not count, nor does a unit compared with itself
    // (distance 0).
    bool operator()(const Trigger::Adjacent& t) const {
        // The units named by `b` first: usually one or none, which spares a test of every pair.
        std::vector<Pos> bs;
        for (const auto& b : state.units)
            if (b.active() && b.named(t.b)) bs.push_back(b.pos);
        if (bs.empty()) return false;
        for (const auto& a : state.units) {
            if (!a.active() || (t.a ? !a.named(*t.a) : a.side != Side::Player)) continue;
            if (std::any_of(bs.begin(), bs.end(), [&](Pos b) { return manhattan(a.pos, b) == 1; }))
                return true;
        }
        return false;
    }
    // Cross-multiplied in 64 bits, which avoids both rounding and 32-bit overflow. The test is
    // strict: with max_hp 50 and pct 30 the limit is 1500, so 15 hp (1500) fails and 14 hp (1400)
    // holds.
    bool operator()(const Trigger::HpBelow& t) const {
        return std::any_of(state.units.begin(), state.units.end(), [&](const Unit& u) {
            return u.active() && u.named(t.target) &&
                   std::int64_t{u.hp} * 100 < std::int64_t{t.pct} * std::int64_t{u.max_hp};
        });
    }
};

// Applies one action per call. It keeps references, so the state, pack and event list must outlive
// it, and nested actions write to the same list in the order they run.
class ActionRunner {
  public:
    ActionRunner(BattleState& state, const load::LoadedPack& pack, Events& events)
        : state_(state), pack_(pack), events_(events) {}

    void operator()(const EventAction::Drama& a) { events_.push_back(drama_event(state_, pack_, a.scene)); }

    // Units are placed in index order, so earlier ones get the first choice of tiles. A unit whose
    // class the pack lacks, or for which no tile is found, stays Hidden and can still be placed by
    // a later Spawn of its group.
    void operator()(const EventAction::Spawn& a) {
        std::vector<std::uint64_t> spawned;
        for (std::size_t i = 0; i < state_.units.size(); ++i) {
            const Unit& u = state_.units[i];
            if (u.state != UnitState::Hidden || u.group != a.group) continue;
            const auto cls = pack_.classes.find(u.class_);
            if (cls == pack_.classes.end()) continue;
            // Built afresh for each unit: those placed before it hold their tiles.
            const Board board = occupancy_grid(state_, pack_);
            const auto tile = nearest_free_tile(board, cls->second.move_type, u.pos);
            if (!tile) continue;
            Unit& placed = state_.units[i];
            placed.pos = *tile;
            placed.state = UnitState::Active;
            placed.moved = false;
            placed.acted = false;
            spawned.push_back(i);
        }
        if (!spawned.empty()) events_.push_back({BattleEvent::Spawned{std::move(spawned)}});
    }

    void operator()(const EventAction::SetAi& a) {
        for (auto& u : state_.units) {
            if (!u.named(a.target)) continue;
            u.ai = a.ai;
            u.ai_target = a.ai_target;
            // Guard without a position holds the tile the unit has now. Any other mode without one
            // clears the field, so that no goal is left over from the previous mode.
            if (a.ai_pos)
                u.ai_pos = a.ai_pos;
            else if (a.ai == AiMode::Guard)
                u.ai_pos = u.pos;
            else
                u.ai_pos.reset();
        }
    }

    void operator()(const EventAction::Retreat& a) {
        for (std::size_t i = 0; i < state_.units.size(); ++i) {
            auto& u = state_.units[i];
            if (!u.named(a.target)) continue;
            // A hidden unit is only marked, and nothing is reported. Spawn then passes it over,
            // while all_named_retreated counts it as gone.
            if (u.state == UnitState::Hidden)
                u.state = UnitState::Retreated;
            else
                retreat_unit(state_, i, false, events_);
        }
    }

    void operator()(const EventAction::LevelUp& a) {
        for (std::size_t i = 0; i < state_.units.size(); ++i) {
            if (!state_.units[i].named(a.target) || state_.units[i].state == UnitState::Retreated) continue;
            // The level is read again before each raise, so raising stops at the cap however large
            // the amount is. A unit already at or above the cap gets nothing.
            for (std::uint32_t n = 0; n < a.amount && state_.units[i].level < pack_.rules.level_cap; ++n)
                raise_level(state_, pack_, i, events_);
        }
    }

    void operator()(const EventAction::GiveItem& a) { state_.items_found.push_back(a.item); }
    void operator()(const EventAction::GiveGold& a) {
        state_.gold_found = sat_add(state_.gold_found, a.amount);
    }
    // flag_value looks here before start_flags, so this hides a starting value of the same name.
    void operator()(const EventAction::SetFlag& a) { state_.flags.insert_or_assign(a.flag, a.value); }
    void operator()(const EventAction::SetStage& a) { state_.stage = a.stage; }

    void operator()(const EventAction::SetTerrain& a) {
        const bool known = std::any_of(pack_.terrain.begin(), pack_.terrain.end(),
                                       [&](const pack::TerrainDef& t) { return t.id == a.terrain; });
        // With an unknown terrain id or a position the map refuses, nothing changes: the image
        // stays and no event is sent.
        if (!known || !state_.map.set_terrain(a.pos.x, a.pos.y, a.terrain)) return;
        // The old image goes even when no new one is given, and erasing first keeps repeated
        // changes from piling up images on one tile.
        std::erase_if(state_.map_images, [&](const MapImage& m) { return m.pos == a.pos; });
        if (a.image) state_.map_images.push_back({a.pos, *a.image});
        events_.push_back({BattleEvent::TerrainChanged{a.pos}});
    }

    void operator()(const EventAction::SetObjective& a) {
        state_.objective = a.text;
        events_.push_back({BattleEvent::ObjectiveChanged{a.text}});
    }

    void operator()(const EventAction::Halve& a) {
        const bool original = original_formulas(pack_);
        for (std::size_t i = 0; i < state_.units.size(); ++i) {
            auto& u = state_.units[i];
            if (!u.active() || !same_camp(u.side, a.side)) continue;
            if (a.stat == variant::HalveStat::Hp) {
                // Halving never brings a unit to 0 hp: 7 becomes 3, and 1 stays 1.
                u.hp = std::max(u.hp / 2, 1);
                continue;
            }
            // The roll below needs the morale from before the halving, while the unit already
            // holds the new one. Unlike hp there is no floor, so 1 becomes 0. The retreat check
            // comes last, after any confusion has been reported.
            const std::int32_t before = u.morale;
            u.morale = before / 2;
            report_confusion(confusion_roll(state_, original, i, before), i, events_);
            retreat_if_beaten(state_, i, events_);
        }
    }

    void operator()(const EventAction::When& a) {
        // Tested when the action is reached, so a SetFlag earlier in the same event counts. It is
        // tested once for the block: an inner action that changes the flag does not stop the rest.
        if (!flags_hold(state_, a.when, a.unless)) return;
        for (const auto& inner : a.actions)
            std::visit(*this, inner.value);
    }

    // The first outcome stands, even if a later action of the same event asks for another. The
    // bonus check must come before the declaration, because declare_victory grants bonus
    // experience only if bonus_done is already set.
    void operator()(const EventAction::Victory&) {
        if (state_.outcome) return;
        check_bonus(state_, pack_, turns_before(state_.turn), events_);
        declare_victory(state_, pack_, events_);
    }

    void operator()(const EventAction::Defeat&) {
        if (state_.outcome) return;
        declare_defeat(state_, DefeatReason::Event, events_);
    }

  private:
    BattleState& state_;
    const load::LoadedPack& pack_;
    Events& events_;
};

// Lists depth first: a When that holds appears itself, followed by its inner actions. The flags
// are those of the given state throughout, so a SetFlag in the list does not influence a later
// When as it would in ActionRunner.
void flatten_into(const BattleState& state, std::span<const EventAction> actions,
                  std::vector<EventAction>& out) {
    for (const auto& a : actions) {
        out.push_back(a);
        if (const auto* w = std::get_if<EventAction::When>(&a.value);
            w && flags_hold(state, w->when, w->unless))
            flatten_into(state, w->actions, out);
    }
}

}  // namespace

// Flags in state.flags win over those the battle started with, and a flag found in neither reads
// as 0.
std::int64_t flag_value(const BattleState& state, std::string_view name) {
    if (const auto it = state.flags.find(name); it != state.flags.end()) return it->second;
    if (const auto it = state.start_flags.find(name); it != state.start_flags.end()) return it->second;
    return 0;
}

// `when` needs all its conditions. `unless` blocks only if all of its conditions hold together, so
// one of two is not enough. The test for empty is needed because all_of is true for an empty list,
// which would block whatever has no `unless`.
bool flags_hold(const BattleState& state, std::span<const variant::FlagCond> when,
                std::span<const variant::FlagCond> unless) {
    const auto holds = [&](const variant::FlagCond& c) { return c.holds(flag_value(state, c.flag)); };
    if (!std::all_of(when.begin(), when.end(), holds)) return false;
    return unless.empty() || !std::all_of(unless.begin(), unless.end(), holds);
}

bool event_may_fire(const BattleState& state, const pack::EventDef& event, std::size_t index) {
    // The marks may be shorter than the event list until run_triggered_events has resized them; a
    // missing mark means not fired.
    const bool fired = index < state.fired.size() && state.fired[index];
    if (event.once && fired) return false;
    if (event.stage && *event.stage != state.stage) return false;
    return flags_hold(state, event.when, event.unless);
}

// A retreated lord ends the battle before any event can run. With start_only set, only TurnStart
// triggers are considered, but the end conditions are still checked afterwards.
void run_triggered_events(BattleState& state, const load::LoadedPack& pack, std::uint32_t turn,
                          std::optional<Side> side, bool start_only, Events& events) {
    if (state.outcome) return;
    if (lord_retreated(state.units)) return declare_defeat(state, DefeatReason::LordRetreated, events);
    const auto& defs = battle_def(state, pack).events;
    if (state.fired.size() < defs.size()) state.fired.resize(defs.size(), false);
    // Each event fires at most once in one call, so the passes end.
    std::vector<bool> fired_now(defs.size(), false);
    ActionRunner run(state, pack, events);
    for (bool fired_in_pass = true; fired_in_pass && !state.outcome;) {
        fired_in_pass = false;
        for (std::size_t i = 0; i < defs.size() && !state.outcome; ++i) {
            const auto& e = defs[i];
            if (fired_now[i] || !event_may_fire(state, e, i)) continue;
            if (start_only && !std::holds_alternative<Trigger::TurnStart>(e.trigger.value)) continue;
            if (!std::visit(TriggerTest{state, turn, side}, e.trigger.value)) continue;
            fired_now[i] = true;
            state.fired[i] = true;
            // Asks for another pass, since the actions may have opened the way for an event
            // already skipped: if event 5 sets a flag that event 2 waits for, event 2 gets its
            // chance in the next pass.
            fired_in_pass = true;
            for (const auto& action : e.actions)
                std::visit(run, action.value);
        }
    }
    // Judged after the events, so that a Spawn bringing in new enemies can still keep DefeatAll
    // from holding.
    check_end_of_turn(state, pack, turns_before(state.turn), events);
}

void run_event_action(BattleState& state, const load::LoadedPack& pack, const variant::EventAction& action,
                      Events& events) {
    ActionRunner run(state, pack, events);
    std::visit(run, action.value);
}

std::vector<variant::EventAction> flatten_active_actions(const BattleState& state,
                                                         std::span<const variant::EventAction> actions) {
    std::vector<variant::EventAction> out;
    flatten_into(state, actions, out);
    return out;
}

}  // namespace kestrel::battle
