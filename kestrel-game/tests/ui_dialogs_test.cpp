/*
 * Checks the modal dialogs, which are a menu with an optional prompt, a yes/no question, a button
 * pair and a quantity picker, and ends with golden images of three of them. Each dialog is sized
 * and centred once when created; its update then takes a frame's input, changes the selection or
 * count, plays a cue and returns an answer. The quantity picker looks at the input first and
 * passes what it does not use to its button pair. Cues gather in the fixture until a test takes
 * them, so the order of the checks matters. Expected sizes rest on text 10 units a character, in
 * lines of 16, on a 480 x 270 screen.
 */
#include "kestrel/game/ui/dialogs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "support/cues.hpp"
#include "support/golden.hpp"
#include "support/widget_gfx.hpp"
#include "support/widget_input.hpp"

namespace kestrel::game::ui {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// dialogs and not in the unnamed one below. Failed comparisons then print the kind and index.
void PrintTo(const MenuDialogResult& r, std::ostream* os) {
    *os << "MenuDialogResult{kind " << static_cast<int>(r.kind) << ", index " << r.index << "}";
}

namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Cues = std::vector<std::string>;

using test::frame;
using test::pressing;

// Answers 0 to 9 are 8 characters, 80 wide, and zero gives an empty list. The expected widths
// depend on this wording.
std::vector<std::string> answers(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("answer " + std::to_string(i));
    return out;
}

class Dialogs : public ::testing::Test {
  protected:
    // Hands over the cues so far and leaves the recorder empty, so each check sees only what was
    // played since the last one.
    Cues take_cues() { return std::exchange(cues.played, {}); }

