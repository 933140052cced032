#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "kestrel/game/gfx/text.hpp"
#include "kestrel/platform/log.hpp"

// Short messages centred at the top of the screen that fade in, stay a moment and fade out.
namespace kestrel::game::ui {

struct ToastEntry {
    std::string text;
    float age = 0;  // seconds since it was pushed

    bool operator==(const ToastEntry&) const = default;
};

inline constexpr float kToastLife = 2.9f;
inline constexpr float kToastFade = 0.25f;
inline constexpr std::size_t kMaxToasts = 3;
// Where the first toast's box starts when the screen keeps nothing at the top.
inline constexpr float kToastTop = 6;

// At most three toasts, oldest first. Every toast pushed is also logged ("toast: {}").
class ToastQueue {
  public:
    explicit ToastQueue(platform::Log& log) : log_(&log) {}

    void push(std::string text);
    // Every toast grows older by dt; those that reached their life are dropped.
    void age(float dt);
    // Over everything else: stacked downward from y = `top`, each in a bright panel centred in the canvas
    // columns from `left`, `width` wide (the whole width when `width` is 0) and wrapped to them.
    void draw(gfx::Gfx& gfx, float top = kToastTop, float left = 0, float width = 0) const;

    [[nodiscard]] const std::deque<ToastEntry>& entries() const { return entries_; }

  private:
    platform::Log* log_;
    std::deque<ToastEntry> entries_;
};

// 4 x age while fading in, 1 - 4 x (age - 2.65) while fading out, clamped to [0, 1].
[[nodiscard]] float toast_opacity(float age);

inline void push_toast(ToastQueue& queue, std::string text) {
    queue.push(std::move(text));
}
inline void push_toast_str(ToastQueue& queue, std::string_view text) {
    queue.push(std::string(text));
}

}  // namespace kestrel::game::ui
