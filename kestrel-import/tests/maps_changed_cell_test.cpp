/*
 * Checks how an operation on one map cell turns into a new cell state and then a picture. The
 * first tests give packed chips and a terrain code straight to apply_map_cell_operation; the later
 * ones go through draw_changed_cell_picture, which also needs the maps, tables and terrain ids
 * held by Fixture. Two kinds of state last between calls: a battle's overrides keep the current
 * state of cells it has touched, while the picture store can serve several battles. The order of
 * calls on one battle therefore matters, and the last test checks that two lookups do not see each
 * other's changes.
 */
#include "kestrel/import/maps/changed_cell.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/import/art/remake.hpp"
#include "kestrel/import/maps/terrain_kinds.hpp"
#include "kestrel/import/palette/indexed_png.hpp"
#include "support/battle_map_writer.hpp"
#include "support/mz_builder.hpp"

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;
using Chips = std::array<std::uint8_t, 4>;

// Terrain codes as the map cells store them. The code gate means a shut gate, with closed_gate as
// its pack terrain; an opened gate becomes plain castle ground.
constexpr std::uint8_t castle = 6, river = 3, bridge = 4, gate = 10;

// Chip 0 goes into the lowest byte, so {0x50, 0x51, 0x52, 0x08} gives 0x08525150. Drawn as a 2 x 2
// cell, the chips run upper left, upper right, lower left, lower right.
std::uint32_t packed(Chips c) {
    return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
           std::uint32_t{c[3]} << 24;
}

// Operation 0 opens a shut gate into castle ground and operation 1 shuts it again; operation 2 lays a
// bridge over the river and operation 3 takes it up.
exe::MapCellTables gate_tables() {
    exe::MapCellTables t;
    // The entry at an operation's own index is the code it needs, and the other entry of the pair
    // is the result: operation 0 turns entry 0 into entry 1, operation 1 does the reverse, and
    // operation 3 turns entry 3 into entry 2. Operation 2 differs, as it goes by the chips and not
    // by the cell's code.
    t.terrain_codes = {gate, castle, river, bridge};
    // Pairs match by position, so 0x31 becomes 0x32 and 0x32 becomes 0x33. The first result is
    // itself a source, which is why a chip 0x31 ends as 0x33.
    t.swap_from = {0x31, 0x32, 0x50};
    t.swap_to = {0x32, 0x33};  // the shorter list decides: 0x50 has no pair
    t.fixed_chips = {0x21, 0x22, 0x23, 0x24};
    t.bridge_chip = 0x33;
    // Set 0: +0x10, +0x01, unused, -1 (0xFFFF); set 1: +0x20, +0x02, unused, +0x05.
    t.chip_offsets[0] = {0x10, 0x00, 0x01, 0x00, 0x77, 0x77, 0xFF, 0xFF};
    t.chip_offsets[1] = {0x20, 0x00, 0x02, 0x00, 0x77, 0x77, 0x05, 0x00};
    return t;
}

