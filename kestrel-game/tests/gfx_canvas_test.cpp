/*
 * Checks how a picture of a small virtual size is drawn at a whole magnification into an offscreen
 * target and then shown centred in a window. The layout tests build a canvas with make_canvas,
 * change its window, size or view, and compare the factor, destination rectangle, filter and
 * camera that result. The drawing tests bind the canvas, draw in virtual units and read pixels
 * back, so their expected coordinates are virtual ones times the factor, plus the bars once the
 * picture is presented. The last test leaves the canvas out and draws a smooth texture straight to
 * the window.
 */
#include "kestrel/game/gfx/canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/golden.hpp"
#include "support/headless.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Filter;
using platform::Image;

// Throws on failure because a gtest ASSERT can only leave a function that returns void, and this
// one must return the canvas. An error thus ends the calling test with the canvas's own message.
Canvas make_canvas(test::Headless& h, Size window, float w, float height) {
    auto canvas = Canvas::create(*h.renderer, h.log, window, w, height);
    if (!canvas) throw std::runtime_error(canvas.error());
    return std::move(*canvas);
}

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

// Pixels lie row by row from the top, four bytes each. The row is widened to size_t before the
// multiplication so that the index is not computed in 32 bits. There is no bounds check: x and y
// must lie inside the image.
Rgba pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// Compares with a tolerance of a few float steps, and goes on after a mismatch so that one run
// reports each wrong side of the rectangle.
void expect_rect(Rect actual, Rect expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
    EXPECT_FLOAT_EQ(actual.h, expected.h);
}

constexpr Rgba kOpaqueBlack{0, 0, 0, 255};
constexpr Rgba kOpaqueRed{255, 0, 0, 255};

// The target is shown at a whole magnification only, centred; it shrinks only in a window smaller than the
// virtual size, and its longer side stays within 4096 pixels.
TEST(Canvas, FactorDestinationAndFilterFollowTheWindow) {
    struct Case {
        const char* name;
        Size canvas;
        Size window;
        std::uint32_t factor;
        Rect dest;
        Filter filter;
    };
    // The factor is the smaller of the two window-to-canvas ratios, rounded down but at least 1.
    // For 1000x700 the ratios are 2.08 and 2.59, so the factor is 2, the picture 960x540, and the
    // bars (1000 - 960) / 2 = 20 and (700 - 540) / 2 = 80. A window smaller than the canvas gives
    // a negative origin: (400 - 480) / 2 = -40. At 1441 wide the origin 0.5 is floored to 0. For
    // the 5000 wide canvas 4096 / 5000 would round down to 0, so the cap is raised to 1.
    const Case cases[] = {
        {"the default window", {480, 270}, {1440, 810}, 3, {0, 0, 1440, 810}, Filter::Nearest},
        {"bars on both axes", {480, 270}, {1000, 700}, 2, {20, 80, 960, 540}, Filter::Nearest},
        {"a smaller window cuts the edges at x1",
         {480, 270},
         {400, 300},
         1,
         {-40, 15, 480, 270},
         Filter::Nearest},
        {"a window too small on one side", {640, 400}, {480, 400}, 1, {-80, 0, 640, 400}, Filter::Nearest},
        {"no fractional enlargement", {640, 480}, {1440, 810}, 1, {400, 165, 640, 480}, Filter::Nearest},
        {"a 4K window", {480, 270}, {3840, 2160}, 8, {0, 0, 3840, 2160}, Filter::Nearest},
        {"a window one pixel too wide", {480, 270}, {1441, 811}, 3, {0, 0, 1440, 810}, Filter::Nearest},
        {"a zero window", {480, 270}, {0, 0}, 1, {0, 0, 0, 0}, Filter::Linear},
        {"the cap is at least 1", {5000, 100}, {10000, 200}, 1, {2500, 50, 5000, 100}, Filter::Nearest},
    };
    test::Headless h({64, 64});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window size is handed in as a plain value and need not match the 64x64 headless
        // window, which is how one small renderer serves the 4K case.
        Canvas canvas = make_canvas(h, c.window, c.canvas.w, c.canvas.h);
        EXPECT_EQ(canvas.factor(), c.factor);
        expect_rect(canvas.dest(), c.dest);
        EXPECT_EQ(canvas.target().width(), static_cast<std::uint32_t>(c.canvas.w) * c.factor);
        EXPECT_EQ(canvas.target().height(), static_cast<std::uint32_t>(c.canvas.h) * c.factor);
        EXPECT_EQ(canvas.target().filter(), c.filter);
        // Exact comparison is fine here, since small whole numbers have an exact float form.
        EXPECT_EQ(canvas.camera().scale, static_cast<float>(c.factor));
        EXPECT_FALSE(canvas.view());
    }
}

