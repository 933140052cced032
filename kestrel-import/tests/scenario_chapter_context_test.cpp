/*
 * Checks what is known about flags and the army when a chapter reaches a given part. One test
 * scans raw commands for the flags and persons they touch; the others build a context, mostly from
 * hand-made parts whose drama text carries @set, @join and @away lines. The context follows the
 * ways from part to part, and a query answers for the moment of entry, before the part's own
 * scenes run.
 */
#include "kestrel/import/scenario/chapter_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scene_values.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using testing::block_of;
using testing::command;

ChapterPart story(std::size_t block, std::string text, SceneExit exit = {}) {
    ChapterPart p;
    p.scene_part = {.kind = ScenePartKind::Story, .block = block};
    ConvertedScene scene;
    scene.text = std::move(text);
    scene.exit = std::move(exit);
    p.entry = KeyedScene{"c0_s0_story" + std::to_string(block), scene};
    return p;
}

ChapterPart battle(std::size_t block, std::optional<std::string> outro = std::nullopt) {
    ChapterPart p;
    p.scene_part = {.kind = ScenePartKind::Battle, .battle_map = 1, .block = block};
    if (outro) {
        ConvertedScene scene;
        scene.text = *outro;
        p.entry = KeyedScene{"c0_s0_b" + std::to_string(block) + "_outro", scene};
    }
    return p;
}

ChapterScenes scenes_of(std::vector<ChapterPart> parts) {
    ChapterScenes scenes;
    scenes.parts = std::move(parts);
    return scenes;
}

SceneExit jump(std::uint16_t block) {
    return {SceneExit::Jump{block}};
}

TEST(ChapterContext, ScanSceneFillsEveryField) {
    Scene scene;
    ScenarioCommand test;
    test.name = "if_flags";
    test.payload = IfFlags{.mode = 1, .first = {50}, .second = {}};
    // Flag 50 is only tested, so it counts as used but not as set. The clear of flag 1 shows up in
    // neither set, and only country 0 makes a person a joining one.
    scene.blocks.push_back(block_of(
        {command("set_flag", {{"flag", 3}}), test, command("set_country", {{"person", 0x41}, {"country", 0}}),
         command("set_country", {{"person", 0x42}, {"country", 2}}), command("set_flag", {{"clear", 1}})}));
    // Flag 9 is set after begin_battle in the same block, and so lands in unknown_flags as well.
    scene.blocks.push_back(block_of({command("begin_battle"), command("set_flag", {{"flag", 9}})}));
    ScenarioScan scan;
    scan_scene(scan, scene);
    EXPECT_EQ(scan.set_flags, (FlagSet{3, 9}));
    EXPECT_EQ(scan.used_flags, (FlagSet{3, 9, 50}));
    EXPECT_EQ(scan.unknown_flags, (FlagSet{9}));
    EXPECT_EQ(scan.joining_persons, (std::set<std::uint16_t>{0x41}));
}

