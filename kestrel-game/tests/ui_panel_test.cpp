/*
 * Pins down the drawing of panels, gauges, tooltips, fitted labels and the backdrop. Most tests
 * draw into a recording renderer and read back the calls by kind, so they depend on draw order as
 * well as on geometry and colour: an index such as fills[5] names a fixed step of the drawing.
 * Tests that measure text go through FakeGfx, whose character widths are known and let the
 * expected positions be worked out by hand. The PanelGolden tests instead render real pixels and
 * compare them with stored images.
 */
#include "kestrel/game/ui/panel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrel/game/gfx/scene.hpp"
#include "support/golden.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using gfx::rgb;
using test::FillRect;
using test::RecordingRenderer;
using test::TextDraw;
using test::Triangles;

// A Gfx over the recording renderer whose fake fonts give each character 10 units in the body font.
struct FakeGfx : test::RecordingGfx {
    FakeGfx() : RecordingGfx({480, 270}, {480, 270}) {}
};

// Both sides must reach 8 units, whichever style is asked for, and a panel with zero alpha must
// issue no call rather than draw invisible shapes. An 8 x 8 panel is the smallest that draws, and
// it already has the complete frame.
TEST(Panel, NothingBelowEightUnitsOrAtNoAlpha) {
    RecordingRenderer r;
    draw_panel(r, {0, 0, 7, 40}, false, 1);
    draw_panel(r, {0, 0, 40, 7}, true, 1);
    draw_panel(r, {0, 0, 40, 40}, false, 0);
    EXPECT_TRUE(r.calls.empty());

    draw_panel(r, {10, 10, 8, 8}, false, 1);
    const auto fills = r.all<FillRect>();
    // Shadow, outer outline (4), bevel (4), inner outline (4).
    ASSERT_EQ(fills.size(), 13u);
    // The shadow is the panel's own rectangle moved by 2 units both ways, drawn first so that the
    // frame covers it.
    EXPECT_EQ(fills[0], (FillRect{{12, 12, 8, 8}, {0, 0, 0, 0.45f}}));
    // Each ring lies one unit further in, so the bevel starts at 11 and is 8 - 2 = 6 wide. Its
    // right side, fills[8], begins at y = 12, below the top row, and is therefore only 5 high;
    // overlapping strips would blend twice at the corner when the alpha is below 1.
    EXPECT_EQ(fills[5], (FillRect{{11, 11, 6, 1}, rgb(230, 236, 255)}));
    EXPECT_EQ(fills[8], (FillRect{{16, 12, 1, 5}, rgb(141, 155, 216)}));
    EXPECT_EQ(fills[9], (FillRect{{12, 12, 4, 1}, rgb(10, 17, 64)}));
    const auto fill = r.all<Triangles>();
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].vertices[0].color, rgb(36, 53, 127));

    r.calls.clear();
    // The second style has its own gradient, and the panel's alpha reaches the fill's vertices;
    // vertex 3 belongs to the end of the gradient that vertex 0 does not show.
    draw_panel(r, {0, 0, 20, 20}, true, 0.5f);
    EXPECT_EQ(r.all<Triangles>().at(0).vertices[3].color, rgb(10, 16, 51, 0.5f));
}

// Past the bevel, a well-sized panel has a shadow inside its frame and a window brass studs at its four
// corners; small panels are left without either.
TEST(Panel, InnerShadowAndCornerStudsOnLargerPanels) {
    struct Case {
        Rect rect;
        bool shadow;
        bool studs;
    };
    // The cases sit on either side of both limits: the shadow needs 16 units on each side, the
    // studs 40. One long side does not make up for a short one, as 15 x 60 and 39 x 80 show.
    const Case cases[] = {{{0, 0, 15, 60}, false, false},
                          {{0, 0, 60, 16}, true, false},
                          {{0, 0, 39, 80}, true, false},
                          {{10, 20, 40, 40}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.w << "x" << c.rect.h);
        RecordingRenderer r;
        draw_panel(r, c.rect, false, 0.5f);
        const auto fills = r.all<FillRect>();
        ASSERT_GE(fills.size(), 13u);
        // The inner shadow adds 3 fills and the four studs add 3 each, after the 13 of the frame.
        // A stud therefore starts at index 13 + 3 = 16, and the last of the four at 16 + 9 = 25.
        const std::size_t extra = (c.shadow ? 3 : 0) + (c.studs ? 12 : 0);
        ASSERT_EQ(fills.size(), 13u + extra);
        if (c.shadow) {
            const float x = c.rect.x;
            const float y = c.rect.y;
            EXPECT_EQ(fills[13], (FillRect{{x + 3, y + 3, c.rect.w - 6, 1}, {0, 0, 0, 0.15f}}));
            EXPECT_EQ(fills[14], (FillRect{{x + 3, y + 4, 1, c.rect.h - 7}, {0, 0, 0, 0.15f}}));
        }
        if (c.studs) {
            // Each stud: its shade, body and highlight, nested in the corner of the frame.
            EXPECT_EQ(fills[16], (FillRect{{11, 21, 3, 3}, rgb(160, 112, 18, 0.5f)}));
            EXPECT_EQ(fills[18], (FillRect{{11, 21, 1, 1}, rgb(244, 216, 74, 0.5f)}));
            // The last stud sits one unit inside the opposite corner: x = 10 + 40 - 1 - 3 = 46 and
            // y = 20 + 40 - 1 - 3 = 56.
            EXPECT_EQ(fills[25].rect, (Rect{46, 56, 3, 3}));
        }
    }
}