TEST(Canvas, FactorWithRatiosThatAreNotNumbers) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Size canvas;
        Size window;
        std::uint32_t factor;
    };
    // Covers divisions that give infinity or NaN. 1440 / 0 is infinite, so the height ratio 810 /
    // 270 = 3 decides; a NaN width likewise leaves the choice to the height. When neither ratio is
    // a finite number the result falls back to 1, and 479 / 480 is raised to 1. Converting
    // infinity or NaN to an integer is undefined in C++, so these inputs must be sorted out before
    // the conversion.
    const Case cases[] = {
        {"a zero width uses the height ratio", {0, 270}, {1440, 810}, 3},
        {"both ratios not numbers", {0, 0}, {0, 0}, 1},
        {"an infinite window", {480, 270}, {inf, inf}, 1},
        {"a window size that is not a number", {480, 270}, {nan, 810}, 3},
        {"below one", {480, 270}, {479, 810}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oversampling_factor(c.canvas, c.window), c.factor);
    }
    // A NaN width or height would fail these comparisons, so they also show that an empty canvas
    // in an empty window gives a real zero.
    const Rect none = destination_rect({0, 0}, {0, 0}, 1);
    EXPECT_EQ(none.w, 0);
    EXPECT_EQ(none.h, 0);
}

TEST(Canvas, PointerMapsThroughTheLetterbox) {
    test::Headless h({64, 64});
    for (Size window :
         {Size{1440, 810}, Size{1000, 700}, Size{400, 300}, Size{3840, 2160}, Size{1441, 811}}) {
        SCOPED_TRACE(::testing::Message() << window.w << "x" << window.h);
        Canvas canvas = make_canvas(h, window, 480, 270);
        // The tolerance below is one window pixel in canvas units. At 1441 wide the picture starts
        // at 0, so the centre maps to 720.5 / 3 = 240.17, which is within 480 / 1440 = 0.33 of
        // 240.
        const Point centre = canvas.window_to_canvas({window.w / 2, window.h / 2});
        const Rect d = canvas.dest();
        // The window centre sits on the picture's centre up to the half pixel that flooring the origin loses.
        EXPECT_NEAR(centre.x, 240, 480 / d.w);
        EXPECT_NEAR(centre.y, 135, 270 / d.h);
    }
    Canvas canvas = make_canvas(h, {1000, 700}, 480, 270);
    // The mapping subtracts the origin and divides by the magnification: (0 - 20) / 2 = -10 and (0
    // - 80) / 2 = -40. Points over the bars are not clamped, so callers can get coordinates below
    // zero or, as at the bottom right, beyond 480x270.
    const Point top_left = canvas.window_to_canvas({0, 0});
    EXPECT_FLOAT_EQ(top_left.x, -10);
    EXPECT_FLOAT_EQ(top_left.y, -40);
    const Point bottom_right = canvas.window_to_canvas({1000, 700});
    EXPECT_FLOAT_EQ(bottom_right.x, 490);
    EXPECT_FLOAT_EQ(bottom_right.y, 310);

    // An empty window leaves an empty destination, and mapping through it would divide by zero;
    // the answer is the origin instead.
    canvas.sync_window({0, 0});
    EXPECT_EQ(canvas.window_to_canvas({500, 350}), (Point{0, 0}));
}

