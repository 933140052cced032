#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "media.hpp"

// The 32-pixel terrain tile set: ground cells with variants, overlays drawn over the ground, autotiled
// roads, walls and rivers (one cell per neighbour mask), and three frames of moving water.

namespace kestrel::media {
namespace {

constexpr int T = 32;
constexpr int kColumns = 16;
constexpr int kRows = 10;

const std::uint8_t kGrass[] = {c::leaf1, c::leaf2, c::leaf3, c::leaf4};
const std::uint8_t kStone[] = {c::stone0, c::stone1, c::stone2, c::stone3};

using Painter = std::function<void(Image&, int variant)>;

float ease(float t) {
    return t * t * (3 - 2 * t);
}

// Smooth noise in [0, 1] that repeats every tile: values on a lattice of `step` pixels, eased between. The
// lattice points on a tile's left and top edges are the same for every seed, so cells of different variants
// meet without a seam.
float tile_noise(int x, int y, int step, std::uint32_t seed) {
    const int n = T / step;
    const auto at = [&](int i, int j) {
        i %= n;
        j %= n;
        return hash_unit(i == 0 || j == 0 ? 7u : seed, static_cast<std::uint32_t>(i),
                         static_cast<std::uint32_t>(j));
    };
    const float gx = (static_cast<float>(x) + 0.5f) / static_cast<float>(step);
    const float gy = (static_cast<float>(y) + 0.5f) / static_cast<float>(step);
    const int i = static_cast<int>(gx), j = static_cast<int>(gy);
    const float tx = ease(gx - static_cast<float>(i)), ty = ease(gy - static_cast<float>(j));
    const float top = at(i, j) + (at(i + 1, j) - at(i, j)) * tx;
    const float bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Ground of broad patches and finer grain, its ramp dithered half in order and half at random so that the
// patches fray like growth rather than print like a screen.
void ground(Image& t, Ramp ramp, std::uint32_t seed) {
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const float n = 0.65f * tile_noise(x, y, 8, seed) + 0.35f * tile_noise(x, y, 4, seed + 1);
            const float grain =
                hash_unit(seed + 2, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            t.set(x, y,
                  ramp_at(ramp, std::clamp((n - 0.5f) * 1.35f + 0.5f + (grain - 0.5f) * 0.25f, 0.0f, 1.0f), x,
                          y));
        }
}

// A tuft of blades, light on top of a dark root, kept inside the cell.
void tuft(Image& t, int x, int y, std::uint8_t root, std::uint8_t blade, std::uint8_t tip) {
    t.set(x, y, root);
    t.set(x - 1, y, root);
    t.set(x, y - 1, blade);
    t.set(x - 1, y - 1, blade);
    t.set(x - 2, y - 2, tip);
    t.set(x + 1, y - 2, tip);
    t.set(x, y - 2, blade);
}

// Places inside the cell, away from its edges, for the small things strewn over the ground.
std::pair<int, int> spot(std::uint32_t seed, int i, int margin = 3) {
    const int span = T - 2 * margin;
    return {margin + static_cast<int>(hash32(seed, static_cast<std::uint32_t>(i)) %
                                      static_cast<std::uint32_t>(span)),
            margin + static_cast<int>(hash32(seed + 1, static_cast<std::uint32_t>(i)) %
                                      static_cast<std::uint32_t>(span))};
}

void plain(Image& t, int v) {
    const std::uint8_t ramp[] = {c::leaf2, c::leaf3, c::leaf3, c::leaf3, c::leaf4};
    ground(t, ramp, 201 + static_cast<std::uint32_t>(v));
    for (int i = 0; i < 5; ++i) {
        const auto [x, y] = spot(221 + static_cast<std::uint32_t>(v), i);
        tuft(t, x, y, c::leaf2, c::leaf4, c::leaf5);
    }
    if (v == 1 || v == 2)
        for (int i = 0; i < 4; ++i) {
            const auto [x, y] = spot(231 + static_cast<std::uint32_t>(v), i);
            t.set(x, y + 1, c::leaf2);
            t.set(x, y, v == 1 ? c::gold3 : c::white);
            if (i % 2 == 0) t.set(x + 1, y, v == 1 ? c::gold4 : c::grey5);
        }
    if (v == 3)
        for (int i = 0; i < 2; ++i) {
            const auto [x, y] = spot(241, i, 5);
            t.fill_rect(x, y, 3, 2, c::stone2);
            t.set(x, y, c::stone3);
            t.fill_rect(x, y + 2, 3, 1, c::leaf2);
            t.set(x + 2, y + 1, c::stone1);
        }
}

void grass(Image& t, int v) {
    const std::uint8_t ramp[] = {c::leaf1, c::leaf2, c::leaf2, c::leaf3};
    ground(t, ramp, 251 + static_cast<std::uint32_t>(v));
    for (int i = 0; i < 14; ++i) {
        const auto [x, y] = spot(261 + static_cast<std::uint32_t>(v), i, 2);
        t.set(x, y + 1, c::leaf1);
        t.set(x, y, c::leaf3);
        t.set(x, y - 1, c::leaf3);
        t.set(x + (i % 2 ? 1 : -1), y - 2, c::leaf4);
    }
}

// The overlay that frays the edge of a patch toward the open ground beside it: along every side whose
// neighbour is not of the patch, a band of `outside` colours a few pixels deep with a ragged inner edge.
// The depth is the same at the corners of every cell, so the bands of neighbouring cells run on.
void fringe(Image& t, int mask, Ramp outside, std::uint32_t seed) {
    const auto depth = [&](int side, int pos) {
        const int p = std::min(pos, T - 1 - pos);
        if (p < 2) return 3;
        return 2 +
               static_cast<int>(
                   hash32(seed, static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(pos / 2)) % 4);
    };
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            // How far inside the band the pixel lies, for the nearest open side.
            int inside = -1;
            const int dist[4] = {y, T - 1 - x, T - 1 - y, x};
            const int pos[4] = {x, y, x, y};
            for (int side = 0; side < 4; ++side) {
                if (mask & (1 << side)) continue;
                inside = std::max(inside, depth(side, pos[side]) - dist[side]);
            }
            if (inside <= 0) continue;
            // The innermost pixel of the band is broken up, half of it the patch's own.
            if (inside == 1 && ((x + y) & 1)) continue;
            const float n = tile_noise(x, y, 4, seed + 5);
            t.set(x, y, ramp_at(outside, n, x, y));
        }
}

void wasteland(Image& t, int v) {
    const std::uint8_t ramp[] = {c::sand0, c::sand1, c::sand1, c::sand2};
    ground(t, ramp, 281 + static_cast<std::uint32_t>(v));
    // A crack wandering across the cell, its lower lip catching the light.
    int x = static_cast<int>(hash32(101, v) % 20) + 6, y = 4;
    while (y < 28) {
        t.set(x, y, c::wood1);
        t.set(x + 1, y, c::sand2);
        y += 1;
        x += static_cast<int>(hash32(111, v, y) % 3) - 1;
        if (y % 5 == 0) t.set(x - 1, y, c::wood2);
    }
    for (int i = 0; i < 3 + v; ++i) {
        const auto [px, py] = spot(291 + static_cast<std::uint32_t>(v), i, 4);
        t.set(px, py, c::stone2);
        t.set(px + 1, py, c::stone1);
        t.set(px, py + 1, c::wood2);
    }
    if (v >= 2) {
        disc(t, 8.0f + static_cast<float>(v), 24.0f, 2.5f, c::stone1);
        disc(t, 7.5f + static_cast<float>(v), 23.5f, 1.5f, c::stone2);
        t.fill_rect(6 + v, 26, 5, 1, c::wood2);
    }
    if (v == 1) {
        // A dry shrub.
        for (int i = -2; i <= 2; ++i)
            line(t, 22, 22, 22 + i * 2, 18 - std::abs(i), c::wood2);
        t.fill_rect(20, 22, 5, 1, c::wood1);
    }
}

// A rock face in ledges: each ledge catches the light on its lip and throws a shadow under it, the rock
// between is grained and split by cracks. The ledges sit at the same heights in every variant, so cliffs
// run on from cell to cell.
void cliff(Image& t, int v) {
    const std::uint8_t rock[] = {c::stone0, c::stone1, c::stone1, c::stone2};
    ground(t, rock, 361 + static_cast<std::uint32_t>(v));
    for (int band = 0; band < 4; ++band) {
        const int y = band * 8;
        for (int x = 0; x < T; ++x) {
            const float u = hash_unit(371 + static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(x),
                                      static_cast<std::uint32_t>(band));
            if (u < 0.75f) t.set(x, y, c::stone2);
            t.set(x, y + 1, u < 0.9f ? c::stone0 : c::stone1);
        }
        // Two cracks wandering down the face.
        for (int k = 0; k < 2; ++k) {
            int x = static_cast<int>(
                        hash32(131, static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(band * 2 + k)) %
                        28) +
                    2;
            for (int yy = y + 2; yy < y + 8; ++yy) {
                t.set(x, yy, c::stone0);
                x += static_cast<int>(
                         hash32(141, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(yy)) % 3) -
                     1;
            }
        }
    }
}

// A round crown lit from the upper left: each pixel's shade from its place on the dome, with clumps of
// leaves breaking it up, a dark rim, a trunk and a shadow cast to the lower right.
void tree(Image& t, float x, float y, float r, int seed) {
    ellipse(t, x + 2.0f, y + r * 0.85f, r * 0.95f, r * 0.45f, c::leaf0);
    t.fill_rect(static_cast<int>(x) - 1, static_cast<int>(y), 2, static_cast<int>(r) + 2, c::wood1);
    t.fill_rect(static_cast<int>(x) + 1, static_cast<int>(y), 1, static_cast<int>(r) + 2, c::wood0);
    const std::uint8_t ramp[] = {c::leaf0, c::leaf1, c::leaf2, c::leaf3, c::leaf4};
    const int x0 = static_cast<int>(std::floor(x - r)) - 1, x1 = static_cast<int>(std::ceil(x + r)) + 1;
    const int y0 = static_cast<int>(std::floor(y - r)) - 1, y1 = static_cast<int>(std::ceil(y + r)) + 1;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            const float dx = (static_cast<float>(px) + 0.5f - x) / r,
                        dy = (static_cast<float>(py) + 0.5f - y) / r;
            // A lumpy edge: the radius swells and shrinks with the angle.
            const float a = std::atan2(dy, dx);
            const float edge = 1.0f + 0.12f * std::sin(5 * a + static_cast<float>(seed));
            const float d2 = dx * dx + dy * dy;
            if (d2 > edge * edge) continue;
            if (d2 > (edge - 0.22f) * (edge - 0.22f) && dx + dy > -0.4f) {
                t.set(px, py, c::leaf0);
                continue;
            }
            const float lit = 0.55f - 0.45f * (dx * 0.7f + dy * 0.7f) - 0.25f * d2;
            const float clump =
                hash_unit(static_cast<std::uint32_t>(seed) + 301, static_cast<std::uint32_t>(px / 2),
                          static_cast<std::uint32_t>(py / 2));
            t.set(px, py, ramp_at(ramp, lit + (clump - 0.5f) * 0.3f, px, py));
        }
}

void forest(Image& t, int v) {
    const float r = 5.5f;
    tree(t, 23, 9 + static_cast<float>(v % 2), r - 0.5f, v + 1);
    tree(t, 9, 11, r, v);
    if (v >= 2) tree(t, 27, 25, r - 1.5f, v + 2);
    tree(t, 15 + static_cast<float>(v), 22, r + 0.5f, v);
}

// A peak lit from the left: the sunny face and the shaded one dithered through the stone ramp with
// rock grain, a few strata, snow on the summit whose lower edge melts into the rock, and a smaller peak
// behind on the right.
void peak(Image& t, float left, float top_x, float top_y, float right, float bottom, std::uint32_t seed,
          bool snow) {
    Image shape(T, T);
    const Point body[] = {{left, bottom}, {top_x, top_y}, {right, bottom}};
    polygon(shape, body, c::stone1);
    const std::uint8_t sunny[] = {c::stone1, c::stone2, c::stone2, c::stone3};
    const std::uint8_t shade[] = {c::stone0, c::stone0, c::stone1, c::stone1};
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            if (shape.at(x, y) == c::clear) continue;
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float h = (fy - top_y) / (bottom - top_y);
            // The ridge from the summit wanders a little as it comes down.
            const float ridge =
                top_x + (fy - top_y) * 0.15f + 1.5f * std::sin(fy * 0.7f + static_cast<float>(seed));
            const float grain =
                hash_unit(seed, static_cast<std::uint32_t>(x / 2), static_cast<std::uint32_t>(y));
            std::uint8_t colour = 0;
            if (fx < ridge)
                colour = ramp_at(sunny, 0.85f - 0.5f * h + (grain - 0.5f) * 0.4f, x, y);
            else
                colour = ramp_at(shade, 0.7f - 0.4f * h + (grain - 0.5f) * 0.4f, x, y);
            if (snow && h < 0.28f + 0.08f * std::sin(fx * 1.3f + static_cast<float>(seed)) &&
                (h < 0.2f || dither(x, y, 0.5f)))
                colour = fx < ridge ? c::white : c::grey5;
            t.set(x, y, colour);
        }
    // Strata: short dark ledges across the faces.
    for (int i = 0; i < 4; ++i) {
        const int y = static_cast<int>(top_y) + 8 + i * 5 + static_cast<int>(hash32(seed, i) % 3);
        const int x = static_cast<int>(top_x) - 6 + static_cast<int>(hash32(seed + 1, i) % 12);
        for (int k = 0; k < 4; ++k)
            if (shape.at(x + k, y) != c::clear && shape.at(x + k, y - 3) != c::clear)
                t.set(x + k, y, c::stone0);
    }
}

