#include "kestrel/game/flow.hpp"

#include <gtest/gtest.h>

#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {

battle::BattleState battle_of(std::string id, std::uint32_t turn) {
    battle::BattleState b;
    b.battle_id = std::move(id);
    b.turn = turn;
    return b;
}

TEST(SaveLabel, NamesTheBattleTheCampOrTheCampaign) {
    const load::LoadedPack pack = test::small_pack();
    auto unnamed_battle_pack = pack;
    unnamed_battle_pack.battles.at("b1").name.clear();
    const battle::BattleState b1 = battle_of("b1", 3);
    const battle::BattleState lost = battle_of("gone", 12);
    struct Case {
        const char* node;
        const battle::BattleState* battle;
        const load::LoadedPack* pack;
        const char* label;
    };
    const Case cases[] = {
        {"fight", &b1, &pack, "강변 전투 · 3턴"},
        {"camp1", &lost, &pack, "gone · 12턴"},  // a battle the pack lacks shows its id
        {"fight", &b1, &unnamed_battle_pack, " · 3턴"},
        {"camp1", nullptr, &pack, "북쪽 요새 — 겨울 진지"},
        {"camp2", nullptr, &pack, "강변 전투 준비"},
        {"camp3", nullptr, &pack, "출진 준비"},
        {"fight", nullptr, &pack, "강변 전투"},
        {"end", nullptr, &pack, "엔딩"},
        {"intro", nullptr, &pack, "북방 원정"},
        {"nowhere", nullptr, &pack, "북방 원정"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        campaign::CampaignState state = test::small_campaign();
        state.node = c.node;
        EXPECT_EQ(save_label(*c.pack, state, c.battle), c.label);
    }
}

TEST(SaveLabel, NewGameOptionsGoInBracketsFirst) {
    const load::LoadedPack pack = test::small_pack();
    campaign::CampaignState state = test::small_campaign();
    state.difficulty = campaign::Difficulty::Hard;
    state.free_edit = true;
    EXPECT_EQ(save_label(pack, state, nullptr), "[어려움·조정] 북쪽 요새 — 겨울 진지");
    state.difficulty = campaign::Difficulty::Normal;
    state.free_edit = false;
    state.extended_rules = true;
    EXPECT_EQ(save_label(pack, state, nullptr), "[확장] 북쪽 요새 — 겨울 진지");
}

}  // namespace
}  // namespace kestrel::game
