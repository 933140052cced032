/*
 * Checks how duel pictures are made from an install: frame strips from ICNCHR.Q9, and terrain
 * stages built from the BTLMAP.Q9 strips and the BTLCHP.Q9 chips. DuelInstall writes small
 * archives with known contents and runs write_duel_backgrounds on them, so the tests can work out
 * each expected pixel from an entry's number. Two kinds of failure are kept apart: a bad officer
 * id or terrain entry costs one picture and adds a line to the report, while a missing archive,
 * palette or table fails the whole result. The last test calls duel_strip directly, without an
 * install.
 */
#include "kestrel/import/convert/duel_backgrounds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/import/png/read.hpp"
#include "support/battle_map_writer.hpp"
#include "support/duel_archives.hpp"
#include "support/install_builder.hpp"
#include "support/planar_packer.hpp"
#include "support/written_pictures.hpp"

namespace kestrel::import::convert {

using pack::ClassLookup;
using pack::DuelPictures;
using pack::ImportReport;
using pack::OutputFile;

namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<Bytes>;

using testing::chip_bank;
using testing::frame_colour;
using testing::frames;
using testing::strips;

// Even codes get backdrop 0 over ground 2 and odd codes backdrop 1 over ground 3, so code 6 gives
// 0 and 2, and code 7 gives 1 and 3. Codes 3 and 5 are then spoiled to provoke one report line
// each.
exe::TerrainSceneTables scene_tables() {
    exe::TerrainSceneTables t;
    for (std::size_t code = 0; code < exe::terrain_count; ++code) {
        t.backdrops[code] = static_cast<std::uint8_t>(code % 2);
        t.grounds[code] = static_cast<std::uint8_t>(2 + code % 2);
    }
    t.grounds[3] = 4;  // a backdrop where a ground belongs
    // No entry 9 exists in the BTLMAP.Q9 written here, so this code fails on a missing entry,
    // where code 3 fails on an entry of the wrong kind.
    t.backdrops[5] = 9;
    return t;
}

// The builder owns the install's files, so a DuelInstall has to outlive the runs made on it.
struct DuelInstall {
    testing::InstallBuilder builder;
    // Without icons ICNCHR.Q9 is not written at all, whereas empty chips still write a BTLCHP.Q9,
    // one with no entries. The default 75 frames make five sets of 15.
    DuelInstall(const std::optional<Entries>& icons = frames(75), const Entries& chips = {chip_bank()}) {
        if (icons) builder.file("ICNCHR.Q9", testing::write_entries_ls11(*icons, true));
        builder.file("BTLMAP.Q9", testing::write_entries_ls11(strips()));
        builder.file("BTLCHP.Q9", testing::write_entries_ls11(chips));
    }
    // The bank and the tables come in as expected values, so a test can pass a failure in place of
    // either.
    DuelPictures run(
        const ClassLookup& lookup, ImportReport& report,
        const std::expected<palette::PaletteBank, std::string>& bank = testing::distinct_palette_bank(),
        const std::expected<exe::TerrainSceneTables, std::string>& tables = scene_tables()) const {
        auto folder = install::InstallFolder::open(builder.root());
        EXPECT_TRUE(folder);
        auto result = write_duel_backgrounds(*folder, bank, tables, lookup, report);
        EXPECT_TRUE(result.has_value());
        // The result is nested: the outer level is write_duel_backgrounds' own failure, the inner
        // one the pictures or their message. Flattening them lets callers check a single level.
        return result ? *result : DuelPictures(std::unexpected(std::string("I/O error")));
    }
};

std::vector<std::string> paths(const std::vector<OutputFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.first);
    return out;
}

