/*
 * Tests the path from battle-map bytes to pixels and terrain counts. parse_chip_map splits an
 * entry into chip codes and one terrain byte per 2 x 2 chips, chip_bank_from_entry puts 80 common
 * cells before a map's own, and render_chip_grid uses the codes as indices into such a bank.
 * tally_chip_terrain follows the same numbering: codes below 80 belong to bank 0, the rest to the
 * map's second bank. The refusal tests compare whole messages, so they also fix which check
 * answers first.
 */
#include "kestrel/import/maps/chip_map.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/planar_packer.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// The arrays are not checked against the width and height, so tests can build entries that are too
// short, too long or odd-sized.
Bytes map_entry(std::uint8_t width, std::uint8_t height, const Bytes& chips, const Bytes& terrain) {
    Bytes out;
    out.reserve(2 + chips.size() + terrain.size());
    out.push_back(width);
    out.push_back(height);
    out.insert(out.end(), chips.begin(), chips.end());
    out.insert(out.end(), terrain.begin(), terrain.end());
    return out;
}

TEST(ChipMap, ReadsChipsAndTerrain) {
    auto map = parse_chip_map(map_entry(4, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {10, 11}));
    ASSERT_TRUE(map.has_value()) << map.error().text();
    EXPECT_EQ(map->width, 4u);
    EXPECT_EQ(map->height, 2u);
    EXPECT_EQ(map->chips, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(map->terrain, (Bytes{10, 11}));
}

TEST(ChipMap, RefusesBadSizesAndDimensions) {
    struct Case {
        Bytes entry;
        std::string text;
    };
    // The length is checked before the even-size rule. A 3 x 2 map needs 2 + 6 * 5 / 4 = 9 bytes
    // in whole-number division: with 9 bytes it is refused as odd, with 8 for its length. For 255
    // x 255 the sum is 65025 * 5 / 4 + 2 = 81283, which does not fit in 16 bits.
    const Case cases[] = {
        {{}, "battle map: 0 bytes, expected a 2-byte size header"},
        {{4}, "battle map: 1 bytes, expected a 2-byte size header"},
        {{0, 0}, "map of 0\u00d70 chips (must be even and non-zero)"},
        {{0, 6}, "map of 0\u00d76 chips (must be even and non-zero)"},
        {map_entry(3, 2, Bytes(7, 0), {}), "map of 3\u00d72 chips (must be even and non-zero)"},
        {map_entry(3, 2, Bytes(6, 0), {}), "battle map: 8 bytes, expected 9 (2 + 3\u00d72 \u00d7 5/4)"},
        {map_entry(4, 2, Bytes(8, 0), {1, 2, 3}),
         "battle map: 13 bytes, expected 12 (2 + 4\u00d72 \u00d7 5/4)"},
        {map_entry(255, 255, {}, {}), "battle map: 2 bytes, expected 81283 (2 + 255\u00d7255 \u00d7 5/4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto map = parse_chip_map(c.entry);
        ASSERT_FALSE(map.has_value());
        EXPECT_EQ(map.error().text(), c.text);
    }
}

Bytes cells(std::size_t count, std::uint8_t first_colour = 0) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes cell = testing::solid_cell(static_cast<std::uint8_t>((first_colour + i) % 16));
        out.insert(out.end(), cell.begin(), cell.end());
    }
    return out;
}

TEST(ChipBank, IsTheCommonBankFollowedByTheMapsBank) {
    // Entry 2 must not appear in the result. It starts at colour 9 and entry 1 at colour 5, so
    // taking the wrong one shows.
    const std::vector<Bytes> entries{cells(80), cells(3, 5), cells(1, 9)};
    auto bank = chip_bank_from_entry(entries, 1);
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    Bytes expected = entries[0];
    expected.insert(expected.end(), entries[1].begin(), entries[1].end());
    EXPECT_EQ(*bank, expected);

    auto twice = chip_bank_from_entry(entries, 0);
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->size(), 2 * entries[0].size());
}

