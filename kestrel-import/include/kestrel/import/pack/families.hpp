#pragma once

// The original's class families by class code: the chain's classes that stand for these sprite keys
// take the original's values of that code.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrel/import/exe/tables.hpp"

namespace kestrel::import::pack {

inline constexpr std::array<std::string_view, exe::class_count> family_ids = {
    "short_infantry", "long_infantry", "chariot", "archer",   "crossbow", "catapult", "light_cavalry",
    "heavy_cavalry",  "guard_cavalry", "bandit",  "brigand",  "outlaw",   "band",     "beast",
    "martial",        "sorcerer",      "tribe",   "civilian", "supply",
};

// The class code of a family id, or none for an id that is no family.
[[nodiscard]] constexpr std::optional<std::uint8_t> family_code(std::string_view id) {
    for (std::size_t i = 0; i < family_ids.size(); ++i)
        if (family_ids[i] == id) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

}  // namespace kestrel::import::pack
