/*
 * Tests the reading, rejecting and writing of terrain files, which hold a list of TerrainDef
 * entries in TOML. Reading cases build their text with terrain(), which varies one small valid
 * entry, or write it out in full, and compare the result with an expected value. Error cases state
 * the exact position and message, so the line layout of the built text matters to them. Writing
 * cases go the other way, from values made by ford() and blank_terrain() to the exact text
 * expected.
 */
#include "kestrel/pack/terrain.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;

// Holds the three required keys only, so the other seven fields take their defaults. Tests that
// expect this entry set the same three values by hand and must change along with it.
constexpr std::string_view kBase = R"(id = "plain"
name = "Plain"
glyph = "."
)";

// One terrain entry whose `changed` lines come first, on line 2 onward.
std::string terrain(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    return entry_doc("[[terrain]]", kBase, changed, drop);
}

// For documents that must read without error; the failing ones go through expect_file_error.
TerrainFile read(std::string_view toml) {
    return expect_file<TerrainFile>(toml);
}

TEST(TerrainFile, ReadsARealisticFile) {
    // The cost table appears inline and as a [terrain.cost] sub-table. Keys after that header
    // belong to the cost, so forest has to give tile and its other fields before it.
    auto file = read(R"(# ground of the first maps
[[terrain]]
id = "plain"
name = "평지"
glyph = "."
cost = { foot = 1, horse = 1, water = 3 }

[[terrain]]
id = "forest"
name = "숲"
glyph = "숲"
defense = 20
elements = ["fire", "wind"]
boost = ["fire"]
tile = "forest_a"
[terrain.cost]
horse = 3
foot = 2

[[terrain]]
id = "village"
name = "마을"
glyph = "v"
defense = 10
heal_hp = 10
heal_morale = 5
elements = ["fire", "water", "wind"]
cost = { foot = 1, horse = 1 }
)");
    // Stops the test here if entries are missing, since the indexing below would run past the end
    // of the list.
    ASSERT_EQ(file.terrain.size(), 3u);

    const TerrainDef& plain = file.terrain[0];
    EXPECT_EQ(plain.id, "plain");
    EXPECT_EQ(plain.name, "평지");
    EXPECT_EQ(plain.glyph, U'.');
    // The map type is spelt out in full, std::less<> included, because a map with another
    // comparator is a different type and would not compare with this one.
    EXPECT_EQ(plain.cost,
              (std::map<std::string, std::uint8_t, std::less<>>{{"foot", 1}, {"horse", 1}, {"water", 3}}));
    // tile is optional, and a missing key leaves it without a value. An empty string counts as
    // present, as a row of ValuesReadAsWritten shows.
    EXPECT_FALSE(plain.tile);

    const TerrainDef& forest = file.terrain[1];
    EXPECT_EQ(forest.id, "forest");
    // The glyph is one char32_t code point, so a Hangul syllable fits although it takes three
    // bytes in the UTF-8 file.
    EXPECT_EQ(forest.glyph, U'숲');
    EXPECT_EQ(forest.defense, 20);
    EXPECT_EQ(forest.heal_hp, 0);
    EXPECT_EQ(forest.heal_morale, 0);
    EXPECT_EQ(forest.elements, (std::vector<std::string>{"fire", "wind"}));
    EXPECT_EQ(forest.boost, (std::vector<std::string>{"fire"}));
    // The file lists horse before foot. The map sorts by key, so the order in the file makes no
    // difference here.
    EXPECT_EQ(forest.cost, (std::map<std::string, std::uint8_t, std::less<>>{{"foot", 2}, {"horse", 3}}));
    EXPECT_EQ(forest.tile, "forest_a");

    const TerrainDef& village = file.terrain[2];
    EXPECT_EQ(village.defense, 10);
    EXPECT_EQ(village.heal_hp, 10);
    EXPECT_EQ(village.heal_morale, 5);
    EXPECT_EQ(village.elements, (std::vector<std::string>{"fire", "water", "wind"}));
    EXPECT_TRUE(village.boost.empty());
}

// A document without the terrain key reads as an empty list, the same as one that gives an empty
// array.
TEST(TerrainFile, EmptyFilesDeclareNoTerrain) {
    EXPECT_TRUE(read("").terrain.empty());
    EXPECT_TRUE(read("# nothing here yet\n\n# still nothing\n").terrain.empty());
    EXPECT_TRUE(read("terrain = []\n").terrain.empty());
}

