/*
 * Tests the conversion between UTF-8 and the legacy East Asian encodings in both directions.
 * Decoding never fails: bad input turns into U+FFFD, and the caller picks EUC-KR or Big5 with a
 * flag. Encoding is strict and gives no result at all when one character has no bytes in the
 * target. Between the two stand the helpers for fixed-size fields, half-width kana and message
 * lines. The last test walks whole index tables, working out the expected bytes from pointer
 * arithmetic of its own and, where a decoder is at hand, decoding them again.
 */
#include "kestrel/import/text/legacy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/text/utf8.hpp"
#include "support/ls11_writer.hpp"
#include "text/legacy_tables.hpp"

namespace kestrel::import::text {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using testing::random_bytes;

TEST(DecodeLegacyText, FollowsTheWhatwgDecoders) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool big5;
        const char* text;
    };
    // The cases turn on how many bytes a bad pair uses up. An ASCII trail is given back, so 0xb0
    // '0' yields U+FFFD and then '0'; any other bad trail goes with its lead, so 0xb0 0xff yields
    // one U+FFFD. The four numbered Big5 pointers each give two code points, a letter and a
    // combining mark: 0x88 0x62 is (0x88 - 0x81) * 157 + (0x62 - 0x40) = 1133. A null text marks
    // the case that is checked by its code point's range instead.
    const Case cases[] = {
        {"EUC-KR Hangul", {0xb0, 0xa1, 0xc7, 0xd1}, false, "\xea\xb0\x80\xed\x95\x9c"},  // 가한
        {"EUC-KR ASCII", {'a', '~', 0x7f}, false, "a~\x7f"},
        {"EUC-KR lone lead at the end", {'a', 0xb0}, false, "a\xef\xbf\xbd"},
        {"EUC-KR ASCII trail is read again",
         {0xb0, '0', 'x'},
         false,
         "\xef\xbf\xbd"
         "0x"},
        {"EUC-KR bad trail is taken with its lead", {0xb0, 0xff, 'x'}, false, "\xef\xbf\xbdx"},
        {"EUC-KR bytes that never lead", {0x80, 0xff}, false, "\xef\xbf\xbd\xef\xbf\xbd"},
        {"EUC-KR unmapped pair", {0xc9, 0xa1}, false, "\xef\xbf\xbd"},
        {"Big5 first ideograph", {0xa4, 0x40}, true, "\xe4\xb8\x80"},  // 一
        {"Big5 low trail", {0xa4, 0x7e}, true, "\xe6\x89\x8d"},        // 才
        {"Big5 pointer 1133", {0x88, 0x62}, true, "\xc3\x8a\xcc\x84"},
        {"Big5 pointer 1135", {0x88, 0x64}, true, "\xc3\x8a\xcc\x8c"},
        {"Big5 pointer 1164", {0x88, 0xa3}, true, "\xc3\xaa\xcc\x84"},
        {"Big5 pointer 1166", {0x88, 0xa5}, true, "\xc3\xaa\xcc\x8c"},
        {"Big5 extension beyond the BMP", {0x87, 0x45}, true, nullptr},
        {"Big5 lone lead at the end", {0xa4}, true, "\xef\xbf\xbd"},
        {"Big5 ASCII trail is read again",
         {0xa4, '0'},
         true,
         "\xef\xbf\xbd"
         "0"},
        {"Big5 trail in the gap", {0xa4, 0x80, 'x'}, true, "\xef\xbf\xbdx"},
        {"Big5 bytes that never lead", {0x80, 0xff}, true, "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = decode_legacy_text(c.bytes, c.big5);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        } else {
            // A decoded length equal to the whole text proves that the pair gave exactly one code
            // point, here one above U+FFFF.
            const auto d = kestrel::text::decode(text, 0);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->len, text.size());
            EXPECT_GT(d->cp, 0xffffu);
        }
    }
}