void mountain(Image& t, int v) {
    const float top = 10.0f + static_cast<float>(v * 3);
    if (v != 1) peak(t, 15, 25, 15, 33, 31, 331 + static_cast<std::uint32_t>(v), false);
    peak(t, 1, top, 3, 31, 31, 341 + static_cast<std::uint32_t>(v), true);
    // Scree at the foot.
    for (int x = 3; x < 29; x += 3)
        if (hash_unit(351, static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(x)) < 0.6f)
            t.set(x, 31, c::stone2);
    outline(t, c::ink);
}

// The path of a road or a river from the centre toward every joined side.
bool on_path(int x, int y, int mask, int lo, int hi) {
    const bool mid_x = x >= lo && x <= hi, mid_y = y >= lo && y <= hi;
    if (mid_x && mid_y) return true;
    if (mid_x && y < lo && (mask & 1)) return true;
    if (mid_y && x > hi && (mask & 2)) return true;
    if (mid_x && y > hi && (mask & 4)) return true;
    if (mid_y && x < lo && (mask & 8)) return true;
    return false;
}

// A dirt road: trodden earth in patches, two wheel ruts along each arm, pebbles, and a ragged verge where
// the grass gives way.
void road(Image& t, int mask) {
    plain(t, 0);
    const std::uint8_t dirt[] = {c::wood2, c::wood3, c::wood3, c::sand0};
    const bool vertical = (mask & 5) != 0 && (mask & 10) == 0;
    const bool horizontal = (mask & 10) != 0 && (mask & 5) == 0;
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const float grain = hash_unit(151, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (on_path(x, y, mask, 10, 21)) {
                t.set(x, y, ramp_at(dirt, tile_noise(x, y, 4, 161) * 0.8f + grain * 0.3f, x, y));
                const bool in_centre = x >= 10 && x <= 21 && y >= 10 && y <= 21;
                const bool arm_v = (x == 13 || x == 18) && (!in_centre || vertical);
                const bool arm_h = (y == 13 || y == 18) && (!in_centre || horizontal);
                const bool along_v = y < 10 || y > 21 || (in_centre && vertical);
                const bool along_h = x < 10 || x > 21 || (in_centre && horizontal);
                if (((arm_v && along_v) || (arm_h && along_h)) && grain > 0.2f) t.set(x, y, c::wood2);
                if (grain > 0.975f) t.set(x, y, c::stone2);
            } else if (on_path(x, y, mask, 9, 22)) {
                t.set(x, y, grain < 0.55f ? c::wood2 : c::leaf2);
            } else if (on_path(x, y, mask, 8, 23) && grain < 0.25f) {
                t.set(x, y, c::wood2);
            }
        }
}

