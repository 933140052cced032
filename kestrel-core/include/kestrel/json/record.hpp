#pragma once

// Saved records in JSON: the reader and the writer of every described type (kestrel/read/describe.hpp),
// driven by the same descriptions as the TOML reader.
//
// Reading consumes a document tree (texts and lists are moved out of it) and follows one set of rules:
// a record is an object (keys walked in byte order, undeclared keys skipped, required keys tested after
// the walk in declaration order) or an array of its fields in declaration order; no value changes kind;
// the first failure ends the read. Writing turns a value into a tree whose objects list their keys in
// byte order, so the compact text of a record never depends on the order of its fields.
//
// Formats: a plain enumeration is its text (read also from a one-key object holding null); an
// internally tagged variant is an object holding its tag key beside its fields; an externally tagged
// variant (described with `externally_tagged`, JSON only) is its name, or a one-key object whose value
// is the variant's value or the object of its fields.
//
// Field flags that the JSON side honours: omit_when_false, omit_when_empty and omit_when_none leave a key
// out on writing; array_needs_value keeps an optional field's element required in the array form (every
// other optional or defaulted field may be left off the end of the array); json_name renames the key.
// A field's own reader (`.via<R>()`) serves JSON too when R has `static bool read_json(Value&, M&,
// ReadContext&)` and `static Value write_json(const M&)`; otherwise the member's type decides.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/json/parse.hpp"
#include "kestrel/json/value.hpp"
#include "kestrel/json/write.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/read/messages.hpp"

namespace kestrel::json {

// ---- externally tagged variants ---------------------------------------------------------------------

// An externally tagged variant type T: its member `value` (a std::variant of the variants' structs, in
// declaration order) holds one variant. Each variant is one of
//   unit_variant<A>("FadeOut")                     written "FadeOut"
//   newtype_variant("Sound", &Sound::name)         written {"Sound": <the member's form>}
//   struct_variant<A>("Wait", read::field(...))    written {"Wait": {<the fields>}}
template <class T, class V, class... A>
struct ExternalDesc {
    using is_external = void;
    using type = T;
    using variant_type = V;
    static constexpr std::size_t size = sizeof...(A);
    std::string_view name;
    V T::*value;
    std::tuple<A...> variants;
    std::array<std::string_view, sizeof...(A)> names;
};

namespace detail {
template <class A>
constexpr std::string_view variant_name(const A& a) {
    if constexpr (requires { a.tag; }) {
        return a.tag;
    } else {
        return a.name;
    }
}
template <class A>
constexpr bool is_newtype = false;
template <class A, class M>
constexpr bool is_newtype<read::Newtype<A, M>> = true;
}  // namespace detail

template <class A>
constexpr auto unit_variant(std::string_view name) {
    return read::alternative<A>(name, name);
}

template <class A, class M>
constexpr auto newtype_variant(std::string_view name, M A::*member) {
    return read::newtype(name, member);
}

template <class A, class... F>
constexpr auto struct_variant(std::string_view name, F... fields) {
    static_assert(sizeof...(F) > 0, "a variant without fields is a unit_variant");
    return read::alternative<A>(name, name, fields...);
}

template <class T, class V, class... A>
constexpr auto externally_tagged(std::string_view name, V T::*value, A... variants) {
    static_assert(read::alternatives_match<V, A...>,
                  "the variants must be described in the order of the std::variant's alternatives");
    return ExternalDesc<T, V, A...>{
        name, value, std::tuple<A...>{variants...}, {detail::variant_name(variants)...}};
}

template <class T>
concept DescribedExternal = read::Described<T> && requires {
    typename std::remove_cvref_t<decltype(read::description_of<T>)>::is_external;
};

// The name of the variant an externally tagged value holds.
template <DescribedExternal T>
constexpr std::string_view variant_name_of(const T& t) {
    return read::description_of<T>.names[(t.*read::description_of<T>.value).index()];
}

// ---- reading ---------------------------------------------------------------------------------------------

// Recognises the text naming a variant of an enumeration, an internally or an externally tagged type:
// its index in declaration order, or the unknown-variant error listing every name in that order.
template <read::Described T>
std::expected<std::size_t, Error> variant_index(std::string_view name) {
    constexpr auto names = [] {
        constexpr const auto& d = read::description_of<T>;
        if constexpr (DescribedExternal<T>) {
            return d.names;
        } else if constexpr (read::DescribedEnum<T>) {
            return d.texts;
        } else {
            static_assert(read::DescribedTagged<T>, "only enumerations and tagged variants have names");
            return d.tags;
        }
    }();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return std::unexpected(Error{read::unknown_variant(name, names)});
}

// The state of one read: where its one error goes.
class ReadContext {
  public:
    std::string error;

