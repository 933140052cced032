/*
 * Checks the drawing helpers by the calls they make and not by pixels: a recording renderer keeps
 * each call, and the tests compare the rectangles, vertices, colours and source cuts in it.
 * Covered are fitting a picture to a rectangle, outlines, gradients, the box drawn in place of a
 * picture, and shapes filled in whole pixels. Calls pile up in the recorder, so a test that draws
 * again with the same one clears it first or counts all its calls together. Empty or degenerate
 * input is expected to record nothing.
 */
#include "kestrel/game/gfx/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/recording.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Size;
using test::FillRect;
using test::RecordingRenderer;
using test::TextureDraw;
using test::Triangles;

// The helpers compute colours in floating point, so channels are compared with a tolerance.
void expect_color(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-6f);
    EXPECT_NEAR(actual.g, expected.g, 1e-6f);
    EXPECT_NEAR(actual.b, expected.b, 1e-6f);
    EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

// A picture fills a rectangle at the least whole scale that covers it, its centre cut to the rectangle.
TEST(WholeCover, TheLeastWholeScaleThatFillsTheRectangle) {
    struct Case {
        const char* name;
        Size texture;
        Rect rect;
        float factor;
        Rect source;
    };
    // The larger of the two ratios is rounded up. For 640x400 they are 1.33 and 1.48, so the
    // factor is 2 and the source 320x200, starting at (480 - 320) / 2 = 80 and (270 - 200) / 2 =
    // 35. The 800x600 picture needs less than 1 but is never shrunk, so it is cut to 640x400
    // instead.
    const Case cases[] = {
        {"the same size", {480, 270}, {0, 0, 480, 270}, 1, {0, 0, 480, 270}},
        {"three times, exactly", {480, 270}, {0, 0, 1440, 810}, 3, {0, 0, 480, 270}},
        {"another shape: the next whole scale, cut", {480, 270}, {0, 0, 640, 400}, 2, {80, 35, 320, 200}},
        {"a larger picture at its own size", {800, 600}, {0, 0, 640, 400}, 1, {80, 100, 640, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeCover fit = whole_cover(c.texture.w, c.texture.h, c.rect);
        EXPECT_EQ(fit.factor, c.factor);
        EXPECT_EQ(fit.dest, c.rect) << "always the whole rectangle";
        EXPECT_EQ(fit.source, c.source);
    }
    EXPECT_EQ(whole_cover(0, 270, {0, 0, 640, 400}).dest.w, 0) << "nothing for an empty picture";
}

TEST(RectOutline, FourOneUnitEdgesInsideTheRectangle) {
    RecordingRenderer r;
    const Color c{1, 0, 0, 1};
    // The side edges start one unit below the top and are two units shorter than the rectangle, so
    // no corner is painted twice. With a translucent colour a double corner would come out darker.
    draw_rect_outline(r, {10, 20, 30, 40}, c);
    EXPECT_EQ(r.all<FillRect>(),
              (std::vector<FillRect>{
                  {{10, 20, 30, 1}, c}, {{10, 59, 30, 1}, c}, {{10, 21, 1, 38}, c}, {{39, 21, 1, 38}, c}}));
    r.calls.clear();
    draw_rect_outline(r, {10, 20, 0, 40}, c);
    draw_rect_outline(r, {10, 20, 30, -1}, c);
    EXPECT_TRUE(r.calls.empty());
}

TEST(Gradient, OneQuadWithColoursAtItsCorners) {
    RecordingRenderer r;
    const Color a{1, 0, 0, 1};
    const Color b{0, 0, 1, 0.5f};
    draw_gradient_v(r, {0, 0, 10, 20}, a, b);
    draw_gradient_h(r, {0, 0, 10, 20}, a, b);
    const auto quads = r.all<Triangles>();
    ASSERT_EQ(quads.size(), 2u);
    for (const Triangles& q : quads) {
        // Vertices run clockwise from the top left, and the two triangles share the diagonal from
        // vertex 0 to vertex 2. Both gradients use the same geometry and differ only in which
        // corners get which colour.
        EXPECT_EQ(q.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        ASSERT_EQ(q.vertices.size(), 4u);
        EXPECT_EQ(q.vertices[0].position, (Point{0, 0}));
        EXPECT_EQ(q.vertices[1].position, (Point{10, 0}));
        EXPECT_EQ(q.vertices[2].position, (Point{10, 20}));
        EXPECT_EQ(q.vertices[3].position, (Point{0, 20}));
    }
    EXPECT_EQ(quads[0].vertices[1].color, a);  // vertical: top, top, bottom, bottom
    EXPECT_EQ(quads[0].vertices[3].color, b);
    EXPECT_EQ(quads[1].vertices[1].color, b);  // horizontal: left, right, right, left
    EXPECT_EQ(quads[1].vertices[3].color, a);
}

TEST(PlaceholderBox, HueFromTheNameAndAFramedCross) {
    // The hue is the 32-bit hash modulo 360: 0x811C9DC5 is 2166136261, which leaves 61. It depends
    // on the name alone, so a given picture keeps its colour from one run to the next.
    EXPECT_EQ(placeholder_hue(""), 61u);
    EXPECT_EQ(fnv1a(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a("a"), 0xE40C292Cu);
    EXPECT_EQ(placeholder_hue("a"), 0xE40C292Cu % 360);
    EXPECT_EQ(placeholder_hue("units/x_player"), placeholder_hue("units/x_player"));

    struct Case {
        std::uint32_t hue;
        Color color;
    };
    // The channels range over 0.45 plus or minus 0.2475. Hues 0, 120 and 240 put one channel at
    // the top and two at the bottom; hue 30 lies halfway from red to yellow, so its green is the
    // middle value 0.45.
    const Case cases[] = {
        {0, {0.6975f, 0.2025f, 0.2025f, 1}},   {120, {0.2025f, 0.6975f, 0.2025f, 1}},
        {240, {0.2025f, 0.2025f, 0.6975f, 1}}, {30, {0.6975f, 0.45f, 0.2025f, 1}},
        {300, {0.6975f, 0.2025f, 0.6975f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        expect_color(placeholder_color(c.hue), c.color);
    }

    RecordingRenderer r;
    draw_placeholder_box(r, {10, 10, 20, 30}, "");
    const auto fills = r.all<FillRect>();
    // One fill for the body and four for the edges of the frame. The diagonals start one unit in,
    // from (11, 11) to (29, 39), so they stay inside that frame.
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[0].rect, (Rect{10, 10, 20, 30}));
    expect_color(fills[0].color, with_alpha(placeholder_color(61), 0.85f));
    expect_color(fills[1].color, {0, 0, 0, 0.8f});
    const auto lines = r.all<test::Line>();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (test::Line{{11, 11}, {29, 39}, 1, {1, 1, 1, 0.45f}}));
    EXPECT_EQ(lines[1], (test::Line{{29, 11}, {11, 39}, 1, {1, 1, 1, 0.45f}}));
}

TEST(TextureFit, ContainCoverAndStretch) {
    RecordingRenderer r;
    const auto texture = r.texture(100, 50);
    const Color tint{1, 1, 1, 0.5f};
    struct Case {
        const char* name;
        FitMode mode;
        Rect rect;
        Rect dest;
        std::optional<Rect> source;
    };
    // The texture is 100x50. Contain takes the smaller ratio, 0.6, and centres the 60x30 result at
    // 20 + 25 / 2 = 32.5. Cover takes the larger one and snaps it to a whole scale where the table
    // says so: 0.95 and 1.1 become 1, 1.6 becomes 2, while 0.4 is kept and cuts out 30 / 0.4 = 75
    // of the width. Snapped cuts and margins land on whole units with halves rounded up: (100 -
    // 95) / 2 = 2.5 becomes 3.
    const Case cases[] = {
        {"contain", FitMode::Contain, {10, 20, 60, 55}, {10, 32.5f, 60, 30}, std::nullopt},
        {"cover shrinking: the centre, smoothly",
         FitMode::Cover,
         {10, 20, 30, 20},
         {10, 20, 30, 20},
         Rect{(100 - 30 / 0.4f) * 0.5f, 0, 30 / 0.4f, 50}},
        {"cover shrinking by less than a tenth: one to one, cut to the rectangle",
         FitMode::Cover,
         {10, 20, 95, 47},
         {10, 20, 95, 47},
         Rect{3, 2, 95, 47}},
        {"cover by 1.1: one to one, a margin above and below",
         FitMode::Cover,
         {10, 20, 60, 55},
         {10, 23, 60, 50},
         Rect{20, 0, 60, 50}},
        {"cover by 1.6: doubled, cut to the rectangle",
         FitMode::Cover,
         {10, 20, 90, 80},
         {10, 20, 90, 80},
         Rect{28, 5, 45, 40}},
        {"stretch", FitMode::Stretch, {10, 20, 60, 55}, {10, 20, 60, 55}, std::nullopt},
        {"unknown mode", static_cast<FitMode>(9), {10, 20, 60, 55}, {10, 20, 60, 55}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.calls.clear();
        draw_texture_fit(r, *texture, c.rect, c.mode, tint);
        const auto draws = r.all<TextureDraw>();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_FLOAT_EQ(draws[0].dest.x, c.dest.x);
        EXPECT_FLOAT_EQ(draws[0].dest.y, c.dest.y);
        EXPECT_FLOAT_EQ(draws[0].dest.w, c.dest.w);
        EXPECT_FLOAT_EQ(draws[0].dest.h, c.dest.h);
        // Fatal on purpose: the block below dereferences both sources.
        ASSERT_EQ(draws[0].source.has_value(), c.source.has_value());
        if (c.source) {
            EXPECT_FLOAT_EQ(draws[0].source->x, c.source->x);
            EXPECT_FLOAT_EQ(draws[0].source->y, c.source->y);
            EXPECT_FLOAT_EQ(draws[0].source->w, c.source->w);
            EXPECT_FLOAT_EQ(draws[0].source->h, c.source->h);
        }
        EXPECT_EQ(draws[0].tint, tint);
    }

    // A rectangle or texture without width has no ratio to fit by, so nothing is drawn and no
    // division by zero takes place.
    r.calls.clear();
    draw_texture_fit(r, *texture, {10, 20, 0, 55}, FitMode::Cover, tint);
    draw_texture_fit(r, *r.texture(0, 50), {10, 20, 60, 55}, FitMode::Contain, tint);
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

// Shapes are filled in whole canvas pixels: the pixels whose centres lie inside, a run to a row, rows of
// the same run merged.
TEST(Shapes, FilledInWholeCanvasPixels) {
    const Color c{0, 0, 0, 0.28f};
    struct Case {
        const char* name;
        std::function<void(test::RecordingRenderer&)> draw;
        std::vector<Rect> runs;
    };
    // In the diamond's top row the pixel centres lie 1.5 above the middle, where its half width is
    // 6 * (1 - 1.5 / 2) = 1.5. That spans 98.5 to 101.5, and centres exactly on the edge count, so
    // pixels 98 to 101 are filled. The next two rows both span 95 to 104 and merge into one run of
    // height 2.
    const Case cases[] = {
        {"a diamond of four corners",
         [&](test::RecordingRenderer& r) {
             fill_ellipse(r, {100, 50}, 6, 2, c, 4);
         },
         {{98, 48, 4, 1}, {95, 49, 10, 2}, {98, 51, 4, 1}}},
        {"an arrow pointing right",
         [&](test::RecordingRenderer& r) {
             fill_triangle(r, {10, 10}, {10, 16}, {14, 13}, c);
         },
         {{10, 10, 1, 1}, {10, 11, 2, 1}, {10, 12, 3, 2}, {10, 14, 2, 1}, {10, 15, 1, 1}}},
        {"a small disc",
         [&](test::RecordingRenderer& r) {
             fill_circle(r, {20, 20}, 2, c);
         },
         {{19, 18, 2, 1}, {18, 19, 4, 2}, {19, 21, 2, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::RecordingRenderer r;
        k.draw(r);
        const auto batches = r.all<Triangles>();
        // The whole shape goes out as one batch of runs that do not overlap, so a translucent
        // colour is laid down once per pixel.
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(test::quads_of(batches[0]), k.runs);
        for (const auto& v : batches[0].vertices)
            expect_color(v.color, c);
    }
}

TEST(Shapes, NothingForAFlatShapeOrTooFewCorners) {
    test::RecordingRenderer r;
    const Color c{1, 1, 1, 1};
    fill_ellipse(r, {0, 0}, 0, 2, c);
    fill_ellipse(r, {0, 0}, 3, -1, c);
    fill_ellipse(r, {0, 0}, 3, 2, c, 2);
    fill_circle(r, {0, 0}, 0, c);
    // Three points on one line enclose no area. The next call has a NaN coordinate, which has to
    // be caught as well, since each ordinary comparison with NaN is false.
    fill_triangle(r, {0, 0}, {5, 0}, {9, 0}, c);
    fill_triangle(r, {0, 0}, {5, std::nanf("")}, {9, 9}, c);
    // A sliver that covers the centre of no pixel.
    fill_triangle(r, {0.6f, 0}, {0.9f, 6}, {0.8f, 0}, c);
    const Point two[] = {{0, 0}, {4, 4}};
    fill_convex(r, two, c);
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
