#pragma once

// Test side: the check of a portrait written from a picture of visage_writer.hpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "kestrel/import/png/read.hpp"
#include "support/visage_writer.hpp"

namespace kestrel::import::testing {

// Checks that `png` is `picture` drawn in the test palette, without transparency.
inline void expect_visage_png(std::span<const std::uint8_t> png, const VisagePicture& picture) {
    auto back = png::decode_png(png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, picture.width);
    EXPECT_EQ(back->height, picture.height);
    const palette::Palette palette = test_palette();
    EXPECT_EQ(back->palette, std::vector<std::uint8_t>(palette.begin(), palette.end()));
    EXPECT_FALSE(back->transparency.has_value());
    EXPECT_EQ(back->pixels, picture.pixels);
}

}  // namespace kestrel::import::testing
