// The battle-map steps of original mode over 100 maps of 64 x 64 chips: learning the tileset's blocks
// alone, and both steps from the install's archives to the written tileset, map pictures and maps file.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/maps_file.hpp"
#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"
#include "support/battle_map_writer.hpp"
#include "support/planar_packer.hpp"

namespace {

using namespace kestrel::import;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t map_count = 100;
constexpr std::size_t chips_wide = 64;
// A terrain cell covers 2 x 2 chips, so a map 64 chips wide has 32 cells across.
constexpr std::size_t cells_wide = chips_wide / 2;
constexpr std::size_t second_bank_chips = 40;

// Terrain in patches, with roads of the no-kind codes and an off-map rim; each code is drawn with four
// chip variants, some from the second bank.
maps::ChipMap make_map(std::size_t number) {
    // The repeated entries make codes 0 and 7 more frequent than the others.
    static constexpr std::uint8_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 0, 0, 7};
    // Seeding with the map number gives the same chips on every run, so timings can be compared
    // between runs.
    std::mt19937 rng(static_cast<std::uint32_t>(number));
    maps::ChipMap map{.width = chips_wide,
                      .height = chips_wide,
                      .chips = Bytes(chips_wide * chips_wide),
                      .terrain = Bytes(cells_wide * cells_wide)};
    for (std::size_t r = 0; r < cells_wide; ++r) {
        for (std::size_t c = 0; c < cells_wide; ++c) {
            // Patches are 5 cells wide and 7 high, and the map number shifts the sequence. Map 3
            // at r = 8, c = 12 gives 1 + 2 + 3 = 6, so kinds[6], code 6.
            std::uint8_t code = kinds[(c / 5 + r / 7 + number) % std::size(kinds)];
            // The drawn code is kept before the rim and road changes below. Those cells still look
            // like the patch they lie in, though their terrain entry says 255 or 18.
            std::uint8_t drawn = code;
            // The rim is the top row and left column, and it is tested first: cell (0, 0) would
            // also pass the modulo test but gets 255.
            if (r == 0 || c == 0)
                code = 255;
            else if ((c + r) % 23 == 0)
                code = 18;
            map.terrain[r * cells_wide + c] = code;
            for (std::size_t q = 0; q < 4; ++q) {
                const auto variant = static_cast<std::uint8_t>(rng() % 4);
                // Codes below 10 use chips 0 to 39, and the higher codes start at 80, the first
                // number past the 80 chips of the first bank. Code 17 with variant 3 gives 80 + 28
                // + 3 = 111, still inside the 40 chips of the second bank.
                const std::uint8_t chip = drawn < 10
                                              ? static_cast<std::uint8_t>(drawn * 4 + variant)
                                              : static_cast<std::uint8_t>(80 + (drawn - 10) * 4 + variant);
                // q runs over the cell's chips from top left to bottom right. For r = 1, c = 2, q
                // = 3 the chip lies in row 3, column 5, at index 3 * 64 + 5 = 197.
                map.chips[(2 * r + q / 2) * chips_wide + 2 * c + q % 2] = chip;
            }
        }
    }
    return map;
}

// Both the banked maps of BenchInstall and the scene tables of BM_TilesetAndMapsFile take this
// list, so the two benchmarks agree on which maps use the second set.
const std::vector<std::uint16_t> second_set_maps{5, 15, 25, 35, 45, 55, 65, 75, 85, 95};

// The install folder with the two archives, made once and removed when the program ends.
struct BenchInstall {
    std::filesystem::path root;
    // The same maps as in the written archive, kept in memory so that learning can be timed
    // without reading files.
    std::vector<maps::BankedChipMap> banked;

