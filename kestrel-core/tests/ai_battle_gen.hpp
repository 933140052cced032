/*
 * Builds a rule pack, lays out a random battle in it and lets the AI fight it out.
 * `generated_pack` makes a pack with a bare battle record, `generated_battle` fills in that record
 * and returns the matching state, and `play_ai_battle` then plays that state against the same
 * pack. State and pack belong together: generating another battle into the pack rewrites the
 * record, so an earlier state should be played out first.
 */
#pragma once

// Battles made up from a seed for the AI's tests and benchmarks: a pack built in code (melee and ranged
// classes, casters with eight damaging strategies of wide areas, a healing herb), a random map and two
// armies, and a driver that lets the AI play every side until the battle ends. No test framework here:
// the benchmarks include it too.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/battle/phase.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle::testing {

// Key of the one battle record in the pack. The state carries the same id, and `generated_battle`
// looks the record up with `at`, which throws if the pack has none.
inline constexpr const char* kGeneratedBattle = "generated";

// `original_formulas` changes nothing but the strategy formulas set near the end; terrain, classes
// and items are the same either way.
inline load::LoadedPack generated_pack(bool original_formulas) {
    load::LoadedPack pack;
    // A cost of 0 means no entry at all for that way of moving: hill has none for horse, and river
    // has none for either.
    const auto terrain = [](std::string id, std::int32_t defense, std::int32_t heal, std::uint8_t foot,
                            std::uint8_t horse, std::vector<std::string> elements) {
        pack::TerrainDef t;
        t.id = std::move(id);
        t.name = t.id;
        t.defense = defense;
        t.heal_hp = heal;
        if (foot > 0) t.cost.emplace("foot", foot);
        if (horse > 0) t.cost.emplace("horse", horse);
        t.elements = std::move(elements);
        return t;
    };
    // `generated_battle` lists the same five ids in the same order as its tile numbers, and picks
    // starting cells by those numbers.
    pack.terrain = {terrain("plain", 0, 0, 1, 1, {"fire", "water"}), terrain("forest", 20, 0, 2, 3, {"fire"}),
                    terrain("hill", 30, 0, 3, 0, {}), terrain("village", 10, 10, 1, 1, {"fire"}),
                    terrain("river", 0, 0, 0, 0, {"water"})};
    // Index 1 is forest, so the boost would move to another terrain if the list above were
    // reordered.
    pack.terrain[1].boost = {"fire"};

    const auto shape = [](const char* name) { return variant::RangeSpec{variant::RangeSpec::Shape{name}}; };
    const auto damage = [](std::int32_t power) { return variant::Effect{variant::Effect::Damage{power}}; };
    // The id is copied into the definition first, and moved into the map key only in the last
    // statement. The target defaults to the enemy side, so supporting strategies have to pass
    // Ally.
    const auto strategy = [&](std::string id, std::int32_t mp, const char* range, pack::Area area,
                              std::optional<std::string> element, std::vector<variant::Effect> effects,
                              pack::TargetSide target = pack::TargetSide::Enemy) {
        pack::StrategyDef s;
        s.id = id;
        s.name = id;
        s.mp = mp;
        s.range = shape(range);
        s.area = area;
        s.target = target;
        s.element = std::move(element);
        s.effects = std::move(effects);
        pack.strategies.emplace(std::move(id), std::move(s));
    };
    using A = pack::Area;
    // The elements used here, fire and water, are the names found in the terrain lists above; hill
    // lists neither.
    strategy("blaze", 8, "range28", A::Cross, "fire", {damage(40)});
    strategy("tempest", 12, "range28", A::AllInRange, std::nullopt, {damage(25)});
    strategy("deluge", 8, "range20", A::Cross, "water", {damage(35)});
    strategy("quake", 10, "range20", A::AllInRange, std::nullopt, {damage(30)});
    strategy("volley", 6, "range28", A::Cross, std::nullopt, {damage(30)});
    strategy("thunder", 10, "range12", A::Cross, std::nullopt, {damage(45)});
    strategy("sandstorm", 7, "range28", A::Cross, std::nullopt,
             {damage(20), variant::Effect{variant::Effect::Morale{-10}}});
    strategy("hex", 6, "range20", A::Single, std::nullopt,
             {damage(20), variant::Effect{variant::Effect::Status{variant::StatusKind::Confused, 2}}});
    strategy("mend", 4, "range8", A::Single, std::nullopt, {variant::Effect{variant::Effect::Heal{40}}},
             pack::TargetSide::Ally);
    strategy("rally", 5, "range12", A::AllInRange, std::nullopt,
             {variant::Effect{variant::Effect::Morale{15}}}, pack::TargetSide::Ally);

    // `melee` sets both counter flags together, so a class here either counters and provokes
    // counters or does neither. `generated_battle` repeats the 120 hit points and the growth of 12
    // in its own formula, so change them in both places.
    const auto cls = [&](std::string id, std::string family, std::uint8_t move, std::string move_type,
                         const char* range, std::int32_t atk, std::int32_t def, bool melee,
                         std::vector<pack::Learn> learns = {}) {
        pack::ClassDef c;
        c.id = id;
        c.name = id;
        c.family = std::move(family);
        c.move = move;
        c.move_type = std::move(move_type);
        c.range = shape(range);
        c.atk = atk;
        c.def = def;
        c.hp = 120;
        c.hp_growth = 12;
        c.can_counter = melee;
        c.provokes_counter = melee;
        c.strategies = std::move(learns);
        pack.classes.emplace(std::move(id), std::move(c));
    };
    cls("infantry", "foot", 5, "foot", "adjacent4", 55, 50, true);
    cls("cavalry", "horse", 7, "horse", "adjacent4", 65, 40, true);
    cls("archer", "bow", 4, "foot", "crossbow", 50, 30, false);
    cls("catapult", "siege", 3, "foot", "catapult", 60, 20, false);
    // Each of the ten strategies defined above appears here once, and the ids must match theirs.
    cls("sage", "mystic", 4, "foot", "adjacent4", 30, 30, false,
        {{1, "volley"},
         {1, "mend"},
         {2, "blaze"},
         {3, "deluge"},
         {4, "hex"},
         {5, "sandstorm"},
         {6, "thunder"},
         {7, "quake"},
         {8, "tempest"},
         {3, "rally"}});
    pack.classes.at("sage").strategy_guard = true;
    // Derived from the finished class map, so it has to come after the last `cls` call.
    pack.class_lines = load::build_class_lines(pack.classes);

    // The id is also the one `generated_battle` puts in the inventory.
    pack::ItemDef herb;
    herb.id = "herb";
    herb.name = "herb";
    herb.kind = pack::ItemKind::Consumable;
    herb.battle_use = true;
    herb.effects = {variant::Effect{variant::Effect::Heal{50}}};
    pack.items.emplace(herb.id, herb);

    auto& r = pack.rules;
    r.level_cap = 30;
    r.exp_per_level = 100;
    r.mp_cap = 200;
    r.morale_start = 80;
    r.morale_loss_pct = 50;
    r.confuse_morale = 20;
    r.exp_attack = {{0, 8}};
    r.exp_kill = {{0, 30}};
    r.exp_support = 6;
    r.counter_divisor = 120;
    r.counter_damage_pct = 50;
    r.weather = {6, 3, 1};
    // The keys are class families, not ways of moving: the archer's family is bow although it
    // moves as foot.
    r.affinity["horse"]["foot"] = 80;
    r.affinity["bow"]["horse"] = 70;
    r.strategy_formulas =
        original_formulas ? pack::StrategyFormulas::Original : pack::StrategyFormulas::Engine;

    // Only a placeholder: `generated_battle` replaces the victory conditions, turn limit and
    // events.
    pack::BattleDef b;
    b.id = kGeneratedBattle;
    b.name = "generated";
    b.victory = {variant::Condition{variant::Condition::DefeatAll{}}};
    pack.battles.emplace(b.id, std::move(b));
    return pack;
}

