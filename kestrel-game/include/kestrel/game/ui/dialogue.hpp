#pragma once

#include <span>
#include <string_view>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/ui/textflow.hpp"

// The dialogue window at the bottom of the screen: a portrait on the left, a box of up to three lines, a
// name plate on the box's top edge and a blinking continue marker in its bottom-right corner.
namespace kestrel::game::ui {

using gfx::Rect;

// Where the parts of the window go in an area of W x H; the box ends 6 units from the right and the
// bottom, and starts right of the portrait when there is one.
struct DialogueLayout {
    float area_w = 0;
    float area_h = 0;
    float left = 0;  // the box's x: 74 with a portrait, 6 without
    Rect portrait;
    Rect box;

    [[nodiscard]] float text_x() const { return left + 10; }
    // The top of line i of the page.
    [[nodiscard]] float line_y(std::size_t i) const { return area_h - 61 + 16 * static_cast<float>(i); }
    // Where lines wrap and centre: the box less its 10-unit left and 18-unit right margins.
    [[nodiscard]] float text_width() const { return box.w - 28; }
};

[[nodiscard]] DialogueLayout dialogue_layout(float area_w, float area_h, bool with_portrait);

// The marker blinks 2.5 times a second, on for 60 % of each blink; `time` is the running time in seconds.
[[nodiscard]] bool continue_marker_on(double time);
void draw_continue_marker(platform::Renderer& r, const DialogueLayout& layout);
// The bright plate over the box's top edge with the name on it.
void draw_name_plate(gfx::Gfx& gfx, const DialogueLayout& layout, std::string_view name);
// The visible part of a page, line i at its place. Centred lines are placed by the width of the whole line
// (so a line does not drift while it is revealed) and the block is moved down to the middle of the box.
void draw_dialogue_lines(gfx::Gfx& gfx, const DialogueLayout& layout, const Page& page,
                         std::span<const std::string_view> visible, bool centred);

// Draws the flow in the size it was built for. Narration (`centred`) sits on the bright panel, spoken lines
// on the dim one. The marker shows when `show_marker` is set, the page is fully shown, the flow is not
// finished and the blink is on.
void draw_dialogue_box(gfx::PictureContext& cx, const TextFlow& flow, double time, bool show_marker);

}  // namespace kestrel::game::ui
