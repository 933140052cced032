/*
 * Measures, draws, shortens and wraps text in two fonts, in canvas units. Glyphs are requested at
 * base size times canvas factor and scaled back by 1/factor, so measuring and drawing use the same
 * size. Installing a font also fixes its baseline, which drawing later uses to turn the top of a
 * line box into a glyph position. Wrapping cuts text into paragraphs, gives every character its
 * own width and fills lines greedily; truncation adds up single-character widths in the same way.
 */
#include "kestrel/game/gfx/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "kestrel/text/utf8.hpp"

namespace kestrel::game::gfx {
namespace {

// The probe of the baseline rule: a Hangul syllable, a capital and a letter with a descender.
constexpr std::string_view kBaselineProbe = "가Ag";
constexpr std::string_view kEllipsis = "…";

// Calls f(character, byte offset after it) for every character; an ill-formed byte is U+FFFD.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    // An ill-formed byte advances by one, so decoding resumes at the very next byte instead of
    // losing what follows.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto d = text::decode(text, i);
        const char32_t c = d ? d->cp : U'\uFFFD';
        i += d ? d->len : 1;
        f(c, i);
    }
}

// Centres the probe in the line box at scale 1; callers multiply the result by their own scale.
// With a Main line of 16, a measured height of 13 and baseline of 10, the gap is round(1.5) = 2
// and the result 12. A probe taller than the line starts at 0 instead of above the box.
float baseline_of(platform::Font& font, FontKind kind) {
    const platform::TextExtent e = font.measure(kBaselineProbe, font_base_size(kind), 1.0f);
    const float t = std::round((font_line_height(kind) - e.height) * 0.5f);
    return std::round(std::max(t, 0.0f) + e.baseline);
}

// Encodes the half-open range [from, to). The trimmed view points into the local string, so it is
// copied before returning.
std::string chars_to_text(const std::vector<char32_t>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k)
        text::append(out, chars[k]);
    return std::string(text::trim_end(out));
}

bool is_any_of(char32_t c, std::u32string_view set) {
    return set.find(c) != std::u32string_view::npos;
}

// Breaks one paragraph (no line breaks in it) into lines.
void wrap_paragraph(const std::vector<char32_t>& chars, const std::vector<float>& widths, float max_width,
                    std::vector<std::string>& lines) {
    const std::size_t n = chars.size();
    std::size_t i = 0;
    // Each pass emits one line starting at i. An empty paragraph pushes one empty string at once,
    // which keeps blank lines in the result.
    while (true) {
        float w = 0;
        std::optional<std::size_t> last_space;
        std::optional<std::size_t> last_break;
        std::size_t j = i;
        for (;; ++j) {
            if (j == n) {
                lines.push_back(chars_to_text(chars, i, n));
                return;
            }
            w += widths[j];
            // The first character of a line is accepted whatever its width; without j > i, a
            // max_width below one glyph would loop forever.
            if (j > i && w > max_width) break;
            if (chars[j] == U' ') {
                last_space = j;
            } else if (j > i && can_break_between(chars[j - 1], chars[j])) {
                last_break = j;
            }
        }
        // The line overflows at j.
        const char32_t c = chars[j];
        std::size_t end = j;
        std::size_t next = j;
        // A space counts as a break only with a word before it; breaking after mere indentation
        // would emit an empty line.
        const bool word_before_space =
            last_space && std::any_of(chars.begin() + static_cast<std::ptrdiff_t>(i),
                                      chars.begin() + static_cast<std::ptrdiff_t>(*last_space),
                                      [](char32_t ch) { return ch != U' '; });
        if (word_before_space) {
            if (c == U' ') {
                // The overflowing character is itself a space, so everything before it fits and
                // the space is swallowed by the break.
                end = j;
                next = j + 1;
            } else {
                // Back up to the last space, even if a wide-character break came later. With unit
                // widths and a maximum of 5, "ab cde" overflows at index 5 and yields "ab", then
                // resumes at index 3.
                end = *last_space;
                next = *last_space + 1;
            }
        } else if (c == U' ') {
            end = j;
            next = j + 1;
        } else {
            // With no usable space the line is cut at the overflow, unless that pair must stay
            // together and an earlier break exists. For "가나다." with widths 2, 2, 2, 1 and a
            // maximum of 6, the full stop overflows but may not start a line, so the cut moves
            // back to 2: "가나", then "다.". A long Latin word has no such break and is split at j.
            std::size_t cut = j;
            if (!can_break_between(chars[j - 1], c) && last_break) cut = *last_break;
            end = cut;
            next = cut;
        }
        lines.push_back(chars_to_text(chars, i, end));
        // Further spaces are dropped, so only the first line of a paragraph can begin with one.
        while (next < n && chars[next] == U' ')
            ++next;
        i = next;
    }
}

}  // namespace

