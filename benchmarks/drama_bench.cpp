/*
 * Times three parts of the drama code on scripts made in memory: compiling, running a scene up to
 * the command limit, and serializing the commands of one scene. make_script joins repeated blocks
 * into scenes, and compile_drama turns such text into a list of scenes. The compile benchmark
 * times that call on growing inputs. The other two compile once before their loop and work on the
 * first scene, so building the text and compiling stay out of their times.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "kestrel/campaign/state.hpp"
#include "kestrel/drama/runner.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/compile.hpp"
#include "kestrel/script/fingerprint.hpp"

namespace {

// One stretch of a scene using most line kinds; `k` keeps its labels unique in the scene.
void append_block(std::string& out, int scene, int k) {
    // Labels depend on k alone: block 3 holds listen_3 and refuse_3 in every scene. The choice and
    // the @if jump only to labels of their own block, so blocks can be repeated without reference
    // to their neighbours.
    fmt::format_to(std::back_inserter(out),
                   "@bg castle/hall_{0}\n"
                   "@bgm theme {1}\n"
                   "@show kim L\n"
                   "@show \xec\x9d\xb4\xec\x88\x9c\xec\x8b\xa0 right\n"
                   "# the envoy arrives\n"
                   "Kim: The envoy from the northern pass is here, and he will not wait for long.\n"
                   "  He asks for the lord by name.\n"
                   "\xec\x9d\xb4\xec\x88\x9c\xec\x8b\xa0: \xea\xb7\xb8\xeb\x9e\x98, "
                   "\xeb\x93\xa4\xec\x97\xac\xeb\xb3\xb4\xeb\x82\xb4\xeb\x9d\xbc. \xea\xb8\xb8\xec\x9d\x84 "
                   "\xec\x97\xb4\xec\x96\xb4\xeb\x9d\xbc.\n"
                   "@narr The hall falls silent as the doors open.\n"
                   "  Rain drums on the roof.\n"
                   "@wait 500\n"
                   "@choice\n"
                   "- Hear him out -> listen_{0}\n"
                   "- Send him away -> refuse_{0}\n"
                   "@label listen_{0}\n"
                   "@set envoy_heard += 1\n"
                   "@if envoy_heard >= 3 -> refuse_{0}\n"
                   "@duel kim lee field\n"
                   "@duel_act left charge\n"
                   "@duel_act right strike 8\n"
                   "@duel_end\n"
                   "@label refuse_{0}\n"
                   "@gold +150\n"
                   "@item potion\n"
                   "@level kim 1\n"
                   "@hide all\n"
                   "@fade out\n"
                   "\n",
                   k, scene % 7);
}

// Gives each scene an equal share of bytes and fills it with whole blocks. For 1 MiB and 200
// scenes the share is 1048576 / 200 = 5242 bytes. The last block may run past the share, so the
// result can be longer than bytes and rates have to come from its real size. scenes is a divisor
// and must not be zero.
std::string make_script(std::size_t bytes, int scenes) {
    std::string out;
    out.reserve(bytes + 4096);
    std::size_t per_scene = bytes / scenes;
    for (int s = 0; s < scenes; ++s) {
        // Taken before the header is written, so the header counts towards the share.
        std::size_t start = out.size();
        fmt::format_to(std::back_inserter(out), "== chapter_{}\n", s);
        for (int k = 0; out.size() - start < per_scene; ++k)
            append_block(out, s, k);
        out += "@end\n\n";
    }
    return out;
}

void BM_CompileDrama(benchmark::State& state) {
    const std::string script = make_script(static_cast<std::size_t>(state.range(0)) << 20, 200);
    for (auto _ : state) {
        auto scenes = kestrel::script::compile_drama("bench.drama", script);
        if (!scenes) state.SkipWithError("the generated script did not compile");
        benchmark::DoNotOptimize(scenes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
    // The linear fit uses the real script length as N, not the nominal 1, 2 or 5 MiB.
    state.SetComplexityN(static_cast<std::int64_t>(script.size()));
    state.counters["MB"] = static_cast<double>(script.size()) / (1 << 20);
}
BENCHMARK(BM_CompileDrama)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One call of advance on a scene that jumps in a circle: 10,000 commands without a step, then End.
void BM_RunnerCommandLimit(benchmark::State& state) {
    auto scenes = kestrel::script::compile_drama(
        "bench.drama", "== spin\n@label top\n@set turns += 1\n@if turns < 0 -> top\n@goto top\n");
    if (!scenes) {
        state.SkipWithError("the scene did not compile");
        return;
    }
    kestrel::load::LoadedPack pack;
    // Moves the scene out of the compiled list, which is not read again.
    pack.scenes.emplace("spin", std::move(scenes->front()));
    kestrel::campaign::CampaignState campaign;
    for (auto _ : state) {
        // A run leaves the runner finished, so each iteration needs a new one; the campaign is
        // kept from one iteration to the next.
        auto runner = kestrel::drama::DramaRunner::start(pack, "spin");
        auto step = runner->advance(pack, campaign);
        if (!step || !runner->finished) state.SkipWithError("the scene did not end at the limit");
        benchmark::DoNotOptimize(step);
    }
    // Items are commands here. The count holds because the check in the loop expects each run to
    // finish at the limit.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            kestrel::drama::kDramaCommandLimit);
}
BENCHMARK(BM_RunnerCommandLimit)->Unit(benchmark::kMicrosecond);

// The fingerprint of one long chapter: 32 KiB of script, about 1,100 commands.
void BM_SceneFingerprint(benchmark::State& state) {
    // With one scene asked for, front() holds the whole 32 KiB of text.
    auto scenes = kestrel::script::compile_drama("bench.drama", make_script(32 << 10, 1));
    if (!scenes) {
        state.SkipWithError("the generated script did not compile");
        return;
    }
    const auto& scene = scenes->front();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrel::script::serialize_scene_commands(scene));
    state.counters["commands"] = static_cast<double>(scene.commands.size());
}
BENCHMARK(BM_SceneFingerprint)->Unit(benchmark::kMicrosecond);

}  // namespace
