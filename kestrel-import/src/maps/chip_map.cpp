/*
 * Turns raw battle-map and chip-bank bytes into checked structures, draws chip grids as indexed
 * pictures and counts the terrain each chip is drawn with. One-byte chip codes index a joined
 * bank, common cells first and a second set after them, so joining and tallying must agree on
 * common_bank_cells as the split. Terrain is coarser than chips, with one byte for each 2x2 block.
 * Malformed input comes back as a MapError, while the tally skips what it cannot place.
 */
#include "kestrel/import/maps/chip_map.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "overload.hpp"

namespace kestrel::import::maps {
namespace {

using planar::cell_bytes;
using planar::cell_pixels;
using planar::IndexedImage;

constexpr std::size_t common_bank_bytes = common_bank_cells * cell_bytes;

std::unexpected<MapError> fail(auto kind) {
    return std::unexpected(MapError{std::move(kind)});
}

std::unexpected<MapError> size_error(std::string name, std::size_t actual, std::string expected) {
    return fail(MapError::Size{std::move(name), actual, std::move(expected)});
}

}  // namespace

std::string MapError::text() const {
    return std::visit(
        Overload{
            [](const Size& e) {
                return fmt::format("{}: {} bytes, expected {}", e.name, e.actual, e.expected);
            },
            [](const Dimensions& e) {
                return fmt::format("map of {}\u00d7{} chips (must be even and non-zero)", e.width, e.height);
            },
            [](const Tile& e) { return fmt::format("tile {} outside a bank of {} cells", e.chip, e.cells); },
            [](const BankSize& e) {
                return fmt::format("chip bank of {} bytes is not a whole number of cells", e.bytes);
            },
            [](const Text& e) { return e.message; },
        },
        kind);
}

std::expected<ChipMap, MapError> parse_chip_map(std::span<const std::uint8_t> entry) {
    if (entry.size() < 2) return size_error("battle map", entry.size(), "a 2-byte size header");
    const std::size_t width = entry[0];
    const std::size_t height = entry[1];
    const std::size_t chips = width * height;
    // One byte per chip plus one per 2x2 block: a 4x6 map has 24 chips and 6 terrain codes, so 2 +
    // 24 + 6 = 32 bytes.
    const std::size_t expected = 2 + chips + chips / 4;
    if (entry.size() != expected) {
        return size_error("battle map", entry.size(),
                          fmt::format("{} (2 + {}\u00d7{} \u00d7 5/4)", expected, width, height));
    }
    // An empty map passes the size check as a bare 2-byte header, so it is refused here. Odd sides
    // are refused because blocks of 2x2 chips would not cover the map.
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) {
        return fail(MapError::Dimensions{width, height});
    }
    const auto body = entry.subspan(2);
    return ChipMap{.width = width,
                   .height = height,
                   .chips = {body.begin(), body.begin() + static_cast<std::ptrdiff_t>(chips)},
                   .terrain = {body.begin() + static_cast<std::ptrdiff_t>(chips), body.end()}};
}

std::expected<std::vector<std::uint8_t>, MapError> chip_bank_from_entry(
    std::span<const std::vector<std::uint8_t>> entries, std::size_t index) {
    // This also proves that entry 0 exists, since an index below the size means at least one
    // entry.
    if (index >= entries.size())
        return fail(MapError::Text{
            fmt::format("FLDCHP.Q9: {} entries, expected entries 0 and {}", entries.size(), index)});
    const auto& common = entries[0];
    // The common part must have its exact size: a cell more or less would shift each code of the
    // second set to a wrong picture.
    if (common.size() != common_bank_bytes) {
        return size_error("FLDCHP.Q9 entry 0", common.size(),
                          fmt::format("{} ({} cells)", common_bank_bytes, common_bank_cells));
    }
    const auto& second = entries[index];
    if (second.size() % cell_bytes != 0) return fail(MapError::BankSize{second.size()});
    std::vector<std::uint8_t> bank;
    bank.reserve(common.size() + second.size());
    bank.insert(bank.end(), common.begin(), common.end());
    bank.insert(bank.end(), second.begin(), second.end());
    return bank;
}

