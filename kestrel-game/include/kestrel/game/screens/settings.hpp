#pragma once

// The options overlay: one list of 14 rows over whatever screen opened it. Every change goes straight into
// the application's settings and takes effect at once; the record is stored again on leaving when anything
// changed.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::game {

namespace assets {
class AssetStore;
}
class Audio;
namespace store {
class Storage;
}
namespace store {
struct DataDirs;
}
struct Input;
namespace ui {
class ToastQueue;
}

// The rows in display order.
enum class SettingsRow : std::uint8_t {
    MasterVolume = 0,
    BgmVolume = 1,
    SfxVolume = 2,
    TextSpeed = 3,
    BattleSpeed = 4,
    Fullscreen = 5,
    QuickSlot = 6,
    Portraits = 7,
    Art = 8,
    DangerRange = 9,
    BattleFx = 10,
    AutoEndTurn = 11,
    Reset = 12,
    Back = 13,
};
inline constexpr std::size_t kSettingsRowCount = 14;

// The tooltip of a row; none for "돌아가기".
[[nodiscard]] std::optional<std::string_view> settings_help_text(SettingsRow row);

// The loaded pack chain holds the original-data pack.
[[nodiscard]] bool original_data_available(const store::DataDirs& dirs);

// Seconds the pointer rests on a row before its help shows.
inline constexpr float kSettingsHelpDelay = 0.45f;

// What the options overlay reaches of the application in one frame: the settings it changes, what its rows
// show, the parts of one frame's input, sound and drawing, and the application's own steps that apply the
// settings (the volumes alone, or the volumes and the window mode with the record stored).
struct SettingsContext {
    store::Settings& settings;
    const store::DataDirs& data_dirs;
    const store::Storage& storage;
    gfx::Gfx& gfx;
    Audio& audio;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    Input& input;
    bool remake_maps_pending = false;
    float dt = 0;
    double time = 0;
    std::function<void()> save_settings;
    std::function<void()> apply_volumes;
};

[[nodiscard]] SettingsContext settings_context(ScreenContext& app);

class SettingsScreen final : public Screen {
  public:
    SettingsScreen();

    // One item per row id. Without original data the face and art rows say so and are disabled.
    [[nodiscard]] static std::vector<ui::MenuItem> build_rows(std::span<const SettingsRow> rows,
                                                              const store::Settings& settings,
                                                              bool original_data_available,
                                                              bool remake_maps_pending);

    std::string_view name() const override { return "settings"; }
    // Builds the rows and lays the list out for the canvas of the moment; on every entry.
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool is_overlay() const override { return true; }
    // Below the panel's title.
    float toast_top() const override;

    // Steps a row's setting by d (+1 or -1), sets the gains, marks the screen dirty and rebuilds the rows.
    // The full-screen row switches the window and saves at once. The reset and back rows change nothing.
    void apply_row(const SettingsContext& ctx, SettingsRow row, int d);

    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] std::span<const SettingsRow> rows() const { return rows_; }
    [[nodiscard]] bool dirty() const { return dirty_; }
    [[nodiscard]] bool hover_active() const { return help_.row.has_value(); }
    [[nodiscard]] std::uint64_t hover_row() const { return help_.row.value_or(0); }
    [[nodiscard]] float hover_time() const { return help_.time; }
    // The help follows the cursor row the keys chose, not the pointer.
    [[nodiscard]] bool help_by_keys() const { return help_.by_keys; }

  private:
    void rebuild(const SettingsContext& ctx);
    void reset(const SettingsContext& ctx);
    [[nodiscard]] ScreenRequest leave(const SettingsContext& ctx);

    ui::MenuHelp help_;
    std::array<SettingsRow, kSettingsRowCount> rows_;
    ui::Menu menu_;
    // The settings the rows were built from: hotkeys change them while the screen is open.
    store::Settings shown_;
    bool dirty_ = false;
};

[[nodiscard]] ScreenRequest push_settings_screen();

}  // namespace kestrel::game
