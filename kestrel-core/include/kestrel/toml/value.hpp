#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
    std::string decimal;  // the value in decimal, for messages ("-5", "255" for 0xff)

    bool fits_i64() const { return cls == IntClass::I64; }
    // Only meaningful when the value fits the type asked for; callers check the class first.
    std::int64_t as_i64() const;
    std::uint64_t as_u64() const;
};

enum class DateTimeKind : std::uint8_t { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

struct DateTime {
    DateTimeKind kind = DateTimeKind::OffsetDateTime;
    std::string text;  // as written, normalised only where TOML allows (a space separator becomes 'T')
};

class Value;
struct Entry;

using Array = std::vector<Value>;

// Entries ordered by ascending byte order of their keys.
using Table = std::map<std::string, Entry, std::less<>>;

enum class Kind : std::uint8_t { String, Integer, Float, Boolean, DateTime, Array, Table };

class Value {
  public:
    using Storage = std::variant<std::string, Integer, double, bool, DateTime, Array, Table>;

    Value();  // an empty table
    Value(Storage data, Span span);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const Span& span() const { return span_; }
    void set_span(Span s) { span_ = s; }

    bool is_string() const { return kind() == Kind::String; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_float() const { return kind() == Kind::Float; }
    bool is_bool() const { return kind() == Kind::Boolean; }
    bool is_datetime() const { return kind() == Kind::DateTime; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_table() const { return kind() == Kind::Table; }

    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Integer& as_integer() const { return std::get<Integer>(data_); }
    double as_float() const { return std::get<double>(data_); }
    bool as_bool() const { return std::get<bool>(data_); }
    const DateTime& as_datetime() const { return std::get<DateTime>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    const Table& as_table() const { return std::get<Table>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    Table& as_table() { return std::get<Table>(data_); }

    const Storage& data() const { return data_; }
    Storage& data() { return data_; }

  private:
    Storage data_;
    Span span_{};
};

struct Entry {
    Span key_span;
    Value value;
};

// Defined here rather than in the class: Table's entries must be complete types first (clang insists).
inline Value::Value() : data_(Table{}) {}
inline Value::Value(Storage data, Span span) : data_(std::move(data)), span_(span) {}

}  // namespace kestrel::toml
