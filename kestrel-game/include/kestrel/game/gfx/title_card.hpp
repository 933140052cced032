#pragma once

// The band that announces a chapter or a scene across the middle of the screen: a dark blue band with gold
// edges, a large title and an optional gold subtitle that slide and fade in, then fade out at the end of the
// card's time. The owner keeps the card and advances `elapsed`.

#include <optional>
#include <string>

#include "kestrel/game/gfx/text.hpp"

namespace kestrel::game::gfx {

// Seconds of the fade in and of the fade out, and how far the texts slide in from.
inline constexpr float kTitleCardFadeIn = 0.35f;
inline constexpr float kTitleCardFadeOut = 0.4f;
inline constexpr float kTitleCardSlide = 40;

// Where and how strongly a card is drawn at one moment, in a drawing area of the given size.
struct TitleCardLayout {
    float alpha = 0;
    float band_y = 0;
    float band_h = 0;
    float title_x = 0;
    float subtitle_x = 0;  // meaningful only with a subtitle
};

struct TitleCard {
    std::string text;
    std::optional<std::string> subtitle;
    float elapsed = 0;  // seconds since the card appeared
    float duration = 0;

    [[nodiscard]] TitleCardLayout layout(Gfx& gfx, float width, float height) const;
    // Nothing once `elapsed` has reached `duration`.
    void draw(Gfx& gfx) const;
};

}  // namespace kestrel::game::gfx
