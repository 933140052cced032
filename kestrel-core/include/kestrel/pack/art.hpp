#pragma once

// The art definition files of the battle drawing: how unit sprite sheets, effect animations and the
// terrain tile sheet are cut and placed. The battle screen reads them itself; a file that cannot be
// read costs only its art, so the readers hand back the rendered error text for the screen's warning.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/read/describe.hpp"

namespace kestrel::pack {

inline constexpr std::string_view kUnitSpritesPath = "gfx/units/units.toml";
inline constexpr std::string_view kFxPath = "gfx/fx/fx.toml";
inline constexpr std::string_view kTileSetPath = "gfx/tiles/terrain.toml";

// The battle screen's warnings when an art file is missing or unreadable; the load error or the
// reader's error text follows each.
inline constexpr std::string_view kTileSetUnavailable =
    "gfx/tiles/terrain.toml unavailable, drawing flat terrain: ";
inline constexpr std::string_view kUnitSpritesUnavailable =
    "gfx/units/units.toml unavailable, using 16x16 frames: ";
inline constexpr std::string_view kFxUnavailable = "gfx/fx/fx.toml unavailable, no effects: ";

std::string tile_set_unavailable(std::string_view error);
std::string unit_sprites_unavailable(std::string_view error);
std::string fx_unavailable(std::string_view error);
// "gfx/tiles/terrain.toml: tile `<id>` layer <n>: <reason>", for a layer the tile set loader refuses.
std::string tile_layer_refused(std::string_view tile_id, std::size_t layer, std::string_view reason);

using SheetCell = std::array<std::uint32_t, 2>;  // column, row in the tile sheet

struct SpriteDef {
    std::array<std::uint32_t, 2> frame{};  // width, height of one frame
    std::array<std::int32_t, 2> anchor{};  // the standing point, right and down from a frame's corner

    bool operator==(const SpriteDef&) const = default;
};

constexpr auto describe(read::Tag<SpriteDef>) {
    using read::field;
    return read::record("SpriteDef", read::lenient,  //
                        field("frame", &SpriteDef::frame), field("anchor", &SpriteDef::anchor));
}

// What a sprite key without an entry in `sprites` is drawn with.
inline constexpr SpriteDef kDefaultSpriteDef{{16, 16}, {8, 15}};

// gfx/units/units.toml
struct UnitSpritesFile {
    std::map<std::string, SpriteDef, std::less<>> sprites;
    // officer id -> (usual sprite key, or "*" for any -> the sprite key drawn instead)
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> officers;
    // status name -> the sprite key drawn while a unit has that status
    std::map<std::string, std::string, std::less<>> statuses;

    bool operator==(const UnitSpritesFile&) const = default;

    // A leading byte-order mark is skipped; the error is the rendered reading error.
    [[nodiscard]] static std::expected<UnitSpritesFile, std::string> from_toml_str(std::string_view text);
};

constexpr auto describe(read::Tag<UnitSpritesFile>) {
    using read::defaulted;
    using read::field;
    return read::record("UnitSpritesFile", read::lenient,  //
                        field("sprites", &UnitSpritesFile::sprites, defaulted),
                        field("officers", &UnitSpritesFile::officers, defaulted),
                        field("statuses", &UnitSpritesFile::statuses, defaulted));
}

struct FxDef {
    std::array<std::uint32_t, 2> frame{};  // width, height of one animation frame
    std::uint32_t frames = 0;              // side by side in one row from the sheet's left edge
    float fps = 0;

    bool operator==(const FxDef&) const = default;
};

constexpr auto describe(read::Tag<FxDef>) {
    using read::field;
    return read::record("FxDef", read::lenient,  //
                        field("frame", &FxDef::frame), field("frames", &FxDef::frames),
                        field("fps", &FxDef::fps));
}

// gfx/fx/fx.toml
struct FxFile {
    std::map<std::string, FxDef, std::less<>> fx;  // by effect id

    bool operator==(const FxFile&) const = default;

    [[nodiscard]] static std::expected<FxFile, std::string> from_toml_str(std::string_view text);
};

constexpr auto describe(read::Tag<FxFile>) {
    return read::record("FxFile", read::lenient, read::field("fx", &FxFile::fx, read::defaulted));
}

struct LayerFile {
    std::vector<SheetCell> cells;      // still layer: one per map cell, picked by position
    std::vector<SheetCell> auto_;      // key "auto": the 16 cells of an autotile layer, by neighbour mask
    std::vector<std::string> connect;  // terrain ids that count as joined neighbours
    std::array<std::int32_t, 2> offset{};
    float fps = 0;
    std::vector<std::vector<SheetCell>> frames;

    bool operator==(const LayerFile&) const = default;
};

constexpr auto describe(read::Tag<LayerFile>) {
    using read::defaulted;
    using read::field;
    return read::record(
        "LayerFile", read::lenient,  //
        field("cells", &LayerFile::cells, defaulted), field("auto", &LayerFile::auto_, defaulted),
        field("connect", &LayerFile::connect, defaulted), field("offset", &LayerFile::offset, defaulted),
        field("fps", &LayerFile::fps, defaulted), field("frames", &LayerFile::frames, defaulted));
}

struct TileFile {
    std::vector<LayerFile> layers;  // drawn in order, each over the ones before

    bool operator==(const TileFile&) const = default;
};

constexpr auto describe(read::Tag<TileFile>) {
    return read::record("TileFile", read::lenient, read::field("layers", &TileFile::layers, read::defaulted));
}

// gfx/tiles/terrain.toml
struct TileSetFile {
    std::uint32_t tile_size = 16;  // drawn as 1 when 0
    std::string image = "terrain.png";
    std::map<std::string, TileFile, std::less<>> tiles;  // by tile id

    bool operator==(const TileSetFile&) const = default;

    [[nodiscard]] static std::expected<TileSetFile, std::string> from_toml_str(std::string_view text);
};

constexpr auto describe(read::Tag<TileSetFile>) {
    using read::defaulted;
    using read::field;
    return read::record("TileSetFile", read::lenient,  //
                        field("tile_size", &TileSetFile::tile_size, defaulted),
                        field("image", &TileSetFile::image, defaulted),
                        field("tiles", &TileSetFile::tiles, defaulted));
}

// The asset key of the tile sheet: "tiles/" and `image` without any trailing ".png" endings.
std::string tile_sheet_key(std::string_view image);

}  // namespace kestrel::pack