TEST(Canvas, SyncWindowRemakesTheTargetOnlyWhenTheFactorChanges) {
    test::Headless h({64, 64});
    Canvas canvas = make_canvas(h, {1440, 810}, 480, 270);
    // The address serves as the target's identity and is never dereferenced. It is compared only
    // where the target should survive; after a factor change the width is checked instead, because
    // a new target may reuse a freed address.
    const platform::RenderTarget* first = &canvas.target();

    // 1500 / 480 = 3.1 and 900 / 270 = 3.3 still give 3, so only the origin moves, to (60 / 2, 90
    // / 2).
    canvas.sync_window({1500, 900});
    EXPECT_EQ(&canvas.target(), first);
    EXPECT_EQ(canvas.factor(), 3u);
    expect_rect(canvas.dest(), {30, 45, 1440, 810});

    canvas.sync_window({1000, 700});
    EXPECT_EQ(canvas.factor(), 2u);
    EXPECT_EQ(canvas.target().width(), 960u);
    expect_rect(canvas.dest(), {20, 80, 960, 540});

    // From here to the end the factor stays 1 while the filter goes from Nearest to Linear and
    // back. The filter therefore has to be updated on each sync, even when the target is kept.
    canvas.sync_window({400, 300});
    EXPECT_EQ(canvas.factor(), 1u);
    EXPECT_EQ(canvas.target().filter(), Filter::Nearest) << "never shrunk";
    canvas.sync_window({0, 0});
    EXPECT_EQ(canvas.target().filter(), Filter::Linear);
    canvas.sync_window({480, 270});
    EXPECT_EQ(canvas.target().filter(), Filter::Nearest);
}

TEST(Canvas, SetSizeKeepsOrClearsTheView) {
    test::Headless h({64, 64});
    Canvas canvas = make_canvas(h, {1440, 810}, 480, 270);
    const Rect view{100, 40, 200, 100};
    canvas.set_view(view);
    const platform::RenderTarget* first = &canvas.target();

    // Setting the size it already has must change nothing: a view in use survives and the target
    // is not remade.
    canvas.set_size(480, 270);
    EXPECT_EQ(canvas.view(), view);
    EXPECT_EQ(&canvas.target(), first);

    // A new size drops the view, since its rectangle was given in the old canvas's units, and the
    // camera offset returns to zero. 810 / 480 = 1.69 makes the factor 1, so the target is as wide
    // as the canvas itself.
    canvas.set_size(640, 480);
    EXPECT_FALSE(canvas.view());
    EXPECT_EQ(canvas.size(), (Size{640, 480}));
    EXPECT_EQ(canvas.factor(), 1u);
    EXPECT_EQ(canvas.target().width(), 640u);
    EXPECT_EQ(canvas.camera().offset, (Point{0, 0}));
    expect_rect(canvas.dest(), {400, 165, 640, 480});
}

TEST(Canvas, ViewMovesTheOriginWithoutScalingOrClipping) {
    test::Headless h({64, 64});
    Canvas canvas = make_canvas(h, {1440, 810}, 480, 270);
    canvas.bind();
    h.renderer->clear(platform::kBlack);
    // Set while bound: it applies to the very next draw.
    canvas.set_view(Rect{100, 40, 200, 100});
    EXPECT_EQ(canvas.screen_size(), (Size{200, 100}));
    // The view's origin (100, 40) is added before scaling by 3. The square covers x 300 to 314 and
    // y 120 to 134 of the target, which is why (314, 134) is red and (315, 135) is not.
    h.renderer->fill_rect({0, 0, 5, 5}, {1, 0, 0, 1});
    // Past the view's right edge: not clipped.
    h.renderer->fill_rect({250, 0, 1, 1}, {1, 0, 0, 1});
    // Clearing the view affects later draws only; what is already in the target stays where it was
    // drawn. The rectangle drawn at x 250 landed at (250 + 100) * 3 = 1050.
    canvas.set_view(std::nullopt);
    EXPECT_EQ(canvas.screen_size(), (Size{480, 270}));

    const auto image = canvas.read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(pixel(*image, 300, 120), kOpaqueRed);
    EXPECT_EQ(pixel(*image, 314, 134), kOpaqueRed);
    EXPECT_EQ(pixel(*image, 315, 135), kOpaqueBlack);
    EXPECT_EQ(pixel(*image, 299, 119), kOpaqueBlack);
    EXPECT_EQ(pixel(*image, 0, 0), kOpaqueBlack);
    EXPECT_EQ(pixel(*image, 1050, 120), kOpaqueRed);
}

