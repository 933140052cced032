/*
 * Reads a TOML text in one forward pass and builds a tree of values in an arena, or returns an
 * error with its position. parse() runs a one-use Builder, whose loop takes each line as a header,
 * which picks the current table, or as a key/value pair, which goes into that table. While
 * reading, tables and arrays of tables are growable records that their values point to; finish()
 * sorts the tables and gives the values their final pointer and size. Faults travel as a thrown
 * Failure, and malformed UTF-8 takes precedence over whatever fault was about to be reported.
 */
#include "kestrel/toml/parse.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include <algorithm>
#include <bit>
#include <memory>
#include <unordered_map>
#include <vector>

#include "arena.hpp"
#include "kestrel/text/utf8.hpp"
#include "text/scan.hpp"

namespace kestrel::toml {

namespace {

// Nesting limit, counted with the root table at 0. It bounds the recursion of parse_value and
// finish, and it sizes array_buffers_, which is indexed by depth.
constexpr int kMaxDepth = kMaxNesting;

constexpr std::string_view kDuplicateKey = "duplicate key";
constexpr std::string_view kIntegerOverflow = "integer number overflowed";
constexpr std::string_view kFloatOverflow = "floating-point number overflowed";
// The limit is spelled out in the text, so it has to be kept in step with kMaxNesting.
constexpr std::string_view kTooDeep = "arrays and tables nested deeper than 128 levels";
constexpr std::string_view kInlineSealed = "cannot extend an inline table";
constexpr std::string_view kStaticArray = "cannot extend a static array";
constexpr std::string_view kAppendStatic = "cannot append to a static array";
constexpr std::string_view kNotTable = "cannot extend a value that is not a table";
constexpr std::string_view kInvalidDateTime = "invalid date-time";
constexpr std::string_view kInvalidNumber = "invalid number";

// How a table came to exist, which decides what later headers and dotted keys may do with it.
enum class Origin : std::uint8_t {
    Implicit,  // parent of a header's table: one header may still define it
    Header,    // defined by its own [header] (or an element of an array of tables)
    Dotted,    // made by a dotted key: headers may add sub-tables to it but never define it
    Inline,    // written as an inline table: sealed
};

// Thrown by fail() and by the size check in parse_document, and turned into the error result by
// parse(). No other exception type is translated there, so std::bad_alloc reaches the caller.
struct Failure {
    ParseError error;
};

struct KeyPart {
    std::string_view name;  // a view of the text, or of `decoded` for a quoted key
    std::string decoded;
    // True only when `name` lives in `decoded`, that is, when a double-quoted key had an escape. A
    // quoted key without escapes stays a view of the text and leaves this false.
    bool quoted = false;
    Span span;
};

// Byte classes, looked up once per byte in the scanning loops.
enum : std::uint8_t {
    kBare = 1,     // may stand in a bare key
    kToken = 2,    // may continue a number or date-time token
    kBasic = 4,    // needs no attention inside a basic string (ASCII only: other bytes are checked)
    kLiteral = 8,  // needs no attention inside a literal string (ASCII only)
};

// A byte may be in several classes: '-' is in all four, a double quote only in kLiteral, a single
// quote only in kBasic, and a line feed in none.
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-';
        // Tab is the one control character that strings may hold as it stands. Line feed and
        // carriage return count as controls, so the string loops stop on them.
        bool control = (c < 0x20 && c != '\t') || c == 0x7F;
        std::uint8_t v = 0;
        if (bare) v |= kBare | kToken;
        if (c == '.' || c == '+' || c == ':') v |= kToken;
        // Bytes from 0x80 up are left out of both string classes, so the scanning loops stop there
        // and skip_utf8 gets to check the sequence.
        if (!control && c < 0x80 && c != '"' && c != '\\') v |= kBasic;
        if (!control && c < 0x80 && c != '\'') v |= kLiteral;
        t[c] = v;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

// The end-of-text value -1 from peek() belongs to no class, so callers need no separate test for
// the end.
inline bool has_class(int c, std::uint8_t cls) {
    return c >= 0 && (kClasses[static_cast<unsigned>(c)] & cls) != 0;
}

inline bool is_bare_key_char(int c) {
    return has_class(c, kBare);
}

inline bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for anything but a hexadecimal digit, end of text included. Callers test for a negative
// result or compare with their radix.
inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters that may continue a number or date-time token; anything else ends it.
inline bool is_token_char(int c) {
    return has_class(c, kToken);
}

}  // namespace

namespace detail {

// A table while its document is read: entries in the order they came, in a block of the arena that is
// replaced by one twice its size when full, found by a scan or, once there are many, by an index. Sorted
// in place when the document is complete.
struct TableBuild {
    Member* entries = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    // Maps a key to its position in `entries`. The map's keys view the key text in the arena, not
    // the entries, so they stay good when the entries move to a larger block. Builder::indexes_
    // owns the map.
    std::unordered_map<std::string_view, std::uint32_t>* index = nullptr;
    Origin origin = Origin::Implicit;

    static constexpr std::size_t npos = SIZE_MAX;
    static constexpr std::size_t kIndexFrom = 16;

    // Returns the position of `key` in `entries`, or npos. Positions hold only until finish()
    // sorts the entries, because the index is not updated then.
    std::size_t find(std::string_view key) const {
        if (index != nullptr) {
            const auto it = index->find(key);
            return it == index->end() ? npos : it->second;
        }
        for (std::size_t i = 0; i < size; ++i) {
            // Size and first byte are compared before the whole key to reject a mismatch cheaply.
            // An empty key has no first byte, so it skips that test.
            const std::string_view k = entries[i].key.as_string();
            if (k.size() == key.size() && (k.empty() || k[0] == key[0]) && k == key) return i;
        }
        return npos;
    }
};

// An array of tables while its document is read, grown the same way.
struct ArrayBuild {
    // parse_header pushes an element as soon as it makes the record, so `items[size - 1]` exists
    // whenever a later header looks for the latest element.
    Value* items = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
};

// Good for one document, since parse_document moves the result out. The text is only viewed and
// has to outlive the builder, while keys, strings and date-times are copied into the arena. pos_
// only moves forward, which the column cache depends on.
class Builder {
  public:
    explicit Builder(std::string_view src) : src_(src), n_(src.size()) {}

    Document parse_document() {
        // Offsets, lengths and line numbers are stored in 32 bits, so a longer text is refused
        // before anything is read. The narrowing casts further down rely on this.
        if (n_ > UINT32_MAX) throw Failure{ParseError{Span{0, 0, 1, 1}, "document larger than 4 GiB"}};
        // The size passed is half the text length held between 256 bytes and 64 KiB: a text of
        // 10,000 bytes gives 5,000, one of 100 bytes gives 256, and one of a million bytes gives
        // 65,536.
        doc_.arena_ = new Arena(std::clamp<std::size_t>(Arena::round8(n_ / 2), 256, 64 * 1024));
        arena_ = doc_.arena_;
        Value& root = doc_.root_;
        // The root is not an entry of any table, so no key or header can name it. The walks start
        // from it without testing its origin.
        root = make_table(Origin::Header, Span{0, 0, 1, 1});
        root_ = build(root);
        cur_ = root_;
        cur_depth_ = 0;
        for (;;) {
            skip_ws();
            int c = peek();
            // Remembers what the line held, so that text left over after it gets a fitting
            // message: `a = 1 b = 2` fails at `b` with the key/value wording.
            std::string_view after = "";
            if (c == '[') {
                parse_header();
                after = "expected a newline or a comment after a table header";
            } else if (c != '#' && c != '\n' && c != '\r' && c != -1) {
                parse_keyval(*cur_, cur_depth_);
                after = "expected a newline or a comment after a key/value pair";
            }
            // After its header or pair a line may hold only a comment and a line break. The last
            // line needs no break, since the end of the text leaves the loop first.
            skip_ws();
            if (peek() == '#') skip_comment();
            if (peek() == -1) break;
            if (!eat_newline()) fail_here(after.empty() ? "expected a newline" : after);
        }
        // Has to wait for the last line: a later header may still add to a table made early on,
        // and the lookups that this needs stop working once the entries are sorted.
        finish(root);
        return std::move(doc_);
    }

