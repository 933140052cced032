#pragma once

// The original names officers by their roster record, classes by a class code and items by an item
// number; the pack chain names them by ids. These build the lookup that translates the one into the
// other for the officers and portraits steps and for the conversion of the original's chapters and
// battles.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kestrel/import/edition/identify.hpp"
#include "kestrel/import/pack/class_lookup.hpp"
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

// A roster officer's [str, int, lead], each capped at 100.
[[nodiscard]] std::array<std::uint32_t, 3> roster_stats(const rostr::RosterOfficer& record);

// Builds every part of the lookup; a chain that lacks what a part needs leaves that part empty.
[[nodiscard]] ClassLookup build_class_lookup(const rostr::Roster& roster, const load::BaseGameData& chain,
                                             edition::EditionId edition,
                                             const RosterNameRules& rules = shipped_name_rules);

}  // namespace kestrel::import::pack
