#pragma once

// Saved records in JSON: the reader and the writer of every described type (kestrel/read/describe.hpp),
// driven by the same descriptions and the same field walker (kestrel/read/fields.hpp) as the TOML reader.
//
// Reading consumes a document tree (texts and lists are moved out of it) and follows one set of rules:
// a record is an object (keys walked in byte order, undeclared keys skipped, required keys tested after
// the walk in declaration order) or an array of its fields in declaration order, where only fields with
// a default may be left off the end (an optional field without one is written as null); no value changes
// kind; the first failure ends the read. Writing gives the compact text with the keys of every object in
// byte order, so the text of a record never depends on the order of its fields.
//
// Formats: a plain enumeration is its text (read also from a one-key object holding null); an
// internally tagged variant is an object holding its tag key beside its fields; an externally tagged
// variant (described with `read::externally_tagged`, JSON only) is its name, or a one-key object whose
// value is the variant's value or the object of its fields.
//
// Field flags that the JSON side honours: omit_when_false, omit_when_empty and omit_when_none leave a key
// out on writing; json_name renames the key. A field's own reader (`.via<R>()`) serves JSON too when R
// has `static bool read_json(Value&, M&, ReadContext&)` and `static Value write_json(const M&)`;
// otherwise the member's type decides.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrel/json/parse.hpp"
#include "kestrel/json/value.hpp"
#include "kestrel/json/write.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/read/fields.hpp"
#include "kestrel/read/messages.hpp"

