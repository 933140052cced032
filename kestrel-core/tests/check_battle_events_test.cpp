// Conditions, events, groups, stages, treasures, reward and scenes of a battle.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check_fixture.hpp"
#include "kestrel/check/battle.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;
using variant::Condition;
using variant::EventAction;
using variant::Trigger;
using A = EventAction;

// Only check_battle runs here, on a fresh PackCheck, so diagnostics holds nothing from other check
// steps. The id must name a battle of the pack, because the result of find is dereferenced at
// once.
Findings battle_findings(const load::LoadedPack& pack, std::string_view id) {
    PackCheck check(pack);
    check_battle(check, pack.battles.find(id)->second);
    return check.diagnostics;
}

// One table row. The change gets the pack as well as the battle because some rows edit scenes that
// the battle plays. The expected list is compared whole, so a missing or extra finding fails the
// row, and a finding reported twice must be listed twice.
struct Case {
    std::string name;
    std::function<void(load::LoadedPack&, pack::BattleDef&)> change;
    Findings expected;
};

// Runs the rows independently: a fresh clean pack per row keeps one row's damage out of the next.
// EXPECT_EQ lets the later rows run after a failure, and the trace puts the row's name into the
// failure message.
void run_cases(std::string_view battle, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = clean_pack();
        // The battle reference points into the same pack that is checked on the next line, so
        // edits to either argument are seen there. A battle id missing from the fixture throws out
        // of at.
        c.change(pack, pack.battles.at(std::string(battle)));
        EXPECT_EQ(battle_findings(pack, battle), c.expected);
    }
}

// Start of the context string of b01's findings; rows append the part concerned, such as "
// victory" or " event #2".
const std::string kB = "battle b01";

// Sets the trigger and actions only. Other fields, such as the stage, keep their defaults, so an
// event built here adds no stage finding unless a row sets one.
pack::EventDef event(Trigger trigger, std::vector<EventAction> actions) {
    pack::EventDef e;
    e.trigger = std::move(trigger);
    e.actions = std::move(actions);
    return e;
}

// The start of player turn n. The value is not checked here, so rows can pass 0 or a turn past the
// limit.
Trigger turn(std::uint32_t n) {
    return {Trigger::TurnStart{n, variant::Side::Player}};
}

// Wraps actions in a When so that tables can nest them inline. The calls in these tests pass the
// actions alone, which leaves the conditions empty.
A when(std::vector<EventAction> actions, std::vector<variant::FlagCond> conds = {}) {
    return {A::When{std::move(conds), {}, std::move(actions)}};
}

// Pins the walk order that findings about nested actions depend on: a When comes before its own
// contents, and those come before its next sibling.
TEST(FlattenEventActions, PreOrderThroughNestedWhens) {
    std::vector<EventAction> actions{
        {A::GiveGold{1}},
        when({{A::GiveGold{2}}, when({{A::GiveGold{3}}}), {A::GiveGold{4}}}),
        when({}),
        {A::GiveGold{5}},
    };
    // Gold amounts identify the actions and -1 marks a When. The walk gives 1, the outer When
    // (-1), 2, the inner When (-1), 3, 4, the empty When (-1) and 5: eight entries, with an empty
    // When still listed itself.
    std::vector<std::int64_t> seen;
    // The result holds pointers into the actions vector, so that vector must outlive it and must
    // not grow or shrink while the pointers are in use.
    auto flat = flatten_event_actions(actions);
    for (const auto* a : flat)
        seen.push_back(std::holds_alternative<A::GiveGold>(a->value) ? std::get<A::GiveGold>(a->value).amount
                                                                     : -1);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, -1, 2, -1, 3, 4, -1, 5}));
    EXPECT_EQ(flat.front(), &actions.front());  // no copies
    EXPECT_TRUE(flatten_event_actions({}).empty());
}

