/*
 * Checks which tiles a unit can reach, at what cost and by which path. occupancy_grid takes a
 * picture of the units and reachable_tiles searches over it. The MoveRange it returns splits tiles
 * into stops, where a move may end, and passes, which can just be crossed; both link to the
 * previous tile, and path_to follows those links. movement_range and movement_range_for_action add
 * the unit's flags and statuses. The last test ties the range to the AI planner and the Move
 * command.
 */
#include "kestrel/battle/path.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ai_battle_gen.hpp"
#include "battle_fixture.hpp"
#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/pack/battle.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;

// The range drawn over the map: a stop shows its cost (+ above 9), a pass 'p', anything else '.'.
std::string draw(const MoveRange& r, const map::BattleMap& m) {
    // Rows are joined by line breaks with none at the end, the form the maps are written in, so an
    // expected range lines up with its map.
    std::string out;
    for (std::int32_t y = 0; y < m.height; ++y) {
        if (y > 0) out += '\n';
        for (std::int32_t x = 0; x < m.width; ++x) {
            if (auto s = r.stops.find(Pos{x, y}); s != r.stops.end()) {
                out += s->second.cost > 9 ? '+' : static_cast<char>('0' + s->second.cost);
            } else {
                out += r.passes.contains(Pos{x, y}) ? 'p' : '.';
            }
        }
    }
    return out;
}

class BattlePath : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so a test may edit this pack without
    // affecting the next.
    load::LoadedPack pack = testing::battle_pack();

    MoveRange search(const StateBuilder& b, std::uint64_t unit, std::int32_t budget) {
        // The board is built anew on each call, so changes made to units between two searches
        // count. The unit must exist, as the index below is not checked.
        const Board board = occupancy_grid(b.state, pack);
        const Pos p = b.state.units[unit].pos;
        return reachable_tiles(b.state, pack, board, unit, p.x, p.y, budget);
    }
};

