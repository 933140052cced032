/*
 * Decides whether a battle is over and records how it ended. check_end_of_turn runs the tests in a
 * fixed order, condition_holds evaluates one condition from the pack through ConditionTest, and
 * declare_victory or declare_defeat writes state.outcome and reports it. Both overwrite the
 * outcome without looking, so their callers must check that none is set. The tests on names, lords
 * and reach are shared with the triggered events.
 */
#include "kestrel/battle/victory.hpp"

#include <algorithm>
#include <variant>

#include "battle/rules.hpp"
#include "kestrel/battle/exp.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/util/saturate.hpp"
#include "kestrel/variant/condition.hpp"

namespace kestrel::battle {

namespace {

using util::sat_add;

// No player lord, and the player's side is there and has all retreated; a hidden unit still counts.
bool army_retreated(const BattleState& state) {
    bool any = false;
    for (const auto& u : state.units) {
        if (u.side != Side::Player) continue;
        // A player lord makes this false whatever his state, since check_end_of_turn has already
        // dealt with a retreated lord by then.
        if (u.lord || u.state != UnitState::Retreated) return false;
        any = true;
    }
    return any;
}

struct ConditionTest {
    std::span<const Unit> units;
    std::uint32_t completed_turns;

    // Only active enemies count, so this also holds when there is no enemy at all.
    bool operator()(const variant::Condition::DefeatAll&) const {
        return std::none_of(units.begin(), units.end(),
                            [](const Unit& u) { return u.side == Side::Enemy && u.active(); });
    }
    bool operator()(const variant::Condition::DefeatUnit& c) const {
        return all_named_retreated(units, c.target);
    }
    bool operator()(const variant::Condition::UnitRetreated& c) const {
        return all_named_retreated(units, c.target);
    }
    // One retreated enemy commander is enough, even if others still stand.
    bool operator()(const variant::Condition::DefeatCommander&) const {
        return std::any_of(units.begin(), units.end(), [](const Unit& u) {
            return u.side == Side::Enemy && u.commander && u.state == UnitState::Retreated;
        });
    }
    bool operator()(const variant::Condition::Reach& c) const {
        return reach_holds(units, c.who, c.pos.x, c.pos.y, c.radius, c.to);
    }
    bool operator()(const variant::Condition::SurviveTurns& c) const { return completed_turns >= c.turns; }
};

}  // namespace

const pack::BattleDef& battle_def(const BattleState& state, const load::LoadedPack& pack) {
    // Static because a reference to it is returned when the pack does not know the battle id.
    static const pack::BattleDef kNoBattle{};
    const auto it = pack.battles.find(state.battle_id);
    return it == pack.battles.end() ? kNoBattle : it->second;
}

// All bearers of the name must have retreated. With no bearer the answer is false, otherwise a
// condition on an absent name would hold from the start.
bool all_named_retreated(std::span<const Unit> units, std::string_view name) {
    bool any = false;
    for (const auto& u : units) {
        if (!u.named(name)) continue;
        if (u.state != UnitState::Retreated) return false;
        any = true;
    }
    return any;
}

bool lord_retreated(std::span<const Unit> units) {
    return std::any_of(units.begin(), units.end(),
                       [](const Unit& u) { return u.lord && u.state == UnitState::Retreated; });
}

// With `to` the area is a rectangle between two corners given in any order, edges included, and
// the radius is ignored. Otherwise it is a diamond: radius 2 around (5,5) takes in (6,6) at
// distance 2 but not (7,6) at distance 3.
bool in_reach_area(Pos p, Pos at, std::int32_t radius, const std::optional<Pos>& to) {
    if (to) {
        return p.x >= std::min(at.x, to->x) && p.x <= std::max(at.x, to->x) && p.y >= std::min(at.y, to->y) &&
               p.y <= std::max(at.y, to->y);
    }
    return manhattan(p, at) <= radius;
}

bool reach_holds(std::span<const Unit> units, const std::optional<std::string>& who, std::int32_t x,
                 std::int32_t y, std::int32_t radius, const std::optional<Pos>& to) {
    return std::any_of(units.begin(), units.end(), [&](const Unit& u) {
        if (!u.active()) return false;
        // Without a name, any active player unit will do.
        if (who ? !u.named(*who) : u.side != Side::Player) return false;
        return in_reach_area(u.pos, Pos{x, y}, radius, to);
    });
}

bool condition_holds(std::span<const Unit> units, const variant::Condition& condition,
                     std::uint32_t completed_turns) {
    return std::visit(ConditionTest{units, completed_turns}, condition.value);
}

void check_bonus(BattleState& state, const load::LoadedPack& pack, std::uint32_t completed_turns,
                 Events& events) {
    // A bonus once achieved stays achieved, even if its condition later stops holding, and is
    // reported a single time.
    if (state.bonus_done) return;
    const auto& bonus = battle_def(state, pack).bonus;
    if (!bonus || !condition_holds(state.units, bonus->condition, completed_turns)) return;
    state.bonus_done = true;
    events.push_back({BattleEvent::BonusAchieved{bonus->exp}});
}

void declare_victory(BattleState& state, const load::LoadedPack& pack, Events& events) {
    const auto& battle = battle_def(state, pack);
    state.outcome = Outcome{Outcome::Victory{}};
    state.gold_found = sat_add(state.gold_found, battle.reward_gold);
    // Only player units still active gain the bonus experience. It is granted before the Victory
    // event is added, and the outro scene follows that event.
    if (state.bonus_done && battle.bonus) {
        for (std::size_t i = 0; i < state.units.size(); ++i) {
            const auto& u = state.units[i];
            if (u.active() && u.side == Side::Player) gain_exp(state, pack, i, battle.bonus->exp, events);
        }
    }
    events.push_back({BattleEvent::Victory{}});
    if (battle.outro) events.push_back(drama_event(state, pack, *battle.outro));
}

void declare_defeat(BattleState& state, DefeatReason reason, Events& events) {
    state.outcome = Outcome{Outcome::Defeat{reason}};
    events.push_back({BattleEvent::Defeat{reason}});
}

// The order settles ties. A retreated lord loses the battle even if the last enemy fell too, while
// a victory condition that holds beats both the loss of the whole army and the defeat conditions.
void check_end_of_turn(BattleState& state, const load::LoadedPack& pack, std::uint32_t completed_turns,
                       Events& events) {
    if (state.outcome) return;
    if (lord_retreated(state.units)) return declare_defeat(state, DefeatReason::LordRetreated, events);
    // Must precede the victory conditions, so that a bonus met in this very check is still paid by
    // declare_victory.
    check_bonus(state, pack, completed_turns, events);
    const auto& battle = battle_def(state, pack);
    for (const auto& c : battle.victory) {
        if (condition_holds(state.units, c, completed_turns)) return declare_victory(state, pack, events);
    }
    if (army_retreated(state)) return declare_defeat(state, DefeatReason::ArmyRetreated, events);
    for (const auto& c : battle.defeat) {
        if (condition_holds(state.units, c, completed_turns))
            return declare_defeat(state, DefeatReason::Condition, events);
    }
}

}  // namespace kestrel::battle
