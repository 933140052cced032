/*
 * Tests how raw window events become the game's input for one frame: directions with key repeat,
 * confirm and cancel, clicks, drags, wheel and touch. A test queues events on a headless window
 * and then steps one frame, in which the input record polls the window and converts the pointer to
 * canvas units. One-shot results such as a click, a direction event or the wheel last for that one
 * frame, while held buttons and the repeat timer carry over. Most tests are tables of frames with
 * the expected outcome.
 */
#include "kestrel/game/input.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using platform::MouseButton;

// A window and canvas of a given size with the input record, stepped one frame at a time.
struct Rig {
    // h is declared before the canvas because the canvas is made from its renderer and log;
    // members are initialised in the order of their declaration.
    explicit Rig(Size window = {480, 270}, Size canvas_size = {480, 270})
        : h(window), canvas(test::make_canvas(*h.renderer, h.log, window, canvas_size)) {}

    // Events queued since the last call belong to this frame, so tests press or move first and
    // then call this. It returns whether the player did anything new.
    bool frame(float dt = 1.0f / 60.0f) {
        h.window.begin_frame();
        return input.poll(h.window.input(), dt, canvas);
    }

    test::Headless h;
    gfx::Canvas canvas;
    Input input;
};

struct KeyAction {
    int frame;
    bool press;
    Key key;
};

