#pragma once

// maps/original.toml and gfx/maps/<id>.png: every battle map of the player's copy as a maps-file entry
// (a rules grid of one character per cell with its legend) over a picture of its 16-px chips, and what
// the later steps draw and stage the battles from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/battle_maps.hpp"
#include "kestrel/import/maps/chip_map.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"
#include "kestrel/import/pack/error.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/pack/report.hpp"
#include "kestrel/import/palette/bank.hpp"

namespace kestrel::import::maps {

// The rules grid of one map.
struct RulesGrid {
    std::string rows;                             // one line per cell row, each ending in a line feed
    std::map<char, std::string> legend;           // the characters that occur, to their terrain id
    std::vector<pack::SubstituteCell> stand_ins;  // row-major

    friend bool operator==(const RulesGrid&, const RulesGrid&) = default;
};

// One character per cell: the terrain code in base 36. A code that is no kind gets the terrain its chips
// show most often elsewhere, the off-map code 255 cliff. Fails, with the text of the map's error line, on
// a cell that no terrain stands in for or a terrain the pack does not have.
[[nodiscard]] std::expected<RulesGrid, std::string> map_rules_grid(const ChipMap& map, std::uint8_t chip_set,
                                                                   std::span<const TerrainTally> tally,
                                                                   const TerrainIds& ids);

// The kind (0 to 17) that the four chips stand in most often over all maps, the smaller code on a tie;
// none when they never stand in a cell of a kind.
[[nodiscard]] std::optional<std::uint8_t> substitute_terrain_code(std::span<const TerrainTally> tally,
                                                                  const std::array<std::uint8_t, 4>& chips,
                                                                  std::uint8_t chip_set);

// A map name as the player's edition writes it (Big5 or EUC-KR), white space trimmed from both ends.
[[nodiscard]] std::string decode_map_name(bool big5, std::span<const std::uint8_t> bytes);

// The part of a name the game shows: its leading double-byte characters (lead bytes of 160 and up).
[[nodiscard]] std::string shown_map_name(bool big5, std::span<const std::uint8_t> bytes);

// True for terrain the new art has no drawing of.
[[nodiscard]] bool has_no_new_art(std::string_view terrain_id);

// The terrain id of every cell of a converted map, row-major.
struct MapTerrainGrid {
    std::size_t width = 0;  // in cells
    std::size_t height = 0;
    std::vector<std::string> ids;

    friend bool operator==(const MapTerrainGrid&, const MapTerrainGrid&) = default;
};

// What the maps step hands to the map pictures of the new art and to the battles.
struct MapsHandOver {
    std::vector<pack::MapRecord> records;                 // the converted maps, in conversion order
    palette::Palette palette{};                           // the battle palette
    std::vector<NumberedChipMap> maps;                    // every battle map read, by ascending number
    std::map<std::uint64_t, MapTerrainGrid> terrain;      // converted maps by number
    std::array<std::vector<std::uint8_t>, 2> chip_banks;  // the banks of chip sets 1 and 2

    friend bool operator==(const MapsHandOver&, const MapsHandOver&) = default;
};

// The step: with the tileset built, writes one picture per map that converts and then the maps file,
// filling `report`. No maps when nothing could be converted; only an unreadable install file or a failed
// write ends the conversion.
[[nodiscard]] std::expected<std::optional<MapsHandOver>, pack::ImportError> write_maps_file(
    const install::InstallFolder& install, bool big5, const PaletteBankRead& palettes,
    const SceneTablesRead& scenes, const TerrainIds& ids, bool tileset_built, pack::OutputSink& sink,
    pack::ImportReport& report);

}  // namespace kestrel::import::maps
