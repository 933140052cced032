#pragma once

// A battle in progress as saved JSON text, and back. A battle read from a save is checked before anyone
// plays it: its map, its units and (for a replay) its events must fit together, so that no tampered or
// damaged save makes the engine index outside a list.

#include <expected>
#include <string>
#include <string_view>

#include "kestrel/battle/replay.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::save {

// The compact JSON text of the state: keys in byte order, no `objective` key when there is none.
std::string battle_to_json(const battle::BattleState& state);

// Reads a battle state from a JSON text, in object or array form, and checks it: the error is the
// reader's message or the check's.
[[nodiscard]] std::expected<battle::BattleState, std::string> battle_from_json(std::string_view text);

// Whether the state holds together: the map holds width x height tiles, each naming one of its terrain
// ids; every unit's id is below the unit count; units, their AI goals and map pictures stand on the map.
// The error says what does not fit.
[[nodiscard]] std::expected<void, std::string> check_battle_state(const battle::BattleState& state);

// The compact JSON text of a replay: its state before, then its events.
std::string replay_to_json(const battle::BattleReplay& replay);

// Reads a replay from a JSON text and checks it.
[[nodiscard]] std::expected<battle::BattleReplay, std::string> replay_from_json(std::string_view text);

// Whether the replay holds together: its state before holds together, and every unit index in its events
// is below that state's unit count and every position lies on its map.
[[nodiscard]] std::expected<void, std::string> check_battle_replay(const battle::BattleReplay& replay);

}  // namespace kestrel::save
