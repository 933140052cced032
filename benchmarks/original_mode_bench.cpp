// The game's original-mode start on the synthetic install of 60 battle maps with the remake art: the
// conversion as the game's worker runs it (`conversion_work`), the files mounted in the in-memory file map,
// and, with the argument 1, every converted picture read back from the map and decoded as the asset store
// decodes a picture a screen asks for.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/game/original/service.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/platform/image.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"

namespace {

using namespace kestrel;

void BM_OriginalModeStart(benchmark::State& state) {
    auto base = load::load_pack(load::disk_reader(KESTREL_BASE_PACK));
    if (!base) throw std::runtime_error(base.error().display());
    load::BaseGameData chain = load::assemble_game_data(*base, "../base", 255);
    chain.art_flag = true;
    import::testing::InstallBuilder dir;
    import::testing::write_install(
        dir, import::testing::original_install_files(chain, {.maps = 60, .music = true}));
    const game::original::ConversionWork work = game::original::conversion_work(dir.root().string(), chain);
    const bool decode = state.range(0) != 0;
    for (auto _ : state) {
        auto pack = work([](std::uint64_t) {});
        if (!pack) throw std::runtime_error(pack.error());
        std::vector<std::string> pictures;
        for (const auto& [path, bytes] : pack->files)
            if (path.ends_with(".png")) pictures.push_back(path);
        game::store::MemFs memfs;
        memfs.install("data/original", std::move(pack->files));
        if (!decode) continue;
        for (const std::string& path : pictures) {
            const game::store::MemLookup found = memfs.lookup("data/original/" + path);
            const auto* bytes = std::get_if<game::store::MemFound>(&found);
            if (bytes == nullptr) throw std::runtime_error(path + " is not mounted");
            auto image = platform::decode_image(bytes->bytes);
            if (!image) throw std::runtime_error(path + ": " + image.error());
            benchmark::DoNotOptimize(image);
        }
    }
}
BENCHMARK(BM_OriginalModeStart)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
