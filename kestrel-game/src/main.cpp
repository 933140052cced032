#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/app.hpp"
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
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/shell/crash.hpp"
#include "kestrel/game/shell/window.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"

namespace {

using namespace kestrel;
using game::App;
using game::ScreenPtr;
namespace target = platform::log_target;

game::ScreenHooks screen_hooks() {
    game::ScreenHooks hooks;
    hooks.flow = [](App& app, game::FlowEvent event) {
        return game::next_screen_for_flow(app, std::move(event));
    };
    hooks.loading = [](App&, bool gallery) -> ScreenPtr {
        return std::make_unique<game::LoadingScreen>(gallery);
    };
    hooks.error = [](App&, std::string title, std::vector<std::string> lines) -> ScreenPtr {
        return game::ErrorScreen::create(std::move(title), std::move(lines));
    };
    hooks.game_over = [](App&) -> ScreenPtr { return std::make_unique<game::GameOverScreen>(); };
    hooks.original_folder = [](App& app, bool picker) -> ScreenPtr {
        return std::make_unique<game::OriginalScreen>(picker,
                                                      game::original::scan_tools_over(app.original_mode));
    };
    hooks.controls = [](App&) -> ScreenPtr { return std::make_unique<game::ControlsScreen>(true); };
    hooks.drama = game::drama_screen;
    hooks.resumed_scene = game::resumed_scene_screen;
    hooks.camp = game::camp::camp_screen;
    hooks.battle = game::battle_screen;
    hooks.resumed_battle = game::resumed_battle_screen;
    return hooks;
}

}  // namespace

int main(int argc, char** argv) {
    platform::StderrLog log;
    auto sdl = platform::SdlPlatform::open(game::window_config(), log);
    if (!sdl) {
        log.error(target::kPlatform, sdl.error());
        return 1;
    }
    game::install_panic_hook();
    const platform::Platform platform = (*sdl)->platform();
    game::CliOptions cli = game::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    for (const std::string& message : cli.messages)
        platform.log.warning(target::kApp, message);
    return game::run_app(platform, std::move(cli), screen_hooks(),
                         {.original_mode = game::default_original_mode_service()});
}
