#include "kestrel/game/gfx/draw.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrel::game::gfx {
namespace {

constexpr std::uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};

// One channel of an HSL colour of lightness 0.45 and saturation 0.55.
float hsl_channel(float t) {
    constexpr float p = 0.2025f;
    constexpr float q = 0.6975f;
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0f / 6.0f) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6;
    return p;
}

}  // namespace

float unit_clamp(float v) {
    if (!(v > 0)) return 0;
    return std::min(v, 1.0f);
}

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x01000193u;
    }
    return h;
}

std::uint32_t placeholder_hue(std::string_view name) {
    return name.empty() ? 61 : fnv1a(name) % 360;
}

Color placeholder_color(std::uint32_t hue) {
    const float h = static_cast<float>(hue) / 360.0f;
    return {hsl_channel(h + 1.0f / 3.0f), hsl_channel(h), hsl_channel(h - 1.0f / 3.0f), 1};
}

void draw_rect_outline(platform::Renderer& r, Rect rect, Color color) {
    if (!(rect.w > 0) || !(rect.h > 0)) return;
    r.fill_rect({rect.x, rect.y, rect.w, 1}, color);
    r.fill_rect({rect.x, rect.y + rect.h - 1, rect.w, 1}, color);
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
    const float tw = static_cast<float>(texture.width());
    const float th = static_cast<float>(texture.height());
    if (!(tw > 0) || !(th > 0) || !(rect.w > 0) || !(rect.h > 0)) return;
    const float sx = rect.w / tw;
    const float sy = rect.h / th;
    if (mode == FitMode::Contain) {
        const float k = std::min(sx, sy);
        const float w = tw * k;
        const float h = th * k;
        r.draw_texture(texture, {rect.x + (rect.w - w) * 0.5f, rect.y + (rect.h - h) * 0.5f, w, h},
                       std::nullopt, platform::Flip::None, tint);
    } else if (mode == FitMode::Cover) {
        const float cover = std::max(sx, sy);
        if (cover < 1) {
            const float w = rect.w / cover;
            const float h = rect.h / cover;
            r.draw_texture(texture, rect, Rect{(tw - w) * 0.5f, (th - h) * 0.5f, w, h}, platform::Flip::None,
                           tint);
            return;
        }
        const float k = std::round(cover);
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

void fill_circle(platform::Renderer& r, Point centre, float radius, Color color, int sides) {
    fill_ellipse(r, centre, radius, radius, color, sides);
}

void fill_ellipse(platform::Renderer& r, Point centre, float rx, float ry, Color color, int sides) {
    if (sides < 3 || !(rx > 0) || !(ry > 0)) return;
    std::vector<platform::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(static_cast<std::size_t>(sides) + 1);
    vertices.push_back({centre, color});
    for (int k = 0; k < sides; ++k) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(sides);
        vertices.push_back({{centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)}, color});
    }
    const auto n = static_cast<std::uint32_t>(sides);
    for (std::uint32_t k = 0; k < n; ++k)
        indices.insert(indices.end(), {0u, k + 1, (k + 1) % n + 1});
    r.draw_triangles(vertices, indices);
}

void fill_triangle(platform::Renderer& r, Point a, Point b, Point c, Color color) {
    const platform::Vertex v[3] = {{a, color}, {b, color}, {c, color}};
    static constexpr std::uint32_t kOne[3] = {0, 1, 2};
    r.draw_triangles(v, kOne);
}

}  // namespace kestrel::game::gfx
