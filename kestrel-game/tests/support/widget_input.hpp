#pragma once

#include "kestrel/game/input.hpp"

namespace kestrel::test {

// An input frame on a 480 x 270 view with the pointer resting far from any widget.
inline game::Input frame() {
    game::Input input;
    input.view_size = {480, 270};
    input.pointer = {470, 260};
    return input;
}

// The same frame with a direction pressed.
inline game::Input pressing(game::Direction d) {
    game::Input input = frame();
    input.dir = d;
    return input;
}

}  // namespace kestrel::test
