/*
 * Checks how the converted scenes of a chapter become a campaign graph. The first tests fix the
 * small rules: which nodes a part turns into, which part follows a jump or a plain step, and what
 * successor an exit stands for. The last test runs the whole path: it assembles a scene, decodes
 * it, converts it under two scene numbers, compiles the drama text, gathers chapter nodes and
 * builds the campaign. It then checks that node ids are unique and that the links between nodes
 * resolve.
 */
#include "kestrel/import/scenario/chapter_campaign.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/drama_fixture.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;
using variant::Comparison;
using variant::Node;

const std::string kEnd = "orig_c4_end";
const std::string kEndTitle = "제4장 완료";

// The position lists part, scene, block and second stage in that order. With the default exit the
// story runs on to the part after it.
ChapterNode story(std::string key, PartPosition at, SceneExit exit = {}, EndInfo end = {}) {
    return {std::move(exit), ChapterNode::Story{std::move(key)}, std::move(end), at};
}

ChapterNode battle(ChapterNode::Battle b, PartPosition at) {
    return {{}, std::move(b), {}, at};
}

Node drama(std::string id, std::string next) {
    return Node{Node::Drama{id, id, std::move(next)}};
}
Node branch(std::string id, std::string flag, Comparison cmp, std::int64_t value, std::string then,
            std::string else_) {
    return Node{Node::Branch{std::move(id), std::move(flag), cmp, value, std::move(then), std::move(else_)}};
}
Node ending(std::string id, std::string title) {
    return Node{Node::Ending{std::move(id), std::nullopt, std::move(title)}};
}

