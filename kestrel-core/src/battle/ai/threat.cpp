#include "battle/ai/threat.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// The state's board with the tiles freed that the foes may count on being free by their phase.
void free_threat_tiles(const BattleState& state, std::uint64_t self, Board& board) {
    const Unit& me = state.units[self];
    const auto free_tile = [&](Pos p) {
        if (board.inside(p.x, p.y)) board.occupants[board.index(p.x, p.y)] = std::nullopt;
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

bool damaging(const pack::StrategyDef& s) {
    return s.target == pack::TargetSide::Enemy &&
           std::any_of(s.effects.begin(), s.effects.end(), [](const variant::Effect& e) {
               return std::holds_alternative<variant::Effect::Damage>(e.value);
           });
}

// The tiles the foes can end their moves on: the search of the movement rules, run for many foes of one
// camp over one board, so the tiles their moves end next to and the entry costs of each move type are
// worked out once.
class FoeMoves {
  public:
    FoeMoves(const BattleState& state, const load::LoadedPack& pack, const Board& board)
        : state_(state),
          pack_(pack),
          board_(board),
          cells_(board.occupants.size()),
          best_(cells_, 0),
          seen_(cells_, 0) {}

    // The stops of the foe's search with its move points from its own tile, as tile indices.
    const std::vector<std::size_t>& stops(const Unit& foe) {
        out_.clear();
        if (!board_.inside(foe.pos.x, foe.pos.y)) return out_;
        const auto cls = pack_.classes.find(foe.class_);
        if (cls == pack_.classes.end()) return out_;
        const std::vector<std::int16_t>& enter = entry_costs(cls->second.move_type);
        const std::vector<bool>& stop = stops_for(foe.side);
        const std::int64_t budget = move_points(state_, pack_, foe.id);
        ++stamp_;
        const std::size_t start = board_.index(foe.pos.x, foe.pos.y);
        using Entry = std::pair<std::int32_t, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        const auto reach = [&](std::size_t tile, std::int32_t cost) {
            seen_[tile] = stamp_;
            best_[tile] = cost;
            open.emplace(cost, tile);
        };
        reach(start, 0);
        const auto w = static_cast<std::size_t>(board_.width);
        while (!open.empty()) {
            const auto [cost, tile] = open.top();
            open.pop();
            if (best_[tile] < cost) continue;
            const auto occupant = board_.occupants[tile];
            if (!occupant || *occupant == foe.id) out_.push_back(tile);
            if (tile != start && stop[tile]) continue;
            const auto x = static_cast<std::int32_t>(tile % w);
            const auto y = static_cast<std::int32_t>(tile / w);
            const Pos around[4] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
            for (const Pos n : around) {
                if (!board_.inside(n.x, n.y)) continue;
                const std::size_t ni = board_.index(n.x, n.y);
                if (enter[ni] < 0 || blocks(foe, board_.occupants[ni])) continue;
                const std::int64_t next = std::int64_t{cost} + enter[ni];
                if (next > budget || (seen_[ni] == stamp_ && next >= best_[ni])) continue;
                reach(ni, static_cast<std::int32_t>(next));
            }
        }
        return out_;
    }

  private:
    bool opposing(Side mover, std::optional<std::uint64_t> occupant) const {
        return occupant && *occupant < state_.units.size() && !same_camp(state_.units[*occupant].side, mover);
    }
    bool blocks(const Unit& foe, std::optional<std::uint64_t> occupant) const {
        return occupant != foe.id && opposing(foe.side, occupant);
    }

    // -1 where the move type cannot enter. Each terrain of the pack is looked up once.
    const std::vector<std::int16_t>& entry_costs(const std::string& move_type) {
        auto it = enter_.find(move_type);
        if (it != enter_.end()) return it->second;
        const auto lookup = [&](const pack::TerrainDef* t) -> std::int16_t {
            if (t == nullptr) return -1;
            const auto c = t->cost.find(move_type);
            return c == t->cost.end() ? std::int16_t{-1} : std::int16_t{c->second};
        };
        std::vector<std::int16_t> by_terrain;
        by_terrain.reserve(pack_.terrain.size());
        for (const pack::TerrainDef& t : pack_.terrain)
            by_terrain.push_back(lookup(&t));
        std::vector<std::int16_t> costs(cells_, -1);
        const pack::TerrainDef* first = pack_.terrain.data();
        for (std::size_t i = 0; i < cells_ && i < board_.terrain.size(); ++i) {
            const pack::TerrainDef* t = board_.terrain[i];
            const bool in_pack = !std::less<>{}(t, first) && std::less<>{}(t, first + pack_.terrain.size());
            costs[i] = in_pack ? by_terrain[static_cast<std::size_t>(t - first)] : lookup(t);
        }
        return enter_.emplace(move_type, std::move(costs)).first->second;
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
        const auto w = static_cast<std::size_t>(board_.width);
        for (std::size_t i = 0; i < cells_; ++i) {
            if (!opposing(side, board_.occupants[i])) continue;
            const auto x = static_cast<std::int32_t>(i % w);
            const auto y = static_cast<std::int32_t>(i / w);
            mark(x, y - 1);
            mark(x, y + 1);
            mark(x - 1, y);
            mark(x + 1, y);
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
    std::vector<std::int32_t> best_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
    std::vector<std::size_t> out_;
    std::map<std::string, std::vector<std::int16_t>, std::less<>> enter_;
    std::optional<std::vector<bool>> player_stops_;
    std::optional<std::vector<bool>> other_stops_;
};

// Builds `danger` and `lord_threat` one foe at a time. A foe offers a value per tile and a tile keeps
// the foe's largest; the stamps tell which tiles the current foe has offered at without clearing any
// array between foes.
class ThreatMap {
  public:
    ThreatMap(AiContext& cx, Board threat_board)
        : cx_(cx),
          state_(cx.state),
          pack_(cx.pack),
          board_(std::move(threat_board)),
          tiles_(board_.occupants.size()),
          moves_(state_, pack_, board_),
          ends_(board_.width, board_.height),
          struck_(board_.width, board_.height),
          value_(tiles_, 0),
          value_stamp_(tiles_, 0) {
        touched_.reserve(tiles_);
        find_lord();
    }

    void run() {
        cx_.danger.assign(tiles_, 0);
        cx_.lord_threat.assign(state_.units.size(), 0);
        for (const Unit& foe : state_.units) {
            if (!foe.active() || same_camp(foe.side, cx_.unit.side) || excluded_foe(foe)) continue;
            add_foe(foe);
        }
    }

  private:
    void find_lord() {
        for (const Unit& u : state_.units) {
            if (u.active() && u.lord && u.id != cx_.unit_id && same_camp(u.side, cx_.unit.side) &&
                board_.inside(u.pos.x, u.pos.y)) {
                lord_ = &u;
                return;
            }
        }
    }

    void offer(std::size_t tile, std::int64_t value) {
        if (value_stamp_[tile] != foe_stamp_) {
            value_stamp_[tile] = foe_stamp_;
            value_[tile] = value;
            touched_.push_back(tile);
        } else if (value > value_[tile]) {
            value_[tile] = value;
        }
    }

    // The tiles the foe may end its next move on, into `ends_`.
    void mark_end_tiles(const Unit& foe) {
        ends_.clear();
        const AiMode mode = foe.side == Side::Player ? AiMode::Aggressive : foe.ai;
        if (mode == AiMode::Hold) {
            // A foe off the map still strikes onto it from where it stands.
            if (board_.inside(foe.pos.x, foe.pos.y)) {
                ends_.set(foe.pos.x, foe.pos.y);
            } else {
                offboard_end_ = foe.pos;
            }
            return;
        }
        const bool tethered = (mode == AiMode::Guard || mode == AiMode::Advance) && foe.ai_pos &&
                              manhattan(*foe.ai_pos, foe.pos) <= 3;
        const auto w = static_cast<std::size_t>(board_.width);
        for (const std::size_t tile : moves_.stops(foe)) {
            const Pos p{static_cast<std::int32_t>(tile % w), static_cast<std::int32_t>(tile / w)};
            if (!tethered || manhattan(p, *foe.ai_pos) <= 3) ends_.set(p.x, p.y);
        }
    }

    // Every tile `offsets` away from an end tile, into `struck_`.
    void mark_struck(const std::vector<Offset>& offsets) {
        struck_.clear();
        for (const Offset& o : offsets)
            struck_.add_shifted(ends_, o[0], o[1]);
        if (offboard_end_) {
            for (const Offset& o : offsets) {
                const std::int64_t x = std::int64_t{offboard_end_->x} + o[0];
                const std::int64_t y = std::int64_t{offboard_end_->y} + o[1];
                if (x >= 0 && y >= 0 && x < board_.width && y < board_.height)
                    struck_.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            }
        }
    }

    bool lord_struck() const { return lord_ != nullptr && struck_.test(lord_->pos.x, lord_->pos.y); }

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

    void add_attacks(const Unit& foe, std::int64_t& lord_threat) {
        const std::vector<Offset>& offsets = attack_offsets(foe.class_);
        if (offsets.empty()) return;
        mark_struck(offsets);
        const std::int64_t attack = attack_power(state_, pack_, foe.id, foe.morale);
        const std::int64_t factor = class_affinity(state_, pack_, foe.id, cx_.unit_id);
        const std::int64_t defence = cx_.defense_power;
        struck_.for_each([&](std::int32_t x, std::int32_t y) {
            const std::size_t i = board_.index(x, y);
            offer(i, strike(attack, factor, defence, board_.terrain[i]));
        });
        if (lord_struck()) {
            lord_threat =
                strike(attack, class_affinity(state_, pack_, foe.id, lord_->id),
                       defense_power(state_, pack_, lord_->id, lord_->morale), terrain_under(*lord_));
        }
    }

    const pack::TerrainDef* terrain_under(const Unit& u) const {
        return board_.terrain[board_.index(u.pos.x, u.pos.y)];
    }

    // The expected damage of the strategy on `target` standing on `terrain`.
    std::int64_t cast_value(const Unit& foe, const pack::StrategyDef& s, std::uint64_t target,
                            const pack::TerrainDef* terrain) const {
        std::int64_t amount = 0;
        for (const auto& e : s.effects) {
            if (const auto* d = std::get_if<variant::Effect::Damage>(&e.value))
                amount += strategy_amount(state_, pack_, foe.id, s, d->power, target, terrain);
        }
        return amount * strategy_success_chance(state_, pack_, foe.id, s, target) / 100;
    }

    void add_strategy(const Unit& foe, const pack::StrategyDef& s, std::int64_t& lord_threat) {
        mark_struck(strike_offsets(s));
        // The value depends on the struck tile only through its terrain: one slot per pack terrain, the
        // last for a tile without any.
        constexpr std::int64_t kUnknown = -2;
        constexpr std::int64_t kRefused = -1;
        by_terrain_.assign(pack_.terrain.size() + 1, kUnknown);
        struck_.for_each([&](std::int32_t x, std::int32_t y) {
            const std::size_t i = board_.index(x, y);
            const pack::TerrainDef* terrain = board_.terrain[i];
            const auto slot = terrain == nullptr ? pack_.terrain.size()
                                                 : static_cast<std::size_t>(terrain - pack_.terrain.data());
            std::int64_t& v = by_terrain_[std::min(slot, pack_.terrain.size())];
            if (v == kUnknown)
                v = element_allows(state_, s, terrain) ? cast_value(foe, s, cx_.unit_id, terrain) : kRefused;
            if (v != kRefused) offer(i, v);
        });
        if (lord_struck()) {
            const auto* terrain = terrain_under(*lord_);
            if (element_allows(state_, s, terrain))
                lord_threat = std::max(lord_threat, cast_value(foe, s, lord_->id, terrain));
        }
    }

    void add_foe(const Unit& foe) {
        ++foe_stamp_;
        touched_.clear();
        offboard_end_.reset();
        mark_end_tiles(foe);
        std::int64_t lord_threat = 0;
        add_attacks(foe, lord_threat);
        for (const pack::StrategyDef* st : damaging_strategies(foe)) {
            if (foe.mp >= st->mp) add_strategy(foe, *st, lord_threat);
        }
        for (const std::size_t i : touched_)
            cx_.danger[i] += value_[i];
        cx_.lord_threat[foe.id] = lord_threat;
    }

    // The damaging strategies aimed at the enemy that a unit of the foe's class and level knows, in the
    // order it learns them; worked out once per class and level.
    const std::vector<const pack::StrategyDef*>& damaging_strategies(const Unit& foe) {
        auto key = std::make_pair(foe.class_, foe.level);
        auto it = damaging_.find(key);
        if (it != damaging_.end()) return it->second;
        std::vector<const pack::StrategyDef*> out;
        for (const std::string& id : load::strategies_known_at_level(pack_, foe.class_, foe.level)) {
            const auto found = pack_.strategies.find(id);
            if (found != pack_.strategies.end() && damaging(found->second)) out.push_back(&found->second);
        }
        return damaging_.emplace(std::move(key), std::move(out)).first->second;
    }

    // A class's attack offsets other than (0, 0), worked out once per class.
    const std::vector<Offset>& attack_offsets(const std::string& class_id) {
        auto it = attack_offsets_.find(class_id);
        if (it != attack_offsets_.end()) return it->second;
        std::vector<Offset> out;
        const auto cls = pack_.classes.find(class_id);
        if (cls != pack_.classes.end()) {
            for (const Offset& o : parse_range_spec(cls->second.range).value_or(std::vector<Offset>{})) {
                if (o != Offset{0, 0} && std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
            }
        }
        return attack_offsets_.emplace(class_id, std::move(out)).first->second;
    }

    // Where a cast from (0, 0) lands: the range's cells, and for a cross each cell's four neighbours, each
    // once (in no particular order: they only make a set); worked out once per strategy.
    const std::vector<Offset>& strike_offsets(const pack::StrategyDef& s) {
        auto it = strike_offsets_.find(&s);
        if (it != strike_offsets_.end()) return it->second;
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
        return strike_offsets_.emplace(&s, std::move(out)).first->second;
    }

    AiContext& cx_;
    const BattleState& state_;
    const load::LoadedPack& pack_;
    Board board_;
    std::size_t tiles_;
    FoeMoves moves_;
    TileBits ends_;
    TileBits struck_;
    std::optional<Pos> offboard_end_;
    std::vector<std::int64_t> value_;
    std::vector<std::uint32_t> value_stamp_;
    std::vector<std::size_t> touched_;
    std::vector<std::int64_t> by_terrain_;
    std::uint32_t foe_stamp_ = 0;
    const Unit* lord_ = nullptr;
    std::map<std::string, std::vector<Offset>, std::less<>> attack_offsets_;
    std::map<const pack::StrategyDef*, std::vector<Offset>> strike_offsets_;
    std::map<std::pair<std::string, std::uint32_t>, std::vector<const pack::StrategyDef*>> damaging_;
};

}  // namespace

Board ai_threat_board(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    Board board = occupancy_grid(state, pack);
    free_threat_tiles(state, unit, board);
    return board;
}

void add_foe_threat(AiContext& cx) {
    Board board = cx.board;
    free_threat_tiles(cx.state, cx.unit_id, board);
    ThreatMap(cx, std::move(board)).run();
}

}  // namespace kestrel::battle::ai
