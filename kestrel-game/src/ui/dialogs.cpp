/*
 * Builds, updates and draws modal boxes: a prompt with a list of answers, a yes/no question and a
 * quantity picker, plus a bare pair of buttons. The three dialogs are centred on the screen at
 * creation, while the button pair gets its position with each call. Both two-button pieces share
 * one routine for clicks, hover and keys; the answer list hands its input to a Menu and translates
 * the event. The quantity picker handles its own steps first and passes the frame to its buttons
 * when there was none.
 */
#include "kestrel/game/ui/dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {
namespace {

using gfx::Color;
using gfx::FontKind;
using gfx::rgb;

constexpr Color kShadow{0, 0, 0, 0.7f};
constexpr Color kTitle = rgb(245, 208, 106);
constexpr Color kText = rgb(244, 241, 228);
constexpr Color kDim = rgb(169, 176, 212);
constexpr Color kGrey = rgb(100, 107, 142);
constexpr Color kArrowLit = rgb(255, 226, 122);
constexpr Color kTotal = rgb(255, 227, 154);
constexpr float kButtonW = 64;
constexpr float kButtonH = 18;

gfx::TextStyle body(Color c) {
    return {kShadow, c, FontKind::Main, 1};
}

// The shared steps of both two-button pieces; `toggles` says whether this frame's direction flips them.
Answer two_buttons(const Input& input, CuePlayer& cues, Rect first, Rect second, bool& first_selected,
                   bool toggles) {
    // A click answers at once, whichever button is selected; one outside both boxes falls through
    // to the steps below.
    if (!input.input_consumed && input.click) {
        if (in_rect(*input.click, first)) {
            cues.play_cue("confirm");
            return Answer::First;
        }
        if (in_rect(*input.click, second)) {
            cues.play_cue("cancel");
            return Answer::Second;
        }
    }
    // Hover moves the selection silently, even when the input has been taken, because the check
    // for that comes after it. Between the boxes the selection stays as it was.
    if (input.pointer_moved && input.pointer_in_view()) {
        if (in_rect(input.pointer, first)) {
            first_selected = true;
        } else if (in_rect(input.pointer, second)) {
            first_selected = false;
        }
    }
    if (input.input_consumed) return Answer::Nothing;
    // A toggle ends the frame, so a confirm pressed together with a direction is dropped and not
    // applied to the newly selected button.
    if (toggles) {
        first_selected = !first_selected;
        cues.play_cue("cursor");
        return Answer::Nothing;
    }
    if (input.confirm) {
        cues.play_cue(first_selected ? "confirm" : "cancel");
        return first_selected ? Answer::First : Answer::Second;
    }
    if (input.cancel || input.right_pressed) {
        cues.play_cue("cancel");
        return Answer::Second;
    }
    return Answer::Nothing;
}

// Rounds to whole units: text 33 wide in a 64-wide button starts 16 in, from 15.5.
float centred_left(gfx::Gfx& gfx, std::string_view text, FontKind font, float left, float width) {
    return left + std::round((width - gfx.measure_text(text, font, 1)) / 2);
}

}  // namespace

void draw_button(gfx::Gfx& gfx, float x, float y, std::string_view label, bool selected, double time) {
    platform::Renderer& r = gfx.renderer();
    draw_panel(r, {x, y, kButtonW, kButtonH}, true, 1);
    if (selected) draw_selection_highlight(r, {x + 3, y + 3, 58, 12}, time);
    gfx.draw_text(label, centred_left(gfx, label, FontKind::Main, x, kButtonW), y + 1,
                  body(selected ? kText : kDim));
}

// ---- MenuDialog

