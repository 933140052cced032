/*
 * Builds message files byte by byte and checks how they are cut into sections and how text is read
 * from them. A file opens with a table of little-endian 16-bit bases, and the first base doubles
 * as the table's size. A parsed section is a view into the input, so the byte vector has to
 * outlive the parse result. Dialogues and single messages are then read at offsets within a
 * section, first as raw bytes, then through SectionMessages, which also decodes the text. Failures
 * come back as values whose exact wording is compared.
 */
#include "kestrel/import/scenario/messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ls11_writer.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using testing::random_bytes;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Passing false for nul leaves the terminator off, for texts that must run into the end of their
// section.
Bytes text(std::string_view s, bool nul = true) {
    Bytes out(s.begin(), s.end());
    if (nul) out.push_back(0);
    return out;
}

// Low byte first: 0x1234 becomes 34 12.
Bytes u16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

std::vector<std::uint64_t> bases_of(const MessageFile& file) {
    std::vector<std::uint64_t> bases;
    for (const auto& s : file.sections)
        bases.push_back(s.base);
    return bases;
}

TEST(ParseMessageFile, SplitsTheSections) {
    // The table is one word holding 2, its own size, so section 0 runs from byte 2 to the end:
    // three letters and a NUL, 4 bytes.
    const Bytes one = cat({u16(2), text("abc")});
    const auto single = parse_message_file(one);
    ASSERT_TRUE(single) << single.error().text();
    ASSERT_EQ(single->sections.size(), 1u);
    EXPECT_EQ(single->sections[0].base, 2u);
    // Comparing addresses shows that the section points into the input instead of holding a copy.
    EXPECT_EQ(single->sections[0].bytes.data(), one.data() + 2);
    EXPECT_EQ(single->sections[0].bytes.size(), 4u);

    // A first base of 6 means three table entries. The sections are bytes 6 to 7, 8 to 9 and none
    // at 10, since a base equal to the file size is accepted.
    const Bytes three = cat({u16(6), u16(8), u16(10), text("a"), text("b")});  // the last one is empty
    const auto parsed = parse_message_file(three);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(bases_of(*parsed), (std::vector<std::uint64_t>{6, 8, 10}));
    EXPECT_EQ(parsed->sections[2].bytes.size(), 0u);
}

TEST(ParseMessageFile, WidensBasesPast64KiB) {
    // A base lower than the one before it is taken to have wrapped at 16 bits: 0x0010 after 0xfff0
    // is read as 0x10010, or 65552. Section 1 then has 65552 - 65520 = 32 bytes.
    Bytes big = cat({u16(6), u16(0xfff0), u16(0x0010)});
    big.resize(65552, 0);
    const auto parsed = parse_message_file(big);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(bases_of(*parsed), (std::vector<std::uint64_t>{6, 65520, 65552}));
    EXPECT_EQ(parsed->sections[1].bytes.size(), 32u);
    EXPECT_EQ(parsed->sections[2].bytes.size(), 0u);

    // One byte less puts the last base past the end, 0x10010 against a size of 0x1000f, which is
    // where an empty last section turns into an error.
    big.pop_back();
    const auto short_file = parse_message_file(big);
    ASSERT_FALSE(short_file);
    EXPECT_EQ(short_file.error().text(),
              "message file: section 2 base 0x10010 lies past the end (0x1000f bytes)");
}

TEST(ParseMessageFile, RefusesBrokenTables) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    // Eight bytes, which make 10 with the two-byte base put in front; the expected texts quote
    // that total.
    const Bytes ten_bytes_tail(8, 'x');
    // The first base must be even, not zero and no larger than the file, so 3, 0 and 12 fail for a
    // 10-byte file. The last case passes that check with 4, a table of two entries, and fails on
    // its second base.
    const Case cases[] = {
        {{}, "message file too short (0 bytes)"},
        {{2}, "message file too short (1 bytes)"},
        {cat({u16(3), ten_bytes_tail}),
         "message file: first section base 0x3 is not a table size (even, non-zero, within 10 bytes)"},
        {cat({u16(0), ten_bytes_tail}),
         "message file: first section base 0x0 is not a table size (even, non-zero, within 10 bytes)"},
        {cat({u16(12), ten_bytes_tail}),
         "message file: first section base 0xc is not a table size (even, non-zero, within 10 bytes)"},
        {cat({u16(4), u16(0x20), Bytes(6, 'x')}),
         "message file: section 1 base 0x20 lies past the end (0xa bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_message_file(c.bytes);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().text(), c.text);
    }
}

