#pragma once

// Test side: the duel pictures' archives: mounted-officer frames of ICNCHR.Q9, the backdrop and ground
// strips of BTLMAP.Q9 and the chips of BTLCHP.Q9 they are drawn with.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/planar_packer.hpp"

namespace kestrel::import::testing {

// Cell k of a frame has colour (entry + k) % 15 + 1, so each frame and each cell of it shows where it went.
inline std::uint8_t frame_colour(std::size_t entry, std::size_t x, std::size_t y) {
    return static_cast<std::uint8_t>((entry + (y / 16) * 6 + x / 16) % 15 + 1);
}

inline std::vector<std::uint8_t> frame_entry(std::size_t entry) {
    std::vector<std::uint8_t> out;
    for (std::size_t k = 0; k < 36; ++k) {
        const std::vector<std::uint8_t> cell =
            testing::solid_cell(frame_colour(entry, (k % 6) * 16, (k / 6) * 16));
        out.insert(out.end(), cell.begin(), cell.end());
    }
    return out;
}

inline std::vector<std::vector<std::uint8_t>> frames(std::size_t count) {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(frame_entry(i));
    return out;
}

// BTLCHP.Q9 entry 0: chip k is a solid cell of colour k + 1.
inline std::vector<std::uint8_t> chip_bank() {
    std::vector<std::uint8_t> out;
    for (std::uint8_t k = 0; k < 4; ++k) {
        const std::vector<std::uint8_t> cell = testing::solid_cell(static_cast<std::uint8_t>(k + 1));
        out.insert(out.end(), cell.begin(), cell.end());
    }
    return out;
}

// std::vector<std::vector<std::uint8_t>> 0 and 1 are backdrops of chips 0 and 1, 2 and 3 grounds of chips 2
// and 3, 4 a backdrop again.
inline std::vector<std::vector<std::uint8_t>> strips() {
    return {std::vector<std::uint8_t>(230, 0), std::vector<std::uint8_t>(230, 1),
            std::vector<std::uint8_t>(528, 2), std::vector<std::uint8_t>(528, 3),
            std::vector<std::uint8_t>(230, 1)};
}

}  // namespace kestrel::import::testing
