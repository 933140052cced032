/*
 * Pins the exact wording of the pieces that reading errors are built from: numbers, quoted
 * strings, name lists and element counts. The helpers are called directly with literal values and
 * no document is read, so a failure here points to the wording rather than to the reader.
 */
#include "kestrel/read/messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace kestrel::read {
namespace {
namespace KESTREL_UNITY_ID {

TEST(Messages, FloatTextIsShortestWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {6.0, "6.0"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e21, "1000000000000000000000.0"},
        {1.5e-7, "0.00000015"},
        {123.456, "123.456"},
        {-2.5e10, "-25000000000.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
    // The smallest positive double has its first significant digit at decimal place 324, so 323
    // zeros follow the point. The expected text is built to keep that count visible.
    EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(Messages, QuotedEscapesControlsAndInvisibleCharacters) {
    EXPECT_EQ(quote("plain '한국어'"), "\"plain '한국어'\"");
    EXPECT_EQ(quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The length 4 is needed: built from the bare literal, the string would end before the NUL and
    // `\0` would go untested.
    EXPECT_EQ(quote(std::string("\t\r\n\0", 4)), "\"\\t\\r\\n\\0\"");
    EXPECT_EQ(quote("\x01\x7f"), "\"\\u{1}\\u{7f}\"");
    // Non-ASCII text is not escaped as such, as the Hangul above shows; these three are a no-break
    // space, a zero-width space and a combining accent, which a reader could not see or tell
    // apart.
    EXPECT_EQ(quote("\u00a0\u200b\u0301"), "\"\\u{a0}\\u{200b}\\u{301}\"");
}

TEST(Messages, NameLists) {
    std::array<std::string_view, 3> names{"a", "b", "c"};
    EXPECT_EQ(name_list(std::span(names).first(1)), "`a`");
    EXPECT_EQ(name_list(std::span(names).first(2)), "`a` or `b`");
    EXPECT_EQ(name_list(names), "one of `a`, `b`, `c`");
    EXPECT_EQ(unknown_variant("x", {}), "unknown variant `x`, there are no variants");
    EXPECT_EQ(with_elements("struct Rng", 1), "struct Rng with 1 element");
    EXPECT_EQ(with_elements("struct variant Effect::Status", 2),
              "struct variant Effect::Status with 2 elements");
    EXPECT_EQ(elements_in_sequence(1), "1 element in sequence");
    EXPECT_EQ(elements_in_sequence(0), "0 elements in sequence");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::read
