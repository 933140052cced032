/*
 * Checks the conversion of event scripts into battle actions, scene text and notes. A walk goes
 * through the decoded commands in order, appends actions to the caller's list and gathers scene
 * text, notes, unit tags and army changes in the converter. That shared state is why the tests
 * make a new converter for each script they compare. Smaller tests cover what the walk relies on:
 * finding a unit for a person, cleaning speaker names, writing text lines and printing triggers.
 * The record number passed to a walk names its scenes and starts its notes.
 */
#include "kestrel/import/scenario/event_script.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/event_script_fixture.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using testing::decoded;
using testing::expect_compiles;
using testing::op;
using A = variant::EventAction;
using Actions = std::vector<A>;
using Notes = std::vector<std::string>;

// The defaults describe a walk that completes with drama on and leaves nothing behind. Cases are
// filled by position, so one that changes a late member must spell out those before it, and a new
// member belongs at the end.
struct WalkCase {
    const char* name;
    std::vector<ScenarioCommand> script;
    Actions actions = {};
    // The whole scene text, compared exactly. Each scene opens with an empty line and its `==`
    // heading and closes with `@hide all`.
    std::string drama = {};
    Notes notes = {};
    ScriptOutcome outcome = ScriptOutcome::Completed;
    // When false, dialogue, narration and duels are dropped without a note, as they are left out
    // on purpose.
    bool with_drama = true;
    // Gives the converter the flag name that a battle end sets just before `Victory`. Without it
    // the victory stands alone.
    bool ended_flag = false;
    // Only with this on do the cases turn allegiance and country changes into flags; otherwise
    // they end up as notes.
    bool chapter_battle = false;
    // In the opening, AI changes, objectives and arrivals give neither actions nor notes.
    bool in_opening = false;
};

