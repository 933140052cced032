/*
 * Turns JSON values into text, compact or indented. For a parsed Value, write_tree runs a
 * recursive TreeWriter that writes through a Sink, a buffer held larger than its content and
 * trimmed when the Sink is destroyed. The append functions instead add single pieces to a caller's
 * string, and append_quoted checks UTF-8 there, while text from a parsed tree is taken as valid.
 * OrderedValue goes through its own dump function.
 */
#include "kestrel/json/write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kestrel/json/ordered.hpp"
#include "scan.hpp"

namespace kestrel::json {

namespace {

using namespace std::string_view_literals;

constexpr char kHex[] = "0123456789abcdef";

// Appends at most `max` bytes that `write(char*)` puts down, returning how many it wrote: one size check
// instead of one per piece.
template <class F>
void put(std::string& out, std::size_t max, F&& write) {
    // The size handed to the operation is not used: libstdc++ 12 passes the new capacity there.
    const std::size_t old = out.size();
    // The returned number becomes the string's length, so unused room is cut off: with old = 10,
    // max = 20 and 3 bytes written, the string ends at 13. The callable must not write more than
    // max bytes.
    out.resize_and_overwrite(old + max, [&](char* p, std::size_t) { return old + write(p + old); });
}

// `"text"`, the text needing no escape.
void put_plain_quoted(std::string& out, std::string_view text) {
    put(out, text.size() + 2, [&](char* p) {
        p[0] = '"';
        std::memcpy(p + 1, text.data(), text.size());
        p[text.size() + 1] = '"';
        return text.size() + 2;
    });
}

// The escaped form of a byte that a text cannot hold as it is.
void append_escape(std::string& out, unsigned char c) {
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
        default: {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(u, sizeof u);
        }
    }
}

// The output of the document writer: written through a pointer, with one size check per piece.
class Sink {
  public:
    // Stretches the string over its whole capacity, with at least 256 bytes to spare, so that
    // reserved room can be filled without resizing. Existing content is kept, and writing starts
    // after it.
    explicit Sink(std::string& out) : out_(out) {
        const std::size_t used = out_.size();
        out_.resize(std::max(out_.capacity(), used + 256));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    // A copy would keep its own position in the same string, and the two would overwrite each
    // other.
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    // Cuts the string back to what was written. Until this runs, the string has unused bytes at
    // its end and must not be read as the result.
    ~Sink() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

    // Room for n bytes at the end; advance() keeps what was written there.
    char* room(std::size_t n) {
        // The returned pointer holds until the next call that grows the string, since growing may
        // move the buffer.
        if (static_cast<std::size_t>(end_ - at_) < n) [[unlikely]]
            grow(n);
        return at_;
    }
    void advance(std::size_t n) { at_ += n; }

    void put(char c) {
        *room(1) = c;
        ++at_;
    }
    // The text must not lie inside the output string itself, because room() may move that buffer
    // before the copy.
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        at_ += text.size();
    }
    template <class Int>
    void put_integer(Int v) {
        // 20 characters fit the longest 64-bit values, -9223372036854775808 and
        // 18446744073709551615, so to_chars has no overflow to report.
        char* p = room(20);
        at_ = std::to_chars(p, p + 20, v).ptr;
    }

  private:
    std::string& out_;
    char* at_;
    char* end_;

    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t used = static_cast<std::size_t>(at_ - out_.data());
        // Doubling keeps the number of copies low over many small pieces, and used + n covers one
        // large piece: size 256, used 250 and n = 300 give 550. Both pointers are then set anew,
        // as the buffer may have moved.
        out_.resize(std::max(2 * out_.size(), used + n));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
};

// Whether any of the first n (at most 16) bytes of a text must be escaped.
inline bool short_needs_escape(const char* text, std::size_t n) {
#if defined(__SSE2__)
    // Copied into a full block first, because loading 16 bytes straight from a shorter text would
    // read past its end.
    char buf[16] = {};
    std::memcpy(buf, text, n);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, control), control);
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))), low);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    // The zero padding looks like control characters, so only the low n bits count: for n = 3 the
    // mask is 7.
    return (mask & ((1u << n) - 1)) != 0;
#else
    return detail::skip_unescaped(text, text + n) != text + n;
#endif
}

// Whether the first n (at most 16) bytes of a text are all plain ASCII that needs no escape.
inline bool short_plain(const char* text, std::size_t n) {
#if defined(__SSE2__)
    char buf[16] = {};
    std::memcpy(buf, text, n);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
    // Signed: bytes from 0x80 up count as below 0x20.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    // The padding is again masked out. Unlike short_needs_escape, this also turns down bytes from
    // 0x80 up, so a true result means that no UTF-8 check is needed.
    return (mask & ((1u << n) - 1)) == 0;
#else
    return detail::skip_plain(text, text + n) == text + n;
#endif
}

