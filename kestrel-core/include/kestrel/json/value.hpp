#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace kestrel::json {

struct Member;

namespace detail {
class Arena;
class Builder;
}  // namespace detail

// The kinds a value can be. Integers keep the class their digits give: an integer literal without a minus
// sign is unsigned, one with a minus sign (and not zero) is signed, every other number is a float.
enum class Kind : std::uint8_t {
    null,
    boolean,
    number_unsigned,
    number_integer,
    number_float,
    string,
    array,
    object
};

// One value of a parsed document: eight bytes, valid while its Document lives. Null, booleans,
// integers below 2^60 in magnitude and texts of up to seven bytes are held in the value itself; everything
// else is a pointer into the document's arena (the low three bits say which).
class Value {
  public:
    // Null.
    constexpr Value() = default;

    Kind kind() const;

    bool is_null() const { return bits_ == 0; }
    bool is_boolean() const { return tag() == kLiteral && bits_ != 0; }
    // Like the usual JSON libraries: "integer" is true for the signed and the unsigned class alike.
    bool is_number() const { return tag() == kSmall || tag() == kBoxed; }
    bool is_number_integer() const;
    bool is_number_unsigned() const;
    bool is_number_float() const;
    bool is_string() const { return tag() == kShort || tag() == kString; }
    bool is_array() const { return tag() == kArray; }
    bool is_object() const { return tag() == kObject; }

    // Each accessor is only meaningful for its own kind; callers check first.
    bool as_bool() const { return bits_ == kTrue; }
    std::uint64_t as_u64() const;  // the unsigned class
    std::int64_t as_i64() const;   // the signed class, or an unsigned value up to INT64_MAX
    double as_double() const;      // any number, integers converted
    // A short text is held in the value itself: the view is valid while this very value lives.
    std::string_view as_string() const;
    std::span<const Value> as_array() const;
    std::span<const Member> as_object() const;
    // The same, for readers that take a `Value&` (nothing in a document can be changed through them).
    std::span<Value> as_array();
    std::span<Member> as_object();

    // Elements of an array or members of an object (0 for other kinds).
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // The value of an object's member, or null when the object has no such key (objects only).
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value of a member, throwing std::out_of_range when it is absent.
    const Value& at(std::string_view key) const;
    const Value& operator[](std::string_view key) const { return at(key); }
    const Value& operator[](std::size_t i) const { return as_array()[i]; }

    // The same kind (numbers of different classes differ) and the same contents.
    friend bool operator==(const Value& a, const Value& b);

  private:
    friend class detail::Builder;

    // The low three bits.
    static constexpr std::uint64_t kLiteral = 0;  // null (0), false, true
    static constexpr std::uint64_t kSmall = 1;    // an integer of 61 bits in the upper bits
    static constexpr std::uint64_t kBoxed = 2;    // a number in the arena
    static constexpr std::uint64_t kShort = 3;    // a text of up to seven bytes in the upper seven bytes
    static constexpr std::uint64_t kString = 4;   // a text in the arena
    static constexpr std::uint64_t kArray = 5;
    static constexpr std::uint64_t kObject = 6;
    static constexpr std::uint64_t kFalse = 1 << 3;
    static constexpr std::uint64_t kTrue = 2 << 3;

    // Where the bytes of a short text sit inside the eight bytes (the first byte holds the tag and length).
    static constexpr std::size_t kShortOffset = std::endian::native == std::endian::little ? 1 : 0;

    std::uint64_t tag() const { return bits_ & 7; }
    template <class T>
    const T* pointer() const {
        return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(bits_ & ~std::uint64_t{7}));
    }

    std::uint64_t bits_ = 0;
};

static_assert(sizeof(Value) == 8);

// One member of an object: its key (a text value) and its value. `auto& [key, value] = member` binds the
// key as a std::string_view.
struct Member {
    Value key_text;
    Value value;

    std::string_view key() const { return key_text.as_string(); }

    template <std::size_t I>
    decltype(auto) get() const {
        if constexpr (I == 0) {
            return key();
        } else {
            return (value);
        }
    }
};

// A parsed document: its arena (every text, array and object of the tree) and its root. Moving keeps
// every value where it is; destroying frees the arena in a few calls.
class Document {
  public:
    Document();
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    ~Document();

    const Value& root() const { return root_; }
    Value& root() { return root_; }

    // Bytes the arena holds.
    std::size_t arena_bytes() const;
    // Bytes of the text the document was parsed from.
    std::size_t text_size() const { return text_size_; }

