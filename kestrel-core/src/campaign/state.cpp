/*
 * Builds a new campaign from a pack and gives the basic access to its officers, items and gold.
 * new_game fills the roster, inventory and gold with the same lookups and helpers that other
 * operations use. edit_officer_stat and max_out_lord change officers in place and report through
 * an optional, which is empty when nothing was changed.
 */
#include "kestrel/campaign/state.hpp"

#include <algorithm>
#include <cstdint>

#include "campaign/rules.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign {

OfficerState OfficerState::from_def(const pack::OfficerDef& def) {
    return OfficerState{
        .id = def.id,
        .class_ = def.class_,
        .level = def.level,
        .exp = 0,
        .str = def.str,
        .int_ = def.int_,
        .lead = def.lead,
        .equip = def.equip,
        .away = false,
    };
}

CampaignState CampaignState::new_game(const load::LoadedPack& pack) {
    const auto& campaign = pack.campaign;
    CampaignState state;
    state.node = campaign.start;
    for (const auto& id : campaign.starting_officers) {
        auto def = pack.officers.find(id);
        // Ids the pack lacks are skipped, and so are repeated ones, which keeps a single roster
        // entry per officer.
        if (def == pack.officers.end() || state.officer(id) != nullptr) continue;
        state.roster.push_back(OfficerState::from_def(def->second));
    }
    for (const auto& [item, count] : campaign.starting_items) {
        if (!pack.items.contains(item)) continue;
        state.add_item(item, count);
    }
    // Adding to 0 puts the pack's value through the usual limits: starting gold of 500 under a cap
    // of 300 gives 300, and -50 gives 0.
    state.gold = detail::add_gold(0, campaign.starting_gold, pack.rules.gold_cap);
    return state;
}

const OfficerState* CampaignState::officer(std::string_view id) const {
    auto it = std::ranges::find(roster, id, &OfficerState::id);
    return it == roster.end() ? nullptr : &*it;
}

// The pointer leads into the roster, so do not keep it while officers are added or removed.
OfficerState* CampaignState::officer(std::string_view id) {
    auto it = std::ranges::find(roster, id, &OfficerState::id);
    return it == roster.end() ? nullptr : &*it;
}

std::uint32_t CampaignState::item_count(std::string_view item) const {
    auto it = inventory.find(item);
    return it == inventory.end() ? 0 : it->second;
}

void CampaignState::add_item(std::string_view item, std::uint32_t count) {
    // Without this return, a count of 0 would create an entry, while lower_count removes entries
    // that reach 0.
    if (count == 0) return;
    auto it = inventory.find(item);
    if (it == inventory.end()) {
        inventory.emplace(std::string(item), count);
    } else {
        it->second = detail::sat_add(it->second, count);
    }
}

std::vector<NewGameOption> CampaignState::options_in_force() const {
    std::vector<NewGameOption> options;
    if (difficulty == Difficulty::Easy) options.push_back(NewGameOption::Easy);
    if (difficulty == Difficulty::Hard) options.push_back(NewGameOption::Hard);
    if (free_edit) options.push_back(NewGameOption::FreeEdit);
    if (extended_rules) options.push_back(NewGameOption::Extended);
    return options;
}

// Needs free_edit, and returns the value that was really stored after limiting it to 1..=100: a
// request for 250 stores and returns 100, and -5 gives 1.
std::optional<std::uint32_t> CampaignState::edit_officer_stat(std::string_view id, OfficerStat stat,
                                                              std::int32_t value) {
    if (!free_edit) return std::nullopt;
    auto* o = officer(id);
    if (o == nullptr) return std::nullopt;
    const std::int32_t stored = std::min(std::max(value, std::int32_t{1}), std::int32_t{100});
    switch (stat) {
        case OfficerStat::Str:
            o->str = stored;
            break;
        case OfficerStat::Int:
            o->int_ = stored;
            break;
        case OfficerStat::Lead:
            o->lead = stored;
            break;
    }
    return static_cast<std::uint32_t>(stored);
}

std::optional<std::string> CampaignState::max_out_lord(const load::LoadedPack& pack) {
    if (roster.empty() || pack.officers.empty()) return std::nullopt;
    // Takes the first officer in roster order whose pack definition is marked as lord.
    auto lord = std::ranges::find_if(roster, [&](const OfficerState& o) {
        auto def = pack.officers.find(o.id);
        return def != pack.officers.end() && def->second.lord;
    });
    if (lord == roster.end()) return std::nullopt;
    // A level already above level_cap is kept, whereas the stats below are set to 100 whatever
    // they were.
    lord->level = std::max(lord->level, pack.rules.level_cap);
    lord->exp = 0;
    lord->str = 100;
    lord->int_ = 100;
    lord->lead = 100;
    gold = detail::add_gold(gold, 10000, pack.rules.gold_cap);
    return lord->id;
}

}  // namespace kestrel::campaign
