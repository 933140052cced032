/*
 * Tests the title card, whose look depends on the elapsed time alone and not on earlier calls.
 * Most checks read the computed layout for alpha, text positions and band; the others draw the
 * card, once its time is over and at full visibility for a stored image.
 */
#include "kestrel/game/gfx/title_card.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/golden.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

// The last value is the card's duration of 2 seconds, which the fade-out times below depend on.
TitleCard card(float elapsed, bool subtitle = true) {
    return {"제1장", subtitle ? std::optional<std::string>("탁현의 의병") : std::nullopt, elapsed, 2};
}

TEST(TitleCard, FadesInFullyVisibleThenFadesOut) {
    test::RecordingGfx r;
    struct Case {
        float elapsed;
        float alpha;
    };
    // The fade-in takes 0.35 s and the fade-out the last 0.4 s: at 1.8 s, 0.2 / 0.4 gives 0.5, and
    // at 1.99 s, 0.01 / 0.4 gives 0.025.
    const Case cases[] = {
        {0, 0}, {0.175f, 0.5f}, {0.35f, 1}, {1, 1}, {1.6f, 1}, {1.8f, 0.5f}, {1.99f, 0.025f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_NEAR(card(c.elapsed).layout(r.gfx, 480, 270).alpha, c.alpha, 1e-4);
    }
}

TEST(TitleCard, TextsSlideInFromBothSides) {
    test::RecordingGfx r;
    const float title_home = std::round((480 - r.gfx.measure_text("제1장", FontKind::Main, 2)) / 2);
    const float subtitle_home = std::round((480 - r.gfx.measure_text("탁현의 의병", FontKind::Main, 1)) / 2);
    const TitleCardLayout start = card(0).layout(r.gfx, 480, 270);
    EXPECT_FLOAT_EQ(start.title_x, title_home + 40) << "40 px right of its place";
    EXPECT_FLOAT_EQ(start.subtitle_x, subtitle_home - 40);
    const TitleCardLayout half = card(0.175f).layout(r.gfx, 480, 270);
    EXPECT_FLOAT_EQ(half.title_x, title_home + 5) << "(1 - 0.5)^3 x 40";
    const TitleCardLayout home = card(0.35f).layout(r.gfx, 480, 270);
    EXPECT_FLOAT_EQ(home.title_x, title_home);
    EXPECT_FLOAT_EQ(home.subtitle_x, subtitle_home);
}

TEST(TitleCard, TheBandIsLowerWithoutASubtitle) {
    test::RecordingGfx r;
    // The band is centred in the height: (270 - 52) / 2 = 109, and (270 - 40) / 2 = 115 without
    // the subtitle.
    EXPECT_FLOAT_EQ(card(1).layout(r.gfx, 480, 270).band_h, 52);
    EXPECT_FLOAT_EQ(card(1).layout(r.gfx, 480, 270).band_y, 109);
    EXPECT_FLOAT_EQ(card(1, false).layout(r.gfx, 480, 270).band_h, 40);
    EXPECT_FLOAT_EQ(card(1, false).layout(r.gfx, 480, 270).band_y, 115);
}

TEST(TitleCard, DrawsNothingOnceItsTimeIsOver) {
    test::RecordingGfx r;
    // The end is exclusive: at exactly 2 s the card is already gone.
    card(2).draw(r.gfx);
    card(2.5f).draw(r.gfx);
    EXPECT_TRUE(r.renderer.calls.empty());
    card(1.9f, false).draw(r.gfx);
    EXPECT_FALSE(r.renderer.calls.empty());
}

TEST(TitleCard, Golden) {
    test::PixelGfx p;
    p.gfx.canvas().bind();
    p.h.renderer->clear({0.2f, 0.25f, 0.2f, 1});
    card(1).draw(p.gfx);
    auto image = p.gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(test::matches_golden(*image, "title_card"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
