/*
 * Tests how the tile layers and unit sprites of a pack are settled into frames and sprite keys.
 * check_tile_layer reduces the several ways of writing a layer to one list of frames with an
 * autotile flag, or gives a message. load_tile_layers does this for a whole tile set, gathering
 * the messages of refused layers instead of failing. resolve_unit_sprite picks one key from a
 * unit's statuses, officer and base sprite.
 */
#include "kestrel/load/art.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

using Cells = std::vector<pack::SheetCell>;

// Gives n cells side by side, from {0, row} to {n - 1, row}. A second row makes two frames of
// equal length differ, so a mixed-up frame order is noticed.
Cells cells(std::uint32_t n, std::uint32_t row = 0) {
    Cells out;
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back({i, row});
    return out;
}

// Arguments left out stay empty, which the checks treat the same as a key that was not given.
pack::LayerFile layer(Cells still, Cells autotile = {}, std::vector<std::string> connect = {},
                      std::vector<Cells> frames = {}) {
    pack::LayerFile l;
    l.cells = std::move(still);
    l.auto_ = std::move(autotile);
    l.connect = std::move(connect);
    l.frames = std::move(frames);
    return l;
}

TEST(CheckTileLayer, FramesAndAutotile) {
    struct Case {
        const char* name;
        pack::LayerFile layer;
        std::vector<Cells> frames;
        bool autotile;
    };
    // A layer is an autotile when it has `auto`, or `connect` together with `frames`; `connect`
    // beside plain `cells` does not make it one, so five cells pass. In the last case the `auto`
    // of 3 cells still sets the flag, but its length does not matter because the frames replace
    // it.
    const Case cases[] = {
        {"cells only", layer(cells(3)), {cells(3)}, false},
        {"auto of 16", layer({}, cells(16)), {cells(16)}, true},
        {"connect and frames",
         layer({}, {}, {"river"}, {cells(16), cells(16, 1)}),
         {cells(16), cells(16, 1)},
         true},
        {"connect with cells", layer(cells(5), {}, {"river"}), {cells(5)}, false},
        {"frames win over cells",
         layer(cells(2), {}, {}, {cells(1), cells(1, 1)}),
         {cells(1), cells(1, 1)},
         false},
        {"frames win over auto", layer({}, cells(3), {}, {cells(16)}), {cells(16)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_tile_layer(c.layer);
        ASSERT_TRUE(checked.has_value()) << checked.error();
        EXPECT_EQ(checked->frames, c.frames);
        EXPECT_EQ(checked->autotile, c.autotile);
        EXPECT_EQ(checked->connect, c.layer.connect);
    }
}

TEST(CheckTileLayer, Refusals) {
    const std::string empty = "a layer needs `cells`, `auto` or `frames`";
    const std::string sixteen = "autotile layers need exactly 16 cells per frame";
    struct Case {
        const char* name;
        pack::LayerFile layer;
        std::string message;
    };
    // `connect` brings no cells of its own, so alone it counts as nothing. In the last case the
    // first frame has its 16 cells, and the second, with 17, is enough to refuse the layer.
    const Case cases[] = {
        {"nothing", layer({}), empty},
        {"connect alone", layer({}, {}, {"x"}), empty},
        {"empty frame", layer({}, {}, {}, {cells(2), {}}), empty},
        // The empty frame is found before the short one.
        {"short and empty frames", layer({}, cells(16), {}, {cells(15), {}}), empty},
        {"auto of 15", layer({}, cells(15)), sixteen},
        {"connect frame of 17", layer({}, {}, {"x"}, {cells(16), cells(17)}), sixteen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_tile_layer(c.layer);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.message);
    }
}

TEST(CheckTileLayer, FpsAndOffset) {
    // Unusable rates become 0 and do not cost the layer. NaN compares false with everything, so a
    // test written as `fps < 0` would let it through.
    for (float fps :
         {-3.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(fps);
        auto l = layer(cells(1));
        l.fps = fps;
        auto checked = check_tile_layer(l);
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(checked->fps, 0.0f);
    }
    auto l = layer(cells(1));
    l.offset = {-2, 5};
    l.fps = 6.5f;
    auto checked = check_tile_layer(l);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->fps, 6.5f);
    EXPECT_EQ(checked->offset, (std::array<std::int32_t, 2>{-2, 5}));
}

TEST(LoadTileLayers, RefusedLayerCostsOnlyItself) {
    pack::TileSetFile set;
    set.tiles["water"].layers = {layer(cells(1)), layer({}, cells(4)), layer(cells(2))};
    set.tiles["empty"].layers = {};
    set.tiles["bad"].layers = {layer({})};
    auto loaded = load_tile_layers(set);
    // A tile keeps its entry even when none of its layers is left.
    ASSERT_EQ(loaded.tiles.size(), 3u);
    ASSERT_EQ(loaded.tiles.at("water").size(), 2u);
    // Layer 1 was refused, so the good ones close up: cells(2), written third, ends at index 1.
    EXPECT_EQ(loaded.tiles.at("water")[1].frames, std::vector<Cells>{cells(2)});
    EXPECT_TRUE(loaded.tiles.at("empty").empty());
    EXPECT_TRUE(loaded.tiles.at("bad").empty());
    // Here `bad` comes before `water`, although `water` was added first. The layer number is the
    // position in the file's list, not in the shortened result.
    EXPECT_EQ(loaded.messages,
              (std::vector<std::string>{"tile `bad` layer 0: a layer needs `cells`, `auto` or `frames`",
                                        "tile `water` layer 1: autotile layers need exactly 16 cells "
                                        "per frame"}));
}

TEST(ResolveUnitSprite, StatusThenOfficerThenBase) {
    pack::UnitSpritesFile file;
    file.statuses = {{"confused", "dizzy"}, {"asleep", "zzz"}};
    file.officers["kim"] = {{"cavalry", "kim_horse"}, {"*", "kim"}};
    file.officers["lee"] = {{"archer", "lee_bow"}};
    file.officers["park"] = {};
    const std::vector<std::string> none;
    const std::vector<std::string> confused{"confused"};
    const std::vector<std::string> both{"poisoned", "asleep", "confused"};

    EXPECT_EQ(resolve_unit_sprite(file, "kim", "cavalry", confused), "dizzy");
    // `poisoned` has no sprite and is passed over; of the other two the result is that of
    // `asleep`, which the unit's list names before `confused`.
    EXPECT_EQ(resolve_unit_sprite(file, "kim", "cavalry", both), "zzz");
    EXPECT_EQ(resolve_unit_sprite(file, "kim", "cavalry", none), "kim_horse");
    // `*` serves the classes for which the officer has no entry. lee has no `*` and park no
    // entries at all, so both fall back to the base sprite, just like an officer the file does not
    // know.
    EXPECT_EQ(resolve_unit_sprite(file, "kim", "infantry", none), "kim");
    EXPECT_EQ(resolve_unit_sprite(file, "lee", "infantry", none), "infantry");
    EXPECT_EQ(resolve_unit_sprite(file, "park", "infantry", none), "infantry");
    EXPECT_EQ(resolve_unit_sprite(file, "nobody", "infantry", none), "infantry");
    EXPECT_EQ(resolve_unit_sprite(file, std::nullopt, "infantry", confused), "dizzy");

    // Without status sprites the first call of this test now falls through to the officer's: a
    // status alone does not change what is drawn.
    file.statuses.clear();
    EXPECT_EQ(resolve_unit_sprite(file, "kim", "cavalry", confused), "kim_horse");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
