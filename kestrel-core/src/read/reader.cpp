/*
 * Turns parsed TOML values into C++ values: scalars, enumerations, records, and tagged or untagged
 * unions. Readers return true or false and leave the details of a failure in the shared `Context`,
 * whose `quiet` flag suppresses errors and whose `buffered` flag marks values inside a union,
 * where some rules differ. Records are filled from tables by key or from arrays by place, using a
 * `FieldSet` and a parallel list of readers. Unions emplace an alternative in the output and then
 * read into it, so a failed read can leave the output partly filled.
 */
#include "kestrel/read/reader.hpp"

#include <cfloat>
#include <cmath>
#include <string>

#include "kestrel/text/utf8.hpp"

namespace kestrel::read {

namespace {

// Integers of these classes do not fit in 64 bits. The numeric readers and `check_bufferable`
// refuse them.
bool is_wide(const toml::Integer& n) {
    return n.cls == toml::IntClass::I128 || n.cls == toml::IntClass::U128;
}

// Narrows to the nearest 32-bit float; magnitudes beyond the largest float round to it or to infinity
// like any other rounding, without the undefined conversion of an out-of-range double.
float narrow(double d) {
    constexpr double max = FLT_MAX;
    // Half a unit in the last place above FLT_MAX: from there on the nearest float is infinity.
    constexpr double limit = max + 0x1p103;
    // NaN and infinities skip this branch, as the plain cast handles them. For example,
    // 3.4028235e38 lies just above FLT_MAX but below the limit and becomes FLT_MAX, while 1e39
    // becomes infinity.
    if (std::isfinite(d) && std::fabs(d) > max) {
        float big = std::fabs(d) < limit ? FLT_MAX : INFINITY;
        return d < 0 ? -big : big;
    }
    return static_cast<float>(d);
}

std::string_view kind_word(const toml::Value& v) {
    switch (v.kind()) {
        case toml::Kind::String:
            return "string";
        case toml::Kind::Integer:
            return "integer";
        case toml::Kind::Float:
            return "float";
        case toml::Kind::Boolean:
            return "boolean";
        case toml::Kind::DateTime:
            return "datetime";
        case toml::Kind::Array:
            return "array";
        case toml::Kind::Table:
            return "table";
    }
    return "value";
}

// Leaves `index` unchanged when nothing matches. With duplicate texts the first one wins.
bool find_text(std::span<const std::string_view> texts, std::string_view text, std::size_t& index) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() == text.size() && texts[i] == text) {
            index = i;
            return true;
        }
    }
    return false;
}

bool lookup_variant(std::span<const std::string_view> texts, std::string_view text, const toml::Span& at,
                    std::size_t& index, Context& cx) {
    if (find_text(texts, text, index)) return true;
    return cx.fail(at, [&] { return unknown_variant(text, texts); });
}

// The one-key-table form of an enumeration as the TOML reader has it.
bool read_enum_table(const toml::Value& v, std::span<const std::string_view> texts, std::size_t& index,
                     Context& cx) {
    // The caller must have checked that `v` is a table.
    const auto& table = v.as_table();
    if (table.empty()) return cx.fail(v.span(), "wanted exactly 1 element, found 0 elements");
    if (table.size() > 1) return cx.fail(v.span(), "wanted exactly 1 element, more than 1 element");
    const auto& [key, entry] = *table.begin();
    // An unknown variant is reported at the key, not at the whole table. From here on `index` is
    // already set, even if the payload is then refused, so callers must go by the return value.
    if (!lookup_variant(texts, key, entry.key_span, index, cx)) return false;
    const toml::Value& payload = entry.value;
    switch (payload.kind()) {
        case toml::Kind::Table:
            // The payload carries no data: `{ fire = {} }` selects `fire`, while any entry in the
            // inner table is an error at that inner table.
            return payload.as_table().empty() || cx.fail(payload.span(), "expected empty table");
        case toml::Kind::Array:
            return payload.as_array().empty() || cx.fail(payload.span(), "expected empty array");
        default:
            return cx.fail(payload.span(),
                           [&] { return "expected table, found " + std::string(kind_word(payload)); });
    }
}

