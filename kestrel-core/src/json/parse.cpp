/*
 * Turns JSON text into a Document in one forward pass, without recursion. parse_document keeps the
 * open containers as frames on stack_, while their entries gather on items_ and members_, which
 * all nesting levels share. Closing a container copies its entries into the arena, cuts the shared
 * vector back to the frame's base and hands the finished value to the container around it. Small
 * integers and short texts live in the value's own bits; longer ones point to arena blocks. On an
 * error, fail notes place and message, false travels up to run, and make_error works out line and
 * column.
 */
#include "kestrel/json/parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "kestrel/text/utf8.hpp"
#include "scan.hpp"

namespace kestrel::json {

namespace detail {
namespace {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The four characters JSON allows between tokens; a form feed, for one, is not skipped.
inline bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Gives -1 for a character that is no hex digit, which parse_hex4 reports as an invalid escape.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
            // The power of ten of this digit: in `250` the 2 has two digits after it, so lead is 3
            // - 0 - 1 = 2.
            lead = static_cast<long long>(int_end - k) - 1;
            found = true;
        }
    }
    for (std::size_t k = frac_begin; k < frac_end && !found; ++k) {
        if (literal[k] != '0') {
            // In `0.004` the 4 stands at position 2 of the fraction, so lead is -(2 + 1) = -3.
            lead = -static_cast<long long>(k - frac_begin + 1);
            found = true;
        }
    }
    long long exponent = 0;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        bool neg = false;
        if (literal[i] == '+' || literal[i] == '-') neg = literal[i++] == '-';
        // Further digits are ignored once the exponent has reached 10^12, so a long run of them
        // cannot overflow it.
        for (; i < literal.size(); ++i)
            if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
        if (neg) exponent = -exponent;
    }
    // Without a non-zero digit the value is zero. Otherwise the sign decides: `1e-400` gives -400
    // and is too small, `1e400` gives 400 and is too large. This only means something for a
    // literal already known to be out of range, as `0.5` would give true as well.
    return !found || lead + exponent < 0;
}

}  // namespace

