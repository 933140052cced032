#include <SDL.h>

#include <algorithm>

#include <fmt/core.h>

#include "kestrel/platform/sdl.hpp"
#include "sdl_audio.hpp"
#include "sdl_renderer.hpp"
#include "sdl_window.hpp"

namespace kestrel::platform {

using sdl::SdlAudio;
using sdl::SdlRenderer;
using sdl::SdlWindow;

namespace {

constexpr std::uint32_t kMaxWindowSide = 16384;

// SDL's video and event subsystems, held for the platform's life.
struct SdlVideo {
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo() { SDL_Quit(); }
};

void set_icon(SDL_Window* window, const std::vector<Image>& icons) {
    const Image* largest = nullptr;
    for (const Image& icon : icons) {
        if (icon.width == 0 || icon.height == 0 || icon.width > 1024 || icon.height > 1024) continue;
        if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) continue;
        if (largest == nullptr ||
            std::uint64_t{icon.width} * icon.height > std::uint64_t{largest->width} * largest->height)
            largest = &icon;
    }
    if (largest == nullptr) return;
    // SDL only reads the pixels while it copies them into the window's icon.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(largest->rgba.data()), static_cast<int>(largest->width),
        static_cast<int>(largest->height), 32, static_cast<int>(largest->width * 4), SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace

struct SdlPlatform::Parts {
    Log& log;
    // Declared in the order of creation, so that they go in the reverse order.
    std::unique_ptr<SdlVideo> video;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<SdlAudio> audio;
    std::unique_ptr<FileLoader> files;
};

SdlPlatform::SdlPlatform(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SdlPlatform::~SdlPlatform() = default;

std::expected<std::unique_ptr<SdlPlatform>, std::string> SdlPlatform::open(const WindowConfig& config,
                                                                           Log& log) {
    if (config.width == 0 || config.height == 0 || config.width > kMaxWindowSide ||
        config.height > kMaxWindowSide)
        return std::unexpected(
            fmt::format("cannot open a window of {}x{} pixels", config.width, config.height));
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::unexpected(fmt::format("cannot start the video: {}", SDL_GetError()));
    auto parts =
        std::make_unique<Parts>(Parts{log, std::make_unique<SdlVideo>(), nullptr, nullptr, nullptr, nullptr});

    Uint32 flags = 0;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(config.width), static_cast<int>(config.height), flags);
    if (window == nullptr) return std::unexpected(fmt::format("cannot open the window: {}", SDL_GetError()));
    parts->window = std::make_unique<SdlWindow>(window);
    if (config.min_width > 0 && config.min_height > 0)
        parts->window->set_minimum_size(static_cast<int>(config.min_width),
                                        static_cast<int>(config.min_height));
    set_icon(window, config.icons);
    if (config.vsync) {
        // Where presenting does not wait for the display (no vertical sync on the system, or the software
        // renderer), frames are held to a little under the display's rate, so the loop never spins.
        SDL_DisplayMode mode;
        int refresh = 60;
        if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &mode) == 0 &&
            mode.refresh_rate > 0)
            refresh = mode.refresh_rate;
        parts->window->set_frame_pacing(0.9 / refresh);
    }

    const Uint32 vsync = config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
    if (renderer == nullptr) {
        log.warning(
            log_target::kPlatform,
            fmt::format("accelerated renderer unavailable, using the software renderer: {}", SDL_GetError()));
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE | vsync);
    }
    if (renderer == nullptr)
        return std::unexpected(fmt::format("cannot make a renderer: {}", SDL_GetError()));
    parts->renderer = std::make_unique<SdlRenderer>(renderer, nullptr);

    parts->audio = std::make_unique<SdlAudio>();
    if (parts->audio->unavailable())
        log.warning(log_target::kPlatform,
                    fmt::format("audio unavailable: {}", *parts->audio->unavailable()));
    parts->files = make_disk_loader();
    return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(parts)));
}

Platform SdlPlatform::platform() {
    return {*parts_->window, *parts_->renderer, *parts_->files, *parts_->audio, parts_->log};
}

std::expected<std::unique_ptr<Renderer>, std::string> make_surface_renderer(std::uint32_t width,
                                                                            std::uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxWindowSide || height > kMaxWindowSide)
        return std::unexpected(fmt::format("cannot make a surface of {}x{} pixels", width, height));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return std::unexpected(fmt::format("cannot make a surface: {}", SDL_GetError()));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        std::string error = SDL_GetError();
        SDL_FreeSurface(surface);
        return std::unexpected(fmt::format("cannot make a software renderer: {}", error));
    }
    return std::make_unique<SdlRenderer>(renderer, surface);
}

}  // namespace kestrel::platform