TEST(MapCellOperation, FollowsTheGamesRule) {
    struct Case {
        const char* what;
        Chips chips;
        std::uint8_t code;
        std::uint8_t set;
        std::uint8_t operation;
        std::optional<CellState> expected;  // none: no change
    };
    // Chip sums stay within a byte: 0xF8 + 0x10 is 0x108 and is kept as 0x08. For operation 2 the
    // final chips decide the code: {0x31, 0x32, 0x40, 0x50} becomes {0x33, 0x33, 0x40, 0x50}, and
    // because 0x33 is the bridge chip the code becomes bridge. Without that chip the call still
    // returns a state, equal to the old one, and not an empty optional.
    const Case cases[] = {
        {"opening moves each chip by the set's offset",
         {0x40, 0x41, 0x42, 0xF8},
         gate,
         0,
         0,
         CellState{packed({0x50, 0x51, 0x52, 0x08}), castle}},
        {"the second set has offsets of its own",
         {0x40, 0x41, 0x42, 0x43},
         gate,
         1,
         0,
         CellState{packed({0x60, 0x61, 0x62, 0x63}), castle}},
        {"fixed chips take their partner instead",
         {0x21, 0x23, 0x22, 0x24},
         castle,
         0,
         1,
         CellState{packed({0x22, 0x24, 0x23, 0x25}), gate}},
        {"the top bit of the operation is not looked at",
         {0x40, 0x40, 0x40, 0x40},
         gate,
         0,
         0x80,
         CellState{packed({0x50, 0x50, 0x50, 0x50}), castle}},
        {"a negative offset counts down modulo 256",
         {0x00, 0x10, 0x20, 0x30},
         bridge,
         0,
         3,
         CellState{packed({0xFF, 0x0F, 0x1F, 0x2F}), river}},
        {"a cell of another terrain does not change", {0x40, 0x41, 0x42, 0x43}, castle, 0, 0, std::nullopt},
        {"closing an open cell only", {0x40, 0x41, 0x42, 0x43}, gate, 0, 1, std::nullopt},
        {"the change table chains and gives the bridge",
         {0x31, 0x32, 0x40, 0x50},
         river,
         0,
         2,
         CellState{packed({0x33, 0x33, 0x40, 0x50}), bridge}},
        {"no chip in the change table keeps chips and code",
         {0x40, 0x41, 0x42, 0x43},
         river,
         0,
         2,
         CellState{packed({0x40, 0x41, 0x42, 0x43}), river}},
        {"a chip already the bridge chip gives the bridge code",
         {0x40, 0x33, 0x42, 0x43},
         castle,
         1,
         2,
         CellState{packed({0x40, 0x33, 0x42, 0x43}), bridge}},
    };
    const exe::MapCellTables tables = gate_tables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result has two layers: the outer one fails for an unknown operation, and the inner
        // optional is empty when the operation does not apply to a cell of this terrain.
        auto out = apply_map_cell_operation(tables, packed(c.chips), c.code, c.set, c.operation);
        ASSERT_TRUE(out.has_value()) << out.error();
        EXPECT_EQ(*out, c.expected);
    }
    // The top bit is dropped before the range check, so 0x84 is refused as operation 4, and the
    // message gives the reduced number.
    for (std::uint8_t op : {4, 0x7F, 0x84}) {
        SCOPED_TRACE(int{op});
        auto out = apply_map_cell_operation(tables, 0, gate, 0, op);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(),
                  fmt::format("map-cell operation {} is not one the game knows (0\u20133)", op & 0x7F));
    }
}

TEST(MapCellOperation, ReadsEachOffsetFromTheExecutablesLayout) {
    // Two chip sets of four 16-bit offsets: set s, operation p has its low byte at 8 * s + 2 * p.
    testing::ExeLayout layout;
    // The low bytes are 1 to 8, all different, so an offset read from the wrong slot gives a wrong
    // chip. The high byte 0x90 is the same throughout and must not affect the result.
    layout.chip_offsets = {0x01, 0x90, 0x02, 0x90, 0x03, 0x90, 0x04, 0x90,
                           0x05, 0x90, 0x06, 0x90, 0x07, 0x90, 0x08, 0x90};
    layout.cell_codes = {1, 2, 3, 4};
    const testing::BuiltExe exe = testing::build_exe(layout);
    const auto tables = exe::find_map_cell_tables(exe.bytes);
    ASSERT_TRUE(tables.has_value()) << tables.error().text();
    // Operation 2 is left out because it goes through the change table and adds no offset.
    for (std::uint8_t set = 0; set < 2; ++set)
        for (std::uint8_t op : {0, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << "set " << int{set} << ", operation " << int{op});
            auto out = apply_map_cell_operation(*tables, packed({0x40, 0x40, 0x40, 0x40}),
                                                layout.cell_codes[op], set, op);
            ASSERT_TRUE(out.has_value() && out->has_value());
            // For set 1 and operation 3 the index is 8 + 6 = 14, where the byte is 0x08, so each
            // chip moves from 0x40 to 0x48.
            const auto moved = static_cast<std::uint8_t>(0x40 + layout.chip_offsets[8 * set + 2 * op]);
            EXPECT_EQ((*out)->chips, packed({moved, moved, moved, moved}));
        }
}

// Chip banks of 256 chips, each chip its own pattern, different in the two sets.
std::vector<std::uint8_t> chip_bank(std::uint8_t salt) {
    std::vector<std::uint8_t> bank(256 * planar::cell_bytes);
    for (std::size_t i = 0; i < bank.size(); ++i)
        bank[i] = static_cast<std::uint8_t>(i * 37 / 11 + salt * (i / planar::cell_bytes));
    return bank;
}

// Map 7 (first chip set) and map 9 (second), 3 x 2 cells: a shut gate in the middle of the top row.
struct Fixture {
    std::optional<MapsHandOver> maps;
    MapCellTablesRead cell_tables = gate_tables();
    SceneTablesRead scenes = testing::second_set_tables({9});
    TerrainIds ids;
    ChangedCellPictures pictures;

