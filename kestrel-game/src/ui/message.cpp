/*
 * Shows a message box whose text is wrapped, split into pages and typed out character by
 * character. Creation fixes the layout for the canvas size at that moment; after that each update
 * either extends the reveal or turns the page, and drawing reads the result without changing it.
 * The page index and the fractional count of shown characters are the state both share: comparing
 * that count with the page's length tells revealing from waiting. A few helpers for cutting text
 * to a width and comparing list endings follow.
 */
#include "kestrel/game/ui/message.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/ui/dialogue.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"

namespace kestrel::game::ui {
namespace {

using platform::Key;

bool speed_up_held(const Input& input, const platform::KeySet& keys) {
    return keys.is_down(Key::Z) || keys.is_down(Key::Enter) || keys.is_down(Key::Space) ||
           keys.is_down(Key::LeftCtrl) || input.left_down;
}

bool confirm_or_tap(const Input& input) {
    return input.confirm || input.click.has_value();
}

}  // namespace

MessageBox MessageBox::create(gfx::Gfx& gfx, std::optional<std::string_view> speaker,
                              std::optional<std::string_view> portrait, std::string_view text) {
    MessageBox box;
    const gfx::Size area = gfx.canvas().screen_size();
    box.area_w = area.w;
    box.area_h = area.h;
    // An empty speaker counts as none, so no name plate is drawn for it.
    if (speaker && !speaker->empty()) box.speaker = std::string(*speaker);
    if (portrait) box.portrait = std::string(*portrait);
    // The portrait flag must be the one draw passes to dialogue_layout, or the lines would be
    // wrapped for a different text column.
    const float width = dialogue_wrap_width(area.w, portrait.has_value());
    box.pages = paginate_lines(gfx::wrap_text(gfx, text, gfx::FontKind::Main, 1, width), kLinesPerPage);
    return box;
}

bool MessageBox::revealing() const {
    const std::size_t count = page_char_count(pages.at(page));
    // Compares whole characters: with 9.9 of 10 shown, 9 count as revealed and the page is still
    // revealing. A page without characters is complete at once.
    return revealed_chars(shown, count) < count;
}

void MessageBox::draw(gfx::PictureContext& cx, double time) const {
    const DialogueLayout layout = dialogue_layout(area_w, area_h, portrait.has_value());
    if (portrait) draw_portrait_panel(cx, std::string_view(*portrait), layout.portrait);
    draw_panel(cx.gfx.renderer(), layout.box, true, 1);
    if (speaker) draw_name_plate(cx.gfx, layout, *speaker);
    const Page& current = pages.at(page);
    const std::vector<std::string_view> visible = visible_page_lines(current, shown);
    draw_dialogue_lines(cx.gfx, layout, current, visible, false);
    if (!revealing() && !finished && continue_marker_on(time))
        draw_continue_marker(cx.gfx.renderer(), layout);
}

FlowStep MessageBox::update(Input& input, const platform::KeySet& keys, float dt, store::TextSpeed speed) {
    if (finished) return FlowStep::Finished;
    const float count = static_cast<float>(page_char_count(pages.at(page)));
    if (revealing()) {
        if (const std::optional<float> rate = reveal_rate(speed)) {
            // At a rate of 36 and a dt of 0.05, this adds 1.8 characters, or 7.2 while a speed-up
            // key is held.
            const float step = *rate * (speed_up_held(input, keys) ? 4.0f : 1.0f) * dt;
            // A zero, negative or non-finite step leaves the reveal where it is, and the cap keeps
            // shown from passing the page's end.
            if (step > 0 && std::isfinite(step)) shown = std::min(shown + step, count);
        } else {
            shown = count;
        }
        // The press that completes a page is consumed here, so turning the page takes another one.
        if (!input.input_consumed && confirm_or_tap(input)) {
            input.input_consumed = true;
            shown = count;
        }
        return revealing() ? FlowStep::Revealing : FlowStep::Waiting;
    }
    if (input.input_consumed || !confirm_or_tap(input)) return FlowStep::Waiting;
    input.input_consumed = true;
    // The index stays on the last page when the box finishes, so draw can still look the page up.
    if (page + 1 >= pages.size()) {
        finished = true;
        return FlowStep::Finished;
    }
    ++page;
    shown = 0;
    return FlowStep::Revealing;
}

std::string truncate_text_to_width(gfx::Gfx& gfx, std::string_view text, float max_width) {
    return std::string(fitted_prefix(gfx, text, gfx::FontKind::Small, max_width));
}

void draw_text_truncated(gfx::Gfx& gfx, gfx::Rect rect, std::string_view text, const gfx::TextStyle& style,
                         gfx::FontKind font, float margin) {
    const std::string_view cut = fitted_prefix(gfx, text, font, rect.w - 2 * margin);
    if (cut.empty()) return;
    gfx::TextStyle drawn = style;
    drawn.font = font;
    drawn.scale = 1;
    // Centres the line in the rectangle; a line taller than the rectangle starts at its top edge
    // instead of above it.
    const float top = rect.y + std::max(0.0f, (rect.h - gfx::font_line_height(font)) / 2);
    gfx.draw_text(cut, rect.x + margin, top, drawn);
}

bool strings_end_with(std::span<const std::string> list, std::span<const std::string> suffix) {
    if (suffix.size() > list.size()) return false;
    // The size check has to come first, since this steps back from the end by the suffix's length.
    // An empty suffix matches every list.
    return std::equal(suffix.begin(), suffix.end(), list.end() - static_cast<std::ptrdiff_t>(suffix.size()));
}

}  // namespace kestrel::game::ui
