#include "kestrel/battle/ai/context.hpp"

#include "battle/ai/threat.hpp"
#include "battle/path_stops.hpp"
#include "battle/scratch_parts.hpp"

#include <algorithm>
#include <limits>
#include <map>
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

namespace {

// Every strategy the unit knows and can pay for now, with the pack's definition, in the order its class
// learns them; none for a unit that is missing, gone or under a status.
template <typename Fn>
void each_castable(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, Fn&& fn) {
    if (unit >= state.units.size()) return;
    const Unit& u = state.units[unit];
    if (!u.active() || u.has_status()) return;
    for (std::string& id : load::strategies_known_at_level(pack, u.class_, u.level)) {
        const auto found = pack.strategies.find(id);
        if (found != pack.strategies.end() && found->second.mp <= u.mp) fn(id, found->second);
    }
}

// The pack's definitions of the strategies `castable_strategies` names, in its order, with their ids.
std::vector<std::pair<std::string, const pack::StrategyDef*>> castable_defs(const BattleState& state,
                                                                            const load::LoadedPack& pack,
                                                                            std::uint64_t unit) {
    std::vector<std::pair<std::string, const pack::StrategyDef*>> out;
    each_castable(state, pack, unit, [&](std::string& id, const pack::StrategyDef& def) {
        out.emplace_back(std::move(id), &def);
    });
    return out;
}

}  // namespace

std::vector<std::string> castable_strategies(const BattleState& state, const load::LoadedPack& pack,
                                             std::uint64_t unit) {
    std::vector<std::string> out;
    each_castable(state, pack, unit,
                  [&](std::string& id, const pack::StrategyDef&) { out.push_back(std::move(id)); });
    return out;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

// The offsets of a range, each once, in the order first given; (0, 0) only when `keep_centre`.
std::vector<Offset> work_out_offsets(const variant::RangeSpec& spec, bool keep_centre) {
    std::vector<Offset> out;
    const auto offsets = parse_range_spec(spec);
    if (!offsets) return out;
    for (const Offset& o : *offsets) {
        if (!keep_centre && o[0] == 0 && o[1] == 0) continue;
        if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    }
    return out;
}

}  // namespace

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

// The offsets of the pack's ranges, by the id of the class or strategy whose range they are: the scratch
// holds one pack's, in which an id names one range. And the memo tables of past plans, kept so that a
// plan's tables need no fresh pages: a table is a slot per tile for each castable strategy, and a plan
// that gets them from the allocator pays for every page.
struct detail::AiContextTables {
    std::map<std::string, std::vector<ai::Offset>, std::less<>> attack_offsets;    // by class id
    std::map<std::string, std::vector<ai::Offset>, std::less<>> strategy_offsets;  // by strategy id
    std::vector<std::vector<ai::StrategyEvalMemo>> spare_memos;
};

void detail::PartDeleter::operator()(AiContextTables* p) const {
    delete p;
}

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

