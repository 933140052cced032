#pragma once

// Attack and strategy ranges: a range name or an offset list turned into offsets, a strategy's cells
// around a tile, and which units a cast at a tile would hit.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/battle/action_error.hpp"
#include "kestrel/battle/board.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/variant/range_spec.hpp"

namespace kestrel::pack {
struct StrategyDef;
struct TerrainDef;
}  // namespace kestrel::pack

namespace kestrel::battle {

using variant::Offset;

// The offsets of a range: an offset list as written (order and repeats kept); a name by its shape, in
// row order from the top row, the centre included where the shape has it. None for a name that is no
// shape (callers take that as an empty range).
std::optional<std::vector<Offset>> parse_range_spec(const variant::RangeSpec& spec);

// The strategy's cells around (x, y), each once, in offset order; not clipped to the map. A cell whose
// coordinates leave the 32-bit range lies off every map and is left out.
std::vector<Pos> strategy_range_cells(const pack::StrategyDef& strategy, std::int32_t x, std::int32_t y);

// Whether the weather and the terrain let the strategy's element be cast there; a strategy without an
// element is allowed everywhere, an element on no terrain nowhere.
bool element_allows(const BattleState& state, const pack::StrategyDef& strategy,
                    const pack::TerrainDef* terrain);

// Whether the strategy, cast by a unit of `caster`'s side, may hit a unit of `target`'s: one aimed at
// allies only the caster's own camp, one aimed at enemies only the other camp.
bool strategy_may_hit(const pack::StrategyDef& strategy, Side caster, Side target);

// The units a cast by `caster` standing on (cx, cy) aimed at (tx, ty) would hit, in the order they are
// collected; or why the cast is refused: out of range, no valid target, or the element refused where
// that was the only obstacle.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, ActionError> strategy_targets_at(
    const BattleState& state, const Board& board, std::uint64_t caster, const pack::StrategyDef& strategy,
    std::int32_t cx, std::int32_t cy, std::int32_t tx, std::int32_t ty);

// Why a strategy cannot be cast from where the unit stands; the codes are their order.
enum class CastRefusal : std::uint8_t {
    LowMp = 0,     // the unit's MP is below the cost
    Rain = 1,      // a fire strategy while it rains
    Terrain = 2,   // units in range, but no cell the cast rules allow
    NoTarget = 3,  // no unit of the wanted camp in range, or a strategy the pack lacks
};

// Why a strategy without a castable cell is refused, MP aside: nothing of the wanted camp in range of
// the unit's cell (also for a strategy the table lacks), a fire strategy in the rain, else the terrain.
[[nodiscard]] CastRefusal cast_refusal(
    const BattleState& state, const std::map<std::string, pack::StrategyDef, std::less<>>& strategies,
    std::uint64_t unit, std::string_view strategy_id);

// The cells the unit could cast the strategy on from its own cell now, or why none: its MP, then the
// reasons of `cast_refusal`. Whether it knows the strategy is the caller's question.
[[nodiscard]] std::expected<std::vector<Pos>, CastRefusal> strategy_cast_cells(const BattleState& state,
                                                                               const load::LoadedPack& pack,
                                                                               std::uint64_t unit,
                                                                               std::string_view strategy_id);

// The tiles at which the unit, imagined on (x, y), could cast the strategy and hit someone; MP and
// whether it knows the strategy are the caller's questions. Empty for a strategy the pack lacks.
std::vector<Pos> strategy_target_tiles(const BattleState& state, const load::LoadedPack& pack,
                                       std::uint64_t unit, std::string_view strategy_id, std::int32_t x,
                                       std::int32_t y);

}  // namespace kestrel::battle
