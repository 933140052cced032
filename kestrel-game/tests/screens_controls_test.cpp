#include "kestrel/game/screens/controls.hpp"

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using platform::MouseButton;
using test::FakeScreen;

class ControlsTest : public ::testing::Test {
  protected:
    // A battle-like screen under the help opened with F1, on a canvas of the given size.
    void open(Size canvas = {480, 270}) {
        // The size is set before any screen starts, so the help is laid out for it from its first
        // frame.
        t.app().gfx().canvas().set_size(canvas.w, canvas.h);
        t.start(t.screen("battle", false, false, &below));
        // A plain green, so the golden image shows how the veil darkens what lies below.
        below->fill = gfx::rgb(90, 140, 70);
        t.steps(2, 0.1f);
        t.tap(Key::F1);
        t.step();
        ASSERT_EQ(t.top_name(), "controls");
    }
    // The cast is unchecked and holds only while the help is on top, which open() has asserted.
    ControlsScreen& controls() { return static_cast<ControlsScreen&>(*t.app().stack().back()); }

    test::TestApp t;
    FakeScreen* below = nullptr;
};

TEST_F(ControlsTest, ClosedByF1TheConfirmAndCancelKeysAClickAndTheRightButton) {
    // Each entry only queues its input; the loop makes the step that delivers it.
    const std::pair<const char*, std::function<void(test::TestApp&)>> closers[] = {
        {"F1", [](test::TestApp& t) { t.tap(Key::F1); }},
        {"Z", [](test::TestApp& t) { t.tap(Key::Z); }},
        {"X", [](test::TestApp& t) { t.tap(Key::X); }},
        {"Escape", [](test::TestApp& t) { t.tap(Key::Escape); }},
        {"click",
         [](test::TestApp& t) {
             t.click({200, 100});
         }},
        {"right button",
         [](test::TestApp& t) {
             t.platform().window.press(MouseButton::Right);
             t.platform().window.release(MouseButton::Right);
         }},
    };
    t.load_cues();
    open();
    for (const auto& [name, close] : closers) {
        SCOPED_TRACE(name);
        close(t);
        t.step();
        EXPECT_EQ(t.top_name(), "battle");
        EXPECT_EQ(t.app().audio().cues_this_frame(), std::vector<std::string>{"sfx/cancel"});
        EXPECT_TRUE(t.app().idle()) << "an overlay closes without a fade";
        // Opened again for the next way of closing, and once more after the last, which the check
        // below the loop needs.
        t.tap(Key::F1);
        t.step();
        ASSERT_EQ(t.top_name(), "controls");
    }
    t.tap(Key::S);  // a direction scrolls and closes nothing
    t.step();
    EXPECT_EQ(t.top_name(), "controls");
}

TEST_F(ControlsTest, TheWheelMovesThirtySixAndADragWholeLines) {
    open();
    // The positions below reach 48; a shorter range would clamp them and hide the rounding.
    ASSERT_GE(controls().max_scroll(), 60);
    t.move_to({100, 100});
    t.scroll(-1);  // towards the user: down the list
    t.step();
    // One notch is three lines of 12.
    EXPECT_EQ(controls().scroll(), 36);
    t.scroll(1);
    t.step();
    EXPECT_EQ(controls().scroll(), 0);

    // The press gets a step of its own, so the drag has a starting point at y 100 before the
    // pointer moves.
    t.platform().window.press(MouseButton::Left);
    t.step();
    t.move_to({100, 95});  // 5 up: a drag, 41 rounds to 36
    // Wheel and drag arrive in the same frame and add up: 36 + 5 is 41, which is nearer to 36 than
    // to 48.
    t.scroll(-1);
    t.step();
    EXPECT_EQ(controls().scroll(), 36);
    t.move_to({100, 88});  // 7 more: 43 rounds to 48
    t.step();
    EXPECT_EQ(controls().scroll(), 48);
    t.platform().window.release(MouseButton::Left);
    t.step();
    EXPECT_EQ(t.top_name(), "controls") << "the end of a drag is no click";

    t.move_to({100, 260});  // below the list: the wheel does nothing
    // Over the list this notch would have gone up to 12, so staying at 48 shows that the pointer's
    // place matters.
    t.scroll(1);
    t.step();
    EXPECT_EQ(controls().scroll(), 48);
}

