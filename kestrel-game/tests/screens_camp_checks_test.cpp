#include "kestrel/game/screens/camp/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "support/camp_pack.hpp"

namespace kestrel::game::camp {
namespace {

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
    auto with = [](auto change) {
        pack::ItemDef i = camp_item("x", "x", ItemKind::Accessory, 0);
        change(i);
        return i;
    };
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

class ToolUse : public testing::Test {
  protected:
    load::LoadedPack pack = camp_pack();
    campaign::CampaignState state = camp_with(pack, {"hero", "knight", "monk", "lady"},
                                              {{"seal", 1}, {"badge", 1}, {"manual", 2}, {"herb", 1}});
};

TEST_F(ToolUse, TheClassAfterTheUseOrTheReason) {
    struct Case {
        const char* officer;
        const char* item;
        std::expected<std::string, std::string> result;
    };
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
        const campaign::CampaignState before = state;
        EXPECT_EQ(preview_tool_use(pack, state, c.officer, c.item), c.result);
        EXPECT_EQ(state, before);
    }
    const auto stranger = preview_tool_use(pack, state, "nobody", "seal");
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error(), CampError{CampError::NotInArmy{"nobody"}}.fmt());
}

TEST_F(ToolUse, ErrorTextsWithoutTheToolOrTheOfficerKeepTheCampaignsWording) {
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
    const CampError other{CampError::UnknownNode{"n9"}};
    EXPECT_EQ(camp_error_text(pack, other), other.fmt());
}

}  // namespace
}  // namespace kestrel::game::camp
