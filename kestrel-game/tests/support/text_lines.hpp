#pragma once

// Every text a drawing left on the recording renderer as one short line, "x,y font colour text": the top
// left of its line box in canvas units, "S" for the small font or "M" for the body font (with the scale
// after it when above 1), the colour by its palette name or as "r,g,b,a" in 255ths, and a trailing " ~" when
// it came with the standard shadow (" ~a" for a shadow of another alpha). Golden lists of these lines pin
// down a panel's layout.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/screens/battle/drawers.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::test {

inline std::string colour_name(platform::Color c) {
    namespace p = game::battle_screen::palette;
    static const std::vector<std::pair<platform::Color, std::string>> kNames{
        {p::kBodyText, "body"},
        {p::kGold, "gold"},
        {p::kName, "name"},
        {p::kMuted, "muted"},
        {p::kGood, "good"},
        {p::kBad, "bad"},
        {p::kFooter, "footer"},
        {p::kExperience, "exp"},
        {game::battle_screen::side_color(battle::Side::Player), "player"},
        {game::battle_screen::side_color(battle::Side::Ally), "ally"}};
    const auto near = [](float a, float b) { return std::abs(a - b) < 1e-4f; };
    for (const auto& [known, name] : kNames)
        if (near(known.r, c.r) && near(known.g, c.g) && near(known.b, c.b)) {
            if (near(c.a, 1)) return name;
            return fmt::format("{}@{:.2f}", name, c.a);
        }
    return fmt::format("{},{},{},{:.2f}", std::lround(c.r * 255), std::lround(c.g * 255),
                       std::lround(c.b * 255), c.a);
}

inline std::vector<std::string> text_lines(RecordingGfx& r) {
    const std::vector<TextDraw> draws = r.renderer.all<TextDraw>();
    const float f = static_cast<float>(r.gfx.canvas().factor());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const TextDraw& d = draws[i];
        const bool small = d.pixel_size % static_cast<int>(12 * f) != 0;
        const game::gfx::FontKind font = small ? game::gfx::FontKind::Small : game::gfx::FontKind::Main;
        const float scale = static_cast<float>(d.pixel_size) / (game::gfx::font_base_size(font) * f);
        std::string shadow;
        // A shadow: the same text in black one scale step right and down, drawn just before.
        if (i > 0) {
            const TextDraw& s = draws[i - 1];
            if (s.text == d.text && s.pixel_size == d.pixel_size &&
                std::abs(s.baseline.x - d.baseline.x - scale) < 1e-3f &&
                std::abs(s.baseline.y - d.baseline.y - scale) < 1e-3f && s.color.r == 0 && s.color.g == 0 &&
                s.color.b == 0) {
                out.pop_back();
                shadow = std::abs(s.color.a - 0.7f) < 1e-4f ? " ~" : fmt::format(" ~{:.2f}", s.color.a);
            }
        }
        const float top = d.baseline.y - r.gfx.baseline(font) * scale;
        const std::string font_text =
            fmt::format("{}{}", small ? "S" : "M", scale > 1.5f ? fmt::format("{}", std::lround(scale)) : "");
        out.push_back(fmt::format("{:g},{:g} {} {} {}{}", d.baseline.x, top, font_text, colour_name(d.color),
                                  d.text, shadow));
    }
    return out;
}

}  // namespace kestrel::test
