#pragma once

// A small pack built in code for the campaign tests: two class families with a promotion, equipment for
// each family and for all, camp items, and officers with their flags.

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign::testing {

inline pack::ClassDef class_def(std::string id, std::string family) {
    pack::ClassDef c;
    c.id = std::move(id);
    c.family = std::move(family);
    return c;
}

inline pack::ItemDef item_def(std::string id, pack::ItemKind kind, std::uint32_t price,
                              std::vector<std::string> families = {},
                              std::vector<variant::Effect> effects = {}) {
    pack::ItemDef i;
    i.id = std::move(id);
    i.kind = kind;
    i.price = price;
    i.families = std::move(families);
    i.effects = std::move(effects);
    return i;
}

inline pack::OfficerDef officer_def(std::string id, std::string class_id, std::uint32_t level) {
    pack::OfficerDef o;
    o.id = id;
    o.name = std::move(id);
    o.class_ = std::move(class_id);
    o.level = level;
    o.str = 70;
    o.int_ = 60;
    o.lead = 65;
    return o;
}

template <class T>
void put(load::ById<T>& map, T record) {
    auto id = record.id;
    map.insert_or_assign(std::move(id), std::move(record));
}

// Classes: infantry (foot, promoted to guard at level 20 with `seal`), guard (foot), cavalry (horse).
// Items: sword (foot weapon, 300), lance (horse weapon), axe (weapon for all), mail (armor for all),
// ring (foot accessory), herb (heals, 301), seal (promotes), manual (changes to cavalry), relic (price 0).
// Officers: hero (infantry 15, lord), friend (cavalry 5), monk (infantry 30, fixed class), lady (guard 3).
inline load::LoadedPack camp_pack() {
    using pack::ItemKind;
    load::LoadedPack p;
    p.rules.level_cap = 50;
    p.rules.gold_cap = 100000;
    auto infantry = class_def("infantry", "foot");
    infantry.promote = pack::Promotion{"guard", 20, "seal"};
    put(p.classes, std::move(infantry));
    put(p.classes, class_def("guard", "foot"));
    put(p.classes, class_def("cavalry", "horse"));
    put(p.items, item_def("sword", ItemKind::Weapon, 300, {"foot"}));
    put(p.items, item_def("lance", ItemKind::Weapon, 400, {"horse"}));
    put(p.items, item_def("axe", ItemKind::Weapon, 200));
    put(p.items, item_def("mail", ItemKind::Armor, 500));
    put(p.items, item_def("ring", ItemKind::Accessory, 800, {"foot", "guard_only"}));
    put(p.items,
        item_def("herb", ItemKind::Consumable, 301, {}, {variant::Effect{variant::Effect::Heal{30}}}));
    put(p.items,
        item_def("seal", ItemKind::Consumable, 1000, {}, {variant::Effect{variant::Effect::Promote{}}}));
    put(p.items, item_def("manual", ItemKind::Consumable, 1500, {},
                          {variant::Effect{variant::Effect::ChangeClass{"cavalry"}}}));
    put(p.items, item_def("relic", ItemKind::Weapon, 0));
    auto hero = officer_def("hero", "infantry", 15);
    hero.lord = true;
    hero.equip.weapon = "sword";
    put(p.officers, std::move(hero));
    put(p.officers, officer_def("friend", "cavalry", 5));
    auto monk = officer_def("monk", "infantry", 30);
    monk.fixed_class = true;
    put(p.officers, std::move(monk));
    put(p.officers, officer_def("lady", "guard", 3));
    return p;
}

// A state whose roster holds these officers of `pack` as it defines them.
inline CampaignState with_officers(const load::LoadedPack& pack, const std::vector<std::string>& ids) {
    CampaignState s;
    for (const auto& id : ids)
        s.roster.push_back(OfficerState::from_def(pack.officers.at(id)));
    return s;
}

// The error text of a failed operation; a success fails the test.
template <class T>
std::string error_text(const std::expected<T, CampError>& r) {
    if (r.has_value()) {
        ADD_FAILURE() << "the operation succeeded";
        return {};
    }
    return r.error().fmt();
}

}  // namespace kestrel::campaign::testing
