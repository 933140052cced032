#pragma once

// Record descriptions: the one place where a record, an enumeration or a variant type says what it is made
// of. The TOML reader (kestrel/read/reader.hpp) and writer (kestrel/read/write.hpp) and the JSON reader
// and writer (kestrel/json/record.hpp) walk these descriptions through one field walker
// (kestrel/read/fields.hpp); none of them knows any record by name. This header is all that a record
// header includes, besides the standard library.
//
// A type is described by a constexpr function `describe(kestrel::read::Tag<T>)` declared beside the type,
// in the type's own namespace, so that argument-dependent lookup finds it:
//
//   struct WeatherChances { std::int32_t clear = 0; std::int32_t cloudy = 0; std::int32_t rain = 0; };
//   constexpr auto describe(read::Tag<WeatherChances>) {
//       return read::record("WeatherChances", read::lenient,
//                           read::field("clear", &WeatherChances::clear),
//                           read::field("cloudy", &WeatherChances::cloudy),
//                           read::field("rain", &WeatherChances::rain));
//   }
//
// docs/records.md is the guide: records, enumerations, tagged and untagged variants, the format flags.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrel::toml {
class Value;
}

namespace kestrel::read {

// Declared here so that a record header can declare the TOML reader of a type with a form of its own
// (`template <> struct ValueReader<T> { static bool read(const toml::Value&, T&, Context&); };`, defined
// in a .cpp file) without including the reader.
class Context;
template <class T>
struct ValueReader;

// And its TOML writer, as a value the writer already has a form for (kestrel/read/write.hpp):
// `template <> struct ValueWriter<T> { static constexpr F form(const T&); };`.
template <class T>
struct ValueWriter;
template <class T>
concept HasValueWriter = requires(const T& v) {
    ValueWriter<T>::form(v);
};

// The ordered elements of a description (fields, variants, shapes): a plain aggregate, much lighter on the
// compiler than std::tuple. `get<I>(list)` gives element I.
template <std::size_t I, class T>
struct ListLeaf {
    T value;
};
template <class Seq, class... T>
struct ListBase;
template <std::size_t... I, class... T>
struct ListBase<std::index_sequence<I...>, T...> : ListLeaf<I, T>... {};
template <class... T>
struct List : ListBase<std::index_sequence_for<T...>, T...> {
    static constexpr std::size_t size = sizeof...(T);
};

template <class... T>
constexpr List<T...> list_of(T... items) {
    return List<T...>{{{items}...}};
}

namespace detail {
template <std::size_t I, class T>
constexpr const T& leaf(const ListLeaf<I, T>& l) {
    return l.value;
}
}  // namespace detail

template <std::size_t I, class L>
constexpr const auto& get(const L& list) {
    return detail::leaf<I>(list);
}

template <std::size_t I, class L>
using list_element_t = std::remove_cvref_t<decltype(detail::leaf<I>(std::declval<const L&>()))>;

// The argument type of `describe`; it carries the described type into argument-dependent lookup.
template <class T>
struct Tag {
    using type = T;
};

enum class Presence : std::uint8_t { required, defaulted, optional };

// A strict record refuses a key that names none of its fields; a lenient one skips it with its value.
enum class Strictness : std::uint8_t { lenient, strict };
inline constexpr Strictness lenient = Strictness::lenient;
inline constexpr Strictness strict = Strictness::strict;

// Attributes that only the writers use (the readers ignore them). New flags go here and into the field
// walker (kestrel/read/fields.hpp), never into one format's code.
enum FieldFlag : std::uint32_t {
    omit_when_false = 1u << 0,  // writers leave the key out when the value is false
    omit_when_empty = 1u << 1,  // ... when the list, map or text is empty
    omit_when_none = 1u << 2,   // ... when the optional value is absent
    // Pack files (TOML) write an enumeration member by its symbol ("<=") instead of its text ("Le"); the
    // enumeration's description gives the symbols. Saved JSON keeps the text, which its reader takes.
    as_symbol = 1u << 3,
};

// Presence markers, the third argument of `field`.
struct RequiredTag {};
struct OptionalTag {};
// The field keeps what a value-initialised record holds (its member initialiser, or zero / empty).
struct KeepDefault {};
// The field takes `value` (or, when `value` is callable, what calling it returns).
template <class V>
struct DefaultTo {
    V value;
};
struct DefaultedTag {
    template <class V>
    constexpr DefaultTo<V> operator()(V value) const {
        return {std::move(value)};
    }
};
inline constexpr RequiredTag required{};
inline constexpr OptionalTag optional{};
inline constexpr DefaultedTag defaulted{};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Marks "no custom reader": the field is read by the value reader of its member's type.
struct DefaultReader {};

template <class R, class M, class D = KeepDefault, class Reader = DefaultReader>
struct Field {
    using record_type = R;
    using member_type = M;
    using default_type = D;
    using reader_type = Reader;

