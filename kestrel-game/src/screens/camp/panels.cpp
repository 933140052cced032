/*
 * Draws the pieces that camp screens are put together from, and shortens officer names to the room
 * a column has. The drawing helpers keep no state: each takes its position and time from the
 * caller and lays things out in canvas units, with the frame size read from the canvas. Text goes
 * through one style maker, and numbers are placed from their right edge leftwards, so that
 * whatever stands before them moves with their length. The name helpers measure at scale 1, the
 * same scale the widths of the menus are worked out in, and return new strings without touching
 * the names given.
 */
#include "kestrel/game/screens/camp/panels.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/input.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;
using platform::Rect;

constexpr std::string_view kBack = "돌아가기";

// The text drawn with its right edge at `right`; returns its left edge.
float draw_right(gfx::Gfx& gfx, std::string_view text, float right, float y, const gfx::TextStyle& style) {
    // The width is measured with the style's own font, so the returned edge is true for the drawn
    // text and callers can chain further items to its left.
    const float left = right - gfx.measure_text(text, style.font, 1);
    gfx.draw_text(text, left, y, style);
    return left;
}

}  // namespace

gfx::TextStyle camp_text(FontKind font, Color color, bool shadow) {
    gfx::TextStyle style;
    style.font = font;
    style.color = color;
    if (shadow) style.shadow = palette::kShadow;
    return style;
}

// The order matters: the flat fill covers the whole frame first, the picture goes over it, and the
// dark veil comes last to dim both. A `veil` of 0 leaves the picture as it is and 1 hides it.
void draw_camp_backdrop(gfx::PictureContext& cx, float veil) {
    platform::Renderer& r = cx.gfx.renderer();
    const platform::Size frame = cx.gfx.canvas().screen_size();
    r.fill_rect({0, 0, frame.w, frame.h}, palette::kBackdrop);
    gfx::draw_background(cx, "camp", 1.0f);
    r.fill_rect({0, 0, frame.w, frame.h}, {0.01f, 0.015f, 0.05f, veil});
}

void draw_rule(platform::Renderer& r, float x, float y, float width) {
    r.fill_rect({x, y, width, 1}, palette::kNavy);
    r.fill_rect({x, y + 1, width, 1}, palette::kFaint);
}

void draw_camp_header(gfx::PictureContext& cx, std::string_view title, std::int64_t gold) {
    gfx::Gfx& gfx = cx.gfx;
    platform::Renderer& r = gfx.renderer();
    const float w = gfx.canvas().screen_size().w;
    gfx::draw_gradient_h(r, {0, 0, w, 20}, rgb(36, 53, 127), rgb(13, 22, 80, 0.6f));
    r.fill_rect({0, 20, w, 1}, rgb(230, 236, 255, 0.6f));
    gfx.draw_text(title, 10, 2, camp_text(FontKind::Main, palette::kGold, true));
    // The icon and the label hang on the left edge of the number, 19 and 23 to its left, so a
    // longer sum pushes them left and does not run into them.
    const float g = draw_right(gfx, gfx::format_grouped(gold), w - 10, 2,
                               camp_text(FontKind::Main, palette::kWhite, true));
    ui::draw_icon(cx, "gold", g - 19, 2);
    draw_right(gfx, "군자금", g - 23, 4, camp_text(FontKind::Small, palette::kPale, true));
}

void draw_help_line(gfx::Gfx& gfx, std::string_view text, Color color) {
    const platform::Size frame = gfx.canvas().screen_size();
    gfx::draw_gradient_v(gfx.renderer(), {0, frame.h - 20, frame.w, 20}, {0, 0, 0.05f, 0},
                         {0, 0, 0.05f, 0.75f});
    // The text starts at x 10 and is cut to the frame width less 86, so it ends by `frame.w - 76`,
    // 6 short of the back button's left edge at `frame.w - 70`.
    const std::string cut = gfx.truncate_text(text, FontKind::Small, 1, frame.w - 86);
    gfx.draw_text(cut, 10, frame.h - 16, camp_text(FontKind::Small, color, true));
}

// Drawing and click tests both take the button's place from here, so a change moves the two
// together. It ends 8 from the right edge of the frame and 3 from the bottom.
Rect back_button_rect(platform::Size frame) {
    return {frame.w - 70, frame.h - 19, 62, 16};
}