TEST(Canvas, PresentDrawsTheTargetUnflippedOverTheBars) {
    test::Headless h({1000, 700});
    Canvas canvas = make_canvas(h, {1000, 700}, 480, 270);
    canvas.bind();
    h.renderer->clear(platform::kBlack);
    // At factor 2 the square is 20 pixels wide and starts after the bars at (20, 80), so it ends
    // at (39, 99). Placed at the picture's top left, it would show up at the bottom if present
    // turned the target upside down.
    h.renderer->fill_rect({0, 0, 10, 10}, {1, 0, 0, 1});
    // The bar colour is written as n / 255 so that it comes back from the 8-bit frame as exactly
    // 5, 6 and 12.
    canvas.present({5 / 255.0f, 6 / 255.0f, 12 / 255.0f, 1});

    const auto frame = h.renderer->read_pixels(nullptr);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(pixel(*frame, 20, 80), kOpaqueRed);
    EXPECT_EQ(pixel(*frame, 39, 99), kOpaqueRed);
    EXPECT_EQ(pixel(*frame, 40, 100), kOpaqueBlack);
    EXPECT_EQ(pixel(*frame, 979, 619), kOpaqueBlack);
    EXPECT_EQ(pixel(*frame, 10, 10), (Rgba{5, 6, 12, 255}));
    EXPECT_EQ(pixel(*frame, 980, 620), (Rgba{5, 6, 12, 255}));
}

TEST(Canvas, ATargetThatCannotBeMadeKeepsTheOldOne) {
    test::Headless h({64, 64});
    Canvas canvas = make_canvas(h, {1440, 810}, 480, 270);
    // The failure shows in the log and not in a return value. Size, target and factor must change
    // together or not at all, or the old target would be used with the new size.
    canvas.set_size(100000, 10);
    EXPECT_EQ(canvas.size(), (Size{480, 270}));
    EXPECT_EQ(canvas.target().width(), 1440u);
    const auto records = h.log.records();
    // Exactly one record also proves that making the canvas logged nothing.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, platform::LogLevel::Error);
    EXPECT_EQ(records[0].target, platform::log_target::kGfx);

    EXPECT_FALSE(Canvas::create(*h.renderer, h.log, {1440, 810}, 0, 270));
}

