/*
 * Compares the generated pack.toml with complete expected texts, then feeds it to the manifest
 * reader to show that the two sides agree. The expected documents are joined from constant blocks:
 * a head with the top-level keys, the canvas table and one block per optional frame. Tests start
 * from the smallest input, switch fields on, and pass it through a helper that writes and another
 * that reads back. Two smaller formatters, for areas and for comment text, are tested directly at
 * their edge cases.
 */
#include "kestrel/import/pack/pack_toml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestrel/pack/manifest.hpp"

namespace kestrel::import::pack {
namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;

// The document up to its lists, for `extends` "../base" and the edition tinderbox.
constexpr std::string_view kHead =
    "# Original mode, written by `kestrel-tools original pack` (kestrel-import 0.8.1) from the player's own "
    "copy\n"
    "# of Morrowick's Kaldrum Vardenholm (tinderbox). It holds converted game art: keep it on this\n"
    "# computer, do not share or commit it. Run the importer again to rebuild it; hand edits are\n"
    "# lost. What is converted and how: original-pack.json and docs/ORIGINAL_DATA.md.\n"
    "\n"
    "id = \"original\"\n"
    "name = \"Vardenholm 원작 모드\"\n"
    "version = \"0.8.1\"\n"
    "license = \"LicenseRef-Private (converted from the player's own copy; not redistributable)\"\n"
    "description = \"보유한 원작에서 변환한 얼굴·유닛·지형 그림과 전투 맵, 원작 맵 위로 옮긴 전투를 기본 팩 "
    "위에 "
    "얹은 팩. 변환되지 않은 것은 기본 팩에서 온다.\"\n"
    "extends = \"../base\"\n";

// The canvas is the first table of the document. In TOML a key after a table header belongs to
// that table, so the top-level lists must be written between the head and this block.
constexpr std::string_view kCanvas =
    "\n"
    "[presentation]\n"
    "canvas = [640, 400]\n";

// Areas read as left, top, width and height in canvas pixels: map spans 16 to 432 across and 32 to
// 384 down, which fits the 640 by 400 canvas.
constexpr std::string_view kBattleFrame =
    "\n"
    "[presentation.battle_frame]\n"
    "image = \"ui/orig_battle_frame\"\n"
    "map = [16, 32, 416, 352]\n"
    "info = [448, 74, 176, 196]\n"
    "title = [224, 8, 174, 16]\n"
    "status = [448, 34, 78, 28]\n"
    "menu = [15, 7, 66, 18]\n"
    "allies = [528, 31, 32, 34]\n"
    "enemies = [560, 31, 33, 34]\n"
    "weather = [594, 33, 28, 30]\n";

constexpr std::string_view kCampFrame =
    "\n"
    "[presentation.camp_frame]\n"
    "image = \"ui/orig_camp_frame\"\n"
    "view = [17, 15, 511, 322]\n"
    "portrait = [552, 24, 64, 80]\n"
    "gold = [568, 136, 52, 15]\n"
    "level = [584, 160, 36, 15]\n"
    "place = [568, 200, 52, 15]\n"
    "caption = [12, 352, 244, 32]\n"
    "clock = [270, 352, 100, 32]\n";

// The six slots form two columns and three rows. Counting from 0, slot i has its icon at x = 16 +
// 144 * (i mod 2) and y = 64 + 64 * (i div 2), its level 32 below and its troops 88 right and 8
// down: slot 3 gives 160, 128, then 160, 160 and 248, 136. The slots close the block because keys
// after a [[...]] header would belong to that slot.
constexpr std::string_view kStatusFrame =
    "\n"
    "[presentation.status_frame]\n"
    "image = \"ui/orig_status\"\n"
    "size = [512, 320]\n"
    "title = [8, 8, 288, 32]\n"
    "portrait = [320, 16, 64, 80]\n"
    "name = [400, 8, 80, 16]\n"
    "level = [464, 32, 16, 16]\n"
    "lead = [456, 64, 24, 16]\n"
    "strength = [456, 96, 24, 16]\n"
    "intellect = [456, 128, 24, 16]\n"
    "class = [320, 112, 64, 32]\n"
    "info = [314, 170, 188, 140]\n"
    "page = [48, 272, 48, 32]\n"
    "pager = [96, 272, 32, 32]\n"
    "rest = [176, 272, 48, 32]\n"
    "close = [240, 272, 48, 32]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [16, 64, 32, 32]\n"
    "level = [16, 96, 32, 16]\n"
    "troops = [104, 72, 40, 16]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [160, 64, 32, 32]\n"
    "level = [160, 96, 32, 16]\n"
    "troops = [248, 72, 40, 16]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [16, 128, 32, 32]\n"
    "level = [16, 160, 32, 16]\n"
    "troops = [104, 136, 40, 16]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [160, 128, 32, 32]\n"
    "level = [160, 160, 32, 16]\n"
    "troops = [248, 136, 40, 16]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [16, 192, 32, 32]\n"
    "level = [16, 224, 32, 16]\n"
    "troops = [104, 200, 40, 16]\n"
    "\n"
    "[[presentation.status_frame.slots]]\n"
    "icon = [160, 192, 32, 32]\n"
    "level = [160, 224, 32, 16]\n"
    "troops = [248, 200, 40, 16]\n";

// The smallest input the tests use: lists and flags keep their defaults, so a test that changes
// one field sees just that field's effect.
PackTomlInput early_call() {
    PackTomlInput in;
    in.extends = "../base";
    in.edition = EditionId::tinderbox;
    return in;
}

// EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function that yields a
// value. After a failure the empty string lets the caller's comparison fail too instead of reading
// a missing value.
std::string written(const PackTomlInput& in) {
    auto text = write_pack_toml(in);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
}

// The text must be a pack.toml our reader takes.
kestrel::pack::PackManifest read_back(const std::string& text) {
    auto manifest = kestrel::pack::PackManifest::from_toml_str("pack.toml", text);
    EXPECT_TRUE(manifest.has_value()) << (manifest ? "" : manifest.error().message);
    return manifest.value_or(kestrel::pack::PackManifest{});
}

TEST(WritePackToml, TheEarlyCallEndsWithTheCanvas) {
    const std::string text = written(early_call());
    EXPECT_EQ(text, std::string(kHead) + std::string(kCanvas));
    const auto manifest = read_back(text);
    EXPECT_EQ(manifest.id, "original");
    EXPECT_EQ(manifest.version, "0.8.1");
    EXPECT_EQ(manifest.extends, "../base");
    // Keys left out of the text must read back as empty lists and unset optionals, not as default
    // paths.
    EXPECT_TRUE(manifest.battles.empty() && manifest.dramas.empty() && manifest.maps.empty());
    EXPECT_FALSE(manifest.officers || manifest.campaign || manifest.rules.game);
    EXPECT_FALSE(manifest.presentation.battle_frame || manifest.presentation.camp_frame ||
                 manifest.presentation.status_frame);
}

TEST(WritePackToml, AFullCallListsEverything) {
    PackTomlInput in = early_call();
    in.maps = true;
    // Battles are laid out one per line with a trailing comma, dramas on a single line; the exact
    // comparison below holds both layouts.
    in.battles = {"battles/b01.toml", "battles/b02.toml"};
    in.dramas = {"dramas/d01.txt", "dramas/d02.txt"};
    in.campaign = true;
    in.officers = true;
    // The expected table keeps this order. It is not alphabetical, so sorting the rules by key,
    // which would put classes first, would fail the comparison.
    in.rules = {{"game", "rules/game.toml"},
                {"terrain", "rules/terrain.toml"},
                {"classes", "rules/classes.toml"},
                {"strategies", "rules/strategies.toml"},
                {"items", "rules/items.toml"}};
    in.battle_frame = in.camp_frame = in.status_frame = true;

    const std::string text = written(in);
    EXPECT_EQ(text, std::string(kHead) +
                        "maps = [\"maps/original.toml\"]\n"
                        "battles = [\n"
                        "  \"battles/b01.toml\",\n"
                        "  \"battles/b02.toml\",\n"
                        "]\n"
                        "dramas = [\"dramas/d01.txt\", \"dramas/d02.txt\"]\n"
                        "campaign = \"campaign.toml\"\n"
                        "officers = \"officers.toml\"\n" +
                        std::string(kCanvas) + std::string(kBattleFrame) + std::string(kCampFrame) +
                        std::string(kStatusFrame) +
                        "\n"
                        "[rules]\n"
                        "game = \"rules/game.toml\"\n"
                        "terrain = \"rules/terrain.toml\"\n"
                        "classes = \"rules/classes.toml\"\n"
                        "strategies = \"rules/strategies.toml\"\n"
                        "items = \"rules/items.toml\"\n");

    const auto manifest = read_back(text);
    EXPECT_EQ(manifest.maps, std::vector<std::string>{"maps/original.toml"});
    EXPECT_EQ(manifest.battles, (std::vector<std::string>{"battles/b01.toml", "battles/b02.toml"}));
    EXPECT_EQ(manifest.dramas, (std::vector<std::string>{"dramas/d01.txt", "dramas/d02.txt"}));
    EXPECT_EQ(manifest.campaign, "campaign.toml");
    EXPECT_EQ(manifest.officers, "officers.toml");
    EXPECT_EQ(manifest.rules.items, "rules/items.toml");
    ASSERT_TRUE(manifest.presentation.status_frame);
    ASSERT_EQ(manifest.presentation.status_frame->slots.size(), 6u);
    ASSERT_TRUE(manifest.presentation.battle_frame);
    EXPECT_EQ(manifest.presentation.battle_frame->image, "ui/orig_battle_frame");
}

TEST(WritePackToml, EachFrameAlone) {
    struct Case {
        bool PackTomlInput::*flag;
        std::string_view table;
    };
    const Case cases[] = {{&PackTomlInput::battle_frame, kBattleFrame},
                          {&PackTomlInput::camp_frame, kCampFrame},
                          {&PackTomlInput::status_frame, kStatusFrame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.substr(0, 40));
        PackTomlInput in = early_call();
        in.*c.flag = true;
        const std::string text = written(in);
        EXPECT_EQ(text, std::string(kHead) + std::string(kCanvas) + std::string(c.table));
        const auto presentation = read_back(text).presentation;
        // The input's flags serve as the expected values, so one frame must read back as set and
        // the other two as unset.
        EXPECT_EQ(presentation.battle_frame.has_value(), in.battle_frame);
        EXPECT_EQ(presentation.camp_frame.has_value(), in.camp_frame);
        EXPECT_EQ(presentation.status_frame.has_value(), in.status_frame);
    }
}

TEST(WritePackToml, ExtendsIsCheckedFirst) {
    struct Case {
        std::string_view extends;
        bool accepted;
    };
    // Climbing with .. is allowed here. An empty value, a leading slash, a backslash and a colon
    // at the start, middle or end of a name are refused, so the drive forms C:/base and c:base
    // fail along with a:b and base:.
    const Case cases[] = {
        {"../base", true}, {"base", true}, {"./a/b", true},     {"", false},
        {"/base", false},  {"/", false},   {"..\\base", false}, {"C:/base", false},
        {"c:base", false}, {"a:b", false}, {"base:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extends);
        PackTomlInput in = early_call();
        in.extends = c.extends;
        in.rules = {{"game", "rules/game.toml"}};  // nothing else changes the answer
        auto text = write_pack_toml(in);
        if (c.accepted) {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(read_back(*text).extends, c.extends);
        } else {
            EXPECT_EQ(text,
                      std::unexpected("`extends` must be a relative directory with `/` separators, got `" +
                                      std::string(c.extends) + "`"));
        }
    }
}

TEST(WritePackToml, QuotesTheValuesItIsGiven) {
    PackTomlInput in = early_call();
    in.edition = EditionId::unknown;
    in.battles = {"battles/\"odd\"\\\t\u00e9.toml"};
    const std::string text = written(in);
    EXPECT_NE(text.find("# of Morrowick's Kaldrum Vardenholm (unknown). "), std::string::npos);
    EXPECT_NE(text.find("  \"battles/\\\"odd\\\"\\\\\\u0009\u00e9.toml\",\n"), std::string::npos) << text;
    EXPECT_EQ(read_back(text).battles, in.battles);
}

TEST(FormatArea, FourNumbersInBrackets) {
    EXPECT_EQ(format_area({16, 32, 416, 352}), "[16, 32, 416, 352]");
    // 4294967295 is the largest 32-bit unsigned value; printing it through a signed 32-bit type
    // would give -1.
    EXPECT_EQ(format_area({0, 0, 4294967295u, 1}), "[0, 0, 4294967295, 1]");
}

// TOML allows a tab in a comment but no other control character below U+0020, nor U+007F. Each
// offending byte becomes one U+FFFD, so a carriage return and line feed give two, and the cut-off
// sequence E2 82 gives two as well.
TEST(CommentText, ReplacesWhatACommentCannotHold) {
    struct Case {
        std::string_view text;
        std::string_view comment;
    };
    // The explicit length in the NUL case is needed because a view built from a plain literal
    // would stop at the first zero byte.
    const Case cases[] = {
        {"평원\tfld_07", "평원\tfld_07"},  // a tab and Korean text stay
        {"a\nb", "a\uFFFDb"},              // a line feed would end the comment
        {"a\r\nb", "a\uFFFD\uFFFDb"},
        {std::string_view("\0\x1f\x7f", 3), "\uFFFD\uFFFD\uFFFD"},
        {"\u0085\u00a0", "\u0085\u00a0"},            // the reader takes C1 controls in a comment
        {"x\xffy\xe2\x82", "x\uFFFDy\uFFFD\uFFFD"},  // bytes that are no UTF-8
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const std::string comment = comment_text(c.text);
        EXPECT_EQ(comment, c.comment);
        // The cleaned text must survive as a comment in a real document: a line feed left in it
        // would put b on a line of its own, which is not valid TOML.
        const std::string doc = "# map " + comment + "\nid = \"x\"\nname = \"x\"\nversion = \"1\"\n";
        EXPECT_TRUE(kestrel::pack::PackManifest::from_toml_str("pack.toml", doc).has_value());
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::pack
