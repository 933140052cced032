/*
 * Runs the battle screen's drawing functions against a recording renderer and compares what was
 * recorded, such as rectangles, colours and text lines, with exact expected values. The fixture
 * holds the recorder, a fake picture source and a context that refers to both, so drawing calls
 * reach the recorder either through that context or directly. Records pile up until a test clears
 * them, which is why most tests empty the call list between steps. The fake fonts give characters
 * fixed widths, so the expected positions can be worked out by hand. One test draws with real
 * fonts into pixels instead, to check that long texts stay inside their panels, and a few check
 * pure text or layout functions without drawing.
 */
#include "kestrel/game/screens/battle/drawers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/combat.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/terrain.hpp"
#include "support/fake_pictures.hpp"
#include "support/text_lines.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::battle_screen {
namespace {

using Strings = std::vector<std::string>;
using test::FillRect;
using test::TextureDraw;

// Colours are compared with a tolerance because many are float products: 0.46f * 0.82f computed in
// the drawer and again in a test may differ in the last bits. Rectangles, in contrast, are
// compared exactly.
void expect_colour(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
    EXPECT_NEAR(actual.a, expected.a, 1e-4f);
}

// Drops the colours but keeps the drawing order, so a comparison with a list of rectangles also
// fixes which part is painted over which.
std::vector<Rect> rects(const std::vector<FillRect>& fills) {
    std::vector<Rect> out;
    for (const FillRect& f : fills)
        out.push_back(f.rect);
    return out;
}

// Members are initialised in the order they are declared, and `cx` is built from `r.gfx` and
// `pictures`, so it has to stay below both.
class Drawers : public ::testing::Test {
  protected:
    Strings texts() { return test::text_lines(r); }
    std::shared_ptr<platform::Texture> texture(std::uint32_t w, std::uint32_t h) {
        return std::shared_ptr<platform::Texture>(r.renderer.texture(w, h));
    }
    // The width of the highlight line a gauge in `rect` shows over its fill; 0 for an empty gauge.
    float gauge_fill(Rect rect) {
        // The highlight is recognised by its place one pixel inside the gauge's corner, its height
        // of 1 and its colour at alpha 0.35. Only the corner of `rect` is compared, not its width
        // or height, so the caller has to judge the returned width itself. The exact float
        // comparison works as long as the drawer uses the same literals.
        for (const FillRect& f : r.renderer.all<FillRect>())
            if (f.rect.x == rect.x + 1 && f.rect.y == rect.y + 1 && f.rect.h == 1 && f.color.a == 0.35f &&
                f.color.r == 1)
                return f.rect.w;
        return 0;
    }

