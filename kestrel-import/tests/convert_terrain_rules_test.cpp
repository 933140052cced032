/*
 * Checks how the original's movement costs and terrain effects are written into a pack's terrain
 * records, and how a closed gate is added when the pack has only a gate. A case changes the plain
 * tables, then run() converts its chain with pairs that tie a family to a pack move type, and
 * compares records, notes or the error. The table-driven tests share that path, and two further
 * tests cover the helpers for cost text and for finding the gate. Throughout, a move type missing
 * from a terrain's cost map cannot enter it.
 */
#include "kestrel/import/convert/terrain_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/rules_records.hpp"

namespace kestrel::import::convert {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::TerrainDef;
using Costs = std::map<std::string, std::uint8_t, std::less<>>;
using Notes = std::vector<std::string>;
using Pairs = std::vector<load::SpriteMoveType>;

// The name follows from the id, and the heal and element values are fixed. Expected records are
// built here too, so they carry the same values and the conversion has to leave those fields
// alone.
TerrainDef terrain(std::string id, char32_t glyph, Costs cost, std::int32_t defense = 0,
                   std::optional<std::string> tile = std::nullopt) {
    TerrainDef t;
    t.id = std::move(id);
    t.name = "name of " + t.id;
    t.glyph = glyph;
    t.cost = std::move(cost);
    t.defense = defense;
    t.tile = std::move(tile);
    t.heal_hp = 7;
    t.elements = {"fire"};
    return t;
}

// The closed gate takes the gate's name with its other values.
TerrainDef named_gate(TerrainDef t) {
    // terrain() would have named this record after its own id, closed_gate.
    t.name = "name of gate";
    return t;
}

// Every class of move type 0, every cost 1, no terrain effects.
exe::MoveTables plain_tables() {
    exe::MoveTables t;
    for (auto& row : t.movement_costs)
        row.fill(1);
    // 255 stands for no terrain effect and keeps the pack's defense, so only cases that set an
    // effect expect a new one.
    t.terrain_effects.fill(255);
    return t;
}

// Columns of the cost rows and indexes of the terrain effects. The gate's column feeds the record
// closed_gate, while the pack's own gate keeps its values.
constexpr std::size_t plain = 0, river = 3, gate = 10;

struct Case {
    std::string name;
    // May be empty, which leaves the plain tables as they are. It is a std::function because some
    // of the lambdas capture, which a function pointer could not hold.
    std::function<void(exe::MoveTables&)> change;
    std::vector<TerrainDef> chain;
    Pairs pairs;
    std::vector<TerrainDef> converted;  // with notes, when the conversion succeeds
    Notes notes;
    std::string error = {};  // else
};

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    exe::MoveTables tables = plain_tables();
    // Calling an empty std::function would throw, so cases without a change skip this step.
    if (c.change) c.change(tables);
    auto result = convert_terrain_rules(tables, c.chain, c.pairs);
    testing::expect_conversion(result, c.converted, c.notes, c.error);
}

