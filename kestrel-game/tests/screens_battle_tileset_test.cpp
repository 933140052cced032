/*
 * Checks how terrain becomes pixels on the battle map: reading the tile description, choosing an
 * atlas cell for a map position, and painting the map canvas. The functions without a renderer are
 * compared by value. The canvas tests follow one path: reset sizes the canvas, build paints the
 * still layers into chunk textures or falls back to direct drawing, and draw puts the result on
 * the target together with the animated layers. Pixels are then read back; the atlas gives each
 * cell its own colour, so one probed pixel tells which cell was drawn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/screens/battle/tileset.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/forwarding_renderer.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"

namespace kestrel::game::battle_screen {
namespace {

using platform::Color;
using platform::Rect;

// A map from rows of one-letter terrain codes.
map::BattleMap make_map(const std::vector<std::string>& rows, const std::vector<std::string>& ids) {
    map::BattleMap m;
    m.height = static_cast<std::int32_t>(rows.size());
    // The first row sets the width, so there must be at least one row and the others must be just
    // as long. Otherwise the row-major tiles no longer line up with their coordinates.
    m.width = static_cast<std::int32_t>(rows.front().size());
    m.terrain_ids = ids;
    // A code is an offset from '0', so '2' means terrain_ids[2]. Codes are not checked against the
    // list, which lets a test build a map with an index past its end.
    for (const std::string& row : rows)
        for (const char c : row)
            m.tiles.push_back(static_cast<std::uint16_t>(c - '0'));
    return m;
}

// The colour an atlas cell is painted in, so a probed pixel tells which cell was drawn.
std::array<std::uint8_t, 4> cell_rgba(std::uint32_t col, std::uint32_t row) {
    // The largest values are 20 + 15 * 14 = 230 and 30 + 3 * 50 = 180, so 16 x 4 cells fit in a
    // byte and no two of them share a colour.
    return {static_cast<std::uint8_t>(20 + col * 14), static_cast<std::uint8_t>(30 + row * 50), 200, 255};
}

// An atlas of 16 x 4 cells of `side` pixels, each in its own colour.
std::unique_ptr<platform::Texture> make_atlas(platform::Renderer& r, std::uint32_t side) {
    const std::uint32_t w = 16 * side;
    const std::uint32_t h = 4 * side;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Integer division gives each block of side x side pixels one colour: with side 4, x
            // from 4 to 7 is column 1.
            const auto c = cell_rgba(x / side, y / side);
            std::copy(c.begin(), c.end(), rgba.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
        }
    auto made = r.create_texture(w, h, rgba);
    // The ASSERT macros need a function that returns void, so a failure here is thrown instead.
    if (!made) throw std::runtime_error(made.error());
    return std::move(*made);
}

// Four bytes per pixel without row padding: pixel (5, 5) of an image 16 wide starts at byte (5 *
// 16 + 5) * 4 = 340. The coordinates are not checked and must lie inside the image.
std::array<std::uint8_t, 4> pixel(const platform::Image& img, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {img.rgba[at], img.rgba[at + 1], img.rgba[at + 2], img.rgba[at + 3]};
}

std::array<std::uint8_t, 4> bytes(Color c) {
    // Adding a half rounds to the nearest byte, so 157 / 255.0f comes back as 157 even if the
    // float product falls just short of it.
    const auto b = [](float v) { return static_cast<std::uint8_t>(v * 255 + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// A layer with a single frame. Several cells in it are variants, one of which is picked for each
// map position.
load::TileLayer still(std::vector<pack::SheetCell> cells) {
    load::TileLayer l;
    l.frames = {std::move(cells)};
    return l;
}

// One frame whose column i is the cell for neighbour mask i. The column of a returned cell is
// therefore the mask itself, which is what the tests read.
load::TileLayer autotile(std::uint32_t row, std::vector<std::string> connect) {
    load::TileLayer l;
    std::vector<pack::SheetCell> cells;
    for (std::uint32_t i = 0; i < 16; ++i)
        cells.push_back({i, row});
    l.frames = {cells};
    l.connect = std::move(connect);
    l.autotile = true;
    return l;
}

// A faulty layer is dropped with a warning that gives its tile and index, and the rest of the file
// is kept. A tile whose layers all fail stays in the table with an empty list. A value of the
// wrong type for tile_size fails the whole read.
TEST(BattleTileset, ReadsTheFileAndReportsTheLayersLeftOut) {
    // The text starts with a UTF-8 byte order mark, which must not upset the parser. The repeated
    // .png ending is removed completely before the tiles/ prefix is added, and a tile_size of 0 is
    // raised to 1.
    const auto read = load_battle_tileset(
        "\xEF\xBB\xBFtile_size = 0\nimage = \"summer.png.png\"\n"
        "[tiles.plain]\nlayers = [{ cells = [[1, 0]] }, { fps = 2.0 }]\n"
        "[tiles.river]\nlayers = [{ auto = [[0, 1], [1, 1]] }]\n");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->tileset.texture_key, "tiles/summer");
    EXPECT_EQ(read->tileset.tile_size, 1);
    ASSERT_EQ(read->tileset.tiles.at("plain").size(), 1u);
    EXPECT_TRUE(read->tileset.tiles.at("river").empty());
    EXPECT_EQ(read->warnings, (std::vector<std::string>{
                                  "tile `plain` layer 1: a layer needs `cells`, `auto` or `frames`",
                                  "tile `river` layer 0: autotile layers need exactly 16 cells per frame"}));

    const auto plain = load_battle_tileset("");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->tileset.texture_key, "tiles/terrain");
    EXPECT_EQ(plain->tileset.tile_size, 16);

    EXPECT_FALSE(load_battle_tileset("tile_size = \"big\"").has_value());
}

// The mask adds 1 for up, 2 for right, 4 for down and 8 for left when that neighbour joins. The
// terrain of the probed cell itself does not matter: (0, 0) is plain and still gets a mask from
// the river layer, 1 + 8 = 9.
TEST(BattleTileset, AutotileMasksJoinTheListedNeighboursAndTheMapEdge) {
    // 0 plain, 1 river
    const map::BattleMap m = make_map({"000", "011", "000"}, {"plain", "river"});
    const load::TileLayer river = autotile(1, {"river"});
    EXPECT_EQ(tile_layer_cell(m, river, 0, 1, 1, 0), (pack::SheetCell{2, 1}));   // right only
    EXPECT_EQ(tile_layer_cell(m, river, 0, 2, 1, 0), (pack::SheetCell{10, 1}));  // edge right + left river
    EXPECT_EQ(tile_layer_cell(m, river, 0, 0, 0, 0), (pack::SheetCell{9, 1}));   // up and left are outside
    // Without a connect list only the outside joins; an index the map does not hold joins too.
    map::BattleMap broken = m;
    // Tile 1 is the cell (1, 0), right above the probed (1, 1), so the bad index sets the up bit
    // and gives mask 1.
    broken.tiles[1] = 7;
    EXPECT_EQ(tile_layer_cell(broken, autotile(1, {}), 0, 1, 1, 0), (pack::SheetCell{1, 1}));
    EXPECT_EQ(tile_layer_cell(m, autotile(1, {}), 0, 1, 1, 0), (pack::SheetCell{0, 1}));
}

// The same position, layer and number of cells must give the same variant each time, or the ground
// would change between builds. The expected picks are pinned, so a different hash, which would
// reshuffle existing maps, fails here.
TEST(BattleTileset, VariantsAreAStablePerCellHash) {
    const map::BattleMap m =
        make_map({"000000", "000000", "000000", "000000", "000000", "000000", "000000", "000000"}, {"plain"});
    const load::TileLayer three = still({{0, 0}, {1, 0}, {2, 0}});
    const load::TileLayer five = still({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    struct Case {
        std::int32_t x, y;
        std::uint32_t layer;
        std::uint32_t of_three, of_five;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0, 0, 0, 0}, {1, 0, 0, 1, 4}, {2, 1, 0, 2, 0}, {3, 2, 1, 2, 2}, {5, 7, 2, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " layer " + std::to_string(c.layer));
        // Element 0 is the column, and the variants lie in columns 0 to n - 1, so it equals the
        // picked index.
        EXPECT_EQ(tile_layer_cell(m, three, c.layer, c.x, c.y, 0)[0], c.of_three);
        EXPECT_EQ(tile_layer_cell(m, five, c.layer, c.x, c.y, 0)[0], c.of_five);
    }
    // A frame past the last shows the last.
    load::TileLayer frames;
    // Two frames of one cell each. Frame 9 is held at index 1 and does not wrap, so looping over
    // time has to happen before this function is called.
    frames.frames = {{{0, 2}}, {{1, 2}}};
    EXPECT_EQ(tile_layer_cell(m, frames, 0, 0, 0, 9), (pack::SheetCell{1, 2}));
}

// Some terrains have a colour of their own; an id without one, such as swamp, gets a placeholder
// whose hue is its hash modulo 360, so it keeps the same colour from run to run.
TEST(BattleTileset, FlatColoursByTerrain) {
    struct Case {
        std::string id;
        Color colour;
    };
    const std::vector<Case> cases{
        {"road", {157 / 255.0f, 187 / 255.0f, 74 / 255.0f, 1}},
        {"closed_gate", {201 / 255.0f, 180 / 255.0f, 138 / 255.0f, 1}},
        {"wasteland", {180 / 255.0f, 154 / 255.0f, 100 / 255.0f, 1}},
        {"swamp", gfx::placeholder_color(gfx::fnv1a("swamp") % 360)},
        {"", gfx::placeholder_color(61)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(terrain_color(c.id), c.colour);
    }
}

TEST(MapCanvas, ChunksCoverTheMapWithItsBorderRowByRow) {
    // A border of one cell on each side is included: (200 + 2) * 16 = 3232 pixels across, split
    // into 2048 + 1184, and (100 + 2) * 16 = 1632 down. No chunk side is longer than 2048.
    EXPECT_EQ(MapCanvas::chunk_rects(200, 100, 16),
              (std::vector<Rect>{{0, 0, 2048, 1632}, {2048, 0, 1184, 1632}}));
    // 300 cells: 4832 pixels, three chunks a row.
    EXPECT_EQ(MapCanvas::chunk_rects(300, 200, 16), (std::vector<Rect>{{0, 0, 2048, 2048},
                                                                       {2048, 0, 2048, 2048},
                                                                       {4096, 0, 736, 2048},
                                                                       {0, 2048, 2048, 1184},
                                                                       {2048, 2048, 2048, 1184},
                                                                       {4096, 2048, 736, 1184}}));
    // A width of 0 still has its border, (0 + 2) * 16 = 32. The height comes to (-3 + 2) * 16 =
    // -16 and is raised to 1, so no chunk has an empty or negative size.
    EXPECT_EQ(MapCanvas::chunk_rects(0, -3, 16), (std::vector<Rect>{{0, 0, 32, 1}}));
}

// Shares a headless renderer, an atlas of 4 pixel cells and an initially empty set of tiles. The
// member order counts: the atlas is made with h.renderer, so h has to be declared before it, and
// is then also destroyed after it.
class CanvasFrames : public ::testing::Test {
  protected:
    test::Headless h{{64, 48}};
    load::LoadedPack pack;
    BattleTileset tileset;
    std::unique_ptr<platform::Texture> atlas = make_atlas(*h.renderer, 4);

    CanvasFrames() {
        tileset.tile_size = 4;
        // The id differs from the tile name, so a town cell finds its layers only through this
        // definition, under village.
        pack::TerrainDef town;
        town.id = "town";
        town.tile = "village";
        pack.terrain.push_back(town);
    }

    // Works only for a canvas that was built with render targets: std::get throws if build fell
    // back to direct drawing, and at() throws for a chunk that does not exist.
    platform::Image chunk_pixels(const MapCanvas& c, std::size_t i) {
        const auto& chunks = std::get<MapCanvas::Chunks>(c.source).chunks;
        auto img = h.renderer->read_pixels(chunks.at(i).target.get());
        if (!img) throw std::runtime_error(img.error());
        return std::move(*img);
    }
};

TEST_F(CanvasFrames, FlatCellsArePaintedTopRowFirstInsideTheBorder) {
    // plain on top, an unknown terrain and an out-of-range index below
    map::BattleMap m = make_map({"00", "12"}, {"plain", "swamp"});
    MapCanvas c = MapCanvas::reset(m.width, m.height, 4);
    // Art without a tileset or an atlas leaves only the flat terrain colours.
    c.build(*h.renderer, h.log, m, MapArt{pack});
    // 2 x 2 cells and the border make 4 x 4 cells of 4 pixels, a single chunk of 16 x 16. Cell (x,
    // y) starts at ((x + 1) * 4, (y + 1) * 4), so the probe at (5, 9) hits cell (0, 1).
    const platform::Image img = chunk_pixels(c, 0);
    ASSERT_EQ(img.width, 16u);
    ASSERT_EQ(img.height, 16u);
    EXPECT_EQ(pixel(img, 1, 1)[3], 0) << "the border stays transparent";
    EXPECT_EQ(pixel(img, 5, 5), bytes(terrain_color("plain")));
    EXPECT_EQ(pixel(img, 11, 6), bytes(terrain_color("plain")));
    EXPECT_EQ(pixel(img, 5, 9), bytes(terrain_color("swamp")));
    EXPECT_EQ(pixel(img, 10, 10), bytes(terrain_color("")));
    EXPECT_TRUE(c.animated.empty());
}

TEST_F(CanvasFrames, AtlasLayersPickTheirCellsAndTerrainsNameTheirTiles) {
    tileset.tiles["plain"] = {still({{3, 0}})};
    tileset.tiles["village"] = {still({{5, 0}}), still({{6, 0}})};  // the second over the first
    tileset.tiles["river"] = {autotile(1, {"river"})};
    const map::BattleMap m = make_map({"012", "222"}, {"plain", "town", "river"});
    MapCanvas c = MapCanvas::reset(m.width, m.height, 4);
    c.build(*h.renderer, h.log, m, MapArt{pack, &tileset, atlas.get()});
    const platform::Image img = chunk_pixels(c, 0);
    // Takes map coordinates and probes the middle of the cell, past the border: at(2, 0) reads
    // pixel (3 * 4 + 2, 1 * 4 + 2) = (14, 6).
    const auto at = [&](int x, int y) {
        return pixel(img, static_cast<std::uint32_t>(x + 1) * 4 + 2,
                     static_cast<std::uint32_t>(y + 1) * 4 + 2);
    };
    EXPECT_EQ(at(0, 0), cell_rgba(3, 0));
    EXPECT_EQ(at(1, 0), cell_rgba(6, 0));
    // (2, 0): up and right outside, down river -> 1 | 2 | 4
    EXPECT_EQ(at(2, 0), cell_rgba(7, 1));
    // (0, 1): left and down outside, right river -> 2 | 4 | 8
    EXPECT_EQ(at(0, 1), cell_rgba(14, 1));
}

TEST_F(CanvasFrames, AnAnimatedLayerIsDrawnEachFrameAtItsTime) {
    load::TileLayer flowing;
    flowing.frames = {{{0, 2}}, {{1, 2}}, {{2, 2}}};
    flowing.fps = 2;
    tileset.tiles["river"] = {still({{9, 0}}), flowing};
    const map::BattleMap m = make_map({"01"}, {"plain", "river"});
    MapCanvas c = MapCanvas::reset(m.width, m.height, 4);
    c.build(*h.renderer, h.log, m, MapArt{pack, &tileset, atlas.get()});
    // Only layer 1 of the river at cell (1, 0) is left for draw; the still layer 0 below it goes
    // into the chunk.
    ASSERT_EQ(c.animated, (std::vector<AnimatedCell>{{"river", 1, 0, 1}}));
    // The static part holds only the layer below.
    EXPECT_EQ(pixel(chunk_pixels(c, 0), 9, 5), cell_rgba(9, 0));
    struct Case {
        double time;
        std::uint32_t frame;
    };
    // The frame is the whole part of time * fps, modulo the three frames: 0.6 * 2 = 1.2 gives 1,
    // 1.2 * 2 = 2.4 gives 2, and 1.6 * 2 = 3.2 gives 3, which wraps to 0.
    for (const Case& k : std::vector<Case>{{0, 0}, {0.6, 1}, {1.2, 2}, {1.6, 0}}) {
        SCOPED_TRACE(k.time);
        h.renderer->set_target(nullptr);
        h.renderer->clear({0, 0, 0, 1});
        // The position is that of cell (0, 0), not of the border, so cell (1, 0) covers x from 14
        // to 17 and is probed at 15.
        c.draw(*h.renderer, 10, 20, m, MapArt{pack, &tileset, atlas.get()}, k.time, {0, 0, 64, 48});
        auto img = h.renderer->read_pixels(nullptr);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(pixel(*img, 11, 21), bytes(terrain_color("plain")));
        EXPECT_EQ(pixel(*img, 15, 21), cell_rgba(k.frame, 2));
    }
}

TEST_F(CanvasFrames, AnOffsetLayerCrossesTheChunkSeam) {
    // 127 cells of 16: 2048 + 16 pixels with the border. Cell 124 starts at 2000; moved 40 to the right it
    // lies across the seam at 2048, under the later cells on the left of it and alone on the right.
    load::TileLayer over = still({{4, 3}});
    over.offset = {40, 0};
    tileset.tiles["tower"] = {over};
    // The atlas cells are 4 pixels and the map cells 16, so the tower tile is enlarged to a full
    // map cell.
    tileset.tile_size = 4;
    map::BattleMap m;
    m.width = 127;
    m.height = 1;
    m.terrain_ids = {"plain", "tower"};
    m.tiles.assign(127, 0);
    m.tiles[124] = 1;
    MapCanvas c = MapCanvas::reset(m.width, m.height, 16);
    c.build(*h.renderer, h.log, m, MapArt{pack, &tileset, atlas.get()});
    ASSERT_EQ(std::get<MapCanvas::Chunks>(c.source).chunks.size(), 2u);
    // Canvas x 2045 belongs to cell 126, which spans 2032 to 2047 and is painted after cell 124,
    // so its plain colour covers the tower.
    EXPECT_EQ(pixel(chunk_pixels(c, 0), 2045, 20), bytes(terrain_color("plain")));
    // x 5 of this chunk is canvas x 2053, in the border beyond the last cell. The tower spans 2040
    // to 2055 and shows here only if a layer is painted into each chunk it touches, not just the
    // one its cell starts in.
    EXPECT_EQ(pixel(chunk_pixels(c, 1), 5, 20), cell_rgba(4, 3));
}

TEST_F(CanvasFrames, WithoutRenderTargetsTheCellsInViewAreDrawnDirectly) {
    // Forwards to the headless renderer but refuses render targets with this message, which
    // reappears at the end of the logged warning.
    test::NoTargets r(*h.renderer, "out of video memory");
    const map::BattleMap m = make_map({"01", "10"}, {"plain", "river"});
    MapCanvas c = MapCanvas::reset(m.width, m.height, 4);
    c.build(r, h.log, m, MapArt{pack});
    EXPECT_TRUE(std::holds_alternative<MapCanvas::Direct>(c.source));
    EXPECT_EQ(h.log.records(),
              (std::vector<platform::LogRecord>{
                  {platform::LogLevel::Warning, "kestrel_game::screens::battle",
                   "cannot make a 16x16 map chunk, drawing the map cell by cell: out of video memory"}}));
    r.clear({0, 0, 0, 1});
    // The map starts at x 8, so column 1 covers 12 to 15 and the view cuts it at 14. A column that
    // is only partly visible must still be drawn, which the probe at 13 checks.
    c.draw(r, 8, 8, m, MapArt{pack}, 0, {0, 0, 14, 64});  // the view ends inside the second column
    const auto img = r.read_pixels(nullptr);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(pixel(*img, 9, 9), bytes(terrain_color("plain")));
    EXPECT_EQ(pixel(*img, 13, 9), bytes(terrain_color("river")));
    EXPECT_EQ(pixel(*img, 9, 13), bytes(terrain_color("river")));
}

TEST_F(CanvasFrames, GoldenMapWithFlatAndAtlasCells) {
    tileset.tiles["plain"] = {still({{0, 0}, {1, 0}, {2, 0}})};
    tileset.tiles["river"] = {autotile(1, {"river", "bridge"})};
    // The bridge has no tiles of its own but is in the river's connect list, so the river joins
    // towards it: cell (3, 1) has river above, right and below and the bridge on its left, mask
    // 15. The swamp has no tiles either and shows its flat colour.
    const map::BattleMap m =
        make_map({"0001000", "0021100", "0001000", "3301000"}, {"plain", "river", "bridge", "swamp"});
    MapCanvas c = MapCanvas::reset(m.width, m.height, 4);
    const MapArt art{pack, &tileset, atlas.get()};
    c.build(*h.renderer, h.log, m, art);
    h.renderer->set_target(nullptr);
    h.renderer->clear({0, 0, 0, 1});
    c.draw(*h.renderer, 6, 5, m, art, 0, {0, 0, 64, 48});
    auto img = h.renderer->read_pixels(nullptr);
    ASSERT_TRUE(img.has_value());
    // Compares the whole image, so variants, river shapes and flat cells are also checked where no
    // single pixel is probed.
    EXPECT_TRUE(test::matches_golden(*img, "battle_map_canvas"));
}

}  // namespace
}  // namespace kestrel::game::battle_screen
