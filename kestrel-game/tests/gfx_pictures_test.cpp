/*
 * Checks how portraits, name cards, backgrounds and unit sprites are drawn while their pictures
 * load, once they are ready and after they failed. In the recorded tests a Fixture joins fake
 * pictures to a recording renderer, so a test sets a picture's state, draws, and inspects the
 * calls. One test runs the same drawing over the real asset store, with a PNG in memory and polled
 * frames. The golden tests at the end draw with real fonts and compare whole images.
 */
#include "kestrel/game/gfx/pictures.hpp"

#include <gtest/gtest.h>

#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/platform.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/headless.hpp"
#include "support/recording.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::gfx {
namespace {
namespace KESTREL_UNITY_ID {

using test::FakePictures;
using test::FillRect;
using test::RecordingRenderer;
using test::TextDraw;
using test::TextureDraw;

pack::OfficerDef officer(std::string id, std::string name, std::string hanja,
                         std::optional<std::string> portrait = std::nullopt) {
    pack::OfficerDef def;
    def.id = std::move(id);
    def.name = std::move(name);
    def.hanja = std::move(hanja);
    def.portrait = std::move(portrait);
    return def;
}

load::LoadedPack pack_of(std::vector<pack::OfficerDef> officers) {
    load::LoadedPack pack;
    for (pack::OfficerDef& def : officers) {
        // The id is copied before the definition is moved, so the key does not depend on the order
        // in which emplace builds its parts.
        std::string id = def.id;
        pack.officers.emplace(std::move(id), std::move(def));
    }
    return pack;
}

// Fake fonts over the recording renderer (10 units a body character), at factor 1.
struct Fixture : test::RecordingGfx {
    Fixture() : RecordingGfx({480, 270}, {480, 270}) {}
    // The context refers to the fixture's pictures instead of copying them: tests mark pictures
    // ready after making the context, and the next draw sees it. The fixture must therefore
    // outlive the context.
    PictureContext context(const load::LoadedPack* pack = nullptr) { return {gfx, pictures, pack}; }

