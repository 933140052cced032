#pragma once

// The mixed battle map of the movement and turn benchmarks: a square of plain ground (terrain 0) with
// forest (1) and a third terrain (2) scattered over it, and rivers (3) along column 20 and row 44 with a
// ford every eight tiles.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/map/battle_map.hpp"

namespace kestrel::bench {

inline map::BattleMap mixed_battle_map(std::int32_t side, std::vector<std::string> terrain_ids) {
    map::BattleMap m;
    m.width = side;
    m.height = side;
    m.terrain_ids = std::move(terrain_ids);
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            std::uint16_t t = static_cast<std::uint16_t>((x * 7 + y * 3) % 5 == 0 ? 1 : 0);
            if ((x * 5 + y * 11) % 17 == 0) t = 2;
            if ((x == 20 || y == 44) && (x + y) % 8 != 0) t = 3;
            m.tiles.push_back(t);
        }
    }
    return m;
}

}  // namespace kestrel::bench