    template <class F>
    requires std::invocable<F&>
    bool fail(F&& make_message) {
        error = make_message();
        return false;
    }
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

// What a wrong value is called in messages: "null", "boolean `true`", "integer `-5`", "floating point
// `3.0`", `string "x"`, "sequence", "map".
std::string found(const Value& v);

bool fail_invalid_type(const Value& v, std::string_view expected, ReadContext& cx);

// An integer of the range [min, max]; `name` is the type's name in messages ("u8", "i32", ...).
bool read_integer(const Value& v, std::string_view name, __int128 min, __int128 max, __int128& out,
                  ReadContext& cx);

// The name of an enumeration or an externally tagged variant: a text, or the key of a one-key object
// whose value becomes `payload` (null when the name came alone). `index` is the name's place in `names`.
bool read_variant_name(Value& v, std::span<const std::string_view> names, std::size_t& index, Value*& payload,
                       ReadContext& cx);

// A plain enumeration: the text, or a one-key object whose value is null.
bool read_enum_index(Value& v, std::span<const std::string_view> texts, std::size_t& index, ReadContext& cx);

// The reader of one value type: `static bool read(Value&, T&, ReadContext&)` reads into a
// value-initialised T, may move texts and lists out of the value, and reports failures through the
// context. Specialise it for a type whose form no description covers.
template <class T>
struct Reader;

template <class T>
bool read_value(Value& v, T& out, ReadContext& cx) {
    return Reader<T>::read(v, out, cx);
}

template <read::ReadableInteger T>
struct Reader<T> {
    static bool read(Value& v, T& out, ReadContext& cx) {
        __int128 x = 0;
        if (!read_integer(v, read::integer_name<T>(), std::numeric_limits<T>::min(),
                          std::numeric_limits<T>::max(), x, cx))
            return false;
        out = static_cast<T>(x);
        return true;
    }
};

template <>
struct Reader<bool> {
    static bool read(Value& v, bool& out, ReadContext& cx);
};
template <>
struct Reader<double> {
    static bool read(Value& v, double& out, ReadContext& cx);
};
template <>
struct Reader<std::string> {
    static bool read(Value& v, std::string& out, ReadContext& cx);
};

template <class T>
struct Reader<std::optional<T>> {
    static bool read(Value& v, std::optional<T>& out, ReadContext& cx) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return read_value(v, out.emplace(), cx);
    }
};

template <class T, class A>
struct Reader<std::vector<T, A>> {
    static bool read(Value& v, std::vector<T, A>& out, ReadContext& cx) {
        if (!v.is_array()) return fail_invalid_type(v, "a sequence", cx);
        auto& items = v.get_ref<Value::array_t&>();
        out.reserve(items.size());
        for (auto& item : items) {
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                if (!read_value(item, b, cx)) return false;
                out.push_back(b);
            } else {
                if (!read_value(item, out.emplace_back(), cx)) return false;
            }
        }
        return true;
    }
};

template <class T, class C, class A>
struct Reader<std::map<std::string, T, C, A>> {
    static bool read(Value& v, std::map<std::string, T, C, A>& out, ReadContext& cx) {
        if (!v.is_object()) return fail_invalid_type(v, "a map", cx);
        for (auto& [key, value] : v.get_ref<Value::object_t&>()) {
            auto it = out.emplace_hint(out.end(), std::piecewise_construct, std::forward_as_tuple(key),
                                       std::forward_as_tuple());
            if (!read_value(value, it->second, cx)) return false;
        }
        return true;
    }
};