    std::string_view key;
    M R::*member;
    Presence presence;
    D default_value{};
    std::uint32_t flags = 0;
    std::string_view json_key{};  // the key in saved JSON when it differs from `key`

    constexpr M& get(R& r) const { return r.*member; }
    constexpr const M& get(const R& r) const { return r.*member; }
    [[nodiscard]] constexpr bool has(std::uint32_t flag) const { return (flags & flag) == flag; }
    [[nodiscard]] constexpr std::string_view key_in_json() const { return json_key.empty() ? key : json_key; }

    // Modifiers; each returns a changed copy, so they chain inside a constexpr description.
    constexpr Field with(std::uint32_t flag) const {
        Field f = *this;
        f.flags |= flag;
        return f;
    }
    constexpr Field json_name(std::string_view k) const {
        Field f = *this;
        f.json_key = k;
        return f;
    }
    // Reads this field with `ReaderT::read(const toml::Value&, M&, Context&)` instead of the value
    // reader of M (for a form that only this field has). The JSON side uses `ReaderT::read_json` and
    // `ReaderT::write_json` when ReaderT has them, else the JSON form of M.
    template <class ReaderT>
    constexpr Field<R, M, D, ReaderT> via() const {
        return {key, member, presence, default_value, flags, json_key};
    }

    static constexpr bool has_explicit_default = !std::is_same_v<D, KeepDefault>;

    // Puts the field's default into a value-initialised record.
    constexpr void apply_default(R& r) const {
        if constexpr (has_explicit_default) {
            if constexpr (std::is_invocable_v<const decltype(default_value.value)&>) {
                r.*member = default_value.value();
            } else {
                r.*member = default_value.value;
            }
        }
    }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, RequiredTag = {}) {
    return {key, member, Presence::required};
}
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, OptionalTag) {
    static_assert(is_optional<M>::value, "an optional field's member must be a std::optional");
    return {key, member, Presence::optional};
}
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, DefaultedTag) {
    return {key, member, Presence::defaulted};
}
template <class R, class M, class V>
constexpr Field<R, M, DefaultTo<V>> field(std::string_view key, M R::*member, DefaultTo<V> d) {
    return {key, member, Presence::defaulted, std::move(d)};
}

// The integer widths a field can hold; characters and booleans have readers of their own.
template <class T>
concept ReadableInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && sizeof(T) <= 8;

// The width's name in messages ("u8", "i32", ...), the same in every format.
template <ReadableInteger T>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}

enum class Kind : std::uint8_t { record, enumeration, tagged, untagged, external };

namespace detail {
template <class R, class F>
constexpr bool field_of = std::is_same_v<R, typename F::record_type>;

template <class R, class... F>
struct record_type_of {
    using type = R;
};
template <class F0, class... F>
struct record_type_of<void, F0, F...> {
    using type = typename F0::record_type;
};
}  // namespace detail

// Which fields of a record its text wrote, by declaration position. For the few records whose meaning
// depends on whether a key was written, not only on the value read (a default and a written value
// that equals it look the same otherwise).
struct WrittenFields {
    std::uint64_t bits = 0;

    [[nodiscard]] constexpr bool has(std::size_t position) const {
        return position < 64 && ((bits >> position) & 1u) != 0;
    }
    constexpr void add(std::size_t position) { bits |= std::uint64_t{1} << position; }
    constexpr bool empty() const { return bits == 0; }
    constexpr bool operator==(const WrittenFields&) const = default;
};

// A record: named fields in declaration order.
template <class R, class... F>
struct RecordDesc {
    static constexpr Kind kind = Kind::record;
    static constexpr std::size_t size = sizeof...(F);
    using type = R;
    std::string_view name;
    Strictness strictness;
    List<F...> fields;
    // When set, the TOML reader records here the fields that a table gave a key for, or that an array
    // form gave an element for.
    WrittenFields R::*written = nullptr;

    constexpr RecordDesc track_written(WrittenFields R::*member) const {
        static_assert(size <= 64, "WrittenFields holds at most 64 fields");
        RecordDesc d = *this;
        d.written = member;
        return d;
    }
};

