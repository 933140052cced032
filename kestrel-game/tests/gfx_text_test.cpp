/*
 * Tests text layout and drawing: wrapping, truncating, number grouping, placement on the pixel
 * grid and the loading of fonts. Most layout tests use a fake font with characters 10 units wide,
 * so an expected line can be worked out by counting characters against the width. Drawing tests
 * read the recorded text calls to check position, size and colour. The last tests load the Galmuri
 * fonts on a headless renderer, where a failed load must leave the earlier font in use and the
 * drawn pixels must match a stored image.
 */
#include "kestrel/game/gfx/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using test::FakeFont;
using test::RecordingRenderer;
using test::TextDraw;
using Lines = std::vector<std::string>;

// A Gfx whose fonts give every character 10 canvas units in the body font at scale 1.
struct FakeGfx : test::RecordingGfx {
    // The canvas stays 480 x 270 whatever the window is, so a larger window raises the
    // oversampling factor: 1440 x 810 gives 3.
    explicit FakeGfx(Size window = {480, 270}) : RecordingGfx({480, 270}, window) {}
};

// Lines break where a rule allows, else hard inside a word; a paragraph always gives a line.
TEST(WrapText, BreaksByTheLineBreakRules) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        Lines lines;
    };
    // On overflow the wrap goes back to the last allowed break and cuts hard when there is none.
    // In "가나다." at 30 the full stop overflows but may not start a line, so the break moves back
    // before "다". In "가」」」" no break is allowed at all, so the cut falls where the fourth
    // character overflows. In "   ab" at 20 the third space overflows; the line ends there without
    // its spaces, which leaves it empty.
    const Case cases[] = {
        {"a Hangul run breaks between syllables", "가나다라마바사", 30, {"가나다", "라마바", "사"}},
        {"a full stop never starts a line", "가나다.", 30, {"가나", "다."}},
        {"an opening corner bracket never ends a line", "가나「다라", 30, {"가나", "「다라"}},
        {"closing marks after a bracket stay with it", "가」」」", 30, {"가」」", "」"}},
        {"a long Latin word breaks hard where it overflows", "abcdefgh", 30, {"abc", "def", "gh"}},
        {"Latin breaks at the last space", "ab cdef", 50, {"ab", "cdef"}},
        {"overflow on a space ends the line there", "ab cd ef", 50, {"ab cd", "ef"}},
        {"Latin may break next to Hangul", "ab가cd", 40, {"ab가", "cd"}},
        {"trailing spaces end the paragraph with an empty line", "abc   ", 40, {"abc", ""}},
        {"spaces after a break are skipped", "ab   cd", 30, {"ab", "cd"}},
        {"leading spaces of a paragraph stay", "  ab", 100, {"  ab"}},
        {"a line keeps its first character however wide", "가나", 5, {"가", "나"}},
        {"line breaks are kept; a tab is a space and CR is dropped", "a\tb\r\nc", 100, {"a b", "c"}},
        {"a text ending in a line break ends in an empty line", "ab\n", 100, {"ab", ""}},
        {"an empty text is one empty line", "", 100, {""}},
        {"a space-only overflow before any word", "   ab", 20, {"", "ab"}},
    };
    FakeGfx f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrap_text(f.gfx, c.text, FontKind::Main, 1, c.width), c.lines);
    }
}

TEST(WrapText, ScaleWidensEveryCharacter) {
    FakeGfx f;
    // At scale 2 a character takes 20, so two fill the width of 40 exactly and still fit.
    EXPECT_EQ(wrap_text(f.gfx, "abcd", FontKind::Main, 2, 40), (Lines{"ab", "cd"}));
    // Scale 0 counts as 1: four characters of 10 fit in 40.
    EXPECT_EQ(wrap_text(f.gfx, "abcd", FontKind::Main, 0, 40), (Lines{"abcd"}));
}

TEST(WrapText, IllFormedBytesBecomeReplacementCharacters) {
    FakeGfx f;
    // The literal is in two pieces because a hex escape takes in as many hex digits as follow, and
    // "b" is one. The byte 0xFF can never occur in valid UTF-8.
    EXPECT_EQ(wrap_text(f.gfx,
                        "a\xFF"
                        "b",
                        FontKind::Main, 1, 100),
              (Lines{"a\uFFFDb"}));
}