  private:
    std::string_view src_;
    std::size_t n_;
    std::size_t pos_ = 0;

    // Line and column of pos_, kept up to date as the text is consumed. The column of the latest position
    // asked for is cached, so each character of a line is counted once.
    std::uint32_t line_ = 1;
    // col_ is the column of this offset, which lies on the current line and not beyond pos_.
    // column_here moves the two forward together.
    std::size_t col_pos_ = 0;
    std::uint32_t col_ = 1;

    Document doc_;
    // The same object as doc_.arena_. The builder allocates through this pointer and does not
    // delete it.
    Arena* arena_ = nullptr;
    // Owns the maps that TableBuild::index points to. Each sits behind its own pointer, so its
    // address stays the same when this vector grows.
    std::vector<std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>>> indexes_;
    TableBuild* root_ = nullptr;
    TableBuild* cur_ = nullptr;  // the table that key/value lines go to
    // Nesting level of cur_, from which the depth of its values is counted. `[a.b]` gives 2, and
    // so does `[[a]]`: one level for the array and one for its element.
    int cur_depth_ = 0;

    // The parts of the key being read; the first nparts_ are in use (the rest keep their buffers).
    std::vector<KeyPart> parts_;
    std::size_t nparts_ = 0;
    // One buffer for each depth from 0 to kMaxDepth, so a depth that passed the limit check can be
    // used directly as the index.
    std::vector<std::vector<Value>> array_buffers_ = std::vector<std::vector<Value>>(kMaxDepth + 1);
    // Holds a decoded string or a float literal without its underscores until it is copied or
    // converted. The next value overwrites it.
    std::string scratch_;

    // --- values ------------------------------------------------------------------------------------

    static void set_span(Value& v, const Span& s) {
        v.begin_ = static_cast<std::uint32_t>(s.begin);
        v.end_ = static_cast<std::uint32_t>(s.end);
        v.line_ = s.line;
        v.column_ = s.column;
    }

    template <class T>
    T* make() {
        // Nothing runs a destructor for the object, so T should own nothing that needs one.
        // TableBuild and ArrayBuild hold just plain pointers and numbers.
        return new (arena_->allocate(Arena::round8(sizeof(T)))) T();
    }

    // Blocks left behind by tables and arrays that grew, by the power of two of their size in bytes, for
    // the next table or array of that size: a table grown step by step leaves blocks that the small
    // tables after it take up.
    std::array<void*, 48> free_blocks_{};

    // `bytes` has to be a power of two, as its count of trailing zero bits selects the list: 256
    // bytes use list 8. The block returned may hold leftovers of an earlier table or array.
    void* take_block(std::size_t bytes) {
        const auto cls = static_cast<std::size_t>(std::countr_zero(bytes));
        if (void* p = free_blocks_[cls]) {
            // The first bytes of a free block hold the pointer to the next free block of the same
            // size, so this takes the block off the front of its list.
            std::memcpy(&free_blocks_[cls], p, sizeof(void*));
            return p;
        }
        return arena_->allocate(bytes);
    }

    // Puts the block at the front of its list by writing the old head into its first bytes.
    // Whatever those bytes held is lost, so the elements have to be copied out beforehand.
    void give_block(void* p, std::size_t bytes) {
        const auto cls = static_cast<std::size_t>(std::countr_zero(bytes));
        std::memcpy(p, &free_blocks_[cls], sizeof(void*));
        free_blocks_[cls] = p;
    }

    // A block twice as large as `items` (of `used` elements), holding its elements; the old block is
    // kept for reuse.
    template <class T>
    T* grown(T* items, std::uint32_t used, std::uint32_t& capacity) {
        // An element size that is a power of two, times a capacity that is one, gives a block size
        // that is one too, as the free lists require.
        static_assert(std::has_single_bit(sizeof(T)));
        // Capacities run 2, 4, 8 and so on. Doubling 2^31 wraps to 0 in 32 bits, which the next
        // test catches.
        const std::uint32_t more = capacity == 0 ? 2 : capacity * 2;
        if (more <= capacity) throw std::bad_alloc();
        auto* block = static_cast<T*>(take_block(std::size_t{more} * sizeof(T)));
        // A table or array that has no block yet arrives with a null `items`, so there is nothing
        // to copy and nothing to give back.
        if (used != 0) std::memcpy(static_cast<void*>(block), items, std::size_t{used} * sizeof(T));
        // Comes after the copy, because give_block overwrites the start of the old block.
        if (capacity != 0) give_block(items, std::size_t{capacity} * sizeof(T));
        capacity = more;
        return block;
    }

    // Growing moves the elements, which leaves references to earlier ones stale. Pointers to the
    // elements' TableBuild records stay good, since those are allocated separately.
    void push(ArrayBuild& a, const Value& v) {
        if (a.size == a.capacity) a.items = grown(a.items, a.size, a.capacity);
        a.items[a.size++] = v;
    }

    // The value returned only points to the new record, so it can be copied into an entry or an
    // array, and entries added through build() show up whichever copy is used.
    Value make_table(Origin origin, const Span& s) {
        TableBuild& t = *make<TableBuild>();
        t.origin = origin;
        Value v;
        v.kind_ = Kind::Table;
        v.building_ = &t;
        // While reading, 1 means that building_ refers to a record. finish() sets it back to 0.
        // For arrays it also tells an array of tables from a static array, which is how
        // array_build decides.
        v.unused_ = 1;
        set_span(v, s);
        return v;
    }

    // For table values, and only until finish() has replaced the record by its entries.
    static TableBuild* build(const Value& v) { return static_cast<TableBuild*>(v.building_); }
    // The array of tables a value is, or null for a static array.
    static ArrayBuild* array_build(const Value& v) {
        return v.unused_ == 1 ? static_cast<ArrayBuild*>(v.building_) : nullptr;
    }

    // The copy has no terminating zero, so the length has to be kept beside it. Empty text gets a
    // shared static byte, which gives a non-null pointer without an allocation.
    char* copy_text(std::string_view text) {
        static char empty[1] = {0};
        if (text.empty()) return empty;
        char* p = static_cast<char*>(arena_->allocate(Arena::round8(text.size())));
        if (text.size() <= 16) {
            for (std::size_t i = 0; i < text.size(); ++i)
                p[i] = text[i];
        } else {
            std::memcpy(p, text.data(), text.size());
        }
        return p;
    }

    void set_text(Value& v, std::string_view text) {
        v.kind_ = Kind::String;
        v.text_ = copy_text(text);
        v.size_ = static_cast<std::uint32_t>(text.size());
    }

    // Sign and magnitude are kept apart: -5 becomes low_ 5 with negative_ set. Magnitudes of the
    // two 128-bit classes go to the arena, and wide_ points to them.
    void set_integer(Value& v, const Integer& n) {
        v.kind_ = Kind::Integer;
        v.sub_ = static_cast<std::uint8_t>(n.cls);
        v.negative_ = n.negative;
        if (n.cls == IntClass::I64 || n.cls == IntClass::U64) {
            v.low_ = static_cast<std::uint64_t>(n.magnitude);
        } else {
            // The arena aligns to 8 bytes only, so the 16 bytes are copied rather than stored.
            void* w = arena_->allocate(sizeof(unsigned __int128));
            std::memcpy(w, &n.magnitude, sizeof n.magnitude);
            v.wide_ = w;
        }
    }

    static void set_float(Value& v, double d) {
        v.kind_ = Kind::Float;
        v.float_ = d;
    }