    FakePictures pictures;
};

TEST(PortraitLookup, FallsBackToTheOtherVariantThenTheUnknownPortrait) {
    // Each role has its own texture, and the results are compared by address, so a wrong fallback
    // cannot pass for the right one.
    RecordingRenderer r;
    const assets::TextureHandle own = r.texture(10, 10);
    const assets::TextureHandle other = r.texture(11, 11);
    const assets::TextureHandle unknown = r.texture(12, 12);
    using Kind = PortraitPicture::Kind;
    struct Case {
        const char* name;
        std::optional<assets::AssetState> own;  // none: still loading
        bool other_variant;
        std::optional<assets::AssetState> unknown;
        Kind kind;
        const platform::Texture* texture;
    };
    // While a portrait loads, its other variant may stand in, but the unknown portrait may not:
    // the third case stays Loading although that one is ready. After a failure the order turns
    // round, and the unknown portrait is used even though the other variant exists. Failed is
    // reported only when both are lost.
    const Case cases[] = {
        {"ready", assets::AssetState::Ready, false, std::nullopt, Kind::Texture, own.get()},
        {"loading shows the other variant", std::nullopt, true, std::nullopt, Kind::Texture, other.get()},
        {"loading without one", std::nullopt, false, assets::AssetState::Ready, Kind::Loading, nullptr},
        {"failed shows the unknown portrait", assets::AssetState::Failed, true, assets::AssetState::Ready,
         Kind::Texture, unknown.get()},
        {"the unknown portrait still loading", assets::AssetState::Failed, false, std::nullopt, Kind::Loading,
         nullptr},
        {"both failed", assets::AssetState::Failed, false, assets::AssetState::Failed, Kind::Failed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // An empty optional equals neither state, so in that case the picture is left unmarked,
        // which the fake treats as still loading.
        if (c.own == assets::AssetState::Ready) f.pictures.ready("portraits/kim", own);
        if (c.own == assets::AssetState::Failed) f.pictures.failed("portraits/kim");
        if (c.other_variant) f.pictures.other_variants["portraits/kim"] = other;
        if (c.unknown == assets::AssetState::Ready) f.pictures.ready("portraits/_unknown", unknown);
        if (c.unknown == assets::AssetState::Failed) f.pictures.failed("portraits/_unknown");
        PictureContext cx = f.context();
        const PortraitPicture p = portrait_lookup(cx, "kim");
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.texture.get(), c.texture);
    }
}

TEST(PortraitNames, HanjaOverNameByIdThenByPortrait) {
    const load::LoadedPack pack = pack_of({
        officer("ahn", "안도윤", "安道允"),
        officer("baek", "백서하", ""),
        officer("cho", "조은별", "趙銀星", "shared"),
        officer("dan", "단하람", "", "shared"),
        officer("shared_id", "공유", "", "elsewhere"),
    });
    struct Case {
        const load::LoadedPack* pack;
        const char* id;
        NameCardText names;
    };
    // Without a pack, or without a match, the id itself becomes the main text. The second text is
    // the plain name and stays empty when the name has already moved up for want of hanja, so the
    // card does not show it twice.
    const Case cases[] = {
        {nullptr, "ahn", {"ahn", ""}},
        {&pack, "ahn", {"安道允", "안도윤"}},
        {&pack, "baek", {"백서하", ""}},
        {&pack, "shared", {"趙銀星", "조은별"}},  // the first in id order whose portrait it is
        {&pack, "shared_id", {"공유", ""}},       // an officer's own id wins over another's portrait
        {&pack, "nobody", {"nobody", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(portrait_names(c.pack, c.id), c.names);
    }
}

TEST(Portrait, NothingAtNoAlphaOrBelowFourUnits) {
    Fixture f;
    PictureContext cx = f.context();
    // The rectangle is large enough here, so the zero alpha alone has to stop the draw. The empty
    // list of requests below shows that an invisible portrait does not even start a load.
    draw_portrait(cx, "kim", {0, 0, 40, 40}, 0, 1);
    // Three units is just under the limit, tried once for the width and once for the height.
    draw_portrait(cx, std::nullopt, {0, 0, 3, 40}, 1, 1);
    draw_portrait(cx, std::nullopt, {0, 0, 40, 3}, 1, 1);
    EXPECT_TRUE(f.renderer.calls.empty());
    EXPECT_TRUE(f.pictures.asked.empty());

    // While the portrait loads only the frame and the background are drawn.
    draw_portrait(cx, "kim", {0, 0, 40, 40}, 1, 1);
    EXPECT_TRUE(f.renderer.all<TextureDraw>().empty());
    EXPECT_TRUE(f.renderer.all<TextDraw>().empty());
    // The first fill is the shadow: the same rectangle moved by 3 units both ways, drawn before
    // the rest so that it lies underneath.
    EXPECT_EQ(f.renderer.all<FillRect>().front(), (FillRect{{3, 3, 40, 40}, {0, 0, 0, 0.45f}}));
}

TEST(Portrait, TextureCoversTheInsideTintedByBrightness) {
    Fixture f;
    f.pictures.ready("portraits/kim", f.renderer.texture(100, 200));
    PictureContext cx = f.context();
    draw_portrait(cx, "kim", {10, 10, 44, 64}, 0.5f, 0.8f);
    const auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    // The frame takes 2 units on each side: 44x64 at (10, 10) leaves 40x60 at (12, 12). Brightness
    // scales red, green and blue, while alpha goes into the tint unchanged.
    EXPECT_EQ(draws[0].dest, (Rect{12, 12, 40, 60}));
    EXPECT_EQ(draws[0].tint, (Color{0.8f, 0.8f, 0.8f, 0.5f}));
}

// Short names stand stacked, as large as the card allows; five characters or more are wrapped small.
TEST(NameCard, StackedScaleFollowsTheRoomLeft) {
    const load::LoadedPack pack = pack_of({
        officer("four", "네글자명", ""),
        officer("hanja", "한서린", "韓瑞麟"),
        officer("long", "다섯글자명", ""),
    });
    struct Case {
        const char* id;
        Rect rect;
        std::size_t draws;  // text draws (stacked characters draw a shadow each)
        std::uint16_t pixel_size;
        bool caption;
    };
    // The inner height ih is the card's less 8, and less 14 more with a caption: 130 - 8 - 14 =
    // 108. In these cases n stacked characters at scale s need n * (12 * s + 2): three need 114 at
    // scale 3, so 108 falls back to scale 2 and 122 reaches 3. Four characters with their shadows
    // make 8 draws; three and a caption make 7.
    const Case cases[] = {
        {"four", {0, 0, 60, 120}, 8, 24, false},  // ih 112: >= 104, < 152
        {"hanja", {0, 0, 60, 120}, 7, 24, true},  // with the caption ih = 98 >= 78
        {"four", {0, 0, 60, 59}, 8, 12, false},   // ih 51
        {"hanja", {0, 0, 44, 130}, 7, 24, true},  // iw 36 but ih 108 < 114: scale 2
        {"hanja", {0, 0, 44, 144}, 7, 36, true},  // ih 122 >= 114: scale 3
        {"long", {0, 0, 60, 120}, 1, 10, false},  // one line of small text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << c.rect.w << "x" << c.rect.h);
        Fixture f;
        PictureContext cx = f.context(&pack);
        draw_name_card(cx, c.id, c.rect, 1, 1);
        const auto texts = f.renderer.all<TextDraw>();
        ASSERT_EQ(texts.size(), c.draws);
        // In a stack each shadow precedes its character, so the first real character is at index
        // 1. A small text is a single draw without a shadow and sits at index 0.
        const std::size_t first_main = c.draws > 1 ? 1 : 0;  // after the first shadow
        EXPECT_EQ(texts[first_main].pixel_size, c.pixel_size);
        if (c.caption) {
            EXPECT_EQ(texts.back().text, "한서린");
            EXPECT_EQ(texts.back().pixel_size, 10);
            // The caption's line begins 16 units above the bottom of the card; the font's baseline
            // is added because text is recorded by its baseline and not by its top.
            EXPECT_FLOAT_EQ(texts.back().baseline.y, c.rect.h - 16 + f.gfx.baseline(FontKind::Small));
        }
    }
}

TEST(Background, LoadingReadyAndThePaintedStandIn) {
    Fixture f;
    PictureContext cx = f.context();
    // False means that nothing was drawn yet. The call still asks for the picture, under the name
    // with "bg/" in front.
    EXPECT_FALSE(draw_background(cx, "castle", 1));
    EXPECT_TRUE(f.renderer.calls.empty());
    EXPECT_EQ(f.pictures.asked.back(), "bg/castle");

    f.pictures.ready("bg/castle", f.renderer.texture(960, 540));
    // An alpha above 1 is held at 1, as the tint below shows.
    EXPECT_TRUE(draw_background(cx, "castle", 1.5f));
    auto draws = f.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, (Rect{0, 0, 480, 270}));
    EXPECT_EQ(draws[0].tint, (Color{1, 1, 1, 1}));

    f.renderer.calls.clear();
    // Replaces the ready state set above. The painted hall counts as a drawn background, so the
    // call returns true without any texture draw.
    f.pictures.failed("bg/castle");
    EXPECT_TRUE(draw_background(cx, "castle", 1));
    EXPECT_TRUE(f.renderer.all<TextureDraw>().empty());
    EXPECT_GT(f.renderer.calls.size(), 5u);  // the hall: floor, pillars, lanterns, beam, shades
}

TEST(UnitSprite, OneFrameStandingOnThePoint) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t frame;
        Rect dest;
        Rect source;
    };
    // A sheet is cut into 4 columns and 6 rows, so 128x384 gives frames of 32x64. The frame number
    // picks a row of the first column and wraps after four: frame 6 shows row 6 % 4 = 2, which
    // starts at y 128. The point (100, 100) is the middle of the feet, so a sprite 16x32 starts at
    // (92, 68). For the 12.5 wide one 100 - 6.25 = 93.75 is rounded to 94.
    const Case cases[] = {
        {"a tall sheet is halved", 128, 384, 0, {92, 68, 16, 32}, {0, 0, 32, 64}},
        {"frame 6 shows row 2", 128, 384, 6, {92, 68, 16, 32}, {0, 128, 32, 64}},
        {"a small sheet at full size", 64, 96, 3, {92, 84, 16, 16}, {0, 48, 16, 16}},
        {"an odd size centres on a rounded place", 100, 300, 1, {94, 75, 12.5f, 25}, {0, 50, 25, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.pictures.ready("units/spear_player", f.renderer.texture(c.width, c.height));
        PictureContext cx = f.context();
        draw_unit_sprite(cx, "spear", "player", 100, 100, c.frame);
        const auto draws = f.renderer.all<TextureDraw>();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].dest, c.dest);
        EXPECT_EQ(draws[0].source, c.source);
        EXPECT_EQ(draws[0].flip, platform::Flip::None);
    }

