#pragma once

// The credits rolling slowly up over the night backdrop: the data pack's "credits.txt" from every data place
// (each distinct text once), then the engine's own credits. Opened from the title menu, or by the campaign's
// end with an ending title, in which case leaving goes to the title screen.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/assets/reads.hpp"
#include "kestrel/game/screen.hpp"

namespace kestrel::platform {
class Log;
}

namespace kestrel::game {

namespace gfx {
class Gfx;
}

namespace credit_line {
struct Heading {
    std::string text;
    bool operator==(const Heading&) const = default;
};
struct Subheading {
    std::string text;
    bool operator==(const Subheading&) const = default;
};
struct Text {
    std::string text;  // one wrapped line
    bool operator==(const Text&) const = default;
};
struct Blank {
    bool operator==(const Blank&) const = default;
};
}  // namespace credit_line

struct CreditLine {
    using Heading = credit_line::Heading;
    using Subheading = credit_line::Subheading;
    using Text = credit_line::Text;
    using Blank = credit_line::Blank;
    std::variant<Heading, Subheading, Text, Blank> value;

    // 34, 20, 16 and 10.
    [[nodiscard]] float height() const;
    bool operator==(const CreditLine&) const = default;
};

// The engine's own credits, in the credits mark-up.
[[nodiscard]] std::string_view engine_credits_text();

// The mark-up laid out: "# " starts a heading, "## " a subheading, a line of white space is a gap, and any
// other line is text wrapped to `width` in the body font.
[[nodiscard]] std::vector<CreditLine> layout_credits(gfx::Gfx& gfx, std::string_view text, float width);
// The width credits lines are wrapped to on a screen: centred, they keep 40 in from its edges and clear
// of the backdrop's moon.
[[nodiscard]] float credits_width(float width, float height);

// What a credits file counts as: the text without a leading byte-order mark, CRLF turned into LF and
// trailing white space cut; none when nothing but white space is left.
[[nodiscard]] std::optional<std::string> clean_credits_text(std::string_view text);

// Scroll speed in units per second, and how long a manual scroll holds the automatic one back.
inline constexpr float kCreditsSpeed = 18;
inline constexpr float kCreditsPause = 2;

class CreditsScreen final : public Screen {
  public:
    explicit CreditsScreen(std::optional<std::string> ending_title = std::nullopt)
        : ending_title_(std::move(ending_title)) {}

    std::string_view name() const override { return "credits"; }
    // Starts reading every "credits.txt"; nothing when resumed. In ending mode the music "ending" plays.
    void enter(ScreenContext& app, bool resumed) override;
    // Nothing until every read has finished; then scrolls and leaves.
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;

    [[nodiscard]] const std::vector<CreditLine>& lines() const { return lines_; }
    [[nodiscard]] const std::optional<std::string>& ending_title() const { return ending_title_; }
    [[nodiscard]] bool reading() const { return pending_.has_value(); }
    [[nodiscard]] float total_height() const { return total_height_; }
    [[nodiscard]] float scroll() const { return scroll_; }
    [[nodiscard]] float pause() const { return pause_; }
    // Where the scroll stops: the last line in the middle of the screen.
    [[nodiscard]] float max_scroll(const ScreenContext& app) const;
    // The blinking "back" hint, shown only while the credits rest at their end.
    [[nodiscard]] bool hint_shown(const ScreenContext& app) const;

  private:
    struct Pending {
        std::vector<std::string> paths;
        std::vector<assets::ReadSlot> reads;
    };

    void finish_reading(gfx::Gfx& gfx, platform::Log& log, std::vector<store::ReadResult> results);

    std::vector<CreditLine> lines_;
    std::optional<std::string> ending_title_;
    std::optional<Pending> pending_;
    float total_height_ = 0;
    float scroll_ = 0;
    float pause_ = 0;
};

[[nodiscard]] ScreenRequest push_credits_screen();

}  // namespace kestrel::game
