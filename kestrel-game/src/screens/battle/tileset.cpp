/*
 * Draws a battle map's terrain in two parts: still layers painted ahead of time and animated
 * layers drawn again each frame. Tile set text becomes layers per tile key; `build` paints a
 * cell's layers below its first animated one into chunk textures and records where that one sits,
 * and `draw` lays down the chunks, then takes the recorded cells up from that layer. If a texture
 * can't be made, the still part is painted straight to the screen instead, and a ready picture can
 * replace both. The tile choice depends only on the map, the layer, the position and the frame, so
 * repeated draws agree.
 */
#include "kestrel/game/screens/battle/tileset.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"

namespace kestrel::game::battle_screen {

namespace {

constexpr std::string_view kLogTarget = "kestrel_game::screens::battle";

// `terrain_color` divides the bytes by 255 for the renderer's 0 to 1 range, so 157 becomes about
// 0.616.
struct FlatColour {
    std::string_view id;
    std::array<std::uint8_t, 3> rgb;
};

// Searched from the top, first match wins. A new row needs the 20 raised too.
constexpr std::array<FlatColour, 20> kFlatColours{{
    {"plain", {157, 187, 74}},    {"road", {157, 187, 74}},       {"grass", {111, 154, 58}},
    {"river", {76, 155, 216}},    {"cliff", {91, 95, 102}},       {"wall", {91, 95, 102}},
    {"house", {128, 88, 58}},     {"fence", {128, 88, 58}},       {"forest", {47, 107, 52}},
    {"bridge", {138, 98, 56}},    {"castle", {201, 180, 138}},    {"gate", {201, 180, 138}},
    {"granary", {201, 180, 138}}, {"treasury", {201, 180, 138}},  {"closed_gate", {201, 180, 138}},
    {"fort", {176, 120, 74}},     {"village", {176, 120, 74}},    {"barracks", {176, 120, 74}},
    {"mountain", {122, 106, 90}}, {"wasteland", {180, 154, 100}},
}};

// Pixels to a texture side: negative to 0, too large to the largest, and at least 1.
std::uint32_t pixel_side(float v) {
    // Negated so that NaN, for which comparisons are false, ends here along with zero and negative
    // sizes.
    if (!(v > 0)) return 1;
    // The limit rounds up to 2^32 as a float, so equality must be caught as well: casting a float
    // that doesn't fit is undefined.
    if (v >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(v));
}

// A layer with one frame, or with a rate of 0, counts as still and can go into the chunks.
bool animated_layer(const load::TileLayer& layer) {
    return layer.frames.size() >= 2 && layer.fps > 0;
}

// What the cells of one map are drawn with: per terrain index, its id and its tile's layers (null when
// the tile set has no such tile or there is no art).
struct CellArt {
    // The three vectors run in step with `map.terrain_ids`. They hold views and pointers into the
    // map, the pack and the tile set, so those must outlive this object.
    std::vector<std::string_view> ids;
    std::vector<std::string_view> keys;
    std::vector<const std::vector<load::TileLayer>*> layers;

    CellArt(const map::BattleMap& map, const MapArt& art) {
        const bool drawable = art.tileset != nullptr && art.atlas != nullptr;
        for (const std::string& id : map.terrain_ids) {
            std::string_view key = id;
            // The loop doesn't stop at a match, so among entries with the same id the last one
            // that names a tile wins. Without one, the id itself is the key.
            for (const pack::TerrainDef& def : art.pack.terrain)
                if (def.id == id && def.tile) key = *def.tile;
            ids.push_back(id);
            keys.push_back(key);
            const std::vector<load::TileLayer>* found = nullptr;
            if (drawable)
                if (auto it = art.tileset->tiles.find(key); it != art.tileset->tiles.end())
                    found = &it->second;
            layers.push_back(found);
        }
    }

