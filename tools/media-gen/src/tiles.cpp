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
constexpr int kRows = 12;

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

// The height of a range's inside, in [0, 1]. Ridges run across the cells on the diagonal from lower left to
// upper right, every 32 pixels, so they join from cell to cell and the light from the upper left falls on
// one flank of each; they are the same on every cell's edges for every variant, so the cells meet without a
// seam. On them stand the peaks, each a cone with spurs running down from its summit, that differ between
// variants and sink into the ridges before the cell's edge.
float range_height(float x, float y, int v) {
    const float along = std::fmod(x + y + 64.0f, 32.0f) / 32.0f;
    const float crest = std::abs(2.0f * along - 1.0f);
    const float across = std::fmod(x - y + 64.0f, 32.0f) / 32.0f;
    const float knuckle = 0.5f + 0.5f * std::cos(across * 6.2832f);
    float h = 0.22f + 0.3f * crest * crest + 0.08f * crest * knuckle +
              0.26f * (tile_noise(static_cast<int>(x), static_cast<int>(y), 8,
                                  531 + static_cast<std::uint32_t>(v)) -
                       0.5f);
    // Some cells carry one tall peak with snow, some two lower bare ones, some none but the ridge.
    const int peaks = v == 1 ? 0 : v == 2 ? 2 : 1;
    for (int i = 0; i < peaks; ++i) {
        const std::uint32_t k = 501 + static_cast<std::uint32_t>(v) * 11 + static_cast<std::uint32_t>(i);
        // On the crest through the cell's middle, a little off it.
        const float t = 0.2f + hash_unit(k, 1) * 0.6f;
        const float px = T * t + (hash_unit(k, 2) - 0.5f) * 4.0f, py = T * (1 - t);
        const float top = (peaks == 1 ? 1.0f : 0.68f) - hash_unit(k, 3) * 0.1f;
        const float reach = peaks == 1 ? 20.0f : 13.0f;
        // A pyramid's faces, turned a little, so that each face takes the light as a plane.
        const float turn = (hash_unit(k, 4) - 0.5f) * 0.6f;
        const float dx = (x - px) * std::cos(turn) - (y - py) * std::sin(turn);
        const float dy = ((x - px) * std::sin(turn) + (y - py) * std::cos(turn)) * 0.85f;
        const float r = 0.55f * std::max(std::abs(dx), std::abs(dy)) + 0.45f * std::sqrt(dx * dx + dy * dy);
        const float cone = top * (1.0f - r / reach);
        const float edge = std::min(std::min(x, T - x), std::min(y, T - y));
        h = std::max(h, cone * std::clamp(edge / 6.0f, 0.0f, 1.0f));
    }
    return h;
}

// The inside of a range: rock lit from the upper left by the slope of the ground, earth and scree on the
// saddles, strata across the steep faces, and snow on the heights with a broken lower edge.
void massif(Image& t, int v) {
    const std::uint8_t rock[] = {c::ink, c::stone0, c::stone1, c::stone2, c::stone3};
    const std::uint8_t snow[] = {c::grey3, c::grey4, c::grey5, c::white};
    const std::uint32_t seed = 521 + static_cast<std::uint32_t>(v);
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float h = range_height(fx, fy, v);
            // Facing the light where the ground rises toward the lower right.
            const float slope = (range_height(fx + 1, fy, v) - range_height(fx - 1, fy, v)) +
                                (range_height(fx, fy + 1, v) - range_height(fx, fy - 1, v));
            const float grain = hash_unit(seed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            const float lit =
                std::clamp(0.45f + slope * 6.0f + (grain - 0.5f) * 0.15f + (h - 0.4f) * 0.25f, 0.0f, 1.0f);
            std::uint8_t colour = ramp_at(rock, 0.22f + lit * 0.76f, x, y);
            // Snow on the heights, lying in streaks down the faces and thinning at its lower edge.
            const float streak = hash_unit(seed + 2, static_cast<std::uint32_t>(x + y / 3));
            const float snow_line = 0.7f + 0.06f * streak + (grain - 0.5f) * 0.06f;
            if (h > snow_line)
                colour = ramp_at(snow, std::clamp((lit - 0.3f) * 2.0f, 0.0f, 1.0f), x, y);
            else if (h < 0.3f) {
                // The hollows between the ridges: earth and scree, a little grass.
                const float n = tile_noise(x, y, 4, 7);
                if (n > 0.7f)
                    colour = lit > 0.5f ? c::leaf2 : c::leaf1;
                else if (grain < 0.35f)
                    colour = lit > 0.5f ? c::wood2 : c::wood1;
            } else if (std::abs(slope) > 0.05f && (y % 4 == 0) && grain < 0.5f)
                colour = tone(colour, -1);  // strata across the steep faces
            t.set(x, y, colour);
        }
}

