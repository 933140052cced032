#pragma once

// The two screens that end a road: the error screen says why the game cannot go on and offers the ways out
// that fit the failure; the game-over screen follows a lost campaign and offers a saved game or the title.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/platform/geometry.hpp"

namespace kestrel::game {

// The ways out an error screen can offer, one byte code each.
enum class ErrorChoice : std::uint8_t {
    Retry = 0,         // a new loading screen, normal mode
    RetryGallery = 1,  // a new loading screen, gallery mode
    Title = 2,         // the flow to the title
    Reload = 3,        // the flow's full reload
    OtherFolder = 4,   // the original-mode folder screen over this one
    BasePack = 5,      // original mode off in the settings, then the full reload
    Quit = 6,
};

// "다시 시도" (Retry, RetryGallery and Reload alike), "타이틀로", "다른 폴더 고르기", "기본 팩으로 계속",
// "종료".
[[nodiscard]] std::string_view error_choice_label(ErrorChoice choice);
// What confirming the choice asks of the application; BasePack stores the settings first.
[[nodiscard]] ScreenRequest error_choice_request(ScreenContext& app, ErrorChoice choice);

// The message box before the first enter lays it out.
inline constexpr platform::Rect kErrorBox{24, 52, 432, 148};

class ErrorScreen final : public Screen {
  public:
    // The title, the paragraphs as given and a menu row per choice, cursor on the first; the paragraphs
    // are wrapped when the screen is entered.
    [[nodiscard]] static std::unique_ptr<ErrorScreen> build_state(std::string title,
                                                                  std::vector<std::string> messages,
                                                                  std::vector<ErrorChoice> choices);
    // Title and Quit.
    [[nodiscard]] static std::unique_ptr<ErrorScreen> create(std::string title,
                                                             std::vector<std::string> messages);
    // Retry (gallery mode off) or RetryGallery (on), then Quit; without a mode only Quit.
    [[nodiscard]] static std::unique_ptr<ErrorScreen> for_loading(std::string title,
                                                                  std::vector<std::string> messages,
                                                                  std::optional<bool> gallery);
    // Reload, OtherFolder, BasePack and Quit.
    [[nodiscard]] static std::unique_ptr<ErrorScreen> for_original_mode(std::string title,
                                                                        std::vector<std::string> messages);

    std::string_view name() const override { return "error"; }
    // A first enter stops the music and plays "error"; every enter lays the box and the menu out for the
    // view and wraps the paragraphs again.
    void enter(ScreenContext& app, bool resumed) override;
    // Scrolls the lines (wheel and drag over the box, Page Up and Page Down); a confirmed row answers its
    // choice. The menu cannot be cancelled.
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;

    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::vector<std::string>& messages() const { return messages_; }
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    [[nodiscard]] const std::vector<ErrorChoice>& choices() const { return choices_; }
    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] std::uint64_t scroll() const { return scroll_; }
    [[nodiscard]] platform::Rect box() const { return box_; }
    // Lines the box holds at once, and the furthest scroll.
    [[nodiscard]] std::uint64_t shown_lines() const;
    [[nodiscard]] std::uint64_t max_scroll() const;

  private:
    ErrorScreen(std::string title, std::vector<std::string> messages, std::vector<ErrorChoice> choices);

    void scroll_by(std::int64_t lines);

    std::string title_;
    std::vector<std::string> messages_;
    std::vector<std::string> lines_;
    std::vector<ErrorChoice> choices_;
    ui::Menu menu_;
    std::uint64_t scroll_ = 0;
    platform::Rect box_ = kErrorBox;
};

// Seconds over which the game-over texts fade in.
inline constexpr float kGameOverFade = 1.2f;

class GameOverScreen final : public Screen {
  public:
    GameOverScreen();

    std::string_view name() const override { return "gameover"; }
    // A first enter plays "defeat" once; every enter offers "불러오기" only when a record of the pack can be
    // read, with the cursor on the first usable row.
    void enter(ScreenContext& app, bool resumed) override;
    // "불러오기" opens the save list in load mode, "타이틀로" goes to the title.
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;

    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] float time() const { return time_; }

  private:
    ui::Menu menu_;
    float time_ = 0;
};

}  // namespace kestrel::game
