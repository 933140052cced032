/*
 * Checks how a Trigger is read from TOML in its two forms: a table whose `type` key picks the
 * variant, and an array whose first element does. TableForm and ArrayForm compare the values read,
 * including the defaults of fields left out, and Errors pins the position and text of each
 * refusal. FieldOrderOfTheArrayForm compares the described keys with a fixed list, since the array
 * form depends on their order alone.
 */
#include "kestrel/variant/trigger.hpp"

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
using T = Trigger;

// Reads a document that holds the value under `v` and gives back the Trigger itself, so the cases
// compare it directly.
constexpr auto read_trigger = read_v<Trigger>;

TEST(Trigger, TableForm) {
    // A turn-start trigger without `side` is the player's phase.
    EXPECT_EQ(read_trigger("v = {type = \"turn_start\", turn = 3}"), (T{T::TurnStart{3, Side::Player}}));
    EXPECT_EQ(read_trigger("v = {type = \"turn_start\", turn = 3, side = \"enemy\"}"),
              (T{T::TurnStart{3, Side::Enemy}}));
    // Inside a variant the one-key form of an enumeration takes an empty table.
    EXPECT_EQ(read_trigger("v = {type = \"turn_start\", turn = 4294967295, side = {ally = {}}}"),
              (T{T::TurnStart{4294967295u, Side::Ally}}));
    // `pct` belongs to another variant; a key that the chosen variant does not have is ignored,
    // not refused.
    EXPECT_EQ(read_trigger("v = {type = \"unit_defeated\", target = \"boss\", pct = 3}"),
              T{T::UnitDefeated{"boss"}});
    // Only `pos` is required: `who` and `to` stay empty and `radius` becomes 0.
    EXPECT_EQ(read_trigger("v = {type = \"reach\", pos = [2, 2]}"),
              (T{T::Reach{std::nullopt, {2, 2}, 0, std::nullopt}}));
    EXPECT_EQ(read_trigger("v = {type = \"reach\", who = \"scout\", pos = [0, 1], radius = 2, to = [7, 8]}"),
              (T{T::Reach{"scout", {0, 1}, 2, map::Pos{7, 8}}}));
    EXPECT_EQ(read_trigger("v = {type = \"adjacent\", b = \"boss\"}"),
              (T{T::Adjacent{std::nullopt, "boss"}}));
    EXPECT_EQ(read_trigger("v = {type = \"adjacent\", a = \"hero\", b = \"boss\"}"),
              (T{T::Adjacent{"hero", "boss"}}));
    // A table under a `[v]` header reads the same as an inline one.
    EXPECT_EQ(read_trigger("[v]\ntype = \"hp_below\"\ntarget = \"lord\"\npct = 30\n"),
              (T{T::HpBelow{"lord", 30}}));
    // The lowest 32-bit value is accepted, so reading does not hold `pct` to 0 to 100.
    EXPECT_EQ(read_trigger("v = {type = \"hp_below\", target = \"lord\", pct = -2147483648}"),
              (T{T::HpBelow{"lord", -2147483648}}));
}

// Elements after the tag fill the fields by position, so only trailing fields can be left out. A
// `reach` array must therefore give `who` to get to `pos`, although the table form may omit it.
TEST(Trigger, ArrayForm) {
    EXPECT_EQ(read_trigger("v = [\"turn_start\", 3]"), (T{T::TurnStart{3, Side::Player}}));
    EXPECT_EQ(read_trigger("v = [\"turn_start\", 1, \"ally\"]"), (T{T::TurnStart{1, Side::Ally}}));
    EXPECT_EQ(read_trigger("v = [\"unit_defeated\", \"boss\"]"), T{T::UnitDefeated{"boss"}});
    // `radius` and `to` are left off the end and take the same defaults as in the table form.
    EXPECT_EQ(read_trigger("v = [\"reach\", \"scout\", [5, 6]]"),
              (T{T::Reach{"scout", {5, 6}, 0, std::nullopt}}));
    EXPECT_EQ(read_trigger("v = [\"reach\", \"scout\", [5, 6], 1, [9, 9]]"),
              (T{T::Reach{"scout", {5, 6}, 1, map::Pos{9, 9}}}));
    EXPECT_EQ(read_trigger("v = [\"adjacent\", \"hero\", \"boss\"]"), (T{T::Adjacent{"hero", "boss"}}));
    EXPECT_EQ(read_trigger("v = [\"hp_below\", \"lord\", 50]"), (T{T::HpBelow{"lord", 50}}));
}

