/*
 * Tests how TOML text becomes an Effect, one of six variants, and how effects and status kinds are
 * turned back into tags and debug text. As with other tagged values, the tag picks the variant and
 * the fields come by key from a table or by position from an array. Fields are read from a
 * buffered copy, which has two visible results: field errors carry the position of the whole
 * effect, and a StatusKind nested in an effect follows other rules than one read directly. Tables
 * may hold unknown keys, but arrays may not hold surplus elements.
 */
#include "kestrel/variant/effect.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <string_view>

#include <vector>

#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

constexpr auto read_effect = read_v<Effect>;

TEST(Effect, TableForm) {
    // `radius` is not a field of `heal`, so it is dropped without an error.
    EXPECT_EQ(read_effect("v = {type = \"heal\", power = 30, radius = 2}"), Effect{Effect::Heal{30}});
    // Power is signed and a negative amount is stored as it stands; the reader neither clamps it
    // nor turns damage into healing.
    EXPECT_EQ(read_effect("v = {type = \"damage\", power = -5}"), Effect{Effect::Damage{-5}});
    EXPECT_EQ(read_effect("v = {type = \"morale\", amount = -10}"), Effect{Effect::Morale{-10}});
    EXPECT_EQ(read_effect("v = {type = \"status\", status = \"confused\", turns = 0}"),
              (Effect{Effect::Status{StatusKind::Confused, 0}}));
    // The enumeration may also be written as a table with one key naming the value and an empty
    // table as payload. 255 is the largest u8, so this row also covers the upper limit of `turns`.
    EXPECT_EQ(read_effect("v = {type = \"status\", status = {confused = {}}, turns = 255}"),
              (Effect{Effect::Status{StatusKind::Confused, 255}}));
    // A variant without fields still accepts a table with more keys, and their values may be
    // nested to some depth.
    EXPECT_EQ(read_effect("v = {type = \"promote\", power = 10, x = [1, {y = 2}]}"),
              Effect{Effect::Promote{}});
    EXPECT_EQ(read_effect("[v]\ntype = \"change_class\"\nto = \"knight\""),
              Effect{Effect::ChangeClass{"knight"}});
}

TEST(Effect, ArrayForm) {
    EXPECT_EQ(read_effect("v = [\"status\", \"confused\", 2]"),
              (Effect{Effect::Status{StatusKind::Confused, 2}}));
    EXPECT_EQ(read_effect("v = [\"damage\", 40]"), Effect{Effect::Damage{40}});
    EXPECT_EQ(read_effect("v = [\"promote\"]"), Effect{Effect::Promote{}});
    // Each element chooses its own form, so a table and an array may stand side by side in one
    // list.
    auto list =
        expect_read<Box<std::vector<Effect>>>("v = [{type = \"damage\", power = 1}, [\"heal\", 2]]").v;
    EXPECT_EQ(list, (std::vector<Effect>{Effect{Effect::Damage{1}}, Effect{Effect::Heal{2}}}));
}

TEST(Effect, Errors) {
    const std::string at5 = "TOML parse error at line 1, column 5";
    const std::string at13 = "TOML parse error at line 1, column 13";
    // Kept as a string_view, so it is copied into a std::string wherever it is joined to other
    // text; operator+ for strings does not take a view before C++26.
    constexpr std::string_view variants =
        "expected one of `damage`, `heal`, `morale`, `status`, `promote`, `change_class`";
    const std::string unknown_damage = "unknown variant `Damage`, " + std::string(variants);
    // Keys are matched by exact case: `Power` is merely an unknown key, so the error is that
    // `power` is missing. An integer out of range is quoted in full along with the type of the
    // field, so 9223372036854775808, which is 2^63, is measured against i32 and not against i64.
    const ErrorCase cases[] = {
        {"tag in another case", "v = {type = \"Damage\", power = 1}", at13, unknown_damage},
        {"field in another case", "v = {type = \"damage\", Power = 1}", at5, "missing field `power`"},
        {"change_class without to", "v = {type = \"change_class\"}", at5, "missing field `to`"},
        {"no tag", "v = {power = 10}", at5, "missing field `type`"},
        {"bare string", "v = \"promote\"", at5,
         "invalid type: string \"promote\", expected internally tagged enum Effect"},
        // Fields are read from the buffered copy: their errors point at the effect.
        {"turns 300", "v = {type = \"status\", status = \"confused\", turns = 300}", at5,
         "invalid value: integer `300`, expected u8"},
        {"turns -1", "v = {type = \"status\", status = \"confused\", turns = -1}", at5,
         "invalid value: integer `-1`, expected u8"},
        {"turns 1.5", "v = {type = \"status\", status = \"confused\", turns = 1.5}", at5,
         "invalid type: floating point `1.5`, expected u8"},
        {"power beyond i64", "v = {type = \"damage\", power = 9223372036854775808}", at5,
         "invalid value: integer `9223372036854775808`, expected i32"},
        {"to not a string", "v = {type = \"change_class\", to = 1}", at5,
         "invalid type: integer `1`, expected a string"},
        {"status too short", "v = [\"status\", \"confused\"]", at5,
         "invalid length 1, expected struct variant Effect::Status with 2 elements"},
        {"damage too long", "v = [\"damage\", 1, 2]", at5,
         "invalid length 2, expected 1 element in sequence"},
        {"promote with an element", "v = [\"promote\", 1]", at5,
         "invalid length 1, expected 0 elements in sequence"},
        {"array tag unknown", "v = [\"Heal\", 1]", "TOML parse error at line 1, column 6",
         "unknown variant `Heal`, " + std::string(variants)},
        // Buffering fails on a number beyond 64 bits, at the number, before the variant is read.
    };
    for (const auto& c : cases)
        expect_error<Box<Effect>>(c);

    expect_error<Box<std::vector<Effect>>>(
        {"in a list", "v = [\n  {type = \"damage\", power = 1},\n  {type = \"heal\", power = \"x\"},\n]",
         "TOML parse error at line 3, column 3", "invalid type: string \"x\", expected i32"});
}

