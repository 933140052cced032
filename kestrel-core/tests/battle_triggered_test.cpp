/*
 * Exercises scripted battle events in two halves: first which events fire, by flags, triggers,
 * stage and order, and then what each action does to the battle. Most tests build a Scripted,
 * whose run() sends the event list of battle "b01" through a whole pass, while act() applies a
 * single action with no event or trigger around it. Both append their notices to one shared list,
 * so a test clears it before checking a later step alone. Effects are read back from the battle
 * state, which also carries over from one call to the next within a test.
 */
#include "kestrel/battle/triggered.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::event;
using testing::StateBuilder;
using variant::Comparison;
using variant::EventAction;
using variant::FlagCond;
using variant::Trigger;
using A = EventAction;
using E = BattleEvent;

// Tiles are stored row by row as indices into terrain_ids: on a map 4 wide, (1, 1) is entry 5. An
// x beyond the width would read a cell of the next row, so callers must pass a cell on the map.
std::string terrain_id_at(const BattleState& s, std::int32_t x, std::int32_t y) {
    return s.map.terrain_ids.at(s.map.tiles.at(static_cast<std::size_t>(x + y * s.map.width)));
}

FlagCond flag_is(std::string name, std::int64_t value) {
    return {std::move(name), Comparison::Eq, value};
}

// A reach trigger that holds while the player's unit stands at (0, 0).
Trigger at_start() {
    // Without a named unit any player unit counts, and radius 0 with no second corner narrows the
    // area to one tile.
    return {Trigger::Reach{std::nullopt, {0, 0}, 0, std::nullopt}};
}

// Members are initialised in declaration order: the pack must come before the builder that takes
// it, and the builder before the unit ids it hands out. The two units start in opposite corners of
// a 4 by 3 map, so neither is next to the other until a test moves one.
struct Scripted {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, "....\n....\n...."};
    std::uint64_t hero = b.add(Side::Player, {0, 0});
    std::uint64_t foe = b.add(Side::Enemy, {3, 2});
    Events events;

    Scripted() {
        b.unit(foe).tag = "foe";
        // Without victory conditions of its own the battle cannot be won by the units a test makes
        // retreat; a victory has to come from an event action.
        pack.battles.at("b01").victory = {};
        // AiRetreatAndLevels relies on this cap when it raises a unit from level 28 by 5.
        pack.rules.level_cap = 30;
    }
    // Hands out the pack's own list, so an assignment replaces the events for the next run(). The
    // fired marks live in the battle state and are not reset by it.
    std::vector<pack::EventDef>& defs() { return pack.battles.at("b01").events; }
    BattleState& state() { return b.state; }
    // Without a side this is the pass made after a command; with one it is the start of that
    // side's turn. With start_only set, only turn start triggers are considered.
    void run(std::optional<Side> side = std::nullopt, bool start_only = false) {
        run_triggered_events(b.state, pack, b.state.turn, side, start_only, events);
    }
    void act(EventAction a) { run_event_action(b.state, pack, a, events); }
};