TEST(LineBreakRule, ClassesAndPairs) {
    struct Case {
        char32_t previous;
        char32_t next;
        bool breaks;
    };
    // A wide character allows a break on either side, even next to Latin, unless punctuation
    // forbids it: nothing breaks before a closing mark such as U+300D or U+FF1F, nor after an
    // opening one such as U+300C. The fullwidth letter U+FF21 counts as wide, so it may be parted
    // from a plain "b".
    const Case cases[] = {
        {U'가', U'나', true},    {U'a', U'b', false},       {U'a', U'가', true},
        {U'가', U'.', false},    {U'가', U'\u300D', false}, {U'\u300C', U'가', false},
        {U'(', U'가', false},    {U'가', U'\uFF1F', false}, {U'漢', U'字', true},
        {U'\u30A2', U'a', true}, {U'\uFF21', U'b', true},   {U'\u3131', U'a', true},
    };
    for (const Case& c : cases) {
        // The code points are cast to integers because C++20 deletes the stream output of char32_t
        // on narrow streams.
        SCOPED_TRACE(::testing::Message() << std::hex << static_cast<std::uint32_t>(c.previous) << " "
                                          << static_cast<std::uint32_t>(c.next));
        EXPECT_EQ(can_break_between(c.previous, c.next), c.breaks);
    }
    // These values sit on the edges of the wide ranges: U+D7A3 is the last Hangul syllable, and
    // the code point after it is already outside.
    EXPECT_TRUE(is_wide_char(0xD7A3));
    EXPECT_FALSE(is_wide_char(0xD7A4));
    EXPECT_FALSE(is_wide_char(0x3100));
    EXPECT_TRUE(is_wide_char(0xFFEF));
    EXPECT_FALSE(is_wide_char(0xFFF0));
}

TEST(WrapTextFewestLines, TakesTheJoinedWrapOnlyWithStrictlyFewerLines) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        Lines lines;
    };
    // Paragraphs that each fit the width are kept even though joining would save a line: "ab cd"
    // would fit in 100. In the second case "cd ef gh" is too wide, and keeping the break costs
    // three lines against two when joined. In the third both ways give three lines, "abcd", "ef"
    // and "gh", so the original break wins.
    const Case cases[] = {
        {"paragraphs that fit keep their breaks", "ab\ncd", 100, {"ab", "cd"}},
        {"the joined wrap has fewer lines", "ab\ncd ef gh", 50, {"ab cd", "ef gh"}},
        {"a tie keeps the breaks", "abcdef\ngh", 40, {"abcd", "ef", "gh"}},
    };
    FakeGfx f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrap_text_fewest_lines(f.gfx, c.text, c.width), c.lines);
    }
}

TEST(TruncateText, ShortensToAPrefixWithAnEllipsis) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        const char* result;
    };
    // The ellipsis is 10 wide and is taken off the width before the prefix is measured: at 50, 40
    // remain for "abcd". At 40 the prefix is "ab " and its trailing space goes. An empty text is 0
    // wide, which fits in 0 but not in -1, so the last case gives an ellipsis wider than the space
    // asked for.
    const Case cases[] = {
        {"a text that fits exactly is unchanged", "abcdef", 60, "abcdef"},
        {"the ellipsis takes its own width", "abcdef", 50, "abcd…"},
        {"a space before the cut is trimmed", "ab cdef", 40, "ab…"},
        {"whole characters only", "가나다라", 30, "가나…"},
        {"nothing fits but the ellipsis", "abc", 10, "…"},
        {"an empty text stays empty", "", 0, ""},
        {"an empty text with a negative width", "", -1, "…"},
    };
    FakeGfx f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.gfx.truncate_text(c.text, FontKind::Main, 1, c.width), c.result);
    }
}

TEST(FormatGrouped, CommasBetweenGroupsOfThree) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The sign must not count as a digit, or -999 would come out as "-,999". The smallest value
    // has no positive counterpart in 64 bits, so it breaks any version that simply negates its
    // input.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {-999, "-999"},
        {123456, "123,456"},
        {-1234567, "-1,234,567"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format_grouped(c.value), c.text);
    }
}

TEST(TextToChars, DropsCarriageReturnsAndTurnsTabsIntoSpaces) {
    // The result holds code points, not bytes: "가" is three bytes in UTF-8 but one element here.
    EXPECT_EQ(text_to_chars("a\r\tb가"), (std::vector<char32_t>{U'a', U' ', U'b', U'가'}));
}

