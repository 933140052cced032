/*
 * Turns the player's presses on cells, menu rows and cancels into changes of the selection and
 * commands for the battle. The selection is one variant value: choosing a unit shows its range,
 * its own cell opens the unit menu, a menu row leads to targets or a list, and a target yields a
 * command. The battle state is only read here; the outcome tells the caller what to execute or
 * undo. The copy for undoing a move is handed from state to state, so cancelling can step back
 * through them.
 */
#include <algorithm>
#include <utility>

#include "kestrel/battle/combat.hpp"
#include "kestrel/game/screens/battle/input.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::battle_screen {

namespace {

// The member is looked for at compile time, so a state with a `unit` answers with it and any other
// with nothing; a new state needs no change here.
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

// Null when the index is past the list. The pointer leads into the selection's own list, so it is
// good only until the value is replaced.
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

// Shows a unit's range, to act with if the player can and otherwise just to look at; an id past
// the end clears the selection.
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
    // A unit of another side is measured from the state as it is.
    if (state.units[unit].side != state.phase) {
        shown(state);
        return;
    }
    // The flags are cleared on a copy, so the battle itself keeps the unit as moved or acted.
    battle::BattleState fresh = state;
    fresh.units[unit].moved = false;
    fresh.units[unit].acted = false;
    shown(fresh);
}

InputOutcome Selection::cancel(const battle::BattleState& state, const load::LoadedPack& pack) {
    using Out = InputOutcome;
    // `s` lives inside `value`, so each branch must take what it needs out of it before the new
    // state replaces it.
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
                // The range comes from the state before the move, because the battle is put back
                // only once the caller gets the UndoMove. This copy also keeps that state alive
                // when the menu and its pointer are gone.
                if (UndoCopy before = s.undo) {
                    select_unit(*before, pack, unit);
                    return {Out::UndoMove{std::move(before)}};
                }
                // A unit that has moved with no copy to go back to must stay in its menu.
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
                // The two lists and the attack's targets come here, one step from the unit menu.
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
        // The row number is the command's value, so the labels and UnitCommandKind must keep the
        // same order; the check above keeps the cast in range.
        const auto kind = static_cast<UnitCommandKind>(row);
        if (!unit_command_enabled(state, pack, menu->unit, kind)) return {InputOutcome::Invalid{}};
        // Taken out first, as `menu` points into the value replaced below.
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
                // Waiting drops the undo copy, so the move can no longer be taken back through the
                // selection.
                value = Idle{};
                return execute({battle::Command::Wait{unit}});
        }
        return {InputOutcome::Nothing{}};
    }
    if (auto* list = std::get_if<StrategyList>(&value)) {
        // A choice without cells cannot be used, and strategy_menu_rows disables its row by the
        // same test.
        if (row >= list->strategies.size() || list->strategies[row].cells() == nullptr)
            return {InputOutcome::Invalid{}};
        // The whole list goes along, so cancel can show it again without working it out.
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
        // The order matters: the unit's own cell opens the menu even if the range holds it, and
        // nothing has moved, so there is no undo copy.
        if (unit < state.units.size() && state.units[unit].pos == cell) {
            value = UnitMenu{unit, nullptr};
            return nothing;
        }
        if (battle::pos_set_contains(s->range, cell.x, cell.y)) {
            // The state is copied before the Move is carried out; `unit` was copied earlier
            // because this assignment ends `s`.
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
        // A strategy is aimed at a cell and this check asks for no unit there, unlike attacks and
        // items.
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

}  // namespace kestrel::game::battle_screen
