#pragma once

// Byte scanning shared by the reader and the writers of JSON text.

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/scan.hpp"

namespace kestrel::json::detail {

using text::detail::is_cont;
using text::detail::utf8_length;

// Bytes that a string copies as they are: everything from 0x20 to 0x7F except the quote and backslash.
inline constexpr std::array<bool, 256> plain_table = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[c] = true;
    t['"'] = false;
    t['\\'] = false;
    return t;
}();

// The first byte at or after p that a string cannot copy as it is (a quote, a backslash, a control
// character or a byte of a multi-byte character), or end.
inline const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A signed comparison: bytes from 0x80 up are negative, so this finds them and the controls.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && plain_table[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// The first byte at or after p that a written text must escape (a quote, a backslash or a control
// character), or end. Bytes from 0x80 up pass: the text is known to be valid UTF-8.
inline const char* skip_unescaped(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // v <= 0x1F as unsigned bytes: max(v, 0x1F) == 0x1F.
        const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, control), control);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low);
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
        ++p;
    }
    return p;
}

}  // namespace kestrel::json::detail
