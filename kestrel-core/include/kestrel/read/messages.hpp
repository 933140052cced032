#pragma once

// The fixed texts of reading errors, shared by every format's reader. Each function returns the whole
// message; the "found" helpers make the part that describes the offending value.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::read {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" (names in the given order); empty for no names.
std::string name_list(std::span<const std::string_view> names);

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown field `k`, expected <keys>", or "..., there are no fields" for a record without fields.
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
// "unknown variant `t`, expected <variants>", or "..., there are no variants".
std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);

// Found phrases.
std::string found_string(std::string_view text);  // string "..." with the text escaped
std::string found_integer(std::string_view decimal);
std::string found_float(double value);
std::string found_bool(bool value);
std::string found_datetime(std::string_view text);  // date-time `1979-05-27`

// A float as shortest round-trip digits without exponent, ".0" added to an integral value
// ("6.0", "0.1", "-0.0", "inf", "NaN").
std::string float_text(double value);

// The text in double quotes, escaped as the found phrases show it.
std::string quote(std::string_view text);

// Expected texts.
std::string struct_label(std::string_view name);  // "struct WeatherChances"
// "struct variant Effect::Status"
std::string struct_variant_label(std::string_view type, std::string_view variant);
// "<label> with 3 elements" ("with 1 element" for one)
std::string with_elements(std::string_view label, std::size_t count);
// "2 elements in sequence" ("1 element in sequence")
std::string elements_in_sequence(std::size_t count);
std::string array_of_length(std::size_t count);  // "an array of length 2"

}  // namespace kestrel::read
