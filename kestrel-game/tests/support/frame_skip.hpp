#pragma once

#include <memory>

#include "support/forwarding_renderer.hpp"

namespace kestrel::test {

// Passes every call on to a real renderer, except that while `skipping` the drawing meant for the window
// or for `canvas` lands in a one-pixel target instead, where SDL's software blits clip to almost nothing.
// The screens still run all of their drawing code (layout, hit boxes, text measured and glyphs cached), so
// a skipped frame leaves every screen exactly as a drawn one does; only its pixels are missing. Targets of
// the screens' own (a battle's tile pages) are drawn in full, so a picture cached on a skipped frame is
// right when a later frame shows it.
class FrameSkip final : public ForwardingRenderer {
  public:
    using ForwardingRenderer::ForwardingRenderer;

    // The target whose drawing is dropped along with the window's; set once the canvas exists.
    const platform::RenderTarget* canvas = nullptr;

    void set_skipping(bool skipping) {
        if (skipping == skipping_) return;
        skipping_ = skipping;
        inner().set_target(shown(target_));
    }
    [[nodiscard]] bool skipping() const { return skipping_; }

    void set_target(platform::RenderTarget* target) override {
        target_ = target;
        inner().set_target(shown(target));
    }
    // The target the app chose; the real one where it was dropped by `forget` meanwhile.
    platform::RenderTarget* target() const override {
        return sink_ && inner().target() == sink_.get() ? target_ : inner().target();
    }
    void present() override {
        if (!skipping_) inner().present();
    }

  private:
    // Where the drawing for `target` really goes.
    platform::RenderTarget* shown(platform::RenderTarget* target) {
        if (!skipping_ || (target != nullptr && target != canvas)) return target;
        if (!sink_) {
            auto made = inner().create_target(1, 1);
            if (!made) return target;
            sink_ = std::move(*made);
        }
        return sink_.get();
    }

    platform::RenderTarget* target_ = nullptr;
    bool skipping_ = false;
    // Released before the renderer that made it, which the base class holds.
    std::unique_ptr<platform::RenderTarget> sink_;
};

}  // namespace kestrel::test
