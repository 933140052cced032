/*
 * Loads the battle maps and their chips from two install archives. A file error ends the load as a
 * FileError, while an archive's own error is returned inside the result. Each map entry is then
 * parsed separately, and one that fails is noted in the report without stopping the rest. The chip
 * entries are handed on as they were read.
 */
#include "kestrel/import/maps/battle_maps.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "kestrel/import/pack/install_archive.hpp"

namespace kestrel::import::maps {
namespace {

constexpr const char* map_archive = "FLDMAP.Q9";
constexpr const char* chip_archive = "FLDCHP.Q9";

// The lines of a text entry: up to the first 0x1A, split at LF, a CR before the LF dropped, and no
// empty lines at the end.
std::vector<std::vector<std::uint8_t>> text_lines(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0x1A});
    std::vector<std::vector<std::uint8_t>> lines;
    auto start = bytes.begin();
    // `A\r\n\r\nB\n` gives `A`, an empty line and `B`; the empty piece after the last LF is
    // removed below.
    for (;;) {
        const auto lf = std::find(start, end, std::uint8_t{'\n'});
        auto piece_end = lf;
        if (piece_end != start && *(piece_end - 1) == '\r') --piece_end;
        lines.emplace_back(start, piece_end);
        if (lf == end) break;
        start = lf + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

}  // namespace

std::expected<LoadedBattleMaps, install::FileError> load_battle_maps(const install::InstallFolder& install,
                                                                     pack::ImportReport& report) {
    auto map_entries = pack::read_install_archive(install, map_archive, report);
    if (!map_entries) return std::unexpected(std::move(map_entries.error()));
    auto chip_entries = pack::read_install_archive(install, chip_archive, report);
    if (!chip_entries) return std::unexpected(std::move(chip_entries.error()));
    // Looked at after both reads, so that a bad map archive does not keep the chip archive from
    // being read.
    if (!*map_entries) return LoadedBattleMaps(std::unexpected(std::move(map_entries->error())));
    if (!*chip_entries) return LoadedBattleMaps(std::unexpected(std::move(chip_entries->error())));

    BattleMaps result;
    const auto& entries = **map_entries;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        auto map = parse_chip_map(entries[k]);
        if (map) {
            // The entry index is stored with the map, so a rejected entry does not renumber the
            // later ones.
            result.maps.push_back({k, std::move(*map)});
        } else if (k + 1 == entries.size() && !result.maps.empty()) {
            // The archive's last entry after the maps holds text, not a map.
            result.text_lines = text_lines(entries[k]);
        } else {
            report.errors.push_back(fmt::format("{} entry {}: {}", map_archive, k, map.error().text()));
        }
    }
    result.chip_entries = std::move(**chip_entries);
    return LoadedBattleMaps(std::move(result));
}

}  // namespace kestrel::import::maps
