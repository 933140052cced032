#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "kestrel/toml/parse.hpp"

namespace {

// A pack-like document: a manifest head, then arrays of tables holding strings (basic, literal,
// multi-line, Korean text), integers in several notations, floats, inline tables, arrays, sub-tables
// and dotted keys, repeated up to `target` bytes.
std::string make_pack_document(std::size_t target) {
    std::string s =
        "# synthetic pack\n"
        "id = \"bench\"\n"
        "name = \"벤치마크 팩\"\n"
        "version = \"1.0.0\"\n"
        "rules = { game = \"rules/game.toml\", terrain = 'rules/terrain.toml' }\n\n";
    auto out = std::back_inserter(s);
    for (int i = 0; s.size() < target; ++i) {
        fmt::format_to(
            out,
            "[[officer]]\n"
            "id = \"officer_{0}\"\n"
            "name = \"장수 {0}\"\n"
            "class = 'cavalry'\n"
            "level = {1}\n"
            "exp = {2}\n"
            "flags = 0x{3:x}\n"
            "growth = {{ str = {4}.5, int = 0.{5}, lead = 1.25e{6} }}\n"
            "stats = [{7}, {8}, {9}, {10}, {11}]\n"
            "equipment = {{ weapon = \"sword_{0}\", armor = 'plate', items = [\"potion\", \"herb\"] }}\n"
            "bio = \"\"\"\n"
            "A longer biography line for officer {0}, with \\\"quotes\\\" and an escape\\t.\n"
            "\"\"\"\n"
            "portrait.file = 'gfx/portraits/{0}.png'\n"
            "portrait.offset = [-{12}, {13}]\n"
            "\n"
            "[officer.ai]\n"
            "mode = \"hold\"  # stays put\n"
            "weights = [0.5, 1.0, 2.25]\n"
            "\n",
            i, 1 + i % 50, i * 37, i * 2654435761u % 65536, i % 9, i % 97, i % 5, 60 + i % 40, 55 + i % 30,
            70 + i % 25, 40 + i % 50, 1000 + i, i % 16, i % 24);
    }
    return s;
}

void BM_TomlParsePack(benchmark::State& state) {
    static const std::string doc = make_pack_document(5u << 20);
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
