// A converted picture's PNG: one 16 x 12-cell remake battle map (512 x 384 RGBA, the size of the synthetic
// install's maps) encoded by our writer in each deflate form, and by the packaged libpng at the same
// zlib levels with the same filter (none), so that the writer's own overhead shows beside the deflating.
// The counters give the file's size.

#include <png.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "kestrel/import/art/remake.hpp"
#include "support/remake_maps.hpp"

namespace {

using namespace kestrel::import;

const art::RgbaPicture& sample_map() {
    static const art::RgbaPicture picture = [] {
        auto painted = art::paint_remake_map(testing::random_remake_cells(16, 12, 61), 16, 12,
                                             art::remake_map_seed(7), {0, 0, 16, 12});
        if (!painted) throw std::runtime_error(painted.error());
        return std::move(*painted);
    }();
    return picture;
}

void BM_PngEncodeMap(benchmark::State& state) {
    const auto deflate = static_cast<png::Deflate>(state.range(0));
    const art::RgbaPicture& picture = sample_map();
    std::size_t size = 0;
    for (auto _ : state) {
        auto encoded = art::encode_rgba_png(picture, deflate);
        if (!encoded) state.SkipWithError(encoded.error().c_str());
        size = encoded->size();
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncodeMap)
    ->ArgName("deflate")
    ->Arg(static_cast<int>(png::Deflate::stored))
    ->Arg(static_cast<int>(png::Deflate::fast))
    ->Arg(static_cast<int>(png::Deflate::standard))
    ->Unit(benchmark::kMillisecond);

void append_to(png_structp writer, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(writer));
    out->insert(out->end(), data, data + length);
}

// libpng's whole-picture writer with zlib at `level`, every row unfiltered as ours are.
std::vector<std::uint8_t> libpng_encode(const art::RgbaPicture& picture, int level) {
    const std::vector<std::uint8_t> bytes = art::picture_bytes(picture);
    std::vector<std::uint8_t> out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(writer, &out, append_to, nullptr);
    png_set_compression_level(writer, level);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(bytes.data() + y * static_cast<std::size_t>(picture.width) * 4);
    png_set_rows(writer, info, rows.data());
    png_write_png(writer, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&writer, &info);
    return out;
}

void BM_PngEncodeMapLibpng(benchmark::State& state) {
    const art::RgbaPicture& picture = sample_map();
    std::size_t size = 0;
    for (auto _ : state) {
        auto encoded = libpng_encode(picture, static_cast<int>(state.range(0)));
        size = encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncodeMapLibpng)->ArgName("level")->Arg(0)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
