/*
 * Checks how the camp frame from a pack is drawn around the camp screen, using a fake camp screen
 * and generated PNGs in place of real art. Each test first calls set_pack, which installs a pack
 * with a frame layout and its pictures, then show_camp, which starts the screen and steps time,
 * and only then takes a screenshot. One test compares the whole shot with a golden image; the
 * others sample single pixels.
 */
#include <gtest/gtest.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using test::FakeScreen;

// A picture of w x h whose colour runs over both axes, with a light frame one pixel in from its edge.
std::vector<std::uint8_t> pattern_png(std::uint32_t w, std::uint32_t h, std::uint8_t base) {
    platform::Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &image.rgba[(std::size_t{y} * w + x) * 4];
            // Adding 2 on the left, instead of subtracting it from w or h, keeps the unsigned
            // arithmetic from wrapping on very small pictures.
            const bool edge = x == 1 || y == 1 || x + 2 == w || y + 2 == h;
            // The ramp adds less than 60 to base, so with the bases used here (70 and 150) the sum
            // fits a byte: x = 240 of 480 gives 70 + 30 = 100.
            p[0] = edge ? 232 : static_cast<std::uint8_t>(base + x * 60 / w);
            p[1] = edge ? 217 : static_cast<std::uint8_t>(base / 2 + y * 60 / h);
            p[2] = edge ? 168 : static_cast<std::uint8_t>(40 + (x + y) % 16);
            p[3] = 255;
        }
    }
    auto png = platform::encode_png(image);
    if (!png) throw std::runtime_error(png.error());
    return *png;
}

std::array<std::uint8_t, 4> pixel(const platform::Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

class CampFrameTest : public ::testing::Test {
  protected:
    // A frame with the HUD in a band of 40 along the top and the view below it.
    void set_pack(std::uint32_t picture_w, std::uint32_t picture_h) {
        load::LoadedPack pack = test::small_pack();
        pack::CampFrame frame;
        frame.image = "ui/camp_frame";
        frame.view = {4, 40, 472, 226};
        frame.portrait = {6, 4, 28, 32};
        frame.gold = {40, 4, 72, 14};
        frame.level = {40, 20, 40, 14};
        frame.place = {120, 4, 100, 14};
        frame.caption = {120, 18, 200, 20};
        frame.clock = {380, 10, 90, 20};
        pack.manifest.presentation.camp_frame = frame;
        // The pack is moved into the app, so the frame has to be set on the manifest before this.
        t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
        t.platform().files.add("pack/gfx/ui/camp_frame.png", pattern_png(picture_w, picture_h, 70));
        t.platform().files.add("pack/gfx/portraits/hero_face.png", pattern_png(14, 16, 150));
    }

    // The camp screen fills its view; loads and the fade-in run their course.
    void show_camp() {
        FakeScreen* camp = nullptr;
        t.start(t.screen("camp", false, true, &camp));
        camp->fill = gfx::rgb(30, 34, 46);
        t.steps(12, 0.05f);
    }

    test::TestApp t;
};

TEST_F(CampFrameTest, HudOverTheFramePicture) {
    set_pack(480, 270);
    t.app().campaign() = test::small_campaign();
    show_camp();
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "app_camp_frame"));
}

TEST_F(CampFrameTest, APictureOfAnotherSizeGivesPlainBands) {
    // Half the size that the golden test uses, so the picture does not fit the layout and plain
    // bands take its place.
    set_pack(240, 135);
    show_camp();
    const platform::Image shot = t.screenshot();
    const std::array<std::uint8_t, 4> band{13, 22, 80, 255};
    // The view covers x 4 to 475 and y 40 to 265, so each of these four points lies just outside
    // one side of it.
    EXPECT_EQ(pixel(shot, 470, 30), band) << "top";
    EXPECT_EQ(pixel(shot, 1, 100), band) << "left";
    EXPECT_EQ(pixel(shot, 478, 100), band) << "right";
    EXPECT_EQ(pixel(shot, 200, 268), band) << "bottom";
    EXPECT_EQ(pixel(shot, 200, 100), (std::array<std::uint8_t, 4>{30, 34, 46, 255}))
        << "the view is not painted";
}

TEST_F(CampFrameTest, WithoutACampaignOnlyTheBandsAreDrawn) {
    set_pack(240, 135);
    show_camp();
    const platform::Image shot = t.screenshot();
    // At y = 12 these columns fall inside the portrait, gold, place and clock rectangles in turn,
    // so content drawn there without a campaign could change the colour.
    for (std::uint32_t x : {10u, 50u, 130u, 400u}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixel(shot, x, 12), (std::array<std::uint8_t, 4>{13, 22, 80, 255}));
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
