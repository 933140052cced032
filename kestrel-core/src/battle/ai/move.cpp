#include "kestrel/battle/ai/move.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "battle/scratch_parts.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle::ai {

namespace {

constexpr std::int16_t kImpassable = -1;

// The cost of each of the pack's terrains for the acting unit's move type, looked up once per query
// instead of once per tile.
class Passability {
  public:
    explicit Passability(const AiContext& cx)
        : cx_(cx), move_type_(class_of(cx.pack, cx.unit).move_type), terrain_(cx.pack.terrain) {
        costs_.reserve(terrain_.size());
        for (const auto& t : terrain_)
            costs_.push_back(lookup(t));
    }

    // The tile's cost, or `kImpassable`; the tile index must lie inside the board.
    std::int16_t cost(std::size_t tile) const {
        const auto& terrain = cx_.board.terrain;
        const pack::TerrainDef* t = tile < terrain.size() ? terrain[tile] : nullptr;
        if (t == nullptr) return kImpassable;
        // A board built by hand may point at terrain outside the pack's list.
        if (in_pack(t)) return costs_[static_cast<std::size_t>(t - terrain_.data())];
        return lookup(*t);
    }

    bool in_pack(const pack::TerrainDef* t) const {
        const std::less<const pack::TerrainDef*> before;
        return !terrain_.empty() && !before(t, terrain_.data()) &&
               before(t, terrain_.data() + terrain_.size());
    }

    // The cost of each of the pack's terrains.
    const std::vector<std::int16_t>& by_terrain() const { return costs_; }

    bool passable(Pos p) const {
        return cx_.board.inside(p.x, p.y) && cost(cx_.board.index(p.x, p.y)) != kImpassable;
    }

  private:
    std::int16_t lookup(const pack::TerrainDef& t) const {
        const auto it = t.cost.find(move_type_);
        return it == t.cost.end() ? kImpassable : static_cast<std::int16_t>(it->second);
    }

    const AiContext& cx_;
    const std::string& move_type_;
    const std::vector<pack::TerrainDef>& terrain_;
    std::vector<std::int16_t> costs_;
};

std::int64_t nearest(std::span<const Pos> targets, Pos p) {
    if (targets.empty()) return 0;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const Pos t : targets)
        best = std::min(best, manhattan(p, t));
    return best;
}

// The danger at a tile held to 0..hp; hp below 0 holds it to 0.
std::int64_t clamped_danger(const AiContext& cx, Pos p) {
    return std::min(std::max<std::int64_t>(cx.danger_at(p), 0), std::max<std::int64_t>(cx.unit.hp, 0));
}

// Smaller is better: distance, danger, the better defence first, staying put, x, y.
using StepKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, bool, std::int32_t, std::int32_t>;

StepKey ai_step_key(const AiContext& cx, std::int64_t distance, Pos p) {
    const auto* terrain = cx.board.terrain_at(p.x, p.y);
    const std::int64_t defense = terrain == nullptr ? 0 : terrain->defense;
    return {distance, clamped_danger(cx, p), -defense, p != cx.unit.pos, p.x, p.y};
}

}  // namespace

