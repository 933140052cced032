/*
 * Tests the JSON parser: how it classes numbers, decodes texts, sorts and stores object members,
 * and which message and position it gives for a faulty text. Good texts go through doc or parse
 * and are then read as Values or written back with write_compact. Refused ones go mostly through
 * error_of, whose message is compared whole, position included. The last test damages one document
 * byte by byte and asks for a clean failure without fixing the message.
 */
#include "kestrel/json/parse.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/json/write.hpp"

namespace kestrel::json {
namespace {
namespace KESTREL_UNITY_ID {

// Parses a text that the test knows to be good. A failure throws, which gtest reports as a failed
// test, so callers need no check of their own.
Document doc(std::string_view text) {
    auto r = parse(text);
    if (!r) throw std::runtime_error(r.error().text());
    return std::move(*r);
}

// Gives "(parsed)" for a text that is accepted, so the nesting and duplicate-key tests can use it
// for valid input too.
std::string error_of(std::string_view text, ParseOptions options = {}) {
    auto r = parse(text, options);
    if (r) return "(parsed)";
    return r.error().text();
}

TEST(JsonParse, ClassifiesNumbersWithoutPassingThroughADouble) {
    enum class K { u64, i64, f64 };
    struct Case {
        const char* text;
        K kind;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };
    // A number without fraction or exponent is u64 from 0 up and i64 below 0, and becomes f64 when
    // it is outside those ranges: 2^64 is a double, 2^64 - 1 is not. `3.0` and `1e2` are f64
    // although whole, and so is `-0`, since an integer cannot hold its sign. `1e-400` is too small
    // for a double and becomes 0 without an error.
    const Case cases[] = {
        {"0", K::u64, 0},
        {"9007199254740993", K::u64, 9007199254740993u},  // not representable as a double
        {"18446744073709551615", K::u64, UINT64_MAX},
        {"18446744073709551616", K::f64, 0, 0, 18446744073709551616.0},
        {"-1", K::i64, 0, -1},
        {"-9007199254740993", K::i64, 0, -9007199254740993},
        {"-9223372036854775808", K::i64, 0, INT64_MIN},
        {"-9223372036854775809", K::f64, 0, 0, -9223372036854775809.0},
        {"-0", K::f64, 0, 0, -0.0},
        {"-0.0", K::f64, 0, 0, -0.0},
        {"3.0", K::f64, 0, 0, 3.0},
        {"1e2", K::f64, 0, 0, 100.0},
        {"1E+2", K::f64, 0, 0, 100.0},
        {"25e-1", K::f64, 0, 0, 2.5},
        {"1e-400", K::f64, 0, 0, 0.0},
        {"-0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         K::f64, 0, 0, -0.0},
        {"123456789012345678901234567890", K::f64, 0, 0, 123456789012345678901234567890.0},
        // Either side of the integers a value holds in itself.
        {"1152921504606846975", K::u64, 1152921504606846975u},
        {"1152921504606846976", K::u64, 1152921504606846976u},
        {"-1152921504606846976", K::i64, 0, -1152921504606846976},
        {"-1152921504606846977", K::i64, 0, -1152921504606846977},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse(c.text);
        ASSERT_TRUE(r) << r.error().text();
        const Value& v = r->root();
        switch (c.kind) {
            case K::u64:
                ASSERT_TRUE(v.is_number_unsigned());
                EXPECT_EQ(v.kind(), Kind::number_unsigned);
                EXPECT_EQ(v.as_u64(), c.u);
                break;
            case K::i64:
                ASSERT_TRUE(v.is_number_integer() && !v.is_number_unsigned());
                EXPECT_EQ(v.kind(), Kind::number_integer);
                EXPECT_EQ(v.as_i64(), c.i);
                break;
            case K::f64:
                ASSERT_TRUE(v.is_number_float());
                EXPECT_EQ(v.as_double(), c.f);
                // 0.0 == -0.0 holds, so the comparison above cannot tell them apart; the sign bit
                // is checked by itself.
                EXPECT_EQ(std::signbit(v.as_double()), std::signbit(c.f));
                break;
        }
    }
}

TEST(JsonParse, SyntaxFaultsNameTheFaultAndItsPosition) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Lines and columns start at 1. In `[1 2]` the 2 stands at column 4. For a text that ends too
    // soon the column is one past its last character, so `[` gives column 2. After a line feed the
    // column starts again at 1. A text cut short is told apart from a wrong one: `nul` is an EOF,
    // `nulL` is not.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"  \n ", "EOF while parsing a value at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark is no white space
        {"\f1", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[\n1,\n]", "trailing comma at line 3 column 1"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{'a':2}", "key must be a string at line 1 column 2"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[]\n\n  ]", "trailing characters at line 3 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"\xea\xb0\x80\" x", "trailing characters at line 1 column 5"},  // columns count characters
        {"[", "EOF while parsing a list at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"[1,", "EOF while parsing a value at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 2"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"\\", "EOF while parsing a string at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "invalid number at line 1 column 2"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "invalid number at line 1 column 3"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e", "invalid number at line 1 column 3"},
        {"1e+", "invalid number at line 1 column 4"},
        {".5", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"[1e400]", "number out of range at line 1 column 2"},
        {"-1e400", "number out of range at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 4"},
        {"nulL", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"/* c */ 1", "expected value at line 1 column 1"},
        {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 10"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 3"},
        {"\"\xff\"", "invalid UTF-8 at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid UTF-8 at line 1 column 2"},                        // overlong slash
        {"\"\xed\xa0\x80\"", "invalid UTF-8 at line 1 column 2"},                    // encoded surrogate
        {"\"\xea\xb0\"", "invalid UTF-8 at line 1 column 2"},                        // truncated
        {"[\"\xea\xb0\x80\xf4\x90\x80\x80\"]", "invalid UTF-8 at line 1 column 4"},  // past U+10FFFF
        {"\xea\xb0\x80", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonParse, DecodesEveryEscapeAndKeepsRawUtf8) {
    auto r = parse(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\uAC00\ud83d\ude00\u0000 / 가")");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->root().as_string(),
              std::string("\"\\/\b\f\n\r\tA\xc3\xa9\xea\xb0\x80\xf0\x9f\x98\x80\0 / \xea\xb0\x80", 25));
}

TEST(JsonParse, AcceptsJsonWhiteSpaceOnly) {
    auto r = parse(" \t\r\n{ \"a\" : [ 1 , true , null ] }\r\n ");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->root(), doc(R"({"a":[1,true,null]})").root());
    EXPECT_EQ(write_compact(*r), R"({"a":[1,true,null]})");
}

TEST(JsonParse, ObjectsWalkTheirKeysInByteOrder) {
    auto r = parse(R"({"b":1,"a":2,"가":3,"B":4,"ai_pos":5,"ai":6})");
    ASSERT_TRUE(r);
    std::string order;
    for (const auto& [k, v] : r->root().as_object())
        order += std::string(k) + ",";
    // Byte order puts capitals before small letters, a key before the longer one it begins (ai,
    // then ai_pos), and the key that starts with 0xea last.
    EXPECT_EQ(order, "B,a,ai,ai_pos,b,\xea\xb0\x80,");
    EXPECT_EQ(r->root().at("ai_pos").as_u64(), 5u);
    EXPECT_EQ(r->root().find("c"), nullptr);
}

// Texts of up to seven bytes sit in the value itself, longer ones in the arena; both read back whole,
// NUL bytes and all, and compare and sort by their bytes.
TEST(JsonParse, ShortAndLongTextsReadTheSame) {
    // Seven and eight bytes stand on either side of the limit. The two Korean texts have 6 and 9
    // bytes, so it is bytes that count and not characters.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            std::string("\0\0", 2),
                                            "1234567",
                                            "12345678",
                                            "\xea\xb0\x80\xea\xb0\x80",
                                            "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80",
                                            std::string(70000, 'x')};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.size());
        std::string quoted;
        append_quoted(quoted, t);
        const Document d = doc("{" + quoted + ":" + quoted + "}");
        ASSERT_EQ(d.root().size(), 1u);
        EXPECT_EQ(d.root().as_object()[0].key(), t);
        EXPECT_EQ(d.root().as_object()[0].value.as_string(), t);
        EXPECT_EQ(write_compact(d), "{" + quoted + ":" + quoted + "}");
    }
    // The keys share `ab` and differ in what follows. Sorted they are ab (2 bytes), ab with one
    // NUL (3), ab with six (8) and abc (3), because a prefix comes first and NUL is below `c`. A
    // comparison that stopped at the NUL would merge the first three.
    const Document d = doc(R"({"ab\u0000":1,"ab":2,"abc":3,"ab\u0000\u0000\u0000\u0000\u0000\u0000":4})");
    std::vector<std::size_t> sizes;
    for (const auto& [k, v] : d.root().as_object())
        sizes.push_back(k.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 8, 3}));
}

