/*
 * Checks the whole plan the battle AI makes for one unit: nothing at all, or an optional Move
 * followed by an attack or a wait. The scenes are single rows of tiles, so the expected tiles can
 * be worked out by hand from a walk of 4 and a strike of 1. A test puts a mode, target, point, tag
 * or hp into the state and asks for a plan; nothing is carried out, so the same scene can be
 * changed and asked again. Victory and defeat conditions set in the pack's battle become the zones
 * that a player-side unit seeks or avoids.
 */
#include "kestrel/battle/ai/plan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle_ai_fixture.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::AiScene;
using C = Command;

// A scene in the enemy's phase; the pack's battle wins by nothing so that no zone appears unasked.
struct Plan : AiScene {
    explicit Plan(std::string_view rows, Side phase = Side::Enemy) : AiScene(rows) {
        // Units outside the phase's side get an empty plan, so tests of a player's unit have to
        // pass Side::Player.
        state().phase = phase;
        battle().victory = {};
    }
    // Tests add zones by editing the victory and defeat lists of this definition before they ask
    // for a plan.
    pack::BattleDef& battle() { return pack.battles.at("b01"); }
    std::vector<Command> plan(std::uint64_t unit) const { return ai_plan_unit(b.state, pack, unit); }
};

C move(std::uint64_t unit, Pos to) {
    return {C::Move{unit, to}};
}
C attack(std::uint64_t unit, std::uint64_t target) {
    return {C::Attack{unit, target}};
}
C wait(std::uint64_t unit) {
    return {C::Wait{unit}};
}

TEST(BattleAiPlan, OnlyUnitsThatMayActGetAPlan) {
    Plan p("....");
    const auto e = p.add(Side::Enemy, {3, 0});
    p.add(Side::Player, {0, 0});
    // The unit must have a plan to begin with; otherwise the empty plans below could have another
    // cause.
    ASSERT_FALSE(p.plan(e).empty());
    // `spoil` changes one thing that the plan depends on. Its lambdas capture nothing, which lets
    // them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*spoil)(BattleState&, Unit&);
    };
    const Case cases[] = {
        {"retreated", [](BattleState&, Unit& u) { u.state = UnitState::Retreated; }},
        {"hidden", [](BattleState&, Unit& u) { u.state = UnitState::Hidden; }},
        {"another side's phase", [](BattleState& s, Unit&) { s.phase = Side::Ally; }},
        {"acted", [](BattleState&, Unit& u) { u.acted = true; }},
        {"confused",
         [](BattleState&, Unit& u) {
             u.statuses = {{StatusKind::Confused, 255}};
         }},
        {"decided", [](BattleState& s, Unit&) { s.outcome = Outcome{Outcome::Victory{}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied for each case, so the changes do not add up and each empty plan has a single
        // cause.
        Plan q = p;
        c.spoil(q.state(), q.unit(e));
        EXPECT_TRUE(q.plan(e).empty());
    }
    // The scene has two units, and an id past them gives an empty plan rather than an error.
    EXPECT_TRUE(p.plan(9).empty()) << "no such unit";
}

TEST(BattleAiPlan, AggressiveEnemyWalksUpAndStrikes) {
    Plan p(".....");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {4, 0});
    // Three of its four steps bring it to the free tile next to the hero.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {1, 0}), attack(e, hero)}));

    // Out of reach it walks toward the foes and waits.
    Plan far(".........");
    const auto h2 = far.add(Side::Player, {0, 0});
    const auto e2 = far.add(Side::Enemy, {8, 0});
    (void)h2;
    // Four steps from x = 8 end at x = 4, from where the hero is still out of strike range.
    EXPECT_EQ(far.plan(e2), (std::vector<C>{move(e2, {4, 0}), wait(e2)}));
}

TEST(BattleAiPlan, OnlyThePlayersSideWeighsAnAttackAgainstItsWalk) {
    // The foe's defence leaves a hit of 1, and its own strike makes the tile next to it deadly: the
    // player's unit rather walks to the safe tile before it; an enemy takes any scored action.
    const auto scene = [](Side mine, Side theirs) {
        Plan p("......", mine);
        const auto me = p.add(mine, {0, 0});
        const auto foe = p.add(theirs, {3, 0});
        // On hold the foe does not walk, so its strike covers the tiles beside it: (2, 0), but not
        // (1, 0).
        p.unit(foe).ai = AiMode::Hold;
        p.unit(foe).lead = 139;
        p.unit(foe).hp = p.unit(foe).max_hp = 1000;
        return std::make_pair(p, std::make_pair(me, foe));
    };
    {
        auto [p, ids] = scene(Side::Player, Side::Enemy);
        EXPECT_EQ(p.plan(ids.first), (std::vector<C>{move(ids.first, {1, 0}), wait(ids.first)}));
    }
    {
        // With the sides swapped the same numbers give an attack, from the very tile that the
        // player's unit kept off.
        auto [p, ids] = scene(Side::Enemy, Side::Player);
        EXPECT_EQ(p.plan(ids.first),
                  (std::vector<C>{move(ids.first, {2, 0}), attack(ids.first, ids.second)}));
    }
}

TEST(BattleAiPlan, ModesThatNeverMoveOrNeverAct) {
    Plan p(".....");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {3, 0});
    // A unit's ai_target is matched against this tag.
    p.unit(hero).tag = "hero";

    p.unit(e).ai = AiMode::Hold;
    // The hero is three tiles off, near enough for a walk and a strike but not for a strike from
    // the unit's own tile.
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "hold never moves";
    p.unit(e).pos = {1, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{attack(e, hero)})) << "but strikes from its tile";

    p.unit(e).ai = AiMode::March;
    p.unit(e).ai_target = "hero";
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "march never acts, even next to its target";
    p.unit(e).pos = {4, 0};
    // Three steps lead to x = 1, the tile next to its target, and the plan still ends in a wait
    // and not in an attack.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {1, 0}), wait(e)})) << "it walks toward the target";
    p.unit(e).ai_target.reset();
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "without target or point it waits";
    // A point is a tile to stand on, so the unit ends on (2, 0) itself, whereas a target unit
    // stops it one tile short.
    p.unit(e).ai_pos = Pos{2, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {2, 0}), wait(e)})) << "its point when it can reach it";
}

