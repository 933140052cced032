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
    if (key.empty()) return false;
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool append_key(std::string& out, std::string_view key) {
    if (is_bare_key(key)) {
        out.append(key);
        return true;
    }
    return append_line(out, key);
}

template <class I>
void append_decimal(std::string& out, I v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    (void)append_body(out, text, false, false);
    out.push_back('"');
    return out;
}

namespace detail {

bool append_text(std::string& out, std::string_view text) {
    if (text.find('\n') == std::string_view::npos) return append_line(out, text);
    out.append("\"\"\"\n");
    if (!append_body(out, text, true, true)) return false;
    out.append("\"\"\"");
    return true;
}

bool append_glyph(std::string& out, char32_t c) {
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

void append_pos(std::string& out, const map::Pos& p) {
    out.push_back('[');
    append_decimal(out, p.x);
    out.append(", ");
    append_decimal(out, p.y);
    out.push_back(']');
}

void DocWriter::header(bool entry) {
    if (!out_.empty()) out_.push_back('\n');
    out_.append(entry ? "[[" : "[");
    out_.append(path_);
    out_.append(entry ? "]]\n" : "]\n");
}

void DocWriter::flush_header() {
    if (!pending_) return;
    pending_ = false;
    header(false);
}

bool DocWriter::line_key(std::string_view key) {
    flush_header();
    if (!append_key(out_, key)) return false;
    out_.append(" = ");
    return true;
}

bool DocWriter::plain(std::string_view key, AppendFn append, const void* value) {
    if (!line_key(key) || !append(out_, value)) return false;
    out_.push_back('\n');
    return true;
}

bool DocWriter::plain_text(std::string_view key, std::string_view text) {
    if (!line_key(key) || !append_text(out_, text)) return false;
    out_.push_back('\n');
    return true;
}

bool DocWriter::empty_array(std::string_view key) {
    if (!line_key(key)) return false;
    out_.append("[]\n");
    return true;
}

bool DocWriter::enter(std::string_view key) {
    // Nested tables come after all of a table's plain keys: a header still waiting now belongs to a table
    // that holds only nested tables, which is left to them.
    pending_ = false;
    if (!path_.empty()) path_.push_back('.');
    return append_key(path_, key);
}

bool DocWriter::sub_table(std::string_view key, BodyFn body, const void* object) {
    const std::size_t mark = path_.size();
    if (!enter(key)) return false;
    pending_ = true;
    const bool ok = body(*this, Pass::plain, object) && body(*this, Pass::nested, object);
    // Neither a plain key nor a nested table: the header alone.
    flush_header();
    path_.resize(mark);
    return ok;
}

bool DocWriter::entries(std::string_view key, BodyFn body, const void* first, std::size_t count,
                        std::size_t stride) {
    const std::size_t mark = path_.size();
    if (!enter(key)) return false;
    const auto* at = static_cast<const unsigned char*>(first);
    for (std::size_t i = 0; i < count; ++i, at += stride) {
        header(true);
        if (!body(*this, Pass::plain, at) || !body(*this, Pass::nested, at)) return false;
        pending_ = false;
    }
    path_.resize(mark);
    return true;
}

bool write_fields(DocWriter& w, Pass pass, const void* object, const read::FieldSet& set,
                  const ItemFn* items) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        const read::FieldInfo& f = set.fields[i];
        if (f.flags != 0 && read::omitted(f, object)) continue;
        const void* member = f.member_of(object);
        if (f.symbol != nullptr) {
            if (pass == Pass::plain && !w.plain_text(f.key, f.symbol(member))) return false;
            continue;
        }
        if (!items[i](w, pass, f.key, member)) return false;
    }
    return true;
}

bool write_tagged(DocWriter& w, Pass pass, const void* object, const TomlVariants& variants) {
    const std::size_t i = variants.index(object);
    if (pass == Pass::plain && !w.plain_text(variants.set->tag_key, variants.set->tags[i])) return false;
    const TomlAlt& alt = variants.alts[i];
    return write_fields(w, pass, variants.content(object, i), *alt.fields, alt.items);
}

std::expected<std::string, std::string> write_document(BodyFn body, const void* object) {
    std::string out;
    DocWriter w(out);
    if (!body(w, Pass::plain, object) || !body(w, Pass::nested, object))
        return std::unexpected(std::string(kWriteError));
    return out;
}

}  // namespace detail

}  // namespace kestrel::toml
