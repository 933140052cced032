#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::gfx {

// The entry is a run of 16 x 16 cells laid out row by row in `columns` columns.
struct CellColumns {
    std::uint16_t columns;
    friend bool operator==(const CellColumns&, const CellColumns&) = default;
};

// The entry is a picture `width` pixels wide whose rows keep the four planes interleaved.
struct RowsOfWidth {
    std::uint32_t width;
    friend bool operator==(const RowsOfWidth&, const RowsOfWidth&) = default;
};

using PictureLayout = std::variant<CellColumns, RowsOfWidth>;

// The archives' entries carry no size of their own: the probe tells from an entry's number and decoded
// size how it becomes a picture, or that it is none.
using LayoutProbe = std::optional<PictureLayout> (*)(std::size_t entry, std::size_t size);

struct GraphicsFile {
    std::string_view name;
    LayoutProbe probe;
};

// The row of a graphics archive, the name compared without regard to ASCII case; none for an unknown name.
[[nodiscard]] const GraphicsFile* find_graphics_file(std::string_view name);

// Every known graphics archive, in a fixed order.
[[nodiscard]] std::span<const GraphicsFile> graphics_files();

// Turns an entry's bytes into pixels by the layout: rows of width w need a whole number of rows of
// (w / 2 rounded down to a multiple of 4) bytes, cells a whole number of 128-byte cells.
[[nodiscard]] std::expected<planar::IndexedImage, planar::PlanarError> decode_by_layout(
    const PictureLayout& layout, std::span<const std::uint8_t> bytes);

}  // namespace kestrel::import::gfx
