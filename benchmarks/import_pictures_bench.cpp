/*
 * Times the steps that turn stored pictures into images: decoding TF-DCE, writing an indexed PNG,
 * both joined by the change from planes to pixels, and painting a map from chips. The three screen
 * benchmarks share one coded picture, made on first use and kept. The map benchmark makes its own
 * chip bank. All random data comes from fixed seeds, so runs can be compared.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kestrel/import/maps/chip_map.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "kestrel/import/planar/pixels.hpp"
#include "kestrel/import/tfdce/decode.hpp"
#include "support/planar_packer.hpp"
#include "support/tfdce_writer.hpp"

namespace {

using namespace kestrel::import;
using maps::render_chip_grid;
using palette::encode_indexed_png;
using palette::Palette;
using planar::planar_to_pixels;
using tfdce::tfdce_decode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t screen_width = 640, screen_height = 400;

// A full-screen picture like the original's frames: flat areas in blocks, dithered blocks and some noise.
Bytes screen_pixels() {
    // The blocks are 40 by 50 pixels, 16 across and 8 down. Where the sum of block column and row
    // divides by 3, a checkerboard mixes in the next colour: at x = 120, y = 0 the block value 3
    // becomes 4, while x = 121 keeps 3. About one pixel in ten is then drawn anew from the 16
    // values.
    std::mt19937 rng(1);
    Bytes pixels(screen_width * screen_height);
    for (std::size_t y = 0; y < screen_height; ++y) {
        for (std::size_t x = 0; x < screen_width; ++x) {
            auto v = static_cast<std::uint8_t>((x / 40 + y / 50) % 16);
            if ((x / 40 + y / 50) % 3 == 0 && (x + y) % 2 == 0) v = static_cast<std::uint8_t>((v + 1) % 16);
            if (rng() % 10 == 0) v = static_cast<std::uint8_t>(rng() % 16);
            pixels[y * screen_width + x] = v;
        }
    }
    return pixels;
}

// Encoded on the first call only. Callers fetch it before their timed loop, so encoding is not
// measured. The width goes in as bytes of a plane row, 640 / 8 = 80.
const Bytes& screen_stream() {
    static const Bytes stream = testing::encode_tfdce(
        testing::pack_planes(screen_pixels(), screen_width, screen_height), screen_width / 8, screen_height);
    return stream;
}

// Each three entries in a row get one value, which makes a grey: entries 6 to 8 hold 2 * 17 = 34.
// The sixteenth grey is 15 * 17 = 255, the most a byte can hold.
Palette grey_palette() {
    Palette p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(i / 3 * 17);
    return p;
}

void BM_TfdceDecodeScreen(benchmark::State& state) {
    const Bytes& stream = screen_stream();
    for (auto _ : state) {
        auto image = tfdce_decode(stream);
        benchmark::DoNotOptimize(image);
    }
    // The rate counts coded bytes read, not pixels produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_TfdceDecodeScreen);

void BM_IndexedPngScreen(benchmark::State& state) {
    // Decoding and the change to pixels happen once, outside the loop, so only the PNG encoder is
    // timed.
    auto planar = tfdce_decode(screen_stream());
    auto image = planar_to_pixels(planar->planes, screen_width, screen_height);
    const Palette palette = grey_palette();
    for (auto _ : state) {
        auto png = encode_indexed_png(*image, palette, false);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_IndexedPngScreen);

// The whole road of one picture: TF-DCE, planes to indices, PNG.
void BM_TfdceScreenToPng(benchmark::State& state) {
    const Bytes& stream = screen_stream();
    const Palette palette = grey_palette();
    for (auto _ : state) {
        auto planar = tfdce_decode(stream);
        auto image = planar_to_pixels(planar->planes, screen_width, screen_height);
        auto png = encode_indexed_png(*image, palette, false);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_TfdceScreenToPng);

void BM_PaintChipMap64(benchmark::State& state) {
    std::mt19937 rng(2);
    Bytes bank;
    for (std::size_t c = 0; c < 120; ++c) {
        Bytes cell(256);
        for (auto& p : cell)
            p = static_cast<std::uint8_t>(rng() % 16);
        const Bytes planes = testing::pack_planes(cell, 16, 16);
        // Cells lie back to back in the bank, in the order of their chip numbers.
        bank.insert(bank.end(), planes.begin(), planes.end());
    }
    Bytes chips(64 * 64);
    // Chip numbers stay below 120, the number of cells in the bank.
    for (auto& c : chips)
        c = static_cast<std::uint8_t>(rng() % 120);
    for (auto _ : state) {
        auto image = render_chip_grid(chips, 64, 64, bank);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_PaintChipMap64);

}  // namespace
