#include "kestrel/import/convert/unit_sprites.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kestrel/import/pack/families.hpp"
#include "kestrel/import/png/read.hpp"
#include "support/battle_map_writer.hpp"
#include "support/icon_archive.hpp"
#include "support/install_builder.hpp"
#include "support/over_base_pack.hpp"
#include "support/planar_packer.hpp"
#include "support/written_pictures.hpp"

namespace kestrel::import::convert {

using pack::ArchiveEntries;
using pack::family_ids;
using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OutputSink;

namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using Keys = std::vector<std::string>;

using testing::icon_entry;
using testing::icon_pixel;

Keys family_keys() {
    return Keys(family_ids.begin(), family_ids.end());
}

struct IconInstall {
    testing::InstallBuilder builder;

    // Entries 0 to 46 are icons unless `replaced` says otherwise.
    void icons(const std::map<std::size_t, Bytes>& replaced = {}, std::size_t count = 47) {
        std::vector<Bytes> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const auto it = replaced.find(i);
            entries.push_back(it == replaced.end() ? icon_entry(i) : it->second);
        }
        builder.file("FLDCHR.Q9", testing::write_entries_ls11(entries));
    }

    std::expected<ImportReport, ImportError> convert(
        OutputSink& sink, const Keys& keys = family_keys(), bool tileset = true,
        const std::expected<palette::PaletteBank, std::string>& bank = testing::distinct_palette_bank(),
        RemakeSheetPainter painter = nullptr) const {
        auto folder = install::InstallFolder::open(builder.root());
        EXPECT_TRUE(folder);
        return convert_unit_sprites(*folder, bank, keys, tileset, sink, {}, painter);
    }
};

std::expected<std::optional<art::RgbaPicture>, std::string> no_drawings(std::string_view) {
    return std::optional<art::RgbaPicture>{};
}

std::expected<std::optional<art::RgbaPicture>, std::string> one_drawing(std::string_view name) {
    if (name == "beast_enemy") return std::unexpected(std::string("the beast has no frames"));
    if (name == "archer_ally") return std::optional<art::RgbaPicture>(art::RgbaPicture(4, 2, 0xff0000ffu));
    return std::optional<art::RgbaPicture>{};
}

TEST(UnitSheet, RowsAlternateFramesAndTheMiddleColumnsAreMirrored) {
    planar::IndexedImage icon{.pixels = Bytes(32 * 64), .width = 32, .height = 64};
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 32; ++x)
            icon.pixels[y * 32 + x] = icon_pixel(5, x, y);
    auto sheet = unit_sheet(icon);
    ASSERT_TRUE(sheet.has_value()) << sheet.error();
    ASSERT_EQ(sheet->width, 128u);
    ASSERT_EQ(sheet->height, 192u);
    for (std::size_t r = 0; r < 6; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const bool mirrored = c == 1 || c == 2;
            bool same = true;
            for (std::size_t y = 0; y < 32; ++y)
                for (std::size_t x = 0; x < 32; ++x)
                    same = same && sheet->pixels[(r * 32 + y) * 128 + c * 32 + x] ==
                                       icon_pixel(5, mirrored ? 31 - x : x, (r % 2) * 32 + y);
            EXPECT_TRUE(same);
        }
    }
    struct Case {
        std::size_t width, height;
    };
    for (const Case c : {Case{32, 32}, Case{64, 64}, Case{32, 65}}) {
        SCOPED_TRACE(c.width * 1000 + c.height);
        const planar::IndexedImage wrong{
            .pixels = Bytes(c.width * c.height), .width = c.width, .height = c.height};
        EXPECT_EQ(unit_sheet(wrong).error(), "map icon of " + std::to_string(c.width) + "\u00d7" +
                                                 std::to_string(c.height) + ", expected 32\u00d764");
    }
}

TEST(MapIconPicture, NamesTheEntryThatIsNoIcon) {
    const ArchiveEntries entries = {icon_entry(0), Bytes(1000), Bytes(1152)};
    const gfx::GraphicsFile& row = *gfx::find_graphics_file("FLDCHR.Q9");
    EXPECT_TRUE(map_icon_picture(entries, row, 0).has_value());
    EXPECT_EQ(map_icon_picture(entries, row, 1).error(), "FLDCHR.Q9 entry 1: not an icon");
    EXPECT_EQ(map_icon_picture(entries, row, 3).error(), "FLDCHR.Q9 has no entry 3");
}