namespace detail {
// An array of exactly N elements, read one after the other: a shorter array fails when the first
// missing element is reached, a longer one after the N elements are read.
template <std::size_t N, class F>
bool read_fixed(Value& v, std::string_view expected, ReadContext& cx, F&& read_element) {
    if (!v.is_array()) return cx.fail([&] { return read::invalid_type(found(v), expected); });
    auto& items = v.get_ref<Value::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (i == items.size()) return cx.fail([&] { return read::invalid_length(items.size(), expected); });
        if (!read_element(i, items[i])) return false;
    }
    if (items.size() > N)
        return cx.fail([&] { return read::invalid_length(items.size(), "fewer elements in array"); });
    return true;
}
}  // namespace detail

template <>
struct Reader<map::Pos> {
    static bool read(Value& v, map::Pos& out, ReadContext& cx) {
        return detail::read_fixed<2>(v, "an array of length 2", cx, [&](std::size_t i, Value& e) {
            return read_value(e, i == 0 ? out.x : out.y, cx);
        });
    }
};

template <class T, std::size_t N>
struct Reader<std::array<T, N>> {
    static bool read(Value& v, std::array<T, N>& out, ReadContext& cx) {
        return detail::read_fixed<N>(v, read::array_of_length(N), cx,
                                     [&](std::size_t i, Value& e) { return read_value(e, out[i], cx); });
    }
};

template <class A, class B>
struct Reader<std::pair<A, B>> {
    static bool read(Value& v, std::pair<A, B>& out, ReadContext& cx) {
        return detail::read_fixed<2>(v, "a tuple of size 2", cx, [&](std::size_t i, Value& e) {
            return i == 0 ? read_value(e, out.first, cx) : read_value(e, out.second, cx);
        });
    }
};

namespace detail {

template <class F>
using member_of = typename std::remove_cvref_t<F>::member_type;

template <class F>
bool read_member(const F& f, Value& v, typename F::record_type& out, ReadContext& cx) {
    using M = typename F::member_type;
    using R = typename F::reader_type;
    if constexpr (requires(Value & x, M & m, ReadContext & c) { R::read_json(x, m, c); }) {
        return R::read_json(v, out.*(f.member), cx);
    } else {
        return read_value(v, out.*(f.member), cx);
    }
}

// Whether a field may be left off the end of a record's array form.
template <class F>
constexpr bool may_end_array(const F& f) {
    if (f.presence == read::Presence::defaulted) return true;
    return f.presence == read::Presence::optional && !f.has(read::array_needs_value);
}

// A field set (a record, or the fields of a variant): `Src` names the object type and gives the fields.
template <class Src>
struct FieldSet {
    using object = typename Src::object;
    using Object = object;
    static constexpr const auto& fields = Src::fields();
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(Src::fields())>>;

    static constexpr std::array<std::string_view, size> keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, size>{f.key_in_json()...}; },
                   Src::fields());

    // The keys sorted by bytes, to meet an object's sorted keys in one merge pass.
    static constexpr auto sorted = [] {
        std::array<std::pair<std::string_view, std::uint16_t>, size> a{};
        for (std::size_t i = 0; i < size; ++i)
            a[i] = {keys[i], static_cast<std::uint16_t>(i)};
        std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return a;
    }();

    template <std::size_t I>
    static bool read_one(Value& v, Object& out, ReadContext& cx) {
        return read_member(std::get<I>(Src::fields()), v, out, cx);
    }
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(Value&, Object&, ReadContext&), size>{&read_one<I>...};
    }
    (std::make_index_sequence<size>{});
};

// The object form. `skip` names a key that is not a field (the tag of an internally tagged variant).
template <class S>
bool read_object_form(Value& v, typename S::object& out, read::Strictness strictness, ReadContext& cx,
                      std::string_view skip = {}) {
    std::array<bool, S::size> seen{};
    std::size_t next = 0;
    for (auto& [key, value] : v.get_ref<Value::object_t&>()) {
        while (next < S::size && S::sorted[next].first < key)
            ++next;
        if (next < S::size && S::sorted[next].first == key) {
            const std::size_t i = S::sorted[next++].second;
            seen[i] = true;
            if (!S::readers[i](value, out, cx)) return false;
        } else if (strictness == read::strict && key != skip) {
            return cx.fail([&] { return read::unknown_field(key, S::keys); });
        }
    }
    return read::for_each_index<S::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (seen[I]) return true;
        constexpr const auto& f = std::get<I>(S::fields);
        if constexpr (f.presence == read::Presence::required) {
            return cx.fail([&] { return read::missing_field(f.key_in_json()); });
        } else {
            f.apply_default(out);
            return true;
        }
    });
}