// A held direction gives one event on the press, the next after 0.32 s, then one every 0.075 s; only one
// event can fall in a frame.
TEST(Input, DirectionsRepeatWhileHeld) {
    struct Case {
        const char* name;
        float dt;
        std::vector<KeyAction> actions;
        int frames;
        Direction direction;
        std::vector<int> event_frames;
    };
    // At 60 fps the first repeat is due after 0.32 x 60 = 19.2 frames, so it comes on frame 20.
    // Later ones are due at 23.7, 28.2 and 32.7 and come on 24, 29 and 33: the remainder is
    // carried, which is why the gaps alternate between 4 and 5. Pressing Down while S is held is a
    // new event on frame 2 and restarts the delay, so the next is 22; letting go of S changes
    // nothing. With 0.2 s frames, repeats at 0.32 and 0.395 are both due by frame 2, yet one event
    // comes.
    const Case cases[] = {
        {"Down held at 60 fps",
         1.0f / 60.0f,
         {{0, true, Key::Down}},
         61,
         Direction::Down,
         {0, 20, 24, 29, 33, 38, 42, 47, 51, 56, 60}},
        {"Up and Down together give Up",
         1.0f / 60.0f,
         {{0, true, Key::Up}, {0, true, Key::Down}},
         2,
         Direction::Up,
         {0}},
        {"a letter counts like its arrow", 1.0f / 60.0f, {{0, true, Key::D}}, 21, Direction::Right, {0, 20}},
        {"S released with Down still held repeats down",
         1.0f / 60.0f,
         {{0, true, Key::S}, {2, true, Key::Down}, {10, false, Key::S}},
         36,
         Direction::Down,
         {0, 2, 22, 26, 31, 35}},
        {"released: no more repeats",
         1.0f / 60.0f,
         {{0, true, Key::Down}, {5, false, Key::Down}},
         40,
         Direction::Down,
         {0}},
        {"pressed and released in one frame",
         1.0f / 60.0f,
         {{0, true, Key::Left}, {0, false, Key::Left}},
         30,
         Direction::Left,
         {0}},
        {"long frames never owe a burst", 0.2f, {{0, true, Key::Down}}, 5, Direction::Down, {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<int> seen;
        for (int f = 0; f < c.frames; ++f) {
            // Actions of the same frame run in list order, so a press and its release reach the
            // window in the right order.
            for (const KeyAction& a : c.actions) {
                if (a.frame != f) continue;
                if (a.press)
                    rig.h.window.press(a.key);
                else
                    rig.h.window.release(a.key);
            }
            rig.frame(c.dt);
            if (rig.input.dir) {
                EXPECT_EQ(*rig.input.dir, c.direction) << "frame " << f;
                seen.push_back(f);
            }
        }
        EXPECT_EQ(seen, c.event_frames);
    }
}

// One step of a pointer script: the move is applied first, then the press, then the release, so a
// press lands at the new position. An empty move leaves the pointer where it was.
struct PointerFrame {
    std::optional<Point> move;  // window point
    bool press = false;
    bool release = false;
    std::optional<Point> click;  // expected, canvas point
    std::optional<Drag> drag;
};

// A press and release within 4 px is a click at the release position, inside the view; further is a drag that
// is still reported on its release frame.
TEST(Input, ClicksAndDrags) {
    struct Case {
        const char* name;
        Size window;
        std::vector<PointerFrame> frames;
        PressState after;
    };
    // The 1000 x 700 window shows the canvas at twice its size, 960 x 540, with bars of 20 at the
    // sides and 80 above and below. So x = 10 is on a bar, and (500, 350) maps to ((500 - 20) / 2,
    // (350 - 80) / 2) = (240, 135). A drag's delta is the movement since the last frame, so it is
    // (0, 0) when the button is released without moving.
    const Case cases[] = {
        {"4 px apart is a click",
         {480, 270},
         {{Point{100, 100}, true, false, {}, {}}, {Point{104, 100}, false, true, Point{104, 100}, {}}},
         PressState::Idle},
        {"4.1 px apart is a drag ending on the release, no click",
         {480, 270},
         {{Point{100, 100}, true, false, {}, {}},
          {Point{104.1f, 100}, false, true, {}, Drag{{100, 100}, {104.1f, 100}, {4.1f, 0}}}},
         PressState::Idle},
        {"a press and a release in one frame is a click",
         {480, 270},
         {{Point{30, 40}, true, true, Point{30, 40}, {}}},
         PressState::Idle},
        {"a held drag reports each frame's movement",
         {480, 270},
         {{Point{10, 10}, true, false, {}, {}},
          {Point{20, 10}, false, false, {}, Drag{{10, 10}, {20, 10}, {10, 0}}},
          {Point{20, 15}, false, false, {}, Drag{{10, 10}, {20, 15}, {0, 5}}},
          {std::nullopt, false, true, {}, Drag{{10, 10}, {20, 15}, {0, 0}}},
          {std::nullopt, false, false, {}, {}}},
         PressState::Idle},
        {"a release over the letterbox bars is no click",
         {1000, 700},
         {{Point{10, 300}, true, false, {}, {}}, {std::nullopt, false, true, {}, {}}},
         PressState::Idle},
        {"a release inside the letterboxed canvas is a click",
         {1000, 700},
         {{Point{500, 350}, true, false, {}, {}}, {std::nullopt, false, true, Point{240, 135}, {}}},
         PressState::Idle},
        {"still held within 4 px: neither yet",
         {480, 270},
         {{Point{50, 50}, true, false, {}, {}}, {Point{52, 52}, false, false, {}, {}}},
         PressState::Pressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.window);
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE(::testing::Message() << "frame " << f);
            const PointerFrame& step = c.frames[f];
            if (step.move) rig.h.window.move_to(*step.move);
            if (step.press) rig.h.window.press(MouseButton::Left);
            if (step.release) rig.h.window.release(MouseButton::Left);
            rig.frame();
            EXPECT_EQ(rig.input.left_pressed, step.press);
            EXPECT_EQ(rig.input.click.has_value(), step.click.has_value());
            if (rig.input.click && step.click) {
                EXPECT_FLOAT_EQ(rig.input.click->x, step.click->x);
                EXPECT_FLOAT_EQ(rig.input.click->y, step.click->y);
            }
            // Fatal on a mismatch, because the checks below dereference both drags.
            ASSERT_EQ(rig.input.drag.has_value(), step.drag.has_value());
            if (step.drag) {
                EXPECT_FLOAT_EQ(rig.input.drag->start.x, step.drag->start.x);
                EXPECT_FLOAT_EQ(rig.input.drag->current.x, step.drag->current.x);
                EXPECT_FLOAT_EQ(rig.input.drag->current.y, step.drag->current.y);
                EXPECT_FLOAT_EQ(rig.input.drag->delta.x, step.drag->delta.x);
                EXPECT_FLOAT_EQ(rig.input.drag->delta.y, step.drag->delta.y);
            }
        }
        EXPECT_EQ(rig.input.press_state, c.after);
    }
}

TEST(Input, ConfirmAndCancelKeys) {
    const Key confirm[] = {Key::Z, Key::Enter, Key::Space, Key::KeypadEnter};
    const Key cancel[] = {Key::X, Key::Escape, Key::Backspace};
    for (Key key : confirm) {
        SCOPED_TRACE(static_cast<int>(key));
        // A fresh rig for each key, so that no key is still held from the round before.
        Rig rig;
        rig.h.window.press(key);
        EXPECT_TRUE(rig.frame());
        EXPECT_TRUE(rig.input.confirm);
        EXPECT_FALSE(rig.input.cancel);
        // Held, not pressed again: no second confirm.
        EXPECT_FALSE(rig.frame());
        EXPECT_FALSE(rig.input.confirm);
    }
    for (Key key : cancel) {
        SCOPED_TRACE(static_cast<int>(key));
        Rig rig;
        rig.h.window.press(key);
        EXPECT_TRUE(rig.frame());
        EXPECT_TRUE(rig.input.cancel);
        EXPECT_FALSE(rig.input.confirm);
    }
}

TEST(Input, AnyInputWheelPointerAndConsumed) {
    Rig rig({1440, 810});
    // Any other key counts as input; a direction repeat does not.
    rig.h.window.press(Key::Q);
    EXPECT_TRUE(rig.frame());
    rig.h.window.press(Key::Down);
    EXPECT_TRUE(rig.frame());
    bool repeat_was_input = false;
    // 25 frames are enough to include the repeats that fall 20 and 24 frames after the press.
    for (int f = 0; f < 25; ++f) {
        const bool any = rig.frame();
        if (rig.input.dir) repeat_was_input = repeat_was_input || any;
    }
    EXPECT_FALSE(repeat_was_input);

    // The flag holds for one frame: polling clears it, so whoever uses the input has to set it
    // again.
    rig.input.input_consumed = true;
    rig.h.window.press(MouseButton::Right);
    EXPECT_TRUE(rig.frame());
    EXPECT_TRUE(rig.input.right_pressed);
    EXPECT_FALSE(rig.input.input_consumed);

    // The wheel keeps the direction but not the amount, and flips the sign: 1 becomes -1 and -2.5
    // becomes 1.
    rig.h.window.scroll(1);
    rig.frame();
    EXPECT_EQ(rig.input.wheel, -1);
    rig.h.window.scroll(-2.5f);
    rig.frame();
    EXPECT_EQ(rig.input.wheel, 1);
    rig.frame();
    EXPECT_EQ(rig.input.wheel, 0);

    // At factor 3 the window point (300, 150) is the canvas point (100, 50).
    rig.h.window.move_to({300, 150});
    rig.frame();
    EXPECT_TRUE(rig.input.pointer_moved);
    EXPECT_EQ(rig.input.pointer, (Point{100, 50}));
    rig.frame();
    EXPECT_FALSE(rig.input.pointer_moved);
    EXPECT_EQ(rig.input.prev_pointer, (Point{100, 50}));
    EXPECT_EQ(rig.input.view_size, (Size{480, 270}));

    // With a view set, the reported size is that of the view and no longer the whole canvas.
    rig.canvas.set_view(platform::Rect{20, 20, 200, 100});
    rig.frame();
    EXPECT_EQ(rig.input.view_size, (Size{200, 100}));
}

// The first finger down is the pointer and the left button: a tap is a click where it landed, a finger
// moved while down a drag. A second finger is listed but moves nothing, and lifting it releases nothing.
TEST(Input, TouchesActAsTheLeftButton) {
    Rig rig;
    // The finger comes down and lifts before the frame is polled, so the tap must be reported
    // although no touch is left in the list.
    rig.h.window.touch_down(7, {100, 60});
    rig.h.window.touch_up(7, {100, 60});
    rig.frame();
    ASSERT_TRUE(rig.input.click.has_value());
    EXPECT_EQ(*rig.input.click, (Point{100, 60}));
    EXPECT_TRUE(rig.input.touch) << "a tap within one frame is still reported";
    EXPECT_TRUE(rig.h.window.input().touches.empty());
    rig.frame();
    EXPECT_FALSE(rig.input.touch);

    rig.h.window.touch_down(1, {50, 50});
    rig.frame();
    EXPECT_TRUE(rig.input.left_pressed);
    EXPECT_TRUE(rig.input.touch);
    rig.h.window.touch_down(2, {300, 200});
    // Moving the second finger shows up in the touch list under its own id, while the pointer
    // stays with the first.
    rig.h.window.touch_move(2, {310, 200});
    rig.frame();
    EXPECT_EQ(rig.input.pointer, (Point{50, 50})) << "the second finger does not move the pointer";
    EXPECT_EQ(rig.h.window.input().touches,
              (std::vector<platform::TouchPoint>{{1, {50, 50}}, {2, {310, 200}}}));
    rig.h.window.touch_up(2, {310, 200});
    // The first finger goes from x = 50 to 70, past the 4 px limit, so the press turns into a drag
    // and the lift below gives no click.
    rig.h.window.touch_move(1, {70, 50});
    rig.frame();
    EXPECT_TRUE(rig.input.left_down) << "lifting the second finger releases nothing";
    ASSERT_TRUE(rig.input.drag.has_value());
    EXPECT_EQ(rig.input.drag->delta, (Point{20, 0}));
    rig.h.window.touch_up(1, {70, 50});
    rig.frame();
    EXPECT_FALSE(rig.input.left_down);
    EXPECT_FALSE(rig.input.click.has_value()) << "the finger moved: a drag, not a tap";
    EXPECT_TRUE(rig.h.window.input().touches.empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
