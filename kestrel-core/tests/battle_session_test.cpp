#include "kestrel/battle/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using E = BattleEvent;
using A = variant::EventAction;

struct Field {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, ".......\n.......\n......."};
    std::uint64_t hero = b.add(Side::Player, {0, 1});
    std::uint64_t foe = b.add(Side::Enemy, {6, 1});

    Field() {
        b.state.turn_limit = 30;
        b.unit(hero).hp = b.unit(hero).max_hp = 2000;  // outlives any strike
        pack.battles.at("b01").victory = {};
        pack.battles.at("b01").defeat = {};
    }
    // At the start of the battle's first player phase the pack's battle runs `actions`.
    void on_start(std::vector<A> actions) {
        pack.battles.at("b01").events.push_back(
            testing::event({variant::Trigger::TurnStart{1, Side::Player}}, std::move(actions)));
    }
};

template <class Kind>
bool has(const Events& events) {
    for (const auto& e : events)
        if (std::holds_alternative<Kind>(e.value)) return true;
    return false;
}

TEST(BattleSession, AMoveAloneIsUndoneAndAnythingElseKeepsIt) {
    Field f;
    Session s(f.b.state);
    const BattleState before = s.state();

    auto moved = s.execute(f.pack, Command{Command::Move{f.hero, {1, 1}}});
    ASSERT_TRUE(moved.has_value());
    ASSERT_EQ(moved->size(), 1u);
    EXPECT_TRUE(s.can_undo());
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.state(), before);
    EXPECT_FALSE(s.replay().has_value());
    EXPECT_FALSE(s.undo());

    // A refused command keeps the undo along with everything else.
    ASSERT_TRUE(s.execute(f.pack, Command{Command::Move{f.hero, {1, 1}}}));
    const BattleState after_move = s.state();
    const auto replay = s.replay();
    EXPECT_FALSE(s.execute(f.pack, Command{Command::Attack{f.hero, f.foe}}));
    EXPECT_EQ(s.state(), after_move);
    EXPECT_EQ(s.replay(), replay);
    EXPECT_TRUE(s.can_undo());

    // Any later command ends the chance.
    ASSERT_TRUE(s.execute(f.pack, Command{Command::Wait{f.hero}}));
    EXPECT_FALSE(s.can_undo());
}

TEST(BattleSession, TheReplayHoldsTheStateBeforeTheFirstUnshownCommand) {
    Field f;
    const std::uint64_t second = f.b.add(Side::Player, {0, 2});
    Session s(f.b.state);
    const BattleState before = s.state();

    auto first = s.execute(f.pack, Command{Command::Move{f.hero, {1, 1}}});
    auto then = s.execute(f.pack, Command{Command::Move{second, {1, 2}}}, false);
    ASSERT_TRUE(first && then);
    ASSERT_TRUE(s.replay().has_value());
    EXPECT_EQ(s.replay()->before, before);
    Events both = *first;
    both.insert(both.end(), then->begin(), then->end());
    EXPECT_EQ(s.replay()->events, both);

    s.settle();
    EXPECT_FALSE(s.replay().has_value());
    // While earlier events are still shown, no replay can start: the state before them is gone.
    ASSERT_TRUE(s.execute(f.pack, Command{Command::Wait{f.hero}}, false));
    EXPECT_FALSE(s.replay().has_value());
}

// Plays steps until the phase is no longer `side`'s, returning them.
std::vector<AiStep> play_phase(Session& s, const load::LoadedPack& pack, Side side) {
    std::vector<AiStep> steps;
    while (s.state().phase == side && !s.decided() && steps.size() < 50)
        steps.push_back(s.ai_step(pack));
    return steps;
}

