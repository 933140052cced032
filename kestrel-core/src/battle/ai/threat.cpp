#include "battle/ai/threat.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "battle/scratch_parts.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle::ai {

namespace {

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

std::int64_t terrain_factor(const pack::TerrainDef* terrain) {
    return terrain == nullptr ? 100 : std::int64_t{100} - terrain->defense;
}

// A set of map tiles as one bit per tile, each row in whole 64-bit words, so that a whole range is
// added to a set of tiles a row at a time. Only the rows from `lo_` to `hi_` may hold tiles.
class TileBits {
  public:
    TileBits(std::int32_t width, std::int32_t height)
        : width_(std::max(width, 0)),
          height_(std::max(height, 0)),
          words_((static_cast<std::size_t>(width_) + 63) / 64),
          bits_(words_ * static_cast<std::size_t>(height_), 0) {}

    void clear() {
        if (lo_ < hi_) std::fill(row(lo_), row(hi_), 0);
        lo_ = height_;
        hi_ = 0;
    }
    void set(std::int32_t x, std::int32_t y) {
        row(y)[x / 64] |= std::uint64_t{1} << (x % 64);
        lo_ = std::min(lo_, y);
        hi_ = std::max(hi_, y + 1);
    }
    bool test(std::int32_t x, std::int32_t y) const { return (row(y)[x / 64] >> (x % 64)) & 1; }
    bool test(std::size_t tile) const {
        const auto w = static_cast<std::size_t>(width_);
        return w != 0 && tile / w < static_cast<std::size_t>(height_) &&
               test(static_cast<std::int32_t>(tile % w), static_cast<std::int32_t>(tile / w));
    }
    bool same_shape(std::int32_t width, std::int32_t height) const {
        return width_ == std::max(width, 0) && height_ == std::max(height, 0);
    }

    // Calls `f(x, y)` for every tile in `a` and `b` but not yet in this set, and adds those tiles to it.
    template <class F>
    void take_new(const TileBits& a, const TileBits& b, F&& f) {
        const std::int32_t y_lo = std::max(a.lo_, b.lo_);
        const std::int32_t y_hi = std::min(a.hi_, b.hi_);
        for (std::int32_t y = y_lo; y < y_hi; ++y) {
            const std::uint64_t* ra = a.row(y);
            const std::uint64_t* rb = b.row(y);
            std::uint64_t* d = row(y);
            bool any = false;
            for (std::size_t i = 0; i < words_; ++i) {
                const std::uint64_t fresh = ra[i] & rb[i] & ~d[i];
                if (fresh == 0) continue;
                any = true;
                d[i] |= fresh;
                for (std::uint64_t w = fresh; w != 0; w &= w - 1)
                    f(static_cast<std::int32_t>(i * 64 + static_cast<std::size_t>(std::countr_zero(w))), y);
            }
            if (any) {
                lo_ = std::min(lo_, y);
                hi_ = std::max(hi_, y + 1);
            }
        }
    }

    // Adds every tile of `src` moved by (dx, dy) that lands on the map.
    void add_shifted(const TileBits& src, std::int64_t dx, std::int64_t dy) {
        if (dx <= -width_ || dx >= width_ || src.lo_ >= src.hi_) return;
        const auto y_lo = static_cast<std::int32_t>(std::max<std::int64_t>(0, src.lo_ + dy));
        const auto y_hi = static_cast<std::int32_t>(std::min<std::int64_t>(height_, src.hi_ + dy));
        if (y_lo >= y_hi) return;
        lo_ = std::min(lo_, y_lo);
        hi_ = std::max(hi_, y_hi);
        const auto q = static_cast<std::size_t>(std::abs(dx) / 64);
        const auto r = static_cast<unsigned>(std::abs(dx) % 64);
        const std::uint64_t mask = last_mask();
        for (std::int32_t y = y_lo; y < y_hi; ++y) {
            const std::uint64_t* s = src.row(static_cast<std::int32_t>(y - dy));
            std::uint64_t* d = row(y);
            if (words_ == 1) {
                d[0] |= (dx >= 0 ? s[0] << r : s[0] >> r) & mask;
                continue;
            }
            const auto word = [&](std::size_t i) { return i < words_ ? s[i] : std::uint64_t{0}; };
            for (std::size_t i = 0; i < words_; ++i) {
                std::uint64_t v = 0;
                if (dx >= 0) {
                    if (i >= q) {
                        v = word(i - q) << r;
                        if (r != 0 && i >= q + 1) v |= word(i - q - 1) >> (64 - r);
                    }
                } else {
                    v = word(i + q) >> r;
                    if (r != 0) v |= word(i + q + 1) << (64 - r);
                }
                d[i] |= v;
            }
            d[words_ - 1] &= mask;
        }
    }

    // Calls `f(x, y)` for every tile of the set, row by row.
    template <class F>
    void for_each(F&& f) const {
        for (std::int32_t y = lo_; y < hi_; ++y) {
            const std::uint64_t* r = row(y);
            for (std::size_t i = 0; i < words_; ++i) {
                for (std::uint64_t w = r[i]; w != 0; w &= w - 1)
                    f(static_cast<std::int32_t>(i * 64 + static_cast<std::size_t>(std::countr_zero(w))), y);
            }
        }
    }

  private:
    std::uint64_t* row(std::int32_t y) { return bits_.data() + static_cast<std::size_t>(y) * words_; }
    const std::uint64_t* row(std::int32_t y) const {
        return bits_.data() + static_cast<std::size_t>(y) * words_;
    }
    std::uint64_t last_mask() const {
        const auto used = static_cast<unsigned>(width_ % 64);
        return used == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
    }

    std::int32_t width_;
    std::int32_t height_;
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
    std::int32_t lo_ = 0;
    std::int32_t hi_ = 0;
};

// Calls `f(tile)` for each tile of the board that the foes may count on being free by their phase.
template <class F>
void each_freed_tile(const BattleState& state, std::uint64_t self, const Board& board, F&& f) {
    const Unit& me = state.units[self];
    const auto free_tile = [&](Pos p) {
        if (board.inside(p.x, p.y)) f(board.index(p.x, p.y));
    };
    free_tile(me.pos);
    if ((me.side != Side::Player && !me.lord) || state.outcome) return;
    for (const Unit& u : state.units) {
        if (u.active() && u.side == me.side && u.side == state.phase && !u.acted && !u.moved)
            free_tile(u.pos);
    }
}

bool excluded_foe(const Unit& foe) {
    if (foe.side != Side::Player && foe.ai == AiMode::March) return true;
    return std::any_of(foe.statuses.begin(), foe.statuses.end(),
                       [](const ActiveStatus& s) { return s.turns >= 2 && s.turns <= 254; });
}

std::int16_t entry_cost(const pack::TerrainDef* t, std::string_view move_type) {
    if (t == nullptr) return -1;
    const auto c = t->cost.find(move_type);
    return c == t->cost.end() ? std::int16_t{-1} : static_cast<std::int16_t>(c->second);
}

bool damaging(const pack::StrategyDef& s) {
    return s.target == pack::TargetSide::Enemy &&
           std::any_of(s.effects.begin(), s.effects.end(), [](const variant::Effect& e) {
               return std::holds_alternative<variant::Effect::Damage>(e.value);
           });
}

// Past this many move points a foe's search queues its tiles in a heap.
constexpr std::int64_t kMaxListedBudget = 256;

// A search's tables, kept in the scratch from one plan to the next: a tile's cost is read only where its
// mark is the search's own, so no search clears them. Each search uses them from start to end alone.
struct FoeSearchTables {
    std::vector<std::int32_t> best;
    std::vector<std::uint32_t> seen;
    std::uint32_t stamp = 0;
    std::vector<std::pair<std::int32_t, std::size_t>> open;  // the heap
    std::vector<std::vector<std::size_t>> by_cost;           // or a list per cost

