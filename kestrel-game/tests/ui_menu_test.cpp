/*
 * Drives the list menu through whole frames of input and checks the returned event, the cues
 * played, and the cursor and scroll left behind. Within a frame, drags, clicks and hover come
 * before the keys, and a pointer action that misses the rows lets the keys act. Most tests share
 * one unframed placement with rows 16 high, so their coordinates can be worked out by hand. Later
 * tests cover measuring, drawing through a recorder and against a stored image, and the help that
 * waits on a row.
 */
#include "kestrel/game/ui/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "support/cues.hpp"
#include "support/golden.hpp"
#include "support/widget_gfx.hpp"
#include "support/widget_input.hpp"

namespace kestrel::game::ui {

// Must stay in the namespace of MenuEvent and outside the unnamed one, because GoogleTest finds it
// by argument-dependent lookup. Failed comparisons then show the fields instead of raw bytes.
void PrintTo(const MenuEvent& e, std::ostream* os) {
    *os << "MenuEvent{kind " << static_cast<int>(e.kind) << ", index " << e.index << ", delta " << e.delta
        << "}";
}

namespace {
namespace KESTREL_UNITY_ID {

using Kind = MenuEvent::Kind;
using Cues = std::vector<std::string>;

std::vector<MenuItem> rows_enabled(const std::vector<bool>& enabled) {
    std::vector<MenuItem> rows;
    for (std::size_t i = 0; i < enabled.size(); ++i) {
        // The index in the label lets the drawing tests tell which rows are shown after scrolling.
        MenuItem row = MenuItem::plain("row " + std::to_string(i));
        row.enabled = enabled[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

using test::frame;
using test::pressing;

// Unframed at (20, 10), 200 wide: the row box runs from x 18 to 222, row i from y 10 + 16 i.
Menu placed(std::vector<MenuItem> rows, std::uint64_t visible) {
    Menu menu = Menu::create(std::move(rows), visible);
    menu.x = 20;
    menu.y = 10;
    menu.width = 200;
    // A frame would inset the rows by 6 on each side, and every coordinate below would shift with
    // it.
    menu.framed = false;
    return menu;
}

// Gives each test a fresh recorder and cue list. Events are returned per frame, but cues pile up
// until they are taken, so a check of the cues covers all the frames since the last take.
class MenuInput : public ::testing::Test {
  protected:
    MenuEvent run(Menu& menu, const Input& input) { return menu.update(input, r.gfx, cues); }
    // The exchange empties the list as it hands it over, so a cue is never counted in two checks.
    Cues take_cues() { return std::exchange(cues.played, {}); }

    test::RecordingGfx r;
    test::RecordingCues cues;
};

TEST(MenuCreate, DefaultsAndTheCursorOnTheFirstEnabledRow) {
    const Menu plain = Menu::create(rows_enabled({true, true}), 5);
    EXPECT_EQ(plain.cursor, 0u);
    EXPECT_EQ(plain.scroll, 0u);
    EXPECT_FLOAT_EQ(plain.x, 0);
    EXPECT_FLOAT_EQ(plain.row_height, 16);
    EXPECT_FLOAT_EQ(plain.width, 120);
    EXPECT_FLOAT_EQ(plain.prefix_width, 0);
    EXPECT_TRUE(plain.cancellable && plain.wrap && plain.framed && plain.focused);
    EXPECT_EQ(plain.font, gfx::FontKind::Main);

    // The first enabled row past the visible ones is scrolled to the bottom of the view.
    const Menu deep = Menu::create(rows_enabled({false, false, false, false, false, true, true}), 3);
    EXPECT_EQ(deep.cursor, 5u);
    EXPECT_EQ(deep.scroll, 3u);
    // ... but never past the last full page.
    const Menu last = Menu::create(rows_enabled({false, false, false, false, true}), 2);
    EXPECT_EQ(last.cursor, 4u);
    EXPECT_EQ(last.scroll, 3u);
    // With no enabled row to find, the cursor falls back to row 0 although that row is disabled.
    const Menu none = Menu::create(rows_enabled({false, false, false}), 1);
    EXPECT_EQ(none.cursor, 0u);
    EXPECT_EQ(none.scroll, 0u);
}

TEST(MenuSelect, ClampsAndKeepsTheCursorInView) {
    Menu menu = Menu::create(rows_enabled(std::vector<bool>(10, true)), 4);
    // The scroll changes by the least that shows the cursor. Going down, row 7 becomes the last of
    // four, so 7 + 1 - 4 = 4. Going back up, row 2 becomes the first, so the scroll is 2.
    menu.select(7);
    EXPECT_EQ(menu.cursor, 7u);
    EXPECT_EQ(menu.scroll, 4u);
    menu.select(2);
    EXPECT_EQ(menu.scroll, 2u);
    // An index past the end is clamped to the last row, 9, and the scroll to 10 - 4 = 6.
    menu.select(500);
    EXPECT_EQ(menu.cursor, 9u);
    EXPECT_EQ(menu.scroll, 6u);

    // Fewer rows: the cursor and the scroll follow them down.
    menu.set_items(rows_enabled({true, true, true, true, true}));
    EXPECT_EQ(menu.cursor, 4u);
    EXPECT_EQ(menu.scroll, 1u);
    menu.set_items({});
    EXPECT_EQ(menu.cursor, 0u);
    EXPECT_EQ(menu.scroll, 0u);
    menu.select(3);  // nothing to select
    EXPECT_EQ(menu.cursor, 0u);

    // No visible rows count as one while the cursor is kept in view.
    Menu zero = Menu::create(rows_enabled(std::vector<bool>(5, true)), 0);
    // With the view counted as one row, the scroll has to equal the cursor: 3 + 1 - 1 = 3.
    zero.select(3);
    EXPECT_EQ(zero.scroll, 3u);
}

TEST_F(MenuInput, AnEmptyMenuAnswersOnlyCancel) {
    Menu menu = placed({}, 4);
    // A direction, a confirm and a click arrive together, so one frame shows that none of them
    // reaches for a row that does not exist. Not even the error cue is played.
    Input input = pressing(Direction::Down);
    input.confirm = true;
    input.click = platform::Point{30, 12};
    EXPECT_EQ(run(menu, input), MenuEvent::none());
    EXPECT_TRUE(take_cues().empty());

    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        Input cancel = frame();
        (right ? cancel.right_pressed : cancel.cancel) = true;
        EXPECT_EQ(run(menu, cancel), MenuEvent::cancelled());
        EXPECT_EQ(take_cues(), Cues{"cancel"});
        // The same press is now marked as used by someone else. A cue wrongly played here would
        // stay in the list and fail the next check of the cues, in the second round or after the
        // loop.
        cancel.input_consumed = true;
        EXPECT_EQ(run(menu, cancel), MenuEvent::none());
    }
    menu.cancellable = false;
    Input cancel = frame();
    cancel.cancel = true;
    EXPECT_EQ(run(menu, cancel), MenuEvent::none());
    EXPECT_TRUE(take_cues().empty());
}

TEST_F(MenuInput, KeyMovementWithAndWithoutWrap) {
    struct Case {
        const char* what;
        std::vector<bool> enabled;
        std::uint64_t cursor;
        bool wrap;
        Direction dir;
        MenuEvent event;
        std::uint64_t cursor_after;
    };
    // A key looks for the next enabled row in its direction and, with wrap on, carries on from the
    // other end. If that search only comes back to the cursor, or finds nothing, the frame reports
    // no event at all rather than a move to the same row.
    const std::vector<Case> cases = {
        {"down skips disabled rows",
         {true, false, false, true},
         0,
         false,
         Direction::Down,
         MenuEvent::moved(3),
         3},
        {"up skips disabled rows",
         {true, false, true, true},
         3,
         false,
         Direction::Up,
         MenuEvent::moved(2),
         2},
        {"down wraps to the first enabled row",
         {false, true, true, true},
         3,
         true,
         Direction::Down,
         MenuEvent::moved(1),
         1},
        {"up wraps to the last enabled row",
         {true, true, true, false},
         0,
         true,
         Direction::Up,
         MenuEvent::moved(2),
         2},
        {"no wrap: down on the last enabled row",
         {true, true, false},
         1,
         false,
         Direction::Down,
         MenuEvent::none(),
         1},
        {"no wrap: up on the first row", {true, true}, 0, false, Direction::Up, MenuEvent::none(), 0},
        {"wrap with the cursor the only enabled row",
         {false, true, false},
         1,
         true,
         Direction::Down,
         MenuEvent::none(),
         1},
        {"wrap, only enabled row, up", {false, true, false}, 1, true, Direction::Up, MenuEvent::none(), 1},
        {"every row disabled", {false, false, false}, 0, true, Direction::Down, MenuEvent::none(), 0},
        {"every row disabled, no wrap", {false, false, false}, 0, false, Direction::Up, MenuEvent::none(), 0},
        {"a disabled cursor leaves for an enabled row",
         {true, false},
         1,
         true,
         Direction::Down,
         MenuEvent::moved(0),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu menu = placed(rows_enabled(c.enabled), 10);
        // Set directly to replace the start that create chose, which also allows a disabled row to
        // hold the cursor, as in the last case.
        menu.cursor = c.cursor;
        menu.wrap = c.wrap;
        EXPECT_EQ(run(menu, pressing(c.dir)), c.event);
        EXPECT_EQ(menu.cursor, c.cursor_after);
        // The cue belongs to an actual move, so a key press that leads nowhere is silent.
        EXPECT_EQ(take_cues(), c.event.kind == Kind::Moved ? Cues{"cursor"} : Cues{});
    }
}

TEST_F(MenuInput, KeyMovementScrollsTheCursorIntoView) {
    Menu menu = placed(rows_enabled(std::vector<bool>(6, true)), 3);
    // Four steps reach row 4, and 4 + 1 - 3 = 2 is the scroll that shows it at the bottom. The
    // fifth step reaches the last row and the sixth leaves it for row 0, which pulls the scroll
    // back to 0.
    for (int i = 0; i < 4; ++i)
        (void)run(menu, pressing(Direction::Down));
    EXPECT_EQ(menu.cursor, 4u);
    EXPECT_EQ(menu.scroll, 2u);
    (void)run(menu, pressing(Direction::Down));
    (void)run(menu, pressing(Direction::Down));  // wraps to the top
    EXPECT_EQ(menu.cursor, 0u);
    EXPECT_EQ(menu.scroll, 0u);
}

TEST_F(MenuInput, ConfirmAndCancelKeys) {
    Menu menu = placed(rows_enabled({true, false}), 2);
    Input confirm = frame();
    confirm.confirm = true;
    EXPECT_EQ(run(menu, confirm), MenuEvent::confirmed(0));
    EXPECT_EQ(take_cues(), Cues{"confirm"});
    // Confirming a disabled row gives the caller no event, only the error cue, so the player hears
    // that the press was noticed.
    menu.cursor = 1;
    EXPECT_EQ(run(menu, confirm), MenuEvent::none());
    EXPECT_EQ(take_cues(), Cues{"error"});

    Input right = frame();
    right.right_pressed = true;
    EXPECT_EQ(run(menu, right), MenuEvent::cancelled());
    EXPECT_EQ(take_cues(), Cues{"cancel"});
    menu.cancellable = false;
    EXPECT_EQ(run(menu, right), MenuEvent::none());
    EXPECT_TRUE(take_cues().empty());

    // The cursor is still on the disabled row, where a focused menu would answer this confirm with
    // the error cue. The empty cue list therefore shows that an unfocused menu does not get as far
    // as the row.
    menu.focused = false;
    EXPECT_EQ(run(menu, confirm), MenuEvent::none());
    EXPECT_TRUE(take_cues().empty());
}

TEST_F(MenuInput, ClicksConfirmRowsAndStepAdjustableValues) {
    std::vector<MenuItem> rows = rows_enabled({true, false, true});
    // Worked out from the right edge of the row box at 222: 2 of margin and an arrow of 12 give
    // 208, then a gap of 2, the value of 30 and another gap of 2 lead to 174, where the left arrow
    // ends.
    rows[2].value = "50%";  // 30 wide: the arrows are at x 162 .. 174 and 208 .. 220
    rows[2].adjustable = true;
    Menu menu = placed(std::move(rows), 3);
    const auto [left, right] = menu.arrow_rects(2, r.gfx);
    EXPECT_EQ(left, (Rect{162, 42, 12, 16}));
    EXPECT_EQ(right, (Rect{208, 42, 12, 16}));

    struct Case {
        platform::Point at;
        MenuEvent event;
        Cues cues;
        std::uint64_t cursor;
    };
    // Edges count as inside on all sides, for the rows and the arrows alike. Two neighbouring rows
    // therefore share the line between them, y 26 for rows 0 and 1, and the upper one takes it.
    // The arrows are tried before the row itself, or a click on one would confirm the row.
    const Case cases[] = {
        {{18, 10}, MenuEvent::confirmed(0), {"confirm"}, 0},   // the box's top-left corner
        {{222, 26}, MenuEvent::confirmed(0), {"confirm"}, 0},  // the bottom-right corner: row 0 comes first
        {{100, 30}, MenuEvent::none(), {"error"}, 1},          // disabled: the cursor goes there all the same
        {{162, 50}, MenuEvent::adjusted(2, -1), {"cursor"}, 2},
        {{174, 43}, MenuEvent::adjusted(2, -1), {"cursor"}, 2},
        {{220, 58}, MenuEvent::adjusted(2, 1), {"cursor"}, 2},
        {{190, 50}, MenuEvent::confirmed(2), {"confirm"}, 2},  // between the arrows, over the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        // Put back each time so that the cursor found afterwards was set by this click and not by
        // the case before.
        menu.cursor = 0;
        Input input = frame();
        input.click = c.at;
        EXPECT_EQ(run(menu, input), c.event);
        EXPECT_EQ(take_cues(), c.cues);
        EXPECT_EQ(menu.cursor, c.cursor);
    }
}

TEST_F(MenuInput, AClickBesideTheRowsFallsThroughToTheKeys) {
    Menu menu = placed(rows_enabled({true, true, true}), 3);
    // The points lie one unit outside the row box: left of 18, right of 222 and below 58, the
    // bottom of the third row. The Down key in the same frame must still work, so a missed click
    // does not use up the frame.
    for (const platform::Point at :
         {platform::Point{17, 12}, platform::Point{223, 12}, platform::Point{100, 59}}) {
        SCOPED_TRACE(at.x);
        menu.cursor = 0;
        Input input = pressing(Direction::Down);
        input.click = at;
        EXPECT_EQ(run(menu, input), MenuEvent::moved(1));
        EXPECT_EQ(take_cues(), Cues{"cursor"});
    }
}

TEST_F(MenuInput, DragScrollsByWholeRowsAndKeepsTheSurplus) {
    Menu menu = placed(rows_enabled(std::vector<bool>(8, true)), 3);  // scroll 0 ..= 5
    auto drag = [&](float dy) {
        Input input = pressing(Direction::Down);  // a drag ends the frame before the keys
        // The last pair is the movement of this frame alone. The menu adds it up itself in
        // drag_rest, with the sign turned round so that dragging upwards counts as positive and
        // scrolls down.
        input.drag = Drag{{100, 20}, {100, 20 + dy}, {0, dy}};
        return run(menu, input);
    };
    EXPECT_EQ(drag(-10), MenuEvent::none());
    EXPECT_EQ(menu.scroll, 0u);
    EXPECT_FLOAT_EQ(menu.drag_rest, 10);
    // 10 + 30 = 40 holds two rows of 16 and leaves 8. The cursor was on row 0, which is no longer
    // shown, so it is carried to row 2, yet the frame reports no move and plays no cue.
    EXPECT_EQ(drag(-30), MenuEvent::none());  // 40 moved up: two rows, 8 left
    EXPECT_EQ(menu.scroll, 2u);
    EXPECT_FLOAT_EQ(menu.drag_rest, 8);
    EXPECT_EQ(menu.cursor, 2u);  // pulled along into the shown rows
    EXPECT_TRUE(take_cues().empty());

    (void)drag(-200);  // far past the end
    EXPECT_EQ(menu.scroll, 5u);
    EXPECT_FLOAT_EQ(menu.drag_rest, 208 - 48);
    (void)drag(150);  // still inside the surplus
    EXPECT_EQ(menu.scroll, 5u);
    EXPECT_FLOAT_EQ(menu.drag_rest, 10);
    (void)drag(30);  // back past it: one row up
    EXPECT_EQ(menu.scroll, 4u);
    EXPECT_FLOAT_EQ(menu.drag_rest, -4);
    EXPECT_EQ(menu.cursor, 5u);  // still shown, so it stays
    EXPECT_TRUE(take_cues().empty());

    // Letting go forgets the rest.
    (void)run(menu, frame());
    EXPECT_FLOAT_EQ(menu.drag_rest, 0);
}

TEST_F(MenuInput, ADragFromOutsideOrOverAShortListGoesOnToTheKeys) {
    Menu menu = placed(rows_enabled(std::vector<bool>(8, true)), 3);
    // A rest from earlier shows that the drag is ignored and not taken for a release: ignoring
    // leaves the 5 alone, while a frame with no drag would reset it to 0.
    menu.drag_rest = 5;
    Input input = pressing(Direction::Down);
    input.drag = Drag{{300, 20}, {300, 0}, {0, -20}};
    EXPECT_EQ(run(menu, input), MenuEvent::moved(1));
    EXPECT_FLOAT_EQ(menu.drag_rest, 5);
    EXPECT_EQ(menu.scroll, 0u);

    // Both rows fit in a view of three, so there is nothing to scroll. This drag starts on the
    // rows, and it is the short list alone that sends the frame on to the Down key.
    Menu short_list = placed(rows_enabled({true, true}), 3);
    input.drag = Drag{{100, 20}, {100, 0}, {0, -20}};
    EXPECT_EQ(run(short_list, input), MenuEvent::moved(1));
    EXPECT_EQ(short_list.scroll, 0u);
}

TEST_F(MenuInput, HoverMovesSilentlyEvenOntoDisabledRows) {
    Menu menu = placed(rows_enabled({true, false, true}), 3);
    Input hover = frame();
    hover.pointer_moved = true;
    // y 30 lies in row 1, which runs from 26 to 42. Hover takes the cursor there although the row
    // is disabled and the keys would skip it.
    hover.pointer = {100, 30};
    EXPECT_EQ(run(menu, hover), MenuEvent::moved(1));
    EXPECT_TRUE(take_cues().empty());
    // Resting on the cursor row, the frame goes on to the keys.
    hover.confirm = true;
    EXPECT_EQ(run(menu, hover), MenuEvent::none());
    EXPECT_EQ(take_cues(), Cues{"error"});

    // A pointer outside the view, or beside the rows, moves nothing.
    hover.confirm = false;
    menu.cursor = 0;
    // The pointer at x 100 is still over row 1, but a view only 80 wide ends before it. The next
    // check restores the view and moves the pointer beyond the row box at 222 instead.
    hover.view_size = {80, 270};
    EXPECT_EQ(run(menu, hover), MenuEvent::none());
    hover.view_size = {480, 270};
    hover.pointer = {230, 30};
    EXPECT_EQ(run(menu, hover), MenuEvent::none());
    EXPECT_EQ(menu.cursor, 0u);
}

TEST_F(MenuInput, TheWheelMovesTheCursorOnlyOverTheMenu) {
    Menu menu = placed(rows_enabled({true, false, true, true}), 2);  // the rectangle: 20 .. 220 x 10 .. 42
    Input wheel = frame();
    wheel.wheel = 1;
    // The bottom-right corner of the rectangle, which still counts as over the menu.
    wheel.pointer = {220, 42};
    // The step skips the disabled row 1 just as a key does. Row 2 in a view of two needs scroll 2
    // + 1 - 2 = 1.
    EXPECT_EQ(run(menu, wheel), MenuEvent::moved(2));
    EXPECT_EQ(take_cues(), Cues{"cursor"});
    EXPECT_EQ(menu.scroll, 1u);  // the wheel moves the cursor; the scroll only follows it
    wheel.wheel = -1;
    EXPECT_EQ(run(menu, wheel), MenuEvent::moved(0));
    EXPECT_EQ(take_cues(), Cues{"cursor"});

    wheel.pointer = {220, 43};
    EXPECT_EQ(run(menu, wheel), MenuEvent::none());
    // x 19 is inside the row box, which starts at 18, but outside the rectangle that starts at 20.
    // The wheel goes by the narrower of the two.
    wheel.pointer = {19, 20};
    EXPECT_EQ(run(menu, wheel), MenuEvent::none());
    EXPECT_TRUE(take_cues().empty());
}

TEST_F(MenuInput, LeftAndRightStepOnlyEnabledAdjustableRows) {
    std::vector<MenuItem> rows = rows_enabled({true, false, true});
    rows[0].adjustable = true;
    rows[1].adjustable = true;
    Menu menu = placed(std::move(rows), 3);
    EXPECT_EQ(run(menu, pressing(Direction::Left)), MenuEvent::adjusted(0, -1));
    EXPECT_EQ(run(menu, pressing(Direction::Right)), MenuEvent::adjusted(0, 1));
    EXPECT_EQ(take_cues(), (Cues{"cursor", "cursor"}));
    // Each row lacks one of the two conditions: row 1 is adjustable but disabled, row 2 is enabled
    // but not adjustable.
    for (const std::uint64_t row : {1u, 2u}) {
        SCOPED_TRACE(row);
        menu.cursor = row;
        EXPECT_EQ(run(menu, pressing(Direction::Right)), MenuEvent::none());
        EXPECT_TRUE(take_cues().empty());
    }
}

TEST_F(MenuInput, TakenInputLeavesOnlyHover) {
    Menu menu = placed(rows_enabled(std::vector<bool>(6, true)), 3);
    // Left over from an earlier drag. Consumed input ends the drag like a release does, so the
    // rest must be dropped even though this frame still carries a drag.
    menu.drag_rest = 9;
    Input input = pressing(Direction::Down);
    input.input_consumed = true;
    input.confirm = true;
    input.cancel = true;
    input.click = platform::Point{100, 12};
    input.wheel = 1;
    input.pointer = {100, 12};
    input.drag = Drag{{100, 20}, {100, 0}, {0, -20}};
    EXPECT_EQ(run(menu, input), MenuEvent::none());
    EXPECT_FLOAT_EQ(menu.drag_rest, 0);
    EXPECT_EQ(menu.scroll, 0u);
    EXPECT_EQ(menu.cursor, 0u);
    EXPECT_TRUE(take_cues().empty());

    // y 45 is in row 2, from 42 to 58. Hover still follows the pointer on consumed input, while
    // the confirm, the click and the wheel in the same frame stay without effect.
    input.pointer_moved = true;
    input.pointer = {100, 45};
    EXPECT_EQ(run(menu, input), MenuEvent::moved(2));
    EXPECT_TRUE(take_cues().empty());
}

TEST(MenuMeasure, ContentWidthAndTheFramedGeometry) {
    test::RecordingGfx r;
    Menu menu = Menu::create({}, 4);
    // With no rows, only the fixed 30 that is added to the widest row remains.
    EXPECT_FLOAT_EQ(menu.content_width(r.gfx), 30);
    EXPECT_FLOAT_EQ(menu.height(), 16 + 12);  // an empty framed menu is one row high

    std::vector<MenuItem> rows = {MenuItem::plain("abcdefghij"), MenuItem::plain("ab"), MenuItem::plain("a")};
    rows[1].value = "xyz";
    rows[2].value = "12345";
    rows[2].adjustable = true;
    menu.set_items(std::move(rows));
    menu.prefix_width = 10.5f;
    // 100 + 10.5 | 20 + 30 + 12 + 10.5 | 10 + 50 + 12 + 24 + 10.5: the widest + 30, rounded up.
    EXPECT_FLOAT_EQ(menu.content_width(r.gfx), 141);

    menu.x = 10;
    menu.y = 20;
    menu.width = 100;
    // Set by hand to show that positions count from the first shown row: row 2 is one row below
    // the top, at 20 + 6 + 16 = 42. The height does not depend on it and covers the three existing
    // rows, fewer than the four that could be shown.
    menu.scroll = 1;
    EXPECT_FLOAT_EQ(menu.row_left(), 14);
    EXPECT_FLOAT_EQ(menu.row_right(), 106);
    EXPECT_FLOAT_EQ(menu.row_top(2), 42);
    EXPECT_FLOAT_EQ(menu.height(), 3 * 16 + 12);
    // The first shown row starts at 20 + 6 = 26, and with a scroll of 1 that is row 1, not row 0.
    // The point is the very corner of its box.
    EXPECT_EQ(menu.row_at({14, 26}), 1u);
    EXPECT_EQ(menu.row_at({14, 25}), std::nullopt);  // above the shown rows
    EXPECT_EQ(menu.row_at({107, 30}), std::nullopt);
    // The value of 50 sits between the arrows with a gap of 2 on each side: 92 - 2 - 50 - 2 - 12 =
    // 26.
    const auto [left, right] = menu.arrow_rects(2, r.gfx);
    EXPECT_EQ(right, (Rect{92, 42, 12, 16}));
    EXPECT_EQ(left, (Rect{26, 42, 12, 16}));
}

TEST(MenuDraw, AnEmptyMenuDrawsOnlyItsFrame) {
    test::RecordingGfx r;
    Menu menu = Menu::create({}, 5);
    menu.x = 10;
    menu.y = 10;
    menu.draw(r.gfx, 0);
    EXPECT_TRUE(r.renderer.all<test::TextDraw>().empty());
    EXPECT_FALSE(r.renderer.calls.empty());
    const std::size_t framed = r.renderer.calls.size();
    // Cleared so that the second drawing is judged alone. The count from the first is kept only
    // for the failure message.
    r.renderer.calls.clear();
    menu.framed = false;
    menu.draw(r.gfx, 0);
    EXPECT_TRUE(r.renderer.calls.empty()) << framed << " calls with the frame";
}

TEST(MenuDraw, CursorHighlightAndBlinkingScrollMarks) {
    std::vector<MenuItem> rows = rows_enabled(std::vector<bool>(6, true));
    Menu menu = placed(std::move(rows), 3);
    // Row 4 in a view of three gives scroll 2, with rows hidden above and below. At either end of
    // the list one of the marks would be missing and the counts below would not hold.
    menu.select(4);  // scroll 2: both marks
    auto triangles_at = [&](double t, bool focused) {
        // A fresh recorder for each drawing, so the counts can be compared without clearing
        // anything between them.
        test::RecordingGfx r;
        menu.focused = focused;
        menu.draw(r.gfx, t);
        return r.renderer.all<test::Triangles>().size();
    };
    // Focused: a gradient quad, the caret's two triangles and the two scroll marks.
    const std::size_t lit = triangles_at(0.0, true);
    EXPECT_EQ(triangles_at(0.4, true), lit - 2);   // 2t = 0.8: the marks are off
    EXPECT_EQ(triangles_at(0.0, false), lit - 3);  // a flat box instead of the gradient and the caret

    test::RecordingGfx r;
    menu.focused = false;
    menu.draw(r.gfx, 0);
    const auto texts = r.renderer.all<test::TextDraw>();
    ASSERT_EQ(texts.size(), 6u);  // each with its shadow first
    EXPECT_EQ(texts[1].text, "row 2");
    EXPECT_EQ(texts[5].text, "row 4");
    bool flat_cursor = false;
    for (const test::FillRect& f : r.renderer.all<test::FillRect>())
        flat_cursor = flat_cursor || f.rect == Rect{18, 42, 204, 16};
    EXPECT_TRUE(flat_cursor);
}

// A label too long for its row ends in an ellipsis short of the value (and of the value's left arrow);
// one that fits is drawn whole. Characters 10 wide: the label starts at 30, the value ends at 218 (206 with
// arrows).
TEST(MenuDraw, ALongLabelIsCutShortOfItsValue) {
    struct Case {
        const char* label;
        bool adjustable;
        const char* shown;
    };
    const Case cases[] = {
        {"abcdefghijklmn", false, "abcdefghijklmn"},    // ends at 170, 8 short of the value at 178
        {"abcdefghijklmnop", false, "abcdefghijklm…"},  // would end at 190
        {"abcdefghijklmn", true, "abcdefghij…"},        // the left arrow from 156
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MenuItem row = MenuItem::plain(c.label);
        row.value = "Lv18";
        row.adjustable = c.adjustable;
        Menu menu = placed({row}, 1);
        test::RecordingGfx r;
        menu.draw(r.gfx, 0);
        const auto texts = r.renderer.all<test::TextDraw>();
        // The label and the value are each drawn twice, shadow first, so the texts to compare are
        // at 1 and 3.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[1].text, c.shown);
        EXPECT_EQ(texts[3].text, "Lv18");
    }
}

TEST(MenuGolden, FramedWithPrefixValuesArrowsAndADisabledRow) {
    test::PixelGfx p;
    std::vector<MenuItem> rows = {
        {"검", std::string("무기"), std::string("공격 +20%"), true, false},
        {"전체 음량", std::nullopt, std::string("80%"), true, true},
        {"얼굴", std::nullopt, std::string("원작 데이터 없음"), false, false},
        {"돌아가기", std::nullopt, std::nullopt, true, false},
        {"기본값으로", std::nullopt, std::nullopt, true, false},
        {"감춰진 줄", std::nullopt, std::nullopt, true, false},
    };
    // Six rows in a view of four leave two hidden below, so the picture also holds a scroll mark.
    // It is drawn at time 0, when the blinking marks are lit.
    Menu menu = Menu::create(std::move(rows), 4);
    menu.prefix_width = 40;
    menu.x = 40;
    menu.y = 30;
    menu.width = std::max(menu.content_width(p.gfx), 220.0f);
    menu.select(1);
    // A second menu without focus, its cursor on an adjustable row, puts the flat highlight beside
    // the gradient one in the same picture.
    Menu second = Menu::create({{"다른 목록", std::nullopt, std::nullopt, true, false},
                                {"초점 없음", std::nullopt, std::string("9"), true, true}},
                               2);
    second.x = 300;
    second.y = 30;
    second.width = 140;
    second.focused = false;
    second.select(1);

    // The canvas has to be bound before the clear and the drawing, because the pixels compared
    // below are read back from it.
    p.gfx.canvas().bind();
    p.h.renderer->clear(gfx::rgb(30, 40, 60));
    menu.draw(p.gfx, 0);
    second.draw(p.gfx, 0);
    const auto image = p.gfx.canvas().read_back();
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(test::matches_golden(*image, "ui_menu"));
}

// The help waits on the row under the resting pointer; once the keys move the cursor it waits on the
// cursor row and stands below it, whatever the pointer rests on, until the pointer moves again.
TEST(MenuHelp, FollowsTheKeysUntilThePointerMoves) {
    Menu menu = placed(rows_enabled({true, true, true, true, true}), 5);
    Input input;
    input.pointer = {60, menu.row_top(1) + 8};
    input.pointer_moved = true;
    MenuHelp help;
    menu.cursor = 1;  // the pointer moved onto row 1
    // The fourth argument is the cursor before this frame and the last is the frame's length. The
    // cursor did change from 0 to 1, but the pointer moved as well, so the change is not put down
    // to the keys. A new row starts at 0 and the 0.1 s of this frame is not counted.
    help.track(menu, input, true, 0, 0.1f);
    EXPECT_EQ(help.row, 1u);
    EXPECT_FALSE(help.by_keys);
    EXPECT_FLOAT_EQ(help.time, 0);

    input.pointer_moved = false;
    help.track(menu, input, true, 1, 0.5f);
    EXPECT_FLOAT_EQ(help.time, 0.5f);
    // 0.5 s on the same row is past the delay of 0.45 s, so the help appears at the pointer.
    EXPECT_EQ(help.anchor(menu, input, true, 0.45f), input.pointer);
    EXPECT_EQ(help.anchor(menu, input, false, 0.45f), std::nullopt) << "a pointer off the canvas shows none";

    menu.cursor = 3;  // the keys moved the cursor; the pointer still rests on row 1
    // The cursor differs from the one before, 3 against 1, and the pointer did not move: that is
    // how movement by keys is recognised. The waiting time starts over, so the next anchor is
    // empty.
    help.track(menu, input, true, 1, 0.1f);
    EXPECT_EQ(help.row, 3u);
    EXPECT_TRUE(help.by_keys);
    EXPECT_FLOAT_EQ(help.time, 0);
    EXPECT_EQ(help.anchor(menu, input, true, 0.45f), std::nullopt) << "it waits again";
    help.track(menu, input, true, 3, 0.5f);
    // Pointer inside or not no longer matters. The help is placed from the cursor row alone, 40 in
    // from the menu's left and just below the row, here at (60, 74).
    EXPECT_EQ(help.anchor(menu, input, false, 0.45f), (platform::Point{menu.x + 40, menu.row_top(3) + 16}));

    menu.cursor = 4;
    help.track(menu, input, true, 3, 0.1f);
    EXPECT_EQ(help.row, 4u);
    EXPECT_FLOAT_EQ(help.time, 0) << "another row starts again";

    // The cursor stays on row 4 while the pointer lies over row 1. The moved pointer decides, so
    // the help can wait on a row other than the cursor's.
    input.pointer_moved = true;  // the pointer takes over, on the row under it
    help.track(menu, input, true, 4, 0.1f);
    EXPECT_EQ(help.row, 1u);
    EXPECT_FALSE(help.by_keys);
    EXPECT_FLOAT_EQ(help.time, 0);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
