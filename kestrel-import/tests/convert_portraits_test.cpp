/*
 * Checks the conversion of portraits from ROSTR.Q9 and VISAGE.Q9 into PNG files, first in parts
 * and then as a whole. The parts are the rule that turns a portrait key into a path and the rule
 * that ties an officer to a roster record. The whole runs go through PortraitInstall, which holds
 * a folder of files made here; its convert opens that folder, so the files have to be added before
 * the call. Results are read from the outcome, its report and an in-memory sink.
 */
#include "kestrel/import/convert/portraits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/import/text/legacy.hpp"
#include "support/install_builder.hpp"
#include "support/roster_builder.hpp"
#include "support/table6_writer.hpp"
#include "support/visage_check.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::OfficerName;
using pack::OutputSink;
using pack::PortraitRecord;
using pack::UnmatchedOfficer;

namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;
using Texts = std::vector<std::string>;

// The key becomes part of a file path, so a separator, dot, colon, NUL or Korean letter gives no
// path at all instead of a cleaned-up one. Upper case, digits, hyphen and underscore pass
// unchanged.
TEST(PortraitPath, OnlyPlainKeysBecomePaths) {
    struct Case {
        std::string key;
        std::optional<std::string> path;
    };
    // The last key is built with an explicit length of 3, because a bare literal would end at the
    // NUL and leave just "a".
    const Case cases[] = {
        {"eiren", "gfx/portraits/eiren.png"},
        {"Orig-p_07", "gfx/portraits/Orig-p_07.png"},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"../eiren", std::nullopt},
        {"a/b", std::nullopt},
        {"a\\b", std::nullopt},
        {"C:", std::nullopt},
        {"a.png", std::nullopt},
        {"에이런", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(portrait_path(c.key), c.path);
        // Both functions must apply the same rule: a key is a plain file name exactly when it has
        // a path.
        EXPECT_EQ(is_plain_file_name(c.key), c.path.has_value());
    }
}

rostr::Roster roster_of(std::vector<std::pair<std::string, std::uint16_t>> records) {
    rostr::Roster r;
    for (auto& [name, portrait] : records) {
        rostr::RosterOfficer o;
        // The size is read before the push, so records are numbered from 0 in the order given.
        o.index = static_cast<std::uint16_t>(r.officers.size());
        o.name = std::move(name);
        o.portrait = portrait;
        r.officers.push_back(std::move(o));
    }
    return r;
}

