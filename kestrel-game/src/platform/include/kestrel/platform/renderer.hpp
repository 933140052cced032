#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/image.hpp"

namespace kestrel::platform {

enum class Filter : std::uint8_t { Nearest, Linear };

enum class Flip : std::uint8_t { None, Horizontal, Vertical, Both };

// Maps drawing coordinates to pixels of the current target: pixel = (point + offset) x scale.
struct Camera {
    float scale = 1;
    Point offset;

    friend constexpr bool operator==(const Camera&, const Camera&) = default;
};

struct Vertex {
    Point position;
    Color color;
};

// A picture held by a renderer. Only the renderer that made it may draw it, and it must be released before
// that renderer.
class Texture {
  public:
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture() = default;

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] Filter filter() const { return filter_; }
    // How the texture is sampled when drawn at another size.
    virtual void set_filter(Filter filter) = 0;

    // The renderer that made the texture; renderers refuse textures of others.
    [[nodiscard]] const void* owner() const { return owner_; }

  protected:
    Texture(const void* owner, std::uint32_t width, std::uint32_t height)
        : owner_(owner), width_(width), height_(height) {}
    Filter filter_ = Filter::Nearest;

  private:
    const void* owner_;
    std::uint32_t width_;
    std::uint32_t height_;
};

// A texture that can also be drawn into.
class RenderTarget : public Texture {
  protected:
    using Texture::Texture;
};

// The 2D renderer. Everything is drawn with alpha blending into the current target (the window's frame, or a
// render target) through the current camera. Render targets start transparent black and are stored top row
// first, so they are drawn without a flip.
class Renderer {
  public:
    virtual ~Renderer() = default;

    // Pixel size of the default target (the window's drawing area).
    [[nodiscard]] virtual Size output_size() const = 0;

    // A texture from RGBA pixels (width x height x 4 bytes, rows top to bottom), nearest filter.
    [[nodiscard]] virtual std::expected<std::unique_ptr<Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) = 0;
    [[nodiscard]] virtual std::expected<std::unique_ptr<RenderTarget>, std::string> create_target(
        std::uint32_t width, std::uint32_t height) = 0;

    // nullptr selects the default target. The camera is kept.
    virtual void set_target(RenderTarget* target) = 0;
    [[nodiscard]] virtual RenderTarget* target() const = 0;
    virtual void set_camera(Camera camera) = 0;
    [[nodiscard]] virtual Camera camera() const = 0;

    // Fills the whole current target, ignoring the camera and blending.
    virtual void clear(Color color) = 0;
    virtual void fill_rect(Rect rect, Color color) = 0;
    // A line of the given thickness centred on the segment, with square-cut ends.
    virtual void draw_line(Point from, Point to, float thickness, Color color) = 0;
    // Coloured triangles, three indices each; colours are interpolated across each triangle. A list with an
    // index out of range draws nothing.
    virtual void draw_triangles(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) = 0;
    // Draws the source rectangle (texture pixels; the whole texture when absent) into dest, multiplied by
    // the tint.
    virtual void draw_texture(const Texture& texture, Rect dest, std::optional<Rect> source, Flip flip,
                              Color tint) = 0;

    // Reads back the pixels of a target (nullptr: the default target's frame being drawn).
    [[nodiscard]] virtual std::expected<Image, std::string> read_pixels(const RenderTarget* target) = 0;
    // Shows the default target's frame.
    virtual void present() = 0;

    // Names the target that is drawn anew after every clear, from that clear on (the frame's target);
    // nullptr names none. A renderer may then keep the target's last picture and, when the target is next
    // read or drawn, repaint only where the new drawing differs from the last. The pixels are the same
    // either way.
    virtual void retain_frames(RenderTarget* target) { (void)target; }

    // The renderer that does the drawing: this one, or the one a renderer passing its calls on wraps. Fonts
    // draw their glyph pages through it.
    [[nodiscard]] virtual Renderer& drawing() { return *this; }
};

}  // namespace kestrel::platform
