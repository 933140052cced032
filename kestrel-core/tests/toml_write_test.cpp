#include "kestrel/toml/write.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::toml {
namespace {
namespace KESTREL_UNITY_ID {

TEST(TomlQuote, EscapesQuotesBackslashesAndControls) {
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    };
    // The NUL row passes a length because a plain literal would end at the NUL. The split after
    // `\xFF` keeps `b` from being read as another hex digit.
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"quote, backslash, tab and U+00E9", "a\"b\\c\td\u00E9", "\"a\\\"b\\\\c\\u0009d\u00E9\""},
        {"line feed and carriage return", "a\nb\r", R"("a\u000Ab\u000D")"},
        {"NUL and U+001F", std::string("\0\x1F", 2), R"("\u0000\u001F")"},
        {"DEL and the C1 controls", "\x7F\u0080\u0085\u009F", R"("\u007F\u0080\u0085\u009F")"},
        {"U+00A0 and beyond are copied", "\u00A0기병\U0001F600", "\"\u00A0기병\U0001F600\""},
        {"no short escapes, no literal strings", "'\b\f", R"("'\u0008\u000C")"},
        {"a byte that is no UTF-8 is copied",
         "a\xFF"
         "b",
         "\"a\xFF"
         "b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toml_quote(c.text), c.quoted);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::toml
