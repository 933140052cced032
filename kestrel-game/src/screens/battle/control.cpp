// The player's input in battle, layer by layer from the top: the question, the overlay, the command menu,
// then the map with its pointer, keys, clicks and the automatic end of the turn.

#include "kestrel/game/screens/battle/control.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/battle/combat.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::battle_screen {

namespace {

using platform::Point;
using platform::Rect;

Rect menu_rect(const ui::Menu& menu) {
    return {menu.x, menu.y, menu.width, menu.height()};
}

// The four numbers are read as left, top, width and height, in that order.
Rect area_of(const pack::FrameArea& a) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
            static_cast<float>(a[3])};
}

bool shift_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::LeftShift) || keys.is_down(platform::Key::RightShift);
}

// The cells the cursor steps through while choosing a unit target.
std::vector<map::Pos> target_cells(const Selection& selection, const battle::BattleState& state) {
    if (const auto* s = std::get_if<Selection::AttackTarget>(&selection.value))
        return candidate_cells(state, s->targets);
    if (const auto* s = std::get_if<Selection::ItemTarget>(&selection.value)) {
        // The targets belong to the chosen item, not to the whole list. A chosen index out of
        // range, or an item holding a reason instead of units, gives no cells.
        if (s->chosen < s->items.size())
            if (const auto* units = s->items[s->chosen].units()) return candidate_cells(state, *units);
    }
    return {};
}

// The map cell under a canvas point, if the point lies on the map inside the view.
std::optional<map::Pos> cell_under(const BattleCamera& camera, Point p) {
    if (!in_rect(p, camera.view())) return std::nullopt;
    // The scroll is rounded just as cell_origin rounds it, so the cell found is the one drawn
    // under the pointer. The shake is left out.
    const float px = p.x - camera.view().x + std::round(camera.scroll().x);
    const float py = p.y - camera.view().y + std::round(camera.scroll().y);
    // This must come before the division: -0.5 would be cut to cell 0. It also turns away the
    // empty border around a map smaller than the view, where the scroll is negative.
    if (px < 0 || py < 0 || px >= camera.map_size().w || py >= camera.map_size().h) return std::nullopt;
    // px is not negative here, so cutting off the fraction rounds down: 100 with cells of 48 gives
    // cell 2.
    return map::Pos{static_cast<std::int32_t>(px / camera.cell_size()),
                    static_cast<std::int32_t>(py / camera.cell_size())};
}

// Where the command menu may go: the map view inside a pack's frame, else the whole canvas.
Rect menu_area(const ControlReach& reach) {
    const platform::Size canvas = reach.input.gfx.canvas().size();
    return reach.frame != nullptr ? reach.camera.view() : Rect{0, 0, canvas.w, canvas.h};
}

// Scrolls the view towards the edge the pointer is near.
void edge_scroll(BattleCamera& camera, Point pointer, float dt) {
    const Rect v = camera.view();
    const float band = kEdgeScrollBand;
    // The left and top bands are tested first and win if the view is so small that the bands
    // overlap. In a corner both axes move at once.
    const float dx = pointer.x < v.x + band ? -1.0f : (pointer.x > v.x + v.w - band ? 1.0f : 0.0f);
    const float dy = pointer.y < v.y + band ? -1.0f : (pointer.y > v.y + v.h - band ? 1.0f : 0.0f);
    if (dx != 0 || dy != 0) {
        // Scaling by dt makes the scroll speed independent of the frame rate; pan_to stops it at
        // the map's edge.
        const float step = kEdgeScrollSpeed * dt;
        camera.pan_to({camera.scroll().x + dx * step, camera.scroll().y + dy * step});
    }
}

}  // namespace

void PlayerControl::open_battle_menu(const ControlReach& reach) {
    overlay_ = {BattleOverlay::BattleMenu{battle_menu(reach.input.gfx, reach.camera.view())}};
    reach.input.battle.cue("confirm");
}

void PlayerControl::open_unit_list(const ControlReach& reach, std::uint8_t side) {
    // An unknown side falls back to the first tab instead of opening a list without a tab.
    const std::uint8_t tab = side < kUnitListSides ? side : 0;
    std::vector<std::uint64_t> units = unit_list_units(reach.state, tab);
    // The rows are built from the same vector that is stored beside the menu, so a confirmed row
    // number is also the index of its unit. Keep both in one order, and build the rows before the
    // vector is moved away.
    ui::Menu menu = unit_list_menu(reach.input.gfx, unit_list_rows(units, reach.state, reach.pack, tab),
                                   reach.camera.view());
    overlay_ = {BattleOverlay::UnitList{std::move(units), std::move(menu), tab}};
}