// With the default kind the colour follows the fraction, and the limits belong to the lower band:
// exactly 50 of 100 is yellow, not green, and exactly 25 is red. A fixed kind keeps its colour at
// any fraction. Values that are not finite give no bar at all, so infinity is not treated as a
// full gauge, while a finite 300 of 100 is cut to the maximum.
TEST(Gauge, FillAndColourFollowTheFraction) {
    struct Case {
        const char* name;
        float value;
        float max;
        GaugeKind kind;
        float fill;  // 0: no bar
        Color top;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"more than half is green", 51, 100, {}, 51, rgb(82, 216, 106)},
        {"exactly half is yellow", 50, 100, {}, 50, rgb(240, 201, 64)},
        {"exactly a quarter is red", 25, 100, {}, 25, rgb(240, 86, 62)},
        {"above the maximum fills the bar", 300, 100, GaugeKind::of(GaugeKind::Tag::Blue), 100,
         rgb(78, 166, 255)},
        {"gold", 10, 100, GaugeKind::of(GaugeKind::Tag::Gold), 10, rgb(245, 184, 61)},
        {"purple", 10, 100, GaugeKind::of(GaugeKind::Tag::Purple), 10, rgb(215, 124, 255)},
        {"custom", 10, 100, GaugeKind::custom_color({0.1f, 0.2f, 0.3f, 1}), 10, {0.1f, 0.2f, 0.3f, 1}},
        {"a maximum of 0 shows an empty bar", 10, 0, {}, 0, {}},
        {"a value that is not a number", nan, 100, {}, 0, {}},
        {"an infinite value", inf, 100, {}, 0, {}},
        {"a negative value", -5, 100, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer r;
        // The frame takes one unit on each side, which leaves 100 x 4 inside. With a maximum of
        // 100 the bar's width in units is then equal to the value.
        draw_gauge(r, {0, 0, 102, 6}, c.value, c.max, c.kind);
        const auto fills = r.all<FillRect>();
        ASSERT_GE(fills.size(), 5u);
        EXPECT_EQ(fills[0], (FillRect{{0, 0, 102, 6}, rgb(11, 15, 36)}));
        const auto bars = r.all<Triangles>();
        // An empty gauge has only the 5 fills of its background and frame. The case's top colour
        // is meaningless here, so the loop moves on before comparing it.
        if (c.fill == 0) {
            EXPECT_TRUE(bars.empty());
            EXPECT_EQ(fills.size(), 5u);
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].vertices[0].position, (gfx::Point{1, 1}));
        EXPECT_EQ(bars[0].vertices[2].position, (gfx::Point{1 + c.fill, 5}));
        EXPECT_EQ(bars[0].vertices[0].color, c.top);
        // The bar darkens downwards to 0.6 of its top colour, and a one-unit highlight is laid
        // over it last.
        EXPECT_EQ(bars[0].vertices[2].color, gfx::scaled(c.top, 0.6f));
        EXPECT_EQ(fills.back(), (FillRect{{1, 1, c.fill, 1}, {1, 1, 1, 0.35f}}));
    }
    // Two units high: no room inside the frame.
    RecordingRenderer r;
    draw_gauge(r, {0, 0, 50, 2}, 10, 10, {});
    EXPECT_TRUE(r.all<Triangles>().empty());
}

