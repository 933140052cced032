/*
 * Warns about enemies that can't be attacked in a battle won only by defeating them all.
 * `WalkGrid` marks the walkable cells once, and its flood fill gives the region the player's side
 * can walk to and the region of each enemy in doubt. `threat_offsets` gathers the distances at
 * which attacks land, and an enemy is reported when no cell of its region lies at such an offset
 * from the player's region. The estimate is generous: move types, ranges and terrain changes are
 * pooled for the whole pack or battle, whoever has them and whenever they apply. `walkable_region`
 * offers the same flood fill as a set of positions.
 */
#include "kestrel/check/unattackable.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kestrel/battle/range.hpp"
#include "kestrel/check/battle.hpp"
#include "sections.hpp"

namespace kestrel::check {

namespace {

using variant::EventAction;

// Which cells of a map are walkable, worked out once for a battle; every flood fill of the battle reads it.
class WalkGrid {
  public:
    WalkGrid(std::span<const pack::TerrainDef> terrain, const map::BattleMap& map, const NameSet& move_types,
             std::span<const TerrainOverride> overrides)
        : width_(std::max(map.width, 0)), height_(std::max(map.height, 0)) {
        // Walkable means that the terrain's cost table has an entry for at least one of the move
        // types; the cost itself isn't read. An id missing from the terrain list is not walkable.
        auto walkable_terrain = [&](std::string_view id) {
            auto t = std::ranges::find(terrain, id, &pack::TerrainDef::id);
            return t != terrain.end() && std::ranges::any_of(t->cost, [&](const auto& entry) {
                       return move_types.contains(entry.first);
                   });
        };
        // Decided once per entry of the map's terrain list, so the search by id isn't repeated for
        // each cell.
        std::vector<char> by_index(map.terrain_ids.size());
        for (std::size_t i = 0; i < by_index.size(); ++i)
            by_index[i] = walkable_terrain(map.terrain_ids[i]);
        cells_.assign(size(), 0);
        // Bounded by both sizes: cells without a tile stay unwalkable, and surplus tiles are
        // ignored.
        for (std::size_t cell = 0; cell < cells_.size() && cell < map.tiles.size(); ++cell) {
            std::size_t index = map.tiles[cell];
            cells_[cell] = index < by_index.size() && by_index[index];
        }
        // Overrides can open a cell but not close one, because the cell may still be crossed
        // before the event that changes it. Those off the map are skipped.
        for (const auto& [pos, id] : overrides)
            if (on_map(pos) && walkable_terrain(id)) cells_[cell(pos)] = 1;
    }

    bool on_map(map::Pos p) const { return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_; }
    // Cells are numbered row by row: with a width of 10, (3, 2) is 3 + 2 * 10 = 23. The position
    // must be on the map, as nothing is checked here.
    std::size_t cell(map::Pos p) const {
        return static_cast<std::size_t>(p.x) +
               static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width_);
    }
    std::size_t size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }
    bool walkable(map::Pos p) const { return on_map(p) && cells_[cell(p)]; }

    // The region reached from `starts`, as one flag per cell of the map. A start off the map is not
    // marked, but the walk still goes on from it to its neighbours.
    std::vector<char> flood(std::span<const map::Pos> starts) const {
        std::vector<char> region(size(), 0);
        std::vector<map::Pos> stack(starts.begin(), starts.end());
        // Starts are marked without asking whether they are walkable, so a unit placed on
        // impassable terrain still has its own cell in the region.
        for (auto p : starts)
            if (on_map(p)) region[cell(p)] = 1;
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            // x and y stay within 32 bits: a start's neighbour is only taken when it lies on the map.
            const std::int64_t steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            for (const auto& [dx, dy] : steps) {
                std::int64_t nx = std::int64_t{x} + dx;
                std::int64_t ny = std::int64_t{y} + dy;
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
                map::Pos n{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
                // Cells are marked as they are pushed, so a cell found from two sides goes on the
                // stack once.
                if (region[cell(n)] || !cells_[cell(n)]) continue;
                region[cell(n)] = 1;
                stack.push_back(n);
            }
        }
        return region;
    }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

