/*
 * Runs whole TOML documents through parse() and checks the value tree or the error that comes
 * back. Valid documents go through parse_dump, which turns the tree into one string to compare
 * with a table row; invalid ones are compared by message, line and column. The later tests walk
 * the tree itself, with at to reach an entry and text_of to cut the source text a span covers.
 * They check integer classes, spans, large tables, moved documents, growing arrays of tables and
 * the nesting limit.
 */
#include "kestrel/toml/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace kestrel::toml {
namespace {
namespace KESTREL_UNITY_ID {

using namespace std::literals;

// A compact, unambiguous text of a value tree, so whole documents can be compared in one string.
std::string dump(const Value& v) {
    // Arrays and tables call dump again for their elements, so the text nests as the tree does.
    // Each kind has its own mark: strings have quotes, floats start with f:, and date-times start
    // with a short tag, so 1 and 1.0 come out as 1 and f:1.
    switch (v.kind()) {
        case Kind::String: {
            std::string out = "\"";
            // The bytes are read as unsigned because a signed char from 0x80 up would be negative,
            // pass the test c < 0x20 and be escaped. As it is, UTF-8 text is copied byte for byte,
            // while a quote becomes \x22 and a line feed \x0a.
            for (unsigned char c : v.as_string()) {
                if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) {
                    out += fmt::format("\\x{:02x}", c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            return out + "\"";
        }
        case Kind::Integer:
            return v.as_integer().decimal();
        case Kind::Float: {
            double d = v.as_float();
            // A NaN is unequal even to itself, so it is found with isnan, and its sign is read
            // from the sign bit because a comparison with zero would be false for both signs.
            if (std::isnan(d)) return std::signbit(d) ? "-nan" : "nan";
            return fmt::format("f:{}", d);
        }
        case Kind::Boolean:
            return v.as_bool() ? "true" : "false";
        case Kind::DateTime: {
            // The tags are picked by the number of the date-time kind, so they must stand in the
            // order of that enum: with offset, local date-time, local date, local time. A
            // reordered enum would give wrong tags without a compile error.
            static constexpr const char* kKinds[] = {"odt", "ldt", "ld", "lt"};
            return fmt::format("{}:{}", kKinds[static_cast<int>(v.as_datetime().kind)], v.as_datetime().text);
        }
        case Kind::Array: {
            std::string out = "[";
            for (const auto& e : v.as_array()) {
                // A size above 1 means that something already follows the opening bracket, so the
                // comma goes before each element but the first.
                if (out.size() > 1) out += ",";
                out += dump(e);
            }
            return out + "]";
        }
        case Kind::Table: {
            std::string out = "{";
            for (const auto& [k, e] : v.as_table()) {
                if (out.size() > 1) out += ",";
                // Keys are written raw, without quotes or escapes. An empty key therefore shows as
                // {=4}, and the quoted key 'd.e' shows as d.e, while a dotted key d.e would show
                // as nested tables.
                out += std::string(k) + "=" + dump(e.value);
            }
            return out + "}";
        }
    }
    return "?";
}

std::string parse_dump(std::string_view doc) {
    // A failed parse becomes text that starts with "error: ". No expected string in the valid
    // table starts that way, so the comparison fails and prints the parser's message.
    auto r = parse(doc);
    if (!r) return "error: " + r.error().message;
    return dump(r->root());
}

// The name is only for the failure output. The expected text is in the form that dump writes, not
// in TOML.
struct ValidCase {
    const char* name;
    std::string_view doc;
    std::string_view expected;
};

// Expected tables list their keys in byte order, whatever the order in the document: B, a, b and
// then a key that starts with byte 0xC3. Strings show what the parser made of them, so a CRLF
// inside a multi-line string appears as the single byte \x0a.
const ValidCase kValid[] = {
    {"empty", "", "{}"},
    {"comments and blank lines", "# c\n\n  \t# d\r\n", "{}"},
    {"bare, quoted and literal keys", "a = 1\n\"b c\" = 2\n'd.e' = 3\n\"\" = 4\n-_9 = 5",
     "{=4,-_9=5,a=1,b c=2,d.e=3}"},
    {"keys differing only in case are different", "k = 1\nK = 2", "{K=2,k=1}"},
    {"tables ordered by key bytes", "b = 1\na = 2\nB = 3\n\"\xC3\xA9\" = 4", "{B=3,a=2,b=1,\xC3\xA9=4}"},
    {"dotted keys with spaces", "a . b.\"c\" = 1\na.d = 2", "{a={b={c=1},d=2}}"},
    {"basic string escapes", R"(s = "\b\t\n\f\r\"\\\e\x41\u00e9\U0001F600")",
     "{s=\"\\x08\\x09\\x0a\\x0c\\x0d\\x22\\x5c\\x1bA\xC3\xA9\xF0\x9F\x98\x80\"}"},
    {"\\x escapes name code points", R"(s = "\xe9\x00")", "{s=\"\xC3\xA9\\x00\"}"},
    {"literal string", R"(s = 'C:\path "x"')", "{s=\"C:\\x5cpath \\x22x\\x22\"}"},
    {"multi-line basic trims the first newline", "s = \"\"\"\nab\n  c\"\"\"", "{s=\"ab\\x0a  c\"}"},
    {"multi-line basic CRLF reads as LF", "s = \"\"\"\r\na\r\nb\"\"\"", "{s=\"a\\x0ab\"}"},
    {"line-ending backslash", "s = \"\"\"a \\   \n\n   b\\\r\n c\"\"\"", "{s=\"a bc\"}"},
    {"quotes inside multi-line strings", "s = \"\"\"\"a\"\"b\"\"\"\"\"\nt = '''''x'''''",
     "{s=\"\\x22a\\x22\\x22b\\x22\\x22\",t=\"''x''\"}"},
    {"multi-line literal keeps backslashes", "s = '''\n\\n\\\n x'''", "{s=\"\\x5cn\\x5c\\x0a x\"}"},
    {"tab in strings", "s = \"a\tb\"\nt = 'c\td'", "{s=\"a\\x09b\",t=\"c\\x09d\"}"},
    {"integers", "a = 0\nb = +17\nc = -0\nd = 1_000\ne = 0xDEAD_beef\nf = 0o755\ng = 0b1101\nh = 0x0",
     "{a=0,b=17,c=0,d=1000,e=3735928559,f=493,g=13,h=0}"},
    {"floats", "a = 1.5\nb = -0.01\nc = 5e+22\nd = 1E06\ne = -2E-2\nf = 6.626e-34\ng = 9_224_617.445_991",
     "{a=f:1.5,b=f:-0.01,c=f:5e+22,d=f:1000000,e=f:-0.02,f=f:6.626e-34,g=f:9224617.445991}"},
    {"special floats", "a = inf\nb = +inf\nc = -inf\nd = nan\ne = -nan\nf = -0.0",
     "{a=f:inf,b=f:inf,c=f:-inf,d=nan,e=-nan,f=f:-0}"},
    {"float underflow rounds to zero", "a = 1e-400", "{a=f:0}"},
    {"booleans", "t = true\nf = false", "{f=false,t=true}"},
    {"date-times", "a = 1979-05-27T07:32:00Z\nb = 1979-05-27 00:32:00.999999-07:00\nc = 1979-05-27t07:32:00z",
     "{a=odt:1979-05-27T07:32:00Z,b=odt:1979-05-27T00:32:00.999999-07:00,c=odt:1979-05-27T07:32:00Z}"},
    {"local date-time, date and time",
     "a = 1979-05-27T07:32:00\nb = 1979-05-27\nc = 00:32:00.5\nd = 2024-02-29",
     "{a=ldt:1979-05-27T07:32:00,b=ld:1979-05-27,c=lt:00:32:00.5,d=ld:2024-02-29}"},
    {"seconds are optional", "a = 1979-05-27T07:32Z\nb = 1979-05-27 07:32\nc = 07:32",
     "{a=odt:1979-05-27T07:32Z,b=ldt:1979-05-27T07:32,c=lt:07:32}"},
    {"date followed by a comment", "a = 1979-05-27 # x", "{a=ld:1979-05-27}"},
    {"arrays", "a = [1, 'x', [2, [3]], {b = 4}, ]\nb = [\n  1, # one\n  2,\n]\nc = []",
     "{a=[1,\"x\",[2,[3]],{b=4}],b=[1,2],c=[]}"},
    {"inline tables", "a = { x = 1, y.z = 2 }\nb = {}\nc = {d = {e = [1]}}",
     "{a={x=1,y={z=2}},b={},c={d={e=[1]}}}"},
    {"inline tables over lines with comments and a trailing comma", "a = {\n  x = 1, # c\n  y = 2,\n}",
     "{a={x=1,y=2}}"},
    {"standard tables", "[a]\nx = 1\n[b.c]\ny = 2\n[ d . 'e' ]", "{a={x=1},b={c={y=2}},d={e={}}}"},
    {"a parent table defined after its child", "[a.b]\nx = 1\n[a]\ny = 2", "{a={b={x=1},y=2}}"},
    {"sub-table under a dotted-key table",
     "[fruit]\napple.color = 'red'\n[fruit.apple.texture]\nsmooth = true",
     "{fruit={apple={color=\"red\",texture={smooth=true}}}}"},
    {"arrays of tables", "[[p]]\nn = 1\n[p.q]\nm = 2\n[[p]]\nn = 3\n[[p.r]]\n[[p.r]]\nk = 4",
     "{p=[{n=1,q={m=2}},{n=3,r=[{},{k=4}]}]}"},
    // TOML 1.1.0 forbids redefining a table and dotted keys into a table a header defined; `a.b` here was
    // only made implicitly by `[a.b.c]`, never defined, so the dotted key under `[a]` may add to it.
    {"dotted keys into an implicit table", "[a.b.c]\n[a]\nb.d = 1", "{a={b={c={},d=1}}}"},
    {"tab, CRLF and DEL-free text in comments", "# tab\there \xc2\x80\r\nx = 1 #\t\r\n", "{x=1}"},
    {"CRLF document", "a = 1\r\n[t]\r\nb = 'x' # c\r\n", "{a=1,t={b=\"x\"}}"},
    {"non-ASCII in comments and strings", "# \xED\x95\x9C\xEA\xB8\x80\ns = '\xED\x95\x9C'",
     "{s=\"\xED\x95\x9C\"}"},
};

TEST(TomlParseTest, ValidDocuments) {
    for (const auto& c : kValid) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(parse_dump(c.doc), c.expected) << c.name;
    }
}

// Line and column count from 1, and columns count characters, not bytes. After k = and two Hangul
// characters in quotes, the stray 1 is at column 10, although it is the 14th byte of the document.
struct InvalidCase {
    std::string_view doc;
    std::string_view message;
    std::uint32_t line;
    std::uint32_t column;
};

// The position depends on the kind of error. A bad number is reported at its first character, a
// bad escape at its backslash, and an unclosed string or array at its opening mark. For a dotted
// key it is the part that clashes: [a.b] after b was set in [a] gives column 4, the b, while [a.b]
// after a = {} gives column 2, the a. A document with a NUL byte needs the sv suffix, as a plain
// literal would be cut there.
const InvalidCase kInvalid[] = {
    // Keys and tables defined twice.
    {"a = 1\na = 2", "duplicate key", 2, 1},
    {"a = 1\n\"a\" = 2", "duplicate key", 2, 1},
    {"[t]\n[t]", "duplicate key", 2, 2},
    {"[a]\nb = 1\n[a.b]", "duplicate key", 3, 4},
    {"a.b = 1\n[a]", "duplicate key", 2, 2},
    {"[fruit]\napple.color = 'red'\n[fruit.apple]", "duplicate key", 3, 8},
    {"[a.b.c]\nz = 9\n[a]\nb.c.t = 1", "duplicate key", 4, 3},
    {"[product]\ntype.name = 'x'\ntype = {}", "duplicate key", 3, 1},
    {"a = {}\n[a]", "duplicate key", 2, 2},
    {"a = {b = 1, b = 2}", "duplicate key", 1, 13},
    {"[a]\n[[a]]", "duplicate key", 2, 3},
    {"[[a]]\n[a]", "duplicate key", 2, 2},
    {"a.b = 1\na.b.c = 2", "cannot extend a value that is not a table", 2, 3},
    // Sealed inline tables and static arrays.
    {"a = {}\n[a.b]", "cannot extend an inline table", 2, 2},
    {"a = {b = 1}\na.c = 2", "cannot extend an inline table", 2, 1},
    {"a = {b = {c = 1}, b.d = 2}", "cannot extend an inline table", 1, 19},
    {"a = []\n[[a]]", "cannot append to a static array", 2, 3},
    {"a = [{}]\n[a.b]", "cannot extend a static array", 2, 2},
    {"[[a.b]]\n[a]\nb.y = 2", "cannot extend a value that is not a table", 3, 1},
    {"a = 1\n[a.b]", "cannot extend a value that is not a table", 2, 2},
    // Numbers.
    {"a = 340282366920938463463374607431768211456", "integer number overflowed", 1, 5},
    {"a = -170141183460469231731687303715884105729", "integer number overflowed", 1, 5},
    {"a = 0x1_0000_0000_0000_0000_0000_0000_0000_0000", "integer number overflowed", 1, 5},
    {"a = 1e400", "floating-point number overflowed", 1, 5},
    {"a = -1.8e308", "floating-point number overflowed", 1, 5},
    {"a = 012", "leading zeros are not allowed", 1, 5},
    {"a = 00.5", "leading zeros are not allowed", 1, 5},
    {"a = 1__0", "an underscore must stand between two digits", 1, 5},
    {"a = _1", "invalid value", 1, 5},
    {"a = 1_", "an underscore must stand between two digits", 1, 5},
    {"a = 0x_1", "an underscore must stand between two digits", 1, 5},
    {"a = +0x1", "a sign is not allowed on a hexadecimal, octal or binary integer", 1, 5},
    {"a = 0X1", "invalid number", 1, 5},
    {"a = 0b102", "invalid number", 1, 5},
    {"a = 1.", "invalid number", 1, 5},
    {"a = 1.e5", "invalid number", 1, 5},
    {"a = 1e", "invalid number", 1, 5},
    {"a = .5", "invalid value", 1, 5},
    {"a = infinity", "invalid value", 1, 5},
    {"a = 1 2", "expected a newline or a comment after a key/value pair", 1, 7},
    // Date-times.
    {"a = 1979-13-01", "invalid date-time", 1, 5},
    {"a = 2023-02-29", "invalid date-time", 1, 5},
    {"a = 1979-05-27T24:00:00", "invalid date-time", 1, 5},
    {"a = 1979-05-27T07:32:00+25:00", "invalid date-time", 1, 5},
    {"a = 07:32:00Z", "invalid date-time", 1, 5},
    {"a = 1979-05-27T", "invalid date-time", 1, 5},
    {"a = 07:32.5", "invalid date-time", 1, 5},
    // Strings.
    {"a = \"abc", "unterminated string", 1, 5},
    {"a = \"abc\nb = 1", "unterminated string", 1, 5},
    {"a = 'abc", "unterminated string", 1, 5},
    {"a = \"\"\"abc", "unterminated string", 1, 5},
    {"a = \"\\q\"", "invalid escape sequence", 1, 6},
    {"a = \"\\x4\"", "invalid escape sequence", 1, 6},
    {"a = \"\\uD800\"", "escape is not a Unicode scalar value", 1, 6},
    {"a = \"\\U00110000\"", "escape is not a Unicode scalar value", 1, 6},
    {"a = \"\"\"a \\ b\"\"\"", "invalid escape sequence", 1, 10},
    {"a = \"a\x01\"", "control character in a string", 1, 7},
    {"a = '''a\x7F'''", "control character in a string", 1, 9},
    {"a = \"\"\"a\"\"\"\"\"\"", "too many quotes in a multi-line string", 1, 9},
    {"\"\"\"a\"\"\" = 1", "a multi-line string cannot be a key", 1, 1},
    // Structure.
    {"a", "expected '=' after a key", 1, 2},
    {"a =", "expected a value", 1, 4},
    {"a = # c", "expected a value", 1, 5},
    {"= 1", "expected a key", 1, 1},
    {"a b = 1", "expected '=' after a key", 1, 3},
    {"a. = 1", "expected a key", 1, 4},
    {"[a", "expected ']'", 1, 3},
    {"[]", "expected a key", 1, 2},
    {"[[a]", "expected ']]' to close the table header", 1, 5},
    {"[[a] ]", "expected ']]' to close the table header", 1, 5},
    {"[a] b = 1", "expected a newline or a comment after a table header", 1, 5},
    {"a = [1, 2", "unterminated array", 1, 5},
    {"a = [1 2]", "expected ',' or ']' after an array element", 1, 8},
    {"a = [,]", "invalid value", 1, 6},
    {"a = {,}", "expected a key", 1, 6},
    {"a = {b = 1,,}", "expected a key", 1, 12},
    {"a = {b = 1", "unterminated inline table", 1, 5},
    {"a = {b\n= 1}", "expected '=' after a key", 1, 7},
    {"a = {b = 1 c = 2}", "expected ',' or '}' after a key/value pair in an inline table", 1, 12},
    {"a = 1\rb = 2", "carriage return not followed by a line feed", 1, 6},
    {"# c\0"sv, "control character in a comment", 1, 4},
    // TOML 1.1.0: a comment holds no control character but tab.
    {"# a\x01b", "control character in a comment", 1, 4},
    {"x = 1 # \x08", "control character in a comment", 1, 9},
    {"# \x1B[0m", "control character in a comment", 1, 3},
    {"# \x1F", "control character in a comment", 1, 3},
    {"#\x7F", "control character in a comment", 1, 2},
    {"# c\x0B\n", "control character in a comment", 1, 4},
    {"a = [ # \x7F\n1]", "control character in a comment", 1, 9},
    {"# c\rd", "carriage return not followed by a line feed", 1, 4},
    // A dotted key defines the implicit table it adds to, so no header may define it afterwards.
    {"[a.b.c]\n[a]\nb.d = 1\n[a.b]", "duplicate key", 4, 4},
    {"a = truee", "invalid value", 1, 5},
    // Text that is not UTF-8, and columns counted in characters.
    {"a = 'x'\nb = '\xFF'", "invalid UTF-8", 2, 6},
    {"a = '\xED\xA0\x80'", "invalid UTF-8", 1, 6},
    {"k = '\xED\x95\x9C\xEA\xB8\x80' 1", "expected a newline or a comment after a key/value pair", 1, 10},
    // Text that is not UTF-8 is named first, wherever it is, and in every place a character may stand.
    {"a = = 1\nb = '\xFF'", "invalid UTF-8", 2, 6},
    {"# \xC0\xAF", "invalid UTF-8", 1, 3},
    {"s = \"\"\"\nx \xED\xA0\x80\"\"\"", "invalid UTF-8", 2, 3},
    {"s = '''\xF4\x90\x80\x80'''", "invalid UTF-8", 1, 8},
    {"s = \"\\n\xE0\x80\"", "invalid UTF-8", 1, 8},
    {"\xEA\xB0 = 1", "invalid UTF-8", 1, 1},
};

TEST(TomlParseTest, InvalidDocumentsReportMessageAndPosition) {
    for (const auto& c : kInvalid) {
        auto r = parse(c.doc);
        // A document that parsed has no error to read, so the row is marked as failed and skipped,
        // and the rows after it are still checked.
        if (r.has_value()) {
            ADD_FAILURE() << "parsed: " << c.doc;
            continue;
        }
        EXPECT_EQ(r.error().message, c.message) << c.doc;
        EXPECT_EQ(r.error().span.line, c.line) << c.doc;
        EXPECT_EQ(r.error().span.column, c.column) << c.doc;
        // The span must be usable for cutting the document. Its end may equal the size, since some
        // errors lie just past the last character: for the document "a" the missing '=' is at
        // column 2.
        EXPECT_LE(r.error().span.begin, r.error().span.end) << c.doc;
        EXPECT_LE(r.error().span.end, c.doc.size()) << c.doc;
    }
}

TEST(TomlParseTest, DuplicateKeySpanIsTheSecondKey) {
    auto r = parse("a = 1\na = 2");
    ASSERT_FALSE(r);
    // Spans hold byte offsets from 0, with the end exclusive. The first line takes bytes 0 to 5
    // with its line feed, so the second key is byte 6 alone.
    EXPECT_EQ(r.error().span.begin, 6u);
    EXPECT_EQ(r.error().span.end, 7u);
}

// The literal is what stands in the document, and decimal is the same value in base 10 without
// underscores, prefix or the sign of a zero.
struct IntCase {
    std::string_view literal;
    IntClass cls;
    std::string_view decimal;
};

TEST(TomlParseTest, IntegersKeepTheirClassAndDecimalText) {
    // The class is the first of I64, U64, I128 and U128 that can hold the value, and the rows
    // stand on both sides of each border. 9223372036854775807 is I64 and one more is U64;
    // 18446744073709551616 no longer fits U64 and is I128; 2^127 is U128, while -2^127 is still
    // I128. The base does not matter: 0o777 is 7*64 + 7*8 + 7 = 511 and I64.
    const IntCase cases[] = {
        {"9223372036854775807", IntClass::I64, "9223372036854775807"},
        {"-9223372036854775808", IntClass::I64, "-9223372036854775808"},
        {"9223372036854775808", IntClass::U64, "9223372036854775808"},
        {"18446744073709551615", IntClass::U64, "18446744073709551615"},
        {"0xffff_ffff_ffff_ffff", IntClass::U64, "18446744073709551615"},
        {"-9223372036854775809", IntClass::I128, "-9223372036854775809"},
        {"18446744073709551616", IntClass::I128, "18446744073709551616"},
        {"1267650600228229401496703205376", IntClass::I128, "1267650600228229401496703205376"},  // 2^100
        {"-170141183460469231731687303715884105728", IntClass::I128,
         "-170141183460469231731687303715884105728"},
        {"170141183460469231731687303715884105728", IntClass::U128,
         "170141183460469231731687303715884105728"},
        {"340282366920938463463374607431768211455", IntClass::U128,
         "340282366920938463463374607431768211455"},
        {"0o777", IntClass::I64, "511"},
        {"0b1111_1111", IntClass::I64, "255"},
        {"-0", IntClass::I64, "0"},
    };
    for (const auto& c : cases) {
        auto r = parse(fmt::format("v = {}", c.literal));
        ASSERT_TRUE(r) << c.literal << ": " << r.error().message;
        const Integer& i = r->root().as_table().at("v").value.as_integer();
        EXPECT_EQ(i.cls, c.cls) << c.literal;
        EXPECT_EQ(i.decimal(), c.decimal) << c.literal;
    }
    // Reads the ends of the ranges back as native integers, the smallest signed and the largest
    // unsigned 64-bit value. A small negative number checks that the sign is also kept in the
    // negative flag.
    auto r = parse("a = -9223372036854775808\nb = 18446744073709551615\nc = -5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->root().as_table().at("a").value.as_integer().as_i64(), INT64_MIN);
    EXPECT_EQ(r->root().as_table().at("b").value.as_integer().as_u64(), UINT64_MAX);
    EXPECT_EQ(r->root().as_table().at("c").value.as_integer().as_i64(), -5);
    EXPECT_TRUE(r->root().as_table().at("c").value.as_integer().negative);
}

// Finds the entry at a dotted path of plain keys.
Entry at(const Value& root, std::initializer_list<std::string_view> path) {
    // The pointer v refers to the value inside e, so e has to stay alive for the next lookup. The
    // path must hold at least one key, because the result is the entry of the last key and there
    // is none for an empty path.
    const Value* v = &root;
    std::optional<Entry> e;
    for (auto k : path) {
        e.emplace(v->as_table().at(k));
        v = &e->value;
    }
    return *e;
}

std::string_view text_of(std::string_view doc, const Span& s) {
    // Works on byte offsets, so text with multi-byte characters is cut correctly, which the column
    // could not do.
    return doc.substr(s.begin, s.end - s.begin);
}

TEST(TomlParseTest, SpansOfKeysAndValues) {
    const std::string_view doc =
        "title = \"x\"  # c\n"
        "[owner]\n"
        "  \"\xED\x95\x9C\" = [1, {a = 2}]\n"
        "[[unit]]\r\n"
        "stats.hp = 0x10\n"
        "[a.b]\n"
        "[a]\n";
    auto r = parse(doc);
    ASSERT_TRUE(r) << r.error().message;
    const Value& root = r->root();
    // The root table has no text of its own, so its span is empty and stands at the start of the
    // document.
    EXPECT_EQ(root.span().begin, 0u);
    EXPECT_EQ(root.span().end, 0u);
    EXPECT_EQ(root.span().line, 1u);
    EXPECT_EQ(root.span().column, 1u);

    const Entry& title = at(root, {"title"});
    EXPECT_EQ(text_of(doc, title.key_span), "title");
    // The span of a string value includes its quotes but not the comment behind it. The value
    // starts at column 9, after the 8 characters of "title = ".
    EXPECT_EQ(text_of(doc, title.value.span()), "\"x\"");
    EXPECT_EQ(title.value.span().column, 9u);

    const Entry& owner = at(root, {"owner"});
    // For a table made by a header, the value's span is the whole header with its brackets, and
    // the key's span is only the name.
    EXPECT_EQ(text_of(doc, owner.value.span()), "[owner]");
    EXPECT_EQ(text_of(doc, owner.key_span), "owner");
    EXPECT_EQ(owner.value.span().line, 2u);

    // The Hangul character counts as one column although it takes three bytes.
    const Entry& han = at(root, {"owner", "\xED\x95\x9C"});
    EXPECT_EQ(han.key_span.column, 3u);
    EXPECT_EQ(han.value.span().line, 3u);
    // Two spaces, the key in quotes (columns 3 to 5) and " = " put the bracket at column 9.
    // Counted in bytes it would be 11.
    EXPECT_EQ(han.value.span().column, 9u);
    EXPECT_EQ(text_of(doc, han.value.span()), "[1, {a = 2}]");
    const Value& inl = han.value.as_array()[1];
    EXPECT_EQ(text_of(doc, inl.span()), "{a = 2}");
    EXPECT_EQ(inl.span().column, 13u);
    EXPECT_EQ(text_of(doc, inl.as_table().at("a").key_span), "a");

    const Entry& unit = at(root, {"unit"});
    // The array and its first element both come from this one header, so they share its span.
    EXPECT_EQ(text_of(doc, unit.value.span()), "[[unit]]");
    EXPECT_EQ(text_of(doc, unit.value.as_array()[0].span()), "[[unit]]");
    const Entry& stats = unit.value.as_array()[0].as_table().at("stats");
    EXPECT_EQ(text_of(doc, stats.key_span), "stats");
    // The table stats exists only through the dotted key stats.hp, so its value takes the span of
    // that key part. The line number 5 below also shows that the CRLF before it counts as one line
    // break.
    EXPECT_EQ(text_of(doc, stats.value.span()), "stats");
    const Entry& hp = stats.value.as_table().at("hp");
    EXPECT_EQ(text_of(doc, hp.key_span), "hp");
    EXPECT_EQ(hp.key_span.line, 5u);
    EXPECT_EQ(hp.key_span.column, 7u);
    EXPECT_EQ(text_of(doc, hp.value.span()), "0x10");

    // A table created as a parent by [a.b] takes the span of the header that defines it later.
    const Entry& a = at(root, {"a"});
    EXPECT_EQ(text_of(doc, a.value.span()), "[a]");
    EXPECT_EQ(a.value.span().line, 7u);
    EXPECT_EQ(a.key_span.line, 7u);
    // The later [a] moves the spans of the parent only; the child b keeps those of the header that
    // made it.
    EXPECT_EQ(text_of(doc, at(root, {"a", "b"}).value.span()), "[a.b]");
}

TEST(TomlParseTest, SpansAfterMultiLineStringsCountTheirLines) {
    const std::string_view doc = "s = \"\"\"\none\r\ntwo \\\n  three\"\"\"\nt = '''x\ny''' \nu = 1";
    auto r = parse(doc);
    ASSERT_TRUE(r);
    const Entry& s = at(r->root(), {"s"});
    // The line feed right after the opening quotes is dropped, the CRLF becomes a line feed, and
    // the backslash removes its line break and the indentation after it. The space before the
    // backslash stays.
    EXPECT_EQ(s.value.as_string(), "one\ntwo three");
    EXPECT_EQ(text_of(doc, s.value.span()).substr(0, 3), "\"\"\"");
    const Entry& u = at(r->root(), {"u"});
    EXPECT_EQ(u.key_span.line, 7u);
    EXPECT_EQ(u.value.span().column, 5u);
}

// Tables with many keys, written in any order, walk in byte order; repeats are found however large the
// table has grown, and dotted keys and headers still reach its sub-tables.
TEST(TomlParseTest, LargeTablesInAnyOrder) {
    std::string doc;
    for (int i = 199; i >= 0; --i)
        doc += fmt::format("k{:03} = {}\n", i, i);
    doc += "k050x.y = 1\n[k050z]\n";
    auto r = parse(doc);
    ASSERT_TRUE(r) << r.error().message;
    const Table t = r->root().as_table();
    // The 200 numbered keys plus k050x, made by a dotted key, and k050z, made by a header, give
    // 202.
    ASSERT_EQ(t.size(), 202u);
    std::string previous;
    for (const auto& [k, e] : t) {
        // The empty start value sorts before every key here, so the first step passes too. The
        // strict comparison would also catch a key that comes up twice.
        EXPECT_LT(previous, k);
        previous = std::string(k);
    }
    EXPECT_EQ(dump(t.at("k050x").value), "{y=1}");
    EXPECT_EQ(t.at("k123").value.as_integer().as_i64(), 123);
    EXPECT_EQ(t.at("k123").key_span.line, 77u);

    // The dotted key k050x.y has already defined the table k050x, so a header for it counts as a
    // second definition.
    auto repeated = parse(doc + "[k050x]\n");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message, "duplicate key");
    auto again = parse(doc.substr(0, doc.find("k050x")) + "k007 = 1\n");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "duplicate key");
    EXPECT_EQ(again.error().span.line, 201u);
}

TEST(TomlParseTest, DocumentsMoveWithTheirValues) {
    auto r = parse("name = 'a text longer than a few bytes'\nn = -170141183460469231731687303715884105728");
    ASSERT_TRUE(r);
    Document d = std::move(*r);
    // Both a longer text and a 128-bit integer must still be readable from the new document after
    // the move.
    EXPECT_EQ(d.root().as_table().at("name").value.as_string(), "a text longer than a few bytes");
    const Integer n = d.root().as_table().at("n").value.as_integer();
    EXPECT_EQ(n.cls, IntClass::I128);
    EXPECT_EQ(n.decimal(), "-170141183460469231731687303715884105728");
    Document e;
    e = std::move(d);
    // The document that was moved from must still be usable and read as an empty table, while the
    // target holds both keys.
    EXPECT_TRUE(d.root().as_table().empty());
    EXPECT_EQ(e.root().as_table().size(), 2u);
}

// Many elements make the array of tables move its elements while it grows; the tables inside them must
// keep their definition rules (sub-tables may be added once, dotted tables are not redefined).
TEST(TomlParseTest, ArrayOfTablesKeepsTableRulesWhileGrowing) {
    std::string doc;
    // Each round writes six lines. The headers below [[p]] refer to the newest element of p, so
    // the same [p.s] in each round is no repeat.
    for (int i = 0; i < 500; ++i)
        doc += fmt::format("[[p]]\nn = {}\nq.r = 1\n[p.s]\n[p.q.t]\n[[p.u]]\n", i);
    auto r = parse(doc);
    ASSERT_TRUE(r) << r.error().message;
    const Array& p = r->root().as_table().at("p").value.as_array();
    ASSERT_EQ(p.size(), 500u);
    EXPECT_EQ(dump(p[499]), "{n=499,q={r=1,t={}},s={},u=[{}]}");

    for (std::string_view tail : {"[p.s]\n", "[p.q]\n", "[p]\n"}) {
        auto bad = parse(doc + std::string(tail));
        ASSERT_FALSE(bad) << tail;
        EXPECT_EQ(bad.error().message, "duplicate key") << tail;
        EXPECT_EQ(bad.error().span.line, 3001u) << tail;
    }
    // Unlike the tails above, a second [[p.u]] is allowed, because it appends to the array u of
    // the last element. The key k then belongs to the new table.
    auto appended = parse(doc + "[[p.u]]\nk = 1\n");
    ASSERT_TRUE(appended);
    EXPECT_EQ(dump(appended->root().as_table().at("p").value.as_array()[499].as_table().at("u").value),
              "[{},{k=1}]");
}

TEST(TomlParseTest, NestingIsLimited) {
    // Builds a = followed by n opening marks, the inner text and n closing marks. An inline table
    // needs a key at each level, so two levels give a = {b = {b = 1}}.
    auto nested = [](int n, char open, char close, const char* inner) {
        std::string s = "a = ";
        for (int i = 0; i < n; ++i)
            s += open == '{' ? "{b = " : std::string(1, open);
        s += inner;
        for (int i = 0; i < n; ++i)
            s += close;
        return s;
    };
    // Exactly kMaxNesting levels must pass and one more must fail. The expected message spells the
    // limit as 128, so the constant and that text have to agree.
    EXPECT_TRUE(parse(nested(kMaxNesting, '[', ']', "1")));
    EXPECT_TRUE(parse(nested(kMaxNesting, '{', '}', "1")));
    for (auto doc : {nested(kMaxNesting + 1, '[', ']', "1"), nested(kMaxNesting + 1, '{', '}', "1"),
                     nested(100000, '[', ']', "")}) {
        // The document with 100000 levels must end in the same error and not exhaust the stack.
        auto r = parse(doc);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "arrays and tables nested deeper than 128 levels");
    }
    // Headers and dotted keys count toward the same limit.
    std::string keys = "k";
    // Gives a dotted key of 201 parts. It is tried as a table header, as the key of a value and as
    // an array-of-tables header, since nesting can grow through each of them without a bracket per
    // level.
    for (int i = 0; i < 200; ++i)
        keys += ".k";
    for (auto doc : {"[" + keys + "]", keys + " = 1", "[[" + keys + "]]"}) {
        auto r = parse(doc);
        ASSERT_FALSE(r) << doc;
        EXPECT_EQ(r.error().message, "arrays and tables nested deeper than 128 levels");
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::toml
