#include "kestrel/text/utf8.hpp"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {
namespace KESTREL_UNITY_ID {

TEST(Utf8, RejectsIllFormedSequences) {
    struct Case {
        std::string text;
        std::optional<std::size_t> bad;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"\xea\xb9\x80", std::nullopt},      // Hangul syllable
        {"\xf0\x9f\x98\x80", std::nullopt},  // four-byte form
        {"a\xc0\xaf", 1},                    // overlong slash
        {"ab\xed\xa0\x80", 2},               // surrogate
        {"\xf4\x90\x80\x80", 0},             // past U+10FFFF
        {"x\xea\xb9", 1},                    // truncated
        {"\x80", 0},                         // lone continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_invalid(c.text), c.bad) << c.text;
}

TEST(Utf8, CountsScalarValuesNotBytes) {
    EXPECT_EQ(count_chars("\xea\xb9\x80\xec\x94\xa8 a"), 4u);
    EXPECT_EQ(byte_offset_of_char("\xea\xb9\x80x", 1), 3u);
}

TEST(Utf8, TrimsTheWhiteSpaceSet) {
    // U+3000 ideographic space and U+00A0 count; U+200B zero width space does not.
    EXPECT_EQ(trim("\xe3\x80\x80 hi\xc2\xa0\t"), "hi");
    EXPECT_EQ(trim("\xe2\x80\x8bhi"), "\xe2\x80\x8bhi");
    EXPECT_EQ(trim(" \xe2\x80\xa8"), "");
}

// Every scalar value against the White_Space property of the Unicode Character Database (PropList.txt).
TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
    const auto listed = [](char32_t cp) {
        return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
               cp == 0x205F || cp == 0x3000;
    };
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (is_white_space(cp) != listed(cp)) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
}

// One U+FFFD per maximal subpart: a lead byte and the trail bytes that could still have continued it.
TEST(Utf8, IllFormedSequencesAreCutAtTheirMaximalSubpart) {
    struct Case {
        std::string text;
        std::size_t len;
    };
    const Case cases[] = {
        {"\x80", 1},      // a lone trail byte
        {"\xc0\xaf", 1},  // C0 never starts a sequence
        {"\xe2\x82", 2},  // truncated at the end
        {"\xe2\x82"
         "a",
         2},                      // cut short by an ASCII letter
        {"\xe0\x80\x80", 1},      // overlong: 80 cannot follow E0
        {"\xed\xa0\x80", 1},      // surrogate: A0 cannot follow ED
        {"\xf0\x9f\x98", 3},      // four-byte form missing its last byte
        {"\xf4\x90\x80\x80", 1},  // past U+10FFFF
        {"\xf5\x80", 1},
        {"\xff", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(decode(c.text, 0));
        EXPECT_EQ(ill_formed_length(c.text, 0), c.len);
    }
}

TEST(Utf8, EncodeRoundTrips) {
    for (char32_t cp : {U'a', U'\u00e9', U'\uac00', U'\U0001F600'}) {
        auto s = encode(cp);
        auto d = decode(s, 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cp, cp);
        EXPECT_EQ(d->len, s.size());
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::text