namespace {

// The costs of the last few boards of a scratch, with what they were worked out from: the terrain of
// every tile and the move type's cost of each of the pack's terrains (the pack is the scratch's). A board
// of the pack's own terrain that matches both has the same costs; one with other terrain is never kept.
struct KeptCosts {
    std::vector<const pack::TerrainDef*> terrain;
    std::vector<std::int16_t> by_terrain;
    std::vector<std::int16_t> cost;
};
constexpr std::size_t kKeptCosts = 4;

// The cost of leaving each tile of the board toward a goal, `kImpassable` where it cannot be entered.
void fill_costs(const AiContext& cx, std::vector<std::int16_t>& cost, std::vector<KeptCosts>& kept,
                std::size_t& next) {
    const Passability pass(cx);
    const auto& terrain = cx.board.terrain;
    for (const KeptCosts& k : kept) {
        if (k.cost.size() == cost.size() && k.by_terrain == pass.by_terrain() && k.terrain == terrain) {
            std::copy(k.cost.begin(), k.cost.end(), cost.begin());
            return;
        }
    }
    bool own_terrain = true;
    for (std::size_t i = 0; i < cost.size(); ++i) {
        cost[i] = pass.cost(i);
        const pack::TerrainDef* t = i < terrain.size() ? terrain[i] : nullptr;
        own_terrain = own_terrain && (t == nullptr || pass.in_pack(t));
    }
    if (!own_terrain) return;
    KeptCosts entry{terrain, pass.by_terrain(), cost};
    if (kept.size() < kKeptCosts) {
        kept.push_back(std::move(entry));
    } else {
        kept[next] = std::move(entry);
        next = (next + 1) % kKeptCosts;
    }
}

// The largest tile cost the bucket queue takes; a pack with dearer terrain uses the binary heap.
constexpr std::int32_t kMaxBucketCost = 64;

// One tile waiting in a bucket of the travel-cost search, and the entry after it in that bucket.
struct BucketEntry {
    std::uint32_t tile;
    std::uint32_t next;
};

// Buffers of the searches, kept in the scratch so that a search allocates nothing but its result.
struct DistanceScratch {
    std::vector<std::int16_t> cost;
    std::vector<std::uint8_t> goal;
    std::vector<std::uint64_t> heap;
    std::vector<std::uint32_t> bucket_heads;
    std::vector<BucketEntry> bucket_entries;
    std::vector<std::size_t> goal_tiles;
    std::vector<std::int16_t> padded_cost;
    std::vector<std::int32_t> padded_dist;
    std::vector<std::uint8_t> padded_wanted;  // all 0 between searches
};

// The search on a board of `w` x `h` tiles with `cost` per tile, from the goals. Leaving a tile costs
// the same toward each neighbour, so the search queues tiles rather than moves: a tile reached at
// distance d is queued to let its neighbours in at d plus its cost, and a neighbour let in first has its
// distance then, since the queue is taken in order of distance. Each tile is reached once and queued
// once. The queue is a ring of buckets, one per distance, as deep as the dearest tile; each bucket is a
// list threaded through one array of entries: the distances found do not depend on the order in which
// the tiles of one bucket are taken. With `wanted` tiles the search stops once it has reached them all,
// or with `nearest` once it has reached every tile as near as the nearest of them; it returns whether it
// ran to the end. Tiles it did not reach are left at `kNoRoute`; every tile no farther than `reach` was
// reached.
bool search_buckets(std::size_t w, std::size_t h, const std::vector<std::int16_t>& cost,
                    const std::vector<std::size_t>& goals, std::int32_t dearest,
                    std::span<const std::size_t> wanted, bool nearest, std::vector<std::int32_t>& dist,
                    std::int64_t& reach, DistanceScratch& scratch) {
    // The search runs on the board with a border of impassable tiles around it, so that a tile's four
    // neighbours need no bounds checks and no division finds its row.
    const std::size_t pw = w + 2;
    const std::size_t cells = pw * (h + 2);
    // A tile that cannot be entered holds the distance -1, which no route improves on, so that entering
    // a neighbour asks its distance alone.
    constexpr std::int32_t kWall = -1;
    auto& pcost = scratch.padded_cost;
    auto& pdist = scratch.padded_dist;
    pcost.assign(cells, kImpassable);
    pdist.assign(cells, kWall);
    for (std::size_t y = 0; y < h; ++y) {
        const std::int16_t* from = cost.data() + y * w;
        std::copy_n(from, w, pcost.data() + 1 + (y + 1) * pw);
        std::int32_t* row = pdist.data() + 1 + (y + 1) * pw;
        for (std::size_t x = 0; x < w; ++x)
            row[x] = from[x] == kImpassable ? kWall : kNoRoute;
    }
    // The ring holds as many buckets as the dearest tile needs, rounded up so that a mask finds one.
    const std::size_t ring = std::bit_ceil(static_cast<std::size_t>(dearest) + 1);
    const std::size_t mask = ring - 1;
    constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
    auto& heads = scratch.bucket_heads;
    heads.assign(ring, kEnd);
    auto& entries = scratch.bucket_entries;
    entries.resize(w * h + std::min(goals.size(), w * h));
    std::uint32_t* const head = heads.data();
    BucketEntry* const entry = entries.data();
    std::uint32_t used = 0;
    std::size_t waiting = 0;
    const std::int16_t* const pc = pcost.data();
    std::int32_t* const pd = pdist.data();
    const auto push = [&](std::size_t t, std::int64_t d) {
        // A goal costs nothing to leave; the others their tile's cost.
        const std::size_t bucket = static_cast<std::size_t>(d + std::max<std::int16_t>(pc[t], 0)) & mask;
        entry[used] = {static_cast<std::uint32_t>(t), head[bucket]};
        head[bucket] = used++;
        ++waiting;
    };
    for (const std::size_t i : goals) {
        const std::size_t t = i % w + 1 + (i / w + 1) * pw;
        if (pdist[t] == 0) continue;
        // An impassable goal still lets its neighbours in.
        pcost[t] = 0;
        pdist[t] = 0;
        push(t, 0);
    }
    // The wanted tiles still to be reached, marked on the padded board; the marks are cleared as they go.
    auto& mark = scratch.padded_wanted;
    if (mark.size() < cells) mark.resize(cells, 0);
    std::size_t missing = 0;
    // Whether a wanted tile has been reached; a wanted goal is as near as a tile can be.
    bool found = false;
    for (const std::size_t i : wanted) {
        const std::size_t t = i % w + 1 + (i / w + 1) * pw;
        found = found || pd[t] == 0;
        if (mark[t] != 0) continue;
        mark[t] = 1;
        if (pd[t] != 0) ++missing;
    }
    for (const std::size_t i : goals)
        mark[i % w + 1 + (i / w + 1) * pw] = 0;
    // A tile at distance d is let in while the bucket of d is walked: once it is done, so are they all.
    reach = -1;
    const auto walk = [&]<bool kWanted>() {
        for (std::int64_t d = 0; waiting > 0; ++d) {
            const std::size_t bucket = static_cast<std::size_t>(d) & mask;
            // A tile of cost 0 adds to the bucket being walked.
            while (head[bucket] != kEnd) {
                const BucketEntry e = entry[head[bucket]];
                head[bucket] = e.next;
                --waiting;
                const std::size_t t = e.tile;
                const std::size_t around[4] = {t - pw, t + pw, t - 1, t + 1};
                for (const std::size_t nb : around) {
                    if (pd[nb] != kNoRoute) continue;
                    pd[nb] = static_cast<std::int32_t>(d);
                    push(nb, d);
                    if constexpr (kWanted) {
                        if (mark[nb] != 0) {
                            mark[nb] = 0;
                            found = true;
                            if (--missing == 0) return false;
                        }
                    }
                }
            }
            reach = d;
            if (kWanted && nearest && found) return false;
        }
        return true;
    };
    bool whole = true;
    if (missing > 0) {
        whole = walk.template operator()<true>();
        // Wanted tiles never reached are unmarked for the next search.
        for (const std::size_t i : wanted)
            mark[i % w + 1 + (i / w + 1) * pw] = 0;
    } else {
        walk.template operator()<false>();
    }
    for (std::size_t y = 0; y < h; ++y) {
        const std::int32_t* row = pd + 1 + (y + 1) * pw;
        std::int32_t* out = dist.data() + y * w;
        for (std::size_t x = 0; x < w; ++x)
            out[x] = row[x] == kWall ? kNoRoute : row[x];
    }
    return whole;
}

// The same search with a binary heap, for any tile cost.
void search_heap(std::size_t w, std::size_t h, const std::vector<std::int16_t>& cost,
                 const std::vector<std::uint8_t>& goal, std::vector<std::int32_t>& dist,
                 std::vector<std::uint64_t>& heap) {
    // Entries (distance, tile index) packed into one number that orders the same way.
    const auto entry = [](std::int32_t d, std::size_t t) {
        return (static_cast<std::uint64_t>(d) << 32) | static_cast<std::uint64_t>(t);
    };
    heap.clear();
    const std::greater<std::uint64_t> later;
    for (std::size_t i = 0; i < dist.size(); ++i)
        if (goal[i] != 0) heap.push_back(entry(0, i));
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::uint64_t top = heap.back();
        heap.pop_back();
        const std::size_t t = static_cast<std::uint32_t>(top);
        std::int32_t c = static_cast<std::int32_t>(top >> 32);
        if (dist[t] < c) continue;
        if (goal[t] == 0 && cost[t] != kImpassable)
            c = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{c} + cost[t], kNoRoute));
        const std::size_t x = t % w;
        const std::size_t y = t / w;
        const auto reach = [&](std::size_t nb) {
            if (cost[nb] == kImpassable || c >= dist[nb]) return;
            dist[nb] = c;
            heap.push_back(entry(c, nb));
            std::push_heap(heap.begin(), heap.end(), later);
        };
        if (y > 0) reach(t - w);
        if (y + 1 < h) reach(t + w);
        if (x > 0) reach(t - 1);
        if (x + 1 < w) reach(t + 1);
    }
}

