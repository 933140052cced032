/*
 * Writes PNG files from raw rows and compresses existing ones again. encode_png checks its input,
 * puts a filter byte before each row, compresses the result and lays out IHDR, the extra chunks,
 * one IDAT and IEND through append_png_chunk. redeflate_png feeds a decoded file back into
 * encode_png and refuses if a chunk would get lost. deflated_for_disk looks only at the first IDAT
 * chunk and calls redeflate_png when that begins with a stored block; other input comes back as it
 * was.
 */
#include "kestrel/import/png/write.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <zlib.h>

#include "kestrel/import/png/read.hpp"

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
    // Where uLong has 32 bits, a larger count would be cut off silently by the casts in
    // encode_png.
    return n <= std::numeric_limits<uLong>::max();
}

int zlib_level(Deflate deflate) {
    switch (deflate) {
        case Deflate::stored:
            return Z_NO_COMPRESSION;
        case Deflate::fast:
            return 5;
        // The standard setting leaves the switch and takes zlib's own default level.
        case Deflate::standard:
            break;
    }
    return Z_DEFAULT_COMPRESSION;
}

}  // namespace

// Appends length, type, data and CRC. It checks nothing itself: the type must have four characters
// and the data must fit PNG's 31-bit length, which encode_png tests before it calls.
void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                      std::span<const std::uint8_t> data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    // Marks the place after the length field, since the CRC starts at the type.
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
                                                                 std::size_t row_bytes, Deflate deflate) {
    if (header.width == 0 || header.height == 0 || header.width > max_dimension ||
        header.height > max_dimension) {
        return std::unexpected(fmt::format("PNG dimensions {}\u00d7{} are outside 1 to {}", header.width,
                                           header.height, max_dimension));
    }
    // Dividing avoids the overflow that row_bytes * height could have. The remainder is tested
    // too: 20 bytes in rows of 6 divide to 3, yet 2 bytes are left over. The test for zero must
    // come first.
    if (row_bytes == 0 || rows.size() / row_bytes != header.height || rows.size() % row_bytes != 0) {
        return std::unexpected(fmt::format("{} bytes of image data for {} rows of {} bytes", rows.size(),
                                           header.height, row_bytes));
    }
    // Bad extra chunks are found before the costly compression, not while the file is being put
    // together.
    for (const PngChunk& chunk : extra) {
        if (chunk.type.size() != 4 || chunk.data.size() > max_dimension) {
            return std::unexpected(
                fmt::format("PNG chunk `{}` of {} bytes cannot be written", chunk.type, chunk.data.size()));
        }
    }

    std::vector<std::uint8_t> filtered;
    filtered.reserve(rows.size() + header.height);
    for (std::size_t y = 0; y < header.height; ++y) {
        // Filter 0 means that the row is stored as it is, so the rows need no prediction.
        filtered.push_back(0);
        const auto row = rows.subspan(y * row_bytes, row_bytes);
        filtered.insert(filtered.end(), row.begin(), row.end());
    }
    if (!fits_zlib(filtered.size())) {
        return std::unexpected(
            fmt::format("{} bytes of image data are too many to compress", filtered.size()));
    }
    // compressBound gives the worst case, so the buffer is large enough for any input. compress2
    // takes packed_size as the capacity and changes it to the real length, to which the buffer is
    // then cut.
    uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packed_size);
    const int status = compress2(packed.data(), &packed_size, filtered.data(),
                                 static_cast<uLong>(filtered.size()), zlib_level(deflate));
    if (status != Z_OK) return std::unexpected(fmt::format("zlib compression failed (code {})", status));
    packed.resize(packed_size);
    // The output goes into a single IDAT chunk, so it must fit one chunk's length field.
    if (packed.size() > max_dimension) {
        return std::unexpected(fmt::format("{} compressed bytes do not fit in one PNG chunk", packed.size()));
    }

    std::vector<std::uint8_t> out(signature.begin(), signature.end());
    std::vector<std::uint8_t> ihdr;
    append_u32(ihdr, static_cast<std::uint32_t>(header.width));
    append_u32(ihdr, static_cast<std::uint32_t>(header.height));
    // After depth and colour type come compression method 0, filter method 0 and no interlacing,
    // 13 bytes in all with the two dimensions.
    ihdr.insert(ihdr.end(), {header.bit_depth, header.colour_type, 0, 0, 0});
    append_png_chunk(out, "IHDR", ihdr);
    // Extra chunks stand before IDAT, where a decoder needs the palette and the transparency.
    // Their order is the caller's.
    for (const PngChunk& chunk : extra)
        append_png_chunk(out, chunk.type, chunk.data);
    append_png_chunk(out, "IDAT", packed);
    append_png_chunk(out, "IEND", {});
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> redeflate_png(std::span<const std::uint8_t> file,
                                                                    Deflate deflate) {
    auto image = decode_png(file);
    if (!image) return std::unexpected(std::move(image.error()));
    // The decoded image holds only the contents of these five types. Any other chunk, such as a
    // text chunk, would vanish without a sign, so it is an error instead.
    for (const std::string& type : image->chunks)
        if (type != "IHDR" && type != "PLTE" && type != "tRNS" && type != "IDAT" && type != "IEND")
            return std::unexpected(fmt::format("PNG chunk `{}` would be lost", type));
    std::vector<PngChunk> extra;
    // PLTE goes before tRNS, as PNG requires when both are there.
    if (!image->palette.empty()) extra.push_back({"PLTE", image->palette});
    if (image->transparency) extra.push_back({"tRNS", *image->transparency});
    const PngHeader header{.width = image->width,
                           .height = image->height,
                           .bit_depth = image->bit_depth,
                           .colour_type = image->colour_type};
    // Decoded pictures have 8 bits per sample, so width times channels is the row length in bytes.
    return encode_png(header, extra, image->pixels,
                      std::size_t{image->width} * png_channels(image->colour_type), deflate);
}

std::expected<std::vector<std::uint8_t>, std::string> deflated_for_disk(std::vector<std::uint8_t> file) {
    // The first IDAT chunk: the signature, then chunks of length, type, data and CRC.
    std::size_t pos = signature.size();
    // Input that is not a PNG goes back unchanged and is no error.
    if (file.size() < pos || !std::equal(signature.begin(), signature.end(), file.begin())) return file;
    // pos never passes the end, because the length is checked before each step; the subtraction
    // therefore cannot wrap. A file that breaks off or has no IDAT is returned as it is.
    while (file.size() - pos >= 12) {
        const std::uint32_t length = std::uint32_t{file[pos]} << 24 | std::uint32_t{file[pos + 1]} << 16 |
                                     std::uint32_t{file[pos + 2]} << 8 | file[pos + 3];
        if (file.size() - pos - 12 < length) return file;
        if (std::string_view(reinterpret_cast<const char*>(file.data() + pos + 4), 4) == "IDAT") {
            // After the two bytes of the zlib header, bits 1 and 2 of the first block give its type; 0 is
            // stored.
            const bool stored = length >= 3 && (file[pos + 10] & 0x06) == 0;
            if (!stored) return file;
            // From here a failure is passed on, for example when the file has a chunk that
            // redeflate_png would lose.
            return redeflate_png(file, Deflate::fast);
        }
        pos += 12 + std::size_t{length};
    }
    return file;
}

}  // namespace kestrel::import::png
