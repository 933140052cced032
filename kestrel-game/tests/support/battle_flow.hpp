#pragma once

// A small battle for the flow tests: a 12 x 10 field of plain, a lord and an archer against two enemies,
// played on the test app through the screen's own update.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::test {

inline pack::UnitSpawn flow_spawn(variant::Side side, std::optional<std::string> name, map::Pos pos) {
    pack::UnitSpawn u;
    u.side = side;
    u.name = std::move(name);
    u.class_ = "soldier";
    u.level = 3;
    u.pos = pos;
    return u;
}

// The small pack with its battle b1 on a 12 x 10 field of plain and a "soldier" class (foot, move 4,
// 100 troops); b1 has no units yet.
inline std::shared_ptr<load::LoadedPack> plain_field_pack() {
    auto pack = std::make_shared<load::LoadedPack>(small_pack());
    pack::TerrainDef plain;
    plain.id = "plain";
    plain.cost = {{"foot", 1}};
    pack->terrain.push_back(plain);
    pack::ClassDef soldier;
    soldier.id = "soldier";
    soldier.move = 4;
    soldier.move_type = "foot";
    soldier.hp = 100;
    soldier.name = "보병";
    soldier.sprite = "foot";
    pack->classes.emplace(soldier.id, soldier);
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.map.rows.clear();
    for (int i = 0; i < 10; ++i)
        b1.map.rows += "............\n";
    b1.map.legend = {{".", "plain"}};
    return pack;
}

// The small pack whose battle b1 holds: 0 레온 (the lord, officer hero) at (2, 3); 1 궁수 (tag "archer")
// at (3, 3); 2 병사3 (enemy, tag "e3") at (9, 7); 3 미라 (enemy, officer aide, tag "boss") at (10, 7).
inline std::shared_ptr<load::LoadedPack> flow_pack() {
    auto pack = plain_field_pack();
    pack->officers.at("hero").lord = true;
    pack->officers.at("hero").class_ = "soldier";
    pack->officers.at("aide").class_ = "soldier";
    pack->classes.at("soldier").range = {variant::RangeSpec::Offsets{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}};
    pack::BattleDef& b1 = pack->battles.at("b1");
    pack::UnitSpawn lord = flow_spawn(variant::Side::Player, std::nullopt, {2, 3});
    lord.officer = "hero";
    lord.class_.reset();
    pack::UnitSpawn archer = flow_spawn(variant::Side::Player, "궁수", {3, 3});
    archer.tag = "archer";
    pack::UnitSpawn e3 = flow_spawn(variant::Side::Enemy, "병사3", {9, 7});
    e3.tag = "e3";
    pack::UnitSpawn boss = flow_spawn(variant::Side::Enemy, std::nullopt, {10, 7});
    boss.officer = "aide";
    boss.tag = "boss";
    b1.units = {lord, archer, e3, boss};
    b1.victory = {{variant::Condition::DefeatAll{}}};
    b1.turn_limit = 30;
    return pack;
}

// A test app holding `flow_pack` and the small campaign.
class BattleFlowFixture {
  public:
    explicit BattleFlowFixture(std::shared_ptr<load::LoadedPack> pack = flow_pack()) {
        t.app().game() = std::move(pack);
        t.app().campaign() = small_campaign();
    }

    std::unique_ptr<game::battle_screen::BattleScreen> start() {
        game::ScreenPtr screen = game::battle_screen::BattleScreen::start_from_campaign(
            game::battle_screen::battle_context(t.app().context()), "b1", [] { return 7; });
        auto* battle = dynamic_cast<game::battle_screen::BattleScreen*>(screen.get());
        if (battle == nullptr) throw std::runtime_error("no battle screen: " + std::string(screen->name()));
        static_cast<void>(screen.release());
        return std::unique_ptr<game::battle_screen::BattleScreen>(battle);
    }

    // b1 as set up, changed by `change` and resumed as a save would resume it.
    std::unique_ptr<game::battle_screen::BattleScreen> resume(
        const std::function<void(battle::BattleState&)>& change = {}, std::vector<std::string> pending = {},
        std::optional<save::SceneResume> scene = std::nullopt) {
        auto state = battle::setup_battle(*t.app().game(), "b1", *t.app().campaign(), 7);
        if (!state) throw std::runtime_error("b1 cannot be set up");
        if (change) change(*state);
        game::ScreenPtr screen = game::battle_screen::BattleScreen::resume_saved(
            game::battle_screen::battle_context(t.app().context()), std::move(*state), std::move(scene),
            std::move(pending), std::nullopt);
        auto* battle = dynamic_cast<game::battle_screen::BattleScreen*>(screen.get());
        if (battle == nullptr) throw std::runtime_error("no battle screen: " + std::string(screen->name()));
        static_cast<void>(screen.release());
        return std::unique_ptr<game::battle_screen::BattleScreen>(battle);
    }

    // One update of a screen kept off the stack, with this frame's input.
    game::ScreenRequest frame(game::battle_screen::BattleScreen& screen, float dt, game::Input input = {}) {
        t.app().dt() = dt;
        t.app().time() += dt;
        t.app().input() = input;
        return screen.update(t.app().context());
    }

    TestApp t;
};

inline game::Input confirm_input() {
    game::Input in;
    in.confirm = true;
    return in;
}

}  // namespace kestrel::test
