#include "kestrel/battle/path.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include "battle/path_stops.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kNoTile = std::numeric_limits<std::size_t>::max();
constexpr std::int32_t kNotLookedUp = -2;
constexpr std::int32_t kImpassable = -1;

// Open-queue entry: cost, then push number, then tile, so equal costs leave in push order.
using Entry = std::tuple<std::int32_t, std::uint32_t, std::size_t>;

// The per-tile tables of a search, kept per thread so that a search refills them instead of
// allocating them anew.
struct SearchTables {
    std::vector<std::int32_t> best;
    std::vector<std::size_t> prev;
    std::vector<std::uint8_t> stop;
    std::vector<std::int32_t> enter;
    std::vector<std::size_t> visited;
    std::vector<Entry> open;
    std::vector<std::pair<const pack::TerrainDef*, std::int32_t>> terrain_costs;
};

// Past this many terrains on one board the costs are looked up tile by tile.
constexpr std::size_t kKnownTerrains = 16;

SearchTables& search_tables() {
    thread_local SearchTables tables;
    return tables;
}

struct Search {
    const Board& board;
    std::size_t cells;
    SearchTables& tables = search_tables();
    std::vector<std::int32_t>& best = tables.best;
    std::vector<std::size_t>& prev = tables.prev;
    std::vector<std::uint8_t>& stop = tables.stop;
    // The move type's cost of entering each tile, looked up in the terrain's table at first need.
    std::vector<std::int32_t>& enter = tables.enter;

    explicit Search(const Board& b) : board(b), cells(b.occupants.size()) {}

    void reset() {
        best.assign(cells, kUnreached);
        prev.assign(cells, kNoTile);
        stop.assign(cells, 0);
        enter.assign(cells, kNotLookedUp);
        tables.terrain_costs.clear();
    }

    std::int32_t entry_cost(std::size_t i, std::string_view move_type) {
        if (enter[i] != kNotLookedUp) return enter[i];
        const pack::TerrainDef* terrain = i < board.terrain.size() ? board.terrain[i] : nullptr;
        enter[i] = terrain_cost(terrain, move_type);
        return enter[i];
    }

    // A board has few terrains: each one's cost is looked up in its table once per search.
    std::int32_t terrain_cost(const pack::TerrainDef* terrain, std::string_view move_type) {
        if (terrain == nullptr) return kImpassable;
        auto& known = tables.terrain_costs;
        for (const auto& [t, cost] : known)
            if (t == terrain) return cost;
        std::int32_t cost = kImpassable;
        if (auto e = terrain->cost.find(move_type); e != terrain->cost.end()) cost = e->second;
        if (known.size() < kKnownTerrains) known.emplace_back(terrain, cost);
        return cost;
    }

    Pos pos_of(std::size_t i) const {
        const auto w = static_cast<std::size_t>(board.width);
        return {static_cast<std::int32_t>(i % w), static_cast<std::int32_t>(i / w)};
    }

    void mark(std::int32_t x, std::int32_t y) {
        if (board.inside(x, y)) stop[board.index(x, y)] = 1;
    }
};

bool opposing(const BattleState& state, Side mover, std::optional<std::uint64_t> occupant) {
    return occupant && *occupant < state.units.size() && !same_camp(state.units[*occupant].side, mover);
}

void mark_stops(Search& s, const BattleState& state, const load::LoadedPack& pack, Side mover) {
    const Board& b = s.board;
    for (std::size_t i = 0; i < s.cells; ++i) {
        if (!opposing(state, mover, b.occupants[i])) continue;
        const Pos p = s.pos_of(i);
        s.mark(p.x, p.y - 1);
        s.mark(p.x, p.y + 1);
        s.mark(p.x - 1, p.y);
        s.mark(p.x + 1, p.y);
    }
    if (mover != Side::Player) return;
    auto battle = pack.battles.find(state.battle_id);
    if (battle == pack.battles.end()) return;
    const auto& treasures = battle->second.treasures;
    for (std::size_t i = 0; i < treasures.size(); ++i) {
        const bool taken = i < state.treasures_taken.size() && state.treasures_taken[i];
        if (!taken) s.mark(treasures[i].pos.x, treasures[i].pos.y);
    }
}

}  // namespace

