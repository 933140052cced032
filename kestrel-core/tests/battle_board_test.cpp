/*
 * Checks how a battle state is laid out as a board of terrain and occupants, one cell per map
 * tile. The first tests build a single board from a small drawn map and read cells inside it,
 * beyond its edges and behind damaged data. The last test refills one plain board and one kept
 * board through a long series of states and compares them with a board built from nothing at each
 * turn. The order of that series matters, because each refill must wipe out what the one before it
 * left.
 */
#include "kestrel/battle/board.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "battle_fixture.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;

class BattleBoard : public ::testing::Test {
  protected:
    // A member rather than a shared constant: the test framework builds a new fixture for each
    // test, so changes to the pack do not reach the next one.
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
    // One column past the right edge. Without a check on x, 3 + 0 * 3 would land in cell 3, which
    // is (0, 1), and the count of filled cells below would be 2 instead of 1.
    b.add(Side::Player, {3, 0});
    b.add(Side::Player, {-1, 0});

    const Board board = occupancy_grid(b.state, pack);
    ASSERT_EQ(board.occupants.size(), 6u);
    EXPECT_EQ(board.occupant_at(0, 0), std::nullopt);
    EXPECT_EQ(board.occupant_at(1, 0), std::nullopt);
    EXPECT_EQ(board.occupant_at(2, 1), later) << "a later unit takes a shared tile";
    EXPECT_EQ(board.occupant_at(3, 0), std::nullopt);
    // Counting over the raw cells also catches a unit written to a cell that the lookups above do
    // not ask for.
    int filled = 0;
    for (const auto& o : board.occupants)
        filled += o.has_value();
    EXPECT_EQ(filled, 1) << "units off the map are left out";
}

TEST_F(BattleBoard, PlacementMovesOneUnitOnly) {
    StateBuilder b(pack, "...");
    const auto a = b.add(Side::Player, {0, 0});
    const auto c = b.add(Side::Enemy, {1, 0});
    // The placement stands in for the unit's position on this board alone; the state is not
    // changed, so the later board in this test starts from the same positions.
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
    // Asserted rather than expected, since the next line reads through the pointer.
    ASSERT_NE(board.terrain_at(0, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, 0)->id, "plain");
    EXPECT_EQ(board.terrain_at(1, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, 1)->id, "river");
    EXPECT_EQ(board.terrain_at(1, 1), nullptr);
    // On a map 2 wide, (2, 0) would wrap to cell 2, the river at (0, 1), if x were not checked
    // against the width.
    EXPECT_EQ(board.terrain_at(2, 0), nullptr);
    EXPECT_EQ(board.terrain_at(0, -1), nullptr);
}

TEST_F(BattleBoard, MapWithFewerTilesThanCellsIsReadSafely) {
    StateBuilder b(pack, "..\n..");
    // Width and height stay 2 by 2, so (1, 1) is cell 3 of a list that now holds two tiles. The
    // cell has no terrain but still shows its unit, because occupants do not depend on the tile
    // list.
    b.state.map.tiles.resize(2);  // a damaged save
    b.add(Side::Player, {1, 1});
    const Board board = occupancy_grid(b.state, pack);
    EXPECT_EQ(board.terrain_at(1, 1), nullptr);
    EXPECT_EQ(board.occupant_at(1, 1), 0u);
}