TEST(BattleTriggered, FlagTests) {
    Scripted s;
    s.state().flags = {{"f", 1}, {"g", 0}};
    // "g" is in both maps with different values: the battle's 0 must hide the campaign's 7, so
    // being present decides, not being non-zero.
    s.state().start_flags = {{"g", 7}, {"camp", 3}};
    EXPECT_EQ(flag_value(s.state(), "g"), 0) << "the battle's own value first";
    EXPECT_EQ(flag_value(s.state(), "camp"), 3) << "then the campaign's at the start";
    EXPECT_EQ(flag_value(s.state(), "none"), 0);

    struct Case {
        const char* name;
        // All conditions of "when" must hold. "unless" blocks only when it is not empty and all of
        // its conditions hold, so an empty list on either side lets the event through.
        std::vector<FlagCond> when, unless;
        bool expected;
    };
    const Case cases[] = {
        {"nothing asked", {}, {}, true},
        {"when holds", {flag_is("f", 1), flag_is("camp", 3)}, {}, true},
        {"one when fails", {flag_is("f", 1), flag_is("camp", 4)}, {}, false},
        {"ordering tests",
         {{"f", Comparison::Ge, 1}, {"camp", Comparison::Lt, 4}, {"g", Comparison::Le, 0}},
         {},
         true},
        {"unless blocks when all hold", {}, {flag_is("f", 1), flag_is("camp", 3)}, false},
        {"unless with one failing lets it through", {}, {flag_is("f", 1), flag_is("camp", 9)}, true},
        {"a failing when beats an unless", {flag_is("f", 2)}, {flag_is("f", 9)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flags_hold(s.state(), c.when, c.unless), c.expected);
    }
}

TEST(BattleTriggered, EventsEnablingOneAnotherFireInOneCall) {
    Scripted s;
    // The dependent event is listed first on purpose. It is skipped while "f" reads 0, the second
    // event then sets "f" to 1, and the same call has to come back to the first one.
    auto later = event(at_start(), {{A::SetObjective{"second"}}});
    later.when = {flag_is("f", 1)};
    s.defs() = {later, event(at_start(), {{A::SetObjective{"first"}}, {A::SetFlag{"f", 1}}})};
    s.run();
    EXPECT_EQ(s.events, (Events{{E::ObjectiveChanged{"first"}}, {E::ObjectiveChanged{"second"}}}));
    // The fired marks follow the order of the definitions, not the order in which the events ran.
    EXPECT_EQ(s.state().fired, (std::vector<bool>{true, true}));
}

TEST(BattleTriggered, RepeatingEventsFireOncePerCall) {
    Scripted s;
    // The last argument tells whether the event fires only once: false repeats, true does not.
    s.defs() = {event(at_start(), {{A::GiveGold{1}}}, false), event(at_start(), {{A::GiveGold{10}}}, true)};
    s.run();
    s.run();
    // A reach trigger is also tested at a turn start, so this third call pays too: 3 times 1 plus
    // once 10 makes 13.
    s.run(Side::Player);
    EXPECT_EQ(s.state().gold_found, 13) << "the repeating event once per call, the other once in all";
    s.b.unit(s.hero).pos = {1, 0};
    s.run();
    EXPECT_EQ(s.state().gold_found, 13) << "not while its trigger is false";
}

TEST(BattleTriggered, StageAndStartOnly) {
    Scripted s;
    auto staged = event(at_start(), {{A::GiveGold{1}}}, false);
    // An event with a stage fires only while the battle is at that stage. The other event names
    // none and still fires at stage 2 below.
    staged.stage = 2;
    s.defs() = {staged, event({Trigger::TurnStart{1, Side::Enemy}}, {{A::GiveGold{100}}}, false)};
    s.run();
    EXPECT_EQ(s.state().gold_found, 0) << "stage 0 is not 2; a turn start needs a side";
    s.state().stage = 2;
    // The turn start trigger matches both turn 1 and the enemy side and pays 100; the staged event
    // would hold as well, but start_only keeps it out.
    s.run(Side::Enemy, true);
    EXPECT_EQ(s.state().gold_found, 100) << "start only: the reach event waits";
    s.run(Side::Player);
    EXPECT_EQ(s.state().gold_found, 101) << "the enemy's turn start is not the player's";
    s.state().turn = 2;
    // Only the reach event pays here, 101 to 102, since the other trigger names turn 1.
    s.run(Side::Enemy);
    EXPECT_EQ(s.state().gold_found, 102) << "turn 1 is over";
}

TEST(BattleTriggered, Triggers) {
    Scripted s;
    // The ally stands at (2, 2), right beside the foe at (3, 2), while the player's unit is still
    // far away. This separates a trigger that names no unit from one that names the ally.
    const auto ally = s.b.add(Side::Ally, {2, 2});
    s.b.unit(ally).tag = "ally";
    const auto w1 = s.b.add(Side::Enemy, {0, 2});
    const auto w2 = s.b.add(Side::Enemy, {1, 2});
    // Both units share one name, so the defeat checks below have to look at the two of them
    // together.
    for (const auto w : {w1, w2}) {
        s.b.unit(w).group = "wave";
        s.b.unit(w).tag = "wave";
        s.b.unit(w).state = UnitState::Hidden;
    }
    s.b.unit(s.foe).hp = 49;

    // Tells whether a trigger holds by the gold its event pays. The event repeats, because each
    // call puts a new definition in the same place and a mark left by the previous one must not
    // stop it.
    const auto fires = [&](Trigger t) {
        s.defs() = {event(std::move(t), {{A::GiveGold{1}}}, false)};
        const auto before = s.state().gold_found;
        s.run();
        return s.state().gold_found != before;
    };
    EXPECT_TRUE(fires({Trigger::HpBelow{"foe", 50}})) << "49 of 100 is below 50 %";
    // The comparison is strict: 49 % is not below 49 %.
    EXPECT_FALSE(fires({Trigger::HpBelow{"foe", 49}}));
    EXPECT_FALSE(fires({Trigger::Adjacent{std::nullopt, "foe"}})) << "the ally next to it is no player";
    // (3, 1) is one step from the foe at (3, 2), so an unnamed first unit now finds a player.
    s.b.unit(s.hero).pos = {3, 1};
    EXPECT_TRUE(fires({Trigger::Adjacent{std::nullopt, "foe"}}));
    EXPECT_TRUE(fires({Trigger::Adjacent{"ally", "foe"}}));
    EXPECT_FALSE(fires({Trigger::Adjacent{"foe", "foe"}})) << "never next to itself";
    EXPECT_FALSE(fires({Trigger::UnitDefeated{"wave"}})) << "still hidden";
    s.b.unit(w1).state = UnitState::Retreated;
    // One of the two has retreated but the other still waits hidden, so the name as a whole is not
    // defeated yet.
    EXPECT_FALSE(fires({Trigger::UnitDefeated{"wave"}}));
    s.b.unit(w2).state = UnitState::Retreated;
    EXPECT_TRUE(fires({Trigger::UnitDefeated{"wave"}}));
    // A name that no unit carries must not count as defeated just because nobody is left under it.
    EXPECT_FALSE(fires({Trigger::UnitDefeated{"nobody"}}));
    EXPECT_FALSE(fires({Trigger::TurnStart{1, Side::Player}})) << "never after a command";
    // With a second corner the area is the rectangle from (0, 0) to (3, 2), here the whole map,
    // and radius 0 no longer limits it.
    EXPECT_TRUE(fires({Trigger::Reach{"ally", {0, 0}, 0, Pos{3, 2}}}));
}

TEST(BattleTriggered, ALordsRetreatEndsTheBattleBeforeAnyEvent) {
    Scripted s;
    s.b.unit(s.hero).lord = true;
    s.b.unit(s.hero).state = UnitState::Retreated;
    s.defs() = {event({Trigger::UnitDefeated{"foe"}}, {{A::Victory{}}})};
    // The foe is gone too, so the victory event would fire if events were looked at first. The
    // lord's retreat has to be decided before them.
    s.b.unit(s.foe).state = UnitState::Retreated;
    s.run();
    EXPECT_EQ(s.state().outcome, (Outcome{Outcome::Defeat{DefeatReason::LordRetreated}}));
    EXPECT_EQ(s.events, (Events{{E::Defeat{DefeatReason::LordRetreated}}}));
    // The list of marks is still empty, which shows that the pass stopped before it handled any
    // event.
    EXPECT_TRUE(s.state().fired.empty());
}

TEST(BattleTriggered, ActionsAfterTheDecisionStillRun) {
    Scripted s;
    s.defs() = {event(at_start(), {{A::Defeat{}}, {A::GiveGold{100}}, {A::Victory{}}}),
                event(at_start(), {{A::GiveGold{1}}})};
    s.run();
    EXPECT_EQ(s.state().outcome, (Outcome{Outcome::Defeat{DefeatReason::Event}}));
    EXPECT_EQ(s.state().gold_found, 100) << "the rest of the event runs, the next event does not";
    // The Victory action after the Defeat neither changes the outcome nor adds a notice: the first
    // decision stands.
    EXPECT_EQ(s.events, (Events{{E::Defeat{DefeatReason::Event}}}));
}

TEST(BattleTriggered, SpawnTakesTheNearestFreeTile) {
    Scripted s;
    s.b.unit(s.hero).pos = {1, 0};
    // Three units planned on the hero's tile.
    std::vector<std::uint64_t> wave;
    for (int i = 0; i < 3; ++i) {
        const auto w = s.b.add(Side::Enemy, {1, 0});
        s.b.unit(w).state = UnitState::Hidden;
        s.b.unit(w).group = "wave";
        wave.push_back(w);
    }
    // Without this the third unit would go to (1, 1), the last free tile at distance 1.
    s.b.unit(wave[2]).class_ = "missing";
    const auto other = s.b.add(Side::Enemy, {2, 2});
    s.b.unit(other).state = UnitState::Hidden;
    s.b.unit(other).group = "other";
    s.act({A::Spawn{"wave"}});
    // The planned tile (1, 0) is taken by the hero. (0, 0), (2, 0) and (1, 1) are all one step
    // away, and row 0 comes before row 1.
    EXPECT_EQ(s.b.unit(wave[0]).pos, (Pos{0, 0})) << "of the nearest, the smaller y, then the smaller x";
    EXPECT_EQ(s.b.unit(wave[1]).pos, (Pos{2, 0})) << "the first one placed holds its tile";
    EXPECT_EQ(s.b.unit(wave[0]).state, UnitState::Active);
    EXPECT_EQ(s.b.unit(wave[2]).state, UnitState::Hidden) << "a class the pack lacks cannot be placed";
    EXPECT_EQ(s.b.unit(other).state, UnitState::Hidden);
    // One notice lists all units placed, in the order they were placed, and leaves out the one
    // that stayed behind.
    EXPECT_EQ(s.events, (Events{{E::Spawned{{wave[0], wave[1]}}}}));

    s.events.clear();
    // The two units already on the map are not placed again, and the third still has no usable
    // class.
    s.act({A::Spawn{"wave"}});
    s.act({A::Spawn{"nobody"}});
    EXPECT_TRUE(s.events.empty()) << "nothing spawned, no event";
}

TEST(BattleTriggered, SpawnWithoutRoomLeavesTheUnitHidden) {
    load::LoadedPack pack = testing::battle_pack();
    // There are only two cells: the hero holds the first, and the second cannot take the unit.
    StateBuilder b(pack, ".~");
    b.add(Side::Player, {0, 0});
    const auto w = b.add(Side::Enemy, {0, 0});
    b.unit(w).state = UnitState::Hidden;
    b.unit(w).group = "wave";
    Events events;
    run_event_action(b.state, pack, {A::Spawn{"wave"}}, events);
    EXPECT_EQ(b.unit(w).state, UnitState::Hidden);
    EXPECT_TRUE(events.empty());
}

TEST(BattleTriggered, AiRetreatAndLevels) {
    Scripted s;
    const auto hidden = s.b.add(Side::Enemy, {1, 1});
    // The hidden unit shares the tag, so every action below addresses both and shows where a
    // hidden unit is treated differently.
    s.b.unit(hidden).tag = "foe";
    s.b.unit(hidden).state = UnitState::Hidden;
    s.b.unit(s.foe).drop = "herb";
    // A leftover target, to show that SetAi replaces the old orders as a whole and does not merge
    // them.
    s.b.unit(s.foe).ai_target = "old";

    s.act({A::SetAi{"foe", AiMode::Guard, std::nullopt, std::nullopt}});
    EXPECT_EQ(s.b.unit(s.foe).ai, AiMode::Guard);
    EXPECT_EQ(s.b.unit(s.foe).ai_pos, (Pos{3, 2})) << "guards the tile it stands on";
    EXPECT_EQ(s.b.unit(s.foe).ai_target, std::nullopt);
    EXPECT_EQ(s.b.unit(hidden).ai_pos, (Pos{1, 1}));
    s.act({A::SetAi{"foe", AiMode::Target, "hero", std::nullopt}});
    // The tile guarded before is dropped, because this action gives a target and no tile.
    EXPECT_EQ(s.b.unit(s.foe).ai_pos, std::nullopt);
    EXPECT_EQ(s.b.unit(s.foe).ai_target, "hero");
    s.act({A::SetAi{"foe", AiMode::Guard, std::nullopt, Pos{0, 2}}});
    // A tile given by the action wins over the one the unit stands on.
    EXPECT_EQ(s.b.unit(s.foe).ai_pos, (Pos{0, 2}));

    // Setting the level by hand leaves hp alone. The action must therefore bring hp to 390, the
    // value for 29 levels above the first, and not add two levels' worth. 28 + 5 would be 33,
    // hence the cap applies.
    s.b.unit(s.foe).level = 28;
    s.act({A::LevelUp{"foe", 5}});
    EXPECT_EQ(s.b.unit(s.foe).level, 30u) << "stops at the cap";
    EXPECT_EQ(s.b.unit(hidden).level, 6u) << "hidden units grow too";
    EXPECT_EQ(s.b.unit(s.foe).hp, 100 + 10 * 29) << "on the map its hp grows with the maximum";
    s.events.clear();

    s.act({A::Retreat{"foe"}});
    EXPECT_EQ(s.b.unit(s.foe).state, UnitState::Retreated);
    EXPECT_EQ(s.b.unit(hidden).state, UnitState::Retreated);
    EXPECT_TRUE(s.state().items_found.empty()) << "a forced retreat drops nothing";
    // Both units retreat, but only the one that stood on the map is reported.
    EXPECT_EQ(s.events, (Events{{E::Retreated{s.foe}}}));

    s.events.clear();
    s.act({A::LevelUp{"foe", 1}});
    s.act({A::Retreat{"foe"}});
    EXPECT_TRUE(s.events.empty()) << "retreated units neither grow nor retreat again";
}

TEST(BattleTriggered, GiftsFlagsStageAndObjective) {
    Scripted s;
    // A gift's id is not looked up in the pack; it is recorded as it stands.
    s.act({A::GiveItem{"not_in_pack"}});
    s.act({A::GiveItem{"herb"}});
    s.act({A::GiveGold{std::numeric_limits<std::int64_t>::max()}});
    // The sum would overflow, so it stays at the largest value.
    s.act({A::GiveGold{10}});
    s.act({A::SetFlag{"f", -4}});
    s.act({A::SetStage{3}});
    EXPECT_EQ(s.state().items_found, (std::vector<std::string>{"not_in_pack", "herb"}));
    EXPECT_EQ(s.state().gold_found, std::numeric_limits<std::int64_t>::max());
    // A negative gift takes gold away, and the total may drop below zero: the largest value plus
    // the smallest is -1.
    s.act({A::GiveGold{std::numeric_limits<std::int64_t>::min()}});
    EXPECT_EQ(s.state().gold_found, -1);
    EXPECT_EQ(s.state().flags, (FlagMap{{"f", -4}}));
    EXPECT_EQ(s.state().stage, 3u);
    // Gifts, flags and the stage change silently; of the actions in this test only the objective
    // leaves a notice.
    EXPECT_TRUE(s.events.empty());
    s.act({A::SetObjective{"Hold"}});
    EXPECT_EQ(s.state().objective, "Hold");
    EXPECT_EQ(s.events, (Events{{E::ObjectiveChanged{"Hold"}}}));
}

TEST(BattleTriggered, SetTerrain) {
    Scripted s;
    // One cell has two pictures with another cell's between them, so the test sees that both go
    // and that the neighbour's stays.
    s.state().map_images = {{{1, 1}, "old"}, {{2, 1}, "keep"}, {{1, 1}, "older"}};
    s.act({A::SetTerrain{{1, 1}, "forest", "bridge"}});
    EXPECT_EQ(terrain_id_at(s.state(), 1, 1), "forest");
    // The new picture is added at the end, not put in the place of an old one.
    EXPECT_EQ(s.state().map_images, (std::vector<MapImage>{{{2, 1}, "keep"}, {{1, 1}, "bridge"}}));
    // Changing terrain without naming a picture removes the one the cell had.
    s.act({A::SetTerrain{{2, 1}, "plain", std::nullopt}});
    EXPECT_EQ(s.state().map_images, (std::vector<MapImage>{{{1, 1}, "bridge"}}));
    EXPECT_EQ(s.events, (Events{{E::TerrainChanged{{1, 1}}}, {E::TerrainChanged{{2, 1}}}}));

    // A full copy of the state, so that a partial change, such as a new picture on old terrain,
    // would show.
    const auto before = s.state();
    s.events.clear();
    s.act({A::SetTerrain{{1, 1}, "lava", "x"}});
    // On a map 4 wide, (4, 0) would work out to entry 4, which is the valid cell (0, 1). Each
    // coordinate therefore has to be checked by itself, not just the computed index.
    s.act({A::SetTerrain{{4, 0}, "forest", "x"}});
    s.act({A::SetTerrain{{-1, 0}, "forest", "x"}});
    EXPECT_EQ(s.state(), before) << "unknown terrain or a cell off the map changes nothing";
    EXPECT_TRUE(s.events.empty());
}

TEST(BattleTriggered, Halve) {
    Scripted s;
    const auto ally = s.b.add(Side::Ally, {1, 0});
    s.b.unit(s.hero).hp = 1;
    s.b.unit(ally).hp = 77;
    s.b.unit(s.foe).hp = 90;
    // Halving rounds down, 77 to 38, and hp is then kept at 1 or more, so the hero's 1 does not
    // become 0.
    s.act({A::Halve{Side::Ally, variant::HalveStat::Hp}});
    EXPECT_EQ(s.b.unit(s.hero).hp, 1) << "never below 1";
    EXPECT_EQ(s.b.unit(ally).hp, 38) << "the ally side names the player's camp";
    EXPECT_EQ(s.b.unit(s.foe).hp, 90);
    EXPECT_TRUE(s.events.empty());

    // Original formulas: halved morale below 30 may confuse (the roll decides), and a confused unit at
    // morale 0 retreats with its drop.
    s.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
    // Morale has no lower limit of 1 as hp has: 1 halves to 0, which together with the confusion
    // makes the unit retreat.
    s.b.unit(s.foe).morale = 1;
    s.b.unit(s.foe).statuses = {{StatusKind::Confused, 3}};
    s.b.unit(s.foe).drop = "herb";
    s.act({A::Halve{Side::Enemy, variant::HalveStat::Morale}});
    EXPECT_EQ(s.b.unit(s.foe).state, UnitState::Retreated);
    EXPECT_EQ(s.state().items_found, (std::vector<std::string>{"herb"}));
    // Other notices may come first, depending on the roll, so only the last two are compared. The
    // size check keeps the index below from going under zero.
    ASSERT_GE(s.events.size(), 2u);
    EXPECT_EQ(s.events[s.events.size() - 2], (E{E::Retreated{s.foe}}));
    EXPECT_EQ(s.events.back(), (E{E::ItemDropped{s.foe, "herb"}}));
}

TEST(BattleTriggered, WhenAndFlatten) {
    Scripted s;
    // Set only in the campaign's flags, so the conditions must fall back to them.
    s.state().start_flags = {{"met", 1}};
    const std::vector<EventAction> actions{
        {A::GiveGold{1}},
        {A::When{{flag_is("met", 1)},
                 {},
                 {{A::GiveGold{2}}, {A::When{{flag_is("x", 1)}, {}, {{A::GiveGold{4}}}}}}}},
        {A::When{{}, {flag_is("met", 1)}, {{A::GiveGold{8}}}}},
    };
    for (const auto& a : actions)
        s.act(a);
    // 1 from the plain gift and 2 from the first block. The inner block needs "x", which is unset,
    // and the last one is blocked by its "unless".
    EXPECT_EQ(s.state().gold_found, 3);

    // Each block stays in the list itself, followed by its contents if its conditions hold. With
    // -1 for anything that is not a gift, the order is gift 1, block, gift 2, inner block, last
    // block.
    const auto flat = flatten_active_actions(s.state(), actions);
    std::vector<std::int64_t> seen;
    for (const auto& a : flat)
        seen.push_back(std::holds_alternative<A::GiveGold>(a.value) ? std::get<A::GiveGold>(a.value).amount
                                                                    : -1);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, -1, 2, -1, -1}));
}

TEST(BattleTriggered, DramaCarriesTheTerrainOfDuels) {
    Scripted s;
    // The scene names its fighters by officer id, so the unit needs this id for its terrain to be
    // found.
    s.b.unit(s.hero).officer = "hero";
    s.pack.scenes["clash"] = script::CompiledScene{
        "clash", {script::cmd::Duel{"hero", "rival", std::nullopt}, script::cmd::End{}}, {}};
    s.act({A::Drama{"clash"}});
    s.act({A::Drama{"talk"}});
    // The hero stands on plain at (0, 0), and that goes along with the scene's name. A scene
    // without such a duel has an empty list.
    EXPECT_EQ(s.events, (Events{{E::Drama{"clash", {{"hero", "plain"}}}}, {E::Drama{"talk", {}}}}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