TEST(ChapterContext, FlagStatesFollowTheWaysIntoAPart) {
    SceneExit routed{SceneExit::Routed{.jump = 1, .flag = "orig_route", .routes = {{1, 2}}}};
    struct Case {
        const char* name;
        std::vector<ChapterPart> parts;
        FlagSet unknown;
        std::size_t at;
        std::uint8_t expected;
    };
    // State 0 is clear, 1 is set and 2 is either or not known. With two ways in, part 2 is reached
    // from part 0 with the flag clear and through part 1 with it set, which merge to 2. A set
    // behind a label gives 2 as well, and so does a part that no way leads to. A setter that is
    // jumped over changes nothing.
    const std::vector<Case> cases = {
        {"never set", {story(0, "hello\n"), battle(1)}, {}, 1, 0},
        {"set on the only way", {story(0, "@set orig_f7 = 1\n"), battle(1)}, {}, 1, 1},
        {"cleared again", {story(0, "@set orig_f7 = 1\n@set orig_f7 = 0\n"), battle(1)}, {}, 1, 0},
        {"set after a label", {story(0, "@label ask_1\n@set orig_f7 = 1\n"), battle(1)}, {}, 1, 2},
        {"other flag", {story(0, "@set orig_f70 = 1\n"), battle(1)}, {}, 1, 0},
        {"two ways in", {story(0, "", routed), story(1, "@set orig_f7 = 1\n"), battle(2)}, {}, 2, 2},
        {"set inside a battle block", {story(0, ""), battle(1)}, {7}, 1, 2},
        {"part never reached", {story(0, "", jump(2)), story(1, "@set orig_f7 = 1\n"), battle(2)}, {}, 1, 2},
        {"skipped setter", {story(0, "", jump(2)), story(1, "@set orig_f7 = 1\n"), battle(2)}, {}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChapterContext context = build_chapter_context(scenes_of(c.parts), {}, {}, c.unknown);
        EXPECT_EQ(flag_state_at(context, 7, c.at), c.expected);
    }
}

TEST(ChapterContext, DefeatSceneIsASecondWayOn) {
    // Both the outro and the defeat scene lead on to the next battle; only the defeat sets the flag.
    ChapterScenes scenes = scenes_of({story(0, "x\n"), battle(1, "won\n"), battle(2)});
    ConvertedScene defeat;
    defeat.text = "@set orig_f7 = 1\n";
    defeat.exit = jump(2);
    scenes.defeat_scenes[{0, 0, 1, 0}] = {"c0_s0_b1_defeat", defeat};
    const ChapterContext context = build_chapter_context(scenes, {}, {}, {});
    // Both ways go to part 2 and still stay separate entries, because only one of them sets the
    // flag. Merging 0 and 1 gives 2 there.
    ASSERT_EQ(context.successors[1].size(), 2U);
    EXPECT_EQ(flag_state_at(context, 7, 1), 0);
    EXPECT_EQ(flag_state_at(context, 7, 2), 2);
}

TEST(ChapterContext, JoinTableAndArmyStates) {
    std::vector<ChapterPart> parts = {story(0, "a\n@join liu\n@join\n@joinx y\n"), battle(1), battle(2),
                                      story(3, "")};
    ChapterScenes scenes = scenes_of(parts);
    ConvertedScene before;
    before.text = "@away liu\n";
    scenes.prologue_scenes[{0, 0, 3, 0}] = {"p", before};
    const ChapterContext context = build_chapter_context(scenes, {"guan"}, {"zhang"}, {});
    ASSERT_EQ(context.join_table.size(), 1U);
    // Each part has three slots, at part * 3 + slot. The story's own @join is part 0, slot 1, so
    // index 1; the prologue's @away is part 3, slot 0, so index 9. A bare @join and @joinx make no
    // row.
    std::vector<std::uint8_t> row(12, kUntouched);
    row[1] = kSets;
    row[9] = kClears;
    EXPECT_EQ(context.join_table.at("liu"), row);

    struct Case {
        const char* officer;
        bool known;
        std::size_t at;
        std::uint8_t expected;
    };
    // The join in part 0 counts from part 1 on. The @away in part 3's prologue runs after entry,
    // so the answer there is still set. With known false the join is not counted.
    const std::vector<Case> cases = {
        {"liu", true, 0, kMayBeClear},  {"liu", true, 1, kMayBeSet},  {"liu", true, 3, kMayBeSet},
        {"liu", false, 1, kMayBeClear}, {"guan", true, 1, kMayBeSet}, {"zhang", true, 1, kMayBeSet},
        {"ma", true, 1, kMayBeClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.officer) + " at " + std::to_string(c.at));
        EXPECT_EQ(context.army_state(c.officer, c.known, c.at), c.expected);
    }
}

TEST(ChapterContext, AnAwayWithoutAJoinFindsTheOfficerInTheArmy) {
    const ChapterContext context =
        build_chapter_context(scenes_of({story(0, "@away guan\n"), battle(1)}), {}, {}, {});
    // guan is in neither starting list, but leaving implies having been there, so the state before
    // the @away is taken as set.
    EXPECT_EQ(context.officer_states.at("guan"), (std::vector<std::uint8_t>{kMayBeSet, kMayBeClear}));
}

// With no parts the army is answered from the two starting lists, while a flag query gives 2, not
// clear.
TEST(ChapterContext, NoPartsAnswersFromTheStartingArmy) {
    const ChapterContext context = build_chapter_context({}, {"guan"}, {"zhang"}, {});
    EXPECT_TRUE(context.part_index.empty());
    EXPECT_TRUE(context.join_table.empty());
    EXPECT_EQ(context.army_state("guan", true, 0), kMayBeSet);
    EXPECT_EQ(context.army_state("zhang", false, 0), kMayBeSet);
    EXPECT_EQ(context.army_state("ma", true, 0), kMayBeClear);
    EXPECT_EQ(flag_state_at(context, 7, 0), 2);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
