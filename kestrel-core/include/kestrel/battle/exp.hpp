#pragma once

// Experience from fights and the level-ups it buys.

#include <cstdint>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

// The experience the gainer earns from one fight with the opponent, by the level difference in the
// rules' attack or kill table, plus the commander reward for killing a commander.
std::uint32_t exp_for_fight(const BattleState& state, const load::LoadedPack& pack, std::uint64_t gainer,
                            std::uint64_t opponent, bool killed);

// Credits experience to a player unit and raises its level while the bar fills, up to the level cap.
void gain_exp(BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, std::uint32_t amount,
              Events& events);

// One level more: new maxima from the class, gains applied to a unit on the map, new strategies told.
void raise_level(BattleState& state, const load::LoadedPack& pack, std::uint64_t unit, Events& events);

}  // namespace kestrel::battle