void draw_back_button(gfx::Gfx& gfx, platform::Point pointer, double time) {
    platform::Renderer& r = gfx.renderer();
    const Rect b = back_button_rect(gfx.canvas().screen_size());
    Color content = palette::kPale;
    if (in_rect(pointer, b)) {
        ui::draw_panel(r, b, true, 1);
        // The glow pulses: the sine swings the inner sum between 0.70 and 1.00, so the opacity
        // runs from 0.525 to 0.75.
        const float p = static_cast<float>((std::sin(4 * time) * 0.15 + 0.85) * 0.75);
        gfx::draw_gradient_v(r, {b.x + 2, b.y + 2, 58, 12}, {0.490f, 0.612f, 1.0f, p},
                             {0.259f, 0.384f, 0.839f, p});
        r.fill_rect({b.x + 2, b.y + 2, 58, 1}, {1, 1, 1, 0.25f});
        content = palette::kWhite;
    } else {
        ui::draw_panel(r, b, true, 0.85f);
    }
    gfx::fill_triangle(r, {b.x + 11, b.y + 5}, {b.x + 11, b.y + 11}, {b.x + 7, b.y + 8}, content);
    const float tw = gfx.measure_text(kBack, FontKind::Small, 1);
    // The label is centred in the 48 units right of the arrow. The offset is rounded to a whole
    // number so that it does not land between units.
    gfx.draw_text(kBack, b.x + 12 + std::round((48 - tw) / 2), b.y + 2,
                  camp_text(FontKind::Small, content, false));
}

// Laid out from the right edge inwards. Without a new value, or with one equal to the old, only
// the current value is drawn; otherwise the row reads old value, arrow, new value, with green for
// a rise and red for a fall.
void draw_stat_row(gfx::Gfx& gfx, std::string_view label, std::int64_t value,
                   std::optional<std::int64_t> new_value, float x, float y, float width) {
    const float e = x + width;
    gfx.draw_text(label, x, y, camp_text(FontKind::Main, palette::kPale, true));
    if (!new_value || *new_value == value) {
        draw_right(gfx, gfx::format_grouped(value), e, y, camp_text(FontKind::Main, palette::kWhite, true));
        return;
    }
    const Color change = *new_value > value ? palette::kGreen : palette::kRed;
    const float left =
        draw_right(gfx, gfx::format_grouped(*new_value), e, y, camp_text(FontKind::Main, change, true));
    // The arrow starts 14 left of the new value and the old value ends 4 left of the arrow, so
    // both shift when the new number gets longer.
    const float arrow = left - 14;
    gfx.draw_text("→", arrow, y, camp_text(FontKind::Main, palette::kPale, true));
    draw_right(gfx, gfx::format_grouped(value), arrow - 4, y,
               camp_text(FontKind::Main, palette::kWhite, true));
}

// The labels and both sets of values are matched by index, so `stat_values` must give its numbers
// in the order of `kStatLabels`. Without `after` every row shows a single value.
void draw_stat_compare(gfx::Gfx& gfx, const BattleStats& before, const std::optional<BattleStats>& after,
                       float x, float y, float width) {
    const auto old_values = stat_values(before);
    for (std::size_t i = 0; i < kStatLabels.size(); ++i) {
        std::optional<std::int64_t> next;
        if (after) next = stat_values(*after)[i];
        draw_stat_row(gfx, kStatLabels[i], old_values[i], next, x, y + 15 * static_cast<float>(i), width);
    }
}

std::uint32_t walk_frame(double time) {
    return static_cast<std::uint32_t>(std::fmod(std::floor(time * 5), 4.0));
}

// One past the last row in view. With 10 items, a scroll of 7 and 5 visible rows it is min(10, 12)
// = 10. A menu set to zero visible rows counts as showing one.
std::uint64_t visible_end(const ui::Menu& menu) {
    return std::min<std::uint64_t>(menu.items.size(),
                                   menu.scroll + std::max<std::uint64_t>(menu.visible_rows, 1));
}

float label_left(const ui::Menu& menu) {
    return menu.row_left() + 12 + menu.prefix_width;
}

