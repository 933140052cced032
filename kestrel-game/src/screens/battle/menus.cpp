/*
 * Builds the battle's menus: their rows, sizes and places on the screen. Row makers turn the state
 * or a list of choices into items, disabling what cannot be used, and menu makers measure and
 * place them. Command, strategy and item rows keep the order of what they stand for, because
 * Selection::confirm_menu_row takes a row number as an index.
 */
#include "kestrel/game/screens/battle/menus.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::battle_screen {

namespace {

constexpr float kUnitListWidth = 300;
constexpr std::uint64_t kUnitListRows = 9;
constexpr float kUnitNameLeast = 64;  // the unit list's names column
constexpr float kUnitNameMost = 112;
constexpr float kUnitNameGap = 8;
constexpr std::uint64_t kCommandRows = 7;

// `v` held in [lo, hi]; when the range is empty the lower bound wins, so the menu's left or top edge
// stays on the screen.
float keep_within(float v, float lo, float hi) {
    // std::clamp may not be used with `lo` above `hi`; here a `v` of 50 in [4, -20] gives 4.
    return std::max(std::min(v, hi), lo);
}

}  // namespace

ui::Menu battle_menu(gfx::Gfx& gfx, platform::Rect view) {
    std::vector<ui::MenuItem> rows;
    for (const std::string_view label : kBattleMenuLabels)
        rows.push_back(ui::MenuItem::plain(std::string(label)));
    ui::Menu menu = ui::Menu::create(std::move(rows), kBattleMenuLabels.size());
    menu.row_height = 16;
    menu.width = std::max(menu.content_width(gfx), 110.0f);
    // The 16 is the row height set above, so the two must change together.
    const float height = static_cast<float>(kBattleMenuLabels.size()) * 16 + 12;
    menu.x = std::round(view.x + (view.w - menu.width) / 2);
    menu.y = std::round(view.y + (view.h - height) / 2);
    return menu;
}

// Any tab other than 1 and 2 means the player's side.
battle::Side unit_list_side(std::uint8_t tab) {
    switch (tab) {
        case 1:
            return battle::Side::Ally;
        case 2:
            return battle::Side::Enemy;
        default:
            return battle::Side::Player;
    }
}

std::vector<std::uint64_t> unit_list_units(const battle::BattleState& state, std::uint8_t tab) {
    std::vector<std::uint64_t> out;
    const battle::Side side = unit_list_side(tab);
    for (std::uint64_t i = 0; i < state.units.size(); ++i)
        if (state.units[i].active() && state.units[i].side == side) out.push_back(i);
    return out;
}

std::vector<ui::MenuItem> unit_list_rows(std::span<const std::uint64_t> units,
                                         const battle::BattleState& state, const load::LoadedPack& pack,
                                         std::uint8_t tab) {
    std::vector<ui::MenuItem> rows;
    for (const std::uint64_t index : units) {
        if (index >= state.units.size()) continue;
        const battle::Unit& u = state.units[index];
        const auto def = pack.classes.find(u.class_);
        const std::string& class_name = def == pack.classes.end() ? u.class_ : def->second.name;
        std::string label = fmt::format("{} Lv{}", class_name, u.level);
        if (unit_list_side(tab) == battle::Side::Player && u.acted) label += " (행동 끝)";
        rows.push_back({std::move(label), u.name, fmt::format("{}/{}", u.hp, u.max_hp), true, false});
    }
    // One disabled row keeps an empty list from being blank.
    if (rows.empty()) rows.push_back({"— 없음 —", std::nullopt, std::nullopt, false, false});
    return rows;
}

ui::Menu unit_list_menu(gfx::Gfx& gfx, std::vector<ui::MenuItem> rows, platform::Rect view) {
    // The names' column is as wide as the widest name and a gap, within bounds that leave the class and
    // the troops their room; a name wider still is cut by the menu.
    float widest = 0;
    for (const ui::MenuItem& row : rows)
        if (row.prefix) widest = std::max(widest, gfx.measure_text(*row.prefix, gfx::FontKind::Main, 1));
    ui::Menu menu = ui::Menu::create(std::move(rows), kUnitListRows);
    menu.row_height = 16;
    // A widest name of 70.5 gives 79; one of 40 is raised to 64 and one of 120 held to 112.
    menu.prefix_width = std::clamp(std::ceil(widest + kUnitNameGap), kUnitNameLeast, kUnitNameMost);
    menu.width = kUnitListWidth;
    menu.wrap = false;
    menu.x = std::round(view.x + (view.w - kUnitListWidth) / 2);
    menu.y = view.y + 30;
    return menu;
}

// Tabs are 58 wide and 62 apart, which leaves a gap of 4 that belongs to no tab; tab 2 starts 124
// to the right of tab 0.
platform::Rect unit_list_tab(platform::Rect view, std::uint8_t tab) {
    const float x0 = view.x + (view.w - kUnitListWidth) / 2 + 4;
    return {x0 + 62 * static_cast<float>(tab), view.y + 6, 58, 19};
}

