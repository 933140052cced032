// Feeds arbitrary bytes to the TOML reader and checks what it hands back: errors and spans stay inside
// the text, the incrementally tracked line and column agree with a plain count, and every text of the
// tree and of the rendered error is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kestrel/text/utf8.hpp"
#include "kestrel/toml/parse.hpp"

namespace {

using kestrel::toml::Span;
using kestrel::toml::Value;

std::string_view g_text;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_span(const Span& s) {
    check(s.begin <= s.end && s.end <= g_text.size());
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < s.begin; ++i) {
        if (g_text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    check(s.line == line);
    check(s.column == kestrel::text::count_chars(g_text.substr(line_start, s.begin - line_start)) + 1);
}

void walk(const Value& v, int depth) {
    check(depth <= kestrel::toml::kMaxNesting + 1);
    check_span(v.span());
    switch (v.kind()) {
        case kestrel::toml::Kind::String:
            check(kestrel::text::is_valid(v.as_string()));
            break;
        case kestrel::toml::Kind::Array:
            for (const auto& e : v.as_array())
                walk(e, depth + 1);
            break;
        case kestrel::toml::Kind::Table:
            for (const auto& [key, entry] : v.as_table()) {
                check(kestrel::text::is_valid(key));
                check_span(entry.key_span);
                walk(entry.value, depth + 1);
            }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_text = std::string_view(reinterpret_cast<const char*>(data), size);
    auto result = kestrel::toml::parse(g_text);
    if (!result) {
        const auto& e = result.error();
        check(!e.message.empty());
        check_span(e.span);
        std::string out = kestrel::toml::render_error(g_text, e);
        check(kestrel::text::is_valid(out));
        check(out.starts_with(
            fmt::format("TOML parse error at line {}, column {}\n", e.span.line, e.span.column)));
        return 0;
    }
    walk(result->root(), 0);
    return 0;
}
