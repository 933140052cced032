#pragma once

// The terrain of the converted pack: the chain's terrain with the original's movement costs and
// defence, and the closed gate that the original's gates are.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/import/convert/converted.hpp"
#include "kestrel/import/exe/tables.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::import::convert {

// The chain's terrain id of each original terrain code; codes 18 and 19 stand for none, and the
// original's gate (code 10) is a closed one.
inline constexpr std::array<std::string_view, 18> original_terrain_ids = {
    "plain", "forest",      "mountain",  "river", "bridge", "wall",     "castle",  "grass",    "village",
    "cliff", "closed_gate", "wasteland", "fence", "fort",   "barracks", "granary", "treasury", "house",
};

inline constexpr std::string_view closed_gate_id = "closed_gate";

// The map glyphs an added closed gate may take, in the order tried.
inline constexpr std::array<char32_t, 8> closed_gate_glyphs = {U'K', U'k', U'%', U'&',
                                                               U'*', U'+', U'@', U'!'};

// The first terrain whose id is `gate`, or null.
[[nodiscard]] const kestrel::pack::TerrainDef* find_gate_terrain(
    std::span<const kestrel::pack::TerrainDef> terrain);

// The cost of `move_type` on `terrain` for the notes: the number, or "cannot enter".
[[nodiscard]] std::string cost_text(const kestrel::pack::TerrainDef& terrain, std::string_view move_type);

// The chain's terrain in its order, the closed gate added at the end when the chain has a gate but no
// closed gate, with the original's costs and defence in each terrain that an original code stands for.
// The original's move types are named by the move types of the classes that stand for the families
// (`move_types`, one pair per such class); fails when they disagree or when no glyph is left for the
// closed gate.
[[nodiscard]] ConvertResult<kestrel::pack::TerrainDef> convert_terrain_rules(
    const exe::MoveTables& tables, std::span<const kestrel::pack::TerrainDef> terrain,
    std::span<const load::SpriteMoveType> move_types);

}  // namespace kestrel::import::convert