// Where a range ends: along every side whose neighbour is not of the range, the ground it stands on with a
// ragged edge, and between them the foot of the slope, lit on the upper and left sides and in shade on the
// lower and right ones; the lower foot is a taller face, as the view looks on it from the south, and it
// casts a shadow on the grass below. The band's depths are the same at every cell's corners, so the foot
// runs on from cell to cell.
void range_foot(Image& t, int mask) {
    if (mask == 15) return;
    const std::uint8_t ground_ramp[] = {c::leaf2, c::leaf3, c::leaf3, c::leaf4};
    const std::uint8_t lit_rock[] = {c::stone1, c::stone2, c::stone3};
    const std::uint8_t dark_rock[] = {c::ink, c::stone0, c::stone1};
    const auto ragged = [](int side, int pos, int base, std::uint32_t seed) {
        const int p = std::min(pos, T - 1 - pos);
        if (p < 2) return base + 1;
        return base +
               static_cast<int>(
                   hash32(seed, static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(pos / 3)) % 3);
    };
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const int dist[4] = {y, T - 1 - x, T - 1 - y, x};
            const int pos[4] = {x, y, x, y};
            // The side whose band reaches deepest here: grass outside, the foot inside, rock beyond.
            int best = -1, best_over = -100, best_ground = 0;
            for (int side = 0; side < 4; ++side) {
                if (mask & (1 << side)) continue;
                const int ground = ragged(side, pos[side], side == 2 ? 2 : 1, 431);
                const int foot = ground + ragged(side, pos[side], side == 2 ? 7 : 4, 433);
                const int over = foot - dist[side];
                if (over > best_over) {
                    best_over = over;
                    best = side;
                    best_ground = ground;
                }
            }
            if (best < 0 || best_over <= 0) continue;
            const int d = dist[best];
            const float grain = hash_unit(437, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (d < best_ground) {
                std::uint8_t g = ramp_at(ground_ramp, tile_noise(x, y, 4, 439), x, y);
                if (best == 2 && d == best_ground - 1) g = c::leaf1;  // the range's shadow on the grass
                t.set(x, y, g);
            } else if (d == best_ground) {
                t.set(x, y, c::ink);
            } else if (best_over == 1 && ((x + y) & 1)) {
                continue;  // the inner edge of the foot frays into the rock above
            } else {
                const bool lit = best == 0 || best == 3;
                const float up = static_cast<float>(d - best_ground) / 8.0f;
                std::uint8_t colour = ramp_at(lit ? lit_rock : dark_rock,
                                              std::clamp(up + (grain - 0.5f) * 0.5f, 0.0f, 1.0f), x, y);
                // Gullies down the lower face.
                if (best == 2 && hash_unit(441, static_cast<std::uint32_t>(x)) < 0.25f)
                    colour = tone(colour, -1);
                t.set(x, y, colour);
            }
        }
}