    // Gives `ids.size()` when the tile list is too short, and a stored index may be out of range
    // too, so callers compare with the vector sizes. On a map 20 wide, cell (3, 2) reads tile 43.
    // Coordinates must already lie on the map.
    [[nodiscard]] std::size_t index(const map::BattleMap& map, std::int32_t x, std::int32_t y) const {
        const std::size_t at = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * map.width;
        return at < map.tiles.size() ? map.tiles[at] : ids.size();
    }
};

// The static part of one cell with its top-left at `origin`: its layers up to the first animated one, or
// its flat colour.
void paint_static_cell(platform::Renderer& r, const map::BattleMap& map, const MapArt& art,
                       const CellArt& cells, std::int32_t x, std::int32_t y, platform::Point origin,
                       float cs) {
    const std::size_t index = cells.index(map, x, y);
    const auto* layers = index < cells.layers.size() ? cells.layers[index] : nullptr;
    if (layers == nullptr) {
        const std::string_view id = index < cells.ids.size() ? cells.ids[index] : std::string_view{};
        r.fill_rect({origin.x, origin.y, cs, cs}, terrain_color(id));
        return;
    }
    // Layers are found only when the tile set and the atlas both exist, so both pointers can be
    // followed here as long as `cells` was made from the same `art`.
    const float ts = art.tileset->tile_size;
    for (std::size_t i = 0; i < layers->size(); ++i) {
        const load::TileLayer& layer = (*layers)[i];
        // Stops instead of skipping: still layers above an animated one have to cover it, so
        // `draw` paints them later.
        if (animated_layer(layer)) return;
        const pack::SheetCell cell = tile_layer_cell(map, layer, static_cast<std::uint32_t>(i), x, y, 0);
        r.draw_texture(
            *art.atlas,
            {std::round(static_cast<float>(layer.offset[0]) + origin.x),
             std::round(static_cast<float>(layer.offset[1]) + origin.y), cs, cs},
            platform::Rect{static_cast<float>(cell[0]) * ts, static_cast<float>(cell[1]) * ts, ts, ts},
            platform::Flip::None, platform::kWhite);
    }
}

// The first and one-past-last cell index whose square, widened by `margin`, overlaps [lo, hi) on an axis
// where cell i starts at (i + 1) x cs.
std::pair<std::int32_t, std::int32_t> cell_span(float lo, float hi, float margin, float cs,
                                                std::int32_t cells) {
    // The cell under p is floor(p / cs) - 1, and one more is taken off as slack. With cs 48, lo
    // 1024 and margin 48, floor(976 / 48) is 20, which gives 18.
    const auto first = static_cast<std::int64_t>(std::floor((lo - margin) / cs)) - 2;
    const auto last = static_cast<std::int64_t>(std::ceil((hi + margin) / cs)) + 1;
    // Clamped before narrowing, so far-off values can't wrap; a range well outside the map comes
    // out empty. `cells` must not be negative.
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 0, cells)),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(last, 0, cells))};
}

// Ranges that only touch don't overlap: [0, 48) and [48, 96) give false.
bool overlaps(float a, float a_len, float b, float b_len) {
    return a < b + b_len && b < a + a_len;
}

}  // namespace

// Only a parse error fails the load. Messages from building the layers are handed back as warnings
// beside the tile set.
std::expected<TilesetRead, std::string> load_battle_tileset(std::string_view text) {
    // Drops a UTF-8 byte order mark, which isn't part of the TOML text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto file = pack::TileSetFile::from_toml_str(text);
    if (!file) return std::unexpected(std::move(file.error()));
    load::TileLayers layers = load::load_tile_layers(*file);
    TilesetRead out;
    out.tileset.texture_key = pack::tile_sheet_key(file->image);
    out.tileset.tiles = std::move(layers.tiles);
    // A size of 0 becomes 1, so that source rectangles on the sheet keep some area.
    out.tileset.tile_size = file->tile_size == 0 ? 1.0f : static_cast<float>(file->tile_size);
    out.warnings = std::move(layers.messages);
    return out;
}