TEST(UnitsToml, ListsOnlyTheIconsThatWereMade) {
    const std::string all = units_toml_text(
        std::vector<MadeOfficerIcon>{{"eiren", "short_infantry", "officer_eiren_short_infantry"},
                                     {"eiren", "chariot", "officer_eiren_chariot"},
                                     {"valtar", "", "officer_valtar"}},
        std::vector<MadeStatusIcon>{{"confused", "status_confused"}});
    EXPECT_NE(all.find("\n[sprites.supply]\nframe = [32, 32]\nanchor = [16, "
                       "31]\n\n[sprites.officer_eiren_short_infantry]"),
              std::string::npos);
    EXPECT_NE(
        all.find("\n\n[officers.eiren]\nshort_infantry = \"officer_eiren_short_infantry\"\n"
                 "chariot = \"officer_eiren_chariot\"\n\n[officers.valtar]\n\"*\" = \"officer_valtar\"\n"
                 "\n[statuses]\nconfused = \"status_confused\"\n"),
        std::string::npos);
    EXPECT_TRUE(
        all.starts_with("# Unit sprites of the original mode: the battle-map icons of FLDCHR.Q9, written by\n"
                        "# `kestrel-tools original pack` (do not edit; run the importer again). 32\u00d732 "
                        "frames stand on\n# the 32-px tiles of gfx/tiles/terrain.toml. Layout and side "
                        "colours: "));

    const std::string bare = units_toml_text({}, {});
    EXPECT_EQ(bare.find("[statuses]"), std::string::npos);
    EXPECT_EQ(bare.find("[officers."), std::string::npos);
    EXPECT_TRUE(bare.ends_with("\n[sprites.supply]\nframe = [32, 32]\nanchor = [16, 31]\n"));
}

TEST(ConvertUnitSprites, WritesEverySheetAndLoadsOverTheBasePack) {
    IconInstall install;
    install.icons();
    OutputSink sink = OutputSink::memory();
    auto report = install.convert(sink, family_keys(), true, testing::distinct_palette_bank(), &one_drawing);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->status, ImportStatus::Extracted);
    EXPECT_EQ(report->summary, "19 classes, 5 officer icons and 1 status icon(s), 32\u00d732 frames");
    EXPECT_EQ(report->errors,
              std::vector<std::string>{"beast_enemy: new-art sheet: the beast has no frames"});
    // 25 sprite keys of three sides, units.toml and the one remake sheet.
    EXPECT_EQ(report->outputs, 25u * 3 + 2);
    EXPECT_TRUE(sink.wrote("gfx/remake/units/archer_ally.png"));
    ASSERT_EQ(report->notes.size(), 1u);
    EXPECT_TRUE(
        report->notes[0].starts_with("no new-art drawing for status_confused_player, status_confused_ally, "
                                     "status_confused_enemy, short_infantry_player,"));
    EXPECT_EQ(sink.written().front(), "gfx/units/status_confused_player.png");
    EXPECT_EQ(sink.written()[3], "gfx/units/short_infantry_player.png");

    struct Case {
        std::string path;
        std::size_t entry;
    };
    const Case cases[] = {
        {"gfx/units/short_infantry_player.png", 0},       {"gfx/units/short_infantry_ally.png", 0},
        {"gfx/units/short_infantry_enemy.png", 1},        {"gfx/units/supply_enemy.png", 37},
        {"gfx/units/officer_eiren_chariot_ally.png", 40}, {"gfx/units/officer_valtar_enemy.png", 46},
        {"gfx/units/status_confused_player.png", 43},     {"gfx/units/status_confused_enemy.png", 44},
    };
    const palette::Palette palette = testing::distinct_palette_bank().palettes[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto png = testing::written_png(sink, c.path);
        ASSERT_TRUE(png.has_value());
        ASSERT_EQ(png->width, 128u);
        ASSERT_EQ(png->height, 192u);
        EXPECT_EQ(png->palette, Bytes(palette.begin(), palette.end()));
        ASSERT_TRUE(png->transparency.has_value());
        EXPECT_EQ(png->transparency->at(0), 0);
        // Row 1, column 1: the second frame mirrored.
        EXPECT_EQ(png->pixels[(32 + 4) * 128 + 32 + 3], icon_pixel(c.entry, 31 - 3, 32 + 4));
        EXPECT_EQ(png->pixels[2 * 128 + 96 + 7], icon_pixel(c.entry, 7, 2));
    }

    auto loaded = testing::load_over_base_pack(sink.files(), {});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(testing::check_errors(*loaded), std::vector<check::Diagnostic>{});
}

