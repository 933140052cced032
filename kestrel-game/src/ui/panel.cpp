/*
 * Paints the frames, gauges, tooltips, fitted labels and night-sky backdrop of the interface
 * straight onto the renderer. Shapes are built from layered fills, so the order of calls decides
 * what stays visible: shadows and grounds come first, highlights last. Text is measured before
 * anything is placed, which lets tooltips size their box and labels shed characters that don't
 * fit. Nothing is kept between frames; the backdrop's motion follows from the time passed in.
 */
#include "kestrel/game/ui/panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/game/gfx/scene.hpp"
#include "kestrel/game/ui/format.hpp"
#include "kestrel/text/utf8.hpp"

namespace kestrel::game::ui {
namespace {

using gfx::rgb;

constexpr Color kBodyText = rgb(244, 241, 228);
constexpr Color kSecondaryText = rgb(169, 176, 212);
constexpr Color kTextShadow{0, 0, 0, 0.7f};

// Panels this large in both sides get the inner shadow, and windows this large the corner studs; smaller
// ones (buttons, tabs, name plates) stay plain.
constexpr float kShadowedSide = 16;
constexpr float kStuddedSide = 40;
// The brass of the pictures' palette.
constexpr Color kStudShade = rgb(160, 112, 18);
constexpr Color kStudBody = rgb(216, 170, 34);
constexpr Color kStudLight = rgb(244, 216, 74);

// A fixed kind ignores the fraction. By fraction the limits are exclusive: exactly 0.5 already
// gets the yellow and exactly 0.25 the red.
Color gauge_top(GaugeKind kind, float frac) {
    switch (kind.tag) {
        case GaugeKind::Tag::Blue:
            return rgb(78, 166, 255);
        case GaugeKind::Tag::Gold:
            return rgb(245, 184, 61);
        case GaugeKind::Tag::Purple:
            return rgb(215, 124, 255);
        case GaugeKind::Tag::Custom:
            return kind.custom;
        case GaugeKind::Tag::ByFraction:
            break;
    }
    if (frac > 0.5f) return rgb(82, 216, 106);
    if (frac > 0.25f) return rgb(240, 201, 64);
    return rgb(240, 86, 62);
}

}  // namespace

void draw_panel(platform::Renderer& r, Rect rect, bool dim, float alpha) {
    // The negated comparisons also turn away NaN sizes and alpha.
    if (!(rect.w >= 8) || !(rect.h >= 8) || !(alpha > 0)) return;
    const float a = alpha;
    const auto x = rect.x;
    const auto y = rect.y;
    // The drop shadow goes first, so the panel covers all of it but a strip at the right and
    // bottom.
    r.fill_rect({x + 2, y + 2, rect.w, rect.h}, {0, 0, 0, 0.45f * a});
    if (dim) {
        gfx::draw_gradient_v(r, rect, rgb(19, 28, 74, a), rgb(10, 16, 51, a));
    } else {
        gfx::draw_gradient_v(r, rect, rgb(36, 53, 127, a), rgb(13, 22, 80, a));
    }
    gfx::draw_rect_outline(r, rect, rgb(3, 6, 26, a));
    const float w2 = std::max(rect.w - 2, 0.0f);
    const float h2 = std::max(rect.h - 2, 0.0f);
    const Color light = rgb(230, 236, 255, a);
    const Color shade = rgb(141, 155, 216, a);
    r.fill_rect({x + 1, y + 1, w2, 1}, light);
    r.fill_rect({x + 1, y + 1, 1, h2}, light);
    // h2 is the height less 2, so this is the second row from the bottom: row 18 of a panel 20
    // high. It overlaps the light column in the lower left corner and wins there by being drawn
    // later.
    r.fill_rect({x + 1, y + h2, w2, 1}, shade);
    r.fill_rect({x + w2, y + 2, 1, h2 - 1}, shade);
    if (rect.w - 4 > 0 && rect.h - 4 > 0)
        gfx::draw_rect_outline(r, {x + 2, y + 2, rect.w - 4, rect.h - 4}, rgb(10, 17, 64, a));
    // The frame stands proud of the well: it casts a shadow along the top and left inside it.
    if (rect.w >= kShadowedSide && rect.h >= kShadowedSide) {
        r.fill_rect({x + 3, y + 3, rect.w - 6, 1}, {0, 0, 0, 0.3f * a});
        // Starts one row below the horizontal shadow, as two translucent fills on the corner would
        // darken it twice.
        r.fill_rect({x + 3, y + 4, 1, rect.h - 7}, {0, 0, 0, 0.3f * a});
        r.fill_rect({x + 4, y + 4, rect.w - 7, 1}, {0, 0, 0, 0.12f * a});
    }
    // Brass studs at the corners of a window, lit from the top left like the bevel; dimmer on a dim one.
    if (rect.w >= kStuddedSide && rect.h >= kStuddedSide) {
        const float k = dim ? 0.75f : 1.0f;
        // Each stud is 3 units wide and keeps 1 unit off the edge: in a window 40 wide the
        // right-hand ones cover columns 36 to 38.
        for (const auto& [sx, sy] :
             {std::pair{x + 1, y + 1}, std::pair{x + rect.w - 4, y + 1}, std::pair{x + 1, y + rect.h - 4},
              std::pair{x + rect.w - 4, y + rect.h - 4}}) {
            // The three squares share their top left corner and shrink from 3 to 1, so the shade
            // is left showing along the right and bottom.
            r.fill_rect({sx, sy, 3, 3}, gfx::with_alpha(gfx::scaled(kStudShade, k), a));
            r.fill_rect({sx, sy, 2, 2}, gfx::with_alpha(gfx::scaled(kStudBody, k), a));
            r.fill_rect({sx, sy, 1, 1}, gfx::with_alpha(gfx::scaled(kStudLight, k), a));
        }
    }
}

void draw_gauge(platform::Renderer& r, Rect rect, float value, float max, GaugeKind kind) {
    r.fill_rect(rect, rgb(11, 15, 36));
    gfx::draw_rect_outline(r, rect, rgb(2, 4, 15));
    float frac = 0;
    // A non-finite value, or a maximum that isn't above zero, leaves the gauge empty; values
    // outside the range are clamped, so 120 of 100 draws as full.
    if (std::isfinite(value) && max > 0) frac = std::min(std::max(value / max, 0.0f), 1.0f);
    // Rounded to whole units inside the outline: a gauge 52 wide at half fills 25. A very small
    // share, such as 1 of 200, rounds to 0 and draws no fill.
    const float fill = std::round((rect.w - 2) * frac);
    const float ih = rect.h - 2;
    if (!(ih > 0) || !(fill > 0)) return;
    const Color top = gauge_top(kind, frac);
    gfx::draw_gradient_v(r, {rect.x + 1, rect.y + 1, fill, ih}, top, gfx::scaled(top, 0.6f));
    r.fill_rect({rect.x + 1, rect.y + 1, fill, 1}, {1, 1, 1, 0.35f});
}

void draw_labeled_gauge(gfx::Gfx& gfx, std::string_view label, float x, float y, float width,
                        std::int64_t value, std::int64_t max, GaugeKind kind) {
    gfx.draw_text(label, x, y, {kTextShadow, kSecondaryText, gfx::FontKind::Small, 1});
    const std::string amount = format_ratio(value, max);
    const float w = gfx.measure_text(amount, gfx::FontKind::Small, 1);
    // Subtracting the measured width makes the amount end at the gauge's right edge.
    gfx.draw_text(amount, x + width - w, y, {kTextShadow, kBodyText, gfx::FontKind::Small, 1});
    // Converting to float can round very large amounts, but that touches only the bar; the text is
    // formatted from the integers.
    draw_gauge(gfx.renderer(), {x, y + 12, width, 5}, static_cast<float>(value), static_cast<float>(max),
               kind);
}

// Puts the box to the lower right of the anchor and flips it to the other side on each axis where
// it would cross the 2-unit margin. On a screen 480 wide, an anchor at 400 with a box of 100 would
// reach 508, so x becomes 400 - 100 - 4 = 296. The clamp afterwards catches a flip that leaves the
// screen.
Rect tooltip_rect(float sw, float sh, float ax, float ay, float bw, float bh) {
    float x = ax + 8;
    if (ax + 8 + bw > sw - 2) x = ax - bw - 4;
    // Max then min: on a screen narrower than the box the range is empty and the box sticks to the margin.
    x = std::min(std::max(x, 2.0f), std::max(sw - bw - 2, 2.0f));
    float y = ay + 12;
    if (ay + 12 + bh > sh - 2) y = ay - bh - 4;
    y = std::min(std::max(y, 2.0f), std::max(sh - bh - 2, 2.0f));
    return {x, y, bw, bh};
}

void draw_tooltip(gfx::Gfx& gfx, std::string_view text, float ax, float ay) {
    const std::vector<std::string> lines = gfx::wrap_text(gfx, text, gfx::FontKind::Small, 1, 180);
    float widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, gfx.measure_text(line, gfx::FontKind::Small, 1));
    const float bw = std::round(12 + widest);
    // Each line takes 12 and the padding 9 in total, so two lines make a box 33 high. These
    // numbers must agree with the text offsets below.
    const float bh = 12 * static_cast<float>(lines.size()) + 9;
    const gfx::Size screen = gfx.canvas().screen_size();
    const Rect rect = tooltip_rect(screen.w, screen.h, ax, ay, bw, bh);
    draw_panel(gfx.renderer(), rect, true, 0.95f);
    const gfx::TextStyle style{std::nullopt, kBodyText, gfx::FontKind::Small, 1};
    for (std::size_t k = 0; k < lines.size(); ++k)
        gfx.draw_text(lines[k], rect.x + 6, rect.y + 4 + 12 * static_cast<float>(k), style);
}

