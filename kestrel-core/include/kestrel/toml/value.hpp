#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::toml {

// Where a key or value sits in its document: a byte range plus the line and column of its first byte.
// Lines and columns count from 1; columns count Unicode scalar values, not bytes.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;

    friend bool operator==(const Span&, const Span&) = default;
};

// The narrowest of the four classes a literal fits; reading rules word their messages by it.
enum class IntClass : std::uint8_t { I64, U64, I128, U128 };

struct Integer {
    bool negative = false;
    unsigned __int128 magnitude = 0;  // absolute value; at most 2^127 when negative
    IntClass cls = IntClass::I64;

    bool fits_i64() const { return cls == IntClass::I64; }
    // Only meaningful when the value fits the type asked for; callers check the class first.
    std::int64_t as_i64() const;
    std::uint64_t as_u64() const;
    // The value in decimal, for messages ("-5", "255" for 0xff).
    std::string decimal() const;
};

enum class DateTimeKind : std::uint8_t { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

struct DateTime {
    DateTimeKind kind = DateTimeKind::OffsetDateTime;
    std::string_view text;  // as written, normalised only where TOML allows (a space separator becomes 'T')
};

enum class Kind : std::uint8_t { String, Integer, Float, Boolean, DateTime, Array, Table };

class Value;
class Array;
class Table;

namespace detail {
class Builder;
struct Member;
class Arena;
}  // namespace detail

// One value of a document: 32 bytes, valid while its Document lives. Texts, arrays, tables and integers
// beyond 64 bits live in the document's arena; a value only points at them, so copies are cheap and
// share what they point at.
class Value {
  public:
    // An empty table.
    Value();

    // Values that refer to data the caller keeps alive (for readers that make a value of their own, and
    // for tests).
    static Value string(std::string_view text, Span span);
    static Value array(std::span<const Value> items, Span span);

    Kind kind() const { return kind_; }
    Span span() const { return Span{begin_, end_, line_, column_}; }

    bool is_string() const { return kind_ == Kind::String; }
    bool is_integer() const { return kind_ == Kind::Integer; }
    bool is_float() const { return kind_ == Kind::Float; }
    bool is_bool() const { return kind_ == Kind::Boolean; }
    bool is_datetime() const { return kind_ == Kind::DateTime; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_table() const { return kind_ == Kind::Table; }

    // Each accessor is only meaningful for its own kind; callers check first.
    std::string_view as_string() const { return {text_, size_}; }
    Integer as_integer() const;
    double as_float() const { return float_; }
    bool as_bool() const { return size_ != 0; }
    DateTime as_datetime() const { return {static_cast<DateTimeKind>(sub_), {text_, size_}}; }
    Array as_array() const;
    Table as_table() const;

  private:
    friend class detail::Builder;

    std::uint32_t begin_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t column_ = 1;
    union {
        const char* text_ = nullptr;
        const Value* items_;
        const detail::Member* members_;
        const void* wide_;   // the 16 bytes of an integer beyond 64 bits (8-byte aligned)
        std::uint64_t low_;  // an integer of up to 64 bits
        double float_;
        void* building_;  // the parser's own record of a table or array still open
    };
    std::uint32_t size_ = 0;  // bytes of a text, elements of an array, entries of a table; a boolean
    Kind kind_ = Kind::Table;
    std::uint8_t sub_ = 0;  // an integer's class, a date-time's kind
    bool negative_ = false;
    std::uint8_t unused_ = 0;
};

static_assert(sizeof(Value) == 32);

// A table's entry as its walk gives it: `for (const auto& [key, entry] : table)`.
struct Entry {
    Span key_span;
    const Value& value;
};
struct TableItem {
    std::string_view key;
    Entry entry;
};

namespace detail {
struct Member {
    Value key;  // a text; its span is the key's
    Value value;
};
}  // namespace detail

// The elements of an array, in order.
class Array {
  public:
    Array() = default;
    Array(const Value* items, std::size_t size) : items_(items), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Value& operator[](std::size_t i) const { return items_[i]; }
    const Value& front() const { return items_[0]; }
    const Value& back() const { return items_[size_ - 1]; }
    const Value* begin() const { return items_; }
    const Value* end() const { return items_ + size_; }

  private:
    const Value* items_ = nullptr;
    std::size_t size_ = 0;
};

// The entries of a table in ascending byte order of their keys, each key once.
class Table {
  public:
    class iterator {
      public:
        using value_type = TableItem;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const detail::Member* m) : m_(m) {}
        TableItem operator*() const { return {m_->key.as_string(), Entry{m_->key.span(), m_->value}}; }
        iterator& operator++() {
            ++m_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++m_;
            return old;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        const detail::Member* m_ = nullptr;
    };

    Table() = default;
    Table(const detail::Member* members, std::size_t size) : members_(members), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() const { return iterator(members_); }
    iterator end() const { return iterator(members_ + size_); }
    // The value of an entry, or null.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The entry of a key, throwing std::out_of_range when there is none.
    Entry at(std::string_view key) const;

  private:
    const detail::Member* members_ = nullptr;
    std::size_t size_ = 0;
};

inline Array Value::as_array() const {
    return {items_, size_};
}

inline Table Value::as_table() const {
    return {members_, size_};
}

// A parsed document: its arena and its root table. Moving keeps every value where it is.
class Document {
  public:
    Document();
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    ~Document();

    const Value& root() const { return root_; }

  private:
    friend class detail::Builder;
    detail::Arena* arena_ = nullptr;
    Value root_;
};

}  // namespace kestrel::toml
