#pragma once

// A snapshot of the battle map for one query: the terrain and the occupant of every tile. Built by each
// query that needs it (the hot ones refill a board they keep, to spare the allocations); it points into
// the pack, which outlives it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/battle/scratch.hpp"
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
// The same, with the terrain copied from the last fill of this scratch where it holds (the computer's
// plans fill a board each, mostly of one map).
void fill_occupancy_grid(Board& out, const BattleState& state, const load::LoadedPack& pack,
                         Scratch& scratch);

// The terrain of a map's tiles in a pack, kept with what it was worked out from: the pack terrain each of
// the map's ids named, and the tiles. Terrain worked out from equal sources is equal, whichever state or
// map it came from. The ids' terrain is looked up at every refill (the map's ids may change during a
// battle) and the tiles are compared; only when either differs is the terrain rewritten.
class KeptTerrain {
  public:
    // Makes `terrain` the terrain of the map's tiles in the pack, null where the pack has none, unless it
    // holds the terrain this source last worked out and that source still holds.
    void refill(std::vector<const pack::TerrainDef*>& terrain, const map::BattleMap& m,
                const load::LoadedPack& pack);

  private:
    std::vector<const pack::TerrainDef*> by_id_;
    std::vector<std::uint16_t> tiles_;
    bool known_ = false;
    std::vector<const pack::TerrainDef*> looked_up_;  // the storage of each refill's lookup
};

// The board of the state as it is, refilled query after query by one owner at the cost of the units
// rather than of the tiles. The kept board is written by `refill` alone, so what it holds is known: only
// the cells its last fill gave an occupant are cleared, and the terrain is rewritten only when the map's
// size, its tiles or the pack terrain its ids name differ from the last fill's. A refill invalidates the
// board a previous one returned (it is the same board).
class KeptBoard {
  public:
    const Board& refill(const BattleState& state, const load::LoadedPack& pack);

  private:
    Board board_;
    std::vector<std::size_t> occupied_;  // the cells given an occupant by the last refill
    KeptTerrain terrain_;
};

}  // namespace kestrel::battle