// Both helpers return pairs of a field label and the unit name written there. The label opens the
// message about a name that matches nothing, as in "target `nobody` matches no unit tag", so
// renaming a label changes the findings below.
TEST(UnitRefs, TriggersAndSetAi) {
    EXPECT_TRUE(trigger_unit_refs(turn(1)).empty());
    EXPECT_EQ(trigger_unit_refs({Trigger::HpBelow{"x", 50}}), (std::vector<UnitRef>{{"target", "x"}}));
    // A Reach without a unit name restricts nothing to one unit, so there is no name to look up
    // and the list stays empty.
    EXPECT_TRUE(trigger_unit_refs({Trigger::Reach{std::nullopt, {0, 0}, 1, std::nullopt}}).empty());
    EXPECT_EQ(trigger_unit_refs({Trigger::Adjacent{"a1", "b1"}}),
              (std::vector<UnitRef>{{"a", "a1"}, {"b", "b1"}}));
    // A missing first unit is left out instead of giving an empty name, and the second keeps its
    // label `b`.
    EXPECT_EQ(trigger_unit_refs({Trigger::Adjacent{std::nullopt, "b1"}}),
              (std::vector<UnitRef>{{"b", "b1"}}));
    A::SetAi set{"t", variant::AiMode::Target, "u", std::nullopt};
    EXPECT_EQ(set_ai_unit_refs(set), (std::vector<UnitRef>{{"target", "t"}, {"ai_target", "u"}}));
}

// Victory, defeat and bonus conditions go through the same kinds of checks; the list they stand in
// shows up only in the context string.
TEST(CheckBattleEvents, Conditions) {
    run_cases("b01",
              {
                  {"references, reach and turns of one list",
                   [](auto&, pack::BattleDef& b) {
                       // The map is 6x4, so columns run 0 to 5 and rows 0 to 3. The single Reach
                       // yields five findings: the unknown name, both positions, the negative
                       // radius, and a radius given together with `to`. With turn_limit 20,
                       // surviving 0 turns is an error, 20 passes and 21 draws the warning. `boss`
                       // is known to the battle, so the last condition is silent.
                       b.victory = {{Condition::DefeatAll{}},
                                    {Condition::DefeatUnit{"nobody"}},
                                    {Condition::Reach{"nobody", {-1, 9}, -1, map::Pos{7, 7}}},
                                    {Condition::SurviveTurns{0}},
                                    {Condition::SurviveTurns{20}},
                                    {Condition::SurviveTurns{21}},
                                    {Condition::DefeatCommander{}},
                                    {Condition::UnitRetreated{"boss"}}};
                   },
                   {error(kB + " victory",
                          "target `nobody` matches no unit tag, officer of this battle or player officer"),
                    error(kB + " victory",
                          "who `nobody` matches no unit tag, officer of this battle or player officer"),
                    error(kB + " victory", "position [-1, 9] is outside the map"),
                    error(kB + " victory", "position [7, 7] is outside the map"),
                    error(kB + " victory", "radius must not be negative"),
                    error(kB + " victory", "a reach with `to` is a rectangle and takes no radius"),
                    error(kB + " victory", "survive_turns needs at least 1 turn"),
                    warning(kB + " victory", "survive_turns 21 can never be met: turn_limit is 20")}},
                  {"defeat and bonus lists",
                   [](auto&, pack::BattleDef& b) {
                       // Valid on purpose: [5, 3] is the last tile of the map, no unit is named,
                       // and a radius of 2 is allowed because there is no `to`.
                       b.defeat.push_back({Condition::Reach{std::nullopt, {5, 3}, 2, std::nullopt}});
                       // Built in place: g++ 12's release build misreads moving the variant in as a read of
                       // an unset alternative.
                       b.defeat.emplace_back().value = Condition::DefeatUnit{"friend"};  // an army officer
                       // Only this condition produces a finding, so the row also shows that the
                       // two defeat entries above are accepted. The clean b01 must keep its bonus,
                       // since it is dereferenced here.
                       b.bonus->condition = {Condition::UnitRetreated{"ghost"}};
                   },
                   {error(kB + " bonus",
                          "target `ghost` matches no unit tag, officer of this battle or player officer")}},
                  {"every enemy held back in a group, none a commander",
                   [](auto&, pack::BattleDef& b) {
                       // A unit with a group waits for a spawn, so moving both enemies into `late`
                       // leaves none on the map at the start. The defeat_all finding comes from
                       // the clean battle's own victory list; the row adds just defeat_commander,
                       // which fails because units[0] loses its commander flag.
                       b.units[0].group = "late";
                       b.units[0].commander = false;
                       b.units[1].group = "late";
                       b.victory.push_back({Condition::DefeatCommander{}});
                   },
                   {error(kB + " victory", "defeat_all, but no enemy unit starts on the map"),
                    error(kB + " victory", "defeat_commander, but no enemy unit is a commander")}},
              });
}

