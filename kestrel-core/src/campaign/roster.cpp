/*
 * Changes who belongs to the army, their levels and what they wear. Levels granted to an officer
 * who has not joined wait in pending_growth until join_officer applies them. Equipment moves
 * between an officer's slots and the shared inventory. Errors are returned before the first
 * change, so a failed call leaves the state as it was.
 */
#include <algorithm>
#include <array>
#include <string>

#include "campaign/rules.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign {

std::expected<void, CampError> join_officer(CampaignState& state, const load::LoadedPack& pack,
                                            std::string_view officer) {
    // A copy: the caller may pass a key of the pending growth that this erases.
    const std::string id(officer);
    // An officer already in the roster just stops being away; his level and equipment stay, and no
    // second entry is made.
    if (auto* o = state.officer(id)) {
        o->away = false;
        return {};
    }
    auto def = pack.officers.find(id);
    if (def == pack.officers.end())
        return std::unexpected(CampError{CampError::UnknownOfficer{std::string(id)}});
    state.roster.push_back(OfficerState::from_def(def->second));
    auto pending = state.pending_growth.find(id);
    if (pending == state.pending_growth.end()) return {};
    // Taken out before the erase, which destroys the entry.
    const Growth growth = std::move(pending->second);
    state.pending_growth.erase(pending);
    // The class changes before the levels are granted. A class the pack does not know is dropped,
    // and the levels still count.
    if (growth.class_ && pack.classes.contains(*growth.class_)) state.change_class(pack, id, *growth.class_);
    // He is in the roster now, so this cannot fail.
    if (growth.levels > 0) (void)state.grant_levels(pack, id, growth.levels);
    return {};
}

std::expected<void, CampError> dismiss_officer(CampaignState& state, std::string_view officer) {
    // A copy: the caller may pass the id of the roster entry that this erases.
    const std::string id(officer);
    auto it = std::ranges::find(state.roster, id, &OfficerState::id);
    if (it == state.roster.end()) return detail::not_in_army(id);
    // Saved before the entry is erased, so that the filled slots can go back to the inventory.
    const Equipment equip = std::move(it->equip);
    state.roster.erase(it);
    for (const auto* slot : {&equip.weapon, &equip.armor, &equip.accessory})
        if (*slot) state.add_item(**slot, 1);
    std::erase(state.deployed, id);
    return {};
}

std::expected<void, CampError> CampaignState::grant_levels(const load::LoadedPack& pack, std::string_view id,
                                                           std::uint32_t levels) {
    const std::uint32_t cap = pack.rules.level_cap;
    // With cap 50, an officer at level 48 who is granted 5 ends at 50, and one at level 60 stays
    // at 60.
    if (auto* o = officer(id)) {
        // A level already above the cap is never lowered.
        o->level = std::max(o->level, std::min(detail::sat_add(o->level, levels), cap));
        return {};
    }
    if (!pack.officers.contains(id)) return detail::not_in_army(id);
    // try_emplace keeps growth that is already waiting, so repeated grants add up. The cap here
    // limits only the waiting sum; the final level is capped when he joins and this method runs
    // again.
    auto [growth, added] = pending_growth.try_emplace(std::string(id));
    growth->second.levels = std::min(detail::sat_add(growth->second.levels, levels), cap);
    return {};
}

std::expected<void, CampError> CampaignState::equip_item(const load::LoadedPack& pack, std::string_view id,
                                                         std::string_view item_id) {
    auto* o = officer(id);
    if (o == nullptr) return detail::not_in_army(id);
    const auto* item = pack.find_item(item_id);
    if (item == nullptr) return detail::unknown_item(item_id);
    auto* slot = detail::slot_of(o->equip, item->kind);
    if (slot == nullptr) return std::unexpected(CampError{CampError::NotEquipment{std::string(item_id)}});
    if (item_count(item_id) == 0) return detail::not_in_inventory(item_id);
    const auto family = detail::family_of(pack, o->class_);
    if (!detail::fits_family(*item, family))
        return std::unexpected(CampError{CampError::WrongFamily{std::string(item_id), std::string(family)}});
    // The new item leaves the inventory before the old one returns, so putting on the same item
    // again leaves its count unchanged.
    detail::lower_count(inventory, item_id, 1);
    auto previous = std::exchange(*slot, std::string(item_id));
    if (previous) add_item(*previous, 1);
    return {};
}

std::expected<void, CampError> CampaignState::unequip(std::string_view id, pack::ItemKind kind) {
    auto* o = officer(id);
    if (o == nullptr) return detail::not_in_army(id);
    auto* slot = detail::slot_of(o->equip, kind);
    // A kind without a slot is no error here, unlike in equip_item, and neither is a slot that is
    // already empty.
    if (slot == nullptr) return {};
    auto previous = std::exchange(*slot, std::nullopt);
    if (previous) add_item(*previous, 1);
    return {};
}

}  // namespace kestrel::campaign