MenuDialog MenuDialog::create(gfx::Gfx& gfx, std::optional<std::string_view> prompt,
                              const std::vector<std::string>& answers, bool cancellable,
                              std::uint64_t cancel_index) {
    MenuDialog d;
    d.cancellable = cancellable;
    d.cancel_index = cancel_index;
    std::vector<MenuItem> rows;
    rows.reserve(answers.size());
    for (const std::string& label : answers)
        rows.push_back(MenuItem::plain(label));
    // Counted before the rows are moved away. No answers still give one row, three give three, and
    // twelve give eight, with the rest reached by scrolling.
    const std::uint64_t visible = std::min<std::uint64_t>(std::max<std::uint64_t>(rows.size(), 1), 8);
    d.menu = Menu::create(std::move(rows), visible);
    d.menu.row_height = 16;
    d.menu.prefix_width = 0;
    d.menu.font = FontKind::Main;
    d.menu.cancellable = cancellable;
    d.menu.wrap = true;
    d.menu.framed = false;
    d.menu.focused = true;

    // Needs the font and prefix_width set above, since the measurement reads both.
    const float content = d.menu.content_width(gfx);
    float prompt_w = 20;
    if (prompt) {
        d.prompt_lines = gfx::wrap_text(gfx, *prompt, FontKind::Main, 1, 300);
        float widest = 0;
        for (const std::string& line : d.prompt_lines)
            widest = std::max(widest, gfx.measure_text(line, FontKind::Main, 1));
        prompt_w = widest + 20;
    }
    const gfx::Size screen = gfx.canvas().screen_size();
    // Max then min: below a 96-unit screen the bounds cross and the screen's margin wins; never below 0.
    const float w = std::max(std::min(std::max(std::max(content, prompt_w), 80.0f), screen.w - 16), 0.0f);
    // Two prompt lines take 2 * 16 + 6 = 38 units; with three answers the box is then 48 + 38 + 12
    // = 98 high and the menu starts 44 below its top. Without a prompt the block is 0 and the menu
    // starts at 6.
    const float prompt_block =
        d.prompt_lines.empty() ? 0.0f : static_cast<float>(d.prompt_lines.size()) * 16 + 6;
    d.h = static_cast<float>(d.menu.shown_rows()) * 16 + prompt_block + 12;
    d.x = std::round((screen.w - w) / 2);
    d.y = std::round((screen.h - d.h) / 2);
    d.w = std::round(w);
    d.menu.x = d.x + 6;
    d.menu.y = d.y + 6 + prompt_block;
    d.menu.width = d.w - 12;
    return d;
}

// The menu handles the input and plays the cues; its other events, such as a moved cursor, come
// back as nothing.
MenuDialogResult MenuDialog::update(const Input& input, gfx::Gfx& gfx, CuePlayer& cues) {
    const MenuEvent event = menu.update(input, gfx, cues);
    if (event.kind == MenuEvent::Kind::Confirmed) return MenuDialogResult::chosen(event.index);
    if (event.kind == MenuEvent::Kind::Cancelled) {
        // A cancel can stand for one of the answers: with two answers, a cancel_index of 1 reports
        // answer 1 as chosen, while 5 is out of range and reports a plain cancel.
        if (cancellable && cancel_index < menu.items.size()) return MenuDialogResult::chosen(cancel_index);
        return MenuDialogResult::cancelled();
    }
    return MenuDialogResult::nothing();
}

void MenuDialog::draw(gfx::Gfx& gfx, double time) const {
    draw_panel(gfx.renderer(), {x, y, w, h}, false, 1);
    for (std::size_t i = 0; i < prompt_lines.size(); ++i)
        gfx.draw_text(prompt_lines[i], x + 10, y + 6 + 16 * static_cast<float>(i), body(kTitle));
    menu.draw(gfx, time);
}

// ---- ConfirmDialog

ConfirmDialog ConfirmDialog::create(gfx::Gfx& gfx, std::string_view message) {
    ConfirmDialog d;
    d.lines = gfx::wrap_text(gfx, message, FontKind::Main, 1, 280);
    float widest = 0;
    for (const std::string& line : d.lines)
        widest = std::max(widest, gfx.measure_text(line, FontKind::Main, 1));
    // At least 168 wide. A message 200 wide gives 228, and two lines give a height of 2 * 16 + 44
    // = 76.
    d.w = d.lines.empty() ? 168.0f : std::round(std::max(widest + 28, 168.0f));
    d.h = 16 * static_cast<float>(d.lines.size()) + 44;
    const gfx::Size screen = gfx.canvas().screen_size();
    d.x = std::round((screen.w - d.w) / 2);
    d.y = std::round((screen.h - d.h) / 2);
    d.yes_label = "예";
    d.no_label = "아니오";
    return d;
}

