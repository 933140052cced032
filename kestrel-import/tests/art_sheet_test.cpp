/*
 * Covers cutting an atlas picture into named sprites by a text list of rectangles, the built-in
 * object and unit sheets, and the lazy holder that loads a sheet once. Atlas tests use a generated
 * PNG whose pixels encode their own position, so a wrong rectangle shows up as wrong numbers. The
 * built-in sheets are compared with complete name sets, which catches extra sprites as well as
 * missing ones.
 */
#include "kestrel/import/art/sheet.hpp"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kestrel::import::art {
namespace {
namespace KESTREL_UNITY_ID {

// Pixel k gets the opaque value k, where k = y * w + x, so a cut sprite tells where it came from.
// The index must stay below 2^24 or it would run into the alpha byte; the largest sheet used here,
// 256 by 96, ends at 24575.
std::vector<std::uint8_t> sheet_png(std::uint64_t w, std::uint64_t h) {
    RgbaPicture picture(w, h);
    for (std::size_t k = 0; k < picture.pixels.size(); ++k)
        picture.pixels[k] = static_cast<std::uint32_t>(k) | 0xFF000000u;
    auto png = encode_rgba_png(picture);
    EXPECT_TRUE(png.has_value());
    return png.value_or(std::vector<std::uint8_t>{});
}

// Alpha is the top byte of a packed pixel, and one pixel that is not fully transparent is enough.
// The sprite needs at least one row, since the last is found as height - 1.
bool stands_on_bottom_row(const RgbaPicture& sprite) {
    for (std::uint64_t x = 0; x < sprite.width; ++x)
        if (sprite.at(x, sprite.height - 1) >> 24 != 0) return true;
    return false;
}

TEST(ArtSheet, BuiltInObjectsHoldTheMapSprites) {
    const ArtSheetResult& objects = init_objects_art();
    ASSERT_TRUE(objects.has_value()) << objects.error();
    struct Size {
        const char* name;
        std::uint64_t w, h;
    };
    const Size sizes[] = {
        {"tree0", 16, 20},       {"tree1", 16, 20},      {"broadleaf", 18, 18},   {"peak_big0", 26, 22},
        {"peak_big1", 26, 22},   {"peak_big2", 26, 22},  {"peak_small0", 18, 15}, {"peak_small1", 18, 15},
        {"peak_small2", 18, 15}, {"house_blue", 22, 20}, {"house_red", 22, 20},   {"house_brown", 22, 20},
        {"field", 14, 9},        {"tent", 24, 22},       {"gatehouse", 28, 26},   {"granary", 24, 20},
        {"treasury", 24, 20},    {"gate", 22, 22},
    };
    std::set<std::string> expected;
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.name);
        expected.insert(s.name);
        const auto sprite = objects->find(s.name);
        ASSERT_NE(sprite, objects->end());
        EXPECT_EQ(sprite->second.width, s.w);
        EXPECT_EQ(sprite->second.height, s.h);
        // The painter anchors sprites at their bottom centre.
        EXPECT_TRUE(stands_on_bottom_row(sprite->second));
    }
    std::set<std::string> names;
    for (const auto& [name, sprite] : *objects)
        names.insert(name);
    // The loop above finds missing or wrongly sized sprites; comparing the whole sets also refuses
    // a sprite that the table does not list.
    EXPECT_EQ(names, expected);
}