TEST(ConvertTerrainRules, CostsAndDefenceOfTheOriginalsCodes) {
    // A pair links a pack family to a pack move type, and the class table links the same family to
    // an original move type; together they say which cost row fills which entry of the map.
    const Pairs foot_and_horse = {{"short_infantry", "foot"}, {"chariot", "horse"}};
    // Moves the chariot's class to original move type 1, so that foot reads row 0 and horse reads
    // row 1.
    auto horse_is_1 = [](exe::MoveTables& t) { t.class_move_types[2] = 1; };
    // In the first case foot takes 2 from row 0, horse meets 255 in row 1 and is erased, and wild
    // keeps 4 because no pair names it. In the river case horse is already missing and the table
    // says 255, so nothing changes and no note appears.
    const Case cases[] = {
        {"a cost changes, a cost of 255 leaves the map and the defence is set",
         [&](exe::MoveTables& t) {
             horse_is_1(t);
             t.movement_costs[0][plain] = 2;
             t.movement_costs[1][plain] = 255;
             t.terrain_effects[plain] = 10;
         },
         {terrain("plain", '.', {{"foot", 1}, {"horse", 1}, {"wild", 4}})},
         foot_and_horse,
         {terrain("plain", '.', {{"foot", 2}, {"wild", 4}}, 10)},
         {"plain: foot 1 -> 2", "plain: horse 1 -> cannot enter", "plain: defense 0 -> 10"}},
        {"a move type that could not enter now can; a terrain effect of 255 keeps the defence",
         [&](exe::MoveTables& t) {
             horse_is_1(t);
             t.movement_costs[0][river] = 3;
             t.movement_costs[1][river] = 255;
         },
         {terrain("river", '~', {}, 15)},
         foot_and_horse,
         {terrain("river", '~', {{"foot", 3}}, 15)},
         {"river: foot cannot enter -> 3"}},
        {"a terrain no code stands for is copied, the gate among them",
         [](exe::MoveTables& t) { t.movement_costs[0].fill(9); },
         {terrain("road", '=', {{"foot", 1}}), terrain("closed_gate", 'Q', {}, 30, "gate")},
         {{"short_infantry", "foot"}},
         {terrain("road", '=', {{"foot", 1}}), terrain("closed_gate", 'Q', {{"foot", 9}}, 30, "gate")},
         {"closed_gate: foot cannot enter -> 9"}},
        {"a family without a class leaves its original move type out",
         [](exe::MoveTables& t) {
             // Class 5 is the only one given move type 3 and no pair covers its family, so row 3
             // has no pack move type to go to. The cost of 7 must show up in the note's absence of
             // a change, not in the record.
             t.class_move_types[5] = 3;
             t.movement_costs[3][plain] = 7;
         },
         {terrain("plain", '.', {{"foot", 1}, {"cart", 2}})},
         {{"short_infantry", "foot"}, {"not_a_family", "cart"}},
         {terrain("plain", '.', {{"foot", 1}, {"cart", 2}})},
         {"the original's move type 3 has no class in the pack; its costs are left out"}},
        {"two original move types of one pack move type with equal costs",
         [](exe::MoveTables& t) { t.class_move_types[1] = 1; },
         {terrain("plain", '.', {{"foot", 1}})},
         {{"short_infantry", "foot"}, {"long_infantry", "foot"}},
         {terrain("plain", '.', {{"foot", 1}})},
         {}},
        {"classes that stand for one family agree",
         {},
         {terrain("plain", '.', {{"foot", 5}})},
         {{"archer", "foot"}, {"archer", "foot"}},
         {terrain("plain", '.', {{"foot", 1}})},
         {"plain: foot 5 -> 1"}},
    };
    for (const Case& c : cases)
        run(c);
}

