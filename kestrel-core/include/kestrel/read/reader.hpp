#pragma once

// The TOML reader of described types. `read<T>(value)` reads any type that has a description
// (kestrel/read/describe.hpp) or a ValueReader specialisation, following one set of rules for every
// record: keys in byte order, the first failure ends the read, required fields tested after the walk,
// the table and the array form of records, enumerations in their text and one-key-table forms,
// internally tagged and untagged variants read from their buffered content.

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

#include "kestrel/read/describe.hpp"
#include "kestrel/read/error.hpp"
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
    bool fail(const toml::Span& at, F&& make_message) {
        if (!quiet) set(at, make_message());
        return false;
    }
    bool fail(const toml::Span& at, std::string_view message);

    // Puts the key of the table entry being left at the front of the error's key path.
    void add_key(std::string_view key);

  private:
    void set(const toml::Span& at, std::string message);
};

// What a wrong value is called in messages: `string "x"`, "integer `5`", "floating point `1.5`",
// "boolean `true`", "sequence", "map" (tables and date-times); "integer `…` as i128" beyond 64 bits.
std::string found(const toml::Value& v);

// "invalid type: <found>, expected <expected>" at the value.
bool fail_invalid_type(const toml::Value& v, std::string_view expected, Context& cx);

// Buffering a value fails only on an integer that needs more than 64 bits.
bool check_bufferable(const toml::Value& v, Context& cx);

// The enumeration forms: a text, or a one-key table naming the variant (with the buffered rules when
// cx.buffered). On success `index` is the variant's position in `texts`.
bool read_enum_index(const toml::Value& v, std::span<const std::string_view> texts, std::size_t& index,
                     Context& cx);

// The tag of an internally tagged value.
bool read_tag_index(const toml::Value& v, std::span<const std::string_view> tags, std::size_t& index,
                    Context& cx);

// Reads an integer of the range [min, max]; `name` is the type's name in messages ("u8", "i32", ...).
bool read_integer(const toml::Value& v, std::string_view name, __int128 min, __int128 max, __int128& out,
                  Context& cx);

// The reader of one value type. Specialise it for a type whose form no description covers; every
// specialisation has `static bool read(const toml::Value&, T&, Context&)` that reads into a
// value-initialised T and reports failures through Context::fail.
template <class T>
struct ValueReader;

template <class T>
bool read_value(const toml::Value& v, T& out, Context& cx) {
    return ValueReader<T>::read(v, out, cx);
}

// ---- scalars ----------------------------------------------------------------------------------------