    // Starts a search over `cells` tiles.
    void start(std::size_t cells) {
        if (seen.size() != cells || stamp == std::numeric_limits<std::uint32_t>::max()) {
            best.assign(cells, 0);
            seen.assign(cells, 0);
            stamp = 0;
        }
        ++stamp;
    }
};

// The tiles the foes can end their moves on: the search of the movement rules, run for many foes of one
// camp over one board, so the tiles their moves end next to and the entry costs of each move type are
// worked out once.
class FoeMoves {
  public:
    FoeMoves(const BattleState& state, const load::LoadedPack& pack, const Board& board,
             FoeSearchTables& tables)
        : state_(state), pack_(pack), board_(board), cells_(board.occupants.size()), tables_(tables) {}

    // The stops of the foe's search with `budget` move points from its own tile, as tile indices; none
    // without its class. Every tile the search takes from its queue goes into `taken`.
    const std::vector<std::size_t>& stops(const Unit& foe, const pack::ClassDef* cls, std::int64_t budget,
                                          TileBits& taken) {
        out_.clear();
        if (!board_.inside(foe.pos.x, foe.pos.y) || cls == nullptr) return out_;
        const std::vector<std::int16_t>& enter = entry_costs(cls->move_type);
        const std::vector<bool>& stop = stops_for(foe.side);
        FoeSearchTables& t = tables_;
        t.start(cells_);
        const std::size_t start = board_.index(foe.pos.x, foe.pos.y);
        const auto w = static_cast<std::size_t>(board_.width);
        // Takes the tile from the queue at its cost, and queues its neighbours with `push`.
        const auto take = [&](std::size_t tile, std::int32_t cost, auto&& push) {
            if (t.best[tile] < cost) return;
            const auto x = static_cast<std::int32_t>(tile % w);
            const auto y = static_cast<std::int32_t>(tile / w);
            taken.set(x, y);
            const auto occupant = board_.occupants[tile];
            if (!occupant || *occupant == foe.id) out_.push_back(tile);
            if (tile != start && stop[tile]) return;
            const Pos around[4] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
            for (const Pos n : around) {
                if (!board_.inside(n.x, n.y)) continue;
                const std::size_t ni = board_.index(n.x, n.y);
                if (enter[ni] < 0 || blocks(foe, board_.occupants[ni])) continue;
                const std::int64_t next = std::int64_t{cost} + enter[ni];
                if (next > budget || (t.seen[ni] == t.stamp && next >= t.best[ni])) continue;
                t.seen[ni] = t.stamp;
                t.best[ni] = static_cast<std::int32_t>(next);
                push(static_cast<std::int32_t>(next), ni);
            }
        };
        t.seen[start] = t.stamp;
        t.best[start] = 0;
        // The stops are a set: the order tiles leave the queue in, among those of one cost, plays no part.
        if (budget <= kMaxListedBudget) {
            const auto costs = static_cast<std::size_t>(std::max<std::int64_t>(budget, 0)) + 1;
            if (t.by_cost.size() < costs) t.by_cost.resize(costs);
            for (std::size_t c = 0; c < costs; ++c)
                t.by_cost[c].clear();
            const auto push = [&](std::int32_t cost, std::size_t tile) {
                t.by_cost[static_cast<std::size_t>(cost)].push_back(tile);
            };
            t.by_cost[0].push_back(start);
            for (std::size_t c = 0; c < costs; ++c) {
                // A tile entered at no cost joins the list being walked.
                for (std::size_t i = 0; i < t.by_cost[c].size(); ++i)
                    take(t.by_cost[c][i], static_cast<std::int32_t>(c), push);
            }
            return out_;
        }
        const std::greater<> later;
        const auto push = [&](std::int32_t cost, std::size_t tile) {
            t.open.emplace_back(cost, tile);
            std::push_heap(t.open.begin(), t.open.end(), later);
        };
        t.open.clear();
        t.open.emplace_back(0, start);
        while (!t.open.empty()) {
            std::pop_heap(t.open.begin(), t.open.end(), later);
            const auto [cost, tile] = t.open.back();
            t.open.pop_back();
            take(tile, cost, push);
        }
        return out_;
    }

    // The cost of each of the pack's terrains for the move type, -1 where it cannot enter.
    std::vector<std::int16_t> terrain_costs(std::string_view move_type) const {
        std::vector<std::int16_t> by_terrain;
        by_terrain.reserve(pack_.terrain.size());
        for (const pack::TerrainDef& t : pack_.terrain)
            by_terrain.push_back(entry_cost(&t, move_type));
        return by_terrain;
    }

    // -1 where the move type cannot enter. Each terrain of the pack is looked up once.
    const std::vector<std::int16_t>& entry_costs(const std::string& move_type) {
        auto it = enter_.find(move_type);
        if (it != enter_.end()) return *it->second;
        const std::vector<std::int16_t> by_terrain = terrain_costs(move_type);
        std::vector<std::int16_t> costs(cells_, -1);
        const pack::TerrainDef* first = pack_.terrain.data();
        for (std::size_t i = 0; i < cells_ && i < board_.terrain.size(); ++i) {
            const pack::TerrainDef* t = board_.terrain[i];
            const bool in_pack = !std::less<>{}(t, first) && std::less<>{}(t, first + pack_.terrain.size());
            costs[i] = in_pack ? by_terrain[static_cast<std::size_t>(t - first)] : entry_cost(t, move_type);
        }
        owned_.push_back(std::move(costs));
        return *enter_.emplace(move_type, &owned_.back()).first->second;
    }

    // Takes costs per tile known to be what `entry_costs` would work out; they must outlive the search
    // (the kept costs of the cache do, untouched while a plan runs).
    void adopt_entry_costs(const std::string& move_type, const std::vector<std::int16_t>& costs) {
        enter_.insert_or_assign(move_type, &costs);
    }

  private:
    bool opposing(Side mover, std::optional<std::uint64_t> occupant) const {
        return occupant && *occupant < state_.units.size() && !same_camp(state_.units[*occupant].side, mover);
    }
    bool blocks(const Unit& foe, std::optional<std::uint64_t> occupant) const {
        return occupant != foe.id && opposing(foe.side, occupant);
    }

    // Tiles that end a move of a unit of `side`: next to an opposing unit, and for the player's side
    // untaken treasures.
    const std::vector<bool>& stops_for(Side side) {
        const bool player = side == Side::Player;
        auto& slot = player ? player_stops_ : other_stops_;
        if (slot) return *slot;
        std::vector<bool> stop(cells_, false);
        const auto mark = [&](std::int32_t x, std::int32_t y) {
            if (board_.inside(x, y)) stop[board_.index(x, y)] = true;
        };
        // A board's occupant stands on its tile, so the units name every occupied tile: far fewer than
        // the tiles. A unit another has displaced, or one whose tile was freed, occupies none.
        for (const Unit& u : state_.units) {
            if (!board_.inside(u.pos.x, u.pos.y)) continue;
            const std::size_t i = board_.index(u.pos.x, u.pos.y);
            if (i >= cells_ || board_.occupants[i] != u.id || !opposing(side, board_.occupants[i])) continue;
            mark(u.pos.x, u.pos.y - 1);
            mark(u.pos.x, u.pos.y + 1);
            mark(u.pos.x - 1, u.pos.y);
            mark(u.pos.x + 1, u.pos.y);
        }
        if (player) {
            const auto& treasures = battle_def(state_, pack_).treasures;
            for (std::size_t i = 0; i < treasures.size(); ++i) {
                const bool taken = i < state_.treasures_taken.size() && state_.treasures_taken[i];
                if (!taken) mark(treasures[i].pos.x, treasures[i].pos.y);
            }
        }
        slot = std::move(stop);
        return *slot;
    }

