// The remake painter: a whole 48 x 48 battle map and a single changed cell.
// With KESTREL_REMAKE_SAMPLE=<file.png> the whole-map benchmark also writes its picture there.

#include <cstdlib>
#include <fstream>

#include <benchmark/benchmark.h>

#include "kestrel/import/art/remake.hpp"
#include "support/remake_maps.hpp"

namespace {

using namespace kestrel::import;

constexpr std::uint64_t side = 48;

// Cells and seed are fixed before the loop, so every iteration paints the same picture.
void BM_RemakeWholeMap(benchmark::State& state) {
    const auto cells = testing::sample_remake_cells(side);
    const std::uint64_t seed = art::remake_map_seed(7);
    for (auto _ : state) {
        // The last argument is the part to paint, in cells: from 0, 0 over the full width and
        // height.
        auto picture = art::paint_remake_map(cells, side, side, seed, {0, 0, side, side});
        if (!picture) state.SkipWithError(picture.error().c_str());
        benchmark::DoNotOptimize(picture);
    }
    // After the loop, so that painting again, encoding and writing stay out of the time.
    if (const char* path = std::getenv("KESTREL_REMAKE_SAMPLE")) {
        auto picture = art::paint_remake_map(cells, side, side, seed, {0, 0, side, side});
        // Carries the painter's error over, so that one test of png covers both painting and
        // encoding.
        auto png = picture ? art::encode_rgba_png(*picture) : std::unexpected(picture.error());
        std::ofstream out(path, std::ios::binary);
        if (png)
            out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
}
BENCHMARK(BM_RemakeWholeMap)->Unit(benchmark::kMillisecond);

void BM_RemakeOneCell(benchmark::State& state) {
    const auto cells = testing::sample_remake_cells(side);
    const std::uint64_t seed = art::remake_map_seed(7);
    for (auto _ : state) {
        // Paints the one cell at 17, 21 of the same map and seed as above. It lies away from the
        // edges, so it has neighbours on all sides.
        auto picture = art::paint_remake_map(cells, side, side, seed, {17, 21, 1, 1});
        if (!picture) state.SkipWithError(picture.error().c_str());
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_RemakeOneCell)->Unit(benchmark::kMicrosecond);

}  // namespace
