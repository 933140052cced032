/*
 * Decodes, checks, measures and trims UTF-8 held in byte strings. decode is the base: it accepts
 * one well-formed sequence at a position or returns none, and the scanning functions advance by
 * the length it reports. They differ on malformed bytes: first_invalid stops there, the counting
 * functions take each such byte as one character, and trimming keeps it. The trim functions return
 * views into their argument, so that text must outlive the result.
 */
#include "kestrel/text/utf8.hpp"

namespace kestrel::text {

std::optional<Decoded> decode(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return std::nullopt;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c0 = b(pos);
    if (c0 < 0x80) return Decoded{c0, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so no
    // branch takes them.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2, cp = c0 & 0x1F, min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3, cp = c0 & 0x0F, min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4, cp = c0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + len > s.size()) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char c = b(pos + i);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // min rejects overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, len};
}

// Counts the bytes at pos that begin a sequence correctly before it breaks off: E2 82 41 gives 2,
// ED A0 80 gives 1. The caller must pass a pos inside s, as the first byte is read without a
// check.
std::size_t ill_formed_length(std::string_view s, std::size_t pos) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c0 = b(pos);
    std::size_t len = 0;
    unsigned char low = 0x80;  // the range of the second byte, which the lead byte narrows
    unsigned char high = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        if (c0 == 0xE0) low = 0xA0;
        if (c0 == 0xED) high = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        if (c0 == 0xF0) low = 0x90;
        if (c0 == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    std::size_t taken = 1;
    while (taken < len && pos + taken < s.size()) {
        const unsigned char c = b(pos + taken);
        if (taken == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) break;
        ++taken;
    }
    return taken;
}

std::optional<std::size_t> first_invalid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        auto d = decode(s, i);
        if (!d) return i;
        i += d->len;
    }
    return std::nullopt;
}

std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = decode(s, i);
        i += d ? d->len : 1;
        ++n;
    }
    return n;
}

// Counts as count_chars does, so offsets and counts agree: two characters into `aéb` is byte 3.
// When s has fewer than n characters the result is s.size().
std::size_t byte_offset_of_char(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (i < s.size() && n > 0) {
        auto d = decode(s, i);
        i += d ? d->len : 1;
        --n;
    }
    return i;
}

// The value is not checked, so the caller must pass a scalar value, not a surrogate. U+00E9
// becomes C3 A9.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string s;
    append(s, cp);
    return s;
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // Ends at U+200A, so the zero-width space U+200B is not white space here.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = decode(s, i);
        if (!d || !is_white_space(d->cp)) break;
        i += d->len;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        // Step back to the start of the last scalar value.
        std::size_t start = end - 1;
        // At most four bytes are looked at, the longest sequence there is.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        auto d = decode(s, start);
        // The length test catches stray continuation bytes: in 20 80 the space decodes with length
        // 1 but ends before `end`, so nothing is cut.
        if (!d || start + d->len != end || !is_white_space(d->cp)) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
    return trim_end(trim_start(s));
}

}  // namespace kestrel::text