TEST(DuelBackgrounds, WritesStripsAndOneStagePerTerrainName) {
    const DuelInstall install;
    ClassLookup lookup;
    // Officers 1 and 372 share an id, so gfx/duel/eiren.png is listed twice. Officer 9 gets
    // neither a picture nor a message, and 373 is refused because its id would lead out of the
    // picture folder.
    lookup.officers = {{1, "eiren"}, {4, "valtar"}, {372, "eiren"}, {373, "../zarka"}, {9, "nobody"}};
    ImportReport report;
    const DuelPictures files = install.run(lookup, report);
    ASSERT_TRUE(files.has_value()) << files.error();
    // The order counts as well as the names, since the checks below pick files by index: 0 to 3
    // are strips and 5 to 7 are stages.
    EXPECT_EQ(paths(*files), (std::vector<std::string>{"gfx/duel/left.png",
                                                       "gfx/duel/right.png",
                                                       "gfx/duel/eiren.png",
                                                       "gfx/duel/valtar.png",
                                                       "gfx/duel/eiren.png",
                                                       "gfx/duel/terrain_plain.png",
                                                       "gfx/duel/terrain_road.png",
                                                       "gfx/duel/terrain_forest.png",
                                                       "gfx/duel/terrain_mountain.png",
                                                       "gfx/duel/terrain_bridge.png",
                                                       "gfx/duel/terrain_castle.png",
                                                       "gfx/duel/terrain_grass.png",
                                                       "gfx/duel/terrain_village.png",
                                                       "gfx/duel/terrain_cliff.png",
                                                       "gfx/duel/terrain_gate.png",
                                                       "gfx/duel/terrain_closed_gate.png",
                                                       "gfx/duel/terrain_wasteland.png",
                                                       "gfx/duel/terrain_fence.png",
                                                       "gfx/duel/terrain_fort.png",
                                                       "gfx/duel/terrain_barracks.png",
                                                       "gfx/duel/terrain_granary.png",
                                                       "gfx/duel/terrain_treasury.png",
                                                       "gfx/duel/terrain_house.png"}));
    EXPECT_EQ(report.errors,
              (std::vector<std::string>{
                  "duel strip of roster officer 373: the officer id \"../zarka\" is not a plain file name",
                  "duel background of terrain code 3: BTLMAP.Q9 entry 4 is not a ground strip",
                  "duel background of terrain code 5: BTLMAP.Q9 has no entry 9"}));
    EXPECT_EQ(report.sources.size(), 3u);

    const palette::PaletteBank bank = testing::distinct_palette_bank();
    const Bytes palette(bank.palettes[1].begin(), bank.palettes[1].end());
    // Pairs a file's index with the set of 15 frames it is drawn from. They differ for file 3,
    // which uses set 4, frames 60 to 74.
    struct Strip {
        std::size_t file, set;
    };
    for (const Strip s : {Strip{0, 0}, Strip{1, 1}, Strip{2, 2}, Strip{3, 4}}) {
        SCOPED_TRACE((*files)[s.file].first);
        auto png = png::decode_png((*files)[s.file].second);
        ASSERT_TRUE(png.has_value()) << png.error();
        ASSERT_EQ(png->width, 1440u);
        ASSERT_EQ(png->height, 96u);
        EXPECT_EQ(png->palette, palette);
        ASSERT_TRUE(png->transparency.has_value());
        EXPECT_EQ(png->transparency->at(0), 0);
        // Samples the first, middle and last of the 15 frames laid side by side (15 × 96 = 1440),
        // at column 70 and row 40 of each. For set 4 and i = 14 that is frame 74, the last one in
        // the archive.
        for (std::size_t i : {0u, 7u, 14u}) {
            EXPECT_EQ(png->pixels[40 * 1440 + 96 * i + 70], frame_colour(15 * s.set + i, 70, 40));
        }
    }

    // Code 0 draws backdrop 0 over ground 2, code 1 backdrop 1 over ground 3; the road is the plain's
    // picture.
    struct Stage {
        // The expected colours are the strip's entry number plus one: backdrop 0 shows as 1 and
        // ground 2 as 3.
        std::size_t file;
        std::uint8_t sky, ground;
    };
    for (const Stage s : {Stage{5, 1, 3}, Stage{6, 1, 3}, Stage{7, 2, 4}}) {
        SCOPED_TRACE((*files)[s.file].first);
        auto png = png::decode_png((*files)[s.file].second);
        ASSERT_TRUE(png.has_value()) << png.error();
        ASSERT_EQ(png->width, 416u);
        ASSERT_EQ(png->height, 208u);
        EXPECT_FALSE(png->transparency.has_value());
        EXPECT_EQ(png->pixels[0], s.sky);
        // The last pixel of row 79 and the first of row 80 pin the seam: 80 rows of backdrop, then
        // 128 of ground, make the height of 208.
        EXPECT_EQ(png->pixels[79 * 416 + 415], s.sky);
        EXPECT_EQ(png->pixels[80 * 416], s.ground);
        EXPECT_EQ(png->pixels[207 * 416 + 415], s.ground);
    }
    EXPECT_EQ((*files)[5].second, (*files)[6].second);
}

