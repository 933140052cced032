#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/battle/command.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/battle_flow.hpp"

namespace kestrel::game {
namespace {

using battle::Command;
using test::BattleFlowFixture;

template <class T>
bool flow_is(const BattleScreen& s) {
    return std::holds_alternative<T>(s.flow.value);
}

// Frames until the opening card and the briefing are behind.
void into_play(BattleFlowFixture& f, BattleScreen& s) {
    for (int i = 0; i < 100 && !flow_is<anim::BattleFlow::Play>(s); ++i)
        static_cast<void>(f.frame(s, 0.125f, test::confirm_input()));
    ASSERT_TRUE(flow_is<anim::BattleFlow::Play>(s));
}

// Plays on at 30 frames a second, ending each player phase through `execute`, until the result panel shows.
void play_to_result(BattleFlowFixture& f, BattleScreen& s) {
    for (int i = 0; i < 20000 && !flow_is<anim::BattleFlow::Result>(s); ++i) {
        if (s.state().phase == battle::Side::Player && s.anim.idle() && !s.session.decided() &&
            s.scenes_to_show() == 0) {
            ASSERT_TRUE(s.execute(battle_context(f.t.app()), Command{Command::EndPhase{}}));
        }
        static_cast<void>(f.frame(s, 1.0f / 30));
    }
    ASSERT_TRUE(flow_is<anim::BattleFlow::Result>(s));
}

TEST(BattleFlow, TheOpeningCardWaitsThenTakesAConfirm) {
    constexpr float kDt = 0.125f;  // exact in binary, so the timer hits the table's moments
    struct Case {
        const char* name;
        std::vector<int> confirm_frames;
        bool consumed;  // another layer already took the frame's input
        int ends_at;    // the frame (from 1) whose update ends the card
    };
    const Case cases[] = {
        {"no input: 2.6 s", {}, false, 21},
        {"a confirm within 0.4 s is not taken", {1, 2, 3}, false, 21},
        {"the first confirm after 0.4 s", {4}, false, 4},
        {"a later confirm", {10}, false, 10},
        {"input another layer took", {10}, true, 21},
    };
    for (const bool fresh : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fresh ? ", new battle" : ", resumed battle"));
            BattleFlowFixture f;
            auto s = fresh ? f.start() : f.resume();
            int ended = 0;
            for (int frame = 1; frame <= 30 && ended == 0; ++frame) {
                Input in;
                in.confirm = std::ranges::find(c.confirm_frames, frame) != c.confirm_frames.end();
                in.input_consumed = c.consumed;
                static_cast<void>(f.frame(*s, kDt, in));
                if (!flow_is<anim::BattleFlow::Intro>(*s)) {
                    ended = frame;
                    EXPECT_TRUE(f.t.app().input.input_consumed);
                }
            }
            EXPECT_EQ(ended, c.ends_at);
            if (fresh)
                EXPECT_TRUE(flow_is<anim::BattleFlow::Briefing>(*s));
            else
                EXPECT_TRUE(flow_is<anim::BattleFlow::Play>(*s)) << "a resumed battle has begun already";
        }
    }
}

TEST(BattleFlow, TheBriefingBeginsTheBattleAndASaveThenHoldsIt) {
    BattleFlowFixture f;
    auto s = f.start();
    for (int i = 0; i < 30; ++i)
        static_cast<void>(f.frame(*s, 0.125f));
    ASSERT_TRUE(flow_is<anim::BattleFlow::Briefing>(*s));
    EXPECT_FALSE(s->snapshot_battle().has_value());
    const battle::BattleState before = s->state();

    Input taken;
    taken.confirm = true;
    taken.input_consumed = true;
    static_cast<void>(f.frame(*s, 0.125f, taken));
    EXPECT_TRUE(flow_is<anim::BattleFlow::Briefing>(*s)) << "input another layer took";

    Input right;
    right.right_pressed = true;
    static_cast<void>(f.frame(*s, 0.125f, right));
    ASSERT_TRUE(flow_is<anim::BattleFlow::Play>(*s));
    EXPECT_NE(s->state(), before) << "the battle has begun";
    EXPECT_FALSE(s->anim.idle()) << "its opening is being shown";
    const auto saved = s->snapshot_battle();
    ASSERT_TRUE(saved.has_value());
    const auto* held = std::get_if<ScreenSnapshot::BattleInProgress>(&saved->value);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->battle, s->state());
}

