#include "kestrel/battle/path.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include "battle/path_stops.hpp"
#include "battle/scratch_parts.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kNoTile = std::numeric_limits<std::size_t>::max();
constexpr std::int32_t kNotLookedUp = -2;
constexpr std::int32_t kImpassable = -1;

// Open-queue entry: cost, then push number, then tile, so equal costs leave in push order.
using Entry = std::tuple<std::int32_t, std::uint32_t, std::size_t>;

// What a search knows of one tile; it holds for the search whose number `stamp` has. The fields of a
// tile lie together, since a search that looks at a tile reads most of them.
struct TileEntry {
    std::size_t prev;
    std::uint32_t stamp;
    std::int32_t best;
    std::int32_t enter;
    std::int8_t stop;
};

}  // namespace

// The per-tile table of a search, kept in the battle's scratch so that a search refills it instead of
// allocating it anew. A tile's entry from another search is taken as unreached, and a search touches only
// the tiles it looks at.
struct detail::PathTables {
    std::vector<TileEntry> tiles;
    std::uint32_t search = 0;
    std::vector<std::size_t> visited;
    std::vector<Entry> open;
    std::vector<std::vector<std::size_t>> by_cost;  // the queue of a search with few move points
    std::vector<std::pair<const pack::TerrainDef*, std::int32_t>> terrain_costs;
    std::vector<std::size_t> treasures;  // tiles of the treasures that stop the mover
    std::vector<std::uint8_t> foe;       // per unit of the state: whether it opposes the mover
};

void detail::PartDeleter::operator()(PathTables* p) const {
    delete p;
}

namespace {

using detail::PathTables;

// Past this many terrains on one board the costs are looked up tile by tile.
constexpr std::size_t kKnownTerrains = 16;

constexpr std::int8_t kStopUnknown = -1;

struct Search {
    const Board& board;
    std::size_t cells;
    PathTables& tables;

    Search(const Board& b, PathTables& t) : board(b), cells(b.occupants.size()), tables(t) {}

    // Starts a search of a unit of `side`: no tile reached, none looked up.
    void reset(const BattleState& s, const load::LoadedPack& pack, Side side) {
        if (tables.tiles.size() < cells) {
            tables.tiles.assign(cells, TileEntry{});
            tables.search = 0;
        }
        if (++tables.search == 0) {
            for (TileEntry& t : tables.tiles)
                t.stamp = 0;
            tables.search = 1;
        }
        tables.terrain_costs.clear();
        tables.treasures.clear();
        // The camps are looked up once per search rather than at every tile next to a unit.
        tables.foe.resize(s.units.size());
        for (std::size_t i = 0; i < s.units.size(); ++i)
            tables.foe[i] = same_camp(s.units[i].side, side) ? 0 : 1;
        if (side != Side::Player) return;
        auto battle = pack.battles.find(s.battle_id);
        if (battle == pack.battles.end()) return;
        const auto& treasures = battle->second.treasures;
        for (std::size_t i = 0; i < treasures.size(); ++i) {
            const bool taken = i < s.treasures_taken.size() && s.treasures_taken[i];
            const Pos p = treasures[i].pos;
            if (!taken && board.inside(p.x, p.y)) tables.treasures.push_back(board.index(p.x, p.y));
        }
    }

    // Whether a unit of the other camp stands on the tile.
    bool opposing(std::optional<std::uint64_t> occupant) const {
        return occupant && *occupant < tables.foe.size() && tables.foe[*occupant] != 0;
    }

    void touch(std::size_t i) {
        TileEntry& t = tables.tiles[i];
        if (t.stamp == tables.search) return;
        t = {kNoTile, tables.search, kUnreached, kNotLookedUp, kStopUnknown};
    }

    std::int32_t best(std::size_t i) const {
        const TileEntry& t = tables.tiles[i];
        return t.stamp == tables.search ? t.best : kUnreached;
    }
    std::size_t prev(std::size_t i) const {
        const TileEntry& t = tables.tiles[i];
        return t.stamp == tables.search ? t.prev : kNoTile;
    }
    void reach(std::size_t i, std::int32_t cost, std::size_t from) {
        touch(i);
        tables.tiles[i].best = cost;
        tables.tiles[i].prev = from;
    }

