/*
 * Draws simple shapes, gradients, fitted textures and name-coloured placeholders through the
 * renderer. Circles, ellipses and triangles all become corner lists for fill_convex, which turns
 * them into whole-pixel rectangles, and fill_rects sends those as one triangle batch. Shapes
 * therefore keep hard pixel edges without smoothing. The functions hold no state between calls,
 * and most drop empty or NaN sizes by testing for not greater than zero.
 */
#include "kestrel/game/gfx/draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kestrel::game::gfx {
namespace {

// Two triangles that share the diagonal from corner 0 to corner 2, for corners listed in order
// round the rectangle.
constexpr std::uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
constexpr float kMaxShapeSide = 16384;

// One channel of an HSL colour of lightness 0.45 and saturation 0.55.
float hsl_channel(float t) {
    // From lightness 0.45 and saturation 0.55: q = 0.45 * 1.55 = 0.6975 and p = 2 * 0.45 - q =
    // 0.2025.
    constexpr float p = 0.2025f;
    constexpr float q = 0.6975f;
    // One wrap is enough, because the caller shifts a hue below one full turn by a third at most.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6.0f) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6;
    return p;
}

}  // namespace

float unit_clamp(float v) {
    // NaN fails the comparison and becomes 0 too.
    if (!(v > 0)) return 0;
    return std::min(v, 1.0f);
}

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would change the hash
        // where char is signed. The multiplication wraps at 32 bits by design of FNV-1a.
        h ^= static_cast<unsigned char>(c);
        h *= 0x01000193u;
    }
    return h;
}

// The hue depends on the name alone, so a missing picture keeps its colour from run to run.
std::uint32_t placeholder_hue(std::string_view name) {
    return name.empty() ? 61 : fnv1a(name) % 360;
}

Color placeholder_color(std::uint32_t hue) {
    const float h = static_cast<float>(hue) / 360.0f;
    // Red, green and blue read the same curve a third of a turn apart. Hue 0 gives 0.6975, 0.2025
    // and 0.2025, a muted red.
    return {hsl_channel(h + 1.0f / 3.0f), hsl_channel(h), hsl_channel(h - 1.0f / 3.0f), 1};
}

void draw_rect_outline(platform::Renderer& r, Rect rect, Color color) {
    if (!(rect.w > 0) || !(rect.h > 0)) return;
    r.fill_rect({rect.x, rect.y, rect.w, 1}, color);
    r.fill_rect({rect.x, rect.y + rect.h - 1, rect.w, 1}, color);
    // The side strips start one unit down and are two shorter, so the corners are not painted
    // twice, which would show in a translucent colour.
    r.fill_rect({rect.x, rect.y + 1, 1, rect.h - 2}, color);
    r.fill_rect({rect.x + rect.w - 1, rect.y + 1, 1, rect.h - 2}, color);
}

void draw_gradient_h(platform::Renderer& r, Rect rect, Color left, Color right) {
    const platform::Vertex v[4] = {{{rect.x, rect.y}, left},
                                   {{rect.x + rect.w, rect.y}, right},
                                   {{rect.x + rect.w, rect.y + rect.h}, right},
                                   {{rect.x, rect.y + rect.h}, left}};
    r.draw_triangles(v, kQuad);
}

void draw_gradient_v(platform::Renderer& r, Rect rect, Color top, Color bottom) {
    const platform::Vertex v[4] = {{{rect.x, rect.y}, top},
                                   {{rect.x + rect.w, rect.y}, top},
                                   {{rect.x + rect.w, rect.y + rect.h}, bottom},
                                   {{rect.x, rect.y + rect.h}, bottom}};
    r.draw_triangles(v, kQuad);
}

void draw_placeholder_box(platform::Renderer& r, Rect rect, std::string_view name) {
    r.fill_rect(rect, with_alpha(placeholder_color(placeholder_hue(name)), 0.85f));
    draw_rect_outline(r, rect, {0, 0, 0, 0.8f});
    const Color cross{1, 1, 1, 0.45f};
    r.draw_line({rect.x + 1, rect.y + 1}, {rect.x + rect.w - 1, rect.y + rect.h - 1}, 1, cross);
    r.draw_line({rect.x + rect.w - 1, rect.y + 1}, {rect.x + 1, rect.y + rect.h - 1}, 1, cross);
}

