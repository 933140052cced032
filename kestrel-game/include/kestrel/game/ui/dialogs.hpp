#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/platform/window.hpp"

// The small modal pieces a screen puts over itself. None is a screen: the owner keeps one in its state,
// feeds it instead of its own input handling, drops it once it answers, and draws it last. Each centres
// itself on the screen size of the moment it is made.
namespace kestrel::game::ui {

// What a two-button piece answers: nothing yet, the first (yes) button, the second (no) button.
enum class Answer : std::uint8_t { Nothing = 0, First = 1, Second = 2, Yes = First, No = Second };

// A 64 x 18 button with its label centred; the selected one carries the cursor highlight.
void draw_button(gfx::Gfx& gfx, float x, float y, std::string_view label, bool selected, double time);

struct MenuDialogResult {
    enum class Kind : std::uint8_t { Nothing, Chosen, Cancelled };
    Kind kind = Kind::Nothing;
    std::uint64_t index = 0;  // the answer chosen

    [[nodiscard]] static constexpr MenuDialogResult nothing() { return {}; }
    [[nodiscard]] static constexpr MenuDialogResult chosen(std::uint64_t i) { return {Kind::Chosen, i}; }
    [[nodiscard]] static constexpr MenuDialogResult cancelled() { return {Kind::Cancelled, 0}; }

    bool operator==(const MenuDialogResult&) const = default;
};

// A centred panel with an optional question over a menu of answers (eight shown at most).
struct MenuDialog {
    bool cancellable = true;
    std::uint64_t cancel_index = 0;  // what cancel chooses, when it names a row
    std::vector<std::string> prompt_lines;
    Menu menu;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    [[nodiscard]] static MenuDialog create(gfx::Gfx& gfx, std::optional<std::string_view> prompt,
                                           const std::vector<std::string>& answers, bool cancellable,
                                           std::uint64_t cancel_index);
    [[nodiscard]] MenuDialogResult update(const Input& input, gfx::Gfx& gfx, CuePlayer& cues);
    void draw(gfx::Gfx& gfx, double time) const;
};

// A message with "예" and "아니오" (or other labels) under it.
struct ConfirmDialog {
    std::vector<std::string> lines;
    std::string yes_label;
    std::string no_label;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool yes_selected = true;

    [[nodiscard]] static ConfirmDialog create(gfx::Gfx& gfx, std::string_view message);
    [[nodiscard]] ConfirmDialog with_labels(std::string yes, std::string no) const;
    // Hover still selects a button once the input was taken.
    [[nodiscard]] Answer update(const Input& input, CuePlayer& cues);
    void draw(gfx::Gfx& gfx, double time) const;

    [[nodiscard]] Rect yes_box() const { return {x + w / 2 - 70, y + h - 26, 64, 18}; }
    [[nodiscard]] Rect no_box() const { return {x + w / 2 + 6, y + h - 26, 64, 18}; }
};

// Two buttons side by side around a centre x, on their own or inside another panel.
struct ButtonPair {
    std::string first_label;
    std::string second_label;
    bool first_selected = true;

    // Up and down toggle; left and right too when `left_right` allows them.
    [[nodiscard]] Answer update(const Input& input, CuePlayer& cues, float centre_x, float top_y,
                                bool left_right);
    void draw(gfx::Gfx& gfx, float centre_x, float top_y, double time) const;

    [[nodiscard]] static Rect first_box(float centre_x, float top_y);
    [[nodiscard]] static Rect second_box(float centre_x, float top_y);
};

// The shop's quantity picker: a count from 1 to `max` with its total price, and a confirm and a cancel
// button.
struct QuantityDialog {
    std::string title;
    std::string detail;
    std::string total_label;
    ButtonPair buttons;
    std::uint64_t unit_price = 0;
    float x = 0;
    float y = 0;
    float w = 260;
    float h = 110;
    std::uint32_t max = 1;
    std::uint32_t quantity = 1;

    [[nodiscard]] static QuantityDialog create(gfx::Gfx& gfx, std::string title, std::string detail,
                                               std::uint64_t unit_price, std::uint32_t max,
                                               std::string total_label, std::string confirm_label);
    // Left and right step by one, Page Up and Page Down by ten (Page Down wins); the arrows can be clicked.
    // A step takes the frame's input. First = confirmed with `quantity`.
    [[nodiscard]] Answer update(Input& input, const platform::KeySet& keys, CuePlayer& cues);
    void draw(gfx::Gfx& gfx, double time) const;

    // quantity x unit price, saturated at the largest signed 64-bit total.
    [[nodiscard]] std::int64_t total() const;
};

}  // namespace kestrel::game::ui
