#pragma once

// The screens the program runs: the hook table that the entry point hands to the App, kept in the library so
// that a headless run builds the very same screens.

#include <cstdint>
#include <functional>

#include "kestrel/game/app.hpp"

namespace kestrel::game {

struct ProgramHookOptions {
    // The whole seed of each new battle; unset, it mixes the system clock with the frame count. The frame
    // count depends on how fast background reads finish, so a run repeats only with a given seed.
    std::function<std::uint64_t()> battle_seed;
};

[[nodiscard]] ScreenHooks program_screen_hooks(ProgramHookOptions options = {});

}  // namespace kestrel::game