namespace kestrel::json {

// The descriptions of externally tagged variants live with the others; these names stay for callers.
using read::DescribedExternal;
using read::externally_tagged;
using read::newtype_variant;
using read::struct_variant;
using read::unit_variant;
using read::variant_name_of;

// ---- reading ---------------------------------------------------------------------------------------------

// Recognises the text naming a variant of an enumeration, an internally or an externally tagged type:
// its index in declaration order, or the unknown-variant error listing every name in that order.
template <read::Described T>
[[nodiscard]] std::expected<std::size_t, Error> variant_index(std::string_view name) {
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
    [[nodiscard]] bool fail(F&& make_message) {
        error = make_message();
        return false;
    }
    [[nodiscard]] bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

// What a wrong value is called in messages: "null", "boolean `true`", "integer `-5`", "floating point
// `3.0`", `string "x"`, "sequence", "map".
std::string found(const Value& v);

[[nodiscard]] bool fail_invalid_type(const Value& v, std::string_view expected, ReadContext& cx);

// An integer of the range [min, max]; `name` is the type's name in messages ("u8", "i32", ...).
[[nodiscard]] bool read_integer(const Value& v, std::string_view name, __int128 min, __int128 max,
                                __int128& out, ReadContext& cx);

// The name of an enumeration or an externally tagged variant: a text, or the key of a one-key object
// whose value becomes `payload` (null when the name came alone). `index` is the name's place in `names`.
[[nodiscard]] bool read_variant_name(Value& v, std::span<const std::string_view> names, std::size_t& index,
                                     Value*& payload, ReadContext& cx);

// A plain enumeration: the text, or a one-key object whose value is null.
[[nodiscard]] bool read_enum_index(Value& v, std::span<const std::string_view> texts, std::size_t& index,
                                   ReadContext& cx);

// The reader of one value type: `static bool read(Value&, T&, ReadContext&)` reads into a
// value-initialised T, may move texts and lists out of the value, and reports failures through the
// context. Specialise it for a type whose form no description covers.
template <class T>
struct Reader;

template <class T>
[[nodiscard]] bool read_value(Value& v, T& out, ReadContext& cx) {
    return Reader<T>::read(v, out, cx);
}

template <read::ReadableInteger T>
struct Reader<T> {
    [[nodiscard]] static bool read(Value& v, T& out, ReadContext& cx) {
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
    [[nodiscard]] static bool read(Value& v, bool& out, ReadContext& cx);
};
template <>
struct Reader<double> {
    [[nodiscard]] static bool read(Value& v, double& out, ReadContext& cx);
};
template <>
struct Reader<std::string> {
    [[nodiscard]] static bool read(Value& v, std::string& out, ReadContext& cx);
};
// [x, y], exactly two.
template <>
struct Reader<map::Pos> {
    [[nodiscard]] static bool read(Value& v, map::Pos& out, ReadContext& cx);
};

template <class T>
struct Reader<std::optional<T>> {
    [[nodiscard]] static bool read(Value& v, std::optional<T>& out, ReadContext& cx) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return read_value(v, out.emplace(), cx);
    }
};

template <class T, class A>
struct Reader<std::vector<T, A>> {
    [[nodiscard]] static bool read(Value& v, std::vector<T, A>& out, ReadContext& cx) {
        if (!v.is_array()) return fail_invalid_type(v, "a sequence", cx);
        auto& items = v.get_ref<Value::array_t&>();
        out.reserve(read::capped_reserve<T>(items.size()));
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
    [[nodiscard]] static bool read(Value& v, std::map<std::string, T, C, A>& out, ReadContext& cx) {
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
// An array of exactly `n` elements, read one after the other: a shorter array fails when the first missing
// element is reached, a longer one after the `n` elements are read. This check gives the failure for a
// value that is no array, for a missing element and for elements beyond `n` (`expected` words the first
// two), or true.
[[nodiscard]] bool check_fixed(const Value& v, std::size_t n, std::string_view expected, ReadContext& cx);

template <std::size_t N, class F>
[[nodiscard]] bool read_fixed(Value& v, std::string_view expected, ReadContext& cx, F&& read_element) {
    if (!v.is_array()) return check_fixed(v, N, expected, cx);
    auto& items = v.get_ref<Value::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (i == items.size()) return check_fixed(v, N, expected, cx);
        if (!read_element(i, items[i])) return false;
    }
    return check_fixed(v, N, expected, cx);
}
}  // namespace detail

template <class T, std::size_t N>
struct Reader<std::array<T, N>> {
    [[nodiscard]] static bool read(Value& v, std::array<T, N>& out, ReadContext& cx) {
        return detail::read_fixed<N>(v, read::array_of_length(N), cx,
                                     [&](std::size_t i, Value& e) { return read_value(e, out[i], cx); });
    }
};

template <class A, class B>
struct Reader<std::pair<A, B>> {
    [[nodiscard]] static bool read(Value& v, std::pair<A, B>& out, ReadContext& cx) {
        return detail::read_fixed<2>(v, "a tuple of size 2", cx, [&](std::size_t i, Value& e) {
            return i == 0 ? read_value(e, out.first, cx) : read_value(e, out.second, cx);
        });
    }
};

// ---- writing ---------------------------------------------------------------------------------------------

// The writer of one value type: `static void write(std::string&, const T&)` appends the value's compact
// text. Writing cannot fail (a text that is not valid UTF-8 is a programming fault and throws).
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

void append_double(std::string& out, double v);

template <>
struct TextWriter<bool> {
    static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
};
template <>
struct TextWriter<double> {
    static void write(std::string& out, double v) { append_double(out, v); }
};
template <>
struct TextWriter<std::string> {
    static void write(std::string& out, const std::string& v) { append_quoted(out, v); }
};
template <>
struct TextWriter<map::Pos> {
    static void write(std::string& out, const map::Pos& p);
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
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, bool>) {
            out += x ? "true" : "false";
        } else {
            append_value<std::remove_cvref_t<decltype(x)>>(out, x);
        }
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

// ---- described types --------------------------------------------------------------------------------------

namespace detail {

// What the JSON side does with one field: read its value, and append its text.
struct JsonField {
    bool (*read)(Value&, void*, ReadContext&) = nullptr;
    void (*write)(std::string&, const void*) = nullptr;
};

template <class M>
[[nodiscard]] bool read_as(Value& v, void* out, ReadContext& cx) {
    return Reader<M>::read(v, *static_cast<M*>(out), cx);
}
template <class R, class M>
[[nodiscard]] bool read_via(Value& v, void* out, ReadContext& cx) {
    return R::read_json(v, *static_cast<M*>(out), cx);
}
template <class M>
void write_as(std::string& out, const void* m) {
    TextWriter<M>::write(out, *static_cast<const M*>(m));
}
template <class R, class M>
void write_via(std::string& out, const void* m) {
    out += write_compact(R::write_json(*static_cast<const M*>(m)));
}

struct JsonFieldOf {
    using type = JsonField;
    template <class F>
    static constexpr JsonField of() {
        using M = typename F::member_type;
        using R = typename F::reader_type;
        JsonField f{&read_as<M>, &write_as<M>};
        if constexpr (requires(Value & x, M & m, ReadContext & c) { R::read_json(x, m, c); })
            f.read = &read_via<R, M>;
        if constexpr (requires(const M& m) { R::write_json(m); }) f.write = &write_via<R, M>;
        return f;
    }
};

template <class S>
inline constexpr auto json_fields = read::per_field<S, JsonFieldOf>();

// One variant's way in and out: the fields of a struct variant with their functions, or a newtype's value.
struct JsonAlt {
    const read::FieldSet* fields = nullptr;
    const JsonField* field_ops = nullptr;
    JsonField value{};  // a newtype's
};

template <class T, std::size_t I>
constexpr JsonAlt json_alt() {
    using Src = read::AltSource<T, I>;
    if constexpr (read::is_newtype_variant<T, I>) {
        using M = typename Src::alt_type::member_type;
        return {nullptr, nullptr, JsonField{&read_as<M>, &write_as<M>}};
    } else {
        return {&read::FieldTable<Src>::set, json_fields<Src>.data(), {}};
    }
}

template <class T>
inline constexpr auto json_alts = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<JsonAlt, sizeof...(I)>{json_alt<T, I>()...};
}
(std::make_index_sequence<read::VariantTable<T>::size>{});

// A variant type as the generic code sees it.
struct JsonVariants {
    const read::VariantSet* set;
    const JsonAlt* alts;
    void* (*const* emplace)(void*);
    std::size_t (*index)(const void*);
    const void* (*content)(const void*, std::size_t);
};

template <class T>
constexpr JsonVariants json_variants() {
    using V = read::VariantTable<T>;
    return {&V::set, json_alts<T>.data(), V::emplace.data(), &V::index, &V::content};
}

// The generic rules, on the tables.
[[nodiscard]] bool read_record(Value& v, void* out, const read::FieldSet& set, const JsonField* fields,
                               ReadContext& cx);
[[nodiscard]] bool read_tagged(Value& v, void* out, const JsonVariants& variants, ReadContext& cx);
[[nodiscard]] bool read_external(Value& v, void* out, const JsonVariants& variants, ReadContext& cx);
void write_record(std::string& out, const void* object, const read::FieldSet& set, const JsonField* fields);
// A record's object with one more member, the text `text` under `key`, in the key's byte-order place.
void write_record_with(std::string& out, const void* object, const read::FieldSet& set,
                       const JsonField* fields, std::string_view key, std::string_view text);
void write_tagged(std::string& out, const void* object, const JsonVariants& variants);
void write_external(std::string& out, const void* object, const JsonVariants& variants);

}  // namespace detail

// The reader of every described type.
template <class T>
struct Reader {
    [[nodiscard]] static bool read(Value& v, T& out, ReadContext& cx) {
        if constexpr (DescribedExternal<T>) {
            return detail::read_external(v, &out, detail::json_variants<T>(), cx);
        } else if constexpr (read::DescribedRecord<T>) {
            using Src = read::RecordSource<T>;
            return detail::read_record(v, &out, read::FieldTable<Src>::set, detail::json_fields<Src>.data(),
                                       cx);
        } else if constexpr (read::DescribedEnum<T>) {
            std::size_t index = 0;
            if (!read_enum_index(v, read::description_of<T>.texts, index, cx)) return false;
            out = static_cast<T>(index);
            return true;
        } else if constexpr (read::DescribedTagged<T>) {
            return detail::read_tagged(v, &out, detail::json_variants<T>(), cx);
        } else {
            static_assert(read::DescribedRecord<T>,
                          "no JSON reader for this type: describe it or specialise Reader");
            return false;
        }
    }
};

// The text writer of every described type.
template <class T>
struct TextWriter {
    static void write(std::string& out, const T& v) {
        if constexpr (DescribedExternal<T>) {
            detail::write_external(out, &v, detail::json_variants<T>());
        } else if constexpr (read::DescribedRecord<T>) {
            using Src = read::RecordSource<T>;
            detail::write_record(out, &v, read::FieldTable<Src>::set, detail::json_fields<Src>.data());
        } else if constexpr (read::DescribedEnum<T>) {
            append_quoted(out, read::text_of(v));
        } else if constexpr (read::DescribedTagged<T>) {
            detail::write_tagged(out, &v, detail::json_variants<T>());
        } else {
            static_assert(read::DescribedRecord<T>,
                          "no JSON writer for this type: describe it or specialise TextWriter");
        }
    }
};

// The message of an allocation that failed while a document was read.
inline constexpr std::string_view kOutOfMemory = "out of memory";

namespace detail {
using JsonRead = bool (*)(Value&, void*, ReadContext&);
// Reads a tree, or parses a text and reads its tree, into `out` with `reader`: the error on failure. An
// allocation failure comes back as an error like any other. One function for every type.
[[nodiscard]] std::optional<Error> read_tree_into(Value& v, void* out, JsonRead reader);
[[nodiscard]] std::optional<Error> read_text_into(std::string_view text, const ParseOptions& options,
                                                  void* out, JsonRead reader);
}  // namespace detail

// Reads a tree as T; the tree's texts and lists are moved into the result. The error has no position.
template <class T>
[[nodiscard]] std::expected<T, Error> read(Value& v) {
    T out{};
    if (auto e = detail::read_tree_into(v, &out, &detail::read_as<T>)) return std::unexpected(std::move(*e));
    return out;
}

template <class T>
[[nodiscard]] std::expected<T, Error> read(Value&& v) {
    return read<T>(v);
}

// The JSON keys of a record's fields in declaration order: the `unique_keys` of a record that refuses a
// repeated field (settings, manifests).
template <read::DescribedRecord T>
inline constexpr auto json_keys_of = read::FieldTable<read::RecordSource<T>>::json_keys;

// Parses a whole text and reads it as T: syntax errors carry their position, reading errors none.
template <class T>
[[nodiscard]] std::expected<T, Error> from_text(std::string_view text, ParseOptions options = {}) {
    T out{};
    if (auto e = detail::read_text_into(text, options, &out, &detail::read_as<T>)) {
        return std::unexpected(std::move(*e));
    }
    return out;
}

// The compact text of a value (saves), keys of every object in byte order.
template <class T>
[[nodiscard]] std::string to_text(const T& v) {
    std::string out;
    out.reserve(128);
    append_value(out, v);
    return out;
}

// The text of a record with one member more than its fields: the text `text` under `key` (which names
// none of the fields), among the other keys in byte order. For a note that older readers look for and
// that the record itself does not hold.
template <read::DescribedRecord T>
[[nodiscard]] std::string to_text_with_member(const T& v, std::string_view key, std::string_view text) {
    using Src = read::RecordSource<T>;
    std::string out;
    out.reserve(128);
    detail::write_record_with(out, &v, read::FieldTable<Src>::set, detail::json_fields<Src>.data(), key,
                              text);
    return out;
}

// The value as a document tree: the tree of its text, so there is one writer of records.
Value tree_of(std::string_view text);

template <class T>
[[nodiscard]] Value to_value(const T& v) {
    return tree_of(to_text(v));
}

}  // namespace kestrel::json
