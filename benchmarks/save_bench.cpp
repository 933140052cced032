/*
 * Times writing a large save to JSON and reading it back. large_save() joins two equal states from
 * large_battle() with the events of long_replay(), and both benchmarks start from its result, the
 * reading one by way of to_json(). Everything is computed from loop counters and constants, so
 * each run handles the same content.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kestrel/save/save_game.hpp"

// A save taken in a large battle: a 200x200 map, 200 units, and a replay of 5,000 events whose state
// before is a second battle of the same size.
namespace {

using namespace kestrel;
using battle::BattleEvent;

battle::BattleState large_battle() {
    battle::BattleState b;
    b.battle_id = "siege";
    b.map.width = 200;
    b.map.height = 200;
    b.map.terrain_ids = {"plain", "forest", "hill", "river", "wall", "gate"};
    // 40,000 tiles whose values cycle through 0 to 5, one for each entry of terrain_ids: 7 % 6 is
    // 1, so each tile is one above the last until it wraps. A changed terrain list needs the 6
    // changed as well.
    b.map.tiles.resize(200 * 200);
    for (std::size_t i = 0; i < b.map.tiles.size(); ++i)
        b.map.tiles[i] = static_cast<std::uint16_t>(i * 7 % 6);
    // The first 40 units are the player's and have officers, with the same ids as the roster in
    // large_save(); the other 160 are enemies without one.
    for (std::uint64_t i = 0; i < 200; ++i) {
        battle::Unit u;
        u.id = i;
        u.side = i < 40 ? variant::Side::Player : variant::Side::Enemy;
        if (i < 40) u.officer = "officer_" + std::to_string(i);
        u.name = "Unit " + std::to_string(i);
        u.class_ = i % 3 == 0 ? "cavalry" : "infantry";
        u.level = 10 + static_cast<std::uint32_t>(i % 20);
        u.exp = 37;
        u.str = 70;
        u.int_ = 55;
        u.lead = 61;
        u.hp = 120;
        u.max_hp = 150;
        u.mp = 12;
        u.max_mp = 30;
        u.morale = 80;
        // Each unit has its own column, so no two share a cell: unit 199 stands at 199, 99.
        u.pos = {static_cast<std::int32_t>(i % 200), static_cast<std::int32_t>(i / 2)};
        u.equip.weapon = "spear";
        u.state = variant::UnitState::Active;
        // Units 0, 10, 20 and so on, 20 in all, so most units have an empty status list.
        if (i % 10 == 0) u.statuses = {{variant::StatusKind::Confused, 2}};
        b.units.push_back(std::move(u));
    }
    b.fired.assign(40, false);
    b.treasures_taken.assign(10, false);
    b.inventory = {{"herb", 5}, {"bean", 2}};
    b.flags = {{"gate_open", 1}};
    b.rng.state = 0xC0FFEE1234567890u;
    return b;
}

// Each pass adds exactly one event, so the 5,000 events hold 1,000 of each of the five kinds.
battle::Events long_replay() {
    battle::Events events;
    events.reserve(5000);
    for (std::uint64_t i = 0; events.size() < 5000; ++i) {
        // Since 200 is a multiple of 5, a unit meets the same kind of event each time round: unit
        // 0 only moves, and unit 1 only strikes.
        const std::uint64_t u = i % 200;
        const auto x = static_cast<std::int32_t>(u);
        switch (i % 5) {
            case 0:
                events.push_back({BattleEvent::Moved{u, {{x, 0}, {x, 1}, {x, 2}, {x, 3}}}});
                break;
            case 1:
                events.push_back({BattleEvent::Strike{u, (u + 1) % 200, 23, 4, false}});
                break;
            case 2:
                events.push_back({BattleEvent::ExpGained{u, 12}});
                break;
            case 3:
                // One use with two outcomes, the heaviest nesting in the replay. The remainder
                // keeps the ids below 200: for unit 198 they are 199 and 0.
                events.push_back(
                    {BattleEvent::StrategyUsed{u,
                                               "fire",
                                               {x, 5},
                                               {{(u + 1) % 200, true, 30, 0, -5, std::nullopt},
                                                {(u + 2) % 200, false, 0, 0, 0, std::nullopt}}}});
                break;
            default:
                events.push_back(
                    {BattleEvent::PhaseStart{variant::Side::Enemy, static_cast<std::uint32_t>(i)}});
                break;
        }
    }
    return events;
}

save::SaveGame large_save() {
    save::SaveGame g;
    g.pack_id = "base";
    g.pack_version = "1.0.0";
    g.label = "공성전";
    g.saved_at = 1700000000;
    g.campaign.node = "siege";
    for (int i = 0; i < 40; ++i) {
        campaign::OfficerState o;
        o.id = "officer_" + std::to_string(i);
        o.class_ = "infantry";
        o.level = 12;
        g.campaign.roster.push_back(std::move(o));
    }
    g.battle = large_battle();
    // The state before the replay is built by a second call, so it has its own storage and is
    // written out in full beside g.battle.
    g.battle_replay = battle::BattleReplay{large_battle(), long_replay()};
    // Asked of the save itself once its battle and replay are in place; new fields belong above
    // this line.
    g.version = g.content_version();
    return g;
}

void BM_SaveGameToJson(benchmark::State& state) {
    const save::SaveGame g = large_save();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = g.to_json();
        // The save does not change between iterations, so the size from the last one holds for
        // all.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveGameToJson)->Unit(benchmark::kMillisecond);

// Parsing included: the text to the record.
void BM_SaveGameFromJson(benchmark::State& state) {
    const std::string text = large_save().to_json();
    for (auto _ : state) {
        // The id is the one that large_save() stores in pack_id; change the two together.
        auto g = save::SaveGame::from_json(text, "base");
        // Throws, so a save that cannot be read back gives no timing at all.
        if (!g) throw std::runtime_error("the benchmark's save does not read back");
        benchmark::DoNotOptimize(g);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SaveGameFromJson)->Unit(benchmark::kMillisecond);

}  // namespace