TEST_F(BattleBoard, RefilledBoardsKeepNothingOfTheLastOne) {
    // A board refilled in turn from each state, and a kept board refilled likewise, must read exactly as
    // a fresh one: a bigger map's cells, a unit since gone or moved, a tile or a terrain id since changed
    // in the same map, or a pack terrain renamed in place must not show through.
    StateBuilder wide(pack, "T~.\n^.T\n...");
    wide.add(Side::Player, {0, 0});
    wide.add(Side::Enemy, {2, 2});
    StateBuilder narrow(pack, ".T\n~.");
    const auto mover = narrow.add(Side::Enemy, {1, 1});
    StateBuilder empty(pack, "..");
    StateBuilder damaged(pack, "~~\n~~");
    // One tile for four cells: the other three must come out without terrain, not with what an
    // earlier board had there.
    damaged.state.map.tiles.resize(1);
    damaged.add(Side::Ally, {0, 1});
    // The same number of cells as `flat`, laid out in other rows.
    StateBuilder tall(pack, "T.\n.~\n^.");
    // Cell 1 + 2 * 2 = 5 here, and the unit of `flat` is at cell 2 + 1 * 3 = 5 too. The same cell
    // stands for different places, so a refill must notice the new width even though the cell
    // count stays at 6.
    tall.add(Side::Player, {1, 2});
    StateBuilder flat(pack, "T.~\n.^.");
    flat.add(Side::Player, {2, 1});
    StateBuilder live(pack, "T~.\n^.T\n...");
    const auto walker = live.add(Side::Player, {0, 0});
    const auto other = live.add(Side::Enemy, {2, 2});
    // A copy of its own, so that renaming its terrain later leaves `pack` as it was for the other
    // cases.
    load::LoadedPack renamed = pack;

    struct Case {
        const char* name;
        const BattleState* state;
        std::optional<Placement> placement;
        // Changes last: each `live` case starts from what the earlier ones did, so cases cannot be
        // reordered or removed alone.
        std::function<void()> change;  // done to `live` or `renamed` before the refill
        const load::LoadedPack* pack;
    };
    const auto& lp = pack;
    const Case cases[] = {
        {"wide", &wide.state, std::nullopt, nullptr, &lp},
        {"narrow", &narrow.state, std::nullopt, nullptr, &lp},
        {"wide again", &wide.state, std::nullopt, nullptr, &lp},
        {"narrow with a placement", &narrow.state, Placement{mover, {0, 0}}, nullptr, &lp},
        {"empty", &empty.state, std::nullopt, nullptr, &lp},
        {"damaged", &damaged.state, std::nullopt, nullptr, &lp},
        {"tall", &tall.state, std::nullopt, nullptr, &lp},
        {"flat", &flat.state, std::nullopt, nullptr, &lp},
        {"wide last", &wide.state, std::nullopt, nullptr, &lp},
        {"live", &live.state, std::nullopt, nullptr, &lp},
        {"live, a unit moved", &live.state, std::nullopt,
         [&] {
             live.state.units[walker].pos = {1, 2};
         },
         &lp},
        {"live, a unit gone", &live.state, std::nullopt,
         [&] { live.state.units[other].state = UnitState::Retreated; }, &lp},
        {"live, a unit back on a shared tile", &live.state, std::nullopt,
         [&] {
             // Both units now stand on (1, 2). The returning one was added later, so it must take
             // the tile from the walker.
             live.state.units[other].state = UnitState::Active;
             live.state.units[other].pos = {1, 2};
         },
         &lp},
        {"live, the later unit moved off", &live.state, std::nullopt,
         [&] {
             // The walker never left (1, 2), so it must show there again. A board that merely
             // cleared the tile of the unit moving off would leave it empty.
             live.state.units[other].pos = {2, 0};
         },
         &lp},
        {"live, a tile changed", &live.state, std::nullopt, [&] { live.state.map.tiles[4] = 0; }, &lp},
        {"live, an id renamed", &live.state, std::nullopt, [&] { live.state.map.terrain_ids[0] = "lava"; },
         &lp},
        {"live, another pack", &live.state, std::nullopt, nullptr, &renamed},
        {"live, the pack's terrain renamed", &live.state, std::nullopt,
         [&] {
             // The map still asks for "river", which this pack no longer has, so the result must
             // change although the state and the pack object are the same ones as in the case
             // before.
             for (auto& t : renamed.terrain)
                 if (t.id == "river") t.id = "stream";
         },
         &renamed},
    };
    // Both boards outlive the loop; made inside it, they would have nothing old to show.
    Board reused;
    KeptBoard kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change) c.change();
        fill_occupancy_grid(reused, *c.state, *c.pack, c.placement);
        // Built after the change and from the same arguments, so it is the measure for both
        // boards.
        const Board fresh = occupancy_grid(*c.state, *c.pack, c.placement);
        EXPECT_EQ(reused.width, fresh.width);
        EXPECT_EQ(reused.height, fresh.height);
        EXPECT_EQ(reused.terrain, fresh.terrain);
        EXPECT_EQ(reused.occupants, fresh.occupants);
        // The kept board therefore goes straight from "wide again" to "empty", while the plain
        // board passes through the placement in between.
        if (c.placement) continue;  // a kept board shows the state as it is
        const Board& k = kept.refill(*c.state, *c.pack);
        EXPECT_EQ(k.width, fresh.width);
        EXPECT_EQ(k.height, fresh.height);
        EXPECT_EQ(k.terrain, fresh.terrain);
        EXPECT_EQ(k.occupants, fresh.occupants);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