// Text starts on a whole pixel of the oversampled target, its baseline too; the shadow lies one scale step
// right and down; the rasteriser gets base size x factor x scale at 1 / factor.
TEST(DrawText, SnapsToTargetPixelsAndScalesTheShadow) {
    FakeGfx f({1440, 810});
    ASSERT_EQ(f.gfx.canvas().factor(), 3u);
    // The fake font's line is 12 high with the baseline at 9: centred in 16, the baseline is at 11.
    EXPECT_EQ(f.gfx.baseline(FontKind::Main), 11);
    EXPECT_EQ(f.gfx.baseline(FontKind::Small), 9);  // 10 high, baseline 7.5 -> round(1 + 7.5)

    // The start is rounded in target pixels and divided back: 5.2 x 3 = 15.6 becomes 16, so x is
    // 16 / 3. The size 36 is 12 x 3 x 1, and the scale of 1 / 3 brings the glyphs back to canvas
    // units.
    const float w = f.gfx.draw_text("ab", 5.2f, 10.3f, {std::nullopt, platform::kWhite, FontKind::Main, 1});
    EXPECT_FLOAT_EQ(w, 20);
    auto draws = f.renderer.all<TextDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].baseline.x, 16.0f / 3);
    EXPECT_FLOAT_EQ(draws[0].baseline.y, 64.0f / 3);  // round((11 + 10.3) x 3) / 3
    EXPECT_EQ(draws[0].pixel_size, 36);
    EXPECT_FLOAT_EQ(draws[0].scale, 1.0f / 3);

    f.renderer.calls.clear();
    const Color shadow{0, 0, 0, 0.7f};
    // The shadow is drawn first so that the text covers it, and at scale 2 it lies 2 units off.
    // The small font's size is 10 x 3 x 2 = 60.
    f.gfx.draw_text("a", 10, 20, {shadow, platform::kWhite, FontKind::Small, 2});
    draws = f.renderer.all<TextDraw>();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, shadow);
    EXPECT_FLOAT_EQ(draws[0].baseline.x, draws[1].baseline.x + 2);
    EXPECT_FLOAT_EQ(draws[0].baseline.y, draws[1].baseline.y + 2);
    EXPECT_FLOAT_EQ(draws[1].baseline.y, 20 + 9 * 2);
    EXPECT_EQ(draws[1].pixel_size, 60);

    f.renderer.calls.clear();
    // Scale 0 draws at the size of scale 1, in step with how wrap_text measures it.
    f.gfx.draw_text("a", 0, 0, {std::nullopt, platform::kWhite, FontKind::Main, 0});
    EXPECT_EQ(f.renderer.all<TextDraw>().at(0).pixel_size, 36);

    f.renderer.calls.clear();
    // With no characters there is nothing to draw, not even the shadow that this style asks for.
    EXPECT_EQ(f.gfx.draw_text("", 0, 0, {shadow, platform::kWhite, FontKind::Main, 1}), 0);
    EXPECT_TRUE(f.renderer.calls.empty());
    EXPECT_EQ(f.gfx.measure_text("", FontKind::Main, 1), 0);
}

TEST(DrawText, InstalledFontsAreSampledNearest) {
    RecordingRenderer renderer;
    platform::CaptureLog log;
    auto canvas = Canvas::create(renderer, log, {480, 270}, 480, 270);
    ASSERT_TRUE(canvas);
    auto main = std::make_unique<FakeFont>();
    auto small = std::make_unique<FakeFont>();
    // Gfx takes over both fonts, so plain pointers are kept before the move; they stay usable as
    // long as gfx lives.
    const FakeFont* m = main.get();
    const FakeFont* s = small.get();
    Gfx gfx(renderer, log, std::move(*canvas), std::move(main), std::move(small));
    EXPECT_EQ(m->filter_value, platform::Filter::Nearest);
    EXPECT_EQ(s->filter_value, platform::Filter::Nearest);
}

TEST(DrawText, AlignedInsideASpan) {
    struct Case {
        Align align;
        float x;
    };
    // Centred: 100 + round((81 - 30) x 0.5), the half rounded away from zero. Any value past 1 is Right.
    const Case cases[] = {
        {Align::Left, 100}, {Align::Center, 126}, {Align::Right, 151}, {static_cast<Align>(7), 151}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        FakeGfx f;
        EXPECT_FLOAT_EQ(f.gfx.draw_text_aligned("abc", 100, 0, 81, c.align, {}), 30);
        EXPECT_FLOAT_EQ(f.renderer.all<TextDraw>().at(0).baseline.x, c.x);
    }
}

