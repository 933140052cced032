#pragma once

// Turns and phases: a turn is a player, an ally and an enemy phase. A phase start rolls the weather (for
// the player), regenerates, runs statuses down, clears the units' per-phase marks and fires the events;
// a side with no unit on the map is passed over, and the turn limit loses the battle.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

// Starts a freshly set-up battle: its opening scene, then the first phase that has something to do.
[[nodiscard]] Events begin_battle(BattleState& state, const load::LoadedPack& pack);

// Ends the current phase and starts the next one that waits for commands, ending turns (and the
// battle at the turn limit) on the way.
void end_phase(BattleState& state, const load::LoadedPack& pack, Events& events);

// Starts a phase of `side`; false when the side has nothing to play or the battle was decided.
bool start_phase(BattleState& state, const load::LoadedPack& pack, Side side, Events& events);

// The weather of a new player phase, drawn from the rules' chances.
void roll_weather(BattleState& state, const load::LoadedPack& pack, Events& events);

// One phase of the unit's side off its statuses; with `hold` they keep running and none expires.
// Returns how many expired.
std::size_t count_down_statuses(std::vector<ActiveStatus>& statuses, bool hold);

}  // namespace kestrel::battle
