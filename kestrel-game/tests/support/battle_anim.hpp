/*
 * Builds fixed data for animation tests and turns their results into plain strings. The battle
 * state, the pack and the effect table are separate values tied together only by ids: a unit's
 * class id looks up a class, an item's strategy id a strategy, and a strategy's fx an effect
 * definition, so renaming an id in one builder means renaming it in the others. The text helpers
 * flatten requests and floating texts, in order, so that a test can compare whole lists of
 * strings.
 */
#pragma once

// A small battle for the animation tests: four units on a row, a pack with the classes, strategies and
// items they name, and effect definitions of known lengths.

#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/state.hpp"
#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::test {

using game::battle_screen::AnimRequest;
using game::battle_screen::AnimRequests;
using game::battle_screen::AnimStep;
using game::battle_screen::FxDefs;

// 0 황충 (player, spear) at (2, 2); 1 마초 (enemy, bow) at (3, 2); 2 조운 (enemy, spear) at (5, 2);
// 3 여포 (ally, hidden, cavalry) at (4, 6).
inline battle::BattleState anim_state() {
    battle::BattleState state;
    state.turn = 3;
    state.turn_limit = 20;
    state.phase = battle::Side::Player;
    state.gold_found = 50;
    const auto add = [&](std::string name, battle::Side side, std::string class_id, battle::Pos pos,
                         std::int32_t hp, std::int32_t max_hp) {
        battle::Unit u;
        // The id is the unit's index, taken before the push, so the order of the add calls below
        // fixes the ids: the third call gets 2.
        u.id = state.units.size();
        u.name = std::move(name);
        u.side = side;
        u.class_ = std::move(class_id);
        u.pos = pos;
        u.hp = hp;
        u.max_hp = max_hp;
        u.mp = 20;
        u.max_mp = 30;
        u.morale = 80;
        u.level = 5;
        u.exp = 40;
        u.state = battle::UnitState::Active;
        state.units.push_back(std::move(u));
    };
    add("황충", battle::Side::Player, "spear", {2, 2}, 1000, 1000);
    add("마초", battle::Side::Enemy, "bow", {3, 2}, 150, 200);
    add("조운", battle::Side::Enemy, "spear", {5, 2}, 400, 500);
    add("여포", battle::Side::Ally, "cavalry", {4, 6}, 300, 300);
    // add makes units Active, so the hidden one is changed afterwards by its index; inserting a
    // unit before it would shift that index.
    state.units[3].state = battle::UnitState::Hidden;
    return state;
}

inline load::LoadedPack anim_pack() {
    load::LoadedPack pack;
    const auto add_class = [&](std::string id, std::string name, std::string family) {
        pack::ClassDef c;
        // Copied, not moved, because id is still needed as the map key below.
        c.id = id;
        c.name = std::move(name);
        c.family = std::move(family);
        pack.classes.emplace(std::move(id), std::move(c));
    };
    add_class("spear", "창병", "infantry");
    add_class("bow", "궁병", "archer");
    add_class("halberd", "극병", "infantry");

    const auto add_strategy = [&](std::string id, std::string name, std::int32_t mp, std::string fx,
                                  std::vector<variant::Effect> effects) {
        pack::StrategyDef s;
        s.id = id;
        s.name = std::move(name);
        s.mp = mp;
        s.fx = std::move(fx);
        s.effects = std::move(effects);
        pack.strategies.emplace(std::move(id), std::move(s));
    };
    add_strategy("fire", "화계", 6, "fire", {{variant::Effect::Damage{10}}});
    // anim_fx has no definition of this fx name, so this strategy names an effect that cannot be
    // found there, unlike fire, which leads to one of 2.0 s.
    add_strategy("rockfall", "낙석", 8, "rock_undefined", {{variant::Effect::Damage{12}}});
    add_strategy("rally", "고무", 4, "", {{variant::Effect::Morale{10}}});
    add_strategy("cheer", "격려", 3, "morale_up", {{variant::Effect::Morale{10}}});
    // Edge values together: a cost below zero, an empty fx name and no effects.
    add_strategy("free", "무상", -5, "", {});

    const auto add_item = [&](std::string id, std::string name, std::optional<std::string> strategy) {
        pack::ItemDef i;
        i.id = id;
        i.name = std::move(name);
        i.strategy = std::move(strategy);
        pack.items.emplace(std::move(id), std::move(i));
    };
    add_item("bean", "콩", std::nullopt);
    // The one item here that names a strategy; its id fire leads to the 화계 strategy and through
    // that to the fire effect.
    add_item("scroll", "화계서", "fire");
    add_item("sword", "칼", std::nullopt);
    return pack;
}

// fire 2.0 s, slash 0.2 s, confuse 0.5 s, heal 0.5 s, levelup 1.0 s, morale_up 0.5 s, morale_down 0.5 s,
// arrow 0.25 s; still: fps 0.
inline FxDefs anim_fx() {
    FxDefs defs;
    // A definition's length is frames divided by fps: arrow has 2 frames at 8 a second, so 2 / 8 =
    // 0.25 s.
    const auto add = [&](std::string id, std::uint32_t frames, float fps) {
        pack::FxDef def;
        def.frames = frames;
        def.fps = fps;
        defs.emplace(std::move(id), def);
    };
    add("fire", 10, 5);
    add("slash", 4, 20);
    add("confuse", 6, 12);
    add("heal", 5, 10);
    add("levelup", 10, 10);
    add("morale_up", 5, 10);
    add("morale_down", 5, 10);
    add("arrow", 2, 8);
    // With fps 0 the division frames / fps has no finite result, so code that works out a length
    // has to treat this entry apart from the others.
    add("still", 3, 0);
    return defs;
}

inline AnimStep anim_step(AnimStep::Kind kind) {
    AnimStep step;
    step.kind = std::move(kind);
    return step;
}

// One request as a short line: "cue hit", "follow 3,2", "center 4,6", "phase enemy", "ended victory",
// "drama intro", "drama intro +terrain", "terrain 1,1".
inline std::string request_text(const AnimRequest& request) {
    using R = AnimRequest;
    struct Visitor {
        std::string operator()(const R::Cue& r) const { return "cue " + r.name; }
        std::string operator()(const R::Follow& r) const {
            return fmt::format("follow {},{}", r.cell.x, r.cell.y);
        }
        std::string operator()(const R::Center& r) const {
            return fmt::format("center {},{}", r.cell.x, r.cell.y);
        }
        std::string operator()(const R::PhaseStarted& r) const {
            return std::string("phase ") + std::string(variant::kSideTexts[static_cast<int>(r.side)]);
        }
        std::string operator()(const R::BattleEnded& r) const {
            return r.victory ? "ended victory" : "ended defeat";
        }
        std::string operator()(const R::Drama& r) const {
            return "drama " + r.scene + (r.terrain ? " +terrain" : "");
        }
        std::string operator()(const R::TerrainChanged& r) const {
            return fmt::format("terrain {},{}", r.cell.x, r.cell.y);
        }
    };
    // std::visit needs an overload for each alternative, so a new kind of request fails to compile
    // until Visitor can turn it into text.
    return std::visit(Visitor{}, request.value);
}

inline std::vector<std::string> request_texts(const AnimRequests& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests)
        out.push_back(request_text(r));
    return out;
}

// The texts of the visuals' floating texts, in order.
inline std::vector<std::string> floating_texts(const game::battle_screen::BattleVisuals& visuals) {
    std::vector<std::string> out;
    for (const auto& t : visuals.texts)
        out.push_back(t.text);
    return out;
}

}  // namespace kestrel::test