// The one-entry-map form of an enumeration read from a buffered value: the payload must be a unit,
// which a TOML value can only show as an empty table.
bool read_enum_map(const toml::Value& v, std::span<const std::string_view> texts, std::size_t& index,
                   Context& cx) {
    // A date-time is treated as a map whose one key is `datetime_key` and whose payload is a
    // string. It therefore fails even when a variant has that name, because a string is not a
    // unit.
    if (v.is_datetime()) {
        if (!lookup_variant(texts, datetime_key, v.span(), index, cx)) return false;
        return cx.fail(v.span(), [&] { return invalid_type(found_string(v.as_datetime().text), "unit"); });
    }
    const auto& table = v.as_table();
    if (table.size() != 1)
        return cx.fail(v.span(), [] { return invalid_value("map", "map with a single key"); });
    const auto& [key, entry] = *table.begin();
    if (!lookup_variant(texts, key, entry.key_span, index, cx)) return false;
    const toml::Value& payload = entry.value;
    // Unlike `read_enum_table`, this form refuses an empty array.
    if (payload.is_table() && payload.as_table().empty()) return true;
    return fail_invalid_type(payload, "unit", cx);
}

}  // namespace

// Returns false in both cases, so a reader can report and leave in one `return` statement.
bool Context::fail(const toml::Span& at, std::string_view message) {
    if (!quiet) set(at, std::string(message));
    return false;
}

// Clears the path and the note, so nothing of an earlier error remains. A caller that wants a note
// must therefore add it after the failure is recorded.
void Context::set(const toml::Span& at, std::string message) {
    error.message = std::move(message);
    error.span = at;
    error.positioned = true;
    error.path.clear();
    error.note.clear();
}

void Context::add_key(std::string_view key) {
    // Buffered values have no keys of their own to report: the error will carry the position and the
    // path of the value that was buffered.
    if (quiet || buffered) return;
    // Keys are added while the calls unwind, innermost first, so each goes in front: a failure at
    // `a.b.c` adds `c`, then `b`, then `a`.
    error.path.insert(error.path.begin(), std::string(key));
}

// Describes a value for an error message. The suffix tells why a wide integer was refused although
// an integer was wanted. Date-times count as maps here, just as the record readers treat them as
// one-entry tables.
std::string found(const toml::Value& v) {
    switch (v.kind()) {
        case toml::Kind::String:
            return found_string(v.as_string());
        case toml::Kind::Integer: {
            const auto& n = v.as_integer();
            std::string s = found_integer(n.decimal);
            if (n.cls == toml::IntClass::I128) s += " as i128";
            if (n.cls == toml::IntClass::U128) s += " as u128";
            return s;
        }
        case toml::Kind::Float:
            return found_float(v.as_float());
        case toml::Kind::Boolean:
            return found_bool(v.as_bool());
        case toml::Kind::Array:
            return "sequence";
        case toml::Kind::Table:
        case toml::Kind::DateTime:
            return "map";
    }
    return "value";
}

bool fail_invalid_type(const toml::Value& v, std::string_view expected, Context& cx) {
    return cx.fail(v.span(), [&] { return invalid_type(found(v), expected); });
}

// Walks arrays and tables to the bottom and fails at the first integer wider than 64 bits, with
// the position of that integer. Union readers call it before they set `buffered`, so the error
// keeps its exact place.
bool check_bufferable(const toml::Value& v, Context& cx) {
    switch (v.kind()) {
        case toml::Kind::Integer:
            return !is_wide(v.as_integer()) || fail_invalid_type(v, "any value", cx);
        case toml::Kind::Array:
            for (const auto& item : v.as_array()) {
                if (!check_bufferable(item, cx)) return false;
            }
            return true;
        case toml::Kind::Table:
            for (const auto& [key, entry] : v.as_table()) {
                if (!check_bufferable(entry.value, cx)) return false;
            }
            return true;
        default:
            return true;
    }
}

