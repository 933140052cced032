#pragma once

// The campaign flow's events: a screen asks for the game's next big state with one, and the application
// hands it to the flow once the old stack has faded out.

#include <optional>
#include <string>
#include <variant>

#include "kestrel/campaign/battle_result.hpp"
#include "kestrel/save/save_game.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::battle {
struct BattleState;
}

namespace kestrel::game {

namespace flow_event {
struct ToTitle {};
struct NewGame {
    variant::Difficulty difficulty = variant::Difficulty::Normal;
    bool free_edit = false;
    bool extended_rules = false;
};
struct LoadGame {
    save::SaveGame save;
};
struct Continue {};
struct NextStage {};
// What the finished battle hands to the campaign; none when it ended without an outcome. The battle
// itself stays with the screen that ran it.
struct BattleFinished {
    std::optional<campaign::BattleResult> result;

    // The result of the battle's final state.
    [[nodiscard]] static BattleFinished of(const battle::BattleState& finished);
};
struct GameOver {};
struct Credits {
    std::string title;
};
struct Reload {};
}  // namespace flow_event

struct FlowEvent {
    using ToTitle = flow_event::ToTitle;
    using NewGame = flow_event::NewGame;
    using LoadGame = flow_event::LoadGame;
    using Continue = flow_event::Continue;
    using NextStage = flow_event::NextStage;
    using BattleFinished = flow_event::BattleFinished;
    using GameOver = flow_event::GameOver;
    using Credits = flow_event::Credits;
    using Reload = flow_event::Reload;
    std::variant<ToTitle, NewGame, LoadGame, Continue, NextStage, BattleFinished, GameOver, Credits, Reload>
        value;
};

}  // namespace kestrel::game
