/*
 * Tests the path from battle maps to a finished terrain tile set: learning which chip block each
 * terrain kind uses, composing the tile set's text, drawing its picture and writing both. Small
 * maps from cell_map and masked_cell feed the learning tests, while the composing tests start from
 * stats filled in by hand, so each step is checked apart from the one before. Composing returns a
 * block list whose order fixes the positions named in the text, and drawing lays the same list out
 * sixteen to a row. Neighbour masks use 1 for north, 2 for east, 4 for south and 8 for west. The
 * last group runs the whole chain on a built install and checks what reaches the sink.
 */
#include "kestrel/import/maps/terrain_tileset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/load/art.hpp"
#include "kestrel/pack/art.hpp"
#include "support/battle_map_writer.hpp"
#include "support/install_builder.hpp"

namespace kestrel::import::maps {

// GoogleTest finds this printer by argument-dependent lookup, so it stays in the named namespace,
// outside the anonymous one. The conversions to int make 8-bit values print as numbers instead of
// characters.
void PrintTo(const ChipBlock& b, std::ostream* os) {
    *os << "set " << int{b.chip_set} << " [" << int{b.chips[0]} << ", " << int{b.chips[1]} << ", "
        << int{b.chips[2]} << ", " << int{b.chips[3]} << "]";
}

namespace {
namespace KESTREL_UNITY_ID {

using ::testing::HasSubstr;
using ::testing::Not;
using Block = std::array<std::uint8_t, 4>;
using Codes = std::vector<std::uint8_t>;

// Cell codes as they stand in a map. The grids below also write a bare 0 for plain.
constexpr std::uint8_t plain = 0, forest = 1, river = 3, bridge = 4, wall = 5, castle = 6, village = 8,
                       gate = 10;

// A map of cells (as testing::cell_map lays them) with its chip set.
BankedChipMap cell_map(std::size_t columns, std::size_t rows, Codes codes, std::vector<Block> blocks = {},
                       std::size_t chip_set = 1) {
    // The qualified name matters: a bare cell_map here would find this wrapper itself.
    return {testing::cell_map(columns, rows, std::move(codes), std::move(blocks)), chip_set};
}

// A map whose one cell of `code` has the neighbour mask `mask` from the map's edges alone: the cell sits
// on the edges of its bits, every other cell is plain.
BankedChipMap masked_cell(std::uint8_t code, std::uint8_t mask, Block block) {
    // Both edges of an axis: one cell across; one edge: two cells with ours on that side; none: three.
    const auto place = [](bool low, bool high) -> std::pair<std::size_t, std::size_t> {
        // Each pair is the axis length and the cell's index on it. A cell that must touch both
        // edges can only sit on an axis of length one.
        if (low && high) return {1, 0};
        if (low) return {2, 0};
        if (high) return {2, 1};
        return {3, 1};
    };
    // West is the low end of a row and east the high end. For mask 13 (1 + 4 + 8) the west edge
    // alone gives two columns with the cell in column 0.
    const auto [columns, column] = place(mask & 8, mask & 2);
    // North is the low end and south the high end, so mask 13 has both and gets one row: the map
    // is 2 by 1 with the cell at the left.
    const auto [rows, row] = place(mask & 1, mask & 4);
    // The filler must be a code that the tested kind does not join, or a neighbour would add bits
    // beyond those of the edges.
    Codes codes(columns * rows, plain);
    std::vector<Block> blocks(columns * rows, Block{});
    codes[row * columns + column] = code;
    blocks[row * columns + column] = block;
    return cell_map(columns, rows, std::move(codes), std::move(blocks));
}

// Recovers the masks that did occur from the ones reported missing. A kind without an entry in
// missing_masks yields all sixteen, so a caller has to check first that the kind was learned at
// all.
std::set<std::uint8_t> observed_masks(const LearnedTerrain& learned, const std::string& kind) {
    std::set<std::uint8_t> masks;
    for (std::uint8_t m = 0; m < 16; ++m)
        masks.insert(m);
    if (auto it = learned.missing_masks.find(kind); it != learned.missing_masks.end())
        for (const std::uint8_t m : it->second)
            masks.erase(m);
    return masks;
}

// Covers which neighbours set a bit. Joining need not be mutual or include the kind itself: a
// bridge joins a river but not another bridge.
TEST(LearnTerrainBlocks, NeighbourMasks) {
    struct Case {
        const char* what;
        std::size_t columns, rows;
        Codes codes;
        std::string kind;
        std::set<std::uint8_t> masks;
    };
    // The masks every cell of the kind shows; in most grids one cell is the only one of its kind.
    const Case cases[] = {
        {"the edge counts as joined", 1, 1, {river}, "river", {15}},
        {"a top-row cell has the north bit", 3, 2, {plain, river, plain, plain, plain, plain}, "river", {1}},
        {"a river joins a bridge", 3, 3, {0, bridge, 0, 0, river, bridge, 0, 0, 0}, "river", {1 | 2}},
        {"a bridge joins a river, not a bridge",
         3,
         3,
         {0, bridge, 0, river, bridge, 0, 0, bridge, 0},
         "bridge",
         {1, 4, 8}},
        {"codes 18 and up never join", 3, 3, {0, 18, 0, 255, forest, 19, 0, 20, 0}, "forest", {0}},
        {"a wall joins gates, not castles", 3, 3, {0, gate, 0, castle, wall, 0, 0, gate, 0}, "wall", {1 | 4}},
        {"a castle joins walls and gates",
         3,
         3,
         {0, gate, 0, 18, castle, wall, 0, plain, 0},
         "castle",
         {1 | 2}},
        {"a forest joins itself", 2, 1, {forest, forest}, "forest", {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BankedChipMap map = cell_map(c.columns, c.rows, c.codes);
        // The braces make a view of one map, pointer and length, so the map has to outlive the
        // call.
        const LearnedTerrain learned = learn_terrain_blocks({&map, 1});
        // This must stop the case: an unlearned kind would make at() throw, and observed_masks
        // would report all sixteen masks for it.
        ASSERT_TRUE(learned.stats.contains(c.kind));
        EXPECT_FALSE(learned.stats.at(c.kind).fixed);
        EXPECT_EQ(observed_masks(learned, c.kind), c.masks);
    }
}

TEST(LearnTerrainBlocks, CountsOnlyKindsAndKeepsFixedKindsApart) {
    // Map 1 (set 1): villages with blocks A, B, A and a code of 18, 19 and 255 each. Map 2 (set 2): one more
    // village of A: common-bank blocks are set 0 whichever map they come from, so A counts three times.
    const Block a{1, 1, 1, 1}, b{2, 2, 2, 2}, hi{80, 0, 0, 0};
    const std::vector<BankedChipMap> maps{
        cell_map(3, 2, {village, village, village, 18, 19, 255}, {b, a, a, hi, hi, hi}, 1),
        cell_map(1, 1, {village}, {a}, 2),
    };
    const LearnedTerrain learned = learn_terrain_blocks(maps);
    // Codes 18, 19 and 255 belong to no kind, so their cells leave no entry of their own.
    ASSERT_EQ(learned.stats.size(), 1u);
    const TerrainStat& v = learned.stats.at("village");
    EXPECT_TRUE(v.fixed);
    // The count covers the kind's cells under every block, three of A and one of B, not just those
    // of the winning block.
    EXPECT_EQ(v.cell_count, 4u);
    // A kind that ignores its neighbours keeps its one block in slot 0.
    EXPECT_EQ(v.blocks[0], (ChipBlock{0, a}));
    // Masks mean nothing for a fixed kind, so it is not reported as lacking any.
    EXPECT_TRUE(learned.missing_masks.empty());
}

// With one sighting each, the counts cannot decide, so the order of chip set and then chips must.
// The expected winner comes second in every case, which makes a rule of keeping the first block
// seen fail.
TEST(LearnTerrainBlocks, TiesGoToTheSmallerBlock) {
    struct Case {
        const char* what;
        Block first, second;    // seen once each, in this map order
        std::size_t first_set;  // chip set of the map of `first`
        ChipBlock winner;
    };
    // The chips after the deciding one often point the other way: {3, 1, 9, 9} beats {3, 2, 0, 0}
    // because 1 < 2 at the top right settles it before the larger bottom chips are looked at.
    const Case cases[] = {
        {"set 0 before set 1", {80, 0, 0, 0}, {5, 5, 5, 5}, 1, {0, {5, 5, 5, 5}}},
        {"set 1 before set 2", {80, 80, 80, 80}, {80, 80, 80, 80}, 2, {1, {80, 80, 80, 80}}},
        {"then the top-left chip", {4, 0, 0, 0}, {3, 9, 9, 9}, 1, {0, {3, 9, 9, 9}}},
        {"then the top-right chip", {3, 2, 0, 0}, {3, 1, 9, 9}, 1, {0, {3, 1, 9, 9}}},
        {"then the bottom-left chip", {3, 1, 5, 0}, {3, 1, 4, 9}, 1, {0, {3, 1, 4, 9}}},
        {"then the bottom-right chip", {1, 1, 1, 2}, {1, 1, 1, 1}, 1, {0, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BankedChipMap> maps{cell_map(1, 1, {village}, {c.first}, c.first_set),
                                              cell_map(1, 1, {village}, {c.second}, 1)};
        EXPECT_EQ(learn_terrain_blocks(maps).stats.at("village").blocks[0], c.winner);
        // A joining kind breaks ties under one mask the same way.
        const std::vector<BankedChipMap> rivers{cell_map(1, 1, {river}, {c.first}, c.first_set),
                                                cell_map(1, 1, {river}, {c.second}, 1)};
        // The only cell of a 1 by 1 map touches all four edges, so its block is filed under mask
        // 15.
        EXPECT_EQ(learn_terrain_blocks(rivers).stats.at("river").blocks[15], c.winner);
    }
}

// An unseen mask borrows the block of a seen one, chosen by fewest differing bits, then most
// cells, then the smaller mask. Mask 5 is never seen in these cases, so its slot shows the choice.
TEST(LearnTerrainBlocks, MissingMasksTakeTheClosestSeen) {
    struct Seen {
        std::uint8_t mask;
        int cells;
    };
    struct Case {
        const char* what;
        std::vector<Seen> seen;
        std::uint8_t used_for_5;
    };
    // Distance is the number of bits set in the exclusive or with 5. In the first case 1 and 4
    // each differ in one bit and 0 in two, so the nine cells of 0 do not count and 4 wins by two
    // cells to one. In the last case 15 and 0 both differ in two bits with three cells each, which
    // leaves the smaller mask, 0.
    const Case cases[] = {
        {"one bit away, more cells", {{1, 1}, {4, 2}, {0, 9}}, 4},
        {"one bit away, equal cells: the smaller mask", {{13, 1}, {4, 1}, {7, 1}}, 4},
        {"fewer differing bits before more cells", {{13, 1}, {0, 5}}, 13},
        {"two bits away either side, equal cells", {{15, 3}, {0, 3}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each seen mask has its own block, so the block under mask 5 names the mask it came from.
        std::vector<BankedChipMap> maps;
        std::vector<std::uint8_t> missing;
        for (const Seen& s : c.seen)
            for (int i = 0; i < s.cells; ++i)
                maps.push_back(masked_cell(forest, s.mask, Block{s.mask, 40, 40, 40}));
        // Collects the unseen masks in rising order, and the comparison at the end holds
        // missing_masks to that order too.
        for (std::uint8_t m = 0; m < 16; ++m)
            if (std::ranges::none_of(c.seen, [&](const Seen& s) { return s.mask == m; }))
                missing.push_back(m);
        const LearnedTerrain learned = learn_terrain_blocks(maps);
        const TerrainStat& f = learned.stats.at("forest");
        EXPECT_EQ(f.blocks[5], (ChipBlock{0, {c.used_for_5, 40, 40, 40}}));
        // Filling the gaps must leave the seen masks with their own blocks.
        for (const Seen& s : c.seen)
            EXPECT_EQ(f.blocks[s.mask], (ChipBlock{0, {s.mask, 40, 40, 40}})) << "mask " << int{s.mask};
        EXPECT_EQ(learned.missing_masks.at("forest"), missing);
    }
}

// An empty result means the kind has no connect list at all, as for village and gate, even though
// gate appears in the castle's list.
TEST(TerrainConnectList, NamesAndGates) {
    EXPECT_THAT(*terrain_connect_list("castle"),
                ::testing::ElementsAre("castle", "gate", "closed_gate", "wall"));
    EXPECT_THAT(*terrain_connect_list("bridge"), ::testing::ElementsAre("river"));
    EXPECT_FALSE(terrain_connect_list("village"));
    EXPECT_FALSE(terrain_connect_list("gate"));
    // The two gate names are not treated alike: closed_gate is allowed when either gate is among
    // the ids, gate only when it is there itself.
    const TerrainIds with_gate{"wall", "gate"}, without{"wall", "closed_gate"};
    EXPECT_TRUE(connect_name_allowed("closed_gate", with_gate));
    EXPECT_TRUE(connect_name_allowed("closed_gate", without));
    EXPECT_FALSE(connect_name_allowed("closed_gate", TerrainIds{"wall"}));
    EXPECT_FALSE(connect_name_allowed("gate", TerrainIds{"wall", "closed_gate"}));
}

// Learned terrain by hand: plain and village fixed, river and wall joining, each mask its own block.
LearnedTerrain learned_by_hand() {
    LearnedTerrain learned;
    learned.stats["plain"] = {.fixed = true, .blocks = {ChipBlock{0, {0, 0, 0, 0}}}, .cell_count = 40};
    learned.stats["village"] = {.fixed = true, .blocks = {ChipBlock{1, {80, 81, 82, 83}}}, .cell_count = 3};
    for (const char* kind : {"river", "wall"}) {
        TerrainStat s{.fixed = false, .blocks = {}, .cell_count = 16};
        // The second chip holds the mask and the first tells river from wall, so the 32 blocks all
        // differ and none can be merged with another.
        for (std::uint8_t m = 0; m < 16; ++m)
            s.blocks[m] = ChipBlock{0, {kind[0] == 'r' ? std::uint8_t(10) : std::uint8_t(20), m, 0, 0}};
        learned.stats[kind] = s;
    }
    return learned;
}

TEST(ComposeTilesetText, SectionsAndNotes) {
    const LearnedTerrain learned = learned_by_hand();
    // Each entry pairs a terrain id with the name of the tile that draws it. The first entry to
    // name a tile defines it, and later ones with the same name are skipped.
    const std::vector<TerrainTileRef> terrain{
        {"plain", "plain"},      {"road", "road"},      {"village", "plain"},  // plain's tile again
        {"river", "river"},      {"swamp", "swamp"},    {"forest", "forest"},  // no forest cell
        {"closed_gate", "gate"}, {"wall", "wall"},      {"gate", "gate"},      // the gate key is taken
        {"village", "my tile"},  {"village", "a.b"},    {"village", "숲"},
        {"village", ""},         {"village", "x\x01y"}, {"ev\x01l", "evil"},
    };
    auto composed = compose_tileset_text(learned, terrain);
    ASSERT_TRUE(composed.has_value()) << composed.error();
    const std::string& text = composed->text;
    // Notes follow the order of the terrain list and name the tile, not the terrain: closed_gate,
    // drawn by the tile `gate`, is reported as `gate`. The skipped entries add no note.
    EXPECT_EQ(composed->notes, (std::vector<std::string>{
                                   "`road`: the original has no such terrain; drawn with the `plain` tile",
                                   "`swamp`: unknown to the original, drawn as plain",
                                   "`forest`: no `forest` cell in the original maps, drawn as plain",
                                   "`gate`: unknown to the original, drawn as plain",
                                   "`evil`: unknown to the original, drawn as plain",
                               }));
    // Blocks in first use: plain, river's sixteen, wall's sixteen, the village block.
    ASSERT_EQ(composed->blocks.size(), 34u);
    EXPECT_EQ(composed->blocks[0], (ChipBlock{0, {0, 0, 0, 0}}));
    EXPECT_EQ(composed->blocks[1], (ChipBlock{0, {10, 0, 0, 0}}));
    EXPECT_EQ(composed->blocks[33], (ChipBlock{1, {80, 81, 82, 83}}));

    EXPECT_THAT(text, HasSubstr("\n# plain: plain, 40 cells in the original maps\n[tiles.plain]\nlayers = [\n"
                                "  { cells = [[0, 0]] },\n]\n"));
    EXPECT_THAT(text, HasSubstr("\n# road: plain, 40 cells in the original maps\n[tiles.road]\n"));
    // A cell is [column, row] in a sheet of sixteen columns. River holds indexes 1 to 16, so mask
    // 14 is at [15, 0] and mask 15, index 16, wraps to [0, 1].
    EXPECT_THAT(text, HasSubstr("\n# river: river, 16 cells in the original maps\n[tiles.river]\nlayers = [\n"
                                "  { auto = [[1, 0], [2, 0], [3, 0], [4, 0], [5, 0], [6, 0], [7, 0], [8, 0], "
                                "[9, 0], [10, 0], [11, 0], [12, 0], [13, 0], [14, 0], [15, 0], [0, 1]], "
                                "connect = [\"river\"] },\n]\n"));
    // Wall joins wall and gate, and closed_gate because the pack has a gate.
    EXPECT_THAT(text, HasSubstr("[[1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [7, 1], [8, 1], [9, 1], "
                                "[10, 1], [11, 1], [12, 1], [13, 1], [14, 1], [15, 1], [0, 2]], "
                                "connect = [\"wall\", \"gate\", \"closed_gate\"] },\n"));
    EXPECT_THAT(text, HasSubstr("\n# closed_gate: plain, 40 cells in the original maps\n[tiles.gate]\n"));
    EXPECT_THAT(text, Not(HasSubstr("# gate:")));
    EXPECT_THAT(text, Not(HasSubstr("# village: village, 3 cells in the original maps\n[tiles.plain]")));
    // A space, a dot, a non-ASCII letter or an empty name cannot stand as one bare TOML key, so
    // these are quoted. A control character is escaped inside a key, but a comment has no escapes,
    // so there it becomes U+FFFD.
    for (const char* header : {"[tiles.\"my tile\"]", "[tiles.\"a.b\"]", "[tiles.\"숲\"]", "[tiles.\"\"]",
                               "[tiles.\"x\\u0001y\"]", "\n# ev\uFFFDl: plain, 40 cells"}) {
        EXPECT_THAT(text, HasSubstr(header));
    }
    // The village block has index 33 = 2 * 16 + 1, hence column 1 of row 2.
    EXPECT_THAT(text, HasSubstr("\n# village: village, 3 cells in the original maps\n[tiles.\"my tile\"]\n"
                                "layers = [\n  { cells = [[1, 2]] },\n]\n"));

    // The text reads back as a tile set whose every layer the game takes.
    auto tile_set = kestrel::pack::TileSetFile::from_toml_str(text);
    ASSERT_TRUE(tile_set.has_value()) << tile_set.error();
    EXPECT_EQ(tile_set->tile_size, 32u);
    EXPECT_EQ(tile_set->image, "terrain.png");
    // Fifteen entries less the two whose tile name was already taken.
    EXPECT_EQ(tile_set->tiles.size(), 13u);
    EXPECT_TRUE(tile_set->tiles.contains("x\x01y"));
    EXPECT_TRUE(load::load_tile_layers(*tile_set).messages.empty());
}

// The learned kind sets which names a connect list may hold, and the pack's terrain then narrows
// it.
TEST(ComposeTilesetText, ConnectListsFollowThePacksTerrain) {
    const LearnedTerrain learned = learned_by_hand();
    struct Case {
        const char* what;
        std::vector<TerrainTileRef> terrain;
        std::string connect;
    };
    // In the last case the wall's tile is named w, yet the list says wall: connect holds terrain
    // ids, not tile names.
    const Case cases[] = {
        {"wall and gate", {{"wall", "wall"}, {"gate", "gate"}}, R"("wall", "gate", "closed_gate")"},
        {"wall and closed_gate", {{"wall", "wall"}, {"closed_gate", "cg"}}, R"("wall", "closed_gate")"},
        {"wall alone", {{"wall", "wall"}}, R"("wall")"},
        {"a wall of another id", {{"wall", "w"}, {"river", "river"}}, R"("wall")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto composed = compose_tileset_text(learned, c.terrain);
        ASSERT_TRUE(composed.has_value());
        // Including the closing bracket makes the match cover the whole list, so an extra name at
        // its end fails the case.
        EXPECT_THAT(composed->text, HasSubstr("connect = [" + c.connect + "] }"));
    }
    // A bridge joins rivers only: without a river in the pack its list comes out empty.
    LearnedTerrain bridges = learned;
    // The river's stat is borrowed only to give bridge a joining kind with sixteen blocks. Its
    // connect list still comes from the name bridge.
    bridges.stats["bridge"] = learned.stats.at("river");
    auto composed = compose_tileset_text(bridges, std::vector<TerrainTileRef>{{"bridge", "bridge"}});
    ASSERT_TRUE(composed.has_value());
    EXPECT_THAT(composed->text, HasSubstr("connect = [] }"));
}

TEST(ComposeTilesetText, HeaderOnlyAndNoPlainToStandIn) {
    // An empty terrain list is valid input: it gives the header and no blocks.
    auto empty = compose_tileset_text(learned_by_hand(), {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->blocks.empty());
    EXPECT_THAT(empty->text, ::testing::EndsWith(".\n\ntile_size = 32\nimage = \"terrain.png\"\n"));
    EXPECT_THAT(empty->text, ::testing::StartsWith("# Battle-map terrain of the original mode"));

    LearnedTerrain no_plain = learned_by_hand();
    // Plain stands in for whatever the maps lack, so without it any such terrain makes the
    // composition fail.
    no_plain.stats.erase("plain");
    // The first list fails through forest, a kind with no cells, although its river could be
    // drawn. The second fails through road, which is drawn with plain by rule.
    for (const std::vector<TerrainTileRef>& terrain :
         {std::vector<TerrainTileRef>{{"river", "river"}, {"forest", "forest"}},
          std::vector<TerrainTileRef>{{"road", "road"}}}) {
        auto composed = compose_tileset_text(no_plain, terrain);
        ASSERT_FALSE(composed.has_value());
        EXPECT_EQ(composed.error(), "the battle maps have no plain cell to stand in for missing terrain");
    }
}

// Chip pictures whose every pixel is one index: chip i of set 1 is colour i % 16, of set 2 15 - i % 16.
ChipPictures solid_chips(std::size_t set1, std::size_t set2) {
    // The two banks count their colours in opposite directions, so a chip taken from the wrong set
    // shows: chip 2 is colour 2 in set 1 and 13 in set 2.
    ChipPictures chips;
    for (std::size_t i = 0; i < set1; ++i)
        chips[0].push_back({std::vector<std::uint8_t>(256, std::uint8_t(i % 16)), 16, 16});
    for (std::size_t i = 0; i < set2; ++i)
        chips[1].push_back({std::vector<std::uint8_t>(256, std::uint8_t(15 - i % 16)), 16, 16});
    return chips;
}

TEST(DrawTileset, SizeAndPlacement) {
    const ChipPictures chips = solid_chips(84, 82);
    struct Case {
        std::size_t blocks, height;
    };
    // The sheet is always 512 pixels wide, 16 blocks of 32. Its height grows by whole rows, from
    // at least one even with no blocks, so 17 blocks need 64 pixels.
    for (const Case c : {Case{0, 32}, Case{1, 32}, Case{16, 32}, Case{17, 64}}) {
        SCOPED_TRACE(c.blocks);
        const std::vector<ChipBlock> blocks(c.blocks, ChipBlock{0, {1, 1, 1, 1}});
        auto image = draw_tileset(blocks, chips);
        ASSERT_TRUE(image.has_value()) << image.error();
        EXPECT_EQ(image->width, 512u);
        EXPECT_EQ(image->height, c.height);
        if (c.blocks == 0) {
            EXPECT_EQ(image->pixels, std::vector<std::uint8_t>(512 * 32, 0));
        }
    }
    // Block 17 (column 1, row 1): set 2 chips; set 0 and 1 blocks from the bank of set 1.
    std::vector<ChipBlock> blocks(18, ChipBlock{0, {0, 0, 0, 0}});
    // Chips go top left, top right, bottom left, bottom right, each 16 pixels square. Here chip 81
    // covers x 48 to 63 and y 32 to 47.
    blocks[17] = ChipBlock{2, {2, 81, 3, 80}};
    blocks[16] = ChipBlock{1, {82, 83, 1, 2}};
    auto image = draw_tileset(blocks, chips);
    ASSERT_TRUE(image.has_value()) << image.error();
    // Pixels are stored row by row, one index each. The points checked lie at corners of the
    // quarters, so a chip shifted by a pixel towards its neighbour can show up.
    const auto at = [&](std::size_t x, std::size_t y) { return image->pixels[y * 512 + x]; };
    EXPECT_EQ(at(32, 32), 13);       // set 2 chip 2
    EXPECT_EQ(at(63, 32), 14);       // set 2 chip 81 (15 - 81 % 16)
    EXPECT_EQ(at(32, 63), 12);       // set 2 chip 3
    EXPECT_EQ(at(63 - 15, 48), 15);  // set 2 chip 80
    EXPECT_EQ(at(0, 32), 82 % 16);
    EXPECT_EQ(at(31, 32), 83 % 16);
    EXPECT_EQ(at(0, 63), 1);
    EXPECT_EQ(at(16, 48), 2);
    EXPECT_EQ(at(64, 32), 0);  // nothing drawn past the last block
}

TEST(DrawTileset, ChipOutsideItsBank) {
    // The banks differ in size on purpose: chip 81 is the last one of set 1 but one past the end
    // of set 2, so each block has to be checked against its own bank.
    const ChipPictures chips = solid_chips(82, 81);
    struct Case {
        ChipBlock block;
        std::string error;
    };
    const Case cases[] = {
        {{2, {0, 0, 0, 81}}, "chip 81 outside the bank of set 2"},
        {{1, {82, 0, 0, 0}}, "chip 82 outside the bank of set 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::vector<ChipBlock> blocks{ChipBlock{0, {0, 0, 0, 0}}, c.block};
        auto image = draw_tileset(blocks, chips);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), c.error);
    }
    // Chip 80 is the last of the 81 in set 2, which pins the limit from the inside.
    EXPECT_TRUE(draw_tileset(std::vector<ChipBlock>{{2, {0, 0, 0, 80}}}, chips).has_value());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps

namespace kestrel::import::maps {
namespace {
namespace KESTREL_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// What one run leaves behind. The sink keeps its output in memory, so the tests can list the
// written paths without touching a pack folder.
struct TilesetRun {
    pack::OutputSink sink = pack::OutputSink::memory();
    pack::ImportReport report;
};

// The common bank and banks 1 and 2 of the given sizes, all chips blank.
std::vector<Bytes> blank_chip_entries(std::size_t set1, std::size_t set2) {
    // A chip takes 128 bytes. A set's own bank carries on after the 80 common chips, so a size of
    // 2 provides codes 80 and 81, and a size of 1 only code 80.
    return {Bytes(80 * 128), Bytes(set1 * 128), Bytes(set2 * 128)};
}

// The defaults describe working input except for the maps, so a test names only what it supplies
// or breaks. Designated initialisers must follow the order of these fields.
struct TilesetInstall {
    std::optional<std::vector<Bytes>> maps;  // none: no FLDMAP.Q9
    std::vector<Bytes> chips = blank_chip_entries(2, 2);
    PaletteBankRead palettes = palette::PaletteBank{};
    // Makes map 1, counted from 0, use chip set 2.
    SceneTablesRead scenes = testing::second_set_tables({1});
    std::vector<TerrainTileRef> terrain{{"plain", "plain"}, {"river", "river"}};
};

// Builds the install and runs the import on it. An import that fails for a reason the user can act
// on still returns normally with the reason in the report; only an error result throws, which ends
// the test.
TilesetRun run_tileset(const TilesetInstall& in) {
    testing::InstallBuilder install;
    if (in.maps) install.file("FLDMAP.Q9", testing::write_entries_ls11(*in.maps));
    install.file("FLDCHP.Q9", testing::write_entries_ls11(in.chips));
    const auto folder = install::InstallFolder::open(install.root());
    if (!folder) throw std::runtime_error(folder.error().text());
    TilesetRun run;
    auto result = write_terrain_tileset(*folder, in.palettes, in.scenes, in.terrain, run.sink, run.report);
    if (!result) throw std::runtime_error(result.error().text());
    return run;
}

// The entry carries no chip set, so the set given to cell_map is dropped here and the scene tables
// decide it.
Bytes entry_of(const BankedChipMap& m) {
    return testing::map_entry(m.map);
}

TEST(WriteTerrainTileset, FailuresWriteNothing) {
    const Bytes plain_map = entry_of(cell_map(1, 1, {plain}));
    // A lone river cell leaves the maps without any plain, which the case with road needs.
    const Bytes river_map = entry_of(cell_map(1, 1, {river}));
    // Map 1 is of chip set 2, whose bank holds one chip: code 81 is outside it. Its two plain cells make its
    // block plain's.
    const Bytes set2_map = entry_of(cell_map(2, 1, {plain, plain}, {{80, 80, 80, 81}, {80, 80, 80, 81}}));
    struct Case {
        const char* what;
        // Only the summary and errors are listed per case, since the rest of the report must look
        // the same after every failure.
        TilesetInstall install;
        std::string summary;
        std::vector<std::string> errors;
    };
    // The cases stop at different stages, and each expects a single error, so the first problem
    // found ends the run. The three-byte entry is 2 by 2 and should be 2 + 4 * 5 / 4 = 7 bytes.
    // The set 2 bank is required even when the only map uses set 1. In the last case two cells of
    // {80, 80, 80, 81} outvote the one plain cell of map 0, so the bad chip reaches the drawing.
    const Case cases[] = {
        {"no palette, looked at first",
         {.maps = std::vector<Bytes>{plain_map},
          .palettes = std::unexpected("PRIME.EXE missing"),
          .scenes = std::unexpected("PRIME.EXE missing")},
         "PRIME.EXE tables not found",
         {"PRIME.EXE missing"}},
        {"no scene tables",
         {.maps = std::vector<Bytes>{plain_map}, .scenes = std::unexpected("PRIME.EXE map tables: none")},
         "PRIME.EXE tables not found",
         {"PRIME.EXE map tables: none"}},
        {"no map archive", {.maps = std::nullopt}, "battle maps not readable", {"FLDMAP.Q9 missing"}},
        {"no entry reads as a map",
         {.maps = std::vector<Bytes>{Bytes{2, 2, 0}}},
         "FLDMAP.Q9 holds no readable battle map",
         {"FLDMAP.Q9 entry 0: battle map: 3 bytes, expected 7 (2 + 2\u00d72 \u00d7 5/4)"}},
        {"no bank of set 2",
         {.maps = std::vector<Bytes>{plain_map}, .chips = {Bytes(80 * 128), Bytes(128)}},
         "tileset not built",
         {"FLDCHP.Q9 set 2: FLDCHP.Q9: 2 entries, expected entries 0 and 2"}},
        {"a common bank of another size",
         {.maps = std::vector<Bytes>{plain_map}, .chips = {Bytes(79 * 128), Bytes(128), Bytes(128)}},
         "tileset not built",
         {"FLDCHP.Q9 set 1: FLDCHP.Q9 entry 0: 10112 bytes, expected 10240 (80 cells)"}},
        {"no plain cell to stand in",
         {.maps = std::vector<Bytes>{river_map}, .terrain = {{"river", "river"}, {"road", "road"}}},
         "tileset not built",
         {"the battle maps have no plain cell to stand in for missing terrain"}},
        {"a set-2 chip outside its bank",
         {.maps = std::vector<Bytes>{plain_map, set2_map}, .chips = blank_chip_entries(2, 1)},
         "tileset not built",
         {"chip 81 outside the bank of set 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TilesetRun run = run_tileset(c.install);
        EXPECT_EQ(run.report.status, pack::ImportStatus::Failed);
        EXPECT_EQ(run.report.summary, c.summary);
        EXPECT_EQ(run.report.errors, c.errors);
        EXPECT_TRUE(run.report.notes.empty());
        EXPECT_EQ(run.report.outputs, 0u);
        // This holds for the late failures as well: a picture that cannot be drawn must not leave
        // its text behind.
        EXPECT_TRUE(run.sink.written().empty());
    }
}

// The written paths are compared in order, picture before text, so swapping the two writes fails
// the test.
TEST(WriteTerrainTileset, WritesThePictureThenTheText) {
    TilesetInstall in{.maps =
                          std::vector<Bytes>{entry_of(cell_map(2, 1, {plain, river}, {{}, {1, 2, 3, 4}}))}};
    const TilesetRun run = run_tileset(in);
    EXPECT_EQ(run.report.status, pack::ImportStatus::Extracted);
    // The river's one observed block serves all sixteen of its masks, so with plain's block the
    // sheet holds two, not seventeen.
    EXPECT_EQ(run.report.summary, "2 terrain tiles from 1 battle maps (2 distinct 32-px blocks)");
    EXPECT_EQ(run.report.outputs, 2u);
    EXPECT_EQ(run.sink.written(),
              (std::vector<std::string>{"gfx/tiles/terrain.png", "gfx/tiles/terrain.toml"}));
    // The river cell shows mask 7 only (north, east and south edges; the plain to the west).
    ASSERT_EQ(run.report.notes.size(), 1u);
    EXPECT_EQ(
        run.report.notes[0],
        "`river`: neighbour masks 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15 never occur in the maps; "
        "the closest observed mask's tile is used");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::maps