    test::RecordingGfx r;
    test::FakePictures pictures;
    gfx::PictureContext cx{r.gfx, pictures, nullptr};
};

TEST_F(Drawers, CellMarksAndTheCursorBrackets) {
    // A range cell at the pulse's lowest point: 0.82 of the colour's alpha, its outline 0.55 x 0.82.
    const double low = -std::numbers::pi / 2 / 3.2;
    draw_range_cell(r.renderer, 10, 20, 16, {0.18f, 0.45f, 1.0f, 0.46f}, low);
    auto fills = r.renderer.all<FillRect>();
    ASSERT_EQ(fills.size(), 5u);
    // The outline lies one pixel inside the cell: its top row is at 21 and its bottom row at 34 =
    // 20 + 16 - 2. The side bars run from 22 to 33, between those rows, so no corner pixel is
    // blended twice with the translucent colour.
    EXPECT_EQ(rects(fills),
              (std::vector<Rect>{
                  {10, 20, 16, 16}, {11, 21, 14, 1}, {11, 34, 14, 1}, {11, 22, 1, 12}, {24, 22, 1, 12}}));
    expect_colour(fills[0].color, {0.18f, 0.45f, 1.0f, 0.46f * 0.82f});
    expect_colour(fills[1].color, {0.53f, 0.8f, 1.0f, 0.55f * 0.82f});
    r.renderer.calls.clear();
    draw_range_cell(r.renderer, 0, 0, 2, {1, 0, 0, 1}, 0);
    EXPECT_EQ(r.renderer.all<FillRect>().size(), 1u) << "a cell of 2 has no room for the outline";

    r.renderer.calls.clear();
    // The fractional origin has to land on whole pixels: 10.4 goes to 10 and 19.6 to 20. Unlike
    // the range cell, the border here lies on the cell's outermost pixels, again with side bars
    // that stop short of the rows.
    draw_danger_cell(r.renderer, 10.4f, 19.6f, 16);
    fills = r.renderer.all<FillRect>();
    EXPECT_EQ(rects(fills),
              (std::vector<Rect>{
                  {10, 20, 16, 16}, {10, 20, 16, 1}, {10, 35, 16, 1}, {10, 21, 1, 14}, {25, 21, 1, 14}}));
    expect_colour(fills[0].color, {1.0f, 0.42f, 0.08f, 0.26f});

    struct Case {
        double t;
        float step;  // how far the brackets moved inward
    };
    // The brackets switch every 0.2 s between their resting place and one pixel inward. The times
    // sit on both sides of each switch, so 0.19 still rests, 0.2 and 0.39 are moved in, and 0.4
    // rests again.
    for (const Case c : {Case{0, 0}, Case{0.19, 0}, Case{0.2, 1}, Case{0.39, 1}, Case{0.4, 0}}) {
        SCOPED_TRACE(c.t);
        r.renderer.calls.clear();
        draw_cursor_brackets(r.renderer, 32, 48, 16, c.t, {1, 0, 0, 1});
        fills = r.renderer.all<FillRect>();
        // Four corners of two bars each make eight bars, and each has a shadow. The eight shadows
        // come first, so that no shadow covers a bar, and each lies one pixel right of and below
        // its bar. At rest the bars start at 31, 47 and end at 49, 65, one pixel outside the 16
        // wide cell at 32, 48.
        ASSERT_EQ(fills.size(), 16u);
        const float e = c.step;
        // The shadow of the top-left bar, then the bars themselves.
        EXPECT_EQ(fills[0].rect, (Rect{32 + e, 48 + e, 5, 2}));
        expect_colour(fills[0].color, {0, 0, 0, 0.6f});
        EXPECT_EQ(fills[8].rect, (Rect{31 + e, 47 + e, 5, 2}));
        EXPECT_EQ(fills[15].rect, (Rect{49 - e - 2, 65 - e - 5, 2, 5}));
        expect_colour(fills[15].color, {1, 0, 0, 1});
    }
}

TEST_F(Drawers, TheMovePathJoinsCellCentresAndEndsInADot) {
    // An empty path must draw nothing at all, as there is no last centre to put the dot on.
    draw_move_path(r.renderer, {});
    EXPECT_TRUE(r.renderer.calls.empty());
    const Point one[] = {{40, 40}};
    draw_move_path(r.renderer, one);
    EXPECT_TRUE(r.renderer.all<test::Line>().empty()) << "a one-cell path is only the dot";
    ASSERT_EQ(r.renderer.all<test::Triangles>().size(), 1u);
    r.renderer.calls.clear();
    const Point three[] = {{8, 8}, {24, 8}, {24, 24}};
    draw_move_path(r.renderer, three);
    EXPECT_TRUE(r.renderer.all<test::Line>().empty());
    // The step from (8, 8) to (24, 8) covers the pixels 7 to 25 across, one past each centre,
    // which makes 19 wide and 3 high. The second step starts from the same corner, so the two
    // bands meet without a notch at the turn.
    const auto batches = r.renderer.all<test::Triangles>();
    ASSERT_EQ(batches.size(), 2u) << "the bands, then the dot";
    // Three canvas pixels wide, the centre's pixel and one on either side, over the whole step.
    EXPECT_EQ(test::quads_of(batches[0]), (std::vector<Rect>{{7, 7, 19, 3}, {23, 7, 3, 19}}));
    // Rows of the disc with the same width come out as one rectangle: a 4 wide row at 21, four 6
    // wide rows from 22 to 25, and a 4 wide row at 26.
    const auto dot = test::quads_of(batches[1]);
    ASSERT_TRUE(dot);
    EXPECT_EQ(*dot, (std::vector<Rect>{{22, 21, 4, 1}, {21, 22, 6, 4}, {22, 26, 4, 1}}))
        << "a disc of radius 3 about the last centre";
}

TEST_F(Drawers, TheSideFlagWavesThroughFourColumnsOfItsSidesRow) {
    // The order of the steps matters: the sheet is first unknown, then failed, then ready. The
    // first two must leave the call list empty, which is also why no clearing is needed between
    // them.
    draw_side_flag(cx, 10, 10, battle::Side::Enemy, 0, 1);
    EXPECT_TRUE(r.renderer.calls.empty()) << "nothing while the sheet loads";
    pictures.failed("ui/flags");
    draw_side_flag(cx, 10, 10, battle::Side::Enemy, 0, 1);
    EXPECT_TRUE(r.renderer.calls.empty()) << "nor when it is missing";

    const auto sheet = texture(64, 48);
    pictures.ready("ui/flags", sheet);
    struct Case {
        battle::Side side;
        double time;
        Rect source;
    };
    // The sheet is 64 by 48, four columns by three rows of 16, with the rows in the order player,
    // ally, enemy. The cases fit six columns a second: 0.5 s gives column 3, and 0.67 s gives
    // 4.02, which wraps to column 0. For -0.1 s, -0.6 rounds down to -1 and wraps to column 3,
    // where a plain remainder would give a negative source position.
    const Case cases[] = {
        {battle::Side::Player, 0, {0, 0, 16, 16}},     {battle::Side::Player, 0.17, {16, 0, 16, 16}},
        {battle::Side::Ally, 0.5, {48, 16, 16, 16}},   {battle::Side::Enemy, 0.67, {0, 32, 16, 16}},
        {battle::Side::Enemy, -0.1, {48, 32, 16, 16}},  // a negative time still picks a column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        r.renderer.calls.clear();
        draw_side_flag(cx, 10.4f, 9.6f, c.side, c.time, 0.5f);
        const auto draws = r.renderer.all<TextureDraw>();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].texture, sheet.get());
        EXPECT_EQ(draws[0].source, c.source);
        EXPECT_EQ(draws[0].dest, (Rect{10, 10, 16, 16}));
        expect_colour(draws[0].tint, {1, 1, 1, 0.5f});
    }
}

TEST_F(Drawers, CrownStarsAndAffinityArrow) {
    // The first fill is the dark backing, one pixel larger on each side than the crown. The band
    // and the three points follow, and the red pixel in the middle of the band has to come last,
    // or the band would cover it.
    draw_crown_mark(r.renderer, 20, 30, 0.5f);
    auto fills = r.renderer.all<FillRect>();
    EXPECT_EQ(
        rects(fills),
        (std::vector<Rect>{
            {19, 29, 9, 7}, {20, 32, 7, 3}, {20, 30, 1, 2}, {23, 30, 1, 2}, {26, 30, 1, 2}, {23, 33, 1, 1}}));
    expect_colour(fills[0].color, {0.2f, 0.1f, 0, 0.45f});
    expect_colour(fills[5].color, gfx::rgb(216, 52, 44, 0.5f));

    r.renderer.calls.clear();
    draw_confusion_stars(r.renderer, 100, 50, 0, 1);
    fills = r.renderer.all<FillRect>();
    // Each of the three stars takes four fills, so indices 2, 6 and 10 pick the same 3 wide bar of
    // each, centred on the star. The orbit is flattened: a circle of radius 6 would put the second
    // and third stars about 5 below and above the centre, but they are only 2 away.
    ASSERT_EQ(fills.size(), 12u);
    // At time 0 the first star is 6 to the right of the centre, the others at 120 and 240 degrees.
    EXPECT_EQ(fills[2].rect, (Rect{105, 50, 3, 1}));
    EXPECT_EQ(fills[6].rect, (Rect{96, 52, 3, 1}));   // (97, 52)
    EXPECT_EQ(fills[10].rect, (Rect{96, 48, 3, 1}));  // (97, 48)

    r.renderer.calls.clear();
    draw_affinity_arrow(r.renderer, 10, 20, true);
    draw_affinity_arrow(r.renderer, 10, 20, false);
    const auto tris = r.renderer.all<test::Triangles>();
    ASSERT_EQ(tris.size(), 2u);
    // The quads run from the top row down, so the front one is the 2 wide tip when the arrow
    // points up and the 8 wide base when it points down.
    const auto up = test::quads_of(tris[0]);
    const auto down = test::quads_of(tris[1]);
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->front(), (Rect{13, 21, 2, 2})) << "favourable points up";
    EXPECT_EQ(up->back(), (Rect{10, 26, 8, 1}));
    EXPECT_EQ(down->front(), (Rect{10, 20, 8, 1})) << "unfavourable points down";
    EXPECT_EQ(down->back(), (Rect{13, 24, 2, 2}));
}

