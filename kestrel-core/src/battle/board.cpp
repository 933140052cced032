/*
 * Pairs the cells of a battle map with their terrain definitions and the active units on them.
 * Terrain is found in two steps, one pack search per terrain id and then a plain index per tile.
 * The free functions fill a board from scratch or from kept terrain, while the kept classes hold
 * results between calls and redo what changed. Units are written in list order, so the later of
 * two on one cell wins.
 */
#include "kestrel/battle/board.hpp"

#include <algorithm>

#include "battle/scratch_parts.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

// The pack terrain each of the map's terrain ids names, null where it names none; the first terrain of
// the pack with an id wins.
void terrain_by_id(const map::BattleMap& m, const load::LoadedPack& pack,
                   std::vector<const pack::TerrainDef*>& out) {
    out.assign(m.terrain_ids.size(), nullptr);
    for (std::size_t i = 0; i < m.terrain_ids.size(); ++i) {
        auto t = std::find_if(pack.terrain.begin(), pack.terrain.end(),
                              [&](const pack::TerrainDef& d) { return d.id == m.terrain_ids[i]; });
        // These pointers aim into `pack.terrain` and go stale if that vector is changed or
        // destroyed.
        if (t != pack.terrain.end()) out[i] = &*t;
    }
}

void terrain_of_tiles(const map::BattleMap& m, const std::vector<const pack::TerrainDef*>& by_id,
                      std::vector<const pack::TerrainDef*>& terrain) {
    terrain.resize(m.tiles.size());
    // A tile value past the id table, such as 7 with five ids, gives null.
    for (std::size_t i = 0; i < m.tiles.size(); ++i)
        terrain[i] = m.tiles[i] < by_id.size() ? by_id[m.tiles[i]] : nullptr;
}

std::size_t cells_of(const map::BattleMap& m) {
    // A negative side counts as 0, which avoids a huge size after the unsigned cast.
    return static_cast<std::size_t>(std::max(m.width, 0)) * static_cast<std::size_t>(std::max(m.height, 0));
}

void fill_units(Board& b, const BattleState& state, std::optional<Placement> placement) {
    const auto& m = state.map;
    b.width = m.width;
    b.height = m.height;
    b.occupants.assign(cells_of(m), std::nullopt);
    for (const auto& u : state.units) {
        if (!u.active()) continue;
        // The placement moves one unit on this board alone; the state keeps its real position.
        const Pos p = placement && placement->unit == u.id ? placement->pos : u.pos;
        if (b.inside(p.x, p.y)) b.occupants[b.index(p.x, p.y)] = u.id;
    }
}

}  // namespace

void KeptTerrain::refill(std::vector<const pack::TerrainDef*>& terrain, const map::BattleMap& m,
                         const load::LoadedPack& pack) {
    terrain_by_id(m, pack, looked_up_);
    // On a match `terrain` is left untouched, so the caller must pass the same vector each time.
    if (known_ && by_id_ == looked_up_ && tiles_ == m.tiles) return;
    terrain_of_tiles(m, looked_up_, terrain);
    by_id_.swap(looked_up_);
    tiles_ = m.tiles;
    known_ = true;
}

void fill_occupancy_grid(Board& b, const BattleState& state, const load::LoadedPack& pack,
                         std::optional<Placement> placement) {
    std::vector<const pack::TerrainDef*> by_id;
    terrain_by_id(state.map, pack, by_id);
    terrain_of_tiles(state.map, by_id, b.terrain);
    fill_units(b, state, placement);
}

void fill_occupancy_grid(Board& b, const BattleState& state, const load::LoadedPack& pack, Scratch& scratch) {
    scratch.use(pack);
    // Most fills are of the same map: copying the kept terrain costs less than looking up every tile.
    detail::KeptBoards& kept = detail::kept_boards(scratch);
    kept.plan_terrain_source.refill(kept.plan_terrain, state.map, pack);
    b.terrain = kept.plan_terrain;
    fill_units(b, state, std::nullopt);
}

Board occupancy_grid(const BattleState& state, const load::LoadedPack& pack,
                     std::optional<Placement> placement) {
    Board b;
    fill_occupancy_grid(b, state, pack, placement);
    return b;
}

const Board& KeptBoard::refill(const BattleState& state, const load::LoadedPack& pack) {
    const auto& m = state.map;
    Board& b = board_;
    const std::size_t cells = cells_of(m);
    terrain_.refill(b.terrain, m, pack);

    if (b.occupants.size() != cells || b.width != m.width || b.height != m.height) {
        b.occupants.assign(cells, std::nullopt);
    } else {
        // Clearing just the cells filled last time makes the cost follow the unit count instead of
        // the map area. It relies on `occupied_` listing every filled cell.
        for (const std::size_t i : occupied_)
            b.occupants[i] = std::nullopt;
    }
    b.width = m.width;
    b.height = m.height;
    occupied_.clear();
    for (const auto& u : state.units) {
        if (!u.active() || !b.inside(u.pos.x, u.pos.y)) continue;
        const std::size_t i = b.index(u.pos.x, u.pos.y);
        b.occupants[i] = u.id;
        occupied_.push_back(i);
    }
    return b;
}

}  // namespace kestrel::battle
