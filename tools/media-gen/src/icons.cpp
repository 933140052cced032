/*
 * Paints small palette pictures from discs, polygons, lines and single pixels and packs them into
 * two sheets, one of named icons and one of waving flags. The drawing functions work back to
 * front, so the order of calls inside them decides what stays visible. make_icons finds a drawing
 * by name and writes the index entry in the same loop that places the cell, which keeps the
 * picture and its TOML text in step. Both makers outline a finished cell before copying it, so the
 * ink of one cell cannot run into its neighbour.
 */
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "media.hpp"

// The 16-pixel icon atlas: one cell per icon name that the screens ask for.

namespace kestrel::media {
namespace {

// Edge of a cell in pixels. The drawings use literal coordinates made for 16, so changing this
// value alone moves the grid but does not rescale them.
constexpr int S = 16;
using Draw = std::function<void(Image&)>;

void coin(Image& i) {
    // The centres move from 8 to 7 while the radii shrink, so the paler golds gather at the upper
    // left and the dark rim is widest at the lower right.
    disc(i, 8, 8, 6, c::gold1);
    disc(i, 7.5f, 7.5f, 5, c::gold2);
    disc(i, 7, 7, 3, c::gold3);
    i.fill_rect(7, 5, 2, 6, c::gold1);
    i.set(5, 5, c::gold4);
}

void heart(Image& i, std::uint8_t a, std::uint8_t b) {
    // The two discs reach from x 2 to 9 and from 7 to 14, and the triangle below starts at those
    // same outer edges, 2 and 14, so the sides run on without a notch.
    disc(i, 5.5f, 6, 3.5f, a);
    disc(i, 10.5f, 6, 3.5f, a);
    const Point tip[] = {{2, 7}, {14, 7}, {8, 14}};
    polygon(i, tip, a);
    i.set(4, 5, b);
    i.set(5, 4, b);
}

void drop(Image& i, std::uint8_t a, std::uint8_t b, std::uint8_t light) {
    // The base of the triangle runs from 3.5 to 12.5, the width of the disc of radius 4.5 around x
    // 8, so point and belly join smoothly.
    const Point top[] = {{8, 1}, {12.5f, 9}, {3.5f, 9}};
    polygon(i, top, a);
    disc(i, 8, 10, 4.5f, a);
    disc(i, 8.5f, 10.5f, 3, b);
    i.set(6, 9, light);
    i.set(6, 10, light);
}

void sword(Image& i) {
    // Two parallel diagonals one pixel apart make a blade with a darker and a lighter edge; the
    // guard then crosses them the other way.
    line(i, 3, 13, 12, 4, c::grey4);
    line(i, 4, 13, 13, 4, c::grey5);
    line(i, 2, 10, 6, 14, c::gold2);
    i.set(2, 14, c::wood1);
    i.set(1, 15, c::wood1);
}

void shield(Image& i) {
    const Point s[] = {{3, 2}, {13, 2}, {13, 8}, {8, 14}, {3, 8}};
    polygon(i, s, c::stone2);
    const Point in[] = {{5, 4}, {11, 4}, {11, 8}, {8, 11}, {5, 8}};
    polygon(i, in, c::blue2);
    i.fill_rect(7, 4, 2, 7, c::stone3);
}

void boot(Image& i) {
    i.fill_rect(5, 2, 5, 9, c::wood2);
    i.fill_rect(5, 10, 9, 4, c::wood2);
    i.fill_rect(5, 2, 5, 2, c::wood3);
    i.fill_rect(5, 13, 9, 1, c::wood0);
    line(i, 1, 6, 4, 6, c::grey4);
    line(i, 1, 9, 4, 9, c::grey4);
}

void star(Image& i, std::uint8_t a, std::uint8_t b) {
    // Outer and inner corners alternate, clockwise from the top tip; swapping two of them would
    // make the outline cross itself.
    const Point s[] = {{8, 1}, {10, 6}, {15, 6}, {11, 9}, {13, 14}, {8, 11}, {3, 14}, {5, 9}, {1, 6}, {6, 6}};
    polygon(i, s, a);
    i.fill_rect(7, 6, 2, 3, b);
}

void crown(Image& i) {
    const Point s[] = {{2, 12}, {2, 4}, {5, 8}, {8, 3}, {11, 8}, {14, 4}, {14, 12}};
    polygon(i, s, c::gold2);
    i.fill_rect(2, 11, 13, 2, c::gold1);
    i.set(8, 6, c::red3);
    i.set(4, 10, c::blue3);
    i.set(12, 10, c::blue3);
}

void book(Image& i) {
    i.fill_rect(3, 2, 10, 12, c::teal1);
    i.fill_rect(4, 3, 8, 10, c::teal2);
    i.fill_rect(3, 2, 2, 12, c::teal0);
    i.fill_rect(6, 5, 5, 1, c::white);
    i.fill_rect(6, 7, 4, 1, c::white);
}

void ring(Image& i) {
    disc(i, 8, 9, 5, c::gold2);
    // Painting with the clear colour cuts the hole, so this has to follow the gold disc. The stone
    // comes last because it overlaps the band.
    disc(i, 8, 9, 3, c::clear);
    disc(i, 8, 4, 2.5f, c::vio3);
    i.set(7, 3, c::white);
}

void pouch(Image& i) {
    disc(i, 8, 10, 5, c::wood2);
    i.fill_rect(6, 3, 4, 3, c::wood2);
    i.fill_rect(5, 5, 6, 1, c::red2);
    i.set(6, 8, c::wood3);
}

void sun(Image& i) {
    // The offset tables go round the eight directions clockwise from straight up. A ray runs from
    // 5 to 7 steps out, so k = 1 gives (13, 3) to (15, 1), which stays inside the cell and leaves
    // a gap around the disc of radius 4.
    for (int k = 0; k < 8; ++k) {
        const int dx[] = {0, 1, 1, 1, 0, -1, -1, -1}, dy[] = {-1, -1, 0, 1, 1, 1, 0, -1};
        line(i, 8 + dx[k] * 5, 8 + dy[k] * 5, 8 + dx[k] * 7, 8 + dy[k] * 7, c::gold3);
    }
    disc(i, 8, 8, 4, c::gold3);
    disc(i, 7.5f, 7.5f, 2.5f, c::gold4);
}

void cloud(Image& i, std::uint8_t a, std::uint8_t b) {
    disc(i, 5, 9, 3.5f, a);
    disc(i, 9, 7, 4.5f, a);
    disc(i, 12, 10, 3, a);
    i.fill_rect(3, 10, 10, 3, a);
    disc(i, 8, 6, 2, b);
}

void rain(Image& i) {
    cloud(i, c::grey3, c::grey4);
    // Four drops, at x 3, 6, 9 and 12. They start on row 12, the last row of the cloud's flat
    // base, so they seem to fall out of it, and lean one pixel to the left.
    for (int x = 3; x < 14; x += 3)
        line(i, x + 1, 12, x, 15, c::blue3);
}

void flame(Image& i) {
    const Point o[] = {{8, 1}, {13, 9}, {12, 13}, {8, 15}, {4, 13}, {3, 9}, {6, 6}};
    polygon(i, o, c::red2);
    const Point m[] = {{8, 5}, {11, 10}, {10, 13}, {8, 14}, {6, 13}, {5, 10}};
    polygon(i, m, c::red3);
    disc(i, 8, 12, 2, c::gold3);
}

void rock(Image& i) {
    const Point r[] = {{2, 13}, {4, 6}, {8, 3}, {12, 5}, {14, 13}};
    polygon(i, r, c::stone1);
    const Point l[] = {{4, 12}, {5, 7}, {8, 4}, {9, 12}};
    polygon(i, l, c::stone2);
    i.set(7, 6, c::stone3);
}

void cross(Image& i) {
    i.fill_rect(6, 2, 4, 12, c::leaf3);
    i.fill_rect(2, 6, 12, 4, c::leaf3);
    i.fill_rect(7, 3, 2, 10, c::leaf4);
    i.fill_rect(3, 7, 10, 2, c::leaf4);
}

void spiral(Image& i) {
    const Point pts[] = {{8, 8},  {9, 8},   {9, 9},  {7, 9},  {6, 8},  {6, 6}, {8, 5}, {10, 5},
                         {11, 7}, {11, 10}, {9, 12}, {6, 12}, {4, 10}, {3, 7}, {4, 4}, {7, 2}};
    // Joins neighbouring points, so 16 points give 15 strokes; the k + 1 test keeps the last
    // stroke from reading past the array.
    for (std::size_t k = 0; k + 1 < std::size(pts); ++k)
        line(i, static_cast<int>(pts[k].first), static_cast<int>(pts[k].second),
             static_cast<int>(pts[k + 1].first), static_cast<int>(pts[k + 1].second), c::vio3);
}

void arrow_up(Image& i, bool up) {
    // One function serves both directions: green pointing up, red pointing down. The two heads
    // share the base at y 8, and the shaft fills rows 8 to 13 below it or rows 2 to 7 above it.
    const std::uint8_t a = up ? c::leaf3 : c::red2, b = up ? c::leaf4 : c::red3;
    const Point head_up[] = {{8, 1}, {14, 8}, {2, 8}};
    const Point head_down[] = {{8, 15}, {14, 8}, {2, 8}};
    polygon(i, up ? std::span<const Point>(head_up) : std::span<const Point>(head_down), a);
    i.fill_rect(5, up ? 8 : 2, 6, 6, a);
    i.fill_rect(6, up ? 8 : 2, 2, 6, b);
}

void potion(Image& i) {
    i.fill_rect(6, 1, 4, 2, c::wood2);
    i.fill_rect(7, 3, 2, 3, c::grey4);
    disc(i, 8, 10, 5, c::grey4);
    disc(i, 8, 10.5f, 4, c::red2);
    i.set(6, 8, c::white);
}

void axe(Image& i) {
    line(i, 4, 14, 11, 3, c::wood2);
    const Point blade[] = {{9, 2}, {14, 3}, {14, 9}, {11, 7}};
    polygon(i, blade, c::grey4);
    i.set(13, 4, c::white);
}

void banner(Image& i) {
    i.fill_rect(3, 1, 2, 14, c::wood1);
    const Point cloth[] = {{5, 2}, {14, 2}, {12, 6}, {14, 10}, {5, 10}};
    polygon(i, cloth, c::blue2);
    i.fill_rect(7, 4, 3, 3, c::gold3);
}

void bow(Image& i) {
    // The stave is a parabola in whole pixels, leftmost in the middle: y 8 gives x 5, y 1 gives 5
    // + 49 / 8 = 11 and y 14 gives 5 + 36 / 8 = 9.
    for (int y = 1; y < 15; ++y)
        i.set(5 + (y - 8) * (y - 8) / 8, y, c::wood3);
    line(i, 5, 1, 5, 14, c::grey5);
    line(i, 4, 8, 14, 8, c::wood2);
    i.set(14, 8, c::grey5);
    i.set(13, 7, c::grey5);
    i.set(13, 9, c::grey5);
}

void robe(Image& i) {
    const Point r[] = {{5, 2}, {11, 2}, {14, 14}, {2, 14}};
    polygon(i, r, c::vio2);
    const Point v[] = {{6, 2}, {10, 2}, {8, 6}};
    polygon(i, v, c::skin3);
    i.fill_rect(3, 9, 10, 1, c::gold2);
}

void scroll(Image& i) {
    i.fill_rect(3, 3, 10, 10, c::sand2);
    i.fill_rect(2, 2, 12, 2, c::wood2);
    i.fill_rect(2, 12, 12, 2, c::wood2);
    for (int y = 5; y < 11; y += 2)
        i.fill_rect(5, y, 6, 1, c::wood1);
}

void spear(Image& i) {
    line(i, 2, 14, 11, 5, c::wood2);
    const Point head[] = {{10, 3}, {14, 2}, {13, 6}};
    polygon(i, head, c::grey5);
}

void staff(Image& i) {
    line(i, 4, 14, 10, 5, c::wood1);
    disc(i, 11, 4, 2.5f, c::teal2);
    i.set(10, 3, c::white);
}

void gem(Image& i) {
    const Point g[] = {{8, 2}, {13, 7}, {8, 14}, {3, 7}};
    polygon(i, g, c::teal1);
    const Point h[] = {{8, 2}, {10, 7}, {8, 10}, {6, 7}};
    polygon(i, h, c::teal2);
    i.set(7, 5, c::white);
}

}  // namespace

std::vector<MediaFile> make_icons(const PackNeeds& needs) {
    // Several names may share a drawing, and the lambdas bind colours to the shapes that take
    // them. A name missing here still gets a cell, through the fallback below.
    const std::map<std::string, Draw> drawings = {
        {"gold", coin},
        {"hp", [](Image& i) { heart(i, c::red2, c::red4); }},
        {"mp", [](Image& i) { drop(i, c::blue2, c::blue3, c::blue5); }},
        {"atk", sword},
        {"def", shield},
        {"move", boot},
        {"boots", boot},
        {"exp", [](Image& i) { star(i, c::gold3, c::gold4); }},
        {"lord", crown},
        {"weapon", sword},
        {"sword", sword},
        {"armor", book},
        {"book",
         [](Image& i) {
             book(i);
             // The teal book is drawn first and its three shades are then swapped for reds. No red
             // is the source of a later swap, so the order of the three calls does not matter.
             recolour(i, c::teal1, c::red1);
             recolour(i, c::teal2, c::red2);
             recolour(i, c::teal0, c::red0);
         }},
        {"accessory", ring},
        {"consumable", pouch},
        {"potion", potion},
        {"axe", axe},
        {"banner", banner},
        {"bow", bow},
        {"robe", robe},
        {"scroll", scroll},
        {"spear", spear},
        {"staff", staff},
        {"weather_clear", sun},
        {"weather_cloudy", [](Image& i) { cloud(i, c::grey4, c::grey5); }},
        {"weather_rain", rain},
        {"fire", flame},
        {"water", [](Image& i) { drop(i, c::teal1, c::teal2, c::white); }},
        {"earth", rock},
        {"heal", cross},
        {"confuse", spiral},
        {"morale_up", [](Image& i) { arrow_up(i, true); }},
        {"morale_down", [](Image& i) { arrow_up(i, false); }},
    };
    // Every icon the pack names; a name without a drawing of its own shows a gem rather than a label.
    std::vector<std::pair<std::string, Draw>> icons;
    for (const std::string& name : needs.icons) {
        // Looked up with find because the map is const and a missing name must not fail. The
        // drawing is copied into the list, whose order follows needs.icons and fixes the cell
        // numbers.
        const auto found = drawings.find(name);
        icons.emplace_back(name, found != drawings.end() ? found->second : Draw(gem));
    }
    constexpr int columns = 8;
    // Rounds up to whole rows: 34 icons give 41 / 8 = 5 rows, 8 give one, and an empty list gives
    // an atlas of no height.
    const int rows = static_cast<int>((icons.size() + columns - 1) / columns);
    Image atlas(columns * S, rows * S);
    std::string toml = "# Icon atlas of the base pack, drawn by tools/media-gen.\n";
    toml += fmt::format("tile_size = {}\n\n[icons]\n", S);
    for (std::size_t k = 0; k < icons.size(); ++k) {
        Image cell(S, S);
        icons[k].second(cell);
        outline(cell, c::ink);
        // Cells fill row by row, so icon 10 lands in column 2 of row 1, at pixel (32, 16).
        const int col = static_cast<int>(k) % columns, row = static_cast<int>(k) / columns;
        atlas.blit(cell, col * S, row * S);
        // The entry holds cell numbers, not pixels; a reader multiplies by tile_size. The name is
        // written as a bare TOML key, so it has to be unique and made of letters, digits,
        // underscores and dashes.
        toml += fmt::format("{} = [{}, {}]\n", icons[k].first, col, row);
    }
    return {picture_file("gfx/ui/icons.png", atlas), {"gfx/ui/icons.toml", Bytes(toml.begin(), toml.end())}};
}

// The commander's flag over a unit: one 16 x 16 cell per side (rows player, ally, enemy) and frame (four
// columns of the cloth waving on its pole).
std::vector<MediaFile> make_flags() {
    struct Cloth {
        std::uint8_t dark, mid, light;
    };
    const Cloth sides[] = {
        {c::blue1, c::blue3, c::blue4}, {c::leaf1, c::leaf3, c::leaf4}, {c::red1, c::red2, c::red3}};
    Image sheet(4 * S, 3 * S);
    for (int side = 0; side < 3; ++side)
        for (int frame = 0; frame < 4; ++frame) {
            Image cell(S, S);
            // The pole fills rows 1 to 14 of column 3 with its knob on row 0, and the cloth begins
            // in the next column.
            cell.fill_rect(3, 1, 1, 14, c::wood2);
            cell.set(3, 0, c::gold3);
            for (int x = 4; x < 14; ++x) {
                // A wave that travels away from the pole and grows toward the free end.
                const float phase = 0.9f * static_cast<float>(x - 4) - 1.5707964f * static_cast<float>(frame);
                // The height of the wave goes from 0.4 at the pole to 1.48 at x 13. Rounded, the
                // first column stays at row 2 while the free end moves between rows 1 and 3. A
                // frame shifts the phase by a quarter turn, so frame 3 leads back into frame 0.
                const float lift = (0.4f + 0.12f * static_cast<float>(x - 4)) * std::sin(phase);
                const int top = 2 + static_cast<int>(std::lround(lift));
                // The cosine is the slope of the wave, so the cloth is lit where it slants one way
                // and plain elsewhere, and the light travels with the folds.
                const std::uint8_t shade = std::cos(phase) > 0.3f ? sides[side].light : sides[side].mid;
                cell.fill_rect(x, top, 1, 7, shade);
                // Overwrites the lowest of the seven rows just filled, giving the cloth a dark hem
                // that follows the wave.
                cell.set(x, top + 6, sides[side].dark);
            }
            outline(cell, c::ink);
            sheet.blit(cell, frame * S, side * S);
        }
    return {picture_file("gfx/ui/flags.png", sheet)};
}

}  // namespace kestrel::media
