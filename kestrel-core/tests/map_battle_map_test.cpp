#include "kestrel/map/battle_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/pack/terrain.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::map {
namespace {
namespace KESTREL_UNITY_ID {

pack::TerrainDef terrain(std::string id, char32_t glyph) {
    pack::TerrainDef t;
    t.id = std::move(id);
    t.glyph = glyph;
    return t;
}

const std::vector<pack::TerrainDef> kTerrain{terrain("plain", U'.'), terrain("forest", U'T'),
                                             terrain("wall", U'#'), terrain("hill", U'\uC0B0'),
                                             terrain("pond", U' ')};

std::string message_of(std::string_view rows, const MapLegend& legend = {}) {
    auto r = parse_map_rows(rows, legend, kTerrain);
    return r ? std::string("parsed") : r.error().message();
}

TEST(ParseMapRows, GridInOrderOfFirstUse) {
    auto map = parse_map_rows("T..\n.#T\n", {}, kTerrain);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->height, 2);
    EXPECT_EQ(map->terrain_ids, (std::vector<std::string>{"forest", "plain", "wall"}));
    EXPECT_EQ(map->tiles, (std::vector<std::uint16_t>{0, 1, 1, 1, 2, 0}));

    auto one = parse_map_rows("..\n..", {}, kTerrain);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->terrain_ids, std::vector<std::string>{"plain"});
    EXPECT_EQ(one->tiles, (std::vector<std::uint16_t>{0, 0, 0, 0}));
}

TEST(ParseMapRows, LayoutOfTheTextDoesNotMatter) {
    auto plain = parse_map_rows(".T\nT.\n#.", {}, kTerrain);
    ASSERT_TRUE(plain.has_value());
    for (const char* rows :
         {"\n\n   .T  \r\n\t T.\r\n\r\n  #.\t\n\n", "\u3000.T\u00a0\nT.\n\u2028\n#.\u3000"}) {
        SCOPED_TRACE(rows);
        auto map = parse_map_rows(rows, {}, kTerrain);
        ASSERT_TRUE(map.has_value()) << map.error().message();
        EXPECT_EQ(*map, *plain);
    }
}

TEST(ParseMapRows, CountsCharactersNotBytes) {
    auto map = parse_map_rows("\uC0B0\uC0B0.\n...", {}, kTerrain);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->terrain_ids, (std::vector<std::string>{"hill", "plain"}));
    EXPECT_EQ(message_of("\uC0B0\uC0B0?"), "unknown map glyph ? at (2, 0)");
}

TEST(ParseMapRows, LegendBeforeTerrainGlyphs) {
    // The legend's "#" wins over the terrain whose glyph is "#"; a space inside a row is a glyph too.
    auto map = parse_map_rows("#. \n..", {{"#", "forest"}, {"xx", "wall"}}, kTerrain);
    ASSERT_TRUE(map.has_value()) << map.error().message();
    EXPECT_EQ(map->terrain_ids, (std::vector<std::string>{"forest", "plain"}));
    EXPECT_EQ(map->width, 2);  // the trailing space is trimmed away

    auto inner = parse_map_rows(". .", {}, kTerrain);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->terrain_ids, (std::vector<std::string>{"plain", "pond"}));

    // Of two terrains with one glyph the first in the list is taken.
    auto twice = kTerrain;
    twice.push_back(terrain("meadow", U'.'));
    auto first = parse_map_rows(".", {}, twice);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->terrain_ids, std::vector<std::string>{"plain"});
}

