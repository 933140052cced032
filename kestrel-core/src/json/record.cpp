/*
 * Converts between JSON and typed C++ values, driven by tables that pair the fields and variants
 * of a type with their read and write functions. Reading starts at read_text_into or
 * read_tree_into and passes a Value tree down through readers that return false after recording an
 * error in the shared ReadContext, so a caller stops at the first failure. Records and tagged
 * variants share one object reader and one array reader, and the writers share write_object.
 * Reading may consume the tree, since strings are moved out of it, and a failed read can leave the
 * target partly filled.
 */
#include "kestrel/json/record.hpp"

#include <new>
#include <stdexcept>
#include <string>

#include "kestrel/read/messages.hpp"

namespace kestrel::json {

// Names the kind of value met, and for booleans, numbers and strings also passes the content to
// the message builder. Array and binary both count as "sequence"; object and discarded leave the
// switch and give "map".
std::string found(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return read::found_bool(v.get<bool>());
        case Value::value_t::number_unsigned:
            return read::found_integer(std::to_string(v.get<std::uint64_t>()));
        case Value::value_t::number_integer:
            return read::found_integer(std::to_string(v.get<std::int64_t>()));
        case Value::value_t::number_float:
            return read::found_float(v.get<double>());
        case Value::value_t::string:
            return read::found_string(v.get_ref<const std::string&>());
        case Value::value_t::array:
        case Value::value_t::binary:
            return "sequence";
        case Value::value_t::object:
        case Value::value_t::discarded:
            break;
    }
    return "map";
}

bool fail_invalid_type(const Value& v, std::string_view expected, ReadContext& cx) {
    // The message is built inside a callable, which leaves it to cx.fail whether and when to
    // format it.
    return cx.fail([&] { return read::invalid_type(found(v), expected); });
}

// Reads an integer that must lie within min and max, both ends included. The 128-bit type holds
// the whole signed and unsigned 64-bit ranges, so one comparison serves both without wrapping. A
// float is a wrong type even when it is whole, such as 3.0, and out changes only on success.
bool read_integer(const Value& v, std::string_view name, __int128 min, __int128 max, __int128& out,
                  ReadContext& cx) {
    __int128 x = 0;
    // The unsigned form is taken first and as 64 unsigned bits, so 18446744073709551615 stays
    // positive instead of turning into -1.
    if (v.is_number_unsigned()) {
        x = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        x = v.get<std::int64_t>();
    } else {
        return fail_invalid_type(v, name, cx);
    }
    // With min 0 and max 255, the value 256 gets here as a valid integer and fails as an invalid
    // value, not as an invalid type.
    if (x < min || x > max) return cx.fail([&] { return read::invalid_value(found(v), name); });
    out = x;
    return true;
}

namespace {

// Linear search by exact bytes. The first match gives the index, and a failed search leaves index
// as it was.
bool find_name(std::string_view name, std::span<const std::string_view> names, std::size_t& index,
               ReadContext& cx) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    return cx.fail([&] { return read::unknown_variant(name, names); });
}

}  // namespace

// Accepts a bare name, or an object whose single key is the name. For "a" the payload stays null;
// for {"a":1} it points at the 1 inside v, so it must not outlive v or a change to v's members.
bool read_variant_name(Value& v, std::span<const std::string_view> names, std::size_t& index, Value*& payload,
                       ReadContext& cx) {
    payload = nullptr;
    if (v.is_string()) return find_name(v.get_ref<const std::string&>(), names, index, cx);
    if (v.is_object()) {
        auto& members = v.get_ref<Value::object_t&>();
        // An empty object fails here too, so the begin() below has an element to refer to.
        if (members.size() != 1) return cx.fail(read::invalid_value("map", "map with a single key"));
        auto& [key, value] = *members.begin();
        if (!find_name(key, names, index, cx)) return false;
        payload = &value;
        return true;
    }
    return fail_invalid_type(v, "string or map", cx);
}

// A name without content: "a" and {"a":null} give the same index, while {"a":1} fails on its
// payload. The index is already set when that last check fails.
bool read_enum_index(Value& v, std::span<const std::string_view> texts, std::size_t& index, ReadContext& cx) {
    Value* payload = nullptr;
    if (!read_variant_name(v, texts, index, payload, cx)) return false;
    if (payload != nullptr && !payload->is_null()) return fail_invalid_type(*payload, "unit", cx);
    return true;
}

