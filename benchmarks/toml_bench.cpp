/*
 * Parses the text of a pack again and again and reports the speed in bytes, ending with the
 * parser's message when a parse fails.
 */
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "kestrel/toml/parse.hpp"

#include "documents.hpp"

namespace {

void BM_TomlParsePack(benchmark::State& state) {
    // Fetched ahead of the loop, so obtaining the text is not timed.
    const std::string& doc = bench_pack::pack_text();
    for (auto _ : state) {
        auto r = kestrel::toml::parse(doc);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace

BENCHMARK(BM_TomlParsePack)->Unit(benchmark::kMillisecond);
