// Loading the large pack chain of large_pack.hpp from texts held in memory; parsing one battle map's
// text; a learned-strategy query on the loaded pack.

#include <benchmark/benchmark.h>

#include <string>

#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/pack/terrain.hpp"
#include "large_pack.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::bench;

// The pack texts are made once in a static and the size sum is taken before the loop, so the
// timing covers load_pack alone. The byte total turns the iteration count into a throughput
// figure.
void BM_LoadPack(benchmark::State& state) {
    static const load::MemoryFiles files = make_large_pack();
    const auto reader = load::memory_reader(files);
    std::size_t bytes = 0;
    for (const auto& [path, text] : files)
        bytes += text.size();
    for (auto _ : state) {
        auto pack = load::load_pack(reader);
        if (!pack) {
            // A failed load has no pack to measure, so the error text is handed to the benchmark
            // and the loop is left at once.
            state.SkipWithError(pack.error().display().c_str());
            break;
        }
        benchmark::DoNotOptimize(pack);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadPack)->Unit(benchmark::kMillisecond);

void BM_ParseMapRows(benchmark::State& state) {
    std::vector<pack::TerrainDef> terrain;
    // Ids and glyphs are matched by index, so kTerrainIds needs an entry for each position of
    // kGlyphs.
    for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
        pack::TerrainDef t;
        t.id = kTerrainIds[i];
        t.glyph = static_cast<char32_t>(kGlyphs[i]);
        terrain.push_back(t);
    }
    // The rows are built ahead of the loop, which leaves parsing as the timed work.
    const std::string rows = map_rows(kMapSide, 3);
    const map::MapLegend legend{{"s", "plain"}};
    for (auto _ : state) {
        auto map = map::parse_map_rows(rows, legend, terrain);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_ParseMapRows);

void BM_StrategiesKnownAtLevel(benchmark::State& state) {
    // This static is separate from the one in BM_LoadPack, so either benchmark can run without the
    // other.
    static const load::MemoryFiles files = make_large_pack();
    auto pack = load::load_pack(load::memory_reader(files));
    if (!pack) {
        state.SkipWithError(pack.error().display().c_str());
        return;
    }
    // The pack is loaded once above, and the loop repeats just the query on it.
    for (auto _ : state) {
        auto known = load::strategies_known_at_level(*pack, "class_103", 30);
        benchmark::DoNotOptimize(known);
    }
}
BENCHMARK(BM_StrategiesKnownAtLevel);

}  // namespace
