/*
 * Gives a renderer whose calls all reach another one through `inner_`, so that a subclass
 * overrides a single call and leaves the rest alone. Wrappers can be stacked: each forwards to the
 * next until a real renderer answers. NoTargets is the smallest case, where only create_target
 * differs and every other call passes through.
 */
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kestrel/platform/renderer.hpp"

namespace kestrel::test {

// Passes every call on to another renderer, owned or borrowed; a stand-in overrides only what it changes.
// Fonts draw through the renderer at the end of the chain.
class ForwardingRenderer : public platform::Renderer {
  public:
    // `owned_` is declared before `inner_` and so is initialized first; get() therefore already
    // sees the renderer moved in. Swapping the two members would leave `inner_` reading an unset
    // pointer.
    explicit ForwardingRenderer(std::unique_ptr<platform::Renderer> owned)
        : owned_(std::move(owned)), inner_(owned_.get()) {}
    // `owned_` stays null here, so nothing is destroyed with this object, and the borrowed
    // renderer must outlive it.
    explicit ForwardingRenderer(platform::Renderer& borrowed) : inner_(&borrowed) {}

    platform::Size output_size() const override { return inner_->output_size(); }
    std::expected<std::unique_ptr<platform::Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override {
        return inner_->create_texture(width, height, rgba);
    }
    std::expected<std::unique_ptr<platform::RenderTarget>, std::string> create_target(
        std::uint32_t width, std::uint32_t height) override {
        return inner_->create_target(width, height);
    }
    void set_target(platform::RenderTarget* target) override { inner_->set_target(target); }
    platform::RenderTarget* target() const override { return inner_->target(); }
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
    void present() override { inner_->present(); }
    void retain_frames(platform::RenderTarget* target) override { inner_->retain_frames(target); }
    // Asks the inner renderer rather than returning *this, so with two wrappers stacked the call
    // runs through both. What is drawn through the result skips the overrides of every wrapper on
    // the way.
    platform::Renderer& drawing() override { return inner_->drawing(); }

  protected:
    // Subclasses reach the wrapped renderer through this. Calling their own override instead would
    // recurse.
    [[nodiscard]] platform::Renderer& inner() const { return *inner_; }

  private:
    std::unique_ptr<platform::Renderer> owned_;
    platform::Renderer* inner_;
};

// A renderer that refuses every render target with `why`, and passes all else on.
class NoTargets final : public ForwardingRenderer {
  public:
    NoTargets(platform::Renderer& inner, std::string why) : ForwardingRenderer(inner), why_(std::move(why)) {}
    std::expected<std::unique_ptr<platform::RenderTarget>, std::string> create_target(
        std::uint32_t, std::uint32_t) override {
        // `why_` is copied into each error, so any number of calls fail with the same text.
        return std::unexpected(why_);
    }

  private:
    std::string why_;
};

}  // namespace kestrel::test