// An action closes the open scene, so that lines and actions keep the script's order: dialogue,
// flag, dialogue gives `orig_b1_7`, the flag, then `orig_b1_7_1`. A command that yields no action
// leaves the scene open. A duel cut in two this way has its `@duel` line repeated in the second
// scene, so that the moves there still belong to a duel.
TEST(EventScript, WalksConvertScriptsIntoActionsScenesAndNotes) {
    // The second operand of `set_flag` is inverted: {20, 0} sets the flag to 1 and {20, 1} sets it
    // to 0. In a duel the first person named is `left`, so after {2, 4} a move of person 2 is
    // written `left` and one of person 4 `right`. Commands behind `game_over`, `battle_end` or
    // `goto_block` are not converted: the 500 gold after `game_over` appears in no list.
    const WalkCase cases[] = {
        {"scenes split where an action falls",
         {op("dialogue", {0}), op("set_flag", {20, 0}), op("dialogue", {1})},
         {A{A::Drama{"orig_b1_7"}}, A{A::SetFlag{"orig_b1_20", 1}}, A{A::Drama{"orig_b1_7_1"}}},
         "\n== orig_b1_7\nliu_bei: We ride.\nOldMan: Take care.\n@hide all\n"
         "\n== orig_b1_7_1\n???: Halt!\n???: Who goes?\n@hide all\n"},
        {"drama left out without drama",
         {op("dialogue", {0}), op("narration", {2}), op("duel", {2, 4}), op("duel_action", {2, 1})},
         {},
         "",
         {},
         ScriptOutcome::Completed,
         false},
        {"narration lines that would read as commands take the prefix again",
         {op("narration", {2})},
         {A{A::Drama{"orig_b1_7"}}},
         "\n== orig_b1_7\n@narr The gate falls.\n@narr @night\n    All is still.\n@hide all\n"},
        {"a duel line is repeated in the scene after a flush",
         {op("duel", {2, 4}), op("set_flag", {20, 1}), op("duel_action", {2, 1}), op("duel_end")},
         {A{A::Drama{"orig_b1_7"}}, A{A::SetFlag{"orig_b1_20", 0}}, A{A::Drama{"orig_b1_7_1"}}},
         "\n== orig_b1_7\n@duel guan_yu lu_bu terrain\n@hide all\n"
         "\n== orig_b1_7_1\n@duel guan_yu lu_bu terrain\n@duel_act left charge\n@duel_act left strike 6\n"
         "@duel_end\n@hide all\n"},
        {"duel pauses, unknown moves and outsiders",
         {op("duel", {2, 4}), op("duel_action", {4, 5}), op("duel_action", {4, 11}),
          op("duel_action", {9, 3}), op("duel_action", {4, 9})},
         {A{A::Drama{"orig_b1_7"}}},
         "\n== orig_b1_7\n@duel guan_yu lu_bu terrain\n@wait 300\n@duel_act right back\n@hide all\n",
         {"record 7: duel move 11 is not known; left out",
          "record 7: a duel move of Bandit (9), who is not fighting, is left out"}},
        {"a duel without two officers leaves its moves out",
         {op("duel", {2, 9}), op("duel_action", {2, 0})},
         {},
         "",
         {"record 7: the duel of Guan Yu (2) and Bandit (9) is left out (not both officers of the pack)",
          "record 7: a duel move without a duel it belongs to is left out"}},
        {"AI modes",
         {testing::set_ai(4, 4, {3, 9}), testing::set_ai(4, 0, {0}), testing::set_ai(4, 2, {0}),
          testing::set_ai(4, 3, {1024}), testing::set_ai(4, 5, {2}), testing::set_ai(1024, 1, {0})},
         {A{A::SetAi{"lu_bu", variant::AiMode::Advance, std::nullopt, map::Pos{3, 9}}},
          A{A::SetAi{"lu_bu", variant::AiMode::Defensive, std::nullopt, std::nullopt}},
          A{A::SetAi{"lu_bu", variant::AiMode::Hold, std::nullopt, std::nullopt}},
          A{A::SetAi{"lu_bu", variant::AiMode::Aggressive, std::nullopt, std::nullopt}},
          A{A::SetAi{"lu_bu", variant::AiMode::March, "guan_yu", std::nullopt}}},
         "",
         {"record 7: AI target person 1024 is not on the map; attacks instead",
          "record 7: AI change: needs a unit, not any unit"}},
        {"a unit retreats once; a person off the map is noted",
         {op("remove_person", {4}), op("remove_person", {4}), op("remove_person", {8})},
         {A{A::Retreat{"lu_bu"}}},
         "",
         {"record 7: retreat: person 8 is not on the map"}},
        {"game over ends the walk",
         {op("narration", {2}), op("game_over"), op("data", {2, 500})},
         {A{A::Drama{"orig_b1_7"}}, A{A::Defeat{}}},
         "\n== orig_b1_7\n@narr The gate falls.\n@narr @night\n    All is still.\n@hide all\n",
         {},
         ScriptOutcome::GameOver},
        {"the battle's end sets its ended flag",
         {op("battle_end", {0}), op("halve", {1, 1})},
         {A{A::SetFlag{"orig_b1_ended", 1}}, A{A::Victory{}}},
         "",
         {},
         ScriptOutcome::BattleEnded,
         true,
         true},
        {"the battle's end without an ended flag",
         {op("goto_block", {2})},
         {A{A::Victory{}}},
         "",
         {},
         ScriptOutcome::BattleEnded},
        {"items, gold, halving and objectives",
         {op("add_item", {3}), op("add_item", {4}), op("data", {2, 300}), op("data", {4, 1}),
          op("halve", {0, 0}), op("set_objective", {3}), op("set_objective", {40})},
         {A{A::GiveItem{"long_sword"}}, A{A::GiveGold{300}},
          A{A::Halve{variant::Side::Player, variant::HalveStat::Morale}},
          A{A::SetObjective{"Take the gate / before dusk"}}},
         "",
         {"record 7: item 4 has no base-pack item",
          "record 7: objective: message offset 40 lies outside the section"}},
        {"the opening leaves AI, objectives and arrivals to the battle's setup",
         {testing::set_ai(4, 1, {0}), op("set_objective", {3}), op("join_battle", {10})},
         {},
         "",
         {},
         ScriptOutcome::Completed,
         true,
         false,
         false,
         true},
        {"a set_flag that adds nothing does not split a scene",
         {op("dialogue", {0}), op("set_flag", {21, 0}), op("set_class", {4, 1}), op("dialogue", {1})},
         {A{A::Drama{"orig_b1_7"}}},
         "\n== orig_b1_7\nliu_bei: We ride.\nOldMan: Take care.\n???: Halt!\n???: Who goes?\n@hide all\n",
         {"record 7: `set_class` is not converted"}},
        {"set_flag of a flag only this battle sets is left to the flag tests",
         {op("set_flag", {21, 0}), op("set_flag", {30, 0})},
         {A{A::SetFlag{"orig_f30", 1}}},
         ""},
        {"a caption right after a level-up is passed over",
         {op("add_levels", {4, 2}), op("caption", {2}), op("caption", {3})},
         {A{A::LevelUp{"lu_bu", 2}}, A{A::Drama{"orig_b1_7"}}},
         "\n== orig_b1_7\n@narr Take the gate\n    before dusk\n@hide all\n"},
        {"joins spawn their group once",
         {op("join_battle", {10}), op("join_battle", {10}), op("join_battle", {11}), op("join_battle", {11}),
          op("join_battle", {12})},
         {A{A::Spawn{"wave1"}}},
         "",
         {"record 7: person 11 arrives without a unit of their own in the battle (the army's officer): only "
          "the "
          "scene is converted",
          "record 7: person 12 joins but has no unit in the battle"}},
        {"army changes outside a chapter battle and commands without a counterpart",
         {op("set_allegiance", {4, 0}), op("set_class", {4, 1})},
         {},
         "",
         {"record 7: `set_allegiance` is not converted", "record 7: `set_class` is not converted"}},
        {"an officer joins the army once",
         {op("set_allegiance", {9, 0}), op("set_allegiance", {4, 0}), op("set_country", {4, 0}),
          op("set_allegiance", {3, 1})},
         {A{A::SetFlag{"orig_join_lu_bu", 1}}, A{A::Retreat{"lu_bu"}}, A{A::SetFlag{"orig_join_lu_bu", 1}},
          A{A::SetFlag{"orig_away_zhang_fei", 1}}},
         "",
         {"record 7: `set_allegiance` of Bandit (9) (no pack officer) is not converted"},
         ScriptOutcome::Completed,
         true,
         false,
         true},
    };
    const testing::FakeMessages texts = testing::small_battle_texts();
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Retreats, spawns and scene text are remembered in the converter, so sharing one between
        // cases would let an earlier case change a later one.
        EventScriptConverter cv = testing::small_battle(texts);
        if (c.ended_flag) cv.ended_flag = "orig_b1_ended";
        cv.chapter_battle = c.chapter_battle;
        cv.in_opening = c.in_opening;
        Actions out;
        const auto commands = decoded(c.script);
        // Record number 7 is the source of the `orig_b1_7` scene names and the "record 7:" in
        // front of each note.
        EXPECT_EQ(convert_event_script(cv, 7, commands, out, c.with_drama, {}), c.outcome);
        EXPECT_EQ(out, c.actions);
        EXPECT_EQ(cv.drama, c.drama);
        EXPECT_EQ(cv.notes, c.notes);
        // Matching the expected text is not enough, since the expectation itself could be
        // malformed; the text must also compile.
        expect_compiles(cv.drama);
    }
}

