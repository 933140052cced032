#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

#include "kestrel/game/gfx/canvas.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "support/fonts.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"

namespace kestrel::test {

inline game::gfx::Canvas make_canvas(platform::Renderer& renderer, platform::Log& log, Size window,
                                     Size size) {
    auto canvas = game::gfx::Canvas::create(renderer, log, window, size.w, size.h);
    if (!canvas) throw std::runtime_error(canvas.error());
    return std::move(*canvas);
}

// Widgets over the recording renderer, on a screen of the given size, with fake fonts whose characters are
// 10 units wide in the body font (about 8.3 in the small one). The window sets the canvas factor, hence the
// pixel size and scale the fonts are asked for.
struct RecordingGfx {
    explicit RecordingGfx(Size screen = {480, 270}, Size window = {1440, 810})
        : gfx(renderer, log, make_canvas(renderer, log, window, screen),
              std::make_unique<FakeFont>(&renderer.calls), std::make_unique<FakeFont>(&renderer.calls)) {}

    RecordingRenderer renderer;
    platform::CaptureLog log;
    game::gfx::Gfx gfx;
};

// Widgets drawn for real: the headless platform with a 480 x 270 canvas and the Galmuri fonts, in a window
// of 480 x 270 (drawn 1 : 1) unless given another.
struct PixelGfx {
    explicit PixelGfx(Size window = {480, 270})
        : h(window),
          gfx(galmuri_gfx(*h.renderer, h.log, make_canvas(*h.renderer, h.log, window, {480, 270}))) {}

    // The canvas as drawn so far.
    platform::Image image() {
        auto read = gfx.canvas().read_back();
        if (!read) throw std::runtime_error(read.error());
        return std::move(*read);
    }

    Headless h;
    game::gfx::Gfx gfx;
};

}  // namespace kestrel::test
