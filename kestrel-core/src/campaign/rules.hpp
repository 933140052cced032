#pragma once

// Arithmetic and pack lookups that several campaign operations share.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::campaign::detail {

using util::sat_add;

// Gold after adding `amount`, kept within 0 ..= max(cap, 0); a cap below 0 allows no gold at all.
constexpr std::int64_t add_gold(std::int64_t gold, std::int64_t amount, std::int64_t cap) {
    return std::min(std::max(sat_add(gold, amount), std::int64_t{0}), std::max(cap, std::int64_t{0}));
}

// Lowers the count by `n`; an entry that would reach 0 or less is removed.
inline void lower_count(ItemCounts& inventory, std::string_view item, std::uint32_t n) {
    auto it = inventory.find(item);
    if (it == inventory.end()) return;
    if (it->second > n) {
        it->second -= n;
    } else {
        inventory.erase(it);
    }
}

// The family of a class of the pack; the empty text for a class the pack lacks.
inline std::string_view family_of(const load::LoadedPack& pack, std::string_view class_id) {
    auto it = pack.classes.find(class_id);
    return it == pack.classes.end() ? std::string_view{} : std::string_view{it->second.family};
}

// An item with no family list fits every family.
inline bool fits_family(const pack::ItemDef& item, std::string_view family) {
    return item.families.empty() || std::ranges::find(item.families, family) != item.families.end();
}

// The equipment slot an item kind names; none for a consumable.
inline std::optional<std::string>* slot_of(Equipment& equip, pack::ItemKind kind) {
    switch (kind) {
        case pack::ItemKind::Weapon:
            return &equip.weapon;
        case pack::ItemKind::Armor:
            return &equip.armor;
        case pack::ItemKind::Accessory:
            return &equip.accessory;
        case pack::ItemKind::Consumable:
            break;
    }
    return nullptr;
}

inline std::unexpected<CampError> not_in_army(std::string_view officer) {
    return std::unexpected(CampError{CampError::NotInArmy{std::string(officer)}});
}
inline std::unexpected<CampError> unknown_item(std::string_view item) {
    return std::unexpected(CampError{CampError::UnknownItem{std::string(item)}});
}
inline std::unexpected<CampError> not_in_inventory(std::string_view item) {
    return std::unexpected(CampError{CampError::NotInInventory{std::string(item)}});
}

}  // namespace kestrel::campaign::detail
