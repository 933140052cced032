#pragma once

// The campaign flow: its events (a screen asks for the game's next big state with one), the screen each
// event leads to with what it does to the application's campaign, and the label that names a save.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/save/save_game.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::variant {
struct Node;
}

namespace kestrel::game {

class App;
class Screen;
using ScreenPtr = std::unique_ptr<Screen>;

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

// The one screen that follows the event, once the old stack has faded out; the application then makes it
// the whole stack. Failures are error screens. The title, game-over, credits and reload events need no
// loaded pack.
[[nodiscard]] ScreenPtr next_screen_for_flow(App& app, FlowEvent event);
// The screen of the campaign's current node; a branch is resolved by advancing.
[[nodiscard]] ScreenPtr screen_for_current_node(App& app, const load::LoadedPack& pack);
// The screen of a drama, camp, battle or ending node; a branch has none.
[[nodiscard]] ScreenPtr screen_for_node(App& app, const variant::Node& node);
// The kept battle resumed with the scene that was playing inside it.
[[nodiscard]] ScreenPtr resume_saved_battle(App& app, std::optional<save::SceneResume> scene,
                                            std::vector<std::string> pending_scenes,
                                            std::optional<battle::BattleReplay> replay);
// Moves the campaign on to its next node, saves automatically unless that is an ending, and shows it.
[[nodiscard]] ScreenPtr next_stage(App& app, const load::LoadedPack& pack);
// The same once the node after a lost battle has been entered.
[[nodiscard]] ScreenPtr after_defeat(App& app, const load::LoadedPack& pack);

// "진행 중인 게임 없음" and "데이터 팩 없음", offering the title and quitting.
[[nodiscard]] ScreenPtr no_campaign_error();
[[nodiscard]] ScreenPtr no_pack_error();

// Where the campaign stands, as the slot list shows it: the battle and its turn, else the current node's
// title or battle, else the campaign's title; the new-game options in brackets in front.
[[nodiscard]] std::string save_label(const load::LoadedPack& pack, const campaign::CampaignState& campaign,
                                     const battle::BattleState* battle);

}  // namespace kestrel::game