// Each case breaks one input and expects its message as the result's error, with the report left
// empty.
TEST(DuelBackgrounds, OneMessageAndNoFilesWhenAStripOrArchiveFails) {
    Entries short_frame = frames(75);
    // One byte less than 96 × 96 / 2 = 4608. Entry 17 is the third frame of the second set, so the
    // first set is still whole when the run fails.
    short_frame[17] = Bytes(4607);
    struct Case {
        std::string what;
        std::optional<Entries> icons;
        Entries chips;
        bool bank = true, tables = true;
        std::string message;
    };
    const Case cases[] = {
        {"no ICNCHR.Q9", std::nullopt, {chip_bank()}, true, true, "ICNCHR.Q9 missing"},
        {"twenty frames", frames(20), {chip_bank()}, true, true, "ICNCHR.Q9 has no entry 20"},
        {"short frame", short_frame, {chip_bank()}, true, true, "ICNCHR.Q9 entry 17: not a 96\u00d796 frame"},
        {"no palette", frames(75), {chip_bank()}, false, true, "no palette bank"},
        {"no tables", frames(75), {chip_bank()}, true, false, "no scene tables"},
        {"no chip bank", frames(75), {}, true, true, "BTLCHP.Q9 has no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DuelInstall install(c.icons, c.chips);
        ImportReport report;
        const auto bank = testing::bank_or_failure(c.bank, "no palette bank");
        const std::expected<exe::TerrainSceneTables, std::string> tables =
            c.tables ? std::expected<exe::TerrainSceneTables, std::string>(scene_tables())
                     : std::unexpected(std::string("no scene tables"));
        const DuelPictures files = install.run({}, report, bank, tables);
        ASSERT_FALSE(files.has_value());
        EXPECT_EQ(files.error(), c.message);
        EXPECT_EQ(report.errors, std::vector<std::string>{});
    }
}

// The strip must be named by the tables, exist in the archive and be of the kind asked for; each
// refusal has its own text.
TEST(DuelStrip, NamesTheStripThatCannotBeDrawn) {
    const Entries maps = strips();
    const Bytes chips = chip_bank();
    struct Case {
        std::optional<std::uint8_t> strip;
        StripKind kind;
        std::string message;  // empty: drawn
    };
    const Case cases[] = {
        {std::nullopt, StripKind::Backdrop, "PRIME.EXE has no strip for the terrain"},
        {5, StripKind::Ground, "BTLMAP.Q9 has no entry 5"},
        {1, StripKind::Ground, "BTLMAP.Q9 entry 1 is not a ground strip"},
        {2, StripKind::Backdrop, "BTLMAP.Q9 entry 2 is not a backdrop strip"},
        {1, StripKind::Backdrop, ""},
        {3, StripKind::Ground, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto strip = duel_strip(maps, chips, c.strip, c.kind);
        if (c.message.empty()) {
            ASSERT_TRUE(strip.has_value()) << strip.error();
            // A strip is wider than the 416 pixels of a stage, but its height is the full height
            // of its part.
            EXPECT_EQ(strip->width, c.kind == StripKind::Backdrop ? 736u : 1056u);
            EXPECT_EQ(strip->height, c.kind == StripKind::Backdrop ? 80u : 128u);
        } else {
            ASSERT_FALSE(strip.has_value());
            EXPECT_EQ(strip.error(), c.message);
        }
    }
    // This strip fails with a message other than the wrong-kind one. Only the prefix is compared,
    // which must name the archive and entry ahead of the reason.
    auto bad_chip = duel_strip({Bytes(230, 7)}, chips, 0, StripKind::Backdrop);
    ASSERT_FALSE(bad_chip.has_value());
    EXPECT_TRUE(bad_chip.error().starts_with("BTLMAP.Q9 entry 0: ")) << bad_chip.error();
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
