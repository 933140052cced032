#pragma once

// What the battle frame is drawn with, and the small rules of the draw that are worth having on their own:
// which units are drawn and in what order, which sheet row a pose shows, the troop bar, the cells a
// strategy reaches at the cursor and the icon of a strategy.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/visuals.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/platform/geometry.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct StrategyDef;
}

namespace kestrel::game::battle_screen {

struct StrategyChoice;

// Everything of the application one battle frame is drawn with.
struct DrawContext {
    gfx::Gfx& gfx;
    gfx::Pictures& pictures;
    double time = 0;
    bool danger_range = false;               // the setting
    std::int64_t army_gold = 0;              // the campaign's; 0 without one
    std::optional<platform::Point> pointer;  // on the canvas
};

// The ascending indices in [from, to) of the visuals that are shown.
[[nodiscard]] std::vector<std::size_t> visible_unit_indices(std::span<const UnitVisual> units,
                                                            std::size_t from, std::size_t to);
// The shown units from the top row down: by pos.y + offset.y (floats in their total order), equal rows
// in index order.
[[nodiscard]] std::vector<std::size_t> unit_draw_order(std::span<const UnitVisual> units);

// The row of the 4 x 6 unit sheet for the visual's pose; `a` is the unit's animation clock.
[[nodiscard]] std::uint32_t sheet_row(const UnitVisual& v, double a);
// The sheet column of a facing: down 0, up 1, left 2, right 3.
[[nodiscard]] std::uint32_t sheet_column(std::uint8_t facing);

// How full the troop bar is: hp / max_hp held to 0..1; 0 for a maximum below 1 or a figure that is not a
// number.
[[nodiscard]] float troop_ratio(float hp, std::int32_t max_hp);
// Green above a half, yellow above a quarter, else red.
[[nodiscard]] platform::Color troop_colour(float ratio);

// The cells inside a map of w x h that a strategy reaches when aimed at the cursor.
[[nodiscard]] std::vector<map::Pos> strategy_area_cells(const pack::StrategyDef& def, map::Pos caster,
                                                        map::Pos cursor, std::int32_t w, std::int32_t h);

// The icon of the UI atlas a strategy shows in its list; none for a strategy the pack lacks.
[[nodiscard]] std::optional<std::string> strategy_icon_name(const load::LoadedPack& pack,
                                                            std::string_view strategy_id);
// The same for each choice of a strategy list, in order.
[[nodiscard]] std::vector<std::optional<std::string>> strategy_icon_names(
    const load::LoadedPack& pack, std::span<const StrategyChoice> choices);

// The threatened cells whose square of `size` at `origin` + cell x `pitch` is not wholly outside the view.
[[nodiscard]] std::vector<map::Pos> danger_cells_in_view(std::span<const map::Pos> cells,
                                                         platform::Point origin, float pitch, float size,
                                                         platform::Rect view);

// One colour of highlighted cells.
struct RangeLayer {
    std::vector<map::Pos> cells;
    platform::Color colour;
};

// The cursor's look: reddish while a target is being chosen.
[[nodiscard]] platform::Color cursor_colour(bool choosing_target);

}  // namespace kestrel::game::battle_screen
