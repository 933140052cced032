/*
 * Checks load_battle_maps, which reads a map archive and a chip archive from an install folder,
 * and then feeds its result to the painting and tallying functions. Failures come at three levels:
 * an unreadable file is a FileError in the outer expected, a missing or broken archive is a text
 * in the inner one, and a single map entry that does not read becomes a line in the report while
 * the others still load.
 */
#include "kestrel/import/maps/battle_maps.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/battle_map_writer.hpp"
#include "support/install_builder.hpp"
#include "support/planar_packer.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using install::InstallFolder;
using install::sha256_hex;
using install::SourceFile;
using testing::bytes_of;
using testing::chip_map_entry;
using testing::InstallBuilder;
using testing::write_entries_ls11;
using Bytes = std::vector<std::uint8_t>;

// The report stands beside the result and not inside it, because its sources and errors are
// checked after a failed load too.
struct Loaded {
    std::expected<LoadedBattleMaps, install::FileError> result;
    pack::ImportReport report;
};

Loaded load(const InstallBuilder& install) {
    const auto folder = InstallFolder::open(install.root());
    // The function returns a value, so a fatal assertion is not possible; the exception ends the
    // test, and GoogleTest reports it as a failure.
    if (!folder) throw std::runtime_error(folder.error().text());
    Loaded out{.result = {}, .report = {}};
    out.result = load_battle_maps(*folder, out.report);
    return out;
}

// Map 0: 4 x 2 chips drawn from bank 0 and the second bank; map 1 does not read; map 2: 2 x 2 chips;
// then a text entry.
const Bytes map_a_chips{0, 81, 81, 2, 0, 0, 81, 2};
// One terrain byte covers a block of 2 x 2 chips, so 4 x 2 chips need two. The left block holds
// chips 0, 81, 0, 0 and the right one 81, 2, 81, 2.
const Bytes map_a_terrain{5, 22};
const Bytes map_b_chips{80, 80, 1, 0};
const Bytes map_b_terrain{5};