// `record<R>("Name", lenient)` for a record without fields; otherwise R is taken from the fields.
template <class R = void, class... F>
constexpr auto record(std::string_view name, Strictness strictness, F... fields) {
    static_assert(!std::is_void_v<R> || sizeof...(F) > 0, "name the type of a record without fields");
    using Rec = typename detail::record_type_of<R, F...>::type;
    static_assert((detail::field_of<Rec, F> && ...), "every field must be a member of the described record");
    return RecordDesc<Rec, F...>{name, strictness, list_of(fields...), nullptr};
}

// A plain enumeration: one text per enumerator, the enumerators numbered 0, 1, ... in text order. An
// enumeration that a file can also show as a symbol (an operator) lists one symbol per enumerator too;
// fields flagged `as_symbol` are written with it.
template <class E, std::size_t N>
struct EnumDesc {
    static constexpr Kind kind = Kind::enumeration;
    static constexpr std::size_t size = N;
    using type = E;
    std::string_view name;
    std::array<std::string_view, N> texts;
    std::array<std::string_view, N> symbols{};

    [[nodiscard]] constexpr bool has_symbols() const { return N > 0 && !symbols[0].empty(); }
};

template <class E, class... S>
constexpr auto enumeration(std::string_view name, S... texts) {
    static_assert(std::is_enum_v<E>, "an enumeration description needs an enum type");
    return EnumDesc<E, sizeof...(S)>{name, {std::string_view(texts)...}};
}

// One variant of a tagged variant type (or one struct shape of an untagged one): the struct A that holds
// its fields, its tag text, its name for messages ("Damage" in "struct variant Effect::Damage") and its
// fields. A variant without fields is a unit variant.
template <class A, class... F>
struct Alternative {
    using type = A;
    static constexpr std::size_t size = sizeof...(F);
    std::string_view tag;
    std::string_view name;
    List<F...> fields;
    Strictness strictness = lenient;
};

template <class A, class... F>
constexpr auto alternative(std::string_view tag, std::string_view name, F... fields) {
    static_assert((detail::field_of<A, F> && ...), "every field must be a member of the variant's struct");
    return Alternative<A, F...>{tag, name, list_of(fields...)};
}

template <class V, class... A>
constexpr bool alternatives_match = false;
template <class... VA, class... A>
constexpr bool alternatives_match<std::variant<VA...>, A...> = sizeof...(VA) == sizeof...(A) &&
                                                               (std::is_same_v<VA, typename A::type> && ...);

// An internally tagged variant type T: a struct whose member `value` (a std::variant of the variants'
// structs, in declaration order) holds one variant; in a file, the key `tag_key` names it.
template <class T, class V, class... A>
struct TaggedDesc {
    static constexpr Kind kind = Kind::tagged;
    static constexpr std::size_t size = sizeof...(A);
    using type = T;
    using variant_type = V;
    std::string_view name;
    std::string_view tag_key;
    V T::*value;
    List<A...> alternatives;
    std::array<std::string_view, sizeof...(A)> tags;
};

template <class T, class V, class... A>
constexpr auto tagged(std::string_view name, std::string_view tag_key, V T::*value, A... alternatives) {
    static_assert(alternatives_match<V, A...>,
                  "the variants must be described in the order of the std::variant's alternatives");
    return TaggedDesc<T, V, A...>{name, tag_key, value, list_of(alternatives...), {alternatives.tag...}};
}

// A shape of an untagged variant that holds one value (a text, a list, ...) in one member.
template <class A, class M>
struct Newtype {
    using type = A;
    using member_type = M;
    std::string_view name;
    M A::*member;
};

template <class A, class M>
constexpr Newtype<A, M> newtype(std::string_view name, M A::*member) {
    return {name, member};
}

template <class T>
constexpr bool is_newtype = false;
template <class A, class M>
constexpr bool is_newtype<Newtype<A, M>> = true;

// A shape of an untagged variant read like a record (a table, or an array of its fields).
template <class A, class... F>
constexpr auto shape(std::string_view name, F... fields) {
    return alternative<A>(std::string_view{}, name, fields...);
}

// An untagged variant type T: its shapes are tried in declaration order and the first that reads wins.
template <class T, class V, class... S>
struct UntaggedDesc {
    static constexpr Kind kind = Kind::untagged;
    static constexpr std::size_t size = sizeof...(S);
    using type = T;
    using variant_type = V;
    std::string_view name;
    V T::*value;
    List<S...> shapes;
};