// Water whose ripples repeat every 32 pixels, so that neighbouring cells match, drifting with the frame.
std::uint8_t water_at(int x, int y, int frame) {
    const int u = (x + frame * 4) & 31, w = (y + (x >> 3) * 3) & 15;
    if (w == 0 && (u & 7) < 4) return c::blue4;
    if (w == 8 && ((u + 16) & 7) < 3) return c::blue3;
    return ((x + y + frame) & 7) == 0 ? c::blue3 : c::blue2;
}

void river(Image& t, int mask, int frame) {
    plain(t, 2);
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            if (on_path(x, y, mask, 7, 24))
                t.set(x, y, water_at(x, y, frame));
            else if (on_path(x, y, mask, 5, 26))
                t.set(x, y, c::sand1);
            else if (on_path(x, y, mask, 4, 27))
                t.set(x, y, c::leaf1);
        }
}

void water(Image& t, int frame) {
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x)
            t.set(x, y, water_at(x, y, frame));
}

void bridge_deck(Image& t, int) {
    t.fill_rect(2, 0, 28, T, c::wood2);
    for (int y = 1; y < T; y += 4)
        t.fill_rect(2, y, 28, 1, c::wood1);
    t.fill_rect(2, 0, 2, T, c::wood0);
    t.fill_rect(28, 0, 2, T, c::wood0);
    for (int y = 3; y < T; y += 10) {
        t.fill_rect(1, y, 4, 3, c::wood3);
        t.fill_rect(27, y, 4, 3, c::wood3);
    }
}

