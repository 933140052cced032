/*
 * Paints backgrounds from their names alone and checks that they cover the screen, differ from one
 * another and repeat exactly. The last test covers the colour shift along a ramp, which works on
 * palette indices and not on mixed colours.
 */
#include <gtest/gtest.h>

#include "media.hpp"

namespace kestrel::media {
namespace {

// One name of each kind of scene, and names that call for extras (a bridge, boats, a library, night,
// a fire).
const char* const kNames[] = {"field",
                              "forest_path",
                              "night",
                              "holm_hall",
                              "palace",
                              "town",
                              "night_camp",
                              "village",
                              "korven_keep",
                              "river_bridge",
                              "arken_harbor",
                              "telheim_library",
                              "mountain",
                              "elm_gorge_night",
                              "map_edelmar",
                              "holm_hall_night",
                              "bran_ford_burning",
                              "night_camp_burning",
                              "korven_altar_room",
                              "shadow_peak_flame",
                              "holm_courtyard_smoke"};

TEST(Scenes, EveryBackgroundFillsTheScreenAndDiffersFromTheOthers) {
    PackNeeds needs;
    needs.backgrounds.assign(std::begin(kNames), std::end(kNames));
    const auto files = make_backgrounds(needs);
    ASSERT_EQ(files.size(), needs.backgrounds.size());
    for (const MediaFile& f : files) {
        SCOPED_TRACE(f.path);
        // The sizes are asserted before the pairs are compared, because that loop indexes both
        // pictures by the first one's pixel count.
        ASSERT_EQ(f.image.width(), 480);
        ASSERT_EQ(f.image.height(), 270);
        // A hole would show the screen behind the scene.
        for (std::uint8_t p : f.image.pixels())
            ASSERT_NE(p, c::clear);
    }
    for (std::size_t a = 0; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b) {
            int differ = 0;
            for (std::size_t k = 0; k < files[a].image.pixels().size(); ++k)
                differ += files[a].image.pixels()[k] != files[b].image.pixels()[k];
            // A tenth of the 129600 pixels, so more than 12960 must differ. This keeps variants
            // such as holm_hall and holm_hall_night from being nearly the same picture.
            EXPECT_GT(differ, 480 * 270 / 10) << files[a].path << " and " << files[b].path;
        }
}

TEST(Scenes, TheSameNameAlwaysPaintsTheSamePicture) {
    for (const char* name : {"forest_path", "draven_hall", "night_camp"}) {
        SCOPED_TRACE(name);
        // Paints twice in one run, so state carried over from the first call would show up as a
        // difference.
        EXPECT_EQ(scene_cut(name, 480, 270).pixels(), scene_cut(name, 480, 270).pixels());
    }
}

TEST(Raster, ToneMovesAlongItsOwnRampAndStopsAtItsEnds) {
    struct Case {
        std::uint8_t colour;
        int steps;
        std::uint8_t expected;
    };
    // From leaf2, five steps down stop at leaf0 instead of running into a neighbouring ramp's
    // colours. Ink and white sit at the two ends of the greys: one step up from ink is grey0 and
    // one step down from white is grey5. Clear stays clear, so shading can't fill transparent
    // pixels.
    const Case cases[] = {{c::leaf2, 1, c::leaf3},    {c::leaf2, -5, c::leaf0}, {c::gold4, 1, c::gold4},
                          {c::stone0, -1, c::stone0}, {c::ink, -1, c::ink},     {c::ink, 1, c::grey0},
                          {c::white, -1, c::grey5},   {c::clear, 1, c::clear},  {c::red1, 0, c::red1}};
    for (const Case& t : cases) {
        // The cast prints the index as a number; a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(t.colour) << " by " << t.steps);
        EXPECT_EQ(tone(t.colour, t.steps), t.expected);
    }
}

}  // namespace
}  // namespace kestrel::media
