#pragma once

// The TOML writer of described types: pack documents written straight from their records, through the
// field walker that the readers share (kestrel/read/fields.hpp), spelt as kestrel/toml/write.hpp spells
// keys and values. It builds no document tree; the text comes out in one fixed layout, so that a record
// always gives the same bytes and reads back equal:
//
// - The root table first, then every nested table in the order it is opened, depth first: a table's
//   plain keys (in field order) come before its nested tables, and the nested tables of an entry of an
//   array of tables follow that entry's header.
// - Headers are the key path from the root joined by "."; `[a.b]` for a sub-table, `[[a.b]]` for an entry
//   of an array of tables. A key is written bare when it is made only of ASCII letters, digits, `_` and
//   `-`, else quoted.
// - The root is written when it holds a plain key; an entry of an array of tables always; any other
//   sub-table when it holds a plain key or no nested table (so an empty one is its header alone, and one
//   that holds only nested tables is left to them). One empty line between tables; lines end with LF.
// - Which values become what follows from the member's type: a record, a tagged variant or a text-keyed
//   map is a sub-table (a tagged one with its tag key first); a list of those is an array of tables, or
//   `key = []` among the plain keys when empty; anything else is a plain key with an inline value
//   (integers in decimal over their full widths, booleans, texts, a glyph as a one-character text,
//   enumerations by their text, a type with a `ValueWriter` by its form (a position as [x, y]), fixed
//   arrays and other lists as inline arrays, an untagged variant as the value of its shape). An absent
//   optional value is left out, as are the keys of the omit_ flags; `as_symbol` writes an enumeration's
//   symbol.
// - A one-line text is quoted as `toml::toml_quote` does; a text holding a line feed is a multi-line basic
//   string: `"""`, a line feed, the text with `\` and `"` escaped and the line feeds kept, other
//   controls as \uXXXX, then `"""`.
//
// Writing fails only on a text that is not valid UTF-8 or a glyph that is no Unicode scalar value (no
// reader would take the document back); the error is then the fixed kWriteError and nothing is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrel/read/describe.hpp"
#include "kestrel/read/fields.hpp"
#include "kestrel/toml/write.hpp"

namespace kestrel::read {

inline constexpr std::string_view kWriteError = "an error occurred when writing a value";

namespace detail::writer {

using toml::append_glyph;
using toml::append_integer;
using toml::append_text;

class DocWriter;

// The two walks over a table's values: its plain keys, then its nested tables.
enum class Pass : std::uint8_t { plain, nested };

// Appends a value's inline form; false when a text in it cannot be written.
using AppendFn = bool (*)(std::string& out, const void* value);
// Writes one keyed value of a table, in the pass where it belongs (nothing in the other pass).
using ItemFn = bool (*)(DocWriter& w, Pass pass, std::string_view key, const void* value);
// Writes the keyed values of a table, in one pass.
using BodyFn = bool (*)(DocWriter& w, Pass pass, const void* object);

// The document being written: its text, the key path of the open table and whether that table's header
// still waits for a plain key.
class DocWriter {
  public:
    explicit DocWriter(std::string& out) : out_(out) {}

    [[nodiscard]] bool plain(std::string_view key, AppendFn append, const void* value);
    // A plain key whose value is a known text (a tag, a symbol).
    [[nodiscard]] bool plain_text(std::string_view key, std::string_view text);
    // `key = []`: an array of tables without entries.
    [[nodiscard]] bool empty_array(std::string_view key);
    [[nodiscard]] bool sub_table(std::string_view key, BodyFn body, const void* object);
    // One entry per element of a contiguous list (`stride` bytes apart).
    [[nodiscard]] bool entries(std::string_view key, BodyFn body, const void* first, std::size_t count,
                               std::size_t stride);

  private:
    [[nodiscard]] bool enter(std::string_view key);
    void header(bool entry);
    void flush_header();
    [[nodiscard]] bool line_key(std::string_view key);

