/*
 * Checks how a battle passes from phase to phase: statuses counting down, the weather draw,
 * regeneration, confusion, turn limits and the run through turns in which nobody can act. Most
 * tests build a small battle in the shared fixture, seed its random state, then call start_phase
 * directly or go through begin_battle and end_phase, and compare the whole event list and the
 * state left behind. Since the lists are compared entire, an event too many or in the wrong order
 * fails as surely as a missing one. Many cases also pin the random state afterwards, so an extra
 * or a missing draw shows up even when the outcome is the same.
 */
#include "kestrel/battle/phase.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/battle/triggered.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::event;
using testing::StateBuilder;
using variant::Condition;
using variant::EventAction;
using variant::Trigger;
using E = BattleEvent;

// The pack must stay declared before the builder, because members are initialised in declaration
// order and the builder is constructed from the pack. The T in the map is the forest tile at {1,
// 1}; the remaining tiles are dots.
struct Phases {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, "....\n.T..\n...."};
    Events events;

    Phases() {
        // Only clear weather can come up, so the weather adds no event to a battle that is already
        // clear. It still costs one draw in each player phase, which tests that pin the random
        // state have to count.
        pack.rules.weather = {100, 0, 0};
        pack.rules.confuse_morale = -1;  // no morale confusion unless a test asks for it
        auto& def = battle();
        // With victory conditions and events emptied, a battle ends or changes only through what
        // the test itself puts in.
        def.victory = {};
        def.events = {};
        b.state.turn_limit = 20;
    }
    // Returns a reference into the pack, so edits made through it are seen by the phase functions,
    // which are handed the same pack.
    pack::BattleDef& battle() { return pack.battles.at("b01"); }
    BattleState& state() { return b.state; }
    // Drops everything but the phase starts, for tests that care about whose phase came when and
    // not about what else happened on the way.
    std::vector<E> phase_starts() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (std::holds_alternative<E::PhaseStart>(e.value)) out.push_back(e);
        return out;
    }
};

