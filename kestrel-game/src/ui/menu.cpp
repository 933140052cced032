/*
 * Keeps a scrolling list of rows with one cursor, turns input into events for the caller, draws
 * the list and times the help shown for a row. Update tries click, drag, hover, cursor steps, left
 * and right, confirm and cancel in that order, and the first that applies ends the frame. Cursor
 * and scroll are shared by these steps and by draw, so whatever moves one must keep the cursor
 * inside the visible window. MenuHelp follows the menu from outside and keeps its own row and
 * timer.
 */
#include "kestrel/game/ui/menu.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {
namespace {

using gfx::Color;
using gfx::rgb;

constexpr Color kPrefix = rgb(169, 176, 212);
constexpr Color kLabel = rgb(244, 241, 228);
constexpr Color kValue = rgb(245, 208, 106);
constexpr Color kDisabled = rgb(100, 107, 142);
constexpr Color kArrowLit = rgb(255, 226, 122);
constexpr Color kShadow{0, 0, 0, 0.7f};
constexpr float kValueGap = 6;   // at least between a label and the value right of it
constexpr float kPrefixGap = 2;  // at least between a prefix and its label

// Gives 0 both when row 0 is enabled and when no row is, so the cursor can rest on a disabled row
// and later steps must check it again.
std::uint64_t first_enabled(const std::vector<MenuItem>& items) {
    const auto it = std::ranges::find_if(items, &MenuItem::enabled);
    return it == items.end() ? 0 : static_cast<std::uint64_t>(it - items.begin());
}

double fraction(double v) {
    return v - std::floor(v);
}

}  // namespace

void draw_selection_highlight(platform::Renderer& r, Rect rect, double time) {
    // The opacity swings between 0.525 and 0.75: the sine part runs from 0.70 to 1.00 and is then
    // scaled by 0.75.
    const float pulse = static_cast<float>((std::sin(4 * time) * 0.15 + 0.85) * 0.75);
    gfx::draw_gradient_v(r, rect, rgb(125, 156, 255, pulse), rgb(66, 98, 214, pulse));
    r.fill_rect({rect.x, rect.y, rect.w, 1}, {1, 1, 1, 0.25f});
}

void draw_cursor_row(platform::Renderer& r, Rect row, bool focused, double time) {
    if (!focused) {
        r.fill_rect(row, rgb(90, 111, 184, 0.35f));
        return;
    }
    draw_selection_highlight(r, row, time);
    const float mid = row.y + row.h / 2;
    // The arrow sits 1 unit further left during the second half of each cycle, with three cycles
    // per unit of time.
    const float c = row.x + 8 - (fraction(3 * time) >= 0.5 ? 1.0f : 0.0f);
    gfx::fill_triangle(r, {c, mid}, {c - 5, mid - 4}, {c - 5, mid + 4}, kArrowLit);
    gfx::fill_triangle(r, {c - 1, mid}, {c - 5, mid - 3}, {c - 5, mid - 1}, {1, 1, 1, 0.6f});
}

Menu Menu::create(std::vector<MenuItem> rows, std::uint64_t visible) {
    Menu menu;
    menu.items = std::move(rows);
    menu.visible_rows = visible;
    menu.cursor = first_enabled(menu.items);
    const std::uint64_t count = menu.items.size();
    // Opens with the first enabled row in view: with 10 rows, 4 visible and row 6 the first
    // enabled, scroll becomes 3 and rows 3 to 6 show.
    if (menu.cursor >= visible)
        menu.scroll = std::min(menu.cursor + 1 - visible, count > visible ? count - visible : 0);
    return menu;
}

// An empty menu still takes up the height of one row.
std::uint64_t Menu::shown_rows() const {
    return std::min<std::uint64_t>(visible_rows, std::max<std::uint64_t>(items.size(), 1));
}

float Menu::height() const {
    return static_cast<float>(shown_rows()) * row_height + (framed ? 12.0f : 0.0f);
}

float Menu::row_top(std::uint64_t row) const {
    // Rows above the scroll (never shown) get negative offsets without unsigned wrap-around.
    const double offset = static_cast<double>(row) - static_cast<double>(scroll);
    return y + pad() + static_cast<float>(offset) * row_height;
}

