#pragma once

// Which part of the battle map the screen shows. Positions are canvas pixels; the map's cell (cx, cy) is at
// view.x + cx x cell_size - round(scroll.x) + shake.x. The camera glides toward a target, keeps cells in
// view with a margin, and shakes without ever uncovering the outside of a map larger than the view.

#include <cstdint>

#include "kestrel/map/pos.hpp"
#include "kestrel/platform/geometry.hpp"

namespace kestrel::game::battle_screen {

class BattleCamera {
  public:
    // A camera over a map of `cells` with the scroll at the clamped origin.
    [[nodiscard]] static BattleCamera create(platform::Rect view, std::int32_t map_width,
                                             std::int32_t map_height, float cell_size = 16);

    [[nodiscard]] std::uint8_t mode() const { return mode_; }  // 0 still, 1 gliding toward `target`
    [[nodiscard]] platform::Point target() const { return target_; }
    [[nodiscard]] platform::Rect view() const { return view_; }
    [[nodiscard]] platform::Size map_size() const { return map_size_; }  // pixels
    [[nodiscard]] float cell_size() const { return cell_size_; }
    // The map pixel at the view's top-left; negative while the map is centred.
    [[nodiscard]] platform::Point scroll() const { return scroll_; }
    [[nodiscard]] platform::Point shake() const { return shake_; }

    // The allowed scroll nearest to (x, y): a map no larger than the view is centred on that axis.
    [[nodiscard]] platform::Point clamp(float x, float y) const;
    // The clamped scroll that centres the cell.
    [[nodiscard]] platform::Point centring(map::Pos cell) const;
    // Puts the scroll at once where it centres the cell, ending any glide.
    void centre_now(map::Pos cell);
    // Glides so that the cell is centred.
    void focus_cell(map::Pos cell);
    // Glides only as far as needed to keep the cell in view with `margin` cells around it.
    void follow(map::Pos cell, float margin);
    // The player's pan: the clamped scroll nearest to `wanted`; a glide toward somewhere else ends when
    // the scroll moves.
    void pan_to(platform::Point wanted);
    // The scroll put exactly here, as it is, the glide left as it was.
    void set_scroll(platform::Point scroll) { scroll_ = scroll; }
    // Ends any glide where the scroll is.
    void stop() { mode_ = 0; }
    // One frame of the glide; `dt` is real time, not scaled by the battle speed.
    void glide(float dt);
    // The shake offset for the seconds of shake left.
    void shake_for(float seconds_left);
    // The offset, kept so that a map larger than the view never shows its outside.
    void set_shake(float dx, float dy);
    // Whether the whole cell lies inside the view at the current scroll taken to whole pixels.
    [[nodiscard]] bool cell_in_view(map::Pos cell) const;
    // The canvas position of a cell's top-left corner, shake included.
    [[nodiscard]] platform::Point cell_origin(map::Pos cell) const;

  private:
    std::uint8_t mode_ = 0;
    platform::Point target_;
    platform::Rect view_;
    platform::Size map_size_;
    float cell_size_ = 16;
    platform::Point scroll_;
    platform::Point shake_;
};

// Margins, in cells.
inline constexpr float kFollowAnimMargin = 2.5f;
inline constexpr float kFollowAiMargin = 3;
inline constexpr float kFollowCandidateMargin = 2;

}  // namespace kestrel::game::battle_screen
