/*
 * Paints small sprites in code, packs them into two sheets and hands back four files: two PNGs and
 * the two texts that say where each sprite lies. make_remake_art walks kObjects, runs an entry's
 * draw function on a fresh image of that entry's size, copies the result into its slot and writes
 * the matching atlas line in the same step, so sheet and text agree. Unit frames come finished
 * from remake_unit_frame and are laid out by kind, side and frame. The draw functions share no
 * state; they write to the image they are given.
 */
#include <array>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "kestrel/import/art/picture.hpp"
#include "kestrel/import/art/sheet.hpp"
#include "media.hpp"

// The remake art's two sheets, built into the converter: the map objects that stand on the painted
// ground (trees, peaks, houses, buildings and the closed gate door), each at the top-left of its own
// 32-pixel slot and standing on its bottom row, and the units' two walking frames for every kind and
// side. Both are RGBA PNGs with their atlas texts.

namespace kestrel::media {
namespace {

constexpr int kSlot = 32;

struct ObjectSprite {
    const char* name;
    int w, h;
    // Some painters use the variant as a table index, so a new entry must stay inside the tables
    // of its function; entries whose painter ignores it carry 0.
    void (*draw)(Image&, int variant);
    int variant;
};

// v indexes shades, so it must be 0 or 1. Three triangles are stacked from the top down, each
// wider than the last and painted over the foot of the one above: with v = 0 they span rows 1 to
// 8, 5.5 to 12.5 and 10 to 17.
void conifer(Image& s, int v) {
    const int w = s.width(), h = s.height();
    s.fill_rect(w / 2 - 1, h - 5, 2, 4, c::wood1);
    const std::uint8_t shades[2][3] = {{c::leaf0, c::leaf1, c::leaf2}, {c::leaf1, c::leaf2, c::leaf3}};
    for (int tier = 0; tier < 3; ++tier) {
        const float top = 1.0f + static_cast<float>(tier) * 4.5f;
        const float bottom = top + 7.0f + static_cast<float>(v);
        const float half = 3.0f + static_cast<float>(tier) * 1.6f;
        const Point p[] = {{w / 2.0f, top}, {w / 2.0f + half, bottom}, {w / 2.0f - half, bottom}};
        polygon(s, p, shades[v][tier]);
        // The highlight takes the palette entry one past shades[v][2]. This is arithmetic on a
        // palette index, so the order of the leaf colours in the palette matters here.
        line(s, w / 2, static_cast<int>(top) + 2, w / 2 + static_cast<int>(half) - 1,
             static_cast<int>(bottom) - 1, shades[v][2] + 1);
    }
    // In the painters that have an outline it comes last, once the figure is complete; a part
    // drawn after it would lie over the ink.
    outline(s, c::ink);
}

void broadleaf(Image& s, int) {
    const int w = s.width(), h = s.height();
    s.fill_rect(w / 2 - 1, h - 6, 3, 5, c::wood1);
    disc(s, w / 2.0f, 7.0f, 6.5f, c::leaf1);
    disc(s, w / 2.0f - 3.0f, 9.0f, 4.0f, c::leaf2);
    disc(s, w / 2.0f + 3.0f, 8.0f, 4.0f, c::leaf2);
    disc(s, w / 2.0f - 1.0f, 5.0f, 3.0f, c::leaf3);
    s.set(w / 2 - 3, 4, c::leaf4);
    s.set(w / 2 + 2, 6, c::leaf4);
    outline(s, c::ink);
}

void peak(Image& s, int v) {
    const float w = static_cast<float>(s.width()), h = static_cast<float>(s.height());
    // The variant slides the summit to the right: on a 26-pixel peak, v = 0, 1 and 2 put it at x =
    // 10.9, 13 and 15.1.
    const float apex = w * (0.42f + 0.08f * static_cast<float>(v));
    const Point body[] = {{apex, 1.0f}, {w - 1.5f, h - 0.5f}, {1.0f, h - 0.5f}};
    polygon(s, body, c::stone1);
    // The lit face covers the body from the left foot to just right of the apex, so the first
    // colour survives as the shaded right flank.
    const Point lit[] = {{apex, 1.0f}, {apex + 1.0f, h - 0.5f}, {1.0f, h - 0.5f}};
    polygon(s, lit, c::stone2);
    // A snow cap on the big peaks, a bare summit on the small ones.
    const float cap = h > 18.0f ? 0.32f : 0.22f;
    const Point snow[] = {{apex, 1.0f}, {apex + w * cap * 0.5f, h * cap}, {apex - w * cap * 0.5f, h * cap}};
    polygon(s, snow, h > 18.0f ? c::white : c::stone3);
    line(s, static_cast<int>(apex) + 2, static_cast<int>(h * 0.45f), static_cast<int>(apex) + 4 + v,
         static_cast<int>(h) - 3, c::stone0);
    outline(s, c::ink);
}

// v picks the pair of roof colours and must be 0 to 2.
void house(Image& s, int v) {
    const int w = s.width(), h = s.height();
    const std::uint8_t roofs[3][2] = {{c::blue1, c::blue2}, {c::red1, c::red2}, {c::wood1, c::wood2}};
    s.fill_rect(3, h - 10, w - 6, 9, c::sand1);
    s.fill_rect(3, h - 10, w - 6, 1, c::sand0);
    const Point roof[] = {{1.0f, static_cast<float>(h - 10)},
                          {w / 2.0f, 1.0f},
                          {static_cast<float>(w - 1), static_cast<float>(h - 10)}};
    polygon(s, roof, roofs[v][0]);
    // The tile courses widen with the gable: at w = 22 the line at y = 4 reaches 3 pixels to each
    // side of the middle and the one at y = 7 reaches 6, which keeps both inside the roof.
    for (int y = 4; y < h - 10; y += 3)
        line(s, w / 2 - (y - 1) * w / 20, y, w / 2 + (y - 1) * w / 20, y, roofs[v][1]);
    s.fill_rect(w / 2 - 2, h - 7, 4, 6, c::wood0);
    s.fill_rect(5, h - 8, 3, 3, c::wood0);
    s.fill_rect(w - 8, h - 8, 3, 3, c::wood0);
    outline(s, c::ink);
}

// Fills its sprite to the edges and gets no outline. Crops stand on the odd rows, where (x + y) %
// 3 breaks them into a slanting pattern of two greens.
void field(Image& s, int) {
    s.fill_rect(0, 0, s.width(), s.height(), c::wood2);
    for (int y = 1; y < s.height(); y += 2)
        for (int x = 1; x < s.width() - 1; ++x)
            s.set(x, y, (x + y) % 3 == 0 ? c::leaf3 : c::leaf2);
}

// Painted back to front: the whole cloth in shade, the lit left half over it, the dark opening
// over both, then the pole and its pennant.
void tent(Image& s, int) {
    const int w = s.width(), h = s.height();
    const Point cloth[] = {{w / 2.0f, 2.0f}, {w - 1.5f, h - 0.5f}, {1.5f, h - 0.5f}};
    polygon(s, cloth, c::sand1);
    const Point lit[] = {{w / 2.0f, 2.0f}, {w / 2.0f, h - 0.5f}, {1.5f, h - 0.5f}};
    polygon(s, lit, c::sand2);
    const Point door[] = {{w / 2.0f, 9.0f}, {w / 2.0f + 4.0f, h - 0.5f}, {w / 2.0f - 4.0f, h - 0.5f}};
    polygon(s, door, c::wood0);
    line(s, w / 2, 0, w / 2, 3, c::wood1);
    s.set(w / 2 + 1, 0, c::red2);
    s.set(w / 2 + 2, 0, c::red2);
    outline(s, c::ink);
}

// Merlons are 2 pixels wide on a pitch of 4. For w = 24 that makes six, the last ending 2 pixels
// short of the right end.
void battlements(Image& s, int x, int y, int w, std::uint8_t colour) {
    for (int k = 0; k < w; k += 4)
        s.fill_rect(x + k, y, 2, 2, colour);
}

void gatehouse(Image& s, int) {
    const int w = s.width(), h = s.height();
    s.fill_rect(2, 6, w - 4, h - 7, c::stone1);
    s.fill_rect(2, 6, 3, h - 7, c::stone2);
    battlements(s, 2, 3, w - 4, c::stone2);
    s.fill_rect(2, 5, w - 4, 1, c::stone3);
    for (int y = 10; y < h - 1; y += 4)
        line(s, 5, y, w - 3, y, c::stone0);
    // A block 10 wide and a disc of radius 5 centred on its top edge join into one round-headed
    // doorway, so the two sizes must change together.
    s.fill_rect(w / 2 - 5, h - 11, 10, 10, c::wood0);
    disc(s, w / 2.0f, static_cast<float>(h - 11), 5.0f, c::wood0);
    s.fill_rect(w / 2 - 1, 9, 2, 3, c::ink);
    outline(s, c::ink);
}

void granary(Image& s, int) {
    const int w = s.width(), h = s.height();
    s.fill_rect(3, h - 10, w - 6, 9, c::wood2);
    for (int x = 5; x < w - 4; x += 3)
        line(s, x, h - 10, x, h - 2, c::wood1);
    const Point roof[] = {{1.0f, static_cast<float>(h - 10)},
                          {w / 2.0f, 1.0f},
                          {static_cast<float>(w - 1), static_cast<float>(h - 10)}};
    polygon(s, roof, c::gold2);
    // y % 4 is 0 or 2 here, so the straw marks swing from side to side: x = 11, 13, 11 at w = 24.
    for (int y = 4; y < h - 10; y += 2)
        s.set(w / 2 + (y % 4) - 1, y, c::gold1);
    s.fill_rect(w / 2 - 2, h - 7, 4, 6, c::wood0);
    outline(s, c::ink);
}

void treasury(Image& s, int) {
    const int w = s.width(), h = s.height();
    s.fill_rect(2, h - 11, w - 4, 10, c::stone2);
    for (int x = 4; x < w - 3; x += 4)
        s.fill_rect(x, h - 10, 2, 9, c::stone3);
    const Point roof[] = {{0.5f, static_cast<float>(h - 11)},
                          {4.0f, 3.0f},
                          {static_cast<float>(w - 4), 3.0f},
                          {static_cast<float>(w) - 0.5f, static_cast<float>(h - 11)}};
    polygon(s, roof, c::red1);
    line(s, 4, 3, w - 5, 3, c::gold3);
    s.fill_rect(w / 2 - 3, h - 8, 6, 7, c::wood0);
    s.set(w / 2, h - 5, c::gold3);
    outline(s, c::ink);
}

void gate_door(Image& s, int) {
    const int w = s.width(), h = s.height();
    s.fill_rect(1, 1, w - 2, h - 2, c::wood1);
    for (int x = 4; x < w - 2; x += 4)
        line(s, x, 1, x, h - 2, c::wood0);
    // The bands cover the plank joints and the studs sit on the bands, so these loops must keep
    // their order. At h = 22 the bands start at rows 5 and 16.
    for (int y : {5, h - 6})
        s.fill_rect(1, y, w - 2, 2, c::grey2);
    for (int y : {5, h - 6})
        for (int x = 3; x < w - 2; x += 5)
            s.set(x, y, c::grey4);
    s.fill_rect(w / 2 - 1, h / 2 - 1, 2, 3, c::gold2);
    outline(s, c::ink);
}

// In atlas order; the slots run left to right, 8 to a row.
const std::array<ObjectSprite, 18> kObjects = {{
    {"tree0", 16, 20, conifer, 0},
    {"tree1", 16, 20, conifer, 1},
    {"broadleaf", 18, 18, broadleaf, 0},
    {"peak_big0", 26, 22, peak, 0},
    {"peak_big1", 26, 22, peak, 1},
    {"peak_big2", 26, 22, peak, 2},
    {"peak_small0", 18, 15, peak, 0},
    {"peak_small1", 18, 15, peak, 1},
    {"peak_small2", 18, 15, peak, 2},
    {"house_blue", 22, 20, house, 0},
    {"house_red", 22, 20, house, 1},
    {"house_brown", 22, 20, house, 2},
    {"field", 14, 9, field, 0},
    {"tent", 24, 22, tent, 0},
    {"gatehouse", 28, 26, gatehouse, 0},
    {"granary", 24, 20, granary, 0},
    {"treasury", 24, 20, treasury, 0},
    {"gate", 22, 22, gate_door, 0},
}};

// Turns palette pixels into four bytes each through to_rgba and repacks them one by one, which
// needs both sides to list the pixels in the same order. A failed encode is thrown as a
// runtime_error with the encoder's message.
Bytes rgba_png(const Image& img) {
    const std::vector<std::uint8_t> bytes = to_rgba(img);
    import::art::RgbaPicture picture(static_cast<std::uint64_t>(img.width()),
                                     static_cast<std::uint64_t>(img.height()));
    for (std::size_t k = 0; k < picture.pixels.size(); ++k)
        picture.pixels[k] =
            import::art::rgba(bytes[4 * k], bytes[4 * k + 1], bytes[4 * k + 2], bytes[4 * k + 3]);
    auto png = import::art::encode_rgba_png(picture);
    if (!png) throw std::runtime_error(png.error());
    return std::move(*png);
}

MediaFile text_file(std::string path, const std::string& text) {
    return {std::move(path), Bytes(text.begin(), text.end())};
}

}  // namespace

std::vector<MediaFile> make_remake_art() {
    // 8 x 3 slots hold up to 24 sprites and the table has 18; a 25th would need a further row
    // here.
    Image objects(8 * kSlot, 3 * kSlot);
    std::string objects_atlas = "# name x y w h: the remake art's map objects, drawn by tools/media-gen\n";
    for (std::size_t k = 0; k < kObjects.size(); ++k) {
        const ObjectSprite& o = kObjects[k];
        Image sprite(o.w, o.h);
        o.draw(sprite, o.variant);
        // Entry 17, the gate, goes to column 1 of row 2, so x = 32 and y = 64. The atlas line
        // gives the sprite's own size, which leaves the slot's blank margin out.
        const int x = static_cast<int>(k % 8) * kSlot, y = static_cast<int>(k / 8) * kSlot;
        objects.blit(sprite, x, y);
        objects_atlas += fmt::format("{} {} {} {} {}\n", o.name, x, y, o.w, o.h);
    }

    std::vector<std::string> kinds(import::art::remake_unit_kinds.begin(),
                                   import::art::remake_unit_kinds.end());
    // Officer keys follow the unit kinds, so adding an officer leaves the rows of the unit kinds
    // where they are.
    for (const import::art::OfficerIcon& icon : import::art::officer_icons)
        kinds.emplace_back(icon.sprite_key);
    Image units(6 * kSlot, static_cast<int>(kinds.size()) * kSlot);
    std::string units_atlas = "# name x y w h: the remake art's unit frames, drawn by tools/media-gen\n";
    for (std::size_t row = 0; row < kinds.size(); ++row)
        for (int side = 0; side < 3; ++side)
            for (int frame = 0; frame < 2; ++frame) {
                // Each kind takes six columns: the side picks a pair and the frame a column in it,
                // so side 2 with frame 1 lands in column 5 at x = 160.
                const int x = (2 * side + frame) * kSlot, y = static_cast<int>(row) * kSlot;
                units.blit(remake_unit_frame(kinds[row], side, frame), x, y);
                units_atlas += fmt::format("{}_{}_{} {} {} {} {}\n", kinds[row],
                                           import::art::remake_unit_sides[static_cast<std::size_t>(side)],
                                           frame, x, y, kSlot, kSlot);
            }

    std::vector<MediaFile> files;
    // The PNG entries carry the painted image beside the encoded bytes; the text entries set a
    // path and bytes alone.
    files.emplace_back("objects.png", rgba_png(objects), objects);
    files.push_back(text_file("objects.atlas", objects_atlas));
    files.emplace_back("units.png", rgba_png(units), units);
    files.push_back(text_file("units.atlas", units_atlas));
    return files;
}

}  // namespace kestrel::media
