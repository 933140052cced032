/*
 * Decides whether a unit may use an item in battle, whom it may be used on, and how it leaves the
 * inventory. Target listing first resolves the item, which yields either a strategy to cast or
 * plain effects, and then follows the reach rules of that kind. Neither query changes the state;
 * the count drops only in consume_item, which does not check usability itself.
 */
#include "kestrel/battle/item.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"

namespace kestrel::battle {

namespace {

bool heals_or_cheers(const variant::Effect& e) {
    return std::holds_alternative<variant::Effect::Heal>(e.value) ||
           std::holds_alternative<variant::Effect::Morale>(e.value);
}

bool in_inventory(const BattleState& state, std::string_view item_id) {
    const auto it = state.inventory.find(item_id);
    return it != state.inventory.end() && it->second > 0;
}

}  // namespace

// Each failed check gives the same ItemNotUsable error with the item's id. An item with a strategy
// is judged by that strategy alone and its effects are not looked at. The result points into the
// pack, so the pack must outlive it.
std::expected<BattleItem, ActionError> resolve_battle_item(const BattleState& state,
                                                           const load::LoadedPack& pack, std::uint64_t unit,
                                                           std::string_view item_id) {
    const auto refused =
        std::unexpected(ActionError::for_id(ActionError::Kind::ItemNotUsable, std::string(item_id)));
    if (unit >= state.units.size() || state.units[unit].side != Side::Player) return refused;
    if (!in_inventory(state, item_id)) return refused;
    const auto* item = pack.find_item(item_id);
    if (item == nullptr || item->kind != pack::ItemKind::Consumable || !item->battle_use) return refused;
    if (item->strategy) {
        const auto it = pack.strategies.find(*item->strategy);
        if (it == pack.strategies.end()) return refused;
        return BattleItem{item, &it->second};
    }
    // The empty check is needed because all_of is true for an empty list, which would let an item
    // without effects through.
    if (item->effects.empty() || !std::all_of(item->effects.begin(), item->effects.end(), heals_or_cheers))
        return refused;
    return BattleItem{item, nullptr};
}

std::vector<std::uint64_t> item_targets(const BattleState& state, const load::LoadedPack& pack,
                                        std::uint64_t unit, std::string_view item_id) {
    std::vector<std::uint64_t> ids;
    if (unit >= state.units.size()) return ids;
    const Unit& user = state.units[unit];
    if (!user.active() || user.has_status()) return ids;
    const auto resolved = resolve_battle_item(state, pack, unit, item_id);
    if (!resolved) return ids;
    const Pos at = user.pos;

    // Without a cast the item reaches the user and same-camp units on the four adjacent tiles:
    // from (3, 3) that is (3, 2), (3, 4), (2, 3) and (4, 3).
    if (!resolved->casts()) {
        ids.push_back(unit);
        // In 64 bits: a unit of a damaged save may stand at the edge of the 32-bit range.
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        for (const auto& [dx, dy] : {std::pair{0, -1}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{1, 0}}) {
            const std::int64_t x = std::int64_t{at.x} + dx;
            const std::int64_t y = std::int64_t{at.y} + dy;
            if (x < lo || x > hi || y < lo || y > hi) continue;
            const auto other = state.unit_at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            if (other && same_camp(state.units[*other].side, user.side)) ids.push_back(*other);
        }
    } else {
        const auto& strategy = *resolved->strategy;
        const Board board = occupancy_grid(state, pack);
        const auto castable = [&](Pos target) {
            return strategy_targets_at(state, board, unit, strategy, at.x, at.y, target.x, target.y)
                .has_value();
        };
        // A strategy that covers its whole range is not aimed, so the user's own id stands for the
        // single choice, offered only if a cast from that tile is valid.
        if (strategy.area == pack::Area::AllInRange) {
            if (castable(at)) ids.push_back(unit);
        } else {
            for (const Pos cell : strategy_range_cells(strategy, at.x, at.y)) {
                const auto occupant = board.occupant_at(cell.x, cell.y);
                // The id is checked against the unit list before it is used as an index below.
                if (!occupant || *occupant >= state.units.size()) continue;
                const Unit& t = state.units[*occupant];
                if (!t.active() || !strategy_may_hit(strategy, user.side, t.side)) continue;
                if (castable(t.pos)) ids.push_back(*occupant);
            }
        }
    }
    // Callers get ids in ascending order without repeats; unique drops only neighbouring
    // duplicates, so the sort has to come first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void consume_item(BattleState& state, std::string_view item_id) {
    const auto it = state.inventory.find(item_id);
    if (it == state.inventory.end() || it->second == 0) return;
    // The entry is erased with its last piece, so no zero count is left behind here. The use
    // counter stops at its maximum instead of wrapping to zero.
    if (--it->second == 0) state.inventory.erase(it);
    auto& used = state.items_used[std::string(item_id)];
    if (used < std::numeric_limits<std::uint32_t>::max()) ++used;
}

}  // namespace kestrel::battle
