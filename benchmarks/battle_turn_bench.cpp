// A battle's turn on a 64x64 map with 40 units: a whole phase cycle of the player's and the ally's
// sides (regeneration, statuses, the weather, a dozen scripted events to test), an Attack and a Move
// command through every check and the events after them, and a battle with nobody on the map run out
// to the largest turn limit.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "battle_map.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/battle/phase.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace {

using namespace kestrel;
using battle::Pos;
using battle::Side;

constexpr int kSide = 64;
constexpr int kUnits = 40;

load::LoadedPack make_pack() {
    load::LoadedPack pack;
    auto terrain = [](std::string id, std::uint8_t cost, std::int32_t heal) {
        pack::TerrainDef t;
        t.id = std::move(id);
        if (cost > 0) t.cost.emplace("foot", cost);
        t.heal_hp = heal;
        t.heal_morale = heal / 2;
        return t;
    };
    pack.terrain = {terrain("plain", 1, 0), terrain("forest", 2, 0), terrain("village", 1, 10),
                    terrain("river", 0, 0)};
    pack::ClassDef infantry;
    infantry.id = "infantry";
    infantry.move = 6;
    infantry.move_type = "foot";
    infantry.range = variant::RangeSpec{variant::RangeSpec::Shape{"adjacent4"}};
    infantry.atk = 50;
    infantry.def = 40;
    infantry.hp = 1000;
    infantry.can_counter = true;
    infantry.provokes_counter = true;
    pack.classes.emplace(infantry.id, infantry);
    auto sage = infantry;
    sage.id = "sage";
    sage.mp_aura = true;
    pack.classes.emplace(sage.id, sage);
    pack::ItemDef charm;
    charm.id = "charm";
    charm.kind = pack::ItemKind::Accessory;
    charm.regen_hp = 5;
    charm.regen_morale = 2;
    pack.items.emplace(charm.id, charm);

    pack.rules.weather = {6, 3, 1};
    pack.rules.confuse_morale = 20;
    pack.rules.morale_loss_pct = 50;
    pack.rules.counter_divisor = 120;
    pack.rules.counter_damage_pct = 50;
    pack.rules.exp_attack = {{0, 8}};
    pack.rules.exp_kill = {{0, 30}};
    pack.rules.exp_per_level = 100;
    pack.rules.level_cap = 50;

    pack::BattleDef b;
    b.id = "bench";
    // Won by reaching a corner nobody goes to; the events below never fire.
    b.victory = {{variant::Condition::Reach{std::nullopt, {63, 63}, 0, std::nullopt}}};
    for (int i = 0; i < 12; ++i) {
        pack::EventDef e;
        switch (i % 4) {
            case 0:
                e.trigger = {variant::Trigger::Reach{std::nullopt, {60, i}, 1, std::nullopt}};
                break;
            case 1:
                e.trigger = {
                    variant::Trigger::TurnStart{1000u + static_cast<std::uint32_t>(i), Side::Player}};
                break;
            case 2:
                e.trigger = {variant::Trigger::HpBelow{"guard", 10}};
                break;
            default:
                e.trigger = {variant::Trigger::Adjacent{std::nullopt, "nobody"}};
                break;
        }
        e.once = false;
        e.actions = {{variant::EventAction::GiveGold{1}}};
        b.events.push_back(e);
    }
    for (int i = 0; i < 8; ++i)
        b.treasures.push_back({{(i * 13) % kSide, (i * 29) % kSide}, std::nullopt, 10});
    pack.battles.emplace(b.id, b);
    return pack;
}

// Units spread over the map; with `enemies` every third one is an enemy, else the ally side.
battle::BattleState make_state(bool enemies) {
    battle::BattleState s;
    s.battle_id = "bench";
    s.turn = 1;
    s.turn_limit = std::numeric_limits<std::uint32_t>::max();
    s.map = bench::mixed_battle_map(kSide, {"plain", "forest", "village", "river"});
    for (int i = 0; i < kUnits; ++i) {
        battle::Unit u;
        u.id = static_cast<std::uint64_t>(i);
        u.side = i % 2 == 0 ? Side::Player : (enemies && i % 3 == 0 ? Side::Enemy : Side::Ally);
        u.class_ = i % 5 == 0 ? "sage" : "infantry";
        u.level = 5;
        u.str = u.lead = u.int_ = 50;
        u.max_hp = 1000;
        u.hp = 900;
        u.max_mp = 30;
        u.morale = 60;
        u.state = battle::UnitState::Active;
        u.pos = {(i * 37) % kSide, (i * 23 + 5) % kSide};
        if (u.pos.x == 20 || u.pos.y == 44) u.pos.x += 1;
        if (i % 4 == 0) u.equip.accessory = "charm";
        s.units.push_back(u);
    }
    // The attacker of the command benchmarks and its target, side by side on plain ground.
    s.units[0].pos = {30, 30};
    s.units[3].pos = {31, 30};
    if (enemies) s.units[3].side = Side::Enemy;
    return s;
}

void BM_EnemyFreePhaseCycle(benchmark::State& st) {
    const auto pack = make_pack();
    auto state = make_state(false);
    battle::Events events;
    for (auto _ : st) {
        events.clear();
        battle::end_phase(state, pack, events);  // the player's phase ends, the ally's starts
        battle::end_phase(state, pack, events);  // the enemy's is passed over; the next turn's player phase
        benchmark::DoNotOptimize(events);
    }
    st.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_EnemyFreePhaseCycle);

void BM_ApplyAttack(benchmark::State& st) {
    const auto pack = make_pack();
    auto state = make_state(true);
    const auto fresh = state;
    const battle::Command attack{battle::Command::Attack{0, 3}};
    battle::Scratch scratch;
    for (auto _ : st) {
        state.units[0] = fresh.units[0];
        state.units[3] = fresh.units[3];
        auto events = battle::apply_action(state, pack, attack, scratch);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ApplyAttack);

void BM_ApplyMove(benchmark::State& st) {
    const auto pack = make_pack();
    auto state = make_state(true);
    const auto fresh = state.units[0];
    const battle::Command move{battle::Command::Move{0, {30, 25}}};
    battle::Scratch scratch;
    for (auto _ : st) {
        state.units[0] = fresh;
        auto events = battle::apply_action(state, pack, move, scratch);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ApplyMove);

void BM_EmptyBattleToTheLargestTurnLimit(benchmark::State& st) {
    const auto pack = make_pack();
    auto empty = make_state(false);
    for (auto& u : empty.units)
        u.state = battle::UnitState::Hidden;
    for (auto _ : st) {
        auto state = empty;
        auto events = battle::begin_battle(state, pack);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_EmptyBattleToTheLargestTurnLimit);

}  // namespace
