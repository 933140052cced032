#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/toml/value.hpp"

namespace kestrel::toml {

struct ParseError {
    Span span;
    std::string message;  // "duplicate key", "integer number overflowed", ...
};

// Parses a whole TOML 1.1.0 document. The result is the root table; its span starts at byte 0
// (line 1, column 1), which is where errors about the root record point.
std::expected<Value, ParseError> parse(std::string_view text);

// Renders an error in the reader's layout:
//   TOML parse error at line L, column C
//   <gutter>|
//   L | <source line>
//   <gutter>|<spaces><carets>
//   <message>
std::string render_error(std::string_view source, const Span& span, std::string_view message);

}  // namespace kestrel::toml
