/*
 * Tests a container that stores no entry count: 6-byte records, each a little-endian 32-bit offset
 * and 16-bit size, followed by the data they describe. Parsing finds the end of the table where
 * the records read so far plus their sizes add up to the file's length. The archive then hands out
 * entries by index, and the last test takes one through TF-DCE decoding into a PNG and reads the
 * picture back.
 */
#include "kestrel/import/table6/archive.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/import/png/read.hpp"
#include "support/planar_packer.hpp"
#include "support/table6_writer.hpp"
#include "support/tfdce_writer.hpp"

namespace kestrel::import::table6 {
namespace {
namespace KESTREL_UNITY_ID {

using palette::Palette;

using Bytes = std::vector<std::uint8_t>;

// The table ends at the fourth record, as 4 * 6 bytes of records and 3 + 0 + 2 + 1 bytes of data
// make up the file's 30. An empty entry keeps its place in the chain, so entries 1 and 2 share
// offset 3. Index 4 is past the end and gives an empty entry, not a failure.
TEST(Table6Archive, ReadsTheChainOfEntries) {
    const Bytes file = testing::write_table6({{1, 2, 3}, {}, {4, 5}, {6}});
    auto archive = Table6Archive::parse(file);
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    EXPECT_EQ(archive->entries(), (std::vector<Table6Entry>{{0, 3}, {3, 0}, {3, 2}, {5, 1}}));
    EXPECT_EQ(Bytes(archive->entry(0).begin(), archive->entry(0).end()), (Bytes{1, 2, 3}));
    EXPECT_TRUE(archive->entry(1).empty());
    EXPECT_EQ(Bytes(archive->entry(2).begin(), archive->entry(2).end()), (Bytes{4, 5}));
    EXPECT_EQ(Bytes(archive->entry(3).begin(), archive->entry(3).end()), (Bytes{6}));
    EXPECT_TRUE(archive->entry(4).empty());
}

TEST(Table6Archive, OneEntryRightAfterItsRecord) {
    const Bytes file{0, 0, 0, 0, 3, 0, 7, 8, 9};
    auto archive = Table6Archive::parse(file);
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    ASSERT_EQ(archive->entries().size(), 1u);
    // An entry is a view into the parsed bytes, not a copy, so the file buffer has to outlive the
    // archive.
    EXPECT_EQ(archive->entry(0).data(), file.data() + 6);
    EXPECT_EQ(archive->entry(0).size(), 3u);
}

TEST(Table6Archive, RefusesBrokenChains) {
    struct Case {
        const char* what;
        Bytes file;
        std::string text;
    };
    // The chain must end exactly at the file's end. With ten bytes and a first size of 3, one
    // record accounts for 6 + 3 = 9 and a second would need at least 12. Thirteen zero bytes fail
    // likewise: two empty entries reach 12, a third 18.
    const Case cases[] = {
        {"empty", {}, "6-byte table: file too short (0 bytes)"},
        {"five bytes", {0, 0, 0, 0, 0}, "6-byte table: file too short (5 bytes)"},
        {"first offset not 0",
         {4, 0, 0, 0, 3, 0, 1, 2, 3},
         "6-byte table: first offset is 0x4, expected 0 (offsets are relative to the data area)"},
        {"one data byte too many",
         {0, 0, 0, 0, 3, 0, 1, 2, 3, 4},
         "6-byte table: 1 chained entries fill the file (0xa bytes) without ending at its end"},
        {"first entry larger than the file",
         {0, 0, 0, 0, 100, 0},
         "6-byte table: with 1 entries the file would need 0x6a bytes but has 0x6"},
        // Two records whose sizes sum past the file: 12 + 3 + 0x100 bytes.
        {"second entry larger than the file",
         {0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 1, 1, 2, 3},
         "6-byte table: with 2 entries the file would need 0x10f bytes but has 0xf"},
        {"chain broken",
         {0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0, 1, 2},
         "6-byte table: entry 1 starts at 0x2, expected 0x1"},
        {"zero-sized records fill the file", Bytes(13, 0),
         "6-byte table: 2 chained entries fill the file (0xd bytes) without ending at its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = Table6Archive::parse(c.file);
        ASSERT_FALSE(archive.has_value());
        EXPECT_EQ(archive.error().text(), c.text);
    }
}

TEST(Table6EntryPng, TurnsAnEntryIntoAnIndexedPng) {
    constexpr std::size_t width = 16, height = 3;
    Bytes pixels(width * height);
    // As 5 and 16 share no factor, a row of 16 pixels uses all 16 colours, and i / 16 shifts the
    // sequence by one per row, so swapped rows show.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 5 + i / 16) % 16);
    const Bytes picture =
        testing::encode_tfdce(testing::pack_planes(pixels, width, height), width / 8, height);
    const Bytes file = testing::write_table6({{0xAA}, picture, {}});
    auto archive = Table6Archive::parse(file);
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(255 - i);

    auto png = table6_entry_png(*archive, 1, palette);
    ASSERT_TRUE(png.has_value()) << png.error();
    auto back = png::decode_png(*png);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->width, width);
    EXPECT_EQ(back->height, height);
    EXPECT_EQ(back->palette, Bytes(palette.begin(), palette.end()));
    EXPECT_FALSE(back->transparency.has_value());
    EXPECT_EQ(back->pixels, pixels);

    struct Case {
        std::uint16_t index;
        std::string text;
    };
    // Entry 0 is the lone byte 0xAA, taken as a label length that runs past the data, hence the
    // end at byte 1. Index 3 gives the same text as the empty entry 2 because an index past the
    // table reads as empty.
    const Case failures[] = {
        {0, "TF-DCE: data ends at byte 1"},
        {2, "TF-DCE: data ends at byte 0"},
        {3, "TF-DCE: data ends at byte 0"},
        {65535, "TF-DCE: data ends at byte 0"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.index);
        auto failed = table6_entry_png(*archive, c.index, palette);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), c.text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::table6
