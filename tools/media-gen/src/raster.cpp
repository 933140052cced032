/*
 * Draws into images of one-byte palette indices and turns them into indexed PNG or RGBA bytes.
 * Shapes are clipped against the image, mostly by letting Image::set drop whatever falls outside,
 * so callers may draw partly off the edge. Shading stays within the palette: tone moves an index
 * along its ramp, while dither decides per pixel which of two neighbours to use, which is how glow
 * and gradient_v fade without new colours. Colours become real RGB only at the end, when
 * encode_indexed_png and to_rgba look them up in palette().
 */
#include "raster.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kestrel/import/png/write.hpp"

namespace kestrel::media {

// The position of an entry is its index, so the order must match the constants in namespace c;
// moving one entry recolours every picture that uses it.
const std::array<Rgb, c::count>& palette() {
    static const std::array<Rgb, c::count> colours = {{
        {0, 0, 0},     // clear
        {20, 14, 28},  // ink
        {42, 40, 58},   {70, 68, 92},    {108, 106, 132}, {150, 150, 172}, {200, 200, 214}, {236, 236, 242},
        {86, 52, 38},   {138, 86, 58},   {190, 128, 90},  {222, 166, 122}, {244, 206, 168}, {54, 34, 24},
        {92, 58, 34},   {138, 92, 52},   {178, 128, 72},  {214, 176, 110}, {22, 52, 36},    {36, 86, 46},
        {58, 122, 54},  {96, 158, 66},   {146, 196, 88},  {200, 226, 128}, {18, 28, 72},    {28, 56, 128},
        {44, 92, 192},  {76, 140, 232},  {140, 192, 244}, {208, 234, 255}, {74, 16, 26},    {128, 28, 34},
        {192, 50, 40},  {232, 98, 60},   {246, 162, 124}, {90, 60, 10},    {160, 112, 18},  {216, 170, 34},
        {244, 216, 74}, {255, 244, 168}, {46, 26, 72},    {82, 48, 124},   {126, 82, 178},  {178, 138, 226},
        {24, 72, 74},   {44, 122, 112},  {84, 178, 160},  {160, 136, 88},  {202, 178, 122}, {234, 218, 162},
        {64, 58, 56},   {102, 94, 88},   {146, 136, 124}, {190, 180, 166}, {255, 255, 250},
    }};
    return colours;
}

// Negative sizes become zero. The pixel count reads the clamped members, which works because
// width_ and height_ are declared before pixels_.
Image::Image(int width, int height, std::uint8_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

// Clips the rectangle up front, so the loop can write to pixels_ without the check in set. With x
// = -2 and w = 5, columns 0 to 2 are filled.
void Image::fill_rect(int x, int y, int w, int h, std::uint8_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            pixels_[index(xx, yy)] = colour;
}

void Image::blit(const Image& src, int dx, int dy, bool mirror) {
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            // Mirroring flips the column read, not the one written: in a source 4 wide, column 0
            // takes its pixel from column 3.
            const std::uint8_t p = src.at(mirror ? src.width() - 1 - x : x, y);
            if (p != c::clear) set(dx + x, dy + y, p);
        }
}

// The result keeps the requested size even where the rectangle leaves the source; those pixels
// read as clear through at.
Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            out.set(xx, yy, at(x + xx, y + yy));
    return out;
}

void disc(Image& img, float cx, float cy, float r, std::uint8_t colour) {
    ellipse(img, cx, cy, r, r, colour);
}

// A pixel is painted when its centre, half a unit in from its corner, lies within the ellipse. A
// radius of 1 around (2, 2) gives the 2x2 block of pixels 1 and 2.
void ellipse(Image& img, float cx, float cy, float rx, float ry, std::uint8_t colour) {
    if (rx <= 0 || ry <= 0) return;
    const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
    const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) img.set(x, y, colour);
        }
}

