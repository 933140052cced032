/*
 * Turns the bytes of a PNG into a plain structure that a test can compare field by field, or into
 * a text naming the first thing that failed. One pass over the chunks fills the header fields and
 * joins the compressed data. The chunk order, the pixel format and the rows are judged after that
 * pass, because they need the full chunk list and the joined data.
 */
#pragma once

// Test side: reads back the PNG files that the encoders write. It walks the chunks, checks every CRC,
// inflates the image data and takes the filter byte off each row (only filter 0 is understood).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

namespace kestrel::import::testing {

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    std::uint8_t interlace = 0;
    std::vector<std::string> chunks;  // chunk types in file order
    std::vector<std::uint8_t> palette;
    // Stays unset when there is no tRNS chunk; a chunk of length zero gives an empty vector
    // instead.
    std::optional<std::vector<std::uint8_t>> transparency;
    std::vector<std::uint8_t> pixels;  // the rows without their filter bytes
};

inline std::expected<PngImage, std::string> read_png(std::span<const std::uint8_t> file) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin()))
        return std::unexpected("no PNG signature");
    // Reads big-endian without a bounds check, so the size checks must come before each use. The
    // top byte is widened to unsigned before its shift, so 0x80 or more does not land in the sign
    // bit of an int.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
               file[at + 3];
    };
    PngImage png;
    std::vector<std::uint8_t> packed;
    std::size_t pos = 8;
    while (pos < file.size()) {
        if (file.size() - pos < 12) return std::unexpected("truncated chunk header");
        const std::uint32_t length = u32(pos);
        // The check above leaves at least 12 bytes, so this subtraction cannot wrap below zero.
        if (file.size() - pos - 12 < length) return std::unexpected("truncated chunk");
        const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
        const auto data = file.subspan(pos + 8, length);
        uLong crc = crc32(0L, Z_NULL, 0);
        // The CRC covers the type and the data but not the length field, hence the start at 4 and
        // the 4 extra bytes.
        crc = crc32(crc, file.data() + pos + 4, length + 4);
        if (crc != u32(pos + 8 + length)) return std::unexpected("bad CRC in " + type);
        png.chunks.push_back(type);
        if (type == "IHDR") {
            if (length != 13) return std::unexpected("IHDR of " + std::to_string(length) + " bytes");
            png.width = u32(pos + 8);
            png.height = u32(pos + 12);
            png.bit_depth = data[8];
            png.colour_type = data[9];
            if (data[10] != 0 || data[11] != 0)
                return std::unexpected("unknown compression or filter method");
            png.interlace = data[12];
        } else if (type == "PLTE") {
            png.palette.assign(data.begin(), data.end());
        } else if (type == "tRNS") {
            png.transparency.emplace(data.begin(), data.end());
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so it is inflated only once
            // all are joined.
            packed.insert(packed.end(), data.begin(), data.end());
        }
        pos += 12 + length;
    }
    // A file of just the signature arrives here with no chunks. The loop does not stop at IEND, so
    // a chunk after it is caught by the next check.
    if (png.chunks.empty() || png.chunks.front() != "IHDR")
        return std::unexpected("IHDR is not the first chunk");
    if (png.chunks.back() != "IEND") return std::unexpected("IEND is not the last chunk");
    if (png.bit_depth != 8 || (png.colour_type != 3 && png.colour_type != 6)) {
        return std::unexpected("only 8-bit indexed and RGBA pictures are read");
    }
    const std::size_t row_bytes = std::size_t{png.width} * (png.colour_type == 6 ? 4 : 1);
    const std::size_t expected = std::size_t{png.height} * (row_bytes + 1);
    // A 3 x 2 indexed picture expects 2 * (3 + 1) = 8 bytes and gets room for 9: a ninth byte
    // makes the sizes differ, and still more makes uncompress fail.
    std::vector<std::uint8_t> rows(expected + 1);  // one spare byte shows data beyond the last row
    uLongf got = rows.size();
    if (uncompress(rows.data(), &got, packed.data(), packed.size()) != Z_OK)
        return std::unexpected("inflate failed");
    if (got != expected) return std::unexpected("image data of " + std::to_string(got) + " bytes");
    for (std::size_t y = 0; y < png.height; ++y) {
        const std::uint8_t* row = rows.data() + y * (row_bytes + 1);
        if (row[0] != 0) return std::unexpected("row filter " + std::to_string(row[0]));
        png.pixels.insert(png.pixels.end(), row + 1, row + 1 + row_bytes);
    }
    return png;
}

}  // namespace kestrel::import::testing
