// Reading the art definition files and pack.toml through their file readers: the battle screen reads
// the three art files every time it is entered, the pack loader reads one manifest per pack of a chain.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "kestrel/pack/art.hpp"
#include "kestrel/pack/manifest.hpp"

namespace {

using namespace kestrel::pack;

// Per tile a still layer with variety, an autotile layer and an animated overlay.
std::string tile_set_file(int n) {
    std::string out = "tile_size = 16\nimage = \"terrain.png\"\n\n";
    // The column repeats after 32 tiles: tile 33 takes cells [1, 0], [1, 1] and [1, 2].
    for (int i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(out),
                       "[[tiles.tile_{0}.layers]]\ncells = [[{1}, 0], [{1}, 1], [{1}, 2]]\n\n", i, i % 32);
        fmt::format_to(std::back_inserter(out), "[[tiles.tile_{0}.layers]]\nauto = [", i);
        // The 16 cells fill columns 0 to 15 of row i % 64, so tile 70 uses row 6. The separator is
        // written before each cell but the first, as the list is closed separately below.
        for (int c = 0; c < 16; ++c)
            fmt::format_to(std::back_inserter(out), "{}[{}, {}]", c ? ", " : "", c, i % 64);
        fmt::format_to(std::back_inserter(out), "]\nconnect = [\"tile_{}\", \"bridge\"]\n\n", i);
        // Four frames at 4 a second make a cycle of one second.
        fmt::format_to(
            std::back_inserter(out),
            "[[tiles.tile_{0}.layers]]\nframes = [[[0, 5]], [[1, 5]], [[2, 5]], [[3, 5]]]\nfps = 4\n"
            "offset = [0, -8]\n\n",
            i);
    }
    return out;
}

// The text has n sprite tables, n officer tables and one status table, which is 513 tables for the
// registered argument 256.
std::string unit_sprites_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(out), "[sprites.class_{}]\nframe = [32, 32]\nanchor = [16, 30]\n\n",
                       i);
    }
    for (int i = 0; i < n; ++i) {
        // The star has to be quoted, since a bare TOML key allows just letters, digits,
        // underscores and dashes.
        fmt::format_to(std::back_inserter(out), "[officers.officer_{0}]\n\"*\" = \"officer_{0}_own\"\n\n", i);
    }
    // This table stands outside the loops because TOML forbids defining the same table twice.
    out += "[statuses]\nconfused = \"dazed\"\n";
    return out;
}

std::string fx_file(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(out), "[fx.effect_{}]\nframe = [48, 48]\nframes = 8\nfps = 16\n\n",
                       i);
    }
    return out;
}

