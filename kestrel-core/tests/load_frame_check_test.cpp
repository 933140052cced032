/*
 * Checks the battle, camp and status frame rules, each of which answers nullopt for a good frame
 * or the message for a fault. The builders below give frames that pass, and each test changes one
 * or two fields of a fresh copy and compares the whole message. Battle and camp areas are measured
 * against the canvas, status areas against the frame's own size.
 */
#include "kestrel/load/frame_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

constexpr pack::SizePair kCanvas{480, 270};

// The four areas fill the canvas exactly: the map is 320 wide, the column beside it 160, and three
// panels of 90 make up the height of 270. The optional areas (weather, menu, allies, enemies) stay
// unset until a test needs one.
pack::BattleFrame battle_frame() {
    pack::BattleFrame f;
    f.image = "ui/battle";
    f.map = {0, 0, 320, 270};
    f.info = {320, 0, 160, 90};
    f.title = {320, 90, 160, 90};
    f.status = {320, 180, 160, 90};
    return f;
}

pack::CampFrame camp_frame() {
    pack::CampFrame f;
    f.image = "ui/camp";
    f.view = {0, 0, 480, 270};
    // All six share one rectangle, which also shows that these areas may cover each other.
    f.portrait = f.gold = f.level = f.place = f.caption = f.clock = {0, 0, 10, 10};
    return f;
}

pack::StatusFrame status_frame() {
    pack::StatusFrame f;
    f.image = "ui/status";
    // Smaller than the canvas, so that an area can lie inside the canvas and still outside the
    // picture.
    f.size = {200, 100};
    f.title = f.portrait = f.name = f.level = f.lead = f.strength = f.intellect = f.class_ = f.info = f.page =
        f.pager = f.rest = f.close = {0, 0, 10, 10};
    f.slots = {{{0, 0, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}}};
    return f;
}

TEST(CheckBattleFrame, AreasInsideTheCanvas) {
    EXPECT_EQ(check_battle_frame(battle_frame(), kCanvas), std::nullopt);
    auto f = battle_frame();
    // A map over the whole canvas lies under the other three areas and still passes: info, title
    // and status are not held to the overlap rule.
    f.map = {0, 0, 480, 270};
    f.info = f.title = f.status = {0, 0, 1, 1};
    EXPECT_EQ(check_battle_frame(f, kCanvas), std::nullopt);
    f.map = {0, 0, 481, 270};
    EXPECT_EQ(check_battle_frame(f, kCanvas),
              "battle_frame.map [0, 0, 481, 270] must be a non-empty area inside the [480, 270] canvas");

    f = battle_frame();
    // Its corner is well inside the canvas; the width of 0 alone makes it fail.
    f.title = {10, 10, 0, 5};
    EXPECT_EQ(check_battle_frame(f, kCanvas),
              "battle_frame.title [10, 10, 0, 5] must be a non-empty area inside the [480, 270] canvas");
    // No area wraps around the 32-bit range into the canvas.
    f = battle_frame();
    // In 32 bits 4294967295 + 2 wraps to 1, which would look like a right edge inside 480.
    f.weather = pack::FrameArea{4294967295u, 0, 2, 2};
    EXPECT_EQ(
        check_battle_frame(f, kCanvas),
        "battle_frame.weather [4294967295, 0, 2, 2] must be a non-empty area inside the [480, 270] canvas");
    f = battle_frame();
    f.image = "ui/battle.png";
    EXPECT_EQ(check_battle_frame(f, kCanvas), "battle_frame.image `ui/battle.png` is not a media key");
}

