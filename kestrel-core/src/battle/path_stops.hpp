#pragma once

// The tiles a unit may end its move on, and the path to one of them, for callers that need neither the
// whole range's paths nor the crossed tiles.

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::battle {

// The stops of `reachable_tiles` with the same arguments, by x then y, into `out` (emptied first).
void reachable_stops(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                     std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                     std::vector<Pos>& out, Scratch& scratch);

// `movement_range_for_action(state, pack, unit).path_to(to.x, to.y)`.
std::optional<std::vector<Pos>> path_for_action(const BattleState& state, const load::LoadedPack& pack,
                                                std::uint64_t unit, Pos to, Scratch& scratch);

}  // namespace kestrel::battle