// The array form: element i (from `first` on) is field i. `too_long` words the error for elements
// beyond the fields; `label` is the record's array-length text.
template <class S, class Label>
bool read_array_form(Value& v, typename S::object& out, ReadContext& cx, std::size_t first, Label&& label,
                     bool in_sequence) {
    auto& items = v.get_ref<Value::array_t&>();
    const std::size_t count = items.size() - first;
    const bool ok = read::for_each_index<S::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        constexpr const auto& f = std::get<I>(S::fields);
        if (I < count) return read_member(f, items[first + I], out, cx);
        if constexpr (may_end_array(f)) {
            f.apply_default(out);
            return true;
        } else {
            return cx.fail([&] { return read::invalid_length(I, label()); });
        }
    });
    if (!ok) return false;
    if (count > S::size) {
        return cx.fail([&] {
            return read::invalid_length(
                count, in_sequence ? read::elements_in_sequence(S::size) : "fewer elements in array");
        });
    }
    return true;
}

template <class T>
struct RecordFields {
    using object = T;
    static constexpr const auto& fields() { return read::description_of<T>.fields; }
};

template <class T>
bool read_record(Value& v, T& out, ReadContext& cx) {
    constexpr const auto& d = read::description_of<T>;
    using S = FieldSet<RecordFields<T>>;
    if (v.is_object()) return read_object_form<S>(v, out, d.strictness, cx);
    if (v.is_array()) {
        return read_array_form<S>(
            v, out, cx, 0, [&] { return read::with_elements(read::struct_label(d.name), S::size); }, false);
    }
    return cx.fail([&] { return read::invalid_type(found(v), read::struct_label(d.name)); });
}

// ---- internally tagged ----

template <class T, std::size_t I>
struct TaggedFields {
    static constexpr const auto& alt() { return std::get<I>(read::description_of<T>.alternatives); }
    static constexpr const auto& fields() { return alt().fields; }
    using object = typename std::remove_cvref_t<decltype(alt())>::type;
};

template <class T, std::size_t I>
bool read_tagged_alternative(Value& v, T& out, ReadContext& cx) {
    constexpr const auto& d = read::description_of<T>;
    using Alt = TaggedFields<T, I>;
    using S = FieldSet<Alt>;
    auto& alt = (out.*d.value).template emplace<I>();
    if (v.is_object()) return read_object_form<S>(v, alt, Alt::alt().strictness, cx, d.tag_key);
    return read_array_form<S>(
        v, alt, cx, 1,
        [&] { return read::with_elements(read::struct_variant_label(d.name, Alt::alt().name), S::size); },
        true);
}

bool read_tag_index(const Value& v, std::span<const std::string_view> tags, std::size_t& index,
                    ReadContext& cx);

template <class T>
bool read_tagged(Value& v, T& out, ReadContext& cx) {
    constexpr const auto& d = read::description_of<T>;
    std::size_t chosen = 0;
    if (v.is_object()) {
        auto& members = v.get_ref<Value::object_t&>();
        const auto tag = members.find(d.tag_key);
        if (tag == members.end()) return cx.fail([&] { return read::missing_field(d.tag_key); });
        if (!read_tag_index(tag->second, d.tags, chosen, cx)) return false;
    } else if (v.is_array()) {
        auto& items = v.get_ref<Value::array_t&>();
        if (items.empty()) return cx.fail([&] { return read::missing_field(d.tag_key); });
        if (!read_tag_index(items[0], d.tags, chosen, cx)) return false;
    } else {
        return cx.fail(
            [&] { return read::invalid_type(found(v), "internally tagged enum " + std::string(d.name)); });
    }
    constexpr std::size_t count = std::remove_cvref_t<decltype(d)>::size;
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(Value&, T&, ReadContext&), count>{&read_tagged_alternative<T, I>...};
    }
    (std::make_index_sequence<count>{});
    return readers[chosen](v, out, cx);
}

// ---- externally tagged ----

