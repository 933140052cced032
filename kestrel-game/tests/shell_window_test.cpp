/*
 * Checks the window settings and the icon drawn in code, down to single pixels. The same
 * window_icon picture is looked at in three ways: as the icons listed in window_config, directly
 * by colour and position, and unpacked from the bytes of program_icon_file. Small helpers read a
 * pixel's colour, collect a picture's colours and read little-endian numbers, so the tests need no
 * image library.
 */
#include "kestrel/game/shell/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

namespace kestrel::game::shell {
namespace {
namespace KESTREL_UNITY_ID {

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kBlue{28, 47, 120};
constexpr Rgb kEdge{20, 34, 90};
constexpr Rgb kCream{232, 217, 168};
constexpr Rgb kGold{184, 160, 96};
constexpr Rgb kRed{200, 64, 47};
constexpr Rgb kShade{150, 44, 34};

// Rows run from the top with four bytes per pixel: in a picture 16 wide, pixel (3, 2) starts at
// byte (2 * 16 + 3) * 4 = 140. Alpha is left out, and x and y must lie inside the picture, as
// nothing checks them.
Rgb at(const platform::Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Comparing whole sets catches a missing colour as well as a stray one, such as a blended pixel at
// an edge.
std::set<Rgb> colours_of(const platform::Image& image) {
    std::set<Rgb> out;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            out.insert(at(image, x, y));
    return out;
}

TEST(WindowConfig, TitleSizeAndIcons) {
    const platform::WindowConfig config = window_config();
    EXPECT_EQ(config.title, "Vardenholm Ascendant");
    EXPECT_EQ(config.width, 1440u);
    EXPECT_EQ(config.height, 810u);
    EXPECT_TRUE(config.resizable);
    EXPECT_EQ(config.min_width, 480u) << "the canvas at factor 1";
    EXPECT_EQ(config.min_height, 270u);
    EXPECT_TRUE(config.vsync);
    // Stops the test on a wrong count, because the loop below indexes three icons.
    ASSERT_EQ(config.icons.size(), 3u);
    const std::uint32_t sizes[] = {16, 32, 64};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(sizes[i]);
        const platform::Image& icon = config.icons[i];
        EXPECT_EQ(icon.width, sizes[i]);
        EXPECT_EQ(icon.height, sizes[i]);
        EXPECT_EQ(icon.rgba.size(), std::size_t{sizes[i]} * sizes[i] * 4);  // 1,024, 4,096 and 16,384 bytes
        // Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
        for (std::size_t p = 3; p < icon.rgba.size(); p += 4)
            ASSERT_EQ(icon.rgba[p], 255) << "opaque";
    }
}

TEST(WindowIcon, TheSmallestKeepsToThreeColoursTheOthersUseAllSix) {
    EXPECT_EQ(colours_of(window_icon(16)), (std::set<Rgb>{kBlue, kCream, kRed}));
    for (std::uint32_t size : {32u, 64u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(colours_of(window_icon(size)), (std::set<Rgb>{kBlue, kEdge, kCream, kGold, kRed, kShade}));
    }
}

// The pennant flies to the right of the pole, with its emblem on it and the tail cut at its end.
TEST(WindowIcon, PoleAndPennantAtEverySize) {
    for (std::uint32_t size : {16u, 32u, 64u}) {
        SCOPED_TRACE(size);
        const platform::Image icon = window_icon(size);
        // Positions are given on a 32 by 32 grid and scaled to the icon, cutting off the fraction:
        // 7.5 becomes column 3 at size 16, 7 at 32 and 15 at 64.
        const auto u = [size](float design) {
            return static_cast<std::uint32_t>(design * static_cast<float>(size) / 32);
        };
        EXPECT_EQ(at(icon, u(7.5f), u(22)), kCream) << "the pole below the pennant";
        EXPECT_EQ(at(icon, u(13.5f), u(11.5f)), kCream) << "the emblem";
        EXPECT_EQ(at(icon, u(18), u(8)), kRed);
        EXPECT_EQ(at(icon, u(25), u(12)), kBlue) << "the swallow tail's notch";
        EXPECT_EQ(at(icon, u(4), u(12)), kBlue) << "left of the pole";
        EXPECT_EQ(at(icon, 0, 0), kCream) << "the frame's lit corner";
    }
}

// Reads width bytes, lowest first, by starting at the highest: 00 01 gives 1 * 256 + 0 = 256. The
// width may be at most 4 to fit the result, and at() throws when the file is too short.
std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Read back as Windows reads an .ico: every entry is the window's own picture at its size, bottom-up BGRA
// with a clear mask, and the directory's sizes and offsets lead to it.
TEST(ProgramIcon, TheIcoFileHoldsTheWindowIconAtEachSize) {
    const std::vector<std::uint8_t> file = program_icon_file();
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(le(file, 0, 2), 0u);
    EXPECT_EQ(le(file, 2, 2), 1u) << "an icon, not a cursor";
    const std::uint32_t count = le(file, 4, 2);
    const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 256};
    ASSERT_EQ(count, std::size(sizes));
    // Where the next picture must start. The first follows the 6-byte header and six entries of 16
    // bytes, at byte 102.
    std::size_t end = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = sizes[i];
        SCOPED_TRACE(size);
        const std::size_t dir = 6 + 16 * i;
        // The entry has one byte for each side, so 256 is stored as 0.
        EXPECT_EQ(file[dir], size % 256);
        EXPECT_EQ(file[dir + 1], size % 256);
        EXPECT_EQ(le(file, dir + 6, 2), 32u) << "bits per pixel";
        const std::uint32_t length = le(file, dir + 8, 4);
        const std::uint32_t offset = le(file, dir + 12, 4);
        EXPECT_EQ(offset, end) << "entries follow one another";
        // Has to hold before the pixel loop, which indexes the file unchecked. The sum is made in
        // size_t so that a wild offset does not wrap on a 64-bit build.
        ASSERT_LE(std::size_t{offset} + length, file.size());
        // The mask has one bit per pixel and pads each row to four bytes: size 24 takes 4 bytes a
        // row, 48 takes 8.
        const std::uint32_t mask_row = (size + 31) / 32 * 4;
        // For size 16 this is 40 + 1,024 + 4 * 16 = 1,128 bytes.
        EXPECT_EQ(length, 40 + size * size * 4 + mask_row * size);
        EXPECT_EQ(le(file, offset, 4), 40u);
        EXPECT_EQ(le(file, offset + 4, 4), size);
        EXPECT_EQ(le(file, offset + 8, 4), size * 2) << "colours and mask";
        const platform::Image icon = window_icon(size);
        // One flag for the whole picture stops at the first difference, where a check per pixel
        // could print 65,536 failures at size 256.
        bool same = true;
        for (std::uint32_t y = 0; y < size && same; ++y) {
            for (std::uint32_t x = 0; x < size && same; ++x) {
                // The bottom row is stored first, so picture row 0 is found at file row size - 1.
                const std::size_t p = offset + 40 + (std::size_t{size - 1 - y} * size + x) * 4;
                const std::uint8_t* want = &icon.rgba[(std::size_t{y} * size + x) * 4];
                same = file[p] == want[2] && file[p + 1] == want[1] && file[p + 2] == want[0] &&
                       file[p + 3] == want[3];
            }
        }
        EXPECT_TRUE(same) << "the pixels are the window icon's";
        const auto mask = file.begin() + offset + 40 + size * size * 4;
        EXPECT_TRUE(std::all_of(mask, mask + mask_row * size, [](std::uint8_t b) { return b == 0; }));
        end = std::size_t{offset} + length;
    }
    // The last picture must end the file, with no bytes left over.
    EXPECT_EQ(end, file.size());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::shell
