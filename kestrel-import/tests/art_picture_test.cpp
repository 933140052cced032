/*
 * Pins the pixel arithmetic and picture operations by comparing small hand-computed pictures with
 * exact results. Blending is tested first on single packed colours, then on a whole stamp laid
 * over a canvas, where clipping comes in. The pictures store their pixels row by row, so the
 * expected vectors read as rows laid end to end.
 */
#include "kestrel/import/art/picture.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace kestrel::import::art {
namespace {
namespace KESTREL_UNITY_ID {

TEST(ArtPicture, AlphaOverFollowsTheIntegerRule) {
    struct Case {
        const char* name;
        std::uint32_t source, destination, expected;
    };
    // Quotients are cut, not rounded: in the half over opaque case green is (0 * 128 + 127 * 100)
    // / 255 = 49.8, giving 49, and blue is (255 * 128 + 12700) / 255 = 177.8, giving 177.
    const Case cases[] = {
        {"transparent source keeps the destination", rgba(1, 2, 3, 0), rgba(9, 8, 7, 100),
         rgba(9, 8, 7, 100)},
        {"opaque source replaces", rgba(1, 2, 3, 255), rgba(9, 8, 7, 0), rgba(1, 2, 3, 255)},
        // t = 127 * 255, a = 128 + 127 = 255; red (200 * 128 + 127 * 100) / 255 = 150
        {"half over opaque", rgba(200, 0, 255, 128), rgba(100, 100, 100, 255), rgba(150, 49, 177, 255)},
        // Over nothing the source keeps its colour and alpha.
        {"half over transparent", rgba(200, 10, 255, 128), rgba(100, 100, 100, 0), rgba(200, 10, 255, 128)},
        // t = 155 * 50 = 7750, a = 100 + 30 = 130; red (255 * 100 + 7750 * 10 / 255) / 130 = (25500 + 303) /
        // 130
        {"partial over partial", rgba(255, 0, 0, 100), rgba(10, 20, 30, 50), rgba(198, 4, 7, 130)},
        {"black shadow over ground", rgba(0, 0, 0, 70), rgba(120, 90, 60, 255), rgba(87, 65, 43, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alpha_over(c.source, c.destination), c.expected);
    }
}

TEST(ArtPicture, BlendClipsToTheCanvas) {
    RgbaPicture canvas(3, 2, rgba(0, 0, 0));
    RgbaPicture stamp(2, 2, rgba(255, 255, 255));
    stamp.at(0, 0) = 0;  // transparent corner
    struct Case {
        std::int64_t x, y;
        std::vector<std::uint32_t> expected;  // rows of the canvas, 1 for white
    };
    const std::uint32_t W = rgba(255, 255, 255), B = rgba(0, 0, 0);
    // Three pixels make a canvas row. At -1,-1 only the stamp's lower right pixel lands inside, at
    // index 0; at 2,0 the stamp's left column falls on canvas column 2, its transparent corner
    // leaves index 2 black and the pixel below turns index 5 white.
    const Case cases[] = {
        {0, 0, {B, W, B, W, W, B}},   {2, 1, {B, B, B, B, B, B}},  // only the transparent corner lands inside
        {-1, -1, {W, B, B, B, B, B}}, {2, 0, {B, B, B, B, B, W}},
        {3, 0, {B, B, B, B, B, B}},   {-2, 0, {B, B, B, B, B, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        RgbaPicture out = canvas;
        blend_picture(out, stamp, c.x, c.y);
        EXPECT_EQ(out.pixels, c.expected);
    }
}

TEST(ArtPicture, MirrorsAndCrops) {
    RgbaPicture p(3, 2);
    for (std::uint32_t k = 0; k < 6; ++k)
        p.pixels[k] = k;
    EXPECT_EQ(mirror_picture(p).pixels, (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3}));
    // With rows 0 1 2 and 3 4 5, two columns from column 1 give 1 2 and 4 5.
    const RgbaPicture cut = crop_picture(p, 1, 0, 2, 2);
    EXPECT_EQ(cut.width, 2u);
    EXPECT_EQ(cut.height, 2u);
    EXPECT_EQ(cut.pixels, (std::vector<std::uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(crop_picture(p, 2, 1, 1, 1).pixels, std::vector<std::uint32_t>{5});
}

TEST(ArtPicture, RgbaWriterRefusesSizesBeyond32Bits) {
    struct Case {
        std::uint64_t w, h;
        std::string text;
    };
    const Case cases[] = {
        {std::uint64_t{1} << 32, 0, "number too large to fit in target type"},
        {0, std::uint64_t{1} << 32, "number too large to fit in target type"},
        {0, 1, "PNG dimensions 0\u00d71 are outside 1 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sizes are set by hand without any pixels, so the refusal must come from the sizes
        // alone. A side of 2^32 is reported as too large even though the other side is zero.
        RgbaPicture p;
        p.width = c.w;
        p.height = c.h;
        auto png = encode_rgba_png(p);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), c.text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::art
