/*
 * Turns 4-bit planar graphics into one byte per pixel, each a palette index from 0 to 15. The two
 * single-picture converters share check_geometry, which proves that the input has exactly the
 * bytes the size calls for, and unpack, which reads without further bounds checks and so must run
 * after it. They differ only in the two distances they give unpack. cells_to_sheet runs the plain
 * converter on each 128-byte cell and copies the results into a grid. Failures come back as a
 * PlanarError, whose text is built on demand.
 */
#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/util/overload.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

namespace kestrel::import::planar {
namespace {

using kestrel::util::Overload;

}  // namespace

std::string PlanarError::text() const {
    // The visit must cover every alternative of kind, so a new kind of error does not compile
    // until it has a message here.
    return std::visit(
        Overload{
            [](const Geometry& e) {
                return fmt::format("planar image {}\u00d7{}: width must be a multiple of 8", e.width,
                                   e.height);
            },
            [](const Size& e) {
                return fmt::format("planar data has {} bytes, the geometry needs {}", e.length, e.needed);
            },
            [](const Cells& e) {
                return fmt::format("{} bytes are not a whole number of 128-byte cells", e.length);
            },
        },
        kind);
}

namespace {

// Checks the geometry and the input length; gives the bytes of one plane row.
std::expected<std::size_t, PlanarError> check_geometry(std::size_t length, std::uint32_t width,
                                                       std::uint32_t height) {
    // Eight pixels share a byte in each plane, so a width such as 12 would end inside a byte.
    if (width == 0 || height == 0 || width % 8 != 0) {
        return std::unexpected(PlanarError{PlanarError::Geometry{width, height}});
    }
    // At most 4 * 2^29 * 2^32 = 2^63: no overflow in 64 bits.
    const std::uint64_t row_bytes = width / 8;
    // Four planes of one bit per pixel: 16×16 gives 2 row bytes and 4 * 2 * 16 = 128. The length
    // must match exactly; longer input is refused too.
    const std::uint64_t needed = 4 * row_bytes * height;
    if (length != needed) {
        return std::unexpected(PlanarError{PlanarError::Size{length, needed}});
    }
    return row_bytes;
}

// `stride` is the distance between the bytes of two planes at one place, `step` the distance between
// the bytes of two neighbouring groups of eight pixels.
IndexedImage unpack(std::span<const std::uint8_t> in, std::size_t width, std::size_t height,
                    std::size_t stride, std::size_t step) {
    IndexedImage image{.pixels = std::vector<std::uint8_t>(width * height), .width = width, .height = height};
    std::uint8_t* out = image.pixels.data();
    // One group is eight pixels, made from one byte of each plane. The last read is at 4 * groups
    // - 1 in both layouts, which is the last byte check_geometry allowed.
    const std::size_t groups = width * height / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint8_t* at = in.data() + g * step;
        const unsigned p0 = at[0], p1 = at[stride], p2 = at[2 * stride], p3 = at[3 * stride];
        for (unsigned bit = 0; bit < 8; ++bit) {
            // The high bit is the leftmost pixel, and plane n gives bit n of the index. With p0
            // and p1 at 0x80 and the others 0, the first pixel is 3 and the next seven are 0.
            const unsigned shift = 7 - bit;
            *out++ = static_cast<std::uint8_t>(((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) |
                                               (((p2 >> shift) & 1) << 2) | (((p3 >> shift) & 1) << 3));
        }
    }
    return image;
}

}  // namespace

std::expected<IndexedImage, PlanarError> planar_to_pixels(std::span<const std::uint8_t> planes,
                                                          std::uint32_t width, std::uint32_t height) {
    auto row_bytes = check_geometry(planes.size(), width, height);
    if (!row_bytes) return std::unexpected(row_bytes.error());
    // Whole planes follow each other, so the same place in the next plane is one plane size away
    // (32 bytes for 16×16) and the next group is the next byte.
    return unpack(planes, width, height, *row_bytes * height, 1);
}

std::expected<IndexedImage, PlanarError> interleaved_planar_to_pixels(std::span<const std::uint8_t> groups,
                                                                      std::uint32_t width,
                                                                      std::uint32_t height) {
    auto row_bytes = check_geometry(groups.size(), width, height);
    if (!row_bytes) return std::unexpected(row_bytes.error());
    // Here the four plane bytes of a group are neighbours, so group g takes bytes 4g to 4g + 3.
    return unpack(groups, width, height, 1, 4);
}

std::expected<IndexedImage, PlanarError> cells_to_sheet(std::span<const std::uint8_t> cells,
                                                        std::uint16_t columns) {
    if (cells.empty() || cells.size() % cell_bytes != 0) {
        return std::unexpected(PlanarError{PlanarError::Cells{cells.size()}});
    }
    // Zero columns count as one, which also keeps the divisions below from dividing by zero.
    const std::size_t per_row = std::max<std::size_t>(columns, 1);
    const std::size_t count = cells.size() / cell_bytes;
    // Rounds up, so a partly filled last row gets its space: 5 cells at 4 per row give (5 + 3) / 4
    // = 2 rows. The places without a cell keep index 0.
    const std::size_t cell_rows = (count + per_row - 1) / per_row;
    IndexedImage sheet{.pixels = std::vector<std::uint8_t>(per_row * cell_pixels * cell_rows * cell_pixels),
                       .width = per_row * cell_pixels,
                       .height = cell_rows * cell_pixels};
    for (std::size_t i = 0; i < count; ++i) {
        auto cell = planar_to_pixels(cells.subspan(i * cell_bytes, cell_bytes), cell_pixels, cell_pixels);
        if (!cell) return std::unexpected(cell.error());
        const std::size_t x0 = cell_pixels * (i % per_row);
        const std::size_t y0 = cell_pixels * (i / per_row);
        for (std::size_t y = 0; y < cell_pixels; ++y) {
            // Cells lie side by side in the sheet, so a cell's rows are not contiguous there and
            // are copied one at a time.
            std::copy_n(cell->pixels.data() + y * cell_pixels, cell_pixels,
                        sheet.pixels.data() + (y0 + y) * sheet.width + x0);
        }
    }
    return sheet;
}

}  // namespace kestrel::import::planar
