/*
 * Checks convert_ui_pictures, which turns the entries of GRPAK.Q9 into PNG files for three screen
 * frames and a set of event pictures. The tests build an install folder around chosen archive
 * bytes, run the conversion into an in-memory sink, and compare the returned report, the frame
 * flags and the written files. An entry's position decides its role: 0 is the camp frame, 1 the
 * battle frame, 2 the status window, and 3 to 33 are event pictures. Covered are a complete
 * archive, archives in which some entries are bad or absent, and input that must leave the sink
 * empty.
 */
#include "kestrel/import/convert/ui_pictures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrel/import/png/read.hpp"
#include "support/install_builder.hpp"
#include "support/over_base_pack.hpp"
#include "support/planar_packer.hpp"
#include "support/table6_writer.hpp"
#include "support/tfdce_writer.hpp"
#include "support/ui_archive.hpp"
#include "support/written_pictures.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportStatus;
using pack::OutputSink;
using pack::PackTomlInput;

namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using testing::battle_frame;
using testing::camp_frame;
using testing::event_picture;
using testing::frame_with_hole;
using testing::good_entries;
using testing::Picture;
using testing::status_window;

// Passing no `grpak` leaves the file out of the install, which is how a test asks for the
// missing-source result. The default bank is the same distinct_palette_bank() that the first test
// indexes for its expected PNG palettes, so the two have to change together.
std::expected<UiPictures, ImportError> convert(
    const std::optional<Bytes>& grpak, OutputSink& sink,
    const std::expected<palette::PaletteBank, std::string>& bank = testing::distinct_palette_bank()) {
    testing::InstallBuilder builder;
    if (grpak) builder.file("GRPAK.Q9", *grpak);
    auto folder = install::InstallFolder::open(builder.root());
    EXPECT_TRUE(folder);
    return convert_ui_pictures(*folder, bank, sink, {});
}