TEST(Effect, StatusKindInsideTheVariantTakesTheBufferedForms) {
    const std::string at5 = "TOML parse error at line 1, column 5";
    // The value must be text or a table with exactly one key, and that key may carry only an empty
    // table. An empty array is refused here although it holds nothing, and tables with no key or
    // two keys share one message.
    const ErrorCase cases[] = {
        {"unknown text", "v = {type = \"status\", status = \"dazed\", turns = 1}", at5,
         "unknown variant `dazed`, expected `confused`"},
        {"empty array payload", "v = {type = \"status\", status = {confused = []}, turns = 1}", at5,
         "invalid type: sequence, expected unit"},
        {"non-empty payload", "v = {type = \"status\", status = {confused = {a = 1}}, turns = 1}", at5,
         "invalid type: map, expected unit"},
        {"empty table", "v = {type = \"status\", status = {}, turns = 1}", at5,
         "invalid value: map, expected map with a single key"},
        {"two keys", "v = {type = \"status\", status = {confused = {}, b = {}}, turns = 1}", at5,
         "invalid value: map, expected map with a single key"},
        {"integer", "v = {type = \"status\", status = 2, turns = 1}", at5,
         "invalid type: integer `2`, expected string or map"},
    };
    for (const auto& c : cases)
        expect_error<Box<Effect>>(c);

    // Read directly, the same enumeration takes the TOML forms.
    EXPECT_EQ(expect_read<Box<StatusKind>>("v = {confused = []}").v, StatusKind::Confused);
    // The direct reader accepts the empty array payload that the buffered one refuses, and it
    // words its type error differently: `string or table` in place of `string or map`.
    expect_error<Box<StatusKind>>({"direct integer", "v = 2", at5, "wanted string or table"});
}

TEST(Effect, DescriptionGivesTagsForWriters) {
    // The tag is the same text the reader accepts as `type`, which is what lets written effects be
    // read again.
    EXPECT_EQ(read::tag_of(Effect{Effect::ChangeClass{"x"}}), "change_class");
    EXPECT_EQ(read::text_of(StatusKind::Confused), "confused");
    // Lookup is case-sensitive. `Confused` is the debug spelling, not the file spelling, so it
    // gives no value instead of a near match.
    EXPECT_EQ(read::enum_from_text<StatusKind>("Confused"), std::nullopt);
}

TEST(Effect, DebugTextForTheConvertersNotes) {
    struct Case {
        Effect effect;
        std::string_view text;
    };
    // A variant without fields prints its bare name, with no braces. Strings are quoted and
    // escaped, so in the last row the quotes, the backslash and the line break each come out as a
    // two-character escape. The smallest int is written as -2147483647 - 1 because 2147483648 does
    // not fit an int literal.
    const Case cases[] = {
        {{Effect::Damage{12}}, "Damage { power: 12 }"},
        {{Effect::Heal{-3}}, "Heal { power: -3 }"},
        {{Effect::Morale{-2147483647 - 1}}, "Morale { amount: -2147483648 }"},
        {{Effect::Status{StatusKind::Confused, 255}}, "Status { status: Confused, turns: 255 }"},
        {{Effect::Promote{}}, "Promote"},
        {{Effect::ChangeClass{"lancer"}}, R"(ChangeClass { to: "lancer" })"},
        {{Effect::ChangeClass{"say \"hi\"\\\n"}}, R"(ChangeClass { to: "say \"hi\"\\\n" })"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.effect.debug_text(), c.text);
    }
    EXPECT_EQ(debug_text(StatusKind::Confused), "Confused");
}

// The order of each variant's array form, as the file format gives it.
TEST(Effect, FieldOrderOfTheArrayForm) {
    using Keys = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
    // Both the order of the variants and the order of the fields within each are compared, as
    // these are plain vectors.
    const Keys part = {
        {"damage", {"power"}},           {"heal", {"power"}}, {"morale", {"amount"}},
        {"status", {"status", "turns"}}, {"promote", {}},     {"change_class", {"to"}},
    };
    EXPECT_EQ(read::testing::variant_keys<Effect>(), part);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
