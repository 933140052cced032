// The five table locators over an executable of the original's size: each one scans the whole file for
// its code patterns, so the time grows with the file.

#include <benchmark/benchmark.h>

#include "kestrel/import/exe/tables.hpp"
#include "support/mz_builder.hpp"

namespace {

using namespace kestrel::import;

const testing::BuiltExe& large_exe() {
    static const testing::BuiltExe exe = [] {
        // Filler code in front of the tables brings the file to 512 KiB (the data segment starts on a
        // paragraph, so the filler is cut down to fit and the rest goes after the tables).
        constexpr std::size_t target = 512 * 1024;
        testing::ExeLayout layout;
        layout.filler = target - testing::build_exe(layout).bytes.size();
        auto exe = testing::build_exe(layout);
        while (exe.bytes.size() > target) {
            layout.filler -= 1;
            exe = testing::build_exe(layout);
        }
        // The last few bytes go behind the last table.
        const auto tail = static_cast<std::uint16_t>(layout.learn_at + 36 * 19);
        layout.extra_data.push_back({tail, exe::Bytes(target - exe.bytes.size(), 0)});
        return testing::build_exe(layout);
    }();
    return exe;
}

void BM_ExeTableLocators(benchmark::State& state) {
    const auto& bytes = large_exe().bytes;
    for (auto _ : state) {
        auto terrain = exe::find_terrain_scene_tables(bytes);
        auto move = exe::find_move_tables(bytes);
        auto combat = exe::find_combat_tables(bytes);
        auto cells = exe::find_map_cell_tables(bytes);
        auto strategy = exe::find_strategy_tables(bytes);
        if (!terrain || !move || !combat || !cells || !strategy) {
            state.SkipWithError("a locator failed on the built executable");
            break;
        }
        benchmark::DoNotOptimize(terrain);
        benchmark::DoNotOptimize(move);
        benchmark::DoNotOptimize(combat);
        benchmark::DoNotOptimize(cells);
        benchmark::DoNotOptimize(strategy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ExeTableLocators)->Unit(benchmark::kMicrosecond);

}  // namespace
