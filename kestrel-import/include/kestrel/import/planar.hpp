#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrel::import {

// One palette index (0 to 15) per pixel, row-major, top row first.
struct IndexedImage {
    std::vector<std::uint8_t> pixels{};
    std::size_t width = 0;
    std::size_t height = 0;

    bool operator==(const IndexedImage&) const = default;
};

struct PlanarError {
    enum class Kind : std::uint8_t {
        Geometry,  // width, height
        Size,      // actual = input length, needed = what the geometry needs
        Cells,     // actual = input length
    };
    Kind kind = Kind::Geometry;
    std::size_t width = 0;
    std::size_t height = 0;
    std::uint64_t actual = 0;
    std::uint64_t needed = 0;

    [[nodiscard]] std::string text() const;
    bool operator==(const PlanarError&) const = default;
};

// Pixel size of one cell of a sheet, and its bytes (four planes of 16 rows of 2 bytes).
inline constexpr std::size_t cell_pixels = 16;
inline constexpr std::size_t cell_bytes = 128;

// Four planes one after another, each row-major; plane p gives bit p of a pixel's index.
[[nodiscard]] std::expected<IndexedImage, PlanarError> planar_to_pixels(std::span<const std::uint8_t> planes,
                                                                        std::uint32_t width,
                                                                        std::uint32_t height);

// Groups of four bytes (planes 0 to 3), one group per eight pixels in row-major order.
[[nodiscard]] std::expected<IndexedImage, PlanarError> interleaved_planar_to_pixels(
    std::span<const std::uint8_t> groups, std::uint32_t width, std::uint32_t height);

// Lays 16 x 16 cells out left to right, `columns` to a row (0 counts as 1); places that no cell fills
// stay index 0.
[[nodiscard]] std::expected<IndexedImage, PlanarError> cells_to_sheet(std::span<const std::uint8_t> cells,
                                                                      std::uint16_t columns);

}  // namespace kestrel::import
