/*
 * Draws the effect sheets for a fixed list of ids and checks them against the definition file made
 * in the same run. The definitions are parsed from the generated bytes, so a sheet and its entry
 * can't drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include "kestrel/pack/art.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Effects, EverySheetHoldsTheFramesItsDefinitionNames) {
    PackNeeds needs;
    needs.effects = {"arrow",       "confuse",   "fire", "fire_big", "heal",
                     "morale_down", "morale_up", "rock", "slash",    "water"};
    const auto files = make_effects(needs);
    // The definitions have to be the last file in the list.
    const Bytes& toml = files.back().bytes;
    const auto fx = pack::FxFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(fx) << fx.error();
    // The effects the battle animation starts by name, and those its strategies' cues stand for.
    for (const std::string& id : needs.effects) {
        SCOPED_TRACE(id);
        const auto def = fx->fx.find(id);
        ASSERT_NE(def, fx->fx.end());
        const MediaFile* sheet = nullptr;
        for (const MediaFile& f : files)
            if (f.path == "gfx/fx/" + id + ".png") sheet = &f;
        ASSERT_NE(sheet, nullptr);
        // Frames lie side by side in a single row, so the width is one frame's width times the
        // frame count and the height is one frame's.
        EXPECT_EQ(static_cast<std::uint32_t>(sheet->image.width()),
                  def->second.frame[0] * def->second.frames);
        EXPECT_EQ(static_cast<std::uint32_t>(sheet->image.height()), def->second.frame[1]);
        EXPECT_GT(def->second.fps, 0.0f);
    }
    EXPECT_EQ(fx->fx.at("fire_big").frame[0], 48u);
}

}  // namespace
}  // namespace kestrel::media
