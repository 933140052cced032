/*
 * Checks the script text that decoded scene records are turned into. Records are built from
 * commands, sent through convert, and the resulting scene is compared by its text, notes, exit,
 * endings or game-over state. The operands index the people, messages, items and flags that the
 * DramaInputs fixture supplies, so a change there shifts the expected lines. All but one of the
 * tests also hand the text to expect_scene_compiles, because matching lines alone would not show
 * that the script language accepts them.
 */
#include "kestrel/import/scenario/record_drama.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/drama_fixture.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;

// Kinds as stored in a record: a run record's commands are carried out in turn, while talk and
// location records can become the options of a menu.
constexpr std::uint8_t kRun = 0, kLocation = 2, kTalk = 3;

// finish_scene comes last since a scene's head can depend on its tail: a jump met late in the
// records puts a line such as "@set orig_route_c0_s3_b2 = 0" in front of everything else.
ConvertedScene convert(const DramaInputs& in, const std::vector<SceneRecord>& records) {
    DramaWriter w(in.context);
    convert_block_records(w, records, 0);
    return finish_scene(w);
}

// Ends each line with a newline, the last one included, as the converted text does.
std::string joined(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines)
        out += std::string(l) + "\n";
    return out;
}

// Labels draw on one running number, so their names depend on what was written before: a question
// takes ask_1 and yes_1, its end after_2, and a jump to the record's end rend_3.
TEST(RecordDrama, WritesTheLinesOfARecord) {
    struct Case {
        const char* what;
        // The second operand of if_answer and the first argument of if_flags count the commands
        // that follow under the condition. With {0, 2} the flag and the item belong to the yes
        // branch and the narration comes after it.
        std::vector<ScenarioCommand> commands;
        std::string text;
    };
    // set_flag with 0 writes 1 and with 1 writes 0, and ending 2 writes 3. The scene stands for
    // block 2, so goto_block 2 becomes a jump to the record's end, while goto_block 4 sets the
    // route variable and ends the scene. Flag 12 is one that nothing sets: where it must be off it
    // drops out of the test, where it must be on the guarded commands disappear altogether. A
    // level or class moves behind the join that follows it, unless a flag test lies between.
    const Case cases[] = {
        {"a picture stays over its narration",
         {op("show_picture", {5, 0}), op("narration", {2}), op("dialogue", {0})},
         joined({"@picture orig_05", "@narr The gate falls.", "@picture none", "liu_bei: We ride.",
                 "OldMan: Take care."})},
        {"a picture the pack lacks",
         {op("show_picture", {6, 0}), op("title", {3})},
         joined({"@title Chapter One"})},
        {"a question of its own",
         {op("dialogue", {0}), op("if_answer", {0, 2}), op("set_flag", {10, 0}), op("add_item", {3}),
          op("narration", {2})},
         joined({"liu_bei: We ride.", "OldMan: Take care.", "@label ask_1", "@choice", "- 예 -> yes_1",
                 "- 아니오 -> after_2", "@label yes_1", "@set orig_f10 = 1", "@item long_sword",
                 "@goto after_2", "@label after_2", "@narr The gate falls."})},
        {"a question that starts a battle is the battle's",
         {op("dialogue", {1}), op("if_answer", {0, 2}), op("set_flag", {10, 1}), op("begin_battle")},
         joined({"???: Halt!", "???: Who goes?", "@set orig_f10 = 0"})},
        {"a jump back into the block from the yes branch",
         {op("if_answer", {0, 1}), op("goto_block", {2}), op("add_levels", {1, 0})},
         joined({"@label ask_1", "@choice", "- 예 -> yes_1", "- 아니오 -> after_2", "@label yes_1",
                 "@goto rend_3", "@label after_2", "@level liu_bei 1", "@label rend_3"})},
        {"a jump to another block from the yes branch",
         {op("if_answer", {0, 1}), op("goto_block", {4})},
         joined({"@set orig_route_c0_s3_b2 = 0", "@label ask_1", "@choice", "- 예 -> yes_1",
                 "- 아니오 -> after_2", "@label yes_1", "@set orig_route_c0_s3_b2 = 1", "@end",
                 "@label after_2"})},
        {"an ending", {op("ending", {2})}, joined({"@set orig_ending = 3", "@end"})},
        {"a flag test on settable flags",
         {if_flags(1, {10}, {11, 12}), op("data", {2, 500}), op("play_music", {7})},
         joined({"@if orig_f10 == 0 -> skip_1", "@if orig_f11 != 0 -> skip_1", "@gold 500", "@label skip_1",
                 "@bgm battle_theme"})},
        {"a flag test on a flag nothing sets", {if_flags(1, {12}), op("data", {2, 500})}, ""},
        {"a level written before the join goes after it",
         {op("add_levels", {2, 3}), op("set_class", {2, 3}), op("set_country", {2, 0}),
          op("set_country", {4, 1})},
         joined({"@join guan_yu", "@level guan_yu 3", "@class guan_yu archer", "@away lu_bu"})},
        {"a label keeps a level before it",
         {op("add_levels", {2, 3}), if_flags(1, {10}), op("set_country", {2, 0})},
         joined({"@level guan_yu 3", "@if orig_f10 == 0 -> skip_1", "@join guan_yu", "@label skip_1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        const ConvertedScene scene = convert(in, {record_of(kRun, 0, c.commands)});
        EXPECT_EQ(scene.text, c.text);
        expect_scene_compiles("c0_s3_story2", scene.text);
    }
}

TEST(RecordDrama, CountsWhatItLeavesOut) {
    DramaInputs in;
    // Two uses of the same unknown item give one mention, and the summary of left-out kinds
    // follows the note about the unreadable message although that command comes last.
    const ConvertedScene scene = convert(in, {record_of(kRun, 0,
                                                        {op("add_item", {9}), op("play_music", {8}),
                                                         op("add_item", {9}), op("narration", {40})})});
    EXPECT_EQ(scene.text, "");
    EXPECT_EQ(scene.notes, (std::vector<std::string>{"message offset 40 lies outside the section",
                                                     "left out: items without a pack item, songs the pack "
                                                     "has no music key for"}));
}

TEST(RecordDrama, EndsAndRoutes) {
    struct Case {
        const char* what;
        std::vector<SceneRecord> records;
        // A default exit stands for a scene without a jump to another block.
        SceneExit exit;
        std::set<std::uint8_t> endings;
        bool game_over;
    };
    // The ending set keeps the raw operand, 2, while the text stores 3. A plain jump hides the
    // records after it, so ending 1 is not collected. A game over counts once leave_parallel comes
    // before it in the record. In the last case the yes branch goes to block 4 and the jump behind
    // it to block 1, so block 1 is the default and the pair 1, 4 sends route value 1 to block 4.
    const Case cases[] = {
        {"an ending", {record_of(kRun, 0, {op("ending", {2})})}, {}, {2}, false},
        {"a plain jump",
         {record_of(kRun, 0, {op("goto_block", {3})}), record_of(kRun, 0, {op("ending", {1})})},
         {SceneExit::Jump{3}},
         {},
         false},
        {"a game over record without leave_parallel is passed over",
         {record_of(kRun, 0, {op("game_over")})},
         {},
         {},
         false},
        {"a game over after leaving",
         {record_of(kRun, 0, {op("leave_parallel"), op("game_over")})},
         {},
         {},
         true},
        {"a route and a final jump",
         {record_of(kRun, 0, {op("if_answer", {0, 1}), op("goto_block", {4}), op("goto_block", {1})})},
         {SceneExit::Routed{1, "orig_route_c0_s3_b2", {{1, 4}}}},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        const ConvertedScene scene = convert(in, c.records);
        EXPECT_EQ(scene.exit, c.exit);
        EXPECT_EQ(scene.endings, c.endings);
        EXPECT_EQ(scene.game_over, c.game_over);
        expect_scene_compiles("s", scene.text);
    }
}

// Where one option leaves the block, the options that stay return to ask_1 and the menu is shown
// again; where none leaves, they go on to after_2 instead.
TEST(RecordDrama, WritesMenus) {
    struct Case {
        const char* what;
        // A choice takes the bodies of its options from the records behind it, in order: a, b and
        // c go on with records 1, 2 and 3. An option with no record left gets an empty body and a
        // note.
        std::vector<SceneRecord> records;
        // A "->" inside an option's text is written as →, because the choice line uses "->" to
        // separate the option from its label.
        std::string text;
        std::vector<std::string> notes;
    };
    // Person and location menus have no choice command: records of one kind and group become the
    // options by themselves, with #9 standing in where a person has no name. Location records that
    // lead back to block 2 are no options, so three of them may leave two, and with none left the
    // other commands are written without a menu. Commands behind a choice are dropped; a note says
    // so unless they merely repeat the next record.
    const Case cases[] = {
        {"a record menu",
         {record_of(kTalk, 0, {op("choice", {4})}), record_of(kTalk, 0, {op("add_item", {3})}),
          record_of(kTalk, 0, {op("goto_block", {1})}), record_of(kTalk, 0, {op("data", {2, 5})})},
         joined({"@set orig_route_c0_s3_b2 = 0", "@label ask_1", "@choice", "- a -> opt_1_0",
                 "- b -> opt_1_1", "- c -> opt_1_2", "@label opt_1_0", "@item long_sword", "@goto ask_1",
                 "@label opt_1_1", "@set orig_route_c0_s3_b2 = 1", "@end", "@label opt_1_2", "@gold 5",
                 "@goto ask_1", "@label after_2"}),
         {}},
        {"an option that says ->",
         {record_of(kTalk, 0, {op("choice", {5})}), record_of(kTalk, 0, {op("add_item", {3})})},
         joined({"@label ask_1", "@choice", "- x → y -> opt_1_0", "- z -> opt_1_1", "@label opt_1_0",
                 "@item long_sword", "@goto after_2", "@label opt_1_1", "@goto after_2", "@label after_2"}),
         {"record 0: option 1 has no record to go on with"}},
        {"a menu without options writes no choice",
         {record_of(kTalk, 0, {op("choice", {6})}), record_of(kTalk, 0, {op("add_item", {3})})},
         joined({"@item long_sword"}),
         {"record 0: choice left out: choice without options"}},
        {"a menu whose options cannot be read",
         {record_of(kTalk, 0, {op("choice", {50})})},
         "",
         {"record 0: choice left out: message offset 50 lies outside the section"}},
        {"a person menu",
         {record_of(kTalk, 1,
                    {op("dialogue", {0}), op("if_answer", {0, 1}), op("begin_battle"), op("goto_block", {3})},
                    1),
          record_of(kTalk, 1,
                    {op("if_answer", {0, 1}), battle_setup(std::nullopt, {}), op("goto_block", {2})}, 9)},
         joined({"@set orig_route_c0_s3_b2 = 0", "liu_bei: We ride.", "OldMan: Take care.", "@label ask_1",
                 "@choice", "- Liu Bei의 뜻을 따른다 -> opt_1_0", "- #9의 뜻을 따른다 -> opt_1_1",
                 "@label opt_1_0", "@set orig_route_c0_s3_b2 = 1", "@end", "@label opt_1_1", "@goto ask_1",
                 "@label after_2"}),
         {}},
        {"a location menu",
         {record_of(kLocation, 0, {op("goto_block", {1})}), record_of(kLocation, 0, {op("goto_block", {3})}),
          record_of(kLocation, 0, {op("goto_block", {2})})},
         joined({"@set orig_route_c0_s3_b2 = 0", "@label ask_1", "@choice", "- Liu Bei에게 간다 -> opt_1_0",
                 "- 다른 곳으로 간다 -> opt_1_1", "@label opt_1_0", "@set orig_route_c0_s3_b2 = 1", "@end",
                 "@label opt_1_1", "@set orig_route_c0_s3_b2 = 2", "@end", "@label after_2"}),
         {}},
        {"a location menu that goes nowhere else",
         {record_of(kLocation, 0, {op("goto_block", {2})}),
          record_of(kLocation, 0, {op("add_item", {3}), op("goto_block", {2})})},
         joined({"@item long_sword"}),
         {}},
        {"code after a choice that does not repeat the next record, and a choice inside an option",
         {record_of(kTalk, 0, {op("choice", {5}), op("add_item", {4})}),
          record_of(kTalk, 0, {op("choice", {5})}), record_of(kTalk, 0, {op("add_item", {3})})},
         joined({"@label ask_1", "@choice", "- x → y -> opt_1_0", "- z -> opt_1_1", "@label opt_1_0",
                 "@goto after_2", "@label opt_1_1", "@item long_sword", "@goto after_2", "@label after_2"}),
         {"record 0: code after its choice left out",
          "record 1: a choice inside option 0 of record 0 left out"}},
        {"code after a choice that repeats the next record",
         {record_of(kTalk, 0, {op("choice", {5}), op("add_item", {3})}),
          record_of(kTalk, 0, {op("add_item", {3})}), record_of(kTalk, 0, {op("add_item", {4})})},
         joined({"@label ask_1", "@choice", "- x → y -> opt_1_0", "- z -> opt_1_1", "@label opt_1_0",
                 "@item long_sword", "@goto after_2", "@label opt_1_1", "@item herb", "@goto after_2",
                 "@label after_2"}),
         {}},
        {"idle talk in a parallel group",
         {record_of(kTalk, 4, {op("dialogue", {0})}), record_of(kRun, 4, {op("leave_parallel")})},
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        const ConvertedScene scene = convert(in, c.records);
        EXPECT_EQ(scene.text, c.text);
        // Comparing the whole list also catches a note that should not be there, as in the cases
        // that expect none.
        EXPECT_EQ(scene.notes, c.notes);
        expect_scene_compiles("s", scene.text);
    }
}

TEST(RecordDrama, DeepFlagTestsAreBounded) {
    DramaInputs in;
    std::vector<ScenarioCommand> commands;
    // The first test guards 200 commands, the 199 tests after it and the item; the last guards the
    // item alone. All the counts fit in one byte.
    for (int i = 0; i < 200; ++i)
        commands.push_back(if_flags(static_cast<std::uint8_t>(200 - i), {10}));
    commands.push_back(op("add_item", {3}));
    // Each test guards all the commands after it: a crafted script nests them 200 deep.
    const ConvertedScene scene = convert(in, {record_of(kRun, 0, commands)});
    // The item lies under more levels than the converter will follow, so it is left out and noted,
    // and what was written must still compile.
    EXPECT_EQ(scene.text.find("@item"), std::string::npos);
    EXPECT_FALSE(scene.notes.empty());
    expect_scene_compiles("s", scene.text);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
