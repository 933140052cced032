#pragma once

// The `kestrel-tools` command: one dispatch of subcommands over the converter, for a player (or a pack
// author's script) who converts an install once, outside the game, into a folder the game mounts.

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

namespace kestrel::tools {

// Exit codes: done; the conversion or the data refused (the reason on stderr); bad arguments.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

struct ToolContext {
    std::ostream& out;
    std::ostream& err;
    // The base pack `--base` defaults to.
    std::filesystem::path default_base;
    // A line per finished part of a conversion on `err` (when it is a terminal).
    bool progress = false;
};

// The base pack the game itself finds when it is given no other: data/base beside the program when it
// holds a pack, else data/base of the working folder.
[[nodiscard]] std::filesystem::path default_base_pack();

// Runs the command line `args` (without the program's name); the exit code.
[[nodiscard]] int run_tools(std::span<const std::string> args, const ToolContext& context);

}  // namespace kestrel::tools
