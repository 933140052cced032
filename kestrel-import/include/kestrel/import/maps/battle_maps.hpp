#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kestrel/import/install/folder.hpp"
#include "kestrel/import/maps/chip_map.hpp"
#include "kestrel/import/pack/report.hpp"

namespace kestrel::import::maps {

// A battle map with its entry index in the map archive: the battle map number of the scenario.
struct NumberedChipMap {
    std::size_t entry = 0;
    ChipMap map;

    friend bool operator==(const NumberedChipMap&, const NumberedChipMap&) = default;
};

struct BattleMaps {
    std::vector<NumberedChipMap> maps;  // the entries that read as maps, in entry order
    // A last entry of text after the maps: its lines, without line ends, up to a 0x1A byte.
    std::vector<std::vector<std::uint8_t>> text_lines;
    std::vector<std::vector<std::uint8_t>> chip_entries;  // every entry of the chip archive

    friend bool operator==(const BattleMaps&, const BattleMaps&) = default;
};

// The battle maps or why the two archives give none: "{name} missing" or "{name}: {LS11 error}".
using LoadedBattleMaps = std::expected<BattleMaps, std::string>;

// Reads FLDMAP.Q9 and FLDCHP.Q9 of the install (both become sources of the report). A map entry that
// does not read costs only that map and leaves an error line in the report, so that a step built on the
// maps ends partial. Only a file that exists but cannot be read is a FileError.
[[nodiscard]] std::expected<LoadedBattleMaps, install::FileError> load_battle_maps(
    const install::InstallFolder& install, pack::ImportReport& report);

}  // namespace kestrel::import::maps
