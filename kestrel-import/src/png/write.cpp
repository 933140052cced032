#include "kestrel/import/png/write.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

namespace kestrel::import::png {

namespace {

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest width or height that a PNG may declare.
constexpr std::uint64_t max_dimension = 0x7FFFFFFF;

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// zlib's length types are `unsigned long`, 32 bits on 64-bit Windows.
bool fits_zlib(std::uint64_t n) {
    return n <= std::numeric_limits<uLong>::max();
}

}  // namespace

void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                      std::span<const std::uint8_t> data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // Type and data together are below 2^31 bytes for any chunk a PNG may hold.
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    append_u32(out, static_cast<std::uint32_t>(crc));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngHeader& header,
                                                                 std::span<const PngChunk> extra,
                                                                 std::span<const std::uint8_t> rows,
                                                                 std::size_t row_bytes) {
    if (header.width == 0 || header.height == 0 || header.width > max_dimension ||
        header.height > max_dimension) {
        return std::unexpected(fmt::format("PNG dimensions {}\u00d7{} are outside 1 to {}", header.width,
                                           header.height, max_dimension));
    }
    if (row_bytes == 0 || rows.size() / row_bytes != header.height || rows.size() % row_bytes != 0) {
        return std::unexpected(fmt::format("{} bytes of image data for {} rows of {} bytes", rows.size(),
                                           header.height, row_bytes));
    }
    for (const PngChunk& chunk : extra) {
        if (chunk.type.size() != 4 || chunk.data.size() > max_dimension) {
            return std::unexpected(
                fmt::format("PNG chunk `{}` of {} bytes cannot be written", chunk.type, chunk.data.size()));
        }
    }

    std::vector<std::uint8_t> filtered;
    filtered.reserve(rows.size() + header.height);
    for (std::size_t y = 0; y < header.height; ++y) {
        filtered.push_back(0);
        const auto row = rows.subspan(y * row_bytes, row_bytes);
        filtered.insert(filtered.end(), row.begin(), row.end());
    }
    if (!fits_zlib(filtered.size())) {
        return std::unexpected(
            fmt::format("{} bytes of image data are too many to compress", filtered.size()));
    }
    uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packed_size);
    const int status = compress2(packed.data(), &packed_size, filtered.data(),
                                 static_cast<uLong>(filtered.size()), Z_DEFAULT_COMPRESSION);
    if (status != Z_OK) return std::unexpected(fmt::format("zlib compression failed (code {})", status));
    packed.resize(packed_size);
    if (packed.size() > max_dimension) {
        return std::unexpected(fmt::format("{} compressed bytes do not fit in one PNG chunk", packed.size()));
    }

    std::vector<std::uint8_t> out(signature.begin(), signature.end());
    std::vector<std::uint8_t> ihdr;
    append_u32(ihdr, static_cast<std::uint32_t>(header.width));
    append_u32(ihdr, static_cast<std::uint32_t>(header.height));
    ihdr.insert(ihdr.end(), {header.bit_depth, header.colour_type, 0, 0, 0});
    append_png_chunk(out, "IHDR", ihdr);
    for (const PngChunk& chunk : extra)
        append_png_chunk(out, chunk.type, chunk.data);
    append_png_chunk(out, "IDAT", packed);
    append_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace kestrel::import::png