TEST(TerrainFile, OnlyTheRequiredKeys) {
    auto file = read(terrain(""));
    ASSERT_EQ(file.terrain.size(), 1u);
    // Starts from a default TerrainDef and sets only what kBase names, so the comparison also
    // covers the defaults of the remaining fields.
    TerrainDef expected;
    expected.id = "plain";
    expected.name = "Plain";
    expected.glyph = U'.';
    EXPECT_EQ(file.terrain[0], expected);  // zeros, empty lists, impassable, tile keyed by id
}

TEST(TerrainFile, ValuesReadAsWritten) {
    TerrainDef base;
    base.id = "plain";
    base.name = "Plain";
    base.glyph = U'.';
    // def gives the base with one edit applied. Rows whose edit does nothing expect the base
    // itself, so an edit must not carry over from one row to the next.
    auto def = changed_from(base);
    // Apart from their types, values are read without judgement: percentages may be negative or
    // above 100, elements may repeat, and an unknown key is skipped. A misspelt `defence` is
    // therefore no error and leaves defense at 0.
    const EntryCase<TerrainDef> cases[] = {
        {"Hangul glyph", terrain("glyph = \"산\""), def([](TerrainDef& t) { t.glyph = U'산'; })},
        {"space glyph", terrain("glyph = \" \""), def([](TerrainDef& t) { t.glyph = U' '; })},
        {"tab glyph", terrain("glyph = \"\\t\""), def([](TerrainDef& t) { t.glyph = U'\t'; })},
        {"empty tile is present", terrain("tile = \"\""), def([](TerrainDef& t) { t.tile = ""; })},
        {"negative and large percentages", terrain("defense = -20\nheal_hp = 150\nheal_morale = -2147483648"),
         def([](TerrainDef& t) {
             t.defense = -20;
             t.heal_hp = 150;
             // The lowest value an i32 can hold. One step beyond the other end, 2147483648, is
             // refused in Errors.
             t.heal_morale = INT32_MIN;
         })},
        {"costs 0 and 255 are plain costs", terrain("cost = { water = 255, foot = 0 }"),
         def([](TerrainDef& t) {
             // 0 and 255 are the two ends of the u8 range, and neither has a special meaning while
             // reading. A kind that cannot enter is one missing from the map, not one with a high
             // cost.
             t.cost = {{"foot", 0}, {"water", 255}};
         })},
        {"misspelt key leaves the default", terrain("defence = 30\nglpyh = \"x\""), def([](TerrainDef&) {})},
        {"unknown keys of any kind",
         terrain("note = { a = [1, 2] }\nextra = [[1], \"x\"]") + "[terrain.more]\nx = 1\n",
         def([](TerrainDef&) {})},
        {"repeated elements kept", terrain("elements = [\"fire\", \"fire\"]"), def([](TerrainDef& t) {
             t.elements = {"fire", "fire"};
         })},
        {"array form of three", "terrain = [[\"plain\", \"Plain\", \".\"]]", def([](TerrainDef&) {})},
        {"array form of all ten",
         "terrain = [[\"plain\", \"Plain\", \".\", 1, 2, 3, [\"fire\"], [\"wind\"], { foot = 4 }, \"p\"]]",
         def([](TerrainDef& t) {
             // The array form fills the fields by position, so the numbers 1, 2 and 3 differ in
             // order to show a mix-up between defense, heal_hp and heal_morale. The same goes for
             // fire and wind in elements and boost.
             t.defense = 1;
             t.heal_hp = 2;
             t.heal_morale = 3;
             t.elements = {"fire"};
             t.boost = {"wind"};
             t.cost = {{"foot", 4}};
             t.tile = "p";
         })},
        {"array form of eleven ignores the last",
         "terrain = [[\"plain\", \"Plain\", \".\", 0, 0, 0, [], [], {}, \"p\", \"ignored\"]]",
         def([](TerrainDef& t) { t.tile = "p"; })},
        {"array form stopping after defense", "terrain = [[\"plain\", \"Plain\", \".\", 7]]",
         def([](TerrainDef& t) { t.defense = 7; })},
        {"hexadecimal and underscores", terrain("defense = 0x1f\nheal_hp = 1_000"), def([](TerrainDef& t) {
             // TOML integers may be hexadecimal or grouped with underscores: 0x1f is 16 + 15 = 31,
             // and 1_000 is 1000.
             t.defense = 31;
             t.heal_hp = 1000;
         })},
    };
    expect_entries(cases, &TerrainFile::terrain);
}