TEST(ChipBank, RefusesMissingAndMisshapenEntries) {
    struct Case {
        std::vector<Bytes> entries;
        std::size_t index;
        std::string text;
    };
    // A cell takes 128 bytes, so 80 cells are 10240 bytes and 79 are 10112. The last case reports
    // 130 bytes and not 10370, so the map's entry is measured apart from the common bank.
    const Case cases[] = {
        {{cells(80), cells(1)}, 2, "FLDCHP.Q9: 2 entries, expected entries 0 and 2"},
        {{}, 0, "FLDCHP.Q9: 0 entries, expected entries 0 and 0"},
        {{cells(79)}, 0, "FLDCHP.Q9 entry 0: 10112 bytes, expected 10240 (80 cells)"},
        {{Bytes(10241, 0), cells(1)}, 1, "FLDCHP.Q9 entry 0: 10241 bytes, expected 10240 (80 cells)"},
        {{cells(80), Bytes(130, 0)}, 1, "chip bank of 130 bytes is not a whole number of cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto bank = chip_bank_from_entry(c.entries, c.index);
        ASSERT_FALSE(bank.has_value());
        EXPECT_EQ(bank.error().text(), c.text);
    }
}

TEST(RenderChipGrid, PaintsEachChipsCellInPlace) {
    // Cells of noise, so that a cell drawn in the wrong place or turned shows.
    std::mt19937 rng(21);
    std::vector<Bytes> cell_pixels(5, Bytes(256));
    Bytes bank;
    for (auto& pixels : cell_pixels) {
        for (auto& p : pixels)
            p = static_cast<std::uint8_t>(rng() & 15);
        const Bytes planes = testing::pack_planes(pixels, 16, 16);
        bank.insert(bank.end(), planes.begin(), planes.end());
    }
    const Bytes chips{4, 0, 1, 1, 3, 2};  // 3 wide, 2 high
    auto image = render_chip_grid(chips, 3, 2, bank);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    ASSERT_EQ(image->width, 48u);
    ASSERT_EQ(image->height, 32u);
    Bytes expected(48 * 32);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        for (std::size_t y = 0; y < 16; ++y) {
            for (std::size_t x = 0; x < 16; ++x) {
                // Chip position i = 4 is column 1 of row 1, so its first pixel lands at 16 * 48 +
                // 16 = 784.
                expected[((i / 3) * 16 + y) * 48 + (i % 3) * 16 + x] = cell_pixels[chips[i]][y * 16 + x];
            }
        }
    }
    EXPECT_EQ(image->pixels, expected);
}

TEST(RenderChipGrid, LastCellPaintsAndTheNextIsRefused) {
    const Bytes bank = cells(90);
    auto last = render_chip_grid(Bytes{89}, 1, 1, bank);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->pixels, Bytes(256, 89 % 16));

    struct Case {
        Bytes chips;
        std::size_t width, height;
        std::size_t bank_bytes;
        std::string text;
    };
    // Two sides of 2^32 multiply to 2^64, more than a 64-bit size can hold; the message prints the
    // factors and not the product.
    const Case cases[] = {
        {{0, 90}, 2, 1, 90 * 128, "tile 90 outside a bank of 90 cells"},
        {{0}, 1, 1, 0, "tile 0 outside a bank of 0 cells"},
        {{0, 1, 2, 3, 4}, 2, 3, 90 * 128, "tile grid: 5 bytes, expected 2\u00d73"},
        {{0},
         std::size_t{1} << 32,
         std::size_t{1} << 32,
         128,
         "tile grid: 1 bytes, expected 4294967296\u00d74294967296"},
        {{0}, 1, 1, 200, "chip bank of 200 bytes is not a whole number of cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto image = render_chip_grid(c.chips, c.width, c.height, std::span(bank).first(c.bank_bytes));
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().text(), c.text);
    }
}

TEST(TallyChipTerrain, CountsTheTerrainUnderEveryChip) {
    // 4 x 4 chips; blocks of 2 x 2 chips have terrain 3, 25 / 7, 20.
    const ChipMap map{.width = 4,
                      .height = 4,
                      .chips = {0, 0, 85, 1,  //
                                0, 81, 85, 79, 85, 0, 120, 1, 119, 0, 1, 81},
                      .terrain = {3, 25, 7, 20}};
    // Banks 0, 1 and 2 have 80, 40 and 0 chips. As second bank, 2 has no chips to count and 3 is
    // past the end of this list, so codes of 80 on are dropped for both.
    const std::array<std::size_t, 3> sizes{80, 40, 0};
    for (std::size_t second : {1u, 2u, 3u}) {
        SCOPED_TRACE(second);
        const std::vector<BankedChipMap> maps{{map, second}};
        const auto tallies = tally_chip_terrain(maps, sizes);
        ASSERT_EQ(tallies.size(), 120u);
        std::vector<TerrainTally> expected;
        // The result lists the chips of all banks in order, including those no map uses, so chip c
        // of bank 1 is at index 80 + c.
        for (std::uint8_t b = 0; b < 3; ++b) {
            for (std::size_t c = 0; c < sizes[b]; ++c)
                expected.push_back({.bank = b, .chip = c});
        }
        // Counted by hand from the grid above; codes of 80 on count only when bank 1 is the second bank,
        // and code 120 lies past its 40 chips.
        expected[0].counts[3] = 3;
        expected[0].counts[7] = 2;
        // Terrain 25 is counted in slot 20. Code 1 stands once in the block of terrain 25 and
        // twice in the block of terrain 20, which makes 3.
        expected[1].counts[20] = 3;
        expected[79].counts[20] = 1;
        if (second == 1) {
            expected[80 + 1].counts[3] = 1;
            expected[80 + 1].counts[20] = 1;
            expected[80 + 5].counts[20] = 2;
            expected[80 + 5].counts[7] = 1;
            expected[80 + 39].counts[7] = 1;
        }
        EXPECT_EQ(tallies, expected);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
