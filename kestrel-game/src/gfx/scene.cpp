#include "kestrel/game/gfx/scene.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrel::game::gfx {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

struct NamedPalette {
    std::string_view name;
    BackdropPalette palette;
};

constexpr std::array<NamedPalette, 10> kPalettes = {{
    {"camp", {rgb(90, 52, 24), rgb(20, 11, 6), BackdropKind::Landscape}},
    {"town", {rgb(122, 106, 90), rgb(42, 32, 24), BackdropKind::Hall}},
    {"black", {rgb(0, 0, 0), rgb(0, 0, 0), BackdropKind::Plain}},
    {"night", {rgb(6, 9, 24), rgb(27, 32, 68), BackdropKind::Night}},
    {"field", {rgb(109, 143, 176), rgb(52, 64, 31), BackdropKind::Landscape}},
    {"river", {rgb(90, 127, 166), rgb(23, 42, 64), BackdropKind::Landscape}},
    {"palace", {rgb(74, 26, 28), rgb(22, 6, 8), BackdropKind::Hall}},
    {"castle", {rgb(59, 63, 79), rgb(19, 21, 28), BackdropKind::Hall}},
    {"village", {rgb(106, 106, 142), rgb(46, 38, 22), BackdropKind::Landscape}},
    {"mountain", {rgb(93, 108, 132), rgb(26, 31, 43), BackdropKind::Landscape}},
}};

// Three ridges from back to front, each based lower than the one before. Lengths are for a height
// of 270 and scaled by sc.
void paint_landscape(platform::Renderer& r, float w, float h, std::uint32_t seed, const BackdropPalette& pal,
                     float sc, float al) {
    const Color mid{(pal.top.r + pal.bottom.r) * 0.5f * 0.8f, (pal.top.g + pal.bottom.g) * 0.5f * 0.8f,
                    (pal.top.b + pal.bottom.b) * 0.5f * 0.8f, al};
    draw_ridge(r, w, h, seed, 165 * sc, 55 * sc, mid, {});
    // draw_ridge uses the seed and the two numbers after it, so the steps of 17 and 41 give each
    // ridge phases of its own.
    draw_ridge(r, w, h, seed + 17, 205 * sc, 40 * sc, with_alpha(scaled(pal.bottom, 0.9f), pal.bottom.a * al),
               {});
    draw_ridge(r, w, h, seed + 41, 238 * sc, 22 * sc,
               with_alpha(scaled(pal.bottom, 0.55f), pal.bottom.a * al), {});
    // A haze in the sky colour over the ridges, so it has to follow them.
    draw_gradient_v(r, {0, 140 * sc, w, 60 * sc}, with_alpha(pal.top, 0), with_alpha(pal.top, 0.25f * al));
}

void paint_hall(platform::Renderer& r, float w, float h, const BackdropPalette& pal, float sc, float alpha,
                float al) {
    const Color pillar = with_alpha(scaled(pal.bottom, 0.7f), pal.bottom.a * al);
    const Color highlight = with_alpha(scaled(pal.top, 1.3f), unit_clamp(0.5f * alpha) * pal.top.a);
    const float floor_alpha = pal.bottom.a * al;
    draw_gradient_v(r, {0, 190 * sc, w, h - 190 * sc}, with_alpha(scaled(pal.bottom, 1.6f), floor_alpha),
                    with_alpha(scaled(pal.bottom, 0.6f), floor_alpha));
    // Pillars are 18 wide at any canvas size; only the heights scale. Those at 36 and w - 54 both
    // stand 36 from their edge, and those at 132 and w - 150 both stand 132 from it.
    const auto pillar_at = [&](float x) {
        r.fill_rect({x, 0, 18, 200 * sc}, pillar);
        r.fill_rect({x, 0, 2, 200 * sc}, highlight);
    };
    const auto lantern_at = [&](float x) {
        const Point centre{x, 70 * sc};
        // The circles overlap, so the glow grows towards the middle: with ordinary blending at
        // alpha 1 the layers add up to about 0.25 there.
        fill_circle(r, centre, 26, {1, 0.75f, 0.4f, 0.05f * alpha});
        fill_circle(r, centre, 16, {1, 0.75f, 0.4f, 0.08f * alpha});
        fill_circle(r, centre, 8, {1, 0.75f, 0.4f, 0.14f * alpha});
    };
    pillar_at(36);
    lantern_at(84);
    pillar_at(132);
    pillar_at(w - 150);
    lantern_at(w - 102);
    pillar_at(w - 54);
    // The beam is last because it crosses the pillars.
    r.fill_rect({0, 16 * sc, w, 10 * sc}, pillar);
}

}  // namespace

// Mixes the bits with wrapping integer arithmetic, so a number gives the same result on each
// platform. The low 16 bits become a value from 0 to 1, both ends included.
float hash_unit(std::uint32_t k) {
    std::uint32_t t = k * 0x9E3779B9u;
    t ^= 0x85EBCA6Bu;
    t ^= t >> 15;
    t *= 0x2C1B3C6Du;
    t ^= t >> 12;
    return static_cast<float>(t & 0xFFFFu) / 65535.0f;
}

