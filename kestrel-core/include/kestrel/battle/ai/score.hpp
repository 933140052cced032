#pragma once

// What the acting unit of a plan could do after moving: the worth of every normal attack, strategy and
// battle item it could use from a list of tiles, in one currency (roughly the hit points of harm done to
// the other camp, plus the worth of the tile it stands on), and the best of them by one tie-break rule.
// The estimates that recur for many tiles are kept in the context's memo tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/command.hpp"

namespace kestrel::battle::ai {

struct ScoredAction {
    std::optional<Command> command;  // Attack, Strategy or UseItem; none when nothing qualified
    std::int64_t score = 0;
    std::uint64_t tie_key = 0;  // the target's id, or the lowest id a strategy affects
    Pos tile;                   // where the action is taken from
    bool saw_foe = false;       // some examined attack or strategy reached a foe, kept or not

    bool operator==(const ScoredAction&) const = default;
};

// The counter a foe is expected to strike after an attack from a given tile.
struct CounterEstimate {
    std::int64_t damage = 1;  // at least 1
    std::int32_t chance = 0;  // percent, above 0

    bool operator==(const CounterEstimate&) const = default;
};

// The units an item used from a tile could be given to: the acting unit, then its camp's units on the
// four neighbours (up, down, left, right).
struct AiItemTargets {
    std::array<std::uint64_t, 5> ids{};
    std::size_t count = 0;

    const std::uint64_t* begin() const { return ids.data(); }
    const std::uint64_t* end() const { return ids.data() + count; }
    bool operator==(const AiItemTargets&) const = default;
};

// The best action from any of the tiles, examined tile by tile in list order (attacks, then strategies,
// then items): higher score, then smaller tie key, then the unit's own tile, then the smaller x and y;
// the first of fully equal candidates stays. With `restricted`, only attacks on `target` and strategies
// that reach the designated target count, and items are left out.
ScoredAction ai_score_targets(AiContext& cx, std::span<const Pos> tiles, bool restricted = false,
                              std::uint64_t target = 0);

// The worth of standing on a tile: its defence and healing, less its danger; a lord also values its own
// camp around it, a player-side unit dreads a tile where it could fall.
std::int64_t ai_tile_value(const AiContext& cx, Pos tile);

// What attacking the foe is worth and how it would strike back; computed once per plan. The reference
// stays valid while the context lives.
const AttackEstimate& ai_attack_estimate(AiContext& cx, std::uint64_t foe);

// The counter expected after attacking the foe from the tile; none where it cannot or would not strike.
std::optional<CounterEstimate> ai_counter_estimate(AiContext& cx, Pos tile, std::uint64_t foe);

// The expected worth of the castable strategy `strategy` (an index into the context's `castable`) cast
// from `caster` at `aim`; none when it cannot be aimed there or affects nobody.
std::optional<StrategyEval> ai_strategy_eval(AiContext& cx, std::size_t strategy, Pos caster, Pos aim);

AiItemTargets ai_item_targets(const AiContext& cx, Pos tile);

}  // namespace kestrel::battle::ai
