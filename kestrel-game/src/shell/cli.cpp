/*
 * Turns the argument list into options in one left-to-right pass that rejects nothing: problems
 * become entries in `messages`, and the directories found go on to the store's lookup.
 */
#include "kestrel/game/shell/cli.hpp"

#include <string_view>

#include <fmt/core.h>

#include "kestrel/game/store/data_dirs.hpp"

namespace kestrel::game::shell {

// Parsing starts at index 0, so a program name left in `args` would be reported as unknown.
CliOptions parse_command_line(std::span<const std::string> args) {
    CliOptions out;
    // The option that takes the next argument as its value, whatever that argument looks like.
    const auto take_next = [&](std::size_t& i, std::optional<std::string>& value, std::string_view message) {
        if (i + 1 < args.size()) {
            // Advances the loop's own index, so `--data --gallery` stores "--gallery" as the
            // directory and leaves `gallery` unset.
            value = args[++i];
        } else {
            out.messages.emplace_back(message);
        }
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--data") {
            take_next(i, out.data, "--data needs a directory argument");
        } else if (a == "--gallery") {
            out.gallery = true;
        } else if (a == "--original") {
            take_next(i, out.original, "--original needs a directory argument");
        } else if (a.starts_with("--data=")) {
            // A bare `--data=` stores an empty string, not an absent value; when the option
            // repeats, the last value wins.
            out.data = std::string(a.substr(std::string_view("--data=").size()));
        } else if (a.starts_with("--original=")) {
            out.original = std::string(a.substr(std::string_view("--original=").size()));
        } else {
            out.messages.push_back(fmt::format("unknown argument `{}` ignored", a));
        }
    }
    return out;
}

store::DataDirs find_data_dirs(const CliOptions& options, platform::Log& log) {
    return store::find_data_dirs(options.data, options.original, log);
}

}  // namespace kestrel::game::shell