// Width and height must be above 0, since they serve as bounds for random draws.
struct GenShape {
    std::int32_t width = 12;
    std::int32_t height = 12;
    std::uint32_t players = 4;
    std::uint32_t allies = 0;
    std::uint32_t enemies = 5;
    std::uint32_t turn_limit = 10;
    bool varied_modes = true;  // modes, lords, goal points and targets; else every unit aggressive
    bool mingled = false;      // both armies spread over the whole map; else each in its own third
};

// The benchmarks' big battle: 48 x 48 cells, 30 player and 40 enemy units, every one aggressive.
inline GenShape big_battle_shape(bool mingled = false) {
    GenShape g;
    g.width = 48;
    g.height = 48;
    g.players = 30;
    g.enemies = 40;
    g.turn_limit = 30;
    g.varied_modes = false;
    g.mingled = mingled;
    return g;
}

// The state, and the battle record it is played under (written into `pack`).
inline BattleState generated_battle(load::LoadedPack& pack, std::uint64_t seed, const GenShape& shape) {
    // This generator lays out the battle, while `s.rng` below, started from the plain seed, is the
    // one the battle is played with. The product wraps as unsigned, and the 1 added makes seed 0
    // start from 1. Every draw shifts the ones after it, so adding or moving one changes the
    // battle a seed gives.
    Rng rng{seed * 0x2545F4914F6CDD1Du + 1};
    const auto chance = [&](std::uint32_t pct) { return rng.below(100) < pct; };
    BattleState s;
    s.battle_id = kGeneratedBattle;
    s.turn = 1;
    s.turn_limit = shape.turn_limit;
    s.rng = Rng{seed};
    s.weather = static_cast<Weather>(rng.below(3));
    s.extended_rules = chance(50);
    s.map.width = shape.width;
    s.map.height = shape.height;
    // Tiles hold indexes into this list.
    s.map.terrain_ids = {"plain", "forest", "hill", "village", "river"};
    for (std::int32_t i = 0; i < shape.width * shape.height; ++i) {
        const auto roll = rng.below(100);
        // The bounds are running totals, giving 58% plain, 16% forest, 10% hill, 6% village and
        // 10% river; a roll of 83 is a hill.
        s.map.tiles.push_back(static_cast<std::uint16_t>(roll < 58   ? 0
                                                         : roll < 74 ? 1
                                                         : roll < 84 ? 2
                                                         : roll < 90 ? 3
                                                                     : 4));
    }
    s.inventory = {{"herb", 3}};

    std::vector<bool> taken(s.map.tiles.size(), false);
    // Draws a free cell with x from `x_lo` up to but not including `x_hi`, which must therefore be
    // larger, and any y. Cells are numbered row by row: on a map 12 wide, (3, 2) is 27.
    const auto place = [&](std::int32_t x_lo, std::int32_t x_hi) -> Pos {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const auto x =
                x_lo + static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(x_hi - x_lo)));
            const auto y = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(shape.height)));
            const auto i = static_cast<std::size_t>(x + y * shape.width);
            if (taken[i] || s.map.tiles[i] >= 2) continue;  // plain, forest: every class can stand there
            taken[i] = true;
            return {x, y};
        }
        return {x_lo, 0};
    };
    static constexpr const char* kClasses[] = {"infantry", "cavalry", "archer", "catapult", "sage"};
    // Aggressive is listed three times to make it three times as likely as any other mode. The
    // draw below uses the literal 10, so keep it equal to the length.
    static constexpr AiMode kModes[] = {
        AiMode::Aggressive, AiMode::Aggressive, AiMode::Aggressive, AiMode::Defensive, AiMode::Hold,
        AiMode::Guard,      AiMode::Target,     AiMode::Advance,    AiMode::Flee,      AiMode::March};
    const auto add = [&](Side side, std::int32_t x_lo, std::int32_t x_hi) {
        Unit u;
        // The id is the unit's index in `s.units`, and `play_ai_phase` relies on that, so units
        // may only be appended. Names and tags are built from it too.
        u.id = s.units.size();
        u.side = side;
        u.name = "u" + std::to_string(u.id);
        u.tag = "t" + std::to_string(u.id);
        u.class_ = kClasses[rng.below(5)];
        u.level = 1 + rng.below(10);
        u.str = 30 + static_cast<std::int32_t>(rng.below(60));
        u.int_ = 30 + static_cast<std::int32_t>(rng.below(60));
        u.lead = 30 + static_cast<std::int32_t>(rng.below(60));
        // The class figures again: 120 at level 1, 228 at level 10.
        u.max_hp = 120 + 12 * static_cast<std::int32_t>(u.level - 1);
        // Wounds take less than half: with a maximum of 120 the draw is 0 to 59, leaving 61 to
        // 120.
        u.hp = u.max_hp - static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(u.max_hp / 2)));
        // Only a sage makes this draw, so the class picked also affects the draws that follow.
        u.max_mp = u.class_ == "sage" ? 30 + static_cast<std::int32_t>(rng.below(40)) : 0;
        u.mp = u.max_mp;
        u.morale = 50 + static_cast<std::int32_t>(rng.below(51));
        u.pos = place(x_lo, x_hi);
        u.state = UnitState::Active;
        if (shape.varied_modes) {
            u.ai = kModes[rng.below(10)];
            // The braces fix the order of the two draws, x before y, which a call's parentheses
            // would not.
            if (chance(40))
                u.ai_pos =
                    Pos{static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(shape.width))),
                        static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(shape.height)))};
            u.commander = chance(15);
        }
        s.units.push_back(std::move(u));
    };
    // On a map 12 wide a third is 4, so the player's side starts in columns 0 to 3 and the enemy
    // in 8 to 11. The minimum of 1 keeps the range from being empty on maps narrower than 3.
    const std::int32_t third = std::max(shape.width / 3, 1);
    const std::int32_t own_hi = shape.mingled ? shape.width : third;
    const std::int32_t foe_lo = shape.mingled ? 0 : shape.width - third;
    // The order of these loops gives each side one unbroken run of ids: players, then allies, then
    // enemies. The choice of lords below depends on it.
    for (std::uint32_t i = 0; i < shape.players; ++i)
        add(Side::Player, 0, own_hi);
    for (std::uint32_t i = 0; i < shape.allies; ++i)
        add(Side::Ally, 0, own_hi);
    for (std::uint32_t i = 0; i < shape.enemies; ++i)
        add(Side::Enemy, foe_lo, shape.width);
    if (shape.varied_modes) {
        // Targets name a unit of either camp, sometimes one that is not there.
        for (auto& u : s.units) {
            if (u.ai == AiMode::Target || u.ai == AiMode::March)
                u.ai_target = "t" + std::to_string(rng.below(static_cast<std::uint32_t>(s.units.size() + 1)));
        }
        // The chance is drawn before the count is checked, so an empty army still uses up that
        // draw.
        if (chance(50) && shape.players > 0) s.units[rng.below(shape.players)].lord = true;
        if (chance(50) && shape.enemies > 0)
            s.units[shape.players + shape.allies + rng.below(shape.enemies)].lord = true;
    }

    auto& b = pack.battles.at(kGeneratedBattle);
    b.turn_limit = shape.turn_limit;
    b.victory = {variant::Condition{variant::Condition::DefeatAll{}}};
    // Clears what an earlier battle generated into this pack may have left.
    b.defeat.clear();
    b.events.clear();
    if (shape.varied_modes) {
        const Pos spot{static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(shape.width))),
                       static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(shape.height)))};
        if (chance(30)) b.victory.push_back({variant::Condition::Reach{std::nullopt, spot, 1, std::nullopt}});
        if (chance(30)) {
            pack::EventDef e;
            // Swaps the coordinates of `spot`, and the remainders keep the result on a map that is
            // not square: at 10 by 20, (7, 15) becomes (5, 7).
            e.trigger = {variant::Trigger::Reach{
                std::nullopt, Pos{spot.y % shape.width, spot.x % shape.height}, 1, std::nullopt}};
            e.actions = {{variant::EventAction::Defeat{}}};
            b.events.push_back(std::move(e));
        }
    }
    // One flag per event, so it has to follow the last change to `b.events`.
    s.fired.assign(b.events.size(), false);
    return s;
}

