/*
 * Checks the fonts of the platform layer through a headless renderer: the built-in one from
 * `builtin_font` and those that `load_font` makes from file bytes. Metrics are compared as
 * numbers, while drawn text is read back as pixels and held against single points, a golden
 * picture or a second font's output. Each test makes its own renderer before any font, since both
 * ways of getting a font take the renderer as an argument.
 */
#include "kestrel/platform/font.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/text/utf8.hpp"
#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"

namespace kestrel::platform {
namespace {
namespace KESTREL_UNITY_ID {

using game::gfx::FontKind;

// Throws on failure because gtest's ASSERT macros need a function returning void, and this one
// hands back the font.
std::unique_ptr<Font> galmuri(Renderer& renderer, FontKind kind) {
    const ReadResult bytes = test::read_font(kind);
    if (!bytes) throw std::runtime_error(bytes.error());
    auto font = load_font(renderer, *bytes);
    if (!font) throw std::runtime_error(font.error());
    return std::move(*font);
}

bool opaque_at(const Image& image, std::uint32_t x, std::uint32_t y) {
    // Looks at the red byte, not alpha, so it tells light text from a ground cleared to black.
    return image.rgba[(std::size_t{y} * image.width + x) * 4] > 128;
}

TEST(BuiltinFont, MeasuresWholeCellsAtAWholeMagnification) {
    test::Headless h({64, 64});
    auto font = builtin_font(*h.renderer);
    struct Case {
        std::uint16_t pixel_size;
        float scale;
        TextExtent extent;
    };
    // Each character takes a cell 6 wide, magnified and then scaled: at 36 and a third, two cells
    // give 2 * 6 * 3 / 3 = 12. Size 30 at scale 1 keeps the full 36.
    const Case cases[] = {
        {12, 1, {12, 10, 8}},         // magnification 1
        {36, 1.0f / 3, {12, 10, 8}},  // 3, drawn at a third
        {30, 1, {36, 30, 24}},        // 3
        {5, 1, {12, 10, 8}},          // never below 1
        {24, 0.5f, {12, 10, 8}},      // 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel_size);
        const TextExtent e = font->measure("A가", c.pixel_size, c.scale);
        EXPECT_FLOAT_EQ(e.width, c.extent.width);
        EXPECT_FLOAT_EQ(e.height, c.extent.height);
        EXPECT_FLOAT_EQ(e.baseline, c.extent.baseline);
    }
    EXPECT_EQ(font->measure("", 12, 1).width, 0);
}

// Printable ASCII in its 5 x 7 glyphs at three magnifications; everything else is a hollow box.
TEST(BuiltinFont, MatchesTheGolden) {
    test::Headless h({400, 120});
    auto font = builtin_font(*h.renderer);
    h.renderer->clear(kBlack);
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii.push_back(c);
    font->draw(ascii.substr(0, 64), {2, 10}, 10, 1, kWhite);
    // The box is followed by a question mark, so an advance that went wrong after it would shift a
    // visible glyph.
    font->draw(ascii.substr(64) + "가?", {2, 22}, 10, 1, kWhite);
    font->draw("Kestrel 0123 gjpqy", {2, 50}, 20, 1, {1, 0.8f, 0.4f, 1});
    font->draw("Box: 한", {2, 100}, 30, 1, {0.6f, 0.8f, 1, 1});
    const auto image = h.renderer->read_pixels(nullptr);
    ASSERT_TRUE(image) << image.error();

    // The box of 가 in the second line: 5 x 7 above the baseline, hollow.
    const std::uint32_t box_x = 2 + 6 * static_cast<std::uint32_t>(ascii.size() - 64);
    // With 95 characters in `ascii`, 31 precede the box, so `box_x` is 2 + 6 * 31 = 188. The
    // baseline at 22 puts its rows at 15 to 21; column 5 is the gap before the next cell.
    EXPECT_TRUE(opaque_at(*image, box_x, 15));
    EXPECT_TRUE(opaque_at(*image, box_x + 4, 21));
    EXPECT_FALSE(opaque_at(*image, box_x + 2, 18));
    EXPECT_FALSE(opaque_at(*image, box_x + 5, 15));
    EXPECT_TRUE(test::matches_golden(*image, "platform_builtin_font"));
}

TEST(TrueTypeFont, RefusesWhatIsNotAFont) {
    test::Headless h({64, 64});
    const auto empty = load_font(*h.renderer, {});
    ASSERT_FALSE(empty);
    const std::vector<std::uint8_t> junk(200, 0x5A);
    const auto refused = load_font(*h.renderer, junk);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());