// The top of a cliff: bare rock with a little grass in its cracks, the same at every cell's edges.
void cliff_top(Image& t, int v) {
    const std::uint32_t seed = 451 + static_cast<std::uint32_t>(v) * 5;
    const std::uint8_t rock[] = {c::stone1, c::stone2, c::stone2, c::stone3};
    ground(t, rock, seed);
    for (int i = 0; i < 3; ++i) {
        const auto [x, y] = spot(seed + 3, i, 4);
        tuft(t, x, y, c::leaf1, c::leaf2, c::leaf3);
    }
    // A crack or two, its lower lip catching the light.
    for (int k = 0; k < 2; ++k) {
        int x = static_cast<int>(hash32(seed + 4, static_cast<std::uint32_t>(k)) % 24) + 4;
        const int y0 = static_cast<int>(hash32(seed + 5, static_cast<std::uint32_t>(k)) % 14) + 4;
        for (int y = y0; y < y0 + 8; ++y) {
            t.set(x, y, c::stone0);
            t.set(x + 1, y, c::stone3);
            x += static_cast<int>(hash32(seed + 6, static_cast<std::uint32_t>(y)) % 3) - 1;
        }
    }
}

// The edges of a cliff: toward an open side below, the face drops in ledges from a lit lip to a shadow on
// the ground; toward the other open sides a narrow face, lit on the left and shaded on the right and
// above, and the ground beyond. The bands are as deep at every cell's corners, so the faces run on.
void cliff_edge(Image& t, int mask) {
    if (mask == 15) return;
    const std::uint8_t ground_ramp[] = {c::leaf2, c::leaf3, c::leaf3, c::leaf4};
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            const int dist[4] = {y, T - 1 - x, T - 1 - y, x};
            int best = -1, best_over = -100;
            const int ground_depth[4] = {2, 2, 2, 2};
            const int face_depth[4] = {3, 4, 14, 4};
            for (int side = 0; side < 4; ++side) {
                if (mask & (1 << side)) continue;
                const int over = ground_depth[side] + face_depth[side] - dist[side];
                if (over > best_over) {
                    best_over = over;
                    best = side;
                }
            }
            if (best < 0 || best_over <= 0) continue;
            const int d = dist[best];
            const float grain = hash_unit(461, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (d < ground_depth[best]) {
                std::uint8_t g = ramp_at(ground_ramp, tile_noise(x, y, 4, 463), x, y);
                if (best == 2 && d == 1) g = c::leaf1;
                t.set(x, y, g);
                continue;
            }
            if (d == ground_depth[best]) {
                t.set(x, y, c::ink);
                continue;
            }
            const int up = d - ground_depth[best];  // from the foot of the face toward its lip
            if (up == face_depth[best]) {
                t.set(x, y, best == 2 || best == 3 ? c::white : c::stone3);  // the lip
                continue;
            }
            std::uint8_t colour = 0;
            if (best == 2) {
                // Ledges every five pixels: a light edge over a dark line, the rock between grained.
                const int band = up % 5;
                colour = band == 4   ? c::stone2
                         : band == 3 ? c::stone0
                                     : (grain < 0.5f ? c::stone1 : c::stone0);
                if (up < 3) colour = c::ink;  // the shadow at the foot
                if (hash_unit(465, static_cast<std::uint32_t>(x / 3), static_cast<std::uint32_t>(up / 5)) <
                        0.2f &&
                    band < 3)
                    colour = c::ink;  // a cleft
            } else {
                colour = best == 3 ? (grain < 0.6f ? c::stone2 : c::stone1)
                                   : (grain < 0.6f ? c::stone0 : c::stone1);
            }
            t.set(x, y, colour);
        }
}

