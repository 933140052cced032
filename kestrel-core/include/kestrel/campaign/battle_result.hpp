#pragma once

// What the campaign takes from a finished battle: the outcome and, of every unit, the fields that carry
// back into the roster. The flow fills it from the final battle state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/pack/equipment.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::campaign {

// One battle unit as the roster sees it.
struct UnitResult {
    variant::Side side = variant::Side::Player;
    std::optional<std::string> officer;  // none for a generic unit
    std::string class_;
    std::uint32_t level = 0;
    std::uint32_t exp = 0;
    std::int32_t str = 0;
    std::int32_t int_ = 0;
    std::int32_t lead = 0;
    Equipment equip;

    bool operator==(const UnitResult&) const = default;
};

struct BattleResult {
    std::string battle_id;
    std::vector<UnitResult> units;  // in the battle's unit order
    ItemCounts items_used;
    Flags flags;           // set during the battle
    bool victory = false;  // false for a defeat and for a battle without an outcome
    std::int64_t gold_found = 0;
    std::vector<std::string> items_found;  // one entry per item found

    bool operator==(const BattleResult&) const = default;
};

}  // namespace kestrel::campaign
