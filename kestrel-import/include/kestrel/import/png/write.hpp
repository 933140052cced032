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

// How the image data is deflated. Stored blocks cost one copy: for pictures that are inflated again in the
// same process, such as the converted pack the game keeps in memory. `fast`, zlib's level 5, is for the
// converted files kept on disk: on the remake map pictures it takes about half the time of `standard`,
// zlib's default level, for a tenth more bytes (level 1 would give half as many again).
enum class Deflate : std::uint8_t { stored, fast, standard };

// A whole non-interlaced PNG: signature, IHDR, `extra`, one IDAT of the rows (each with filter byte 0,
// deflated as `deflate` says) and IEND. `rows` holds `height` rows of `row_bytes` bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(
    const PngHeader& header, std::span<const PngChunk> extra, std::span<const std::uint8_t> rows,
    std::size_t row_bytes, Deflate deflate = Deflate::standard);

// The same picture with its image data deflated again as `deflate` says: the header, the PLTE and tRNS
// chunks and the pixels stay as they are. Only the forms `decode_png` reads and no other chunks than
// those are taken.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> redeflate_png(
    std::span<const std::uint8_t> file, Deflate deflate);

// The form of a converted picture kept on disk: a PNG whose image data begins with a stored block (as
// `Deflate::stored` writes it) deflated again as `fast`; any other bytes as they are.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> deflated_for_disk(
    std::vector<std::uint8_t> file);

}  // namespace kestrel::import::png
