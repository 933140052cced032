#include "kestrel/text/utf8.hpp"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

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

TEST(Utf8, EncodeRoundTrips) {
    for (char32_t cp : {U'a', U'\u00e9', U'\uac00', U'\U0001F600'}) {
        auto s = encode(cp);
        auto d = decode(s, 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cp, cp);
        EXPECT_EQ(d->len, s.size());
    }
}

}  // namespace
}  // namespace kestrel::text
