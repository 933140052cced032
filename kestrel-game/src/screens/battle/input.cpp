#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/battle/combat.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game {

namespace anim {

namespace {

template <class T>
std::optional<std::uint64_t> unit_of(const T& s) {
    if constexpr (requires { s.unit; })
        return s.unit;
    else
        return std::nullopt;
}

template <class T>
UndoCopy undo_of(const T& s) {
    if constexpr (requires { s.undo; })
        return s.undo;
    else
        return nullptr;
}

const StrategyChoice* chosen_strategy(const Selection::StrategyTarget& s) {
    return s.chosen < s.strategies.size() ? &s.strategies[s.chosen] : nullptr;
}

const ItemChoice* chosen_item(const Selection::ItemTarget& s) {
    return s.chosen < s.items.size() ? &s.items[s.chosen] : nullptr;
}

InputOutcome execute(battle::Command command) {
    return {InputOutcome::Execute{std::move(command)}};
}

}  // namespace

std::optional<std::uint64_t> Selection::unit() const {
    return std::visit([](const auto& s) { return unit_of(s); }, value);
}

UndoCopy Selection::undo() const {
    return std::visit([](const auto& s) { return undo_of(s); }, value);
}

bool Selection::targeting() const {
    return is<AttackTarget>() || is<StrategyTarget>() || is<ItemTarget>();
}

void Selection::select_unit(const battle::BattleState& state, const load::LoadedPack& pack,
                            std::uint64_t unit) {
    if (unit >= state.units.size()) {
        value = Idle{};
        return;
    }
    if (player_can_act(state, unit)) {
        battle::MoveRange range = battle::movement_range_for_action(state, pack, unit);
        std::vector<map::Pos> reach = reach_tiles(state, pack, unit, range);
        value = Selected{unit, std::move(range), std::move(reach)};
        return;
    }
    // A unit of the side whose phase it is shows the range it had at the phase's start; one that has
    // acted too, so the whole range shows rather than none.
    const auto shown = [&](const battle::BattleState& s) {
        battle::MoveRange range = battle::movement_range_for_action(s, pack, unit);
        std::vector<map::Pos> reach = reach_tiles(s, pack, unit, range);
        value = Inspect{unit, std::move(range), std::move(reach)};
    };
    if (state.units[unit].side != state.phase) {
        shown(state);
        return;
    }
    battle::BattleState fresh = state;
    fresh.units[unit].moved = false;
    fresh.units[unit].acted = false;
    shown(fresh);
}

InputOutcome Selection::cancel(const battle::BattleState& state, const load::LoadedPack& pack) {
    using Out = InputOutcome;
    return std::visit(
        [&](auto& s) -> InputOutcome {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, Idle>) {
                return {Out::OpenBattleMenu{}};
            } else if constexpr (std::is_same_v<T, Selected> || std::is_same_v<T, Inspect>) {
                value = Idle{};
                return {Out::Nothing{}};
            } else if constexpr (std::is_same_v<T, Moving>) {
                return {Out::Nothing{}};
            } else if constexpr (std::is_same_v<T, UnitMenu>) {
                const std::uint64_t unit = s.unit;
                if (UndoCopy before = s.undo) {
                    select_unit(*before, pack, unit);
                    return {Out::UndoMove{std::move(before)}};
                }
                if (unit < state.units.size() && state.units[unit].moved) return {Out::Invalid{}};
                select_unit(state, pack, unit);
                return {Out::Nothing{}};
            } else if constexpr (std::is_same_v<T, StrategyTarget>) {
                value = StrategyList{s.unit, std::move(s.undo), std::move(s.strategies)};
                return {Out::Nothing{}};
            } else if constexpr (std::is_same_v<T, ItemTarget>) {
                value = ItemList{s.unit, std::move(s.undo), std::move(s.items)};
                return {Out::Nothing{}};
            } else {
                value = UnitMenu{s.unit, std::move(s.undo)};
                return {Out::Nothing{}};
            }
        },
        value);
}

