// The remake pictures of a conversion's battle maps: 40 maps of 30 x 30 cells painted and encoded on one
// thread and on four.

#include <map>

#include <benchmark/benchmark.h>

#include "kestrel/import/maps/remake_pictures.hpp"
#include "maps/remake_pictures_run.hpp"
#include "support/remake_maps.hpp"

namespace {

using namespace kestrel::import;

constexpr std::uint64_t side = 30;
constexpr std::uint64_t map_count = 40;

void BM_RemakeMapPictures(benchmark::State& state) {
    std::map<std::uint64_t, maps::MapTerrainGrid> grids;
    // Maps are numbered 1 to 40 and take the seeds 101 to 140, so their cells differ from map to
    // map but are the same in every run.
    for (std::uint64_t n = 1; n <= map_count; ++n)
        grids.emplace(n, maps::MapTerrainGrid{side, side, testing::random_remake_cells(side, side, 100 + n)});
    const maps::MapPictureRun run{.hardware = static_cast<unsigned>(state.range(0))};
    for (auto _ : state) {
        // A new sink and report for each iteration, so that report.outputs counts this pass alone
        // and can be compared with map_count.
        pack::OutputSink sink = pack::OutputSink::memory();
        pack::ImportReport report;
        auto done = maps::draw_remake_map_pictures_with(grids, sink, report, run);
        if (!done || report.outputs != map_count) state.SkipWithError("a map picture was not written");
        benchmark::DoNotOptimize(sink);
    }
}
// Wall-clock time, because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_RemakeMapPictures)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