template <class T, std::size_t I>
struct ExternalFields {
    static constexpr const auto& alt() { return std::get<I>(read::description_of<T>.variants); }
    static constexpr const auto& fields() { return alt().fields; }
    using object = typename std::remove_cvref_t<decltype(alt())>::type;
};

// `payload` is null when the name came alone.
template <class T, std::size_t I>
bool read_external_variant(Value* payload, T& out, ReadContext& cx) {
    constexpr const auto& d = read::description_of<T>;
    constexpr const auto& var = std::get<I>(d.variants);
    using Var = std::remove_cvref_t<decltype(var)>;
    auto& alt = (out.*d.value).template emplace<I>();
    if constexpr (is_newtype<Var>) {
        if (payload == nullptr) return cx.fail(read::invalid_type("unit variant", "newtype variant"));
        return read_value(*payload, alt.*(var.member), cx);
    } else if constexpr (Var::size == 0) {
        if (payload != nullptr && !payload->is_null())
            return cx.fail([&] { return read::invalid_type(found(*payload), "unit"); });
        return true;
    } else {
        if (payload == nullptr) return cx.fail(read::invalid_type("unit variant", "struct variant"));
        if (!payload->is_object())
            return cx.fail([&] { return read::invalid_type(found(*payload), "struct variant"); });
        return read_object_form<FieldSet<ExternalFields<T, I>>>(*payload, alt, var.strictness, cx);
    }
}

template <class T>
bool read_external(Value& v, T& out, ReadContext& cx) {
    constexpr const auto& d = read::description_of<T>;
    std::size_t chosen = 0;
    Value* payload = nullptr;
    if (!read_variant_name(v, d.names, chosen, payload, cx)) return false;
    constexpr std::size_t count = std::remove_cvref_t<decltype(d)>::size;
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(Value*, T&, ReadContext&), count>{&read_external_variant<T, I>...};
    }
    (std::make_index_sequence<count>{});
    return readers[chosen](payload, out, cx);
}

}  // namespace detail

// The reader of every described type.
template <class T>
struct Reader {
    static bool read(Value& v, T& out, ReadContext& cx) {
        if constexpr (DescribedExternal<T>) {
            return detail::read_external(v, out, cx);
        } else if constexpr (read::DescribedRecord<T>) {
            return detail::read_record(v, out, cx);
        } else if constexpr (read::DescribedEnum<T>) {
            std::size_t index = 0;
            if (!read_enum_index(v, read::description_of<T>.texts, index, cx)) return false;
            out = static_cast<T>(index);
            return true;
        } else if constexpr (read::DescribedTagged<T>) {
            return detail::read_tagged(v, out, cx);
        } else {
            static_assert(read::DescribedRecord<T>,
                          "no JSON reader for this type: describe it or specialise Reader");
            return false;
        }
    }
};

// Reads a tree as T; the tree's texts and lists are moved into the result. The error has no position.
template <class T>
std::expected<T, Error> read(Value& v) {
    ReadContext cx;
    T out{};
    if (!read_value(v, out, cx)) return std::unexpected(Error{std::move(cx.error)});
    return out;
}

template <class T>
std::expected<T, Error> read(Value&& v) {
    return read<T>(v);
}

// The JSON keys of a record's fields in declaration order: the `unique_keys` of a record that refuses a
// repeated field (settings, manifests).
template <read::DescribedRecord T>
inline constexpr auto json_keys_of = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key_in_json()...}; },
    read::description_of<T>.fields);

// Parses a whole text and reads it as T: syntax errors carry their position, reading errors none.
template <class T>
std::expected<T, Error> from_text(std::string_view text, ParseOptions options = {}) {
    auto tree = parse(text, options);
    if (!tree) return std::unexpected(std::move(tree.error()));
    return read<T>(*tree);
}

// ---- writing ---------------------------------------------------------------------------------------------

// The writer of one value type: `static Value write(const T&)`. Writing cannot fail.
template <class T>
struct Writer;

template <class T>
Value to_value(const T& v) {
    return Writer<T>::write(v);
}

template <read::ReadableInteger T>
struct Writer<T> {
    static Value write(T v) {
        // A number of 0 or more is held as unsigned whatever the field's type, as the reader holds it.
        if constexpr (std::is_signed_v<T>) {
            if (v < 0) return Value(static_cast<std::int64_t>(v));
        }
        return Value(static_cast<std::uint64_t>(v));
    }
};