// Empty for a cell off the map, a tile list that is too short or an index without an id. The view
// points into the map's own strings.
std::string_view terrain_at(const map::BattleMap& map, std::int32_t x, std::int32_t y) {
    if (!map.contains({x, y})) return {};
    const std::size_t at = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * map.width;
    if (at >= map.tiles.size() || map.tiles[at] >= map.terrain_ids.size()) return {};
    return map.terrain_ids[map.tiles[at]];
}

// Autotile layers choose by their neighbours, others by a hash of position and layer, so a cell
// looks the same on each draw with nothing stored for it. Missing cells give {0, 0}, and a frame
// past the end uses the last one.
pack::SheetCell tile_layer_cell(const map::BattleMap& map, const load::TileLayer& layer,
                                std::uint32_t layer_index, std::int32_t x, std::int32_t y,
                                std::size_t frame) {
    if (layer.frames.empty()) return {0, 0};
    const auto& cells = layer.frames[std::min(frame, layer.frames.size() - 1)];
    if (cells.empty()) return {0, 0};
    if (!layer.autotile) {
        // Unsigned arithmetic wraps, so large products are harmless. The layer index takes part so
        // that stacked layers can pick different variants at one position.
        std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                          static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ layer_index * 0x68E31DA4u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return cells[h % cells.size()];
    }
    // Neighbours off the map or without a valid terrain count as joined, so terrain at the border
    // looks as if it went on.
    const auto joins = [&](std::int32_t nx, std::int32_t ny) {
        if (!map.contains({nx, ny})) return true;
        const std::size_t at = static_cast<std::size_t>(nx) + static_cast<std::size_t>(ny) * map.width;
        if (at >= map.tiles.size() || map.tiles[at] >= map.terrain_ids.size()) return true;
        const std::string& id = map.terrain_ids[map.tiles[at]];
        return std::ranges::find(layer.connect, id) != layer.connect.end();
    };
    // The cells of an autotile layer are read in mask order, 0 to 15. Joined above and to the left
    // only gives 1 + 8 = 9.
    std::size_t mask = 0;
    if (joins(x, y - 1)) mask |= 1;
    if (joins(x + 1, y)) mask |= 2;
    if (joins(x, y + 1)) mask |= 4;
    if (joins(x - 1, y)) mask |= 8;
    // A shorter list clamps to its last cell: with 4 cells, mask 9 uses cell 3.
    return cells[std::min(mask, cells.size() - 1)];
}

// Ids without a row, the empty one included, get a placeholder colour whose hue comes from the id.
platform::Color terrain_color(std::string_view terrain_id) {
    if (!terrain_id.empty())
        for (const FlatColour& row : kFlatColours)
            if (row.id == terrain_id)
                return {row.rgb[0] / 255.0f, row.rgb[1] / 255.0f, row.rgb[2] / 255.0f, 1};
    return gfx::placeholder_color(gfx::placeholder_hue(terrain_id));
}

// `size` covers the map alone, without the border that the chunks add: 20 x 15 cells of 48 make
// 960 x 720.
MapCanvas MapCanvas::reset(std::int32_t width, std::int32_t height, float cell_size) {
    MapCanvas c;
    c.cell_size = cell_size;
    c.size = {static_cast<float>(width) * cell_size, static_cast<float>(height) * cell_size};
    return c;
}

// Cuts the map plus a border of one cell on each side into squares of `kChunkSide`, row by row,
// with smaller pieces at the right and bottom. For 20 cells of 48 the width is 22 x 48 = 1056.
std::vector<platform::Rect> MapCanvas::chunk_rects(std::int32_t width, std::int32_t height, float cell_size) {
    const std::uint64_t w = pixel_side((static_cast<float>(width) + 2) * cell_size);
    const std::uint64_t h = pixel_side((static_cast<float>(height) + 2) * cell_size);
    std::vector<platform::Rect> out;
    for (std::uint64_t y = 0; y < h; y += kChunkSide)
        for (std::uint64_t x = 0; x < w; x += kChunkSide)
            out.push_back({static_cast<float>(x), static_cast<float>(y),
                           static_cast<float>(std::min<std::uint64_t>(kChunkSide, w - x)),
                           static_cast<float>(std::min<std::uint64_t>(kChunkSide, h - y))});
    return out;
}

