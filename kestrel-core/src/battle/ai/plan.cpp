/*
 * Plans one unit's turn as a short list of commands. The entry point rejects units that may not
 * act, gathers the options and narrows the reachable tiles by zone and, for a lord, by danger. The
 * unit's AI mode then turns those tiles into a plan: a destination and perhaps an action. Reaching
 * a goal zone comes before every mode, and several modes fall back on the engage plan. All of them
 * share one context, whose scratch keeps distance maps between searches.
 */
#include "kestrel/battle/ai/plan.hpp"

#include <algorithm>
#include <tuple>

#include "kestrel/battle/ai/move.hpp"
#include "kestrel/battle/ai/score.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle::ai {

namespace {

bool contains(std::span<const Pos> tiles, Pos p) {
    return std::find(tiles.begin(), tiles.end(), p) != tiles.end();
}

std::vector<Pos> within(std::span<const Pos> tiles, Pos centre, std::int64_t distance) {
    std::vector<Pos> out;
    for (const Pos t : tiles) {
        if (manhattan(t, centre) <= distance) out.push_back(t);
    }
    return out;
}

// `danger` held to 0..hp: beyond the unit's hp more danger changes nothing.
std::int64_t clamped_danger(const AiContext& cx, Pos tile) {
    return std::min<std::int64_t>(cx.danger_at(tile), std::max(cx.unit.hp, 0));
}

bool player_or_lord(const Unit& u) {
    return u.side == Side::Player || u.lord;
}

// Scores with no target singled out; `target_plan` calls the scorer itself to pass one.
ScoredAction score(AiContext& cx, std::span<const Pos> tiles) {
    return ai_score_targets(cx, tiles, false, 0);
}

// Callers check `s.command` first, since a plan without an action ends in a wait.
AiPlan plan_from(const ScoredAction& s) {
    return {s.tile, s.command};
}

// The destination is settled before scoring, so only actions from this one tile count. The tile
// need not be among the filtered ones: modes also pass the unit's own tile after a filter has
// dropped it.
AiPlan acting_at(AiContext& cx, Pos tile) {
    const Pos one[1] = {tile};
    return {tile, score(cx, one).command};
}

AiPlan approach_and_act(AiContext& cx, Pos goal, std::span<const Pos> tiles) {
    const Pos goals[1] = {goal};
    return acting_at(cx, ai_step_toward(cx, goals, tiles));
}

// The first tile of `tiles` that no other tile beats; `better(a, b)` tells whether a beats b.
template <class Better>
std::optional<Pos> best_of(std::span<const Pos> tiles, Better better) {
    std::optional<Pos> best;
    for (const Pos t : tiles) {
        if (!best || better(t, *best)) best = t;
    }
    return best;
}

// ---- zones and caution ----

bool goal_tile(const AiContext& cx, Pos tile) {
    // One zone that is not a goal vetoes the tile, even where a goal zone overlaps it and
    // whichever comes first.
    bool goal = false;
    for (const AiZone& z : cx.zones) {
        if (!z.contains(tile)) continue;
        if (!z.goal) return false;
        goal = true;
    }
    return goal;
}

bool avoided(const AiContext& cx, Pos tile) {
    return std::any_of(cx.zones.begin(), cx.zones.end(),
                       [&](const AiZone& z) { return !z.goal && z.contains(tile); });
}

// Keeps the tiles where twice the danger stays below hp: with 20 hp, danger 9 stays (18 < 20) and
// danger 10 goes. If no tile passes, those of the least danger remain, so a list with tiles in it
// is never emptied.
void keep_lord_safe(const AiContext& cx, std::vector<Pos>& tiles) {
    const std::int64_t hp = cx.unit.hp;
    if (std::any_of(tiles.begin(), tiles.end(), [&](Pos t) { return 2 * cx.danger_at(t) < hp; })) {
        std::erase_if(tiles, [&](Pos t) { return 2 * cx.danger_at(t) >= hp; });
        return;
    }
    if (tiles.empty()) return;
    std::int64_t least = cx.danger_at(tiles.front());
    for (const Pos t : tiles)
        least = std::min(least, cx.danger_at(t));
    std::erase_if(tiles, [&](Pos t) { return cx.danger_at(t) != least; });
}

// ---- modes ----

AiPlan defensive_plan(AiContext& cx, std::span<const Pos> r) {
    const ScoredAction s = score(cx, r);
    // A command alone does not draw the unit off its tile: the scoring must have seen a foe as
    // well.
    if (s.command && s.saw_foe) return plan_from(s);
    return acting_at(cx, cx.unit.pos);
}

AiPlan guard_plan(AiContext& cx, std::span<const Pos> r) {
    const Pos own = cx.unit.pos;
    // Without a set post the unit guards the tile it stands on, so the distance is 0 and the walk
    // back is skipped.
    const Pos g = cx.unit.ai_pos.value_or(own);
    if (manhattan(own, g) > 3) {
        const Pos goals[1] = {g};
        return acting_at(cx, ai_step_toward(cx, goals, r));
    }
    // Only tiles within 3 of the post are scored, so no action takes the unit farther out than
    // that.
    const auto near = within(r, g, 3);
    const ScoredAction s = score(cx, near);
    if (s.command) return plan_from(s);
    return {own, std::nullopt};
}

AiPlan target_plan(AiContext& cx, std::span<const Pos> r) {
    if (!cx.designated_target) return ai_engage_plan(cx, r);
    const std::uint64_t target = *cx.designated_target;
    const ScoredAction s = ai_score_targets(cx, r, true, target);
    if (s.command) return plan_from(s);
    // The target's id doubles as its index in `units`, so it must be below their count.
    return approach_and_act(cx, cx.state.units[target].pos, r);
}

AiPlan advance_plan(AiContext& cx, std::span<const Pos> r) {
    if (!cx.unit.ai_pos) return ai_engage_plan(cx, r);
    const Pos p = *cx.unit.ai_pos;
    const Pos goals[1] = {p};
    const bool reachable = contains(r, p);
    if (manhattan(cx.unit.pos, p) > 3) {
        if (reachable) return acting_at(cx, p);
        const Pos d = ai_step_toward(cx, goals, r);
        // The best step may still bring the unit no nearer, as when the way is blocked; only then
        // is an action elsewhere weighed.
        if (ai_moves_closer(cx, d, goals)) return acting_at(cx, d);
        const ScoredAction s = score(cx, r);
        if (!s.command) return acting_at(cx, d);
        // Players and lords give up an action worth less than the tile they would step to; other
        // units take any action found.
        if (player_or_lord(cx.unit) && s.score < ai_tile_value(cx, d)) return acting_at(cx, d);
        return plan_from(s);
    }
    const auto near = within(r, p, 3);
    const ScoredAction s = score(cx, near);
    if (!reachable) {
        if (s.command) return plan_from(s);
        // The filters may have left no tile near the point, and then every remaining tile is a
        // candidate.
        return acting_at(cx, ai_step_toward(cx, goals, near.empty() ? r : std::span<const Pos>(near)));
    }
    const ScoredAction a = score(cx, goals);
    // The point is itself one of the near tiles here, so no command among them means none from the
    // point either.
    if (!s.command) return {p, std::nullopt};
    if (!a.command) return plan_from(s);
    // A tie goes to the point: 40 there against 40 nearby ends the move on it.
    if (a.score >= s.score) return {p, a.command};
    return plan_from(s);
}

AiPlan flee_plan(AiContext& cx, std::span<const Pos> r) {
    const auto foes = ai_foe_positions(cx);
    Pos d = cx.unit.pos;
    // Without foes or tiles the unit stays put, but may still act from there.
    if (!foes.empty() && !r.empty()) {
        std::optional<AiFleeKey> best;
        for (const Pos t : r) {
            const AiFleeKey key = ai_flee_key(cx, foes, t);
            if (!best || key.better_than(*best)) {
                best = key;
                d = t;
            }
        }
    }
    return acting_at(cx, d);
}

// Marching never acts: every plan here leaves the action empty. A designated target takes
// precedence over the set position.
AiPlan march_plan(AiContext& cx, std::span<const Pos> r) {
    const Pos own = cx.unit.pos;
    if (cx.designated_target) {
        const Pos target = cx.state.units[*cx.designated_target].pos;
        if (target == own) return {own, std::nullopt};
        const Pos goals[1] = {target};
        return {ai_step_toward(cx, goals, r), std::nullopt};
    }
    if (cx.unit.ai_pos && *cx.unit.ai_pos != own) {
        const Pos p = *cx.unit.ai_pos;
        if (contains(r, p)) return {p, std::nullopt};
        const Pos goals[1] = {p};
        return {ai_step_toward(cx, goals, r), std::nullopt};
    }
    return {own, std::nullopt};
}

AiPlan mode_plan(AiContext& cx, std::span<const Pos> r) {
    switch (cx.unit.ai) {
        case AiMode::Aggressive:
            return ai_engage_plan(cx, r);
        case AiMode::Defensive:
            return defensive_plan(cx, r);
        case AiMode::Hold:
            return acting_at(cx, cx.unit.pos);
        case AiMode::Guard:
            return guard_plan(cx, r);
        case AiMode::Target:
            return target_plan(cx, r);
        case AiMode::Advance:
            return advance_plan(cx, r);
        case AiMode::Flee:
            return flee_plan(cx, r);
        case AiMode::March:
            return march_plan(cx, r);
    }
    // Reached only when the mode holds a value outside the cases above; the unit then waits where
    // it stands.
    return {cx.unit.pos, std::nullopt};
}

std::vector<Command> commands_of(const AiContext& cx, const AiPlan& plan) {
    std::vector<Command> out;
    // The move comes first because the action was chosen for the destination. A unit that stays
    // gets no move, and the list always ends in one action or a wait.
    if (plan.dest != cx.unit.pos) out.push_back({Command::Move{cx.unit_id, plan.dest}});
    out.push_back(plan.action.value_or(Command{Command::Wait{cx.unit_id}}));
    return out;
}

// ---- engaging ----

// Where to go when there is nothing better to do: the goal zones, else for a lord its army or its best
// tile, else the foes. `goals` is left holding what was walked toward.
Pos movement_goal(AiContext& cx, std::span<const Pos> r, std::vector<Pos>& goals) {
    const Pos own = cx.unit.pos;
    goals = ai_goal_tiles(cx);
    if (!goals.empty()) return ai_step_toward(cx, goals, r);
    if (cx.unit.lord) {
        for (const Unit& u : cx.state.units) {
            // The lord's own tile is left out, as a goal at distance 0 would hold it in place.
            if (u.id != cx.unit_id && u.active() && same_camp(u.side, cx.unit.side)) goals.push_back(u.pos);
        }
        if (!goals.empty()) return ai_step_toward(cx, goals, r);
        // Ties go to the own tile, then the smaller x, then the smaller y.
        const auto key = [&](Pos t) {
            return std::make_tuple(ai_tile_value(cx, t), t == own, -std::int64_t{t.x}, -std::int64_t{t.y});
        };
        // `goals` stays empty on this path, so `ai_moves_closer` later answers false and
        // `wants_healing` goes by hp alone.
        return best_of(r, [&](Pos a, Pos b) { return key(a) > key(b); }).value_or(own);
    }
    goals = ai_foe_positions(cx);
    return goals.empty() ? own : ai_step_toward(cx, goals, r);
}

bool wants_healing(const AiContext& cx, Pos dest, std::span<const Pos> goals) {
    const Unit& u = cx.unit;
    const std::int64_t hp = u.hp;
    const std::int64_t max_hp = u.max_hp;
    // On a healing tile the unit stays in need up to 75%: with 20 max hp, 14 qualifies (1400 <
    // 1500) and 15 does not. Elsewhere the limit is 50%, and only if the destination brings it no
    // closer to its goals.
    if (ai_heals_enough(cx, u.pos) && hp * 100 < max_hp * 75) return true;
    return hp * 100 < max_hp * 50 && !ai_moves_closer(cx, dest, goals);
}

Pos healing_dest(AiContext& cx, std::span<const Pos> r, Pos dest) {
    const Pos own = cx.unit.pos;
    std::vector<Pos> heal;
    for (const Pos t : r) {
        if (ai_is_heal_tile(cx, t, cx.unit.hp)) heal.push_back(t);
    }
    if (!heal.empty()) {
        // The own tile wins whatever its danger, then the least danger, then the smaller x and y.
        const auto key = [&](Pos t) { return std::make_tuple(t != own, clamped_danger(cx, t), t.x, t.y); };
        return *best_of(heal, [&](Pos a, Pos b) { return key(a) < key(b); });
    }
    const auto spots = ai_heal_tiles(cx);
    const auto map = ai_distance_map(cx, spots);
    // With no healing tile in reach, it walks toward a distant one if a route exists. An empty
    // `spots` leaves the whole map at `kNoRoute`, which keeps the earlier destination.
    if (ai_distance_at(cx, map, own) != kNoRoute) return ai_step_toward(cx, spots, r);
    return dest;
}

}  // namespace