// A string names the variant directly in either mode. The `buffered` flag then decides which table
// form applies: a date-time is tried as a map when buffered, and otherwise fails along with arrays
// and numbers.
bool read_enum_index(const toml::Value& v, std::span<const std::string_view> texts, std::size_t& index,
                     Context& cx) {
    if (v.is_string()) return lookup_variant(texts, v.as_string(), v.span(), index, cx);
    if (cx.buffered) {
        if (v.is_table() || v.is_datetime()) return read_enum_map(v, texts, index, cx);
        return fail_invalid_type(v, "string or map", cx);
    }
    if (v.is_table()) return read_enum_table(v, texts, index, cx);
    return cx.fail(v.span(), "wanted string or table");
}

// Signed integers are not taken as an index: `kind = 1` falls through to the "variant identifier"
// error.
bool read_tag_index(const toml::Value& v, std::span<const std::string_view> tags, std::size_t& index,
                    Context& cx) {
    if (v.is_string()) return lookup_variant(tags, v.as_string(), v.span(), index, cx);
    if (v.is_integer() && v.as_integer().cls == toml::IntClass::U64) {
        // Only an unsigned integer is taken as a variant's place; the reader makes one of an integer
        // beyond the signed 64-bit range only, so no place in a file ever selects a variant.
        const auto& n = v.as_integer();
        if (n.magnitude < tags.size()) {
            index = static_cast<std::size_t>(n.magnitude);
            return true;
        }
        return cx.fail(v.span(), [&] {
            return invalid_value(found_integer(n.decimal),
                                 "variant index 0 <= i < " + std::to_string(tags.size()));
        });
    }
    return fail_invalid_type(v, "variant identifier", cx);
}

// Both bounds are inclusive, and `out` is written only on success. Working in 128 bits lets signed
// and unsigned 64-bit targets share one comparison: -1 against the range 0 to 255 stays -1 and is
// refused instead of wrapping round.
bool read_integer(const toml::Value& v, std::string_view name, __int128 min, __int128 max, __int128& out,
                  Context& cx) {
    if (!v.is_integer()) return fail_invalid_type(v, name, cx);
    const auto& n = v.as_integer();
    if (is_wide(n)) return fail_invalid_type(v, name, cx);
    // Below 2^64 here, so the magnitude fits a signed 128-bit value either way.
    auto magnitude = static_cast<__int128>(n.magnitude);
    __int128 x = n.negative ? -magnitude : magnitude;
    if (x < min || x > max) {
        return cx.fail(v.span(), [&] { return invalid_value(found_integer(n.decimal), name); });
    }
    out = x;
    return true;
}

bool ValueReader<bool>::read(const toml::Value& v, bool& out, Context& cx) {
    if (!v.is_bool()) return fail_invalid_type(v, "a boolean", cx);
    out = v.as_bool();
    return true;
}

bool ValueReader<float>::read(const toml::Value& v, float& out, Context& cx) {
    if (v.is_float()) {
        out = narrow(v.as_float());
        return true;
    }
    if (v.is_integer() && !is_wide(v.as_integer())) {
        const auto& n = v.as_integer();
        // The sign picks the accessor, so that values above the signed 64-bit maximum still
        // convert. Going straight to float rounds once, where a detour through double could round
        // twice.
        out = n.negative ? static_cast<float>(n.as_i64()) : static_cast<float>(n.as_u64());
        return true;
    }
    return fail_invalid_type(v, "f32", cx);
}

bool ValueReader<double>::read(const toml::Value& v, double& out, Context& cx) {
    if (v.is_float()) {
        out = v.as_float();
        return true;
    }
    // Integers are accepted for floating-point fields, so `speed = 2` reads as 2.0. Beyond 2^53
    // the result may be rounded.
    if (v.is_integer() && !is_wide(v.as_integer())) {
        const auto& n = v.as_integer();
        out = n.negative ? static_cast<double>(n.as_i64()) : static_cast<double>(n.as_u64());
        return true;
    }
    return fail_invalid_type(v, "f64", cx);
}