// Drops characters from the end until the measured width fits, adding no ellipsis. The result is a
// view into the given text, which must outlive it, and is empty when not even one character fits.
std::string_view fitted_prefix(gfx::Gfx& gfx, std::string_view text, gfx::FontKind font, float max_width) {
    // Character boundaries, so that only whole characters are dropped.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = text::decode(text, i);
        // A byte that doesn't decode counts as one character, so the loop moves on even through
        // malformed text.
        i += d ? d->len : 1;
        ends.push_back(i);
    }
    std::string_view cut = text;
    // The last entry of ends is the end of the current cut, so popping it exposes the boundary
    // before. For characters of 1, 2 and 1 bytes the ends are 1, 3 and 4, and the cut shrinks from
    // 4 to 3 to 1 to 0. The negated test makes a NaN limit end in an empty string.
    while (!cut.empty() && !(gfx.measure_text(cut, font, 1) <= max_width)) {
        ends.pop_back();
        cut = text.substr(0, ends.empty() ? 0 : ends.back());
    }
    return cut;
}

void draw_label_fitted(gfx::Gfx& gfx, float line_height, std::string_view text, Rect rect, gfx::Align align,
                       const gfx::TextStyle& style) {
    const std::string_view fitted = fitted_prefix(gfx, text, gfx::FontKind::Main, rect.w);
    const float fw = gfx.measure_text(fitted, gfx::FontKind::Main, 1);
    const float y = std::round((rect.h - line_height) * 0.5f + rect.y);
    // Half the spare width, at most 3 on each side: a label of 96 in a rectangle of 100 gets 2,
    // one of 50 gets 3.
    const float inset = std::min(std::max((rect.w - fw) * 0.5f, 0.0f), 3.0f);
    gfx.draw_text_aligned(fitted, rect.x + inset, y, rect.w - 2 * inset, align, style);
}

