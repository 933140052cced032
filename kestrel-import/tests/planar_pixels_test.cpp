/*
 * Covers the conversion of 4-bit planar graphics to one index per pixel, for data stored plane by
 * plane and for data that interleaves the planes per group of eight pixels, and the arrangement of
 * 16 by 16 cells into a sheet. Hand-made bytes pin the bit order, fixed-seed random images check
 * the converters against a packer that does the reverse, and tables of bad sizes check the
 * refusals. Both layouts must give the same pixels and the same errors.
 */
#include "kestrel/import/planar/pixels.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/planar_packer.hpp"

namespace kestrel::import::planar {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

TEST(Planar, PlaneWeightsAndBitOrder) {
    // Plane 0 weighs 1, plane 3 weighs 8; the top bit of a byte is its leftmost pixel.
    const Bytes planes{0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01};
    // Both arrays describe the same row. By planes, with two bytes per plane, the top bit is set
    // in planes 0 and 2, so pixel 0 is 1 + 4 = 5; in groups, with four bytes per eight pixels, the
    // last byte sets pixel 15 in plane 3, which is 8.
    const Bytes groups{0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01};
    Bytes expected(16, 0);
    expected[0] = 5;
    expected[15] = 8;
    auto a = planar_to_pixels(planes, 16, 1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->pixels, expected);
    EXPECT_EQ(a->width, 16u);
    EXPECT_EQ(a->height, 1u);
    auto b = interleaved_planar_to_pixels(groups, 16, 1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->pixels, expected);
}

TEST(Planar, BothLayoutsRoundTripThePacker) {
    std::mt19937 rng(3);
    // A width of 40 gives five bytes per plane row, so a converter that assumes rows of whole
    // 16-bit words would fail.
    constexpr std::uint32_t width = 40, height = 7;
    Bytes pixels(width * height);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(rng() & 15);
    auto a = planar_to_pixels(testing::pack_planes(pixels, width, height), width, height);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->pixels, pixels);
    auto b = interleaved_planar_to_pixels(testing::pack_interleaved(pixels, width, height), width, height);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->pixels, pixels);
}

TEST(Planar, RefusesBadGeometryAndSizes) {
    struct Case {
        std::size_t length;
        std::uint32_t width, height;
        std::string text;
    };
    // The data needs width * height / 2 bytes. 12 by 1 has the 6 bytes that formula asks for, so
    // it is refused for its width alone, and the zero sizes are refused even though 0 bytes would
    // match.
    const Case cases[] = {
        {6, 12, 1, "planar image 12\u00d71: width must be a multiple of 8"},
        {0, 0, 4, "planar image 0\u00d74: width must be a multiple of 8"},
        {0, 8, 0, "planar image 8\u00d70: width must be a multiple of 8"},
        {3, 8, 1, "planar data has 3 bytes, the geometry needs 4"},
        {17, 16, 2, "planar data has 17 bytes, the geometry needs 16"},
        // The largest geometry: its byte count needs 63 bits.
        {8, 0xFFFFFFF8u, 0xFFFFFFFFu, "planar data has 8 bytes, the geometry needs 9223372017527422980"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes bytes(c.length, 0);
        auto a = planar_to_pixels(bytes, c.width, c.height);
        ASSERT_FALSE(a.has_value());
        EXPECT_EQ(a.error().text(), c.text);
        auto b = interleaved_planar_to_pixels(bytes, c.width, c.height);
        ASSERT_FALSE(b.has_value());
        EXPECT_EQ(b.error().text(), c.text);
    }
}

TEST(CellsToSheet, LaysCellsOutInRows) {
    Bytes cells;
    for (std::uint8_t i = 1; i <= 5; ++i) {
        const Bytes cell = testing::solid_cell(i);
        cells.insert(cells.end(), cell.begin(), cell.end());
    }
    auto sheet = cells_to_sheet(cells, 2);
    ASSERT_TRUE(sheet.has_value());
    ASSERT_EQ(sheet->width, 32u);
    ASSERT_EQ(sheet->height, 48u);
    // Cell i sits at column i mod 2, cell row i div 2; the sixth place stays index 0.
    for (std::size_t y = 0; y < 48; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            const std::size_t place = (y / 16) * 2 + x / 16;
            const std::uint8_t want = place < 5 ? static_cast<std::uint8_t>(place + 1) : 0;
            ASSERT_EQ(sheet->pixels[y * 32 + x], want) << x << ", " << y;
        }
    }

    // Zero columns count as one: 256 bytes are two cells, stacked to 16 by 32, and index 16 * 16
    // is the first pixel of the second cell.
    auto column = cells_to_sheet(std::span(cells).first(256), 0);
    ASSERT_TRUE(column.has_value());
    EXPECT_EQ(column->width, 16u);
    EXPECT_EQ(column->height, 32u);
    EXPECT_EQ(column->pixels[16 * 16], 2);
}

TEST(CellsToSheet, KeepsEachCellsPixelsInPlace) {
    std::mt19937 rng(5);
    Bytes pixels(256);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(rng() & 15);
    Bytes cells = testing::solid_cell(9);
    const Bytes second = testing::pack_planes(pixels, 16, 16);
    cells.insert(cells.end(), second.begin(), second.end());
    // Two cells in three columns keep the full width of 48, leaving the last 16 pixel columns at
    // index 0.
    auto sheet = cells_to_sheet(cells, 3);
    ASSERT_TRUE(sheet.has_value());
    ASSERT_EQ(sheet->width, 48u);
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            ASSERT_EQ(sheet->pixels[y * 48 + 16 + x], pixels[y * 16 + x]);
            ASSERT_EQ(sheet->pixels[y * 48 + 32 + x], 0);
        }
    }
}

TEST(CellsToSheet, RefusesPartialCells) {
    // Zero is a multiple of 128 but is refused too, so a caller gets an error and not an empty
    // sheet.
    for (std::size_t length : {0u, 127u, 129u}) {
        SCOPED_TRACE(length);
        auto sheet = cells_to_sheet(Bytes(length, 0), 4);
        ASSERT_FALSE(sheet.has_value());
        EXPECT_EQ(sheet.error().text(),
                  std::to_string(length) + " bytes are not a whole number of 128-byte cells");
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::planar
