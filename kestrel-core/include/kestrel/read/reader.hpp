#pragma once

// The TOML reader of described types. `read<T>(value)` reads any type that has a description
// (kestrel/read/describe.hpp) or a ValueReader specialisation, following one set of rules for every
// record: keys in byte order, the first failure ends the read, required fields tested after the walk,
// the table and the array form of records, enumerations in their text and one-key-table forms,
// internally tagged and untagged variants read from their buffered content.
//
// The rules themselves are compiled once (src/read/reader.cpp) on the tables of the field walker
// (kestrel/read/fields.hpp); a described type adds only its tables and the readers of its member types.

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
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrel/read/describe.hpp"
#include "kestrel/read/error.hpp"
#include "kestrel/read/fields.hpp"
#include "kestrel/read/messages.hpp"
#include "kestrel/toml/value.hpp"

namespace kestrel::read {

// A date-time, where a table is expected, reads as a table of one entry under this key holding the
// date-time's text.
inline constexpr std::string_view datetime_key = "$__kestrel_datetime";

// The state of one read: where the first error goes, and the two modes nested readers must know of.
class Context {
  public:
    // Set while the parts of a tagged or untagged value are read from its buffered copy: fixed arrays
    // and records in array form must then hold exactly their elements, enumerations take their
    // buffered forms, and errors lose their own position (the buffered value's is put on them).
    bool buffered = false;
    // Set while the shapes of an untagged variant are tried: their failures are dropped, so none is
    // worded.
    bool quiet = false;
    Error error;

    // Records the error (unless quiet) and returns false. `make_message` is called only when the
    // message is kept.
    template <class F>
    requires std::invocable<F&>
    [[nodiscard]] bool fail(const toml::Span& at, F&& make_message) {
        if (!quiet) set(at, make_message());
        return false;
    }
    [[nodiscard]] bool fail(const toml::Span& at, std::string_view message);

    // Puts the key of the table entry being left at the front of the error's key path.
    void add_key(std::string_view key);

