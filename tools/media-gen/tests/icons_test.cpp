/*
 * Checks the two small sprite sheets of the interface by their pixels: the icon atlas through the
 * cell table generated with it, and the flag sheet through its fixed grid of frames and sides.
 * Both count pixels that aren't clear, so an empty cell fails even when the sheet has the right
 * size.
 */
#include <gtest/gtest.h>

#include "kestrel/toml/parse.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(IconAtlas, HoldsEveryIconTheScreensAskFor) {
    // No pack lies at this path, so the icons have to come out complete without any pack file.
    const PackNeeds needs = read_pack_needs("/nonexistent");
    const auto files = make_icons(needs);
    ASSERT_EQ(files.size(), 2u);
    const Image& atlas = files[0].image;
    const Bytes& toml = files[1].bytes;
    const auto doc = toml::parse(std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(doc);
    const auto& root = doc->root().as_table();
    ASSERT_EQ(root.at("tile_size").value.as_integer().as_u64(), 16u);
    const auto& icons = root.at("icons").value.as_table();
    const char* names[] = {"gold",           "hp",          "mp",        "atk",         "def",
                           "move",           "exp",         "lord",      "weapon",      "armor",
                           "accessory",      "consumable",  "fire",      "water",       "earth",
                           "heal",           "confuse",     "morale_up", "morale_down", "weather_clear",
                           "weather_cloudy", "weather_rain"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const toml::Value* icon = icons.find(name);
        ASSERT_NE(icon, nullptr);
        const auto& cell = icon->as_array();
        // A cell is a column and a row in tiles of 16 pixels. Cell [3, 1] covers x 48 to 63 and y
        // 16 to 31, so the atlas must be at least 64 wide and 32 high.
        const auto col = static_cast<int>(cell[0].as_integer().as_u64()),
                   row = static_cast<int>(cell[1].as_integer().as_u64());
        ASSERT_LE((col + 1) * 16, atlas.width());
        ASSERT_LE((row + 1) * 16, atlas.height());
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += atlas.at(col * 16 + x, row * 16 + y) != c::clear;
        EXPECT_GT(opaque, 30);
    }
}

}  // namespace
}  // namespace kestrel::media

namespace kestrel::media {
namespace {

TEST(FlagSheet, FourWavingFramesPerSideInTheSidesColours) {
    const auto files = make_flags();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "gfx/ui/flags.png");
    const Image& sheet = files[0].image;
    ASSERT_EQ(sheet.width(), 64);
    ASSERT_EQ(sheet.height(), 48);
    // In the order of the sheet's rows; the index is the side.
    const std::uint8_t cloth[] = {c::blue3, c::leaf3, c::red2};
    for (int side = 0; side < 3; ++side) {
        std::vector<Image> frames;
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(::testing::Message() << "side " << side << " frame " << frame);
            // Frames run to the right and sides run down: side 2, frame 3 starts at x 48, y 32,
            // the last cell of the 64 by 48 sheet.
            const Image cell = sheet.crop(frame * 16, side * 16, 16, 16);
            int opaque = 0;
            int own = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    opaque += cell.at(x, y) != c::clear;
                    own += cell.at(x, y) == cloth[side];
                    // A side's cell may not hold a single pixel of another side's cloth colour, or
                    // the flags would be harder to tell apart.
                    for (const std::uint8_t other : cloth) {
                        if (other != cloth[side]) {
                            EXPECT_NE(cell.at(x, y), other);
                        }
                    }
                }
            EXPECT_GT(opaque, 60);
            EXPECT_GT(own, 10);
            frames.push_back(cell);
        }
        for (int frame = 1; frame < 4; ++frame)
            EXPECT_NE(frames[frame].pixels(), frames[frame - 1].pixels()) << "the cloth moves between frames";
    }
}

}  // namespace
}  // namespace kestrel::media
