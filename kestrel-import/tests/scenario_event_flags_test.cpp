/*
 * Checks how flag tests in a battle's event scripts turn into guarded actions.
 * convert_record_script settles the flags whose value is known beforehand and wraps the commands
 * behind the others in When actions, while the converter object collects notes, drama scenes and
 * unit tags as shared state. Further tests cover undoing that state when a branch is dropped, and
 * the limit on nesting. The last two take the helpers alone: the one that finds which flags
 * records share, and the one that merges guarded parts with plain actions.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/scenario/event_script.hpp"
#include "support/event_script_fixture.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using testing::decoded;
using testing::expect_compiles;
using testing::if_flags;
using testing::op;
using variant::Comparison;
using variant::FlagCond;
using A = variant::EventAction;
using Actions = std::vector<A>;
using Notes = std::vector<std::string>;
using Conds = std::vector<FlagCond>;

// The condition for "flag 20 is set" in a battle of its own, where the name carries the battle's
// prefix; with chapter_battle the same flag is called orig_f20.
const FlagCond kSet20{"orig_b1_20", Comparison::Ne, 0};

struct FlagCase {
    const char* name;
    std::vector<ScenarioCommand> script;
    Actions actions = {};
    Notes notes = {};
    // Guarded means that the script may end the battle under a condition, so whatever follows that
    // end runs only if the condition failed. An end that needs no else branch still gives Guarded.
    ScriptOutcome outcome = ScriptOutcome::Completed;
    std::string drama = {};
    bool chapter_battle = false;
};

TEST(EventFlags, FlagTestsBecomeConditionsOrAreSettled) {
    const A gold10{A::GiveGold{10}};
    const A halve{A::Halve{variant::Side::Enemy, variant::HalveStat::Hp}};
    const A hold{A::SetAi{"lu_bu", variant::AiMode::Hold, std::nullopt, std::nullopt}};
    const A victory{A::Victory{}};
    // Expected before the victory in the same branch, so the flag is already set when the battle
    // ends. A defeat sets no such flag.
    const A ended{A::SetFlag{"orig_b1_ended", 1}};
    // The first number of if_flags is how many commands it guards, nested tests included. In the
    // nested case 3 covers halve, the inner test and the gold of 5, so the gold of 10 stays plain.
    // The inner part carries both conditions and is emitted before the halve of the part around
    // it.
    const FlagCase cases[] = {
        {"static flags that hold leave plain actions",
         {if_flags(1, {40}, {41}), op("halve", {1, 1}), op("data", {2, 10})},
         {halve, gold10}},
        {"static flags that do not hold leave nothing",
         {if_flags(1, {41}), op("halve", {1, 1}), op("data", {2, 10})},
         {gold10}},
        {"a flag set outside the battle is clear, noted once",
         {if_flags(1, {50}), op("halve", {1, 1}), if_flags(1, {}, {50}), op("data", {2, 10})},
         {gold10},
         {"record 3: scenario flag 50 is taken as clear (set outside the battle)"}},
        {"a shared flag guards its commands while the battle runs",
         {if_flags(1, {20}), testing::set_ai(4, 2, {0}), op("data", {2, 10})},
         {A{A::When{{kSet20}, {}, {hold}}}, gold10}},
        {"a clear-test of a shared flag",
         {op("data", {2, 10}), if_flags(1, {}, {20}), op("halve", {1, 1})},
         {gold10, A{A::When{{{"orig_b1_20", Comparison::Eq, 0}}, {}, {halve}}}}},
        {"a guarded end of the battle gets an else branch",
         {if_flags(1, {20}), op("battle_end", {0}), op("data", {2, 10}), op("end")},
         {A{A::When{{kSet20}, {}, {ended, victory}}}, A{A::When{{}, {kSet20}, {gold10}}}},
         {},
         ScriptOutcome::Guarded},
        {"an else branch that tests shared flags again is dropped with its scenes",
         {if_flags(1, {20}), op("battle_end", {0}), op("narration", {3}), if_flags(1, {20}),
          op("data", {2, 10})},
         {A{A::When{{kSet20}, {}, {ended, victory}}}},
         {"record 3: what its script does while its flags do not hold is left out (it tests shared flags "
          "again)"},
         ScriptOutcome::Guarded},
        {"only an end after a guarded end needs no else branch",
         {if_flags(1, {20}), op("game_over"), op("end")},
         {A{A::When{{kSet20}, {}, {A{A::Defeat{}}}}}},
         {},
         ScriptOutcome::Guarded},
        {"nested tests carry every enclosing condition",
         {if_flags(3, {20}), op("halve", {1, 1}), if_flags(1, {60}), op("data", {2, 5}), op("data", {2, 10})},
         {A{A::When{
              {{"orig_f20", Comparison::Ne, 0}, {"orig_f60", Comparison::Ne, 0}}, {}, {A{A::GiveGold{5}}}}},
          A{A::When{{{"orig_f20", Comparison::Ne, 0}}, {}, {halve}}}, gold10},
         {},
         ScriptOutcome::Completed,
         "",
         true},
        {"a guarded part that converts to nothing is dropped",
         {if_flags(1, {20}), op("set_class", {4, 1}), op("data", {2, 10})},
         {gold10},
         {"record 3: `set_class` is not converted"}},
        {"drama before a test is its own scene",
         {op("narration", {3}), if_flags(1, {20}), op("narration", {3})},
         {A{A::Drama{"orig_b1_3"}}, A{A::When{{kSet20}, {}, {A{A::Drama{"orig_b1_3_1"}}}}}},
         {},
         ScriptOutcome::Completed,
         "\n== orig_b1_3\n@narr Take the gate\n    before dusk\n@hide all\n"
         "\n== orig_b1_3_1\n@narr Take the gate\n    before dusk\n@hide all\n"},
    };
    const testing::FakeMessages texts = testing::small_battle_texts();
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh converter for each case, because notes and drama pile up in it and would carry
        // over into the next comparison.
        EventScriptConverter cv = testing::small_battle(texts);
        cv.ended_flag = "orig_b1_ended";
        cv.chapter_battle = c.chapter_battle;
        cv.route_flags = {40};
        // Flags 40 and 41 can be settled while converting: 40 holds on this route, and 41 belongs
        // to some route but not to this one, so it is clear. Flag 50 is in neither set and is
        // taken as clear too, but with a note.
        cv.any_route_flags = {40, 41};
        Actions out;
        EXPECT_EQ(convert_record_script(cv, 3, decoded(c.script), out), c.outcome);
        EXPECT_EQ(out, c.actions);
        EXPECT_EQ(cv.notes, c.notes);
        EXPECT_EQ(cv.drama, c.drama);
        // The parts are working state of one conversion; leftovers would be merged into the next
        // record's actions.
        EXPECT_TRUE(cv.guarded_parts.empty());
        expect_compiles(cv.drama);
    }
}

// An else branch is converted before it is known whether it can be kept. Once it tests a shared
// flag again it is dropped, and its side effects on the converter must be undone as well as its
// actions.
TEST(EventFlags, DroppedElseBranchesGiveBackTheirScenesAndTags) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    Actions out;
    // The guarded leave_parallel opens the else branch. The narration and remove_person in it have
    // already produced a scene and a unit tag by the time the second test of flag 20 causes the
    // drop.
    const auto commands = decoded({if_flags(1, {20}), op("leave_parallel"), op("narration", {3}),
                                   op("remove_person", {9}), if_flags(1, {20}), op("data", {2, 10})});
    EXPECT_EQ(convert_record_script(cv, 5, commands, out), ScriptOutcome::Guarded);
    EXPECT_EQ(cv.drama, "");
    // The count has to go back as well, since it numbers the scenes of a record: a second scene of
    // record 3 is called orig_b1_3_1, and a stale count would give such a suffix to a first scene.
    EXPECT_FALSE(cv.scene_counts.contains(5));
    EXPECT_EQ(cv.units[1].tag, std::nullopt);
}

TEST(EventFlags, DeeplyNestedTestsAreCutOff) {
    // Each test guards the 255 commands after it, so each one lies inside the one before, far
    // beyond the limit of 64.
    std::vector<ScenarioCommand> nested(10'000, if_flags(255, {20}));
    nested.push_back(op("data", {2, 10}));
    std::vector<ScenarioCommand> chained;
    // Here the depth comes from else branches: what follows a guarded battle_end is the else
    // branch of its test, and it starts with the next guarded battle_end.
    for (int i = 0; i < 5'000; ++i) {
        chained.push_back(if_flags(1, {20}));
        chained.push_back(op("battle_end", {0}));
    }
    const struct {
        const char* name;
        std::vector<ScenarioCommand> script;
    } cases[] = {{"tests inside tests", nested}, {"else branches inside else branches", chained}};
    const testing::FakeMessages texts = testing::small_battle_texts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventScriptConverter cv = testing::small_battle(texts);
        Actions out;
        convert_record_script(cv, 1, decoded(c.script), out);
        // The outcome and the actions are left unchecked; what counts is that the conversion
        // returns and reports the cut. Other notes may stand beside this one.
        EXPECT_NE(std::ranges::find(cv.notes, "record 1: flag tests nested more than 64 deep are left out"),
                  cv.notes.end());
    }
}

TEST(EventFlags, FlagSetsOfABattle) {
    auto record = [](std::vector<ScenarioCommand> script) {
        SceneRecord r;
        r.commands = CommandList(decoded(script));
        return r;
    };
    const std::vector<SceneRecord> records{
        record({op("set_flag", {1, 0}), if_flags(1, {2}, {3}), op("set_flag", {4, 1})}),
        record({op("set_flag", {2, 0}), if_flags(1, {1, 5})}),
        record({op("set_flag", {3, 0}), if_flags(1, {3})}),
    };
    // The bool picks the set: false gives the flags a script sets, true those it tests, whether
    // for set or for clear. Flag 4 counts although its set_flag is guarded and writes 1 where flag
    // 1 gets 0.
    EXPECT_EQ(flags_of_script(records[0].commands.items(), false), (std::set<std::uint8_t>{1, 4}));
    EXPECT_EQ(flags_of_script(records[0].commands.items(), true), (std::set<std::uint8_t>{2, 3}));
    // Flag 5 is tested but no record sets it, so it is missing here. Flag 4 is set but never
    // tested, so it drops out of the shared flags below.
    EXPECT_EQ(flags_set_by_records(records), (std::set<std::uint8_t>{1, 2, 3, 4}));
    // 3 is tested by the record that sets it and by record 0, which does not.
    EXPECT_EQ(shared_flags_of_records(records), (std::set<std::uint8_t>{1, 2, 3}));
    // With the last record alone, flag 3 is set and tested by the same record, which does not make
    // it shared.
    EXPECT_EQ(shared_flags_of_records(std::span(records).subspan(2)), (std::set<std::uint8_t>{}));
}

TEST(EventFlags, GuardedPartsMergeInScriptOrder) {
    const A a0{A::GiveGold{0}}, a1{A::GiveGold{1}}, a2{A::GiveGold{2}}, g{A::Victory{}}, n{A::Defeat{}};
    const Conds f{kSet20};
    auto top = [&](std::size_t at, Actions actions) {
        // `at` is an index into the plain actions: the part goes in front of the action at that
        // index.
        return GuardedPart{at, f, {}, std::move(actions), {}};
    };
    // A nested part has no index of its own; its place follows from its neighbours in the list of
    // parts.
    auto inner = [&](Actions actions) { return GuardedPart{std::nullopt, {}, f, std::move(actions), {}}; };
    // Plain actions between two parts are gathered into one item without conditions. In the third
    // case the nested part comes right after the top-level part at 0, and a0 follows both. An
    // index of 4 with no actions must neither read past the end nor leave an empty plain item.
    const struct {
        const char* name;
        Actions actions;
        std::vector<GuardedPart> parts;
        std::vector<GuardedItem> items;
    } cases[] = {
        {"a part between plain actions",
         {a0, a1, a2},
         {top(1, {g})},
         {{{}, {}, {a0}}, {f, {}, {g}}, {{}, {}, {a1, a2}}}},
        {"nested parts come before the next top-level part",
         {a0, a1},
         {inner({n}), top(1, {g})},
         {{{}, {}, {a0}}, {{}, f, {n}}, {f, {}, {g}}, {{}, {}, {a1}}}},
        {"nested parts after the last top-level part come at the end",
         {a0},
         {top(0, {g}), inner({n})},
         {{f, {}, {g}}, {{}, f, {n}}, {{}, {}, {a0}}}},
        {"parts without actions are dropped", {a0}, {top(1, {}), inner({})}, {{{}, {}, {a0}}}},
        {"a position past the actions emits no plain run", {}, {top(4, {g})}, {{f, {}, {g}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_guarded_parts(c.actions, c.parts), c.items);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
