/*
 * Tests how TOML text becomes a Condition, one of six variants picked by a tag. The tag is either
 * the `type` key of a table or the first element of an array, and the remaining keys or elements
 * fill the fields of the chosen variant. The accepted documents pin defaults, ignored keys and
 * integer limits, and the error tables pin the exact message with its line and column. An unknown
 * tag is reported at the tag, but a bad field is reported at the start of the whole condition. The
 * array form depends on field order alone, so the last test fixes that order.
 */
#include "kestrel/variant/condition.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <string_view>

#include <string>
#include <vector>

#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;
using C = Condition;

// Takes TOML text that holds the tested value under the key `v`, so a test states only the
// document and the expected Condition.
constexpr auto read_condition = read_v<Condition>;

TEST(Condition, TableForm) {
    // Keys the chosen variant does not have are ignored: `target` means nothing to `defeat_all`
    // and does not make the table invalid.
    EXPECT_EQ(read_condition("v = {type = \"defeat_all\", target = \"boss\"}"), C{C::DefeatAll{}});
    EXPECT_EQ(read_condition("v = {type = \"defeat_unit\", target = \"boss\"}"), C{C::DefeatUnit{"boss"}});
    // An ignored key is not type-checked either. `turns` is text here, which `survive_turns` would
    // refuse, yet the read succeeds.
    EXPECT_EQ(read_condition("v = {type = \"defeat_commander\", turns = \"x\"}"), C{C::DefeatCommander{}});
    // 4294967295 is 2^32 - 1, the largest u32; the error table below holds the next integer, which
    // must fail.
    EXPECT_EQ(read_condition("v = {type = \"survive_turns\", turns = 4294967295}"),
              C{C::SurviveTurns{4294967295u}});
    // The reader sets no lower bound beyond the type, so zero turns is accepted as written.
    EXPECT_EQ(read_condition("v = {type = \"survive_turns\", turns = 0}"), C{C::SurviveTurns{0}});
    // A table under its own `[v]` header reads like an inline one, and an empty target counts as
    // present.
    EXPECT_EQ(read_condition("[v]\ntype = \"unit_retreated\"\ntarget = \"\"\n"), C{C::UnitRetreated{""}});
}

// Expected values with several fields stand in their own parentheses because the preprocessor
// would otherwise split the macro arguments at the commas inside the braces.
TEST(Condition, ReachDefaultsAndFullForm) {
    // `pos` alone: nobody in particular, the tile itself, no rectangle.
    EXPECT_EQ(read_condition("v = {type = \"reach\", pos = [3, 4]}"),
              (C{C::Reach{std::nullopt, {3, 4}, 0, std::nullopt}}));
    EXPECT_EQ(read_condition(
                  "v = {type = \"reach\", who = \"lord\", pos = [0, 0], radius = 9, to = [5, 2], x = 1}"),
              (C{C::Reach{"lord", {0, 0}, 9, map::Pos{5, 2}}}));
    // Both ends of the i32 range must survive in a position, and a negative radius is kept rather
    // than raised to zero.
    EXPECT_EQ(read_condition("v = {type = \"reach\", pos = [-2147483648, 2147483647], radius = -1}"),
              (C{C::Reach{std::nullopt, {-2147483648, 2147483647}, -1, std::nullopt}}));
    // An empty `who` is a name, not the absence of one.
    EXPECT_EQ(read_condition("v = {type = \"reach\", who = \"\", pos = [1, 1]}").value,
              C::Value{(C::Reach{"", {1, 1}, 0, std::nullopt})});
}