TEST(ConvertUiPictures, ACompleteArchiveGivesEveryFrameAndPicture) {
    OutputSink sink = OutputSink::memory();
    auto ui = convert(testing::write_table6(good_entries()), sink);
    ASSERT_TRUE(ui.has_value());
    EXPECT_EQ(ui->report.status, ImportStatus::Extracted);
    EXPECT_EQ(ui->report.errors, std::vector<std::string>{});
    EXPECT_EQ(
        ui->report.summary,
        "battle frame, camp frame, status window (frames 640\u00d7400), 31 event pictures (224\u00d7144)");
    // Three frames plus 31 event pictures make 34 files.
    EXPECT_EQ(ui->report.outputs, 34u);
    EXPECT_TRUE(ui->battle_frame && ui->camp_frame && ui->status_frame);
    EXPECT_EQ(ui->event_pictures.size(), 31u);
    // The key keeps the two-digit entry number instead of counting from zero: entries 3 to 33 give
    // orig_03 to orig_33, and 33 - 3 + 1 = 31 pictures.
    EXPECT_TRUE(ui->event_pictures.contains("orig_03"));
    EXPECT_TRUE(ui->event_pictures.contains("orig_33"));

    struct Case {
        std::string path;
        Picture picture;
        // Index into bank.palettes. The battle and camp frames are expected with palette 1, the
        // status window and the event pictures with palette 0.
        std::size_t palette;
    };
    const palette::PaletteBank bank = testing::distinct_palette_bank();
    const Case cases[] = {
        {"gfx/ui/orig_battle_frame.png", battle_frame(), 1},
        {"gfx/ui/orig_camp_frame.png", camp_frame(), 1},
        {"gfx/ui/orig_status.png", status_window(), 0},
        {"gfx/pictures/orig_07.png", event_picture(7), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto png = testing::written_png(sink, c.path);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(png->width, c.picture.width);
        EXPECT_EQ(png->pixels, c.picture.pixels);
        EXPECT_EQ(png->palette, Bytes(bank.palettes[c.palette].begin(), bank.palettes[c.palette].end()));
        // Without a transparency entry each index, 0 included, is drawn opaque.
        EXPECT_FALSE(png->transparency.has_value());
    }

    PackTomlInput manifest;
    // The manifest has to announce the three frames just converted, so that the load below checks
    // them as part of a pack and not merely as loose files in the sink.
    manifest.battle_frame = manifest.camp_frame = manifest.status_frame = true;
    auto loaded = testing::load_over_base_pack(sink.files(), manifest);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(testing::check_errors(*loaded), std::vector<check::Diagnostic>{});
}

TEST(ConvertUiPictures, APictureThatFailsCostsOnlyItself) {
    Picture dirty_battle = battle_frame();
    // Sets x = 431, y = 200. The area [16, 32, 416, 352] is x, y, width, height, so its columns
    // run from 16 to 16 + 416 - 1 = 431: the pixel lies in the last column that must be empty, and
    // a width check one short would miss it.
    dirty_battle.pixels[200 * 640 + 431] = 1;
    Picture small_camp{320, 200, Bytes(320 * 200)};
    Picture outer_row = status_window();
    // The case using this picture expects Extracted and no errors, so the blackness check on the
    // status window must not reach these pixels.
    outer_row.fill(320, 16, 64, 1, 9);
    Picture dirty_icon = status_window();
    // The status window has rows of 512 pixels, not 640. The pixel is x = 190, y = 222, inside the
    // box [160, 192, 32, 32], which spans x 160 to 191 and y 192 to 223.
    dirty_icon.pixels[(192 + 30) * 512 + 160 + 30] = 2;

    struct Case {
        std::string what;
        std::function<void(std::vector<Bytes>&)> change;
        ImportStatus status;
        std::vector<std::string> errors;
        // The defaults describe a full conversion. A case spells out values only as far as the
        // last one that differs, so a new field belongs at the end or the positional initializers
        // shift.
        bool battle = true, camp = true, status_window = true;
        std::size_t pictures = 31;
    };
    std::vector<std::string> short_errors;
    // Cutting the archive to 20 entries keeps 0 to 19: all three frames and pictures 3 to 19,
    // which are 17. Entries 20 to 33 each yield one error, 14 in all, in ascending order.
    for (std::size_t e = 20; e <= 33; ++e)
        short_errors.push_back("GRPAK.Q9 entry " + std::to_string(e) + " (event picture): no entry " +
                               std::to_string(e));
    const Case cases[] = {
        {"twenty entries", [](std::vector<Bytes>& e) { e.resize(20); }, ImportStatus::Partial, short_errors,
         true, true, true, 17},
        {"pixel in the battle area",
         [&](std::vector<Bytes>& e) { e[1] = dirty_battle.entry(); },
         ImportStatus::Partial,
         {"GRPAK.Q9 entry 1 (battle frame): the area [16, 32, 416, 352] is not empty"},
         false},
        {"small camp frame",
         [&](std::vector<Bytes>& e) { e[0] = small_camp.entry(); },
         ImportStatus::Partial,
         {"GRPAK.Q9 entry 0 (camp frame): 320\u00d7200 pixels; the pack expects 640\u00d7400"},
         true,
         false},
        {"status box edge drawn",
         [&](std::vector<Bytes>& e) { e[2] = outer_row.entry(); },
         ImportStatus::Extracted,
         {}},
        {"pixel inside an icon box",
         [&](std::vector<Bytes>& e) { e[2] = dirty_icon.entry(); },
         ImportStatus::Partial,
         {"GRPAK.Q9 entry 2 (status window): the box [160, 192, 32, 32] is not black"},
         true,
         true,
         false},
        {"status window not decodable",
         [](std::vector<Bytes>& e) { e[2] = Bytes{}; },
         ImportStatus::Partial,
         {"GRPAK.Q9 entry 2 (status window): "},
         true,
         true,
         false},
        {"two entries",
         [](std::vector<Bytes>& e) { e.resize(2); },
         ImportStatus::Partial,
         {},
         true,
         true,
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh set of entries, so damage from one case does not carry over to
        // the next.
        std::vector<Bytes> entries = good_entries();
        c.change(entries);
        OutputSink sink = OutputSink::memory();
        auto ui = convert(testing::write_table6(entries), sink);
        ASSERT_TRUE(ui.has_value());
        EXPECT_EQ(ui->report.status, c.status);
        // For this case only the start of the message is fixed; the rest is the decoder's own
        // text.
        if (c.what == "status window not decodable") {
            ASSERT_FALSE(ui->report.errors.empty());
            EXPECT_TRUE(ui->report.errors[0].starts_with(c.errors[0])) << ui->report.errors[0];
        } else if (c.what == "two entries") {
            // One error for the absent status window comes first, then one for each of the 31
            // absent event pictures.
            ASSERT_EQ(ui->report.errors.size(), 32u);
            EXPECT_EQ(ui->report.errors[0], "GRPAK.Q9 entry 2 (status window): no entry 2");
            EXPECT_EQ(ui->report.summary, "battle frame, camp frame (frames 640\u00d7400)");
        } else {
            EXPECT_EQ(ui->report.errors, c.errors);
        }
        EXPECT_EQ(ui->battle_frame, c.battle);
        EXPECT_EQ(ui->camp_frame, c.camp);
        EXPECT_EQ(ui->status_frame, c.status_window);
        EXPECT_EQ(ui->event_pictures.size(), c.pictures);
        EXPECT_EQ(sink.wrote("gfx/ui/orig_battle_frame.png"), c.battle);
        // The reported count must equal what the sink really holds, including in the cases where a
        // rejected picture is left out.
        EXPECT_EQ(ui->report.outputs, sink.files().size());
    }
}

TEST(ConvertUiPictures, WithoutArchiveOrPaletteNothingIsWritten) {
    struct Case {
        std::string what;
        std::optional<Bytes> grpak;
        bool bank;
        ImportStatus status;
        std::string summary;
        std::vector<std::string> errors;
    };
    // The cases fail at successive stages: no file, no palette, bytes that are no archive, and a
    // readable archive whose single one-byte entry yields no frame.
    const Case cases[] = {
        {"missing", std::nullopt, true, ImportStatus::MissingSource, "GRPAK.Q9 missing", {}},
        {"no palette",
         testing::write_table6(good_entries()),
         false,
         ImportStatus::Failed,
         "PRIME.EXE palette not found",
         {"PRIME.EXE missing"}},
        {"not an archive", Bytes{1, 2, 3}, true, ImportStatus::Failed, "GRPAK.Q9 is not readable", {}},
        {"nothing decodes",
         testing::write_table6({Bytes{9}}),
         true,
         ImportStatus::Failed,
         "no screen frame converted",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputSink sink = OutputSink::memory();
        const auto bank = testing::bank_or_failure(c.bank, "PRIME.EXE missing");
        auto ui = convert(c.grpak, sink, bank);
        // Even a failed import comes back as a value; the failure is told through the report's
        // status, summary and errors, not through ImportError.
        ASSERT_TRUE(ui.has_value());
        EXPECT_EQ(ui->report.status, c.status);
        EXPECT_EQ(ui->report.summary, c.summary);
        // An empty list means the errors are not compared here, not that none are expected: "not
        // an archive" has one, checked by its prefix below.
        if (!c.errors.empty()) {
            EXPECT_EQ(ui->report.errors, c.errors);
        }
        if (c.what == "not an archive") {
            ASSERT_EQ(ui->report.errors.size(), 1u);
            EXPECT_TRUE(ui->report.errors[0].starts_with("GRPAK.Q9: "));
        }
        EXPECT_TRUE(sink.files().empty());
        EXPECT_FALSE(ui->battle_frame || ui->camp_frame || ui->status_frame);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
