#pragma once

#include "kestrel/platform/audio.hpp"
#include "kestrel/platform/files.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/renderer.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::platform {

// Everything the game gets from the platform, handed down from the program entry (or a test). The owner of
// the implementations outlives every user of this bundle.
struct Platform {
    Window& window;
    Renderer& renderer;
    FileLoader& files;
    AudioOut& audio;
    Log& log;
};

}  // namespace kestrel::platform
