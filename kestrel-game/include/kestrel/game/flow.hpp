#pragma once

// The campaign flow's events (a screen asks for the game's next big state with one) and the label that
// names a save.

#include <string>
#include <variant>

#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/save/save_game.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game {

namespace flow_event {
struct ToTitle {};
struct NewGame {
    campaign::Difficulty difficulty = campaign::Difficulty::Normal;
    bool free_edit = false;
    bool extended_rules = false;
};
struct LoadGame {
    save::SaveGame save;
};
struct Continue {};
struct NextStage {};
struct BattleFinished {
    battle::BattleState battle;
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

// Where the campaign stands, as the slot list shows it: the battle and its turn, else the current node's
// title or battle, else the campaign's title; the new-game options in brackets in front.
[[nodiscard]] std::string save_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                                     const battle::BattleState* battle);

}  // namespace kestrel::game
