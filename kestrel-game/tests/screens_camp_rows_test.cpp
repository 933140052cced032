/*
 * Checks the rows, cursors and list geometry behind the camp's shop, equipment and tool lists, and
 * the texts for a refused sortie, without drawing anything. A fixture owns a pack and a campaign
 * and hands out pointers to both, so a test edits the campaign, calls a rebuild and compares the
 * resulting rows whole. The rebuild has to come after the edit, because the menus hold finished
 * texts. Most cases then look at what happens to the cursor and the focus when the rows under them
 * change.
 */
#include "kestrel/game/screens/camp/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/store/settings.hpp"
#include "support/camp_pack.hpp"
#include "support/cues.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using test::camp_pack;
using test::camp_with;

std::vector<std::string> labels(const ui::Menu& list) {
    std::vector<std::string> out;
    for (const MenuRow& row : list.items)
        out.push_back(row.label);
    return out;
}

// Reads the geometry back out of a menu in the field order of ListSettings, so one comparison
// covers all eight values.
ListSettings settings_of(const ui::Menu& m) {
    return {m.x, m.y, m.row_height, m.prefix_width, m.width, m.visible_rows, m.cancellable, m.wrap};
}

class CampRows : public ::testing::Test {
  protected:
    // The pointers lead to the fixture's own members, so a test's later edits to state show up in
    // the next rebuild.
    CampData data() const { return {&pack, &state, {480, 270}}; }

    // The pack has to be declared before state, whose initialiser reads it; members are
    // initialised in declaration order.
    load::LoadedPack pack = camp_pack();
    campaign::CampaignState state = camp_with(pack, {"hero", "knight", "monk", "lady"});
};

TEST(CampLists, PlacesAndHeightsOnA360UnitScreen) {
    const Size screen{640, 360};
    const ListSettings shop = shop_list_settings(screen);
    // The row count comes from the room below the list's top. Here 64 + 15 * 18 = 334, and the
    // next three lists end at 334 too (46 + 12 * 24 and 46 + 16 * 18), which leaves 26 at the
    // bottom of a screen 360 high.
    EXPECT_EQ(shop, (ListSettings{10, 64, 18, 18, 246, 15, true, false}));
    EXPECT_EQ(equip_officer_list_settings(screen), (ListSettings{10, 46, 24, 28, 146, 12, true, false}));
    EXPECT_EQ(tools_officer_list_settings(screen), (ListSettings{212, 46, 24, 28, 418, 12, true, false}));
    EXPECT_EQ(tool_list_settings(screen), (ListSettings{10, 46, 18, 18, 192, 16, true, false}));
    // The slot list is sized by its number of slots, not by the screen, and is the only one of
    // these that wraps. Zero slots still give one visible row.
    EXPECT_EQ(equip_slot_list_settings(screen, 3), (ListSettings{168, 156, 18, 64, 460, 3, true, true}));
    EXPECT_EQ(equip_slot_list_settings(screen, 0).visible_rows, 1u);
    // A screen too low for a single row still shows one.
    for (const float h : {60.0f, 0.0f, -500.0f}) {
        // At height 60 the shop list's top of 64 is already below the screen, so the room for rows
        // is negative. It has to be clamped before it becomes an unsigned count.
        SCOPED_TRACE(h);
        EXPECT_EQ(shop_list_settings({480, h}).visible_rows, 1u);
        EXPECT_EQ(tools_officer_list_settings({480, h}).visible_rows, 1u);
    }
}

TEST(ListMenu, StartsOnTheFirstEnabledRowAndSelectKeepsItInView) {
    std::vector<MenuRow> rows(10);
    // Rows 0 to 5 are disabled, so row 6 is the first one the cursor may start on.
    for (std::size_t i = 0; i < 6; ++i)
        rows[i].enabled = false;
    ListSettings s = shop_list_settings({480, 270});
    s.visible_rows = 4;
    ui::Menu list = list_menu(rows, s);
    EXPECT_EQ(settings_of(list), s);
    EXPECT_FALSE(list.framed);
    EXPECT_EQ(list.font, gfx::FontKind::Main);
    EXPECT_EQ(list.cursor, 6u);
    // With four rows visible, row 6 is kept in view as the last of them: 6 - 4 + 1 = 3.
    EXPECT_EQ(list.scroll, 3u);
    // An explicit select may land on a disabled row; only the starting position skips those. Row 1
    // lies above the window, so the scroll moves up to it.
    list.select(1);
    EXPECT_EQ(list.cursor, 1u);
    EXPECT_EQ(list.scroll, 1u);
    // An index past the end is clamped to the last row, 9, and the window then shows rows 6 to 9.
    list.select(99);
    EXPECT_EQ(list.cursor, 9u);
    EXPECT_EQ(list.scroll, 6u);

    ui::Menu empty = list_menu({}, s);
    // With no rows there is no last index to clamp to, so cursor and scroll must stay at 0 and not
    // wrap below it.
    empty.select(5);
    EXPECT_EQ(empty.cursor, 0u);
    EXPECT_EQ(empty.scroll, 0u);
}

