/*
 * Fills the table of callbacks through which the program's screens are created. Most entries build
 * a screen or forward to a screen function when called, so nothing is constructed while the table
 * is made. The battle entry alone depends on the options.
 */
#include "kestrel/game/hooks.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/game/flow.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/camp/camp.hpp"
#include "kestrel/game/screens/controls.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/loading.hpp"
#include "kestrel/game/screens/original/original.hpp"
#include "kestrel/game/snapshot.hpp"

namespace kestrel::game {

// Takes the options by value so that the seed source can be moved into the battle hook, which then
// owns it.
ScreenHooks program_screen_hooks(ProgramHookOptions options) {
    ScreenHooks hooks;
    hooks.flow = [](App& app, FlowEvent event) { return next_screen_for_flow(app, std::move(event)); };
    hooks.loading = [](ScreenContext&, bool gallery) -> ScreenPtr {
        return std::make_unique<LoadingScreen>(gallery);
    };
    hooks.error = [](ScreenContext&, std::string title, std::vector<std::string> lines) -> ScreenPtr {
        return ErrorScreen::create(std::move(title), std::move(lines));
    };
    hooks.game_over = [](ScreenContext&) -> ScreenPtr { return std::make_unique<GameOverScreen>(); };
    hooks.original_folder = [](ScreenContext& app, bool picker) -> ScreenPtr {
        // The scan tools are built from the context's original_mode each time the screen opens,
        // not when the hooks are set up.
        return std::make_unique<OriginalScreen>(picker, original::scan_tools_over(app.original_mode));
    };
    hooks.controls = [](ScreenContext&) -> ScreenPtr { return std::make_unique<ControlsScreen>(true); };
    hooks.drama = drama_screen;
    hooks.resumed_scene = resumed_scene_screen;
    hooks.camp = camp::camp_screen;
    // With a seed source, seed() is called anew for every battle started, so a source that returns
    // a constant repeats the same seed. Without one, new_battle is used directly. Resumed battles
    // do not consult the source.
    if (options.battle_seed) {
        hooks.battle = [seed = std::move(options.battle_seed)](ScreenContext& app, std::string battle_id) {
            return battle_screen::BattleScreen::start_seeded(battle_screen::battle_context(app), battle_id,
                                                             seed());
        };
    } else {
        hooks.battle = battle_screen::new_battle;
    }
    hooks.resumed_battle = battle_screen::resumed_battle;
    return hooks;
}

}  // namespace kestrel::game
