#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kestrel/platform/renderer.hpp"

namespace kestrel::test {

// Passes every call on to a real renderer, except that while `skipping` the drawing meant for the window
// or for `canvas` lands in a one-pixel target instead, where SDL's software blits clip to almost nothing.
// The screens still run all of their drawing code (layout, hit boxes, text measured and glyphs cached), so
// a skipped frame leaves every screen exactly as a drawn one does; only its pixels are missing. Targets of
// the screens' own (a battle's tile pages) are drawn in full, so a picture cached on a skipped frame is
// right when a later frame shows it.
class FrameSkip final : public platform::Renderer {
  public:
    explicit FrameSkip(std::unique_ptr<platform::Renderer> inner) : inner_(std::move(inner)) {}

    // The target whose drawing is dropped along with the window's; set once the canvas exists.
    const platform::RenderTarget* canvas = nullptr;

    void set_skipping(bool skipping) {
        if (skipping == skipping_) return;
        skipping_ = skipping;
        inner_->set_target(shown(target_));
    }
    [[nodiscard]] bool skipping() const { return skipping_; }

    platform::Size output_size() const override { return inner_->output_size(); }
    std::expected<std::unique_ptr<platform::Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override {
        return inner_->create_texture(width, height, rgba);
    }
    std::expected<std::unique_ptr<platform::RenderTarget>, std::string> create_target(
        std::uint32_t width, std::uint32_t height) override {
        return inner_->create_target(width, height);
    }
    void set_target(platform::RenderTarget* target) override {
        target_ = target;
        inner_->set_target(shown(target));
    }
    // The target the app chose; the real one where it was dropped by `forget` meanwhile.
    platform::RenderTarget* target() const override {
        return sink_ && inner_->target() == sink_.get() ? target_ : inner_->target();
    }
    void set_camera(platform::Camera camera) override { inner_->set_camera(camera); }
    platform::Camera camera() const override { return inner_->camera(); }
    void clear(platform::Color color) override { inner_->clear(color); }
    void fill_rect(platform::Rect rect, platform::Color color) override { inner_->fill_rect(rect, color); }
    void draw_line(platform::Point from, platform::Point to, float thickness,
                   platform::Color color) override {
        inner_->draw_line(from, to, thickness, color);
    }
    void draw_triangles(std::span<const platform::Vertex> vertices,
                        std::span<const std::uint32_t> indices) override {
        inner_->draw_triangles(vertices, indices);
    }
    void draw_texture(const platform::Texture& texture, platform::Rect dest,
                      std::optional<platform::Rect> source, platform::Flip flip,
                      platform::Color tint) override {
        inner_->draw_texture(texture, dest, source, flip, tint);
    }
    std::expected<platform::Image, std::string> read_pixels(const platform::RenderTarget* target) override {
        return inner_->read_pixels(target);
    }
    void present() override {
        if (!skipping_) inner_->present();
    }
    platform::Renderer& drawing() override { return inner_->drawing(); }

  private:
    // Where the drawing for `target` really goes.
    platform::RenderTarget* shown(platform::RenderTarget* target) {
        if (!skipping_ || (target != nullptr && target != canvas)) return target;
        if (!sink_) {
            auto made = inner_->create_target(1, 1);
            if (!made) return target;
            sink_ = std::move(*made);
        }
        return sink_.get();
    }

    std::unique_ptr<platform::Renderer> inner_;
    platform::RenderTarget* target_ = nullptr;
    bool skipping_ = false;
    // Declared after `inner_`, so released before the renderer that made it.
    std::unique_ptr<platform::RenderTarget> sink_;
};

}  // namespace kestrel::test