TEST_F(Drawers, FloatingTextsRiseFadeAndBounce) {
    struct Case {
        std::string name;
        battle_screen::FloatingText text;
        Strings lines;  // the text, its outline's last pass read as its shadow
    };
    // `stack` counts the texts already shown over the same cell, so a case can leave it at 0 and
    // only the stacked note sets it.
    const auto text = [](std::string s, std::uint8_t style, float age, std::uint8_t stack = 0) {
        battle_screen::FloatingText f;
        f.text = std::move(s);
        f.style = style;
        f.age = age;
        f.stack = stack;
        return f;
    };
    // The cell is at (100, 100), 16 wide; a character is 10 wide in the body font and about 8.3 small.
    const std::vector<Case> cases{
        // Age 0: no rise, no bounce yet; at 0.075 the bounce is at its top (-3) and the rise 2.625.
        {"damage at birth", text("80", 0, 0), {"98,92 M 255,255,255,1.00 80"}},
        {"damage bouncing", text("80", 1, 0.075f), {"98,86 M 255,107,92,1.00 80"}},
        // Past 3/4 of its life it fades: at 1.0 of 1.1, q = 0.909, alpha 0.364.
        {"troops fading", text("+30", 2, 1.0f), {"96,82 S 124,240,140,0.36 +30 ~0.31"}},
        {"stacked note", text("반격", 6, 0.5f, 2), {"100,60 S 255,242,192,1.00 반격 ~0.85"}},
        {"unknown style as damage", text("9", 9, 0.3f), {"104,82 S 255,255,255,1.00 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.renderer.calls.clear();
        draw_floating_text(r.gfx, 100, 100, 16, c.text);
        const auto draws = r.renderer.all<test::TextDraw>();
        ASSERT_EQ(draws.size(), 6u) << "five outline passes and the text";
        const Strings lines = texts();
        // The five outline passes are recorded before the text, since they must lie under it. The
        // last line is therefore the text itself, and it is the one compared.
        EXPECT_EQ(lines.back(), c.lines.back());
    }
    // The outline of a coloured style is a little lighter than the text; of a damage number it is not.
    r.renderer.calls.clear();
    draw_floating_text(r.gfx, 0, 0, 16, text("+1", 3, 0));
    expect_colour(r.renderer.all<test::TextDraw>()[0].color, {0, 0, 0, 0.85f});
    r.renderer.calls.clear();
    draw_floating_text(r.gfx, 0, 0, 16, text("1", 0, 0));
    expect_colour(r.renderer.all<test::TextDraw>()[0].color, gfx::rgb(154, 16, 16));
}

TEST_F(Drawers, TheStatusBarLaysItsFiguresOutFromTheLeftAndTheRight) {
    const HudMirror mirror{120, 3, battle::Side::Enemy, battle::Weather::Rain};
    // The figures after the turn follow on from its width: 제 3턴 takes 33.3 from 150, " / 20" takes
    // 41.7 more to 225, and the phase starts 12 further at 237. The gold stays fixed at 400, and
    // the found amount starts 3 after "12,345", at 400 + 50 + 3.
    draw_status_bar(cx, "사수관 전투", mirror, 20, 12345);
    // "사수관 전투" is 6 small characters of 25/3: the turn starts at max(6 + 50 + 12, 150).
    EXPECT_EQ(texts(), (Strings{"6,2 S gold 사수관 전투 ~", "150,2 S body 제 3턴 ~",
                                "183.333,2 S muted  / 20 ~", "237,2 S bad 적군 페이즈 ~", "336,2 S body 비 ~",
                                "400,2 S gold 12,345 ~", "453,2 S good +120 ~"}));
    EXPECT_EQ(pictures.asked, (Strings{}));
    r.renderer.calls.clear();
    // A long name pushes the turn and the phase right; no gold found shows no "+".
    draw_status_bar(cx, "아주아주아주아주아주아주아주 긴 이름의 전투",
                    {0, 12, battle::Side::Player, battle::Weather::Clear}, 30, 0);
    const Strings lines = texts();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "209.667,2 S body 제 12턴 ~");
    EXPECT_EQ(lines[3], "305,2 S player 아군 페이즈 ~");
    EXPECT_EQ(lines[5], "400,2 S gold 0 ~");
}

TEST_F(Drawers, TheFrameStatusFillsItsAreasAndDropsTheGoldRowWhenLow) {
    const HudMirror mirror{50, 7, battle::Side::Ally, battle::Weather::Cloudy};
    // The row is filled from the right, so the title gets what is left over. It is cut to seven
    // characters, which end at 161.3. An eighth would reach 169.7 and run into the turn text at
    // 166.
    draw_frame_status(cx, {100, 4, 200, 20}, {320, 4, 120, 30}, "긴 이름의 전투입니다", mirror, 30, 1500);
    // Phase text 6 chars (50 wide) right-aligned to 297; turn text "제 7턴 / 30" 9 chars (75) ends at 241.
    EXPECT_EQ(texts(),
              (Strings{"247,8 S ally 우군 페이즈 ~", "166,8 S body 제 7턴 / 30 ~",
                       "103,8 S gold 긴 이름의 전 ~", "340,6 S body 흐림 ~", "340,19 S gold 1,500 +50 ~"}));
    r.renderer.calls.clear();
    // Both areas are just too low: 8 is under the 12 the title row needs for centring, and 25 is
    // one short of the 26 for two status rows. The phase ends 3 before the area's right edge, so
    // it starts at 200 - 3 - 50 = 147.
    draw_frame_status(cx, {0, 0, 200, 8}, {320, 4, 80, 25}, "전투",
                      {0, 1, battle::Side::Player, battle::Weather::Clear}, 5, 10);
    const Strings lines = texts();
    ASSERT_EQ(lines.size(), 4u) << "a status area under 26 high has no gold row";
    EXPECT_EQ(lines[0].substr(0, 6), "147,0 ") << "a title area under 12 high puts the row at its top";
}

TEST_F(Drawers, FrameMarginsUseThePictureOnlyAtTheCanvasSize) {
    const platform::Size canvas{480, 270};
    const Rect view{8, 20, 400, 240};
    // The top and bottom strips span the whole canvas, and the left and right ones are only as
    // high as the view, so the four never overlap. The right strip starts at 8 + 400 = 408 and
    // takes the remaining 72.
    const std::vector<Rect> margins{{0, 0, 480, 20}, {0, 260, 480, 10}, {0, 20, 8, 240}, {408, 20, 72, 240}};
    draw_frame_margins(r.renderer, nullptr, canvas, view);
    auto fills = r.renderer.all<FillRect>();
    EXPECT_EQ(rects(fills), margins);
    expect_colour(fills[0].color, gfx::rgb(13, 22, 80));

    r.renderer.calls.clear();
    // Two pixels too high is enough to reject the picture. The strips are copied one to one, with
    // the source equal to the destination, so a picture of another size would not line up with the
    // canvas.
    const auto wrong = texture(480, 272);
    draw_frame_margins(r.renderer, wrong.get(), canvas, view);
    EXPECT_EQ(rects(r.renderer.all<FillRect>()), margins) << "a picture of another size is ignored";
    EXPECT_TRUE(r.renderer.all<TextureDraw>().empty());

    r.renderer.calls.clear();
    const auto right = texture(480, 270);
    // This view touches the left, right and bottom edges of the canvas, which leaves only the
    // strip of 20 at the top.
    draw_frame_margins(r.renderer, right.get(), canvas, {0, 20, 480, 250});
    const auto draws = r.renderer.all<TextureDraw>();
    ASSERT_EQ(draws.size(), 1u) << "margins without width or height are left out";
    EXPECT_EQ(draws[0].dest, (Rect{0, 0, 480, 20}));
    EXPECT_EQ(draws[0].source, draws[0].dest);
    EXPECT_TRUE(r.renderer.all<FillRect>().empty());
}

// A pack with one class and one terrain, and a state of one unit of each side.
struct PanelBattle {
    // The pieces refer to each other by text and index: the units name the class "spear", the
    // class moves as "foot", the terrain has a cost for "foot", and the 16 tiles of the 4 by 4 map
    // are index 0 into `terrain_ids`. A change to one of them has to be carried through to the
    // others.
    PanelBattle() {
        pack::ClassDef spear;
        spear.id = "spear";
        spear.name = "창병";
        spear.move = 4;
        spear.move_type = "foot";
        spear.atk = 10;
        spear.def = 8;
        pack.classes.emplace("spear", spear);
        pack::TerrainDef plain;
        plain.id = "plain";
        plain.name = "평지";
        plain.cost = {{"foot", 1}};
        pack.terrain.push_back(plain);
        state.map.width = 4;
        state.map.height = 4;
        state.map.terrain_ids = {"plain"};
        state.map.tiles.assign(16, 0);
        for (const battle::Side side : {battle::Side::Player, battle::Side::Enemy}) {
            battle::Unit u;
            // A unit's id is its index in the list, 0 for the player and 1 for the enemy. It also
            // serves as the x position, so the two stand on different tiles.
            u.id = state.units.size();
            u.side = side;
            u.name = side == battle::Side::Player ? "유비" : "장각";
            u.class_ = "spear";
            u.level = 5;
            u.hp = 800;
            u.max_hp = 1000;
            u.morale = 70;
            u.pos = {static_cast<std::int32_t>(u.id), 0};
            u.state = battle::UnitState::Active;
            state.units.push_back(u);
        }
    }
    // Returns a visual synced with the unit as it is at the moment of the call. A test that
    // changes the unit afterwards has to fetch a new one, or the panel is given a unit and a
    // visual that disagree.
    battle_screen::UnitVisual visual(std::uint64_t i) const {
        battle_screen::UnitVisual v;
        v.sync(state.units.at(i), state.phase);
        return v;
    }

    load::LoadedPack pack;
    battle::BattleState state;
};

TEST_F(Drawers, TheUnitPanelShowsRankStatusGaugesAndPowers) {
    PanelBattle b;
    battle::Unit& lord = b.state.units[0];
    lord.lord = true;
    lord.exp = 42;
    lord.statuses = {{battle::StatusKind::Confused, battle::kStatusUntilCured}};
    battle_screen::UnitVisual v = b.visual(0);
    // The panel takes its troop figure from the visual, not from the unit. 799.6 has to show as
    // 800, where cutting off the fraction would give 799. The second panel relies on the same
    // source: its visual is not a number and shows 0, although the unit still has 800.
    v.hp = 799.6f;
    v.confused = true;
    draw_unit_panel(cx, 4, 190, b.pack, b.state, 0, v);
    // The powers come from the same functions the game uses, at the unit's morale of 70, so this
    // test checks how they are shown and does not fix the combat formula.
    const std::int32_t atk = battle::attack_power(b.state, b.pack, 0, 70);
    const std::int32_t def = battle::defense_power(b.state, b.pack, 0, 70);
    // Marks follow the name by its width: 20 for two characters puts 총대장 at 53 + 20 + 4 = 77, and
    // its 25 put 혼란 at 77 + 25 + 3 = 105. Figures on the right are right-aligned, so "800/1000"
    // and "0/0" both end at 181. A confusion that lasts until cured shows no turn count, while the
    // enemy's three turns below read 혼란 3.
    EXPECT_EQ(texts(),
              (Strings{"53,193 M name 유비 ~", "77,196 S gold 총대장 ~", "105,196 S bad 혼란 ~",
                       "149.667,208 S body Lv 5 ~", "53,208 S player 창병 · 아군 ~", "53,220 S muted 병력 ~",
                       "114.333,220 S body 800/1000 ~", "53,230 S muted MP ~", "156,230 S body 0/0 ~",
                       "53,240 S muted 사기 ~", "164.333,240 S body 70 ~",
                       fmt::format("11,251 S body 공격 {} 방어 {}… ~", atk, def), "133,251 S exp EXP 42 ~"}))
        << "the fake small font is so wide that even the closer powers are cut short of the EXP";
    // "800/1000" is 66.7 wide: the gauges shorten to keep 4 before it.
    EXPECT_GT(gauge_fill({75, 224, 35, 5}), 0) << "troops";
    EXPECT_LT(gauge_fill({75, 224, 35, 5}), 34) << "inside the shortened gauge";
    EXPECT_EQ(gauge_fill({75, 234, 35, 5}), 0) << "an MP maximum of 0 shows an empty gauge";

    // A commander of the enemy: "대장", the confusion turns, negative morale, no EXP, its move points.
    r.renderer.calls.clear();
    battle::Unit& foe = b.state.units[1];
    foe.commander = true;
    foe.morale = -5;
    foe.statuses = {{battle::StatusKind::Confused, 3}};
    battle_screen::UnitVisual fv = b.visual(1);
    fv.confused = true;
    fv.hp = std::numeric_limits<float>::quiet_NaN();
    draw_unit_panel(cx, 4, 4, b.pack, b.state, 1, fv);
    const Strings lines = texts();
    ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "77,10 S gold 대장 ~");
    EXPECT_EQ(lines[2], "96.6667,10 S bad 혼란 3 ~");
    EXPECT_EQ(lines[4], "53,22 S bad 창병 · 적군 ~");
    EXPECT_EQ(lines[6], "131,34 S body 0/1000 ~") << "a troop figure that is not a number shows 0";
    EXPECT_EQ(lines[10], "164.333,54 S body -5 ~");
    EXPECT_EQ(gauge_fill({75, 48, 52, 5}), 0) << "troops not a number";
    EXPECT_EQ(gauge_fill({75, 68, 52, 5}), 0) << "negative morale";
    EXPECT_NE(lines[11].find("이동 0"), std::string::npos) << "a confused unit has no move points";

    r.renderer.calls.clear();
    foe.statuses.clear();
    // The visual is built again after the statuses are cleared, which also drops the confusion and
    // the troop figure set by hand above.
    fv = b.visual(1);
    draw_unit_panel(cx, 4, 4, b.pack, b.state, 1, fv);
    EXPECT_NE(texts().back().find(fmt::format("  이동 {}", battle::move_points(b.state, b.pack, 1))),
              std::string::npos)
        << "without the EXP figure the powers have the row to themselves, spaced out";
    // Makes sure the move points really are back. With 0 here, the expectation above would accept
    // the same figure that the confused unit showed.
    EXPECT_NE(battle::move_points(b.state, b.pack, 1), 0);
}