TEST(ReadDialogue, ReadsLinesUpToTheTerminator) {
    // The text "skip" and its NUL fill bytes 0 to 4, so the dialogue starts at 5. A code of 0xffff
    // ends it; a code followed by an empty text still counts as a line.
    const Bytes section = cat({text("skip"), u16(7), text("one"), u16(0x1234), text(""), u16(0xffff)});
    const auto lines = read_dialogue(section, 5);
    ASSERT_TRUE(lines) << lines.error().text();
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].code, 7);
    EXPECT_EQ(Bytes((*lines)[0].text.begin(), (*lines)[0].text.end()), text("one", false));
    EXPECT_EQ((*lines)[1].code, 0x1234);
    EXPECT_TRUE((*lines)[1].text.empty());

    const auto empty = read_dialogue(u16(0xffff), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ReadDialogue, RefusesDialoguesThatRunOut) {
    struct Case {
        const char* what;
        Bytes section;
        std::size_t offset;
        const char* text;
    };
    // A section of 5 bytes refuses offset 5 itself, while offset 4 is inside but leaves one byte
    // where a code needs two. Errors of the second sort give the offset where the dialogue began,
    // not the place where it ran out.
    const Case cases[] = {
        {"offset at the end", text("abcd"), 5, "message offset 0x5 outside its section (0x5 bytes)"},
        {"offset beyond", text("a"), 0x40, "message offset 0x40 outside its section (0x2 bytes)"},
        {"no room for a code", text("abcd"), 4,
         "dialogue at 0x4 runs past its section without the 0xFFFF terminator"},
        {"terminator missing", cat({u16(1), text("x")}), 0,
         "dialogue at 0x0 runs past its section without the 0xFFFF terminator"},
        {"half a terminator", cat({u16(1), text("x"), Bytes{0xff}}), 0,
         "dialogue at 0x0 runs past its section without the 0xFFFF terminator"},
        {"code at the very end", u16(1), 0,
         "dialogue at 0x0 runs past its section without the 0xFFFF terminator"},
        {"text without NUL", cat({Bytes{0}, u16(1), text("xy", false)}), 1,
         "dialogue at 0x1 runs past its section without the 0xFFFF terminator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = read_dialogue(c.section, c.offset);
        ASSERT_FALSE(lines);
        EXPECT_EQ(lines.error().text(), c.text);
    }
}

TEST(SectionMessages, DecodesWithTheEditionsEncoding) {
    // Offsets in the section: code 5 at 0, its text at 2 with the NUL at 4, the terminator at 5, a
    // second text at 7 and the unterminated "ab" at 10, for a size of 12.
    const Bytes file =
        cat({u16(2), u16(5), Bytes{0xb0, 0xa1, 0}, u16(0xffff), Bytes{0xb0, 0xa1, 0}, text("ab", false)});
    const auto parsed = parse_message_file(file);
    ASSERT_TRUE(parsed) << parsed.error().text();
    // The second argument picks the encoding: with false the bytes b0 a1 become U+AC00, with true
    // something else.
    const SectionMessages korean(parsed->sections[0], false);
    const SectionMessages chinese(parsed->sections[0], true);
    const MessageSource& source = korean;

    const auto line = source.dialogue(0);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, (std::vector<DialogueLine>{{5, "\xea\xb0\x80"}}));
    EXPECT_EQ(source.message(2), "\xea\xb0\x80");
    EXPECT_EQ(source.message(4), "");  // a NUL right at the offset is an empty message
    const auto other = chinese.message(2);
    ASSERT_TRUE(other);
    EXPECT_NE(*other, "\xea\xb0\x80");
    // The line at 0 keeps its text at offset 2, so both ways of reading must decode it alike.
    EXPECT_EQ(*other, chinese.dialogue(0)->at(0).text);

    EXPECT_EQ(source.message(10).error(), "message at 0xa has no terminating NUL in its section");
    EXPECT_EQ(source.message(12).error(), "message offset 0xc outside its section (0xc bytes)");
    EXPECT_EQ(source.dialogue(12).error(), "message offset 0xc outside its section (0xc bytes)");
}

TEST(ParseMessageFile, DamagedFilesFailWithoutHarm) {
    // Every truncation and every single-bit flip of a small file, with every offset read as a
    // dialogue and as a message; the sanitizers watch the reads.
    const Bytes good = cat({u16(4), u16(16), u16(3), text("hello"), u16(0xffff), text("xy"), u16(9),
                            text("ab"), u16(0xffff), random_bytes(7, 3)});
    const auto read_all = [](const Bytes& bytes) {
        const auto parsed = parse_message_file(bytes);
        if (!parsed) return;
        for (const auto& section : parsed->sections) {
            // The parity of the base picks the encoding. Both bases of the undamaged file are
            // even, so the other decoder gets its turn when a flipped bit makes the second base
            // odd.
            const SectionMessages messages(section, section.base % 2 == 0);
            // Goes one past the section's size, so that both the end itself and an offset beyond
            // it are tried.
            for (std::size_t offset = 0; offset <= section.bytes.size() + 1; ++offset) {
                const auto d = messages.dialogue(static_cast<std::uint16_t>(offset));
                const auto m = messages.message(static_cast<std::uint16_t>(offset));
                // A damaged file may still parse and read; what is required is that a failure
                // carries a text.
                EXPECT_TRUE(d || !d.error().empty());
                EXPECT_TRUE(m || !m.error().empty());
            }
        }
    };
    for (std::size_t length = 0; length < good.size(); ++length)
        read_all(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped = good;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        read_all(flipped);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