TEST(BattleAiPlan, ModesThatFallBackToAggressive) {
    Plan p(".........");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {4, 0});
    // The aggressive plan is the yardstick for both fallbacks. The assertion on it makes sure that
    // they are compared with a real attack and not with a bare wait.
    const auto aggressive = p.plan(e);
    ASSERT_EQ(aggressive, (std::vector<C>{move(e, {1, 0}), attack(e, hero)}));
    p.unit(e).ai = AiMode::Advance;
    EXPECT_EQ(p.plan(e), aggressive) << "advance without a point";
    p.unit(e).ai = AiMode::Target;
    p.unit(e).ai_target = "gone";
    EXPECT_EQ(p.plan(e), aggressive) << "a target that no active unit carries";
}

TEST(BattleAiPlan, TargetModeIgnoresOtherFoes) {
    Plan p(".......");
    const auto near = p.add(Side::Player, {2, 0});
    const auto wanted = p.add(Side::Player, {6, 0});
    const auto e = p.add(Side::Enemy, {3, 0});
    p.unit(wanted).tag = "wanted";
    p.unit(e).ai = AiMode::Target;
    p.unit(e).ai_target = "wanted";
    // It passes up the foe beside it at x = 2 and walks two tiles to strike the one at x = 6.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {5, 0}), attack(e, wanted)}));
    p.unit(e).ai = AiMode::Aggressive;
    // The foe is already next to it, so the plan has no Move.
    EXPECT_EQ(p.plan(e), (std::vector<C>{attack(e, near)})) << "the same foe as aggressive";
}

TEST(BattleAiPlan, GuardStaysNearItsPoint) {
    // The hero's reach (walk 4, strike 1) ends at x = 5.
    Plan p("..............");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {13, 0});
    p.unit(e).ai = AiMode::Guard;
    p.unit(e).ai_pos = Pos{9, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {9, 0}), wait(e)})) << "4 tiles away: walks to the point";
    p.unit(e).pos = {10, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "within 3 and nothing to do: stays";
    p.unit(hero).pos = {7, 0};
    // (8, 0) is 1 from the point and next to the hero, so the unit may leave its place for it.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {8, 0}), attack(e, hero)}))
        << "a foe next to a tile within 3 of the point";
    p.unit(hero).pos = {2, 0};
    // x = 6 is exactly 3 from the point, which still counts as near, so the unit does not walk
    // back. The hero at x = 2 could be struck from x = 3, three steps away, but that tile lies
    // outside the guarded range.
    p.unit(e).pos = {6, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "(3, 0) lies 6 from the point";
}

TEST(BattleAiPlan, AdvanceWalksToItsPointAndFightsThere) {
    Plan p("............");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {11, 0});
    p.unit(e).ai = AiMode::Advance;
    p.unit(e).ai_pos = Pos{2, 0};
    // Nine tiles from its point, it takes its full four steps and waits.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {7, 0}), wait(e)})) << "far: steps toward the point";
    p.unit(e).pos = {5, 0};
    // x = 5 is exactly 3 from the point, which is near enough to fight. The strike comes from x =
    // 1, four steps away and 1 from the point.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {1, 0}), attack(e, hero)}))
        << "within 3: the best action near the point";
    p.unit(hero).pos = {11, 0};
    // The hero is now six tiles away, one more than walk and strike together, so the unit takes
    // the three steps to its point.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {2, 0}), wait(e)})) << "nothing to do: onto the point";
}

TEST(BattleAiPlan, FleeRunsFromTheFoes) {
    Plan p("..........");
    p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {3, 0});
    p.unit(e).ai = AiMode::Flee;
    // It spends all four steps on getting away, although the hero three tiles off could have been
    // struck.
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {7, 0}), wait(e)}));
}

