#include "kestrel/import/scenario/chapter_story.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

ConvertedScene scene(std::string text, SceneExit exit = {}, std::vector<std::string> shop = {},
                     std::vector<std::string> notes = {}) {
    ConvertedScene s;
    s.text = std::move(text);
    s.exit = std::move(exit);
    s.shop_items = {shop.begin(), shop.end()};
    s.notes = std::move(notes);
    return s;
}

// A part of the chapters; its scene, when given, is keyed "c{part}_s{scene}_b{block}" and `suffix`.
ChapterPart part_of(ScenePartKind kind, std::uint8_t part, std::size_t scene_number, std::size_t block,
                    std::optional<ConvertedScene> s, std::string_view suffix) {
    ChapterPart p;
    p.part_number = part;
    p.scene_number = scene_number;
    p.scene_part = {.kind = kind, .battle_map = 3, .block = block};
    if (s)
        p.entry = KeyedScene{chapter_battle_key(part, scene_number, block, false) + std::string(suffix),
                             std::move(*s)};
    return p;
}

ChapterPart story(std::uint8_t part, std::size_t scene_number, std::size_t block,
                  std::optional<ConvertedScene> s = std::nullopt) {
    return part_of(ScenePartKind::Story, part, scene_number, block, std::move(s), "_story");
}

ChapterPart battle(std::uint8_t part, std::size_t scene_number, std::size_t block,
                   std::optional<ConvertedScene> outro = std::nullopt) {
    return part_of(ScenePartKind::Battle, part, scene_number, block, std::move(outro), "_won");
}

SceneExit jump(std::uint16_t block) {
    return {SceneExit::Jump{block}};
}

std::vector<std::string> blocks_of(const ChapterScenes& scenes) {
    std::vector<std::string> out;
    for (const ChapterPart& p : scenes.parts)
        out.push_back(fmt::format("{}.{}.{}", p.part_number, p.scene_number, p.scene_part.block));
    return out;
}

