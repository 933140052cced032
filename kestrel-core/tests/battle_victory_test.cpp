/*
 * Checks how a battle is decided, from single questions about the units up to the full check at
 * the end of a turn. The first two tests ask reach_holds and condition_holds directly on a unit
 * list; the others go through EndCheck, whose check() runs check_end_of_turn on a small battle.
 * That check writes the outcome, the bonus mark and the gold into the battle state and appends
 * notices to a list. Since all of these persist, a test may call check() several times to follow a
 * battle over its turns, but a decided battle needs a new EndCheck.
 */
#include "kestrel/battle/victory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/variant/condition.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using variant::Condition;
using E = BattleEvent;

Outcome lost(DefeatReason r) {
    return {Outcome::Defeat{r}};
}

TEST(BattleVictory, ReachArea) {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b(pack, "......\n......\n......\n......");
    const auto p = b.add(Side::Player, {2, 2});
    const auto a = b.add(Side::Ally, {4, 1});
    b.unit(a).tag = "scout";
    const auto& units = b.state.units;
    struct Case {
        const char* name;
        std::optional<std::string> who;
        Pos pos;
        std::int32_t radius;
        std::optional<Pos> to;
        bool expected;
    };
    // The player stands at (2, 2) and the scout at (4, 1). Distance is counted in steps along rows
    // and columns: (3, 3) is 1 + 1 = 2 from the player, inside radius 2 but outside 1. The
    // rectangle from (2, 3) to (0, 2) covers x 0 to 2 and y 2 to 3 once its corners are sorted.
    const Case cases[] = {
        {"radius 0 is the tile itself", std::nullopt, {2, 2}, 0, std::nullopt, true},
        {"radius 0 next to it", std::nullopt, {2, 1}, 0, std::nullopt, false},
        {"Manhattan radius", std::nullopt, {3, 3}, 2, std::nullopt, true},
        {"diagonal needs radius 2", std::nullopt, {3, 3}, 1, std::nullopt, false},
        {"negative radius holds no tile", std::nullopt, {2, 2}, -1, std::nullopt, false},
        {"rectangle ignores radius", std::nullopt, {0, 0}, 0, Pos{3, 3}, true},
        {"rectangle corners either way round", std::nullopt, {2, 3}, 0, Pos{0, 2}, true},
        {"without who an ally does not count", std::nullopt, {4, 1}, 0, std::nullopt, false},
        {"who names the ally", "scout", {4, 1}, 0, std::nullopt, true},
        {"who names no unit there", "scout", {2, 2}, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reach_holds(units, c.who, c.pos.x, c.pos.y, c.radius, c.to), c.expected);
    }
    // The unit keeps its position when it retreats, so its state has to be tested as well as its
    // tile.
    b.unit(p).state = UnitState::Retreated;
    EXPECT_FALSE(reach_holds(b.state.units, std::nullopt, 2, 2, 0, std::nullopt)) << "only units on the map";
}

TEST(BattleVictory, Conditions) {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b(pack, "....\n....");
    b.add(Side::Player, {0, 0});
    const auto boss = b.add(Side::Enemy, {3, 0});
    // One enemy is both the named unit and the commander, so a single retreat below turns several
    // conditions at once.
    b.unit(boss).tag = "boss";
    b.unit(boss).commander = true;
    const auto hidden = b.add(Side::Enemy, {3, 1});
    b.unit(hidden).state = UnitState::Hidden;
    b.unit(hidden).tag = "wave";

    // Reads the units afresh on every call, so changes made between two checks are seen. k is the
    // number of turns that SurviveTurns is compared with; the other conditions here leave it at 0.
    const auto holds = [&](Condition c, std::uint32_t k = 0) { return condition_holds(b.state.units, c, k); };
    EXPECT_FALSE(holds({Condition::DefeatAll{}}));
    EXPECT_FALSE(holds({Condition::DefeatCommander{}}));
    EXPECT_FALSE(holds({Condition::DefeatUnit{"nobody"}})) << "a name with no unit is never defeated";
    EXPECT_FALSE(holds({Condition::SurviveTurns{5}}, 4));
    // The limit itself is enough: 5 turns survive 5, 4 do not.
    EXPECT_TRUE(holds({Condition::SurviveTurns{5}}, 5));

    b.unit(boss).state = UnitState::Retreated;
    EXPECT_TRUE(holds({Condition::DefeatAll{}})) << "enemies waiting hidden do not count";
    EXPECT_TRUE(holds({Condition::DefeatCommander{}}));
    EXPECT_TRUE(holds({Condition::DefeatUnit{"boss"}}));
    EXPECT_TRUE(holds({Condition::UnitRetreated{"boss"}}));
    // The same hidden unit is ignored when all enemies are counted but keeps a condition that
    // names it from holding. It counts as defeated only after it has really retreated.
    EXPECT_FALSE(holds({Condition::DefeatUnit{"wave"}})) << "a hidden unit is not defeated";
    b.unit(hidden).state = UnitState::Retreated;
    EXPECT_TRUE(holds({Condition::UnitRetreated{"wave"}}));
}

