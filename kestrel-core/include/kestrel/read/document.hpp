#pragma once

// Whole documents: parse a TOML text and read its root table as a described type.

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/read/error.hpp"
#include "kestrel/read/reader.hpp"
#include "kestrel/toml/parse.hpp"

namespace kestrel::read {

Error from_parse_error(toml::ParseError error);

// The rendered error with its trailing white space removed, the form in which callers show it.
std::string render_trimmed(const Error& error, std::string_view source);

// The text without a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);

// Parses `text` and reads the root table as T. Syntax errors and reading errors alike come back as an
// Error positioned in `text`.
template <class T>
std::expected<T, Error> parse_as(std::string_view text) {
    auto doc = toml::parse(text);
    if (!doc) return std::unexpected(from_parse_error(std::move(doc.error())));
    return read<T>(*doc);
}

// For files read without a file name (the art definition files): strips a byte-order mark, reads the
// root as T and gives the rendered error text on failure.
template <class T>
std::expected<T, std::string> from_toml_text(std::string_view text) {
    text = strip_bom(text);
    auto r = parse_as<T>(text);
    if (!r) return std::unexpected(render_trimmed(r.error(), text));
    return std::move(*r);
}

}  // namespace kestrel::read
