#pragma once

// How TOML text spells keys and values: quoted strings, bare or quoted keys, glyphs and integers. The
// writer of described records (kestrel/read/write.hpp) builds its documents from these; texts built by
// hand (pack.toml, the tile set, maps) quote with `toml_quote`.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::toml {

// The text as a TOML basic string, quotation marks included: `"` and `\` get a backslash, U+0000 to
// U+001F and U+007F to U+009F become \u and four upper-case hex digits, everything else is copied as its
// UTF-8 bytes (bytes that are no UTF-8 too). For texts built by hand (pack.toml, the tile set, maps).
[[nodiscard]] std::string toml_quote(std::string_view text);

// The appenders below fail, and may leave part of the value appended, on a text that is not valid UTF-8
// or a glyph that is no Unicode scalar value.

// A one-line text quoted as `toml_quote` does; a text holding a line feed as a multi-line basic string:
// `"""`, a line feed, the text with `\` and `"` escaped and the line feeds kept, other controls as
// \uXXXX, then `"""`.
[[nodiscard]] bool append_text(std::string& out, std::string_view text);
// A glyph as a one-character text.
[[nodiscard]] bool append_glyph(std::string& out, char32_t c);
// A key, bare when it is made only of ASCII letters, digits, `_` and `-`, else quoted.
[[nodiscard]] bool append_key(std::string& out, std::string_view key);
// Integers in decimal.
void append_integer(std::string& out, std::int64_t v);
void append_integer(std::string& out, std::uint64_t v);

}  // namespace kestrel::toml
