// A whole enemy phase of a generated battle of 40 enemy and 30 player units played through the battle
// screen's own frame update: the computer's pacing, its commands, and the animation of what they did, at
// 60 frames a second and the fastest battle speed.

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "ai_battle_gen.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/test_app.hpp"

namespace {

using namespace kestrel;

std::unique_ptr<game::battle_screen::BattleScreen> enemy_phase_screen(game::App& app,
                                                                      const battle::BattleState& state) {
    game::ScreenPtr screen = game::battle_screen::BattleScreen::resume_saved(
        game::battle_screen::battle_context(app.context()), state, std::nullopt, {}, std::nullopt);
    auto* battle = dynamic_cast<game::battle_screen::BattleScreen*>(screen.get());
    if (battle == nullptr) throw std::runtime_error("the generated battle cannot be played");
    static_cast<void>(screen.release());
    std::unique_ptr<game::battle_screen::BattleScreen> out(battle);
    out->pacing().set_flow({game::battle_screen::BattleFlow::Play{}});  // past the opening card
    return out;
}

void BM_EnemyPhaseThroughUpdate(benchmark::State& st) {
    test::TestApp t;
    auto pack = std::make_shared<load::LoadedPack>(battle::testing::generated_pack(false));
    battle::BattleState start =
        battle::testing::generated_battle(*pack, 7, battle::testing::big_battle_shape());
    start.phase = battle::Side::Enemy;
    t.app().game() = pack;
    t.app().campaign() = campaign::CampaignState{};
    t.app().settings().battle_speed = game::store::BattleSpeed::VeryFast;
    t.app().dt() = 1.0f / 60;
    std::size_t frames = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto screen = enemy_phase_screen(t.app(), start);
        st.ResumeTiming();
        frames = 0;
        while (screen->state().phase == battle::Side::Enemy && !screen->session().decided() &&
               frames < 200000) {
            t.app().input() = {};
            benchmark::DoNotOptimize(screen->update(t.app().context()));
            ++frames;
        }
        st.PauseTiming();
        screen.reset();
        st.ResumeTiming();
    }
    st.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_EnemyPhaseThroughUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
