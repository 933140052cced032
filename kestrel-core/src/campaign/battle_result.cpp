/*
 * Carries the result of a battle back into the campaign. Officer progress, used items and flags
 * count whatever the outcome, whereas gold, found items and the entry among the won battles need a
 * victory.
 */
#include "kestrel/campaign/battle_result.hpp"

#include <algorithm>
#include <set>

#include "campaign/rules.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign {

namespace {

// The first player unit of each officer overwrites his roster entry; an away officer keeps his.
void carry_officers(CampaignState& state, const std::vector<UnitResult>& units) {
    // The views point into the strings of `units`, which outlive this set.
    std::set<std::string_view> seen;
    for (const auto& unit : units) {
        if (unit.side != variant::Side::Player || !unit.officer) continue;
        // Marked before the roster lookup, so a second unit of the same officer is passed over in
        // any case.
        if (!seen.insert(*unit.officer).second) continue;
        auto* o = state.officer(*unit.officer);
        if (o == nullptr || o->away) continue;
        o->level = unit.level;
        o->exp = unit.exp;
        o->class_ = unit.class_;
        o->str = unit.str;
        o->int_ = unit.int_;
        o->lead = unit.lead;
        o->equip = unit.equip;
    }
}

}  // namespace

void CampaignState::apply_battle_result(const load::LoadedPack& pack, const BattleResult& battle) {
    carry_officers(*this, battle.units);
    for (const auto& [item, used] : battle.items_used)
        detail::lower_count(inventory, item, used);
    for (const auto& [name, value] : battle.flags)
        flags.insert_or_assign(name, value);
    if (!battle.victory) return;
    gold = detail::add_gold(gold, battle.gold_found, pack.rules.gold_cap);
    for (const auto& item : battle.items_found)
        add_item(item, 1);
    // Winning the same battle again still brings its gold and items, but lists it only once.
    if (std::ranges::find(battles_won, battle.battle_id) == battles_won.end())
        battles_won.push_back(battle.battle_id);
}

}  // namespace kestrel::campaign