    Fixture() {
        for (std::uint8_t code = 0; code < terrain_kind_count; ++code)
            ids.emplace(terrain_id_of_code(code));
        MapsHandOver h;
        h.palette[3] = 0x80;
        h.chip_banks = {chip_bank(1), chip_bank(5)};
        // Cells run row by row, so index 1 is the gate at (1, 0) and index 4 the river at (1, 1).
        // The river's first chip, 0x31, is in the change table, which lets operation 2 lay a
        // bridge there.
        const std::vector<std::uint8_t> codes = {castle, gate, castle, 0, river, 0};
        const std::vector<Chips> cells = {{1, 2, 3, 4}, {0x40, 0x41, 0x42, 0x43}, {5, 6, 7, 8},
                                          {9, 9, 9, 9}, {0x31, 0x10, 0x11, 0x12}, {9, 9, 9, 9}};
        for (std::uint64_t number : {7u, 9u}) {
            h.maps.push_back({number, testing::cell_map(3, 2, codes, cells)});
            h.terrain.emplace(
                number, MapTerrainGrid{3, 2, {"castle", "closed_gate", "castle", "plain", "river", "plain"}});
        }
        maps = std::move(h);
    }

    ChangedCellSources sources(bool remake) const { return {maps, cell_tables, scenes, ids, remake}; }
};

// The overrides start empty, so a battle's first operation on a cell works on the map's own chips
// and code.
ChangedCellBattle battle_on(std::uint64_t number) {
    return {number, map_id(number), {}};
}

// The 32 x 32 original-art picture of four chips of a set, stored as the in-memory pack keeps it.
Bytes cell_png(const Fixture& f, std::size_t set, Chips chips) {
    auto image = render_chip_grid(chips, 2, 2, f.maps->chip_banks[set - 1]);
    EXPECT_TRUE(image.has_value());
    return palette::encode_indexed_png(image.value(), f.maps->palette, false, png::Deflate::stored).value();
}

TEST(ChangedCellPicture, RefusesCallsItCannotCarryOutInOrder) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setup;
        std::uint64_t map;
        std::int32_t x, y;
        std::uint8_t operation;
        std::string error;
    };
    // Several cases break more than one thing at once, and the expected text shows which check
    // comes first: maps, cell tables, scene tables, map number, position, then operation. With map
    // 8, x = -1 and operation 9, it is the unread map that gets reported. In the short-bank case,
    // opening the gate makes chip 0x50, which is 80 and so just past the 80 cells that are left.
    const Case cases[] = {
        {"no battle maps before anything else",
         [](Fixture& f) {
             f.maps.reset();
             f.cell_tables = std::unexpected("cell tables missing");
         },
         8, -1, 0, 9, "the battle maps were not read"},
        {"the cell tables before the scene tables",
         [](Fixture& f) {
             f.cell_tables = std::unexpected("cell tables missing");
             f.scenes = std::unexpected("scene tables missing");
         },
         8, -1, 0, 9, "cell tables missing"},
        {"the scene tables before the map",
         [](Fixture& f) { f.scenes = std::unexpected("scene tables missing"); }, 8, -1, 0, 9,
         "scene tables missing"},
        {"a map that was not read", [](Fixture&) {}, 8, -1, 0, 9, "battle map 8 was not read"},
        {"x at the width", [](Fixture&) {}, 7, 3, 0, 9, "outside the map"},
        {"y at the height", [](Fixture&) {}, 7, 0, 2, 0, "outside the map"},
        {"negative x", [](Fixture&) {}, 7, -1, 0, 0, "outside the map"},
        {"negative y", [](Fixture&) {}, 7, 0, -1, 0, "outside the map"},
        {"an unknown operation", [](Fixture&) {}, 7, 1, 0, 4,
         "map-cell operation 4 is not one the game knows (0\u20133)"},
        {"a code without pack terrain", [](Fixture& f) { f.ids.erase("castle"); }, 7, 1, 0, 0,
         "terrain code 6 has no pack terrain"},
        {"a code of no kind", [](Fixture& f) { f.cell_tables->terrain_codes[1] = 19; }, 7, 1, 0, 0,
         "terrain code 19 has no pack terrain"},
        {"a chip beyond its bank",
         [](Fixture& f) { f.maps->chip_banks[0].resize(0x50 * planar::cell_bytes); }, 7, 1, 0, 0,
         "tile 80 outside a bank of 80 cells"},
        {"the remake side needs the map's terrain grid", [](Fixture& f) { f.maps->terrain.erase(7); }, 7, 1,
         0, 0, "battle map 7 has no terrain grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.setup(f);
        ChangedCellBattle battle = battle_on(c.map);
        auto out = draw_changed_cell_picture(f.sources(true), battle, f.pictures, c.x, c.y, c.operation);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), c.error);
    }
}

