#pragma once

// How a battle ends: the end-of-battle check run after every command, at every phase start and at every
// turn end, the battle file's conditions, the bonus and what a victory grants.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct BattleDef;
}
namespace kestrel::variant {
struct Condition;
}

namespace kestrel::battle {

// The pack's definition of the battle being played; a battle the pack lacks (setup and resuming rule it
// out) reads as one without events, treasures or conditions.
const pack::BattleDef& battle_def(const BattleState& state, const load::LoadedPack& pack);

// At least one unit is named by `name` and every one of them has retreated.
bool all_named_retreated(std::span<const Unit> units, std::string_view name);

// A lord has retreated, which loses the battle.
bool lord_retreated(std::span<const Unit> units);

// Whether `p` lies in the rectangle from `at` to `to`, corners included, or without `to` within Manhattan
// distance `radius` of `at`: the area of a reach trigger or condition.
bool in_reach_area(Pos p, Pos at, std::int32_t radius, const std::optional<Pos>& to);

// Whether some active unit named by `who` (without `who`: of the player's side) stands in the rectangle
// from (x, y) to `to`, corners included, or without `to` within Manhattan distance `radius` of (x, y).
bool reach_holds(std::span<const Unit> units, const std::optional<std::string>& who, std::int32_t x,
                 std::int32_t y, std::int32_t radius, const std::optional<Pos>& to);

// `completed_turns` is what `survive_turns` is measured against.
bool condition_holds(std::span<const Unit> units, const variant::Condition& condition,
                     std::uint32_t completed_turns);

// Records the bonus the first time its condition holds.
void check_bonus(BattleState& state, const load::LoadedPack& pack, std::uint32_t completed_turns,
                 Events& events);

// Wins the battle: the reward gold, the bonus experience for the player's units on the map, the
// `Victory` event and the closing scene.
void declare_victory(BattleState& state, const load::LoadedPack& pack, Events& events);

// Loses the battle for `reason`, with the `Defeat` event.
void declare_defeat(BattleState& state, DefeatReason reason, Events& events);

// Decides the battle when it is over, the first that holds winning: a lord retreated, a victory
// condition, the whole army retreated, a defeat condition.
void check_end_of_turn(BattleState& state, const load::LoadedPack& pack, std::uint32_t completed_turns,
                       Events& events);

// The turns completed during the current one (the turn before it, 0 on turn 1).
constexpr std::uint32_t turns_before(std::uint32_t turn) {
    return turn == 0 ? 0 : turn - 1;
}

}  // namespace kestrel::battle
