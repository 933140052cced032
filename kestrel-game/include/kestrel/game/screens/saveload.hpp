#pragma once

// The list of the 13 save slots of a data pack: loads a record, writes the held game into a manual slot,
// deletes a record. Opened in load mode without a record, in save mode with the record to write.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/save/save_game.hpp"

namespace kestrel::game {
namespace assets {
class AssetStore;
}
class Audio;
namespace store {
class Storage;
}
}  // namespace kestrel::game
namespace kestrel::game::ui {
class ToastQueue;
}  // namespace kestrel::game::ui
namespace kestrel::platform {
class Log;
}

namespace kestrel::game {

enum class SlotAction : std::uint8_t { LoadSlot = 0, SaveHere = 1, DeleteSlot = 2, CancelAction = 3 };

// "불러오기", "여기에 기록", "삭제", "취소".
[[nodiscard]] std::string_view slot_action_label(SlotAction action);

namespace saveload_state {
struct Browsing {};
struct Actions {
    ui::MenuDialog dialog;
    std::vector<SlotAction> actions;
    std::uint64_t row = 0;
};
struct Confirm {
    ui::ConfirmDialog dialog;
    std::uint64_t row = 0;
    SlotAction action = SlotAction::CancelAction;
};
}  // namespace saveload_state

// What takes the input: the list, the action menu of a row, or a yes/no question.
struct SaveLoadState {
    using Browsing = saveload_state::Browsing;
    using Actions = saveload_state::Actions;
    using Confirm = saveload_state::Confirm;
    std::variant<Browsing, Actions, Confirm> value;
};

// One row per slot: its label as prefix, the record's label (or "— 비어 있음 —", "(읽을 수 없는 기록)"), how
// long ago it was written. In save mode only the manual rows are enabled; in load mode every row but the
// empty ones.
[[nodiscard]] std::vector<ui::MenuItem> slot_rows(std::span<const SlotInfo> slots, bool save_mode,
                                                  std::uint64_t now);

// Play time as hours (not zero-filled), minutes and seconds: "1:02:05".
[[nodiscard]] std::string format_play_time(std::uint64_t seconds);

// Rows of the list that may be shown at once on a screen this high: all 13 when they leave room for the
// detail panel below them, fewer (never under 3) when the list would push the panel off the screen.
[[nodiscard]] std::uint64_t slot_list_rows(float screen_h, std::uint64_t count);

// What the slot screen reaches of the application: the slots' storage, the pack a loaded record must
// suit (none before a pack is loaded), the parts of one frame's input, sound and drawing, and the log that
// keeps why a record could not be read.
struct SaveLoadContext {
    store::Storage& storage;
    const load::LoadedPack* pack = nullptr;
    gfx::Gfx& gfx;
    Audio& audio;
    assets::AssetStore& assets;
    ui::ToastQueue& toasts;
    Input& input;
    const platform::KeySet& keys;
    platform::Log& log;
};

[[nodiscard]] SaveLoadContext saveload_context(ScreenContext& app);

class SaveLoadScreen final : public Screen {
  public:
    using Clock = std::function<std::uint64_t()>;

    [[nodiscard]] static std::unique_ptr<SaveLoadScreen> new_load(std::string pack_id);
    // The record is moved in; its pack's slots are shown.
    [[nodiscard]] static std::unique_ptr<SaveLoadScreen> new_save(save::SaveGame save);

    std::string_view name() const override { return "saveload"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    // Below the header.
    float toast_top() const override { return 24; }

    // Reads every slot afresh and rebuilds the list; the cursor stays on its row while that row is enabled.
    void refresh(ScreenContext& app);
    void refresh(const SaveLoadContext& ctx);
    // Carries out an action on a row. A failure is a cue, a toast and a refresh; a save that worked closes
    // the screen, a load that can go on hands the record to the campaign flow.
    [[nodiscard]] ScreenRequest apply(ScreenContext& app, std::uint64_t row, SlotAction action);
    [[nodiscard]] ScreenRequest apply(const SaveLoadContext& ctx, std::uint64_t row, SlotAction action);

    [[nodiscard]] bool save_mode() const { return save_.has_value(); }
    [[nodiscard]] const std::string& pack_id() const { return pack_id_; }
    [[nodiscard]] const std::vector<SlotInfo>& slots() const { return slots_; }
    [[nodiscard]] const ui::Menu& menu() const { return menu_; }
    [[nodiscard]] const SaveLoadState& state() const { return state_; }
    [[nodiscard]] const std::optional<save::SaveGame>& held() const { return save_; }
    [[nodiscard]] std::uint64_t now() const { return now_; }
    // The box of the cursor row's details on a screen of this size; none when it does not fit.
    [[nodiscard]] std::optional<platform::Rect> detail_rect(Size screen) const;
    // Where the times come from (the system clock unless a test sets another).
    void set_clock(Clock clock) { clock_ = std::move(clock); }

  private:
    SaveLoadScreen(std::string pack_id, std::optional<save::SaveGame> save);

    [[nodiscard]] ScreenRequest update_browsing(const SaveLoadContext& ctx);
    [[nodiscard]] ScreenRequest update_actions(const SaveLoadContext& ctx, SaveLoadState::Actions& actions);
    void open_actions(const SaveLoadContext& ctx, std::uint64_t row);
    void open_confirm(const SaveLoadContext& ctx, std::uint64_t row, SlotAction action);
    [[nodiscard]] ScreenRequest failed(const SaveLoadContext& ctx, std::string toast);
    void draw_detail(gfx::Gfx& gfx);

    SaveLoadState state_;
    std::string pack_id_;
    std::vector<SlotInfo> slots_;
    ui::Menu menu_;
    std::optional<save::SaveGame> save_;
    std::uint64_t now_ = 0;
    Clock clock_;
};

[[nodiscard]] ScreenRequest push_saveload_screen(std::unique_ptr<SaveLoadScreen> screen);

}  // namespace kestrel::game