// Looks at the rows in view. Both edges count, so a point on the line between two rows goes to the
// upper one. Disabled rows are returned too, and callers must check for them.
std::optional<std::uint64_t> Menu::row_at(platform::Point p) const {
    if (p.x < row_left() || p.x > row_right()) return std::nullopt;
    const std::uint64_t end =
        std::min<std::uint64_t>(scroll + std::min<std::uint64_t>(visible_rows, items.size()), items.size());
    for (std::uint64_t i = scroll; i < end; ++i) {
        const float top = row_top(i);
        if (p.y >= top && p.y <= top + row_height) return i;
    }
    return std::nullopt;
}

bool Menu::holds(platform::Point p) const {
    const float rows = static_cast<float>(std::min<std::uint64_t>(visible_rows, items.size()));
    const float bottom = y + rows * row_height + (framed ? 12.0f : 0.0f);
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= bottom;
}

// Scrolls by the least amount that shows the cursor: with 4 visible rows, scroll 0 and cursor 5,
// scroll becomes 2. Counting 0 visible rows as 1 keeps the scroll from passing the cursor.
void Menu::keep_cursor_visible() {
    const std::uint64_t v = std::max<std::uint64_t>(visible_rows, 1);
    if (cursor < scroll) {
        scroll = cursor;
    } else if (cursor >= scroll + v) {
        scroll = cursor - v + 1;
    }
    const std::uint64_t count = items.size();
    // Keeps a list that shrank from showing blank rows at its end: 5 rows with 4 visible allow a
    // scroll of 1 at most.
    scroll = std::min(scroll, count > v ? count - v : 0);
}

// Limits the index to the last row and gives no event or cue; the chosen row may be disabled.
void Menu::select(std::uint64_t index) {
    if (items.empty()) return;
    cursor = std::min<std::uint64_t>(index, items.size() - 1);
    keep_cursor_visible();
}

// The cursor keeps its position, not its item, and drops to the last row when the list got too
// short.
void Menu::set_items(std::vector<MenuItem> rows) {
    items = std::move(rows);
    cursor = items.empty() ? 0 : std::min<std::uint64_t>(cursor, items.size() - 1);
    keep_cursor_visible();
}

float Menu::content_width(gfx::Gfx& gfx) const {
    if (items.empty()) return 30;
    float widest = 0;
    for (const MenuItem& item : items) {
        // A label of 50, a prefix column of 20 and an adjustable value of 30 come to 50 + 20 + 42
        // + 24, and 166 with the final 30.
        float w = gfx.measure_text(item.label, font, 1) + prefix_width;
        if (item.value) w += gfx.measure_text(*item.value, font, 1) + 12;
        if (item.adjustable) w += 24;
        widest = std::max(widest, w);
    }
    return std::ceil(widest + 30);
}

// Update tests clicks against these boxes and draw places the left arrow by them. With row_right
// at 200 and a value 20 wide, the right box spans 186 to 198 and the left 150 to 162, with the
// value between them from 164 to 184.
std::pair<Rect, Rect> Menu::arrow_rects(std::uint64_t row, gfx::Gfx& gfx) const {
    float value_w = 0;
    if (row < items.size() && items[row].value && !items[row].value->empty())
        value_w = gfx.measure_text(*items[row].value, font, 1);
    const float top = row_top(row);
    const Rect right{row_right() - 14, top, 12, row_height};
    const Rect left{right.x - value_w - 16, top, 12, row_height};
    return {left, right};
}

MenuEvent Menu::step_cursor(int d, CuePlayer& cues) {
    const auto count = static_cast<std::int64_t>(items.size());
    std::optional<std::int64_t> found;
    std::int64_t i = static_cast<std::int64_t>(cursor);
    if (wrap) {
        for (std::int64_t n = 0; n < count; ++n) {
            // The remainder keeps the sign of i + d, so count is added before the second one:
            // going up from row 0 of 5, -1 becomes 4. The loop tries each row once, the cursor's
            // own last, and so ends even when none is enabled.
            i = ((i + d) % count + count) % count;
            if (items[static_cast<std::size_t>(i)].enabled) {
                found = i;
                break;
            }
        }
    } else {
        for (i += d; i >= 0 && i < count; i += d) {
            if (items[static_cast<std::size_t>(i)].enabled) {
                found = i;
                break;
            }
        }
    }
    if (!found || static_cast<std::uint64_t>(*found) == cursor) return MenuEvent::none();
    cursor = static_cast<std::uint64_t>(*found);
    keep_cursor_visible();
    cues.play_cue("cursor");
    return MenuEvent::moved(cursor);
}

