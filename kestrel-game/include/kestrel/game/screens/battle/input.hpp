#pragma once

// The player's side of a battle: what is selected on the map (a unit, its destination, its command menu,
// a target), what one step of input leads to, and the modal pieces over the map (the battle menu, the
// unit list, the objectives, a yes/no question).

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/battle/command.hpp"
#include "kestrel/battle/path.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game::battle_screen {

struct BattleContext;

// The battle as it was just before a unit moved, kept while that move may still be taken back.
using UndoCopy = std::shared_ptr<const battle::BattleState>;

namespace selection {
struct Idle {
    bool operator==(const Idle&) const = default;
};
// An own unit that can act; the player picks where it goes.
struct Selected {
    std::uint64_t unit = 0;
    battle::MoveRange range;
    std::vector<map::Pos> reach;
    bool operator==(const Selected&) const = default;
};
// Any other unit: its range and reach are only shown.
struct Inspect {
    std::uint64_t unit = 0;
    battle::MoveRange range;
    std::vector<map::Pos> reach;
    bool operator==(const Inspect&) const = default;
};
// The move was carried out and is being shown.
struct Moving {
    std::uint64_t unit = 0;
    UndoCopy undo;
    bool operator==(const Moving&) const = default;
};
// The unit's command menu; `undo` only while its move may be taken back.
struct UnitMenu {
    std::uint64_t unit = 0;
    UndoCopy undo;
    bool operator==(const UnitMenu&) const = default;
};
struct AttackTarget {
    std::uint64_t unit = 0;
    UndoCopy undo;
    std::vector<std::uint64_t> targets;
    bool operator==(const AttackTarget&) const = default;
};
struct StrategyList {
    std::uint64_t unit = 0;
    UndoCopy undo;
    std::vector<StrategyChoice> strategies;
    bool operator==(const StrategyList&) const = default;
};
struct StrategyTarget {
    std::uint64_t unit = 0;
    UndoCopy undo;
    std::size_t chosen = 0;
    std::vector<StrategyChoice> strategies;
    bool operator==(const StrategyTarget&) const = default;
};
struct ItemList {
    std::uint64_t unit = 0;
    UndoCopy undo;
    std::vector<ItemChoice> items;
    bool operator==(const ItemList&) const = default;
};
struct ItemTarget {
    std::uint64_t unit = 0;
    UndoCopy undo;
    std::size_t chosen = 0;
    std::vector<ItemChoice> items;
    bool operator==(const ItemTarget&) const = default;
};
}  // namespace selection

namespace input_outcome {
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct Execute {
    battle::Command command;
    bool operator==(const Execute&) const = default;
};
struct UndoMove {
    UndoCopy before;
    bool operator==(const UndoMove&) const = default;
};
struct OpenBattleMenu {
    bool operator==(const OpenBattleMenu&) const = default;
};
struct Invalid {
    bool operator==(const Invalid&) const = default;
};
}  // namespace input_outcome

// What one step of the selection asks of the screen.
struct InputOutcome {
    using Nothing = input_outcome::Nothing;
    using Execute = input_outcome::Execute;
    using UndoMove = input_outcome::UndoMove;
    using OpenBattleMenu = input_outcome::OpenBattleMenu;
    using Invalid = input_outcome::Invalid;
    std::variant<Nothing, Execute, UndoMove, OpenBattleMenu, Invalid> value;
    bool operator==(const InputOutcome&) const = default;
};

struct Selection {
    using Idle = selection::Idle;
    using Selected = selection::Selected;
    using Inspect = selection::Inspect;
    using Moving = selection::Moving;
    using UnitMenu = selection::UnitMenu;
    using AttackTarget = selection::AttackTarget;
    using StrategyList = selection::StrategyList;
    using StrategyTarget = selection::StrategyTarget;
    using ItemList = selection::ItemList;
    using ItemTarget = selection::ItemTarget;
    std::variant<Idle, Selected, Inspect, Moving, UnitMenu, AttackTarget, StrategyList, StrategyTarget,
                 ItemList, ItemTarget>
        value;

    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
    // The unit selected; none when idle.
    [[nodiscard]] std::optional<std::uint64_t> unit() const;
    // The state before the unit's move while it may be taken back.
    [[nodiscard]] UndoCopy undo() const;
    // Choosing an attack, strategy or item target.
    [[nodiscard]] bool targeting() const;

