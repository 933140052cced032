#pragma once

#include <string_view>

#include "kestrel/game/gfx/text.hpp"

// Small text utilities of the message and dialogue boxes.
namespace kestrel::game::ui {

// The text less as many characters from its end as it takes to fit the rectangle's width less twice the
// margin (measured at scale 1; no ellipsis), drawn in the font with the style's colours at the
// rectangle's x + margin and centred vertically on the font's line. Nothing when even one character is
// too wide.
void draw_text_truncated(gfx::Gfx& gfx, gfx::Rect rect, std::string_view text, const gfx::TextStyle& style,
                         gfx::FontKind font, float margin);

}  // namespace kestrel::game::ui
