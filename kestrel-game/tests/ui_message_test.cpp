#include "kestrel/game/ui/message.hpp"

#include <gtest/gtest.h>

#include "support/recording.hpp"

namespace kestrel::game::ui {
namespace {

using test::TextDraw;

// In the fake fonts a body character is 10 units wide and a small one 25 / 3.
class TruncatedText : public ::testing::Test {
  protected:
    std::vector<TextDraw> draw(gfx::Rect rect, std::string_view text, gfx::FontKind font, float margin) {
        renderer.calls.clear();
        draw_text_truncated(gfx, rect, text, {std::nullopt, platform::kWhite, gfx::FontKind::Main, 2}, font,
                            margin);
        return renderer.all<TextDraw>();
    }

    test::RecordingRenderer renderer;
    platform::CaptureLog log;
    gfx::Gfx gfx{renderer, log, *gfx::Canvas::create(renderer, log, {480, 270}, 480, 270),
                 std::make_unique<test::FakeFont>(&renderer.calls),
                 std::make_unique<test::FakeFont>(&renderer.calls)};
};

TEST_F(TruncatedText, CutsWholeCharactersFromTheEndUntilTheTextFits) {
    struct Case {
        const char* text;
        float width;
        const char* drawn;
    };
    const Case cases[] = {
        {"abcd", 52, "abcd"},          // 40 within 52 - 12
        {"abcdef", 52, "abcd"},        // cut to 40
        {"가나다라마", 42, "가나다"},  // a multi-byte character goes whole
        {"ab", 11, nullptr},           // narrower than twice the margin: nothing
        {"", 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto drawn = draw({10, 20, c.width, 30}, c.text, gfx::FontKind::Main, 6);
        if (c.drawn == nullptr) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, c.drawn);
    }
}

// Left at x + margin and centred on the font's line: (30 - 16) / 2 below the top for the body font,
// (30 - 12) / 2 for the small one; never above the rectangle's top, and always at scale 1.
TEST_F(TruncatedText, DrawnAtTheMarginCentredOnTheLine) {
    const auto body = draw({10, 20, 100, 30}, "ab", gfx::FontKind::Main, 6);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_FLOAT_EQ(body[0].baseline.x, 16);
    EXPECT_FLOAT_EQ(body[0].baseline.y, 27 + gfx.baseline(gfx::FontKind::Main));
    EXPECT_EQ(body[0].pixel_size, 12);
    EXPECT_EQ(body[0].scale, 1);

    const auto small = draw({10, 20, 100, 30}, "ab", gfx::FontKind::Small, 2);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_FLOAT_EQ(small[0].baseline.x, 12);
    EXPECT_FLOAT_EQ(small[0].baseline.y, 29 + gfx.baseline(gfx::FontKind::Small));
    EXPECT_EQ(small[0].pixel_size, 10);

    const auto low = draw({10, 20, 100, 8}, "ab", gfx::FontKind::Small, 2);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_FLOAT_EQ(low[0].baseline.y, 20 + gfx.baseline(gfx::FontKind::Small));
}

}  // namespace
}  // namespace kestrel::game::ui
