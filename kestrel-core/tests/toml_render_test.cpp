/*
 * Pins the exact text that `render_error` gives for a source, a byte span and a message. A table
 * of sources drives the layout checks. The later tests take their spans from a parsed root and
 * from parse failures, so parser and renderer have to agree on byte offsets. The last test covers
 * the overload that gets a key path instead of a position.
 */
#include <gtest/gtest.h>

#include "kestrel/text/utf8.hpp"
#include "kestrel/toml/parse.hpp"

namespace kestrel::toml {
namespace {
namespace KESTREL_UNITY_ID {

// Offsets are bytes into the source and `end` is exclusive: `bytes(3, 5)` over "abcdef" marks `d`
// and `e`, hence column 4 and two carets.
Span bytes(std::size_t begin, std::size_t end) {
    return Span{begin, end, 0, 0};
}

struct RenderCase {
    const char* name;
    std::string_view source;
    Span span;
    std::string_view expected;
};

const RenderCase kCases[] = {
    {"empty document, root table", "", Span{},
     "TOML parse error at line 1, column 1\n"
     "  |\n"
     "1 | \n"
     "  | ^\n"
     "msg\n"},
    {"carets cover the span", "abcdef", bytes(3, 5),
     "TOML parse error at line 1, column 4\n"
     "  |\n"
     "1 | abcdef\n"
     "  |    ^^\n"
     "msg\n"},
    {"second line", "a = 1\na = 2\n", bytes(6, 7),
     "TOML parse error at line 2, column 1\n"
     "  |\n"
     "2 | a = 2\n"
     "  | ^\n"
     "msg\n"},
    {"two-digit line number widens the gutter", "\n\n\n\n\n\n\n\n\nkey = 1", bytes(9, 12),
     "TOML parse error at line 10, column 1\n"
     "   |\n"
     "10 | key = 1\n"
     "   | ^^^\n"
     "msg\n"},
    {"carets stop at the end of the line", "s = \"\"\"ab\ncd\"\"\"", bytes(4, 15),
     "TOML parse error at line 1, column 5\n"
     "  |\n"
     "1 | s = \"\"\"ab\n"
     "  |     ^^^^^\n"
     "msg\n"},
    {"CRLF renders like LF", "a = 1\r\nb = xy\r\n", bytes(11, 13),
     "TOML parse error at line 2, column 5\n"
     "  |\n"
     "2 | b = xy\n"
     "  |     ^^\n"
     "msg\n"},
    {"empty span still gets one caret", "a = ", bytes(4, 4),
     "TOML parse error at line 1, column 5\n"
     "  |\n"
     "1 | a = \n"
     "  |     ^\n"
     "msg\n"},
    {"position after the last newline", "a = 1\n", bytes(6, 6),
     "TOML parse error at line 2, column 1\n"
     "  |\n"
     "2 | \n"
     "  | ^\n"
     "msg\n"},
    {"columns and carets count characters", "k = '\xED\x95\x9C\xEA\xB8\x80' 1", bytes(5, 11),
     "TOML parse error at line 1, column 6\n"
     "  |\n"
     "1 | k = '\xED\x95\x9C\xEA\xB8\x80' 1\n"
     "  |      ^^\n"
     "msg\n"},
    {"ill-formed bytes show as U+FFFD", "a = '\xFF'", bytes(5, 6),
     "TOML parse error at line 1, column 6\n"
     "  |\n"
     "1 | a = '\xEF\xBF\xBD'\n"
     "  |      ^\n"
     "msg\n"},
    {"span past the end of the text is clamped", "ab", bytes(7, 9),
     "TOML parse error at line 1, column 3\n"
     "  |\n"
     "1 | ab\n"
     "  |   ^\n"
     "msg\n"},
};

TEST(TomlRenderTest, Layout) {
    for (const auto& c : kCases) {
        EXPECT_EQ(render_error(c.source, c.span, "msg"), c.expected) << c.name;
    }
}

TEST(TomlRenderTest, EmptyGameRulesFileAfterStripping) {
    auto root = parse("");
    ASSERT_TRUE(root);
    std::string out = render_error("", root->root().span(), "missing field `level_cap`");
    // The rendered text ends in a newline; `trim_end` drops it, so the expected text has none
    // after the message.
    EXPECT_EQ(std::string(text::trim_end(out)),
              "TOML parse error at line 1, column 1\n"
              "  |\n"
              "1 | \n"
              "  | ^\n"
              "missing field `level_cap`");
}

TEST(TomlRenderTest, ParseErrorsRenderAtTheirSpan) {
    const std::string_view doc = "[t]\n\xED\x95\x9C = 1\n";  // a bare key must be ASCII
    auto r = parse("a = 1\nb = 2\na = 3\n");
    ASSERT_FALSE(r);
    // The two lines before take 6 bytes each, so the span has to start at byte 12, on the repeated
    // key and not on the first `a`.
    EXPECT_EQ(render_error("a = 1\nb = 2\na = 3\n", r.error()),
              "TOML parse error at line 3, column 1\n"
              "  |\n"
              "3 | a = 3\n"
              "  | ^\n"
              "duplicate key\n");
    auto bad = parse(doc);
    ASSERT_FALSE(bad);
    // The key's one character takes three bytes but gets a single caret.
    EXPECT_EQ(render_error(doc, bad.error()),
              "TOML parse error at line 2, column 1\n"
              "  |\n"
              "2 | \xED\x95\x9C = 1\n"
              "  | ^\n"
              "expected a key\n");
}

TEST(TomlRenderTest, WithoutPositionShowsTheKeyPath) {
    // An empty path adds no `in` line; otherwise the keys are joined with dots.
    EXPECT_EQ(render_error("invalid length 1", std::vector<std::string>{}), "invalid length 1\n");
    EXPECT_EQ(render_error("invalid length 1", std::vector<std::string>{"units", "pos"}),
              "invalid length 1\nin `units.pos`\n");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::toml
