#pragma once

#include <string>
#include <variant>

#include "kestrel/campaign/state.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::test {

// The battle a new game of `pack` reaches first, stepping past scenes, camps and branches; empty when the
// campaign ends or stalls before one.
inline std::string first_battle_of(const load::LoadedPack& pack) {
    campaign::CampaignState state = campaign::CampaignState::new_game(pack);
    if (!state.enter_node(pack, state.node)) return {};
    for (int step = 0; step < 1000; ++step) {
        const auto stop = campaign::next_stop(pack, state);
        if (!stop || std::holds_alternative<campaign::Stop::Ending>(stop->value)) return {};
        if (const auto* battle = std::get_if<campaign::Stop::Battle>(&stop->value)) return battle->battle;
        if (!state.advance_node(pack)) return {};
    }
    return {};
}

}  // namespace kestrel::test
