/*
 * Converts between UTF-8 and the double-byte encodings EUC-KR, Big5 and Shift_JIS, and tidies
 * message text into lines. Both directions go through a "pointer", the index of a character in a
 * code table: decoders compute it from a lead and a trail byte, encoders look it up in a reversed
 * table and split it again. The reversed tables are built on first use and then shared. Decoding
 * never fails but writes U+FFFD for bad bytes, whereas encoding gives up on the whole text at the
 * first character it cannot express.
 */
#include "kestrel/import/text/legacy.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "kestrel/text/utf8.hpp"
#include "text/legacy_tables.hpp"

namespace kestrel::import::text {
namespace {

constexpr char32_t replacement = U'\uFFFD';

void put(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else {
        kestrel::text::append(out, cp);
    }
}

template <class Table>
char32_t lookup(const Table& table, std::size_t pointer) {
    // Zero means "no character", both for a pointer past the table and for an empty slot in it;
    // callers test for it.
    return pointer < table.size() ? static_cast<char32_t>(table[pointer]) : 0;
}

std::string decode_euc_kr(std::span<const std::uint8_t> bytes) {
    std::string out;
    // A two-byte character can grow to three UTF-8 bytes, hence the factor of 3/2.
    out.reserve(bytes.size() * 3 / 2);
    std::uint8_t lead = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (lead != 0) {
            // The lead is cleared before the trail is judged, so a rejected ASCII byte is handled
            // as a fresh byte on the next pass and the loop still moves on. B0 20 gives U+FFFD and
            // a space; B0 FF gives a single U+FFFD.
            const std::uint8_t l = std::exchange(lead, 0);
            if (b >= 0x41 && b <= 0xfe) {
                // Each lead byte owns 190 slots, counted from trail 0x41. B0 A1 gives 47 * 190 +
                // 96 = 9026.
                if (char32_t cp = lookup(tables::euc_kr, std::size_t(l - 0x81) * 190 + (b - 0x41)); cp != 0) {
                    put(out, cp);
                    ++i;
                    continue;
                }
            }
            put(out, replacement);
            if (b >= 0x80) ++i;  // an ASCII byte is read again on its own
            continue;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0x81 && b <= 0xfe) {
            lead = b;
        } else {
            put(out, replacement);
        }
        ++i;
    }
    // Input that stops after a lead byte still yields one replacement character.
    if (lead != 0) put(out, replacement);
    return out;
}

// Four pointers stand for a letter and a combining mark.
std::optional<std::pair<char32_t, char32_t>> big5_pair(std::size_t pointer) {
    // Pointer 1133 is 7 * 157 + 34, which comes from bytes 88 62 and decodes to U+00CA followed by
    // U+0304. The table has one code point per slot, so decode_big5 asks here before it uses
    // lookup.
    switch (pointer) {
        case 1133:
            return std::pair{U'\u00CA', U'\u0304'};
        case 1135:
            return std::pair{U'\u00CA', U'\u030C'};
        case 1164:
            return std::pair{U'\u00EA', U'\u0304'};
        case 1166:
            return std::pair{U'\u00EA', U'\u030C'};
        default:
            return std::nullopt;
    }
}

std::string decode_big5(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::uint8_t lead = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (lead != 0) {
            const std::uint8_t l = std::exchange(lead, 0);
            if ((b >= 0x40 && b <= 0x7e) || (b >= 0xa1 && b <= 0xfe)) {
                // Trail bytes come in two ranges that are joined into 157 slots: 0x40 to 0x7E
                // become 0 to 62, and 0xA1 to 0xFE become 63 to 156. A4 40 gives 35 * 157 + 0 =
                // 5495.
                const std::size_t pointer = std::size_t(l - 0x81) * 157 + (b - (b < 0x7f ? 0x40 : 0x62));
                if (const auto pair = big5_pair(pointer)) {
                    put(out, pair->first);
                    put(out, pair->second);
                    ++i;
                    continue;
                }
                if (char32_t cp = lookup(tables::big5, pointer); cp != 0) {
                    put(out, cp);
                    ++i;
                    continue;
                }
            }
            put(out, replacement);
            if (b >= 0x80) ++i;
            continue;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0x81 && b <= 0xfe) {
            lead = b;
        } else {
            put(out, replacement);
        }
        ++i;
    }
    if (lead != 0) put(out, replacement);
    return out;
}

// Code point to pointer, sorted by code point, one pointer per code point.
using Reverse = std::vector<std::pair<char32_t, std::uint16_t>>;