TEST(ChapterCampaign, NodesOfTheChapters) {
    struct Case {
        const char* what;
        std::vector<ChapterNode> chapter;
        std::vector<Node> nodes;
        std::string start;
    };
    ChapterNode::Battle plain{"c1_s2_b5", std::nullopt, "진영", {"herb"}, std::nullopt, std::nullopt};
    ChapterNode::Battle routed = plain;
    // The first child is taken when the flag is not 0, so orig_f9 set leads to c1_s2_b5_r1 and
    // clear leads to c1_s2_b5.
    routed.route_tree = RouteTree{
        RouteTree::Branch{"orig_f9", std::make_shared<RouteTree>(RouteTree{RouteTree::Leaf{"c1_s2_b5_r1"}}),
                          std::make_shared<RouteTree>(RouteTree{RouteTree::Leaf{"c1_s2_b5"}})}};
    // A tree that is just a leaf needs no branch node: the part is entered straight at the leaf's
    // camp, and the plain battle c1_s2_b5 does not appear.
    ChapterNode::Battle single_leaf = plain;
    single_leaf.route_tree = RouteTree{RouteTree::Leaf{"c1_s2_b5_r1"}};
    // The defeat scene carries the game over here, so the check hangs behind the defeat drama and
    // not behind the battle. A win still goes to the next part, c1_s2_story6.
    ChapterNode::Battle with_defeat = plain;
    with_defeat.prologue = "c1_s2_b5_before";
    with_defeat.defeat = ChapterNode::Defeat{"c1_s2_b5_defeat", {}, {{}, true}};
    // Nodes are compared in order, with the checks behind a story scene listed before it. Ending n
    // is tested as orig_ending == n + 1, so endings 0 and 2 compare with 1 and 3; the game over
    // test is entered first, and the last failed test goes on to the next part. Routes form a
    // similar chain: value 1 leads to block 5, 2 to block 9, and another value falls to the first
    // part after block 3, which is block 5 again. An empty chapter is just the closing ending,
    // which is then the start.
    const Case cases[] = {
        {"one story scene",
         {story("c0_s0_story0", {0, 0, 0, 0})},
         {drama("c0_s0_story0", kEnd), ending(kEnd, kEndTitle)},
         "c0_s0_story0"},
        {"a story scene with endings and a game over",
         {story("c0_s0_story0", {0, 0, 0, 0}, {}, {{0, 2}, true}), story("c0_s0_story1", {0, 0, 1, 0})},
         {branch("c0_s0_story0_ending2", "orig_ending", Comparison::Eq, 3, "orig_ending_2", "c0_s0_story1"),
          branch("c0_s0_story0_ending0", "orig_ending", Comparison::Eq, 1, "orig_ending_0",
                 "c0_s0_story0_ending2"),
          branch("c0_s0_story0_check", "orig_game_over", Comparison::Eq, 1, "orig_game_over",
                 "c0_s0_story0_ending0"),
          drama("c0_s0_story0", "c0_s0_story0_check"), drama("c0_s0_story1", kEnd), ending(kEnd, kEndTitle),
          ending("orig_ending_0", "엔딩 1"), ending("orig_ending_2", "엔딩 3"),
          ending("orig_game_over", "게임 오버")},
         "c0_s0_story0"},
        {"a story scene with two routes",
         {story("c0_s1_story3", {0, 1, 3, 0},
                {SceneExit::Routed{std::nullopt, "orig_route_c0_s1_b3", {{1, 5}, {2, 9}}}}),
          story("c0_s1_story5", {0, 1, 5, 0}), story("c0_s1_story9", {0, 1, 9, 0})},
         {branch("c0_s1_story3_route1", "orig_route_c0_s1_b3", Comparison::Eq, 1, "c0_s1_story5",
                 "c0_s1_story3_route2"),
          branch("c0_s1_story3_route2", "orig_route_c0_s1_b3", Comparison::Eq, 2, "c0_s1_story9",
                 "c0_s1_story5"),
          drama("c0_s1_story3", "c0_s1_story3_route1"), drama("c0_s1_story5", "c0_s1_story9"),
          drama("c0_s1_story9", kEnd), ending(kEnd, kEndTitle)},
         "c0_s1_story3"},
        {"a battle",
         {battle(plain, {1, 2, 5, 0})},
         {Node{Node::Camp{"c1_s2_b5_camp", "진영", {"herb"}, "c1_s2_b5", "c1_s2_b5_battle"}},
          Node{Node::Battle{"c1_s2_b5_battle", "c1_s2_b5", kEnd, std::nullopt}}, ending(kEnd, kEndTitle)},
         "c1_s2_b5_camp"},
        {"a battle with a prologue and a defeat",
         {battle(with_defeat, {1, 2, 5, 0}), story("c1_s2_story6", {1, 2, 6, 0})},
         {drama("c1_s2_b5_before", "c1_s2_b5_camp"),
          branch("c1_s2_b5_defeat_check", "orig_game_over", Comparison::Eq, 1, "orig_game_over",
                 "c1_s2_story6"),
          drama("c1_s2_b5_defeat", "c1_s2_b5_defeat_check"),
          Node{Node::Camp{"c1_s2_b5_camp", "진영", {"herb"}, "c1_s2_b5", "c1_s2_b5_battle"}},
          Node{Node::Battle{"c1_s2_b5_battle", "c1_s2_b5", "c1_s2_story6", "c1_s2_b5_defeat"}},
          drama("c1_s2_story6", kEnd), ending(kEnd, kEndTitle), ending("orig_game_over", "게임 오버")},
         "c1_s2_b5_before"},
        {"a battle with route variants",
         {battle(routed, {1, 2, 5, 0})},
         {Node{Node::Camp{"c1_s2_b5_r1_camp", "진영", {"herb"}, "c1_s2_b5_r1", "c1_s2_b5_r1_battle"}},
          Node{Node::Battle{"c1_s2_b5_r1_battle", "c1_s2_b5_r1", kEnd, std::nullopt}},
          Node{Node::Camp{"c1_s2_b5_camp", "진영", {"herb"}, "c1_s2_b5", "c1_s2_b5_battle"}},
          Node{Node::Battle{"c1_s2_b5_battle", "c1_s2_b5", kEnd, std::nullopt}},
          branch("c1_s2_b5_which", "orig_f9", Comparison::Ne, 0, "c1_s2_b5_r1_camp", "c1_s2_b5_camp"),
          ending(kEnd, kEndTitle)},
         "c1_s2_b5_which"},
        {"a route tree of one leaf enters its camp",
         {battle(single_leaf, {1, 2, 5, 0})},
         {Node{Node::Camp{"c1_s2_b5_r1_camp", "진영", {"herb"}, "c1_s2_b5_r1", "c1_s2_b5_r1_battle"}},
          Node{Node::Battle{"c1_s2_b5_r1_battle", "c1_s2_b5_r1", kEnd, std::nullopt}},
          ending(kEnd, kEndTitle)},
         "c1_s2_b5_r1_camp"},
        {"no parts", {}, {ending(kEnd, kEndTitle)}, kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start is compared on its own because the first node in the list need not be the
        // entry: a drama follows its checks, and the routed battle's branch follows its camps.
        const ChapterCampaignNodes built = build_chapter_campaign_nodes(c.chapter, kEnd, kEndTitle);
        EXPECT_EQ(built.nodes, c.nodes);
        EXPECT_EQ(built.start, c.start);
    }
}

TEST(ChapterCampaign, SuccessorParts) {
    const std::vector<PartPosition> positions = {
        {0, 1, 2, 0}, {0, 1, 5, 0}, {0, 1, 5, 1}, {0, 1, 9, 0}, {0, 2, 0, 0}};
    struct Case {
        const char* what;
        std::size_t from;
        Successor successor;
        std::optional<std::size_t> part;
    };
    // A jump looks in the same scene for the first part whose block is the target or later,
    // backwards as well as forwards: 7 finds block 9 at index 3, and 4 asked from index 3 goes
    // back to index 1. When no block is that high, as with 10, the first part of the next scene is
    // taken. Next is just the following index, so from block 5 it reaches the second stage of that
    // block.
    const Case cases[] = {
        {"a jump to block 7 goes to block 9", 0, {Successor::JumpTo{7}}, 3},
        {"a jump to a shared block takes the first", 3, {Successor::JumpTo{4}}, 1},
        {"a jump past the scene's blocks goes to the next scene", 0, {Successor::JumpTo{10}}, 4},
        {"nothing after the last scene", 4, {Successor::JumpTo{3}}, std::nullopt},
        {"the next part", 1, {Successor::Next{}}, 2},
        {"nothing after the last part", 4, {Successor::Next{}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(successor_part(positions, c.from, c.successor), c.part);
    }
}

TEST(ChapterCampaign, SuccessorOfAnExit) {
    const PartPosition at{0, 1, 5, 0};
    const auto jump = [](const Successor& s) -> std::optional<std::uint16_t> {
        if (const auto* j = std::get_if<Successor::JumpTo>(&s.value)) return j->block;
        return std::nullopt;
    };
    // A default exit from block 5 becomes a jump to block 6, not a step to the next part, so a
    // second stage of block 5 would be passed over.
    EXPECT_EQ(jump(exit_successor({}, at)), 6);
    EXPECT_EQ(jump(exit_successor({SceneExit::Jump{2}}, at)), 2);
    const Successor routed = exit_successor({SceneExit::Routed{9, "orig_route_c0_s1_b5", {{1, 3}}}}, at);
    const auto* r = std::get_if<Successor::Routed>(&routed.value);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flag, "orig_route_c0_s1_b5");
    EXPECT_EQ(r->jump, 9);
    EXPECT_EQ(r->routes.size(), 1u);
}

// The chapter nodes of converted scenes, the way the chapter drama file gathers them.
std::vector<ChapterNode> nodes_of(const ChapterScenes& scenes) {
    std::vector<ChapterNode> out;
    for (const ChapterPart& p : scenes.parts) {
        // Both stages of a block share its number, so the last field keeps their positions apart.
        // Defeat and prologue scenes are looked up by this same value.
        const PartPosition at{p.part_number, p.scene_number, p.scene_part.block,
                              static_cast<std::uint8_t>(p.scene_part.second_stage ? 1 : 0)};
        const auto end_of = [](const ConvertedScene& s) { return EndInfo{s.endings, s.game_over}; };
        if (p.scene_part.kind == ScenePartKind::Story) {
            // A story part is read without a test, so it has to carry an entry; a battle part may
            // come without one.
            const ConvertedScene& s = p.entry->second;
            // A scene with no text that simply continues adds nothing to the graph. An empty scene
            // with a jump or routes stays, since its exit decides what follows.
            if (s.text.empty() && std::holds_alternative<SceneExit::Continue>(s.exit.value)) continue;
            out.push_back({s.exit, ChapterNode::Story{p.entry->first}, end_of(s), at});
            continue;
        }
        ChapterNode::Battle b;
        b.battle =
            chapter_battle_key(p.part_number, p.scene_number, p.scene_part.block, p.scene_part.second_stage);
        b.camp_title = "진영";
        if (auto d = scenes.defeat_scenes.find(at); d != scenes.defeat_scenes.end())
            b.defeat = ChapterNode::Defeat{d->second.first, d->second.second.exit, end_of(d->second.second)};
        if (auto pr = scenes.prologue_scenes.find(at); pr != scenes.prologue_scenes.end())
            b.prologue = pr->second.first;
        ChapterNode n{{}, b, {}, at};
        // A battle's entry gives the exit and endings of the node as a whole; the defeat scene
        // above keeps its own.
        if (p.entry) {
            n.exit = p.entry->second.exit;
            n.end = end_of(p.entry->second);
        }
        out.push_back(std::move(n));
    }
    return out;
}

TEST(ChapterCampaign, AssembledScenesGiveAGraphThatResolves) {
    constexpr std::uint8_t kRun = 0, kLocation = 2, kTalk = 3, kWon = 7, kLost = 8, kTurn = 9;
    // The blocks mix the cases that make linking hard: jumps back and forth, battles started from
    // menus, a battle with two stages, a game over and endings.
    const std::vector<BlockSpec> blocks = {
        // 0: a title, a person menu whose questions start battles, a flag test that ends the game
        {{{kRun, 0, {op("title", {3}), op("show_picture", {5, 0}), op("narration", {2})}},
          {kTalk,
           1,
           {op("dialogue", {0}), op("if_answer", {0, 1}), op("begin_battle"), op("goto_block", {1})},
           false,
           false,
           1},
          {kTalk, 1, {op("if_answer", {0, 1}), op("begin_battle"), op("goto_block", {4})}, false, false, 2},
          {kRun, 2, {if_flags(1, {10}), op("game_over"), op("leave_parallel"), op("ending", {1})}}}},
        // 1: a battle that jumps to its event block 2 and has a second stage
        {{{kRun,
           0,
           {op("load_map", {0x3005}), battle_setup(std::nullopt, {}), op("set_country", {2, 0}),
            op("add_levels", {2, 3})}},
          {kRun, 1, {op("dialogue", {0}), op("begin_battle")}},
          {kTurn, 3, {op("goto_block", {2})}},
          {kWon, 3, {op("data", {2, 100}), op("narration", {2})}},
          {kLost, 3, {op("narration", {2}), op("goto_block", {4})}},
          {kRun, 4, {op("battle_end", {0x3006})}},
          {kRun, 5, {op("begin_battle")}},
          {kWon, 7, {op("narration", {2})}},
          {kTurn, 7, {}},
          {kRun, 8, {op("narration", {2}), op("if_answer", {0, 1}), op("goto_block", {3})}}}},
        // 2: the event block
        {{{kTurn, 4, {op("set_flag", {11, 0}), op("leave_parallel")}}}},
        // 3: a location menu
        {{{kLocation, 0, {op("goto_block", {4})}},
          {kLocation, 0, {op("goto_block", {1})}},
          {kTalk, 0, {op("dialogue", {1})}, false, false, 1}}},
        // 4: a record menu
        {{{kTalk, 0, {op("narration", {2}), op("choice", {4})}},
          {kTalk, 0, {op("add_item", {3})}},
          {kTalk, 0, {op("goto_block", {0})}},
          {kTalk, 0, {op("leave_parallel"), op("ending", {0})}}}},
    };
    // Going through the assembler and decoder means the conversion gets commands in the form the
    // decoder gives them.
    auto scene = decode_scene(assemble_scene(blocks));
    ASSERT_TRUE(scene.has_value()) << scene.error().text();
    DramaInputs in;
    ChapterInputs inputs{&in.persons, in.context.song_key, in.context.settable_flags, in.context.pictures};
    ChapterScenes scenes;
    convert_chapter_scene(scenes, 0, 0, *scene, in.messages, inputs);
    // The same scene goes into the same result again under another scene number. Keys must
    // therefore differ by that number, and the end of scene 0 has a next scene to lead to.
    convert_chapter_scene(scenes, 0, 1, *scene, in.messages, inputs);

    std::set<std::string> written;
    const auto check = [&](const KeyedScene& s) {
        SCOPED_TRACE(s.first);
        expect_scene_compiles(s.first, s.second.text);
        // The insert reports false for a key seen before, so a key shared between part, defeat and
        // prologue scenes fails here.
        EXPECT_TRUE(written.insert(s.first).second);
    };
    for (const ChapterPart& p : scenes.parts)
        if (p.entry) check(*p.entry);
    for (const auto& [at, s] : scenes.defeat_scenes)
        check(s);
    for (const auto& [at, s] : scenes.prologue_scenes)
        check(s);
    EXPECT_EQ(scenes.event_battles, (std::vector<std::string>{"c0_s0_b1", "c0_s1_b1"}));

    kestrel::pack::CampaignDef base;
    base.title = "Chapters";
    base.starting_gold = 100;
    const auto campaign = build_chapter_campaign(base, nodes_of(scenes), kEnd, kEndTitle);
    EXPECT_EQ(campaign.title, "Chapters");
    EXPECT_EQ(campaign.starting_gold, 100);
    ASSERT_NE(campaign.node_by_id(campaign.start), nullptr);
    std::set<std::string> ids;
    for (const Node& n : campaign.node) {
        SCOPED_TRACE(n.id());
        EXPECT_TRUE(ids.insert(n.id()).second);
        const auto resolves = [&](const std::string& id) {
            EXPECT_NE(campaign.node_by_id(id), nullptr) << id;
        };
        // Each kind of node keeps its links in its own fields. An ending has none, so it passes
        // with no check. A drama must also name a scene from the converted set, otherwise the
        // graph would play text that does not exist.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Node::Drama>) {
                    resolves(v.next);
                    EXPECT_TRUE(written.contains(v.scene)) << v.scene;
                } else if constexpr (std::is_same_v<T, Node::Camp>) {
                    resolves(v.next);
                } else if constexpr (std::is_same_v<T, Node::Battle>) {
                    resolves(v.next);
                    if (v.on_defeat) resolves(*v.on_defeat);
                } else if constexpr (std::is_same_v<T, Node::Branch>) {
                    resolves(v.then);
                    resolves(v.else_);
                }
            },
            n.value);
    }
    // The link check would also pass if the branches and their endings had been lost together, so
    // two endings are asked for by name.
    EXPECT_TRUE(ids.contains("orig_ending_0"));
    EXPECT_TRUE(ids.contains("orig_game_over"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
