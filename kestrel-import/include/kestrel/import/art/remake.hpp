#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/import/art/picture.hpp"

namespace kestrel::import::art {

// A rectangle of map cells: column, row, width and height.
struct CellRect {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t w = 0;
    std::uint64_t h = 0;
};

// The remake art's picture of the cells `rect` of a `width` x `height` grid of pack terrain ids (row by
// row), 32 pixels a cell: noise-tinted ground in fixed palettes, soft borders, shores, cliff faces, walls,
// bridges, fences and the objects sheet's sprites. The pixels depend only on the grid, the seed and the
// cells shown, so any rectangle equals the same crop of the whole map on every thread and machine.
[[nodiscard]] std::expected<RgbaPicture, std::string> paint_remake_map(std::span<const std::string> grid,
                                                                       std::uint64_t width,
                                                                       std::uint64_t height,
                                                                       std::uint64_t seed, CellRect rect);

// A 128 x 192 unit sheet of the units art for `key` ("<kind>_<side>"): its two frames in alternating rows,
// as drawn in columns 0 and 3 and mirrored in columns 1 and 2, on a transparent ground. Nothing when the
// units art lacks either frame.
[[nodiscard]] std::expected<std::optional<RgbaPicture>, std::string> remake_unit_sheet(std::string_view key);

// The seed of a battle map's remake picture, shared by the whole-map and the changed-cell pictures.
constexpr std::uint64_t remake_map_seed(std::uint64_t map_number) {
    return map_number + 0x6D617000u;
}

}  // namespace kestrel::import::art
