#pragma once

// Pictures of the base pack are drawn with indices into one shared palette, so every picture keeps the
// same limited set of colours; they are written as indexed PNG files with index 0 transparent.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::media {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Palette indices, in ramps from dark to light.
namespace c {
inline constexpr std::uint8_t clear = 0;
inline constexpr std::uint8_t ink = 1;  // outlines
// neutral greys
inline constexpr std::uint8_t grey0 = 2;
inline constexpr std::uint8_t grey1 = 3;
inline constexpr std::uint8_t grey2 = 4;
inline constexpr std::uint8_t grey3 = 5;
inline constexpr std::uint8_t grey4 = 6;
inline constexpr std::uint8_t grey5 = 7;
// skin
inline constexpr std::uint8_t skin0 = 8;
inline constexpr std::uint8_t skin1 = 9;
inline constexpr std::uint8_t skin2 = 10;
inline constexpr std::uint8_t skin3 = 11;
inline constexpr std::uint8_t skin4 = 12;
// wood and earth
inline constexpr std::uint8_t wood0 = 13;
inline constexpr std::uint8_t wood1 = 14;
inline constexpr std::uint8_t wood2 = 15;
inline constexpr std::uint8_t wood3 = 16;
inline constexpr std::uint8_t wood4 = 17;
// foliage
inline constexpr std::uint8_t leaf0 = 18;
inline constexpr std::uint8_t leaf1 = 19;
inline constexpr std::uint8_t leaf2 = 20;
inline constexpr std::uint8_t leaf3 = 21;
inline constexpr std::uint8_t leaf4 = 22;
inline constexpr std::uint8_t leaf5 = 23;
// blue: water, sky and the player's side
inline constexpr std::uint8_t blue0 = 24;
inline constexpr std::uint8_t blue1 = 25;
inline constexpr std::uint8_t blue2 = 26;
inline constexpr std::uint8_t blue3 = 27;
inline constexpr std::uint8_t blue4 = 28;
inline constexpr std::uint8_t blue5 = 29;
// red: fire and the enemy's side
inline constexpr std::uint8_t red0 = 30;
inline constexpr std::uint8_t red1 = 31;
inline constexpr std::uint8_t red2 = 32;
inline constexpr std::uint8_t red3 = 33;
inline constexpr std::uint8_t red4 = 34;
// gold: lamplight, treasure and the allied side
inline constexpr std::uint8_t gold0 = 35;
inline constexpr std::uint8_t gold1 = 36;
inline constexpr std::uint8_t gold2 = 37;
inline constexpr std::uint8_t gold3 = 38;
inline constexpr std::uint8_t gold4 = 39;
// violet: strategies and dusk
inline constexpr std::uint8_t vio0 = 40;
inline constexpr std::uint8_t vio1 = 41;
inline constexpr std::uint8_t vio2 = 42;
inline constexpr std::uint8_t vio3 = 43;
// teal
inline constexpr std::uint8_t teal0 = 44;
inline constexpr std::uint8_t teal1 = 45;
inline constexpr std::uint8_t teal2 = 46;
// sand
inline constexpr std::uint8_t sand0 = 47;
inline constexpr std::uint8_t sand1 = 48;
inline constexpr std::uint8_t sand2 = 49;
// stone, a warm grey
inline constexpr std::uint8_t stone0 = 50;
inline constexpr std::uint8_t stone1 = 51;
inline constexpr std::uint8_t stone2 = 52;
inline constexpr std::uint8_t stone3 = 53;
inline constexpr std::uint8_t white = 54;
inline constexpr std::uint8_t count = 55;
}  // namespace c

const std::array<Rgb, c::count>& palette();

using Ramp = std::span<const std::uint8_t>;
// Three colours of one thing: its shade, its body and its light.
using Ramp3 = std::array<std::uint8_t, 3>;

class Image {
  public:
    Image() = default;
    Image(int width, int height, std::uint8_t fill = c::clear);

    int width() const { return width_; }
    int height() const { return height_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    std::uint8_t at(int x, int y) const { return inside(x, y) ? pixels_[index(x, y)] : c::clear; }
    void set(int x, int y, std::uint8_t colour) {
        if (inside(x, y)) pixels_[index(x, y)] = colour;
    }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    void fill_rect(int x, int y, int w, int h, std::uint8_t colour);
    // Copies the opaque pixels of `src`, mirrored left to right when `mirror` is set.
    void blit(const Image& src, int dx, int dy, bool mirror = false);
    Image crop(int x, int y, int w, int h) const;

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

using Point = std::pair<float, float>;

void disc(Image& img, float cx, float cy, float r, std::uint8_t colour);
void ellipse(Image& img, float cx, float cy, float rx, float ry, std::uint8_t colour);
void line(Image& img, int x0, int y0, int x1, int y1, std::uint8_t colour);
void polygon(Image& img, std::span<const Point> points, std::uint8_t colour);
// Paints `colour` on every clear pixel that touches an opaque one (4-neighbourhood).
void outline(Image& img, std::uint8_t colour);
// Replaces every pixel of colour `from` by `to`.
void recolour(Image& img, std::uint8_t from, std::uint8_t to);
// The colour `steps` entries lighter (positive) or darker (negative) along its own ramp, held at the ramp's
// ends; ink lightens into the greys and white darkens into them. Light and shadow laid over a painted
// picture keep its hues this way.
std::uint8_t tone(std::uint8_t colour, int steps);

// Ordered 4x4 dithering: true when the pixel should take the lighter colour at mix `t` in [0, 1].
bool dither(int x, int y, float t);

// Light or shadow laid over what is painted: each pixel of the rectangle [x0, x1) x [y0, y1) that
// `keep(x, y)` gives a density `t` above zero moves, dithered at that density, `steps` along its own ramp.
template <class Keep>
void tint_where(Image& img, int x0, int y0, int x1, int y1, int steps, Keep keep) {
    for (int y = std::max(y0, 0); y < std::min(y1, img.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x) {
            const float t = keep(x, y);
            if (t > 0 && dither(x, y, t)) img.set(x, y, tone(img.at(x, y), steps));
        }
}
// A round pool of light (or of shadow, with negative steps) fading from the middle.
void glow(Image& img, float cx, float cy, float rx, float ry, int steps, float strength);

// A vertical blend through the ramp over the rectangle, dithered between neighbouring entries.
void gradient_v(Image& img, int x, int y, int w, int h, Ramp ramp);
// The colour of the ramp at `t` in [0, 1], dithered at (x, y).
std::uint8_t ramp_at(Ramp ramp, float t, int x, int y);

// Small deterministic hashes for texture noise.
std::uint32_t hash32(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);
float hash_unit(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);
std::uint32_t hash_text(std::string_view text);

// The picture as an indexed PNG (PLTE of the whole palette, index 0 transparent).
Bytes encode_indexed_png(const Image& img);
// The picture as 8-bit RGBA, for composing previews.
std::vector<std::uint8_t> to_rgba(const Image& img);

}  // namespace kestrel::media
