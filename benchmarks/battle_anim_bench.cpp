/*
 * Measures how fast a long list of battle events becomes animation steps, and how long those steps
 * take to play out. Small builders make a battle state, a pack, effect definitions and 5000 events
 * that refer to one another by unit number and by id, so a renamed id has to change in all of
 * them. One benchmark times the conversion alone; the other converts, queues the steps in a player
 * and updates it frame by frame until it is idle. The builders run before the timed loops, and
 * their results are const and shared by all iterations.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/game/screens/battle/anim.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace {

namespace battle_screen = kestrel::game::battle_screen;
namespace battle = kestrel::battle;
namespace E = kestrel::battle::event;

constexpr std::size_t kUnits = 40;
constexpr std::size_t kEvents = 5000;

// Ids equal the index in the list, which lets bench_events name units by number. Even ids are
// players and odd ones enemies.
battle::BattleState bench_state() {
    battle::BattleState state;
    state.turn = 1;
    state.turn_limit = 30;
    for (std::size_t i = 0; i < kUnits; ++i) {
        battle::Unit u;
        u.id = i;
        u.name = fmt::format("장수{}", i);
        u.side = i % 2 == 0 ? battle::Side::Player : battle::Side::Enemy;
        u.class_ = i % 3 == 0 ? "bow" : "spear";
        // Eight units to a row on every second tile, so no two share one: unit 39 stands at (14,
        // 8).
        u.pos = {static_cast<std::int32_t>(i % 8) * 2, static_cast<std::int32_t>(i / 8) * 2};
        u.hp = 900;
        u.max_hp = 1000;
        u.mp = 20;
        u.max_mp = 40;
        u.morale = 70;
        u.level = 4;
        u.state = battle::UnitState::Active;
        state.units.push_back(std::move(u));
    }
    return state;
}

kestrel::load::LoadedPack bench_pack() {
    kestrel::load::LoadedPack pack;
    kestrel::pack::ClassDef bow;
    bow.id = "bow";
    bow.name = "궁병";
    bow.family = "archer";
    pack.classes.emplace("bow", bow);
    kestrel::pack::ClassDef spear;
    spear.id = "spear";
    spear.name = "창병";
    pack.classes.emplace("spear", spear);
    kestrel::pack::StrategyDef fire;
    // This id is what the StrategyUsed events name, while fx below is a key into the table that
    // bench_fx builds. The two merely have the same spelling.
    fire.id = "fire";
    fire.name = "화계";
    fire.mp = 6;
    fire.fx = "fire";
    pack.strategies.emplace("fire", fire);
    kestrel::pack::ItemDef bean;
    bean.id = "bean";
    bean.name = "콩";
    pack.items.emplace("bean", bean);
    return pack;
}

battle_screen::FxDefs bench_fx() {
    battle_screen::FxDefs defs;
    for (const char* id : {"fire", "slash", "arrow", "heal", "levelup", "confuse"}) {
        kestrel::pack::FxDef def;
        // Eight frames at 16 a second make each effect last half a second.
        def.frames = 8;
        def.fps = 16;
        defs.emplace(id, def);
    }
    return defs;
}

// A long battle's worth of events in the mix a phase produces: walks, blows, casts, items, experience,
// regeneration and now and then a phase banner, a level-up or a retreat.
battle::Events bench_events() {
    battle::Events events;
    // The loop runs until there are enough events, not for a set number of rounds, because a round
    // pushes one or two. A hundred rounds give 133 events, so 5000 take 3768 rounds.
    for (std::size_t i = 0; events.size() < kEvents; ++i) {
        const std::uint64_t a = i % kUnits;
        // The target is never the actor and is always on the other side: i * 7 + 1 is odd when i
        // is even and the reverse, and the remainder by 40 keeps that. For i = 3 the actor is 3,
        // an enemy, and the target 22, a player.
        const std::uint64_t d = (i * 7 + 1) % kUnits;
        switch (i % 10) {
            case 0:
                // Sides alternate every ten rounds and the turn goes up every twenty: round 20
                // opens the player's turn 2, round 30 the enemy's.
                events.push_back({E::PhaseStart{i % 20 == 0 ? battle::Side::Player : battle::Side::Enemy,
                                                static_cast<std::uint32_t>(i / 20 + 1)}});
                break;
            case 1:
            case 5: {
                const auto x = static_cast<std::int32_t>(i % 12);
                // A path of four tiles with two bends, starting at x = 0 to 11 whatever tile the
                // unit really stands on.
                events.push_back({E::Moved{a, {{x, 1}, {x + 1, 1}, {x + 1, 2}, {x + 2, 2}}}});
                break;
            }
            case 2:
            case 6:
                events.push_back({E::Strike{a, d, static_cast<std::int32_t>(40 + i % 400), 3, false}});
                // The answering blow, with actor and target swapped and the last flag set.
                events.push_back({E::Strike{d, a, 30, 1, true}});
                break;
            case 3:
                events.push_back({E::StrategyUsed{a, "fire", {1, 1}, {{d, true, 120, 0, -5, std::nullopt}}}});
                break;
            case 4:
                events.push_back({E::ItemUsed{a, a, "bean", 50, 0}});
                break;
            case 7:
                events.push_back({E::ExpGained{a, 12}});
                events.push_back({E::ExpGained{d, 4}});
                break;
            case 8:
                events.push_back({E::Regenerated{a, 20, 2, 1}});
                // Comes in rounds 8, 58, 108 and so on, twice in a hundred; the retreat below
                // comes once, in rounds 9, 109 and so on.
                if (i % 50 == 8) events.push_back({E::LevelUp{a, 5, 30, 2}});
                break;
            case 9:
                if (i % 100 == 9) events.push_back({E::Retreated{d}});
                events.push_back({E::TerrainChanged{{1, 1}}});
                break;
        }
    }
    // The last round may push two events and end one above the count, so the list is cut to the
    // exact length that the item rates are based on.
    events.resize(kEvents);
    return events;
}

void BM_ConvertEvents(benchmark::State& state) {
    const auto battle_state = bench_state();
    const auto pack = bench_pack();
    const auto fx = bench_fx();
    const auto events = bench_events();
    for (auto _ : state) {
        auto steps = battle_screen::BattleAnim::from_events(events, battle_state, pack, fx);
        benchmark::DoNotOptimize(steps);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_ConvertEvents)->Unit(benchmark::kMillisecond);

// Converts the list, queues it and plays it to idle at 60 frames a second and the fastest battle speed,
// with the visuals ticked every frame as the screen does.
void BM_ConvertAndPlayToIdle(benchmark::State& state) {
    const auto battle_state = bench_state();
    const auto pack = bench_pack();
    const auto fx = bench_fx();
    const auto events = bench_events();
    // One frame of 1/60 second times a speed of four, about 0.067 seconds of animation per update.
    constexpr float kDt = 4.0f / 60;
    std::size_t frames = 0;
    for (auto _ : state) {
        // Visuals and player are made anew each time, because playing changes them and a drained
        // player would have nothing left to do.
        auto visuals = battle_screen::BattleVisuals::create(battle_state);
        battle_screen::BattleAnim player;
        battle_screen::AnimRequests requests;
        player.enqueue(battle_screen::BattleAnim::from_events(events, battle_state, pack, fx));
        frames = 0;
        while (!player.idle()) {
            // The list is reused across frames, so it is emptied first and no frame sees requests
            // left by an earlier one.
            requests.clear();
            visuals.tick(kDt);
            player.update(kDt, false, visuals, fx, requests);
            ++frames;
        }
        benchmark::DoNotOptimize(visuals);
    }
    // The count restarts in each iteration, so this is the length of a single playback, not a
    // total.
    state.counters["frames"] = static_cast<double>(frames);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_ConvertAndPlayToIdle)->Unit(benchmark::kMillisecond);

}  // namespace
