/*
 * Derives a map's chip set and text id from its number.
 */
#include "kestrel/import/maps/terrain_kinds.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrel::import::maps {

// Unlisted numbers, or an empty list, give 1.
std::uint8_t map_chip_set(std::uint64_t number, std::span<const std::uint16_t> second_set_maps) {
    return std::ranges::find(second_set_maps, number) != second_set_maps.end() ? 2 : 1;
}

// Two digits is a minimum: 7 gives fld_07, 123 gives fld_123.
std::string map_id(std::uint64_t number) {
    return fmt::format("fld_{:02}", number);
}

}  // namespace kestrel::import::maps
