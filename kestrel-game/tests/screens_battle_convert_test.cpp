/*
 * Converts lists of battle events into animation steps and compares them with steps written out by
 * hand. Tables of cases go through expect_steps, which uses one shared state, pack and set of
 * effects; the strike test changes its own state and calls the conversion itself. Unit numbers in
 * the events are indices into the fixture's unit list, so the expected names and costs depend on
 * that fixture. The last test also plays steps with bad indices straight through the animation
 * queue, without the conversion in front of it.
 */
#include <gtest/gtest.h>

#include "kestrel/game/screens/battle/anim.hpp"
#include "support/battle_anim.hpp"

namespace kestrel::game::battle_screen {
namespace {

using battle::BattleEvent;
using test::anim_step;
namespace E = battle::event;

AnimBanner banner(std::string title, std::optional<std::string> subtitle, float duration, std::uint8_t style,
                  std::optional<std::string> icon = std::nullopt) {
    return {std::move(title), std::move(subtitle), std::move(icon), 0, duration, style};
}

// The same hit goes into the event and into the expected step, so the conversion has to carry it
// over whole.
battle::StrategyHit hit(std::uint64_t unit, std::int32_t damage) {
    return {unit, true, damage, 0, 0, std::nullopt};
}

AnimStep strategy(std::string caption, std::vector<battle::StrategyHit> hits, std::optional<std::string> fx,
                  std::uint64_t caster, float cast_time, std::int32_t mp_cost, bool morale_effect) {
    return anim_step(AnimStep::Strategy{std::move(caption), std::move(hits), std::move(fx), caster, cast_time,
                                        mp_cost, morale_effect});
}

struct Case {
    const char* name;
    battle::Events events;
    std::vector<AnimStep> steps;
};

// Each case is converted by its own call, so merging and the mark left by a casting item do not
// reach from one case into the next.
void expect_steps(const std::vector<Case>& cases) {
    const auto state = test::anim_state();
    const auto pack = test::anim_pack();
    const auto fx = test::anim_fx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps = BattleAnim::from_events(c.events, state, pack, fx);
        // Has to stop here on a mismatch, because the loop below indexes the expected list by the
        // actual size. ASSERT returns from this function, so the cases after a mismatch are not
        // run.
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(steps[i].kind.index(), c.steps[i].kind.index());
            EXPECT_EQ(steps[i], c.steps[i]);
        }
    }
}

// Neighbouring gains join one step but stay separate entries in event order: 5, 7 and 9 give three
// entries, with unit 0 listed twice and not summed to 14. A step of another kind ends the run, so
// the 5 and the 2 around a level-up land in two Exp steps.
TEST(BattleAnimConvert, MergesRunsOfExperienceAndRegeneration) {
    // The level-up event names just the new level, 6; the card's old level is one less. A last
    // field of 0 puts no MP line on the card.
    expect_steps({
        {"three gains in a row make one step",
         {{E::ExpGained{0, 5}}, {E::ExpGained{1, 7}}, {E::ExpGained{0, 9}}},
         {anim_step(AnimStep::Exp{{{0, 5}, {1, 7}, {0, 9}}})}},
        {"a level-up between gains splits them",
         {{E::ExpGained{0, 5}}, {E::LevelUp{0, 6, 30, 0}}, {E::ExpGained{0, 2}}},
         {anim_step(AnimStep::Exp{{{0, 5}}}),
          anim_step(
              AnimStep::LevelUp{AnimCard{0, "황충 레벨 업!", {"Lv 5 → 6", "병력 +30"}, 0}, 0, 6, 30, 0}),
          anim_step(AnimStep::Exp{{{0, 2}}})}},
        {"regeneration after experience starts its own step, then merges",
         {{E::ExpGained{0, 5}}, {E::Regenerated{1, 10, 2, 0}}, {E::Regenerated{2, 0, 0, 5}}},
         {anim_step(AnimStep::Exp{{{0, 5}}}), anim_step(AnimStep::Regen{{{1, 10, 2, 0}, {2, 0, 0, 5}}})}},
        {"experience after regeneration is a new step",
         {{E::Regenerated{1, 10, 0, 0}}, {E::ExpGained{1, 3}}, {E::Regenerated{1, 4, 0, 0}}},
         {anim_step(AnimStep::Regen{{{1, 10, 0, 0}}}), anim_step(AnimStep::Exp{{{1, 3}}}),
          anim_step(AnimStep::Regen{{{1, 4, 0, 0}}})}},
    });
}

