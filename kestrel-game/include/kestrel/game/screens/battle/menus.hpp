#pragma once

// The battle screen's lists as menu rows, and where they go: the battle menu, the unit list with its side
// tabs, and the command menu, strategy list and item list of the selected unit.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/battle/state.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/platform/geometry.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::game::battle_screen {

// The rows of the battle menu, in order.
enum class BattleMenuAction : std::uint8_t {
    EndTurn,
    UnitList,
    Objectives,
    SuspendSave,
    QuickSave,
    QuickLoad,
    OpenSettings,
    ToTitle,
};
inline constexpr std::array<std::string_view, 8> kBattleMenuLabels{
    "턴 종료",        "부대 일람",          "승리 조건", "중단 기록",
    "순간 저장 (F5)", "순간 불러오기 (F9)", "설정",      "타이틀로"};

// The eight rows, framed and centred in the map view.
[[nodiscard]] ui::Menu battle_menu(gfx::Gfx& gfx, platform::Rect view);

// The sides of the unit list's tabs: 0 player, 1 ally, 2 enemy.
inline constexpr std::uint8_t kUnitListSides = 3;
[[nodiscard]] battle::Side unit_list_side(std::uint8_t tab);
// The active units of a side, in index order.
[[nodiscard]] std::vector<std::uint64_t> unit_list_units(const battle::BattleState& state, std::uint8_t tab);
// One row per unit: its name, class and level (with " (행동 끝)" for a player unit that has acted), its
// troops; a side without units has the one disabled row "— 없음 —".
[[nodiscard]] std::vector<ui::MenuItem> unit_list_rows(std::span<const std::uint64_t> units,
                                                       const battle::BattleState& state,
                                                       const load::LoadedPack& pack, std::uint8_t tab);
// The list, 300 wide, below its tabs in the map view; its names' column fits the widest name, from 64 to
// 112 wide.
[[nodiscard]] ui::Menu unit_list_menu(gfx::Gfx& gfx, std::vector<ui::MenuItem> rows, platform::Rect view);
// A side's tab over the list of that view, and the tab a point lies on (edges included).
[[nodiscard]] platform::Rect unit_list_tab(platform::Rect view, std::uint8_t tab);
[[nodiscard]] std::optional<std::uint8_t> unit_list_tab_at(platform::Rect view, platform::Point p);

// Which list the command menu shows.
enum class CommandMenuKind : std::uint8_t { Commands = 0, Strategies = 1, Items = 2 };

[[nodiscard]] std::vector<ui::MenuItem> command_menu_rows(const load::LoadedPack& pack,
                                                          const battle::BattleState& state,
                                                          std::uint64_t unit);
[[nodiscard]] std::vector<ui::MenuItem> strategy_menu_rows(std::span<const StrategyChoice> choices);
[[nodiscard]] std::vector<ui::MenuItem> item_menu_rows(std::span<const ItemChoice> choices);

// The command menu of those rows, sized and placed for a unit whose cell's top-left corner is at
// `unit_origin`: the commands beside the unit (right of it when they fit, else left; the other side when
// that one fits and only it leaves the cells at `targets` uncovered), the lists at the side of `area`
// away from it; kept 4 pixels inside `area` and below the top of `view`. Where the area is too small for
// the menu, its left and top edges stay inside.
[[nodiscard]] ui::Menu command_menu(gfx::Gfx& gfx, CommandMenuKind kind, std::vector<ui::MenuItem> rows,
                                    platform::Point unit_origin, float cell_size, platform::Rect area,
                                    platform::Rect view, std::span<const platform::Point> targets = {});

// A strategy or item list keeps a column for its rows' 16-pixel icons left of the names.
inline constexpr float kListIconColumn = 18;
// The left edge of a list row's icon.
[[nodiscard]] float list_icon_x(const ui::Menu& menu);

}  // namespace kestrel::game::battle_screen