// Out-of-order keys, many of them and repeated, end up sorted with the last value of each key; large
// arrays and objects are held whole.
TEST(JsonParse, UnsortedAndLargeObjectsAreSortedOnce) {
    std::string text = "{";
    // Keys run from k99 down to k0 twice: 200 members in falling order that leave 100 keys, or 101
    // with `list`. The second pass carries the values 99 to 0, and those must win.
    for (int i = 199; i >= 0; --i)
        text += "\"k" + std::to_string(i % 100) + "\":" + std::to_string(i) + ",";
    text += "\"list\":[";
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + (i + 1 < 100000 ? "," : "]}");
    const Document d = doc(text);
    const Value& root = d.root();
    ASSERT_EQ(root.size(), 101u);
    std::string previous;
    for (const auto& [k, v] : root.as_object()) {
        EXPECT_LT(previous, k);
        previous = k;
    }
    EXPECT_EQ(root.at("k7").as_u64(), 7u);    // read after 107
    EXPECT_EQ(root.at("k99").as_u64(), 99u);  // read after 199
    ASSERT_EQ(root.at("list").size(), 100000u);
    EXPECT_EQ(root.at("list")[99999].as_u64(), 99999u);

    // Refusal comes at the first key that repeats in the text, k99 with value 99, and points at
    // its opening quote. find counts from 0 and columns from 1, hence the + 1.
    EXPECT_EQ(error_of(text, {.duplicate_keys = DuplicateKeys::reject}),
              "duplicate field `k99` at line 1 column " + std::to_string(text.find("\"k99\":99") + 1));
    std::string unique = "{";
    for (int i = 99; i >= 0; --i)
        unique += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 0 ? "," : "}");
    EXPECT_EQ(error_of(unique, {.duplicate_keys = DuplicateKeys::reject}), "(parsed)");
}

