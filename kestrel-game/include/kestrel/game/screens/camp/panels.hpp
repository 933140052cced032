#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/camp/checks.hpp"
#include "kestrel/game/ui/menu.hpp"

// The one look of every camp screen: its colours, the header bar with the army's gold, the help line, the
// back button and the stat rows. Positions are in the units of the frame the screen is drawn in, whose size
// the canvas reports.
namespace kestrel::game::camp {

using gfx::Color;
using gfx::rgb;

namespace palette {
inline constexpr Color kBackdrop = rgb(10, 13, 28);         // under the background picture
inline constexpr Color kGold = rgb(245, 208, 106);          // headings, titles, counts
inline constexpr Color kCream = rgb(255, 227, 154);         // names, fixed sortie states
inline constexpr Color kPale = rgb(169, 176, 212);          // labels, help and secondary text
inline constexpr Color kWhite = rgb(244, 241, 228);         // values and body text
inline constexpr Color kGreen = rgb(142, 240, 160);         // increases, officers in the sortie
inline constexpr Color kRed = rgb(255, 138, 122);           // decreases, refusals
inline constexpr Color kDim = rgb(100, 107, 142);           // unavailable rows
inline constexpr Color kNavy = rgb(10, 17, 64);             // upper line of a rule
inline constexpr Color kFaint = rgb(255, 255, 255, 0.18f);  // lower line of a rule
inline constexpr Color kShadow = rgb(0, 0, 0, 0.7f);
}  // namespace palette

// A text style of the camp: body or small font at scale 1, with or without the shadow.
[[nodiscard]] gfx::TextStyle camp_text(gfx::FontKind font, Color color, bool shadow);

// The backdrop colour, the camp picture over it and a veil of the given alpha over both.
void draw_camp_backdrop(gfx::PictureContext& cx, float veil);

// The walk frame of the unit sprite on a list's cursor row at `time` seconds: five steps a second.
[[nodiscard]] std::uint32_t walk_frame(double time);
// One past the last row of the list that shows from its scroll.
[[nodiscard]] std::uint64_t visible_end(const ui::Menu& menu);
// The least gap between a list's columns.
inline constexpr float kColumnGap = 8;
// Where the menu draws its row labels: this far in from the row's left edge, after the prefixes.
[[nodiscard]] float label_left(const ui::Menu& menu);
// Where a column drawn after a list's row labels starts: at `least`, or further right so that it keeps
// `gap` clear of the widest label in the menu's font.
[[nodiscard]] float column_after_labels(gfx::Gfx& gfx, const ui::Menu& menu, float least, float gap);
// A name that fits `width`: the whole name, else its first word, else its longest start with "…".
[[nodiscard]] std::string fitting_name(gfx::Gfx& gfx, std::string_view name, gfx::FontKind font, float width);
// Names shown side by side, all in one form: whole when every one fits `width`, else each as its first word
// (cut with "…" when even that is too wide), so that no row mixes full and short names.
[[nodiscard]] std::vector<std::string> fitting_names(gfx::Gfx& gfx, std::span<const std::string> names,
                                                     gfx::FontKind font, float width);
// The menu drawn with each row's label cut by `fitting_name` to `width` in the menu's font.
void draw_menu_fitting_names(gfx::Gfx& gfx, const ui::Menu& menu, float width, double time);
// The names joined by " · " into at most `max_lines` lines of `width`, none split between two lines (one
// wider than a line is cut); when they do not all fit, the last line ends in "외 N명" for those left out.
[[nodiscard]] std::vector<std::string> name_lines(gfx::Gfx& gfx, std::span<const std::string> names,
                                                  gfx::FontKind font, float width, std::size_t max_lines);

// A two-line rule of `width` at (x, y): navy over faint white.
void draw_rule(platform::Renderer& r, float x, float y, float width);

// The bar across the top with the title at the left and the gold, its icon and "군자금" at the right.
void draw_camp_header(gfx::PictureContext& cx, std::string_view title, std::int64_t gold);

// The band along the bottom with the text, cut to leave the back button's corner free.
void draw_help_line(gfx::Gfx& gfx, std::string_view text, Color color);

// Where the "돌아가기" button lies in a frame of this size; the screens test presses against it.
[[nodiscard]] platform::Rect back_button_rect(platform::Size frame);
// The button, lit while the pointer is over it; `time` is the running time in seconds.
void draw_back_button(gfx::Gfx& gfx, platform::Point pointer, double time);

// A label at the left and the value right-aligned at x + width; a new value that differs is shown as
// "old → new", the new one green when larger, red when smaller.
void draw_stat_row(gfx::Gfx& gfx, std::string_view label, std::int64_t value,
                   std::optional<std::int64_t> new_value, float x, float y, float width);
// The five rows of the figures, 15 apart, with the after figures as new values when given.
void draw_stat_compare(gfx::Gfx& gfx, const BattleStats& before, const std::optional<BattleStats>& after,
                       float x, float y, float width);

}  // namespace kestrel::game::camp