TEST_F(Drawers, TheTerrainPanelLines) {
    struct Case {
        std::string name;
        std::int32_t heal_hp;
        std::int32_t heal_morale;
        bool treasure;
        bool passable;
        Strings lines;
    };
    // The rows are at 28 and 39, and a cell that cannot be entered replaces the defence line
    // instead of adding one. In the widest case the heal line has 14 characters, 116.7 wide, and
    // ends at 133.7. The treasure mark is right-aligned to 134, so its 16.7 start at 117.333.
    const std::vector<Case> cases{
        {"plain", 0, 0, false, true, {"17,13 M gold 마을 ~", "17,28 S body 방어 20% ~"}},
        // The heal line is wider than the panel's least width: the panel grows and the mark moves along.
        {"both heals and a treasure",
         10,
         5,
         true,
         true,
         {"17,13 M gold 마을 ~", "117.333,16 S good 보물 ~", "17,28 S body 방어 20% ~",
          "17,39 S good 회복 10% · 사기 +5 ~"}},
        {"troops only",
         10,
         0,
         false,
         true,
         {"17,13 M gold 마을 ~", "17,28 S body 방어 20% ~", "17,39 S good 회복 10% ~"}},
        {"morale only",
         0,
         5,
         false,
         false,
         {"17,13 M gold 마을 ~", "17,28 S muted 진입 불가 ~", "17,39 S good 사기 +5 ~"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.renderer.calls.clear();
        pack::TerrainDef t;
        t.name = "마을";
        t.defense = 20;
        t.heal_hp = c.heal_hp;
        t.heal_morale = c.heal_morale;
        draw_terrain_panel(r.gfx, 10, 10, t, c.treasure, c.passable);
        EXPECT_EQ(texts(), c.lines);
    }
}

TEST(ItemEffectText, HealCappedMoraleSignedAndNoEffect) {
    load::LoadedPack pack;
    const auto item = [&](std::string id, std::vector<variant::Effect> effects) {
        pack::ItemDef def;
        // `id` is copied into the definition first, because the last statement moves it into the
        // map as the key.
        def.id = id;
        def.effects = std::move(effects);
        pack.items.emplace(std::move(id), std::move(def));
    };
    item("bean", {{variant::Effect::Heal{300}}});
    item("wine", {{variant::Effect::Morale{30}}});
    item("gloom", {{variant::Effect::Morale{-30}}});
    // The damage effect between the two others adds no words of its own, and must not stop the
    // morale part after it from being shown.
    item("feast",
         {{variant::Effect::Heal{100}}, {variant::Effect::Damage{5}}, {variant::Effect::Morale{10}}});
    item("charm", {{variant::Effect::Damage{5}}});
    struct Case {
        std::string item;
        std::int32_t hp;
        std::int32_t morale;
        std::string text;
    };
    // Amounts are what the unit would really gain or lose, with troops held to the maximum of 1000
    // and morale to 0 to 100. A loss of 30 from a morale of 10 therefore reads -10. An item whose
    // effects have no words gives 효과 없음, while an id not in the pack gives an empty text.
    const std::vector<Case> cases{
        {"bean", 500, 50, "회복 300"},
        {"bean", 900, 50, "회복 100"},  // only what is missing
        {"bean", 1000, 50, "회복 0"},
        {"bean", 1200, 50, "회복 0"},  // above the maximum: never negative
        {"wine", 500, 50, "사기 +30"},
        {"wine", 500, 90, "사기 +10"},
        {"wine", 500, 100, "사기 +0"},
        {"gloom", 500, 10, "사기 -10"},
        {"feast", 950, 95, "회복 50 · 사기 +5"},
        {"charm", 500, 50, "효과 없음"},
        {"unknown", 500, 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item + " " + std::to_string(c.hp) + " " + std::to_string(c.morale));
        battle::Unit u;
        u.hp = c.hp;
        u.max_hp = 1000;
        u.morale = c.morale;
        EXPECT_EQ(item_effect_text(pack, c.item, u), c.text);
    }
}

TEST_F(Drawers, TheSectionPanelGrowsWithItsSectionsAndLines) {
    EXPECT_EQ(section_panel_height({}), 52);
    const std::vector<PanelSection> sections{
        {"승리 조건", {{"적 전멸", palette::kBodyText}}},
        {"보너스 목표", {{"", palette::kBodyText}, {"보물 획득 (달성)", palette::kGood}}},
    };
    // Each heading and each line takes 15 on top of the fixed 52: two headings and three lines
    // make 75 + 52 = 127. The empty line counts too, although it draws no text, so it works as a
    // gap above the line at 160.
    EXPECT_EQ(section_panel_height(sections), 15 * 5 + 52);
    const Rect rect = draw_section_panel(r.gfx, "목표", sections, "Z / 클릭 — 출진");
    // The panel is centred on the 480 by 270 canvas: (480 - 300) / 2 = 90, and (270 - 127) / 2 =
    // 71.5, which rounds to 72. The empty panel below sits at (270 - 52) / 2 = 109 in the same
    // way.
    EXPECT_EQ(rect, (Rect{90, 72, 300, 127}));
    EXPECT_EQ(texts(),
              (Strings{"230,78 M gold 목표 ~", "102,102 S muted 승리 조건 ~", "112,115 M body 적 전멸 ~",
                       "102,132 S muted 보너스 목표 ~", "112,160 M good 보물 획득 (달성) ~",
                       "288.333,182 S footer Z / 클릭 — 출진 ~"}));
    r.renderer.calls.clear();
    EXPECT_EQ(draw_section_panel(r.gfx, "결과", {}, "계속"), (Rect{90, 109, 300, 52}));
    EXPECT_EQ(texts().size(), 2u) << "the title and the footer";
}

// The right edge, in canvas units, of the pixels drawn in exactly this colour; 0 when there are none.
float ink_right(const platform::Image& image, Color c, float factor) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    std::uint32_t right = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The row offset is computed in `std::size_t` so that the product is not limited to 32
            // bits. Each pixel takes four bytes.
            const std::uint8_t* px = &image.rgba[(std::size_t{y} * image.width + x) * 4];
            if (px[0] == byte(c.r) && px[1] == byte(c.g) && px[2] == byte(c.b))
                right = std::max(right, x + 1);
        }
    return static_cast<float>(right) / factor;
}