// `take(pointer)` says whether a pointer may be encoded; `last(cp)` picks the last of several pointers
// of a code point instead of the first.
template <class Table, class Take, class Last>
Reverse build_reverse(const Table& table, Take take, Last last) {
    Reverse r;
    for (std::size_t p = 0; p < table.size(); ++p)
        if (table[p] != 0 && take(p))
            r.emplace_back(static_cast<char32_t>(table[p]), static_cast<std::uint16_t>(p));
    std::sort(r.begin(), r.end());  // by code point, then pointer: a code point's first pointer comes first
    Reverse unique;
    for (std::size_t i = 0; i < r.size();) {
        std::size_t j = i;
        while (j + 1 < r.size() && r[j + 1].first == r[i].first)
            ++j;
        // r[i] to r[j] are the pointers of one code point in ascending order, so the two ends are
        // its first and last pointer. Keeping just one makes the encoder's choice definite.
        unique.push_back(last(r[i].first) ? r[j] : r[i]);
        i = j + 1;
    }
    return unique;
}

std::optional<std::uint16_t> find(const Reverse& r, char32_t cp) {
    // The binary search relies on the order and the uniqueness that build_reverse leaves behind.
    const auto it =
        std::lower_bound(r.begin(), r.end(), cp, [](const auto& e, char32_t c) { return e.first < c; });
    if (it == r.end() || it->first != cp) return std::nullopt;
    return it->second;
}

const Reverse& euc_kr_reverse() {
    // The function-local static is built during the first call, and later calls return the same
    // table. Encoders may therefore keep a reference to it.
    static const Reverse r = build_reverse(
        tables::euc_kr, [](std::size_t) { return true; }, [](char32_t) { return false; });
    return r;
}

const Reverse& big5_reverse() {
    // Pointers below the common range belong to the Hong Kong extension, which the encoder leaves out.
    static const Reverse r = build_reverse(
        tables::big5, [](std::size_t p) { return p >= (0xa1 - 0x81) * 157; },
        [](char32_t cp) {
            // These six code points are encoded with their last pointer, the others with their
            // first.
            return cp == 0x2550 || cp == 0x255e || cp == 0x2561 || cp == 0x256a || cp == 0x5341 ||
                   cp == 0x5345;
        });
    return r;
}

// Skipping 8272 to 8835 means lead bytes ED to EF are never written: 8272 / 188 = 44 and 44 + 0xC1
// = 0xED, while 8835 / 188 = 46 gives 0xEF.
const Reverse& shift_jis_reverse() {
    // Pointers 8272 to 8835 are the vendor duplicates of other rows.
    static const Reverse r = build_reverse(
        tables::jis0208, [](std::size_t p) { return p < 8272 || p > 8835; }, [](char32_t) { return false; });
    return r;
}

// Runs `one` over every scalar value of `text`; `one` appends its bytes or returns false.
template <class One>
std::optional<std::vector<std::uint8_t>> encode_with(std::string_view text, One one) {
    std::vector<std::uint8_t> out;
    // Enough room for the whole result: the encoders here write one byte for ASCII and at most two
    // for a character that takes two or more bytes in UTF-8.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto d = kestrel::text::decode(text, pos);
        // Malformed UTF-8 and an unencodable character both discard the bytes collected so far.
        // Empty text is a success with an empty vector.
        if (!d || !one(d->cp, out)) return std::nullopt;
        pos += d->len;
    }
    return out;
}

void push2(std::vector<std::uint8_t>& out, unsigned a, unsigned b) {
    out.push_back(static_cast<std::uint8_t>(a));
    out.push_back(static_cast<std::uint8_t>(b));
}

}  // namespace

std::string decode_legacy_text(std::span<const std::uint8_t> bytes, bool big5) {
    return big5 ? decode_big5(bytes) : decode_euc_kr(bytes);
}

std::string decode_legacy_field(std::span<const std::uint8_t> field, bool big5) {
    // Cutting at the first zero byte before decoding cannot split a character, because valid trail
    // bytes start at 0x40 or above. A field without a zero byte is used in full.
    const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
    return decode_legacy_text(field.first(static_cast<std::size_t>(nul - field.begin())), big5);
}

std::string decode_halfwidth_kana(std::span<const std::uint8_t> field) {
    std::string out;
    // At most eight bytes are read, fewer if a zero byte comes first.
    for (std::uint8_t b : field.first(std::min<std::size_t>(field.size(), 8))) {
        if (b == 0) break;
        if (b >= 0x20 && b <= 0x7e) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0xa1 && b <= 0xdf) {
            // Maps A1..DF onto U+FF61..U+FF9F, for example B1 to U+FF71. encode_shift_jis holds
            // the inverse.
            put(out, static_cast<char32_t>(b) + 0xfec0);
        } else {
            put(out, replacement);
        }
    }
    return out;
}

namespace {

// A number prefix is any run of "-" followed by at least one ASCII digit, and nothing else.
bool is_number_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == '-')
        ++i;
    // Rejects the empty string and a run of "-" with no digit after it.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Removes the space between a closing bracket and the given particle, so "[검] 을" becomes "[검]을".