// Bresenham's line in integers, for all directions, with dy held negative. From (0, 0) to (3, 1)
// it paints (0, 0), (1, 0), (2, 1) and (3, 1).
void line(Image& img, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        img.set(x0, y0, colour);
        // Tested after painting, so both ends are included and a line of no length still gives one
        // pixel.
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either step, because both tests must see the same error value.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Scanline fill by the even-odd rule: each row collects its crossings with the edges, sorts them
// and fills between pairs. The last point joins the first by itself.
void polygon(Image& img, std::span<const Point> points, std::uint8_t colour) {
    if (points.size() < 3) return;
    float top = points[0].second, bottom = points[0].second;
    for (const auto& p : points) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    const int y0 = std::max(static_cast<int>(std::floor(top)), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(bottom)), img.height() - 1);
    std::vector<float> xs;
    for (int y = y0; y <= y1; ++y) {
        const float sy = static_cast<float>(y) + 0.5f;
        xs.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point a = points[i], b = points[(i + 1) % points.size()];
            // Counting only one end of each edge makes a vertex lying on the scanline count once
            // where the outline passes through it. Horizontal edges never match, so the division
            // below cannot be by zero.
            if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy)) {
                const float t = (sy - a.second) / (b.second - a.second);
                xs.push_back(a.first + t * (b.first - a.first));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Keeps the pixels whose centres lie between the crossings: 1.2 and 4.5 give pixels 1
            // to 4.
            const int xa = static_cast<int>(std::ceil(xs[i] - 0.5f));
            const int xb = static_cast<int>(std::floor(xs[i + 1] - 0.5f));
            for (int x = xa; x <= xb; ++x)
                img.set(x, y, colour);
        }
    }
}

void outline(Image& img, std::uint8_t colour) {
    // Neighbours are read from the untouched copy; otherwise fresh outline pixels would count as
    // opaque and the outline would spread.
    Image copy = img;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (copy.at(x, y) != c::clear) continue;
            if (copy.at(x - 1, y) != c::clear || copy.at(x + 1, y) != c::clear ||
                copy.at(x, y - 1) != c::clear || copy.at(x, y + 1) != c::clear)
                img.set(x, y, colour);
        }
}

void recolour(Image& img, std::uint8_t from, std::uint8_t to) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.at(x, y) == from) img.set(x, y, to);
}

// The clamp keeps a colour from sliding into the next ramp: skin3 (11) plus 3 steps would be 14, a
// wood, and is held at skin4 (12). Ink at 1 step gives grey0, and white at -1 gives grey5.
std::uint8_t tone(std::uint8_t colour, int steps) {
    struct Span {
        std::uint8_t first, last;
    };
    static constexpr Span spans[] = {{c::grey0, c::grey5}, {c::skin0, c::skin4},  {c::wood0, c::wood4},
                                     {c::leaf0, c::leaf5}, {c::blue0, c::blue5},  {c::red0, c::red4},
                                     {c::gold0, c::gold4}, {c::vio0, c::vio3},    {c::teal0, c::teal2},
                                     {c::sand0, c::sand2}, {c::stone0, c::stone3}};
    if (colour == c::clear || steps == 0) return colour;
    if (colour == c::ink)
        return steps > 0 ? static_cast<std::uint8_t>(std::min(c::grey0 + steps - 1, +c::grey5)) : colour;
    if (colour == c::white)
        return steps < 0 ? static_cast<std::uint8_t>(std::max(c::grey5 + steps + 1, +c::grey0)) : colour;
    for (const Span& s : spans)
        if (colour >= s.first && colour <= s.last)
            return static_cast<std::uint8_t>(std::clamp(colour + steps, +s.first, +s.last));
    return colour;
}

// The density is `strength` in the middle and falls linearly to zero at the ellipse's rim. Corners
// of the rectangle come out negative, which tint_where skips.
void glow(Image& img, float cx, float cy, float rx, float ry, int steps, float strength) {
    tint_where(img, static_cast<int>(cx - rx), static_cast<int>(cy - ry), static_cast<int>(cx + rx) + 1,
               static_cast<int>(cy + ry) + 1, steps, [&](int x, int y) {
                   const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
                   return strength * (1.0f - std::sqrt(dx * dx + dy * dy));
               });
}

