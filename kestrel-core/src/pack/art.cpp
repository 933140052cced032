/*
 * Parses the art files from TOML text and builds the texts that go with them, namely load failure
 * messages and tile sheet keys. The parsers take no path and report failure as a plain string,
 * unlike the pack readers that return a `PackFileError`.
 */
#include "kestrel/pack/art.hpp"

#include <fmt/format.h>

#include "kestrel/read/document.hpp"

namespace kestrel::pack {

std::expected<UnitSpritesFile, std::string> UnitSpritesFile::from_toml_str(std::string_view text) {
    return read::from_toml_text<UnitSpritesFile>(text);
}

std::expected<FxFile, std::string> FxFile::from_toml_str(std::string_view text) {
    return read::from_toml_text<FxFile>(text);
}

std::expected<TileSetFile, std::string> TileSetFile::from_toml_str(std::string_view text) {
    return read::from_toml_text<TileSetFile>(text);
}

std::string tile_set_unavailable(std::string_view error) {
    return fmt::format("{}{}", kTileSetUnavailable, error);
}

std::string unit_sprites_unavailable(std::string_view error) {
    return fmt::format("{}{}", kUnitSpritesUnavailable, error);
}

std::string fx_unavailable(std::string_view error) {
    return fmt::format("{}{}", kFxUnavailable, error);
}

std::string tile_layer_refused(std::string_view tile_id, std::size_t layer, std::string_view reason) {
    return fmt::format("{}: tile `{}` layer {}: {}", kTileSetPath, tile_id, layer, reason);
}

// Strips trailing `.png` endings until none is left, so `grass.png.png` and `grass` both give
// `tiles/grass`. The match is case-sensitive: `grass.PNG` keeps its ending.
std::string tile_sheet_key(std::string_view image) {
    constexpr std::string_view png = ".png";
    while (image.ends_with(png))
        image.remove_suffix(png.size());
    return fmt::format("tiles/{}", image);
}

}  // namespace kestrel::pack