    test::RecordingGfx r;
    test::RecordingCues cues;
};

TEST_F(Dialogs, MenuDialogSizesAndPlaces) {
    // Eleven answers: eight rows shown, the list scrolls. "answer 10" is 90 wide: 120 of content.
    MenuDialog many = MenuDialog::create(r.gfx, std::nullopt, answers(11), true, 10);
    EXPECT_EQ(many.menu.visible_rows, 8u);
    EXPECT_FALSE(many.menu.framed);
    EXPECT_TRUE(many.menu.wrap);
    // 90 for the widest answer plus 30. The height is eight rows of 16 plus 12, and both are
    // centred: (480 - 120) / 2 = 180 and (270 - 140) / 2 = 65.
    EXPECT_FLOAT_EQ(many.w, 120);
    EXPECT_FLOAT_EQ(many.h, 8 * 16 + 12);
    EXPECT_FLOAT_EQ(many.x, 180);
    EXPECT_FLOAT_EQ(many.y, 65);
    // The menu is inset by 6 on each side of the box, which leaves 120 - 12 = 108 for its width.
    EXPECT_FLOAT_EQ(many.menu.x, 186);
    EXPECT_FLOAT_EQ(many.menu.y, 71);
    EXPECT_FLOAT_EQ(many.menu.width, 108);
    // The selection starts at row 0, so eight presses reach row 8. The box shows rows 0 to 7, and
    // the list scrolls by one to keep the selection in sight.
    for (int i = 0; i < 8; ++i)
        (void)many.update(pressing(Direction::Down), r.gfx, cues);
    EXPECT_EQ(many.menu.scroll, 1u);

    // No answers: one row high and 30 of content, widened to 80.
    const MenuDialog none = MenuDialog::create(r.gfx, std::nullopt, {}, true, 0);
    EXPECT_FLOAT_EQ(none.w, 80);
    EXPECT_FLOAT_EQ(none.h, 16 + 12);

    // A prompt wider than the answers sets the width; its lines push the menu down.
    const MenuDialog asked =
        MenuDialog::create(r.gfx, std::string_view(std::string(40, 'x')), answers(2), true, 1);
    ASSERT_EQ(asked.prompt_lines.size(), 2u);  // wrapped at 300: 30 and 10 characters
    // The longest wrapped line is 300 wide and gets 20 more; the answers would need 80 + 30 = 110.
    EXPECT_FLOAT_EQ(asked.w, 320);
    // Two answers, then two prompt lines with 6 below them, then the 12 of the border. The 38 of
    // the prompt block is also how far the menu moves down.
    EXPECT_FLOAT_EQ(asked.h, 2 * 16 + (2 * 16 + 6) + 12);
    EXPECT_FLOAT_EQ(asked.menu.y, asked.y + 6 + 38);
}

// The width is the content raised to at least 80, then cut to the screen less 16, and last held at
// 0 or more. The order decides the case where the bounds cross: on a 90 wide screen 30 becomes 80
// and then 74. std::clamp is undefined for crossed bounds, so it cannot take their place.
TEST_F(Dialogs, MenuDialogWidthOnNarrowScreens) {
    struct Case {
        float screen_w;
        int answers;
        float w;
    };
    const Case cases[] = {
        {480, 1, 110},  // "answer 0" needs 110: above the 80 floor
        {480, 0, 80},   // 30 of content, widened to 80
        {110, 1, 94},   // wider than the screen less 16
        {96, 0, 80},    // the bounds meet
        {90, 0, 74},    // they cross: the screen's margin wins
        {10, 0, 0},     // nothing is left; never negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen_w);
        test::RecordingGfx narrow({c.screen_w, 270});
        const MenuDialog d = MenuDialog::create(narrow.gfx, std::nullopt, answers(c.answers), true, 0);
        EXPECT_FLOAT_EQ(d.w, c.w);
        // The 16 kept free splits into 8 on either side, as in (110 - 94) / 2. The last case puts
        // an empty box at 5.
        EXPECT_FLOAT_EQ(d.x, std::round((c.screen_w - d.w) / 2));
    }
}

// The number given at creation is the answer that cancel stands for. Of three answers, 2 names the
// last row and is reported as chosen; 3 names none, so the dialog reports a plain cancel.
TEST_F(Dialogs, MenuDialogCancelChoosesItsIndexWhenItNamesARow) {
    Input cancel = frame();
    cancel.cancel = true;
    MenuDialog to_row = MenuDialog::create(r.gfx, std::nullopt, answers(3), true, 2);
    EXPECT_EQ(to_row.update(cancel, r.gfx, cues), MenuDialogResult::chosen(2));
    MenuDialog beyond = MenuDialog::create(r.gfx, std::nullopt, answers(3), true, 3);
    EXPECT_EQ(beyond.update(cancel, r.gfx, cues), MenuDialogResult::cancelled());
    EXPECT_EQ(take_cues(), (Cues{"cancel", "cancel"}));
    // With cancelling switched off the input does nothing and plays nothing, even though index 2
    // names a row.
    MenuDialog fixed = MenuDialog::create(r.gfx, std::nullopt, answers(3), false, 2);
    EXPECT_EQ(fixed.update(cancel, r.gfx, cues), MenuDialogResult::nothing());
    EXPECT_TRUE(take_cues().empty());

    // Moves to row 1 first; the variable is then rebuilt as a plain confirm. Choosing still works
    // when cancelling is off.
    Input confirm = pressing(Direction::Down);
    EXPECT_EQ(fixed.update(confirm, r.gfx, cues), MenuDialogResult::nothing());
    confirm = frame();
    confirm.confirm = true;
    EXPECT_EQ(fixed.update(confirm, r.gfx, cues), MenuDialogResult::chosen(1));
}

TEST_F(Dialogs, ConfirmDialogSizes) {
    const ConfirmDialog one = ConfirmDialog::create(r.gfx, "삭제할까요?");
    EXPECT_EQ(one.lines, std::vector<std::string>{"삭제할까요?"});
    // The text is 60 wide and needs 88 with its margins, so the minimum of 168 applies. That is
    // two buttons of 64, the 12 between them and 14 on either side.
    EXPECT_FLOAT_EQ(one.w, 168);
    EXPECT_FLOAT_EQ(one.h, 60);
    EXPECT_FLOAT_EQ(one.x, 156);
    EXPECT_FLOAT_EQ(one.y, 105);
    EXPECT_EQ(one.yes_label, "예");
    EXPECT_EQ(one.no_label, "아니오");
    EXPECT_TRUE(one.yes_selected);

    // A line break in the text starts a new line, and each further line adds 16 to the height.
    const ConfirmDialog two = ConfirmDialog::create(r.gfx, "첫 줄\n둘째 줄");
    EXPECT_FLOAT_EQ(two.h, 76);
    // Wrapped at 280: the widest line + 28.
    const ConfirmDialog wide = ConfirmDialog::create(r.gfx, std::string(35, 'x'));
    EXPECT_EQ(wide.lines.size(), 2u);
    EXPECT_FLOAT_EQ(wide.w, 308);
    const ConfirmDialog empty = ConfirmDialog::create(r.gfx, "");
    EXPECT_FLOAT_EQ(empty.w, 168);

    // Changes the two labels and leaves the text as it was.
    const ConfirmDialog skip =
        ConfirmDialog::create(r.gfx, "이 장면을 건너뛸까요?").with_labels("건너뛰기", "계속 보기");
    EXPECT_EQ(skip.yes_label, "건너뛰기");
    EXPECT_EQ(skip.no_label, "계속 보기");
    EXPECT_EQ(skip.lines, std::vector<std::string>{"이 장면을 건너뛸까요?"});
}

TEST_F(Dialogs, ConfirmDialogKeysAndClicks) {
    ConfirmDialog d = ConfirmDialog::create(r.gfx, "삭제할까요?");  // yes at (170, 139), no at (246, 139)
    EXPECT_EQ(d.yes_box(), (Rect{170, 139, 64, 18}));
    EXPECT_EQ(d.no_box(), (Rect{246, 139, 64, 18}));

    // There are two choices, so each direction simply switches to the other one, and four presses
    // end where they began.
    for (const Direction dir : {Direction::Up, Direction::Down, Direction::Left, Direction::Right}) {
        SCOPED_TRACE(static_cast<int>(dir));
        const bool before = d.yes_selected;
        EXPECT_EQ(d.update(pressing(dir), cues), Answer::Nothing);
        EXPECT_NE(d.yes_selected, before);
        EXPECT_EQ(take_cues(), Cues{"cursor"});
    }
    d.yes_selected = false;
    Input confirm = frame();
    confirm.confirm = true;
    EXPECT_EQ(d.update(confirm, cues), Answer::No);
    // The cue follows the answer and not the key: confirming No sounds like a cancel.
    EXPECT_EQ(take_cues(), Cues{"cancel"});
    d.yes_selected = true;
    EXPECT_EQ(d.update(confirm, cues), Answer::Yes);
    EXPECT_EQ(take_cues(), Cues{"confirm"});

    // Yes is selected at this point, yet the right button answers No.
    Input right = frame();
    right.right_pressed = true;
    EXPECT_EQ(d.update(right, cues), Answer::No);
    EXPECT_EQ(take_cues(), Cues{"cancel"});

    struct Click {
        platform::Point at;
        Answer answer;
        Cues cues;
    };
    // The first point is the top left corner of yes and the second the bottom right corner of no,
    // 246 + 64 and 139 + 18. Edges on both sides count as inside.
    const Click clicks[] = {
        {{170, 139}, Answer::Yes, {"confirm"}},
        {{310, 157}, Answer::No, {"cancel"}},
        {{240, 150}, Answer::Nothing, {}},  // between the buttons
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.at.x);
        Input click = frame();
        click.click = c.at;
        EXPECT_EQ(d.update(click, cues), c.answer);
        EXPECT_EQ(take_cues(), c.cues);
    }

