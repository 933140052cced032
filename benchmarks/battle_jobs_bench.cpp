// Making the battle jobs of a chapter of 20 battles, each on a setup that three open scenario flags
// change: every battle is looked up again on its 8 routes and its distinct setups told apart. Then the
// same jobs converted into battle files, as the campaign step does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/import/scenario/battle_jobs.hpp"
#include "kestrel/import/scenario/chapter_battles.hpp"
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

// Builds one scene per battle, with a story part on block 0 and a battle part on block 1. The
// scene bytes, the list of parts and the map numbers all follow the same index i, so they have to
// be extended together. Map numbers are stored in 8 bits, which limits the count to 256 battles.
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
            battle_setup(100, {setup_slot(1, {}, 1, 1), setup_slot(2, {}, 2, 1)}, 20),
            if_flags(1, {40}),
            battle_setup(100, {setup_slot(1, {}, 1, 1), setup_slot(3, {}, 3, 1)}, 25),
            battle_roster(
                false, {roster_slot(100, {}, 8, 8), roster_slot(101, {}, 8, 7), roster_slot(102, {}, 7, 8)}),
            op("load_map", {static_cast<std::uint16_t>(0x3000 + i)})};
        const std::vector<BlockSpec> blocks = {
            {{{run, 0, {op("nop")}}}},
            {{{run, 0, setup},
              {run, 1, {battle_roster(true, {roster_slot(60, {}, 5, 5)}), op("begin_battle")}}}},
        };
        scenes.push_back(assemble_scene(blocks));
        scenario::ChapterPart story;
        // The scene number equals the scene's position in the vector written out below, so a part
        // finds its own bytes.
        story.part_number = 0;
        story.scene_number = i;
        story.scene_part = {.kind = scenario::ScenePartKind::Story, .block = 0};
        // Copied from the story part to share its part and scene numbers; only the scene part is
        // replaced.
        scenario::ChapterPart battle = story;
        battle.scene_part = {
            .kind = scenario::ScenePartKind::Battle, .battle_map = static_cast<std::uint8_t>(i), .block = 1};
        c.scenes.parts.push_back(story);
        c.scenes.parts.push_back(battle);
    }
    // All scenes are written as one scenario part, and the result goes into slot 0 to match
    // part_number 0 above.
    auto files = write_scenario_part(scenes, std::vector<SceneBytes>{});
    c.sources.acts[0] = std::move(files.acts);
    c.sources.plots[0] = std::string("no texts");
    // The same three flags that the setup's conditions test, given to both the scan and the
    // context. A flag number changed in the setup has to be changed in both lists too.
    c.scan.set_flags = {12, 40, 41};
    c.context = scenario::build_chapter_context(c.scenes, {}, {}, {12, 40, 41});
    return c;
}

void BM_BattleJobsOfAChapter(benchmark::State& state) {
    const Chapter c = chapter_of_open_battles(20);
    for (auto _ : state) {
        std::vector<std::string> notes;
        auto jobs = scenario::make_battle_jobs({}, {}, c.scenes, c.scan, c.context, c.sources, notes);
        // The 8 routes come from three flags that may each be set or not, but only flag 40 changes
        // the enemies: officers 1 and 2 without it, 1 and 3 with it. That leaves two setups for
        // each of the 20 battles, so 40 jobs, and one entry of routes per battle.
        if (jobs.jobs.size() != 40 || jobs.routes.size() != 20) state.SkipWithError("unexpected jobs");
        benchmark::DoNotOptimize(jobs);
    }
}
BENCHMARK(BM_BattleJobsOfAChapter)->Unit(benchmark::kMillisecond);

// What the pack writer hands the battles of that chapter: its 20 maps of 10 x 10 cells and the tables
// that the deploy check reads.
struct BattleInputs {
    std::vector<pack::MapRecord> maps;
    std::vector<maps::NumberedChipMap> map_records;
    exe::MoveTables move_tables;
    pack::ClassLookup persons;
};

// Makes the two map lists in parallel: entry i of both describes map i, the number that the
// chapter's battle part i carries.
BattleInputs battle_inputs(std::size_t battles) {
    BattleInputs in;
    for (std::size_t i = 0; i < battles; ++i) {
        const auto number = static_cast<std::uint8_t>(i);
        pack::MapRecord record;
        record.number = number;
        record.id = scenario::original_map_id(number);
        record.name = "Field" + std::to_string(i);
        in.maps.push_back(record);
        maps::NumberedChipMap m;
        m.entry = i;
        // Sizes are in chips, two to a cell in each direction: 20 x 20 gives the 400 chips, while
        // terrain is kept per cell, 10 x 10 = 100.
        m.map.width = m.map.height = 20;
        m.map.chips.assign(400, 0);
        m.map.terrain.assign(100, 0);
        in.map_records.push_back(std::move(m));
    }
    in.move_tables.movement_costs[0][1] = 0xFF;
    // The keys are the person numbers used in the chapter's setup and roster slots. Numbers 1, 2,
    // 3 and 100 are known as officers, while 101, 102 and 60 have just a name, and the two raiders
    // share theirs. Numbers 8 and 9 of the guarded setups are in neither table.
    in.persons.officers = {{1, "captain"}, {2, "scout"}, {3, "archer"}, {100, "warlord"}};
    in.persons.names = {{101, "Raider"}, {102, "Raider"}, {60, "Militia"}};
    in.persons.classes = {{1, "infantry"}};
    return in;
}

// The jobs are made again inside the loop, so this time includes the work of the benchmark above;
// the difference between the two is the conversion.
void BM_ConvertBattleJobsOfAChapter(benchmark::State& state) {
    const Chapter c = chapter_of_open_battles(20);
    const BattleInputs in = battle_inputs(20);
    // The setups' officers are the starting army, so they deploy.
    scenario::ChapterContext context = c.context;
    // Set on a copy, since the chapter is const, and before the inputs are put together from it.
    // The names have to match the officer ids in battle_inputs.
    context.starting_officers = {"captain", "scout", "archer"};
    const scenario::ChapterBattleInputs inputs{c.sources, in.maps,    in.map_records, &in.move_tables,
                                               {},        in.persons, context};
    for (auto _ : state) {
        std::vector<std::string> notes;
        const auto jobs = scenario::make_battle_jobs({}, {}, c.scenes, c.scan, c.context, c.sources, notes);
        // Scripts and sink are shared by all jobs of one iteration but new for the next, so
        // nothing carries over. The sink keeps its files in memory, which leaves disk time out of
        // the measurement.
        scenario::ChapterBattleScripts scripts;
        auto sink = pack::OutputSink::memory();
        for (const scenario::BattleJob& job : jobs.jobs)
            if (auto out = scenario::convert_chapter_battles(job, inputs, scripts, sink); !out) {
                state.SkipWithError((job.id + ": " + out.error()).c_str());
                return;
            }
        // One file is expected for each of the 40 jobs, which catches a job that succeeds without
        // writing its own.
        if (sink.files().size() != 40) state.SkipWithError("a battle file is missing");
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_ConvertBattleJobsOfAChapter)->Unit(benchmark::kMillisecond);

}  // namespace bench
