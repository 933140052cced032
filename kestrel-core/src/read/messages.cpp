/*
 * Builds the wording of read errors: what was expected, what was found, and how names, strings and
 * numbers appear in the text. The `found_*` functions describe a value, and `invalid_type`,
 * `invalid_value` and `invalid_length` join such a description to an expectation. Strings are
 * quoted with unprintable characters escaped, and floats are written out in full decimal form.
 */
#include "kestrel/read/messages.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "kestrel/text/utf8.hpp"

namespace kestrel::read {

namespace {

// Both ends are inclusive.
struct Range {
    char32_t lo;
    char32_t hi;
};

// Characters that a found text shows as an escape rather than as themselves: controls, separators
// other than the ASCII space, invisible format characters, private use, non-characters, and the
// combining marks that would otherwise attach to the quote or the previous character. Sorted.
constexpr Range kEscaped[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},    {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},    {0x05C4, 0x05C5}, {0x05C7, 0x05C7},
    {0x0600, 0x0605},   {0x0610, 0x061A},   {0x061C, 0x061C},    {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DD},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},    {0x06EA, 0x06ED}, {0x070F, 0x070F},
    {0x0711, 0x0711},   {0x0730, 0x074A},   {0x0E31, 0x0E31},    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1680, 0x1680},   {0x180B, 0x180F},   {0x1AB0, 0x1AFF},    {0x1DC0, 0x1DFF}, {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},    {0x20D0, 0x20F0}, {0x3000, 0x3000},
    {0x302A, 0x302F},   {0x3099, 0x309A},   {0xD800, 0xF8FF},    {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},    {0xFFFE, 0xFFFF}, {0x1D165, 0x1D169},
    {0x1D16D, 0x1D182}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

// Binary search over the half-open index range `lo` to `hi`. It relies on `kEscaped` being sorted
// and free of overlaps, so a new range must go in its proper place or lookups near it will miss.
bool escaped(char32_t c) {
    std::size_t lo = 0;
    std::size_t hi = std::size(kEscaped);
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (c < kEscaped[mid].lo) {
            hi = mid;
        } else if (c > kEscaped[mid].hi) {
            lo = mid + 1;
        } else {
            return true;
        }
    }
    // The last code point of every plane is a non-character.
    return (c & 0xFFFE) == 0xFFFE;
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case U'\0':
            out += "\\0";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'"':
            out += "\\\"";
            return;
        default:
            break;
    }
    if (escaped(c)) {
        fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
        text::append(out, c);
    }
}

}  // namespace

// One name gives `a`, two give `a` or `b`, and three give one of `a`, `b`, `c`, each in backticks.
// An empty list gives an empty string, so callers handle that case before they build a sentence
// around it.
std::string name_list(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    if (names.size() > 2) {
        out = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ", ";
            out += '`';
            out += names[i];
            out += '`';
        }
    }
    return out;
}

std::string missing_field(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> keys) {
    // Without this branch the message would end in a bare "expected", since `name_list` returns
    // nothing for no keys.
    if (keys.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
    return fmt::format("unknown field `{}`, expected {}", key, name_list(keys));
}

std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants) {
    if (variants.empty()) return fmt::format("unknown variant `{}`, there are no variants", text);
    return fmt::format("unknown variant `{}`, expected {}", text, name_list(variants));
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

// Decodes by code point rather than by byte, so multi-byte characters are judged whole. The
// reserve covers the text and two quotes; escapes can make the string grow further.
std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = text::decode(s, i);
        if (!d) {
            // Parsed documents are valid UTF-8; a stray byte still shows as a replacement character.
            out += "\xEF\xBF\xBD";
            // Skips a single byte, so decoding can resume at the next valid character and the loop
            // still ends.
            ++i;
            continue;
        }
        append_escaped(out, d->cp);
        i += d->len;
    }
    out += '"';
    return out;
}

std::string found_string(std::string_view text) {
    return "string " + quote(text);
}

// Takes the decimal text rather than a number, so integers wider than 64 bits can be shown as
// well.
std::string found_integer(std::string_view decimal) {
    return fmt::format("integer `{}`", decimal);
}

std::string found_float(double value) {
    return fmt::format("floating point `{}`", float_text(value));
}

std::string found_datetime(std::string_view text) {
    return "date-time `" + std::string(text) + "`";
}

std::string found_bool(bool value) {
    return value ? "boolean `true`" : "boolean `false`";
}

// Writes the shortest digits that read back as the same double, without an exponent and with at
// least one digit after the point. The scientific form is split into sign, digits and exponent,
// then the point is placed by hand: 1234.5 arrives as `1.2345e+03`, giving digits `12345` and
// exponent 3.
std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc{}) return fmt::format("{}", value);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    // Taking the sign off first leaves only digits and the point before the `e`. Negative zero
    // keeps its sign and becomes `-0.0`.
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    // `std::from_chars` does not accept a leading plus sign, and would leave the exponent at 0.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    if (exponent >= 0) {
        // The scientific form has one digit before the point, so an exponent of 3 means four
        // integer digits.
        auto int_len = static_cast<std::size_t>(exponent) + 1;
        // All digits lie before the point, so zeros fill the gap: 1e21 has one digit and needs 22,
        // which appends 21 zeros and then `.0`.
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    } else {
        out += "0.";
        // The first significant digit stands at decimal place `-exponent`, so one zero fewer goes
        // before it: 0.00123 has exponent -3 and digits `123`, giving two zeros. For 0.5 the
        // exponent is -1 and none are added.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string struct_label(std::string_view name) {
    return fmt::format("struct {}", name);
}

std::string struct_variant_label(std::string_view type, std::string_view variant) {
    return fmt::format("struct variant {}::{}", type, variant);
}

// Only a count of one takes the singular; zero gives "0 elements".
std::string with_elements(std::string_view label, std::size_t count) {
    return fmt::format("{} with {} {}", label, count, count == 1 ? "element" : "elements");
}

std::string elements_in_sequence(std::size_t count) {
    return fmt::format("{} {} in sequence", count, count == 1 ? "element" : "elements");
}

std::string array_of_length(std::size_t count) {
    return fmt::format("an array of length {}", count);
}

}  // namespace kestrel::read