// The kept costs of a scratch: the last few, and the entry the next replaces once they are that many.
struct KeptCostList {
    std::vector<KeptCosts> entries;
    std::size_t next = 0;
};

// The map toward the goals, searched as far as the wanted tiles need (all of it without any); `whole`
// tells whether it was searched to the end. A map searched part of the way holds the distance of each
// tile it reached and `kNoRoute` elsewhere. The costs are in `scratch` already when `costs_filled`, else
// they are filled there from `kept`.
std::vector<std::int32_t> distance_map_with(const AiContext& cx, std::span<const Pos> goals,
                                            DistanceScratch& scratch, bool costs_filled, KeptCostList& kept,
                                            std::span<const std::size_t> wanted, bool nearest, bool& whole,
                                            std::int64_t& reach) {
    const Board& b = cx.board;
    const std::size_t n =
        static_cast<std::size_t>(std::max(b.width, 0)) * static_cast<std::size_t>(std::max(b.height, 0));
    std::vector<std::int32_t> dist(n, kNoRoute);
    whole = true;
    reach = -1;
    if (n == 0) return dist;

    // What leaving a tile toward a goal costs (nothing from a goal), `kImpassable` where it cannot be
    // entered; goals are entered by nobody, so they keep their flag in `goal` alone.
    auto& cost = scratch.cost;
    if (!costs_filled) {
        cost.resize(n);
        fill_costs(cx, cost, kept.entries, kept.next);
    }
    scratch.goal_tiles.clear();
    for (const Pos g : goals) {
        if (!b.inside(g.x, g.y)) continue;
        const auto i = b.index(g.x, g.y);
        dist[i] = 0;
        scratch.goal_tiles.push_back(i);
    }
    std::int32_t dearest = 0;
    for (const std::int16_t c : cost)
        dearest = std::max<std::int32_t>(dearest, c);

    const auto w = static_cast<std::size_t>(b.width);
    const auto h = static_cast<std::size_t>(b.height);
    // The bucket ring needs every distance to stay below `kNoRoute`, which the heap's clamp guards,
    // and its entries are numbered in 32 bits.
    const bool small = static_cast<std::int64_t>(n) * dearest < kNoRoute / 2 && n < (std::size_t{1} << 29);
    if (dearest <= kMaxBucketCost && small) {
        whole =
            search_buckets(w, h, cost, scratch.goal_tiles, dearest, wanted, nearest, dist, reach, scratch);
    } else {
        auto& goal = scratch.goal;
        goal.assign(n, 0);
        for (const std::size_t i : scratch.goal_tiles)
            goal[i] = 1;
        search_heap(w, h, cost, goal, dist, scratch.heap);
    }
    return dist;
}