TEST(BattlePhase, CountDownStatuses) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> turns;
        bool hold;
        std::vector<std::uint8_t> left;
        std::size_t expired;
    };
    // A count drops by one per phase and the status leaves at 0, so {5, 1, 2} becomes {4, 1} with
    // one expired. With hold set the count stops at 1: 4 still falls to 3, but 1 stays 1, and a
    // count already at 0 is lifted to 1 instead of expiring.
    const Case cases[] = {
        {"one phase off", {3}, false, {2}, 0},
        {"the last phase ends it", {1}, false, {}, 1},
        {"an empty count ends at once", {0}, false, {}, 1},
        {"order kept", {5, 1, 2}, false, {4, 1}, 1},
        {"held: running down but never out", {1}, true, {1}, 0},
        {"held from 0", {0}, true, {1}, 0},
        {"held from 4", {4}, true, {3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ActiveStatus> statuses;
        for (const auto t : c.turns)
            statuses.push_back({StatusKind::Confused, t});
        EXPECT_EQ(count_down_statuses(statuses, c.hold), c.expired);
        std::vector<std::uint8_t> left;
        for (const auto& s : statuses)
            left.push_back(s.turns);
        EXPECT_EQ(left, c.left);
    }
}

TEST(BattlePhase, Weather) {
    Phases t;
    // A negative chance counts as none, so the total here is 0. Rain therefore gives way to clear
    // weather, and the generator must not move, since there is nothing to draw from.
    t.pack.rules.weather = {0, 0, -5};
    t.state().weather = Weather::Rain;
    t.state().rng = Rng{9};
    roll_weather(t.state(), t.pack, t.events);
    EXPECT_EQ(t.state().weather, Weather::Clear);
    EXPECT_EQ(t.state().rng, Rng{9}) << "no chances: clear without a draw";
    EXPECT_EQ(t.events, (Events{{E::WeatherChanged{Weather::Clear}}}));

    // Each draw is below(total) against clear, then cloudy, then rain.
    t.pack.rules.weather = {1, 1, 2};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        t.state().rng = Rng{seed};
        // Starting each round from cloudy makes a cloudy draw the case without a change, which
        // must leave the event list empty.
        t.state().weather = Weather::Cloudy;
        t.events.clear();
        // A second generator with the same seed predicts the draw. The total is 1 + 1 + 2 = 4, so
        // 0 means clear, 1 cloudy, and 2 or 3 rain; comparing the generators afterwards proves
        // that exactly this one draw was made.
        Rng copy{seed};
        const auto x = copy.below(4);
        const Weather want = x < 1 ? Weather::Clear : x < 2 ? Weather::Cloudy : Weather::Rain;
        roll_weather(t.state(), t.pack, t.events);
        EXPECT_EQ(t.state().weather, want);
        EXPECT_EQ(t.state().rng, copy);
        EXPECT_EQ(t.events.empty(), want == Weather::Cloudy) << "an unchanged weather is not reported";
    }

    // Chances whose sum passes 32 bits still draw within it.
    const auto max = std::numeric_limits<std::int32_t>::max();
    // The true total is 6442450941. Cut to 32 bits it would be 2147483645, less than the first
    // share alone, and only clear weather could ever come up; seeing all three kinds rules that
    // out.
    t.pack.rules.weather = {max, max, max};
    std::vector<int> seen(3, 0);
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        t.state().rng = Rng{seed};
        roll_weather(t.state(), t.pack, t.events);
        ++seen[static_cast<std::size_t>(t.state().weather)];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST(BattlePhase, TurnsPassOverSidesWithoutUnits) {
    Phases t;
    const auto hero = t.b.add(Side::Player, {0, 0});
    t.b.add(Side::Enemy, {3, 2});
    // A mark left from before the battle must be gone once the first player phase starts.
    t.b.unit(hero).moved = true;
    t.events = begin_battle(t.state(), t.pack);
    EXPECT_EQ(t.events, (Events{{E::PhaseStart{Side::Player, 1}}}));
    EXPECT_FALSE(t.b.unit(hero).moved);

    t.events.clear();
    end_phase(t.state(), t.pack, t.events);
    EXPECT_EQ(t.state().phase, Side::Enemy) << "no ally phase without allies";
    // Ending the enemy phase closes the turn, so the player's next phase is already numbered 2.
    end_phase(t.state(), t.pack, t.events);
    EXPECT_EQ(t.phase_starts(),
              (std::vector<E>{{E::PhaseStart{Side::Enemy, 1}}, {E::PhaseStart{Side::Player, 2}}}));
    EXPECT_EQ(t.state().turn, 2u);
}

TEST(BattlePhase, AnEmptyPhaseStillRunsItsTurnStartEvents) {
    Phases t;
    t.b.add(Side::Player, {0, 0});
    t.b.add(Side::Enemy, {3, 2});
    const auto militia = t.b.add(Side::Ally, {1, 0});
    // The only ally is hidden, so at first the ally side has nobody who could act and its phase in
    // turn 1 is passed over.
    t.b.unit(militia).state = UnitState::Hidden;
    t.b.unit(militia).group = "militia";
    t.b.unit(militia).acted = true;
    // The event is bound to the ally phase of turn 2, a phase that would be skipped if its units
    // were counted before its turn-start events ran.
    t.battle().events = {event({Trigger::TurnStart{2, Side::Ally}}, {{EventAction::Spawn{"militia"}}})};
    t.events = begin_battle(t.state(), t.pack);
    // The first call goes from the player to the enemy in turn 1, the second on to the player in
    // turn 2. The third, made after the list is cleared, reaches the ally phase under test.
    end_phase(t.state(), t.pack, t.events);
    end_phase(t.state(), t.pack, t.events);
    t.events.clear();
    end_phase(t.state(), t.pack, t.events);
    // The spawn comes before the phase start: the event brings the unit in, and only then is it
    // settled that the side has a phase. The unit's old acted mark is cleared as well, so it can
    // act at once.
    EXPECT_EQ(t.events, (Events{{E::Spawned{{militia}}}, {E::PhaseStart{Side::Ally, 2}}}));
    EXPECT_EQ(t.state().phase, Side::Ally);
    EXPECT_FALSE(t.b.unit(militia).acted);
}

TEST(BattlePhase, TurnLimit) {
    Phases t;
    t.b.add(Side::Player, {0, 0});
    t.b.add(Side::Enemy, {3, 2});
    t.state().turn_limit = 1;
    t.events = begin_battle(t.state(), t.pack);
    end_phase(t.state(), t.pack, t.events);
    // The limit is judged when the enemy phase ends, not when the last turn begins, so the enemy
    // still gets its phase in turn 1.
    EXPECT_EQ(t.state().outcome, std::nullopt);
    end_phase(t.state(), t.pack, t.events);
    EXPECT_EQ(t.state().outcome, (Outcome{Outcome::Defeat{DefeatReason::TurnLimit}}));
    EXPECT_EQ(t.events.back(), (E{E::Defeat{DefeatReason::TurnLimit}}));
    // The counter stays at the limit, because the defeat is decided before the turn would be
    // advanced.
    EXPECT_EQ(t.state().turn, 1u);

    // Once an outcome stands, ending the phase or beginning the battle again must change nothing
    // and report nothing.
    const auto decided = t.state();
    t.events.clear();
    end_phase(t.state(), t.pack, t.events);
    EXPECT_TRUE(begin_battle(t.state(), t.pack).empty());
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(t.state(), decided);
}

TEST(BattlePhase, SurvivingTheLastTurnWinsIt) {
    Phases t;
    t.b.add(Side::Player, {0, 0});
    t.b.add(Side::Enemy, {3, 2});
    // The limit and the survival condition fall on the same turn, so the result depends on the
    // end-of-turn conditions being judged before the limit.
    t.state().turn_limit = 2;
    t.battle().victory = {{Condition::SurviveTurns{2}}};
    t.events = begin_battle(t.state(), t.pack);
    // Three calls lead from the player in turn 1 through enemy 1 and player 2 to enemy 2. The
    // fourth ends that phase and with it turn 2.
    for (int i = 0; i < 3; ++i)
        end_phase(t.state(), t.pack, t.events);
    EXPECT_EQ(t.state().outcome, std::nullopt) << "turn 2 is not over";
    end_phase(t.state(), t.pack, t.events);
    EXPECT_EQ(t.state().outcome, (Outcome{Outcome::Victory{}}));
}

TEST(BattlePhase, Regeneration) {
    Phases t;
    for (auto& terrain : t.pack.terrain) {
        if (terrain.id != "forest") continue;
        terrain.heal_hp = 10;
        terrain.heal_morale = 5;
    }
    pack::ItemDef charm;
    charm.id = "charm";
    charm.kind = pack::ItemKind::Accessory;
    charm.regen_hp = 5;
    charm.regen_morale = 3;
    t.pack.items["charm"] = charm;
    t.pack.classes.at("cavalry").mp_aura = true;

    const auto healer = t.b.add(Side::Player, {1, 1});  // forest
    t.b.unit(healer).hp = 50;
    t.b.unit(healer).morale = 90;
    t.b.unit(healer).equip.accessory = "charm";
    // An equipped id the pack doesn't know must simply add nothing; the amounts expected below
    // come from terrain, accessory and auras alone.
    t.b.unit(healer).equip.weapon = "not_in_pack";
    t.b.unit(healer).max_mp = 20;
    // This unit has the charm too but stands at its maxima, so it must not produce an event with
    // zero gains.
    const auto full = t.b.add(Side::Player, {3, 0});
    t.b.unit(full).morale = 100;
    t.b.unit(full).max_mp = 20;
    t.b.unit(full).mp = 20;
    // Two level-25 aura neighbours of the healer (one an enemy), and a retreated one.
    for (const Pos p : {Pos{1, 0}, Pos{0, 1}}) {
        const auto aura = t.b.add(p.x == 1 ? Side::Enemy : Side::Ally, p, "cavalry");
        t.b.unit(aura).level = 25;
        t.b.unit(aura).hp = t.b.unit(aura).max_hp;
        t.b.unit(aura).morale = 100;
    }
    // It stands right beside the healer, but a retreated unit's aura doesn't count; otherwise more
    // than 6 MP would come back.
    const auto gone = t.b.add(Side::Ally, {2, 1}, "cavalry");
    t.b.unit(gone).state = UnitState::Retreated;
    t.b.unit(full).equip.accessory = "charm";

    ASSERT_TRUE(start_phase(t.state(), t.pack, Side::Player, t.events));
    // Forest 10 % + charm 5 % of 100 hp; morale 5 + 3 but only up to 100; 3 + 3 MP.
    EXPECT_EQ(t.events, (Events{{E::PhaseStart{Side::Player, 1}}, {E::Regenerated{healer, 15, 6, 8}}}));
    EXPECT_EQ(t.b.unit(healer).hp, 65);
    EXPECT_EQ(t.b.unit(healer).mp, 6);
    EXPECT_EQ(t.b.unit(healer).morale, 98);

    t.events.clear();
    // Gains are reported as what was really added: hp 99 takes 1 of the 15 on offer, full MP takes
    // 0, and morale 98 takes 2 of 8.
    t.b.unit(healer).hp = 99;
    t.b.unit(healer).mp = 20;
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_EQ(t.events, (Events{{E::PhaseStart{Side::Player, 1}}, {E::Regenerated{healer, 1, 0, 2}}}))
        << "held to the maxima; the full unit reports nothing";
}

TEST(BattlePhase, RegenerationOfMoraleMayCureUnderTheOriginalRules) {
    Phases t;
    t.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
    for (auto& terrain : t.pack.terrain)
        if (terrain.id == "forest") terrain.heal_morale = 5;
    const auto u = t.b.add(Side::Player, {1, 1});
    t.b.unit(u).morale = 100;
    // The figures in these tests fit q as lead plus morale, here 250 + 100 = 350.
    t.b.unit(u).lead = 250;  // q above 299: cured without a draw
    t.b.unit(u).statuses = {{StatusKind::Confused, kStatusUntilCured}};
    const Rng before = t.state().rng;
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_EQ(t.events,
              (Events{{E::PhaseStart{Side::Player, 1}}, {E::StatusExpired{u, StatusKind::Confused}}}));
    EXPECT_FALSE(t.b.unit(u).has_status());
    Rng expected = before;
    // A single step accounts for everything drawn, so the cure itself cannot have used the
    // generator.
    expected.next();  // the weather
    EXPECT_EQ(t.state().rng, expected);
}

TEST(BattlePhase, LowMoraleConfusesUnderTheEngineRules) {
    Phases t;
    t.pack.rules.confuse_morale = 30;
    // Without weather chances no draw is spent on the weather, which leaves the seed's first roll
    // to the units.
    t.pack.rules.weather = {0, 0, 0};
    // Morale 31 is just above the line of 30: this unit must neither be confused nor cause a draw,
    // while 30 itself already counts as low.
    const auto steady = t.b.add(Side::Player, {0, 0});
    t.b.unit(steady).morale = 31;
    const auto shaky = t.b.add(Side::Player, {1, 0});
    t.b.unit(shaky).morale = 30;
    const auto broken = t.b.add(Side::Player, {2, 0});
    t.b.unit(broken).morale = 0;
    t.b.unit(broken).drop = "herb";
    const auto foe = t.b.add(Side::Enemy, {3, 2});
    t.b.unit(foe).morale = 0;

    // Seed 0's first percent roll is 88: not below 10.
    t.state().rng = Rng{0};
    // Guards the assumption the test is built on: if the generator's sequence ever changes, this
    // stops the test with a clear cause instead of a puzzling event list.
    ASSERT_EQ(Rng{0}.below(100), 88u);
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_FALSE(t.b.unit(shaky).has_status());
    // At 0 the chance is 100: confused without a draw, and at morale 0 with a status it retreats.
    const Events expected{{E::PhaseStart{Side::Player, 1}},
                          {E::Confused{broken}},
                          {E::Retreated{broken}},
                          {E::ItemDropped{broken, "herb"}}};
    EXPECT_EQ(t.events, expected);
    // The generator's state moves by kGamma per draw, so starting from 0 a single draw leaves
    // exactly kGamma.
    EXPECT_EQ(t.state().rng, (Rng{Rng::kGamma})) << "one draw, for the unit at 30";
    EXPECT_EQ(t.b.unit(foe).state, UnitState::Active) << "only the side whose phase starts";

    // A status runs down while morale stays at or below the line, and runs out above it.
    t.b.unit(shaky).statuses = {{StatusKind::Confused, 1}};
    t.events.clear();
    t.state().rng = Rng{0};
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_TRUE(t.b.unit(shaky).has_status());
    t.b.unit(shaky).morale = 31;
    t.events.clear();
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_EQ(t.events,
              (Events{{E::PhaseStart{Side::Player, 1}}, {E::StatusExpired{shaky, StatusKind::Confused}}}));
}

TEST(BattlePhase, ConfusionIsShakenOffUnderTheOriginalRules) {
    Phases t;
    t.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
    t.pack.rules.confuse_morale = 50;
    t.pack.rules.weather = {0, 0, 0};
    // The weather is off and this unit makes no attempt, so neither uses up a roll. The 88
    // therefore falls to the third unit, whose chance fits q / 3 = 90, and it is cured.
    const auto weak = t.b.add(Side::Player, {0, 0});
    t.b.unit(weak).morale = 1;
    t.b.unit(weak).lead = 1;  // q = 2: no attempt
    t.b.unit(weak).statuses = {{StatusKind::Confused, 4}};
    const auto calm = t.b.add(Side::Player, {1, 0});
    // Morale 20 lies below the line of 50 set above, which would put the unit at risk under the
    // engine's own rules.
    t.b.unit(calm).morale = 20;  // no morale confusion under these rules
    const auto trying = t.b.add(Side::Player, {2, 0});
    t.b.unit(trying).morale = 90;
    t.b.unit(trying).lead = 180;  // q = 270: cured below 90
    t.b.unit(trying).statuses = {{StatusKind::Confused, 4}};
    t.state().rng = Rng{0};  // the first roll is 88
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_EQ(t.events,
              (Events{{E::PhaseStart{Side::Player, 1}}, {E::StatusExpired{trying, StatusKind::Confused}}}));
    EXPECT_EQ(t.b.unit(weak).statuses, (std::vector<ActiveStatus>{{StatusKind::Confused, 4}}))
        << "no countdown";
    EXPECT_FALSE(t.b.unit(calm).has_status());
}

TEST(BattlePhase, AUnitOffTheMapRegeneratesNothing) {
    Phases t;
    t.pack.classes.at("cavalry").mp_aura = true;
    // The two units stand at the extreme x values. If the step to the right-hand neighbour wrapped
    // round, the largest value plus one would become the smallest, and the cavalry would pass for
    // an adjacent aura. There is no terrain under the unit either, so its missing hp and MP both
    // stay as they are.
    const auto edge = t.b.add(Side::Player, {std::numeric_limits<std::int32_t>::max(), 0});
    t.b.unit(edge).hp = 10;
    t.b.unit(edge).max_mp = 9;
    t.b.add(Side::Player, {std::numeric_limits<std::int32_t>::min(), 0}, "cavalry");
    ASSERT_TRUE(start_phase(t.state(), t.pack, Side::Player, t.events));
    EXPECT_EQ(t.events, (Events{{E::PhaseStart{Side::Player, 1}}}));
}

TEST(BattlePhase, MarksAreClearedForTheStartingSideOnly) {
    Phases t;
    const auto hero = t.b.add(Side::Player, {0, 0});
    const auto hidden = t.b.add(Side::Player, {1, 0});
    t.b.unit(hidden).state = UnitState::Hidden;
    const auto foe = t.b.add(Side::Enemy, {3, 2});
    // The enemy carries the same marks, to show that a player phase leaves the other side's marks
    // alone.
    for (const auto u : {hero, hidden, foe}) {
        t.b.unit(u).moved = true;
        t.b.unit(u).acted = true;
    }
    start_phase(t.state(), t.pack, Side::Player, t.events);
    EXPECT_FALSE(t.b.unit(hero).moved || t.b.unit(hero).acted);
    EXPECT_FALSE(t.b.unit(hidden).moved || t.b.unit(hidden).acted) << "whatever its state";
    EXPECT_TRUE(t.b.unit(foe).moved && t.b.unit(foe).acted);
}

// The turn loop as written, phase after phase, to hold the run-through of empty turns against.
void end_phase_turn_by_turn(BattleState& s, const load::LoadedPack& pack, Events& events) {
    while (!s.outcome) {
        if (s.phase == Side::Enemy) {
            // The order matters: conditions are judged first, then the limit, and only then does
            // the turn advance. A condition met on the last turn thus wins over the turn limit,
            // and the counter never passes the limit.
            check_end_of_turn(s, pack, s.turn, events);
            if (s.outcome) return;
            if (s.turn >= s.turn_limit) {
                s.outcome = Outcome{Outcome::Defeat{DefeatReason::TurnLimit}};
                events.push_back({E::Defeat{DefeatReason::TurnLimit}});
                return;
            }
            ++s.turn;
        }
        const Side next = s.phase == Side::Player ? Side::Ally
                          : s.phase == Side::Ally ? Side::Enemy
                                                  : Side::Player;
        if (start_phase(s, pack, next, events)) return;
    }
}

// Runs of weather changes told as their last one.
Events merge_weather(const Events& events) {
    Events out;
    for (const auto& e : events) {
        if (std::holds_alternative<E::WeatherChanged>(e.value) && !out.empty() &&
            std::holds_alternative<E::WeatherChanged>(out.back().value)) {
            out.back() = e;
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// Nobody on the map: a hidden player unit that never comes, a hidden boss; events at turns 9 and 12, a
// bonus after 5 turns and a defeat after 30.
struct EmptyField : Phases {
    EmptyField() {
        const auto reserve = b.add(Side::Player, {0, 0});
        b.unit(reserve).state = UnitState::Hidden;
        b.unit(reserve).group = "never";
        const auto boss = b.add(Side::Enemy, {3, 2});
        b.unit(boss).state = UnitState::Hidden;
        b.unit(boss).tag = "boss";
        auto& def = battle();
        def.victory = {{Condition::DefeatUnit{"boss"}}};
        def.defeat = {{Condition::SurviveTurns{30}}};
        def.bonus = pack::BonusDef{{Condition::SurviveTurns{5}}, 10, ""};
        def.events = {event({Trigger::TurnStart{9, Side::Player}}, {{EventAction::GiveGold{5}}}),
                      event({Trigger::TurnStart{12, Side::Enemy}}, {{EventAction::SetObjective{"late"}}})};
        b.state.turn_limit = 40;
        b.state.rng = Rng{123};
    }
};

TEST(BattlePhase, EmptyTurnsRunThroughAsTurnByTurn) {
    for (const bool one_weather : {true, false}) {
        SCOPED_TRACE(one_weather ? "one weather possible" : "three weathers");
        EmptyField fast;
        if (!one_weather) fast.pack.rules.weather = {2, 1, 1};
        EmptyField slow;
        // Both battles must run under the same weather chances, or their draws would drift apart.
        slow.pack = fast.pack;
        fast.events = begin_battle(fast.state(), fast.pack);
        // The first player phase is passed over by the same rules; the rest turn by turn.
        start_phase(slow.state(), slow.pack, Side::Player, slow.events);
        end_phase_turn_by_turn(slow.state(), slow.pack, slow.events);

        EXPECT_EQ(fast.state(), slow.state());
        EXPECT_EQ(fast.state().outcome, (Outcome{Outcome::Defeat{DefeatReason::Condition}}));
        EXPECT_EQ(fast.state().turn, 30u);
        EXPECT_EQ(fast.state().gold_found, 5);
        EXPECT_EQ(fast.state().objective, "late");
        // With a single possible weather the two event lists must match exactly. With three, the
        // quick run may report a stretch of changes as one, so both lists are reduced to the last
        // change of each run before comparing.
        if (one_weather)
            EXPECT_EQ(fast.events, slow.events);
        else
            EXPECT_EQ(merge_weather(fast.events), merge_weather(slow.events));
    }
}

TEST(BattlePhase, EmptyTurnsUpToTheLargestTurnLimit) {
    EmptyField t;
    t.battle().defeat = {};
    t.battle().events = {};
    t.pack.rules.weather = {1, 1, 1};
    // Stepping through 4294967295 turns one phase at a time would take billions of calls, so this
    // passes in reasonable time only if empty stretches are crossed in one go. It also holds the
    // counter to its largest value, where one more increment would wrap to 0.
    const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
    t.state().turn_limit = limit;
    t.events = begin_battle(t.state(), t.pack);
    EXPECT_EQ(t.state().outcome, (Outcome{Outcome::Defeat{DefeatReason::TurnLimit}}));
    EXPECT_EQ(t.state().turn, limit);
    Rng expected{123};
    // Although the turns are not played singly, the generator must end where that many separate
    // weather draws would have left it.
    expected.skip(limit);  // one weather draw in each turn's player phase
    EXPECT_EQ(t.state().rng, expected);
    // Weather reports for the stretches before turn 5, after it and the last turn; the bonus at turn 5.
    ASSERT_LE(t.events.size(), 8u);
    EXPECT_EQ(t.events.back(), (E{E::Defeat{DefeatReason::TurnLimit}}));
    t.events.pop_back();
    std::erase(t.events, E{E::BonusAchieved{10}});
    for (const auto& e : t.events)
        EXPECT_TRUE(std::holds_alternative<E::WeatherChanged>(e.value));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
