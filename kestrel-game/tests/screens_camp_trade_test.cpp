/*
 * Exercises the shop's trades without a screen or an app: a shop state is given a context of pack,
 * campaign, cues and toasts, and is fed one input per frame. A trade starts with open_trade, which
 * either leaves a pending dialog or refuses with a toast, and update_trade then carries it until
 * it is confirmed or cancelled. The fixture's campaign state is shared by the shops of a test, so
 * gold and stock carry over from one trade to the next. Cues and toasts pile up until they are
 * taken, and their order is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/camp/rows.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/window.hpp"
#include "support/camp_pack.hpp"
#include "support/cues.hpp"
#include "support/widget_gfx.hpp"
#include "support/widget_input.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using Texts = std::vector<std::string>;

using test::frame;

Input pressing_right() {
    return test::pressing(Direction::Right);
}

Input confirming() {
    Input input = frame();
    input.confirm = true;
    return input;
}

Input cancelling() {
    Input input = frame();
    input.cancel = true;
    return input;
}

class ShopTrades : public ::testing::Test {
  protected:
    // Built anew for each call, but it points at the fixture's members, so changes to the gold or
    // the stock between two calls are seen by the next one.
    ShopContext ctx() { return {&pack, &state, r.gfx, cues, toasts}; }

    // Taking empties the record, so each check sees only what was played since the last one.
    Texts take_cues() { return std::exchange(cues.played, {}); }
    Texts take_toasts() {
        Texts out;
        for (const ui::ToastEntry& e : toasts.entries())
            out.push_back(e.text);
        // The queue is replaced by a fresh one, so a toast is not reported twice.
        toasts = ui::ToastQueue(r.log);
        return out;
    }

    // A shop on the tab with its rows, the cursor on the row of `item`.
    CampShopState shop_at(ShopTab tab, const std::string& item) {
        CampShopState shop = CampShopState::create({"herb", "boots", "relic"});
        shop.set_tab(ctx().data(), tab, cues);
        shop.rebuild_rows(ctx().data());
        // Drops what switching the tab played, so that tests see only the cues of the trade.
        take_cues();
        // If no row holds the item, the cursor stays where it was and nothing fails here.
        for (std::uint64_t i = 0; i < shop.row_items.size(); ++i)
            if (shop.row_items[i] == item) shop.menu.select(i);
        return shop;
    }

    // Opens the trade for the row under the cursor, takes it `steps` pieces up and confirms it.
    void trade(CampShopState& shop, int steps) {
        shop.open_trade(ctx(), shop.menu.cursor);
        ASSERT_TRUE(shop.pending_trade);
        // No key is held; the steps come from the direction in the input alone.
        const platform::KeySet keys;
        // The dialog starts at one piece, so `steps` of 2 trades three.
        for (int i = 0; i < steps; ++i) {
            Input right = pressing_right();
            // True means the dialog took the frame.
            ASSERT_TRUE(shop.update_trade(ctx(), right, keys));
        }
        Input confirm = confirming();
        ASSERT_TRUE(shop.update_trade(ctx(), confirm, keys));
        EXPECT_FALSE(shop.pending_trade);
    }

    test::RecordingGfx r;
    test::RecordingCues cues;
    // Needs the log of `r`, so it has to be declared after it.
    ui::ToastQueue toasts{r.log};
    load::LoadedPack pack = test::camp_pack();
    campaign::CampaignState state = test::camp_with(pack, {"hero"});
};

TEST_F(ShopTrades, TheDialogIsBoundByTheGoldOnBuyAndByTheStockOnSell) {
    struct Case {
        const char* what;
        ShopTab tab;
        const char* item;
        std::int64_t gold;
        std::uint32_t owned;
        const char* title;
        const char* detail;
        std::uint64_t unit_price;
        std::uint32_t max;
    };
    // The most that can be bought is the gold divided by the price, rounded down: 10000 / 1500
    // gives 6, while 10000 / 25 gives 400 and is cut to 99. A sale pays half the price, also
    // rounded down, so a herb of 25 brings 12. The warning about the cap goes by a single piece:
    // 99250 + 750 is exactly 100000 and shows the usual text, although two pieces would go over;
    // 99251 + 750 does not fit and shows the warning.
    const Case cases[] = {
        {"cheap purchase: 99 at most", ShopTab::Buy, "herb", 10000, 0, "약초를 사기", "한 개 25", 25, 99},
        {"as many as the gold pays", ShopTab::Buy, "boots", 10000, 0, "장화를 사기", "한 개 1,500", 1500, 6},
        {"gold for exactly one", ShopTab::Buy, "boots", 1500, 0, "장화를 사기", "한 개 1,500", 1500, 1},
        {"sale of what is owned", ShopTab::Sell, "herb", 10000, 3, "약초를 팔기", "한 개 12 (정가의 절반)",
         12, 3},
        {"a large stock: 99 at most", ShopTab::Sell, "herb", 10000, 150, "약초를 팔기",
         "한 개 12 (정가의 절반)", 12, 99},
        {"one piece reaches the cap exactly", ShopTab::Sell, "boots", 99250, 2, "장화를 팔기",
         "한 개 750 (정가의 절반)", 750, 2},
        {"one piece goes over the cap", ShopTab::Sell, "boots", 99251, 2, "장화를 팔기",
         "군자금 상한 100,000을 넘는 금액은 사라집니다", 750, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.gold = c.gold;
        state.inventory = {{c.item, c.owned}};
        CampShopState shop = shop_at(c.tab, c.item);
        shop.open_trade(ctx(), shop.menu.cursor);
        ASSERT_TRUE(shop.pending_trade);
        const ui::QuantityDialog& d = shop.pending_trade->dialog;
        EXPECT_EQ(shop.pending_trade->item, c.item);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.detail, c.detail);
        EXPECT_EQ(d.unit_price, c.unit_price);
        EXPECT_EQ(d.max, c.max);
        EXPECT_EQ(d.quantity, 1u);
        const bool buy = c.tab == ShopTab::Buy;
        EXPECT_EQ(d.total_label, buy ? "합계" : "매각액");
        EXPECT_EQ(d.buttons.first_label, buy ? "구입" : "매각");
        EXPECT_EQ(d.buttons.second_label, "취소");
        // Opening a dialog is silent; only refusals and later steps are heard.
        EXPECT_TRUE(take_cues().empty());
        EXPECT_TRUE(take_toasts().empty());
    }
}

TEST_F(ShopTrades, NoDialogWhenNotEvenOnePieceCanBeTraded) {
    struct Case {
        const char* what;
        ShopTab tab;
        const char* item;
        std::int64_t gold;
        const char* toast;
    };
    const Case cases[] = {
        {"one gold short", ShopTab::Buy, "boots", 1499, "군자금이 부족합니다. (필요 1,500, 소지 1,499)"},
        {"no gold", ShopTab::Buy, "herb", 0, "군자금이 부족합니다. (필요 25, 소지 0)"},
        {"debt", ShopTab::Buy, "herb", -40, "군자금이 부족합니다. (필요 25, 소지 -40)"},
        // Rows priced 0 are disabled; confirmed anyway, they are refused as the campaign refuses them.
        {"buying what is not sold", ShopTab::Buy, "relic", 10000, "유물은 팔지 않는 물건입니다."},
        {"selling what cannot be sold", ShopTab::Sell, "relic", 10000, "유물은 팔 수 없는 물건입니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.gold = c.gold;
        // The campaign owns a relic, so its refused sale comes from the price and not from an
        // empty stock.
        state.inventory = {{"relic", 1}};
        CampShopState shop = shop_at(c.tab, c.item);
        // Copied just before the call, so the comparison covers the whole campaign and not only
        // gold and stock.
        const campaign::CampaignState before = state;
        shop.open_trade(ctx(), shop.menu.cursor);
        EXPECT_FALSE(shop.pending_trade);
        EXPECT_EQ(take_cues(), Texts{"error"});
        EXPECT_EQ(take_toasts(), Texts{c.toast});
        EXPECT_EQ(state, before);
    }
}

TEST_F(ShopTrades, ConfirmingBuysOrSellsTheChosenQuantity) {
    CampShopState buy = shop_at(ShopTab::Buy, "herb");
    trade(buy, 2);
    // Three herbs at 25 each.
    EXPECT_EQ(state.gold, 10000 - 75);
    EXPECT_EQ(state.item_count("herb"), 3u);
    // One "treasure" for the whole purchase, not one for each piece.
    EXPECT_EQ(take_cues(), (Texts{"cursor", "cursor", "confirm", "treasure"}));
    EXPECT_EQ(take_toasts(), Texts{"약초 3개를 75에 샀습니다."});

    // The sale pays half the price; what the cap takes away is not counted as gained.
    state.gold = 99000;
    state.inventory["boots"] = 2;
    CampShopState sell = shop_at(ShopTab::Sell, "boots");
    trade(sell, 1);
    EXPECT_EQ(state.gold, 100000);
    EXPECT_EQ(state.item_count("boots"), 0u);
    EXPECT_EQ(take_cues(), (Texts{"cursor", "confirm", "treasure"}));
    EXPECT_EQ(take_toasts(), Texts{"장화 2개를 1,000에 팔았습니다."});
    // The rows are rebuilt after the sale: the boots are gone and the herbs bought above remain.
    EXPECT_EQ(sell.row_items, Texts{"herb"});
}

TEST_F(ShopTrades, ARefusalHalfwayKeepsThePiecesDone) {
    CampShopState shop = shop_at(ShopTab::Buy, "boots");
    shop.open_trade(ctx(), shop.menu.cursor);
    ASSERT_TRUE(shop.pending_trade);
    // Set directly, within the 6 that 10000 gold allowed when the dialog opened.
    shop.pending_trade->dialog.quantity = 5;
    state.gold = 3200;  // spent elsewhere while the dialog was open: two pieces left
    Input confirm = confirming();
    ASSERT_TRUE(shop.update_trade(ctx(), confirm, {}));
    // The limit from opening time is not relied on. Pieces are paid for one by one: 3200 covers
    // two at 1500, the third finds 200 left and ends the trade.
    EXPECT_EQ(state.gold, 200);
    EXPECT_EQ(state.item_count("boots"), 2u);
    // The success is reported before the refusal, in cues and toasts alike.
    EXPECT_EQ(take_cues(), (Texts{"confirm", "treasure", "error"}));
    EXPECT_EQ(take_toasts(),
              (Texts{"장화 2개를 3,000에 샀습니다.", "군자금이 부족합니다. (필요 1,500, 소지 200)"}));

    // Not even the first piece: only the refusal.
    CampShopState sell = shop_at(ShopTab::Sell, "boots");
    sell.open_trade(ctx(), sell.menu.cursor);
    ASSERT_TRUE(sell.pending_trade);
    // The dialog still offers the two boots it was opened with, but the stock is now empty.
    state.inventory.erase("boots");
    Input again = confirming();
    ASSERT_TRUE(sell.update_trade(ctx(), again, {}));
    EXPECT_EQ(take_cues(), (Texts{"confirm", "error"}));
    EXPECT_EQ(take_toasts(), Texts{"장화를 가지고 있지 않습니다."});
    // The rows are rebuilt even though nothing was sold, so the stale row goes.
    EXPECT_TRUE(sell.row_items.empty());
}

TEST_F(ShopTrades, CancellingChangesNothing) {
    CampShopState shop = shop_at(ShopTab::Buy, "boots");
    Input idle = frame();
    EXPECT_FALSE(shop.update_trade(ctx(), idle, {}));  // no trade open: the screen's own frame

    shop.open_trade(ctx(), shop.menu.cursor);
    const campaign::CampaignState before = state;
    Input right = pressing_right();
    ASSERT_TRUE(shop.update_trade(ctx(), right, {}));
    Input nothing = frame();
    // An open dialog takes the frame even when nothing is pressed, so the screen behind it does
    // not act on it.
    EXPECT_TRUE(shop.update_trade(ctx(), nothing, {}));
    ASSERT_TRUE(shop.pending_trade);
    EXPECT_EQ(shop.pending_trade->dialog.quantity, 2u);

    Input cancel = cancelling();
    EXPECT_TRUE(shop.update_trade(ctx(), cancel, {}));
    EXPECT_FALSE(shop.pending_trade);
    EXPECT_EQ(state, before);
    EXPECT_EQ(take_cues(), (Texts{"cursor", "cancel"}));
    EXPECT_TRUE(take_toasts().empty());
}

TEST_F(ShopTrades, AfterASaleTheCursorStaysOnItsRowOrTheLast) {
    state.inventory = {{"boots", 1}, {"herb", 2}, {"mail", 1}};
    CampShopState shop = shop_at(ShopTab::Sell, "herb");
    trade(shop, 1);  // both herbs: the row goes
    EXPECT_EQ(shop.row_items, (Texts{"boots", "mail"}));
    // The cursor keeps its index, not its item: row 1 was the herb and is now the mail.
    EXPECT_EQ(shop.menu.cursor, 1u);

    trade(shop, 0);  // the mail, now the last row
    EXPECT_EQ(shop.row_items, Texts{"boots"});
    // Row 1 no longer exists, so the cursor falls back to the last row.
    EXPECT_EQ(shop.menu.cursor, 0u);
}

TEST_F(ShopTrades, WithoutAPackOrACampaignNothingIsTraded) {
    CampShopState shop = shop_at(ShopTab::Buy, "herb");
    // These three calls are ignored without a cue or a toast, unlike the refusals above; the cue
    // check at the end would catch an "error" from them.
    shop.open_trade({nullptr, &state, r.gfx, cues, toasts}, shop.menu.cursor);
    shop.open_trade({&pack, nullptr, r.gfx, cues, toasts}, shop.menu.cursor);
    shop.open_trade(ctx(), 7);  // past the rows
    EXPECT_FALSE(shop.pending_trade);

    // The campaign went away while the dialog was open: confirming closes it and trades nothing.
    shop.open_trade(ctx(), shop.menu.cursor);
    const campaign::CampaignState before = state;
    Input confirm = confirming();
    // The frame still counts as taken and the confirm cue still plays, since the dialog itself was
    // answered.
    EXPECT_TRUE(shop.update_trade({&pack, nullptr, r.gfx, cues, toasts}, confirm, {}));
    EXPECT_FALSE(shop.pending_trade);
    EXPECT_EQ(state, before);
    EXPECT_EQ(take_cues(), Texts{"confirm"});
    EXPECT_TRUE(take_toasts().empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