TEST_F(CampRows, AShopWithNothingOnOfferOpensOnTheSellTab) {
    EXPECT_EQ(CampShopState::create({}).tab, ShopTab::Sell);
    const CampShopState shop = CampShopState::create({"sword"});
    EXPECT_EQ(shop.tab, ShopTab::Buy);
    // Creating the state only picks the tab. The rows need a pack and a campaign and stay empty
    // until the first rebuild.
    EXPECT_TRUE(shop.row_items.empty());
    EXPECT_TRUE(shop.menu.items.empty());
}

TEST_F(CampRows, BuyRowsPriceAndOfferOrder) {
    CampShopState shop = CampShopState::create({"boots", "ghost", "relic", "herb"});
    shop.rebuild_rows(data());
    // The id "ghost" is not in the pack and gets no row. It is dropped from row_items as well,
    // because a menu index is used to look up the item id and both lists must stay in step.
    EXPECT_EQ(shop.row_items, (std::vector<std::string>{"boots", "relic", "herb"}));
    // The relic has price 0 and stays listed but disabled, so it can be seen and not bought.
    EXPECT_EQ(shop.menu.items, (std::vector<MenuRow>{{"장화", std::nullopt, "1,500", true, false},
                                                     {"유물", std::nullopt, "0", false, false},
                                                     {"약초", std::nullopt, "25", true, false}}));
    EXPECT_EQ(settings_of(shop.menu), shop_list_settings({480, 270}));
    EXPECT_FALSE(shop.menu.framed);
    EXPECT_TRUE(shop.menu.focused);
}

TEST_F(CampRows, SellRowsAtHalfThePriceRoundedDown) {
    state.inventory = {{"boots", 1}, {"ghost", 4}, {"herb", 3}, {"relic", 2}};
    CampShopState shop = CampShopState::create({});
    shop.rebuild_rows(data());
    EXPECT_EQ(shop.row_items, (std::vector<std::string>{"boots", "herb", "relic"}));
    // Half the price is rounded down: 1500 gives 750, and 25 gives 12. The relic's price of 0
    // makes it unsellable, so its row shows a text in place of a price and is disabled.
    EXPECT_EQ(shop.menu.items, (std::vector<MenuRow>{{"장화 ×1", std::nullopt, "750", true, false},
                                                     {"약초 ×3", std::nullopt, "12", true, false},
                                                     {"유물 ×2", std::nullopt, "매각 불가", false, false}}));
}

TEST_F(CampRows, AfterASaleTheCursorStaysOnItsRowOrTheLast) {
    state.inventory = {{"boots", 1}, {"herb", 3}, {"mail", 1}};
    CampShopState shop = CampShopState::create({});
    shop.rebuild_rows(data());
    shop.menu.select(1);
    // One herb of three is sold, so its row survives with a lower count and the cursor keeps its
    // place.
    ASSERT_TRUE(state.sell_item(pack, "herb"));
    shop.rebuild_rows(data());
    EXPECT_EQ(shop.menu.cursor, 1u);
    EXPECT_EQ(shop.menu.items[1].label, "약초 ×2");

    shop.menu.select(2);
    // Selling the only mail removes row 2, where the cursor was, so the rebuild pulls it back to
    // the new last row, 1.
    ASSERT_TRUE(state.sell_item(pack, "mail"));
    shop.rebuild_rows(data());
    EXPECT_EQ(labels(shop.menu), (std::vector<std::string>{"장화 ×1", "약초 ×2"}));
    EXPECT_EQ(shop.menu.cursor, 1u);
}

