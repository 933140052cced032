/*
 * Reads pack manifests from TOML text and checks both the values they give and the errors they
 * raise. Texts that must read go through read_ok, which hands back a manifest to compare whole or
 * field by field; texts that must fail sit in a table that one loop runs through the same parser,
 * comparing the path and the outer lines of the message. Many reading cases start from a shared
 * three-line head and append the keys under test. The last test pins the key order on which the
 * array form of a record depends. The tests share constants and helpers but no changing state, so
 * they can run in any order.
 */
#include "kestrel/pack/manifest.hpp"
#include "read_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

// The two lines of an error message that the tests compare: the position comes first and the fault
// last. Whatever stands between them is left out of the comparison.
struct Lines {
    std::string first;
    std::string last;
};

// Text without a newline comes back whole as both lines, since substr(0, npos) takes everything
// and the rfind result is tested for npos. "a\nb\nc" gives "a" and "c". Text that ends in a
// newline gives an empty last line.
Lines first_and_last(const std::string& text) {
    auto nl = text.find('\n');
    auto last_nl = text.rfind('\n');
    return {text.substr(0, nl), last_nl == std::string::npos ? text : text.substr(last_nl + 1)};
}

// A failed read is recorded with EXPECT rather than ASSERT, because ASSERT returns without a value
// and can't be used in a function that returns one. The caller then goes on with a default
// manifest, so one parse failure can show up as several mismatches; the first one printed, with
// the text and the message, is the cause.
PackManifest read_ok(std::string_view text) {
    auto r = PackManifest::from_toml_str("pack.toml", text);
    EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? std::string() : r.error().message);
    return r ? *r : PackManifest{};
}

constexpr std::string_view kHead = "id = \"mini\"\nname = \"Mini\"\nversion = \"1.0\"\n";

// Comparing with a default manifest shows that nothing but the three given fields was changed, but
// it would still pass if a default itself changed. The checks after it therefore spell out the
// defaults, such as the 480 by 270 canvas.
TEST(PackManifest, OnlyTheIdentityTakesEveryDefault) {
    auto m = read_ok(kHead);
    PackManifest expected;
    expected.id = "mini";
    expected.name = "Mini";
    expected.version = "1.0";
    EXPECT_EQ(m, expected);
    EXPECT_EQ(m.presentation.canvas, (SizePair{480, 270}));
    EXPECT_FALSE(m.presentation.battle_frame || m.presentation.camp_frame || m.presentation.status_frame);
    EXPECT_FALSE(m.extends || m.officers || m.campaign);
    EXPECT_EQ(m.rules, RulesFiles{});
}

// What the original-mode pack writer produces, in the order it writes it.
constexpr std::string_view kConverted = R"(id = "original"
name = "원작 변환"
version = "2"
authors = ["converter", "someone else"]
license = "for personal use with your own copy"
description = """
Converted from the install folder.
Second line."""
extends = "../base"
maps = ["maps/original.toml"]
battles = [
  "battles/b01.toml",
  "battles/b02.toml",
]
dramas = ["dramas/c01.drama", "dramas/c02.drama"]
campaign = "campaign.toml"
officers = "officers.toml"

[presentation]
canvas = [640, 400]

[rules]
game = "rules/game.toml"
terrain = "rules/terrain.toml"
classes = "rules/classes.toml"
strategies = "rules/strategies.toml"
items = "rules/items.toml"
)";

// Checks a full manifest one field at a time, so a failure names the field that went wrong.
TEST(PackManifest, ConvertedManifestReadsFieldByField) {
    auto m = read_ok(kConverted);
    EXPECT_EQ(m.id, "original");
    EXPECT_EQ(m.name, "원작 변환");
    EXPECT_EQ(m.version, "2");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"converter", "someone else"}));
    EXPECT_EQ(m.license, "for personal use with your own copy");
    // TOML drops the newline right after the opening quotes, and the closing quotes follow the
    // last word, so the one newline left is the one between the two lines.
    EXPECT_EQ(m.description, "Converted from the install folder.\nSecond line.");
    EXPECT_EQ(m.extends, "../base");
    EXPECT_EQ(m.presentation.canvas, (SizePair{640, 400}));
    // Writing the presentation table with a canvas alone must not bring a frame into being.
    EXPECT_FALSE(m.presentation.battle_frame.has_value());
    EXPECT_EQ(m.rules.game, "rules/game.toml");
    EXPECT_EQ(m.rules.terrain, "rules/terrain.toml");
    EXPECT_EQ(m.rules.classes, "rules/classes.toml");
    EXPECT_EQ(m.rules.strategies, "rules/strategies.toml");
    EXPECT_EQ(m.rules.items, "rules/items.toml");
    EXPECT_EQ(m.officers, "officers.toml");
    EXPECT_EQ(m.campaign, "campaign.toml");
    EXPECT_EQ(m.battles, (std::vector<std::string>{"battles/b01.toml", "battles/b02.toml"}));
    EXPECT_EQ(m.dramas, (std::vector<std::string>{"dramas/c01.drama", "dramas/c02.drama"}));
    EXPECT_EQ(m.maps, (std::vector<std::string>{"maps/original.toml"}));
}

