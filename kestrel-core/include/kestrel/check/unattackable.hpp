#pragma once

// The static estimate of whether every enemy of a battle can be attacked at all: flood fills over the
// terrain that any class can cross.

#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "kestrel/check/context.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::check {

// A cell's terrain as an event may set it; it counts as if it were there from the start.
using TerrainOverride = std::pair<map::Pos, std::string_view>;

// The cells reachable from `starts` through four-way steps onto walkable cells. A cell is walkable when
// it lies on the map and some move type of `move_types` has a cost on its own terrain or on the terrain
// of an override at the cell. The starts themselves are in the region whether walkable or not.
std::set<map::Pos> walkable_region(std::span<const pack::TerrainDef> terrain, const map::BattleMap& map,
                                   const NameSet& move_types, std::span<const TerrainOverride> overrides,
                                   std::span<const map::Pos> starts);

}  // namespace kestrel::check
