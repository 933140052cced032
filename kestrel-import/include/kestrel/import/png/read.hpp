#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::import::png {

// A decoded PNG: its header fields, the chunk types in file order, PLTE and tRNS as stored, and the rows
// with their filters undone and the filter bytes taken off.
struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    std::uint8_t interlace = 0;
    std::vector<std::string> chunks;
    std::vector<std::uint8_t> palette;
    std::optional<std::vector<std::uint8_t>> transparency;
    std::vector<std::uint8_t> pixels;  // height rows of width x channels bytes
};

// The most image data (filter bytes included) the reader inflates; larger declared sizes are refused
// before anything is allocated.
inline constexpr std::uint64_t max_png_image_bytes = std::uint64_t{1} << 28;

// Reads 8-bit non-interlaced PNGs of colour types 0 (grey), 2 (RGB), 3 (indexed), 4 (grey and alpha) and
// 6 (RGBA), every chunk's CRC checked; any other form is refused with a text.
[[nodiscard]] std::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> file);

// Bytes per pixel of an 8-bit colour type, 0 for a type the reader does not know.
[[nodiscard]] std::size_t png_channels(std::uint8_t colour_type);

}  // namespace kestrel::import::png
