#pragma once

// Test side: battle-map and chip archives as the install holds them, built on the LS11 writer. Map
// entries are coded; a trailing text entry and the chip entries are coded too unless asked otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/maps/chip_map.hpp"
#include "support/ls11_writer.hpp"

namespace kestrel::import::testing {

// One map entry: width and height in chips, the chip codes row by row, one terrain code per 2 x 2 block.
inline std::vector<std::uint8_t> chip_map_entry(std::uint8_t width, std::uint8_t height,
                                                std::span<const std::uint8_t> chips,
                                                std::span<const std::uint8_t> terrain) {
    std::vector<std::uint8_t> out;
    out.reserve(2 + chips.size() + terrain.size());
    out.push_back(width);
    out.push_back(height);
    out.insert(out.end(), chips.begin(), chips.end());
    out.insert(out.end(), terrain.begin(), terrain.end());
    return out;
}

// The chip codes of a map given cell by cell (row-major): each cell's four chips, top-left, top-right,
// bottom-left, bottom-right, laid into the map's chip rows.
inline std::vector<std::uint8_t> cell_chips(std::size_t columns, std::size_t rows,
                                            std::span<const std::array<std::uint8_t, 4>> cells) {
    const std::size_t width = 2 * columns;
    std::vector<std::uint8_t> chips(width * 2 * rows);
    for (std::size_t i = 0; i < columns * rows; ++i) {
        const std::size_t top = 2 * (i / columns) * width + 2 * (i % columns);
        chips[top] = cells[i][0];
        chips[top + 1] = cells[i][1];
        chips[top + width] = cells[i][2];
        chips[top + width + 1] = cells[i][3];
    }
    return chips;
}

// A map of `columns` x `rows` cells with the given terrain codes; each cell's chips are `cells[i]`, or chip
// 0 four times when no cells are given.
inline maps::ChipMap cell_map(std::size_t columns, std::size_t rows, std::vector<std::uint8_t> codes,
                              std::vector<std::array<std::uint8_t, 4>> cells = {}) {
    if (cells.empty()) cells.assign(columns * rows, {});
    return maps::ChipMap{.width = 2 * columns,
                         .height = 2 * rows,
                         .chips = cell_chips(columns, rows, cells),
                         .terrain = std::move(codes)};
}

// The map archive's entry of a map.
inline std::vector<std::uint8_t> map_entry(const maps::ChipMap& map) {
    return chip_map_entry(static_cast<std::uint8_t>(map.width), static_cast<std::uint8_t>(map.height),
                          map.chips, map.terrain);
}

// Scene tables whose list of second chip-set maps is `maps`; nothing else of them is read by the map steps.
inline exe::TerrainSceneTables second_set_tables(std::vector<std::uint16_t> maps) {
    exe::TerrainSceneTables tables;
    tables.second_chipset_maps = std::move(maps);
    return tables;
}

// An LS11 archive of the given entries, each compressed unless `stored` asks to keep them as they are
// (or its code would come out as long as the entry, which the reader takes as stored).
inline std::vector<std::uint8_t> write_entries_ls11(const std::vector<std::vector<std::uint8_t>>& entries,
                                                    bool stored = false) {
    std::vector<std::uint8_t> all;
    for (const auto& e : entries)
        all.insert(all.end(), e.begin(), e.end());
    const Ls11Dictionary dictionary = frequency_dictionary(all);
    std::vector<Ls11RawEntry> raw;
    for (const auto& e : entries) {
        const auto size = static_cast<std::uint32_t>(e.size());
        std::vector<std::uint8_t> coded = stored ? e : ls11_compress(e, dictionary);
        raw.push_back({coded.size() == e.size() ? e : std::move(coded), size});
    }
    return write_ls11_raw(raw, dictionary);
}

}  // namespace kestrel::import::testing