// Ends a shown move: the moving unit gets its command menu if it can still act, and otherwise the
// selection goes idle. Any other selection is left as it is, but the undo flag and the timer are
// cleared in each case.
void PlayerControl::settle(const battle::BattleState& state) {
    if (const auto* moving = std::get_if<Selection::Moving>(&selection_.value)) {
        const std::uint64_t unit = moving->unit;
        // The unit and the undo copy are taken out first, because moving points into selection_
        // and dangles once a new value is assigned.
        UndoCopy undo = undo_allowed_ ? moving->undo : nullptr;
        selection_ = {Selection::Idle{}};
        if (player_can_act(state, unit)) selection_ = {Selection::UnitMenu{unit, std::move(undo)}};
    }
    undo_allowed_ = false;
    auto_end_timer_ = 0;
}

// Puts the cursor on the first unit able to act. If there is none it goes to the active lord, and
// without one the cursor and the camera stay where they are.
void PlayerControl::begin_player_phase(const battle::BattleState& s, BattleCamera& camera) {
    selection_ = {Selection::Idle{}};
    const std::vector<std::uint64_t> can_act = can_act_units(s);
    const auto lord =
        std::ranges::find_if(s.units, [](const battle::Unit& u) { return u.active() && u.lord; });
    const battle::Unit* unit =
        !can_act.empty() ? &s.units[can_act.front()] : (lord == s.units.end() ? nullptr : &*lord);
    if (unit == nullptr) return;
    cursor_ = unit->pos;
    camera.focus_cell(cursor_);
}

void PlayerControl::cursor_to_candidate(std::optional<map::Pos> cell, BattleCamera& camera) {
    if (!cell) return;
    cursor_ = *cell;
    camera.follow(cursor_, kFollowCandidateMargin);
}

// Called once a menu choice has led to a target state, so that the player starts on a sensible
// cell. Strategies and items have their own way of picking it; an attack takes the first target of
// its list. Without a candidate the cursor does not move.
void PlayerControl::cursor_to_first_target(const battle::BattleState& state, const load::LoadedPack& pack,
                                           BattleCamera& camera) {
    if (const auto* s = std::get_if<Selection::StrategyTarget>(&selection_.value)) {
        if (s->chosen < s->strategies.size())
            if (const auto* cells = s->strategies[s->chosen].cells())
                cursor_to_candidate(strategy_candidate(state, *cells), camera);
        return;
    }
    if (const auto* s = std::get_if<Selection::ItemTarget>(&selection_.value)) {
        if (s->chosen < s->items.size())
            if (const auto first = first_item_target(state, pack, s->items[s->chosen]);
                first && *first < state.units.size())
                cursor_to_candidate(state.units[*first].pos, camera);
        return;
    }
    const std::vector<map::Pos> cells = target_cells(selection_, state);
    if (!cells.empty()) cursor_to_candidate(cells.front(), camera);
}

// Makes command_menu_ match the selection: built for the three menu states and removed for all
// others. The kind is remembered beside the menu to notice a change from one list to another.
void PlayerControl::sync_command_menu(gfx::Gfx& gfx, const battle::BattleState& state,
                                      const load::LoadedPack& pack, const BattleCamera& camera,
                                      platform::Rect area) {
    std::optional<CommandMenuKind> kind;
    std::vector<ui::MenuItem> rows;
    const std::optional<std::uint64_t> unit = selection_.unit();
    if (selection_.is<Selection::UnitMenu>()) kind = CommandMenuKind::Commands;
    if (selection_.is<Selection::StrategyList>()) kind = CommandMenuKind::Strategies;
    if (selection_.is<Selection::ItemList>()) kind = CommandMenuKind::Items;
    if (!kind || !unit || *unit >= state.units.size()) {
        command_menu_.reset();
        return;
    }
    // A menu of the same kind is kept whole, with its highlighted row and its place. New rows for
    // the same kind therefore appear only after the menu has been reset in between.
    if (command_menu_ && command_menu_kind_ == *kind) return;
    if (const auto* list = std::get_if<Selection::StrategyList>(&selection_.value))
        rows = strategy_menu_rows(list->strategies);
    else if (const auto* items = std::get_if<Selection::ItemList>(&selection_.value))
        rows = item_menu_rows(items->items);
    else
        rows = command_menu_rows(pack, state, *unit);
    const map::Pos at = state.units[*unit].pos;
    // The enemies the unit may strike from where it stands stay in sight beside its commands.
    std::vector<Point> targets;
    if (*kind == CommandMenuKind::Commands)
        for (const std::uint64_t target : battle::attack_targets_from(state, pack, *unit, at.x, at.y))
            if (target < state.units.size()) targets.push_back(camera.cell_origin(state.units[target].pos));
    // The menu is placed once, from the unit's position on the canvas at this moment; it is not
    // moved afterwards by this function.
    command_menu_ = battle_screen::command_menu(gfx, *kind, std::move(rows), camera.cell_origin(at),
                                                camera.cell_size(), area, camera.view(), targets);
    command_menu_kind_ = *kind;
}