// The labels do not affect the size, so the copy keeps the geometry made by create.
ConfirmDialog ConfirmDialog::with_labels(std::string yes, std::string no) const {
    ConfirmDialog d = *this;
    d.yes_label = std::move(yes);
    d.no_label = std::move(no);
    return d;
}

// Any direction flips the selection, up and down as well as left and right.
Answer ConfirmDialog::update(const Input& input, CuePlayer& cues) {
    return two_buttons(input, cues, yes_box(), no_box(), yes_selected, input.dir.has_value());
}

void ConfirmDialog::draw(gfx::Gfx& gfx, double time) const {
    draw_panel(gfx.renderer(), {x, y, w, h}, false, 1);
    for (std::size_t i = 0; i < lines.size(); ++i)
        gfx.draw_text(lines[i], centred_left(gfx, lines[i], FontKind::Main, x, w),
                      y + 8 + 16 * static_cast<float>(i), body(kText));
    const Rect yes = yes_box();
    const Rect no = no_box();
    draw_button(gfx, yes.x, yes.y, yes_label, yes_selected, time);
    draw_button(gfx, no.x, no.y, no_label, !yes_selected, time);
}

// ---- ButtonPair

Rect ButtonPair::first_box(float centre_x, float top_y) {
    // The two boxes run from 70 to 6 left of centre_x and from 6 to 70 right of it, which leaves a
    // gap of 12 around the centre.
    return {std::round(centre_x - 70), top_y, kButtonW, kButtonH};
}

Rect ButtonPair::second_box(float centre_x, float top_y) {
    return {std::round(centre_x + 6), top_y, kButtonW, kButtonH};
}

// Up and down flip the selection; left and right do so just when left_right is set, which leaves
// them free for a caller that uses them itself. centre_x and top_y must be those given to draw, or
// clicks miss the visible buttons.
Answer ButtonPair::update(const Input& input, CuePlayer& cues, float centre_x, float top_y, bool left_right) {
    const bool vertical = input.dir == Direction::Up || input.dir == Direction::Down;
    const bool horizontal = input.dir == Direction::Left || input.dir == Direction::Right;
    return two_buttons(input, cues, first_box(centre_x, top_y), second_box(centre_x, top_y), first_selected,
                       vertical || (left_right && horizontal));
}

void ButtonPair::draw(gfx::Gfx& gfx, float centre_x, float top_y, double time) const {
    const Rect a = first_box(centre_x, top_y);
    const Rect b = second_box(centre_x, top_y);
    draw_button(gfx, a.x, a.y, first_label, first_selected, time);
    draw_button(gfx, b.x, b.y, second_label, !first_selected, time);
}

// ---- QuantityDialog

QuantityDialog QuantityDialog::create(gfx::Gfx& gfx, std::string title, std::string detail,
                                      std::uint64_t unit_price, std::uint32_t max, std::string total_label,
                                      std::string confirm_label) {
    QuantityDialog d;
    d.title = std::move(title);
    d.detail = std::move(detail);
    d.total_label = std::move(total_label);
    d.buttons = ButtonPair{std::move(confirm_label), "취소", true};
    d.unit_price = unit_price;
    // Raised to at least 1, so the range from 1 to max is not empty even for a max of 0, and the
    // starting quantity fits it.
    d.max = std::max<std::uint32_t>(max, 1);
    d.quantity = 1;
    const gfx::Size screen = gfx.canvas().screen_size();
    d.x = std::round((screen.w - d.w) / 2);
    d.y = std::round((screen.h - d.h) / 2);
    return d;
}

