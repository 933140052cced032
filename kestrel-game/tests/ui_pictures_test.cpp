/*
 * Checks how textures, sheet cells, portraits and icons are drawn in each loading state. The tests
 * set a picture's state in FakePictures, draw through a PictureContext and read the recorded calls
 * back. Textures and icons draw nothing while loading and a placeholder after a failure; portraits
 * fall back to a silhouette instead. Recorded calls are cleared between the stages of a test,
 * since the checks look at the first call or count them all.
 */
#include "kestrel/game/ui/pictures.hpp"

#include <gtest/gtest.h>

#include "support/fake_pictures.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::ui {
namespace {
namespace KESTREL_UNITY_ID {

using test::FillRect;
using test::RecordingRenderer;
using test::TextureDraw;
using test::Triangles;

struct Fixture : test::RecordingGfx {
    Fixture() : RecordingGfx({480, 270}, {480, 270}) {}
    // The context refers to this fixture's members: the tests create it once and then change the
    // pictures, and later draws see the change. The fixture must outlive it.
    PictureContext context() { return {gfx, pictures, nullptr}; }

    test::FakePictures pictures;
};

TEST(TextureOrPlaceholder, ByTheKeysState) {
    Fixture f;
    PictureContext cx = f.context();
    draw_texture_or_placeholder(cx, "ui/title", {0, 0, 100, 50}, gfx::FitMode::Contain);
    EXPECT_TRUE(f.renderer.calls.empty());

    f.pictures.failed("ui/title");
    draw_texture_or_placeholder(cx, "ui/title", {0, 0, 100, 50}, gfx::FitMode::Contain);
    // The placeholder fills the whole rectangle, as a failed picture has no proportions to keep.
    EXPECT_EQ(f.renderer.all<FillRect>().at(0).rect, (Rect{0, 0, 100, 50}));
    EXPECT_TRUE(f.renderer.all<TextureDraw>().empty());

    f.renderer.calls.clear();
    f.pictures.ready("ui/title", f.renderer.texture(50, 50));
    draw_texture_or_placeholder(cx, "ui/title", {0, 0, 100, 50}, gfx::FitMode::Contain);
    const auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    // A 50 x 50 texture already has the full height, so Contain keeps its size and centres it: x =
    // (100 - 50) / 2 = 25.
    EXPECT_EQ(draws[0].dest, (Rect{25, 0, 50, 50}));
    EXPECT_EQ(draws[0].tint, platform::kWhite);
}

TEST(TextureCell, TheCellAtRoundedPlaceMirroredOnRequest) {
    Fixture f;
    PictureContext cx = f.context();
    f.pictures.failed("fx/sheet");
    draw_texture_cell(cx, "fx/sheet", 24, 16, 2, 3, 10.4f, 20.6f, false);
    // The placeholder stays at the unrounded position; only the real cell is snapped to whole
    // units.
    EXPECT_EQ(f.renderer.all<FillRect>().at(0).rect, (Rect{10.4f, 20.6f, 24, 16}));

    f.renderer.calls.clear();
    f.pictures.ready("fx/sheet", f.renderer.texture(96, 64));
    draw_texture_cell(cx, "fx/sheet", 24, 16, 2, 3, 10.4f, 20.6f, true);
    const auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, (Rect{10, 21, 24, 16}));
    // Column 2 and row 3, both counted from 0: x = 2 * 24 = 48 and y = 3 * 16 = 48. Mirroring is
    // left to the flip flag, so the source is the same either way.
    EXPECT_EQ(draws[0].source, (Rect{48, 48, 24, 16}));
    EXPECT_EQ(draws[0].flip, platform::Flip::Horizontal);
}

TEST(PortraitPanel, ThePortraitCoversTheInsideElseASilhouette) {
    Fixture f;
    PictureContext cx = f.context();
    f.pictures.portraits["kim"] = f.renderer.texture(64, 80);
    draw_portrait_panel(cx, "kim", {10, 10, 70, 90});
    auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    // 64 x 80 into 64 x 84: one to one, with two rows to spare above and below.
    EXPECT_EQ(draws[0].dest, (Rect{13, 15, 64, 80}));

    // An id without a portrait and no id at all must look the same.
    for (std::optional<std::string_view> id : {std::optional<std::string_view>{"nobody"}, {}}) {
        f.renderer.calls.clear();
        draw_portrait_panel(cx, id, {10, 10, 70, 90});
        EXPECT_TRUE(f.renderer.all<TextureDraw>().empty());
        // The panel, the inside and the silhouette's head and shoulders.
        const auto shapes = f.renderer.all<Triangles>();
        ASSERT_EQ(shapes.size(), 4u);
        EXPECT_EQ(shapes[2].vertices[0].color, gfx::rgb(10, 15, 44, 0.9f));
    }
}

TEST(Icon, TheCellWhenKnownAPlaceholderWhenMissingNothingWhileLoading) {
    Fixture f;
    PictureContext cx = f.context();
    draw_icon(cx, "sword", 10.5f, 20.2f);
    EXPECT_TRUE(f.renderer.calls.empty());

    f.pictures.icon_states["sword"] = assets::AssetState::Failed;
    draw_icon(cx, "sword", 10.5f, 20.2f);
    // The placeholder is 12 x 12, inset by 2 in the icon's 16 x 16 place.
    EXPECT_EQ(f.renderer.all<FillRect>().at(0).rect, (Rect{12.5f, 22.2f, 12, 12}));

    f.renderer.calls.clear();
    // The Failed state set above is still there; a known cell takes precedence over it.
    f.pictures.icons["sword"] = {f.renderer.texture(64, 64), {16, 32, 16, 16}};
    draw_icon(cx, "sword", 10.5f, 20.2f);
    const auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, (Rect{11, 20, 16, 16}));
    EXPECT_EQ(draws[0].source, (Rect{16, 32, 16, 16}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