InputOutcome Selection::confirm_menu_row(const battle::BattleState& state, const load::LoadedPack& pack,
                                         std::uint64_t row) {
    if (auto* menu = std::get_if<UnitMenu>(&value)) {
        if (row >= kUnitCommandLabels.size()) return {InputOutcome::Nothing{}};
        const auto kind = static_cast<UnitCommandKind>(row);
        if (!unit_command_enabled(state, pack, menu->unit, kind)) return {InputOutcome::Invalid{}};
        const std::uint64_t unit = menu->unit;
        UndoCopy undo = std::move(menu->undo);
        switch (kind) {
            case UnitCommandKind::Attack: {
                const map::Pos at = state.units[unit].pos;
                value = AttackTarget{unit, std::move(undo),
                                     battle::attack_targets_from(state, pack, unit, at.x, at.y)};
                break;
            }
            case UnitCommandKind::Strategy:
                value = StrategyList{unit, std::move(undo), strategy_choices(state, pack, unit)};
                break;
            case UnitCommandKind::Item:
                value = ItemList{unit, std::move(undo), item_choices(state, pack, unit)};
                break;
            case UnitCommandKind::Wait:
                value = Idle{};
                return execute({battle::Command::Wait{unit}});
        }
        return {InputOutcome::Nothing{}};
    }
    if (auto* list = std::get_if<StrategyList>(&value)) {
        if (row >= list->strategies.size() || list->strategies[row].cells() == nullptr)
            return {InputOutcome::Invalid{}};
        value = StrategyTarget{list->unit, std::move(list->undo), static_cast<std::size_t>(row),
                               std::move(list->strategies)};
        return {InputOutcome::Nothing{}};
    }
    if (auto* list = std::get_if<ItemList>(&value)) {
        if (row >= list->items.size() || list->items[row].units() == nullptr)
            return {InputOutcome::Invalid{}};
        value = ItemTarget{list->unit, std::move(list->undo), static_cast<std::size_t>(row),
                           std::move(list->items)};
        return {InputOutcome::Nothing{}};
    }
    return {InputOutcome::Nothing{}};
}

InputOutcome Selection::act_on_cell(const battle::BattleState& state, const load::LoadedPack& pack,
                                    map::Pos cell) {
    const std::optional<std::uint64_t> there = state.unit_at(cell.x, cell.y);
    const InputOutcome invalid{InputOutcome::Invalid{}};
    const InputOutcome nothing{InputOutcome::Nothing{}};
    if (is<Idle>()) {
        if (!there) return {InputOutcome::OpenBattleMenu{}};
        select_unit(state, pack, *there);
        return nothing;
    }
    if (is<Inspect>()) {
        if (there)
            select_unit(state, pack, *there);
        else
            value = Idle{};
        return nothing;
    }
    if (auto* s = std::get_if<Selected>(&value)) {
        const std::uint64_t unit = s->unit;
        if (unit < state.units.size() && state.units[unit].pos == cell) {
            value = UnitMenu{unit, nullptr};
            return nothing;
        }
        if (battle::pos_set_contains(s->range, cell.x, cell.y)) {
            value = Moving{unit, std::make_shared<const battle::BattleState>(state)};
            return execute({battle::Command::Move{unit, cell}});
        }
        if (there) {
            select_unit(state, pack, *there);
            return nothing;
        }
        return invalid;
    }
    if (const auto* s = std::get_if<AttackTarget>(&value)) {
        if (there && std::ranges::find(s->targets, *there) != s->targets.end())
            return execute({battle::Command::Attack{s->unit, *there}});
        return invalid;
    }
    if (const auto* s = std::get_if<StrategyTarget>(&value)) {
        const StrategyChoice* chosen = chosen_strategy(*s);
        const std::vector<map::Pos>* cells = chosen ? chosen->cells() : nullptr;
        if (cells && std::ranges::find(*cells, cell) != cells->end())
            return execute({battle::Command::Strategy{s->unit, chosen->id, cell}});
        return invalid;
    }
    if (const auto* s = std::get_if<ItemTarget>(&value)) {
        const ItemChoice* chosen = chosen_item(*s);
        const std::vector<std::uint64_t>* units = chosen ? chosen->units() : nullptr;
        if (units && there && std::ranges::find(*units, *there) != units->end())
            return execute({battle::Command::UseItem{s->unit, chosen->id, *there}});
        return invalid;
    }
    return nothing;
}

}  // namespace anim

namespace {

using anim::BattleOverlay;
using anim::InputContext;
using anim::InputOutcome;
using anim::Selection;
using platform::Point;
using platform::Rect;

Rect menu_rect(const ui::Menu& menu) {
    return {menu.x, menu.y, menu.width, menu.height()};
}

Rect area_of(const pack::FrameArea& a) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
            static_cast<float>(a[3])};
}