// The diagonal row fixes how distance is counted. From (2, 2) to (3, 3) the axis differences add
// up to 2, yet it is not ranged, while (3, 0) to (3, 2), also a sum of 2, is; so the larger
// difference decides, and ranged means more than 1. The bow class is ranged even at 1.
TEST(BattleAnimConvert, StrikesAreRangedByDistanceOrTheArcherFamily) {
    struct Row {
        const char* name;
        battle::Pos attacker;
        battle::Pos defender;
        const char* attacker_class;
        bool ranged;
    };
    const Row rows[] = {
        {"spear next to its target", {2, 2}, {3, 2}, "spear", false},
        {"spear on the diagonal", {2, 2}, {3, 3}, "spear", false},
        {"spear two rows away", {3, 0}, {3, 2}, "spear", true},
        {"spear two cells away on both axes", {1, 0}, {3, 2}, "spear", true},
        {"archer next to its target", {2, 2}, {2, 1}, "bow", true},
        {"a class the pack lacks, adjacent", {2, 2}, {3, 2}, "unknown", false},
        {"a class the pack lacks, far", {0, 2}, {3, 2}, "unknown", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, because the row writes its places and class into units 0 and 1.
        auto state = test::anim_state();
        state.units[0].pos = row.attacker;
        state.units[0].class_ = row.attacker_class;
        state.units[1].pos = row.defender;
        const auto steps = BattleAnim::from_events({{E::Strike{0, 1, 120, 3, true}}}, state,
                                                   test::anim_pack(), test::anim_fx());
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0], anim_step(AnimStep::Strike{0, 1, 120, 3, row.ranged, true}));
    }
}

