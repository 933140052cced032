/*
 * Checks the drawing of the battle screen, from small helpers that order units, pick sheet rows
 * and filter cells up to whole frames. The frame tests prepare the pack, start a screen already in
 * play, put its visuals, flow or animation in place by hand and then draw once per check. A frame
 * goes either to a recording renderer, whose calls and text lines are searched, or to a pixel
 * canvas, whose image is sampled or compared with a stored golden. Battle state and visuals are
 * separate, so a test that needs both to change has to set both.
 */
#include "kestrel/game/screens/battle/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/pack/strategy.hpp"
#include "support/battle_anim.hpp"
#include "support/battle_flow.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/text_lines.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::battle_screen {
namespace {
namespace KESTREL_UNITY_ID {

using gfx::Color;
using gfx::Rect;
using Strings = std::vector<std::string>;
using Indices = std::vector<std::size_t>;
// Compares false with everything, itself included, so it exposes sorting and clamping that rely on
// plain comparisons.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The y is the row that decides the drawing order; the offset keeps its default until a test moves
// the unit.
UnitVisual at(float x, float y, bool visible = true) {
    UnitVisual v;
    v.pos = {x, y};
    v.visible = visible;
    return v;
}

TEST(UnitOrder, VisibleUnitsFromTheTopRowDownAndEqualRowsByIndex) {
    // Unit 2 is hidden. The others stand on rows 3, 2, 2 and 1, so from the top down they come as
    // 4, then 1 and 3 by index, then 0.
    std::vector<UnitVisual> units{at(0, 3), at(1, 2), at(2, 3, false), at(3, 2), at(4, 1)};
    EXPECT_EQ(visible_unit_indices(units, 0, units.size()), (Indices{0, 1, 3, 4}));
    // The end is exclusive: indices 1 and 2 are looked at, and 2 is hidden.
    EXPECT_EQ(visible_unit_indices(units, 1, 3), (Indices{1}));
    EXPECT_EQ(visible_unit_indices(units, 3, 99), (Indices{3, 4})) << "the end is held to the list";
    EXPECT_EQ(unit_draw_order(units), (Indices{4, 1, 3, 0}));
    // A unit walking down past another row is drawn over it once its shown row is the greater one.
    units[1].offset.y = 0.9f;
    // 2 + 0.9 = 2.9 is past unit 3 on row 2 but still above unit 0 on row 3.
    EXPECT_EQ(unit_draw_order(units), (Indices{4, 3, 1, 0}));
    units[1].offset.y = 1.1f;
    // 2 + 1.1 = 3.1 is now the greatest row, so unit 1 is drawn last.
    EXPECT_EQ(unit_draw_order(units), (Indices{4, 3, 0, 1}));
    // Rows that are not numbers still sort in one total order: -NaN first, NaN last.
    units[0].pos.y = kNaN;
    // Negating sets the sign bit, the one difference between the two NaNs here. Sorting with a
    // plain less-than would break the strict ordering std::sort requires once a NaN is in the
    // list.
    units[3].pos.y = -kNaN;
    EXPECT_EQ(unit_draw_order(units), (Indices{3, 4, 1, 0}));
}

TEST(UnitSheet, RowsByPoseAndColumnsByFacing) {
    struct Case {
        std::uint8_t pose;
        bool acted;
        double a;
        std::uint32_t row;
    };
    // Standing moves on a row per third and walking a row per eighth, both wrapping after four:
    // 1.34 x 3 = 4.02 gives row 0 and 0.13 x 8 = 1.04 gives row 1. A negative value rounds down
    // before wrapping, so -0.1 gives row 3 and not a huge unsigned number. Having acted holds a
    // standing unit on row 0 but does not override the hurt row.
    const Case cases[] = {
        {pose::kStand, false, 0, 0},    {pose::kStand, false, 0.34, 1}, {pose::kStand, false, 1.0, 3},
        {pose::kStand, false, 1.34, 0}, {pose::kStand, true, 1.0, 0},   {pose::kWalk, false, 0.13, 1},
        {pose::kWalk, false, 0.5, 0},   {pose::kWalk, false, -0.1, 3},  {pose::kAct, false, 0.7, 4},
        {pose::kHurt, true, 0.7, 5},
    };
    for (const Case& c : cases) {
        // int{} because a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << int{c.pose} << " " << c.acted << " " << c.a);
        UnitVisual v;
        v.pose = c.pose;
        v.acted = c.acted;
        EXPECT_EQ(sheet_row(v, c.a), c.row);
    }
    // The column order is fixed by the art sheets: down, up, left, right.
    EXPECT_EQ(sheet_column(facing::kDown), 0u);
    EXPECT_EQ(sheet_column(facing::kUp), 1u);
    EXPECT_EQ(sheet_column(facing::kLeft), 2u);
    EXPECT_EQ(sheet_column(facing::kRight), 3u);
}

TEST(TroopBar, RatioAndColourThresholds) {
    struct Case {
        float hp;
        std::int32_t max;
        float ratio;
    };
    // The ratio is held to 0..1, and a maximum of 0 or less gives 0 without dividing. Infinity
    // gives 0, not 1: a value that is not finite counts as empty, not as full.
    const Case cases[] = {{50, 100, 0.5f},
                          {150, 100, 1},
                          {-5, 100, 0},
                          {5, 0, 0},
                          {5, -3, 0},
                          {kNaN, 100, 0},
                          {std::numeric_limits<float>::infinity(), 100, 0},
                          {0.5f, 1, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hp << "/" << c.max);
        EXPECT_EQ(troop_ratio(c.hp, c.max), c.ratio);
    }
    // Each threshold belongs to the lower colour: exactly 0.5 is already yellow and exactly 0.25
    // already red.
    EXPECT_EQ(troop_colour(0.51f), gfx::rgb(82, 216, 106));
    EXPECT_EQ(troop_colour(0.5f), gfx::rgb(240, 201, 64));
    EXPECT_EQ(troop_colour(0.26f), gfx::rgb(240, 201, 64));
    EXPECT_EQ(troop_colour(0.25f), gfx::rgb(240, 86, 62));
    EXPECT_EQ(troop_colour(0), gfx::rgb(240, 86, 62));
}

TEST(StrategyArea, CellsAtTheCursorInsideTheMap) {
    pack::StrategyDef def;
    def.area = pack::Area::Cross;
    // The order is part of the result: the centre, then up, down, left and right. The caster's
    // cell (5, 5) plays no part for a cross.
    EXPECT_EQ(strategy_area_cells(def, {5, 5}, {3, 3}, 10, 8),
              (std::vector<map::Pos>{{3, 3}, {3, 2}, {3, 4}, {2, 3}, {4, 3}}));
    // On a map 10 wide and 8 high, (0, 8) and (-1, 7) fall outside and are dropped; the order of
    // the rest stays.
    EXPECT_EQ(strategy_area_cells(def, {5, 5}, {0, 7}, 10, 8),
              (std::vector<map::Pos>{{0, 7}, {0, 6}, {1, 7}}))
        << "the cross at the map's corner";
    def.area = pack::Area::Single;
    EXPECT_EQ(strategy_area_cells(def, {5, 5}, {9, 0}, 10, 8), (std::vector<map::Pos>{{9, 0}}));
    def.area = pack::Area::AllInRange;
    // Added to the caster at (0, 7), the offsets give (0, 7), (-1, 7), (1, 7) and (0, 8); the
    // second and the last are off the map.
    def.range.value = variant::RangeSpec::Offsets{{{0, 0}, {-1, 0}, {1, 0}, {0, 1}}};
    EXPECT_EQ(strategy_area_cells(def, {0, 7}, {4, 4}, 10, 8), (std::vector<map::Pos>{{0, 7}, {1, 7}}))
        << "around the caster, whatever the cursor";
}

TEST(StrategyIcons, TheFirstRuleThatApplies) {
    load::LoadedPack pack;
    const auto add = [&](std::string id, std::optional<std::string> element, pack::StrategyKind kind,
                         std::vector<variant::Effect> effects) {
        pack::StrategyDef s;
        // Copied, not moved, because id is still needed as the map's key below.
        s.id = id;
        s.element = std::move(element);
        s.kind = kind;
        s.effects = std::move(effects);
        pack.strategies.emplace(std::move(id), std::move(s));
    };
    using K = pack::StrategyKind;
    add("fire", "fire", K::Heal, {});  // the element wins over the kind
    add("water", "water", K::Attack, {});
    add("rock", "earth", K::Attack, {});
    // Being a heal counts before the status effect it also carries.
    add("mend", std::nullopt, K::Heal, {{variant::Effect::Status{}}});
    // Wind has no icon of its own, so the effects decide. The status gives "confuse" even though a
    // morale loss comes first in the list.
    add("muddle", "wind", K::Support, {{variant::Effect::Morale{-5}}, {variant::Effect::Status{}}});
    // One loss of morale is enough for "morale_down", even after a gain listed before it.
    add("taunt", std::nullopt, K::Support, {{variant::Effect::Morale{10}}, {variant::Effect::Morale{-10}}});
    add("cheer", std::nullopt, K::Support, {{variant::Effect::Morale{10}}});
    // With no element, no heal and no effects, the last fallback applies, which is "morale_up".
    add("nothing", std::nullopt, K::Attack, {});
    std::vector<StrategyChoice> ids;
    // "gone" is not in the pack. It still gets an entry, an empty one, so the icons stay in step
    // with the list's rows.
    for (const char* id : {"fire", "water", "rock", "mend", "muddle", "taunt", "cheer", "nothing", "gone"})
        ids.push_back({id, "", "", std::nullopt, std::vector<map::Pos>{}, 0});
    const std::vector<std::optional<std::string>> expected{
        "fire", "water", "earth", "heal", "confuse", "morale_down", "morale_up", "morale_up", std::nullopt};
    EXPECT_EQ(strategy_icon_names(pack, ids), expected);
}

TEST(DangerCells, CellsWhollyOutsideTheViewAreLeftOut) {
    const Rect view{0, 16, 480, 254};
    // Origin (-40, 0): cell x at -40 + 16x, y at 16y.
    const std::vector<map::Pos> cells{{0, 5},  {1, 5},  {2, 5},  {5, 0}, {5, 1},
                                      {32, 5}, {33, 5}, {5, 16}, {5, 17}};
    // Column 1 covers -24 to -8 and is out, column 2 covers -8 to 8 and is partly in; column 32
    // starts at 472 and column 33 at 488, past 480. Row 0 ends at 16, just where the view begins,
    // and row 17 starts at 272, past its end at 270.
    EXPECT_EQ(danger_cells_in_view(cells, {-40, 0}, 16, 16, view),
              (std::vector<map::Pos>{{2, 5}, {5, 0}, {5, 1}, {32, 5}, {5, 16}}))
        << "a square ending exactly on the view's edge, or starting exactly on its far edge, still counts";
}

TEST(CursorLook, ReddishWhileChoosingATarget) {
    EXPECT_EQ(cursor_colour(true), gfx::rgb(255, 106, 90));
    EXPECT_EQ(cursor_colour(false), gfx::rgb(255, 226, 122));
}

// ---- whole frames

// The flow tests' battle (12 x 10 cells of plain, the lord 레온 and 궁수 against 병사3 and 미라), its plain
// named, at a riverside. Its cells are 16 pixels, and the map, centred in the 480 x 254 view, has cell (0, 0)
// at (144, 63).
std::shared_ptr<load::LoadedPack> frame_pack() {
    // The at() calls below throw if terrain 0 or battle "b1" is absent, so a changed flow pack
    // fails here and not later in a comparison of texts.
    auto pack = test::flow_pack();
    pack->terrain.at(0).name = "평지";
    pack->terrain.at(0).defense = 5;
    pack->battles.at("b1").location = "강변";
    return pack;
}

// A frame picture around a 400 x 240 map view, its info area on the right.
pack::BattleFrame battle_frame() {
    // The info area ends at 410 + 70 = 480, the canvas's right edge, and is narrower than the
    // 186-pixel unit panel, which the panel test below relies on.
    pack::BattleFrame f;
    f.image = "ui/frame";
    f.map = {8, 24, 400, 240};
    f.info = {410, 24, 70, 200};
    f.title = {8, 2, 300, 18};
    f.status = {310, 2, 160, 20};
    return f;
}

Point cell(float x, float y) {
    // Fractions of a cell are allowed: cell(5.75, 5.3) is at (236, 147.8).
    return {144 + 16 * x, 63 + 16 * y};
}

class BattleFrames : public ::testing::Test, public test::BattleFlowFixture {
  protected:
    BattleFrames() : test::BattleFlowFixture(frame_pack()) {}

