#include "kestrel/import/convert/officers.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/ls11/archive.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/pack/officer.hpp"

namespace kestrel::import::convert {

using pack::build_class_lookup;
using pack::ClassLookup;
using pack::comment_text;
using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::officer_name;
using pack::officer_name_matches;
using pack::OfficerChange;
using pack::OutputSink;
using pack::roster_stats;
using pack::RosterNameRules;

namespace {

using kestrel::pack::Equipment;
using kestrel::pack::ItemKind;
using kestrel::pack::OfficerDef;

constexpr std::uint16_t player_army = 0;

ImportError unreadable(install::FileError error) {
    return ImportError{ImportError::InstallUnreadable{std::move(error)}};
}

std::optional<std::string>* slot_of(Equipment& e, ItemKind kind) {
    switch (kind) {
        case ItemKind::Weapon:
            return &e.weapon;
        case ItemKind::Armor:
            return &e.armor;
        case ItemKind::Accessory:
            return &e.accessory;
        case ItemKind::Consumable:
            break;
    }
    return nullptr;
}

std::string slot_text(const std::optional<std::string>& item) {
    return item ? *item : std::string("-");
}

// "{key} {old} → {new}" when the value changes; the value is set.
template <class T>
void change(std::vector<std::string>& changes, std::string_view key, T& value, const T& to) {
    if (value == to) return;
    changes.push_back(fmt::format("{} {} → {}", key, value, to));
    value = to;
}

struct Stats {
    std::uint8_t lead, str, int_;
    friend bool operator==(const Stats&, const Stats&) = default;
};
Stats stats_of(const rostr::RosterOfficer& r) {
    return {r.abilities[1], r.abilities[2], r.abilities[3]};
}

std::string indexes_text(std::span<const rostr::RosterOfficer* const> matches) {
    std::vector<std::uint16_t> indexes;
    for (const auto* m : matches)
        indexes.push_back(m->index);
    return fmt::format("{}", fmt::join(indexes, ", "));
}

// The changes the first of the roster records that carry his name make to a chain officer.
void merge_officer(OfficerDef& officer, std::span<const rostr::RosterOfficer* const> matches,
                   const ClassLookup& lookup, const ItemSlots& slots, std::uint32_t level_cap,
                   MergedOfficers& out) {
    const rostr::RosterOfficer& first = *matches.front();
    auto same = [&](auto key) {
        return std::ranges::all_of(matches, [&](const auto* m) { return key(*m) == key(first); });
    };
    if (!same(stats_of)) {
        std::vector<std::string> records;
        for (const auto* m : matches)
            records.push_back(fmt::format("record {}: {}/{}/{}", m->index, m->abilities[1], m->abilities[2],
                                          m->abilities[3]));
        out.notes.push_back(fmt::format(
            "{}: several ROSTR officers of that name have different stats ({}); the chain's stats are kept",
            officer.id, fmt::join(records, ", ")));
        return;
    }
    std::vector<std::string> changes;
    const auto [str, int_, lead] = roster_stats(first);
    change(changes, "str", officer.str, static_cast<std::int32_t>(str));
    change(changes, "int", officer.int_, static_cast<std::int32_t>(int_));
    change(changes, "lead", officer.lead, static_cast<std::int32_t>(lead));

    auto career = [](const rostr::RosterOfficer& r) { return std::tie(r.class_, r.level, r.items); };
    if (!same(career)) {
        changes.push_back(
            fmt::format("several ROSTR records of that name have different classes, levels or "
                        "items (records {}); the chain's class, level and equipment kept",
                        indexes_text(matches)));
    } else {
        if (auto c = lookup.classes.find(first.class_); c == lookup.classes.end())
            changes.push_back(
                fmt::format("class {} has no pack class; the chain's {} kept", first.class_, officer.class_));
        else
            change(changes, "class", officer.class_, c->second);
        change(changes, "level", officer.level, roster_level(first.level, level_cap));

        RosterEquipment equipment = roster_equipment(first.items, lookup.items, slots);
        changes.insert(changes.end(), equipment.texts.begin(), equipment.texts.end());
        auto slot = [&](std::string_view key, const std::optional<std::string>& from,
                        const std::optional<std::string>& to) {
            if (from != to) changes.push_back(fmt::format("{} {} → {}", key, slot_text(from), slot_text(to)));
        };
        slot("weapon", officer.equip.weapon, equipment.equip.weapon);
        slot("armor", officer.equip.armor, equipment.equip.armor);
        slot("accessory", officer.equip.accessory, equipment.equip.accessory);
        officer.equip = std::move(equipment.equip);
    }
    if (!changes.empty()) out.changes.push_back({officer.id, first.index, false, std::move(changes)});
}

// A person of the scenario who joins the army and is no chain officer, as a new officer.
void add_joiner(std::uint16_t person, std::span<const rostr::RosterOfficer> roster,
                edition::EditionId edition, const ClassLookup& lookup, const ItemSlots& slots,
                std::uint32_t level_cap, std::string_view lord, MergedOfficers& out) {
    if (lookup.officers.contains(person)) return;
    if (person >= roster.size() || roster[person].name.empty()) {
        out.notes.push_back(
            fmt::format("person {} joins {} army but has no ROSTR name; not added", person, lord));
        return;
    }
    const rostr::RosterOfficer& r = roster[person];
    std::string id = fmt::format("orig_p{}", r.index);
    if (std::ranges::find(out.officers, id, &OfficerDef::id) != out.officers.end()) {
        out.notes.push_back(
            fmt::format("{} ({}): the chain already has an officer `{}`; not added", r.name, person, id));
        return;
    }
    const auto c = lookup.classes.find(r.class_);
    if (c == lookup.classes.end()) {
        out.notes.push_back(
            fmt::format("{} ({}): class {} has no pack class; not added", r.name, person, r.class_));
        return;
    }
    OfficerDef officer;
    officer.id = id;
    officer.name = r.name;
    if (edition == edition::EditionId::saltmarsh) officer.hanja = r.name;
    officer.class_ = c->second;
    officer.level = roster_level(r.level, level_cap);
    const auto [str, int_, lead] = roster_stats(r);
    officer.str = static_cast<std::int32_t>(str);
    officer.int_ = static_cast<std::int32_t>(int_);
    officer.lead = static_cast<std::int32_t>(lead);
    RosterEquipment equipment = roster_equipment(r.items, lookup.items, slots);
    officer.equip = std::move(equipment.equip);
    std::vector<std::string> changes = std::move(equipment.texts);
    if (officer.level != r.level) changes.push_back(fmt::format("level {} → {}", r.level, officer.level));
    out.officers.push_back(std::move(officer));
    out.added.emplace(person, id);
    out.changes.push_back({std::move(id), r.index, true, std::move(changes)});
}

// The persons who join the player's army in the scenes of the five scenario archives. What cannot be
// read costs its error line only.
std::expected<PersonSet, ImportError> read_joiners(const install::InstallFolder& install,
                                                   ImportReport& report) {
    PersonSet joiners;
    for (std::uint32_t part = 0; part < scenario_archive_count; ++part) {
        const std::string name = scenario::acts_file_name(part);
        auto bytes = install.read_source(name, report.sources);
        if (!bytes) return std::unexpected(unreadable(std::move(bytes).error()));
        if (!*bytes) {
            report.errors.push_back(fmt::format("{} missing", name));
            continue;
        }
        auto archive = ls11::Ls11Archive::parse(**bytes);
        if (!archive) {
            report.errors.push_back(fmt::format("{}: {}", name, archive.error().text()));
            continue;
        }
        for (std::size_t j = 0; j < archive->size(); ++j) {
            auto entry = archive->entry(j);
            if (!entry) {
                report.errors.push_back(fmt::format("{} scene {}: {}", name, j, entry.error().text()));
                continue;
            }
            auto scene = scenario::decode_scene(*entry);
            if (!scene) {
                report.errors.push_back(fmt::format("{} scene {}: {}", name, j, scene.error().text()));
                continue;
            }
            add_scene_joiners(*scene, joiners);
        }
    }
    return joiners;
}

// Each added officer's portrait from VISAGE.Q9; one that cannot be made costs its error line.
std::expected<void, ImportError> write_added_portraits(const install::InstallFolder& install,
                                                       const PortraitPalette& palette,
                                                       std::span<const rostr::RosterOfficer> roster,
                                                       const AddedOfficers& added, OutputSink& sink,
                                                       ImportReport& report) {
    auto bytes = install.read_source("VISAGE.Q9", report.sources);
    if (!bytes) return std::unexpected(unreadable(std::move(bytes).error()));
    std::expected<table6::Table6Archive, std::string> archive =
        *bytes ? open_visage_archive(**bytes) : std::unexpected(std::string("VISAGE.Q9 missing"));
    for (const auto& [person, id] : added) {
        auto error = [&](std::string_view reason) {
            report.errors.push_back(fmt::format("{}: portrait: {}", id, reason));
        };
        if (!archive) {
            error(archive.error());
            continue;
        }
        if (!palette) {
            error(palette.error());
            continue;
        }
        const auto path = portrait_path(id);
        if (!path) {
            error(fmt::format("`{}` is not a plain file name", id));
            continue;
        }
        // Only persons with a roster record are ever added.
        const std::uint16_t face = roster[person].portrait;
        auto png = table6::table6_entry_png(*archive, face, *palette, png::Deflate::stored);
        if (!png) {
            error(fmt::format("VISAGE.Q9 entry {}: {}", face, png.error()));
            continue;
        }
        if (auto w = sink.write(*path, std::move(*png)); !w) return std::unexpected(std::move(w).error());
        report.outputs += 1;
    }
    return {};
}

constexpr std::string_view header_template =
    "# Officers of the original mode: the pack chain's with the stats read from the player's\n"
    "# ROSTR.Q9 (docs/reverse-engineering/FORMATS.md §14), and the persons who join {}\n"
    "# army in the converted chapters, written by `kestrel-tools original pack` (do not edit; run\n"
    "# the importer again).\n"
    "\n";

}  // namespace

void add_scene_joiners(const scenario::Scene& scene, PersonSet& joiners) {
    // Records share scripts and blocks share records: a script from a command already looked at goes on
    // as it did then, so the walk leaves it there and every command is looked at once.
    std::set<std::uint32_t> seen;
    for (const scenario::SceneBlock& block : scene.blocks) {
        for (const scenario::SceneRecord& record : block.records) {
            for (const scenario::ScenarioCommand& command : record.commands) {
                if (!seen.insert(command.offset).second) break;
                const scenario::Operand* side = nullptr;
                if (command.name == "set_country")
                    side = command.operand("country");
                else if (command.name == "set_allegiance")
                    side = command.operand("army");
                const scenario::Operand* person = command.operand("person");
                if (side && person && side->value == player_army) joiners.insert(person->value);
            }
        }
    }
}

std::string lord_possessive(std::span<const OfficerDef> officers) {
    auto lord = std::ranges::find_if(officers, [](const OfficerDef& o) { return o.lord && !o.name.empty(); });
    return lord == officers.end() ? std::string("the player's") : lord->name + "'s";
}

std::uint32_t roster_level(std::uint8_t level, std::uint32_t cap) {
    if (level == 0) return 1;
    return std::min<std::uint32_t>(level, std::max<std::uint32_t>(cap, 1));
}

RosterEquipment roster_equipment(std::span<const std::uint8_t> items,
                                 const std::map<std::uint8_t, std::string>& item_ids,
                                 const ItemSlots& slots) {
    RosterEquipment out;
    for (std::uint8_t number : items) {
        const auto id = item_ids.find(number);
        if (id == item_ids.end()) {
            out.texts.push_back(fmt::format("item {} has no pack item; left out", number));
            continue;
        }
        const auto kind = slots.find(id->second);
        std::optional<std::string>* slot = kind == slots.end() ? nullptr : slot_of(out.equip, kind->second);
        if (!slot) {
            out.texts.push_back(fmt::format("{} is not equipment; left out", id->second));
            continue;
        }
        if (*slot) {
            out.texts.push_back(fmt::format("{}: its slot is taken; left out", id->second));
            continue;
        }
        *slot = id->second;
    }
    return out;
}

MergedOfficers merge_roster_officers(std::span<const rostr::RosterOfficer> roster,
                                     std::span<const OfficerDef> officers, edition::EditionId edition,
                                     const ClassLookup& lookup, const ItemSlots& slots,
                                     const PersonSet& joiners, std::uint32_t level_cap,
                                     const RosterNameRules& rules) {
    MergedOfficers out;
    for (const OfficerDef& chain_officer : officers) {
        OfficerDef& officer = out.officers.emplace_back(chain_officer);
        std::vector<const rostr::RosterOfficer*> matches;
        for (const rostr::RosterOfficer& r : roster)
            if (officer_name_matches(officer_name(chain_officer), r, edition, rules)) matches.push_back(&r);
        if (!matches.empty()) merge_officer(officer, matches, lookup, slots, level_cap, out);
    }
    const std::string lord = lord_possessive(officers);
    for (std::uint16_t person : joiners)
        add_joiner(person, roster, edition, lookup, slots, level_cap, lord, out);
    return out;
}

std::expected<table6::Table6Archive, std::string> open_visage_archive(std::span<const std::uint8_t> bytes) {
    auto archive = table6::Table6Archive::parse(bytes);
    if (!archive) return std::unexpected(archive.error().text());
    return std::move(*archive);
}

std::expected<OfficersOutcome, ImportError> convert_officers(
    const install::InstallFolder& install, std::uint8_t dos_edition, edition::EditionId edition,
    const PortraitPalette& palette, const load::BaseGameData& chain, OutputSink& sink, ImportReport report) {
    OfficersOutcome out{std::move(report), {}, {}};
    ImportReport& r = out.report;
    if (chain.officers.empty()) {
        r.status = ImportStatus::Unsupported;
        r.summary = "the pack chain has no officers to start from";
        return out;
    }
    r.status = ImportStatus::Failed;

    auto bytes = install.read_source("ROSTR.Q9", r.sources);
    if (!bytes) return std::unexpected(unreadable(std::move(bytes).error()));
    if (!*bytes) {
        r.status = ImportStatus::MissingSource;
        r.summary = "ROSTR.Q9 missing";
        return out;
    }
    auto roster = rostr::Roster::parse(**bytes, dos_edition == 1);
    if (!roster) {
        r.summary = "ROSTR.Q9 invalid";
        r.errors.push_back(roster.error().text());
        return out;
    }
    const ClassLookup lookup = build_class_lookup(*roster, chain, edition);

    PersonSet joiners;
    if (chain.has_campaign) {
        auto read = read_joiners(install, r);
        if (!read) return std::unexpected(std::move(read).error());
        joiners = std::move(*read);
    }

    ItemSlots slots;
    for (const auto& item : chain.items)
        slots.emplace(item.id, item.kind);
    const std::uint32_t level_cap =
        chain.has_game_rules ? chain.rules.level_cap : std::numeric_limits<std::uint32_t>::max();

    MergedOfficers merged =
        merge_roster_officers(roster->officers, chain.officers, edition, lookup, slots, joiners, level_cap);

    if (!merged.added.empty()) {
        if (auto w = write_added_portraits(install, palette, roster->officers, merged.added, sink, r); !w)
            return std::unexpected(std::move(w).error());
    }

    const std::size_t officer_count = merged.officers.size();
    auto text = kestrel::pack::OfficersFile{std::move(merged.officers)}.to_toml_string();
    if (!text) return std::unexpected(ImportError::io("officers.toml", std::move(text).error()));
    const std::string header = fmt::format(header_template, comment_text(lord_possessive(chain.officers)));
    if (auto w = sink.write("officers.toml", header + *text); !w)
        return std::unexpected(std::move(w).error());
    r.outputs += 1;

    const auto changed =
        std::ranges::count_if(merged.changes, [](const OfficerChange& c) { return !c.added; });
    r.summary = fmt::format("{} officers: {} changed to the original's values, {} added", officer_count,
                            changed, merged.added.size());
    r.notes.insert(r.notes.end(), merged.notes.begin(), merged.notes.end());
    r.status = r.errors.empty() ? ImportStatus::Extracted : ImportStatus::Partial;
    out.added = std::move(merged.added);
    out.changes = std::move(merged.changes);
    return out;
}

}  // namespace kestrel::import::convert