// A casting item marks its user, and that unit's next strategy costs 0 instead of 6. The next
// strategy uses the mark up, whoever casts it: after unit 0's scroll, a cast by unit 2 pays 6, and
// unit 0 then pays 6 as well.
TEST(BattleAnimConvert, StrategiesAndItems) {
    // An effect name without a definition stays in the step, as with "rock_undefined"; just the
    // time falls back to 0.6. A strategy the pack lacks is captioned by its id and costs 0.
    expect_steps({
        {"an effect with a definition sets the cast time",
         {{E::StrategyUsed{0, "fire", {3, 2}, {hit(1, 80), hit(2, 0)}}}},
         {strategy("황충 · 화계", {hit(1, 80), hit(2, 0)}, "fire", 0, 2.0f, 6, false)}},
        {"an effect without a definition, no effect and a missing strategy take 0.6 s",
         {{E::StrategyUsed{1, "rockfall", {2, 2}, {}}},
          {E::StrategyUsed{1, "rally", {3, 2}, {}}},
          {E::StrategyUsed{1, "lost", {3, 2}, {}}}},
         {strategy("마초 · 낙석", {}, "rock_undefined", 1, 0.6f, 8, false),
          strategy("마초 · 고무", {}, std::nullopt, 1, 0.6f, 4, true),
          strategy("마초 · lost", {}, std::nullopt, 1, 0.6f, 0, false)}},
        {"a cost below 1 costs nothing",
         {{E::StrategyUsed{0, "free", {2, 2}, {}}}},
         {strategy("황충 · 무상", {}, std::nullopt, 0, 0.6f, 0, false)}},
        {"the item's user casts for free; the next caster pays",
         {{E::ItemUsed{0, 1, "scroll", 0, 0}},
          {E::StrategyUsed{0, "fire", {3, 2}, {}}},
          {E::StrategyUsed{0, "fire", {3, 2}, {}}}},
         {anim_step(AnimStep::ItemUse{"황충 · 화계서", 0, 1, 0, 0, true}),
          strategy("황충 · 화계", {}, "fire", 0, 2.0f, 0, false),
          strategy("황충 · 화계", {}, "fire", 0, 2.0f, 6, false)}},
        {"another unit's cast keeps its cost and clears the mark",
         {{E::ItemUsed{0, 1, "scroll", 0, 0}},
          {E::StrategyUsed{2, "fire", {3, 2}, {}}},
          {E::StrategyUsed{0, "fire", {3, 2}, {}}}},
         {anim_step(AnimStep::ItemUse{"황충 · 화계서", 0, 1, 0, 0, true}),
          strategy("조운 · 화계", {}, "fire", 2, 2.0f, 6, false),
          strategy("황충 · 화계", {}, "fire", 0, 2.0f, 6, false)}},
        {"a later casting item marks its own user; a plain item marks nobody",
         {{E::ItemUsed{0, 0, "scroll", 0, 0}},
          {E::ItemUsed{2, 2, "scroll", 0, 0}},
          {E::ItemUsed{1, 1, "bean", 30, 0}},
          {E::StrategyUsed{0, "fire", {3, 2}, {}}},
          {E::StrategyUsed{2, "fire", {3, 2}, {}}}},
         {anim_step(AnimStep::ItemUse{"황충 · 화계서", 0, 0, 0, 0, true}),
          anim_step(AnimStep::ItemUse{"조운 · 화계서", 2, 2, 0, 0, true}),
          anim_step(AnimStep::ItemUse{"마초 · 콩", 1, 1, 30, 0, false}),
          strategy("황충 · 화계", {}, "fire", 0, 2.0f, 6, false),
          strategy("조운 · 화계", {}, "fire", 2, 2.0f, 6, false)}},
        {"an item the pack lacks is named by its id and casts nothing",
         {{E::ItemUsed{1, 0, "mystery", 0, 5}}},
         {anim_step(AnimStep::ItemUse{"마초 · mystery", 1, 0, 0, 5, false})}},
    });
}

