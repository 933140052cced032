#pragma once

// The strategies of the converted pack: the chain's strategies with the original's MP costs, ranges,
// areas and powers, and the strategies each original class family learns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/convert/converted.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"

namespace kestrel::import::convert {

// The chain's strategy id of each original strategy number.
inline constexpr std::array<std::string_view, exe::strategy_count> original_strategy_ids = {
    "scorch",
    "fire_dragon",
    "hellfire",
    "great_scorch",
    "great_fire_dragon",
    "whirlpool",
    "torrent",
    "tsunami",
    "great_whirlpool",
    "great_torrent",
    "rockfall",
    "landslide",
    "mudflow",
    "great_rockfall",
    "great_landslide",
    "false_report",
    "false_troops",
    "disguise",
    "harass",
    "provoke",
    "intimidate",
    "encourage",
    "cheer",
    "inspire",
    "aid",
    "resupply",
    "relief",
    "nurse",
    "cure",
    "revive",
    "great_encourage",
    "great_cheer",
    "great_inspire",
    "great_aid",
    "great_resupply",
    "great_relief",
};

// The range shape of each reach code.
inline constexpr std::array<std::string_view, 4> reach_range_shapes = {"range8", "range12", "range20",
                                                                       "range28"};

// The strategy rules tables as byte lists, so that their shape is checked before any of them is indexed.
struct StrategyRuleTables {
    exe::Bytes reach;                      // reach code by original strategy number
    exe::Bytes mp;                         // MP cost by original strategy number
    std::vector<exe::Bytes> learn_levels;  // [strategy number][class code]: the level, 255 never

    [[nodiscard]] static StrategyRuleTables of(const exe::StrategyTables& tables);

    friend bool operator==(const StrategyRuleTables&, const StrategyRuleTables&) = default;
};

// True when the tables hold 36 reach codes, 36 MP costs and 36 learn-level rows of 19 classes.
[[nodiscard]] bool has_original_shape(const StrategyRuleTables& tables);

// "the strategy tables do not have 36 strategies × 19 classes".
[[nodiscard]] std::string strategy_shape_error();

using StrategyIds = std::set<std::string, std::less<>>;

// `effect` with the value the original gives strategy number `n` with reach code `reach`; always the
// same variant.
[[nodiscard]] variant::Effect original_strategy_effect(std::size_t n, std::uint8_t reach,
                                                       const variant::Effect& effect);

// The strategies of `ids` that class code `c` learns by `rows` (one row per original strategy), by level
// and then by original number. A row or a cell that is not there counts as never learned.
[[nodiscard]] std::vector<kestrel::pack::Learn> original_learn_list(std::span<const exe::Bytes> rows,
                                                                    std::size_t c, const StrategyIds& ids);

// The chain's strategies, in their order, with the original's values in those that stand for an
// original strategy; fails on tables of the wrong shape and on a reach code above 3 below number 30.
[[nodiscard]] ConvertResult<kestrel::pack::StrategyDef> convert_strategy_rules(
    const StrategyRuleTables& tables, std::span<const kestrel::pack::StrategyDef> strategies);

}  // namespace kestrel::import::convert
