/*
 * Lays out and draws the message box at the foot of its area: portrait, panel, name plate, text
 * and a blinking continue marker. One layout, derived from the area size and the presence of a
 * portrait, feeds each drawing step and keeps them aligned. The panel is drawn before the plate
 * and the text because they lie over it.
 */
#include "kestrel/game/ui/dialogue.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {
namespace {

using gfx::rgb;

constexpr Color kNameText = rgb(255, 227, 154);
constexpr Color kLineText = rgb(244, 241, 228);
constexpr Color kShadow{0, 0, 0, 0.7f};
constexpr Color kMarker = rgb(245, 208, 106);

}  // namespace

DialogueLayout dialogue_layout(float area_w, float area_h, bool with_portrait) {
    DialogueLayout l;
    l.area_w = area_w;
    l.area_h = area_h;
    // 74 is the margin of 6, the 64-wide portrait and a gap of 4. In a 480 by 270 area the box is
    // then 400 wide from x 74, or 468 from x 6 without a portrait; portrait and box both end at y
    // 264.
    l.left = with_portrait ? 74.0f : 6.0f;
    l.portrait = {6, area_h - 86, 64, 80};
    l.box = {l.left, area_h - 68, area_w - 6 - l.left, 62};
    return l;
}

// On for the first 0.6 of each cycle: time 1.0 gives phase 2.5 and shows the marker, 1.1 gives
// 2.75 and hides it.
bool continue_marker_on(double time) {
    const double phase = time * 2.5;
    return phase - std::floor(phase) < 0.6;
}

void draw_continue_marker(platform::Renderer& r, const DialogueLayout& layout) {
    const float w = layout.area_w;
    const float h = layout.area_h;
    gfx::fill_triangle(r, {w - 20, h - 17}, {w - 14, h - 17}, {w - 17, h - 13}, kMarker);
}

void draw_name_plate(gfx::Gfx& gfx, const DialogueLayout& layout, std::string_view name) {
    const float name_w = gfx.measure_text(name, gfx::FontKind::Main, 1);
    const float h = layout.area_h;
    // The plate reaches 3 units into the box below it, so it has to be drawn after the box.
    draw_panel(gfx.renderer(), {layout.left + 6, h - 84, name_w + 14, 19}, false, 1);
    gfx.draw_text(name, layout.left + 13, h - 82, {kShadow, kNameText, gfx::FontKind::Main, 1});
}

void draw_dialogue_lines(gfx::Gfx& gfx, const DialogueLayout& layout, const Page& page,
                         std::span<const std::string_view> visible, bool centred) {
    const gfx::TextStyle style{kShadow, kLineText, gfx::FontKind::Main, 1};
    // Centres a short page in the 48 units of text height; a single line drops by 16.
    const float drop =
        centred ? std::floor((48 - 16 * static_cast<float>(std::min(page.size(), kLinesPerPage))) / 2) : 0.0f;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        float x = layout.text_x();
        if (centred && i < page.size()) {
            // Measures the whole line, not the part revealed so far, so the text does not slide
            // sideways while it appears.
            const float full = gfx.measure_text(page[i], gfx::FontKind::Main, 1);
            x += std::round((layout.text_width() - full) / 2);
        }
        gfx.draw_text(visible[i], x, layout.line_y(i) + drop, style);
    }
}

void draw_dialogue_box(gfx::PictureContext& cx, const TextFlow& flow, double time, bool show_marker) {
    const DialogueLayout layout = dialogue_layout(flow.area_w, flow.area_h, flow.portrait.has_value());
    if (flow.portrait) gfx::draw_portrait(cx, *flow.portrait, layout.portrait, 1, 1);
    draw_panel(cx.gfx.renderer(), layout.box, !flow.centred, 0.97f);
    if (flow.speaker) draw_name_plate(cx.gfx, layout, *flow.speaker);
    const std::vector<std::string_view> visible = textflow_visible_lines(flow);
    draw_dialogue_lines(cx.gfx, layout, flow.pages.at(flow.page), visible, flow.centred);
    if (show_marker && !textflow_is_revealing(flow) && !flow.finished && continue_marker_on(time))
        draw_continue_marker(cx.gfx.renderer(), layout);
}

}  // namespace kestrel::game::ui
