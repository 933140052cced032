/*
 * Puts the original's movement costs and defence values into the pack's terrain. The original's
 * move types are first tied to the pack's through the classes both know, and a contradiction ends
 * the conversion with an error. Then a closed gate is added if the pack has a gate but no closed
 * one, and last the values are written over the terrain whose id has an original code. The gate
 * has to be added before that last step so that the copy goes through it too. Changes are reported
 * as notes.
 */
#include "kestrel/import/convert/terrain_rules.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "kestrel/import/pack/families.hpp"

namespace kestrel::import::convert {

using pack::family_ids;

namespace {

using kestrel::pack::TerrainDef;

// The pack has no number for this: terrain that a move type cannot enter has no cost entry for it.
constexpr std::uint8_t cannot_enter = 255;
// Marks terrain for which the table gives no defence; the pack's own value then stays.
constexpr std::uint8_t no_defense = 255;

// Original move type to the pack's, in ascending original move type.
using MoveTypeMap = std::map<std::uint8_t, std::string>;

// Built from the classes, whose index k is the same in family_ids and class_move_types. If two
// classes share original type 3 but are `foot` and `horse` in the pack, no single name fits and an
// error is returned.
std::expected<MoveTypeMap, std::string> move_type_map(const exe::MoveTables& tables,
                                                      std::span<const load::SpriteMoveType> move_types) {
    MoveTypeMap out;
    for (std::size_t k = 0; k < family_ids.size(); ++k) {
        const std::uint8_t m = tables.class_move_types[k];
        // The costs are indexed by move type: one that has no row cannot be looked up.
        if (m >= exe::move_type_count)
            return std::unexpected(fmt::format("the original's move type {} of class {} is not 0-{}", m, k,
                                               exe::move_type_count - 1));
        for (const auto& pair : move_types) {
            if (pair.sprite != family_ids[k]) continue;
            // try_emplace leaves an existing entry alone, so the name found earlier is still there
            // to compare with.
            auto [it, added] = out.try_emplace(m, pair.move_type);
            if (!added && it->second != pair.move_type)
                return std::unexpected(fmt::format(
                    "the original's move type {} is `{}` for one class and `{}` for {} in the pack", m,
                    it->second, pair.move_type, family_ids[k]));
        }
    }
    // Two original types may share a pack type only if their whole cost rows are equal. Otherwise
    // the later one would overwrite the costs of the earlier one when the values are applied.
    for (auto a = out.begin(); a != out.end(); ++a)
        for (auto b = std::next(a); b != out.end(); ++b)
            if (b->second == a->second && tables.movement_costs[a->first] != tables.movement_costs[b->first])
                return std::unexpected(fmt::format(
                    "the original's move types {} and {} cost differently but are both `{}` in the pack",
                    a->first, b->first, a->second));
    return out;
}

// The position in original_terrain_ids is the code that indexes both the cost rows and the terrain
// effects, so the order of that list matters.
std::optional<std::size_t> original_terrain_code(std::string_view id) {
    auto it = std::ranges::find(original_terrain_ids, id);
    if (it == original_terrain_ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - original_terrain_ids.begin());
}

// The closed gate copied from the chain's gate, with a glyph no other terrain uses.
std::expected<void, std::string> add_closed_gate(Converted<TerrainDef>& out) {
    auto has_id = [&](std::string_view id) {
        return std::ranges::any_of(out.records, [&](const TerrainDef& t) { return t.id == id; });
    };
    if (has_id(closed_gate_id)) return {};
    const TerrainDef* gate = find_gate_terrain(out.records);
    // A pack without a gate has nothing to copy, which is not an error.
    if (!gate) return {};
    auto free = std::ranges::find_if(closed_gate_glyphs, [&](char32_t g) {
        return std::ranges::none_of(out.records, [&](const TerrainDef& t) { return t.glyph == g; });
    });
    if (free == closed_gate_glyphs.end())
        return std::unexpected(std::string("the pack's terrain uses every glyph the closed gate could have"));
    // This has to be a copy: gate points into out.records, and push_back may move the records and
    // leave the pointer dangling.
    TerrainDef closed = *gate;
    closed.id = std::string(closed_gate_id);
    closed.glyph = *free;
    // Without a tile of its own the gate is known by its id, so the copy must name that id rather
    // than its new one.
    closed.tile = gate->tile.value_or(gate->id);
    out.records.push_back(std::move(closed));
    // Every glyph tried is ASCII.
    out.notes.push_back(fmt::format("{}: added (glyph {}), the original's gates are closed", closed_gate_id,
                                    static_cast<char>(*free)));
    return {};
}

void apply_original_values(const exe::MoveTables& tables, const MoveTypeMap& move_types, std::size_t code,
                           TerrainDef& terrain, std::vector<std::string>& notes) {
    // The terrain is changed in place, so the notes need the values from before.
    const TerrainDef old = terrain;
    for (const auto& [m, type] : move_types) {
        const std::uint8_t cost = tables.movement_costs[m][code];
        if (cost == cannot_enter) {
            // Cost 255 removes the entry, any other cost sets or replaces it. Pack move types that
            // are not in the map keep their costs.
            if (auto it = terrain.cost.find(type); it != terrain.cost.end()) terrain.cost.erase(it);
        } else {
            terrain.cost.insert_or_assign(type, cost);
        }
    }
    if (tables.terrain_effects[code] != no_defense) terrain.defense = tables.terrain_effects[code];
    for (const auto& [m, type] : move_types) {
        const std::string before = cost_text(old, type);
        const std::string after = cost_text(terrain, type);
        if (before != after) notes.push_back(fmt::format("{}: {} {} -> {}", terrain.id, type, before, after));
    }
    if (terrain.defense != old.defense)
        notes.push_back(fmt::format("{}: defense {} -> {}", terrain.id, old.defense, terrain.defense));
}

}  // namespace

// The pointer leads into the caller's storage and lasts only as long as that is unchanged; it is
// null if there is no gate.
const TerrainDef* find_gate_terrain(std::span<const TerrainDef> terrain) {
    auto it = std::ranges::find(terrain, std::string_view("gate"), &TerrainDef::id);
    return it == terrain.end() ? nullptr : &*it;
}

std::string cost_text(const TerrainDef& terrain, std::string_view move_type) {
    auto it = terrain.cost.find(move_type);
    return it == terrain.cost.end() ? std::string("cannot enter") : fmt::format("{}", it->second);
}

ConvertResult<TerrainDef> convert_terrain_rules(const exe::MoveTables& tables,
                                                std::span<const TerrainDef> terrain,
                                                std::span<const load::SpriteMoveType> move_types) {
    auto map = move_type_map(tables, move_types);
    if (!map) return std::unexpected(std::move(map).error());
    Converted<TerrainDef> out;
    // A type stays out of the map when none of its classes has a sprite in the pack. Types that no
    // class uses are passed over without a note.
    for (std::uint8_t m = 0; m < exe::move_type_count; ++m)
        if (!map->contains(m) &&
            std::ranges::find(tables.class_move_types, m) != tables.class_move_types.end())
            out.notes.push_back(fmt::format(
                "the original's move type {} has no class in the pack; its costs are left out", m));
    out.records.assign(terrain.begin(), terrain.end());
    if (auto added = add_closed_gate(out); !added) return std::unexpected(std::move(added).error());
    // Terrain without an original code keeps all the pack's values.
    for (TerrainDef& t : out.records)
        if (auto code = original_terrain_code(t.id)) apply_original_values(tables, *map, *code, t, out.notes);
    return out;
}

}  // namespace kestrel::import::convert