// Has to follow a change of selection_, because update looks at command_menu_ and not at the
// selection to decide whether a menu takes the input.
void PlayerControl::sync(const ControlReach& reach) {
    sync_command_menu(reach.input.gfx, reach.state, reach.pack, reach.camera, menu_area(reach));
}

// Carries out what the selection decided: runs a command, takes a move back, opens the battle menu
// or sounds the error. The selection may have changed even when there is nothing to carry out, so
// the menu is synced at the end for every outcome.
void PlayerControl::route_outcome(const ControlReach& reach, InputOutcome outcome) {
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, InputOutcome::Execute>) {
                const bool moving = std::holds_alternative<battle::Command::Move>(o.command.value);
                // Provisionally: a move shown at once settles the selection inside `execute`.
                undo_allowed_ = moving;
                const std::optional<battle::Events> events = reach.commands.execute(o.command);
                // No events means the command was not carried out. The selection goes back to
                // idle, since the state it was built on led nowhere.
                if (!events) {
                    undo_allowed_ = false;
                    selection_ = {Selection::Idle{}};
                } else if (!moving) {
                    undo_allowed_ = false;
                    selection_ = {Selection::Idle{}};
                } else {
                    // The session keeps the move for taking back exactly when its only event was the move.
                    undo_allowed_ = reach.commands.move_undoable();
                    // If the menu was already opened during execute, it took an undo copy on the
                    // provisional flag. That copy must go when the move can't be taken back, or
                    // cancel would offer it.
                    if (auto* menu = std::get_if<Selection::UnitMenu>(&selection_.value);
                        menu && !undo_allowed_)
                        menu->undo.reset();
                }
            } else if constexpr (std::is_same_v<T, InputOutcome::UndoMove>) {
                if (reach.commands.undo_move()) {
                    // The state has been restored by now, so this position is the tile the unit
                    // started from.
                    if (const auto unit = selection_.unit(); unit && *unit < reach.state.units.size())
                        cursor_ = reach.state.units[*unit].pos;
                    reach.input.battle.cue("cancel");
                } else {
                    selection_ = {Selection::Idle{}};
                    reach.input.battle.cue("error");
                }
            } else if constexpr (std::is_same_v<T, InputOutcome::OpenBattleMenu>) {
                open_battle_menu(reach);
            } else if constexpr (std::is_same_v<T, InputOutcome::Invalid>) {
                reach.input.battle.cue("error");
            }
        },
        outcome.value);
    sync(reach);
}

