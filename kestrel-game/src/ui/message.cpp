#include "kestrel/game/ui/message.hpp"

#include <algorithm>

#include "kestrel/text/utf8.hpp"

namespace kestrel::game::ui {

void draw_text_truncated(gfx::Gfx& gfx, gfx::Rect rect, std::string_view text, const gfx::TextStyle& style,
                         gfx::FontKind font, float margin) {
    const float room = rect.w - 2 * margin;
    std::size_t chars = text::count_chars(text);
    std::string_view cut = text;
    while (!cut.empty() && !(gfx.measure_text(cut, font, 1) <= room)) {
        --chars;
        cut = text.substr(0, text::byte_offset_of_char(text, chars));
    }
    if (cut.empty()) return;
    gfx::TextStyle drawn = style;
    drawn.font = font;
    drawn.scale = 1;
    const float top = rect.y + std::max(0.0f, (rect.h - gfx::font_line_height(font)) / 2);
    gfx.draw_text(cut, rect.x + margin, top, drawn);
}

}  // namespace kestrel::game::ui
