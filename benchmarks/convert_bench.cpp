// The whole conversion of an install: the synthetic install of 60 battle maps that the converter's tests
// build, converted in memory with the remake art, as the game's worker converts it, over the base pack.

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "kestrel/import/convert/convert.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"

namespace {

using namespace kestrel;

void BM_ConvertInstall(benchmark::State& state) {
    auto base = load::load_pack(load::disk_reader(KESTREL_BASE_PACK));
    if (!base) throw std::runtime_error(base.error().display());
    load::BaseGameData chain = load::assemble_game_data(*base, "../base", 255);
    chain.art_flag = true;
    import::testing::InstallBuilder dir;
    import::testing::write_install(
        dir, import::testing::original_install_files(chain, {.maps = 60, .music = true}));
    for (auto _ : state) {
        auto converted = import::convert::convert_install_in_memory(dir.root(), chain, {});
        if (!converted) throw std::runtime_error(converted.error().text());
        benchmark::DoNotOptimize(converted->files.size());
    }
}
BENCHMARK(BM_ConvertInstall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