// The maps of the last few searches of a scratch. The map depends only on the cost of each tile
// for the unit's move type and on the goals, so a search with both equal gives the kept map: the
// units of a phase walking toward the same foes share one. Nothing else needs invalidating. A map
// searched part of the way answers for the tiles it reached.
struct KeptDistance {
    std::int32_t width = 0;
    std::vector<std::int16_t> cost;
    std::vector<Pos> goals;
    std::vector<std::int32_t> map;
    bool whole = true;
    std::int64_t reach = -1;  // of a map searched part of the way: every tile this near was reached
};
constexpr std::size_t kKeptDistances = 8;

}  // namespace

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

struct detail::AiMoveTables {
    ai::KeptCostList costs;
    ai::DistanceScratch search;
    std::vector<ai::KeptDistance> distances;
    std::size_t next_distance = 0;  // the same for the maps
};

void detail::PartDeleter::operator()(AiMoveTables* p) const {
    delete p;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

battle::detail::AiMoveTables& move_tables(Scratch& scratch) {
    return battle::detail::part(scratch.parts().move);
}

}  // namespace

std::vector<std::int32_t> ai_distance_map(const AiContext& cx, std::span<const Pos> goals) {
    bool whole = true;
    std::int64_t reach = 0;
    battle::detail::AiMoveTables& tables = move_tables(cx.scratch);
    return distance_map_with(cx, goals, tables.search, false, tables.costs, {}, false, whole, reach);
}