bool shift_held(const platform::KeySet& keys) {
    return keys.is_down(platform::Key::LeftShift) || keys.is_down(platform::Key::RightShift);
}

// Sets the scroll the player asked for; a glide toward somewhere else ends when it moves.
void scroll_to(anim::BattleCamera& camera, Point wanted) {
    const Point next = camera.clamp(wanted.x, wanted.y);
    if (next == camera.scroll) return;
    camera.scroll = next;
    camera.mode = 0;
}

// The cells the cursor steps through while choosing a unit target.
std::vector<map::Pos> target_cells(const BattleScreen& screen) {
    if (const auto* s = std::get_if<Selection::AttackTarget>(&screen.selection.value))
        return anim::candidate_cells(screen.state(), s->targets);
    if (const auto* s = std::get_if<Selection::ItemTarget>(&screen.selection.value)) {
        if (s->chosen < s->items.size())
            if (const auto* units = s->items[s->chosen].units())
                return anim::candidate_cells(screen.state(), *units);
    }
    return {};
}

// The cursor on the first candidate of a target choice that has just begun.
void cursor_to_first_target(BattleScreen& screen) {
    if (const auto* s = std::get_if<Selection::StrategyTarget>(&screen.selection.value)) {
        if (s->chosen < s->strategies.size())
            if (const auto* cells = s->strategies[s->chosen].cells())
                screen.cursor_to_candidate(anim::strategy_candidate(screen.state(), *cells));
        return;
    }
    const std::vector<map::Pos> cells = target_cells(screen);
    if (!cells.empty()) screen.cursor_to_candidate(cells.front());
}

// The map cell under a canvas point, if the point lies on the map inside the view.
std::optional<map::Pos> cell_under(const anim::BattleCamera& camera, Point p) {
    if (!in_rect(p, camera.view)) return std::nullopt;
    const float px = p.x - camera.view.x + std::round(camera.scroll.x);
    const float py = p.y - camera.view.y + std::round(camera.scroll.y);
    if (px < 0 || py < 0 || px >= camera.map_size.w || py >= camera.map_size.h) return std::nullopt;
    return map::Pos{static_cast<std::int32_t>(px / camera.cell_size),
                    static_cast<std::int32_t>(py / camera.cell_size)};
}

}  // namespace

anim::InputContext BattleScreen::input_context(App& app, const Context& battle) {
    return {battle, app.input, app.window().input(), app.gfx, app.toasts, app.settings.auto_end_turn};
}

ScreenRequest BattleScreen::player_input(App& app, float dt) {
    const Context battle = battle_context(app);
    return player_input(input_context(app, battle), dt);
}

void BattleScreen::open_battle_menu(const InputContext& ctx) {
    overlay = {BattleOverlay::BattleMenu{anim::battle_menu(ctx.gfx, camera.view)}};
    ctx.battle.cue("confirm");
}

void BattleScreen::open_unit_list(gfx::Gfx& gfx, std::uint8_t side) {
    const std::uint8_t tab = side < anim::kUnitListSides ? side : 0;
    std::vector<std::uint64_t> units = anim::unit_list_units(state(), tab);
    ui::Menu menu = anim::unit_list_menu(gfx, anim::unit_list_rows(units, state(), *pack, tab), camera.view);
    overlay = {BattleOverlay::UnitList{std::move(units), std::move(menu), tab}};
}

void BattleScreen::settle_selection() {
    if (const auto* moving = std::get_if<Selection::Moving>(&selection.value)) {
        const std::uint64_t unit = moving->unit;
        anim::UndoCopy undo = undo_allowed ? moving->undo : nullptr;
        selection = {Selection::Idle{}};
        if (anim::player_can_act(state(), unit)) selection = {Selection::UnitMenu{unit, std::move(undo)}};
    }
    undo_allowed = false;
    auto_end_timer = 0;
}