ScreenRequest PlayerControl::battle_menu_action(const ControlReach& reach, BattleMenuAction action) {
    using Action = BattleMenuAction;
    const InputContext& ctx = reach.input;
    switch (action) {
        case Action::EndTurn:
            // Ending the turn is asked about only while some unit could still act; otherwise it
            // happens at once.
            if (!can_act_units(reach.state).empty()) {
                confirm_ = BattleConfirm{ui::ConfirmDialog::create(ctx.gfx, kEndTurnQuestion), false};
            } else {
                // The selection is cleared and its menu removed before the phase ends, so that
                // nothing chosen in this turn is still open while the command runs.
                selection_ = {Selection::Idle{}};
                sync(reach);
                static_cast<void>(reach.commands.execute({battle::Command::EndPhase{}}));
            }
            return {};
        case Action::UnitList:
            open_unit_list(reach, 0);
            return {};
        case Action::Objectives:
            overlay_ = {BattleOverlay::Objectives{}};
            return {};
        case Action::SuspendSave:
            // A save is captured from the campaign, so without one there is only the error sound
            // and the message.
            if (ctx.battle.campaign == nullptr) {
                ctx.battle.cue("error");
                ui::push_toast_str(ctx.toasts, kNothingToSave);
                return {};
            }
            // The commands are told about the new screen before the request for it is returned;
            // opening the settings below does the same.
            reach.commands.menu_screen_pushed();
            return push_request(
                SaveLoadScreen::new_save(capture_save(reach.pack, *ctx.battle.campaign, &reach.state)));
        case Action::QuickSave:
            return {ScreenRequest::QuickSave{}};
        case Action::QuickLoad:
            return {ScreenRequest::QuickLoad{}};
        case Action::OpenSettings:
            reach.commands.menu_screen_pushed();
            return push_settings_screen();
        case Action::ToTitle:
            confirm_ = BattleConfirm{ui::ConfirmDialog::create(ctx.gfx, kToTitleQuestion), true};
            return {};
    }
    return {};
}

// Must be called only with a question open. One dialog serves three cases on yes: leaving for the
// title, running the stored command, or, with neither, ending the turn. No merely closes it, and
// until there is an answer it stays.
ScreenRequest PlayerControl::confirm_step(const ControlReach& reach) {
    ui::AudioCues cues(reach.input.battle.audio, reach.input.battle.assets);
    const ui::Answer answer = confirm_->dialog.update(reach.input.input, cues);
    if (answer == ui::Answer::Yes) {
        const bool to_title = confirm_->to_title;
        // Everything needed is taken out before the reset, which destroys the dialog and the
        // command with it.
        std::optional<battle::Command> command = std::move(confirm_->command);
        confirm_.reset();
        if (to_title) return flow_request({FlowEvent::ToTitle{}});
        if (command) {
            route_outcome(reach, {InputOutcome::Execute{std::move(*command)}});
            return {};
        }
        selection_ = {Selection::Idle{}};
        sync(reach);
        static_cast<void>(reach.commands.execute({battle::Command::EndPhase{}}));
    } else if (answer == ui::Answer::No) {
        confirm_.reset();
    }
    return {};
}

// Gets the overlay by value while the slot is already empty. Each path that keeps it open must put
// it back; returning without doing so closes it.
ScreenRequest PlayerControl::overlay_step(const ControlReach& reach, BattleOverlay open) {
    const InputContext& ctx = reach.input;
    Input& in = ctx.input;
    ui::AudioCues cues(ctx.battle.audio, ctx.battle.assets);
    const auto close_on_click_outside = [&](Rect panel) {
        // Checked after the menu has had its turn, so a click the menu has consumed does not also
        // close it. The click is then consumed to keep it from reaching the map.
        if (!in.input_consumed && in.click && !in_rect(*in.click, panel)) {
            ctx.battle.cue("cancel");
            in.input_consumed = true;
            return true;
        }
        return false;
    };
    if (auto* menu = std::get_if<BattleOverlay::BattleMenu>(&open.value)) {
        const ui::MenuEvent event = menu->menu.update(in, ctx.gfx, cues);
        // The row number is turned straight into an action, so the enumerators must stand in the
        // order of the labels. The overlay is not put back: the action may have put a new one,
        // such as the unit list, into the slot.
        if (event.kind == ui::MenuEvent::Kind::Confirmed && event.index < kBattleMenuLabels.size())
            return battle_menu_action(reach, static_cast<BattleMenuAction>(event.index));
        if (event.kind == ui::MenuEvent::Kind::Cancelled) return {};
        if (!close_on_click_outside(menu_rect(menu->menu))) overlay_ = std::move(open);
        return {};
    }
    if (auto* list = std::get_if<BattleOverlay::UnitList>(&open.value)) {
        const Rect view = reach.camera.view();
        std::optional<std::uint8_t> tab;
        if (!in.input_consumed && (in.dir == Direction::Left || in.dir == Direction::Right)) {
            const int step = in.dir == Direction::Left ? -1 : 1;
            // Adding the number of tabs before the remainder lets a step left from tab 0 reach the
            // last tab instead of going negative.
            tab = static_cast<std::uint8_t>((list->side + kUnitListSides + step) % kUnitListSides);
        } else if (!in.input_consumed && in.click) {
            tab = unit_list_tab_at(view, *in.click);
        }
        // A change of tab builds a new list and fills the slot again. It returns before the menu
        // is updated, so the same key or click does not also move through the old rows.
        if (tab) {
            ctx.battle.cue("cursor");
            in.input_consumed = true;
            open_unit_list(reach, *tab);
            return {};
        }
        const ui::MenuEvent event = list->menu.update(in, ctx.gfx, cues);
        if (event.kind == ui::MenuEvent::Kind::Confirmed) {
            // Two steps need checking: the row has to have a unit, and that unit has to exist in
            // the current state. If not, the list closes and the cursor stays.
            if (event.index < list->units.size() && list->units[event.index] < reach.state.units.size()) {
                cursor_ = reach.state.units[list->units[event.index]].pos;
                reach.camera.focus_cell(cursor_);
            }
            return {};
        }
        if (event.kind == ui::MenuEvent::Kind::Cancelled) return {};
        const Rect m = menu_rect(list->menu);
        // The panel reaches beyond the menu by 4 pixels at the sides and below and by 26 above. A
        // menu at 100, 100 of 200 by 300 gives a panel from 96, 74 to 304, 404, and clicks in
        // there do not close it.
        if (!close_on_click_outside({m.x - 4, m.y - 26, m.w + 8, m.h + 30})) overlay_ = std::move(open);
        return {};
    }
    if (open.is<BattleOverlay::Objectives>()) {
        if (!in.input_consumed && (in.confirm || in.click || in.cancel || in.right_pressed)) {
            ctx.battle.cue("cancel");
            in.input_consumed = true;
            return {};
        }
        overlay_ = std::move(open);
    }
    return {};
}