bool Reader<bool>::read(Value& v, bool& out, ReadContext& cx) {
    if (!v.is_boolean()) return fail_invalid_type(v, "a boolean", cx);
    out = v.get<bool>();
    return true;
}

bool Reader<double>::read(Value& v, double& out, ReadContext& cx) {
    // Integers are accepted as well and converted, so 5 reads as 5.0; an integer too large for the
    // 53-bit precision of a double is rounded.
    if (!v.is_number()) return fail_invalid_type(v, "f64", cx);
    out = v.get<double>();
    return true;
}

bool Reader<std::string>::read(Value& v, std::string& out, ReadContext& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "a string", cx);
    // Takes the text out of the tree instead of copying it, so v must not be read for its content
    // afterwards.
    out = std::move(v.get_ref<std::string&>());
    return true;
}

bool Reader<map::Pos>::read(Value& v, map::Pos& out, ReadContext& cx) {
    // The length is fixed at two: element 0 goes to x and element 1 to y. If the second fails, x
    // may already hold its new value.
    return detail::read_fixed<2>(v, "an array of length 2", cx, [&](std::size_t i, Value& e) {
        return read_value(e, i == 0 ? out.x : out.y, cx);
    });
}

void append_double(std::string& out, double v) {
    out += write_compact(Value(v));
}

void TextWriter<map::Pos>::write(std::string& out, const map::Pos& p) {
    out.push_back('[');
    // The braces widen to the signed 64-bit overload and refuse a narrowing conversion at compile
    // time. A position with x 3 and y -4 comes out as [3,-4].
    append_integer(out, std::int64_t{p.x});
    out.push_back(',');
    append_integer(out, std::int64_t{p.y});
    out.push_back(']');
}

Value tree_of(std::string_view text) {
    auto tree = parse(text);
    // The writer's own text always parses, short of nesting deeper than any saved record does.
    if (!tree) throw std::length_error("a written value does not read back: " + tree.error().text());
    return std::move(*tree);
}