bool ValueReader<std::string>::read(const toml::Value& v, std::string& out, Context& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "a string", cx);
    out = v.as_string();
    return true;
}

// Makes no comparison and fails on each call, so the caller must already have found the length to
// be wrong. `v` must be an array, because its size goes into the message.
bool check_fixed_length(const toml::Value& v, std::size_t n, Context& cx) {
    return cx.fail(v.span(), [&] { return invalid_length(v.as_array().size(), array_of_length(n)); });
}

// Surplus elements are ignored in a direct read and refused in a buffered one. With `n` 2 and
// three elements, the first passes and the second fails with "invalid length 3".
bool check_fixed_rest(const toml::Value& v, std::size_t n, Context& cx) {
    const std::size_t length = v.as_array().size();
    if (!cx.buffered || length <= n) return true;
    return cx.fail(v.span(), [&] { return invalid_length(length, elements_in_sequence(n)); });
}

bool check_map(const toml::Value& v, Context& cx) {
    if (v.is_table()) return true;
    // The general description of a date-time is "map", which would give the message "map, expected
    // a map". Its own text is shown instead.
    if (v.is_datetime()) {
        return cx.fail(v.span(), [&] { return invalid_type(found_datetime(v.as_datetime().text), "a map"); });
    }
    return fail_invalid_type(v, "a map", cx);
}

bool ValueReader<char32_t>::read(const toml::Value& v, char32_t& out, Context& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "a character", cx);
    const std::string& s = v.as_string();
    auto d = text::decode(s, 0);
    // The first code point must span the whole string. `é` as one code point fits, but `ab` fails,
    // and so does a letter followed by a separate combining mark.
    if (d && d->len == s.size()) {
        out = d->cp;
        return true;
    }
    return cx.fail(v.span(), [&] { return invalid_value(found_string(s), "a character"); });
}

}  // namespace kestrel::read