void BattleScreen::sync_command_menu(gfx::Gfx& gfx) {
    std::optional<anim::CommandMenuKind> kind;
    std::vector<ui::MenuItem> rows;
    const std::optional<std::uint64_t> unit = selection.unit();
    if (selection.is<Selection::UnitMenu>()) kind = anim::CommandMenuKind::Commands;
    if (selection.is<Selection::StrategyList>()) kind = anim::CommandMenuKind::Strategies;
    if (selection.is<Selection::ItemList>()) kind = anim::CommandMenuKind::Items;
    if (!kind || !unit || *unit >= state().units.size()) {
        command_menu.reset();
        return;
    }
    if (command_menu && command_menu_kind == *kind) return;
    if (const auto* list = std::get_if<Selection::StrategyList>(&selection.value))
        rows = anim::strategy_menu_rows(list->strategies);
    else if (const auto* items = std::get_if<Selection::ItemList>(&selection.value))
        rows = anim::item_menu_rows(items->items);
    else
        rows = anim::command_menu_rows(*pack, state(), *unit);
    const platform::Size canvas = gfx.canvas().size();
    const Rect area = frame ? camera.view : Rect{0, 0, canvas.w, canvas.h};
    const Point origin = camera.cell_origin(state().units[*unit].pos);
    command_menu =
        anim::command_menu(gfx, *kind, std::move(rows), origin, camera.cell_size, area, camera.view);
    command_menu_kind = *kind;
}

void BattleScreen::route_outcome(const InputContext& ctx, InputOutcome outcome) {
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, InputOutcome::Execute>) {
                const bool moving = std::holds_alternative<battle::Command::Move>(o.command.value);
                // Provisionally: a move shown at once settles the selection inside `execute`.
                undo_allowed = moving;
                const std::optional<battle::Events> events = execute(ctx.battle, o.command);
                if (!events) {
                    undo_allowed = false;
                    selection = {Selection::Idle{}};
                } else if (!moving) {
                    undo_allowed = false;
                    selection = {Selection::Idle{}};
                } else {
                    // The session keeps the move for taking back exactly when its only event was the move.
                    undo_allowed = session.can_undo();
                    if (auto* menu = std::get_if<Selection::UnitMenu>(&selection.value);
                        menu && !undo_allowed)
                        menu->undo.reset();
                }
            } else if constexpr (std::is_same_v<T, InputOutcome::UndoMove>) {
                if (undo_move()) {
                    if (const auto unit = selection.unit(); unit && *unit < state().units.size())
                        cursor = state().units[*unit].pos;
                    ctx.battle.cue("cancel");
                } else {
                    selection = {Selection::Idle{}};
                    ctx.battle.cue("error");
                }
            } else if constexpr (std::is_same_v<T, InputOutcome::OpenBattleMenu>) {
                open_battle_menu(ctx);
            } else if constexpr (std::is_same_v<T, InputOutcome::Invalid>) {
                ctx.battle.cue("error");
            }
        },
        outcome.value);
    sync_command_menu(ctx.gfx);
}

