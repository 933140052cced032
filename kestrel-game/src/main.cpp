/*
 * Opens the window, reads the command line and hands both to the app loop, whose result is the
 * exit code. The log is declared first and so outlives the platform that uses it.
 */
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/shell/crash.hpp"
#include "kestrel/game/shell/window.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/sdl.hpp"
#include "kestrel/text/path.hpp"

namespace {

using namespace kestrel;
namespace target = platform::log_target;

}  // namespace

int main(int argc, char** argv) {
    platform::StderrLog log;
    auto sdl = platform::SdlPlatform::open(game::shell::window_config(), log);
    // Without a window nothing else can run, so the error is logged and the process exits with 1.
    if (!sdl) {
        log.error(target::kPlatform, sdl.error());
        return 1;
    }
    game::shell::install_panic_hook();
    const platform::Platform platform = (*sdl)->platform();
    game::shell::CliOptions cli = game::shell::parse_command_line(text::program_arguments(argc, argv));
    // Command-line messages are just warnings; startup goes on with the parsed options.
    for (const std::string& message : cli.messages)
        platform.log.warning(target::kApp, message);
    return game::run_app(platform, std::move(cli), game::program_screen_hooks(),
                         {.original_mode = game::original::default_original_mode_service()});
}