    // A new entry of `t` under `key`, its value left for the caller.
    Member& insert(TableBuild& t, std::string_view key, const Span& key_span) {
        // Duplicates are not rejected here, so callers look the key up first. The reference
        // returned holds until the next insert into the same table, which may move the entries.
        if (t.size == t.capacity) t.entries = grown(t.entries, t.size, t.capacity);
        Member& m = t.entries[t.size];
        // The block may be a reused one with old bytes in it, so the whole entry is reset before
        // its fields are filled.
        m = Member{};
        // The key is copied before it is indexed. `key` may view the buffer of a KeyPart, which
        // the next key read overwrites, while the index needs a view that lasts.
        set_text(m.key, key);
        set_span(m.key, key_span);
        const std::uint32_t i = t.size++;
        if (t.index != nullptr) {
            // Tables of up to 15 entries are scanned. The sixteenth insert makes the index and
            // enters all sixteen keys, and each later insert adds only its own.
            t.index->emplace(m.key.as_string(), i);
        } else if (t.size == TableBuild::kIndexFrom) {
            t.index =
                indexes_.emplace_back(std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>())
                    .get();
            for (std::uint32_t k = 0; k <= i; ++k)
                t.index->emplace(t.entries[k].key.as_string(), k);
        }
        return m;
    }

    // Makes every table and array of tables under `v` final: each table's entries sorted in place.
    void finish(Value& v) {
        // Keys within a table are unique, so an unstable sort gives one definite order. It
        // compares bytes: the keys b, a and Z end up as Z, a, b. Recursion goes no deeper than the
        // nesting limit enforced while reading.
        if (v.kind_ == Kind::Table) {
            TableBuild* t = build(v);
            std::sort(t->entries, t->entries + t->size,
                      [](const Member& a, const Member& b) { return a.key.as_string() < b.key.as_string(); });
            for (std::uint32_t i = 0; i < t->size; ++i)
                finish(t->entries[i].value);
            // `entries` becomes the final storage as it is, without another copy, so the block
            // must not go back to the free lists.
            v.members_ = t->entries;
            v.size_ = t->size;
            v.unused_ = 0;
        } else if (v.kind_ == Kind::Array) {
            if (ArrayBuild* a = array_build(v)) {
                v.items_ = a->items;
                v.size_ = a->size;
                v.unused_ = 0;
            }
            // A static array got its items_ in parse_array and skips the block above, but its
            // elements are visited all the same: inline tables among them still point to their
            // records.
            auto* items = const_cast<Value*>(v.items_);
            for (std::uint32_t i = 0; i < v.size_; ++i)
                finish(items[i]);
        }
    }

    // Copies the elements byte by byte, so nested tables and arrays are shared through their
    // pointers, and the buffer can be cleared and reused afterwards.
    const Value* copy_values(const std::vector<Value>& values) {
        auto* items = static_cast<Value*>(arena_->allocate(values.size() * sizeof(Value)));
        if (!values.empty())
            std::memcpy(static_cast<void*>(items), values.data(), values.size() * sizeof(Value));
        return items;
    }

    // --- position tracking -------------------------------------------------------------------------

    int peek() const { return pos_ < n_ ? static_cast<unsigned char>(src_[pos_]) : -1; }
    // Gives -1 at or beyond the end, so look-ahead needs no bounds test. Bytes come back as 0 to
    // 255, which keeps a zero byte distinct from the end.
    int peek_at(std::size_t i) const { return i < n_ ? static_cast<unsigned char>(src_[i]) : -1; }

    // Counts on from the last cached position, so pos_ must not have moved back before it. Columns
    // start at 1 and count characters, not bytes.
    std::uint32_t column_here() {
        // Every byte but a UTF-8 continuation byte (10xxxxxx) starts a character; eight at a time.
        const char* p = src_.data();
        while (col_pos_ + 8 <= pos_) {
            std::uint64_t w;
            std::memcpy(&w, p + col_pos_, 8);
            // The shift brings bit 6 of each byte to the place of bit 7, so a marker bit survives
            // only where bit 7 is set and bit 6 is clear. Eight bytes with one two-byte character
            // and six ASCII ones leave one marker, and col_ grows by 7.
            std::uint64_t cont = w & ~(w << 1) & 0x8080808080808080ULL;
            // One bit per continuation byte, summed into the top byte.
            col_ += 8 - static_cast<std::uint32_t>(((cont >> 7) * 0x0101010101010101ULL) >> 56);
            col_pos_ += 8;
        }
        // The remaining bytes, fewer than eight, are tested one by one.
        for (; col_pos_ < pos_; ++col_pos_) {
            if ((static_cast<unsigned char>(p[col_pos_]) & 0xC0) != 0x80) ++col_;
        }
        return col_;
    }

    // The span starts out empty, with begin equal to end. close() sets the end once the item has
    // been read, and line and column remain those of the start.
    Span mark() { return Span{pos_, pos_, line_, column_here()}; }

    void close(Span& s) const { s.end = pos_; }

    // Call with pos_ just past a '\n'.
    void start_line() {
        // Line breaks have to be consumed through eat_newline, which calls this; one skipped by
        // moving pos_ alone would leave line_ and the column cache behind.
        ++line_;
        col_pos_ = pos_;
        col_ = 1;
    }

    // --- errors ------------------------------------------------------------------------------------

    // Errors are rare, so their line and column are found by a plain scan from the start. Text that is
    // not UTF-8 is reported first, wherever it is: the scanners check characters only where they read
    // them, so the whole text is checked here before any other fault is named.
    [[noreturn]] void fail(std::size_t begin, std::size_t end, std::string_view message) const {
        // Replaces both the place and the message of the fault being reported, so the caller's
        // arguments count only when the whole text is well-formed.
        if (const auto bad = text::first_invalid(src_)) {
            begin = *bad;
            end = *bad + 1;
            message = "invalid UTF-8";
        }
        // Both ends are held within the text and `end` is kept at or after `begin`, so callers may
        // pass an offset beyond the last byte.
        begin = std::min(begin, n_);
        Span s{begin, std::max(begin, std::min(end, n_)), 1, 1};
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < begin; ++i) {
            if (src_[i] == '\n') {
                ++s.line;
                line_start = i + 1;
            }
        }
        s.column =
            static_cast<std::uint32_t>(text::count_chars(src_.substr(line_start, begin - line_start)) + 1);
        throw Failure{ParseError{s, std::string(message)}};
    }
    [[noreturn]] void fail(const Span& s, std::string_view message) const { fail(s.begin, s.end, message); }
    [[noreturn]] void fail_here(std::string_view message) const {
        // Marks the whole character at pos_, so one of several bytes is not cut in half. At the
        // end of the text the span is empty.
        fail(pos_, pos_ < n_ ? pos_ + char_len(pos_) : pos_, message);
    }

    std::size_t char_len(std::size_t i) const {
        auto d = text::decode(src_, i);
        return d ? d->len : 1;
    }

    // Past one multi-byte character at pos_, which must be well-formed.
    void skip_utf8() {
        const auto* p = reinterpret_cast<const unsigned char*>(src_.data());
        const std::size_t len = text::detail::utf8_length(p + pos_, p + n_);
        // A length of 0 stands for a malformed or cut-off sequence.
        if (len == 0) fail(pos_, pos_ + 1, "invalid UTF-8");
        pos_ += len;
    }

    // --- white space, comments, newlines -----------------------------------------------------------

    void skip_ws() {
        while (pos_ < n_ && (src_[pos_] == ' ' || src_[pos_] == '\t'))
            ++pos_;
    }

    void skip_comment() {
        // pos_ is at '#'. Comments may hold any character but the controls other than tab; the newline
        // (LF or CRLF) that ends them is left for the caller.
        ++pos_;
        // Loops until the line break or the end of the text, so a comment on the last line may end
        // without a newline.
        while (pos_ < n_) {
            auto c = static_cast<unsigned char>(src_[pos_]);
            if (c >= 0x20 && c < 0x7F) {
                ++pos_;
                continue;
            }
            if (c == '\n') return;
            if (c == '\r') {
                // A carriage return ends the comment only as the first half of CRLF. On its own it
                // is an error.
                if (peek_at(pos_ + 1) == '\n') return;
                fail_here("carriage return not followed by a line feed");
            }
            if (c >= 0x80) {
                skip_utf8();
                continue;
            }
            if (c != '\t') fail_here("control character in a comment");
            ++pos_;
        }
    }

