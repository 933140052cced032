// The battle frame with the player's selection, menus, overlays and questions open.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/game/screens/battle/draw.hpp"
#include "kestrel/game/screens/battle/input.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "support/battle_flow.hpp"
#include "support/fake_pictures.hpp"
#include "support/text_lines.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::battle_screen {
namespace {

using gfx::Color;
using gfx::Point;
using Strings = std::vector<std::string>;

// Cell (0, 0) of the flow battle's map is at (144, 63).
Point cell(float x, float y) {
    // Cells are 16 pixels square: cell(1, 3) is at (160, 111).
    return {144 + 16 * x, 63 + 16 * y};
}

struct Rgba {
    int r, g, b;
};

// Sets up one battle screen and two renderers. record() keeps the draw calls, for text and
// rectangles, while pixel() draws for real and reads a colour back, which also shows blending.
class InputFrames : public ::testing::Test, public test::BattleFlowFixture {
  protected:
    InputFrames() {
        screen = start();
        // Puts the flow straight into play and, below, shows the units by hand, so a test can draw
        // its first frame without running earlier ones.
        screen->pacing().flow().value = BattleFlow::Play{};
        screen->control().put_cursor({0, 0});
        for (UnitVisual& v : screen->show().visuals().units)
            v.visible = true;
    }

