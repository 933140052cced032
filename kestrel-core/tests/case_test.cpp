#include "kestrel/text/case.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace kestrel::text {
namespace {
namespace KESTREL_UNITY_ID {

// The mappings come from the Unicode tables, not from the system: these hold on Linux and on Windows, in
// every locale.
TEST(TextCase, UpperCaseIsTheFullMappingWithoutLanguageRules) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"prime.exe", "PRIME.EXE"},
        {"i", "I"},         // never the Turkish dotted capital
        {"\xc4\xb1", "I"},  // dotless i
        {"stra\xc3\x9f"
         "e",
         "STRASSE"},                                 // sharp s: two letters
        {"\xef\xac\x81le", "FILE"},                  // ligature fi
        {"\xc5\x89", "\xca\xbcN"},                   // n preceded by apostrophe
        {"\xce\x90", "\xce\x99\xcc\x88\xcc\x81"},    // iota with dialytika and tonos: three
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},  // e acute
        {"\xd1\x8f", "\xd0\xaf"},                    // Cyrillic ya
        {"\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98", "\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98"},  // Hangul stays
        {"\xef\xbd\x81", "\xef\xbc\xa1"},                                                  // full-width a
        {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},  // Deseret: four bytes each way
        {"\xea\xad\xb0", "\xe1\x8e\xa0"},          // Cherokee small letter
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_upper(c.text), std::optional<std::string>(c.upper));
    }
    EXPECT_EQ(to_upper("ok\xff"), std::nullopt) << "text that is not UTF-8";
    EXPECT_EQ(to_upper("\xed\xa0\x80"), std::nullopt) << "an encoded surrogate";
}

TEST(TextCase, LowerCaseIsTheSimpleMapping) {
    struct Case {
        char32_t c;
        char32_t lower;
    };
    const Case cases[] = {
        {U'A', U'a'},
        {U'z', U'z'},
        {U'X', U'x'},
        {U'\u0130', U'i'},       // capital I with dot: one character, the plain i
        {U'\u03a3', U'\u03c3'},  // capital sigma: never the final form
        {U'\u2126', U'\u03c9'},  // ohm sign
        {U'\u212a', U'k'},       // kelvin sign
        {U'\uff21', U'\uff41'},  // full-width A
        {U'\U00010400', U'\U00010428'},
        {U'\uac00', U'\uac00'},  // Hangul has no case
        {U'\u00df', U'\u00df'},  // sharp s is already lower case
        {U'1', U'1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(to_lower(c.c), c.lower);
    }
}

TEST(TextCase, NoLocaleComesIntoIt) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    const auto upper = to_upper("prime.exe");
    const char32_t lower = to_lower(U'I');
    std::setlocale(LC_ALL, before.c_str());
    SCOPED_TRACE(turkish ? "under tr_TR" : "no Turkish locale on this system");
    EXPECT_EQ(upper, std::optional<std::string>("PRIME.EXE"));
    EXPECT_EQ(lower, U'i');
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::text