namespace {

// `ai_distance_map` as far as the tiles of `wanted` need: its values there are the whole map's, the
// others may be `kNoRoute` instead. With `nearest` only the nearest of the wanted tiles need theirs: the
// others may be `kNoRoute` too, being farther. A kept map is reused when the same search ran before in
// the scratch.
std::vector<std::int32_t> kept_distance_map(const AiContext& cx, std::span<const Pos> goals,
                                            std::span<const Pos> wanted, bool nearest) {
    battle::detail::AiMoveTables& tables = move_tables(cx.scratch);
    std::vector<KeptDistance>& kept = tables.distances;
    std::size_t& next = tables.next_distance;
    DistanceScratch& scratch = tables.search;
    const Board& b = cx.board;
    const std::size_t n =
        static_cast<std::size_t>(std::max(b.width, 0)) * static_cast<std::size_t>(std::max(b.height, 0));
    scratch.cost.resize(n);
    fill_costs(cx, scratch.cost, tables.costs.entries, tables.costs.next);
    std::vector<std::size_t> wanted_tiles;
    for (const Pos p : wanted) {
        if (b.inside(p.x, p.y)) wanted_tiles.push_back(b.index(p.x, p.y));
    }
    KeptDistance* same = nullptr;
    for (KeptDistance& k : kept) {
        if (k.width != b.width || !std::ranges::equal(k.goals, goals) || k.cost != scratch.cost) continue;
        const bool holds = std::all_of(wanted_tiles.begin(), wanted_tiles.end(),
                                       [&](std::size_t i) { return k.map[i] != kNoRoute; });
        if (k.whole || holds) return k.map;
        // Every tile as near as the nearest wanted one was reached when that one is within the reach.
        if (nearest) {
            std::int64_t least = kNoRoute;
            for (const std::size_t i : wanted_tiles)
                least = std::min<std::int64_t>(least, k.map[i]);
            if (least <= k.reach) return k.map;
        }
        same = &k;
    }
    // Goals searched toward before are likely to be again, from elsewhere: their map is made whole.
    if (same != nullptr) wanted_tiles.clear();
    bool whole = true;
    std::int64_t reach = -1;
    auto map = distance_map_with(cx, goals, scratch, true, tables.costs, wanted_tiles, nearest, whole, reach);
    KeptDistance entry{b.width, scratch.cost, std::vector<Pos>(goals.begin(), goals.end()),
                       map,     whole,        reach};
    if (same != nullptr) {
        *same = std::move(entry);
    } else if (kept.size() < kKeptDistances) {
        kept.push_back(std::move(entry));
    } else {
        kept[next] = std::move(entry);
        next = (next + 1) % kKeptDistances;
    }
    return map;
}

}  // namespace

std::int32_t ai_distance_at(const AiContext& cx, std::span<const std::int32_t> map, Pos tile) {
    if (!cx.board.inside(tile.x, tile.y)) return kNoRoute;
    const auto i = cx.board.index(tile.x, tile.y);
    return i < map.size() ? map[i] : kNoRoute;
}

Pos ai_step_toward(const AiContext& cx, std::span<const Pos> goals, std::span<const Pos> candidates) {
    const Unit& u = cx.unit;
    if (candidates.empty()) return u.pos;

    // A unit that must not be lost keeps to the tiles its foes cannot finish it on, if there are any.
    const bool cautious = u.side == Side::Player || u.lord;
    const auto safe = [&](Pos p) { return cx.danger_at(p) < u.hp; };
    const bool only_safe = cautious && std::any_of(candidates.begin(), candidates.end(), safe);
    const auto considered = [&](Pos p) { return !only_safe || safe(p); };

    // Only the nearest of the tiles considered needs its distance: the others lose to it on distance.
    std::vector<Pos> asked;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(asked), considered);
    const auto map = kept_distance_map(cx, goals, asked, true);
    const bool by_map = std::any_of(candidates.begin(), candidates.end(), [&](Pos p) {
        return considered(p) && ai_distance_at(cx, map, p) != kNoRoute;
    });

    std::optional<std::pair<StepKey, Pos>> best;
    for (const Pos p : candidates) {
        if (!considered(p)) continue;
        const std::int64_t distance = by_map ? ai_distance_at(cx, map, p) : nearest(goals, p);
        const auto key = ai_step_key(cx, distance, p);
        if (!best || key < best->first) best.emplace(key, p);
    }
    return best ? best->second : u.pos;
}

