// Checking the large pack of large_pack.hpp once it is loaded: every section of check_pack, the flood
// fills of its 80 defeat_all battles included.

#include <benchmark/benchmark.h>

#include "kestrel/check/pack.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/load/memory_reader.hpp"
#include "large_pack.hpp"
#include "long_chain_pack.hpp"

namespace {

using namespace kestrel;

void BM_CheckPack(benchmark::State& state) {
    static const load::MemoryFiles files = bench::make_large_pack();
    auto pack = load::load_pack(load::memory_reader(files));
    if (!pack) {
        state.SkipWithError(pack.error().display().c_str());
        return;
    }
    std::size_t findings = 0;
    for (auto _ : state) {
        auto found = check::check_pack(*pack);
        findings = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckPack)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A 10,000-class promotion line and a run of 10,000 branch nodes: loading and checking cost their length.
const load::MemoryFiles& long_chains() {
    static const load::MemoryFiles files = load::testing::long_chain_pack(10'000, 10'000);
    return files;
}

void BM_LoadLongChains(benchmark::State& state) {
    for (auto _ : state) {
        auto pack = load::load_pack(load::memory_reader(long_chains()));
        if (!pack) {
            state.SkipWithError(pack.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(pack);
    }
}
BENCHMARK(BM_LoadLongChains)->Unit(benchmark::kMillisecond);

void BM_CheckLongChains(benchmark::State& state) {
    auto pack = load::load_pack(load::memory_reader(long_chains()));
    if (!pack) {
        state.SkipWithError(pack.error().display().c_str());
        return;
    }
    for (auto _ : state) {
        auto found = check::check_pack(*pack);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CheckLongChains)->Unit(benchmark::kMillisecond);

}  // namespace
