/*
 * Exercises the toast queue from push to pixels. Pushed messages enter a bounded list and the log,
 * ageing moves them through their fade and finally removes them, and drawing turns the remaining
 * ones into stacked boxes. The layout tests read back recorded triangles and text draws, so they
 * can check exact coordinates, while the last test compares a rendered image with a stored one.
 * Toasts start at age 0, where opacity is 0, so the drawing tests age the queue before they draw.
 */
#include "kestrel/game/ui/toast.hpp"

#include <gtest/gtest.h>

#include "kestrel/game/gfx/draw.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using test::TextDraw;
using test::Triangles;

TEST(Toasts, AFourthPushDropsTheOldestAndAllAreLogged) {
    platform::CaptureLog log;
    ToastQueue queue(log);
    push_toast(queue, "하나");
    push_toast(queue, "둘");
    push_toast_str(queue, std::string_view("셋"));
    push_toast(queue, "넷");
    // The size is asserted, not just expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(queue.entries().size(), 3u);
    EXPECT_EQ(queue.entries()[0].text, "둘");
    EXPECT_EQ(queue.entries()[2].text, "넷");
    // The log has four records against three entries: dropping a toast from the queue does not
    // take back its log line.
    const auto records = log.records();
    ASSERT_EQ(records.size(), 4u);
    const char* texts[] = {"toast: 하나", "toast: 둘", "toast: 셋", "toast: 넷"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].text, texts[i]);
        EXPECT_EQ(records[i].level, platform::LogLevel::Info);
        EXPECT_EQ(records[i].target, platform::log_target::kToast);
    }
}

TEST(Toasts, AgeingRemovesThemAtTheirLife) {
    platform::CaptureLog log;
    ToastQueue queue(log);
    push_toast(queue, "a");
    // Ageing between the pushes makes "a" older by 1 than the other two, so a later step can
    // expire it alone.
    queue.age(1);
    push_toast(queue, "b");
    push_toast(queue, "c");
    queue.age(1);
    ASSERT_EQ(queue.entries().size(), 3u);
    queue.age(kToastLife - 2);  // "a" reaches 2.9; the others keep their order
    ASSERT_EQ(queue.entries().size(), 2u);
    EXPECT_EQ(queue.entries()[0].text, "b");
    EXPECT_EQ(queue.entries()[1].text, "c");
    // "b" missed the first step: 1 + (2.9 - 2) = 1.9.
    EXPECT_FLOAT_EQ(queue.entries()[0].age, 1.9f);

    ToastQueue fresh(log);
    push_toast(fresh, "d");
    // One step of exactly the whole life is enough: a toast goes when its age reaches the limit,
    // not only once it has passed it.
    fresh.age(kToastLife);
    EXPECT_TRUE(fresh.entries().empty());
}

TEST(Toasts, OpacityFadesInAndOut) {
    struct Case {
        float age;
        float opacity;
    };
    // Both fades last 0.25: 0.1 / 0.25 = 0.4 on the way in, and (2.9 - 2.75) / 0.25 = 0.6 on the
    // way out. Age 5 checks that the result stays at 0 past the end of life instead of going
    // negative.
    const Case cases[] = {{0, 0},     {0.1f, 0.4f},  {0.25f, 1}, {1, 1},
                          {2.65f, 1}, {2.75f, 0.6f}, {2.9f, 0},  {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(toast_opacity(c.age), c.opacity, 1e-5f);
    }
}

// Boxes stack downward with a gap of 4: under a one-line toast the second box starts at y = 38.
TEST(Toasts, BoxesStackAndLinesCentre) {
    test::RecordingGfx r({480, 270}, {480, 270});
    test::RecordingRenderer& renderer = r.renderer;
    platform::CaptureLog& log = r.log;
    gfx::Gfx& gfx = r.gfx;
    ToastQueue queue(log);
    push_toast(queue, "abc");
    push_toast(queue, "first line\nsecond");
    push_toast(queue, "x");
    // Age 1 lies between the fades, where opacity is 1, so the colours below can be compared with
    // their unfaded alphas.
    queue.age(1);
    queue.draw(gfx);

    const auto panels = renderer.all<Triangles>();
    ASSERT_EQ(panels.size(), 3u);
    // "abc": 30 wide, box of 50 centred at x = 215, 28 high.
    EXPECT_EQ(panels[0].vertices[0].position, (gfx::Point{215, 6}));
    EXPECT_EQ(panels[0].vertices[2].position, (gfx::Point{265, 34}));
    EXPECT_EQ(panels[1].vertices[0].position, (gfx::Point{180, 38}));  // "first line": 100 + 20 wide
    EXPECT_EQ(panels[1].vertices[2].position, (gfx::Point{300, 38 + 44}));
    // The second box ends at 38 + 44 = 82 and the gap of 4 puts the third at 86; the last 16 here
    // is 12 of padding plus that gap.
    EXPECT_EQ(panels[2].vertices[0].position.y, 38 + 16 * 2 + 16);
    EXPECT_EQ(panels[0].vertices[0].color, gfx::rgb(36, 53, 127, 0.95f));  // the bright scheme

    const auto texts = renderer.all<TextDraw>();
    ASSERT_EQ(texts.size(), 4u);
    // Each line is its own text draw, so index 2 is the second line of the second toast.
    EXPECT_EQ(texts[2].text, "second");
    EXPECT_FLOAT_EQ(texts[2].baseline.x, 180 + 30);  // round((120 - 60) / 2)
    // Box top, 6 of padding, one line of 16, then the font's baseline.
    EXPECT_FLOAT_EQ(texts[2].baseline.y, 38 + 6 + 16 + gfx.baseline(gfx::FontKind::Main));
    EXPECT_EQ(texts[2].color, gfx::rgb(244, 241, 228, 1));
}

TEST(Toasts, LongMessagesWrapAtTheScreenWidthLessSixty) {
    test::RecordingGfx r({480, 270}, {480, 270});
    test::RecordingRenderer& renderer = r.renderer;
    platform::CaptureLog& log = r.log;
    gfx::Gfx& gfx = r.gfx;
    ToastQueue queue(log);
    // With no space to break at, the run has to be split inside the word: 42 characters of 10
    // units, then the other 8.
    push_toast(queue, std::string(50, 'a'));
    queue.age(1);
    queue.draw(gfx);
    const auto texts = renderer.all<TextDraw>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text.size(), 42u);  // 420 of the 420 units
    EXPECT_EQ(renderer.all<Triangles>().at(0).vertices[2].position.y, 6 + 16 * 2 + 12);
}