  private:
    std::int32_t width_;
    std::int32_t height_;
    std::vector<char> cells_;
};

// Offsets are summed in 64 bits, so that no list offset near the limits of 32 bits wraps onto the map.
using WideOffset = std::pair<std::int64_t, std::int64_t>;

// Most classes and strategies share a few shape names, so each name (with its area, for strategies) is
// laid out once.
std::vector<WideOffset> threat_offsets(const load::LoadedPack& pack) {
    std::set<WideOffset> out;
    std::set<std::pair<std::string_view, bool>> shapes_done;
    // `cross` is part of the key because a cross-shaped area adds offsets to the same shape.
    // Ranges that are not a named shape count as new each time; the set removes their duplicates.
    auto first_time = [&](const variant::RangeSpec& range, bool cross) {
        const auto* shape = std::get_if<variant::RangeSpec::Shape>(&range.value);
        return !shape || shapes_done.emplace(shape->name, cross).second;
    };
    for (const auto& [id, c] : pack.classes) {
        if (!first_time(c.range, false)) continue;
        if (auto offsets = battle::parse_range_spec(c.range))
            for (const auto& [dx, dy] : *offsets)
                out.insert({dx, dy});
    }
    for (const auto& [id, s] : pack.strategies) {
        bool damages = std::ranges::any_of(s.effects, [](const variant::Effect& e) {
            return std::holds_alternative<variant::Effect::Damage>(e.value);
        });
        bool cross = s.area == pack::Area::Cross;
        // `damages` must be tested before `first_time`, which records the shape as done. The other
        // way round, a harmless strategy could use up a shape and a damaging one would then be
        // skipped.
        if (!damages || !first_time(s.range, cross)) continue;
        auto offsets = battle::parse_range_spec(s.range);
        // A range that can't be parsed adds no offsets.
        if (!offsets) continue;
        for (const auto& [x, y] : *offsets) {
            std::int64_t dx = x;
            std::int64_t dy = y;
            out.insert({dx, dy});
            // A strategy with a cross area also hits the four cells around its target: the offset
            // (0, 2) brings in (0, 1), (0, 3), (-1, 2) and (1, 2).
            if (cross) out.insert({{dx, dy - 1}, {dx, dy + 1}, {dx - 1, dy}, {dx + 1, dy}});
        }
    }
    return {out.begin(), out.end()};
}

// Whether some cell of the player's region plus some offset is `p`.
bool threatened(const WalkGrid& grid, const std::vector<char>& player_reach,
                const std::vector<WideOffset>& offsets, std::int64_t x, std::int64_t y) {
    for (const auto& [dx, dy] : offsets) {
        // Works back from the target to the attacker: a target at (5, 5) and the offset (0, 2)
        // need the player's side at (5, 3). The target itself may lie off the map; only the
        // attacker's cell is looked up.
        std::int64_t fx = x - dx;
        std::int64_t fy = y - dy;
        if (fx < 0 || fy < 0 || fx >= grid.width() || fy >= grid.height()) continue;
        if (player_reach[static_cast<std::size_t>(fx) + static_cast<std::size_t>(fy) * grid.width()])
            return true;
    }
    return false;
}

bool only_defeat_all(const pack::BattleDef& battle) {
    // `all_of` is true for an empty list, so a battle without victory conditions has to be ruled
    // out first.
    if (battle.victory.empty()) return false;
    if (!std::ranges::all_of(battle.victory, [](const variant::Condition& c) {
            return std::holds_alternative<variant::Condition::DefeatAll>(c.value);
        }))
        return false;
    // An event that grants victory is another way to win, whatever its conditions.
    for (const auto& event : battle.events)
        for (const auto* a : flatten_event_actions(event.actions))
            if (std::holds_alternative<EventAction::Victory>(a->value)) return false;
    return true;
}