std::string_view font_kind_name(FontKind kind) {
    return kind == FontKind::Main ? "Main" : "Small";
}

std::string_view font_path(FontKind kind) {
    return kind == FontKind::Main ? "fonts/Galmuri11.ttf" : "fonts/Galmuri9.ttf";
}

// The size before canvas factor and text scale are applied; pixel_size multiplies them in.
std::uint16_t font_base_size(FontKind kind) {
    return kind == FontKind::Main ? 12 : 10;
}

float font_line_height(FontKind kind) {
    return kind == FontKind::Main ? 16.0f : 12.0f;
}

// Each slot owns its font, so the built-in one is created twice and either can be replaced alone.
Gfx Gfx::default_fonts(platform::Renderer& renderer, platform::Log& log, Canvas canvas) {
    return Gfx(renderer, log, std::move(canvas), platform::builtin_font(renderer),
               platform::builtin_font(renderer));
}

// Keeps plain pointers to the renderer and log, which must outlive this object. Both fonts must be
// non-null, as installing dereferences them.
Gfx::Gfx(platform::Renderer& renderer, platform::Log& log, Canvas canvas,
         std::unique_ptr<platform::Font> main, std::unique_ptr<platform::Font> small)
    : renderer_(&renderer), log_(&log), canvas_(std::move(canvas)) {
    install_font(FontKind::Main, std::move(main));
    install_font(FontKind::Small, std::move(small));
}

// The baseline is measured before the font moves into its slot, so the two change together. The
// font previously held there is destroyed, which ends references obtained from font().
void Gfx::install_font(FontKind kind, std::unique_ptr<platform::Font> font) {
    font->set_filter(platform::Filter::Nearest);
    const float b = baseline_of(*font, kind);
    if (kind == FontKind::Main) {
        main_font_ = std::move(font);
        main_baseline_ = b;
    } else {
        small_font_ = std::move(font);
        small_baseline_ = b;
    }
}

platform::Font& Gfx::font(FontKind kind) {
    return kind == FontKind::Main ? *main_font_ : *small_font_;
}

float Gfx::baseline(FontKind kind) const {
    return kind == FontKind::Main ? main_baseline_ : small_baseline_;
}

// Multiplies in 64 bits and caps at 65535 rather than wrapping. Main at factor 3 and scale 2 gives
// 12 * 3 * 2 = 72; scale 0 counts as 1.
std::uint16_t Gfx::pixel_size(FontKind kind, std::uint8_t scale) const {
    const std::uint64_t size =
        std::uint64_t{font_base_size(kind)} * canvas_.factor() * std::max<std::uint64_t>(scale, 1);
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::uint16_t>::max()));
}

float Gfx::measure_text(std::string_view text, FontKind kind, std::uint8_t scale) {
    if (text.empty()) return 0;
    const float f = static_cast<float>(canvas_.factor());
    return font(kind).measure(text, pixel_size(kind, scale), 1.0f / f).width;
}

// Here y is the top of the line box, not the baseline. Returns the width of the text without its
// shadow.
float Gfx::draw_text(std::string_view text, float x, float y, const TextStyle& style) {
    if (text.empty()) return 0;
    const float s = static_cast<float>(std::max<std::uint8_t>(style.scale, 1));
    const float f = static_cast<float>(canvas_.factor());
    const float b = baseline(style.font);
    // Snaps to whole device pixels: at factor 3, x = 10.4 becomes round(31.2) / 3, about 10.33.
    const float px = std::round(x * f) / f;
    const float py = std::round((b * s + y) * f) / f;
    const std::uint16_t size = pixel_size(style.font, style.scale);
    platform::Font& chosen = font(style.font);
    // Drawn first so that the text covers it, offset by one unit of the text's scale.
    if (style.shadow) chosen.draw(text, {px + s, py + s}, size, 1.0f / f, *style.shadow);
    return chosen.draw(text, {px, py}, size, 1.0f / f, style.color).width;
}

float Gfx::draw_text_aligned(std::string_view text, float x, float y, float width, Align align,
                             const TextStyle& style) {
    const float m = measure_text(text, style.font, style.scale);
    float at = x;
    if (align == Align::Center) {
        // The offset rounds to a whole canvas unit: width 100 and text 41 give 30. Text wider than
        // the box gets a negative offset and spills over both sides.
        at = x + std::round((width - m) * 0.5f);
    } else if (align != Align::Left) {
        at = x + width - m;
    }
    return draw_text(text, at, y, style);
}