namespace kestrel::read::detail {

namespace {

// The table form (a table, or the one entry of a date-time). `skip` names a key that is not a field (the
// tag of a tagged variant).
bool read_table_form(const toml::Value& v, void* out, const FieldSet& set, const TomlRead* readers,
                     Context& cx, std::string_view skip) {
    // `KeyMatch` only moves forward through its sorted keys, so this relies on the entries
    // arriving in key order.
    KeyMatch match(set, Format::toml);
    const bool ok =
        for_each_entry(v, [&](std::string_view key, const toml::Span& key_span, const toml::Value& value) {
            // Passing over the tag before the lookup keeps a strict record from reporting it as an
            // unknown field.
            if (!skip.empty() && key == skip) return true;
            const std::size_t i = match.find(key);
            if (i != KeyMatch::npos) {
                if (readers[i](value, set.fields[i].member(out), cx)) return true;
                // Only a failure inside a field's value gets the key added to its path. An unknown
                // key is reported at its own position instead.
                cx.add_key(key);
                return false;
            }
            if (set.strictness == Strictness::strict) {
                return cx.fail(key_span, [&] { return unknown_field(key, set.keys); });
            }
            return true;
        });
    // Runs even after a failure, so the record then holds the fields matched up to that point,
    // including the one that failed.
    match.note_written(out);
    if (!ok) return false;
    // Defaults are applied only after all entries have been read. The missing field is reported at
    // the position of the whole table.
    const std::size_t missing = match.finish(out);
    if (missing == KeyMatch::npos) return true;
    return cx.fail(v.span(), [&] { return missing_field(set.keys[missing]); });
}

// The array form: element i is field i, from element `first` of the array on.
bool read_array_form(const toml::Value& v, void* out, const FieldSet& set, const TomlRead* readers,
                     Context& cx, std::size_t first) {
    const auto& items = v.as_array();
    // The array must hold at least `first` elements, or this unsigned subtraction wraps.
    // `read_tagged` ensures it by refusing an empty array before it passes 1. For `["move", 3, 4]`
    // the count is 2 and field 0 reads the 3.
    const std::size_t count = items.size() - first;
    const std::size_t n = set.size();
    // Marks the fields by count before any of them is read, so a later failure does not change the
    // marks.
    note_array_written(set, count, out);
    for (std::size_t i = 0; i < std::min(count, n); ++i) {
        if (!readers[i](items[first + i], set.fields[i].member(out), cx)) return false;
    }
    const std::size_t missing = finish_array(set, count, out, Format::toml);
    if (missing != KeyMatch::npos) {
        // The length reported is the index of the first field that may not be left off. Three
        // required fields and two elements give "invalid length 2".
        return cx.fail(v.span(), [&] { return invalid_length(missing, set.array_label()); });
    }
    if (cx.buffered && count > n) {
        return cx.fail(v.span(), [&] { return invalid_length(count, elements_in_sequence(n)); });
    }
    return true;
}

// Errors raised while reading from the buffered copy of `v` take the position of `v`: that copy has
// no positions of its own.
void place_buffered_error(const toml::Value& v, Context& cx) {
    // In quiet mode no error was recorded, so there is nothing to place. The message and any note
    // are kept otherwise.
    if (cx.quiet) return;
    cx.error.span = v.span();
    cx.error.positioned = true;
    cx.error.path.clear();
}

bool read_alternative(const toml::Value& v, void* out, const TomlAlt& alt, std::string_view tag_key,
                      Context& cx) {
    // Element 0 of the array is the tag, so the fields start at element 1.
    if (v.is_array()) return read_array_form(v, out, *alt.fields, alt.readers, cx, 1);
    return read_table_form(v, out, *alt.fields, alt.readers, cx, tag_key);
}

bool read_shape(const toml::Value& v, void* out, const TomlAlt& alt, void* (*emplace)(void*), Context& cx) {
    // Emplacing comes before reading, so a failed attempt leaves this alternative in `out`, and
    // the next attempt replaces it.
    void* target = emplace(out);
    if (alt.value != nullptr) return alt.value(v, target, cx);
    return read_record(v, target, *alt.fields, alt.readers, cx);
}

// How near a shape came to reading: an error further into the text is nearer, and at the value itself a
// wrong kind is the farthest of all.
std::size_t nearness(const toml::Value& v, const Error& e) {
    if (e.span.begin > v.span().begin) return 2 + (e.span.begin - v.span().begin);
    return e.message.starts_with("invalid type") ? 0 : 1;
}

// Which shape came nearest, for the debug note of a value that no shape reads; tried again, each with its
// error kept.
std::string nearest_shape(const toml::Value& v, void* out, const VariantSet& set, const TomlAlt* alts,
                          void* (*const* emplace)(void*), std::size_t count) {
    std::string note;
    std::size_t best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A fresh context per attempt keeps the errors apart. It is marked as buffered to repeat
        // the rules of the first pass, which also stops nested unions from moving their errors to
        // their own start, so the scores stay meaningful.
        Context attempt;
        attempt.buffered = true;
        if (read_shape(v, out, alts[i], emplace[i], attempt)) continue;
        const std::size_t score = nearness(v, attempt.error);
        // The first failure is taken whatever its score, and a tie keeps the earlier shape. Scores
        // of 0, 10 and 10 pick the second.
        if (!note.empty() && score <= best) continue;
        best = score;
        note = "nearest shape `" + std::string(set.tags[i]) + "`: " + attempt.error.message + " at line " +
               std::to_string(attempt.error.span.line) + ", column " +
               std::to_string(attempt.error.span.column);
    }
    return note;
}

}  // namespace

