#include "kestrel/battle/ai/context.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>
#include <variant>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/battle/triggered.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::battle {

std::vector<std::string> castable_strategies(const BattleState& state, const load::LoadedPack& pack,
                                             std::uint64_t unit) {
    std::vector<std::string> out;
    if (unit >= state.units.size()) return out;
    const Unit& u = state.units[unit];
    if (!u.active() || u.has_status()) return out;
    for (std::string& id : load::strategies_known_at_level(pack, u.class_, u.level)) {
        const auto found = pack.strategies.find(id);
        if (found != pack.strategies.end() && found->second.mp <= u.mp) out.push_back(std::move(id));
    }
    return out;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

std::int64_t cap_i32(std::int64_t v) {
    return std::min(v, kI32Max);
}

std::int64_t manhattan(Pos a, Pos b) {
    return std::abs(std::int64_t{a.x} - b.x) + std::abs(std::int64_t{a.y} - b.y);
}

std::int64_t terrain_factor(const pack::TerrainDef* terrain) {
    return terrain == nullptr ? 100 : std::int64_t{100} - terrain->defense;
}

// The offsets of a range, each once, in the order first given; (0, 0) only when `keep_centre`.
std::vector<Offset> distinct_offsets(const variant::RangeSpec& spec, bool keep_centre) {
    std::vector<Offset> out;
    const auto offsets = parse_range_spec(spec);
    if (!offsets) return out;
    for (const Offset& o : *offsets) {
        if (!keep_centre && o[0] == 0 && o[1] == 0) continue;
        if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    }
    return out;
}

// ---- zones ----

AiZone area_zone(Pos pos, std::int32_t radius, std::optional<Pos> to, bool goal) {
    AiZone zone;
    zone.pos = pos;
    zone.radius = radius;
    zone.to = to;
    zone.goal = goal;
    return zone;
}

// Whether a trigger's or condition's `who` means the acting unit.
bool concerns(const Unit& u, const std::optional<std::string>& who) {
    return who ? u.named(*who) : u.side == Side::Player;
}

// Whether running the event now would win (true) or lose (false) the battle; none when neither.
std::optional<bool> decides(const BattleState& state, const pack::EventDef& event) {
    bool wins = false;
    for (const auto& a : flatten_active_actions(state, event.actions)) {
        if (std::holds_alternative<variant::EventAction::Defeat>(a.value)) return false;
        wins = wins || std::holds_alternative<variant::EventAction::Victory>(a.value);
    }
    if (wins) return true;
    return std::nullopt;
}

bool event_may_fire(const BattleState& state, const pack::EventDef& event, std::size_t index) {
    const bool fired = index < state.fired.size() && state.fired[index];
    if (event.once && fired) return false;
    if (event.stage && *event.stage != state.stage) return false;
    return flags_hold(state, event.when, event.unless);
}

// The units other than `self` that the name means (without a name: every player-side unit), id order.
void push_named_positions(const BattleState& state, std::uint64_t self,
                          const std::optional<std::string>& name, std::vector<Pos>& out) {
    for (const Unit& other : state.units) {
        if (other.id == self || !other.active()) continue;
        if (name ? other.named(*name) : other.side == Side::Player) out.push_back(other.pos);
    }
}

std::optional<AiZone> trigger_zone(const BattleState& state, std::uint64_t self,
                                   const variant::Trigger& trigger, bool goal) {
    const Unit& u = state.units[self];
    if (const auto* r = std::get_if<variant::Trigger::Reach>(&trigger.value)) {
        if (!concerns(u, r->who)) return std::nullopt;
        return area_zone(r->pos, r->radius, r->to, goal);
    }
    if (const auto* adj = std::get_if<variant::Trigger::Adjacent>(&trigger.value)) {
        AiZone zone;
        zone.kind = AiZone::Kind::Adjacency;
        zone.goal = goal;
        if (concerns(u, adj->a)) push_named_positions(state, self, adj->b, zone.positions);
        if (u.named(adj->b)) push_named_positions(state, self, adj->a, zone.positions);
        if (zone.positions.empty()) return std::nullopt;
        return zone;
    }
    return std::nullopt;
}

void push_condition_zones(const Unit& u, std::span<const variant::Condition> conditions, bool goal,
                          std::vector<AiZone>& out) {
    for (const auto& c : conditions) {
        const auto* r = std::get_if<variant::Condition::Reach>(&c.value);
        if (r == nullptr || !concerns(u, r->who)) continue;
        out.push_back(area_zone(r->pos, r->radius, r->to, goal));
    }
}

std::vector<AiZone> gather_zones(const BattleState& state, const load::LoadedPack& pack, std::uint64_t self) {
    std::vector<AiZone> zones;
    const Unit& u = state.units[self];
    if (u.side == Side::Enemy || u.ai == AiMode::Hold) return zones;
    const pack::BattleDef& battle = battle_def(state, pack);
    for (std::size_t i = 0; i < battle.events.size(); ++i) {
        const pack::EventDef& event = battle.events[i];
        if (!event_may_fire(state, event, i)) continue;
        const auto goal = decides(state, event);
        if (!goal) continue;
        if (auto zone = trigger_zone(state, self, event.trigger, *goal)) zones.push_back(std::move(*zone));
    }
    push_condition_zones(u, battle.victory, true, zones);
    push_condition_zones(u, battle.defeat, false, zones);
    return zones;
}

// ---- foe threat ----

std::optional<std::uint64_t> find_lord(const BattleState& state, const Board& board, std::uint64_t self) {
    const Side side = state.units[self].side;
    for (const Unit& u : state.units) {
        if (u.active() && u.lord && u.id != self && same_camp(u.side, side) && board.inside(u.pos.x, u.pos.y))
            return u.id;
    }
    return std::nullopt;
}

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

// Builds `danger` and `lord_threat` one foe at a time. A foe offers a value per tile and a tile keeps
// the foe's largest; the stamps tell which tiles the current foe (or strategy) has touched without
// clearing any array between foes.
class ThreatMap {
  public:
    ThreatMap(AiContext& cx, Board threat_board)
        : cx_(cx),
          state_(cx.state),
          pack_(cx.pack),
          board_(std::move(threat_board)),
          tiles_(cx.board.occupants.size()),
          value_(tiles_, 0),
          value_stamp_(tiles_, 0),
          strike_stamp_(tiles_, 0),
          lord_(find_lord(state_, cx.board, cx.unit_id)) {
        touched_.reserve(tiles_);
        if (lord_) lord_tile_ = cx.board.index(state_.units[*lord_].pos.x, state_.units[*lord_].pos.y);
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
    void offer(std::size_t tile, std::int64_t value) {
        if (value_stamp_[tile] != foe_stamp_) {
            value_stamp_[tile] = foe_stamp_;
            value_[tile] = value;
            touched_.push_back(tile);
        } else if (value > value_[tile]) {
            value_[tile] = value;
        }
    }

    std::vector<Pos> end_tiles(const Unit& foe) const {
        const AiMode mode = foe.side == Side::Player ? AiMode::Aggressive : foe.ai;
        if (mode == AiMode::Hold) return {foe.pos};
        std::vector<Pos> out;
        const auto range = reachable_tiles(state_, pack_, board_, foe.id, foe.pos.x, foe.pos.y,
                                           move_points(state_, pack_, foe.id));
        out.reserve(range.stops.size());
        const bool tethered = (mode == AiMode::Guard || mode == AiMode::Advance) && foe.ai_pos &&
                              manhattan(*foe.ai_pos, foe.pos) <= 3;
        for (const auto& [p, step] : range.stops) {
            if (!tethered || manhattan(p, *foe.ai_pos) <= 3) out.push_back(p);
        }
        return out;
    }

    // A normal attack on `target` standing on terrain `terrain`.
    std::int64_t strike(std::int64_t attack, std::int64_t factor, std::int64_t defence,
                        const pack::TerrainDef* terrain) const {
        std::int64_t v = cap_i32(
            std::max<std::int64_t>(1, (attack - factor * defence / 200) * terrain_factor(terrain) / 100));
        if (state_.extended_rules) v = cap_i32(v * 130 / 100);
        return v;
    }

    void add_attacks(const Unit& foe, const std::vector<Pos>& ends, std::int64_t& lord_threat) {
        const auto offsets = distinct_offsets(class_of(pack_, foe).range, false);
        if (offsets.empty()) return;
        const std::int64_t attack = attack_power(state_, pack_, foe.id, foe.morale);
        const std::int64_t factor = class_affinity(state_, pack_, foe.id, cx_.unit_id);
        const std::int64_t defence = cx_.defense_power;
        bool lord_hit = false;
        for (const Pos t : ends) {
            for (const Offset& o : offsets) {
                const std::int64_t x = std::int64_t{t.x} + o[0];
                const std::int64_t y = std::int64_t{t.y} + o[1];
                if (x < 0 || y < 0 || x >= board_.width || y >= board_.height) continue;
                const std::size_t i =
                    board_.index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                if (i == lord_tile_) lord_hit = true;
                if (value_stamp_[i] == foe_stamp_) continue;  // every attackable tile offers the same
                offer(i, strike(attack, factor, defence, board_.terrain[i]));
            }
        }
        if (lord_ && lord_hit) {
            const Unit& lord = state_.units[*lord_];
            lord_threat =
                strike(attack, class_affinity(state_, pack_, foe.id, lord.id),
                       defense_power(state_, pack_, lord.id, lord.morale), board_.terrain[lord_tile_]);
        }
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

    void add_strategy(const Unit& foe, const pack::StrategyDef& s, const std::vector<Pos>& ends,
                      std::int64_t& lord_threat) {
        ++strike_gen_;
        // The value depends on the struck tile only through its terrain: one slot per pack terrain, the
        // last for a tile without one; -1 marks a terrain where the element cannot be cast.
        constexpr std::int64_t kUnknown = -2;
        constexpr std::int64_t kRefused = -1;
        by_terrain_.assign(pack_.terrain.size() + 1, kUnknown);
        const auto value_on = [&](const pack::TerrainDef* terrain) {
            const std::size_t slot = terrain == nullptr
                                         ? pack_.terrain.size()
                                         : static_cast<std::size_t>(terrain - pack_.terrain.data());
            std::int64_t& v = by_terrain_[std::min(slot, pack_.terrain.size())];
            if (v == kUnknown)
                v = element_allows(state_, s, terrain) ? cast_value(foe, s, cx_.unit_id, terrain) : kRefused;
            return v;
        };
        bool lord_hit = false;
        const auto struck = [&](std::int64_t x, std::int64_t y) {
            if (x < 0 || y < 0 || x >= board_.width || y >= board_.height) return;
            const std::size_t i = board_.index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
            if (strike_stamp_[i] == strike_gen_) return;
            strike_stamp_[i] = strike_gen_;
            if (i == lord_tile_) lord_hit = true;
            const std::int64_t v = value_on(board_.terrain[i]);
            if (v != kRefused) offer(i, v);
        };
        const auto cells = strategy_range_cells(s, 0, 0);
        const bool cross = s.area == pack::Area::Cross;
        for (const Pos t : ends) {
            for (const Pos c : cells) {
                const std::int64_t x = std::int64_t{t.x} + c.x;
                const std::int64_t y = std::int64_t{t.y} + c.y;
                struck(x, y);
                if (cross) {
                    struck(x, y - 1);
                    struck(x, y + 1);
                    struck(x - 1, y);
                    struck(x + 1, y);
                }
            }
        }
        if (lord_ && lord_hit) {
            const Unit& lord = state_.units[*lord_];
            const auto* terrain = board_.terrain[lord_tile_];
            if (element_allows(state_, s, terrain))
                lord_threat = std::max(lord_threat, cast_value(foe, s, lord.id, terrain));
        }
    }

    void add_foe(const Unit& foe) {
        ++foe_stamp_;
        touched_.clear();
        const std::vector<Pos> ends = end_tiles(foe);
        std::int64_t lord_threat = 0;
        add_attacks(foe, ends, lord_threat);
        for (const std::string& id : load::strategies_known_at_level(pack_, foe.class_, foe.level)) {
            const auto found = pack_.strategies.find(id);
            if (found == pack_.strategies.end() || !damaging(found->second) || foe.mp < found->second.mp)
                continue;
            add_strategy(foe, found->second, ends, lord_threat);
        }
        for (const std::size_t i : touched_)
            cx_.danger[i] += value_[i];
        cx_.lord_threat[foe.id] = lord_threat;
    }

    static constexpr std::size_t kNoTile = std::numeric_limits<std::size_t>::max();

    AiContext& cx_;
    const BattleState& state_;
    const load::LoadedPack& pack_;
    Board board_;
    std::size_t tiles_;
    std::vector<std::int64_t> value_;
    std::vector<std::uint32_t> value_stamp_;
    std::vector<std::uint32_t> strike_stamp_;
    std::vector<std::size_t> touched_;
    std::vector<std::int64_t> by_terrain_;
    std::uint32_t foe_stamp_ = 0;
    std::uint32_t strike_gen_ = 0;
    std::optional<std::uint64_t> lord_;
    std::size_t lord_tile_ = kNoTile;
};

}  // namespace

bool AiZone::contains(Pos tile) const {
    if (kind == Kind::Adjacency)
        return std::any_of(positions.begin(), positions.end(),
                           [&](Pos p) { return manhattan(p, tile) == 1; });
    if (to) {
        return tile.x >= std::min(pos.x, to->x) && tile.x <= std::max(pos.x, to->x) &&
               tile.y >= std::min(pos.y, to->y) && tile.y <= std::max(pos.y, to->y);
    }
    return manhattan(pos, tile) <= radius;
}

std::int64_t AiContext::danger_at(Pos tile) const {
    if (!board.inside(tile.x, tile.y)) return 0;
    const auto i = board.index(tile.x, tile.y);
    return i < danger.size() ? danger[i] : 0;
}

Board ai_threat_board(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    Board board = occupancy_grid(state, pack);
    free_threat_tiles(state, unit, board);
    return board;
}

AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    const Unit& u = state.units[unit];
    AiContext cx(state, pack, unit);
    cx.board = occupancy_grid(state, pack);
    if (u.moved) {
        cx.reachable.push_back(u.pos);
    } else {
        for (const auto& [pos, step] : movement_range_for_action(state, pack, unit).stops)
            cx.reachable.push_back(pos);
    }
    cx.attack_offsets = distinct_offsets(class_of(pack, u).range, false);
    for (const std::string& id : castable_strategies(state, pack, unit)) {
        const auto found = pack.strategies.find(id);
        if (found == pack.strategies.end()) continue;
        cx.castable.push_back(&found->second);
        cx.strategy_offsets.push_back(distinct_offsets(found->second.range, true));
    }
    if ((u.ai == AiMode::Target || u.ai == AiMode::March) && u.ai_target) {
        for (const Unit& other : state.units) {
            if (other.active() && other.named(*u.ai_target)) {
                cx.designated_target = other.id;
                break;
            }
        }
    }
    cx.attack_power = attack_power(state, pack, unit, u.morale);
    cx.defense_power = defense_power(state, pack, unit, u.morale);
    cx.zones = gather_zones(state, pack, unit);
    Board threat_board = cx.board;
    free_threat_tiles(state, unit, threat_board);
    ThreatMap(cx, std::move(threat_board)).run();
    cx.estimates.assign(state.units.size(), std::nullopt);
    cx.strategy_evals.assign(cx.castable.size(), {});
    return cx;
}

}  // namespace kestrel::battle::ai
