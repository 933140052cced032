// Reading a whole scenario: every scene of five parts of twenty scenes each is loaded (archive entry,
// scene decoding, message section) or decoded from its entry bytes, and each scene's battle is found
// on two routes, with its second stage.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/import/ls11/archive.hpp"
#include "kestrel/import/scenario/battle_map.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "support/battle_scene.hpp"

namespace bench {
namespace {

using namespace kestrel::import;
using scenario::Scene;

// The five parts of twenty scenes make 100 scenes. The builder and the benchmark loop both use
// these two numbers, because the position of a scene in the flat entry list is computed from them.
constexpr std::uint32_t kParts = 5;
constexpr std::size_t kScenesPerPart = 20;

// A scene of the battle blocks followed by town blocks of talks and dialogues, the bulk of a real one.
std::vector<std::uint8_t> built_scene(std::uint8_t map) {
    using namespace testing;
    // The two-stage battle comes first and the twenty town blocks are appended behind it. Each
    // town block holds ten records of ten ops: eight dialogues, a move and a flag.
    auto blocks = two_stage_battle_scene(map);
    for (int town = 0; town < 20; ++town) {
        BlockSpec block;
        for (std::uint16_t talk = 0; talk < 10; ++talk) {
            RecordSpec record{3, static_cast<std::uint8_t>(talk), {}, false, false, talk, 0};
            for (std::uint16_t line = 0; line < 8; ++line)
                record.script.push_back(op("dialogue", {static_cast<std::uint16_t>(line * 40)}));
            record.script.push_back(op("move_person", {talk, 3, 4, 1}));
            record.script.push_back(op("set_flag", {static_cast<std::uint16_t>(town), 0}));
            block.records.push_back(std::move(record));
        }
        blocks.push_back(std::move(block));
    }
    return assemble_scene(blocks);
}

struct Scenario {
    // Scene 3 of part 2 is at 2 * 20 + 3 = 43.
    std::vector<std::vector<std::uint8_t>> entries;  // part-major
    scenario::ScenarioSources sources;
};

// Built on the first call and shared by later ones. The benchmark calls it ahead of its timed
// loop, so the building is not measured.
const Scenario& scenario_of_five_parts() {
    static const Scenario built = [] {
        Scenario s;
        for (std::uint32_t part = 0; part < kParts; ++part) {
            std::vector<std::vector<std::uint8_t>> scenes, sections;
            for (std::size_t i = 0; i < kScenesPerPart; ++i) {
                // Scenes get even map numbers, 0 to 38, which leaves the odd number after each for
                // the second stage that find_battles looks up as map + 1. The benchmark has to
                // derive the same 2 * i.
                scenes.push_back(built_scene(static_cast<std::uint8_t>(2 * i)));
                testing::SectionWriter section;
                for (int text = 0; text < 40; ++text)
                    section.message("line " + std::to_string(text));
                sections.push_back(section.bytes());
            }
            auto files = testing::write_scenario_part(scenes, sections);
            s.sources.acts[part] = std::move(files.acts);
            s.sources.plots[part] = std::move(files.plot);
            // Appending a whole part at a time, in part order, keeps the index arithmetic of the
            // decoding branch valid.
            s.entries.insert(s.entries.end(), scenes.begin(), scenes.end());
        }
        return s;
    }();
    return built;
}

// Both stages of the scene's battle on the routes without and with flag 7; the records found.
std::size_t find_battles(const Scene& scene, std::uint8_t map) {
    static constexpr std::uint8_t kOnRoute[] = {7};
    std::size_t records = 0;
    for (std::span<const std::uint8_t> route :
         {std::span<const std::uint8_t>(), std::span<const std::uint8_t>(kOnRoute)}) {
        const auto first = scenario::find_battle_map(scene, map, route, std::nullopt, false);
        // The second stage is searched with the block where the first was found, so the first
        // lookup has to succeed before it is dereferenced. When it fails, its empty result is
        // passed on and the test below catches it.
        const auto second = first ? scenario::find_battle_map(scene, static_cast<std::uint8_t>(map + 1),
                                                              route, first->block, true)
                                  : first;
        if (!first || !second) return 0;
        records += first->records.size() + second->records.size();
    }
    return records;
}

void BM_ScenarioDecodeAndFind(benchmark::State& state) {
    const Scenario& s = scenario_of_five_parts();
    const bool load = state.range(0) != 0;
    for (auto _ : state) {
        std::size_t records = 0;
        for (std::uint32_t part = 0; part < kParts; ++part) {
            for (std::size_t i = 0; i < kScenesPerPart; ++i) {
                const auto map = static_cast<std::uint8_t>(2 * i);
                if (load) {
                    const auto loaded = scenario::load_scene(s.sources, part, i);
                    // This branch takes the scene by part and index from the archives, while the
                    // other starts from entry bytes that are already unpacked. Their difference is
                    // the cost of the archive and the messages.
                    if (!loaded) {
                        state.SkipWithError(loaded.error().c_str());
                        // SkipWithError does not leave the loop by itself, so the return is
                        // needed.
                        return;
                    }
                    records += find_battles(loaded->scene, map);
                } else {
                    const auto scene = scenario::decode_scene(s.entries[part * kScenesPerPart + i]);
                    if (!scene) {
                        state.SkipWithError(scene.error().text().c_str());
                        return;
                    }
                    records += find_battles(*scene, map);
                }
            }
        }
        if (records == 0) {
            state.SkipWithError("a battle was not found");
            return;
        }
        benchmark::DoNotOptimize(records);
    }
    // One iteration handles 100 scenes, so the reported rate is scenes per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kParts * kScenesPerPart));
    state.SetLabel(load ? "load_scene" : "decode_scene");
}
// Argument 0 decodes from entry bytes and argument 1 loads from the archives.
BENCHMARK(BM_ScenarioDecodeAndFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