TEST(BattleFlow, ABattleIsPlayedThroughItsUpdateToVictoryAndToDefeat) {
    struct Case {
        const char* name;
        std::function<void(pack::BattleDef&)> rules;
        std::string title;
        std::vector<anim::ResultSection> sections;
    };
    const Case cases[] = {
        {"victory after one turn",
         [](pack::BattleDef& b) {
             b.victory = {{variant::Condition::SurviveTurns{1}}};
             b.bonus = pack::BonusDef{{variant::Condition::DefeatUnit{"boss"}}, 30, "미라 격파"};
         },
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"보너스 목표", {{"미달성 — 미라 격파", anim::kResultGrey}}}}},
        {"victory with the bonus",
         [](pack::BattleDef& b) {
             b.victory = {{variant::Condition::SurviveTurns{1}}};
             b.bonus = pack::BonusDef{{variant::Condition::SurviveTurns{1}}, 30, "버티기"};
         },
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"보너스 목표", {{"달성 — 출진 부대 경험치 +30", anim::kResultGreen}}}}},
        {"defeat at the turn limit",
         [](pack::BattleDef& b) { b.turn_limit = 1; },
         "강변 전투 패배",
         {{"패인", {{"제한 턴이 지났다", anim::kResultRed}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = test::flow_pack();
        c.rules(pack->battles.at("b1"));
        BattleFlowFixture f(pack);
        auto s = f.start();
        into_play(f, *s);
        play_to_result(f, *s);
        EXPECT_NE(s->state().units[2].pos, (map::Pos{9, 7})) << "the enemy played its phase";
        const auto& result = std::get<anim::BattleFlow::Result>(s->flow.value);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.sections, c.sections);

        // The panel waits for a confirm, then hands the final battle to the campaign.
        EXPECT_TRUE(std::holds_alternative<ScreenRequest::None>(f.frame(*s, 1.0f / 30).value));
        ScreenRequest done = f.frame(*s, 1.0f / 30, test::confirm_input());
        const auto* flow = std::get_if<ScreenRequest::Flow>(&done.value);
        ASSERT_NE(flow, nullptr);
        const auto* finished = std::get_if<FlowEvent::BattleFinished>(&flow->event().value);
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->result.has_value(), true);
    }
}

battle::BattleState decided(bool victory) {
    battle::BattleState s;
    s.battle_id = "b1";
    s.outcome = victory ? battle::Outcome{battle::Outcome::Victory{}}
                        : battle::Outcome{battle::Outcome::Defeat{battle::DefeatReason::LordRetreated}};
    const auto add = [&](std::string name, battle::Side side, std::uint32_t level, bool lord = false) {
        battle::Unit u;
        u.id = s.units.size();
        u.name = std::move(name);
        u.side = side;
        u.level = level;
        u.lord = lord;
        s.units.push_back(std::move(u));
    };
    add("가람", battle::Side::Player, 4);
    add("누리", battle::Side::Player, 6);
    add("적장", battle::Side::Enemy, 9);
    add("다온", battle::Side::Player, 3);
    add("라온", battle::Side::Player, 8, true);
    return s;
}

TEST(BattleFlow, TheResultPanelListsSpoilsGrowthAndBonus) {
    auto pack = test::flow_pack();
    pack::ItemDef herb;
    herb.id = "herb";
    herb.name = "약초";
    pack->items.emplace(herb.id, herb);
    pack::ItemDef axe;
    axe.id = "axe";
    axe.name = "도끼";
    pack->items.emplace(axe.id, axe);
    const std::vector<std::uint32_t> start{3, 5, 9, 3, 7};
    const std::vector<std::uint32_t> none_grew{4, 6, 9, 3, 8};

    struct Case {
        const char* name;
        bool victory;
        std::function<void(battle::BattleState&, pack::BattleDef&)> change;
        std::vector<std::uint32_t> start_levels;
        std::string title;
        std::vector<anim::ResultSection> sections;
    };
    const Case cases[] = {
        {"no gold found still shows the spoils",
         true,
         [](auto&, auto&) {},
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}}}},
        {"gold grouped by thousands, items by name with their counts",
         true,
         [](battle::BattleState& s, auto&) {
             s.gold_found = 1234567;
             s.items_found = {"herb", "relic", "axe", "herb", "herb"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 1,234,567", anim::kResultGold}, {"relic, 도끼, 약초 ×3", anim::kResultText}}}}},
        {"three player units grew: two on a line, then one",
         true,
         [](auto&, auto&) {},
         start,
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"성장",
           {{"가람 Lv 3 → 4   누리 Lv 5 → 6", anim::kResultGreen}, {"라온 Lv 7 → 8", anim::kResultGreen}}}}},
        {"four grew: two lines of two",
         true,
         [](battle::BattleState& s, auto&) { s.units[3].level = 5; },
         start,
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"성장",
           {{"가람 Lv 3 → 4   누리 Lv 5 → 6", anim::kResultGreen},
            {"다온 Lv 3 → 5   라온 Lv 7 → 8", anim::kResultGreen}}}}},
        {"the bonus met",
         true,
         [](battle::BattleState& s, pack::BattleDef& b) {
             s.bonus_done = true;
             b.bonus = pack::BonusDef{{variant::Condition::DefeatAll{}}, 50, "전멸"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"보너스 목표", {{"달성 — 출진 부대 경험치 +50", anim::kResultGreen}}}}},
        {"the bonus missed",
         true,
         [](auto&, pack::BattleDef& b) {
             b.bonus = pack::BonusDef{{variant::Condition::DefeatAll{}}, 50, "전멸"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", anim::kResultGold}}},
          {"보너스 목표", {{"미달성 — 전멸", anim::kResultGrey}}}}},
        {"defeat names the lord",
         false,
         [](auto&, auto&) {},
         start,
         "강변 전투 패배",
         {{"패인", {{"라온이 퇴각했다", anim::kResultRed}}}}},
        {"defeat without a lord",
         false,
         [](battle::BattleState& s, auto&) { s.units[4].lord = false; },
         start,
         "강변 전투 패배",
         {{"패인", {{"총대장이 퇴각했다", anim::kResultRed}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle::BattleState s = decided(c.victory);
        load::LoadedPack p = *pack;
        c.change(s, p.battles.at("b1"));
        const anim::BattleFlow::Result result = anim::result_panel(s, p, c.start_levels);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.sections, c.sections);
    }
}

}  // namespace
}  // namespace kestrel::game
