#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/toml/value.hpp"

namespace kestrel::toml {

struct ParseError {
    Span span;
    std::string message;  // "duplicate key", "integer number overflowed", ...
};

// Arrays and tables may nest at most this deep (the root table is level 0); deeper documents fail.
inline constexpr int kMaxNesting = 128;

// Parses a whole TOML 1.1.0 document. The result is the root table; its span starts at byte 0
// (line 1, column 1), which is where errors about the root record point.
//
// Spans: a string's span includes its quotes; an array or inline table runs from its opening to its
// closing bracket; a table defined by a [header] (and each element of an array of tables) has the span of
// its header, brackets included, as does a table first created as the parent of a header. A table
// created by a dotted key has the span of that part of the key. A key span covers the key part of its
// own table: for `a.b = 1` the entry `b` carries the span of `b`, the entry `a` that of `a`.
//
// The text must be valid UTF-8 without a byte-order mark (callers remove one first). Newlines inside
// multi-line strings read as "\n" whether the file uses LF or CRLF. Date-time texts are kept as written
// except that the date/time separator becomes 'T' and a 'z' offset becomes 'Z'.
[[nodiscard]] std::expected<Value, ParseError> parse(std::string_view text);

// Renders an error in the reader's layout:
//   TOML parse error at line L, column C
//   <gutter>|
//   L | <source line>
//   <gutter>|<spaces><carets>
//   <message>
// The gutter is one space more than the digits of L; the marker line has C spaces after "|", then one
// caret per character of the span on that line (at least one, never past the line's end). Line and
// column are found from span.begin in `source`, so only the byte range of the span matters. A CR before
// the line's LF is not shown; bytes that are not valid UTF-8 show as U+FFFD.
// Every line, the last included, ends with "\n": callers strip trailing white space from the result.
std::string render_error(std::string_view source, const Span& span, std::string_view message);

inline std::string render_error(std::string_view source, const ParseError& error) {
    return render_error(source, error.span, error.message);
}

// Renders an error that has no position: the message, then "in `a.b.c`" when the key path is not
// empty. Each line ends with "\n", as above.
std::string render_error(std::string_view message, const std::vector<std::string>& key_path);

}  // namespace kestrel::toml
