#include <algorithm>

#include <gtest/gtest.h>

#include "kestrel/load/art.hpp"
#include "kestrel/pack/art.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

const MediaFile& find(const std::vector<MediaFile>& files, std::string_view path) {
    for (const MediaFile& f : files)
        if (f.path == path) return f;
    throw std::runtime_error("no file " + std::string(path));
}

TEST(TileSet, EveryTerrainHasTilesThatTheLoaderTakes) {
    const auto files = make_tiles();
    const MediaFile& sheet = find(files, "gfx/tiles/terrain.png");
    const Bytes& toml = find(files, "gfx/tiles/terrain.toml").bytes;
    const auto set = pack::TileSetFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->tile_size, 32u);
    const load::TileLayers layers = load::load_tile_layers(*set);
    EXPECT_TRUE(layers.messages.empty()) << layers.messages.front();
    const auto columns = static_cast<std::uint32_t>(sheet.image.width()) / 32,
               rows = static_cast<std::uint32_t>(sheet.image.height()) / 32;
    for (const std::string& id : terrain_ids()) {
        SCOPED_TRACE(id);
        const auto tile = layers.tiles.find(id);
        ASSERT_NE(tile, layers.tiles.end());
        ASSERT_FALSE(tile->second.empty());
        for (const load::TileLayer& layer : tile->second)
            for (const auto& frame : layer.frames)
                for (const pack::SheetCell& cell : frame) {
                    ASSERT_LT(cell[0], columns);
                    ASSERT_LT(cell[1], rows);
                    // A cell the file names is never blank, but for the cell of an edge overlay (a joined
                    // layer over the ground) whose neighbours all join: it has no edge to draw.
                    const bool edge_overlay = layer.autotile && &layer != &tile->second.front();
                    if (edge_overlay && &cell == &frame.back()) continue;
                    bool painted = false;
                    for (int y = 0; y < 32 && !painted; ++y)
                        for (int x = 0; x < 32 && !painted; ++x)
                            painted = sheet.image.at(static_cast<int>(cell[0]) * 32 + x,
                                                     static_cast<int>(cell[1]) * 32 + y) != c::clear;
                    EXPECT_TRUE(painted);
                }
    }
}

TEST(TileSet, WaterMovesAndRoadsWallsAndRiversJoin) {
    const auto files = make_tiles();
    const Bytes& toml = find(files, "gfx/tiles/terrain.toml").bytes;
    const auto set = pack::TileSetFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(set);
    const load::TileLayers layers = load::load_tile_layers(*set);
    struct Case {
        const char* id;
        bool animated;
        std::vector<std::string> joins;
    };
    const Case cases[] = {{"river", true, {"river", "bridge"}},
                          {"road", false, {"road", "bridge", "gate", "village"}},
                          {"wall", false, {"wall", "gate", "closed_gate", "castle", "fort"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const load::TileLayer& layer = layers.tiles.at(c.id).front();
        EXPECT_TRUE(layer.autotile);
        EXPECT_EQ(layer.connect, c.joins);
        EXPECT_EQ(layer.frames.size() > 1 && layer.fps > 0, c.animated);
    }
    // Under the bridge the same water runs as in the river.
    const load::TileLayer& under = layers.tiles.at("bridge").front();
    EXPECT_EQ(under.frames.size(), 3u);
    EXPECT_GT(under.fps, 0.0f);
}

// The edge overlays of the ranges and the cliffs are chosen by the mask of the neighbours that join: on a
// side that joins, the overlay leaves the middle of the cell's edge to the rock below, so the range or the
// cliff runs on; on an open side it draws the ground the range or cliff stands on there.
TEST(TileSet, RangeAndCliffEdgesOpenOnlyWhereTheNeighbourDoesNotJoin) {
    const auto files = make_tiles();
    const Image& sheet = find(files, "gfx/tiles/terrain.png").image;
    const Bytes& toml = find(files, "gfx/tiles/terrain.toml").bytes;
    const auto set = pack::TileSetFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(set);
    const load::TileLayers layers = load::load_tile_layers(*set);
    for (const char* id : {"mountain", "cliff"}) {
        SCOPED_TRACE(id);
        const load::TileLayer& edge = layers.tiles.at(id).back();
        ASSERT_TRUE(edge.autotile);
        std::vector<std::string> joins = edge.connect;
        std::sort(joins.begin(), joins.end());
        EXPECT_EQ(joins, (std::vector<std::string>{"cliff", "mountain"}));
        for (int mask = 0; mask < 16; ++mask) {
            SCOPED_TRACE(mask);
            const pack::SheetCell cell = edge.frames.front()[static_cast<std::size_t>(mask)];
            const int x0 = static_cast<int>(cell[0]) * 32, y0 = static_cast<int>(cell[1]) * 32;
            // A pixel of each side's outermost row, above the reach of a face below: up, right, down, left.
            const std::pair<int, int> mid[4] = {{16, 0}, {31, 12}, {16, 31}, {0, 12}};
            for (int side = 0; side < 4; ++side) {
                const std::uint8_t colour = sheet.at(x0 + mid[side].first, y0 + mid[side].second);
                if (mask & (1 << side))
                    EXPECT_EQ(colour, c::clear) << "side " << side;
                else
                    EXPECT_TRUE(colour >= c::leaf0 && colour <= c::leaf5) << "side " << side;
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::media
