/*
 * Checks where the battle screen's menus are placed, how wide they grow, which row they open on
 * and which tab a point falls in. The menus are built against a recording renderer whose font has
 * a fixed character width, so text widths are exact and positions can be compared as plain
 * numbers. The tests read the fields of the returned menu, and two also draw it and look at the
 * recorded text. Rows for the command and list menus come from one helper.
 */
#include "kestrel/game/screens/battle/menus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/widget_gfx.hpp"

namespace kestrel::game::battle_screen {
namespace {

using platform::Point;
using platform::Rect;

// Rows of two characters; the lists' rows carry a value too.
std::vector<ui::MenuItem> rows(std::size_t count, std::size_t first_enabled = 0, bool values = true) {
    std::vector<ui::MenuItem> out;
    // Rows before first_enabled are disabled, so a first_enabled equal to count disables every
    // row.
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({"계책", std::nullopt, values ? std::optional<std::string>("MP 5") : std::nullopt,
                       i >= first_enabled, false});
    return out;
}

// The view is the canvas without its top 16 pixels and ends at the same bottom, 16 + 254 = 270.
constexpr Rect kCanvas{0, 0, 480, 270};
constexpr Rect kView{0, 16, 480, 254};

// The fake font is 10 wide a character: the command rows fit in 50, so the menu is 76 wide and, with four
// rows, 76 high for placement.
TEST(BattleMenus, CommandMenuPlacement) {
    test::RecordingGfx r;
    struct Case {
        std::string name;
        CommandMenuKind kind;
        std::size_t rows;
        Point unit;
        Rect area;
        Point expected;
    };
    // Commands sit 6 pixels off the 16-wide cell and stay 4 inside the area. At x 378 the menu
    // starts at 378 + 16 + 6 = 400 and ends at 476 = 480 - 4; from 379 it would end at 477, so it
    // goes left to 379 - 6 - 76 = 297. It is centred on the cell's height: 100 + 8 - 38 = 70.
    // Lists take the side away from the unit, 8 in from the edge and 6 below the top.
    const std::vector<Case> cases{
        {"right of the unit", CommandMenuKind::Commands, 4, {100, 100}, kCanvas, {122, 70}},
        {"at the right edge it goes left", CommandMenuKind::Commands, 4, {464, 100}, kCanvas, {382, 70}},
        {"just fitting on the right", CommandMenuKind::Commands, 4, {378, 100}, kCanvas, {400, 70}},
        {"one pixel too far goes left", CommandMenuKind::Commands, 4, {379, 100}, kCanvas, {297, 70}},
        {"kept below the view's top", CommandMenuKind::Commands, 4, {100, 16}, kCanvas, {122, 20}},
        {"kept above the area's bottom", CommandMenuKind::Commands, 4, {100, 254}, kCanvas, {122, 190}},
        {"an area too small keeps the left and top edges in",
         CommandMenuKind::Commands,
         4,
         {30, 20},
         Rect{0, 0, 60, 40},
         {4, 4}},
        {"a list for a unit on the left goes right",
         CommandMenuKind::Strategies,
         3,
         {100, 100},
         kCanvas,
         {296, 22}},
        {"a list for a unit on the right goes left", CommandMenuKind::Items, 3, {400, 100}, kCanvas, {8, 22}},
        {"a list in a framed area", CommandMenuKind::Items, 3, {400, 100}, Rect{40, 16, 400, 200}, {48, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tiny area also serves as the view, since kView's top would hold the menu at y 20
        // instead of 4.
        const Rect view = c.area.h < 100 ? c.area : kView;
        const bool commands = c.kind == CommandMenuKind::Commands;
        const ui::Menu menu =
            command_menu(r.gfx, c.kind, rows(c.rows, 0, !commands), c.unit, 16, c.area, view);
        EXPECT_EQ(menu.x, c.expected.x);
        EXPECT_EQ(menu.y, c.expected.y);
        EXPECT_EQ(menu.width, commands ? 76 : 176);
        EXPECT_EQ(menu.row_height, commands ? 16 : 18);
        EXPECT_EQ(menu.wrap, commands);
        EXPECT_EQ(menu.visible_rows, 7u);
        EXPECT_TRUE(menu.framed && menu.cancellable && menu.focused);
    }
    // Wider rows widen the command menu.
    const ui::Menu wide =
        command_menu(r.gfx, CommandMenuKind::Commands, rows(4), {100, 100}, 16, kCanvas, kView);
    // The label's 20 and the value's 40 no longer fit in the 50 behind the usual width.
    EXPECT_EQ(wide.width, 102);
}

// The commands stay off the cells of the units the unit may strike when the other side of it has room.
TEST(BattleMenus, TheCommandMenuLeavesTheUnitsInReachInSight) {
    test::RecordingGfx r;
    struct Case {
        std::string name;
        Point unit;
        std::vector<Point> targets;
        float x;
    };
    // On the right the menu covers x 122 to 198 and y 70 to 146, so it meets a cell at (116, 100)
    // or (116, 132) but not one at y 200. On the left it would start at 100 - 6 - 76 = 18 and
    // cover the cell at x 84. For the unit at x 20 the left position would be negative.
    const std::vector<Case> cases{
        {"an enemy on the right sends it left", {100, 100}, {{116, 100}}, 18},
        {"an enemy below on the right, under the menu, sends it left", {100, 100}, {{116, 132}}, 18},
        {"an enemy on the left keeps it right", {100, 100}, {{84, 100}}, 122},
        {"enemies on both sides keep it right", {100, 100}, {{116, 100}, {84, 100}}, 122},
        {"no room on the left keeps it right", {20, 100}, {{36, 100}}, 42},
        {"an enemy clear of the menu keeps it right", {100, 100}, {{116, 200}}, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::Menu menu = command_menu(r.gfx, CommandMenuKind::Commands, rows(4, 0, false), c.unit, 16,
                                           kCanvas, kView, c.targets);
        EXPECT_EQ(menu.x, c.x);
        EXPECT_EQ(menu.y, 70);
    }
}

// The lists keep a column for their icons: a name starts right of its row's icon.
TEST(BattleMenus, AListsNamesStartRightOfTheirIcons) {
    test::RecordingGfx r;
    for (const CommandMenuKind kind : {CommandMenuKind::Strategies, CommandMenuKind::Items}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const ui::Menu list = command_menu(r.gfx, kind, rows(3), {100, 100}, 16, kCanvas, kView);
        // A label starts after the row's inset of 12 and the prefix column, so that column has to
        // leave room for the 16-wide icon and a gap of 2.
        const float label_x = list.row_left() + 12 + list.prefix_width;
        EXPECT_GE(label_x, list_icon_x(list) + 16 + 2);
        list.draw(r.gfx, 0);
        for (const test::TextDraw& t : r.renderer.all<test::TextDraw>()) {
            if (t.text == "계책") {
                EXPECT_GE(t.baseline.x, list_icon_x(list) + 16 + 2);
            }
        }
    }
}

TEST(BattleMenus, ListsOpenOnTheFirstEnabledRow) {
    test::RecordingGfx r;
    const ui::Menu deep =
        command_menu(r.gfx, CommandMenuKind::Strategies, rows(12, 9), {100, 100}, 16, kCanvas, kView);
    EXPECT_EQ(deep.cursor, 9u);
    // Seven rows show at a time, so row 9 becomes the last visible one: 9 - 7 + 1 = 3.
    EXPECT_EQ(deep.scroll, 3u);
    const ui::Menu none =
        command_menu(r.gfx, CommandMenuKind::Items, rows(3, 3), {100, 100}, 16, kCanvas, kView);
    EXPECT_EQ(none.cursor, 0u);
    EXPECT_EQ(none.scroll, 0u);
}

TEST(BattleMenus, BattleMenuIsCentredInTheView) {
    test::RecordingGfx r;
    const ui::Menu menu = battle_menu(r.gfx, kView);
    ASSERT_EQ(menu.items.size(), 8u);
    EXPECT_EQ(menu.items[0].label, "턴 종료");
    EXPECT_EQ(menu.items[7].label, "타이틀로");
    EXPECT_TRUE(std::ranges::all_of(menu.items, &ui::MenuItem::enabled));
    // The widest row, "순간 불러오기 (F9)", is 120 wide plus 30.
    EXPECT_EQ(menu.width, 150);
    // Half the space left over: (480 - 150) / 2 = 165, and 16 + (254 - 140) / 2 = 73.
    EXPECT_EQ(menu.x, 165);
    EXPECT_EQ(menu.y, 73);
    EXPECT_EQ(menu.height(), 8 * 16 + 12);
    EXPECT_EQ(menu.visible_rows, 8u);
    EXPECT_TRUE(menu.wrap && menu.cancellable);
}

// The names' column fits the widest name and a gap, from 64 to 112 wide; the menu cuts a name wider still.
// Body characters 10 wide.
TEST(BattleMenus, TheUnitListsNamesColumnFitsTheWidestName) {
    struct Case {
        std::string name;
        float column;
        std::string shown;
    };
    // Two characters take 20 and get the minimum of 64. Seven take 70 plus a gap of 8. Fourteen
    // would take 140 and are held to 112, where ten letters and the ellipsis fill 110.
    const std::vector<Case> cases = {
        {"유비", 64, "유비"},
        {"에이런 바르덴", 78, "에이런 바르덴"},
        {std::string(14, 'n'), 112, std::string(10, 'n') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingGfx r;
        std::vector<ui::MenuItem> items = rows(2);
        // The name is on the second row, so measuring the first row alone would not be enough.
        items[1].prefix = c.name;
        const ui::Menu list = unit_list_menu(r.gfx, items, kView);
        EXPECT_EQ(list.prefix_width, c.column);
        list.draw(r.gfx, 0);
        const auto texts = r.renderer.all<test::TextDraw>();
        EXPECT_TRUE(std::ranges::any_of(texts, [&](const test::TextDraw& t) { return t.text == c.shown; }));
    }
}

TEST(BattleMenus, UnitListTabsShareTheListsGeometry) {
    test::RecordingGfx r;
    const ui::Menu list = unit_list_menu(r.gfx, rows(12), kView);
    EXPECT_EQ(list.x, 90);
    EXPECT_EQ(list.y, 46);
    EXPECT_EQ(list.width, 300);
    EXPECT_EQ(list.visible_rows, 9u);
    EXPECT_EQ(list.prefix_width, 64);
    EXPECT_FALSE(list.wrap);
    struct Case {
        Point p;
        std::optional<std::uint8_t> tab;
    };
    // Tabs are 58 wide and start every 62 from x 94. The far edges still count as inside: 94 + 58
    // = 152 and 22 + 19 = 41 hit tab 0, while 153 falls in the gap before tab 1 at 156. Tab 2 runs
    // from 218 to 276.
    const std::vector<Case> cases{
        {{94, 22}, 0},
        {{152, 41}, 0},
        {{153, 30}, std::nullopt},
        {{156, 30}, 1},
        {{276, 25}, 2},
        {{277, 25}, std::nullopt},
        {{100, 21}, std::nullopt},
        {{100, 42}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(unit_list_tab_at(kView, c.p), c.tab);
    }
    EXPECT_EQ(unit_list_tab(kView, 1), (Rect{156, 22, 58, 19}));
}

}  // namespace
}  // namespace kestrel::game::battle_screen