    const BattleState& state_;
    const load::LoadedPack& pack_;
    const Board& board_;
    std::size_t cells_;
    FoeSearchTables& tables_;
    std::vector<std::size_t> out_;
    std::map<std::string, const std::vector<std::int16_t>*, std::less<>> enter_;
    std::list<std::vector<std::int16_t>> owned_;  // the costs worked out here
    std::optional<std::vector<bool>> player_stops_;
    std::optional<std::vector<bool>> other_stops_;
};

// What one foe's next phase can reach from a board: the tiles its move may end on and, per strike shape,
// the tiles it can hit from there.
struct FoeReach {
    // Everything of the foe the search reads.
    struct Key {
        Pos pos;
        Side side = Side::Enemy;
        AiMode mode = AiMode::Aggressive;
        std::optional<Pos> ai_pos;
        std::string move_type;
        std::int64_t budget = 0;

        bool operator==(const Key&) const = default;
    };

    FoeReach(std::int32_t width, std::int32_t height) : read(width, height), ends(width, height) {}

    // The struck tiles cut into regions of one terrain slot each, covered by the same strike shapes, so
    // that the foe's share of the danger is one value per region, whatever the acting unit.
    struct Layout {
        std::vector<std::size_t> shapes;  // the shape ids it was cut for, ascending; bit i: shapes[i]
        struct Region {
            std::uint64_t shapes = 0;
            std::size_t slot = 0;
        };
        std::vector<Region> regions;                               // region 0 is no tile struck
        std::vector<std::uint8_t> region;                          // per tile of rows [lo, hi)
        std::vector<std::pair<std::int32_t, std::int32_t>> spans;  // per row of them: its struck columns
        std::int32_t lo = 0;
        std::int32_t hi = 0;
    };

    Key key;
    std::vector<std::size_t> freed;  // the tiles emptied for its search; none on the kept board
    TileBits read;                   // every tile whose occupant or terrain the search looked at
    TileBits ends;
    std::optional<Pos> offboard_end;
    std::map<std::size_t, TileBits> struck;  // by shape id, filled as the shapes are asked for
    std::optional<Layout> layout;            // for the shapes last asked for; only on the pack's terrain
};

// The foes' reach kept from one plan to the next. The other camp does not move while a camp plans its
// phase, so each foe's search is worked out once and kept while nothing it read changes. The cache
// holds the state's board as the last plan saw it: its terrain, and where each unit stood, on which side,
// since the board's occupants follow from those alone. Before each plan it is compared with the state's
// board: an entry is dropped when a tile its search read changed occupant, occupant's side or terrain
// (a unit moving, dying, retreating or appearing, a blocker placed, terrain changed by an event), when
// the foe's own key changed (tile, side, mode, tether, move type, move points), or when its move type's
// entry costs changed. Another battle or map size, or a treasure taken, drops every entry; another pack
// empties the whole scratch. The
// acting unit's freed tiles are not part of the kept board: an entry whose search read one of them is
// worked out again on the freed board for that plan alone, and one worked out on a freed board is kept
// only when it read none of them, which makes it the kept board's result too. One that did read them is
// kept aside with the tiles it was freed of, for the next plan that frees the same tiles (the same unit
// planned again); it is dropped by the same rules as the kept entries, which also hold for the freed
// board since it differs from the kept one at the freed tiles alone.
struct ThreatCache {
    std::string battle_id;
    std::int32_t width = -1;
    std::int32_t height = -1;
    // A unit as the board has it. A state whose ids are not their units' places in the list keeps
    // nothing: an occupant's side is looked up by its id.
    struct Placed {
        std::uint64_t id = 0;
        Pos pos;
        Side side = Side::Enemy;
        bool active = false;

        bool operator==(const Placed&) const = default;
    };
    std::vector<Placed> units;
    std::vector<const pack::TerrainDef*> terrain;
    std::vector<bool> treasures_taken;
    // A move type's entry costs per tile, and the costs per pack terrain they were worked out from.
    struct EntryCosts {
        std::vector<std::int16_t> by_terrain;
        std::vector<std::int16_t> by_tile;
    };
    std::map<std::string, EntryCosts, std::less<>> entry_costs;
    std::vector<std::vector<Offset>> shapes;  // strike shapes by id
    std::vector<std::int64_t> shape_reach;    // by id: the farthest of its offsets, in steps
    // A strike's offsets and their shape id, by the class or strategy of the pack that strikes so: the
    // pack is the scratch's, which does not change while the scratch holds it.
    struct KeptShape {
        std::vector<Offset> offsets;
        std::size_t shape = 0;
    };
    std::map<const pack::StrategyDef*, KeptShape> strike_offsets;
    std::map<const pack::ClassDef*, KeptShape> attack_offsets;
    // The pack's terrains that lie on the board, each with its tiles; worked out when `terrain` is.
    bool terrain_sorted = false;
    bool foreign_terrain = false;
    std::vector<const pack::TerrainDef*> slot_terrain;
    std::vector<TileBits> slot_tiles;
    std::vector<std::uint8_t> slot_of_tile;           // empty when the slots do not fit a byte
    std::map<std::uint64_t, TileBits> slot_unions;    // by the set of slots, one bit each
    std::vector<std::optional<FoeReach>> foes;        // by unit id
    std::vector<std::optional<FoeReach>> freed_foes;  // by unit id: worked out on a freed board

    void reset() {
        terrain_sorted = false;
        foreign_terrain = false;
        slot_terrain.clear();
        slot_tiles.clear();
        slot_of_tile.clear();
        slot_unions.clear();
        entry_costs.clear();
        strike_offsets.clear();
        attack_offsets.clear();
        shapes.clear();
        shape_reach.clear();
        foes.clear();
        freed_foes.clear();
    }
};

}  // namespace

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

struct detail::AiThreatTables {
    ai::ThreatCache cache;
    ai::FoeSearchTables search;
};

