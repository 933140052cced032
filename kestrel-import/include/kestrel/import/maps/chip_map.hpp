#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/import/planar/pixels.hpp"

namespace kestrel::import::maps {

// One battle map: chip codes row by row, and one terrain code per block of 2 x 2 chips.
struct ChipMap {
    std::size_t width = 0;   // in chips
    std::size_t height = 0;  // in chips
    std::vector<std::uint8_t> chips{};
    std::vector<std::uint8_t> terrain{};

    friend bool operator==(const ChipMap&, const ChipMap&) = default;
};

// Cells of the common chip bank (entry 0 of the chip archive); chip codes from here on select cells of
// a map's second bank.
inline constexpr std::size_t common_bank_cells = 80;

struct MapError {
    struct Size {
        std::string name;
        std::uint64_t actual;
        std::string expected;
    };
    struct Dimensions {
        std::uint64_t width, height;
    };
    struct Tile {
        std::uint64_t chip, cells;
    };
    struct BankSize {
        std::uint64_t bytes;
    };
    struct Text {
        std::string message;
    };
    std::variant<Size, Dimensions, Tile, BankSize, Text> kind;

    [[nodiscard]] std::string text() const;
};

[[nodiscard]] std::expected<ChipMap, MapError> parse_chip_map(std::span<const std::uint8_t> entry);

// Entry 0 (the common bank) followed by entry `index` of the chip archive.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, MapError> chip_bank_from_entry(
    std::span<const std::vector<std::uint8_t>> entries, std::size_t index);

// Every 16 x 16 chip of a bank, in code order; fails on a bank that is not a whole number of chips.
[[nodiscard]] std::expected<std::vector<planar::IndexedImage>, MapError> decode_chip_bank(
    std::span<const std::uint8_t> bank);

// Paints a grid of chip codes (row by row) with the bank's 16 x 16 cells. No picture on any error.
[[nodiscard]] std::expected<planar::IndexedImage, MapError> render_chip_grid(
    std::span<const std::uint8_t> chips, std::size_t width, std::size_t height,
    std::span<const std::uint8_t> bank);

// A map together with the number (1 or 2) of the second bank it draws its codes from 80 on.
struct BankedChipMap {
    ChipMap map;
    std::size_t second_bank = 0;
};

// How often each terrain code lies under one chip of one bank.
struct TerrainTally {
    std::uint8_t bank = 0;
    std::size_t chip = 0;
    std::array<std::uint32_t, 21> counts{};  // index 20 counts every code of 20 or more

    friend bool operator==(const TerrainTally&, const TerrainTally&) = default;
};

// One tally for every chip of banks 0, 1 and 2 (of the sizes given, in that order), zero or not.
[[nodiscard]] std::vector<TerrainTally> tally_chip_terrain(std::span<const BankedChipMap> maps,
                                                           const std::array<std::size_t, 3>& bank_sizes);

}  // namespace kestrel::import::maps
