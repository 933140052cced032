#pragma once

// UTF-8 checks for the byte scanners of the JSON and TOML readers, where a lead byte is already in hand.

#include <cstddef>

namespace kestrel::text::detail {

inline bool is_cont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is ill-formed.
inline std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c0 = p[0];
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (c0 >= 0xC2 && c0 <= 0xDF) return left >= 2 && is_cont(p[1]) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char lo = c0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_cont(p[2]) ? 3 : 0;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = c0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_cont(p[2]) && is_cont(p[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace kestrel::text::detail