bool dither(int x, int y, float t) {
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Thresholds run from 0.03125 to 0.96875, so t = 0 never passes and t = 1 always does; t = 0.5
    // passes in 8 of the 16 cells.
    const float threshold = (static_cast<float>(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
    return t > threshold;
}

std::uint8_t ramp_at(Ramp ramp, float t, int x, int y) {
    if (ramp.empty()) return c::clear;
    t = std::min(std::max(t, 0.0f), 1.0f);
    // In a ramp of three, t = 0.75 gives position 1.5, an even mix of entries 1 and 2.
    const float pos = t * static_cast<float>(ramp.size() - 1);
    const auto lower = static_cast<std::size_t>(std::floor(pos));
    // Reached at t = 1 or with a single entry, where there is no next colour to mix in.
    if (lower + 1 >= ramp.size()) return ramp.back();
    return dither(x, y, pos - static_cast<float>(lower)) ? ramp[lower + 1] : ramp[lower];
}

void gradient_v(Image& img, int x, int y, int w, int h, Ramp ramp) {
    for (int yy = 0; yy < h; ++yy) {
        // Dividing by h - 1 puts the last row exactly on the ramp's end; a single row takes the
        // start instead of dividing by zero.
        const float t = h > 1 ? static_cast<float>(yy) / static_cast<float>(h - 1) : 0.0f;
        for (int xx = 0; xx < w; ++xx)
            img.set(x + xx, y + yy, ramp_at(ramp, t, x + xx, y + yy));
    }
}

std::uint32_t hash32(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float hash_unit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // Both 0 and 1 can come out, so scaling by n to pick an index can yield n itself.
    return static_cast<float>(hash32(a, b, c) & 0xFFFFu) / 65535.0f;
}

std::uint32_t hash_text(std::string_view text) {
    std::uint32_t h = 0x811C9DC5u;
    for (char ch : text) {
        // FNV-1a; the cast keeps bytes above 127 from being sign-extended where char is signed, so
        // the hash is the same on every platform.
        h ^= static_cast<std::uint8_t>(ch);
        h *= 16777619u;
    }
    return h;
}

Bytes encode_indexed_png(const Image& img) {
    std::vector<std::uint8_t> plte;
    for (const Rgb& rgb : palette()) {
        plte.push_back(rgb.r);
        plte.push_back(rgb.g);
        plte.push_back(rgb.b);
    }
    // One alpha entry covers index 0; PNG treats palette entries beyond the tRNS list as opaque.
    const std::uint8_t trns[1] = {0};
    const import::png::PngChunk chunks[] = {{"PLTE", plte}, {"tRNS", trns}};
    import::png::PngHeader header;
    header.width = static_cast<std::uint64_t>(img.width());
    header.height = static_cast<std::uint64_t>(img.height());
    header.bit_depth = 8;
    header.colour_type = 3;
    // At 8 bits per index a row takes exactly width bytes, hence the last argument.
    auto png = import::png::encode_png(header, chunks, img.pixels(), static_cast<std::size_t>(img.width()));
    if (!png) throw std::runtime_error(png.error());
    return std::move(*png);
}

std::vector<std::uint8_t> to_rgba(const Image& img) {
    std::vector<std::uint8_t> out;
    out.reserve(img.pixels().size() * 4);
    for (std::uint8_t p : img.pixels()) {
        // The lookup is unchecked, so every pixel must be below c::count.
        const Rgb rgb = palette()[p];
        out.push_back(rgb.r);
        out.push_back(rgb.g);
        out.push_back(rgb.b);
        out.push_back(p == c::clear ? 0 : 255);
    }
    return out;
}

}  // namespace kestrel::media
