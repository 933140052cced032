#pragma once

// The field walker that every format shares: the TOML reader and writer and the JSON reader and writer
// turn a description into one table per field set and hand it to code that is compiled once, in
// src/read/fields.cpp and in each format's .cpp file. The table holds, per field, its keys, its presence,
// its flags and a few small functions (where the member is, how it takes its default, whether it is blank
// for the omit_ flags, its symbol for as_symbol); each format adds one function per field that reads or
// writes the member's type. So a record costs its tables, and the code grows with member types, not with
// fields.
//
// Included by the formats' headers only; record headers include kestrel/read/describe.hpp alone.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kestrel/read/describe.hpp"

namespace kestrel::read {

// The formats, where a rule differs between them.
enum class Format : std::uint8_t { toml, json };

// One field as every format sees it.
struct FieldInfo {
    std::string_view key;
    std::string_view json_key;
    Presence presence = Presence::required;
    std::uint32_t flags = 0;
    void* (*member)(void* object) = nullptr;
    // Puts the described default into the member; none when the value-initialised member is the default.
    void (*set_default)(void* object) = nullptr;
    // Whether the member is blank for the omit_ flags (false, empty, none); none for other types.
    bool (*blank)(const void* member) = nullptr;
    // The symbol that pack files write for an enumeration member flagged as_symbol; none otherwise.
    std::string_view (*symbol)(const void* member) = nullptr;

    [[nodiscard]] constexpr bool has(std::uint32_t flag) const { return (flags & flag) == flag; }
    [[nodiscard]] const void* member_of(const void* object) const {
        return member(const_cast<void*>(object));
    }
};

// The fields of a record, or of one variant of a variant type, in declaration order.
struct FieldSet {
    std::string_view type_name;  // the record, or the variant type
    std::string_view variant;    // the variant's name; empty for a record
    Strictness strictness = Strictness::lenient;
    std::span<const FieldInfo> fields;
    std::span<const std::string_view> keys;       // declaration order
    std::span<const std::string_view> json_keys;  // declaration order
    std::span<const std::uint16_t> key_order;     // positions in byte order of `keys`
    std::span<const std::uint16_t> json_order;    // positions in byte order of `json_keys`
    WrittenFields* (*written)(void* object) = nullptr;

    [[nodiscard]] std::size_t size() const { return fields.size(); }
    [[nodiscard]] std::span<const std::string_view> keys_in(Format f) const {
        return f == Format::toml ? keys : json_keys;
    }
    [[nodiscard]] std::span<const std::uint16_t> order_in(Format f) const {
        return f == Format::toml ? key_order : json_order;
    }
    // "struct R", or "struct variant T::A".
    [[nodiscard]] std::string label() const;
    // The label with " with N elements" ("element" for one): the array form's length text.
    [[nodiscard]] std::string array_label() const;
};

// Whether a field may be left off the end of a record's array form. TOML pack files: any field that is
// not required. Saved JSON: only a field with a default; an optional field without one must be there,
// as null when it is none.
[[nodiscard]] bool may_end_array(const FieldInfo& f, Format format);

// Whether a writer leaves the field of `object` out.
[[nodiscard]] bool omitted(const FieldInfo& f, const void* object);

// Matches the keys of a table or an object, which arrive in ascending byte order, against the fields in
// one merge pass, and finishes the fields that no key named.
class KeyMatch {
  public:
    KeyMatch(const FieldSet& set, Format format) : set_(set), format_(format) {}

