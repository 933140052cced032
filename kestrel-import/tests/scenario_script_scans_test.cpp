/*
 * Checks the scans that collect flag numbers and officer names from scenario scripts. Command
 * lists are wrapped into blocks, and blocks into a scene where a scan looks across them. Each
 * result is compared with the whole expected set or list, so an extra entry fails as well as a
 * missing one. The set-flag scan fills a set the caller passes in, while the others return their
 * result.
 */
#include "kestrel/import/scenario/script_scans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scene_values.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using testing::block_of;
using testing::command;

// Built by hand because the two flag lists sit in an IfFlags payload, not in the named operands
// that command() takes.
ScenarioCommand flag_test(ByteList first, ByteList second) {
    ScenarioCommand c;
    c.name = "if_flags";
    c.payload = IfFlags{.mode = 1, .first = std::move(first), .second = std::move(second)};
    return c;
}

TEST(ScriptScans, SetFlagTakesTheFirstFlagOperandAsAByte) {
    struct Case {
        const char* name;
        Operands operands;
        FlagSet expected;
    };
    // The first operand named flag counts, wherever it stands, cut to its low byte: 0x0105 is 261,
    // which leaves 5. Without one, nothing is added, not even flag 0.
    const std::vector<Case> cases = {
        {"flag after another operand", {{"clear", 1}, {"flag", 9}}, {9}},
        {"two flag operands", {{"flag", 3}, {"flag", 4}}, {3}},
        {"no flag operand", {{"clear", 1}}, {}},
        {"high byte dropped", {{"flag", 0x0105}}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneBlock block = block_of({command("set_flag", c.operands)});
        FlagSet set;
        scan_set_flags(block.records.items(), set);
        EXPECT_EQ(set, c.expected);
    }
    // Only a command called exactly set_flag sets a flag.
    const SceneBlock other =
        block_of({command("set_flags", {{"flag", 2}}), command("clear_flag", {{"flag", 3}})});
    FlagSet set;
    scan_set_flags(other.records.items(), set);
    EXPECT_TRUE(set.empty());
}

TEST(ScriptScans, FlagTestsCountAsUsedButNotSet) {
    Scene scene;
    scene.blocks.push_back(block_of({flag_test({12, 40}, {7}), command("set_flag", {{"flag", 2}})}));
    EXPECT_EQ(scan_used_flags(scene), (FlagSet{2, 7, 12, 40}));
    FlagSet set;
    scan_set_flags(scene.blocks[0].records.items(), set);
    EXPECT_EQ(set, (FlagSet{2}));
}

TEST(ScriptScans, OnlyBattleBlocksGiveUnknownFlags) {
    struct Case {
        const char* name;
        std::vector<ScenarioCommand> extra;
        bool battle;
    };
    const std::vector<Case> cases = {
        {"story block", {command("show_text", {{"text", 1}})}, false},
        {"begins a battle", {command("begin_battle")}, true},
        {"loads a battle map", {command("load_map", {{"map", 0x3004}})}, true},
        {"ends into a battle map", {command("battle_end", {{"next_map", 0x3001}})}, true},
        {"loads a town map", {command("load_map", {{"map", 0x1004}})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScenarioCommand> commands = c.extra;
        commands.push_back(command("set_flag", {{"flag", 30}}));
        Scene scene;
        // This block has no battle command, so flag 1 must show up as used but stay out of the
        // battle result, even when the next block is a battle.
        scene.blocks.push_back(block_of({command("set_flag", {{"flag", 1}})}));
        scene.blocks.push_back(block_of(commands));
        EXPECT_EQ(scan_used_flags(scene), (FlagSet{1, 30}));
        EXPECT_EQ(scan_battle_block_flags(scene), c.battle ? FlagSet{30} : FlagSet{});
    }
}

TEST(ScriptScans, JoinLinesNameOfficers) {
    struct Case {
        const char* name;
        std::vector<std::string_view> texts;
        std::vector<std::string> expected;
    };
    // The prefix includes its space: "@join " yields an empty name, while "@joins x" and a bare
    // "@join" yield none. Lines split at \n alone, which is why \r stays in the name.
    const std::vector<Case> cases = {
        {"mixed lines", {"a\n@join aa\n@join \n@joins x\n@away y"}, {"aa", ""}},
        {"carriage return kept", {"@join aa\r\n"}, {"aa\r"}},
        {"too short", {"@join", "@joi\n"}, {}},
        {"texts in order", {"@join b", "x\n@join a\n@join c"}, {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join_line_officers(c.texts), c.expected);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
