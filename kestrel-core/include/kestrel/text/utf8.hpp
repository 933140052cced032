#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::text {

// One decoded scalar value and the number of bytes it took.
struct Decoded {
    char32_t cp;
    std::size_t len;
};

// Decodes the scalar value starting at `pos`; nullopt on an ill-formed sequence
// (overlong forms, surrogates, values past U+10FFFF and truncated sequences).
std::optional<Decoded> decode(std::string_view s, std::size_t pos);

// For an ill-formed sequence at `pos`: how many bytes one U+FFFD stands for, by Unicode's practice of
// replacing each maximal subpart (a lead byte and the trail bytes that could still have continued it).
std::size_t ill_formed_length(std::string_view s, std::size_t pos);

// Offset of the first byte that does not start a well-formed sequence, or nullopt when all of `s` is valid.
std::optional<std::size_t> first_invalid(std::string_view s);

inline bool is_valid(std::string_view s) {
    return !first_invalid(s).has_value();
}

// Number of scalar values in valid UTF-8 text (an ill-formed byte counts as one).
std::size_t count_chars(std::string_view s);

// Byte offset of the `n`th scalar value (or s.size() when there are fewer).
std::size_t byte_offset_of_char(std::string_view s, std::size_t n);

void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// Strips White_Space scalar values from both ends.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

}  // namespace kestrel::text