    // The battle in play, every unit shown; the pack's changes until now count.
    std::unique_ptr<BattleScreen> start() {
        // Named with its class because this start() hides the fixture's; a plain call would
        // recurse without end.
        std::unique_ptr<BattleScreen> out = test::BattleFlowFixture::start();
        out->pacing().flow().value = BattleFlow::Play{};
        for (UnitVisual& v : out->show().visuals().units)
            v.visible = true;
        return out;
    }

    // Changes the battle the screen holds.
    template <class F>
    static void change(BattleScreen& screen, F f) {
        // The state is copied, changed and handed back whole. Hit points, position and visibility
        // as shown live in the visuals, which this function does not write.
        battle::BattleState s = screen.state();
        f(s);
        screen.replace_battle(std::move(s));
    }

    // One frame on the recording renderer.
    Strings record(const BattleScreen& screen, double time = 0) {
        // Dropping the last frame's calls matters beyond the returned lines: tests read the
        // rectangles, triangles and textures of this frame from the renderer afterwards.
        r.renderer.calls.clear();
        const DrawContext cx{r.gfx, pictures, time, false, 500, std::nullopt};
        screen.draw_frame(cx);
        return test::text_lines(r);
    }

    // One frame on the pixel canvas.
    platform::Image pixels(const BattleScreen& screen, double time = 0, bool danger_range = false) {
        p.gfx.canvas().bind();
        // A loud colour the battle does not use, so a spot the frame failed to clear or cover
        // stands out.
        p.h.renderer->clear(gfx::rgb(200, 40, 200));
        const DrawContext cx{p.gfx, pixel_pictures, time, danger_range, 500, std::nullopt};
        screen.draw_frame(cx);
        return p.image();
    }

