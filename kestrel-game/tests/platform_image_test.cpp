#include "kestrel/platform/image.hpp"

#include <gtest/gtest.h>

namespace kestrel::platform {
namespace {

TEST(Image, PngRoundTripsEveryChannel) {
    Image image{3, 2, {}};
    for (std::uint8_t i = 0; i < 24; ++i)
        image.rgba.push_back(static_cast<std::uint8_t>(i * 11));
    const auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error();
    const auto back = decode_image(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, image);
}

TEST(Image, RefusesWhatItCannotCode) {
    const std::vector<std::uint8_t> junk{0x89, 'P', 'N', 'G', 0, 1, 2};
    const auto decoded = decode_image(junk);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
    EXPECT_FALSE(decode_image({}));

    EXPECT_FALSE(encode_png(Image{2, 2, std::vector<std::uint8_t>(15)}));
    EXPECT_FALSE(encode_png(Image{0, 0, {}}));
}

}  // namespace
}  // namespace kestrel::platform