TEST(ParseMapRows, Errors) {
    struct Case {
        const char* rows;
        MapLegend legend;
        const char* message;
    };
    const Case cases[] = {
        {"", {}, "map has no rows"},
        {"   \n\n \t \r\n", {}, "map has no rows"},
        {"...\n....", {}, "row 1 has width 4, expected 3"},
        {"...\n\n\n...\n..", {}, "row 2 has width 2, expected 3"},
        {"..\n.?", {}, "unknown map glyph ? at (1, 1)"},
        // A bad glyph above a row of the wrong width is found first.
        {"..\n?.\n...", {}, "unknown map glyph ? at (0, 1)"},
        // ... but a row's width is checked before its own cells.
        {"..\n?..", {}, "row 1 has width 3, expected 2"},
        {"..\n.#", {{".", "nowhere"}}, "legend maps . to unknown terrain `nowhere`"},
        {"\uC0B0", {{"\uC0B0", "castle"}}, "legend maps \uC0B0 to unknown terrain `castle`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(message_of(c.rows, c.legend), c.message);
    }
}

// One long row over many short ones: the width error comes before any room is taken for the tiles, which
// would be width × rows of them.
TEST(ParseMapRows, ALongRowOverManyShortOnesIsAWidthError) {
    std::string rows(200'000, '.');
    for (int i = 0; i < 100'000; ++i)
        rows += "\n.";
    EXPECT_EQ(message_of(rows), "row 1 has width 1, expected 200000");
}

TEST(ParseMapRows, RefusesMoreTerrainsThanATileCanIndex) {
    std::vector<pack::TerrainDef> many;
    std::string row;
    for (char32_t g = 0x10000; g < 0x10000 + kMaxMapTerrains + 1; ++g) {
        many.push_back(terrain(std::string("t").append(std::to_string(g)), g));
        text::append(row, g);
    }
    auto r = parse_map_rows(row, {}, many);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), MapTextError{map_text::TooManyTerrains{}});
    EXPECT_EQ(r.error().message(), "map uses more than 65536 different terrains");

    row.resize(row.size() - 4);  // drop the last glyph: exactly as many terrains as tiles can name
    auto fits = parse_map_rows(row, {}, many);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->terrain_ids.size(), kMaxMapTerrains);
    EXPECT_EQ(fits->tiles.back(), 65535);
}

TEST(BattleMapSetTerrain, ChangesOnlyCellsInside) {
    auto map = *parse_map_rows("..\n..\n..", {}, kTerrain);
    const auto before = map;
    for (auto [x, y] : {std::pair{2, 0}, {0, 3}, {-1, 0}, {0, -1}, {INT32_MIN, INT32_MAX}}) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        EXPECT_FALSE(map.set_terrain(x, y, "forest"));
        EXPECT_EQ(map, before);
    }
    EXPECT_TRUE(map.set_terrain(1, 2, "forest"));
    EXPECT_EQ(map.terrain_ids, (std::vector<std::string>{"plain", "forest"}));
    EXPECT_EQ(map.tiles[5], 1);
    EXPECT_TRUE(map.set_terrain(0, 0, "forest"));
    EXPECT_TRUE(map.set_terrain(1, 2, "plain"));
    EXPECT_EQ(map.terrain_ids.size(), 2u);  // ids are kept even when no cell uses them any more
    EXPECT_EQ(map.tiles, (std::vector<std::uint16_t>{1, 0, 0, 0, 0, 0}));
}

TEST(BattleMapSetTerrain, InconsistentMapIsLeftAlone) {
    // A map read back from a save may hold fewer tiles than its size says.
    BattleMap map{3, 3, {"plain"}, {0, 0}};
    EXPECT_FALSE(map.set_terrain(2, 2, "forest"));
    EXPECT_EQ(map.terrain_ids.size(), 1u);

    BattleMap full{1, 1, {}, {0}};
    for (std::size_t i = 0; i < kMaxMapTerrains; ++i)
        full.terrain_ids.push_back(std::string("t").append(std::to_string(i)));
    EXPECT_FALSE(full.set_terrain(0, 0, "one more"));
    EXPECT_EQ(full.terrain_ids.size(), kMaxMapTerrains);
    EXPECT_TRUE(full.set_terrain(0, 0, "t7"));
    EXPECT_EQ(full.tiles[0], 7);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::map