// A battle can be won through its victory list or through an event's Victory action, and the error
// appears only when both are absent.
TEST(CheckBattleEvents, Winnability) {
    run_cases("b02", {
                         {"no victory and no enemy",
                          [](auto&, pack::BattleDef& b) {
                              b.victory.clear();
                              // Switching the only enemy to the ally side triggers the separate
                              // warning; it is reported in addition to the missing victory, not
                              // instead of it.
                              b.units[0].side = variant::Side::Ally;
                          },
                          {error("battle b02", "no victory condition and no event grants victory"),
                           warning("battle b02", "has no enemy units")}},
                         {"a victory action nested in a when",
                          [](auto&, pack::BattleDef& b) {
                              // With the list emptied, the nested action is the sole way to win,
                              // so an empty result proves that it was found.
                              b.victory.clear();
                              // std::get throws unless the first action of b02's second event is a
                              // When, so the fixture has to keep that shape.
                              auto& nested = std::get<A::When>(b.events[1].actions[0].value);
                              // Victory ends up two levels deep, a When inside the existing When,
                              // so a search that looked one level down would still report the
                              // battle as unwinnable.
                              nested.actions.push_back(when({{A::Victory{}}}));
                          },
                          {}},
                     });
}

// The list replaces b01's events, so the numbers in the messages are 1-based positions in this
// list; inserting a row shifts every number after it.
TEST(CheckBattleEvents, Triggers) {
    run_cases("b01",
              {
                  {"every trigger row",
                   [](auto&, pack::BattleDef& b) {
                       // A harmless filler action. It keeps the "has no actions" warning to event
                       // #1, the one event left empty on purpose.
                       A gold{A::GiveGold{1}};
                       // Limits are tested on both sides. With turn_limit 20, turn 0 is an error,
                       // 20 is silent and 21 warns; hp_below rejects 0 and 101 but takes 100.
                       // Column 6 is the first one off the 6-wide map. Event #7 names one unit
                       // only and is fine. The last event spawns `late`, because replacing the
                       // events drops the clean battle's spawn and its group would otherwise be
                       // reported as never appearing.
                       b.events = {
                           event({Trigger::UnitDefeated{"nobody"}}, {}),
                           event(turn(0), {gold}),
                           event(turn(21), {gold}),
                           event(turn(20), {gold}),
                           event({Trigger::Reach{"nobody", {6, 0}, 2, map::Pos{0, 9}}}, {gold}),
                           event({Trigger::Adjacent{"boss", "boss"}}, {gold}),
                           event({Trigger::Adjacent{std::nullopt, "boss"}}, {gold}),
                           event({Trigger::HpBelow{"boss", 0}}, {gold}),
                           event({Trigger::HpBelow{"boss", 101}}, {gold}),
                           event({Trigger::HpBelow{"boss", 100}}, {gold}),
                           event(turn(1), {{A::Spawn{"late"}}}),
                       };
                   },
                   {error(kB + " event #1",
                          "target `nobody` matches no unit tag, officer of this battle or player officer"),
                    warning(kB + " event #1", "has no actions"),
                    error(kB + " event #2", "turn_start needs a turn of at least 1"),
                    warning(kB + " event #3", "turn 21 is after turn_limit 20; it never fires"),
                    error(kB + " event #5",
                          "who `nobody` matches no unit tag, officer of this battle or player officer"),
                    error(kB + " event #5", "position [6, 0] is outside the map"),
                    error(kB + " event #5", "position [0, 9] is outside the map"),
                    error(kB + " event #5", "a reach with `to` is a rectangle and takes no radius"),
                    warning(kB + " event #6", "adjacent trigger names the same unit twice"),
                    error(kB + " event #8", "hp_below pct must be within 1..=100"),
                    error(kB + " event #9", "hp_below pct must be within 1..=100")}},
              });
}

