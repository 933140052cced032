/*
 * Works out what a unit can do in battle and on which targets, for the menus and the target
 * selection. The functions only read the battle state and the pack. A strategy or item choice
 * carries either its targets or the reason it has none, so a menu can still list it and explain
 * the refusal. The last functions find the player's units that may still act and step through them
 * in index order.
 */
#include "kestrel/game/screens/battle/choices.hpp"

#include <algorithm>
#include <set>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/item.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"

namespace kestrel::game::battle_screen {

namespace {

// A unit's id is its index in state.units. The pointer stays valid only as long as that vector is
// not resized.
const battle::Unit* unit_of(const battle::BattleState& state, std::uint64_t unit) {
    return unit < state.units.size() ? &state.units[unit] : nullptr;
}

}  // namespace

std::string_view unavailable_text(Unavailable reason) {
    switch (reason) {
        case Unavailable::LowMp:
            return "MP가 부족하다";
        case Unavailable::Rain:
            return "비가 와서 쓸 수 없다";
        case Unavailable::Terrain:
            return "지형이 맞지 않는다";
        case Unavailable::NoTarget:
            return "범위 안에 대상이 없다";
    }
    // Reached only by a value outside the listed reasons; the switch has no default, so a compiler
    // can warn when a new reason lacks a case.
    return "범위 안에 대상이 없다";
}

bool unit_command_enabled(const battle::BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                          UnitCommandKind row) {
    const battle::Unit* u = unit_of(state, unit);
    if (u == nullptr) return false;
    switch (row) {
        case UnitCommandKind::Attack:
            return !battle::attack_targets_from(state, pack, unit, u->pos.x, u->pos.y).empty();
        case UnitCommandKind::Strategy:
            // Knowing one strategy is enough, even if none can be cast now; the list then shows
            // the reason for each. A unit with a status is refused first.
            return !u->has_status() && !load::strategies_known_at_level(pack, u->class_, u->level).empty();
        case UnitCommandKind::Item:
            // Looks at the inventory alone. Whether an item has a target here is found later, per
            // item, by item_choice.
            return !battle_items(state, pack).empty();
        case UnitCommandKind::Wait:
            return true;
    }
    return false;
}

std::optional<std::string_view> command_refusal_text(const battle::BattleState& state,
                                                     const load::LoadedPack& pack, std::uint64_t unit,
                                                     UnitCommandKind row) {
    const battle::Unit* u = unit_of(state, unit);
    // No text means either that the row is enabled or that the unit does not exist, so a caller
    // can't tell the two apart from this result.
    if (u == nullptr || unit_command_enabled(state, pack, unit, row)) return std::nullopt;
    switch (row) {
        case UnitCommandKind::Attack:
            return "공격할 수 있는 적이 없다";
        case UnitCommandKind::Strategy:
            // Status is tested before knowledge, as a unit with a status is refused whatever it
            // has learnt.
            return u->has_status() ? "혼란 중이라 쓸 수 없다" : "아직 배운 책략이 없다";
        case UnitCommandKind::Item:
            return "쓸 수 있는 도구가 없다";
        case UnitCommandKind::Wait:
            break;
    }
    return std::nullopt;
}

std::optional<StrategyChoice> strategy_choice(const battle::BattleState& state, const load::LoadedPack& pack,
                                              std::uint64_t unit, std::string_view strategy_id) {
    const auto def = pack.strategies.find(strategy_id);
    const battle::Unit* u = unit_of(state, unit);
    if (def == pack.strategies.end() || u == nullptr) return std::nullopt;
    // NoTarget only fills the slot until the cast check below replaces it with the cells or with
    // the error.
    StrategyChoice choice{def->second.id,      def->second.name,      def->second.desc,
                          def->second.element, Unavailable::NoTarget, def->second.mp};
    if (auto cells = battle::strategy_cast_cells(state, pack, unit, strategy_id))
        choice.targets = std::move(*cells);
    else
        choice.targets = cells.error();
    return choice;
}

std::vector<StrategyChoice> strategy_choices(const battle::BattleState& state, const load::LoadedPack& pack,
                                             std::uint64_t unit) {
    std::vector<StrategyChoice> out;
    const battle::Unit* u = unit_of(state, unit);
    if (u == nullptr) return out;
    // Strategies that can't be cast now stay in the list with their reason; only ids that the pack
    // does not define drop out.
    for (const std::string& id : load::strategies_known_at_level(pack, u->class_, u->level))
        if (auto choice = strategy_choice(state, pack, unit, id)) out.push_back(std::move(*choice));
    return out;
}

std::vector<std::pair<std::string, std::uint32_t>> battle_items(const battle::BattleState& state,
                                                                const load::LoadedPack& pack) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& [id, count] : state.inventory) {
        // An entry may stay in the inventory with a count of 0, and an id may be unknown to the
        // pack; both are skipped, as are goods not meant for use in battle.
        if (count == 0) continue;
        const auto def = pack.items.find(id);
        if (def == pack.items.end() || def->second.kind != pack::ItemKind::Consumable ||
            !def->second.battle_use)
            continue;
        out.emplace_back(id, count);
    }
    return out;
}

std::optional<ItemChoice> item_choice(const battle::BattleState& state, const load::LoadedPack& pack,
                                      std::uint64_t unit, std::string_view item_id, std::uint32_t count) {
    const auto def = pack.items.find(item_id);
    if (def == pack.items.end()) return std::nullopt;
    const pack::ItemDef& item = def->second;
    ItemChoice choice{item.id, item.name, item.icon, item.desc, item.strategy, Unavailable::NoTarget, count};
    std::vector<std::uint64_t> targets = battle::item_targets(state, pack, unit, item_id);
    if (!targets.empty())
        choice.targets = std::move(targets);
    else if (item.strategy)
        choice.targets = battle::cast_refusal(state, pack.strategies, unit, *item.strategy);
    return choice;
}