MenuEvent Menu::update(const Input& input, gfx::Gfx& gfx, CuePlayer& cues) {
    if (!focused) return MenuEvent::none();
    const bool wants_cancel = input.cancel || input.right_pressed;
    // The steps below index items at the cursor, so an empty list leaves here and can just be
    // cancelled.
    if (items.empty()) {
        if (cancellable && !input.input_consumed && wants_cancel) {
            cues.play_cue("cancel");
            return MenuEvent::cancelled();
        }
        return MenuEvent::none();
    }
    const std::uint64_t count = items.size();

    if (input.input_consumed) {
        drag_rest = 0;
    } else {
        if (input.click) {
            if (const auto row = row_at(*input.click)) {
                // The cursor moves before the enabled check, so a clicked disabled row gets the
                // cursor along with the error cue.
                cursor = *row;
                const MenuItem& item = items[*row];
                if (!item.enabled) {
                    cues.play_cue("error");
                    return MenuEvent::none();
                }
                // The arrows lie inside the row, so they are tested before the click counts as a
                // confirm.
                if (item.adjustable) {
                    const auto [left, right] = arrow_rects(*row, gfx);
                    if (in_rect(*input.click, left)) {
                        cues.play_cue("cursor");
                        return MenuEvent::adjusted(*row, -1);
                    }
                    if (in_rect(*input.click, right)) {
                        cues.play_cue("cursor");
                        return MenuEvent::adjusted(*row, +1);
                    }
                }
                cues.play_cue("confirm");
                return MenuEvent::confirmed(*row);
            }
        }

        if (!input.drag) {
            drag_rest = 0;
        } else if (count > visible_rows && holds(input.drag->start)) {
            // Movement collects in drag_rest until it is worth a row, and the remainder carries
            // over: with 16-unit rows, two upward moves of 10 scroll by one row and leave 4.
            drag_rest -= input.drag->delta.y;
            const std::uint64_t last_scroll = count - visible_rows;
            while (drag_rest >= row_height && scroll < last_scroll) {
                drag_rest -= row_height;
                ++scroll;
            }
            while (drag_rest <= -row_height && scroll > 0) {
                drag_rest += row_height;
                --scroll;
            }
            const std::uint64_t v = std::max<std::uint64_t>(visible_rows, 1);
            const std::uint64_t last_shown = std::min(scroll + v, count) - 1;
            // Here the window leads and the cursor is pulled into it, the reverse of
            // keep_cursor_visible.
            cursor = std::min(std::max(cursor, scroll), last_shown);
            return MenuEvent::none();
        }
    }

    // Hover works even when the input was taken, moves the cursor without a cue and can land on a
    // disabled row.
    if (input.pointer_moved && input.pointer_in_view()) {
        if (const auto row = row_at(input.pointer); row && *row != cursor) {
            cursor = *row;
            return MenuEvent::moved(*row);
        }
    }

    if (input.input_consumed) return MenuEvent::none();

    int d = 0;
    if (input.dir == Direction::Up) {
        d = -1;
    } else if (input.dir == Direction::Down) {
        d = 1;
    } else if (input.wheel != 0 && input.pointer_in_view() && holds(input.pointer)) {
        // One row per frame, however far the wheel turned.
        d = input.wheel < 0 ? -1 : 1;
    }
    // Returns even if the cursor could not move, so a confirm in the same frame is dropped.
    if (d != 0) return step_cursor(d, cues);

    // The menu leaves the value as it is; applying the adjusted event is up to the caller.
    if ((input.dir == Direction::Left || input.dir == Direction::Right) && row_enabled(cursor) &&
        items[cursor].adjustable) {
        cues.play_cue("cursor");
        return MenuEvent::adjusted(cursor, input.dir == Direction::Left ? -1 : 1);
    }

    if (input.confirm) {
        if (row_enabled(cursor)) {
            cues.play_cue("confirm");
            return MenuEvent::confirmed(cursor);
        }
        cues.play_cue("error");
        return MenuEvent::none();
    }

    if (cancellable && wants_cancel) {
        cues.play_cue("cancel");
        return MenuEvent::cancelled();
    }
    return MenuEvent::none();
}