TEST(DecodeLegacyText, TheEncodingFlagAloneChangesTheText) {
    const Bytes bytes{0xb0, 0xa1};
    const auto korean = decode_legacy_text(bytes, false);
    const auto chinese = decode_legacy_text(bytes, true);
    EXPECT_EQ(korean, "\xea\xb0\x80");
    EXPECT_NE(chinese, korean);
    // The pair has to be mapped in Big5 too; a replacement character would also differ from the
    // Korean text and prove nothing.
    EXPECT_EQ(chinese.find("\xef\xbf\xbd"), std::string::npos);
}

TEST(DecodeLegacyText, RandomBytesGiveValidText) {
    // Whatever the bytes, broken pairs included, the result has to be valid UTF-8. The traced seed
    // is what repeats a failing input.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const auto bytes = random_bytes(997, seed);
        EXPECT_TRUE(kestrel::text::is_valid(decode_legacy_text(bytes, false)));
        EXPECT_TRUE(kestrel::text::is_valid(decode_legacy_text(bytes, true)));
    }
}

// A field that fills all its bytes needs no terminator. The last case has a lead byte just before
// the NUL: it becomes U+FFFD and does not pair up with the 0xa1 behind the NUL.
TEST(DecodeLegacyField, StopsAtTheFirstNul) {
    EXPECT_EQ(decode_legacy_field(Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, false), "abcdefgh");
    EXPECT_EQ(decode_legacy_field(Bytes{0, 'b', 'c'}, false), "");
    EXPECT_EQ(decode_legacy_field(Bytes{0xb0, 0xa1, 0, 0xb0, 0xa1}, false), "\xea\xb0\x80");
    EXPECT_EQ(decode_legacy_field(Bytes{'a', 0xb0, 0, 0xa1}, false), "a\xef\xbf\xbd");
}

TEST(DecodeHalfwidthKana, MapsEachByte) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    // Bytes 0xa1 to 0xdf map to U+FF61 to U+FF9F, a fixed distance of 0xFEC0: 0xb1 gives U+FF71.
    // Printable ASCII stays as it is, with 0x5c a backslash and 0x7e a tilde. The neighbours just
    // outside both ranges, 0x1f, 0x7f, 0xa0 and 0xe0, become U+FFFD. Reading ends at a NUL or
    // after eight bytes.
    const Case cases[] = {
        {{0xb1, 0xb2, 0x00, 0xb3}, "\xef\xbd\xb1\xef\xbd\xb2"},
        {{0x80}, "\xef\xbf\xbd"},
        {{0x5c, 0x7e, 0x20}, "\\~ "},
        {{0xa1, 0xdf}, "\xef\xbd\xa1\xef\xbe\x9f"},
        {{0x1f, 0x7f, 0xa0, 0xe0}, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, "ABCDEFGH"},  // eight bytes at most
        {{0x00, 'A'}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decode_halfwidth_kana(c.bytes), c.text);
    }
}

