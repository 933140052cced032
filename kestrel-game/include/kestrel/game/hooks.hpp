#pragma once

// The screens the program runs: the hook table that the entry point hands to the App, kept in the library so
// that a headless run builds the very same screens.

#include <cstdint>
#include <functional>

#include "kestrel/game/app.hpp"

namespace kestrel::game {

struct ProgramHookOptions {
    // Seconds since 1970 for the seed of each new battle; the system clock when unset. A fixed clock makes
    // a run repeat itself.
    std::function<std::uint64_t()> battle_clock;
    // The whole seed of each new battle; when set, neither the clock nor the frame count is read. The frame
    // count depends on how fast background reads finish, so only this makes a run repeat on a busy machine.
    std::function<std::uint64_t()> battle_seed;
};

[[nodiscard]] ScreenHooks program_screen_hooks(ProgramHookOptions options = {});

}  // namespace kestrel::game