std::optional<std::vector<Pos>> MoveRange::path_to(std::int32_t x, std::int32_t y) const {
    const Pos target{x, y};
    if (!stops.contains(target)) return std::nullopt;
    const std::size_t limit = stops.size() + passes.size() + 1;
    std::vector<Pos> path{target};
    Pos at = target;
    while (true) {
        const MoveStep* step = nullptr;
        if (auto it = stops.find(at); it != stops.end()) {
            step = &it->second;
        } else if (auto pt = passes.find(at); pt != passes.end()) {
            step = &pt->second;
        }
        if (step == nullptr || !step->prev) break;
        // A chain longer than the tiles it can visit has a loop: no path.
        if (path.size() == limit) return std::nullopt;
        at = *step->prev;
        path.push_back(at);
    }
    if (at != origin) return std::nullopt;
    std::reverse(path.begin(), path.end());
    return path;
}

bool pos_set_contains(const MoveRange& range, std::int32_t x, std::int32_t y) {
    return range.stops.contains(Pos{x, y});
}

std::int32_t move_points(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    if (unit >= state.units.size()) return 0;
    const Unit& u = state.units[unit];
    auto cls = pack.classes.find(u.class_);
    if (cls == pack.classes.end()) return 0;
    std::int64_t points = cls->second.move;
    if (u.equip.accessory) {
        if (const auto* item = pack.find_item(*u.equip.accessory)) points += item->move_bonus;
    }
    return static_cast<std::int32_t>(std::max<std::int64_t>(points, 0));
}

namespace {

// The least-cost search of `reachable_tiles` into the thread's tables: every tile taken from the queue is
// in `visited`, with its cost in `best` and the tile it was entered from in `prev`. False when the search
// finds nothing at all (a start off the board, a unit the state lacks, a class the pack lacks).
bool search_moves(Search& s, const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                  std::int32_t x, std::int32_t y, std::int32_t budget) {
    const Board& board = s.board;
    if (!board.inside(x, y) || unit >= state.units.size()) return false;
    const Unit& mover = state.units[unit];
    auto cls = pack.classes.find(mover.class_);
    if (cls == pack.classes.end()) return false;
    const std::string_view move_type = cls->second.move_type;
    if (board.index(x, y) >= s.cells) return false;
    s.reset();
    mark_stops(s, state, pack, mover.side);

    const std::size_t start = board.index(x, y);
    auto& open = s.tables.open;
    open.clear();
    const std::greater<> later;
    std::uint32_t pushes = 0;
    std::vector<std::size_t>& visited = s.tables.visited;
    visited.clear();
    s.best[start] = 0;
    open.emplace_back(0, pushes++, start);

    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const auto [cost, seq, tile] = open.back();
        open.pop_back();
        if (s.best[tile] < cost) continue;
        visited.push_back(tile);
        if (tile != start && s.stop[tile]) continue;
        const Pos p = s.pos_of(tile);
        const Pos around[4] = {{p.x, p.y - 1}, {p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}};
        for (const Pos n : around) {
            if (!board.inside(n.x, n.y)) continue;
            const std::size_t ni = board.index(n.x, n.y);
            const auto occupant = board.occupants[ni];
            if (occupant != unit && opposing(state, mover.side, occupant)) continue;
            const std::int32_t enter = s.entry_cost(ni, move_type);
            if (enter == kImpassable) continue;
            const std::int64_t next = std::int64_t{cost} + enter;
            if (next > budget || next >= s.best[ni]) continue;
            s.best[ni] = static_cast<std::int32_t>(next);
            s.prev[ni] = tile;
            open.emplace_back(static_cast<std::int32_t>(next), pushes++, ni);
            std::push_heap(open.begin(), open.end(), later);
        }
    }
    return true;
}

}  // namespace

