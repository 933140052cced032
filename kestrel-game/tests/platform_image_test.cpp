/*
 * Checks the picture codec from both ends: pixels survive `encode_png` followed by `decode_image`,
 * pictures written by the importer's encoders decode alike however they were compressed, and
 * unusable input gives an error instead of a result.
 */
#include "kestrel/platform/image.hpp"

#include <gtest/gtest.h>

#include "kestrel/import/art/picture.hpp"
#include "kestrel/import/palette/indexed_png.hpp"

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

TEST(Image, PngRoundTripsEveryChannel) {
    Image image{3, 2, {}};
    // 3 x 2 pixels of 4 bytes make 24 values, from 0 to 253 without wrapping, so all differ and a
    // swapped channel or pixel would show. No alpha is 255.
    for (std::uint8_t i = 0; i < 24; ++i)
        image.rgba.push_back(static_cast<std::uint8_t>(i * 11));
    const auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error();
    const auto back = decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, image);
}

// The converter keeps the pictures of the game's in-memory pack with stored image data: the decoder the
// asset store uses reads them as the same pixels as their deflated forms, RGBA and indexed with a
// transparent colour alike.
TEST(Image, ReadsTheConvertersStoredPicturesAsTheirDeflatedForms) {
    namespace png = import::png;
    import::art::RgbaPicture picture(5, 3);
    // A different odd factor for each channel keeps the channels from running alike.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = import::art::rgba(i * 13 % 256, i * 29 % 256, i * 7 % 256, i * 17 % 256);
    const import::planar::IndexedImage indexed{{0, 1, 2, 3, 15, 14, 0, 5}, 4, 2};
    import::palette::Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 5);
    for (const png::Deflate other : {png::Deflate::fast, png::Deflate::standard}) {
        const auto stored = import::art::encode_rgba_png(picture, png::Deflate::stored);
        const auto deflated = import::art::encode_rgba_png(picture, other);
        ASSERT_TRUE(stored && deflated);
        const auto a = decode_image(*stored), b = decode_image(*deflated);
        ASSERT_TRUE(a) << a.error();
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(*a, *b);
        // Equality between the two forms would also hold if both decoded wrongly, so the result is
        // compared with the source pixels too.
        EXPECT_EQ(a->rgba, import::art::picture_bytes(picture));

        const auto stored_indexed =
            import::palette::encode_indexed_png(indexed, palette, true, png::Deflate::stored);
        const auto deflated_indexed = import::palette::encode_indexed_png(indexed, palette, true, other);
        ASSERT_TRUE(stored_indexed && deflated_indexed);
        const auto c = decode_image(*stored_indexed), d = decode_image(*deflated_indexed);
        ASSERT_TRUE(c) << c.error();
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(*c, *d);
        // Byte 3 is the alpha of the first pixel, whose index is 0.
        EXPECT_EQ(c->rgba[3], 0) << "index 0 is transparent";
    }
}

TEST(Image, RefusesWhatItCannotCode) {
    // Begins with the first four bytes of the PNG signature, then departs from it and ends short
    // of its eight.
    const std::vector<std::uint8_t> junk{0x89, 'P', 'N', 'G', 0, 1, 2};
    const auto decoded = decode_image(junk);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
    EXPECT_FALSE(decode_image({}));

    // A 2 x 2 picture needs 16 bytes, so this is one short; the next has a matching byte count but
    // no area.
    EXPECT_FALSE(encode_png(Image{2, 2, std::vector<std::uint8_t>(15)}));
    EXPECT_FALSE(encode_png(Image{0, 0, {}}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