TEST(CheckBattleFrame, OverlapWithTheMapComesFirst) {
    auto f = battle_frame();
    f.menu = pack::FrameArea{320, 0, 50, 50};    // touches the map's right edge
    f.allies = pack::FrameArea{0, 270, 10, 10};  // below the canvas, checked later
    EXPECT_EQ(check_battle_frame(f, kCanvas),
              "battle_frame.allies [0, 270, 10, 10] must be a non-empty area inside the [480, 270] canvas");
    // One column further left, x = 319 is still map. The allies area is still outside the canvas,
    // so the changed message proves which check runs first.
    f.menu = pack::FrameArea{319, 0, 50, 50};
    EXPECT_EQ(check_battle_frame(f, kCanvas),
              "battle_frame.menu [319, 0, 50, 50] must not overlap battle_frame.map [0, 0, 320, 270]");
    f = battle_frame();
    f.weather = pack::FrameArea{10, 10, 10, 10};  // the weather may sit on the map
    EXPECT_EQ(check_battle_frame(f, kCanvas), std::nullopt);
    // It shares x 300 to 319 and y 260 to 269 with the map. Its bottom edge, 300, is also below
    // the canvas, but the overlap is what gets reported.
    f.enemies = pack::FrameArea{300, 260, 40, 40};
    EXPECT_EQ(check_battle_frame(f, kCanvas),
              "battle_frame.enemies [300, 260, 40, 40] must not overlap battle_frame.map [0, 0, 320, 270]");
}

TEST(CheckCampFrame, ViewSize) {
    EXPECT_EQ(check_camp_frame(camp_frame(), kCanvas), std::nullopt);
    auto f = camp_frame();
    // One pixel narrower than the canvas. The view would pass as an area inside it, but it has a
    // minimum size as well.
    f.view = {0, 0, 479, 270};
    EXPECT_EQ(check_camp_frame(f, kCanvas),
              "camp_frame.view is 479\u00d7270; the camp screens need at least 480\u00d7270");
    f = camp_frame();
    // 470 + 11 = 481, one past the right edge.
    f.clock = {470, 260, 11, 10};
    EXPECT_EQ(check_camp_frame(f, kCanvas),
              "camp_frame.clock [470, 260, 11, 10] must be a non-empty area inside the [480, 270] canvas");
}

TEST(CheckStatusFrame, SizeSlotsAndPictureBounds) {
    EXPECT_EQ(check_status_frame(status_frame(), kCanvas), std::nullopt);
    // `change` is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        void (*change)(pack::StatusFrame&);
        const char* message;
    };
    const Case cases[] = {
        {"too wide",
         [](pack::StatusFrame& f) {
             f.size = {481, 100};
         },
         "status_frame.size [481, 100] must be a picture no larger than the [480, 270] canvas"},
        {"no height",
         [](pack::StatusFrame& f) {
             f.size = {100, 0};
         },
         "status_frame.size [100, 0] must be a picture no larger than the [480, 270] canvas"},
        {"no slots", [](pack::StatusFrame& f) { f.slots.clear(); },
         "status_frame.slots must list at least one slot"},
        // Inside the canvas but outside the picture.
        {"slot outside",
         [](pack::StatusFrame& f) {
             // The first slot stays good, so the fault has to be found in the second. 190 + 20 =
             // 210 passes the width of 200, while 95 + 5 = 100 just fits the height.
             f.slots.push_back({{0, 0, 1, 1}, {0, 0, 1, 1}, {190, 95, 20, 5}});
         },
         "status_frame.slots.troops [190, 95, 20, 5] must be a non-empty area inside the [200, 100] picture"},
        {"close outside",
         [](pack::StatusFrame& f) {
             // Rows run from 0 to 99, so an area starting at 100 is wholly outside.
             f.close = {0, 100, 1, 1};
         },
         "status_frame.close [0, 100, 1, 1] must be a non-empty area inside the [200, 100] picture"},
        {"bad image", [](pack::StatusFrame& f) { f.image = "a b"; },
         "status_frame.image `a b` is not a media key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a good frame, so its change is the only fault.
        auto f = status_frame();
        c.change(f);
        EXPECT_EQ(check_status_frame(f, kCanvas), c.message);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