std::optional<std::uint8_t> unit_list_tab_at(platform::Rect view, platform::Point p) {
    for (std::uint8_t tab = 0; tab < kUnitListSides; ++tab)
        if (in_rect(p, unit_list_tab(view, tab))) return tab;
    return std::nullopt;
}

// Row i is the command with value i, enabled by the same test that confirm_menu_row repeats before
// acting.
std::vector<ui::MenuItem> command_menu_rows(const load::LoadedPack& pack, const battle::BattleState& state,
                                            std::uint64_t unit) {
    std::vector<ui::MenuItem> rows;
    for (std::size_t i = 0; i < kUnitCommandLabels.size(); ++i) {
        const auto kind = static_cast<UnitCommandKind>(i);
        rows.push_back({std::string(kUnitCommandLabels[i]), std::nullopt, std::nullopt,
                        unit_command_enabled(state, pack, unit, kind), false});
    }
    return rows;
}

// Unusable choices stay in as disabled rows, so a row number is still the index of its choice.
std::vector<ui::MenuItem> strategy_menu_rows(std::span<const StrategyChoice> choices) {
    std::vector<ui::MenuItem> rows;
    for (const StrategyChoice& c : choices)
        rows.push_back({c.name, std::nullopt, fmt::format("MP {}", c.mp), c.cells() != nullptr, false});
    return rows;
}

// An item without units to use it on stays in as a disabled row, for the same reason.
std::vector<ui::MenuItem> item_menu_rows(std::span<const ItemChoice> choices) {
    std::vector<ui::MenuItem> rows;
    for (const ItemChoice& c : choices)
        rows.push_back({c.name, std::nullopt, fmt::format("×{}", c.count), c.units() != nullptr, false});
    return rows;
}

float list_icon_x(const ui::Menu& menu) {
    return menu.x + menu.pad() + 9;
}

// Places the commands beside the unit and the lists in the half of the area away from it, then
// holds either within the area. `unit_origin` is the top left corner of the unit's cell.
ui::Menu command_menu(gfx::Gfx& gfx, CommandMenuKind kind, std::vector<ui::MenuItem> rows,
                      platform::Point unit_origin, float cell_size, platform::Rect area, platform::Rect view,
                      std::span<const platform::Point> targets) {
    // Read before the rows are moved into the menu.
    const std::size_t count = rows.size();
    ui::Menu menu = ui::Menu::create(std::move(rows), kCommandRows);
    const bool commands = kind == CommandMenuKind::Commands;
    menu.wrap = commands;
    menu.row_height = commands ? 16 : 18;
    if (!commands) menu.prefix_width = kListIconColumn;
    menu.width = commands ? std::max(menu.content_width(gfx), 76.0f) : 176;
    const float height =
        static_cast<float>(std::min<std::size_t>(std::max<std::size_t>(count, 1), kCommandRows)) * 16 + 12;
    const float right = area.x + area.w;
    float x = 0;
    float y = 0;
    if (commands) {
        // Centred on the cell: an origin of 200, a cell of 48 and a height of 76 give 186.
        y = unit_origin.y + cell_size / 2 - height / 2;
        const float beside_right = unit_origin.x + cell_size + 6;
        const float beside_left = unit_origin.x - menu.width - 6;
        // The right of the unit is preferred; the left is taken when the menu would pass the
        // area's right edge.
        const bool right_fits = beside_right + menu.width <= right - 4;
        x = right_fits ? beside_right : beside_left;
        // The menu should not hide the units the unit may strike: the other side when that one fits.
        const auto covers = [&](float at) {
            // Uses the top the menu ends up with after being held in the area, so the test fits
            // what is drawn.
            const float top = keep_within(y, view.y + 4, area.y + area.h - height - 4);
            return std::ranges::any_of(targets, [&](platform::Point cell) {
                // Edges that only touch do not count as covering.
                return cell.x < at + menu.width && cell.x + cell_size > at && cell.y < top + height &&
                       cell.y + cell_size > top;
            });
        };
        const float other = right_fits ? beside_left : beside_right;
        const bool other_fits = right_fits ? other >= area.x + 4 : other + menu.width <= right - 4;
        // The sides are swapped only when that helps: if both cover a target, the menu stays where
        // it was.
        if (covers(x) && other_fits && !covers(other)) x = other;
    } else {
        // In an area from 0 to 640, a unit in the left half puts the menu at 640 - 176 - 8 = 456.
        const bool left_half = unit_origin.x + cell_size / 2 < area.x + area.w / 2;
        x = left_half ? right - menu.width - 8 : area.x + 8;
        y = view.y + 6;
    }
    // If neither side has room, this pulls the menu back into the area, even over the unit.
    menu.x = std::round(keep_within(x, area.x + 4, right - menu.width - 4));
    menu.y = std::round(keep_within(y, view.y + 4, area.y + area.h - height - 4));
    return menu;
}

}  // namespace kestrel::game::battle_screen
