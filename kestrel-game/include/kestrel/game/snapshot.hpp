#pragma once

// What a screen hands the saves: the quick save stores all of it, the automatic save the battle in
// progress. The battle screen owns its battle; the saves read it only through this.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/battle/replay.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/save/scene.hpp"

namespace kestrel::game {

namespace snapshot {
// A drama scene in progress.
struct DramaScene {
    save::SceneResume scene;
};
// A battle in progress with the scenes it has set off and not yet played, in the order they are to play.
// A saved battle comes back to the battle screen in the same form.
struct BattleInProgress {
    std::vector<std::string> pending_scenes;
    battle::BattleState battle;
    std::optional<save::SceneResume> scene;
    std::optional<battle::BattleReplay> replay;
};
// The screen cannot be saved at this moment.
struct Refused {
    std::string message;
};
}  // namespace snapshot

struct ScreenSnapshot {
    using DramaScene = snapshot::DramaScene;
    using BattleInProgress = snapshot::BattleInProgress;
    using Refused = snapshot::Refused;
    std::variant<DramaScene, BattleInProgress, Refused> value;
};

}  // namespace kestrel::game