// Records of the officer's name are gathered first, and then their portraits are compared.
// Portraits 4 and 4 agree, so the first record stands for both; 4, 5 and 4 do not, so all three
// candidates are returned in roster order, the repeated portrait included.
TEST(MatchRosterOfficer, TheCandidatesMustShareOnePortrait) {
    // The Korean name and the hanja differ, so the last case can tell which one was compared:
    // record 0 carries the name and record 1 the hanja, and saltmarsh has to pick record 1.
    const OfficerName aldo{"aldo", "알도", "亞"};
    struct Case {
        std::string what;
        rostr::Roster roster;
        EditionId edition;
        RosterOfficerMatch match;
    };
    const Case cases[] = {
        {"no record of his name", roster_of({{"베른", 1}, {"", 2}}), EditionId::tinderbox, NoRosterOfficer{}},
        {"one record", roster_of({{"베른", 1}, {"알도", 7}}), EditionId::tinderbox, RosterCandidate{1, 7}},
        {"two records of one portrait give the first", roster_of({{"알도", 4}, {"베른", 1}, {"알도", 4}}),
         EditionId::tinderbox, RosterCandidate{0, 4}},
        {"two portraits", roster_of({{"알도", 4}, {"알도", 5}, {"알도", 4}}), EditionId::tinderbox,
         SeveralRosterOfficers{{{0, 4}, {1, 5}, {2, 4}}}},
        {"by hanja", roster_of({{"알도", 4}, {"亞", 5}}), EditionId::saltmarsh, RosterCandidate{1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(match_roster_officer(aldo, c.roster, c.edition), c.match);
    }
}

// The hanja comes last here so that it can be left out, while the struct takes it before the
// portrait; the return statement puts the arguments back in the struct's order.
load::OfficerSummary summary(std::string id, std::string name, std::string portrait, std::string hanja = "") {
    return {std::move(id), std::move(name), std::move(hanja), std::move(portrait)};
}

// Keeps the source pictures beside the folder, so that a written PNG can be compared with the
// picture it came from.
struct PortraitInstall {
    testing::InstallBuilder builder;
    std::vector<testing::VisagePicture> pictures;

    // The two edition arguments belong together: 0 goes with tinderbox and EUC-KR names, 1 with
    // saltmarsh and Big5 names.
    std::expected<PortraitsOutcome, ImportError> convert(
        const load::BaseGameData& chain, OutputSink& sink, std::uint8_t dos_edition = 0,
        EditionId edition = EditionId::tinderbox,
        const PortraitPalette& palette = testing::test_palette()) const {
        auto folder = install::InstallFolder::open(builder.root());
        // A fatal ASSERT cannot be used here, since it returns without a value and this function
        // has to return one.
        EXPECT_TRUE(folder);
        return convert_portraits(*folder, dos_edition, edition, palette, chain, sink, {});
    }
};

// The eight officers split into two converted, four unmatched, one whose picture fails, and one
// who shares another's portrait key.
TEST(ConvertPortraits, MatchedOfficersGetTheirOriginalPortrait) {
    PortraitInstall install;
    testing::RosterBuilder roster;
    auto officer = [&](std::size_t index, std::string_view name, std::uint16_t portrait) {
        roster.officers[index].name = *text::encode_euc_kr(name);
        roster.officers[index].portrait = portrait;
    };
    officer(2, "알도", 1);
    officer(3, "에스케", 0);
    officer(5, "에스케", 2);
    // There are only pictures 0 to 2, so this record matches by name and then fails when its
    // picture is decoded.
    officer(6, "핀", 9);
    // Records 8 and 9 agree on portrait 2, so the name is not ambiguous and record 8, the first,
    // is reported.
    officer(8, "가렛", 2);
    officer(9, "가렛", 2);
    install.builder.file("ROSTR.Q9", roster.bytes());
    // Seeds 0 to 2 fill entries 0 to 2, so portrait n of a roster record is pictures[n].
    for (std::uint8_t seed = 0; seed < 3; ++seed)
        install.pictures.push_back(testing::visage_picture(seed));
    // The name is in lower case on disk, yet the report below calls it VISAGE.Q9: the lookup
    // ignores case.
    install.builder.file(
        "visage.q9", testing::write_table6(
                         {install.pictures[0].entry, install.pictures[1].entry, install.pictures[2].entry}));

    load::BaseGameData chain;
    chain.officer_summaries = {
        summary("aldo", "알도", "aldo"),
        summary("aldo_young", "알도", "aldo"),  // shares the portrait: neither counted nor listed
        summary("bern", "베른", ""),
        summary("cara", "가렛", "../cara"),
        summary("dorn", "도른", "dorn"),
        summary("eske", "에스케", "eske"),
        summary("finn", "핀", "finn"),
        summary("garet", "가렛", "garet"),
    };
    OutputSink sink = OutputSink::memory();
    auto out = install.convert(chain, sink);
    ASSERT_TRUE(out) << out.error().text();

    // The numbers are the roster record and the portrait entry: aldo comes from record 2, which
    // names entry 1.
    EXPECT_EQ(out->portraits, (std::vector<PortraitRecord>{{"aldo", 2, 1}, {"garet", 8, 2}}));
    // The key is judged before the name: cara has the same name as garet, which does match, but is
    // listed for the key.
    EXPECT_EQ(out->unmatched, (std::vector<UnmatchedOfficer>{
                                  {"bern", "portrait key `` is not a plain file name"},
                                  {"cara", "portrait key `../cara` is not a plain file name"},
                                  {"dorn", "no ROSTR officer of that name"},
                                  {"eske",
                                   "several ROSTR officers of that name: record 3 → portrait 0, "
                                   "record 5 → portrait 2"},
                              }));
    const ImportReport& r = out->report;
    // A matched officer whose picture cannot be decoded is an error and makes the step Partial;
    // the other portraits are still written.
    EXPECT_EQ(r.errors, Texts{"finn: VISAGE.Q9 entry 9: TF-DCE: data ends at byte 0"});
    EXPECT_EQ(r.status, ImportStatus::Partial);
    // The 8 takes in aldo_young, although the 2 does not count that officer separately.
    EXPECT_EQ(r.summary, "2 of 8 officers have their original portrait");
    EXPECT_EQ(r.notes, Texts{"4 officers keep the base pack's portrait (the base pack's own characters, or "
                             "names the release does not have); listed in original-pack.json"});
    EXPECT_EQ(r.outputs, 2u);
    ASSERT_EQ(r.sources.size(), 2u);
    EXPECT_EQ(r.sources[0].file, "ROSTR.Q9");
    EXPECT_EQ(r.sources[0].sha256, install::sha256_hex(roster.bytes()));
    EXPECT_EQ(r.sources[1].file, "VISAGE.Q9");

    EXPECT_EQ(sink.written(), (Texts{"gfx/portraits/aldo.png", "gfx/portraits/garet.png"}));
    testing::expect_visage_png(sink.files().at("gfx/portraits/aldo.png"), install.pictures[1]);
    testing::expect_visage_png(sink.files().at("gfx/portraits/garet.png"), install.pictures[2]);
}

TEST(ConvertPortraits, TheSaltmarshEditionReadsBig5NamesAndMatchesOnHanja) {
    PortraitInstall install;
    testing::RosterBuilder roster;
    roster.officers[4].name = *text::encode_big5("亞多");
    roster.officers[4].portrait = 0;
    install.builder.file("ROSTR.Q9", roster.bytes());
    install.pictures.push_back(testing::visage_picture(5));
    install.builder.file("VISAGE.Q9", testing::write_table6({install.pictures[0].entry}));
    load::BaseGameData chain;
    // aldo's name equals the roster's, but saltmarsh compares the hanja, which aldo lacks. bern
    // has it and gets record 4.
    chain.officer_summaries = {summary("aldo", "亞多", "aldo"), summary("bern", "베른", "bern", "亞多")};

    OutputSink sink = OutputSink::memory();
    auto out = install.convert(chain, sink, 1, EditionId::saltmarsh);
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->portraits, (std::vector<PortraitRecord>{{"bern", 4, 0}}));
    EXPECT_EQ(out->unmatched, (std::vector<UnmatchedOfficer>{{"aldo", "no ROSTR officer of that name"}}));
    // An unmatched officer alone does not lower the status.
    EXPECT_EQ(out->report.status, ImportStatus::Extracted);
    testing::expect_visage_png(sink.files().at("gfx/portraits/bern.png"), install.pictures[0]);
}

// These failures come back as a Failed report inside a successful result, not as an ImportError.
// The palette is checked first, then the roster, then the portraits.
TEST(ConvertPortraits, WithoutItsFilesTheStepFailsAndWritesNothing) {
    const install::Bytes roster = testing::RosterBuilder{}.bytes();
    const install::Bytes visage = testing::write_table6({testing::visage_picture(0).entry});
    struct Case {
        std::string what;
        // No value means that the file is not created in the folder.
        std::optional<install::Bytes> roster, visage;
        PortraitPalette palette;
        std::string summary;
        std::string error;
        // A file that was read counts as a source even when its content is refused: a roster one
        // byte short gives 1, and a bad VISAGE.Q9 after a good roster gives 2.
        std::size_t sources;
    };
    const Case cases[] = {
        {"no palette", roster, visage, std::unexpected("PRIME.EXE missing"), "no palette",
         "PRIME.EXE missing", 0},
        {"no roster", std::nullopt, visage, testing::test_palette(), "ROSTR.Q9 missing", "ROSTR.Q9 missing",
         0},
        {"a roster of another size", install::Bytes(19327, 0), visage, testing::test_palette(),
         "ROSTR.Q9 invalid", "ROSTR.Q9 is 19327 bytes; the verified layout is 19328 bytes", 1},
        {"no portraits", roster, std::nullopt, testing::test_palette(), "VISAGE.Q9 missing",
         "VISAGE.Q9 missing", 1},
        {"portraits that are no archive", roster, install::Bytes(5, 0), testing::test_palette(),
         "VISAGE.Q9 invalid", "6-byte table: file too short (5 bytes)", 2},
    };
    load::BaseGameData chain;
    chain.officer_summaries = {summary("aldo", "", "aldo")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortraitInstall install;
        if (c.roster) install.builder.file("ROSTR.Q9", *c.roster);
        if (c.visage) install.builder.file("VISAGE.Q9", *c.visage);
        OutputSink sink = OutputSink::memory();
        auto out = install.convert(chain, sink, 0, EditionId::tinderbox, c.palette);
        ASSERT_TRUE(out) << out.error().text();
        EXPECT_EQ(out->report.status, ImportStatus::Failed);
        EXPECT_EQ(out->report.summary, c.summary);
        EXPECT_EQ(out->report.errors, Texts{c.error});
        EXPECT_EQ(out->report.sources.size(), c.sources);
        EXPECT_EQ(out->report.outputs, 0u);
        EXPECT_TRUE(out->portraits.empty());
        EXPECT_TRUE(out->unmatched.empty());
        EXPECT_TRUE(sink.written().empty());
    }
}

// Unlike an absent or malformed file, one that cannot be read ends the conversion with an
// ImportError and no report.
TEST(ConvertPortraits, AFileTooLargeToReadEndsTheConversion) {
    for (std::string_view name : {"ROSTR.Q9", "VISAGE.Q9"}) {
        SCOPED_TRACE(name);
        PortraitInstall install;
        install.builder.file("ROSTR.Q9", testing::RosterBuilder{}.bytes());
        // On the first pass this takes the place of the good roster just added; on the second the
        // roster stays good, so the error has to come from VISAGE.Q9. A sparse file has the size
        // without the data being written out.
        const auto big = install.builder.sparse_file(name, install::file_size_limit + 1);
        OutputSink sink = OutputSink::memory();
        auto out = install.convert({}, sink);
        ASSERT_FALSE(out);
        const auto* unreadable = std::get_if<ImportError::InstallUnreadable>(&out.error().value);
        ASSERT_NE(unreadable, nullptr) << out.error().text();
        EXPECT_EQ(unreadable->error.path, big);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