namespace {

battle::detail::AiContextTables& context_tables(Scratch& scratch) {
    return battle::detail::part(scratch.parts().context);
}

// `work_out_offsets` of the range of an entry of the pack, kept in `kept` by the entry's id.
const std::vector<Offset>& distinct_offsets(std::map<std::string, std::vector<Offset>, std::less<>>& kept,
                                            std::string_view id, const variant::RangeSpec& spec,
                                            bool keep_centre) {
    auto it = kept.find(id);
    if (it == kept.end()) it = kept.emplace(std::string(id), work_out_offsets(spec, keep_centre)).first;
    return it->second;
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

}  // namespace

bool AiZone::contains(Pos tile) const {
    if (kind == Kind::Adjacency)
        return std::any_of(positions.begin(), positions.end(),
                           [&](Pos p) { return manhattan(p, tile) == 1; });
    return in_reach_area(tile, pos, radius, to);
}

namespace {

// Spare memo tables past this many are dropped.
constexpr std::size_t kSpareTables = 32;

}  // namespace

std::vector<StrategyEvalMemo> ai_memo_table(Scratch& scratch, std::size_t tiles) {
    auto& spares = context_tables(scratch).spare_memos;
    std::vector<StrategyEvalMemo> table;
    if (!spares.empty()) {
        table = std::move(spares.back());
        spares.pop_back();
    }
    // A spare's marks were cleared when it was handed back; an evaluation is read only where marked.
    if (table.size() != tiles) table.assign(tiles, StrategyEvalMemo{});
    return table;
}

AiContext::AiContext(const BattleState& s, const load::LoadedPack& p, std::uint64_t id, Scratch& into)
    : state(s), pack(p), unit(s.units.at(id)), unit_id(id), scratch(into) {
    scratch.use(pack);
}

AiContext::AiContext(const BattleState& s, const load::LoadedPack& p, std::uint64_t id)
    : state(s),
      pack(p),
      unit(s.units.at(id)),
      unit_id(id),
      own_scratch(std::make_shared<Scratch>()),
      scratch(*own_scratch) {
    scratch.use(pack);
}

AiContext::~AiContext() {
    for (const auto& [strategy, tile] : marked_evals) {
        if (strategy < strategy_evals.size() && tile < strategy_evals[strategy].size())
            strategy_evals[strategy][tile].computed = false;
    }
    for (auto& table : strategy_evals) {
        if (table.capacity() == 0) continue;
        auto& spares = context_tables(scratch).spare_memos;
        if (spares.size() < kSpareTables) spares.push_back(std::move(table));
    }
    if (board.occupants.capacity() != 0)
        battle::detail::kept_boards(scratch).spare_plan_board = std::move(board);
}

std::int64_t AiContext::danger_at(Pos tile) const {
    if (!board.inside(tile.x, tile.y)) return 0;
    const auto i = board.index(tile.x, tile.y);
    if (!threat_left_out.empty() &&
        (i / 64 >= threat_exact.size() || ((threat_exact[i / 64] >> (i % 64)) & 1) == 0))
        complete_threat();
    return i < danger.size() ? danger[i] : 0;
}

std::int64_t AiContext::lord_threat_of(std::uint64_t foe) const {
    if (std::binary_search(threat_left_out.begin(), threat_left_out.end(), foe)) complete_threat();
    return foe < lord_threat.size() ? lord_threat[foe] : 0;
}

void AiContext::complete_threat() const {
    add_left_out_threat(*this);
}

namespace {

void gather_options(AiContext& cx) {
    const BattleState& state = cx.state;
    const load::LoadedPack& pack = cx.pack;
    const std::uint64_t unit = cx.unit_id;
    const Unit& u = cx.unit;
    cx.board = std::move(battle::detail::kept_boards(cx.scratch).spare_plan_board);
    fill_occupancy_grid(cx.board, state, pack, cx.scratch);
    if (u.moved) {
        cx.reachable.push_back(u.pos);
    } else if (u.active() && !(u.side == state.phase && u.acted)) {
        // The movement range for an action, searched on the board just built.
        const std::int32_t budget = u.has_status() ? 0 : move_points(state, pack, unit);
        reachable_stops(state, pack, cx.board, unit, u.pos.x, u.pos.y, budget, cx.reachable, cx.scratch);
    }
    battle::detail::AiContextTables& kept = context_tables(cx.scratch);
    cx.attack_offsets = distinct_offsets(kept.attack_offsets, u.class_, class_of(pack, u).range, false);
    for (const auto& [id, s] : castable_defs(state, pack, unit)) {
        cx.castable.push_back(s);
        cx.strategy_offsets.push_back(distinct_offsets(kept.strategy_offsets, id, s->range, true));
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
    add_foe_threat(cx);
    cx.estimates.assign(state.units.size(), std::nullopt);
    cx.strategy_evals.assign(cx.castable.size(), {});
}

}  // namespace

AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                            Scratch& scratch) {
    AiContext cx(state, pack, unit, scratch);
    gather_options(cx);
    return cx;
}

AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    AiContext cx(state, pack, unit);
    gather_options(cx);
    return cx;
}

}  // namespace kestrel::battle::ai
