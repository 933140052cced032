/*
 * Checks the exact text that the JSON writers produce, for whole documents and for values appended
 * to a string by hand. Many tests go in a circle: a text is parsed, written in compact form and
 * compared with what it started as, so a change in the reader can break them as well as one in the
 * writer. The append functions are held to the same bytes as the document writer.
 */
#include "kestrel/json/write.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "kestrel/json/ordered.hpp"
#include "kestrel/json/parse.hpp"

namespace kestrel::json {
namespace {
namespace KESTREL_UNITY_ID {

// Throws on a parse failure, so a bad literal in a test fails that test with the reader's own
// message.
Document doc(std::string_view text) {
    auto r = parse(text);
    if (!r) throw std::runtime_error(r.error().text());
    return std::move(*r);
}

// The text of one string value, written from a document that holds it.
std::string tree_written(const std::string& text) {
    // The quoting by hand only carries the text into the parser, which undoes the escapes; the
    // result has been escaped anew by write_compact.
    std::string quoted;
    append_quoted(quoted, text);
    return write_compact(doc(quoted));
}

TEST(JsonWrite, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text;
        const char* written;
    };
    const Case cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x0b", R"("\u000b")"},
        {"a/b\x7f", "\"a/b\x7f\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""},  // U+2028 and U+2029 stay raw
        {"\xea\xb9\x80 \xf0\x9f\x98\x80", "\"\xea\xb9\x80 \xf0\x9f\x98\x80\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree_written(c.text), c.written);
        std::string hand;
        append_quoted(hand, c.text);
        EXPECT_EQ(hand, c.written);
    }
}

// Stops at 0x7f because a higher byte on its own is not valid UTF-8, which append_quoted refuses.
TEST(JsonWrite, HandQuotingAgreesWithTheTreeWriterOnEveryAsciiByte) {
    for (int c = 0; c < 0x80; ++c) {
        const std::string text(1, static_cast<char>(c));
        std::string hand;
        append_quoted(hand, text);
        EXPECT_EQ(hand, tree_written(text)) << c;
        EXPECT_EQ(write_compact(doc(hand)), hand) << c;
    }
}

TEST(JsonWrite, CompactFormSortsKeysAtEveryDepthAndHasNoWhiteSpace) {
    const Document v = doc(
        "{ \"battle_replay\": null, \"battle\": [true, false], \"\xea\xb0\x80\": 1, \"ai_target\": \"t\",\n"
        "  \"ai_pos\": [3, -2], \"ai\": {\"b\": [], \"a\": {}}, \"Z\": 0 }");
    // Keys are ordered by their bytes: `Z` (0x5a) comes before the lower-case names, `ai` before
    // the longer `ai_pos`, and the key that starts with 0xea last. Array elements keep their
    // order.
    EXPECT_EQ(
        write_compact(v),
        "{\"Z\":0,\"ai\":{\"a\":{},\"b\":[]},\"ai_pos\":[3,-2],\"ai_target\":\"t\",\"battle\":[true,false],"
        "\"battle_replay\":null,\"\xea\xb0\x80\":1}");
}

TEST(JsonWrite, IntegersAreExactOverBothRanges) {
    // The least signed and the greatest unsigned 64-bit value stand in one array, so no single
    // 64-bit integer type could hold all of it.
    const std::string text = "[-9223372036854775808,-1,0,9223372036854775807,18446744073709551615]";
    EXPECT_EQ(write_compact(doc(text)), text);

    std::string hand;
    append_integer(hand, std::numeric_limits<std::int64_t>::min());
    hand += ' ';
    append_integer(hand, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(hand, "-9223372036854775808 18446744073709551615");
}

TEST(JsonWrite, ExtremeIntegersSurviveAReadAndWrite) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; it would come back ending in 992
    // if integers passed through floating point.
    const std::string text = "[18446744073709551615,-9223372036854775808,9007199254740993]";
    auto r = parse(text);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->root()[0].is_number_unsigned());
    EXPECT_EQ(write_compact(*r), text);