// The manifest has a fixed size: constant text around two lists of 64 paths, followed by six
// status slots. It therefore takes no count, unlike the other builders here.
std::string manifest_file() {
    std::string out =
        "id = \"original\"\nname = \"원작\"\nversion = \"1\"\nextends = \"../base\"\ncampaign = "
        "\"campaign.toml\"\n"
        "officers = \"officers.toml\"\nmaps = [\"maps/original.toml\"]\nbattles = [";
    // The index is padded to two digits, giving b00 to b63, and a comma goes before each path but
    // the first.
    for (int i = 0; i < 64; ++i)
        fmt::format_to(std::back_inserter(out), "{}\"battles/b{:02}.toml\"", i ? ", " : "", i);
    out += "]\ndramas = [";
    for (int i = 0; i < 64; ++i)
        fmt::format_to(std::back_inserter(out), "{}\"dramas/c{:02}.drama\"", i ? ", " : "", i);
    // The first table header ends the top-level keys. A key written after it would belong to that
    // table, so the battle and drama lists must be finished before this text.
    out +=
        "]\n[rules]\ngame = \"rules/game.toml\"\nterrain = \"rules/terrain.toml\"\nclasses = "
        "\"rules/classes.toml\"\n"
        "strategies = \"rules/strategies.toml\"\nitems = \"rules/items.toml\"\n"
        "[presentation]\ncanvas = [640, 400]\n"
        "[presentation.battle_frame]\nimage = \"ui/orig_battle_frame\"\nmap = [16, 32, 416, 352]\n"
        "info = [448, 74, 176, 196]\ntitle = [224, 8, 174, 16]\nstatus = [448, 34, 78, 28]\nmenu = [15, 7, "
        "66, 18]\n"
        "allies = [528, 31, 32, 34]\nenemies = [560, 31, 33, 34]\nweather = [594, 33, 28, 30]\n"
        "[presentation.camp_frame]\nimage = \"ui/orig_camp_frame\"\nview = [17, 15, 511, 322]\n"
        "portrait = [552, 24, 64, 80]\ngold = [568, 136, 52, 15]\nlevel = [584, 160, 36, 15]\n"
        "place = [568, 200, 52, 15]\ncaption = [12, 352, 244, 32]\nclock = [270, 352, 100, 32]\n"
        "[presentation.status_frame]\nimage = \"ui/orig_status\"\nsize = [512, 320]\ntitle = [8, 8, 288, "
        "32]\n"
        "portrait = [320, 16, 64, 80]\nname = [400, 8, 80, 16]\nlevel = [464, 32, 16, 16]\n"
        "lead = [456, 64, 24, 16]\nstrength = [456, 96, 24, 16]\nintellect = [456, 128, 24, 16]\n"
        "class = [320, 112, 64, 32]\ninfo = [314, 170, 188, 140]\npage = [48, 272, 48, 32]\n"
        "pager = [96, 272, 32, 32]\nrest = [176, 272, 48, 32]\nclose = [240, 272, 48, 32]\n";
    // The slots form two columns and three rows. Slot 3 has x = 160 and y = 128, so its icon is at
    // (160, 128), its level at (160, 160) and its troops at (248, 136).
    for (int i = 0; i < 6; ++i) {
        int x = i % 2 ? 160 : 16;
        int y = 64 + 64 * (i / 2);
        fmt::format_to(
            std::back_inserter(out),
            "[[presentation.status_frame.slots]]\nicon = [{0}, {1}, 32, 32]\nlevel = [{0}, {2}, 32, 16]\n"
            "troops = [{3}, {4}, 40, 16]\n",
            x, y, y + 32, x + 88, y + 8);
    }
    return out;
}

// T needs a static from_toml_str that takes the text alone. Callers build the text in the
// argument, before the loop starts, and the temporary lives until this function returns.
template <class T>
void read_text(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto r = T::from_toml_str(text);
        if (!r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    // Both factors are widened before the multiplication, so the product is formed in 64 bits.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

void BM_ReadTileSetFile(benchmark::State& state) {
    read_text<TileSetFile>(state, tile_set_file(static_cast<int>(state.range(0))));
}
void BM_ReadUnitSpritesFile(benchmark::State& state) {
    read_text<UnitSpritesFile>(state, unit_sprites_file(static_cast<int>(state.range(0))));
}
void BM_ReadFxFile(benchmark::State& state) {
    read_text<FxFile>(state, fx_file(static_cast<int>(state.range(0))));
}

// PackManifest's reader also takes a file name, so it does not fit read_text and has a loop of its
// own.
void BM_ReadPackManifest(benchmark::State& state) {
    const std::string text = manifest_file();
    for (auto _ : state) {
        auto r = PackManifest::from_toml_str("pack.toml", text);
        if (!r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

}  // namespace

// With three layers per tile the two sizes hold 192 and 3,072 layers, which shows how the time
// grows with the file.
BENCHMARK(BM_ReadTileSetFile)->Arg(64)->Arg(1024);
BENCHMARK(BM_ReadUnitSpritesFile)->Arg(256);
BENCHMARK(BM_ReadFxFile)->Arg(128);
BENCHMARK(BM_ReadPackManifest);