TEST(LabeledGauge, GroupedAmountRightAligned) {
    FakeGfx f;
    draw_labeled_gauge(f.gfx, "HP", 20, 30, 200, 1200, 3000, {});
    const auto texts = f.renderer.all<TextDraw>();
    // Label and amount, each with its shadow.
    ASSERT_EQ(texts.size(), 4u);
    // A shadow is drawn before the text it belongs to, so the odd indexes hold the label and the
    // amount themselves.
    EXPECT_EQ(texts[1].text, "HP");
    EXPECT_EQ(texts[3].text, "1,200/3,000");
    // 11 * 10 / 12 * 10 is about 91.67, so the text starts at 220 - 91.67 = 128.33, rounded to 128
    // to stay on a whole unit.
    const float amount_width = 11 * 10.0f / 12 * 10;  // 11 characters of the small fake font
    EXPECT_FLOAT_EQ(texts[3].baseline.x, std::round(20 + 200 - amount_width));
    EXPECT_EQ(texts[3].color, rgb(244, 241, 228));
    const auto bar = f.renderer.all<Triangles>();
    ASSERT_EQ(bar.size(), 1u);
    // The gauge lies 12 units below the given y, and its bar one unit inside the frame: 30 + 12 +
    // 1 = 43.
    EXPECT_EQ(bar[0].vertices[0].position, (gfx::Point{21, 43}));
}

TEST(Tooltip, PlacedBesideTheAnchorAndKeptOnScreen) {
    struct Case {
        const char* name;
        float ax;
        float ay;
        float bw;
        float bh;
        Rect rect;
    };
    // The box goes 8 right of and 12 below the point. If it would cross an edge it flips to 4
    // units on the other side: 450 + 8 + 50 passes 480, so x = 450 - 4 - 50 = 396. The lower limit
    // of 2 is applied after the flip, which is why an oversized box keeps its top left corner
    // visible.
    const Case cases[] = {
        {"right of and below the point", 100, 100, 50, 20, {108, 112, 50, 20}},
        {"near the right edge it opens to the left", 450, 100, 50, 20, {396, 112, 50, 20}},
        {"near the bottom edge it opens above", 100, 260, 50, 20, {108, 236, 50, 20}},
        {"left of the screen it is pushed back in", 20, 100, 470, 20, {2, 112, 470, 20}},
        {"a box wider than the screen sticks to x = 2", 240, 100, 600, 20, {2, 112, 600, 20}},
        {"a box taller than the screen sticks to y = 2", 100, 100, 50, 400, {108, 2, 50, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tooltip_rect(480, 270, c.ax, c.ay, c.bw, c.bh), c.rect);
    }
}

TEST(Tooltip, WrapsSmallTextInADimPanel) {
    FakeGfx f;
    // Small fake characters are 25/3 units: 180 units hold 21 of them.
    draw_tooltip(f.gfx, "abcdefghijklmnopqrstuvwxyz", 10, 10);
    const auto texts = f.renderer.all<TextDraw>();
    // One draw per line: unlike the gauge's label, tooltip text has no shadow.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "abcdefghijklmnopqrstu");
    EXPECT_EQ(texts[1].text, "vwxyz");
    const auto panel = f.renderer.all<Triangles>();
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel[0].vertices[0].position, (gfx::Point{18, 22}));
    // The panel is sized by the longest wrapped line, not by the 180-unit limit: 21 characters
    // take 175 units, and 12 of padding make 187.
    EXPECT_EQ(panel[0].vertices[2].position, (gfx::Point{18 + std::round(12 + 21 * 25.0f / 3), 22 + 33}));
    EXPECT_EQ(panel[0].vertices[0].color, rgb(19, 28, 74, 0.95f));
}

TEST(LabelFitted, DropsWholeCharactersUntilItFits) {
    FakeGfx f;
    const gfx::TextStyle style{std::nullopt, platform::kWhite, gfx::FontKind::Small, 1};
    // Hangul syllables take three bytes each in UTF-8, so cutting by bytes could leave a broken
    // character at the end.
    draw_label_fitted(f.gfx, 16, "가나다라", {100, 50, 25, 20}, gfx::Align::Left, style);
    auto texts = f.renderer.all<TextDraw>();
    ASSERT_EQ(texts.size(), 1u);
    // Measured in the body font whatever the style: two characters of 10 fit in 25.
    EXPECT_EQ(texts[0].text, "가나");
    // inset = min((25 - 20) / 2, 3) = 2.5, and the text snaps to the pixel at 103; y = round((20 - 16) / 2 +
    // 50).
    EXPECT_FLOAT_EQ(texts[0].baseline.x, 103);
    EXPECT_FLOAT_EQ(texts[0].baseline.y, 52 + f.gfx.baseline(gfx::FontKind::Small));

    f.renderer.calls.clear();
    // Not even one 10-unit character fits in 5, so nothing is drawn, not even an empty string.
    draw_label_fitted(f.gfx, 16, "가나다라", {100, 50, 5, 20}, gfx::Align::Left, style);
    EXPECT_TRUE(f.renderer.calls.empty());
}

