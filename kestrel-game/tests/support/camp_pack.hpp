#pragma once

// A small pack built in code for the camp tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::test {

template <class T>
void put(load::ById<T>& map, T record) {
    auto id = record.id;
    map.insert_or_assign(std::move(id), std::move(record));
}

inline pack::ItemDef camp_item(std::string id, std::string name, pack::ItemKind kind, std::uint32_t price,
                               std::vector<variant::Effect> effects = {}) {
    pack::ItemDef i;
    i.id = std::move(id);
    i.name = std::move(name);
    i.kind = kind;
    i.price = price;
    i.effects = std::move(effects);
    return i;
}

inline pack::OfficerDef camp_officer(std::string id, std::string name, std::string class_id,
                                     std::uint32_t level) {
    pack::OfficerDef o;
    o.id = std::move(id);
    o.name = std::move(name);
    o.class_ = std::move(class_id);
    o.level = level;
    return o;
}

// Classes: infantry 보병 (promoted to guard at level 20 with `seal`), guard 근위병, cavalry 기병.
// Items: sword 검 (weapon +20 %, 300), mail 갑옷 (armour +10 %, 500), boots 장화 (move +1, 1,500), herb 약초
// (heals, 25), seal 인장 and badge 휘장 (promote), manual 전술서 (changes to cavalry, price 0), relic 유물
// (weapon, price 0). Officers: hero 장군 (infantry 15, lord, with the sword), knight 기사 (cavalry 5), monk
// 승려 (infantry 30, fixed class), lady 부인 (guard 3).
inline load::LoadedPack camp_pack() {
    using pack::ItemKind;
    using variant::Effect;
    load::LoadedPack p;
    p.rules.level_cap = 50;
    p.rules.gold_cap = 100000;
    const std::pair<const char*, const char*> classes[] = {
        {"infantry", "보병"}, {"guard", "근위병"}, {"cavalry", "기병"}};
    for (const auto& [id, name] : classes) {
        pack::ClassDef c;
        c.id = id;
        c.name = name;
        c.family = c.id == "cavalry" ? "horse" : "foot";
        if (c.id == "infantry") c.promote = pack::Promotion{"guard", 20, "seal"};
        put(p.classes, std::move(c));
    }
    auto sword = camp_item("sword", "검", ItemKind::Weapon, 300);
    sword.atk_pct = 120;
    put(p.items, std::move(sword));
    auto mail = camp_item("mail", "갑옷", ItemKind::Armor, 500);
    mail.def_pct = 110;
    put(p.items, std::move(mail));
    auto boots = camp_item("boots", "장화", ItemKind::Accessory, 1500);
    boots.move_bonus = 1;
    put(p.items, std::move(boots));
    put(p.items, camp_item("herb", "약초", ItemKind::Consumable, 25, {Effect{Effect::Heal{30}}}));
    put(p.items, camp_item("seal", "인장", ItemKind::Consumable, 1000, {Effect{Effect::Promote{}}}));
    put(p.items, camp_item("badge", "휘장", ItemKind::Consumable, 800, {Effect{Effect::Promote{}}}));
    put(p.items,
        camp_item("manual", "전술서", ItemKind::Consumable, 0, {Effect{Effect::ChangeClass{"cavalry"}}}));
    put(p.items, camp_item("relic", "유물", ItemKind::Weapon, 0));
    auto hero = camp_officer("hero", "장군", "infantry", 15);
    hero.lord = true;
    hero.equip.weapon = "sword";
    put(p.officers, std::move(hero));
    put(p.officers, camp_officer("knight", "기사", "cavalry", 5));
    auto monk = camp_officer("monk", "승려", "infantry", 30);
    monk.fixed_class = true;
    put(p.officers, std::move(monk));
    put(p.officers, camp_officer("lady", "부인", "guard", 3));
    return p;
}

// A campaign whose roster holds these officers of `pack` as it defines them.
inline campaign::CampaignState camp_with(const load::LoadedPack& pack, const std::vector<std::string>& ids,
                                         campaign::ItemCounts inventory = {}) {
    campaign::CampaignState s;
    for (const auto& id : ids)
        s.roster.push_back(campaign::OfficerState::from_def(pack.officers.at(id)));
    s.inventory = std::move(inventory);
    s.gold = 10000;
    return s;
}

// `camp_pack` with three more officers, scout 척후 (infantry 2), archer 궁수 (cavalry 4) and sage 현자
// (guard 8), and the battle ford 여울 전투 at 북쪽 여울: at most 4 of 5 slots, monk required, lady barred,
// 20 turns, 12,345 gold.
inline load::LoadedPack camp_battle_pack() {
    load::LoadedPack p = camp_pack();
    put(p.officers, camp_officer("scout", "척후", "infantry", 2));
    put(p.officers, camp_officer("archer", "궁수", "cavalry", 4));
    put(p.officers, camp_officer("sage", "현자", "guard", 8));
    pack::BattleDef b;
    b.id = "ford";
    b.name = "여울 전투";
    b.location = "북쪽 여울";
    b.objective = "적장 무찌르기";
    b.turn_limit = 20;
    b.reward_gold = 12345;
    b.deploy.max = 4;
    b.deploy.slots = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    b.deploy.required = {"monk"};
    b.deploy.forbidden = {"lady"};
    put(p.battles, std::move(b));
    return p;
}

// Every officer of `camp_battle_pack` in the roster, archer away.
inline campaign::CampaignState camp_battle_campaign(const load::LoadedPack& pack) {
    campaign::CampaignState s =
        camp_with(pack, {"hero", "knight", "monk", "lady", "scout", "archer", "sage"});
    s.officer("archer")->away = true;
    return s;
}

}  // namespace kestrel::test
