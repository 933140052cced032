/*
 * Checks one battle command and carries it out on the battle state. `apply_action` refuses
 * everything once the battle has an outcome, and otherwise picks the overload for the command's
 * type. Each overload makes its checks before its own first change to the state, then gathers
 * events; all but the end of a phase pass them through `with_triggered_events` last. A move sets
 * `moved` and leaves `acted` alone, so a unit may move and then act, but not move after acting.
 */
#include "kestrel/battle/command.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "battle/path_stops.hpp"
#include "battle/rules.hpp"
#include "battle/scratch_parts.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/item.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/phase.hpp"
#include "kestrel/battle/range.hpp"
#include "kestrel/battle/strategy.hpp"
#include "kestrel/battle/triggered.hpp"
#include "kestrel/battle/victory.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::battle {

namespace {

using K = ActionError::Kind;
using Result = std::expected<Events, ActionError>;

constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

std::unexpected<ActionError> refuse(K kind) {
    return std::unexpected(ActionError::of(kind));
}
std::unexpected<ActionError> refuse_unit(K kind, std::uint64_t unit) {
    return std::unexpected(ActionError::for_unit(kind, unit));
}

using detail::original_formulas;
using util::sat_add;

bool on_map(const BattleState& state, std::uint64_t unit) {
    // A unit's id is also its index in `units`, so the bound has to be tested before the unit is
    // read.
    return unit < state.units.size() && state.units[unit].active();
}

// The checks of the unit that acts, in their order; a unit that moves must not have moved.
std::optional<ActionError> acting_unit_refusal(const BattleState& state, std::uint64_t unit, bool moving) {
    // The order decides which error is reported when several apply: a confused unit that has
    // already acted gets `AlreadyActed`.
    if (!on_map(state, unit)) return ActionError::for_unit(K::NoSuchUnit, unit);
    const Unit& u = state.units[unit];
    if (u.side != state.phase) return ActionError::for_unit(K::NotThisPhase, unit);
    if (u.acted) return ActionError::for_unit(K::AlreadyActed, unit);
    if (u.has_status()) return ActionError::for_unit(K::Confused, unit);
    if (moving && u.moved) return ActionError::for_unit(K::AlreadyMoved, unit);
    return std::nullopt;
}

// Turns a unit toward another tile; its own tile leaves it as it faces.
void turn_toward(Unit& u, Pos to) {
    // The lower bound is minus the largest value, not the smallest one, so a clamped difference
    // can still be negated in 32 bits.
    constexpr std::int32_t lo = -std::numeric_limits<std::int32_t>::max();
    u.facing = facing_toward(u.facing, util::sat_cast<std::int32_t>(std::int64_t{to.x} - u.pos.x, lo),
                             util::sat_cast<std::int32_t>(std::int64_t{to.y} - u.pos.y, lo));
}

// The scripted events a command set off, and the end-of-battle check after them.
Events with_triggered_events(BattleState& state, const load::LoadedPack& pack, Events events) {
    run_triggered_events(state, pack, state.turn, std::nullopt, false, events);
    return events;
}

// The board a strategy's targets are checked on, kept in the scratch and refilled for each command; it
// is read only while the targets are worked out, before anything the command sets off.
KeptBoard& checking_board(Scratch& scratch) {
    return detail::kept_boards(scratch).targets;
}

void take_treasures(BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, Events& events) {
    const auto& treasures = battle_def(state, pack).treasures;
    // The flags run parallel to the battle's treasure list. A shorter list is grown with false,
    // which keeps the indexing below in bounds.
    if (state.treasures_taken.size() < treasures.size())
        state.treasures_taken.resize(treasures.size(), false);
    const Pos at = state.units[unit].pos;
    for (std::size_t i = 0; i < treasures.size(); ++i) {
        const auto& t = treasures[i];
        // The flag makes a treasure pay out once, however often a unit comes back. Several
        // treasures on one tile are all taken, each with its own event.
        if (t.pos != at || state.treasures_taken[i]) continue;
        state.treasures_taken[i] = true;
        if (t.item) state.items_found.push_back(*t.item);
        state.gold_found = sat_add(state.gold_found, t.gold);
        events.push_back({BattleEvent::TreasureFound{unit, t.item, t.gold}});
    }
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::Move& c,
                     Scratch& scratch) {
    if (auto no = acting_unit_refusal(state, c.unit, true)) return std::unexpected(*no);
    const auto path = path_for_action(state, pack, c.unit, c.to, scratch);
    if (!path) return refuse(K::DestinationBlocked);

    Unit& u = state.units[c.unit];
    if (path->size() >= 2) {
        // The facing follows the last step, not the line from the start: a path ending in (3,4),
        // (4,4) turns the unit toward greater x. A path of a single tile has no step and leaves
        // the facing alone.
        const Pos from = (*path)[path->size() - 2];
        u.facing = facing_toward(u.facing, c.to.x - from.x, c.to.y - from.y);
    }
    // The position must be set before `take_treasures`, which reads it from the unit.
    u.pos = c.to;
    u.moved = true;
    Events events;
    events.push_back({BattleEvent::Moved{c.unit, *path}});
    // Units of other sides cross a treasure without taking it.
    if (u.side == Side::Player) take_treasures(state, pack, c.unit, events);
    return with_triggered_events(state, pack, std::move(events));
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::Attack& c, Scratch&) {
    if (auto no = acting_unit_refusal(state, c.unit, false)) return std::unexpected(*no);
    // The target's id comes from the command, so it is checked before it is used as an index.
    if (!on_map(state, c.target)) return refuse_unit(K::NoSuchUnit, c.target);
    Unit& a = state.units[c.unit];
    Unit& d = state.units[c.target];
    if (same_camp(a.side, d.side)) return refuse(K::InvalidTarget);
    // The reach is measured from where the unit stands now, so an earlier move in the same phase
    // counts.
    const auto tiles = attack_range_tiles(state, pack, c.unit, a.pos.x, a.pos.y);
    if (std::find(tiles.begin(), tiles.end(), d.pos) == tiles.end()) return refuse(K::OutOfRange);

    const Pos apos = a.pos;
    turn_toward(a, d.pos);
    turn_toward(d, apos);
    // Marked before the exchange, so the blows and the scripted events after them already see a
    // unit that has acted.
    a.acted = true;
    return with_triggered_events(state, pack, resolve_attack(state, pack, c.unit, c.target));
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::Strategy& c,
                     Scratch& scratch) {
    if (auto no = acting_unit_refusal(state, c.unit, false)) return std::unexpected(*no);
    const Unit& u = state.units[c.unit];
    const auto it = pack.strategies.find(c.strategy);
    const auto known = load::strategies_known_at_level(pack, u.class_, u.level);
    // A strategy the pack lacks and one the unit's class does not know at this level give the same
    // error. The test also has to come before `it` is read.
    if (it == pack.strategies.end() || std::find(known.begin(), known.end(), c.strategy) == known.end())
        return std::unexpected(ActionError::for_id(K::UnknownStrategy, c.strategy));
    const pack::StrategyDef& strategy = it->second;
    if (u.mp < strategy.mp) return refuse(K::NotEnoughMp);
    const Board& board = checking_board(scratch).refill(state, pack);
    auto targets =
        strategy_targets_at(state, board, c.unit, strategy, u.pos.x, u.pos.y, c.target.x, c.target.y);
    if (!targets) return std::unexpected(targets.error());

    // The cost is paid once the targets are accepted, so a refused aim costs nothing. A negative
    // cost counts as 0 and cannot add mp.
    state.units[c.unit].mp -= std::max(strategy.mp, 0);
    Events events;
    cast_strategy(state, pack, c.unit, strategy, c.target.x, c.target.y, *targets, events);
    return with_triggered_events(state, pack, std::move(events));
}

// A plain item's heal and morale on the target; returns (healed, morale change) and whether it had a
// morale effect.
struct PlainOutcome {
    // Hp actually gained, after the cap: a heal of 30 on a unit at 95 of 100 counts as 5.
    std::int32_t healed = 0;
    std::int32_t morale = 0;
    // Set by a morale effect even when the value did not change, because a unit already at 100 may
    // still recover in the confusion roll this flag leads to.
    bool cheered = false;
};

PlainOutcome apply_plain_item(BattleState& state, const load::LoadedPack& pack, const pack::ItemDef& item,
                              std::uint64_t target) {
    PlainOutcome out;
    const bool original = original_formulas(pack);
    const auto bonus_for = [&](std::int32_t value) -> std::int64_t {
        // A value of 45 adds a random 0 to 3. Values below 10 add nothing and use no draw.
        return original && value > 9 ? state.rng.below(static_cast<std::uint32_t>(value / 10)) : 0;
    };
    for (const auto& effect : item.effects) {
        // Effects run in the item's order, each on the hp and morale the one before it left.
        Unit& t = state.units[target];
        if (const auto* heal = std::get_if<variant::Effect::Heal>(&effect.value)) {
            const std::int64_t b = bonus_for(heal->power);
            std::int64_t k = std::min(std::int64_t{heal->power} + b, kI32Max);
            // The heal is capped at the missing hp. The floor of 0 keeps a negative power, or hp
            // already above the maximum, from taking hp away.
            k = std::max<std::int64_t>(std::min<std::int64_t>(k, std::int64_t{t.max_hp} - t.hp), 0);
            t.hp += static_cast<std::int32_t>(k);
            out.healed = static_cast<std::int32_t>(std::min(std::int64_t{out.healed} + k, kI32Max));
        } else if (const auto* m = std::get_if<variant::Effect::Morale>(&effect.value)) {
            const std::int64_t b = bonus_for(m->amount);
            const std::int32_t before = t.morale;
            t.morale = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{before} + m->amount + b, 0), 100));
            // What is summed is the change after the limits of 0 and 100: morale 90 with an effect
            // of 20 and no bonus counts as 10.
            const std::int64_t sum = std::int64_t{out.morale} + (std::int64_t{t.morale} - before);
            out.morale = static_cast<std::int32_t>(std::min(std::max(sum, -kI32Max - 1), kI32Max));
            out.cheered = true;
        }
    }
    return out;
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::UseItem& c,
                     Scratch& scratch) {
    if (auto no = acting_unit_refusal(state, c.unit, false)) return std::unexpected(*no);
    const auto kind = resolve_battle_item(state, pack, c.unit, c.item);
    if (!kind) return std::unexpected(kind.error());
    if (!on_map(state, c.target)) return refuse_unit(K::NoSuchUnit, c.target);
    const Unit& user = state.units[c.unit];
    const Unit& t = state.units[c.target];
    Events events;

    if (kind->casts()) {
        const auto& strategy = *kind->strategy;
        // A strategy that covers its whole range must be aimed at the user itself; other areas go
        // by whom the strategy may hit.
        const bool allowed = strategy.area == pack::Area::AllInRange
                                 ? c.target == c.unit
                                 : strategy_may_hit(strategy, user.side, t.side);
        if (!allowed) return refuse(K::InvalidTarget);
        const Board& board = checking_board(scratch).refill(state, pack);
        auto targets =
            strategy_targets_at(state, board, c.unit, strategy, user.pos.x, user.pos.y, t.pos.x, t.pos.y);
        if (!targets) return std::unexpected(targets.error());

        // Copied because `t` refers to the live unit, while the cast should use the tile for which
        // the targets were worked out.
        const Pos aim = t.pos;
        // The item is used up after the last refusal, so a rejected command keeps it. No mp is
        // taken here, unlike in the strategy command.
        consume_item(state, c.item);
        events.push_back({BattleEvent::ItemUsed{c.unit, c.target, c.item, 0, 0}});
        cast_strategy(state, pack, c.unit, strategy, aim.x, aim.y, *targets, events);
        return with_triggered_events(state, pack, std::move(events));
    }

    if (!same_camp(user.side, t.side)) return refuse(K::InvalidTarget);
    // Plain items reach the user or a unit one straight step away, not a diagonal neighbour.
    if (c.target != c.unit && manhattan(user.pos, t.pos) != 1) return refuse(K::OutOfRange);

    consume_item(state, c.item);
    // Read before the effects run, since the confusion roll needs the morale from before them.
    const std::int32_t morale_before = state.units[c.target].morale;
    const auto done = apply_plain_item(state, pack, *kind->item, c.target);
    Unit& u = state.units[c.unit];
    if (u.pos != state.units[c.target].pos) turn_toward(u, state.units[c.target].pos);
    u.acted = true;
    // Pushed ahead of the confusion report, so a cure follows the item that brought it about.
    events.push_back({BattleEvent::ItemUsed{c.unit, c.target, c.item, done.healed, done.morale}});
    if (done.cheered)
        report_confusion(confusion_roll(state, original_formulas(pack), c.target, morale_before), c.target,
                         events);
    return with_triggered_events(state, pack, std::move(events));
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::Wait& c, Scratch&) {
    if (auto no = acting_unit_refusal(state, c.unit, false)) return std::unexpected(*no);
    // Waiting changes nothing else, yet the scripted events are still run after it.
    state.units[c.unit].acted = true;
    return with_triggered_events(state, pack, {});
}