TEST(BattleAiPlan, DefensiveActsOnlyWhereItSeesAFoe) {
    Plan p("..........");
    const auto hero = p.add(Side::Player, {0, 0});
    const auto e = p.add(Side::Enemy, {9, 0});
    p.unit(e).ai = AiMode::Defensive;
    // Nine tiles are more than walk 4 plus strike 1. From x = 4 the hero is within that reach, and
    // the same mode then attacks like an aggressive unit.
    EXPECT_EQ(p.plan(e), (std::vector<C>{wait(e)})) << "no foe within reach: stays";
    p.unit(e).pos = {4, 0};
    EXPECT_EQ(p.plan(e), (std::vector<C>{move(e, {1, 0}), attack(e, hero)}));
}

TEST(BattleAiPlan, PlayerSideUnitHeadsForGoalZones) {
    // A player-side unit that can reach a `reach` victory tile goes there and waits, a foe in range or
    // not; standing on it, it waits.
    Plan p(".......", Side::Player);
    const auto hero = p.add(Side::Player, {3, 0});
    const auto foe = p.add(Side::Enemy, {4, 0});
    // The foe stands beside the hero, so going to the goal means giving up an attack that needs no
    // walk.
    p.unit(foe).ai = AiMode::Hold;
    p.battle().victory = {
        variant::Condition{variant::Condition::Reach{std::nullopt, {0, 0}, 0, std::nullopt}}};
    EXPECT_EQ(p.plan(hero), (std::vector<C>{move(hero, {0, 0}), wait(hero)}));
    p.unit(hero).pos = {0, 0};
    EXPECT_EQ(p.plan(hero), (std::vector<C>{wait(hero)}));

    // A tile of a goal zone that also lies in an avoid zone is no goal, and is not walked onto.
    p.unit(hero).pos = {3, 0};
    // The same tile now both wins and loses, and avoiding it comes first. What the unit does
    // instead is left open: the check is that a Move, if the plan opens with one, does not end on
    // (0, 0).
    p.battle().defeat = {
        variant::Condition{variant::Condition::Reach{std::nullopt, {0, 0}, 0, std::nullopt}}};
    const auto plan = p.plan(hero);
    ASSERT_FALSE(plan.empty());
    if (const auto* m = std::get_if<C::Move>(&plan.front().value)) {
        EXPECT_NE(m->to, (Pos{0, 0}));
    }
}

TEST(BattleAiPlan, EveryTileAvoidedKeepsTheUnitInPlace) {
    Plan p("......", Side::Player);
    const auto hero = p.add(Side::Player, {2, 0});
    p.add(Side::Enemy, {5, 0});
    // Radius 9 around (2, 0) covers all six tiles, the unit's own included, so no walk would lead
    // out of the zone.
    p.battle().defeat = {
        variant::Condition{variant::Condition::Reach{std::nullopt, {2, 0}, 9, std::nullopt}}};
    EXPECT_EQ(p.plan(hero), (std::vector<C>{wait(hero)}));
}

TEST(BattleAiPlan, WoundedPlayerUnitSeeksHealing) {
    // The foe sits behind the river: walking toward it gets no closer, so a unit under half its hp
    // walks to the fort instead.
    Plan p("F....~.", Side::Player);
    const auto hero = p.add(Side::Player, {3, 0});
    p.add(Side::Enemy, {6, 0});
    // 40 of 100 is under half, and the fort is three steps away, within one walk.
    p.unit(hero).hp = 40;
    EXPECT_EQ(p.plan(hero), (std::vector<C>{move(hero, {0, 0}), wait(hero)}));
    p.unit(hero).hp = 60;
    EXPECT_EQ(p.plan(hero), (std::vector<C>{move(hero, {4, 0}), wait(hero)}))
        << "not wounded enough: as near the foe as the river lets it";
    // On a healing tile below three quarters it stays.
    p.unit(hero).pos = {0, 0};
    // 70 of 100 is too much to set out for healing, but on the fort the limit is three quarters. A
    // unit that came to heal thus does not leave as soon as it has passed half.
    p.unit(hero).hp = 70;
    EXPECT_EQ(p.plan(hero), (std::vector<C>{wait(hero)}));
}

TEST(BattleAiPlan, LordKeepsOutOfHarm) {
    // The foe walks to x <= 8 and strikes x <= 9 for 345, which a lord of 500 hp survives but will not
    // risk: it stays out of reach instead of walking toward its friend.
    Plan p("............", Side::Player);
    const auto lord = p.add(Side::Player, {10, 0});
    p.add(Side::Player, {0, 0});
    p.add(Side::Enemy, {4, 0});
    p.unit(lord).hp = p.unit(lord).max_hp = 500;
    p.unit(lord).lord = true;
    // x = 10 is the first tile past the foe's reach, so waiting is enough to stay out of it.
    EXPECT_EQ(p.plan(lord), (std::vector<C>{wait(lord)}));
    p.unit(lord).lord = false;
    // 345 would not finish 500 hp, so an ordinary unit accepts the danger. Four steps end at x =
    // 6; x = 5, next to the foe, would take five, so there is no attack.
    EXPECT_EQ(p.plan(lord), (std::vector<C>{move(lord, {6, 0}), wait(lord)})) << "a plain unit walks on";
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
