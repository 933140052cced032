/*
 * Appends TOML keys, strings and integers to the caller's string. Quoted forms share append_body,
 * which copies plain text in runs and escapes the rest; the other functions choose the quotes and
 * whether bad UTF-8 is an error. Nothing is rolled back on failure, so after a false result the
 * output may end in a partial string that the caller must discard.
 */
#include "kestrel/toml/write.hpp"

#include <charconv>
#include <system_error>

#include "kestrel/text/utf8.hpp"

namespace kestrel::toml {

namespace {

void append_escape(std::string& out, char32_t c) {
    constexpr char hex[] = "0123456789ABCDEF";
    const char digits[] = {'\\',        'u', hex[(c >> 12) & 0xF], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF],
                           hex[c & 0xF]};
    out.append(digits, sizeof digits);
}

// Appends the inside of a basic string. `keep_lf` keeps line feeds as they are (the multi-line form).
// Bytes that are no UTF-8 fail when `strict`, else they are copied.
bool append_body(std::string& out, std::string_view s, bool keep_lf, bool strict) {
    std::size_t start = 0;  // the first byte not yet copied
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            const bool plain = (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) || (c == '\n' && keep_lf);
            if (plain) {
                ++i;
                continue;
            }
            // Flushes the pending run before the escape. For `a"b` this copies `a`, then `\"` is
            // written and start moves to 2, so the final append copies `b`.
            out.append(s.substr(start, i - start));
            if (c == '"') {
                out.append("\\\"");
            } else if (c == '\\') {
                out.append("\\\\");
            } else {
                append_escape(out, c);
            }
            start = ++i;
            continue;
        }
        const auto d = text::decode(s, i);
        // When not strict, the bad byte just stays in the pending run and is copied with it.
        if (!d) {
            if (strict) return false;
            ++i;
            continue;
        }
        if (d->cp <= 0x9F) {
            out.append(s.substr(start, i - start));
            append_escape(out, d->cp);
            i += d->len;
            start = i;
            continue;
        }
        i += d->len;
    }
    out.append(s.substr(start));
    return true;
}

// A one-line basic string, line feeds escaped too.
bool append_line(std::string& out, std::string_view text) {
    out.push_back('"');
    if (!append_body(out, text, false, true)) return false;
    out.push_back('"');
    return true;
}

bool is_bare_key(std::string_view key) {
    // An empty key has no bare form and is written as `""`.
    if (key.empty()) return false;
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

template <class I>
void append_decimal(std::string& out, I v) {
    // The longest 64-bit values, signed or unsigned, take 20 characters, so the conversion cannot
    // run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

// A key such as `a.b` is quoted, since a bare dot would split it into two keys.
bool append_key(std::string& out, std::string_view key) {
    if (is_bare_key(key)) {
        out.append(key);
        return true;
    }
    return append_line(out, key);
}

std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    (void)append_body(out, text, false, false);
    out.push_back('"');
    return out;
}

bool append_text(std::string& out, std::string_view text) {
    if (text.find('\n') == std::string_view::npos) return append_line(out, text);
    out.append("\"\"\"\n");
    if (!append_body(out, text, true, true)) return false;
    out.append("\"\"\"");
    return true;
}

bool append_glyph(std::string& out, char32_t c) {
    // Surrogates and values past the Unicode range have no UTF-8 form; they are refused before
    // anything is appended.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    std::string one;
    text::append(one, c);
    return append_line(out, one);
}

void append_integer(std::string& out, std::int64_t v) {
    append_decimal(out, v);
}

void append_integer(std::string& out, std::uint64_t v) {
    append_decimal(out, v);
}

}  // namespace kestrel::toml
