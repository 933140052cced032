#include "kestrel/battle/board.hpp"

#include <algorithm>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

using TerrainSource = KeptBoard::TerrainSource;

// The pack terrain each of the map's terrain ids names, null where it names none; the first terrain of
// the pack with an id wins.
void terrain_by_id(const map::BattleMap& m, const load::LoadedPack& pack,
                   std::vector<const pack::TerrainDef*>& out) {
    out.assign(m.terrain_ids.size(), nullptr);
    for (std::size_t i = 0; i < m.terrain_ids.size(); ++i) {
        auto t = std::find_if(pack.terrain.begin(), pack.terrain.end(),
                              [&](const pack::TerrainDef& d) { return d.id == m.terrain_ids[i]; });
        if (t != pack.terrain.end()) out[i] = &*t;
    }
}

// Rewrites `terrain` for the map unless `source` says it already holds the terrain of this map and
// pack; `source` then describes it. The ids' terrain is looked up anew each time: a pack's terrain
// list can change under the same address, and only the looked-up pointers prove it did not.
void refill_terrain(std::vector<const pack::TerrainDef*>& terrain, TerrainSource& source,
                    const map::BattleMap& m, const load::LoadedPack& pack) {
    thread_local std::vector<const pack::TerrainDef*> by_id;
    terrain_by_id(m, pack, by_id);
    if (source.known && source.by_id == by_id && source.tiles == m.tiles) return;
    terrain.resize(m.tiles.size());
    for (std::size_t i = 0; i < m.tiles.size(); ++i)
        terrain[i] = m.tiles[i] < by_id.size() ? by_id[m.tiles[i]] : nullptr;
    source.by_id = by_id;
    source.tiles = m.tiles;
    source.known = true;
}

std::size_t cells_of(const map::BattleMap& m) {
    return static_cast<std::size_t>(std::max(m.width, 0)) * static_cast<std::size_t>(std::max(m.height, 0));
}

}  // namespace

void fill_occupancy_grid(Board& b, const BattleState& state, const load::LoadedPack& pack,
                         std::optional<Placement> placement) {
    const auto& m = state.map;
    b.width = m.width;
    b.height = m.height;

    // The terrain of the last map filled on this thread is kept: most fills are of the same map, and
    // copying the kept terrain costs less than looking up every tile.
    thread_local std::vector<const pack::TerrainDef*> kept_terrain;
    thread_local TerrainSource kept_source;
    refill_terrain(kept_terrain, kept_source, m, pack);
    b.terrain = kept_terrain;

    b.occupants.assign(cells_of(m), std::nullopt);
    for (const auto& u : state.units) {
        if (!u.active()) continue;
        const Pos p = placement && placement->unit == u.id ? placement->pos : u.pos;
        if (b.inside(p.x, p.y)) b.occupants[b.index(p.x, p.y)] = u.id;
    }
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
    refill_terrain(b.terrain, terrain_source_, m, pack);

    if (b.occupants.size() != cells || b.width != m.width || b.height != m.height) {
        b.occupants.assign(cells, std::nullopt);
    } else {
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