// A text known to be valid UTF-8 (from a parsed document).
void put_checked_text(Sink& out, std::string_view text) {
    const std::size_t n = text.size();
    // Short texts without escapes, as keys often are, go out with one room check and skip the loop
    // below.
    if (n < 16 && !short_needs_escape(text.data(), n)) {
        char* w = out.room(n + 2);
        w[0] = '"';
        std::memcpy(w + 1, text.data(), n);
        w[n + 1] = '"';
        out.advance(n + 2);
        return;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    out.put('"');
    for (;;) {
        const char* run = p;
        // Alternates between copying a run that needs no escape and writing one escaped character.
        // The run may be empty, as when two quotes follow each other.
        p = detail::skip_unescaped(p, end);
        out.put(std::string_view(run, static_cast<std::size_t>(p - run)));
        if (p == end) break;
        // Steps past the special byte, so the next run starts after it.
        const auto c = static_cast<unsigned char>(*p++);
        const char* form = nullptr;
        switch (c) {
            case '"':
                form = "\\\"";
                break;
            case '\\':
                form = "\\\\";
                break;
            case '\b':
                form = "\\b";
                break;
            case '\t':
                form = "\\t";
                break;
            case '\n':
                form = "\\n";
                break;
            case '\f':
                form = "\\f";
                break;
            case '\r':
                form = "\\r";
                break;
            default:
                break;
        }
        // A null form means a control byte without a two-character escape, which is written with
        // four hex digits instead.
        if (form != nullptr) {
            out.put(std::string_view(form, 2));
        } else {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.put(std::string_view(u, sizeof u));
        }
    }
    out.put('"');
}

// Writes a tree depth first, where depth counts the enclosing containers and sets the indent. Its
// Sink trims the string on destruction, so the text is complete only once the writer is gone.
// Nested values recurse, so stack use grows with nesting.
class TreeWriter {
  public:
    TreeWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    void value(const Value& v, std::size_t depth) {
        switch (v.kind()) {
            case Kind::null:
                out_.put("null"sv);
                return;
            case Kind::boolean:
                out_.put(v.as_bool() ? "true"sv : "false"sv);
                return;
            case Kind::number_unsigned:
                out_.put_integer(v.as_u64());
                return;
            case Kind::number_integer:
                out_.put_integer(v.as_i64());
                return;
            case Kind::number_float: {
                // append_double works on a string and not on a Sink, so the digits pass through a
                // temporary.
                std::string d;
                append_double(d, v.as_double());
                out_.put(d);
                return;
            }
            case Kind::string:
                put_checked_text(out_, v.as_string());
                return;
            case Kind::array: {
                const auto items = v.as_array();
                // Empty containers stay on one line in the indented form too.
                if (items.empty()) {
                    out_.put("[]"sv);
                    return;
                }
                out_.put('[');
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (i > 0) out_.put(',');
                    line(depth + 1);
                    value(items[i], depth + 1);
                }
                // Back at the container's own depth, so the closing bracket lines up with the line
                // that opened it.
                line(depth);
                out_.put(']');
                return;
            }
            case Kind::object: {
                const auto members = v.as_object();
                if (members.empty()) {
                    out_.put("{}"sv);
                    return;
                }
                out_.put('{');
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (i > 0) out_.put(',');
                    line(depth + 1);
                    put_checked_text(out_, members[i].key());
                    out_.put(pretty_ ? ": "sv : ":"sv);
                    value(members[i].value, depth + 1);
                }
                line(depth);
                out_.put('}');
                return;
            }
        }
    }

  private:
    Sink out_;
    bool pretty_;

    void line(std::size_t depth) {
        if (!pretty_) return;
        out_.put('\n');
        // Two spaces per level: depth 3 gives a newline and 6 spaces, and depth 0 the newline
        // alone.
        std::memset(out_.room(2 * depth), ' ', 2 * depth);
        out_.advance(2 * depth);
    }
};

std::string write_tree(const Value& v, bool pretty, std::size_t size_hint) {
    std::string out;
    // Must come before the writer is built, since the Sink sizes itself from the capacity it
    // finds.
    out.reserve(size_hint);
    {
        // The inner scope ends the writer before the return, so that the Sink has trimmed the
        // string by then.
        TreeWriter writer(out, pretty);
        writer.value(v, 0);
    }
    return out;
}

}  // namespace

std::string write_compact(const Value& value) {
    return write_tree(value, false, 0);
}

std::string write_compact(const Document& doc) {
    // The source text's length plus a sixteenth and 16 bytes: 1600 bytes reserve 1716. It is only
    // a hint, and the Sink grows if the output is longer.
    return write_tree(doc.root(), false, doc.text_size() + doc.text_size() / 16 + 16);
}

std::string write_pretty(const Value& value) {
    return write_tree(value, true, 0);
}

