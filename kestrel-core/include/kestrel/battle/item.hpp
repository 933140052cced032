#pragma once

// Items used in battle: whether a unit may use an item of the battle's inventory, and what it then
// is (an item with its own heal and morale effects, or one that casts a strategy), and on whom.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "kestrel/battle/action_error.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct ItemDef;
struct StrategyDef;
}  // namespace kestrel::pack

namespace kestrel::battle {

// Both point into the pack.
struct BattleItem {
    const pack::ItemDef* item = nullptr;
    const pack::StrategyDef* strategy = nullptr;  // null: a plain item, its effects all heal or morale

    bool casts() const { return strategy != nullptr; }
    bool operator==(const BattleItem&) const = default;
};

// A player unit may use a battle consumable the inventory still holds; it is plain when it casts
// nothing and has only heal and morale effects (at least one), and a strategy item when the strategy it
// casts is in the pack. Anything else is refused with the item's id.
[[nodiscard]] std::expected<BattleItem, ActionError> resolve_battle_item(const BattleState& state,
                                                                         const load::LoadedPack& pack,
                                                                         std::uint64_t unit,
                                                                         std::string_view item_id);

// The units the unit could use the item on now, ascending; empty for a unit off the map or with a
// status, and for an item it cannot use.
std::vector<std::uint64_t> item_targets(const BattleState& state, const load::LoadedPack& pack,
                                        std::uint64_t unit, std::string_view item_id);

// One of the item fewer in the inventory (its entry gone at 0) and one more used; nothing for an item
// the inventory lacks.
void consume_item(BattleState& state, std::string_view item_id);

}  // namespace kestrel::battle