    // This is 2^64, one above the unsigned maximum: it is read as a float and not refused.
    auto beyond = parse("18446744073709551616");
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(beyond->root().is_number_float());
}

TEST(JsonWrite, FloatsReadBackAsFloatsAndNonFiniteIsNull) {
    // The two non-finite values must stay last: the loop that reads the numbers back stops two
    // short of the end, since null is not a float.
    const double values[] = {1.0,
                             -0.0,
                             2.5,
                             1e21,
                             18446744073709551616.0,
                             100.0,
                             1e14,
                             1e15,
                             0.0001,
                             1e-05,
                             0.1,
                             -1.5e-7,
                             123456.789,
                             5e-324,
                             1.7976931348623157e308,
                             std::nan(""),
                             std::numeric_limits<double>::infinity()};
    std::string text = "[";
    for (double d : values) {
        if (text.size() > 1) text += ',';
        append_double(text, d);
    }
    text += ']';
    // Whole numbers keep `.0`, without which they would read back as integers. Plain digits give
    // way to an exponent between 1e14 and 1e15, and between 0.0001 and 1e-05.
    EXPECT_EQ(text,
              "[1.0,-0.0,2.5,1e+21,1.8446744073709552e+19,100.0,100000000000000.0,1e+15,0.0001,1e-05,0.1,"
              "-1.5e-07,123456.789,5e-324,1.7976931348623157e+308,null,null]");
    auto back = parse(text);
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i + 2 < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(back->root()[i].is_number_float());
        EXPECT_EQ(back->root()[i].as_double(), values[i]);
        // -0.0 and 0.0 compare equal, so the sign of zero needs a check of its own.
        EXPECT_EQ(std::signbit(back->root()[i].as_double()), std::signbit(values[i]));
    }
    EXPECT_EQ(write_compact(*back), text);
}

TEST(JsonWrite, PrettyFormIndentsTwoSpacesPerLevel) {
    const Document v = doc(R"({"b":[640,400],"a":{},"c":[],"d":{"e":"\u0001/"}})");
    // Empty objects and arrays stay closed on one line, keys are sorted as in the compact form,
    // and no line break follows the last brace.
    EXPECT_EQ(write_pretty(v),
              "{\n"
              "  \"a\": {},\n"
              "  \"b\": [\n"
              "    640,\n"
              "    400\n"
              "  ],\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"e\": \"\\u0001/\"\n"
              "  }\n"
              "}");

    // Declaration order is kept for documents that are laid out by field order.
    OrderedValue o;
    o["master_volume"] = 80;
    o["auto_end_turn"] = true;
    o["original_dir"] = nullptr;
    EXPECT_EQ(write_pretty(o),
              "{\n  \"master_volume\": 80,\n  \"auto_end_turn\": true,\n  \"original_dir\": null\n}");
    EXPECT_EQ(write_compact(o), R"({"master_volume":80,"auto_end_turn":true,"original_dir":null})");
}

TEST(JsonWrite, ValueMemberOfASceneCommand) {
    // The function writes the comma before the member but does not close the object, so it fits
    // only after an earlier member. The second case starts from an empty string and shows the bare
    // comma.
    std::string out = R"({"flag":"f","cmp":"Ge")";
    json_write_value_field(out, -42);
    EXPECT_EQ(out, R"({"flag":"f","cmp":"Ge","value":-42)");
    out.clear();
    json_write_value_field(out, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(out, ",\"value\":-9223372036854775808");
}

// Every text that reaches a document comes through a reader that refuses invalid UTF-8, so writing a
// parsed document cannot throw; a text built in code with broken UTF-8 is a programming fault and throws
// loudly.
TEST(JsonWrite, InvalidUtf8IsAProgrammingFault) {
    EXPECT_FALSE(parse("\"\xc3\""));
    auto ok = parse("{\"\xea\xb0\x80\":\"\\ud83d\\ude00\"}");
    ASSERT_TRUE(ok);
    EXPECT_NO_THROW(write_compact(*ok));
    std::string out;
    EXPECT_THROW(append_quoted(out, "\xc3"), std::invalid_argument);
    // The broken sequence comes after 40 good bytes, so a check of just the start would miss it.
    // The next case encodes U+D800, a surrogate, which UTF-8 does not allow.
    EXPECT_THROW(append_quoted(out, std::string(40, 'a') + "\xea\xb0"), std::invalid_argument);
    EXPECT_THROW(append_quoted(out, "ok \xed\xa0\x80"), std::invalid_argument);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::json