namespace {

// The row of the battle menu, carried out; the overlay is already closed.
ScreenRequest battle_menu_action(BattleScreen& screen, const InputContext& ctx,
                                 anim::BattleMenuAction action) {
    using Action = anim::BattleMenuAction;
    switch (action) {
        case Action::EndTurn:
            if (!anim::can_act_units(screen.state()).empty()) {
                screen.confirm =
                    anim::BattleConfirm{ui::ConfirmDialog::create(ctx.gfx, anim::kEndTurnQuestion), false};
            } else {
                screen.selection = {Selection::Idle{}};
                screen.sync_command_menu(ctx.gfx);
                static_cast<void>(screen.execute(ctx.battle, {battle::Command::EndPhase{}}));
            }
            return {};
        case Action::UnitList:
            screen.open_unit_list(ctx.gfx, 0);
            return {};
        case Action::Objectives:
            screen.overlay = {BattleOverlay::Objectives{}};
            return {};
        case Action::SuspendSave:
            if (ctx.battle.campaign == nullptr) {
                ctx.battle.cue("error");
                ui::push_toast_str(ctx.toasts, anim::kNothingToSave);
                return {};
            }
            screen.pushed = 1;
            return push_request(
                SaveLoadScreen::new_save(capture_save(*screen.pack, *ctx.battle.campaign, &screen.state())));
        case Action::QuickSave:
            return {ScreenRequest::QuickSave{}};
        case Action::QuickLoad:
            return {ScreenRequest::QuickLoad{}};
        case Action::OpenSettings:
            screen.pushed = 1;
            return push_settings_screen();
        case Action::ToTitle:
            screen.confirm =
                anim::BattleConfirm{ui::ConfirmDialog::create(ctx.gfx, anim::kToTitleQuestion), true};
            return {};
    }
    return {};
}

ScreenRequest overlay_input(BattleScreen& screen, const InputContext& ctx, BattleOverlay open) {
    Input& in = ctx.input;
    ui::AudioCues cues(ctx.battle.audio, ctx.battle.assets);
    const auto close_on_click_outside = [&](Rect panel) {
        if (!in.input_consumed && in.click && !in_rect(*in.click, panel)) {
            ctx.battle.cue("cancel");
            in.input_consumed = true;
            return true;
        }
        return false;
    };
    if (auto* menu = std::get_if<BattleOverlay::BattleMenu>(&open.value)) {
        const ui::MenuEvent event = menu->menu.update(in, ctx.gfx, cues);
        if (event.kind == ui::MenuEvent::Kind::Confirmed && event.index < anim::kBattleMenuLabels.size())
            return battle_menu_action(screen, ctx, static_cast<anim::BattleMenuAction>(event.index));
        if (event.kind == ui::MenuEvent::Kind::Cancelled) return {};
        if (!close_on_click_outside(menu_rect(menu->menu))) screen.overlay = std::move(open);
        return {};
    }
    if (auto* list = std::get_if<BattleOverlay::UnitList>(&open.value)) {
        const Rect view = screen.camera.view;
        std::optional<std::uint8_t> tab;
        if (!in.input_consumed && (in.dir == Direction::Left || in.dir == Direction::Right)) {
            const int step = in.dir == Direction::Left ? -1 : 1;
            tab =
                static_cast<std::uint8_t>((list->side + anim::kUnitListSides + step) % anim::kUnitListSides);
        } else if (!in.input_consumed && in.click) {
            tab = anim::unit_list_tab_at(view, *in.click);
        }
        if (tab) {
            ctx.battle.cue("cursor");
            in.input_consumed = true;
            screen.open_unit_list(ctx.gfx, *tab);
            return {};
        }
        const ui::MenuEvent event = list->menu.update(in, ctx.gfx, cues);
        if (event.kind == ui::MenuEvent::Kind::Confirmed) {
            if (event.index < list->units.size() && list->units[event.index] < screen.state().units.size()) {
                screen.cursor = screen.state().units[list->units[event.index]].pos;
                screen.camera.focus_cell(screen.cursor);
            }
            return {};
        }
        if (event.kind == ui::MenuEvent::Kind::Cancelled) return {};
        const Rect m = menu_rect(list->menu);
        if (!close_on_click_outside({m.x - 4, m.y - 26, m.w + 8, m.h + 30})) screen.overlay = std::move(open);
        return {};
    }
    if (open.is<BattleOverlay::Objectives>()) {
        if (!in.input_consumed && (in.confirm || in.click || in.cancel || in.right_pressed)) {
            ctx.battle.cue("cancel");
            in.input_consumed = true;
            return {};
        }
        screen.overlay = std::move(open);
    }
    return {};
}

}  // namespace