BackdropPalette backdrop_palette(std::string_view name) {
    for (const NamedPalette& p : kPalettes)
        if (p.name == name) return p.palette;
    // An unlisted name gets its placeholder hue, lifted for the sky and darkened for the ground: a
    // channel of 0.6975 becomes about 0.63 at the top and 0.24 at the bottom for red and green.
    const Color c = placeholder_color(placeholder_hue(name));
    return {{0.4f * c.r + 0.35f, 0.4f * c.g + 0.35f, 0.4f * c.b + 0.4f, 1},
            {0.35f * c.r, 0.35f * c.g, 0.35f * c.b, 1},
            BackdropKind::Landscape};
}

void draw_ridge(platform::Renderer& r, float width, float height, std::uint32_t seed, float base,
                float amplitude, Color color, RidgeDivisors d) {
    if (!(width > 0)) return;
    const float p0 = hash_unit(seed) * kTwoPi;
    const float p1 = hash_unit(seed + 2) * kTwoPi;
    const float p2 = hash_unit(seed + 1) * kTwoPi;
    const auto y = [&](float x) {
        // The bracket runs from -0.45 to 1, so the line stays between base - amplitude and base +
        // 0.45 * amplitude. For base 165 and amplitude 55 that is from 110 to about 190. The
        // absolute value makes the sharp valleys.
        return base - amplitude * (0.55f * std::fabs(std::sin(p0 + x / d.d3)) +
                                   0.3f * std::sin(x / d.d2 + p2) + 0.15f * std::sin(x / d.d1 + p1));
    };
    // The ridge line runs straight between its samples every 4 units; each canvas column is filled from
    // the pixel whose centre lies below that line down to the bottom, neighbouring columns of the same
    // height as one run.
    std::vector<Rect> runs;
    // The upper limit bounds the loop for a huge or infinite width.
    const float columns = std::ceil(std::fmin(width, 16384.0f));
    for (float x = 0; x < columns; ++x) {
        const float xc = x + 0.5f;
        const float x0 = std::floor(xc / 4) * 4;
        const float y0 = y(x0);
        // For xc = 5.5 the samples are at 4 and 8, weighted 0.625 and 0.375. A line at 10.3 gives
        // top = 10, the first pixel whose centre, 10.5, lies below it.
        const float top = std::ceil(y0 + (y(x0 + 4) - y0) * (xc - x0) / 4 - 0.5f);
        // Columns whose line lies below the picture are left out, which is why a run must also be
        // checked for touching this column.
        if (!(top < height)) continue;
        if (!runs.empty() && runs.back().y == top && runs.back().x + runs.back().w == x)
            runs.back().w += 1;
        else
            runs.push_back({x, top, 1, height - top});
    }
    fill_rects(r, runs, color);
}

void draw_scene_placeholder(platform::Renderer& r, float width, float height, std::string_view name,
                            float alpha) {
    const BackdropPalette pal = backdrop_palette(name);
    const std::uint32_t seed = fnv1a(name);
    const float sc = height / 270;
    const float al = unit_clamp(alpha);
    draw_gradient_v(r, {0, 0, width, height}, with_alpha(pal.top, pal.top.a * al),
                    with_alpha(pal.bottom, pal.bottom.a * al));
    switch (pal.kind) {
        case BackdropKind::Plain:
            break;
        case BackdropKind::Night:
            // Sixty stars in the upper 55 percent of the picture. Places depend on the name, while
            // the brightness, from 0.25 to 0.85, depends on the star's number alone.
            for (std::uint32_t s = 0; s < 60; ++s) {
                const std::uint32_t i = 3 * s;
                const float v = hash_unit(7 * s + 3);
                const float x = std::floor(hash_unit(seed ^ i) * width);
                const float y = std::floor(hash_unit(seed ^ (i + 1)) * height * 0.55f);
                r.fill_rect({x, y, 1, 1}, {1, 0.95f, 0.85f, (0.6f * v + 0.25f) * alpha});
            }
            // Follows the stars so that the ridges hide those behind them.
            paint_landscape(r, width, height, seed, pal, sc, al);
            break;
        case BackdropKind::Landscape:
            paint_landscape(r, width, height, seed, pal, sc, al);
            break;
        case BackdropKind::Hall:
            paint_hall(r, width, height, pal, sc, alpha, al);
            break;
    }
    // The edge bands are 40 and 60 units high whatever the canvas height, and lie over everything
    // else.
    draw_gradient_v(r, {0, 0, width, 40}, {0, 0, 0, 0.35f * alpha}, {0, 0, 0, 0});
    draw_gradient_v(r, {0, height - 60, width, 60}, {0, 0, 0, 0}, {0, 0, 0, 0.45f * alpha});
}

}  // namespace kestrel::game::gfx
