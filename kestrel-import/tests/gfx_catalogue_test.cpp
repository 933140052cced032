/*
 * Checks the catalogue of graphics files: finding a row by name, asking its probe for the picture
 * layout of an entry from entry number and size, and decoding bytes by such a layout. A probe
 * gives no layout for sizes that do not fit, and decoding makes its own size check and returns an
 * error text.
 */
#include "kestrel/import/gfx/catalogue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/planar_packer.hpp"

namespace kestrel::import::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

TEST(GraphicsCatalogue, LooksUpNamesWithoutRegardToCase) {
    const GraphicsFile* lower = find_graphics_file("icnchr.q9");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->name, "ICNCHR.Q9");
    for (const char* name : {"ICNCHR.Q", "ICNCHR.Q99", "ICNCHX.Q9", "", "ICNCHR.Q9 "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_graphics_file(name), nullptr);
    }
    // Comparing addresses shows that the lookup returns the catalogue's own row, and that no
    // earlier row has the same name.
    for (const GraphicsFile& row : graphics_files())
        EXPECT_EQ(find_graphics_file(row.name), &row);
}

TEST(GraphicsCatalogue, ProbesGiveTheLayoutOfEachSize) {
    struct Case {
        const char* file;
        std::size_t entry, size;
        std::optional<PictureLayout> layout;
    };
    // A 16 × 16 cell with four bits per pixel takes 128 bytes, so 1152 bytes are 9 cells in 3
    // columns and 4608 are 36 in 6. The FLDCHP and BTLCHP sheets use as many columns as there are
    // cells, up to 16: 1920 bytes give 15, and 4096 bytes, or 32 cells, still give 16. TILGRP has
    // a layout only for entry 0.
    const Case cases[] = {
        {"BTLCHR.Q9", 0, 1152, CellColumns{3}},  {"BTLCHR.Q9", 5, 2048, CellColumns{4}},
        {"BTLCHR.Q9", 0, 1024, std::nullopt},    {"ICNCHR.Q9", 0, 4608, CellColumns{6}},
        {"ICNCHR.Q9", 0, 4607, std::nullopt},    {"ICNCHR.Q9", 0, 4609, std::nullopt},
        {"FLDCHR.Q9", 3, 1024, CellColumns{2}},  {"FLDCHR.Q9", 3, 1152, std::nullopt},
        {"FLDCHP.Q9", 0, 128, CellColumns{1}},   {"FLDCHP.Q9", 0, 1920, CellColumns{15}},
        {"FLDCHP.Q9", 0, 2048, CellColumns{16}}, {"BTLCHP.Q9", 9, 4096, CellColumns{16}},
        {"WMAPPL.Q9", 0, 0, std::nullopt},       {"TMAPPL.Q9", 0, 129, std::nullopt},
        {"TILGRP.Q9", 0, 512, RowsOfWidth{32}},  {"TILGRP.Q9", 1, 512, std::nullopt},
        {"TILGRP.Q9", 0, 0, std::nullopt},       {"TILGRP.Q9", 0, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " entry " + std::to_string(c.entry) + " of " +
                     std::to_string(c.size));
        const GraphicsFile* row = find_graphics_file(c.file);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->probe(c.entry, c.size), c.layout);
    }
}

TEST(GraphicsCatalogue, DecodesEntriesByTheirLayout) {
    // Four cells of four colours in two columns: the third cell starts the second row.
    Bytes cells;
    for (std::uint8_t i = 1; i <= 4; ++i) {
        const Bytes cell = testing::solid_cell(i);
        cells.insert(cells.end(), cell.begin(), cell.end());
    }
    auto sheet = decode_by_layout(CellColumns{2}, cells);
    ASSERT_TRUE(sheet.has_value()) << sheet.error().text();
    EXPECT_EQ(sheet->width, 32u);
    EXPECT_EQ(sheet->height, 32u);
    // Row 16 is the first of the second cell row; its first pixel belongs to cell 3 and its last,
    // at 31, to cell 4.
    EXPECT_EQ(sheet->pixels[16 * 32], 3);
    EXPECT_EQ(sheet->pixels[16 * 32 + 31], 4);

    // A period of 13 does not divide the width of 32, so neighbouring rows differ and a mix-up of
    // rows would show. The values stay below 16 and fit in four bits.
    Bytes pixels(32 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 13);
    auto rows = decode_by_layout(RowsOfWidth{32}, testing::pack_interleaved(pixels, 32, 16));
    ASSERT_TRUE(rows.has_value()) << rows.error().text();
    EXPECT_EQ(rows->width, 32u);
    EXPECT_EQ(rows->height, 16u);
    EXPECT_EQ(rows->pixels, pixels);
}

TEST(GraphicsCatalogue, RefusesEntriesThatAreNotWholeRows) {
    struct Case {
        std::uint32_t width;
        std::size_t size;
        const char* text;
    };
    // A row of 32 pixels takes 16 bytes, so 24 bytes are rounded up to two rows, or 32, and an
    // empty entry still needs one row. A width of 4 does not fill one byte per plane, which makes
    // the needed size 0.
    const Case cases[] = {
        {32, 24, "planar data has 24 bytes, the geometry needs 32"},
        {32, 0, "planar data has 0 bytes, the geometry needs 16"},
        {4, 16, "planar data has 16 bytes, the geometry needs 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto image = decode_by_layout(RowsOfWidth{c.width}, Bytes(c.size));
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text(), c.text);
    }
    // 200 bytes are not a multiple of the 128-byte cell; only the refusal is fixed, not its text.
    auto cells = decode_by_layout(CellColumns{2}, Bytes(200));
    ASSERT_FALSE(cells.has_value());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::gfx
