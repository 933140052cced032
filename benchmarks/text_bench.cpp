/*
 * Measures how fast a long Korean paragraph is wrapped into lines with a real font. The font file
 * is read, a software renderer and canvas are made and the paragraph is built before timing
 * starts, so the loop holds nothing but the wrapping. A missing font, renderer or canvas skips the
 * benchmark with a message.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/platform/sdl.hpp"
#include "kestrel/text/utf8.hpp"

namespace {

using kestrel::game::gfx::FontKind;

// Sentences of a story scene, repeated into one paragraph of `chars` characters.
std::string korean_paragraph(std::size_t chars) {
    static constexpr const char* kSentences[] = {
        "북쪽 고개를 넘어온 사신이 성문 앞에서 기다리고 있다. ",
        "비가 그치지 않아 강물이 불어났고, 다리는 이미 끊겼다고 한다. ",
        "「서두르지 마라. 적은 우리가 움직이기만을 기다린다.」 ",
        "장군은 지도를 펼치고 오래도록 말이 없었다… ",
        "병사들은 불을 피우고 젖은 갑옷을 말렸다. 밤이 깊어 갔다. ",
    };
    std::string out;
    // Whole sentences are added in turn until there are at least `chars` characters. The surplus
    // is then cut at a character's byte offset, because Korean letters take several bytes in UTF-8
    // and a plain byte count could split one.
    for (std::size_t k = 0; kestrel::text::count_chars(out) < chars; ++k)
        out += kSentences[k % 5];
    return out.substr(0, kestrel::text::byte_offset_of_char(out, chars));
}

// A 2,000-character Korean paragraph wrapped at 300 units in the body font at factor 3, the default window.
void BM_WrapKoreanParagraph(benchmark::State& state) {
    std::ifstream in(fmt::format("{}/fonts/Galmuri11.ttf", KESTREL_PACK_DIR), std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the test below reports.
    const std::vector<std::uint8_t> ttf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto renderer = kestrel::platform::make_surface_renderer(64, 64);
    if (!renderer || ttf.empty()) {
        state.SkipWithError("no software renderer or no Galmuri11.ttf (run scripts/setup.sh)");
        return;
    }
    kestrel::platform::CaptureLog log;
    // 1440 x 810 over 480 x 270 gives the factor of 3.
    auto canvas = kestrel::game::gfx::Canvas::create(**renderer, log, {1440, 810}, 480, 270);
    if (!canvas) {
        state.SkipWithError(canvas.error().c_str());
        return;
    }
    auto gfx = kestrel::game::gfx::Gfx::default_fonts(**renderer, log, std::move(*canvas));
    kestrel::game::gfx::load_fonts(gfx, FontKind::Main, ttf);
    const std::string text = korean_paragraph(2000);
    std::size_t lines = 0;
    for (auto _ : state) {
        auto wrapped = kestrel::game::gfx::wrap_text(gfx, text, FontKind::Main, 1, 300);
        lines = wrapped.size();
        benchmark::DoNotOptimize(wrapped);
    }
    state.counters["lines"] = static_cast<double>(lines);
    // Items are characters, 2,000 per iteration.
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_WrapKoreanParagraph);

}  // namespace
