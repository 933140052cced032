/*
 * Turns one frame of window input into actions: confirm and cancel, a direction with key repeat,
 * and clicks or drags in canvas units. Each poll overwrites the one-frame results, while the held
 * direction, repeat timer, pointer and press state carry over to the next. It should therefore run
 * once per frame, with dt covering the time since the previous call.
 */
#include "kestrel/game/input.hpp"

namespace kestrel::game {
namespace {

using platform::Key;
using platform::KeySet;
using platform::MouseButton;

struct DirectionKeys {
    Direction direction;
    Key arrow;
    Key letter;
};
// The order in which new presses are tested: the first one wins.
constexpr DirectionKeys kDirections[] = {
    {Direction::Up, Key::Up, Key::W},
    {Direction::Down, Key::Down, Key::S},
    {Direction::Left, Key::Left, Key::A},
    {Direction::Right, Key::Right, Key::D},
};

constexpr Key kConfirmKeys[] = {Key::Z, Key::Enter, Key::Space, Key::KeypadEnter};
constexpr Key kCancelKeys[] = {Key::X, Key::Escape, Key::Backspace};

template <std::size_t N>
bool any_went_down(const KeySet& keys, const Key (&list)[N]) {
    for (Key key : list)
        if (keys.went_down(key)) return true;
    return false;
}

// Indexes by enumerator value, so the table must stay in the order of Direction as well as in
// press priority.
const DirectionKeys& keys_of(Direction d) {
    return kDirections[static_cast<std::size_t>(d)];
}

}  // namespace

bool Input::poll(const platform::WindowInput& window, float dt, const gfx::Canvas& canvas) {
    const KeySet& keys = window.keys;
    input_consumed = false;
    view_size = canvas.screen_size();
    confirm = any_went_down(keys, kConfirmKeys);
    cancel = any_went_down(keys, kCancelKeys);

    bool new_direction = false;
    for (const DirectionKeys& d : kDirections) {
        if (keys.went_down(d.arrow) || keys.went_down(d.letter)) {
            // A new press takes over from a direction still held and restarts the longer initial
            // delay.
            dir = held_dir = d.direction;
            repeat_timer = kRepeatDelay;
            new_direction = true;
            break;
        }
    }
    if (!new_direction) {
        dir.reset();
        if (held_dir) {
            const DirectionKeys& d = keys_of(*held_dir);
            if (keys.is_down(d.arrow) || keys.is_down(d.letter)) {
                repeat_timer -= dt;
                if (repeat_timer <= 0) {
                    dir = held_dir;
                    // Adding the interval instead of resetting keeps the overshoot, so repeats do
                    // not drift with frame length.
                    repeat_timer += kRepeatInterval;
                    // A long frame does not owe a burst of repeats.
                    if (repeat_timer <= 0) repeat_timer = kRepeatInterval;
                }
            } else {
                held_dir.reset();
            }
        }
    }

    const Point moved_to = canvas.window_to_canvas(window.pointer);
    pointer_moved = moved_to != pointer;
    prev_pointer = pointer;
    pointer = moved_to;

    const platform::ButtonSet& buttons = window.buttons;
    left_pressed = buttons.went_down(MouseButton::Left);
    // A release reported this frame overrides is_down, so the press ends in this same poll.
    left_down = buttons.is_down(MouseButton::Left) && !buttons.went_up(MouseButton::Left);
    right_pressed = buttons.went_down(MouseButton::Right);
    touch = window.touched || !window.touches.empty();

    click.reset();
    drag.reset();
    if (left_pressed) {
        press_pos = pointer;
        press_state = PressState::Pressed;
    }
    if (press_state == PressState::Pressed) {
        const Point d = pointer - press_pos;
        // Compares squared distances to avoid a root. Within the slop, release makes a click, but
        // only inside the view; beyond it the press becomes a drag for good, even if the pointer
        // returns.
        if (d.x * d.x + d.y * d.y <= kClickSlop * kClickSlop) {
            if (!left_down) {
                if (in_area(pointer, view_size)) click = pointer;
                press_state = PressState::Idle;
            }
        } else {
            press_state = PressState::Dragging;
        }
    }
    // A separate test, not an else, so the frame that crosses the slop already reports a drag. The
    // release frame still reports one before going idle.
    if (press_state == PressState::Dragging) {
        drag = Drag{press_pos, pointer, pointer - prev_pointer};
        if (!left_down) press_state = PressState::Idle;
    }

    // Reduces wheel movement to one step of reversed sign: 3 becomes -1.
    wheel = window.wheel > 0 ? -1 : (window.wheel < 0 ? 1 : 0);

    // Counts fresh presses only: direction repeats, pointer movement and the wheel do not set it.
    any_input = confirm || cancel || new_direction || left_pressed || right_pressed || keys.any_went_down();
    return any_input;
}

bool Input::pointer_in_view() const {
    return in_area(pointer, view_size);
}

}  // namespace kestrel::game
