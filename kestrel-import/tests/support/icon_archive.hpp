#pragma once

// Test side: the battle-map icons of FLDCHR.Q9.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/planar_packer.hpp"

namespace kestrel::import::testing {

// Index 0 falls on some pixels of every icon, so the transparency of the sheets shows.
inline std::uint8_t icon_pixel(std::size_t entry, std::size_t x, std::size_t y) {
    return static_cast<std::uint8_t>((x + 2 * y + entry) % 16);
}

// A 32 x 64 icon as FLDCHR.Q9 keeps it: eight 16 x 16 cells, two to a row.
inline std::vector<std::uint8_t> icon_entry(std::size_t entry) {
    std::vector<std::uint8_t> out;
    for (std::size_t cell = 0; cell < 8; ++cell) {
        std::vector<std::uint8_t> pixels(256);
        for (std::size_t y = 0; y < 16; ++y)
            for (std::size_t x = 0; x < 16; ++x)
                pixels[y * 16 + x] = icon_pixel(entry, (cell % 2) * 16 + x, (cell / 2) * 16 + y);
        const std::vector<std::uint8_t> planes = testing::pack_planes(pixels, 16, 16);
        out.insert(out.end(), planes.begin(), planes.end());
    }
    return out;
}

}  // namespace kestrel::import::testing