template <class T, class V, class... S>
constexpr auto untagged(std::string_view name, V T::*value, S... shapes) {
    static_assert(alternatives_match<V, S...>,
                  "the shapes must be described in the order of the std::variant's alternatives");
    return UntaggedDesc<T, V, S...>{name, value, list_of(shapes...)};
}

// An externally tagged variant type T (saved JSON only): its member `value` (a std::variant of the
// variants' structs, in declaration order) holds one variant. Each variant is one of
//   unit_variant<A>("FadeOut")                     written "FadeOut"
//   newtype_variant("Sound", &Sound::name)         written {"Sound": <the member's form>}
//   struct_variant<A>("Wait", read::field(...))    written {"Wait": {<the fields>}}
template <class T, class V, class... A>
struct ExternalDesc {
    static constexpr Kind kind = Kind::external;
    static constexpr std::size_t size = sizeof...(A);
    using type = T;
    using variant_type = V;
    std::string_view name;
    V T::*value;
    List<A...> variants;
    std::array<std::string_view, sizeof...(A)> names;
};

namespace detail {
template <class A>
constexpr std::string_view variant_name(const A& a) {
    if constexpr (is_newtype<A>) {
        return a.name;
    } else {
        return a.tag;
    }
}
}  // namespace detail

template <class A>
constexpr auto unit_variant(std::string_view name) {
    return alternative<A>(name, name);
}

template <class A, class M>
constexpr auto newtype_variant(std::string_view name, M A::*member) {
    return newtype(name, member);
}

template <class A, class... F>
constexpr auto struct_variant(std::string_view name, F... fields) {
    static_assert(sizeof...(F) > 0, "a variant without fields is a unit_variant");
    return alternative<A>(name, name, fields...);
}

template <class T, class V, class... A>
constexpr auto externally_tagged(std::string_view name, V T::*value, A... variants) {
    static_assert(alternatives_match<V, A...>,
                  "the variants must be described in the order of the std::variant's alternatives");
    return ExternalDesc<T, V, A...>{name, value, list_of(variants...), {detail::variant_name(variants)...}};
}

template <class T>
concept Described = requires {
    describe(Tag<T>{});
};

// The description of T, computed once at compile time.
template <Described T>
inline constexpr auto description_of = describe(Tag<T>{});

template <class T>
concept DescribedRecord = Described<T> && description_of<T>
.kind == Kind::record;
template <class T>
concept DescribedEnum = Described<T> && description_of<T>
.kind == Kind::enumeration;
template <class T>
concept DescribedTagged = Described<T> && description_of<T>
.kind == Kind::tagged;
template <class T>
concept DescribedUntagged = Described<T> && description_of<T>
.kind == Kind::untagged;
template <class T>
concept DescribedExternal = Described<T> && description_of<T>
.kind == Kind::external;

// Calls f(element) for every element of a description's list (fields, alternatives, shapes), in order.
template <class... T, class F>
constexpr void for_each(const List<T...>& list, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(get<I>(list)), ...);
    }
    (std::index_sequence_for<T...>{});
}

// Calls f(std::integral_constant<std::size_t, I>{}) for I = 0 .. N-1, stopping at the first call that
// returns false; returns whether all calls returned true. For code that needs each element's index as a
// constant (for example to reach std::variant alternative I).
template <std::size_t N, class F>
constexpr bool for_each_index(F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (f(std::integral_constant<std::size_t, I>{}) && ...);
    }
    (std::make_index_sequence<N>{});
}

// The keys of a field tuple, in declaration order.
template <class... F>
constexpr std::array<std::string_view, sizeof...(F)> keys_of(const List<F...>& fields) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, sizeof...(F)>{get<I>(fields).key...};
    }
    (std::index_sequence_for<F...>{});
}

// Enumeration helpers for writers and the JSON side.
template <DescribedEnum E>
constexpr std::string_view text_of(E e) {
    return description_of<E>.texts[static_cast<std::size_t>(e)];
}

// The symbol of an enumerator, for an enumeration described with symbols.
template <DescribedEnum E>
constexpr std::string_view symbol_of(E e) {
    return description_of<E>.symbols[static_cast<std::size_t>(e)];
}

template <DescribedEnum E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
    const auto& texts = description_of<E>.texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// The tag text of the variant a tagged value holds.
template <DescribedTagged T>
constexpr std::string_view tag_of(const T& t) {
    return description_of<T>.tags[(t.*description_of<T>.value).index()];
}

// The name of the variant an externally tagged value holds.
template <DescribedExternal T>
constexpr std::string_view variant_name_of(const T& t) {
    return description_of<T>.names[(t.*description_of<T>.value).index()];
}

}  // namespace kestrel::read