// A curtain wall: a walkway between parapets with merlons, running on toward every joined side, and where
// the wall ends or turns toward the viewer, its face of coursed stone, lit from above and casting a shadow
// on the ground at its foot.
void wall(Image& t, int mask) {
    plain(t, 3);
    Image w(T, T);
    const auto on_top = [mask](int x, int y) {
        if (x >= 8 && x <= 23 && y >= 5 && y <= 13) return true;
        if ((mask & 1) && x >= 8 && x <= 23 && y < 5) return true;
        if ((mask & 4) && x >= 8 && x <= 23 && y > 13) return true;
        if ((mask & 8) && x < 8 && y >= 5 && y <= 13) return true;
        if ((mask & 2) && x > 23 && y >= 5 && y <= 13) return true;
        return false;
    };
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            if (on_top(x, y)) {
                // Flagstones, a parapet on every open edge of the walkway with its merlons.
                const bool edge = !on_top(x - 2, y) || !on_top(x + 2, y) || !on_top(x, y - 2) ||
                                  (!on_top(x, y + 2) && y < 31);
                const bool outer = !on_top(x - 1, y) || !on_top(x + 1, y) || !on_top(x, y - 1) ||
                                   (!on_top(x, y + 1) && y < 31);
                std::uint8_t colour = ((x / 4 + y / 3) % 2 == 0) ? c::stone2 : c::stone3;
                if ((x % 4 == 0 && (y / 3) % 2 == 0) || y % 3 == 0) colour = c::stone1;
                if (edge) colour = c::stone3;
                if (outer && ((x + y) / 2) % 2 == 0) colour = c::white;  // merlons
                if (edge && !outer) colour = c::stone0;                  // the parapet's inner shadow
                w.set(x, y, colour);
                continue;
            }
            // The face below the walkway where nothing joins beneath it.
            int top_y = y;
            while (top_y >= 0 && !on_top(x, top_y))
                --top_y;
            if (top_y < 0 || top_y != 13 || y > 27) continue;
            const int down = y - 14;
            std::uint8_t colour = down < 4 ? c::stone2 : c::stone1;
            if (down % 4 == 3) colour = c::stone0;  // mortar between the courses
            if (((x + (down / 4) * 3) % 7) == 0) colour = c::stone0;
            if (down == 13) colour = c::stone0;
            w.set(x, y, colour);
        }
    outline(w, c::ink);
    // The wall's shadow on the ground below its face.
    for (int x = 0; x < T; ++x)
        if (w.at(x, 27) != c::clear && w.at(x, 27) != c::ink)
            for (int y = 29; y < 31; ++y)
                if (dither(x, y, y == 29 ? 1.0f : 0.5f)) t.set(x, y, c::leaf1);
    t.blit(w, 0, 0);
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
    // An arched way through the face, dark under the vault, or shut by a studded door.
    Image arch(T, T);
    arch.fill_rect(11, 18, 10, 10, c::ink);
    disc(arch, 16, 18, 5, c::ink);
    if (closed) {
        recolour(arch, c::ink, c::wood1);
        arch.fill_rect(15, 15, 2, 13, c::wood0);
        for (int y = 17; y < 27; y += 4) {
            arch.set(13, y, c::grey4);
            arch.set(18, y, c::grey4);
        }
    } else {
        arch.fill_rect(12, 24, 8, 4, c::wood3);
        arch.fill_rect(12, 24, 8, 1, c::wood1);
    }
    // The voussoirs: a lit ring of stone round the opening.
    for (int y = 11; y < 19; ++y)
        for (int x = 9; x < 23; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 16, dy = static_cast<float>(y) + 0.5f - 18;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 5.0f && d < 6.5f && y >= 14) t.set(x, y, c::stone3);
        }
    t.blit(arch, 0, 0);
    for (int y = 28; y < 31; ++y)
        for (int x = 12; x < 20; ++x)
            t.set(x, y, c::wood2);  // the trodden way out of the gate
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
        s.paint(12 + v, 0, [v](Image& t) { cliff_top(t, v); });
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
        s.paint(8 + v, 6, [v](Image& t) { massif(t, v); });
    s.paint(10, 7, [](Image& t) { massif(t, 3); });
    for (int m = 0; m < 16; ++m) {
        s.paint(m, 10, [m](Image& t) { range_foot(t, m); });
        s.paint(m, 11, [m](Image& t) { cliff_edge(t, m); });
    }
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
    tile("cliff", {cells(cells_of(0, 12, 3)),
                   "auto = " + cells_of(11, 0, 16) + ", connect = " + quoted({"cliff", "mountain"})});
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
    tile("mountain", {cells("[[8, 6], [9, 6], [10, 6], [10, 7]]"),
                      "auto = " + cells_of(10, 0, 16) + ", connect = " + quoted({"mountain", "cliff"})});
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
