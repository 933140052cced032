// The title's name as a picture: capitals of a small hand-made pixel face, the first word large and the
// second smaller beneath it to the right, filled with a gold ramp, lit along their tops and cut out by a
// dark red rim and a black outline, so the name reads over any part of the sky.

#include <algorithm>
#include <array>
#include <string_view>

#include "media.hpp"

namespace kestrel::media {
namespace {

constexpr int kGlyphW = 5;
constexpr int kGlyphH = 7;

struct Glyph {
    char letter;
    std::array<const char*, kGlyphH> rows;
};

// Only the letters of the name.
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
};

const Glyph* glyph(char letter) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == letter) return &g;
    return nullptr;
}

// Width of a word at `scale` picture pixels per face pixel, one face pixel between letters.
int word_width(std::string_view word, int scale) {
    if (word.empty()) return 0;
    return static_cast<int>(word.size()) * (kGlyphW + 1) * scale - scale;
}

// The word's letters in `colour` with their top-left corner at (x, y).
void stamp(Image& img, std::string_view word, int x, int y, int scale, std::uint8_t colour) {
    for (char letter : word) {
        if (const Glyph* g = glyph(letter)) {
            for (int row = 0; row < kGlyphH; ++row)
                for (int col = 0; col < kGlyphW; ++col)
                    if (g->rows[static_cast<std::size_t>(row)][col] == '#')
                        img.fill_rect(x + col * scale, y + row * scale, scale, scale, colour);
        }
        x += (kGlyphW + 1) * scale;
    }
}

// Fills the word's pixels (marked `mark`) with the ramp from its top (y) to its bottom, the topmost row of
// each stroke a shade lighter.
void shade(Image& img, std::uint8_t mark, int y, int height, Ramp ramp, std::uint8_t highlight) {
    for (int py = y; py < y + height; ++py) {
        const float t = 1.0f - static_cast<float>(py - y) / static_cast<float>(height - 1);
        for (int px = 0; px < img.width(); ++px) {
            if (img.at(px, py) != mark) continue;
            img.set(px, py, img.at(px, py - 1) == c::clear ? highlight : ramp_at(ramp, t, px, py));
        }
    }
}

}  // namespace

Image logo(std::string_view first, std::string_view second) {
    constexpr int big = 4;
    constexpr int small = 2;
    constexpr int rim = 2;  // the red rim and the black outline around the letters
    const int w1 = word_width(first, big);
    const int w2 = word_width(second, small);
    const int width = std::max(w1, w2) + 2 * rim;
    const int second_y = rim + kGlyphH * big + 3;
    const int height = second_y + kGlyphH * small + rim;
    Image img(width, height);
    // Marks that stand for the letters until they are shaded.
    constexpr std::uint8_t mark_big = c::white;
    constexpr std::uint8_t mark_small = c::grey5;
    stamp(img, first, rim, rim, big, mark_big);
    stamp(img, second, width - rim - w2, second_y, small, mark_small);
    static constexpr std::array<std::uint8_t, 4> gold{c::gold1, c::gold2, c::gold3, c::gold4};
    static constexpr std::array<std::uint8_t, 3> pale{c::sand0, c::sand1, c::sand2};
    shade(img, mark_big, rim, kGlyphH * big, gold, c::white);
    shade(img, mark_small, second_y, kGlyphH * small, pale, c::white);
    outline(img, c::red0);
    outline(img, c::ink);
    return img;
}

}  // namespace kestrel::media