    BenchInstall() {
        // The process id keeps two runs at the same time from sharing a folder, which the first to
        // end would delete.
        root = std::filesystem::temp_directory_path() / ("kestrel-maps-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::vector<Bytes> map_entries;
        for (std::size_t n = 0; n < map_count; ++n) {
            const maps::ChipMap map = make_map(n);
            map_entries.push_back(testing::chip_map_entry(chips_wide, chips_wide, map.chips, map.terrain));
            banked.push_back({map, maps::map_chip_set(n, second_set_maps)});
        }
        write("FLDMAP.Q9", testing::write_entries_ls11(map_entries));
        // The entry order matters: the 80 common chips come first, then the two alternative second
        // banks of 40.
        write("FLDCHP.Q9", testing::write_entries_ls11({testing::noise_cells(80, 1),
                                                        testing::noise_cells(second_bank_chips, 2),
                                                        testing::noise_cells(second_bank_chips, 3)}));
    }
    ~BenchInstall() {
        // With the error code, a failed removal is reported through the variable and not thrown
        // out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void write(const char* name, const Bytes& bytes) const {
        // The stream is a temporary, so it is flushed and closed by the end of this statement and
        // the file can be read right after.
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

const BenchInstall& bench_install() {
    // A function-local static is built at the first call, so the archives are made once, whichever
    // benchmark runs first, and the destructor runs at program exit.
    static const BenchInstall install;
    return install;
}

void BM_LearnTerrainBlocks(benchmark::State& state) {
    const auto& banked = bench_install().banked;
    for (auto _ : state) {
        auto learned = maps::learn_terrain_blocks(banked);
        benchmark::DoNotOptimize(learned);
    }
    // The counter is 100 * 32 * 32 = 102,400 cells, the amount of work in one iteration.
    state.counters["cells"] = static_cast<double>(map_count * cells_wide * cells_wide);
}
BENCHMARK(BM_LearnTerrainBlocks)->Unit(benchmark::kMillisecond);

void BM_TilesetAndMapsFile(benchmark::State& state) {
    const auto folder = install::InstallFolder::open(bench_install().root);
    if (!folder) {
        state.SkipWithError("the install folder does not open");
        return;
    }
    palette::PaletteBank bank;
    // The largest value is 47 * 5 = 235, so the 48 bytes do not wrap.
    for (std::size_t i = 0; i < 48; ++i)
        bank.palettes[maps::battle_palette][i] = static_cast<std::uint8_t>(i * 5);
    const maps::PaletteBankRead palettes = bank;
    exe::TerrainSceneTables tables;
    tables.second_chipset_maps = second_set_maps;
    const maps::SceneTablesRead scenes = tables;
    std::vector<maps::TerrainTileRef> terrain;
    maps::TerrainIds ids;
    for (const char* id : {"plain",    "road",    "grass",    "forest", "mountain",    "river",    "bridge",
                           "cliff",    "wall",    "castle",   "gate",   "closed_gate", "fence",    "fort",
                           "barracks", "granary", "treasury", "house",  "village",     "wasteland"}) {
        // closed_gate is paired with gate, and the other ids are paired with themselves. The
        // comparison goes through std::string because id is a plain pointer.
        terrain.push_back({id, std::string(id) == "closed_gate" ? "gate" : id});
        ids.insert(id);
    }
    for (auto _ : state) {
        // A fresh sink and fresh reports per iteration keep output from piling up, and the memory
        // sink keeps disk writes out of the timing.
        pack::OutputSink sink = pack::OutputSink::memory();
        pack::ImportReport tiles, maps_report;
        auto tileset = maps::write_terrain_tileset(*folder, palettes, scenes, terrain, sink, tiles);
        auto handed = maps::write_maps_file(*folder, false, palettes, scenes, ids, true, sink, maps_report);
        // handed is tested twice, once for the call and once for the value inside it, before its
        // records are read. The count must be 100, so a run that dropped maps is not timed as a
        // success.
        if (!tileset || !handed || !*handed || (*handed)->records.size() != map_count ||
            tiles.status != pack::ImportStatus::Extracted) {
            state.SkipWithError("the maps did not all convert");
            return;
        }
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_TilesetAndMapsFile)->Unit(benchmark::kMillisecond);

}  // namespace