std::string_view enemy_name(const pack::UnitSpawn& u) {
    if (u.officer) return *u.officer;
    if (u.tag) return *u.tag;
    if (u.name) return *u.name;
    return "enemy";
}

}  // namespace

std::set<map::Pos> walkable_region(std::span<const pack::TerrainDef> terrain, const map::BattleMap& map,
                                   const NameSet& move_types, std::span<const TerrainOverride> overrides,
                                   std::span<const map::Pos> starts) {
    WalkGrid grid(terrain, map, move_types, overrides);
    auto region = grid.flood(starts);
    // Begins with the starts themselves, so those off the map, which the flood doesn't mark, are
    // in the result too.
    std::set<map::Pos> out(starts.begin(), starts.end());
    for (std::int32_t y = 0; y < grid.height(); ++y)
        for (std::int32_t x = 0; x < grid.width(); ++x)
            if (region[grid.cell({x, y})]) out.insert({x, y});
    return out;
}

namespace detail {

void check_unattackable_enemies(PackCheck& check, const pack::BattleDef& battle, std::string_view subject,
                                const map::BattleMap& map) {
    if (!only_defeat_all(battle)) return;
    const auto& pack = check.pack;

    // Gathered from all events whether or not their conditions can hold, which can only make the
    // regions larger.
    std::vector<TerrainOverride> overrides;
    NameSet retreat_targets;
    for (const auto& event : battle.events)
        for (const auto* a : flatten_event_actions(event.actions)) {
            if (const auto* t = std::get_if<EventAction::SetTerrain>(&a->value))
                overrides.emplace_back(t->pos, t->terrain);
            if (const auto* r = std::get_if<EventAction::Retreat>(&a->value))
                retreat_targets.insert(r->target);
        }

    const WalkGrid grid(pack.terrain, map, check.move_types, overrides);
    std::vector<map::Pos> starts;
    const auto& slots = battle.deploy.slots;
    // Counts only as many slots as units can be deployed: with `max` 3 and 5 slots, the first 3.
    // The minimum also keeps the index inside the list when `max` is larger.
    for (std::size_t i = 0; i < std::min<std::size_t>(battle.deploy.max, slots.size()); ++i)
        if (grid.on_map(slots[i])) starts.push_back(slots[i]);
    // Everyone not on the enemy side is a start, allies included.
    for (const auto& u : battle.units)
        if (u.side != variant::Side::Enemy && grid.on_map(u.pos)) starts.push_back(u.pos);
    // Without a start the player's region would be empty and each enemy would look out of reach,
    // so nothing is reported.
    if (starts.empty()) return;
    const auto player_reach = grid.flood(starts);
    const auto offsets = threat_offsets(pack);

    for (const auto& u : battle.units) {
        if (u.side != variant::Side::Enemy || u.group) continue;
        // A retreat may name its target by tag or by officer id, so both are compared.
        if ((u.tag && retreat_targets.contains(*u.tag)) ||
            (u.officer && retreat_targets.contains(*u.officer)))
            continue;
        // Tests the enemy's starting cell first, which spares the flood fill for those already in
        // reach.
        if (threatened(grid, player_reach, offsets, u.pos.x, u.pos.y)) continue;
        const auto region = grid.flood(std::span(&u.pos, 1));
        bool reachable = false;
        // Both loops stop at the first cell that is in the enemy's region and in reach of an
        // attack; one is enough.
        for (std::int32_t y = 0; y < grid.height() && !reachable; ++y)
            for (std::int32_t x = 0; x < grid.width() && !reachable; ++x)
                reachable = region[grid.cell({x, y})] && threatened(grid, player_reach, offsets, x, y);
        if (!reachable)
            warning(
                check, subject,
                fmt::format(
                    "defeat_all is the only way to win, but {} at ({}, {}) can never be attacked: no tile "
                    "it can walk to is in reach of anywhere the player's units can walk to from the "
                    "deployment slots",
                    enemy_name(u), u.pos.x, u.pos.y));
    }
}

}  // namespace detail

}  // namespace kestrel::check
