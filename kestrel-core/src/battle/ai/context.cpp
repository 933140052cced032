#include "kestrel/battle/ai/context.hpp"

#include <algorithm>
#include <cstdlib>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"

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

}  // namespace

bool AiZone::contains(Pos tile) const {
    if (kind == Kind::Adjacency) {
        return std::any_of(positions.begin(), positions.end(), [&](Pos p) {
            return std::abs(static_cast<std::int64_t>(p.x) - tile.x) +
                       std::abs(static_cast<std::int64_t>(p.y) - tile.y) ==
                   1;
        });
    }
    if (to) {
        return tile.x >= std::min(pos.x, to->x) && tile.x <= std::max(pos.x, to->x) &&
               tile.y >= std::min(pos.y, to->y) && tile.y <= std::max(pos.y, to->y);
    }
    const std::int64_t d = std::abs(static_cast<std::int64_t>(pos.x) - tile.x) +
                           std::abs(static_cast<std::int64_t>(pos.y) - tile.y);
    return d <= radius;
}

std::int64_t AiContext::danger_at(Pos tile) const {
    if (!board.inside(tile.x, tile.y)) return 0;
    const auto i = board.index(tile.x, tile.y);
    return i < danger.size() ? danger[i] : 0;
}

Board ai_threat_board(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    Board board = occupancy_grid(state, pack);
    (void)unit;
    return board;
}

AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit) {
    const Unit& u = state.units[unit];
    AiContext cx(state, pack, unit);
    cx.board = occupancy_grid(state, pack);
    if (u.moved) {
        cx.reachable.push_back(u.pos);
    } else {
        for (const auto& [pos, step] : movement_range_for_action(state, pack, unit).stops) {
            cx.reachable.push_back(pos);
        }
    }
    cx.attack_offsets = distinct_offsets(class_of(pack, u).range, false);
    for (const std::string& id : castable_strategies(state, pack, unit)) {
        const auto found = pack.strategies.find(id);
        if (found == pack.strategies.end()) continue;
        cx.castable.push_back(&found->second);
        cx.strategy_offsets.push_back(distinct_offsets(found->second.range, true));
    }
    cx.attack_power = attack_power(state, pack, unit, u.morale);
    cx.defense_power = defense_power(state, pack, unit, u.morale);
    cx.danger.assign(cx.board.occupants.size(), 0);
    cx.lord_threat.assign(state.units.size(), 0);
    cx.estimates.resize(state.units.size());
    cx.strategy_evals.resize(cx.castable.size());
    return cx;
}

}  // namespace kestrel::battle::ai
