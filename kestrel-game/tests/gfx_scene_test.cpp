/*
 * Checks the placeholder scenes that are drawn from a scene's name alone. The palette, the hash
 * and the ridge are tested as parts, the ridge against an outline recomputed here from the same
 * sum of sines. Whole scenes are first drawn into a recording renderer, where the captured calls
 * can be counted and compared. The fixture at the end draws into a headless canvas and compares
 * the pixels read back with stored images.
 */
#include "kestrel/game/gfx/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kestrel/game/gfx/canvas.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using test::FillRect;
using test::RecordingRenderer;
using test::Triangles;

TEST(BackdropPalette, NamedRowsMatchExactlyOthersAreHashed) {
    EXPECT_EQ(backdrop_palette("night"),
              (BackdropPalette{rgb(6, 9, 24), rgb(27, 32, 68), BackdropKind::Night}));
    EXPECT_EQ(backdrop_palette("palace"),
              (BackdropPalette{rgb(74, 26, 28), rgb(22, 6, 8), BackdropKind::Hall}));
    EXPECT_EQ(backdrop_palette("black").kind, BackdropKind::Plain);

    // Case matters: "Night" is not the night palette.
    const BackdropPalette hashed = backdrop_palette("Night");
    EXPECT_EQ(hashed.kind, BackdropKind::Landscape);
    const Color c = placeholder_color(placeholder_hue("Night"));
    // A hashed sky is 0.4 of the hue's colour plus an offset that is larger for blue than for red:
    // a channel of 0.5 gives 0.55 in red but 0.6 in blue.
    EXPECT_FLOAT_EQ(hashed.top.r, 0.4f * c.r + 0.35f);
    EXPECT_FLOAT_EQ(hashed.top.b, 0.4f * c.b + 0.4f);
    EXPECT_FLOAT_EQ(hashed.bottom.g, 0.35f * c.g);
    EXPECT_EQ(hashed.bottom.a, 1);

    const Color empty = placeholder_color(61);
    EXPECT_FLOAT_EQ(backdrop_palette("").bottom.r, 0.35f * empty.r);
}

TEST(HashUnit, StaysInTheUnitRange) {
    for (std::uint32_t k : {0u, 1u, 2u, 0xFFFFFFFFu, 0x9E3779B9u, 12345u}) {
        const float u = hash_unit(k);
        EXPECT_GE(u, 0);
        EXPECT_LE(u, 1);
        EXPECT_EQ(u, hash_unit(k));
    }
    EXPECT_NE(hash_unit(1), hash_unit(2));
}

// The ridge runs straight between its samples every 4 units and is filled column by column on the canvas
// grid, from the first pixel whose centre lies below the line down to the bottom.
TEST(Ridge, WholeColumnsDownToTheBottom) {
    RecordingRenderer r;
    const float base = 60;
    const float amp = 20;
    const RidgeDivisors d{};
    draw_ridge(r, 10, 100, 5, base, amp, {1, 0, 0, 1}, d);
    const auto batches = r.all<Triangles>();
    ASSERT_EQ(batches.size(), 1u);
    const auto runs = test::quads_of(batches[0]);
    ASSERT_TRUE(runs);
    // The line's height at x, as the ridge computes it.
    const float p0 = hash_unit(5) * 2 * std::numbers::pi_v<float>;
    const float p1 = hash_unit(7) * 2 * std::numbers::pi_v<float>;
    const float p2 = hash_unit(6) * 2 * std::numbers::pi_v<float>;
    const auto line = [&](float x) {
        return base - amp * (0.55f * std::fabs(std::sin(p0 + x / d.d3)) + 0.3f * std::sin(x / d.d2 + p2) +
                             0.15f * std::sin(x / d.d1 + p1));
    };
    float next = 0;
    for (const Rect& run : *runs) {
        EXPECT_EQ(run.x, next) << "the runs follow each other without a gap";
        next = run.x + run.w;
        EXPECT_EQ(run.y + run.h, 100);
        for (float x = run.x; x < run.x + run.w; ++x) {
            // A column is judged at its centre: x = 5 gives 5.5, so x0 = 4 and the height lies 1.5
            // / 4 of the way from line(4) to line(8).
            const float x0 = std::floor((x + 0.5f) / 4) * 4;
            const float at = line(x0) + (line(x0 + 4) - line(x0)) * (x + 0.5f - x0) / 4;
            // The two bounds pin the top row: its centre is on or below the line, the centre one
            // row up is above it. With the line at 50.3 the row must be 50, as 49.5 < 50.3 <=
            // 50.5.
            EXPECT_GE(run.y + 0.5f, at) << "column " << x;
            EXPECT_LT(run.y - 0.5f, at) << "column " << x;
        }
    }
    // The loop would also pass on runs that stop early, so the full width is checked here.
    EXPECT_EQ(next, 10);
    r.calls.clear();
    draw_ridge(r, 0, 100, 5, base, amp, {1, 0, 0, 1}, d);
    EXPECT_TRUE(r.calls.empty());
}

// The stars of the night scene are fixed by the name: every frame puts them in the same places.
TEST(ScenePlaceholder, NightStarsStayInPlace) {
    RecordingRenderer first;
    RecordingRenderer second;
    draw_scene_placeholder(first, 480, 270, "night", 1);
    draw_scene_placeholder(second, 480, 270, "night", 1);
    const auto stars = first.all<FillRect>();
    ASSERT_EQ(stars.size(), 60u);
    EXPECT_EQ(stars, second.all<FillRect>());
    for (const FillRect& s : stars) {
        EXPECT_EQ(s.rect.w, 1);
        EXPECT_EQ(s.rect.x, std::floor(s.rect.x));
        EXPECT_LT(s.rect.y, 270 * 0.55f);
    }
    RecordingRenderer plain;
    draw_scene_placeholder(plain, 480, 270, "black", 1);
    // The sky and the two shades only.
    EXPECT_EQ(plain.calls.size(), 3u);
}

// The canvas is made from the renderer in h, so it is declared after h and destroyed before it.
// When SetUp fails fatally gtest skips the test body, so the tests may use the canvas without
// checking the optional.
class SceneGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        auto made = Canvas::create(*h.renderer, h.log, h.window.size(), 480, 270);
        ASSERT_TRUE(made) << made.error();
        canvas.emplace(std::move(*made));
        canvas->bind();
        h.renderer->clear(platform::kBlack);
    }
    platform::Image image() {
        auto read = canvas->read_back();
        // ASSERT macros need a function returning void, so a failed read throws instead and gtest
        // reports the exception as a failure.
        if (!read) throw std::runtime_error(read.error());
        return std::move(*read);
    }

    test::Headless h{{480, 270}};
    std::optional<Canvas> canvas;
};

TEST_F(SceneGolden, Night) {
    draw_scene_placeholder(*h.renderer, 480, 270, "night", 1);
    EXPECT_TRUE(test::matches_golden(image(), "scene_night"));
}

TEST_F(SceneGolden, Palace) {
    draw_scene_placeholder(*h.renderer, 480, 270, "palace", 1);
    EXPECT_TRUE(test::matches_golden(image(), "scene_palace"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
