/*
 * Checks how a battle is gathered from the blocks and records of a decoded scene. Specs are
 * assembled to bytes and decoded again, and the walker functions then join a battle to the block
 * after it, fold in an event block it jumps to, or split a block into two stages. Record lists
 * report through owned() whether they had to be built anew or could stand for the scene's own
 * records, and several tests pin that down. Groups are renumbered when records move, so expected
 * groups often differ from those in the specs. The last test covers how if_flags commands guard
 * what follows them.
 */
#include "kestrel/import/scenario/walker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;

// Record kinds as stored in SceneRecord::kind. The walker treats run records, talk records and the
// in-battle kinds differently, so the choice of kind decides many of the cases below.
constexpr std::uint8_t kRun = 0, kTalk = 3, kUnitContact = 4, kBattleWon = 7, kTurn = 9, kUnitDefeated = 12;

// Going through bytes gives the commands real offsets, which the folding test compares. A decode
// error is thrown, so a badly written spec fails its test instead of yielding an empty scene.
Scene scene_of(const std::vector<BlockSpec>& blocks) {
    auto scene = decode_scene(assemble_scene(blocks));
    if (!scene) throw std::runtime_error(scene.error().text());
    return *scene;
}

// Decoded scripts close with an "end" command that the specs don't write, so expected name lists
// carry it.
std::vector<std::string> names(const SceneRecord& r) {
    std::vector<std::string> out;
    for (const ScenarioCommand& c : r.commands)
        out.emplace_back(c.name);
    return out;
}

std::vector<int> groups(const RecordList& list) {
    std::vector<int> out;
    for (const SceneRecord& r : list)
        out.push_back(r.group);
    return out;
}

using Names = std::vector<std::string>;