    // Hover selects even when the frame's input was taken; nothing else acts then.
    Input hover = frame();
    hover.input_consumed = true;
    hover.pointer_moved = true;
    hover.pointer = {250, 145};
    hover.confirm = true;
    // This click lies on yes and would answer if the input were still free, as would the confirm
    // above.
    hover.click = platform::Point{200, 145};
    EXPECT_EQ(d.update(hover, cues), Answer::Nothing);
    EXPECT_FALSE(d.yes_selected);
    EXPECT_TRUE(take_cues().empty());
}

// The last argument says whether left and right move the selection. The quantity dialog needs
// those two keys for its count, while up and down work either way.
TEST_F(Dialogs, ButtonPairLeftAndRightOnlyWhenAllowed) {
    ButtonPair pair{"구입", "취소", true};
    // The boxes start 70 left and 6 right of the centre given: 30.5 and 106.5, both rounded up to
    // whole units.
    EXPECT_EQ(ButtonPair::first_box(100.5f, 50), (Rect{31, 50, 64, 18}));  // round(30.5)
    EXPECT_EQ(ButtonPair::second_box(100.5f, 50), (Rect{107, 50, 64, 18}));
    EXPECT_EQ(pair.update(pressing(Direction::Left), cues, 100, 50, false), Answer::Nothing);
    EXPECT_TRUE(pair.first_selected);
    EXPECT_TRUE(take_cues().empty());
    EXPECT_EQ(pair.update(pressing(Direction::Down), cues, 100, 50, false), Answer::Nothing);
    EXPECT_FALSE(pair.first_selected);
    EXPECT_EQ(pair.update(pressing(Direction::Right), cues, 100, 50, true), Answer::Nothing);
    EXPECT_TRUE(pair.first_selected);
    // One cue each for down and right; the ignored left played none.
    EXPECT_EQ(take_cues(), (Cues{"cursor", "cursor"}));
}