TEST_F(CampRows, ATabSwitchStartsOnRowZeroEvenWhenDisabled) {
    state.inventory = {{"herb", 1}};
    CampShopState shop = CampShopState::create({"relic", "herb", "boots"});
    shop.rebuild_rows(data());
    EXPECT_EQ(shop.menu.cursor, 0u);  // the rebuild selects the old cursor, disabled or not
    shop.menu.select(2);
    test::RecordingCues cues;
    // Choosing the tab that is already open must do nothing: no cue, and the cursor stays on row
    // 2.
    shop.set_tab(data(), ShopTab::Buy, cues);
    EXPECT_TRUE(cues.played.empty());
    EXPECT_EQ(shop.menu.cursor, 2u);

    // A real switch plays the cue, rebuilds the rows itself and puts the cursor on row 0.
    shop.set_tab(data(), ShopTab::Sell, cues);
    EXPECT_EQ(cues.played, (std::vector<std::string>{"cursor"}));
    EXPECT_EQ(labels(shop.menu), (std::vector<std::string>{"약초 ×1"}));
    EXPECT_EQ(shop.menu.cursor, 0u);
    // The earlier position on the buy tab, row 2, is not remembered. Row 0 is the disabled relic,
    // and the cursor goes there all the same.
    shop.set_tab(data(), ShopTab::Buy, cues);
    EXPECT_EQ(shop.menu.cursor, 0u);
    EXPECT_FALSE(shop.menu.items[0].enabled);
}

TEST_F(CampRows, WithoutAPackOrACampaignRebuildsChangeNothing) {
    CampShopState shop = CampShopState::create({"herb"});
    shop.rebuild_rows(data());
    // A full copy, taken so that both rebuilds with a null pointer can be shown to leave ids and
    // menu as they were.
    const CampShopState before = shop;
    shop.rebuild_rows({nullptr, &state, {480, 270}});
    shop.rebuild_rows({&pack, nullptr, {480, 270}});
    EXPECT_EQ(shop.row_items, before.row_items);
    EXPECT_EQ(shop.menu, before.menu);

    CampToolsState tools;
    // A rebuild that finds no tools clears this flag, so its staying true shows that the call
    // returned before touching anything.
    tools.officer_focus = true;
    tools.rebuild_rows({nullptr, nullptr, {480, 270}});
    EXPECT_TRUE(tools.officer_focus);
    EXPECT_TRUE(tools.tool_menu.items.empty());
}

TEST_F(CampRows, EquipmentRowsAndSlots) {
    state.roster.push_back(campaign::OfficerState{});
    // This officer gets just an id and a level, and its row shows the id as the name.
    state.roster.back().id = "wanderer";
    state.roster.back().level = 7;
    state.roster[1].equip.armor = "mail";
    state.roster[1].equip.accessory = "ghost";
    CampEquipState equip;
    equip.rebuild_officer_rows(data());
    EXPECT_EQ(equip.officer_menu.items[0], (MenuRow{"장군", std::nullopt, "Lv15", true, false}));
    EXPECT_EQ(equip.officer_menu.items[4], (MenuRow{"wanderer", std::nullopt, "Lv7", true, false}));
    EXPECT_TRUE(equip.officer_menu.focused);
    EXPECT_FALSE(equip.slot_menu.focused);
    // The slot rows belong to the officer under the cursor, here the first. Each one carries the
    // piece as label, the slot's name as prefix and the bonus as value.
    EXPECT_EQ(equip.slot_menu.items, (std::vector<MenuRow>{{"검", "무기", "공격 +20%", true, false},
                                                           {"—", "병법서", "", true, false},
                                                           {"—", "보물", "", true, false}}));
    EXPECT_EQ(equip.slot_menu.visible_rows, 3u);
    EXPECT_TRUE(equip.slot_menu.wrap);

    equip.officer_menu.select(1);
    equip.slot_menu.select(2);
    equip.mode = EquipMode::SlotList;
    // Moving the officer cursor does not refresh the slots by itself; this call reads the new
    // cursor and the mode, which decides the focus.
    equip.rebuild_slot_rows(data());
    EXPECT_EQ(equip.slot_menu.items[1], (MenuRow{"갑옷", "병법서", "방어 +10%", true, false}));
    EXPECT_EQ(equip.slot_menu.items[2].label, "—");  // an item the pack does not know
    EXPECT_EQ(equip.slot_menu.cursor, 2u);
    EXPECT_TRUE(equip.slot_menu.focused);

    // An officer who is not in the roster has empty slots.
    const auto slots = equip_slot_menu_items(state, "nobody", pack);
    // The three rows are there whoever is asked for, so code that indexes the slots need not check
    // the count.
    ASSERT_EQ(slots.size(), 3u);
    for (const MenuRow& row : slots)
        EXPECT_EQ(row.label, "—");
}

