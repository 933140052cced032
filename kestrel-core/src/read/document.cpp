/*
 * Parses TOML text, hands the document to a type-erased reader, and renders the errors that
 * result. Rendering needs the same text that was parsed, because a positioned error's span refers
 * into it.
 */
#include "kestrel/read/document.hpp"

#include "kestrel/text/utf8.hpp"

namespace kestrel::read {

std::string render(const Error& error, std::string_view source) {
    if (error.positioned) return toml::render_error(source, error.span, error.message);
    return toml::render_error(error.message, error.path);
}

Error from_parse_error(toml::ParseError error) {
    return Error{std::move(error.message), error.span, true, {}};
}

std::string render_trimmed(const Error& error, std::string_view source) {
    std::string text = render(error, source);
    text.resize(text::trim_end(text).size());
    return text;
}

// An empty result means success. A syntax error returns before the reader runs, so `out` is then
// untouched, while a reader error may leave it partly filled.
std::optional<Error> parse_into(std::string_view text, void* out, detail::TomlRead reader) {
    auto doc = toml::parse(text);
    if (!doc) return from_parse_error(std::move(doc.error()));
    Context cx;
    if (!reader(*doc, out, cx)) return std::move(cx.error);
    return std::nullopt;
}

std::string_view strip_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

}  // namespace kestrel::read
