#include "kestrel/battle/board.hpp"

#include <algorithm>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

void fill_occupancy_grid(Board& b, const BattleState& state, const load::LoadedPack& pack,
                         std::optional<Placement> placement) {
    const auto& m = state.map;
    b.width = m.width;
    b.height = m.height;

    // Each terrain id of the map is looked up once; the first terrain of the pack with that id wins.
    thread_local std::vector<const pack::TerrainDef*> by_index;
    by_index.assign(m.terrain_ids.size(), nullptr);
    for (std::size_t i = 0; i < m.terrain_ids.size(); ++i) {
        auto t = std::find_if(pack.terrain.begin(), pack.terrain.end(),
                              [&](const pack::TerrainDef& d) { return d.id == m.terrain_ids[i]; });
        if (t != pack.terrain.end()) by_index[i] = &*t;
    }
    b.terrain.resize(m.tiles.size());
    for (std::size_t i = 0; i < m.tiles.size(); ++i)
        b.terrain[i] = m.tiles[i] < by_index.size() ? by_index[m.tiles[i]] : nullptr;

    const auto w = static_cast<std::size_t>(std::max(m.width, 0));
    const auto h = static_cast<std::size_t>(std::max(m.height, 0));
    b.occupants.assign(w * h, std::nullopt);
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

}  // namespace kestrel::battle
