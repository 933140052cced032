/*
 * Ties the records of a game roster to the officers, classes and items of the base pack chain, so
 * that later steps can go from a roster index or class code to an id. Officers and items are
 * matched by name, and a name that fits several chain entries is dropped instead of guessed. The
 * civilian step comes last because it reads the officer and class tables filled before it.
 */
#include "kestrel/import/pack/roster_lookup.hpp"

#include <algorithm>
#include <vector>

#include "kestrel/import/pack/families.hpp"

namespace kestrel::import::pack {

namespace {

constexpr std::uint8_t civilian_code = 17;

std::uint32_t capped(std::uint8_t value) {
    return std::min<std::uint32_t>(value, 100);
}

// The chain officer the roster record is, when exactly one of them carries its name.
std::optional<std::string_view> only_match(const rostr::RosterOfficer& record,
                                           std::span<const load::OfficerSummary> officers,
                                           edition::EditionId edition, const RosterNameRules& rules) {
    std::optional<std::string_view> found;
    for (const load::OfficerSummary& o : officers) {
        if (!officer_name_matches(officer_name(o), record, edition, rules)) continue;
        if (found) return std::nullopt;
        found = o.id;
    }
    return found;
}

}  // namespace

// One edition compares the hanja name; the others compare the name from the rename table, if the
// officer has a row there, or else the officer's own name.
bool officer_name_matches(const OfficerName& officer, const rostr::RosterOfficer& record,
                          edition::EditionId edition, const RosterNameRules& rules) {
    std::string_view text = officer.name;
    if (edition == edition::EditionId::saltmarsh) {
        text = officer.hanja;
    } else if (auto row = std::ranges::find(rules.renamed, officer.id, &RosterNameRow::officer);
               row != rules.renamed.end()) {
        text = row->roster_name;
    }
    // An empty name matches nothing, otherwise an officer without a hanja name would pair with a
    // nameless record.
    if (text.empty() || text != record.name) return false;
    // For this one officer the name is not enough and the record's reading must agree as well.
    if (rules.reading && rules.reading->officer == officer.id)
        return record.reading == rules.reading->reading;
    return true;
}

// Picks abilities 2, 3 and 1, in that order, each capped at 100. Values of 70, 120 and 55 at
// positions 1, 2 and 3 give 100, 55 and 70.
std::array<std::uint32_t, 3> roster_stats(const rostr::RosterOfficer& record) {
    return {capped(record.abilities[2]), capped(record.abilities[3]), capped(record.abilities[1])};
}

ClassLookup build_class_lookup(const rostr::Roster& roster, const load::BaseGameData& chain,
                               edition::EditionId edition, const RosterNameRules& rules) {
    ClassLookup out;
    // Names and stats are stored for unmatched records too; only the officers table is limited to
    // clear matches.
    for (const rostr::RosterOfficer& r : roster.officers) {
        if (auto id = only_match(r, chain.officer_summaries, edition, rules))
            out.officers.emplace(r.index, std::string(*id));
        out.names.emplace(r.index, r.name);
        out.stats.emplace(r.index, roster_stats(r));
    }

    // The position in family_ids is the roster's class code. The first chain class of a family
    // wins, and a family without a class gets no entry, so a lookup by code can fail.
    for (std::size_t code = 0; code < family_ids.size(); ++code) {
        auto c = std::ranges::find(chain.classes, family_ids[code], &kestrel::pack::ClassDef::family);
        if (c != chain.classes.end()) out.classes.emplace(static_cast<std::uint8_t>(code), c->id);
    }

    struct Named {
        std::string_view id;
        std::string_view name;
    };
    // Both views point into chain, which outlives this local list.
    std::vector<Named> items;
    for (const load::ItemSummary& i : chain.item_summaries) {
        const std::string& name = edition == edition::EditionId::saltmarsh ? i.hanja : i.name;
        if (!name.empty()) items.push_back({i.id, name});
    }
    for (const rostr::RosterItem& r : roster.items) {
        auto first = std::ranges::find(items, std::string_view(r.name), &Named::name);
        if (first == items.end()) continue;
        // A second chain item of the same name makes the match ambiguous, so the roster item is
        // left out.
        if (std::ranges::find(std::next(first), items.end(), std::string_view(r.name), &Named::name) !=
            items.end())
            continue;
        out.items.emplace(r.index, std::string(first->id));
    }

    out.joiners.insert(chain.joinable_officers.begin(), chain.joinable_officers.end());

    // Covers only roster officers of the civilian class that found no chain officer, and keeps
    // their level with the class id. If the chain has no class for that code, the table stays
    // empty.
    if (auto civilian = out.classes.find(civilian_code); civilian != out.classes.end()) {
        for (const rostr::RosterOfficer& r : roster.officers) {
            if (r.class_ != civilian_code || out.officers.contains(r.index)) continue;
            out.civilians.emplace(r.index, CivilianClass{civilian->second, r.level});
        }
    }
    return out;
}

}  // namespace kestrel::import::pack
