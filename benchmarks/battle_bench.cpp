// The movement search on a 64x64 battle map: a unit with 12 move points in the middle of mixed terrain
// with rivers, among 40 units of both camps. The first benchmark runs the search on a board built once;
// the second builds the board as every range query of the battle does.

#include <benchmark/benchmark.h>

#include <string>

#include "battle_map.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace {

using namespace kestrel;

constexpr int kSide = 64;
constexpr int kUnits = 40;

load::LoadedPack make_pack() {
    load::LoadedPack pack;
    auto terrain = [](std::string id, std::uint8_t cost) {
        pack::TerrainDef t;
        t.id = std::move(id);
        if (cost > 0) t.cost.emplace("foot", cost);
        return t;
    };
    pack.terrain = {terrain("plain", 1), terrain("forest", 2), terrain("hill", 3), terrain("river", 0)};
    pack::ClassDef infantry;
    infantry.id = "infantry";
    infantry.move = 12;
    infantry.move_type = "foot";
    pack.classes.emplace(infantry.id, infantry);
    pack::BattleDef battle;
    battle.id = "bench";
    for (int i = 0; i < 8; ++i)
        battle.treasures.push_back({{(i * 13) % kSide, (i * 29) % kSide}, std::nullopt, 10});
    pack.battles.emplace(battle.id, battle);
    return pack;
}

battle::BattleState make_state() {
    battle::BattleState s;
    s.battle_id = "bench";
    s.map = bench::mixed_battle_map(kSide, {"plain", "forest", "hill", "river"});
    for (int i = 0; i < kUnits; ++i) {
        battle::Unit u;
        u.id = static_cast<std::uint64_t>(i);
        u.side = i == 0 ? battle::Side::Player : (i % 3 == 0 ? battle::Side::Enemy : battle::Side::Ally);
        u.class_ = "infantry";
        u.state = battle::UnitState::Active;
        u.pos = i == 0 ? battle::Pos{32, 32} : battle::Pos{(i * 37) % kSide, (i * 23 + 5) % kSide};
        s.units.push_back(u);
    }
    return s;
}

void BM_ReachableTiles(benchmark::State& st) {
    const auto pack = make_pack();
    const auto state = make_state();
    const auto board = battle::occupancy_grid(state, pack);
    std::size_t tiles = 0;
    battle::Scratch scratch;
    for (auto _ : st) {
        auto range = battle::reachable_tiles(state, pack, board, 0, 32, 32, 12, scratch);
        tiles = range.stops.size() + range.passes.size();
        benchmark::DoNotOptimize(range);
    }
    st.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_ReachableTiles);

void BM_MovementRange(benchmark::State& st) {
    const auto pack = make_pack();
    const auto state = make_state();
    for (auto _ : st) {
        auto range = battle::movement_range(state, pack, 0);
        benchmark::DoNotOptimize(range);
    }
}
BENCHMARK(BM_MovementRange);

}  // namespace