    // Consumes a LF or CRLF newline; false when there is none at pos_.
    bool eat_newline() {
        // A lone carriage return throws instead of giving false, so a false result means that
        // something other than a line break, or the end of the text, is at pos_.
        int c = peek();
        if (c == '\n') {
            ++pos_;
            start_line();
            return true;
        }
        if (c == '\r') {
            if (peek_at(pos_ + 1) != '\n') fail_here("carriage return not followed by a line feed");
            pos_ += 2;
            start_line();
            return true;
        }
        return false;
    }

    // For the inside of arrays and inline tables, where line breaks separate nothing. Stops at the
    // first other character or at the end of the text.
    void skip_ws_comments_newlines() {
        for (;;) {
            skip_ws();
            int c = peek();
            if (c == '#') {
                skip_comment();
            } else if (!eat_newline()) {
                return;
            }
        }
    }

    // --- keys --------------------------------------------------------------------------------------

    // Reads a (dotted) key into parts_[0 .. nparts_).
    void parse_key() {
        // Earlier parts are given up here, so whoever still needs a part must be done with it
        // before another key is read.
        nparts_ = 0;
        for (;;) {
            // Caps the number of parts, so an overlong key fails while it is being read and parts_
            // stays bounded.
            if (nparts_ >= kMaxDepth) fail_here(kTooDeep);
            if (nparts_ == parts_.size()) parts_.emplace_back();
            KeyPart& part = parts_[nparts_++];
            // The span takes in the quotes of a quoted part but not the white space around it,
            // because it is closed before skip_ws.
            part.span = mark();
            part.quoted = false;
            int c = peek();
            if (is_bare_key_char(c)) {
                std::size_t b = pos_;
                while (pos_ < n_ && is_bare_key_char(static_cast<unsigned char>(src_[pos_])))
                    ++pos_;
                part.name = src_.substr(b, pos_ - b);
            } else if (c == '"') {
                // Two quotes alone are an empty key, which is accepted. Only a third one makes it
                // a multi-line string.
                if (peek_at(pos_ + 1) == '"' && peek_at(pos_ + 2) == '"') {
                    fail(pos_, pos_ + 3, "a multi-line string cannot be a key");
                }
                part.name = parse_basic_string(part.decoded);
                part.quoted = part.name.data() == part.decoded.data();
            } else if (c == '\'') {
                if (peek_at(pos_ + 1) == '\'' && peek_at(pos_ + 2) == '\'') {
                    fail(pos_, pos_ + 3, "a multi-line string cannot be a key");
                }
                part.name = parse_literal_string();
            } else {
                fail_here("expected a key");
            }
            close(part.span);
            // White space may stand on both sides of a dot. What follows the last part is skipped
            // too, so parse_header can look for the closing bracket straight away.
            skip_ws();
            if (peek() != '.') break;
            ++pos_;
            skip_ws();
        }
        // parts_ may have moved while growing, so views of decoded keys are taken only now.
        for (std::size_t i = 0; i < nparts_; ++i) {
            // A std::string may keep a short text inside itself, so moving a KeyPart can change
            // the address of the decoded characters. Views of the document are not affected.
            if (parts_[i].quoted) parts_[i].name = parts_[i].decoded;
        }
    }

    // --- tables ------------------------------------------------------------------------------------

    // Walks the dotted key parts_[0 .. n-1) from `t`, creating tables as needed; returns the table that
    // receives the last part.
    TableBuild* walk_dotted(TableBuild* t, int& depth) {
        // For `a.b.c` this enters or makes a and then b, and leaves c to the caller. `depth` goes
        // up by one for each step, so on return it is the level of the table returned.
        for (std::size_t i = 0; i + 1 < nparts_; ++i) {
            const KeyPart& part = parts_[i];
            const std::size_t found = t->find(part.name);
            if (found == TableBuild::npos) {
                if (++depth > kMaxDepth) fail(part.span, kTooDeep);
                Member& m = insert(*t, part.name, part.span);
                m.value = make_table(Origin::Dotted, part.span);
                t = build(m.value);
                continue;
            }
            // Anything but a table stops the walk, an array of tables included: unlike a header, a
            // dotted key does not step into its latest element.
            const Value& v = t->entries[found].value;
            if (!v.is_table()) fail(part.span, kNotTable);
            TableBuild* b = build(v);
            if (b->origin == Origin::Inline) fail(part.span, kInlineSealed);
            // A table with a header of its own takes no additions through a dotted key: after
            // `[a.b]`, the header `[a]` with the line `b.c = 1` fails at b.
            if (b->origin == Origin::Header) fail(part.span, kDuplicateKey);
            // A dotted key defines the tables it passes through, so no header may define them later.
            b->origin = Origin::Dotted;
            if (++depth > kMaxDepth) fail(part.span, kTooDeep);
            t = b;
        }
        return t;
    }

    void parse_keyval(TableBuild& table, int depth) {
        parse_key();
        TableBuild* t = walk_dotted(&table, depth);
        const KeyPart& last = parts_[nparts_ - 1];
        // Looked up before '=' is expected, so a repeated key is reported as a duplicate even when
        // the rest of the line is wrong too.
        if (t->find(last.name) != TableBuild::npos) fail(last.span, kDuplicateKey);
        skip_ws();
        if (peek() != '=') fail_here("expected '=' after a key");
        ++pos_;
        skip_ws();
        // The entry is made first and its value read in place: nothing read inside the value adds to `t`.
        Member& m = insert(*t, last.name, last.span);
        // A value lies one level below its table. For `a = [[1]]` in the root, the outer array is
        // read at depth 1 and the inner one at 2.
        parse_value(m.value, depth + 1);
    }

    void parse_header() {
        // Covers the header with its brackets and becomes the position of the tables that the
        // header creates.
        Span hspan = mark();
        bool array = peek_at(pos_ + 1) == '[';
        pos_ += array ? 2 : 1;
        skip_ws();
        parse_key();
        if (peek() != ']') fail_here(array ? "expected ']]' to close the table header" : "expected ']'");
        ++pos_;
        if (array) {
            // The second bracket is expected right after the first: `[[a] ]` is refused.
            if (peek() != ']') fail_here("expected ']]' to close the table header");
            ++pos_;
        }
        close(hspan);

        // A header names its path from the root, whichever table was current before.
        TableBuild* t = root_;
        int depth = 0;
        for (std::size_t i = 0; i + 1 < nparts_; ++i) {
            const KeyPart& part = parts_[i];
            const std::size_t found = t->find(part.name);
            if (found == TableBuild::npos) {
                if (++depth > kMaxDepth) fail(part.span, kTooDeep);
                Member& m = insert(*t, part.name, part.span);
                // The parent borrows the position of this header. If it gets a header of its own
                // later, the position is replaced.
                m.value = make_table(Origin::Implicit, hspan);
                t = build(m.value);
                continue;
            }
            const Value& v = t->entries[found].value;
            if (v.is_table()) {
                // Parents may be implicit, dotted or already defined; only an inline table refuses
                // the path. That also shuts off the dotted tables inside it, since they are
                // reached through it.
                if (build(v)->origin == Origin::Inline) fail(part.span, kInlineSealed);
                if (++depth > kMaxDepth) fail(part.span, kTooDeep);
                t = build(v);
            } else if (v.is_array()) {
                ArrayBuild* a = array_build(v);
                if (a == nullptr) fail(part.span, kStaticArray);
                // The path goes on in the latest element: after two `[[a]]` headers, `[a.b]` adds
                // b to the second one. The array and the element count as one level each.
                depth += 2;
                if (depth > kMaxDepth) fail(part.span, kTooDeep);
                t = build(a->items[a->size - 1]);
            } else {
                fail(part.span, kNotTable);
            }
        }

        const KeyPart& last = parts_[nparts_ - 1];
        const std::size_t found = t->find(last.name);
        if (!array) {
            if (++depth > kMaxDepth) fail(last.span, kTooDeep);
            if (found == TableBuild::npos) {
                Member& m = insert(*t, last.name, last.span);
                m.value = make_table(Origin::Header, hspan);
                cur_ = build(m.value);
            } else {
                Member& m = t->entries[found];
                TableBuild* b = m.value.is_table() ? build(m.value) : nullptr;
                // Only a table that came about as a parent may still be defined: `[a]` after
                // `[a.b]` is accepted, and a second `[a]` then finds Origin::Header and fails.
                if (b == nullptr || b->origin != Origin::Implicit) fail(last.span, kDuplicateKey);
                b->origin = Origin::Header;
                // The positions move from the sub-table's header, which first mentioned the table,
                // to the one that defines it.
                set_span(m.value, hspan);
                set_span(m.key, last.span);
                cur_ = b;
            }
        } else {
            depth += 2;
            if (depth > kMaxDepth) fail(last.span, kTooDeep);
            if (found == TableBuild::npos) {
                // `m` stays good while the array is set up, because nothing else is inserted into
                // `t` meanwhile.
                Member& m = insert(*t, last.name, last.span);
                ArrayBuild& a = *make<ArrayBuild>();
                m.value.kind_ = Kind::Array;
                m.value.building_ = &a;
                m.value.unused_ = 1;
                set_span(m.value, hspan);
                // The first element goes in at once, which keeps arrays of tables from being empty
                // when a later header reads their last element.
                push(a, make_table(Origin::Header, hspan));
                cur_ = build(a.items[a.size - 1]);
            } else {
                const Value& v = t->entries[found].value;
                if (!v.is_array()) fail(last.span, kDuplicateKey);
                ArrayBuild* a = array_build(v);
                if (a == nullptr) fail(last.span, kAppendStatic);
                push(*a, make_table(Origin::Header, hspan));
                // Points to the element's own record, so cur_ survives later pushes even though
                // they may move the elements.
                cur_ = build(a->items[a->size - 1]);
            }
        }
        cur_depth_ = depth;
    }

