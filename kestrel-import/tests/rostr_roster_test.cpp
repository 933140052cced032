/*
 * Checks how Roster::parse turns a fixed-size roster file into names, items and officers. Most
 * tests set a few fields in a RosterBuilder, take its bytes, parse them and compare the records
 * that were set. The flag given to parse selects the legacy encoding of the names, while the
 * officers' readings decode the same way under both settings. Size errors are compared as text;
 * undecodable characters are no error and turn into U+FFFD.
 */
#include "kestrel/import/rostr/roster.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kestrel/import/edition/identify.hpp"
#include "support/roster_builder.hpp"

namespace kestrel::import::rostr {
namespace {
namespace KESTREL_UNITY_ID {

using testing::raw;
using testing::RosterBuilder;

TEST(Roster, RefusesAnyOtherSize) {
    // An empty file, one byte short, one byte long and exactly twice the size: neither a longer
    // file nor a whole multiple may pass.
    for (std::size_t size : {std::size_t{0}, std::size_t{19327}, std::size_t{19329}, std::size_t{38656}}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes(size, 0);
        const auto roster = Roster::parse(bytes, false);
        ASSERT_FALSE(roster);
        EXPECT_EQ(roster.error().text(),
                  fmt::format("ROSTR.Q9 is {} bytes; the verified layout is 19328 bytes", size));
    }
}

TEST(Roster, AnAllZeroFileParses) {
    const std::vector<std::uint8_t> zeros(roster_file_size, 0);
    const auto roster = Roster::parse(zeros, false);
    ASSERT_TRUE(roster);
    ASSERT_EQ(roster->names.size(), 256u);
    ASSERT_EQ(roster->items.size(), 64u);
    ASSERT_EQ(roster->officers.size(), 384u);
    for (std::size_t i = 0; i < roster->names.size(); ++i) {
        EXPECT_EQ(roster->names[i].name, "");
        EXPECT_EQ(roster->names[i].index, i);
    }
    for (const auto& item : roster->items) {
        EXPECT_EQ(item.name, "");
        EXPECT_EQ(item.kind_name, "weapon");
    }
    // The index is the record's position, since the zero bytes could not supply it. signed0 is
    // stored with 128 added, so byte 0 reads as -128.
    for (std::size_t i = 0; i < roster->officers.size(); ++i) {
        const auto& o = roster->officers[i];
        EXPECT_EQ(o.index, i);
        EXPECT_EQ(o.name, "");
        EXPECT_EQ(o.reading, "");
        EXPECT_EQ(o.signed0, -128);
        // Only 0xFF marks an empty slot: a zero slot holds item 0.
        EXPECT_EQ(o.items, std::vector<std::uint8_t>(8, 0));
    }
}

TEST(Roster, ReadsEveryFieldOfTheLastRecords) {
    RosterBuilder b;
    // The last record of each table shows a wrong record size or table start most clearly, as the
    // error grows with the index. Values such as 0xA1B2C3D4 have four different bytes, so a
    // swapped byte order shows up too.
    b.names[255] = {raw("NAMEFULL"), 0x12, 0xA1B2C3D4};
    b.items[63] = {raw("THIRTEENBYTES"), 0x21, 0x22, 4};
    auto& o = b.officers[383];
    o.name = raw("SIXSIX");
    o.reading = raw("READ8CHR");
    o.portrait = 0xBEEF;
    o.abilities = {9, 81, 72, 63};
    o.byte20 = 0x20;
    o.signed0_byte = 0x81;
    o.byte1 = 0x01;
    o.word2 = 0x0302;
    o.byte4 = 0x04;
    o.word5 = 0x0605;
    o.class_ = 17;
    o.level = 42;
    o.byte9 = 0x09;
    // The 0xFF slots are dropped and the rest close up in their order, so the gap between 3 and 5
    // disappears and two items remain.
    o.slots = {3, 0xFF, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Neighbours that would show up in a field read one record off.
    b.officers[382].name = raw("BEFORE");
    b.items[62].name = raw("OTHER");

    const auto roster = Roster::parse(b.bytes(), false);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->names[255], (RosterName{"NAMEFULL", 255, 0xA1B2C3D4, 0x12}));
    EXPECT_EQ(roster->items[63], (RosterItem{"THIRTEENBYTES", "horse", 63, 0x21, 0x22, 4}));
    RosterOfficer want;
    want.name = "SIXSIX";  // six bytes without a NUL: the reading does not run into it
    want.reading = "READ8CHR";
    want.items = {3, 5};
    want.index = 383;
    want.portrait = 0xBEEF;
    want.word5 = 0x0605;
    want.word2 = 0x0302;
    want.abilities = {9, 81, 72, 63};
    want.byte20 = 0x20;
    // The stored byte 0x81 is 129, and 129 - 128 = 1.
    want.signed0 = 1;
    want.byte1 = 0x01;
    want.byte4 = 0x04;
    want.class_ = 17;
    want.level = 42;
    want.byte9 = 0x09;
    EXPECT_EQ(roster->officers[383], want);
    EXPECT_EQ(roster->officers[382].name, "BEFORE");
    EXPECT_EQ(roster->items[62].name, "OTHER");
}

TEST(Roster, TextFieldsEndAtTheirFirstNul) {
    RosterBuilder b;
    // The explicit length keeps the bytes after the NUL; built from the bare literal, the view
    // would end at "AB" and the test would prove nothing.
    b.names[0].name = raw(std::string_view("AB\0CD", 5));
    b.items[0].name = raw(std::string_view("\0XYZ", 4));
    b.officers[0].name = raw("KIM");
    b.officers[0].reading = raw(std::string_view("KA\0ZZ", 5));
    const auto roster = Roster::parse(b.bytes(), false);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->names[0].name, "AB");
    EXPECT_EQ(roster->items[0].name, "");
    EXPECT_EQ(roster->officers[0].name, "KIM");
    EXPECT_EQ(roster->officers[0].reading, "KA");
}

TEST(Roster, KindAndExcess128Bytes) {
    const std::pair<std::uint8_t, std::string_view> kinds[] = {
        {0, "weapon"}, {1, "class-change"}, {2, "attack-scroll"}, {3, "consumable-or-special"},
        {4, "horse"},  {5, "book"},         {6, "unknown"},       {0xFF, "unknown"},
    };
    // The value is the byte minus 128, not its two's complement reading: 0x7F gives 127 - 128 = -1
    // and 0xFF gives 255 - 128 = 127.
    const std::pair<std::uint8_t, std::int8_t> excess[] = {
        {0x80, 0}, {0x81, 1}, {0x7F, -1}, {0x00, -128}, {0xFF, 127}};
    RosterBuilder b;
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        b.items[i].kind = kinds[i].first;
    for (std::size_t i = 0; i < std::size(excess); ++i)
        b.officers[i].signed0_byte = excess[i].first;
    const auto roster = Roster::parse(b.bytes(), false);
    ASSERT_TRUE(roster);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(roster->items[i].kind, kinds[i].first);
        EXPECT_EQ(roster->items[i].kind_name, kinds[i].second);
    }
    for (std::size_t i = 0; i < std::size(excess); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(roster->officers[i].signed0, excess[i].second);
    }
}

TEST(Roster, NamesReadBackInEitherEncoding) {
    // Names that fill their fields: three Hangul or Han characters are six bytes in both encodings.
    const std::string officer = "\ud64d\uae38\ub3d9";      // 홍길동
    const std::string item = "\uccad\ub8e1\ub3c4 +1";      // 청룡도 +1
    const std::string han_officer = "\u8d99\u96f2\u9f8d";  // 趙雲龍
    const std::string han_item = "\u9752\u9f8d\u5200";     // 青龍刀
    struct Case {
        bool big5;
        std::string officer;
        std::string item;
    };
    for (const Case& c : {Case{false, officer, item}, Case{true, han_officer, han_item}}) {
        SCOPED_TRACE(c.big5 ? "Big5" : "EUC-KR");
        const auto encode = [&](const std::string& t) {
            // The first argument is 1 for Big5 and 0 for EUC-KR. A failure throws because the
            // lambda returns a value, and the ASSERT macros work only where the return type is
            // void.
            const auto bytes = edition::encode_legacy_strict(c.big5 ? 1 : 0, t);
            if (!bytes) throw std::logic_error("a test name without a legacy code");
            return *bytes;
        };
        RosterBuilder b;
        b.officers[5].name = encode(c.officer);
        // These bytes must give the same two half-width katakana in both passes, so the reading
        // does not follow the Big5 flag. The NUL in third place ends the text before 0xB3.
        b.officers[5].reading = {0xB1, 0xB2, 0x00, 0xB3};
        b.items[9].name = encode(c.item);
        b.names[1].name = encode(c.officer);
        const auto roster = Roster::parse(b.bytes(), c.big5);
        ASSERT_TRUE(roster);
        EXPECT_EQ(roster->officers[5].name, c.officer);
        EXPECT_EQ(roster->officers[5].reading, "\uff71\uff72");
        EXPECT_EQ(roster->items[9].name, c.item);
        EXPECT_EQ(roster->names[1].name, c.officer);
    }
    // The flag alone picks the decoder: the same bytes give other text.
    RosterBuilder b;
    b.officers[0].name = *edition::encode_legacy_strict(0, officer);
    EXPECT_NE(Roster::parse(b.bytes(), true)->officers[0].name, officer);
}

TEST(Roster, UndecodableBytesBecomeReplacementCharacters) {
    RosterBuilder b;
    // The broken character costs one replacement character and leaves its neighbours alone: the
    // `A` before it stays here, and in the reading below the `x` after 0x80 stays.
    b.officers[0].name = {'A', 0xB0};  // a lead byte with nothing after it in the field
    b.officers[0].reading = {0x80, 'x'};
    const auto roster = Roster::parse(b.bytes(), false);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->officers[0].name, "A\ufffd");
    EXPECT_EQ(roster->officers[0].reading, "\ufffdx");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::rostr
