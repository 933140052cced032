/*
 * Turns officer ids into small pictures. make_portraits asks portrait for each id, portrait gets a
 * Look (a written one if the id has one, otherwise one hashed from the id), and a fixed run of
 * painters draws that Look part by part onto a figure image, which is outlined and laid over a
 * backdrop. No state outlives a call, so the same id and class give the same Look. Later painters
 * cover what earlier ones drew, and a few read pixels back to decide what to paint, so the order
 * of the calls in portrait is part of the design.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include <fmt/format.h>

#include "media.hpp"

// Officer portraits, 64 x 80, lit from the upper left. Each face is put together from parts: the shape
// of the head and jaw, skin, age, the eyes and their colour, an expression (brows, lids and mouth), nose,
// hair, beard, headwear, garment, marks such as scars or paint, and a backdrop. The officers of the base
// story have looks written for them so the lord, his companions and the chief foes are known at a
// glance; any other officer gets parts chosen from his id.

namespace kestrel::media {
namespace {

// Many painters use plain pixel numbers that suit this size only, for example rows that end at 80,
// so changing it means going through all of them.
constexpr int W = 64, H = 80;
// The middle of the face. The head, the eyes and much of the hair are placed from it, but the
// mouth row, the scar, the patch and several hats use literal coordinates, so moving it would pull
// the parts of a face apart.
constexpr float kCx = 32.0f, kCy = 36.0f;

// The order matters: the value indexes the table of shapes in face_half, and look_from_id casts a
// number from 0 to 5 to it. A new head needs a row there and a larger count in the pick.
enum Head { Oval, Round, Lean, Square, Broad, Slight };
enum Age { Young, Grown, Old };
enum Mood { Calm, Stern, Smile, Grin, Sneer, Fierce, Gentle, Cold };
// look_from_id picks from the first five only, so Glowing has to stay last to be kept for written
// looks.
enum Eyes { Plain, Narrow, Wide, Sharp, Heavy, Glowing };
// Thirteen values, matched by the count given to pick in look_from_id; the counts for beards (8),
// hats (14) and garments (9) follow their enums in the same way.
enum Hair { Bald, Short, Fringe, Spiky, Long, Braid, Tail, Topknot, Balding, Slick, Mane, Bun, Curls };
enum Beard { None, Moustache, LongBeard, Goatee, FullBeard, Stubble, Whiskers, Forked };
enum Hat {
    Bare,
    Crest,
    Nasal,
    Plume,
    Hood,
    Cap,
    Band,
    Circlet,
    Tiara,
    Bandana,
    Scarf,
    WideHat,
    Cowl,
    FurHat
};
enum Dress { Tunic, Plates, Robe, Cloak, Fur, Vest, Noble, BlackPlate, Coat };
// Each mark is one bit, because marks() tests them with & one by one; a Look can therefore carry
// several at once, and a new mark must take the next power of two.
enum Mark {
    NoMark = 0,
    Scar = 1,
    Freckles = 2,
    Paint = 4,
    Earring = 8,
    Patch = 16,
    Lenses = 32,
    Goggles = 64
};

// The written looks fill this struct by position, so the order of the fields is binding: a field
// put in the middle shifts each value after it in those rows. The numeric fields are indexes into
// tables and are used without a range check.
struct Look {
    Head head = Oval;
    int skin = 0;  // 0 fair .. 3 olive, 4 pale
    Age age = Grown;
    bool woman = false;
    Mood mood = Calm;
    Eyes eyes = Plain;
    int eye_colour = 0;  // 0 brown, 1 blue, 2 green, 3 violet, 4 grey
    int nose = 0;        // 0 straight, 1 long, 2 broad, 3 small
    Hair hair = Short;
    int hair_colour = 0;  // 0 black, 1 dark brown, 2 chestnut, 3 blond, 4 red, 5 grey, 6 white
    Beard beard = None;
    Hat hat = Bare;
    Dress dress = Tunic;
    // Entries run from shade to light: painters use 0 on the right or in folds, 1 as the plain
    // colour and 2 on the left, where the light falls.
    Ramp3 cloth = {c::blue0, c::blue1, c::blue2};
    // Indexes the five ramps in backdrop(), so it runs from 0 to 4.
    int backdrop = 0;
    int marks = NoMark;
};

// Apart from giving colours, two of these act as keys: a robe whose cloth equals kBlack gets red
// trim instead of gold, and a plume on kBlue cloth turns white. Changing their entries in only one
// place would break those comparisons.
constexpr Ramp3 kBlue = {c::blue0, c::blue1, c::blue2}, kRed = {c::red0, c::red1, c::red2},
                kGreen = {c::leaf0, c::leaf1, c::leaf2}, kViolet = {c::vio0, c::vio1, c::vio2},
                kTeal = {c::teal0, c::teal1, c::teal2}, kBrown = {c::wood0, c::wood1, c::wood2},
                kGrey = {c::grey0, c::grey1, c::grey2}, kGold = {c::gold0, c::gold1, c::gold2},
                kBlack = {c::ink, c::grey0, c::grey1};

// The people of the base story. The lord's house in blue, the regent's side in red and grey, the grey
// order in violet shadow.
struct Written {
    // Compared by text with the officer's id in look_for, so it must match exactly, including
    // case.
    const char* id;
    Look look;
};
// Searched from the top and the first match wins, so a second row with the same id would have no
// effect.
const Written kWritten[] = {
    {"eiren", {Oval, 0, Young, false, Stern, Plain, 1, 0, Fringe, 2, None, Band, Cloak, kBlue, 0, NoMark}},
    {"bram",
     {Square, 1, Old, false, Calm, Heavy, 0, 2, Balding, 5, FullBeard, Bare, Plates, kBrown, 4, Scar}},
    {"serena", {Slight, 0, Young, true, Smile, Wide, 2, 3, Braid, 4, None, Bare, Vest, kGreen, 2, Freckles}},
    {"torin", {Round, 0, Young, false, Grin, Wide, 1, 3, Spiky, 3, None, Bare, Vest, kBrown, 0, Freckles}},
    {"harald",
     {Square, 1, Old, false, Stern, Sharp, 4, 1, Mane, 6, LongBeard, Circlet, Fur, kBlue, 3, NoMark}},
    {"liana", {Slight, 4, Young, true, Gentle, Wide, 3, 3, Long, 0, None, Hood, Robe, kBlue, 1, NoMark}},
    {"godwin", {Lean, 0, Old, false, Calm, Sharp, 1, 1, Short, 6, Whiskers, Plume, Plates, kBlue, 3, NoMark}},
    {"marta", {Round, 2, Grown, true, Grin, Plain, 0, 2, Curls, 2, None, Scarf, Coat, kTeal, 4, Earring}},
    {"elva", {Oval, 3, Young, true, Fierce, Sharp, 2, 0, Braid, 0, None, Bare, Fur, kBrown, 2, Paint}},
    {"renok",
     {Broad, 1, Grown, false, Grin, Narrow, 0, 2, Short, 1, FullBeard, Bandana, Vest, kRed, 4, Scar}},
    {"oswin",
     {Lean, 0, Grown, false, Smile, Plain, 1, 1, Curls, 2, Moustache, Bare, Coat, kBrown, 0, Goggles}},
    {"mariel", {Slight, 4, Young, true, Gentle, Wide, 1, 3, Long, 3, None, Tiara, Noble, kBlue, 1, NoMark}},
    {"ferdi",
     {Round, 0, Old, false, Smile, Wide, 1, 2, Balding, 6, Moustache, Bare, Coat, kBrown, 4, Lenses}},
    {"darien", {Lean, 3, Grown, false, Calm, Narrow, 0, 0, Bald, 0, Goatee, Bare, Robe, kGold, 2, NoMark}},
    {"regis", {Lean, 0, Grown, false, Calm, Plain, 4, 1, Slick, 1, Moustache, Bare, Noble, kTeal, 3, NoMark}},
    {"hilde", {Oval, 0, Grown, true, Stern, Sharp, 1, 0, Short, 3, None, Plume, Plates, kRed, 3, Scar}},
    {"severin", {Lean, 4, Old, false, Cold, Narrow, 4, 1, Slick, 5, Goatee, Bare, Robe, kBlack, 1, NoMark}},
    {"zarka", {Lean, 4, Old, false, Sneer, Glowing, 3, 1, Bald, 6, None, Cowl, Robe, kViolet, 1, Paint}},
    {"vermund", {Square, 4, Grown, false, Stern, Sharp, 4, 1, Bald, 0, Stubble, Hood, Robe, kRed, 1, Scar}},
    {"valtar",
     {Square, 1, Grown, false, Cold, Sharp, 0, 0, Mane, 0, FullBeard, Bare, BlackPlate, kBlack, 3, Patch}},
    {"krog", {Broad, 2, Grown, false, Fierce, Wide, 0, 2, Mane, 4, Stubble, Bare, Fur, kRed, 4, Scar}},
    {"otto",
     {Round, 1, Grown, false, Sneer, Narrow, 0, 3, Balding, 4, Goatee, Bare, Tunic, kGreen, 0, Earring}},
    {"rothan",
     {Broad, 1, Grown, false, Grin, Plain, 0, 2, Short, 2, Whiskers, Nasal, Plates, kRed, 4, NoMark}},
    {"kornel",
     {Broad, 0, Grown, false, Sneer, Heavy, 0, 2, Balding, 1, Stubble, WideHat, Coat, kRed, 0, NoMark}},
    {"selen", {Slight, 4, Grown, true, Cold, Narrow, 4, 3, Bun, 0, None, Cowl, Robe, kGrey, 1, NoMark}},
    {"bork",
     {Broad, 1, Old, false, Stern, Heavy, 0, 2, Short, 5, LongBeard, Crest, Plates, kGrey, 3, NoMark}},
    {"moritz",
     {Round, 0, Old, false, Smile, Heavy, 0, 2, Curls, 6, Whiskers, FurHat, Noble, kGold, 4, NoMark}},
    {"ivar",
     {Square, 2, Grown, false, Stern, Narrow, 1, 1, Tail, 0, Forked, WideHat, Coat, kBlue, 2, Earring}},
};

// Parts for an officer the story does not describe, chosen from the id; the class shows in the dress:
// casters hooded or capped, riders and pikes in armour, hunters banded.
Look look_from_id(const std::string& id, const std::string& klass) {
    // Hashing the id once and then mixing in a salt for each part makes the parts vary apart from
    // one another while the same id gives the same face on each run.
    const std::uint32_t h = hash_text(id);
    // Returns 0 to n - 1. Each part has a salt of its own, so a new part with a fresh salt leaves
    // existing faces as they are, whereas changing a salt or a count redraws the officers who
    // depend on it.
    auto pick = [h](std::uint32_t salt, std::uint32_t n) { return static_cast<int>(hash32(h, salt) % n); };
    // kBlack is left out, so a hashed look has no red-trimmed black robe.
    constexpr Ramp3 cloths[] = {kBlue, kRed, kGreen, kViolet, kTeal, kBrown, kGrey, kGold};
    Look l;
    l.head = static_cast<Head>(pick(1, 6));
    l.skin = pick(2, 5);
    l.age = static_cast<Age>(pick(3, 3));
    // One value in four, so about a quarter of the hashed officers are women.
    l.woman = pick(4, 4) == 0;
    l.mood = static_cast<Mood>(pick(5, 8));
    // Five of the six kinds of eyes: values 0 to 4 stop at Heavy.
    l.eyes = static_cast<Eyes>(pick(6, 5));
    l.eye_colour = pick(7, 5);
    l.nose = pick(8, 4);
    l.hair = static_cast<Hair>(pick(9, 13));
    // Needs the age picked above. An Old officer gets 5 or 6, grey or white; the others get 0 to
    // 4, so grey hair goes only with age here.
    l.hair_colour = l.age == Old ? 5 + pick(10, 2) : pick(10, 5);
    // Needs l.woman, set earlier. The pick for men includes 0, so about one man in eight is
    // clean-shaven too.
    l.beard = l.woman ? None : static_cast<Beard>(pick(11, 8));
    l.hat = static_cast<Hat>(pick(12, 14));
    l.dress = static_cast<Dress>(pick(13, 9));
    l.cloth = cloths[pick(14, 8)];
    l.backdrop = pick(15, 5);
    // A scar comes up about one time in six, and freckles in a sixth of the remaining cases, or 5
    // in 36. The two are not combined here, though a written look could do so.
    l.marks = pick(16, 6) == 0 ? Scar : (pick(17, 6) == 0 ? Freckles : NoMark);
    // Tests the start of the class name, so one family covers each class whose name begins with
    // it. An empty class matches none of the families and keeps the hashed hat and dress.
    auto is = [&klass](const char* family) { return klass.starts_with(family); };
    // These rules run after the picks so that they overrule them, and the first family that
    // matches ends the chain. The commas join two assignments into one statement, so both belong
    // to the branch even without braces.
    if (is("sorcerer"))
        l.hat = pick(20, 2) ? Hood : Cap, l.dress = Robe;
    else if (is("heavy_cavalry") || is("guard_cavalry") || is("long_infantry"))
        l.dress = Plates, l.hat = pick(21, 2) ? Crest : Nasal;
    else if (is("archer") || is("tribe") || is("bandit"))
        l.hat = Band;
    else if (is("civilian"))
        l.hat = Bare;
    else if (is("martial"))
        l.hat = Bare, l.hair = Bald;
    return l;
}

Look look_for(const std::string& id, const std::string& klass) {
    // A written look wins outright: the class is not consulted for these officers, so their dress
    // stays as written whatever class they hold.
    for (const Written& w : kWritten)
        if (id == w.id) return w.look;
    return look_from_id(id, klass);
}

// One row per value of Look::skin, shade first. head() adds a darker and a lighter step at the
// ends, and the lower lip and the stubble recognise skin by comparing pixels with these entries.
constexpr std::array<Ramp3, 5> kSkins = {{{c::skin1, c::skin2, c::skin3},
                                          {c::skin1, c::skin2, c::skin4},
                                          {c::skin0, c::skin1, c::skin2},
                                          {c::sand0, c::sand1, c::sand2},
                                          {c::skin2, c::skin3, c::skin4}}};
// One row per value of Look::hair_colour, shade first. In the second row the shade and the middle
// tone are the same, so dark brown hair shows its form mainly in the lit parts.
constexpr std::array<Ramp3, 7> kHair = {{{c::ink, c::grey0, c::grey1},
                                         {c::wood0, c::wood0, c::wood1},
                                         {c::wood0, c::wood1, c::wood2},
                                         {c::gold1, c::gold2, c::gold3},
                                         {c::red0, c::red1, c::red2},
                                         {c::grey2, c::grey3, c::grey4},
                                         {c::grey4, c::grey5, c::white}}};
// A single colour is enough for each iris, since eyes() derives the darker row under the lid from
// it.
constexpr std::array<std::uint8_t, 5> kIris = {c::wood1, c::blue2, c::leaf1, c::vio2, c::grey2};

// Half the width of the face on row y, by the shape of the head.
float face_half(const Look& l, float y) {
    // The half-axes of the head's ellipse in pixels, and how far the lower face leaves that
    // ellipse for a square jaw: 0 would follow the ellipse, 1 the square outline.
    struct Shape {
        float rx, ry, jaw;
    };
    // Rows stand in the order of the Head enum.
    static constexpr Shape shapes[] = {{13, 17, 0.35f}, {14.5f, 16, 0.5f},     {12, 18.5f, 0.3f},
                                       {14, 17, 0.85f}, {15.5f, 16.5f, 0.75f}, {12.5f, 16.5f, 0.15f}};
    const Shape s = shapes[l.head];
    // The height on the head from -1 at the crown to 1 at the chin. The half pixel measures from
    // the middle of the row instead of its upper edge.
    const float v = (y + 0.5f - kCy) / s.ry;
    // Zero means there is no face on this row. chin_y relies on it to stop, and head() to skip the
    // row.
    if (v < -1.0f || v > 1.0f) return 0.0f;
    const float round = s.rx * std::sqrt(1.0f - v * v);
    // From the crown to just below the eyes the heads differ only in the size of their ellipse;
    // the jaw takes effect below this height.
    if (v <= 0.2f) return round;
    // Below the cheeks the jaw keeps its width where it is square and narrows to the chin where not.
    const float square = s.rx * (1.0f - std::pow(std::max(0.0f, (v - 0.2f) / 0.8f), 3.0f) * 0.55f);
    // At the very chin the ellipse has shrunk to 0 and the square outline to 0.45 of rx, so the
    // jaw value alone sets the width: for Square 14 * 0.45 * 0.85 gives about 5.4 pixels to each
    // side, for Slight 12.5 * 0.45 * 0.15 only about 0.8.
    return round + (square - round) * s.jaw;
}

float chin_y(const Look& l) {
    // Walks down from the middle until the next row is too narrow to draw, and so returns the last
    // row of the face. For Oval, row 52 lies at 16.5 / 17 of the height and row 53 at 17.5 / 17,
    // past the ellipse, so the answer is 52. The six shapes give chins from 51 to 54.
    float y = kCy;
    while (face_half(l, y + 1) > 0.5f)
        y += 1;
    return y;
}

// Fills the whole canvas, so it has to come before the figure is laid on.
void backdrop(Image& img, const Look& l) {
    const std::array<std::uint8_t, 4> ramps[5] = {{c::blue0, c::blue1, c::blue1, c::blue2},
                                                  {c::ink, c::vio0, c::vio1, c::vio1},
                                                  {c::teal0, c::teal0, c::teal1, c::teal2},
                                                  {c::grey0, c::grey1, c::grey2, c::grey3},
                                                  {c::wood0, c::wood0, c::wood1, c::wood2}};
    gradient_v(img, 0, 0, W, H, ramps[l.backdrop]);
    glow(img, 24, 24, 30, 30, 1, 0.6f);  // a soft light behind the head from the upper left
}

// Draws the bust as one silhouette in the middle tone, then a lit plane on the left and a shaded
// one on the right, and last the details of the dress. It comes first on the figure because the
// neck, the beard, the hood and long hair all fall over it.
void garment(Image& img, const Look& l) {
    const Ramp3& g = l.cloth;
    // A woman's shoulders are 24 wide whatever she wears; otherwise a Broad head or Plates gives
    // 29. BlackPlate does not widen them. At 29 the lower corners of the body fall at x = -1 and
    // 65, just past both edges of the canvas.
    const float shoulders = l.woman ? 24.0f : (l.head == Broad || l.dress == Plates ? 29.0f : 27.0f);
    const Point body[] = {{kCx - shoulders - 4, 80}, {kCx - shoulders, 62},    {kCx - 10, 55}, {kCx + 10, 55},
                          {kCx + shoulders, 62},     {kCx + shoulders + 4, 80}};
    polygon(img, body, g[1]);
    const Point lit[] = {{kCx - shoulders, 62}, {kCx - 10, 55}, {kCx - 6, 80}, {kCx - shoulders - 3, 80}};
    polygon(img, lit, g[2]);
    const Point shade[] = {{kCx + 12, 56}, {kCx + shoulders, 62}, {kCx + shoulders + 4, 80}, {kCx + 8, 80}};
    polygon(img, shade, g[0]);
    line(img, static_cast<int>(kCx - shoulders) + 1, 63, static_cast<int>(kCx) - 11, 56, tone(g[2], 1));
    switch (l.dress) {
        case Tunic: {
            const Point a[] = {{kCx - 8, 55}, {kCx, 70}, {kCx - 2, 74}, {kCx - 12, 57}};
            const Point b[] = {{kCx + 8, 55}, {kCx, 70}, {kCx + 2, 74}, {kCx + 12, 57}};
            polygon(img, a, c::sand2);
            polygon(img, b, c::sand1);
            break;
        }
        case Plates:
        case BlackPlate: {
            // Both armours share the same plates and differ in the metal, and in the pelt added
            // below for BlackPlate.
            const Ramp3 steel = l.dress == Plates ? Ramp3{c::stone1, c::stone2, c::stone3}
                                                  : Ramp3{c::ink, c::grey0, c::grey2};
            for (int side = -1; side <= 1; side += 2) {  // pauldrons
                // With shoulders of 29 the two centres fall at x = 13 and 51, so the pauldrons
                // move in with narrower shoulders while the breastplate stays put.
                const float px = kCx + static_cast<float>(side) * (shoulders - 10);
                ellipse(img, px, 63, 9, 6, steel[0]);
                // The inner ellipse sits a pixel up and to the left of the dark one on both sides,
                // which leaves the dark rim thicker below and to the right, away from the light.
                ellipse(img, px - 1, 62, 7.5f, 4.5f, side < 0 ? steel[2] : steel[1]);
                img.fill_rect(static_cast<int>(px) - 8, 67, 17, 1, steel[0]);
            }
            img.fill_rect(22, 60, 20, 20, steel[1]);
            img.fill_rect(22, 60, 6, 20, steel[2]);
            img.fill_rect(31, 62, 2, 18, steel[0]);
            img.fill_rect(22, 70, 20, 1, steel[0]);
            img.fill_rect(24, 56, 16, 4, g[1]);  // a surcoat's collar in the side's colour
            if (l.dress == BlackPlate) {         // a wolf's pelt over the shoulders
                // The remainders stand in for chance, so the tufts look ragged but come out the
                // same each time: the one at x = 4 runs from row 58 to 66, the next at x = 7 from
                // row 59 to 67.
                for (int x = 4; x < 60; x += 3)
                    line(img, x, 58 + (x % 2), x + 1, 66 + (x * 7) % 4, c::grey1);
                ellipse(img, 32, 58, 22, 4, c::grey1);
                ellipse(img, 32, 57, 20, 2.5f, c::grey2);
            }
            break;
        }
        case Robe: {
            // The neck that head() paints later covers columns 26 to 37 down to row 57, so the
            // collar is seen at its sides and below.
            img.fill_rect(22, 52, 20, 8, g[0]);  // a high collar
            img.fill_rect(22, 52, 20, 1, g[2]);
            img.fill_rect(31, 60, 2, 20, l.cloth == kBlack ? c::red1 : c::gold2);
            for (int y = 64; y < 80; y += 4)
                img.set(34, y, c::gold3);
            break;
        }
        case Cloak:
            img.fill_rect(4, 62, 56, 4, g[0]);
            img.fill_rect(24, 56, 16, 8, c::stone2);  // a padded coat under the cloak
            img.fill_rect(24, 56, 5, 8, c::stone3);
            disc(img, 20, 64, 3.5f, c::gold2);
            disc(img, 19.5f, 63.5f, 1.5f, c::gold4);
            disc(img, 44, 64, 3.5f, c::gold1);
            line(img, 20, 64, 44, 64, c::gold1);
            break;
        case Fur:
            // Tufts 2.4 pixels apart with a radius of 3.5 overlap into one band across the
            // shoulders. (k * 5) % 3 runs 0, 2, 1 and repeats, which roughens the edge, and the
            // two colours alternate.
            for (int k = 0; k < 22; ++k) {
                const float x = 6.0f + static_cast<float>(k) * 2.4f;
                disc(img, x, 59.0f + static_cast<float>((k * 5) % 3), 3.5f, k % 2 ? c::wood2 : c::sand0);
            }
            for (int k = 0; k < 22; k += 2)
                img.set(7 + k * 2, 57, c::sand2);
            break;
        case Vest:
            img.fill_rect(24, 56, 16, 24, c::sand1);
            img.fill_rect(24, 56, 5, 24, c::sand2);
            line(img, 24, 56, 28, 80, g[0]);
            line(img, 40, 56, 36, 80, g[0]);
            img.fill_rect(8, 70, 48, 3, c::wood0);  // a strap
            img.set(20, 71, c::gold3);
            break;
        case Noble:
            img.fill_rect(24, 54, 16, 5, c::white);  // a ruffled collar
            for (int x = 24; x < 40; x += 2)
                img.set(x, 58, c::grey4);
            // The angle grows by 0.39 a link and so reaches about pi at the ninth, which makes the
            // chain hang in an arc: row 62 at both ends and about row 66 at the middle link, just
            // above the pendant.
            for (int k = 0; k < 9; ++k)  // a chain of office
                disc(img, 18.0f + static_cast<float>(k) * 3.5f,
                     62.0f + 4.0f * std::sin(static_cast<float>(k) * 0.39f), 1.3f, c::gold3);
            disc(img, 32, 68, 3, c::gold2);
            img.set(32, 68, c::red3);
            break;
        case Coat:
            img.fill_rect(26, 56, 12, 24, g[0]);
            img.fill_rect(24, 55, 16, 3, c::sand2);
            for (int y = 60; y < 80; y += 5)
                img.set(30, y, c::gold3), img.set(34, y, c::gold3);
            break;
    }
}

// The back of the hair, hood or cowl, drawn before the head.
void behind(Image& img, const Look& l) {
    // Only what shows beyond the outline of the head belongs here, because head() paints over the
    // middle. The hair on top of the skull follows in hair(), so a style such as Tail, Bun or
    // Curls is split between the two functions.
    const Ramp3& hc = kHair[l.hair_colour];
    const float top = kCy - 18;
    switch (l.hair) {
        case Long:
            ellipse(img, kCx, kCy - 4, 17, 18, hc[1]);
            img.fill_rect(15, 34, 34, 26, hc[1]);
            for (int x = 16; x < 48; x += 4)
                line(img, x, 34, x, 59, hc[0]);
            break;
        case Mane:
            // Twelve discs, 30 degrees apart, make the shaggy rim; the large disc after them fills
            // the ring.
            for (int k = 0; k < 12; ++k) {
                const float a = static_cast<float>(k) / 12.0f * 6.283f;
                disc(img, kCx + 16 * std::cos(a), kCy - 3 + 15 * std::sin(a), 6, hc[1]);
            }
            disc(img, kCx, kCy - 2, 17, hc[1]);
            break;
        // Starts at row 30, right below the red tie that hair() paints on rows 27 to 29.
        case Tail:
            img.fill_rect(44, 30, 5, 26, hc[1]);
            img.fill_rect(44, 30, 2, 26, hc[2]);
            break;
        case Bun:
            disc(img, kCx + 10, top + 2, 6, hc[1]);
            disc(img, kCx + 9, top + 1, 3, hc[2]);
            break;
        case Curls:
            for (int k = 0; k < 9; ++k) {
                // Rows grow downward, so angles from 3.3 to 6.1 give negative sines: the curls run
                // over the top of the head from the left temple to the right one.
                const float a = 3.3f + static_cast<float>(k) / 8.0f * 2.8f;
                disc(img, kCx + 15 * std::cos(a), kCy - 4 + 13 * std::sin(a), 5, hc[1]);
            }
            break;
        default:
            break;
    }
    // Painted after the hair above, so the cloth hides what it covers of it. The drape also falls
    // over the garment and leaves mostly its outer edges in view. The front rim of the hood comes
    // later, in headwear().
    if (l.hat == Hood || l.hat == Cowl) {
        const Ramp3& g = l.cloth;
        ellipse(img, kCx, kCy - 2, 21, 23, g[0]);
        ellipse(img, kCx - 2, kCy - 4, 18, 20, g[1]);
        const Point drape[] = {{8, 80}, {12, 48}, {52, 48}, {56, 80}};
        polygon(img, drape, g[0]);
    }
}

// The colour of `ramp` at light `lit` (about 0 to 1): flat bands of each entry, dithered only in a narrow
// seam between them, as a painter of pixels keeps the planes of a face clean.
void t_colour(Image& img, int x, int y, std::span<const std::uint8_t> ramp, float lit) {
    // Spreads the light over the entries of the ramp. With five entries, a light of 0.5 gives 2.0
    // and picks entry 2; 0.45 gives 1.8, whose fraction is over 0.62, and picks entry 2 as well;
    // 0.3 gives 1.2 and stays on entry 1. The ramp must not be empty, as its size less one would
    // wrap round.
    const float at = std::clamp(lit, 0.0f, 1.0f) * static_cast<float>(ramp.size() - 1);
    const int low = std::min(static_cast<int>(at), static_cast<int>(ramp.size()) - 1);
    const float frac = at - static_cast<float>(low);
    // The dithered seam covers the fractions from 0.38 to 0.62, and the share handed to dither
    // rises from 0 to 1 across it, so the seam joins the flat band on each side without a step.
    const bool up = frac > 0.62f || (frac > 0.38f && dither(x, y, (frac - 0.38f) / 0.24f));
    img.set(x, y,
            ramp[static_cast<std::size_t>(std::min(low + (up ? 1 : 0), static_cast<int>(ramp.size()) - 1))]);
}

// Neck and ears go down first so that the face overlaps them; what remains visible is the neck
// below the jaw and the outer half of each ear.
void head(Image& img, const Look& l) {
    const Ramp3& s = kSkins[static_cast<std::size_t>(l.skin)];
    // The neck, shaded under the jaw.
    img.fill_rect(26, 46, 12, 12, s[1]);
    img.fill_rect(33, 46, 5, 12, s[0]);
    const float chin = chin_y(l);
    // Five rows of shade from just above the chin. The face then covers the upper two where it is
    // wide enough, and the rest reads as the shadow of the jaw, wherever the shape of the head
    // puts the chin.
    for (int y = static_cast<int>(chin) - 1; y < static_cast<int>(chin) + 4; ++y)
        img.fill_rect(26, y, 12, 1, s[0]);
    // The width at eye height sets the ears right on the edge of the face for each head shape.
    const float half_mid = face_half(l, kCy);
    // Ears.
    ellipse(img, kCx - half_mid, kCy + 1, 2.5f, 4, s[1]);
    ellipse(img, kCx + half_mid, kCy + 1, 2.5f, 4, s[0]);
    img.set(static_cast<int>(kCx - half_mid), static_cast<int>(kCy) + 1, s[0]);
    img.set(static_cast<int>(kCx + half_mid), static_cast<int>(kCy) + 1, tone(s[0], -1));
    // The face as a rounded form lit from the upper left: each pixel's light from the slope of the head
    // there, deepened by the planes of the face: the sockets under the brow, the hollow under the
    // cheekbone, the shadow the nose throws to the right and the lip throws below, and lit by the brow, the
    // cheekbone, the bridge of the nose and the chin.
    const std::uint8_t ramp[] = {tone(s[0], -1), s[0], s[1], s[2], tone(s[2], 1)};
    const float chin_at = chin;
    for (int y = 0; y < H; ++y) {
        const float half = face_half(l, static_cast<float>(y));
        if (half <= 0.5f) continue;
        // The floor and ceiling may take in a column that lies outside the face; the test on u
        // below drops it.
        for (int x = static_cast<int>(std::floor(kCx - half)); x < static_cast<int>(std::ceil(kCx + half));
             ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            // Runs from -1 at the left edge of this row to 1 at the right, so the shading narrows
            // with the jaw.
            const float u = (fx - kCx) / half;
            if (std::fabs(u) > 1.0f) continue;
            // Measured against a fixed 18 rows instead of the head's own height, so features are
            // lit alike on each shape; the clamp covers rows beyond that.
            const float v = std::clamp((fy - kCy) / 18.0f, -1.0f, 1.0f);
            // How squarely the surface faces the viewer: 1 in the middle and less toward the rim.
            // In a corner with u and v both 1 the sum would be -0.2, so the floor of 0.05 keeps
            // the square root valid.
            const float nz = std::sqrt(std::max(0.05f, 1.0f - 0.85f * u * u - 0.35f * v * v));
            // The minus signs on u and v place the light at the upper left. At the centre this
            // gives 0.74, at the left edge of the middle row about 0.68, and at the right edge
            // slightly below 0, which t_colour clamps to the darkest tone.
            float lit = 0.06f + (-0.42f * u - 0.3f * v + 0.8f * nz) * 0.85f;
            // A soft spot: 1 at its centre, falling to 0 at the rim of an ellipse and staying 0
            // outside. The factor in front of each call below is therefore the most that spot can
            // add or take away, and spots that overlap simply add up.
            const auto near = [&](float cx, float cy, float rx, float ry) {
                const float dx = (fx - cx) / rx, dy = (fy - cy) / ry;
                return std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            };
            lit -=
                0.35f * (near(kCx - 6.5f, kCy - 0.5f, 5.0f, 3.0f) + near(kCx + 7.0f, kCy - 0.5f, 5.0f, 3.0f));
            lit += 0.25f * near(kCx - 4.0f, kCy - 9.0f, 9.0f, 4.0f);  // the brow
            lit += 0.3f * near(kCx - 8.5f, kCy + 5.0f, 4.5f, 2.5f);   // the left cheekbone
            lit += 0.12f * near(kCx + 8.5f, kCy + 5.0f, 3.5f, 2.0f);
            lit -= 0.22f * near(kCx + 9.0f, kCy + 10.0f, 4.0f, 4.0f);     // the hollow under the right one
            lit += 0.3f * near(kCx - 0.5f, kCy + 4.0f, 1.3f, 4.5f);       // the bridge of the nose
            lit -= 0.45f * near(kCx + 3.0f, kCy + 6.0f, 1.6f, 3.5f);      // and its shadow
            lit -= 0.4f * near(kCx + 1.0f, kCy + 8.6f, 3.2f, 1.0f);       // under the nose
            lit -= 0.3f * near(kCx + 0.5f, kCy + 14.0f, 3.5f, 1.0f);      // under the lower lip
            // This one follows the chin of the head's shape, while the other spots keep fixed
            // places relative to the middle of the face.
            lit += 0.25f * near(kCx - 1.5f, chin_at - 3.5f, 3.5f, 2.0f);  // the chin
            // Darkens the last two rows, chin - 1 and chin, to turn the jaw under.
            if (fy > chin_at - 1.5f) lit -= 0.35f;
            t_colour(img, x, y, ramp, lit);
        }
    }
    // A blush for the young.
    if (l.age == Young && (l.woman || l.head == Round || l.head == Slight))
        for (int side = -1; side <= 1; side += 2)
            for (int y = static_cast<int>(kCy) + 5; y < static_cast<int>(kCy) + 8; ++y)
                for (int x = static_cast<int>(kCx) + side * 9 - 2; x < static_cast<int>(kCx) + side * 9 + 3;
                     ++x)
                    if (dither(x, y, 0.3f)) img.set(x, y, c::red3);
}

// Paints over the shaded face, so it must follow head(). Each side is the same drawing, turned
// about by `side`, which points from the nose outward; only the light in the eye and the brow of a
// sneer do not mirror.
void eyes(Image& img, const Look& l) {
    const Ramp3& s = kSkins[static_cast<std::size_t>(l.skin)];
    const int ey = static_cast<int>(kCy);
    const std::uint8_t iris = kIris[static_cast<std::size_t>(l.eye_colour)];
    // Light hair, grey or white, gives brows in its lightest tone, other hair in its darkest.
    // White hair on anyone not Old takes the grey row.
    const std::uint8_t brow =
        kHair[l.hair_colour == 6 && l.age != Old ? 5 : l.hair_colour][l.hair_colour >= 5 ? 2 : 0];
    for (int side = -1; side <= 1; side += 2) {
        // Gives columns 26 and 39. The lenses in marks() repeat this formula and the patch is
        // placed over the right eye by number, so a shift here has to be made there too.
        const int ex = static_cast<int>(kCx) + side * 6 + (side > 0 ? 1 : 0);
        // An eye: the white, an iris with its pupil, darker under the lid, and a spot of light toward
        // the upper left, under an upper lid of ink that runs out to the outer corner, a lid crease above
        // and a soft lower lid. `open` rows of it show, from `top`.
        const auto eye = [&](int top, int open, int lid_outer) {
            // The layers go on in order: white, corner, iris, pupil, then the spot of light, each
            // covering part of the one before. `lid_outer` lowers the outer end of the lid by that
            // many rows: 1 lets it droop, 0 keeps it level.
            for (int row = 0; row < open; ++row) {
                const int y = top + row;
                for (int x = ex - 2; x <= ex + 2; ++x)
                    img.set(x, y, c::white);
                // The lowest row ends in skin, which rounds off the outer corner. An eye open by a
                // single row is at once its first and its last, so it gets skin there instead of
                // grey.
                img.set(ex + side * 2, y,
                        row == open - 1 ? s[1] : c::grey5);  // the white in the corner's shade
                for (int x = ex - 1; x <= ex + 1; ++x)
                    img.set(x, y, row == 0 ? tone(iris, -1) : iris);
                img.set(ex, y, c::ink);
            }
            // One pixel left of the pupil in both eyes, not mirrored, since both are lit from the
            // same side.
            img.set(ex - 1, top, c::white);  // the light in the eye
            line(img, ex - side * 2, top - 1, ex + side * 2, top - 1, c::ink);
            img.set(ex + side * 3, top - 1 + lid_outer, c::ink);
            line(img, ex - side * 1, top - 2, ex + side * 2, top - 2, s[0]);  // the crease
            for (int x = ex - 1; x <= ex + 1; ++x)
                img.set(x, top + open, s[0]);  // the lower lid
        };
        switch (l.eyes) {
            case Plain:
                eye(ey, 2, 1);
                break;
            case Narrow:
                eye(ey, 1, 0);
                img.set(ex - side * 2, ey - 1, c::ink);
                break;
            case Wide:
                // Starts a row higher and shows three rows, 35 to 37, so the lid and the crease
                // move up with it.
                eye(ey - 1, 3, 1);
                if (l.woman) {  // lashes
                    img.set(ex + side * 3, ey - 3, c::ink);
                    img.set(ex + side * 4, ey - 2, c::ink);
                }
                break;
            case Sharp:
                eye(ey, 2, 0);
                img.set(ex + side * 3, ey - 2, c::ink);  // the outer corner drawn up
                img.set(ex - side * 2, ey, c::ink);
                break;
            case Heavy:
                eye(ey + 1, 1, 0);
                line(img, ex - 2, ey - 1, ex + 2, ey - 1, s[0]);  // the heavy fold over the lid
                img.set(ex + side * 3, ey + 1, c::ink);
                break;
            case Glowing:
                // Does not use the shared eye: a slit of light in a dark socket, with no regard to
                // the officer's eye colour.
                img.fill_rect(ex - 3, ey - 1, 7, 3, c::ink);
                img.fill_rect(ex - 2, ey, 5, 1, c::vio3);
                img.set(ex, ey, c::white);
                break;
        }
        if (l.age == Old) {  // crow's feet and bags
            img.set(ex + side * 4, ey + 1, s[0]);
            img.set(ex + side * 4, ey - 1, s[0]);
            img.fill_rect(ex - 1, ey + 3, 3, 1, s[0]);
        }
        // Brows: flat when calm, drawn down to the nose when stern or fierce, raised when gentle.
        const int inner = ex - side * 3, outer = ex + side * 3;
        int inner_y = ey - 4, outer_y = ey - 4;
        switch (l.mood) {
            case Stern:
            case Fierce:
                // The inner end at row 34 and the outer at row 31 slope the brow down toward the
                // nose.
                inner_y = ey - 2, outer_y = ey - 5;
                break;
            case Gentle:
                inner_y = ey - 5, outer_y = ey - 4;
                break;
            case Sneer:
                // Only the right brow is lifted; the left keeps the flat default.
                if (side > 0) inner_y = outer_y = ey - 6;
                break;
            case Cold:
                inner_y = ey - 3, outer_y = ey - 4;
                break;
            case Smile:
            case Grin:
                inner_y = outer_y = ey - 5;
                break;
            default:
                break;
        }
        line(img, inner, inner_y, outer, outer_y, brow);
        // A second line above the first thickens the brow for men and for the old; young and grown
        // women keep the thin one.
        if (l.age == Old || !l.woman) line(img, inner, inner_y - 1, outer, outer_y - 1, brow);
    }
    if (l.mood == Stern || l.mood == Fierce) img.fill_rect(31, ey - 4, 1, 2, s[0]);  // a frown line
}

// Nose and mouth are drawn in the skin's own shade and light over the face, then the lower lip is
// fitted to whatever the mouth left below it.
void nose_and_mouth(Image& img, const Look& l) {
    const Ramp3& s = kSkins[static_cast<std::size_t>(l.skin)];
    const int cx = static_cast<int>(kCx);
    switch (l.nose) {
        case 0:
            img.fill_rect(cx + 1, 38, 1, 5, s[0]);
            img.fill_rect(cx - 1, 43, 4, 1, s[0]);
            break;
        case 1:
            line(img, cx + 1, 37, cx + 3, 44, s[0]);
            img.fill_rect(cx - 1, 44, 4, 1, s[0]);
            img.set(cx, 40, s[2]);
            break;
        case 2:
            img.fill_rect(cx + 1, 39, 2, 4, s[0]);
            img.fill_rect(cx - 2, 42, 6, 2, s[0]);
            img.set(cx - 1, 41, s[2]);
            break;
        default:
            img.fill_rect(cx, 41, 2, 2, s[0]);
            break;
    }
    // beard() leaves rows 47 to 49 open in a full beard and repaints the lips on row 48, so it
    // depends on this row without sharing the constant.
    const int my = 48;
    const std::uint8_t lip = l.woman ? c::red1 : c::red0;
    switch (l.mood) {
        case Calm:
            img.fill_rect(cx - 3, my, 7, 1, lip);
            break;
        case Stern:
            img.fill_rect(cx - 3, my, 7, 1, c::ink);
            img.set(cx - 4, my + 1, s[0]);
            img.set(cx + 4, my + 1, s[0]);
            break;
        case Cold:
            img.fill_rect(cx - 2, my, 5, 1, c::ink);
            img.fill_rect(cx - 2, my + 1, 5, 1, s[0]);
            break;
        case Smile:
            img.fill_rect(cx - 2, my, 5, 1, lip);
            img.set(cx - 3, my - 1, lip);
            img.set(cx + 3, my - 1, lip);
            img.set(cx - 4, my - 1, s[0]);
            break;
        case Gentle:
            img.fill_rect(cx - 2, my, 4, 1, lip);
            img.set(cx - 3, my - 1, lip);
            img.set(cx + 2, my - 1, lip);
            break;
        case Grin:
            // Covers rows 47 to 49 with ink; the teeth then take the top row and the rest stays
            // dark as the open mouth.
            img.fill_rect(cx - 4, my - 1, 9, 3, c::ink);
            img.fill_rect(cx - 3, my - 1, 7, 1, c::white);
            img.set(cx - 5, my - 2, s[0]);
            img.set(cx + 5, my - 2, s[0]);
            break;
        case Sneer:
            img.fill_rect(cx - 3, my, 6, 1, c::ink);
            img.set(cx + 3, my - 1, c::ink);
            img.set(cx + 4, my - 2, s[0]);
            break;
        case Fierce:
            img.fill_rect(cx - 3, my - 1, 7, 3, c::ink);
            img.fill_rect(cx - 2, my - 1, 5, 1, c::white);
            img.fill_rect(cx - 2, my + 1, 5, 1, c::red0);
            break;
    }
    // The lower lip catches the light under the mouth's line.
    if (l.mood != Grin && l.mood != Fierce)
        for (int x = cx - 2; x <= cx + 1; ++x) {
            // The pixel is read back and replaced only if it is still a skin tone, so ink or lip
            // colour already drawn there is kept. Grin and Fierce are left out because their open
            // mouths fill this row themselves.
            const std::uint8_t under = img.at(x, my + 1);
            if (under == s[0] || under == s[1] || under == s[2] || under == tone(s[0], -1))
                img.set(x, my + 1, l.woman ? c::red2 : (x < cx ? s[2] : s[1]));
        }
    if (l.age == Old) {  // lines from the nose to the mouth's corners, and on the brow
        line(img, cx - 4, 43, cx - 6, 48, s[0]);
        line(img, cx + 5, 43, cx + 7, 48, s[0]);
        img.fill_rect(cx - 5, 26, 10, 1, s[0]);
        img.fill_rect(cx - 3, 28, 7, 1, s[0]);
    }
}

// Comes after the face and before beard, hair and headwear, so a beard or a fringe can lie over a
// scar or freckles. The tests are independent of one another, and marks that share a place cover
// each other in the order below.
void marks(Image& img, const Look& l) {
    const Ramp3& s = kSkins[static_cast<std::size_t>(l.skin)];
    if (l.marks & Scar) {
        line(img, 36, 29, 41, 42, c::red1);
        // Flecks of light along the scar. The whole-number division follows its slope of 5 columns
        // in 13 rows and gives columns 36, 37, 39 and 40 on rows 31, 34, 37 and 40.
        for (int y = 31; y < 41; y += 3)
            img.set(37 + (y - 29) * 5 / 13 - 1, y, s[2]);
    }
    if (l.marks & Freckles)
        for (int k = 0; k < 6; ++k) {
            // Three columns two pixels apart on two rows: k = 0, 1, 2 give 24, 26 and 28 on row
            // 41, and k = 3 to 5 the same columns on row 42.
            img.set(24 + (k % 3) * 2, 41 + k / 3, c::wood1);
            img.set(37 + (k % 3) * 2, 41 + k / 3, c::wood1);
        }
    if (l.marks & Paint) {
        // The hat picks the colour: violet under a cowl, which also adds a stripe down the brow,
        // and red otherwise.
        const std::uint8_t p = l.hat == Cowl ? c::vio2 : c::red2;
        for (int side = -1; side <= 1; side += 2)
            for (int k = 0; k < 2; ++k)
                line(img, 32 + side * 7, 40 + k * 3, 32 + side * 12, 39 + k * 3, p);
        if (l.hat == Cowl) img.fill_rect(31, 27, 2, 6, p);
    }
    // Hangs from the left ear, so it is placed from the width of the face at eye height, as head()
    // places the ear.
    if (l.marks & Earring) disc(img, kCx - face_half(l, kCy) - 0.5f, kCy + 6, 1.3f, c::gold3);
    if (l.marks & Patch) {
        img.fill_rect(36, 33, 7, 5, c::ink);
        line(img, 20, 29, 46, 33, c::ink);
    }
    if (l.marks & Lenses)
        for (int side = -1; side <= 1; side += 2) {
            // The same columns as in eyes(), so the frames, 7 wide and 5 high, sit round the eyes.
            // The glint is on the left of both lenses.
            const int ex = 32 + side * 6 + (side > 0 ? 1 : 0);
            img.fill_rect(ex - 3, 34, 7, 1, c::gold1);
            img.fill_rect(ex - 3, 38, 7, 1, c::gold1);
            img.fill_rect(ex - 3, 34, 1, 5, c::gold1);
            img.fill_rect(ex + 3, 34, 1, 5, c::gold1);
            img.set(ex - 2, 35, c::white);
        }
}

// Runs after nose_and_mouth because a beard covers part of the face; the beards that cover the
// mouth paint the lips again, in one plain form whatever the mood.
void beard(Image& img, const Look& l) {
    const Ramp3& h = kHair[l.hair_colour];
    const float chin = chin_y(l);
    const int cx = static_cast<int>(kCx);
    switch (l.beard) {
        case None:
            break;
        case Moustache:
            img.fill_rect(cx - 5, 45, 11, 2, h[1]);
            img.fill_rect(cx - 5, 45, 4, 1, h[2]);
            img.set(cx - 6, 47, h[1]);
            img.set(cx + 6, 47, h[1]);
            break;
        case Whiskers:  // a broad moustache into the side whiskers
            img.fill_rect(cx - 6, 45, 13, 2, h[1]);
            img.fill_rect(cx - 8, 46, 3, 3, h[1]);
            img.fill_rect(cx + 6, 46, 3, 3, h[1]);
            for (int side = -1; side <= 1; side += 2)
                img.fill_rect(cx + side * 12 - (side < 0 ? 2 : 0), 34, 3, 12, h[side < 0 ? 2 : 0]);
            break;
        case LongBeard:
        case Forked: {
            // Measured from the chin, so a long face carries its beard lower: for Oval the tip is
            // at 52 + 16 = 68, for Lean at 70.
            const float tip = chin + (l.beard == Forked ? 12 : 16);
            const Point b[] = {{kCx - 13, 40},       {kCx - 9, 46},  {kCx + 9, 46},  {kCx + 13, 40},
                               {kCx + 10, chin + 4}, {kCx + 3, tip}, {kCx - 3, tip}, {kCx - 10, chin + 4}};
            polygon(img, b, h[1]);
            if (l.beard == Forked) {
                const Point cut[] = {{kCx - 1, chin + 3}, {kCx + 2, tip + 1}, {kCx - 4, tip + 1}};
                polygon(img, cut, c::clear);
            }
            // Strands lean one pixel toward the middle on both sides, light on the left and dark
            // on the right.
            for (int x = cx - 8; x < cx + 9; x += 3)
                line(img, x, 49, x + (x < cx ? 1 : -1), static_cast<int>(tip) - 3, x < cx ? h[2] : h[0]);
            img.fill_rect(cx - 6, 45, 13, 2, h[2]);
            img.fill_rect(cx - 3, 48, 7, 1, c::red0);
            break;
        }
        case Goatee:
            // The height is worked out to end one row below the chin: with the chin on row 52 it
            // is 4, rows 50 to 53. As the chins lie between 51 and 54 it stays positive.
            img.fill_rect(cx - 2, 50, 5, static_cast<int>(chin) - 48, h[1]);
            img.fill_rect(cx - 2, 50, 2, static_cast<int>(chin) - 48, h[2]);
            img.fill_rect(cx - 4, 45, 9, 1, h[1]);
            break;
        case FullBeard: {
            // Goes three rows past the chin. face_half is 0 there, so the least width of 4 plus 1
            // takes over and the beard hangs as a blunt tip instead of ending with the jaw.
            for (int y = 40; y <= static_cast<int>(chin) + 3; ++y) {
                const float half = std::max(face_half(l, static_cast<float>(y)), 4.0f) + 1.0f;
                for (int x = static_cast<int>(kCx - half); x < static_cast<int>(kCx + half); ++x) {
                    const bool mouth = y >= 47 && y <= 49 && std::abs(x - cx) <= 3;
                    if (mouth) continue;
                    // Above row 45 only the sides are filled, as side whiskers, which leaves the
                    // cheeks bare. On a Square head at row 42 the half-width is about 14.8, so
                    // hair grows only from 11 columns off the middle outward.
                    if (y < 45 && std::abs(x - cx) < static_cast<int>(half) - 3) continue;
                    img.set(x, y, x < cx - 5 ? h[2] : (x > cx + 5 ? h[0] : h[1]));
                }
            }
            img.fill_rect(cx - 3, 48, 7, 1, c::red0);
            for (int x = cx - 7; x < cx + 8; x += 4)  // curls in the beard
                img.set(x, static_cast<int>(chin) - 1 + (x & 1), h[0]);
            break;
        }
        case Stubble: {
            const Ramp3& s = kSkins[static_cast<std::size_t>(l.skin)];
            // Only pixels that still hold the shaded or middle skin tone are candidates, so lips,
            // lines of ink and the brightest skin stay clear. About a third of them are taken by a
            // hash of the position, which gives the same grain each time. Down to row 45 it keeps
            // to the sides, and it stops short of the edge of the jaw.
            for (int y = 42; y <= static_cast<int>(chin); ++y)
                for (int x = 18; x < 46; ++x)
                    if ((img.at(x, y) == s[1] || img.at(x, y) == s[0]) && (y > 45 || std::abs(x - cx) > 8) &&
                        hash32(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 3 == 0 &&
                        std::abs(x - cx) < static_cast<int>(face_half(l, static_cast<float>(y))) - 1)
                        img.set(x, y, h[0] == c::ink ? c::grey1 : h[0]);
            break;
        }
    }
}

// Paints the hair in front of and above the face; whatever falls behind the head was done in
// behind(). Most styles begin with the shared cap and add their own locks over it.
void hair(Image& img, const Look& l) {
    const Ramp3& hc = kHair[l.hair_colour];
    const float top = kCy - 17.5f;
    // The width of the face at the temples plus a margin, so the hair stands a little proud of any
    // head.
    const float half = face_half(l, kCy - 6) + 1.5f;
    // The hair over the skull, down to a hairline, lit at the upper left.
    auto cap = [&](float hairline, float extra) {
        // `hairline` is the first row left free: 27 fills down to row 26. `extra` makes the hair
        // fuller by widening the ellipse both ways, from 0.3 for Slick to 2.5 for Mane.
        for (int y = static_cast<int>(top) - 3; y < static_cast<int>(hairline); ++y)
            for (int x = 10; x < 54; ++x) {
                const float dx = (static_cast<float>(x) + 0.5f - kCx) / (half + extra);
                const float dy = (static_cast<float>(y) + 0.5f - (kCy - 4)) / (18.0f + extra);
                if (dx * dx + dy * dy > 1.0f) continue;
                // Strands fanning from the crown, lit on the upper left, with a band of shine across
                // the crown where the light glances off.
                const float angle = std::atan2(dy, dx);
                // The angle is at least -pi, so adding 3.2 keeps the number positive before it
                // becomes unsigned. Times 14 it splits the full circle into about 88 strands, each
                // with one random but fixed value.
                const float strand = hash_unit(611, static_cast<std::uint32_t>((angle + 3.2f) * 14.0f));
                const float nz = std::sqrt(std::max(0.0f, 1.0f - dx * dx - dy * dy));
                // Falls off to the right and downward, as on the face; the strand shifts it by up
                // to 0.225 either way, which is what makes separate locks visible.
                float lit = 0.5f - 0.55f * dx - 0.3f * dy + 0.2f * nz + (strand - 0.5f) * 0.45f;
                std::uint8_t colour = ramp_at(hc, std::clamp(lit, 0.0f, 1.0f), x, y);
                const float r = std::sqrt(dx * dx + dy * dy);
                // The shine is a ring between 0.62 and 0.78 of the way out, kept to the upper
                // left, and skips the darker strands so that it looks broken.
                if (r > 0.62f && r < 0.78f && dx < 0.1f && dy < -0.2f && strand > 0.3f)
                    colour = tone(hc[2], 1);
                // About one strand in five or six turns to the darkest tone. The inner part is
                // spared, since all strands meet there and would merge into a dark blot.
                if (strand < 0.18f && r > 0.3f) colour = hc[0];  // the parting between locks
                img.set(x, y, colour);
            }
    };
    switch (l.hair) {
        case Bald:
            // A shine on the crown.
            img.fill_rect(24, 22, 5, 1, kSkins[static_cast<std::size_t>(l.skin)][2]);
            img.fill_rect(25, 21, 3, 1, c::white);
            break;
        case Balding:
            // A fringe of hair round the back of the head, from temple to temple.
            for (int y = 25; y < 40; ++y)
                for (int x = 10; x < 54; ++x) {
                    const float dx = (static_cast<float>(x) + 0.5f - kCx) / (half + 1.5f);
                    const float dy = (static_cast<float>(y) + 0.5f - (kCy - 2)) / 17.0f;
                    // Keeps the part inside the ellipse but at least 0.8 of the way to its side,
                    // which leaves two narrow strips at the temples and a bare crown.
                    if (dx * dx + dy * dy > 1.0f || std::fabs(dx) < 0.8f) continue;
                    img.set(x, y, dx < 0 ? (y < 30 ? hc[2] : hc[1]) : hc[0]);
                }
            img.fill_rect(24, 22, 5, 1, kSkins[static_cast<std::size_t>(l.skin)][2]);
            break;
        case Short:
            cap(27, 0.5f);
            break;
        case Fringe: {
            cap(27, 1.0f);
            const Point a[] = {{kCx - half, 26}, {kCx - 2, 24}, {kCx - 9, 33}};
            const Point b[] = {{kCx - 4, 24}, {kCx + 6, 25}, {kCx + 2, 31}};
            const Point d[] = {{kCx + 4, 25}, {kCx + half, 26}, {kCx + half - 1, 33}};
            polygon(img, a, hc[1]);
            polygon(img, b, hc[2]);
            polygon(img, d, hc[0]);
            break;
        }
        case Spiky:
            cap(27, 0.5f);
            for (int k = 0; k < 7; ++k) {
                const float x = kCx - 14 + static_cast<float>(k) * 4.6f;
                // Even spikes have their tip one pixel to the left and odd ones straight above,
                // which breaks up the row.
                const Point spike[] = {
                    {x - 3, top + 3}, {x + static_cast<float>(k % 2) - 1, top - 6}, {x + 3, top + 3}};
                polygon(img, spike, k < 3 ? hc[2] : hc[1]);
            }
            for (int k = 0; k < 3; ++k) {
                const Point lock[] = {
                    {kCx - 8 + k * 6.0f, 26}, {kCx - 5 + k * 6.0f, 31}, {kCx - 3 + k * 6.0f, 26}};
                polygon(img, lock, hc[1]);
            }
            break;
        case Long:
        case Braid: {
            cap(26, 1.5f);
            // Parted in the middle, falling past the temples.
            line(img, static_cast<int>(kCx), static_cast<int>(top) - 2, static_cast<int>(kCx) - 1, 25, hc[0]);
            for (int side = -1; side <= 1; side += 2) {
                const int x = side < 0 ? static_cast<int>(kCx - half) - 2 : static_cast<int>(kCx + half) - 3;
                // Long hair falls 26 rows past the temple, a braid only 14, because the braid
                // itself carries on from there.
                img.fill_rect(x, 24, 5, l.hair == Long ? 26 : 14, side < 0 ? hc[1] : hc[0]);
                img.fill_rect(x + 1, 26, 1, l.hair == Long ? 22 : 10, side < 0 ? hc[2] : hc[1]);
            }
            if (l.hair == Braid)  // a braid over the left shoulder
                for (int k = 0; k < 8; ++k) {
                    // Eight overlapping discs from row 38 to 66, swaying by one column and
                    // changing tone by turns, give the look of a plait. They are painted over the
                    // garment.
                    const float y = 38.0f + static_cast<float>(k) * 4.0f;
                    disc(img, 17.0f + static_cast<float>(k % 2), y, 3, hc[k % 2]);
                    img.set(16 + k % 2, static_cast<int>(y) - 1, hc[2]);
                }
            break;
        }
        case Tail:
            // The tail itself is already there from behind(); only the cap and the tie are added.
            cap(27, 0.5f);
            img.fill_rect(44, 27, 3, 3, c::red1);  // the tie
            break;
        case Topknot:
            cap(27, 0.5f);
            disc(img, kCx, top - 4, 5, hc[1]);
            disc(img, kCx - 1.5f, top - 5.5f, 2, hc[2]);
            img.fill_rect(static_cast<int>(kCx) - 3, static_cast<int>(top), 7, 2, c::gold2);
            break;
        case Slick:
            cap(26, 0.3f);
            for (int k = 0; k < 4; ++k)  // combed straight back
                line(img, 24 + k * 4, static_cast<int>(top), 22 + k * 5, 26, k < 2 ? hc[2] : hc[0]);
            // A widow's peak.
            img.set(31, 26, hc[1]), img.set(32, 26, hc[1]), img.set(31, 27, hc[1]);
            break;
        case Mane:
            cap(27, 2.5f);
            for (int k = 0; k < 6; ++k) {
                const Point lock[] = {{kCx - 14 + static_cast<float>(k) * 5, 24},
                                      {kCx - 11 + static_cast<float>(k) * 5, 31},
                                      {kCx - 9 + static_cast<float>(k) * 5, 24}};
                polygon(img, lock, k < 3 ? hc[2] : hc[1]);
            }
            break;
        case Bun:
            // The bun was drawn in behind(), so the cap is all that remains.
            cap(27, 0.5f);
            break;
        case Curls:
            cap(27, 1.5f);
            for (int k = 0; k < 8; ++k)
                disc(img, kCx - 13 + static_cast<float>(k) * 3.7f, 25.0f + static_cast<float>(k % 2), 2.5f,
                     k < 4 ? hc[2] : hc[1]);
            break;
    }
}

// The last painter before the outline, so hats cover the hair under them. Several shapes are built
// on an image of their own, trimmed, and only then laid on the figure, because trimming them in
// place would erase the face.
void headwear(Image& img, const Look& l) {
    const Ramp3& g = l.cloth;
    const float top = kCy - 17.5f;
    const Ramp3 steel = {c::stone1, c::stone2, c::stone3};
    // A shape cut off below row `bottom` (and, with `open`, out of the face between the temples).
    auto cut_blit = [&img](Image part, int bottom, int open_from, int open_half) {
        // Works on its own copy, which callers move in. Passing H as `bottom` or as `open_from`
        // turns that cut off: helmets use only the lower cut, the scarf only the opening for the
        // face.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (y >= bottom || (y >= open_from && std::abs(x - 32) < open_half)) part.set(x, y, c::clear);
        img.blit(part, 0, 0);
    };
    auto helmet = [&](float brim) {
        Image part(W, H);
        ellipse(part, kCx, kCy - 8, 17, 13, steel[0]);
        ellipse(part, kCx - 1, kCy - 9, 15.5f, 11.5f, steel[1]);
        ellipse(part, kCx - 6, kCy - 15, 5, 3, steel[2]);
        // With a brim of 0 the dome is cut from row 29 down and the rim below covers rows 26 to
        // 28; the plumed helmet passes 1 and sits a row lower.
        cut_blit(std::move(part), static_cast<int>(kCy - 8 + brim) + 1, H, 0);
        img.fill_rect(15, static_cast<int>(kCy - 8 + brim) - 2, 34, 3, steel[0]);
        img.fill_rect(15, static_cast<int>(kCy - 8 + brim) - 2, 34, 1, steel[2]);
    };
    switch (l.hat) {
        case Bare:
            break;
        case Crest:
            helmet(0);
            img.fill_rect(30, static_cast<int>(top) - 9, 4, 12, g[2]);
            img.fill_rect(30, static_cast<int>(top) - 9, 1, 12, tone(g[2], 1));
            break;
        case Nasal:
            helmet(0);
            img.fill_rect(31, 27, 3, 13, steel[1]);
            img.fill_rect(31, 27, 1, 13, steel[2]);
            break;
        case Plume: {
            helmet(1);
            const Point plume[] = {{kCx, top - 2},
                                   {kCx + 6, top - 12},
                                   {kCx + 20, top - 8},
                                   {kCx + 24, top + 6},
                                   {kCx + 14, top - 2}};
            polygon(img, plume, l.cloth == kBlue ? c::white : g[2]);
            line(img, static_cast<int>(kCx) + 4, static_cast<int>(top) - 6, static_cast<int>(kCx) + 20,
                 static_cast<int>(top) + 2, g[1]);
            break;
        }
        case Hood:
        case Cowl: {
            // The rim of the hood over the brow, throwing the upper face into shadow.
            const std::uint8_t rim = l.hat == Cowl ? g[0] : g[1];
            // Fills the brow down to row 29 over hair and forehead. The ellipse is smaller than
            // the one behind() drew, so the outer folds of the hood stay visible round it.
            for (int y = static_cast<int>(top) - 6; y < 30; ++y)
                for (int x = 10; x < 54; ++x) {
                    const float dx = (static_cast<float>(x) + 0.5f - kCx) / 18.0f,
                                dy = (static_cast<float>(y) + 0.5f - (kCy - 3)) / 21.0f;
                    if (dx * dx + dy * dy <= 1.0f) img.set(x, y, rim);
                }
            img.fill_rect(14, 29, 36, 1, g[0]);
            if (l.hat == Cowl) {  // a peak, and deep shadow over the eyes
                const Point peak[] = {{kCx - 12, top}, {kCx, top - 12}, {kCx + 12, top}};
                polygon(img, peak, g[0]);
                // Darkens what is already painted by two tones, so the face, eyes and brows must
                // be finished. The share of pixels falls from 0.9 on row 30 to 0.3 on row 35,
                // which fades the shadow out. White is passed over, which keeps the whites of Wide
                // eyes, whose top row is 35.
                for (int y = 30; y < 36; ++y)
                    for (int x = 16; x < 48; ++x)
                        if (img.at(x, y) != c::vio3 && img.at(x, y) != c::white &&
                            dither(x, y, 0.9f - static_cast<float>(y - 30) * 0.12f))
                            img.set(x, y, tone(img.at(x, y), -2));
            }
            break;
        }
        case Cap:
            // Uses ink and greys only, so this hat does not show the cloth's colour.
            img.fill_rect(20, static_cast<int>(top) - 2, 24, 10, c::ink);
            img.fill_rect(21, static_cast<int>(top) - 1, 8, 8, c::grey0);
            img.fill_rect(16, static_cast<int>(top) + 7, 32, 3, c::grey1);
            break;
        case Band:
            img.fill_rect(17, 26, 30, 3, g[1]);
            img.fill_rect(17, 26, 30, 1, g[2]);
            img.fill_rect(45, 27, 7, 2, g[1]);
            img.fill_rect(48, 29, 3, 5, g[0]);
            break;
        case Circlet:
            img.fill_rect(18, 25, 28, 2, c::gold2);
            img.fill_rect(18, 25, 10, 1, c::gold4);
            disc(img, 32, 25, 1.5f, c::blue3);
            break;
        case Tiara: {
            img.fill_rect(20, 25, 24, 2, c::gold3);
            const Point peak[] = {{27, 25}, {32, 18}, {37, 25}};
            polygon(img, peak, c::gold3);
            img.fill_rect(31, 21, 2, 2, c::blue4);
            img.set(24, 24, c::gold4), img.set(40, 24, c::gold4);
            break;
        }
        case Bandana: {
            Image part(W, H);
            ellipse(part, kCx, kCy - 9, 16.5f, 11, g[1]);
            cut_blit(std::move(part), static_cast<int>(kCy) - 8, H, 0);
            img.fill_rect(16, static_cast<int>(kCy) - 10, 32, 2, g[0]);
            const Point knot[] = {{46, 26}, {54, 30}, {51, 36}, {47, 30}};
            polygon(img, knot, g[1]);
            for (int k = 0; k < 4; ++k)
                img.set(22 + k * 6, 20 + k % 2, c::white);
            break;
        }
        case Scarf: {
            Image part(W, H);
            ellipse(part, kCx, kCy - 8, 18, 12.5f, g[1]);
            // No lower cut; the opening starts at row 27 and spans columns 20 to 44, so the cloth
            // frames the face. The two strips below then carry it down past the cheeks.
            cut_blit(std::move(part), H, static_cast<int>(kCy) - 9, 13);
            img.fill_rect(14, 26, 6, 18, g[1]);
            img.fill_rect(44, 26, 6, 18, g[0]);
            img.fill_rect(16, 26, 32, 2, g[2]);
            break;
        }
        case WideHat: {
            // The dark ellipse goes under a slightly smaller one in the cloth's shade, which
            // leaves an edge of ink round the brim. The crown is painted last and stands on it.
            ellipse(img, kCx, top + 5, 27, 4.5f, c::ink);
            ellipse(img, kCx, top + 4.5f, 26, 3.5f, g[0]);
            img.fill_rect(20, static_cast<int>(top) - 8, 24, 13, g[1]);
            img.fill_rect(20, static_cast<int>(top) - 8, 7, 13, g[2]);
            img.fill_rect(20, static_cast<int>(top) + 1, 24, 2, c::gold2);
            break;
        }
        case FurHat:
            img.fill_rect(18, static_cast<int>(top) - 6, 28, 12, g[1]);
            img.fill_rect(18, static_cast<int>(top) - 6, 8, 12, g[2]);
            for (int x = 16; x < 48; x += 3)
                disc(img, static_cast<float>(x), top + 6, 2.5f, x < 30 ? c::sand2 : c::sand1);
            break;
    }
}

Image portrait(const std::string& id, const std::string& klass) {
    const Look l = look_for(id, klass);
    Image img(W, H);
    backdrop(img, l);
    // The figure is kept apart from the backdrop until it is finished, so that the outline is
    // drawn round the figure alone.
    Image figure(W, H);
    // Each step relies on those before it: behind() must precede head(), the eyes and mouth need
    // the shaded face, the stubble and the lower lip read its skin tones, the beard covers the
    // mouth, and the hats go over the hair.
    garment(figure, l);
    behind(figure, l);
    head(figure, l);
    eyes(figure, l);
    nose_and_mouth(figure, l);
    marks(figure, l);
    beard(figure, l);
    hair(figure, l);
    headwear(figure, l);
    // Has to wait for the last painter, so that hats and plumes are inside the contour, and has to
    // come before the blit, while the figure still stands alone.
    outline(figure, c::ink);
    img.blit(figure, 0, 0);
    return img;
}

// Built in the same two layers as a real portrait, with a plain grey silhouette in place of a
// Look, so it takes no arguments and comes out the same each time.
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
    // The dot of the question mark, set apart from the hook, which ends at row 40.
    figure.fill_rect(30, 43, 3, 3, c::grey3);
    outline(figure, c::ink);
    img.blit(figure, 0, 0);
    return img;
}

}  // namespace

// Returns one picture for each entry in needs.officers, in the order they are visited, after the
// placeholder, which is made even if there are no officers.
std::vector<MediaFile> make_portraits(const PackNeeds& needs) {
    std::vector<MediaFile> files;
    files.push_back(picture_file("gfx/portraits/_unknown.png", unknown_portrait()));
    for (const std::string& id : needs.officers) {
        // An officer without a class is allowed: he gets an empty class name, which fits no family
        // in look_from_id, so his hashed parts stand unchanged.
        const auto klass = needs.classes.find(id);
        files.push_back(
            picture_file(fmt::format("gfx/portraits/{}.png", id),
                         portrait(id, klass != needs.classes.end() ? klass->second : std::string())));
    }
    return files;
}

}  // namespace kestrel::media
