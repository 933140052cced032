/*
 * Builds a TOML document in one string by running a body function over each object twice, first
 * for its plain keys and then for its nested tables, because a plain key written after a nested
 * header would belong to that nested table. write_document starts at the root, and DocWriter calls
 * bodies back for tables inside it. All levels share the output, the dotted path of the current
 * table and the flag for a header still waiting.
 */
#include "kestrel/read/write.hpp"

namespace kestrel::read::detail::writer {

using toml::append_key;
using toml::append_text;

void DocWriter::header(bool entry) {
    if (!out_.empty()) out_.push_back('\n');
    out_.append(entry ? "[[" : "[");
    out_.append(path_);
    out_.append(entry ? "]]\n" : "]\n");
}

// A sub-table's header waits until its first plain key needs it. Clearing the flag first makes
// later keys of the same table go straight out.
void DocWriter::flush_header() {
    if (!pending_) return;
    pending_ = false;
    header(false);
}

bool DocWriter::line_key(std::string_view key) {
    flush_header();
    if (!append_key(out_, key)) return false;
    out_.append(" = ");
    return true;
}

bool DocWriter::plain(std::string_view key, AppendFn append, const void* value) {
    if (!line_key(key) || !append(out_, value)) return false;
    out_.push_back('\n');
    return true;
}

bool DocWriter::plain_text(std::string_view key, std::string_view text) {
    if (!line_key(key) || !append_text(out_, text)) return false;
    out_.push_back('\n');
    return true;
}

bool DocWriter::empty_array(std::string_view key) {
    if (!line_key(key)) return false;
    out_.append("[]\n");
    return true;
}

bool DocWriter::enter(std::string_view key) {
    // Nested tables come after all of a table's plain keys: a header still waiting now belongs to a table
    // that holds only nested tables, which is left to them.
    pending_ = false;
    if (!path_.empty()) path_.push_back('.');
    return append_key(path_, key);
}

// The path grows for the length of the call and is cut back to its old size: under "a", key "b"
// gives the header [a.b], then the path is "a" again for the next sibling.
bool DocWriter::sub_table(std::string_view key, BodyFn body, const void* object) {
    const std::size_t mark = path_.size();
    if (!enter(key)) return false;
    pending_ = true;
    const bool ok = body(*this, Pass::plain, object) && body(*this, Pass::nested, object);
    // Neither a plain key nor a nested table: the header alone.
    flush_header();
    path_.resize(mark);
    return ok;
}

// Elements are untyped here, so the loop steps through memory by stride bytes. Each element gets
// its own [[path]] header at once, even with no keys, since the headers alone tell how many there
// are.
bool DocWriter::entries(std::string_view key, BodyFn body, const void* first, std::size_t count,
                        std::size_t stride) {
    const std::size_t mark = path_.size();
    if (!enter(key)) return false;
    const auto* at = static_cast<const unsigned char*>(first);
    for (std::size_t i = 0; i < count; ++i, at += stride) {
        header(true);
        if (!body(*this, Pass::plain, at) || !body(*this, Pass::nested, at)) return false;
        pending_ = false;
    }
    path_.resize(mark);
    return true;
}

// The items array runs parallel to the set's fields, so both must keep the same order. A field
// with a symbol function is text and belongs to the plain pass alone; other fields get both passes
// and their item function decides what to write in which.
bool write_fields(DocWriter& w, Pass pass, const void* object, const FieldSet& set, const ItemFn* items) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        const FieldInfo& f = set.fields[i];
        if (f.flags != 0 && omitted(f, object)) continue;
        const void* member = f.member_of(object);
        if (f.symbol != nullptr) {
            if (pass == Pass::plain && !w.plain_text(f.key, f.symbol(member))) return false;
            continue;
        }
        if (!items[i](w, pass, f.key, member)) return false;
    }
    return true;
}

// The tag goes out before the chosen alternative's fields and shares their table. One index picks
// both the tag and the alternative, so the two lists must match in order.
bool write_tagged(DocWriter& w, Pass pass, const void* object, const TomlVariants& variants) {
    const std::size_t i = variants.index(object);
    if (pass == Pass::plain && !w.plain_text(variants.set->tag_key, variants.set->tags[i])) return false;
    const TomlAlt& alt = variants.alts[i];
    return write_fields(w, pass, variants.content(object, i), *alt.fields, alt.items);
}

std::expected<std::string, std::string> write_document(BodyFn body, const void* object) {
    std::string out;
    DocWriter w(out);
    // A failure at any depth ends up here, and the half-written text is dropped with it.
    if (!body(w, Pass::plain, object) || !body(w, Pass::nested, object))
        return std::unexpected(std::string(kWriteError));
    return out;
}

}  // namespace kestrel::read::detail::writer
