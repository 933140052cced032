#pragma once

// Test side: battle-map and chip archives as the install holds them, built on the LS11 writer. Map
// entries are coded; a trailing text entry and the chip entries are coded too unless asked otherwise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