template <ReadableInteger T>
struct ValueReader<T> {
    static bool read(const toml::Value& v, T& out, Context& cx) {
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
    static bool read(const toml::Value& v, bool& out, Context& cx);
};
template <>
struct ValueReader<float> {
    static bool read(const toml::Value& v, float& out, Context& cx);
};
template <>
struct ValueReader<double> {
    static bool read(const toml::Value& v, double& out, Context& cx);
};
template <>
struct ValueReader<std::string> {
    static bool read(const toml::Value& v, std::string& out, Context& cx);
};
// One-character text.
template <>
struct ValueReader<char32_t> {
    static bool read(const toml::Value& v, char32_t& out, Context& cx);
};

// ---- containers ---------------------------------------------------------------------------------------

// Calls f(key, key_span, value) for each entry of a table in byte order of the keys, or for the one
// entry that a date-time shows; stops at the first call that returns false.
template <class F>
bool for_each_entry(const toml::Value& v, F&& f) {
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
    static bool read(const toml::Value& v, std::vector<T, A>& out, Context& cx) {
        if (!v.is_array()) return fail_invalid_type(v, "a sequence", cx);
        const auto& items = v.as_array();
        // Room for the elements up front, but never more than 1 MiB of them before they are read.
        out.reserve(std::min(items.size(), std::max<std::size_t>(1, (std::size_t{1} << 20) / sizeof(T))));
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
template <class T, std::size_t N>
struct ValueReader<std::array<T, N>> {
    static_assert(N > 0);
    static bool read(const toml::Value& v, std::array<T, N>& out, Context& cx) {
        if (!v.is_array()) {
            return cx.fail(v.span(), [&] { return invalid_type(found(v), array_of_length(N)); });
        }
        const auto& items = v.as_array();
        for (std::size_t i = 0; i < N; ++i) {
            if (i == items.size()) {
                return cx.fail(v.span(), [&] { return invalid_length(items.size(), array_of_length(N)); });
            }
            if (!read_value(items[i], out[i], cx)) return false;
        }
        if (cx.buffered && items.size() > N) {
            return cx.fail(v.span(), [&] { return invalid_length(items.size(), elements_in_sequence(N)); });
        }
        return true;
    }
};

// Table from text to X, kept in byte order of the keys. A date-time is refused here: read as its
// one-entry table it would put the reader's internal key into the data as if the file had written it.
template <class T, class C, class A>
struct ValueReader<std::map<std::string, T, C, A>> {
    static bool read(const toml::Value& v, std::map<std::string, T, C, A>& out, Context& cx) {
        if (!v.is_table()) return fail_invalid_type(v, "a map", cx);
        return for_each_entry(v, [&](std::string_view key, const toml::Span&, const toml::Value& value) {
            auto it = out.emplace_hint(out.end(), std::piecewise_construct, std::forward_as_tuple(key),
                                       std::forward_as_tuple());
            if (read_value(value, it->second, cx)) return true;
            cx.add_key(key);
            return false;
        });
    }
};

template <class T>
struct ValueReader<std::optional<T>> {
    static bool read(const toml::Value& v, std::optional<T>& out, Context& cx) {
        return read_value(v, out.emplace(), cx);
    }
};

// ---- records --------------------------------------------------------------------------------------------

namespace detail {

template <class T>
constexpr const auto& variants_of() {
    if constexpr (DescribedTagged<T>) {
        return description_of<T>.alternatives;
    } else {
        return description_of<T>.shapes;
    }
}

// What the record machinery needs to know of a field set: the fields, the object they live in, the
// strictness and the record's label in messages.
template <class T>
struct RecordShape {
    using object = T;
    static constexpr const auto& fields() { return description_of<T>.fields; }
    static constexpr Strictness strictness() { return description_of<T>.strictness; }
    static std::string label() { return struct_label(description_of<T>.name); }
    static constexpr auto written() { return description_of<T>.written; }
};

// Whether the field set keeps a record of the fields written (only described records can).
template <class S>
constexpr bool tracks_written() {
    if constexpr (requires { S::written(); }) {
        return S::written() != nullptr;
    } else {
        return false;
    }
}

// The fields of variant I of a tagged type T, or of struct shape I of an untagged one.
template <class T, std::size_t I>
struct AltShape {
    using alt_type = std::tuple_element_t<I, std::remove_cvref_t<decltype(variants_of<T>())>>;
    using object = typename alt_type::type;
    static constexpr const alt_type& alt() { return std::get<I>(variants_of<T>()); }
    static constexpr const auto& fields() { return alt().fields; }
    static constexpr Strictness strictness() { return alt().strictness; }
    static std::string label() { return struct_variant_label(description_of<T>.name, alt().name); }
};

template <class S, std::size_t I>
bool read_field(const toml::Value& v, typename S::object& out, Context& cx) {
    constexpr const auto& f = std::get<I>(S::fields());
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (std::is_same_v<typename F::reader_type, DefaultReader>) {
        return read_value(v, out.*(f.member), cx);
    } else {
        return F::reader_type::read(v, out.*(f.member), cx);
    }
}

template <class S>
using FieldFn = bool (*)(const toml::Value&, typename S::object&, Context&);

// Per field set, built at compile time: the keys in declaration order, the keys sorted by bytes (to
// match a table's sorted keys in one merge pass) and one reader per field.
template <class S>
struct FieldTable {
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(S::fields())>>;
    static constexpr std::array<std::string_view, size> keys = keys_of(S::fields());
    static constexpr auto sorted = [] {
        std::array<std::pair<std::string_view, std::uint16_t>, size> a{};
        for (std::size_t i = 0; i < size; ++i)
            a[i] = {keys[i], static_cast<std::uint16_t>(i)};
        std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return a;
    }();
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<FieldFn<S>, size>{&read_field<S, I>...};
    }
    (std::make_index_sequence<size>{});
};

// After the walk: the first required field not seen fails; the others not seen take their defaults.
template <class S, std::size_t N>
bool finish_fields(const std::array<bool, N>& seen, const toml::Span& at, typename S::object& out,
                   Context& cx) {
    return for_each_index<N>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (seen[I]) return true;
        constexpr const auto& f = std::get<I>(S::fields());
        if constexpr (f.presence == Presence::required) {
            return cx.fail(at, [&] { return missing_field(f.key); });
        } else {
            f.apply_default(out);
            return true;
        }
    });
}

// The table form (a table, or the one entry of a date-time). `skip` names a key that is not a field
// (the tag of a tagged variant).
template <class S>
bool read_table_form(const toml::Value& v, typename S::object& out, Context& cx,
                     const std::string_view* skip = nullptr) {
    using Table = FieldTable<S>;
    std::array<bool, Table::size> seen{};
    std::size_t next = 0;  // position in Table::sorted; keys arrive in ascending order
    bool ok =
        for_each_entry(v, [&](std::string_view key, const toml::Span& key_span, const toml::Value& value) {
            if (skip != nullptr && key == *skip) return true;
            while (next < Table::size && Table::sorted[next].first < key)
                ++next;
            if (next < Table::size && Table::sorted[next].first == key) {
                std::size_t i = Table::sorted[next++].second;
                seen[i] = true;
                if (Table::readers[i](value, out, cx)) return true;
                cx.add_key(key);
                return false;
            }
            if constexpr (S::strictness() == Strictness::strict) {
                return cx.fail(key_span, [&] { return unknown_field(key, Table::keys); });
            } else {
                return true;
            }
        });
    if constexpr (tracks_written<S>()) {
        WrittenFields& written = out.*S::written();
        written = {};
        for (std::size_t i = 0; i < Table::size; ++i) {
            if (seen[i]) written.add(i);
        }
    }
    return ok && finish_fields<S>(seen, v.span(), out, cx);
}

// The array form: element i is field i, from element `first` of the array on.
template <class S>
bool read_array_form(const toml::Value& v, typename S::object& out, Context& cx, std::size_t first = 0) {
    constexpr std::size_t N = FieldTable<S>::size;
    const auto& items = v.as_array();
    const std::size_t count = items.size() - first;
    if constexpr (tracks_written<S>()) {
        WrittenFields& written = out.*S::written();
        written = {};
        for (std::size_t i = 0; i < std::min(count, N); ++i)
            written.add(i);
    }
    bool ok = for_each_index<N>([&](auto index) {
        constexpr std::size_t I = decltype(index)::value;
        if (I < count) return read_field<S, I>(items[first + I], out, cx);
        constexpr const auto& f = std::get<I>(S::fields());
        if constexpr (f.presence == Presence::required) {
            return cx.fail(v.span(), [&] { return invalid_length(I, with_elements(S::label(), N)); });
        } else {
            f.apply_default(out);
            return true;
        }
    });
    if (ok && cx.buffered && count > N) {
        return cx.fail(v.span(), [&] { return invalid_length(count, elements_in_sequence(N)); });
    }
    return ok;
}

template <class S>
bool read_record_like(const toml::Value& v, typename S::object& out, Context& cx) {
    if (v.is_table() || v.is_datetime()) return read_table_form<S>(v, out, cx);
    if (v.is_array()) return read_array_form<S>(v, out, cx);
    return cx.fail(v.span(), [&] { return invalid_type(found(v), S::label()); });
}

// Errors raised while reading from the buffered copy of `v` take the position of `v`: that copy has
// no positions of its own.
inline void place_buffered_error(const toml::Value& v, Context& cx) {
    if (cx.quiet) return;
    cx.error.span = v.span();
    cx.error.positioned = true;
    cx.error.path.clear();
}

template <class T, std::size_t I>
bool read_alternative(const toml::Value& v, T& out, Context& cx) {
    using S = AltShape<T, I>;
    auto& alt = (out.*description_of<T>.value).template emplace<I>();
    if (v.is_array()) return read_array_form<S>(v, alt, cx, 1);
    return read_table_form<S>(v, alt, cx, &description_of<T>.tag_key);
}

template <class T>
bool read_tagged(const toml::Value& v, T& out, Context& cx) {
    constexpr const auto& d = description_of<T>;
    const bool outer = !cx.buffered;
    std::size_t chosen = 0;
    if (v.is_table() || v.is_datetime()) {
        bool have_tag = false;
        bool ok = for_each_entry(v, [&](std::string_view key, const toml::Span&, const toml::Value& value) {
            if (key == d.tag_key) {
                have_tag = true;
                return read_tag_index(value, d.tags, chosen, cx);
            }
            return !outer || check_bufferable(value, cx);
        });
        if (!ok) return false;
        if (!have_tag) return cx.fail(v.span(), [&] { return missing_field(d.tag_key); });
    } else if (v.is_array()) {
        const auto& items = v.as_array();
        if (items.empty()) return cx.fail(v.span(), [&] { return missing_field(d.tag_key); });
        if (!read_tag_index(items[0], d.tags, chosen, cx)) return false;
        if (outer) {
            for (std::size_t i = 1; i < items.size(); ++i) {
                if (!check_bufferable(items[i], cx)) return false;
            }
        }
    } else {
        return cx.fail(v.span(), [&] {
            return invalid_type(found(v), "internally tagged enum " + std::string(d.name));
        });
    }
    constexpr std::size_t count = std::remove_cvref_t<decltype(d)>::size;
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(const toml::Value&, T&, Context&), count>{&read_alternative<T, I>...};
    }
    (std::make_index_sequence<count>{});
    cx.buffered = true;
    bool ok = readers[chosen](v, out, cx);
    cx.buffered = !outer;
    if (!ok && outer) place_buffered_error(v, cx);
    return ok;
}