// The new record starts as a copy of the gate and is appended at the end, then gets the original's
// costs and defense. Its notes therefore compare against the gate's values, such as defense 25 ->
// 50.
TEST(ConvertTerrainRules, TheClosedGate) {
    auto gate_costs = [](exe::MoveTables& t) {
        t.movement_costs[0][gate] = 255;
        t.terrain_effects[gate] = 50;
    };
    const std::string added = "closed_gate: added (glyph %), the original's gates are closed";
    // Glyphs are tried in a fixed order that begins K, k, %. With K and k taken the new gate gets
    // %, and with only G in use it gets K. The last case takes all eight candidates, which makes
    // the conversion fail.
    const Case cases[] = {
        {"copied from the gate with the first free glyph and the gate's tile",
         gate_costs,
         {terrain("gate", 'K', {{"foot", 2}}, 25, "gate_tile"), terrain("keep", 'k', {})},
         {{"short_infantry", "foot"}},
         {terrain("gate", 'K', {{"foot", 2}}, 25, "gate_tile"), terrain("keep", 'k', {}),
          named_gate(terrain("closed_gate", '%', {}, 50, "gate_tile"))},
         {added, "closed_gate: foot 2 -> cannot enter", "closed_gate: defense 25 -> 50"}},
        {"a gate without a tile gives the gate's id as the tile",
         {},
         {terrain("gate", 'G', {{"foot", 1}})},
         {{"short_infantry", "foot"}},
         {terrain("gate", 'G', {{"foot", 1}}),
          named_gate(terrain("closed_gate", 'K', {{"foot", 1}}, 0, "gate"))},
         {"closed_gate: added (glyph K), the original's gates are closed"}},
        {"no gate, no closed gate",
         gate_costs,
         {terrain("plain", '.', {{"foot", 1}})},
         {{"short_infantry", "foot"}},
         {terrain("plain", '.', {{"foot", 1}})},
         {}},
        {"no glyph left",
         {},
         {terrain("gate", 'K', {}), terrain("b", 'k', {}), terrain("c", '%', {}), terrain("d", '&', {}),
          terrain("e", '*', {}), terrain("f", '+', {}), terrain("g", '@', {}), terrain("h", '!', {})},
         {},
         {},
         {},
         "the pack's terrain uses every glyph the closed gate could have"},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(ConvertTerrainRules, MoveTypesThatCannotBeNamed) {
    // Each case leaves it unclear which costs a move type should get, so an error is expected and
    // not a guess. The last one has no pairs at all, which shows that class move types are checked
    // even for classes the pack does not name.
    const Case cases[] = {
        {"two families of one original move type in different pack move types",
         {},
         {terrain("plain", '.', {})},
         {{"short_infantry", "foot"}, {"long_infantry", "horse"}},
         {},
         {},
         "the original's move type 0 is `foot` for one class and `horse` for long_infantry in the pack"},
        {"two original move types with different costs in one pack move type",
         [](exe::MoveTables& t) {
             // Class 1 now uses row 2, which differs from row 0 in column 19 only. The chain holds
             // just plain, column 0, so the rows must agree even where the pack has no terrain to
             // receive the cost.
             t.class_move_types[1] = 2;
             t.movement_costs[2][19] = 3;
         },
         {terrain("plain", '.', {})},
         {{"short_infantry", "foot"}, {"long_infantry", "foot"}},
         {},
         {},
         "the original's move types 0 and 2 cost differently but are both `foot` in the pack"},
        {"a move type with no row of costs",
         [](exe::MoveTables& t) { t.class_move_types[18] = 4; },
         {terrain("plain", '.', {})},
         {},
         {},
         {},
         "the original's move type 4 of class 18 is not 0-3"},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(CostText, TheNumberOrCannotEnter) {
    // Only a missing entry reads as "cannot enter". A stored 0 or 255 is printed as a number,
    // since the special meaning of 255 belongs to the original's tables and not to the pack's map.
    const TerrainDef t = terrain("plain", '.', {{"foot", 0}, {"horse", 255}});
    EXPECT_EQ(cost_text(t, "foot"), "0");
    EXPECT_EQ(cost_text(t, "horse"), "255");
    EXPECT_EQ(cost_text(t, "cart"), "cannot enter");
}

TEST(FindGateTerrain, TheFirstWithTheIdGate) {
    // The id must match in full, so closed_gate in front is passed over, and the different glyphs
    // tell the two gates apart.
    const std::vector<TerrainDef> list = {terrain("closed_gate", 'Q', {}), terrain("gate", 'G', {}),
                                          terrain("gate", 'H', {})};
    // Stops the test before the next line would read through a null pointer.
    ASSERT_NE(find_gate_terrain(list), nullptr);
    EXPECT_EQ(find_gate_terrain(list)->glyph, U'G');
    // The first element alone is closed_gate, so the search finds nothing and returns null.
    EXPECT_EQ(find_gate_terrain(std::span(list).first(1)), nullptr);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
