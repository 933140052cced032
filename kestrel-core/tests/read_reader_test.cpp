/*
 * Reads small TOML documents into C++ types and pins the resulting values together with the
 * wording and position of the errors. The `describe` overloads tell the reader how the local types
 * look in a document, and `Box` puts a value of any type under the key `v`. Rows of the error
 * tables go through `expect_error`, which compares just the first and last lines of the rendered
 * error; where the snippet, the span or the key path matters, a test calls `from_toml_text` or
 * `parse_as` itself. The tests share types but no mutable state, so they can run in any order.
 */
#include "kestrel/read/reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "read_cases.hpp"

namespace kestrel::read {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

enum class Color : std::uint8_t { red, green, blue };
constexpr auto describe(Tag<Color>) {
    // The texts carry no enumerator, so they pair with the values by position: "blue" is third and
    // reads as `Color::blue`, the third enumerator. Reordering one list without the other changes
    // what a document means.
    return enumeration<Color>("Color", "red", "green", "blue");
}

// Has two variants so that the error joins them with "or"; `Color`, with three, gets the "one of"
// wording.
enum class Formulas : std::uint8_t { engine, original };
constexpr auto describe(Tag<Formulas>) {
    return enumeration<Formulas>("Formulas", "engine", "original");
}

// All three fields are required, since `describe` marks none of them as defaulted or optional. The
// initializers here do not make a key omissible: a table with just `b` fails with "missing field
// `a`".
struct Slot {
    std::int32_t a = 0;
    std::string b;
    bool c = false;
};
constexpr auto describe(Tag<Slot>) {
    return record("Slot", strict, field("a", &Slot::a), field("b", &Slot::b), field("c", &Slot::c));
}

// One field is enough to reach the shortest form of the unknown-key message, which names the
// single expected key without "one of".
struct Single {
    std::vector<std::int32_t> terrain;
};
constexpr auto describe(Tag<Single>) {
    return record("Single", strict, field("terrain", &Single::terrain, defaulted));
}

struct Nothing {};
constexpr auto describe(Tag<Nothing>) {
    // There is no member pointer to deduce the record type from, so it is given explicitly.
    return record<Nothing>("Nothing", strict);
}

// Every presence rule, with a required field after the defaulted and optional ones.
struct Mixed {
    std::string id;
    std::int32_t count = 7;
    std::optional<std::string> tag;
    std::uint8_t level = 0;
    std::string label;
};
// Plain `defaulted` keeps the member's own initializer (7 for `count`), `defaulted("none")`
// supplies a value, `optional` leaves an empty `std::optional`, and an unmarked field must be
// present. The order of the fields here is also the order of the elements in the array form, so
// moving one changes what the array cases below expect.
constexpr auto describe(Tag<Mixed>) {
    return record("Mixed", lenient, field("id", &Mixed::id), field("count", &Mixed::count, defaulted),
                  field("tag", &Mixed::tag, optional), field("level", &Mixed::level),
                  field("label", &Mixed::label, defaulted("none")));
}

// Serves as the nested record: it is read from a table under `pair` and from two-element arrays
// such as `[1, 2]`.
struct Pair2 {
    std::int32_t first = 0;
    std::int32_t second = 0;
};
constexpr auto describe(Tag<Pair2>) {
    return record("Pair2", lenient, field("first", &Pair2::first), field("second", &Pair2::second));
}

// A root whose two required fields come in the reverse of their byte order.
struct Root {
    std::string zeta;
    std::string alpha;
    Pair2 pair;
};
constexpr auto describe(Tag<Root>) {
    return record("Root", lenient, field("zeta", &Root::zeta), field("alpha", &Root::alpha),
                  field("pair", &Root::pair, defaulted));
}

TEST(ReadIntegers, RangesAndKinds) {
    // The text `v = ` takes four characters, so the value, and with it the reported position,
    // starts at column 5. The wording depends on the size of the number: 256 and -1 fit in 64 bits
    // and are an "invalid value" for u8, while 18446744073709551616 (2^64) does not fit and
    // becomes an "invalid type" with the suffix `as i128`. From 2^127 on, the suffix is `as u128`.
    const ErrorCase u8_cases[] = {
        {"too big", "v = 256", "TOML parse error at line 1, column 5",
         "invalid value: integer `256`, expected u8"},
        {"negative", "v = -1", "TOML parse error at line 1, column 5",
         "invalid value: integer `-1`, expected u8"},
        {"hex shown in decimal", "v = 0x1ff", "TOML parse error at line 1, column 5",
         "invalid value: integer `511`, expected u8"},
        {"string", "v = \"5\"", "TOML parse error at line 1, column 5",
         "invalid type: string \"5\", expected u8"},
        {"float", "v = 1.5", "TOML parse error at line 1, column 5",
         "invalid type: floating point `1.5`, expected u8"},
        {"integral float", "v = 6.0", "TOML parse error at line 1, column 5",
         "invalid type: floating point `6.0`, expected u8"},
        {"boolean", "v = true", "TOML parse error at line 1, column 5",
         "invalid type: boolean `true`, expected u8"},
        {"array", "v = [1]", "TOML parse error at line 1, column 5", "invalid type: sequence, expected u8"},
        {"table", "v = {}", "TOML parse error at line 1, column 5", "invalid type: map, expected u8"},
        {"date-time", "v = 1979-05-27", "TOML parse error at line 1, column 5",
         "invalid type: map, expected u8"},
        {"beyond 64 bits", "v = 18446744073709551616", "TOML parse error at line 1, column 5",
         "invalid type: integer `18446744073709551616` as i128, expected u8"},
        {"beyond signed 128 bits", "v = 170141183460469231731687303715884105728",
         "TOML parse error at line 1, column 5",
         "invalid type: integer `170141183460469231731687303715884105728` as u128, expected u8"},
        {"below 64 bits", "v = -9223372036854775809", "TOML parse error at line 1, column 5",
         "invalid type: integer `-9223372036854775809` as i128, expected u8"},
    };
    for (const auto& c : u8_cases)
        expect_error<Box<std::uint8_t>>(c);

    // 2147483648 is 2^31, one above the largest i32. 9223372036854775808 is 2^63, too large for
    // i64 but still within unsigned 64 bits, so it stays an "invalid value" and gets no 128-bit
    // suffix.
    const ErrorCase other_cases[] = {
        {"u32 negative", "v = -1", "TOML parse error at line 1, column 5",
         "invalid value: integer `-1`, expected u32"},
        {"u32 string", "v = \"5\"", "TOML parse error at line 1, column 5",
         "invalid type: string \"5\", expected u32"},
        {"i32 above", "v = 2147483648", "TOML parse error at line 1, column 5",
         "invalid value: integer `2147483648`, expected i32"},
        {"i64 unsigned range", "v = 9223372036854775808", "TOML parse error at line 1, column 5",
         "invalid value: integer `9223372036854775808`, expected i64"},
    };
    // The target type differs from row to row and is a template argument, so the rows are picked
    // by index instead of in a loop. Inserting or moving a row means adjusting these indices.
    expect_error<Box<std::uint32_t>>(other_cases[0]);
    expect_error<Box<std::uint32_t>>(other_cases[1]);
    expect_error<Box<std::int32_t>>(other_cases[2]);
    expect_error<Box<std::int64_t>>(other_cases[3]);

    // The outermost values that still fit, next to the refused ones above: 255 is read where 256
    // fails, and the lowest i64 is read where one less is reported as i128.
    EXPECT_EQ(expect_read<Box<std::uint8_t>>("v = 255").v, 255);
    EXPECT_EQ(expect_read<Box<std::int32_t>>("v = -2147483648").v, INT32_MIN);
    EXPECT_EQ(expect_read<Box<std::int64_t>>("v = -9223372036854775808").v, INT64_MIN);
    EXPECT_EQ(expect_read<Box<std::uint64_t>>("v = 18446744073709551615").v, UINT64_MAX);
    // The underscore is a digit separator, so this is binary 10000, which is 16.
    EXPECT_EQ(expect_read<Box<std::uint32_t>>("v = 0b1_0000").v, 16u);
}

TEST(ReadScalars, FloatsTextsCharactersBooleans) {
    // An integer is accepted where a float is wanted, but not the reverse: `6.0` is refused for u8
    // in the test above.
    EXPECT_EQ(expect_read<Box<float>>("v = 8").v, 8.0f);
    EXPECT_EQ(expect_read<Box<float>>("v = -0.5").v, -0.5f);
    // A number beyond the range of `float` becomes infinity and is not an error, unlike an integer
    // out of range.
    EXPECT_EQ(expect_read<Box<float>>("v = 1e300").v, INFINITY);
    // The character takes three bytes in UTF-8, so this holds only if the length is counted in
    // code points and not in bytes.
    EXPECT_EQ(expect_read<Box<char32_t>>("v = \"한\"").v, U'한');
    // A single-quoted TOML string has no escapes. The document holds one backslash, and the value
    // keeps it.
    EXPECT_EQ(expect_read<Box<std::string>>("v = 'a\\b'").v, "a\\b");

    // A string of the wrong length has the right type, so it is an "invalid value"; the integer is
    // an "invalid type".
    const ErrorCase cases[] = {
        {"two characters", "v = \"ab\"", "TOML parse error at line 1, column 5",
         "invalid value: string \"ab\", expected a character"},
        {"empty", "v = \"\"", "TOML parse error at line 1, column 5",
         "invalid value: string \"\", expected a character"},
        {"not a string", "v = 1", "TOML parse error at line 1, column 5",
         "invalid type: integer `1`, expected a character"},
    };
    for (const auto& c : cases)
        expect_error<Box<char32_t>>(c);

    expect_error<Box<std::string>>({"integer for text", "v = 5", "TOML parse error at line 1, column 5",
                                    "invalid type: integer `5`, expected a string"});
}

TEST(ReadScalars, FoundStringsAreEscaped) {
    // The document's escapes are decoded first and written again for the message, so the line
    // break shows as `\n`. A raw one would split the message, and `first_and_last` would return
    // just the part after it.
    expect_error<Box<bool>>({"quote, line break, tab", "v = \"a\\\"b\\n\\t\"",
                             "TOML parse error at line 1, column 5",
                             "invalid type: string \"a\\\"b\\n\\t\", expected a boolean"});
    expect_error<Box<bool>>({"the strings true and false are no booleans", "v = \"true\"",
                             "TOML parse error at line 1, column 5",
                             "invalid type: string \"true\", expected a boolean"});
    expect_error<Box<float>>({"f32", "v = \"1\"", "TOML parse error at line 1, column 5",
                              "invalid type: string \"1\", expected f32"});
}

TEST(ReadContainers, ListsFixedArraysAndTables) {
    // Surplus elements are dropped without an error: the 3 is ignored. Too few elements do fail,
    // as the one-element case below shows.
    EXPECT_EQ((expect_read<Box<std::array<std::int32_t, 2>>>("v = [1, 2, 3]").v),
              (std::array<std::int32_t, 2>{1, 2}));
    EXPECT_TRUE(expect_read<Box<std::vector<std::string>>>("v = []").v.empty());
    auto map = expect_read<Box<std::map<std::string, std::int32_t>>>("[v]\nb = 2\nB = 1\na = 3").v;
    std::vector<std::string> keys;
    for (const auto& [k, n] : map)
        keys.push_back(k);
    // The map iterates in byte order, not document order: `B` (0x42) comes before `a` (0x61),
    // although the document lists `b`, `B`, `a`.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));

    // A wrong length is reported at the array itself, column 5. A bad element is reported at its
    // own position: in `v = [1, "x"]` the string starts at column 9.
    const ErrorCase pair_cases[] = {
        {"one element", "v = [1]", "TOML parse error at line 1, column 5",
         "invalid length 1, expected an array of length 2"},
        {"not an array", "v = 5", "TOML parse error at line 1, column 5",
         "invalid type: integer `5`, expected an array of length 2"},
        {"bad element", "v = [1, \"x\"]", "TOML parse error at line 1, column 9",
         "invalid type: string \"x\", expected i32"},
    };
    for (const auto& c : pair_cases)
        expect_error<Box<std::array<std::int32_t, 2>>>(c);

    expect_error<Box<std::vector<std::int32_t>>>({"list given a table", "v = {a = 1}",
                                                  "TOML parse error at line 1, column 5",
                                                  "invalid type: map, expected a sequence"});
    // Reading stops at the first element that fails: `2.5` at column 9 is reported, and the `true`
    // after it is not mentioned.
    expect_error<Box<std::vector<std::int32_t>>>({"first bad element", "v = [1, 2.5, true]",
                                                  "TOML parse error at line 1, column 9",
                                                  "invalid type: floating point `2.5`, expected i32"});
    expect_error<Box<std::map<std::string, std::int32_t>>>({"table given a list", "v = [1]",
                                                            "TOML parse error at line 1, column 5",
                                                            "invalid type: sequence, expected a map"});
    // A target that is itself a map must tell a date-time from a real table, so the message names
    // the date-time. For u8 the same value is described as a map.
    expect_error<Box<std::map<std::string, std::string>>>(
        {"date-time never shows its internal key as data", "v = 1979-05-27",
         "TOML parse error at line 1, column 5", "invalid type: date-time `1979-05-27`, expected a map"});
    expect_error<Box<std::map<std::string, std::map<std::string, std::int32_t>>>>(
        {"inner level", "[v.a]\nb = \"x\"", "TOML parse error at line 2, column 5",
         "invalid type: string \"x\", expected i32"});
}

TEST(ReadRecords, TableForm) {
    const ErrorCase cases[] = {
        {"unknown key, one key listed", "terrain = []\nstray = 1", "TOML parse error at line 2, column 1",
         "unknown field `stray`, expected `terrain`"},
    };
    for (const auto& c : cases)
        expect_error<Single>(c);

    const ErrorCase strict_cases[] = {
        {"unknown and bad: the key that sorts first wins", "[v]\nzz = 1\na = \"x\"",
         "TOML parse error at line 3, column 5", "invalid type: string \"x\", expected i32"},
        {"unknown key sorting first", "[v]\nc = 1\nB = 1", "TOML parse error at line 3, column 1",
         "unknown field `B`, expected one of `a`, `b`, `c`"},
        {"missing after all keys", "[v]\nb = \"x\"", "TOML parse error at line 1, column 1",
         "missing field `a`"},
        {"keys compared with case", "[v]\nA = 1\na = 1\nb = \"\"\nc = true",
         "TOML parse error at line 2, column 1", "unknown field `A`, expected one of `a`, `b`, `c`"},
        {"date-time in a strict record", "v = 1979-05-27T07:32:00Z", "TOML parse error at line 1, column 5",
         "unknown field `$__kestrel_datetime`, expected one of `a`, `b`, `c`"},
        {"wrong kind", "v = 5", "TOML parse error at line 1, column 5",
         "invalid type: integer `5`, expected struct Slot"},
    };
    for (const auto& c : strict_cases)
        expect_error<Box<Slot>>(c);

    // An unknown key is placed at the key and not at the table: in `v = {x = 1}` the brace is
    // column 5 and `x` is column 6.
    expect_error<Box<Nothing>>({"no fields", "v = {x = 1}", "TOML parse error at line 1, column 6",
                                "unknown field `x`, there are no fields"});
    expect_error<Box<Formulas>>({"two texts", "v = \"Engine\"", "TOML parse error at line 1, column 5",
                                 "unknown variant `Engine`, expected `engine` or `original`"});

    // A lenient record skips unknown keys whatever they hold; the date-time's entry is such a key.
    auto mixed =
        expect_read<Box<Mixed>>("[v]\nid = \"a\"\nlevel = 3\nx = { y = [1, \"z\", {}] }\nw = [[1]]\nu = 'q'");
    // None of these three keys is in the document. The 7 is the member's initializer, while "none"
    // is the value given in `describe`.
    EXPECT_EQ(mixed.v.count, 7);
    EXPECT_EQ(mixed.v.tag, std::nullopt);
    EXPECT_EQ(mixed.v.label, "none");
    expect_error<Box<Mixed>>({"date-time in a lenient record", "v = 07:32:00",
                              "TOML parse error at line 1, column 5", "missing field `id`"});
}

TEST(ReadRecords, RootRecordReportsFirstMissingFieldAtDocumentStart) {
    auto r = from_toml_text<Root>("pair = [1, 2]\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "TOML parse error at line 1, column 1\n  |\n1 | pair = [1, 2]\n  | ^\nmissing field `zeta`");

    // `parse_as` returns the error in parts, so the message, span and key path can be checked
    // separately; `from_toml_text` returns them rendered as one string.
    auto nested = parse_as<Root>("zeta = \"z\"\nalpha = \"a\"\n[pair]\nfirst = 1\n");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, "missing field `second`");
    EXPECT_EQ(nested.error().span.line, 3u);  // at the table that lacks it
    // The path leads to the table that lacks the field; the missing key `second` is named in the
    // message and is not part of the path.
    EXPECT_EQ(nested.error().path, (std::vector<std::string>{"pair"}));
}

TEST(ReadRecords, ArrayForm) {
    // Elements are matched to fields by position, in the order `describe` lists them: "a" to `id`,
    // 1 to `count`, "t" to `tag`, 9 to `level`, "l" to `label`. The two elements past the fifth
    // are skipped, whatever their type.
    auto m = expect_read<Box<Mixed>>("v = [\"a\", 1, \"t\", 9, \"l\", \"ignored\", {}]").v;
    EXPECT_EQ(m.id, "a");
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.tag, "t");
    EXPECT_EQ(m.level, 9);
    EXPECT_EQ(m.label, "l");
    // Four elements stop just before `label`, which is defaulted and so may be left off the end.
    auto defaults = expect_read<Box<Mixed>>("v = [\"a\", 1, \"t\", 9]").v;
    EXPECT_EQ(defaults.label, "none");