    Fixture f;
    PictureContext cx = f.context();
    // Not marked yet, so the sheet counts as loading and the unit is left out for now.
    draw_unit_sprite(cx, "spear", "player", 100, 100, 0);
    EXPECT_TRUE(f.renderer.calls.empty());
    // 3 / 4 and 5 / 6 are both 0 in whole numbers, and such a frame has nothing to cut out.
    f.pictures.ready("units/spear_player", f.renderer.texture(3, 5));  // frames of zero size
    draw_unit_sprite(cx, "spear", "player", 100, 100, 0);
    EXPECT_TRUE(f.renderer.calls.empty());
    f.pictures.failed("units/spear_player");
    draw_unit_sprite(cx, "spear", "player", 100, 100, 0);
    EXPECT_EQ(f.renderer.all<FillRect>().at(0).rect, (Rect{93, 86, 14, 14}));
}

// The drawing over the real asset store: nothing while a picture loads, then the picture or its stand-in.
TEST(StorePictures, DrawWhatTheStoreLoads) {
    test::Headless h({480, 270});
    assets::AssetStore store(store::DataDirs::create("p", {}), h.platform());
    // The buffer starts as zeros, and the loop raises red and alpha in each pixel, which leaves a
    // plain opaque red sheet.
    platform::Image sheet{64, 96, std::vector<std::uint8_t>(64 * 96 * 4, 0)};
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4)
        sheet.rgba[i] = sheet.rgba[i + 3] = 255;
    auto png = platform::encode_png(sheet);
    ASSERT_TRUE(png) << png.error();
    h.files.add("p/gfx/units/pike_player.png", *png);
    auto canvas = Canvas::create(*h.renderer, h.log, h.window.size(), 480, 270);
    ASSERT_TRUE(canvas) << canvas.error();
    Gfx gfx = Gfx::default_fonts(*h.renderer, h.log, std::move(*canvas));
    StorePictures pictures(store);
    PictureContext cx{gfx, pictures, nullptr};
    gfx.canvas().bind();

