#pragma once

// Arithmetic and rule switches that several battle operations share.

#include <cstdint>
#include <limits>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle::detail {

constexpr std::int64_t sat_add_i64(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The pack's choice of the original game's strategy, item and confusion formulas over the engine's.
inline bool original_formulas(const load::LoadedPack& pack) {
    return pack.rules.strategy_formulas == pack::StrategyFormulas::Original;
}

}  // namespace kestrel::battle::detail
