/*
 * Matches incoming keys or array elements to the fields of a record and settles the fields that
 * were not given. For a table, `find` is called per key, then `finish` applies defaults and
 * reports a missing required field. For an array, `finish_array` does the same from the element
 * count. The `written` record, where a type has one, keeps which fields the input named.
 */
#include "kestrel/read/fields.hpp"

#include "kestrel/read/messages.hpp"

namespace kestrel::read {

std::string FieldSet::label() const {
    return variant.empty() ? struct_label(type_name) : struct_variant_label(type_name, variant);
}

std::string FieldSet::array_label() const {
    return with_elements(label(), size());
}

bool may_end_array(const FieldInfo& f, Format format) {
    switch (f.presence) {
        case Presence::required:
            return false;
        case Presence::defaulted:
            return true;
        case Presence::optional:
            return format == Format::toml;
    }
    return false;
}

bool omitted(const FieldInfo& f, const void* object) {
    constexpr std::uint32_t omit_flags = omit_when_false | omit_when_empty | omit_when_none;
    if ((f.flags & omit_flags) == 0 || f.blank == nullptr) return false;
    return f.blank(f.member_of(object));
}

// Keys must arrive in ascending order, because `next_` only moves forward. With fields `b`, `a`
// the sorted order is 1, 0, so finding `a` returns position 1. A repeated or out-of-order key
// gives `npos`.
std::size_t KeyMatch::find(std::string_view key) {
    const auto order = set_.order_in(format_);
    const auto keys = set_.keys_in(format_);
    while (next_ < order.size() && keys[order[next_]] < key)
        ++next_;
    if (next_ == order.size() || keys[order[next_]] != key) return npos;
    const std::size_t position = order[next_++];
    // One bit per field, 64 to a word: position 70 sets bit 6 of word 1.
    seen_[position / 64] |= std::uint64_t{1} << (position % 64);
    return position;
}

std::size_t KeyMatch::finish(void* object) const {
    std::size_t missing = npos;
    for (std::size_t i = 0; i < set_.size(); ++i) {
        if (seen(i)) continue;
        const FieldInfo& f = set_.fields[i];
        if (f.presence == Presence::required) {
            // Keeps the first missing field but goes on, so later defaults are still applied.
            if (missing == npos) missing = i;
        } else if (f.set_default != nullptr) {
            f.set_default(object);
        }
    }
    return missing;
}

void KeyMatch::note_written(void* object) const {
    if (set_.written == nullptr) return;
    WrittenFields& written = *set_.written(object);
    written = {};
    for (std::size_t i = 0; i < set_.size(); ++i) {
        if (seen(i)) written.add(i);
    }
}

// With four fields and two elements, a defaulted field 2 is filled in and a required field 3 makes
// the result 3. Optional fields may be left off in TOML only.
std::size_t finish_array(const FieldSet& set, std::size_t count, void* object, Format format) {
    for (std::size_t i = count; i < set.size(); ++i) {
        const FieldInfo& f = set.fields[i];
        if (!may_end_array(f, format)) return i;
        if (f.set_default != nullptr) f.set_default(object);
    }
    return KeyMatch::npos;
}

void note_array_written(const FieldSet& set, std::size_t count, void* object) {
    if (set.written == nullptr) return;
    WrittenFields& written = *set.written(object);
    written = {};
    for (std::size_t i = 0; i < std::min(count, set.size()); ++i)
        written.add(i);
}

}  // namespace kestrel::read