    h.renderer->clear(platform::kBlack);
    // Nothing else in this test asks for the two pictures, so these first draws are what starts
    // the loading, and they must come before the polling.
    EXPECT_FALSE(draw_background(cx, "nowhere", 1));
    draw_unit_sprite(cx, "pike", "player", 100, 100, 0);
    // Loads finish over several frames, so the window and the store are stepped together. The
    // second round of draws relies on both loads being settled by then, one as a picture and the
    // other as a failure.
    for (int frame = 0; frame < 4; ++frame) {
        h.window.begin_frame();
        store.poll_loads();
    }
    auto image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    // Pixel (100, 95) lies inside the sprite, which covers x 92 to 107 and y 84 to 99. The canvas
    // has factor 1 here, so a row is 480 pixels. It is still black: a finished load does not draw
    // anything by itself.
    EXPECT_EQ(image->rgba[(95 * 480 + 100) * 4], 0);

    EXPECT_TRUE(draw_background(cx, "nowhere", 1));
    draw_unit_sprite(cx, "pike", "player", 100, 100, 0);
    image = gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    const std::size_t at = (95 * 480 + 100) * 4;
    EXPECT_EQ(image->rgba[at], 255);
    EXPECT_EQ(image->rgba[at + 1], 0);
}

class PictureGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
        // as such and not as a golden that differs.
        ASSERT_TRUE(p.gfx.font_errors().empty()) << p.gfx.font_errors().front();
        p.gfx.canvas().bind();
        p.h.renderer->clear(rgb(20, 24, 40));
    }

    test::PixelGfx p{{1440, 810}};
    FakePictures pictures;
};

