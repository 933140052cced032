#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::import::planar {

// One palette index (0 to 15) per pixel, row-major, top row first.
struct IndexedImage {
    std::vector<std::uint8_t> pixels{};
    std::size_t width = 0;
    std::size_t height = 0;

    friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

struct PlanarError {
    // Also a width or height of 0.
    struct Geometry {
        std::uint64_t width, height;
    };
    struct Size {
        std::uint64_t length, needed;
    };
    struct Cells {
        std::uint64_t length;
    };
    std::variant<Geometry, Size, Cells> kind;

    [[nodiscard]] std::string text() const;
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

}  // namespace kestrel::import::planar
