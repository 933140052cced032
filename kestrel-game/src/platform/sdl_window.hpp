#pragma once

#include <SDL.h>

#include "kestrel/platform/window.hpp"

namespace kestrel::platform::sdl {

// Our key for an SDL scancode; keys without a name of their own are Key::Other.
[[nodiscard]] Key key_of(SDL_Scancode code);

class SdlWindow final : public Window {
  public:
    // Takes the window.
    explicit SdlWindow(SDL_Window* window);
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() override;

    void begin_frame() override;
    const WindowInput& input() const override { return input_; }
    Size size() const override;
    bool fullscreen() const override;
    void set_fullscreen(bool on) override;
    float frame_time() const override { return frame_time_; }
    double clock() const override;
    std::expected<std::optional<std::string>, std::string> clipboard_text() const override;

    [[nodiscard]] SDL_Window* native() const { return window_; }
    // The least client size the window manager lets the user give the window; kept and given again when
    // the window is shown or resized.
    void set_minimum_size(int w, int h);
    // The least time from one frame's start to the next; begin_frame sleeps off the rest. 0: no pacing.
    void set_frame_pacing(double seconds) { min_frame_ = seconds; }

  private:
    void handle(const SDL_Event& event);
    void apply_minimum_size();

    SDL_Window* window_;
    WindowInput input_;
    Uint64 start_;
    Uint64 last_frame_ = 0;
    float frame_time_ = 0;
    double min_frame_ = 0;
    int min_w_ = 0;
    int min_h_ = 0;
};

}  // namespace kestrel::platform::sdl