// A load_map to a battle map counts in any kind or group tried here, but battle_end counts just in
// run groups 0 to 2. Maps 0x3001, 0x3005 and 0x3FFF are battle maps; 0x1001 and 0x2005 are not.
TEST(BlockWalker, FindsBlocksThatLoadABattleMap) {
    struct Case {
        const char* what;
        RecordSpec record;
        bool loads;
    };
    const Case cases[] = {
        {"battle_end in run group 0", {kRun, 0, {op("battle_end", {0x3005})}}, true},
        {"battle_end in run group 2", {kRun, 2, {op("nop"), op("battle_end", {0x3FFF})}}, true},
        {"battle_end in run group 3", {kRun, 3, {op("battle_end", {0x3005})}}, false},
        {"battle_end in a talk record", {kTalk, 0, {op("battle_end", {0x3005})}}, false},
        {"battle_end to a town", {kRun, 0, {op("battle_end", {0x2005})}}, false},
        {"load_map anywhere", {kTalk, 9, {op("load_map", {0x3001})}}, true},
        {"load_map to a town", {kRun, 0, {op("load_map", {0x1001})}}, false},
        {"battle_end without its operand", {kRun, 0, {special("battle_end", Operands{})}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly: a command without its operand cannot be assembled.
        SceneRecord record;
        record.kind = c.record.kind;
        record.group = c.record.group;
        record.commands = CommandList(c.record.script);
        EXPECT_EQ(block_loads_battle_map(std::span(&record, 1)), c.loads);
    }
}

// Two blocks form one battle when the first loads a battle map without beginning it, and the
// second begins a battle without loading a battle map of its own. Breaking any one of these
// conditions keeps them apart.
TEST(BlockWalker, JoinsABattleThatBeginsInTheNextBlock) {
    const RecordSpec header = {kRun, 0, {op("load_map", {0x3002})}};
    const RecordSpec begin = {kRun, 1, {op("begin_battle")}};
    const RecordSpec won = {kBattleWon, 2, {op("end_event")}};
    struct Case {
        const char* what;
        std::vector<BlockSpec> blocks;
        bool continues;
    };
    const Case cases[] = {
        {"single block", {{{header}}}, false},
        {"header, then begin", {{{header}}, {{begin, won}}}, true},
        {"begins itself", {{{header, begin}}, {{begin}}}, false},
        {"next loads its own map", {{{header}}, {{begin, {kRun, 2, {op("load_map", {0x3003})}}}}}, false},
        {"next does not begin", {{{header}}, {{won}}}, false},
        {"first loads no battle map", {{{{kRun, 0, {op("load_map", {0x1002})}}}}, {{begin}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene scene = scene_of(c.blocks);
        EXPECT_EQ(battle_continues_in_next_block(scene, 0), c.continues);
        const RecordList records = battle_block_records(scene, 0);
        // A joined list spans two blocks and must own its records; a single block needs no copy.
        EXPECT_EQ(records.owned(), c.continues);
        std::vector<SceneRecord> want(scene.blocks[0].records.begin(), scene.blocks[0].records.end());
        if (c.continues)
            want.insert(want.end(), scene.blocks[1].records.begin(), scene.blocks[1].records.end());
        EXPECT_EQ(std::move(RecordList(records.records())).to_vector(), want);
        // The last block has no successor, so the lookup must answer false instead of reading past
        // the end.
        EXPECT_FALSE(battle_continues_in_next_block(scene, scene.blocks.size() - 1));
    }
}

TEST(BlockWalker, ReportsOnlyJumpsToBattleEventBlocks) {
    // A target needs an in-battle record, no talk record and no battle map load. A run record
    // beside the in-battle one, as in block 1, does no harm.
    const std::vector<BlockSpec> blocks = {
        {{{kRun, 0, {op("load_map", {0x3000})}}}},                          // 0: the battle
        {{{kUnitDefeated, 0, {op("end_event")}}, {kRun, 1, {op("nop")}}}},  // 1: an event block
        {},                                                                 // 2: empty
        {{{kTurn, 0, {op("load_map", {0x3001})}}}},                         // 3: another battle
        {{{kTalk, 0, {op("nop")}}, {kTurn, 1, {op("nop")}}}},               // 4: a talk among them
        {{{kRun, 0, {op("nop")}}}},                                         // 5: no in-battle record
        {{{kTurn, 0, {op("goto_block", {0})}}}},                            // 6: an event block
    };
    const Scene scene = scene_of(blocks);
    // The first seven jumps must all be passed over: to the starting block itself, to block 9 of a
    // scene with seven, to the unfit blocks 2 to 5, and one with no operand.
    const std::vector<ScenarioCommand> script = {op("goto_block", {0}),
                                                 op("goto_block", {9}),
                                                 op("goto_block", {2}),
                                                 op("goto_block", {3}),
                                                 op("goto_block", {4}),
                                                 op("goto_block", {5}),
                                                 special("goto_block", Operands{}),
                                                 op("goto_block", {1}),
                                                 op("nop"),
                                                 op("goto_block", {6})};
    CommandCursor cursor{script};
    EXPECT_EQ(next_event_block_jump(scene, 0, cursor), std::optional<std::size_t>(1));
    // The cursor stops just past the jump it reported, here index 7, so repeated calls list the
    // jumps one by one.
    EXPECT_EQ(cursor.next, 8u);
    EXPECT_EQ(next_event_block_jump(scene, 0, cursor), std::optional<std::size_t>(6));
    EXPECT_EQ(cursor.next, 10u);
    EXPECT_EQ(next_event_block_jump(scene, 0, cursor), std::nullopt);
    // From block 6 itself, the jump to 6 is to its own block.
    CommandCursor own{std::span(script).subspan(9)};
    EXPECT_EQ(next_event_block_jump(scene, 6, own), std::nullopt);
}

// Folding appends the event block's records to the battle and replaces each jump to that block
// with set_flag and leave_parallel, since the target's records are now part of the same list.
TEST(BlockWalker, FoldsTheEventBlockIntoTheBattle) {
    std::vector<BlockSpec> blocks(8);
    blocks[0] = {{{kRun, 0, {battle_roster(false, {roster_slot(5)}), op("load_map", {0x3000})}},
                  {kRun, 1, {op("begin_battle")}},
                  {kRun, 2, {op("goto_block", {7})}},  // not in-battle: rewritten, but no target of its own
                  {kTurn, 3, {op("nop"), op("goto_block", {7}), op("goto_block", {6})}},
                  {kUnitDefeated, 4, {op("goto_block", {7})}}}};
    blocks[6] = {{{kTurn, 0, {op("nop")}}}};
    blocks[7] = {{{kUnitContact, 0, {op("join_battle", {9})}}, {kRun, 1, {op("end_event")}}}};
    const Scene scene = scene_of(blocks);

    EXPECT_TRUE(battle_block_jumps_to_event_block(scene, 0));
    // Block 6 would qualify as well, but record 3 jumps to 7 first. One block is folded in, and
    // the jump to 6 stays a goto_block.
    EXPECT_EQ(battle_event_block(scene, 0), std::optional<std::size_t>(7));
    const RecordList folded = battle_block_with_event_block(scene, 0);
    ASSERT_EQ(folded.size(), 7u);
    EXPECT_EQ(groups(folded), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(names(folded[2]), (Names{"set_flag", "leave_parallel", "end"}));
    EXPECT_EQ(names(folded[3]), (Names{"nop", "set_flag", "leave_parallel", "goto_block", "end"}));
    EXPECT_EQ(names(folded[4]), (Names{"set_flag", "leave_parallel", "end"}));
    const ScenarioCommand& flag = folded[3].commands[1];
    EXPECT_EQ(flag.payload,
              CommandPayload(Operands{{"flag", 255, OperandKind::Flag}, {"clear", 0, OperandKind::Number}}));
    EXPECT_EQ(flag.opcode, 0x14);
    // Both replacement commands take the offset of the jump they stand for, so they still point to
    // its place in the script.
    EXPECT_EQ(flag.offset, scene.blocks[0].records[3].commands[1].offset);
    EXPECT_EQ(folded[3].commands[2].offset, flag.offset);
    EXPECT_EQ(folded[3].commands[2].opcode, 0x13);
    // One command became two, so the jump to block 6 moved from index 2 to index 3.
    EXPECT_EQ(folded[3].commands[3].operand("block")->value, 6);
    SceneRecord appended = scene.blocks[7].records[0];
    // The battle's groups end at 4, so the appended groups 0 and 1 become 5 and 6. Nothing else in
    // the record changes.
    appended.group = 5;
    EXPECT_EQ(folded[5], appended);
    // Runs parallel to the folded list and gives the source block of each record.
    EXPECT_EQ(battle_record_blocks(scene, 0), (std::vector<std::size_t>{0, 0, 0, 0, 0, 7, 7}));

    // Only jumps from in-battle records find the target.
    blocks[0].records[3].script = {op("nop")};
    // The run record in group 2 still jumps to block 7, yet with both in-battle jumps gone nothing
    // is folded.
    blocks[0].records[4].script = {op("nop")};
    const Scene quiet = scene_of(blocks);
    EXPECT_FALSE(battle_block_jumps_to_event_block(quiet, 0));
    const RecordList unchanged = battle_block_with_event_block(quiet, 0);
    EXPECT_FALSE(unchanged.owned());
    EXPECT_EQ(unchanged.size(), 5u);
}

// A seam is a run record of group 3 or higher that ends into a battle map, followed by a record of
// the next group that begins a battle. StageSeam holds the record's index in the list, not its
// group, and the map: group 3 at index 2 gives {2, 0x3008}.
TEST(BlockWalker, FindsTheSeamOfASecondStage) {
    const RecordSpec setup = {kRun, 0, {battle_roster(false, {roster_slot(5)}), op("load_map", {0x3000})}};
    const RecordSpec begin = {kRun, 1, {op("begin_battle")}};
    struct Case {
        const char* what;
        std::vector<RecordSpec> records;
        std::optional<StageSeam> seam;
    };
    const Case cases[] = {
        {"group 3 then 4 begins",
         {setup, begin, {kRun, 3, {op("battle_end", {0x3008})}}, {kRun, 4, {op("begin_battle")}}},
         StageSeam{2, 0x3008}},
        {"group 2 never",
         {setup, begin, {kRun, 2, {op("battle_end", {0x3008})}}, {kRun, 3, {op("begin_battle")}}},
         std::nullopt},
        {"groups not consecutive",
         {setup, {kRun, 3, {op("battle_end", {0x3008})}}, {kRun, 5, {op("begin_battle")}}},
         std::nullopt},
        {"next does not begin",
         {setup, {kRun, 3, {op("battle_end", {0x3008})}}, {kRun, 4, {op("nop")}}},
         std::nullopt},
        {"not a run record",
         {setup, {kTurn, 3, {op("battle_end", {0x3008})}}, {kRun, 4, {op("begin_battle")}}},
         std::nullopt},
        {"the last record", {setup, {kRun, 3, {op("battle_end", {0x3008})}}}, std::nullopt},
        {"a town end first",
         {setup,
          {kRun, 3, {op("battle_end", {0x1008}), op("battle_end", {0x3109})}},
          {kRun, 4, {op("begin_battle")}}},
         StageSeam{1, 0x3109}},
        {"first fails, a later one fits",
         {setup,
          {kRun, 3, {op("battle_end", {0x3001})}},
          {kRun, 5, {op("battle_end", {0x3002})}},
          {kRun, 6, {op("begin_battle")}}},
         StageSeam{2, 0x3002}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene scene = scene_of({{c.records}});
        EXPECT_EQ(find_stage_seam(scene.blocks[0].records.items()), c.seam);
    }
}

TEST(BlockWalker, SplitsTheStagesOfABlock) {
    // The seam is the group 5 record at index 3, since group 6 begins a battle. Records before it
    // form the first stage, and those from it onward the second.
    const Scene scene = scene_of({{{
        {kRun, 0, {battle_roster(false, {roster_slot(5)}), op("load_map", {0x3000})}},
        {kRun, 1, {op("begin_battle")}},
        {kBattleWon, 2, {op("end_event")}},
        {kRun, 5, {op("nop"), op("battle_end", {0x3008}), op("battle_end", {0x1000})}},
        {kRun, 6, {op("begin_battle")}},
        {kTurn, 7, {op("battle_end", {0x3009})}},
        {kTurn, 3, {op("nop")}},
    }}});
    const RecordList first = battle_stage_records(scene, 0, false);
    EXPECT_EQ(groups(first), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(first[2], scene.blocks[0].records[2]);

    const RecordList second = battle_stage_records(scene, 0, true);
    // The seam's group is subtracted: 5, 6 and 7 become 0, 1 and 2. Group 3 would fall to -2 and
    // is held at 0.
    EXPECT_EQ(groups(second), (std::vector<int>{0, 1, 2, 0}));
    // In the second stage a battle_end into a battle map is dropped, while the one to 0x1000
    // stays.
    EXPECT_EQ(names(second[0]), (Names{"nop", "battle_end", "end"}));
    EXPECT_EQ(second[0].commands[1].operand("next_map")->value, 0x1000);
    EXPECT_EQ(names(second[2]), (Names{"end"}));
    SceneRecord last = scene.blocks[0].records[6];
    last.group = 0;
    EXPECT_EQ(second[3], last);

    const Scene single =
        scene_of({{{{kRun, 0, {op("load_map", {0x3000})}}, {kRun, 1, {op("begin_battle")}}}}});
    // Without a seam, either stage request gives the whole block.
    EXPECT_EQ(battle_stage_records(single, 0, true).size(), 2u);
    EXPECT_FALSE(battle_stage_records(single, 0, false).owned());
}

// An if_flags guards as many following commands as its skip count says. Flags in its first list
// must be on the route, those in its second must not.
TEST(EvaluateIfFlags, GuardsTheSkipCountCommandsAfterEachCondition) {
    struct Case {
        const char* what;
        std::vector<ScenarioCommand> commands;
        std::vector<std::uint8_t> route;
        std::vector<bool> hold;
        // Lists every flag tested by the guards over a command, whether they hold or not. In the
        // nested case, index 3 lies under both guards and gets {1, 2, 5}; it fails because flag 2
        // is not on the route.
        std::vector<std::set<std::uint8_t>> flags;
    };
    const std::vector<ScenarioCommand> guarded = {if_flags(2, {3}), op("nop"), op("nop"), op("nop")};
    const Case cases[] = {
        {"holds on the route", guarded, {3}, {true, true, true, true}, {{}, {3}, {3}, {}}},
        {"fails off the route", guarded, {}, {true, false, false, true}, {{}, {3}, {3}, {}}},
        {"skip count 0", {if_flags(0, {3}), op("nop")}, {}, {true, true}, {{}, {}}},
        {"a clear flag set on the route", {if_flags(1, {}, {4}), op("nop")}, {4}, {true, false}, {{}, {4}}},
        {"nested guards combine",
         {if_flags(3, {1}), op("nop"), if_flags(1, {2}, {5}), op("nop"), op("nop")},
         {1},
         {true, true, true, false, true},
         {{}, {1}, {1}, {1, 2, 5}, {}}},
        {"both lists must fit", {if_flags(1, {1, 2}, {3}), op("nop")}, {1, 2}, {true, true}, {{}, {1, 2, 3}}},
        {"guards run out with the list", {op("nop"), if_flags(9, {7})}, {}, {true, true}, {{}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto verdicts = evaluate_if_flags(c.commands, c.route);
        // Must stop the test on a mismatch, because the loop indexes the expected lists by
        // verdict.
        ASSERT_EQ(verdicts.size(), c.commands.size());
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            SCOPED_TRACE(i);
            // Verdicts point into the list that was passed in, so that list has to outlive them.
            EXPECT_EQ(verdicts[i].command, &c.commands[i]);
            EXPECT_EQ(verdicts[i].guards_hold, c.hold[i]);
            EXPECT_EQ(verdicts[i].guard_flags, c.flags[i]);
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
