#pragma once

// Arithmetic and rule switches that several battle operations share.

#include <cstdint>
#include <limits>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle::detail {

// The pack's choice of the original game's strategy, item and confusion formulas over the engine's.
inline bool original_formulas(const load::LoadedPack& pack) {
    return pack.rules.strategy_formulas == pack::StrategyFormulas::Original;
}

}  // namespace kestrel::battle::detail
