#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::import::png {

// A chunk written between IHDR and the image data (PLTE, tRNS, ...).
struct PngChunk {
    std::string_view type;  // four ASCII letters
    std::span<const std::uint8_t> data;
};

struct PngHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint8_t bit_depth = 8;
    std::uint8_t colour_type = 0;  // 3 indexed, 6 RGBA
};

// Appends one chunk: length, type, data and the CRC of type and data.
void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                      std::span<const std::uint8_t> data);

// A whole non-interlaced PNG: signature, IHDR, `extra`, one IDAT of the rows (each with filter byte 0,
// compressed with zlib's default level) and IEND. `rows` holds `height` rows of `row_bytes` bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(
    const PngHeader& header, std::span<const PngChunk> extra, std::span<const std::uint8_t> rows,
    std::size_t row_bytes);

}  // namespace kestrel::import::png
