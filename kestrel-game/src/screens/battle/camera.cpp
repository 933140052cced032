/*
 * Keeps the scroll that decides which part of the battle map fills the view, and turns cells into
 * canvas positions with it. centre_now and pan_to write the scroll at once; focus_cell and follow
 * only store a target and set mode_ to 1, and glide then moves the scroll there over several
 * calls. Requested positions go through clamp, which keeps the view on the map. The shake is
 * stored apart and enters only in cell_origin.
 */
#include "kestrel/game/screens/battle/camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/util/saturate.hpp"

namespace kestrel::game::battle_screen {

namespace {

float clamp_axis(float asked, float view, float map) {
    // A map smaller than the view ignores the asked scroll and is centred: view 640 and map 480
    // give -80. Returning here also keeps the upper bound below from going negative, which
    // std::clamp does not allow.
    if (view >= map) return -std::floor((view - map) / 2);
    return std::clamp(asked, 0.0f, map - view);
}

// The new scroll on one axis that shows the cell's span [lo, lo + c) with the margin.
float follow_axis(float base, float lo, float c, float view, float margin_cells) {
    // The cap at half the free space keeps the two tests below from pulling in opposite
    // directions. With c 48 and view 100, a margin of 2 cells shrinks from 96 to 26.
    const float margin = std::min(margin_cells * c, std::max((view - c) / 2, 0.0f));
    if (base > lo - margin) return lo - margin;
    if (lo + c + margin > base + view) return lo + c + margin - view;
    return base;
}

// The allowed shake on one axis: never past the map's edges when the map covers the view.
float shake_axis(float d, float view_pos, float view_len, float scroll, float map_len) {
    const float edge = view_pos - std::round(scroll);  // the map's first pixel on the canvas
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();
    // With a view of 640 at 0, a map of 960 and scroll 0, l is -320 and hi is 0, so a shake of 4
    // becomes 0 while -4 passes.
    if (const float l = view_pos + view_len - (edge + map_len); l <= 0) lo = l;
    if (view_pos >= edge) hi = view_pos - edge;
    return std::clamp(d, lo, std::max(lo, hi));
}

}  // namespace

BattleCamera BattleCamera::create(platform::Rect view, std::int32_t map_width, std::int32_t map_height,
                                  float cell_size) {
    BattleCamera c;
    c.view_ = view;
    c.cell_size_ = cell_size;
    c.map_size_ = {static_cast<float>(map_width) * cell_size, static_cast<float>(map_height) * cell_size};
    c.scroll_ = c.clamp(0, 0);
    c.target_ = c.scroll_;
    return c;
}

platform::Point BattleCamera::clamp(float x, float y) const {
    return {clamp_axis(x, view_.w, map_size_.w), clamp_axis(y, view_.h, map_size_.h)};
}

platform::Point BattleCamera::centring(map::Pos cell) const {
    const float c = cell_size_;
    return clamp(static_cast<float>(cell.x) * c + c / 2 - view_.w / 2,
                 static_cast<float>(cell.y) * c + c / 2 - view_.h / 2);
}

void BattleCamera::centre_now(map::Pos cell) {
    scroll_ = centring(cell);
    target_ = scroll_;
    mode_ = 0;
}

void BattleCamera::focus_cell(map::Pos cell) {
    target_ = centring(cell);
    mode_ = 1;
}

void BattleCamera::follow(map::Pos cell, float margin) {
    // While a glide runs its target is the base, so quick cursor steps add up instead of starting
    // from a half-moved view.
    const platform::Point base = mode_ == 1 ? target_ : scroll_;
    const float c = cell_size_;
    const platform::Point next =
        clamp(follow_axis(base.x, static_cast<float>(cell.x) * c, c, view_.w, margin),
              follow_axis(base.y, static_cast<float>(cell.y) * c, c, view_.h, margin));
    if (std::hypot(next.x - base.x, next.y - base.y) > 0.25f) {
        target_ = next;
        mode_ = 1;
    }
}

void BattleCamera::glide(float dt) {
    if (mode_ != 1) return;
    // Each call covers a share of the distance left: dt 0.05 covers half, and 0.1 or more lands on
    // the target.
    const float k = std::min(1.0f, std::max(0.0f, 10 * dt));
    scroll_.x += (target_.x - scroll_.x) * k;
    scroll_.y += (target_.y - scroll_.y) * k;
    if (std::hypot(target_.x - scroll_.x, target_.y - scroll_.y) < 0.5f) {
        scroll_ = target_;
        mode_ = 0;
    }
}

void BattleCamera::shake_for(float v) {
    if (!(v > 0)) {
        set_shake(0, 0);
        return;
    }
    const float w = std::round(12 * v);
    // k rises by one for each 0.03 that v falls, which flips dx every step and dy every second
    // step. For v above 0.25 k can be negative, so the test is against 0 and not 1.
    const std::int64_t k = util::sat_from_float<std::int64_t>((0.25f - v) / 0.03f);
    const float dx = k % 2 != 0 ? -w : w;
    const float dy = std::round(k % 4 < 2 ? w * -0.5f : w * 0.5f);
    set_shake(dx, dy);
}

void BattleCamera::set_shake(float dx, float dy) {
    shake_ = {shake_axis(dx, view_.x, view_.w, scroll_.x, map_size_.w),
              shake_axis(dy, view_.y, view_.h, scroll_.y, map_size_.h)};
}

bool BattleCamera::cell_in_view(map::Pos cell) const {
    const platform::Point o{view_.x + static_cast<float>(cell.x) * cell_size_ - std::round(scroll_.x),
                            view_.y + static_cast<float>(cell.y) * cell_size_ - std::round(scroll_.y)};
    return o.x >= view_.x && o.y >= view_.y && o.x + cell_size_ <= view_.x + view_.w &&
           o.y + cell_size_ <= view_.y + view_.h;
}

void BattleCamera::pan_to(platform::Point wanted) {
    const platform::Point next = clamp(wanted.x, wanted.y);
    // A pan held back by the map's edge changes nothing and leaves a running glide alone.
    if (next == scroll_) return;
    scroll_ = next;
    mode_ = 0;
}

platform::Point BattleCamera::cell_origin(map::Pos cell) const {
    return {view_.x + static_cast<float>(cell.x) * cell_size_ - std::round(scroll_.x) + shake_.x,
            view_.y + static_cast<float>(cell.y) * cell_size_ - std::round(scroll_.y) + shake_.y};
}

}  // namespace kestrel::game::battle_screen