    std::string& out_;
    std::string path_;
    bool pending_ = false;
};

// ---- forms of value types --------------------------------------------------------------------------------

// How a value of a type is written: a plain key's inline value, a (sub-)table, an array of tables, or
// what its optional holds; none for a type the writer has no form for.
enum class Form : std::uint8_t { none, inline_value, table, tables, optional };

template <class T>
struct FormOf {
    static constexpr Form value = [] {
        if constexpr (ReadableInteger<T> || std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, char32_t>) {
            return Form::inline_value;
        } else if constexpr (HasValueWriter<T>) {
            return FormOf<decltype(ValueWriter<T>::form(std::declval<const T&>()))>::value ==
                           Form::inline_value
                       ? Form::inline_value
                       : Form::none;
        } else if constexpr (DescribedEnum<T> || DescribedUntagged<T>) {
            return Form::inline_value;
        } else if constexpr (DescribedRecord<T> || DescribedTagged<T>) {
            return Form::table;
        } else {
            return Form::none;
        }
    }();
};

template <class T, std::size_t N>
struct FormOf<std::array<T, N>> {
    static constexpr Form value = FormOf<T>::value == Form::inline_value ? Form::inline_value : Form::none;
};

template <class T, class A>
struct FormOf<std::vector<T, A>> {
    static constexpr Form value = FormOf<T>::value == Form::inline_value ? Form::inline_value
                                  : FormOf<T>::value == Form::table      ? Form::tables
                                                                         : Form::none;
};

template <class T, class C, class A>
struct FormOf<std::map<std::string, T, C, A>> {
    static_assert(std::is_same_v<C, std::less<>> || std::is_same_v<C, std::less<std::string>>,
                  "a map is written in the byte order of its keys");
    static constexpr Form value = FormOf<T>::value == Form::none ? Form::none : Form::table;
};

template <class T>
struct FormOf<std::optional<T>> {
    static constexpr Form value = FormOf<T>::value == Form::none ? Form::none : Form::optional;
};

template <class T>
inline constexpr Form form_of = FormOf<T>::value;

// ---- inline values --------------------------------------------------------------------------------------

template <class T>
[[nodiscard]] bool append_inline(std::string& out, const T& v);

template <class T>
[[nodiscard]] bool append_erased(std::string& out, const void* v) {
    return append_inline(out, *static_cast<const T*>(v));
}

template <class Range>
[[nodiscard]] bool append_array(std::string& out, const Range& items) {
    out.push_back('[');
    bool first = true;
    for (const auto& x : items) {
        if (!first) out.append(", ");
        first = false;
        if (!append_inline<std::remove_cvref_t<decltype(x)>>(out, x)) return false;
    }
    out.push_back(']');
    return true;
}

template <class T, std::size_t I>
constexpr AppendFn shape_append() {
    using Alt = typename AltSource<T, I>::alt_type;
    static_assert(is_newtype<Alt>, "an untagged variant is written inline: its shapes hold one value");
    using M = typename Alt::member_type;
    static_assert(form_of<M> == Form::inline_value, "an untagged variant's shapes are inline values");
    return &append_erased<M>;
}

template <class T>
[[nodiscard]] bool append_untagged(std::string& out, const T& v) {
    using V = VariantTable<T>;
    static constexpr auto shapes = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<AppendFn, sizeof...(I)>{shape_append<T, I>()...};
    }
    (std::make_index_sequence<V::size>{});
    const std::size_t i = V::index(&v);
    return shapes[i](out, V::content(&v, i));
}

template <class T>
bool append_inline(std::string& out, const T& v) {
    static_assert(form_of<T> == Form::inline_value, "no inline TOML form for this type");
    if constexpr (std::is_same_v<T, bool>) {
        out.append(v ? "true" : "false");
        return true;
    } else if constexpr (ReadableInteger<T>) {
        if constexpr (std::is_signed_v<T>) {
            append_integer(out, static_cast<std::int64_t>(v));
        } else {
            append_integer(out, static_cast<std::uint64_t>(v));
        }
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return append_text(out, v);
    } else if constexpr (std::is_same_v<T, char32_t>) {
        return append_glyph(out, v);
    } else if constexpr (HasValueWriter<T>) {
        return append_inline(out, ValueWriter<T>::form(v));
    } else if constexpr (DescribedEnum<T>) {
        return append_text(out, text_of(v));
    } else if constexpr (DescribedUntagged<T>) {
        return append_untagged(out, v);
    } else {
        return append_array(out, v);
    }
}

// ---- tables ---------------------------------------------------------------------------------------------

template <class M>
[[nodiscard]] bool item_of(DocWriter& w, Pass pass, std::string_view key, const void* v);

template <class T>
[[nodiscard]] bool body_of(DocWriter& w, Pass pass, const void* object);

struct ItemOf {
    using type = ItemFn;
    template <class F>
    static constexpr ItemFn of() {
        using M = typename F::member_type;
        static_assert(form_of<M> != Form::none, "no TOML form for this member type");
        return &item_of<M>;
    }
};

template <class S>
inline constexpr auto toml_items = per_field<S, ItemOf>();

// One variant of a tagged type: its fields and their writers.
struct TomlAlt {
    const FieldSet* fields = nullptr;
    const ItemFn* items = nullptr;
};

template <class T, std::size_t I>
constexpr TomlAlt toml_alt() {
    static_assert(!is_newtype_variant<T, I>, "a tagged variant's variants have fields");
    using Src = AltSource<T, I>;
    return {&FieldTable<Src>::set, toml_items<Src>.data()};
}

template <class T>
inline constexpr auto toml_alts = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TomlAlt, sizeof...(I)>{toml_alt<T, I>()...};
}
(std::make_index_sequence<VariantTable<T>::size>{});

