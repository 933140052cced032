/*
 * Checks how the blocks of a decoded scene are sorted into battles and stories. Single commands
 * are looked at first, for the battle map they may name; whole scenes are then classified, with
 * the parts coming out in block order. A battle can take in a later block through a jump, and
 * belongs_to_earlier_battle answers that question for one block. A block may give no part at all,
 * so a part carries its own block index.
 */
#include "kestrel/import/scenario/scene_parts.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/drama_fixture.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;

constexpr std::uint8_t kRun = 0, kTalk = 3, kBattleWon = 7, kTurn = 9;

// The map number is the low byte of the map code: 0x3005 is expected as battle 5.
constexpr ScenePart battle(std::uint8_t map, std::size_t block, bool second = false) {
    return {ScenePartKind::Battle, map, second, block};
}
constexpr ScenePart story(std::size_t block) {
    return {ScenePartKind::Story, 0, false, block};
}

TEST(SceneParts, MapCodeOfACommand) {
    struct Case {
        const char* what;
        std::uint8_t kind, group;
        ScenarioCommand command;
        std::optional<std::uint16_t> code;
    };
    // In run records battle_end names a map in group 1 but not in group 3. load_map also counts in
    // a talk record, yet its code has to be a battle map such as 0x3005, not a town such as
    // 0x1002. An absent operand gives no code instead of a failure.
    const Case cases[] = {
        {"battle_end in run group 1", kRun, 1, op("battle_end", {0x3002}), 0x3002},
        {"battle_end in run group 3", kRun, 3, op("battle_end", {0x3002}), std::nullopt},
        {"battle_end in a talk record", kTalk, 0, op("battle_end", {0x3002}), std::nullopt},
        {"load_map of a battle map", kTalk, 7, op("load_map", {0x3005}), 0x3005},
        {"load_map of a town", kRun, 0, op("load_map", {0x1002}), std::nullopt},
        {"battle_end without its operand", kRun, 0, special("battle_end", Operands{}), std::nullopt},
        {"another command", kRun, 0, op("goto_block", {3}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRecord record;
        record.kind = c.kind;
        record.group = c.group;
        EXPECT_EQ(battle_map_of_command(record, c.command), c.code);
    }
}

TEST(SceneParts, ClassifiesBlocks) {
    const RecordSpec battle5 = {
        kRun, 0, {op("load_map", {0x3005}), battle_setup(std::nullopt, {}), op("begin_battle")}};
    const RecordSpec narration = {kRun, 0, {op("narration", {1})}};
    // The 3 is the record's group; the jump goes to block 2, the event block in the case that uses
    // it.
    const RecordSpec won_jump3 = {kBattleWon, 3, {op("goto_block", {2})}};
    const RecordSpec event_turn = {kTurn, 4, {op("set_flag", {7, 0})}};
    struct Case {
        const char* what;
        std::vector<BlockSpec> blocks;
        std::vector<ScenePart> parts;
    };
    // battle_end in group 3 gives nothing alone, but behind the battle on map 5 it opens a second
    // stage on map 6 in the same block. A battle that is set up in block 0 and begun in block 1
    // gives one part, at block 0.
    const Case cases[] = {
        {"one battle block", {{{battle5}}}, {battle(5, 0)}},
        {"setup without a map code, with a narration",
         {{{{kRun, 0, {battle_setup(std::nullopt, {}), op("narration", {1})}}}}},
         {story(0)}},
        {"setup without a map code or text", {{{{kRun, 0, {battle_setup(std::nullopt, {})}}}}}, {}},
        {"battle_end of group 3 is no map code",
         {{{{kRun, 3, {op("battle_end", {0x3002}), op("begin_battle")}}}}},
         {}},
        {"battle_end of group 1 is",
         {{{{kRun, 1, {op("battle_end", {0x3002}), op("begin_battle")}}}}},
         {battle(2, 0)}},
        {"a town map gives no battle",
         {{{{kRun, 0, {op("load_map", {0x1002}), op("begin_battle"), op("dialogue", {1})}}}}},
         {story(0)}},
        {"an empty block and a story block", {{}, {{narration}}}, {story(1)}},
        {"the event block of a battle gives no entry",
         {{{battle5, won_jump3}}, {{narration}}, {{event_turn}}},
         {battle(5, 0), story(1)}},
        {"a battle over two blocks",
         {{{{kRun, 0, {op("load_map", {0x3004}), battle_setup(std::nullopt, {})}}}},
          {{{kRun, 1, {op("begin_battle")}}}}},
         {battle(4, 0)}},
        {"a battle with a second stage",
         {{{battle5, {kRun, 3, {op("battle_end", {0x3006})}}, {kRun, 4, {op("begin_battle")}}}}},
         {battle(5, 0), battle(6, 0, true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classify_scene_blocks(decoded_scene(c.blocks)), c.parts);
    }
}

TEST(SceneParts, OnlyTheFirstEventBlockJumpCounts) {
    const RecordSpec battle5 = {kRun, 0, {op("load_map", {0x3005}), op("begin_battle")}};
    const RecordSpec event_turn = {kTurn, 4, {op("set_flag", {7, 0})}};
    // The battle's first qualifying jump goes to block 1; its later jump to block 2 does not fold block 2 in.
    const Scene scene =
        decoded_scene({{{battle5, {kBattleWon, 3, {op("goto_block", {1}), op("goto_block", {2})}}}},
                       {{event_turn}},
                       {{event_turn}}});
    EXPECT_FALSE(belongs_to_earlier_battle(scene, 0));
    EXPECT_TRUE(belongs_to_earlier_battle(scene, 1));
    // Blocks 1 and 2 have the same contents, so the order of the two jumps is what tells them
    // apart.
    EXPECT_FALSE(belongs_to_earlier_battle(scene, 2));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