// Builds a document while reading its text: open arrays and objects gather their elements on stacks that
// outlive each container, and a closed one is copied into the arena at its final size.
class Builder {
  public:
    Builder(std::string_view text, ParseOptions options)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), options_(options) {
        // Small documents take a small first chunk; large ones start with a larger one.
        const std::size_t first = std::clamp<std::size_t>(Arena::round8(text.size()), 256, 64 * 1024);
        // The document holds the arena, and arena_ is just a second pointer to it for allocating.
        // run moves the document out, so a Builder serves for one parse.
        doc_.arena_ = new Arena(first);
        doc_.text_size_ = text.size();
        arena_ = doc_.arena_;
    }

    std::expected<Document, Error> run() {
        if (!parse_document()) return std::unexpected(make_error());
        return std::move(doc_);
    }

  private:
    struct Frame {
        std::size_t base = 0;  // where this container's entries start on items_ or members_
        bool object = false;
        bool sorted = true;    // every key so far after the one before it
        bool repeats = false;  // a key equal to the one before it
        // The keys of an object read so far, once a repeated key must be refused and the keys are no
        // longer in order (rare: written texts sort their keys).
        std::unique_ptr<std::unordered_set<std::string>> seen;
    };

    const char* begin_;
    const char* p_;
    const char* end_;
    ParseOptions options_;
    Document doc_;
    Arena* arena_;
    std::vector<Frame> stack_;
    std::vector<Value> items_;
    std::vector<Member> members_;
    // Text of a string with escapes while it is decoded. It is reused from string to string; text
    // copies the result out before the next one overwrites it.
    std::string scratch_;
    // Set by fail. make_error measures from begin_ to here, so it may run only after a failure.
    const char* fault_at_ = nullptr;
    std::string fault_;

    // ---- values --------------------------------------------------------------------------------------

    static Value from_bits(std::uint64_t bits) {
        Value v;
        v.bits_ = bits;
        return v;
    }
    // The tag is merged into the address itself, so p must be aligned well enough to leave those
    // bits clear.
    static Value pointer_value(const void* p, std::uint64_t tag) {
        return from_bits(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) | tag);
    }

    // Stores a number that does not go into the value's own bits. Only the argument that matches
    // kind is used; callers pass 0 for the others.
    Value boxed(Kind kind, std::uint64_t u, std::int64_t i, double d) {
        auto* b = static_cast<BoxedNumber*>(arena_->allocate(sizeof(BoxedNumber)));
        b->kind = kind;
        if (kind == Kind::number_unsigned) {
            b->u = u;
        } else if (kind == Kind::number_integer) {
            b->i = i;
        } else {
            b->d = d;
        }
        return pointer_value(b, Value::kBoxed);
    }

    // Three of the 64 bits go to the tag, which leaves 61 for a signed number: from -2^60 to 2^60
    // - 1.
    static constexpr std::int64_t kSmallMax = (std::int64_t{1} << 60) - 1;
    static constexpr std::int64_t kSmallMin = -(std::int64_t{1} << 60);

    static Value small(std::int64_t x) {
        // The shift is done on the unsigned form, so negative numbers lose only copies of their
        // sign bit. For example, 5 becomes 40 with the tag in the low three bits.
        return from_bits((static_cast<std::uint64_t>(x) << 3) | Value::kSmall);
    }

    Value unsigned_value(std::uint64_t u) {
        // 2^60 is the first number that needs a block.
        if (u <= static_cast<std::uint64_t>(kSmallMax)) return small(static_cast<std::int64_t>(u));
        return boxed(Kind::number_unsigned, u, 0, 0);
    }
    Value signed_value(std::int64_t i) {
        // Only the lower bound is tested, because parse_number comes here with negative numbers
        // alone.
        if (i >= kSmallMin) return small(i);
        return boxed(Kind::number_integer, 0, i, 0);
    }

    // Puts the length from bit 3 upward and the bytes from kShortOffset on, all inside the eight
    // bytes of the value. n must be at most 7, which text ensures; bytes not used stay zero.
    static Value short_text(const char* s, std::size_t n) {
        std::uint64_t bits = 0;
        std::memcpy(reinterpret_cast<char*>(&bits) + Value::kShortOffset, s, n);
        return from_bits(bits | (static_cast<std::uint64_t>(n) << 3) | Value::kShort);
    }

    Value text(const char* s, std::size_t n) {
        if (n <= 7) return short_text(s, n);
        // The size field of the block has 32 bits. A text beyond that leaves parse as an
        // exception, not as an Error; the closing functions below do the same for their counts.
        if (n > UINT32_MAX) throw std::bad_alloc();
        auto* t = static_cast<TextBlock*>(arena_->allocate(Arena::round8(offsetof(TextBlock, bytes) + n)));
        t->size = static_cast<std::uint32_t>(n);
        std::memcpy(t->bytes, s, n);
        return pointer_value(t, Value::kString);
    }

    // The elements go directly behind the header. Cutting items_ back to base puts the elements of
    // the enclosing array on top again, ready for this array to be pushed after them. An empty
    // array still gets a block, with size 0.
    Value close_array(std::size_t base) {
        const std::size_t n = items_.size() - base;
        if (n > UINT32_MAX) throw std::bad_alloc();
        auto* a = static_cast<ArrayBlock*>(arena_->allocate(sizeof(ArrayBlock) + n * sizeof(Value)));
        a->size = static_cast<std::uint32_t>(n);
        a->unused = 0;
        if (n != 0) std::memcpy(static_cast<void*>(a + 1), items_.data() + base, n * sizeof(Value));
        items_.resize(base);
        return pointer_value(a, Value::kArray);
    }

    Value close_object(const Frame& f) {
        Member* first = members_.data() + f.base;
        std::size_t n = members_.size() - f.base;
        if (!f.sorted) {
            // Stable, so equal keys stay in the order they were read and the loop below can keep
            // the last. Keys b, a, b with values 1, 2, 3 sort to a 2, b 1, b 3 and end as a 2, b
            // 3.
            std::stable_sort(first, first + n,
                             [](const Member& a, const Member& b) { return a.key() < b.key(); });
        }
        // Equal keys are neighbours by now, after sorting or because they were read one after the
        // other, so comparing with the last one kept is enough. Objects with strictly rising keys
        // skip both passes.
        if (!f.sorted || f.repeats) {
            // Of each run of equal keys the last one read stays.
            std::size_t w = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (w > 0 && first[w - 1].key() == first[i].key()) {
                    first[w - 1] = first[i];
                } else {
                    first[w++] = first[i];
                }
            }
            n = w;
        }
        if (n > UINT32_MAX) throw std::bad_alloc();
        auto* o = static_cast<ObjectBlock*>(arena_->allocate(sizeof(ObjectBlock) + n * sizeof(Member)));
        o->size = static_cast<std::uint32_t>(n);
        o->unused = 0;
        if (n != 0) std::memcpy(static_cast<void*>(o + 1), first, n * sizeof(Member));
        members_.resize(f.base);
        return pointer_value(o, Value::kObject);
    }

    // ---- errors -------------------------------------------------------------------------------------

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

    // ---- structure ----------------------------------------------------------------------------------

    bool parse_document() {
        Value v;
        for (;;) {
            // A value starts here.
            skip_ws();
            if (p_ == end_) return fail(p_, "EOF while parsing a value");
            const char c = *p_;
            if (c == '[' || c == '{') {
                // Tested before the frame is added, so max_depth containers may be open at once
                // and the next opening bracket fails.
                if (stack_.size() == max_depth) return fail(p_, "recursion limit exceeded");
                const bool object = c == '{';
                ++p_;
                Frame& f = stack_.emplace_back();
                // Arrays and objects gather on separate vectors, so base counts entries in the
                // vector of the container's own kind.
                f.base = object ? members_.size() : items_.size();
                f.object = object;
                skip_ws();
                // An empty container is complete at once and goes straight to the loop below, as
                // any other finished value does.
                if (p_ < end_ && *p_ == (object ? '}' : ']')) {
                    ++p_;
                    v = object ? close_object(stack_.back()) : close_array(stack_.back().base);
                    stack_.pop_back();
                } else if (object) {
                    if (!parse_key()) return false;
                    continue;
                } else {
                    // Reported here because the top of the loop would speak of a missing value
                    // instead of an unfinished list.
                    if (p_ == end_) return fail(p_, "EOF while parsing a list");
                    continue;
                }
            } else if (!parse_scalar(v)) {
                return false;
            }

            // A value is complete: hand it to its container, closing containers as they end.
            for (;;) {
                if (stack_.empty()) {
                    doc_.root_ = v;
                    skip_ws();
                    if (p_ != end_) return fail(p_, "trailing characters");
                    return true;
                }
                Frame& top = stack_.back();
                if (top.object) {
                    // Objects nested in this value have cut members_ back when they closed, so the
                    // last member is again the one whose key parse_key read for v.
                    members_.back().value = v;
                } else {
                    items_.push_back(v);
                }
                skip_ws();
                if (p_ == end_)
                    return fail(p_, top.object ? "EOF while parsing an object" : "EOF while parsing a list");
                const char close = top.object ? '}' : ']';
                if (*p_ == ',') {
                    ++p_;
                    skip_ws();
                    // Caught here so that the error names the comma: `[1,]` fails at the bracket
                    // with this message rather than with "expected value".
                    if (p_ < end_ && *p_ == close) return fail(p_, "trailing comma");
                    if (top.object && !parse_key()) return false;
                    // Leaves only the inner loop; the outer one then reads a value, for an object
                    // the one whose key was just read.
                    break;  // the next element's value
                }
                if (*p_ != close) return fail(p_, top.object ? "expected `,` or `}`" : "expected `,` or `]`");
                ++p_;
                // A closed container is itself a complete value, so the loop runs again for the
                // one around it. In `[[1]]` the first closing bracket hands the inner array to the
                // outer one.
                v = top.object ? close_object(top) : close_array(top.base);
                stack_.pop_back();
            }
        }
    }

    // With no names listed, a repeated key is refused in each object at any depth. With names
    // listed, only those are refused, and only in the outermost object, where a single frame is
    // open.
    bool refuses_repeat(std::string_view key) const {
        if (options_.unique_keys.empty()) return true;
        if (stack_.size() != 1) return false;
        for (std::string_view k : options_.unique_keys)
            if (k == key) return true;
        return false;
    }

    // Whether the open object `f` already has `key`; its latest key is not among those searched.
    bool has_key(Frame& f, std::string_view key) {
        // The new key is already on members_, so it is taken off the count.
        const std::size_t count = members_.size() - 1 - f.base;
        if (count == 0) return false;
        // In a sorted object the last key is the largest, so a key above it must be new and needs
        // no search. This relies on parse_key calling has_key before it updates sorted for the new
        // key.
        if (f.sorted && members_[members_.size() - 2].key() < key) return false;
        if (count <= 16) {
            for (std::size_t i = f.base; i + 1 < members_.size(); ++i)
                if (members_[i].key() == key) return true;
            return false;
        }
        // Built only when more than 16 earlier keys exist and the order no longer answers the
        // question; shorter objects are scanned above without allocating.
        if (!f.seen) {
            f.seen = std::make_unique<std::unordered_set<std::string>>();
            for (std::size_t i = f.base; i + 1 < members_.size(); ++i)
                f.seen->emplace(members_[i].key());
        }
        // emplace asks and records in one step. The key that first gets here is either a repeat,
        // which ends the parse, or out of order, which clears sorted; so each later key that may
        // be refused comes to the set as well.
        return !f.seen->emplace(key).second;
    }

    // At the place of a key inside an object; reads the key and its colon onto the members of the top
    // frame.
    bool parse_key() {
        if (p_ == end_) return fail(p_, "EOF while parsing an object");
        if (*p_ != '"') return fail(p_, "key must be a string");
        const char* at = p_;
        Frame& top = stack_.back();
        Member& m = members_.emplace_back();
        if (!parse_string(m.key_text)) return false;
        const std::string_view key = members_.back().key();
        // The error points at the opening quote of the second key. A repeat that is not refused
        // stays on members_, and close_object keeps the last one.
        if (options_.duplicate_keys == DuplicateKeys::reject && refuses_repeat(key) && has_key(top, key))
            return fail(at, "duplicate field `" + std::string(key) + "`");
        if (members_.size() - top.base > 1) {
            const std::string_view before = members_[members_.size() - 2].key();
            if (!(before < key)) {
                // An equal key leaves sorted true, since the order still holds, and sets only
                // repeats, which spares close_object the sort.
                if (before == key) {
                    top.repeats = true;
                } else {
                    top.sorted = false;
                }
            }
        }
        skip_ws();
        if (p_ == end_) return fail(p_, "EOF while parsing an object");
        if (*p_ != ':') return fail(p_, "expected `:`");
        ++p_;
        return true;
    }

    // ---- scalars ------------------------------------------------------------------------------------

    bool parse_scalar(Value& out) {
        switch (*p_) {
            case '"':
                return parse_string(out);
            case 't':
                if (!parse_word("true")) return false;
                out = from_bits(Value::kTrue);
                return true;
            case 'f':
                if (!parse_word("false")) return false;
                out = from_bits(Value::kFalse);
                return true;
            case 'n':
                if (!parse_word("null")) return false;
                out = Value{};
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
        if (static_cast<std::size_t>(end_ - p_) >= word.size() &&
            std::memcmp(p_, word.data(), word.size()) == 0) {
            p_ += word.size();
            return true;
        }
        // Runs only when the comparison failed, to find the exact place: `trux` fails at the x,
        // while `tr` at the end of the text is reported as EOF.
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
            // A leading zero must be the whole integer part, so `01` fails at the 1.
            if (p_ < end_ && is_digit(*p_)) return fail(p_, "invalid number");
        } else {
            // Nineteen digits always fit 64 bits; only longer literals check each step.
            const char* fast_end = end_ - p_ > 19 ? p_ + 19 : end_;
            while (p_ < fast_end && is_digit(*p_))
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p_++ - '0');
            for (; p_ < end_ && is_digit(*p_); ++p_) {
                const auto d = static_cast<std::uint64_t>(*p_ - '0');
                // Tests before multiplying whether the result still fits: after
                // 1844674407370955161 a 5 gives exactly UINT64_MAX, while a 6 sets too_big. From
                // then on magnitude may have wrapped and is no longer used.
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
                out = unsigned_value(magnitude);
                return true;
            }
            // `-0` is left out because an integer cannot hold a negative zero; it becomes the
            // float -0.0. The negation is done in unsigned arithmetic, so a magnitude of 2^63
            // turns into the smallest 64-bit integer without overflow.
            if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
                out = signed_value(static_cast<std::int64_t>(0 - magnitude));
                return true;
            }
        }
        // Fractions, exponents and integers outside 64 bits end here. The literal is read again
        // from its start, as magnitude holds only the integer part.
        double d = 0;
        const auto [end, ec] = std::from_chars(start, p_, d);
        // from_chars gives the same error for too small and too large, so underflows tells them
        // apart: `-1e-400` reads as -0.0, `1e400` is refused.
        if (ec == std::errc::result_out_of_range) {
            if (!underflows(std::string_view(start, static_cast<std::size_t>(p_ - start))))
                return fail(start, "number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc{} || end != p_) {
            return fail(start, "invalid number");  // unreachable: the grammar was checked above
        }
        out = boxed(Kind::number_float, 0, 0, d);
        return true;
    }

    // Reads exactly four hex digits, so `00e9` gives 0xE9. p_ moves one digit at a time, which
    // leaves it on the bad character when one fails.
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
        // The character after the backslash, kept for error places because p_ moves on in the
        // switch.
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
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                text::append(out, static_cast<char32_t>(cp));
                return true;
            }
            default:
                return fail(at, "invalid escape");
        }
    }

    // Past the bytes of multi-byte characters from p_, checking each; false at one that is ill-formed.
    bool skip_multibyte() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80) {
            const std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(p_),
                                              reinterpret_cast<const unsigned char*>(end_));
            // A length of 0 marks an ill-formed sequence; p_ stays on its first byte for the
            // error.
            if (n == 0) return fail(p_, "invalid UTF-8");
            p_ += n;
        }
        return true;
    }

    // At an opening quote; reads the string into out. Texts without escapes are copied once, straight
    // from the input.
    bool parse_string(Value& out) {
        ++p_;
        // Stays on the first character while p_ passes over plain and multi-byte stretches, so
        // that the closing quote finds the whole text in one piece.
        const char* run = p_;
        for (;;) {
            p_ = skip_plain(p_, end_);
            if (p_ == end_) return fail(p_, "EOF while parsing a string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = text(run, static_cast<std::size_t>(p_ - run));
                ++p_;
                return true;
            }
            if (c == '\\') {
                // Saves what came before the first escape. p_ stays on the backslash, which is
                // where parse_escaped_string starts.
                scratch_.assign(run, p_);
                return parse_escaped_string(out);
            }
            if (c < 0x20) return fail(p_, "control character (\\u0000-\\u001F) found while parsing a string");
            if (!skip_multibyte()) return false;
        }
    }

    // The rest of a string from its first backslash on, decoded into the scratch text.
    bool parse_escaped_string(Value& out) {
        for (;;) {
            // Reading *p_ needs p_ before end_: the first round starts on a backslash, and the
            // check at the bottom of the loop covers the later ones.
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = text(scratch_.data(), scratch_.size());
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!parse_escape(scratch_)) return false;
            } else if (c < 0x20) {
                return fail(p_, "control character (\\u0000-\\u001F) found while parsing a string");
            } else {
                // Multi-byte characters are checked before they are added, so the scratch text
                // receives only well-formed UTF-8 from the input.
                const char* run = p_;
                if (!skip_multibyte()) return false;
                scratch_.append(run, p_);
            }
            const char* run = p_;
            p_ = skip_plain(p_, end_);
            scratch_.append(run, p_);
            if (p_ == end_) return fail(p_, "EOF while parsing a string");
        }
    }
};

}  // namespace detail

std::expected<Document, Error> parse(std::string_view text, ParseOptions options) {
    return detail::Builder(text, options).run();
}

}  // namespace kestrel::json
