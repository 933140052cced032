// Writing the rules and scenario files of a large pack as TOML, as the converter does: the records of the
// large pack (500 officers, 200 classes, 80 battles of 40 units and 30 events each) read once, then
// written back to text. Bytes processed are the bytes written.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/campaign.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/game_rules.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "large_pack.hpp"

namespace {

using namespace kestrel::pack;
namespace bench = kestrel::bench;

// Turns a read error into an exception, since the records are set-up data and there is nothing to
// measure without them. The record is moved out of the result rather than copied.
template <class File>
File read_or_die(const std::string& text) {
    auto r = File::from_toml_str("bench.toml", text);
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(*r);
}

// The parsed records that the writing benchmarks share. They are handed out as const, so one
// benchmark cannot change what the next one writes.
struct RulesSet {
    GameRules rules;
    TerrainFile terrain;
    ClassesFile classes;
    StrategiesFile strategies;
    ItemsFile items;
    OfficersFile officers;
    CampaignDef campaign;
    std::vector<BattleDef> battles;
};

// The first call generates the texts and parses them; later calls return the same set. If a read
// throws, the static stays uninitialised, and the next call starts the building again.
const RulesSet& rules_set() {
    static const RulesSet set = [] {
        auto files = bench::make_large_pack();
        RulesSet s;
        // The game rules are taken from the generated pack's file map, while the other texts come
        // from their own generator functions.
        s.rules = read_or_die<GameRules>(files["../base/rules/game.toml"]);
        s.terrain = read_or_die<TerrainFile>(bench::terrain_file());
        s.classes = read_or_die<ClassesFile>(bench::classes_file());
        s.strategies = read_or_die<StrategiesFile>(bench::strategies_file());
        s.items = read_or_die<ItemsFile>(bench::items_file("물건"));
        s.officers = read_or_die<OfficersFile>(bench::officers_file());
        s.campaign = read_or_die<CampaignDef>(bench::campaign_file());
        for (int i = 0; i < bench::kBattles; ++i)
            s.battles.push_back(read_or_die<BattleDef>(bench::battle_file(i)));
        return s;
    }();
    return set;
}

// Writes one file into `bytes`; false (and the benchmark skipped) when the writer fails.
template <class File>
bool write_one(benchmark::State& state, const File& file, std::int64_t& bytes) {
    auto text = file.to_toml_string();
    if (!text) {
        state.SkipWithError(text.error().c_str());
        return false;
    }
    // Counted after the error test, so a failed write adds nothing. The total runs on across
    // iterations.
    bytes += static_cast<std::int64_t>(text->size());
    benchmark::DoNotOptimize(text);
    return true;
}

void BM_WriteRulesSet(benchmark::State& state) {
    // Taken before the loop, which keeps generating and parsing the pack out of the timing.
    const RulesSet& s = rules_set();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The && chain stops at the first file that fails, and `ok` then keeps the battles below
        // from being written, so the first error ends the pass.
        bool ok = write_one(state, s.rules, bytes) && write_one(state, s.terrain, bytes) &&
                  write_one(state, s.classes, bytes) && write_one(state, s.strategies, bytes) &&
                  write_one(state, s.items, bytes) && write_one(state, s.officers, bytes) &&
                  write_one(state, s.campaign, bytes);
        for (const auto& b : s.battles)
            ok = ok && write_one(state, b, bytes);
        // The break is needed because SkipWithError leaves the loop running.
        if (!ok) break;
    }
    // `bytes` is already the sum over all iterations and must not be multiplied by their number.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteRulesSet)->Unit(benchmark::kMillisecond);

// The officers file alone, to show its share of the whole set.
void BM_WriteOfficersFile(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state)
        if (!write_one(state, rules_set().officers, bytes)) break;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteOfficersFile);

// The same measurement for the classes file.
void BM_WriteClassesFile(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state)
        if (!write_one(state, rules_set().classes, bytes)) break;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteClassesFile);

// One iteration writes all the battle files, so the time is for the set and not for a single
// battle.
void BM_WriteBattleFiles(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // A failure returns from inside both loops, and no byte rate is set for the skipped run.
        for (const auto& b : rules_set().battles)
            if (!write_one(state, b, bytes)) return;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteBattleFiles)->Unit(benchmark::kMillisecond);

// The reading side of the same officers file, for scale.
void BM_ReadWrittenOfficersFile(benchmark::State& state) {
    // The text is written once, outside the loop, so the reader gets exactly what the writer
    // produces and the writing is not timed.
    const std::string text = rules_set().officers.to_toml_string().value_or("");
    for (auto _ : state) {
        auto r = OfficersFile::from_toml_str("bench.toml", text);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    // Here the same text is read in each iteration, so its size is multiplied by the iterations
    // instead of being summed up as in the writing benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadWrittenOfficersFile);

}  // namespace
