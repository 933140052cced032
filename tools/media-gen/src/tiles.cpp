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
constexpr int kRows = 8;

const std::uint8_t kGrass[] = {c::leaf1, c::leaf2, c::leaf3, c::leaf4};
const std::uint8_t kStone[] = {c::stone0, c::stone1, c::stone2, c::stone3};

using Painter = std::function<void(Image&, int variant)>;

void speckle(Image& t, std::uint32_t seed, float amount, std::uint8_t colour) {
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x)
            if (hash_unit(seed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) < amount)
                t.set(x, y, colour);
}

void plain(Image& t, int v) {
    t.fill_rect(0, 0, T, T, c::leaf3);
    speckle(t, 11 + v, 0.10f, c::leaf2);
    speckle(t, 21 + v, 0.06f, c::leaf4);
    if (v == 1) speckle(t, 31, 0.012f, c::gold3);
    if (v == 2) speckle(t, 41, 0.012f, c::white);
    if (v == 3)
        for (int i = 0; i < 5; ++i)
            t.set(8 + i * 4, 20 + (i & 1), c::wood3);
}

void grass(Image& t, int v) {
    t.fill_rect(0, 0, T, T, c::leaf2);
    speckle(t, 51 + v, 0.12f, c::leaf1);
    for (int i = 0; i < 22; ++i) {
        const int x = static_cast<int>(hash32(61 + v, i) % T), y = static_cast<int>(hash32(71 + v, i) % T);
        t.set(x, y, c::leaf4);
        t.set(x, y + 1, c::leaf3);
        t.set(x + 1, y + 2, c::leaf3);
    }
}

void wasteland(Image& t, int v) {
    t.fill_rect(0, 0, T, T, c::sand1);
    speckle(t, 81 + v, 0.10f, c::sand0);
    speckle(t, 91 + v, 0.05f, c::sand2);
    // A crack wandering across the cell.
    int x = static_cast<int>(hash32(101, v) % 20) + 6, y = 4;
    while (y < 28) {
        t.set(x, y, c::wood2);
        y += 1;
        x += static_cast<int>(hash32(111, v, y) % 3) - 1;
    }
    if (v >= 2) disc(t, 8.0f + v, 24.0f, 2.0f, c::stone1);
}

void cliff(Image& t, int v) {
    t.fill_rect(0, 0, T, T, c::stone1);
    for (int band = 0; band < 4; ++band) {
        const int y = band * 8 + static_cast<int>(hash32(121, v, band) % 3);
        t.fill_rect(0, y, T, 1, c::stone0);
        t.fill_rect(0, y + 1, T, 2, c::stone2);
        for (int x = 0; x < T; x += 6 + static_cast<int>(hash32(131, v, band) % 4))
            line(t, x, y + 1, x + 1, y + 7, c::stone0);
    }
    speckle(t, 141 + v, 0.05f, c::stone3);
}

void tree(Image& t, float x, float y, float r, int seed) {
    t.fill_rect(static_cast<int>(x) - 1, static_cast<int>(y), 3, static_cast<int>(r) + 2, c::wood1);
    disc(t, x, y, r + 1.0f, c::leaf0);
    disc(t, x, y, r, c::leaf1);
    disc(t, x - r * 0.25f, y - r * 0.25f, r * 0.7f, c::leaf2);
    disc(t, x - r * 0.4f, y - r * 0.4f, r * 0.3f, c::leaf3);
    t.set(static_cast<int>(x - r * 0.5f) + seed % 2, static_cast<int>(y - r * 0.6f), c::leaf4);
}

void forest(Image& t, int v) {
    const float r = 5.5f;
    tree(t, 9, 11, r, v);
    tree(t, 23, 9 + v % 2, r - 0.5f, v + 1);
    tree(t, 15 + v, 22, r + 0.5f, v);
    if (v >= 2) tree(t, 27, 25, r - 1.5f, v);
}

void mountain(Image& t, int v) {
    const float peak = 10.0f + static_cast<float>(v * 3);
    const Point body[] = {{1, 31}, {peak, 3}, {31, 31}};
    polygon(t, body, c::stone1);
    const Point light[] = {{1, 31}, {peak, 3}, {peak, 31}};
    polygon(t, light, c::stone2);
    const Point snow[] = {{peak - 4, 10}, {peak, 3}, {peak + 4, 10}, {peak, 8}};
    polygon(t, snow, c::white);
    if (v != 1) {
        const Point small[] = {{18, 31}, {26, 16}, {33, 31}};
        polygon(t, small, c::stone0);
    }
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

void road(Image& t, int mask) {
    plain(t, 0);
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            if (on_path(x, y, mask, 10, 21))
                t.set(x, y, hash_unit(151, x, y) < 0.15f ? c::sand0 : c::wood3);
            else if (on_path(x, y, mask, 9, 22))
                t.set(x, y, c::wood2);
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
    tile("forest", {cells(grass_cells), cells(cells_of(6, 4, 4))});
    tile("fort", {cells(cells_of(7, 6, 2))});
    tile("gate", {cells("[[2, 7]]")});
    tile("granary", {cells("[[4, 7]]")});
    tile("grass", {cells(grass_cells)});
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
    tile("wasteland", {cells(cells_of(0, 8, 4))});
    toml.pop_back();

    return {picture_file("gfx/tiles/terrain.png", s.image),
            {"gfx/tiles/terrain.toml", Bytes(toml.begin(), toml.end())}};
}

}  // namespace kestrel::media
