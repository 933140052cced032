#pragma once

// The campaign flow: the screen each event leads to, with what it does to the application's campaign.

#include <memory>
#include <optional>

#include "kestrel/game/flow_event.hpp"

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
namespace snapshot {
struct BattleInProgress;
}

// The one screen that follows the event, once the old stack has faded out; the application then makes it
// the whole stack. Failures are error screens. The title, game-over, credits and reload events need no
// loaded pack.
[[nodiscard]] ScreenPtr next_screen_for_flow(App& app, FlowEvent event);
// The screen of the campaign's current node; a branch is resolved by advancing.
[[nodiscard]] ScreenPtr screen_for_current_node(App& app, const load::LoadedPack& pack);
// The screen of a drama, camp, battle or ending node; a branch has none.
[[nodiscard]] ScreenPtr screen_for_node(App& app, const variant::Node& node);
// The saved battle resumed with the scene that was playing inside it; needs a campaign and a battle.
[[nodiscard]] ScreenPtr resume_saved_battle(App& app, std::optional<snapshot::BattleInProgress> saved);
// Moves the campaign on to its next node, saves automatically unless that is an ending, and shows it.
[[nodiscard]] ScreenPtr next_stage(App& app, const load::LoadedPack& pack);
// The same once the node after a lost battle has been entered.
[[nodiscard]] ScreenPtr after_defeat(App& app, const load::LoadedPack& pack);

// "진행 중인 게임 없음" and "데이터 팩 없음", offering the title and quitting.
[[nodiscard]] ScreenPtr no_campaign_error();
[[nodiscard]] ScreenPtr no_pack_error();

}  // namespace kestrel::game
