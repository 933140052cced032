#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/renderer.hpp"

// The small drawing primitives every screen uses, in canvas units through the renderer's current camera.
namespace kestrel::game::gfx {

using platform::Color;
using platform::Point;
using platform::Rect;

enum class FitMode : std::uint8_t { Contain = 0, Cover = 1, Stretch = 2 };

// A colour from 8-bit channels, each exactly n / 255.
[[nodiscard]] constexpr Color rgb(int r, int g, int b, float a = 1) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            a};
}
// Red, green and blue times k; alpha kept.
[[nodiscard]] constexpr Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
[[nodiscard]] constexpr Color with_alpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}
// v clamped to [0, 1]; NaN gives 0.
[[nodiscard]] float unit_clamp(float v);

// The 32-bit FNV-1a hash of the bytes.
[[nodiscard]] std::uint32_t fnv1a(std::string_view bytes);
// The hue of a name's placeholder colour: its FNV-1a hash modulo 360, 61 for an empty name.
[[nodiscard]] std::uint32_t placeholder_hue(std::string_view name);
// The HSL colour of saturation 0.55 and lightness 0.45 for a hue in degrees, opaque.
[[nodiscard]] Color placeholder_color(std::uint32_t hue);

// A one-unit frame inside the rectangle; nothing for a side <= 0.
void draw_rect_outline(platform::Renderer& r, Rect rect, Color color);
// One quad with its colours interpolated from left to right or from top to bottom.
void draw_gradient_h(platform::Renderer& r, Rect rect, Color left, Color right);
void draw_gradient_v(platform::Renderer& r, Rect rect, Color top, Color bottom);
// The stand-in of a picture that failed to load: a box in the name's colour, framed and crossed.
void draw_placeholder_box(platform::Renderer& r, Rect rect, std::string_view name);
// The texture fitted into the rectangle: whole and centred (`Contain`), its centred part filling it
// (`Cover`), or stretched. Nothing when either has a side <= 0. A picture that `Cover` would magnify is
// drawn at the nearest whole scale instead, centred and cut to the rectangle, so that each of its pixels
// stays a square of whole canvas pixels; at a scale just below the covering one it leaves a thin margin.
// One that `Cover` would shrink by less than a tenth is drawn at its own size, cut to the rectangle.
void draw_texture_fit(platform::Renderer& r, const platform::Texture& texture, Rect rect, FitMode mode,
                      Color tint);

// Where a picture goes to fill a rectangle at a whole scale: the least whole factor that covers it (1 for a
// picture at least as large), the picture's centre cut to the rectangle. `dest` is the rectangle itself
// unless the picture has a zero side.
struct WholeCover {
    Rect dest;
    Rect source;
    float factor = 1;
};
[[nodiscard]] WholeCover whole_cover(float texture_w, float texture_h, Rect rect);
// The picture filling the rectangle as `whole_cover` places it; nothing for a picture or rectangle with a
// zero side.
void draw_texture_whole_cover(platform::Renderer& r, const platform::Texture& texture, Rect rect, Color tint);

// The filled shapes below are laid on the canvas grid: row by row, the whole canvas pixels whose centres
// fall inside the shape, so that a slanted edge steps in the same pixels as the text and the art beside it,
// not in the finer pixels of the device. Each shape is one batch of axis-aligned quads.

// The rectangles as one batch of triangles, two to a rectangle, in one colour.
void fill_rects(platform::Renderer& r, std::span<const Rect> rects, Color color);
// A filled convex polygon; nothing for fewer than three corners or a corner that is not finite.
void fill_convex(platform::Renderer& r, std::span<const Point> corners, Color color);
// A filled regular polygon of `sides` corners around the centre, the first one to the right of it.
void fill_circle(platform::Renderer& r, Point centre, float radius, Color color, int sides = 20);
// The same polygon stretched to the radii rx across and ry down; nothing for a radius <= 0.
void fill_ellipse(platform::Renderer& r, Point centre, float rx, float ry, Color color, int sides = 20);
void fill_triangle(platform::Renderer& r, Point a, Point b, Point c, Color color);

}  // namespace kestrel::game::gfx
