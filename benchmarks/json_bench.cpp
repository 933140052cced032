/*
 * Times the JSON code on one large save in three ways: text to a generic value, text to a typed
 * record, and record back to text. The document comes from bench_save and is fetched before each
 * loop, so making it is not timed. Parsing alone against reading the record shows what filling the
 * record adds.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "kestrel/json/parse.hpp"
#include "kestrel/json/record.hpp"
#include "kestrel/json/write.hpp"

#include "documents.hpp"

namespace {

void BM_JsonParseSave(benchmark::State& state) {
    const std::string& text = bench_save::save_text();
    for (auto _ : state) {
        auto v = kestrel::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseSave)->Unit(benchmark::kMillisecond);

// Text to record: the parse and the read of every unit and event.
void BM_JsonReadSave(benchmark::State& state) {
    const std::string& text = bench_save::save_text();
    for (auto _ : state) {
        auto s = kestrel::json::from_text<bench_save::Save>(text);
        if (!s) state.SkipWithError(s.error().text().c_str());
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonReadSave)->Unit(benchmark::kMillisecond);

// Record to compact text.
void BM_JsonWriteSave(benchmark::State& state) {
    const auto& s = bench_save::save();
    // Uses the length of the shared save text as the bytes per iteration, so the write rate has
    // the same base as the two read rates.
    const std::size_t size = bench_save::save_text().size();
    for (auto _ : state) {
        std::string out = kestrel::json::to_text(s);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_JsonWriteSave)->Unit(benchmark::kMillisecond);

}  // namespace
