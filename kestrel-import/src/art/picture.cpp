/*
 * Works on pictures that hold one 32-bit value a pixel with red in the low byte: lays one over
 * another, mirrors them, cuts parts out, and moves pixels in and out of PNG form. Only
 * blend_picture changes a picture in place; the rest leave their input alone and return a new
 * result. On the way out encode_rgba_png takes its rows from picture_bytes, which gives red,
 * green, blue, alpha in that order on little-endian and big-endian machines alike.
 */
#include "kestrel/import/art/picture.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "kestrel/import/png/write.hpp"

namespace kestrel::import::art {

// Clips the loop instead of testing each pixel. A picture 32 wide at x = -5 on a canvas 100 wide
// gives x0 = 5 and x1 = 32, so its columns 5..31 land on canvas columns 0..26. A picture wholly
// outside gives x1 <= x0 or y1 <= y0 and draws nothing.
void blend_picture(RgbaPicture& canvas, const RgbaPicture& picture, std::int64_t x, std::int64_t y) {
    const auto cw = static_cast<std::int64_t>(canvas.width);
    const auto ch = static_cast<std::int64_t>(canvas.height);
    const auto pw = static_cast<std::int64_t>(picture.width);
    const auto ph = static_cast<std::int64_t>(picture.height);
    const std::int64_t x0 = std::max<std::int64_t>(0, -x), x1 = std::min(pw, cw - x);
    const std::int64_t y0 = std::max<std::int64_t>(0, -y), y1 = std::min(ph, ch - y);
    for (std::int64_t py = y0; py < y1; ++py)
        for (std::int64_t px = x0; px < x1; ++px) {
            std::uint32_t& d =
                canvas.at(static_cast<std::uint64_t>(x + px), static_cast<std::uint64_t>(y + py));
            d = alpha_over(picture.at(static_cast<std::uint64_t>(px), static_cast<std::uint64_t>(py)), d);
        }
}

RgbaPicture mirror_picture(const RgbaPicture& picture) {
    RgbaPicture out = picture;
    for (std::uint64_t y = 0; y < out.height; ++y) {
        auto row = out.pixels.begin() + static_cast<std::ptrdiff_t>(y * out.width);
        std::reverse(row, row + static_cast<std::ptrdiff_t>(out.width));
    }
    return out;
}

// The rectangle must lie inside the picture, as nothing is clipped here: with x + w past the
// width, a row's copy would run on into the next row's pixels.
RgbaPicture crop_picture(const RgbaPicture& picture, std::uint64_t x, std::uint64_t y, std::uint64_t w,
                         std::uint64_t h) {
    RgbaPicture out(w, h);
    for (std::uint64_t row = 0; row < h; ++row) {
        const auto from = picture.pixels.begin() + static_cast<std::ptrdiff_t>((y + row) * picture.width + x);
        std::copy(from, from + static_cast<std::ptrdiff_t>(w),
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(row * w));
    }
    return out;
}

RgbaPicture pixels_to_rgba(const png::PngImage& image) {
    RgbaPicture out(image.width, image.height);
    // At least 1, so that the division below has no zero divisor. The steps of p in the switch
    // must agree with this count.
    const std::size_t channels = std::max<std::size_t>(png::png_channels(image.colour_type), 1);
    // A hand-made image with fewer bytes than its size leaves the rest transparent.
    const std::size_t count = std::min(out.pixels.size(), image.pixels.size() / channels);
    const std::uint8_t* p = image.pixels.data();
    for (std::uint32_t& pixel : std::span(out.pixels).first(count)) {
        switch (image.colour_type) {
            case 6:
                pixel = rgba(p[0], p[1], p[2], p[3]);
                p += 4;
                break;
            case 2:
                pixel = rgba(p[0], p[1], p[2]);
                p += 3;
                break;
            case 4:
                pixel = rgba(p[0], p[0], p[0], p[1]);
                p += 2;
                break;
            default:
                pixel = rgba(p[0], p[0], p[0]);
                p += 1;
                break;
        }
    }
    return out;
}

std::vector<std::uint8_t> picture_bytes(const RgbaPicture& picture) {
    std::vector<std::uint8_t> bytes;
    if constexpr (std::endian::native == std::endian::little) {
        // Red in the low byte is already the first byte in memory.
        bytes.resize(picture.pixels.size() * 4);
        // memcpy may not be given a null pointer even for zero bytes, and an empty vector's data()
        // may be null.
        if (!bytes.empty()) std::memcpy(bytes.data(), picture.pixels.data(), bytes.size());
        return bytes;
    }
    bytes.reserve(picture.pixels.size() * 4);
    for (std::uint32_t pixel : picture.pixels)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(pixel >> shift));
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(const RgbaPicture& picture,
                                                                      png::Deflate deflate) {
    // The PNG header stores each side in 32 bits, so a larger side is refused before any rows are
    // built.
    if (picture.width >= (std::uint64_t{1} << 32) || picture.height >= (std::uint64_t{1} << 32))
        return std::unexpected("number too large to fit in target type");
    const std::vector<std::uint8_t> rows = picture_bytes(picture);
    const png::PngHeader header{
        .width = picture.width, .height = picture.height, .bit_depth = 8, .colour_type = 6};
    return png::encode_png(header, {}, rows, static_cast<std::size_t>(picture.width * 4), deflate);
}

}  // namespace kestrel::import::art
