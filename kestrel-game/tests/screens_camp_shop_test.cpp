#include "kestrel/game/screens/camp/shop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "support/camp_pack.hpp"
#include "support/camp_run.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Texts = std::vector<std::string>;

// The texts a shop draws, with fake fonts.
class ShopDrawing : public ::testing::Test {
  protected:
    // Rebuilds the rows before drawing, so a test may set the tab, gold or equipment directly and
    // need not refresh the shop itself. Clearing the calls first keeps texts of an earlier draw
    // out of the result.
    std::vector<test::TextDraw> draw(CampShopScreen& shop) {
        f.renderer.calls.clear();
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, &pack};
        shop.rebuild_rows({&pack, &state, {480, 270}});
        shop.draw_camp({pcx, &state, {0, 0}, 0});
        return f.renderer.all<test::TextDraw>();
    }
    // Draws the shop afresh on each call and returns the first match as a copy, since the list of
    // draws is gone once the function ends.
    std::optional<test::TextDraw> find(CampShopScreen& shop, std::string_view text) {
        for (const test::TextDraw& t : draw(shop))
            if (t.text == text) return t;
        return std::nullopt;
    }

    test::RecordingGfx f{{480, 270}, {480, 270}};
    load::LoadedPack pack = test::camp_pack();
    campaign::CampaignState state = test::camp_with(pack, {"hero", "knight"});
};

TEST_F(ShopDrawing, EmptyListsSayWhy) {
    // Neither the offer nor the inventory has anything in it, so both tabs are empty and each must
    // give its own reason.
    CampShopScreen shop({});
    EXPECT_TRUE(find(shop, "팔 물건이 없습니다.")) << "an empty offer opens on the sell tab";
    EXPECT_FALSE(find(shop, "소지")) << "and shows no detail";
    shop.tab = ShopTab::Buy;
    EXPECT_TRUE(find(shop, "이곳에서는 파는 물건이 없습니다."));
}

TEST_F(ShopDrawing, TheHeldCountNamesEquippedPieces) {
    struct Case {
        const char* name;
        bool hero;
        bool knight;
        std::uint32_t held;
        const char* text;
    };
    // The first number counts only the pieces in the inventory; worn ones are added in brackets
    // and not subtracted. One held and two worn gives "1개 (장비 중 2)", and with none worn the
    // brackets go.
    const Case cases[] = {
        {"worn by two", true, true, 1, "1개 (장비 중 2)"},
        {"worn by one", true, false, 3, "3개 (장비 중 1)"},
        {"worn by none", false, false, 0, "0개"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The campaign is made anew for each case, because the lines below change the officers'
        // weapons. The hero comes with a sword and the knight without one, so one is stripped and
        // the other armed.
        state = test::camp_with(pack, {"hero", "knight"}, {{"sword", c.held}});
        if (!c.hero) state.officer("hero")->equip.weapon.reset();
        if (c.knight) state.officer("knight")->equip.weapon = "sword";
        CampShopScreen shop({"sword"});
        EXPECT_TRUE(find(shop, c.text));
    }
    // The last case leaves no sword on anyone, so the result is the 5 passed in.
    EXPECT_EQ(equipped_count(state.roster, "sword", 5), 5u);
}

TEST_F(ShopDrawing, TheBuyableQuantityTurnsRedAtZero) {
    struct Case {
        std::int64_t gold;
        const char* text;
        Color color;
    };
    // A herb costs 25. 10000 would pay for 400 but the count stops at 99, 70 pays for 2, 24 for
    // none, and a debt counts as 0 and not as a negative number.
    const Case cases[] = {
        {10000, "살 수 있는 수량 99", palette::kPale},
        {70, "살 수 있는 수량 2", palette::kPale},
        {24, "살 수 있는 수량 0", palette::kRed},
        {-5, "살 수 있는 수량 0", palette::kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        state.gold = c.gold;
        CampShopScreen shop({"herb"});
        const auto text = find(shop, c.text);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->color, c.color);
        // The detail panel's last line keeps off its frame, which ends 20 above the canvas's bottom.
        const float bottom = text->baseline.y - f.gfx.baseline(gfx::FontKind::Small) +
                             gfx::font_line_height(gfx::FontKind::Small);
        // The frame ends at 250, so with 4 to spare the text's bottom edge may reach 246. That
        // edge is the baseline less the font's ascent, plus the line height.
        EXPECT_LE(bottom, 270 - 20 - 4);
    }
}

// The screen over a stand-in hub, driven by keys and clicks.
class ShopScreen : public ::testing::Test {
  protected:
    // The app gets its pack and campaign before any shop opens, since the screen takes both from
    // there.
    ShopScreen() {
        t.load_cues();
        t.app().game() = pack;
        t.app().campaign() = test::camp_with(*pack, {"hero", "knight"}, {{"mail", 1}});
    }
    void open(std::vector<std::string> offer = {"herb", "boots"}) {
        // The lambda holds its own copy of the offer, so it does not depend on this call's
        // argument. The app owns the screen and shop only points at it, so the pointer is good
        // until that shop closes.
        shop = test::open_over_hub<CampShopScreen>(
            t, [offer] { return std::make_unique<CampShopScreen>(offer); });
        ASSERT_NE(shop, nullptr);
    }
    Texts press(std::initializer_list<Key> keys) { return test::press_keys(t, keys); }
    Texts click(Point p) { return test::click_at(t, p); }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }

    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_pack());
    test::TestApp t;
    const CampShopScreen* shop = nullptr;
};

