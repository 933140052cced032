#pragma once

// A snapshot of the battle map for one query: the terrain and the occupant of every tile. Built by each
// query that needs it (the hot ones refill a board they keep, to spare the allocations); it points into
// the pack, which outlives it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/battle/state.hpp"

namespace kestrel::pack {
struct TerrainDef;
}

namespace kestrel::battle {

struct Board {
    // One per map tile, in tile order: the pack's terrain of the tile, or null when the pack has none.
    std::vector<const pack::TerrainDef*> terrain;
    // width x height entries, row-major: the id of the active unit on the tile.
    std::vector<std::optional<std::uint64_t>> occupants;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The cell index of a tile inside the board.
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    // Null outside the board or where the pack lacks the tile's terrain.
    const pack::TerrainDef* terrain_at(std::int32_t x, std::int32_t y) const {
        if (!inside(x, y)) return nullptr;
        const auto i = index(x, y);
        return i < terrain.size() ? terrain[i] : nullptr;
    }
    std::optional<std::uint64_t> occupant_at(std::int32_t x, std::int32_t y) const {
        if (!inside(x, y)) return std::nullopt;
        const auto i = index(x, y);
        return i < occupants.size() ? occupants[i] : std::nullopt;
    }
};

// Pretends that one unit stands on another tile (to ask what it could do from there).
struct Placement {
    std::uint64_t unit = 0;
    Pos pos;
};

// The board of the state as it is: active units on their tiles (a later unit in list order wins a
// shared tile), units off the map left out.
Board occupancy_grid(const BattleState& state, const load::LoadedPack& pack,
                     std::optional<Placement> placement = std::nullopt);
// The same board written into `out`, whose storage is reused; every cell is rewritten.
void fill_occupancy_grid(Board& out, const BattleState& state, const load::LoadedPack& pack,
                         std::optional<Placement> placement = std::nullopt);

// The board of the state as it is, refilled query after query by one owner at the cost of the units
// rather than of the tiles. The kept board is written by `refill` alone, so what it holds is known: only
// the cells its last fill gave an occupant are cleared, and the terrain is rewritten only when the map's
// size, its tiles or the pack terrain its ids name differ from the last fill's. A refill invalidates the
// board a previous one returned (it is the same board).
class KeptBoard {
  public:
    const Board& refill(const BattleState& state, const load::LoadedPack& pack);

    // What a board's terrain was worked out from: the pack terrain each of the map's ids named, and the
    // tiles. Terrain worked out from equal sources is equal, whichever state or map it came from.
    struct TerrainSource {
        std::vector<const pack::TerrainDef*> by_id;
        std::vector<std::uint16_t> tiles;
        bool known = false;
    };

  private:
    Board board_;
    std::vector<std::size_t> occupied_;  // the cells given an occupant by the last refill
    TerrainSource terrain_source_;
};

}  // namespace kestrel::battle