template <>
struct Writer<bool> {
    static Value write(bool v) { return Value(v); }
};
template <>
struct Writer<double> {
    static Value write(double v) { return Value(v); }
};
template <>
struct Writer<std::string> {
    static Value write(const std::string& v) { return Value(v); }
};

template <class T>
struct Writer<std::optional<T>> {
    static Value write(const std::optional<T>& v) { return v ? to_value(*v) : Value(nullptr); }
};

template <class T, class A>
struct Writer<std::vector<T, A>> {
    static Value write(const std::vector<T, A>& v) {
        Value out(Value::value_t::array);
        auto& items = out.get_ref<Value::array_t&>();
        items.reserve(v.size());
        for (const auto& x : v)
            items.push_back(to_value<T>(x));
        return out;
    }
};

template <class T, class C, class A>
struct Writer<std::map<std::string, T, C, A>> {
    static Value write(const std::map<std::string, T, C, A>& v) {
        Value out(Value::value_t::object);
        auto& members = out.get_ref<Value::object_t&>();
        for (const auto& [key, x] : v)
            members.emplace_hint(members.end(), key, to_value(x));
        return out;
    }
};

template <>
struct Writer<map::Pos> {
    static Value write(const map::Pos& p) { return Value::array({to_value(p.x), to_value(p.y)}); }
};

template <class T, std::size_t N>
struct Writer<std::array<T, N>> {
    static Value write(const std::array<T, N>& v) {
        Value out(Value::value_t::array);
        for (const auto& x : v)
            out.push_back(to_value(x));
        return out;
    }
};

template <class A, class B>
struct Writer<std::pair<A, B>> {
    static Value write(const std::pair<A, B>& v) {
        return Value::array({to_value(v.first), to_value(v.second)});
    }
};

namespace detail {

template <class F>
bool omitted(const F& f, const typename F::member_type& m) {
    using M = typename F::member_type;
    if constexpr (std::is_same_v<M, bool>) {
        if (f.has(read::omit_when_false) && !m) return true;
    }
    if constexpr (read::is_optional<M>::value) {
        if (f.has(read::omit_when_none) && !m.has_value()) return true;
    }
    if constexpr (requires { m.empty(); }) {
        if (f.has(read::omit_when_empty) && m.empty()) return true;
    }
    return false;
}

template <class F>
Value write_member(const F& f, const typename F::record_type& r) {
    using M = typename F::member_type;
    using R = typename F::reader_type;
    if constexpr (requires(const M& m) { R::write_json(m); }) {
        return R::write_json(r.*(f.member));
    } else {
        return to_value(r.*(f.member));
    }
}

template <class Fields, class Object>
void write_fields(const Fields& fields, const Object& r, Value::object_t& members) {
    read::for_each(fields, [&](const auto& f) {
        if (omitted(f, r.*(f.member))) return;
        members.insert_or_assign(std::string(f.key_in_json()), write_member(f, r));
    });
}

template <class T>
Value write_external(const T& v) {
    constexpr const auto& d = read::description_of<T>;
    const auto& held = v.*d.value;
    Value out;
    read::for_each_index<std::remove_cvref_t<decltype(d)>::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (I != held.index()) return true;
        constexpr const auto& var = std::get<I>(d.variants);
        using Var = std::remove_cvref_t<decltype(var)>;
        [[maybe_unused]] const auto& alt = std::get<I>(held);
        Value payload;
        if constexpr (is_newtype<Var>) {
            payload = to_value(alt.*(var.member));
        } else if constexpr (Var::size == 0) {
            out = Value(std::string(d.names[I]));
            return false;
        } else {
            payload = Value(Value::value_t::object);
            write_fields(var.fields, alt, payload.get_ref<Value::object_t&>());
        }
        out = Value(Value::value_t::object);
        out.get_ref<Value::object_t&>().emplace(std::string(d.names[I]), std::move(payload));
        return false;
    });
    return out;
}