struct AiRun {
    Events events;
    // Counts the planned commands tried, a refused one included, but not EndPhase.
    std::size_t commands = 0;
    // Counts phases closed by EndPhase; one cut short by the battle's end is left out.
    std::uint32_t phases = 0;
    std::optional<std::string> refused;  // the first command apply_action refused, with its message
};

// Plays one phase: each unit of the phase's side in id order gets its plan applied, then EndPhase; all in
// the battle's working memory.
inline bool play_ai_phase(BattleState& state, const load::LoadedPack& pack, AiRun& run, Scratch& scratch) {
    // Taken once, before EndPhase is applied, so the loop keeps to the side that opened the phase.
    const Side side = state.phase;
    for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
        if (state.units[id].side != side) continue;
        // Each unit is planned only when its turn comes, so it sees the state the units before it
        // left.
        for (const Command& c : ai_plan_unit(state, pack, id, scratch)) {
            // An earlier command of the same plan may have decided the battle; the rest of the
            // plan is then dropped.
            if (state.outcome) break;
            auto applied = apply_action(state, pack, c, scratch);
            ++run.commands;
            if (!applied) {
                run.refused = debug_text(c) + ": " + std::string(applied.error().message());
                return false;
            }
            run.events.insert(run.events.end(), applied->begin(), applied->end());
        }
    }
    // A decided battle gets no EndPhase. True here means only that nothing was refused; the
    // caller's loop stops on the outcome.
    if (state.outcome) return true;
    auto ended = apply_action(state, pack, Command{Command::EndPhase{}}, scratch);
    if (!ended) {
        run.refused = "EndPhase: " + std::string(ended.error().message());
        return false;
    }
    run.events.insert(run.events.end(), ended->begin(), ended->end());
    ++run.phases;
    return true;
}

// The whole battle; stops at the first refusal or after `max_phases`. Its working memory is `scratch`, or
// without it one of its own.
inline AiRun play_ai_battle(BattleState& state, const load::LoadedPack& pack, std::uint32_t max_phases,
                            Scratch& scratch) {
    AiRun run;
    run.events = begin_battle(state, pack);
    // Each pass decides the battle, reports a refusal or adds a phase, so the loop must end. With
    // `max_phases` at 0 only `begin_battle` runs.
    while (!state.outcome && run.phases < max_phases && play_ai_phase(state, pack, run, scratch)) {
    }
    return run;
}

// The scratch memory lives for this one call; pass your own to reuse it across battles.
inline AiRun play_ai_battle(BattleState& state, const load::LoadedPack& pack, std::uint32_t max_phases) {
    Scratch scratch;
    return play_ai_battle(state, pack, max_phases, scratch);
}

}  // namespace kestrel::battle::testing