// Returns the text whole if its characters' widths sum to at most max_width, otherwise a prefix
// plus an ellipsis. With 6 units for each character and the ellipsis, "abcd" in 20 leaves a limit
// of 14, so the result is "ab…".
std::string Gfx::truncate_text(std::string_view text, FontKind kind, std::uint8_t scale, float max_width) {
    if (!text.empty()) {
        float total = 0;
        for_each_char(text,
                      [&](char32_t c, std::size_t) { total += measure_text(text::encode(c), kind, scale); });
        if (total <= max_width) return std::string(text);
    } else if (max_width >= 0) {
        return std::string();
    }
    // A negative limit takes no characters, leaving the ellipsis alone even where it is wider than
    // max_width.
    const float limit = max_width - measure_text(kEllipsis, kind, scale);
    float sum = 0;
    std::size_t taken = 0;
    bool full = false;
    for_each_char(text, [&](char32_t c, std::size_t after) {
        // The visitor cannot stop the iteration, so the flag makes it ignore the remaining
        // characters.
        if (full) return;
        sum += measure_text(text::encode(c), kind, scale);
        if (sum > limit) {
            full = true;
            return;
        }
        // The offset lies after a complete character, so the cut cannot split a multi-byte
        // sequence.
        taken = after;
    });
    std::string out(text::trim_end(text.substr(0, taken)));
    out += kEllipsis;
    return out;
}

// On failure the font already in the slot stays in use, and the message is both logged and kept in
// the error list. A read error is passed on as it is; a load error gets the font's path in front.
void load_fonts(Gfx& gfx, FontKind kind, platform::ReadResult read) {
    std::string failure;
    if (!read) {
        failure = read.error();
    } else {
        auto font = platform::load_owned_font(gfx.renderer(), std::move(*read));
        if (font) {
            gfx.install_font(kind, std::move(*font));
            return;
        }
        failure = fmt::format("{}: {}", font_path(kind), font.error());
    }
    gfx.log().error(platform::log_target::kGfx,
                    fmt::format("font {} unavailable, using fallback: {}", font_kind_name(kind), failure));
    gfx.add_font_error(std::move(failure));
}

std::vector<char32_t> text_to_chars(std::string_view text) {
    std::vector<char32_t> chars;
    // The byte count is an upper bound, since each character consumes at least one byte.
    chars.reserve(text.size());
    for_each_char(text, [&](char32_t c, std::size_t) {
        // Carriage returns vanish and tabs become spaces, so wrapping has a single blank character
        // to test.
        if (c == U'\r') return;
        chars.push_back(c == U'\t' ? U' ' : c);
    });
    return chars;
}

bool is_wide_char(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A closing mark may not start a line and an opening one may not end it; both rules come before
// the width test. Otherwise one wide neighbour is enough: 가|A may break, A|B may not.
bool can_break_between(char32_t previous, char32_t next) {
    static constexpr std::u32string_view kClosing =
        U"!\"'),.:;?]}~\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\uFF01\uFF09\uFF1F";
    static constexpr std::u32string_view kOpening = U"([{\u2018\u201C\u3008\u300A\u300C\u300E\uFF08";
    if (is_any_of(next, kClosing)) return false;
    if (is_any_of(previous, kOpening)) return false;
    return is_wide_char(previous) || is_wide_char(next);
}

// Every newline starts another paragraph, and each paragraph gives at least one line: "a\n" yields
// "a" and an empty string.
std::vector<std::string> wrap_text(Gfx& gfx, std::string_view text, FontKind font, std::uint8_t scale,
                                   float max_width) {
    std::vector<std::string> lines;
    std::vector<float> widths;
    std::string one;
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        const std::vector<char32_t> chars = text_to_chars(paragraph);
        widths.clear();
        for (char32_t c : chars) {
            one.clear();
            text::append(one, c);
            widths.push_back(gfx.measure_text(one, font, scale));
        }
        wrap_paragraph(chars, widths, max_width, lines);
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
    return lines;
}

std::vector<std::string> wrap_text_fewest_lines(Gfx& gfx, std::string_view text, float max_width) {
    std::vector<std::string> wrapped = wrap_text(gfx, text, FontKind::Main, 1, max_width);
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // No more lines than paragraphs means nothing was wrapped, so the given breaks stand.
    if (wrapped.size() <= breaks + 1) return wrapped;
    std::string joined(text);
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    std::vector<std::string> rewrapped = wrap_text(gfx, joined, FontKind::Main, 1, max_width);
    // Joining must save a line to win; on a tie the version with the given breaks is kept.
    return rewrapped.size() < wrapped.size() ? rewrapped : wrapped;
}

std::string format_grouped(std::int64_t value) {
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = fmt::format("{}", magnitude);
    std::string out;
    if (negative) out.push_back('-');
    for (std::size_t k = 0; k < digits.size(); ++k) {
        const std::size_t remaining = digits.size() - k;
        // A comma goes before each digit with a multiple of three digits left: 1234567 gets them
        // at k = 1 and k = 4. The k > 0 test stops 123456 from starting with one.
        if (k > 0 && remaining % 3 == 0) out.push_back(',');
        out.push_back(digits[k]);
    }
    return out;
}

}  // namespace kestrel::game::gfx
