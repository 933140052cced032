/*
 * Checks an indexed image against its size and the 16-colour palette, then hands it to the PNG
 * encoder as an 8-bit palette image, with index 0 transparent on request.
 */
#include "kestrel/import/palette/indexed_png.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "kestrel/import/png/write.hpp"

namespace kestrel::import::palette {

std::expected<std::vector<std::uint8_t>, std::string> encode_indexed_png(const planar::IndexedImage& image,
                                                                         const Palette& palette,
                                                                         bool transparent,
                                                                         png::Deflate deflate) {
    std::size_t area = 0;
    // The overflow test matters because a wrapped product could happen to equal the pixel count.
    if (__builtin_mul_overflow(image.width, image.height, &area) || area != image.pixels.size()) {
        return std::unexpected(
            fmt::format("{} pixels for a {}\u00d7{} image", image.pixels.size(), image.width, image.height));
    }
    const auto bad =
        std::find_if(image.pixels.begin(), image.pixels.end(), [](std::uint8_t v) { return v > 15; });
    if (bad != image.pixels.end()) {
        return std::unexpected(fmt::format("colour index {} outside the 16-colour palette", *bad));
    }
    constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
    // PNG stores each side in 32 bits. The area check does not cover this: a huge width with
    // height 0 has a matching count of 0 pixels.
    if (image.width > u32_max || image.height > u32_max)
        return std::unexpected("number too large to fit in target type");

    // tRNS holds one alpha per index from 0 on, and indices beyond its end are opaque, so a single
    // 0 hides only colour 0.
    static constexpr std::array<std::uint8_t, 1> opaque_except_zero{0};
    const std::array<png::PngChunk, 2> chunks{png::PngChunk{"PLTE", palette},
                                              png::PngChunk{"tRNS", opaque_except_zero}};
    const png::PngHeader header{
        .width = image.width, .height = image.height, .bit_depth = 8, .colour_type = 3};
    // Taking just the first chunk drops tRNS. At one byte per pixel the row length equals the
    // width.
    return png::encode_png(header, std::span(chunks).first(transparent ? 2 : 1), image.pixels, image.width,
                           deflate);
}

}  // namespace kestrel::import::palette