  private:
    void set(const toml::Span& at, std::string message);
};

// What a wrong value is called in messages: `string "x"`, "integer `5`", "floating point `1.5`",
// "boolean `true`", "sequence", "map" (tables and date-times); "integer `…` as i128" beyond 64 bits.
std::string found(const toml::Value& v);

// "invalid type: <found>, expected <expected>" at the value.
[[nodiscard]] bool fail_invalid_type(const toml::Value& v, std::string_view expected, Context& cx);

// Buffering a value fails only on an integer that needs more than 64 bits.
[[nodiscard]] bool check_bufferable(const toml::Value& v, Context& cx);

// The enumeration forms: a text, or a one-key table naming the variant (with the buffered rules when
// cx.buffered). On success `index` is the variant's position in `texts`.
[[nodiscard]] bool read_enum_index(const toml::Value& v, std::span<const std::string_view> texts,
                                   std::size_t& index, Context& cx);

// The tag of an internally tagged value.
[[nodiscard]] bool read_tag_index(const toml::Value& v, std::span<const std::string_view> tags,
                                  std::size_t& index, Context& cx);

// Reads an integer of the range [min, max]; `name` is the type's name in messages ("u8", "i32", ...).
[[nodiscard]] bool read_integer(const toml::Value& v, std::string_view name, __int128 min, __int128 max,
                                __int128& out, Context& cx);

// The reader of one value type (declared in describe.hpp). Specialise it for a type whose form no
// description covers; every specialisation has `static bool read(const toml::Value&, T&, Context&)`
// that reads into a value-initialised T and reports failures through Context::fail.
template <class T>
[[nodiscard]] bool read_value(const toml::Value& v, T& out, Context& cx) {
    return ValueReader<T>::read(v, out, cx);
}

// ---- scalars ----------------------------------------------------------------------------------------

template <ReadableInteger T>
struct ValueReader<T> {
    [[nodiscard]] static bool read(const toml::Value& v, T& out, Context& cx) {
        __int128 x = 0;
        if (!read_integer(v, integer_name<T>(), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                          x, cx)) {
            return false;
        }
        out = static_cast<T>(x);
        return true;
    }
};

template <>
struct ValueReader<bool> {
    [[nodiscard]] static bool read(const toml::Value& v, bool& out, Context& cx);
};
template <>
struct ValueReader<float> {
    [[nodiscard]] static bool read(const toml::Value& v, float& out, Context& cx);
};
template <>
struct ValueReader<double> {
    [[nodiscard]] static bool read(const toml::Value& v, double& out, Context& cx);
};
template <>
struct ValueReader<std::string> {
    [[nodiscard]] static bool read(const toml::Value& v, std::string& out, Context& cx);
};
// One-character text.
template <>
struct ValueReader<char32_t> {
    [[nodiscard]] static bool read(const toml::Value& v, char32_t& out, Context& cx);
};

// ---- containers ---------------------------------------------------------------------------------------

// Calls f(key, key_span, value) for each entry of a table in byte order of the keys, or for the one
// entry that a date-time shows; stops at the first call that returns false.
template <class F>
[[nodiscard]] bool for_each_entry(const toml::Value& v, F&& f) {
    if (v.is_table()) {
        for (const auto& [key, entry] : v.as_table()) {
            if (!f(std::string_view(key), entry.key_span, entry.value)) return false;
        }
        return true;
    }
    const toml::Value text(toml::Value::Storage(std::in_place_type<std::string>, v.as_datetime().text),
                           v.span());
    return f(datetime_key, v.span(), text);
}

template <class T, class A>
struct ValueReader<std::vector<T, A>> {
    [[nodiscard]] static bool read(const toml::Value& v, std::vector<T, A>& out, Context& cx) {
        if (!v.is_array()) return fail_invalid_type(v, "a sequence", cx);
        const auto& items = v.as_array();
        out.reserve(capped_reserve<T>(items.size()));
        for (const auto& item : items) {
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

// Fixed array of exactly N: the first N elements of a longer array are read (all N must be there, and
// nothing more when buffered).
[[nodiscard]] bool check_fixed_length(const toml::Value& v, std::size_t n, Context& cx);
[[nodiscard]] bool check_fixed_rest(const toml::Value& v, std::size_t n, Context& cx);

template <class T, std::size_t N>
struct ValueReader<std::array<T, N>> {
    static_assert(N > 0);
    [[nodiscard]] static bool read(const toml::Value& v, std::array<T, N>& out, Context& cx) {
        if (!v.is_array()) {
            return cx.fail(v.span(), [&] { return invalid_type(found(v), array_of_length(N)); });
        }
        const auto& items = v.as_array();
        for (std::size_t i = 0; i < N; ++i) {
            if (i == items.size()) return check_fixed_length(v, N, cx);
            if (!read_value(items[i], out[i], cx)) return false;
        }
        return check_fixed_rest(v, N, cx);
    }
};

// A table where a text-keyed table is expected: a date-time is refused here, since read as its one-entry
// table it would put the reader's internal key into the data as if the file had written it.
[[nodiscard]] bool check_map(const toml::Value& v, Context& cx);

// Table from text to X, kept in byte order of the keys.
template <class T, class C, class A>
struct ValueReader<std::map<std::string, T, C, A>> {
    [[nodiscard]] static bool read(const toml::Value& v, std::map<std::string, T, C, A>& out, Context& cx) {
        if (!check_map(v, cx)) return false;
        for (const auto& [key, entry] : v.as_table()) {
            auto it = out.emplace_hint(out.end(), std::piecewise_construct, std::forward_as_tuple(key),
                                       std::forward_as_tuple());
            if (!read_value(entry.value, it->second, cx)) {
                cx.add_key(key);
                return false;
            }
        }
        return true;
    }
};

template <class T>
struct ValueReader<std::optional<T>> {
    [[nodiscard]] static bool read(const toml::Value& v, std::optional<T>& out, Context& cx) {
        return read_value(v, out.emplace(), cx);
    }
};

// ---- described types --------------------------------------------------------------------------------------

namespace detail {

using TomlRead = bool (*)(const toml::Value&, void*, Context&);

template <class M>
[[nodiscard]] bool read_as(const toml::Value& v, void* out, Context& cx) {
    return ValueReader<M>::read(v, *static_cast<M*>(out), cx);
}

template <class R, class M>
[[nodiscard]] bool read_via(const toml::Value& v, void* out, Context& cx) {
    return R::read(v, *static_cast<M*>(out), cx);
}

// The reader of a field: its own (`via`), or its member type's.
struct TomlReaderOf {
    using type = TomlRead;
    template <class F>
    static constexpr TomlRead of() {
        if constexpr (std::is_same_v<typename F::reader_type, DefaultReader>) {
            return &read_as<typename F::member_type>;
        } else {
            return &read_via<typename F::reader_type, typename F::member_type>;
        }
    }
};

template <class S>
inline constexpr auto toml_readers = per_field<S, TomlReaderOf>();

// One variant's way in: the fields of a struct variant with their readers, or a newtype's reader.
struct TomlAlt {
    const FieldSet* fields = nullptr;
    const TomlRead* readers = nullptr;
    TomlRead value = nullptr;
};

template <class T, std::size_t I>
constexpr TomlAlt toml_alt() {
    using Src = AltSource<T, I>;
    if constexpr (is_newtype_variant<T, I>) {
        return {nullptr, nullptr, &read_as<typename Src::alt_type::member_type>};
    } else {
        return {&FieldTable<Src>::set, toml_readers<Src>.data(), nullptr};
    }
}

template <class T>
inline constexpr auto toml_alts = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TomlAlt, sizeof...(I)>{toml_alt<T, I>()...};
}
(std::make_index_sequence<VariantTable<T>::size>{});

// The generic rules, on the tables.
[[nodiscard]] bool read_record(const toml::Value& v, void* out, const FieldSet& set, const TomlRead* readers,
                               Context& cx);
[[nodiscard]] bool read_tagged(const toml::Value& v, void* out, const VariantSet& set, const TomlAlt* alts,
                               void* (*const* emplace)(void*), Context& cx);
[[nodiscard]] bool read_untagged(const toml::Value& v, void* out, const VariantSet& set, const TomlAlt* alts,
                                 void* (*const* emplace)(void*), std::size_t count, Context& cx);

}  // namespace detail

// The reader of every described type.
template <class T>
struct ValueReader {
    [[nodiscard]] static bool read(const toml::Value& v, T& out, Context& cx) {
        if constexpr (!Described<T>) {
            static_assert(Described<T>, "no reader for this type: give it a description or a ValueReader");
            return false;
        } else if constexpr (description_of<T>.kind == Kind::record) {
            using Src = RecordSource<T>;
            return detail::read_record(v, &out, FieldTable<Src>::set, detail::toml_readers<Src>.data(), cx);
        } else if constexpr (description_of<T>.kind == Kind::enumeration) {
            std::size_t index = 0;
            if (!read_enum_index(v, description_of<T>.texts, index, cx)) return false;
            out = static_cast<T>(index);
            return true;
        } else if constexpr (description_of<T>.kind == Kind::tagged) {
            using V = VariantTable<T>;
            return detail::read_tagged(v, &out, V::set, detail::toml_alts<T>.data(), V::emplace.data(), cx);
        } else if constexpr (description_of<T>.kind == Kind::untagged) {
            using V = VariantTable<T>;
            return detail::read_untagged(v, &out, V::set, detail::toml_alts<T>.data(), V::emplace.data(),
                                         V::size, cx);
        } else {
            static_assert(description_of<T>.kind != Kind::external,
                          "externally tagged variants are JSON only");
            return false;
        }
    }
};

// Reads one value as T. For a document's root record, pass the root table: an error about the root
// itself then points at the start of the document.
template <class T>
[[nodiscard]] std::expected<T, Error> read(const toml::Value& v) {
    Context cx;
    T out{};
    if (!read_value(v, out, cx)) return std::unexpected(std::move(cx.error));
    return out;
}

}  // namespace kestrel::read