    // --- values ------------------------------------------------------------------------------------

    // Reads the value at pos_ into `out`, which lives where the value belongs in the tree.
    void parse_value(Value& out, int depth) {
        // The first byte decides the kind. Each case that succeeds leaves pos_ just behind the
        // value, which is where the span is closed after the switch.
        int c = peek();
        Span s = mark();
        switch (c) {
            case '"': {
                if (peek_at(pos_ + 1) == '"' && peek_at(pos_ + 2) == '"') {
                    scratch_.clear();
                    parse_multiline_basic(scratch_);
                    // The text is copied into the arena at once, which frees scratch_ for the next
                    // value.
                    set_text(out, scratch_);
                } else {
                    set_text(out, parse_basic_string(scratch_));
                }
                break;
            }
            case '\'': {
                if (peek_at(pos_ + 1) == '\'' && peek_at(pos_ + 2) == '\'') {
                    scratch_.clear();
                    parse_multiline_literal(scratch_);
                    set_text(out, scratch_);
                } else {
                    set_text(out, parse_literal_string());
                }
                break;
            }
            case 't':
            case 'f': {
                std::string_view word = c == 't' ? "true" : "false";
                // The word has to end here: `true,` passes and `true1` fails. Close to the end of
                // the text substr returns fewer characters, which then differ from the word.
                if (src_.substr(pos_, word.size()) != word || is_bare_key_char(peek_at(pos_ + word.size()))) {
                    fail(pos_, token_end(pos_), "invalid value");
                }
                pos_ += word.size();
                out.kind_ = Kind::Boolean;
                // size_ carries the truth value, 1 or 0.
                out.size_ = c == 't' ? 1 : 0;
                break;
            }
            case '[':
                parse_array(out, s, depth);
                break;
            case '{':
                // The table exists before its content, so that the pairs can be read into it. Its
                // origin seals it against headers and dotted keys from outside, while
                // parse_inline_table adds to it directly.
                out = make_table(Origin::Inline, s);
                parse_inline_table(*build(out), s, depth);
                break;
            default:
                // The letters i and n are let through for `inf` and `nan`. Other words that begin
                // with them are refused by the number reader.
                if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
                    parse_number_or_date(out, s);
                    break;
                }
                if (c == -1 || c == '\n' || c == '\r' || c == '#') fail_here("expected a value");
                // A character that cannot start a token, such as '}', gives an empty token and is
                // reported by itself. For `abc` the whole word is marked.
                if (token_end(pos_) == pos_) fail_here("invalid value");
                fail(pos_, token_end(pos_), "invalid value");
        }
        // Runs for all kinds, and it replaces the provisional position that make_table gave an
        // inline table.
        close(s);
        set_span(out, s);
    }

    std::size_t token_end(std::size_t i) const {
        while (i < n_ && is_token_char(static_cast<unsigned char>(src_[i])))
            ++i;
        return i;
    }

    void parse_array(Value& out, const Span& s, int depth) {
        // Checked before array_buffers_ is indexed, which keeps the index within the vector.
        if (depth > kMaxDepth) fail_here(kTooDeep);
        ++pos_;
        // Elements gather in a buffer kept for this depth, so the array is allocated once at its final
        // size. One array per depth is open at a time.
        std::vector<Value>& elements = array_buffers_[static_cast<std::size_t>(depth)];
        for (;;) {
            skip_ws_comments_newlines();
            // Tested at the top of the loop, so `[]` and a trailing comma are accepted: `[1, 2, ]`
            // gives two elements. `[,]` fails, because parse_value refuses the comma.
            if (peek() == ']') break;
            // `s` was taken at the opening bracket, so an array left open is reported there and
            // not at the end of the text.
            if (peek() == -1) fail(s, "unterminated array");
            // The reference to the new element stays good while it is read: arrays nested in it
            // are deeper and fill other buffers, so this vector does not grow meanwhile.
            parse_value(elements.emplace_back(), depth + 1);
            skip_ws_comments_newlines();
            int c = peek();
            if (c == ',') {
                ++pos_;
            } else if (c != ']') {
                if (c == -1) fail(s, "unterminated array");
                fail_here("expected ',' or ']' after an array element");
            }
        }
        ++pos_;
        out.kind_ = Kind::Array;
        out.items_ = copy_values(elements);
        out.size_ = static_cast<std::uint32_t>(elements.size());
        // Marks the array as static. array_build then gives null for it, so headers can neither
        // append to it nor step into it.
        out.unused_ = 0;
        // Keeps the capacity for the next array at this depth, and that array relies on finding
        // the buffer empty.
        elements.clear();
    }

    void parse_inline_table(TableBuild& table, const Span& s, int depth) {
        // The limit applies to the table itself. parse_keyval counts on from `depth`, so tables
        // made by dotted keys between the braces are checked as well.
        if (depth > kMaxDepth) fail_here(kTooDeep);
        ++pos_;
        for (;;) {
            skip_ws_comments_newlines();
            // As in an array, line breaks, comments and a trailing comma are accepted between the
            // braces.
            if (peek() == '}') break;
            if (peek() == -1) fail(s, "unterminated inline table");
            parse_keyval(table, depth);
            skip_ws_comments_newlines();
            int c = peek();
            if (c == ',') {
                ++pos_;
            } else if (c != '}') {
                if (c == -1) fail(s, "unterminated inline table");
                fail_here("expected ',' or '}' after a key/value pair in an inline table");
            }
        }
        ++pos_;
    }

    // --- strings -----------------------------------------------------------------------------------

    [[noreturn]] void fail_string_char(std::size_t open) {
        // A line break or the end of the text is blamed on the opening quote, where the string was
        // left open. Any other control character is reported where it stands.
        int c = peek();
        if (c == -1 || c == '\n' || c == '\r') fail(open, open + 1, "unterminated string");
        fail_here("control character in a string");
    }

    static bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