TEST(TerrainFile, KeepsFileOrderAndRepeats) {
    // Two entries share the id b and are both kept, in file order. Their names differ so that the
    // checks below can tell them apart.
    auto file = read(R"(
[[terrain]]
id = "b"
name = "B"
glyph = "x"
[[terrain]]
id = "a"
name = "A"
glyph = "x"
[[terrain]]
id = "b"
name = "B again"
glyph = "y"
)");
    ASSERT_EQ(file.terrain.size(), 3u);
    EXPECT_EQ(file.terrain[0].name, "B");
    EXPECT_EQ(file.terrain[1].name, "A");
    EXPECT_EQ(file.terrain[2].name, "B again");
}

TEST(TerrainFile, Errors) {
    // A glyph must be exactly one code point: "e" with the combining mark U+0301 looks like one
    // letter but is two, so it is refused like "ab". When several required keys are missing, the
    // first in field order is named. A date-time entry is not refused for its type but for lacking
    // `id`. In array form the length reported is the index of the first missing required field: 2
    // when glyph is missing, 0 when the array is empty.
    const FileErrorCase cases[] = {
        {"second root key", terrain("") + "[extra]\n", "TOML parse error at line 5, column 2",
         "unknown field `extra`, expected `terrain`"},
        {"root key before terrain in byte order", "version = 1\n" + terrain(""),
         "TOML parse error at line 1, column 1", "unknown field `version`, expected `terrain`"},
        {"terrain as a single table", "[terrain]\nid = \"plain\"\nname = \"Plain\"\nglyph = \".\"\n",
         "TOML parse error at line 1, column 1", "invalid type: map, expected a sequence"},
        {"entry an integer", "terrain = [5]", "TOML parse error at line 1, column 12",
         "invalid type: integer `5`, expected struct TerrainDef"},
        {"entry a string", "terrain = [\"plain\"]", "TOML parse error at line 1, column 12",
         "invalid type: string \"plain\", expected struct TerrainDef"},
        {"entry a date-time", "terrain = [1979-05-27]", "TOML parse error at line 1, column 12",
         "missing field `id`"},
        {"no id", terrain("", {"id"}), "TOML parse error at line 1, column 1", "missing field `id`"},
        {"no name and no glyph: name first", terrain("", {"name", "glyph"}),
         "TOML parse error at line 1, column 1", "missing field `name`"},
        {"no glyph", terrain("", {"glyph"}), "TOML parse error at line 1, column 1", "missing field `glyph`"},
        {"missing field in the second entry", terrain("") + "[[terrain]]\nid = \"x\"\n",
         "TOML parse error at line 5, column 1", "missing field `name`"},
        {"array form of two", "terrain = [[\"plain\", \"Plain\"]]", "TOML parse error at line 1, column 12",
         "invalid length 2, expected struct TerrainDef with 10 elements"},
        {"array form empty", "terrain = [[]]", "TOML parse error at line 1, column 12",
         "invalid length 0, expected struct TerrainDef with 10 elements"},
        {"array form with a bad defense", "terrain = [[\"p\", \"P\", \".\", \"x\"]]",
         "TOML parse error at line 1, column 28", "invalid type: string \"x\", expected i32"},
        {"empty glyph", terrain("glyph = \"\""), "TOML parse error at line 2, column 9",
         "invalid value: string \"\", expected a character"},
        {"two-letter glyph", terrain("glyph = \"ab\""), "TOML parse error at line 2, column 9",
         "invalid value: string \"ab\", expected a character"},
        {"letter and combining mark", terrain("glyph = \"e\\u0301\""), "TOML parse error at line 2, column 9",
         "invalid value: string \"e\\u{301}\", expected a character"},
        {"glyph an integer", terrain("glyph = 5"), "TOML parse error at line 2, column 9",
         "invalid type: integer `5`, expected a character"},
        {"defense beyond i32", terrain("defense = 2147483648"), "TOML parse error at line 2, column 11",
         "invalid value: integer `2147483648`, expected i32"},
        {"heal_hp a float", terrain("heal_hp = 1.5"), "TOML parse error at line 2, column 11",
         "invalid type: floating point `1.5`, expected i32"},
        {"heal_morale a string", terrain("heal_morale = \"3\""), "TOML parse error at line 2, column 15",
         "invalid type: string \"3\", expected i32"},
        {"cost 256", terrain("cost = { foot = 256 }"), "TOML parse error at line 2, column 17",
         "invalid value: integer `256`, expected u8"},
        {"cost -1 in a sub-table", terrain("") + "[terrain.cost]\nfoot = 1\nhorse = -1\n",
         "TOML parse error at line 7, column 9", "invalid value: integer `-1`, expected u8"},
        {"cost an integer", terrain("cost = 5"), "TOML parse error at line 2, column 8",
         "invalid type: integer `5`, expected a map"},
        {"cost an array", terrain("cost = [1]"), "TOML parse error at line 2, column 8",
         "invalid type: sequence, expected a map"},
        {"elements a single string", terrain("elements = \"fire\""), "TOML parse error at line 2, column 12",
         "invalid type: string \"fire\", expected a sequence"},
        {"boost element not a string", terrain("boost = [\"fire\", 1]"),
         "TOML parse error at line 2, column 18", "invalid type: integer `1`, expected a string"},
        {"id not a string", terrain("id = 7"), "TOML parse error at line 2, column 6",
         "invalid type: integer `7`, expected a string"},
        {"tile not a string", terrain("tile = true"), "TOML parse error at line 2, column 8",
         "invalid type: boolean `true`, expected a string"},
        {"key twice", terrain("defense = 1\ndefense = 2"), "TOML parse error at line 3, column 1",
         "duplicate key"},
    };
    for (const auto& c : cases)
        expect_file_error<TerrainFile>(c);
}

