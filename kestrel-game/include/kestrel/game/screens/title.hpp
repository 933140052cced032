#pragma once

// The title: the logo over the title picture, the menu that starts or continues a campaign and opens the
// other menu screens, the new-game options panel and the quit question.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::game {

// The game's Korean name, as the base pack and its campaign name it too.
inline constexpr std::string_view kProductName = "바르덴홀름 어센던트";

// The logo's Korean line: the name with a space between its characters and two between its words.
[[nodiscard]] std::string logo_caption(std::string_view name);

// The codes of the title menu's entries, in the order they are shown.
enum class TitleEntry : std::uint8_t {
    NewGame = 0,
    Continue = 1,
    Load = 2,
    Original = 3,
    Controls = 4,
    Settings = 5,
    Credits = 6,
    Quit = 7,
};

// "새 게임", "이어하기", "불러오기", "원작 데이터", "조작", "설정", "제작진", "종료"; empty for an unknown
// code.
[[nodiscard]] std::string_view title_entry_label(std::uint8_t code);

// The "난이도" value: "쉬움 (적 Lv-2)", "기본", "어려움 (적 Lv+2)" for 0, 1, 2.
[[nodiscard]] std::string difficulty_text(std::uint8_t difficulty);

// The new-game options: difficulty (0 easy, 1 normal, 2 hard), free edit of stats and the extended rules.
struct NewGamePanel {
    ui::Menu menu;
    bool free_edit = false;
    bool extended_rules = false;
    std::uint8_t difficulty = 1;

    // Normal difficulty, both options off, the cursor on "시작", laid out for this canvas size.
    [[nodiscard]] static NewGamePanel fresh(platform::Size screen);
    // The four rows for the current options, laid out for the canvas size of the moment, the cursor on
    // the given row (at most the last).
    void rebuild(platform::Size screen, std::uint64_t cursor);
    [[nodiscard]] campaign::Difficulty chosen_difficulty() const;
    // The panel menu's whole box, frame included.
    [[nodiscard]] platform::Rect rect() const;
};

// What the title's menu reaches of the application in one frame: what the slot screen reaches, and the
// screen that picks the original data's folder.
struct TitleContext {
    SaveLoadContext parts;
    std::function<ScreenPtr()> original_folder;
};

[[nodiscard]] TitleContext title_context(ScreenContext& app);

class TitleScreen final : public Screen {
  public:
    TitleScreen();

    std::string_view name() const override { return "title"; }
    // Looks at the save slots, builds the menu and asks for the title music; on every entry.
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    // The logo fills the top and the menu the middle, so the toasts stand beside the menu (or the new-game
    // panel), level with its top.
    float toast_top() const override;
    ToastColumn toast_column() const override;

    [[nodiscard]] const std::vector<std::uint8_t>& entries() const { return entries_; }
    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] const std::optional<ui::ConfirmDialog>& quit_confirm() const { return quit_confirm_; }
    [[nodiscard]] const std::optional<NewGamePanel>& new_game() const { return new_game_; }
    [[nodiscard]] float elapsed() const { return elapsed_; }
    [[nodiscard]] bool has_readable_save() const { return has_readable_save_; }
    [[nodiscard]] bool has_any_save() const { return has_any_save_; }

  private:
    [[nodiscard]] ScreenRequest update_panel(const TitleContext& ctx, NewGamePanel& panel);
    [[nodiscard]] ScreenRequest update_menu(const TitleContext& ctx);
    [[nodiscard]] ScreenRequest confirm_entry(const TitleContext& ctx, std::uint8_t code);
    [[nodiscard]] ScreenRequest continue_game(const TitleContext& ctx);
    void draw_logo(ScreenContext& app);
    void draw_footer(ScreenContext& app);

    std::vector<std::uint8_t> entries_;
    ui::Menu menu_;
    std::optional<ui::ConfirmDialog> quit_confirm_;
    std::optional<NewGamePanel> new_game_;
    float elapsed_ = 0;
    float screen_w_ = 0;  // the canvas width the menu was laid out for
    bool has_readable_save_ = false;
    bool has_any_save_ = false;
};

}  // namespace kestrel::game
