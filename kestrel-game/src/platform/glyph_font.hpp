#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrel/platform/font.hpp"
#include "sdl_renderer.hpp"

namespace kestrel::platform::sdl {

// One rasterised glyph: coverage bytes, row by row, placed relative to the pen on the baseline.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;  // from the pen to the bitmap's left edge
    int top = 0;   // from the baseline to the bitmap's top edge (negative above it)
    std::vector<std::uint8_t> coverage;
};

struct LineMetrics {
    int ascent = 0;
    int height = 0;
};

// The glyph atlases and advances shared by the TrueType and the built-in font: per pixel size, glyphs are
// rasterised on first use into shelves of atlas pages (white, alpha = coverage) and drawn tinted.
class GlyphFont : public Font {
  public:
    explicit GlyphFont(SdlRenderer& renderer) : renderer_(renderer) {}

    void set_filter(Filter filter) override;
    TextExtent measure(std::string_view text, std::uint16_t pixel_size, float scale) override;
    TextExtent draw(std::string_view text, Point baseline, std::uint16_t pixel_size, float scale,
                    Color color) override;

  protected:
    [[nodiscard]] virtual LineMetrics line_metrics(std::uint16_t pixel_size) = 0;
    [[nodiscard]] virtual int advance(char32_t cp, std::uint16_t pixel_size) = 0;
    [[nodiscard]] virtual GlyphBitmap rasterise(char32_t cp, std::uint16_t pixel_size) = 0;

  private:
    struct Glyph {
        int page = -1;  // -1: nothing to draw (an empty bitmap)
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
    };
    struct Page {
        std::unique_ptr<Texture> texture;
        int shelf_y = 0;       // top of the open shelf
        int shelf_height = 0;  // tallest glyph on it
        int cursor_x = 0;
    };
    struct SizeCache {
        LineMetrics line;
        std::unordered_map<char32_t, int> advances;
        std::unordered_map<char32_t, Glyph> glyphs;
        std::vector<Page> pages;
    };

    SizeCache& size_cache(std::uint16_t pixel_size);
    int cached_advance(SizeCache& cache, char32_t cp, std::uint16_t pixel_size);
    const Glyph& cached_glyph(SizeCache& cache, char32_t cp, std::uint16_t pixel_size);
    Glyph place(SizeCache& cache, const GlyphBitmap& bitmap);

    SdlRenderer& renderer_;
    Filter filter_ = Filter::Nearest;
    std::map<std::uint16_t, SizeCache> sizes_;
};

}  // namespace kestrel::platform::sdl