void battlements(Image& t, int x, int y, int w, std::uint8_t colour) {
    for (int i = x; i < x + w; i += 6)
        t.fill_rect(i, y, 4, 3, colour);
}

void wall(Image& t, int mask) {
    plain(t, 3);
    auto block = [&](int x, int y, int w, int h) {
        t.fill_rect(x, y, w, h, c::stone2);
        for (int yy = y + 3; yy < y + h; yy += 5)
            t.fill_rect(x, yy, w, 1, c::stone1);
        for (int yy = y; yy < y + h; yy += 5)
            for (int xx = x + ((yy / 5) % 2) * 3; xx < x + w; xx += 7)
                t.set(xx, yy + 1, c::stone1);
        t.fill_rect(x, y, w, 1, c::stone3);
    };
    block(8, 6, 16, 22);
    if (mask & 1) block(9, 0, 14, 8);
    if (mask & 4) block(9, 26, 14, 6);
    if (mask & 2) block(22, 10, 10, 16);
    if (mask & 8) block(0, 10, 10, 16);
    battlements(t, 8, 3, 16, c::stone3);
    t.fill_rect(8, 28, 16, 1, c::stone0);
}

void house(Image& t, int v) {
    const std::uint8_t roof = v == 0 ? c::red2 : c::blue1, roof_dark = v == 0 ? c::red1 : c::blue0;
    t.fill_rect(7, 15, 18, 12, c::sand2);
    t.fill_rect(7, 25, 18, 2, c::sand0);
    const Point top[] = {{4, 16}, {16, 5}, {28, 16}};
    polygon(t, top, roof);
    const Point shade[] = {{16, 5}, {28, 16}, {16, 16}};
    polygon(t, shade, roof_dark);
    t.fill_rect(14, 19, 4, 8, c::wood0);
    t.fill_rect(9, 18, 3, 3, c::blue3);
    t.fill_rect(20, 18, 3, 3, c::gold3);
    outline(t, c::ink);
}