// The stars keep their places at every time; only their alpha twinkles.
TEST(Backdrop, StarsStayInPlaceAsTheyTwinkle) {
    RecordingRenderer at0;
    RecordingRenderer at10;
    draw_backdrop(at0, 480, 270, 0);
    draw_backdrop(at10, 480, 270, 10);
    const auto stars0 = at0.all<FillRect>();
    const auto stars10 = at10.all<FillRect>();
    ASSERT_EQ(stars0.size(), 70u);
    ASSERT_EQ(stars10.size(), 70u);
    int twinkled = 0;
    for (std::size_t i = 0; i < 70; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stars0[i].rect, stars10[i].rect);
        // Stars 0, 11, 22 and so on up to 66 are two units wide.
        EXPECT_EQ(stars0[i].rect.w, i % 11 == 0 ? 2 : 1);
        if (stars0[i].color.a != stars10[i].color.a) ++twinkled;
    }
    // Up to nine stars may happen to have the same alpha at both times.
    EXPECT_GT(twinkled, 60);
    // The mist has moved 60 units to the right.
    const auto mist0 = at0.all<Triangles>();
    const auto mist10 = at10.all<Triangles>();
    ASSERT_EQ(mist0.size(), mist10.size());
    // 10 seconds at 6 units a second. A second copy one screen width to the left, at -420, fills
    // the gap that the drift opens.
    EXPECT_FLOAT_EQ(mist10[mist10.size() - 4].vertices[0].position.x, 60);
    EXPECT_FLOAT_EQ(mist10[mist10.size() - 2].vertices[0].position.x, 60 - 480);

    RecordingRenderer none;
    // A zero width must not turn into infinite or NaN positions through the wrapping of the mist.
    draw_backdrop(none, 0, 270, 3);
    for (const Triangles& t : none.all<Triangles>())
        for (const auto& v : t.vertices)
            EXPECT_TRUE(std::isfinite(v.position.x));
}

class PanelGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing font is reported as
        // such and not as an image mismatch.
        ASSERT_TRUE(p.gfx.font_errors().empty()) << p.gfx.font_errors().front();
        // The canvas is bound before the clear, because a clear affects the target bound at that
        // moment.
        p.gfx.canvas().bind();
        p.h.renderer->clear(platform::kBlack);
    }

    test::PixelGfx p{{1440, 810}};
};

TEST_F(PanelGolden, PanelsAndTheGaugeKinds) {
    platform::Renderer& r = *p.h.renderer;
    draw_panel(r, {10, 10, 220, 150}, false, 1);
    draw_panel(r, {240, 10, 120, 60}, true, 1);
    draw_panel(r, {370, 10, 8, 8}, false, 1);
    draw_panel(r, {240, 80, 120, 60}, false, 0.5f);
    using Tag = GaugeKind::Tag;
    draw_labeled_gauge(p.gfx, "HP", 20, 20, 200, 1200, 3000, {});
    draw_labeled_gauge(p.gfx, "MP", 20, 42, 200, 45, 60, GaugeKind::of(Tag::Blue));
    draw_labeled_gauge(p.gfx, "EXP", 20, 64, 200, 99, 100, GaugeKind::of(Tag::Gold));
    draw_labeled_gauge(p.gfx, "사기", 20, 86, 200, 5, 20, GaugeKind::of(Tag::Purple));
    draw_labeled_gauge(p.gfx, "기력", 20, 108, 200, 7, 10, GaugeKind::custom_color(rgb(90, 220, 220)));
    draw_gauge(r, {20, 132, 60, 6}, 60, 100, {});
    draw_gauge(r, {90, 132, 60, 6}, 40, 100, {});
    draw_gauge(r, {160, 132, 60, 6}, 20, 100, {});
    // Only the frame appears at this height, even with a full value.
    draw_gauge(r, {20, 144, 200, 2}, 1, 1, {});
    draw_tooltip(p.gfx, "툴팁은 180 단위에서 줄을 바꾼다: 한글 문장이 길면 음절 사이에서 끊긴다.", 400, 200);
    EXPECT_TRUE(test::matches_golden(p.image(), "ui_panel_gauges"));
}

TEST_F(PanelGolden, BackdropAtZeroAndTenSeconds) {
    draw_backdrop(*p.h.renderer, 480, 270, 0);
    EXPECT_TRUE(test::matches_golden(p.image(), "ui_backdrop_t0"));
    // Without this clear the second image would still contain the first backdrop under its
    // translucent parts.
    p.h.renderer->clear(platform::kBlack);
    draw_backdrop(*p.h.renderer, 480, 270, 10);
    EXPECT_TRUE(test::matches_golden(p.image(), "ui_backdrop_t10"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
