// Painting a large battle map into its chunks, with a tile set of variants and autotiles, and without one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kestrel/game/screens/battle/tileset.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"

namespace {

using namespace kestrel;

// Each tile is an index into terrain_ids, so the modulus in the formula must match the four names
// listed here.
map::BattleMap big_map(std::int32_t side) {
    map::BattleMap m;
    m.width = side;
    m.height = side;
    m.terrain_ids = {"plain", "river", "forest", "mountain"};
    // Rows are the outer loop, which puts tile (x, y) at index y * side + x. The divisions make
    // patches 7 tiles wide and 5 high: x = 14, y = 5 gives 2 ^ 1 = 3, a mountain.
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x)
            m.tiles.push_back(static_cast<std::uint16_t>(((x / 7) ^ (y / 5)) % 4));
    return m;
}

game::battle_screen::BattleTileset tile_set() {
    game::battle_screen::BattleTileset t;
    load::TileLayer variants;
    variants.frames = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    load::TileLayer river;
    // The resize creates the single frame on the first pass and changes nothing later. The frame
    // ends with 16 cells, (0, 1) to (15, 1).
    for (std::uint32_t i = 0; i < 16; ++i)
        river.frames.resize(1), river.frames[0].push_back({i, 1});
    river.autotile = true;
    river.connect = {"river"};
    t.tiles["plain"] = {variants};
    // Forest gets the same layer twice, while mountain, which big_map also places, has no entry in
    // the set.
    t.tiles["forest"] = {variants, variants};
    t.tiles["river"] = {river};
    return t;
}

void BM_MapCanvasBuild(benchmark::State& state) {
    const bool with_tiles = state.range(0) != 0;
    auto renderer = platform::make_surface_renderer(480, 270);
    if (!renderer) throw std::runtime_error(renderer.error());
    std::vector<std::uint8_t> rgba(256 * 64 * 4, 255);
    auto atlas = (*renderer)->create_texture(256, 64, rgba);
    if (!atlas) throw std::runtime_error(atlas.error());
    const load::LoadedPack pack;
    const game::battle_screen::BattleTileset tiles = tile_set();
    const map::BattleMap m = big_map(200);
    // The art holds plain pointers to the tile set and the texture, so both must outlive the loop.
    // With argument 0 both are null and the map is painted without a tile set.
    const game::battle_screen::MapArt art{pack, with_tiles ? &tiles : nullptr,
                                          with_tiles ? atlas->get() : nullptr};
    platform::CaptureLog log;
    for (auto _ : state) {
        // A new canvas in each iteration makes build start from nothing instead of finding chunks
        // painted before.
        game::battle_screen::MapCanvas canvas = game::battle_screen::MapCanvas::reset(m.width, m.height, 16);
        canvas.build(**renderer, log, m, art);
        benchmark::DoNotOptimize(canvas.source);
    }
}
BENCHMARK(BM_MapCanvasBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
