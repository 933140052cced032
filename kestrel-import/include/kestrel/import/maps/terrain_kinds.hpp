#pragma once

// The terrain codes of the battle maps' cells. Codes 0 to 17 are kinds of terrain; 18, 19 and anything
// from 20 up (255 marks the ground beyond a map's edge) are none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::import::maps {

inline constexpr std::size_t terrain_kind_count = 18;
inline constexpr std::uint8_t off_map_code = 255;
inline constexpr std::uint8_t gate_code = 10;

inline constexpr std::array<std::string_view, terrain_kind_count> terrain_kind_names{
    "plain", "forest", "mountain",  "river", "bridge", "wall",     "castle",  "grass",    "village",
    "cliff", "gate",   "wasteland", "fence", "fort",   "barracks", "granary", "treasury", "house"};

// The kind of a code, or none for a code of 18 and up.
[[nodiscard]] constexpr std::optional<std::string_view> terrain_kind_name(std::uint8_t code) {
    if (code >= terrain_kind_count) return std::nullopt;
    return terrain_kind_names[code];
}

// The pack terrain of a kind's code: its name, but the original's gates stand shut, so code 10 is the
// pack's "closed_gate".
[[nodiscard]] constexpr std::string_view terrain_id_of_code(std::uint8_t code) {
    return code == gate_code ? std::string_view("closed_gate") : terrain_kind_names.at(code);
}

// Chip set of a battle map: 2 when its number is in the executable's list of second chip-set maps, else 1.
[[nodiscard]] std::uint8_t map_chip_set(std::uint64_t number, std::span<const std::uint16_t> second_set_maps);

// The maps file's id of a battle map: "fld_" and its number with at least two digits ("fld_07").
[[nodiscard]] std::string map_id(std::uint64_t number);

}  // namespace kestrel::import::maps