void fence(Image& t, int) {
    t.fill_rect(0, 14, T, 2, c::wood3);
    t.fill_rect(0, 20, T, 2, c::wood2);
    for (int x = 2; x < T; x += 8) {
        t.fill_rect(x, 11, 2, 14, c::wood1);
        t.set(x, 10, c::wood2);
    }
    outline(t, c::ink);
}

void hut(Image& t, int x, int y, std::uint8_t thatch) {
    t.fill_rect(x, y + 5, 10, 7, c::wood3);
    const Point roof[] = {{static_cast<float>(x - 2), static_cast<float>(y + 6)},
                          {static_cast<float>(x + 5), static_cast<float>(y - 1)},
                          {static_cast<float>(x + 12), static_cast<float>(y + 6)}};
    polygon(t, roof, thatch);
    t.fill_rect(x + 4, y + 8, 2, 4, c::wood0);
}

void village(Image& t, int v) {
    hut(t, 3, 4, c::gold2);
    hut(t, 18, 8 + v, c::sand1);
    hut(t, 8 + v * 4, 18, c::gold1);
    outline(t, c::ink);
}

void castle(Image& t, int v) {
    t.fill_rect(0, 0, T, T, c::stone1);
    for (int y = 0; y < T; y += 8)
        for (int x = (y / 8) % 2 * 4; x < T; x += 8) {
            t.fill_rect(x, y, 7, 7, c::stone2);
            t.set(x, y, c::stone3);
        }
    if (v == 1) {
        t.fill_rect(6, 4, 20, 24, c::stone3);
        t.fill_rect(6, 26, 20, 2, c::stone0);
        battlements(t, 6, 1, 20, c::stone3);
        t.fill_rect(13, 16, 6, 10, c::ink);
        t.fill_rect(15, 0, 1, 8, c::wood1);
        t.fill_rect(16, 0, 6, 4, c::gold2);
        outline(t, c::ink);
    }
}