    std::int32_t entry_cost(std::size_t i, std::string_view move_type) {
        touch(i);
        std::int32_t& enter = tables.tiles[i].enter;
        if (enter != kNotLookedUp) return enter;
        const pack::TerrainDef* terrain = i < board.terrain.size() ? board.terrain[i] : nullptr;
        enter = terrain_cost(terrain, move_type);
        return enter;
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

    // Whether a move ends on the tile: next to an opposing unit, or for the player's side on an untaken
    // treasure. Worked out for the tiles the search takes only.
    bool stops(std::size_t i) {
        touch(i);
        std::int8_t& known = tables.tiles[i].stop;
        if (known == kStopUnknown) {
            const Pos p = pos_of(i);
            const Pos around[4] = {{p.x, p.y - 1}, {p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}};
            bool stop =
                std::find(tables.treasures.begin(), tables.treasures.end(), i) != tables.treasures.end();
            for (const Pos n : around) {
                if (stop) break;
                stop = board.inside(n.x, n.y) && opposing(board.occupants[board.index(n.x, n.y)]);
            }
            known = stop ? 1 : 0;
        }
        return known == 1;
    }

    Pos pos_of(std::size_t i) const {
        const auto w = static_cast<std::size_t>(board.width);
        return {static_cast<std::int32_t>(i % w), static_cast<std::int32_t>(i / w)};
    }
};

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

// Past this many move points the search's queue is a heap.
constexpr std::int32_t kMaxListedBudget = 256;

// The least-cost search of `reachable_tiles` into the search's tables: every tile taken from the queue is
// in `visited`, with its cost in `best` and the tile it was entered from in `prev`. False when the search
// finds nothing at all (a start off the board, a unit the state lacks, a class the pack lacks). With
// `until` the search ends once it takes that tile: the tiles on its way were all taken before it, and a
// tile taken is never improved on, so its cost and path are the whole search's.
bool search_moves(Search& s, const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                  std::int32_t x, std::int32_t y, std::int32_t budget, std::size_t until = kNoTile) {
    const Board& board = s.board;
    if (!board.inside(x, y) || unit >= state.units.size()) return false;
    const Unit& mover = state.units[unit];
    auto cls = pack.classes.find(mover.class_);
    if (cls == pack.classes.end()) return false;
    const std::string_view move_type = cls->second.move_type;
    if (board.index(x, y) >= s.cells) return false;
    s.reset(state, pack, mover.side);

    const std::size_t start = board.index(x, y);
    auto& open = s.tables.open;
    open.clear();
    const std::greater<> later;
    std::uint32_t pushes = 0;
    std::vector<std::size_t>& visited = s.tables.visited;
    visited.clear();
    s.reach(start, 0, kNoTile);

    // Takes the tile from the queue at its cost; false when the search ends there.
    const auto take = [&](std::size_t tile, std::int32_t cost, auto&& push) {
        if (s.best(tile) < cost) return true;
        visited.push_back(tile);
        if (tile == until) return false;
        if (tile != start && s.stops(tile)) return true;
        const Pos p = s.pos_of(tile);
        const Pos around[4] = {{p.x, p.y - 1}, {p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}};
        for (const Pos n : around) {
            if (!board.inside(n.x, n.y)) continue;
            const std::size_t ni = board.index(n.x, n.y);
            const auto occupant = board.occupants[ni];
            if (occupant != unit && s.opposing(occupant)) continue;
            const std::int32_t enter = s.entry_cost(ni, move_type);
            if (enter == kImpassable) continue;
            const std::int64_t next = std::int64_t{cost} + enter;
            if (next > budget || next >= s.best(ni)) continue;
            s.reach(ni, static_cast<std::int32_t>(next), tile);
            push(static_cast<std::int32_t>(next), ni);
        }
        return true;
    };

    // With few move points the queue is a list per cost, each in push order: tiles leave by cost, then
    // in the order they were pushed, as from the heap.
    if (budget <= kMaxListedBudget) {
        auto& lists = s.tables.by_cost;
        const auto costs = static_cast<std::size_t>(budget) + 1;
        if (lists.size() < costs) lists.resize(costs);
        for (std::size_t c = 0; c < costs; ++c)
            lists[c].clear();
        const auto push = [&](std::int32_t cost, std::size_t tile) {
            lists[static_cast<std::size_t>(cost)].push_back(tile);
        };
        lists[0].push_back(start);
        for (std::size_t c = 0; c < costs; ++c) {
            // A tile entered at no cost joins the list being walked.
            for (std::size_t i = 0; i < lists[c].size(); ++i) {
                if (!take(lists[c][i], static_cast<std::int32_t>(c), push)) return true;
            }
        }
        return true;
    }
    const auto push = [&](std::int32_t cost, std::size_t tile) {
        open.emplace_back(cost, pushes++, tile);
        std::push_heap(open.begin(), open.end(), later);
    };
    open.emplace_back(0, pushes++, start);
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const auto [cost, seq, tile] = open.back();
        open.pop_back();
        if (!take(tile, cost, push)) break;
    }
    return true;
}

}  // namespace