TEST(ArtSheet, BuiltInUnitsHoldTwoFramesOfEveryKindAndSide) {
    const ArtSheetResult& units = init_units_art();
    ASSERT_TRUE(units.has_value()) << units.error();
    std::vector<std::string> kinds(remake_unit_kinds.begin(), remake_unit_kinds.end());
    for (const OfficerIcon& icon : officer_icons)
        kinds.emplace_back(icon.sprite_key);
    std::set<std::string> expected;
    // Names are kind, side and frame joined by underscores, such as archer_enemy_1. A new unit
    // kind, officer icon or side therefore needs both of its frames in the atlas before this
    // passes.
    for (const std::string& kind : kinds)
        for (std::string_view side : remake_unit_sides)
            for (int frame = 0; frame < 2; ++frame)
                expected.insert(fmt::format("{}_{}_{}", kind, side, frame));
    std::set<std::string> names;
    for (const auto& [name, sprite] : *units) {
        SCOPED_TRACE(name);
        names.insert(name);
        EXPECT_EQ(sprite.width, 32u);
        EXPECT_EQ(sprite.height, 32u);
        EXPECT_TRUE(std::any_of(sprite.pixels.begin(), sprite.pixels.end(), [](std::uint32_t p) {
            return p >> 24;
        })) << "an empty frame";
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(units->at("archer_enemy_1"), units->at("archer_enemy_1"));
    // The two sides must differ in their pixels, not only in their names.
    EXPECT_NE(units->at("archer_player_0"), units->at("archer_enemy_0"));
}

TEST(ArtSheet, CutsTheAtlasRectanglesAndSkipsCommentsAndBlankLines) {
    const auto png = sheet_png(8, 4);
    // Fields may be separated by blanks or tabs, a line may end in a carriage return, and the last
    // line needs no line end. Only two names remain, since the second a replaces the first: its
    // pixel is 3 * 8 + 7 = 31.
    auto sheet = load_art_sheet(png,
                                "# name x y w h\n"
                                "  \t \n"
                                "   # indented comment\n"
                                "a 1 1 2 3\r\n"
                                "b\t0 0 1 1\n"
                                "a 7 3 1 1");  // a name given twice keeps the later rectangle
    ASSERT_TRUE(sheet.has_value()) << sheet.error();
    ASSERT_EQ(sheet->size(), 2u);
    EXPECT_EQ(sheet->at("a").pixels, std::vector<std::uint32_t>{31 | 0xFF000000u});
    EXPECT_EQ(sheet->at("b").pixels, std::vector<std::uint32_t>{0xFF000000u});
    auto two = load_art_sheet(png, "c 1 1 2 2\n");
    ASSERT_TRUE(two.has_value()) << two.error();
    // Rows are 8 pixels wide, so the square at 1,1 takes 9 and 10, then 17 and 18 from the row
    // below.
    EXPECT_EQ(two->at("c").pixels, (std::vector<std::uint32_t>{9 | 0xFF000000u, 10 | 0xFF000000u,
                                                               17 | 0xFF000000u, 18 | 0xFF000000u}));
}

TEST(ArtSheet, ReportsTheFirstBadAtlasLine) {
    const auto png = sheet_png(256, 96);
    struct Case {
        std::string atlas;
        std::string text;
    };
    // A line needs exactly five fields, and the message quotes it without surrounding blanks. A
    // bad number is quoted by itself. On the 256 by 96 atlas 250 + 16 = 266 and 80 + 20 = 100 run
    // over the edge. Reading stops at the first bad line, so the line worse is not reported.
    const Case cases[] = {
        {"tree0 0 0 16\n", "bad atlas line `tree0 0 0 16`"},
        {"  tree0 0 0 16 20 extra  \n", "bad atlas line `tree0 0 0 16 20 extra`"},
        {"tree0 0 0 16 x\n", "`x`: invalid digit in an unsigned number"},
        {"tree0 0 -1 16 20\n", "`-1`: invalid digit in an unsigned number"},
        {"tree0 99999999999 0 16 20\n", "`99999999999`: number too large to fit in target type"},
        {"tree0 250 0 16 20\n", "`tree0` lies outside the atlas"},
        {"tree0 0 80 16 20\n", "`tree0` lies outside the atlas"},
        {"tree0 4294967295 0 2 2\n", "`tree0` lies outside the atlas"},  // no wrap past 2^32
        {"ok 0 0 1 1\nbad 0 0\nworse\n", "bad atlas line `bad 0 0`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atlas);
        auto sheet = load_art_sheet(png, c.atlas);
        ASSERT_FALSE(sheet.has_value());
        EXPECT_EQ(sheet.error(), c.text);
    }
    // The line list is valid here, so the error can only come from the picture bytes, and it is
    // passed on unchanged.
    auto broken = load_art_sheet(std::vector<std::uint8_t>{1, 2, 3}, "a 0 0 1 1\n");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), "PNG: no PNG signature");
}

TEST(ArtSheet, ConcurrentFirstUsersShareOneLoad) {
    // Atomic because the loader runs on whichever thread asks first, and a faulty holder could run
    // it on both at once.
    std::atomic<int> loads = 0;
    const LazyArtSheet sheet([&loads] {
        ++loads;
        // Long enough that the second thread arrives while the first is still loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return load_art_sheet(sheet_png(4, 4), "a 0 0 2 2\n");
    });
    const ArtSheetResult* seen[2] = {};
    std::thread first([&] { seen[0] = &sheet.get(); });
    std::thread second([&] { seen[1] = &sheet.get(); });
    // Both threads must be joined before seen and loads are read. Joining makes their writes
    // visible here and ends their use of the captured locals.
    first.join();
    second.join();
    EXPECT_EQ(loads, 1);
    // Equal addresses show that both threads got the one stored result and not equal copies.
    EXPECT_EQ(seen[0], seen[1]);
    ASSERT_TRUE(seen[0]->has_value());
    EXPECT_EQ(seen[0]->value().at("a").width, 2u);

    // A failed load stays failed: the loader is never asked again.
    std::atomic<int> failures = 0;
    const LazyArtSheet broken([&failures] {
        ++failures;
        return ArtSheetResult(std::unexpected("no sheet"));
    });
    EXPECT_EQ(broken.get().error(), "no sheet");
    EXPECT_EQ(broken.get().error(), "no sheet");
    EXPECT_EQ(failures, 1);
    // The built-in sheets answer the same stored object every time.
    EXPECT_EQ(&init_objects_art(), &init_objects_art());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::art