TEST_F(ShopScreen, AKeyedRowOpensTheDialogAndItsQuantityIsBought) {
    open();
    press({Key::Z});
    ASSERT_TRUE(shop->pending_trade);
    EXPECT_EQ(shop->pending_trade->item, "herb");
    // The quantity starts at 1, so two steps right make 3.
    press({Key::Right, Key::Right});
    EXPECT_EQ(shop->pending_trade->dialog.quantity, 3u);
    EXPECT_EQ(shop->tab, ShopTab::Buy) << "the dialog takes the arrows";
    press({Key::Z});  // the trade's own cues are not loaded here
    EXPECT_FALSE(shop->pending_trade);
    EXPECT_EQ(campaign().item_count("herb"), 3u);
    // Three herbs at 25 each cost 75.
    EXPECT_EQ(campaign().gold, 10000 - 75);
    EXPECT_EQ(t.toasts().back(), "약초 3개를 75에 샀습니다.");
}

TEST_F(ShopScreen, ArrowsAndClicksSwitchTabsAndTheOpenTabStaysSilent) {
    open();
    // The tabs do not wrap: left on the first and right on the last change nothing and make no
    // sound.
    EXPECT_EQ(press({Key::Left}), Texts{}) << "left on the buy tab";
    EXPECT_EQ(shop->tab, ShopTab::Buy);
    EXPECT_EQ(press({Key::Right}), Texts{"sfx/cursor"});
    EXPECT_EQ(shop->tab, ShopTab::Sell);
    EXPECT_EQ(shop->row_items, Texts{"mail"});
    EXPECT_EQ(press({Key::Right}), Texts{}) << "right on the sell tab";
    EXPECT_EQ(shop->tab, ShopTab::Sell);

    EXPECT_EQ(click({100, 36}), Texts{}) << "a click on the open tab";
    EXPECT_EQ(shop->tab, ShopTab::Sell);
    // A click on the open tab must not fall through to the list and start a trade.
    EXPECT_FALSE(shop->pending_trade);
    EXPECT_EQ(click({30, 36}), Texts{"sfx/cursor"});
    EXPECT_EQ(shop->tab, ShopTab::Buy);
    EXPECT_EQ(shop->row_items, (Texts{"herb", "boots"}));
    EXPECT_EQ(click({100, 36}), Texts{"sfx/cursor"});
    EXPECT_EQ(shop->tab, ShopTab::Sell);
}

TEST_F(ShopScreen, CancelAndTheBackButtonLeave) {
    // Each way out ends the screen, so the loop opens a new shop for each one.
    const std::function<void()> leaves[] = {
        [this] { press({Key::X}); },
        [this] {
            click({480 - 40, 270 - 10});
        },
    };
    for (const auto& leave : leaves) {
        open();
        leave();
        EXPECT_EQ(t.app().audio().cues_this_frame(), Texts{"sfx/cancel"});
        // Leaving takes several frames; the hub is on top only after these steps.
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), "hub");
    }
}

TEST_F(ShopScreen, FrameWithTheDialogOpen) {
    open({"herb", "boots", "sword"});
    // Down moves to the second row, the boots, so the picture shows a dialog that belongs to a row
    // other than the first.
    press({Key::Down, Key::Z});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_shop_dialog"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
