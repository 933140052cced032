/*
 * Checks the small readers that script commands are built on: unsigned and signed numbers, slot
 * words, and the splitting of a line into its command word and the rest. Most tests walk a table
 * of inputs and wanted results, with std::nullopt standing for rejected text. Failures print the
 * input between quotes, so a leading or trailing space can be seen. The white space test uses no
 * table of texts; it compares find_white_space and text::trim with a list of code points written
 * out in the test.
 */
#include "kestrel/script/args.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kestrel/text/utf8.hpp"

namespace kestrel::script {
namespace {
namespace KESTREL_UNITY_ID {

// Unlike parse_signed, this reader doesn't trim: a space on either side makes the number invalid.
// Leading zeros don't switch the base, so "007" is 7.
TEST(ScriptArgs, ParseU32TakesDigitsAfterOnePlus) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> want;
    };
    // 4294967295 is the largest 32-bit value, so 4294967296 must fail and not wrap to 0. The
    // twenty nines don't fit in 64 bits either, which catches a parser that adds up in a wider
    // integer and checks the range only at the end.
    const Case cases[] = {
        {"0", 0u},
        {"+250", 250u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"1.5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_u32(c.text), c.want) << "'" << c.text << "'";
    EXPECT_EQ(parse_u8("255"), 255);
    EXPECT_EQ(parse_u8("+8"), 8);
    // Cut down to a byte, 256 would be 0, so the range must be checked before narrowing.
    EXPECT_EQ(parse_u8("256"), std::nullopt);
}

TEST(ScriptArgs, ParseSignedTrimsAndDropsOnePlus) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> want;
    };
    // One "+" is dropped first and what is left may carry one sign of its own: "++5" becomes "+5"
    // and reads as 5, while "+++5" becomes "++5" and fails. kMin has a magnitude one above kMax,
    // so reading the digits as a positive number and negating it would lose that value.
    const Case cases[] = {
        {"100", 100},
        {" +100 ", 100},
        {"-30", -30},
        {"\xe3\x80\x80-7\xc2\xa0", -7},  // U+3000 and U+00A0 are trimmed too
        {"++5", 5},                      // the dropped "+" and then the number's own sign
        {"+-5", -5},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"+++5", std::nullopt},
        {"++-5", std::nullopt},
        {"--5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"ten", std::nullopt},
        {"1 2", std::nullopt},
        {"5x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_signed(c.text), c.want) << "'" << c.text << "'";
}

TEST(ScriptArgs, ParseSlotKnowsThreeSpellingsEach) {
    struct Case {
        std::string_view text;
        std::optional<Slot> want;
    };
    // The full word counts only in lowercase, so "Left" fails although "L" and "l" both work.
    const Case cases[] = {
        {"left", Slot::Left},   {"L", Slot::Left},        {"l", Slot::Left},      {"center", Slot::Center},
        {"C", Slot::Center},    {"c", Slot::Center},      {"right", Slot::Right}, {" r ", Slot::Right},
        {"Left", std::nullopt}, {"centre", std::nullopt}, {"", std::nullopt},     {"top", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_slot(c.text), c.want) << "'" << c.text << "'";
}

TEST(ScriptArgs, SplitsAtUnicodeWhiteSpace) {
    struct Case {
        std::string_view text, word, rest;
    };
    // The word ends at the first white space, and the rest is trimmed outside but keeps its inner
    // spaces. The U+200B literals are cut in two because a hex escape takes every hex digit after
    // it and would swallow the "b".
    const Case cases[] = {
        {"bg x", "bg", "x"},
        {"  bgm   title theme  ", "bgm", "title theme"},
        {"end", "end", ""},
        {"", "", ""},
        {"say\xe3\x80\x80hi", "say", "hi"},  // U+3000 splits
        {"a\xe2\x80\x8b"
         "b c",
         "a\xe2\x80\x8b"
         "b",
         "c"},                                                                 // U+200B does not
        {"\xea\xb9\x80\xc2\x85\xeb\xb0\x95", "\xea\xb9\x80", "\xeb\xb0\x95"},  // U+0085 between Hangul
    };
    for (const auto& c : cases) {
        auto [word, rest] = split_command(c.text);
        EXPECT_EQ(word, c.word) << "'" << c.text << "'";
        EXPECT_EQ(rest, c.rest) << "'" << c.text << "'";
    }
    using V = std::vector<std::string_view>;
    EXPECT_EQ(tokens(" a  b\tc\v"), (V{"a", "b", "c"}));
    EXPECT_EQ(tokens("kim\xc2\xa0lee"), (V{"kim", "lee"}));
    // Text of nothing but white space gives an empty list, not a list with one empty token.
    EXPECT_EQ(tokens(" \t "), V{});
}

// The compiler's whitespace is exactly the Unicode White_Space set, no more and no less.
TEST(ScriptArgs, WhiteSpaceIsExactlyTheUnicodeSet) {
    auto listed = [](char32_t cp) {
        switch (cp) {
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x20:
            case 0x85:
            case 0xA0:
            case 0x1680:
            case 0x2028:
            case 0x2029:
            case 0x202F:
            case 0x205F:
            case 0x3000:
                return true;
            default:
                return cp >= 0x2000 && cp <= 0x200A;
        }
    };
    // The set has nothing past U+3000; the plane ends stand in for the rest.
    std::vector<char32_t> cps;
    // Surrogates are left out because they have no valid UTF-8 form.
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) cps.push_back(cp);
    for (char32_t cp : {0x10000, 0x1FFFF, 0xE0020, 0x10FFFF})
        cps.push_back(cp);
    for (char32_t cp : cps) {
        std::string s = "x";
        s += text::encode(cp);  // not `"x" + ...`: g++ 12 warns falsely (-Wrestrict) on that at -O3
        // The leading "x" takes byte 0, so white space after it must be found at 1, and trimming
        // must leave just that one byte. For U+3000 the string shrinks from 4 bytes to 1.
        bool found = find_white_space(s) == 1;
        if (found != listed(cp)) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        if (text::trim(s).size() != (listed(cp) ? 1u : s.size()))
            ADD_FAILURE() << "trim, U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(ScriptArgs, RequiredArgNamesTheWordAndWhatIsMissing) {
    // The caller passes the word without its "@"; the message puts it in front.
    EXPECT_EQ(required_arg("sfx", "", "a sound key"), std::unexpected(std::string("@sfx needs a sound key")));
    EXPECT_EQ(required_arg("sfx", "door", "a sound key"), "door");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::script