MoveRange reachable_tiles(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                          std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget) {
    MoveRange range{Pos{x, y}, {}, {}};
    Search s(board);
    if (!search_moves(s, state, pack, unit, x, y, budget)) return range;

    // Each tile is visited once, so the order of filling does not matter: in key order every insertion
    // lands at the end of its map.
    std::vector<std::pair<Pos, std::size_t>> keyed;
    keyed.reserve(s.tables.visited.size());
    for (const std::size_t tile : s.tables.visited)
        keyed.emplace_back(s.pos_of(tile), tile);
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [pos, tile] : keyed) {
        MoveStep step{std::nullopt, s.best[tile]};
        if (s.prev[tile] != kNoTile) step.prev = s.pos_of(s.prev[tile]);
        const auto occupant = board.occupants[tile];
        auto& into = occupant && *occupant != unit ? range.passes : range.stops;
        into.emplace_hint(into.end(), pos, step);
    }
    return range;
}

void reachable_stops(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                     std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                     std::vector<Pos>& out) {
    out.clear();
    Search s(board);
    if (!search_moves(s, state, pack, unit, x, y, budget)) return;
    for (const std::size_t tile : s.tables.visited) {
        const auto occupant = board.occupants[tile];
        if (!occupant || *occupant == unit) out.push_back(s.pos_of(tile));
    }
    std::sort(out.begin(), out.end());
}

namespace {

MoveRange range_of(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                   bool for_action) {
    if (unit >= state.units.size()) return {};
    const Unit& u = state.units[unit];
    const MoveRange empty{u.pos, {}, {}};
    if (!u.active()) return empty;
    if (u.side == state.phase && (u.moved || u.acted)) return empty;
    const Board board = occupancy_grid(state, pack);
    const std::int32_t budget = for_action && u.has_status() ? 0 : move_points(state, pack, unit);
    return reachable_tiles(state, pack, board, unit, u.pos.x, u.pos.y, budget);
}

}  // namespace

std::optional<std::vector<Pos>> path_for_action(const BattleState& state, const load::LoadedPack& pack,
                                                std::uint64_t unit, Pos to) {
    if (unit >= state.units.size()) return std::nullopt;
    const Unit& u = state.units[unit];
    if (!u.active()) return std::nullopt;
    if (u.side == state.phase && (u.moved || u.acted)) return std::nullopt;
    const Board board = occupancy_grid(state, pack);
    const std::int32_t budget = u.has_status() ? 0 : move_points(state, pack, unit);
    Search s(board);
    if (!search_moves(s, state, pack, unit, u.pos.x, u.pos.y, budget)) return std::nullopt;
    // A stop: a tile the search took and no other unit stands on.
    if (!board.inside(to.x, to.y)) return std::nullopt;
    const std::size_t target = board.index(to.x, to.y);
    if (target >= s.cells || s.best[target] == kUnreached) return std::nullopt;
    const auto occupant = board.occupants[target];
    if (occupant && *occupant != unit) return std::nullopt;
    std::vector<Pos> path;
    for (std::size_t at = target; at != kNoTile; at = s.prev[at])
        path.push_back(s.pos_of(at));
    std::reverse(path.begin(), path.end());
    return path;
}

MoveRange movement_range(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    return range_of(state, pack, unit, false);
}

MoveRange movement_range_for_action(const BattleState& state, const load::LoadedPack& pack,
                                    std::uint64_t unit) {
    return range_of(state, pack, unit, true);
}

std::optional<Pos> nearest_free_tile(const Board& board, std::string_view move_type, Pos wanted) {
    std::optional<Pos> found;
    std::int64_t found_distance = 0;
    for (std::int32_t y = 0; y < board.height; ++y) {
        for (std::int32_t x = 0; x < board.width; ++x) {
            if (board.occupant_at(x, y)) continue;
            const pack::TerrainDef* terrain = board.terrain_at(x, y);
            if (terrain == nullptr || !terrain->cost.contains(move_type)) continue;
            const std::int64_t distance = manhattan(Pos{x, y}, wanted);
            if (!found || distance < found_distance) {
                found = Pos{x, y};
                found_distance = distance;
            }
        }
    }
    return found;
}

}  // namespace kestrel::battle
