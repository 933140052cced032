/*
 * Pins down where BattleCamera puts the view over a map, in pixels at 16 to a cell. A camera is
 * built from the view and the map size in cells; focusing or following then sets a target, and
 * repeated glide calls bring the scroll to it. Mode 1 means a glide is under way and 0 means the
 * camera is at rest. Shake is an offset beside the scroll, limited at the edges of a large map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/game/screens/battle/camera.hpp"

namespace {

using kestrel::game::battle_screen::BattleCamera;
using kestrel::map::Pos;
using kestrel::platform::Point;
using kestrel::platform::Rect;

// A 480 x 254 view below the 16-pixel bar.
constexpr Rect kView{0, 16, 480, 254};

TEST(BattleCamera, AMapNoLargerThanTheViewStaysCentredWhateverIsAsked) {
    // 10 x 8 cells: 160 x 128 pixels inside 480 x 254.
    const BattleCamera cam = BattleCamera::create(kView, 10, 8);
    for (const Point asked : {Point{0, 0}, Point{-500, 900}, Point{37.5f, -3}}) {
        SCOPED_TRACE(std::to_string(asked.x) + "," + std::to_string(asked.y));
        // Half the size difference on each axis: (160 - 480) / 2 = -160 and (128 - 254) / 2 = -63.
        // A negative scroll leaves an equal border on both sides.
        EXPECT_EQ(cam.clamp(asked.x, asked.y), (Point{-160, -63}));
    }
    EXPECT_EQ(cam.scroll(), (Point{-160, -63}));
}

TEST(BattleCamera, ALargeMapClampsIntoItsEdgesAndCentresTheFocus) {
    const BattleCamera cam = BattleCamera::create(kView, 60, 40);  // 960 x 640 pixels
    EXPECT_EQ(cam.clamp(-10, 9999), (Point{0, 386}));
    // The middle of the cell minus half the view: 30 * 16 + 8 - 240 = 248 and 20 * 16 + 8 - 127 =
    // 201.
    EXPECT_EQ(cam.centring(Pos{30, 20}), (Point{248, 201}));
    EXPECT_EQ(cam.centring(Pos{0, 0}), (Point{0, 0}));
}

TEST(BattleCamera, FollowMovesOnlyAsFarAsTheMarginNeeds) {
    struct Case {
        std::string name;
        Pos cell;
        float margin;
        bool glides;
        Point target;
    };
    const std::vector<Case> cases{
        {"inside the margin", {10, 8}, 2, false, {}},
        {"past the right edge", {31, 8}, 2, true, {32 * 16 + 32 - 480, 0}},
        {"above the top", {10, 1}, 3, false, {}},  // clamped to 0 already
        {"below the bottom", {10, 20}, 2.5f, true, {0, 21 * 16 + 40 - 254}},
        // The margin shrinks so that a cell can always be shown: (254 - 16) / 2 = 119 pixels at most.
        {"a margin larger than the view", {10, 30}, 20, true, {0, 31 * 16 + 119 - 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleCamera cam = BattleCamera::create(kView, 60, 40);
        cam.follow(c.cell, c.margin);
        EXPECT_EQ(cam.mode() == 1, c.glides);
        // Rows that do not glide leave the target empty, so it is compared only for those that do.
        if (c.glides) {
            EXPECT_EQ(cam.target(), c.target);
        }
    }
}

TEST(BattleCamera, FollowStartsFromTheGlideTarget) {
    BattleCamera cam = BattleCamera::create(kView, 60, 40);
    cam.focus_cell(Pos{40, 20});
    const Point target = cam.target();
    // Measured from the scroll, still at the origin, the target would become (208, 114) instead of
    // staying at the centred (408, 201).
    cam.follow(Pos{40, 20}, 2);  // already in view at the target, though not at the scroll
    EXPECT_EQ(cam.target(), target);
}

TEST(BattleCamera, AGlideEndsExactlyOnItsTarget) {
    BattleCamera cam = BattleCamera::create(kView, 60, 40);
    cam.focus_cell(Pos{40, 30});
    ASSERT_EQ(cam.mode(), 1);
    int frames = 0;
    // The frame limit ends the loop even if the glide never arrives, so the checks below fail
    // instead of hanging.
    while (cam.mode() == 1 && frames < 1000) {
        cam.glide(1.0f / 60);
        ++frames;
    }
    EXPECT_EQ(cam.scroll(), cam.target());
    EXPECT_EQ(cam.mode(), 0);
    // A long frame covers the whole distance at once.
    cam.focus_cell(Pos{0, 0});
    cam.glide(0.1f);
    EXPECT_EQ(cam.scroll(), (Point{0, 0}));
    EXPECT_EQ(cam.mode(), 0);
}

TEST(BattleCamera, ShakeNeverUncoversTheOutsideOfALargeMap) {
    struct Case {
        std::string name;
        Point scroll;
        Point asked;
        Point shake;
    };
    // A positive shake moves the picture right or down, so it is cut to 0 at scroll 0; a negative
    // one is cut at the largest scroll, 960 - 480 = 480 and 640 - 254 = 386.
    const std::vector<Case> cases{
        {"left and top edges", {0, 0}, {6, 3}, {0, 0}},
        {"left edge, moving left", {0, 0}, {-6, -3}, {-6, -3}},
        {"right and bottom edges", {480, 386}, {-6, -3}, {0, 0}},
        {"the middle", {200, 100}, {6, -3}, {6, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleCamera cam = BattleCamera::create(kView, 60, 40);
        cam.set_scroll(c.scroll);
        cam.set_shake(c.asked.x, c.asked.y);
        EXPECT_EQ(cam.shake(), c.shake);
    }
    // A small map already shows its surroundings, so nothing is cut.
    BattleCamera small = BattleCamera::create(kView, 10, 8);
    small.set_shake(6, -3);
    EXPECT_EQ(small.shake(), (Point{6, -3}));
}

TEST(BattleCamera, ShakeAlternatesWithTheTimeLeft) {
    struct Case {
        float left;
        Point shake;
    };
    // w = round(12 v); k = trunc((0.25 - v) / 0.03)
    const std::vector<Case> cases{
        {0.25f, {3, -2}}, {0.2f, {-2, -1}}, {0.15f, {-2, 1}}, {0.12f, {1, -1}}, {0, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        BattleCamera cam = BattleCamera::create(kView, 60, 40);
        // Far enough from the edges that the limit on shake cannot alter the expected values.
        cam.set_scroll({200, 100});
        cam.shake_for(c.left);
        EXPECT_EQ(cam.shake(), c.shake);
    }
}

}  // namespace
