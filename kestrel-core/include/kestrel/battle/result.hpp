#pragma once

// What a finished battle hands to the campaign.

#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/battle_result.hpp"

namespace kestrel::battle {

// The outcome and, of every unit in list order, what carries back into the roster; a battle without an
// outcome counts as not won.
campaign::BattleResult battle_result(const BattleState& state);

}  // namespace kestrel::battle