// The longest figures of the base pack's terrain and briefings, drawn with the real fonts at each factor a
// window gives, keep a margin before their panels' right borders.
TEST(PanelWidths, LongTextsKeepClearOfTheRightBorder) {
    pack::TerrainDef worst;
    worst.name = "닫힌 성문";
    worst.defense = 30;
    worst.heal_hp = 10;
    worst.heal_morale = 10;
    const std::vector<PanelSection> sections{
        {"보너스 목표", {{"섭정군 기수를 쓰러뜨려 깃발을 빼앗는다 (경험치 +40)", palette::kGood}}}};
    // 400 characters do not fit on any canvas used here, so the panel has to stop growing and the
    // line has to be cut.
    const std::string endless(400, 'x');
    const std::vector<PanelSection> too_long{{"보너스 목표", {{endless, palette::kGood}}}};
    // The windows are 1, 2⅔ and 3 times the 480 by 270 canvas, so a size that is no whole multiple
    // is covered as well.
    for (const platform::Size window :
         {platform::Size{480, 270}, platform::Size{1280, 720}, platform::Size{1440, 810}}) {
        SCOPED_TRACE(fmt::format("{}x{}", window.w, window.h));
        test::PixelGfx p(window);
        const float factor = static_cast<float>(p.gfx.canvas().factor());
        p.gfx.canvas().bind();
        p.h.renderer->clear({0, 0, 0, 1});
        draw_terrain_panel(p.gfx, 10, 10, worst, true, true);
        const float terrain_w = terrain_panel_width(p.gfx, worst, true, true);
        EXPECT_LE(ink_right(p.image(), palette::kGood, factor), 10 + terrain_w - 6);

        // The picture is cleared before each panel because `ink_right` looks at the whole image.
        // Green left from the panel before would be measured along with the new one.
        p.h.renderer->clear({0, 0, 0, 1});
        const Rect panel = draw_section_panel(p.gfx, "목표", sections, "Z / 클릭 — 출진");
        // Without this lower bound the next check would pass on an empty panel, as `ink_right`
        // returns 0 when it finds nothing.
        EXPECT_GT(ink_right(p.image(), palette::kGood, factor), panel.x + 200) << "the line was drawn";
        EXPECT_LE(ink_right(p.image(), palette::kGood, factor), panel.x + panel.w - 8);

        p.h.renderer->clear({0, 0, 0, 1});
        const Rect capped = draw_section_panel(p.gfx, "목표", too_long, "Z / 클릭 — 출진");
        EXPECT_EQ(capped.x, 8) << "as wide as the canvas takes";
        EXPECT_EQ(capped.w, 480 - 16);
        EXPECT_LE(ink_right(p.image(), palette::kGood, factor), capped.x + capped.w - 8);
    }
}