// The widest label is sought among all items and not just those in view, so the column stays put
// while the list scrolls. `least` is the floor for short or empty lists.
float column_after_labels(gfx::Gfx& gfx, const ui::Menu& menu, float least, float gap) {
    float widest = 0;
    for (const ui::MenuItem& item : menu.items)
        widest = std::max(widest, gfx.measure_text(item.label, menu.font, 1));
    return std::max(least, std::ceil(label_left(menu) + widest + gap));
}

// Tries the whole name, then its first word, then a truncated form of the whole. A name without a
// space is its own first word, so the size test skips measuring it again.
std::string fitting_name(gfx::Gfx& gfx, std::string_view name, gfx::FontKind font, float width) {
    if (gfx.measure_text(name, font, 1) <= width) return std::string(name);
    const std::string_view first = name.substr(0, name.find(' '));
    if (first.size() < name.size() && gfx.measure_text(first, font, 1) <= width) return std::string(first);
    return gfx.truncate_text(name, font, 1, width);
}

// Shortens as a group: if a single name is too wide, all of them fall back to their first word, so
// full and short forms do not stand side by side. A first word that is still too wide gives way to
// the truncated full name.
std::vector<std::string> fitting_names(gfx::Gfx& gfx, std::span<const std::string> names, gfx::FontKind font,
                                       float width) {
    const bool all_fit = std::ranges::all_of(
        names, [&](const std::string& name) { return gfx.measure_text(name, font, 1) <= width; });
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        if (all_fit) {
            out.push_back(name);
            continue;
        }
        const std::string_view first = std::string_view(name).substr(0, name.find(' '));
        out.push_back(gfx.measure_text(first, font, 1) <= width ? std::string(first)
                                                                : gfx.truncate_text(name, font, 1, width));
    }
    return out;
}

void draw_menu_fitting_names(gfx::Gfx& gfx, const ui::Menu& menu, float width, double time) {
    // The labels are shortened on a copy, so the caller's menu keeps the full names.
    ui::Menu shown = menu;
    for (ui::MenuItem& item : shown.items)
        item.label = fitting_name(gfx, item.label, shown.font, width);
    shown.draw(gfx, time);
}

// Fills lines greedily in the order given and uses at most `max_lines`. With zero lines allowed
// the result is empty, without a count of the names left out.
std::vector<std::string> name_lines(gfx::Gfx& gfx, std::span<const std::string> names, gfx::FontKind font,
                                    float width, std::size_t max_lines) {
    const auto joined = [](const std::vector<std::string>& parts) {
        std::string line;
        for (const std::string& part : parts) {
            if (!line.empty()) line += " · ";
            line += part;
        }
        return line;
    };
    const auto fits = [&](const std::vector<std::string>& parts) {
        return gfx.measure_text(joined(parts), font, 1) <= width;
    };
    std::vector<std::vector<std::string>> rows;
    std::size_t placed = 0;
    for (; placed < names.size(); ++placed) {
        // Each name is first cut to the full width, so one alone on a line fits.
        std::string name = gfx.truncate_text(names[placed], font, 1, width);
        if (!rows.empty()) {
            std::vector<std::string> longer = rows.back();
            // The name is copied here, since it is still needed to start a new line if the longer
            // one does not fit.
            longer.push_back(name);
            if (fits(longer)) {
                rows.back() = std::move(longer);
                continue;
            }
        }
        // Leaving the loop here keeps `placed` at the first name without a place, which is what
        // the count below starts from.
        if (rows.size() >= max_lines) break;
        rows.push_back({std::move(name)});
    }
    if (placed < names.size() && !rows.empty()) {
        // The names of the last line give way, from its end, until the count of those left out fits.
        std::vector<std::string>& last = rows.back();
        std::size_t left = names.size() - placed;
        while (true) {
            std::vector<std::string> counted = last;
            counted.push_back(fmt::format("외 {}명", left));
            // An emptied line takes the count whatever its width, which ends the loop. Say 6 names
            // with 4 placed: if "외 2명" does not fit, one name goes and "외 3명" is tried.
            if (fits(counted) || last.empty()) {
                last = std::move(counted);
                break;
            }
            last.pop_back();
            ++left;
        }
    }
    std::vector<std::string> out;
    for (const std::vector<std::string>& row : rows)
        out.push_back(joined(row));
    return out;
}

}  // namespace kestrel::game::camp
