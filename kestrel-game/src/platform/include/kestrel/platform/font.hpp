#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::platform {

// The size of a text as a font lays it out, in drawing units (pixels times the font scale).
struct TextExtent {
    float width = 0;     // the sum of the characters' advances
    float height = 0;    // the font's line height: ascent plus descent
    float baseline = 0;  // from the top of the line to the baseline: the ascent

    friend constexpr bool operator==(const TextExtent&, const TextExtent&) = default;
};

// A font that draws through one renderer. Each pixel size has its own glyph atlas, filled glyph by glyph as
// characters are first drawn; a glyph is drawn at its rasterised size times the font scale, so a scale that
// undoes the camera's magnification puts atlas pixels 1:1 on the target. Measuring sums the same whole-pixel
// advances that drawing moves by, so measured and drawn widths agree. Kerning is not applied. Text is UTF-8;
// an ill-formed byte stands for U+FFFD. A font must be released before its renderer.
class Font {
  public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    // How the atlases are sampled when a glyph is drawn at another size than 1:1.
    virtual void set_filter(Filter filter) = 0;
    [[nodiscard]] virtual TextExtent measure(std::string_view text, std::uint16_t pixel_size,
                                             float scale) = 0;
    // Draws the text with the start of its baseline at `baseline`, in the renderer's current target and
    // camera.
    virtual TextExtent draw(std::string_view text, Point baseline, std::uint16_t pixel_size, float scale,
                            Color color) = 0;
};

// A TrueType font from the bytes of its file (copied). The error is the rasteriser's reason.
[[nodiscard]] std::expected<std::unique_ptr<Font>, std::string> load_font(Renderer& renderer,
                                                                          std::span<const std::uint8_t> ttf);
// The same, keeping the bytes handed in: a font file runs to megabytes.
[[nodiscard]] std::expected<std::unique_ptr<Font>, std::string> load_owned_font(
    Renderer& renderer, std::vector<std::uint8_t> ttf);

// The compiled-in fallback: a 5 x 7 bitmap font of the printable ASCII characters, enlarged by whole
// multiples to about the pixel size; every other character draws as a hollow box.
[[nodiscard]] std::unique_ptr<Font> builtin_font(Renderer& renderer);

}  // namespace kestrel::platform
