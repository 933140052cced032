#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/cues.hpp"

// The one list widget of the game: rows with a cursor, an optional frame, scrolling, disabled rows and rows
// whose value steps left and right. Its owner builds the rows, places it, feeds it once a frame and reacts to
// the event it answers.
namespace kestrel::game::ui {

using platform::Rect;

struct MenuItem {
    std::string label;
    std::optional<std::string> prefix;  // drawn in the column left of the label
    std::optional<std::string> value;   // drawn right-aligned at the row's end
    bool enabled = true;                // a disabled row is grey, skipped by keys and refuses confirm
    bool adjustable = false;            // left and right step the value; arrows beside it

    // An enabled row of the label alone.
    [[nodiscard]] static MenuItem plain(std::string label) {
        return {std::move(label), std::nullopt, std::nullopt, true, false};
    }

    bool operator==(const MenuItem&) const = default;
};

struct MenuEvent {
    enum class Kind : std::uint8_t { None, Moved, Confirmed, Adjusted, Cancelled };
    Kind kind = Kind::None;
    std::uint64_t index = 0;  // the row of Moved, Confirmed and Adjusted
    int delta = 0;            // -1 or +1 for Adjusted

    [[nodiscard]] static constexpr MenuEvent none() { return {}; }
    [[nodiscard]] static constexpr MenuEvent moved(std::uint64_t i) { return {Kind::Moved, i, 0}; }
    [[nodiscard]] static constexpr MenuEvent confirmed(std::uint64_t i) { return {Kind::Confirmed, i, 0}; }
    [[nodiscard]] static constexpr MenuEvent adjusted(std::uint64_t i, int d) {
        return {Kind::Adjusted, i, d};
    }
    [[nodiscard]] static constexpr MenuEvent cancelled() { return {Kind::Cancelled, 0, 0}; }

    bool operator==(const MenuEvent&) const = default;
};

// The pulsing selection highlight of a cursor row or a button: a blue gradient with a light top line.
void draw_selection_highlight(platform::Renderer& r, Rect rect, double time);
// A cursor row as a menu draws it: focused, the highlight with the blinking caret at its left; unfocused, a
// faint fill.
void draw_cursor_row(platform::Renderer& r, Rect row, bool focused, double time);

struct Menu {
    std::vector<MenuItem> items;
    std::uint64_t cursor = 0;
    std::uint64_t scroll = 0;        // the first row shown
    std::uint64_t visible_rows = 1;  // 0 counts as 1 where the cursor is kept in view
    float x = 0;
    float y = 0;
    float row_height = 16;
    float prefix_width = 0;
    float width = 120;
    float drag_rest = 0;  // the part of the drag not yet turned into whole rows
    bool cancellable = true;
    bool wrap = true;
    bool framed = true;  // a panel behind the rows, which it insets by 6
    bool focused = true;
    gfx::FontKind font = gfx::FontKind::Main;

    // At (0, 0), 120 wide, rows of 16, every flag on; the cursor on the first enabled row (0 when none) and
    // scrolled into view.
    [[nodiscard]] static Menu create(std::vector<MenuItem> items, std::uint64_t visible_rows);

    // One frame of input; plays the cues of what it does. Only hover acts once the input was taken.
    [[nodiscard]] MenuEvent update(const Input& input, gfx::Gfx& gfx, CuePlayer& cues);
    // `time` is the application's running time in seconds (the highlight pulses, the caret and the scroll
    // marks blink).
    void draw(gfx::Gfx& gfx, double time) const;

    // The cursor at min(index, last row), kept in view; nothing without rows.
    void select(std::uint64_t index);
    // New rows; the cursor clamped to them and kept in view.
    void set_items(std::vector<MenuItem> rows);
    // The width that fits every row, in the menu's font.
    [[nodiscard]] float content_width(gfx::Gfx& gfx) const;
    // The left and right arrow boxes of an adjustable row.
    [[nodiscard]] std::pair<Rect, Rect> arrow_rects(std::uint64_t row, gfx::Gfx& gfx) const;

    // ---- geometry shared by drawing and input
    [[nodiscard]] float pad() const { return framed ? 6.0f : 0.0f; }
    [[nodiscard]] std::uint64_t shown_rows() const;  // min(visible rows, max(rows, 1))
    [[nodiscard]] float height() const;
    [[nodiscard]] float row_left() const { return x + pad() - 2; }
    [[nodiscard]] float row_right() const { return x + width - pad() + 2; }
    [[nodiscard]] float row_top(std::uint64_t row) const;
    // The first shown row whose box holds the point, edges included.
    [[nodiscard]] std::optional<std::uint64_t> row_at(platform::Point p) const;
    // Where a drag or the wheel acts: x .. x + width, y .. y + min(visible rows, rows) rows (+ 12 framed).
    [[nodiscard]] bool holds(platform::Point p) const;

    bool operator==(const Menu&) const = default;

  private:
    void keep_cursor_visible();
    [[nodiscard]] bool row_enabled(std::uint64_t row) const {
        return row < items.size() && items[row].enabled;
    }
    [[nodiscard]] MenuEvent step_cursor(int d, CuePlayer& cues);
};

// Which row of a menu its help tooltip is for: the row under the resting pointer, or the cursor row once
// the keys have moved the cursor, until the pointer moves again. A pointer that has not moved since the
// menu opened was left there on another screen and points at no row.
struct MenuHelp {
    std::optional<std::uint64_t> row;
    float time = 0;  // seconds the help has waited on `row`
    bool by_keys = false;
    bool pointer_moved = false;  // the pointer has moved since the menu opened

    // Once a frame after the menu's update, with the cursor the menu had before it. `pointer_inside`: the
    // pointer lies on the drawing area.
    void track(const Menu& menu, const Input& input, bool pointer_inside, std::uint64_t cursor_before,
               float dt);
    // Where the tooltip stands once the help has waited `delay`: at the pointer, or below the cursor row
    // the keys chose; none before then or without a row.
    [[nodiscard]] std::optional<platform::Point> anchor(const Menu& menu, const Input& input,
                                                        bool pointer_inside, float delay) const;
};

}  // namespace kestrel::game::ui
