/*
 * Builds the text shown for a TOML error. One overload turns a byte span of the source into a line
 * and column, then prints the source line with carets under the span; the other has no position
 * and names a key path instead. Columns and carets count characters, not bytes, which lines up
 * because an undecodable byte is also printed as one character.
 */
#include <algorithm>

#include "kestrel/text/utf8.hpp"
#include "kestrel/toml/parse.hpp"

namespace kestrel::toml {

namespace {

// Appends `s`, showing each byte that does not start a well-formed sequence as U+FFFD so that the
// rendering is always valid UTF-8; the replacement counts as one character, like the byte it stands for.
void append_shown(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = text::decode(s, i);
        if (d) {
            out.append(s.substr(i, d->len));
            i += d->len;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
}

}  // namespace

std::string render_error(std::string_view source, const Span& span, std::string_view message) {
    // An offset past the end is pulled back to it, so the substr calls below cannot throw.
    std::size_t begin = std::min(span.begin, source.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < begin; ++i) {
        if (source[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t line_end = source.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = source.size();
    if (line_end > line_start && source[line_end - 1] == '\r') --line_end;

    std::size_t column = text::count_chars(source.substr(line_start, begin - line_start)) + 1;
    // A span over several lines is cut at the end of its first. For `a = \r\n` with begin 5,
    // dropping the carriage return has put line_end at 4, before begin; the inner max keeps the
    // upper bound at 5, as clamp needs ordered bounds.
    std::size_t caret_end = std::clamp(span.end, begin, std::max(begin, line_end));
    // An empty span still gets one caret.
    std::size_t carets = std::max<std::size_t>(1, text::count_chars(source.substr(begin, caret_end - begin)));

    std::string number = std::to_string(line);
    std::string gutter(number.size() + 1, ' ');

    std::string out;
    out.reserve(64 + (line_end - line_start) + column + carets + message.size());
    out.append("TOML parse error at line ").append(number).append(", column ").append(std::to_string(column));
    out.append("\n").append(gutter).append("|\n");
    out.append(number).append(" | ");
    if (line_end > line_start) append_shown(out, source.substr(line_start, line_end - line_start));
    out.append("\n").append(gutter).append("|").append(column, ' ').append(carets, '^').append("\n");
    out.append(message).append("\n");
    return out;
}

std::string render_error(std::string_view message, const std::vector<std::string>& key_path) {
    std::string out(message);
    out.append("\n");
    if (!key_path.empty()) {
        out.append("in `");
        for (std::size_t i = 0; i < key_path.size(); ++i) {
            if (i > 0) out.append(".");
            out.append(key_path[i]);
        }
        out.append("`\n");
    }
    return out;
}

}  // namespace kestrel::toml
