#pragma once

#include <expected>
#include <memory>
#include <string>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/platform.hpp"

namespace kestrel::platform {

// The SDL platform: SDL's video, events and audio, one window with an accelerated renderer (software when no
// accelerated one can be made), SDL_mixer for sound, and the disk loader. One may be open at a time.
class SdlPlatform {
  public:
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;
    ~SdlPlatform();

    // Opens the window. A missing audio device is not an error: the output then refuses to make sounds and
    // the reason is logged.
    [[nodiscard]] static std::expected<std::unique_ptr<SdlPlatform>, std::string> open(
        const WindowConfig& config, Log& log);

    [[nodiscard]] Platform platform();

    struct Parts;

  private:
    explicit SdlPlatform(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// SDL's software renderer over a memory surface of the given size: no window, no display. The surface is the
// default target.
[[nodiscard]] std::expected<std::unique_ptr<Renderer>, std::string> make_surface_renderer(
    std::uint32_t width, std::uint32_t height);

}  // namespace kestrel::platform