// Rects, a gradient, a thick line and a texture (flipped, tinted, cut) at factor 3, pixel for pixel.
TEST(Canvas, PrimitivesMatchTheGolden) {
    test::Headless h({1440, 810});
    Canvas canvas = make_canvas(h, h.window.size(), 480, 270);
    ASSERT_EQ(canvas.factor(), 3u);
    platform::Renderer& r = *h.renderer;

    std::vector<std::uint8_t> checker;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The pattern has no symmetry, so each flip can be told apart: a red 2x2 corner marks
            // the top left, and the half-transparent last column marks the right edge.
            const bool light = (x + y) % 2 == 0;
            const bool corner = x < 2 && y < 2;
            checker.insert(checker.end(), {static_cast<std::uint8_t>(corner  ? 255
                                                                     : light ? 240
                                                                             : 40),
                                           static_cast<std::uint8_t>(corner  ? 0
                                                                     : light ? 240
                                                                             : 40),
                                           static_cast<std::uint8_t>(corner  ? 0
                                                                     : light ? 240
                                                                             : 90),
                                           static_cast<std::uint8_t>(x == 7 ? 128 : 255)});
        }
    auto texture = r.create_texture(8, 8, checker);
    ASSERT_TRUE(texture) << texture.error();

    canvas.bind();
    r.clear(platform::kBlack);
    r.fill_rect({10, 10, 100, 60}, {0.2f, 0.4f, 0.8f, 1});
    // Half transparent and overlapping the first rectangle, so the golden also covers blending.
    r.fill_rect({60, 40, 100, 60}, {1, 0.8f, 0.2f, 0.5f});
    const platform::Color left{1, 0, 0, 1};
    const platform::Color right{0, 0, 1, 1};
    const platform::Vertex gradient[4] = {
        {{200, 10}, left}, {{440, 10}, right}, {{440, 70}, right}, {{200, 70}, left}};
    const std::uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    r.draw_triangles(gradient, quad);
    r.draw_line({20, 250}, {460, 130}, 3, {0.3f, 1, 0.3f, 1});
    r.draw_texture(**texture, {20, 120, 64, 64}, std::nullopt, platform::Flip::None, platform::kWhite);
    r.draw_texture(**texture, {100, 120, 64, 64}, std::nullopt, platform::Flip::Horizontal, platform::kWhite);
    r.draw_texture(**texture, {180, 120, 64, 64}, std::nullopt, platform::Flip::Vertical, {1, 0.5f, 0.5f, 1});
    r.draw_texture(**texture, {260, 120, 32, 32}, Rect{0, 0, 4, 4}, platform::Flip::None, platform::kWhite);

    const auto image = canvas.read_back();
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, 1440u);
    ASSERT_EQ(image->height, 810u);
    // Anchors that do not depend on the golden: edges fall on whole target pixels.
    EXPECT_EQ(pixel(*image, 30, 30), (Rgba{51, 102, 204, 255}));
    EXPECT_EQ(pixel(*image, 29, 29), kOpaqueBlack);
    // The gradient runs from 200 * 3 = 600 to 440 * 3 = 1320, so these are its first and last
    // columns. The limits leave room because colours are taken at pixel centres, slightly inside
    // the corners.
    const Rgba gradient_left = pixel(*image, 600, 100);
    const Rgba gradient_right = pixel(*image, 1319, 100);
    EXPECT_GE(gradient_left.r, 250);
    EXPECT_LE(gradient_left.b, 5);
    EXPECT_LE(gradient_right.r, 5);
    EXPECT_GE(gradient_right.b, 250);
    EXPECT_EQ(pixel(*image, 60, 360), kOpaqueRed);         // unflipped: red corner top left
    EXPECT_EQ(pixel(*image, 300 + 191, 360), kOpaqueRed);  // horizontal flip: top right
    EXPECT_EQ(pixel(*image, 540, 360 + 191).r, 255);       // vertical flip: bottom left, tinted
    EXPECT_EQ(pixel(*image, 780, 360), kOpaqueRed);        // the cut: the corner fills half of it
    // Comes after the anchors, so that a failure there tells a misplaced drawing from a mere
    // difference to the stored image.
    EXPECT_TRUE(test::matches_golden(*image, "canvas_primitives"));
}

// A smooth picture magnified by a whole number keeps hard pixel edges; at any other scale it is blended.
TEST(SmoothPictures, WholeMagnificationsKeepHardPixels) {
    test::Headless h({16, 4});
    platform::Renderer& r = *h.renderer;
    // Two texels, black and white: any red value between 0 and 255 in the frame can only come from
    // blending them.
    const std::vector<std::uint8_t> rgba = {0, 0, 0, 255, 255, 255, 255, 255};
    auto texture = r.create_texture(2, 1, rgba);
    ASSERT_TRUE(texture) << texture.error();
    (*texture)->set_filter(Filter::Linear);
    struct Case {
        float width;
        bool hard;
    };
    // The widths magnify two texels by 1, 4, 8, 3.5 and 6.5. The height is 4 for one texel
    // throughout, so the width alone decides.
    for (const Case c : {Case{2, true}, Case{8, true}, Case{16, true}, Case{7, false}, Case{13, false}}) {
        SCOPED_TRACE(c.width);
        // Target and camera are renderer state; resetting them in each round makes one unit one
        // window pixel.
        r.set_target(nullptr);
        r.set_camera({});
        r.clear(platform::kBlack);
        r.draw_texture(**texture, {0, 0, c.width, 4}, std::nullopt, platform::Flip::None, platform::kWhite);
        auto frame = r.read_pixels(nullptr);
        ASSERT_TRUE(frame) << frame.error();
        bool blended = false;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(c.width); ++x) {
            const std::uint8_t red = frame->rgba[std::size_t{x} * 4];
            blended = blended || (red != 0 && red != 255);
        }
        EXPECT_EQ(blended, !c.hard);
    }
    // Drawing with hard edges must not leave the texture's own filter changed.
    EXPECT_EQ((*texture)->filter(), Filter::Linear);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
