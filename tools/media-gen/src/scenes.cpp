/*
 * Paints whole scenes from nothing but a name. background turns the name into a Kind, a seed and a
 * night flag, and paint passes these to the painter for that kind; outdoor scenes go through
 * paint_outdoors, which lays sky, hills and foreground over one another. The layers share just the
 * image, so the order of calls decides what hides what, and some steps, such as the water, read
 * back pixels painted earlier. Variation comes from hashing the seed with fixed numbers, so
 * changing either changes the picture. The functions at the end wrap the results as media files.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "media.hpp"

// Full-screen pictures of 480 x 270: the drama backgrounds and the title picture. Each is a few painted
// layers (sky, far hills, near ground, buildings) in the shared palette, dithered where colours blend.

namespace kestrel::media {
namespace {

// The painters place things by literal rows and columns worked out for this size, so changing W or
// H alone would not rescale a scene.
constexpr int W = 480, H = 270;

// Plain, Map, Night, Camp, Hall and Palace have a branch of their own in paint. The others fall to
// its default and are told apart inside paint_outdoors, where Field is the default in turn.
enum class Kind {
    Plain,
    Field,
    Forest,
    Night,
    Hall,
    Town,
    Camp,
    Village,
    Castle,
    River,
    Mountain,
    Palace,
    Map
};

// The kind of scene a background name asks for, by the words in it; the first word that matches wins.
Kind kind_of(const std::string& name) {
    struct Row {
        const char* word;
        Kind kind;
    };
    // The order of the rows is the rule for names with several words in them: "castle_hall" is a
    // Hall because "hall" stands before "castle", and "camp_night" is a Camp because "night" comes
    // near the end. The match is a plain, case-sensitive substring search, so "passage" counts as
    // "pass". A new word must be placed with both effects in mind.
    static constexpr Row rows[] = {
        {"black", Kind::Plain},    {"map", Kind::Map},           {"camp", Kind::Camp},
        {"tent", Kind::Camp},      {"palace", Kind::Palace},     {"throne", Kind::Palace},
        {"hall", Kind::Hall},      {"library", Kind::Hall},      {"loft", Kind::Hall},
        {"room", Kind::Hall},      {"temple", Kind::Hall},       {"shrine", Kind::Hall},
        {"castle", Kind::Castle},  {"citadel", Kind::Castle},    {"keep", Kind::Castle},
        {"wall", Kind::Castle},    {"gate", Kind::Castle},       {"courtyard", Kind::Castle},
        {"fort", Kind::Castle},    {"town", Kind::Town},         {"market", Kind::Town},
        {"city", Kind::Town},      {"rebuilt", Kind::Town},      {"village", Kind::Village},
        {"farm", Kind::Village},   {"river", Kind::River},       {"lake", Kind::River},
        {"harbor", Kind::River},   {"harbour", Kind::River},     {"shore", Kind::River},
        {"coast", Kind::River},    {"ford", Kind::River},        {"marsh", Kind::River},
        {"bridge", Kind::River},   {"mountain", Kind::Mountain}, {"peak", Kind::Mountain},
        {"gorge", Kind::Mountain}, {"pass", Kind::Mountain},     {"cliff", Kind::Mountain},
        {"exit", Kind::Mountain},  {"forest", Kind::Forest},     {"wood", Kind::Forest},
        {"night", Kind::Night},    {"field", Kind::Field},       {"plain", Kind::Field},
        {"road", Kind::Field}};
    for (const Row& r : rows)
        if (name.find(r.word) != std::string::npos) return r.kind;
    // A name without a known word is painted as open fields, so an unexpected name still gives a
    // picture.
    return Kind::Field;
}

struct Sky {
    std::vector<std::uint8_t> ramp;  // top to horizon
    bool dusk = false;
};

// Scatters `count` points over the full width and the rows 0 to below - 1. `below` must be above
// zero, as it is the divisor. One point in five is white, so 160 stars hold 32 bright ones.
void stars(Image& img, std::uint32_t seed, int count, int below) {
    for (int k = 0; k < count; ++k) {
        const int x = static_cast<int>(hash32(seed, k) % W), y = static_cast<int>(hash32(seed, k, 1) % below);
        img.set(x, y, k % 5 == 0 ? c::white : c::grey4);
    }
}

float fl(int v) {
    return static_cast<float>(v);
}

// The top edge of a range of hills: its height at column x, from three waves of periods `d1` to `d3`
// and phases drawn from the seed.
auto skyline(std::uint32_t seed, int base, int amp, float d1, float d2, float d3) {
    // Each wave gets its own phase by hashing a neighbouring seed. Callers that want unlike ranges
    // must pass unlike seeds, as they do with seed + 1 and seed + 2.
    const float p0 = hash_unit(seed) * 6.283f, p1 = hash_unit(seed + 2) * 6.283f,
                p2 = hash_unit(seed + 1) * 6.283f;
    // The values are captured by copy, so the returned function stays usable after skyline has
    // ended. A smaller result is a higher hill, because rows count downwards.
    return [=](int x) {
        const float fx = fl(x);
        // The weights add up to 1, so the edge stays between base - amp and base + 0.45 * amp:
        // rows 116 to 180 for base 160 and amp 44. Folding the largest wave with fabs gives round
        // tops and sharp valleys. The divisors go inside the sine, so d3 = 61 makes one hump about
        // 192 columns wide.
        return fl(base) - fl(amp) * (0.55f * std::fabs(std::sin(p0 + fx / d3)) +
                                     0.3f * std::sin(fx / d2 + p2) + 0.15f * std::sin(fx / d1 + p1));
    };
}

// A layer of hills in one flat colour.
void ridge(Image& img, std::uint32_t seed, int base, int amp, std::uint8_t colour, float d1, float d2,
           float d3) {
    // Uses the same edge function as hills, without light or texture. Each column is filled down
    // to the bottom of the picture, so ridges must be drawn from the farthest to the nearest.
    const auto height = skyline(seed, base, amp, d1, d2, d3);
    for (int x = 0; x < W; ++x)
        for (int yy = std::max(0, static_cast<int>(height(x))); yy < H; ++yy)
            img.set(x, yy, colour);
}

// A polygon darkened or lightened over the picture.
void tint_polygon(Image& img, std::span<const Point> points, int steps, float density) {
    // The polygon is drawn into a scratch image first and then read back as a yes-or-no mask, so
    // the tint follows the same edge rules as a painted polygon. A mask of the whole picture is
    // made on every call, which makes this dearer than a plain polygon.
    Image mask(W, H);
    polygon(mask, points, c::white);
    tint_where(img, 0, 0, W, H, steps, [&](int x, int y) { return mask.at(x, y) ? density : 0.0f; });
}

// A round body lit from the upper left: a dark rim, the body, a lit cap.
void lit_disc(Image& img, float cx, float cy, float r, const Ramp3& ramp) {
    disc(img, cx, cy, r, ramp[0]);
    // The body's disc reaches about 1.05 r towards the upper left and so covers the rim there,
    // while the rim stays visible at the lower right. The small cap reaches about 0.93 r and stays
    // inside.
    disc(img, cx - r * 0.15f, cy - r * 0.18f, r * 0.82f, ramp[1]);
    disc(img, cx - r * 0.38f, cy - r * 0.4f, r * 0.38f, ramp[2]);
}

// A column of `w` x `h` shaded as a cylinder with the light from the left.
void cylinder(Image& img, int x, int y, int w, int h, Ramp ramp) {
    for (int i = 0; i < w; ++i) {
        // u is the middle of the column as a share of the width. The light peaks at u = 0.3 and is
        // gone near u = 0.99: for w = 18, column 5 gets t = 0.99 and column 17 gets 0.03. A width
        // of zero never enters the loop, so the division is not reached.
        const float u = (fl(i) + 0.5f) / fl(w);
        const float t = std::clamp(1.0f - std::fabs(u - 0.3f) * 1.45f, 0.0f, 1.0f);
        for (int yy = y; yy < y + h; ++yy)
            img.set(x + i, yy, ramp_at(ramp, t, x + i, yy));
    }
}

// The light a scene is painted in. Clouds, sky, water and the outdoor ramps each choose their
// colours by it, so a new mood would need a colour in all those places.
enum class Mood { Day, Dusk, Night };

// A cloud of a few puffs with a flat, shaded underside, lit from above.
void cloud(Image& img, std::uint32_t seed, float cx, float cy, float size, Mood mood) {
    const std::uint8_t shade = mood == Mood::Dusk ? c::vio2 : (mood == Mood::Night ? c::vio0 : c::blue4);
    const std::uint8_t body = mood == Mood::Dusk ? c::red4 : (mood == Mood::Night ? c::vio1 : c::grey5);
    const std::uint8_t light = mood == Mood::Dusk ? c::gold4 : (mood == Mood::Night ? c::grey3 : c::white);
    // The cloud is put together on its own image so that its underside can be cut off flat without
    // touching the sky already painted.
    Image puff(W, H);
    // Gives 4 to 6 puffs. The count must stay above 1, because the next loop divides by n - 1.
    const int n = 4 + static_cast<int>(hash32(seed, 1) % 3);
    struct P {
        float x, y, r;
    };
    std::vector<P> ps;
    for (int k = 0; k < n; ++k) {
        // u runs from -0.5 at the first puff to 0.5 at the last. The final factor of the radius is
        // 1 in the middle and 0.6 at the ends, so the cloud tapers.
        const float u = fl(k) / fl(n - 1) - 0.5f;
        const float r = size * (0.45f + 0.35f * hash_unit(seed, 2, k)) * (1.0f - std::fabs(u) * 0.8f);
        ps.push_back({cx + u * size * 2.4f, cy - r * 0.4f, r});
    }
    // One pass over the puffs for each tone. Drawing each puff complete before the next would lay
    // the dark rim of one over the lit top of its neighbour.
    for (const P& p : ps)
        disc(puff, p.x, p.y, p.r, shade);
    for (const P& p : ps)
        disc(puff, p.x - p.r * 0.1f, p.y - p.r * 0.25f, p.r * 0.85f, body);
    for (const P& p : ps)
        disc(puff, p.x - p.r * 0.3f, p.y - p.r * 0.45f, p.r * 0.45f, light);
    // The cut lies a quarter of the size below the centre: with size 20 nothing is copied lower
    // than cy + 5. The last two rows that are kept turn to the shade colour and form the
    // underside.
    const int flat = static_cast<int>(cy + size * 0.25f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint8_t v = puff.at(x, y);
            if (v == c::clear || y > flat) continue;
            img.set(x, y, y >= flat - 1 ? shade : v);
        }
}

// The sky to the horizon at y = 172, with its light: a high sun by day, a low one at dusk, the moon and
// stars by night.
Mood sky(Image& img, std::uint32_t seed, Mood mood, bool moon = true) {
    // The horizon's colour runs on below it, so that no hill leaves a hole under the sky.
    img.fill_rect(0, 0, W, H, mood == Mood::Night ? c::vio1 : (mood == Mood::Dusk ? c::gold3 : c::blue5));
    if (mood == Mood::Night) {
        // The gradient runs to row 180, a little past the horizon, and its last colour is the one
        // the picture was filled with, so no seam shows between them.
        gradient_v(img, 0, 0, W, 180,
                   std::array<std::uint8_t, 5>{c::ink, c::blue0, c::blue0, c::vio0, c::vio1});
        stars(img, seed, 160, 150);
        for (int k = 0; k < 6; ++k) {  // a few bright ones with rays
            const int x = static_cast<int>(hash32(seed, 60, k) % W),
                      y = static_cast<int>(hash32(seed, 61, k) % 110);
            img.set(x, y, c::white);
            img.set(x - 1, y, c::grey4);
            img.set(x + 1, y, c::grey4);
            img.set(x, y - 1, c::grey4);
            img.set(x, y + 1, c::grey4);
        }
        // Leaving here also skips the veils of cloud and the clouds further down, which belong to
        // the moonlit and the sunlit skies.
        if (!moon) return mood;  // a moonless night: the stars alone, no moonlit veils of cloud
        // The moon stands between x = 330 and 429, in the right part of the sky. Its glow goes
        // down first, then the disc, then the darker patches over the disc.
        const float mx = 330.0f + fl(static_cast<int>(hash32(seed, 62) % 100)), my = 48.0f;
        glow(img, mx, my, 44, 44, 1, 0.55f);
        disc(img, mx, my, 13, c::sand2);
        disc(img, mx + 3, my + 3, 10, c::sand1);
        disc(img, mx - 4, my - 2, 3, c::sand1);
        disc(img, mx + 6, my - 5, 2, c::sand1);
        for (int k = 0; k < 4; ++k) {  // thin veils of cloud across the stars
            const float cx = fl(static_cast<int>(hash32(seed, 71, k) % W));
            const float cy = 60.0f + fl(static_cast<int>(hash32(seed, 72, k) % 70));
            tint_where(img, static_cast<int>(cx) - 70, static_cast<int>(cy) - 4, static_cast<int>(cx) + 70,
                       static_cast<int>(cy) + 4, 1, [&](int x, int y) {
                           // An ellipse 140 wide and 7 high: the tint is densest in its middle at
                           // 0.7 and thins out to zero on the rim, so the veil has no hard edge.
                           const float dx = (fl(x) - cx) / 70.0f, dy = (fl(y) - cy) / 3.5f;
                           return 0.7f * (1.0f - dx * dx - dy * dy);
                       });
        }
        return mood;
    }
    if (mood == Mood::Dusk) {
        gradient_v(
            img, 0, 0, W, 176,
            std::array<std::uint8_t, 7>{c::blue0, c::blue1, c::vio1, c::vio2, c::red2, c::red3, c::gold3});
        // The low sun lies between x = 120 and 359, so it stays clear of both sides. Glow, outer
        // disc and inner disc are stacked in that order, and the bands of haze have to come after
        // them to cut the sun.
        const float sx = 120.0f + fl(static_cast<int>(hash32(seed, 63) % 240));
        glow(img, sx, 168, 150, 60, 1, 0.9f);
        disc(img, sx, 164, 18, c::gold3);
        disc(img, sx, 164, 14, c::gold4);
        for (int y = 148; y < 176; y += 5)  // the sun cut by thin bands of haze
            img.fill_rect(static_cast<int>(sx) - 20, y, 40, 1, c::red3);
    } else {
        gradient_v(img, 0, 0, W, 176,
                   std::array<std::uint8_t, 5>{c::blue2, c::blue3, c::blue3, c::blue4, c::blue5});
        glow(img, 70, 30, 90, 70, 1, 0.6f);
        disc(img, 70, 30, 10, c::white);
    }
    // Only the day and dusk skies get here, with 3 to 5 clouds. Each cloud is given a seed of its
    // own, since the same seed would repeat the same arrangement of puffs.
    const int n = 3 + static_cast<int>(hash32(seed, 64) % 3);
    for (int k = 0; k < n; ++k) {
        const float size = 12.0f + fl(static_cast<int>(hash32(seed, 65, k) % 14));
        cloud(img, seed + 80 + static_cast<std::uint32_t>(k), fl(static_cast<int>(hash32(seed, 66, k) % W)),
              28.0f + fl(static_cast<int>(hash32(seed, 67, k) % 70)), size, mood);
    }
    // The mood comes back unchanged, so a caller can choose and paint the sky in one expression
    // and go on using the value.
    return mood;
}

// A layer of hills with light on the slopes that face the light, shade on the others and a speckled
// texture; with a snow colour the tops above `snow_line` are capped.
void hills(Image& img, std::uint32_t seed, int base, int amp, const Ramp3& ramp, float d1, float d2, float d3,
           bool snow = false, int snow_line = 0) {
    const auto height = skyline(seed, base, amp, d1, d2, d3);
    for (int x = 0; x < W; ++x) {
        const float y = height(x);
        // Compares the edge two columns to either side. Rows grow downwards, so a positive value
        // means falling ground to the right, which counts as lit. The factor 0.7 makes a drop of
        // about 1.4 rows over the four columns enough for full light.
        const float slope = height(x + 2) - height(x - 2);  // > 0 where the ground falls to the right
        const float lit = std::clamp(slope * 0.7f, -1.0f, 1.0f);
        // Clamped so that a range taller than the picture starts at row 0. Depth is still measured
        // from the true edge, so a summit cut off this way gets no crest line.
        const int top = std::max(0, static_cast<int>(y));
        for (int yy = top; yy < H; ++yy) {
            const float depth = fl(yy) - y;
            std::uint8_t colour = ramp[1];
            // Light fades within 18 rows of the edge, while the shade on the other slopes reaches
            // much deeper, to about 66 rows. For a fully lit slope the dither level falls from 1.2
            // at the edge to 0.7 at depth 9.
            if (lit > 0 && depth < 18 && dither(x, yy, lit * (1.2f - depth / 18.0f)))
                colour = ramp[2];
            else if (lit < 0 && dither(x, yy, -lit * (1.1f - depth / 60.0f)))
                colour = ramp[0];
            // The crest overrides the slope's shading on the first row or two, which sets the
            // range off from what lies behind it. Slopes in deep shade get the middle tone here,
            // not the light one.
            if (depth < 1.0f) colour = lit > -0.2f ? ramp[2] : ramp[1];
            // About one pixel in 29 is darkened a step. The hash takes the pixel's own position,
            // so the grain does not line up in rows.
            if (hash32(seed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(yy)) % 29 == 0)
                colour = tone(colour, -1);
            // Snow is tested last and replaces whatever was chosen above. It thins out towards the
            // snow line and with depth: with the line at 100, row 95 at depth 4 gets a level of
            // 0.5 * 0.75 = 0.375.
            if (snow && yy < snow_line && depth < 14 &&
                dither(x, yy, fl(snow_line - yy) / 10.0f * (1.0f - depth / 16.0f)))
                colour = lit < 0 ? c::grey4 : c::white;
            img.set(x, yy, colour);
        }
    }
}

// A broad-leaved tree: a trunk and a crown of lit puffs.
void leafy_tree(Image& img, std::uint32_t seed, float x, float base, float r, const Ramp3& ramp, bool trunk) {
    if (trunk) {
        img.fill_rect(static_cast<int>(x - r * 0.12f), static_cast<int>(base - r * 1.4f),
                      std::max(2, static_cast<int>(r * 0.25f)), static_cast<int>(r * 1.4f) + 1, c::wood0);
        img.fill_rect(static_cast<int>(x - r * 0.12f), static_cast<int>(base - r * 1.4f), 1,
                      static_cast<int>(r * 1.4f), c::wood1);
    }
    // Without a trunk the crown is set lower, its centre r above the base, so that bushes and
    // distant trees do not float.
    const float cy = base - r * (trunk ? 1.9f : 1.0f);
    // Offsets of the five puffs in units of r: one in the middle, two low at the sides, two high.
    // The last two are the upper ones, which is why the highlights loop starts at index 3.
    const float px[] = {0.0f, -0.62f, 0.62f, -0.2f, 0.3f}, py[] = {0.0f, 0.35f, 0.3f, -0.55f, -0.45f};
    // The radii are filled in by the dark pass and read by the two lighter ones, so that pass must
    // run first. Keeping the passes apart stops the dark edge of one puff from covering the light
    // of another.
    float pr[5];
    for (int k = 0; k < 5; ++k) {
        pr[k] = r * (0.55f + 0.25f * hash_unit(seed, 5, k));
        disc(img, x + px[k] * r, cy + py[k] * r, pr[k], ramp[0]);
    }
    for (int k = 0; k < 5; ++k)
        disc(img, x + px[k] * r - pr[k] * 0.2f, cy + py[k] * r - pr[k] * 0.25f, pr[k] * 0.72f, ramp[1]);
    for (int k = 3; k < 5; ++k)
        disc(img, x + px[k] * r - pr[k] * 0.4f, cy + py[k] * r - pr[k] * 0.4f, pr[k] * 0.32f, ramp[2]);
}

// A fir: tiers of boughs, lit on the left.
void fir(Image& img, float x, float base, float h, const Ramp3& ramp) {
    img.fill_rect(static_cast<int>(x) - 1, static_cast<int>(base - h * 0.15f), 2,
                  static_cast<int>(h * 0.15f) + 1, c::wood0);
    for (int t = 0; t < 4; ++t) {
        // The tiers start 0.2 h apart and are 0.38 h tall, so each covers the lower boughs of the
        // one above. For h = 50 the first tier ends 31 above the base and the last 1 above it,
        // hiding most of the trunk.
        const float top = base - h + fl(t) * h * 0.2f, bottom = top + h * 0.38f;
        const float half = h * (0.16f + 0.06f * fl(t));
        const Point tier[] = {{x, top}, {x + half, bottom}, {x - half, bottom}};
        polygon(img, tier, ramp[1]);
        // The shade covers the right half from one pixel beside the middle, painted over the tier
        // so that the left half keeps the lighter tone.
        const Point shade[] = {{x, top}, {x + half, bottom}, {x + 1, bottom}};
        polygon(img, shade, ramp[0]);
        line(img, static_cast<int>(x), static_cast<int>(top) + 1, static_cast<int>(x - half * 0.7f),
             static_cast<int>(bottom) - 1, ramp[2]);
    }
}

// A wood seen from afar or near: trees of about `size` standing along `base`, the ground below filled.
void woods(Image& img, std::uint32_t seed, int base, float size, const Ramp3& ramp, float firs, bool trunks) {
    std::vector<std::pair<float, bool>> trees;
    // Starts one size outside the left edge and ends one size past the right, so that crowns reach
    // in from both sides. The step is a multiple of `size`, which must therefore be above zero or
    // the loop would not advance.
    for (float x = -size; x < fl(W) + size;
         x += size * (0.55f + 0.4f * hash_unit(seed, static_cast<int>(x)))) {
        // `firs` is compared with a hash value, so it acts as the share of firs: at 0.7 about
        // seven trees in ten. The hash takes the tree's column, which fixes kind and height by
        // position.
        trees.push_back({x, hash_unit(seed, 7, static_cast<int>(x)) < firs});
    }
    for (const auto& [x, is_fir] : trees) {
        const float s = size * (0.75f + 0.5f * hash_unit(seed, 8, static_cast<int>(x)));
        // The feet stand 2 to 5 rows below `base`, and the fill after the loop covers them. That
        // fill must stay last, or the uneven ends of the trunks would show.
        const float b = fl(base) + 2.0f + 3.0f * hash_unit(seed, 9, static_cast<int>(x));
        if (is_fir)
            fir(img, x, b, s * 2.4f, ramp);
        else
            leafy_tree(img, seed + static_cast<std::uint32_t>(x), x, b, s * 0.7f, ramp, trunks);
    }
    // Everything below the base is painted over, so a nearer layer of ground or trees has to be
    // drawn after this call.
    img.fill_rect(0, base, W, H - base, ramp[0]);
}

// Grass from `top` to the bottom: darker far off, with tufts that grow larger towards the viewer.
void meadow(Image& img, std::uint32_t seed, int top, const Ramp3& ramp, std::uint8_t flower = c::clear) {
    // The middle tone is listed twice so that the near part of the grass stays even and just the
    // far part darkens. `top` must lie above the bottom edge, as H - top is used as a divisor.
    const std::array<std::uint8_t, 3> band = {ramp[0], ramp[1], ramp[1]};
    gradient_v(img, 0, top, W, H - top, band);
    for (int k = 0; k < 900; ++k) {
        const int x = static_cast<int>(hash32(seed, 90, k) % W);
        const int y = top + static_cast<int>(hash32(seed, 91, k) % static_cast<std::uint32_t>(H - top));
        // Tufts gain one pixel of length for each 18 rows: with top = 214 a tuft at row 268 is 1 +
        // 54 / 18 = 4 long.
        const int len = 1 + (y - top) / 18;
        const std::uint8_t colour = k % 3 == 0 ? ramp[0] : ramp[2];
        line(img, x, y, x + (k % 2 ? 1 : -1) * (len / 2), y - len, colour);
        // c::clear stands for no flowers. Otherwise every 37th tuft bears one just above its tip,
        // which makes 25 of the 900.
        if (flower != c::clear && k % 37 == 0) img.set(x, y - len - 1, flower);
    }
}

// A road running from the horizon to the bottom edge, widening as it comes near, bending on the way.
void road(Image& img, std::uint32_t seed, int top, float far_x, float near_x, const Ramp3& ramp) {
    // The bend is weighted by a sine that is zero at both ends of the road, so it moves the middle
    // alone and the road still starts at far_x and arrives at near_x.
    const float bend = (hash_unit(seed, 95) - 0.5f) * 80.0f;
    for (int y = top; y < H; ++y) {
        const float t = fl(y - top) / fl(H - top);
        const float cx = far_x + (near_x - far_x) * t + bend * std::sin(t * 3.1416f);
        // The half width grows with the square of t, from 3 at the far end through 20.5 halfway
        // down to nearly 73 at the bottom, which gives the look of distance.
        const float half = 3.0f + t * t * 70.0f;
        for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
            // u is the distance from the middle in half widths. The edge is the outer 15 percent,
            // the ruts are two bands from 0.37 to 0.53, and the light tone is densest along the
            // middle.
            const float u = (fl(x) - cx) / half;
            std::uint8_t colour = ramp[1];
            if (std::fabs(u) > 0.85f)
                colour = ramp[0];
            else if (std::fabs(std::fabs(u) - 0.45f) < 0.08f && dither(x, y, 0.5f))
                colour = ramp[0];  // wheel ruts
            else if (dither(x, y, 0.25f * (1.0f - std::fabs(u))))
                colour = ramp[2];
            img.set(x, y, colour);
        }
    }
    for (int k = 0; k < 60; ++k) {  // pebbles
        const int y =
            top + 10 + static_cast<int>(hash32(seed, 96, k) % static_cast<std::uint32_t>(H - top - 10));
        const float t = fl(y - top) / fl(H - top);
        // Repeats the centre line of the loop above; if one of them changes, the other has to
        // follow or the pebbles leave the road. They are spread over three quarters of the half
        // width to each side. The row offset of 10 needs `top` to be less than H - 10.
        const float cx = far_x + (near_x - far_x) * t + bend * std::sin(t * 3.1416f);
        const int x = static_cast<int>(cx + (hash_unit(seed, 97, k) - 0.5f) * (3.0f + t * t * 70.0f) * 1.5f);
        img.set(x, y, ramp[0]);
        img.set(x, y - 1, ramp[2]);
    }
}

// A house seen a little from the left: a gabled front, a side wall in shade, a tiled or thatched roof,
// windows (lit at dusk) and a door.
struct HouseLook {
    // Both ramps go from dark to light. On the wall they serve the side, the front and the bright
    // edge; on the roof the tile rows, the slope and the trim of the gable.
    Ramp3 wall, roof;
    bool thatch = false, timber = false, lit = false;
};

void house(Image& img, std::uint32_t seed, int x, int base, int w, int h, const HouseLook& look) {
    // x is the left edge of the front and base the ground row; the other measures follow from w. A
    // house with w = 50 has a side wall 25 wide and a roof 20 high, so it takes up 75 columns and
    // needs that much room to its right.
    const int side = w / 2, roof_h = w * 2 / 5;
    // Side wall, then the front.
    img.fill_rect(x + w, base - h + side / 4, side, h - side / 4, look.wall[0]);
    // The top of the side wall sinks by a quarter of its width as it recedes. The fill above
    // starts at the lower end of that slant, and this thin strip follows the slant itself.
    const Point side_top[] = {{fl(x + w), fl(base - h)},
                              {fl(x + w + side), fl(base - h + side / 4)},
                              {fl(x + w + side), fl(base - h + side / 4 + 2)},
                              {fl(x + w), fl(base - h + 2)}};
    polygon(img, side_top, look.wall[0]);
    img.fill_rect(x, base - h, w, h, look.wall[1]);
    img.fill_rect(x, base - h, 1, h, look.wall[2]);
    // The roof: the side slope over the side wall, the gable over the front.
    const Point slope[] = {{fl(x + w / 2), fl(base - h - roof_h)},
                           {fl(x + w / 2 + side), fl(base - h - roof_h + side / 4)},
                           {fl(x + w + side + 2), fl(base - h + side / 4 + 1)},
                           {fl(x + w + 2), fl(base - h + 1)}};
    polygon(img, slope, look.roof[1]);
    for (int k = 1; k < 6; ++k) {  // rows of tiles or straw along the slope
        // Each row is the ridge line moved a further sixth of the way to the eaves. Both ends use
        // the same t, so the rows stay parallel to the ridge.
        const float t = fl(k) / 6.0f;
        line(img, x + w / 2 + static_cast<int>(t * fl(w / 2 + 2)),
             base - h - roof_h + static_cast<int>(t * fl(roof_h + 1)),
             x + w / 2 + side + static_cast<int>(t * fl(w / 2 + 2)),
             base - h - roof_h + side / 4 + static_cast<int>(t * fl(roof_h + 1)), look.roof[0]);
    }
    // The gable is drawn full size in the trim colour and the smaller triangle then goes over it,
    // so what remains is a border along the two sloping edges.
    const Point gable[] = {{fl(x - 3), fl(base - h + 1)},
                           {fl(x + w / 2), fl(base - h - roof_h)},
                           {fl(x + w + 3), fl(base - h + 1)}};
    polygon(img, gable, look.roof[2]);
    const Point inner[] = {
        {fl(x + 2), fl(base - h)}, {fl(x + w / 2), fl(base - h - roof_h + 4)}, {fl(x + w - 2), fl(base - h)}};
    polygon(img, inner, look.timber ? c::wood1 : look.wall[0]);
    line(img, x - 3, base - h + 1, x + w / 2, base - h - roof_h, look.roof[0]);
    if (look.thatch)
        tint_where(
            img, x - 3, base - h - roof_h, x + w + side + 3, base - h + side / 4 + 2, -1,
            [&](int px, int py) {
                // One pixel in five of the box around the roof is darkened, which roughens the
                // straw. The box is a rectangle, so some of the sky at its corners is speckled
                // too.
                return hash32(seed, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)) % 5 == 0
                           ? 1.0f
                           : 0.0f;
            });
    // Row base - h + 1 also belongs to the gable's trim, so this line has to come after the roof.
    img.fill_rect(x, base - h + 1, w, 1, look.wall[0]);  // the eave's shadow
    if (look.timber) {
        img.fill_rect(x, base - h, 2, h, c::wood0);
        img.fill_rect(x + w - 2, base - h, 2, h, c::wood0);
        img.fill_rect(x, base - h / 2, w, 2, c::wood0);
        line(img, x, base - h / 2, x + w / 2, base - h, c::wood0);
    }
    // Windows with sills, shutters on some; a door with a step.
    const bool lit = look.lit;
    // Windows are 7 wide on a pitch of 12 and stop 4 short of the right corner. With w = 50 they
    // start at 5, 17 and 29 from the left.
    for (int wx = x + 5; wx + 7 <= x + w - 4; wx += 12) {
        // A wall lower than 40 leaves out the windows near the door. At w = 50 that drops the ones
        // at 17 and 29; at w = 22 it drops the sole window.
        if (wx < x + w / 2 + 5 && wx + 7 > x + w / 2 - 5 && h < 40) continue;
        const int wy = base - h + 6;
        img.fill_rect(wx - 1, wy - 1, 9, 9, c::ink);
        // In a lit house about three windows in four are bright, chosen by column, so that a
        // street does not glow evenly.
        const bool on = lit && hash32(seed, static_cast<std::uint32_t>(wx)) % 4 != 0;
        img.fill_rect(wx, wy, 7, 7, on ? c::gold3 : c::blue0);
        if (on)
            img.fill_rect(wx + 1, wy + 1, 3, 3, c::gold4);
        else
            img.set(wx + 1, wy + 1, c::blue2);
        img.fill_rect(wx + 3, wy, 1, 7, c::wood0);
        img.fill_rect(wx - 1, wy + 8, 9, 1, look.wall[2]);
        if (on) glow(img, fl(wx + 3), fl(wy + 12), 10, 5, 1, 0.5f);
    }
    // The door is 13 rows high including its frame. Walls lower than that would let it reach into
    // the roof; the lowest passed here is exactly 13.
    img.fill_rect(x + w / 2 - 4, base - 13, 8, 13, c::ink);
    img.fill_rect(x + w / 2 - 3, base - 12, 6, 12, c::wood1);
    img.fill_rect(x + w / 2 + 1, base - 12, 2, 12, c::wood0);
    img.set(x + w / 2 - 2, base - 6, c::gold3);
    img.fill_rect(x + w / 2 - 5, base, 10, 1, c::stone2);
    // The side windows, smaller and in shade.
    if (side > 10)
        img.fill_rect(x + w + side / 2 - 2, base - h + side / 4 + 8, 4, 5, lit ? c::gold1 : c::ink);
    // A chimney on some.
    if (hash32(seed, 3) % 2) {
        // The chimney stands over the middle of the ridge, which runs from x + w / 2 for the width
        // of the side wall.
        const int cx = x + w / 2 + side / 2;
        img.fill_rect(cx, base - h - roof_h - 2, 5, roof_h / 2 + 4, c::stone1);
        img.fill_rect(cx, base - h - roof_h - 2, 2, roof_h / 2 + 4, c::stone2);
        img.fill_rect(cx - 1, base - h - roof_h - 3, 7, 2, c::stone0);
    }
}

// (x, y) is the middle of the lit body, not the hook; the cord begins 22 rows higher. The two
// glows come first, as they tint what is already there and the lantern should not be tinted with
// it.
void lantern(Image& img, int x, int y) {
    glow(img, fl(x), fl(y), 46, 40, 1, 0.7f);
    glow(img, fl(x), fl(y), 22, 20, 1, 0.5f);
    img.fill_rect(x, y - 22, 1, 14, c::ink);
    img.fill_rect(x - 6, y - 8, 12, 2, c::ink);
    img.fill_rect(x - 5, y - 7, 10, 15, c::red1);
    img.fill_rect(x - 3, y - 6, 6, 13, c::gold3);
    img.fill_rect(x - 1, y - 4, 2, 8, c::gold4);
    img.fill_rect(x - 6, y + 8, 12, 2, c::ink);
    img.fill_rect(x, y + 10, 1, 4, c::red2);
}

// A hanging banner with folds, a trim and an emblem; its shadow falls on the wall behind.
void banner(Image& img, std::uint32_t seed, int x, int top, int w, int h, const Ramp3& cloth,
            std::uint8_t trim) {
    const Point shadow[] = {{fl(x + 4), fl(top + 3)},
                            {fl(x + w + 4), fl(top + 3)},
                            {fl(x + w + 4), fl(top + h + 3)},
                            {fl(x + w / 2 + 4), fl(top + h + h / 5 + 3)},
                            {fl(x + 4), fl(top + h + 3)}};
    tint_polygon(img, shadow, -1, 0.7f);
    // The cloth is drawn column by column. Three half waves of the sine put bright folds at one
    // sixth and five sixths of the width and a dark one in the middle, and the last term dims the
    // cloth towards the right.
    for (int i = 0; i < w; ++i) {
        const float fold = std::sin(fl(i) / fl(w) * 3.1416f * 3.0f);
        const float t = 0.5f + 0.45f * fold - (fl(i) / fl(w)) * 0.25f;
        // The lower edge runs to a point: the tail is longest in the middle and zero at the left
        // corner. For h = 84 it adds 16 rows, as h / 5 is a whole-number division. The shadow
        // above uses the same h / 5.
        const int tail =
            static_cast<int>(fl(h / 5) * (1.0f - std::fabs(fl(i) - fl(w) / 2.0f) / (fl(w) / 2.0f)));
        for (int y = top; y < top + h + tail; ++y)
            img.set(x + i, y, ramp_at(cloth, t, x + i, y));
        img.set(x + i, top + h + tail, trim);
    }
    img.fill_rect(x, top + 3, 2, h - 3, trim);
    img.fill_rect(x + w - 2, top + 3, 2, h - 3, trim);
    img.fill_rect(x - 4, top - 2, w + 8, 3, c::wood1);
    img.fill_rect(x - 4, top - 2, w + 8, 1, c::wood3);
    disc(img, fl(x - 5), fl(top - 1), 2, trim);
    disc(img, fl(x + w + 4), fl(top - 1), 2, trim);
    // The emblem: a ring, a star or a tower, by the banner's seed.
    const float ex = fl(x) + fl(w) / 2.0f, ey = fl(top) + fl(h) * 0.42f, er = fl(w) * 0.28f;
    // The choice depends on the seed alone, so two banners with the same seed always match.
    // paint_hall passes seeds one or two apart to let the pair differ.
    switch (hash32(seed, 44) % 3) {
        case 0:
            disc(img, ex, ey, er, trim);
            disc(img, ex, ey, er * 0.62f, cloth[1]);
            disc(img, ex, ey, er * 0.25f, trim);
            break;
        case 1: {
            std::vector<Point> star;
            for (int k = 0; k < 10; ++k) {
                // Ten points, 36 degrees apart, alternate between the full radius and 0.45 of it,
                // which makes five rays. Starting at minus a quarter turn puts the first ray
                // straight up, since rows grow downwards.
                const float a = fl(k) * 3.1416f / 5.0f - 1.5708f, r = k % 2 ? er * 0.45f : er;
                star.push_back({ex + r * std::cos(a), ey + r * std::sin(a)});
            }
            polygon(img, star, trim);
            break;
        }
        default: {
            const int bx = static_cast<int>(ex - er * 0.6f), by = static_cast<int>(ey - er);
            img.fill_rect(bx, by + 3, static_cast<int>(er * 1.2f), static_cast<int>(er * 2.0f) - 3, trim);
            for (int k = 0; k < 3; ++k)
                img.fill_rect(bx + k * static_cast<int>(er * 0.45f), by, 2, 3, trim);
            img.fill_rect(static_cast<int>(ex) - 1, static_cast<int>(ey + er * 0.3f), 3,
                          static_cast<int>(er * 0.7f), cloth[0]);
            break;
        }
    }
}

// A floor seen from standing height: rows of tiles (or planks) narrowing towards the vanishing point and
// darkening into the back of the room.
void perspective_floor(Image& img, int horizon, float vx, const Ramp3& a, const Ramp3& b, bool planks) {
    const float eye = 70.0f;  // the eye's height over the floor, in pixels of the nearest row
    for (int y = horizon; y < H; ++y) {
        // The added 6 keeps the division below finite on the horizon row and limits how small the
        // far tiles get.
        const float dy = fl(y - horizon) + 6.0f;
        // With the horizon at 176, depth runs from 11.7 on the first row to 0.71 on the last. Rows
        // are counted as depth * 4, so they crowd together towards the horizon.
        const float depth = eye / dy;  // 1 near the bottom, larger far off
        const float row = depth * 4.0f;
        const float row_frac = row - std::floor(row);
        const float near = std::clamp(dy / fl(H - horizon + 6), 0.0f, 1.0f);
        for (int x = 0; x < W; ++x) {
            // A tile is 26 / depth pixels wide: about 37 on the bottom row and 2 at the horizon.
            // Measuring from vx makes the seams meet at that column.
            const float wx = (fl(x) - vx) * depth / 26.0f;
            const float col = std::floor(wx + (planks ? std::floor(row) * 0.5f : 0.0f));
            const float col_frac = wx - std::floor(wx);
            // Columns left of vx are negative, and in C++ the remainder of a negative odd number
            // is -1. The test must therefore be for unequal to zero, not for equal to one.
            const bool odd = planks ? static_cast<int>(col) % 2 != 0
                                    : (static_cast<int>(col) + static_cast<int>(std::floor(row))) % 2 != 0;
            const Ramp3& ramp = odd ? b : a;
            std::uint8_t colour = ramp[1];
            if (dither(x, y, near * 0.8f - 0.2f)) colour = ramp[2];
            // The dark test comes second and so wins over the light one. Rows near the horizon
            // turn almost wholly dark, while from near = 0.625 on the level reaches 1.
            if (!dither(x, y, near * 1.6f)) colour = ramp[0];
            // Seams are measured in parts of a tile and grow with depth, so that they do not
            // vanish far off; the caps keep them from swallowing whole tiles. Planks get a cross
            // seam at every third row alone, which makes the boards long.
            const float seam = 0.06f * depth;
            if ((!planks || static_cast<int>(std::floor(row)) % 3 == 0) &&
                row_frac < std::min(seam * 2.0f, 0.5f))
                colour = tone(ramp[0], -1);
            if (col_frac < std::min(seam, 0.3f) / depth * 1.4f) colour = tone(ramp[0], -1);
            img.set(x, y, colour);
        }
    }
}

// A wall of dressed stone blocks, darker towards the ceiling.
void block_wall(Image& img, std::uint32_t seed, int top, int bottom, const Ramp3& ramp) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < W; ++x) {
            // Courses are 12 high and blocks 28 wide, with each second course moved by half a
            // block. The point x = 20, 15 rows below the top, is in row 1 at shifted = 34, so in
            // block 1, 6 pixels from its left joint.
            const int row = (y - top) / 12, in_row = (y - top) % 12;
            const int shifted = x + (row % 2) * 14;
            const int block = shifted / 28, in_block = shifted % 28;
            std::uint8_t colour =
                hash32(seed, static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(row)) % 4 == 0
                    ? ramp[2]
                    : ramp[1];
            // The top row and left column of a block are its joint and the row under the joint is
            // lighter. The grain is applied after this, so joints are speckled as well.
            if (in_row == 0 || in_block == 0)
                colour = ramp[0];
            else if (in_row == 1)
                colour = tone(colour, 1);
            if (hash32(seed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 17 == 0)
                colour = tone(colour, -1);
            img.set(x, y, colour);
        }
    // The darkening is full at the top and ends 77 percent of the way down: at row 135 for a wall
    // of 176 rows. `bottom` must be greater than `top`.
    tint_where(img, 0, top, W, bottom, -1,
               [&](int, int y) { return 1.0f - fl(y - top) / fl(bottom - top) * 1.3f; });
}

// A round pillar with a capital and a plinth, casting its shadow to the right on the wall behind.
void pillar(Image& img, int x, int top, int bottom, int w, Ramp ramp, const Ramp3& edge) {
    // The shadow is tinted onto the wall before the shaft is drawn. It starts at the shaft's right
    // edge and is 10 wide, so the capital and plinth, which stick out further than the shaft,
    // cover its ends.
    const Point shadow[] = {{fl(x + w), fl(top)},
                            {fl(x + w + 10), fl(top)},
                            {fl(x + w + 10), fl(bottom)},
                            {fl(x + w), fl(bottom)}};
    tint_polygon(img, shadow, -1, 0.6f);
    cylinder(img, x, top, w, bottom - top, ramp);
    // The flutes darken pixels that the cylinder has just painted, so they must come after it;
    // they keep clear of the capital and the plinth. For w = 18 they lie at columns 4, 9 and 14.
    for (int i = 4; i < w - 3; i += 5)  // flutes
        for (int y = top + 14; y < bottom - 12; ++y)
            if (dither(i, y, 0.6f)) img.set(x + i, y, tone(img.at(x + i, y), -1));
    cylinder(img, x - 4, top, w + 8, 6, ramp);
    img.fill_rect(x - 4, top + 6, w + 8, 2, edge[0]);
    cylinder(img, x - 2, top + 8, w + 4, 4, ramp);
    cylinder(img, x - 5, bottom - 8, w + 10, 8, ramp);
    img.fill_rect(x - 5, bottom - 8, w + 10, 1, edge[2]);
    img.fill_rect(x - 5, bottom - 1, w + 10, 1, edge[0]);
}

// The colours of one room. `stone` serves the pillars, the beam and the window sill. `cloth` and
// `trim` are read just for rooms that are neither palace nor library, as the palace hangs gold
// banners and the library none.
struct HallLook {
    Ramp3 wall, floor_a, floor_b, stone, cloth;
    std::uint8_t trim;
    bool planks;
};

// A column of smoke from (x, base), widening and bending with the wind as it climbs; thick and dark
// low down, a thin veil at the top.
void smoke(Image& img, std::uint32_t seed, float x, float base, float height, bool night) {
    const Ramp3 ramp = night ? Ramp3{c::ink, c::grey0, c::grey1} : Ramp3{c::grey0, c::grey1, c::grey2};
    constexpr int puffs = 16;
    for (int k = 0; k < puffs; ++k) {
        // t goes from 0 at the fire to 1 at the top. The drift grows with its square, so the
        // column rises almost straight and then leans: with a height of 110 the top is carried 77
        // pixels to the right and the radius grows from 3 to 25.
        const float t = fl(k) / fl(puffs - 1);
        const float cy = base - t * height;
        const float cx =
            x + t * t * height * 0.7f + 3.0f * std::sin(fl(k) * 1.7f + 6.0f * hash_unit(seed, 190, k));
        const float r = 3.0f + t * height * 0.2f;
        // The first ten puffs, up to t = 0.6, are solid. The other six just darken what lies
        // behind them, so the sky must be painted before the smoke.
        if (t < 0.65f) {
            lit_disc(img, cx, cy, r, ramp);
            continue;
        }
        // The density falls from about 0.86 at the first thin puff to 0.13 at the last, so the
        // smoke fades out without an edge.
        const float thin = 0.9f - (t - 0.65f) * 2.2f;
        tint_where(img, static_cast<int>(cx - r), static_cast<int>(cy - r), static_cast<int>(cx + r) + 1,
                   static_cast<int>(cy + r) + 1, -2, [&](int px, int py) {
                       const float dx = (fl(px) - cx) / r, dy = (fl(py) - cy) / r;
                       return dx * dx + dy * dy < 1.0f ? thin : 0.0f;
                   });
    }
}

// Flames licking up from a roof or a wall top at (x, base), `w` wide.
void flames(Image& img, std::uint32_t seed, int x, int base, int w) {
    glow(img, fl(x + w / 2), fl(base), fl(w) * 1.4f, fl(w) * 0.8f, 1, 0.8f);
    // One tongue for each three columns, so w = 16 gives five. Heights run from 4 to 12 and each
    // tongue is moved by up to 2 columns, which hides the regular spacing.
    for (int k = 0; k < w / 3; ++k) {
        const int fx = x + k * 3 + static_cast<int>(hash32(seed, 195, k) % 3);
        const int fh = 4 + static_cast<int>(hash32(seed, 196, k) % 9);
        const Point tongue[] = {{fl(fx - 2), fl(base)}, {fl(fx), fl(base - fh)}, {fl(fx + 2), fl(base)}};
        polygon(img, tongue, k % 3 ? c::red3 : c::gold3);
        img.set(fx, base - 1, c::gold4);
    }
}

// The sky above the horizon reddened around x = `cx` by a fire below it.
void fire_sky(Image& img, float cx, int horizon, float reach) {
    const std::uint8_t reds[] = {c::red0, c::red1, c::red2, c::red3};
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < W; ++x) {
            // Heat is 1 at the fire and 0 on an ellipse that is `reach` wide to each side and 0.45
            // of that high. A reach of 190 reddens about 85 rows above the horizon.
            const float dx = (fl(x) - cx) / reach, dy = fl(horizon - y) / (reach * 0.45f);
            const float heat = 1.0f - std::sqrt(dx * dx + dy * dy);
            if (heat <= 0.0f || !dither(x, y, std::min(1.0f, heat * 1.6f))) continue;
            // A heat of exactly 1 would give index 4, one past the table, so the index is capped
            // at 3.
            img.set(x, y, reds[std::min(3, static_cast<int>(heat * 4.0f))]);
        }
}

// A tongue of the cult's blue-green fire from (x, base), `w` wide and `h` high, its light on what is near.
void blue_flame(Image& img, std::uint32_t seed, float x, float base, float w, float h) {
    glow(img, x, base - h * 0.4f, w * 2.2f, h * 0.9f, 1, 0.7f);
    // Tongues of several heights side by side, each an outer, a middle and a white-hot core layer.
    const std::uint8_t layers[] = {c::teal0, c::teal1, c::teal2};
    constexpr int tongues = 5;
    // The layer is the outer loop, so the bright cores go over the outer flames of all five
    // tongues. With the loops swapped, each tongue would cover the core of the one before it.
    for (int layer = 0; layer < 3; ++layer)
        for (int t = 0; t < tongues; ++t) {
            const float u = (fl(t) + 0.5f) / fl(tongues) - 0.5f;
            // The middle tongue is the tallest and the outermost two reach about half of it. The
            // hash leaves out the layer, so the three layers of a tongue share one height, scaled
            // by 1, 0.72 and 0.44, and nest inside each other.
            const float th = h * (1.0f - std::fabs(u) * 1.2f) * (0.75f + 0.25f * hash_unit(seed, 197, t)) *
                             (1.0f - fl(layer) * 0.28f);
            const float tw = w * 0.32f * (1.0f - fl(layer) * 0.3f);
            const float tx = x + u * w * 0.8f;
            const float lean = (hash_unit(seed, 196, t) - 0.5f) * tw * 1.5f;
            const Point tongue[] = {{tx - tw, base},
                                    {tx - tw * 0.7f, base - th * 0.4f},
                                    {tx + lean, base - th},
                                    {tx + tw * 0.7f, base - th * 0.45f},
                                    {tx + tw, base}};
            polygon(img, tongue, layers[layer]);
        }
    // Sparks fly between the tip of the flame and half its height above that, a little wider than
    // the flame itself.
    for (int k = 0; k < 12; ++k)
        img.set(static_cast<int>(x + (hash_unit(seed, 198, k) - 0.5f) * w * 1.4f),
                static_cast<int>(base - h - hash_unit(seed, 199, k) * h * 0.5f), k % 2 ? c::teal2 : c::white);
}

void paint_hall(Image& img, std::uint32_t seed, bool palace, bool library, bool night, bool altar) {
    // A palace is never wooden; any other room is wooden or stone by the seed. The choice covers
    // walls, floor, pillars and cloth together, so that the colours fit.
    const bool wooden = !palace && hash32(seed, 40) % 2;
    const HallLook look = palace   ? HallLook{{c::red0, c::red1, c::red2},
                                            {c::stone1, c::stone2, c::stone3},
                                            {c::red0, c::red1, c::red2},
                                            {c::red0, c::red1, c::red3},
                                            {c::red0, c::red1, c::red2},
                                            c::gold3,
                                            false}
                          : wooden ? HallLook{{c::wood0, c::wood1, c::wood2},
                                              {c::wood1, c::wood2, c::wood3},
                                              {c::wood1, c::wood2, c::wood3},
                                              {c::wood0, c::wood2, c::wood3},
                                              {c::blue0, c::blue1, c::blue2},
                                              c::gold2,
                                              true}
                                   : HallLook{{c::stone0, c::stone1, c::stone2},
                                              {c::stone1, c::stone2, c::stone3},
                                              {c::grey1, c::grey2, c::grey3},
                                              {c::stone0, c::stone2, c::stone3},
                                              {c::leaf0, c::leaf1, c::leaf2},
                                              c::gold2,
                                              false};
    constexpr int horizon = 176;
    // Nearly everything in the room is placed relative to vx. The swing of 30 to each side is as
    // far as it can go: at vx = 210 the plinth of the left near pillar begins at column 0, and at
    // 270 that of the right one ends at column 479.
    const float vx = 240.0f + (hash_unit(seed, 41) - 0.5f) * 60.0f;
    block_wall(img, seed, 0, horizon, look.wall);
    // Beams of the ceiling.
    img.fill_rect(0, 0, W, 10, c::ink);
    img.fill_rect(0, 10, W, 5, look.stone[0]);
    img.fill_rect(0, 10, W, 1, look.stone[2]);
    // A tall window at the back lets in a shaft of light across the floor.
    const int wx = static_cast<int>(vx) - 18;
    const bool window = !library && !altar;  // an altar stands in an inner room
    if (window) {
        img.fill_rect(wx - 3, 36, 42, 100, look.wall[0]);
        // This is also the first colour of the gradient in either branch, so the round head and
        // the pane below it join without a seam at row 40.
        const std::uint8_t pane_top = night ? c::ink : c::blue2;
        if (night)
            gradient_v(img, wx, 40, 36, 94, std::array<std::uint8_t, 3>{c::ink, c::blue0, c::vio0});
        else
            gradient_v(img, wx, 40, 36, 94, std::array<std::uint8_t, 3>{c::blue2, c::blue4, c::gold4});
        disc(img, fl(wx + 18), 40, 18, pane_top);
        // Cuts the round head down to a radius of 15 and gives the ring that is left over, 3
        // pixels wide, the dark wall colour as a frame. The colour test limits this to the disc,
        // leaving the wall around it alone.
        for (int y = 22; y < 40; ++y)
            for (int x = wx; x < wx + 36; ++x)
                if (img.at(x, y) == pane_top &&
                    (fl(x - wx) - 18) * (fl(x - wx) - 18) + fl(y - 40) * fl(y - 40) > 15 * 15)
                    img.set(x, y, look.wall[0]);
        if (night) {  // the moon and a few stars behind the panes
            disc(img, fl(wx + 27), 50, 4, c::sand2);
            disc(img, fl(wx + 28), 51, 3, c::sand1);
            for (int k = 0; k < 9; ++k)
                img.set(wx + 2 + static_cast<int>(hash32(seed, 45, k) % 32),
                        30 + static_cast<int>(hash32(seed, 46, k) % 90), k % 3 ? c::grey4 : c::white);
        }
        // The bars go over the moon and the stars, so that these seem to lie outside. At night
        // they are wood, since ink bars would be lost against the ink at the top of the sky.
        img.fill_rect(wx + 17, 24, 2, 110, night ? c::wood0 : c::ink);
        img.fill_rect(wx, 86, 36, 2, night ? c::wood0 : c::ink);
        img.fill_rect(wx - 4, 134, 44, 4, look.stone[2]);
    }
    perspective_floor(img, horizon, vx, look.floor_a, look.floor_b, look.planks);
    if (window && !night) {
        // The shaft is 36 wide at the sill and 170 at the bottom edge. It tints wall and floor
        // alike, so the floor has to be painted first.
        const Point shaft[] = {
            {fl(wx), 136}, {fl(wx + 36), 136}, {fl(wx + 110), fl(H)}, {fl(wx - 60), fl(H)}};
        tint_polygon(img, shaft, 1, 0.35f);
    }
    if (palace) {
        // A carpet runs to the dais.
        const Point carpet[] = {{vx - 14, horizon}, {vx + 14, horizon}, {vx + 70, fl(H)}, {vx - 70, fl(H)}};
        polygon(img, carpet, c::red1);
        for (int y = horizon; y < H; ++y) {
            const float t = fl(y - horizon) / fl(H - horizon);
            // Follows the edge of the carpet polygon: 14 at the horizon and close to 70 at the
            // bottom. The same formula is used once more for the stripes, so the three must change
            // together.
            const float half = 14.0f + 56.0f * t;
            img.set(static_cast<int>(vx - half), y, c::gold2);
            img.set(static_cast<int>(vx + half), y, c::gold2);
            img.set(static_cast<int>(vx - half * 0.85f), y, c::gold1);
            img.set(static_cast<int>(vx + half * 0.85f), y, c::gold1);
        }
        // Darkens three rows out of every twelve within the carpet, as a woven pattern. The test
        // on the width keeps the stripes off the bare floor.
        tint_where(img, 0, horizon, W, H, -1, [&](int x, int y) {
            const float t = fl(y - horizon) / fl(H - horizon);
            return std::fabs(fl(x) - vx) < 14.0f + 56.0f * t && (y / 3) % 4 == 0 ? 0.5f : 0.0f;
        });
    }
    // Pillars in two rows: the far pair smaller, the near pair framing the room.
    const Ramp pillar_ramp = look.stone;
    // side is -1 and then 1, which mirrors each pair around vx. The 9 and the 15 are half the
    // pillar widths, so the distances 96 and 190 are measured to the middle of a shaft.
    for (int side = -1; side <= 1; side += 2) {
        const int far_x = static_cast<int>(vx) + side * 96 - 9;
        pillar(img, far_x, 15, horizon + 6, 18, pillar_ramp, look.stone);
        const int near_x = static_cast<int>(vx) + side * 190 - 15;
        pillar(img, near_x, 15, 236, 30, pillar_ramp, look.stone);
        // Their reflections on the polished floor.
        tint_where(img, near_x, 236, near_x + 30, H, 1,
                   [&](int, int y) { return 0.4f - fl(y - 236) / 80.0f; });
    }
    if (library) {
        for (int shelf = 0; shelf < 2; ++shelf) {
            const int sx = static_cast<int>(vx) - 74 + shelf * 80;
            img.fill_rect(sx - 3, 30, 74, 146, c::wood0);
            // Six boards, 24 rows apart. A board with its shadow takes 4 rows and the tallest book
            // 20, so the books just fit under the board above; a greater height would run into it.
            for (int y = 54; y < 176; y += 24) {
                img.fill_rect(sx, y, 68, 3, c::wood2);
                img.fill_rect(sx, y + 3, 68, 1, c::wood0);
                // The loop has no step of its own; x moves on by the width of the book at the end
                // of the body. The last book can start at sx + 66 with a width of 5, which ends
                // exactly at the edge of the case.
                for (int x = sx + 1; x < sx + 67;) {
                    const int bw = 3 + static_cast<int>(hash32(seed, static_cast<std::uint32_t>(x),
                                                               static_cast<std::uint32_t>(y)) %
                                                        3);
                    const int bh = 14 + static_cast<int>(hash32(seed, static_cast<std::uint32_t>(x),
                                                                static_cast<std::uint32_t>(y) * 7u + 1u) %
                                                         7);
                    const std::uint8_t spines[] = {c::red1, c::teal0, c::blue1, c::wood1, c::leaf1, c::vio1};
                    // The colour is hashed from the column alone, while the height also takes the
                    // row into account. Books that start at the same column on two boards
                    // therefore share a colour.
                    const std::uint8_t spine = spines[hash32(seed, static_cast<std::uint32_t>(x)) % 6];
                    img.fill_rect(x, y - bh, bw, bh, spine);
                    img.fill_rect(x, y - bh, 1, bh, tone(spine, 1));
                    img.fill_rect(x, y - bh + 3, bw, 1, c::gold2);
                    // After about one book in five a gap of 2 shows the back of the case. The hash
                    // is taken before x changes.
                    x += bw + (hash32(seed, static_cast<std::uint32_t>(x), 2) % 5 == 0 ? 2 : 0);
                }
            }
        }
        lantern(img, static_cast<int>(vx), 60);
    } else if (!palace) {
        banner(img, seed, static_cast<int>(vx) - 68, 34, 30, 84, look.cloth, look.trim);
        banner(img, seed + 1, static_cast<int>(vx) + 38, 34, 30, 84, look.cloth, look.trim);
    }
    if (palace) {
        banner(img, seed, static_cast<int>(vx) - 74, 30, 28, 96,
               std::array<std::uint8_t, 3>{c::gold0, c::gold1, c::gold2}, c::gold4);
        banner(img, seed + 2, static_cast<int>(vx) + 46, 30, 28, 96,
               std::array<std::uint8_t, 3>{c::gold0, c::gold1, c::gold2}, c::gold4);
        // The dais of three steps and a throne under a canopy.
        const int tx = static_cast<int>(vx);
        // Built from the floor up, each step 24 narrower and 6 higher than the last: 130 wide on
        // rows 172 to 177, then 106, then 82 on rows 160 to 165.
        for (int s = 0; s < 3; ++s) {
            const int sw = 130 - s * 24, sy = horizon + 2 - s * 6;
            img.fill_rect(tx - sw / 2, sy - 6, sw, 6, c::stone2);
            img.fill_rect(tx - sw / 2, sy - 6, sw, 1, c::stone3);
            img.fill_rect(tx - sw / 2, sy - 1, sw, 1, c::stone0);
        }
        img.fill_rect(tx - 40, 60, 80, 6, c::gold2);
        img.fill_rect(tx - 40, 60, 80, 1, c::gold4);
        for (int k = 0; k < 8; ++k)
            disc(img, fl(tx - 35 + k * 10), 67, 4, c::gold1);
        cylinder(img, tx - 34, 66, 68, 90, std::array<std::uint8_t, 3>{c::red0, c::red1, c::red2});
        img.fill_rect(tx - 22, 96, 44, 64, c::gold1);
        cylinder(img, tx - 22, 96, 44, 10, std::array<std::uint8_t, 3>{c::gold1, c::gold2, c::gold4});
        disc(img, fl(tx), 94, 9, c::gold2);
        disc(img, fl(tx), 94, 5, c::red2);
        img.fill_rect(tx - 16, 108, 32, 40, c::red1);
        cylinder(img, tx - 16, 108, 32, 40, std::array<std::uint8_t, 3>{c::red0, c::red1, c::red3});
        img.fill_rect(tx - 26, 130, 8, 28, c::gold2);
        img.fill_rect(tx + 18, 130, 8, 28, c::gold1);
        img.fill_rect(tx - 20, 146, 40, 6, c::gold2);
        img.fill_rect(tx - 20, 146, 40, 1, c::gold4);
    }
    if (altar) {
        // A stone altar at the back of the room, the blue fire burning on it.
        const int ax = static_cast<int>(vx);
        // The slab's upper edge is row 196, the same row the flame is given as its base, so the
        // two numbers belong together. The altar stands on the floor in front of the back wall,
        // and its shadow begins right below its foot.
        img.fill_rect(ax - 34, 196, 68, 6, c::stone3);
        img.fill_rect(ax - 30, 202, 60, 26, c::stone1);
        img.fill_rect(ax - 30, 202, 4, 26, c::stone2);
        img.fill_rect(ax - 34, 228, 68, 4, c::stone0);
        tint_where(img, ax - 40, 232, ax + 50, 238, -1, [](int, int) { return 0.7f; });
        blue_flame(img, seed + 5, fl(ax), 196.0f, 30.0f, 58.0f);
    }
    if (night || altar) {
        // No daylight: the room sinks into shadow but for the pools of lantern light.
        tint_where(img, 0, 0, W, H, -1, [&](int x, int y) {
            // The distance to the nearer of the two side lanterns, which hang 140 to either side
            // of vx. The tint is near zero around them and reaches its limit of 0.95 about 80
            // pixels away, so two pools of light remain.
            const float near = std::min(std::fabs(fl(x) - (vx - 140.0f)), std::fabs(fl(x) - (vx + 140.0f)));
            const float d = std::sqrt(near * near + fl(y - 84) * fl(y - 84) * 0.5f) / 80.0f;
            return std::clamp(d, 0.0f, 1.0f) * 0.95f;
        });
        // A second pass for the lower half alone, from nothing at mid-height to about one half at
        // the bottom edge, so the foreground ends up darkest.
        tint_where(img, 0, H / 2, W, H, -1, [](int, int y) { return fl(y - H / 2) / fl(H); });
    }
    // The side lanterns are drawn after the darkening. Drawn before it, their bodies and glow
    // would be dimmed with the rest of the room.
    lantern(img, static_cast<int>(vx) - 140, 76);
    lantern(img, static_cast<int>(vx) + 140, 76);
}

// A wall of stone with towers, battlements, a gate and flags.
void paint_castle(Image& img, std::uint32_t seed, bool lit) {
    // The wall's top varies between rows 146 and 169, while its foot stays at 232. Battlements,
    // towers and flags are all measured from `top`, so they move with it.
    const int top = 146 + static_cast<int>(hash32(seed, 51) % 24);
    constexpr int base = 232;
    const Ramp3 stone = {c::stone0, c::stone1, c::stone2};
    for (int y = top; y < base; ++y)
        for (int x = 0; x < W; ++x) {
            // Courses are 7 high with blocks of 14, each second course moved by 7. The joint is
            // the last row of a course here, and the light catches the first.
            const int row = (y - top) / 7, in_row = (y - top) % 7;
            const int shifted = x + (row % 2) * 7;
            std::uint8_t colour =
                hash32(seed, static_cast<std::uint32_t>(shifted / 14), static_cast<std::uint32_t>(row)) % 5 ==
                        0
                    ? stone[0]
                    : stone[1];
            if (in_row == 6 || shifted % 14 == 0)
                colour = c::stone0;
            else if (in_row == 0 && dither(x, y, 0.5f))
                colour = stone[2];
            img.set(x, y, colour);
        }
    // The wall gets darker towards its foot. Battlements, gate and towers are painted after this
    // step and keep their own shading.
    tint_where(img, 0, top, W, base, -1, [&](int, int y) { return fl(y - top) / fl(base - top) * 0.8f; });
    for (int x = 0; x < W; x += 16) {
        img.fill_rect(x, top - 8, 10, 8, stone[1]);
        img.fill_rect(x, top - 8, 10, 1, stone[2]);
        img.fill_rect(x + 9, top - 8, 1, 8, stone[0]);
    }
    img.fill_rect(0, top, W, 3, c::stone0);  // the walkway's shadow
    const int shift = static_cast<int>(hash32(seed, 50) % 40);
    // Puts the gate's left side between x = 194 and 233, so it is seldom in the same place. The
    // middle of the arch is gate_x + 26, a value that the gate, the arch stones and the road all
    // rely on.
    const int gate_x = W / 2 - 26 + shift - 20;
    // The gate: an arch with a portcullis.
    img.fill_rect(gate_x - 6, top - 30, 64, base - top + 30, stone[1]);
    cylinder(img, gate_x - 6, top - 30, 64, base - top + 30,
             std::array<std::uint8_t, 3>{c::stone0, c::stone1, c::stone2});
    for (int x = gate_x - 6; x < gate_x + 58; x += 12)
        img.fill_rect(x, top - 38, 8, 8, stone[1]);
    // The opening is 40 wide and the disc on top has a radius of 20, so the two join into a round
    // arch.
    img.fill_rect(gate_x + 6, base - 46, 40, 46, c::ink);
    disc(img, fl(gate_x + 26), fl(base - 46), 20, c::ink);
    // The bars end 12 rows above the ground, which leaves a dark gap beneath the portcullis.
    for (int x = gate_x + 8; x < gate_x + 46; x += 6)
        img.fill_rect(x, base - 62, 2, 50, c::grey1);
    for (int y = base - 58; y < base - 12; y += 8)
        img.fill_rect(gate_x + 6, y, 40, 2, c::grey1);
    for (int k = 0; k < 9; ++k) {  // voussoirs around the arch
        // Angles from half a turn to a full turn have a negative sine, which is upwards here, so
        // the stones follow the upper half of the arch. Their radius of 23 sets them just outside
        // the opening.
        const float a = 3.1416f + fl(k) * 3.1416f / 8.0f;
        disc(img, fl(gate_x + 26) + 23.0f * std::cos(a), fl(base - 46) + 23.0f * std::sin(a), 2.5f,
             c::stone2);
    }
    // Towers with round shading, arrow slits, a pointed roof and a flag.
    // Towers at both ends and one more on the wider side of the gate.
    const int third = gate_x > W / 2 ? (gate_x - 6 + 20) / 2 - 23 : (gate_x + 58 + W - 66) / 2 - 23;
    for (int k = 0; k < 3; ++k) {
        const int tx = k == 0 ? 18 : (k == 1 ? third : W - 64);
        const int tw = 46, ttop = top - 52;
        // The towers rise 52 above the wall and are drawn down to its foot, hiding the wall behind
        // them. The joints that follow darken these pixels in place, which keeps the round
        // shading.
        cylinder(img, tx, ttop, tw, base - ttop,
                 std::array<std::uint8_t, 4>{c::stone0, c::stone1, c::stone2, c::stone3});
        for (int y = ttop + 7; y < base; y += 7)
            for (int x = tx; x < tx + tw; ++x)
                if (dither(x, y, 0.6f)) img.set(x, y, tone(img.at(x, y), -1));
        for (int x = tx - 3; x < tx + tw + 3; x += 10)
            cylinder(img, x, ttop - 8, 7, 8, std::array<std::uint8_t, 3>{c::stone0, c::stone1, c::stone3});
        img.fill_rect(tx - 3, ttop, tw + 6, 3, c::stone0);
        for (int s = 0; s < 2; ++s) {
            img.fill_rect(tx + tw / 2 - 1, ttop + 14 + s * 30, 3, 11, c::ink);
            if (lit) img.set(tx + tw / 2, ttop + 18 + s * 30, c::gold3);
        }
        const int pole_x = tx + tw / 2;
        line(img, pole_x, ttop - 8, pole_x, ttop - 34, c::ink);
        const std::uint8_t flag = k % 2 ? c::blue2 : c::red2;
        for (int i = 0; i < 16; ++i) {
            // The tower's number shifts the wave, so the three flags do not flutter in step. The
            // shift is at most 2 rows up or down.
            const int wave = static_cast<int>(2.0f * std::sin(fl(i) / 3.0f + fl(k)));
            img.fill_rect(pole_x + 1 + i, ttop - 34 + wave, 1, 8, i % 5 < 2 ? tone(flag, 1) : flag);
        }
    }
    // Grass at the foot and a road to the gate.
    img.fill_rect(0, base, W, H - base, c::leaf1);
    meadow(img, seed + 3, base, std::array<std::uint8_t, 3>{c::leaf0, c::leaf1, c::leaf2});
    for (int y = base; y < H; ++y) {
        // The road is centred on the arch and starts at its full width, 20 to each side, then
        // widens to almost 80 at the bottom edge.
        const float t = fl(y - base) / fl(H - base);
        const int half = 20 + static_cast<int>(t * 60.0f);
        for (int x = gate_x + 26 - half; x <= gate_x + 26 + half; ++x)
            img.set(x, y, dither(x, y, 0.3f) ? c::sand1 : c::sand0);
    }
    tint_where(img, 0, base, W, base + 6, -1, [](int, int) { return 0.6f; });  // the wall's shadow
}

// A drawn map of the land on old parchment: a sea with a shallow rim and waves, ranges of shaded
// mountains, woods, a river, roads between walled towns, a compass and a double border.
void paint_map(Image& img, std::uint32_t seed) {
    gradient_v(img, 0, 0, W, H, std::array<std::uint8_t, 3>{c::sand2, c::sand1, c::sand2});
    // The grain of the parchment, stains and edges browned with age.
    for (int k = 0; k < 2400; ++k)
        img.set(static_cast<int>(hash32(seed, 300, k) % W), static_cast<int>(hash32(seed, 301, k) % H),
                k % 3 ? c::sand1 : c::sand0);
    // Glows with a step of -1 darken, so here they make stains.
    for (int k = 0; k < 5; ++k)
        glow(img, fl(static_cast<int>(hash32(seed, 302, k) % W)),
             fl(static_cast<int>(hash32(seed, 303, k) % H)), 30, 22, -1, 0.35f);
    tint_where(img, 0, 0, W, H, -1, [](int x, int y) {
        // The browning depends on the nearer edge: it is strongest at the border and ends 36
        // columns in from the sides and 27 rows in from the top and bottom.
        const float ex = std::min(fl(x), fl(W - 1 - x)) / 40.0f, ey = std::min(fl(y), fl(H - 1 - y)) / 30.0f;
        return 0.9f - std::min(ex, ey);
    });
    // The sea to the west, deeper away from the coast.
    std::vector<int> coast(H);
    for (int y = 0; y < H; ++y) {
        const float fy = fl(y);
        coast[static_cast<std::size_t>(y)] =
            90 + static_cast<int>(30.0f * std::sin(fy / 23.0f + hash_unit(seed) * 6.0f) +
                                  12.0f * std::sin(fy / 7.0f));
        const int cx = coast[static_cast<std::size_t>(y)];
        for (int x = 0; x < cx; ++x) {
            // The water darkens over 60 columns from the coast; the 3 columns next to it are kept
            // light as the shallow rim.
            const float t = fl(cx - x) / 60.0f;
            img.set(x, y,
                    cx - x <= 3
                        ? c::blue4
                        : ramp_at(std::array<std::uint8_t, 3>{c::blue3, c::blue2, c::blue1}, t, x, y));
        }
        img.set(cx, y, c::wood1);
    }
    for (int k = 0; k < 40; ++k) {  // waves
        const int y = 8 + static_cast<int>(hash32(seed, 310, k) % (H - 16));
        const int x = 8 + static_cast<int>(hash32(seed, 311, k) % 60);
        // A wave is 5 wide, and one that would come too close to the coast is left out. Fewer than
        // 40 may therefore appear.
        if (x + 6 >= coast[static_cast<std::size_t>(y)] - 4) continue;
        img.set(x, y, c::blue4), img.set(x + 1, y - 1, c::blue4), img.set(x + 2, y, c::blue4);
        img.set(x + 3, y - 1, c::blue4), img.set(x + 4, y, c::blue4);
    }
    // Mountain ranges, lit from the west, some with snow.
    auto mountain = [&img](int x, int y, int h) {
        // (x, y) is the middle of the foot, and h is both the height and half the width, so the
        // sides slope at 45 degrees. That is why the cap fits: for h = 12 it is 4 wide to each
        // side at 8 above the foot.
        const Point left[] = {{fl(x - h), fl(y)}, {fl(x), fl(y - h)}, {fl(x), fl(y)}};
        const Point right[] = {{fl(x), fl(y - h)}, {fl(x + h), fl(y)}, {fl(x), fl(y)}};
        polygon(img, left, c::wood3);
        polygon(img, right, c::wood1);
        if (h >= 9) {
            const Point cap[] = {
                {fl(x - h / 3), fl(y - h * 2 / 3)}, {fl(x), fl(y - h)}, {fl(x + h / 3), fl(y - h * 2 / 3)}};
            polygon(img, cap, c::white);
        }
        line(img, x - h, y, x + h, y, c::wood0);
    };
    for (int r = 0; r < 3; ++r) {
        const int rx = 200 + static_cast<int>(hash32(seed, 320, r) % 220),
                  ry = 40 + r * 50 + static_cast<int>(hash32(seed, 321, r) % 20);
        // Peaks stand 13 apart, closer than their width, so they overlap into a range. The number
        // r * 8 + k is different for every peak as long as a range has no more than 8.
        for (int k = 0; k < 7; ++k)
            mountain(rx + k * 13 - 40, ry + static_cast<int>(hash32(seed, 322, r * 8 + k) % 10),
                     9 + static_cast<int>(hash32(seed, 323, r * 8 + k) % 8));
    }
    // Woods: clusters of little trees.
    for (int w = 0; w < 6; ++w) {
        const int wx = 150 + static_cast<int>(hash32(seed, 330, w) % 300),
                  wy = 30 + static_cast<int>(hash32(seed, 331, w) % 210);
        for (int k = 0; k < 12; ++k) {
            const float tx = fl(wx) + (hash_unit(seed, 332, w * 16 + k) - 0.5f) * 36.0f;
            const float ty = fl(wy) + (hash_unit(seed, 333, w * 16 + k) - 0.5f) * 20.0f;
            // Trees that would stand in the sea or within 4 columns of the coast are skipped. The
            // row is clamped before it is used as an index, since a tree is placed at a distance
            // from its wood's centre.
            if (static_cast<int>(tx) <=
                coast[static_cast<std::size_t>(std::clamp(static_cast<int>(ty), 0, H - 1))] + 4)
                continue;
            img.fill_rect(static_cast<int>(tx), static_cast<int>(ty) + 2, 1, 2, c::wood0);
            disc(img, tx, ty, 3, c::leaf0);
            disc(img, tx - 0.5f, ty - 0.5f, 2.2f, c::leaf2);
            img.set(static_cast<int>(tx) - 1, static_cast<int>(ty) - 2, c::leaf3);
        }
    }
    // The river from the hills to the southern edge.
    int rx = 330;
    for (int ry = 0; ry < H; ++ry) {
        img.fill_rect(rx - 1, ry, 4, 1, c::blue1);
        img.fill_rect(rx, ry, 2, 1, c::blue3);
        // The river moves by -1, 0 or 1 column per row. The hash takes ry / 6, so a direction
        // holds for six rows and the river bends instead of trembling.
        rx += static_cast<int>(hash32(seed, 9, static_cast<std::uint32_t>(ry / 6)) % 3) - 1;
    }
    // Roads between the towns, each town a little walled keep.
    const int towns[][2] = {{150, 200}, {250, 170}, {360, 210}, {420, 90}, {180, 60}};
    for (std::size_t k = 0; k + 1 < std::size(towns); ++k)
        for (int t = 0; t < 60; t += 2) {
            // A dot for every second sixtieth of the way, which makes a dotted line: halfway from
            // the first town to the second it is at (200, 185). The towns are drawn afterwards and
            // cover the ends.
            const int x = towns[k][0] + (towns[k + 1][0] - towns[k][0]) * t / 60;
            const int y = towns[k][1] + (towns[k + 1][1] - towns[k][1]) * t / 60;
            img.set(x, y, c::red1);
        }
    for (const auto& t : towns) {
        const int x = t[0], y = t[1];
        ellipse(img, fl(x) + 1, fl(y) + 5, 9, 2.5f, c::sand0);
        img.fill_rect(x - 6, y - 3, 13, 7, c::red1);
        img.fill_rect(x - 6, y - 3, 4, 7, c::red2);
        for (int bx = x - 6; bx <= x + 6; bx += 3)
            img.set(bx, y - 4, c::red1);
        img.fill_rect(x - 2, y - 9, 5, 7, c::red1);
        img.fill_rect(x - 2, y - 9, 2, 7, c::red3);
        img.set(x - 2, y - 10, c::red1), img.set(x + 2, y - 10, c::red1);
        img.fill_rect(x, y + 1, 1, 3, c::ink);
        line(img, x, y - 10, x, y - 15, c::wood0);
        img.fill_rect(x + 1, y - 15, 4, 2, c::gold2);
    }
    // A compass rose in the south-east.
    const float cx = 440, cy = 226;
    const Point needle_n[] = {{cx, cy - 16}, {cx + 4, cy}, {cx - 4, cy}};
    const Point needle_s[] = {{cx, cy + 16}, {cx + 4, cy}, {cx - 4, cy}};
    const Point needle_e[] = {{cx + 12, cy}, {cx, cy + 3}, {cx, cy - 3}};
    const Point needle_w[] = {{cx - 12, cy}, {cx, cy + 3}, {cx, cy - 3}};
    // East and west go first, then north and south over them, and the hub hides the place where
    // they meet.
    polygon(img, needle_e, c::wood2);
    polygon(img, needle_w, c::wood2);
    polygon(img, needle_n, c::red2);
    polygon(img, needle_s, c::wood1);
    disc(img, cx, cy, 2, c::gold3);
    // The double border with corner pieces.
    for (int x = 0; x < W; ++x) {
        for (int y : {0, 3, H - 4, H - 1})
            img.set(x, y, c::wood1);
        img.set(x, 1, c::wood3), img.set(x, H - 2, c::wood3);
    }
    for (int y = 0; y < H; ++y) {
        for (int x : {0, 3, W - 4, W - 1})
            img.set(x, y, c::wood1);
        img.set(1, y, c::wood3), img.set(W - 2, y, c::wood3);
    }
    // The corner pieces come last, as they cover the crossings of the border lines.
    for (int x : {0, W - 10})
        for (int y : {0, H - 10}) {
            img.fill_rect(x, y, 10, 10, c::wood1);
            img.fill_rect(x + 2, y + 2, 6, 6, c::gold2);
            img.fill_rect(x + 4, y + 4, 2, 2, c::red2);
        }
}

// A camp at night: tents lit on the side that faces the fire, the fire's pool of light on the ground.
void paint_camp(Image& img, std::uint32_t seed, bool burning) {
    // A camp is painted at night whatever its name says; paint does not pass the night flag on to
    // here.
    sky(img, seed, Mood::Night);
    const float blaze_x = 110.0f + fl(static_cast<int>(hash32(seed, 37) % 260));
    // The red sky has to lie between the sky and the hills, so that the hills stand dark against
    // it.
    if (burning) fire_sky(img, blaze_x, 190, 190.0f);
    hills(img, seed + 3, 178, 48, std::array<std::uint8_t, 3>{c::vio0, c::vio0, c::vio1}, 11, 27, 61);
    if (burning) {
        // A castle burning on the far heights: its dark walls and towers, fire along the tops, smoke.
        const int bx = static_cast<int>(blaze_x), wall_top = 160;
        img.fill_rect(bx - 44, wall_top, 88, 40, c::ink);
        // Three towers, 40 apart, the middle one 12 higher than the others. They reach down below
        // the wall's top, so wall and towers read as one dark shape, and each gets flames of its
        // own seed.
        for (int t = -1; t <= 1; ++t) {
            const int tx = bx + t * 40 - 7, top = wall_top - (t == 0 ? 26 : 14);
            img.fill_rect(tx, top, 14, 60, c::ink);
            for (int m = 0; m < 14; m += 4)
                img.fill_rect(tx + m, top - 3, 2, 3, c::ink);
            flames(img, seed + static_cast<std::uint32_t>(t + 5), tx - 1, top, 16);
        }
        for (int m = -44; m < 44; m += 6)
            img.fill_rect(bx + m, wall_top - 3, 3, 3, c::ink);
        flames(img, seed + 9, bx - 30, wall_top, 22);
        flames(img, seed + 10, bx + 10, wall_top, 20);
        for (int k = 0; k < 3; ++k)
            smoke(img, seed + 20 + static_cast<std::uint32_t>(k), fl(bx - 30 + k * 30), fl(wall_top - 10),
                  110.0f + fl(k * 20), true);
    }
    // The trees stand in front of the castle and hide its foot; the ground painted next then
    // covers the fill that woods leaves below row 212.
    woods(img, seed + 4, 212, 9.0f, std::array<std::uint8_t, 3>{c::ink, c::grey0, c::vio0}, 0.7f, false);
    gradient_v(img, 0, 212, W, H - 212, std::array<std::uint8_t, 3>{c::ink, c::wood0, c::wood0});
    for (int k = 0; k < 500; ++k) {
        const int x = static_cast<int>(hash32(seed, 100, k) % W),
                  y = 214 + static_cast<int>(hash32(seed, 101, k) % 56);
        img.set(x, y, k % 2 ? c::ink : c::wood1);
    }
    // The fire lies between x = 140 and 339. It is placed before the tents because each tent asks
    // which of its sides faces the fire.
    const int fire_x = 140 + static_cast<int>(hash32(seed, 31) % 200);
    constexpr int fire_y = 246;
    glow(img, fl(fire_x), fl(fire_y), 150, 40, 1, 0.9f);
    glow(img, fl(fire_x), fl(fire_y), 70, 20, 1, 0.8f);
    const std::array<Ramp3, 5> cloths = {{{c::sand0, c::sand1, c::sand2},
                                          {c::wood1, c::wood2, c::wood3},
                                          {c::red0, c::red1, c::red2},
                                          {c::blue0, c::blue1, c::blue2},
                                          {c::leaf0, c::leaf1, c::leaf2}}};
    const int count = 2 + static_cast<int>(hash32(seed, 30) % 3);
    for (int k = 0; k < count; ++k) {
        const int w = 60 + static_cast<int>(hash32(seed, 32, k) % 50);
        // The width is shared out evenly, with a shift of up to 39 columns to break the spacing.
        // With three tents the shares start at 0, 160 and 320.
        const int x = k * (W / count) + static_cast<int>(hash32(seed, 33, k) % 40);
        const int base = 222 + static_cast<int>(hash32(seed, 34, k) % 16);
        // A tent that comes within 24 columns of the fire is left out, not moved, so fewer tents
        // than `count` may stand.
        if (x + w > fire_x - 24 && x < fire_x + 24) continue;
        const Ramp3& cloth = cloths[hash32(seed, 35, k) % 5];
        // The height is two thirds of the width: a tent 90 wide rises 60 above its base.
        const int peak_x = x + w / 2, peak_y = base - w * 2 / 3;
        const bool fire_right = fire_x > peak_x;
        // The cloth: the half that faces the fire lit, the other in shadow, seams down from the peak.
        const Point left[] = {{fl(x), fl(base)}, {fl(peak_x), fl(peak_y)}, {fl(peak_x), fl(base)}};
        const Point right[] = {{fl(peak_x), fl(peak_y)}, {fl(x + w), fl(base)}, {fl(peak_x), fl(base)}};
        polygon(img, left, fire_right ? cloth[0] : cloth[1]);
        polygon(img, right, fire_right ? cloth[1] : cloth[0]);
        tint_polygon(img, fire_right ? right : left, 1, 0.45f);
        // Seams run from the peak to one, two and three eighths of the width, and again mirrored
        // from the other corner. The middle is left free for the opening.
        for (int s = 1; s < 4; ++s) {
            line(img, peak_x, peak_y, x + w * s / 8, base, tone(cloth[0], -1));
            line(img, peak_x, peak_y, x + w - w * s / 8, base, tone(cloth[0], -1));
        }
        const Point door[] = {
            {fl(peak_x - 7), fl(base)}, {fl(peak_x), fl(base - w / 3)}, {fl(peak_x + 7), fl(base)}};
        polygon(img, door, c::ink);
        const Point flap[] = {
            {fl(peak_x), fl(base - w / 3)}, {fl(peak_x + 7), fl(base)}, {fl(peak_x + 11), fl(base)}};
        polygon(img, flap, cloth[2]);
        // Guy ropes and pegs, the pole's top and a pennant on some.
        line(img, x + 4, base - 6, x - 10, base + 2, c::grey2);
        line(img, x + w - 4, base - 6, x + w + 10, base + 2, c::grey2);
        img.fill_rect(x - 11, base + 1, 2, 3, c::wood2);
        img.fill_rect(x + w + 9, base + 1, 2, 3, c::wood2);
        line(img, peak_x, peak_y, peak_x, peak_y - 14, c::wood1);
        if (hash32(seed, 36, k) % 2) img.fill_rect(peak_x + 1, peak_y - 14, 9, 5, cloth[2]);
        tint_where(img, x - 10, base, x + w + 10, base + 4, -1, [](int, int) { return 0.7f; });  // its shadow
    }
    // The fire: logs, stones, flames and sparks.
    for (int k = 0; k < 7; ++k) {
        // Seven steps of 0.9 radians come to 6.3, about one full turn, so the stones close into a
        // ring. It is flattened to 15 by 4, as it is seen from the side.
        const float a = fl(k) * 0.9f;
        lit_disc(img, fl(fire_x) + 15.0f * std::cos(a), fl(fire_y) + 4.0f * std::sin(a) + 2.0f, 3,
                 std::array<std::uint8_t, 3>{c::stone0, c::stone1, c::stone3});
    }
    line(img, fire_x - 11, fire_y + 2, fire_x + 11, fire_y - 2, c::wood0);
    line(img, fire_x - 11, fire_y - 1, fire_x + 11, fire_y + 3, c::wood1);
    // From here on this array hides the function of the same name, so calls to that function have
    // to stay above this line.
    const Point flames[][3] = {
        {{fl(fire_x - 9), fl(fire_y)}, {fl(fire_x - 2), fl(fire_y - 26)}, {fl(fire_x + 9), fl(fire_y)}},
        {{fl(fire_x - 6), fl(fire_y)}, {fl(fire_x + 4), fl(fire_y - 20)}, {fl(fire_x + 7), fl(fire_y)}},
        {{fl(fire_x - 4), fl(fire_y)}, {fl(fire_x), fl(fire_y - 13)}, {fl(fire_x + 4), fl(fire_y)}}};
    const std::uint8_t flame_colours[] = {c::red2, c::red3, c::gold4};
    // Drawn from the largest and reddest to the smallest and brightest, so that the hot core ends
    // up on top.
    for (int k = 0; k < 3; ++k)
        polygon(img, flames[k], flame_colours[k]);
    for (int k = 0; k < 12; ++k)
        img.set(fire_x - 12 + static_cast<int>(hash32(seed, 110, k) % 24),
                fire_y - 30 - static_cast<int>(hash32(seed, 111, k) % 30), k % 2 ? c::gold3 : c::red3);
}

// A river across the view: the far bank's hills mirrored in it, shimmer on the water, reeds at the near
// bank; a bridge over it, or boats at a harbour, where the name says so.
void paint_river(Image& img, std::uint32_t seed, const std::string& name, Mood mood) {
    constexpr int water_top = 184, water_bottom = 236;
    for (int y = water_top; y < water_bottom; ++y) {
        // Row 184 shows row 182 and row 235 shows row 131, so the water mirrors what stands
        // between these rows. Whatever should be reflected must be painted before this function is
        // called; bridge, ships and boats come later and have no reflection.
        const int mirror = 2 * water_top - y - 2;
        for (int x = 0; x < W; ++x) {
            const int wobble = static_cast<int>(2.0f * std::sin(fl(y) * 0.9f + fl(x) * 0.05f));
            // The wobble can point outside the picture at the left and right edges, so the column
            // is clamped before it is read.
            std::uint8_t v = img.at(std::clamp(x + wobble, 0, W - 1), std::max(mirror, 0));
            v = tone(v, -1);
            // The level rises from 0 at the far bank to nearly 1 at the near one, so the
            // reflection is clear far off and gives way to plain water close by.
            if (dither(x, y, fl(y - water_top) / fl(water_bottom - water_top)))
                v = mood == Mood::Night ? c::blue0 : (mood == Mood::Dusk ? c::vio1 : c::blue2);
            img.set(x, y, v);
        }
    }
    img.fill_rect(0, water_top, W, 1, mood == Mood::Day ? c::blue5 : c::red3);
    for (int k = 0; k < 70; ++k) {
        const int x = static_cast<int>(hash32(seed, k, 5) % W),
                  y = water_top + 2 + static_cast<int>(hash32(seed, k, 6) % 48);
        img.fill_rect(x, y, 3 + k % 9, 1, mood == Mood::Day ? c::white : c::gold3);
    }
    // The near bank.
    gradient_v(img, 0, water_bottom, W, H - water_bottom,
               std::array<std::uint8_t, 3>{c::sand1, c::sand0, c::wood1});
    for (int x = 0; x < W; ++x) {
        const int edge = water_bottom + static_cast<int>(2.0f * std::sin(fl(x) / 13.0f));
        for (int y = water_bottom - 2; y < edge; ++y)
            img.set(x, y, c::sand2);
    }
    for (int k = 0; k < 90; ++k) {
        const int x = static_cast<int>(hash32(seed, 120, k) % W);
        // In the middle of the bank two reeds out of three are left out, which keeps the view of
        // the water open there.
        if (x > 160 && x < 320 && k % 3) continue;
        const int h = 8 + static_cast<int>(hash32(seed, 121, k) % 14);
        const int y = water_bottom + 4 + static_cast<int>(hash32(seed, 122, k) % 12);
        line(img, x, y, x + (k % 3) - 1, y - h, k % 2 ? c::leaf1 : c::leaf2);
        if (k % 4 == 0) img.fill_rect(x + (k % 3) - 1, y - h - 3, 2, 4, c::wood1);
    }
    if (name.find("bridge") != std::string::npos) {
        constexpr int deck = 170;
        for (int x = 0; x < W; ++x)
            for (int y = deck; y < water_top + 10; ++y) {
                // The bridge repeats every 120 columns. An arch is 92 wide, which leaves piers of
                // 28 between them.
                const int span = x % 120;
                const float u = (fl(span) - 60.0f) / 46.0f;
                // The width test stands first, so the square root is not taken of a negative
                // number. The opening starts below row 180 in the middle of an arch and comes down
                // to row 194 at its sides, where the drawing of the bridge ends.
                const bool arch =
                    std::fabs(u) < 1.0f &&
                    fl(y) > fl(deck + 10) + fl(water_top - deck) * (1.0f - std::sqrt(1.0f - u * u));
                if (arch) continue;
                const int row = (y - deck) / 6;
                std::uint8_t colour =
                    ((x + row % 2 * 6) % 12 == 0 || (y - deck) % 6 == 0) ? c::stone0 : c::stone1;
                if (y < deck + 3) colour = y == deck ? c::stone3 : c::stone2;
                img.set(x, y, colour);
            }
        for (int x = 0; x < W; x += 8)
            img.fill_rect(x, deck - 6, 3, 6, c::stone2);
        img.fill_rect(0, deck - 7, W, 2, c::stone2);
    }
    if (name.find("coast") != std::string::npos)
        // The enemy's fleet off the estuary: black masts standing like a forest along the far water.
        for (int k = 0; k < 26; ++k) {
            // The masts are 18 columns apart with a shift of up to 11, and their tops lie between
            // rows 118 and 151, so the fleet looks dense but uneven.
            const int x = 8 + k * 18 + static_cast<int>(hash32(seed, 135, k) % 12);
            const int top = 118 + static_cast<int>(hash32(seed, 136, k) % 34);
            img.fill_rect(x, top, 2, water_top - top, c::ink);
            img.fill_rect(x - 6, top + 8, 14, 1, c::ink);
            if (k % 3 == 0) img.fill_rect(x - 4, top + 20, 10, 1, c::ink);
            img.fill_rect(x - 10, water_top - 4, 22, 4, c::ink);  // the hull low on the water
        }
    if (name.find("harbor") != std::string::npos || name.find("coast") != std::string::npos) {
        for (int b = 0; b < 2; ++b) {
            // Two boats, 230 apart, each moved by up to 59 columns. The second lies 8 rows lower
            // and so seems nearer.
            const int bx = 60 + b * 230 + static_cast<int>(hash32(seed, 130, b) % 60), by = 226 + b * 8;
            const Point hull[] = {{fl(bx), fl(by - 10)},
                                  {fl(bx + 70), fl(by - 10)},
                                  {fl(bx + 60), fl(by)},
                                  {fl(bx + 8), fl(by)}};
            polygon(img, hull, c::wood1);
            img.fill_rect(bx + 2, by - 10, 66, 2, c::wood3);
            img.fill_rect(bx + 34, by - 62, 2, 52, c::wood0);
            const Point sail[] = {
                {fl(bx + 37), fl(by - 60)}, {fl(bx + 62), fl(by - 16)}, {fl(bx + 37), fl(by - 16)}};
            polygon(img, sail, c::sand2);
            const Point sail_shade[] = {
                {fl(bx + 37), fl(by - 60)}, {fl(bx + 48), fl(by - 16)}, {fl(bx + 37), fl(by - 16)}};
            polygon(img, sail_shade, c::sand1);
        }
    }
    if (name.find("marsh") != std::string::npos)
        for (int k = 0; k < 40; ++k) {
            const int x = static_cast<int>(hash32(seed, 140, k) % W),
                      y = water_top + 4 + static_cast<int>(hash32(seed, 141, k) % 40);
            for (int r = 0; r < 10; r += 3)
                line(img, x + r, y, x + r - 1, y - 6 - r % 4, c::leaf1);
        }
    // Mist lying low over the water of the marsh and the estuary, thickest at the far shore, in drifting
    // banks.
    if (name.find("marsh") != std::string::npos || name.find("coast") != std::string::npos) {
        const std::uint8_t thin = mood == Mood::Day ? c::grey4 : c::grey2;
        const std::uint8_t thick = mood == Mood::Day ? c::grey5 : c::grey3;
        for (int y = 140; y < water_bottom + 10; ++y)
            for (int x = 0; x < W; ++x) {
                // The mist is thickest at row 180, just above the waterline, and ends 34 rows away
                // on both sides. Coming last, it also veils the ships, boats and reeds.
                const float from_shore = std::fabs(fl(y - water_top + 4)) / 34.0f;
                const float bank =
                    0.55f + 0.45f * std::sin(fl(x) / 41.0f + fl(y) / 11.0f + hash_unit(seed, 142) * 6.0f);
                const float density = std::max(0.0f, 1.0f - from_shore * from_shore) * bank * 0.8f;
                // The thick tone is tried first at about half the density, then the thin one at
                // the full density, so each bank has a pale middle and a looser fringe.
                if (dither(x, y, density * 0.55f))
                    img.set(x, y, thick);
                else if (dither(x, y, density))
                    img.set(x, y, thin);
            }
    }
}

// The gorge of Elm: sheer cliffs on both hands, ledged and lit from the left, a chasm between them with a
// white river far below, and a narrow stone bridge on one arch across; on the right-hand cliff the
// enemy's palisade fort, its torches burning by night.
void elm_gorge(Image& img, std::uint32_t seed, bool night) {
    constexpr int bridge_y = 150;
    // The chasm: the far walls fading into the depth, the river at the bottom.
    for (int y = 120; y < H; ++y)
        for (int x = 120; x < 360; ++x) {
            // t is 0 at the top of the chasm and close to 1 at the bottom, so the far walls sink
            // into ink with depth. The river is drawn over that.
            const float t = fl(y - 120) / fl(H - 120);
            img.set(x, y,
                    ramp_at(std::array<std::uint8_t, 4>{c::stone1, c::stone0, c::grey0, c::ink}, t, x, y));
        }
    for (int y = 236; y < 246; ++y)
        for (int x = 150; x < 330; ++x)
            img.set(x, y,
                    (hash32(seed, static_cast<std::uint32_t>(x / 3), static_cast<std::uint32_t>(y)) % 4)
                        ? c::blue2
                        : c::white);
    // The two cliffs, their inner edges ragged.
    for (int side = 0; side < 2; ++side) {
        for (int y = 96; y < H; ++y) {
            const float wobble =
                6.0f * std::sin(fl(y) / 9.0f + fl(side) * 2.0f) + 3.0f * std::sin(fl(y) / 3.7f + fl(side));
            // The left edge moves from 150 to 180 with depth and the right one from 330 to 300, so
            // the chasm narrows from 180 to 120 on the way down. The waves add at most 9 to either
            // side.
            const float depth = fl(y - 96) / fl(H - 96);
            // The walls lean back a little toward the top.
            const int edge = static_cast<int>(side == 0 ? 150.0f + 30.0f * depth + wobble
                                                        : 330.0f - 30.0f * depth + wobble);
            const int x0 = side == 0 ? 0 : edge, x1 = side == 0 ? edge : W;
            for (int x = x0; x < x1; ++x) {
                const int from_edge = side == 0 ? edge - x : x - edge;
                // The rock is cut into ledges 14 rows high. The first row is the lip and the next
                // two are its shadow; the clefts are limited to the rows below, so that the lips
                // stay whole.
                const int band = (y - 96) % 14;
                std::uint8_t colour = side == 0 ? (from_edge < 18 ? c::stone3 : c::stone2)
                                                : (from_edge < 18 ? c::stone0 : c::stone1);
                if (band == 0) colour = side == 0 ? c::white : c::stone2;  // the lips of the ledges
                if (band == 1 || band == 2) colour = side == 0 ? c::stone1 : c::grey0;
                if (hash32(seed, static_cast<std::uint32_t>(x / 5),
                           static_cast<std::uint32_t>((y - 96) / 14)) %
                            7 ==
                        0 &&
                    band > 2)
                    colour = tone(colour, -1);  // clefts
                // Comes after the other choices, so a dark line two pixels wide follows the edge
                // through lips, shadows and clefts alike.
                if (from_edge < 2) colour = c::ink;
                img.set(x, y, colour);
            }
        }
        // Grass along the tops.
        const int top_x0 = side == 0 ? 0 : 326, top_x1 = side == 0 ? 154 : W;
        img.fill_rect(top_x0, 92, top_x1 - top_x0, 5, c::leaf2);
        img.fill_rect(top_x0, 92, top_x1 - top_x0, 1, c::leaf3);
        for (int x = top_x0; x < top_x1; x += 3)
            img.set(x, 97 + static_cast<int>(hash32(seed, 190, x) % 3), c::leaf1);
    }
    // The stone bridge on one arch, its parapet lit along the top, its shadow on the far wall.
    for (int x = 140; x < 340; ++x) {
        // The columns 140 to 339 reach past the cliffs' edges, which at this height lie around 159
        // and 321. The bridge is drawn after the cliffs, so its ends rest on the rock.
        const float u = (fl(x) - 240.0f) / 100.0f;
        const int soffit = bridge_y + 8 + static_cast<int>(40.0f * (1.0f - u * u));
        for (int y = bridge_y; y < std::min(soffit, bridge_y + 60); ++y) {
            std::uint8_t colour = ((x + ((y - bridge_y) / 4) % 2 * 5) % 10 == 0 || (y - bridge_y) % 4 == 0)
                                      ? c::stone0
                                      : c::stone2;
            if (y < bridge_y + 3) colour = y == bridge_y ? c::white : c::stone3;
            if (y >= soffit - 2) colour = c::ink;
            img.set(x, y, colour);
        }
        if (x % 9 < 3) img.fill_rect(x, bridge_y - 5, 1, 5, c::stone3);  // the parapet's posts
        for (int y = soffit; y < soffit + 6 && soffit < bridge_y + 60; ++y)
            if (dither(x, y, 0.5f)) img.set(x, y, tone(img.at(x, y), -1));
    }
    img.fill_rect(140, bridge_y - 6, 200, 1, c::stone3);
    // The enemy's fort on the right-hand cliff: a palisade with a gate tower.
    for (int x = 350; x < 470; x += 4) {
        // The stakes are 3 wide with a gap of 1, and their tops vary by up to 3 rows. Their feet
        // stand in the strip of grass, which is why the grass is painted first.
        const int top = 70 + static_cast<int>(hash32(seed, 191, x) % 4);
        img.fill_rect(x, top, 3, 24, night ? c::ink : c::wood1);
        img.set(x, top, night ? c::grey0 : c::wood3);
    }
    img.fill_rect(396, 52, 22, 42, night ? c::ink : c::wood0);
    img.fill_rect(394, 50, 26, 3, night ? c::grey0 : c::wood2);
    if (night)
        // Only the fort's torches give light.
        for (int k = 0; k < 4; ++k) {
            // Torches at x = 360, 392, 424 and 456. They lie above row 140, where the night
            // shading of paint_outdoors begins, so they keep their full light.
            const float tx = 360.0f + fl(k) * 32.0f, ty = 66.0f;
            glow(img, tx, ty, 22, 18, 1, 0.7f);
            img.fill_rect(static_cast<int>(tx), static_cast<int>(ty), 1, 6, c::wood1);
            disc(img, tx + 0.5f, ty - 2, 2.5f, c::red3);
            disc(img, tx + 0.5f, ty - 2.5f, 1.2f, c::gold4);
        }
}

// Paints the layers every outdoor scene has, from far to near, and then switches to the foreground
// of the kind. The name is searched again here for extras such as smoke, a flame or the gorge,
// which do not change the kind.
void paint_outdoors(Image& img, Kind kind, std::uint32_t seed, const std::string& name, bool night) {
    // Night wins over dusk. Villages are at dusk otherwise, and the remaining kinds take day or
    // dusk from the lowest bit of the seed.
    const bool dusk = !night && (kind == Kind::Village || (seed & 1) != 0);
    // The gorge of Elm: cliffs on both hands and a stone bridge between them; its night attack comes on a
    // night without a moon.
    const bool gorge = name.find("elm_gorge") != std::string::npos;
    const Mood mood =
        sky(img, seed, night ? Mood::Night : (dusk ? Mood::Dusk : Mood::Day), !(gorge && night));
    // Far ranges fade into the sky's colour; nearer ones take the land's.
    const Ramp3 far = mood == Mood::Night  ? Ramp3{c::blue0, c::vio0, c::vio1}
                      : mood == Mood::Dusk ? Ramp3{c::vio0, c::vio1, c::vio2}
                                           : Ramp3{c::blue2, c::blue3, c::blue4};
    const Ramp3 mid = mood == Mood::Night  ? Ramp3{c::ink, c::blue0, c::vio0}
                      : mood == Mood::Dusk ? Ramp3{c::leaf0, c::vio0, c::vio1}
                                           : Ramp3{c::teal0, c::teal1, c::leaf3};
    // The four ramps are chosen by mood, and the foregrounds take their colours from them. A
    // distant layer gets `far` or `mid` and a close one `green` or `near_green`, so depth stays
    // readable in any light.
    const Ramp3 green = mood == Mood::Night  ? Ramp3{c::ink, c::leaf0, c::teal0}
                        : mood == Mood::Dusk ? Ramp3{c::leaf0, c::leaf1, c::leaf2}
                                             : Ramp3{c::leaf1, c::leaf2, c::leaf3};
    const Ramp3 near_green = mood == Mood::Night  ? Ramp3{c::ink, c::leaf0, c::leaf1}
                             : mood == Mood::Dusk ? Ramp3{c::leaf0, c::leaf1, c::leaf2}
                                                  : Ramp3{c::leaf2, c::leaf3, c::leaf4};
    const bool mountains = kind == Kind::Mountain || kind == Kind::Castle;
    if (mountains) {
        // The far range has its highest possible point at row 40 and snow above row 100. Castles
        // share this range, but just the mountain scenes get snow on the nearer one.
        hills(img, seed + 1, 150, 110, far, 11, 27, 61, true, 100);
        hills(img, seed + 2, 180, 60, mid, 9, 23, 47, kind == Kind::Mountain, 130);
    } else {
        hills(img, seed + 1, 160, 44, far, 11, 27, 61);
        hills(img, seed + 2, 190, 26, mid, 13, 31, 71);
    }
    if (name.find("smoke") != std::string::npos) {  // fires far off beyond the hills
        smoke(img, seed + 300, 120.0f, 160.0f, 110.0f, mood == Mood::Night);
        smoke(img, seed + 301, 170.0f, 164.0f, 80.0f, mood == Mood::Night);
    }
    // Painted after the hills and before the foreground, so the trees and ground of the kind can
    // cover the foot of the crag at row 214.
    if (name.find("flame") != std::string::npos) {
        // A grey crag with a sanctuary on its top, the blue fire rising from it into the sky.
        const Point crag[] = {{150, 214}, {196, 120}, {214, 96}, {236, 92},
                              {252, 104}, {278, 150}, {320, 214}};
        polygon(img, crag, c::grey1);
        const Point lit_face[] = {{150, 214}, {196, 120}, {214, 96}, {226, 94}, {214, 214}};
        polygon(img, lit_face, c::grey2);
        for (int k = 0; k < 9; ++k)  // cracks down the faces
            line(img, 200 + k * 9, 110 + (k % 3) * 6, 192 + k * 11, 200, c::grey0);
        img.fill_rect(212, 72, 30, 22, c::grey0);
        img.fill_rect(208, 68, 38, 4, c::grey2);
        for (int m = 0; m < 38; m += 6)
            img.fill_rect(208 + m, 64, 3, 4, c::grey2);
        img.fill_rect(222, 80, 10, 14, c::ink);
        blue_flame(img, seed + 302, 227.0f, 68.0f, 36.0f, 66.0f);
    }
    switch (kind) {
        case Kind::Town: {
            woods(img, seed + 4, 200, 8.0f, mid, 0.3f, false);
            const HouseLook far_look{mid, std::array<std::uint8_t, 3>{c::red0, c::red0, c::red1}, false,
                                     false, dusk || night};
            for (int k = 0; k < 9; ++k)
                house(img, seed + 200 + static_cast<std::uint32_t>(k), -10 + k * 56, 206, 30, 18, far_look);
            // Darkens the far row of houses a little to push it back. It runs before the near
            // houses are drawn, which keep their full contrast.
            tint_where(img, 0, 160, W, 208, -1, [&](int, int) { return 0.3f; });
            img.fill_rect(0, 206, W, H - 206, c::stone1);
            const std::array<Ramp3, 3> walls = {{{c::sand0, c::sand1, c::sand2},
                                                 {c::stone1, c::stone2, c::stone3},
                                                 {c::wood2, c::wood3, c::wood4}}};
            const std::array<Ramp3, 3> roofs = {{{c::red0, c::red1, c::red2},
                                                 {c::blue0, c::blue1, c::blue2},
                                                 {c::wood0, c::wood1, c::wood2}}};
            for (int k = 0; k < 5; ++k) {
                const HouseLook look{walls[hash32(seed, 210, k) % 3], roofs[hash32(seed, 211, k) % 3], false,
                                     hash32(seed, 212, k) % 2 != 0, dusk || night};
                // The houses are 100 columns apart. The widest front, 65, has a side wall of 32,
                // so at most 97 columns are used and the walls of neighbours do not meet.
                const int w = 50 + static_cast<int>(hash32(seed, 213, k) % 16);
                house(img, seed + 220 + static_cast<std::uint32_t>(k), -8 + k * 100, 236, w,
                      40 + static_cast<int>(hash32(seed, 214, k) % 18), look);
            }
            // A cobbled street.
            for (int y = 236; y < H; ++y) {
                // The stones grow towards the viewer, from 3 rows high and 6 columns wide at the
                // houses to 7 by 13 at the bottom edge.
                const float t = fl(y - 236) / fl(H - 236);
                const int row_h = 3 + static_cast<int>(t * 5.0f);
                for (int x = 0; x < W; ++x) {
                    const int row = (y - 236) / row_h;
                    const int cw = 6 + static_cast<int>(t * 8.0f);
                    // Moves each row by half a stone against the last, so the joints do not line
                    // up; the hash for the stone's colour uses the same shifted column.
                    const int in = (x + row * cw / 2) % cw;
                    std::uint8_t colour = hash32(seed, static_cast<std::uint32_t>((x + row * cw / 2) / cw),
                                                 static_cast<std::uint32_t>(row)) %
                                                  3
                                              ? c::stone1
                                              : c::stone2;
                    if (in == 0 || (y - 236) % row_h == 0)
                        colour = c::stone0;
                    else if (in == 1)
                        colour = c::stone2;
                    img.set(x, y, colour);
                }
            }
            tint_where(img, 0, 236, W, 242, -1, [](int, int) { return 0.7f; });
            break;
        }
        case Kind::Village: {
            woods(img, seed + 4, 212, 12.0f, green, 0.25f, true);
            // Furrowed fields in perspective.
            for (int y = 214; y < H; ++y) {
                const float t = fl(y - 214) / fl(H - 214);
                for (int x = 0; x < W; ++x) {
                    // The divisor grows towards the viewer, so the furrows spread out from column
                    // 240: a furrow is 2.8 pixels wide at row 214 and about 16 at the bottom.
                    // Column numbers can be negative, hence the test for unequal to zero.
                    const float u = (fl(x) - 240.0f) / (0.2f + t);
                    const bool furrow = static_cast<int>(std::floor(u / 14.0f)) % 2 != 0;
                    std::uint8_t colour = furrow ? c::wood1 : c::wood2;
                    // Only the strip from 170 to 330 stays ploughed earth; the land on both sides
                    // is overpainted as ripe grain.
                    if (x < 170 || x > 330) colour = dither(x, y, 0.5f + 0.4f * t) ? c::gold1 : c::gold2;
                    if (dither(x, y, 0.15f)) colour = tone(colour, -1);
                    img.set(x, y, colour);
                }
            }
            for (int k = 0; k < 4; ++k) {
                // The windows are lit in each case, which fits because a village is painted at
                // dusk or at night and not by day.
                const HouseLook look{std::array<std::uint8_t, 3>{c::wood2, c::wood3, c::wood4},
                                     std::array<std::uint8_t, 3>{c::gold0, c::gold1, c::gold2}, true, true,
                                     true};
                house(img, seed + 230 + static_cast<std::uint32_t>(k), 24 + k * 118, 232 + (k % 2) * 6, 46,
                      26, look);
            }
            for (int x = 0; x < W; x += 9) {  // a fence
                img.fill_rect(x, 248, 2, 12, c::wood1);
                img.set(x, 248, c::wood3);
            }
            img.fill_rect(0, 251, W, 2, c::wood2);
            img.fill_rect(0, 256, W, 1, c::wood1);
            for (int k = 0; k < 3; ++k) {  // haystacks
                const float hx = 190.0f + fl(k) * 44.0f, hy = 244.0f;
                lit_disc(img, hx, hy, 8, std::array<std::uint8_t, 3>{c::gold0, c::gold1, c::gold3});
                img.fill_rect(static_cast<int>(hx) - 8, static_cast<int>(hy), 17, 4, c::gold1);
            }
            break;
        }
        case Kind::Castle:
            paint_castle(img, seed, dusk || night);
            break;
        case Kind::River:
            // The wood's base is row 184, where the water begins. paint_river then covers the fill
            // below it and mirrors the trees.
            woods(img, seed + 4, 184, 7.0f, mid, 0.4f, false);
            if (name.find("burning") != std::string::npos) {
                // A village of thatched roofs on the far bank, smoke rising over them.
                const HouseLook look{std::array<std::uint8_t, 3>{c::wood1, c::wood2, c::wood3},
                                     std::array<std::uint8_t, 3>{c::gold0, c::gold1, c::gold2}, true, true,
                                     false};
                // The village is drawn before paint_river so that houses, flames and smoke appear
                // in the water. A house with its side wall is 33 wide on a pitch of 36.
                for (int k = 0; k < 6; ++k)
                    house(img, seed + 240 + static_cast<std::uint32_t>(k), 150 + k * 36, 184 - (k % 2) * 3,
                          22, 13, look);
                flames(img, seed + 250, 186, 166, 16);
                flames(img, seed + 251, 294, 163, 14);
                smoke(img, seed + 252, 194, 160, 120, false);
                smoke(img, seed + 253, 300, 157, 100, false);
                smoke(img, seed + 254, 246, 166, 70, false);
            }
            paint_river(img, seed, name, mood);
            break;
        case Kind::Mountain: {
            // The gorge brings its own ground and leaves the switch here, so the fir woods, the
            // meadow and the boulders are not painted over it.
            if (gorge) {
                elm_gorge(img, seed, night);
                break;
            }
            woods(img, seed + 6, 214, 9.0f, green, 0.9f, false);
            meadow(img, seed + 7, 226, near_green);
            for (int k = 0; k < 6; ++k) {  // boulders
                const float bx = fl(static_cast<int>(hash32(seed, 150, k) % W)),
                            by = 236.0f + fl(static_cast<int>(hash32(seed, 151, k) % 30));
                const float r = 5.0f + fl(static_cast<int>(hash32(seed, 152, k) % 8));
                // The shadow goes down before the stone and is moved to the right and down, in
                // keeping with the light from the upper left.
                ellipse(img, bx + 2, by + r * 0.4f, r * 1.1f, r * 0.4f, c::leaf0);
                lit_disc(img, bx, by, r, std::array<std::uint8_t, 3>{c::stone0, c::stone1, c::stone2});
            }
            break;
        }
        case Kind::Forest: {
            // Three woods, each 20 rows lower and with larger trees than the one before. The fill
            // at the end of each call hides the feet of the trees behind, so they have to run from
            // far to near.
            woods(img, seed + 2, 186, 11.0f, mid, 0.5f, false);
            woods(img, seed + 3, 206, 16.0f, green, 0.4f, true);
            woods(img, seed + 4, 226, 22.0f, Ramp3{green[0], green[1], near_green[1]}, 0.3f, true);
            meadow(img, seed + 9, 230, near_green, c::gold3);
            road(img, seed, 230, 250.0f, 230.0f, std::array<std::uint8_t, 3>{c::wood1, c::wood2, c::wood3});
            // Light falling between the trees.
            for (int k = 0; k < 3; ++k) {
                // The shafts are tinted onto the finished woods and ground, but before the framing
                // trunks and the canopy, which therefore stay dark.
                const float sx = 80.0f + fl(k) * 150.0f + fl(static_cast<int>(hash32(seed, 160, k) % 40));
                const Point shaft[] = {{sx, 0}, {sx + 24, 0}, {sx + 70, 240}, {sx + 34, 240}};
                tint_polygon(img, shaft, 1, 0.3f);
            }
            // Big trunks framing the view, crowns over the top.
            const Ramp3 dark =
                mood == Mood::Night ? Ramp3{c::ink, c::ink, c::leaf0} : Ramp3{c::ink, c::leaf0, c::leaf1};
            for (int side = 0; side < 2; ++side) {
                const int tx = side ? W - 44 : 16;
                cylinder(img, tx, 0, 26, H - 6, std::array<std::uint8_t, 3>{c::ink, c::wood0, c::wood1});
                // The step from one mark in the bark to the next is 9 to 15 rows and is hashed
                // from the row, so both trunks carry the marks at the same heights.
                for (int y = 20; y < H; y += 9 + static_cast<int>(hash32(seed, 170, y) % 7))
                    line(img, tx + 4, y, tx + 18, y + 2, c::ink);
                img.fill_rect(tx - 6, H - 8, 38, 8, c::ink);
            }
            // The canopy overhead, hanging lower at the sides.
            for (int x = -20; x < W + 20; x += 18) {
                const float r = 16.0f + 12.0f * hash_unit(seed, 180, x);
                // dip is 0 in the middle and 1 at the sides. Squared, it leaves the middle of the
                // canopy high and lowers the crowns at the edges by 40 rows.
                const float dip = std::fabs(fl(x) - fl(W) / 2.0f) / (fl(W) / 2.0f);
                lit_disc(img, fl(x), -6.0f + dip * dip * 40.0f + 6.0f * hash_unit(seed, 181, x), r, dark);
            }
            // A second row of wide crowns, 44 across on a pitch of 30, closes the gaps that the
            // uneven first row may leave at the top.
            for (int x = -20; x < W + 20; x += 30)
                lit_disc(img, fl(x), -12.0f, 22, dark);
            break;
        }
        default:  // fields and roads
            woods(img, seed + 8, 210, 9.0f, green, 0.3f, true);
            meadow(img, seed + 10, 214, near_green, mood == Mood::Night ? c::clear : c::gold3);
            road(img, seed, 214, 260.0f, 180.0f, std::array<std::uint8_t, 3>{c::sand0, c::sand1, c::sand2});
            // The second bit of the seed puts the single tree left or right. The lowest bit is
            // already taken by dusk, so side and light vary independently.
            leafy_tree(img, seed + 11, (seed & 2) ? 70.0f : 410.0f, 252.0f, 26.0f, green, true);
            break;
    }
    // By night the land in front lies in shadow under the moonlit sky.
    if (night) tint_where(img, 0, 140, W, H, -1, [](int, int y) { return 0.35f + fl(y - 140) / 300.0f; });
}

// A night outside: moonlit hills, dark trees and a path pale in the moonlight.
void paint_night(Image& img, std::uint32_t seed) {
    // Reached by names in which "night" is the first word of the table to match. Other names with
    // "night" keep their own kind and get the night flag instead.
    sky(img, seed, Mood::Night);
    hills(img, seed + 3, 175, 50, std::array<std::uint8_t, 3>{c::vio0, c::vio0, c::vio1}, 11, 27, 61);
    hills(img, seed + 5, 210, 28, std::array<std::uint8_t, 3>{c::ink, c::grey0, c::vio0}, 13, 31, 71);
    woods(img, seed + 6, 222, 12.0f, std::array<std::uint8_t, 3>{c::ink, c::ink, c::grey0}, 0.6f, false);
    road(img, seed, 222, 240.0f, 260.0f, std::array<std::uint8_t, 3>{c::ink, c::grey0, c::vio0});
}

// Hands the scene to its painter. Plain, Map, Night and Camp take no notice of the night flag; the
// halls and the outdoor scenes do. A new Kind without a case here ends up in paint_outdoors.
void paint(Image& img, Kind kind, std::uint32_t seed, const std::string& name, bool night) {
    switch (kind) {
        case Kind::Plain:
            img.fill_rect(0, 0, W, H, c::ink);
            return;
        case Kind::Map:
            paint_map(img, seed);
            return;
        case Kind::Night:
            paint_night(img, seed);
            return;
        case Kind::Camp:
            paint_camp(img, seed, name.find("burning") != std::string::npos);
            return;
        case Kind::Hall:
        case Kind::Palace:
            paint_hall(img, seed, kind == Kind::Palace, name.find("library") != std::string::npos, night,
                       name.find("altar") != std::string::npos);
            return;
        default:
            paint_outdoors(img, kind, seed, name, night);
            return;
    }
}

// The whole name is hashed to the seed, so two names with the same words still differ, and
// renaming a scene changes its picture. Night is read apart from the kind: "castle_night" is a
// Castle with the flag set.
Image background(const std::string& name) {
    Image img(W, H);
    paint(img, kind_of(name), hash_text(name), name, name.find("night") != std::string::npos);
    return img;
}

Image title() {
    Image img(W, H);
    // Dawn over the heights: a long sky, a fortress on a crag at the right, a dark valley for the menu.
    gradient_v(img, 0, 0, W, 190,
               std::array<std::uint8_t, 7>{c::ink, c::blue0, c::vio0, c::vio1, c::red1, c::red3, c::gold3});
    stars(img, 7, 50, 60);
    // The sun stands before the ridges in the order of painting, so the hills cut off its lower
    // part. The seeds here are plain numbers; the title picture does not depend on any name.
    disc(img, 236, 166, 30, c::gold3);
    disc(img, 236, 166, 22, c::gold4);
    ridge(img, 31, 175, 70, c::vio0, 11, 27, 61);
    ridge(img, 37, 200, 45, c::ink, 13, 33, 71);
    // The crag and the fortress with its banners, low at the right so that the logo above has the sky.
    constexpr int dx = 8;
    constexpr int dy = 84;
    const Point crag[] = {{300 + dx, 270},
                          {340 + dx, 150 + dy},
                          {372 + dx, 120 + dy},
                          {440 + dx, 116 + dy},
                          {470 + dx, 150 + dy},
                          {480, 200 + dy},
                          {480, 270}};
    polygon(img, crag, c::ink);
    img.fill_rect(356 + dx, 76 + dy, 100, 46, c::ink);
    for (int x = 356; x < 456; x += 10)
        img.fill_rect(x + dx, 70 + dy, 6, 6, c::ink);
    img.fill_rect(396 + dx, 36 + dy, 26, 44, c::ink);
    for (int x = 396; x < 422; x += 8)
        img.fill_rect(x + dx, 30 + dy, 5, 6, c::ink);
    for (int k = 0; k < 5; ++k)
        img.fill_rect(362 + dx + k * 20, 88 + dy, 3, 5, c::gold3);
    img.fill_rect(407 + dx, 50 + dy, 4, 6, c::gold4);
    for (int fx : {360, 408, 452}) {
        // The middle pole is 30 taller than the others: it ends at row 94 and they end at 124.
        // `top` works out the same rows again for the flags, so the two expressions must agree.
        line(img, fx + dx, 70 + dy, fx + dx, 40 + dy + (fx == 408 ? -30 : 0), c::ink);
        const int top = (fx == 408 ? 10 : 40) + dy;
        img.fill_rect(fx + dx + 1, top, 14, 8, c::blue2);
        img.fill_rect(fx + dx + 1, top, 14, 2, c::blue3);
    }
    // Drawn over the foot of the crag and the ridges, so the lowest 50 rows become one calm dark
    // band.
    gradient_v(img, 0, 220, W, 50, std::array<std::uint8_t, 3>{c::ink, c::grey0, c::ink});
    // Mist across the valley.
    for (int y = 196; y < 222; ++y)
        for (int x = 0; x < 330; ++x)
            if (img.at(x, y) == c::ink &&
                dither(
                    x, y,
                    0.25f * std::sin(static_cast<float>(x) / 40.0f + static_cast<float>(y) / 7.0f) + 0.15f))
                img.set(x, y, c::vio0);
    return img;
}

}  // namespace

// Gives one file for each name in needs.backgrounds, in that order; an empty list gives no files.
std::vector<MediaFile> make_backgrounds(const PackNeeds& needs) {
    std::vector<MediaFile> files;
    for (const std::string& name : needs.backgrounds)
        files.push_back(picture_file(fmt::format("gfx/bg/{}.png", name), background(name)));
    return files;
}

// Paints the complete background again and cuts a piece from the middle of its lower edge: 240 x
// 160 starts at (120, 110). The width may be at most 480 and the height 270, or the corner would
// turn negative. Callers that need several cuts of one scene pay for a full painting each time.
Image scene_cut(const std::string& name, int width, int height) {
    return background(name).crop((W - width) / 2, H - height, width, height);
}

std::vector<MediaFile> make_title() {
    return {picture_file("gfx/ui/title.png", title()),
            picture_file("gfx/ui/logo.png", logo("VARDENHOLM", "ASCENDANT"))};
}

std::vector<MediaFile> make_pictures(const PackNeeds& needs) {
    // The parts are joined in the order of the list below, and the whole list is built before the
    // loop starts. Elements of such a list are constant, so `part` is a copy, and its files can
    // then be moved out of it.
    std::vector<MediaFile> files;
    for (auto part : {make_title(), make_icons(needs), make_flags(), make_tiles(), make_units(),
                      make_effects(needs), make_duel(needs), make_portraits(needs), make_backgrounds(needs)})
        for (MediaFile& f : part)
            files.push_back(std::move(f));
    return files;
}

}  // namespace kestrel::media
