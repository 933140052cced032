#pragma once

// Unicode case mapping from the tables of the Unicode Character Database, the same on every system and in
// every locale (a Turkish dotless i never comes into it).

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::text {

// The simple lower-case mapping of one character (itself when it has none).
[[nodiscard]] char32_t to_lower(char32_t cp);

// The full upper-case mapping of UTF-8 text, with no language or context rules: a character whose upper
// case is several characters becomes all of them (the sharp s becomes "SS"). None for text that is not
// UTF-8.
[[nodiscard]] std::optional<std::string> to_upper(std::string_view text);

}  // namespace kestrel::text