void detail::PartDeleter::operator()(AiThreatTables* p) const {
    delete p;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

battle::detail::AiThreatTables& threat_tables(Scratch& scratch) {
    return battle::detail::part(scratch.parts().threat);
}

// Builds `danger` and `lord_threat` one foe at a time. A foe's strike is worth a value per tile that
// depends on the tile only through its terrain, and a tile keeps the foe's largest.
class ThreatMap {
  public:
    // `board` is the context's, or a copy of it: its freed tiles are emptied while the foes are run.
    ThreatMap(const AiContext& cx, Board& board)
        : cx_(cx),
          state_(cx.state),
          pack_(cx.pack),
          board_(board),
          tiles_(board_.occupants.size()),
          moves_(state_, pack_, board_, threat_tables(cx.scratch).search),
          taken_(board_.width, board_.height),
          done_(board_.width, board_.height),
          cache_(threat_tables(cx.scratch).cache) {
        find_lord();
        sync_cache();
        sort_terrain();
    }

    // Every foe that may strike a tile the unit can end on, or the tile it stands on; the others are
    // listed in `threat_left_out` with those tiles marked in `threat_exact`.
    void run() {
        cx_.danger.assign(tiles_, 0);
        cx_.lord_threat.assign(state_.units.size(), 0);
        cx_.threat_left_out.clear();
        cx_.threat_exact.clear();
        window_ = cx_.reachable;
        if (board_.inside(cx_.unit.pos.x, cx_.unit.pos.y)) window_.push_back(cx_.unit.pos);
        for (const Pos p : window_) {
            window_lo_ = {std::min(window_lo_.x, p.x), std::min(window_lo_.y, p.y)};
            window_hi_ = {std::max(window_hi_.x, p.x), std::max(window_hi_.y, p.y)};
        }
        with_tiles_freed([&] {
            for (const Unit& foe : state_.units) {
                if (!foe.active() || same_camp(foe.side, cx_.unit.side) || excluded_foe(foe)) continue;
                const std::int64_t budget = budget_of(foe);
                if (may_strike_window(foe, budget)) {
                    add_foe(foe, key_of(foe, budget));
                } else {
                    cx_.threat_left_out.push_back(foe.id);
                }
            }
        });
        if (cx_.threat_left_out.empty()) return;
        cx_.threat_exact.assign((tiles_ + 63) / 64, 0);
        for (const Pos p : window_) {
            if (!board_.inside(p.x, p.y)) continue;
            const std::size_t i = board_.index(p.x, p.y);
            cx_.threat_exact[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }

    // Adds the foes `run` left out.
    void add_left_out() {
        with_tiles_freed([&] {
            for (const std::uint64_t id : cx_.threat_left_out)
                add_foe(state_.units[id], key_of(state_.units[id], budget_of(state_.units[id])));
        });
        cx_.threat_left_out.clear();
        cx_.threat_exact.clear();
    }

  private:
    // The foes move on the board with the freed tiles emptied for the while, put back after.
    template <class F>
    void with_tiles_freed(F&& f) {
        std::vector<std::pair<std::size_t, std::uint64_t>> saved;
        freed_.clear();
        each_freed_tile(state_, cx_.unit_id, board_, [&](std::size_t i) {
            if (!board_.occupants[i]) return;
            saved.emplace_back(i, *board_.occupants[i]);
            freed_.push_back(i);
            board_.occupants[i] = std::nullopt;
        });
        struct PutBack {
            Board& board;
            const std::vector<std::pair<std::size_t, std::uint64_t>>& saved;
            ~PutBack() {
                for (const auto& [i, occupant] : saved)
                    board.occupants[i] = occupant;
            }
        } put_back{board_, saved};
        f();
    }

    // Whether the foe may strike a tile of the window in its next phase. Each step of its move costs at
    // least the cheapest entry cost of its move type on the board, so its move ends within its move
    // points over that many steps of its tile, and its strikes reach the farthest offset of its shapes
    // beyond. A foe off the board, without its class, or with free steps is taken to reach anywhere.
    bool may_strike_window(const Unit& foe, std::int64_t budget) {
        if (!board_.inside(foe.pos.x, foe.pos.y)) return true;
        const pack::ClassDef* cls = class_def(foe);
        if (cls == nullptr) return true;
        const ClassReach& r = class_reach(foe, *cls);
        std::int64_t steps = 0;
        if (budget > 0) {
            if (r.cheapest == 0) return true;
            if (r.cheapest > 0) steps = budget / r.cheapest;
        }
        std::int64_t strike = r.attack;
        for (const auto& [level, mp, farthest] : r.strategies) {
            if (level > foe.level) break;
            if (foe.mp >= mp) strike = std::max(strike, farthest);
        }
        const std::int64_t span = steps + strike;
        // The box around the window is nearer than any of its tiles: most foes are ruled out by it alone.
        const std::int64_t dx = std::max<std::int64_t>(
            {0, std::int64_t{window_lo_.x} - foe.pos.x, std::int64_t{foe.pos.x} - window_hi_.x});
        const std::int64_t dy = std::max<std::int64_t>(
            {0, std::int64_t{window_lo_.y} - foe.pos.y, std::int64_t{foe.pos.y} - window_hi_.y});
        if (dx + dy > span) return false;
        return std::any_of(window_.begin(), window_.end(),
                           [&](Pos t) { return manhattan(foe.pos, t) <= span; });
    }

    // What `may_strike_window` needs of a class, worked out once per plan: the least entry cost of its
    // move type, the farthest offset of its attack, and its damaging strategies with their farthest.
    struct ClassReach {
        const pack::ClassDef* cls = nullptr;
        std::int16_t cheapest = -1;
        std::int64_t attack = 0;
        std::vector<std::tuple<std::uint32_t, std::int32_t, std::int64_t>> strategies;  // level, mp, farthest
    };
    const ClassReach& class_reach(const Unit& foe, const pack::ClassDef& cls) {
        for (const ClassReach& r : class_reaches_)
            if (r.cls == &cls) return r;
        ClassReach r;
        r.cls = &cls;
        r.cheapest = checked_move_type(cls);
        r.attack = reach_of_shape(attack_shape(&cls));
        for (const auto& [level, st] : damaging_strategies(foe))
            r.strategies.emplace_back(level, st->mp, reach_of_shape(strike_shape(*st)));
        class_reaches_.push_back(std::move(r));
        return class_reaches_.back();
    }

    // Checks the class's move type against the kept costs (see `check_move_type`), once per class, and
    // gives the least entry cost of the move type over the board's tiles; -1 where it enters none.
    std::int16_t checked_move_type(const pack::ClassDef& cls) {
        for (const auto& [seen, least] : by_class_)
            if (seen == &cls) return least;
        if (!cls.move_type.empty()) check_move_type(cls.move_type);
        const std::vector<std::int16_t>& costs = moves_.entry_costs(cls.move_type);
        const auto known = std::find_if(cheapest_.begin(), cheapest_.end(),
                                        [&](const auto& entry) { return entry.first == &costs; });
        std::int16_t out = -1;
        if (known != cheapest_.end()) {
            out = known->second;
        } else {
            // Taken as unsigned, a tile it cannot enter (-1) is dearer than any; with the sign bit flipped
            // that order is a signed one, which the plainest vector instructions take the least of.
            std::int16_t least = std::numeric_limits<std::int16_t>::max();
            for (const std::int16_t c : costs)
                least = std::min(least, static_cast<std::int16_t>(c ^ std::int16_t{-0x8000}));
            const auto unsigned_least = static_cast<std::uint16_t>(least ^ std::int16_t{-0x8000});
            if (unsigned_least <= std::numeric_limits<std::int16_t>::max())
                out = static_cast<std::int16_t>(unsigned_least);
            cheapest_.emplace_back(&costs, out);
        }
        by_class_.emplace_back(&cls, out);
        return out;
    }

    void find_lord() {
        for (const Unit& u : state_.units) {
            if (u.active() && u.lord && u.id != cx_.unit_id && same_camp(u.side, cx_.unit.side) &&
                board_.inside(u.pos.x, u.pos.y)) {
                lord_ = &u;
                return;
            }
        }
    }

    // ---- the kept reach

    void sync_cache() {
        const Board& base = board_;
        ThreatCache& c = cache_;
        std::vector<ThreatCache::Placed> units(state_.units.size());
        bool by_place = true;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const Unit& u = state_.units[i];
            units[i] = {u.id, u.pos, u.side, u.active()};
            by_place = by_place && u.id == i;
        }
        const bool same = by_place && c.battle_id == state_.battle_id && c.width == base.width &&
                          c.height == base.height && c.treasures_taken == state_.treasures_taken &&
                          c.terrain == base.terrain;
        if (!same) {
            c.reset();
            c.terrain = base.terrain;
        } else {
            // The board is the state's: a tile's occupant, or its side, changed only where a unit that
            // came, went, moved or changed side stood before or stands now.
            std::vector<std::size_t> changed;
            const auto mark = [&](const ThreatCache::Placed& p) {
                if (p.active && base.inside(p.pos.x, p.pos.y))
                    changed.push_back(base.index(p.pos.x, p.pos.y));
            };
            const std::size_t both = std::min(c.units.size(), units.size());
            for (std::size_t i = 0; i < both; ++i) {
                if (c.units[i] == units[i]) continue;
                mark(c.units[i]);
                mark(units[i]);
            }
            for (std::size_t i = both; i < c.units.size(); ++i)
                mark(c.units[i]);
            for (std::size_t i = both; i < units.size(); ++i)
                mark(units[i]);
            if (!changed.empty()) {
                for (auto* entries : {&c.foes, &c.freed_foes}) {
                    for (auto& entry : *entries) {
                        if (entry && reads_any(*entry, changed)) entry.reset();
                    }
                }
            }
        }
        c.battle_id = state_.battle_id;
        c.width = base.width;
        c.height = base.height;
        c.treasures_taken = state_.treasures_taken;
        c.units = std::move(units);
        c.foes.resize(state_.units.size());
        c.freed_foes.resize(state_.units.size());
    }

    static bool reads_any(const FoeReach& reach, const std::vector<std::size_t>& tiles) {
        return std::any_of(tiles.begin(), tiles.end(), [&](std::size_t t) { return reach.read.test(t); });
    }

    // The entry costs of a move type as this plan's board has them; kept entries of that move type
    // are dropped when they differ from the ones they were worked out with. On a board of the pack's own
    // terrain, unchanged since the kept costs, the costs per tile follow from the costs per terrain.
    void check_move_type(const std::string& move_type) {
        if (!checked_.insert(move_type).second) return;
        auto by_terrain = moves_.terrain_costs(move_type);
        const auto kept = cache_.entry_costs.find(move_type);
        if (kept != cache_.entry_costs.end() && !cache_.foreign_terrain &&
            kept->second.by_terrain == by_terrain) {
            moves_.adopt_entry_costs(move_type, kept->second.by_tile);
            return;
        }
        const auto& now = moves_.entry_costs(move_type);
        if (kept != cache_.entry_costs.end() && kept->second.by_tile == now) {
            kept->second.by_terrain = std::move(by_terrain);
            return;
        }
        for (auto* entries : {&cache_.foes, &cache_.freed_foes}) {
            for (auto& entry : *entries) {
                if (entry && entry->key.move_type == move_type) entry.reset();
            }
        }
        cache_.entry_costs.insert_or_assign(move_type, ThreatCache::EntryCosts{std::move(by_terrain), now});
    }

    // As `class_def`, with `class_of`'s empty class where the pack lacks it.
    const pack::ClassDef& class_or_none(const Unit& u) const {
        const pack::ClassDef* cls = class_def(u);
        return cls != nullptr ? *cls : class_of(pack_, u);
    }

    // The unit's class in the pack, looked up once per plan; null when the pack lacks it.
    const pack::ClassDef* class_def(const Unit& u) const {
        if (class_looked_.size() != state_.units.size()) {
            class_looked_.assign(state_.units.size(), false);
            class_by_unit_.assign(state_.units.size(), nullptr);
        }
        if (u.id >= class_looked_.size() || &state_.units[u.id] != &u) {
            const auto cls = pack_.classes.find(u.class_);
            return cls == pack_.classes.end() ? nullptr : &cls->second;
        }
        if (!class_looked_[u.id]) {
            class_looked_[u.id] = true;
            const auto cls = pack_.classes.find(u.class_);
            class_by_unit_[u.id] = cls == pack_.classes.end() ? nullptr : &cls->second;
        }
        return class_by_unit_[u.id];
    }

    static AiMode mode_of(const Unit& foe) { return foe.side == Side::Player ? AiMode::Aggressive : foe.ai; }

    // The move points the foe's search has: none for one that holds its ground.
    std::int64_t budget_of(const Unit& foe) const {
        return mode_of(foe) == AiMode::Hold ? 0 : move_points(state_, pack_, foe.id);
    }

    FoeReach::Key key_of(const Unit& foe, std::int64_t budget) {
        FoeReach::Key key;
        key.pos = foe.pos;
        key.side = foe.side;
        key.mode = mode_of(foe);
        key.ai_pos = foe.ai_pos;
        if (const pack::ClassDef* cls = class_def(foe)) key.move_type = cls->move_type;
        key.budget = budget;
        return key;
    }

    // The tiles the foe may end its next move on, into `reach.ends`, and what the search read.
    void mark_end_tiles(const Unit& foe, FoeReach& reach) {
        const AiMode mode = reach.key.mode;
        if (mode == AiMode::Hold) {
            // A foe off the map still strikes onto it from where it stands.
            if (board_.inside(foe.pos.x, foe.pos.y)) {
                reach.ends.set(foe.pos.x, foe.pos.y);
            } else {
                reach.offboard_end = foe.pos;
            }
            return;
        }
        const bool tethered = (mode == AiMode::Guard || mode == AiMode::Advance) && foe.ai_pos &&
                              manhattan(*foe.ai_pos, foe.pos) <= 3;
        const auto w = static_cast<std::size_t>(board_.width);
        taken_.clear();
        for (const std::size_t tile : moves_.stops(foe, class_def(foe), reach.key.budget, taken_)) {
            const Pos p{static_cast<std::int32_t>(tile % w), static_cast<std::int32_t>(tile / w)};
            if (!tethered || manhattan(p, *foe.ai_pos) <= 3) reach.ends.set(p.x, p.y);
        }
        // A tile taken from the queue was read, and so were its neighbours: their occupants and the
        // stops they make.
        constexpr std::int64_t around[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& o : around)
            reach.read.add_shifted(taken_, o[0], o[1]);
    }

    FoeReach& reach_of(const Unit& foe, FoeReach::Key key) {
        if (const pack::ClassDef* cls = class_def(foe)) checked_move_type(*cls);
        auto& kept = cache_.foes[foe.id];
        if (kept && kept->key == key && !reads_any(*kept, freed_)) return *kept;
        auto& aside = cache_.freed_foes[foe.id];
        if (aside && aside->key == key && aside->freed == freed_) return *aside;
        FoeReach fresh(board_.width, board_.height);
        fresh.key = std::move(key);
        mark_end_tiles(foe, fresh);
        if (!reads_any(fresh, freed_)) {
            kept = std::move(fresh);
            return *kept;
        }
        fresh.freed = freed_;
        aside = std::move(fresh);
        return *aside;
    }

    // A strike shape: its offsets, kept in the cache, and its id.
    struct Shape {
        const std::vector<Offset>* offsets;
        std::size_t id;
    };

    std::int64_t reach_of_shape(Shape shape) const { return cache_.shape_reach[shape.id]; }

    std::size_t intern_shape(const std::vector<Offset>& offsets) {
        auto& shapes = cache_.shapes;
        const auto found = std::find(shapes.begin(), shapes.end(), offsets);
        if (found != shapes.end()) return static_cast<std::size_t>(found - shapes.begin());
        shapes.push_back(offsets);
        std::int64_t farthest = 0;
        for (const Offset& o : offsets)
            farthest = std::max(farthest, std::abs(std::int64_t{o[0]}) + std::abs(std::int64_t{o[1]}));
        cache_.shape_reach.push_back(farthest);
        return shapes.size() - 1;
    }

    // Every tile `offsets` away from an end tile of the reach.
    const TileBits& struck(FoeReach& reach, Shape shape) {
        const std::size_t id = shape.id;
        const std::vector<Offset>& offsets = *shape.offsets;
        const auto found = reach.struck.find(id);
        if (found != reach.struck.end()) return found->second;
        TileBits bits(board_.width, board_.height);
        bits.clear();
        for (const Offset& o : offsets)
            bits.add_shifted(reach.ends, o[0], o[1]);
        if (reach.offboard_end) {
            for (const Offset& o : offsets) {
                const std::int64_t x = std::int64_t{reach.offboard_end->x} + o[0];
                const std::int64_t y = std::int64_t{reach.offboard_end->y} + o[1];
                if (x >= 0 && y >= 0 && x < board_.width && y < board_.height)
                    bits.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            }
        }
        return reach.struck.emplace(id, std::move(bits)).first->second;
    }

    // ---- terrain

    // The pack's terrains that lie on the board, each with its tiles; the strike values are worked out
    // once per terrain. A board pointing at terrain outside the pack is valued tile by tile.
    void sort_terrain() {
        if (cache_.terrain_sorted) return;
        cache_.terrain_sorted = true;
        const std::size_t kinds = pack_.terrain.size() + 1;  // the last: no terrain
        const pack::TerrainDef* first = pack_.terrain.data();
        std::vector<std::int32_t> slot_of_kind(kinds, -1);
        const auto w = static_cast<std::size_t>(std::max(board_.width, 1));
        for (std::size_t i = 0; i < tiles_; ++i) {
            const pack::TerrainDef* t = i < board_.terrain.size() ? board_.terrain[i] : nullptr;
            std::size_t kind = pack_.terrain.size();
            if (t != nullptr) {
                if (std::less<>{}(t, first) || !std::less<>{}(t, first + pack_.terrain.size())) {
                    cache_.foreign_terrain = true;
                    return;
                }
                kind = static_cast<std::size_t>(t - first);
            }
            if (slot_of_kind[kind] < 0) {
                slot_of_kind[kind] = static_cast<std::int32_t>(cache_.slot_terrain.size());
                cache_.slot_terrain.push_back(t);
                cache_.slot_tiles.emplace_back(board_.width, board_.height);
                cache_.slot_tiles.back().clear();
            }
            cache_.slot_tiles[static_cast<std::size_t>(slot_of_kind[kind])].set(
                static_cast<std::int32_t>(i % w), static_cast<std::int32_t>(i / w));
        }
        if (cache_.slot_terrain.size() > 255) return;
        cache_.slot_of_tile.assign(tiles_, 0);
        for (std::size_t slot = 0; slot < cache_.slot_tiles.size(); ++slot) {
            cache_.slot_tiles[slot].for_each([&](std::int32_t x, std::int32_t y) {
                cache_.slot_of_tile[board_.index(x, y)] = static_cast<std::uint8_t>(slot);
            });
        }
    }

    // ---- values

    struct Offer {
        std::int64_t value;
        const TileBits* tiles;
        std::size_t slot;
        std::size_t shape;
    };
    // Offers of one strike at one value on several terrains, as one offer on their tiles together.
    struct Merged {
        std::int64_t value;
        const TileBits* tiles;
        const TileBits* terrain;
    };

    // The tiles of the terrain slots in `kinds`, one bit per slot; kept while the board's terrain is.
    const TileBits& terrain_tiles(std::uint64_t kinds) {
        if (std::has_single_bit(kinds))
            return cache_.slot_tiles[static_cast<std::size_t>(std::countr_zero(kinds))];
        const auto found = cache_.slot_unions.find(kinds);
        if (found != cache_.slot_unions.end()) return found->second;
        TileBits bits(board_.width, board_.height);
        bits.clear();
        for (std::uint64_t k = kinds; k != 0; k &= k - 1)
            bits.add_shifted(cache_.slot_tiles[static_cast<std::size_t>(std::countr_zero(k))], 0, 0);
        return cache_.slot_unions.emplace(kinds, std::move(bits)).first->second;
    }

    void merge_offers() {
        merged_.clear();
        if (cache_.slot_tiles.size() > 64) {
            for (const Offer& o : offers_)
                merged_.push_back({o.value, o.tiles, &cache_.slot_tiles[o.slot]});
            return;
        }
        std::sort(offers_.begin(), offers_.end(), [](const Offer& a, const Offer& b) {
            return std::tie(a.tiles, a.value) < std::tie(b.tiles, b.value);
        });
        for (std::size_t i = 0; i < offers_.size();) {
            std::uint64_t kinds = 0;
            std::size_t j = i;
            for (; j < offers_.size() && offers_[j].tiles == offers_[i].tiles &&
                   offers_[j].value == offers_[i].value;
                 ++j)
                kinds |= std::uint64_t{1} << offers_[j].slot;
            merged_.push_back({offers_[i].value, offers_[i].tiles, &terrain_tiles(kinds)});
            i = j;
        }
    }

    void offer(std::size_t tile, std::int64_t value) {
        if (value_.size() != tiles_) {
            value_.assign(tiles_, 0);
            value_stamp_.assign(tiles_, 0);
        }
        if (value_stamp_[tile] != foe_stamp_) {
            value_stamp_[tile] = foe_stamp_;
            value_[tile] = value;
            touched_.push_back(tile);
        } else if (value > value_[tile]) {
            value_[tile] = value;
        }
    }

    // A normal attack of `attack` on a defender of `defence` on the terrain, assuming full flanking
    // under the extended rules.
    std::int64_t strike(std::int64_t attack, std::int64_t factor, std::int64_t defence,
                        const pack::TerrainDef* terrain) const {
        std::int64_t v =
            std::max<std::int64_t>(1, (attack - factor * defence / 200) * terrain_factor(terrain) / 100);
        v = std::min(v, kI32Max);
        if (state_.extended_rules) v = std::min(v * 130 / 100, kI32Max);
        return v;
    }

    bool lord_struck(const TileBits& tiles) const {
        return lord_ != nullptr && tiles.test(lord_->pos.x, lord_->pos.y);
    }

    const pack::TerrainDef* terrain_under(const Unit& u) const {
        return board_.terrain[board_.index(u.pos.x, u.pos.y)];
    }

    void add_attacks(const Unit& foe, FoeReach& reach, std::int64_t& lord_threat) {
        const Shape shape = attack_shape(class_def(foe));
        if (shape.offsets->empty()) return;
        asked_.push_back(shape.id);
        const TileBits& tiles = struck(reach, shape);
        const pack::ClassDef& foe_class = class_or_none(foe);
        const std::int64_t attack = attack_power(state_, pack_, foe.id, foe.morale, foe_class);
        const std::int64_t factor = class_affinity(pack_, foe_class, class_or_none(cx_.unit));
        const std::int64_t defence = cx_.defense_power;
        if (cache_.foreign_terrain) {
            tiles.for_each([&](std::int32_t x, std::int32_t y) {
                const std::size_t i = board_.index(x, y);
                offer(i, strike(attack, factor, defence, board_.terrain[i]));
            });
        } else {
            for (std::size_t slot = 0; slot < cache_.slot_terrain.size(); ++slot)
                offers_.push_back(
                    {strike(attack, factor, defence, cache_.slot_terrain[slot]), &tiles, slot, shape.id});
        }
        if (lord_struck(tiles)) {
            lord_threat =
                strike(attack, class_affinity(pack_, foe_class, class_or_none(*lord_)),
                       defense_power(state_, pack_, lord_->id, lord_->morale, class_or_none(*lord_)),
                       terrain_under(*lord_));
        }
    }

    // The expected damage of the strategy on `target` standing on `terrain`, the cast landing with
    // `chance` percent.
    std::int64_t cast_value(const Unit& foe, const pack::StrategyDef& s, std::uint64_t target,
                            const pack::TerrainDef* terrain, std::int64_t chance) const {
        std::int64_t amount = 0;
        const pack::ClassDef* target_class = nullptr;
        for (const auto& e : s.effects) {
            if (const auto* d = std::get_if<variant::Effect::Damage>(&e.value)) {
                if (target_class == nullptr) target_class = &class_or_none(state_.units.at(target));
                amount += strategy_amount(state_, pack_, foe.id, s, d->power, target, terrain, *target_class);
            }
        }
        return amount * chance / 100;
    }

    void add_strategy(const Unit& foe, FoeReach& reach, const pack::StrategyDef& s,
                      std::int64_t& lord_threat) {
        const Shape shape = strike_shape(s);
        asked_.push_back(shape.id);
        const TileBits& tiles = struck(reach, shape);
        // The chance does not depend on the tile.
        const std::int64_t chance = strategy_success_chance(state_, pack_, foe.id, s, cx_.unit_id);
        if (cache_.foreign_terrain) {
            // The value depends on the struck tile only through its terrain: one slot per pack terrain,
            // the last for a tile without any.
            constexpr std::int64_t kUnknown = -2;
            constexpr std::int64_t kRefused = -1;
            by_terrain_.assign(pack_.terrain.size() + 1, kUnknown);
            tiles.for_each([&](std::int32_t x, std::int32_t y) {
                const std::size_t i = board_.index(x, y);
                const pack::TerrainDef* terrain = board_.terrain[i];
                const auto slot = terrain == nullptr
                                      ? pack_.terrain.size()
                                      : static_cast<std::size_t>(terrain - pack_.terrain.data());
                std::int64_t& v = by_terrain_[std::min(slot, pack_.terrain.size())];
                if (v == kUnknown)
                    v = element_allows(state_, s, terrain) ? cast_value(foe, s, cx_.unit_id, terrain, chance)
                                                           : kRefused;
                if (v != kRefused) offer(i, v);
            });
        } else {
            // Without an element the terrain plays no part in the amount: it is worked out once.
            std::optional<std::int64_t> anywhere;
            for (std::size_t slot = 0; slot < cache_.slot_terrain.size(); ++slot) {
                const pack::TerrainDef* terrain = cache_.slot_terrain[slot];
                if (!element_allows(state_, s, terrain)) continue;
                std::int64_t v = 0;
                if (s.element) {
                    v = cast_value(foe, s, cx_.unit_id, terrain, chance);
                } else {
                    if (!anywhere) anywhere = cast_value(foe, s, cx_.unit_id, terrain, chance);
                    v = *anywhere;
                }
                offers_.push_back({v, &tiles, slot, shape.id});
            }
        }
        if (lord_struck(tiles)) {
            const auto* terrain = terrain_under(*lord_);
            if (element_allows(state_, s, terrain))
                lord_threat = std::max(
                    lord_threat, cast_value(foe, s, lord_->id, terrain,
                                            strategy_success_chance(state_, pack_, foe.id, s, lord_->id)));
        }
    }

    void add_foe(const Unit& foe, FoeReach::Key key) {
        ++foe_stamp_;
        touched_.clear();
        offers_.clear();
        asked_.clear();
        FoeReach& reach = reach_of(foe, std::move(key));
        std::int64_t lord_threat = 0;
        add_attacks(foe, reach, lord_threat);
        for (const auto& [level, st] : damaging_strategies(foe)) {
            if (level > foe.level) break;
            if (foe.mp >= st->mp) add_strategy(foe, reach, *st, lord_threat);
        }
        if (cache_.foreign_terrain) {
            for (const std::size_t i : touched_)
                cx_.danger[i] += value_[i];
        } else if (const FoeReach::Layout* layout = layout_for(reach)) {
            add_by_region(*layout);
        } else {
            merge_offers();
            // Largest first: a tile takes the first offer that covers it, which is its largest.
            std::sort(merged_.begin(), merged_.end(),
                      [](const Merged& a, const Merged& b) { return a.value > b.value; });
            done_.clear();
            const auto w = static_cast<std::size_t>(board_.width);
            for (const Merged& o : merged_) {
                done_.take_new(*o.tiles, *o.terrain, [&](std::int32_t x, std::int32_t y) {
                    cx_.danger[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w] += o.value;
                });
            }
        }
        cx_.lord_threat[foe.id] = lord_threat;
    }

    // The reach's regions for the shapes this plan asked for, cut at the first plan that asks for them;
    // none when the slots, shapes or regions are too many to number.
    const FoeReach::Layout* layout_for(FoeReach& reach) {
        std::sort(asked_.begin(), asked_.end());
        asked_.erase(std::unique(asked_.begin(), asked_.end()), asked_.end());
        if (reach.layout && reach.layout->shapes == asked_) return &*reach.layout;
        if (cache_.slot_of_tile.size() != tiles_ || asked_.size() > 64) return nullptr;
        FoeReach::Layout layout;
        layout.shapes = asked_;
        layout.regions.emplace_back();
        std::vector<const TileBits*> sets;
        for (const std::size_t id : asked_)
            sets.push_back(&reach.struck.at(id));
        TileBits all(board_.width, board_.height);
        all.clear();
        for (const TileBits* bits : sets)
            all.add_shifted(*bits, 0, 0);
        layout.lo = board_.height;
        all.for_each([&](std::int32_t, std::int32_t y) {
            layout.lo = std::min(layout.lo, y);
            layout.hi = std::max(layout.hi, y + 1);
        });
        const auto w = static_cast<std::size_t>(board_.width);
        if (layout.lo < layout.hi) {
            layout.region.assign(static_cast<std::size_t>(layout.hi - layout.lo) * w, 0);
            layout.spans.assign(static_cast<std::size_t>(layout.hi - layout.lo), {board_.width, 0});
        }
        // Neighbouring tiles mostly share their region: the last one found is tried first.
        std::uint8_t last = 0;
        const auto region_of = [&](std::uint64_t mask, std::size_t slot) -> std::optional<std::uint8_t> {
            const auto same = [&](const FoeReach::Layout::Region& r) {
                return r.shapes == mask && r.slot == slot;
            };
            if (last != 0 && same(layout.regions[last])) return last;
            const auto found = std::find_if(layout.regions.begin() + 1, layout.regions.end(), same);
            if (found != layout.regions.end())
                return last = static_cast<std::uint8_t>(found - layout.regions.begin());
            if (layout.regions.size() > 255) return std::nullopt;
            layout.regions.push_back({mask, slot});
            return last = static_cast<std::uint8_t>(layout.regions.size() - 1);
        };
        bool fits = true;
        all.for_each([&](std::int32_t x, std::int32_t y) {
            if (!fits) return;
            std::uint64_t mask = 0;
            for (std::size_t k = 0; k < sets.size(); ++k) {
                if (sets[k]->test(x, y)) mask |= std::uint64_t{1} << k;
            }
            const auto id = region_of(mask, cache_.slot_of_tile[board_.index(x, y)]);
            if (!id) {
                fits = false;
                return;
            }
            const auto row = static_cast<std::size_t>(y - layout.lo);
            layout.region[row * w + static_cast<std::size_t>(x)] = *id;
            auto& span = layout.spans[row];
            span = {std::min(span.first, x), std::max(span.second, x + 1)};
        });
        if (!fits) return nullptr;
        reach.layout = std::move(layout);
        return &*reach.layout;
    }

    // Adds to each struck tile the largest of the offers that cover it: per region the largest offer of
    // its shapes on its terrain, none where no offer is made.
    void add_by_region(const FoeReach::Layout& layout) {
        const std::size_t shapes = layout.shapes.size();
        const std::size_t slots = cache_.slot_terrain.size();
        best_offer_.assign(shapes * slots, std::nullopt);
        for (const Offer& o : offers_) {
            const auto k = static_cast<std::size_t>(
                std::lower_bound(layout.shapes.begin(), layout.shapes.end(), o.shape) -
                layout.shapes.begin());
            auto& best = best_offer_[k * slots + o.slot];
            if (!best || o.value > *best) best = o.value;
        }
        region_value_.assign(layout.regions.size(), 0);
        for (std::size_t r = 1; r < layout.regions.size(); ++r) {
            const auto& region = layout.regions[r];
            std::optional<std::int64_t> top;
            for (std::uint64_t m = region.shapes; m != 0; m &= m - 1) {
                const auto& offer =
                    best_offer_[static_cast<std::size_t>(std::countr_zero(m)) * slots + region.slot];
                if (offer && (!top || *offer > *top)) top = offer;
            }
            region_value_[r] = top.value_or(0);
        }
        const auto w = static_cast<std::size_t>(board_.width);
        const std::int64_t* value = region_value_.data();
        for (std::size_t row = 0; row < layout.spans.size(); ++row) {
            const auto [from, to] = layout.spans[row];
            std::int64_t* danger = cx_.danger.data() + (static_cast<std::size_t>(layout.lo) + row) * w;
            const std::uint8_t* region = layout.region.data() + row * w;
            for (std::int32_t x = from; x < to; ++x)
                danger[x] += value[region[x]];
        }
    }

    // The damaging strategies aimed at the enemy that a unit of the foe's class knows at some level, in the
    // order it learns them, each with the level it is first learnt at; worked out once per class. Those
    // known at a level are the ones up to it: the order of learning is by that first level.
    using Learnt = std::vector<std::pair<std::uint32_t, const pack::StrategyDef*>>;
    const Learnt& damaging_strategies(const Unit& foe) {
        const pack::ClassDef* cls = class_def(foe);
        // The line's strategies by ascending level, as `strategies_known_at_level` orders them: each one's
        // first entry in that order is at the lowest level it is learnt at.
        const auto work_out = [&] {
            learns_.clear();
            for (const pack::ClassDef* c : load::class_promotion_chain(pack_, foe.class_))
                for (const pack::Learn& learn : c->strategies)
                    learns_.push_back(&learn);
            std::stable_sort(learns_.begin(), learns_.end(),
                             [](const pack::Learn* a, const pack::Learn* b) { return a->level < b->level; });
            Learnt out;
            seen_ids_.clear();
            for (const pack::Learn* learn : learns_) {
                if (std::find(seen_ids_.begin(), seen_ids_.end(), learn->id) != seen_ids_.end()) continue;
                seen_ids_.push_back(learn->id);
                const auto found = pack_.strategies.find(learn->id);
                if (found == pack_.strategies.end() || !damaging(found->second)) continue;
                out.emplace_back(learn->level, &found->second);
            }
            return out;
        };
        // A class the pack lacks is rare enough to be worked out each time.
        if (cls == nullptr) return unlisted_ = work_out();
        auto it = damaging_.find(cls);
        if (it != damaging_.end()) return it->second;
        return damaging_.emplace(cls, work_out()).first->second;
    }

    // A class's attack offsets other than (0, 0); kept between plans.
    Shape attack_shape(const pack::ClassDef* cls) {
        static const std::vector<Offset> none;
        if (cls == nullptr) return {&none, 0};
        auto [it, fresh] = cache_.attack_offsets.try_emplace(cls);
        ThreatCache::KeptShape& kept = it->second;
        if (fresh) {
            for (const Offset& o : parse_range_spec(cls->range).value_or(std::vector<Offset>{})) {
                if (o != Offset{0, 0} &&
                    std::find(kept.offsets.begin(), kept.offsets.end(), o) == kept.offsets.end())
                    kept.offsets.push_back(o);
            }
            kept.shape = intern_shape(kept.offsets);
        }
        return {&kept.offsets, kept.shape};
    }

    // Where a cast from (0, 0) lands: the range's cells, and for a cross each cell's four neighbours, each
    // once (in no particular order: they only make a set); kept between plans.
    Shape strike_shape(const pack::StrategyDef& s) {
        auto [it, fresh] = cache_.strike_offsets.try_emplace(&s);
        ThreatCache::KeptShape& kept = it->second;
        if (fresh) {
            kept.offsets = work_out_strike_offsets(s);
            kept.shape = intern_shape(kept.offsets);
        }
        return {&kept.offsets, kept.shape};
    }

    static std::vector<Offset> work_out_strike_offsets(const pack::StrategyDef& s) {
        std::vector<Offset> out;
        const auto push = [&](std::int64_t x, std::int64_t y) {
            if (x < std::numeric_limits<std::int32_t>::min() || x > kI32Max ||
                y < std::numeric_limits<std::int32_t>::min() || y > kI32Max)
                return;
            out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        };
        for (const Pos c : strategy_range_cells(s, 0, 0)) {
            push(c.x, c.y);
            if (s.area != pack::Area::Cross) continue;
            push(c.x, std::int64_t{c.y} - 1);
            push(c.x, std::int64_t{c.y} + 1);
            push(std::int64_t{c.x} - 1, c.y);
            push(std::int64_t{c.x} + 1, c.y);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    const AiContext& cx_;
    const BattleState& state_;
    const load::LoadedPack& pack_;
    Board& board_;
    std::size_t tiles_;
    FoeMoves moves_;
    TileBits taken_;
    TileBits done_;
    std::vector<std::int64_t> value_;
    std::vector<std::uint32_t> value_stamp_;
    std::vector<std::size_t> touched_;
    std::vector<std::int64_t> by_terrain_;
    std::vector<Offer> offers_;
    std::vector<Merged> merged_;
    std::vector<std::size_t> asked_;  // the shape ids of this foe's strikes
    std::vector<std::optional<std::int64_t>> best_offer_;
    std::vector<std::int64_t> region_value_;
    std::uint32_t foe_stamp_ = 0;
    const Unit* lord_ = nullptr;
    ThreatCache& cache_;
    std::vector<std::size_t> freed_;  // tiles of the kept board this plan's board has freed
    std::vector<Pos> window_;         // the tiles the unit may end on, and its own
    Pos window_lo_{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    Pos window_hi_{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    std::vector<std::pair<const std::vector<std::int16_t>*, std::int16_t>> cheapest_;  // by entry costs
    std::vector<std::pair<const pack::ClassDef*, std::int16_t>> by_class_;             // the same
    std::list<ClassReach> class_reaches_;  // a list: references to its entries are kept
    std::set<std::string, std::less<>> checked_;
    std::map<const pack::ClassDef*, Learnt> damaging_;
    std::vector<const pack::Learn*> learns_;
    std::vector<std::string_view> seen_ids_;
    Learnt unlisted_;
    // Filled as classes are first asked for, by const readers too.
    mutable std::vector<bool> class_looked_;
    mutable std::vector<const pack::ClassDef*> class_by_unit_;
};

}  // namespace

Board ai_threat_board(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    Board board = occupancy_grid(state, pack);
    each_freed_tile(state, unit, board, [&](std::size_t i) { board.occupants[i] = std::nullopt; });
    return board;
}

void add_foe_threat(AiContext& cx) {
    // The kept reach is synced with the board as it stands, before any tile is freed.
    ThreatMap(cx, cx.board).run();
}

void add_left_out_threat(const AiContext& cx) {
    if (cx.threat_left_out.empty()) return;
    // The context's board is not its to change here: the foes run on a copy.
    Board board = cx.board;
    ThreatMap(cx, board).add_left_out();
}

}  // namespace kestrel::battle::ai
