/*
 * Reads the battle maps for an import step, turning each failure into report lines or an
 * ImportError, and helps steps check a map's grids, find a cell's chips and choose its chip set.
 */
#include "maps/step_maps.hpp"

#include <utility>

#include "kestrel/import/maps/terrain_kinds.hpp"

namespace kestrel::import::maps {

std::expected<std::optional<BattleMaps>, pack::ImportError> read_step_maps(
    const install::InstallFolder& install, const PaletteBankRead& palettes, const SceneTablesRead& scenes,
    pack::ImportReport& report) {
    // The status stays failed on each way out of here; a step that succeeds sets its own
    // afterwards, as write_maps_file does.
    report.status = pack::ImportStatus::Failed;
    // The palette is looked at first.
    const std::string* missing = !palettes ? &palettes.error() : !scenes ? &scenes.error() : nullptr;
    if (missing) {
        report.summary = "PRIME.EXE tables not found";
        report.errors.push_back(*missing);
        return std::nullopt;
    }
    auto loaded = load_battle_maps(install, report);
    if (!loaded)
        return std::unexpected(
            pack::ImportError{pack::ImportError::InstallUnreadable{std::move(loaded.error())}});
    if (!*loaded) {
        report.summary = "battle maps not readable";
        report.errors.push_back(std::move(loaded->error()));
        return std::nullopt;
    }
    return std::move(**loaded);
}

bool grids_match(const ChipMap& map) {
    return map.width % 2 == 0 && map.height % 2 == 0 && map.chips.size() == map.width * map.height &&
           map.terrain.size() == (map.width / 2) * (map.height / 2);
}

// Expects a map that grids_match accepts and a cell inside it, as the indexes are not checked. Row
// 1, column 2 of a map 8 chips wide gives chips 20, 21, 28 and 29.
std::array<std::uint8_t, 4> block_chips(const ChipMap& map, std::size_t row, std::size_t column) {
    const std::size_t top = 2 * row * map.width + 2 * column;
    const std::size_t bottom = top + map.width;
    return {map.chips[top], map.chips[top + 1], map.chips[bottom], map.chips[bottom + 1]};
}

// Keeps the order of the maps, so write_maps_file can pair both lists by index.
std::vector<BankedChipMap> with_chip_sets(std::span<const NumberedChipMap> maps,
                                          std::span<const std::uint16_t> second_set_maps) {
    std::vector<BankedChipMap> out;
    out.reserve(maps.size());
    for (const NumberedChipMap& m : maps)
        out.push_back({m.map, map_chip_set(m.entry, second_set_maps)});
    return out;
}

}  // namespace kestrel::import::maps
