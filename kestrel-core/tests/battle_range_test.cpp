/*
 * Pins down where a strategy reaches and whom it hits, from range text to the final list of unit
 * ids. The plain tests turn a range name or an offset list into offsets and then into cells,
 * without a map. The fixture tests go on from there: they place units on a small map, aim a
 * strategy and check either the ids hit or the exact refusal. The order of results is part of the
 * contract throughout, so most checks compare whole vectors. Units, terrain and weather sit in one
 * shared state that a test changes between casts.
 */
#include "kestrel/battle/range.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using K = ActionError::Kind;

// Accepts any text, known or not. Whether the name is a shape is decided only by parse_range_spec,
// which lets the tests below pass misspelt names.
variant::RangeSpec named(std::string name) {
    return {variant::RangeSpec::Shape{std::move(name)}};
}

TEST(BattleRange, ShapeOffsetCounts) {
    struct Case {
        const char* name;
        std::size_t count;
        bool centre;
        int reach;  // the largest |dx| + |dy|
    };
    // The number in a "range" name leaves out the centre, so "range8" has 9 cells. Count and reach
    // together can fix a shape: "range12" has 13 cells within reach 2, which is the whole diamond,
    // 1 + 4 + 8.
    const Case cases[] = {
        {"self", 1, true, 0},     {"adjacent4", 4, false, 1}, {"adjacent8", 8, false, 2},
        {"archer", 8, false, 2},  {"crossbow", 16, false, 3}, {"catapult", 24, false, 4},
        {"range8", 9, true, 2},   {"range12", 13, true, 2},   {"range20", 21, true, 3},
        {"range28", 29, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offsets = parse_range_spec(named(c.name));
        ASSERT_TRUE(offsets.has_value());
        EXPECT_EQ(offsets->size(), c.count);
        // Counting the centre, not just finding it, means a shape that listed {0, 0} twice would
        // fail here too.
        EXPECT_EQ(std::count(offsets->begin(), offsets->end(), Offset{0, 0}) == 1, c.centre);
        int reach = 0;
        for (const auto& [dx, dy] : *offsets)
            reach = std::max(reach, std::abs(dx) + std::abs(dy));
        EXPECT_EQ(reach, c.reach);
        // Row order: top row first, left to right.
        EXPECT_TRUE(std::is_sorted(offsets->begin(), offsets->end(), [](const Offset& a, const Offset& b) {
            return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0];
        }));
    }
    EXPECT_EQ(*parse_range_spec(named("adjacent4")), (std::vector<Offset>{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
    // The catapult has a hole in the middle: its own tile and the four tiles beside it are
    // missing. Its reach of 4 comes from the corners such as {2, -2}, not from the tips such as
    // {3, 0}.
    EXPECT_EQ(
        *parse_range_spec(named("catapult")),
        (std::vector<Offset>{{0, -3}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {-2, -1}, {-1, -1},
                             {1, -1}, {2, -1},  {-3, 0},  {-2, 0}, {2, 0},  {3, 0},  {-2, 1},  {-1, 1},
                             {1, 1},  {2, 1},   {-2, 2},  {-1, 2}, {0, 2},  {1, 2},  {2, 2},   {0, 3}}));
}

TEST(BattleRange, OnlyExactNamesAreShapes) {
    for (const char* text : {"Range8", "range 8", "range8 ", "", "range4", "ADJACENT4"}) {
        SCOPED_TRACE(text);
        // An unknown name gives no value at all, not an empty list. Case and blanks count as part
        // of the name.
        EXPECT_EQ(parse_range_spec(named(text)), std::nullopt);
    }
}

TEST(BattleRange, OffsetListsAreKeptAsWrittenAndCellsOnce) {
    const std::vector<Offset> list{{1, 0}, {0, 0}, {1, 0}, {-2, 5}};
    const variant::RangeSpec spec{variant::RangeSpec::Offsets{list}};
    EXPECT_EQ(parse_range_spec(spec), list);

    pack::StrategyDef s;
    s.range = spec;
    // From (3, 3) the offsets give (4, 3), (3, 3), (4, 3) again and (1, 8). The repeat is dropped
    // and the first place of each cell is kept, unsorted. The function is given no map, so it
    // cannot trim cells by one.
    EXPECT_EQ(strategy_range_cells(s, 3, 3), (std::vector<Pos>{{4, 3}, {3, 3}, {1, 8}}));
    s.range = named("range 8");
    EXPECT_TRUE(strategy_range_cells(s, 3, 3).empty());

    // Cells past the edge of 32 bits lie off every map.
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    s.range = named("adjacent4");
    // Only the right neighbour, whose x would be kMax + 1, is dropped. The cell with y = -1 stays,
    // because it still fits in 32 bits.
    EXPECT_EQ(strategy_range_cells(s, kMax, 0), (std::vector<Pos>{{kMax, -1}, {kMax - 1, 0}, {kMax, 1}}));
}

// Members are initialised in the order written: the builder needs the pack, and the caster needs
// the builder. Keep that order when adding fields.
class BattleTargets : public ::testing::Test {
  protected:
    load::LoadedPack pack = testing::battle_pack();
    // Caster (unit 0) in the middle; the forest runs down column 3.
    StateBuilder b{pack, "...T.\n...T.\n...T.\n...T.\n...T."};
    std::uint64_t caster = b.add(Side::Player, {2, 2});

    const pack::StrategyDef& strategy(const char* id) const { return pack.strategies.at(id); }

    // Builds the occupancy grid anew for each cast and reads the caster's present position, so a
    // test may move or hide units between casts without refreshing anything.
    std::expected<std::vector<std::uint64_t>, ActionError> cast(const pack::StrategyDef& s, Pos target) {
        const Board board = occupancy_grid(b.state, pack);
        const Pos c = b.state.units[caster].pos;
        return strategy_targets_at(b.state, board, caster, s, c.x, c.y, target.x, target.y);
    }
};

using Hits = std::vector<std::uint64_t>;

TEST_F(BattleTargets, AllInRangeIsAimedAtTheCaster) {
    const auto ally = b.add(Side::Ally, {1, 1});
    b.add(Side::Enemy, {3, 3});
    b.add(Side::Ally, {0, 0});  // outside range8
    EXPECT_EQ(cast(strategy("rally"), {2, 3}).error(), ActionError::of(K::OutOfRange));
    // Hits follow the row order of the cells, not the ids: the ally at (1, 1) comes before the
    // caster at (2, 2), although the caster was added first.
    EXPECT_EQ(cast(strategy("rally"), {2, 2}).value(), (Hits{ally, caster}));

    pack::StrategyDef hostile = strategy("rally");
    hostile.target = pack::TargetSide::Enemy;
    hostile.range = named("adjacent4");
    // The enemy at (3, 3) is diagonal to the caster, so adjacent4 misses it. Finding nobody is an
    // error, never an empty success.
    EXPECT_EQ(cast(hostile, {2, 2}).error(), ActionError::of(K::InvalidTarget)) << "no enemy beside";

    // Repeated cells hit a unit once.
    pack::StrategyDef twice = strategy("rally");
    twice.range = {variant::RangeSpec::Offsets{{{0, 0}, {0, 0}}}};
    EXPECT_EQ(cast(twice, {2, 2}).value(), (Hits{caster}));
}

TEST_F(BattleTargets, FireNeedsItsTerrainAndNoRain) {
    const auto in_forest = b.add(Side::Enemy, {3, 2});
    b.add(Side::Enemy, {1, 2});
    EXPECT_EQ(cast(strategy("scorch"), {3, 2}).value(), (Hits{in_forest}));
    EXPECT_EQ(cast(strategy("scorch"), {1, 2}).error(), ActionError::of(K::NotAllowedHere)) << "plain";
    // This tile is plain as well as too far away, so the answer shows that range is checked before
    // terrain.
    EXPECT_EQ(cast(strategy("scorch"), {4, 2}).error(), ActionError::of(K::OutOfRange));
    b.state.weather = Weather::Rain;
    EXPECT_EQ(cast(strategy("scorch"), {3, 2}).error(), ActionError::of(K::NotAllowedHere));
    b.state.weather = Weather::Cloudy;
    EXPECT_EQ(cast(strategy("scorch"), {3, 2}).value(), (Hits{in_forest}));
}

TEST_F(BattleTargets, SingleTargetsMustBeInsideTheMapAndOfTheRightCamp) {
    const auto enemy = b.add(Side::Enemy, {2, 1});
    const auto ally = b.add(Side::Player, {1, 2});
    const auto hidden = b.add(Side::Player, {2, 3});
    b.unit(hidden).state = UnitState::Hidden;
    EXPECT_EQ(cast(strategy("mend"), {2, 1}).error(), ActionError::of(K::InvalidTarget)) << "a foe";
    EXPECT_EQ(cast(strategy("mend"), {1, 2}).value(), (Hits{ally}));
    EXPECT_EQ(cast(strategy("mend"), {2, 3}).error(), ActionError::of(K::InvalidTarget)) << "hidden";
    // adjacent4 has no centre, so the caster cannot mend itself; the refusal is about range, not
    // camp.
    EXPECT_EQ(cast(strategy("mend"), {2, 2}).error(), ActionError::of(K::OutOfRange)) << "adjacent4";
    // The caster stands right below the aim, inside the cross, and is passed over because it is
    // not a foe.
    EXPECT_EQ(cast(strategy("blast"), {2, 1}).value(), (Hits{enemy}));

    b.unit(caster).pos = {0, 0};
    // (-1, 0) is a proper adjacent4 neighbour of (0, 0), so it is the map edge alone that refuses
    // it.
    EXPECT_EQ(cast(strategy("mend"), {-1, 0}).error(), ActionError::of(K::OutOfRange)) << "off the map";
    EXPECT_EQ(cast(strategy("mend"), {0, 0}).error(), ActionError::of(K::OutOfRange));
}

TEST_F(BattleTargets, CrossReachesTheAimsNeighbours) {
    const auto left = b.add(Side::Enemy, {1, 0});
    const auto right = b.add(Side::Enemy, {3, 0});
    const auto below = b.add(Side::Enemy, {2, 1});
    b.add(Side::Ally, {2, 0});
    // Aimed at an ally's tile: the ally is skipped, the enemies around are hit up, down, left, right.
    EXPECT_EQ(cast(strategy("blast"), {2, 0}).value(), (Hits{below, left, right}));
    EXPECT_EQ(cast(strategy("blast"), {0, 2}).error(), ActionError::of(K::InvalidTarget));

    // A fire cross on forest whose only foes stand on plain is refused for the element.
    pack::StrategyDef fire_cross = strategy("blast");
    fire_cross.element = "fire";
    // The foe at (4, 2) is inside the cross around (3, 2) but stands on plain. A foe was found and
    // ruled out by terrain, hence NotAllowedHere and not the InvalidTarget of an empty cross.
    b.unit(right).pos = {4, 2};
    EXPECT_EQ(cast(fire_cross, {3, 2}).error(), ActionError::of(K::NotAllowedHere));
    b.unit(right).pos = {3, 3};
    EXPECT_EQ(cast(fire_cross, {3, 2}).value(), (Hits{right}));
    // Aimed at plain, refused before anyone is looked at.
    EXPECT_EQ(cast(fire_cross, {2, 1}).error(), ActionError::of(K::NotAllowedHere));
}

TEST_F(BattleTargets, CasterTheStateLacksIsRefused) {
    const Board board = occupancy_grid(b.state, pack);
    // Only unit 0 exists. The caster's position is passed in separately, so a valid position does
    // not make up for an unknown id.
    EXPECT_EQ(strategy_targets_at(b.state, board, 9, strategy("mend"), 2, 2, 2, 1).error(),
              ActionError::for_unit(K::NoSuchUnit, 9));
}

TEST_F(BattleTargets, ElementAllows) {
    const pack::TerrainDef& river = pack.terrain[3];
    ASSERT_EQ(river.id, "river");
    pack::StrategyDef s = strategy("mend");
    EXPECT_TRUE(element_allows(b.state, s, nullptr)) << "no element: anywhere";
    s.element = "water";
    // A null terrain means no terrain to draw on: fine for a strategy without an element, refused
    // for one that has it.
    EXPECT_FALSE(element_allows(b.state, s, nullptr));
    EXPECT_TRUE(element_allows(b.state, s, &river));
    b.state.weather = Weather::Rain;
    EXPECT_TRUE(element_allows(b.state, s, &river)) << "rain stops fire only";
    s.element = "fire";
    EXPECT_FALSE(element_allows(b.state, s, &pack.terrain[1]));
    b.state.weather = Weather::Clear;
    EXPECT_TRUE(element_allows(b.state, s, &pack.terrain[1]));
}

TEST_F(BattleTargets, TargetTilesFromAnImaginedPosition) {
    // The caster really stands at (2, 1); imagined at (2, 2) its real tile counts as free.
    b.unit(caster).pos = {2, 1};
    b.add(Side::Player, {3, 2});
    b.add(Side::Enemy, {1, 2});
    // Of the four neighbours of (2, 2), (2, 1) would offer the caster itself if its real tile
    // still counted, (1, 2) holds a foe and (2, 3) is empty. That leaves (3, 2).
    EXPECT_EQ(strategy_target_tiles(b.state, pack, caster, "mend", 2, 2), (std::vector<Pos>{{3, 2}}));
    EXPECT_EQ(strategy_target_tiles(b.state, pack, caster, "rally", 2, 2), (std::vector<Pos>{{2, 2}}));
    // These are the tiles whose cross touches the foe at (1, 2), in row order. The imagined tile
    // (2, 2) is among them, since the foe is its left neighbour.
    EXPECT_EQ(strategy_target_tiles(b.state, pack, caster, "blast", 2, 2),
              (std::vector<Pos>{{1, 1}, {0, 2}, {1, 2}, {2, 2}, {1, 3}}));
    // An unknown strategy id yields no tiles instead of an error.
    EXPECT_TRUE(strategy_target_tiles(b.state, pack, caster, "nothing", 2, 2).empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