void gateway(Image& t, bool closed) {
    wall(t, 2 | 8);
    t.fill_rect(11, 12, 10, 17, closed ? c::wood1 : c::ink);
    disc(t, 16, 12, 5, closed ? c::wood1 : c::ink);
    if (closed) {
        t.fill_rect(15, 8, 2, 21, c::wood0);
        for (int y = 12; y < 28; y += 5) {
            t.set(13, y, c::grey4);
            t.set(19, y, c::grey4);
        }
    } else {
        t.fill_rect(12, 22, 8, 7, c::wood3);
    }
}

void granary(Image& t, int) {
    plain(t, 1);
    t.fill_rect(8, 14, 16, 14, c::wood2);
    for (int x = 9; x < 24; x += 3)
        t.fill_rect(x, 15, 1, 12, c::wood1);
    ellipse(t, 16, 13, 11, 7, c::gold2);
    ellipse(t, 14, 11, 6, 3, c::gold3);
    t.fill_rect(2, 24, 5, 5, c::sand2);
    t.fill_rect(25, 25, 5, 4, c::sand2);
    outline(t, c::ink);
}

void treasury(Image& t, int) {
    castle(t, 0);
    t.fill_rect(5, 10, 22, 18, c::stone3);
    const Point roof[] = {{3, 11}, {16, 3}, {29, 11}};
    polygon(t, roof, c::gold2);
    t.fill_rect(3, 10, 26, 2, c::gold1);
    t.fill_rect(11, 17, 10, 7, c::wood1);
    t.fill_rect(11, 17, 10, 2, c::gold3);
    t.set(16, 20, c::gold4);
    outline(t, c::ink);
}

