#pragma once

#include <cstdint>
#include <string_view>

#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"

// The framed panel, bar gauges, the tooltip, fitted labels and the night backdrop: stateless drawing calls in
// canvas units.
namespace kestrel::game::ui {

using gfx::Color;
using gfx::Rect;

struct GaugeKind {
    enum class Tag : std::uint32_t { ByFraction = 0, Blue = 1, Gold = 2, Purple = 3, Custom = 4 };
    Tag tag = Tag::ByFraction;  // green, yellow or red by how full the bar is
    Color custom;               // the colour of `Custom`

    [[nodiscard]] static constexpr GaugeKind of(Tag tag) { return {tag, {}}; }
    [[nodiscard]] static constexpr GaugeKind custom_color(Color c) { return {Tag::Custom, c}; }
};

// A bevelled panel with a drop shadow; `dim` selects the darker fill. Nothing below 8 x 8 or at alpha <= 0.
void draw_panel(platform::Renderer& r, Rect rect, bool dim, float alpha);

// A framed bar filled by value / max (empty for max <= 0 or a value that is not finite).
void draw_gauge(platform::Renderer& r, Rect rect, float value, float max, GaugeKind kind);
// A small label with "value/max" right-aligned on it (grouped digits), and a 5-unit gauge below.
void draw_labeled_gauge(gfx::Gfx& gfx, std::string_view label, float x, float y, float width,
                        std::int64_t value, std::int64_t max, GaugeKind kind);

// Where a tooltip box goes: right of and below the anchor when it fits, else left of or above it, kept 2
// units inside the screen when the box fits it.
[[nodiscard]] Rect tooltip_rect(float screen_w, float screen_h, float ax, float ay, float box_w, float box_h);
// Small text wrapped at 180 units in a dim panel beside the anchor.
void draw_tooltip(gfx::Gfx& gfx, std::string_view text, float ax, float ay);

// The longest prefix of the text, in whole characters, no wider than `max_width` in the font at scale 1.
[[nodiscard]] std::string_view fitted_prefix(gfx::Gfx& gfx, std::string_view text, gfx::FontKind font,
                                             float max_width);

// The text, shortened by whole characters from its end until it fits the rectangle's width (measured in the
// body font), centred vertically on a line of `line_height` and drawn aligned with a small inset.
void draw_label_fitted(gfx::Gfx& gfx, float line_height, std::string_view text, Rect rect, gfx::Align align,
                       const gfx::TextStyle& style);

// The night sky behind the title and the other menu screens: twinkling stars at fixed places, the moon,
// three ridges and drifting mist. `time` is the application's running time in seconds.
void draw_backdrop(platform::Renderer& r, float width, float height, double time);
// The title's picture over the whole canvas at a whole scale that fills it (no margins, every picture pixel
// a square, whatever the canvas's shape); the backdrop while the picture is not loaded (`picture` null).
void draw_picture_or_backdrop(platform::Renderer& r, const platform::Texture* picture, float width,
                              float height, double time);
// Where the backdrop's moon stands: the centre of its disc and the radius of its brighter halo, which
// text over the backdrop keeps clear of.
struct BackdropMoon {
    gfx::Point centre;
    float radius = 0;
};
[[nodiscard]] BackdropMoon backdrop_moon(float width, float height);

}  // namespace kestrel::game::ui
