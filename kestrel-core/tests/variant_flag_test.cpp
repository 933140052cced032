/*
 * Tests flag conditions from the operator text up to the TOML reader. parse_comparison turns a
 * symbol or a word into a Comparison, FlagCond applies it to a flag's number through holds, and
 * the reader builds a FlagCond from a table or an array. Text that parse_comparison refuses
 * reaches the user through the message of unknown_comparison, which the reader tests expect word
 * for word. A bad value is reported at its own position, while a missing field is reported at the
 * start of the condition.
 */
#include "kestrel/variant/flag.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read_cases.hpp"

namespace {
namespace KESTREL_UNITY_ID {

using kestrel::variant::Comparison;
using kestrel::variant::parse_comparison;

TEST(ParseComparison, AcceptsSymbolsAndWordsInAnyCase) {
    struct Case {
        std::string_view text;
        Comparison expected;
    };
    // Letter case is free in each position, which is why `eq` appears in all four spellings.
    const std::vector<Case> cases{
        {"==", Comparison::Eq}, {"eq", Comparison::Eq}, {"EQ", Comparison::Eq}, {"Eq", Comparison::Eq},
        {"eQ", Comparison::Eq}, {"!=", Comparison::Ne}, {"NE", Comparison::Ne}, {"<", Comparison::Lt},
        {"lt", Comparison::Lt}, {"<=", Comparison::Le}, {"Le", Comparison::Le}, {">", Comparison::Gt},
        {"gT", Comparison::Gt}, {">=", Comparison::Ge}, {"GE", Comparison::Ge}, {"Ge", Comparison::Ge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_comparison(c.text), c.expected) << c.text;
}

TEST(ParseComparison, RefusesEverythingElse) {
    using namespace std::literals;
    // The text must match as a whole: no trimming, no prefixes and no reversed symbols. The sv
    // suffix matters for the last two entries, since it keeps the length of the literal; built
    // from a plain pointer they would end at the zero character and shrink to `=` and the empty
    // text.
    for (std::string_view text : {""sv, "="sv, "=<"sv, "=>"sv, "<>"sv, "equal"sv, " =="sv, "== "sv, " <"sv,
                                  "<=="sv, "e"sv, "!"sv, "l"sv, "=\0"sv, "\0<"sv}) {
        // The quotes in the failure output make stray spaces and the empty text visible.
        EXPECT_EQ(parse_comparison(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ParseComparison, WriterNamesReadBack) {
    // Whatever spelling the writer picks for a comparison, the parser has to map it back to the
    // same value.
    for (auto c :
         {Comparison::Eq, Comparison::Ne, Comparison::Lt, Comparison::Le, Comparison::Gt, Comparison::Ge})
        EXPECT_EQ(parse_comparison(kestrel::variant::comparison_name(c)), c);
}

TEST(UnknownComparison, QuotesTheTextAsWritten) {
    // The message lists only the symbols, although the words are accepted as well.
    EXPECT_EQ(kestrel::variant::unknown_comparison("=<"),
              "unknown comparison `=<`, expected one of ==, !=, <, <=, >, >=");
    EXPECT_EQ(kestrel::variant::unknown_comparison("EQUAL"),
              "unknown comparison `EQUAL`, expected one of ==, !=, <, <=, >, >=");
}

TEST(FlagCond, DefaultsTestThatTheFlagIsSet) {
    // With only a name given, the comparison is Ne and the value 0, so any nonzero number counts
    // as set, negative ones included.
    kestrel::variant::FlagCond met{"met"};
    EXPECT_FALSE(met.holds(0));
    EXPECT_TRUE(met.holds(-1));
    // The flag's number is the left operand: 9 < 10 holds and 10 < 10 does not.
    kestrel::variant::FlagCond below{"gold", Comparison::Lt, 10};
    EXPECT_TRUE(below.holds(9));
    EXPECT_FALSE(below.holds(10));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;

TEST(FlagCondReader, TableAndArrayForms) {
    struct Case {
        std::string_view toml;
        FlagCond expected;
    };
    // Giving `value` alone leaves the comparison at Ne, so `value = 1` means the flag differs from
    // 1, not that it equals 1. Array elements after the third are ignored here, whereas the tagged
    // variants refuse surplus ones.
    const std::vector<Case> cases{
        {R"(v = { flag = "met" })", {"met", Comparison::Ne, 0}},
        {R"(v = { flag = "met", value = 1 })", {"met", Comparison::Ne, 1}},
        {R"(v = { flag = "f", cmp = "GE", value = -5 })", {"f", Comparison::Ge, -5}},
        {R"(v = { flag = "f", cmp = "Ge" })", {"f", Comparison::Ge, 0}},
        {R"(v = { flag = "f", cmp = ">=" })", {"f", Comparison::Ge, 0}},
        {R"(v = { flag = "f", note = { deep = [1, "x"] }, flags = 3 })", {"f", Comparison::Ne, 0}},
        {R"(v = ["met"])", {"met", Comparison::Ne, 0}},
        {R"(v = ["gold", ">=", 3])", {"gold", Comparison::Ge, 3}},
        {R"(v = ["gold", "lt", 3, "ignored", {}])", {"gold", Comparison::Lt, 3}},
        {"[v]\nvalue = -9223372036854775808\nflag = \"min\"", {"min", Comparison::Ne, INT64_MIN}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expect_read<Box<FlagCond>>(c.toml).v, c.expected) << c.toml;
}

TEST(FlagCondReader, Errors) {
    // Starts with the comma because it is appended directly after the quoted operator.
    constexpr std::string_view kCmp = ", expected one of ==, !=, <, <=, >, >=";
    // In `v = { flag = "x", cmp = 1 }` the brace is column 5 and the value of `cmp` is column 25;
    // the longer key `value` moves its value to column 27.
    const std::vector<ErrorCase> cases{
        {"misspelt flag", R"(v = { flags = "x" })", "TOML parse error at line 1, column 5",
         "missing field `flag`"},
        {"empty array", "v = []", "TOML parse error at line 1, column 5",
         "invalid length 0, expected struct FlagCond with 3 elements"},
        {"text", R"(v = "x")", "TOML parse error at line 1, column 5",
         R"(invalid type: string "x", expected struct FlagCond)"},
        {"cmp integer", R"(v = { flag = "x", cmp = 1 })", "TOML parse error at line 1, column 25",
         "invalid type: integer `1`, expected a string"},
        {"value float", R"(v = { flag = "x", value = 1.5 })", "TOML parse error at line 1, column 27",
         "invalid type: floating point `1.5`, expected i64"},
        {"value text", R"(v = { flag = "x", value = "3" })", "TOML parse error at line 1, column 27",
         R"(invalid type: string "3", expected i64)"},
        {"value too big", R"(v = { flag = "x", value = 9223372036854775808 })",
         "TOML parse error at line 1, column 27",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"flag integer", "v = [1]", "TOML parse error at line 1, column 6",
         "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases)
        expect_error<Box<FlagCond>>(c);

    // Each refused operator text is quoted as written.
    for (std::string_view text : {"=<", "=", "=>", "<>", "equal", "", " <", " ==", "EQUAL"}) {
        // The operator texts contain no quotes or backslashes, so they can be placed between TOML
        // quotes without escaping.
        std::string toml = "v = { flag = \"x\", cmp = \"" + std::string(text) + "\" }";
        std::string message = "unknown comparison `" + std::string(text) + "`" + std::string(kCmp);
        expect_error<Box<FlagCond>>(
            {std::string(text), toml, "TOML parse error at line 1, column 25", message});
    }
}

// Two bad values in one table: the key that sorts first is reported, wherever it stands.
TEST(FlagCondReader, FirstBadKeyInByteOrderWins) {
    expect_error<Box<FlagCond>>({"value then cmp", "[v]\nvalue = \"x\"\ncmp = \"?\"\nflag = \"f\"",
                                 "TOML parse error at line 3, column 7",
                                 "unknown comparison `?`, expected one of ==, !=, <, <=, >, >="});
}

// The order of the array form, as the file format gives it.
TEST(FlagCond, FieldOrderOfTheArrayForm) {
    // An array such as `["gold", ">=", 3]` has only these positions to go by, so a new order would
    // misread it.
    read::testing::expect_orders({
        {"FlagCond", read::testing::record_keys<FlagCond>(), {"flag", "cmp", "value"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
