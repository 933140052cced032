/*
 * Checks the tile layers of a tile set and picks the sprite key for a unit. load_tile_layers sends
 * each layer through check_tile_layer, keeps the ones that pass and turns a failure into a
 * message, so one bad layer does not stop the load. resolve_unit_sprite stands apart from both and
 * works down a fixed priority of lookups.
 */
#include "kestrel/load/art.hpp"

#include <fmt/format.h>

namespace kestrel::load {

std::expected<TileLayer, std::string> check_tile_layer(const pack::LayerFile& layer) {
    using Frames = std::vector<std::vector<pack::SheetCell>>;
    TileLayer out;
    // `frames`, when given, supplies the cells in either branch; a non-empty `auto` still makes
    // the layer an autotile.
    if (!layer.auto_.empty()) {
        out.frames = layer.frames.empty() ? Frames{layer.auto_} : layer.frames;
        out.autotile = true;
    } else {
        // Wrapping empty `cells` yields one empty frame rather than no frames, which is what lets
        // the next loop reject a layer that gives nothing.
        out.frames = layer.frames.empty() ? Frames{layer.cells} : layer.frames;
        out.autotile = !layer.connect.empty() && !layer.frames.empty();
    }
    for (const auto& frame : out.frames)
        if (frame.empty()) return std::unexpected("a layer needs `cells`, `auto` or `frames`");
    if (out.autotile)
        for (const auto& frame : out.frames)
            if (frame.size() != 16) return std::unexpected("autotile layers need exactly 16 cells per frame");
    out.connect = layer.connect;
    out.offset = layer.offset;
    out.fps = layer.fps > 0 ? layer.fps : 0.0f;  // a NaN compares false and becomes 0 too
    return out;
}

TileLayers load_tile_layers(const pack::TileSetFile& tile_set) {
    TileLayers out;
    for (const auto& [id, tile] : tile_set.tiles) {
        // Creates the tile's entry even if none of its layers pass.
        auto& layers = out.tiles[id];
        for (std::size_t i = 0; i < tile.layers.size(); ++i) {
            auto layer = check_tile_layer(tile.layers[i]);
            if (layer)
                layers.push_back(std::move(*layer));
            else
                out.messages.push_back(fmt::format("tile `{}` layer {}: {}", id, i, layer.error()));
        }
    }
    return out;
}

std::string resolve_unit_sprite(const pack::UnitSpritesFile& sprites, std::optional<std::string_view> officer,
                                std::string_view base_key, std::span<const std::string> statuses) {
    // The order of `statuses` is the priority, and a status sprite beats the officer's own.
    for (const auto& status : statuses)
        if (auto it = sprites.statuses.find(status); it != sprites.statuses.end()) return it->second;
    if (officer) {
        if (auto it = sprites.officers.find(*officer); it != sprites.officers.end()) {
            if (auto own = it->second.find(base_key); own != it->second.end()) return own->second;
            // `*` covers the base keys this officer has no entry for.
            if (auto any = it->second.find("*"); any != it->second.end()) return any->second;
        }
    }
    return std::string(base_key);
}

}  // namespace kestrel::load
