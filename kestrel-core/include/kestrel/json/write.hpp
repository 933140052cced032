#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrel/json/value.hpp"

namespace kestrel::json {

// Writers of JSON text. Both forms escape a text the same way: `"` and `\` get a backslash; 0x08, 0x09,
// 0x0A, 0x0C and 0x0D are \b \t \n \f \r; every other byte below 0x20 is \u00XX in lower-case hex; all
// else (the slash, 0x7F, U+2028, Korean text) is copied as its UTF-8 bytes. Integers are plain decimal
// over the whole signed and unsigned 64-bit ranges. Floats (no saved record holds one) are written in
// their shortest round-trip form with a decimal point or exponent, so they read back as floats; a
// non-finite float has no JSON form and is written as null.
//
// Every text must be valid UTF-8. All texts come from checked input (the JSON and TOML readers and the
// script compiler refuse invalid UTF-8), so a violation is a programming fault: append_quoted (and so the
// record writer) throws std::invalid_argument rather than writing a text that no reader would take back
// or papering over it with replacement characters. The texts of a parsed document were checked by the
// reader. Documents in member order (kestrel/json/ordered.hpp) have writers of the same forms.

// Compact form: no white space outside texts. Objects list their keys in ascending byte order.
std::string write_compact(const Value& value);
// The whole document (its compact text is about as long as the text it was read from).
std::string write_compact(const Document& doc);

// Pretty form: each member of a non-empty array or object on its own line, indented two spaces per
// level; a member of an object is the key, a colon, a space and the value; an empty array is `[]` and an
// empty object `{}`. No line feed after the last closing bracket: callers that want one add it.
std::string write_pretty(const Value& value);
inline std::string write_pretty(const Document& doc) {
    return write_pretty(doc.root());
}

// Pieces for texts that are built by hand, with the same rules as above.
void append_quoted(std::string& out, std::string_view text);
// `"key":` for a member of an object, after a comma when `comma`.
void append_member_key(std::string& out, bool comma, std::string_view key);
void append_integer(std::string& out, std::int64_t value);
void append_integer(std::string& out, std::uint64_t value);
// The float form above (null when not finite).
void append_double(std::string& out, double value);

// Appends `,"value":N`: the value member that follows the other members of a scene command.
void json_write_value_field(std::string& out, std::int64_t value);

}  // namespace kestrel::json