Result apply_command(BattleState& state, const load::LoadedPack& pack, const Command::EndPhase&, Scratch&) {
    Events events;
    // There is no acting unit to check, so a phase can be ended while units still have actions
    // left.
    end_phase(state, pack, events);
    return events;
}

}  // namespace

std::string debug_text(const Command& command) {
    struct Text {
        std::string operator()(const Command::Move& c) const {
            return fmt::format("Move {{ unit: {}, to: {} }}", c.unit, debug_text(c.to));
        }
        std::string operator()(const Command::Attack& c) const {
            return fmt::format("Attack {{ unit: {}, target: {} }}", c.unit, c.target);
        }
        std::string operator()(const Command::Strategy& c) const {
            // The `:?` format quotes and escapes the id, so odd characters in it stay readable.
            return fmt::format("Strategy {{ unit: {}, strategy: {:?}, target: {} }}", c.unit, c.strategy,
                               debug_text(c.target));
        }
        std::string operator()(const Command::UseItem& c) const {
            return fmt::format("UseItem {{ unit: {}, item: {:?}, target: {} }}", c.unit, c.item, c.target);
        }
        std::string operator()(const Command::Wait& c) const {
            return fmt::format("Wait {{ unit: {} }}", c.unit);
        }
        std::string operator()(const Command::EndPhase&) const { return "EndPhase"; }
    };
    // `std::visit` needs an overload for each alternative, so a new command type will not compile
    // until one is added to `Text`; the same holds for `apply_command`.
    return std::visit(Text{}, command.value);
}

std::expected<Events, ActionError> apply_action(BattleState& state, const load::LoadedPack& pack,
                                                const Command& command, Scratch& scratch) {
    if (state.outcome) return refuse(K::BattleOver);
    scratch.use(pack);
    return std::visit([&](const auto& c) { return apply_command(state, pack, c, scratch); }, command.value);
}

std::expected<Events, ActionError> apply_action(BattleState& state, const load::LoadedPack& pack,
                                                const Command& command) {
    // An empty scratch gives this call nothing kept to reuse; a caller running many commands can
    // pass its own to the overload above.
    Scratch fresh;
    return apply_action(state, pack, command, fresh);
}

}  // namespace kestrel::battle
