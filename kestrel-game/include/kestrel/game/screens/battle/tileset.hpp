#pragma once

// The battle map on screen: the tile set read from the terrain art file, and the canvas that holds the
// static map painted once into render targets of at most 2048 pixels a side, with the animated tile layers
// drawn again every frame. Cells without art are painted in flat colours of their terrain.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/assets/load.hpp"
#include "kestrel/load/art.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::platform {
class Log;
}

namespace kestrel::game::battle_screen {

inline constexpr std::string_view kTerrainArtFile = "gfx/tiles/terrain.toml";
// The largest side of one chunk of the painted map.
inline constexpr std::uint32_t kChunkSide = 2048;

struct BattleTileset {
    std::string texture_key;  // "tiles/{}" with the image's trailing ".png" removed
    std::map<std::string, std::vector<load::TileLayer>, std::less<>> tiles;
    float tile_size = 16;  // pixels of one atlas cell; never 0
};

struct TilesetRead {
    BattleTileset tileset;
    std::vector<std::string> warnings;  // one per layer left out
};

// The tile set of the terrain art file's text, or the reader's error.
[[nodiscard]] std::expected<TilesetRead, std::string> load_battle_tileset(std::string_view text);

// The atlas cell one layer shows at a map cell: a stable per-cell variant, or for an autotile the cell of
// its neighbour mask (1 up, 2 right, 4 down, 8 left).
[[nodiscard]] pack::SheetCell tile_layer_cell(const map::BattleMap& map, const load::TileLayer& layer,
                                              std::uint32_t layer_index, std::int32_t x, std::int32_t y,
                                              std::size_t frame);

// The flat colour of a terrain id: a fixed colour for the usual terrains, else the id's placeholder hue.
[[nodiscard]] platform::Color terrain_color(std::string_view terrain_id);

// The terrain id of a cell; empty outside the map or for an index `terrain_ids` does not hold.
[[nodiscard]] std::string_view terrain_at(const map::BattleMap& map, std::int32_t x, std::int32_t y);

struct AnimatedCell {
    std::string tile;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::size_t first_layer = 0;  // the first animated layer; it and the ones after are drawn every frame

    bool operator==(const AnimatedCell&) const = default;
};

struct MapChunk {
    platform::Rect rect;  // in canvas pixels, the map's border included
    std::unique_ptr<platform::RenderTarget> target;
};

namespace canvas_source {
struct None {};
struct Picture {
    assets::TextureHandle texture;
};
struct Chunks {
    std::vector<MapChunk> chunks;
};
// No render target could be made: the static cells in view are painted every frame.
struct Direct {};
}  // namespace canvas_source

// What the map is drawn from, and where the art is.
struct MapArt {
    const load::LoadedPack& pack;
    const BattleTileset* tileset = nullptr;
    const platform::Texture* atlas = nullptr;
};

class MapCanvas {
  public:
    using None = canvas_source::None;
    using Picture = canvas_source::Picture;
    using Chunks = canvas_source::Chunks;
    using Direct = canvas_source::Direct;

    std::vector<AnimatedCell> animated;
    std::variant<None, Picture, Chunks, Direct> source;
    platform::Size size;  // the map's pixels, without the border
    float cell_size = 16;

    // An empty canvas for a map of `width` x `height` cells.
    [[nodiscard]] static MapCanvas reset(std::int32_t width, std::int32_t height, float cell_size);

    // The canvas rectangles of a map of `width` x `height` cells with its one-cell border, cut row by row
    // into pieces of at most 2048 pixels a side.
    [[nodiscard]] static std::vector<platform::Rect> chunk_rects(std::int32_t width, std::int32_t height,
                                                                 float cell_size);

    // Paints the static map into new chunks and collects the animated cells; the earlier source goes. The
    // renderer's target and camera are as before afterwards.
    void build(platform::Renderer& renderer, platform::Log& log, const map::BattleMap& map,
               const MapArt& art);
    // Shows the battle's map picture instead; chunks and animated cells go.
    void use_picture(assets::TextureHandle picture);

    // Draws with map cell (0, 0) at (x, y); `clip` bounds the cells painted when there are no chunks.
    void draw(platform::Renderer& renderer, float x, float y, const map::BattleMap& map, const MapArt& art,
              double time, platform::Rect clip) const;

    [[nodiscard]] bool built() const { return !std::holds_alternative<None>(source); }
};

}  // namespace kestrel::game::battle_screen