    // The position of the field that `key` names, marked as seen; npos when no field has the key.
    [[nodiscard]] std::size_t find(std::string_view key);
    [[nodiscard]] bool seen(std::size_t position) const {
        return ((seen_[position / 64] >> (position % 64)) & 1u) != 0;
    }
    // Every field not seen takes its default; gives the first required one not seen, npos when none.
    [[nodiscard]] std::size_t finish(void* object) const;
    // The fields seen, for a record that keeps which fields its text wrote.
    void note_written(void* object) const;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    const FieldSet& set_;
    Format format_;
    std::size_t next_ = 0;
    std::array<std::uint64_t, 4> seen_{};
};

// After the elements of an array form gave the fields before `count`: the fields from `count` on take
// their defaults up to the first that may not be left off, whose position comes back (npos when none).
[[nodiscard]] std::size_t finish_array(const FieldSet& set, std::size_t count, void* object, Format format);

// Records that an array form of `count` elements wrote its first fields (for a set that keeps them).
void note_array_written(const FieldSet& set, std::size_t count, void* object);

// Room for the elements of a list up front, but never more than 64 MiB of them before they are read: the
// length of a list in a document is no promise that its elements will read.
inline constexpr std::size_t kMaxReserveBytes = std::size_t{64} << 20;

template <class T>
constexpr std::size_t capped_reserve(std::size_t count) {
    return std::min(count, std::max<std::size_t>(1, kMaxReserveBytes / sizeof(T)));
}

// ---- building the tables from descriptions ------------------------------------------------------------

// The sources of field sets. Each names the object type and gives the fields, the strictness and the
// names that labels use.
template <class T>
struct RecordSource {
    using object = T;
    static constexpr const auto& fields() { return description_of<T>.fields; }
    static constexpr Strictness strictness() { return description_of<T>.strictness; }
    static constexpr std::string_view type_name() { return description_of<T>.name; }
    static constexpr std::string_view variant_name() { return {}; }
    static constexpr auto written() { return description_of<T>.written; }
};

// Variant I of a tagged type T, shape I of an untagged one or variant I of an externally tagged one.
template <class T, std::size_t I>
struct AltSource {
    static constexpr const auto& variants() {
        constexpr const auto& d = description_of<T>;
        if constexpr (d.kind == Kind::tagged) {
            return d.alternatives;
        } else if constexpr (d.kind == Kind::untagged) {
            return d.shapes;
        } else {
            return d.variants;
        }
    }
    using alt_type = list_element_t<I, std::remove_cvref_t<decltype(variants())>>;
    using object = typename alt_type::type;
    static constexpr const alt_type& alt() { return read::get<I>(variants()); }
    static constexpr const auto& fields() { return alt().fields; }
    static constexpr Strictness strictness() { return alt().strictness; }
    static constexpr std::string_view type_name() { return description_of<T>.name; }
    static constexpr std::string_view variant_name() { return alt().name; }
    static constexpr WrittenFields object::*written() { return nullptr; }
};

namespace detail {

template <class S, std::size_t I>
constexpr const auto& field_at() {
    return read::get<I>(S::fields());
}

template <class S, std::size_t I>
using field_type = std::remove_cvref_t<decltype(field_at<S, I>())>;

template <class S, std::size_t I>
void* member_at(void* object) {
    return &(static_cast<typename S::object*>(object)->*(field_at<S, I>().member));
}

template <class S, std::size_t I>
void default_at(void* object) {
    field_at<S, I>().apply_default(*static_cast<typename S::object*>(object));
}

template <class M>
bool blank_of(const void* member) {
    const M& m = *static_cast<const M*>(member);
    if constexpr (std::is_same_v<M, bool>) {
        return !m;
    } else if constexpr (is_optional<M>::value) {
        return !m.has_value();
    } else {
        return m.empty();
    }
}

template <class M>
constexpr bool (*blank_fn())(const void*) {
    if constexpr (std::is_same_v<M, bool> || is_optional<M>::value || requires(const M& m) { m.empty(); }) {
        return &blank_of<M>;
    } else {
        return nullptr;
    }
}

template <class E>
std::string_view symbol_at(const void* member) {
    return read::symbol_of(*static_cast<const E*>(member));
}

template <class M>
constexpr bool has_symbols() {
    if constexpr (DescribedEnum<M>) {
        return description_of<M>.has_symbols();
    } else {
        return false;
    }
}

template <class S, std::size_t I>
constexpr FieldInfo info_at() {
    constexpr const auto& f = field_at<S, I>();
    using F = field_type<S, I>;
    using M = typename F::member_type;
    // Each omit_ flag belongs to one kind of member, so that a flag never means something else.
    static_assert(!f.has(omit_when_false) || std::is_same_v<M, bool>, "omit_when_false needs a bool member");
    static_assert(!f.has(omit_when_none) || is_optional<M>::value, "omit_when_none needs a std::optional");
    static_assert(!f.has(omit_when_empty) || (!is_optional<M>::value && requires(const M& m) { m.empty(); }),
                  "omit_when_empty needs a list, map or text");
    static_assert(!f.has(as_symbol) || has_symbols<M>(),
                  "as_symbol needs an enumeration described with symbols");
    void (*set_default)(void*) = nullptr;
    if constexpr (F::has_explicit_default) set_default = &default_at<S, I>;
    std::string_view (*symbol)(const void*) = nullptr;
    if constexpr (f.has(as_symbol)) symbol = &symbol_at<M>;
    return FieldInfo{f.key,       f.key_in_json(), f.presence, f.flags, &member_at<S, I>,
                     set_default, blank_fn<M>(),   symbol};
}

// Puts the positions 0 .. keys.size()-1 into `order` in byte order of their keys (an insertion sort: the
// sets are small, and one function serves every set).
constexpr void byte_order(std::span<const std::string_view> keys, std::span<std::uint16_t> order) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::size_t j = i;
        for (; j > 0 && keys[i] < keys[order[j - 1]]; --j)
            order[j] = order[j - 1];
        order[j] = static_cast<std::uint16_t>(i);
    }
}

// The keys of a set in declaration order and their byte orders, for the TOML and the JSON keys.
template <std::size_t N>
struct KeyTables {
    std::array<std::string_view, N> keys{};
    std::array<std::string_view, N> json_keys{};
    std::array<std::uint16_t, N> key_order{};
    std::array<std::uint16_t, N> json_order{};
};

