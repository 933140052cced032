/*
 * Answers questions about a running battle's state: who stands on a tile, which terrain the
 * officers are on, and what the objective reads. It also trades flags with the campaign, where
 * `copy_flags_into` sends out the battle's own changes and `changed_flags` takes back what a scene
 * altered. The queries change nothing, and missing pack entries give empty results.
 */
#include "kestrel/battle/state.hpp"

#include <cstdlib>
#include <variant>

#include <fmt/format.h>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

// The longer axis decides, and a tie goes to the horizontal one: (1, -3) faces up, (2, -2) faces
// right.
Dir facing_toward(Dir current, std::int32_t dx, std::int32_t dy) {
    if (dx == 0 && dy == 0) return current;
    // In 64 bits: the magnitude of the most negative 32-bit value does not fit 32.
    const std::int64_t ax = std::llabs(std::int64_t{dx});
    const std::int64_t ay = std::llabs(std::int64_t{dy});
    if (ax < ay) return dy > 0 ? Dir::Down : Dir::Up;
    return dx > 0 ? Dir::Right : Dir::Left;
}

std::string debug_text(Pos pos) {
    return fmt::format("Pos {{ x: {}, y: {} }}", pos.x, pos.y);
}

std::optional<std::uint64_t> BattleState::unit_at(std::int32_t x, std::int32_t y) const {
    // Units that aren't active don't occupy their tile.
    for (const auto& u : units)
        if (u.active() && u.pos.x == x && u.pos.y == y) return u.id;
    return std::nullopt;
}

std::string BattleState::objective_text(const load::LoadedPack& pack) const {
    if (objective) return *objective;
    auto it = pack.battles.find(battle_id);
    return it == pack.battles.end() ? std::string() : it->second.objective;
}

namespace {

// The pack's terrain under a unit's tile, or none for a tile off the map or an id the pack lacks.
const pack::TerrainDef* terrain_under(const map::BattleMap& m, const load::LoadedPack& pack, Pos p) {
    if (p.x < 0 || p.y < 0 || p.x >= m.width || p.y >= m.height) return nullptr;
    // Tiles are stored row by row: on a map 10 wide, (3, 2) is cell 2 x 10 + 3 = 23.
    const auto cell = static_cast<std::size_t>(p.x) + static_cast<std::size_t>(p.y) * m.width;
    if (cell >= m.tiles.size()) return nullptr;
    // A tile holds an index into the map's own list of ids, which is then looked up in the pack.
    const std::size_t index = m.tiles[cell];
    if (index >= m.terrain_ids.size()) return nullptr;
    for (const auto& t : pack.terrain)
        if (t.id == m.terrain_ids[index]) return &t;
    return nullptr;
}

}  // namespace

std::map<std::string, std::string, std::less<>> BattleState::officer_terrains(
    const load::LoadedPack& pack) const {
    std::map<std::string, std::string, std::less<>> out;
    // `try_emplace` keeps the first entry, so going through active units first lets them win over
    // a retreated unit of the same officer.
    for (const auto wanted : {UnitState::Active, UnitState::Retreated}) {
        for (const auto& u : units) {
            if (u.state != wanted || !u.officer) continue;
            if (const auto* t = terrain_under(map, pack, u.pos)) out.try_emplace(*u.officer, t->id);
        }
    }
    return out;
}

std::map<std::string, std::string, std::less<>> BattleState::drama_terrain(const load::LoadedPack& pack,
                                                                           std::string_view scene_id) const {
    auto scene = pack.scenes.find(scene_id);
    if (scene == pack.scenes.end()) return {};
    // Terrains are gathered just for scenes that contain a duel; the rest get an empty map.
    for (const auto& c : scene->second.commands)
        if (std::holds_alternative<script::cmd::Duel>(c)) return officer_terrains(pack);
    return {};
}

void BattleState::copy_flags_into(FlagMap& into) const {
    for (const auto& [name, value] : flags)
        into.insert_or_assign(name, value);
}

// Stores the values that differ from what the battle knows: its own flag, else the start flag,
// else 0. With a start flag of 1, a given 1 is skipped and a given 2 is stored.
void BattleState::changed_flags(const FlagMap& given) {
    for (const auto& [name, value] : given) {
        std::int64_t current = 0;
        if (auto it = flags.find(name); it != flags.end()) {
            current = it->second;
        } else if (auto st = start_flags.find(name); st != start_flags.end()) {
            current = st->second;
        }
        if (value != current) flags.insert_or_assign(name, value);
    }
}

}  // namespace kestrel::battle
