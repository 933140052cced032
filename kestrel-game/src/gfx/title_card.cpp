/*
 * Draws a banner across the screen's middle, with opacity and text offset computed afresh from
 * elapsed and duration. Drawing asks layout for the geometry and applies its alpha to every
 * colour, so band, edges and text fade together.
 */
#include "kestrel/game/gfx/title_card.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/game/gfx/draw.hpp"

namespace kestrel::game::gfx {
namespace {

// The subtitle's line box from the band's top: its glyphs end 4 units above the lower edge line, which a
// line box 40 units down would run into.
constexpr float kSubtitleTop = 36;

}  // namespace

TitleCardLayout TitleCard::layout(Gfx& gfx, float width, float height) const {
    const float rest = duration - elapsed;
    const float in = std::min(elapsed / kTitleCardFadeIn, 1.0f);
    // Cubic easing: halfway through the fade-in the offset is 0.125 of the full slide. Title and
    // subtitle get opposite signs, so they close in from opposite sides.
    const float slide = std::pow(1 - in, 3.0f) * kTitleCardSlide;
    TitleCardLayout out;
    // The smallest ramp wins, so a card too short for both fades never becomes fully opaque.
    // Negative remaining time clamps to 0.
    out.alpha = std::min({1.0f, std::max(0.0f, rest / kTitleCardFadeOut), in});
    out.band_h = subtitle ? 52.0f : 40.0f;
    out.band_y = std::round((height - out.band_h) / 2);
    out.title_x = std::round((width - gfx.measure_text(text, FontKind::Main, 2)) / 2) + slide;
    if (subtitle)
        out.subtitle_x = std::round((width - gfx.measure_text(*subtitle, FontKind::Main, 1)) / 2) - slide;
    return out;
}

void TitleCard::draw(Gfx& gfx) const {
    if (elapsed >= duration) return;
    const Size area = gfx.canvas().screen_size();
    const TitleCardLayout l = layout(gfx, area.w, area.h);
    const float a = l.alpha;
    platform::Renderer& r = gfx.renderer();
    const Color dark{0.02f, 0.03f, 0.1f, 0.85f * a};
    const Color light{0.08f, 0.12f, 0.35f, 0.85f * a};
    // Two mirrored halves put the light colour at the centre and the dark one at both sides.
    draw_gradient_h(r, {0, l.band_y, area.w / 2, l.band_h}, dark, light);
    draw_gradient_h(r, {area.w / 2, l.band_y, area.w / 2, l.band_h}, light, dark);
    const Color edge = rgb(245, 208, 106, a);
    r.fill_rect({0, l.band_y, area.w, 1}, edge);
    r.fill_rect({0, l.band_y + l.band_h - 1, area.w, 1}, edge);
    gfx.draw_text(text, l.title_x, l.band_y + 4,
                  {Color{0, 0, 0, a}, rgb(244, 241, 228, a), FontKind::Main, 2});
    if (subtitle)
        gfx.draw_text(*subtitle, l.subtitle_x, l.band_y + kSubtitleTop,
                      {std::nullopt, rgb(245, 208, 106, a), FontKind::Main, 1});
}

}  // namespace kestrel::game::gfx
