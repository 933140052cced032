#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "kestrel/json/value.hpp"

namespace kestrel::json {

// Arrays and objects nest at most this deep; opening one more fails with "recursion limit exceeded".
inline constexpr std::size_t max_depth = 127;

enum class DuplicateKeys : unsigned char {
    keep_last,  // saves: the last value of a repeated key stays, earlier ones are dropped unread
    reject,     // settings and manifests: a repeated key fails with "duplicate field `k`"
};

struct ParseOptions {
    DuplicateKeys duplicate_keys = DuplicateKeys::keep_last;
    // With `reject`: when not empty, only these keys of the outermost object are refused when repeated
    // (a record's own fields); every other repeat keeps its last value. Empty: every repeat is refused.
    std::span<const std::string_view> unique_keys{};
};

// Parses one whole JSON text (RFC 8259, strictly: no comments, no trailing commas, no byte-order mark,
// valid UTF-8 only, nothing but white space after the value).
//
// Numbers: an integer literal (no fraction, no exponent) is unsigned when it has no minus sign and fits
// 64 bits, signed when it has one, is not zero and fits 64 bits; every other number, "-0" included, is a
// double. Integers never pass through a double. A number too large for a double fails with
// "number out of range"; one too small becomes zero.
//
// The error carries the position of the offending character (for a text that ends early, the position
// just past its end). Never recurses, so any input is safe.
[[nodiscard]] std::expected<Value, Error> parse(std::string_view text, ParseOptions options = {});

}  // namespace kestrel::json
