/*
 * Gives read access to parsed TOML values and settles who frees their memory. Values keep pointers
 * to their text or items without copying them, so that storage must outlive them. Tables are
 * searched by bisection over sorted members. A Document owns its arena alone: it can hand it on by
 * a move, and deletes it at the end.
 */
#include "kestrel/toml/value.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "arena.hpp"

namespace kestrel::toml {

// Uses the low 64 bits only, so the value must fit a signed 64-bit integer; decimal() checks the
// class first.
std::int64_t Integer::as_i64() const {
    // Two's complement wrap-around gives INT64_MIN for a magnitude of 2^63 without overflowing a signed type.
    auto low = static_cast<std::uint64_t>(magnitude);
    return static_cast<std::int64_t>(negative ? ~low + 1 : low);
}

// Ignores the sign and the high bits: -1 gives 1.
std::uint64_t Integer::as_u64() const {
    return static_cast<std::uint64_t>(magnitude);
}

std::string Integer::decimal() const {
    if (cls == IntClass::I64) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, as_i64());
        return std::string(buf, r.ptr);
    }
    // The largest 128-bit magnitude has 39 digits, 40 characters with a sign. Digits are written
    // backwards from the end of the buffer, and the loop runs at least once so that zero gives
    // `0`.
    char buf[48];
    char* p = buf + sizeof buf;
    unsigned __int128 v = magnitude;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    if (negative) *--p = '-';
    return std::string(p, buf + sizeof buf);
}

Value::Value() = default;

// Size and offsets are narrowed to 32 bits, so they must be below 2^32.
Value Value::string(std::string_view text, Span span) {
    Value v;
    v.kind_ = Kind::String;
    v.text_ = text.data();
    v.size_ = static_cast<std::uint32_t>(text.size());
    v.begin_ = static_cast<std::uint32_t>(span.begin);
    v.end_ = static_cast<std::uint32_t>(span.end);
    v.line_ = span.line;
    v.column_ = span.column;
    return v;
}

Value Value::array(std::span<const Value> items, Span span) {
    // Borrows string() to fill in the position; kind, pointer and size are then set for the array.
    Value v = string({}, span);
    v.kind_ = Kind::Array;
    v.items_ = items.data();
    v.size_ = static_cast<std::uint32_t>(items.size());
    return v;
}

Integer Value::as_integer() const {
    Integer n;
    n.negative = negative_;
    n.cls = static_cast<IntClass>(sub_);
    if (n.cls == IntClass::I64 || n.cls == IntClass::U64) {
        n.magnitude = low_;
    } else {
        // memcpy does not need the source to be aligned for a 128-bit type.
        std::memcpy(&n.magnitude, wide_, sizeof n.magnitude);
    }
    return n;
}

namespace {

// The member of a key, or null: the members are sorted by key.
const detail::Member* member_of(const detail::Member* members, std::size_t size, std::string_view key) {
    const auto* end = members + size;
    // The search yields the first key not less than the wanted one, which may be another key: with
    // `a` and `c`, looking for `b` lands on `c`, hence the equality test. The members must be
    // sorted by this same comparison or lookups miss.
    const auto* it = std::lower_bound(
        members, end, key, [](const detail::Member& m, std::string_view k) { return m.key.as_string() < k; });
    return it == end || it->key.as_string() != key ? nullptr : it;
}

}  // namespace

const Value* Table::find(std::string_view key) const {
    const auto* m = member_of(members_, size_, key);
    return m == nullptr ? nullptr : &m->value;
}

Entry Table::at(std::string_view key) const {
    const auto* m = member_of(members_, size_, key);
    if (m == nullptr) throw std::out_of_range("no entry `" + std::string(key) + "`");
    return Entry{m->key.span(), m->value};
}

Document::Document() = default;

// The source is left with a null arena and an empty root, so its destructor frees nothing.
Document::Document(Document&& other) noexcept
    : arena_(std::exchange(other.arena_, nullptr)), root_(std::exchange(other.root_, Value{})) {}

Document& Document::operator=(Document&& other) noexcept {
    // Without this test, a self-move would delete the arena and then keep the dangling pointer.
    if (this != &other) {
        delete arena_;
        arena_ = std::exchange(other.arena_, nullptr);
        root_ = std::exchange(other.root_, Value{});
    }
    return *this;
}

Document::~Document() {
    delete arena_;
}

}  // namespace kestrel::toml
