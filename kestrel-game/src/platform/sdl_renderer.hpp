#pragma once

#include <SDL.h>

#include <expected>
#include <memory>
#include <span>
#include <string>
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
    // Tells this texture's pictures apart over its life: a new one for every change of its pixels as a
    // target, and none shared with another texture.
    [[nodiscard]] std::uint64_t version() const { return version_; }
    void changed();

  private:
    SdlRenderer& renderer_;
    SDL_Texture* texture_;
    bool opaque_ = false;
    std::uint64_t version_;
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
    void retain_frames(RenderTarget* target) override;

    // Called by a texture as it goes, so that a released target is no longer the current one.
    void forget(const SdlTexture& texture);
    [[nodiscard]] std::uint64_t next_version() { return ++versions_; }
    // Whether frames of the retained target are drawn only where they changed.
    [[nodiscard]] bool retaining() const { return retaining_; }

  private:
    // One drawing call on the retained target, as SDL is given it.
    struct Op {
        enum class Kind : std::uint8_t { Fill, Geometry, Copy };
        Kind kind = Kind::Fill;
        SDL_Color color{};
        SDL_FRect dest{};
        SDL_Rect source{};
        const SdlTexture* texture = nullptr;
        std::uint64_t version = 0;
        SDL_ScaleMode scale = SDL_ScaleModeNearest;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        int flip = SDL_FLIP_NONE;
        std::uint32_t first_vertex = 0;
        std::uint32_t vertex_count = 0;
        std::uint32_t first_index = 0;
        std::uint32_t index_count = 0;
        // A vertical gradient of one alpha over whole pixels, drawn from rows of its own (draw_gradient).
        bool gradient = false;
        // Every pixel the call may touch, cut to the target.
        SDL_Rect bounds{};
    };
    // What the retained target holds: a clear and the calls drawn over it.
    struct Frame {
        SDL_Color clear{};
        std::vector<Op> ops;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };

    [[nodiscard]] bool same(const Frame& a, const Op& x, const Frame& b, const Op& y) const;
    // Records a call on the retained target, or runs it at once when nothing is being held back.
    void submit(Op op, std::span<const SDL_Vertex> vertices, std::span<const int> indices);
    void run(const Frame& frame, const Op& op);
    // Draws a gradient call as SDL's triangles would, from a texture of its rows; false where it cannot (not
    // into a texture, or no texture for the rows), and the triangles are then drawn.
    bool draw_gradient(const Frame& frame, const Op& op);
    // Brings the retained target's pixels up to the calls held back.
    void settle();
    void settle_if_drawn(const SdlTexture& texture);
    // Repaints the parts, which do not overlap; sets full_ when it could not.
    void repaint(const std::vector<SDL_Rect>& parts);
    void copy_part(SDL_Texture* from, const SDL_Rect& part);
    // Makes prefix_ the whole target as the frame's first `count` calls leave it; false where it cannot.
    bool build_prefix(std::size_t count);
    std::expected<std::unique_ptr<SdlTexture>, std::string> make_like_retained();
    [[nodiscard]] SDL_Rect target_rect() const;
    // Clears the window as asked, where the clear was held back.
    void release_window_clear();
    static int watch(void* self, SDL_Event* event);
    // Shows the retained target in the window by copying only its parts that changed, where the window
    // shows its last picture the same way; false where the copy must be drawn whole.
    bool show_retained_changes(const Op& op);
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
    // The rows of the gradient being drawn, and the texture they are copied from.
    std::vector<std::uint8_t> gradient_rows_;
    SDL_Texture* gradient_texture_ = nullptr;
    int gradient_w_ = 0;
    int gradient_h_ = 0;
    std::uint64_t versions_ = 0;
    bool retaining_ = false;
    SdlTexture* retained_ = nullptr;
    // The calls the retained target's pixels show, and those drawn since its last clear, held back.
    Frame shown_;
    bool shown_valid_ = false;
    Frame pending_;
    bool holding_ = false;
    // The one call drawn at once elsewhere.
    Frame immediate_;
    // A copy of the retained target where a scaled or flipped call is drawn whole for a part of it.
    std::unique_ptr<SdlTexture> scratch_;
    // Such a call drawn without blending, kept for the next frames: layer_op_ says which.
    std::unique_ptr<SdlTexture> layer_;
    Op layer_op_;
    bool layer_valid_ = false;
    // The whole target as the first prefix_count_ calls of the frame leave it (0: none kept).
    std::unique_ptr<SdlTexture> prefix_;
    std::size_t prefix_count_ = 0;
    // How many calls the frame being settled begins with as the last one did.
    std::size_t stable_ = 0;
    std::size_t last_stable_ = 0;
    bool full_ = false;
    // How the window last showed the retained target, and what of the target changed since.
    struct WindowShown {
        bool valid = false;
        SDL_Color clear{};
        SDL_FRect dest{};
        SDL_Color tint{};
        SDL_Rect source{};
        int width = 0;
        int height = 0;
        int flip = 0;
    };
    WindowShown window_shown_;
    std::vector<SDL_Rect> retained_changes_;
    bool retained_changed_whole_ = true;
    SDL_Color window_clear_{};
    bool window_clear_held_ = false;
};

}  // namespace kestrel::platform::sdl
