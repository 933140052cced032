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

// An enemy phase, every sage able to cast all eight strategies: at the opening, the armies in their own
// thirds of the map; or in the thick of the fighting, both spread over the whole map.
battle::BattleState enemy_phase(load::LoadedPack& pack, bool mingled) {
    auto state = battle::testing::generated_battle(pack, 7, battle::testing::big_battle_shape(mingled));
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
    const auto state = enemy_phase(pack, st.range(0) != 0);
    const auto unit = middle_enemy(state);
    battle::Scratch scratch;
    for (auto _ : st) {
        auto cx = battle::ai::ai_gather_options(state, pack, unit, scratch);
        benchmark::DoNotOptimize(cx.danger.data());
    }
}
BENCHMARK(BM_AiGatherOptions)->ArgName("mingled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AiPlanUnit(benchmark::State& st) {
    auto pack = battle::testing::generated_pack(false);
    const auto state = enemy_phase(pack, st.range(0) != 0);
    const auto unit = middle_enemy(state);
    battle::Scratch scratch;
    for (auto _ : st) {
        auto commands = battle::ai_plan_unit(state, pack, unit, scratch);
        benchmark::DoNotOptimize(commands.data());
    }
}
BENCHMARK(BM_AiPlanUnit)->ArgName("mingled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every enemy planned and its commands applied, in id order, as the battle screen does (with the working
// memory its session keeps).
void BM_AiEnemyPhase(benchmark::State& st) {
    auto pack = battle::testing::generated_pack(false);
    const auto start = enemy_phase(pack, st.range(0) != 0);
    std::size_t commands = 0;
    battle::Scratch scratch;
    for (auto _ : st) {
        st.PauseTiming();
        auto state = start;
        st.ResumeTiming();
        commands = 0;
        for (std::uint64_t id = 0; id < state.units.size() && !state.outcome; ++id) {
            for (const auto& c : battle::ai_plan_unit(state, pack, id, scratch)) {
                auto events = battle::apply_action(state, pack, c, scratch);
                benchmark::DoNotOptimize(events);
                ++commands;
            }
        }
    }
    st.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_AiEnemyPhase)->ArgName("mingled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
