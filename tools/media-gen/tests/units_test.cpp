/*
 * Checks the generated art at the level of pixels and definitions. The unit tests take the output
 * of make_units, first as sheets cut into 32-pixel frames, then as the TOML that must parse and
 * name a sprite for each key. The colour test reads the palette alone and measures how far apart
 * the sides' main colours are, and the duel test walks pose strips and stages from make_duel. Each
 * test builds its own input, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "kestrel/load/art.hpp"
#include "kestrel/pack/art.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(UnitSheets, EveryFamilyHasAFullSheetForEverySide) {
    const auto files = make_units();
    std::set<std::string> paths;
    for (const MediaFile& f : files) {
        paths.insert(f.path);
        // An entry without a picture, such as the TOML, has its path recorded but no frames to
        // check.
        if (f.image.width() == 0) continue;
        SCOPED_TRACE(f.path);
        EXPECT_EQ(f.image.width(), 4 * 32);
        EXPECT_EQ(f.image.height(), 6 * 32);
        // Every frame of the 4 x 6 grid shows something.
        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 4; ++col) {
                int opaque = 0;
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        opaque += f.image.at(col * 32 + x, row * 32 + y) != c::clear;
                // The floor is about 4% of a frame's 1024 pixels, so a few stray dots do not pass
                // as a drawing.
                EXPECT_GT(opaque, 40) << "frame " << col << ", " << row;
            }
    }
    // The loop above judges only the sheets that exist; this part finds absent ones, 20 keys times
    // 3 sides making 60 paths.
    ASSERT_EQ(sprite_keys().size(), 20u);
    for (const std::string& key : sprite_keys())
        for (const char* side : {"player", "ally", "enemy"})
            EXPECT_TRUE(paths.contains("gfx/units/" + key + "_" + side + ".png")) << key << " " << side;
}

TEST(UnitSheets, DefinitionsGiveTheFramesAndTheConfusedSprite) {
    const auto files = make_units();
    // The definitions are taken by position, so they must stay the last entry make_units returns.
    const Bytes& toml = files.back().bytes;
    ASSERT_EQ(files.back().path, "gfx/units/units.toml");
    const auto sprites = pack::UnitSpritesFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(sprites) << sprites.error();
    for (const std::string& key : sprite_keys()) {
        SCOPED_TRACE(key);
        const auto def = sprites->sprites.find(key);
        ASSERT_NE(def, sprites->sprites.end());
        EXPECT_EQ(def->second.frame, (std::array<std::uint32_t, 2>{32, 32}));
        EXPECT_EQ(def->second.anchor, (std::array<std::int32_t, 2>{16, 30}));
    }
    const std::vector<std::string> confused = {"confused"};
    EXPECT_EQ(load::resolve_unit_sprite(*sprites, std::nullopt, "archer", confused), "status_confused");
}

// The three sides must stay apart for players who do not tell red from green: compare their main colours
// as a deuteranope and a protanope see them (Viénot's projections).
TEST(UnitSheets, SideColoursStayApartForColourBlindPlayers) {
    const auto& pal = palette();
    const std::uint8_t mains[3] = {c::blue2, c::gold2, c::red2};
    // Undoes the sRGB curve, because the matrices below mix linear light. Values up to 10 take the
    // straight part (10 / 255 is about 0.039), and 255 gives 1.
    auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    struct Sim {
        const char* name;
        // Each row makes one output channel from linear red, green and blue. The rows sum to 1, so
        // greys stay as they are. In the two colour-blind cases the first two rows are equal: red
        // and green collapse into one value.
        double m[3][3];
    };
    const Sim sims[] = {
        {"normal", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"deuteranopia", {{0.29275, 0.70725, 0}, {0.29275, 0.70725, 0}, {-0.02234, 0.02234, 1}}},
        {"protanopia", {{0.11238, 0.88762, 0}, {0.11238, 0.88762, 0}, {0.00401, -0.00401, 1}}}};
    for (const Sim& sim : sims)
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                SCOPED_TRACE(std::string(sim.name) + " " + std::to_string(a) + "/" + std::to_string(b));
                double d = 0;
                for (int k = 0; k < 3; ++k) {
                    const Rgb ca = pal[mains[a]], cb = pal[mains[b]];
                    const double va =
                        sim.m[k][0] * linear(ca.r) + sim.m[k][1] * linear(ca.g) + sim.m[k][2] * linear(ca.b);
                    const double vb =
                        sim.m[k][0] * linear(cb.r) + sim.m[k][1] * linear(cb.g) + sim.m[k][2] * linear(cb.b);
                    d += (va - vb) * (va - vb);
                }
                // This is a straight-line distance in linear RGB, where black to white is the
                // square root of 3, about 1.73.
                EXPECT_GT(std::sqrt(d), 0.15);
            }
}

}  // namespace
}  // namespace kestrel::media

namespace kestrel::media {
namespace {

TEST(Duel, FightersHaveFifteenPosesAndEveryDuelItsStage) {
    PackNeeds needs;
    needs.duels = {"fortress", "gorge"};
    const auto files = make_duel(needs);
    // Two fighter strips plus one stage for each of the two duels asked for.
    ASSERT_EQ(files.size(), 4u);
    for (const MediaFile& f : files) {
        SCOPED_TRACE(f.path);
        if (f.path == "gfx/duel/left.png" || f.path == "gfx/duel/right.png") {
            // A wrong size ends the test here, before the pose loop reads columns up to 14 * 96 +
            // 95 = 1439.
            ASSERT_EQ(f.image.width(), 15 * 96);
            ASSERT_EQ(f.image.height(), 96);
            for (int pose = 0; pose < 15; ++pose) {
                int opaque = 0;
                for (int y = 0; y < 96; ++y)
                    for (int x = 0; x < 96; ++x)
                        opaque += f.image.at(pose * 96 + x, y) != c::clear;
                EXPECT_GT(opaque, 400) << "pose " << pose;
            }
        } else {
            EXPECT_EQ(f.image.width(), 416);
            EXPECT_EQ(f.image.height(), 208);
        }
    }
    // The strike's blow differs from its wind-up.
    EXPECT_NE(files[0].image.crop(4 * 96, 0, 96, 96).pixels(),
              files[0].image.crop(5 * 96, 0, 96, 96).pixels());
}

}  // namespace
}  // namespace kestrel::media
