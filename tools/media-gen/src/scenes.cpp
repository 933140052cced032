#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "media.hpp"

// Full-screen pictures of 480 x 270: the drama backgrounds and the title picture. Each is a few painted
// layers (sky, far hills, near ground, buildings) in the shared palette, dithered where colours blend.

namespace kestrel::media {
namespace {

constexpr int W = 480, H = 270;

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
    return Kind::Field;
}

struct Sky {
    std::vector<std::uint8_t> ramp;  // top to horizon
    bool dusk = false;
};

// A layer of hills; with a snow colour, the parts above the snow line are capped with it.
void ridge(Image& img, std::uint32_t seed, int base, int amp, std::uint8_t colour, float d1, float d2,
           float d3, std::uint8_t snow = c::clear, int snow_line = 0) {
    const float p0 = hash_unit(seed) * 6.283f, p1 = hash_unit(seed + 2) * 6.283f,
                p2 = hash_unit(seed + 1) * 6.283f;
    for (int x = 0; x < W; ++x) {
        const float fx = static_cast<float>(x);
        const float y =
            static_cast<float>(base) -
            static_cast<float>(amp) * (0.55f * std::fabs(std::sin(p0 + fx / d3)) +
                                       0.3f * std::sin(fx / d2 + p2) + 0.15f * std::sin(fx / d1 + p1));
        for (int yy = std::max(0, static_cast<int>(y)); yy < H; ++yy) {
            const bool capped = snow != c::clear && yy < snow_line && yy < static_cast<int>(y) + 10 &&
                                dither(x, yy, static_cast<float>(snow_line - yy) / 12.0f);
            img.set(x, yy, capped ? snow : colour);
        }
    }
}

void stars(Image& img, std::uint32_t seed, int count, int below) {
    for (int k = 0; k < count; ++k) {
        const int x = static_cast<int>(hash32(seed, k) % W), y = static_cast<int>(hash32(seed, k, 1) % below);
        img.set(x, y, k % 5 == 0 ? c::white : c::grey4);
    }
}

void tree_line(Image& img, std::uint32_t seed, int base, std::uint8_t colour, int size) {
    for (int x = 0; x < W; x += size) {
        const float r = static_cast<float>(size) * (0.6f + 0.5f * hash_unit(seed, x));
        disc(img, static_cast<float>(x), static_cast<float>(base) - r * 0.6f, r, colour);
    }
    img.fill_rect(0, base, W, H - base, colour);
}

void house(Image& img, int x, int base, int w, int h, std::uint8_t wall, std::uint8_t roof, bool lit) {
    img.fill_rect(x, base - h, w, h, wall);
    const Point r[] = {{static_cast<float>(x - 4), static_cast<float>(base - h + 1)},
                       {static_cast<float>(x + w / 2), static_cast<float>(base - h - w / 3)},
                       {static_cast<float>(x + w + 4), static_cast<float>(base - h + 1)}};
    polygon(img, r, roof);
    for (int wx = x + 4; wx + 4 < x + w; wx += 10)
        img.fill_rect(wx, base - h + 6, 4, 5, lit ? c::gold3 : c::ink);
    img.fill_rect(x + w / 2 - 3, base - 10, 6, 10, c::wood0);
}

void tent(Image& img, int x, int base, int w, std::uint8_t cloth, std::uint8_t shade) {
    const Point t[] = {{static_cast<float>(x), static_cast<float>(base)},
                       {static_cast<float>(x + w / 2), static_cast<float>(base - w * 2 / 3)},
                       {static_cast<float>(x + w), static_cast<float>(base)}};
    polygon(img, t, cloth);
    const Point s[] = {{static_cast<float>(x + w / 2), static_cast<float>(base - w * 2 / 3)},
                       {static_cast<float>(x + w), static_cast<float>(base)},
                       {static_cast<float>(x + w / 2), static_cast<float>(base)}};
    polygon(img, s, shade);
    const Point door[] = {{static_cast<float>(x + w / 2 - 5), static_cast<float>(base)},
                          {static_cast<float>(x + w / 2), static_cast<float>(base - w / 4)},
                          {static_cast<float>(x + w / 2 + 5), static_cast<float>(base)}};
    polygon(img, door, c::ink);
}

void campfire(Image& img, int x, int base) {
    for (int r = 40; r > 0; r -= 8)
        for (int yy = -r; yy <= r / 3; ++yy)
            for (int xx = -r; xx <= r; ++xx)
                if (xx * xx + yy * yy * 9 <= r * r && dither(x + xx, base + yy, 0.35f))
                    img.set(x + xx, base + yy, c::wood2);
    const Point f[] = {{static_cast<float>(x - 8), static_cast<float>(base)},
                       {static_cast<float>(x), static_cast<float>(base - 22)},
                       {static_cast<float>(x + 8), static_cast<float>(base)}};
    polygon(img, f, c::red2);
    const Point g[] = {{static_cast<float>(x - 4), static_cast<float>(base)},
                       {static_cast<float>(x), static_cast<float>(base - 12)},
                       {static_cast<float>(x + 4), static_cast<float>(base)}};
    polygon(img, g, c::gold3);
    line(img, x - 10, base + 2, x + 10, base - 1, c::wood1);
    line(img, x - 10, base - 1, x + 10, base + 2, c::wood1);
}

void castle_wall(Image& img, int base, int top, std::uint8_t stone, std::uint8_t dark, std::uint8_t light,
                 std::uint32_t seed) {
    img.fill_rect(0, top, W, base - top, stone);
    for (int y = top + 6; y < base; y += 8)
        img.fill_rect(0, y, W, 1, dark);
    for (int y = top; y < base; y += 8)
        for (int x = ((y - top) / 8) % 2 * 8; x < W; x += 16)
            img.fill_rect(x, y, 1, 7, dark);
    for (int x = 0; x < W; x += 20)
        img.fill_rect(x, top - 8, 12, 8, stone);
    img.fill_rect(0, top, W, 1, light);
    // Towers.
    const int shift = static_cast<int>(hash32(seed, 50) % 60);
    for (int tx : {10 + shift, 170 + shift, 330 + shift}) {
        img.fill_rect(tx, top - 40, 50, 40 + (base - top), stone);
        for (int x = tx; x < tx + 50; x += 12)
            img.fill_rect(x, top - 48, 8, 8, stone);
        img.fill_rect(tx + 20, top - 28, 8, 14, c::ink);
        img.fill_rect(tx, top - 40, 2, 40 + (base - top), light);
    }
}

void pillars(Image& img, std::uint8_t stone, std::uint8_t light, std::uint8_t dark) {
    for (int x : {36, 132, W - 150, W - 54}) {
        img.fill_rect(x, 0, 22, 200, stone);
        img.fill_rect(x, 0, 3, 200, light);
        img.fill_rect(x + 18, 0, 4, 200, dark);
        img.fill_rect(x - 4, 190, 30, 10, dark);
    }
    img.fill_rect(0, 14, W, 12, dark);
}

void lantern(Image& img, int x, int y) {
    for (int r = 30; r > 6; r -= 8)
        for (int yy = -r; yy <= r; ++yy)
            for (int xx = -r; xx <= r; ++xx)
                if (xx * xx + yy * yy <= r * r && dither(x + xx, y + yy, 0.15f))
                    img.set(x + xx, y + yy, c::gold1);
    img.fill_rect(x - 5, y - 7, 10, 14, c::red2);
    img.fill_rect(x - 3, y - 5, 6, 10, c::gold3);
    img.fill_rect(x, y - 20, 1, 13, c::ink);
}

// A drawn map of the land: parchment, a coast, hills, a river, roads and towns.
void paint_map(Image& img, std::uint32_t seed) {
    gradient_v(img, 0, 0, W, H, std::array<std::uint8_t, 3>{c::sand2, c::sand1, c::sand2});
    Image sea(W, H);
    for (int y = 0; y < H; ++y) {
        const float fy = static_cast<float>(y);
        const int coast = 90 + static_cast<int>(30.0f * std::sin(fy / 23.0f + hash_unit(seed) * 6.0f) +
                                                12.0f * std::sin(fy / 7.0f));
        sea.fill_rect(0, y, coast, 1, c::blue3);
    }
    img.blit(sea, 0, 0);
    outline(img, c::blue1);
    for (int k = 0; k < 14; ++k) {
        const int x = 200 + static_cast<int>(hash32(seed, k) % 250),
                  y = 30 + static_cast<int>(hash32(seed, k, 1) % 120);
        const Point hill[] = {{static_cast<float>(x - 9), static_cast<float>(y + 6)},
                              {static_cast<float>(x), static_cast<float>(y - 6)},
                              {static_cast<float>(x + 9), static_cast<float>(y + 6)}};
        polygon(img, hill, c::wood2);
        line(img, x, y - 6, x + 9, y + 6, c::wood1);
    }
    int rx = 330, ry = 0;
    while (ry < H) {
        img.fill_rect(rx, ry, 3, 1, c::blue2);
        ry += 1;
        rx += static_cast<int>(hash32(seed, 9, static_cast<std::uint32_t>(ry / 6)) % 3) - 1;
    }
    const int towns[][2] = {{150, 200}, {250, 170}, {360, 210}, {420, 90}, {180, 60}};
    for (std::size_t k = 0; k + 1 < std::size(towns); ++k)
        for (int t = 0; t < 40; t += 2) {
            const int x = towns[k][0] + (towns[k + 1][0] - towns[k][0]) * t / 40;
            const int y = towns[k][1] + (towns[k + 1][1] - towns[k][1]) * t / 40;
            img.set(x, y, c::red1);
        }
    for (const auto& t : towns) {
        img.fill_rect(t[0] - 3, t[1] - 3, 7, 7, c::red1);
        img.fill_rect(t[0] - 2, t[1] - 2, 5, 5, c::red3);
    }
    for (int x = 0; x < W; ++x) {
        img.set(x, 0, c::wood1);
        img.set(x, H - 1, c::wood1);
        img.set(x, 3, c::wood1);
        img.set(x, H - 4, c::wood1);
    }
    for (int y = 0; y < H; ++y) {
        img.set(0, y, c::wood1);
        img.set(W - 1, y, c::wood1);
        img.set(3, y, c::wood1);
        img.set(W - 4, y, c::wood1);
    }
}

void paint(Image& img, Kind kind, std::uint32_t seed, bool night) {
    switch (kind) {
        case Kind::Plain:
            img.fill_rect(0, 0, W, H, c::ink);
            return;
        case Kind::Map:
            paint_map(img, seed);
            return;
        case Kind::Night:
        case Kind::Camp: {
            gradient_v(img, 0, 0, W, 180, std::array<std::uint8_t, 4>{c::ink, c::blue0, c::vio0, c::vio1});
            stars(img, seed, 140, 150);
            disc(img, 380, 50, 14, c::sand2);
            disc(img, 386, 46, 12, c::blue0);  // a crescent
            ridge(img, seed + 3, 175, 50, c::vio0, 11, 27, 61);
            ridge(img, seed + 5, 215, 30, c::grey0, 13, 31, 71);
            img.fill_rect(0, 215, W, H - 215, c::ink);
            if (kind == Kind::Camp) {
                // Tents of this camp's own number, sizes and cloth around one fire.
                const std::uint8_t cloths[][2] = {{c::sand0, c::wood1},
                                                  {c::wood2, c::wood1},
                                                  {c::red1, c::red0},
                                                  {c::blue1, c::blue0},
                                                  {c::leaf1, c::leaf0}};
                const int count = 2 + static_cast<int>(hash32(seed, 30) % 3);
                const int fire_x = 140 + static_cast<int>(hash32(seed, 31) % 200);
                for (int k = 0; k < count; ++k) {
                    const int w = 60 + static_cast<int>(hash32(seed, 32, k) % 50);
                    const int x = k * (W / count) + static_cast<int>(hash32(seed, 33, k) % 40);
                    const int base = 212 + static_cast<int>(hash32(seed, 34, k) % 26);
                    if (x + w > fire_x - 20 && x < fire_x + 20) continue;
                    const auto& cloth = cloths[hash32(seed, 35, k) % 5];
                    tent(img, x, base, w, cloth[0], cloth[1]);
                    if (hash32(seed, 36, k) % 2) {
                        line(img, x + w / 2, base - w * 2 / 3, x + w / 2, base - w * 2 / 3 - 14, c::wood1);
                        img.fill_rect(x + w / 2 + 1, base - w * 2 / 3 - 14, 8, 5, cloth[0]);
                    }
                }
                campfire(img, fire_x, 248);
            }
            return;
        }
        case Kind::Hall:
        case Kind::Palace: {
            const bool palace = kind == Kind::Palace;
            gradient_v(img, 0, 0, W, 190,
                       palace ? std::array<std::uint8_t, 4>{c::red0, c::red1, c::red0, c::ink}
                              : std::array<std::uint8_t, 4>{c::stone0, c::stone1, c::stone0, c::ink});
            gradient_v(img, 0, 190, W, H - 190, std::array<std::uint8_t, 3>{c::wood1, c::wood0, c::ink});
            for (int x = -200; x < W + 200; x += 40)
                line(img, W / 2 + (x - W / 2) / 4, 190, x, H, c::wood0);
            const bool wooden = !palace && hash32(seed, 40) % 2;
            pillars(img, palace ? c::red1 : (wooden ? c::wood1 : c::stone1),
                    palace ? c::red2 : (wooden ? c::wood2 : c::stone2),
                    palace ? c::red0 : (wooden ? c::wood0 : c::stone0));
            lantern(img, 84, 70);
            lantern(img, W - 102, 70);
            if (!palace) {
                // Hangings between the middle pillars, or shelves of books in a library.
                if (hash32(seed, 41) % 3 == 0 || seed == hash_text("telheim_library")) {
                    for (int y = 60; y < 180; y += 24) {
                        img.fill_rect(160, y, 160, 3, c::wood1);
                        for (int x = 162; x < 318; x += 4)
                            img.fill_rect(x, y - 12 + static_cast<int>(hash32(seed, x, y) % 4), 3,
                                          12 - static_cast<int>(hash32(seed, x, y) % 4),
                                          hash32(seed, x) % 3 ? c::red1 : c::teal0);
                    }
                } else {
                    const std::uint8_t banner = (hash32(seed, 42) % 2) ? c::blue1 : c::leaf1;
                    img.fill_rect(200, 30, 80, 120, banner);
                    const Point tail[] = {{200, 150}, {240, 170}, {280, 150}};
                    polygon(img, tail, banner);
                    disc(img, 240, 86, 16, c::gold2);
                    disc(img, 240, 86, 10, banner);
                }
            }
            if (palace) {
                // The dais and a throne under a gold canopy.
                img.fill_rect(170, 176, 140, 14, c::stone1);
                img.fill_rect(190, 166, 100, 10, c::stone2);
                img.fill_rect(216, 110, 48, 56, c::gold1);
                img.fill_rect(222, 116, 36, 40, c::red1);
                img.fill_rect(206, 96, 68, 10, c::gold2);
            }
            return;
        }
        default:
            break;
    }
    // Outdoor scenes: a day, dusk or night sky, far ridges and a near ground.
    const bool dusk = kind == Kind::Village || (seed & 1) != 0;
    img.fill_rect(0, 0, W, H, night ? c::vio1 : (dusk ? c::gold3 : c::blue5));
    if (night) {
        gradient_v(img, 0, 0, W, 170, std::array<std::uint8_t, 4>{c::ink, c::blue0, c::vio0, c::vio1});
        stars(img, seed, 120, 140);
        disc(img, 90, 46, 10, c::sand2);
    } else if (dusk)
        gradient_v(img, 0, 0, W, 170,
                   std::array<std::uint8_t, 5>{c::blue1, c::vio1, c::vio2, c::red3, c::gold3});
    else
        gradient_v(img, 0, 0, W, 170, std::array<std::uint8_t, 4>{c::blue2, c::blue3, c::blue4, c::blue5});
    for (int k = 0; k < 4; ++k) {
        const float cx = static_cast<float>(hash32(seed, k) % W),
                    cy = 30.0f + static_cast<float>(hash32(seed, k, 2) % 60);
        ellipse(img, cx, cy, 30, 6, dusk ? c::red4 : c::white);
        ellipse(img, cx + 16, cy - 4, 18, 6, dusk ? c::gold4 : c::white);
    }
    const bool mountains = kind == Kind::Mountain || kind == Kind::Castle;
    ridge(img, seed + 1, mountains ? 150 : 165, mountains ? 110 : 50, dusk ? c::vio1 : c::blue2, 11, 27, 61);
    ridge(img, seed + 1, mountains ? 160 : 172, mountains ? 100 : 45, dusk ? c::vio1 : c::blue2, 11, 27, 61,
          mountains ? c::white : c::clear, 95);
    ridge(img, seed + 17, 205, 40, dusk ? c::leaf0 : c::leaf1, 11, 27, 61);
    gradient_v(img, 0, 215, W, H - 215, std::array<std::uint8_t, 3>{c::leaf2, c::leaf1, c::leaf0});
    switch (kind) {
        case Kind::Town:
            for (int k = 0; k < 6; ++k)
                house(img, 10 + k * 80, 232 + (k % 2) * 6, 56, 36 + (k % 3) * 8, c::sand2,
                      k % 2 ? c::red1 : c::blue1, dusk);
            img.fill_rect(0, 238, W, H - 238, c::stone1);
            for (int x = 0; x < W; x += 12)
                img.fill_rect(x, 250 + (x / 12) % 2 * 8, 10, 1, c::stone0);
            break;
        case Kind::Village:
            tree_line(img, seed + 4, 214, c::leaf0, 18);
            for (int k = 0; k < 4; ++k)
                house(img, 40 + k * 115, 236, 48, 26, c::wood3, c::gold1, true);
            gradient_v(img, 0, 236, W, H - 236, std::array<std::uint8_t, 2>{c::leaf1, c::leaf0});
            break;
        case Kind::Castle:
            castle_wall(img, 240, 150 + static_cast<int>(hash32(seed, 51) % 30), c::stone1, c::stone0,
                        c::stone2, seed);
            break;
        case Kind::River: {
            gradient_v(img, 0, 214, W, 40, std::array<std::uint8_t, 3>{c::blue3, c::blue2, c::blue1});
            for (int k = 0; k < 40; ++k) {
                const int x = static_cast<int>(hash32(seed, k, 5) % W),
                          y = 216 + static_cast<int>(hash32(seed, k, 6) % 36);
                img.fill_rect(x, y, 6 + k % 5, 1, c::blue4);
            }
            img.fill_rect(0, 254, W, H - 254, c::sand1);
            break;
        }
        case Kind::Mountain:
            tree_line(img, seed + 6, 228, c::leaf0, 10);
            break;
        case Kind::Forest:
            tree_line(img, seed + 2, 190, c::leaf1, 22);
            tree_line(img, seed + 3, 215, c::leaf0, 16);
            gradient_v(img, 0, 236, W, H - 236, std::array<std::uint8_t, 2>{c::wood2, c::wood1});
            tree_line(img, seed + 5, 262, c::leaf0, 26);
            break;
        default:
            tree_line(img, seed + 8, 226, c::leaf0, 14);
            break;
    }
}

Image background(const std::string& name) {
    Image img(W, H);
    paint(img, kind_of(name), hash_text(name), name.find("night") != std::string::npos);
    return img;
}

Image title() {
    Image img(W, H);
    // Dawn over the heights: a long sky, a fortress on a crag at the right, a dark valley for the menu.
    gradient_v(img, 0, 0, W, 190,
               std::array<std::uint8_t, 7>{c::ink, c::blue0, c::vio0, c::vio1, c::red1, c::red3, c::gold3});
    stars(img, 7, 50, 60);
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
        line(img, fx + dx, 70 + dy, fx + dx, 40 + dy + (fx == 408 ? -30 : 0), c::ink);
        const int top = (fx == 408 ? 10 : 40) + dy;
        img.fill_rect(fx + dx + 1, top, 14, 8, c::blue2);
        img.fill_rect(fx + dx + 1, top, 14, 2, c::blue3);
    }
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

std::vector<MediaFile> make_backgrounds(const PackNeeds& needs) {
    std::vector<MediaFile> files;
    for (const std::string& name : needs.backgrounds)
        files.push_back(picture_file(fmt::format("gfx/bg/{}.png", name), background(name)));
    return files;
}

Image scene_cut(const std::string& name, int width, int height) {
    return background(name).crop((W - width) / 2, H - height, width, height);
}

std::vector<MediaFile> make_title() {
    return {picture_file("gfx/ui/title.png", title()),
            picture_file("gfx/ui/logo.png", logo("VARDENHOLM", "ASCENDANT"))};
}

std::vector<MediaFile> make_pictures(const PackNeeds& needs) {
    std::vector<MediaFile> files;
    for (auto part : {make_title(), make_icons(needs), make_flags(), make_tiles(), make_units(),
                      make_effects(needs), make_duel(needs), make_portraits(needs), make_backgrounds(needs)})
        for (MediaFile& f : part)
            files.push_back(std::move(f));
    return files;
}

}  // namespace kestrel::media
