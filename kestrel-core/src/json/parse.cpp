#include "kestrel/json/parse.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/text/utf8.hpp"

namespace kestrel::json {
namespace {

// Bytes that a string copies as they are: everything from 0x20 to 0x7F except the quote and backslash.
constexpr std::array<bool, 256> plain_table = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[c] = true;
    t['"'] = false;
    t['\\'] = false;
    return t;
}();

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

inline bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline bool is_cont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is ill-formed.
inline std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c0 = p[0];
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (c0 >= 0xC2 && c0 <= 0xDF) return left >= 2 && is_cont(p[1]) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char lo = c0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_cont(p[2]) ? 3 : 0;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = c0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_cont(p[2]) && is_cont(p[3]) ? 4 : 0;
    }
    return 0;
}

// A literal whose value a double cannot hold: true when it is too small (it then reads as zero), false
// when it is too large. Decided on the decimal exponent of its first significant digit.
bool underflows(std::string_view literal) {
    std::size_t i = literal[0] == '-' ? 1 : 0;
    const std::size_t int_begin = i;
    while (i < literal.size() && is_digit(literal[i]))
        ++i;
    const std::size_t int_end = i;
    std::size_t frac_begin = i;
    std::size_t frac_end = i;
    if (i < literal.size() && literal[i] == '.') {
        frac_begin = ++i;
        while (i < literal.size() && is_digit(literal[i]))
            ++i;
        frac_end = i;
    }
    long long lead = 0;  // decimal exponent of the first non-zero digit
    bool found = false;
    for (std::size_t k = int_begin; k < int_end && !found; ++k) {
        if (literal[k] != '0') {
            lead = static_cast<long long>(int_end - k) - 1;
            found = true;
        }
    }
    for (std::size_t k = frac_begin; k < frac_end && !found; ++k) {
        if (literal[k] != '0') {
            lead = -static_cast<long long>(k - frac_begin + 1);
            found = true;
        }
    }
    long long exponent = 0;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        bool neg = false;
        if (literal[i] == '+' || literal[i] == '-') neg = literal[i++] == '-';
        for (; i < literal.size(); ++i)
            if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
        if (neg) exponent = -exponent;
    }
    return !found || lead + exponent < 0;
}

struct Frame {
    Value value;
    std::string key;
    bool object;
};

