#include "kestrel/json/write.hpp"

#include <charconv>
#include <stdexcept>

#include "kestrel/text/utf8.hpp"

namespace kestrel::json {

// nlohmann's serializer already writes the forms described in the header when ensure_ascii is off and the
// error handler is strict: lower-case \u00XX, raw slash, raw 0x7F and raw non-ASCII, exact integers.
// The tests pin that byte for byte, so an upgrade that changes it is caught.

std::string write_compact(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
}

std::string write_compact(const OrderedValue& value) {
    return value.dump(-1, ' ', false, OrderedValue::error_handler_t::strict);
}

std::string write_pretty(const Value& value) {
    return value.dump(2, ' ', false, Value::error_handler_t::strict);
}

std::string write_pretty(const OrderedValue& value) {
    return value.dump(2, ' ', false, OrderedValue::error_handler_t::strict);
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const auto d = text::decode(text, i);
            if (!d) throw std::invalid_argument("a text to write is not valid UTF-8");
            i += d->len - 1;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.substr(run));
    out.push_back('"');
}

template <class Int>
static void append_decimal(std::string& out, Int value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void append_integer(std::string& out, std::int64_t value) {
    append_decimal(out, value);
}

void append_integer(std::string& out, std::uint64_t value) {
    append_decimal(out, value);
}

void json_write_value_field(std::string& out, std::int64_t value) {
    out += ",\"value\":";
    append_integer(out, value);
}

}  // namespace kestrel::json