// Quotes a text of unknown origin, throwing invalid_argument if it is not valid UTF-8. Short plain
// ASCII goes out at once; other texts are scanned up to the first character that needs an escape,
// and copied whole if there is none.
void append_quoted(std::string& out, std::string_view text) {
    if (text.size() < 16 && short_plain(text.data(), text.size())) {
        put_plain_quoted(out, text);
        return;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    // Most texts need no escape: they are checked first and copied whole.
    for (;;) {
        p = detail::skip_plain(p, end);
        // Stops at the end or at an ASCII byte that needs an escape; a byte from 0x80 up starts a
        // character to validate and step over.
        if (p == end || static_cast<unsigned char>(*p) < 0x80) break;
        const std::size_t n = detail::utf8_length(reinterpret_cast<const unsigned char*>(p),
                                                  reinterpret_cast<const unsigned char*>(end));
        // Nothing has been appended yet at this point, so out is unchanged when this throws.
        if (n == 0) throw std::invalid_argument("a text to write is not valid UTF-8");
        p += n;
    }
    if (p == end) {
        put_plain_quoted(out, text);
        return;
    }
    out.push_back('"');
    // Everything before p has passed the scan above and is copied without a second look.
    out.append(text.data(), p);
    for (;;) {
        const char* run = p;
        p = detail::skip_plain(p, end);
        out.append(run, p);
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t n = detail::utf8_length(reinterpret_cast<const unsigned char*>(p),
                                                      reinterpret_cast<const unsigned char*>(end));
            // The first scan stopped at the first escape, so later characters are validated here.
            // By now the opening quote and part of the text are in out, and they stay there when
            // this throws.
            if (n == 0) throw std::invalid_argument("a text to write is not valid UTF-8");
            out.append(p, n);
            p += n;
        } else {
            append_escape(out, c);
            ++p;
        }
    }
    out.push_back('"');
}

// Appends a key and its colon, after a comma if asked. Plain ASCII keys are written in one step;
// the others go through append_quoted, which escapes and validates them.
void append_member_key(std::string& out, bool comma, std::string_view key) {
    const bool plain =
        key.size() < 16 ? short_plain(key.data(), key.size())
                        : detail::skip_plain(key.data(), key.data() + key.size()) == key.data() + key.size();
    if (!plain) {
        if (comma) out.push_back(',');
        append_quoted(out, key);
        out.push_back(':');
        return;
    }
    // The 4 extra bytes are the comma, two quotes and the colon; without the comma one stays
    // unused and put() cuts it off.
    put(out, key.size() + 4, [&](char* p) {
        char* w = p;
        if (comma) *w++ = ',';
        *w++ = '"';
        std::memcpy(w, key.data(), key.size());
        w += key.size();
        *w++ = '"';
        *w++ = ':';
        return static_cast<std::size_t>(w - p);
    });
}

template <class Int>
static void append_decimal(std::string& out, Int value) {
    put(out, 20, [&](char* p) { return static_cast<std::size_t>(std::to_chars(p, p + 20, value).ptr - p); });
}

void append_integer(std::string& out, std::int64_t value) {
    append_decimal(out, value);
}

void append_integer(std::string& out, std::uint64_t value) {
    append_decimal(out, value);
}

// The shortest digits that read back as the same double, laid out with a decimal point for magnitudes
// from 1e-5 up to below 1e15 ("100.0", "0.001") and in exponent form beyond ("1e+21", "1.5e-07").
void append_double(std::string& out, double value) {
    // JSON has no form for infinity or NaN, so they become null and do not read back as numbers.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) {
        // Zero keeps its sign, so -0.0 survives a round trip.
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char sci[32];
    // Without a precision, to_chars gives the shortest digits that restore the same double. That
    // is at most 17 digits, which fit in digits below.
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    // sci holds [-]d[.ddd]e(+|-)XX.
    const char* p = sci;
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    char digits[20];
    int k = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[k++] = *p;
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
    constexpr int kMinExp = -4;
    constexpr int kMaxExp = 15;
    // A whole number whose digits end at or before the point: 100 has the digit 1 and n = 3, so
    // two zeros are added and then ".0", which marks it as a float.
    if (k <= n && n <= kMaxExp) {
        out.append(digits, static_cast<std::size_t>(k));
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= kMaxExp) {
        out.append(digits, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits + n, static_cast<std::size_t>(k - n));
    } else if (kMinExp < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, static_cast<std::size_t>(k));
    } else {
        // One digit before the point and the rest after it: 1.5e-07 has digits 15 and n = -6, so e
        // is -7.
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        const int e = n - 1;
        out.push_back('e');
        out.push_back(e < 0 ? '-' : '+');
        const int a = e < 0 ? -e : e;
        // Pads the exponent to at least two digits, while three-digit exponents are written in
        // full.
        if (a < 10) out.push_back('0');
        append_decimal(out, a);
    }
}

void json_write_value_field(std::string& out, std::int64_t value) {
    // The leading comma means an earlier member must already stand in the open object.
    out += ",\"value\":";
    append_integer(out, value);
}

std::string write_compact(const OrderedValue& value) {
    // An indent of -1 selects the one-line form, and the strict handler throws on invalid UTF-8
    // instead of replacing it.
    return value.dump(-1, ' ', false, OrderedValue::error_handler_t::strict);
}

std::string write_pretty(const OrderedValue& value) {
    return value.dump(2, ' ', false, OrderedValue::error_handler_t::strict);
}

}  // namespace kestrel::json
