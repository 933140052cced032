// The whole campaign step on a synthetic scenario of 5 parts, 100 scenes and 40 battles: the roster and
// scenario files read from an install folder, both chapter passes, the jobs and battle files, the story
// and the campaign, into the memory sink.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kestrel/import/scenario/campaign.hpp"
#include "kestrel/import/scenario/chapter_battles.hpp"
#include "support/install_builder.hpp"
#include "support/roster_builder.hpp"
#include "support/scene_assembler.hpp"

namespace bench {
// Each benchmark file has its own Scenario: kept to the file, so the program holds one definition of each.
namespace {

using namespace kestrel::import;
using namespace kestrel::import::testing;

constexpr std::size_t kParts = 5, kScenesPerPart = 20, kBattlesPerPart = 8;

// Scene of a battle on map `map`: the story before it, the battle with one talk, the story after it.
SceneBytes battle_scene(std::uint8_t map, SectionWriter& texts) {
    constexpr std::uint8_t run = 0, won = 7, turn = 9;
    // Each call stores a text in this scene's section and returns the number that the commands
    // name it by, so the texts have to be written before the blocks are built.
    const std::uint16_t before = texts.message("The army marches.");
    const std::uint16_t talk =
        texts.dialogue(std::vector<std::pair<std::uint16_t, std::string>>{{4, "Turn back."}, {1, "Never."}});
    const std::uint16_t after = texts.message("The field is won.");
    // Persons 4 and 9 are the numbers that Scenario::matches ties to "boss" and "guard". The talk
    // and the first argument of battle_setup use the same 4, so a change here has to be made there
    // too.
    const scenario::RosterSlot boss{{0, 0}, 0, std::nullopt, 0, 5, 0, 4, 8, 2};
    const scenario::RosterSlot guard{{0, 0}, 0, std::nullopt, 0, 3, 0, 9, 7, 3};
    // The groups of the battle block rise from 0, which sets up the sides and the map, over 1,
    // which begins the battle, to 3, which holds the talk and the narration after a win.
    const std::vector<BlockSpec> blocks = {
        {{{run, 0, {op("narration", {before})}}}},
        {{
            {run,
             0,
             {battle_setup(4, {setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1), setup_slot(2, {}, 3, 1)},
                           25),
              battle_roster(false, {boss, guard}),
              op("load_map", {static_cast<std::uint16_t>(0x3000 + map)})}},
            {run, 1, {op("begin_battle")}},
            {turn, 3, {op("dialogue", {talk})}, false, false, 3},
            {won, 3, {op("narration", {after})}},
        }},
        {{{run, 0, {op("narration", {after})}}}},
    };
    return assemble_scene(blocks);
}

SceneBytes story_scene(SectionWriter& texts) {
    const std::uint16_t at = texts.message("Time passes.");
    const std::vector<BlockSpec> blocks = {{{{0, 0, {op("narration", {at})}}}},
                                           {{{0, 0, {op("narration", {at})}}}}};
    return assemble_scene(blocks);
}

struct Scenario {
    InstallBuilder dir;
    kestrel::load::BaseGameData chain;
    std::map<std::uint16_t, std::string> matches = {{1, "hero"}, {2, "friend"}, {4, "boss"}, {9, "guard"}};
    std::vector<pack::MapRecord> maps;

    Scenario() {
        dir.file("ROSTR.Q9", RosterBuilder().bytes());
        for (std::size_t p = 0; p < kParts; ++p) {
            // The two lists run in parallel: scene s holds offsets into section s. That is why
            // each scene gets its own SectionWriter and both lists grow by one in each round.
            std::vector<SceneBytes> scenes, sections;
            for (std::size_t s = 0; s < kScenesPerPart; ++s) {
                SectionWriter texts;
                // The first eight scenes of a part are battles, the other twelve plain story. Map
                // numbers go on from part to part: part 2, scene 3 gives 2 * 8 + 3 = 19, which
                // battle_scene turns into the operand 0x3013.
                if (s < kBattlesPerPart)
                    scenes.push_back(battle_scene(static_cast<std::uint8_t>(p * kBattlesPerPart + s), texts));
                else
                    scenes.push_back(story_scene(texts));
                sections.push_back(texts.bytes());
            }
            const auto files = write_scenario_part(scenes, sections);
            dir.file(fmt::format("ACTS{}.Q9", p), files.acts);
            dir.file(fmt::format("PLOT{}.Q9", p), files.plot);
        }
        // One record for each map number the battle scenes load, 0 to 39. The same two constants
        // bound the loops above, so the numbers stay matched when either changes.
        for (std::size_t m = 0; m < kParts * kBattlesPerPart; ++m) {
            pack::MapRecord record;
            record.number = m;
            record.id = scenario::original_map_id(static_cast<std::uint8_t>(m));
            record.name = fmt::format("Field{}", m);
            maps.push_back(record);
        }
        chain.has_campaign = true;
        chain.campaign.title = "March";
        chain.campaign.starting_officers = {"hero", "friend"};
        kestrel::pack::ClassDef infantry;
        infantry.id = "infantry";
        infantry.family = "short_infantry";
        chain.classes = {infantry};
        chain.joinable_officers = {"friend", "hero"};
    }
};

void BM_ConvertCampaign(benchmark::State& state) {
    // Writing the files and opening the folder happen before the loop and stay out of the timing.
    const Scenario s;
    const auto folder = install::InstallFolder::open(s.dir.root());
    if (!folder) {
        state.SkipWithError("no install folder");
        return;
    }
    const scenario::CampaignInputs inputs{
        *folder, false, edition::EditionId::tinderbox, s.chain, s.matches, s.maps, {}, nullptr, {}, {}, {}};
    for (auto _ : state) {
        // A new sink for each iteration, so no output carries over from the conversion before.
        auto sink = pack::OutputSink::memory();
        auto out = scenario::convert_campaign(inputs, sink, {});
        // Checked inside the loop, so a conversion that fails or comes out short ends the
        // benchmark with an error instead of a time. A full run gives 5 * 8 = 40 battles, a
        // written campaign and no reported errors.
        if (!out || out->battles.size() != kParts * kBattlesPerPart || !out->campaign_written ||
            !out->report.errors.empty()) {
            static std::string why;  // the benchmark keeps the pointer
            // error() may be read only when out holds no value; otherwise the report tells what
            // went wrong.
            why = out ? fmt::format("{} {}", out->report.summary, out->report.errors) : out.error().text();
            state.SkipWithError(why.c_str());
            return;
        }
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_ConvertCampaign)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
