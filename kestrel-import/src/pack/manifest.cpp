/*
 * Turns an import report or a whole pack manifest into a JSON tree, and the manifest tree into the
 * text that gets stored. Small encoders for the record types feed two list helpers: one writes the
 * array in any case, the other leaves the key out when the list is empty. manifest_text sits on
 * top and turns an exception from building or writing the tree into an ImportError.
 */
#include "kestrel/import/pack/manifest.hpp"

#include <exception>

#include "kestrel/import/edition/json.hpp"
#include "kestrel/import/pack/json.hpp"

namespace kestrel::import::pack {

namespace {

using json::OrderedValue;

// Starts from an explicit array, so an empty list still gives an array and its key stays in the
// output.
template <class T, class F>
OrderedValue array_of(const std::vector<T>& list, F&& encode) {
    OrderedValue array = OrderedValue::array();
    for (const T& item : list)
        array.push_back(encode(item));
    return array;
}

// A list under `key` only when it holds something.
template <class T, class F>
void put_unless_empty(OrderedValue& out, const char* key, const std::vector<T>& list, F&& encode) {
    if (!list.empty()) out[key] = array_of(list, encode);
}

// The encoder for lists of plain strings, so they can go through the same helpers as the record
// lists.
const auto as_is = [](const std::string& text) { return OrderedValue(text); };

OrderedValue to_json(const PortraitRecord& r) {
    OrderedValue out = OrderedValue::object();
    out["officer"] = r.officer;
    out["rostr"] = r.rostr;
    out["portrait"] = r.portrait;
    return out;
}

OrderedValue to_json(const SubstituteCell& c) {
    OrderedValue out = OrderedValue::object();
    out["cell"] = c.cell;
    out["code"] = c.code;
    out["used"] = c.used;
    return out;
}

OrderedValue to_json(const MapRecord& m) {
    OrderedValue out = OrderedValue::object();
    out["number"] = m.number;
    out["id"] = m.id;
    out["name"] = m.name;
    out["cells"] = m.cells;
    out["chip_set"] = m.chip_set;
    // A map without substitute cells has no such key at all; whoever reads the manifest must take
    // its absence as an empty list.
    put_unless_empty(out, "stand_ins", m.stand_ins, [](const SubstituteCell& c) { return to_json(c); });
    return out;
}

OrderedValue to_json(const BattleRecord& b) {
    OrderedValue out = OrderedValue::object();
    out["id"] = b.id;
    out["file"] = b.file;
    out["source"] = b.source;
    out["map"] = b.map;
    out["turn_limit"] = b.turn_limit;
    out["units"] = b.units;
    out["treasures"] = b.treasures;
    out["events"] = b.events;
    out["base_events"] = b.base_events;
    put_unless_empty(out, "notes", b.notes, as_is);
    return out;
}

OrderedValue to_json(const OfficerChange& o) {
    OrderedValue out = OrderedValue::object();
    out["officer"] = o.officer;
    out["rostr"] = o.rostr;
    // Written only when true: an absent key means the officer was not added.
    if (o.added) out["added"] = true;
    put_unless_empty(out, "changes", o.changes, as_is);
    return out;
}

OrderedValue to_json(const UnmatchedOfficer& o) {
    OrderedValue out = OrderedValue::object();
    out["officer"] = o.officer;
    out["reason"] = o.reason;
    return out;
}

}  // namespace

// Status, requested, summary and outputs are present in each report, while sources, notes and
// errors appear only when they hold something. The status goes out as the text from status_text,
// so a change to those words changes the manifest too.
OrderedValue to_json(const ImportReport& report) {
    OrderedValue out = OrderedValue::object();
    out["status"] = status_text(report.status);
    out["requested"] = report.requested;
    out["summary"] = report.summary;
    out["outputs"] = report.outputs;
    put_unless_empty(out, "sources", report.sources, [](const install::SourceFile& s) {
        OrderedValue source = OrderedValue::object();
        source["file"] = s.file;
        source["sha256"] = s.sha256;
        return source;
    });
    put_unless_empty(out, "notes", report.notes, as_is);
    put_unless_empty(out, "errors", report.errors, as_is);
    return out;
}

// Portraits, maps and battles are written even when empty, but officers and unmatched officers
// only when there are some. A reader can thus rely on the first three keys and must allow for the
// others being absent, as with the optional base fingerprint.
OrderedValue to_json(const OriginalPackManifest& m) {
    OrderedValue out = OrderedValue::object();
    out["format"] = m.format;
    out["format_version"] = m.format_version;
    out["tool"] = m.tool;
    out["edition"] = edition::to_json(m.edition);
    out["extends"] = m.extends;
    out["canvas"] = m.canvas;
    if (m.base_fingerprint) out["base_fingerprint"] = *m.base_fingerprint;
    OrderedValue assets = OrderedValue::object();
    // Each part name becomes a key of one object, with the report encoded exactly as it is when
    // standing alone. Without parts the object is empty but still present.
    for (const auto& [part, report] : m.assets)
        assets[part] = to_json(report);
    out["assets"] = std::move(assets);
    out["portraits"] = array_of(m.portraits, [](const PortraitRecord& r) { return to_json(r); });
    out["maps"] = array_of(m.maps, [](const MapRecord& r) { return to_json(r); });
    out["battles"] = array_of(m.battles, [](const BattleRecord& r) { return to_json(r); });
    put_unless_empty(out, "officers", m.officers, [](const OfficerChange& r) { return to_json(r); });
    put_unless_empty(out, "unmatched_officers", m.unmatched_officers,
                     [](const UnmatchedOfficer& r) { return to_json(r); });
    out["files"] = m.files;
    return out;
}

std::expected<std::string, ImportError> manifest_text(const OriginalPackManifest& manifest) {
    try {
        // The tree is built inside the try as well, so an exception from any encoder above also
        // becomes an error value and does not reach the caller. The added newline ends the last
        // line of the file.
        return json::write_pretty(to_json(manifest)) + "\n";
    } catch (const std::exception& e) {
        // Only a text that is no UTF-8 gets here.
        return std::unexpected(ImportError::io(std::string(kManifestFile), e.what()));
    }
}

}  // namespace kestrel::import::pack
