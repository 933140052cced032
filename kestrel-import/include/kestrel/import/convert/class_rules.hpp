#pragma once

// The classes of the converted pack: the chain's classes with the original's values in those that stand
// for an original class family, and notes where a promotion would forget a strategy.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "kestrel/import/convert/converted.hpp"
#include "kestrel/import/convert/strategy_rules.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/pack/class.hpp"

namespace kestrel::import::convert {

// The class rules tables as byte lists, one byte per class code, so that their shape is checked before
// any of them is indexed.
struct ClassRuleTables {
    exe::Bytes attack_coefficients;
    exe::Bytes defence_coefficients;
    exe::Bytes movement_points;
    exe::Bytes attack_ranges;  // a code of attack_range_shapes, or 255 for none
    exe::Bytes troops;
    exe::Bytes troops_per_level;

    [[nodiscard]] static ClassRuleTables of(const exe::CombatTables& tables);

    friend bool operator==(const ClassRuleTables&, const ClassRuleTables&) = default;
};

// The range shape of each attack range code.
inline constexpr std::array<std::string_view, 5> attack_range_shapes = {"adjacent4", "adjacent8", "archer",
                                                                        "crossbow", "catapult"};

// The chain's classes, in their order, with the original's values in each class that stands for a family
// (its sprite key); `learn_levels`, when given, also sets their learned strategies among `strategy_ids`,
// leaving out with a note those learned past `level_cap`. Fails on tables of the wrong shape and on
// values the pack cannot hold.
[[nodiscard]] ConvertResult<kestrel::pack::ClassDef> convert_class_rules(
    const ClassRuleTables& tables, const StrategyRuleTables* learn_levels, const StrategyIds& strategy_ids,
    std::span<const kestrel::pack::ClassDef> classes,
    std::uint32_t level_cap = std::numeric_limits<std::uint32_t>::max());

}  // namespace kestrel::import::convert
