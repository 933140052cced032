#pragma once

// Test side: what a player does at least at a camp, the same way on every route. The base campaign does it
// through the campaign's operations; the game's player does the same errands through the camp screens.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/item.hpp"

namespace kestrel::testing {

// One operation of the campaign that went through.
struct CampErrand {
    enum class Kind : std::uint8_t { Buy, Sell, Use, Equip };
    Kind kind = Kind::Buy;
    std::string item;
    std::string officer;  // of Use and Equip

    bool operator==(const CampErrand&) const = default;
};

namespace detail {

inline void upgrade(const load::LoadedPack& pack, campaign::CampaignState& campaign,
                    std::vector<CampErrand>& done, const std::string& officer_id, pack::ItemKind kind,
                    const std::vector<std::string>& shop) {
    const auto strength = [&](const pack::ItemDef& item) {
        return kind == pack::ItemKind::Weapon ? item.atk_pct : item.def_pct;
    };
    const auto& officer = *campaign.officer(officer_id);
    const auto cls = pack.classes.find(officer.class_);
    const std::string family = cls == pack.classes.end() ? std::string() : cls->second.family;
    const auto worn = kind == pack::ItemKind::Weapon ? officer.equip.weapon : officer.equip.armor;
    const auto* current = worn ? pack.find_item(*worn) : nullptr;
    const pack::ItemDef* best = nullptr;
    for (const auto& id : shop) {
        const auto* item = pack.find_item(id);
        if (item == nullptr || item->kind != kind || item->price == 0 || item->price > campaign.gold)
            continue;
        if (!item->families.empty() && std::ranges::find(item->families, family) == item->families.end())
            continue;
        if (strength(*item) <= (current ? strength(*current) : 0)) continue;
        if (best == nullptr || strength(*item) > strength(*best)) best = item;
    }
    if (best == nullptr) return;
    if (!campaign.buy_item(pack, best->id)) return;
    done.push_back({CampErrand::Kind::Buy, best->id, {}});
    if (!campaign.equip_item(pack, officer_id, best->id)) return;
    done.push_back({CampErrand::Kind::Equip, best->id, officer_id});
    if (worn && campaign.sell_item(pack, *worn)) done.push_back({CampErrand::Kind::Sell, *worn, {}});
}

}  // namespace detail

// Every officer due for a promotion gets it, with the item bought when the army lacks it; then, officer by
// officer, the strongest weapon and armour on sale that he may carry and the gold allows replace weaker
// ones, which are sold. The army sorties whole. The errands that went through, in order.
inline std::vector<CampErrand> outfit_army(const load::LoadedPack& pack, campaign::CampaignState& campaign,
                                           const std::vector<std::string>& shop) {
    std::vector<CampErrand> done;
    for (std::size_t i = 0; i < campaign.roster.size(); ++i) {
        const auto officer = campaign.roster[i];
        const auto cls = pack.classes.find(officer.class_);
        if (officer.away || cls == pack.classes.end() || !cls->second.promote) continue;
        const auto& promote = *cls->second.promote;
        if (officer.level < promote.level) continue;
        if (campaign.item_count(promote.item) == 0 && std::ranges::find(shop, promote.item) != shop.end() &&
            campaign.buy_item(pack, promote.item))
            done.push_back({CampErrand::Kind::Buy, promote.item, {}});
        if (campaign.item_count(promote.item) > 0 && campaign.use_camp_item(pack, officer.id, promote.item))
            done.push_back({CampErrand::Kind::Use, promote.item, officer.id});
    }
    for (std::size_t i = 0; i < campaign.roster.size(); ++i) {
        if (campaign.roster[i].away) continue;
        const std::string id = campaign.roster[i].id;
        detail::upgrade(pack, campaign, done, id, pack::ItemKind::Weapon, shop);
        detail::upgrade(pack, campaign, done, id, pack::ItemKind::Armor, shop);
    }
    return done;
}

}  // namespace kestrel::testing
