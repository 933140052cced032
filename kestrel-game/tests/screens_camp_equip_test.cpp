/*
 * Drives the equip screen with keys and clicks and checks what a change does to an officer's gear,
 * the army's inventory, the cursors, the cues and the toasts. The screen has three modes, officer
 * list, slot list and item choice: Z goes one deeper or takes a row, and X or the back button goes
 * one back. The pick list exists during the item choice, and a successful pick returns to the slot
 * list. A test starts with open, which sets the campaign and the equip pointer that the other
 * helpers read.
 */
#include "kestrel/game/screens/camp/equip.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "support/camp_pack.hpp"
#include "support/camp_run.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Texts = std::vector<std::string>;

// The screen over a stand-in hub, driven by keys and clicks.
class EquipScreen : public ::testing::Test {
  protected:
    EquipScreen() {
        auto lance = test::camp_item("lance", "장창", pack::ItemKind::Weapon, 400);
        lance.atk_pct = 130;
        // The family limit makes the lance a weapon that hero and monk may see but not use, which
        // gives the tests a refused row.
        lance.families = {"horse"};
        lance.desc = "기병만 다루는 긴 창.";
        test::put(pack->items, std::move(lance));
        pack->items.at("relic").desc = "오래된 무기.";
        t.load_cues();
        t.app().game() = pack;
    }
    // Each call replaces the whole campaign, so a test that opens twice starts again from the same
    // gear and inventory.
    void open(campaign::ItemCounts inventory) {
        t.app().campaign() = test::camp_with(*pack, {"hero", "knight", "monk"}, std::move(inventory));
        equip = test::open_over_hub<CampEquipScreen>(t, [] { return std::make_unique<CampEquipScreen>(); });
        ASSERT_NE(equip, nullptr);
    }
    // The keys, one frame each; the cues of the last frame.
    Texts press(std::initializer_list<Key> keys) { return test::press_keys(t, keys); }
    void back_button() {
        t.click({480 - 40, 270 - 10});
        t.step();
    }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }
    campaign::OfficerState& officer(const char* id) { return *campaign().officer(id); }
    // Call this during the item choice, as it reads through pick. A row without a value ends in a
    // space, as in "+장비 해제 ".
    Texts pick_rows() const {
        Texts rows;
        for (const MenuRow& row : equip->pick->menu.items)
            rows.push_back((row.enabled ? "+" : "-") + row.label + " " + row.value.value_or(""));
        return rows;
    }

    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_pack());
    test::TestApp t;
    const CampEquipScreen* equip = nullptr;
};

TEST_F(EquipScreen, EquippingIntoAFilledSlotReturnsTheOldItemAndEmptyingReturnsTheNewOne) {
    open({{"relic", 1}, {"lance", 2}});
    // The first Z enters hero's slots and the second opens the weapon slot, which holds the sword.
    // A filled slot lists the unequip row first; the worn sword is not offered, as it is not in
    // the inventory.
    press({Key::Z, Key::Z});
    ASSERT_EQ(equip->mode, EquipMode::ItemChoice);
    EXPECT_EQ(pick_rows(), (Texts{"+장비 해제 ", "-장창 ×2 장비 불가", "+유물 "}));
    EXPECT_EQ(equip->pick->menu.cursor, 0u);

    EXPECT_EQ(press({Key::Down}), Texts{"sfx/cursor"}) << "the refused lance is skipped";
    EXPECT_EQ(press({Key::Z}), Texts{"sfx/confirm"});
    EXPECT_EQ(officer("hero").equip.weapon, "relic");
    // The item counts balance: the relic leaves the inventory as the sword enters it.
    EXPECT_EQ(campaign().item_count("sword"), 1u);
    EXPECT_EQ(campaign().item_count("relic"), 0u);
    EXPECT_EQ(t.toasts().back(), "장군이 유물을 장비했습니다.");
    EXPECT_EQ(equip->mode, EquipMode::SlotList);
    EXPECT_FALSE(equip->pick);
    EXPECT_EQ(equip->slot_menu.items[0].label, "유물");

    press({Key::Z});
    EXPECT_EQ(pick_rows(), (Texts{"+장비 해제 ", "-장창 ×2 장비 불가", "+검 공격 +20%"}));
    // The cursor starts on row 0, the unequip row, so a single Z empties the slot and the relic
    // goes back to the inventory.
    press({Key::Z});
    EXPECT_FALSE(officer("hero").equip.weapon);
    EXPECT_EQ(campaign().item_count("relic"), 1u);
    EXPECT_EQ(t.toasts().back(), "장군의 무기를 해제했습니다.");
    EXPECT_EQ(equip->slot_menu.items[0].label, "—");
}