TEST(ChangedCellPicture, OpeningThenClosingAGateBuildsOnTheFirstChange) {
    Fixture f;
    ChangedCellBattle battle = battle_on(7);
    auto opened = draw_changed_cell_picture(f.sources(false), battle, f.pictures, 1, 0, 0);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(*opened, (CellChange{"castle", "fld_07_1_0_0"}));
    EXPECT_EQ(battle.overrides.at({1, 0}), (CellState{packed({0x50, 0x51, 0x52, 0x53}), castle}));
    EXPECT_EQ(f.pictures.original.at("fld_07_1_0_0"), cell_png(f, 1, {0x50, 0x51, 0x52, 0x53}));

    // The chips the opening left move by the closing's offset, not the map's own chips.
    auto closed = draw_changed_cell_picture(f.sources(false), battle, f.pictures, 1, 0, 0x81);
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ(*closed, (CellChange{"closed_gate", "fld_07_1_0_1"}));
    // 0x50 + 0x01 is 0x51, where the map's own 0x40 would have given 0x41. The code is carried
    // over too: closing works here only because the stored code is now castle.
    EXPECT_EQ(battle.overrides.at({1, 0}), (CellState{packed({0x51, 0x52, 0x53, 0x54}), gate}));
    EXPECT_EQ(f.pictures.original.at("fld_07_1_0_1"), cell_png(f, 1, {0x51, 0x52, 0x53, 0x54}));
    EXPECT_TRUE(f.pictures.remake.empty());
}

TEST(ChangedCellPicture, NoChangeAndErrorsStillRecordTheCellsState) {
    Fixture f;
    ChangedCellBattle battle = battle_on(7);
    // Operation 0 opens shut gates only; the cell at (0, 0) is castle ground.
    auto none = draw_changed_cell_picture(f.sources(true), battle, f.pictures, 0, 0, 0);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value());
    auto unknown = draw_changed_cell_picture(f.sources(true), battle, f.pictures, 2, 0, 5);
    EXPECT_FALSE(unknown.has_value());
    // Both cells are stored with the map's own chips and code. The state is thus recorded even
    // when the operation is refused, as operation 5 is at (2, 0).
    EXPECT_EQ(battle.overrides, (CellOverrides{{{0, 0}, {packed({1, 2, 3, 4}), castle}},
                                               {{2, 0}, {packed({5, 6, 7, 8}), castle}}}));
    EXPECT_TRUE(f.pictures.original.empty());
    EXPECT_TRUE(f.pictures.remake.empty());
}

TEST(ChangedCellPicture, NamesTellDifferentPicturesApart) {
    Fixture f;
    const Bytes opened_once = cell_png(f, 1, {0x50, 0x51, 0x52, 0x53});
    // The second opening starts from the closed state, so the first chip is 0x40 + 0x10 + 0x01 +
    // 0x10 = 0x61.
    const Bytes opened_twice = cell_png(f, 1, {0x61, 0x62, 0x63, 0x64});
    const auto name = [&](ChangedCellBattle& battle, std::uint8_t op) {
        auto out = draw_changed_cell_picture(f.sources(false), battle, f.pictures, 1, 0, op);
        EXPECT_TRUE(out.has_value() && out->has_value());
        return out && *out ? (*out)->picture : std::string();
    };
    ChangedCellBattle first = battle_on(7);
    EXPECT_EQ(name(first, 0), "fld_07_1_0_0");
    EXPECT_EQ(name(first, 1), "fld_07_1_0_1");
    // Opened a second time the gate shows other chips: a picture of its own under a counted name.
    EXPECT_EQ(name(first, 0), "fld_07_1_0_0_2");
    // Another battle on the map draws the first opening again: the same picture, the same name.
    ChangedCellBattle second = battle_on(7);
    EXPECT_EQ(name(second, 0), "fld_07_1_0_0");
    // Four drawings leave three pictures, because the second battle's opening matches the first
    // one and shares its entry.
    EXPECT_EQ(f.pictures.original.size(), 3u);
    EXPECT_EQ(f.pictures.original.at("fld_07_1_0_0"), opened_once);
    EXPECT_EQ(f.pictures.original.at("fld_07_1_0_0_2"), opened_twice);
}