// The section form is checked by value first and then serves as the reference for the other two
// spellings. The inline table writes items before game, so equality also shows that the order of
// keys in the text has no effect.
TEST(PackManifest, InlineAndDottedRulesReadLikeTheSection) {
    auto section = read_ok(std::string(kHead) + "[rules]\ngame = \"g.toml\"\nitems = \"i.toml\"\n");
    auto inline_table = read_ok(std::string(kHead) + "rules = { items = \"i.toml\", game = \"g.toml\" }\n");
    auto dotted = read_ok(std::string(kHead) + "rules.game = \"g.toml\"\nrules.items = \"i.toml\"\n");
    EXPECT_EQ(section.rules.game, "g.toml");
    EXPECT_EQ(section.rules.items, "i.toml");
    EXPECT_FALSE(section.rules.terrain.has_value());
    EXPECT_EQ(inline_table, section);
    EXPECT_EQ(dotted, section);
}

// Elements are assigned by position: the first path goes to game and the second to terrain,
// leaving the other three unset. No element is required here, so an empty array is as good as no
// rules.
TEST(PackManifest, RulesInArrayFormFillFromTheFront) {
    auto m = read_ok(std::string(kHead) + "rules = [\"rules/game.toml\", \"rules/terrain.toml\"]\n");
    EXPECT_EQ(m.rules, (RulesFiles{"rules/game.toml", "rules/terrain.toml", {}, {}, {}}));
    EXPECT_EQ(read_ok(std::string(kHead) + "rules = []\n").rules, RulesFiles{});
}

// The skipped values are chosen to fail if they were converted: an integer under ID, which differs
// from id by case alone, and a number of about 1e20, too large for 64 bits. Nested arrays, tables
// and a date-time must be passed over too, both at the root and inside rules.
TEST(PackManifest, UnknownKeysAreSkippedWhateverTheyHold) {
    auto m = read_ok(std::string(kHead) +
                     "ID = 5\nhomepage = { url = \"x\", n = [1, 2] }\nwhen = 1979-05-27T07:32:00Z\n"
                     "big = 99999999999999999999\n[rules]\nfonts = [[1], \"a\"]\nmusic = { a = {} }\n");
    EXPECT_EQ(m.id, "mini");
    EXPECT_EQ(m.rules, RulesFiles{});
    EXPECT_EQ(read_ok(std::string(kHead) + "[rules]\n").rules, RulesFiles{});
}

// License and description are plain texts, so leaving them out and writing them empty give equal
// manifests. Extends and campaign are optional, and there an empty path is a value that was
// written.
TEST(PackManifest, EmptyTextsAndEmptyPathsAreKeptApart) {
    auto absent = read_ok(kHead);
    auto empty = read_ok(std::string(kHead) + "license = \"\"\ndescription = ''\n");
    EXPECT_EQ(absent, empty);

    auto m = read_ok(std::string(kHead) + "extends = \"\"\ncampaign = \"\"\n");
    // An optional without a value never equals a text, so this passes only if the empty path was
    // stored.
    EXPECT_EQ(m.extends, "");
    EXPECT_EQ(m.campaign, "");
    EXPECT_FALSE(absent.extends.has_value());
}

// A version of digits alone is accepted when quoted. The same digits without quotes are an integer
// and are refused, as the error table shows.
TEST(PackManifest, VersionMustBeWrittenAsText) {
    EXPECT_EQ(read_ok("id = \"a\"\nname = \"A\"\nversion = \"3\"\n").version, "3");
}