namespace detail {

// Runs a type-erased reader on a tree; out must point to the type that reader expects. An empty
// result means success. Running out of memory becomes an ordinary Error, while other exceptions
// pass through to the caller.
std::optional<Error> read_tree_into(Value& v, void* out, JsonRead reader) {
    try {
        ReadContext cx;
        if (!reader(v, out, cx)) return Error{std::move(cx.error)};
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return Error{std::string(kOutOfMemory)};
    }
}

// Parses and reads in one step. A parse error is returned before out is touched. The tree lives
// only for this call, so a reader must move or copy what it keeps.
std::optional<Error> read_text_into(std::string_view text, const ParseOptions& options, void* out,
                                    JsonRead reader) {
    try {
        auto tree = parse(text, options);
        if (!tree) return std::move(tree.error());
        return read_tree_into(*tree, out, reader);
    } catch (const std::bad_alloc&) {
        // Covers an allocation failure in parse, which runs before read_tree_into and its own
        // handler.
        return Error{std::string(kOutOfMemory)};
    }
}

// Checks for an array of exactly n elements. The two length errors differ in wording: with n = 2,
// one element reports the expected shape, and three elements report "fewer elements in array".
bool check_fixed(const Value& v, std::size_t n, std::string_view expected, ReadContext& cx) {
    if (!v.is_array()) return cx.fail([&] { return read::invalid_type(found(v), expected); });
    const std::size_t length = v.size();
    if (length < n) return cx.fail([&] { return read::invalid_length(length, expected); });
    if (length > n) return cx.fail([&] { return read::invalid_length(length, "fewer elements in array"); });
    return true;
}

namespace {

constexpr auto npos = read::KeyMatch::npos;

// Takes the value as const, so the tag text remains in the tree when the fields are read later.
bool read_tag_index(const Value& v, std::span<const std::string_view> tags, std::size_t& index,
                    ReadContext& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "variant identifier", cx);
    return find_name(v.get_ref<const std::string&>(), tags, index, cx);
}

// The object form. `skip` names a key that is not a field (the tag of an internally tagged variant).
bool read_object_form(Value& v, void* out, const read::FieldSet& set, const JsonField* fields,
                      ReadContext& cx, std::string_view skip) {
    read::KeyMatch match(set, read::Format::json);
    for (auto& [key, value] : v.get_ref<Value::object_t&>()) {
        const std::size_t i = match.find(key);
        if (i != npos) {
            // The two tables run in parallel: fields[i] knows how to read the type, and
            // set.fields[i] finds where that member lies in out. Their order must stay the same.
            if (!fields[i].read(value, set.fields[i].member(out), cx)) return false;
        } else if (set.strictness == read::strict && key != skip) {
            return cx.fail([&] { return read::unknown_field(key, set.json_keys); });
        }
    }
    // Missing fields are looked for after the loop has seen the whole object, so a bad value or a
    // refused key is reported ahead of a missing one.
    const std::size_t missing = match.finish(out);
    if (missing == npos) return true;
    return cx.fail([&] { return read::missing_field(set.json_keys[missing]); });
}

// The array form: element i (from `first` on) is field i. Elements beyond the fields fail with "N elements
// in sequence" for a variant (`in_sequence`), with "fewer elements in array" for a record.
bool read_array_form(Value& v, void* out, const read::FieldSet& set, const JsonField* fields, ReadContext& cx,
                     std::size_t first, bool in_sequence) {
    auto& items = v.get_ref<Value::array_t&>();
    // The array must hold at least `first` elements, or this unsigned subtraction wraps. For a
    // variant with two fields, ["t",5,6] with first = 1 gives count 2, and field 0 reads items[1].
    const std::size_t count = items.size() - first;
    const std::size_t n = set.size();
    // Stops at the shorter of the two lengths, so surplus elements are not read and absent ones
    // are left to finish_array.
    for (std::size_t i = 0; i < std::min(count, n); ++i) {
        if (!fields[i].read(items[first + i], set.fields[i].member(out), cx)) return false;
    }
    const std::size_t missing = read::finish_array(set, count, out, read::Format::json);
    // The index that finish_array returns for an absent field doubles as the length shown in the
    // error.
    if (missing != npos) return cx.fail([&] { return read::invalid_length(missing, set.array_label()); });
    if (count > n) {
        return cx.fail([&] {
            return read::invalid_length(
                count, in_sequence ? read::elements_in_sequence(n) : "fewer elements in array");
        });
    }
    return true;
}

// The caller's `first` flag carries the comma state across calls, so skipped fields leave no stray
// comma.
void put_member_key(std::string& out, bool& first, std::string_view key) {
    if (!first) out.push_back(',');
    first = false;
    append_quoted(out, key);
    out.push_back(':');
}

// The members of a field set in byte order of their keys, with `tag` (an internally tagged variant's tag
// key and text) in its sorted place among them.
void write_object(std::string& out, const void* object, const read::FieldSet& set, const JsonField* fields,
                  std::string_view tag_key, std::string_view tag) {
    out.push_back('{');
    bool first = true;
    // Without a tag key the tag counts as written from the start, which turns both later checks
    // off.
    bool tag_written = tag_key.empty();
    const auto put_tag = [&] {
        put_member_key(out, first, tag_key);
        append_quoted(out, tag);
        tag_written = true;
    };
    for (const std::uint16_t i : set.json_order) {
        // Merges the tag into the sorted keys: with fields "a" and "z" and the tag key "kind", the
        // order is a, kind, z. This comes before the omission check, so a left-out field can still
        // trigger the tag without disturbing the order.
        if (!tag_written && tag_key < set.json_keys[i]) put_tag();
        const read::FieldInfo& f = set.fields[i];
        if (f.flags != 0 && read::omitted(f, object)) continue;
        put_member_key(out, first, set.json_keys[i]);
        fields[i].write(out, f.member_of(object));
    }
    // Reached with the tag pending when no field key sorts after it, or when the set has no
    // fields.
    if (!tag_written) put_tag();
    out.push_back('}');
}

}  // namespace

// Accepts a record as an object with keys or as an array in field order; other kinds are a wrong
// type.
bool read_record(Value& v, void* out, const read::FieldSet& set, const JsonField* fields, ReadContext& cx) {
    if (v.is_object()) return read_object_form(v, out, set, fields, cx, {});
    if (v.is_array()) return read_array_form(v, out, set, fields, cx, 0, false);
    return cx.fail([&] { return read::invalid_type(found(v), set.label()); });
}