// Must be called only while command_menu_ holds a menu. route_outcome can reset or replace that
// menu through sync, so it is not read again after that call.
void PlayerControl::command_menu_step(const ControlReach& reach) {
    Input& in = reach.input.input;
    ui::AudioCues cues(reach.input.battle.audio, reach.input.battle.assets);
    const ui::MenuEvent event = command_menu_->update(in, reach.input.gfx, cues);
    if (event.kind == ui::MenuEvent::Kind::Confirmed) {
        route_outcome(reach, selection_.confirm_menu_row(reach.state, reach.pack, event.index));
        // Asked after the outcome is routed, when the selection has reached its new state; only a
        // target state moves the cursor.
        if (selection_.targeting()) cursor_to_first_target(reach.state, reach.pack, reach.camera);
    } else if (event.kind == ui::MenuEvent::Kind::Cancelled) {
        route_outcome(reach, selection_.cancel(reach.state, reach.pack));
    } else if (!in.input_consumed && in.click && !in_rect(*in.click, menu_rect(*command_menu_))) {
        reach.input.battle.cue("cancel");
        in.input_consumed = true;
        route_outcome(reach, selection_.cancel(reach.state, reach.pack));
    }
}

// An empty optional lets update go on to the map, while an empty request means the click was used
// and ends the step. The areas work only with a frame and nothing selected.
std::optional<ScreenRequest> PlayerControl::hot_area_step(const ControlReach& reach) {
    Input& in = reach.input.input;
    if (reach.frame == nullptr || !selection_.is<Selection::Idle>() || in.input_consumed || !in.click)
        return std::nullopt;
    const pack::BattleFrame& frame = *reach.frame;
    const Point click = *in.click;
    if (frame.menu && in_rect(click, area_of(*frame.menu))) {
        in.input_consumed = true;
        open_battle_menu(reach);
        return ScreenRequest{};
    }
    // The numbers are the tabs handed to open_unit_list: 0 for the allies' area and 2 for the
    // enemies'. An area the frame leaves out is skipped.
    for (const auto& [area, side] :
         {std::pair{frame.allies, std::uint8_t{0}}, std::pair{frame.enemies, std::uint8_t{2}}}) {
        if (area && in_rect(click, area_of(*area))) {
            in.input_consumed = true;
            reach.input.battle.cue("confirm");
            open_unit_list(reach, side);
            return ScreenRequest{};
        }
    }
    return std::nullopt;
}