// One event holds all the actions, so the order of the findings follows the order of the actions,
// including those inside a When.
TEST(CheckBattleEvents, Actions) {
    run_cases(
        "b01",
        {
            {"every action row, nested ones in walk order",
             [](auto&, pack::BattleDef& b) {
                 using variant::AiMode;
                 // Appended after the three clean events, hence event #4. The repeated `ghosts`
                 // error followed by the empty When warning shows nested actions being checked in
                 // place. One action can give several findings: level_up reports its target and
                 // then the 0 levels. March is satisfied by a target or a position, advance needs
                 // the position. Blank text counts as missing for the flag and the objective. The
                 // image `tiles/lava.png` fails on its dot while `tiles/flood` passes, and Halve
                 // and Defeat report nothing.
                 b.events.push_back(
                     event(turn(4), {
                                        {A::Spawn{"ghosts"}},
                                        when({{A::Spawn{"ghosts"}}, when({})}),
                                        {A::Retreat{"nobody"}},
                                        {A::LevelUp{"nobody", 0}},
                                        {A::Drama{"nowhere"}},
                                        {A::SetAi{"nobody", AiMode::Target, "nobody", map::Pos{9, 9}}},
                                        {A::SetAi{"boss", AiMode::Advance, std::nullopt, std::nullopt}},
                                        {A::SetAi{"boss", AiMode::March, std::nullopt, std::nullopt}},
                                        {A::SetAi{"boss", AiMode::March, "hero", std::nullopt}},
                                        {A::SetAi{"boss", AiMode::Advance, std::nullopt, map::Pos{1, 1}}},
                                        {A::GiveItem{"nothing"}},
                                        {A::SetFlag{" ", 1}},
                                        {A::SetTerrain{{9, 9}, "lava", "tiles/lava.png"}},
                                        {A::SetTerrain{{1, 1}, "water", "tiles/flood"}},
                                        {A::SetObjective{"  "}},
                                        {A::Halve{}},
                                        {A::Defeat{}},
                                    }));
             },
             {error(kB + " event #4", "spawns group `ghosts`, but no unit belongs to it"),
              error(kB + " event #4", "spawns group `ghosts`, but no unit belongs to it"),
              warning(kB + " event #4", "has a `when` action without actions"),
              error(kB + " event #4",
                    "target `nobody` matches no unit tag, officer of this battle or player officer"),
              error(kB + " event #4",
                    "target `nobody` matches no unit tag, officer of this battle or player officer"),
              warning(kB + " event #4", "level_up by 0 levels does nothing"),
              error(kB + " event #4", "plays unknown scene `nowhere`"),
              error(kB + " event #4",
                    "target `nobody` matches no unit tag, officer of this battle or player officer"),
              error(kB + " event #4",
                    "ai_target `nobody` matches no unit tag, officer of this battle or player officer"),
              error(kB + " event #4", "position [9, 9] is outside the map"),
              warning(
                  kB + " event #4",
                  "set_ai to `advance` without an ai_pos clears the destination; the unit then behaves as "
                  "`aggressive`"),
              warning(kB + " event #4",
                      "set_ai to `march` without ai_target or ai_pos has nowhere to go; the unit waits"),
              error(kB + " event #4", "gives unknown item `nothing`"),
              error(kB + " event #4", "set_flag needs a flag name"),
              error(kB + " event #4", "set_terrain to unknown terrain `lava`"),
              error(kB + " event #4", "position [9, 9] is outside the map"),
              error(kB + " event #4",
                    "map image `tiles/lava.png` must be a media key: `/`-separated parts of letters, digits, "
                    "`_` and `-`"),
              error(kB + " event #4", "set_objective with an empty text")}},
        });
}

// Groups and stages are judged over the whole battle: the spawns and set_stage actions of all
// events are gathered, and then the units and events that depend on them are compared with the
// result.
TEST(CheckBattleEvents, GroupsAndStages) {
    run_cases("b01",
              {
                  {"a group no event spawns; stages no event reaches",
                   [](auto&, pack::BattleDef& b) {
                       // The first action of event #1 is the spawn of `late`. The event must hold
                       // another action after it, or the "has no actions" warning would join the
                       // expected list.
                       b.events[0].actions.erase(b.events[0].actions.begin());
                       // Copied by value because push_back may reallocate the units while a
                       // reference into them is held. Although this unit comes last in the list,
                       // `alpha` is reported before `late`, so groups come out in name order and
                       // not in unit order.
                       auto extra = b.units[2];
                       extra.group = "alpha";
                       extra.pos = {4, 0};
                       b.units.push_back(extra);
                       // Stage 0 draws no finding although no event sets it, while 7 and 2 are
                       // both reported as unreachable.
                       b.events[0].stage = 0;
                       b.events[1].stage = 7;
                       b.events[2].stage = 2;
                   },
                   {warning(kB, "units of group `alpha` never appear: no event spawns the group"),
                    warning(kB, "units of group `late` never appear: no event spawns the group"),
                    warning(kB + " event #2", "fires only at stage 7, which no event's set_stage reaches"),
                    warning(kB + " event #3", "fires only at stage 2, which no event's set_stage reaches")}},
                  {"a spawn inside a when counts, whatever event holds it",
                   [](auto&, pack::BattleDef& b) {
                       b.events[0].actions.erase(b.events[0].actions.begin());
                       // The direct spawn is gone, so the group is reachable only through this
                       // When in event #3. The same When sets stage 2, which makes the stage of
                       // event #1 reachable, and neither warning is left.
                       b.events[2].actions.push_back(when({{A::Spawn{"late"}}, {A::SetStage{2}}}));
                       b.events[0].stage = 2;
                   },
                   {}},
              });
}

