// The computer's planning on a 48x48 map with 40 enemy and 30 player units, ranged classes and casters
// with eight damaging strategies of wide areas: one unit's plan, and a whole enemy phase with every
// command applied.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai_battle_gen.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/ai/plan.hpp"

namespace {

using namespace kestrel;
using battle::Side;

battle::testing::GenShape big_shape() {
    battle::testing::GenShape g;
    g.width = 48;
    g.height = 48;
    g.players = 30;
    g.enemies = 40;
    g.turn_limit = 30;
    g.varied_modes = false;
    return g;
}

// The enemy phase of the first turn, every sage able to cast all eight strategies.
battle::BattleState enemy_phase(load::LoadedPack& pack) {
    auto state = battle::testing::generated_battle(pack, 7, big_shape());
    for (auto& u : state.units) {
        if (u.class_ != "sage") continue;
        u.level = 10;
        u.mp = u.max_mp = 80;
    }
    state.phase = Side::Enemy;
    return state;
}

// The enemy in the middle of the id range.
std::uint64_t middle_enemy(const battle::BattleState&) {
    return 30 + 20;
}

void BM_AiGatherOptions(benchmark::State& st) {
    auto pack = battle::testing::generated_pack(false);
    const auto state = enemy_phase(pack);
    const auto unit = middle_enemy(state);
    for (auto _ : st) {
        auto cx = battle::ai::ai_gather_options(state, pack, unit);
        benchmark::DoNotOptimize(cx.danger.data());
    }
}
BENCHMARK(BM_AiGatherOptions)->Unit(benchmark::kMicrosecond);

void BM_AiPlanUnit(benchmark::State& st) {
    auto pack = battle::testing::generated_pack(false);
    const auto state = enemy_phase(pack);
    const auto unit = middle_enemy(state);
    for (auto _ : st) {
        auto commands = battle::ai_plan_unit(state, pack, unit);
        benchmark::DoNotOptimize(commands.data());
    }
}
BENCHMARK(BM_AiPlanUnit)->Unit(benchmark::kMicrosecond);

// Every enemy planned and its commands applied, in id order, as the battle screen does.
void BM_AiEnemyPhase(benchmark::State& st) {
    auto pack = battle::testing::generated_pack(false);
    const auto start = enemy_phase(pack);
    std::size_t commands = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto state = start;
        st.ResumeTiming();
        commands = 0;
        for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
            for (const auto& c : battle::ai_plan_unit(state, pack, id)) {
                auto events = battle::apply_action(state, pack, c);
                benchmark::DoNotOptimize(events);
                ++commands;
            }
        }
    }
    st.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_AiEnemyPhase)->Unit(benchmark::kMillisecond);

}  // namespace