TEST_F(Drawers, BannersFadeInAndOutAndShortOnesNeverReachFullStrength) {
    struct Case {
        float elapsed;
        float duration;
        float fade;
    };
    // The fade is the smaller of two ramps: elapsed / 0.25 on the way in and the time left / 0.3
    // on the way out. At 1.35 of 1.5 s, 0.15 / 0.3 gives 0.5. At 0.1 of 0.2 s the way in gives
    // 0.4, but the way out only 0.1 / 0.3 = 0.333, so the second one counts.
    const Case cases[] = {
        {0, 1.5f, 0},
        {0.125f, 1.5f, 0.5f},
        {0.5f, 1.5f, 1},
        {1.35f, 1.5f, 0.5f},
        {1.5f, 1.5f, 0},
        {2, 1.5f, 0},  // past its end
        {0.1f, 0.2f, 0.333333f},
        {0.15f, 0.2f, 0.166667f},  // 0.2 s long: at most a third
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        battle_screen::AnimBanner b;
        b.elapsed = c.elapsed;
        b.duration = c.duration;
        EXPECT_NEAR(banner_fade(b), c.fade, 1e-5f);
    }
    // A banner of 0.25 s starts fading out before it has faded in: the two ramps cross at about
    // 0.11 s, at a strength near 0.45. The loop steps through its whole length to show that no
    // moment reaches 1.
    for (float e = 0; e <= 0.25f; e += 0.01f) {
        battle_screen::AnimBanner b;
        b.elapsed = e;
        b.duration = 0.25f;
        EXPECT_LT(banner_fade(b), 1) << e;
    }

    battle_screen::AnimBanner b;
    b.title = "적군 페이즈";
    b.subtitle = "제 2턴";
    b.elapsed = 0.5f;
    b.duration = 1.5f;
    draw_anim_banner(cx, b, {0, 16, 480, 254});
    // Band 50 high at round((254 - 50) / 2 + 16 - 20) = 98; the title 6 x 20 wide at scale 2.
    EXPECT_EQ(texts(), (Strings{"180,100 M2 body 적군 페이즈 ~0.80", "223,132 S gold 제 2턴 ~0.80"}));
    r.renderer.calls.clear();
    b.subtitle.reset();
    b.icon = "weather_rain";
    // Icon and title are centred together: 20 + 120 = 140 wide starts at 170, which puts the title
    // at 190. The icon is drawn without asking the picture source for anything.
    draw_anim_banner(cx, b, {0, 16, 480, 254});
    EXPECT_EQ(texts(), (Strings{"190,107 M2 body 적군 페이즈 ~0.80"}))
        << "the icon takes 20 before the title";
    EXPECT_EQ(pictures.asked.size(), 0u);
    r.renderer.calls.clear();
    b.elapsed = 2;
    draw_anim_banner(cx, b, {0, 16, 480, 254});
    EXPECT_TRUE(r.renderer.calls.empty());
}