std::vector<ItemChoice> item_choices(const battle::BattleState& state, const load::LoadedPack& pack,
                                     std::uint64_t unit) {
    std::vector<ItemChoice> out;
    for (const auto& [id, count] : battle_items(state, pack))
        if (auto choice = item_choice(state, pack, unit, id, count)) out.push_back(std::move(*choice));
    return out;
}

// Tells whether using the item would change the target. Unknown items and items that cast a
// strategy count as helpful, because their effect is not worked out here, so the player is not
// asked about them.
bool item_would_help(const load::LoadedPack& pack, std::string_view item_id, const battle::Unit& target) {
    const auto def = pack.items.find(item_id);
    if (def == pack.items.end() || def->second.strategy) return true;
    for (const variant::Effect& effect : def->second.effects) {
        if (const auto* heal = std::get_if<variant::Effect::Heal>(&effect.value)) {
            if (heal->power > 0 && target.hp < target.max_hp) return true;
        } else if (const auto* morale = std::get_if<variant::Effect::Morale>(&effect.value)) {
            // The sum is made in 64 bits and held to 0 to 100 before comparing: morale 95 with +10
            // becomes 100 and counts as a change, while 100 with +10 stays 100 and does not.
            const std::int64_t after =
                std::clamp<std::int64_t>(std::int64_t{target.morale} + morale->amount, 0, 100);
            if (after != target.morale) return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> first_item_target(const battle::BattleState& state, const load::LoadedPack& pack,
                                               const ItemChoice& choice) {
    const std::vector<std::uint64_t>* units = choice.units();
    if (units == nullptr || units->empty()) return std::nullopt;
    const auto def = pack.items.find(choice.id);
    const bool mends = def != pack.items.end() && !def->second.strategy &&
                       std::ranges::any_of(def->second.effects, [](const variant::Effect& e) {
                           return std::holds_alternative<variant::Effect::Heal>(e.value);
                       });
    // Without a healing effect there is nothing to rank, so the first target in the list is
    // offered.
    if (!mends) return units->front();
    std::optional<std::uint64_t> best;
    std::int64_t most = 0;
    for (const std::uint64_t id : *units) {
        const battle::Unit* u = unit_of(state, id);
        if (u == nullptr) continue;
        const std::int64_t lacks = std::int64_t{u->max_hp} - u->hp;
        // The test for an empty best lets a unit at full health be chosen when nobody is hurt.
        // Equal losses keep the earlier unit: 20, 50 and 50 missing give the second.
        if (!best || lacks > most) {
            best = id;
            most = lacks;
        }
    }
    return best;
}

std::vector<map::Pos> reach_tiles(const battle::BattleState& state, const load::LoadedPack& pack,
                                  std::uint64_t unit, const battle::MoveRange& range) {
    const battle::Unit* u = unit_of(state, unit);
    if (u == nullptr) return {};
    std::vector<map::Pos> from;
    for (const auto& [tile, step] : range.stops)
        from.push_back(tile);
    // With no stops in the range, the reach is measured from where the unit stands.
    if (from.empty()) from.push_back(u->pos);
    // Neighbouring stops strike many of the same tiles; the set keeps each once. Tiles the unit
    // can stop on are left out, so the result never overlaps the move range.
    std::set<map::Pos> out;
    for (const map::Pos tile : from)
        for (const map::Pos hit : battle::attack_range_tiles(state, pack, unit, tile.x, tile.y))
            if (!range.stops.contains(hit)) out.insert(hit);
    return {out.begin(), out.end()};
}

bool player_can_act(const battle::BattleState& state, std::uint64_t unit) {
    if (unit >= state.units.size() || state.outcome || state.phase != battle::Side::Player) return false;
    const battle::Unit& u = state.units[unit];
    return u.side == battle::Side::Player && u.active() && !u.acted && !u.has_status();
}

std::vector<std::uint64_t> can_act_units(const battle::BattleState& state) {
    std::vector<std::uint64_t> out;
    // The ids come out in rising order, which the binary search in next_unit_that_can_act depends
    // on.
    for (std::uint64_t i = 0; i < state.units.size(); ++i)
        if (player_can_act(state, i)) out.push_back(i);
    return out;
}

// Only the sign of step counts, and 0 goes forward. The current unit need not be in the list: with
// 1, 4 and 7 able to act and 5 current, forward gives 7 and back gives 4.
std::optional<std::uint64_t> next_unit_that_can_act(const battle::BattleState& state,
                                                    std::optional<std::uint64_t> current, int step) {
    const std::vector<std::uint64_t> list = can_act_units(state);
    if (list.empty()) return std::nullopt;
    const auto n = static_cast<std::int64_t>(list.size());
    // The remainder of a negative number is negative in C++, so n is added once more: -1 with n 3
    // becomes 2, the last entry.
    const auto wrap = [n](std::int64_t i) { return static_cast<std::size_t>(((i % n) + n) % n); };
    const std::int64_t d = step < 0 ? -1 : 1;
    if (!current) return d > 0 ? list.front() : list.back();
    if (const auto at = std::ranges::find(list, *current); at != list.end())
        return list[wrap((at - list.begin()) + d)];
    const auto after = std::ranges::upper_bound(list, *current);
    // Past the last entry the search starts over at 0: with 1, 4 and 7 and 9 current, forward
    // gives 1 and back wraps to 7.
    const std::int64_t e = after == list.end() ? 0 : after - list.begin();
    return list[d < 0 ? wrap(e - 1) : wrap(e)];
}

}  // namespace kestrel::game::battle_screen
