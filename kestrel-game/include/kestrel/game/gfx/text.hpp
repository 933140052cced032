#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/gfx/canvas.hpp"
#include "kestrel/platform/files.hpp"
#include "kestrel/platform/font.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/renderer.hpp"

namespace kestrel::game::gfx {

enum class FontKind : std::uint8_t { Main = 0, Small = 1 };

// "Main" or "Small", as log messages print them.
[[nodiscard]] std::string_view font_kind_name(FontKind kind);
// "fonts/Galmuri11.ttf" or "fonts/Galmuri9.ttf".
[[nodiscard]] std::string_view font_path(FontKind kind);
// The size the font is designed for, in canvas units: 12 for `Main`, 10 for `Small`.
[[nodiscard]] std::uint16_t font_base_size(FontKind kind);
// The height of the line box the baseline is centred in: 16 for `Main`, 12 for `Small`.
[[nodiscard]] float font_line_height(FontKind kind);

struct TextStyle {
    std::optional<Color> shadow;  // drawn first, one scale step right and down
    Color color = platform::kWhite;
    FontKind font = FontKind::Main;
    std::uint8_t scale = 1;  // whole-number magnification; 0 counts as 1
};

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// The two pixel fonts and the canvas they draw on. Text is rasterised at the target's real pixel size (base
// size x factor x scale) and drawn at 1 / factor, so it stays crisp on the oversampled canvas. Main thread
// only.
class Gfx {
  public:
    // Both slots hold the built-in font until `load_fonts` installs the real ones.
    [[nodiscard]] static Gfx default_fonts(platform::Renderer& renderer, platform::Log& log, Canvas canvas);
    // Both slots filled with the given fonts (tests hand in fakes).
    Gfx(platform::Renderer& renderer, platform::Log& log, Canvas canvas, std::unique_ptr<platform::Font> main,
        std::unique_ptr<platform::Font> small);

    // Replaces the slot's font with a usable one (nearest filtering, baseline worked out).
    void install_font(FontKind kind, std::unique_ptr<platform::Font> font);
    void add_font_error(std::string text) { font_errors_.push_back(std::move(text)); }

    // Width in canvas units; 0 for an empty text.
    [[nodiscard]] float measure_text(std::string_view text, FontKind font, std::uint8_t scale);
    // Draws a text whose line box starts at (x, y); returns its width.
    float draw_text(std::string_view text, float x, float y, const TextStyle& style);
    // Draws a text aligned in the span x .. x + width; returns its width.
    float draw_text_aligned(std::string_view text, float x, float y, float width, Align align,
                            const TextStyle& style);
    // The text itself when it fits, else its longest prefix that fits with "…" after it (trailing white
    // space cut before the ellipsis).
    [[nodiscard]] std::string truncate_text(std::string_view text, FontKind font, std::uint8_t scale,
                                            float max_width);

    // One entry per font file that could not be installed, in the order of the attempts.
    [[nodiscard]] const std::vector<std::string>& font_errors() const { return font_errors_; }
    // From the top of a line box to the baseline, at scale 1; a whole number.
    [[nodiscard]] float baseline(FontKind kind) const;

    [[nodiscard]] Canvas& canvas() { return canvas_; }
    [[nodiscard]] const Canvas& canvas() const { return canvas_; }
    [[nodiscard]] platform::Renderer& renderer() { return *renderer_; }
    [[nodiscard]] platform::Log& log() { return *log_; }

  private:
    [[nodiscard]] platform::Font& font(FontKind kind);
    [[nodiscard]] std::uint16_t pixel_size(FontKind kind, std::uint8_t scale) const;

    platform::Renderer* renderer_;
    platform::Log* log_;
    std::vector<std::string> font_errors_;
    std::unique_ptr<platform::Font> main_font_;
    float main_baseline_ = 0;
    std::unique_ptr<platform::Font> small_font_;
    float small_baseline_ = 0;
    Canvas canvas_;
};

// Installs the kind's font from the result of reading its file. A failure is logged ("font {} unavailable,
// using fallback: {}"), kept in `font_errors`, and leaves the slot's font as it was.
void load_fonts(Gfx& gfx, FontKind kind, platform::ReadResult read);

// The text without carriage returns, tabs turned into spaces; an ill-formed byte is U+FFFD.
[[nodiscard]] std::vector<char32_t> text_to_chars(std::string_view text);

// Hangul, kana, CJK ideographs and the full-width forms: characters between which a line may break.
[[nodiscard]] bool is_wide_char(char32_t c);
// Whether a line may break between two characters: never before a closing mark, never after an opening
// one, else only next to a wide character.
[[nodiscard]] bool can_break_between(char32_t previous, char32_t next);

// The text broken at its line breaks and then into lines no wider than max_width where a line break rule
// allows, else hard inside a word; every line keeps at least one character and loses its trailing white
// space. Widths are sums of single characters' widths.
[[nodiscard]] std::vector<std::string> wrap_text(Gfx& gfx, std::string_view text, FontKind font,
                                                 std::uint8_t scale, float max_width);
// Body font at scale 1. A text whose paragraphs need wrapping is also wrapped with its line breaks turned
// into spaces; the joined wrap wins only with strictly fewer lines.
[[nodiscard]] std::vector<std::string> wrap_text_fewest_lines(Gfx& gfx, std::string_view text,
                                                              float max_width);

// Decimal digits with a comma between groups of three, and a minus sign when negative: -1,234,567.
[[nodiscard]] std::string format_grouped(std::int64_t value);

}  // namespace kestrel::game::gfx