struct TomlVariants {
    const VariantSet* set;
    const TomlAlt* alts;
    std::size_t (*index)(const void*);
    const void* (*content)(const void*, std::size_t);
};

// The generic rules, on the tables.
[[nodiscard]] bool write_fields(DocWriter& w, Pass pass, const void* object, const FieldSet& set,
                                const ItemFn* items);
[[nodiscard]] bool write_tagged(DocWriter& w, Pass pass, const void* object, const TomlVariants& variants);
[[nodiscard]] std::expected<std::string, std::string> write_document(BodyFn body, const void* object);

template <class T>
bool body_of(DocWriter& w, Pass pass, const void* object) {
    if constexpr (DescribedRecord<T>) {
        using Src = RecordSource<T>;
        return write_fields(w, pass, object, FieldTable<Src>::set, toml_items<Src>.data());
    } else if constexpr (DescribedTagged<T>) {
        using V = VariantTable<T>;
        static constexpr TomlVariants variants{&V::set, toml_alts<T>.data(), &V::index, &V::content};
        return write_tagged(w, pass, object, variants);
    } else {
        // A text-keyed map: its entries are the table's keyed values.
        using X = typename T::mapped_type;
        for (const auto& [key, x] : *static_cast<const T*>(object)) {
            if (!item_of<X>(w, pass, key, &x)) return false;
        }
        return true;
    }
}

template <class M>
bool item_of(DocWriter& w, Pass pass, std::string_view key, const void* v) {
    constexpr Form form = form_of<M>;
    if constexpr (form == Form::inline_value) {
        return pass != Pass::plain || w.plain(key, &append_erased<M>, v);
    } else if constexpr (form == Form::optional) {
        const M& o = *static_cast<const M*>(v);
        return !o.has_value() || item_of<typename M::value_type>(w, pass, key, &*o);
    } else if constexpr (form == Form::table) {
        return pass != Pass::nested || w.sub_table(key, &body_of<M>, v);
    } else {
        static_assert(form == Form::tables);
        using E = typename M::value_type;
        const M& list = *static_cast<const M*>(v);
        if (list.empty()) return pass != Pass::plain || w.empty_array(key);
        return pass != Pass::nested || w.entries(key, &body_of<E>, list.data(), list.size(), sizeof(E));
    }
}

}  // namespace detail::writer

// The document of a record (or of a tagged variant or a text-keyed map at the root): its text, or
// kWriteError.
template <class T>
[[nodiscard]] std::expected<std::string, std::string> write(const T& root) {
    static_assert(detail::writer::form_of<T> == detail::writer::Form::table,
                  "a TOML document's root is a table");
    return detail::writer::write_document(&detail::writer::body_of<T>, &root);
}

}  // namespace kestrel::read
