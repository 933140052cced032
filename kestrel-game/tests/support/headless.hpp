#pragma once

#include <memory>

#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/fake_platform.hpp"

namespace kestrel::test {

// A whole platform with no display: the scripted window, SDL's software renderer over a memory surface of the
// window's size, in-memory files, the recording audio output and a log that keeps its records.
struct Headless {
    // Throws when SDL cannot make the software renderer.
    explicit Headless(Size window = {1440, 810});

    platform::Platform platform() { return {window, *renderer, files, audio, log}; }

    platform::CaptureLog log;
    FakeWindow window;
    std::unique_ptr<platform::Renderer> renderer;
    FakeFiles files;
    FakeAudio audio;
};

}  // namespace kestrel::test