    // Selected when the unit is the player's and can act now, else Inspect with its range as it would be
    // at the start of its side's phase.
    void select_unit(const battle::BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);
    // One step back.
    [[nodiscard]] InputOutcome cancel(const battle::BattleState& state, const load::LoadedPack& pack);
    // A row of the command menu, the strategy list or the item list chosen.
    [[nodiscard]] InputOutcome confirm_menu_row(const battle::BattleState& state,
                                                const load::LoadedPack& pack, std::uint64_t row);
    // The cell picked on the map.
    [[nodiscard]] InputOutcome act_on_cell(const battle::BattleState& state, const load::LoadedPack& pack,
                                           map::Pos cell);

    bool operator==(const Selection&) const = default;
};

namespace battle_overlay {
struct None {};
struct BattleMenu {
    ui::Menu menu;
};
struct UnitList {
    std::vector<std::uint64_t> units;
    ui::Menu menu;
    std::uint8_t side = 0;  // 0 player, 1 ally, 2 enemy
};
struct Objectives {};
}  // namespace battle_overlay

// The one modal piece over the map, if any.
struct BattleOverlay {
    using None = battle_overlay::None;
    using BattleMenu = battle_overlay::BattleMenu;
    using UnitList = battle_overlay::UnitList;
    using Objectives = battle_overlay::Objectives;
    std::variant<None, BattleMenu, UnitList, Objectives> value;

    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
};

// A yes/no question over the battle: end the turn with units still to act, leave for the title, or carry
// out `command` (an item that would change nothing).
struct BattleConfirm {
    BattleConfirm(ui::ConfirmDialog question, bool title, std::optional<battle::Command> then = std::nullopt)
        : dialog(std::move(question)), to_title(title), command(std::move(then)) {}

    ui::ConfirmDialog dialog;
    bool to_title = false;
    std::optional<battle::Command> command;
};

inline constexpr std::string_view kEndTurnQuestion = "아직 행동하지 않은 부대가 있습니다. 턴을 종료할까요?";
inline constexpr std::string_view kToTitleQuestion =
    "전투를 중단하고 타이틀로 돌아갈까요? 기록하지 않은 진행은 사라집니다.";
inline constexpr std::string_view kNothingToSave = "기록할 게임이 없습니다.";
inline constexpr std::string_view kNoEffectQuestion = "써도 효과가 없습니다. 그래도 사용할까요?";

// A right button press on the map: pressed, dragging the map, or none.
struct RightDrag {
    enum class State : std::uint8_t { Pressed = 0, Dragging = 1, None = 2 };
    platform::Point origin;
    platform::Point last;
    State state = State::None;
};

// Map panning speeds.
inline constexpr float kEdgeScrollSpeed = 220;  // pixels a second
inline constexpr float kEdgeScrollBand = 6;     // pixels from the view's edge
inline constexpr float kEdgeScrollRest = 1;     // seconds of pointer rest that stop it
inline constexpr float kWheelCells = 2;         // cells a notch
inline constexpr float kAutoEndDelay = 0.4f;    // seconds with nothing left to act

// What the player's input reaches beyond the battle's own parts.
struct InputContext {
    const BattleContext& battle;
    Input& input;
    const platform::WindowInput& window;  // keys and buttons held, beside the frame's presses
    gfx::Gfx& gfx;
    ui::ToastQueue& toasts;
    bool auto_end_turn = true;
};

}  // namespace kestrel::game::battle_screen
