/*
 * Checks how the battle maps of an install become pictures, rules grids and map records. The first
 * tests call the helpers singly; the later ones build a small install from hand-made archive
 * entries and send it through write_maps_file by way of run_maps, which returns files, report and
 * hand-over together. Chips, palettes and scene tables are chosen so that an expected pixel or
 * line can be worked out by hand. Messages are compared word for word, so a new wording in the
 * step needs the same change here.
 */
#include "kestrel/import/maps/maps_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/png/read.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/pack/maps.hpp"
#include "support/battle_map_writer.hpp"
#include "support/install_builder.hpp"
#include "support/planar_packer.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using ::testing::HasSubstr;
using Block = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint8_t>;
using pack::SubstituteCell;
using testing::cell_map;
using testing::map_entry;

// Terrain codes as they stand in a map cell. A rules grid writes a code as one character, digits
// first and then letters: 9 gives '9', 10 gives 'a', 17 gives 'h'.
constexpr std::uint8_t plain = 0, forest = 1, village = 8, cliff = 9, gate = 10, house = 17;

// Every terrain id a map cell can get, closed_gate among them.
TerrainIds all_ids() {
    TerrainIds ids;
    for (std::uint8_t code = 0; code < terrain_kind_count; ++code)
        ids.emplace(terrain_id_of_code(code));
    return ids;
}

TEST(MapId, KeepsTheEntryNumber) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "fld_00"}, {5, "fld_05"}, {7, "fld_07"}, {12, "fld_12"}, {123, "fld_123"}};
    for (const auto& [number, id] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(map_id(number), id);
    }
}