TEST(MessageLines, TidiesEachLine) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> lines;
    };
    // Order matters here. Lines are trimmed before their brackets are removed, so "[ ]" keeps its
    // inner blank, while a line with nothing left is dropped. A number prefix needs at least one
    // digit and ends at the first comma, so "--, text" stays whole and "--3 ,  text, more" keeps
    // its second comma. A single blank between a closing bracket and one of the four particles
    // goes away, since Korean writes a particle against its noun; two blanks, or another word
    // after the bracket, are left alone.
    const Case cases[] = {
        {"CR LF with an empty line", "first\r\n\r\nsecond\r\n", {"first", "second"}},
        {"lone CR and LF", "a\rb\nc", {"a", "b", "c"}},
        {"white space trimmed", " \t a b \xe3\x80\x80", {"a b"}},
        {"number prefix", "12, text", {"text"}},
        {"minus signs and digits", "--3 ,  text, more", {"text, more"}},
        {"empty before the comma", ", text", {", text"}},
        {"only minus signs", "--, text", {"--, text"}},
        {"digits then a letter", "12a, text", {"12a, text"}},
        {"prefix alone", "7,", {}},
        {"particle closes up",
         "[\xec\x9d\xb4\xec\x88\x9c] \xec\x97\x90\xea\xb2\x8c \xea\xb0\x94\xeb\x8b\xa4",
         {"\xec\x9d\xb4\xec\x88\x9c\xec\x97\x90\xea\xb2\x8c \xea\xb0\x94\xeb\x8b\xa4"}},
        {"two blanks stay",
         "[\xec\x9d\xb4\xec\x88\x9c]  \xec\x97\x90\xea\xb2\x8c",
         {"\xec\x9d\xb4\xec\x88\x9c  \xec\x97\x90\xea\xb2\x8c"}},
        {"every particle",
         "[a] \xec\x9d\x98 [b] \xeb\xa5\xbc [c] \xea\xb3\xbc [d] \xec\x97\x90",
         {"a\xec\x9d\x98 b\xeb\xa5\xbc c\xea\xb3\xbc d\xec\x97\x90"}},
        {"no particle after the bracket", "[a] b", {"a b"}},
        {"brackets alone", "[]][", {}},
        {"a blank between brackets", "[ ]", {" "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(message_lines(c.text), c.lines);
    }
}

TEST(EncodeLegacy, EncodesKnownCharactersAndRefusesTheRest) {
    using Out = std::optional<Bytes>;
    EXPECT_EQ(encode_euc_kr("a\xea\xb0\x80"), (Out{{'a', 0xb0, 0xa1}}));
    EXPECT_EQ(encode_big5("\xe4\xb8\x80"), (Out{{0xa4, 0x40}}));
    EXPECT_EQ(encode_big5("\xe2\x95\x90"), (Out{{0xf9, 0xf9}}));       // U+2550: the last of its two pointers
    EXPECT_EQ(encode_big5("\xe5\x8d\x81"), (Out{{0xa4, 0x51}}));       // U+5341 likewise
    EXPECT_EQ(encode_shift_jis("\xe3\x81\x82"), (Out{{0x82, 0xa0}}));  // あ
    // The minus sign U+2212 shares the bytes of its full-width form, and the yen sign and overline
    // take 0x5c and 0x7e. Decoding would therefore not give these characters back.
    EXPECT_EQ(encode_shift_jis("\xe2\x88\x92\xc2\xa5\xe2\x80\xbe\xef\xbd\xb1\xc2\x80"),
              (Out{{0x81, 0x7c, 0x5c, 0x7e, 0xb1, 0x80}}));
    // 纊: its first pointer lies in the left-out rows 89 to 92, so the later one is used.
    EXPECT_EQ(encode_shift_jis("\xe7\xba\x8a"), (Out{{0xfa, 0x5c}}));
    // Empty text encodes to empty bytes, which differs from the missing result of a refused text.
    EXPECT_EQ(encode_euc_kr(""), Out{Bytes{}});

    EXPECT_EQ(encode_euc_kr("\xf0\x9f\x98\x80"), std::nullopt);  // no emoji in any of them
    EXPECT_EQ(encode_big5("\xf0\x9f\x98\x80"), std::nullopt);
    EXPECT_EQ(encode_shift_jis("\xf0\x9f\x98\x80"), std::nullopt);
    EXPECT_EQ(encode_euc_kr("\xc3\xa9"), std::nullopt);         // é
    EXPECT_EQ(encode_big5("\xe4\x8f\xb0"), std::nullopt);       // U+43F0 lives only in the extension rows
    EXPECT_EQ(encode_shift_jis("\xea\xb0\x80"), std::nullopt);  // Hangul
    // One bad byte refuses the whole text; the 'a' before it is not returned.
    EXPECT_EQ(encode_euc_kr("a\xff"), std::nullopt);            // not UTF-8
}

// Every code point of an index encodes to the bytes of its canonical pointer, and those bytes decode
// back to it.
template <class Table, class Canonical, class Encode, class Bytes2>
void check_round_trip(const Table& table, Canonical canonical, Encode encode, Bytes2 bytes_of_pointer,
                      std::optional<bool> big5) {
    // Inverts the index: a table position is a pointer, its value a code point, and 0 marks an
    // unmapped position. Each list comes out in ascending order, which the canonical choices rely
    // on when they take the first or last element.
    std::map<char32_t, std::vector<std::size_t>> pointers;
    for (std::size_t p = 0; p < table.size(); ++p)
        if (table[p] != 0) pointers[static_cast<char32_t>(table[p])].push_back(p);
    std::size_t checked = 0;
    for (const auto& [cp, list] : pointers) {
        const auto want = canonical(cp, list);
        const auto got = encode(kestrel::text::encode(cp));
        // No canonical pointer means that the code point occurs only in positions the encoder
        // leaves out, so it has to refuse it.
        if (!want) {
            EXPECT_EQ(got, std::nullopt) << std::hex << static_cast<std::uint32_t>(cp);
            continue;
        }
        ASSERT_TRUE(got) << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(*got, bytes_of_pointer(*want)) << std::hex << static_cast<std::uint32_t>(cp);
        // The flag picks the decoder for the way back. Shift_JIS passes none, as
        // decode_legacy_text knows just the other two encodings.
        if (big5) {
            EXPECT_EQ(decode_legacy_text(*got, *big5), kestrel::text::encode(cp));
        }
        ++checked;
    }
    // Keeps the test from passing on an empty table or on a canonical choice that refuses
    // everything.
    EXPECT_GT(checked, 7000u);
}

TEST(EncodeLegacy, EveryMappedCodePointEncodesToItsCanonicalBytes) {
    // Builds a canonical choice that takes the lowest pointer accepted by `keep`.
    const auto first = [](auto keep) {
        return [keep](char32_t, const std::vector<std::size_t>& list) -> std::optional<std::size_t> {
            for (std::size_t p : list)
                if (keep(p)) return p;
            return std::nullopt;
        };
    };
    {
        SCOPED_TRACE("EUC-KR");
        check_round_trip(
            tables::euc_kr, first([](std::size_t) { return true; }),
            [](const std::string& t) { return encode_euc_kr(t); },
            [](std::size_t p) {
                // Each lead byte covers 190 trails from 0x41 up. Pointer 9026 is 47 * 190 + 96,
                // giving 0xb0 0xa1.
                return Bytes{std::uint8_t(p / 190 + 0x81), std::uint8_t(p % 190 + 0x41)};
            },
            false);
    }
    {
        SCOPED_TRACE("Big5");
        const auto canonical = [](char32_t cp,
                                  const std::vector<std::size_t>& list) -> std::optional<std::size_t> {
            std::vector<std::size_t> kept;
            // 5024 is 32 * 157, the first pointer of lead byte 0xa1. Lower pointers belong to the
            // extension rows, which decode but are not encoded.
            for (std::size_t p : list)
                if (p >= 5024) kept.push_back(p);
            if (kept.empty()) return std::nullopt;
            // These six code points take their last pointer; the others take their first.
            const bool last =
                cp == 0x2550 || cp == 0x255e || cp == 0x2561 || cp == 0x256a || cp == 0x5341 || cp == 0x5345;
            return last ? kept.back() : kept.front();
        };
        check_round_trip(
            tables::big5, canonical, [](const std::string& t) { return encode_big5(t); },
            [](std::size_t p) {
                const std::size_t trail = p % 157;
                // Trails run from 0x40 to 0x7e and go on at 0xa1, so positions from 0x3f up get
                // the larger offset: 0x3f + 0x62 = 0xa1.
                return Bytes{std::uint8_t(p / 157 + 0x81),
                             std::uint8_t(trail + (trail < 0x3f ? 0x40 : 0x62))};
            },
            true);
    }
    {
        SCOPED_TRACE("Shift_JIS");
        check_round_trip(
            tables::jis0208, first([](std::size_t p) { return p < 8272 || p > 8835; }),
            [](const std::string& t) { return encode_shift_jis(t); },
            [](std::size_t p) {
                // Leads skip 0xa0 to 0xdf, where the single-byte kana lie, and trails skip 0x7f.
                // Pointer 283 is 1 * 188 + 95, giving 0x82 0xa0. The pointers left out above, 8272
                // to 8835, are those of leads 0xed to 0xef.
                const std::size_t lead = p / 188, trail = p % 188;
                return Bytes{std::uint8_t(lead + (lead < 0x1f ? 0x81 : 0xc1)),
                             std::uint8_t(trail + (trail < 0x3f ? 0x40 : 0x41))};
            },
            std::nullopt);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::text
