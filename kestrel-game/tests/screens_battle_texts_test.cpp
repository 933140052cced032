/*
 * Pins the exact Korean strings the battle screen shows for battle conditions, the reason for a
 * defeat, and attack and strategy forecasts. Each test walks a table, passes the input to a text
 * function and compares the whole result, so a change in wording, spacing or separators fails
 * here. Condition texts are built twice, from the loaded pack alone and from a running battle,
 * because the two sources know different names. The forecast and defeat tables need no battle and
 * concentrate on limits: a missing lord, zero chance and the ends of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/game/screens/battle/texts.hpp"
#include "kestrel/variant/condition.hpp"
#include "support/battle_flow.hpp"

namespace kestrel::game::battle_screen {
namespace {

using variant::Condition;

// Without `to` the condition is a point or a radius around it; with `to` it is an area between two
// corners. The radius then leaves no trace in the text, as the row with radius 3 shows.
Condition reach(std::optional<std::string> who, map::Pos pos, std::int32_t radius,
                std::optional<map::Pos> to = std::nullopt) {
    return {Condition::Reach{std::move(who), pos, radius, to}};
}

// The pack resolves officers such as aide, so e3 and archer stay ids there, while the battle also
// knows the names of its own units. An id neither source knows, like ghost, is printed as it
// stands.
TEST(BattleTexts, ConditionSentencesNameUnitsByTheirSource) {
    test::BattleFlowFixture f;
    const auto screen = f.start();
    const load::LoadedPack& pack = *f.t.app().game();
    struct Case {
        Condition condition;
        const char* with_pack;    // officers' names, everything else as written
        const char* with_battle;  // the names the battle shows
    };
    // A negative radius reads like radius 0: the row with -2 names the point itself, not a
    // neighbourhood.
    const Case cases[] = {
        {{Condition::DefeatAll{}}, "적군 전멸", "적군 전멸"},
        {{Condition::DefeatUnit{"aide"}}, "미라 격파", "미라 격파"},
        {{Condition::DefeatUnit{"e3"}}, "e3 격파", "병사3 격파"},
        {{Condition::DefeatUnit{"ghost"}}, "ghost 격파", "ghost 격파"},
        {{Condition::DefeatCommander{}}, "적 대장 격파", "적 대장 격파"},
        {{Condition::SurviveTurns{8}}, "8턴 동안 버티기", "8턴 동안 버티기"},
        {{Condition::UnitRetreated{"hero"}}, "레온 퇴각", "레온 퇴각"},
        {{Condition::UnitRetreated{"archer"}}, "archer 퇴각", "궁수 퇴각"},
        // The place: a point, a neighbourhood or an area; nobody named means the army.
        {reach(std::nullopt, {3, 5}, 0), "아군이 (3, 5) 지점 도달", "아군이 (3, 5) 지점 도달"},
        {reach(std::nullopt, {3, 5}, -2), "아군이 (3, 5) 지점 도달", "아군이 (3, 5) 지점 도달"},
        {reach(std::nullopt, {4, 1}, 2), "아군이 (4, 1) 부근 2칸 이내 도달",
         "아군이 (4, 1) 부근 2칸 이내 도달"},
        {reach(std::nullopt, {1, 2}, 3, map::Pos{6, 7}), "아군이 (1, 2)–(6, 7) 구역 도달",
         "아군이 (1, 2)–(6, 7) 구역 도달"},
        // The subject particle follows the name shown: a final consonant, a vowel, a digit.
        {reach("hero", {0, 0}, 0), "레온이 (0, 0) 지점 도달", "레온이 (0, 0) 지점 도달"},
        {reach("aide", {0, 0}, 0), "미라가 (0, 0) 지점 도달", "미라가 (0, 0) 지점 도달"},
        {reach("e3", {0, 0}, 0), "e3이 (0, 0) 지점 도달", "병사3이 (0, 0) 지점 도달"},
        {reach("archer", {0, 0}, 0), "archer가 (0, 0) 지점 도달", "궁수가 (0, 0) 지점 도달"},
    };
    // Both functions get the same condition, so a row whose two texts differ shows exactly what
    // the battle adds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with_battle);
        EXPECT_EQ(condition_text(c.condition, pack), c.with_pack);
        EXPECT_EQ(battle_condition_text(c.condition, *screen), c.with_battle);
    }
}

TEST(BattleTexts, SubjectParticleAfterDigits) {
    // Digits are read as numerals: 2 (이), 4 (사), 5 (오), 9 (구) end in a vowel, the others do not.
    const load::LoadedPack pack = test::small_pack();
    // Indexed by the digit. For 2 the whole expected sentence is 부대2가 (1, 1) 지점 도달.
    const char* const expected[] = {"0이", "1이", "2가", "3이", "4가", "5가", "6이", "7이", "8이", "9가"};
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(condition_text(reach("부대" + std::to_string(d), {1, 1}, 0), pack),
                  std::string("부대") + expected[d] + " (1, 1) 지점 도달");
    }
}

TEST(BattleTexts, DefeatReasons) {
    using R = battle::DefeatReason;
    struct Case {
        R reason;
        std::optional<std::string_view> lord;
        const char* text;
    };
    // The lord's name matters only for LordRetreated: ArmyRetreated and Event are given one too
    // and still print their fixed sentence. Without a name the commander's title takes its place
    // as the subject.
    const Case cases[] = {
        {R::LordRetreated, "레온", "레온이 퇴각했다"},
        {R::LordRetreated, "미라", "미라가 퇴각했다"},
        {R::LordRetreated, std::nullopt, "총대장이 퇴각했다"},
        {R::ArmyRetreated, "레온", "아군이 모두 퇴각했다"},
        {R::TurnLimit, std::nullopt, "제한 턴이 지났다"},
        {R::Condition, std::nullopt, "패배 조건을 충족했다"},
        {R::Event, "레온", "전황이 기울었다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(defeat_reason_text(c.reason, c.lord), c.text);
    }
}

TEST(BattleTexts, AttackForecastLines) {
    struct Case {
        std::int32_t hp;
        battle::AttackForecast forecast;
        AttackForecastTexts texts;
    };
    // The troops left are hp minus damage: 31 - 30 = 1 still stands, 30 - 30 = 0 retreats and sets
    // the flag. The difference needs more than 32 bits, since 2147483647 - (-2147483648) is
    // 4294967295. A counter of {12, 75} prints the chance first and the damage after it.
    const Case cases[] = {
        {80, {std::nullopt, 30, 0}, {"피해 30", "병력 80 → 50", "반격 없음", false}},
        // One HP left is still standing; none left retreats.
        {31, {std::nullopt, 30, 0}, {"피해 30", "병력 31 → 1", "반격 없음", false}},
        {30,
         {battle::CounterForecast{12, 75}, 30, 0},
         {"피해 30", "병력 30 → 퇴각", "반격 75% · 피해 12", true}},
        {5, {battle::CounterForecast{0, 0}, 400, 0}, {"피해 400", "병력 5 → 퇴각", "반격 0% · 피해 0", true}},
        // Far ends of the numbers do not wrap.
        {INT32_MIN,
         {std::nullopt, INT32_MAX, 0},
         {"피해 2147483647", "병력 -2147483648 → 퇴각", "반격 없음", true}},
        {INT32_MAX,
         {std::nullopt, INT32_MIN, 0},
         {"피해 -2147483648", "병력 2147483647 → 4294967295", "반격 없음", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.hp);
        EXPECT_EQ(attack_forecast_texts(c.forecast, c.hp), c.texts);
    }
}

TEST(BattleTexts, StrategyForecastLine) {
    struct Case {
        std::int32_t chance;
        std::int32_t amount;
        const char* text;
    };
    // The sign of the amount picks the word: negative heals, positive damages, zero leaves only
    // the chance. A chance of 100 drops the hit part, except that a zero amount prints 성공 100%, as
    // the line would otherwise be empty. INT32_MIN has no positive counterpart in 32 bits, so its
    // magnitude 2147483648 must be formed in a wider or unsigned type.
    const Case cases[] = {
        {100, -12, "회복 12"},      {85, -12, "명중 85% · 회복 12"},
        {100, 0, "성공 100%"},      {60, 0, "명중 60%"},
        {100, 40, "피해 40"},       {99, 40, "명중 99% · 피해 40"},
        {0, 7, "명중 0% · 피해 7"}, {100, INT32_MIN, "회복 2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strategy_forecast_text({0, c.chance, c.amount}), c.text);
    }
}

}  // namespace
}  // namespace kestrel::game::battle_screen