// The same change made twice leaves one entry. Person 4 moves to side 0 and is entered as true, a
// joiner; person 3 moves to country 2 and is entered as false, a leaver.
TEST(EventScript, ArmyChangesAreRecordedOnce) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    cv.chapter_battle = true;
    Actions out;
    const auto commands =
        decoded({op("set_allegiance", {4, 0}), op("set_allegiance", {4, 0}), op("set_country", {3, 2})});
    convert_event_script(cv, 1, commands, out, true, {});
    const std::vector<std::pair<std::string, bool>> expected{{"lu_bu", true}, {"zhang_fei", false}};
    EXPECT_EQ(cv.army_changes, expected);
}

// With `in_opening` on in a chapter battle, a joining officer is only taken off the enemy side. No
// join flag is set, and the change is reported as a note instead.
TEST(EventScript, OfficersJoiningBeforeTheCampLeaveTheEnemyRanks) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    cv.chapter_battle = true;
    cv.in_opening = true;
    // Person 9 has no officer in the plain fixture, and the walk would then refuse the change as
    // "no pack officer". This entry lets it get past that check.
    cv.tables.officers[9] = "bandit_chief";
    Actions out;
    const auto commands =
        decoded({op("set_allegiance", {9, 0}), op("set_allegiance", {9, 0}), op("add_levels", {2, 3})});
    convert_event_script(cv, 2, commands, out, true, {});
    // Two joins give one retreat. Its target is the person tag and not the new officer id
    // "bandit_chief".
    EXPECT_EQ(out, (Actions{A{A::Retreat{"person_9"}}}));
    // The tag used by the action must also be on the unit, or the action would name a unit that
    // nothing in the battle carries.
    EXPECT_EQ(cv.units[1].tag, "person_9");
    // Three commands give two notes: the repeated `set_allegiance` is not noted again.
    EXPECT_EQ(cv.notes, (Notes{"record 2: `set_allegiance` of Bandit (9) is made before the camp",
                               "record 2: `add_levels` of Guan Yu (2) is made before the camp"}));
    // A change made before the camp must not be recorded as an army change of the battle.
    EXPECT_TRUE(cv.army_changes.empty());
}

