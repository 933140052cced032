/*
 * Reads a PNG from memory into unfiltered 8-bit samples. decode_png walks the chunks first,
 * checking each CRC, and gathers the header, palette, transparency and joined IDAT data. Only
 * after IEND does it judge the header, work out the exact size of the image data, inflate it and
 * undo the row filters. Because the size is fixed and capped before inflating, the compressed data
 * cannot decide how much memory is used. Sixteen-bit, sub-byte and interlaced pictures are
 * refused.
 */
#include "kestrel/import/png/read.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>
#include <zlib.h>

namespace kestrel::import::png {

namespace {

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG keeps lengths and dimensions below 2^31; the same limit serves for both here.
constexpr std::uint32_t max_dimension = 0x7FFFFFFF;

// PNG numbers are big-endian. The casts come before the shifts because a byte would otherwise be
// promoted to a signed int, and shifting it by 24 could reach the sign bit.
std::uint32_t read_u32(std::span<const std::uint8_t> at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

bool is_critical(std::string_view type) {
    // Bit 5 of the first letter is its case: 'I' (0x49) has it clear and is critical, 't' (0x74)
    // has it set and is ancillary. A reader may skip only ancillary chunks that it does not know.
    return (static_cast<unsigned char>(type[0]) & 0x20) == 0;
}

// Inflates exactly `size` bytes; less, more, or a broken stream is an error. Both sides are below
// `max_png_image_bytes`, so zlib's 32-bit counters hold them in one call.
std::expected<std::vector<std::uint8_t>, std::string> inflate_exact(std::span<const std::uint8_t> packed,
                                                                    std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);  // one spare byte shows data beyond the last row
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::unexpected("PNG: zlib cannot start inflating");
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call. The counters are read before inflateEnd, and
    // no return stands between inflateInit and inflateEnd, so the zlib state is released on each
    // path.
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    if (produced > size) return std::unexpected("PNG: the image data holds more than its rows");
    // Both tests are needed: a full buffer without the end of the stream means that the checksum
    // at the end was not reached, and an ended stream may still hold too few rows.
    if (status == Z_STREAM_END && produced == size) {
        out.resize(size);
        return out;
    }
    if (status == Z_STREAM_END || status == Z_BUF_ERROR)
        return std::unexpected(fmt::format("PNG: the image data ends after {} of {} bytes", produced, size));
    return std::unexpected(fmt::format("PNG: the image data does not inflate (zlib code {})", status));
}

// Picks the neighbour nearest to left + above - corner. Ties go to a, then b, then c, and the
// order matters, since the encoder chose the same way. For a=10, b=20, c=15 the estimate is 15,
// the distances are 5, 5 and 0, and c is returned.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - int{a});
    const int pb = std::abs(p - int{b});
    const int pc = std::abs(p - int{c});
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the row filters in place order: each row reads the already unfiltered row above.
std::expected<std::vector<std::uint8_t>, std::string> unfilter(const std::vector<std::uint8_t>& data,
                                                               std::size_t rows, std::size_t row_bytes,
                                                               std::size_t bpp) {
    std::vector<std::uint8_t> out(rows * row_bytes);
    for (std::size_t y = 0; y < rows; ++y) {
        // Each input row is one byte longer than an output row, because its filter number comes
        // first.
        const std::uint8_t filter = data[y * (row_bytes + 1)];
        const std::uint8_t* in = data.data() + y * (row_bytes + 1) + 1;
        std::uint8_t* row = out.data() + y * row_bytes;
        const std::uint8_t* up = y > 0 ? row - row_bytes : nullptr;
        for (std::size_t x = 0; x < row_bytes; ++x) {
            // The neighbours come from the output, not from the input, as the filters predict from
            // restored bytes. Neighbours left of the row or above the picture count as 0. `bpp` is
            // the distance to the same channel of the pixel on the left.
            const std::uint8_t a = x >= bpp ? row[x - bpp] : 0;
            const std::uint8_t b = up ? up[x] : 0;
            const std::uint8_t c = up && x >= bpp ? up[x - bpp] : 0;
            std::uint8_t predicted = 0;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = static_cast<std::uint8_t>((int{a} + int{b}) / 2);
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    return std::unexpected(fmt::format("PNG: row {} has the unknown filter {}", y, filter));
            }
            // The sum wraps modulo 256 as the filter demands: 200 + 100 gives 44.
            row[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return out;
}

}  // namespace

// Samples per pixel; 0 marks a colour type that PNG does not define. Type 3 has one because its
// sample is a palette index.
std::size_t png_channels(std::uint8_t colour_type) {
    switch (colour_type) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

std::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> file) {
    if (file.size() < signature.size() || !std::equal(signature.begin(), signature.end(), file.begin()))
        return std::unexpected("PNG: no PNG signature");
    PngImage png;
    std::vector<std::uint8_t> packed;
    bool ended = false;
    std::size_t pos = signature.size();
    while (pos < file.size() && !ended) {
        // A chunk has 12 bytes around its data: length, type and CRC, four each. Checking this
        // first keeps the subtraction below from wrapping.
        if (file.size() - pos < 12)
            return std::unexpected(fmt::format("PNG: truncated chunk at byte {}", pos));
        const std::uint32_t length = read_u32(file.subspan(pos));
        if (length > max_dimension || file.size() - pos - 12 < length)
            return std::unexpected(fmt::format("PNG: truncated chunk at byte {}", pos));
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        const auto data = file.subspan(pos + 8, length);
        uLong crc = crc32(0L, Z_NULL, 0);
        // The CRC covers type and data but not the length field. The length is at most 2^31 - 1,
        // so adding 4 still fits 32 bits.
        crc = crc32(crc, file.data() + pos + 4, static_cast<uInt>(length + 4));
        if (crc != read_u32(file.subspan(pos + 8 + length)))
            return std::unexpected("PNG: bad CRC in " + type);
        if (png.chunks.empty() && type != "IHDR") return std::unexpected("PNG: IHDR is not the first chunk");
        // Skipped ancillary chunks are listed as well, so that a caller such as redeflate_png can
        // see what the decoded image does not carry.
        png.chunks.push_back(type);
        if (type == "IHDR") {
            if (png.chunks.size() != 1) return std::unexpected("PNG: a second IHDR");
            if (length != 13) return std::unexpected(fmt::format("PNG: IHDR of {} bytes", length));
            png.width = read_u32(data);
            png.height = read_u32(data.subspan(4));
            png.bit_depth = data[8];
            png.colour_type = data[9];
            if (data[10] != 0 || data[11] != 0)
                return std::unexpected("PNG: unknown compression or filter method");
            png.interlace = data[12];
        } else if (type == "PLTE") {
            if (length == 0 || length % 3 != 0 || length > 768)
                return std::unexpected(fmt::format("PNG: a palette of {} bytes", length));
            png.palette.assign(data.begin(), data.end());
        } else if (type == "tRNS") {
            png.transparency.emplace(data.begin(), data.end());
        } else if (type == "IDAT") {
            // The image data may be split over several IDAT chunks that form one zlib stream. The
            // cap applies to their sum, which keeps the 32-bit cast in inflate_exact exact.
            if (packed.size() + length > max_png_image_bytes)
                return std::unexpected("PNG: more compressed image data than the reader takes");
            packed.insert(packed.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            // Ends the loop; bytes after IEND are not looked at.
            ended = true;
        } else if (is_critical(type)) {
            return std::unexpected("PNG: unknown critical chunk " + type);
        }
        pos += 12 + std::size_t{length};
    }
    if (png.chunks.empty()) return std::unexpected("PNG: no chunks");
    if (!ended) return std::unexpected("PNG: no IEND chunk");

    const std::size_t channels = png_channels(png.colour_type);
    if (png.bit_depth != 8 || channels == 0)
        return std::unexpected(
            fmt::format("PNG: bit depth {} of colour type {} is not read", png.bit_depth, png.colour_type));
    if (png.interlace != 0) return std::unexpected("PNG: interlaced pictures are not read");
    if (png.width == 0 || png.height == 0 || png.width > max_dimension || png.height > max_dimension)
        return std::unexpected(fmt::format("PNG: a picture of {}\u00d7{} pixels", png.width, png.height));
    if (png.colour_type == 3 && png.palette.empty())
        return std::unexpected("PNG: an indexed picture without PLTE");
    // Both factors are below 2^31 + 4, so the product fits 64 bits.
    const std::uint64_t row_bytes = std::uint64_t{png.width} * channels;
    // One filter byte is added per row: 3×2 RGB pixels need 2 * (9 + 1) = 20 bytes. Even the
    // largest case, (2^31 - 1) * (4 * (2^31 - 1) + 1), stays just under 2^64.
    const std::uint64_t total = std::uint64_t{png.height} * (row_bytes + 1);
    if (total > max_png_image_bytes)
        return std::unexpected(
            fmt::format("PNG: {}\u00d7{} pixels are more than the reader takes", png.width, png.height));
    if (packed.empty()) return std::unexpected("PNG: no image data");

    auto rows = inflate_exact(packed, static_cast<std::size_t>(total));
    if (!rows) return std::unexpected(rows.error());
    // At 8 bits per sample the channel count is also the number of bytes per pixel that the
    // filters step by.
    auto pixels = unfilter(*rows, png.height, static_cast<std::size_t>(row_bytes), channels);
    if (!pixels) return std::unexpected(pixels.error());
    png.pixels = std::move(*pixels);
    return png;
}

}  // namespace kestrel::import::png
