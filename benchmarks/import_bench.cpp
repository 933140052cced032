// Decoding one 16 MiB coded LS11 entry (the largest an archive may declare) and fingerprinting 16 MiB
// with SHA-256, the two costs every install read pays by the byte.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/ls11/archive.hpp"
#include "support/ls11_writer.hpp"

namespace bench {

using namespace kestrel::import;

constexpr std::size_t entry_size = ls11::max_decoded_size;

struct CodedEntry {
    std::vector<std::uint8_t> content;
    ls11::Dictionary dictionary;
    std::vector<std::uint8_t> coded;
};

// `alphabet` sets the mix: 256 distinct bytes give almost only literals, a few give mostly matches.
const CodedEntry& coded_entry(unsigned alphabet) {
    static CodedEntry literals, matches;
    CodedEntry& e = alphabet == 256 ? literals : matches;
    if (e.coded.empty()) {
        e.content = testing::random_bytes(entry_size, alphabet, alphabet);
        e.dictionary = testing::frequency_dictionary(e.content);
        e.coded = testing::ls11_compress(e.content, e.dictionary);
    }
    return e;
}

void BM_Ls11Decode(benchmark::State& state) {
    const CodedEntry& e = coded_entry(static_cast<unsigned>(state.range(0)));
    if (ls11::ls11_decode(e.dictionary, e.coded, entry_size) != e.content) {
        state.SkipWithError("the coded entry does not decode back");
        return;
    }
    for (auto _ : state) {
        auto decoded = ls11::ls11_decode(e.dictionary, e.coded, entry_size);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry_size));
    state.counters["coded_bytes"] = static_cast<double>(e.coded.size());
}
BENCHMARK(BM_Ls11Decode)->Arg(256)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Sha256Hex(benchmark::State& state) {
    const auto bytes = testing::random_bytes(entry_size, 1);
    for (auto _ : state) {
        auto digest = install::sha256_hex(bytes);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256Hex)->Unit(benchmark::kMillisecond);

}  // namespace bench