// Follows the right button through none, pressed and dragging. Returns true when the press ended
// as a plain click and should cancel; a finished drag returns false.
bool PlayerControl::right_drag_step(const ControlReach& reach, bool pointer_in) {
    const Input& in = reach.input.input;
    BattleCamera& camera = reach.camera;
    // The right button pans once it has moved more than 4 pixels; a press let go before that cancels.
    using RightState = RightDrag::State;
    if (pointer_in && reach.input.window.buttons.is_down(platform::MouseButton::Right)) {
        if (right_drag_.state == RightState::None && in.right_pressed && !in.input_consumed)
            right_drag_ = {in.pointer, in.pointer, RightState::Pressed};
        const Point moved = in.pointer - right_drag_.origin;
        // Squares are compared to spare the root: with 4 pixels, a move of 3, 3 gives 18 against
        // 16 and pans, while 4, 0 gives 16 and does not yet. Once dragging, the distance no longer
        // matters.
        if ((right_drag_.state == RightState::Pressed &&
             moved.x * moved.x + moved.y * moved.y > kClickSlop * kClickSlop) ||
            right_drag_.state == RightState::Dragging) {
            // Old minus new position makes the map go with the pointer. On the first pan last is
            // still the press point, so the first 4 pixels are not lost.
            camera.pan_to(camera.scroll() + right_drag_.last - in.pointer);
            right_drag_.state = RightState::Dragging;
            right_drag_.last = in.pointer;
        }
        return false;
    }
    // A press and its release within one frame never held the button: a right click all the same.
    const bool cancel = right_drag_.state == RightState::Pressed ||
                        (right_drag_.state == RightState::None && in.right_pressed && !in.input_consumed);
    // The state is cleared after cancel has been read from it, so one press can't cancel twice.
    right_drag_.state = RightState::None;
    return cancel;
}

// Handles everything the pointer does short of choosing a cell, and returns whether a right click
// asks to cancel. The cancel itself is left to update, which first sees whether a cell was acted
// on.
bool PlayerControl::pointer_step(const ControlReach& reach, float dt) {
    Input& in = reach.input.input;
    BattleCamera& camera = reach.camera;
    const platform::WindowInput& window = reach.input.window;

    // Where the left button went down, for a second tap on the same cell.
    if (!in.input_consumed && in.left_pressed) press_cell_ = cursor_;

    const bool pointer_in = in.pointer_in_view();
    const bool pointer_on_view = pointer_in && in_rect(in.pointer, camera.view());
    const std::optional<map::Pos> hovered = pointer_in ? cell_under(camera, in.pointer) : std::nullopt;

    // A left drag on the map pans it.
    if (!in.input_consumed && in.drag && in_rect(in.drag->start, camera.view()))
        camera.pan_to(camera.scroll() - in.drag->delta);

    const bool cancel_request = right_drag_step(reach, pointer_in);

    // The wheel: two cells a notch, sideways with Shift.
    if (!in.input_consumed && in.wheel != 0 && pointer_on_view) {
        const float by = static_cast<float>(in.wheel) * kWheelCells * camera.cell_size();
        Point to = camera.scroll();
        if (shift_held(window.keys))
            to.x += by;
        else
            to.y += by;
        camera.pan_to(to);
    }

    // Touch: no edge scrolling from the first finger on.
    if (in.touch) touch_seen_ = true;

    // Edge scrolling while the pointer is near the view's edge and has not rested for a second.
    if (!touch_seen_ && right_drag_.state == RightDrag::State::None && !in.left_down && pointer_on_view &&
        idle_time_ < kEdgeScrollRest)
        edge_scroll(camera, in.pointer, dt);

    // The cursor follows the pointer.
    if (in.pointer_moved && (!in.drag || in.input_consumed) &&
        right_drag_.state != RightDrag::State::Dragging && hovered)
        cursor_ = *hovered;
    return cancel_request;
}

void PlayerControl::cancel_step(const ControlReach& reach) {
    // With nothing selected there is nothing to step back from, so no cancel sound; route_outcome
    // sounds what the outcome calls for.
    if (!selection_.is<Selection::Idle>()) {
        reach.input.battle.cue("cancel");
        // The unit is read before cancel, which may drop it from the selection. If cancelling
        // takes a move back, route_outcome sets the cursor again, to the restored tile.
        if (const auto unit = selection_.unit(); unit && *unit < reach.state.units.size())
            cursor_ = reach.state.units[*unit].pos;
    }
    route_outcome(reach, selection_.cancel(reach.state, reach.pack));
}