// Neither the portrait nor the unknown portrait: the officer's hanja large, the name as caption.
TEST_F(PictureGolden, NameCardWithHanjaAndCaption) {
    const load::LoadedPack pack = pack_of({
        officer("seorin", "한서린", "韓瑞麟"),
        officer("four", "백두산호", ""),
        officer("long", "이름이 아주 긴 장수", ""),
    });
    // The name card is the last resort, so the officers' own portraits and the unknown portrait
    // must all fail before it appears.
    pictures.failed("portraits/_unknown");
    for (const char* id : {"seorin", "four", "long"})
        pictures.failed(std::string("portraits/") + id);
    PictureContext cx{p.gfx, pictures, &pack};
    // Same officer twice, at two sizes and two brightnesses, then a name of four characters that
    // is stacked, a long one that is wrapped, and a portrait without any id.
    draw_portrait(cx, "seorin", {10, 10, 100, 152}, 1, 1);
    draw_portrait(cx, "seorin", {120, 10, 64, 124}, 1, 0.6f);
    draw_portrait(cx, "four", {194, 10, 64, 124}, 1, 1);
    draw_portrait(cx, "long", {268, 10, 64, 124}, 1, 1);
    draw_portrait(cx, std::nullopt, {342, 10, 64, 124}, 1, 0.7f);
    EXPECT_TRUE(test::matches_golden(p.image(), "gfx_name_card"));
}

// A 128 x 384 sheet has 32 x 64 frames, drawn 16 x 32; rows 0 to 3 of the first column.
TEST_F(PictureGolden, UnitSheetDrawnAtHalfSize) {
    std::vector<std::uint8_t> rgba(128 * 384 * 4, 0);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 128; ++x) {
            const int row = y / 64;
            const int lx = x % 32;
            const int ly = y % 64;
            const bool head = (lx - 16) * (lx - 16) + (ly - 14) * (ly - 14) <= 64;
            // The body moves right by one pixel per row of the sheet and gets 4 pixels shorter per
            // column, so a frame taken from the wrong row or column looks different in the golden.
            const bool body = lx >= 8 + row && lx < 24 + row && ly >= 24 && ly < 60 - 4 * (x / 32);
            // Pixels outside head and body stay transparent, except for a line along the left and
            // top of each frame. A cut that is off by one pixel moves or loses that line.
            if (!head && !body && !(lx == 0 || ly == 0)) continue;
            std::uint8_t* pixel = &rgba[static_cast<std::size_t>(y * 128 + x) * 4];
            // The shades stay within a byte down to the last row: for row 5 they are 60 + 150 =
            // 210, 90 + 100 = 190 and 200 - 125 = 75.
            pixel[0] = static_cast<std::uint8_t>(head ? 240 : 60 + 30 * row);
            pixel[1] = static_cast<std::uint8_t>(head ? 200 : 90 + 20 * row);
            pixel[2] = static_cast<std::uint8_t>(head ? 160 : 200 - 25 * row);
            pixel[3] = 255;
        }
    auto sheet = p.h.renderer->create_texture(128, 384, rgba);
    ASSERT_TRUE(sheet) << sheet.error();
    pictures.ready("units/pike_player", std::move(*sheet));
    pictures.failed("units/gone_player");
    PictureContext cx{p.gfx, pictures, nullptr};
    for (std::uint32_t frame = 0; frame < 4; ++frame)
        draw_unit_sprite(cx, "pike", "player", 40 + 30 * static_cast<float>(frame), 80, frame);
    // Frame 6 wraps to row 2 and should look like the third sprite of the loop above. The unit
    // after it has a failed sheet and shows the box.
    draw_unit_sprite(cx, "pike", "player", 180, 80, 6);
    draw_unit_sprite(cx, "gone", "player", 220, 80, 0);
    EXPECT_TRUE(test::matches_golden(p.image(), "gfx_unit_sheet"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::gfx
