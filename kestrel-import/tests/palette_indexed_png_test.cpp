/*
 * Encodes small indexed images as PNG and decodes them again to compare the chunk order, header
 * fields, palette and pixels. A second test feeds images that cannot be encoded and expects an
 * exact message for each, which also shows that the pixel count is checked before the PNG
 * dimensions.
 */
#include "kestrel/import/palette/indexed_png.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/png/read.hpp"

namespace kestrel::import::palette {
namespace {
namespace KESTREL_UNITY_ID {

using planar::IndexedImage;

using Bytes = std::vector<std::uint8_t>;

Palette test_palette() {
    Palette p{};
    // Steps of 5 end at 47 * 5 = 235, so the 48 values fit a byte and stay distinct; a swapped
    // channel or colour would show.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i * 5);
    return p;
}

TEST(IndexedPng, WritesIndicesPaletteAndOptionalTransparency) {
    const IndexedImage image{.pixels = {0, 1, 2, 15, 14, 13}, .width = 3, .height = 2};
    const Palette palette = test_palette();
    struct Case {
        bool transparent;
        std::vector<std::string> chunks;
    };
    // PNG requires tRNS after PLTE and before IDAT, so its place in the list matters.
    const Case cases[] = {
        {false, {"IHDR", "PLTE", "IDAT", "IEND"}},
        {true, {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparent);
        auto png = encode_indexed_png(image, palette, c.transparent);
        ASSERT_TRUE(png.has_value()) << png.error();
        auto back = png::decode_png(*png);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->chunks, c.chunks);
        EXPECT_EQ(back->width, 3u);
        EXPECT_EQ(back->height, 2u);
        EXPECT_EQ(back->bit_depth, 8);
        EXPECT_EQ(back->colour_type, 3);
        EXPECT_EQ(back->interlace, 0);
        EXPECT_EQ(back->palette, Bytes(palette.begin(), palette.end()));
        EXPECT_EQ(back->pixels, image.pixels);
        if (c.transparent) {
            // One alpha byte covers index 0; PNG treats palette entries beyond the end of tRNS as
            // opaque.
            EXPECT_EQ(back->transparency, Bytes{0});
        } else {
            EXPECT_FALSE(back->transparency.has_value());
        }
    }
}

TEST(IndexedPng, RefusesInconsistentImages) {
    constexpr std::size_t big = std::size_t{1} << 32;
    struct Case {
        Bytes pixels;
        std::size_t width, height;
        std::string text;
    };
    // With height 0 the count of 0 pixels matches, so the width of 4294967296 reaches the
    // conversion to a narrower type and fails there. In the third case 17 is reported and not 16,
    // as the first bad pixel wins.
    const Case cases[] = {
        {{0, 1, 2}, 2, 2, "3 pixels for a 2\u00d72 image"},
        {{0, 1, 2, 3, 4}, 2, 2, "5 pixels for a 2\u00d72 image"},
        {{1, 17, 16, 0}, 2, 2, "colour index 17 outside the 16-colour palette"},
        {{16}, 1, 1, "colour index 16 outside the 16-colour palette"},
        // Width times height wraps round to 0 in 64 bits; the pixel count must not match it.
        {{}, big, big, "0 pixels for a 4294967296\u00d74294967296 image"},
        {{}, big, 0, "number too large to fit in target type"},
        {{}, 0, 0, "PNG dimensions 0\u00d70 are outside 1 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IndexedImage image{.pixels = c.pixels, .width = c.width, .height = c.height};
        auto png = encode_indexed_png(image, test_palette(), false);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), c.text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::palette