void PlayerControl::cell_action(const ControlReach& reach, map::Pos cell, bool from_click) {
    // Both are noted before act_on_cell, which may change the selection: the index shows whether
    // the state moved on, the flag whether a target was being chosen.
    const std::size_t before = selection_.value.index();
    const bool targeting = selection_.targeting();
    InputOutcome outcome = selection_.act_on_cell(reach.state, reach.pack, cell);
    const bool invalid = std::holds_alternative<InputOutcome::Invalid>(outcome.value);
    // After a touch, a tap on a cell that is no target steps back, as a finger has no right
    // button. A mouse click or the confirm key gets the error sound instead.
    if (targeting && from_click && touch_seen_ && invalid) {
        cancel_step(reach);
        return;
    }
    if (std::holds_alternative<InputOutcome::Execute>(outcome.value) || selection_.value.index() != before)
        reach.input.battle.cue("confirm");
    // An item that would change nothing is only used once the player says so; the answer defaults to no,
    // so that pressing on through the menus does not spend the unit's turn.
    if (const auto* execute = std::get_if<InputOutcome::Execute>(&outcome.value)) {
        if (const auto* use = std::get_if<battle::Command::UseItem>(&execute->command.value);
            use && use->target < reach.state.units.size() &&
            !item_would_help(reach.pack, use->item, reach.state.units[use->target])) {
            ui::ConfirmDialog dialog = ui::ConfirmDialog::create(reach.input.gfx, kNoEffectQuestion);
            dialog.yes_selected = false;
            // The command is copied into the question and not routed. confirm_step runs it on yes,
            // and on no it is dropped.
            confirm_ = BattleConfirm{std::move(dialog), false, execute->command};
            return;
        }
    }
    route_outcome(reach, std::move(outcome));
}

void PlayerControl::direction_step(const ControlReach& reach) {
    const Input& in = reach.input.input;
    if (!in.dir) return;
    // Attack and item targets are stepped through as a list. While aiming a strategy the list
    // stays empty and the cursor moves freely, cell by cell.
    const std::vector<map::Pos> targets =
        (selection_.is<Selection::AttackTarget>() || selection_.is<Selection::ItemTarget>())
            ? target_cells(selection_, reach.state)
            : std::vector<map::Pos>{};
    if (!targets.empty()) {
        const auto at = std::ranges::find(targets, cursor_);
        const bool back = in.dir == Direction::Up || in.dir == Direction::Left;
        const auto n = static_cast<std::ptrdiff_t>(targets.size());
        // When the pointer has left the cursor off the targets, any direction leads to the first
        // one.
        if (at == targets.end()) {
            cursor_ = targets.front();
        } else {
            const std::ptrdiff_t i = at - targets.begin();
            // Up and left go back, the others forward, and the ends join: with 3 targets, back
            // from 0 gives -1, then 2, and forward from 2 gives 3, then 0.
            cursor_ = targets[static_cast<std::size_t>(((i + (back ? -1 : 1)) % n + n) % n)];
        }
    } else {
        const map::BattleMap& m = reach.state.map;
        map::Pos next = cursor_;
        if (in.dir == Direction::Up) --next.y;
        if (in.dir == Direction::Down) ++next.y;
        if (in.dir == Direction::Left) --next.x;
        if (in.dir == Direction::Right) ++next.x;
        // Holds the cursor on the map, with width minus 1 as the last column. At the edge it stays
        // where it is, though the sound still plays.
        next.x = std::max(0, std::min(next.x, m.width - 1));
        next.y = std::max(0, std::min(next.y, m.height - 1));
        cursor_ = next;
    }
    reach.input.battle.cue("cursor");
    reach.camera.follow(cursor_, kFollowCandidateMargin);
}

