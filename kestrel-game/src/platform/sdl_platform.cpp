#include <SDL.h>
#ifdef _WIN32
#include <SDL_syswm.h>
#include <windows.h>
#endif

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

#ifdef _WIN32
// The icon of the image closest to a side of `want` pixels, drawn as it is: Windows would otherwise shrink
// the largest image into the title bar and the task switcher, and the small images are drawn for their size.
HICON system_icon(const std::vector<Image>& icons, int want) {
    const Image* best = nullptr;
    for (const Image& icon : icons) {
        if (icon.width == 0 || icon.width != icon.height || icon.width > 256) continue;
        if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) continue;
        const auto distance = [want](const Image& i) { return std::abs(static_cast<int>(i.width) - want); };
        if (best == nullptr || distance(icon) < distance(*best)) best = &icon;
    }
    if (best == nullptr) return nullptr;
    const int side = static_cast<int>(best->width);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = side;
    header.bV5Height = -side;  // rows top to bottom, as the images keep them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color =
        ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (color == nullptr) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < best->rgba.size(); i += 4) {
        out[i] = best->rgba[i + 2];
        out[i + 1] = best->rgba[i + 1];
        out[i + 2] = best->rgba[i];
        out[i + 3] = best->rgba[i + 3];
    }
    HBITMAP mask = ::CreateBitmap(side, side, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return icon;
}

// The window keeps the icons for its life; they are made once, for the one game window.
void set_system_icons(SDL_Window* window, const std::vector<Image>& icons) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_WINDOWS) return;
    HWND hwnd = wm.info.win.window;
    if (HICON small = system_icon(icons, ::GetSystemMetrics(SM_CXSMICON)))
        ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (HICON big = system_icon(icons, ::GetSystemMetrics(SM_CXICON)))
        ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
}
#else
// SDL hands the largest image to the window manager, which scales it for each place it shows the icon.
void set_system_icons(SDL_Window*, const std::vector<Image>&) {}
#endif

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
    set_system_icons(window, icons);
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

    // A software renderer's frames reach the window through its surface. Left to itself SDL may put a
    // texture of a GPU renderer behind that surface, which where there is no GPU is one more software
    // rasteriser redrawing the whole window every frame; the plain surface copies only the pixels.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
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