// Both defeat reasons end in the same BattleEnd{false}, and an expired status keeps its unit but
// not its kind. The Korean particles follow the final sound of the word before them: 낙석 ends in a
// consonant and takes 을, 화계 in a vowel and takes 를.
TEST(BattleAnimConvert, CardsBannersAndNotices) {
    // Its one terrain entry makes the scene's step carry a TerrainMap, whereas the empty map of
    // the "talk" scene becomes no map at all.
    battle::Events terrain_event{{E::Drama{"duel", {{"hwang", "plain"}}}}};
    expect_steps({
        {"phase and weather banners",
         {{E::PhaseStart{battle::Side::Ally, 4}}, {E::WeatherChanged{battle::Weather::Rain}}},
         {anim_step(AnimStep::PhaseBanner{4, 20, battle::Side::Ally,
                                          banner("우군 페이즈", "제 4턴 / 20", 1.4f, 1)}),
          anim_step(AnimStep::WeatherBanner{battle::Weather::Rain,
                                            banner("날씨: 비", std::nullopt, 1.2f, 3, "weather_rain")})}},
        {"a level-up to level 1 with an mp gain",
         {{E::LevelUp{1, 1, 12, 3}}},
         {anim_step(AnimStep::LevelUp{AnimCard{1, "마초 레벨 업!", {"Lv 0 → 1", "병력 +12", "MP +3"}, 0}, 1,
                                      1, 12, 3})}},
        {"promotion by display names, ids when the pack lacks the class",
         {{E::Promoted{0, "spear", "halberd"}}, {E::Promoted{2, "spear", "lancer"}}},
         {anim_step(AnimStep::Promoted{AnimCard{0, "황충 전직!", {"창병 → 극병"}, 0}, "halberd", 0}),
          anim_step(AnimStep::Promoted{AnimCard{2, "조운 전직!", {"창병 → lancer"}, 0}, "lancer", 2})}},
        {"learned strategies take their object particle",
         {{E::Learned{0, "rockfall"}}, {E::Learned{2, "fire"}}},
         {anim_step(AnimStep::Learned{AnimCard{0, "새 책략", {"황충 낙석을 익혔다!"}, 0}}),
          anim_step(AnimStep::Learned{AnimCard{2, "새 책략", {"조운 화계를 익혔다!"}, 0}})}},
        {"treasure, dropped item and bonus",
         {{E::TreasureFound{0, std::nullopt, 300}},
          {E::TreasureFound{1, "sword", 0}},
          {E::ItemDropped{2, "bean"}},
          {E::BonusAchieved{150}}},
         {anim_step(AnimStep::Treasure{banner("금 300을 얻었다!", "황충이 보물을 찾았다", 1.6f, 4), 300}),
          anim_step(AnimStep::Treasure{banner("칼을 얻었다!", "마초가 보물을 찾았다", 1.6f, 4), 0}),
          anim_step(AnimStep::Notice{banner("콩을 얻었다!", "조운이 떨어뜨린 물건", 1.6f, 4)}),
          anim_step(AnimStep::Notice{banner("보너스 달성!", "승리하면 출진한 전원 경험치 +150", 1.8f, 4)})}},
        {"objective change",
         {{E::ObjectiveChanged{"성을 지켜라"}}},
         {anim_step(AnimStep::Notice{banner("목표 변경", "성을 지켜라", 2.0f, 3)})}},
        {"spawns take the first unit's side, an empty list the enemy's",
         {{E::Spawned{{3, 1}}}, {E::Spawned{{}}}},
         {anim_step(AnimStep::Spawn{{3, 1}, banner("원군 출현!", std::nullopt, 1.6f, 1)}),
          anim_step(AnimStep::Spawn{{}, banner("원군 출현!", std::nullopt, 1.6f, 2)})}},
        {"scenes, terrain, units and the end",
         {{E::Drama{"talk", {}}},
          terrain_event[0],
          {E::TerrainChanged{{6, 1}}},
          {E::Moved{0, {{2, 2}, {2, 3}}}},
          {E::Confused{1}},
          {E::StatusExpired{1, battle::StatusKind::Confused}},
          {E::Retreated{2}},
          {E::Victory{}},
          {E::Defeat{battle::DefeatReason::TurnLimit}},
          {E::Defeat{battle::DefeatReason::LordRetreated}}},
         {anim_step(AnimStep::Drama{"talk", std::nullopt}),
          anim_step(AnimStep::Drama{"duel", TerrainMap{{"hwang", "plain"}}}),
          anim_step(AnimStep::TerrainChange{{6, 1}}), anim_step(AnimStep::Move{0, {{2, 2}, {2, 3}}}),
          anim_step(AnimStep::Confused{1}), anim_step(AnimStep::StatusEnd{1}),
          anim_step(AnimStep::Retreat{2}), anim_step(AnimStep::BattleEnd{true}),
          anim_step(AnimStep::BattleEnd{false}), anim_step(AnimStep::BattleEnd{false})}},
    });
}