    // The length in the message is the index of the first required field without an element, not
    // the number of elements given. With `["a"]`, `id` takes index 0, `count` and `tag` at 1 and 2
    // fall back, and `level` at 3 is required, hence "invalid length 3" for an array of one.
    const ErrorCase cases[] = {
        {"empty", "v = []", "TOML parse error at line 1, column 5",
         "invalid length 0, expected struct Mixed with 5 elements"},
        // The defaulted and optional fields are passed over; the position is that of the required one.
        {"required after defaults", "v = [\"a\"]", "TOML parse error at line 1, column 5",
         "invalid length 3, expected struct Mixed with 5 elements"},
        {"bad element", "v = [\"a\", 1, \"t\", 300]", "TOML parse error at line 1, column 19",
         "invalid value: integer `300`, expected u8"},
    };
    for (const auto& c : cases)
        expect_error<Box<Mixed>>(c);
    // `a` takes the 1, and `b` at index 1 is required, so the length is 1. The wording is the same
    // as for the lenient `Mixed`.
    expect_error<Box<Slot>>({"strictness plays no part", "v = [1]", "TOML parse error at line 1, column 5",
                             "invalid length 1, expected struct Slot with 3 elements"});
}

TEST(ReadEnumerations, TextAndOneKeyTable) {
    // A variant can be written as a string or as a table whose one key is the variant's name. The
    // payload under that key must be empty, and both an empty table, as the `[v.green]` header
    // makes, and an empty array will do.
    EXPECT_EQ(expect_read<Box<Color>>("v = \"blue\"").v, Color::blue);
    EXPECT_EQ(expect_read<Box<Color>>("[v.green]").v, Color::green);
    EXPECT_EQ(expect_read<Box<Color>>("v = { red = [] }").v, Color::red);

    // The column shows which check failed. In `v = { red = 1 }`, column 5 is the whole value
    // (wrong kind or wrong number of keys), column 7 the key (unknown variant) and column 13 the
    // payload (not empty or not a table). A bare array such as `["red"]` is refused, as
    // enumerations have no array form.
    const ErrorCase cases[] = {
        {"case matters", "v = \"Red\"", "TOML parse error at line 1, column 5",
         "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
        {"unknown key", "v = { Red = {} }", "TOML parse error at line 1, column 7",
         "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
        {"integer payload", "v = { red = 1 }", "TOML parse error at line 1, column 13",
         "expected table, found integer"},
        {"string payload", "v = { red = \"\" }", "TOML parse error at line 1, column 13",
         "expected table, found string"},
        {"float payload", "v = { red = 1.0 }", "TOML parse error at line 1, column 13",
         "expected table, found float"},
        {"boolean payload", "v = { red = false }", "TOML parse error at line 1, column 13",
         "expected table, found boolean"},
        {"date-time payload", "v = { red = 2020-01-01 }", "TOML parse error at line 1, column 13",
         "expected table, found datetime"},
        {"non-empty table", "v = { red = { a = 1 } }", "TOML parse error at line 1, column 13",
         "expected empty table"},
        {"non-empty array", "v = { red = [1] }", "TOML parse error at line 1, column 13",
         "expected empty array"},
        {"empty table", "v = {}", "TOML parse error at line 1, column 5",
         "wanted exactly 1 element, found 0 elements"},
        {"two keys", "v = { red = {}, blue = {} }", "TOML parse error at line 1, column 5",
         "wanted exactly 1 element, more than 1 element"},
        {"integer", "v = 2", "TOML parse error at line 1, column 5", "wanted string or table"},
        {"array", "v = [\"red\"]", "TOML parse error at line 1, column 5", "wanted string or table"},
        {"date-time", "v = 2020-01-01", "TOML parse error at line 1, column 5", "wanted string or table"},
    };
    for (const auto& c : cases)
        expect_error<Box<Color>>(c);
}

TEST(ReadErrors, KeyPathAndPosition) {
    // The error lies four levels down: map, list, record in array form, field. In `x = [[1, 2],
    // [3, "no"]]` the string starts at column 18, and the span points there and not at the
    // enclosing pair.
    auto r = parse_as<Box<std::map<std::string, std::vector<Pair2>>>>("[v]\nx = [[1, 2], [3, \"no\"]]\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid type: string \"no\", expected i32");
    EXPECT_EQ(r.error().span.line, 2u);
    EXPECT_EQ(r.error().span.column, 18u);
    EXPECT_EQ(r.error().path, (std::vector<std::string>{"v", "x"}));  // list elements add no key
}

TEST(ReadErrors, SyntaxErrorsComeFromTheTomlReader) {
    // Both values are valid i32, so the failure can come only from the repeated key. The message
    // is checked without its position.
    auto r = from_toml_text<Box<std::int32_t>>("v = 1\nv = 2\n");
    ASSERT_FALSE(r);
    // Inside this namespace, `testing` means `kestrel::read::testing`, not GoogleTest's
    // `::testing`.
    EXPECT_EQ(testing::first_and_last(r.error()).last, "duplicate key");
}

TEST(ReadDocument, ByteOrderMarkAndTrailingWhiteSpace) {
    // The three bytes of the mark are skipped before the first key; otherwise they would end up as
    // part of the text before `v`.
    EXPECT_EQ(expect_read<Box<std::int32_t>>("\xEF\xBB\xBFv = 4").v, 4);
    auto r = from_toml_text<Box<std::int32_t>>("\xEF\xBB\xBFv = 'x'");
    ASSERT_FALSE(r);
    // The mark does not count towards columns: the value is still at column 5, and the line shown
    // leaves the mark out. The three carets cover `'x'` with its quotes, while the message writes
    // the string in double quotes.
    EXPECT_EQ(r.error(),
              "TOML parse error at line 1, column 5\n  |\n1 | v = 'x'\n  |     ^^^\ninvalid type: string "
              "\"x\", expected i32");

    // An error without a position has no line to quote, so `render` gives the message and then the
    // key path joined with dots. Positioned errors end with the message, which `first_and_last`
    // relies on; this form ends with a line break instead.
    Error unplaced{"missing field `x`", {}, false, {"a", "b"}};
    EXPECT_EQ(render(unplaced, ""), "missing field `x`\nin `a.b`\n");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::read
