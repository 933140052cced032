/*
 * Gives the game a drawing surface of its own size, rendered into an offscreen target a whole
 * number of times larger and then copied to the window. The window size picks the factor, the
 * factor sizes the target and the camera scale, and window and factor together place the picture.
 * Drawing needs bind first and present last. Methods that swap the target refresh camera and
 * destination afterwards, so that factor_, target_, camera_ and dest_ stay in step.
 */
#include "kestrel/game/gfx/canvas.hpp"
#include "kestrel/util/saturate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

namespace kestrel::game::gfx {
namespace {

constexpr float kMaxTargetSide = 4096;

// Float to unsigned without the undefined cases: NaN and negatives give 0, values past the range its top.
std::uint32_t to_unsigned(float v) {
    return util::sat_from_float<std::uint32_t>(v);
}

}  // namespace

// The largest whole factor at which the canvas still fits the window, but at least 1. A 480x270
// canvas in a 1000x600 window has the ratios 2.08 and 2.22 and gets 2.
std::uint32_t oversampling_factor(Size virtual_size, Size window) {
    // fmin takes the other ratio when one is not a number.
    const float r = std::floor(std::fmin(window.w / virtual_size.w, window.h / virtual_size.h));
    // The negated test also catches NaN. A zero canvas side can make the ratio infinite.
    if (!(r >= 1) || std::isinf(r)) return 1;
    // Keeps the longer target side within 4096: a side of 480 allows at most 8. A canvas already
    // longer than that still gets 1.
    const float cap = std::fmax(std::floor(kMaxTargetSide / std::fmax(virtual_size.w, virtual_size.h)), 1.0f);
    return std::max(to_unsigned(std::fmin(r, cap)), 1u);
}

// A window smaller than the canvas (one the window manager let shrink past the minimum) still shows it at
// one window pixel a canvas pixel, centred and cut at the edges: a shrunk picture blurs the pixel text past
// reading.
Rect destination_rect(Size virtual_size, Size window, std::uint32_t factor) {
    const float f = static_cast<float>(factor);
    float k = std::fmin(window.w / (f * virtual_size.w), window.h / (f * virtual_size.h));
    // From here k is 0 or 1: a window with a zero or negative side empties the rectangle, and
    // otherwise the target is shown unscaled. At factor 2, 480x270 in a 1000x600 window gives
    // 960x540 at (20, 30).
    if (!(k > 0)) k = 0;
    if (k > 0) k = 1;
    Rect dest;
    dest.w = f * virtual_size.w * k;
    dest.h = f * virtual_size.h * k;
    dest.x = std::floor((window.w - dest.w) * 0.5f);
    dest.y = std::floor((window.h - dest.h) * 0.5f);
    return dest;
}

std::expected<Canvas, std::string> Canvas::create(platform::Renderer& renderer, platform::Log& log,
                                                  Size window, float width, float height) {
    Canvas canvas(renderer, log);
    canvas.size_ = {width, height};
    canvas.window_ = window;
    canvas.factor_ = oversampling_factor(canvas.size_, window);
    auto target = canvas.make_target(canvas.size_, canvas.factor_);
    if (!target) return std::unexpected(std::move(target.error()));
    canvas.target_ = std::move(*target);
    renderer.retain_frames(canvas.target_.get());
    canvas.update_camera();
    // Reads the target's width and sets its filter, so the target must already be stored.
    canvas.update_dest();
    return canvas;
}

std::expected<std::unique_ptr<platform::RenderTarget>, std::string> Canvas::make_target(
    Size size, std::uint32_t factor) {
    // The product of two 32-bit values fits 64 bits, so the check below sees the true size and not
    // a wrapped one.
    const std::uint64_t w = std::uint64_t{to_unsigned(size.w)} * factor;
    const std::uint64_t h = std::uint64_t{to_unsigned(size.h)} * factor;
    if (w > std::numeric_limits<std::uint32_t>::max() || h > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(fmt::format("canvas target of {}x{} pixels is too large", w, h));
    return renderer_->create_target(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
}

void Canvas::set_size(float width, float height) {
    if (width == size_.w && height == size_.h) return;
    const Size size{width, height};
    const std::uint32_t factor = oversampling_factor(size, window_);
    auto target = make_target(size, factor);
    if (!target) {
        // The canvas keeps its old size and target: drawing goes on, only at the old size.
        log_->error(platform::log_target::kGfx,
                    fmt::format("cannot resize the canvas to {}x{}: {}", width, height, target.error()));
        return;
    }
    // Must be asked before target_ is replaced: afterwards the comparison would be with the new
    // target, and the renderer would stay on the old one.
    const bool bound = renderer_->target() == target_.get();
    size_ = size;
    factor_ = factor;
    target_ = std::move(*target);
    renderer_->retain_frames(target_.get());
    view_.reset();
    update_camera();
    update_dest();
    if (bound) bind();
}

void Canvas::sync_window(Size window) {
    if (window.w == window_.w && window.h == window_.h) return;
    // Stored before the remake is tried, so that a failure still recentres the picture, at the old
    // factor.
    window_ = window;
    const std::uint32_t factor = oversampling_factor(size_, window_);
    if (factor != factor_) {
        auto target = make_target(size_, factor);
        if (target) {
            const bool bound = renderer_->target() == target_.get();
            target_ = std::move(*target);
            renderer_->retain_frames(target_.get());
            factor_ = factor;
            update_camera();
            if (bound) bind();
        } else {
            log_->error(platform::log_target::kGfx,
                        fmt::format("cannot remake the canvas at factor {}: {}", factor, target.error()));
        }
    }
    // Needed even when the factor stays the same, since the centring depends on the window.
    update_dest();
}

void Canvas::set_view(std::optional<Rect> view) {
    view_ = view;
    update_camera();
    // While another target is bound its camera is left alone, and the new one takes effect at the
    // next bind.
    if (renderer_->target() == target_.get()) renderer_->set_camera(camera_);
}

void Canvas::update_camera() {
    camera_.scale = static_cast<float>(factor_);
    camera_.offset = view_ ? Point{view_->x, view_->y} : Point{};
}

void Canvas::update_dest() {
    dest_ = destination_rect(size_, window_, factor_);
    // A picture shown at full target size needs no smoothing and keeps hard pixel edges.
    target_->set_filter(dest_.w >= static_cast<float>(target_->width()) ? platform::Filter::Nearest
                                                                        : platform::Filter::Linear);
}

void Canvas::bind() {
    renderer_->set_target(target_.get());
    renderer_->set_camera(camera_);
}

void Canvas::present(Color clear) {
    // dest_ is in window pixels, so the canvas camera has to go before the copy. The canvas is no
    // longer bound afterwards.
    renderer_->set_target(nullptr);
    renderer_->set_camera({});
    renderer_->clear(clear);
    renderer_->draw_texture(*target_, dest_, std::nullopt, platform::Flip::None, platform::kWhite);
}

Size Canvas::screen_size() const {
    return view_ ? Size{view_->w, view_->h} : size_;
}

// Undoes the placement of destination_rect. With the picture at (20, 30) and 960x540 large, window
// point (500, 300) becomes (240, 135) on a 480x270 canvas. Points beside the picture give
// coordinates outside the canvas, and an empty picture gives the origin.
Point Canvas::window_to_canvas(Point p) const {
    if (!(dest_.w > 0) || !(dest_.h > 0)) return {};
    return {size_.w * (p.x - dest_.x) / dest_.w, size_.h * (p.y - dest_.y) / dest_.h};
}

std::expected<platform::Image, std::string> Canvas::read_back() {
    return renderer_->read_pixels(target_.get());
}

}  // namespace kestrel::game::gfx
