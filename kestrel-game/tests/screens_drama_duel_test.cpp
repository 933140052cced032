/*
 * Checks the duel view, which turns an act into a queue of frames, plays the queue over time and
 * draws two fighters on a scaled stage. act() only queues frames and returns the name of a cue; a
 * fighter changes when update() takes a frame from the queue, and draw() shows the fighters as
 * they then are. Sides are 0 for left and 1 for right, and both act on the same queue. The drawing
 * tests use recorded calls instead of pixels, so positions and source cells are compared exactly.
 */
#include "kestrel/game/screens/drama/duel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/load/loaded_pack.hpp"
#include "support/fake_pictures.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::drama {
namespace {
namespace KESTREL_UNITY_ID {

using script::DuelSide;
using Act = script::DuelAct;
using Frames = std::vector<std::pair<std::uint8_t, DuelFrame>>;

// Positions are in stage units of 16 pixels at scale 1. The fighters are moved directly, with no
// frames queued, so a test starts from a view at rest.
DuelView at(std::int32_t left, std::int32_t right) {
    DuelView view = DuelView::create("hero", "foe", std::nullopt);
    view.fighters[0].pos = left;
    view.fighters[1].pos = right;
    return view;
}

// The poses of a walk cycle through 1, 2, 3: positions {8, 9} give poses 1 and 2, and a fourth
// step would start again at 1.
Frames walk(std::uint8_t side, std::vector<std::int32_t> positions, bool turned) {
    Frames out;
    for (std::size_t i = 0; i < positions.size(); ++i)
        out.push_back({side, {positions[i], static_cast<std::uint8_t>(i % 3 + 1), turned}});
    return out;
}
// Adds the closing frame of an act, in which the fighter no longer walks and faces the opponent
// again. The list is taken by value, so calls can be nested.
Frames then(Frames frames, std::uint8_t side, std::int32_t pos, std::uint8_t pose = 0) {
    frames.push_back({side, {pos, pose, false}});
    return frames;
}

TEST(DuelView, EveryActQueuesItsFramesAndNamesItsCue) {
    struct Case {
        const char* name;
        DuelView view;
        DuelSide side;
        Act act;
        Frames frames;
        std::string_view cue;
    };
    // Charging stops 4 units short: the left goes from 7 to 13 - 4 = 9, the right from 13 to 7 + 4
    // = 11. Home is 7 for the left and 13 for the right, and a fighter turns only if home lies
    // behind it. Fleeing has no closing frame, so the fighter stays turned. It ends where the cell
    // of 96 pixels, which starts 32 left of the position, has left the stage of 416: at -4 it
    // starts at -64 - 32 = -96, at 28 at 448 - 32 = 416.
    const Case cases[] = {
        {"the left charges to 4 units before the right", at(7, 13), DuelSide::Left, Act::charge(),
         then(walk(0, {8, 9}, false), 0, 9), "step"},
        {"the right charges the other way", at(7, 13), DuelSide::Right, Act::charge(),
         then(walk(1, {12, 11}, false), 1, 11), "step"},
        {"already that close only stands", at(9, 13), DuelSide::Left, Act::charge(), then({}, 0, 9), "step"},
        {"a strike holds its second pose twice", at(7, 13), DuelSide::Right, Act::strike(4),
         Frames{{1, {13, 4, false}}, {1, {13, 5, false}}, {1, {13, 5, false}}, {1, {13, 0, false}}},
         "hit_heavy"},
        {"a strike pose after 255 wraps", at(7, 13), DuelSide::Left, Act::strike(255),
         Frames{{0, {7, 255, false}}, {0, {7, 0, false}}, {0, {7, 0, false}}, {0, {7, 0, false}}},
         "hit_heavy"},
        {"a fall", at(7, 13), DuelSide::Left, Act::fall(),
         Frames{{0, {7, 12, false}}, {0, {7, 12, false}}, {0, {7, 13, false}}}, "retreat"},
        {"the left flees off the stage, turned", at(9, 13), DuelSide::Left, Act::flee(),
         walk(0, {8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4}, true), "step"},
        {"the right flees to the right", at(7, 25), DuelSide::Right, Act::flee(), walk(1, {26, 27, 28}, true),
         "step"},
        {"back home walks turned when home lies away from the opponent", at(9, 13), DuelSide::Left,
         Act::back(), then(walk(0, {8, 7}, true), 0, 7), "step"},
        {"back home facing the opponent", at(-4, 13), DuelSide::Left, Act::back(),
         then(walk(0, {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}, false), 0, 7), "step"},
        {"back from home only stands", at(7, 13), DuelSide::Right, Act::back(), then({}, 1, 13), "step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because act() fills the queue and the cases are const.
        DuelView view = c.view;
        EXPECT_EQ(view.act(c.side, c.act), c.cue);
        EXPECT_EQ(Frames(view.frames.begin(), view.frames.end()), c.frames);
    }
}

TEST(DuelView, FramesPlayOneEvery70Milliseconds) {
    DuelView view = at(7, 13);
    (void)view.act(DuelSide::Left, Act::charge());
    view.update(0.05f, false);
    EXPECT_EQ(view.fighters[0].pos, 7);
    view.update(0.05f, false);
    // 0.05 + 0.05 s passes the first 0.07 s, so one of the three frames is played and 0.03 s stay
    // on the timer.
    EXPECT_EQ(view.fighters[0].pos, 8);
    EXPECT_EQ(view.fighters[0].pose, 1);
    EXPECT_EQ(view.frames.size(), 2u);
    // 0.03 + 0.15 = 0.18 s covers both remaining frames, due after 0.07 and 0.14 s. The rest of
    // 0.04 s is dropped with the empty queue, so it can't shorten the wait of a later act.
    view.update(0.15f, false);
    EXPECT_TRUE(view.frames.empty());
    EXPECT_EQ(view.fighters[0].pos, 9);
    EXPECT_EQ(view.fighters[0].pose, 0);
    EXPECT_EQ(view.timer, 0);  // nothing left to wait for

    (void)view.act(DuelSide::Left, Act::flee());
    // Skipping plays the whole queue even though no time passes, and the fighter ends as the last
    // frame leaves it.
    view.update(0, true);
    EXPECT_TRUE(view.frames.empty());
    EXPECT_EQ(view.fighters[0].pos, -4);
    EXPECT_TRUE(view.fighters[0].offstage);
    EXPECT_TRUE(view.fighters[0].turned);
}

TEST(DuelView, TextureKeys) {
    // The two fallback sheets are in the list whether or not the fighters have sheets of their
    // own; a background key is added only if there is one.
    EXPECT_EQ(
        duel_texture_keys(DuelView::create("a", "b", "terrain_forest")),
        (std::vector<std::string>{"duel/a", "duel/b", "duel/left", "duel/right", "duel/terrain_forest"}));
    EXPECT_EQ(duel_texture_keys(DuelView::create("a", "b", std::nullopt)),
              (std::vector<std::string>{"duel/a", "duel/b", "duel/left", "duel/right"}));
}

struct DuelDraw : ::testing::Test {
    DuelDraw() {
        pack.officers["hero"].name = "레온";
        pictures.ready("duel/left", left_sheet);
        pictures.ready("duel/right", right_sheet);
        // With the fighters' own sheets failed, each side has to use its fallback sheet.
        pictures.failed("duel/hero");
        pictures.failed("duel/foe");
    }
    std::vector<test::TextureDraw> draw(const DuelView& view, gfx::Rect area) {
        gfx::PictureContext cx{r.gfx, pictures, &pack};
        // Clears earlier calls first, so a test that draws more than once sees the last drawing
        // only, also when it reads other kinds of calls from the renderer afterwards.
        r.renderer.calls.clear();
        view.draw(cx, area);
        return r.renderer.all<test::TextureDraw>();
    }

    // Has to stand before the sheets, since their initialisers create textures with its renderer
    // and members are built in the order of declaration.
    test::RecordingGfx r;
    test::FakePictures pictures;
    load::LoadedPack pack;
    std::shared_ptr<platform::Texture> left_sheet{r.renderer.texture(96 * 14, 96)};
    std::shared_ptr<platform::Texture> right_sheet{r.renderer.texture(96 * 14, 96)};
};

TEST_F(DuelDraw, FallbackSheetsMirroredAndCutAtTheStageEdge) {
    DuelView view = at(7, 13);
    view.fighters[0].pose = 2;
    // 480 x 270 holds the 416 x 208 stage once: scale 1, at (32, 31).
    auto draws = draw(view, {0, 0, 480, 270});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].texture, left_sheet.get());
    // The stage starts at 32, the position adds 7 * 16 = 112 and the cell starts 32 to the left of
    // it: 32 + 112 - 32 = 112. The right fighter gives 32 + 208 - 32 = 208.
    EXPECT_EQ(draws[0].dest, (gfx::Rect{112, 79, 96, 96}));
    // Pose 2 is the third cell: 2 * 96 = 192.
    EXPECT_EQ(draws[0].source, (gfx::Rect{192, 0, 96, 96}));
    EXPECT_EQ(draws[0].flip, platform::Flip::None);
    EXPECT_EQ(draws[1].texture, right_sheet.get());
    EXPECT_EQ(draws[1].dest, (gfx::Rect{208, 79, 96, 96}));
    EXPECT_EQ(draws[1].flip, platform::Flip::Horizontal);  // the sheets face right
    const auto fills = r.renderer.all<test::FillRect>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].rect, (gfx::Rect{32, 31, 416, 208}));  // no background: the dark green stage
    EXPECT_EQ(fills[0].color, (platform::Color{0.165f, 0.227f, 0.133f, 1}));

    // At -3 the left fighter sticks out 80 units: the left part of the cell is cut off; mirrored, the
    // cut moves to the other side of the source.
    view.fighters[0].pos = -3;
    view.fighters[0].pose = 0;
    draws = draw(view, {0, 0, 480, 270});
    ASSERT_EQ(draws.size(), 2u);
    // The cell would start at 32 - 48 - 32 = -48, which is 80 left of the stage, so 96 - 80 = 16
    // pixels remain. Unturned they come from 80 to 96 in the source, mirrored from 0 to 16.
    EXPECT_EQ(draws[0].dest, (gfx::Rect{32, 79, 16, 96}));
    EXPECT_EQ(draws[0].source, (gfx::Rect{80, 0, 16, 96}));
    view.fighters[0].turned = true;
    draws = draw(view, {0, 0, 480, 270});
    EXPECT_EQ(draws[0].source, (gfx::Rect{0, 0, 16, 96}));
    EXPECT_EQ(draws[0].flip, platform::Flip::Horizontal);
}