TEST(ConvertUnitSprites, MissingOfficerAndStatusIconsAreOnlyNotes) {
    IconInstall install;
    install.icons({{44, Bytes(128)}, {45, Bytes(1152)}});
    OutputSink sink = OutputSink::memory();
    auto report = install.convert(sink, family_keys(), true, testing::distinct_palette_bank(), &no_drawings);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->status, ImportStatus::Extracted);
    EXPECT_EQ(report->summary, "19 classes, 4 officer icons and 0 status icon(s), 32\u00d732 frames");
    ASSERT_GE(report->notes.size(), 2u);
    EXPECT_EQ(report->notes[0],
              "officer_zarka: FLDCHR.Q9 entry 45: not an icon; zarka is drawn with the class icon instead");
    EXPECT_EQ(report->notes[1],
              "status_confused: FLDCHR.Q9 entry 44: not an icon; confused units are drawn with "
              "their usual icon instead");
    const auto toml = sink.files().find("gfx/units/units.toml");
    ASSERT_NE(toml, sink.files().end());
    const std::string text(toml->second.begin(), toml->second.end());
    EXPECT_EQ(text.find("[statuses]"), std::string::npos);
    EXPECT_EQ(text.find("zarka"), std::string::npos);
    EXPECT_NE(text.find("[officers.valtar]"), std::string::npos);
    EXPECT_FALSE(sink.wrote("gfx/units/status_confused_player.png"));
    EXPECT_EQ(report->outputs, 23u * 3 + 1);
}

TEST(ConvertUnitSprites, StopsWithoutWritingWhenTheOriginalCannotSupplyEverySheet) {
    struct Case {
        std::string what;
        Keys keys;
        bool tileset = true;
        bool bank = true;
        std::optional<Bytes> archive;  // none: the icons of `replaced`
        std::map<std::size_t, Bytes> replaced;
        ImportStatus status = ImportStatus::Failed;
        std::string summary;
        std::vector<std::string> errors;
    };
    Keys foreign = family_keys();
    foreign.insert(foreign.begin(), "dragon");
    foreign.push_back("wyvern");
    const Case cases[] = {
        {"foreign keys",
         foreign,
         true,
         true,
         std::nullopt,
         {},
         ImportStatus::Failed,
         "the pack has classes the original does not",
         {"no original icons for the sprite keys dragon, wyvern; units.toml replaces the base pack's as a "
          "whole, so "
          "no unit sheets were written"}},
        {"no tileset",
         family_keys(),
         false,
         true,
         std::nullopt,
         {},
         ImportStatus::Failed,
         "not written: the 32-px tileset could not be built",
         {"the original unit frames are sized for 32-px tiles; without the tileset they would stand on the "
          "base "
          "pack's 16-px tiles"}},
        {"no palette",
         family_keys(),
         true,
         false,
         std::nullopt,
         {},
         ImportStatus::Failed,
         "no palette",
         {"no palette bank"}},
        {"missing",
         family_keys(),
         true,
         true,
         Bytes{},
         {},
         ImportStatus::MissingSource,
         "FLDCHR.Q9 missing",
         {}},
        {"bad archive",
         family_keys(),
         true,
         true,
         Bytes{1, 2, 3},
         {},
         ImportStatus::Failed,
         "FLDCHR.Q9 invalid",
         {}},
        {"family icons",
         family_keys(),
         true,
         true,
         std::nullopt,
         {{3, Bytes(2048)}, {6, Bytes(1152)}},
         ImportStatus::Failed,
         "FLDCHR.Q9 does not hold every class icon",
         {"long_infantry: FLDCHR.Q9 entry 3: not an icon", "archer: FLDCHR.Q9 entry 6: not an icon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IconInstall install;
        if (!c.archive)
            install.icons(c.replaced);
        else if (!c.archive->empty())
            install.builder.file("FLDCHR.Q9", *c.archive);
        OutputSink sink = OutputSink::memory();
        const auto bank = testing::bank_or_failure(c.bank, "no palette bank");
        auto report = install.convert(sink, c.keys, c.tileset, bank, &no_drawings);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->status, c.status);
        EXPECT_EQ(report->summary, c.summary);
        if (c.what != "bad archive") {
            EXPECT_EQ(report->errors, c.errors);
        }
        EXPECT_TRUE(sink.files().empty());
        EXPECT_EQ(report->outputs, 0u);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
