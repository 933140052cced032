#pragma once

#include <cstdint>
#include <optional>

#include "kestrel/game/gfx/canvas.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game {

using platform::Point;
using platform::Size;

enum class Direction : std::uint8_t { Up, Down, Left, Right };

enum class PressState : std::uint8_t { Idle, Pressed, Dragging };

struct Drag {
    Point start;
    Point current;
    Point delta;  // pointer movement since the previous frame

    friend constexpr bool operator==(const Drag&, const Drag&) = default;
};

// This frame's input in canvas pixels, refreshed once per frame before any screen runs. A handler that acts
// on the frame's keys or click sets `input_consumed`; every handler tests it before acting (hover may still
// be read).
struct Input {
    std::optional<Point> click;  // primary button pressed and released within 4 px, inside the view
    std::optional<Drag> drag;
    Point press_pos;
    PressState press_state = PressState::Idle;
    float repeat_timer = 0;
    std::optional<Direction> held_dir;
    Point pointer;
    Point prev_pointer;
    int wheel = 0;  // -1 turned away from the user, +1 towards, 0 still
    Size view_size;
    bool confirm = false;
    bool cancel = false;
    bool pointer_moved = false;
    bool left_pressed = false;
    bool left_down = false;
    bool right_pressed = false;
    bool touch = false;  // a finger was on the screen or lifted from it this frame
    bool any_input = false;
    bool input_consumed = false;
    std::optional<Direction> dir;  // a new direction press or a repeat of the held one

    // Refreshes the record from the window's input of this frame; returns `any_input`.
    bool poll(const platform::WindowInput& window, float dt, const gfx::Canvas& canvas);
    // The pointer lies on the view (a pointer over the letterbox bars lies outside it).
    [[nodiscard]] bool pointer_in_view() const;
};

// Whether the point lies in the rectangle, its edges included: how every pointer hit test counts.
[[nodiscard]] constexpr bool in_rect(Point p, platform::Rect r) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}
// Whether the point lies on a drawing area of this size, its right and bottom edges excluded.
[[nodiscard]] constexpr bool in_area(Point p, Size area) {
    return p.x >= 0 && p.y >= 0 && p.x < area.w && p.y < area.h;
}

// Held directions repeat after this long, then at the second interval.
inline constexpr float kRepeatDelay = 0.32f;
inline constexpr float kRepeatInterval = 0.075f;
// A press that moves further than this (canvas pixels) is a drag, not a click.
inline constexpr float kClickSlop = 4.0f;

}  // namespace kestrel::game