// Looking up a person can change the converter: a unit with neither officer nor tag is given
// "person_" and its number as a tag. An officer override goes before that tag, and a person who
// cannot be found gives an error text to be used in notes.
TEST(EventScript, UnitsWithoutOfficerOrTagAreTaggedByPerson) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    // The first call writes the tag and the second finds it there; both must give the same target.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const UnitRef ref = unit_ref_of_person(cv, 9);
        // `target()` is a pointer, so it is checked before the next line reads through it.
        ASSERT_NE(ref.target(), nullptr);
        EXPECT_EQ(*ref.target(), "person_9");
        EXPECT_EQ(cv.units[1].tag, "person_9");
    }
    EXPECT_EQ(*unit_ref_of_person(cv, 10).target(), "gate_guard");
    EXPECT_EQ(*unit_ref_of_person(cv, 1).target(), "liu_bei");  // in the army, though not on this map
    // Person 9 already carries the tag "person_9" from the loop above, which shows that the
    // override wins even over a tag that is in place.
    cv.officer_overrides = {{9, "lu_bu"}};
    EXPECT_EQ(*unit_ref_of_person(cv, 9).target(), "lu_bu");
    // Any unit is an answer of its own and not an error; callers that need one certain unit refuse
    // it themselves.
    EXPECT_TRUE(std::holds_alternative<UnitRef::AnyUnit>(unit_ref_of_person(cv, kAnyUnit).value));
    // Person 3 has an officer, but that is not enough: unlike person 1 above, he is neither on the
    // map nor found through the army.
    const UnitRef missing = unit_ref_of_person(cv, 3);
    ASSERT_TRUE(std::holds_alternative<UnitRef::Error>(missing.value));
    EXPECT_EQ(std::get<UnitRef::Error>(missing.value).text, "Zhang Fei (3) is not on the map");
}

TEST(EventScript, SpeakerNamesAreCleaned) {
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"Liu Bei", "LiuBei"},
        {"Ma:\tChao", "MaChao"},
        {"\xe5\xbc\xb5\xe3\x80\x80\xe9\xa3\x9b", "\xe5\xbc\xb5\xe9\xa3\x9b"},  // ideographic space
        {"soldier_2", "???"},
        {"   ", "???"},
        {"", "???"},
        {"#Boss", "???"},
        {"@Cmd", "???"},
        {"- Chief", "???"},
        {"==Head", "???"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80",
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"
         "\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80\xea\xb0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speaker_label(c.name), c.label);
    }
}

// The first line follows the prefix and later ones are indented by four spaces. A line starting
// with `#`, `-` or `==` would be read as script syntax, so it takes the prefix again; `=five`,
// with a single sign, stays indented. A blank line in the middle is kept as bare indentation,
// while a final line break adds no line.
TEST(EventScript, TextLinesAreWrittenUnderTheirPrefix) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"", ""},
        {"one", "@narr one\n"},
        {"one\r\ntwo\n", "@narr one\n    two\n"},
        {"one\n\nthree", "@narr one\n    \n    three\n"},
        {"one\n#two\n-three\n==four\n=five",
         "@narr one\n@narr #two\n@narr -three\n@narr ==four\n    =five\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        write_script_lines(out, "@narr", c.text);
        EXPECT_EQ(out, c.written);
    }
    EXPECT_EQ(join_lines_with_slash(""), "");
    // Blank lines are skipped here, unlike in `write_script_lines`, so no empty part appears
    // between two slashes.
    EXPECT_EQ(join_lines_with_slash("a\r\nb\n\nc"), "a / b / c");
    // The line may stand anywhere in the text, but `@duel` must be the whole command word:
    // `@duel_end` does not count.
    EXPECT_TRUE(has_duel_line("x\n@duel a b terrain\n"));
    EXPECT_FALSE(has_duel_line("@duel_end\n"));
}