void fort(Image& t, int v) {
    plain(t, v);
    for (int x = 1; x < T; x += 3) {
        t.fill_rect(x, 6, 2, 5, c::wood2);
        t.fill_rect(x, 24, 2, 5, c::wood2);
        t.set(x, 5, c::wood3);
        t.set(x, 23, c::wood3);
    }
    for (int y = 8; y < 26; y += 3) {
        t.fill_rect(1, y, 2, 3, c::wood1);
        t.fill_rect(29, y, 2, 3, c::wood1);
    }
    if (v == 0) {
        t.fill_rect(12, 11, 8, 10, c::wood1);
        t.fill_rect(11, 9, 10, 3, c::wood3);
    } else {
        const Point tent[] = {{9, 21}, {16, 11}, {23, 21}};
        polygon(t, tent, c::sand2);
        t.fill_rect(15, 16, 2, 5, c::wood0);
    }
    outline(t, c::ink);
}

void barracks(Image& t, int v) {
    plain(t, v + 1);
    t.fill_rect(3, 12, 26, 13, c::sand2);
    t.fill_rect(2, 8, 28, 5, v == 0 ? c::red1 : c::stone1);
    t.fill_rect(2, 8, 28, 1, v == 0 ? c::red2 : c::stone2);
    for (int x = 6; x < 28; x += 6)
        t.fill_rect(x, 16, 3, 3, c::ink);
    t.fill_rect(14, 19, 4, 6, c::wood0);
    // A weapon rack in front.
    for (int x = 4; x < 12; x += 3)
        line(t, x, 25, x + 1, 30, c::grey3);
    outline(t, c::ink);
}

struct Sheet {
    Image image{kColumns * T, kRows* T};
    void paint(int col, int row, const std::function<void(Image&)>& painter) {
        Image cell(T, T);
        painter(cell);
        image.blit(cell, col * T, row * T);
    }
};

std::string cells_of(int row, int first, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += fmt::format("{}[{}, {}]", i ? ", " : "", first + i, row);
    return out + "]";
}

std::string quoted(std::initializer_list<const char*> ids) {
    std::string out = "[";
    bool first = true;
    for (const char* id : ids) {
        out += fmt::format("{}\"{}\"", first ? "" : ", ", id);
        first = false;
    }
    return out + "]";
}

}  // namespace