TEST_F(CampRows, ToolOfficersAreEnabledWhenTheToolWorksOnThem) {
    state.inventory = {{"herb", 2}, {"manual", 1}, {"seal", 3}, {"ghost", 1}};
    CampToolsState tools;
    tools.rebuild_rows(data());
    // Only items that work on an officer in camp are listed, so the herb is left out, as is the
    // unknown "ghost".
    EXPECT_EQ(tools.tool_items, (std::vector<std::string>{"manual", "seal"}));
    EXPECT_EQ(tools.tool_menu.items, (std::vector<MenuRow>{{"전술서", std::nullopt, "×1", true, false},
                                                           {"인장", std::nullopt, "×3", true, false}}));
    // The manual changes a class: not for the knight (already cavalry) or the monk (fixed class).
    std::vector<bool> enabled;
    for (const MenuRow& row : tools.officer_menu.items)
        enabled.push_back(row.enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(tools.officer_menu.cursor, 0u);

    // The cursor stays on a row that is still enabled, and leaves one that is not.
    tools.officer_menu.select(3);
    tools.tool_menu.select(1);
    tools.rebuild_officer_rows(data());  // the seal: only the monk qualifies
    // The lady in row 3 does not qualify for the seal, so the cursor moves to the first enabled
    // row, the monk's.
    EXPECT_EQ(tools.officer_menu.cursor, 2u);
    tools.tool_menu.select(0);
    tools.rebuild_officer_rows(data());
    EXPECT_EQ(tools.officer_menu.cursor, 0u);
    tools.officer_menu.select(3);
    tools.rebuild_officer_rows(data());
    EXPECT_EQ(tools.officer_menu.cursor, 3u);

    // With no tool chosen the officers are still listed, but none can be picked.
    const auto none = tools_officer_menu_items(state.roster, std::nullopt, pack, state);
    for (const MenuRow& row : none)
        EXPECT_FALSE(row.enabled);
}

TEST_F(CampRows, UsingUpTheLastToolGivesTheFocusBackToTheToolList) {
    state.inventory = {{"seal", 1}};
    CampToolsState tools;
    tools.officer_focus = true;
    tools.rebuild_rows(data());
    EXPECT_TRUE(tools.officer_menu.focused);
    EXPECT_FALSE(tools.tool_menu.focused);
    // This spends the only seal. The next rebuild finds no tools and must hand the focus back, or
    // the keys would stay on a list with nothing to pick.
    ASSERT_TRUE(state.use_camp_item(pack, "monk", "seal"));
    tools.rebuild_rows(data());
    EXPECT_TRUE(tools.tool_items.empty());
    EXPECT_FALSE(tools.officer_focus);
    EXPECT_TRUE(tools.tool_menu.focused);
    EXPECT_FALSE(tools.officer_menu.focused);
    for (const MenuRow& row : tools.officer_menu.items)
        EXPECT_FALSE(row.enabled);
}

TEST(DeployStatusText, EachRefusalWithTheNamesParticle) {
    struct Case {
        DeployRefusal refusal;
        const char* name;
        const char* text;
    };
    // The first number picks the sentence, the flag picks between the two forms for 2, and the
    // last number is the limit quoted for 4. An unlisted number such as 9 reads like 0. The
    // particle follows the name's last syllable: 은 after a consonant (장군), 는 after a vowel (기사),
    // and 은(는) where the script does not tell.
    const Case cases[] = {
        {{2, true, 0}, "장군", "장군은 이번 전투에 반드시 출진합니다."},
        {{2, false, 0}, "기사", "군주인 기사는 반드시 출진합니다."},
        {{1, false, 0}, "장군", "장군은 지금 부재 중입니다."},
        {{3, false, 0}, "기사", "기사는 이번 전투에 출진할 수 없습니다."},
        {{4, false, 6}, "기사", "최대 6명까지 출진할 수 있습니다."},
        {{0, false, 0}, "장군", "장군은 아군에 없습니다."},
        {{9, false, 0}, "hero", "hero은(는) 아군에 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(deploy_status_text(c.refusal, c.name), c.text);
    }
}

TEST(CampDeployScreen, StartsWithTheBattleAndEmptyLists) {
    const CampDeployScreen deploy = CampDeployScreen::create("b3");
    EXPECT_EQ(deploy.battle_id, "b3");
    EXPECT_TRUE(deploy.roster_ids.empty());
    EXPECT_TRUE(deploy.sortie_ids.empty());
    EXPECT_TRUE(deploy.menu.items.empty());
    // Even before any rows exist the list has one visible row, the same lower bound as the other
    // camp lists.
    EXPECT_EQ(deploy.menu.visible_rows, 1u);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