// Elements after the tag are matched to fields by position, so no names appear and a field can be
// omitted only together with all that follow it.
TEST(Condition, ArrayForm) {
    EXPECT_EQ(read_condition("v = [\"defeat_all\"]"), C{C::DefeatAll{}});
    EXPECT_EQ(read_condition("v = [\"defeat_unit\", \"boss\"]"), C{C::DefeatUnit{"boss"}});
    EXPECT_EQ(read_condition("v = [\"defeat_commander\"]"), C{C::DefeatCommander{}});
    // Trailing optional fields may be left off; `who` always comes first.
    EXPECT_EQ(read_condition("v = [\"reach\", \"lord\", [1, 2]]"),
              (C{C::Reach{"lord", {1, 2}, 0, std::nullopt}}));
    // All four fields by position: `lord` goes to who, [1, 2] to pos, 3 to radius and [4, 5] to
    // to.
    EXPECT_EQ(read_condition("v = [\"reach\", \"lord\", [1, 2], 3, [4, 5]]"),
              (C{C::Reach{"lord", {1, 2}, 3, map::Pos{4, 5}}}));
    EXPECT_EQ(read_condition("v = [\"survive_turns\", 10]"), C{C::SurviveTurns{10}});
    EXPECT_EQ(read_condition("v = [\"unit_retreated\", \"spy\"]"), C{C::UnitRetreated{"spy"}});

    // A battle's `victory` list mixes both forms.
    auto list = expect_read<Box<std::vector<Condition>>>(
                    "v = [{type = \"defeat_commander\"}, [\"survive_turns\", 3], {type = \"defeat_all\"}]")
                    .v;
    EXPECT_EQ(list,
              (std::vector<Condition>{C{C::DefeatCommander{}}, C{C::SurviveTurns{3}}, C{C::DefeatAll{}}}));
}

