#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/platform/font.hpp"
#include "kestrel/platform/renderer.hpp"
#include "support/forwarding_renderer.hpp"

// Stand-ins that keep what they were asked to draw, for tests that check the exact calls of a drawing
// routine.
namespace kestrel::test {

using platform::Color;
using platform::Point;
using platform::Rect;

struct FillRect {
    Rect rect;
    Color color;
    bool operator==(const FillRect&) const = default;
};
struct Line {
    Point from;
    Point to;
    float thickness = 0;
    Color color;
    bool operator==(const Line&) const = default;
};
struct Triangles {
    std::vector<platform::Vertex> vertices;
    std::vector<std::uint32_t> indices;
};
// The rectangles of a batch made of whole quads (four corners and two triangles each, as `fill_rects`
// makes them), in order; none when some quad is not an axis-aligned rectangle.
inline std::optional<std::vector<Rect>> quads_of(const Triangles& t) {
    if (t.vertices.size() % 4 != 0 || t.indices.size() != t.vertices.size() / 4 * 6) return std::nullopt;
    std::vector<Rect> out;
    for (std::size_t k = 0; k < t.vertices.size(); k += 4) {
        const Point a = t.vertices[k].position;
        const Point c = t.vertices[k + 2].position;
        if (t.vertices[k + 1].position != Point{c.x, a.y} || t.vertices[k + 3].position != Point{a.x, c.y})
            return std::nullopt;
        out.push_back({a.x, a.y, c.x - a.x, c.y - a.y});
    }
    return out;
}
struct TextureDraw {
    const platform::Texture* texture = nullptr;
    Rect dest;
    std::optional<Rect> source;
    platform::Flip flip = platform::Flip::None;
    Color tint;
};
// A text drawn by a `FakeFont`.
struct TextDraw {
    std::string text;
    Point baseline;
    std::uint16_t pixel_size = 0;
    float scale = 0;
    Color color;
};
using DrawCall = std::variant<FillRect, Line, Triangles, TextureDraw, TextDraw>;

// A texture of a given size that is never drawn anywhere.
class FakeTexture final : public platform::RenderTarget {
  public:
    FakeTexture(const void* owner, std::uint32_t width, std::uint32_t height)
        : RenderTarget(owner, width, height) {}
    void set_filter(platform::Filter filter) override { filter_ = filter; }
};

// Records every draw call; makes textures and targets of any size.
class RecordingRenderer final : public platform::Renderer {
  public:
    std::vector<DrawCall> calls;

    [[nodiscard]] std::unique_ptr<platform::Texture> texture(std::uint32_t width, std::uint32_t height) {
        return std::make_unique<FakeTexture>(this, width, height);
    }
    template <class T>
    [[nodiscard]] std::vector<T> all() const {
        std::vector<T> out;
        for (const DrawCall& c : calls)
            if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
        return out;
    }

    platform::Size output_size() const override { return {1440, 810}; }
    std::expected<std::unique_ptr<platform::Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t>) override {
        return std::make_unique<FakeTexture>(this, width, height);
    }
    std::expected<std::unique_ptr<platform::RenderTarget>, std::string> create_target(
        std::uint32_t width, std::uint32_t height) override {
        return std::make_unique<FakeTexture>(this, width, height);
    }
    void set_target(platform::RenderTarget* target) override { target_ = target; }
    platform::RenderTarget* target() const override { return target_; }
    void set_camera(platform::Camera camera) override { camera_ = camera; }
    platform::Camera camera() const override { return camera_; }
    void clear(Color) override {}
    void fill_rect(Rect rect, Color color) override {
        calls.emplace_back(std::in_place_type<FillRect>, rect, color);
    }
    void draw_line(Point from, Point to, float thickness, Color color) override {
        calls.push_back(Line{from, to, thickness, color});
    }
    void draw_triangles(std::span<const platform::Vertex> vertices,
                        std::span<const std::uint32_t> indices) override {
        calls.push_back(Triangles{{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}});
    }
    void draw_texture(const platform::Texture& texture, Rect dest, std::optional<Rect> source,
                      platform::Flip flip, Color tint) override {
        calls.push_back(TextureDraw{&texture, dest, source, flip, tint});
    }
    std::expected<platform::Image, std::string> read_pixels(const platform::RenderTarget*) override {
        return std::unexpected(std::string("a recording renderer has no pixels"));
    }
    void present() override {}

  private:
    platform::RenderTarget* target_ = nullptr;
    platform::Camera camera_;
};

// Passes every call on to a real renderer and keeps the texture draws made into a render target (the
// canvas), so that a test of a whole app can look at where its pictures landed.
class DrawTap final : public ForwardingRenderer {
  public:
    using ForwardingRenderer::ForwardingRenderer;

    std::vector<TextureDraw> canvas_draws;
    // The batches of triangles and the filled rectangles drawn into a render target.
    std::vector<Triangles> canvas_shapes;
    std::vector<FillRect> canvas_fills;
    // The textures made from pixels (not render targets), in order.
    std::vector<const platform::Texture*> pixel_textures;

    std::expected<std::unique_ptr<platform::Texture>, std::string> create_texture(
        std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override {
        auto made = inner().create_texture(width, height, rgba);
        if (made) pixel_textures.push_back(made->get());
        return made;
    }
    void fill_rect(Rect rect, Color color) override {
        if (inner().target() != nullptr) canvas_fills.push_back({rect, color});
        inner().fill_rect(rect, color);
    }
    void draw_triangles(std::span<const platform::Vertex> vertices,
                        std::span<const std::uint32_t> indices) override {
        if (inner().target() != nullptr)
            canvas_shapes.push_back(
                Triangles{{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}});
        inner().draw_triangles(vertices, indices);
    }
    void draw_texture(const platform::Texture& texture, Rect dest, std::optional<Rect> source,
                      platform::Flip flip, Color tint) override {
        if (inner().target() != nullptr)
            canvas_draws.push_back(TextureDraw{&texture, dest, source, flip, tint});
        inner().draw_texture(texture, dest, source, flip, tint);
    }
};

// A font in which every character is `advance_ratio` x the pixel size wide; a line is the pixel size high
// with the baseline at three quarters of it. Draws go to the recording renderer as `TextDraw` calls.
class FakeFont final : public platform::Font {
  public:
    explicit FakeFont(std::vector<DrawCall>* calls = nullptr, float advance_ratio = 10.0f / 12.0f)
        : calls_(calls), ratio_(advance_ratio) {}

    void set_filter(platform::Filter filter) override { filter_value = filter; }
    platform::TextExtent measure(std::string_view text, std::uint16_t pixel_size, float scale) override;
    platform::TextExtent draw(std::string_view text, Point baseline, std::uint16_t pixel_size, float scale,
                              Color color) override;

    platform::Filter filter_value = platform::Filter::Linear;

  private:
    std::vector<DrawCall>* calls_;
    float ratio_;
};

}  // namespace kestrel::test