// Terrain is fixed into the textures here, so a later change to the map shows in them only after
// another build. `animated` is filled before the textures are tried, because direct drawing needs
// it too.
void MapCanvas::build(platform::Renderer& r, platform::Log& log, const map::BattleMap& map,
                      const MapArt& art) {
    const float cs = cell_size;
    const CellArt cells(map, art);
    animated.clear();
    // How far a cell may paint outside its square: one cell plus the largest layer offset in the
    // tile set. Cells of 48 with an offset of -12 give 60.
    float margin = cs;
    if (art.tileset != nullptr && art.atlas != nullptr) {
        std::int64_t largest = 0;
        for (const auto& [key, layers] : art.tileset->tiles)
            for (const load::TileLayer& layer : layers)
                for (const std::int32_t v : layer.offset)
                    largest = std::max<std::int64_t>(largest, std::llabs(v));
        margin += static_cast<float>(largest);
        for (std::int32_t y = 0; y < map.height; ++y)
            for (std::int32_t x = 0; x < map.width; ++x) {
                const std::size_t index = cells.index(map, x, y);
                const auto* layers = index < cells.layers.size() ? cells.layers[index] : nullptr;
                if (layers == nullptr) continue;
                for (std::size_t i = 0; i < layers->size(); ++i)
                    if (animated_layer((*layers)[i])) {
                        // Only the first animated layer is recorded, as `draw` goes on upwards
                        // from it. The key is copied because `cells` holds just a view.
                        animated.push_back({std::string(cells.keys[index]), x, y, i});
                        break;
                    }
            }
    }

    // Both ways out restore these, or later drawing would land in a chunk.
    platform::RenderTarget* const old_target = r.target();
    const platform::Camera old_camera = r.camera();
    std::vector<MapChunk> chunks;
    for (const platform::Rect& rect : chunk_rects(map.width, map.height, cs)) {
        auto target = r.create_target(static_cast<std::uint32_t>(rect.w), static_cast<std::uint32_t>(rect.h));
        // One failure gives up chunks for the whole map; those already painted go with the local
        // vector, and `source` never holds a partial set.
        if (!target) {
            log.warning(kLogTarget,
                        fmt::format("cannot make a {}x{} map chunk, drawing the map cell by cell: {}", rect.w,
                                    rect.h, target.error()));
            r.set_target(old_target);
            r.set_camera(old_camera);
            source = Direct{};
            return;
        }
        (*target)->set_filter(platform::Filter::Nearest);
        r.set_target(target->get());
        // Shifting the camera by the chunk's corner lets cells be placed in canvas coordinates
        // whichever chunk is being painted.
        r.set_camera({1, {-rect.x, -rect.y}});
        r.clear({0, 0, 0, 0});
        const auto [x0, x1] = cell_span(rect.x, rect.x + rect.w, margin, cs, map.width);
        const auto [y0, y1] = cell_span(rect.y, rect.y + rect.h, margin, cs, map.height);
        for (std::int32_t y = y0; y < y1; ++y)
            for (std::int32_t x = x0; x < x1; ++x) {
                const platform::Point origin{static_cast<float>(x + 1) * cs, static_cast<float>(y + 1) * cs};
                // The span is padded, hence this exact test. A cell near a seam passes for both
                // chunks and is painted in both, so art hanging over the seam stays whole.
                if (!overlaps(origin.x - margin, cs + 2 * margin, rect.x, rect.w) ||
                    !overlaps(origin.y - margin, cs + 2 * margin, rect.y, rect.h))
                    continue;
                paint_static_cell(r, map, art, cells, x, y, origin, cs);
            }
        chunks.push_back({rect, std::move(*target)});
    }
    r.set_target(old_target);
    r.set_camera(old_camera);
    source = Chunks{std::move(chunks)};
}