void draw_texture_fit(platform::Renderer& r, const platform::Texture& texture, Rect rect, FitMode mode,
                      Color tint) {
    constexpr float kOneToOneFrom = 0.9f;
    const float tw = static_cast<float>(texture.width());
    const float th = static_cast<float>(texture.height());
    if (!(tw > 0) || !(th > 0) || !(rect.w > 0) || !(rect.h > 0)) return;
    const float sx = rect.w / tw;
    const float sy = rect.h / th;
    if (mode == FitMode::Contain) {
        // The smaller ratio keeps the whole picture visible: 100x50 in 200x200 gives k = 2 and a
        // 200x100 picture with 50 free above and below.
        const float k = std::min(sx, sy);
        const float w = tw * k;
        const float h = th * k;
        r.draw_texture(texture, {rect.x + (rect.w - w) * 0.5f, rect.y + (rect.h - h) * 0.5f, w, h},
                       std::nullopt, platform::Flip::None, tint);
    } else if (mode == FitMode::Cover) {
        // The larger ratio is the one at which both sides are filled.
        const float cover = std::max(sx, sy);
        // Shrunk by less than a tenth, a picture is cut to the rectangle at its own size instead: pixel
        // art shrunk so little only blurs, and the cut loses no more than the shrink would have.
        if (cover < kOneToOneFrom) {
            // The part of the texture that fills the rectangle once shrunk. For 1000x500 in
            // 480x270 cover is 0.54, so about 889x500 texels are used, cut equally left and right.
            const float w = rect.w / cover;
            const float h = rect.h / cover;
            r.draw_texture(texture, rect, Rect{(tw - w) * 0.5f, (th - h) * 0.5f, w, h}, platform::Flip::None,
                           tint);
            return;
        }
        // From here the scale is a whole number, so each texel becomes an equal square block.
        // Rounding goes to the nearest: at a cover of 1.4 the picture is drawn at its own size,
        // centred, with a margin left free.
        const float k = std::max(std::round(cover), 1.0f);
        // Whole texels only; the small addition keeps a quotient just under a whole number from
        // losing one.
        const float w = std::min(std::floor(rect.w / k + 1e-3f), tw);
        const float h = std::min(std::floor(rect.h / k + 1e-3f), th);
        const Rect dest{rect.x + std::round((rect.w - w * k) * 0.5f),
                        rect.y + std::round((rect.h - h * k) * 0.5f), w * k, h * k};
        r.draw_texture(texture, dest, Rect{std::round((tw - w) * 0.5f), std::round((th - h) * 0.5f), w, h},
                       platform::Flip::None, tint);
    } else {
        r.draw_texture(texture, rect, std::nullopt, platform::Flip::None, tint);
    }
}

// Unlike the Cover mode above, the factor is rounded up, so the rectangle is filled to its edges.
// A 100x100 picture in 140x140 has a cover of 1.4, so k = 2 and the middle 70x70 texels, from (15,
// 15), are used. Empty input gives a destination of zero size, which draw_texture_whole_cover
// takes as nothing to draw.
WholeCover whole_cover(float tw, float th, Rect rect) {
    if (!(tw > 0) || !(th > 0) || !(rect.w > 0) || !(rect.h > 0)) return {{rect.x, rect.y, 0, 0}, {}, 1};
    // The tolerance keeps a picture that covers at exactly a whole factor from taking the next one.
    const float cover = std::max(rect.w / tw, rect.h / th);
    const float k = std::max(std::ceil(cover - 1e-3f), 1.0f);
    const float w = std::min(rect.w / k, tw);
    const float h = std::min(rect.h / k, th);
    return {rect, {std::round((tw - w) * 0.5f), std::round((th - h) * 0.5f), w, h}, k};
}