    Strings record() {
        // Emptied first, so the lines returned and the rectangles that tests read afterwards
        // belong to this one frame.
        r.renderer.calls.clear();
        const DrawContext cx{r.gfx, pictures, 0, false, 0, std::nullopt};
        screen->draw_frame(cx);
        return test::text_lines(r);
    }
    bool shows(std::string_view text) {
        const Strings lines = record();
        return std::ranges::any_of(lines,
                                   [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    Rgba pixel(Point at, bool danger_range = false) {
        p.gfx.canvas().bind();
        p.h.renderer->clear(gfx::rgb(200, 40, 200));
        const DrawContext cx{p.gfx, pixel_pictures, 0, danger_range, 0, std::nullopt};
        screen->draw_frame(cx);
        const platform::Image image = p.image();
        // Rows of 4-byte pixels, with the point cut to whole pixels. There is no range check, so
        // the point must lie on the canvas.
        const std::size_t i =
            (static_cast<std::size_t>(at.y) * image.width + static_cast<std::size_t>(at.x)) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }

    // The selection itself decides from the state what choosing the unit means: unit 0 becomes
    // Selected, the enemy unit 2 becomes Inspect.
    void select_unit(std::uint64_t unit) {
        Selection selection;
        selection.select_unit(screen->state(), screen->pack(), unit);
        screen->control().select(std::move(selection));
    }

    std::unique_ptr<BattleScreen> screen;
    test::RecordingGfx r;
    test::FakePictures pictures;
    test::PixelGfx p;
    test::FakePictures pixel_pictures;
};

// `colour` at alpha `a` over the clear colour, per channel in 0..255.
Rgba over_clear(Color c, float a) {
    // top runs from 0 to 1 and under from 0 to 255. For the range's red, 0.18 at 0.46 x 0.91 =
    // 0.4186: 45.9 x 0.4186 + 11 x 0.5814 = 25.6, rounded to 26.
    const auto mix = [a](float top, int under) {
        return static_cast<int>(std::lround(top * 255 * a + under * (1 - a)));
    };
    return {mix(c.r, 11), mix(c.g, 15), mix(c.b, 28)};
}

void expect_near(Rgba actual, Rgba expected) {
    EXPECT_NEAR(actual.r, expected.r, 2);
    EXPECT_NEAR(actual.g, expected.g, 2);
    EXPECT_NEAR(actual.b, expected.b, 2);
}

TEST_F(InputFrames, RangeColoursAndThePathToTheCursor) {
    // The pulse at time 0 is 0.82 + 0.18 x 0.5.
    const float pulse = 0.91f;
    select_unit(0);
    ASSERT_TRUE(screen->control().selection().is<Selection::Selected>());
    // From (2, 3) the path runs down column 2 through (2, 4), while (1, 3), sampled first, lies in
    // range but off the path.
    screen->control().put_cursor({2, 5});
    const Point reach = cell(1, 3);
    expect_near(pixel({reach.x + 6, reach.y + 6}), over_clear({0.18f, 0.45f, 1.0f, 1}, 0.46f * pulse));
    const Point end = cell(2, 5);
    const Rgba dot = pixel({end.x + 8, end.y + 8});
    EXPECT_GT(dot.r, 200);
    EXPECT_GT(dot.g, 180);
    EXPECT_LT(dot.b, 150) << "the path's dot at the cursor";
    // 8 pixels above the top of (2, 5) is the middle of (2, 4).
    const Rgba line = pixel({end.x + 8, end.y - 8});
    EXPECT_GT(line.r, 180) << "the path's line through (2, 4)";
    // On the unit's own cell there is no path; the range stays.
    screen->control().put_cursor({2, 3});
    const Rgba plain = pixel({cell(2, 4).x + 8, cell(2, 4).y + 8});
    expect_near(plain, over_clear({0.18f, 0.45f, 1.0f, 1}, 0.46f * pulse));
    // An enemy's range is only inspected, lighter.
    select_unit(2);
    ASSERT_TRUE(screen->control().selection().is<Selection::Inspect>());
    const Point near_enemy = cell(8, 7);
    expect_near(pixel({near_enemy.x + 6, near_enemy.y + 6}),
                over_clear({0.18f, 0.45f, 1.0f, 1}, 0.26f * pulse));
}

TEST_F(InputFrames, DangerCellsReplaceTheRangesWhenIdleAndHideUnderAnythingOpen) {
    // (1, 3) is also in unit 0's range, so one pixel tells which of the two layers was drawn.
    screen->hud().set_danger(DangerCache{{}, {{1, 3}, {11, 9}}});
    const Point reach = cell(1, 3);
    const Point at{reach.x + 6, reach.y + 6};
    // A cell no panel of the overlays below reaches.
    const Point corner{cell(11, 9).x + 6, cell(11, 9).y + 6};
    const Rgba danger = over_clear({1.0f, 0.42f, 0.08f, 1}, 0.26f);
    expect_near(pixel(at, true), danger);
    // A selected unit's ranges are drawn instead, even with the setting on.
    select_unit(0);
    expect_near(pixel(at, true), over_clear({0.18f, 0.45f, 1.0f, 1}, 0.46f * 0.91f));
    screen->control().select({Selection::Idle{}});
    expect_near(pixel(corner, true), danger);
    screen->control().show_overlay({BattleOverlay::BattleMenu{ui::Menu::create({}, 1)}});
    {
        SCOPED_TRACE("only the battle menu's dimming");
        // Black at 0.25 leaves red near 8; a danger cell under it, at 74 before dimming, would
        // stay at about 56.
        expect_near(pixel(corner, true), over_clear({0, 0, 0, 1}, 0.25f));
    }
    screen->control().show_overlay({BattleOverlay::None{}});
    screen->control().ask(BattleConfirm{ui::ConfirmDialog::create(r.gfx, kEndTurnQuestion), false});
    {
        SCOPED_TRACE("only the question's dimming");
        expect_near(pixel(corner, true), over_clear({0, 0, 0, 1}, 0.35f));
    }
    screen->control().ask(std::nullopt);
    screen->control().select({Selection::UnitMenu{0, nullptr}});
    screen->sync_command_menu(r.gfx);
    ASSERT_TRUE(screen->control().command_menu().has_value());
    // The menu was built by the sync above and there is no second sync, so it stays open over an
    // idle selection. That makes the menu itself the one thing hiding the danger cells.
    screen->control().select({Selection::Idle{}});
    {
        SCOPED_TRACE("under an open command menu");
        expect_near(pixel(corner, true), Rgba{11, 15, 28});
    }
}

TEST_F(InputFrames, AnAttackTargetShowsItsForecastAndARedCursor) {
    screen->control().select({Selection::AttackTarget{0, nullptr, {2}}});
    // The forecast needs the cursor on a listed target, here unit 2's own cell.
    screen->control().put_cursor(screen->state().units[2].pos);
    EXPECT_TRUE(shows("name 레온 → 병사3 ~"));
    bool red_cursor = false;
    for (const test::FillRect& f : r.renderer.all<test::FillRect>())
        red_cursor = red_cursor || f.color == gfx::rgb(255, 106, 90);
    EXPECT_TRUE(red_cursor);
    // Off the targets: the plain panels, no forecast.
    screen->control().put_cursor({0, 0});
    // The arrow stands in the forecast's title, so its absence means no forecast.
    EXPECT_FALSE(shows("→"));
}

TEST_F(InputFrames, AStrategyListShowsTheHoveredRowsReason) {
    // The field that can hold target cells holds the reason LowMp instead. The list opens on its
    // first row, so the reason shows with no pointer input.
    StrategyChoice choice{"fire", "화계", "불을 지른다", std::string("fire"), Unavailable::LowMp, 6};
    screen->control().select({Selection::StrategyList{0, nullptr, {choice}}});
    screen->sync_command_menu(r.gfx);
    ASSERT_TRUE(screen->control().command_menu().has_value());
    const Strings lines = record();
    const auto has = [&](std::string_view t) {
        return std::ranges::any_of(lines,
                                   [&](const std::string& l) { return l.find(t) != std::string::npos; });
    };
    EXPECT_TRUE(has("bad MP가 부족하다 ~"));
    EXPECT_TRUE(has("[화계] 불을 지른다"));
    EXPECT_FALSE(has("name 레온 ~")) << "no unit panel over an open list while idle";
}

TEST_F(InputFrames, OverlaysAndTheQuestionCoverTheMap) {
    screen->control().show_overlay({BattleOverlay::Objectives{}});
    EXPECT_TRUE(shows("Z / X 닫기"));
    screen->control().show_overlay({BattleOverlay::None{}});
    screen->control().ask(BattleConfirm{ui::ConfirmDialog::create(r.gfx, kEndTurnQuestion), false});
    const Strings lines = record();
    EXPECT_TRUE(
        std::ranges::any_of(lines, [](const std::string& l) { return l.find("예") != std::string::npos; }));
    bool dimmed = false;
    // The question dims the whole 480 x 270 canvas with one black rectangle, at 0.35 where the
    // battle menu uses 0.25.
    for (const test::FillRect& f : r.renderer.all<test::FillRect>())
        dimmed = dimmed || (f.rect == platform::Rect{0, 0, 480, 270} && f.color == Color{0, 0, 0, 0.35f});
    EXPECT_TRUE(dimmed);
}

}  // namespace
}  // namespace kestrel::game::battle_screen
