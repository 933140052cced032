/*
 * Paints a rectangle of a terrain grid at 32 pixels a cell, and builds unit sheets out of atlas
 * frames. A map goes through fixed stages: classify turns terrain ids into eight ground classes,
 * then a Painter colours the ground, turns it into an RGBA canvas and draws wall shadows,
 * structures and depth-sorted sprites over it. The canvas reaches past the requested cells, so
 * that what spills in from neighbours is drawn before the final crop. Variation comes from hashing
 * the seed with map positions, not from a shared generator, so neither noise nor sprite placement
 * depends on which rectangle is asked for.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "art/remake_map.hpp"
#include "art/sine.hpp"

// Built with -ffp-contract=off (see CMakeLists.txt): every float operation below rounds on its own, so the
// pixels are the same on every machine. Only floor and trunc come from the C library.

namespace kestrel::import::art {

namespace {

// Multipliers of the two rounds of fmix_open, which Noise and CellRandom also use in rounds of
// their own. Changing either one changes the noise and the sprite placement of every seed.
constexpr std::uint64_t M1 = 0xff51afd7ed558ccdULL;
constexpr std::uint64_t M2 = 0xc4ceb9fe1a85ec53ULL;
constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;
constexpr std::int64_t cell_px = 32;
// Extra canvas in pixels on each side of the requested cells, two cells' worth, cut back at the
// map's edges. It must exceed the reach of the ground effects, the tallest of which is a cliff
// face of 22 pixels, and of drawings that stick out of their cells.
constexpr std::int64_t margin = 64;

// The mixing without the last xor-shift that fmix adds. That step changes only the low 31 bits, so
// a caller that goes on to unit_float, which reads bits 40 and up, gets the same number without
// it.
std::uint64_t fmix_open(std::uint64_t k) {
    k ^= k >> 33;
    k *= M1;
    k ^= k >> 33;
    k *= M2;
    return k;
}

std::uint64_t fmix(std::uint64_t k) {
    k = fmix_open(k);
    return k ^ (k >> 33);
}

// Takes the top 24 bits, as many as a float holds exactly, and divides by 2^24. The result lies in
// [0, 1) and never rounds up to 1: top bits of 0x800000 give 0.5.
float unit_float(std::uint64_t h) {
    return static_cast<float>(h >> 40) / 16777216.0f;
}

// ---- terrain ids ----

enum class Id : std::uint8_t {
    // The order must match the names in id_of, which casts a name's position to an Id. `other`
    // stays last, as it has no name there.
    plain,
    grass,
    forest,
    wasteland,
    cliff,
    mountain,
    castle,
    river,
    bridge,
    wall,
    closed_gate,
    fence,
    house,
    village,
    fort,
    barracks,
    granary,
    treasury,
    other
};

Id id_of(std::string_view id) {
    // Position k here is the Id with value k: "forest" is found at 2 and becomes Id::forest. A
    // name that isn't listed ends as `other`.
    static constexpr std::array<std::string_view, 18> names = {
        "plain",  "grass",   "forest", "wasteland", "cliff",       "mountain",
        "castle", "river",   "bridge", "wall",      "closed_gate", "fence",
        "house",  "village", "fort",   "barracks",  "granary",     "treasury"};
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == id) return static_cast<Id>(k);
    return Id::other;
}

// A closed gate counts as wall, so walls join up with it on both sides and it takes part in the
// wall shadows.
bool walls(Id id) {
    return id == Id::wall || id == Id::closed_gate;
}

// Ground class numbers. They must agree with direct_class and with the rows of `shades`, both of
// which use the plain numbers.
constexpr std::uint8_t castle_class = 6;
constexpr std::uint8_t water_class = 7;
constexpr std::uint8_t cliff_class = 4;

// The terrain ids and ground classes of the whole map, both row-major with w * h entries. id()
// does no range check, so neighbour tests go through at() or ask inside() first.
struct Grid {
    std::int64_t w = 0, h = 0;
    std::vector<Id> ids;
    std::vector<std::uint8_t> classes;

    Id id(std::int64_t c, std::int64_t r) const { return ids[static_cast<std::size_t>(r * w + c)]; }
    bool inside(std::int64_t c, std::int64_t r) const { return c >= 0 && r >= 0 && c < w && r < h; }
    // The id of a neighbour, `other` outside the grid.
    Id at(std::int64_t c, std::int64_t r) const { return inside(c, r) ? id(c, r) : Id::other; }
    // Repeats the outermost cells beyond the map, so the blur in Painter::ground can ask for cell
    // -1 or w. The grid needs at least one cell, or the clamp's bounds would cross.
    std::uint8_t class_clamped(std::int64_t c, std::int64_t r) const {
        c = std::clamp<std::int64_t>(c, 0, w - 1);
        r = std::clamp<std::int64_t>(r, 0, h - 1);
        return classes[static_cast<std::size_t>(r * w + c)];
    }
};

// The class a cell's id gives directly, or -1 for the ids whose class comes from a vote.
int direct_class(Id id) {
    switch (id) {
        case Id::plain:
            return 0;
        case Id::grass:
            return 1;
        case Id::forest:
            return 2;
        case Id::wasteland:
            return 3;
        case Id::cliff:
            return 4;
        case Id::mountain:
            return 5;
        case Id::castle:
            return 6;
        case Id::river:
        // A bridge has water for its ground; Painter::bridge lays the deck over it later.
        case Id::bridge:
            return 7;
        default:
            return -1;
    }
}

// Picks the ground under a cell whose id names none, by counting the ids around it in growing
// squares. Walls and closed gates take castle ground without a vote. The counts carry over from
// ring to ring and each square includes the smaller ones, so near cells weigh more. A fort with
// two adjacent forests and three grass cells one step further out counts forest 2 + 2 = 4 against
// grass 3, and stands on forest.
std::uint8_t voted_class(const Grid& g, std::int64_t c, std::int64_t r) {
    const Id id = g.id(c, r);
    if (walls(id)) return castle_class;
    const bool building = id == Id::fort || id == Id::house || id == Id::granary || id == Id::treasury;
    std::array<std::uint32_t, 7> counts{};
    for (std::int64_t ring = 1; ring <= 3; ++ring) {
        for (std::int64_t y = std::max<std::int64_t>(r - ring, 0); y <= std::min(r + ring, g.h - 1); ++y)
            for (std::int64_t x = std::max<std::int64_t>(c - ring, 0); x <= std::min(c + ring, g.w - 1);
                 ++x) {
                const int k = direct_class(g.id(x, y));
                // Water has class 7 and no vote, so a house by a river never stands on water. The
                // cell itself adds nothing either, as its own direct class is -1.
                if (k >= 0 && k <= 6) ++counts[static_cast<std::size_t>(k)];
            }
        const bool any = std::any_of(counts.begin(), counts.end(), [](std::uint32_t n) { return n != 0; });
        // The search stops at the first ring that found something, but a building looks at the
        // second ring in any case. After three empty rings the counts are all zero and the result
        // is class 0.
        if (any && !(building && ring == 1)) break;
    }
    // A single castle vote outweighs any number of others, except for a village, which takes the
    // plain majority.
    if (counts[castle_class] != 0 && id != Id::village) return castle_class;
    std::uint8_t best = 0;
    // The strict comparison gives a tie to the lower class number.
    for (std::uint8_t k = 1; k < 7; ++k)
        if (counts[k] > counts[best]) best = k;
    return best;
}

// All ids are converted before the first class is worked out, because the wall tests and votes
// look at cells further on. The votes read ids and not classes, so the order of the second loop
// doesn't matter. The caller makes sure that ids holds w * h entries.
Grid classify(std::span<const std::string> ids, std::int64_t w, std::int64_t h) {
    Grid g;
    g.w = w;
    g.h = h;
    g.ids.reserve(ids.size());
    for (const std::string& id : ids)
        g.ids.push_back(id_of(id));
    g.classes.resize(ids.size());
    for (std::int64_t r = 0; r < h; ++r)
        for (std::int64_t c = 0; c < w; ++c) {
            const Id id = g.id(c, r);
            std::uint8_t k = 0;
            if (id == Id::plain) {
                // A plain cell between two wall cells, left and right or above and below, is an
                // opening in the wall and gets castle ground. With a wall on one side only it
                // stays plain.
                const bool across = walls(g.at(c - 1, r)) && walls(g.at(c + 1, r));
                const bool down = walls(g.at(c, r - 1)) && walls(g.at(c, r + 1));
                k = across || down ? castle_class : 0;
            } else if (direct_class(id) >= 0) {
                k = static_cast<std::uint8_t>(direct_class(id));
            } else {
                k = voted_class(g, c, r);
            }
            g.classes[static_cast<std::size_t>(r * w + c)] = k;
        }
    return g;
}

// ---- the canvas: map pixels [x0, x1) x [y0, y1) ----

struct Region {
    // Half-open ranges in map pixels. index() makes canvas positions out of map positions and is
    // valid only where inside() holds.
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::int64_t width() const { return x1 - x0; }
    std::int64_t height() const { return y1 - y0; }
    std::size_t size() const { return static_cast<std::size_t>(width() * height()); }
    bool inside(std::int64_t x, std::int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    std::size_t index(std::int64_t x, std::int64_t y) const {
        return static_cast<std::size_t>((y - y0) * width() + (x - x0));
    }
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division rounds toward zero, which would join the cells on both sides of the origin: -31
    // / 64 is 0 there, but has to be -1 here.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Value noise of lattice spacing `p` and salt `q`, its lattice and smoothstep weights built once for the
// columns [x0, x1) and rows [y0, y1).
class Noise {
  public:
    Noise(std::int64_t p, std::uint64_t q, std::uint64_t seed, std::int64_t x0, std::int64_t x1,
          std::int64_t y0, std::int64_t y1)
        : x0_(x0), y0_(y0) {
        i0_ = floor_div(x0, p);
        j0_ = floor_div(y0, p);
        // Points run up to floor(x1 / p) + 1, so that at() finds a right neighbour for the last
        // column. With p = 9 and columns 0..31 there are five points, 0..4; column 31 lies in cell
        // 3 and reads points 3 and 4.
        ni_ = floor_div(x1, p) + 2 - i0_;
        const std::int64_t nj = floor_div(y1, p) + 2 - j0_;
        lattice_.resize(static_cast<std::size_t>(ni_ * nj));
        for (std::int64_t j = 0; j < nj; ++j) {
            // The hash takes the lattice point's position on the map, not its place in this table,
            // so two canvases that overlap get equal noise where they do.
            const std::uint64_t r = std::rotl(fmix(static_cast<std::uint64_t>(j0_ + j)), 17);
            for (std::int64_t i = 0; i < ni_; ++i) {
                const std::uint64_t a = fmix_open(static_cast<std::uint64_t>(i0_ + i) ^ r);
                std::uint64_t b = (a ^ q) * M1;
                b = (b ^ (b >> 33)) * M2;
                const std::uint64_t m = seed ^ b ^ (b >> 33);
                lattice_[static_cast<std::size_t>(j * ni_ + i)] = unit_float(fmix_open(m));
            }
        }
        weights(p, x0, x1, i0_, column_cell_, column_weight_);
        weights(p, y0, y1, j0_, row_cell_, row_weight_);
    }

    // Blends the four lattice points around the pixel. x and y are map pixels and must lie in the
    // ranges given to the constructor. The order of the float operations is part of the result:
    // regrouping them can change a rounding and with it a pixel.
    float at(std::int64_t x, std::int64_t y) const {
        const std::size_t cx = static_cast<std::size_t>(x - x0_), cy = static_cast<std::size_t>(y - y0_);
        const std::int64_t i = column_cell_[cx], j = row_cell_[cy];
        const float tx = column_weight_[cx], ty = row_weight_[cy];
        const float l00 = lattice(i, j), l10 = lattice(i + 1, j);
        const float l01 = lattice(i, j + 1), l11 = lattice(i + 1, j + 1);
        return (tx * l11 + (1.0f - tx) * l01) * ty + (1.0f - ty) * (l10 * tx + l00 * (1.0f - tx));
    }

  private:
    static void weights(std::int64_t p, std::int64_t from, std::int64_t to, std::int64_t first,
                        std::vector<std::int64_t>& cells, std::vector<float>& out) {
        for (std::int64_t v = from; v < to; ++v) {
            const std::int64_t cell = floor_div(v, p);
            const float u = static_cast<float>(v - cell * p) / static_cast<float>(p);
            cells.push_back(cell - first);
            // The smoothstep 3u^2 - 2u^3, flat at both ends, so the lattice doesn't show as
            // creases. For p = 9 the pixel 3 past a point has u = 1/3 and weight 7/27, about 0.26.
            out.push_back((3.0f - 2.0f * u) * (u * u));
        }
    }
    float lattice(std::int64_t i, std::int64_t j) const {
        return lattice_[static_cast<std::size_t>(j * ni_ + i)];
    }

    // The cell tables hold lattice indices relative to i0_ and j0_, one entry for each canvas
    // column or row, ready for lattice().
    std::int64_t x0_, y0_, i0_ = 0, j0_ = 0, ni_ = 0;
    std::vector<float> lattice_;
    std::vector<std::int64_t> column_cell_, row_cell_;
    std::vector<float> column_weight_, row_weight_;
};

// The separable box sum of radius r over a w x h plane: each pixel gets the sum of the (2r + 1)-square
// around it, the indices clamped to the plane, rows first and then columns, each with a running sum.
// Integers keep the sums free of rounding, so a pixel's sum does not depend on where the canvas starts.
void box_sum(const std::vector<std::uint32_t>& plane, std::size_t w, std::size_t h, int r,
             std::vector<std::uint32_t>& rows, std::vector<std::uint32_t>& out) {
    const auto radius = static_cast<std::size_t>(r);
    rows.resize(plane.size());
    out.resize(plane.size());
    // One row with its end pixels repeated radius times on each side, so the running sum needs no
    // edge cases. For w = 4 and radius 2 it holds pixels 0 0 0 1 2 3 3 3.
    std::vector<std::uint32_t> padded(w + 2 * radius);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint32_t* in = plane.data() + y * w;
        for (std::size_t k = 0; k < padded.size(); ++k)
            padded[k] = in[std::min(k > radius ? k - radius : 0, w - 1)];
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k < 2 * radius + 1; ++k)
            sum += padded[k];
        std::uint32_t* row = rows.data() + y * w;
        row[0] = sum;
        for (std::size_t x = 1; x < w; ++x) {
            // The difference may wrap below zero, but unsigned arithmetic is modulo 2^32, so the
            // sum comes out right.
            sum += padded[x + 2 * radius] - padded[x - 1];
            row[x] = sum;
        }
    }
    // Clamps the row index just as the padding does for columns. It takes a signed value because
    // the windows of the top rows begin above row 0.
    const auto line = [&](std::int64_t y) {
        return rows.data() +
               static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, static_cast<std::int64_t>(h) - 1)) * w;
    };
    std::uint32_t* first = out.data();
    std::fill(first, first + w, 0u);
    for (std::int64_t k = -r; k <= r; ++k) {
        const std::uint32_t* add = line(k);
        for (std::size_t x = 0; x < w; ++x)
            first[x] += add[x];
    }
    // Each output row is the one above plus the row entering the window less the row leaving it.
    // The cost of a pixel therefore doesn't grow with the radius.
    for (std::size_t y = 1; y < h; ++y) {
        const auto iy = static_cast<std::int64_t>(y);
        const std::uint32_t* add = line(iy + r);
        const std::uint32_t* drop = line(iy - 1 - r);
        const std::uint32_t* above = out.data() + (y - 1) * w;
        std::uint32_t* now = out.data() + y * w;
        for (std::size_t x = 0; x < w; ++x)
            now[x] = above[x] + add[x] - drop[x];
    }
}

// Counts of set pixels in the (2r + 1)-square around each pixel, clipped to the plane.
std::vector<std::uint32_t> count_near(const std::vector<std::uint8_t>& mask, std::size_t w, std::size_t h,
                                      int r) {
    std::vector<std::uint32_t> plane(mask.begin(), mask.end()), rows, out;
    // Clamped windows repeat edge pixels, which are inside the square already: a count of zero means the
    // same either way.
    box_sum(plane, w, h, r, rows, out);
    return out;
}

struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour colour(int r, int g, int b) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

void scale(Colour& c, float k) {
    c.r *= k;
    c.g *= k;
    c.b *= k;
}

// Indexed by ground class, then shade from dark to light, then red, green and blue.
constexpr std::array<std::array<std::array<int, 3>, 4>, 8> shades = {{
    {{{95, 154, 50}, {116, 178, 60}, {134, 194, 70}, {162, 214, 92}}},
    {{{60, 116, 38}, {74, 138, 46}, {88, 156, 54}, {110, 178, 68}}},
    {{{46, 94, 34}, {56, 110, 40}, {68, 128, 46}, {84, 148, 56}}},
    {{{142, 108, 62}, {164, 128, 74}, {184, 148, 88}, {206, 172, 108}}},
    {{{126, 96, 56}, {147, 114, 68}, {164, 132, 80}, {184, 154, 98}}},
    {{{110, 98, 72}, {128, 114, 86}, {146, 132, 102}, {168, 154, 122}}},
    {{{110, 104, 88}, {126, 120, 102}, {140, 134, 116}, {158, 152, 134}}},
    {{{44, 92, 174}, {58, 112, 196}, {76, 134, 214}, {124, 176, 236}}},
}};

// The numbers 0..15, once each, in an ordered dither pattern. ground() uses them to scatter the
// change from one shade to the next over neighbouring pixels.
constexpr std::array<std::array<int, 4>, 4> dither = {
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// ---- the sprites ----

struct CellRandom {
    std::uint64_t state;

    // Seeds a sequence for one cell, with the row in the upper 32 bits and the column in the
    // lower, so no two cells share a key. A cell's sprites thus come out alike whichever cells are
    // drawn before it or left out.
    CellRandom(std::uint64_t seed, std::int64_t column, std::int64_t row) {
        const std::uint64_t k =
            static_cast<std::uint64_t>(row) << 32 | (static_cast<std::uint64_t>(column) & 0xFFFFFFFFu);
        const std::uint64_t u = seed ^ fmix(k);
        std::uint64_t v = u ^ (u >> 33) ^ 0x5EED;
        v *= M1;
        v ^= v >> 33;
        v *= M2;
        v ^= v >> 33;
        state = v;
    }
    std::uint64_t next() {
        // The added constant matters: fmix(0) is 0, so without it a zero state would repeat for
        // ever.
        state = fmix(state + golden);
        return state;
    }
    float uniform() { return unit_float(next()); }
    std::uint64_t mod(std::uint64_t n) { return next() % n; }
};

// The values index sprite_names and the table of sprite pointers. The three big peaks and the
// three small ones must stay next to each other, as place_sprites adds 0..2 to the first of each.
enum Sprite : std::uint8_t {
    tree0,
    tree1,
    broadleaf,
    peak_big0,
    peak_big1,
    peak_big2,
    peak_small0,
    peak_small1,
    peak_small2,
    house_blue,
    house_red,
    house_brown,
    field,
    tent,
    gatehouse,
    granary,
    treasury,
    sprite_count
};
constexpr std::array<std::string_view, sprite_count> sprite_names = {
    "tree0",       "tree1",       "broadleaf",   "peak_big0",  "peak_big1", "peak_big2",
    "peak_small0", "peak_small1", "peak_small2", "house_blue", "house_red", "house_brown",
    "field",       "tent",        "gatehouse",   "granary",    "treasury"};

// The sprites a cell of `id` places, drawn from its random sequence in the order they are listed.
template <typename Add>
void place_sprites(Id id, CellRandom random, Add&& add) {
    // x and y are the bottom centre of a sprite in its cell, and the last argument tells apart
    // sprites of one cell that share a position. Each draw moves the sequence on, so adding,
    // dropping or reordering one changes everything drawn after it in that cell.
    switch (id) {
        case Id::house: {
            Sprite s = house_blue;
            // The second number is drawn only when the first isn't below 0.35. That gives 35% blue
            // houses and 32.5% each of red and brown.
            if (random.uniform() >= 0.35f) s = random.uniform() < 0.5f ? house_red : house_brown;
            add(s, 16, 26, 1);
            break;
        }
        case Id::forest: {
            std::uint64_t o = 0;
            for (std::int64_t yb : {2, 13, 24})
                for (std::int64_t xb : {2, 13, 24}) {
                    // Counts skipped places too, so a tree's order is its place in the 3 x 3
                    // pattern, 1 to 9.
                    ++o;
                    if (random.uniform() >= 0.82f) continue;
                    Sprite s = broadleaf;
                    // About 12% of the trees are broadleaf; the others take one more draw to
                    // choose between the two tree sprites.
                    if (random.uniform() >= 0.12f) s = random.next() % 2 == 0 ? tree0 : tree1;
                    const auto x = xb + static_cast<std::int64_t>(random.mod(7));
                    const auto y = yb + static_cast<std::int64_t>(random.mod(6));
                    add(s, x, y, o);
                }
            break;
        }
        case Id::mountain: {
            const auto big = static_cast<Sprite>(peak_big0 + random.mod(3));
            const auto x = 13 + static_cast<std::int64_t>(random.mod(7));
            const auto y = 22 + static_cast<std::int64_t>(random.mod(5));
            add(big, x, y, 1);
            if (random.uniform() < 0.6f) {
                const auto small = static_cast<Sprite>(peak_small0 + random.mod(3));
                // The small peak's foot at 30 lies below the big one's at 22..26, so sorting by y
                // puts it in front.
                add(small, 6 + static_cast<std::int64_t>(random.mod(21)), 30, 2);
            }
            break;
        }
        case Id::village:
            add(field, 9, 30, 1);
            add(house_brown, 13, 18, 2);
            add(house_red, 21, 30, 3);
            break;
        case Id::fort:
            add(gatehouse, 16, 29, 1);
            break;
        case Id::barracks:
            add(tent, 16, 27, 1);
            break;
        case Id::granary:
            add(granary, 16, 27, 1);
            break;
        case Id::treasury:
            add(treasury, 16, 27, 1);
            break;
        default:
            break;
    }
}

// The bilinear cells and weights of the pixels along one axis of the canvas (length `size`, first map
// pixel `origin`), and for each box radius the box sums of the weights of the three cells from `base`.
struct AxisWeights {
    static constexpr int min_radius = 2, max_radius = 5;
    static constexpr std::size_t radii = max_radius - min_radius + 1;

    std::vector<std::int64_t> base;   // the first cell any window of the widest radius reaches
    std::vector<std::uint32_t> sums;  // [radius slot][pixel][cell 0..2]

    AxisWeights(std::int64_t origin, std::size_t size) : base(size), sums(radii * size * 3) {
        std::vector<std::int64_t> cell(size);
        std::vector<std::uint32_t> t(size);
        for (std::size_t k = 0; k < size; ++k) {
            // Twice the distance from the pixel's centre to the centre of cell 0, so that 64 units
            // make one cell. Pixel 0 gives -31, hence cell -1 with t = 33: cell -1 weighs 31 and
            // cell 0 weighs 33.
            const std::int64_t num = 2 * (origin + static_cast<std::int64_t>(k)) - 31;
            cell[k] = floor_div(num, 64);
            t[k] = static_cast<std::uint32_t>(num - 64 * cell[k]);
        }
        const auto last = static_cast<std::int64_t>(size) - 1;
        const auto clamped = [&](std::int64_t k) {
            return static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last));
        };
        for (std::size_t k = 0; k < size; ++k) {
            const auto at = static_cast<std::int64_t>(k);
            // The cell of the leftmost pixel in the widest window. All radii share it, so the nine
            // cells that ground() looks at are the same for every class at a pixel.
            base[k] = cell[clamped(at - max_radius)];
            for (int radius = min_radius; radius <= max_radius; ++radius) {
                std::uint32_t* out =
                    sums.data() + (static_cast<std::size_t>(radius - min_radius) * size + k) * 3;
                for (std::int64_t d = -radius; d <= radius; ++d) {
                    const std::size_t p = clamped(at + d);
                    // The pixel's own cell weighs 64 - t, the next one t.
                    out[cell[p] - base[k]] += 64 - t[p];
                    out[cell[p] + 1 - base[k]] += t[p];
                }
            }
        }
    }
    std::uint32_t weight(std::size_t slot, std::size_t pixel, std::size_t cell) const {
        return sums[(slot * base.size() + pixel) * 3 + cell];
    }
};

// One sprite waiting to be sorted and drawn. x and y are the map pixel of its bottom centre; the
// picture belongs to the atlas and is only pointed to.
struct DrawItem {
    std::int64_t x, y;
    std::uint64_t order;
    const RgbaPicture* sprite;
};

// Draws one region of the map. ground() must come first, then to_rgba(), which creates the canvas
// that the other steps draw on. The private drawing helpers take map pixels and drop whatever
// falls outside the region, so a cell at the edge can be drawn as if it were whole. The grid is
// held by reference and must outlive the painter.
class Painter {
  public:
    Painter(const Grid& grid, std::uint64_t seed, Region region)
        : g_(grid),
          seed_(seed),
          reg_(region),
          w_(static_cast<std::size_t>(region.width())),
          h_(static_cast<std::size_t>(region.height())) {}

    void ground();
    void to_rgba();
    RgbaPicture& canvas() { return canvas_; }

    // The cells whose drawings may reach the canvas, in row-major order.
    template <typename F>
    void each_visited(F&& f) const {
        // At least one cell beyond the canvas on each side, for sprites and bridges that reach
        // into it, but never past the map. Pixels 64..223 lie in columns 2..6, and columns 1..8
        // are visited if the map has them.
        const std::int64_t c0 = std::max<std::int64_t>(reg_.x0 / cell_px - 1, 0);
        const std::int64_t c1 = std::min(reg_.x1 / cell_px + 1, g_.w - 1);
        const std::int64_t r0 = std::max<std::int64_t>(reg_.y0 / cell_px - 1, 0);
        const std::int64_t r1 = std::min(reg_.y1 / cell_px + 1, g_.h - 1);
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                f(c, r);
    }

    void wall_shadows();
    void structures(const RgbaPicture* gate);
    void sprites(const std::array<const RgbaPicture*, sprite_count>& sheet);

  private:
    void put(std::int64_t x, std::int64_t y, std::uint32_t c) {
        if (reg_.inside(x, y)) canvas_.pixels[reg_.index(x, y)] = c;
    }
    void over(std::int64_t x, std::int64_t y, std::uint32_t c) {
        if (!reg_.inside(x, y)) return;
        std::uint32_t& d = canvas_.pixels[reg_.index(x, y)];
        d = alpha_over(c, d);
    }
    void fill(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::uint32_t c) {
        // The corners may come in either order and both are included; the arms of a fence that run
        // left or up pass the larger one first.
        for (std::int64_t y = std::min(ya, yb); y <= std::max(ya, yb); ++y)
            for (std::int64_t x = std::min(xa, xb); x <= std::max(xa, xb); ++x)
                put(x, y, c);
    }
    std::vector<std::uint8_t> class_border() const;
    void fence(std::int64_t c, std::int64_t r);
    void bridge(std::int64_t c, std::int64_t r);
    void wall(std::int64_t c, std::int64_t r, const RgbaPicture* gate);

    const Grid& g_;
    std::uint64_t seed_;
    Region reg_;
    std::size_t w_, h_;
    std::vector<std::uint8_t> class_;
    std::vector<Colour> colour_;
    RgbaPicture canvas_;
};

std::vector<std::uint8_t> Painter::class_border() const {
    std::vector<std::uint8_t> border(class_.size());
    for (std::size_t y = 0; y < h_; ++y) {
        // Rows and columns beyond the canvas repeat the edge, so the canvas edge by itself never
        // counts as a border.
        const std::uint8_t* above = class_.data() + (y == 0 ? y : y - 1) * w_;
        const std::uint8_t* row = class_.data() + y * w_;
        const std::uint8_t* below = class_.data() + (y + 1 == h_ ? y : y + 1) * w_;
        for (std::size_t x = 0; x < w_; ++x) {
            const std::size_t l = x == 0 ? x : x - 1, r = x + 1 == w_ ? x : x + 1;
            const std::uint8_t k = row[x];
            border[y * w_ + x] = above[l] != k || above[x] != k || above[r] != k || row[l] != k ||
                                 row[r] != k || below[l] != k || below[x] != k || below[r] != k;
        }
    }
    return border;
}

// Works in passes over whole planes, each relying on the ones before: noise, classes, base
// colours, shores, outlines, cliffs. The passes after the base colours overwrite or darken colours
// but leave class_ as it is, so their order decides which effect shows where two meet.
void Painter::ground() {
    const Noise a(9, 1, seed_, reg_.x0, reg_.x1, reg_.y0, reg_.y1);
    const Noise b(23, 2, seed_, reg_.x0, reg_.x1, reg_.y0, reg_.y1);
    const Noise e(3, 3, seed_, reg_.x0, reg_.x1, reg_.y0, reg_.y1);
    const Noise d(5, 5, seed_, reg_.x0, reg_.x1, reg_.y0, reg_.y1);
    // A single row of noise, since a cliff's height varies only from column to column.
    const Noise q(11, 4, seed_, reg_.x0, reg_.x1, 0, 1);
    const std::size_t n = reg_.size();

    std::vector<float> grain(n);    // G
    std::vector<float> a_plane(n);  // A, which the shades read again
    for (std::int64_t y = reg_.y0; y < reg_.y1; ++y)
        for (std::int64_t x = reg_.x0; x < reg_.x1; ++x) {
            const std::size_t i = reg_.index(x, y);
            a_plane[i] = a.at(x, y);
            // The two weights add up to 1, so the grain lies around zero, between -0.5 and 0.5,
            // and can help or hinder a class.
            grain[i] = 0.4f * b.at(x, y) + 0.6f * a_plane[i] - 0.5f;
        }

    // The ground class of every pixel, in one pass for all classes. A class's membership is the bilinear
    // blend of its cells' flags, in 1/4096ths (the weights are multiples of 1/64), box-summed over the
    // class's radius with the pixel indices clamped to the canvas. Both steps are sums of per-cell terms,
    // so the box sum at a pixel is the sum, over the cells near it, of the cell's flag times the box sum
    // of the cell's weight along the row and the box sum of its weight down the column. Within the 11
    // pixels of the widest window the bilinear cell changes at most once, so three columns and three
    // rows of cells take part. Integers keep the sums exact: they are the sums a plane blurred in two
    // passes gives.
    const AxisWeights columns(reg_.x0, w_), rows(reg_.y0, h_);
    // The base cells never decrease along an axis, so the first and last entries bound the cells
    // needed. The 3 adds the width of the block that starts at the last one.
    const std::int64_t c_first = columns.base.front(), r_first = rows.base.front();
    const auto vw = static_cast<std::size_t>(columns.base.back() + 3 - c_first);
    const auto vh = static_cast<std::size_t>(rows.base.back() + 3 - r_first);
    std::vector<std::uint8_t> near(vw * vh);  // the class of each cell, clamped to the grid
    for (std::size_t r = 0; r < vh; ++r)
        for (std::size_t c = 0; c < vw; ++c)
            near[r * vw + c] = g_.class_clamped(c_first + static_cast<std::int64_t>(c),
                                                r_first + static_cast<std::int64_t>(r));
    // The class of a 3 x 3 block of cells when all nine share it, else none.
    constexpr std::uint8_t mixed = 255;
    std::vector<std::uint8_t> uniform(vw * vh, mixed);
    // Blocks are marked at their top left cell. The last two rows and columns stay mixed, but no
    // pixel has its base there.
    for (std::size_t r = 0; r + 2 < vh; ++r)
        for (std::size_t c = 0; c + 2 < vw; ++c) {
            const std::uint8_t k = near[r * vw + c];
            bool same = true;
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    same = same && near[(r + i) * vw + c + j] == k;
            if (same) uniform[r * vw + c] = k;
        }

    // Taken from the whole map and not from the canvas. The classes are then listed in rising
    // order, so the strict comparison further down gives ties to the lower one.
    std::array<bool, 8> present{};
    for (std::uint8_t k : g_.classes)
        present[k] = true;
    std::array<std::uint8_t, 8> order{};
    std::size_t classes = 0;
    for (std::uint8_t k = 0; k < 8; ++k)
        if (present[k]) order[classes++] = k;
    std::array<std::size_t, 8> radius_slot{};
    std::array<float, 8> whole{}, grain_weight{};
    for (std::uint8_t k = 0; k < 8; ++k) {
        // A wider radius gives a softer edge: 5 for plain, grass and wasteland, 4 for forest and
        // mountain, 3 for water, 2 for cliff and castle.
        const int radius =
            k == 0 || k == 1 || k == 3 ? 5 : (k == 2 || k == 5 ? 4 : (k == water_class ? 3 : 2));
        radius_slot[k] = static_cast<std::size_t>(radius - AxisWeights::min_radius);
        const auto side = static_cast<std::uint32_t>(2 * radius + 1);
        // The sum a class reaches when it fills the whole window, used to scale memberships to
        // 0..1. For radius 5 it is 4096 * 121 = 495616, small enough for a float to hold exactly.
        whole[k] = static_cast<float>(4096u * side * side);
        grain_weight[k] = k == cliff_class || k == water_class ? 0.2f : 0.35f;
    }

    class_.assign(n, 0);
    for (std::size_t y = 0; y < h_; ++y) {
        const auto by = static_cast<std::size_t>(rows.base[y] - r_first);
        const std::int64_t cell_row = (reg_.y0 + static_cast<std::int64_t>(y)) / cell_px;
        for (std::size_t x = 0; x < w_; ++x) {
            const auto bx = static_cast<std::size_t>(columns.base[x] - c_first);
            const std::size_t i = y * w_ + x;
            // Nine cells of one class: that class has the whole membership and every other none, so it
            // wins whatever the grain.
            if (const std::uint8_t k = uniform[by * vw + bx]; k != mixed) {
                class_[i] = k;
                continue;
            }
            std::array<std::uint32_t, 8> sums{};
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c < 3; ++c) {
                    const std::uint8_t k = near[(by + r) * vw + bx + c];
                    const std::size_t slot = radius_slot[k];
                    // Each cell is weighed with the radius of its own class, so the classes'
                    // memberships need not add up to 1 at a pixel.
                    sums[k] += columns.weight(slot, x, c) * rows.weight(slot, y, r);
                }
            float best = std::numeric_limits<float>::lowest();
            std::uint8_t chosen = 0;
            for (std::size_t o = 0; o < classes; ++o) {
                const std::uint8_t k = order[o];
                float weight = 0.0f;
                if (k == castle_class) {
                    const std::int64_t cell_column = (reg_.x0 + static_cast<std::int64_t>(x)) / cell_px;
                    // Castle ground isn't blended: it weighs 1 in its own cells and 0 elsewhere,
                    // which keeps its edges straight.
                    weight = g_.class_clamped(cell_column, cell_row) == castle_class ? 1.0f : 0.0f;
                } else if (sums[k] != 0) {
                    const float m = static_cast<float>(sums[k]) / whole[k];
                    // All classes at a pixel share one grain value, so it moves an edge mainly
                    // where their grain weights differ. With grain 0.4, water at 0.52 gets 0.60
                    // while grass at 0.48 gets 0.62 and wins. The threshold denies the grain to a
                    // class that is barely there.
                    weight = m > 0.02f ? m + grain_weight[k] * grain[i] : m;
                }
                if (weight > best) {
                    best = weight;
                    chosen = k;
                }
            }
            class_[i] = chosen;
        }
    }
    grain = {};

    // Shades, mortar and glints.
    colour_.resize(n);
    for (std::int64_t y = reg_.y0; y < reg_.y1; ++y)
        for (std::int64_t x = reg_.x0; x < reg_.x1; ++x) {
            const std::size_t i = reg_.index(x, y);
            const std::uint8_t k = class_[i];
            const float z =
                static_cast<float>(dither[static_cast<std::size_t>(y % 4)][static_cast<std::size_t>(x % 4)]);
            const float av = a_plane[i];
            // Mixes noise and dither, then scales to four shades. With both noises at 0.5, dither
            // value 0 gives about 1.34 and shade 1, while 15 gives about 2.66 and shade 2.
            const float v = 4.0f * (((z + 0.5f) * 0.0625f - 0.5f) * 0.35f + 0.45f * av + 0.55f * e.at(x, y));
            int shade = 0;
            // False only for NaN, which must not be cast to int. The clamp takes care of values
            // below 0 or from 4 up.
            if (v == v) shade = static_cast<int>(std::clamp(std::trunc(v), 0.0f, 3.0f));
            const auto& s = shades[k][static_cast<std::size_t>(shade)];
            Colour c = colour(s[0], s[1], s[2]);
            // Stone blocks of 8 x 8 pixels with every other course shifted by half a block:
            // upright joints fall on x = 0, 8, 16 in rows 0..7 and on x = 4, 12, 20 in rows 8..15.
            if (k == castle_class && (y % 8 == 0 || (x + 4 * ((y / 8) % 2)) % 8 == 0)) c = colour(92, 86, 72);
            if (k == water_class) {
                // One wave runs along x and one along y, each bent by a noise plane. A glint
                // appears where their sum is high, which breaks it up into short patches.
                const auto s1 = static_cast<float>(
                    remake_sine(static_cast<double>(9.0f * b.at(x, y) + 0.45f * static_cast<float>(x))));
                const auto s2 = static_cast<float>(
                    remake_sine(static_cast<double>(7.0f * av + 0.9f * static_cast<float>(y))));
                if (s1 + s2 > 1.55f) c = colour(168, 208, 244);
            }
            colour_[i] = c;
        }

    // Shores. The clamped 5 x 5 square holds 25 samples, each water or not, so one count serves both.
    if (present[water_class]) {
        std::vector<std::uint8_t> water(n);
        for (std::size_t i = 0; i < n; ++i)
            water[i] = class_[i] == water_class;
        // Repeating the edge pixels matters here: open water in a corner of the canvas still
        // counts 25, so no shore is drawn along the edge.
        const auto wet_near = count_near(water, w_, h_, 2);
        for (std::size_t i = 0; i < n; ++i) {
            if (water[i] && wet_near[i] < 25) colour_[i] = colour(36, 72, 138);
            if (!water[i] && wet_near[i] > 0) colour_[i] = colour(200, 180, 122);
        }
    }

    // A pixel of a class with a pixel of another class in its 3 x 3 square: the outlines and the cliff
    // rims test only this for the pixels of their own class.
    const std::vector<std::uint8_t> border = class_border();

    // Outlines of grass, forest and wasteland.
    for (std::size_t i = 0; i < n; ++i)
        if (border[i] && class_[i] >= 1 && class_[i] <= 3) scale(colour_[i], 0.85f);

    // Cliff faces and rims.
    if (present[cliff_class]) {
        const std::vector<std::uint8_t>& open_near = border;
        std::vector<std::uint8_t> face(n);
        constexpr std::array<int, 7> face_r = {142, 142, 106, 106, 106, 106, 62};
        constexpr std::array<int, 7> face_g = {112, 112, 80, 80, 80, 80, 44};
        constexpr std::array<int, 7> face_b = {70, 70, 48, 48, 48, 48, 24};
        for (std::int64_t x = reg_.x0; x < reg_.x1; ++x) {
            // Between 14 and 22 pixels, as the noise stays below 1.
            const std::int64_t height = 14 + static_cast<std::int64_t>(std::floor(9.0f * q.at(x, 0)));
            std::int64_t open_below = -1;  // the nearest non-cliff row below, -1 for none in the canvas
            // Goes upward, so that the nearest open row below is known when a cliff pixel is
            // reached.
            for (std::int64_t y = reg_.y1 - 1; y >= reg_.y0; --y) {
                const std::size_t i = reg_.index(x, y);
                if (class_[i] != cliff_class) {
                    open_below = y;
                    continue;
                }
                // Zero when the cliff runs down to the end of the canvas; such a column gets no
                // face there.
                const std::int64_t t = open_below < 0 ? 0 : open_below - y;
                // With open ground at row 100 and a height of 16, rows 84..99 become the face, and
                // the lowest four, 96..99, are darkened below.
                if (t >= 1 && t <= 22 && t <= height) {
                    face[i] = 1;
                    // The x position picks one of seven strip colours, and noise shifts it by 0 to
                    // 3, so the upright strips waver from row to row.
                    const std::int64_t kk =
                        (x + static_cast<std::int64_t>(std::trunc(4.0f * d.at(x, y)))) % 7;
                    const auto k = static_cast<std::size_t>(kk < 0 ? kk + 7 : kk);
                    colour_[i] = colour(face_r[k], face_g[k], face_b[k]);
                    if (t <= 4) scale(colour_[i], 0.7f);
                } else if (open_near[i] > 0) {
                    colour_[i] = colour(207, 176, 122);
                }
            }
        }
        // Darkens the one row of ground right under a face. It starts at the second row because it
        // reads the row above.
        for (std::int64_t y = reg_.y0 + 1; y < reg_.y1; ++y)
            for (std::int64_t x = reg_.x0; x < reg_.x1; ++x) {
                const std::size_t i = reg_.index(x, y);
                if (face[reg_.index(x, y - 1)] && class_[i] != cliff_class) scale(colour_[i], 0.6f);
            }
    }
}

std::uint8_t channel(float v) {
    // Clamped before the cast, since turning a float outside the range of the byte type into it is
    // undefined.
    return static_cast<std::uint8_t>(std::trunc(std::clamp(v, 0.0f, 255.0f)));
}

// Ends the ground stage: the colours go into the canvas, and the colour and class planes are
// emptied, so nothing later may read them.
void Painter::to_rgba() {
    canvas_ = RgbaPicture(w_, h_);
    for (std::size_t i = 0; i < colour_.size(); ++i)
        canvas_.pixels[i] = rgba(channel(colour_[i].r), channel(colour_[i].g), channel(colour_[i].b));
    colour_ = {};
    class_ = {};
}

void Painter::wall_shadows() {
    constexpr std::array<std::uint32_t, 4> alphas = {70, 55, 40, 25};
    each_visited([&](std::int64_t c, std::int64_t r) {
        // Only the lowest cell of a wall casts a shadow, and only onto a cell of the map. The
        // shadow fades over four rows, and structures and sprites drawn later cover it.
        if (!walls(g_.id(c, r)) || r + 1 >= g_.h || walls(g_.id(c, r + 1))) return;
        for (std::int64_t k = 0; k < 4; ++k)
            for (std::int64_t x = 0; x < cell_px; ++x)
                over(cell_px * c + x, cell_px * (r + 1) + k,
                     rgba(0, 0, 0, alphas[static_cast<std::size_t>(k)]));
    });
}

void Painter::fence(std::int64_t c, std::int64_t r) {
    constexpr std::array<std::array<std::int64_t, 2>, 4> directions = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    std::vector<std::array<std::int64_t, 2>> joins;
    for (const auto& dir : directions) {
        // at() gives `other` beyond the map, so a fence doesn't reach out toward the map's edge.
        const Id n = g_.at(c + dir[0], r + dir[1]);
        if (walls(n) || n == Id::fence) joins.push_back(dir);
    }
    // A fence cell with nothing to join becomes a straight piece from left to right.
    if (joins.empty()) joins = {{1, 0}, {-1, 0}};
    const std::int64_t cx = cell_px * c + 16, cy = cell_px * r + 18;
    for (const auto& [dx, dy] : joins) {
        // Each arm runs 16 pixels from the middle to the cell's side, where the next cell's arm
        // meets it. The upper rail lies 3 pixels above the lower one.
        fill(cx, cy - 3, cx + 16 * dx, cy + 16 * dy - 3, rgba(150, 106, 60));
        fill(cx, cy, cx + 16 * dx, cy + 16 * dy, rgba(110, 76, 40));
    }
    const auto post = [&](std::int64_t px, std::int64_t py) {
        fill(px - 1, py - 7, px, py + 1, rgba(84, 56, 30));
        put(px - 1, py - 7, rgba(170, 130, 80));
    };
    // The posts come after all rails so that they stand in front: one in the middle and one
    // halfway along each arm.
    post(cx, cy);
    for (const auto& [dx, dy] : joins)
        post(cx + 8 * dx, cy + 8 * dy);
}

void Painter::bridge(std::int64_t c, std::int64_t r) {
    const auto blocks = [&](std::int64_t dc, std::int64_t dr) {
        // True for any cell of the map that isn't river, another bridge cell included. The outside
        // of the map doesn't count.
        return g_.inside(c + dc, r + dr) && g_.id(c + dc, r + dr) != Id::river;
    };
    // Upright only when there is something to reach above or below and nothing at the sides; in
    // all other cases the bridge runs left to right.
    const bool vertical = (blocks(0, -1) || blocks(0, 1)) && !blocks(-1, 0) && !blocks(1, 0);
    const std::int64_t left = cell_px * c, top = cell_px * r;
    // (along, across) relative to the cell: along runs with the bridge, across over it.
    const auto at = [&](std::int64_t along, std::int64_t across, std::uint32_t colour) {
        if (vertical)
            put(left + across, top + along, colour);
        else
            put(left + along, top + across, colour);
    };
    // The deck runs two pixels past the cell at both ends, onto the banks. Plank lines every four
    // pixels follow, and the side rails come last to cover their ends.
    for (std::int64_t along = -2; along <= 33; ++along)
        for (std::int64_t across = 5; across <= 26; ++across)
            at(along, across, rgba(120, 84, 48));
    for (std::int64_t along = -2; along <= 30; along += 4)
        for (std::int64_t across = 5; across <= 26; ++across)
            at(along, across, rgba(84, 56, 30));
    for (std::int64_t along = -2; along <= 33; ++along)
        for (std::int64_t across : {4, 5, 26, 27})
            at(along, across, rgba(60, 40, 22));
}

void Painter::wall(std::int64_t c, std::int64_t r, const RgbaPicture* gate) {
    const bool left = walls(g_.at(c - 1, r)), right = walls(g_.at(c + 1, r)), above = walls(g_.at(c, r - 1));
    // The front of the wall shows only where the cell below exists and isn't wall; it then takes
    // the lower 14 rows. Elsewhere the top surface fills the cell, so stacked wall cells read as
    // one.
    const bool face = g_.inside(c, r + 1) && !walls(g_.id(c, r + 1));
    const std::uint32_t edge = rgba(60, 52, 42);
    for (std::int64_t cy = 0; cy < 32; ++cy)
        for (std::int64_t cx = 0; cx < 32; ++cx) {
            const bool side = (cx == 0 && !left) || (cx == 31 && !right);
            std::uint32_t colour = 0;
            // Courses five pixels high, with upright joints every eight pixels, shifted by four
            // from course to course: cx = 8, 16, 24 in the first and 4, 12, 20, 28 in the second.
            if (face && cy >= 18) {
                if (side)
                    colour = edge;
                else if (cy == 18)
                    colour = rgba(70, 60, 48);
                else if ((cy - 18) % 5 == 0 || (4 * ((cy - 18) / 5) + cx) % 8 == 0)
                    colour = rgba(110, 96, 78);
                else
                    colour = rgba(150, 132, 104);
            } else if (side) {
                colour = edge;
            } else if (cy <= 2 && !above) {
                // Battlements on the upper edge: light and dark change every four pixels over
                // three rows, left out where the wall goes on above.
                colour = (cx & 4) == 0 ? rgba(214, 206, 182) : rgba(120, 110, 92);
            } else {
                colour = (cx + cy) % 9 == 0 ? rgba(160, 150, 126) : rgba(186, 176, 150);
            }
            put(cell_px * c + cx, cell_px * r + cy, colour);
        }
    // blend_picture counts from the canvas corner while put() takes map pixels, hence the
    // subtraction of the region's origin.
    if (gate != nullptr) blend_picture(canvas_, *gate, cell_px * c + 5 - reg_.x0, cell_px * r + 10 - reg_.y0);
}

void Painter::structures(const RgbaPicture* gate) {
    each_visited([&](std::int64_t c, std::int64_t r) {
        switch (g_.id(c, r)) {
            case Id::fence:
                fence(c, r);
                break;
            case Id::bridge:
                bridge(c, r);
                break;
            case Id::wall:
                wall(c, r, nullptr);
                break;
            case Id::closed_gate:
                wall(c, r, gate);
                break;
            default:
                break;
        }
    });
}

// Gathers the sprites of all visited cells before drawing any, because a sprite can overlap those
// of the cells around it.
void Painter::sprites(const std::array<const RgbaPicture*, sprite_count>& sheet) {
    std::vector<DrawItem> items;
    each_visited([&](std::int64_t c, std::int64_t r) {
        const std::int64_t left = cell_px * c, top = cell_px * r;
        const auto add = [&](Sprite s, std::int64_t x, std::int64_t y, std::uint64_t o) {
            items.push_back({left + x, top + y,
                             static_cast<std::uint64_t>(r) << 40 | static_cast<std::uint64_t>(c) << 8 | o,
                             sheet[s]});
        };
        place_sprites(g_.id(c, r), CellRandom(seed_, c, r), add);
    });
    // Sprites with lower feet are drawn later and cover those behind. The unique order settles
    // full ties, so the result is fixed even though std::sort isn't stable.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.y != b.y) return a.y < b.y;
        if (a.x != b.x) return a.x < b.x;
        return a.order < b.order;
    });
    for (const DrawItem& item : items) {
        const auto sw = static_cast<std::int64_t>(item.sprite->width);
        const auto sh = static_cast<std::int64_t>(item.sprite->height);
        const std::int64_t left = item.x - sw / 2;
        // A flat ellipse of shadow around the feet, drawn just before its sprite, so it falls on
        // sprites already there but not on its own. A sprite 16 wide at x = 100 has left = 92 and
        // a shadow between 93 and 106. Sprites under three pixels wide get none.
        if (sw >= 3) {
            const std::int64_t s = left + 1, e = left + sw - 2;
            const float cx = static_cast<float>(s + e) / 2.0f;
            const float rx = std::max(static_cast<float>(e - s) / 2.0f, 0.5f);
            const float cy = static_cast<float>(item.y) - 0.5f;
            const float ry = 1.5f;
            for (std::int64_t y = item.y - 2; y <= item.y + 1; ++y)
                for (std::int64_t x = s; x <= e; ++x) {
                    const float u = (static_cast<float>(x) - cx) / rx, v = (static_cast<float>(y) - cy) / ry;
                    if (u * u + v * v <= 1.0f) over(x, y, rgba(0, 0, 0, 60));
                }
        }
        // y is the row just below the sprite, whose last row lands on y - 1.
        blend_picture(canvas_, *item.sprite, left - reg_.x0, item.y - sh - reg_.y0);
    }
}

}  // namespace

std::vector<std::uint8_t> remake_cell_classes(std::span<const std::string> grid, std::int64_t width,
                                              std::int64_t height) {
    return classify(grid, width, height).classes;
}

// Uses the same place_sprites and cell sequence as the painter, so the list agrees with what is
// painted. Positions are relative to the cell.
std::vector<RemakeSpritePlace> remake_cell_sprites(std::string_view id, std::uint64_t seed,
                                                   std::int64_t column, std::int64_t row) {
    std::vector<RemakeSpritePlace> out;
    place_sprites(id_of(id), CellRandom(seed, column, row),
                  [&](Sprite s, std::int64_t x, std::int64_t y, std::uint64_t o) {
                      out.push_back({sprite_names[s], x, y, o});
                  });
    return out;
}

std::expected<RgbaPicture, std::string> paint_remake_map(std::span<const std::string> grid,
                                                         std::uint64_t width, std::uint64_t height,
                                                         std::uint64_t seed, CellRect rect) {
    return paint_remake_map_with(init_objects_art(), grid, width, height, seed, rect);
}

std::expected<RgbaPicture, std::string> paint_remake_map_with(const ArtSheetResult& objects,
                                                              std::span<const std::string> grid,
                                                              std::uint64_t width, std::uint64_t height,
                                                              std::uint64_t seed, CellRect rect) {
    // Both sides are at most the number of cells, so 32 pixels a cell stay far inside 64-bit coordinates.
    if (width == 0 || height == 0 || grid.size() % width != 0 || grid.size() / width != height) {
        return std::unexpected(fmt::format("{} cells for a {}\u00d7{} map", grid.size(), width, height));
    }
    // Written with subtractions because x + w could wrap around. The test of rect.x against the
    // width comes first and keeps width - rect.x from wrapping: on a map 20 wide, x = 18 with w =
    // 3 fails, as 3 > 2.
    if (rect.w == 0 || rect.h == 0 || rect.x > width || rect.w > width - rect.x || rect.y > height ||
        rect.h > height - rect.y) {
        return std::unexpected(fmt::format("cells {},{} {}\u00d7{} lie outside the {}\u00d7{} map", rect.x,
                                           rect.y, rect.w, rect.h, width, height));
    }
    if (!objects) return std::unexpected(fmt::format("remake objects atlas: {}", objects.error()));

    const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    const Grid cells = classify(grid, w, h);
    const auto x = static_cast<std::int64_t>(rect.x), y = static_cast<std::int64_t>(rect.y);
    const auto rw = static_cast<std::int64_t>(rect.w), rh = static_cast<std::int64_t>(rect.h);
    // For cells 5..7 of a map 20 wide this gives pixels 96..319: the 96 requested plus 64 on each
    // side. At the map's edge the margin shrinks, down to nothing for the whole map.
    const Region region{
        std::max(cell_px * x - margin, std::int64_t{0}), std::min(cell_px * (x + rw) + margin, cell_px * w),
        std::max(cell_px * y - margin, std::int64_t{0}), std::min(cell_px * (y + rh) + margin, cell_px * h)};
    Painter painter(cells, seed, region);

    // Returns pointers into the atlas, which must stay unchanged until the painting is done.
    const auto find = [&](std::string_view name) -> std::expected<const RgbaPicture*, std::string> {
        const auto it = objects->find(name);
        if (it == objects->end()) return std::unexpected(fmt::format("remake object `{}` missing", name));
        return &it->second;
    };
    const RgbaPicture* gate = nullptr;
    bool any_gate = false;
    // The gate picture is looked up only if a visited cell needs it. The sprites below are all
    // required, whether or not the map places them.
    painter.each_visited(
        [&](std::int64_t c, std::int64_t r) { any_gate = any_gate || cells.id(c, r) == Id::closed_gate; });
    if (any_gate) {
        auto found = find("gate");
        if (!found) return std::unexpected(found.error());
        gate = *found;
    }
    std::array<const RgbaPicture*, sprite_count> sprites{};
    for (std::size_t k = 0; k < sprite_count; ++k) {
        auto found = find(sprite_names[k]);
        if (!found) return std::unexpected(found.error());
        sprites[k] = *found;
    }

    // The order is also the order of layers: shadows lie on the ground, structures cover shadows,
    // and sprites cover both.
    painter.ground();
    painter.to_rgba();
    painter.wall_shadows();
    painter.structures(gate);
    painter.sprites(sprites);
    // A whole map's canvas is the picture itself.
    RgbaPicture& canvas = painter.canvas();
    // Without a margin the canvas is returned as it is. The move is needed because `canvas` is a
    // reference, which a plain return would copy.
    if (cell_px * x == region.x0 && cell_px * y == region.y0 && rect.w * cell_px == canvas.width &&
        rect.h * cell_px == canvas.height)
        return std::move(canvas);
    return crop_picture(painter.canvas(), static_cast<std::uint64_t>(cell_px * x - region.x0),
                        static_cast<std::uint64_t>(cell_px * y - region.y0), rect.w * cell_px,
                        rect.h * cell_px);
}

std::expected<std::optional<RgbaPicture>, std::string> remake_unit_sheet(std::string_view key) {
    return remake_unit_sheet_from(init_units_art(), key);
}

std::expected<std::optional<RgbaPicture>, std::string> remake_unit_sheet_from(const ArtSheetResult& units,
                                                                              std::string_view key) {
    if (!units) return std::unexpected(fmt::format("remake units atlas: {}", units.error()));
    const auto first = units->find(fmt::format("{}_0", key));
    const auto second = units->find(fmt::format("{}_1", key));
    // A key without both frames is no error: the caller gets an empty optional, unlike with an
    // atlas that failed to load.
    if (first == units->end() || second == units->end()) return std::nullopt;
    // First index the frame, second whether it is mirrored.
    const RgbaPicture frames[2][2] = {{first->second, mirror_picture(first->second)},
                                      {second->second, mirror_picture(second->second)}};
    RgbaPicture sheet(128, 192);
    for (std::int64_t row = 0; row < 6; ++row)
        for (std::int64_t column = 0; column < 4; ++column) {
            // Four columns by six rows of 32-pixel cells. Rows take the two frames in turn, and
            // the two middle columns show them mirrored.
            const bool mirrored = column == 1 || column == 2;
            blend_picture(sheet, frames[row % 2][mirrored ? 1 : 0], 32 * column, 32 * row);
        }
    return sheet;
}

}  // namespace kestrel::import::art