AiPlan ai_engage_plan(AiContext& cx, std::span<const Pos> r) {
    const ScoredAction s = score(cx, r);
    // Units that are neither the player's nor lords take any action at once, without weighing it
    // against movement or healing.
    if (cx.unit.side != Side::Player && !cx.unit.lord && s.command) return plan_from(s);
    std::vector<Pos> goals;
    Pos dest = movement_goal(cx, r, goals);
    if (player_or_lord(cx.unit) && wants_healing(cx, dest, goals)) dest = healing_dest(cx, r, dest);
    // On equal value the action wins; otherwise the unit moves and waits, dropping the action.
    if (!s.command || s.score < ai_tile_value(cx, dest)) return {dest, std::nullopt};
    return plan_from(s);
}

std::vector<Command> ai_choose_action(AiContext cx) {
    const Pos own = cx.unit.pos;
    std::vector<Pos> r = cx.reachable;
    if (!cx.zones.empty()) {
        std::vector<Pos> goals;
        for (const Pos t : r) {
            if (goal_tile(cx, t)) goals.push_back(t);
        }
        if (!goals.empty()) {
            const auto key = [&](Pos t) { return std::make_tuple(t != own, cx.danger_at(t), t.x, t.y); };
            const Pos dest = *best_of(goals, [&](Pos a, Pos b) { return key(a) < key(b); });
            // A goal tile in reach overrides the mode, and the unit waits there without acting.
            return commands_of(cx, {dest, std::nullopt});
        }
        std::erase_if(r, [&](Pos t) { return avoided(cx, t); });
    }
    // Runs after the zone filter, so that the least dangerous tile it falls back on is not an
    // avoided one. `r` may be empty by now; `ai_step_toward` then answers with the unit's own
    // tile.
    if (cx.unit.lord) keep_lord_safe(cx, r);
    return commands_of(cx, mode_plan(cx, r));
}

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

namespace {

bool plans(const BattleState& state, std::uint64_t unit) {
    if (unit >= state.units.size() || state.outcome) return false;
    const Unit& u = state.units[unit];
    // Any status at all keeps the unit from being planned for.
    return u.active() && u.side == state.phase && !u.acted && u.statuses.empty();
}

}  // namespace

std::vector<Command> ai_plan_unit(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                                  Scratch& scratch) {
    // An empty list means the unit may not act now, unlike a lone wait, which is a decision.
    if (!plans(state, unit)) return {};
    return ai::ai_choose_action(ai::ai_gather_options(state, pack, unit, scratch));
}

std::vector<Command> ai_plan_unit(const BattleState& state, const load::LoadedPack& pack,
                                  std::uint64_t unit) {
    // A scratch that lives for one call carries no kept maps to the next; planning a whole phase
    // gains from sharing one.
    Scratch fresh;
    return ai_plan_unit(state, pack, unit, fresh);
}

}  // namespace kestrel::battle