// Gold is named when it is above 0, or when there is no item to name. So no item with 0 gives "금
// 0을", while an item with 0 or -5 leaves the gold out.
TEST(BattleAnimConvert, TreasureTitles) {
    struct Row {
        std::optional<std::string_view> item;
        std::int64_t gold;
        const char* title;
    };
    // After a number the particle follows its spoken form: 300 is read 삼백 and 1 is read 일, both
    // ending in a consonant, so both take 을.
    const Row rows[] = {
        {std::nullopt, 300, "금 300을 얻었다!"},
        {std::nullopt, 0, "금 0을 얻었다!"},
        {"칼", 0, "칼을 얻었다!"},
        {"화계서", -5, "화계서를 얻었다!"},
        {"칼", 1, "칼과 금 1을 얻었다!"},
        {"화계서", 250, "화계서와 금 250을 얻었다!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(treasure_text(row.item, row.gold), row.title);
    }
}

// Replays are checked when read, but a hand-built list can still name a unit the battle does not have: the
// event is left out and nothing past the unit list is read.
TEST(BattleAnimConvert, EventsNamingUnitsPastTheListAreSkipped) {
    // The first index after the fixture's four units, which catches a bounds check that is off by
    // one.
    const std::uint64_t past = 4;
    // The largest 64-bit value; adding 1 to it wraps to 0, so a check that compares unit + 1 with
    // the size would let it through.
    const std::uint64_t huge = ~std::uint64_t{0};
    // One bad index drops the whole event, even beside good ones: the fire hitting units 1 and 4
    // gives no step for unit 1 either. The last event is valid and shows that conversion goes on
    // after the skipped ones.
    const battle::Events events{
        {E::Moved{past, {{0, 0}, {0, 1}}}},
        {E::Strike{0, huge, 10, 0, false}},
        {E::Strike{past, 0, 10, 0, false}},
        {E::StrategyUsed{past, "fire", {0, 0}, {}}},
        {E::StrategyUsed{0, "fire", {0, 0}, {hit(1, 5), hit(past, 5)}}},
        {E::ItemUsed{0, past, "bean", 10, 0}},
        {E::Regenerated{past, 1, 0, 0}},
        {E::Confused{huge}},
        {E::StatusExpired{past, battle::StatusKind::Confused}},
        {E::ExpGained{past, 3}},
        {E::LevelUp{past, 2, 1, 1}},
        {E::Promoted{past, "spear", "halberd"}},
        {E::Learned{past, "fire"}},
        {E::Retreated{past}},
        {E::Spawned{{3, past}}},
        {E::TreasureFound{past, std::nullopt, 10}},
        {E::ItemDropped{past, "bean"}},
        {E::ExpGained{1, 3}},
    };
    const auto steps =
        BattleAnim::from_events(events, test::anim_state(), test::anim_pack(), test::anim_fx());
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], anim_step(AnimStep::Exp{{{1, 3}}}));

    // The same kinds of step handed to visuals shorter than the state play out without touching anything.
    auto visuals = BattleVisuals::create(test::anim_state());
    // Leaves just index 0 valid, so the strike below has an attacker that exists and a target that
    // does not.
    visuals.units.resize(1);
    AnimRequests requests;
    BattleAnim anim;
    // Enqueued directly, so the checks made during conversion do not help here and playback has to
    // cope with the bad indices itself.
    anim.enqueue({anim_step(AnimStep::Strike{0, past, 50, 1, false, false}),
                  anim_step(AnimStep::Strategy{"x", {hit(past, 5)}, "fire", past, 0.6f, 2, true}),
                  anim_step(AnimStep::ItemUse{"x", past, past, 5, 5, false}),
                  anim_step(AnimStep::Regen{{{past, 1, 1, 1}}}), anim_step(AnimStep::Exp{{{past, 1}}}),
                  anim_step(AnimStep::Spawn{{past}, banner("원군 출현!", std::nullopt, 1.6f, 2)}),
                  anim_step(AnimStep::Retreat{past}), anim_step(AnimStep::Move{past, {{0, 0}, {1, 0}}})});
    // The cap of 100 frames, 25 seconds at 0.25 each, ends the loop if a step never finishes; the
    // idle check after it then fails instead of the test hanging.
    for (int frame = 0; frame < 100 && !anim.idle(); ++frame)
        anim.update(0.25f, false, visuals, test::anim_fx(), requests);
    EXPECT_TRUE(anim.idle());
    // No damage or gain text may be placed for a unit without a visual, and the list must not have
    // grown to make room for one.
    EXPECT_TRUE(visuals.texts.empty());
    EXPECT_EQ(visuals.units.size(), 1u);
}

}  // namespace
}  // namespace kestrel::game::battle_screen