TEST_F(Drawers, CardsCaptionsAndTheFullCanvasNotices) {
    // A card takes 32 and 14 for each line, but at least 58. Three lines give 32 + 42 = 74 and
    // five give 102, while one line would give 46 and is raised to 58.
    EXPECT_EQ(card_height(0), 58);
    EXPECT_EQ(card_height(1), 58);
    EXPECT_EQ(card_height(3), 74);
    EXPECT_EQ(card_height(5), 102);

    PanelBattle b;
    b.state.units[0].portrait = "liubei";
    battle_screen::AnimCard card;
    card.unit = 0;
    card.title = "레벨 업!";
    card.lines = {"Lv 5 → 6", "공격 +3"};
    card.elapsed = 0;
    draw_anim_card(cx, card, b.state, {0, 16, 480, 254}, false);
    // Not yet slid: 6 below its place at the view's top + 24.
    EXPECT_EQ(texts(),
              (Strings{"188,51 M gold 레벨 업! ~", "190,70 M body Lv 5 → 6 ~", "190,84 M body 공격 +3 ~"}));
    r.renderer.calls.clear();
    card.unit = 7;  // past the units: the portrait panel without a portrait
    card.elapsed = 1;
    // With two lines the card is 60 high, so its top is at 270 - 24 - 60 = 186 and the title 5
    // below it. The text keeps its indent of the portrait card, although index 7 matches no unit
    // and must not be looked up.
    draw_anim_card(cx, card, b.state, {0, 16, 480, 254}, true);
    EXPECT_EQ(texts().front(), "188,191 M gold 레벨 업! ~") << "low: 24 above the view's bottom";
    r.renderer.calls.clear();
    card.unit.reset();
    draw_anim_card(cx, card, b.state, {0, 16, 480, 254}, false);
    EXPECT_EQ(texts().front(), "150,45 M gold 레벨 업! ~") << "without a unit the text starts 10 in";

    r.renderer.calls.clear();
    // Captions fade in over 0.12 s, so at 0.06 the text has half its alpha.
    draw_caption(r.gfx, "유비의 화계", 0.06f, {0, 16, 480, 254});
    EXPECT_EQ(texts(), (Strings{"210,31 M body@0.50 유비의 화계 ~"}));

    r.renderer.calls.clear();
    // The outcome fades in over 0.4 s: at 0.2 the title and the line under it are both at half,
    // and at 1 the banner below is at full strength. The title's three characters are 30 wide at
    // scale 3, so it starts at 240 - 45 = 195.
    draw_outcome_banner(r.gfx, true, 0.2f);
    EXPECT_EQ(texts(),
              (Strings{"195,94 M3 255,226,122,0.50 승 리 ~0.43", "195,142 M body@0.50 적군을 물리쳤다! ~"}));
    r.renderer.calls.clear();
    draw_outcome_banner(r.gfx, false, 1);
    EXPECT_EQ(texts(),
              (Strings{"195,94 M3 255,176,160,1.00 패 배 ~0.85", "200,142 M body 아군이 패했다… ~"}));

    r.renderer.calls.clear();
    draw_intro_card(r.gfx, "사수관 전투", "사수관 — 이어서", 1);
    EXPECT_EQ(texts(), (Strings{"180,100 M2 body 사수관 전투 ~0.80", "195,142 M gold 사수관 — 이어서 ~"}));
    r.renderer.calls.clear();
    // At 2.4 s the card is half faded out. The cover over the whole canvas only loses part of its
    // strength: 0.55 stays and 0.25 follows the fade, which makes 0.675 here.
    draw_intro_card(r.gfx, "사수관 전투", "", 2.4f);
    EXPECT_EQ(texts(), (Strings{"180,100 M2 body@0.50 사수관 전투 ~0.40"})) << "no subtitle for an empty one";
    const auto dim = r.renderer.all<FillRect>().front();
    EXPECT_EQ(dim.rect, (Rect{0, 0, 480, 270}));
    expect_colour(dim.color, {0, 0, 0.02f, 0.25f * 0.5f + 0.55f});
}

TEST_F(Drawers, TheAttackForecastColoursItsLinesByWhatWouldHappen) {
    // An affinity of 100 is neutral and shows no word or arrow, and neither does a flank bonus of
    // 0. The two flags are `retreats` and `counters`.
    AttackForecastView f{"유비", "장각", "피해 120", "병력 300 → 180", "반격 없음", false, false, 100, 0};
    draw_attack_forecast(r.gfx, 288, 200, f);
    EXPECT_EQ(texts(), (Strings{"296,204 M name 유비 → 장각 ~", "298,220 M gold 피해 120 ~",
                                "298,236 S body 병력 300 → 180 ~", "298,249 S muted 반격 없음 ~"}));
    const std::size_t plain_triangles = r.renderer.all<test::Triangles>().size();
    // Favoured by affinity, flanked, the target retreating and striking back.
    r.renderer.calls.clear();
    // Below 100 is good for the attacker and above it is bad, so 80 reads 유리 and 125 below reads
    // 불리. The flags alone decide the colours of the last two lines: the counter line turns to the
    // bad colour although its text is unchanged.
    f.affinity_pct = 80;
    f.flank_pct = 15;
    f.retreats = true;
    f.counters = true;
    draw_attack_forecast(r.gfx, 288, 200, f);
    // The damage line is 6 characters of 10: the arrow at 288 + 14 + 60, its word 12 further.
    EXPECT_EQ(texts(), (Strings{"296,204 M name 유비 → 장각 ~", "298,220 M gold 피해 120 ~",
                                "374,222 S good 상성 유리 ~", "409.667,222 S good 협공 +15% ~",
                                "298,236 S good 병력 300 → 180 ~", "298,249 S bad 반격 없음 ~"}));
    const auto arrows = r.renderer.all<test::Triangles>();
    // The plain forecast already records triangles of its own, so the arrow is found as the one
    // batch more than that count, and it is the last.
    ASSERT_EQ(arrows.size(), plain_triangles + 1) << "the affinity arrow";
    const auto arrow = test::quads_of(arrows.back());
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->front(), (Rect{365, 226, 2, 2})) << "pointing up";
    r.renderer.calls.clear();
    f.affinity_pct = 125;
    draw_attack_forecast(r.gfx, 288, 200, f);
    EXPECT_EQ(texts()[2], "374,222 S bad 상성 불리 ~");
}