    test::RecordingRenderer recording;
    const ReadResult bytes = test::read_font(FontKind::Main);
    ASSERT_TRUE(bytes) << bytes.error();
    // These bytes are a real font, yet the load fails with the recording renderer, so success
    // depends on the renderer as well as the data.
    EXPECT_FALSE(load_font(recording, *bytes));
}

// Measuring sums the same whole-pixel advances drawing moves by: a text is as wide as its characters.
TEST(TrueTypeFont, MeasuredDrawnAndSummedWidthsAgree) {
    test::Headless h({480, 64});
    for (FontKind kind : {FontKind::Main, FontKind::Small}) {
        SCOPED_TRACE(game::gfx::font_kind_name(kind));
        auto font = galmuri(*h.renderer, kind);
        const std::string text = "가나다 ABC abc 漢字 「」…1,234";
        // The pairs come to 12, 12 and 24 canvas units; the last two are measured large and scaled
        // down, where rounding after scaling would show.
        for (const auto& [size, scale] :
             {std::pair<std::uint16_t, float>{12, 1}, {36, 1.0f / 3}, {72, 1.0f / 3}}) {
            SCOPED_TRACE(size);
            const TextExtent measured = font->measure(text, size, scale);
            float sum = 0;
            // Steps by whole UTF-8 sequences, 1 byte for `A` and 3 for `가`. The assertion on `d`
            // comes before its length is used to cut the text and move on.
            for (std::size_t i = 0; i < text.size();) {
                const auto d = text::decode(text, i);
                ASSERT_TRUE(d);
                sum += font->measure(text.substr(i, d->len), size, scale).width;
                i += d->len;
            }
            EXPECT_FLOAT_EQ(measured.width, sum);
            const TextExtent drawn = font->draw(text, {0, 40}, size, scale, kWhite);
            EXPECT_EQ(drawn, measured);
        }
    }
}

// Glyphs that spill over many atlas pages still draw from the right cells.
TEST(TrueTypeFont, AFullAtlasKeepsEveryGlyphInItsCell) {
    test::Headless h({200, 100});
    auto worn = galmuri(*h.renderer, FontKind::Main);
    std::string many;
    // Covers U+AC00 to U+AE57, each a different syllable, so no glyph of the 600 repeats.
    for (char32_t c = 0xAC00; c < 0xAC00 + 600; ++c)
        text::append(many, c);
    worn->draw(many, {0, 80}, 72, 1, kWhite);

    const auto draw_probe = [&](Font& font) {
        // Wipes what the previous text left in the window; otherwise the two probes would differ
        // by old pixels instead of by glyphs.
        h.renderer->clear(kBlack);
        // `갑` is among the 600 already drawn at this size, while `힣` and `A` are new to the worn
        // font, so both old and newly added glyphs are probed.
        font.draw("갑힣A", {4, 70}, 72, 1, kWhite);
        auto image = h.renderer->read_pixels(nullptr);
        if (!image) throw std::runtime_error(image.error());
        return std::move(*image);
    };
    const Image after_many = draw_probe(*worn);
    auto fresh = galmuri(*h.renderer, FontKind::Main);
    EXPECT_TRUE(after_many == draw_probe(*fresh));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::platform