// Reads an internally tagged variant in two steps: the tag picks the alternative, then its fields
// are read from the same value. In the array form the tag is element 0.
bool read_tagged(Value& v, void* out, const JsonVariants& variants, ReadContext& cx) {
    const read::VariantSet& set = *variants.set;
    std::size_t chosen = 0;
    if (v.is_object()) {
        auto& members = v.get_ref<Value::object_t&>();
        const auto tag = members.find(set.tag_key);
        if (tag == members.end()) return cx.fail([&] { return read::missing_field(set.tag_key); });
        if (!read_tag_index(tag->second, set.tags, chosen, cx)) return false;
    } else if (v.is_array()) {
        auto& items = v.get_ref<Value::array_t&>();
        // Also guards read_array_form, which subtracts one for the tag from the array's length.
        if (items.empty()) return cx.fail([&] { return read::missing_field(set.tag_key); });
        if (!read_tag_index(items[0], set.tags, chosen, cx)) return false;
    } else {
        return cx.fail([&] {
            return read::invalid_type(found(v), "internally tagged enum " + std::string(set.type_name));
        });
    }
    const JsonAlt& alt = variants.alts[chosen];
    // The alternative is put in place only once its tag is known, so an unknown tag leaves out
    // unchanged. A field that fails after this point leaves out holding the new alternative.
    void* target = variants.emplace[chosen](out);
    // The tag is still among the members, so its key is passed as the one to skip; a strict set
    // would otherwise refuse it as an unknown field.
    if (v.is_object()) return read_object_form(v, target, *alt.fields, alt.field_ops, cx, set.tag_key);
    return read_array_form(v, target, *alt.fields, alt.field_ops, cx, 1, true);
}

// Reads a variant whose name stands outside its content. A null alt.fields marks an alternative
// holding a single value, an empty set one without content, and a filled set one with named
// fields. The alternative is put in place before its payload is checked, so out changes even when
// that check fails.
bool read_external(Value& v, void* out, const JsonVariants& variants, ReadContext& cx) {
    std::size_t chosen = 0;
    Value* payload = nullptr;
    if (!read_variant_name(v, variants.set->tags, chosen, payload, cx)) return false;
    const JsonAlt& alt = variants.alts[chosen];
    void* target = variants.emplace[chosen](out);
    if (alt.fields == nullptr) {
        // A bare name has no payload to read, so this test must come before the pointer is
        // dereferenced.
        if (payload == nullptr) return cx.fail(read::invalid_type("unit variant", "newtype variant"));
        return alt.value.read(*payload, target, cx);
    }
    // Without fields, both "a" and {"a":null} are accepted.
    if (alt.fields->size() == 0) {
        if (payload != nullptr && !payload->is_null())
            return cx.fail([&] { return read::invalid_type(found(*payload), "unit"); });
        return true;
    }
    if (payload == nullptr) return cx.fail(read::invalid_type("unit variant", "struct variant"));
    // Unlike read_record, this takes named fields only as an object and rejects the array form.
    if (!payload->is_object())
        return cx.fail([&] { return read::invalid_type(found(*payload), "struct variant"); });
    return read_object_form(*payload, target, *alt.fields, alt.field_ops, cx, {});
}

void write_record(std::string& out, const void* object, const read::FieldSet& set, const JsonField* fields) {
    write_object(out, object, set, fields, {}, {});
}

void write_record_with(std::string& out, const void* object, const read::FieldSet& set,
                       const JsonField* fields, std::string_view key, std::string_view text) {
    write_object(out, object, set, fields, key, text);
}

void write_tagged(std::string& out, const void* object, const JsonVariants& variants) {
    // The alternative's index selects from the alts and tags tables alike, so both must list the
    // alternatives in one order.
    const std::size_t i = variants.index(object);
    const JsonAlt& alt = variants.alts[i];
    write_object(out, variants.content(object, i), *alt.fields, alt.field_ops, variants.set->tag_key,
                 variants.set->tags[i]);
}

// Writes the forms that read_external accepts: an alternative without fields becomes its bare
// quoted name, and the others become an object with the name as its one key.
void write_external(std::string& out, const void* object, const JsonVariants& variants) {
    const std::size_t i = variants.index(object);
    const JsonAlt& alt = variants.alts[i];
    const std::string_view name = variants.set->tags[i];
    if (alt.fields != nullptr && alt.fields->size() == 0) {
        append_quoted(out, name);
        return;
    }
    out.push_back('{');
    append_quoted(out, name);
    out.push_back(':');
    const void* content = variants.content(object, i);
    if (alt.fields == nullptr) {
        alt.value.write(out, content);
    } else {
        write_object(out, content, *alt.fields, alt.field_ops, {}, {});
    }
    out.push_back('}');
}

}  // namespace detail

}  // namespace kestrel::json
