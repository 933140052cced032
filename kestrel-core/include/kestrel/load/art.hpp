#pragma once

// The battle art declared by a pack: tile layers checked into their drawing form, and the sprite key a
// unit is drawn with.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/pack/art.hpp"

namespace kestrel::load {

struct TileLayer {
    std::vector<std::vector<pack::SheetCell>> frames;  // a still layer has one frame
    std::vector<std::string> connect;
    std::array<std::int32_t, 2> offset{};
    float fps = 0;          // never negative
    bool autotile = false;  // every frame holds exactly 16 cells, picked by neighbour mask

    bool operator==(const TileLayer&) const = default;
};

[[nodiscard]] std::expected<TileLayer, std::string> check_tile_layer(const pack::LayerFile& layer);

struct TileLayers {
    std::map<std::string, std::vector<TileLayer>, std::less<>> tiles;  // by tile id
    std::vector<std::string> messages;                                 // one per refused layer
};

// Checks every layer of every tile; a refused layer is left out of its tile and costs nothing else.
TileLayers load_tile_layers(const pack::TileSetFile& tile_set);

// The sprite key to draw: the first listed status with a sprite of its own, else the officer's
// replacement for `base_key` (or his "*" replacement), else `base_key`.
std::string resolve_unit_sprite(const pack::UnitSpritesFile& sprites, std::optional<std::string_view> officer,
                                std::string_view base_key, std::span<const std::string> statuses);

}  // namespace kestrel::load
