#pragma once

// The 32-px terrain tileset of the converted pack, learned from the player's battle maps: one tile per
// 2 x 2-chip cell, and for terrain that joins its neighbours one tile per neighbour mask. The step writes
// gfx/tiles/terrain.png and gfx/tiles/terrain.toml.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/chip_map.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/palette/bank.hpp"
#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::maps {

// What the executable gave the conversion: the value, or the text of why it could not be found.
using PaletteBankRead = std::expected<palette::PaletteBank, std::string>;
using SceneTablesRead = std::expected<exe::TerrainSceneTables, std::string>;

// The palette of battle maps, the tileset and the map pictures.
inline constexpr std::size_t battle_palette = 1;

// The four chips of one cell and the set they are drawn from. Blocks order by set, then by the chips
// in the order top-left, top-right, bottom-left, bottom-right.
struct ChipBlock {
    std::uint8_t chip_set = 0;  // 0 when every chip is of the common bank, else the map's chip set
    std::array<std::uint8_t, 4> chips{};

    friend auto operator<=>(const ChipBlock&, const ChipBlock&) = default;
};

// Neighbour masks: north 1, east 2, south 4, west 8.
inline constexpr std::size_t neighbour_masks = 16;

struct TerrainStat {
    bool fixed = false;                               // drawn with one tile whatever its neighbours
    std::array<ChipBlock, neighbour_masks> blocks{};  // by mask; a fixed kind uses entry 0 only
    std::uint32_t cell_count = 0;                     // cells of the kind in all maps

    friend bool operator==(const TerrainStat&, const TerrainStat&) = default;
};

struct LearnedTerrain {
    std::map<std::string, TerrainStat, std::less<>> stats;  // by kind name
    // Masks a joining kind never shows, ascending; only kinds that miss some have an entry.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> missing_masks;

    friend bool operator==(const LearnedTerrain&, const LearnedTerrain&) = default;
};

// For every kind, the block the maps show most often (for joining kinds: under each neighbour mask, a
// mask never seen taking the closest one seen). Cells of codes 18 and up are not counted and never join.
[[nodiscard]] LearnedTerrain learn_terrain_blocks(std::span<const BankedChipMap> maps);

// The names a kind joins with, or none for a kind drawn with one tile.
[[nodiscard]] std::optional<std::span<const std::string_view>> terrain_connect_list(std::string_view kind);

using TerrainIds = std::set<std::string, std::less<>>;

// A joining name the tileset may list: one of the pack's terrain ids, or "closed_gate" beside a "gate",
// since the rules step adds the closed gate then.
[[nodiscard]] bool connect_name_allowed(std::string_view name, const TerrainIds& ids);

// A terrain of the base pack and the tile key it is drawn with.
struct TerrainTileRef {
    std::string id;
    std::string tile;

    friend bool operator==(const TerrainTileRef&, const TerrainTileRef&) = default;
};

// The text of terrain.toml, the blocks its tiles use (a block's place is its tile index) and the notes
// on terrain drawn with another kind's tile.
struct TilesetText {
    std::string text;
    std::vector<ChipBlock> blocks;
    std::vector<std::string> notes;
};

// Writes one section per tile key of `terrain`, for the first terrain that names it. Fails only when a
// terrain needs the plain tile and the maps have no plain cell.
[[nodiscard]] std::expected<TilesetText, std::string> compose_tileset_text(
    const LearnedTerrain& learned, std::span<const TerrainTileRef> terrain);

// The chips of the banks of sets 1 and 2, decoded.
using ChipPictures = std::array<std::vector<planar::IndexedImage>, 2>;

// The blocks as 32-px tiles, 16 to a row (at least one row); set 0 and 1 blocks are drawn from the bank
// of set 1, set 2 blocks from that of set 2. Fails on a chip that its bank does not hold.
[[nodiscard]] std::expected<planar::IndexedImage, std::string> draw_tileset(std::span<const ChipBlock> blocks,
                                                                            const ChipPictures& chips);

// The step: fills `report` (status, summary, notes, errors, outputs) and writes the picture, then the
// text, or neither. Only an unreadable install file or a failed write ends the conversion.
[[nodiscard]] std::expected<void, pack::ImportError> write_terrain_tileset(
    const install::InstallFolder& install, const PaletteBankRead& palettes, const SceneTablesRead& scenes,
    std::span<const TerrainTileRef> terrain, pack::OutputSink& sink, pack::ImportReport& report);

}  // namespace kestrel::import::maps
