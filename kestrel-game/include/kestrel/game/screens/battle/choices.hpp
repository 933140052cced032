#pragma once

// What the player may do with a unit in battle: which commands of its menu are open, the strategies and
// items it could use now with their targets or the reason it cannot, the tiles it could strike after
// moving, and the units that can still act this phase.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct StrategyDef;
}

namespace kestrel::game::battle_screen {

// The rows of a unit's command menu, in order.
enum class UnitCommandKind : std::uint8_t { Attack, Strategy, Item, Wait };
inline constexpr std::array<std::string_view, 4> kUnitCommandLabels{"공격", "책략", "도구", "대기"};

// Why a strategy or an item cannot be used now: the battle's own reason, which the screen words.
using Unavailable = battle::CastRefusal;
[[nodiscard]] std::string_view unavailable_text(Unavailable reason);

// A strategy the unit knows: the cells it could be cast on now, or why not.
struct StrategyChoice {
    std::string id;
    std::string name;
    std::string desc;
    std::optional<std::string> element;
    std::variant<std::vector<map::Pos>, Unavailable> targets;
    std::int32_t mp = 0;

    // The cells, none when it cannot be cast.
    [[nodiscard]] const std::vector<map::Pos>* cells() const {
        return std::get_if<std::vector<map::Pos>>(&targets);
    }
    bool operator==(const StrategyChoice&) const = default;
};

// A battle item of the army: the units it could be used on now, or why not.
struct ItemChoice {
    std::string id;
    std::string name;
    std::string icon;
    std::string desc;
    std::optional<std::string> strategy;
    std::variant<std::vector<std::uint64_t>, Unavailable> targets;
    std::uint32_t count = 0;

    [[nodiscard]] const std::vector<std::uint64_t>* units() const {
        return std::get_if<std::vector<std::uint64_t>>(&targets);
    }
    bool operator==(const ItemChoice&) const = default;
};

// Attack: an enemy within reach of the unit's own cell. Strategy: the unit has no status and its class
// knows some strategy at its level (MP aside). Item: the army holds a battle item. Wait: always.
[[nodiscard]] bool unit_command_enabled(const battle::BattleState& state, const load::LoadedPack& pack,
                                        std::uint64_t unit, UnitCommandKind row);

// Why a row of the unit's command menu is grey, in the words its reason panel shows; none for an open row.
[[nodiscard]] std::optional<std::string_view> command_refusal_text(const battle::BattleState& state,
                                                                   const load::LoadedPack& pack,
                                                                   std::uint64_t unit, UnitCommandKind row);

// The strategies the unit's class knows at its level, in learning order; those the pack lacks left out.
[[nodiscard]] std::vector<StrategyChoice> strategy_choices(const battle::BattleState& state,
                                                           const load::LoadedPack& pack, std::uint64_t unit);
// None when the pack lacks the strategy.
[[nodiscard]] std::optional<StrategyChoice> strategy_choice(const battle::BattleState& state,
                                                            const load::LoadedPack& pack, std::uint64_t unit,
                                                            std::string_view strategy_id);

// The inventory's battle consumables that are not used up, by id, with their counts.
[[nodiscard]] std::vector<std::pair<std::string, std::uint32_t>> battle_items(
    const battle::BattleState& state, const load::LoadedPack& pack);
[[nodiscard]] std::vector<ItemChoice> item_choices(const battle::BattleState& state,
                                                   const load::LoadedPack& pack, std::uint64_t unit);
// None when the pack lacks the item.
[[nodiscard]] std::optional<ItemChoice> item_choice(const battle::BattleState& state,
                                                    const load::LoadedPack& pack, std::uint64_t unit,
                                                    std::string_view item_id, std::uint32_t count);

// Whether using the item on the unit would change anything: an item that casts a strategy is left to the
// strategy; a plain one must mend troops the unit lacks or move its morale.
[[nodiscard]] bool item_would_help(const load::LoadedPack& pack, std::string_view item_id,
                                   const battle::Unit& target);
// Where the target choice of an item starts: for an item that mends troops, the unit among its targets
// that lacks the most (the first in list order, the user, when none lacks more); else the first target.
[[nodiscard]] std::optional<std::uint64_t> first_item_target(const battle::BattleState& state,
                                                             const load::LoadedPack& pack,
                                                             const ItemChoice& choice);

// The tiles the unit could attack from some tile of its range (its own when the range is empty), the
// range itself left out; ordered by x, then y.
[[nodiscard]] std::vector<map::Pos> reach_tiles(const battle::BattleState& state,
                                                const load::LoadedPack& pack, std::uint64_t unit,
                                                const battle::MoveRange& range);

// Whether the unit is the player's and may still be given a command: active, not acted, no status, in
// the player's phase of an undecided battle.
[[nodiscard]] bool player_can_act(const battle::BattleState& state, std::uint64_t unit);
// The player's units that can still act, ascending: active, not acted, no status, in the player's phase
// of an undecided battle.
[[nodiscard]] std::vector<std::uint64_t> can_act_units(const battle::BattleState& state);
// The unit `step` (+1 or -1) places from `current` among those, wrapping. From a unit not among them, the
// first with a larger index (or the one before it, stepping back); without one, the first or the last.
[[nodiscard]] std::optional<std::uint64_t> next_unit_that_can_act(const battle::BattleState& state,
                                                                  std::optional<std::uint64_t> current,
                                                                  int step);

}  // namespace kestrel::game::battle_screen