TEST_F(BattlePath, CostsFollowTerrainAndMoveType) {
    struct Case {
        const char* name;
        const char* rows;
        const char* class_id;
        std::int32_t budget;
        const char* expected;
    };
    // Entering a tile costs its terrain's price and the start is free: .T^.. gives 0, 2 and 5, and
    // the next plain tile would need 6 points. A terrain without a cost for the move type is
    // closed, whereas a cost of 0 is open even with no points left.
    const Case cases[] = {
        {"plain field, move 2", ".....\n.....", "infantry", 2, "012..\n12..."},
        {"forest costs 2, hill 3", ".T^..", "infantry", 5, "025.."},
        {"the river is impassable", "..~..", "infantry", 9, "01..."},
        {"a horse cannot climb", ".^...", "cavalry", 9, "0...."},
        {"zero move points: own tile and free fords", ".==.\n....", "infantry", 0, "000.\n...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(pack, c.rows);
        const auto u = b.add(Side::Player, {0, 0}, c.class_id);
        const MoveRange r = search(b, u, c.budget);
        EXPECT_EQ(draw(r, b.state.map), c.expected);
        EXPECT_EQ(r.stops.at(Pos{0, 0}), (MoveStep{std::nullopt, 0}));
    }
}

TEST_F(BattlePath, EnemyZonesEndTheMoveButTheStartIsLeft) {
    StateBuilder b(pack, "......\n......\n......");
    // The unit starts beside the enemy and may still leave, so a zone acts on tiles entered and
    // not on the start. The budget of 6 would reach (3, 0) from (2, 0), but the zone ends the move
    // there.
    const auto u = b.add(Side::Player, {1, 1});
    b.add(Side::Enemy, {2, 1});
    // The tiles beside the enemy are reached and end the move, so nothing lies beyond them.
    EXPECT_EQ(draw(search(b, u, 6), b.state.map), "212...\n10....\n212...");

    // Hidden and retreated enemies project nothing.
    b.unit(1).state = UnitState::Hidden;
    EXPECT_EQ(draw(search(b, u, 2), b.state.map), "212...\n1012..\n212...");
}

TEST_F(BattlePath, AlliesAreCrossedButNeverEndedOn) {
    StateBuilder b(pack, ".....");
    const auto u = b.add(Side::Player, {0, 0});
    b.add(Side::Ally, {1, 0});
    const MoveRange r = search(b, u, 3);
    EXPECT_EQ(draw(r, b.state.map), "0p23.");
    // The ally's tile is kept in passes with its cost and previous tile, so the path to (2, 0) can
    // run through it. It is not a stop, so path_to and pos_set_contains refuse it as a
    // destination.
    EXPECT_EQ(r.passes.at(Pos{1, 0}), (MoveStep{Pos{0, 0}, 1}));
    EXPECT_EQ(r.path_to(1, 0), std::nullopt);
    EXPECT_EQ(r.path_to(2, 0), (std::vector<Pos>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_FALSE(pos_set_contains(r, 1, 0));
    EXPECT_TRUE(pos_set_contains(r, 3, 0));

    // An enemy in the same place blocks the way.
    b.unit(1).side = Side::Enemy;
    EXPECT_EQ(draw(search(b, u, 3), b.state.map), "0....");
}

TEST_F(BattlePath, UntakenTreasuresStopThePlayersSideOnly) {
    // The builder's states belong to battle b01, so these treasures apply to them. treasures_taken
    // goes by index: with {true} the treasure at (4, 0) has no entry and still stops the move.
    pack.battles.at("b01").treasures = {pack::TreasureDef{{2, 0}, std::string("sword"), 0},
                                        pack::TreasureDef{{4, 0}, std::nullopt, 50}};
    struct Case {
        const char* name;
        Side side;
        std::vector<bool> taken;
        const char* expected;
    };
    const Case cases[] = {
        {"the first untaken treasure stops the player", Side::Player, {false, false}, "012..."},
        {"a taken treasure no longer stops", Side::Player, {true, false}, "01234."},
        {"a treasure beyond the taken list is untaken", Side::Player, {true}, "01234."},
        {"both taken", Side::Player, {true, true}, "012345"},
        {"allies walk over treasures", Side::Ally, {false, false}, "012345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(pack, "......");
        const auto u = b.add(c.side, {0, 0});
        b.state.treasures_taken = c.taken;
        EXPECT_EQ(draw(search(b, u, 5), b.state.map), c.expected);
    }
}

// Equal costs leave the queue in push order, and neighbours are pushed up, down, left, right.
TEST_F(BattlePath, EqualCostRoutesFollowThePushOrder) {
    struct Case {
        const char* name;
        const char* rows;
        Pos start, target, prev;
    };
    // The first tile popped claims its neighbours, and a later route of equal cost does not
    // replace it. In the last case the hill, at 3, was pushed from the start, before (2, 1) got
    // its own 3 through the lower row. It is popped first, so (2, 0) at 4 comes from the hill.
    const Case cases[] = {
        {"down is pushed before right", "..\n..", {0, 0}, {1, 1}, {0, 1}},
        {"up before left", "...\n...\n...", {1, 1}, {0, 0}, {1, 0}},
        {"up before right", "...\n...\n...", {1, 1}, {2, 0}, {1, 0}},
        {"down before right", "...\n...\n...", {1, 1}, {2, 2}, {1, 2}},
        {"a dear tile popped first wins a tie", ".^.\n...", {0, 0}, {2, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(pack, c.rows);
        const auto u = b.add(Side::Player, c.start);
        const MoveRange r = search(b, u, 9);
        ASSERT_TRUE(r.stops.contains(c.target));
        EXPECT_EQ(r.stops.at(c.target).prev, c.prev);
    }
}

// A search with few move points queues its tiles by cost, one with many in a heap: on a board both
// cover whole, both find the same costs and the same paths, ties included.
TEST_F(BattlePath, FewOrManyMovePointsSearchAlike) {
    struct Case {
        const char* name;
        const char* rows;
        Pos start;
        std::vector<std::pair<Side, Pos>> others;
    };
    const Case cases[] = {
        {"open ground, ties everywhere", "....\n....\n....", {1, 1}, {}},
        {"hills and an ally crossed", ".^..\n..^.\n^...", {0, 0}, {{Side::Ally, {1, 1}}}},
        {"an enemy's zone", "......\n.^....\n......", {0, 1}, {{Side::Enemy, {3, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(pack, c.rows);
        const auto u = b.add(Side::Player, c.start);
        for (const auto& [side, pos] : c.others)
            b.add(side, pos);
        // The largest board has 18 tiles at no more than 3 points each, so neither budget limits
        // the search. Equality covers the previous tiles as well as the costs, which is where a
        // different order of ties would show.
        EXPECT_EQ(search(b, u, 256), search(b, u, 100000));
    }
}

TEST_F(BattlePath, StartOffTheMapOrUnknownClassGivesNothing) {
    StateBuilder b(pack, "...");
    const auto u = b.add(Side::Player, {0, 0});
    const Board board = occupancy_grid(b.state, pack);
    for (const Pos p : {Pos{-1, 0}, Pos{3, 0}, Pos{0, 1}}) {
        const MoveRange r = reachable_tiles(b.state, pack, board, u, p.x, p.y, 5);
        // The result still carries the position asked for. It is an argument of its own, so it
        // does not help that the unit's stored position is on the map.
        EXPECT_EQ(r, (MoveRange{p, {}, {}}));
    }
    b.unit(u).class_ = "dragon";
    EXPECT_TRUE(reachable_tiles(b.state, pack, board, u, 0, 0, 5).stops.empty());
    EXPECT_TRUE(reachable_tiles(b.state, pack, board, 99, 0, 0, 5).stops.empty());
}

TEST_F(BattlePath, MovePointsAddTheAccessoryOnly) {
    struct Case {
        const char* name;
        pack::Equipment equip;
        const char* class_id;
        std::int32_t expected;
    };
    // The third slot is the accessory. Boots make 4 + 2, which is 6, and add nothing in the weapon
    // slot; the anchor makes 6 - 10, held to 0. An unknown item adds nothing, while an unknown
    // class leaves 0 points.
    const Case cases[] = {
        {"nothing worn", {}, "infantry", 4},
        {"boots", {std::nullopt, std::nullopt, "boots"}, "infantry", 6},
        {"boots in the weapon slot", {"boots", std::nullopt, std::nullopt}, "infantry", 4},
        {"an anchor never goes below 0", {std::nullopt, std::nullopt, "anchor"}, "cavalry", 0},
        {"an item the pack lacks", {std::nullopt, std::nullopt, "wings"}, "cavalry", 6},
        {"a class the pack lacks", {}, "dragon", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(pack, ".");
        const auto u = b.add(Side::Player, {0, 0}, c.class_id);
        b.unit(u).equip = c.equip;
        EXPECT_EQ(move_points(b.state, pack, u), c.expected);
    }
    EXPECT_EQ(move_points(StateBuilder(pack, ".").state, pack, 0), 0);
}

TEST_F(BattlePath, ShownRangeDependsOnThePhaseAndTheFlags) {
    StateBuilder b(pack, ".....");
    const auto u = b.add(Side::Player, {0, 0});
    b.unit(u).moved = true;
    EXPECT_EQ(movement_range(b.state, pack, u), (MoveRange{{0, 0}, {}, {}})) << "not even its own tile";

    // In the enemy's phase the moved flag no longer hides the range of a player's unit, and its
    // full 4 points are shown.
    b.state.phase = Side::Enemy;
    EXPECT_EQ(draw(movement_range(b.state, pack, u), b.state.map), "01234");

    b.unit(u).state = UnitState::Hidden;
    EXPECT_TRUE(movement_range(b.state, pack, u).stops.empty());

    b.state.phase = Side::Player;
    b.unit(u).state = UnitState::Active;
    b.unit(u).moved = false;
    b.unit(u).acted = true;
    EXPECT_TRUE(movement_range(b.state, pack, u).stops.empty());
    EXPECT_EQ(movement_range(b.state, pack, 42), MoveRange{});
}

TEST_F(BattlePath, ConfusedUnitIsShownItsRangeButCannotMove) {
    StateBuilder b(pack, ".=...");
    const auto u = b.add(Side::Player, {0, 0});
    b.unit(u).statuses.push_back({StatusKind::Confused, 2});
    EXPECT_EQ(draw(movement_range(b.state, pack, u), b.state.map), "00123");
    // Confusion leaves the unit with 0 points and not with an empty range: the ford costs nothing,
    // so it is still reached.
    EXPECT_EQ(draw(movement_range_for_action(b.state, pack, u), b.state.map), "00...");
    b.unit(u).statuses.clear();
    EXPECT_EQ(movement_range_for_action(b.state, pack, u), movement_range(b.state, pack, u));
}

TEST(BattleMoveRange, PathNeedsAChainBackToTheOrigin) {
    MoveRange r{{0, 0}, {}, {}};
    r.stops[{0, 0}] = {std::nullopt, 0};
    r.stops[{1, 0}] = {Pos{0, 0}, 1};
    // A chain that breaks off or runs in a circle must give no path, and following it must come to
    // an end. (5, 0) and (6, 0) point at each other and never meet the origin.
    r.stops[{3, 0}] = {Pos{2, 0}, 3};  // its predecessor was never reached
    r.stops[{5, 0}] = {Pos{6, 0}, 1};  // a loop
    r.stops[{6, 0}] = {Pos{5, 0}, 1};
    EXPECT_EQ(r.path_to(0, 0), (std::vector<Pos>{{0, 0}}));
    EXPECT_EQ(r.path_to(1, 0), (std::vector<Pos>{{0, 0}, {1, 0}}));
    EXPECT_EQ(r.path_to(3, 0), std::nullopt);
    EXPECT_EQ(r.path_to(5, 0), std::nullopt);
    EXPECT_EQ(r.path_to(9, 9), std::nullopt);
}

TEST_F(BattlePath, NearestFreeTile) {
    StateBuilder b(pack, "~...\n.~..\n....");
    b.add(Side::Enemy, {1, 0});
    b.add(Side::Player, {3, 0});
    const Board board = occupancy_grid(b.state, pack);
    struct Case {
        const char* name;
        const char* move_type;
        Pos wanted;
        std::optional<Pos> expected;
    };
    // Distance counts steps across and down; ties go to the smaller y, then the smaller x. From
    // the held (3, 0) both (2, 0) and (3, 1) are one step away, and y 0 wins. The far case is more
    // than 2^31 steps off, too many for a signed 32-bit distance.
    const Case cases[] = {
        {"the wanted tile itself", "foot", {3, 2}, Pos{3, 2}},
        {"held tile: smaller y wins the tie", "foot", {3, 0}, Pos{2, 0}},
        {"river tile: smaller x wins within the row", "foot", {1, 1}, Pos{0, 1}},
        {"off the map", "foot", {-5, 2}, Pos{0, 2}},
        {"far off the map", "foot", {std::numeric_limits<std::int32_t>::min(), 0}, Pos{0, 1}},
        {"no terrain takes the move type", "boat", {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_free_tile(board, c.move_type, c.wanted), c.expected);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

// On crowded generated battles, for every unit of the phase's side: the planner's tiles are the stops
// of the range a Move is checked against, and a Move succeeds exactly onto those stops, facing along
// the range's path.
TEST(BattleMoveRange, PlannerAndMoveCommandFollowTheRange) {
    auto pack = testing::generated_pack(false);
    testing::GenShape shape;
    shape.width = 12;
    shape.height = 10;
    shape.players = 6;
    shape.enemies = 6;
    shape.mingled = true;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const BattleState state = testing::generated_battle(pack, seed, shape);
        for (const Unit& u : state.units) {
            if (!u.active() || u.side != state.phase) continue;
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " unit " << u.id);
            const MoveRange range = movement_range_for_action(state, pack, u.id);
            std::vector<Pos> stops;
            for (const auto& [pos, step] : range.stops)
                stops.push_back(pos);
            // Comparing vectors checks the order too: the planner has to list tiles in the order
            // stops holds them.
            EXPECT_EQ(ai::ai_gather_options(state, pack, u.id).reachable, stops);
            // The loops start at -1 and include width and height, so a rim one tile wide around
            // the map is tried and must be refused.
            for (std::int32_t y = -1; y <= state.map.height; ++y) {
                for (std::int32_t x = -1; x <= state.map.width; ++x) {
                    BattleState after = state;
                    const auto events = apply_action(after, pack, Command{Command::Move{u.id, {x, y}}});
                    const bool moved = events.has_value();
                    const auto path = range.path_to(x, y);
                    // A mismatch has to end the test here, because *path is read below whenever
                    // the command succeeded.
                    ASSERT_EQ(moved, path.has_value()) << x << "," << y;
                    // The move's own search ends at its tile, on the same path.
                    if (moved) {
                        const auto* event = std::get_if<BattleEvent::Moved>(&events->front().value);
                        ASSERT_NE(event, nullptr);
                        EXPECT_EQ(event->path, *path) << x << "," << y;
                    }
                    // A path of one tile is a Move onto the unit's own tile, with no last step to
                    // take a facing from.
                    if (!moved || path->size() < 2) continue;
                    // Facing comes from the last step and not from the whole way: a path ending in
                    // (3, 4), (4, 4) passes 1 and 0, however it began.
                    const Pos from = (*path)[path->size() - 2];
                    EXPECT_EQ(after.units[u.id].facing, facing_toward(u.facing, x - from.x, y - from.y));
                }
            }
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
