// The drama screen's frames, drawn for real on the headless renderer and compared with golden pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/script/compile.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/portrait.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::drama::Step;

// A sheet of 14 cells of 96 x 96 that face right: a body whose height follows the pose and a head on
// its right side, so that a mirrored cell shows.
assets::TextureHandle make_sheet(platform::Renderer& renderer, std::uint8_t red, std::uint8_t blue) {
    // One row of cells, one for each pose from 0 to 13, which makes 1344 x 96 pixels.
    constexpr int cells = 14;
    constexpr int w = 96 * cells;
    constexpr int h = 96;
    // All zero means transparent, so pixels that the loop skips let the stage show through.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cell = x / 96;
            const int cx = x % 96;
            // The top drops 2 pixels a cell, from 30 in cell 0 to 56 in cell 13, while the feet
            // stay at 91. A wrong cell is therefore visible in the picture.
            const bool body = cx >= 36 && cx < 58 && y >= 30 + cell * 2 && y < 92;
            // Reaches 6 pixels past the body on the right, which gives the cell its direction. Its
            // rows end where the tallest body begins, so the two never overlap.
            const bool head = cx >= 48 && cx < 64 && y >= 14 && y < 30;
            if (!body && !head) continue;
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = head ? 240 : red;
            // Runs from 60 to 190 over the 14 cells and so fits a byte.
            p[1] = head ? 200 : static_cast<std::uint8_t>(60 + cell * 10);
            p[2] = head ? 160 : blue;
            p[3] = 255;
        }
    auto texture = renderer.create_texture(w, h, rgba);
    // Throws because ASSERT macros need a function that returns void; the exception fails the test
    // just the same.
    if (!texture) throw std::runtime_error(texture.error());
    return assets::TextureHandle(std::move(*texture));
}

class DramaFrames : public ::testing::Test {
  protected:
    DramaFrames() {
        pack = test::small_pack();
        // The long wait keeps the scene from ending by itself during the few steps a test takes.
        auto scenes = script::compile_drama("g.drama", "== g\n@wait 5000\n");
        if (!scenes) throw std::runtime_error(scenes.error().message);
        pack.scenes.emplace("g", scenes->front());
        // The app gets a copy, so the scene has to be in the pack before this line. The fixture's
        // own pack serves draw().
        t.app().game() = std::make_shared<load::LoadedPack>(pack);
        t.app().campaign() = test::small_campaign();
    }

    // The screen's context with the pixel canvas's drawing.
    drama::DramaContext context() {
        // Takes everything from the app except the drawing, which goes to p, so a screen made with
        // this context measures and draws on the same canvas.
        drama::DramaContext app = drama_context(t.app().context());
        return {app.pack,  app.campaign, p.gfx,   app.audio,      app.assets, app.toasts,
                app.input, app.keys,     app.log, app.text_speed, 0,          0};
    }

    void draw(const DramaScreen& screen) {
        p.gfx.canvas().bind();
        p.h.renderer->clear(gfx::rgb(200, 40, 200));  // nothing of it may show through
        gfx::PictureContext pcx{p.gfx, pictures, &pack};
        drama::DramaDrawContext cx{pcx, 0, {-10, -10}, false};
        screen.draw_scene(cx);
    }

    test::TestApp t;
    // A second canvas beside the app's: t.screenshot() shows the app's whole stack, p.image() only
    // what draw() painted.
    test::PixelGfx p;
    test::FakePictures pictures;
    load::LoadedPack pack;
};

TEST_F(DramaFrames, AnOverlaySceneDimsTheBattleBelow) {
    t.start(t.screen("battle"));
    auto* battle = dynamic_cast<test::FakeScreen*>(t.app().stack().back().get());
    ASSERT_NE(battle, nullptr);
    // A flat, known colour below makes the strength of the dimming readable in the picture.
    battle->fill = platform::Color{0.3f, 0.55f, 0.35f, 1};
    t.steps(15);
    t.app().handle_request(push_request(
        DramaScreen::create(drama_context(t.app().context()), "g", {save::SceneKind::Overlay{}}, {})));
    t.steps(2);
    ASSERT_EQ(t.top_name(), "drama");
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "drama_overlay_veil"));
}

TEST_F(DramaFrames, PortraitsInTheirSlotsWithTheSpeakerLit) {
    for (const char* key : {"portraits/hero_face", "portraits/aide", "portraits/guard"})
        pictures.ready(key, test::make_portrait(*p.h.renderer));
    auto screen = DramaScreen::create(context(), "g", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    for (Step step :
         {Step{Step::Show{"hero_face", script::Slot::Left}}, Step{Step::Show{"guard", script::Slot::Center}},
          Step{Step::Show{"aide", script::Slot::Right}}})
        (void)screen->exec_scene_command(ctx, step);
    // Brings the portraits to full strength at once; otherwise they would still be at the start of
    // their fade when drawn.
    screen->stage.finish_transitions();
    (void)screen->exec_scene_command(ctx, Step{Step::Line{"레온", "hero_face", "북쪽 고개를 넘자."}});
    // std::get throws unless the line has just put the screen into its text state, so the order of
    // these steps matters.
    auto& text = std::get<drama::PlayState::Text>(screen->state.value).shown.flow;
    // More than the line has characters, so the whole of it is drawn and not a part of its typing.
    text.shown = 100;
    // One second in all, well beyond the tenth of a second in which a portrait dims or lights up.
    for (int i = 0; i < 10; ++i)
        screen->stage.update(0.1f, 1, true, screen->current_highlight());
    draw(*screen);
    EXPECT_TRUE(test::matches_golden(p.image(), "drama_portraits"));
}

TEST_F(DramaFrames, ADuelWithFallbackSheetsOnThePlainStage) {
    pictures.ready("duel/left", make_sheet(*p.h.renderer, 70, 90));
    pictures.ready("duel/right", make_sheet(*p.h.renderer, 150, 40));
    // The fighters' own sheets count as failed, which makes the drawing fall back to the two
    // sheets above.
    pictures.failed("duel/hero");
    pictures.failed("duel/aide");
    auto screen = DramaScreen::create(context(), "g", {save::SceneKind::Node{}}, {});
    drama::DramaContext ctx = context();
    screen->skipping = true;  // the acts play at once
    // The charge leaves the left fighter 4 units short of the right one. The strike ends standing
    // in pose 0, so the pose to be drawn is set by hand afterwards.
    for (Step step : {Step{Step::Duel{"hero", "aide", std::nullopt}},
                      Step{Step::DuelAct{script::DuelSide::Left, script::DuelAct::charge()}},
                      Step{Step::DuelAct{script::DuelSide::Right, script::DuelAct::back()}},
                      Step{Step::DuelAct{script::DuelSide::Right, script::DuelAct::strike(4)}}})
        (void)screen->exec_scene_command(ctx, step);
    screen->skipping = false;
    // A turned right fighter faces away: mirror the other way.
    screen->duel->fighters[1].pose = 5;
    screen->duel->fighters[1].turned = true;
    draw(*screen);
    EXPECT_TRUE(test::matches_golden(p.image(), "drama_duel_fallback"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