std::expected<std::vector<IndexedImage>, MapError> decode_chip_bank(std::span<const std::uint8_t> bank) {
    if (bank.size() % cell_bytes != 0) return fail(MapError::BankSize{bank.size()});
    const std::size_t cells = bank.size() / cell_bytes;
    std::vector<IndexedImage> pictures;
    pictures.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        auto cell =
            planar::planar_to_pixels(bank.subspan(i * cell_bytes, cell_bytes), cell_pixels, cell_pixels);
        // One cell that fails to decode fails the whole bank, so a picture's position in the
        // result equals its chip code.
        if (!cell) return fail(MapError::Text{cell.error().text()});
        pictures.push_back(std::move(*cell));
    }
    return pictures;
}

std::expected<IndexedImage, MapError> render_chip_grid(std::span<const std::uint8_t> chips, std::size_t width,
                                                       std::size_t height,
                                                       std::span<const std::uint8_t> bank) {
    if (bank.size() % cell_bytes != 0) return fail(MapError::BankSize{bank.size()});
    std::size_t area = 0;
    // The overflow test comes first because a wrapped product could happen to equal the chip
    // count.
    if (__builtin_mul_overflow(width, height, &area) || area != chips.size()) {
        return size_error("tile grid", chips.size(), fmt::format("{}\u00d7{}", width, height));
    }
    auto decoded = decode_chip_bank(bank);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    const std::vector<IndexedImage>& pictures = *decoded;
    const std::size_t cells = pictures.size();
    // The grid has as many chips as the input has bytes, so these products stay small.
    IndexedImage image{.pixels = std::vector<std::uint8_t>(area * cell_pixels * cell_pixels),
                       .width = width * cell_pixels,
                       .height = height * cell_pixels};
    // With a zero width the area is zero too, so the divisions by width are not reached.
    for (std::size_t i = 0; i < area; ++i) {
        const std::size_t code = chips[i];
        if (code >= cells) return fail(MapError::Tile{code, cells});
        const std::uint8_t* from = pictures[code].pixels.data();
        // Start of the chip's square: in a grid 4 chips wide, chip 6 is row 1, column 2, so it
        // lies one cell height down and two cell widths across.
        std::uint8_t* to =
            image.pixels.data() + (i / width) * cell_pixels * image.width + (i % width) * cell_pixels;
        for (std::size_t y = 0; y < cell_pixels; ++y) {
            std::copy_n(from + y * cell_pixels, cell_pixels, to + y * image.width);
        }
    }
    return image;
}

// Gives one entry per chip even where nothing is counted, sorted by bank and then chip, which the
// binary search in find_tally needs.
std::vector<TerrainTally> tally_chip_terrain(std::span<const BankedChipMap> maps,
                                             const std::array<std::size_t, 3>& bank_sizes) {
    std::vector<TerrainTally> tallies;
    std::array<std::size_t, 3> first{};
    for (std::uint8_t b = 0; b < 3; ++b) {
        // Bank sizes of 4, 3 and 2 give offsets 0, 4 and 7, so chip 1 of bank 2 is entry 8.
        first[b] = tallies.size();
        for (std::size_t c = 0; c < bank_sizes[b]; ++c)
            tallies.push_back(TerrainTally{.bank = b, .chip = c});
    }
    for (const BankedChipMap& entry : maps) {
        const ChipMap& map = entry.map;
        // A map built by hand may disagree with its own sizes: only cells with a chip and a terrain code
        // count.
        const std::size_t cells = std::min(map.chips.size(), map.width * map.height);
        for (std::size_t i = 0; i < cells; ++i) {
            const std::size_t x = i % map.width;
            const std::size_t y = i / map.width;
            const std::size_t code = map.chips[i];
            // Codes below the split count for the same chip whatever the map; the rest count under
            // the map's own set, numbered from 0 again.
            const std::size_t bank = code < common_bank_cells ? 0 : entry.second_bank;
            const std::size_t chip = code < common_bank_cells ? code : code - common_bank_cells;
            if (bank >= 3 || chip >= bank_sizes[bank]) continue;
            // Chip (5, 3) of a map 8 chips wide lies in block 1 * 4 + 2 = 6.
            const std::size_t block = (y / 2) * (map.width / 2) + x / 2;
            if (block >= map.terrain.size()) continue;
            // Codes of 20 and above share slot 20, so the index stays bounded whatever the byte
            // holds.
            const std::size_t t = std::min<std::size_t>(map.terrain[block], 20);
            ++tallies[first[bank] + chip].counts[t];
        }
    }
    return tallies;
}

}  // namespace kestrel::import::maps