void draw_texture_whole_cover(platform::Renderer& r, const platform::Texture& texture, Rect rect,
                              Color tint) {
    const WholeCover fit =
        whole_cover(static_cast<float>(texture.width()), static_cast<float>(texture.height()), rect);
    if (!(fit.dest.w > 0)) return;
    r.draw_texture(texture, fit.dest, fit.source, platform::Flip::None, tint);
}

void fill_rects(platform::Renderer& r, std::span<const Rect> rects, Color color) {
    if (rects.empty()) return;
    std::vector<platform::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(rects.size() * 4);
    indices.reserve(rects.size() * 6);
    for (const Rect& q : rects) {
        // The index of this rectangle's first vertex, by which the shared quad pattern is shifted.
        const auto k = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({{q.x, q.y}, color});
        vertices.push_back({{q.x + q.w, q.y}, color});
        vertices.push_back({{q.x + q.w, q.y + q.h}, color});
        vertices.push_back({{q.x, q.y + q.h}, color});
        for (const std::uint32_t i : kQuad)
            indices.push_back(k + i);
    }
    r.draw_triangles(vertices, indices);
}

// Walks the pixel rows and finds where the outline crosses each row's centre. Only the outermost
// crossings count, so a shape with a notch would be filled across it. The direction of the corners
// does not matter. Each pixel is covered once, which keeps translucent fills even.
void fill_convex(platform::Renderer& r, std::span<const Point> corners, Color color) {
    if (corners.size() < 3) return;
    float top = corners[0].y;
    float bottom = corners[0].y;
    for (const Point& p : corners) {
        // One corner that is not finite drops the whole shape, as it would spoil the row bounds.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // A shape taller than any screen is a caller's slip, not something to fill row by row.
    if (bottom - top > kMaxShapeSide) return;
    std::vector<Rect> runs;
    for (float y = std::floor(top); y < bottom; ++y) {
        const float yc = y + 0.5f;
        float left = std::numeric_limits<float>::infinity();
        float right = -std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const Point a = corners[k];
            const Point b = corners[(k + 1) % corners.size()];
            // Level edges would divide by zero; the sloping edges beside them already give the
            // row's ends.
            if (a.y == b.y || yc < std::min(a.y, b.y) || yc > std::max(a.y, b.y)) continue;
            const float x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // The pixels whose centres lie inside the row's stretch of the shape.
        const float x0 = std::ceil(left - 0.5f);
        // A stretch from 2.3 to 5.7 gives x0 = 2 and x1 = 6, the pixels 2 to 5 with centres 2.5 to
        // 5.5. A row that no edge crosses keeps its infinities and fails the test below.
        const float x1 = std::floor(right - 0.5f) + 1;
        if (!(x1 > x0)) continue;
        // A row with the same span directly below the last run makes that run taller, which saves
        // vertices on straight-sided shapes.
        if (!runs.empty() && runs.back().x == x0 && runs.back().w == x1 - x0 &&
            runs.back().y + runs.back().h == y)
            runs.back().h += 1;
        else
            runs.push_back({x0, y, x1 - x0, 1});
    }
    fill_rects(r, runs, color);
}

void fill_circle(platform::Renderer& r, Point centre, float radius, Color color, int sides) {
    fill_ellipse(r, centre, radius, radius, color, sides);
}

void fill_ellipse(platform::Renderer& r, Point centre, float rx, float ry, Color color, int sides) {
    // fill_circle relies on this check as well, since it passes its radius for both axes.
    if (sides < 3 || !(rx > 0) || !(ry > 0)) return;
    std::vector<Point> corners;
    corners.reserve(static_cast<std::size_t>(sides));
    for (int k = 0; k < sides; ++k) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(sides);
        corners.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    fill_convex(r, corners, color);
}

void fill_triangle(platform::Renderer& r, Point a, Point b, Point c, Color color) {
    const Point corners[3] = {a, b, c};
    fill_convex(r, corners, color);
}

}  // namespace kestrel::game::gfx