// Treasure findings carry the tile in their context, while reward and scene references are
// reported on the battle itself.
TEST(CheckBattleEvents, TreasuresRewardAndScenes) {
    run_cases("b01", {
                         {"treasures",
                          [](auto&, pack::BattleDef& b) {
                              // Each entry is a position, an item and gold. The first is off the
                              // map and gives nothing. The second shares its tile, and only this
                              // later one is reported for that; it names an item, so it escapes
                              // the "neither" warning but fails on the unknown item and on -1
                              // gold. The third, on the map's last tile with 5 gold, is fine.
                              b.treasures = {{{9, 9}, std::nullopt, 0},
                                             {{9, 9}, "nothing", -1},
                                             {{5, 3}, std::nullopt, 5}};
                          },
                          {error(kB + " treasure [9, 9]", "is outside the map"),
                           warning(kB + " treasure [9, 9]", "gives neither an item nor gold"),
                           error(kB + " treasure [9, 9]", "is outside the map"),
                           error(kB + " treasure [9, 9]", "another treasure is on the same tile"),
                           error(kB + " treasure [9, 9]", "gives unknown item `nothing`"),
                           error(kB + " treasure [9, 9]", "gold must not be negative")}},
                         {"reward and scenes that do not exist",
                          [](auto&, pack::BattleDef& b) {
                              // The reward and the two scene names are checked independently, so
                              // one bad value does not hide the others.
                              b.reward_gold = -1;
                              b.intro = "nowhere";
                              b.outro = "gone";
                          },
                          {error(kB, "reward_gold must not be negative"),
                           error(kB, "intro scene `nowhere` does not exist"),
                           error(kB, "outro scene `gone` does not exist")}},
                         {"battle items given by scenes played during the battle",
                          [](load::LoadedPack& p, pack::BattleDef& b) {
                              namespace cmd = script::cmd;
                              // Nothing in this row links the scene to b01, so the clean battle
                              // must already play it for the warnings to appear.
                              auto& before = p.scenes.at("before").commands;
                              // Only `salve` is reported, once per command, hence two equal
                              // warnings. The unknown item `nothing` stays silent, so this step
                              // does not look for missing items.
                              before.insert(before.begin(),
                                            {cmd::Item{"salve"}, cmd::Item{"seal"}, cmd::Item{"sword"},
                                             cmd::Item{"nothing"}, cmd::Item{"salve"}});
                              auto& mid = p.scenes.at("mid").commands;
                              mid.insert(mid.begin(), cmd::Item{"salve"});
                              // The Drama action makes `mid` a scene played during the battle,
                              // which brings it under the same warning.
                              b.events[1].actions.push_back({A::Drama{"mid"}});
                              auto& outro = p.scenes.at("outro").commands;
                              outro.insert(outro.begin(), cmd::Item{"salve"});
                              // The outro hands out the same item without a warning: it does not
                              // count as a scene played during the battle, so the stock rule does
                              // not apply to it.
                              b.outro = "outro";
                          },
                          {warning(kB + " scene before",
                                   "@item `salve` cannot be used in this battle: the scene plays during the "
                                   "battle and gives the item "
                                   "to the army's inventory, not to the battle's stock (it is usable from "
                                   "the next battle on)"),
                           warning(kB + " scene before",
                                   "@item `salve` cannot be used in this battle: the scene plays during the "
                                   "battle and gives the item "
                                   "to the army's inventory, not to the battle's stock (it is usable from "
                                   "the next battle on)"),
                           warning(kB + " scene mid",
                                   "@item `salve` cannot be used in this battle: the scene plays during the "
                                   "battle and gives the item "
                                   "to the army's inventory, not to the battle's stock (it is usable from "
                                   "the next battle on)")}},
                     });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
