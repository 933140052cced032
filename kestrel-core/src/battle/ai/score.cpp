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

std::int64_t lord_threat_of(const AiContext& cx, std::uint64_t unit) {
    return cx.lord_threat_of(unit);
}

// The tile at an offset from p, when it lies on the board.
std::optional<Pos> offset_tile(const Board& board, Pos p, variant::Offset o) {
    const std::int64_t x = std::int64_t{p.x} + o[0];
    const std::int64_t y = std::int64_t{p.y} + o[1];
    if (x < 0 || y < 0 || x >= board.width || y >= board.height) return std::nullopt;
    return Pos{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// The foe's worth when it is confused, which under the original formulas a morale below 30 makes likely.
Wide confusion_worth(const AiContext& cx, std::uint64_t foe) {
    const Unit& f = cx.state.units[foe];
    return Wide{attack_power(cx.state, cx.pack, foe, f.morale)} / 2 * 60 / 100;
}

AttackEstimate estimate_attack(const AiContext& cx, std::uint64_t foe) {
    const BattleState& state = cx.state;
    const load::LoadedPack& pack = cx.pack;
    const Unit& f = state.units.at(foe);
    const bool original = original_formulas(pack);

    const Wide defence = defense_power(state, pack, foe, f.morale);
    const Wide affinity = class_affinity(state, pack, cx.unit_id, foe);
    std::int32_t t = sat_cast<std::int32_t>(
        terrain_factor(cx.board, f.pos) * (Wide{cx.attack_power} - defence * affinity / 200) / 100, 1);
    if (const auto flank = flank_bonus_pct(state, cx.unit_id, foe); flank > 0)
        t = sat_cast<std::int32_t>(Wide{t} * (100 + flank) / 100, 1);

    const bool kill = t >= f.hp;
    Wide w = kill ? Wide{3} * t : Wide{t};
    if (f.lord || f.commander) w += w / 2;
    const Wide threat = lord_threat_of(cx, foe);
    if (f.hp >= 1 && threat != 0) w += kill ? threat : Wide{t} * threat / (Wide{2} * f.hp);

    AttackEstimate e;
    if (!kill) {
        const std::int64_t loss = morale_loss_of(pack, t, f.max_hp);
        const auto after = static_cast<std::int32_t>(f.morale - std::min<std::int64_t>(loss, f.morale));
        const bool shaken = after <= 29 && after < f.morale;
        if (!f.has_status() && shaken && original) {
            w += confusion_worth(cx, foe);
            if (loss >= f.morale) w += (Wide{f.hp} - t) * 60 / 100;
        }
        const auto& fc = class_of(pack, f);
        const bool strikes_back = !(original && f.has_status()) && fc.can_counter &&
                                  class_of(pack, cx.unit).provokes_counter &&
                                  !(loss >= f.morale && f.has_status());
        if (strikes_back) {
            CounterModel c;
            c.range = parse_range_spec(fc.range).value_or(std::vector<variant::Offset>{});
            if (pack.rules.counter_divisor >= 1)
                c.chance = static_cast<std::int32_t>(std::min<std::int64_t>(
                    std::max<std::int64_t>(std::int64_t{f.str} * 100 / pack.rules.counter_divisor, 0), 100));
            if (original && shaken) c.chance = c.chance * 10 / 25;
            c.attack = attack_power(state, pack, foe, after);
            c.factor = class_affinity(state, pack, foe, cx.unit_id);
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
    const Unit& caster = cx.unit;
    const bool original = original_formulas(pack);
    const Wide sign = friendly ? -1 : 1;
    const Wide chance =
        s.target == pack::TargetSide::Ally ? 100 : strategy_success_chance(state, pack, cx.unit_id, s, id);

    Wide hp = u.hp;
    Wide morale = u.morale;
    bool status = u.has_status();
    Wide sum = 0;
    for (const variant::Effect& effect : s.effects) {
        if (hp <= 0) break;
        if (const auto* d = std::get_if<variant::Effect::Damage>(&effect.value)) {
            const Wide p = strategy_amount(state, pack, cx.unit_id, s, d->power, id, terrain);
            Wide r = p < hp ? p : Wide{3} * p;
            if (u.lord || u.commander) r = r * 3 / 2;
            if (!friendly) {
                const Wide threat = lord_threat_of(cx, id);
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
                sum += confusion_worth(cx, id);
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
                    sum += confusion_worth(cx, id);
                    if (morale + amount <= 0) sum += hp * 60 / 100;
                }
            }
            morale = next;
        } else if (std::holds_alternative<variant::Effect::Status>(effect.value)) {
            if (!status) {
                status = true;
                sum += sign * (Wide{attack_power(state, pack, id, u.morale)} / 2);
            }
        }
        // Promotion and class changes are worth nothing to the fight.
    }
    // A confused foe without morale leaves the field: its remaining troops count as taken.
    const Wide bonus = !friendly && status && morale == 0 && hp > 0 ? hp : 0;
    return chance * (sum + bonus) / 100;
}

std::optional<StrategyEval> evaluate_strategy(const AiContext& cx, std::size_t index, Pos c, Pos aim) {
    const BattleState& state = cx.state;
    const Board& board = cx.board;
    const pack::StrategyDef& s = *cx.castable[index];
    if (s.area != pack::Area::AllInRange && s.element &&
        !element_allows(state, s, board.terrain_at(aim.x, aim.y)))
        return std::nullopt;

    Wide value = 0;
    std::optional<StrategyEval> out;
    const auto affect = [&](Pos tile) {
        std::uint64_t id = cx.unit_id;
        if (tile != c) {
            const auto occupant = board.occupant_at(tile.x, tile.y);
            // The acting unit has left its old tile.
            if (!occupant || *occupant == cx.unit_id || *occupant >= state.units.size()) return;
            id = *occupant;
        }
        const bool friendly = same_camp(state.units[id].side, cx.unit.side);
        if (!strategy_may_hit(s, cx.unit.side, state.units[id].side)) return;
        const auto* terrain = board.terrain_at(tile.x, tile.y);
        if (s.element && !element_allows(state, s, terrain)) return;
        value += strategy_share(cx, s, id, friendly, terrain);
        if (!out) {
            out.emplace();
            out->lowest_unit = id;
        }
        out->lowest_unit = std::min(out->lowest_unit, id);
        out->hits_foe = out->hits_foe || !friendly;
        out->hits_target = out->hits_target || cx.designated_target == id;
    };

    switch (s.area) {
        case pack::Area::Single:
            affect(aim);
            break;
        case pack::Area::Cross:
            affect(aim);
            for (const variant::Offset o : {variant::Offset{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
                if (const auto n = offset_tile(board, aim, o)) affect(*n);
            break;
        case pack::Area::AllInRange:
            for (const variant::Offset& o : cx.strategy_offsets[index])
                if (const auto n = offset_tile(board, c, o)) affect(*n);
            break;
    }
    if (out) out->value = sat_cast<std::int64_t>(value);
    return out;
}

// The tiles a single or cross cast may be aimed at and affect someone other than the caster: a cast
// whose area holds no other unit and not the caster's own tile is no candidate, so it is not evaluated.
// Worked out at first need, once per scoring.
class AimFilter {
  public:
    // Tiles of units other than the acting one.
    const std::vector<std::uint8_t>& single(const AiContext& cx) {
        if (single_.empty()) {
            const Board& b = cx.board;
            single_.assign(b.occupants.size(), 0);
            for (std::size_t i = 0; i < b.occupants.size(); ++i) {
                const auto& occupant = b.occupants[i];
                if (occupant && *occupant != cx.unit_id && *occupant < cx.state.units.size()) single_[i] = 1;
            }
        }
        return single_;
    }

    // Those tiles and their four neighbours.
    const std::vector<std::uint8_t>& cross(const AiContext& cx) {
        if (cross_.empty()) {
            const Board& b = cx.board;
            const auto& one = single(cx);
            cross_ = one;
            const auto w = static_cast<std::size_t>(std::max(b.width, 0));
            for (std::size_t i = 0; i < one.size(); ++i) {
                if (one[i] == 0) continue;
                const std::size_t x = i % w;
                if (i >= w) cross_[i - w] = 1;
                if (i + w < one.size()) cross_[i + w] = 1;
                if (x > 0) cross_[i - 1] = 1;
                if (x + 1 < w) cross_[i + 1] = 1;
            }
        }
        return cross_;
    }

  private:
    std::vector<std::uint8_t> single_;
    std::vector<std::uint8_t> cross_;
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
    const Unit& u = cx.unit;
    Wide base = 0;
    if (const auto* terrain = cx.board.terrain_at(tile.x, tile.y)) {
        base = terrain->defense;
        const Wide missing = Wide{u.max_hp} - u.hp;
        if (missing > 0) base += std::min(Wide{u.max_hp} * std::max(terrain->heal_hp, 0) / 100, missing) / 2;
    }
    const Wide danger = cx.danger_at(tile);
    const Wide exposed = std::min(danger, Wide{u.hp});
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
        return sat_cast<std::int64_t>(base + Wide{guards} * u.max_hp * 5 / 100 - exposed);
    }
    Wide v = base - exposed / 2;
    if (u.side == Side::Player && danger >= u.hp) v -= Wide{2} * u.max_hp;
    return sat_cast<std::int64_t>(v);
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
        return evaluate_strategy(cx, strategy, caster, aim);
    if (cx.strategy_evals.size() < cx.castable.size()) cx.strategy_evals.resize(cx.castable.size());
    auto& table = cx.strategy_evals[strategy];
    if (table.empty())
        table = ai_memo_table(static_cast<std::size_t>(board.width) * static_cast<std::size_t>(board.height));
    const std::size_t tile = board.index(aim.x, aim.y);
    auto& slot = table[tile];
    if (!slot.computed) {
        slot.eval = evaluate_strategy(cx, strategy, caster, aim);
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

    AimFilter hits;
    ScoredAction result;
    std::optional<Candidate> best;
    const auto offer = [&](const Candidate& c) {
        if (!best || better(c, *best)) best = c;
    };

    for (const Pos p : tiles) {
        const std::int64_t v = ai_tile_value(cx, p);
        const bool own = p == self.pos;

        for (const variant::Offset& o : cx.attack_offsets) {
            const auto at = offset_tile(board, p, o);
            if (!at) continue;
            const auto occupant = board.occupant_at(at->x, at->y);
            if (!occupant || *occupant == cx.unit_id || *occupant >= state.units.size()) continue;
            const std::uint64_t foe = *occupant;
            if (same_camp(state.units[foe].side, self.side)) continue;
            result.saw_foe = true;
            if (restricted && foe != target) continue;
            const auto counter = ai_counter_estimate(cx, p, foe);
            if (self.lord) {
                const Wide risk = Wide{2} * cx.danger_at(p) + (counter ? counter->damage : 0);
                if (risk >= self.hp) continue;
            }
            Wide score = Wide{ai_attack_estimate(cx, foe).value} + v;
            if (counter) score -= std::min<Wide>(counter->damage, self.hp) * counter->chance / 100;
            offer({sat_cast<std::int64_t>(score), foe, p, own, Candidate::Kind::Attack, foe, {}, nullptr});
        }

        for (std::size_t i = 0; i < cx.castable.size(); ++i) {
            const pack::StrategyDef& s = *cx.castable[i];
            const auto consider = [&](Pos aim) {
                const auto e = ai_strategy_eval(cx, i, p, aim);
                if (!e) return;
                result.saw_foe = result.saw_foe || e->hits_foe;
                if (e->value <= 0 || (restricted && !e->hits_target)) return;
                const Wide score = Wide{e->value} + v - std::max(s.mp, 0);
                offer({sat_cast<std::int64_t>(score), e->lowest_unit, p, own, Candidate::Kind::Strategy, 0,
                       aim, &s.id});
            };
            if (s.area == pack::Area::AllInRange) {
                consider(p);
                continue;
            }
            const std::vector<std::uint8_t>& reach =
                s.area == pack::Area::Cross ? hits.cross(cx) : hits.single(cx);
            const std::int64_t spread = s.area == pack::Area::Cross ? 1 : 0;
            for (const variant::Offset& o : cx.strategy_offsets[i]) {
                const auto aim = offset_tile(board, p, o);
                if (!aim) continue;
                // A cast whose area holds nobody but may still hold the caster's own tile.
                if (reach[board.index(aim->x, aim->y)] == 0 && manhattan(*aim, p) > spread) continue;
                consider(*aim);
            }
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
