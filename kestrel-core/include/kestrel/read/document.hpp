#pragma once

// Whole documents: parse a TOML text and read its root table as a described type.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/read/error.hpp"
#include "kestrel/read/reader.hpp"
#include "kestrel/toml/parse.hpp"

namespace kestrel::read {

[[nodiscard]] Error from_parse_error(toml::ParseError error);

// The rendered error with its trailing white space removed, the form in which callers show it.
[[nodiscard]] std::string render_trimmed(const Error& error, std::string_view source);

// The text without a leading UTF-8 byte-order mark.
[[nodiscard]] std::string_view strip_bom(std::string_view text);

// Parses `text` and reads its root table into `out` with `reader`: the error on failure, positioned in
// `text`, syntax errors and reading errors alike. One function for every root type.
[[nodiscard]] std::optional<Error> parse_into(std::string_view text, void* out, detail::TomlRead reader);

// Parses `text` and reads the root table as T. Syntax errors and reading errors alike come back as an
// Error positioned in `text`.
template <class T>
[[nodiscard]] std::expected<T, Error> parse_as(std::string_view text) {
    T out{};
    if (auto e = parse_into(text, &out, &detail::read_as<T>)) return std::unexpected(std::move(*e));
    return out;
}

// For files read without a file name (the art definition files): strips a byte-order mark, reads the
// root as T and gives the rendered error text on failure.
template <class T>
[[nodiscard]] std::expected<T, std::string> from_toml_text(std::string_view text) {
    text = strip_bom(text);
    T out{};
    if (auto e = parse_into(text, &out, &detail::read_as<T>))
        return std::unexpected(render_trimmed(*e, text));
    return out;
}

}  // namespace kestrel::read