TEST(LoadBattleMaps, LoadsAPairAndPaintsAndTalliesItsMaps) {
    // The three calls below append to this one list, so cells 0 to 79 are the common bank, 80 and
    // 81 the second and 82 the third.
    std::vector<Bytes> cell_pixels;
    const Bytes common = testing::noise_cells(80, 1, &cell_pixels);
    const Bytes second = testing::noise_cells(2, 2, &cell_pixels);
    const Bytes third = testing::noise_cells(1, 3, &cell_pixels);
    // Entry 1 claims 3 x 2 chips but has 5 bytes; 2 + 6 x 5/4, rounded down, makes the 9 that the
    // error asks for. In the text, 0x1A ends the reading and the empty line just before it is
    // dropped, while the one in the middle is kept.
    const Bytes map_archive =
        write_entries_ls11({chip_map_entry(4, 2, map_a_chips, map_a_terrain), Bytes{3, 2, 0, 0, 0},
                            chip_map_entry(2, 2, map_b_chips, map_b_terrain),
                            bytes_of("first line\r\nsecond\n\nfourth\r\n\n\x1A ignored\n")});
    const Bytes chip_archive = write_entries_ls11({common, second, third});
    InstallBuilder install;
    install.file("FldMap.q9", map_archive);
    install.file("FLDCHP.Q9", chip_archive);

    auto [result, report] = load(install);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    ASSERT_TRUE(result->has_value()) << result->error();
    const BattleMaps& loaded = **result;
    ASSERT_EQ(loaded.maps.size(), 2u);
    EXPECT_EQ(loaded.maps[0], (NumberedChipMap{0, {4, 2, map_a_chips, map_a_terrain}}));
    // The number is the position in the archive, so the map after the failed entry stays 2 and
    // does not move up to 1.
    EXPECT_EQ(loaded.maps[1], (NumberedChipMap{2, {2, 2, map_b_chips, map_b_terrain}}));
    EXPECT_EQ(loaded.text_lines,
              (std::vector<Bytes>{bytes_of("first line"), bytes_of("second"), {}, bytes_of("fourth")}));
    EXPECT_EQ(loaded.chip_entries, (std::vector<Bytes>{common, second, third}));
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(report.errors,
              (std::vector<std::string>{
                  "FLDMAP.Q9 entry 1: battle map: 5 bytes, expected 9 (2 + 3\u00d72 \u00d7 5/4)"}));
    // Names are recorded as the loader asks for them, although the first file is "FldMap.q9" on
    // disk, and the digest covers the whole archive file.
    EXPECT_EQ(report.sources, (std::vector<SourceFile>{{"FLDMAP.Q9", sha256_hex(map_archive)},
                                                       {"FLDCHP.Q9", sha256_hex(chip_archive)}}));

    // Map 0 with bank 1 as its second bank, painted, equals its cells placed by hand.
    auto bank = chip_bank_from_entry(loaded.chip_entries, 1);
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    const ChipMap& a = loaded.maps[0].map;
    auto picture = render_chip_grid(a.chips, a.width, a.height, *bank);
    ASSERT_TRUE(picture.has_value()) << picture.error().text();
    // Chips are 16 x 16 pixels, so 4 x 2 of them give 64 x 32.
    ASSERT_EQ(picture->width, 64u);
    ASSERT_EQ(picture->height, 32u);
    for (std::size_t i = 0; i < a.chips.size(); ++i) {
        const Bytes& cell = cell_pixels[a.chips[i]];  // codes 80 and 81 are cells 80 and 81 of the list
        for (std::size_t y = 0; y < 16; ++y) {
            for (std::size_t x = 0; x < 16; ++x) {
                // Here 4 is the map's width in chips and 64 the picture's width in pixels. Chip 5
                // is in row 1, column 1, so its first pixel is at 16 * 64 + 16 = 1040.
                const std::size_t at = ((i / 4) * 16 + y) * 64 + (i % 4) * 16 + x;
                ASSERT_EQ(picture->pixels[at], cell[y * 16 + x]) << "chip " << i << " at " << x << ", " << y;
            }
        }
    }

    // Map 0 draws its codes of 80 on from bank 1, map 2 from bank 2. Counted by hand: blocks of map 0 have
    // terrain 5 and 22 (counted as 20), map 2's one block terrain 5.
    const std::vector<BankedChipMap> banked{{loaded.maps[0].map, 1}, {loaded.maps[1].map, 2}};
    // The list gives the number of chips in each bank. The result has an entry for each of the 83
    // chips in bank order, those that no map uses included.
    const auto tallies = tally_chip_terrain(banked, {80, 2, 1});
    std::vector<TerrainTally> expected;
    for (std::size_t c = 0; c < 80; ++c)
        expected.push_back({.bank = 0, .chip = c});
    expected.push_back({.bank = 1, .chip = 0});
    expected.push_back({.bank = 1, .chip = 1});
    expected.push_back({.bank = 2, .chip = 0});
    expected[0].counts[5] = 4;   // three in map 0, one in map 2
    expected[1].counts[5] = 1;   // map 2
    expected[2].counts[20] = 2;  // map 0, right block
    // Index 81 is bank 1, chip 1, because the 80 chips of bank 0 come first; index 82 is the
    // single chip of bank 2.
    expected[81].counts[5] = 1;  // code 81 in map 0's left block
    expected[81].counts[20] = 2;
    expected[82].counts[5] = 2;  // code 80 twice in map 2
    EXPECT_EQ(tallies, expected);
}