// In a column the boxes centre in it and the text wraps to its width less twenty.
TEST(Toasts, AColumnCentresAndWrapsTheBoxes) {
    test::RecordingGfx r({480, 270}, {480, 270});
    ToastQueue queue(r.log);
    push_toast(queue, "abc");
    push_toast(queue, std::string(20, 'a'));
    queue.age(1);
    // The column's top is 100, its left edge 300 and its width 160.
    queue.draw(r.gfx, 100, 300, 160);
    const auto panels = r.renderer.all<Triangles>();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].vertices[0].position, (gfx::Point{355, 100}));  // 50 wide, centred in 300 .. 460
    EXPECT_EQ(panels[0].vertices[2].position, (gfx::Point{405, 128}));
    EXPECT_EQ(panels[1].vertices[0].position, (gfx::Point{300, 132}));  // 140 of text, the column filled
    EXPECT_EQ(panels[1].vertices[2].position, (gfx::Point{460, 132 + 16 * 2 + 12}));
    const auto texts = r.renderer.all<TextDraw>();
    ASSERT_EQ(texts.size(), 3u);
    // 160 - 20 leaves 140 units, so the 20 characters split into 14 and 6.
    EXPECT_EQ(texts[1].text.size(), 14u);
    EXPECT_EQ(texts[2].text.size(), 6u);
}

TEST(Toasts, ThreeAgesMatchTheGolden) {
    test::PixelGfx p({1440, 810});
    test::Headless& h = p.h;
    gfx::Gfx& gfx = p.gfx;
    // Checked first so that a font problem is reported by its own text and not as a picture
    // mismatch.
    ASSERT_TRUE(gfx.font_errors().empty()) << gfx.font_errors().front();
    ToastQueue queue(h.log);
    push_toast(queue, "빠른 저장 슬롯 1에 저장했습니다.");
    // The steps add up to ages 2.75, 1.0 and 0.1, so one picture holds a toast fading out, one at
    // full opacity and one fading in.
    queue.age(1.75f);
    push_toast(queue, "불러오기에 실패했습니다: 파일이 손상되었습니다.\n다른 슬롯을 골라 주세요.");
    queue.age(0.9f);
    push_toast(queue, "Quick save slot 2");
    queue.age(0.1f);
    ASSERT_EQ(queue.entries().size(), 3u);
    EXPECT_NEAR(queue.entries()[0].age, 2.75f, 1e-5f);
    EXPECT_NEAR(queue.entries()[1].age, 1.0f, 1e-5f);
    EXPECT_NEAR(queue.entries()[2].age, 0.1f, 1e-5f);

    // The canvas is bound before the clear so that the background and the toasts both land in the
    // image read back below.
    gfx.canvas().bind();
    h.renderer->clear(gfx::rgb(30, 40, 50));
    queue.draw(gfx);
    const auto image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(test::matches_golden(*image, "ui_toasts"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