    // The text of a basic string: a view of the document when it has no escape, else of `buf`.
    std::string_view parse_basic_string(std::string& buf) {
        std::size_t open = pos_;
        ++pos_;
        // Start of the raw bytes not yet copied. For `"ab\tc"` the buffer receives ab, then the
        // tab, and c only at the closing quote.
        std::size_t chunk = pos_;
        bool escaped = false;
        for (;;) {
            while (pos_ < n_ && (kClasses[static_cast<unsigned char>(src_[pos_])] & kBasic))
                ++pos_;
            if (pos_ >= n_) fail(open, open + 1, "unterminated string");
            auto c = static_cast<unsigned char>(src_[pos_]);
            if (c == '"') {
                std::string_view text = src_.substr(chunk, pos_ - chunk);
                ++pos_;
                if (!escaped) return text;
                buf.append(text);
                return buf;
            }
            if (c == '\\') {
                // Cleared at the first escape only, so a string without escapes leaves `buf`
                // untouched and the result views the document.
                if (!escaped) buf.clear();
                escaped = true;
                buf.append(src_.data() + chunk, pos_ - chunk);
                parse_escape(buf);
                chunk = pos_;
                continue;
            }
            if (c >= 0x80) {
                // The checked bytes simply stay part of the current chunk.
                skip_utf8();
                continue;
            }
            if (is_forbidden_control(c)) fail_string_char(open);
            ++pos_;
        }
    }

    std::string_view parse_literal_string() {
        // There are no escapes here and a backslash is plain content, so the result can be a view
        // of the document in every case.
        std::size_t open = pos_;
        ++pos_;
        std::size_t b = pos_;
        for (;;) {
            while (pos_ < n_ && (kClasses[static_cast<unsigned char>(src_[pos_])] & kLiteral))
                ++pos_;
            if (pos_ >= n_) fail(open, open + 1, "unterminated string");
            auto c = static_cast<unsigned char>(src_[pos_]);
            if (c == '\'') break;
            if (c >= 0x80) {
                skip_utf8();
                continue;
            }
            if (is_forbidden_control(c)) fail_string_char(open);
            ++pos_;
        }
        ++pos_;
        return src_.substr(b, pos_ - 1 - b);
    }