// The order of the array form, as the file format gives it.
TerrainDef ford() {
    // boost is left unset and heal_hp is zero on purpose for the expected text, which still lists
    // both, as `boost = []` and `heal_hp = 0`.
    TerrainDef t;
    t.id = "ford";
    t.name = "여울";
    t.glyph = U'~';
    t.defense = -10;
    t.heal_hp = 0;
    t.heal_morale = 5;
    t.elements = {"water", "wind"};
    // Listed out of key order, while the written text has boat, foot, horse, the order in which
    // the map keeps them.
    t.cost = {{"foot", 3}, {"horse", 255}, {"boat", 0}};
    t.tile = "river_b";
    return t;
}

TEST(TerrainFile, WritesOneEntryWithEveryKey) {
    // The keys follow the field order except for cost, which comes after tile. Were
    // `[terrain.cost]` opened earlier, TOML would read the tile line as one more cost.
    EXPECT_EQ(expect_round_trip(TerrainFile{{ford()}}), R"([[terrain]]
id = "ford"
name = "여울"
glyph = "~"
defense = -10
heal_hp = 0
heal_morale = 5
elements = ["water", "wind"]
boost = []
tile = "river_b"

[terrain.cost]
boat = 0
foot = 3
horse = 255
)");
}

// A terrain of blank values but its id and glyph, and its text.
TerrainDef blank_terrain(char32_t glyph) {
    // name stays empty and tile absent, so the text expected for it has `name = ""` but no tile
    // line.
    TerrainDef t;
    t.id = "t";
    t.glyph = glyph;
    return t;
}
std::string blank_terrain_text(std::string_view glyph) {
    // glyph is the TOML string with its quotation marks and escapes, not the bare character, so
    // each row can state how its character is written. The cost header stands even when the map is
    // empty, with no lines below it.
    return "[[terrain]]\nid = \"t\"\nname = \"\"\nglyph = " + std::string(glyph) +
           "\ndefense = 0\nheal_hp = 0\nheal_morale = 0\nelements = []\nboost = []\n\n[terrain.cost]\n";
}

TEST(TerrainFile, WritingEdgeCases) {
    const WriteCase<TerrainFile> cases[] = {
        {"no terrain", {}, "terrain = []\n"},
        {"blank values, empty cost, no tile", {{blank_terrain(U'.')}}, blank_terrain_text("\".\"")},
        {"a quotation mark glyph", {{blank_terrain(U'"')}}, blank_terrain_text(R"("\"")")},
        {"a backslash glyph", {{blank_terrain(U'\\')}}, blank_terrain_text(R"("\\")")},
        {"a control glyph", {{blank_terrain(U'\t')}}, blank_terrain_text(R"("\u0009")")},
        {"a Hangul glyph", {{blank_terrain(U'산')}}, blank_terrain_text("\"산\"")},
        {"two entries",
         {{blank_terrain(U'a'), blank_terrain(U'b')}},
         blank_terrain_text("\"a\"") + "\n" + blank_terrain_text("\"b\"")},
    };
    expect_written(cases);
}

TEST(TerrainFile, FieldOrderOfTheArrayForm) {
    // In array form a value is known only by its place, so reordering the fields of TerrainDef
    // would change the meaning of such files. Swapping defense and heal_hp, both i32, would not
    // even cause a read error. The fixed list here makes such a change show.
    read::testing::expect_orders({
        {"TerrainDef",
         read::testing::record_keys<TerrainDef>(),
         {"id", "name", "glyph", "defense", "heal_hp", "heal_morale", "elements", "boost", "cost", "tile"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