TEST(Trigger, Errors) {
    // Column 5 is where the value begins, after `v = `. Errors in a variant's fields are reported
    // there too, not at the field itself.
    const std::string at5 = "TOML parse error at line 1, column 5";
    // An unknown tag is reported at its own text: `v = {type = ` takes twelve characters, so the
    // tag starts at column 13.
    const std::string at13 = "TOML parse error at line 1, column 13";
    // The variants are listed in the order the key list of the last test gives them.
    const std::string five = "expected one of `turn_start`, `unit_defeated`, `reach`, `adjacent`, `hp_below`";
    // Lengths in the array messages leave out the tag: `["turn_start", 1, "enemy", 2]` has length
    // 3. An array that is too short names the variant and its full field count, optional fields
    // included, so `reach` says 4 although two values are enough. One that is too long gives only
    // the expected count. For numbers, a wrong kind is an "invalid type", while an integer out of
    // range is an "invalid value".
    const ErrorCase cases[] = {
        {"integer", "v = 7", at5, "invalid type: integer `7`, expected internally tagged enum Trigger"},
        {"no tag", "v = {turn = 3}", at5, "missing field `type`"},
        {"tag in another case", "v = {type = \"Adjacent\", b = \"boss\"}", at13,
         "unknown variant `Adjacent`, " + five},
        // Required fields.
        {"turn_start without turn", "v = {type = \"turn_start\", side = \"enemy\"}", at5,
         "missing field `turn`"},
        {"unit_defeated without target", "v = {type = \"unit_defeated\"}", at5, "missing field `target`"},
        {"reach without pos", "v = {type = \"reach\", to = [1, 1]}", at5, "missing field `pos`"},
        {"adjacent without b", "v = {type = \"adjacent\", a = \"hero\"}", at5, "missing field `b`"},
        {"hp_below without pct", "v = {type = \"hp_below\", target = \"lord\"}", at5, "missing field `pct`"},
        {"turn_start array empty", "v = [\"turn_start\"]", at5,
         "invalid length 0, expected struct variant Trigger::TurnStart with 2 elements"},
        {"unit_defeated array empty", "v = [\"unit_defeated\"]", at5,
         "invalid length 0, expected struct variant Trigger::UnitDefeated with 1 element"},
        {"reach array without pos", "v = [\"reach\", \"scout\"]", at5,
         "invalid length 1, expected struct variant Trigger::Reach with 4 elements"},
        // The lone string is `a`, so `b` is missing.
        {"adjacent array of one", "v = [\"adjacent\", \"boss\"]", at5,
         "invalid length 1, expected struct variant Trigger::Adjacent with 2 elements"},
        {"hp_below array without pct", "v = [\"hp_below\", \"lord\"]", at5,
         "invalid length 1, expected struct variant Trigger::HpBelow with 2 elements"},
        {"turn_start too long", "v = [\"turn_start\", 1, \"enemy\", 2]", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"unit_defeated too long", "v = [\"unit_defeated\", \"a\", \"b\"]", at5,
         "invalid length 2, expected 1 element in sequence"},
        // Field values.
        {"turn -1", "v = {type = \"turn_start\", turn = -1}", at5,
         "invalid value: integer `-1`, expected u32"},
        {"turn as text", "v = {type = \"turn_start\", turn = \"3\"}", at5,
         "invalid type: string \"3\", expected u32"},
        {"pct beyond i32", "v = {type = \"hp_below\", target = \"lord\", pct = 2147483648}", at5,
         "invalid value: integer `2147483648`, expected i32"},
        {"pct float", "v = {type = \"hp_below\", target = \"lord\", pct = 0.5}", at5,
         "invalid type: floating point `0.5`, expected i32"},
        {"b not a string", "v = {type = \"adjacent\", b = [\"boss\"]}", at5,
         "invalid type: sequence, expected a string"},
        {"pos of one", "v = {type = \"reach\", pos = [2]}", at5,
         "invalid length 1, expected an array of length 2"},
        {"to of three", "v = {type = \"reach\", pos = [2, 2], to = [3, 3, 3]}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        // `side` inside a variant: the buffered enumeration forms.
        {"side in another case", "v = {type = \"turn_start\", turn = 1, side = \"Enemy\"}", at5,
         "unknown variant `Enemy`, expected one of `player`, `ally`, `enemy`"},
        {"side with an empty array", "v = {type = \"turn_start\", turn = 1, side = {enemy = []}}", at5,
         "invalid type: sequence, expected unit"},
        {"side as an empty table", "v = {type = \"turn_start\", turn = 1, side = {}}", at5,
         "invalid value: map, expected map with a single key"},
        {"side with two keys", "v = {type = \"turn_start\", turn = 1, side = {enemy = {}, ally = {}}}", at5,
         "invalid value: map, expected map with a single key"},
        {"side as an integer", "v = {type = \"turn_start\", turn = 1, side = 2}", at5,
         "invalid type: integer `2`, expected string or map"},
        // The first bad key in byte order wins: `side` before `turn`.
        {"keys in byte order", "v = {type = \"turn_start\", turn = -1, side = \"none\"}", at5,
         "unknown variant `none`, expected one of `player`, `ally`, `enemy`"},
    };
    for (const auto& c : cases)
        expect_error<Box<Trigger>>(c);
}

// The order of each variant's array form, as the file format gives it.
TEST(Trigger, FieldOrderOfTheArrayForm) {
    using Keys = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
    // The order is part of the file format. Both fields of `adjacent` are strings, so swapping
    // them would still read without an error but exchange the two names; a field inserted before
    // others would shift every later element of existing arrays.
    const Keys part = {
        {"turn_start", {"turn", "side"}},          {"unit_defeated", {"target"}},
        {"reach", {"who", "pos", "radius", "to"}}, {"adjacent", {"a", "b"}},
        {"hp_below", {"target", "pct"}},
    };
    // Vectors compare in order, so a variant or key that is added, removed or moved fails here
    // until the list is changed with it.
    EXPECT_EQ(read::testing::variant_keys<Trigger>(), part);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
