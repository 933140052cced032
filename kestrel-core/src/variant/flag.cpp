/*
 * Parses a comparison written as a symbol or a two-letter word, and reads one out of a TOML value.
 * The reader fetches a string, passes it to the parser, and reports unknown text at the value's
 * span.
 */
#include "kestrel/variant/flag.hpp"

#include <fmt/format.h>

#include "kestrel/read/reader.hpp"

namespace kestrel::variant {

namespace {

// Shifts only A to Z and leaves symbols as they are, so one pass serves both `<=` and `LE`.
constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Only one or two characters can match; empty or padded text gives nullopt.
std::optional<Comparison> parse_comparison(std::string_view text) {
    if (text.size() == 1) {
        if (text[0] == '<') return Comparison::Lt;
        if (text[0] == '>') return Comparison::Gt;
        return std::nullopt;
    }
    if (text.size() != 2) return std::nullopt;
    const char pair[2] = {lower(text[0]), lower(text[1])};
    const std::string_view t(pair, 2);
    if (t == "==" || t == "eq") return Comparison::Eq;
    if (t == "!=" || t == "ne") return Comparison::Ne;
    if (t == "lt") return Comparison::Lt;
    if (t == "<=" || t == "le") return Comparison::Le;
    if (t == "gt") return Comparison::Gt;
    if (t == ">=" || t == "ge") return Comparison::Ge;
    return std::nullopt;
}

std::string unknown_comparison(std::string_view text) {
    return fmt::format("unknown comparison `{}`, expected one of ==, !=, <, <=, >, >=", text);
}

}  // namespace kestrel::variant

namespace kestrel::read {

// `out` is assigned only on success. The message quotes `text` as written, not lower-cased.
bool ValueReader<variant::Comparison>::read(const toml::Value& v, variant::Comparison& out, Context& cx) {
    std::string text;
    if (!read_value(v, text, cx)) return false;
    auto cmp = variant::parse_comparison(text);
    if (!cmp) return cx.fail(v.span(), [&] { return variant::unknown_comparison(text); });
    out = *cmp;
    return true;
}

}  // namespace kestrel::read