TEST(BattleSession, TheComputerPlaysAUnitThenEndsThePhase) {
    Field f;
    f.b.state.phase = Side::Enemy;
    f.b.unit(f.foe).pos = {4, 1};  // a move and a strike away
    Session s(f.b.state);

    // The unit being played is named from its pick until its last command, so the screen can follow it.
    EXPECT_EQ(s.ai_unit(), std::nullopt);
    Session picked = s;
    EXPECT_EQ(picked.ai_step(f.pack), (AiStep{AiStep::Picked{f.foe}}));
    EXPECT_EQ(picked.ai_unit(), f.foe);
    while (picked.state().phase == Side::Enemy && picked.ai_unit())
        (void)picked.ai_step(f.pack);
    EXPECT_EQ(picked.ai_unit(), std::nullopt);

    const auto steps = play_phase(s, f.pack, Side::Enemy);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], (AiStep{AiStep::Picked{f.foe}}));
    const auto* move = std::get_if<AiStep::Acted>(&steps[1].value);
    const auto* strike = std::get_if<AiStep::Acted>(&steps[2].value);
    ASSERT_TRUE(move && strike);
    EXPECT_TRUE(has<E::Moved>(move->events));
    EXPECT_TRUE(has<E::Strike>(strike->events));
    const auto* end = std::get_if<AiStep::Acted>(&steps.back().value);
    ASSERT_TRUE(end);
    EXPECT_TRUE(has<E::PhaseStart>(end->events));
    EXPECT_EQ(s.state().phase, Side::Player);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace

// Puts a planner of the test's in place of the engine's.
struct AiPlannerSeam {
    template <class Planner>
    static AiStep ai_step(Session& s, const load::LoadedPack& pack, Planner&& plan) {
        return s.ai_step_planned(pack, std::forward<Planner>(plan));
    }
};

