#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/ui/textflow.hpp"

// The self-contained message box (the dialogue window's twin with its own pages and reveal) and small text
// utilities of the toolkit.
namespace kestrel::game::ui {

struct MessageBox {
    std::vector<Page> pages;  // never empty
    std::optional<std::string> speaker;
    std::optional<std::string> portrait;
    float area_w = 0;  // the drawing area when the box was built
    float area_h = 0;
    std::uint64_t page = 0;
    float shown = 0;
    bool finished = false;

    // The text wrapped plainly (not in the fewest lines) to the box's text width. An empty name gives no
    // name plate.
    [[nodiscard]] static MessageBox create(gfx::Gfx& gfx, std::optional<std::string_view> speaker,
                                           std::optional<std::string_view> portrait, std::string_view text);

    // The portrait in a framed panel, the dim box, never centred; the marker blinks while the page is fully
    // shown and the box is not finished.
    void draw(gfx::PictureContext& cx, double time) const;
    // Like a text flow's step without fast-forward; left Control held also speeds the reveal up.
    FlowStep update(Input& input, const platform::KeySet& keys, float dt, store::TextSpeed speed);

    [[nodiscard]] bool revealing() const;
};

// The longest prefix, in whole characters, no wider than `max_width` in the small font; no ellipsis.
[[nodiscard]] std::string truncate_text_to_width(gfx::Gfx& gfx, std::string_view text, float max_width);

// The text less as many characters from its end as it takes to fit the rectangle's width less twice the
// margin (measured at scale 1; no ellipsis), drawn in the font with the style's colours at the
// rectangle's x + margin and centred vertically on the font's line. Nothing when even one character is
// too wide.
void draw_text_truncated(gfx::Gfx& gfx, gfx::Rect rect, std::string_view text, const gfx::TextStyle& style,
                         gfx::FontKind font, float margin);

// Whether the list's last entries equal the suffix's, byte for byte and in order.
[[nodiscard]] bool strings_end_with(std::span<const std::string> list, std::span<const std::string> suffix);

}  // namespace kestrel::game::ui