// A battle "b01" on a small map whose conditions each test sets.
struct EndCheck {
    // As in any class the members are set up in this order, so the pack precedes the builder and
    // the builder the ids. The two player units are added first; a later test removes the army by
    // erasing the first two entries.
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, "....\n...."};
    std::uint64_t hero = b.add(Side::Player, {0, 0});
    std::uint64_t friend_ = b.add(Side::Player, {1, 0});
    std::uint64_t ally = b.add(Side::Ally, {0, 1});
    std::uint64_t boss = b.add(Side::Enemy, {3, 0});
    Events events;

    EndCheck() {
        b.unit(boss).tag = "boss";
        auto& def = battle();
        def.victory = {{Condition::DefeatUnit{"boss"}}};
        // With no defeat condition, and no lord unless a test makes one, only the loss of all
        // player units can end the battle in defeat here.
        def.defeat = {};
        def.reward_gold = 50;
        // Fixed so that the level-ups a test expects from an amount of experience can be worked
        // out by hand.
        pack.rules.exp_per_level = 100;
        pack.rules.level_cap = 30;
    }
    pack::BattleDef& battle() { return pack.battles.at("b01"); }
    BattleState& state() { return b.state; }
    void check(std::uint32_t k = 0) { check_end_of_turn(b.state, pack, k, events); }
};

