#pragma once

// The start that the tileset and maps-file steps share: both need the battle palette, the executable's
// list of second chip-set maps and the battle maps of the install.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "kestrel/import/maps/battle_maps.hpp"
#include "kestrel/import/maps/terrain_tileset.hpp"

namespace kestrel::import::maps {

// Marks the report failed, then checks the palette bank and the scene tables (in that order) and reads
// the battle maps. Whatever is missing leaves its summary and error line and gives no maps; only an
// unreadable install file is an ImportError.
[[nodiscard]] std::expected<std::optional<BattleMaps>, pack::ImportError> read_step_maps(
    const install::InstallFolder& install, const PaletteBankRead& palettes, const SceneTablesRead& scenes,
    pack::ImportReport& report);

// A map's sizes agree with its grids: maps read from the archive always do.
[[nodiscard]] bool grids_match(const ChipMap& map);

// The chips of cell (column, row): top-left, top-right, bottom-left, bottom-right.
[[nodiscard]] std::array<std::uint8_t, 4> block_chips(const ChipMap& map, std::size_t row,
                                                      std::size_t column);

// The maps with the chip set each draws its codes of 80 and up from.
[[nodiscard]] std::vector<BankedChipMap> with_chip_sets(std::span<const NumberedChipMap> maps,
                                                        std::span<const std::uint16_t> second_set_maps);

}  // namespace kestrel::import::maps