TEST(JsonParse, DocumentsMoveWithTheirValues) {
    Document a = doc(R"({"name":"a long text here","list":[1,2,3]})");
    const Value* list = &a.root().at("list");
    Document b = std::move(a);
    // A move leaves a null root in the source and keeps the values where they are, so the pointer
    // taken from a now points into b.
    EXPECT_TRUE(a.root().is_null());
    EXPECT_EQ(&b.root().at("list"), list);
    EXPECT_EQ(b.root().at("name").as_string(), "a long text here");
    a = std::move(b);
    EXPECT_EQ(write_compact(a), R"({"list":[1,2,3],"name":"a long text here"})");
}

TEST(JsonParse, RepeatedKeyKeepsTheLastValueUnlessRefused) {
    const std::string text = R"({"x":{"a":true,"b":0,"a":[2]}})";
    auto r = parse(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->root()["x"], doc(R"({"a":[2],"b":0})").root());

    // Column 22 is the opening quote of the second `a`, inside the nested object: without
    // unique_keys the refusal reaches inner objects too.
    EXPECT_EQ(error_of(text, {.duplicate_keys = DuplicateKeys::reject}),
              "duplicate field `a` at line 1 column 22");
    EXPECT_EQ(error_of(R"({"a":1,"b":2})", {.duplicate_keys = DuplicateKeys::reject}), "(parsed)");

    // Refusing only the outermost object's own keys.
    constexpr std::string_view own[] = {"a"};
    // With unique_keys a repeat is refused for the listed names, and only in the outermost object.
    // The inner pair of `a` and the repeated outer `b` pass; a second outer `a` fails at column
    // 26.
    const ParseOptions only_own{.duplicate_keys = DuplicateKeys::reject, .unique_keys = own};
    EXPECT_EQ(error_of(R"({"a":1,"b":{"a":1,"a":2},"b":3})", only_own), "(parsed)");
    EXPECT_EQ(error_of(R"({"a":1,"b":{"a":1,"a":2},"a":3})", only_own),
              "duplicate field `a` at line 1 column 26");
}

