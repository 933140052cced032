/*
 * Checks what the camp screen tells the player about items and equipment: effect summaries,
 * refusals, battle figures and the candidates for a slot. Previews try a change without touching
 * the campaign state, so several tests compare the state before and after. A refusal starts as a
 * campaign error; the text functions word the cases they know in Korean and fall back to the
 * error's own fmt() for the rest. The figures are checked against numbers worked out by hand from
 * rules and class values the fixture sets.
 */
#include "kestrel/game/screens/camp/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "support/camp_pack.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using campaign::CampError;
using pack::ItemKind;
using test::camp_item;
using test::camp_pack;
using test::camp_with;
using variant::Effect;

TEST(ItemEffectSummary, EveryPartInOrder) {
    load::LoadedPack pack = camp_pack();
    pack::StrategyDef fire;
    fire.id = "fire";
    fire.name = "화계";
    test::put(pack.strategies, fire);

    struct Case {
        const char* name;
        pack::ItemDef item;
        const char* line;
    };
    // Starts from an accessory without bonuses, so a line shows nothing but the fields its row
    // sets.
    auto with = [](auto change) {
        pack::ItemDef i = camp_item("x", "x", ItemKind::Accessory, 0);
        change(i);
        return i;
    };
    // Percentages are shown as the distance from 100: 120 reads +20% and 90 reads -10%. A value of
    // 0 or less counts as not set and is left out, while 100 is set and therefore prints +0%. The
    // parts come in a fixed order, joined by a middle dot, and an item without any gives an empty
    // line.
    const Case cases[] = {
        {"nothing", with([](pack::ItemDef&) {}), ""},
        {"bonuses", with([](pack::ItemDef& i) {
             i.atk_pct = 120;
             i.def_pct = 90;
             i.move_bonus = -1;
             i.regen_hp = 10;
             i.regen_morale = 5;
         }),
         "공격 +20% · 방어 -10% · 이동 -1 · 매 턴 병력 10% 회복 · 매 턴 사기 5 회복"},
        {"zero or less is no bonus", with([](pack::ItemDef& i) {
             i.atk_pct = 0;
             i.def_pct = -5;
             i.regen_hp = -3;
         }),
         ""},
        {"a hundred percent is +0", with([](pack::ItemDef& i) { i.atk_pct = 100; }), "공격 +0%"},
        {"strategies by name, else by id", with([](pack::ItemDef& i) {
             i.move_bonus = 2;
             i.strategy = "fire";
         }),
         "이동 +2 · 책략 「화계」"},
        {"an unknown strategy", with([](pack::ItemDef& i) { i.strategy = "ice"; }), "책략 「ice」"},
        {"effects", with([](pack::ItemDef& i) {
             // -2147483647 - 1 spells the smallest 32-bit value. It is printed as a loss of
             // 2147483648, so the sign has to be dropped in a wider or unsigned type. A morale
             // change of 0 is worded as a recovery, and a class the pack lacks, mage, is shown by
             // its id.
             i.effects = {Effect{Effect::Damage{40}},
                          Effect{Effect::Heal{30}},
                          Effect{Effect::Morale{-2147483647 - 1}},
                          Effect{Effect::Morale{0}},
                          Effect{Effect::Status{}},
                          Effect{Effect::Promote{}},
                          Effect{Effect::ChangeClass{"cavalry"}},
                          Effect{Effect::ChangeClass{"mage"}}};
         }),
         "피해 40 · 병력 30 회복 · 사기 2147483648 감소 · 사기 0 회복 · 혼란 · 병과 향상 · 병과 → 기병 · "
         "병과 → mage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item_effect_summary(pack, c.item), c.line);
    }
}

// The state is built from the pack, so pack has to be declared first. The bag holds neither the
// sword nor the ghost that two of the cases ask for.
class ToolUse : public ::testing::Test {
  protected:
    load::LoadedPack pack = camp_pack();
    campaign::CampaignState state = camp_with(pack, {"hero", "knight", "monk", "lady"},
                                              {{"seal", 1}, {"badge", 1}, {"manual", 2}, {"herb", 1}});
};

TEST_F(ToolUse, TheClassAfterTheUseOrTheReason) {
    struct Case {
        const char* officer;
        const char* item;
        // The value is the id of the class the officer would have after the use; the error is the
        // sentence shown to the player.
        std::expected<std::string, std::string> result;
    };
    // The seal fails for two different reasons: the hero at level 15 is below the required 20,
    // while the classes of knight and lady have no further promotion. The sword is known but not
    // in the bag, and the ghost is not a known item, so those two are refused before any effect is
    // looked at.
    const Case cases[] = {
        {"monk", "seal", "guard"},
        {"hero", "manual", "cavalry"},
        {"hero", "seal", std::unexpected("레벨 20 이상이어야 합니다. (현재 15)")},
        {"knight", "seal", std::unexpected("기병은 더 이상 승급할 수 없습니다.")},
        {"lady", "seal", std::unexpected("근위병은 더 이상 승급할 수 없습니다.")},
        {"monk", "badge", std::unexpected("보병을 승급하는 도구가 아닙니다.")},
        {"monk", "manual", std::unexpected("병과를 바꿀 수 없는 무장입니다.")},
        {"knight", "manual", std::unexpected("이미 기병입니다.")},
        // No effect answers: the campaign's own text.
        {"hero", "herb",
         std::unexpected(
             std::string("item `herb` cannot be used on `hero`: the item has no effect outside battle"))},
        // Not a refusal of the use itself: the shop's wording, or the campaign's.
        {"hero", "sword", std::unexpected("검을 가지고 있지 않습니다.")},
        {"hero", "ghost", std::unexpected("알 수 없는 물건입니다: ghost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.officer) + " " + c.item);
        // Copied for each case, so the comparison below shows that the preview leaves the state
        // alone both when the use would work and when it is refused.
        const campaign::CampaignState before = state;
        EXPECT_EQ(preview_tool_use(pack, state, c.officer, c.item), c.result);
        EXPECT_EQ(state, before);
    }
    // An officer outside the army has no Korean sentence here; the campaign's own message comes
    // through unchanged.
    const auto stranger = preview_tool_use(pack, state, "nobody", "seal");
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error(), CampError{CampError::NotInArmy{"nobody"}}.fmt());
}

TEST_F(ToolUse, ErrorTextsWithoutTheToolOrTheOfficerKeepTheCampaignsWording) {
    // LevelTooLow holds the level needed and the level the officer has. The Korean sentence
    // appears only when both the item and the officer can be looked up; if either is missing, the
    // same error is printed with fmt().
    const CampError cannot{CampError::CannotUse{"seal", "hero", {campaign::UseRefusal::LevelTooLow{20, 15}}}};
    EXPECT_EQ(tool_error_text(pack, state, "hero", "ghost", cannot), cannot.fmt());
    EXPECT_EQ(tool_error_text(pack, state, "nobody", "seal", cannot), cannot.fmt());
    EXPECT_EQ(tool_error_text(pack, state, "hero", "seal", cannot), "레벨 20 이상이어야 합니다. (현재 15)");
}

TEST(CampErrorText, ShopAndInventoryRefusalsInKorean) {
    const load::LoadedPack pack = camp_pack();
    struct Case {
        CampError error;
        const char* text;
    };
    // The particle follows the last syllable of the item's name, as in 갑옷을, while a bare id such
    // as ghost gets both forms, 을(를). Gold amounts have a thousands separator, so 1500 reads
    // 1,500.
    const Case cases[] = {
        {{CampError::UnknownItem{"ghost"}}, "알 수 없는 물건입니다: ghost"},
        {{CampError::NotInInventory{"mail"}}, "갑옷을 가지고 있지 않습니다."},
        {{CampError::NotInInventory{"ghost"}}, "ghost을(를) 가지고 있지 않습니다."},
        {{CampError::NotEnoughGold{1500, 20}}, "군자금이 부족합니다. (필요 1,500, 소지 20)"},
        {{CampError::CannotSell{"relic"}}, "유물은 팔 수 없는 물건입니다."},
        {{CampError::NotForSale{"sword"}}, "검은 팔지 않는 물건입니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(camp_error_text(pack, c.error), c.text);
    }
    // An error without a sentence of its own here, so it must come out exactly as fmt() words it.
    const CampError other{CampError::UnknownNode{"n9"}};
    EXPECT_EQ(camp_error_text(pack, other), other.fmt());
}

TEST(EquipErrorText, TheFamilyRefusalNamesTheItemOthersAsTheShop) {
    load::LoadedPack pack = camp_pack();
    // Added to the pack so that the refusal can show a name. The ghost is left out and is shown by
    // its id, with both forms of the particle.
    test::put(pack.items, camp_item("lance", "장창", ItemKind::Weapon, 700));
    struct Case {
        CampError error;
        std::string text;
    };
    const CampError other{CampError::NotEquipment{"herb"}};
    // Only the family refusal has its own wording for equipment, and the family in the error does
    // not appear in it. Missing gold and missing items read the same as in the shop, and
    // NotEquipment falls through to fmt().
    const Case cases[] = {
        {{CampError::WrongFamily{"lance", "foot"}}, "장창은 이 무장의 병과로는 장비할 수 없습니다."},
        {{CampError::WrongFamily{"sword", ""}}, "검은 이 무장의 병과로는 장비할 수 없습니다."},
        {{CampError::WrongFamily{"ghost", "foot"}}, "ghost은(는) 이 무장의 병과로는 장비할 수 없습니다."},
        {{CampError::NotEnoughGold{1500, 800}}, "군자금이 부족합니다. (필요 1,500, 소지 800)"},
        {{CampError::NotInInventory{"mail"}}, "갑옷을 가지고 있지 않습니다."},
        {other, other.fmt()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(equip_error_text(pack, c.error), c.text);
    }
}

// Figures worked out by hand: power = (level + 10) x (class value x 10 + morale + 4000 / (140 - stat)) / 10,
// then times the item's percentage.
class BattleFigures : public ::testing::Test {
  protected:
    // The constructor body runs after the members are initialised, so pack is ready although it is
    // declared further down. These values replace the pack's own, and the figures in the tests
    // below hold only for them.
    BattleFigures() {
        pack.rules.mp_cap = 30;
        pack.rules.morale_start = 50;
        pack::ClassDef& infantry = pack.classes.at("infantry");
        infantry.hp = 100;
        infantry.hp_growth = 10;
        infantry.atk = 10;
        infantry.def = 8;
        infantry.move = 4;
    }
    // Strength and leadership are left at their defaults, which the worked figures take as 0: 4000
    // / 140 is 28 in whole numbers.
    campaign::OfficerState officer(std::uint32_t level, std::int32_t intellect = 0) const {
        campaign::OfficerState o;
        o.id = "x";
        o.class_ = "infantry";
        o.level = level;
        o.int_ = intellect;
        return o;
    }
    load::LoadedPack pack = camp_pack();
};

TEST_F(BattleFigures, OneUnitThroughTheEngine) {
    struct Case {
        const char* name;
        campaign::OfficerState officer;
        BattleStats stats;
    };
    auto with = [&](campaign::OfficerState o, auto change) {
        change(o);
        return o;
    };
    // The figures are troops, mp, attack, defence and move. Attack at level 1 is (1 + 10) * (10 *
    // 10 + 50 + 28) / 10 = 195.8, cut to 195; defence takes 8 for the class and gives 173. At
    // level 5 attack is 15 * 178 / 10 = 267, and the troops are 100 + 4 * 10 = 140.
    const Case cases[] = {
        {"level 0 counts as 1", officer(0), {100, 0, 195, 173, 4}},
        {"level 1", officer(1, 4), {100, 1, 195, 173, 4}},
        {"growth per level above 1", officer(5, 35), {140, 13, 267, 237, 4}},
        {"mp stops at the cap", officer(50, 100), {590, 30, 1068, 948, 4}},
        {"negative intelligence gives no mp", officer(5, -40), {140, 0, 267, 237, 4}},
        {"the items count",
         with(officer(1),
              [](campaign::OfficerState& o) {
                  // The sword's 120 percent gives 195 * 120 / 100 = 234, the mail's 110 percent
                  // gives 173 * 110 / 100 = 190.3, cut to 190, and the boots add 1 to the move.
                  o.equip.weapon = "sword";
                  o.equip.armor = "mail";
                  o.equip.accessory = "boots";
              }),
         {100, 0, 234, 190, 5}},
        {"strength and leadership",
         with(officer(1),
              [](campaign::OfficerState& o) {
                  // Strength 100 gives 4000 / 40 = 100 and so 11 * (100 + 50 + 100) / 10 = 275.
                  // Leadership 139 leaves a divisor of 1, which gives 11 * (80 + 50 + 4000) / 10 =
                  // 4543.
                  o.str = 100;
                  o.lead = 139;
              }),
         {100, 0, 275, 4543, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(officer_battle_stats(pack, c.officer), c.stats);
    }
}

TEST_F(BattleFigures, TroopsStayWithinOneAndTheLargestFigure) {
    pack::ClassDef& infantry = pack.classes.at("infantry");
    infantry.hp_growth = 2147483647;
    // Growth times level is about 8.6e18, far past 32 bits but still within a signed 64-bit value.
    // The result must stop at 2147483647 and not wrap.
    auto stats = officer_battle_stats(pack, officer(4'000'000'000u));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->hp, 2147483647);
    infantry.hp = -50;
    infantry.hp_growth = -3;
    // -50 - 3 * 8 = -74 is raised to 1, so no officer is shown with zero or negative troops.
    stats = officer_battle_stats(pack, officer(9));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->hp, 1);
    // A negative cap gives 0 mp and not a negative figure.
    pack.rules.mp_cap = -5;
    EXPECT_EQ(officer_battle_stats(pack, officer(9, 99))->mp, 0);
}

// The missing class is reported as no figures at all. preview_equip_change meets the same
// situation further down and answers with NotInArmy.
TEST_F(BattleFigures, NoneForAClassThePackLacks) {
    campaign::OfficerState o = officer(3);
    o.class_ = "mage";
    EXPECT_FALSE(officer_battle_stats(pack, o));
}

TEST_F(BattleFigures, AnEquipmentChangeIsTriedOnACopy) {
    // hero: infantry level 15 with the sword; attack 445 bare, 534 with it; defence 395 bare, 434 in mail.
    campaign::CampaignState state = camp_with(pack, {"hero", "knight"}, {{"mail", 1}});
    pack.classes.at("cavalry").move = 6;
    const campaign::CampaignState before = state;
    using Change = EquipChange;
    struct Case {
        const char* name;
        const char* officer;
        Change change;
        std::expected<std::pair<BattleStats, BattleStats>, CampError> result;
    };
    const BattleStats hero{240, 0, 534, 395, 4};
    const BattleStats knight{1, 0, 117, 117, 6};
    // Each changed set differs from its start in a single figure, so an equipment change that
    // leaked into another figure would fail the comparison.
    auto armoured = hero;
    armoured.defense = 434;
    auto bare = hero;
    bare.attack = 445;
    auto booted = knight;
    booted.move = 7;
    // Slot 0 is the weapon and slot 2 the accessory, which the hero does not have. Emptying an
    // empty slot, or a code past the slots, is not an error: the preview succeeds with equal
    // figures on both sides.
    const Case cases[] = {
        {"putting armour on", "hero", {Change::Equip{"mail"}}, std::pair{hero, armoured}},
        {"emptying the weapon slot", "hero", {Change::Empty{0}}, std::pair{hero, bare}},
        {"emptying an empty slot", "hero", {Change::Empty{2}}, std::pair{hero, hero}},
        {"a code past the slots changes nothing", "hero", {Change::Empty{9}}, std::pair{hero, hero}},
        {"an item not owned",
         "knight",
         {Change::Equip{"boots"}},
         std::unexpected(CampError{CampError::NotInInventory{"boots"}})},
        {"not equipment",
         "knight",
         {Change::Equip{"herb"}},
         std::unexpected(CampError{CampError::NotEquipment{"herb"}})},
        {"an officer not in the army",
         "monk",
         {Change::Equip{"mail"}},
         std::unexpected(CampError{CampError::NotInArmy{"monk"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = preview_equip_change(pack, state, c.officer, c.change);
        // This must stop the test on a mismatch, because reading the value of a refused preview,
        // or the error of a successful one, is undefined.
        ASSERT_EQ(got.has_value(), c.result.has_value());
        if (got) {
            EXPECT_EQ(got->before, c.result->first);
            EXPECT_EQ(got->after, c.result->second);
        } else {
            EXPECT_EQ(got.error(), c.result.error());
        }
        EXPECT_EQ(state, before);
    }
    // The boots are added only now, since a case above needs them to be missing from the bag.
    state.add_item("boots", 1);
    const auto with_boots = preview_equip_change(pack, state, "knight", {Change::Equip{"boots"}});
    ASSERT_TRUE(with_boots);
    EXPECT_EQ(with_boots->after, booted);

    // An officer whose class the pack lacks has no figures: reported as not in the army.
    state.roster.front().class_ = "mage";
    EXPECT_EQ(preview_equip_change(pack, state, "hero", {Change::Equip{"mail"}}),
              std::unexpected(CampError{CampError::NotInArmy{"hero"}}));
}

// The list is checked as a whole, so the order, the refusals and the items left out all count. A
// refused item is still listed, together with its error, so the player can see why it cannot be
// worn.
TEST(EquipCandidates, EmptyingFirstThenByBonusesAndNameEachTried) {
    load::LoadedPack pack = camp_pack();
    // Equal bonuses are ordered by name bytes, not by id: 도끼 before 창.
    auto spear = camp_item("a", "창", ItemKind::Weapon, 10);
    spear.atk_pct = 110;
    auto axe = camp_item("b", "도끼", ItemKind::Weapon, 10);
    axe.atk_pct = 110;
    auto lance = camp_item("lance", "장창", ItemKind::Weapon, 10);
    lance.atk_pct = 130;
    // Only the horse family may carry the lance, so the hero on foot gets WrongFamily for it and
    // the mounted knight gets no error.
    lance.families = {"horse"};
    auto charm = camp_item("charm", "부적", ItemKind::Weapon, 10);
    charm.atk_pct = 60;
    charm.def_pct = 50;
    charm.regen_hp = 5;
    auto ring = camp_item("ring", "반지", ItemKind::Weapon, 10);
    ring.atk_pct = 110;
    ring.move_bonus = 1;
    auto club = camp_item("club", "곤봉", ItemKind::Weapon, 10);
    club.atk_pct = 500;
    for (auto& item : {spear, axe, lance, charm, ring, club})
        test::put(pack.items, item);
    // Two entries must not show up: the ghost is in the bag but not in the pack, and the club has
    // a count of 0, although its 500 percent is the highest attack here. The mail is left out of
    // the weapon lists because it belongs to slot 1.
    campaign::CampaignState state = camp_with(pack, {"hero", "knight"},
                                              {{"a", 1},
                                               {"b", 2},
                                               {"lance", 1},
                                               {"relic", 1},
                                               {"sword", 1},
                                               {"mail", 1},
                                               {"charm", 1},
                                               {"ring", 1},
                                               {"ghost", 1},
                                               {"club", 0}});
    const campaign::CampaignState before = state;
    const CampError wrong{CampError::WrongFamily{"lance", "foot"}};

    using C = EquipCandidate;
    // The first row, without an item, stands for emptying the slot and is there because the hero
    // wears a sword. The lance keeps the place its bonus gives it, ahead of the usable weapons,
    // although it is refused.
    const std::vector<C> hero_weapons = {
        {std::nullopt, std::nullopt}, {"lance", wrong},    {"sword", std::nullopt}, {"ring", std::nullopt},
        {"charm", std::nullopt},      {"b", std::nullopt}, {"a", std::nullopt},     {"relic", std::nullopt}};
    EXPECT_EQ(equip_candidates(pack, state, "hero", 0), hero_weapons);
    // An empty slot has no emptying row; the horse family carries the lance.
    const std::vector<C> knight_weapons = {
        {"lance", std::nullopt}, {"sword", std::nullopt}, {"ring", std::nullopt}, {"charm", std::nullopt},
        {"b", std::nullopt},     {"a", std::nullopt},     {"relic", std::nullopt}};
    EXPECT_EQ(equip_candidates(pack, state, "knight", 0), knight_weapons);
    // The hero wears no armour, so the list has no emptying row and starts with the mail.
    EXPECT_EQ(equip_candidates(pack, state, "hero", 1), (std::vector<C>{{"mail", std::nullopt}}));
    // Slot 2 is empty and the bag has no accessory for it; 3 is past the slots. Both give an empty
    // list and no error.
    EXPECT_TRUE(equip_candidates(pack, state, "hero", 2).empty());
    EXPECT_TRUE(equip_candidates(pack, state, "hero", 3).empty());
    // An officer not in the army: no emptying row, and every candidate refused for him.
    const auto stranger = equip_candidates(pack, state, "nobody", 1);
    // Stops the test before element 0 is read from a list that might be empty.
    ASSERT_EQ(stranger.size(), 1u);
    EXPECT_EQ(stranger[0].result, CampError{CampError::NotInArmy{"nobody"}});
    // Every call above tried its candidates against this state, so any item moved or worn along
    // the way would show here.
    EXPECT_EQ(state, before);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
