#include <array>
#include <string>

#include <fmt/format.h>

#include "media.hpp"

// Officer portraits, 64 x 80: each face is put together from parts chosen by the officer's id (head shape,
// skin, eyes, brows, nose, mouth, hair, beard, headwear, garment and backdrop), so no two officers share
// one face.

namespace kestrel::media {
namespace {

constexpr int W = 64, H = 80;

struct Parts {
    int head = 0, skin = 0, eyes = 0, brows = 0, nose = 0, mouth = 0;
    int hair = 0, hair_colour = 0, beard = 0, headwear = 0, garment = 0, garment_colour = 0, backdrop = 0;
    bool scar = false, aged = false;
};

// What the story tells of some officers, so their faces fit: women wear no beard, the old have grey
// hair and lines, the young neither.
struct Traits {
    const char* id;
    bool woman;
    int age;  // 0 young, 1 grown, 2 old
};
constexpr Traits kTraits[] = {{"eiren", false, 0},   {"bram", false, 2},   {"serena", true, 0},
                              {"torin", false, 0},   {"harald", false, 2}, {"liana", true, 0},
                              {"godwin", false, 2},  {"marta", true, 1},   {"elva", true, 0},
                              {"mariel", true, 0},   {"ferdi", false, 2},  {"hilde", true, 1},
                              {"severin", false, 2}, {"selen", true, 1},   {"moritz", false, 2}};

Parts parts_for(const std::string& id, const std::string& klass) {
    const std::uint32_t h = hash_text(id);
    auto pick = [h](std::uint32_t salt, std::uint32_t n) { return static_cast<int>(hash32(h, salt) % n); };
    Parts p;
    p.head = pick(1, 4);
    p.skin = pick(2, 4);
    p.eyes = pick(3, 5);
    p.brows = pick(4, 4);
    p.nose = pick(5, 3);
    p.mouth = pick(6, 4);
    p.hair = pick(7, 6);
    p.hair_colour = pick(8, 4);
    p.beard = pick(9, 6);
    p.headwear = pick(10, 7);
    p.garment = pick(11, 4);
    p.garment_colour = pick(12, 6);
    p.backdrop = pick(13, 5);
    p.scar = pick(14, 7) == 0;
    p.aged = false;
    // The class shows in the dress: casters hooded or capped, riders helmeted, hunters banded.
    auto is = [&klass](const char* family) { return klass.starts_with(family); };
    if (is("sorcerer"))
        p.headwear = pick(20, 2) ? 3 : 1;
    else if (is("heavy_cavalry") || is("guard_cavalry") || is("long_infantry")) {
        p.garment = 1;
        const int helmets[] = {0, 0, 2, 5};
        p.headwear = helmets[pick(24, 4)];
    } else if (is("archer") || is("tribe") || is("bandit"))
        p.headwear = 2;
    else if (is("civilian"))
        p.headwear = 4;
    else if (is("martial"))
        p.headwear = 6, p.hair = 0;
    for (const Traits& t : kTraits) {
        if (id != t.id) continue;
        if (t.woman) {
            p.beard = 0;
            p.scar = false;
            p.hair = pick(21, 2) ? 1 : 4;
            if (p.headwear == 0) p.headwear = 4;
            if (p.head == 3) p.head = 2;
        }
        if (t.age == 2) {
            p.hair_colour = pick(22, 2) ? 4 : 5;
            p.aged = true;
            if (!t.woman && p.beard == 0) p.beard = 2;
        }
        if (t.age == 0 && !t.woman) p.beard = pick(23, 2) ? 0 : 1;
    }
    return p;
}

struct SkinTone {
    std::uint8_t shade, base, light;
};
constexpr std::array<SkinTone, 4> kSkins = {{{c::skin1, c::skin2, c::skin3},
                                             {c::skin2, c::skin3, c::skin4},
                                             {c::skin0, c::skin1, c::skin2},
                                             {c::sand0, c::sand1, c::sand2}}};
constexpr std::array<std::uint8_t, 6> kHair = {c::ink, c::wood0, c::wood1, c::red0, c::grey4, c::grey5};
constexpr std::array<std::array<std::uint8_t, 3>, 6> kGarments = {{{c::blue0, c::blue1, c::blue2},
                                                                   {c::red0, c::red1, c::red2},
                                                                   {c::leaf0, c::leaf1, c::leaf2},
                                                                   {c::vio0, c::vio1, c::vio2},
                                                                   {c::teal0, c::teal1, c::teal2},
                                                                   {c::wood0, c::wood1, c::wood2}}};

void backdrop(Image& img, int kind) {
    const std::uint8_t ramps[5][3] = {{c::blue0, c::blue1, c::blue2},
                                      {c::vio0, c::vio1, c::vio2},
                                      {c::teal0, c::teal1, c::teal2},
                                      {c::grey1, c::grey2, c::grey3},
                                      {c::wood0, c::wood1, c::wood2}};
    gradient_v(img, 0, 0, W, H, ramps[kind]);
}

void garment(Image& img, const Parts& p) {
    const auto& g = kGarments[static_cast<std::size_t>(p.garment_colour)];
    // Shoulders and chest.
    const Point body[] = {{4, 80}, {8, 62}, {22, 56}, {42, 56}, {56, 62}, {60, 80}};
    polygon(img, body, g[1]);
    const Point light[] = {{8, 62}, {22, 56}, {26, 80}, {6, 80}};
    polygon(img, light, g[2]);
    switch (p.garment) {
        case 0: {  // crossed collar
            const Point l[] = {{24, 56}, {32, 70}, {30, 74}, {20, 58}};
            const Point r[] = {{40, 56}, {32, 70}, {34, 74}, {44, 58}};
            polygon(img, l, c::sand2);
            polygon(img, r, c::sand2);
            break;
        }
        case 1:  // armour plates
            for (int y = 62; y < 80; y += 5)
                img.fill_rect(10, y, 44, 2, c::stone2);
            img.fill_rect(8, 60, 12, 6, c::stone3);
            img.fill_rect(44, 60, 12, 6, c::stone3);
            break;
        case 2:  // high collar
            img.fill_rect(22, 54, 20, 6, g[0]);
            img.fill_rect(22, 54, 20, 1, g[2]);
            break;
        default:  // cloak with a clasp
            img.fill_rect(4, 64, 56, 3, g[0]);
            disc(img, 32, 65, 3, c::gold3);
            break;
    }
}

void head(Image& img, const Parts& p) {
    const SkinTone s = kSkins[static_cast<std::size_t>(p.skin)];
    const float rx[] = {13, 14, 12, 15}, ry[] = {17, 16, 18, 15};
    const float hx = rx[p.head], hy = ry[p.head];
    img.fill_rect(27, 48, 10, 10, s.shade);  // neck
    ellipse(img, 32, 36, hx, hy, s.base);
    // Light from the left: a lit brow, the right side of the face in shade.
    img.fill_rect(24, 27, 6, 1, s.light);
    for (int y = 22; y < 54; ++y)
        for (int x = 32 + static_cast<int>(hx * 0.55f); x < 50; ++x)
            if (img.at(x, y) == s.base) img.set(x, y, s.shade);
    // Jaw variants.
    if (p.head == 3) img.fill_rect(20, 44, 24, 4, s.base);
    // Ears.
    ellipse(img, 32 - hx, 37, 2.5f, 4, s.base);
    ellipse(img, 32 + hx, 37, 2.5f, 4, s.shade);
}

void face(Image& img, const Parts& p) {
    const SkinTone s = kSkins[static_cast<std::size_t>(p.skin)];
    const int ey = 36;
    // Eyes.
    for (int side = -1; side <= 1; side += 2) {
        const int ex = 32 + side * 6;
        switch (p.eyes) {
            case 0:  // calm
                img.fill_rect(ex - 2, ey, 5, 2, c::white);
                img.fill_rect(ex - 1, ey, 2, 2, c::ink);
                break;
            case 1:  // narrow
                img.fill_rect(ex - 3, ey + 1, 6, 1, c::ink);
                img.set(ex, ey, c::ink);
                break;
            case 2:  // wide
                img.fill_rect(ex - 2, ey - 1, 5, 3, c::white);
                img.fill_rect(ex - 1, ey - 1, 2, 3, c::ink);
                img.fill_rect(ex - 2, ey - 2, 5, 1, c::ink);
                break;
            case 3:  // sharp, slanted
                img.fill_rect(ex - 2, ey, 5, 2, c::white);
                img.fill_rect(ex, ey, 2, 2, c::ink);
                img.set(ex + side * 3, ey - 1, c::ink);
                img.fill_rect(ex - 2, ey - 1, 5, 1, c::ink);
                break;
            default:  // heavy-lidded
                img.fill_rect(ex - 2, ey + 1, 5, 1, c::white);
                img.fill_rect(ex - 1, ey + 1, 2, 1, c::ink);
                img.fill_rect(ex - 3, ey, 6, 1, s.shade);
                break;
        }
        // Brows.
        const std::uint8_t bc = kHair[static_cast<std::size_t>(p.hair_colour)];
        switch (p.brows) {
            case 0:
                img.fill_rect(ex - 3, ey - 4, 6, 1, bc);
                break;
            case 1:
                img.fill_rect(ex - 3, ey - 4, 6, 2, bc);
                break;
            case 2:  // angled, stern
                line(img, ex - 3 * side, ey - 5, ex + 3 * side, ey - 3, bc);
                line(img, ex - 3 * side, ey - 6, ex + 3 * side, ey - 4, bc);
                break;
            default:  // raised
                line(img, ex - 3, ey - 4, ex, ey - 6, bc);
                line(img, ex, ey - 6, ex + 3, ey - 4, bc);
                break;
        }
    }
    // Nose.
    switch (p.nose) {
        case 0:
            img.fill_rect(32, 40, 2, 4, s.shade);
            break;
        case 1:
            line(img, 33, 38, 35, 44, s.shade);
            img.fill_rect(31, 44, 4, 1, s.shade);
            break;
        default:
            img.fill_rect(31, 42, 4, 2, s.shade);
            break;
    }
    // Mouth.
    switch (p.mouth) {
        case 0:
            img.fill_rect(29, 48, 7, 1, c::red0);
            break;
        case 1:
            img.fill_rect(29, 48, 7, 1, c::red0);
            img.set(28, 47, c::red0);
            img.set(36, 47, c::red0);
            break;
        case 2:
            img.fill_rect(29, 47, 7, 2, c::red0);
            img.fill_rect(30, 47, 5, 1, c::white);
            break;
        default:
            img.fill_rect(30, 48, 5, 1, c::red0);
            img.set(29, 49, c::red0);
            img.set(35, 49, c::red0);
            break;
    }
    if (p.scar) line(img, 22, 30, 26, 42, c::red1);
    if (p.aged) {
        img.fill_rect(23, 40, 3, 1, s.shade);
        img.fill_rect(38, 40, 3, 1, s.shade);
        img.fill_rect(27, 28, 10, 1, s.shade);
    }
}

void beard(Image& img, const Parts& p) {
    const std::uint8_t h = kHair[static_cast<std::size_t>(p.hair_colour)];
    switch (p.beard) {
        case 0:
            break;
        case 1:  // moustache
            img.fill_rect(27, 45, 11, 2, h);
            break;
        case 2: {  // long beard
            const Point b[] = {{21, 44}, {43, 44}, {38, 62}, {32, 66}, {26, 62}};
            polygon(img, b, h);
            img.fill_rect(29, 47, 7, 1, c::red0);
            break;
        }
        case 3:  // goatee
            img.fill_rect(29, 50, 7, 6, h);
            img.fill_rect(27, 45, 11, 1, h);
            break;
        case 4: {  // full short beard along the jaw
            const Point b[] = {{19, 38}, {22, 50}, {32, 55}, {42, 50},
                               {45, 38}, {42, 46}, {32, 51}, {22, 46}};
            polygon(img, b, h);
            break;
        }
        default:
            break;  // clean shaven
    }
}

void hair(Image& img, const Parts& p) {
    const std::uint8_t h = kHair[static_cast<std::size_t>(p.hair_colour)];
    switch (p.hair) {
        case 0:  // topknot
            ellipse(img, 32, 24, 15, 7, h);
            disc(img, 32, 14, 5, h);
            img.fill_rect(30, 18, 5, 2, c::gold2);
            break;
        case 1:  // long, down the back
            ellipse(img, 32, 25, 16, 8, h);
            img.fill_rect(16, 25, 5, 30, h);
            img.fill_rect(43, 25, 5, 30, h);
            break;
        case 2:  // short and bristly
            ellipse(img, 32, 24, 15, 6, h);
            for (int x = 18; x < 47; x += 3)
                img.set(x, 18 + (x % 2), h);
            break;
        case 3: {  // parted, with a fringe
            ellipse(img, 32, 24, 16, 8, h);
            const Point fringe[] = {{18, 26}, {32, 22}, {26, 32}};
            polygon(img, fringe, h);
            break;
        }
        case 4:  // tied back in a tail
            ellipse(img, 32, 24, 15, 7, h);
            img.fill_rect(44, 26, 4, 20, h);
            break;
        default:  // shaven crown with sides
            img.fill_rect(17, 28, 4, 10, h);
            img.fill_rect(43, 28, 4, 10, h);
            break;
    }
}

void headwear(Image& img, const Parts& p) {
    const auto& g = kGarments[static_cast<std::size_t>(p.garment_colour)];
    switch (p.headwear) {
        case 0:  // helmet with a crest
            ellipse(img, 32, 24, 17, 9, c::stone2);
            img.fill_rect(15, 24, 34, 4, c::stone1);
            img.fill_rect(30, 8, 4, 10, g[2]);
            img.fill_rect(15, 24, 34, 1, c::stone3);
            break;
        case 1:  // scholar's cap
            img.fill_rect(20, 14, 24, 10, c::ink);
            img.fill_rect(16, 22, 32, 3, c::grey1);
            break;
        case 2:  // headband
            img.fill_rect(17, 26, 30, 3, g[1]);
            img.fill_rect(44, 27, 6, 2, g[1]);
            break;
        case 3:  // hood: its back is drawn behind the head, here only the rim over the brow
            ellipse(img, 32, 22, 16, 7, g[0]);
            img.fill_rect(16, 22, 3, 24, g[0]);
            img.fill_rect(45, 22, 3, 24, g[0]);
            img.fill_rect(18, 26, 28, 1, g[1]);
            break;
        case 6:  // a bare shaven head
            break;
        case 4:  // circlet
            img.fill_rect(18, 25, 28, 2, c::gold2);
            img.set(32, 24, c::teal2);
            break;
        default:
            break;  // bareheaded
    }
}

Image portrait(const std::string& id, const std::string& klass) {
    const Parts p = parts_for(id, klass);
    Image img(W, H);
    backdrop(img, p.backdrop);
    Image figure(W, H);
    garment(figure, p);
    if (p.headwear == 3)
        ellipse(figure, 32, 38, 21, 22, kGarments[static_cast<std::size_t>(p.garment_colour)][0]);
    if (p.hair == 1) hair(figure, p);  // long hair falls behind the head
    head(figure, p);
    face(figure, p);
    beard(figure, p);
    if (p.hair != 1 && p.headwear != 6) hair(figure, p);
    headwear(figure, p);
    outline(figure, c::ink);
    img.blit(figure, 0, 0);
    return img;
}

Image unknown_portrait() {
    Image img(W, H);
    gradient_v(img, 0, 0, W, H, std::array<std::uint8_t, 3>{c::grey0, c::grey1, c::grey2});
    Image figure(W, H);
    const Point body[] = {{4, 80}, {8, 62}, {22, 56}, {42, 56}, {56, 62}, {60, 80}};
    polygon(figure, body, c::grey0);
    ellipse(figure, 32, 36, 14, 17, c::grey0);
    // A question mark in the face.
    const Point mark[] = {{27, 28}, {31, 24}, {36, 25}, {38, 29}, {35, 33}, {33, 36}, {33, 40},
                          {30, 40}, {30, 35}, {33, 31}, {34, 29}, {32, 28}, {30, 30}};
    polygon(figure, mark, c::grey3);
    figure.fill_rect(30, 43, 3, 3, c::grey3);
    outline(figure, c::ink);
    img.blit(figure, 0, 0);
    return img;
}

}  // namespace

std::vector<MediaFile> make_portraits(const PackNeeds& needs) {
    std::vector<MediaFile> files;
    files.push_back(picture_file("gfx/portraits/_unknown.png", unknown_portrait()));
    for (const std::string& id : needs.officers) {
        const auto klass = needs.classes.find(id);
        files.push_back(
            picture_file(fmt::format("gfx/portraits/{}.png", id),
                         portrait(id, klass != needs.classes.end() ? klass->second : std::string())));
    }
    return files;
}

}  // namespace kestrel::media