MoveRange reachable_tiles(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                          std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                          Scratch& scratch) {
    scratch.use(pack);
    MoveRange range{Pos{x, y}, {}, {}};
    Search s(board, detail::part(scratch.parts().path));
    if (!search_moves(s, state, pack, unit, x, y, budget)) return range;

    // Each tile is visited once, so the order of filling does not matter: in key order every insertion
    // lands at the end of its map.
    std::vector<std::pair<Pos, std::size_t>> keyed;
    keyed.reserve(s.tables.visited.size());
    for (const std::size_t tile : s.tables.visited)
        keyed.emplace_back(s.pos_of(tile), tile);
    std::sort(keyed.begin(), keyed.end());
    for (const auto& [pos, tile] : keyed) {
        MoveStep step{std::nullopt, s.best(tile)};
        if (s.prev(tile) != kNoTile) step.prev = s.pos_of(s.prev(tile));
        const auto occupant = board.occupants[tile];
        auto& into = occupant && *occupant != unit ? range.passes : range.stops;
        into.emplace_hint(into.end(), pos, step);
    }
    return range;
}

MoveRange reachable_tiles(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                          std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget) {
    Scratch fresh;
    return reachable_tiles(state, pack, board, unit, x, y, budget, fresh);
}

void reachable_stops(const BattleState& state, const load::LoadedPack& pack, const Board& board,
                     std::uint64_t unit, std::int32_t x, std::int32_t y, std::int32_t budget,
                     std::vector<Pos>& out, Scratch& scratch) {
    scratch.use(pack);
    out.clear();
    Search s(board, detail::part(scratch.parts().path));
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
                                                std::uint64_t unit, Pos to, Scratch& scratch) {
    scratch.use(pack);
    if (unit >= state.units.size()) return std::nullopt;
    const Unit& u = state.units[unit];
    if (!u.active()) return std::nullopt;
    if (u.side == state.phase && (u.moved || u.acted)) return std::nullopt;
    // Every move command asks for its path, so the board is kept in the scratch and refilled at the cost
    // of the units; only this function touches it and nothing it calls comes back here.
    const Board& board = detail::kept_boards(scratch).moves.refill(state, pack);
    const std::int32_t budget = u.has_status() ? 0 : move_points(state, pack, unit);
    // A stop: a tile the search took and no other unit stands on.
    if (!board.inside(to.x, to.y)) return std::nullopt;
    const std::size_t target = board.index(to.x, to.y);
    Search s(board, detail::part(scratch.parts().path));
    if (!search_moves(s, state, pack, unit, u.pos.x, u.pos.y, budget, target)) return std::nullopt;
    if (target >= s.cells || s.best(target) == kUnreached) return std::nullopt;
    const auto occupant = board.occupants[target];
    if (occupant && *occupant != unit) return std::nullopt;
    std::vector<Pos> path;
    for (std::size_t at = target; at != kNoTile; at = s.prev(at))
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
