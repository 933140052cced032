#pragma once

// The player's hand on the battle: the map cursor, what is selected, the modal pieces over the map and the
// command menu. It reads the battle and moves the camera; every change of the battle goes through the
// few operations the screen lends it (`BattleCommands`).

#include <cstdint>
#include <optional>

#include "kestrel/battle/command.hpp"
#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/battle/camera.hpp"
#include "kestrel/game/screens/battle/input.hpp"
#include "kestrel/game/screens/battle/menus.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/presentation.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game::battle_screen {

// What the player's input may do to the battle: carry out a command (its animation queued), take back
// the last move, and tell the screen that a menu screen goes over it.
class BattleCommands {
  public:
    virtual ~BattleCommands() = default;
    // The engine's events, or none when it refused the command.
    virtual std::optional<battle::Events> execute(const battle::Command& command) = 0;
    // False when there is no move to take back.
    virtual bool undo_move() = 0;
    // Whether the move just carried out may be taken back (it raised nothing but itself).
    [[nodiscard]] virtual bool move_undoable() const = 0;
    virtual void menu_screen_pushed() = 0;
};

// What one frame of the player's input reaches beyond the control's own state.
struct ControlReach {
    const battle::BattleState& state;
    const load::LoadedPack& pack;
    BattleCamera& camera;
    const pack::BattleFrame* frame;  // the pack's battle frame and its hot areas, if any
    BattleCommands& commands;
    const InputContext& input;
};

class PlayerControl {
  public:
    // ---- what the rest of the screen reads
    [[nodiscard]] const Selection& selection() const { return selection_; }
    [[nodiscard]] const BattleOverlay& overlay() const { return overlay_; }
    [[nodiscard]] const std::optional<BattleConfirm>& confirm() const { return confirm_; }
    [[nodiscard]] const std::optional<ui::Menu>& command_menu() const { return command_menu_; }
    [[nodiscard]] CommandMenuKind command_menu_kind() const { return command_menu_kind_; }
    [[nodiscard]] map::Pos cursor() const { return cursor_; }
    [[nodiscard]] bool touch_seen() const { return touch_seen_; }
    [[nodiscard]] bool undo_allowed() const { return undo_allowed_; }
    [[nodiscard]] float idle_time() const { return idle_time_; }

    // ---- what the screen and its tests set
    void put_cursor(map::Pos cell) { cursor_ = cell; }
    void select(Selection selection) { selection_ = std::move(selection); }
    void show_overlay(BattleOverlay overlay) { overlay_ = std::move(overlay); }
    void ask(std::optional<BattleConfirm> question) { confirm_ = std::move(question); }
    void set_touch_seen(bool seen) { touch_seen_ = seen; }
    // Seconds since the pointer last moved.
    void note_pointer(bool moved, float dt) { idle_time_ = moved ? 0 : idle_time_ + dt; }

    // One frame of the player's phase while the animation is idle: the question, the overlay, the command
    // menu, then the map. Its request is None unless a menu row or a hot area asks for more.
    ScreenRequest update(const ControlReach& reach, float dt);
    // An outcome of the selection carried out, then the command menu brought in line.
    void route_outcome(const ControlReach& reach, InputOutcome outcome);
    void open_battle_menu(const ControlReach& reach);
    void open_unit_list(const ControlReach& reach, std::uint8_t side);
    // Opens, keeps or closes the command menu, strategy list or item list as the selection asks; `area` is
    // where a menu may go.
    void sync_command_menu(gfx::Gfx& gfx, const battle::BattleState& state, const load::LoadedPack& pack,
                           const BattleCamera& camera, platform::Rect area);
    // Once a move has been shown: the unit's command menu when it can still act, else nothing selected.
    void settle(const battle::BattleState& state);
    // A new player phase: nothing selected, the cursor on the first unit that can act, else on the lord.
    void begin_player_phase(const battle::BattleState& state, BattleCamera& camera);
    // The cursor on the first candidate of a target choice that has just begun.
    void cursor_to_first_target(const battle::BattleState& state, const load::LoadedPack& pack,
                                BattleCamera& camera);
    // Puts the cursor on a candidate cell and keeps it in view.
    void cursor_to_candidate(std::optional<map::Pos> cell, BattleCamera& camera);

  private:
    ScreenRequest confirm_step(const ControlReach& reach);
    ScreenRequest overlay_step(const ControlReach& reach, BattleOverlay open);
    ScreenRequest battle_menu_action(const ControlReach& reach, BattleMenuAction action);
    void command_menu_step(const ControlReach& reach);
    std::optional<ScreenRequest> hot_area_step(const ControlReach& reach);
    // The pointer on the map: drags, the wheel and the edge scroll, the cursor under the pointer; true
    // when a right press was let go without a drag (a cancel).
    bool pointer_step(const ControlReach& reach, float dt);
    // The right button's drag pans the map; true for a press let go without a drag.
    bool right_drag_step(const ControlReach& reach, bool pointer_in);
    void direction_step(const ControlReach& reach);
    void cycle_step(const ControlReach& reach);
    // The cell acted on; true when a cell was acted on.
    bool click_and_confirm_step(const ControlReach& reach);
    void cell_action(const ControlReach& reach, map::Pos cell, bool from_click);
    void cancel_step(const ControlReach& reach);
    void auto_end_step(const ControlReach& reach, float dt);
    void sync(const ControlReach& reach);

    Selection selection_;
    BattleOverlay overlay_;
    std::optional<BattleConfirm> confirm_;
    std::optional<ui::Menu> command_menu_;
    CommandMenuKind command_menu_kind_ = CommandMenuKind::Commands;
    map::Pos cursor_;
    std::optional<map::Pos> press_cell_;  // the cursor cell when the left button last went down
    RightDrag right_drag_;
    float auto_end_timer_ = 0;
    float idle_time_ = 0;
    bool undo_allowed_ = false;  // the command menu after the move being shown may take it back
    bool touch_seen_ = false;    // a finger was ever on the screen: no edge scrolling from then on
};

}  // namespace kestrel::game::battle_screen
