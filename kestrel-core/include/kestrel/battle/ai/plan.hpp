#pragma once

// The computer's decision for one unit: the battle's goal and avoid zones first, then a lord's caution,
// then the unit's mode. Every decision ends in a destination and at most one action, which become at
// most a Move followed by exactly one Attack, Strategy, UseItem or Wait.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kestrel/battle/ai/context.hpp"
#include "kestrel/battle/command.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle::ai {

struct AiPlan {
    Pos dest;                       // where the unit ends its move
    std::optional<Command> action;  // Attack, Strategy or UseItem, taken from `dest`

    bool operator==(const AiPlan&) const = default;
};

// What an aggressive unit does with these candidate tiles; the fallback of several other modes.
AiPlan ai_engage_plan(AiContext& cx, std::span<const Pos> candidates);

// The unit's commands: an optional Move, then exactly one Attack, Strategy, UseItem or Wait.
std::vector<Command> ai_choose_action(AiContext cx);

}  // namespace kestrel::battle::ai

namespace kestrel::battle {

// The commands of one computer-played unit, to be applied in order; empty unless the unit is active,
// belongs to the side whose phase it is, has not acted, is free of statuses and the battle is still
// undecided. Draws no random numbers and changes nothing but the working memory of `scratch`; without
// it, plans in a fresh one.
std::vector<Command> ai_plan_unit(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                                  Scratch& scratch);
std::vector<Command> ai_plan_unit(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

}  // namespace kestrel::battle