ScreenRequest BattleScreen::player_input(const InputContext& ctx, float dt) {
    Input& in = ctx.input;
    const battle::BattleState& s = state();
    ui::AudioCues cues(ctx.battle.audio, ctx.battle.assets);

    // 1. The question.
    if (confirm) {
        const ui::Answer answer = confirm->dialog.update(in, cues);
        if (answer == ui::Answer::Yes) {
            const bool to_title = confirm->to_title;
            confirm.reset();
            if (to_title) return flow_request({FlowEvent::ToTitle{}});
            selection = {Selection::Idle{}};
            sync_command_menu(ctx.gfx);
            static_cast<void>(execute(ctx.battle, {battle::Command::EndPhase{}}));
        } else if (answer == ui::Answer::No) {
            confirm.reset();
        }
        return {};
    }

    // 2. The overlay, taken out of its slot; it goes back when it stays open.
    if (!overlay.is<BattleOverlay::None>()) return overlay_input(*this, ctx, std::exchange(overlay, {}));

    // 3. The command menu.
    if (command_menu) {
        const ui::MenuEvent event = command_menu->update(in, ctx.gfx, cues);
        if (event.kind == ui::MenuEvent::Kind::Confirmed) {
            route_outcome(ctx, selection.confirm_menu_row(s, *pack, event.index));
            if (selection.targeting()) cursor_to_first_target(*this);
        } else if (event.kind == ui::MenuEvent::Kind::Cancelled) {
            route_outcome(ctx, selection.cancel(s, *pack));
        } else if (!in.input_consumed && in.click && !in_rect(*in.click, menu_rect(*command_menu))) {
            ctx.battle.cue("cancel");
            in.input_consumed = true;
            route_outcome(ctx, selection.cancel(s, *pack));
        }
        return {};
    }

    // 4a. The hot areas of the pack's frame.
    if (frame && selection.is<Selection::Idle>() && !in.input_consumed && in.click) {
        const Point click = *in.click;
        if (frame->menu && in_rect(click, area_of(*frame->menu))) {
            in.input_consumed = true;
            open_battle_menu(ctx);
            return {};
        }
        for (const auto& [area, side] :
             {std::pair{frame->allies, std::uint8_t{0}}, std::pair{frame->enemies, std::uint8_t{2}}}) {
            if (area && in_rect(click, area_of(*area))) {
                in.input_consumed = true;
                ctx.battle.cue("confirm");
                open_unit_list(ctx.gfx, side);
                return {};
            }
        }
    }

    // b. Where the left button went down, for a second tap on the same cell.
    if (!in.input_consumed && in.left_pressed) press_cell = cursor;

    // c. The cell under the pointer.
    const bool pointer_in = in.pointer_in_view();
    const bool pointer_on_view = pointer_in && in_rect(in.pointer, camera.view);
    const std::optional<map::Pos> hovered = pointer_in ? cell_under(camera, in.pointer) : std::nullopt;

    // d. A left drag on the map pans it.
    if (!in.input_consumed && in.drag && in_rect(in.drag->start, camera.view))
        scroll_to(camera, camera.scroll - in.drag->delta);

    // e. The right button pans once it has moved more than 4 pixels; a press let go before that cancels.
    bool cancel_request = false;
    using RightState = anim::RightDrag::State;
    if (pointer_in && ctx.window.buttons.is_down(platform::MouseButton::Right)) {
        if (right_drag.state == RightState::None && in.right_pressed && !in.input_consumed)
            right_drag = {in.pointer, in.pointer, RightState::Pressed};
        const Point moved = in.pointer - right_drag.origin;
        if ((right_drag.state == RightState::Pressed &&
             moved.x * moved.x + moved.y * moved.y > kClickSlop * kClickSlop) ||
            right_drag.state == RightState::Dragging) {
            scroll_to(camera, camera.scroll + right_drag.last - in.pointer);
            right_drag.state = RightState::Dragging;
            right_drag.last = in.pointer;
        }
    } else {
        // A press and its release within one frame never held the button: a right click all the same.
        if (right_drag.state == RightState::Pressed ||
            (right_drag.state == RightState::None && in.right_pressed && !in.input_consumed))
            cancel_request = true;
        right_drag.state = RightState::None;
    }

    // f. The wheel: two cells a notch, sideways with Shift.
    if (!in.input_consumed && in.wheel != 0 && pointer_on_view) {
        const float by = static_cast<float>(in.wheel) * anim::kWheelCells * camera.cell_size;
        Point to = camera.scroll;
        if (shift_held(ctx.window.keys))
            to.x += by;
        else
            to.y += by;
        scroll_to(camera, to);
    }

    // g. Touch: no edge scrolling from the first finger on.
    if (in.touch) touch_seen = true;

    // h. Edge scrolling while the pointer is near the view's edge and has not rested for a second.
    if (!touch_seen && right_drag.state == RightState::None && !in.left_down && pointer_on_view &&
        idle_time < anim::kEdgeScrollRest) {
        const Rect v = camera.view;
        const float band = anim::kEdgeScrollBand;
        const float dx = in.pointer.x < v.x + band ? -1.0f : (in.pointer.x > v.x + v.w - band ? 1.0f : 0.0f);
        const float dy = in.pointer.y < v.y + band ? -1.0f : (in.pointer.y > v.y + v.h - band ? 1.0f : 0.0f);
        if (dx != 0 || dy != 0) {
            const float step = anim::kEdgeScrollSpeed * dt;
            scroll_to(camera, {camera.scroll.x + dx * step, camera.scroll.y + dy * step});
        }
    }

    // i. The cursor follows the pointer.
    if (in.pointer_moved && (!in.drag || in.input_consumed) && right_drag.state != RightState::Dragging &&
        hovered)
        cursor = *hovered;

    if (in.input_consumed) return {};

    // j. The cancel key, unless the right button went down too.
    if (in.cancel && !in.right_pressed) cancel_request = true;

    const auto cancel_step = [&] {
        if (!selection.is<Selection::Idle>()) {
            ctx.battle.cue("cancel");
            if (const auto unit = selection.unit(); unit && *unit < state().units.size())
                cursor = state().units[*unit].pos;
        }
        route_outcome(ctx, selection.cancel(state(), *pack));
    };
    bool acted = false;
    const auto cell_action = [&](map::Pos cell, bool from_click) {
        acted = true;
        const std::size_t before = selection.value.index();
        const bool targeting = selection.targeting();
        InputOutcome outcome = selection.act_on_cell(state(), *pack, cell);
        const bool invalid = std::holds_alternative<InputOutcome::Invalid>(outcome.value);
        if (targeting && from_click && touch_seen && invalid) {
            cancel_step();
            return;
        }
        if (std::holds_alternative<InputOutcome::Execute>(outcome.value) || selection.value.index() != before)
            ctx.battle.cue("confirm");
        route_outcome(ctx, std::move(outcome));
    };

    // k. Direction keys: through the targets while choosing a unit, else one cell.
    if (in.dir) {
        const std::vector<map::Pos> targets =
            (selection.is<Selection::AttackTarget>() || selection.is<Selection::ItemTarget>())
                ? target_cells(*this)
                : std::vector<map::Pos>{};
        if (!targets.empty()) {
            const auto at = std::ranges::find(targets, cursor);
            const bool back = in.dir == Direction::Up || in.dir == Direction::Left;
            const auto n = static_cast<std::ptrdiff_t>(targets.size());
            if (at == targets.end()) {
                cursor = targets.front();
            } else {
                const std::ptrdiff_t i = at - targets.begin();
                cursor = targets[static_cast<std::size_t>(((i + (back ? -1 : 1)) % n + n) % n)];
            }
        } else {
            const map::BattleMap& m = s.map;
            map::Pos next = cursor;
            if (in.dir == Direction::Up) --next.y;
            if (in.dir == Direction::Down) ++next.y;
            if (in.dir == Direction::Left) --next.x;
            if (in.dir == Direction::Right) ++next.x;
            next.x = std::max(0, std::min(next.x, m.width - 1));
            next.y = std::max(0, std::min(next.y, m.height - 1));
            cursor = next;
        }
        ctx.battle.cue("cursor");
        camera.follow(cursor, anim::kFollowCandidateMargin);
    }

    // l. Cycling through the units that can still act.
    const platform::KeySet& keys = ctx.window.keys;
    const bool next_key = keys.went_down(platform::Key::Tab) || keys.went_down(platform::Key::E);
    const bool previous_key = keys.went_down(platform::Key::Q);
    if ((next_key || previous_key) &&
        (selection.is<Selection::Idle>() || selection.is<Selection::Selected>() ||
         selection.is<Selection::Inspect>())) {
        std::optional<std::uint64_t> current = selection.unit();
        if (!current) current = s.unit_at(cursor.x, cursor.y);
        const std::optional<std::uint64_t> next = anim::next_unit_that_can_act(s, current, next_key ? 1 : -1);
        if (!next) {
            ctx.battle.cue("error");
        } else {
            cursor = s.units[*next].pos;
            camera.focus_cell(cursor);
            selection.select_unit(s, *pack, *next);
            ctx.battle.cue("cursor");
            sync_command_menu(ctx.gfx);
        }
    }

    // m. A click on a cell: in a target state the first tap on a new cell only moves the cursor.
    if (in.click) {
        if (const std::optional<map::Pos> cell = cell_under(camera, *in.click); cell && !in.confirm) {
            const bool second_tap = press_cell == *cell;
            cursor = *cell;
            if (!selection.targeting() || second_tap)
                cell_action(*cell, true);
            else
                ctx.battle.cue("cursor");
        }
    }

    // n. The confirm key acts on the cursor's cell.
    if (in.confirm) cell_action(cursor, false);

    // o. A cancel, unless a cell was acted on.
    if (cancel_request && !acted) cancel_step();

    // p. The turn ends by itself a moment after the last unit has acted.
    if (ctx.auto_end_turn && selection.is<Selection::Idle>() && state().phase == battle::Side::Player &&
        !state().outcome && anim::can_act_units(state()).empty()) {
        auto_end_timer += dt;
        if (auto_end_timer >= anim::kAutoEndDelay) {
            auto_end_timer = 0;
            static_cast<void>(execute(ctx.battle, {battle::Command::EndPhase{}}));
        }
    } else {
        auto_end_timer = 0;
    }
    return {};
}

}  // namespace kestrel::game