TEST(ChangedCellPicture, MapsOfTheSecondSetDrawFromItsBankAndOffsets) {
    Fixture f;
    ChangedCellBattle battle = battle_on(9);
    auto out = draw_changed_cell_picture(f.sources(false), battle, f.pictures, 1, 0, 0);
    ASSERT_TRUE(out.has_value() && out->has_value());
    EXPECT_EQ((*out)->picture, "fld_09_1_0_0");
    // Set 2 adds 0x20 and gives 0x60, where set 1 would give 0x50. The expected picture comes from
    // the second bank, so the right offset with the wrong bank fails as well.
    EXPECT_EQ(f.pictures.original.at("fld_09_1_0_0"), cell_png(f, 2, {0x60, 0x61, 0x62, 0x63}));
}

TEST(ChangedCellPicture, TheRemakePictureShowsTheBattlesChangedCells) {
    Fixture f;
    ChangedCellBattle battle = battle_on(7);
    // The bridge goes over the river at (1, 1) first; the gate above it opens afterwards.
    auto laid = draw_changed_cell_picture(f.sources(true), battle, f.pictures, 1, 1, 2);
    ASSERT_TRUE(laid.has_value() && laid->has_value());
    EXPECT_EQ(**laid, (CellChange{"bridge", "fld_07_1_1_2"}));
    auto opened = draw_changed_cell_picture(f.sources(true), battle, f.pictures, 1, 0, 0);
    ASSERT_TRUE(opened.has_value() && opened->has_value());

    // The map's own grid has closed_gate at index 1 and river at index 4. Both are replaced here,
    // so the picture made for the gate must also take in the bridge laid earlier.
    const std::vector<std::string> changed = {"castle", "castle", "castle", "plain", "bridge", "plain"};
    auto painted = art::paint_remake_map(changed, 3, 2, art::remake_map_seed(7), {1, 0, 1, 1});
    ASSERT_TRUE(painted.has_value()) << painted.error();
    ASSERT_TRUE(f.pictures.remake.contains("fld_07_1_0_0"));
    EXPECT_EQ(f.pictures.remake.at("fld_07_1_0_0"), art::encode_rgba_png(*painted, png::Deflate::stored));

    // A picture of that name is not painted again.
    f.pictures.remake.at("fld_07_1_0_0") = std::unexpected("kept");
    // This battle has no overrides, so opening the gate gives the same chips and the same name as
    // before. The planted text survives only if the existing entry is left alone.
    ChangedCellBattle again = battle_on(7);
    ASSERT_TRUE(draw_changed_cell_picture(f.sources(true), again, f.pictures, 1, 0, 0).has_value());
    EXPECT_EQ(f.pictures.remake.at("fld_07_1_0_0"), std::unexpected(std::string("kept")));
}

TEST(ChangedCellPicture, ARemakeFailureIsKeptAsTextAndTheCallSucceeds) {
    Fixture f;
    // Five ids remain for six cells, which stops the remake painting. The chips and codes are
    // intact, so the change itself can still be worked out.
    f.maps->terrain.at(7).ids.pop_back();
    ChangedCellBattle battle = battle_on(7);
    auto out = draw_changed_cell_picture(f.sources(true), battle, f.pictures, 1, 0, 0);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(**out, (CellChange{"castle", "fld_07_1_0_0"}));
    EXPECT_EQ(f.pictures.remake.at("fld_07_1_0_0"),
              std::unexpected(std::string("5 cells for a 3\u00d72 map")));
}

TEST(CellChangeLookup, KeepsOneBattlesChangesApartFromAnothers) {
    Fixture f;
    const ChangedCellSources sources = f.sources(false);
    CellChangeLookup first = cell_change_lookup(sources, f.pictures, 7);
    CellChangeLookup second = cell_change_lookup(sources, f.pictures, 7);
    ASSERT_TRUE(first(1, 0, 0).has_value());
    // The first battle's gate is open, so opening it again changes nothing there; the second battle's is
    // shut.
    auto again = first(1, 0, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());
    auto other = second(1, 0, 0);
    ASSERT_TRUE(other.has_value() && other->has_value());
    EXPECT_EQ((*other)->picture, "fld_07_1_0_0");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
