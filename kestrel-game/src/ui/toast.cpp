/*
 * Keeps short notices in a queue, oldest first, and draws them as a stack of centred boxes that
 * fade in and out. Each entry carries only its text and age; ageing removes the expired ones, and
 * opacity and position are worked out anew at every draw.
 */
#include "kestrel/game/ui/toast.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/ui/panel.hpp"

namespace kestrel::game::ui {

// The slope of 4 makes a fade last a quarter of a time unit: age 0.1 gives 0.4, and 0.1 into the
// closing fade gives 0.6. The clamp takes care of ages outside the lifetime.
float toast_opacity(float age) {
    float o = 1;
    if (age < kToastFade) {
        o = 4 * age;
    } else if (age > kToastLife - kToastFade) {
        o = 1 - 4 * (age - (kToastLife - kToastFade));
    }
    return gfx::unit_clamp(o);
}

void ToastQueue::push(std::string text) {
    log_->info(platform::log_target::kToast, fmt::format("toast: {}", text));
    // A full queue gives up its oldest entry, even if that one hasn't faded yet.
    if (entries_.size() >= kMaxToasts) entries_.pop_front();
    entries_.push_back({std::move(text), 0});
}

void ToastQueue::age(float dt) {
    for (ToastEntry& t : entries_)
        t.age += dt;
    std::erase_if(entries_, [](const ToastEntry& t) { return t.age >= kToastLife; });
}

void ToastQueue::draw(gfx::Gfx& gfx, float top, float left, float width) const {
    // A width of zero or less selects the whole canvas, and left is then ignored.
    const bool whole = width <= 0;
    const float band = whole ? gfx.canvas().screen_size().w : width;
    // Across the whole canvas the boxes keep well in from its edges; in a column they may fill it.
    const float wrap = band - (whole ? 60 : 20);
    float y = top;
    for (const ToastEntry& toast : entries_) {
        const float o = toast_opacity(toast.age);
        const std::vector<std::string> lines = gfx::wrap_text(gfx, toast.text, gfx::FontKind::Main, 1, wrap);
        std::vector<float> widths;
        float widest = 0;
        for (const std::string& line : lines) {
            widths.push_back(gfx.measure_text(line, gfx::FontKind::Main, 1));
            widest = std::max(widest, widths.back());
        }
        const float t = widest + 20;
        const float n = static_cast<float>(lines.size());
        // Centres the box in its band: a widest line of 80 makes a box of 100, which starts 50
        // into a band of 200.
        const Rect box{std::round((whole ? 0 : left) + (band - t) * 0.5f), y, std::round(t), 16 * n + 12};
        draw_panel(gfx.renderer(), box, false, 0.95f * o);
        const gfx::TextStyle style{std::nullopt, gfx::rgb(244, 241, 228, o), gfx::FontKind::Main, 1};
        for (std::size_t k = 0; k < lines.size(); ++k)
            gfx.draw_text(lines[k], box.x + std::round((box.w - widths[k]) * 0.5f),
                          y + 6 + 16 * static_cast<float>(k), style);
        // The box is 16 per line plus 12, so this leaves a gap of 4 before the next one.
        y += 16 * n + 16;
    }
}

}  // namespace kestrel::game::ui