template <class T, std::size_t I>
bool read_shape(const toml::Value& v, T& out, Context& cx) {
    constexpr const auto& shape = std::get<I>(description_of<T>.shapes);
    auto& alt = (out.*description_of<T>.value).template emplace<I>();
    if constexpr (is_newtype<std::remove_cvref_t<decltype(shape)>>) {
        return read_value(v, alt.*(shape.member), cx);
    } else {
        return read_record_like<AltShape<T, I>>(v, alt, cx);
    }
}

template <class T>
bool read_untagged(const toml::Value& v, T& out, Context& cx) {
    constexpr const auto& d = description_of<T>;
    const bool outer = !cx.buffered;
    if (outer && !check_bufferable(v, cx)) return false;
    const bool was_quiet = cx.quiet;
    cx.buffered = true;
    cx.quiet = true;
    // Stops at the first shape that reads.
    constexpr std::size_t count = std::remove_cvref_t<decltype(d)>::size;
    bool none =
        for_each_index<count>([&](auto index) { return !read_shape<T, decltype(index)::value>(v, out, cx); });
    cx.quiet = was_quiet;
    cx.buffered = !outer;
    if (!none) return true;
    return cx.fail(v.span(),
                   [&] { return "data did not match any variant of untagged enum " + std::string(d.name); });
}

}  // namespace detail

// The reader of every described type.
template <class T>
struct ValueReader {
    static bool read(const toml::Value& v, T& out, Context& cx) {
        if constexpr (!Described<T>) {
            static_assert(Described<T>, "no reader for this type: give it a description or a ValueReader");
            return false;
        } else if constexpr (description_of<T>.kind == Kind::record) {
            return detail::read_record_like<detail::RecordShape<T>>(v, out, cx);
        } else if constexpr (description_of<T>.kind == Kind::enumeration) {
            std::size_t index = 0;
            if (!read_enum_index(v, description_of<T>.texts, index, cx)) return false;
            out = static_cast<T>(index);
            return true;
        } else if constexpr (description_of<T>.kind == Kind::tagged) {
            return detail::read_tagged(v, out, cx);
        } else {
            return detail::read_untagged(v, out, cx);
        }
    }
};

// Reads one value as T. For a document's root record, pass the root table: an error about the root
// itself then points at the start of the document.
template <class T>
std::expected<T, Error> read(const toml::Value& v) {
    Context cx;
    T out{};
    if (!read_value(v, out, cx)) return std::unexpected(std::move(cx.error));
    return out;
}

}  // namespace kestrel::read
