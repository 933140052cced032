/*
 * Gives access to parsed JSON values and manages the Document that owns their memory. Small
 * integers sit in a Value's own bits, while other numbers are reached through a pointer. Lookup
 * and object comparison both rely on members being sorted by key. A Document moves its arena, root
 * and text size together, and deleting the arena ends its life.
 */
#include "kestrel/json/value.hpp"

#include <algorithm>

#include "arena.hpp"

namespace kestrel::json {

double Value::as_double() const {
    // The signed cast makes the shift keep the sign while it drops the low three bits: bits of 40
    // give 5, and -40 give -5.
    if (tag() == kSmall) return static_cast<double>(static_cast<std::int64_t>(bits_) >> 3);
    const auto* b = pointer<detail::BoxedNumber>();
    switch (b->kind) {
        case Kind::number_unsigned:
            return static_cast<double>(b->u);
        case Kind::number_integer:
            return static_cast<double>(b->i);
        default:
            return b->d;
    }
}

const Value* Value::find(std::string_view key) const {
    const auto members = as_object();
    // Binary search, so unsorted members would make present keys go unfound.
    const auto it = std::lower_bound(members.begin(), members.end(), key,
                                     [](const Member& m, std::string_view k) { return m.key() < k; });
    if (it == members.end() || it->key() != key) return nullptr;
    return &it->value;
}

const Value& Value::at(std::string_view key) const {
    // A value that is not an object fails like an absent key, with out_of_range.
    const Value* v = is_object() ? find(key) : nullptr;
    if (v == nullptr) throw std::out_of_range("no member `" + std::string(key) + "`");
    return *v;
}

bool operator==(const Value& a, const Value& b) {
    const Kind k = a.kind();
    // Kinds must match before contents count, so integer 1 and float 1.0 are unequal.
    if (k != b.kind()) return false;
    switch (k) {
        case Kind::null:
        case Kind::boolean:
            return a.bits_ == b.bits_;
        case Kind::number_unsigned:
            return a.as_u64() == b.as_u64();
        case Kind::number_integer:
            return a.as_i64() == b.as_i64();
        case Kind::number_float:
            return a.as_double() == b.as_double();
        case Kind::string:
            return a.as_string() == b.as_string();
        case Kind::array:
            return std::ranges::equal(a.as_array(), b.as_array());
        case Kind::object:
            return std::ranges::equal(a.as_object(), b.as_object(), [](const Member& x, const Member& y) {
                return x.key() == y.key() && x.value == y.value;
            });
    }
    return false;
}

void release_cached_memory() {
    // Affects the calling thread's cache only.
    detail::ChunkCache::of_thread().drop();
}

Document::Document() = default;

Document::Document(Document&& other) noexcept
    : arena_(std::exchange(other.arena_, nullptr)),
      root_(std::exchange(other.root_, Value{})),
      text_size_(std::exchange(other.text_size_, 0)) {}

Document& Document::operator=(Document&& other) noexcept {
    if (this != &other) {
        delete arena_;
        arena_ = std::exchange(other.arena_, nullptr);
        root_ = std::exchange(other.root_, Value{});
        text_size_ = std::exchange(other.text_size_, 0);
    }
    return *this;
}

Document::~Document() {
    delete arena_;
}

std::size_t Document::arena_bytes() const {
    return arena_ == nullptr ? 0 : arena_->bytes();
}

}  // namespace kestrel::json