bool ai_moves_closer(const AiContext& cx, Pos tile, std::span<const Pos> goals) {
    if (goals.empty() || tile == cx.unit.pos) return false;
    const Pos wanted[2] = {tile, cx.unit.pos};
    const auto map = kept_distance_map(cx, goals, wanted, false);
    return ai_distance_at(cx, map, tile) < ai_distance_at(cx, map, cx.unit.pos);
}

bool AiFleeKey::better_than(const AiFleeKey& other) const {
    return std::make_tuple(-distance, danger, !own, x, y) <
           std::make_tuple(-other.distance, other.danger, !other.own, other.x, other.y);
}

AiFleeKey ai_flee_key(const AiContext& cx, std::span<const Pos> foes, Pos tile) {
    return {nearest(foes, tile), clamped_danger(cx, tile), tile == cx.unit.pos, tile.x, tile.y};
}

bool ai_heals_enough(const AiContext& cx, Pos tile) {
    const auto* terrain = cx.board.terrain_at(tile.x, tile.y);
    return terrain != nullptr && std::int64_t{cx.unit.max_hp} * std::max(terrain->heal_hp, 0) >= 100;
}

bool ai_is_heal_tile(const AiContext& cx, Pos tile, std::int64_t threshold) {
    if (!ai_heals_enough(cx, tile)) return false;
    const Unit& u = cx.unit;
    const std::int64_t d = cx.danger_at(tile);
    return u.lord ? 2 * d < u.hp : d < threshold;
}

std::vector<Pos> ai_heal_tiles(const AiContext& cx) {
    std::vector<Pos> out;
    const Passability pass(cx);
    for (std::int32_t y = 0; y < cx.board.height; ++y) {
        for (std::int32_t x = 0; x < cx.board.width; ++x) {
            const Pos p{x, y};
            if (p == cx.unit.pos || cx.board.occupant_at(x, y) || !pass.passable(p)) continue;
            if (ai_is_heal_tile(cx, p, cx.unit.hp)) out.push_back(p);
        }
    }
    return out;
}

std::vector<Pos> ai_goal_tiles(const AiContext& cx) {
    std::vector<Pos> out;
    const Passability pass(cx);
    const Board& b = cx.board;
    for (const AiZone& zone : cx.zones) {
        if (!zone.goal) continue;
        if (zone.kind == AiZone::Kind::Adjacency) {
            out.insert(out.end(), zone.positions.begin(), zone.positions.end());
            continue;
        }
        std::int64_t x0 = std::int64_t{zone.pos.x} - zone.radius;
        std::int64_t x1 = std::int64_t{zone.pos.x} + zone.radius;
        std::int64_t y0 = std::int64_t{zone.pos.y} - zone.radius;
        std::int64_t y1 = std::int64_t{zone.pos.y} + zone.radius;
        if (zone.to) {
            x0 = std::min(zone.pos.x, zone.to->x);
            x1 = std::max(zone.pos.x, zone.to->x);
            y0 = std::min(zone.pos.y, zone.to->y);
            y1 = std::max(zone.pos.y, zone.to->y);
        }
        // Only tiles of the map can be passable: the box is walked where it overlaps the map.
        x0 = std::max<std::int64_t>(x0, 0);
        y0 = std::max<std::int64_t>(y0, 0);
        x1 = std::min<std::int64_t>(x1, std::int64_t{b.width} - 1);
        y1 = std::min<std::int64_t>(y1, std::int64_t{b.height} - 1);
        for (std::int64_t y = y0; y <= y1; ++y) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                const Pos p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
                if (zone.contains(p) && pass.passable(p)) out.push_back(p);
            }
        }
    }
    return out;
}

std::vector<Pos> ai_foe_positions(const AiContext& cx) {
    std::vector<Pos> out;
    for (const Unit& u : cx.state.units)
        if (u.active() && !same_camp(u.side, cx.unit.side)) out.push_back(u.pos);
    return out;
}

}  // namespace kestrel::battle::ai
