#pragma once

#include <SDL.h>

#include <vector>

#include "kestrel/platform/renderer.hpp"

namespace kestrel::platform::sdl {

class SdlRenderer;

// Every texture of the SDL renderer; plain textures are handed out as Texture.
class SdlTexture final : public RenderTarget {
  public:
    SdlTexture(SdlRenderer& renderer, SDL_Texture* texture, std::uint32_t width, std::uint32_t height);
    ~SdlTexture() override;

    void set_filter(Filter filter) override;
    [[nodiscard]] SDL_Texture* native() const { return texture_; }
    // Whether every pixel was given full alpha: such a texture drawn untinted needs no blending.
    [[nodiscard]] bool opaque() const { return opaque_; }
    void set_opaque(bool opaque) { opaque_ = opaque; }

  private:
    SdlRenderer& renderer_;
    SDL_Texture* texture_;
    bool opaque_ = false;
};

class SdlRenderer final : public Renderer {
  public:
    // Takes the renderer, and the surface it draws into when it has no window.
    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface);
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;
    ~SdlRenderer() override;

    Size output_size() const override;
    std::expected<std::unique_ptr<Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override;
    std::expected<std::unique_ptr<RenderTarget>, std::string> create_target(std::uint32_t width,
                                                                            std::uint32_t height) override;
    void set_target(RenderTarget* target) override;
    RenderTarget* target() const override { return target_; }
    void set_camera(Camera camera) override { camera_ = camera; }
    Camera camera() const override { return camera_; }
    void clear(Color color) override;
    void fill_rect(Rect rect, Color color) override;
    void draw_line(Point from, Point to, float thickness, Color color) override;
    void draw_triangles(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) override;
    void draw_texture(const Texture& texture, Rect dest, std::optional<Rect> source, Flip flip,
                      Color tint) override;
    std::expected<Image, std::string> read_pixels(const RenderTarget* target) override;
    void present() override;

    // Called by a texture as it goes, so that a released target is no longer the current one.
    void forget(const SdlTexture& texture);

  private:
    [[nodiscard]] const SdlTexture& own(const Texture& texture) const;
    [[nodiscard]] SDL_FPoint to_pixels(Point p) const;
    std::expected<SDL_Texture*, std::string> make_native(std::uint32_t width, std::uint32_t height,
                                                         int access);

    SDL_Renderer* renderer_;
    SDL_Surface* surface_;
    RenderTarget* target_ = nullptr;
    Camera camera_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace kestrel::platform::sdl