// One text that must fail, with the first and last line expected in its message. The views point
// at string literals, which live for the whole program, so the table can be constexpr.
struct ErrorCase {
    std::string_view name;
    std::string_view toml;
    std::string_view first_line;
    std::string_view message;
};

constexpr ErrorCase kErrors[] = {
    {"id and name missing", "version = \"1\"\n", "TOML parse error at line 1, column 1",
     "missing field `id`"},
    {"version missing", "name = \"A\"\nid = \"a\"\n", "TOML parse error at line 1, column 1",
     "missing field `version`"},
    {"version as integer", "id = \"a\"\nname = \"A\"\nversion = 1\n", "TOML parse error at line 3, column 11",
     "invalid type: integer `1`, expected a string"},
    // Keys are read in byte order: `authors` fails before `id` would be found missing.
    {"authors as one string", "authors = \"me\"\n", "TOML parse error at line 1, column 11",
     "invalid type: string \"me\", expected a sequence"},
    {"authors holding an integer", "authors = [\"a\", 5]\n", "TOML parse error at line 1, column 17",
     "invalid type: integer `5`, expected a string"},
    {"officers as a list", "officers = [\"officers.toml\"]\n", "TOML parse error at line 1, column 12",
     "invalid type: sequence, expected a string"},
    {"campaign as a table", "campaign = { path = \"c.toml\" }\n", "TOML parse error at line 1, column 12",
     "invalid type: map, expected a string"},
    {"extends as a boolean", "extends = false\n", "TOML parse error at line 1, column 11",
     "invalid type: boolean `false`, expected a string"},
    {"maps as a table", "[maps]\nmain = \"m.toml\"\n", "TOML parse error at line 1, column 1",
     "invalid type: map, expected a sequence"},
    {"rules as a string", "rules = \"rules\"\n", "TOML parse error at line 1, column 9",
     "invalid type: string \"rules\", expected struct RulesFiles"},
    {"rules file as an integer", "[rules]\ngame = 5\n", "TOML parse error at line 2, column 8",
     "invalid type: integer `5`, expected a string"},
    {"rules array holding an integer", "rules = [\"a\", 1]\n", "TOML parse error at line 1, column 15",
     "invalid type: integer `1`, expected a string"},
    {"presentation as an integer", "presentation = 5\n", "TOML parse error at line 1, column 16",
     "invalid type: integer `5`, expected struct Presentation"},
    {"key written twice", "id = \"a\"\nname = \"A\"\nid = \"b\"\n", "TOML parse error at line 3, column 1",
     "duplicate key"},
};

TEST(PackManifest, ErrorsNameTheFirstFaultAndWhereItIs) {
    for (const auto& c : kErrors) {
        auto r = PackManifest::from_toml_str("packs/mini/pack.toml", c.toml);
        // A text that reads has no error to look at, so the case is marked as failed and the loop
        // moves on to the rest of the table.
        if (r) {
            ADD_FAILURE() << c.name << ": read without error";
            continue;
        }
        // The path given to the parser must come back unchanged in the error; no file of that name
        // is needed, since the text is passed in.
        EXPECT_EQ(r.error().path, "packs/mini/pack.toml") << c.name;
        auto lines = first_and_last(r.error().message);
        EXPECT_EQ(lines.first, c.first_line) << c.name << "\n" << r.error().message;
        EXPECT_EQ(lines.last, c.message) << c.name << "\n" << r.error().message;
        // Guards the end of the message itself: a closing newline would leave the last line empty.
        EXPECT_NE(r.error().message.back(), '\n') << c.name;
    }
}

// The order of the array form, as the file format gives it.
TEST(PackManifest, FieldOrderOfTheArrayForm) {
    // Array elements carry no names, so this order is part of the format. Putting a new key in the
    // middle would shift the meaning of the elements after it; the rules array above relies on
    // game and terrain being first.
    read::testing::expect_orders({
        {"PackManifest",
         read::testing::record_keys<PackManifest>(),
         {"id", "name", "version", "authors", "license", "description", "extends", "presentation", "rules",
          "officers", "campaign", "battles", "dramas", "maps"}},
        {"RulesFiles",
         read::testing::record_keys<RulesFiles>(),
         {"game", "terrain", "classes", "strategies", "items"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
