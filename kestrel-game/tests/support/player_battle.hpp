#pragma once

// A small battle for the player's input: a 12 x 10 field of plain with a strip of sand, two soldiers and a
// mage on the player's side, two enemy soldiers, a treasure, battle items and strategies with cast rules.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/test_pack.hpp"

namespace kestrel::test {

inline pack::UnitSpawn player_spawn(variant::Side side, std::string name, std::string class_id,
                                    map::Pos pos) {
    pack::UnitSpawn u;
    u.side = side;
    u.name = std::move(name);
    u.class_ = std::move(class_id);
    u.level = 3;
    u.pos = pos;
    return u;
}

inline pack::StrategyDef player_strategy(std::string id, std::string name, std::int32_t mp,
                                         pack::TargetSide target, std::optional<std::string> element) {
    pack::StrategyDef s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.mp = mp;
    s.range = {variant::RangeSpec::Shape{"range20"}};
    s.target = target;
    s.element = std::move(element);
    if (target == pack::TargetSide::Ally)
        s.effects = {{variant::Effect::Heal{30}}};
    else
        s.effects = {{variant::Effect::Damage{30}}};
    return s;
}

// Units: 0 갑 (soldier, commander) at (2, 3), 1 을 (soldier) at (3, 3), 2 무 (mage) at (2, 4); enemies 3 병
// at (9, 7) and 4 정 at (10, 7). The last row (9 by default) is sand, where no element may be cast. A
// treasure of 100 gold lies on (4, 3). The mage knows "불꽃" (fire, enemies, 6 MP), "치유" (allies, 4 MP) and
// "대지진" (earth, 99 MP). A wider map keeps the same units in its top-left corner.
inline std::shared_ptr<load::LoadedPack> player_battle_pack(std::size_t width = 12, std::size_t height = 10) {
    auto pack = std::make_shared<load::LoadedPack>(small_pack());
    pack::TerrainDef plain;
    plain.id = "plain";
    plain.name = "평지";
    plain.cost = {{"foot", 1}};
    plain.elements = {"fire", "earth"};
    pack::TerrainDef sand;
    sand.id = "sand";
    sand.name = "모래";
    sand.cost = {{"foot", 1}};
    pack->terrain = {plain, sand};
    const auto add_class = [&](std::string id, std::string name, std::vector<pack::Learn> learns) {
        pack::ClassDef c;
        c.id = id;
        c.name = std::move(name);
        c.move = 3;
        c.move_type = "foot";
        c.range = {variant::RangeSpec::Shape{"adjacent4"}};
        c.hp = 100;
        c.atk = 30;
        c.def = 10;
        c.sprite = id;
        c.strategies = std::move(learns);
        pack->classes.emplace(id, std::move(c));
    };
    add_class("soldier", "보병", {});
    add_class("mage", "책사", {{1, "fire"}, {1, "mend"}, {2, "quake"}});
    pack->strategies.emplace("fire", player_strategy("fire", "불꽃", 6, pack::TargetSide::Enemy, "fire"));
    pack->strategies.emplace("mend",
                             player_strategy("mend", "치유", 4, pack::TargetSide::Ally, std::nullopt));
    pack->strategies.emplace("quake",
                             player_strategy("quake", "대지진", 99, pack::TargetSide::Enemy, "earth"));
    const auto add_item = [&](std::string id, std::string name, pack::ItemKind kind, bool battle_use,
                              std::optional<std::string> strategy) {
        pack::ItemDef item;
        item.id = id;
        item.name = std::move(name);
        item.kind = kind;
        item.battle_use = battle_use;
        item.strategy = std::move(strategy);
        if (!item.strategy) item.effects = {{variant::Effect::Heal{20}}};
        pack->items.emplace(id, std::move(item));
    };
    add_item("herb", "약초", pack::ItemKind::Consumable, true, std::nullopt);
    add_item("scroll", "화염 두루마리", pack::ItemKind::Consumable, true, "fire");
    add_item("salve", "고약", pack::ItemKind::Consumable, true, std::nullopt);
    add_item("tea", "차", pack::ItemKind::Consumable, false, std::nullopt);
    add_item("sword", "검", pack::ItemKind::Weapon, true, std::nullopt);
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.map.rows.clear();
    for (std::size_t i = 0; i + 1 < height; ++i)
        b1.map.rows += std::string(width, '.') + "\n";
    b1.map.rows += std::string(width, 's') + "\n";
    b1.map.legend = {{".", "plain"}, {"s", "sand"}};
    using variant::Side;
    b1.units = {player_spawn(Side::Player, "갑", "soldier", {2, 3}),
                player_spawn(Side::Player, "을", "soldier", {3, 3}),
                player_spawn(Side::Player, "무", "mage", {2, 4}),
                player_spawn(Side::Enemy, "병", "soldier", {9, 7}),
                player_spawn(Side::Enemy, "정", "soldier", {10, 7})};
    b1.turn_limit = 20;
    b1.units[0].commander = true;
    b1.units[2].stats = std::array<std::int32_t, 3>{20, 80, 40};  // 26 MP at level 3
    pack->rules.mp_cap = 200;
    pack->rules.morale_start = 80;  // well above the confusion line
    pack->rules.confuse_morale = 20;
    b1.treasures = {{{4, 3}, std::nullopt, 100}};
    return pack;
}

// The campaign of the small pack with its items: two herbs and a scroll for battle, a used-up salve, tea
// that is no battle item, a sword, and an item the pack lacks.
inline campaign::CampaignState player_battle_campaign() {
    campaign::CampaignState c = small_campaign();
    c.inventory = {{"herb", 2}, {"scroll", 1}, {"salve", 0}, {"tea", 3}, {"sword", 1}, {"gone", 1}};
    return c;
}

inline battle::BattleState player_battle_state(const load::LoadedPack& pack) {
    auto state = battle::setup_battle(pack, "b1", player_battle_campaign(), 7);
    if (!state) throw std::runtime_error(state.error().text());
    return std::move(*state);
}

}  // namespace kestrel::test