TEST(ChapterStory, PrunesThePartsTheStoryNeverReaches) {
    const SceneExit routed{SceneExit::Routed{std::nullopt, "orig_route_c0_s0_b0", {{1, 4}}}};
    struct Case {
        const char* name;
        std::vector<ChapterPart> parts;
        std::map<PartPosition, KeyedScene> defeats;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"a jump past the scene's last block goes to the next scene",
         {story(0, 0, 0, scene("a", jump(7))), story(0, 0, 2), story(0, 0, 5), story(0, 1, 0)},
         {},
         {"0.0.0", "0.1.0"}},
        {"a jump to a later block skips the blocks between",
         {story(0, 0, 0, scene("a", jump(5))), story(0, 0, 2), story(0, 0, 5), story(0, 0, 9)},
         {},
         {"0.0.0", "0.0.5", "0.0.9"}},
        {"the last scene's jump leads nowhere",
         {story(0, 0, 0), story(0, 1, 0, scene("a", jump(9))), story(0, 1, 3)},
         {},
         {"0.0.0", "0.1.0"}},
        {"a part only a route reaches",
         {story(0, 0, 0, scene("a", routed)), story(0, 0, 2, scene("b", jump(9))), story(0, 0, 4),
          story(0, 1, 0)},
         {},
         {"0.0.0", "0.0.2", "0.0.4", "0.1.0"}},
        {"a defeat scene leads past its battle",
         {battle(0, 0, 1, scene("won", jump(5))), story(0, 0, 2), story(0, 0, 5)},
         {{PartPosition{0, 0, 1, 0}, KeyedScene{"c0_s0_b1_lost", scene("lost")}}},
         {"0.0.1", "0.0.2", "0.0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChapterScenes scenes;
        scenes.parts = c.parts;
        scenes.defeat_scenes = c.defeats;
        const std::vector<ChapterPart> before = scenes.parts;
        const std::vector<std::string> notes = prune_unreached_parts(scenes);
        EXPECT_EQ(blocks_of(scenes), c.kept);
        EXPECT_EQ(notes.size(), before.size() - c.kept.size());
    }
    ChapterScenes scenes;
    scenes.parts = {story(1, 0, 0, scene("a", jump(3))), story(1, 0, 1), story(1, 0, 3)};
    EXPECT_EQ(
        prune_unreached_parts(scenes),
        std::vector<std::string>{"PLOT1 scene 0 block 1: an alternative the converted story does not reach "
                                 "(the original offers it by whom one talks to); left out"});
    ChapterScenes none;
    EXPECT_TRUE(prune_unreached_parts(none).empty());
}

TEST(ChapterStory, ReachesAVeryLongChapterWithoutRecursion) {
    std::vector<PartPosition> positions;
    for (std::size_t i = 0; i < 200000; ++i)
        positions.push_back({0, i, 0, 0});
    const std::vector<std::vector<Successor>> exits(positions.size(), {Successor{Successor::Next{}}});
    const std::vector<bool> reached = reachable_parts(positions, exits);
    EXPECT_EQ(std::ranges::count(reached, true), 200000);
}

TEST(ChapterStory, StripsTheEndedFlagsSkip) {
    const std::string flag = "orig_c0_s0_b1_ended";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no skip", "@narr Won.\r\n@label won_0", "@narr Won.\r\n@label won_0"},
        {"skip and label", "@if orig_c0_s0_b1_ended != 0 -> won_0 \r\n@narr Won.\n  @label won_0  \n@end",
         "@narr Won.\n@end\n"},
        {"another flag's skip stays", "@if orig_c0_s0_b2_ended != 0 -> won_0\n@label won_0\n",
         "@if orig_c0_s0_b2_ended != 0 -> won_0\n@label won_0\n"},
        {"another label stays", "@if orig_c0_s0_b1_ended != 0 -> won_0\n@label won_1\n@label won_0\n",
         "@label won_1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_ended_jump(c.text, flag), c.expected);
    }
}

struct StoryCase {
    std::map<std::string, std::string> after;
    std::set<std::string> ended;
    std::set<std::string> converted = {"c0_s0_b1", "c0_s0_b3", "c0_s1_b0"};
};

ChapterStory write(const ChapterScenes& scenes, const StoryCase& c) {
    const ChapterStoryInputs in{[&](const std::string& id, std::uint8_t stage) -> std::optional<std::string> {
                                    if (!c.converted.contains(id)) return std::nullopt;
                                    return fmt::format("{} camp {}", id, stage);
                                },
                                [](const std::string& id) -> std::optional<RouteTree> {
                                    if (id != "c0_s0_b3") return std::nullopt;
                                    return RouteTree{RouteTree::Leaf{"c0_s0_b3_40"}};
                                },
                                c.after, c.ended};
    return write_chapter_story(scenes, in);
}

const ChapterNode::Battle& battle_of(const ChapterNode& n) {
    return std::get<ChapterNode::Battle>(n.kind);
}

TEST(ChapterStory, WritesTheScenesAndNodesOfTheChapters) {
    const std::string ended_outro =
        "@if orig_c0_s0_b1_ended != 0 -> won_0\n@narr The gate opens.\n@label won_0\n";
    ChapterScenes scenes;
    scenes.parts = {
        story(0, 0, 0, scene(" \n", {}, {"sword", "bow"}, {"one record left out"})),
        battle(0, 0, 1, scene(ended_outro, jump(3), {"spear"})),
        story(0, 0, 2, scene("@narr Quiet.\n")),
        battle(0, 0, 3),
        battle(0, 0, 4, scene("never\n")),
        battle(0, 1, 0),
    };
    scenes.prologue_scenes.emplace(PartPosition{0, 0, 1, 0},
                                   KeyedScene{"c0_s0_b1_before", scene("x: Go.\n")});
    scenes.defeat_scenes.emplace(PartPosition{0, 0, 1, 0},
                                 KeyedScene{"c0_s0_b1_lost", scene("x: Run.\n", jump(9), {}, {"a note"})});
    StoryCase c;
    c.after = {{"c0_s0_b1", "@join a\n"}, {"c0_s1_b0", "@away b\n"}};
    const ChapterStory out = write(scenes, c);

    EXPECT_EQ(out.text,
              "# The story of the original's chapters, converted from the scenario of the player's own\n"
              "# copy by `kestrel-tools original pack` (do not edit; run the importer again). Scene\n"
              "# `c<file>_s<scene>_story<block>` is block <block> of the scene (docs/ORIGINAL_DATA.md).\n"
              "\n== c0_s0_b1_won\n@join a\n@narr The gate opens.\n"
              "\n== c0_s0_b1_before\nx: Go.\n"
              "\n== c0_s0_b1_lost\n@join a\nx: Run.\n"
              "\n== c0_s0_b2_story\n@narr Quiet.\n"
              "\n== c0_s1_b0_outro\n@away b\n");
    EXPECT_EQ(out.notes,
              (std::vector<std::string>{"c0_s0_b0_story: one record left out", "c0_s0_b1_lost: a note",
                                        "c0_s0_b4: not converted; the campaign goes on without it"}));
    ASSERT_EQ(out.nodes.size(), 4U);

    const ChapterNode::Battle& first = battle_of(out.nodes[0]);
    EXPECT_EQ(first.battle, "c0_s0_b1");
    EXPECT_EQ(first.camp_title, "c0_s0_b1 camp 0");
    EXPECT_EQ(first.shop_items, (std::vector<std::string>{"bow", "sword"}));  // the outro's shop comes later
    EXPECT_EQ(first.prologue, "c0_s0_b1_before");
    ASSERT_TRUE(first.defeat);
    EXPECT_EQ(first.defeat->key, "c0_s0_b1_lost");
    EXPECT_EQ(first.defeat->exit, jump(9));
    EXPECT_FALSE(first.route_tree);
    EXPECT_EQ(out.nodes[0].exit, jump(3));
    EXPECT_EQ(out.nodes[0].position, (PartPosition{0, 0, 1, 0}));

    EXPECT_EQ(std::get<ChapterNode::Story>(out.nodes[1].kind).key, "c0_s0_b2_story");
    const ChapterNode::Battle& second = battle_of(out.nodes[2]);
    EXPECT_EQ(second.shop_items, std::vector<std::string>{"spear"});
    ASSERT_TRUE(second.route_tree);
    EXPECT_EQ(std::get<RouteTree::Leaf>(second.route_tree->value).battle, "c0_s0_b3_40");
    EXPECT_EQ(out.nodes[2].exit, SceneExit{});
    const ChapterNode::Battle& third = battle_of(out.nodes[3]);
    EXPECT_EQ(third.shop_items, std::vector<std::string>{"spear"});
    EXPECT_EQ(out.nodes[3].exit, SceneExit{});

    // A battle whose converted events set the flag keeps the outro's skip.
    c.ended = {"c0_s0_b1"};
    EXPECT_NE(write(scenes, c).text.find("\n== c0_s0_b1_won\n@join a\n" + ended_outro), std::string::npos);
}

TEST(ChapterStory, AnEmptyStoryThatGoesOnGivesNoNode) {
    ChapterScenes scenes;
    scenes.parts = {story(0, 0, 0, scene("\n\t\n", {}, {}, {"kept"})), story(0, 0, 1, scene("\n", jump(4)))};
    const ChapterStory out = write(scenes, {});
    ASSERT_EQ(out.nodes.size(), 1U);
    EXPECT_EQ(std::get<ChapterNode::Story>(out.nodes[0].kind).key, "c0_s0_b1_story");
    EXPECT_EQ(out.notes, std::vector<std::string>{"c0_s0_b0_story: kept"});
    EXPECT_TRUE(out.text.ends_with("\n== c0_s0_b1_story\n\n"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
