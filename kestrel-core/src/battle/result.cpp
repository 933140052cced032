/*
 * Copies what a campaign needs from a battle's state into a result, with the units in list order,
 * whether or not they are still active.
 */
#include "kestrel/battle/result.hpp"

#include <variant>

namespace kestrel::battle {

campaign::BattleResult battle_result(const BattleState& state) {
    campaign::BattleResult r;
    r.battle_id = state.battle_id;
    r.units.reserve(state.units.size());
    for (const auto& u : state.units)
        r.units.push_back({u.side, u.officer, u.class_, u.level, u.exp, u.str, u.int_, u.lead, u.equip});
    r.items_used = state.items_used;
    r.flags = state.flags;
    // A battle without an outcome counts as no victory, like a lost one.
    r.victory = state.outcome && std::holds_alternative<Outcome::Victory>(state.outcome->value);
    r.gold_found = state.gold_found;
    r.items_found = state.items_found;
    return r;
}

}  // namespace kestrel::battle
