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

}  // namespace
}  // namespace kestrel::media