  private:
    friend class detail::Builder;
    detail::Arena* arena_ = nullptr;
    Value root_{};
    std::size_t text_size_ = 0;
};

// Frees the memory that this thread keeps from freed documents (JSON and TOML alike) for its next ones.
void release_cached_memory();

// One reading error. Errors found while parsing carry the line (from 1) and column (from 1, counted in
// characters) of the fault; errors found while turning a tree into a record carry line 0.
struct Error {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // The message alone when there is no position, else "<message> at line L column C".
    std::string text() const {
        if (line == 0) return message;
        return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    friend bool operator==(const Error&, const Error&) = default;
};

// ---- inline accessors
// ---------------------------------------------------------------------------------------

namespace detail {
// What the arena holds behind a value's pointer.
struct BoxedNumber {
    Kind kind;
    union {
        std::uint64_t u;
        std::int64_t i;
        double d;
    };
};
struct TextBlock {
    std::uint32_t size;
    char bytes[4];  // `size` bytes follow from here
};
struct ArrayBlock {
    std::uint32_t size;
    std::uint32_t unused;
    // `size` values follow
    const Value* items() const { return reinterpret_cast<const Value*>(this + 1); }
};
struct ObjectBlock {
    std::uint32_t size;
    std::uint32_t unused;
    // `size` members follow, in ascending byte order of their keys, each key once
    const Member* members() const { return reinterpret_cast<const Member*>(this + 1); }
};
}  // namespace detail

inline Kind Value::kind() const {
    switch (tag()) {
        case kLiteral:
            return bits_ == 0 ? Kind::null : Kind::boolean;
        case kSmall:
            return static_cast<std::int64_t>(bits_) < 0 ? Kind::number_integer : Kind::number_unsigned;
        case kBoxed:
            return pointer<detail::BoxedNumber>()->kind;
        case kShort:
        case kString:
            return Kind::string;
        case kArray:
            return Kind::array;
        default:
            return Kind::object;
    }
}

inline bool Value::is_number_integer() const {
    if (tag() == kSmall) return true;
    return tag() == kBoxed && pointer<detail::BoxedNumber>()->kind != Kind::number_float;
}

inline bool Value::is_number_unsigned() const {
    if (tag() == kSmall) return static_cast<std::int64_t>(bits_) >= 0;
    return tag() == kBoxed && pointer<detail::BoxedNumber>()->kind == Kind::number_unsigned;
}

inline bool Value::is_number_float() const {
    return tag() == kBoxed && pointer<detail::BoxedNumber>()->kind == Kind::number_float;
}

inline std::uint64_t Value::as_u64() const {
    if (tag() == kSmall) return static_cast<std::uint64_t>(static_cast<std::int64_t>(bits_) >> 3);
    const auto* b = pointer<detail::BoxedNumber>();
    return b->kind == Kind::number_unsigned ? b->u : static_cast<std::uint64_t>(b->i);
}

inline std::int64_t Value::as_i64() const {
    if (tag() == kSmall) return static_cast<std::int64_t>(bits_) >> 3;
    const auto* b = pointer<detail::BoxedNumber>();
    return b->kind == Kind::number_unsigned ? static_cast<std::int64_t>(b->u) : b->i;
}

inline std::string_view Value::as_string() const {
    if (tag() == kShort) {
        return {reinterpret_cast<const char*>(&bits_) + kShortOffset,
                static_cast<std::size_t>((bits_ >> 3) & 7)};
    }
    const auto* t = pointer<detail::TextBlock>();
    return {t->bytes, t->size};
}

inline std::span<const Value> Value::as_array() const {
    const auto* a = pointer<detail::ArrayBlock>();
    return {a->items(), a->size};
}

inline std::span<const Member> Value::as_object() const {
    const auto* o = pointer<detail::ObjectBlock>();
    return {o->members(), o->size};
}

inline std::span<Value> Value::as_array() {
    return {const_cast<Value*>(std::as_const(*this).as_array().data()), size()};
}

inline std::span<Member> Value::as_object() {
    return {const_cast<Member*>(std::as_const(*this).as_object().data()), size()};
}

inline std::size_t Value::size() const {
    if (tag() == kArray) return pointer<detail::ArrayBlock>()->size;
    if (tag() == kObject) return pointer<detail::ObjectBlock>()->size;
    return 0;
}

}  // namespace kestrel::json

template <>
struct std::tuple_size<kestrel::json::Member> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, kestrel::json::Member> {
    using type = std::string_view;
};
template <>
struct std::tuple_element<1, kestrel::json::Member> {
    using type = const kestrel::json::Value&;
};
