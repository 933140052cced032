#pragma once

// Where a unit can go: its move points, the least-cost search over the board, the range the screen shows
// and a Move command checks, the path to a chosen tile and the free tile nearest to a wanted one.
// Nothing here changes the battle.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::battle {

struct MoveStep {
    std::optional<Pos> prev;  // the tile this one was entered from; none for the origin
    std::int32_t cost = 0;

    bool operator==(const MoveStep&) const = default;
};

struct MoveRange {
    Pos origin;
    std::map<Pos, MoveStep> stops;   // reached tiles the unit may end on (its own included)
    std::map<Pos, MoveStep> passes;  // reached tiles of its own camp: crossed, never ended on

    // The tiles from the origin to (x, y), both included; none unless (x, y) is a stop.
    std::optional<std::vector<Pos>> path_to(std::int32_t x, std::int32_t y) const;

    bool operator==(const MoveRange&) const = default;
};

// Whether (x, y) is a tile the unit may end its move on.
bool pos_set_contains(const MoveRange& range, std::int32_t x, std::int32_t y);

// The class's move plus the accessory's move bonus, never below 0; 0 for a unit or class the state or
// the pack lacks.
std::int32_t move_points(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

// The least-cost search from (x, y) with `budget` move points, for the unit's move type and camp. Tiles
// next to an opposing unit, and for the player's side untaken treasures, end a move; units of the own
// camp can be crossed. Ties between equal costs go to the tile pushed first, so every `prev` is fixed.
// A start off the board, a unit the state lacks or a class the pack lacks gives no tile at all.
MoveRange reachable_tiles(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                          std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget);
MoveRange reachable_tiles(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                          std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                          Scratch& scratch);

// The range shown on the map: empty for a unit off the map, and for a unit of the phase's side that has
// moved or acted; otherwise its full range from its own tile.
MoveRange movement_range(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

// The range a Move command is checked against: as `movement_range`, but a unit with a status has no move
// points.
MoveRange movement_range_for_action(const BattleState& state, const load::LoadedPack& pack,
                                    std::uint64_t unit);

// The free tile nearest to `wanted` (Manhattan distance, then the smaller y, then the smaller x) whose
// terrain the move type can enter; none when there is none.
std::optional<Pos> nearest_free_tile(const Board& board, std::string_view move_type, Pos wanted);

}  // namespace kestrel::battle