TEST(Condition, Errors) {
    // Column 5 is where the value begins after `v = `, so this position stands for the condition
    // as a whole.
    const std::string at5 = "TOML parse error at line 1, column 5";
    // In `v = {type = "...` the brace is column 5 and the opening quote of the tag is column 13.
    // In the array form the tag follows the bracket directly, at column 6.
    const std::string at13 = "TOML parse error at line 1, column 13";
    // The names are listed in the same order as the variants in the field order test below, so
    // reordering the variants changes this message too.
    const std::string six =
        "expected one of `defeat_all`, `defeat_unit`, `defeat_commander`, `reach`, `survive_turns`, "
        "`unit_retreated`";
    // Each row gives a label, a document, the expected position and the expected message. Lengths
    // count the elements after the tag, so `["defeat_unit"]` has length 0. Too few elements name
    // the variant and its full field count, while too many give only the allowed number. That full
    // count includes optional fields: `["reach", "lord"]` is told about 4 elements although two
    // would do.
    const ErrorCase cases[] = {
        // The value and its tag.
        {"bare string", "v = \"defeat_all\"", at5,
         "invalid type: string \"defeat_all\", expected internally tagged enum Condition"},
        {"no tag", "v = {target = \"boss\"}", at5, "missing field `type`"},
        {"tag in another case", "v = {type = \"Reach\", pos = [1, 1]}", at13,
         "unknown variant `Reach`, " + six},
        {"array tag unknown", "v = [\"defeat\"]", "TOML parse error at line 1, column 6",
         "unknown variant `defeat`, " + six},
        // Required fields, in table and array form. Field errors point at the condition.
        {"defeat_unit without target", "v = {type = \"defeat_unit\"}", at5, "missing field `target`"},
        {"reach without pos", "v = {type = \"reach\", who = \"a\", radius = 2}", at5, "missing field `pos`"},
        {"survive_turns without turns", "v = {type = \"survive_turns\", turn = 3}", at5,
         "missing field `turns`"},
        {"defeat_unit array without target", "v = [\"defeat_unit\"]", at5,
         "invalid length 0, expected struct variant Condition::DefeatUnit with 1 element"},
        {"reach array without pos", "v = [\"reach\", \"lord\"]", at5,
         "invalid length 1, expected struct variant Condition::Reach with 4 elements"},
        {"reach array with pos first", "v = [\"reach\", [3, 4]]", at5,
         "invalid type: sequence, expected a string"},
        {"survive_turns array empty", "v = [\"survive_turns\"]", at5,
         "invalid length 0, expected struct variant Condition::SurviveTurns with 1 element"},
        {"unit_retreated array empty", "v = [\"unit_retreated\"]", at5,
         "invalid length 0, expected struct variant Condition::UnitRetreated with 1 element"},
        // Too many elements.
        {"defeat_all with an element", "v = [\"defeat_all\", \"x\"]", at5,
         "invalid length 1, expected 0 elements in sequence"},
        {"defeat_commander with elements", "v = [\"defeat_commander\", 1, 2]", at5,
         "invalid length 2, expected 0 elements in sequence"},
        {"unit_retreated too long", "v = [\"unit_retreated\", \"a\", \"b\"]", at5,
         "invalid length 2, expected 1 element in sequence"},
        {"reach too long", "v = [\"reach\", \"a\", [1, 2], 0, [3, 4], 5]", at5,
         "invalid length 5, expected 4 elements in sequence"},
        // Positions inside a variant hold exactly two integers.
        {"pos of one", "v = {type = \"reach\", pos = [3]}", at5,
         "invalid length 1, expected an array of length 2"},
        {"pos of three", "v = {type = \"reach\", pos = [1, 2, 3]}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"to of three", "v = {type = \"reach\", pos = [1, 2], to = [1, 2, 3]}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"pos as a table", "v = {type = \"reach\", pos = {x = 1, y = 2}}", at5,
         "invalid type: map, expected an array of length 2"},
        {"pos as a string", "v = {type = \"reach\", pos = \"1,2\"}", at5,
         "invalid type: string \"1,2\", expected an array of length 2"},
        {"pos beyond i32", "v = {type = \"reach\", pos = [1, 2147483648]}", at5,
         "invalid value: integer `2147483648`, expected i32"},
        {"pos float", "v = {type = \"reach\", pos = [1.0, 2]}", at5,
         "invalid type: floating point `1.0`, expected i32"},
        // Field values.
        {"radius beyond i32", "v = {type = \"reach\", pos = [1, 2], radius = -2147483649}", at5,
         "invalid value: integer `-2147483649`, expected i32"},
        {"turns -1", "v = {type = \"survive_turns\", turns = -1}", at5,
         "invalid value: integer `-1`, expected u32"},
        {"turns 2^32", "v = {type = \"survive_turns\", turns = 4294967296}", at5,
         "invalid value: integer `4294967296`, expected u32"},
        {"turns 2.0", "v = {type = \"survive_turns\", turns = 2.0}", at5,
         "invalid type: floating point `2.0`, expected u32"},
        {"target not a string", "v = {type = \"defeat_unit\", target = 5}", at5,
         "invalid type: integer `5`, expected a string"},
        {"who not a string", "v = [\"reach\", 1, [1, 2]]", at5,
         "invalid type: integer `1`, expected a string"},
        // Several bad keys: the first in byte order is reported, not the first written.
        {"keys in byte order", "v = {type = \"reach\", who = 1, radius = \"far\", pos = [1]}", at5,
         "invalid length 1, expected an array of length 2"},
        // A condition table of its own is reported at its header.
        {"table header", "x = 1\n[v]\ntype = \"reach\"\npos = [3]\n", "TOML parse error at line 2, column 1",
         "invalid length 1, expected an array of length 2"},
    };
    // In the row on byte order, `pos` sorts before `radius` and `who`, so its length error wins
    // although `who` is also wrong and is written earlier.
    for (const auto& c : cases)
        expect_error<Box<Condition>>(c);

    expect_error<Box<std::vector<Condition>>>(
        {"in a list", "v = [\n  {type = \"defeat_all\"},\n  [\"survive_turns\", -3],\n]",
         "TOML parse error at line 3, column 3", "invalid value: integer `-3`, expected u32"});
}

// The order of each variant's array form, as the file format gives it.
TEST(Condition, FieldOrderOfTheArrayForm) {
    using Keys = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
    // Changing a field's place here changes the meaning of existing arrays. In `reach`, the
    // optional `who` stands before the required `pos`, so an array cannot leave `who` out; a
    // condition without it needs the table form.
    const Keys part = {
        {"defeat_all", {}},           {"defeat_unit", {"target"}},
        {"defeat_commander", {}},     {"reach", {"who", "pos", "radius", "to"}},
        {"survive_turns", {"turns"}}, {"unit_retreated", {"target"}},
    };
    EXPECT_EQ(read::testing::variant_keys<Condition>(), part);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
