// The camp screens act on a click (a press and its release within 4 px), not on the press.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/screens/camp/equip.hpp"
#include "kestrel/game/screens/camp/shop.hpp"
#include "kestrel/game/screens/camp/tools.hpp"
#include "support/camp_pack.hpp"
#include "support/camp_run.hpp"
#include "support/test_app.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::MouseButton;
using Texts = std::vector<std::string>;

// The point lies 40 px left of and 10 px above the bottom right corner of the 480 by 270 canvas,
// at (440, 260), and hits the back button on all three screens below.
constexpr Point kBackButton{480 - 40, 270 - 10};

struct Opened {
    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_pack());
    test::TestApp t;
};

// A factory rather than a finished screen, because the table is shared by the tests and every
// opening needs a screen of its own.
struct Case {
    const char* screen;
    std::function<ScreenPtr()> make;
};

const Case kScreens[] = {
    {"camp-equip", [] { return std::make_unique<CampEquipScreen>(); }},
    {"camp-shop", [] { return std::make_unique<CampShopScreen>(std::vector<std::string>{"herb"}); }},
    {"camp-tools", [] { return std::make_unique<CampToolsScreen>(); }},
};

// The pack and campaign go into the app before the screen opens, since the screen is built from
// them. It returns void because the ASSERT macros need that.
void open(Opened& o, const Case& c) {
    o.t.load_cues();
    o.t.app().game() = o.pack;
    o.t.app().campaign() = test::camp_with(*o.pack, {"hero", "knight"}, {{"mail", 1}});
    ASSERT_NE(test::open_over_hub<Screen>(o.t, c.make), nullptr);
    ASSERT_EQ(o.t.top_name(), c.screen);
}

TEST(CampClicks, TheBackButtonLeavesOnTheReleaseNotThePress) {
    for (const Case& c : kScreens) {
        SCOPED_TRACE(c.screen);
        Opened o;
        open(o, c);
        test::TestApp& t = o.t;
        t.press(MouseButton::Left, kBackButton);
        t.step();
        EXPECT_EQ(t.app().audio().cues_this_frame(), Texts{}) << "the press alone does nothing";
        // Wait 0.3 s with the button held, so that a leave wrongly started by the press would show
        // in the top screen's name.
        t.steps(3, 0.1f);
        EXPECT_EQ(t.top_name(), c.screen);
        t.release(MouseButton::Left);
        t.step();
        EXPECT_EQ(t.app().audio().cues_this_frame(), Texts{"sfx/cancel"});
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), "hub");
    }
}

TEST(CampClicks, APressThatMovesAwayBeforeItsReleaseIsNoClick) {
    for (const Case& c : kScreens) {
        SCOPED_TRACE(c.screen);
        Opened o;
        open(o, c);
        test::TestApp& t = o.t;
        t.press(MouseButton::Left, kBackButton);
        t.step();
        t.move_to({kBackButton.x + 6, kBackButton.y});  // still on the button, but past the 4 px of a click
        t.step();
        t.release(MouseButton::Left);
        t.step();
        // The pointer moved 6 px, more than the 4 allowed, so the release brings no cue, and 0.6 s
        // later the screen is still on top.
        EXPECT_EQ(t.app().audio().cues_this_frame(), Texts{});
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), c.screen);
    }
}

TEST(CampClicks, AShopTabSwitchesOnTheRelease) {
    Opened o;
    // Index 1 is the shop's row in kScreens, so this test depends on the order of that table.
    open(o, kScreens[1]);
    test::TestApp& t = o.t;
    const auto* shop = dynamic_cast<const CampShopScreen*>(t.app().top());
    ASSERT_NE(shop, nullptr);
    // The point is on the Sell tab. The tab must still be Buy after the press frame and turn to
    // Sell in the release frame.
    t.press(MouseButton::Left, {100, 36});
    t.step();
    EXPECT_EQ(shop->tab, ShopTab::Buy);
    t.release(MouseButton::Left);
    t.step();
    EXPECT_EQ(shop->tab, ShopTab::Sell);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
