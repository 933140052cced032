#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/read/describe.hpp"

// Flag tests: the conditions of battle events, of the `when` action, of campaign branches and of the drama
// command `@if`. Flags are named signed 64-bit integers; a flag never set counts as 0.
namespace kestrel::variant {

// Operator of a flag test; the flag's value is the left operand, the test's `value` the right one.
enum class Comparison : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

// The two written forms of the operators, names ("Eq" ... "Ge") and symbols ("==" ... ">="); both read
// back through parse_comparison. Pack files write a campaign branch's operator by name and a flag test's
// by symbol.
inline constexpr std::array<std::string_view, 6> kComparisonNames{"Eq", "Ne", "Lt", "Le", "Gt", "Ge"};
inline constexpr std::array<std::string_view, 6> kComparisonSymbols{"==", "!=", "<", "<=", ">", ">="};

// Read by its own reader (below), which takes either form in any letter case.
constexpr auto describe(read::Tag<Comparison>) {
    return read::EnumDesc<Comparison, 6>{"Comparison", kComparisonNames, kComparisonSymbols};
}

constexpr std::string_view comparison_name(Comparison c) {
    return kComparisonNames[static_cast<std::size_t>(c)];
}

// "==" "eq", "!=" "ne", "<" "lt", "<=" "le", ">" "gt", ">=" "ge", letters in any ASCII case; nothing is
// trimmed. Any other text, the empty one included, names no operator.
std::optional<Comparison> parse_comparison(std::string_view text);

// The refusal of a `cmp` text that names no operator, quoting the text as written.
std::string unknown_comparison(std::string_view text);

constexpr bool compare(Comparison c, std::int64_t left, std::int64_t right) {
    switch (c) {
        case Comparison::Eq:
            return left == right;
        case Comparison::Ne:
            return left != right;
        case Comparison::Lt:
            return left < right;
        case Comparison::Le:
            return left <= right;
        case Comparison::Gt:
            return left > right;
        case Comparison::Ge:
            return left >= right;
    }
    return false;
}

// One flag test `flag cmp value`. With only `flag` given it asks whether the flag is not 0.
struct FlagCond {
    std::string flag;
    Comparison cmp = Comparison::Ne;
    std::int64_t value = 0;

    bool holds(std::int64_t flag_value) const { return compare(cmp, flag_value, value); }

    friend bool operator==(const FlagCond&, const FlagCond&) = default;
};

constexpr auto describe(read::Tag<FlagCond>) {
    using read::defaulted;
    using read::field;
    return read::record("FlagCond", read::lenient,                                      //
                        field("flag", &FlagCond::flag),                                 //
                        field("cmp", &FlagCond::cmp, defaulted).with(read::as_symbol),  //
                        field("value", &FlagCond::value, defaulted));
}

// How the drama command `@set` changes a flag: "=", "+=", "-=".
enum class SetOp : std::uint8_t { Assign, Add, Sub };

}  // namespace kestrel::variant

namespace kestrel::read {

// A `cmp` value: a text naming an operator; any other text is refused quoting it as written.
template <>
struct ValueReader<variant::Comparison> {
    [[nodiscard]] static bool read(const toml::Value& v, variant::Comparison& out, Context& cx);
};

}  // namespace kestrel::read
