/*
 * Feeds short lists of scenario records to the chapter-scene converters and compares the drama
 * text, gold, notes and exits with literal expectations. The first tests take one stage of a
 * battle at a time: after a victory, after a defeat, before the fight. Two smaller ones ask about
 * single commands: whether a dialogue leads into the battle and whether a person joins the army.
 * The last test sends whole scenes through convert_chapter_scene, which appends to one shared
 * ChapterScenes, so the indexes it checks depend on the order of its two calls.
 */
#include "kestrel/import/scenario/chapter_scenes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/drama_fixture.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;

// Record types, given to record_of before the group number and the commands. The type decides
// where a record's commands end up: kWon in the outro, kLost in the defeat scene, kRun in the
// story around a battle. A kTurn record beside a victory makes the battle one its events can end.
constexpr std::uint8_t kRun = 0, kLocation = 2, kTalk = 3, kWon = 7, kLost = 8, kTurn = 9;

TEST(ChapterScenes, BattleOutro) {
    struct Case {
        const char* what;
        std::vector<SceneRecord> records;
        bool event;
        std::string text;
        // Gold leaves the converter in one of two ways. Without an event block, 300 and 20 are
        // summed to a reward of 320 and the text stays empty. With an event block, or when the
        // ended flag can skip the victory, it becomes an @gold line and this stays 0, so it is not
        // counted twice.
        std::uint32_t gold;
        SceneExit exit;
    };
    // The victory of the highest group wins: group 4 gives the herb and group 3's item is dropped.
    // A kRun record of a later group, here 5, adds the story after the battle, unless an ending
    // has already closed the text with @end.
    const Case cases[] = {
        {"gold of a victory without an event block is its reward",
         {record_of(kWon, 3, {op("data", {2, 300}), op("data", {2, 20})})},
         false,
         "",
         320,
         {}},
        {"a battle with an event block plays its outro after the jump",
         {record_of(kWon, 3, {op("data", {2, 300}), op("goto_block", {7})})},
         true,
         "@if orig_f255 == 0 -> outro_1\n@gold 300\n@label outro_1\n",
         0,
         {SceneExit::Jump{7}}},
        {"a battle its events can end passes over the victory",
         {record_of(kWon, 3, {op("narration", {2}), op("data", {2, 50})}), record_of(kTurn, 3, {})},
         false,
         "@if orig_c1_s2_b5_ended != 0 -> won_1\n@narr The gate falls.\n@gold 50\n@label won_1\n",
         0,
         {}},
        {"the highest group's victory, then the story after the battle",
         {record_of(kWon, 3, {op("add_item", {3})}), record_of(kWon, 4, {op("add_item", {4})}),
          record_of(kRun, 5, {op("narration", {2})})},
         false,
         "@item herb\n@narr The gate falls.\n",
         0,
         {}},
        {"no story after an ending",
         {record_of(kWon, 3, {op("ending", {0})}), record_of(kRun, 5, {op("narration", {2})})},
         false,
         "@set orig_ending = 1\n@end\n",
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        // The battle's own block, against which jumps are judged; goto_block 7 differs from it and
        // so becomes the exit.
        in.context.block = 5;
        const ConvertedScene scene =
            convert_battle_outro(c.records, in.context, c.event, "orig_c1_s2_b5_ended");
        EXPECT_EQ(scene.text, c.text);
        EXPECT_EQ(scene.reward_gold, c.gold);
        EXPECT_EQ(scene.exit, c.exit);
        // Besides matching literally, the text has to compile, which covers the generated labels
        // and the jumps to them.
        expect_scene_compiles("c1_s2_b5_outro", scene.text);
    }
}

TEST(ChapterScenes, BattleDefeat) {
    struct Case {
        const char* what;
        std::vector<SceneRecord> records;
        // Empty when there is no defeat scene at all. That holds without a kLost record, and also
        // when the defeat ends in game_over: the narration before it is then dropped too.
        std::optional<std::string> text;
        SceneExit exit;
    };
    // In the last case group 4 beats group 3, so the game_over there does not count. Its jump goes
    // to block 5, the battle's own, and leaves the exit empty; the kRun record of group 5 then
    // adds the herb after the long sword.
    const Case cases[] = {
        {"no records", {}, std::nullopt, {}},
        {"no defeat record", {record_of(kWon, 3, {op("narration", {2})})}, std::nullopt, {}},
        {"a defeat that ends the game",
         {record_of(kLost, 3, {op("narration", {2}), op("game_over")})},
         std::nullopt,
         {}},
        {"a defeat that goes to another block",
         {record_of(kLost, 3, {op("narration", {2}), op("goto_block", {7})})},
         "@narr The gate falls.\n",
         {SceneExit::Jump{7}}},
        {"a jump to the battle's own block is no exit; the highest group counts",
         {record_of(kLost, 3, {op("game_over")}),
          record_of(kLost, 4, {op("add_item", {3}), op("goto_block", {5})}),
          record_of(kRun, 5, {op("add_item", {4})})},
         "@item long_sword\n@item herb\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        in.context.block = 5;
        const auto scene = convert_battle_defeat(c.records, in.context);
        // Must stop the test on a mismatch: past this point an existing scene implies that c.text
        // has a value, which the dereference below relies on.
        ASSERT_EQ(scene.has_value(), c.text.has_value());
        if (!scene) continue;
        EXPECT_EQ(scene->text, *c.text);
        EXPECT_EQ(scene->exit, c.exit);
    }
}

TEST(ChapterScenes, BattlePrologue) {
    struct Case {
        const char* what;
        std::vector<SceneRecord> records;
        std::string text;
    };
    // Group 3 lies past the prologue, so its set_country adds no second @join. In group 2,
    // set_country with 0 makes the person join, while set_allegiance with 1 does not. The dialogue
    // that leads into the setup and the item leave no line in the text.
    const Case cases[] = {
        {"only flags say nothing",
         {record_of(kRun, 0, {op("set_flag", {10, 0}), if_flags(1, {10}), op("set_flag", {11, 0})})},
         ""},
        {"story and setup of groups 0 to 2",
         {record_of(kRun, 0,
                    {op("narration", {2}), op("dialogue", {0}), op("move_person", {1, 2, 3, 0}),
                     battle_setup(std::nullopt, {}), op("add_item", {3})}),
          record_of(kRun, 2,
                    {op("narration", {2}), op("set_country", {2, 0}), op("add_levels", {4, 2}),
                     op("set_allegiance", {4, 1})}),
          record_of(kRun, 3, {op("set_country", {1, 0})})},
         "@narr The gate falls.\n@join guan_yu\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DramaInputs in;
        const ConvertedScene scene = convert_battle_prologue(c.records, in.context);
        EXPECT_EQ(scene.text, c.text);
    }
    // The table above does not look at notes, so this checks that levels given to an enemy are
    // reported instead of silently lost. Comparing the whole list also rules out further notes.
    DramaInputs in;
    const std::vector<SceneRecord> enemy_levels = {record_of(kRun, 0, {op("add_levels", {4, 2})})};
    const ConvertedScene enemy = convert_battle_prologue(enemy_levels, in.context);
    EXPECT_EQ(enemy.notes, std::vector<std::string>{
                               "left out: levels and classes of a battle's enemies set up before it"});
}

TEST(ChapterScenes, DialoguesThatLeadIntoTheBattle) {
    struct Case {
        const char* what;
        std::vector<ScenarioCommand> commands;
        bool leads;
    };
    // The question is put to the command at index 0. Walks between it and the setup are passed
    // over, but a narration breaks the link; a question right after the dialogue counts even with
    // no setup behind it.
    const Case cases[] = {
        {"a question follows", {op("dialogue", {0}), op("if_answer", {0, 1}), op("set_flag", {1, 0})}, true},
        {"the setup follows", {op("dialogue", {0}), battle_setup(std::nullopt, {})}, true},
        {"a walk before the setup",
         {op("dialogue", {0}), op("move_person", {1, 2, 3, 0}), battle_setup(std::nullopt, {})},
         true},
        {"a narration before the setup",
         {op("dialogue", {0}), op("narration", {2}), battle_setup(std::nullopt, {})},
         false},
        {"no setup", {op("dialogue", {0}), op("set_flag", {1, 0})}, false},
        {"the last command", {op("dialogue", {0})}, false},
        {"not a dialogue", {op("narration", {2}), battle_setup(std::nullopt, {})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dialogue_leads_into_battle(c.commands, 0), c.leads);
    }
}

TEST(ChapterScenes, PersonJoiningTheArmy) {
    struct Case {
        const char* what;
        ScenarioCommand command;
        std::optional<std::uint16_t> person;
    };
    // Only the value 0 means the player's army. A set_allegiance whose army operand is absent must
    // give no person, rather than have the gap read as 0.
    const Case cases[] = {
        {"set_country 0", op("set_country", {7, 0}), 7},
        {"set_country elsewhere", op("set_country", {7, 2}), std::nullopt},
        {"set_allegiance 0", op("set_allegiance", {8, 0}), 8},
        {"set_allegiance without its army", special("set_allegiance", Operands{{"person", 8}}), std::nullopt},
        {"another command", op("add_levels", {7, 0}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(person_joining_army(c.command), c.person);
    }
}

TEST(ChapterScenes, KeysOfAScenesParts) {
    const RecordSpec story = {kRun, 0, {op("title", {3}), op("narration", {2})}};
    const Scene one_story = decoded_scene({{{story}}});
    // Five empty blocks put the records into block 5, which holds two battles: groups 0 and 1
    // belong to the first, and the battle_end of group 3 leads to the second, whose victory is in
    // group 7.
    const Scene staged = decoded_scene(
        {{},
         {},
         {},
         {},
         {},
         {{{kRun, 0, {op("load_map", {0x3005}), battle_setup(std::nullopt, {}), op("narration", {2})}},
           {kWon, 1, {op("narration", {2})}},
           {kLost, 1, {op("narration", {2})}},
           {kRun, 3, {op("battle_end", {0x3006})}},
           {kRun, 4, {op("begin_battle")}},
           {kWon, 7, {op("narration", {2})}},
           {kTurn, 7, {}}}}});
    DramaInputs in;
    // Holds a pointer to in.persons, so `in` has to outlive the conversions below.
    ChapterInputs inputs{&in.persons, in.context.song_key, in.context.settable_flags, in.context.pictures};
    ChapterScenes out;
    convert_chapter_scene(out, 0, 3, one_story, in.messages, inputs);
    convert_chapter_scene(out, 1, 2, staged, in.messages, inputs);
    ASSERT_EQ(out.parts.size(), 3u);
    EXPECT_EQ(out.parts[0].scene_part, (ScenePart{ScenePartKind::Story, 0, false, 0}));
    ASSERT_TRUE(out.parts[0].entry);
    EXPECT_EQ(out.parts[0].entry->first, "c0_s3_story0");
    EXPECT_EQ(out.parts[0].entry->second.text, "@title Chapter One\n@narr The gate falls.\n");
    EXPECT_EQ(out.parts[1].entry->first, "c1_s2_b5_outro");
    // Map 6 follows from the 0x3006 of battle_end. The true goes with the _2 in the keys, which
    // keeps two battles of the same block apart.
    EXPECT_EQ(out.parts[2].scene_part, (ScenePart{ScenePartKind::Battle, 6, true, 5}));
    ASSERT_TRUE(out.parts[2].entry);
    EXPECT_EQ(out.parts[2].entry->first, "c1_s2_b5_2_outro");
    // The kTurn record of group 7 lets events end the second battle, hence the skip, and the
    // flag's name carries the same _2.
    EXPECT_EQ(out.parts[2].entry->second.text,
              "@if orig_c1_s2_b5_2_ended != 0 -> won_1\n@narr The gate falls.\n@label won_1\n");
    // Prologues and defeats are kept out of parts, in maps keyed by position. Just the first
    // battle has them here, so the position ends in 0.
    ASSERT_EQ(out.prologue_scenes.size(), 1u);
    EXPECT_EQ(out.prologue_scenes.begin()->first, (PartPosition{1, 2, 5, 0}));
    EXPECT_EQ(out.prologue_scenes.begin()->second.first, "c1_s2_b5_before");
    ASSERT_EQ(out.defeat_scenes.size(), 1u);
    EXPECT_EQ(out.defeat_scenes.begin()->second.first, "c1_s2_b5_defeat");
    EXPECT_TRUE(out.event_battles.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
