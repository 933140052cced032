// One frame of each of the base pack's main screens on the software renderer, at the canvas's own size
// (480 x 270) and at the default window's (1440 x 810): the title, the first story scene, the first battle
// and the first camp, each reached by the test side's headless player and then left alone, as a player
// reading or thinking leaves it. The frame is the whole frame step: update, drawing and the copy to the
// window.

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kestrel/game/hooks.hpp"
#include "support/base_pack.hpp"
#include "support/reach_screen.hpp"

namespace {

using namespace kestrel;

constexpr std::array<const char*, 4> kScreens = {"title", "drama", "battle", "camp"};

struct Played {
    std::unique_ptr<test::TestApp> t;
    std::unique_ptr<test::Player> player;
};

// Reaching a screen takes a few seconds of play, so each screen is played to once per size and kept.
test::TestApp* reached(const std::string& screen, float width, float height) {
    static std::map<std::pair<std::string, float>, Played> apps;
    Played& p = apps[{screen, width}];
    if (!p.t) {
        p.t = std::make_unique<test::TestApp>(
            platform::Size{width, height},
            game::ProgramHookOptions{.battle_seed = [] { return 1'700'000'000u; }});
        p.t->draw_one_in(1'000'000);
        test::add_base_pack(p.t->platform().files);
        p.t->start(game::call_hook(p.t->app().hooks().loading, "loading", p.t->app().context(), false));
        p.player = std::make_unique<test::Player>(*p.t);
        if (screen == "title") {
            // The player would start a new game there: the title is waited for instead.
            for (int i = 0; i < 60 * 60 && !(p.t->top_name() == "title" && p.t->app().idle()); ++i)
                p.t->step();
            p.t->steps(60);
            if (p.t->top_name() != "title") return nullptr;
        } else if (!test::reach_screen(*p.t, *p.player, screen)) {
            return nullptr;
        }
        p.t->draw_one_in(1);
    }
    return p.t.get();
}

void BM_ScreenFrame(benchmark::State& state) {
    const std::string screen = kScreens[static_cast<std::size_t>(state.range(0))];
    const float width = static_cast<float>(state.range(1));
    const float height = width * 9 / 16;
    test::TestApp* t = reached(screen, width, height);
    if (t == nullptr) {
        state.SkipWithError("the headless player did not reach the screen");
        return;
    }
    for (auto _ : state)
        t->step();
    state.SetLabel(screen);
}
BENCHMARK(BM_ScreenFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {480, 1440}})
    ->ArgNames({"screen", "width"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