void PlayerControl::cycle_step(const ControlReach& reach) {
    const platform::KeySet& keys = reach.input.window.keys;
    const bool next_key = keys.went_down(platform::Key::Tab) || keys.went_down(platform::Key::E);
    const bool previous_key = keys.went_down(platform::Key::Q);
    // Cycling is allowed only while no command is under way; in a menu or target state it would
    // throw the choice away.
    if (!(next_key || previous_key) ||
        !(selection_.is<Selection::Idle>() || selection_.is<Selection::Selected>() ||
          selection_.is<Selection::Inspect>()))
        return;
    const battle::BattleState& s = reach.state;
    // The search starts at the selected unit, else at the one under the cursor. It may be an enemy
    // or have acted already: next_unit_that_can_act then goes by its index. With neither, it
    // begins at the first or last unit.
    std::optional<std::uint64_t> current = selection_.unit();
    if (!current) current = s.unit_at(cursor_.x, cursor_.y);
    // If both directions are pressed in one frame, the next key wins.
    const std::optional<std::uint64_t> next = next_unit_that_can_act(s, current, next_key ? 1 : -1);
    if (!next) {
        reach.input.battle.cue("error");
        return;
    }
    cursor_ = s.units[*next].pos;
    reach.camera.focus_cell(cursor_);
    selection_.select_unit(s, reach.pack, *next);
    reach.input.battle.cue("cursor");
    // select_unit changes the selection without route_outcome, so the menu has to be synced here.
    sync(reach);
}

// Returns whether a cell was acted on, so that update can drop a cancel from the same frame.
bool PlayerControl::click_and_confirm_step(const ControlReach& reach) {
    const Input& in = reach.input.input;
    bool acted = false;
    // A click on a cell: in a target state the first tap on a new cell only moves the cursor.
    if (in.click) {
        // If the confirm key comes in the same frame the click is ignored, or one frame would act
        // twice.
        if (const std::optional<map::Pos> cell = cell_under(reach.camera, *in.click); cell && !in.confirm) {
            const bool second_tap = press_cell_ == *cell;
            cursor_ = *cell;
            // Outside the target states one click acts at once. While choosing a target, the click
            // must land on the cell the cursor was on at the press, so a finger can look at a
            // target before striking it.
            if (!selection_.targeting() || second_tap) {
                acted = true;
                cell_action(reach, *cell, true);
            } else {
                reach.input.battle.cue("cursor");
            }
        }
    }
    // The confirm key acts on the cursor's cell.
    if (in.confirm) {
        acted = true;
        cell_action(reach, cursor_, false);
    }
    return acted;
}

void PlayerControl::auto_end_step(const ControlReach& reach, float dt) {
    const battle::BattleState& s = reach.state;
    // Any condition that fails sets the timer back to 0, so the whole delay has to pass with
    // nobody able to act and nothing selected.
    if (!reach.input.auto_end_turn || !selection_.is<Selection::Idle>() || s.phase != battle::Side::Player ||
        s.outcome || !can_act_units(s).empty()) {
        auto_end_timer_ = 0;
        return;
    }
    auto_end_timer_ += dt;
    if (auto_end_timer_ < kAutoEndDelay) return;
    // Cleared before the command, so that a phase still unchanged in the next frame waits the full
    // delay again instead of ending at once.
    auto_end_timer_ = 0;
    static_cast<void>(reach.commands.execute({battle::Command::EndPhase{}}));
}

// Runs once a frame and hands the input to the topmost open layer. The question, the overlay and
// the command menu each return early, so nothing beneath them sees the input and the automatic end
// of the turn does not count on.
ScreenRequest PlayerControl::update(const ControlReach& reach, float dt) {
    Input& in = reach.input.input;
    if (confirm_) return confirm_step(reach);
    // The overlay is taken out of its slot; it goes back when it stays open.
    if (!overlay_.is<BattleOverlay::None>()) return overlay_step(reach, std::exchange(overlay_, {}));
    if (command_menu_) {
        command_menu_step(reach);
        return {};
    }
    if (std::optional<ScreenRequest> hot = hot_area_step(reach)) return std::move(*hot);
    bool cancel_request = pointer_step(reach, dt);
    // Tested after pointer_step, because a drag or the edge may still move the view while consumed
    // input must not reach the cells.
    if (in.input_consumed) return {};
    // The cancel key, unless the right button went down too.
    if (in.cancel && !in.right_pressed) cancel_request = true;
    direction_step(reach);
    cycle_step(reach);
    const bool acted = click_and_confirm_step(reach);
    // Acting on a cell wins over a cancel in the same frame, which would otherwise undo the step
    // just taken.
    if (cancel_request && !acted) cancel_step(reach);
    auto_end_step(reach, dt);
    return {};
}

}  // namespace kestrel::game::battle_screen