// Converting a record again returns the same outcome and appends the same actions, but writes no
// scene text. Otherwise the scene `orig_b1_3` would be defined twice.
TEST(EventScript, RecordScriptsAreConvertedOnce) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    const auto commands = decoded({op("dialogue", {0}), op("remove_person", {4}), op("leave_parallel")});
    // `second` starts with an entry, to show that the conversion appends to the list and does not
    // replace it.
    Actions first, second{A{A::Victory{}}};
    EXPECT_EQ(convert_record_script(cv, 3, commands, first), ScriptOutcome::LeftParallel);
    // A copy is needed, because `cv.drama` is the very text that the second call could extend.
    const std::string drama = cv.drama;
    EXPECT_EQ(convert_record_script(cv, 3, commands, second), ScriptOutcome::LeftParallel);
    EXPECT_EQ(cv.drama, drama);
    EXPECT_EQ(first, (Actions{A{A::Drama{"orig_b1_3"}}, A{A::Retreat{"lu_bu"}}}));
    EXPECT_EQ(second, (Actions{A{A::Victory{}}, A{A::Drama{"orig_b1_3"}}, A{A::Retreat{"lu_bu"}}}));
    expect_compiles(cv.drama);
}

// A missing value is written as `None`, while one that is present appears without a wrapper, as
// with `to` in the `Reach` case.
TEST(EventScript, TriggersAreWrittenForNotes) {
    const struct {
        variant::Trigger trigger;
        const char* text;
    } cases[] = {
        {{variant::Trigger::TurnStart{3, variant::Side::Player}}, "TurnStart { turn: 3, side: Player }"},
        {{variant::Trigger::UnitDefeated{"lu_bu"}}, "UnitDefeated { target: \"lu_bu\" }"},
        {{variant::Trigger::Reach{std::nullopt, {12, 7}, 0, map::Pos{1, 2}}},
         "Reach { who: None, pos: Pos { x: 12, y: 7 }, radius: 0, to: Pos { x: 1, y: 2 } }"},
        {{variant::Trigger::Adjacent{"a", "b"}}, "Adjacent { a: \"a\", b: \"b\" }"},
        {{variant::Trigger::HpBelow{"x", 30}}, "HpBelow { target: \"x\", pct: 30 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.trigger.debug_text(), c.text);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

// Covers the three answers to a cell change: a change becomes a `SetTerrain` action, while no
// change and an error each become a note. Neither of the last two stops the walk.
TEST(EventScript, MapCellChangesBecomeTerrainActions) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    EventScriptConverter cv = testing::small_battle(texts);
    cv.cell_change = [](std::int32_t x, std::int32_t, std::uint8_t chip) -> maps::CellChangeResult {
        if (chip == 1) return std::unexpected("no chip tables");
        if (x == 0) return std::nullopt;
        return maps::CellChange{"bridge", "cells/b1_5_6.png"};
    };
    std::vector<variant::EventAction> out;
    const auto commands =
        testing::decoded({testing::op("set_map_chip", {5, 6, 2}), testing::op("set_map_chip", {0, 6, 2}),
                          testing::op("set_map_chip", {5, 6, 1})});
    convert_event_script(cv, 4, commands, out, true, {});
    EXPECT_EQ(out, (std::vector<variant::EventAction>{
                       {variant::EventAction::SetTerrain{map::Pos{5, 6}, "bridge", "cells/b1_5_6.png"}}}));
    // The error's own text ends the second note, so the cause given by `cell_change` reaches the
    // reader unchanged.
    EXPECT_EQ(cv.notes, (std::vector<std::string>{
                            "record 4: map cell (0, 6): the operation does not apply to its terrain",
                            "record 4: map cell (5, 6): no chip tables"}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

// Persons 1 and 2 are in the army, so their changes count whatever the new side. Person 4 is
// outside it and counts only when the second operand is 0, the player's side: {4, 0} does, {4, 2}
// does not. Level gains count for army officers alone, and a person without an officer does not
// count even when joining.
TEST(EventScript, ArmyConcernsFollowTheOfficersSide) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    // Only the officer tables are read, so one converter can serve all the cases.
    const EventScriptConverter cv = testing::small_battle(texts);
    using testing::op;
    const struct {
        const char* name;
        ScenarioCommand command;
        bool concerns;
    } cases[] = {
        {"an army officer changing sides", op("set_allegiance", {2, 1}), true},
        {"an outside officer joining", op("set_allegiance", {4, 0}), true},
        {"an outside officer moving elsewhere", op("set_allegiance", {4, 2}), false},
        {"an outside officer's country to the player's", op("set_country", {4, 0}), true},
        {"an outside officer's country elsewhere", op("set_country", {4, 3}), false},
        {"levels of an army officer", op("add_levels", {1, 2}), true},
        {"levels of an outside officer", op("add_levels", {4, 2}), false},
        {"a person without officer", op("set_allegiance", {9, 0}), false},
        {"another command", op("remove_person", {1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(concerns_army(cv.tables, c.command), c.concerns);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
