#include <gtest/gtest.h>

#include "kestrel/pack/art.hpp"
#include "media.hpp"

namespace kestrel::media {
namespace {

TEST(Effects, EverySheetHoldsTheFramesItsDefinitionNames) {
    const auto files = make_effects();
    const Bytes& toml = files.back().bytes;
    const auto fx = pack::FxFile::from_toml_str(
        std::string_view(reinterpret_cast<const char*>(toml.data()), toml.size()));
    ASSERT_TRUE(fx) << fx.error();
    // The effects the battle animation starts by name, and those its strategies' cues stand for.
    for (const char* id :
         {"arrow", "slash", "fire", "water", "rock", "heal", "confuse", "morale_up", "morale_down"}) {
        SCOPED_TRACE(id);
        const auto def = fx->fx.find(id);
        ASSERT_NE(def, fx->fx.end());
        const MediaFile* sheet = nullptr;
        for (const MediaFile& f : files)
            if (f.path == std::string("gfx/fx/") + id + ".png") sheet = &f;
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(sheet->image.width()),
                  def->second.frame[0] * def->second.frames);
        EXPECT_EQ(static_cast<std::uint32_t>(sheet->image.height()), def->second.frame[1]);
        EXPECT_GT(def->second.fps, 0.0f);
    }
}

}  // namespace
}  // namespace kestrel::media
