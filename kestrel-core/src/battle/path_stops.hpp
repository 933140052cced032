#pragma once

// The tiles a unit may end its move on, for callers that need neither the paths nor the crossed tiles.

#include <cstdint>
#include <vector>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::battle {

// The stops of `reachable_tiles` with the same arguments, by x then y, into `out` (emptied first).
void reachable_stops(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                     std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                     std::vector<Pos>& out);

}  // namespace kestrel::battle
