#include "kestrel/game/gfx/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel/game/gfx/canvas.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"

namespace kestrel::game::gfx {
namespace {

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

TEST(Ridge, StripsOfFourUnitsDownToTheBottom) {
    RecordingRenderer r;
    draw_ridge(r, 10, 100, 5, 60, 20, {1, 0, 0, 1}, {});
    const auto batches = r.all<Triangles>();
    ASSERT_EQ(batches.size(), 1u);
    // x0 = 0, 4, 8: three strips of two triangles.
    EXPECT_EQ(batches[0].indices.size(), 18u);
    for (const auto& v : batches[0].vertices) {
        EXPECT_LE(v.position.y, 100);
        EXPECT_GE(v.position.y, 60 - 20 * 1.0f - 1e-4f);
    }
    EXPECT_EQ(batches[0].vertices.back().position, (Point{12, 100}));
    r.calls.clear();
    draw_ridge(r, 0, 100, 5, 60, 20, {1, 0, 0, 1}, {});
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

class SceneGolden : public testing::Test {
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

}  // namespace
}  // namespace kestrel::game::gfx
