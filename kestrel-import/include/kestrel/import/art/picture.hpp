#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kestrel/import/png/read.hpp"
#include "kestrel/import/png/write.hpp"

namespace kestrel::import::art {

// Pixels row by row, one value a pixel with red in the low byte, then green, blue and alpha, so the bytes
// in memory read R, G, B, A.
struct RgbaPicture {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint32_t> pixels;

    RgbaPicture() = default;
    RgbaPicture(std::uint64_t w, std::uint64_t h, std::uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}

    std::uint32_t& at(std::uint64_t x, std::uint64_t y) {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    bool operator==(const RgbaPicture&) const = default;
};

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

// `source` over `destination` in integers: a transparent source leaves the destination, an opaque one
// replaces it, and a partial one mixes the two by the destination's remaining coverage, every division
// truncating.
constexpr std::uint32_t alpha_over(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t sa = source >> 24;
    if (sa == 0) return destination;
    if (sa == 255) return source | 0xFF000000u;
    const std::uint32_t da = destination >> 24;
    const std::uint32_t t = (255 - sa) * da;
    const std::uint32_t a = sa + t / 255;
    std::uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = source >> shift & 0xFF;
        const std::uint32_t d = destination >> shift & 0xFF;
        out |= (s * sa + t * d / 255) / a << shift;
    }
    return out;
}

// Draws `picture` with its top-left corner at (x, y) of `canvas` by `alpha_over`, leaving out the pixels
// that fall outside the canvas.
void blend_picture(RgbaPicture& canvas, const RgbaPicture& picture, std::int64_t x, std::int64_t y);

// Each row reversed.
[[nodiscard]] RgbaPicture mirror_picture(const RgbaPicture& picture);

// The w x h rectangle at (x, y); the caller keeps it inside the picture.
[[nodiscard]] RgbaPicture crop_picture(const RgbaPicture& picture, std::uint64_t x, std::uint64_t y,
                                       std::uint64_t w, std::uint64_t h);

// RGBA is copied, RGB gets alpha 255, grey with alpha gives (g, g, g, a), and every other form is read as
// one grey byte a pixel (an indexed picture shows its indices).
[[nodiscard]] RgbaPicture pixels_to_rgba(const png::PngImage& image);

// The pixels as bytes, R, G, B, A, row by row, whatever the machine's byte order.
[[nodiscard]] std::vector<std::uint8_t> picture_bytes(const RgbaPicture& picture);

// A non-interlaced 8-bit RGBA PNG of the picture.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(
    const RgbaPicture& picture, png::Deflate deflate = png::Deflate::standard);

}  // namespace kestrel::import::art