// Stops at the largest signed value instead of overflowing. Dividing the limit by the quantity
// tests this without multiplying: for a quantity of 2, any price above 4611686018427387903 is too
// much. The zero check guards the division.
std::int64_t QuantityDialog::total() const {
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (quantity != 0 && unit_price > kMost / quantity) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(unit_price * quantity);
}

Answer QuantityDialog::update(Input& input, const platform::KeySet& keys, CuePlayer& cues) {
    const float cx = x + w / 2;
    const float buttons_top = y + h - 26;
    // Still goes through the buttons, so that hover selects even when the input is taken.
    if (input.input_consumed) return buttons.update(input, cues, cx, buttons_top, false);

    int step = 0;
    if (input.click) {
        const platform::Point p = *input.click;
        // These squares surround the arrows that draw places beside the count; the 56 units
        // between them hold the count itself.
        if (in_rect(p, {cx - 44, y + 44, 16, 16})) step = -1;
        if (in_rect(p, {cx + 28, y + 44, 16, 16})) step = 1;
    }
    // A key step replaces a step from a click, and among the keys the last match wins, so page
    // down beats the others.
    int key_step = 0;
    if (input.dir == Direction::Left) key_step = -1;
    if (input.dir == Direction::Right) key_step = 1;
    if (keys.went_down(platform::Key::PageUp)) key_step = 10;
    if (keys.went_down(platform::Key::PageDown)) key_step = -10;
    if (key_step != 0) step = key_step;
    if (step == 0) return buttons.update(input, cues, cx, buttons_top, false);

    // Signed 64-bit arithmetic lets the step go below zero before the clamp: 3 - 10 = -7 becomes
    // 1, and 95 + 10 with a max of 99 becomes 99.
    const std::int64_t wanted = static_cast<std::int64_t>(quantity) + step;
    const auto next =
        static_cast<std::uint32_t>(std::min<std::int64_t>(std::max<std::int64_t>(wanted, 1), max));
    if (next == quantity) {
        cues.play_cue("error");
    } else {
        quantity = next;
        cues.play_cue("cursor");
    }
    // The step uses up the frame even when the quantity did not change, so a confirm pressed with
    // it does not reach the buttons.
    input.input_consumed = true;
    return Answer::Nothing;
}

void QuantityDialog::draw(gfx::Gfx& gfx, double time) const {
    platform::Renderer& r = gfx.renderer();
    const gfx::Size screen = gfx.canvas().screen_size();
    r.fill_rect({0, 0, screen.w, screen.h}, {0, 0, 0, 0.4f});
    draw_panel(r, {x, y, w, h}, false, 1);
    const float cx = x + w / 2;
    gfx.draw_text(title, centred_left(gfx, title, FontKind::Main, x, w), y + 7, body(kTitle));
    if (!detail.empty())
        gfx.draw_text(detail, centred_left(gfx, detail, FontKind::Small, x, w), y + 25,
                      {kShadow, kDim, FontKind::Small, 1});
    // Each arrow turns grey when a step that way would change nothing.
    const float mid = y + 52;
    gfx::fill_triangle(r, {cx - 34, mid - 3}, {cx - 34, mid + 3}, {cx - 38, mid},
                       quantity >= 2 ? kArrowLit : kGrey);
    gfx::fill_triangle(r, {cx + 34, mid - 3}, {cx + 34, mid + 3}, {cx + 38, mid},
                       quantity < max ? kArrowLit : kGrey);
    const std::string count = fmt::format("{} 개", quantity);
    gfx.draw_text(count, centred_left(gfx, count, FontKind::Main, cx - 28, 56), y + 44, body(kText));
    const std::string line =
        fmt::format("{} {}  (최대 {}개)", total_label, gfx::format_grouped(total()), max);
    gfx.draw_text(line, centred_left(gfx, line, FontKind::Small, x, w), y + 62,
                  {kShadow, kTotal, FontKind::Small, 1});
    buttons.draw(gfx, cx, y + h - 26, time);
}

}  // namespace kestrel::game::ui
