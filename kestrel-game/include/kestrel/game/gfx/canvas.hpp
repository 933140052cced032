#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::game::gfx {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

// The whole-number oversampling factor of a virtual size shown in a window: the largest magnification that
// fits, at least 1, with the target's longer side kept within 4096 pixels.
[[nodiscard]] std::uint32_t oversampling_factor(Size virtual_size, Size window);

// Where a target of virtual size x factor is shown in the window: centred, at its own size when it fits,
// shrunk with its proportions kept when the window is smaller.
[[nodiscard]] Rect destination_rect(Size virtual_size, Size window, std::uint32_t factor);

// The virtual screen everything is drawn into: a render target of the virtual size times the factor, a camera
// that maps canvas units onto it, and the rectangle of the window it is shown in. Canvas units have the
// origin at the top left and y downward. Main thread only.
class Canvas {
  public:
    // Makes the target for the current window size.
    [[nodiscard]] static std::expected<Canvas, std::string> create(platform::Renderer& renderer,
                                                                   platform::Log& log, Size window,
                                                                   float width, float height);

    // A new virtual size: a new target, the view cleared. The same size changes nothing.
    void set_size(float width, float height);
    // Follows the window size; the target is made again only when the factor changes.
    void sync_window(Size window);
    // Shifts drawing so that canvas (0, 0) lands at the view's origin; neither scales nor clips.
    void set_view(std::optional<Rect> view);

    // Makes the target and the camera current; screens then draw in canvas units.
    void bind();
    // Draws the target into the window's frame at `dest` over the clear colour of the bars. The caller then
    // shows the frame with Renderer::present.
    void present(Color clear);

    // The view's size while a view is set, else the virtual size.
    [[nodiscard]] Size screen_size() const;
    // A window point in canvas units; points over the bars fall outside the canvas. (0, 0) while nothing is
    // shown.
    [[nodiscard]] Point window_to_canvas(Point p) const;

    // The target's pixels, for tests and screenshots.
    [[nodiscard]] std::expected<platform::Image, std::string> read_back();

    [[nodiscard]] Rect dest() const { return dest_; }
    [[nodiscard]] Size size() const { return size_; }
    [[nodiscard]] Size window() const { return window_; }
    [[nodiscard]] std::uint32_t factor() const { return factor_; }
    [[nodiscard]] std::optional<Rect> view() const { return view_; }
    [[nodiscard]] platform::Camera camera() const { return camera_; }
    [[nodiscard]] const platform::RenderTarget& target() const { return *target_; }

  private:
    Canvas(platform::Renderer& renderer, platform::Log& log) : renderer_(&renderer), log_(&log) {}
    [[nodiscard]] std::expected<std::unique_ptr<platform::RenderTarget>, std::string> make_target(
        Size size, std::uint32_t factor);
    void update_camera();
    void update_dest();

    platform::Renderer* renderer_;
    platform::Log* log_;
    Rect dest_;
    Size size_;
    Size window_;
    std::unique_ptr<platform::RenderTarget> target_;
    platform::Camera camera_;
    std::uint32_t factor_ = 1;
    std::optional<Rect> view_;
};

}  // namespace kestrel::game::gfx
