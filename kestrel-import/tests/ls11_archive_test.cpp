/*
 * Checks the LS11 container reader from the directory down to the bit stream. Ls11Archive::parse
 * checks the header and the chain of directory records without decoding content; entry then
 * returns stored bytes as they are or decodes coded ones, with the same error texts as
 * ls11_decode. Archives are made by the support writers and then damaged at fixed offsets. Those
 * offsets, and the hex numbers in the expected texts, rest on the writer's layout: 272 bytes of
 * header and dictionary, 12-byte records, and by default 12 zero bytes before the data.
 */
#include "kestrel/import/ls11/archive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ls11_writer.hpp"

namespace kestrel::import::ls11 {
namespace {
namespace KESTREL_UNITY_ID {

using testing::bytes_of;
using testing::Ls11BitWriter;
using testing::Ls11Content;
using testing::Ls11Layout;
using testing::Ls11Magic;
using testing::Ls11RawEntry;
using testing::random_bytes;
using testing::write_ls11;
using testing::write_ls11_raw;

using Bytes = std::vector<std::uint8_t>;

// Dictionary that maps code c to 255 - c, so that a code and its byte are never confused.
Dictionary reversed_dictionary() {
    Dictionary d{};
    // Code 0 gives byte 255 and code 1 gives 254; as 255 is odd, no code maps to itself.
    for (int i = 0; i < 256; ++i)
        d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    return d;
}

// Overwrites four bytes in place, highest first: 0x110 becomes 00 00 01 10. The vector must
// already reach at + 4, since the index is not checked.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Takes the bytes by value, so the caller's archive stays unchanged.
Bytes with_tail(Bytes bytes, std::initializer_list<std::uint8_t> tail) {
    bytes.insert(bytes.end(), tail);
    return bytes;
}

// 16 bytes of header and 256 of dictionary, then `rest`.
Bytes header_then(std::string_view magic, std::size_t zeros) {
    Bytes bytes = bytes_of(magic);
    // The magic counts toward the 272 bytes, and everything after it is zero. With 4 extra zeros
    // the file has 276 bytes, the shortest length that parses.
    bytes.resize(272 + zeros, 0);
    return bytes;
}

// Records start at 272 and 284, the directory ends at 296, and 12 zero bytes follow. The data is
// therefore at 308 (0x134) for "abcd" and 312 (0x138) for "xyz", and the file ends at 315 (0x13b).
// A record holds the stored size at +0, the decoded size at +4 and the data offset at +8, which is
// what the edits below rely on.
Bytes two_stored_entries() {
    const Ls11RawEntry entries[] = {{bytes_of("abcd"), 4}, {bytes_of("xyz"), 3}};
    return write_ls11_raw(entries, reversed_dictionary());
}

TEST(Ls11Archive, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* text;
    };
    Bytes header_byte = header_then("LS11", 4);
    // The last byte of the range that has to be zero, so an end bound that is one too small would
    // be noticed.
    header_byte[15] = 1;
    Bytes truncated_record = header_then("LS11", 4);
    // Makes the big-endian word at 272 read 5: a record with a size begins, but just 4 of its 12
    // bytes are there.
    truncated_record[275] = 5;
    Bytes inside = two_stored_entries();
    // Points the first entry at the start of the directory itself. The message gives 0x11c as the
    // end because one record, 272 + 12 = 284, has been read by then.
    put_be32(inside, 272 + 8, 0x110);
    Bytes chain = two_stored_entries();
    // One byte more than 0x138, where the first entry ends; entries have to follow each other
    // without gaps.
    put_be32(chain, 284 + 8, 0x139);
    Bytes past_end = two_stored_entries();
    put_be32(past_end, 284, 4);  // the second entry claims one byte more than the file has
    Bytes too_large = two_stored_entries();
    // The limit is 16777216 bytes, so this is the smallest size that is refused.
    put_be32(too_large, 284 + 4, max_decoded_size + 1);
    const Ls11RawEntry one[] = {{bytes_of("abcd"), 4}};
    Bytes dirty_padding = write_ls11_raw(one, reversed_dictionary(), {.zero_bytes_after_directory = 4});
    // The four bytes at 284 to 287 lie between the single record and its data at 288. They are too
    // few for a record, so a value in them is reported as unexpected bytes.
    dirty_padding[286] = 7;
    Bytes dirty_terminator = two_stored_entries();
    dirty_terminator[300] = 7;  // a terminator that is not all zero reads as a third record
    // The texts also fix the order of the checks. "LS12" and "ls11" are 4 bytes long and still get
    // the complaint about their magic, so the magic is judged before the minimum length; "LS1" is
    // too short even for that.
    const Case cases[] = {
        {"empty", {}, "LS11: file too short (0 bytes)"},
        {"three bytes", bytes_of("LS1"), "LS11: file too short (3 bytes)"},
        {"LS12", bytes_of("LS12"), "LS container variant `LS12` is not supported"},
        {"Ls10", header_then("Ls10", 4), "LS container variant `Ls10` is not supported"},
        {"LS13", header_then("LS13", 4), "LS11: bad magic 4c533133"},
        {"LZ11", header_then("LZ11", 4), "LS11: bad magic 4c5a3131"},
        {"ls11", bytes_of("ls11"), "LS11: bad magic 6c733131"},
        {"magic alone", bytes_of("LS11"), "LS11: file too short (4 bytes)"},
        {"no room for a record word", header_then("LS11", 0), "LS11: file too short (272 bytes)"},
        {"one byte short of a record word", header_then("LS11", 3), "LS11: file too short (275 bytes)"},
        {"header byte", header_byte, "LS11: header bytes 4..16 are not zero"},
        {"sixteen zero bytes", header_then("LS11", 16),
         "LS11: 16 unexpected bytes between the directory and the data at 0x110"},
        {"partial record with a size", truncated_record, "LS11: directory truncated at offset 0x110"},
        {"first offset inside the directory", inside,
         "LS11: first entry offset 0x110 lies inside the directory (ends at 0x11c)"},
        {"chain broken", chain, "LS11: entry 1 starts at 0x139, expected 0x138 (directory chain broken)"},
        {"entry past the end", past_end, "LS11: entry 1 ends at 0x13c, past the end of the file (0x13b)"},
        {"declared size", too_large, "LS11: entry 1 declares 16777217 decoded bytes (too large)"},
        {"padding not zero", dirty_padding,
         "LS11: 4 unexpected bytes between the directory and the data at 0x11c"},
        {"terminator not zero", dirty_terminator,
         "LS11: entry 2 starts at 0x0, expected 0x13b (directory chain broken)"},
        {"sixteen zero bytes after a record",
         write_ls11_raw(one, reversed_dictionary(), {.zero_bytes_after_directory = 16}),
         "LS11: 16 unexpected bytes between the directory and the data at 0x11c"},
        {"bytes after the last entry", with_tail(two_stored_entries(), {0}),
         "LS11: entries end at 0x13b but the file is 0x13c bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto archive = Ls11Archive::parse(c.bytes);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().text(), c.text);
    }
}

TEST(Ls11Archive, AcceptsTheDirectoryEndsItAllows) {
    const Ls11RawEntry one[] = {{bytes_of("abcd"), 4}};
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t entries;
        std::uint64_t data_start;
    };
    // Up to 15 zero bytes may follow the directory, and the tests above show that 16 are refused.
    // data_start counts them in: 272 + 12 + 5 = 289 for the short terminator, and 272 + 15 = 287
    // for an archive without records.
    const Case cases[] = {
        {"empty archive of 276 bytes", header_then("LS11", 4), 0, 276},
        {"empty archive with fifteen zero bytes", header_then("Ls11", 15), 0, 287},
        {"no terminator", write_ls11_raw(one, reversed_dictionary(), {.zero_bytes_after_directory = 0}), 1,
         284},
        {"short terminator", write_ls11_raw(one, reversed_dictionary(), {.zero_bytes_after_directory = 5}), 1,
         289},
        {"long terminator", write_ls11_raw(one, reversed_dictionary(), {.zero_bytes_after_directory = 15}), 1,
         299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto archive = Ls11Archive::parse(c.bytes);
        ASSERT_TRUE(archive) << archive.error().text();
        EXPECT_EQ(archive->size(), c.entries);
        EXPECT_EQ(archive->data_start(), c.data_start);
        if (c.entries == 1) {
            EXPECT_EQ(archive->entry(0), bytes_of("abcd"));
        }
    }
}

TEST(Ls11Archive, AcceptsTheLargestDeclaredSize) {
    // Two bytes cannot decode to 16777216, yet parse accepts them: it checks the declared size
    // against the limit and leaves the content to entry.
    const Ls11RawEntry entries[] = {{bytes_of("ab"), max_decoded_size}};
    const auto bytes = write_ls11_raw(entries, reversed_dictionary());
    EXPECT_TRUE(Ls11Archive::parse(bytes));
}

TEST(Ls11Archive, BothMagicsReadTheSameEntries) {
    const Ls11Content contents[] = {
        {bytes_of("stored text"), true},
        {bytes_of("coded coded coded coded text"), false},
        {{}, true},
    };
    const auto big = write_ls11(contents, {.magic = Ls11Magic::BigEndian});
    const auto little = write_ls11(contents, {.magic = Ls11Magic::LittleEndian});
    // The second letter of the magic tells the byte orders apart: "LS11" is big-endian, "Ls11"
    // little-endian.
    EXPECT_EQ(little[1], 's');
    EXPECT_NE(big, little);
    const auto a = Ls11Archive::parse(big);
    const auto b = Ls11Archive::parse(little);
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_FALSE(a->little_endian());
    EXPECT_TRUE(b->little_endian());
    // Sizes and offsets come out equal, so the byte order affects how the numbers are written and
    // not where the data lies.
    EXPECT_EQ(a->entries(), b->entries());
    ASSERT_EQ(a->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a->entry(i), contents[i].bytes);
        EXPECT_EQ(b->entry(i), contents[i].bytes);
    }
}

TEST(Ls11Archive, StoredEntriesAreReturnedAsTheyAre) {
    // 0xE0 0xE1 would also decode, as two eight-bit codes, into two bytes.
    const Bytes data{0xe0, 0xe1};
    ASSERT_EQ(ls11_decode(reversed_dictionary(), data, 2), (Bytes{255 - 14, 255 - 15}));
    // Nothing but the sizes marks an entry as stored: 2 bytes with a declared size of 2 are equal,
    // so they must not go through the decoder.
    const Ls11RawEntry entries[] = {{data, 2}};
    const auto bytes = write_ls11_raw(entries, reversed_dictionary());
    const auto archive = Ls11Archive::parse(bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entry(0), data);
}

TEST(Ls11Archive, EntryErrorsNameTheEntry) {
    // Code 0 takes 2 bits and code 256 takes 16, so the stream fills 3 bytes. That differs from
    // the declared 4, which keeps the entry from being taken as stored.
    Ls11BitWriter w;
    w.code(0);
    w.code(256);
    const Ls11RawEntry entries[] = {{bytes_of("ok"), 2}, {w.finish(), 4}, {bytes_of("fine"), 4}};
    const auto bytes = write_ls11_raw(entries, reversed_dictionary());
    const auto archive = Ls11Archive::parse(bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(archive->entry(1).error().text(),
              "LS11: entry 1: back-reference with distance 0 after 1 bytes");
    // Index 3 equals the number of entries, the first one out of range, and gives an error instead
    // of reading past the directory.
    EXPECT_EQ(archive->entry(3).error().text(), "LS11: no entry 3 (archive has 3)");
    // The archive stays usable after a failed entry.
    EXPECT_EQ(archive->entry(2), bytes_of("fine"));
    EXPECT_EQ(archive->entry(0), bytes_of("ok"));
}

TEST(Ls11Decode, ReadsLiteralsAndBackReferences) {
    const auto d = reversed_dictionary();
    Ls11BitWriter literals;
    literals.code(0);
    literals.code(1);
    EXPECT_EQ(literals.finish(), (Bytes{0x10}));  // 00 01, then zero bits to the byte's end
    // finish is called a second time here and has to give the same byte, so it must leave the
    // writer as it was.
    EXPECT_EQ(ls11_decode(d, literals.finish(), 2), (Bytes{255, 254}));

    Ls11BitWriter repeat;
    repeat.code(7);
    // A code of 256 or more is a back-reference with distance code - 256, and the next code plus 3
    // is its length.
    repeat.code(257);  // distance 1
    repeat.code(2);    // length 5
    // The copy is longer than its distance, so it reads bytes it has just written: 248 once as a
    // literal, then five more times.
    EXPECT_EQ(ls11_decode(d, repeat.finish(), 6), Bytes(6, 248));

    // Codes of every prefix length, up to the longest.
    Ls11BitWriter far;
    Bytes expected;
    // 2 and 5, 6 and 13 are the first and last values of their prefix lengths. A prefix of n bits
    // is followed by n more bits and covers 2^n - 2 to 2^(n+1) - 3, so n = 3 gives 6 to 13.
    for (std::uint64_t v : {2u, 5u, 6u, 13u, 14u, 255u}) {
        far.code(v);
        expected.push_back(d[v]);
    }
    far.code(256 + 6);  // back six bytes
    // The last value with a 15-bit prefix, 65533; plus 3 it makes a copy of 65536 bytes, the count
    // of the loop below.
    far.code((std::uint64_t{1} << 16) - 3);
    for (std::size_t i = 0; i < (std::size_t{1} << 16); ++i)
        expected.push_back(expected[expected.size() - 6]);
    EXPECT_EQ(ls11_decode(d, far.finish(), static_cast<std::uint32_t>(expected.size())), expected);
}

TEST(Ls11Decode, RefusesBrokenStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        std::uint32_t size;
        const char* text;
    };
    const auto stream = [](auto build) {
        Ls11BitWriter w;
        build(w);
        return w.finish();
    };
    // Zero bits that pad the last byte decode like others while output is still owed: code 0 is 2
    // bits, so its one byte holds four of them, hence "4 of 5". In the second case the 8-bit
    // prefix is complete but its 8 further bits are absent.
    const Case cases[] = {
        {"ended", stream([](auto& w) { w.code(0); }), 5, "bit stream ended after 4 of 5 decoded bytes"},
        {"ended inside a code", stream([](auto& w) { w.bits(0b11111110, 8); }), 1,
         "bit stream ended after 0 of 1 decoded bytes"},
        {"empty stream", {}, 1, "bit stream ended after 0 of 1 decoded bytes"},
        {"prefix at the start", stream([](auto& w) { w.bits(0xffffff, 24); }), 1,
         "code prefix too long at bit 0"},
        {"prefix later", stream([](auto& w) {
             // Code 3 takes 4 bits, and the message names bit 4, where the bad prefix begins, not
             // the bit at which reading stopped.
             w.code(3);
             w.bits(0xffffff, 24);
             w.bits(0, 30);
         }),
         3, "code prefix too long at bit 4"},
        {"prefix of a length", stream([](auto& w) {
             w.code(0);
             w.code(257);
             // The 2 bits of code 0 and the 16 of code 257 put the length code at bit 18; its
             // prefix is held to the same limit as other codes.
             w.bits(0xffffff, 24);
         }),
         9, "code prefix too long at bit 18"},
        {"distance 0", stream([](auto& w) {
             w.code(0);
             w.code(256);
         }),
         4, "back-reference with distance 0 after 1 bytes"},
        {"distance too far", stream([](auto& w) {
             w.code(0);
             // Distance 2 with a single byte of output would reach before the start of the buffer.
             w.code(258);
             w.code(0);
         }),
         4, "back-reference distance 2 exceeds the 1 bytes produced"},
        {"overrun", stream([](auto& w) {
             w.code(0);
             w.code(257);
             // 1 byte plus a copy of 5 makes 6, more than the declared 4. The copy is refused and
             // not cut short.
             w.code(2);
         }),
         4, "back-reference of 5 bytes after 1 bytes overruns the declared length 4"},
        {"one byte too many",
         with_tail(stream([](auto& w) {
                       // Both codes fit in the first byte, so decoding is done before the added
                       // one. Unused bits in the last byte are allowed, a whole unused byte is
                       // not.
                       w.code(0);
                       w.code(1);
                   }),
                   {0}),
         2, "only 1 of 2 compressed bytes were consumed"},
        {"nothing to decode", Bytes{0}, 0, "only 0 of 1 compressed bytes were consumed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = ls11_decode(reversed_dictionary(), c.stream, c.size);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().text(), c.text);
    }
}

TEST(Ls11Writer, RoundTripsRandomContentUnderBothMagics) {
    struct Case {
        std::size_t size;
        unsigned alphabet;  // few symbols give long matches, 256 gives almost none
    };
    const Case cases[] = {{2, 256},   {2, 2},      {100, 4}, {4096, 256},
                          {20000, 3}, {70000, 16}, {3, 1},   {50000, 1}};
    for (const auto magic : {Ls11Magic::BigEndian, Ls11Magic::LittleEndian}) {
        std::vector<Ls11Content> contents;
        // Seeds count up from 1 for both magics, so each run sees the same content and a failure
        // can be repeated.
        std::uint64_t seed = 1;
        for (const auto& c : cases) {
            contents.push_back({random_bytes(c.size, seed++, c.alphabet), false});
            contents.push_back({random_bytes(c.size, seed++, c.alphabet), true});
        }
        const auto bytes = write_ls11(contents, {.magic = magic});
        const auto archive = Ls11Archive::parse(bytes);
        ASSERT_TRUE(archive) << archive.error().text();
        ASSERT_EQ(archive->size(), contents.size());
        for (std::size_t i = 0; i < contents.size(); ++i) {
            SCOPED_TRACE(i);
            // A coded entry as long as its content would be read as stored, so this flag is
            // checked next to the bytes, above all for the shortest contents.
            EXPECT_EQ(archive->entries()[i].stored(), contents[i].stored);
            const auto entry = archive->entry(i);
            ASSERT_TRUE(entry) << entry.error().text();
            EXPECT_EQ(*entry, contents[i].bytes);
        }
    }
}

TEST(Ls11Archive, DamagedArchivesFailWithoutHarm) {
    // Every truncation and every single-bit flip of a small archive either parses or is refused;
    // the sanitizers watch that nothing reads or writes out of bounds on the way.
    const Ls11Content contents[] = {
        {random_bytes(40, 7, 3), false},
        {bytes_of("plain"), true},
        {random_bytes(30, 8, 256), false},
    };
    const auto good = write_ls11(contents);
    // A refusal at either stage is a fair outcome here. What is demanded is that an entry which
    // does decode has exactly the size its record declares.
    const auto read_all = [](const Bytes& bytes) {
        const auto archive = Ls11Archive::parse(bytes);
        if (!archive) return;
        for (std::size_t i = 0; i < archive->size(); ++i) {
            const auto entry = archive->entry(i);
            if (entry) {
                EXPECT_EQ(entry->size(), archive->entries()[i].decoded_size);
            }
        }
    };
    // Covers lengths from 0 to one byte short of the full archive.
    for (std::size_t length = 0; length < good.size(); ++length)
        read_all(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        // Starts from a fresh copy each time, so a single bit differs: bit 10, for example, is
        // mask 4 in byte 1.
        Bytes flipped = good;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        read_all(flipped);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::ls11