// It has to run while the brackets are still in the text, since they mark the places to join. Only
// the bytes of the particle are compared, not what follows them.
void close_up(std::string& piece, std::string_view particle) {
    const std::string from = "] " + std::string(particle);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = piece.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(piece, pos, hit - pos);
        out.push_back(']');
        out.append(particle);
        pos = hit + from.size();
    }
    // A match moves pos by at least the length of `from`, so zero means nothing was found and the
    // piece stays as it is.
    if (pos == 0) return;
    out.append(piece, pos, std::string::npos);
    piece = std::move(out);
}

}  // namespace

std::vector<std::string> message_lines(std::string_view text) {
    static constexpr std::array<std::string_view, 11> particles = {
        "\xec\x9d\x98",              // 의
        "\xec\x9d\x84",              // 을
        "\xeb\xa5\xbc",              // 를
        "\xec\x9d\xb4",              // 이
        "\xea\xb0\x80",              // 가
        "\xec\x9d\x80",              // 은
        "\xeb\x8a\x94",              // 는
        "\xec\x99\x80",              // 와
        "\xea\xb3\xbc",              // 과
        "\xec\x97\x90\xea\xb2\x8c",  // 에게
        "\xec\x97\x90",              // 에
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The last piece, with no line break after it, sets start to size + 1, which ends the loop. CR
    // LF produces an empty piece between the two characters, dropped further down like other empty
    // lines.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view piece = kestrel::text::trim(text.substr(start, end - start));
        start = end + 1;

        if (const std::size_t comma = piece.find(','); comma != std::string_view::npos) {
            // Drops a leading number and its comma: "-1, [검] 을 얻다" goes on as "[검] 을 얻다". A comma
            // after other text leaves the piece whole, and only the first comma is considered.
            if (is_number_prefix(kestrel::text::trim(piece.substr(0, comma))))
                piece = kestrel::text::trim(piece.substr(comma + 1));
        }
        std::string line(piece);
        for (std::string_view particle : particles)
            close_up(line, particle);
        // Erasing single bytes is fine in UTF-8, where ASCII values do not occur inside a
        // multi-byte sequence.
        std::erase_if(line, [](char c) { return c == '[' || c == ']'; });
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::vector<std::uint8_t>> encode_euc_kr(std::string_view text) {
    const Reverse& r = euc_kr_reverse();
    return encode_with(text, [&](char32_t cp, std::vector<std::uint8_t>& out) {
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            return true;
        }
        const auto pointer = find(r, cp);
        if (!pointer) return false;
        // Undoes the pointer formula of decode_euc_kr: 9026 / 190 = 47 and the remainder 96 give
        // B0 A1.
        push2(out, *pointer / 190 + 0x81, *pointer % 190 + 0x41);
        return true;
    });
}

std::optional<std::vector<std::uint8_t>> encode_big5(std::string_view text) {
    const Reverse& r = big5_reverse();
    return encode_with(text, [&](char32_t cp, std::vector<std::uint8_t>& out) {
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            return true;
        }
        const auto pointer = find(r, cp);
        if (!pointer) return false;
        const unsigned trail = *pointer % 157;
        // Slots 0 to 62 go back to trails from 0x40, the rest to trails from 0xA1, since 63 + 0x62
        // = 0xA1. Pointer 5495 becomes A4 40.
        push2(out, *pointer / 157 + 0x81, trail + (trail < 0x3f ? 0x40 : 0x62));
        return true;
    });
}

std::optional<std::vector<std::uint8_t>> encode_shift_jis(std::string_view text) {
    const Reverse& r = shift_jis_reverse();
    return encode_with(text, [&](char32_t cp, std::vector<std::uint8_t>& out) {
        // Unlike the other two encoders, this one also passes U+0080 through as a single byte.
        if (cp <= 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            return true;
        }
        if (cp == 0xa5 || cp == 0x203e) {
            // The yen sign and the overline share the bytes of backslash and tilde, so the result
            // does not tell them apart.
            out.push_back(cp == 0xa5 ? 0x5c : 0x7e);
            return true;
        }
        if (cp >= 0xff61 && cp <= 0xff9f) {
            out.push_back(static_cast<std::uint8_t>(cp - 0xff61 + 0xa1));
            return true;
        }
        const auto pointer = find(r, cp == 0x2212 ? U'\uFF0D' : cp);
        if (!pointer) return false;
        const unsigned lead = *pointer / 188;
        const unsigned trail = *pointer % 188;
        // The offsets step around reserved values. Leads run from 0x81 to 0x9F and resume at 0xE0,
        // which leaves A1 to DF to the single-byte kana above; trails skip 0x7F. Pointer 283 gives
        // lead 1 and trail 95, written as 82 A0.
        push2(out, lead + (lead < 0x1f ? 0x81 : 0xc1), trail + (trail < 0x3f ? 0x40 : 0x41));
        return true;
    });
}

}  // namespace kestrel::import::text
