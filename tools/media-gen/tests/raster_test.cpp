/*
 * Checks the drawing primitives and the PNG writer on tiny images, where single pixels and header
 * bytes can be named.
 */
#include <gtest/gtest.h>

#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Raster, IndexedPngKeepsThePaletteAndMakesIndexZeroTransparent) {
    Image img(3, 2);
    img.set(0, 0, c::ink);
    img.set(2, 1, c::white);
    const Bytes png = encode_indexed_png(img);
    const std::string text(png.begin(), png.end());
    EXPECT_EQ(text.substr(1, 3), "PNG");
    // The signature takes 8 bytes, the chunk's length and type 8, width and height 8, which puts
    // the bit depth at 24.
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 3);  // indexed colour
    const auto plte = text.find("PLTE");
    ASSERT_NE(plte, std::string::npos);
    // The byte before a chunk's type is the low byte of its length, so this comparison works only
    // while the palette stays under 256 bytes.
    EXPECT_EQ(static_cast<std::size_t>(png[plte - 1]), 3u * c::count);
    const auto trns = text.find("tRNS");
    ASSERT_NE(trns, std::string::npos);
    EXPECT_EQ(png[trns - 1], 1);
    EXPECT_EQ(png[trns + 4], 0);
}

TEST(Raster, ShapesStayInsideThePicture) {
    Image img(8, 8);
    disc(img, 0, 0, 20, c::ink);
    line(img, -5, -5, 20, 20, c::white);
    const Point tri[] = {{-10, -10}, {30, 4}, {4, 30}};
    polygon(img, tri, c::gold2);
    // Covers rows -3 to 0, so only the top row of the picture turns red, over the shapes drawn
    // before.
    img.fill_rect(-3, -3, 100, 4, c::red2);
    EXPECT_EQ(img.pixels().size(), 64u);
    EXPECT_EQ(img.at(-1, 0), c::clear);
    EXPECT_EQ(img.at(0, 0), c::red2);
}

TEST(Raster, OutlineRingsOpaquePixels) {
    Image img(5, 5);
    img.set(2, 2, c::white);
    outline(img, c::ink);
    EXPECT_EQ(img.at(2, 1), c::ink);
    EXPECT_EQ(img.at(1, 2), c::ink);
    // Only the four direct neighbours are inked; diagonal ones stay clear.
    EXPECT_EQ(img.at(1, 1), c::clear);
    EXPECT_EQ(img.at(2, 2), c::white);
}

}  // namespace
}  // namespace kestrel::media
