/*
 * Checks the painter that turns a grid of cell ids into a picture at 32 pixels per cell, and the
 * maker of unit sheets. The map tests build small grids from letter rows, paint them through the
 * paint helpers and probe single pixels at coordinates local to the painted rectangle. Ground
 * shades vary with the seed, so those probes accept a set of colours, while lines, rails and posts
 * are compared exactly. Sprite placement, the vote on ground classes, missing sprites and the sine
 * are also tested directly, without going through a whole painting.
 */
#include "kestrel/import/art/remake.hpp"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art/remake_map.hpp"
#include "art/sine.hpp"
#include "kestrel/import/install/folder.hpp"
#include "support/remake_maps.hpp"

namespace kestrel::import::art {
namespace {
namespace KESTREL_UNITY_ID {

using testing::remake_cells;

// A failure is recorded but does not stop the test, because the fatal assertions cannot be used in
// a function that returns a value; the caller then gets an empty picture. The text after the
// expectation is evaluated only when it fails, so error() is read only when there is an error.
RgbaPicture paint(const std::vector<std::string>& cells, std::uint64_t w, std::uint64_t h, std::uint64_t seed,
                  CellRect rect) {
    auto picture = paint_remake_map(cells, w, h, seed, rect);
    EXPECT_TRUE(picture.has_value()) << picture.error();
    return picture.value_or(RgbaPicture{});
}

RgbaPicture paint_whole(const std::vector<std::string>& cells, std::uint64_t w, std::uint64_t h,
                        std::uint64_t seed) {
    return paint(cells, w, h, seed, {0, 0, w, h});
}

std::uint32_t pixel(const RgbaPicture& p, std::uint64_t x, std::uint64_t y) {
    return p.at(x, y);
}

TEST(RemakeMap, RefusesBadGridsAndRectangles) {
    const std::vector<std::string> twelve(12, "plain"), sixteen(16, "plain");
    struct Case {
        const std::vector<std::string>* cells;
        std::uint64_t w, h;
        CellRect rect;
        std::string text;
    };
    // The cell count must equal w * h with both sides above zero: 12 cells do not fill 4 * 4, and
    // a zero side is refused with the same message. The rectangle must hold at least one cell and
    // end inside the map, so 3 + 2 = 5 is too far on a width of 4. In the last case 2 + (2^64 - 1)
    // wraps to 1, which would look like a valid end if the sum were compared directly.
    const Case cases[] = {
        {&twelve, 4, 4, {0, 0, 1, 1}, "12 cells for a 4\u00d74 map"},
        {&sixteen, 0, 4, {0, 0, 1, 1}, "16 cells for a 0\u00d74 map"},
        {&sixteen, 16, 0, {0, 0, 1, 1}, "16 cells for a 16\u00d70 map"},
        {&sixteen, 4, 4, {3, 0, 2, 1}, "cells 3,0 2\u00d71 lie outside the 4\u00d74 map"},
        {&sixteen, 4, 4, {0, 0, 0, 1}, "cells 0,0 0\u00d71 lie outside the 4\u00d74 map"},
        {&sixteen, 4, 4, {1, 1, 1, 0}, "cells 1,1 1\u00d70 lie outside the 4\u00d74 map"},
        {&sixteen, 4, 4, {0, 4, 1, 1}, "cells 0,4 1\u00d71 lie outside the 4\u00d74 map"},
        // A width that would wrap x + w past 2^64 is still outside.
        {&sixteen,
         4,
         4,
         {2, 0, ~std::uint64_t{0}, 1},
         "cells 2,0 18446744073709551615\u00d71 lie outside the 4\u00d74 map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto picture = paint_remake_map(*c.cells, c.w, c.h, 1, c.rect);
        ASSERT_FALSE(picture.has_value());
        EXPECT_EQ(picture.error(), c.text);
    }
}

TEST(RemakeMap, CellClassesFollowTheirIdsWallsAndTheVote) {
    struct Case {
        const char* name;
        std::uint64_t w;
        std::vector<std::string_view> rows;
        std::size_t cell;  // index into the grid
        std::uint8_t expected;
    };
    // Walls and closed gates are castle ground, class 6, and so is plain with one of them on both
    // opposite sides; the map edge does not stand in for a wall. Other ids without ground of their
    // own take a vote among the cells around them. Castle ground wins outright when near enough:
    // two cells away for a house, but only next to it for a fence. Otherwise the commonest class
    // wins, and in a tie the lower number does, so one grass (1) and one forest (2) give 1.
    const Case cases[] = {
        {"plain between walls left and right", 3, {"WpW"}, 1, 6},
        {"plain between a wall and a closed gate above and below", 1, {"W", "p", "G"}, 1, 6},
        {"plain at the right edge beside a wall", 2, {"Wp"}, 1, 0},
        {"plain with a wall on one side only", 3, {"Wpp"}, 1, 0},
        {"wall among grass", 3, {"ggg", "gWg", "ggg"}, 4, 6},
        {"closed gate among forest", 3, {"fff", "fGf", "fff"}, 4, 6},
        {"house among plain with castle two cells away",
         5,
         {"ppppC", "ppppp", "pphpp", "ppppp", "ppppp"},
         12,
         6},
        {"village in the same spot takes the majority",
         5,
         {"ppppC", "ppppp", "ppvpp", "ppppp", "ppppp"},
         12,
         0},
        {"fence stops at the first ring", 5, {"ppppC", "ppppp", "ppFpp", "ppppp", "ppppp"}, 12, 0},
        {"castle next to a fence wins", 3, {"pCp", "pFp", "ppp"}, 4, 6},
        {"the lower class wins a tie", 3, {"gaf"}, 1, 1},
        {"majority of the first ring", 3, {"wwg", "wag", "www"}, 4, 3},
        {"unknown id far from any ground", 9, {"gddddd?dd"}, 6, 0},
        {"unknown id three cells from grass", 9, {"gdd?ddddd"}, 3, 1},
        {"rivers count nothing in the vote", 3, {"rrr", "r?r", "rrm"}, 4, 5},
        {"a plain between walls votes as plain", 3, {"WpW", "dhd", "ddd"}, 4, 0},
        {"bridge is water", 3, {"rbr"}, 1, 7},
        {"gate is voted", 3, {"ccc", "cac", "ccc"}, 4, 4},
    };
    // The unknown id cases bracket how far the search goes: grass three cells away still decides
    // the class, while grass six cells away does not, and the cell falls back to class 0. Where a
    // plain between two walls is a neighbour, it votes by its id as 0 although its own class is 6,
    // so the house below it gets 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = remake_cells(c.rows);
        // The height follows from the row list, so a case needs only its width: 25 cells at width
        // 5 make 5 rows.
        const auto h = static_cast<std::int64_t>(cells.size() / c.w);
        const auto classes = remake_cell_classes(cells, static_cast<std::int64_t>(c.w), h);
        ASSERT_EQ(classes.size(), cells.size());
        // Widened to int so that a failure prints the classes as plain numbers instead of
        // characters.
        EXPECT_EQ(int{classes[c.cell]}, int{c.expected});
    }
}

// A cell must look the same whichever rectangle it is painted in. Sprites, shadows and shores that
// reach in from neighbours outside the rectangle therefore have to be taken into account, and
// random choices may depend on the seed and the cell's place on the map but not on the painting
// order or the rectangle's origin.
TEST(RemakeMap, EveryRectangleEqualsTheCropOfTheWholeMap) {
    struct Grid {
        std::vector<std::string> cells;
        std::uint64_t w, h;
    };
    const Grid grids[] = {
        {testing::random_remake_cells(9, 7, 5), 9, 7},
        {testing::fixed_remake_maps()[0].cells, 10, 8},
    };
    for (const Grid& grid : grids) {
        // Zero and the largest 64-bit value are tried beside a real map seed, so that mixing the
        // seed with cell coordinates is also exercised at both ends of its range.
        for (std::uint64_t seed : {std::uint64_t{0}, remake_map_seed(3), ~std::uint64_t{0}}) {
            SCOPED_TRACE(::testing::Message() << grid.w << "x" << grid.h << " seed " << seed);
            const RgbaPicture whole = paint_whole(grid.cells, grid.w, grid.h, seed);
            ASSERT_EQ(whole.width, grid.w * 32);
            ASSERT_EQ(whole.height, grid.h * 32);
            // The third rectangle ends exactly at the lower right corner of the map: on the 9 by 7
            // grid it starts at 6,5 and spans 3 by 2 cells.
            std::vector<CellRect> rects = {
                {0, 0, 2, 3}, {3, 2, 4, 1}, {grid.w - 3, grid.h - 2, 3, 2}, {1, 1, 1, 5}};
            // Single cells are the hardest rectangles, since whatever comes from a neighbour then
            // comes from outside. The 9 by 7 grid adds 63 of them to the 4 above.
            for (std::uint64_t y = 0; y < grid.h; ++y)
                for (std::uint64_t x = 0; x < grid.w; ++x)
                    rects.push_back({x, y, 1, 1});
            for (const CellRect& r : rects) {
                SCOPED_TRACE(::testing::Message()
                             << "cells " << r.x << "," << r.y << " " << r.w << "x" << r.h);
                const RgbaPicture part = paint(grid.cells, grid.w, grid.h, seed, r);
                // Rectangles count cells and crops count pixels, hence the factor 32. Comparing
                // inside ASSERT_TRUE keeps a failure from printing two whole pictures.
                ASSERT_TRUE(part == crop_picture(whole, r.x * 32, r.y * 32, r.w * 32, r.h * 32));
            }
        }
    }
}

// Any change to a painted pixel of these maps changes the digest, so a deliberate change to the
// painting needs new lines in the data file as well.
TEST(RemakeMap, PinnedDigestsOfTheFixedMaps) {
    std::map<std::string, std::string> pinned;
    std::ifstream in(std::string(KESTREL_TEST_DATA) + "/remake_digests.txt");
    // The file holds pairs of a map name and its digest separated by white space, so a name cannot
    // contain a space.
    for (std::string name, digest; in >> name >> digest;)
        pinned[name] = digest;
    for (const testing::RemakeMap& map : testing::fixed_remake_maps()) {
        SCOPED_TRACE(map.name);
        const RgbaPicture picture = paint_whole(map.cells, map.width, map.height, map.seed);
        // A name absent from the file makes operator[] insert an empty string, which never equals
        // a digest, so a new map without a pinned line fails instead of being skipped.
        EXPECT_EQ(install::sha256_hex(picture_bytes(picture)), pinned[map.name]);
    }
}

// Despite the name this is exact membership: the packed colour, alpha included, must equal one of
// the listed values.
bool is_shade_of(std::uint32_t p, const std::vector<std::uint32_t>& colours) {
    return std::find(colours.begin(), colours.end(), p) != colours.end();
}

TEST(RemakeMap, CastleGroundBetweenWallsHasMortar) {
    const std::uint32_t mortar = rgba(92, 86, 72);
    struct Case {
        const char* name;
        std::uint64_t w;
        std::vector<std::string_view> rows;
        std::uint64_t column, row;
        bool castle;
    };
    const Case cases[] = {
        {"walls left and right", 3, {"ppp", "WpW", "ppp"}, 1, 1, true},
        {"walls above and below", 3, {"pWp", "ppp", "pWp"}, 1, 1, true},
        {"plain at the right edge", 2, {"pp", "Wp", "pp"}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = remake_cells(c.rows);
        const RgbaPicture cell = paint(cells, c.w, cells.size() / c.w, 9, {c.column, c.row, 1, 1});
        // Rows 8 and 16 of the cell's middle are mortar lines when it is castle ground.
        std::size_t mortar_pixels = 0;
        // A column counts once, and only if both rows hold mortar there, so 16 means that both
        // lines run unbroken across columns 8 to 23.
        for (std::uint64_t x = 8; x < 24; ++x)
            mortar_pixels += pixel(cell, x, 8) == mortar && pixel(cell, x, 16) == mortar;
        EXPECT_EQ(mortar_pixels == 16, c.castle);
        // Ground that is not castle must also show one of the four plain shades on row 12, so that
        // missing mortar alone does not pass.
        if (!c.castle) {
            const std::vector<std::uint32_t> plain = {rgba(95, 154, 50), rgba(116, 178, 60),
                                                      rgba(134, 194, 70), rgba(162, 214, 92)};
            for (std::uint64_t x = 8; x < 24; ++x)
                EXPECT_TRUE(is_shade_of(pixel(cell, x, 12), plain)) << x;
        }
    }
}

TEST(RemakeMap, WaterShoresGlintsAndBridges) {
    // These three colours must not appear anywhere on a map without river or bridge. That is what
    // lets the later probes take the first of them as proof of a shore.
    const std::set<std::uint32_t> water_only = {rgba(36, 72, 138), rgba(200, 180, 122), rgba(168, 208, 244)};
    const auto dry = remake_cells({"pgfw", "cmCh", "pgfv"});
    for (std::uint32_t p : paint_whole(dry, 4, 3, 5).pixels)
        ASSERT_FALSE(water_only.contains(p)) << std::hex << p;

    // A bridge across a river running left to right, with banks above and below: the deck runs vertically,
    // and the river beside the deck is water ground with its shore.
    const auto river = remake_cells({"ppp", "rbr", "ppp"});
    // Painting only cell 1,1 makes the pixel coordinates below run from 0 to 31 within the bridge
    // cell.
    const RgbaPicture bridge = paint(river, 3, 3, 5, {1, 1, 1, 1});
    EXPECT_EQ(pixel(bridge, 10, 3), rgba(120, 84, 48));  // deck
    EXPECT_EQ(pixel(bridge, 10, 2), rgba(84, 56, 30));   // a plank line
    EXPECT_EQ(pixel(bridge, 4, 10), rgba(60, 40, 22));   // rail
    // The rails mirror each other: columns 4 and 27 are equally far from the cell's sides, as 4 +
    // 27 = 31. Columns 1 and 30, probed below, lie outside them and so show the river.
    EXPECT_EQ(pixel(bridge, 27, 10), rgba(60, 40, 22));
    const std::vector<std::uint32_t> water = {rgba(44, 92, 174),   rgba(58, 112, 196),  rgba(76, 134, 214),
                                              rgba(124, 176, 236), rgba(168, 208, 244), rgba(36, 72, 138)};
    EXPECT_TRUE(is_shade_of(pixel(bridge, 1, 16), water));
    EXPECT_TRUE(is_shade_of(pixel(bridge, 30, 16), water));
    // The whole river cell beside it is water with a shore where it meets the banks.
    const RgbaPicture left = paint(river, 3, 3, 5, {0, 1, 1, 1});
    // The top row touches the bank above, so its first pixel has the shore colour.
    EXPECT_EQ(pixel(left, 0, 0), rgba(36, 72, 138));
    // A bridge with banks left and right runs horizontally.
    const RgbaPicture across = paint(remake_cells({"rrr", "pbp", "rrr"}), 3, 3, 5, {1, 1, 1, 1});
    // Same probes as for the vertical deck with x and y swapped: deck at 3,10 instead of 10,3 and
    // rail at 10,4 instead of 4,10.
    EXPECT_EQ(pixel(across, 3, 10), rgba(120, 84, 48));
    EXPECT_EQ(pixel(across, 10, 4), rgba(60, 40, 22));
}

TEST(RemakeMap, FencesJoinTheirNeighbours) {
    const std::uint32_t post = rgba(84, 56, 30), cap = rgba(170, 130, 80), rail = rgba(110, 76, 40),
                        top_rail = rgba(150, 106, 60);
    struct Case {
        const char* name;
        std::vector<std::string_view> rows;
        std::vector<std::pair<int, int>> posts;  // cell pixels of the posts' lower right columns
        std::vector<std::pair<int, int>> rails, no_rails;
    };
    // A fence runs left to right unless its neighbours pull it the other way; walls above and
    // below turn it upright. The no_rails points lie where the other direction would have put its
    // rails, so a fence drawn both ways fails.
    const Case cases[] = {
        {"no neighbour: horizontal with three posts",
         {"ppp", "pFp", "ppp"},
         {{16, 18}, {24, 18}, {8, 18}},  // in drawing order
         {{2, 18}, {30, 18}},
         {{16, 4}, {16, 30}}},
        {"between walls above and below: vertical",
         {"pWp", "pFp", "pWp"},
         {{16, 18}, {16, 26}, {16, 10}},
         {{16, 2}, {16, 30}},
         {{3, 18}, {29, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaPicture cell = paint(remake_cells(c.rows), 3, 3, 2, {1, 1, 1, 1});
        // The listed point is the foot of the post's right column. For 16,18 the post must cover
        // 16,12 and 15,18, which checks its height and its second column.
        for (const auto& [x, y] : c.posts) {
            SCOPED_TRACE(::testing::Message() << "post " << x << "," << y);
            EXPECT_EQ(pixel(cell, x, y - 6), post);
            EXPECT_EQ(pixel(cell, x - 1, y), post);
        }
        // The last post drawn keeps its light cap.
        const auto [last_x, last_y] = c.posts.back();
        // Only the last post is tested for its cap, as later drawing may cover the earlier ones.
        // For the horizontal fence that is 8,18, with the cap at 7,11. The posts must therefore
        // stay listed in drawing order.
        EXPECT_EQ(pixel(cell, last_x - 1, last_y - 7), cap);
        for (const auto& [x, y] : c.rails) {
            SCOPED_TRACE(::testing::Message() << "rail " << x << "," << y);
            // The direction is read from the first two posts: 16,18 and 24,18 share a row, while
            // 16,18 and 16,26 do not. Only a horizontal fence is checked for the second rail three
            // rows higher, at row 15.
            const bool horizontal = c.posts[0].second == c.posts[1].second;
            EXPECT_EQ(pixel(cell, x, y), rail);
            if (horizontal) {
                EXPECT_EQ(pixel(cell, x, y - 3), top_rail);
            }
        }
        for (const auto& [x, y] : c.no_rails) {
            EXPECT_NE(pixel(cell, x, y), rail);
        }
    }
}

TEST(RemakeMap, WallsShowTheirFaceOnlyAboveOpenGround) {
    const std::vector<std::uint32_t> walkway = {rgba(186, 176, 150), rgba(160, 150, 126)};
    const std::vector<std::uint32_t> face = {rgba(150, 132, 104), rgba(110, 96, 78)};
    // A wall on the bottom row: its lower half is walkway, and nothing lies below to shade.
    const RgbaPicture bottom = paint(remake_cells({"ppp", "WWW"}), 3, 2, 4, {1, 1, 1, 1});
    // A wall above plain: face from row 18, a dark top line, and a shadow on the cell below.
    const auto open_cells = remake_cells({"WWW", "ppp"});
    const RgbaPicture open = paint(open_cells, 3, 2, 4, {1, 0, 1, 1});
    // The two edge columns are left out. Row 25 tells the two kinds of wall apart: walkway when
    // the wall stands on the bottom row, face when open ground lies below it.
    for (std::uint64_t x = 1; x < 31; ++x) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(is_shade_of(pixel(bottom, x, 25), walkway));
        EXPECT_TRUE(is_shade_of(pixel(open, x, 25), face));
        EXPECT_EQ(pixel(open, x, 18), rgba(70, 60, 48));
    }
    // Battlements on the top rows where nothing is above.
    EXPECT_EQ(pixel(open, 1, 0), rgba(214, 206, 182));
    EXPECT_EQ(pixel(open, 5, 0), rgba(120, 110, 92));
    // Below the wall, the first four rows of the plain ground are darkened, most at the top.
    const RgbaPicture below = paint(open_cells, 3, 2, 4, {1, 1, 1, 1});
    const std::vector<std::uint32_t> plain = {rgba(95, 154, 50), rgba(116, 178, 60), rgba(134, 194, 70),
                                              rgba(162, 214, 92)};
    // Black shadow strength by pixel row, falling by 15 a row and gone on the fifth. On the top
    // row alpha 70 turns the plain shade 95,154,50 into 68,111,36, since each channel is
    // multiplied by 185 / 255 and cut.
    const std::uint32_t alphas[] = {70, 55, 40, 25, 0};
    for (std::uint64_t row = 0; row < 5; ++row) {
        std::vector<std::uint32_t> shaded;
        for (std::uint32_t p : plain)
            shaded.push_back(alpha_over(rgba(0, 0, 0, alphas[row]), p));
        // All 32 columns are shaded, because the wall row above spans the full width of the map.
        for (std::uint64_t x = 0; x < 32; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << row);
            EXPECT_TRUE(is_shade_of(pixel(below, x, row), shaded));
        }
    }
}

TEST(RemakeMap, CellSpritesComeFromTheCellsOwnSequence) {
    std::set<std::size_t> tree_counts;
    for (std::int64_t row = 0; row < 8; ++row)
        for (std::int64_t column = 0; column < 8; ++column) {
            SCOPED_TRACE(::testing::Message() << column << "," << row);
            const auto trees = remake_cell_sprites("forest", 77, column, row);
            // Asking twice must give the same places, so the random sequence has to start afresh
            // from the seed and the cell on each call, with no state carried over.
            EXPECT_EQ(trees, remake_cell_sprites("forest", 77, column, row));
            EXPECT_LE(trees.size(), 9u);
            tree_counts.insert(trees.size());
            // Sub-orders start at 1 and rise strictly, so a slot is used at most once; a gap in
            // them is a slot left without a tree.
            std::uint64_t last = 0;
            for (const RemakeSpritePlace& t : trees) {
                EXPECT_TRUE(t.sprite == "tree0" || t.sprite == "tree1" || t.sprite == "broadleaf")
                    << t.sprite;
                EXPECT_GT(t.sub_order, last);
                EXPECT_LE(t.sub_order, 9u);
                last = t.sub_order;
                // The sub-order names a slot in a 3 by 3 grid spaced 11 pixels apart from 2.
                // Sub-order 6 is column 5 % 3 = 2 and row 5 / 3 = 1, so its base is 24,13 and the
                // tree lies at x 24 to 30 and y 13 to 18. The last slot reaches 30,29 at most,
                // still inside the cell.
                const std::int64_t base_x = 2 + 11 * static_cast<std::int64_t>((t.sub_order - 1) % 3);
                const std::int64_t base_y = 2 + 11 * static_cast<std::int64_t>((t.sub_order - 1) / 3);
                EXPECT_GE(t.x, base_x);
                EXPECT_LT(t.x, base_x + 7);
                EXPECT_GE(t.y, base_y);
                EXPECT_LT(t.y, base_y + 6);
            }
            const auto peaks = remake_cell_sprites("mountain", 77, column, row);
            // A mountain has at least its big peak, which comes first in the list; a second peak
            // is optional, and when there is one its foot is on row 30. The fatal assertion guards
            // the reads of peaks[0].
            ASSERT_GE(peaks.size(), 1u);
            EXPECT_TRUE(peaks[0].sprite.starts_with("peak_big"));
            EXPECT_GE(peaks[0].x, 13);
            EXPECT_LT(peaks[0].x, 20);
            if (peaks.size() == 2) {
                EXPECT_EQ(peaks[1].y, 30);
            }
            const auto house = remake_cell_sprites("house", 77, column, row);
            ASSERT_EQ(house.size(), 1u);
            EXPECT_TRUE(house[0].sprite.starts_with("house_"));
        }
    // The 64 cells must show at least three different tree counts, which a constant or a two-way
    // choice could not give.
    EXPECT_GT(tree_counts.size(), 2u) << "the forests all look alike";
    EXPECT_NE(remake_cell_sprites("forest", 77, 0, 0), remake_cell_sprites("forest", 78, 0, 0));

    struct Fixed {
        const char* id;
        std::vector<RemakeSpritePlace> places;
    };
    // The numbers are x, y and sub-order. In the village the field at y 30 precedes the house at y
    // 18, so the sub-order does not follow y. A closed gate lists no sprites here although
    // painting one needs the gate object, as the missing object test shows.
    const Fixed fixed[] = {
        {"village", {{"field", 9, 30, 1}, {"house_brown", 13, 18, 2}, {"house_red", 21, 30, 3}}},
        {"fort", {{"gatehouse", 16, 29, 1}}},
        {"barracks", {{"tent", 16, 27, 1}}},
        {"granary", {{"granary", 16, 27, 1}}},
        {"treasury", {{"treasury", 16, 27, 1}}},
        {"plain", {}},
        {"closed_gate", {}},
        {"swamp", {}},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.id);
        EXPECT_EQ(remake_cell_sprites(f.id, 5, 3, 4), f.places);
    }
}

TEST(RemakeMap, MissingObjectsFailThePainting) {
    const ArtSheetResult& built_in = init_objects_art();
    ASSERT_TRUE(built_in.has_value()) << built_in.error();
    // Works on a copy of the built-in sheet, because that one is shared by the other tests and
    // must keep its sprites.
    const auto without = [&](std::string_view name) {
        ArtSheet sheet = *built_in;
        sheet.erase(std::string(name));
        return ArtSheetResult(std::move(sheet));
    };
    const auto plain = remake_cells({"pp", "pp"});
    const auto gated = remake_cells({"WG", "pp"});
    struct Case {
        const char* name;
        ArtSheetResult sheet;
        const std::vector<std::string>* cells;
        std::string error;  // empty: paints
    };
    // Objects are required up front even if the map would not use them, so a plain map fails
    // without the field. The gate is the exception: it is looked up only when the map has a closed
    // gate. An error from loading the sheet is passed on with a prefix.
    const Case cases[] = {
        {"no field, no village", without("field"), &plain, "remake object `field` missing"},
        {"no tree0", without("tree0"), &plain, "remake object `tree0` missing"},
        {"no gate, no closed gate", without("gate"), &plain, ""},
        {"no gate beside a closed gate", without("gate"), &gated, "remake object `gate` missing"},
        {"a failed sheet", ArtSheetResult(std::unexpected("PNG: no PNG signature")), &plain,
         "remake objects atlas: PNG: no PNG signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = paint_remake_map_with(c.sheet, *c.cells, 2, 2, 1, {0, 0, 2, 2});
        if (c.error.empty()) {
            EXPECT_TRUE(picture.has_value()) << picture.error();
        } else {
            ASSERT_FALSE(picture.has_value());
            EXPECT_EQ(picture.error(), c.error);
        }
    }
}

TEST(RemakeUnits, SheetAlternatesFramesAndMirrorsTheMiddleColumns) {
    const ArtSheetResult& units = init_units_art();
    ASSERT_TRUE(units.has_value()) << units.error();
    for (const char* key : {"archer_enemy", "officer_eiren_chariot_player", "status_confused_ally"}) {
        SCOPED_TRACE(key);
        auto sheet = remake_unit_sheet(key);
        ASSERT_TRUE(sheet.has_value()) << sheet.error();
        // Two layers are unwrapped here: the outer one fails when the sheet itself could not be
        // loaded, the inner one is empty when the unit has no complete pair of frames.
        ASSERT_TRUE(sheet->has_value());
        const RgbaPicture& s = **sheet;
        ASSERT_EQ(s.width, 128u);
        ASSERT_EQ(s.height, 192u);
        const RgbaPicture& f0 = units->at(std::string(key) + "_0");
        const RgbaPicture& f1 = units->at(std::string(key) + "_1");
        // Four columns by six rows of 32 pixel frames give the 128 by 192 sheet. Even rows show
        // frame 0 and odd rows frame 1, and columns 1 and 2 are flipped left to right.
        for (std::uint64_t row = 0; row < 6; ++row)
            for (std::uint64_t column = 0; column < 4; ++column) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
                const RgbaPicture& frame = row % 2 == 0 ? f0 : f1;
                const RgbaPicture expected = column == 1 || column == 2 ? mirror_picture(frame) : frame;
                EXPECT_TRUE(crop_picture(s, 32 * column, 32 * row, 32, 32) == expected);
            }
    }

    ArtSheet half;
    half.emplace("lonely_player_0", RgbaPicture(32, 32));
    struct Case {
        const char* name;
        ArtSheetResult sheet;
        const char* key;
        bool made;
        std::string error;
    };
    // A unit with one frame or none is not an error but yields no picture; only a failed sheet
    // gives an error. The made flag is not read for the error case.
    const Case cases[] = {
        {"only a first frame", ArtSheetResult(half), "lonely_player", false, ""},
        {"no frames", *units, "nobody_player", false, ""},
        {"a failed sheet", ArtSheetResult(std::unexpected("bad atlas line `x`")), "archer_enemy", false,
         "remake units atlas: bad atlas line `x`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = remake_unit_sheet_from(c.sheet, c.key);
        if (!c.error.empty()) {
            ASSERT_FALSE(sheet.has_value());
            EXPECT_EQ(sheet.error(), c.error);
        } else {
            ASSERT_TRUE(sheet.has_value()) << sheet.error();
            EXPECT_EQ(sheet->has_value(), c.made);
        }
    }
}

TEST(RemakeSine, MatchesTheLibrarySineClosely) {
    // The step of 0.37 is no simple fraction of the period, so about 21,600 samples fall at ever
    // different phases, on both sides of zero and far beyond the first turn.
    for (double x = -2000.0; x < 6000.0; x += 0.37) {
        SCOPED_TRACE(x);
        ASSERT_NEAR(remake_sine(x), std::sin(x), 1e-12);
    }
    // Near zero, at the peak, at the half turn and at 100 a tighter bound holds; for 1e-9 it
    // amounts to a millionth of the result.
    for (double x : {0.0, 1e-9, -1e-9, 1.5707963267948966, 3.141592653589793, 100.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(remake_sine(x), std::sin(x), 1e-15);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::art