std::vector<MediaFile> make_tiles() {
    Sheet s;
    for (int v = 0; v < 4; ++v) {
        s.paint(v, 0, [v](Image& t) { plain(t, v); });
        s.paint(4 + v, 0, [v](Image& t) { grass(t, v); });
        s.paint(8 + v, 0, [v](Image& t) { wasteland(t, v); });
    }
    for (int v = 0; v < 3; ++v)
        s.paint(12 + v, 0, [v](Image& t) { cliff(t, v); });
    for (int m = 0; m < 16; ++m) {
        s.paint(m, 1, [m](Image& t) { road(t, m); });
        s.paint(m, 2, [m](Image& t) { wall(t, m); });
        for (int f = 0; f < 3; ++f)
            s.paint(m, 3 + f, [m, f](Image& t) { river(t, m, f); });
    }
    const std::uint8_t open_ground[] = {c::leaf2, c::leaf3, c::leaf3, c::leaf4};
    for (int m = 0; m < 16; ++m) {
        s.paint(m, 8, [m, &open_ground](Image& t) { fringe(t, m, open_ground, 311); });
        s.paint(m, 9, [m, &open_ground](Image& t) { fringe(t, m, open_ground, 321); });
    }
    for (int f = 0; f < 3; ++f)
        s.paint(f, 6, [f](Image& t) { water(t, f); });
    s.paint(3, 6, [](Image& t) { bridge_deck(t, 0); });
    for (int v = 0; v < 4; ++v)
        s.paint(4 + v, 6, [v](Image& t) { forest(t, v); });
    for (int v = 0; v < 3; ++v)
        s.paint(8 + v, 6, [v](Image& t) { mountain(t, v); });
    for (int v = 0; v < 2; ++v)
        s.paint(11 + v, 6, [v](Image& t) { house(t, v); });
    s.paint(13, 6, [](Image& t) { fence(t, 0); });
    for (int v = 0; v < 2; ++v)
        s.paint(14 + v, 6, [v](Image& t) { village(t, v); });
    for (int v = 0; v < 2; ++v)
        s.paint(v, 7, [v](Image& t) { castle(t, v); });
    s.paint(2, 7, [](Image& t) { gateway(t, false); });
    s.paint(3, 7, [](Image& t) { gateway(t, true); });
    s.paint(4, 7, [](Image& t) { granary(t, 0); });
    s.paint(5, 7, [](Image& t) { treasury(t, 0); });
    for (int v = 0; v < 2; ++v)
        s.paint(6 + v, 7, [v](Image& t) { fort(t, v); });
    for (int v = 0; v < 2; ++v)
        s.paint(8 + v, 7, [v](Image& t) { barracks(t, v); });

    const std::string plain_cells = cells_of(0, 0, 4);
    const std::string grass_cells = cells_of(0, 4, 4);
    std::string toml = "# Terrain tile set of the base pack, drawn by tools/media-gen.\n";
    toml += fmt::format("tile_size = {}\nimage = \"terrain.png\"\n\n", T);
    auto tile = [&](const char* id, std::initializer_list<std::string> layers) {
        toml += fmt::format("[tiles.{}]\nlayers = [\n", id);
        for (const std::string& l : layers)
            toml += "  { " + l + " },\n";
        toml += "]\n\n";
    };
    auto cells = [](const std::string& list) { return "cells = " + list; };
    std::string river_frames = "frames = [";
    for (int f = 0; f < 3; ++f)
        river_frames += (f ? ", " : "") + cells_of(3 + f, 0, 16);
    river_frames += "]";
    std::string water_frames = "frames = [";
    for (int f = 0; f < 3; ++f)
        water_frames += fmt::format("{}[[{}, 6]]", f ? ", " : "", f);
    water_frames += "]";

    tile("barracks", {cells(cells_of(7, 8, 2))});
    tile("bridge", {water_frames + ", fps = 3", cells("[[3, 6]]")});
    tile("castle", {cells(cells_of(7, 0, 2))});
    tile("cliff", {cells(cells_of(0, 12, 3))});
    tile("closed_gate", {cells("[[3, 7]]")});
    tile("fence", {cells(plain_cells), cells("[[13, 6]]")});
    const std::string grass_edge =
        "auto = " + cells_of(8, 0, 16) + ", connect = " + quoted({"grass", "forest"});
    tile("forest", {cells(grass_cells), grass_edge, cells(cells_of(6, 4, 4))});
    tile("fort", {cells(cells_of(7, 6, 2))});
    tile("gate", {cells("[[2, 7]]")});
    tile("granary", {cells("[[4, 7]]")});
    tile("grass", {cells(grass_cells), grass_edge});
    tile("house", {cells(plain_cells), cells(cells_of(6, 11, 2))});
    tile("mountain", {cells(plain_cells), cells(cells_of(6, 8, 3))});
    tile("plain", {cells(plain_cells)});
    tile("river", {river_frames + ", fps = 3, connect = " + quoted({"river", "bridge"})});
    tile("road",
         {"auto = " + cells_of(1, 0, 16) + ", connect = " + quoted({"road", "bridge", "gate", "village"})});
    tile("treasury", {cells("[[5, 7]]")});
    tile("village", {cells(plain_cells), cells(cells_of(6, 14, 2))});
    tile("wall", {"auto = " + cells_of(2, 0, 16) +
                  ", connect = " + quoted({"wall", "gate", "closed_gate", "castle", "fort"})});
    tile("wasteland", {cells(cells_of(0, 8, 4)),
                       "auto = " + cells_of(9, 0, 16) + ", connect = " + quoted({"wasteland", "cliff"})});
    toml.pop_back();

    return {picture_file("gfx/tiles/terrain.png", s.image),
            {"gfx/tiles/terrain.toml", Bytes(toml.begin(), toml.end())}};
}

}  // namespace kestrel::media