TEST_F(ControlsTest, PageDownMovesByTheListHeightInWholeLines) {
    open({480, 155});  // a list of 113, a page of 108
    // Nine whole lines of 12 fit into 113, so a page never ends in the middle of a line.
    EXPECT_EQ(controls().page(), 108);
    t.tap(Key::PageDown);
    t.step();
    EXPECT_EQ(controls().scroll(), 108);
    t.tap(Key::PageUp);
    // Up arrives in the same frame as PageUp, so the two together ask for more than the 108 there
    // is to go back.
    t.tap(Key::Up);
    t.step();
    EXPECT_EQ(controls().scroll(), 0) << "never above the top";
    // Ten pages would be 1080 units, well past the end, so the position has to stop at the
    // maximum.
    for (int i = 0; i < 10; ++i) {
        t.tap(Key::PageDown);
        t.step();
    }
    EXPECT_EQ(controls().scroll(), controls().max_scroll());
}

TEST_F(ControlsTest, NothingScrollsWhenTheTableFitsOnOnePage) {
    open({480, 900});
    EXPECT_EQ(controls().max_scroll(), 0);
    t.tap(Key::PageDown);
    t.step();
    t.tap(Key::Down);
    t.step();
    EXPECT_EQ(controls().scroll(), 0);
}

// Five headers and 22 rows; a keys text that does not fit the column takes several 12-unit lines.
TEST_F(ControlsTest, LongKeysWrapOntoSeveralLines) {
    // The narrow canvas forces the wrapping; `wrapped` below makes sure that it really happened.
    open({300, 270});
    const auto& lines = controls().lines();
    ASSERT_EQ(lines.size(), 27u);
    std::size_t headers = 0;
    bool wrapped = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (std::holds_alternative<HelpLine::Header>(lines[i].value)) {
            ++headers;
            EXPECT_EQ(controls().heights()[i], 24);
            continue;
        }
        const auto& row = std::get<HelpLine::Row>(lines[i].value);
        // A row with keys on two lines is 24 high, as much as a header.
        EXPECT_EQ(controls().heights()[i], 12.0f * static_cast<float>(row.keys.size()));
        for (const std::string& line : row.keys)
            EXPECT_LE(t.app().gfx().measure_text(line, gfx::FontKind::Small, 1), 170);
        wrapped = wrapped || row.keys.size() > 1;
    }
    EXPECT_EQ(headers, 5u);
    EXPECT_TRUE(wrapped);
    // The sum starts from 0.0f because accumulate works in the type of its start value; an int
    // would cut off fractions at each addition.
    EXPECT_EQ(controls().content_height(),
              std::accumulate(controls().heights().begin(), controls().heights().end(), 0.0f));
}

TEST_F(ControlsTest, OverTheScreenBelowUnderADarkVeil) {
    open();
    // Scrolled by one notch, so the image shows the list away from its top.
    t.move_to({100, 100});
    t.scroll(-1);
    t.step();
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "controls_overlay"));
}

TEST_F(ControlsTest, AsAScreenOfItsOwnOverTheBackdrop) {
    t.start(t.screen("title"));
    t.steps(2, 0.1f);
    // Pushed by request instead of F1: this way it is a full screen and not an overlay.
    t.app().handle_request(push_controls_screen());
    // Unlike the overlay it gets 0.4 seconds to settle, and the idle check below confirms that no
    // transition is left in the image.
    t.steps(4, 0.1f);
    ASSERT_EQ(t.top_name(), "controls");
    EXPECT_FALSE(t.app().top()->is_overlay());
    EXPECT_TRUE(t.app().idle());
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "controls_screen"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