TEST_F(EquipScreen, WhatASlotOffersDependsOnWhatItHoldsAndWhatIsOwned) {
    open({{"herb", 3}});
    // The mail is worn without ever being in the inventory, and herbs are no armor, so the unequip
    // row is all that the slot offers.
    officer("hero").equip.armor = "mail";
    press({Key::Z, Key::Down, Key::Z});
    ASSERT_EQ(equip->mode, EquipMode::ItemChoice) << "a filled slot can always be emptied";
    EXPECT_EQ(equip->pick->slot, 1u);
    EXPECT_EQ(pick_rows(), Texts{"+장비 해제 "});

    press({Key::X, Key::Down});
    const std::size_t toasts = t.toasts().size();
    // The accessory slot is empty and nothing owned fits it, so there would be no row to show. The
    // slot confirms, then the screen refuses with a toast and stays in the slot list.
    EXPECT_EQ(press({Key::Z}), (Texts{"sfx/confirm", "sfx/error"}));
    EXPECT_EQ(equip->mode, EquipMode::SlotList);
    ASSERT_EQ(t.toasts().size(), toasts + 1);
    EXPECT_EQ(t.toasts().back(), "장비할 수 있는 보물이 없습니다.");
}

TEST_F(EquipScreen, AnAllRefusedListOpensOnItsFirstRowAndChangesNothing) {
    open({{"lance", 1}});
    press({Key::Down, Key::Down, Key::Z, Key::Z});  // the monk's empty weapon slot
    ASSERT_EQ(equip->mode, EquipMode::ItemChoice);
    EXPECT_EQ(pick_rows(), Texts{"-장창 장비 불가"});
    EXPECT_EQ(equip->pick->menu.cursor, 0u);
    // A copy of the whole campaign, so that the comparison below catches a change to any part of
    // it that equality covers.
    const campaign::CampaignState before = campaign();
    EXPECT_EQ(press({Key::Z}), Texts{"sfx/error"});
    EXPECT_EQ(campaign(), before);
    EXPECT_EQ(equip->mode, EquipMode::ItemChoice);
}

TEST_F(EquipScreen, TheCursorsStayOnTheOfficerAndSlotAfterAChange) {
    open({{"boots", 1}});
    press({Key::Down, Key::Z});
    EXPECT_EQ(press({Key::Up}), Texts{"sfx/cursor"});
    EXPECT_EQ(equip->slot_menu.cursor, 2u) << "the slot list wraps";
    // The accessory slot is empty, so there is no unequip row and the boots are row 0: one Z opens
    // the list and the next equips them.
    press({Key::Z, Key::Z});
    EXPECT_EQ(officer("knight").equip.accessory, "boots");
    // The particles follow the last sound of the name: 기사가 and 장화를 after a vowel, where the first
    // test has 장군이 and 유물을 after a consonant.
    EXPECT_EQ(t.toasts().back(), "기사가 장화를 장비했습니다.");
    EXPECT_EQ(equip->officer_menu.cursor, 1u);
    EXPECT_EQ(equip->slot_menu.cursor, 2u);
    EXPECT_EQ(equip->slot_menu.items[2].label, "장화");
}

TEST_F(EquipScreen, TheOfficerAndPickListsStopAtTheirEnds) {
    open({{"relic", 1}});
    press({Key::Up});
    EXPECT_EQ(equip->officer_menu.cursor, 0u);
    press({Key::Down, Key::Down, Key::Down});
    EXPECT_EQ(equip->officer_menu.cursor, 2u);
    EXPECT_EQ(equip->slot_menu.items[0].label, "—") << "the slots follow the officer";
    // Back on hero, the weapon list has two rows, unequip and relic, so the second Down stays on
    // row 1. The slot list, by contrast, wraps.
    press({Key::Up, Key::Up, Key::Z, Key::Z, Key::Down, Key::Down});
    EXPECT_EQ(equip->pick->menu.cursor, 1u);
}

TEST_F(EquipScreen, CancelAndTheBackButtonStepBackOneModeAtATime) {
    const std::function<void()> backs[] = {
        [this] { press({Key::X}); },
        [this] { back_button(); },
    };
    for (const auto& back : backs) {
        open({{"relic", 1}});
        press({Key::Z, Key::Z});
        ASSERT_EQ(equip->mode, EquipMode::ItemChoice);
        back();
        EXPECT_EQ(t.app().audio().cues_this_frame(), Texts{"sfx/cancel"});
        EXPECT_EQ(equip->mode, EquipMode::SlotList);
        EXPECT_FALSE(equip->pick);
        EXPECT_TRUE(equip->slot_menu.focused);
        back();
        EXPECT_EQ(equip->mode, EquipMode::OfficerList);
        EXPECT_TRUE(equip->officer_menu.focused);
        EXPECT_EQ(t.top_name(), "camp-equip");
        // The third step back leaves the screen, so from here on the test reads the app and the
        // campaign, no longer equip.
        back();
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), "hub");
        // Opening the item list and cancelling it leaves the worn sword in place.
        EXPECT_EQ(officer("hero").equip.weapon, "sword");
    }
}

TEST_F(EquipScreen, FrameOfThePickListWithItsStatCompare) {
    // The weapon list shows the relic as usable and the lance as refused; the mail is owned too
    // but belongs to another slot.
    open({{"relic", 1}, {"lance", 1}, {"mail", 1}});
    press({Key::Z, Key::Z});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_equip_pick"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
