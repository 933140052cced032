/*
 * Decides how pictures in known graphics files are laid out and decodes them. The catalogue pairs
 * each file name with a function that picks a layout from an entry's index and size, or gives
 * nullopt when they do not fit; decode_by_layout then turns the bytes into an indexed image by
 * that layout. The catalogue is constant, so calls share no changing state.
 */
#include "kestrel/import/gfx/catalogue.hpp"

#include <algorithm>
#include <array>

namespace kestrel::import::gfx {
namespace {

std::optional<PictureLayout> battle_icons(std::size_t, std::size_t size) {
    if (size == 1152) return CellColumns{3};
    if (size == 2048) return CellColumns{4};
    return std::nullopt;
}

std::optional<PictureLayout> scene_icons(std::size_t, std::size_t size) {
    if (size == 4608) return CellColumns{6};
    return std::nullopt;
}

std::optional<PictureLayout> field_icons(std::size_t, std::size_t size) {
    if (size == 1024) return CellColumns{2};
    return std::nullopt;
}

// Sheets are at most 16 cells wide: 5 cells give 5 columns, 40 cells give 16.
std::optional<PictureLayout> cell_sheet(std::size_t, std::size_t size) {
    if (size == 0 || size % planar::cell_bytes != 0) return std::nullopt;
    const std::size_t cells = size / planar::cell_bytes;
    return CellColumns{static_cast<std::uint16_t>(cells < 16 ? cells : 16)};
}

// Accepts entry 0 alone. The 16 equals the bytes decode_by_layout counts for a row 32 pixels wide,
// so an accepted size is whole rows.
std::optional<PictureLayout> tile_group(std::size_t entry, std::size_t size) {
    if (entry != 0 || size == 0 || size % 16 != 0) return std::nullopt;
    return RowsOfWidth{32};
}

constexpr std::array<GraphicsFile, 8> catalogue = {{
    {"BTLCHR.Q9", battle_icons},
    {"ICNCHR.Q9", scene_icons},
    {"FLDCHR.Q9", field_icons},
    {"FLDCHP.Q9", cell_sheet},
    {"BTLCHP.Q9", cell_sheet},
    {"WMAPPL.Q9", cell_sheet},
    {"TMAPPL.Q9", cell_sheet},
    {"TILGRP.Q9", tile_group},
}};

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::span<const GraphicsFile> graphics_files() {
    return catalogue;
}

// Whole names are compared without regard to ASCII case, so "btlchr.q9" finds the first row. The
// pointer refers to the static catalogue and stays valid; nullptr means an unknown name.
const GraphicsFile* find_graphics_file(std::string_view name) {
    const auto same = [&](const GraphicsFile& row) {
        return std::ranges::equal(row.name, name,
                                  [](char a, char b) { return ascii_upper(a) == ascii_upper(b); });
    };
    const auto* it = std::ranges::find_if(catalogue, same);
    return it == catalogue.end() ? nullptr : it;
}

std::expected<planar::IndexedImage, planar::PlanarError> decode_by_layout(
    const PictureLayout& layout, std::span<const std::uint8_t> bytes) {
    if (const auto* cells = std::get_if<CellColumns>(&layout))
        return planar::cells_to_sheet(bytes, cells->columns);
    const std::uint32_t width = std::get<RowsOfWidth>(layout).width;
    // Half a byte per pixel, rounded down to a multiple of 4: width 32 gives 16 bytes, and width
    // 36 gives 18, cut to 16.
    const std::size_t row_bytes = (width / 2) / 4 * 4;
    const std::size_t size = bytes.size();
    if (size == 0 || width < 8 || row_bytes == 0 || size % row_bytes != 0) {
        // Reports the next whole number of rows as the expected size: 40 bytes in rows of 16 give
        // (2 + 1) * 16 = 48. max avoids dividing by zero when a width below 8 makes row_bytes 0.
        return std::unexpected(planar::PlanarError{
            planar::PlanarError::Size{size, (size / std::max<std::size_t>(row_bytes, 1) + 1) * row_bytes}});
    }
    return planar::interleaved_planar_to_pixels(bytes, width, static_cast<std::uint32_t>(size / row_bytes));
}

}  // namespace kestrel::import::gfx
