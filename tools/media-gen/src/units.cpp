/*
 * Paints small pixel figures in code and returns them as PNG and TOML entries for a media pack. A
 * sprite key becomes a Look, the Look is painted onto a Frame for one facing, pose and step, and
 * draw_frame shifts hurt frames and outlines the result. Later strokes cover earlier ones, so the
 * order of calls inside the drawing functions decides what stands in front. make_units tiles these
 * frames into sheets, make_duel enlarges them into strips, and remake_unit_frame returns a single
 * one. Frames that face right come from mirroring the left-facing drawing.
 */
#include <array>
#include <string>

#include <fmt/format.h>

#include "media.hpp"

// Unit sheets: 4 columns by facing (down, up, left, right) and 6 rows by pose (four walking frames, the
// attack, the hurt pose), 32 x 32 pixels a frame, in the three sides' colours.

namespace kestrel::media {
namespace {

// The drawing functions use literal coordinates chosen for 32 pixels, such as a centre at 16 and
// feet at 30, so changing this number alone resizes the canvas but not the figures.
constexpr int F = 32;

enum class Facing { Down, Up, Left, Right };
enum class Pose { Walk, Attack, Hurt };
enum class Body { Foot, Rider, Chariot, Engine, Wagon, Beast };
enum class Head { Bare, Helmet, Plume, Hood, Bandana, Hat, Feather, Topknot, Cap };
enum class Arm { None, Sword, Spear, Bow, Crossbow, Axe, Club, Dagger, Staff, Fists, Banner, Drum };

struct Team {
    std::uint8_t dark, mid, light;
};
// The order must match kSides, because make_units pairs colours and file names by the same index.
// make_duel also picks entries 0 and 2 by position, and remake_unit_frame takes the index from its
// caller.
constexpr std::array<Team, 3> kTeams = {
    {{c::blue1, c::blue2, c::blue3}, {c::gold1, c::gold2, c::gold3}, {c::red1, c::red2, c::red3}}};
constexpr std::array<const char*, 3> kSides = {"player", "ally", "enemy"};

// look_of fills this by position (body, head, arm, shield, armour, robe), so a new field placed
// among the first six would shift the meaning of its lists. Trailing fields left out of a list
// take the defaults given here.
struct Look {
    Body body = Body::Foot;
    Head head = Head::Bare;
    Arm arm = Arm::None;
    bool shield = false;
    bool armour = false;  // grey plates over the team colours
    bool robe = false;    // a long garment down to the feet
    std::uint8_t hair = c::wood0;
    std::uint8_t mount = c::wood2;  // horse, beast or cart colour
    bool dazed = false;
};

// Turns a sprite key into its look. A key that matches no branch keeps the defaults: a bare-headed
// figure on foot with no weapon.
Look look_of(const std::string& key) {
    Look l;
    if (key == "short_infantry")
        l = {Body::Foot, Head::Helmet, Arm::Sword, true, true};
    else if (key == "long_infantry")
        l = {Body::Foot, Head::Helmet, Arm::Spear, false, true};
    else if (key == "archer")
        l = {Body::Foot, Head::Cap, Arm::Bow};
    else if (key == "crossbow")
        l = {Body::Foot, Head::Helmet, Arm::Crossbow};
    else if (key == "bandit")
        l = {Body::Foot, Head::Bandana, Arm::Axe};
    else if (key == "brigand")
        l = {Body::Foot, Head::Bare, Arm::Club, true};
    else if (key == "outlaw")
        l = {Body::Foot, Head::Hood, Arm::Dagger};
    else if (key == "martial")
        l = {Body::Foot, Head::Topknot, Arm::Fists};
    else if (key == "tribe")
        l = {Body::Foot, Head::Feather, Arm::Spear};
    else if (key == "sorcerer")
        l = {Body::Foot, Head::Hat, Arm::Staff, false, false, true};
    else if (key == "band")
        l = {Body::Foot, Head::Cap, Arm::Drum};
    else if (key == "civilian")
        l = {Body::Foot, Head::Bare, Arm::None, false, false, true};
    else if (key == "light_cavalry")
        l = {Body::Rider, Head::Cap, Arm::Spear};
    else if (key == "heavy_cavalry")
        l = {Body::Rider, Head::Helmet, Arm::Sword, true, true};
    else if (key == "guard_cavalry")
        l = {Body::Rider, Head::Plume, Arm::Banner, false, true};
    else if (key == "chariot")
        l = {Body::Chariot, Head::Helmet, Arm::Spear};
    else if (key == "catapult")
        l = {Body::Engine, Head::Cap};
    else if (key == "supply")
        l = {Body::Wagon, Head::Cap};
    else if (key == "beast")
        l = {Body::Beast};
    else if (key == "status_confused")
        l = {Body::Foot, Head::Bare, Arm::None};
    // These overrides have to follow the chain above, since each branch there assigns a whole new
    // Look and would reset mount, hair and dazed to their defaults.
    if (key == "heavy_cavalry") l.mount = c::grey3;
    if (key == "guard_cavalry") l.mount = c::grey5;
    if (key == "light_cavalry") l.mount = c::wood3;
    if (key == "beast") l.mount = c::gold3;
    if (key == "brigand" || key == "tribe") l.hair = c::ink;
    if (key == "sorcerer" || key == "civilian") l.hair = c::grey4;
    if (key == "status_confused") l.dazed = true;
    return l;
}

// The canvas together with what the drawing functions need to know about it. They take it by
// reference and paint into the same img, while a copy has its own settings and can be given a
// fresh image, as draw_cart does. It is filled by position in draw_frame, so the order of the
// fields matters.
struct Frame {
    Image img{F, F};
    Facing facing;
    Pose pose;
    int step;  // walking frame 0..3
    Team team;
    // Mirrors x for the right-hand facing, which is drawn as the left one.
    void rect(int x, int y, int w, int h, std::uint8_t col) { img.fill_rect(x, y, w, h, col); }
    void px(int x, int y, std::uint8_t col) { img.set(x, y, col); }
};

// Where the figure stands: its feet rest on y = base.
struct Stance {
    int cx = 16;    // body centre
    // This is the first row below the feet, not the last row of them: with base 30 the soles are
    // painted on row 29. The anchor [16, 30] written by make_units matches cx and base here, so
    // they must change together.
    int base = 30;  // bottom of the feet
    int bob = 0;    // 1 pixel up on the strides
    int lean = 0;   // pixels toward the facing (attack) or away (hurt)
};

// Draws the weapon around the hand pixel (hx, hy) that draw_person worked out. dir is 1 for the
// right facing and -1 for the other three, so front and back views use the left-hand offsets too.
void draw_weapon(Frame& f, const Look& l, int hx, int hy, bool side_view, int dir) {
    const bool attack = f.pose == Pose::Attack;
    switch (l.arm) {
        case Arm::None:
        case Arm::Fists:
            break;
        case Arm::Sword:
            if (attack && side_view) {
                line(f.img, hx, hy, hx + 8 * dir, hy - 1, c::grey5);
                f.px(hx + dir, hy, c::wood1);
            } else {
                line(f.img, hx, hy + 1, hx, hy - 8 + (attack ? -2 : 0), c::grey5);
                f.px(hx - 1, hy - 1, c::gold2);
                f.px(hx + 1, hy - 1, c::gold2);
            }
            break;
        case Arm::Spear:
        case Arm::Banner: {
            // Seen from the front or back a thrust cannot reach sideways, so the upright shaft
            // rises instead: tip / 5 is 2 in an attack and 0 otherwise. With hy = 20 the shaft
            // ends at row 6 at rest and at row 4 in the attack, with the two point pixels just
            // above it.
            const int tip = attack ? 10 : 0;
            if (side_view && attack) {
                line(f.img, hx - 6 * dir, hy, hx + 10 * dir, hy - 2, c::wood2);
                f.px(hx + 11 * dir, hy - 2, c::grey5);
                f.px(hx + 12 * dir, hy - 2, c::grey5);
            } else {
                line(f.img, hx, hy + 6, hx, hy - 14 - tip / 5, c::wood2);
                f.px(hx, hy - 15 - tip / 5, c::grey5);
                f.px(hx, hy - 16 - tip / 5, c::grey5);
            }
            if (l.arm == Arm::Banner) f.rect(hx + (dir < 0 ? -6 : 1), hy - 14, 5, 6, f.team.light);
            break;
        }
        case Arm::Bow:
            // Integer division shapes the curve: i * i / 10 is 0 for i from -3 to 3, 1 at -4 and
            // 4, and 2 at -5 and 5. The seven middle pixels thus stand 2 ahead of the hand, the
            // next pair 1 ahead, and the tips level with the hand.
            for (int i = -5; i <= 5; ++i)
                f.px(hx + dir * (2 - (i * i) / 10), hy + i, c::wood3);
            if (attack) line(f.img, hx - dir * 3, hy, hx + dir * 2, hy, c::grey5);
            break;
        case Arm::Crossbow:
            f.rect(hx - 1, hy - 1, 6 * (dir > 0 ? 1 : 1), 2, c::wood1);
            line(f.img, hx + dir * 3, hy - 4, hx + dir * 3, hy + 3, c::grey4);
            break;
        case Arm::Axe:
            line(f.img, hx, hy + 2, hx, hy - 7 - (attack ? 2 : 0), c::wood2);
            // The two offsets keep the 3-pixel blade touching the shaft on either side: columns hx
            // + 1 to hx + 3 for dir 1, and hx - 3 to hx - 1 for dir -1. The same attack lift as in
            // the shaft keeps it at the top.
            f.rect(hx + (dir > 0 ? 1 : -3), hy - 7 - (attack ? 2 : 0), 3, 4, c::grey4);
            break;
        case Arm::Club:
            line(f.img, hx, hy + 1, hx, hy - 6, c::wood3);
            f.rect(hx - 1, hy - 8 - (attack ? 1 : 0), 3, 3, c::wood2);
            break;
        case Arm::Dagger:
            line(f.img, hx, hy, hx + (attack ? 4 * dir : 0), hy - (attack ? 0 : 4), c::grey5);
            break;
        case Arm::Staff:
            line(f.img, hx, hy + 7, hx, hy - 12, c::wood1);
            disc(f.img, static_cast<float>(hx) + 0.5f, static_cast<float>(hy - 13), attack ? 2.5f : 1.8f,
                 attack ? c::vio3 : c::teal2);
            break;
        case Arm::Drum:
            f.rect(hx - 3, hy - 1, 6, 5, c::red1);
            f.rect(hx - 3, hy - 1, 6, 1, c::sand2);
            if (attack) line(f.img, hx + 3, hy - 5, hx + 1, hy - 1, c::wood3);
            break;
    }
}

// Paints an 8 by 7 head whose columns run from cx - 4 to cx + 3 and whose first row is top. Skin,
// hair, face and headgear are laid on in that order, so a helmet or hood may cover hair and eyes
// without special cases.
void draw_head(Frame& f, const Look& l, int cx, int top) {
    const bool side = f.facing == Facing::Left || f.facing == Facing::Right;
    const int dir = f.facing == Facing::Right ? 1 : -1;
    f.rect(cx - 4, top, 8, 7, c::skin3);
    f.rect(cx - 4, top + 6, 8, 1, c::skin2);
    f.rect(cx + 3, top + 1, 1, 5, c::skin2);  // the cheek in shadow
    // A rounder head: the bottom corners cut away.
    f.px(cx - 4, top + 6, c::clear);
    f.px(cx + 3, top + 6, c::clear);
    // Hair: a cap of it, all over the head from behind.
    if (f.facing == Facing::Up)
        f.rect(cx - 4, top, 8, 6, l.hair);
    else
        f.rect(cx - 4, top, 8, 2, l.hair);
    // A strip of hair down the back of the head, on the side away from the facing: columns cx + 2
    // and cx + 3 when looking left.
    if (side) f.rect(dir > 0 ? cx - 4 : cx + 2, top, 2, 5, l.hair);
    // Face.
    const bool hurt = f.pose == Pose::Hurt;
    // The back view matches neither branch and so gets no face. Dazed eyes take the place of the
    // ink ones even in the hurt pose, while the mouth is still added; otherwise hurt halves the
    // eyes from two pixels to one.
    if (f.facing == Facing::Down) {
        if (l.dazed) {
            f.px(cx - 2, top + 3, c::vio3);
            f.px(cx + 1, top + 3, c::vio3);
        } else {
            f.rect(cx - 2, top + 3, 1, hurt ? 1 : 2, c::ink);
            f.rect(cx + 1, top + 3, 1, hurt ? 1 : 2, c::ink);
        }
        if (hurt) f.rect(cx - 1, top + 5, 2, 1, c::red1);
    } else if (side) {
        f.rect(cx + dir * 2, top + 3, 1, hurt ? 1 : 2, c::ink);
        f.px(cx + dir * 4, top + 4, c::skin2);
    }
    switch (l.head) {
        case Head::Bare:
            break;
        case Head::Helmet:
            f.rect(cx - 5, top - 1, 10, 3, c::grey3);
            f.rect(cx - 5, top - 1, 10, 1, c::grey4);
            f.rect(cx - 5, top + 2, 2, 3, c::grey2);
            f.rect(cx + 3, top + 2, 2, 3, c::grey2);
            break;
        case Head::Plume:
            f.rect(cx - 5, top - 1, 10, 3, c::grey4);
            f.rect(cx - 1, top - 5, 3, 4, f.team.light);
            break;
        case Head::Hood:
            f.rect(cx - 5, top - 1, 10, 4, c::grey1);
            f.rect(cx - 5, top + 3, 2, 4, c::grey1);
            f.rect(cx + 3, top + 3, 2, 4, c::grey1);
            // From behind the hood closes over the whole head, hiding the hair painted earlier.
            // The other views leave the face open between the two side flaps.
            if (f.facing == Facing::Up) f.rect(cx - 5, top - 1, 10, 8, c::grey1);
            break;
        case Head::Bandana:
            f.rect(cx - 4, top, 8, 2, f.team.mid);
            // The knot's loose end trails behind the head in side view, at cx + 5 when facing
            // left.
            f.px(cx + (side ? -dir * 5 : 5), top + 2, f.team.mid);
            break;
        case Head::Hat: {
            const Point hat[] = {{static_cast<float>(cx - 6), static_cast<float>(top + 2)},
                                 {static_cast<float>(cx), static_cast<float>(top - 7)},
                                 {static_cast<float>(cx + 6), static_cast<float>(top + 2)}};
            polygon(f.img, hat, c::vio1);
            f.rect(cx - 6, top + 1, 12, 1, f.team.mid);
            break;
        }
        case Head::Feather:
            f.rect(cx - 4, top, 8, 1, c::red2);
            line(f.img, cx + 2, top, cx + 4, top - 5, c::white);
            break;
        case Head::Topknot:
            f.rect(cx - 1, top - 3, 3, 3, l.hair);
            break;
        case Head::Cap:
            f.rect(cx - 4, top - 1, 8, 3, f.team.dark);
            f.rect(cx - 4, top - 1, 8, 1, f.team.mid);
            break;
    }
    if (l.dazed) {
        // Little stars circling the head.
        const int turn = f.step;
        const int xs[] = {cx - 6, cx + 5, cx, cx - 3};
        for (int i = 0; i < 2; ++i) {
            // Adding i * 2 picks two of the four places, and the parity term puts one star a pixel
            // above the other. In step 0 they stand at cx - 6 (row top - 3) and cx (row top - 4);
            // in step 1 at cx + 5 and cx - 3; step 2 returns to the first two places with the
            // heights swapped. Attack and hurt frames come with step 0 and show the first
            // arrangement.
            const int x = xs[(turn + i * 2) % 4], y = top - 3 - (i + turn) % 2;
            f.px(x, y, c::gold4);
            f.px(x - 1, y, c::gold3);
            f.px(x + 1, y, c::gold3);
            f.px(x, y - 1, c::gold3);
            f.px(x, y + 1, c::gold3);
        }
    }
}

// A person standing with the feet at `base`: legs, body, arms, head and weapon.
void draw_person(Frame& f, const Look& l, Stance s, bool legs = true) {
    // Everything is measured up from base: the body starts 14 rows above it and the head 21. With
    // base 30 that puts the body top at row 16 and the head top at row 9. Callers pass legs =
    // false for someone seated on a horse or standing in a cart, which also stops the arm swing.
    const bool side = f.facing == Facing::Left || f.facing == Facing::Right;
    const int dir = f.facing == Facing::Right ? 1 : -1;
    // Leaning moves the whole figure, but only in side view; the front and back views ignore it.
    // In a hurt frame facing left, lean -1 times dir -1 puts the centre one pixel to the right,
    // away from the facing.
    const int cx = s.cx + (side ? s.lean * dir : 0);
    const int base = s.base - s.bob;
    const std::uint8_t cloth = l.armour ? c::grey3 : f.team.mid;
    const std::uint8_t cloth_dark = l.armour ? c::grey2 : f.team.dark;
    // Legs: the walk has two contacts, feet apart (frames 0 and 2, one leg leading and then the other), and
    // two passing frames with the legs together and the body a pixel higher.
    const int stride = f.step == 0 ? 1 : (f.step == 2 ? -1 : 0);
    if (legs) {
        if (side) {
            // Each leg slants from the hip to its foot; the far one is darker.
            const int hip = base - 6;
            // Draws one leg two pixels thick as a pair of parallel lines, with reach as the
            // sideways distance from hip to foot. A positive reach is to the right on the canvas,
            // so the caller multiplies by dir.
            const auto leg = [&](int reach, std::uint8_t colour) {
                line(f.img, cx, hip, cx + reach, base - 1, colour);
                line(f.img, cx - 1, hip, cx - 1 + reach, base - 1, colour);
                f.px(cx + reach + dir, base - 1, c::wood0);  // the toe points where he walks
            };
            // The far leg goes first so that the near one overlaps it where they cross. In step 0
            // facing left the far foot lands 3 pixels to the right and the near foot 3 to the
            // left, so the near leg leads; step 2 swaps them, and both reaches are 0 in between.
            leg(-stride * 3 * dir, c::wood0);
            leg(stride * 3 * dir, c::wood1);
        } else {
            // From the front the leading foot comes down a pixel lower and the other lifts.
            f.rect(cx - 3, base - 6, 2, 6 - (stride < 0 ? 1 : 0), stride < 0 ? c::wood0 : c::wood1);
            f.rect(cx + 1, base - 6, 2, 6 - (stride > 0 ? 1 : 0), stride > 0 ? c::wood0 : c::wood1);
            f.px(cx - 3, base - 1 - (stride < 0 ? 1 : 0), c::wood0);
            f.px(cx + 2, base - 1 - (stride > 0 ? 1 : 0), c::wood0);
        }
    }
    const int body_top = base - 14;
    // Body.
    const int bw = side ? 6 : 8;
    // Nine rows tall, so its last row is base - 6, the same row on which the legs begin, and no
    // gap opens at the hip. The legs were painted earlier and the body covers that shared row.
    f.rect(cx - bw / 2, body_top, bw, 9, cloth);
    f.rect(cx + bw / 2 - 1, body_top + 1, 1, 8, cloth_dark);  // the side away from the light
    f.rect(cx - bw / 2, body_top + 1, 1, 7, l.armour ? c::grey4 : f.team.light);
    if (l.armour) {
        // Armour turns the cloth grey, so this panel is what keeps the side's colour visible on
        // the chest. It ends at body_top + 5, just above the belt.
        f.rect(cx - bw / 2 + 1, body_top + 2, bw - 2, 4, f.team.mid);  // the tabard shows the side
        f.rect(cx - bw / 2 + 1, body_top + 2, bw - 2, 1, f.team.light);
    } else {
        f.rect(cx - bw / 2 + 1, body_top, bw - 2, 1, f.team.light);
    }
    // The skirt covers the legs from body_top + 8 to body_top + 12, which is base - 2, and leaves
    // the last row of the feet showing.
    if (l.robe) f.rect(cx - bw / 2, body_top + 8, bw, 5, cloth_dark);
    f.rect(cx - bw / 2, body_top + 6, bw, 1, c::wood0);  // belt
    // Arms and the weapon hand.
    const bool attack = f.pose == Pose::Attack;
    int hx = 0, hy = body_top + 6;
    // The arms swing against the legs while walking.
    const int swing = f.pose == Pose::Walk && legs ? stride : 0;
    if (side) {
        // While the near leg leads (swing 1) the hand falls back to cx, with the feet together it
        // is 2 pixels ahead, and with the near leg behind (swing -1) it is 4 ahead. An attack
        // stretches it to 5.
        hx = cx + dir * (attack ? 5 : 2 - swing * 2);
        hy = body_top + (attack ? 4 : 6);
        f.rect(std::min(cx, hx), hy - 1, std::abs(hx - cx) + 1, 2, cloth_dark);
        f.px(hx, hy, c::skin3);
    } else {
        f.rect(cx - bw / 2 - 2, body_top + 1 + swing, 2, 6, cloth_dark);
        f.rect(cx + bw / 2, body_top + 1 - swing, 2, 6, cloth_dark);
        // This means the right of the picture, not the figure's own right hand. The weapon changes
        // sides in the back view so that it stays in the same hand when the figure turns round.
        const bool right_hand = f.facing == Facing::Down;
        hx = right_hand ? cx + bw / 2 + 1 : cx - bw / 2 - 2;
        // The hand must take the same sign of swing as the arm on its side, down with the left arm
        // and up with the right one, or it would part from the sleeve.
        hy = body_top + (attack ? 3 : 7) + (right_hand ? -swing : swing);
        f.px(right_hand ? cx - bw / 2 - 1 : cx + bw / 2 + 1, body_top + 7 + (right_hand ? swing : -swing),
             c::skin3);
        f.px(hx, hy, c::skin3);
    }
    if (l.shield && f.facing != Facing::Up) {
        // A round-topped shield in the side's colour with a rim and a boss.
        const int sx = side ? cx - dir * 3 - 2 : cx - bw / 2 - 5;
        f.rect(sx, body_top + 2, 5, 7, c::wood1);
        f.rect(sx + 1, body_top + 1, 3, 1, c::wood1);
        f.rect(sx + 1, body_top + 2, 3, 6, f.team.mid);
        f.rect(sx + 1, body_top + 2, 1, 5, f.team.light);
        f.px(sx + 2, body_top + 4, c::gold3);
        f.px(sx + 2, body_top + 9, c::wood1);
    } else if (l.shield) {
        f.rect(cx - 3, body_top + 1, 6, 7, c::wood1);
        f.rect(cx - 2, body_top + 2, 4, 5, c::wood2);
    }
    if (l.arm == Arm::Bow && f.facing != Facing::Down) {
        // The quiver on his back, the fletchings showing over the shoulder.
        const int qx = side ? cx - dir * 3 : cx + 1;
        f.rect(qx, body_top - 1, 2, 7, c::wood1);
        f.px(qx, body_top - 2, c::white);
        f.px(qx + 1, body_top - 3, c::red2);
    }
    if (l.arm == Arm::Fists && attack) f.rect(hx - 1, hy - 1, 2, 2, c::skin3);
    // From behind, the weapon is painted before the head so the head hides part of it. In the
    // other views it goes last and passes in front of both head and body.
    const bool weapon_behind = f.facing == Facing::Up;
    if (weapon_behind) draw_weapon(f, l, hx, hy, side, dir);
    draw_head(f, l, cx, body_top - 7);
    if (!weapon_behind) draw_weapon(f, l, hx, hy, side, dir);
}

void draw_horse(Frame& f, const Look& l, int base, bool side) {
    const int dir = f.facing == Facing::Right ? 1 : -1;
    // Only a grey5 mount is shaded in greys; every other coat colour gets wood1 for the shadows
    // and wood0 for mane, tail and hooves.
    const std::uint8_t coat = l.mount, dark = l.mount == c::grey5 ? c::grey3 : c::wood1;
    const std::uint8_t hair = l.mount == c::grey5 ? c::grey2 : c::wood0;
    const int stride = f.step % 2;
    if (side) {
        // A walk in diagonal pairs: near fore with far hind, then the other two; in the passing frames all
        // four stand under the body.
        const int cx = 16;
        // Reach per walking step for the two diagonal pairs, counted toward the facing. In step 0
        // pair a is 2 ahead and pair b 2 behind, step 2 reverses them, and steps 1 and 3 put both
        // at 0.
        const int reach_a[4] = {2, 0, -2, 0}, reach_b[4] = {-2, 0, 2, 0};
        const int step = f.step % 4;
        struct Leg {
            int at;
            bool pair_a;
            bool far;
        };
        // The far legs come first so the near ones are painted over them, and the body ellipse
        // that follows hides where all four join it. Facing left in step 0, the near foreleg at 4
        // has its hip at x = 12 and its hoof starting at x = 10.
        const Leg legs[] = {{6, false, true}, {-5, true, true}, {4, true, false}, {-7, false, false}};
        for (const Leg& leg : legs) {
            const int hip = cx + dir * leg.at;
            const int reach = (leg.pair_a ? reach_a : reach_b)[step] * dir;
            const std::uint8_t colour = leg.far ? dark : coat;
            line(f.img, hip, base - 9, hip + reach, base - 2, colour);
            line(f.img, hip + 1, base - 9, hip + 1 + reach, base - 2, colour);
            f.rect(hip + reach, base - 1, 2, 1, hair);  // hoof
        }
        ellipse(f.img, static_cast<float>(cx) + 0.5f, static_cast<float>(base - 10), 9.5f, 4.0f, coat);
        f.rect(cx - 7, base - 7, 15, 1, dark);  // belly in shadow
        // Neck rising to the head, the mane along it.
        const auto fx = [&](int d) { return static_cast<float>(cx + dir * d) + 0.5f; };
        const float by = static_cast<float>(base);
        const Point neck[] = {{fx(4), by - 13}, {fx(9), by - 12}, {fx(11), by - 19}, {fx(8), by - 21}};
        polygon(f.img, neck, coat);
        const Point head[] = {{fx(8), by - 22}, {fx(11), by - 22}, {fx(14), by - 18}, {fx(12), by - 16}};
        polygon(f.img, head, coat);
        line(f.img, cx + dir * 8, base - 22, cx + dir * 5, base - 14, hair);
        f.px(cx + dir * 9, base - 23, coat);  // ear
        f.px(cx + dir * 11, base - 20, c::ink);
        f.px(cx + dir * 13, base - 17, hair);  // muzzle
        // The tail, falling in a curve.
        line(f.img, cx - dir * 9, base - 12, cx - dir * 11, base - 8, hair);
        line(f.img, cx - dir * 11, base - 8, cx - dir * 10, base - 4, hair);
        f.px(cx - dir * 10, base - 12, hair);
        if (l.armour) f.rect(cx - 6, base - 12, 13, 3, f.team.dark);  // barding
        f.rect(cx - 3, base - 15, 7, 3, f.team.mid);                  // saddle cloth
        f.rect(cx - 3, base - 15, 7, 1, f.team.light);
    } else {
        // Seen from the front or the back: a narrow body with the legs stepping in turn.
        const int lift = f.step == 0 ? 1 : 0, other = f.step == 2 ? 1 : 0;
        f.rect(12, base - 7, 2, 7 - lift, coat);
        f.rect(18, base - 7, 2, 7 - other, coat);
        f.rect(12, base - 1 - lift, 2, 1, hair);
        f.rect(18, base - 1 - other, 2, 1, hair);
        f.rect(14, base - 6, 1, 5 - stride, dark);
        f.rect(17, base - 6, 1, 5 - (1 - stride), dark);
        ellipse(f.img, 16, static_cast<float>(base - 10), 5, 5, coat);
        if (f.facing == Facing::Down) {
            f.rect(14, base - 19, 4, 8, coat);
            f.rect(14, base - 20, 4, 2, hair);  // forelock
            f.px(14, base - 17, c::ink);
            f.px(17, base - 17, c::ink);
            f.rect(15, base - 12, 2, 2, dark);
            f.px(13, base - 20, coat);
            f.px(18, base - 20, coat);
        } else {
            f.rect(15, base - 8, 2, 6, hair);  // tail
        }
        f.rect(11, base - 13, 10, 2, f.team.mid);
        if (l.armour) f.rect(11, base - 11, 10, 2, f.team.dark);
    }
}

// Draws a full disc, hollows it with a smaller one in the clear colour, and adds the spokes last
// because the hollowing would wipe them out. The parity of turn chooses between an upright cross
// and a diagonal one, so a wheel has two looks over the four walking steps.
void draw_wheel(Frame& f, int x, int y, int r, int turn) {
    disc(f.img, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<float>(r), c::wood1);
    disc(f.img, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<float>(r) - 1.5f,
         c::clear);
    if (turn % 2) {
        line(f.img, x - r + 1, y, x + r - 1, y, c::wood2);
        line(f.img, x, y - r + 1, x, y + r - 1, c::wood2);
    } else {
        line(f.img, x - r + 2, y - r + 2, x + r - 2, y + r - 2, c::wood2);
        line(f.img, x - r + 2, y + r - 2, x + r - 2, y - r + 2, c::wood2);
    }
}

void draw_cart(Frame& f, const Look& l, bool wagon) {
    const bool side = f.facing == Facing::Left || f.facing == Facing::Right;
    const int dir = f.facing == Facing::Right ? 1 : -1;
    if (side) {
        // The animal in front, the cart behind it.
        Frame animal = f;
        // The copy keeps the facing, step and team but starts on a blank canvas, so the animal can
        // be cropped and moved without dragging anything else along.
        animal.img = Image(F, F);
        Look pull = l;
        pull.mount = wagon ? c::wood2 : c::grey5;
        pull.armour = false;
        draw_horse(animal, pull, 28, true);
        // Moves the animal 6 pixels forward: its centre goes from x = 16 to 22 facing right, or to
        // 10 facing left. The crop leaves out the 8 columns at its rear, which hold the tail,
        // where the cart stands.
        f.img.blit(animal.img.crop(dir > 0 ? 8 : 0, 0, 24, F), dir > 0 ? 14 : -6, 0);
        const int bx = dir > 0 ? 2 : 14;
        f.rect(bx, 16, 16, 8, wagon ? c::wood2 : f.team.mid);
        f.rect(bx, 16, 16, 1, wagon ? c::wood3 : f.team.light);
        if (wagon) {
            ellipse(f.img, static_cast<float>(bx + 5), 14, 4, 3, c::sand2);
            ellipse(f.img, static_cast<float>(bx + 11), 14, 4, 3, c::sand1);
        }
        draw_wheel(f, bx + 8, 25, 5, f.step);
    } else {
        f.rect(8, 15, 16, 10, wagon ? c::wood2 : f.team.mid);
        f.rect(8, 15, 16, 1, wagon ? c::wood3 : f.team.light);
        f.rect(6, 18, 2, 10, c::wood1);
        f.rect(24, 18, 2, 10, c::wood1);
        if (wagon) {
            ellipse(f.img, 12, 13, 4, 3, c::sand2);
            ellipse(f.img, 20, 13, 4, 3, c::sand1);
        }
        if (f.facing == Facing::Down) {
            f.rect(14, 22, 4, 8, wagon ? c::wood2 : c::grey5);
            f.px(14, 24, c::ink);
            f.px(17, 24, c::ink);
        }
    }
    if (!wagon) {
        Stance s;
        // Centres the fighter on the cart box, whose middle is bx + 8: 10 when facing right and 22
        // when facing left. With base 22 and no legs, the body ends at row 16, the top edge of the
        // box.
        s.cx = side ? (dir > 0 ? 10 : 22) : 16;
        s.base = 22;
        draw_person(f, l, s, false);
    } else if (f.facing != Facing::Up) {
        // The driver's head and the team colour on his cap.
        Stance s;
        s.cx = side ? (dir > 0 ? 16 : 16) : 16;
        s.base = 17;
        Look driver = l;
        driver.arm = Arm::None;
        draw_head(f, driver, s.cx, 4);
    }
}

void draw_engine(Frame& f, const Look& l) {
    const bool side = f.facing == Facing::Left || f.facing == Facing::Right;
    const int dir = f.facing == Facing::Right ? 1 : -1;
    const bool attack = f.pose == Pose::Attack;
    f.rect(5, 20, 22, 4, c::wood2);
    f.rect(5, 20, 22, 1, c::wood3);
    draw_wheel(f, 9, 25, 4, f.step);
    // Starting one turn later gives this wheel the other spoke pattern, so the two wheels differ
    // in every step.
    draw_wheel(f, 23, 25, 4, f.step + 1);
    f.rect(14, 11, 4, 10, c::wood1);
    // The throwing arm: cocked back, or up and forward when it throws.
    if (side) {
        if (attack)
            line(f.img, 16, 14, 16 + dir * 9, 3, c::wood3);
        else
            line(f.img, 16, 14, 16 - dir * 10, 18, c::wood3);
        // The stone sits at the free end of the arm, so these coordinates repeat the end points of
        // the two lines above and must change with them.
        const int bx = attack ? 16 + dir * 9 : 16 - dir * 10, by = attack ? 3 : 18;
        disc(f.img, static_cast<float>(bx), static_cast<float>(by), 2, c::stone1);
    } else {
        line(f.img, 16, 14, 16, attack ? 2 : 9, c::wood3);
        disc(f.img, 16, attack ? 2 : 9, 2, c::stone1);
    }
    f.rect(6, 17, 20, 2, l.armour ? c::grey3 : f.team.mid);  // the side's colours on the frame
    f.rect(24, 10, 4, 4, f.team.light);
}

void draw_beast(Frame& f, const Look& l) {
    const bool side = f.facing == Facing::Left || f.facing == Facing::Right;
    const int dir = f.facing == Facing::Right ? 1 : -1;
    const int stride = f.step % 2;
    const bool attack = f.pose == Pose::Attack;
    const std::uint8_t fur = l.mount, dark = c::wood1;
    if (side) {
        for (int i = 0; i < 4; ++i) {
            // Moves every second leg one pixel toward the facing and swaps the two sets with the
            // parity of the step. Facing left, the legs stand at x = 9, 12, 17 and 20 in even
            // steps and at 8, 13, 16 and 21 in odd ones.
            const int x = 16 + (i - 2) * 4 + 1 + ((i + stride) % 2 ? dir : 0);
            f.rect(x, 24, 2, 6, i % 2 ? dark : fur);
        }
        ellipse(f.img, 16, 21, 9, 5, fur);
        for (int x = 10; x < 23; x += 3)
            f.rect(x, 17, 1, 5, dark);  // stripes
        // In an attack the head is thrust 2 pixels further out, and the eye and teeth below follow
        // because they are placed from hx. The ears keep fixed rows but follow hx sideways as
        // well.
        const int hx = 16 + dir * (attack ? 11 : 9);
        disc(f.img, static_cast<float>(hx), 17, 4, fur);
        f.px(hx + dir, 16, c::ink);
        f.rect(hx - 2, 12, 1, 2, fur);
        f.rect(hx + 1, 12, 1, 2, fur);
        if (attack) f.rect(hx + dir * 2 - 1, 19, 3, 1, c::white);
        line(f.img, 16 - dir * 9, 20, 16 - dir * 13, 15, fur);
        f.rect(13, 16, 6, 2, f.team.mid);  // collar of the side
    } else {
        f.rect(11, 24 + stride, 3, 6 - stride, fur);
        f.rect(18, 24 + (1 - stride), 3, 6 - (1 - stride), fur);
        ellipse(f.img, 16, 21, 6, 6, fur);
        disc(f.img, 16, 14, 5, fur);
        f.rect(11, 9, 2, 3, fur);
        f.rect(19, 9, 2, 3, fur);
        if (f.facing == Facing::Down) {
            f.px(14, 13, c::ink);
            f.px(18, 13, c::ink);
            f.rect(15, 16, 2, 1, attack ? c::white : c::ink);
        }
        for (int x = 12; x < 21; x += 4)
            f.rect(x, 18, 1, 4, dark);
        f.rect(12, 18, 8, 2, f.team.mid);
    }
}

// Paints one finished frame on a fresh canvas. The bob raises the passing steps 1 and 3, but this
// stance reaches only figures on foot and riders; carts, engines and beasts are drawn at fixed
// heights.
Image draw_frame(const Look& l, Facing facing, Pose pose, int step, const Team& team) {
    Frame f{Image(F, F), facing, pose, step, team};
    Stance s;
    s.bob = (pose == Pose::Walk && (step == 1 || step == 3)) ? 1 : 0;
    switch (l.body) {
        case Body::Foot:
            if (pose == Pose::Attack) s.lean = 1;
            if (pose == Pose::Hurt) s.lean = -1;
            draw_person(f, l, s);
            break;
        case Body::Rider: {
            const bool side = facing == Facing::Left || facing == Facing::Right;
            // Horse and rider are both raised by the same bob, which keeps the rider in the saddle
            // through the walk.
            draw_horse(f, l, 30 - s.bob, side);
            Stance rider;
            rider.cx = side ? 15 : 16;
            rider.base = 22 - s.bob;  // low enough that a helmet or plume stays inside the frame
            rider.lean = pose == Pose::Attack ? 1 : 0;
            if (facing == Facing::Down) {
                // The horse's head stands in front of the rider.
                Frame back{Image(F, F), facing, pose, step, team};
                draw_person(back, l, rider, false);
                Image horse = f.img;
                f.img = back.img;
                f.img.blit(horse, 0, 0);
            } else {
                draw_person(f, l, rider, false);
            }
            if (side) {
                // The rider's leg down the horse's flank, the boot in the stirrup.
                const int dir = facing == Facing::Right ? 1 : -1;
                const std::uint8_t cloth = l.armour ? c::grey2 : team.dark;
                // Placed from rider.cx without the lean, so the leg stays on the horse's flank
                // while the body tips forward in an attack.
                f.rect(rider.cx - 1 + dir, rider.base - 1, 2, 5, cloth);
                f.rect(rider.cx - 1 + dir * 2, rider.base + 3, 2, 2, c::wood0);
            }
            break;
        }
        case Body::Chariot:
            draw_cart(f, l, false);
            break;
        case Body::Wagon:
            draw_cart(f, l, true);
            break;
        case Body::Engine:
            draw_engine(f, l);
            break;
        case Body::Beast:
            draw_beast(f, l);
            break;
    }
    if (pose == Pose::Hurt) {
        // Knocked back a pixel, with a white flash along the edge.
        Image moved(F, F);
        // Added to the lean of a figure on foot, this makes a hurt figure in side view stand 2
        // pixels back in all; a rider, who has no hurt lean, moves back 1. Every hurt frame also
        // drops one row.
        moved.blit(f.img, facing == Facing::Right ? -1 : (facing == Facing::Left ? 1 : 0), 1);
        f.img = moved;
    }
    // The outline comes last so that it follows the final shape after the shift. Hurt frames
    // differ by taking red0 here in place of ink.
    outline(f.img, pose == Pose::Hurt ? c::red0 : c::ink);
    return f.img;
}

Image sheet_of(const std::string& key, const Team& team) {
    const Look l = look_of(key);
    Image sheet(4 * F, 6 * F);
    // The order of this list is the order of the columns in the sheet. Rows 0 to 3 use their
    // number as the walking step, and rows 4 and 5 draw the attack and the hurt pose with step 0.
    constexpr Facing facings[] = {Facing::Down, Facing::Up, Facing::Left, Facing::Right};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 6; ++row) {
            const Pose pose = row < 4 ? Pose::Walk : (row == 4 ? Pose::Attack : Pose::Hurt);
            if (facings[col] == Facing::Right) {
                // The right-hand facing mirrors the left one, which keeps the two in step.
                const Image left = draw_frame(l, Facing::Left, pose, row < 4 ? row : 0, team);
                Image mirrored(F, F);
                // The body and head straddle the line between columns 15 and 16, so they mirror
                // onto their own columns and the same anchor fits both facings. The light edge
                // does change sides.
                mirrored.blit(left, 0, 0, true);
                sheet.blit(mirrored, col * F, row * F);
            } else {
                sheet.blit(draw_frame(l, facings[col], pose, row < 4 ? row : 0, team), col * F, row * F);
            }
        }
    return sheet;
}

// Repeats each source pixel as a k by k block, which keeps the edges hard. With k = 3, output
// columns 0 to 2 read source column 0 and columns 3 to 5 read column 1. k must be positive.
Image upscale(const Image& src, int k) {
    Image out(src.width() * k, src.height() * k);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.set(x, y, src.at(x / k, y / k));
    return out;
}

// One duel pose of a mounted fighter facing right, as a 32-pixel frame: 0 standing, 1-3 walking, each
// strike a wind-up (even) and its blow (odd) from 4 to 11, 12 and 13 falling, 14 the raised weapon.
Image duel_pose(const Look& look, const Team& team, int pose) {
    Image frame;
    // Offsets are counted on the left-facing drawing, so a negative dx is forward. The final blit
    // negates dx because the mirrored fighter faces the other way.
    int dx = 0, dy = 0;
    if (pose <= 3) {
        frame = draw_frame(look, Facing::Left, Pose::Walk, pose, team);
    } else if (pose <= 11) {
        const bool blow = pose % 2 == 1;
        frame = draw_frame(look, Facing::Left, blow ? Pose::Attack : Pose::Walk, blow ? 0 : 2, team);
        // The division makes the later blows reach further: poses 5 and 7 give -1, poses 9 and 11
        // give -2. Wind-ups all use walking step 2 and draw back by 1.
        dx = blow ? -1 - (pose - 4) / 4 : 1;  // the blow leans in, the wind-up draws back
    } else if (pose <= 13) {
        frame = draw_frame(look, Facing::Left, Pose::Hurt, 0, team);
        dx = 1;
        // This adds to the shift the hurt frame already carries, so pose 13 ends 5 rows down and 2
        // pixels back, and pose 12 ends 2 rows down.
        dy = pose == 13 ? 4 : 1;
    } else {
        frame = draw_frame(look, Facing::Left, Pose::Attack, 0, team);
        dy = -1;
    }
    // Drawn facing left, mirrored to face right.
    Image out(F, F);
    Image mirrored(F, F);
    mirrored.blit(frame, 0, 0, true);
    out.blit(mirrored, -dx, dy);
    return out;
}

}  // namespace