template <class T>
Value write_tagged(const T& v) {
    constexpr const auto& d = read::description_of<T>;
    Value out(Value::value_t::object);
    auto& members = out.get_ref<Value::object_t&>();
    const std::size_t chosen = (v.*d.value).index();
    read::for_each_index<std::remove_cvref_t<decltype(d)>::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (I != chosen) return true;
        write_fields(std::get<I>(d.alternatives).fields, std::get<I>(v.*d.value), members);
        return false;
    });
    members.insert_or_assign(std::string(d.tag_key), Value(std::string(d.tags[chosen])));
    return out;
}

}  // namespace detail

// The writer of every described type.
template <class T>
struct Writer {
    static Value write(const T& v) {
        if constexpr (DescribedExternal<T>) {
            return detail::write_external(v);
        } else if constexpr (read::DescribedRecord<T>) {
            Value out(Value::value_t::object);
            detail::write_fields(read::description_of<T>.fields, v, out.get_ref<Value::object_t&>());
            return out;
        } else if constexpr (read::DescribedEnum<T>) {
            return Value(std::string(read::text_of(v)));
        } else if constexpr (read::DescribedTagged<T>) {
            return detail::write_tagged(v);
        } else {
            static_assert(read::DescribedRecord<T>,
                          "no JSON writer for this type: describe it or specialise Writer");
            return {};
        }
    }
};

// ---- writing text directly ----------------------------------------------------------------------------

// The compact text of a value, appended without building the tree: byte for byte what write_compact
// gives for to_value (the keys of each record are put in byte order at compile time), at a fraction of
// the allocations. `static void write(std::string&, const T&)`.
template <class T>
struct TextWriter;

template <class T>
void append_value(std::string& out, const T& v) {
    TextWriter<T>::write(out, v);
}

template <read::ReadableInteger T>
struct TextWriter<T> {
    static void write(std::string& out, T v) {
        if constexpr (std::is_signed_v<T>) {
            append_integer(out, static_cast<std::int64_t>(v));
        } else {
            append_integer(out, static_cast<std::uint64_t>(v));
        }
    }
};

template <>
struct TextWriter<bool> {
    static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
};
template <>
struct TextWriter<double> {
    static void write(std::string& out, double v) { out += write_compact(Value(v)); }
};
template <>
struct TextWriter<std::string> {
    static void write(std::string& out, const std::string& v) { append_quoted(out, v); }
};

template <class T>
struct TextWriter<std::optional<T>> {
    static void write(std::string& out, const std::optional<T>& v) {
        if (v) {
            append_value(out, *v);
        } else {
            out += "null";
        }
    }
};

namespace detail {
template <class Range>
void append_array(std::string& out, const Range& items) {
    out.push_back('[');
    bool first = true;
    for (const auto& x : items) {
        if (!first) out.push_back(',');
        first = false;
        append_value<std::remove_cvref_t<decltype(x)>>(out, x);
    }
    out.push_back(']');
}
}  // namespace detail

template <class T, class A>
struct TextWriter<std::vector<T, A>> {
    static void write(std::string& out, const std::vector<T, A>& v) {
        if constexpr (std::is_same_v<T, bool>) {
            out.push_back('[');
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i > 0) out.push_back(',');
                out += v[i] ? "true" : "false";
            }
            out.push_back(']');
        } else {
            detail::append_array(out, v);
        }
    }
};

template <class T, std::size_t N>
struct TextWriter<std::array<T, N>> {
    static void write(std::string& out, const std::array<T, N>& v) { detail::append_array(out, v); }
};

template <class T, class C, class A>
struct TextWriter<std::map<std::string, T, C, A>> {
    static_assert(std::is_same_v<C, std::less<>> || std::is_same_v<C, std::less<std::string>>,
                  "a map is written in the byte order of its keys");
    static void write(std::string& out, const std::map<std::string, T, C, A>& v) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, x] : v) {
            if (!first) out.push_back(',');
            first = false;
            append_quoted(out, key);
            out.push_back(':');
            append_value(out, x);
        }
        out.push_back('}');
    }
};

template <>
struct TextWriter<map::Pos> {
    static void write(std::string& out, const map::Pos& p) {
        out.push_back('[');
        append_value(out, p.x);
        out.push_back(',');
        append_value(out, p.y);
        out.push_back(']');
    }
};

template <class A, class B>
struct TextWriter<std::pair<A, B>> {
    static void write(std::string& out, const std::pair<A, B>& v) {
        out.push_back('[');
        append_value(out, v.first);
        out.push_back(',');
        append_value(out, v.second);
        out.push_back(']');
    }
};

