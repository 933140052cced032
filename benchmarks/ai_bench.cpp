// One computer unit's plan on a 48x48 battle map with 70 units: the travel-cost map toward every foe (the
// aggressive unit's movement goal) and toward one far tile, and the scoring of every attack, strategy
// and item the unit could use from each tile it can reach, its memo tables empty as at the start of a
// plan. The acting unit is a player-side mage with six strategies in the thick of the fighting.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/ai/move.hpp"
#include "kestrel/battle/ai/score.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace {

using namespace kestrel;
using battle::Pos;
using battle::Side;

constexpr int kSide = 48;
constexpr int kUnits = 70;

// Wraps a shape's name in the Shape form of RangeSpec, so the classes and strategies below can
// give a range as a plain string.
variant::RangeSpec shape(std::string name) {
    return variant::RangeSpec{variant::RangeSpec::Shape{std::move(name)}};
}

load::LoadedPack make_pack() {
    load::LoadedPack pack;
    auto terrain = [](std::string id, std::uint8_t cost, std::int32_t defense, std::int32_t heal) {
        pack::TerrainDef t;
        t.id = std::move(id);
        // A cost of 0 leaves the terrain with no "foot" entry at all instead of storing a zero;
        // only the river is built that way.
        if (cost > 0) t.cost.emplace("foot", cost);
        t.defense = defense;
        t.heal_hp = heal;
        return t;
    };
    // The order matters twice: index 1 below has to be the forest, and make_state names its
    // terrains in the same order and stores tiles as numbers 0 to 3.
    pack.terrain = {terrain("plain", 1, 0, 0), terrain("forest", 2, 20, 0), terrain("village", 1, 10, 10),
                    terrain("river", 0, 0, 0)};
    pack.terrain[1].elements = {"fire"};

    pack::ClassDef infantry;
    infantry.id = "infantry";
    infantry.family = "foot";
    infantry.move = 6;
    infantry.move_type = "foot";
    infantry.range = shape("adjacent4");
    infantry.atk = 50;
    infantry.def = 40;
    infantry.can_counter = true;
    infantry.provokes_counter = true;
    pack.classes.emplace(infantry.id, infantry);
    // Archer and mage start as copies of the infantry, so a field set on the infantry after this
    // point would not reach them.
    auto archer = infantry;
    archer.id = "archer";
    archer.range = shape("crossbow");
    pack.classes.emplace(archer.id, archer);
    auto mage = infantry;
    mage.id = "mage";
    mage.range = shape("adjacent8");

    // Files one strategy in two places: its definition in the pack, and its id in the local mage's
    // list. Both use the same id, so the list and the pack's table cannot drift apart. Each costs
    // 4 mp, well within the 30 that make_state gives a unit.
    auto strategy = [&](std::string id, std::string range, pack::Area area, pack::TargetSide target,
                        variant::Effect effect) {
        pack::StrategyDef s;
        s.id = id;
        s.mp = 4;
        s.range = shape(std::move(range));
        s.area = area;
        s.target = target;
        s.effects = {effect};
        mage.strategies.push_back({1, id});
        pack.strategies.emplace(id, std::move(s));
    };
    using A = pack::Area;
    using T = pack::TargetSide;
    strategy("scorch", "range12", A::Single, T::Enemy, {variant::Effect::Damage{30}});
    // Has to follow the call that adds "scorch", since at() throws for a missing key. The element
    // is the one the forest carries.
    pack.strategies.at("scorch").element = "fire";
    strategy("blast", "range20", A::Cross, T::Enemy, {variant::Effect::Damage{25}});
    strategy("daze", "range8", A::Single, T::Enemy,
             {variant::Effect::Status{variant::StatusKind::Confused, 3}});
    strategy("dismay", "range12", A::Single, T::Enemy, {variant::Effect::Morale{-20}});
    strategy("mend", "adjacent4", A::Single, T::Ally, {variant::Effect::Heal{40}});
    strategy("rally", "range8", A::AllInRange, T::Ally, {variant::Effect::Morale{10}});
    // The mage goes in last because emplace copies it: added before the strategy calls, the pack's
    // mage would have an empty strategy list.
    pack.classes.emplace(mage.id, mage);

    pack::ItemDef salve;
    salve.id = "salve";
    salve.kind = pack::ItemKind::Consumable;
    salve.battle_use = true;
    salve.effects = {{variant::Effect::Heal{40}}};
    pack.items.emplace(salve.id, salve);

    pack.rules.morale_loss_pct = 50;
    pack.rules.confuse_morale = 20;
    pack.rules.counter_divisor = 120;
    pack.rules.counter_damage_pct = 50;
    // The battle has no content but its id, which make_state repeats as battle_id.
    pack::BattleDef battle;
    battle.id = "bench";
    pack.battles.emplace(battle.id, battle);
    return pack;
}