namespace {
namespace KESTREL_UNITY_ID {

// A planner gone wrong that plans one more move every time it is asked, of the first unit of the phase that
// has not moved: the unit being played keeps moving its side's units and never acts itself. The driver ends
// it with a wait on its third planning pass, and the phase still ends.
TEST(BattleSession, AUnitStillMovingOnTheThirdPlanningPassIsEndedAndThePhaseEnds) {
    Field f;
    f.b.state.phase = Side::Enemy;
    const std::uint64_t second = f.b.add(Side::Enemy, {6, 0});
    const std::uint64_t third = f.b.add(Side::Enemy, {6, 2});
    Session s(f.b.state);
    std::vector<std::uint64_t> asked;
    const auto keeps_moving = [&](const BattleState& state, const load::LoadedPack&, std::uint64_t unit,
                                  Scratch&) {
        asked.push_back(unit);
        for (const Unit& u : state.units)
            if (u.side == Side::Enemy && !u.moved)
                return std::vector<Command>{Command{Command::Move{u.id, {u.pos.x - 1, u.pos.y}}}};
        const Pos at = state.units[unit].pos;
        return std::vector<Command>{Command{Command::Move{unit, {at.x - 1, at.y}}}};
    };

    std::vector<AiStep> steps;
    while (s.state().phase == Side::Enemy && steps.size() < 50)
        steps.push_back(AiPlannerSeam::ai_step(s, f.pack, keeps_moving));
    ASSERT_GE(steps.size(), 4U);
    EXPECT_EQ(steps[0], (AiStep{AiStep::Picked{f.foe}}));
    for (std::size_t i : {1U, 2U}) {
        const auto* moved = std::get_if<AiStep::Acted>(&steps[i].value);
        ASSERT_TRUE(moved) << i;
        EXPECT_TRUE(has<E::Moved>(moved->events)) << i;
    }
    // The third pass asks no plan: the unit waits where its first move left it.
    EXPECT_EQ(std::vector<std::uint64_t>(asked.begin(), asked.begin() + 2),
              (std::vector<std::uint64_t>{f.foe, f.foe}));
    EXPECT_EQ(steps[3], (AiStep{AiStep::Acted{}}));
    EXPECT_EQ(std::ranges::count(asked, f.foe), 2);

    // Every unit was ended in its turn and the phase went to the player.
    EXPECT_EQ(s.state().phase, Side::Player);
    EXPECT_LT(steps.size(), 15U);
    const auto* end = std::get_if<AiStep::Acted>(&steps.back().value);
    ASSERT_TRUE(end);
    EXPECT_TRUE(has<E::PhaseStart>(end->events));
    EXPECT_EQ(s.state().units[f.foe].pos, (Pos{5, 1}));
    EXPECT_EQ(s.state().units[second].pos, (Pos{5, 0}));
    EXPECT_EQ(s.state().units[third].pos, (Pos{5, 2}));
    EXPECT_EQ(s.ai_unit(), std::nullopt);
}

TEST(BattleSession, UnitsWithAStatusAreLeftToThePhaseEnd) {
    Field f;
    f.b.state.phase = Side::Enemy;
    f.b.unit(f.foe).statuses.push_back({StatusKind::Confused, 2});
    Session s(f.b.state);

    const auto steps = play_phase(s, f.pack, Side::Enemy);
    ASSERT_EQ(steps.size(), 1u);
    const auto* end = std::get_if<AiStep::Acted>(&steps[0].value);
    ASSERT_TRUE(end);
    EXPECT_TRUE(has<E::PhaseStart>(end->events));
}

TEST(BattleSession, ADecidedBattleIsLeftAlone) {
    Field f;
    f.b.state.phase = Side::Enemy;
    f.b.state.outcome = Outcome{Outcome::Victory{}};
    Session s(f.b.state);
    EXPECT_EQ(s.ai_step(f.pack), (AiStep{AiStep::Decided{}}));
    EXPECT_EQ(s.state(), f.b.state);
}

TEST(BattleSession, ScenesAreHandedOverWithTheFlagsBothWays) {
    Field f;
    f.on_start({{A::SetFlag{"met", 1}}, {A::Drama{"talk"}}, {A::Drama{"after"}}});
    Session s(f.b.state);
    s.begin(f.pack);
    ASSERT_TRUE(s.scene_waiting());

    campaign::CampaignState campaign;
    campaign.flags["kept"] = 7;
    const auto talk = s.take_scene(campaign);
    ASSERT_TRUE(talk.has_value());
    EXPECT_EQ(talk->scene, "talk");
    EXPECT_EQ(campaign.flags.at("met"), 1);
    EXPECT_EQ(campaign.flags.at("kept"), 7);

    campaign.flags["answer"] = 2;
    s.scene_done(campaign);
    EXPECT_EQ(s.state().flags.at("answer"), 2);

    const auto after = s.take_scene(campaign);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->scene, "after");
    EXPECT_FALSE(s.take_scene(campaign).has_value());
}

TEST(BattleSession, ASnapshotResumesWithItsReplayWhileItsScenesWait) {
    Field f;
    f.b.unit(f.hero).officer = "hero";
    f.pack.scenes["duel"] = script::CompiledScene{
        "duel", {script::cmd::Duel{"hero", "rival", std::nullopt}, script::cmd::End{}}, {}};
    f.on_start({{A::Drama{"duel"}}});
    Session s(f.b.state);
    s.begin(f.pack);

    const SessionSnapshot saved = s.snapshot();
    ASSERT_TRUE(saved.replay.has_value());
    EXPECT_EQ(saved.pending_scenes, std::vector<std::string>{"duel"});
    Session back = Session::resume(saved);
    EXPECT_EQ(back.snapshot(), saved);
    // The scene comes back with the terrain its event carried, which the save does not hold.
    campaign::CampaignState campaign;
    const auto duel = back.take_scene(campaign);
    ASSERT_TRUE(duel.has_value());
    EXPECT_EQ(duel->terrain.at("hero"), "plain");
    // Once a scene of the replay has been handed over, showing the replay again would raise it twice.
    EXPECT_FALSE(back.snapshot().replay.has_value());

    struct Case {
        const char* name;
        SessionSnapshot changed;
    };
    std::vector<Case> cases = {
        {"another battle", saved}, {"another unit count", saved}, {"scene gone", saved}};
    cases[0].changed.replay->before.battle_id = "b02";
    cases[1].changed.replay->before.units.pop_back();
    cases[2].changed.pending_scenes.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Session dropped = Session::resume(c.changed);
        EXPECT_FALSE(dropped.replay().has_value());
        EXPECT_EQ(dropped.state(), saved.battle);
        EXPECT_EQ(dropped.snapshot().pending_scenes, c.changed.pending_scenes);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
