#pragma once

// Where the acting unit of a plan should walk: the travel cost from every tile to a set of goal tiles,
// the candidate tile that best approaches them, whether a tile gets closer, how far a tile keeps it from
// the foes, and the tiles worth walking to (healing ground, the battle's goal zones, the foes).
// Everything is computed from the context alone; units never block the travel costs.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "kestrel/battle/ai/context.hpp"

namespace kestrel::battle::ai {

// The distance of a tile from which no goal can be reached, and of every tile outside the map.
inline constexpr std::int32_t kNoRoute = std::numeric_limits<std::int32_t>::max();

// One value per map tile, row-major: the least total cost of the tiles entered on the way to the nearest
// goal, the goal itself costing nothing, for the acting unit's move type; `kNoRoute` where none is
// reached. Goals outside the map are ignored.
std::vector<std::int32_t> ai_distance_map(const AiContext& cx, std::span<const Pos> goals);

// The map's value at a tile; `kNoRoute` outside the map.
std::int32_t ai_distance_at(const AiContext& cx, std::span<const std::int32_t> map, Pos tile);

// The candidate that best approaches the goals: the nearest by travel cost (by Manhattan distance when
// no candidate has a route), then the less dangerous, the better defended, staying put, the smaller x
// and y. A player-side unit or a lord leaves out the candidates whose danger reaches its hp while a safer
// one exists. The unit's own tile when there is no candidate.
Pos ai_step_toward(const AiContext& cx, std::span<const Pos> goals, std::span<const Pos> candidates);

// Whether the tile is strictly nearer the goals by travel cost than the unit's own; never for the own
// tile or without goals.
bool ai_moves_closer(const AiContext& cx, Pos tile, std::span<const Pos> goals);

// How well a tile keeps a fleeing unit away from the foes.
struct AiFleeKey {
    std::int64_t distance = 0;  // the smallest Manhattan distance to a foe; 0 without foes
    std::int64_t danger = 0;    // held to 0..hp
    bool own = false;           // the unit's own tile
    std::int32_t x = 0;
    std::int32_t y = 0;

    // Farther, then safer, then the own tile, then the smaller x, then the smaller y.
    bool better_than(const AiFleeKey& other) const;

    bool operator==(const AiFleeKey&) const = default;
};

AiFleeKey ai_flee_key(const AiContext& cx, std::span<const Pos> foes, Pos tile);

// Whether the tile's terrain gives the unit at least 1 hp a phase.
bool ai_heals_enough(const AiContext& cx, Pos tile);

// Whether the tile's terrain gives the unit at least 1 hp a phase and is safe enough to rest on: for a
// lord twice the danger stays below its hp, for anyone else the danger stays below `threshold`.
bool ai_is_heal_tile(const AiContext& cx, Pos tile, std::int64_t threshold);

// Every free, passable heal tile of the map other than the unit's own, row-major.
std::vector<Pos> ai_heal_tiles(const AiContext& cx);

// The passable tiles of the goal zones, zone by zone, each zone's tiles row by row; an adjacency zone
// gives the positions it lies around. A tile of two zones is listed twice.
std::vector<Pos> ai_goal_tiles(const AiContext& cx);

// The tiles of the active units of the other camp, in id order.
std::vector<Pos> ai_foe_positions(const AiContext& cx);

}  // namespace kestrel::battle::ai
