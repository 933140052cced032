#include "kestrel/battle/ai/score.hpp"

#include "battle/ai/threat.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "battle/rules.hpp"
#include "battle/scratch_parts.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/item.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::battle::ai {

namespace {

// Products of a 32-bit damage with a 64-bit threat pass 64 bits; 128 bits keep every step exact.
using util::Wide;

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();

using util::sat_cast;

using detail::original_formulas;

// 100 less the terrain's defence; 100 off the map or where the pack lacks the terrain.
Wide terrain_factor(const Board& board, Pos p) {
    const auto* t = board.terrain_at(p.x, p.y);
    return t == nullptr ? 100 : Wide{100} - t->defense;
}

// The tile at an offset from p, when it lies on the board.
std::optional<Pos> offset_tile(const Board& board, Pos p, variant::Offset o) {
    const std::int64_t x = std::int64_t{p.x} + o[0];
    const std::int64_t y = std::int64_t{p.y} + o[1];
    if (x < 0 || y < 0 || x >= board.width || y >= board.height) return std::nullopt;
    return Pos{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// The foe's worth when it is confused, which under the original formulas a morale below 30 makes likely.
Wide confusion_worth(const AiContext& cx, std::uint64_t foe, const pack::ClassDef& foe_class) {
    const Unit& f = cx.state.units[foe];
    return Wide{attack_power(cx.state, cx.pack, foe, f.morale, foe_class)} / 2 * 60 / 100;
}

AttackEstimate estimate_attack(const AiContext& cx, std::uint64_t foe) {
    const BattleState& state = cx.state;
    const load::LoadedPack& pack = cx.pack;
    const Unit& f = state.units.at(foe);
    const bool original = original_formulas(pack);
    const pack::ClassDef& fc = class_of(pack, f);
    const pack::ClassDef& own = class_of(pack, cx.unit);

    const Wide defence = defense_power(state, pack, foe, f.morale, fc);
    const Wide affinity = class_affinity(pack, own, fc);
    std::int32_t t = sat_cast<std::int32_t>(
        terrain_factor(cx.board, f.pos) * (Wide{cx.attack_power} - defence * affinity / 200) / 100, 1);
    if (const auto flank = flank_bonus_pct(state, cx.unit_id, foe); flank > 0)
        t = sat_cast<std::int32_t>(Wide{t} * (100 + flank) / 100, 1);

    const bool kill = t >= f.hp;
    Wide w = kill ? Wide{3} * t : Wide{t};
    if (f.lord || f.commander) w += w / 2;
    const Wide threat = cx.lord_threat_of(foe);
    if (f.hp >= 1 && threat != 0) w += kill ? threat : Wide{t} * threat / (Wide{2} * f.hp);

    AttackEstimate e;
    if (!kill) {
        const std::int64_t loss = morale_loss_of(pack, t, f.max_hp);
        const auto after = static_cast<std::int32_t>(f.morale - std::min<std::int64_t>(loss, f.morale));
        const bool shaken = after <= 29 && after < f.morale;
        if (!f.has_status() && shaken && original) {
            w += confusion_worth(cx, foe, fc);
            if (loss >= f.morale) w += (Wide{f.hp} - t) * 60 / 100;
        }
        const bool strikes_back = !(original && f.has_status()) && fc.can_counter && own.provokes_counter &&
                                  !(loss >= f.morale && f.has_status());
        if (strikes_back) {
            CounterModel c;
            c.range = parse_range_spec(fc.range).value_or(std::vector<variant::Offset>{});
            if (pack.rules.counter_divisor >= 1)
                c.chance = static_cast<std::int32_t>(std::min<std::int64_t>(
                    std::max<std::int64_t>(std::int64_t{f.str} * 100 / pack.rules.counter_divisor, 0), 100));
            if (original && shaken) c.chance = c.chance * 10 / 25;
            c.attack = attack_power(state, pack, foe, after, fc);
            c.factor = class_affinity(pack, fc, own);
            e.counter = std::move(c);
        }
    }
    e.value = sat_cast<std::int64_t>(w);
    return e;
}

// The heal of `power` by the acting unit on `target`, before it is held to the missing hp.
Wide heal_amount(const AiContext& cx, const Unit& target, std::int32_t power) {
    const Unit& caster = cx.unit;
    const Wide v = std::max(caster.int_, 0);
    if (original_formulas(cx.pack)) return Wide{caster.level} * v / 20 + power;
    Wide h = (v + Wide{caster.level} * v / 50) * 2 + power;
    if (target.morale < 30) h = h / 2;
    return h;
}

// One affected unit's share of a strategy's worth: its effects followed on tracked hp, morale and
// status, signed by camp, weighted by the chance the cast lands.
Wide strategy_share(const AiContext& cx, const pack::StrategyDef& s, std::uint64_t id, bool friendly,
                    const pack::TerrainDef* terrain) {
    const BattleState& state = cx.state;
    const load::LoadedPack& pack = cx.pack;
    const Unit& u = state.units[id];
    // Looked up at first need: heals and morale effects do without it.
    const pack::ClassDef* class_seen = nullptr;
    const auto uc = [&]() -> const pack::ClassDef& {
        if (class_seen == nullptr) class_seen = &class_of(pack, u);
        return *class_seen;
    };
    const Unit& caster = cx.unit;
    const bool original = original_formulas(pack);
    const Wide sign = friendly ? -1 : 1;
    const Wide chance = s.target == pack::TargetSide::Ally
                            ? 100
                            : strategy_success_chance(state, pack, cx.unit_id, s, id, uc());

    Wide hp = u.hp;
    Wide morale = u.morale;
    bool status = u.has_status();
    Wide sum = 0;
    for (const variant::Effect& effect : s.effects) {
        if (hp <= 0) break;
        if (const auto* d = std::get_if<variant::Effect::Damage>(&effect.value)) {
            const Wide p = strategy_amount(state, pack, cx.unit_id, s, d->power, id, terrain, uc());
            Wide r = p < hp ? p : Wide{3} * p;
            if (u.lord || u.commander) r = r * 3 / 2;
            if (!friendly) {
                const Wide threat = cx.lord_threat_of(id);
                if (p >= hp)
                    r += threat;
                else if (threat != 0)
                    r += p * threat / (Wide{2} * hp);
            }
            const Wide loss = p >= 1 ? morale_loss_of(pack, static_cast<std::int64_t>(p), u.max_hp) : 0;
            hp -= std::min(p, hp);
            sum += sign * r;
            const Wide taken = std::min(loss, morale);
            if (!friendly && hp > 0 && !status && original && morale - taken <= 29 &&
                morale - taken < morale) {
                sum += confusion_worth(cx, id, uc());
                if (loss >= morale) sum += hp * 60 / 100;
            }
            morale -= taken;
        } else if (const auto* h = std::get_if<variant::Effect::Heal>(&effect.value)) {
            const Wide amount = std::max<Wide>(heal_amount(cx, u, h->power), 0);
            const Wide healed = std::max<Wide>(std::min(amount, Wide{u.max_hp} - hp), 0);
            sum -= sign * healed;
            hp += healed;
        } else if (const auto* m = std::get_if<variant::Effect::Morale>(&effect.value)) {
            Wide amount = m->amount;
            if (amount < 0) {
                amount = std::max<Wide>(
                    std::min<Wide>(amount - (Wide{caster.level / 10} - Wide{u.level / 10}), 0), kI32Min);
            } else if (original) {
                amount = std::min<Wide>(amount + caster.level / 10, kI32Max);
            }
            const Wide next = std::min<Wide>(std::max<Wide>(morale + amount, 0), 100);
            const Wide v = (Wide{u.level} + 10) * (next - morale);
            if (friendly) {
                sum += v / 20;
            } else {
                sum -= v / 10;
                if (amount < 0 && !status && morale + amount <= 29 && original && next < morale) {
                    sum += confusion_worth(cx, id, uc());
                    if (morale + amount <= 0) sum += hp * 60 / 100;
                }
            }
            morale = next;
        } else if (std::holds_alternative<variant::Effect::Status>(effect.value)) {
            if (!status) {
                status = true;
                sum += sign * (Wide{attack_power(state, pack, id, u.morale, uc())} / 2);
            }
        }
        // Promotion and class changes are worth nothing to the fight.
    }
    // A confused foe without morale leaves the field: its remaining troops count as taken.
    const Wide bonus = !friendly && status && morale == 0 && hp > 0 ? hp : 0;
    return chance * (sum + bonus) / 100;
}

// The evaluation of one cast, added up over the units it affects.
class Tally {
  public:
    explicit Tally(const AiContext& cx) : cx_(cx) {}

    void add(std::uint64_t id, bool friendly, Wide share) {
        value_ += share;
        if (!out_) {
            out_.emplace();
            out_->lowest_unit = id;
        }
        out_->lowest_unit = std::min(out_->lowest_unit, id);
        out_->hits_foe = out_->hits_foe || !friendly;
        out_->hits_target = out_->hits_target || cx_.designated_target == id;
    }

    std::optional<StrategyEval> result() {
        if (out_) out_->value = sat_cast<std::int64_t>(value_);
        return out_;
    }

  private:
    const AiContext& cx_;
    Wide value_ = 0;
    std::optional<StrategyEval> out_;
};

// The acting unit's own share, where the area covers the tile it casts from.
void add_caster(const AiContext& cx, const pack::StrategyDef& s, Pos c, Tally& tally) {
    if (!strategy_may_hit(s, cx.unit.side, cx.unit.side)) return;
    const auto* terrain = cx.board.terrain_at(c.x, c.y);
    if (s.element && !element_allows(cx.state, s, terrain)) return;
    tally.add(cx.unit_id, true, strategy_share(cx, s, cx.unit_id, true, terrain));
}

// A range's offsets, and the same as steps between cells of the board for a tile from which none of them
// leaves the board: every offset's steps along x and y are at most `extent`. Without steps every tile
// is checked against the board's bounds.
struct Walk {
    std::span<const variant::Offset> offsets;
    std::span<const std::ptrdiff_t> steps;
    std::int64_t extent = 0;
};

Walk checked_walk(std::span<const variant::Offset> offsets) {
    return {offsets, {}, 0};
}

// The walk of the offsets over the board, with its steps kept in `steps`.
Walk stepped_walk(const Board& board, std::span<const variant::Offset> offsets,
                  std::vector<std::ptrdiff_t>& steps) {
    steps.clear();
    steps.reserve(offsets.size());
    std::int64_t extent = 0;
    for (const variant::Offset& o : offsets) {
        extent = std::max({extent, std::abs(std::int64_t{o[0]}), std::abs(std::int64_t{o[1]})});
        steps.push_back(static_cast<std::ptrdiff_t>(std::int64_t{o[0]} + std::int64_t{o[1]} * board.width));
    }
    return {offsets, steps, extent};
}

// Calls fn(tile, cell) for the tile at each offset from p that lies on the board, in offset order.
template <class Fn>
void each_tile(const Board& board, Pos p, const Walk& walk, Fn fn) {
    if (!walk.steps.empty() && p.x >= walk.extent && p.y >= walk.extent &&
        std::int64_t{p.x} + walk.extent < board.width && std::int64_t{p.y} + walk.extent < board.height) {
        const std::size_t cell = board.index(p.x, p.y);
        const variant::Offset* offsets = walk.offsets.data();
        const std::ptrdiff_t* steps = walk.steps.data();
        const std::size_t n = walk.offsets.size();
        for (std::size_t k = 0; k < n; ++k)
            fn(Pos{p.x + offsets[k][0], p.y + offsets[k][1]}, cell + static_cast<std::size_t>(steps[k]));
        return;
    }
    for (const variant::Offset& o : walk.offsets) {
        const std::int64_t x = std::int64_t{p.x} + o[0];
        const std::int64_t y = std::int64_t{p.y} + o[1];
        if (x < 0 || y < 0 || x >= board.width || y >= board.height) continue;
        const Pos t{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
        fn(t, board.index(t.x, t.y));
    }
}

// The id of the unit on the cell, unless it is the acting unit (which has left its old tile) or not a
// unit of the state.
const std::uint64_t* other_unit(const AiContext& cx, std::size_t cell) {
    const auto& occupants = cx.board.occupants;
    if (cell >= occupants.size()) return nullptr;
    const auto& occupant = occupants[cell];
    if (!occupant.has_value() || *occupant == cx.unit_id || *occupant >= cx.state.units.size())
        return nullptr;
    return &*occupant;
}

// The units on the board as one evaluation meets them, each share worked out where it is met.
struct BoardUnits {
    const AiContext& cx;
    const pack::StrategyDef& s;

    bool aim_allowed(Pos aim) const { return element_allows(cx.state, s, cx.board.terrain_at(aim.x, aim.y)); }

    void add(Pos tile, std::size_t cell, Tally& tally) const {
        const std::uint64_t* other = other_unit(cx, cell);
        if (other == nullptr) return;
        const std::uint64_t id = *other;
        const bool friendly = same_camp(cx.state.units[id].side, cx.unit.side);
        if (!strategy_may_hit(s, cx.unit.side, cx.state.units[id].side)) return;
        const auto* terrain = cx.board.terrain_at(tile.x, tile.y);
        if (s.element && !element_allows(cx.state, s, terrain)) return;
        tally.add(id, friendly, strategy_share(cx, s, id, friendly, terrain));
    }

    Walk walk(std::size_t index) const { return checked_walk(cx.strategy_offsets[index]); }
};

// The worth of the castable strategy `index` cast from `c` at `aim`; `units` finds the units on the tiles
// of its area other than `c` and their shares.
template <class Units>
std::optional<StrategyEval> evaluate_strategy(const AiContext& cx, std::size_t index, Pos c, Pos aim,
                                              const Units& units) {
    const Board& board = cx.board;
    const pack::StrategyDef& s = *cx.castable[index];
    if (s.area != pack::Area::AllInRange && s.element && !units.aim_allowed(aim)) return std::nullopt;

    Tally tally(cx);
    const auto affect = [&cx, &s, &tally, units, c](Pos tile, std::size_t cell) {
        if (tile == c)
            add_caster(cx, s, c, tally);
        else
            units.add(tile, cell, tally);
    };
    switch (s.area) {
        case pack::Area::Single:
            affect(aim, board.index(aim.x, aim.y));
            break;
        case pack::Area::Cross: {
            static constexpr variant::Offset kCross[] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            each_tile(board, aim, checked_walk(kCross), affect);
            break;
        }
        case pack::Area::AllInRange:
            each_tile(board, c, units.walk(index), affect);
            break;
    }
    return tally.result();
}

// Whether a strategy may hit a unit, and the unit's share of its worth, each worked out at first need.
struct CastHit {
    bool known = false;
    bool hits = false;
    bool friendly = false;
    bool priced = false;
    Wide share = 0;
};

// The tables of `CastTables`.
struct CastStorage {
    std::vector<std::size_t> others;      // the cells of the units other than the acting one
    std::vector<CastHit> hits;            // per strategy, per unit id
    std::vector<std::int8_t> element_ok;  // per strategy, per terrain of the pack: 1, 0 or unknown
    std::vector<std::vector<std::ptrdiff_t>> steps;
    std::vector<Walk> walks;                       // per strategy, over `steps`
    std::vector<std::vector<std::uint8_t>> marks;  // per strategy, per cell
};

}  // namespace

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

// The storage a finished scoring handed back; a scoring takes it whole, so two never share it.
struct detail::AiScoreTables {
    ai::CastStorage spare;
};

void detail::PartDeleter::operator()(AiScoreTables* p) const {
    delete p;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

CastStorage& cast_storage(Scratch& scratch) {
    return battle::detail::part(scratch.parts().score).spare;
}

// What one scoring works out once and reads for every tile it examines: for each castable strategy, which
// units other than the acting one it may hit (their camp and the elements allowing) and their shares of
// its worth, each at first need; where they stand; and for single and cross casts, the aims whose area
// holds anyone it may hit. The tables hold while the state does, so for one scoring; their storage is
// kept in the scratch for the next scoring.
class CastTables {
  public:
    // For a scoring of `tiles`: a unit no cast from them can reach is left out.
    CastTables(const AiContext& cx, std::span<const Pos> tiles)
        : cx_(cx), home_(cast_storage(cx.scratch)), t_(std::move(home_)) {
        const Board& b = cx.board;
        const std::size_t cells = b.occupants.size();
        const std::size_t units = cx.state.units.size();
        const std::size_t n = cx.castable.size();
        t_.steps.resize(n);
        t_.walks.resize(n);
        // A cast reaches a unit at most its range's extent, and one more for a cross, from where it is cast.
        std::int64_t reach = 0;
        for (std::size_t s = 0; s < n; ++s) {
            t_.walks[s] = stepped_walk(b, cx.strategy_offsets[s], t_.steps[s]);
            reach = std::max(reach, t_.walks[s].extent + 1);
        }
        std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
        std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
        for (const Pos p : tiles) {
            x0 = std::min<std::int64_t>(x0, p.x);
            y0 = std::min<std::int64_t>(y0, p.y);
            x1 = std::max<std::int64_t>(x1, p.x);
            y1 = std::max<std::int64_t>(y1, p.y);
        }
        // The units' own tiles, checked against the board: a later unit on a shared tile hides an earlier.
        t_.others.clear();
        for (std::uint64_t id = 0; id < units; ++id) {
            const Pos p = cx.state.units[id].pos;
            if (id == cx.unit_id || !b.inside(p.x, p.y)) continue;
            if (p.x < x0 - reach || p.x > x1 + reach || p.y < y0 - reach || p.y > y1 + reach) continue;
            const std::size_t cell = b.index(p.x, p.y);
            if (cell < cells && b.occupants[cell] == id) t_.others.push_back(cell);
        }
        t_.hits.assign(n * units, Hit{});
        t_.element_ok.assign(n * cx.pack.terrain.size(), kUnknown);
        t_.marks.resize(n);
        const auto w = static_cast<std::size_t>(std::max(b.width, 0));
        for (std::size_t s = 0; s < n; ++s) {
            const pack::StrategyDef& def = *cx.castable[s];
            auto& marks = t_.marks[s];
            marks.assign(cells, 0);
            const auto aim_at = [&](std::size_t cell) {
                if (!def.element || allows(s, terrain_of(cell))) marks[cell] |= kAim;
            };
            for (const std::size_t cell : t_.others) {
                if (!hit(s, *b.occupants[cell], cell).hits) continue;
                marks[cell] |= kTarget;
                if (def.area == pack::Area::AllInRange) continue;
                aim_at(cell);
                if (def.area != pack::Area::Cross || w == 0) continue;
                if (cell >= w) aim_at(cell - w);
                if (cell + w < cells) aim_at(cell + w);
                if (cell % w > 0) aim_at(cell - 1);
                if (cell % w + 1 < w) aim_at(cell + 1);
            }
        }
    }
    CastTables(const CastTables&) = delete;
    CastTables& operator=(const CastTables&) = delete;
    ~CastTables() { home_ = std::move(t_); }

    // Per cell, `kAim` where a single or cross cast of the strategy aimed there affects anyone but the
    // caster, `kTarget` where a unit it may hit stands.
    static constexpr std::uint8_t kTarget = 1;
    static constexpr std::uint8_t kAim = 2;
    const std::uint8_t* marks(std::size_t strategy) const { return t_.marks[strategy].data(); }
    const Walk& walk_of(std::size_t strategy) const { return t_.walks[strategy]; }

    // `evaluate_strategy`'s view of the units through the tables.
    struct Units {
        CastTables& tables;
        std::size_t strategy;
        const std::uint8_t* marks;

        bool aim_allowed(Pos aim) const {
            return tables.allows(strategy, tables.cx_.board.terrain_at(aim.x, aim.y));
        }
        void add(Pos, std::size_t cell, Tally& tally) const {
            if ((marks[cell] & kTarget) != 0) tables.add_target(strategy, cell, tally);
        }
        const Walk& walk(std::size_t) const { return tables.t_.walks[strategy]; }
    };
    Units units(std::size_t strategy) { return {*this, strategy, t_.marks[strategy].data()}; }

  private:
    static constexpr std::int8_t kUnknown = -1;
    using Hit = CastHit;

    const pack::TerrainDef* terrain_of(std::size_t cell) const {
        const auto& t = cx_.board.terrain;
        return cell < t.size() ? t[cell] : nullptr;
    }

    // `element_allows` for the strategy, once per terrain of the pack.
    bool allows(std::size_t strategy, const pack::TerrainDef* terrain) {
        const pack::StrategyDef& s = *cx_.castable[strategy];
        const auto& all = cx_.pack.terrain;
        if (terrain == nullptr || terrain < all.data() || terrain >= all.data() + all.size())
            return element_allows(cx_.state, s, terrain);
        auto& slot = t_.element_ok[strategy * all.size() + static_cast<std::size_t>(terrain - all.data())];
        if (slot == kUnknown) slot = element_allows(cx_.state, s, terrain) ? 1 : 0;
        return slot == 1;
    }

    // Whether the strategy may hit the unit, which stands on the cell.
    Hit& hit(std::size_t strategy, std::uint64_t id, std::size_t cell) {
        Hit& h = t_.hits[strategy * cx_.state.units.size() + id];
        if (h.known) return h;
        h.known = true;
        const pack::StrategyDef& s = *cx_.castable[strategy];
        const Side side = cx_.state.units[id].side;
        h.friendly = same_camp(side, cx_.unit.side);
        h.hits =
            strategy_may_hit(s, cx_.unit.side, side) && (!s.element || allows(strategy, terrain_of(cell)));
        return h;
    }

    // Adds the unit on a cell marked `kTarget`.
    void add_target(std::size_t strategy, std::size_t cell, Tally& tally) {
        const std::uint64_t id = *cx_.board.occupants[cell];
        Hit& h = hit(strategy, id, cell);
        if (!h.priced) {
            h.share = strategy_share(cx_, *cx_.castable[strategy], id, h.friendly, terrain_of(cell));
            h.priced = true;
        }
        tally.add(id, h.friendly, h.share);
    }

    const AiContext& cx_;
    CastStorage& home_;  // where the storage is handed back
    CastStorage t_;
};

// One candidate action while the best is sought; its command is built only for the winner.
struct Candidate {
    enum class Kind : std::uint8_t { Attack, Strategy, Item };

    std::int64_t score = 0;
    std::uint64_t tie_key = 0;
    Pos tile;
    bool own = false;
    Kind kind = Kind::Attack;
    std::uint64_t target = 0;         // Attack, Item: the unit
    Pos aim;                          // Strategy
    const std::string* id = nullptr;  // Strategy, Item
};

bool better(const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.tie_key != b.tie_key) return a.tie_key < b.tie_key;
    if (a.own != b.own) return a.own;
    if (a.tile.x != b.tile.x) return a.tile.x < b.tile.x;
    return a.tile.y < b.tile.y;
}

Wide item_worth(const AiContext& cx, const pack::ItemDef& item, const Unit& u) {
    Wide sum = 0;
    for (const variant::Effect& effect : item.effects) {
        if (const auto* h = std::get_if<variant::Effect::Heal>(&effect.value)) {
            if (Wide{u.hp} * 2 < u.max_hp)
                sum += std::max<Wide>(std::min<Wide>(h->power, Wide{u.max_hp} - u.hp), 0);
        } else if (const auto* m = std::get_if<variant::Effect::Morale>(&effect.value)) {
            if (cx.pack.rules.confuse_morale >= u.morale)
                sum += std::max<Wide>(std::min<Wide>(m->amount, Wide{100} - u.morale), 0) *
                       (Wide{u.level} + 10) / 10;
        }
    }
    return sum;
}

Command command_of(const AiContext& cx, const Candidate& c) {
    switch (c.kind) {
        case Candidate::Kind::Attack:
            return {Command::Attack{cx.unit_id, c.target}};
        case Candidate::Kind::Strategy:
            return {Command::Strategy{cx.unit_id, *c.id, c.aim}};
        case Candidate::Kind::Item:
            break;
    }
    return {Command::UseItem{cx.unit_id, *c.id, c.target}};
}

}  // namespace

std::int64_t ai_tile_value(const AiContext& cx, Pos tile) {
    // Hit points and terrain figures are 32-bit, so every step but a lord's last one stays in 64 bits.
    const Unit& u = cx.unit;
    std::int64_t base = 0;
    if (const auto* terrain = cx.board.terrain_at(tile.x, tile.y)) {
        base = terrain->defense;
        const std::int64_t missing = std::int64_t{u.max_hp} - u.hp;
        if (missing > 0)
            base += std::min(std::int64_t{u.max_hp} * std::max(terrain->heal_hp, 0) / 100, missing) / 2;
    }
    const std::int64_t danger = cx.danger_at(tile);
    const std::int64_t exposed = std::min(danger, std::int64_t{u.hp});
    if (u.lord) {
        std::int64_t guards = 0;
        for (const variant::Offset o : {variant::Offset{0, -1}, {0, 1}, {-1, 0}, {1, 0}}) {
            const auto n = offset_tile(cx.board, tile, o);
            if (!n) continue;
            const auto occupant = cx.board.occupant_at(n->x, n->y);
            if (occupant && *occupant != cx.unit_id && *occupant < cx.state.units.size() &&
                same_camp(cx.state.units[*occupant].side, u.side))
                ++guards;
        }
        return sat_cast<std::int64_t>(Wide{base + guards * u.max_hp * 5 / 100} - exposed);
    }
    std::int64_t v = base - exposed / 2;
    if (u.side == Side::Player && danger >= u.hp) v -= std::int64_t{2} * u.max_hp;
    return v;
}

const AttackEstimate& ai_attack_estimate(AiContext& cx, std::uint64_t foe) {
    if (cx.estimates.size() < cx.state.units.size()) cx.estimates.resize(cx.state.units.size());
    auto& slot = cx.estimates.at(foe);
    if (!slot) slot = estimate_attack(cx, foe);
    return *slot;
}

std::optional<CounterEstimate> ai_counter_estimate(AiContext& cx, Pos tile, std::uint64_t foe) {
    const AttackEstimate& e = ai_attack_estimate(cx, foe);
    if (!e.counter || e.counter->chance <= 0) return std::nullopt;
    const Unit& f = cx.state.units[foe];
    const std::int64_t dx = std::int64_t{tile.x} - f.pos.x;
    const std::int64_t dy = std::int64_t{tile.y} - f.pos.y;
    if (std::max(std::abs(dx), std::abs(dy)) != 1) return std::nullopt;
    const variant::Offset offset{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
    const auto& range = e.counter->range;
    if (std::find(range.begin(), range.end(), offset) == range.end()) return std::nullopt;
    const Wide strike = sat_cast<std::int32_t>(
        terrain_factor(cx.board, tile) *
            (Wide{e.counter->attack} - Wide{cx.defense_power} * e.counter->factor / 200) / 100,
        1);
    return CounterEstimate{sat_cast<std::int32_t>(strike * cx.pack.rules.counter_damage_pct / 100, 1),
                           e.counter->chance};
}

std::optional<StrategyEval> ai_strategy_eval(AiContext& cx, std::size_t strategy, Pos caster, Pos aim) {
    const Board& board = cx.board;
    if (!board.inside(aim.x, aim.y) || strategy >= cx.castable.size()) return std::nullopt;
    const pack::StrategyDef& s = *cx.castable[strategy];
    // Aimed at the other camp, a single or cross cast reaches the same units from wherever it comes.
    if (s.target != pack::TargetSide::Enemy || s.area == pack::Area::AllInRange)
        return evaluate_strategy(cx, strategy, caster, aim, BoardUnits{cx, s});
    if (cx.strategy_evals.size() < cx.castable.size()) cx.strategy_evals.resize(cx.castable.size());
    auto& table = cx.strategy_evals[strategy];
    if (table.empty())
        table = ai_memo_table(cx.scratch,
                              static_cast<std::size_t>(board.width) * static_cast<std::size_t>(board.height));
    const std::size_t tile = board.index(aim.x, aim.y);
    auto& slot = table[tile];
    if (!slot.computed) {
        slot.eval = evaluate_strategy(cx, strategy, caster, aim, BoardUnits{cx, s});
        slot.computed = true;
        cx.marked_evals.emplace_back(static_cast<std::uint32_t>(strategy), static_cast<std::uint32_t>(tile));
    }
    return slot.eval;
}

AiItemTargets ai_item_targets(const AiContext& cx, Pos tile) {
    AiItemTargets out;
    out.ids[out.count++] = cx.unit_id;
    for (const variant::Offset o : {variant::Offset{0, -1}, {0, 1}, {-1, 0}, {1, 0}}) {
        const auto n = offset_tile(cx.board, tile, o);
        if (!n) continue;
        const auto occupant = cx.board.occupant_at(n->x, n->y);
        if (!occupant || *occupant == cx.unit_id || *occupant >= cx.state.units.size()) continue;
        if (same_camp(cx.state.units[*occupant].side, cx.unit.side)) out.ids[out.count++] = *occupant;
    }
    return out;
}

ScoredAction ai_score_targets(AiContext& cx, std::span<const Pos> tiles, bool restricted,
                              std::uint64_t target) {
    const BattleState& state = cx.state;
    const Board& board = cx.board;
    const Unit& self = cx.unit;

    // The plain battle items worth a look, used on the unit itself or a neighbour; once for all tiles.
    std::vector<std::pair<const std::string*, const pack::ItemDef*>> items;
    if (!restricted && self.side == Side::Player) {
        for (const auto& entry : state.inventory) {
            const auto item = resolve_battle_item(state, cx.pack, cx.unit_id, entry.first);
            if (item && !item->casts()) items.emplace_back(&entry.first, item->item);
        }
    }

    std::vector<std::ptrdiff_t> attack_steps;
    const Walk attacks = stepped_walk(board, cx.attack_offsets, attack_steps);
    std::optional<CastTables> tables;
    if (!cx.castable.empty()) tables.emplace(cx, tiles);
    ScoredAction result;
    std::optional<Candidate> best;
    const auto offer = [&](const Candidate& c) {
        if (!best || better(c, *best)) best = c;
    };

    for (const Pos p : tiles) {
        const std::int64_t v = ai_tile_value(cx, p);
        const bool own = p == self.pos;

        each_tile(board, p, attacks, [&](Pos, std::size_t cell) {
            const std::uint64_t* other = other_unit(cx, cell);
            if (other == nullptr) return;
            const std::uint64_t foe = *other;
            if (same_camp(state.units[foe].side, self.side)) return;
            result.saw_foe = true;
            if (restricted && foe != target) return;
            const auto counter = ai_counter_estimate(cx, p, foe);
            if (self.lord) {
                const Wide risk = Wide{2} * cx.danger_at(p) + (counter ? counter->damage : 0);
                if (risk >= self.hp) return;
            }
            Wide score = Wide{ai_attack_estimate(cx, foe).value} + v;
            if (counter) score -= std::min<Wide>(counter->damage, self.hp) * counter->chance / 100;
            offer({sat_cast<std::int64_t>(score), foe, p, own, Candidate::Kind::Attack, foe, {}, nullptr});
        });

        for (std::size_t i = 0; i < cx.castable.size(); ++i) {
            const pack::StrategyDef& s = *cx.castable[i];
            const auto consider = [&](Pos aim, const std::optional<StrategyEval>& e) {
                if (!e) return;
                result.saw_foe = result.saw_foe || e->hits_foe;
                if (e->value <= 0 || (restricted && !e->hits_target)) return;
                const Wide score = Wide{e->value} + v - std::max(s.mp, 0);
                offer({sat_cast<std::int64_t>(score), e->lowest_unit, p, own, Candidate::Kind::Strategy, 0,
                       aim, &s.id});
            };
            const auto units = tables->units(i);
            if (s.area == pack::Area::AllInRange) {
                consider(p, evaluate_strategy(cx, i, p, p, units));
                continue;
            }
            // Only a cast on the own camp can take in the caster, whose tile is the aim or beside it.
            const bool own_camp = s.target == pack::TargetSide::Ally;
            const std::int64_t spread = s.area == pack::Area::Cross ? 1 : 0;
            const std::uint8_t* marks = tables->marks(i);
            each_tile(board, p, tables->walk_of(i), [&](Pos aim, std::size_t cell) {
                if ((marks[cell] & CastTables::kAim) != 0 || (own_camp && manhattan(aim, p) <= spread))
                    consider(aim, evaluate_strategy(cx, i, p, aim, units));
            });
        }

        if (items.empty()) continue;
        const AiItemTargets receivers = ai_item_targets(cx, p);
        for (const auto& [id, item] : items) {
            for (const std::uint64_t u : receivers) {
                const Wide sum = item_worth(cx, *item, state.units[u]);
                if (sum < 2) continue;
                offer({sat_cast<std::int64_t>(sum / 2 + v), u, p, own, Candidate::Kind::Item, u, {}, id});
            }
        }
    }

    if (best) {
        result.command = command_of(cx, *best);
        result.score = best->score;
        result.tie_key = best->tie_key;
        result.tile = best->tile;
    }
    return result;
}

}  // namespace kestrel::battle::ai