TEST(SubstituteTerrainCode, SumsTheTallyOfTheFourChips) {
    // Group 0 chips 0 to 2, group 1 chips 0 and 1, group 2 chip 0.
    std::vector<TerrainTally> tally;
    for (std::size_t c = 0; c < 3; ++c)
        tally.push_back({.bank = 0, .chip = c});
    tally.push_back({.bank = 1, .chip = 0});
    tally.push_back({.bank = 1, .chip = 1});
    tally.push_back({.bank = 2, .chip = 0});
    // The index follows the order of the pushes above: 0 to 2 are common chips, 3 and 4 belong to
    // set 1, 5 to set 2. A push in between would move the counts to other chips.
    tally[1].counts[forest] = 2;
    tally[2].counts[plain] = 2;
    tally[2].counts[18] = 9;  // codes 18 and up are no kind to stand in
    tally[2].counts[20] = 9;
    tally[3].counts[village] = 3;  // chip 80 of set 1
    tally[5].counts[house] = 1;    // chip 80 of set 2
    struct Case {
        const char* what;
        Block chips;
        std::uint8_t chip_set;
        std::optional<std::uint8_t> code;
    };
    // The counts of the four chips are added per code and the largest sum wins. Chips {1, 2} give
    // forest 2 and plain 2, a tie; {1, 1, 2} give forest 4 against plain 2, as a repeated chip
    // counts again. Chip 80 is the first of the map's own set: village 3 in set 1, which beats the
    // forest 2 of chip 1, and house 1 in set 2. Set 2 has one chip here, so 81 and 82 find no
    // entry.
    const Case cases[] = {
        {"never seen in a cell of a kind", {0, 0, 0, 0}, 1, std::nullopt},
        {"a tie goes to the smaller code", {1, 2, 0, 0}, 1, plain},
        {"each chip counts", {1, 1, 2, 0}, 1, forest},
        {"codes from 80 count in the map's own set", {80, 1, 0, 0}, 1, village},
        {"the same code in a set-2 map", {80, 0, 0, 0}, 2, house},
        {"a chip beyond its group adds nothing", {82, 81, 0, 0}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(substitute_terrain_code(tally, c.chips, c.chip_set), c.code);
    }
}

TEST(MapRulesGrid, RowsLegendAndStandIns) {
    // The chips of block {5, 5, 6, 6} stand in forest and plain cells equally often elsewhere.
    const Block seen{5, 5, 6, 6}, unseen{7, 7, 7, 7};
    const std::vector<BankedChipMap> elsewhere{
        {cell_map(2, 1, {forest, plain}, {{5, 5, 5, 5}, {6, 6, 6, 6}}), 1}};
    // Forest is drawn with chip 5 and plain with chip 6, four times each. A block with two of each
    // chip therefore ends in a tie, which goes to plain as the smaller code.
    const auto tally = tally_chip_terrain(elsewhere, {80, 0, 0});
    TerrainIds without_gate = all_ids();
    without_gate.erase("closed_gate");
    TerrainIds without_house = all_ids();
    without_house.erase("house");
    struct Case {
        const char* what;
        ChipMap map;
        TerrainIds ids;
        std::expected<RulesGrid, std::string> grid;
    };
    const Case cases[] = {
        {"the gate is a closed gate", cell_map(2, 1, {plain, gate}), all_ids(),
         RulesGrid{"0a\n", {{'0', "plain"}, {'a', "closed_gate"}}, {}}},
        {"the legend holds what occurs, in character order",
         cell_map(3, 2, {gate, cliff, plain, gate, gate, house}), all_ids(),
         RulesGrid{"a90\naah\n", {{'0', "plain"}, {'9', "cliff"}, {'a', "closed_gate"}, {'h', "house"}}, {}}},
        {"the off-map code is cliff", cell_map(2, 2, {plain, plain, 255, plain}), all_ids(),
         RulesGrid{"00\n90\n", {{'0', "plain"}, {'9', "cliff"}}, {SubstituteCell{{0, 1}, 255, cliff}}}},
        {"code 18 takes what its chips show", cell_map(2, 1, {18, 19}, {seen, seen}), all_ids(),
         RulesGrid{"00\n",
                   {{'0', "plain"}},
                   {SubstituteCell{{0, 0}, 18, plain}, SubstituteCell{{1, 0}, 19, plain}}}},
        {"code 18 with chips never seen in a kind", cell_map(2, 1, {plain, 18}, {seen, unseen}), all_ids(),
         std::unexpected("cell (1, 0) has terrain code 18 and chips that no terrain is drawn with")},
        {"no closed gate in the pack", cell_map(1, 1, {gate}), without_gate,
         std::unexpected(
             "terrain code 10 is `closed_gate`, which the pack's terrain does not have (the terrain "
             "rules add it: see the `rules` report)")},
        {"another terrain the pack lacks", cell_map(2, 1, {plain, house}), without_house,
         std::unexpected("terrain code 17 is `house`, which the pack's terrain does not have")},
        {"a stand-in the pack lacks", cell_map(1, 1, {255}), TerrainIds{"plain"},
         std::unexpected("terrain code 9 is `cliff`, which the pack's terrain does not have")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map_rules_grid(c.map, 1, tally, c.ids), c.grid);
    }

    // A map of 40 x 30 chips: 15 rows of 20 characters.
    const auto big = map_rules_grid(cell_map(20, 15, Codes(300, forest)), 1, tally, all_ids());
    ASSERT_TRUE(big.has_value()) << big.error();
    EXPECT_EQ(big->rows, [] {
        std::string rows;
        for (int r = 0; r < 15; ++r)
            rows += std::string(20, '1') + "\n";
        return rows;
    }());
}

// The result is read without asking whether the encoding worked, so pass text that EUC-KR can
// hold.
Bytes euc_kr(std::string_view text) {
    return *text::encode_euc_kr(text);
}
Bytes big5(std::string_view text) {
    return *text::encode_big5(text);
}

TEST(MapNames, FullAndShown) {
    struct Case {
        const char* what;
        bool big5;
        Bytes bytes;
        std::string full, shown;
    };
    // The shown name leaves out single-byte characters, so the blank and the A go, and "Pass"
    // shows nothing. An ideographic space is itself a double-byte character and has to be trimmed
    // as a case of its own. A lead byte with nothing after it becomes U+FFFD in the full name and
    // is missing from the shown one.
    const Case cases[] = {
        {"EUC-KR: two characters, a blank and a letter", false, euc_kr("산하 A"), "산하 A", "산하"},
        {"Big5: the same", true, big5("山河 A"), "山河 A", "山河"},
        {"ideographic spaces are trimmed", false, euc_kr("\u3000산\u3000"), "산", "산"},
        {"a lone lead byte", false, Bytes{0xB0}, "\uFFFD", ""},
        {"a lead byte after the characters", false,
         [] {
             Bytes b = euc_kr("산");
             b.push_back(0xB0);
             return b;
         }(),
         "산\uFFFD", "산"},
        {"no double-byte character", false, Bytes{'P', 'a', 's', 's'}, "Pass", ""},
        {"nothing", true, Bytes{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_map_name(c.big5, c.bytes), c.full);
        EXPECT_EQ(shown_map_name(c.big5, c.bytes), c.shown);
    }
}

TEST(HasNoNewArt, GroundsAndStructures) {
    for (std::uint8_t code = 0; code < terrain_kind_count; ++code) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(has_no_new_art(terrain_id_of_code(code)));
    }
    // The terrain of code 10 has the id closed_gate, so a bare gate is as unknown here as the
    // empty id.
    for (const char* id : {"gate", "road", "swamp", ""}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(has_no_new_art(id));
    }
}

// A palette bank whose battle palette gives colour i the red value 16 * i.
palette::PaletteBank test_palettes() {
    palette::PaletteBank bank;
    // A colour takes three bytes, red first. The largest value, 16 * 15 = 240, still fits into a
    // byte.
    for (std::size_t i = 0; i < 16; ++i)
        bank.palettes[battle_palette][3 * i] = static_cast<std::uint8_t>(16 * i);
    return bank;
}

// What one run of the step leaves behind. The sink keeps the files in memory, so they outlive the
// install that run_maps builds. maps stays empty when the step hands nothing over.
struct StepRun {
    pack::OutputSink sink = pack::OutputSink::memory();
    pack::ImportReport report;
    std::optional<MapsHandOver> maps;
};

// Chip archive entries: the common bank and banks 1 and 2, each chip one colour.
std::vector<Bytes> chip_entries(std::size_t set1 = 2, std::size_t set2 = 1) {
    std::vector<Bytes> entries(3);
    for (std::size_t i = 0; i < 80; ++i) {
        const Bytes cell = testing::solid_cell(static_cast<std::uint8_t>(i % 16));
        entries[0].insert(entries[0].end(), cell.begin(), cell.end());
    }
    // The chips of a set start at code 80. By default set 1 has codes 80 and 81 in colours 15 and
    // 14, and set 2 has code 80 in colour 7, so one pixel tells which bank was used. With 15 - i
    // as the colour, set 1 has room for 16 chips.
    for (std::size_t i = 0; i < set1; ++i) {
        const Bytes cell = testing::solid_cell(static_cast<std::uint8_t>(15 - i));
        entries[1].insert(entries[1].end(), cell.begin(), cell.end());
    }
    for (std::size_t i = 0; i < set2; ++i) {
        const Bytes cell = testing::solid_cell(static_cast<std::uint8_t>(7 + i));
        entries[2].insert(entries[2].end(), cell.begin(), cell.end());
    }
    return entries;
}

StepRun run_maps(const std::vector<Bytes>& map_entries, const std::vector<Bytes>& chips = chip_entries(),
                 const PaletteBankRead& palettes = test_palettes(),
                 const SceneTablesRead& scenes = testing::second_set_tables({2}),
                 const TerrainIds& ids = all_ids(), bool tileset = true) {
    testing::InstallBuilder install;
    install.file("FLDMAP.Q9", testing::write_entries_ls11(map_entries));
    install.file("FLDCHP.Q9", testing::write_entries_ls11(chips));
    const auto folder = install::InstallFolder::open(install.root());
    if (!folder) throw std::runtime_error(folder.error().text());
    StepRun run;
    auto result = write_maps_file(*folder, false, palettes, scenes, ids, tileset, run.sink, run.report);
    // This is for a step that breaks off with an error. A step that ends without maps returns an
    // empty optional and gives the reason in the report, which the tests below read.
    if (!result) throw std::runtime_error(result.error().text());
    run.maps = std::move(*result);
    return run;
}

TEST(WriteMapsFile, StepsThatGiveNoMaps) {
    const std::vector<Bytes> one_map{map_entry(cell_map(1, 1, {plain}))};
    // The common bank and set 1 remain. The one map uses set 1, yet the step fails: set 2 is read
    // whether or not a map needs it.
    std::vector<Bytes> no_second_bank = chip_entries();
    no_second_bank.pop_back();
    struct Case {
        const char* what;
        std::function<StepRun()> run;
        std::string summary;
        std::vector<std::string> errors;
    };
    // The order of the checks is tested too. The first case also lacks palettes but reports the
    // tileset; the second also lacks scene tables but reports the palettes. A failed check ends
    // the step before later ones add lines.
    const Case cases[] = {
        {"no tileset",
         [&] {
             return run_maps(one_map, chip_entries(), std::unexpected("no palette"),
                             testing::second_set_tables({}), all_ids(), false);
         },
         "not written: the 32-px tileset could not be built",
         {"the map pictures are drawn at 32 px per tile; without the tileset the pack would use the base "
          "pack's 16-px tiles"}},
        {"no palette, looked at first",
         [&] {
             return run_maps(one_map, chip_entries(), std::unexpected("PRIME.EXE missing"),
                             std::unexpected("PRIME.EXE map tables: gone"));
         },
         "PRIME.EXE tables not found",
         {"PRIME.EXE missing"}},
        {"no scene tables",
         [&] {
             return run_maps(one_map, chip_entries(), test_palettes(),
                             std::unexpected("PRIME.EXE map tables: gone"));
         },
         "PRIME.EXE tables not found",
         {"PRIME.EXE map tables: gone"}},
        {"no chip bank of set 2",
         [&] { return run_maps(one_map, no_second_bank); },
         "chip banks not readable",
         {"FLDCHP.Q9 set 2: FLDCHP.Q9: 2 entries, expected entries 0 and 2"}},
        {"no map converts",
         [&] {
             // Entry 1 leads the errors because the maps are read before they are converted. At 9
             // x 9 it needs 2 + 81 * 5 / 4 = 103 bytes, rounded down, and has 3. The chips of
             // entry 0 occur in no cell of a real kind, so nothing can stand in. Entry 2 reads
             // well, but the pack knows forest and not plain.
             return run_maps({map_entry(cell_map(1, 1, {18}, {{5, 5, 5, 5}})), Bytes{9, 9, 9},
                              map_entry(cell_map(1, 1, {0}))},
                             chip_entries(), test_palettes(), testing::second_set_tables({}),
                             TerrainIds{"forest"});
         },
         "no battle map could be converted",
         {"FLDMAP.Q9 entry 1: battle map: 3 bytes, expected 103 (2 + 9\u00d79 \u00d7 5/4)",
          "FLDMAP.Q9 entry 0: cell (0, 0) has terrain code 18 and chips that no terrain is drawn with",
          "FLDMAP.Q9 entry 2: terrain code 0 is `plain`, which the pack's terrain does not have"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StepRun run = c.run();
        EXPECT_FALSE(run.maps.has_value());
        EXPECT_EQ(run.report.status, pack::ImportStatus::Failed);
        EXPECT_EQ(run.report.summary, c.summary);
        EXPECT_EQ(run.report.errors, c.errors);
        EXPECT_EQ(run.report.outputs, 0u);
        EXPECT_TRUE(run.report.notes.empty());
        EXPECT_TRUE(run.sink.written().empty());
    }
}

// Set 1 has 80 + 2 chips, so codes up to 81 are in range and the 82 in entry 0 is just outside.
// Code 19 depends on where else its chips occur, while 255 becomes cliff even though the chips of
// entry 2 are seen in no real kind.
TEST(WriteMapsFile, FailingMapsAreLeftOut) {
    // Entries 0 and 3 fail (a chip outside its bank, a stand-in that nothing gives), 1, 2 and 4 convert;
    // entry 5 is the name entry, which names map 1 only. Map 2 uses chip set 2.
    const std::vector<Bytes> entries{
        map_entry(cell_map(1, 1, {plain}, {{0, 0, 0, 82}})),
        map_entry(cell_map(2, 1, {plain, forest}, {{0, 0, 0, 0}, {80, 81, 80, 81}})),
        map_entry(cell_map(1, 1, {255}, {{80, 80, 80, 80}})),
        map_entry(cell_map(1, 1, {19}, {{3, 3, 3, 3}})),
        map_entry(cell_map(20, 15, Codes(300, plain))),
        [] {
            Bytes names = testing::bytes_of("\r\n");
            const Bytes name = euc_kr("산하 A");
            names.insert(names.begin() + 2, name.begin(), name.end());
            return names;  // line 0 empty, line 1 the name
        }(),
    };
    const StepRun run = run_maps(entries);
    EXPECT_EQ(run.report.status, pack::ImportStatus::Partial);
    EXPECT_EQ(run.report.summary,
              "3 battle maps (picture layer + rules grid), 1 cells with a stand-in terrain");
    EXPECT_EQ(run.report.errors, (std::vector<std::string>{
                                     "FLDMAP.Q9 entry 0: tile 82 outside a bank of 82 cells",
                                     "FLDMAP.Q9 entry 3: cell (0, 0) has terrain code 19 and chips that no "
                                     "terrain is drawn with"}));
    EXPECT_EQ(
        run.report.notes,
        (std::vector<std::string>{
            "1 cells have a terrain code without pack terrain; they get the terrain their chips are drawn "
            "with elsewhere, or cliff for the off-map code 255 (listed per map in original-pack.json and "
            "maps/original.toml)",
            "the base battles re-staged as the original battles use them (`battles`); the other maps wait "
            "for the chapters the base pack does not have yet"}));
    EXPECT_EQ(run.report.outputs, 4u);
    EXPECT_EQ(run.sink.written(), (std::vector<std::string>{"gfx/maps/fld_01.png", "gfx/maps/fld_02.png",
                                                            "gfx/maps/fld_04.png", "maps/original.toml"}));

    const std::string text(run.sink.files().at("maps/original.toml").begin(),
                           run.sink.files().at("maps/original.toml").end());
    EXPECT_THAT(
        text,
        HasSubstr("\n# FLDMAP.Q9 entry 1: 산하 A (the game shows \"산하\"), 2\u00d71 cells, chip set 1\n"
                  "[[map]]\nid = \"fld_01\"\nname = \"산하 A\"\nimage = \"fld_01\"\n"
                  "legend = { \"0\" = \"plain\", \"1\" = \"forest\" }\nrows = '''\n01\n'''\n"));
    EXPECT_THAT(text,
                HasSubstr("\n# FLDMAP.Q9 entry 2: no name, 1\u00d71 cells, chip set 2\n"
                          "# cell [0, 0]: terrain code 255 has no pack terrain; code 9 (the off-map code, "
                          "impassable in the original) is used\n[[map]]\nid = \"fld_02\"\nname = \"\"\n"));
    EXPECT_THAT(text, HasSubstr("\n# FLDMAP.Q9 entry 4: no name, 20\u00d715 cells, chip set 1\n"));

    const auto png = png::decode_png(run.sink.files().at("gfx/maps/fld_04.png"));
    ASSERT_TRUE(png.has_value()) << png.error();
    EXPECT_EQ(png->width, 640u);
    EXPECT_EQ(png->height, 480u);
    // Map 2 draws chip 80 from bank 2 (colour 7), map 1 from bank 1 (colour 15, then 14 for chip 81).
    const auto fld_02 = png::decode_png(run.sink.files().at("gfx/maps/fld_02.png"));
    ASSERT_TRUE(fld_02.has_value());
    // Pixels are palette indexes. Four chips of 16 x 16 px, here all chip 80, fill the 32 x 32 px
    // of a cell.
    EXPECT_EQ(fld_02->pixels, Bytes(32 * 32, 7));
    const auto fld_01 = png::decode_png(run.sink.files().at("gfx/maps/fld_01.png"));
    ASSERT_TRUE(fld_01.has_value());
    // Both pixels lie in the top row. Pixel 32 starts the second cell with its first chip, 80;
    // pixel 48 is 16 px further on, where its second chip, 81, begins. So the second chip of a
    // block stands to the right of the first.
    EXPECT_EQ(fld_01->pixels[32], 15);
    EXPECT_EQ(fld_01->pixels[48], 14);
    EXPECT_EQ(fld_01->palette[3], 16);  // the battle palette

    ASSERT_TRUE(run.maps.has_value());
    const MapsHandOver& maps = *run.maps;
    ASSERT_EQ(maps.records.size(), 3u);
    EXPECT_EQ(maps.records[0], (pack::MapRecord{1, "fld_01", "산하 A", {2, 1}, 1, {}}));
    EXPECT_EQ(maps.records[1],
              (pack::MapRecord{2, "fld_02", "", {1, 1}, 2, {SubstituteCell{{0, 0}, 255, cliff}}}));
    EXPECT_EQ(maps.maps.size(), 5u);  // every map read, converted or not
    EXPECT_EQ(maps.terrain.size(), 3u);
    EXPECT_EQ(maps.terrain.at(1), (MapTerrainGrid{2, 1, {"plain", "forest"}}));
    EXPECT_EQ(maps.terrain.at(2), (MapTerrainGrid{1, 1, {"cliff"}}));
    // A bank joins the 80 common chips with those of its set, at 128 bytes a chip: 16 x 16 px, two
    // pixels to a byte.
    EXPECT_EQ(maps.chip_banks[0].size(), 82u * 128);
    EXPECT_EQ(maps.chip_banks[1].size(), 81u * 128);
    EXPECT_EQ(maps.palette, test_palettes().palettes[battle_palette]);
}

TEST(WriteMapsFile, NamesFromThePlayersFilesStayInTheirComment) {
    // A name with a line feed's neighbour, a control character: the comment keeps one line, the value is
    // exact.
    Bytes names = euc_kr("산");
    names.push_back(0x07);
    names.push_back('x');
    const StepRun run = run_maps({map_entry(cell_map(1, 1, {plain})), names});
    const auto& file = run.sink.files().at("maps/original.toml");
    const std::string text(file.begin(), file.end());
    EXPECT_THAT(text, HasSubstr("# FLDMAP.Q9 entry 0: 산\uFFFDx (the game shows \"산\"), 1\u00d71 cells"));
    EXPECT_THAT(text, HasSubstr("name = \"산\\u0007x\"\n"));
    auto parsed = kestrel::pack::MapsFile::from_toml_str("maps/original.toml", text);
    ASSERT_TRUE(parsed.has_value());
    // A hex escape runs on while hex digits follow. The x is none, so it stays a letter; an a to f
    // in its place would join the number.
    EXPECT_EQ(parsed->map.at(0).name, "산\x07x");
    EXPECT_EQ(run.report.notes.front(),
              "the base battles re-staged as the original battles use them (`battles`); the other maps wait "
              "for the chapters the base pack does not have yet");

    const StepRun nameless = run_maps({map_entry(cell_map(1, 1, {plain}))});
    // A missing name entry is no failure: it adds a note, and the status stays Extracted.
    EXPECT_EQ(nameless.report.notes.front(), "FLDMAP.Q9 has no name entry; the maps have no names");
    EXPECT_EQ(nameless.report.status, pack::ImportStatus::Extracted);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
