#pragma once

// The terrain grid of a battle and the parser of the map text that battle and maps files write it in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::map {

// A tile is a 16-bit index into `terrain_ids`, so one map can name at most this many terrains.
inline constexpr std::size_t kMaxMapTerrains = std::size_t{1} << 16;

// Cell (x, y) is `tiles[x + y * width]`; x counts columns from the left, y rows from the top. Every tile
// indexes `terrain_ids`, which holds each id once, in order of first use; ids are never removed.
struct BattleMap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::string> terrain_ids;
    std::vector<std::uint16_t> tiles;

    // Puts `terrain_id` on one cell. False, with nothing changed, for a cell outside the map or when the
    // id would be one terrain more than a tile index can name. Whether the id is a terrain of the pack is
    // the caller's check.
    [[nodiscard]] bool set_terrain(std::int32_t x, std::int32_t y, std::string_view terrain_id);
    // Whether the cell lies on the map.
    [[nodiscard]] bool contains(Pos p) const { return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height; }

    bool operator==(const BattleMap&) const = default;
};

constexpr auto describe(read::Tag<BattleMap>) {
    using read::field;
    return read::record("BattleMap", read::lenient,  //
                        field("width", &BattleMap::width), field("height", &BattleMap::height),
                        field("terrain_ids", &BattleMap::terrain_ids), field("tiles", &BattleMap::tiles));
}

// Glyph text (one character) to terrain id, the `legend` table of a map.
using MapLegend = std::map<std::string, std::string, std::less<>>;

namespace map_text {
struct NoRows {
    bool operator==(const NoRows&) const = default;
};
struct RowWidth {
    std::size_t row = 0;  // from 0, blank lines not counted
    std::size_t width = 0;
    std::size_t expected = 0;
    bool operator==(const RowWidth&) const = default;
};
struct UndefinedGlyph {
    char32_t glyph = 0;
    std::size_t x = 0;
    std::size_t y = 0;
    bool operator==(const UndefinedGlyph&) const = default;
};
struct UndefinedLegendTerrain {
    char32_t glyph = 0;
    std::string terrain;
    bool operator==(const UndefinedLegendTerrain&) const = default;
};
// One terrain more than a 16-bit tile can index.
struct TooManyTerrains {
    bool operator==(const TooManyTerrains&) const = default;
};
}  // namespace map_text

struct MapTextError {
    std::variant<map_text::NoRows, map_text::RowWidth, map_text::UndefinedGlyph,
                 map_text::UndefinedLegendTerrain, map_text::TooManyTerrains>
        value;

    std::string message() const;

    bool operator==(const MapTextError&) const = default;
};

// What the map text parser reads of a terrain.
struct TerrainGlyph {
    std::string_view id;
    char32_t glyph = 0;
};

// Cuts `rows` into lines (blank ones dropped, each trimmed of white space) and resolves every character:
// through `legend` first, else the first terrain in list order with that glyph. Stops at the first
// problem. The ids the list points to outlive the call.
[[nodiscard]] std::expected<BattleMap, MapTextError> parse_map_rows(std::string_view rows,
                                                                    const MapLegend& legend,
                                                                    std::span<const TerrainGlyph> terrain);

// The same over a list of terrain records (a pack's terrain list), of which only `id` and `glyph` are
// read.
template <class Terrain>
[[nodiscard]] std::expected<BattleMap, MapTextError> parse_map_rows(std::string_view rows,
                                                                    const MapLegend& legend,
                                                                    const std::vector<Terrain>& terrain) {
    std::vector<TerrainGlyph> glyphs;
    glyphs.reserve(terrain.size());
    for (const auto& t : terrain)
        glyphs.push_back({t.id, t.glyph});
    return parse_map_rows(rows, legend, std::span<const TerrainGlyph>(glyphs));
}

}  // namespace kestrel::map