    // A picture of one colour made on the pixel renderer.
    assets::TextureHandle solid(std::uint32_t w, std::uint32_t h, Color c) {
        // One RGBA byte group per pixel. With one colour throughout, it does not matter which
        // frame of a sheet is cut out.
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t i = 0; i < w * h; ++i)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(std::lround(c.r * 255)),
                                     static_cast<std::uint8_t>(std::lround(c.g * 255)),
                                     static_cast<std::uint8_t>(std::lround(c.b * 255)),
                                     static_cast<std::uint8_t>(std::lround(c.a * 255))});
        // Made by the pixel renderer, so such a handle belongs in pixel_pictures and not in the
        // pictures of the recording one.
        auto made = p.h.renderer->create_texture(w, h, rgba);
        // Thrown, because ASSERT cannot be used in a function that returns a value; gtest reports
        // the exception as a failure.
        if (!made) throw std::runtime_error(made.error());
        return assets::TextureHandle(std::move(*made));
    }

    // The app hands the pack out as const. Casting that away lets tests alter the pack in use, and
    // some do so even after start(). The base class is built before this member, so the app
    // already exists here.
    std::shared_ptr<load::LoadedPack> pack = std::const_pointer_cast<load::LoadedPack>(t.app().game());
    test::RecordingGfx r;
    test::FakePictures pictures;
    test::PixelGfx p;
    test::FakePictures pixel_pictures;
};

struct Rgba {
    int r, g, b;
    bool operator==(const Rgba&) const = default;
};

