/*
 * Turns touch events into the list of fingers down, and lets one lead finger drive the pointer and
 * left button until it lifts.
 */
#include <algorithm>

#include "kestrel/platform/window.hpp"

namespace kestrel::platform {

void WindowInput::touch_down(std::int64_t id, Point pos) {
    touched = true;
    // A repeated down for a known id moves its entry, so ids stay unique.
    const auto known = std::ranges::find(touches, id, &TouchPoint::id);
    if (known != touches.end())
        known->pos = pos;
    else
        touches.push_back({id, pos});
    if (lead_touch_) return;
    lead_touch_ = id;
    pointer = pos;
    buttons.down(MouseButton::Left);
}

void WindowInput::touch_move(std::int64_t id, Point pos) {
    touched = true;
    const auto known = std::ranges::find(touches, id, &TouchPoint::id);
    if (known != touches.end()) known->pos = pos;
    if (leads(id)) pointer = pos;
}

void WindowInput::touch_up(std::int64_t id, Point pos) {
    touched = true;
    std::erase_if(touches, [id](const TouchPoint& t) { return t.id == id; });
    if (!leads(id)) return;
    // No remaining finger inherits the lead: with 1 and 2 down, lifting 1 leaves the pointer still
    // until another touch_down.
    lead_touch_.reset();
    pointer = pos;
    buttons.up(MouseButton::Left);
}

}  // namespace kestrel::platform
