#pragma once

// The key and pointer help: a scrolling table opened from the title menu as a screen of its own, or with
// F1 from anywhere as an overlay over the current screen.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/screen.hpp"

namespace kestrel::game {

namespace help_line {
struct Header {
    std::size_t section = 0;
    bool operator==(const Header&) const = default;
};
struct Row {
    std::size_t row = 0;            // counted over all sections
    std::vector<std::string> keys;  // the keys text, wrapped
    bool operator==(const Row&) const = default;
};
}  // namespace help_line

struct HelpLine {
    using Header = help_line::Header;
    using Row = help_line::Row;
    std::variant<Header, Row> value;
    bool operator==(const HelpLine&) const = default;
};

class ControlsScreen final : public Screen {
  public:
    // `overlay`: shown over the screen below (F1) rather than as a screen of its own.
    explicit ControlsScreen(bool overlay) : overlay_(overlay) {}

    std::string_view name() const override { return "controls"; }
    // Lays the table out for the current screen size; also when resumed.
    void enter(ScreenContext& app, bool resumed) override;
    // Scrolls; Pop on confirm, cancel, a click, the right button or F1.
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool is_overlay() const override { return overlay_; }

    [[nodiscard]] const std::vector<HelpLine>& lines() const { return lines_; }
    [[nodiscard]] const std::vector<float>& heights() const { return heights_; }
    [[nodiscard]] float scroll() const { return scroll_; }
    [[nodiscard]] float content_height() const { return content_height_; }
    // The list height rounded down to whole 12-unit lines, at least one.
    [[nodiscard]] float page() const;
    [[nodiscard]] float max_scroll() const;

  private:
    std::vector<HelpLine> lines_;
    std::vector<float> heights_;
    float x_ = 0;
    float y_ = 0;
    float width_ = 0;
    float height_ = 0;
    float content_height_ = 0;
    float scroll_ = 0;
    bool overlay_ = false;
};

// The title menu's entry: the help as a screen of its own.
[[nodiscard]] ScreenRequest push_controls_screen();

}  // namespace kestrel::game
