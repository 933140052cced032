/*
 * Drives a campaign position through small node graphs built in code and checks where it comes to
 * rest. Lookup by id is the base; resolve_node follows branches from an id without touching the
 * state, enter_node stores the id so resolved, and advance_node does the same from the current
 * node's successor. next_stop reads the position and tells what is to be played there. Flags
 * decide the branches, and a failed move must leave the whole state as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "campaign_fixture.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/variant/node.hpp"

namespace kestrel::campaign {
namespace {
namespace KESTREL_UNITY_ID {

using testing::error_text;
using variant::Comparison;
using variant::Node;

Node drama(std::string id, std::string next) {
    return {Node::Drama{std::move(id), "scene", std::move(next)}};
}
Node camp(std::string id, std::string next) {
    return {Node::Camp{std::move(id), "Camp", {}, std::nullopt, std::move(next)}};
}
// The defeat target is fixed to `lost`, which most packs here do not define: winning follows
// `next`, so it is not looked up.
Node battle(std::string id, std::string next) {
    return {Node::Battle{std::move(id), "b01", std::move(next), "lost"}};
}
Node ending(std::string id) {
    return {Node::Ending{std::move(id), std::nullopt, "The End"}};
}
Node branch(std::string id, std::string flag, Comparison cmp, std::int64_t value, std::string then,
            std::string else_) {
    return {Node::Branch{std::move(id), std::move(flag), cmp, value, std::move(then), std::move(else_)}};
}

// Everything but the node list keeps its default, so these tests depend on no classes, items or
// officers.
load::LoadedPack pack_with(std::vector<Node> nodes) {
    load::LoadedPack pack;
    pack.campaign.node = std::move(nodes);
    return pack;
}

TEST(NodeById, FirstInListOrder) {
    const auto pack = pack_with({drama("a", "x"), camp("b", "y"), drama("a", "z")});
    const auto* a = pack.campaign.node_by_id("a");
    ASSERT_NE(a, nullptr);
    // Two nodes share the id `a`, so the address is compared: equal ids alone would not tell the
    // first from the later one.
    EXPECT_EQ(a, &pack.campaign.node[0]);
    EXPECT_EQ(pack.campaign.node_by_id("b"), &pack.campaign.node[1]);
    // Ids are case-sensitive, and a miss is a null pointer, not an error.
    EXPECT_EQ(pack.campaign.node_by_id("A"), nullptr);
    EXPECT_EQ(pack_with({}).campaign.node_by_id(""), nullptr);
}

TEST(NextStop, WhatTheCurrentNodePlays) {
    Node scene_ending{Node::Ending{"last", "finale", "Fin"}};
    // `f` would resolve to `e` with no flags set (0 != 0 is false), yet its row expects a Branch
    // stop: next_stop reports the node it stands on and evaluates nothing.
    const auto pack = pack_with({drama("d", "c"), camp("c", "b"), battle("b", "e"), ending("e"), scene_ending,
                                 branch("f", "flag", Comparison::Ne, 0, "d", "e")});
    struct Row {
        const char* node;
        std::optional<Stop> stop;
    };
    const std::vector<Row> rows = {
        {"d", Stop{Stop::Drama{"scene"}}},
        {"c", Stop{Stop::Camp{"Camp", {}, std::nullopt}}},
        {"b", Stop{Stop::Battle{"b01"}}},
        {"e", Stop{Stop::Ending{"The End", std::nullopt}}},
        {"last", Stop{Stop::Ending{"Fin", "finale"}}},
        {"f", Stop{Stop::Branch{}}},
        {"gone", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.node);
        CampaignState state;
        state.node = row.node;
        // The optionals are compared whole, so the payload counts too, and the unknown id `gone`
        // must give an empty one.
        EXPECT_EQ(next_stop(pack, state), row.stop);
    }
}

TEST(ResolveNode, BranchesUnderTheFlags) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Row {
        const char* name;
        Comparison cmp;
        std::int64_t value;
        Flags flags;
        const char* resolved;
    };
    // The id `yes` stands for a comparison that held and `no` for one that failed. With no flags,
    // `f` reads as 0, so Ge 0 gives `yes` and Gt 0 gives `no`. In the last row only `F` is set;
    // `f` is still 0, and 0 == 1 fails.
    const std::vector<Row> rows = {
        {"a flag never set counts as 0", Comparison::Ge, 0, {}, "yes"},
        {"unset flag, Gt 0", Comparison::Gt, 0, {}, "no"},
        {"signed Lt", Comparison::Lt, -3, {{"f", -5}}, "yes"},
        {"signed Lt fails", Comparison::Lt, -3, {{"f", -2}}, "no"},
        {"Eq", Comparison::Eq, 7, {{"f", 7}}, "yes"},
        {"Ne", Comparison::Ne, 7, {{"f", 7}}, "no"},
        {"Le at the bound", Comparison::Le, 7, {{"f", 7}}, "yes"},
        {"Gt at the bound", Comparison::Gt, 7, {{"f", 7}}, "no"},
        {"lowest value", Comparison::Le, kMin, {{"f", kMin}}, "yes"},
        {"another flag does not count", Comparison::Eq, 1, {{"F", 1}}, "no"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both targets are dramas that exist in the list, so resolution stops there whichever way
        // the branch goes.
        const std::vector<Node> nodes = {branch("b", "f", r.cmp, r.value, "yes", "no"), drama("yes", "end"),
                                         drama("no", "end")};
        CampaignState s;
        s.flags = r.flags;
        // The whole state is compared afterwards, since reading an unset flag must not leave an
        // entry for it in the map.
        const auto before = s;
        EXPECT_EQ(s.resolve_node(nodes, "b"), r.resolved);
        EXPECT_EQ(s, before);
    }
}

TEST(ResolveNode, ChainsComeToRestOnANodeThatIsShown) {
    // With f, g and h all unset, each test is 0 == 0 and the path is b1, b2, b3, c. The else
    // target `x` is not in the list, so a wrong turn would end in an error and not on another
    // node.
    const std::vector<Node> nodes = {
        branch("b1", "f", Comparison::Eq, 0, "b2", "x"),
        branch("b2", "g", Comparison::Eq, 0, "b3", "x"),
        branch("b3", "h", Comparison::Eq, 0, "c", "x"),
        camp("c", "e"),
        ending("e"),
    };
    CampaignState s;
    EXPECT_EQ(s.resolve_node(nodes, "b1"), "c");
    // Non-branch nodes of every kind rest where they are.
    for (const char* id : {"c", "e"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s.resolve_node(nodes, id), id);
    }
}

TEST(ResolveNode, LongestChainWithoutACycleResolves) {
    // n - 1 branches in a row before one drama: the guard must allow every one of them.
    constexpr int kBranches = 40;
    std::vector<Node> nodes;
    // Branch b0 leads to b1 and so on up to b39, which leads to the drama b40. That is 41 nodes
    // and 40 hops, so a loop guard that gave up one hop early would fail here.
    for (int i = 0; i < kBranches; ++i)
        nodes.push_back(
            branch("b" + std::to_string(i), "f", Comparison::Eq, 0, "b" + std::to_string(i + 1), "missing"));
    nodes.push_back(drama("b" + std::to_string(kBranches), "end"));
    CampaignState s;
    EXPECT_EQ(s.resolve_node(nodes, "b0"), "b40");
}

TEST(ResolveNode, Failures) {
    // The text names the id passed in as the start, which in the last row is not itself part of
    // the cycle.
    const auto loop = [](std::string id) {
        return "campaign branches starting at `" + id + "` loop forever";
    };
    struct Row {
        const char* name;
        std::vector<Node> nodes;
        const char* start;
        std::string error;
    };
    // No flag is set, so Eq 0 takes the then target while Ne 0 and Eq 1 take the else target. In
    // the row with p and q, 0 == 1 fails at p, leads to q, fails again and returns to p.
    const std::vector<Row> rows = {
        {"empty list", {}, "a", "unknown campaign node `a`"},
        {"empty list, empty id", {}, "", "unknown campaign node ``"},
        {"unknown start", {drama("a", "b")}, "A", "unknown campaign node `A`"},
        {"a missing then names the then target",
         {branch("b", "f", Comparison::Eq, 0, "nowhere", "a"), drama("a", "z")},
         "b",
         "unknown campaign node `nowhere`"},
        {"a missing else names the else target",
         {branch("b", "f", Comparison::Ne, 0, "a", "else_gone"), drama("a", "z")},
         "b",
         "unknown campaign node `else_gone`"},
        {"a branch that names itself", {branch("b", "f", Comparison::Eq, 0, "b", "b")}, "b", loop("b")},
        {"two branches whose else point at each other",
         {branch("p", "f", Comparison::Eq, 1, "d", "q"), branch("q", "f", Comparison::Eq, 1, "d", "p"),
          drama("d", "z")},
         "p",
         loop("p")},
        {"the error names where the resolution started, not the cycle",
         {branch("start", "f", Comparison::Eq, 0, "p", "d"), branch("p", "f", Comparison::Eq, 0, "q", "d"),
          branch("q", "f", Comparison::Eq, 0, "p", "d"), drama("d", "z"), drama("e", "z"), drama("g", "z")},
         "start",
         loop("start")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CampaignState s;
        // A position that is in none of the lists: if enter_node stored anything before it had
        // resolved the target, this value would be lost.
        s.node = "kept";
        const auto before = s;
        EXPECT_EQ(error_text(s.resolve_node(r.nodes, r.start)), r.error);
        // enter_node has to pass on the same error as resolve_node for the same start.
        EXPECT_EQ(error_text(s.enter_node(pack_with(r.nodes), r.start)), r.error);
        EXPECT_EQ(s, before);
    }
}

TEST(EnterNode, StoresTheResolvedId) {
    const auto pack =
        pack_with({branch("b", "won", Comparison::Gt, 0, "d", "c"), drama("d", "c"), camp("c", "b")});
    CampaignState s;
    // `won` is unset here, so 0 > 0 fails and the camp is entered. Once it is 1, the same call
    // goes to the drama: the outcome of a branch is not remembered between calls.
    EXPECT_EQ(s.enter_node(pack, "b"), "c");
    EXPECT_EQ(s.node, "c");
    s.flags["won"] = 1;
    EXPECT_EQ(s.enter_node(pack, "b"), "d");
    EXPECT_EQ(s.node, "d");
}

TEST(AdvanceNode, SuccessorOfEachKind) {
    // The id `d` occurs twice. Advancing from it must use the first entry and reach `c`; the
    // successor of the later one names no node and would fail.
    const auto pack = pack_with({
        drama("d", "c"),
        camp("c", "bt"),
        battle("bt", "br"),
        branch("br", "f", Comparison::Eq, 1, "e", "d"),
        ending("e"),
        drama("lost", "e"),
        drama("d", "wrong: a later duplicate"),
    });
    struct Row {
        const char* from;
        Flags flags;
        const char* to;
    };
    // From `bt` the next node is `br`, whose test f == 1 sends an empty flag set to `d` and f = 1
    // to `e`. The id `br` itself is never stored as the new position.
    const std::vector<Row> rows = {
        {"d", {}, "c"},          {"c", {}, "bt"},
        {"bt", {}, "d"},  // `next` is the branch, resolved at once; `on_defeat` is the flow's to enter
        {"bt", {{"f", 1}}, "e"}, {"br", {}, "d"},  // a branch as the current node is evaluated afresh
        {"br", {{"f", 1}}, "e"}, {"e", {}, "e"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        CampaignState s;
        s.node = r.from;
        s.flags = r.flags;
        EXPECT_EQ(s.advance_node(pack), r.to);
        // The returned id and the stored position have to agree, also for the ending, which
        // answers with its own id.
        EXPECT_EQ(s.node, r.to);
    }
}

TEST(AdvanceNode, FailuresKeepThePosition) {
    const auto pack = pack_with({drama("d", "gone"), branch("loop", "f", Comparison::Eq, 0, "loop", "loop"),
                                 drama("into_loop", "loop")});
    struct Row {
        const char* from;
        std::string error;
    };
    // For `into_loop` the error names `loop`, because resolution starts at the successor and not
    // at the node being left. For `nowhere` the current position itself is unknown, so there is no
    // successor to look up.
    const std::vector<Row> rows = {
        {"d", "unknown campaign node `gone`"},
        {"nowhere", "unknown campaign node `nowhere`"},
        {"loop", "campaign branches starting at `loop` loop forever"},
        {"into_loop", "campaign branches starting at `loop` loop forever"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        CampaignState s;
        s.node = r.from;
        s.flags = {{"g", 3}};
        const auto before = s;
        EXPECT_EQ(error_text(s.advance_node(pack)), r.error);
        EXPECT_EQ(s, before);
    }
}

TEST(AdvanceNode, EndingIsTerminal) {
    const auto pack = pack_with({ending("e")});
    CampaignState s;
    s.node = "e";
    const auto before = s;
    // Advancing twice shows that an ending is a fixed point: the call succeeds and changes
    // nothing, so a caller must recognise the ending by its stop and not by a failure.
    EXPECT_EQ(s.advance_node(pack), "e");
    EXPECT_EQ(s.advance_node(pack), "e");
    EXPECT_EQ(s, before);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
