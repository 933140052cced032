/*
 * Checks two forms of map data: the list of named maps in a maps file, and the map table that a
 * battle holds itself. Texts are read through shared helpers that return the parsed value or
 * compare an error, and results are compared whole against hand-built structs. The two forms
 * differ in strictness, since a named map needs an id and rows while a battle's table can be
 * empty. The closing test fixes the key order behind the array forms of both.
 */
#include "kestrel/pack/maps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;

// The three entries cover a full map, one with keys in another order and dotted legend keys, and
// one of empty texts. The unknown note inside an entry is skipped, though an unknown key at the
// root is an error.
TEST(MapsFile, ReadsEntriesInFileOrder) {
    auto file = expect_file<MapsFile>(R"(# two maps
[[map]]
id = "ford"
name = "Red Ford"
rows = """
..~~
.^~.
"""
legend = { "." = "plain", "~" = "river", "^" = "hill" }
theme = "autumn"
image = "maps/ford.png"
note = { anything = [1, "x"] }

[[map]]
rows = "."
id = "pass"
legend.".." = "two"
legend."" = "empty"

[[map]]
id = ""
rows = ""
image = ""
)");
    // Legends are expected in byte order of their keys (".", "^", "~"), not in the order written.
    // A name left out becomes an empty text, while theme and image left out stay unset; the third
    // entry's empty image is therefore a value and not nullopt.
    MapsFile expected{{
        {"ford",
         "Red Ford",
         "..~~\n.^~.\n",
         {{".", "plain"}, {"^", "hill"}, {"~", "river"}},
         "autumn",
         "maps/ford.png"},
        {"pass", "", ".", {{"", "empty"}, {"..", "two"}}, std::nullopt, std::nullopt},
        {"", "", "", {}, std::nullopt, ""},
    }};
    EXPECT_EQ(file, expected);
}

// In array form the seventh element is ignored, and three are enough because legend, theme and
// image may be left out. Two are too few, as the error cases show.
TEST(MapsFile, EmptyFileAndArrayForm) {
    EXPECT_EQ(expect_file<MapsFile>(""), MapsFile{});
    auto file =
        expect_file<MapsFile>(R"(map = [["a", "A", "..", { "." = "plain" }, "dusk", "a.png", "extra"]])");
    // Stops the test here if the list has another size, since the next line indexes it.
    ASSERT_EQ(file.map.size(), 1u);
    EXPECT_EQ(file.map[0], (MapEntry{"a", "A", "..", {{".", "plain"}}, "dusk", "a.png"}));
    file = expect_file<MapsFile>(R"(map = [["a", "A", ".."]])");
    EXPECT_EQ(file.map[0], (MapEntry{"a", "A", "..", {}, std::nullopt, std::nullopt}));
}

// A missing key is reported at the [[map]] header of its entry, a stray table at the name inside
// its brackets, hence column 2. In the array form, "map = [" takes seven columns, so a faulty
// entry is reported at column 8.
TEST(MapsFile, Errors) {
    const std::vector<FileErrorCase> cases{
        {"stray root key", "[[map]]\nid = \"a\"\nrows = \"\"\n[extra]\n",
         "TOML parse error at line 4, column 2", "unknown field `extra`, expected `map`"},
        {"no rows", "[[map]]\nid = \"a\"\n", "TOML parse error at line 1, column 1", "missing field `rows`"},
        {"no id nor rows", "[[map]]\nname = \"a\"\n", "TOML parse error at line 1, column 1",
         "missing field `id`"},
        {"rows as array", "[[map]]\nid = \"a\"\nrows = [\"..\", \"..\"]\n",
         "TOML parse error at line 3, column 8", "invalid type: sequence, expected a string"},
        {"legend integer", "[[map]]\nid = \"a\"\nrows = \"\"\nlegend = { \".\" = 1 }\n",
         "TOML parse error at line 4, column 18", "invalid type: integer `1`, expected a string"},
        {"array form without rows", "map = [[\"a\", \"A\"]]\n", "TOML parse error at line 1, column 8",
         "invalid length 2, expected struct MapEntry with 6 elements"},
        {"entry as text", "map = [\"a\"]\n", "TOML parse error at line 1, column 8",
         "invalid type: string \"a\", expected struct MapEntry"},
        {"map not a list", "map = { id = \"a\" }\n", "TOML parse error at line 1, column 7",
         "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases)
        expect_file_error<MapsFile>(c);
}

// A battle's own `map` table.
TEST(MapDef, EveryKeyOptional) {
    using read::testing::Box;
    using read::testing::expect_read;
    // The table is read as the value of a key v, since a battle's map is never a document of its
    // own here. An empty table must equal a default MapDef.
    EXPECT_EQ(expect_read<Box<MapDef>>("[v]\n").v, MapDef{});
    // The loader, not the reader, refuses `use` beside a map of its own.
    EXPECT_EQ(expect_read<Box<MapDef>>("v = { use = \"ford\", rows = \"..\", skip = { x = 1 } }").v,
              (MapDef{"ford", "..", {}, std::nullopt, std::nullopt}));
    // One element fills use, the first key in the order. No length is too short for this record,
    // so the empty array below reads as well.
    EXPECT_EQ(expect_read<Box<MapDef>>("v = [\"ford\"]").v,
              (MapDef{"ford", "", {}, std::nullopt, std::nullopt}));
    EXPECT_EQ(expect_read<Box<MapDef>>("v = []").v, MapDef{});
    // A bare map name isn't taken as a short way to write use; it has to stand in a table or an
    // array.
    read::testing::expect_error<Box<MapDef>>({"text", "v = \"ford\"", "TOML parse error at line 1, column 5",
                                              "invalid type: string \"ford\", expected struct MapDef"});
}

// The order of the array form, as the file format gives it.
TEST(MapsFile, FieldOrderOfTheArrayForm) {
    // The two records share their order from rows onward but start differently, so the same array
    // means different things in each: the second element is rows in MapDef and name in MapEntry.
    read::testing::expect_orders({
        {"MapDef", read::testing::record_keys<MapDef>(), {"use", "rows", "legend", "theme", "image"}},
        {"MapEntry",
         read::testing::record_keys<MapEntry>(),
         {"id", "name", "rows", "legend", "theme", "image"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