// A date-time is accepted as a one-entry table, in line with `for_each_entry`. No key is skipped
// and arrays start at element 0, since a plain record has no tag.
bool read_record(const toml::Value& v, void* out, const FieldSet& set, const TomlRead* readers, Context& cx) {
    if (v.is_table() || v.is_datetime()) return read_table_form(v, out, set, readers, cx, {});
    if (v.is_array()) return read_array_form(v, out, set, readers, cx, 0);
    return cx.fail(v.span(), [&] { return invalid_type(found(v), set.label()); });
}

// Reads in two passes. The first finds the tag, wherever it stands among the keys, and the second
// reads the fields into the chosen alternative. Errors from the first pass keep their own
// position; those from the second are moved to the whole value by the outermost union.
bool read_tagged(const toml::Value& v, void* out, const VariantSet& set, const TomlAlt* alts,
                 void* (*const* emplace)(void*), Context& cx) {
    const bool outer = !cx.buffered;
    std::size_t chosen = 0;
    if (v.is_table() || v.is_datetime()) {
        bool have_tag = false;
        const bool ok =
            for_each_entry(v, [&](std::string_view key, const toml::Span&, const toml::Value& value) {
                if (key == set.tag_key) {
                    have_tag = true;
                    return read_tag_index(value, set.tags, chosen, cx);
                }
                // Only the outermost union needs this check, because it descends into nested
                // values and so covers the inner unions too.
                return !outer || check_bufferable(value, cx);
            });
        if (!ok) return false;
        if (!have_tag) return cx.fail(v.span(), [&] { return missing_field(set.tag_key); });
    } else if (v.is_array()) {
        const auto& items = v.as_array();
        // An empty array has no element for the tag, so it is reported like a table without the
        // tag key.
        if (items.empty()) return cx.fail(v.span(), [&] { return missing_field(set.tag_key); });
        if (!read_tag_index(items[0], set.tags, chosen, cx)) return false;
        if (outer) {
            for (std::size_t i = 1; i < items.size(); ++i) {
                if (!check_bufferable(items[i], cx)) return false;
            }
        }
    } else {
        return cx.fail(v.span(), [&] {
            return invalid_type(found(v), "internally tagged enum " + std::string(set.type_name));
        });
    }
    cx.buffered = true;
    const bool ok = read_alternative(v, emplace[chosen](out), alts[chosen], set.tag_key, cx);
    // `outer` is the inverse of the flag on entry, so this restores it, on failure as well as
    // success.
    cx.buffered = !outer;
    if (!ok && outer) place_buffered_error(v, cx);
    return ok;
}

// Tries the shapes in order and keeps the first that reads, so a permissive shape placed early
// hides later ones. The attempts are quiet; only when all fail is the value read again to find
// which shape came nearest.
bool read_untagged(const toml::Value& v, void* out, const VariantSet& set, const TomlAlt* alts,
                   void* (*const* emplace)(void*), std::size_t count, Context& cx) {
    const bool outer = !cx.buffered;
    if (outer && !check_bufferable(v, cx)) return false;
    const bool was_quiet = cx.quiet;
    cx.buffered = true;
    cx.quiet = true;
    bool matched = false;
    for (std::size_t i = 0; i < count && !matched; ++i)
        matched = read_shape(v, out, alts[i], emplace[i], cx);
    // Quiet must be restored before the failure below, or `fail` would record nothing.
    cx.quiet = was_quiet;
    cx.buffered = !outer;
    if (matched) return true;
    // Under an enclosing quiet attempt the error would be dropped, so the second round of attempts
    // is skipped. Otherwise nested unions would repeat that work at each level.
    if (was_quiet) return false;
    std::string note = nearest_shape(v, out, set, alts, emplace, count);
    const bool failed = cx.fail(v.span(), [&] {
        return "data did not match any variant of untagged enum " + std::string(set.type_name);
    });
    // Set after `fail`, which clears the note when it records the message.
    cx.error.note = std::move(note);
    return failed;
}

}  // namespace kestrel::read::detail
