#include "kestrel/battle/board.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "battle_fixture.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle {
namespace {

using testing::StateBuilder;

class BattleBoard : public ::testing::Test {
  protected:
    load::LoadedPack pack = testing::battle_pack();
};

TEST_F(BattleBoard, OnlyActiveUnitsOnTheMapOccupyTiles) {
    StateBuilder b(pack, "...\n...");
    const auto hidden = b.add(Side::Enemy, {0, 0});
    const auto gone = b.add(Side::Enemy, {1, 0});
    b.unit(hidden).state = UnitState::Hidden;
    b.unit(gone).state = UnitState::Retreated;
    b.add(Side::Player, {2, 1});
    const auto later = b.add(Side::Ally, {2, 1});
    b.add(Side::Player, {3, 0});
    b.add(Side::Player, {-1, 0});

    const Board board = occupancy_grid(b.state, pack);
    ASSERT_EQ(board.occupants.size(), 6u);
    EXPECT_EQ(board.occupant_at(0, 0), std::nullopt);
    EXPECT_EQ(board.occupant_at(1, 0), std::nullopt);
    EXPECT_EQ(board.occupant_at(2, 1), later) << "a later unit takes a shared tile";
    EXPECT_EQ(board.occupant_at(3, 0), std::nullopt);
    int filled = 0;
    for (const auto& o : board.occupants)
        filled += o.has_value();
    EXPECT_EQ(filled, 1) << "units off the map are left out";
}

TEST_F(BattleBoard, PlacementMovesOneUnitOnly) {
    StateBuilder b(pack, "...");
    const auto a = b.add(Side::Player, {0, 0});
    const auto c = b.add(Side::Enemy, {1, 0});
    const Board board = occupancy_grid(b.state, pack, Placement{a, {2, 0}});
    EXPECT_EQ(board.occupant_at(0, 0), std::nullopt) << "the unit's own tile is free";
    EXPECT_EQ(board.occupant_at(2, 0), a);
    EXPECT_EQ(board.occupant_at(1, 0), c);
    // A placement off the map takes the unit off the board.
    EXPECT_EQ(occupancy_grid(b.state, pack, Placement{a, {9, 9}}).occupant_at(0, 0), std::nullopt);
}

TEST_F(BattleBoard, TerrainOfEachTileOrNone) {
    StateBuilder b(pack, ".T\n~^");
    b.state.map.terrain_ids[1] = "lava";  // the forest id replaced by one the pack lacks
    b.state.map.tiles[3] = 9;             // an index beyond the map's terrain ids
    const Board board = occupancy_grid(b.state, pack);
    ASSERT_NE(board.terrain_at(0, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, 0)->id, "plain");
    EXPECT_EQ(board.terrain_at(1, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, 1)->id, "river");
    EXPECT_EQ(board.terrain_at(1, 1), nullptr);
    EXPECT_EQ(board.terrain_at(2, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, -1), nullptr);
}

TEST_F(BattleBoard, MapWithFewerTilesThanCellsIsReadSafely) {
    StateBuilder b(pack, "..\n..");
    b.state.map.tiles.resize(2);  // a damaged save
    b.add(Side::Player, {1, 1});
    const Board board = occupancy_grid(b.state, pack);
    EXPECT_EQ(board.terrain_at(1, 1), nullptr);
    EXPECT_EQ(board.occupant_at(1, 1), 0u);
}

TEST_F(BattleBoard, RefilledBoardKeepsNothingOfTheLastOne) {
    // One board refilled in turn from each state must read exactly as a fresh one: a bigger map's cells,
    // a unit since gone or a terrain since changed must not show through.
    StateBuilder wide(pack, "T~.\n^.T\n...");
    wide.add(Side::Player, {0, 0});
    wide.add(Side::Enemy, {2, 2});
    StateBuilder narrow(pack, ".T\n~.");
    const auto mover = narrow.add(Side::Enemy, {1, 1});
    StateBuilder empty(pack, "..");
    StateBuilder damaged(pack, "~~\n~~");
    damaged.state.map.tiles.resize(1);
    damaged.add(Side::Ally, {0, 1});

    struct Case {
        const char* name;
        const BattleState* state;
        std::optional<Placement> placement;
    };
    const Case cases[] = {
        {"wide", &wide.state, std::nullopt},
        {"narrow", &narrow.state, std::nullopt},
        {"wide again", &wide.state, std::nullopt},
        {"narrow with a placement", &narrow.state, Placement{mover, {0, 0}}},
        {"empty", &empty.state, std::nullopt},
        {"damaged", &damaged.state, std::nullopt},
        {"wide last", &wide.state, std::nullopt},
    };
    Board reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill_occupancy_grid(reused, *c.state, pack, c.placement);
        const Board fresh = occupancy_grid(*c.state, pack, c.placement);
        EXPECT_EQ(reused.width, fresh.width);
        EXPECT_EQ(reused.height, fresh.height);
        EXPECT_EQ(reused.terrain, fresh.terrain);
        EXPECT_EQ(reused.occupants, fresh.occupants);
    }
}

}  // namespace
}  // namespace kestrel::battle