std::string nested(std::size_t depth, std::string_view open, std::string_view close, std::string_view core) {
    std::string s;
    s.reserve(depth * (open.size() + close.size()) + core.size());
    for (std::size_t i = 0; i < depth; ++i)
        s += open;
    s += core;
    for (std::size_t i = 0; i < depth; ++i)
        s += close;
    return s;
}

TEST(JsonParse, NestingStopsAtTheRecursionLimit) {
    // 127 levels are read and 128 refused, at the bracket that opens the 128th. Arrays and objects
    // count alike: 64 rounds of `[{` make 128 levels, and with 6 characters a round the last `{`
    // stands at 63 * 6 + 2 = 380.
    EXPECT_EQ(error_of(nested(127, "[", "]", "")), "(parsed)");
    EXPECT_EQ(error_of(nested(127, "{\"k\":", "}", "1")), "(parsed)");
    EXPECT_EQ(error_of(nested(128, "[", "]", "")), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(error_of(nested(64, "[{\"k\":", "}]", "0")), "recursion limit exceeded at line 1 column 380");

    // About 1 MB nested 100,000 deep: refused at depth 128 without deep recursion anywhere.
    const std::string deep = nested(100'000, "[ 1, {\"x\":", "}]", "null");
    ASSERT_GT(deep.size(), 1'000'000u);
    // Here a round opens with 10 characters and its `{` is the sixth, so level 128 begins at 63 *
    // 10 + 6 = 636.
    EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 636");
}

// Cut and damage a document in every place: each variant must parse or fail cleanly (the sanitizer
// build is what catches a read past the end).
TEST(JsonParse, DamagedDocumentsFailCleanly) {
    const std::string doc =
        "{\"a\":[1,-2,3.5e-3,true,false,null],\"b\":{\"c\":\"x\\u00e9\\ud83d\\ude00\xea\xb0\x80\"},\"d\":[[],"
        "{}]}";
    ASSERT_TRUE(parse(doc));
    // The outer object closes with the last byte, so each shorter prefix is incomplete. substr
    // makes a string of its own, so a read past the cut leaves that string instead of landing in
    // the rest of the document.
    for (std::size_t n = 0; n < doc.size(); ++n)
        EXPECT_FALSE(parse(doc.substr(0, n))) << n;
    // Bytes that change the structure or a number, a NUL, a line feed, and 0x80 and 0xff, which
    // cannot begin a UTF-8 character.
    const char bytes[] = {'\0', '"', '\\', '{', '[', ']', '}', ',', ':', '-', '0', 'e', '\x80', '\xff', '\n'};
    for (std::size_t i = 0; i < doc.size(); ++i) {
        for (char b : bytes) {
            std::string d = doc;
            d[i] = b;
            auto r = parse(d);
            // Some variants are still valid JSON, for instance with 0 in place of the 1, so
            // success is accepted; a failure must carry a message.
            if (!r) {
                EXPECT_FALSE(r.error().message.empty());
            }
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::json