TEST(LoadFonts, AFailureIsLoggedKeptAndLeavesTheSlot) {
    test::Headless h({480, 270});
    auto canvas = Canvas::create(*h.renderer, h.log, h.window.size(), 480, 270);
    ASSERT_TRUE(canvas) << canvas.error();
    Gfx gfx = Gfx::default_fonts(*h.renderer, h.log, std::move(*canvas));
    EXPECT_TRUE(gfx.font_errors().empty());
    const float builtin_width = gfx.measure_text("Ag", FontKind::Main, 1);

    load_fonts(gfx, FontKind::Main, std::unexpected(std::string("fonts/Galmuri11.ttf: not found")));
    // Here the read succeeded but the bytes are no font. The loader puts the font's path before
    // the parser's message, whereas the read error above already names its file and is kept word
    // for word.
    load_fonts(gfx, FontKind::Small, std::vector<std::uint8_t>{1, 2, 3, 4});
    ASSERT_EQ(gfx.font_errors().size(), 2u);
    EXPECT_EQ(gfx.font_errors()[0], "fonts/Galmuri11.ttf: not found");
    EXPECT_TRUE(gfx.font_errors()[1].starts_with("fonts/Galmuri9.ttf: ")) << gfx.font_errors()[1];
    const auto records = h.log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, platform::LogLevel::Error);
    EXPECT_EQ(records[0].target, platform::log_target::kGfx);
    EXPECT_EQ(records[0].text, "font Main unavailable, using fallback: fonts/Galmuri11.ttf: not found");
    EXPECT_EQ(records[1].text, "font Small unavailable, using fallback: " + gfx.font_errors()[1]);
    EXPECT_EQ(gfx.measure_text("Ag", FontKind::Main, 1), builtin_width);

    load_fonts(gfx, FontKind::Main, test::read_font(FontKind::Main));
    // The list is a history: a later success neither adds to it nor clears the earlier failures.
    EXPECT_EQ(gfx.font_errors().size(), 2u);
    const float galmuri_width = gfx.measure_text("Ag", FontKind::Main, 1);
    EXPECT_NE(galmuri_width, builtin_width);
    // A failure after a success keeps the font that is installed now; it does not go back to the
    // built-in one.
    load_fonts(gfx, FontKind::Main, std::vector<std::uint8_t>{});
    EXPECT_EQ(gfx.measure_text("Ag", FontKind::Main, 1), galmuri_width);
}

// Both fonts, Hangul and Latin, at factor 3: baselines on whole numbers, measured width = drawn width.
TEST(DrawText, GalmuriMatchesTheGolden) {
    test::PixelGfx p({1440, 810});
    test::Headless& h = p.h;
    Gfx& gfx = p.gfx;
    ASSERT_TRUE(gfx.font_errors().empty());
    for (FontKind kind : {FontKind::Main, FontKind::Small}) {
        SCOPED_TRACE(font_kind_name(kind));
        const float b = gfx.baseline(kind);
        EXPECT_EQ(b, std::round(b));
        EXPECT_GT(b, 0);
        EXPECT_LT(b, font_line_height(kind));
    }

    gfx.canvas().bind();
    h.renderer->clear({20 / 255.0f, 24 / 255.0f, 60 / 255.0f, 1});
    const TextStyle body{
        Color{0, 0, 0, 0.7f}, {244 / 255.0f, 241 / 255.0f, 228 / 255.0f, 1}, FontKind::Main, 1};
    const char* samples[] = {"가나다라 한글과 Latin 1,234/5,678", "「전투」에서 이겼다. (Victory!)",
                             "漢字 겹침 — …"};
    float y = 4;
    for (const char* s : samples) {
        const float drawn = gfx.draw_text(s, 6, y, body);
        EXPECT_FLOAT_EQ(drawn, gfx.measure_text(s, FontKind::Main, 1)) << s;
        y += 16;
    }
    TextStyle small = body;
    small.font = FontKind::Small;
    small.color = {169 / 255.0f, 176 / 255.0f, 212 / 255.0f, 1};
    for (const char* s : samples) {
        const float drawn = gfx.draw_text(s, 6, y, small);
        EXPECT_FLOAT_EQ(drawn, gfx.measure_text(s, FontKind::Small, 1)) << s;
        y += 12;
    }
    TextStyle big = body;
    big.scale = 2;
    big.color = {245 / 255.0f, 208 / 255.0f, 106 / 255.0f, 1};
    gfx.draw_text("기사단 Ag", 6, y + 2, big);
    // A fractional y makes the golden cover a baseline that has to be rounded to a target pixel.
    gfx.draw_text("10.3", 300, 120.3f, small);

    const auto image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    // Glyphs land 1:1 on whole target pixels: no partly covered pixel, so the picture holds the background,
    // the shadow over it and the three text colours only.
    std::set<std::array<std::uint8_t, 4>> colours;
    for (std::size_t i = 0; i < image->rgba.size(); i += 4)
        colours.insert({image->rgba[i], image->rgba[i + 1], image->rgba[i + 2], image->rgba[i + 3]});
    // When moving or adding samples, keep them apart: a shadow falling on another shadow darkens
    // it again and would add a sixth colour.
    EXPECT_EQ(colours.size(), 5u);
    EXPECT_TRUE(test::matches_golden(*image, "gfx_text_galmuri"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