// Each row makes several endings true at once, and the expected outcome names the one that must be
// asked first.
TEST(BattleVictory, PrecedenceLordThenVictoryThenArmyThenDefeat) {
    struct Case {
        const char* name;
        bool lord_gone, boss_gone, army_gone, defeat_met;
        std::optional<Outcome> expected;
    };
    const Case cases[] = {
        {"nothing holds", false, false, false, false, std::nullopt},
        {"a lord's retreat beats a victory", true, true, false, false, lost(DefeatReason::LordRetreated)},
        {"victory beats the army's retreat", false, true, true, true, Outcome{Outcome::Victory{}}},
        {"the army beats a defeat condition", false, false, true, true, lost(DefeatReason::ArmyRetreated)},
        {"a defeat condition", false, false, false, true, lost(DefeatReason::Condition)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, because an outcome once set would stop any further check.
        EndCheck t;
        // SurviveTurns serves as a defeat condition here, so the turn number alone switches it: 3
        // meets it and 2 does not, whatever the units do.
        t.battle().defeat = {{Condition::SurviveTurns{3}}};
        if (c.lord_gone) {
            // Making the ally the lord leaves both player units in the field, so this row cannot
            // be confused with the army's retreat.
            t.b.unit(t.ally).lord = true;  // a lord of any side
            t.b.unit(t.ally).state = UnitState::Retreated;
        }
        if (c.boss_gone) t.b.unit(t.boss).state = UnitState::Retreated;
        if (c.army_gone) {
            t.b.unit(t.hero).state = UnitState::Retreated;
            t.b.unit(t.friend_).state = UnitState::Retreated;
        }
        t.check(c.defeat_met ? 3 : 2);
        EXPECT_EQ(t.state().outcome, c.expected);
    }
}

TEST(BattleVictory, ArmyRetreatedNeedsNoLordAndEveryPlayerUnitGone) {
    EndCheck t;
    t.b.unit(t.hero).state = UnitState::Retreated;
    t.b.unit(t.friend_).state = UnitState::Hidden;
    t.check();
    EXPECT_EQ(t.state().outcome, std::nullopt) << "a hidden player unit is still to come";

    t.b.unit(t.friend_).state = UnitState::Retreated;
    t.b.unit(t.friend_).lord = true;
    t.b.unit(t.friend_).state = UnitState::Active;
    t.check();
    // One player unit has retreated, but the lord is back on the map, so the battle goes on.
    EXPECT_EQ(t.state().outcome, std::nullopt);

    t.b.unit(t.friend_).state = UnitState::Retreated;
    t.check();
    EXPECT_EQ(t.state().outcome, lost(DefeatReason::LordRetreated)) << "with a lord, his retreat decides";

    EndCheck allies_fight;
    allies_fight.b.unit(allies_fight.hero).state = UnitState::Retreated;
    // The ally is still active, yet the battle is lost: allies do not stand in for the player's
    // army.
    allies_fight.b.unit(allies_fight.friend_).state = UnitState::Retreated;
    allies_fight.check();
    EXPECT_EQ(allies_fight.state().outcome, lost(DefeatReason::ArmyRetreated));
    EXPECT_EQ(allies_fight.events, (Events{{E::Defeat{DefeatReason::ArmyRetreated}}}));

    EndCheck no_army;
    // Erases hero and friend_, leaving the ally and the boss. "All player units have retreated"
    // would be trivially true of an empty set, so this case has to be ruled out separately.
    no_army.b.state.units.erase(no_army.b.state.units.begin(), no_army.b.state.units.begin() + 2);
    // Keeps each id equal to the unit's place in the list after the erase. The ids stored in
    // no_army were handed out before and are not updated.
    for (std::size_t i = 0; i < no_army.b.state.units.size(); ++i)
        no_army.b.state.units[i].id = i;
    no_army.check();
    EXPECT_EQ(no_army.state().outcome, std::nullopt) << "no player unit at all is not a retreat";
}

TEST(BattleVictory, BonusIsKeptOnceMetAndPaidAtVictory) {
    EndCheck t;
    // The condition, then the experience it pays, 150.
    t.battle().bonus = pack::BonusDef{{Condition::SurviveTurns{2}}, 150, "quick"};
    t.battle().outro = "outro";
    // 90 + 150 makes 240, which at 100 a level is two level-ups and explains the two notices
    // below.
    t.b.unit(t.hero).exp = 90;
    t.b.unit(t.friend_).state = UnitState::Retreated;
    t.check(1);
    EXPECT_FALSE(t.state().bonus_done);
    t.check(2);
    EXPECT_TRUE(t.state().bonus_done);
    // Meeting the bonus only records it; no experience is paid until the battle is won.
    EXPECT_EQ(t.events, (Events{{E::BonusAchieved{150}}}));
    t.check(3);
    EXPECT_EQ(t.events.size(), 1u) << "recorded once";

    t.events.clear();
    t.b.unit(t.boss).state = UnitState::Retreated;
    t.state().gold_found = 5;
    // With 0 turns the bonus condition would not hold if it were asked again. It is paid all the
    // same, because the mark set on turn 2 is kept.
    t.check(0);
    EXPECT_EQ(t.state().outcome, (Outcome{Outcome::Victory{}}));
    // 5 found in the battle plus the reward of 50.
    EXPECT_EQ(t.state().gold_found, 55);
    // The bonus goes to the player's units on the map only, then the victory and the closing scene.
    const Events expected{{E::ExpGained{t.hero, 150}},
                          {E::LevelUp{t.hero, 2, 10, 0}},
                          {E::LevelUp{t.hero, 3, 10, 0}},
                          {E::Victory{}},
                          {E::Drama{"outro", {}}}};
    EXPECT_EQ(t.events, expected);

    t.events.clear();
    // The boss is still gone, so a second look would pay the reward and the bonus again.
    t.check(9);
    EXPECT_TRUE(t.events.empty()) << "a decided battle is not checked again";
}

TEST(BattleVictory, VictoryAndBonusMetTogether) {
    EndCheck t;
    // The bonus asks for the same thing as the victory, so one check must record it before paying
    // it out; otherwise a bonus met on the last turn would be lost.
    t.battle().bonus = pack::BonusDef{{Condition::DefeatUnit{"boss"}}, 5, ""};
    t.battle().reward_gold = std::numeric_limits<std::int64_t>::max();
    // Adding the largest possible reward to 10 would overflow, so the sum stops at the maximum.
    t.state().gold_found = 10;
    t.b.unit(t.boss).state = UnitState::Retreated;
    t.check();
    EXPECT_EQ(t.state().gold_found, std::numeric_limits<std::int64_t>::max()) << "the reward saturates";
    // The order matters as much as the content: the bonus is recorded, then paid to each player
    // unit on the map, and the victory comes last.
    const Events expected{
        {E::BonusAchieved{5}}, {E::ExpGained{t.hero, 5}}, {E::ExpGained{t.friend_, 5}}, {E::Victory{}}};
    EXPECT_EQ(t.events, expected);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