void Menu::draw(gfx::Gfx& gfx, double time) const {
    platform::Renderer& r = gfx.renderer();
    if (framed) draw_panel(r, {x, y, width, height()}, !focused, 1);

    const float left = row_left();
    const float right = row_right();
    const float box_w = width - 2 * pad() + 4;
    const float text_h = gfx::font_line_height(font);
    const std::uint64_t count = items.size();
    const std::uint64_t end =
        std::min<std::uint64_t>(scroll + std::min<std::uint64_t>(visible_rows, count), count);

    for (std::uint64_t i = scroll; i < end; ++i) {
        const MenuItem& item = items[i];
        const float top = row_top(i);
        const float mid = top + row_height / 2;
        const float text_top = top + (row_height - text_h) / 2;
        const bool on_cursor = i == cursor;
        if (on_cursor) draw_cursor_row(r, {left, top, box_w, row_height}, focused, time);

        auto style = [&](Color c) { return gfx::TextStyle{kShadow, item.enabled ? c : kDisabled, font, 1}; };
        if (item.prefix) {
            // A prefix too wide for its column is cut short of the label.
            const std::string prefix =
                prefix_width > 0 ? gfx.truncate_text(*item.prefix, font, 1, prefix_width - kPrefixGap)
                                 : *item.prefix;
            gfx.draw_text(prefix, left + 12, text_top, style(kPrefix));
        }
        // Rows without a prefix keep the column free, so the labels line up.
        const float label_left = left + 12 + prefix_width;
        if (item.value) {
            const float value_right = right - (item.adjustable ? 16.0f : 4.0f);
            const float value_left = value_right - gfx.measure_text(*item.value, font, 1);
            // A label too long for the row is cut short of its value (and the value's left arrow).
            const float room = value_left - (item.adjustable ? 16.0f : 0.0f) - kValueGap - label_left;
            gfx.draw_text(gfx.truncate_text(item.label, font, 1, room), label_left, text_top, style(kLabel));
            gfx.draw_text(*item.value, value_left, text_top, style(kValue));
        } else {
            gfx.draw_text(item.label, label_left, text_top, style(kLabel));
        }
        if (item.adjustable) {
            const Color arrow = on_cursor && item.enabled ? kArrowLit : kPrefix;
            const float l = arrow_rects(i, gfx).first.x + 6;
            gfx::fill_triangle(r, {l + 2, mid - 3}, {l + 2, mid + 3}, {l - 2, mid}, arrow);
            const float rr = right - 8;
            gfx::fill_triangle(r, {rr - 2, mid - 3}, {rr - 2, mid + 3}, {rr + 2, mid}, arrow);
        }
    }

    // The markers show for 70% of each half unit of time, each one when rows are hidden on its
    // side.
    if (count > visible_rows && fraction(2 * time) < 0.7) {
        const float cx = x + width / 2;
        const float h = height();
        if (scroll > 0) gfx::fill_triangle(r, {cx - 3, y + 5}, {cx + 3, y + 5}, {cx, y + 1}, kValue);
        if (scroll + visible_rows < count)
            gfx::fill_triangle(r, {cx - 3, y + h - 5}, {cx + 3, y + h - 5}, {cx, y + h - 1}, kValue);
    }
}

// Call this after the menu's update, with the cursor as it was before it: a cursor change without
// pointer movement is what puts the keys in the lead. Moving to another row restarts the time.
void MenuHelp::track(const Menu& menu, const Input& input, bool pointer_inside, std::uint64_t cursor_before,
                     float dt) {
    // Stays set once the pointer has moved; until then a pointer that merely rests over a row
    // starts no help.
    if (input.pointer_moved) pointer_moved = true;
    if (!input.pointer_moved && (by_keys || menu.cursor != cursor_before)) {
        // The keys lead until the pointer moves: the help waits on the cursor row.
        if (!by_keys || row != menu.cursor) {
            by_keys = true;
            row = menu.cursor;
            time = 0;
        } else {
            time += dt;
        }
        return;
    }
    by_keys = false;
    const std::optional<std::uint64_t> under =
        pointer_inside && pointer_moved ? menu.row_at(input.pointer) : std::nullopt;
    if (under && under == row) {
        time += dt;
        return;
    }
    row = under;
    time = 0;
}

// Gives nothing until the time on the row reaches delay. With the keys leading, the point lies
// just below the cursor row; otherwise it is the pointer's own position, provided that is inside.
std::optional<platform::Point> MenuHelp::anchor(const Menu& menu, const Input& input, bool pointer_inside,
                                                float delay) const {
    if (!row || time < delay) return std::nullopt;
    if (by_keys) return platform::Point{menu.x + 40, menu.row_top(*row) + menu.row_height};
    if (!pointer_inside) return std::nullopt;
    return input.pointer;
}

}  // namespace kestrel::game::ui