class Quantity : public Dialogs {
  protected:
    // Sets the count directly after creation, so that a case can start from any number. The unit
    // price is 25.
    QuantityDialog make(std::uint32_t max, std::uint32_t quantity) {
        QuantityDialog d = QuantityDialog::create(r.gfx, "약초", "체력 회복", 25, max, "합계", "구입");
        d.quantity = quantity;
        return d;
    }
};

TEST_F(Quantity, CreatedCentredWithAtLeastOne) {
    const QuantityDialog d = make(0, 1);
    // A maximum of 0 is raised to 1, so the range from 1 to the maximum is not empty.
    EXPECT_EQ(d.max, 1u);
    EXPECT_EQ(d.quantity, 1u);
    EXPECT_FLOAT_EQ(d.x, 110);
    EXPECT_FLOAT_EQ(d.y, 80);
    EXPECT_EQ(d.buttons.first_label, "구입");
    // This label comes from the dialog; the caller passes the first one only.
    EXPECT_EQ(d.buttons.second_label, "취소");
    EXPECT_TRUE(d.buttons.first_selected);
}

// Arrow keys and arrow boxes step by 1, page keys by 10, and the count stays between 1 and the
// maximum. Page down wins over page up, either page key over left and right, and a key over a
// click. So 5 with left and page up gives 15, not 14, and 30 with both page keys gives 20.
TEST_F(Quantity, StepsByKeysAndArrows) {
    struct Case {
        const char* what;
        std::uint32_t max;
        std::uint32_t quantity;
        std::optional<Direction> dir;
        std::vector<Key> keys;
        std::optional<platform::Point> click;
        std::uint32_t after;
        // A step cut short by the limit still plays the cursor cue, as from 17 to 20; the error
        // cue is for a count that did not change. The count is unsigned, so 5 - 10 has to stop at
        // 1 without wrapping round to a huge number.
        const char* cue;
    };
    // The dialog's centre x is 240; the arrows' boxes are 196 .. 212 and 268 .. 284 by 124 .. 140.
    const std::vector<Case> cases = {
        {"left at 1", 10, 1, Direction::Left, {}, std::nullopt, 1, "error"},
        {"right", 10, 1, Direction::Right, {}, std::nullopt, 2, "cursor"},
        {"right at max", 10, 10, Direction::Right, {}, std::nullopt, 10, "error"},
        {"page down at 5", 99, 5, std::nullopt, {Key::PageDown}, std::nullopt, 1, "cursor"},
        {"page up at max - 3", 20, 17, std::nullopt, {Key::PageUp}, std::nullopt, 20, "cursor"},
        {"left with page up", 99, 5, Direction::Left, {Key::PageUp}, std::nullopt, 15, "cursor"},
        {"page up and page down",
         99,
         30,
         std::nullopt,
         {Key::PageUp, Key::PageDown},
         std::nullopt,
         20,
         "cursor"},
        {"page down wins over right", 99, 30, Direction::Right, {Key::PageDown}, std::nullopt, 20, "cursor"},
        {"decrease arrow", 99, 5, std::nullopt, {}, platform::Point{196, 124}, 4, "cursor"},
        {"increase arrow", 99, 5, std::nullopt, {}, platform::Point{284, 140}, 6, "cursor"},
        {"a key replaces the click", 99, 5, Direction::Left, {}, platform::Point{284, 140}, 4, "cursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuantityDialog d = make(c.max, c.quantity);
        Input input = frame();
        input.dir = c.dir;
        input.click = c.click;
        platform::KeySet keys;
        for (const Key k : c.keys)
            keys.down(k);
        EXPECT_EQ(d.update(input, keys, cues), Answer::Nothing);
        EXPECT_EQ(d.quantity, c.after);
        EXPECT_EQ(take_cues(), Cues{c.cue});
        // This holds for the refused steps as well: a step at the limit counts as handled and does
        // not reach the buttons.
        EXPECT_TRUE(input.input_consumed);
    }
}

TEST_F(Quantity, OtherInputGoesToTheButtons) {
    QuantityDialog d = make(9, 3);
    const platform::KeySet none;
    Input between = frame();
    between.click = platform::Point{240, 132};  // between the arrows, over the count
    EXPECT_EQ(d.update(between, none, cues), Answer::Nothing);
    // A click that hits nothing is left free.
    EXPECT_FALSE(between.input_consumed);
    EXPECT_TRUE(take_cues().empty());

    Input on_cancel = frame();
    on_cancel.click = platform::Point{250, 170};  // the second button: (246, 164)
    EXPECT_EQ(d.update(on_cancel, none, cues), Answer::Second);
    EXPECT_EQ(take_cues(), Cues{"cancel"});

    Input confirm = frame();
    confirm.confirm = true;
    EXPECT_EQ(d.update(confirm, none, cues), Answer::First);
    // Confirming returns the answer of the selected button and leaves the count for the caller to
    // read.
    EXPECT_EQ(d.quantity, 3u);

    // Taken input: no step, only the buttons' hover.
    Input taken = pressing(Direction::Right);
    taken.input_consumed = true;
    taken.pointer_moved = true;
    taken.pointer = {250, 170};
    EXPECT_EQ(d.update(taken, none, cues), Answer::Nothing);
    EXPECT_EQ(d.quantity, 3u);
    EXPECT_FALSE(d.buttons.first_selected);
}

TEST_F(Quantity, TheTotalSaturates) {
    QuantityDialog d = make(99, 3);
    EXPECT_EQ(d.total(), 75);
    // This is 2^63 - 1. Three times that overflows even 64 unsigned bits and would wrap to 2^63 -
    // 3, which looks like a real total, so the overflow has to be caught before the product is
    // used.
    d.unit_price = std::numeric_limits<std::uint64_t>::max() / 2;
    EXPECT_EQ(d.total(), std::numeric_limits<std::int64_t>::max());
}

TEST(DialogGolden, ConfirmMenuAndQuantity) {
    test::PixelGfx p;
    const ConfirmDialog confirm = ConfirmDialog::create(p.gfx, "기록 3에 덮어쓸까요?");
    MenuDialog actions =
        MenuDialog::create(p.gfx, std::string_view("기록 2"), {"여기에 기록", "삭제", "취소"}, true, 2);
    QuantityDialog quantity =
        QuantityDialog::create(p.gfx, "약초", "체력을 조금 회복합니다", 1500, 12, "합계", "구입");
    // Three at 1500 make 4500, so the total in the image differs from the unit price.
    quantity.quantity = 3;

    struct Shot {
        // Also the name of the golden image.
        const char* name;
        std::function<void()> draw;
    };
    // The lambdas hold references to the dialogs above, which must outlive this array.
    const Shot shots[] = {
        {"ui_confirm_dialog", [&] { confirm.draw(p.gfx, 0); }},
        {"ui_menu_dialog", [&] { actions.draw(p.gfx, 0); }},
        {"ui_quantity_dialog", [&] { quantity.draw(p.gfx, 0); }},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // The shots share one canvas and the dialogs differ in size, so without a clear each image
        // would keep the edges of the one before.
        p.gfx.canvas().bind();
        p.h.renderer->clear(gfx::rgb(48, 62, 58));
        shot.draw();
        const auto image = p.gfx.canvas().read_back();
        // A failed read-back ends the whole test, since there is no image to compare; a mismatch
        // below lets the other shots run.
        ASSERT_TRUE(image) << image.error();
        EXPECT_TRUE(test::matches_golden(*image, shot.name));
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::ui
