#include "kestrel/variant/flag.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

using kestrel::variant::Comparison;
using kestrel::variant::parse_comparison;

TEST(ParseComparison, AcceptsSymbolsAndWordsInAnyCase) {
    struct Case {
        std::string_view text;
        Comparison expected;
    };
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
    for (std::string_view text : {""sv, "="sv, "=<"sv, "=>"sv, "<>"sv, "equal"sv, " =="sv, "== "sv, " <"sv,
                                  "<=="sv, "e"sv, "!"sv, "l"sv, "=\0"sv, "\0<"sv}) {
        EXPECT_EQ(parse_comparison(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(ParseComparison, WriterNamesReadBack) {
    for (auto c :
         {Comparison::Eq, Comparison::Ne, Comparison::Lt, Comparison::Le, Comparison::Gt, Comparison::Ge})
        EXPECT_EQ(parse_comparison(kestrel::variant::comparison_name(c)), c);
}

TEST(UnknownComparison, QuotesTheTextAsWritten) {
    EXPECT_EQ(kestrel::variant::unknown_comparison("=<"),
              "unknown comparison `=<`, expected one of ==, !=, <, <=, >, >=");
    EXPECT_EQ(kestrel::variant::unknown_comparison("EQUAL"),
              "unknown comparison `EQUAL`, expected one of ==, !=, <, <=, >, >=");
}

TEST(FlagCond, DefaultsTestThatTheFlagIsSet) {
    kestrel::variant::FlagCond met{"met"};
    EXPECT_FALSE(met.holds(0));
    EXPECT_TRUE(met.holds(-1));
    kestrel::variant::FlagCond below{"gold", Comparison::Lt, 10};
    EXPECT_TRUE(below.holds(9));
    EXPECT_FALSE(below.holds(10));
}

}  // namespace