    // pos_ is at the backslash.
    void parse_escape(std::string& out) {
        // Kept so that errors mark the escape from its backslash on.
        std::size_t at = pos_;
        int c = peek_at(pos_ + 1);
        // Moves past the letter before the switch, because parse_hex_escape reads its digits from
        // pos_. With the backslash as the last byte, `c` is -1 and the default case reports it.
        pos_ += 2;
        switch (c) {
            case 'b':
                out.push_back('\b');
                return;
            case 't':
                out.push_back('\t');
                return;
            case 'n':
                out.push_back('\n');
                return;
            case 'f':
                out.push_back('\f');
                return;
            case 'r':
                out.push_back('\r');
                return;
            case 'e':
                out.push_back('\x1B');
                return;
            case '"':
                out.push_back('"');
                return;
            case '\\':
                out.push_back('\\');
                return;
            case 'x':
                // Two digits reach at most 0xFF, which is below the surrogates, so the range test
                // of the longer escapes is not needed.
                text::append(out, parse_hex_escape(at, 2));
                return;
            case 'u':
            case 'U': {
                char32_t cp = parse_hex_escape(at, c == 'u' ? 4 : 8);
                // Surrogates, 0xD800 to 0xDFFF, are not characters, and an eight-digit escape can
                // exceed the last code point, 0x10FFFF.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    fail(at, pos_, "escape is not a Unicode scalar value");
                }
                text::append(out, cp);
                return;
            }
            default:
                fail(at, std::min(at + 2, n_), "invalid escape sequence");
        }
    }

    char32_t parse_hex_escape(std::size_t at, int digits) {
        char32_t cp = 0;
        for (int i = 0; i < digits; ++i) {
            int h = hex_value(peek());
            if (h < 0) fail(at, pos_, "invalid escape sequence");
            cp = (cp << 4) | static_cast<char32_t>(h);
            ++pos_;
        }
        return cp;
    }

    // Skips the newline that may follow the opening delimiter of a multi-line string.
    void skip_leading_newline() {
        // Takes one line break at most; a second one belongs to the content. A lone carriage
        // return is left for the string loop to refuse.
        if (peek() == '\n' || (peek() == '\r' && peek_at(pos_ + 1) == '\n')) eat_newline();
    }

    // pos_ is at a run of quote characters `q`; true when it closes the string (appending the quotes
    // that belong to the content), false after appending a run of one or two quotes.
    bool quote_run(std::string& out, char q) {
        std::size_t run = 0;
        while (pos_ + run < n_ && src_[pos_ + run] == q)
            ++run;
        if (run < 3) {
            out.append(run, q);
            pos_ += run;
            return false;
        }
        // Three quotes close the string and up to two more in front of them may be content, so a
        // run of six or more cannot be read as one ending.
        if (run > 5) fail(pos_, pos_ + run, "too many quotes in a multi-line string");
        // A run of four at the end of `"""a""""` appends one quote, so the content is a followed
        // by a quote.
        out.append(run - 3, q);
        pos_ += run;
        return true;
    }

    void parse_multiline_basic(std::string& out) {
        // Appends to `out`, so the caller clears it first. `chunk` marks the raw bytes not yet
        // appended; it is flushed before a quote run, an escape or a line break and set again
        // after it.
        std::size_t open = pos_;
        pos_ += 3;
        skip_leading_newline();
        std::size_t chunk = pos_;
        for (;;) {
            if (pos_ >= n_) fail(open, open + 3, "unterminated string");
            auto c = static_cast<unsigned char>(src_[pos_]);
            if (c == '"') {
                out.append(src_.data() + chunk, pos_ - chunk);
                if (quote_run(out, '"')) return;
                chunk = pos_;
            } else if (c == '\\') {
                out.append(src_.data() + chunk, pos_ - chunk);
                // Looks ahead without moving pos_. If no line break follows the blanks, pos_ is
                // still at the backslash, as parse_escape requires, and a backslash before a space
                // is then an invalid escape.
                std::size_t j = pos_ + 1;
                while (j < n_ && (src_[j] == ' ' || src_[j] == '\t'))
                    ++j;
                if (peek_at(j) == '\n' || (peek_at(j) == '\r' && peek_at(j + 1) == '\n')) {
                    // A backslash ending a line removes the line break and the white space after it.
                    pos_ = j;
                    // Goes on over blank lines and the indentation of the next text: a line ending
                    // in `a\`, then an empty line, then an indented b, gives ab.
                    for (;;) {
                        skip_ws();
                        if (!eat_newline()) break;
                    }
                } else {
                    parse_escape(out);
                }
                chunk = pos_;
            } else if (c == '\n' || c == '\r') {
                // CRLF reads as LF, so a file gives the same strings whatever its line endings.
                out.append(src_.data() + chunk, pos_ - chunk);
                // Goes through eat_newline to keep the line count right. The chunk starts again
                // behind the break, so the original line ending is not copied.
                if (!eat_newline()) fail_string_char(open);
                out.push_back('\n');
                chunk = pos_;
            } else if (c >= 0x80) {
                skip_utf8();
            } else {
                if (is_forbidden_control(c)) fail_here("control character in a string");
                ++pos_;
            }
        }
    }

    void parse_multiline_literal(std::string& out) {
        // Works like the basic form, line endings included, except that a backslash is ordinary
        // content and stays in the chunk.
        std::size_t open = pos_;
        pos_ += 3;
        skip_leading_newline();
        std::size_t chunk = pos_;
        for (;;) {
            if (pos_ >= n_) fail(open, open + 3, "unterminated string");
            auto c = static_cast<unsigned char>(src_[pos_]);
            if (c == '\'') {
                out.append(src_.data() + chunk, pos_ - chunk);
                if (quote_run(out, '\'')) return;
                chunk = pos_;
            } else if (c == '\n' || c == '\r') {
                out.append(src_.data() + chunk, pos_ - chunk);
                if (!eat_newline()) fail_here("control character in a string");
                out.push_back('\n');
                chunk = pos_;
            } else if (c >= 0x80) {
                skip_utf8();
            } else {
                if (is_forbidden_control(c)) fail_here("control character in a string");
                ++pos_;
            }
        }
    }

    // --- numbers and date-times --------------------------------------------------------------------

    void parse_number_or_date(Value& out, Span s) {
        // `s` is this function's own copy. Closing it over the token lets errors mark the whole
        // literal without changing the caller's span.
        std::size_t b = pos_;
        if (is_digit(peek())) {
            // Two digits and a colon, as in `07:32`, or four digits and a hyphen, as in `1979-`,
            // mean a date or time. Neither can begin a valid number.
            if ((is_digit(peek_at(b + 1)) && peek_at(b + 2) == ':') ||
                (is_digit(peek_at(b + 1)) && is_digit(peek_at(b + 2)) && is_digit(peek_at(b + 3)) &&
                 peek_at(b + 4) == '-')) {
                parse_datetime(out);
                return;
            }
        }
        // Fast path for the common plain decimal integer of up to 18 digits.
        {
            std::size_t i = b;
            bool negative = false;
            if (src_[i] == '-' || src_[i] == '+') negative = src_[i++] == '-';
            std::size_t first = i;
            std::uint64_t v = 0;
            // Eighteen digits stay below 10^18, which is less than 2^63, so `v` cannot overflow.
            while (i < n_ && i - first < 18 && is_digit(static_cast<unsigned char>(src_[i]))) {
                v = v * 10 + static_cast<unsigned>(src_[i] - '0');
                ++i;
            }
            std::size_t digits = i - first;
            // Literals such as `1_000`, `1.5`, `0x1F`, `007` and those of more than 18 digits fail
            // this test. pos_ has not moved yet, so the full path below starts again from the
            // first character.
            if (digits > 0 && !is_token_char(peek_at(i)) && (digits == 1 || src_[first] != '0')) {
                pos_ = i;
                close(s);
                Integer n;
                classify(n, negative, v, s);
                set_integer(out, n);
                return;
            }
        }
        std::size_t e = token_end(b);
        std::string_view tok = src_.substr(b, e - b);
        pos_ = e;
        close(s);

        std::string_view body = tok;
        bool negative = false;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            negative = body[0] == '-';
            body.remove_prefix(1);
        }
        if (body == "inf" || body == "nan") {
            double v = body == "inf" ? HUGE_VAL : std::nan("");
            set_float(out, negative ? -v : v);
            return;
        }
        if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            // The lengths differ only if a sign was taken off.
            if (tok.size() != body.size())
                fail(s, "a sign is not allowed on a hexadecimal, octal or binary integer");
            int shift = body[1] == 'x' ? 4 : body[1] == 'o' ? 3 : 1;
            Integer n;
            radix_integer(n, body.substr(2), shift, s);
            set_integer(out, n);
            return;
        }
        // Decimal: an integer part, then an optional fraction and exponent.
        std::size_t i = 0;
        std::size_t int_digits = scan_digits(body, i, s);
        // Reached by a lone sign and by words such as `nope`, which the dispatch let through for
        // their first letter.
        if (int_digits == 0) fail(s, body.empty() || !is_digit(body[0]) ? "invalid value" : kInvalidNumber);
        // `0` and `0.5` have a single integer digit and pass, while `00.5` and `0_1` have two.
        if (int_digits > 1 && body[0] == '0') fail(s, "leading zeros are not allowed");
        if (i == body.size()) {
            Integer n;
            decimal_integer(n, body, negative, s);
            set_integer(out, n);
            return;
        }
        bool is_float = false;
        if (body[i] == '.') {
            ++i;
            if (scan_digits(body, i, s) == 0) fail(s, kInvalidNumber);
            is_float = true;
        }
        if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
            ++i;
            if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
            if (scan_digits(body, i, s) == 0) fail(s, kInvalidNumber);
            is_float = true;
        }
        // The whole token has to be used up: `12abc` has neither fraction nor exponent, and
        // `1.2.3` stops at its second dot.
        if (!is_float || i != body.size()) fail(s, kInvalidNumber);
        set_float(out, to_double(tok, s));
    }

    // Digits with single underscores between them, from body[i]; returns the digit count.
    std::size_t scan_digits(std::string_view body, std::size_t& i, const Span& s) const {
        // Underscores move `i` forward but are not counted. `1__0` fails because a digit must
        // follow each underscore, and one at the very start fails because nothing has been counted
        // yet.
        std::size_t count = 0;
        while (i < body.size()) {
            char c = body[i];
            if (is_digit(c)) {
                ++count;
                ++i;
            } else if (c == '_') {
                if (count == 0 || i + 1 >= body.size() || !is_digit(body[i + 1])) {
                    fail(s, "an underscore must stand between two digits");
                }
                ++i;
            } else {
                break;
            }
        }
        return count;
    }

    void decimal_integer(Integer& v, std::string_view digits, bool negative, const Span& s) const {
        // Nineteen decimal digits always fit 64 bits; only longer literals take the 128-bit path.
        std::uint64_t low = 0;
        std::size_t i = 0;
        int count = 0;
        // The largest 19-digit number, 9,999,999,999,999,999,999, is below 2^64, about 1.8 *
        // 10^19. Twenty digits may not fit, so the second loop takes over from there.
        for (; i < digits.size() && count < 19; ++i) {
            if (digits[i] == '_') continue;
            low = low * 10 + static_cast<unsigned>(digits[i] - '0');
            ++count;
        }
        unsigned __int128 mag = low;
        constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
        constexpr unsigned __int128 kMaxTenth = kMax / 10;
        constexpr unsigned kMaxLast = static_cast<unsigned>(kMax % 10);
        for (; i < digits.size(); ++i) {
            if (digits[i] == '_') continue;
            auto d = static_cast<unsigned>(digits[i] - '0');
            // Tested before multiplying, as a 128-bit product would wrap unnoticed. 2^128 - 1 ends
            // in 5, so when `mag` equals its other digits, a next digit of 6 or more is too large.
            if (mag > kMaxTenth || (mag == kMaxTenth && d > kMaxLast)) fail(s, kIntegerOverflow);
            mag = mag * 10 + d;
        }
        classify(v, negative, mag, s);
    }

    void radix_integer(Integer& v, std::string_view digits, int shift, const Span& s) const {
        // Catches a bare prefix such as `0x`.
        if (digits.empty()) fail(s, kInvalidNumber);
        int radix = 1 << shift;
        unsigned __int128 mag = 0;
        bool prev_digit = false;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            char c = digits[i];
            if (c == '_') {
                if (!prev_digit || i + 1 >= digits.size() || digits[i + 1] == '_') {
                    fail(s, "an underscore must stand between two digits");
                }
                prev_digit = false;
                continue;
            }
            int d = hex_value(static_cast<unsigned char>(c));
            // hex_value accepts hexadecimal digits for all three prefixes, so the comparison with
            // the radix is what refuses the 2 in `0b12`.
            if (d < 0 || d >= radix) fail(s, kInvalidNumber);
            // The top `shift` bits would be lost by the next shift. Thirty-two hexadecimal F
            // digits still fit and a thirty-third digit fails, while leading zeros may be as many
            // as wanted.
            if ((mag >> (128 - shift)) != 0) fail(s, kIntegerOverflow);
            mag = (mag << shift) | static_cast<unsigned>(d);
            prev_digit = true;
        }
        classify(v, false, mag, s);
    }

    // Picks the first class that holds the value. 2^63 becomes U64 when positive, but -2^63 is
    // still I64, because the negative range reaches one further. Below -2^127 there is no class
    // left, so that is an overflow.
    void classify(Integer& v, bool negative, unsigned __int128 mag, const Span& s) const {
        constexpr unsigned __int128 kI64 = static_cast<unsigned __int128>(1) << 63;
        constexpr unsigned __int128 kU64 = static_cast<unsigned __int128>(1) << 64;
        constexpr unsigned __int128 kI128 = static_cast<unsigned __int128>(1) << 127;
        // Makes `-0` the same integer as `0`.
        if (mag == 0) negative = false;
        v.negative = negative;
        v.magnitude = mag;
        if (negative) {
            if (mag <= kI64) {
                v.cls = IntClass::I64;
            } else if (mag <= kI128) {
                v.cls = IntClass::I128;
            } else {
                fail(s, kIntegerOverflow);
            }
        } else if (mag < kI64) {
            v.cls = IntClass::I64;
        } else if (mag < kU64) {
            v.cls = IntClass::U64;
        } else if (mag < kI128) {
            v.cls = IntClass::I128;
        } else {
            v.cls = IntClass::U128;
        }
    }

    // `tok` is a well-formed decimal float literal (with sign, underscores, fraction and/or exponent).
    double to_double(std::string_view tok, const Span& s) {
        scratch_.clear();
        for (char c : tok) {
            // std::from_chars does not know underscores, so they are dropped here; the grammar has
            // already checked where they stand.
            if (c != '_') scratch_.push_back(c);
        }
        std::string_view text = scratch_;
        // std::from_chars accepts a leading minus but not a plus.
        if (text[0] == '+') text.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        // The same error code covers both directions. `1e400` has the decimal exponent 400 and is
        // reported as an overflow, while `1e-400` has -400 and becomes zero with its sign kept.
        if (r.ec == std::errc::result_out_of_range) {
            // Out of range either way: too large overflows, too small rounds to zero.
            if (decimal_exponent(text) > 0) fail(s, kFloatOverflow);
            return text[0] == '-' ? -0.0 : 0.0;
        }
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) fail(s, kInvalidNumber);
        return v;
    }

    // The power of ten of the leading non-zero digit of a float literal (saturating), used only to tell
    // overflow from underflow.
    static long long decimal_exponent(std::string_view text) {
        // For `0.001e400` the leading digit stands at 10^-3 and the exponent adds 400, so the
        // result is 397. The exponent alone would not do, since many zeros before the first digit
        // can outweigh it.
        if (text[0] == '-') text.remove_prefix(1);
        long long exp = 0;
        std::size_t e = text.find_first_of("eE");
        if (e != std::string_view::npos) {
            std::size_t i = e + 1;
            bool neg = false;
            if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
            for (; i < text.size(); ++i) {
                // Stops taking in digits once the value reaches a billion, so an exponent of any
                // length stays within long long.
                if (exp < 1'000'000'000) exp = exp * 10 + (text[i] - '0');
            }
            if (neg) exp = -exp;
            text = text.substr(0, e);
        }
        std::size_t dot = text.find('.');
        std::size_t int_len = dot == std::string_view::npos ? text.size() : dot;
        long long lead = 0;
        bool found = false;
        for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
            if (text[i] == '.') continue;
            if (text[i] != '0') {
                // `k` is the number of digits before this one, without the dot. In `123.4` it is 0
                // and int_len is 3, giving 2; in `0.05` it is 2 and int_len is 1, giving -2.
                lead = static_cast<long long>(int_len) - 1 - static_cast<long long>(k);
                found = true;
                break;
            }
            ++k;
        }
        return found ? lead + exp : 0;
    }

    // Reads exactly `count` digits as a number, or fails.
    int fixed_digits(std::size_t begin, int count) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            int c = peek();
            // `begin` is the start of the whole date-time, so the error marks that and not just
            // the wrong digit.
            if (!is_digit(c)) fail(begin, token_end(begin), kInvalidDateTime);
            v = v * 10 + (c - '0');
            ++pos_;
        }
        return v;
    }

    void expect_char(std::size_t begin, char c) {
        if (peek() != c) fail(begin, token_end(begin), kInvalidDateTime);
        ++pos_;
    }

    // 2000 and 2024 are leap years, 1900 is not.
    static bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

    void parse_time(std::size_t begin) {
        int h = fixed_digits(begin, 2);
        expect_char(begin, ':');
        int m = fixed_digits(begin, 2);
        int sec = 0;
        // Seconds may be left out, and a fraction is accepted only behind them and needs at least
        // one digit. Its value is not computed, as the text itself is what gets stored.
        if (peek() == ':') {
            ++pos_;
            sec = fixed_digits(begin, 2);
            if (peek() == '.') {
                ++pos_;
                if (!is_digit(peek())) fail(begin, token_end(begin), kInvalidDateTime);
                while (is_digit(peek()))
                    ++pos_;
            }
        }
        // A seconds value of 60 is let through for leap seconds.
        if (h > 23 || m > 59 || sec > 60) fail(begin, token_end(begin), kInvalidDateTime);
    }

    void parse_datetime(Value& out) {
        DateTime dt;
        std::size_t b = pos_;
        // Relies on the caller having seen the digits: a colon at the third place can only be a
        // time without a date.
        if (peek_at(b + 2) == ':') {
            parse_time(b);
            dt.kind = DateTimeKind::LocalTime;
        } else {
            int y = fixed_digits(b, 4);
            expect_char(b, '-');
            int mo = fixed_digits(b, 2);
            expect_char(b, '-');
            int d = fixed_digits(b, 2);
            static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The month is tested first, because it indexes kDays. 2024-02-29 passes with a limit
            // of 29, and 2023-02-29 fails with 28.
            if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) {
                fail(b, token_end(b), kInvalidDateTime);
            }
            dt.kind = DateTimeKind::LocalDate;
            int c = peek();
            // A space joins date and time only if two digits and a colon follow it. In `1979-05-27
            // # note` the value stays a plain date and the space is left for the caller.
            bool time = c == 'T' || c == 't' ||
                        (c == ' ' && is_digit(peek_at(pos_ + 1)) && is_digit(peek_at(pos_ + 2)) &&
                         peek_at(pos_ + 3) == ':');
            if (time) {
                ++pos_;
                parse_time(b);
                dt.kind = DateTimeKind::LocalDateTime;
                // An offset is looked for only after a date with a time, so a bare time such as
                // `07:32Z` is refused by the check for leftover token characters below.
                c = peek();
                if (c == 'Z' || c == 'z') {
                    ++pos_;
                    dt.kind = DateTimeKind::OffsetDateTime;
                } else if (c == '+' || c == '-') {
                    ++pos_;
                    int oh = fixed_digits(b, 2);
                    expect_char(b, ':');
                    int om = fixed_digits(b, 2);
                    if (oh > 23 || om > 59) fail(b, token_end(b), kInvalidDateTime);
                    dt.kind = DateTimeKind::OffsetDateTime;
                }
            }
        }
        // Anything that would continue the token, as in `1979-05-27x`, makes the whole value
        // invalid.
        if (is_token_char(peek())) fail(b, token_end(pos_), kInvalidDateTime);
        char* text = copy_text(std::string_view(src_.data() + b, pos_ - b));
        if (dt.kind == DateTimeKind::LocalDateTime || dt.kind == DateTimeKind::OffsetDateTime) {
            // The date takes exactly ten characters, so index 10 is the separator. `1979-05-27
            // 07:32:00z` is stored as `1979-05-27T07:32:00Z`. The changes are made in the arena
            // copy, not in the document text.
            text[10] = 'T';
            if (text[pos_ - b - 1] == 'z') text[pos_ - b - 1] = 'Z';
        }
        out.kind_ = Kind::DateTime;
        out.sub_ = static_cast<std::uint8_t>(dt.kind);
        out.text_ = text;
        out.size_ = static_cast<std::uint32_t>(pos_ - b);
    }
};

}  // namespace detail

// The builder lives only for this call. The tree keeps copies in the arena and the error owns its
// message, so neither result refers to `text` afterwards.
std::expected<Document, ParseError> parse(std::string_view text) {
    try {
        detail::Builder p(text);
        return p.parse_document();
    } catch (Failure& f) {
        return std::unexpected(std::move(f.error));
    }
}

}  // namespace kestrel::toml
