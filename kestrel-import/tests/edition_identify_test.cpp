/*
 * Writes small folders with chosen file names and bytes, runs the edition identification on them
 * and compares id, display name, confidence and evidence lines. In the table tests a Layout goes
 * through identify(), which builds and opens the folder, and check() compares what comes back. The
 * expected evidence is put together from shared line constants and text_line(), so a change of
 * wording or order in the identification fails here. Separate tests cover forced choices, files
 * over the size limit, archives and the strict legacy encoder.
 */
#include "kestrel/import/edition/identify.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kestrel/import/install/folder.hpp"
#include "support/disk_image_builder.hpp"
#include "support/edition_layouts.hpp"
#include "support/install_builder.hpp"
#include "support/ls11_writer.hpp"

namespace kestrel::import::edition {
namespace {
namespace KESTREL_UNITY_ID {

using testing::dos_family;
using testing::EditionBytes;
using testing::InstallBuilder;
using testing::japanese_marker;
using testing::korean_marker;
using testing::Layout;
using testing::LayoutFile;
using testing::PairCounts;

// Throws when the folder does not open, because a helper that returns a value cannot use the
// ASSERT macros; the test framework reports the exception as a failure of the calling test.
EditionIdentification identify(const Layout& layout) {
    InstallBuilder builder;
    testing::build(builder, layout);
    auto folder = install::InstallFolder::open(builder.root());
    if (!folder) throw std::runtime_error(folder.error().text());
    return identify_edition(*folder);
}

// The four fields of PairCounts are Hangul-block pairs, other EUC-KR/Big5 pairs, Big5-only pairs,
// and further double-byte pairs that count only towards the total. For example, {500, 0, 0, 125}
// gives 500 EUC-KR/Big5 pairs and 500 of 625 in the Hangul block.
std::string text_line(std::string_view files, const PairCounts& c) {
    return fmt::format(
        "text in {}: {} EUC-KR/Big5 pairs, {} Big5-only pairs; {} of {} double-byte pairs in the EUC-KR "
        "Hangul "
        "block",
        files, c.a(), c.big5, c.hangul, c.d());
}

// Needs both files: PRIME.EXE without PLOT0.Q9 ends in no_file_line.
const std::string family_line = "DOS/V file family present (PRIME.EXE, PLOT0.Q9)";
const std::string japanese_line =
    "VOL1.Q9I carries the Japanese DOS/V disk header \"DOS/V \u5317\u5dba\u57ce\u8a18\" (Shift-JIS)";
const std::string localisation_line = "Korean text on the Japanese DOS/V disk set: the Korean localisation";
// Takes the place of the text verdicts once the Japanese header is there: Big5 text that means
// saltmarsh without the header ends here with it.
const std::string unverified_line =
    "Japanese DOS/V disk header without enough Korean text: a build we have not verified (not identified)";
const std::string looks_korean_line =
    "text looks like EUC-KR, but no known disk header was found: not identified (use --edition tinderbox to "
    "try "
    "anyway)";
const std::string inconclusive_line = "text encoding inconclusive";
const std::string no_file_line = "no known file of any edition in this folder";
const std::string game_line = "there is a GAME sub-folder: the DOS/V data usually lives there";

EditionBytes d88_image() {
    testing::D88Header h{0x00, 0x20, 1024, 0};
    auto bytes = h.bytes();
    bytes.resize(1024, 0xE5);
    return bytes;
}

// A whole FDI-style image of two 128-byte sectors.
EditionBytes small_fdi() {
    // Two cylinders of one head and one sector give 2 × 128 = 256 bytes of data after the 32-byte
    // header. The same bytes serve as an HDI file below, since the kind named in the evidence
    // follows the file extension.
    testing::FdiHeader h;
    h.header_size = 32;
    h.sector_size = 128;
    h.sectors = 1;
    h.heads = 1;
    h.cylinders = 2;
    auto bytes = h.bytes();
    bytes.resize(h.file_size(), 0);
    return bytes;
}

// `evidence` is the complete list in order, not a selection, so a row also fixes which lines must
// be missing.
struct IdentifyCase {
    const char* what;
    Layout layout;
    EditionId id;
    Confidence confidence;
    std::vector<std::string> evidence;
};

void check(const IdentifyCase& c) {
    SCOPED_TRACE(c.what);
    const auto found = identify(c.layout);
    // Ids and confidences are compared through their texts, so that a failure prints words instead
    // of raw enum values.
    EXPECT_EQ(id_text(found.id), id_text(c.id));
    EXPECT_EQ(found.name, display_name(c.id));
    EXPECT_EQ(confidence_word(found.confidence), confidence_word(c.confidence));
    EXPECT_EQ(found.evidence, c.evidence);
    EXPECT_FALSE(found.forced);
}

// Korean text that passes every test of the localisation on the Japanese disk set.
const PairCounts korean = {600, 0, 0, 0};

TEST(EditionIdentify, IdTextsAndDisplayNames) {
    struct Case {
        EditionId id;
        std::string_view text;
        std::string_view name;
    };
    const Case cases[] = {
        {EditionId::marbleglass, "marbleglass", "Steam 2017 (Ravenmoor, PC-98 emulation)"},
        {EditionId::tinderbox, "tinderbox", "Korean DOS/V (Kaldrum Vardenholm)"},
        {EditionId::saltmarsh, "saltmarsh", "Traditional-Chinese DOS (KaldrumVardenholm)"},
        {EditionId::copperline, "copperline", "PC-98 disk images"},
        {EditionId::unknown, "unknown", "unknown edition"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(id_text(c.id), c.text);
        EXPECT_EQ(display_name(c.id), c.name);
    }
    EXPECT_EQ(confidence_word(Confidence::high), "high");
    EXPECT_EQ(confidence_word(Confidence::medium), "medium");
    EXPECT_EQ(confidence_word(Confidence::none), "none");
}

TEST(EditionIdentify, AForcedChoiceQuotesTheAutomaticResult) {
    const EditionIdentification automatic{
        EditionId::unknown, "unknown edition", Confidence::none, {"first finding", "second finding"}, false};
    // The forced id brings its own display name and the earlier findings stay in order behind the
    // new first line. Confidence is none, because the choice comes from the user and not from the
    // files.
    const auto forced = forced_edition_identification(EditionId::saltmarsh, automatic);
    EXPECT_EQ(forced, (EditionIdentification{
                          EditionId::saltmarsh,
                          "Traditional-Chinese DOS (KaldrumVardenholm)",
                          Confidence::none,
                          {"chosen with --edition; identification said `unknown` (none confidence)",
                           "first finding", "second finding"},
                          true}));

    // Forcing the very edition that was found is no exception: the quoting line is still added and
    // the confidence drops from high to none.
    const auto dos = dos_edition_identification(EditionId::tinderbox, Confidence::high, {"why"});
    const auto over = forced_edition_identification(EditionId::tinderbox, dos);
    EXPECT_EQ(over.evidence.front(),
              "chosen with --edition; identification said `tinderbox` (high confidence)");
    EXPECT_EQ(over.confidence, Confidence::none);
    EXPECT_TRUE(over.forced);
    EXPECT_FALSE(dos.forced);
    EXPECT_EQ(dos.name, "Korean DOS/V (Kaldrum Vardenholm)");
}

// The launcher, then the disk marker, then the DOS/V text, then disk images; the first verdict wins.
TEST(EditionIdentify, ByFolderContents) {
    // File names match without regard to case, and the evidence quotes them in a fixed or
    // upper-cased spelling. In the second row the planted Big5 text would point to another
    // edition, so tinderbox without a family line proves that the header ended the search. A disk
    // image replaces the family and text lines instead of adding to them. The three-byte
    // `tiny.fdi` is passed over without a line of its own.
    const IdentifyCase cases[] = {
        {"launcher before everything else",
         Layout{{"vardenholm1_launcher.EXE", {0}}, {"VOL1.Q9I", korean_marker()}} +
             dos_family(korean.bytes()),
         EditionId::marbleglass,
         Confidence::high,
         {"Vardenholm1_Launcher.exe present (launcher of Steam app 7305112)"}},
        {"EUC-KR disk header: the file family is not looked at",
         Layout{{"vol1.q9i", korean_marker()}} + dos_family(PairCounts{0, 0, 500, 0}.bytes()),
         EditionId::tinderbox,
         Confidence::high,
         {"VOL1.Q9I contains the header text \"DOS/V \uce7c\ub4dc\ub8f8 \ubc14\ub974\ub374\ud640\ub984\" "
          "(EUC-KR)"}},
        {"Korean text on the Japanese disk set",
         Layout{{"VOL1.Q9I", japanese_marker()}} + dos_family(korean.bytes()),
         EditionId::tinderbox,
         Confidence::high,
         {japanese_line, family_line, text_line("PLOT0.Q9", korean), localisation_line}},
        {"the same text without the marker",
         dos_family(korean.bytes()),
         EditionId::unknown,
         Confidence::none,
         {family_line, text_line("PLOT0.Q9", korean), looks_korean_line}},
        {"a marker without a known header",
         Layout{{"VOL1.Q9I", testing::marker_with(std::nullopt)}} + dos_family(korean.bytes()),
         EditionId::unknown,
         Confidence::none,
         {"VOL1.Q9I present but without a known DOS/V header text", family_line,
          text_line("PLOT0.Q9", korean), looks_korean_line}},
        {"the Japanese header alone",
         Layout{{"VOL1.Q9I", japanese_marker()}},
         EditionId::unknown,
         Confidence::none,
         {japanese_line}},
        {"PRIME.EXE without PLOT0.Q9",
         Layout{{"PRIME.EXE", {'M', 'Z'}}},
         EditionId::unknown,
         Confidence::none,
         {no_file_line}},
        {"empty folder", Layout{}, EditionId::unknown, Confidence::none, {no_file_line}},
        {"empty folder with a GAME sub-folder",
         Layout{{"GAME", {}, true}},
         EditionId::unknown,
         Confidence::none,
         {no_file_line, game_line}},
        {"inconclusive text with a GAME sub-folder",
         dos_family(PairCounts{10, 0, 0, 0}.bytes()) + Layout{{"GAME", {}, true}},
         EditionId::unknown,
         Confidence::none,
         {family_line, text_line("PLOT0.Q9", {10, 0, 0, 0}), inconclusive_line, game_line}},
        {"disk image over inconclusive text",
         dos_family(PairCounts{10, 0, 0, 0}.bytes()) + Layout{{"disk1.d88", d88_image()}},
         EditionId::copperline,
         Confidence::high,
         {"DISK1.D88: D88 image (2HD)"}},
        {"disk images in the order of the upper-cased names",
         Layout{{"b.hdi", small_fdi()}, {"A.d88", d88_image()}, {"tiny.fdi", {0, 0, 0}}},
         EditionId::copperline,
         Confidence::high,
         {"A.D88: D88 image (2HD)",
          "B.HDI: Hdi image (2 cylinders \u00d7 1 heads \u00d7 1 sectors \u00d7 128 bytes)"}},
        {"an image header of fewer than 32 bytes",
         Layout{{"DISK.FDI", EditionBytes(31, 0)}},
         EditionId::unknown,
         Confidence::none,
         {no_file_line}},
    };
    for (const auto& c : cases)
        check(c);
}

// T is the number of EUC-KR/Big5 and Big5-only pairs together, B the Big5-only ones, H the Hangul-block
// pairs and D all double-byte pairs; the ratios are tested in whole numbers.
TEST(EditionIdentify, TextRatioBoundaries) {
    struct Case {
        const char* what;
        PairCounts counts;
        // Adds the marker with the Japanese header, which changes the rules: the localisation
        // needs H >= 500, 5H >= 4D and 50B <= T. With {500, 0, 0, 125} D is 625 and both sides are
        // 2500; one more pair makes 4D 2504 and the check fails. With {539, 0, 11, 0} T and 50B
        // are both 550; one Hangul pair fewer makes T 549 and fails.
        bool japanese;
        EditionId id;
        Confidence confidence;
        std::string last_line;  // empty when the verdict adds none
    };
    // Without the header, T must reach 32 before the text is judged. Then 6B >= T means saltmarsh:
    // {0, 50, 10, 0} has 60 on both sides, while {0, 51, 10, 0} has T = 61 and falls short. 50B <=
    // T looks like EUC-KR: {0, 49, 1, 0} has T = 50, {0, 48, 1, 0} only 49. Between the two limits
    // the text is inconclusive. H plays no part here, as it is 0 in the row that looks Korean.
    const Case cases[] = {
        {"B exactly T/6", {0, 50, 10, 0}, false, EditionId::saltmarsh, Confidence::medium, ""},
        {"B all of T", {0, 0, 32, 0}, false, EditionId::saltmarsh, Confidence::medium, ""},
        {"B just below T/6", {0, 51, 10, 0}, false, EditionId::unknown, Confidence::none, inconclusive_line},
        {"B exactly T/50", {0, 49, 1, 0}, false, EditionId::unknown, Confidence::none, looks_korean_line},
        {"B just above T/50", {0, 48, 1, 0}, false, EditionId::unknown, Confidence::none, inconclusive_line},
        {"T = 31 of Big5", {0, 0, 31, 0}, false, EditionId::unknown, Confidence::none, inconclusive_line},
        {"T = 31 of Hangul", {31, 0, 0, 0}, true, EditionId::unknown, Confidence::none, unverified_line},
        {"T = 32 of Big5", {0, 0, 32, 0}, false, EditionId::saltmarsh, Confidence::medium, ""},
        {"Big5 text on the Japanese disk set",
         {0, 50, 10, 0},
         true,
         EditionId::unknown,
         Confidence::none,
         unverified_line},
        {"H = 500 and 5H = 4D",
         {500, 0, 0, 125},
         true,
         EditionId::tinderbox,
         Confidence::high,
         localisation_line},
        {"H = 500 and 5H < 4D",
         {500, 0, 0, 126},
         true,
         EditionId::unknown,
         Confidence::none,
         unverified_line},
        {"H = 499", {499, 0, 0, 0}, true, EditionId::unknown, Confidence::none, unverified_line},
        {"B exactly T/50 with the Japanese header",
         {539, 0, 11, 0},
         true,
         EditionId::tinderbox,
         Confidence::high,
         localisation_line},
        {"B just above T/50 with the Japanese header",
         {538, 0, 11, 0},
         true,
         EditionId::unknown,
         Confidence::none,
         unverified_line},
    };
    for (const auto& c : cases) {
        Layout layout = dos_family(c.counts.bytes());
        std::vector<std::string> evidence;
        if (c.japanese) {
            // The marker goes last into the layout but its line comes first in the evidence: the
            // order follows the checks, not the files.
            layout.push_back({"VOL1.Q9I", japanese_marker()});
            evidence.push_back(japanese_line);
        }
        evidence.push_back(family_line);
        evidence.push_back(text_line("PLOT0.Q9", c.counts));
        // The saltmarsh rows end with the counts; the other verdicts add a line that explains
        // them.
        if (!c.last_line.empty()) evidence.push_back(c.last_line);
        check({c.what, layout, c.id, c.confidence, evidence});
    }
}

TEST(EditionIdentify, ScoresTheReadableTextFilesInOrder) {
    // PLOT3 and GENRL0 are missing, PLOT1 is too large to read; the others count in the fixed order.
    const PairCounts third = {100, 0, 0, 0};
    // Order and case of the names are mixed, yet the evidence must list them in the fixed order
    // and in upper case. PRIME.EXE only completes the file family and is not scored.
    const Layout layout = {
        {"ROSTR.Q9", third.bytes()}, {"plot4.q9", third.bytes()}, {"PLOT2.Q9", third.bytes()},
        {"PRIME.EXE", {'M', 'Z'}},   {"Plot0.Q9", third.bytes()},
    };
    InstallBuilder builder;
    testing::build(builder, layout);
    builder.sparse_file("PLOT1.Q9", install::file_size_limit + 1);
    auto folder = install::InstallFolder::open(builder.root());
    ASSERT_TRUE(folder);
    const auto found = identify_edition(*folder);
    // The four readable files of 100 pairs are added up and judged once, as one text.
    const PairCounts all = {400, 0, 0, 0};
    EXPECT_EQ(found.evidence,
              (std::vector<std::string>{family_line, text_line("PLOT0.Q9, PLOT2.Q9, PLOT4.Q9, ROSTR.Q9", all),
                                        looks_korean_line}));
}

TEST(EditionIdentify, ScoresArchivesByTheirEntriesThatDecode) {
    // A pair may straddle two entries; an entry that does not decode is left out.
    const EditionBytes first = {0xB0, 0xA1, ' ', 0xB0};
    // Joined without the broken entry, the bytes are B0 A1 20 B0 A1 20 A4 40: two Hangul-block
    // pairs, then A4 40, which is Big5-only because an EUC-KR second byte starts at A1. Scored
    // entry by entry, the pair split between B0 and A1 would be lost.
    const EditionBytes second = {0xA1, ' ', 0xA4, 0x40};
    std::vector<testing::Ls11RawEntry> entries = {
        {first, static_cast<std::uint32_t>(first.size())},
        {{0xFF, 0xFF, 0xFF}, 40},  // a bit code that runs out
        {second, static_cast<std::uint32_t>(second.size())},
    };
    const EditionBytes archive = testing::write_ls11_raw(entries, testing::identity_dictionary());
    const auto found = identify(Layout{{"PRIME.EXE", {'M', 'Z'}}, {"PLOT0.Q9", archive}});
    ASSERT_GE(found.evidence.size(), 2u);
    EXPECT_EQ(found.evidence[1], text_line("PLOT0.Q9", PairCounts{2, 0, 1, 0}));

    // A file that only looks like an archive counts as raw bytes.
    EditionBytes broken = archive;
    broken.resize(20);
    const auto raw = identify(Layout{{"PRIME.EXE", {'M', 'Z'}}, {"PLOT0.Q9", broken}});
    ASSERT_GE(raw.evidence.size(), 2u);
    // The 17 characters reach up to the colon. The counts would depend on the bytes at the start
    // of the archive, so the test fixes only that the file was scored.
    EXPECT_EQ(raw.evidence[1].substr(0, 17), "text in PLOT0.Q9:");
}

TEST(EditionIdentify, UnreadableMarkerCountsAsAbsent) {
    InstallBuilder builder;
    // The file exists, yet not even the line about a marker without a known header may appear,
    // because that line is for a marker whose bytes could be read.
    builder.sparse_file("VOL1.Q9I", install::file_size_limit + 1);
    auto folder = install::InstallFolder::open(builder.root());
    ASSERT_TRUE(folder);
    EXPECT_EQ(identify_edition(*folder).evidence, std::vector<std::string>{no_file_line});
}

TEST(EditionIdentify, StrictLegacyEncoding) {
    // The number picks the encoding: 0 is EUC-KR, 1 is Big5, and 2 gives no result even for plain
    // ASCII. Strict means all or nothing: one character without a code discards the whole string
    // instead of returning the bytes before it.
    EXPECT_EQ(encode_legacy_strict(0, "\uac00A"),
              (std::optional<std::vector<std::uint8_t>>{{0xB0, 0xA1, 'A'}}));
    EXPECT_EQ(encode_legacy_strict(1, "\u4e00"), (std::optional<std::vector<std::uint8_t>>{{0xA4, 0x40}}));
    EXPECT_EQ(encode_legacy_strict(0, "\uac00\u0e01"), std::nullopt);      // Thai has no EUC-KR code
    EXPECT_EQ(encode_legacy_strict(1, "\u4e00\U0001f600"), std::nullopt);  // nor an emoji a Big5 code
    EXPECT_EQ(encode_legacy_strict(2, "A"), std::nullopt);
    // Both marker headers have their codes.
    EXPECT_TRUE(encode_legacy_strict(0, korean_disk_header));
    EXPECT_TRUE(text::encode_shift_jis(japanese_disk_header));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::edition
