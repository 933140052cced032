#pragma once

// The original names officers by their roster record, classes by a class code and items by an item
// number; the pack chain names them by ids. The lookup translates the one into the other for the
// officers and portraits steps and for the conversion of the original's chapters and battles.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/rostr/roster.hpp"
#include "kestrel/load/base_data.hpp"

namespace kestrel::import::pack {

// A chain officer as the name test sees him.
struct OfficerName {
    std::string_view id;
    std::string_view name;
    std::string_view hanja;
};

[[nodiscard]] inline OfficerName officer_name(const load::OfficerSummary& o) {
    return {o.id, o.name, o.hanja};
}
[[nodiscard]] inline OfficerName officer_name(const kestrel::pack::OfficerDef& o) {
    return {o.id, o.name, o.hanja};
}

// A chain officer whose name the roster writes otherwise than the chain.
struct RosterNameRow {
    std::string_view officer;
    std::string_view roster_name;  // as the roster's edition decodes it
};

// A chain officer whose name two roster records carry: only the one with this reading is his.
struct ReadingRule {
    std::string_view officer;
    std::string_view reading;  // the half-width text as the roster reads it
};

struct RosterNameRules {
    std::span<const RosterNameRow> renamed;
    std::optional<ReadingRule> reading;
};

// The base pack's cast is its own: the roster writes none of its names otherwise, and no two roster
// records carry one of them.
inline constexpr RosterNameRules shipped_name_rules{};

// Whether the roster record carries the officer's name: his hanja in the saltmarsh edition, otherwise
// his name (or the roster's spelling of it from `rules`). An empty name matches nothing.
[[nodiscard]] bool officer_name_matches(const OfficerName& officer, const rostr::RosterOfficer& record,
                                        edition::EditionId edition,
                                        const RosterNameRules& rules = shipped_name_rules);

// A roster officer's stats, each capped at 100.
struct RosterStats {
    std::uint32_t str = 0;
    std::uint32_t int_ = 0;
    std::uint32_t lead = 0;

    friend bool operator==(const RosterStats&, const RosterStats&) = default;
};

[[nodiscard]] RosterStats roster_stats(const rostr::RosterOfficer& record);

// A nameless civilian of the original: the chain's civilian class and the record's own level.
struct CivilianClass {
    std::string class_id;
    std::uint8_t level = 0;

    friend bool operator==(const CivilianClass&, const CivilianClass&) = default;
};

struct ClassLookup {
    std::map<std::uint16_t, std::string> officers;  // roster index -> the one chain officer of that name
    std::map<std::uint16_t, std::string> names;     // roster index -> roster name (possibly empty)
    std::map<std::uint16_t, RosterStats> stats;     // roster index -> capped stats
    std::map<std::uint8_t, std::string> classes;    // class code -> first chain class of its family
    std::map<std::uint8_t, std::string> items;      // roster item number -> the one chain item of that name
    std::set<std::string, std::less<>> joiners;     // chain officers that the chain's dramas have join
    std::map<std::uint16_t, CivilianClass> civilians;  // civilians of the roster who are no chain officer

    friend bool operator==(const ClassLookup&, const ClassLookup&) = default;
};

// Builds every part of the lookup; a chain that lacks what a part needs leaves that part empty.
[[nodiscard]] ClassLookup build_class_lookup(const rostr::Roster& roster, const load::BaseGameData& chain,
                                             edition::EditionId edition,
                                             const RosterNameRules& rules = shipped_name_rules);

}  // namespace kestrel::import::pack