void MapCanvas::use_picture(assets::TextureHandle picture) {
    animated.clear();
    source = Picture{std::move(picture)};
}

// `x` and `y` place the map's top-left cell. `clip` limits only the direct way; chunks and
// animated cells are submitted whole.
void MapCanvas::draw(platform::Renderer& r, float x, float y, const map::BattleMap& map, const MapArt& art,
                     double time, platform::Rect clip) const {
    const float cs = cell_size;
    if (const auto* picture = std::get_if<Picture>(&source)) {
        // Stretched to the map's size. An empty handle draws nothing, not even flat colours.
        if (picture->texture)
            r.draw_texture(*picture->texture, {std::round(x), std::round(y), size.w, size.h}, std::nullopt,
                           platform::Flip::None, platform::kWhite);
        return;
    }
    if (const auto* chunks = std::get_if<Chunks>(&source)) {
        // The border puts the canvas one cell up and left of the map. Rounding once here, then
        // adding whole chunk offsets, keeps gaps from opening between chunks.
        const float ox = std::round(x - cs);
        const float oy = std::round(y - cs);
        for (const MapChunk& chunk : chunks->chunks)
            r.draw_texture(*chunk.target, {ox + chunk.rect.x, oy + chunk.rect.y, chunk.rect.w, chunk.rect.h},
                           std::nullopt, platform::Flip::None, platform::kWhite);
    } else if (std::holds_alternative<Direct>(source)) {
        const CellArt cells(map, art);
        const float ox = std::round(x - cs);
        const float oy = std::round(y - cs);
        // Canvas coordinates of the clip, so the span of cells is found as for a chunk.
        const auto [x0, x1] = cell_span(clip.x - ox, clip.x - ox + clip.w, 0, cs, map.width);
        const auto [y0, y1] = cell_span(clip.y - oy, clip.y - oy + clip.h, 0, cs, map.height);
        for (std::int32_t cy = y0; cy < y1; ++cy)
            for (std::int32_t cx = x0; cx < x1; ++cx)
                paint_static_cell(
                    r, map, art, cells, cx, cy,
                    {ox + static_cast<float>(cx + 1) * cs, oy + static_cast<float>(cy + 1) * cs}, cs);
    } else {
        return;
    }
    if (art.tileset == nullptr || art.atlas == nullptr) return;
    const float ts = art.tileset->tile_size;
    for (const AnimatedCell& cell : animated) {
        // Found by key on each draw, so no pointer into a replaced tile set is kept; a key that is
        // gone is skipped.
        const auto it = art.tileset->tiles.find(cell.tile);
        if (it == art.tileset->tiles.end()) continue;
        for (std::size_t i = cell.first_layer; i < it->second.size(); ++i) {
            const load::TileLayer& layer = it->second[i];
            std::size_t frame = 0;
            if (animated_layer(layer)) {
                // Whole frames since time 0, wrapped by the frame count: 4 fps at 2.6 s gives
                // floor(10.4) = 10, and with 3 frames that is frame 1. Reducing in double keeps a
                // huge count from overflowing the cast.
                const double f = std::floor(static_cast<double>(layer.fps) * time);
                frame = f > 0
                            ? static_cast<std::size_t>(std::fmod(f, static_cast<double>(layer.frames.size())))
                            : 0;
            }
            const pack::SheetCell at =
                tile_layer_cell(map, layer, static_cast<std::uint32_t>(i), cell.x, cell.y, frame);
            r.draw_texture(
                *art.atlas,
                {std::round(static_cast<float>(layer.offset[0]) + static_cast<float>(cell.x) * cs + x),
                 std::round(static_cast<float>(cell.y) * cs + y + static_cast<float>(layer.offset[1])), cs,
                 cs},
                platform::Rect{static_cast<float>(at[0]) * ts, static_cast<float>(at[1]) * ts, ts, ts},
                platform::Flip::None, platform::kWhite);
        }
    }
}

}  // namespace kestrel::game::battle_screen