namespace detail {

template <class F>
void append_member(std::string& out, const F& f, const typename F::record_type& r) {
    using M = typename F::member_type;
    using R = typename F::reader_type;
    if constexpr (requires(const M& m) { R::write_json(m); }) {
        out += write_compact(R::write_json(r.*(f.member)));
    } else {
        append_value(out, r.*(f.member));
    }
}

// Writes the members of a field set in byte order of their keys, with `tag` (an internally tagged
// variant's tag key and text) in its sorted place among them. `first` tells whether a member has been
// written into the enclosing object yet.
template <class S>
struct FieldText {
    using Object = typename S::object;
    using Set = FieldSet<S>;

    template <std::size_t I>
    static bool write_one(std::string& out, const Object& r, bool first) {
        constexpr const auto& f = std::get<I>(S::fields());
        if (omitted(f, r.*(f.member))) return false;
        if (!first) out.push_back(',');
        append_quoted(out, f.key_in_json());
        out.push_back(':');
        append_member(out, f, r);
        return true;
    }
    static constexpr auto writers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(std::string&, const Object&, bool), Set::size>{&write_one<I>...};
    }
    (std::make_index_sequence<Set::size>{});

    static void write(std::string& out, const Object& r, std::string_view tag_key = {},
                      std::string_view tag = {}) {
        out.push_back('{');
        bool first = true;
        bool tag_written = tag_key.empty();
        const auto put_tag = [&] {
            if (!first) out.push_back(',');
            append_quoted(out, tag_key);
            out.push_back(':');
            append_quoted(out, tag);
            first = false;
            tag_written = true;
        };
        for (const auto& [key, index] : Set::sorted) {
            if (!tag_written && tag_key < key) put_tag();
            if (writers[index](out, r, first)) first = false;
        }
        if (!tag_written) put_tag();
        out.push_back('}');
    }
};

template <class T>
void append_tagged(std::string& out, const T& v) {
    constexpr const auto& d = read::description_of<T>;
    const auto& held = v.*d.value;
    read::for_each_index<std::remove_cvref_t<decltype(d)>::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (I != held.index()) return true;
        FieldText<TaggedFields<T, I>>::write(out, std::get<I>(held), d.tag_key, d.tags[I]);
        return false;
    });
}

template <class T>
void append_external(std::string& out, const T& v) {
    constexpr const auto& d = read::description_of<T>;
    const auto& held = v.*d.value;
    read::for_each_index<std::remove_cvref_t<decltype(d)>::size>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (I != held.index()) return true;
        constexpr const auto& var = std::get<I>(d.variants);
        using Var = std::remove_cvref_t<decltype(var)>;
        [[maybe_unused]] const auto& alt = std::get<I>(held);
        if constexpr (is_newtype<Var>) {
            out.push_back('{');
            append_quoted(out, d.names[I]);
            out.push_back(':');
            append_value(out, alt.*(var.member));
            out.push_back('}');
        } else if constexpr (Var::size == 0) {
            append_quoted(out, d.names[I]);
        } else {
            out.push_back('{');
            append_quoted(out, d.names[I]);
            out.push_back(':');
            FieldText<ExternalFields<T, I>>::write(out, alt);
            out.push_back('}');
        }
        return false;
    });
}

}  // namespace detail

// The text writer of every described type.
template <class T>
struct TextWriter {
    static void write(std::string& out, const T& v) {
        if constexpr (DescribedExternal<T>) {
            detail::append_external(out, v);
        } else if constexpr (read::DescribedRecord<T>) {
            detail::FieldText<detail::RecordFields<T>>::write(out, v);
        } else if constexpr (read::DescribedEnum<T>) {
            append_quoted(out, read::text_of(v));
        } else if constexpr (read::DescribedTagged<T>) {
            detail::append_tagged(out, v);
        } else {
            static_assert(read::DescribedRecord<T>,
                          "no JSON writer for this type: describe it or specialise Writer");
        }
    }
};

// The compact text of a value (saves): the same bytes as write_compact(to_value(v)).
template <class T>
std::string to_text(const T& v) {
    std::string out;
    out.reserve(128);
    append_value(out, v);
    return out;
}

}  // namespace kestrel::json