// Returns two strips of fifteen poses, then one background for each name in needs.duels. Both
// strips show the same fighter facing right and differ only in team colours. The backgrounds share
// their folder, so one named left or right would repeat a strip's path.
std::vector<MediaFile> make_duel(const PackNeeds& needs) {
    Look look = look_of("heavy_cavalry");
    look.shield = false;
    std::vector<MediaFile> files;
    const std::pair<const char*, const Team*> sides[] = {{"left", &kTeams[0]}, {"right", &kTeams[2]}};
    for (const auto& [name, team] : sides) {
        // The 15 here and in the loop must match the poses duel_pose knows, and 96 is the 32-pixel
        // frame enlarged three times. Each strip is therefore 1440 by 96.
        Image strip(15 * 96, 96);
        for (int pose = 0; pose < 15; ++pose)
            strip.blit(upscale(duel_pose(look, *team, pose), 3), pose * 96, 0);
        files.push_back(picture_file(fmt::format("gfx/duel/{}.png", name), strip));
    }
    for (const std::string& bg : needs.duels)
        files.push_back(picture_file(fmt::format("gfx/duel/{}.png", bg), scene_cut(bg, 416, 208)));
    return files;
}

// Returns one walking frame facing right. side indexes kTeams without a check and must be 0 to 2;
// frame is passed on as the walking step, 0 to 3.
Image remake_unit_frame(const std::string& kind, int side, int frame) {
    // The officers' own kinds wear their troop's look with a mark of rank.
    Look look;
    if (kind == "officer_zarka") {
        look = look_of("sorcerer");
        look.head = Head::Hood;
        look.hair = c::vio1;
    } else if (kind == "officer_valtar") {
        look = look_of("heavy_cavalry");
        look.head = Head::Plume;
        look.mount = c::grey1;
    } else if (kind.starts_with("officer_eiren_")) {
        // Whatever follows the prefix is looked up as an ordinary key: officer_eiren_archer gives
        // the archer's look with a plume and a shield. The shield is set from the body type, so it
        // replaces the troop's own setting and mounted officers go without one.
        look = look_of(kind.substr(std::string_view("officer_eiren_").size()));
        look.head = Head::Plume;
        look.shield = look.body == Body::Foot;
    } else {
        look = look_of(kind);
    }
    // Drawn facing right, as the mirrored left-hand frame of the pack's sheets.
    const Image left =
        draw_frame(look, Facing::Left, Pose::Walk, frame, kTeams[static_cast<std::size_t>(side)]);
    Image right(F, F);
    right.blit(left, 0, 0, true);
    return right;
}

std::vector<MediaFile> make_units() {
    std::vector<MediaFile> files;
    std::string toml = "# Unit sheets of the base pack, drawn by tools/media-gen: 4 facings x 6 poses.\n";
    // The sprites table is opened last so that the lines added in the loop fall under it. The
    // confused status names a key that look_of draws with dazed eyes and circling stars.
    toml += "[statuses]\nconfused = \"status_confused\"\n\n[sprites]\n";
    for (const std::string& key : sprite_keys()) {
        for (std::size_t side = 0; side < kSides.size(); ++side)
            files.push_back(picture_file(fmt::format("gfx/units/{}_{}.png", key, kSides[side]),
                                         sheet_of(key, kTeams[side])));
        // Doubled braces print as single ones, so a line reads archer = { frame = [32, 32], anchor
        // = [16, 30] }. There is one line per key, shared by its three coloured sheets.
        toml += fmt::format("{} = {{ frame = [{}, {}], anchor = [16, 30] }}\n", key, F, F);
    }
    files.push_back({"gfx/units/units.toml", Bytes(toml.begin(), toml.end())});
    return files;
}

}  // namespace kestrel::media