BackdropMoon backdrop_moon(float w, float h) {
    return {{w - 62, std::round(50 * h / 270)}, 20};
}

void draw_picture_or_backdrop(platform::Renderer& r, const platform::Texture* picture, float w, float h,
                              double time) {
    if (picture != nullptr)
        gfx::draw_texture_whole_cover(r, *picture, {0, 0, w, h}, platform::kWhite);
    else
        draw_backdrop(r, w, h, time);
}

void draw_backdrop(platform::Renderer& r, float w, float h, double time) {
    // The sky meets the ground on a whole row; both have the same colour there.
    const float horizon = std::floor(0.75f * h);
    gfx::draw_gradient_v(r, {0, 0, w, horizon}, rgb(5, 7, 26), rgb(42, 35, 80));
    gfx::draw_gradient_v(r, {0, horizon, w, h - horizon}, rgb(42, 35, 80), rgb(18, 14, 36));

    const auto u = gfx::hash_unit;
    // Each star's place, size and twinkle rate derive from its index, so the sky needs no stored
    // state; time changes only the alpha.
    for (std::uint32_t i = 0; i < 70; ++i) {
        const float size = i % 11 == 0 ? 2.0f : 1.0f;
        const float x = std::floor(w * u(3 * i));
        const float y = std::floor(u(3 * i + 1) * h * 0.6f);
        const double twinkle = std::sin((2.0 * u(3 * i + 2) + 0.8) * time + i);
        // The bracket swings between 0.1 and 1, so the twinkle weakens a star's own share of
        // brightness without cancelling it.
        const float alpha = 0.35f + u(7 * i) * 0.5f * (0.55f + 0.45f * static_cast<float>(twinkle));
        r.fill_rect({x, y, size, size}, {1, 0.95f, 0.85f, alpha});
    }

    // The ridge and haze measures are written for a height of 270 and scaled from there.
    const float sc = h / 270;
    const gfx::Point moon = backdrop_moon(w, h).centre;
    // The translucent discs overlap, so the glow builds up towards the moon's opaque disc.
    gfx::fill_circle(r, moon, 34, {1, 0.92f, 0.7f, 0.04f});
    gfx::fill_circle(r, moon, 26, {1, 0.92f, 0.7f, 0.07f});
    gfx::fill_circle(r, moon, 20, {1, 0.92f, 0.7f, 0.10f});
    gfx::fill_circle(r, moon, 15, rgb(246, 232, 192));
    gfx::fill_circle(r, {moon.x + 5, moon.y - 3}, 13, rgb(253, 243, 214, 0.5f));

    // A zero width would make the fmod below yield NaN.
    if (!(w > 0)) return;
    const gfx::RidgeDivisors divisors{9, 23, 57};
    // Painted from back to front, each ridge darker than the one it overlaps.
    gfx::draw_ridge(r, w, h, 11, 170 * sc, 60 * sc, rgb(44, 42, 88), divisors);
    gfx::draw_ridge(r, w, h, 23, 200 * sc, 50 * sc, rgb(27, 26, 60), divisors);
    gfx::draw_ridge(r, w, h, 37, 232 * sc, 36 * sc, rgb(14, 13, 34), divisors);

    // Whole units, so that the band steps on the canvas grid as it drifts.
    const float o = std::floor(static_cast<float>(std::fmod(6.0 * time, static_cast<double>(w))));
    const Color clear{0.7f, 0.72f, 0.9f, 0};
    const Color haze{0.7f, 0.72f, 0.9f, 0.08f};
    // Two copies one width apart keep the canvas covered as the band wraps: at width 480 and
    // offset 120 they span -360 to 120 and 120 to 600.
    for (const float x0 : {o, o - w}) {
        gfx::draw_gradient_v(r, {x0, 206 * sc, w, 18 * sc}, clear, haze);
        gfx::draw_gradient_v(r, {x0, 224 * sc, w, 14 * sc}, haze, clear);
    }
}

}  // namespace kestrel::game::ui