battle::BattleState make_state() {
    battle::BattleState s;
    s.battle_id = "bench";
    s.map.width = kSide;
    s.map.height = kSide;
    s.map.terrain_ids = {"plain", "forest", "village", "river"};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The terrain is chosen in layers and a later test overrides an earlier one. At (1, 1)
            // the sum 7 + 3 = 10 divides by 5, which gives forest; at (0, 0) both the forest and
            // the village test hold, and the village stays.
            std::uint16_t t = static_cast<std::uint16_t>((x * 7 + y * 3) % 5 == 0 ? 1 : 0);
            if ((x * 5 + y * 11) % 23 == 0) t = 2;
            // A river with a ford every six tiles.
            if (x == 30 && y % 6 != 0) t = 3;
            // Tiles are pushed row by row, so (x, y) lands at index y * 48 + x; swapping the loops
            // would transpose the map.
            s.map.tiles.push_back(t);
        }
    }
    s.inventory["salve"] = 3;
    // Unit 0 is the acting mage, the id that every benchmark below passes on. Of the others, the
    // 35 odd ids are enemies and the 34 even ones allies.
    for (int i = 0; i < kUnits; ++i) {
        battle::Unit u;
        u.id = static_cast<std::uint64_t>(i);
        u.side = i == 0 ? Side::Player : (i % 2 == 0 ? Side::Ally : Side::Enemy);
        u.class_ = i == 0 ? "mage" : (i % 3 == 0 ? "archer" : "infantry");
        u.state = battle::UnitState::Active;
        u.level = 5 + static_cast<std::uint32_t>(i % 7);
        u.str = 40 + i % 30;
        u.int_ = 30 + i % 40;
        u.lead = 35 + i % 25;
        u.max_hp = 120;
        // Gives 50 to 119 hp, below the maximum of 120 for each unit, so the healing strategy and
        // the salve have something to restore. The mage itself has 50.
        u.hp = 50 + (i * 13) % 70;
        u.mp = 30;
        u.morale = 30 + (i * 7) % 70;
        // Half the units in a crowd around the mage, the rest spread over the map.
        u.pos = i == 0   ? Pos{20, 20}
                : i < 36 ? Pos{12 + (i * 5) % 17, 12 + (i * 11) % 17}
                         : Pos{(i * 37) % kSide, (i * 23 + 5) % kSide};
        s.units.push_back(u);
    }
    return s;
}

// The benchmarks declare their scene before the gathered options, so pack and state outlive
// whatever is derived from them.
struct Scene {
    load::LoadedPack pack = make_pack();
    battle::BattleState state = make_state();
};

// Options and foe list are prepared outside the loop, which leaves the distance map as the only
// work timed. The counter reports how many goals it started from.
void BM_AiDistanceMapToFoes(benchmark::State& st) {
    const Scene scene;
    const auto cx = battle::ai::ai_gather_options(scene.state, scene.pack, 0);
    const auto foes = battle::ai::ai_foe_positions(cx);
    for (auto _ : st) {
        auto map = battle::ai::ai_distance_map(cx, foes);
        benchmark::DoNotOptimize(map);
    }
    st.counters["goals"] = static_cast<double>(foes.size());
}
BENCHMARK(BM_AiDistanceMapToFoes);

void BM_AiDistanceMapToOneTile(benchmark::State& st) {
    const Scene scene;
    const auto cx = battle::ai::ai_gather_options(scene.state, scene.pack, 0);
    // The corner (47, 47) lies across the river column at x = 30 from the mage at (20, 20).
    const std::vector<Pos> goal{{kSide - 1, kSide - 1}};
    for (auto _ : st) {
        auto map = battle::ai::ai_distance_map(cx, goal);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_AiDistanceMapToOneTile);

void BM_AiScoreTargets(benchmark::State& st) {
    const Scene scene;
    // Not const, unlike in the two benchmarks above, because the loop empties its tables. Without
    // that, later iterations could find results of the first one and the timing would no longer be
    // that of a fresh plan.
    auto cx = battle::ai::ai_gather_options(scene.state, scene.pack, 0);
    for (auto _ : st) {
        // Each plan starts with empty memo tables.
        for (auto& e : cx.estimates)
            e.reset();
        // Empties the inner tables but keeps the outer container's length. The clearing is inside
        // the timed loop, so it is part of the measured time.
        for (auto& t : cx.strategy_evals)
            t.clear();
        auto best = battle::ai::ai_score_targets(cx, cx.reachable);
        benchmark::DoNotOptimize(best);
    }
    st.counters["tiles"] = static_cast<double>(cx.reachable.size());
    st.counters["strategies"] = static_cast<double>(cx.castable.size());
}
BENCHMARK(BM_AiScoreTargets);

}  // namespace