template <std::size_t N>
constexpr KeyTables<N> key_tables(const std::array<FieldInfo, N>& infos) {
    KeyTables<N> t;
    for (std::size_t i = 0; i < N; ++i) {
        t.keys[i] = infos[i].key;
        t.json_keys[i] = infos[i].json_key;
    }
    byte_order(t.keys, t.key_order);
    byte_order(t.json_keys, t.json_order);
    return t;
}

template <class S>
WrittenFields* written_at(void* object) {
    return &(static_cast<typename S::object*>(object)->*(S::written()));
}

}  // namespace detail

// The table of a field set, built once at compile time.
template <class S>
struct FieldTable {
    static constexpr std::size_t size = std::remove_cvref_t<decltype(S::fields())>::size;
    static_assert(size <= 256, "a field set holds at most 256 fields");

    static constexpr std::array<FieldInfo, size> infos = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<FieldInfo, size>{detail::info_at<S, I>()...};
    }
    (std::make_index_sequence<size>{});
    static constexpr detail::KeyTables<size> tables = detail::key_tables(infos);
    static constexpr const std::array<std::string_view, size>& keys = tables.keys;
    static constexpr const std::array<std::string_view, size>& json_keys = tables.json_keys;

    static constexpr WrittenFields* (*written())(void*) {
        if constexpr (requires { S::written(); }) {
            if constexpr (S::written() != nullptr) return &detail::written_at<S>;
        }
        return nullptr;
    }

    static constexpr FieldSet set{S::type_name(), S::variant_name(), S::strictness(),  infos,
                                  tables.keys,    tables.json_keys,  tables.key_order, tables.json_order,
                                  written()};
};

template <DescribedRecord T>
constexpr const FieldSet& fields_of() {
    return FieldTable<RecordSource<T>>::set;
}

// One `typename Make::type` per field of a set, made by `Make::template of<F>()` from the field's type:
// the formats' reader and writer tables.
template <class S, class Make>
constexpr auto per_field() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<typename Make::type, sizeof...(I)>{
            Make::template of<detail::field_type<S, I>>()...};
    }
    (std::make_index_sequence<FieldTable<S>::size>{});
}

// The names of a variant type's variants: the type's name for messages, the tag key of a tagged type, and
// per variant the text that names it (a tagged type's tags, an external type's names, an untagged type's
// shape names).
struct VariantSet {
    std::string_view type_name;
    std::string_view tag_key;
    std::span<const std::string_view> tags;
};

namespace detail {
template <class T, std::size_t I>
void* emplace_at(void* object) {
    constexpr const auto& d = description_of<T>;
    auto& alt = (static_cast<T*>(object)->*d.value).template emplace<I>();
    using A = typename AltSource<T, I>::alt_type;
    if constexpr (is_newtype<A>) {
        return &(alt.*(AltSource<T, I>::alt().member));
    } else {
        return &alt;
    }
}
}  // namespace detail

// Per variant I of T: `emplace` makes it the held one and gives its content; `index` gives the index of
// the variant a T holds; `content` gives the held variant's content.
template <class T>
struct VariantTable {
    static constexpr const auto& d = description_of<T>;
    static constexpr std::size_t size = std::remove_cvref_t<decltype(d)>::size;
    static constexpr std::array<std::string_view, size> names = [] {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<std::string_view, size>{AltSource<T, I>::alt().name...};
        }
        (std::make_index_sequence<size>{});
    }();
    static constexpr std::array<void* (*)(void*), size> emplace =
        []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<void* (*)(void*), size>{&detail::emplace_at<T, I>...};
    }
    (std::make_index_sequence<size>{});
    static constexpr std::span<const std::string_view> tag_texts() {
        if constexpr (d.kind == Kind::tagged) {
            return d.tags;
        } else if constexpr (d.kind == Kind::external) {
            return d.names;
        } else {
            return names;
        }
    }
    static constexpr std::string_view tag_key() {
        if constexpr (d.kind == Kind::tagged) {
            return d.tag_key;
        } else {
            return {};
        }
    }
    static constexpr VariantSet set{d.name, tag_key(), tag_texts()};

    static std::size_t index(const void* object) { return (static_cast<const T*>(object)->*d.value).index(); }
    static const void* content(const void* object, std::size_t i);
};

namespace detail {
template <class T, std::size_t I>
const void* content_at(const void* object) {
    constexpr const auto& d = description_of<T>;
    const auto& alt = std::get<I>(static_cast<const T*>(object)->*d.value);
    using A = typename AltSource<T, I>::alt_type;
    if constexpr (is_newtype<A>) {
        return &(alt.*(AltSource<T, I>::alt().member));
    } else {
        return &alt;
    }
}
}  // namespace detail

template <class T>
const void* VariantTable<T>::content(const void* object, std::size_t i) {
    static constexpr std::array<const void* (*)(const void*), size> at =
        []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<const void* (*)(const void*), size>{&detail::content_at<T, I>...};
    }
    (std::make_index_sequence<size>{});
    return at[i](object);
}

// Whether variant I of T is a newtype (one value, no fields).
template <class T, std::size_t I>
constexpr bool is_newtype_variant = is_newtype<typename AltSource<T, I>::alt_type>;

}  // namespace kestrel::read
