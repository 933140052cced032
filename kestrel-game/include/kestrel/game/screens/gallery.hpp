#pragma once

// The UI gallery opened by "--gallery": every widget, font, gauge, number format, dialog and sample picture
// of the toolkit on five pages, and a menu that opens the real screens. Its samples change only its own
// state; nothing here touches the settings or decides anything in the game.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/gfx/title_card.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/game/ui/message.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::platform {
class Log;
}
namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game {

namespace assets {
class AssetStore;
}
class Audio;
struct Input;

inline constexpr std::uint64_t kGalleryPages = 5;
inline constexpr std::array<std::string_view, kGalleryPages> kGalleryPageNames{"글꼴", "창·메뉴", "대화",
                                                                               "게이지·숫자", "화면"};
// Seconds the pointer rests on a sample-menu row before its help shows.
inline constexpr float kGalleryTooltipDelay = 0.45f;

// What a row of the screens menu does.
enum class GalleryAction : std::uint8_t {
    Title = 0,
    Settings = 1,
    Credits = 2,
    Error = 3,
    GameOver = 4,
    StartGame = 5,
    MusicTitle = 6,
    MusicBattle = 7,
    MusicStop = 8,
    JingleVictory = 9,
    CueLevelUp = 10,
    Quit = 11,
};
inline constexpr std::size_t kGalleryActionCount = 12;

// The wrapping sample of the fonts page.
[[nodiscard]] std::string_view gallery_wrap_sample();

// The next virtual canvas size of the V key: 480 x 270 -> 640 x 480 -> 1280 x 800 -> 480 x 270, and any
// other size back to 480 x 270.
[[nodiscard]] Size next_gallery_canvas(Size current);

// What the gallery reaches of the application in one frame: the parts of its input, sound and drawing,
// the pack its pictures are looked up in (none in the gallery's own run), what its status lines show, and
// the builders of the real screens it opens, each giving none when the program has no such screen.
struct GalleryContext {
    gfx::Gfx& gfx;
    Audio& audio;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    Input& input;
    const platform::KeySet& keys;
    platform::Log& log;
    const load::LoadedPack* pack = nullptr;
    std::string_view pack_display;
    Size window;
    store::TextSpeed text_speed = store::TextSpeed::Normal;
    float dt = 0;
    double time = 0;
    std::function<ScreenPtr(std::string title, std::vector<std::string> lines)> error_screen;
    std::function<ScreenPtr()> game_over_screen;
    std::function<ScreenPtr()> loading_screen;
};

[[nodiscard]] GalleryContext gallery_context(ScreenContext& app);

class GalleryScreen final : public Screen {
  public:
    GalleryScreen();
    ~GalleryScreen() override;

    // The sample menu's rows for the given sample values.
    [[nodiscard]] static std::vector<ui::MenuItem> sample_rows(std::uint8_t volume, std::uint8_t text_speed);

    std::string_view name() const override { return "gallery"; }
    // Nothing when resumed, so every sample keeps its state under the screens it opens.
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    // Below the page tabs.
    float toast_top() const override { return 22; }
    [[nodiscard]] ScreenRequest update(const GalleryContext& ctx);
    void draw(const GalleryContext& ctx);

    // The dialogue sample `sample` (modulo 3), laid out for the drawing area of this moment.
    void load_sample(const GalleryContext& ctx);

    [[nodiscard]] std::uint64_t page() const { return page_; }
    [[nodiscard]] float wrap_width() const { return wrap_width_; }
    [[nodiscard]] const std::vector<std::string>& wrap_lines() const { return wrap_lines_; }
    [[nodiscard]] const ui::Menu& sample_menu() const { return sample_menu_; }
    [[nodiscard]] std::optional<std::uint64_t> hover_row() const { return help_.row; }
    [[nodiscard]] float hover_time() const { return help_.time; }
    // The sample menu's help follows the cursor row the keys chose, not the pointer.
    [[nodiscard]] bool help_by_keys() const { return help_.by_keys; }
    [[nodiscard]] std::uint8_t volume_sample() const { return volume_sample_; }
    [[nodiscard]] std::uint8_t text_speed_sample() const { return text_speed_sample_; }
    [[nodiscard]] const ui::MenuDialog* menu_dialog() const { return std::get_if<ui::MenuDialog>(&dialog_); }
    [[nodiscard]] const ui::ConfirmDialog* confirm_dialog() const {
        return std::get_if<ui::ConfirmDialog>(&dialog_);
    }
    [[nodiscard]] const std::string& result() const { return result_; }
    [[nodiscard]] const std::optional<ui::MessageBox>& message_box() const { return message_box_; }
    [[nodiscard]] std::uint64_t sample() const { return sample_; }
    [[nodiscard]] const std::optional<gfx::TitleCard>& banner() const { return banner_; }
    [[nodiscard]] std::uint32_t toast_count() const { return toast_count_; }
    [[nodiscard]] const ui::Menu& screens_menu() const { return screens_menu_; }
    // The clock of the number rows, in Unix seconds; the system clock unless set.
    void set_clock(std::uint64_t (*now)()) { clock_ = now; }
    // Whether the sample-menu tooltip is drawn this frame.
    [[nodiscard]] bool tooltip_shown(const ScreenContext& app) const;
    [[nodiscard]] bool tooltip_shown(const Input& input, const gfx::Gfx& gfx) const;
    // Where the sample-menu tooltip stands this frame; none while it is not shown.
    [[nodiscard]] std::optional<platform::Point> tooltip_anchor(const Input& input,
                                                                const gfx::Gfx& gfx) const;

  private:
    using Dialog = std::variant<std::monostate, ui::MenuDialog, ui::ConfirmDialog>;

    [[nodiscard]] std::optional<ScreenRequest> page_keys(const GalleryContext& ctx);
    [[nodiscard]] std::optional<ScreenRequest> canvas_key(const GalleryContext& ctx);
    void rewrap(const GalleryContext& ctx);
    void update_fonts_page(const GalleryContext& ctx);
    void update_menu_page(const GalleryContext& ctx);
    void update_dialogue_page(const GalleryContext& ctx);
    void update_gauges_page(const GalleryContext& ctx);
    [[nodiscard]] ScreenRequest update_screens_page(const GalleryContext& ctx);
    [[nodiscard]] ScreenRequest perform(const GalleryContext& ctx, GalleryAction action);

    void draw_tabs(const GalleryContext& ctx);
    void draw_fonts_page(const GalleryContext& ctx);
    void draw_menu_page(const GalleryContext& ctx);
    void draw_dialogue_page(const GalleryContext& ctx);
    void draw_gauges_page(const GalleryContext& ctx);
    void draw_screens_page(const GalleryContext& ctx);

    std::uint64_t page_ = 0;
    float wrap_width_ = 300;
    std::vector<std::string> wrap_lines_;
    ui::Menu sample_menu_;
    ui::MenuHelp help_;
    std::uint8_t volume_sample_ = 70;
    std::uint8_t text_speed_sample_ = 1;
    Dialog dialog_;
    std::string result_ = "—";
    std::optional<ui::MessageBox> message_box_;
    std::uint64_t sample_ = 0;
    std::optional<gfx::TitleCard> banner_;
    std::uint32_t toast_count_ = 0;
    std::vector<std::uint8_t> screen_kinds_;
    ui::Menu screens_menu_;
    std::uint64_t (*clock_)() = nullptr;
};

// The loading screen's end in gallery mode.
[[nodiscard]] ScreenRequest replace_with_gallery_screen(std::unique_ptr<GalleryScreen> screen);

}  // namespace kestrel::game