Rgba pixel(const platform::Image& image, Point at) {
    // The point is cut to a whole pixel, so y 147.8 reads row 147. Alpha is skipped, and a point
    // off the canvas would read outside the image.
    const std::size_t i = (static_cast<std::size_t>(at.y) * image.width + static_cast<std::size_t>(at.x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

// gtest finds this by the argument's namespace, so it has to stay beside Rgba; a failure then
// prints the three channels.
void PrintTo(const Rgba& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

TEST_F(BattleFrames, ClearColourTreasureMarksAndTroopBarColours) {
    pack->battles.at("b1").treasures = {{{2, 3}, "bean", 0}, {{5, 5}, std::nullopt, 100}};
    auto screen = start();
    screen->control().put_cursor({0, 0});
    // Sprites still loading: the units show their shadows, marks and bars only.
    struct Bar {
        std::size_t unit;
        float hp;
        Rgba colour;
    };
    // With a maximum of 100 these are ratios 0.8, 0.4, 0.25 and 0.26. The last two stand on either
    // side of the red threshold.
    const Bar bars[] = {
        {0, 80, {82, 216, 106}}, {1, 40, {240, 201, 64}}, {2, 25, {240, 86, 62}}, {3, 26, {240, 201, 64}}};
    for (const Bar& b : bars) {
        // Set on the visuals and not on the battle, because the bar shows the hit points as
        // animated so far.
        screen->show().visuals().units[b.unit].hp = b.hp;
        screen->show().visuals().units[b.unit].max_hp = 100;
    }
    platform::Image frame = pixels(*screen);
    EXPECT_EQ(pixel(frame, cell(6, 1)), (Rgba{11, 15, 28})) << "the clear colour where nothing is drawn";
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.unit);
        const map::Pos pos = screen->state().units[b.unit].pos;
        const Point at = cell(static_cast<float>(pos.x), static_cast<float>(pos.y));
        // 3 pixels in from the left is filled even in the bar that is a quarter full; the dark
        // back is read one row higher.
        EXPECT_EQ(pixel(frame, {at.x + 3, at.y + 15}), b.colour);
        const Rgba back = pixel(frame, {at.x + 12, at.y + 14});
        EXPECT_LT(std::max({back.r, back.g, back.b}), 10) << "the bar's dark back";
    }
    // The untaken treasure's mark shows on the empty cell and under the unit whose sprite is loading.
    const Point mark = cell(5, 5);
    // The mark's exact colour is left open apart from red over blue; the second mark is then held
    // to the first one's pixel.
    const Rgba lit = pixel(frame, {mark.x + 12, mark.y + 1});
    EXPECT_GT(lit.r, 100);
    EXPECT_GT(lit.r, lit.b);
    const Point under = cell(2, 3);
    EXPECT_EQ(pixel(frame, {under.x + 12, under.y + 1}), lit);

    // Taken, it is gone; a loaded sprite covers the other one.
    change(*screen, [](battle::BattleState& s) { s.treasures_taken = {false, true}; });
    // 64 x 96 holds four columns and six rows of 16-pixel frames.
    pixel_pictures.ready("units/foot_player", solid(64, 96, {1, 0, 0, 1}));
    frame = pixels(*screen);
    // The taken flags run parallel to the pack's treasures: the second flag removes the mark at
    // (5, 5), and the first leaves the one at (2, 3) in place under the sprite.
    EXPECT_EQ(pixel(frame, {mark.x + 12, mark.y + 1}), (Rgba{11, 15, 28}));
    EXPECT_EQ(pixel(frame, {under.x + 12, under.y + 1}), (Rgba{255, 0, 0})) << "the unit over the mark";
}

TEST_F(BattleFrames, DangerCellsWhileNothingIsSelectedAndNothingCoversTheMap) {
    auto screen = start();
    screen->control().put_cursor({0, 0});
    screen->hud().set_danger(DangerCache{{}, {{6, 1}, {7, 1}}});
    const Point at{cell(6, 1).x + 6, cell(6, 1).y + 6};
    // (1.0, 0.42, 0.08) at 0.26 over the clear colour.
    const Rgba danger{74, 39, 26};
    // Blending may round differently from the sum above, so each channel may be off by 2. The
    // checks for a bare cell below are exact.
    const auto near = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
    };
    EXPECT_TRUE(near(pixel(pixels(*screen, 0, true), at), danger));
    EXPECT_EQ(pixel(pixels(*screen, 0, false), at), (Rgba{11, 15, 28})) << "the setting off";
    screen->pacing().set_pushed(Pushed::Menu);
    EXPECT_EQ(pixel(pixels(*screen, 0, true), at), (Rgba{11, 15, 28})) << "a menu screen over the battle";
    // Put back before the next change, so that the enemy's phase is the one reason left for hiding
    // the cells.
    screen->pacing().set_pushed(Pushed::Nothing);
    change(*screen, [](battle::BattleState& s) { s.phase = battle::Side::Enemy; });
    EXPECT_EQ(pixel(pixels(*screen, 0, true), at), (Rgba{11, 15, 28})) << "not in the enemy's phase";
}

TEST_F(BattleFrames, ArtWithAConfusedSpriteShowsItInsteadOfTheStars) {
    auto screen = start();
    screen->control().put_cursor({0, 0});
    pack::SpriteDef dizzy;
    dizzy.frame = {24, 20};
    dizzy.anchor = {12, 19};
    // A copy of the art in use is extended and handed back together with its texture keys, one for
    // each of player, ally and enemy.
    pack::UnitSpritesFile art = screen->show().unit_sprites();
    art.sprites["dizzy"] = dizzy;
    // This entry is what replaces the stars: it names the sprite to use for the status.
    art.statuses["confused"] = "dizzy";
    screen->show().use_unit_sprites(
        std::move(art), {{"dizzy", {"units/dizzy_player", "units/dizzy_ally", "units/dizzy_enemy"}}});
    // 96 x 120 is four columns of 24 and six rows of 20, matching the sprite's frame.
    const auto sheet = std::shared_ptr<platform::Texture>(r.renderer.texture(96, 120));
    pictures.ready("units/dizzy_player", sheet);
    screen->show().visuals().units[1].confused = true;
    screen->show().visuals().units[1].facing = facing::kLeft;
    screen->show().visuals().units[1].pose = pose::kHurt;
    record(*screen);
    const auto draws = r.renderer.all<test::TextureDraw>();
    // The other units' sheets are still loading, so the one texture drawn must be the confused
    // unit's.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].texture, sheet.get());
    // 2 x 24 = 48 and 5 x 20 = 100.
    EXPECT_EQ(draws[0].source, (Rect{48, 100, 24, 20})) << "column 2 (left), row 5 (hurt)";
    // Its anchor stands on the cell's bottom centre: (x + 8 - 12, y + 15 - 19).
    EXPECT_EQ(draws[0].dest, (Rect{cell(3, 3).x - 4, cell(3, 3).y - 4, 24, 20}));
    for (const test::FillRect& f : r.renderer.all<test::FillRect>())
        EXPECT_NE(f.color, gfx::rgb(255, 224, 102)) << "no stars";
}

TEST_F(BattleFrames, TheResultPanelShowsTheFlowsSections) {
    auto screen = start();
    screen->pacing().flow().value =
        BattleFlow::Result{{{"전과", {{"적 2부대 격파", gfx::rgb(244, 241, 228)}}}}, "승리"};
    const Strings lines = record(*screen);
    // Guards the step back by four below, which would leave the list if fewer lines were drawn.
    ASSERT_GE(lines.size(), 4u);
    // The panel is drawn after everything else, so its title, heading, row and footer are the last
    // four lines.
    const Strings panel(lines.end() - 4, lines.end());
    // Two rows of 15 and 52: 82 high, centred.
    EXPECT_EQ(panel, (Strings{"230,100 M gold 승리 ~", "102,124 S muted 전과 ~",
                              "112,137 M body 적 2부대 격파 ~", "288.333,159 S footer Z / 클릭 — 계속 ~"}));
}

TEST_F(BattleFrames, DrawOrderOnOneRowAndAcrossRows) {
    auto screen = start();
    pixel_pictures.ready("units/foot_player", solid(64, 96, {1, 0, 0, 1}));
    pixel_pictures.ready("units/foot_enemy", solid(64, 96, {0, 0, 1, 1}));
    // Both references point into the visuals' unit list and hold as long as that list is not
    // resized.
    UnitVisual& red = screen->show().visuals().units[0];
    UnitVisual& blue = screen->show().visuals().units[2];
    red.pos = {5, 5};
    blue.pos = {5.5f, 5};
    // Red covers x 224 to 240 and blue 232 to 248; 236 lies in both.
    const Point overlap = cell(5.75f, 5.3f);
    EXPECT_EQ(pixel(pixels(*screen), overlap), (Rgba{0, 0, 255})) << "one row: the later index on top";
    // A quarter row is 4 pixels, so the sample moves down by 4 as well. Red's shown row, 5.25, now
    // beats blue's 5 despite the lower index.
    red.offset.y = 0.25f;
    EXPECT_EQ(pixel(pixels(*screen), {overlap.x, overlap.y + 4}), (Rgba{255, 0, 0}))
        << "the lower row on top";
    // 5.5 against red's 5 + 0.25: the order goes by position and offset together.
    blue.pos.y = 5.5f;
    EXPECT_EQ(pixel(pixels(*screen), {overlap.x, overlap.y + 8}), (Rgba{0, 0, 255}))
        << "walking down past the other's row";
}

TEST_F(BattleFrames, AFramePictureOfAnotherSizeLeavesThePlainMargins) {
    pack->manifest.presentation.battle_frame = battle_frame();
    auto screen = start();
    // Two pixels taller than the 270-pixel canvas, so the picture is refused although it is
    // loaded.
    pixel_pictures.ready("ui/frame", solid(480, 272, {0, 1, 0, 1}));
    platform::Image frame = pixels(*screen);
    // Both points lie outside the frame's areas: (2, 268) is left of and below the map view, which
    // ends at y 264, and (440, 240) is below the info area, which ends at 224.
    EXPECT_EQ(pixel(frame, {2, 268}), (Rgba{13, 22, 80}));
    EXPECT_EQ(pixel(frame, {440, 240}), (Rgba{13, 22, 80}));
    // Replaces the picture under the same key; the next frame takes it up without a new screen.
    pixel_pictures.ready("ui/frame", solid(480, 270, {0, 1, 0, 1}));
    frame = pixels(*screen);
    EXPECT_EQ(pixel(frame, {2, 268}), (Rgba{0, 255, 0})) << "a picture of the canvas size is drawn";
    EXPECT_EQ(pixel(frame, {440, 240}), (Rgba{0, 255, 0}));
}

TEST_F(BattleFrames, EffectFramesAndMapImagesAtTheirCells) {
    auto screen = start();
    // Four frames at 10 a second last 0.4 seconds, and the sheet below is 4 x 32 = 128 wide.
    pack::FxDef fire;
    fire.frame = {32, 24};
    fire.frames = 4;
    fire.fps = 10;
    FxDefs fx = screen->show().fx_defs();
    fx.emplace("fire", fire);
    screen->show().use_fx(std::move(fx));
    const auto sheet = std::shared_ptr<platform::Texture>(r.renderer.texture(128, 24));
    const auto image = std::shared_ptr<platform::Texture>(r.renderer.texture(16, 16));
    pictures.ready("fx/fire", sheet);
    pictures.ready("maps/bridge", image);
    // The names are looked up under "maps/". Nothing makes "maps/loading" ready, so it stays in
    // its loading state.
    screen->map_view().set_images({{{4, 4}, "bridge"}, {{5, 5}, "loading"}});
    const auto draws_of = [&](const platform::Texture* t) {
        std::vector<test::TextureDraw> out;
        for (const test::TextureDraw& d : r.renderer.all<test::TextureDraw>())
            if (d.texture == t) out.push_back(d);
        return out;
    };
    struct Case {
        float age;
        std::optional<Rect> source;  // none: nothing drawn
    };
    // The frame is the age times 10, rounded down: 0.25 gives frame 2 at x 64, 0.39 gives frame 3
    // at x 96. At 0.4 the frame would be 4, past the last one, so nothing is drawn, and a negative
    // age draws nothing either.
    for (const Case& c :
         {Case{0, Rect{0, 0, 32, 24}}, Case{0.25f, Rect{64, 0, 32, 24}}, Case{0.39f, Rect{96, 0, 32, 24}},
          Case{0.4f, std::nullopt}, Case{-0.1f, std::nullopt}}) {
        SCOPED_TRACE(c.age);
        // The second effect has no definition, so each frame also has to get past one it cannot
        // draw.
        screen->show().visuals().effects = {{"fire", {6.5f, 2.5f}, c.age, 1}, {"unknown", {1, 1}, 0, 1}};
        record(*screen);
        const auto fx = draws_of(sheet.get());
        ASSERT_EQ(fx.size(), c.source ? 1u : 0u);
        // Without a source no draw was recorded, and fx[0] would read an empty list.
        if (!c.source) continue;
        EXPECT_EQ(fx[0].source, c.source);
        // Centred on (6.5, 2.5) cells = (248, 103).
        EXPECT_EQ(fx[0].dest, (Rect{232, 91, 32, 24}));
    }
    // Reads the calls of the last frame recorded in the loop; the map images do not depend on the
    // effects.
    const auto maps = draws_of(image.get());
    ASSERT_EQ(maps.size(), 1u) << "a map image still loading is left out";
    EXPECT_EQ(maps[0].dest, (Rect{cell(4, 4).x, cell(4, 4).y, 16, 16}));
}

TEST_F(BattleFrames, TheFramesButtonsLightUnderThePointerOnlyWhenNothingIsOpen) {
    pack::BattleFrame frame_def = battle_frame();
    frame_def.menu = pack::FrameArea{410, 230, 30, 20};
    // Shares the edge x = 440 with the menu area, so the point (440, 250) below touches a corner
    // of both.
    frame_def.allies = pack::FrameArea{440, 230, 30, 20};
    frame_def.weather = pack::FrameArea{450, 2, 24, 20};
    pack->manifest.presentation.battle_frame = frame_def;
    auto screen = start();
    // Builds its own context because record() passes no pointer. A lit button is recognised by its
    // exact highlight colour.
    const auto lit = [&](std::optional<Point> pointer) {
        r.renderer.calls.clear();
        const DrawContext cx{r.gfx, pictures, 0, false, 0, pointer};
        screen->draw_frame(cx);
        std::vector<Rect> out;
        for (const test::FillRect& f : r.renderer.all<test::FillRect>())
            if (f.color == gfx::rgb(90, 111, 184, 0.35f)) out.push_back(f.rect);
        return out;
    };
    EXPECT_EQ(lit(Point{415, 235}), (std::vector<Rect>{{410, 230, 30, 20}}));
    EXPECT_EQ(lit(Point{440, 250}), (std::vector<Rect>{{410, 230, 30, 20}}))
        << "edges count; the first area wins";
    EXPECT_EQ(lit(Point{460, 240}), (std::vector<Rect>{{440, 230, 30, 20}}));
    EXPECT_TRUE(lit(Point{300, 100}).empty());
    EXPECT_TRUE(lit(std::nullopt).empty());
    screen->pacing().set_pushed(Pushed::Menu);
    EXPECT_TRUE(lit(Point{415, 235}).empty()) << "a menu screen pushed over the battle";
    screen->pacing().set_pushed(Pushed::Nothing);
    // Nothing updates the animation here, so the queued step keeps it busy for the frame that
    // follows.
    screen->show().anim().enqueue({test::anim_step(AnimStep::Notice{})});
    EXPECT_TRUE(lit(Point{415, 235}).empty()) << "while animating";
    // The frame picture is asked for every frame, so it starts loading at once.
    EXPECT_NE(std::ranges::find(pictures.asked, "ui/frame"), pictures.asked.end());
}

TEST_F(BattleFrames, TheIntroSubtitleTellsAResumedBattle) {
    auto screen = start();
    screen->pacing().flow().value = BattleFlow::Intro{1.0f};
    Strings lines = record(*screen);
    ASSERT_GE(lines.size(), 2u);
    // The intro's texts are drawn last: the title is the line before the end and the subtitle the
    // end. With an empty location the title itself becomes the last line.
    EXPECT_NE(lines[lines.size() - 2].find("강변 전투"), std::string::npos);
    EXPECT_NE(lines.back().find(" gold 강변 ~"), std::string::npos) << lines.back();
    screen->pacing().set_fresh(false);
    lines = record(*screen);
    EXPECT_NE(lines.back().find(" gold 강변 — 이어서 ~"), std::string::npos) << lines.back();
    // Changed after the start and still seen, so the location is read from the pack while drawing.
    pack->battles.at("b1").location.clear();
    lines = record(*screen);
    EXPECT_NE(lines.back().find("강변 전투"), std::string::npos) << "no subtitle for an empty location";
}

TEST_F(BattleFrames, TheBriefingListsTheConditionsBonusAndTurnLimit) {
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.objective = "적을 물리쳐라";
    b1.turn_limit = 20;
    // The condition, the experience and the text that the panel shows as "보물 획득 (경험치 +50)".
    b1.bonus = pack::BonusDef{{variant::Condition::DefeatAll{}}, 50, "보물 획득"};
    auto screen = start();
    screen->pacing().flow().value = BattleFlow::Briefing{};
    // The panel's lines from its title on, without their places.
    const auto panel = [&] {
        const Strings lines = record(*screen);
        Strings out;
        bool in = false;
        for (const std::string& line : lines) {
            in = in || line.find("적을 물리쳐라") != std::string::npos;
            // A recorded line starts with its place and a space; cutting after the first space
            // leaves size, colour and text.
            if (in) out.push_back(line.substr(line.find(' ') + 1));
        }
        return out;
    };
    // The turn shown is held to the limit, so a battle past turn 20 would still read 20 / 20턴.
    const std::string turns = fmt::format("M body {} / 20턴 ~", std::min(screen->state().turn, 20u));
    EXPECT_EQ(panel(), (Strings{"M gold 적을 물리쳐라 ~", "S muted 승리 조건 ~", "M body 적군 전멸 ~",
                                "S muted 패배 조건 ~", "M body 레온 퇴각 ~", "M body 20턴 경과 ~",
                                "S muted 보너스 목표 ~", "M body 보물 획득 (경험치 +50) ~",
                                "S muted 턴 제한 ~", turns, "S footer Z / 클릭 — 출진 ~"}));
    // Affects two lines at once: the bonus now reads as done, and with no lord left the defeat
    // condition names the whole army instead of a unit.
    change(*screen, [](battle::BattleState& s) {
        s.bonus_done = true;
        for (battle::Unit& u : s.units)
            u.lord = false;
    });
    pack->battles.at("b1").victory.clear();
    const Strings done = panel();
    // Still 11 lines, because an empty victory list gives a dash and not a missing line. The fixed
    // indices below depend on this.
    ASSERT_EQ(done.size(), 11u);
    EXPECT_EQ(done[2], "M muted — ~") << "no victory condition";
    EXPECT_EQ(done[4], "M body 아군 전멸 ~") << "no lord";
    EXPECT_EQ(done[7], "M good 보물 획득 (달성) ~");
}

TEST_F(BattleFrames, TheFastForwardHintOnlyWhileTheComputerPhaseAnimates) {
    auto screen = start();
    constexpr std::string_view kHint = "Z 길게 누르기: 빨리 감기";
    const auto shown = [&] {
        for (const std::string& line : record(*screen))
            if (line.find(kHint) != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(shown()) << "idle in the player's phase";
    // Left in the queue without an update, so the animation counts as running through the
    // following checks.
    screen->show().anim().enqueue({test::anim_step(AnimStep::Notice{})});
    EXPECT_FALSE(shown()) << "animating in the player's phase";
    change(*screen, [](battle::BattleState& s) { s.phase = battle::Side::Enemy; });
    EXPECT_TRUE(shown());
    screen->show().visuals().outcome = outcome::kVictory;
    EXPECT_FALSE(shown()) << "not under the outcome banner";
    screen->show().visuals().outcome = outcome::kNone;
    // The phase is still the enemy's, which leaves the empty queue as the reason for the missing
    // hint.
    screen->show().anim().queue.clear();
    EXPECT_FALSE(shown()) << "the computer's phase at rest";
}

TEST_F(BattleFrames, TheUnitPanelFollowsTheAnimatedUnitAndIgnoresIndicesPastTheUnits) {
    auto screen = start();
    change(*screen, [](battle::BattleState& s) { s.phase = battle::Side::Enemy; });
    // Set as the current step directly, so it stays there without being played. Unit 3 strikes
    // unit 1.
    screen->show().anim().current = test::anim_step(AnimStep::Strike{3, 1, 10, 0, false, false});
    // The prefix " M name " is 8 characters long; what follows it is the unit's name and the
    // closing mark.
    const auto names = [&] {
        Strings out;
        for (const std::string& line : record(*screen))
            if (line.find(" M name ") != std::string::npos)
                out.push_back(line.substr(line.find(" M name ") + 8));
        return out;
    };
    EXPECT_EQ(names(), (Strings{"궁수 ~"})) << "the defender of the strike";
    screen->show().anim().current = test::anim_step(AnimStep::Strike{3, 99, 10, 0, false, false});
    EXPECT_EQ(names(), (Strings{})) << "an index past the units shows nothing";
    screen->show().anim().current = test::anim_step(AnimStep::Move{2, {{9, 7}, {8, 7}}});
    screen->show().visuals().units[2].visible = false;
    change(*screen, [](battle::BattleState& s) { s.units[2].state = battle::UnitState::Retreated; });
    EXPECT_EQ(names(), (Strings{})) << "a unit gone and no longer shown";
    // Being shown is enough: the unit has retreated in the battle but is still on screen, so its
    // panel comes back.
    screen->show().visuals().units[2].visible = true;
    EXPECT_EQ(names(), (Strings{"병사3 ~"}));
    // At rest in the player's phase the cursor's unit shows, with its terrain.
    screen->show().anim().current.reset();
    change(*screen, [](battle::BattleState& s) { s.phase = battle::Side::Player; });
    const Strings lines = record(*screen);
    EXPECT_EQ(names(), (Strings{"레온 ~"}));
    EXPECT_NE(std::ranges::find_if(lines, [](const std::string& l) { return l.ends_with(" gold 평지 ~"); }),
              lines.end());
}

TEST_F(BattleFrames, AHitUnitBlinksWhileItsShadowAndBarStay) {
    auto screen = start();
    const auto sheet = std::shared_ptr<platform::Texture>(r.renderer.texture(64, 96));
    pictures.ready("units/foot_player", sheet);
    screen->show().visuals().units[0].flash = 0.2f;
    // Units 0 and 1 share this sheet, so the count is 2 when both are drawn and 1 while the hit
    // one is blinked out.
    const auto sprites = [&](double time) {
        record(*screen, time);
        std::size_t n = 0;
        for (const test::TextureDraw& d : r.renderer.all<test::TextureDraw>())
            n += d.texture == sheet.get();
        return n;
    };
    // Counts in the frame recorded last. A shadow is known by its alpha of 0.28, compared with a
    // small tolerance because it is a float.
    const auto shadows = [&] {
        std::size_t n = 0;
        for (const test::Triangles& d : r.renderer.all<test::Triangles>())
            n += !d.vertices.empty() && std::abs(d.vertices[0].color.a - 0.28f) < 1e-4f;
        return n;
    };
    EXPECT_EQ(sprites(0), 1u) << "the other player unit only";
    EXPECT_EQ(shadows(), 4u);
    // The blink changes 30 times a second, and the half steps keep clear of the moments of change:
    // 0 and 2.5 are hidden, 1.5 is shown.
    EXPECT_EQ(sprites(1.5 / 30), 2u);
    EXPECT_EQ(sprites(2.5 / 30), 1u);
    EXPECT_EQ(shadows(), 4u);
    // A unit that has acted is dimmed and stands still on the first row.
    screen->show().visuals().units[0].flash = 0;
    screen->show().visuals().units[0].acted = true;
    record(*screen, 0.7);
    // Both units stand on row 3, so the draws come in index order: the unit that has acted, then
    // the other.
    const auto draws = r.renderer.all<test::TextureDraw>();
    ASSERT_EQ(draws.size(), 2u);
    // At 0.7 a standing unit would be on row 2, at y 32; y 0 shows that having acted stops it.
    EXPECT_EQ(draws[0].source->y, 0);
    EXPECT_EQ(draws[0].tint, (Color{0.5f, 0.5f, 0.55f, 1}));
    EXPECT_EQ(draws[0].dest, (Rect{cell(2, 3).x, cell(2, 3).y, 16, 16}));
    EXPECT_EQ(draws[1].tint, (Color{1, 1, 1, 1}));
}

TEST_F(BattleFrames, MarksOverTheUnitsAndTheirFadedOnes) {
    auto screen = start();
    screen->control().put_cursor({0, 0});
    // Four columns by three rows of 16-pixel flags.
    const auto flags = std::shared_ptr<platform::Texture>(r.renderer.texture(64, 48));
    pictures.ready("ui/flags", flags);
    change(*screen, [](battle::BattleState& s) { s.units[2].commander = true; });
    screen->show().visuals().units[1].confused = true;
    const auto count = [&](Color colour) {
        std::size_t n = 0;
        for (const test::FillRect& f : r.renderer.all<test::FillRect>())
            n += f.color == colour;
        return n;
    };
    const Color crown = gfx::rgb(255, 210, 63);
    const Color star = gfx::rgb(255, 224, 102);
    record(*screen, 0);
    EXPECT_EQ(count(crown), 4u) << "the lord's crown: a base and three points";
    EXPECT_EQ(count(star), 6u) << "three stars of two bars over the confused unit";
    // No unit sheet is ready, so the flag is the one texture in the frame.
    auto flag_draws = r.renderer.all<test::TextureDraw>();
    ASSERT_EQ(flag_draws.size(), 1u);
    // The enemy commander at (9, 7): the flag 6 above the sprite's top, its row the enemy's, its column
    // waving with the unit's own phase 0.2 x 2.
    EXPECT_EQ(flag_draws[0].dest, (Rect{cell(9, 7).x + 7, cell(9, 7).y - 6, 16, 16}));
    // Column 2 and row 2 of 16-pixel flags, the row being the enemy's.
    EXPECT_EQ(flag_draws[0].source, (Rect{32, 32, 16, 16}));
    // Nearly faded units show no marks at all, and a falling one no troop bar.
    for (UnitVisual& v : screen->show().visuals().units)
        v.alpha = 0.05f;
    record(*screen, 0);
    EXPECT_EQ(count(crown), 0u);
    EXPECT_EQ(count(star), 0u);
    EXPECT_TRUE(r.renderer.all<test::TextureDraw>().empty());
    // The alpha goes back to 1, so that falling alone must hide the bars, in whichever of the
    // three colours.
    for (UnitVisual& v : screen->show().visuals().units) {
        v.alpha = 1;
        v.falling = 1;
    }
    record(*screen, 0);
    EXPECT_EQ(count(gfx::rgb(82, 216, 106)) + count(gfx::rgb(240, 201, 64)) + count(gfx::rgb(240, 86, 62)),
              0u);
}

TEST_F(BattleFrames, AMissingSpriteGetsItsPlaceholderBox) {
    auto screen = start();
    screen->control().put_cursor({0, 0});
    // A picture that failed gives a box, one still loading does not: units 0 and 1 get theirs and
    // the enemy unit 2 gets none.
    pictures.failed("units/foot_player");
    // The enemy's sheet is loading; a class whose sprite has no texture keys at all is missing too.
    screen->show().visuals().units[3].class_ = "ghost";
    record(*screen);
    std::vector<Rect> boxes;
    // The box is known by its size; 12 x 14 sits centred in a 16-pixel cell with 2 left and right
    // and 1 above and below.
    for (const test::FillRect& f : r.renderer.all<test::FillRect>())
        if (f.rect.w == 12 && f.rect.h == 14) boxes.push_back(f.rect);
    const Point a = cell(2, 3), b = cell(3, 3), ghost = cell(10, 7);
    // Listed in drawing order: the two units on row 3 by index, then the one on row 7.
    EXPECT_EQ(boxes, (std::vector<Rect>{{a.x + 2, a.y + 1, 12, 14},
                                        {b.x + 2, b.y + 1, 12, 14},
                                        {ghost.x + 2, ghost.y + 1, 12, 14}}));
}

TEST_F(BattleFrames, InfoPanelsBesideAFramedMapGoUnderTheInfoArea) {
    pack->manifest.presentation.battle_frame = battle_frame();
    auto screen = start();
    // Centring the panel under the area gives 352, which is raised to 408 and then cut to 294, so
    // that 294 + 186 ends at the canvas's edge.
    const Strings lines = record(*screen);
    // The unit panel at round(min(max(410 + (70 - 186) / 2, 408), 480 - 186)) = 294, 4 below the area's
    // top; the terrain panel 84 below it.
    EXPECT_NE(std::ranges::find(lines, "343,31 M name 레온 ~"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::ranges::find(lines, "391,111 M gold 평지 ~"), lines.end());
}

TEST_F(BattleFrames, UnitsFarOutsideTheCanvasAreSkipped) {
    auto screen = start();
    // A drawn unit has one shadow even while its sprite loads, so counting shadows counts the
    // units drawn.
    const auto shadows = [&] {
        record(*screen);
        std::size_t n = 0;
        for (const test::Triangles& d : r.renderer.all<test::Triangles>())
            n += !d.vertices.empty() && std::abs(d.vertices[0].color.a - 0.28f) < 1e-4f;
        return n;
    };
    EXPECT_EQ(shadows(), 4u);
    // Left of the canvas by more than 2.5 cells, right of it by more than 1.5.
    screen->show().visuals().units[0].pos = {-11.6f, 3};  // 144 - 185.6 = -41.6 < -40
    screen->show().visuals().units[1].pos = {-11.4f, 3};  // -38.4: still drawn
    screen->show().visuals().units[2].pos = {22.1f, 7};   // 144 + 353.6 = 497.6 > 504? no: drawn
    screen->show().visuals().units[3].pos = {22.6f, 7};   // 505.6 > 504
    // The limits are 2.5 x 16 = 40 left of the canvas and 480 + 1.5 x 16 = 504 on the right; units
    // 1 and 2 are just within them.
    EXPECT_EQ(shadows(), 2u);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::battle_screen

namespace kestrel::game::battle_screen {
namespace {
namespace KESTREL_UNITY_ID {

// The open lists and a grey command, drawn for real: each list row's icon beside its name, the hovered
// row's text and reason under the list, and why a grey command cannot be chosen.
class ListFrames : public BattleFrames {
  protected:
    ListFrames() {
        pack::StrategyDef fire;
        fire.id = "fire";
        fire.name = "화계";
        fire.element = "fire";
        // Goes into the pack before start(), like the other pack changes that a new battle must
        // see.
        pack->strategies.emplace(fire.id, fire);
        screen = start();
        screen->control().put_cursor({0, 0});
        // A picture and its loading state are kept apart, so each icon is entered in both tables.
        pixel_pictures.icons["fire"] = {solid(16, 16, {1, 0.5f, 0.1f, 1}), {0, 0, 16, 16}};
        pixel_pictures.icons["herb"] = {solid(16, 16, {0.2f, 0.9f, 0.3f, 1}), {0, 0, 16, 16}};
        pixel_pictures.icon_states["fire"] = assets::AssetState::Ready;
        pixel_pictures.icon_states["herb"] = assets::AssetState::Ready;
    }

    std::unique_ptr<BattleScreen> screen;
};

TEST_F(ListFrames, TheOpenItemList) {
    const ItemChoice herb{
        "herb", "상처약", "herb", "병력을 20 회복한다", std::nullopt, std::vector<std::uint64_t>{0, 1}, 4};
    // Holds a reason where the first row holds its targets, and has no description, so the two
    // rows cover both kinds of entry.
    const ItemChoice salve{"salve", "고약", "herb", "", std::nullopt, Unavailable::NoTarget, 1};
    screen->control().select({Selection::ItemList{0, nullptr, {herb, salve}}});
    // Builds the list from the selection with the same gfx that draws the compared image.
    screen->sync_command_menu(p.gfx);
    EXPECT_TRUE(test::matches_golden(pixels(*screen), "battle_item_list"));
}

TEST_F(ListFrames, TheOpenStrategyList) {
    const StrategyChoice fire{"fire", "화계", "불을 지른다", std::string("fire"), Unavailable::Rain, 6};
    screen->control().select({Selection::StrategyList{0, nullptr, {fire}}});
    screen->sync_command_menu(p.gfx);
    EXPECT_TRUE(test::matches_golden(pixels(*screen), "battle_strategy_list"));
}

TEST_F(ListFrames, AGreyCommandShowsWhyWhenTheCursorIsOnIt) {
    screen->control().select({Selection::UnitMenu{0, nullptr}});
    screen->sync_command_menu(p.gfx);
    // A copy, so the row's place can still be read after the coming frame changes the menu's
    // cursor.
    const ui::Menu menu = *screen->control().command_menu();
    ASSERT_FALSE(menu.items[1].enabled) << "the soldier knows no strategy";
    // Before the pointer moves, the cursor is not on the grey row, so the reason must not show
    // yet.
    EXPECT_FALSE(std::ranges::any_of(record(*screen), [](const std::string& l) {
        return l.find("아직 배운 책략이 없다") != std::string::npos;
    }));
    // The pointer over the grey row puts the cursor there.
    game::Input hover;
    // The same size as the canvas, so pointer places and menu places use the same pixels.
    hover.view_size = {480, 270};
    hover.pointer = {menu.x + 20, menu.row_top(1) + 8};
    hover.pointer_moved = true;
    // Runs one frame of input, which is what moves the menu's cursor; its return value is not
    // needed.
    static_cast<void>(frame(*screen, 1.0f / 60, hover));
    ASSERT_EQ(screen->control().command_menu()->cursor, 1u);
    EXPECT_TRUE(std::ranges::any_of(record(*screen), [](const std::string& l) {
        return l.find("아직 배운 책략이 없다") != std::string::npos;
    }));
    // Adds the look of the greyed row and its reason, which the text lines above cannot show.
    EXPECT_TRUE(test::matches_golden(pixels(*screen), "battle_grey_command_reason"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::battle_screen
