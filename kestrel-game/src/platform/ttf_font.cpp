#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <vector>

#include "glyph_font.hpp"
#include "kestrel/platform/font.hpp"

namespace kestrel::platform {
namespace sdl {
namespace {

// The size a font is opened at to check its bytes.
constexpr int kProbeSize = 12;

// SDL_ttf counts its users; each font holds one.
struct TtfLibrary {
    TtfLibrary() = default;
    TtfLibrary(const TtfLibrary&) = delete;
    TtfLibrary& operator=(const TtfLibrary&) = delete;
    ~TtfLibrary() { TTF_Quit(); }
};

TTF_Font* open_at(const std::vector<std::uint8_t>& bytes, int pixel_size) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return nullptr;
    TTF_Font* font = TTF_OpenFontRW(rw, 1, pixel_size);
    if (font != nullptr) TTF_SetFontHinting(font, TTF_HINTING_MONO);
    return font;
}

// SDL_ttf opens a font at one size, so each pixel size has its own handle over the same bytes.
class TtfFont final : public GlyphFont {
  public:
    TtfFont(SdlRenderer& renderer, std::unique_ptr<TtfLibrary> library, std::vector<std::uint8_t> bytes,
            TTF_Font* probe)
        : GlyphFont(renderer), library_(std::move(library)), bytes_(std::move(bytes)) {
        handles_.emplace(kProbeSize, probe);
    }
    ~TtfFont() override {
        for (auto& [size, font] : handles_)
            if (font != nullptr) TTF_CloseFont(font);
    }

  protected:
    LineMetrics line_metrics(std::uint16_t pixel_size) override {
        TTF_Font* font = handle(pixel_size);
        if (font == nullptr) return {};
        return {TTF_FontAscent(font), TTF_FontHeight(font)};
    }

    int advance(char32_t cp, std::uint16_t pixel_size) override {
        TTF_Font* font = handle(pixel_size);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (font == nullptr || TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) return 0;
        return std::max(adv, 0);
    }

    GlyphBitmap rasterise(char32_t cp, std::uint16_t pixel_size) override {
        GlyphBitmap out;
        TTF_Font* font = handle(pixel_size);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        if (font == nullptr || TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &adv) != 0)
            return out;
        SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
        if (rendered == nullptr) return out;
        SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (surface == nullptr) return out;

        // The rendered line box starts at the pen, or left of it for a glyph that reaches back over it, and
        // at the ascent above the baseline, or higher for a glyph taller than the ascent.
        const int ascent = TTF_FontAscent(font);
        const int origin_x = std::min(minx, 0);
        const int origin_y = -ascent - std::max(maxy - ascent, 0);

        // Only the glyph's inked part goes into the atlas.
        const int w = surface->w;
        const int h = surface->h;
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[y * surface->pitch + x * 4 + 3] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        if (x1 >= x0 && y1 >= y0) {
            out.width = x1 - x0 + 1;
            out.height = y1 - y0 + 1;
            out.left = origin_x + x0;
            out.top = origin_y + y0;
            out.coverage.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    out.coverage.push_back(pixels[y * surface->pitch + x * 4 + 3]);
        }
        SDL_FreeSurface(surface);
        return out;
    }

  private:
    TTF_Font* handle(std::uint16_t pixel_size) {
        const auto it = handles_.find(pixel_size);
        if (it != handles_.end()) return it->second;
        // A size that cannot be opened stays null and draws nothing.
        TTF_Font* font = pixel_size > 0 ? open_at(bytes_, pixel_size) : nullptr;
        handles_.emplace(pixel_size, font);
        return font;
    }

    std::unique_ptr<TtfLibrary> library_;
    std::vector<std::uint8_t> bytes_;  // SDL_ttf reads the file's bytes for as long as a handle is open
    std::map<int, TTF_Font*> handles_;
};

}  // namespace
}  // namespace sdl

std::expected<std::unique_ptr<Font>, std::string> load_font(Renderer& renderer,
                                                            std::span<const std::uint8_t> ttf) {
    return load_owned_font(renderer, std::vector<std::uint8_t>(ttf.begin(), ttf.end()));
}

std::expected<std::unique_ptr<Font>, std::string> load_owned_font(Renderer& renderer,
                                                                  std::vector<std::uint8_t> ttf) {
    auto* sdl_renderer = dynamic_cast<sdl::SdlRenderer*>(&renderer.drawing());
    if (sdl_renderer == nullptr)
        return std::unexpected(std::string("fonts draw only through the SDL renderer"));
    if (ttf.empty()) return std::unexpected(std::string("the font file is empty"));
    if (ttf.size() > static_cast<std::size_t>(INT32_MAX))
        return std::unexpected(std::string("the font file is too large"));
    if (TTF_Init() != 0) return std::unexpected(std::string(TTF_GetError()));
    auto library = std::make_unique<sdl::TtfLibrary>();
    std::vector<std::uint8_t> bytes = std::move(ttf);
    TTF_Font* probe = sdl::open_at(bytes, sdl::kProbeSize);
    if (probe == nullptr) return std::unexpected(std::string(TTF_GetError()));
    return std::make_unique<sdl::TtfFont>(*sdl_renderer, std::move(library), std::move(bytes), probe);
}

}  // namespace kestrel::platform
