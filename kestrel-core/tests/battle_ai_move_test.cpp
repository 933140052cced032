/*
 * Checks how the battle AI picks tiles: travel-cost maps toward a set of goals, the choice of one
 * step among candidates, and the keys and lists behind fleeing, healing, goal zones and foes. A
 * test draws a small map as text, adds units, edits their fields and then takes a context for the
 * unit that is to move; danger is written into that context afterwards. The distance map is the
 * base, and the single lookup, the moves-closer question and the step are all held to its numbers.
 * Unless a test changes it, a unit has 100 hp and plain ground costs foot 1.
 */
#include "kestrel/battle/ai/move.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "battle_ai_fixture.hpp"

namespace kestrel::battle::ai {
namespace {
namespace KESTREL_UNITY_ID {

using testing::AiScene;
using testing::set_danger;

// The map as rows of distances, "#" where no goal is reached.
std::vector<std::string> rows_of(const AiContext& cx, const std::vector<std::int32_t>& map) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < cx.board.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < cx.board.width; ++x) {
            // at() throws if the map holds fewer entries than the board has tiles, so a map that
            // is too short fails the test.
            const auto v = map.at(cx.board.index(x, y));
            if (x > 0) row += ' ';
            row += v == kNoRoute ? "#" : std::to_string(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// A tile's cost is paid when leaving it toward the goal; the goal and the tiles beside it cost nothing.
TEST(AiDistanceMap, CostsOfTheTilesOnTheWay) {
    // `want` holds one string for each board row, top row first, with single spaces between the
    // numbers.
    struct Case {
        std::string_view name;
        std::string_view map;
        std::string_view class_id;
        std::vector<Pos> goals;
        std::vector<std::string> want;
    };
    // A tile's number is the sum of the costs of the tiles strictly between it and the goal, its
    // own terrain left out. In the hill case x = 2, the hill itself, is 1 for crossing x = 1, and
    // x = 3 is 1 + 3 = 4. Where the bog can be bypassed, (3, 0) is 4 through the row below instead
    // of 101 through the bog. A tile the unit cannot enter has no number even beside the goal, but
    // the goal itself is 0 even on the river.
    const std::vector<Case> cases = {
        {"around the river, forest paid on leaving",
         ".....\n.~~~.\n..T..\n",
         "infantry",
         {{2, 0}},
         {"1 0 0 0 1", "2 # # # 2", "3 4 5 4 3"}},
        {"a goal on the river still seeds its passable neighbours",
         ".....\n.~~~.\n..T..\n",
         "infantry",
         {{2, 1}},
         {"2 1 0 1 2", "3 # 0 # 3", "3 2 0 2 3"}},
        {"a ford costs nothing", "..=..\n", "infantry", {{0, 0}}, {"0 0 1 1 2"}},
        {"a hill costs three to foot", "..^..\n", "infantry", {{0, 0}}, {"0 0 1 4 5"}},
        {"and walls off horse", "..^..\n", "cavalry", {{0, 0}}, {"0 0 # # #"}},
        {"a bog costs a hundred", "..M..\n", "infantry", {{0, 0}}, {"0 0 1 101 102"}},
        {"and is walked around", "..M..\n.....\n", "infantry", {{0, 0}}, {"0 0 1 4 5", "0 1 2 3 4"}},
        {"the nearer of two goals, repeats harmless",
         ".....\n",
         "infantry",
         {{0, 0}, {4, 0}, {4, 0}},
         {"0 0 1 0 0"}},
        {"goals off the map are ignored", "...\n", "infantry", {{-1, 0}, {3, 0}, {0, 5}}, {"# # #"}},
        {"no goals", "...\n", "infantry", {}, {"# # #"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene(c.map);
        // The class decides what a terrain costs, so the same hill row gives numbers to infantry
        // and a wall to cavalry. The unit stands at (0, 0) whatever the goals are: values are
        // measured from the goals, not from the unit.
        const auto id = scene.add(Side::Enemy, {0, 0}, c.class_id);
        // A unit on the way does not block.
        scene.add(Side::Player, {1, 0});
        const auto cx = scene.context(id);
        EXPECT_EQ(rows_of(cx, ai_distance_map(cx, c.goals)), c.want);
    }
}

// The planner keeps the costs of the boards it has seen; a later map must still follow the terrain of
// its own board and the pack's costs as they are then.
TEST(AiDistanceMap, FollowsChangesOfTerrainAndCosts) {
    AiScene scene(".....\n");
    const auto id = scene.add(Side::Enemy, {0, 0});
    const std::vector<Pos> goal{{4, 0}};
    // Takes a fresh context for each map, so a stale number would come from costs kept beyond a
    // single context.
    const auto map_now = [&] {
        const auto cx = scene.context(id);
        return rows_of(cx, ai_distance_map(cx, goal));
    };
    EXPECT_EQ(map_now(), (std::vector<std::string>{"3 2 1 0 0"}));
    // A reference into the scene's own pack, so the edits below reach the next map.
    auto& plain = *std::find_if(scene.pack.terrain.begin(), scene.pack.terrain.end(),
                                [](const pack::TerrainDef& t) { return t.id == "plain"; });
    // With plain at 2 the row doubles: x = 2 crosses one tile for 2, x = 1 two for 4 and x = 0
    // three for 6.
    plain.cost.insert_or_assign("foot", std::uint8_t{2});
    EXPECT_EQ(map_now(), (std::vector<std::string>{"6 4 2 0 0"})) << "the plain's cost changed";
    auto& map = scene.state().map;
    // Tiles hold indices into terrain_ids, so the new id has to be in the list before a tile can
    // point to it.
    map.terrain_ids.push_back("forest");
    const auto forest = static_cast<std::uint16_t>(map.terrain_ids.size() - 1);
    // The cost of tile 1 counts toward x = 0 alone, and forest costs foot the same 2 that plain
    // now does, so the numbers stay although the terrain differs.
    map.tiles.at(1) = forest;
    EXPECT_EQ(map_now(), (std::vector<std::string>{"6 4 2 0 0"})) << "forest costs two as well";
    map.tiles.at(3) = forest;
    // A terrain without an entry for foot cannot be entered. The goal at x = 4 is plain and still
    // 0, and x = 3 is forest beside it; x = 2 is closed, which also cuts off the forest at x = 1.
    plain.cost.erase("foot");
    EXPECT_EQ(map_now(), (std::vector<std::string>{"# # # 0 0"})) << "the plain closed to foot";
}

// (3, 0) lies one past the end of the only row and (0, -1) above it. Both give the answer of a
// tile without a route, so callers can ask about a neighbour without testing the bounds first.
TEST(AiDistanceMap, ValueAtATileOffTheMapIsNoRoute) {
    AiScene scene("...\n");
    const auto cx = scene.context(scene.add(Side::Enemy, {0, 0}));
    const auto map = ai_distance_map(cx, std::vector<Pos>{{2, 0}});
    EXPECT_EQ(ai_distance_at(cx, map, {1, 0}), 0);
    EXPECT_EQ(ai_distance_at(cx, map, {0, 0}), 1);
    EXPECT_EQ(ai_distance_at(cx, map, {3, 0}), kNoRoute);
    EXPECT_EQ(ai_distance_at(cx, map, {0, -1}), kNoRoute);
}

// The unit at x = 2 is 2 from the goal at x = 5. x = 3 is at 1 and counts as closer, x = 1 is at 3
// and does not. Without goals, or off the map at x = 9, the tile has no route and so cannot be
// nearer.
TEST(AiMovesCloser, OnlyStrictlyNearerTilesOtherThanTheOwn) {
    AiScene scene("......\n");
    const auto cx = scene.context(scene.add(Side::Enemy, {2, 0}));
    const std::vector<Pos> goal{{5, 0}};
    EXPECT_TRUE(ai_moves_closer(cx, {3, 0}, goal));
    EXPECT_FALSE(ai_moves_closer(cx, {1, 0}, goal));
    EXPECT_FALSE(ai_moves_closer(cx, {2, 0}, goal));
    EXPECT_FALSE(ai_moves_closer(cx, {3, 0}, {}));
    EXPECT_FALSE(ai_moves_closer(cx, {9, 0}, goal));
    const std::vector<Pos> centre{{2, 0}};
    EXPECT_FALSE(ai_moves_closer(cx, {2, 0}, centre)) << "the own tile, even when it is the goal";
    // With the goal at x = 0 the other direction is the nearer one: 0 at x = 1 against 1 on the
    // own tile.
    EXPECT_TRUE(ai_moves_closer(cx, {1, 0}, std::vector<Pos>{{0, 0}}));
}

// The searches behind a step stop once they have reached the tiles asked about and keep what they found
// for later steps: each step must take the candidate the whole map finds nearest, whatever was asked
// before. Past the river the nearest by travel cost is not the nearest as the crow flies.
TEST(AiStepToward, NearestByTheWholeMapWhateverWasAskedBefore) {
    struct Step {
        std::vector<Pos> goals;
        std::vector<Pos> candidates;
    };
    // The maps differ at (2, 1) alone: forest, which costs foot 2, in the first and a bog at 100
    // in the second. The same questions are thus asked with small and with large step costs.
    const std::pair<std::string_view, std::string_view> maps[] = {
        {"bucket search", ".........\n..T......\n~~~~~~~..\n.....^...\n.........\n"},
        {"heap search", ".........\n..M......\n~~~~~~~..\n.....^...\n.........\n"},
    };
    // Goal sets repeat with other candidates, so the order of the steps matters: a near question
    // comes before a far one toward the same goal. In the first step (1, 0) costs 0. In the
    // second, (0, 3) is 3 tiles from the goal but has to go round the river by x = 7 for 18, while
    // (8, 4), 12 tiles away, costs 11 and wins.
    const std::vector<Step> steps = {
        {{{0, 0}}, {{1, 0}, {3, 1}}},         {{{0, 0}}, {{0, 3}, {8, 4}}},
        {{{0, 0}}, {{0, 4}, {8, 3}}},         {{{0, 0}, {8, 4}}, {{1, 1}, {0, 3}}},
        {{{0, 0}, {8, 4}}, {{0, 3}, {6, 0}}}, {{{0, 0}, {8, 4}}, {{2, 3}, {5, 0}}},
        {{{0, 0}}, {{4, 3}, {4, 1}}},         {{{0, 0}}, {{0, 3}, {4, 4}, {8, 2}}},
    };
    for (const auto& [name, map] : maps) {
        SCOPED_TRACE(name);
        AiScene scene(map);
        // One context serves all the steps of a map, so what an earlier step's search kept is
        // there for the later ones.
        const auto cx = scene.context(scene.add(Side::Enemy, {1, 1}));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "step " << i);
            const auto& step = steps[i];
            // The expected tile comes from the full map and not from constants, so a step can be
            // added to the table without working out its numbers.
            const auto whole = ai_distance_map(cx, step.goals);
            std::vector<std::int32_t> distances;
            for (const Pos p : step.candidates)
                distances.push_back(ai_distance_at(cx, whole, p));
            const auto best = std::min_element(distances.begin(), distances.end());
            // A tie would be settled by danger, defence or position, while min_element names the
            // first of the tied tiles, so the expectation below would no longer hold by itself.
            ASSERT_EQ(std::count(distances.begin(), distances.end(), *best), 1)
                << "the table needs one nearest";
            // With no candidate reachable the step goes by Manhattan distance, and the full map
            // could not say which tile is right.
            ASSERT_NE(*best, kNoRoute);
            // Distances were pushed in candidate order, so the position of the smallest is also
            // the index of the expected tile.
            EXPECT_EQ(ai_step_toward(cx, step.goals, step.candidates),
                      step.candidates[static_cast<std::size_t>(best - distances.begin())]);
        }
    }
}

// A step needs only the nearest candidates' distances, so its search may stop once it has reached
// every tile that near: all the candidates tied there must still be weighed, and a later question
// about farther tiles toward the same goal must not be answered from what that search left out.
TEST(AiStepToward, EveryCandidateTiedNearestIsWeighed) {
    struct Case {
        std::string_view name;
        Pos dangerous;
        Pos want;
    };
    // Toward (6, 0) both (4, 0) and (5, 1) are at 1, and (0, 1) is at 6. Danger on (3, 1), which
    // is no candidate, leaves the tie to the smaller x; danger on (4, 0) hands it to (5, 1).
    const Case cases[] = {
        {"the smaller x wins a tie", {3, 1}, {4, 0}},
        {"danger breaks the tie first", {4, 0}, {5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene(".......\n.......\n");
        auto cx = scene.context(scene.add(Side::Enemy, {0, 0}));
        set_danger(cx, c.dangerous, 50);
        const std::vector<Pos> goal{{6, 0}};
        // (4, 0) stands last in the list, so a choice that stopped at the first tied candidate
        // would show in the first case.
        EXPECT_EQ(ai_step_toward(cx, goal, std::vector<Pos>{{0, 1}, {5, 1}, {4, 0}}), c.want);
        // The step above was settled at distance 1, while these questions reach out to 6. The own
        // tile is at 5, so (1, 0) at 4 is closer and (0, 1) at 6 is not; in the last step (1, 1)
        // at 5 beats (0, 1) at 6.
        EXPECT_TRUE(ai_moves_closer(cx, {1, 0}, goal));
        EXPECT_FALSE(ai_moves_closer(cx, {0, 1}, goal));
        EXPECT_EQ(ai_step_toward(cx, goal, std::vector<Pos>{{0, 1}, {1, 1}}), (Pos{1, 1}));
    }
}

// The river cuts the board in two, so none of the four candidates has a route. By Manhattan
// distance to (4, 0) they are at 4, 5, 4 and 3, and (1, 0) wins.
TEST(AiStepToward, FallsBackToManhattanWhenNoCandidateHasARoute) {
    AiScene scene("..~..\n..~..\n");
    const auto cx = scene.context(scene.add(Side::Enemy, {0, 0}));
    const std::vector<Pos> candidates{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_EQ(ai_step_toward(cx, std::vector<Pos>{{4, 0}}, candidates), (Pos{1, 0}));
    // Without goals every candidate is at 0: staying put decides.
    EXPECT_EQ(ai_step_toward(cx, {}, candidates), (Pos{0, 0}));
}

TEST(AiStepToward, TravelCostBeatsManhattanDistance) {
    // (1, 0) is nearer as the crow flies, but the river sends it round the long way.
    AiScene scene("..~.\n..~.\n....\n");
    const auto cx = scene.context(scene.add(Side::Enemy, {0, 0}));
    // Round the bottom row (0, 2) costs 4 and (1, 0) costs 5, though by Manhattan distance they
    // are 5 and 2 from the goal.
    const std::vector<Pos> candidates{{1, 0}, {0, 2}};
    EXPECT_EQ(ai_step_toward(cx, std::vector<Pos>{{3, 0}}, candidates), (Pos{0, 2}));
}

// Goal at the centre: every candidate lies beside it at distance 0, so danger, defence and staying decide.
TEST(AiStepToward, TieBreaksAfterTheDistance) {
    struct Case {
        std::string_view name;
        std::vector<Pos> candidates;
        std::vector<std::pair<Pos, std::int64_t>> danger;
        Pos want;
    };
    // The rows go down the tie-breaks in order: danger, defence, the own tile, x, y. With 100 hp,
    // dangers of 150 and 200 both count as 100, so the fort's defence decides. The corner tiles in
    // the x and y rows are a step farther out than the tiles beside the goal but level with one
    // another. With no candidates the answer is the unit's own tile, so the caller still gets a
    // position.
    const std::vector<Case> cases = {
        {"fort over camp over plain", {{0, 1}, {1, 2}, {1, 0}}, {}, {1, 0}},
        {"less danger over more defence", {{1, 0}, {1, 2}}, {{{1, 0}, 5}}, {1, 2}},
        {"danger counts only up to hp", {{1, 2}, {1, 0}}, {{{1, 0}, 150}, {{1, 2}, 200}}, {1, 0}},
        {"staying put over an equal tile", {{2, 1}, {0, 1}}, {}, {0, 1}},
        {"then the smaller x", {{2, 2}, {0, 2}, {2, 0}}, {}, {0, 2}},
        {"then the smaller y", {{2, 2}, {2, 0}}, {}, {2, 0}},
        {"nothing to choose from", {}, {}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene(".F.\n...\n.C.\n");
        auto cx = scene.context(scene.add(Side::Enemy, {0, 1}));
        for (const auto& [p, d] : c.danger)
            set_danger(cx, p, d);
        EXPECT_EQ(ai_step_toward(cx, std::vector<Pos>{{1, 1}}, c.candidates), c.want);
    }
}

TEST(AiStepToward, UnitsThatMustNotFallKeepToSafeTiles) {
    struct Case {
        std::string_view name;
        Side side;
        bool lord;
        std::int64_t danger_at_3;
        Pos want;
    };
    // A tile whose danger reaches the unit's 100 hp is passed over by player-side units and lords,
    // and the next nearest, (2, 0), is taken. 99 is still accepted, and an ordinary enemy takes
    // the nearest tile even at 100.
    const std::vector<Case> cases = {
        {"player-side avoids the tile that could finish it", Side::Player, false, 100, {2, 0}},
        {"a lord too", Side::Enemy, true, 100, {2, 0}},
        {"danger below hp is no reason", Side::Player, false, 99, {3, 0}},
        {"an enemy soldier walks on", Side::Enemy, false, 100, {3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene(".....\n");
        const auto id = scene.add(c.side, {0, 0});
        scene.unit(id).lord = c.lord;
        auto cx = scene.context(id);
        set_danger(cx, {3, 0}, c.danger_at_3);
        // Just under the hp, so (2, 0) stays allowed and wins over (1, 0), which has no danger at
        // all: among the tiles that are left, distance is weighed before danger.
        set_danger(cx, {2, 0}, 99);
        EXPECT_EQ(ai_step_toward(cx, std::vector<Pos>{{4, 0}}, std::vector<Pos>{{1, 0}, {2, 0}, {3, 0}}),
                  c.want);
    }
    // When every candidate is dangerous, the nearest is taken after all.
    AiScene scene(".....\n");
    auto cx = scene.context(scene.add(Side::Player, {0, 0}));
    for (std::int32_t x = 1; x <= 3; ++x)
        set_danger(cx, {x, 0}, 100);
    EXPECT_EQ(ai_step_toward(cx, std::vector<Pos>{{4, 0}}, std::vector<Pos>{{1, 0}, {2, 0}, {3, 0}}),
              (Pos{3, 0}));
}

// The key holds the distance to the nearest foe, the danger capped at the unit's hp, whether the
// tile is its own, then x and y. Distance counts tiles: (0, 0) is 4 from (4, 0), where the travel
// cost would be 3. The danger of 250 becomes 100. Without foes the distance is 0.
TEST(AiFleeKey, FartherThenSaferThenOwnThenXThenY) {
    AiScene scene(".....\n.....\n");
    auto cx = scene.context(scene.add(Side::Enemy, {2, 1}));
    set_danger(cx, {0, 0}, 250);
    const std::vector<Pos> foes{{4, 0}, {4, 1}};
    const auto key = [&](Pos p) { return ai_flee_key(cx, foes, p); };
    EXPECT_EQ(key({0, 0}), (AiFleeKey{4, 100, false, 0, 0}));
    EXPECT_EQ(key({2, 1}), (AiFleeKey{2, 0, true, 2, 1}));
    EXPECT_EQ(ai_flee_key(cx, {}, {1, 1}), (AiFleeKey{0, 0, false, 1, 1}));

    EXPECT_TRUE(key({0, 1}).better_than(key({1, 1})));  // farther
    EXPECT_TRUE(key({0, 1}).better_than(key({0, 0})));  // as far, safer
    EXPECT_TRUE(key({2, 1}).better_than(key({2, 0})));  // the own tile
    // Distance decides here, 2 against 1, before the smaller x is looked at.
    EXPECT_TRUE(key({2, 0}).better_than(key({3, 0})));
    // x is compared before y: 1 beats 2 although its y is larger.
    EXPECT_TRUE((AiFleeKey{1, 0, false, 1, 5}).better_than(AiFleeKey{1, 0, false, 2, 0}));
    EXPECT_TRUE((AiFleeKey{1, 0, false, 1, 0}).better_than(AiFleeKey{1, 0, false, 1, 1}));
    // A key is not better than its equal, so a scan that replaces on better_than keeps the tile it
    // already has.
    EXPECT_FALSE(key({1, 1}).better_than(key({1, 1})));
}

// Five tiles heal. The unit's own (0, 0) and the occupied (2, 0) are left out, and the others come
// back row by row, x rising within a row.
TEST(AiHealTiles, HealingGroundThatIsSafeFreeAndNotTheOwnTile) {
    // Forts heal a tenth, the camp 1 %: enough for 100 troops, not for 99.
    AiScene scene("F.F\n.C.\nF~F\n");
    const auto id = scene.add(Side::Enemy, {0, 0});
    scene.unit(id).hp = 50;
    scene.add(Side::Enemy, {2, 0});
    {
        const auto cx = scene.context(id);
        EXPECT_EQ(ai_heal_tiles(cx), (std::vector<Pos>{{1, 1}, {0, 2}, {2, 2}}));
        EXPECT_TRUE(ai_is_heal_tile(cx, {0, 0}, 50)) << "the own tile heals; it is just never listed";
    }
    // One per cent of 99 rounds down to 0, so the camp at (1, 1) drops out. The danger of 50 then
    // rules out the fort at (0, 2), which leaves (2, 2).
    scene.unit(id).max_hp = 99;
    {
        auto cx = scene.context(id);
        set_danger(cx, {0, 2}, 50);
        EXPECT_EQ(ai_heal_tiles(cx), (std::vector<Pos>{{2, 2}}));
    }
}

// An ordinary unit takes a healing tile while its danger is below the threshold passed in. A lord
// goes by its 50 hp instead: 2 * 24 = 48 passes even with a threshold of 0, and 2 * 25 = 50 fails
// even with 1000.
TEST(AiHealTiles, SafetyOfAHealTile) {
    struct Case {
        std::string_view name;
        Pos tile;
        bool lord;
        std::int64_t danger;
        std::int64_t threshold;
        bool want;
    };
    const std::vector<Case> cases = {
        {"below the threshold", {0, 0}, false, 49, 50, true},
        {"at the threshold", {0, 0}, false, 50, 50, false},
        {"a lord: twice the danger below hp", {0, 0}, true, 24, 0, true},
        {"a lord: twice the danger at hp", {0, 0}, true, 25, 1000, false},
        {"plain ground never heals", {1, 0}, false, 0, 50, false},
        {"off the map", {3, 0}, false, 0, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene("F.\n");
        const auto id = scene.add(Side::Enemy, {1, 0});
        scene.unit(id).hp = 50;
        scene.unit(id).lord = c.lord;
        auto cx = scene.context(id);
        // (3, 0) is not on the two-tile board and has no danger to set, but the question below
        // must still be answered for it.
        if (cx.board.inside(c.tile.x, c.tile.y)) set_danger(cx, c.tile, c.danger);
        EXPECT_EQ(ai_is_heal_tile(cx, c.tile, c.threshold), c.want);
    }
}

TEST(AiGoalTiles, PassableTilesOfTheGoalZonesInOrder) {
    using K = AiZone::Kind;
    // With `to` set the zone is the rectangle between the two corners, here even with `pos` as the
    // lower right one; without it, the zone is the tiles within the radius of `pos`.
    const auto area = [](Pos p, std::int32_t r, std::optional<Pos> to = std::nullopt, bool goal = true) {
        AiZone z;
        z.kind = K::Area;
        z.pos = p;
        z.radius = r;
        z.to = to;
        z.goal = goal;
        return z;
    };
    // The positions are out of row order, so a list that came back sorted would show.
    AiZone around;
    around.kind = K::Adjacency;
    around.positions = {{4, 3}, {0, 0}};
    around.goal = true;
    struct Case {
        std::string_view name;
        std::vector<AiZone> zones;
        std::vector<Pos> want;
    };
    // Area tiles come row by row, without the river at (1, 1), so the whole map gives 19 of its 20
    // tiles. The largest radius has to be held to the board before it is added to a coordinate,
    // since the sum would overflow for a centre past 0.
    const std::vector<Case> cases = {
        {"radius 0: its centre", {area({2, 2}, 0)}, {{2, 2}}},
        {"radius 0 on the river: nothing", {area({1, 1}, 0)}, {}},
        {"radius 1 at the corner", {area({0, 0}, 1)}, {{0, 0}, {1, 0}, {0, 1}}},
        {"a rectangle given corner last",
         {area({3, 2}, 0, Pos{1, 0})},
         {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"avoid zones give nothing", {area({2, 2}, 0, std::nullopt, false)}, {}},
        {"adjacency: the positions as listed", {around}, {{4, 3}, {0, 0}}},
        {"zones one after the other, repeats kept", {area({2, 2}, 0), area({2, 2}, 0)}, {{2, 2}, {2, 2}}},
        {"a radius past the map",
         {area({0, 0}, std::numeric_limits<std::int32_t>::max())},
         {{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {4, 0},
          {0, 1},
          {2, 1},
          {3, 1},
          {4, 1},
          {0, 2},
          {1, 2},
          {2, 2},
          {3, 2},
          {4, 2},
          {0, 3},
          {1, 3},
          {2, 3},
          {3, 3},
          {4, 3}}},
        {"a negative radius", {area({2, 2}, -1)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene(".....\n.~...\n.....\n.....\n");
        auto cx = scene.context(scene.add(Side::Player, {4, 0}));
        // Replaces whatever zones the context was built with, so the result comes from the case's
        // zones alone.
        cx.zones = c.zones;
        EXPECT_EQ(ai_goal_tiles(cx), c.want);
    }
}

// Player and ally are one camp: the ally is missing from the player's list and present in the
// enemy's.
TEST(AiFoePositions, ActiveUnitsOfTheOtherCampInIdOrder) {
    AiScene scene(".....\n");
    const auto player = scene.add(Side::Player, {0, 0});
    scene.add(Side::Ally, {1, 0});
    const auto enemy = scene.add(Side::Enemy, {2, 0});
    // Still a unit with an id, but no longer active, so (3, 0) is missing from the player's list.
    scene.unit(scene.add(Side::Enemy, {3, 0})).state = UnitState::Retreated;
    scene.add(Side::Enemy, {4, 0});
    EXPECT_EQ(ai_foe_positions(scene.context(player)), (std::vector<Pos>{{2, 0}, {4, 0}}));
    EXPECT_EQ(ai_foe_positions(scene.context(enemy)), (std::vector<Pos>{{0, 0}, {1, 0}}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle::ai