TEST_F(DuelDraw, ScaleAndBackground) {
    auto bg = std::shared_ptr<platform::Texture>(r.renderer.texture(10, 10));
    pictures.ready("duel/yard", bg);
    struct Case {
        gfx::Rect area;
        gfx::Rect stage;
    };
    // The scale is the smaller of width / 416 and height / 208, floored to a whole number from 1
    // upwards, and the stage is centred. For 1000 x 500 that leaves (1000 - 832) / 2 = 84 and (500
    // - 416) / 2 = 42; for 208 x 300 it leaves (300 - 104) / 2 = 98 above.
    const Case cases[] = {
        {{0, 0, 1000, 500}, {84, 42, 832, 416}},  // 2.4 floors to 2
        {{10, 20, 416, 208}, {10, 20, 416, 208}},
        {{0, 0, 208, 300}, {0, 98, 208, 104}},  // smaller: the exact scale 0.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.w);
        const auto draws = draw(DuelView::create("hero", "foe", "yard"), c.area);
        // The background comes first, so that both fighters are painted over it.
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(draws[0].texture, bg.get());
        EXPECT_EQ(draws[0].dest, c.stage);
    }
    // An area without width draws nothing, and the next line extends this from textures to calls
    // of any kind.
    EXPECT_TRUE(draw(at(7, 13), {0, 0, 0, 100}).empty());
    EXPECT_TRUE(r.renderer.calls.empty());
}

TEST_F(DuelDraw, NamePlatesOnlyForFightersOnStage) {
    DuelView view = at(7, 30);
    // Set by hand, since at() changes the position alone; in play the flag comes with the end of a
    // flight.
    view.fighters[1].offstage = true;
    (void)draw(view, {0, 0, 480, 270});
    const auto texts = r.renderer.all<test::TextDraw>();
    ASSERT_EQ(texts.size(), 2u);  // the shadow and the name, of the left fighter only
    EXPECT_EQ(texts[1].text, "레온");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::drama