TEST_F(Drawers, TheStrategyForecastShowsFiveHitsAndCountsTheRest) {
    struct Case {
        std::size_t hits;
        float height;
    };
    // The title takes 24 and each hit 13, up to five: 24 + 65 = 89. Any further hits share a
    // single line of 12, so 6 and 40 both give 101.
    for (const Case c : {Case{0, 24}, Case{1, 37}, Case{5, 89}, Case{6, 101}, Case{40, 101}}) {
        SCOPED_TRACE(c.hits);
        EXPECT_EQ(strategy_forecast_height(c.hits), c.height);
    }
    std::vector<StrategyForecastRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(
            {fmt::format("적{}", i), i == 0 ? battle::Side::Ally : battle::Side::Enemy, "피해 30"});
    // Seven hits leave two for the last line. Names are coloured by the side of the unit hit,
    // which is why only the first row is in the ally colour.
    draw_strategy_forecast(r.gfx, 266, 4, "제갈량 · 화계 (MP 6)", rows);
    const Strings lines = texts();
    ASSERT_EQ(lines.size(), 12u) << "the title, five rows of two and the rest";
    EXPECT_EQ(lines[1], "276,24 S ally 적0 ~");
    EXPECT_EQ(lines[2], "344,24 S body 피해 30 ~");
    EXPECT_EQ(lines[9], "276,76 S bad 적4 ~");
    EXPECT_EQ(lines[11], "276,89 S muted 외 2부대 ~");
}

TEST(ForecastOrigin, AwayFromTheCursorOrBelowTheUnitPanel) {
    const platform::Size canvas{480, 270};
    const Rect view{0, 16, 480, 254};
    // Without an info area the panel keeps 4 from the edges: x = 480 - 188 - 4 = 288 and y = 270 -
    // 66 - 4 = 200. The flag moves it to the top of the view instead, at 16 + 4 = 20.
    EXPECT_EQ(forecast_origin(canvas, view, std::nullopt, false, 188, 66), (Point{288, 200}));
    EXPECT_EQ(forecast_origin(canvas, view, std::nullopt, true, 188, 66), (Point{288, 20}));
    EXPECT_EQ(forecast_origin(canvas, view, std::nullopt, false, 210, 101), (Point{266, 165}));
    // Beside a framed map: centred under the info area, never left of the view's right edge nor past
    // the canvas.
    const Rect framed{8, 24, 300, 240};
    // Centred under the info area, x would be 400 - 94 = 306, but 188 wide from there runs past
    // the canvas, so it is pulled back to 480 - 188 = 292. The 96 wide panel below fits and stays
    // centred at 400 - 48 = 352. The flag and the panel's height make no difference to y here.
    EXPECT_EQ(forecast_origin(canvas, framed, Rect{320, 24, 160, 200}, false, 188, 66), (Point{292, 108}));
    EXPECT_EQ(forecast_origin(canvas, framed, Rect{320, 24, 160, 200}, true, 96, 44), (Point{352, 108}));
    EXPECT_EQ(forecast_origin(canvas, {8, 24, 400, 240}, Rect{410, 24, 70, 200}, false, 188, 38),
              (Point{292, 108}));
}

TEST(ListTexts, ElementWordsBeforeTheDescription) {
    EXPECT_EQ(strategy_description("fire", "불로 공격한다"), "[화계] 불로 공격한다");
    EXPECT_EQ(strategy_description("water", "d"), "[수계] d");
    EXPECT_EQ(strategy_description("earth", "d"), "[지계] d");
    EXPECT_EQ(strategy_description("wind", "d"), "[특수] d");
    // No element at all leaves the description without a tag, which is not the same as the 특수 tag
    // that "wind" gets.
    EXPECT_EQ(strategy_description(std::nullopt, "d"), "d");
}

TEST_F(Drawers, TheListDescriptionFitsItsLinesUnderTheMenu) {
    // Nothing to say: a 20-high panel.
    draw_list_description(r.gfx, 100, 50, 176, "", "");
    EXPECT_TRUE(texts().empty());
    // A reason and a text of many lines: at most five rows in all.
    r.renderer.calls.clear();
    const std::string text(120, 'a');  // 120 small characters of 25/3 at 162 wide: 19 a line, 7 lines
    // The reason takes the first of the five rows, which leaves four for the seven lines of text.
    // Rows are 12 apart, from 58 to 106.
    draw_list_description(r.gfx, 100, 50, 176, "MP가 부족하다", text);
    Strings lines = texts();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "107,58 S bad MP가 부족하다 ~");
    EXPECT_EQ(lines[1].substr(0, 7), "107,70 ");
    EXPECT_EQ(lines[4].substr(0, 8), "107,106 ");
    r.renderer.calls.clear();
    draw_list_description(r.gfx, 100, 50, 176, "", "짧은 설명");
    lines = texts();
    EXPECT_EQ(lines, (Strings{"107,58 S body 짧은 설명 ~"}));
}

TEST_F(Drawers, TheSideTabsLightTheShownSide) {
    // Only the shown side's tab has its side colour, and the other two are muted. The tabs are 62
    // apart.
    draw_side_tabs(r.gfx, {0, 16, 480, 254}, battle::Side::Ally);
    EXPECT_EQ(texts(), (Strings{"113,23 M muted 아군 ~", "175,23 M ally 우군 ~", "237,23 M muted 적군 ~"}));
}

}  // namespace
}  // namespace kestrel::game::battle_screen