class Parser {
  public:
    Parser(std::string_view text, ParseOptions options)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), options_(options) {}

    std::expected<Value, Error> run() {
        if (!parse_document()) return std::unexpected(make_error());
        return std::move(root_);
    }

  private:
    const char* begin_;
    const char* p_;
    const char* end_;
    ParseOptions options_;
    std::vector<Frame> stack_;
    Value root_;
    const char* fault_at_ = nullptr;
    std::string fault_;

    bool fail(const char* at, std::string message) {
        fault_at_ = at;
        fault_ = std::move(message);
        return false;
    }

    Error make_error() const {
        const std::string_view before(begin_, static_cast<std::size_t>(fault_at_ - begin_));
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        const std::size_t column = text::count_chars(before.substr(line_start)) + 1;
        return Error{fault_, line, column};
    }

    void skip_ws() {
        while (p_ < end_ && is_ws(*p_))
            ++p_;
    }

    bool parse_document() {
        Value v;
        for (;;) {
            // A value starts here.
            skip_ws();
            if (p_ == end_) return fail(p_, "EOF while parsing a value");
            const char c = *p_;
            if (c == '[' || c == '{') {
                if (stack_.size() == max_depth) return fail(p_, "recursion limit exceeded");
                const bool object = c == '{';
                ++p_;
                stack_.push_back(
                    Frame{Value(object ? Value::value_t::object : Value::value_t::array), {}, object});
                skip_ws();
                if (p_ < end_ && *p_ == (object ? '}' : ']')) {
                    ++p_;
                    v = std::move(stack_.back().value);
                    stack_.pop_back();
                } else if (object) {
                    if (!parse_key()) return false;
                    continue;
                } else {
                    if (p_ == end_) return fail(p_, "EOF while parsing a list");
                    continue;
                }
            } else if (!parse_scalar(v)) {
                return false;
            }

            // A value is complete: hand it to its container, closing containers as they end.
            for (;;) {
                if (stack_.empty()) {
                    root_ = std::move(v);
                    skip_ws();
                    if (p_ != end_) return fail(p_, "trailing characters");
                    return true;
                }
                Frame& top = stack_.back();
                if (top.object) {
                    auto& members = top.value.get_ref<Value::object_t&>();
                    // Written texts list their keys sorted, so the end is nearly always the right place.
                    if (members.empty() || members.rbegin()->first < top.key)
                        members.emplace_hint(members.end(), std::move(top.key), std::move(v));
                    else
                        members.insert_or_assign(std::move(top.key), std::move(v));
                } else {
                    top.value.get_ref<Value::array_t&>().push_back(std::move(v));
                }
                skip_ws();
                if (p_ == end_)
                    return fail(p_, top.object ? "EOF while parsing an object" : "EOF while parsing a list");
                const char close = top.object ? '}' : ']';
                if (*p_ == ',') {
                    ++p_;
                    skip_ws();
                    if (p_ < end_ && *p_ == close) return fail(p_, "trailing comma");
                    if (top.object && !parse_key()) return false;
                    break;  // the next element's value
                }
                if (*p_ != close) return fail(p_, top.object ? "expected `,` or `}`" : "expected `,` or `]`");
                ++p_;
                v = std::move(top.value);
                stack_.pop_back();
            }
        }
    }

    bool refuses_repeat(const std::string& key) const {
        if (options_.unique_keys.empty()) return true;
        if (stack_.size() != 1) return false;
        for (std::string_view k : options_.unique_keys)
            if (k == key) return true;
        return false;
    }

    // At the place of a key inside an object; reads the key and its colon into the top frame.
    bool parse_key() {
        if (p_ == end_) return fail(p_, "EOF while parsing an object");
        if (*p_ != '"') return fail(p_, "key must be a string");
        const char* at = p_;
        Frame& top = stack_.back();
        if (!parse_string(top.key)) return false;
        if (options_.duplicate_keys == DuplicateKeys::reject && refuses_repeat(top.key) &&
            top.value.contains(top.key))
            return fail(at, "duplicate field `" + top.key + "`");
        skip_ws();
        if (p_ == end_) return fail(p_, "EOF while parsing an object");
        if (*p_ != ':') return fail(p_, "expected `:`");
        ++p_;
        return true;
    }

    bool parse_scalar(Value& out) {
        switch (*p_) {
            case '"': {
                std::string s;
                if (!parse_string(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case 't':
                if (!parse_word("true")) return false;
                out = Value(true);
                return true;
            case 'f':
                if (!parse_word("false")) return false;
                out = Value(false);
                return true;
            case 'n':
                if (!parse_word("null")) return false;
                out = Value(nullptr);
                return true;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return parse_number(out);
            default:
                return fail(p_, "expected value");
        }
    }

    bool parse_word(std::string_view word) {
        for (char c : word) {
            if (p_ == end_) return fail(p_, "EOF while parsing a value");
            if (*p_ != c) return fail(p_, "expected ident");
            ++p_;
        }
        return true;
    }

    bool parse_number(Value& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !is_digit(*p_)) return fail(p_, "invalid number");
        std::uint64_t magnitude = 0;
        bool too_big = false;
        if (*p_ == '0') {
            ++p_;
            if (p_ < end_ && is_digit(*p_)) return fail(p_, "invalid number");
        } else {
            for (; p_ < end_ && is_digit(*p_); ++p_) {
                const auto d = static_cast<std::uint64_t>(*p_ - '0');
                if (magnitude > (UINT64_MAX - d) / 10) too_big = true;
                magnitude = magnitude * 10 + d;
            }
        }
        bool is_float = false;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return fail(p_, "invalid number");
            while (p_ < end_ && is_digit(*p_))
                ++p_;
            is_float = true;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return fail(p_, "invalid number");
            while (p_ < end_ && is_digit(*p_))
                ++p_;
            is_float = true;
        }
        if (!is_float && !too_big) {
            if (!negative) {
                out = Value(magnitude);
                return true;
            }
            if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
                out = Value(static_cast<std::int64_t>(0 - magnitude));
                return true;
            }
        }
        double d = 0;
        const auto [end, ec] = std::from_chars(start, p_, d);
        if (ec == std::errc::result_out_of_range) {
            if (!underflows(std::string_view(start, static_cast<std::size_t>(p_ - start))))
                return fail(start, "number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc{} || end != p_) {
            return fail(start, "invalid number");  // unreachable: the grammar was checked above
        }
        out = Value(d);
        return true;
    }

    bool parse_hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) return fail(p_, "EOF while parsing a string");
            const int h = hex_value(*p_);
            if (h < 0) return fail(p_, "invalid escape");
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++p_;
        }
        return true;
    }

    // At a backslash inside a string; appends the escaped character.
    bool parse_escape(std::string& out) {
        ++p_;
        if (p_ == end_) return fail(p_, "EOF while parsing a string");
        const char* at = p_;
        switch (*p_++) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u': {
                std::uint32_t cp = 0;
                if (!parse_hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(at, "lone trailing surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        return fail(p_, "lone leading surrogate in hex escape");
                    p_ += 2;
                    const char* low_at = p_;
                    std::uint32_t low = 0;
                    if (!parse_hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail(low_at, "lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                text::append(out, static_cast<char32_t>(cp));
                return true;
            }
            default:
                return fail(at, "invalid escape");
        }
    }

    // At an opening quote; reads the string into out (replacing what it held).
    bool parse_string(std::string& out) {
        out.clear();
        ++p_;
        const char* run = p_;
        for (;;) {
            while (p_ < end_ && plain_table[static_cast<unsigned char>(*p_)])
                ++p_;
            if (p_ == end_) return fail(p_, "EOF while parsing a string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                if (!parse_escape(out)) return false;
                run = p_;
                continue;
            }
            if (c < 0x20) return fail(p_, "control character (\\u0000-\\u001F) found while parsing a string");
            const std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(p_),
                                              reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) return fail(p_, "invalid UTF-8");
            p_ += n;
        }
    }
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text, ParseOptions options) {
    return Parser(text, options).run();
}

}  // namespace kestrel::json