TEST(LoadBattleMaps, TextEntryOnlyAfterMaps) {
    const Bytes map = chip_map_entry(2, 2, Bytes{0, 0, 0, 0}, Bytes{1});
    struct Case {
        const char* what;
        std::vector<Bytes> entries;
        std::size_t maps;
        std::vector<Bytes> lines;
        std::vector<std::string> errors;
    };
    // The last entry is taken as text when a map was read before it; otherwise it is reported like
    // other bad entries. "just text" is then read as a size header: "j" is 106 and "u" is 117, and
    // 2 + 106 x 117 x 5/4, rounded down, is 15504.
    const Case cases[] = {
        {"the only entry fails",
         {bytes_of("just text\n")},
         0,
         {},
         {"FLDMAP.Q9 entry 0: battle map: 10 bytes, expected 15504 (2 + 106\u00d7117 \u00d7 5/4)"}},
        {"two entries fail",
         {Bytes{1}, bytes_of("x")},
         0,
         {},
         {"FLDMAP.Q9 entry 0: battle map: 1 bytes, expected a 2-byte size header",
          "FLDMAP.Q9 entry 1: battle map: 1 bytes, expected a 2-byte size header"}},
        {"a failing entry before the last",
         {map, Bytes{0, 0, 1}, map},
         2,
         {},
         {"FLDMAP.Q9 entry 1: battle map: 3 bytes, expected 2 (2 + 0\u00d70 \u00d7 5/4)"}},
        {"text of empty lines only", {map, bytes_of("\r\n\n")}, 1, {}, {}},
        {"text without a line end", {map, bytes_of("one")}, 1, {bytes_of("one")}, {}},
        {"text that starts with 0x1A",
         {map, bytes_of("\x1A"
                        "after")},
         1,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallBuilder install;
        install.file("FLDMAP.Q9", write_entries_ls11(c.entries));
        // The chip archive has to be present, since without it the load ends with a text and gives
        // no maps to look at.
        install.file("FLDCHP.Q9", write_entries_ls11({Bytes(10240, 0)}));
        auto [result, report] = load(install);
        ASSERT_TRUE(result.has_value() && result->has_value());
        EXPECT_EQ((*result)->maps.size(), c.maps);
        EXPECT_EQ((*result)->text_lines, c.lines);
        EXPECT_EQ(report.errors, c.errors);
        EXPECT_TRUE(report.notes.empty());
    }
}

TEST(LoadBattleMaps, MissingOrBrokenArchivesGiveTheirTexts) {
    const Bytes maps = write_entries_ls11({chip_map_entry(2, 2, Bytes{0, 0, 0, 0}, Bytes{1})});
    const Bytes chips = write_entries_ls11({Bytes(10240, 0)});
    const Bytes broken{'L', 'S', '1'};
    struct Case {
        const char* what;
        const Bytes* map_file;
        const Bytes* chip_file;
        std::string text;
        std::size_t sources;
    };
    // A problem with the map archive is named before one with the chip archive. The source counts
    // show that both files are read and recorded before the load gives up: chips alone still count
    // 1, and a broken archive counts as well.
    const Case cases[] = {
        {"both missing", nullptr, nullptr, "FLDMAP.Q9 missing", 0},
        {"maps missing", nullptr, &chips, "FLDMAP.Q9 missing", 1},
        {"chips missing", &maps, nullptr, "FLDCHP.Q9 missing", 1},
        {"maps broken, chips missing", &broken, nullptr, "FLDMAP.Q9: LS11: file too short (3 bytes)", 1},
        {"chips broken", &maps, &broken, "FLDCHP.Q9: LS11: file too short (3 bytes)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallBuilder install;
        // A null pointer in a case means that the file is not laid down.
        if (c.map_file) install.file("FLDMAP.Q9", *c.map_file);
        if (c.chip_file) install.file("FLDCHP.Q9", *c.chip_file);
        auto [result, report] = load(install);
        // A missing or broken archive is an answer in the inner expected, not a file error.
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(result->error(), c.text);
        EXPECT_EQ(report.sources.size(), c.sources);
    }
}

TEST(LoadBattleMaps, UnreadableFileIsAFileError) {
    for (const char* name : {"FLDMAP.Q9", "FLDCHP.Q9"}) {
        SCOPED_TRACE(name);
        InstallBuilder install;
        install.file("FLDMAP.Q9", write_entries_ls11({chip_map_entry(2, 2, Bytes{0, 0, 0, 0}, Bytes{1})}));
        install.file("FLDCHP.Q9", write_entries_ls11({Bytes(10240, 0)}));
        // Puts an oversized file in place of one of the two good ones, so the named file alone is
        // at fault and must be the one in the error.
        const auto path = install.sparse_file(name, install::file_size_limit + 1);
        auto [result, report] = load(install);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().path, path);
        EXPECT_EQ(result.error().message, "67108865 bytes is larger than the 67108864-byte limit");
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
