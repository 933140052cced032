// Making the battle jobs of a chapter of 20 battles, each on a setup that three open scenario flags
// change: every battle is looked up again on its 8 routes and its distinct setups told apart.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/import/scenario/battle_jobs.hpp"
#include "support/scene_assembler.hpp"

namespace bench {

using namespace kestrel::import;
using namespace kestrel::import::testing;

struct Chapter {
    scenario::ScenarioSources sources;
    scenario::ChapterScenes scenes;
    scenario::ScenarioScan scan;
    scenario::ChapterContext context;
};

Chapter chapter_of_open_battles(std::size_t battles) {
    constexpr std::uint8_t run = 0;
    std::vector<SceneBytes> scenes;
    Chapter c;
    for (std::size_t i = 0; i < battles; ++i) {
        // Flag 40 picks the setup, 12 and 41 guard setups that fit no enemy.
        const std::vector<scenario::ScenarioCommand> setup = {
            if_flags(1, {12}),
            battle_setup(900, {setup_slot(8)}),
            if_flags(1, {41}),
            battle_setup(901, {setup_slot(9)}),
            if_flags(1, {}, {40}),
            battle_setup(100, {setup_slot(1), setup_slot(2)}, 20),
            if_flags(1, {40}),
            battle_setup(100, {setup_slot(1), setup_slot(3)}, 25),
            battle_roster(false, {roster_slot(100), roster_slot(101), roster_slot(102)}),
            op("load_map", {static_cast<std::uint16_t>(0x3000 + i)})};
        const std::vector<BlockSpec> blocks = {
            {{{run, 0, {op("nop")}}}},
            {{{run, 0, setup}, {run, 1, {battle_roster(true, {roster_slot(60)}), op("begin_battle")}}}},
        };
        scenes.push_back(assemble_scene(blocks));
        scenario::ChapterPart story;
        story.part_number = 0;
        story.scene_number = i;
        story.scene_part = {.kind = scenario::ScenePartKind::Story, .block = 0};
        scenario::ChapterPart battle = story;
        battle.scene_part = {
            .kind = scenario::ScenePartKind::Battle, .battle_map = static_cast<std::uint8_t>(i), .block = 1};
        c.scenes.parts.push_back(story);
        c.scenes.parts.push_back(battle);
    }
    auto files = write_scenario_part(scenes, std::vector<SceneBytes>{});
    c.sources.acts[0] = std::move(files.acts);
    c.sources.plots[0] = std::string("no texts");
    c.scan.set_flags = {12, 40, 41};
    c.context = scenario::build_chapter_context(c.scenes, {}, {}, {12, 40, 41});
    return c;
}

void BM_BattleJobsOfAChapter(benchmark::State& state) {
    const Chapter c = chapter_of_open_battles(20);
    for (auto _ : state) {
        std::vector<std::string> notes;
        auto jobs = scenario::make_battle_jobs({}, {}, c.scenes, c.scan, c.context, c.sources, notes);
        if (jobs.jobs.size() != 40 || jobs.routes.size() != 20) state.SkipWithError("unexpected jobs");
        benchmark::DoNotOptimize(jobs);
    }
}
BENCHMARK(BM_BattleJobsOfAChapter)->Unit(benchmark::kMillisecond);

}  // namespace bench
