#pragma once

// The remake painter's parts that the tests reach directly.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/art/remake.hpp"
#include "kestrel/import/art/sheet.hpp"

namespace kestrel::import::art {

// The ground class of every cell (0 plain, 1 grass, 2 forest, 3 wasteland, 4 cliff, 5 mountain, 6 castle,
// 7 water); the grid's size is the caller's to check.
std::vector<std::uint8_t> remake_cell_classes(std::span<const std::string> grid, std::int64_t width,
                                              std::int64_t height);

// A sprite a cell places: its name, its anchor (bottom centre) relative to the cell's top-left pixel and
// its sub-order within the cell.
struct RemakeSpritePlace {
    std::string_view sprite;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint64_t sub_order = 0;
    bool operator==(const RemakeSpritePlace&) const = default;
};
std::vector<RemakeSpritePlace> remake_cell_sprites(std::string_view id, std::uint64_t seed,
                                                   std::int64_t column, std::int64_t row);

// `paint_remake_map` and `remake_unit_sheet` over the given sheets instead of the built-in ones.
std::expected<RgbaPicture, std::string> paint_remake_map_with(const ArtSheetResult& objects,
                                                              std::span<const std::string> grid,
                                                              std::uint64_t width, std::uint64_t height,
                                                              std::uint64_t seed, CellRect rect);
std::expected<std::optional<RgbaPicture>, std::string> remake_unit_sheet_from(const ArtSheetResult& units,
                                                                              std::string_view key);

}  // namespace kestrel::import::art
