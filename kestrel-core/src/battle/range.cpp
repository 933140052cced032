/*
 * Works out where a strategy may be cast and whom it hits, without changing the battle state. A
 * range, given as a named shape or a list of offsets, becomes cells around the caster's tile;
 * `strategy_targets_at` tests one aimed tile against those cells, the sides and the element rule,
 * and yields the units hit or an error. The tile list is made by running that same test on each
 * candidate, so the two agree for the same state and board. `strategy_cast_cells` adds the MP cost
 * and, when no tile is left, asks `cast_refusal` for the reason.
 */
#include "kestrel/battle/range.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::battle {

namespace {

// Which offsets within 3 of the centre a shape keeps, from M = |dx| + |dy| and K = max(|dx|, |dy|).
struct ShapeRule {
    std::string_view name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // this lets the table be `constexpr`.
    bool (*keeps)(int m, int k, int dx, int dy);
};

constexpr bool on_axis_at_3(int dx, int dy) {
    return (dx == 0 && std::abs(dy) == 3) || (dy == 0 && std::abs(dx) == 3);
}
constexpr bool on_axis_at_2(int dx, int dy) {
    return (dx == 0 && std::abs(dy) == 2) || (dy == 0 && std::abs(dx) == 2);
}

// The "range" shapes keep the centre as well: "range8" has 9 tiles and "range20" has 21, the 5 by
// 5 square without its corners. In "crossbow" the bound on `k` drops the four axis tiles at
// distance 3 and leaves (1, 2) and its like.
constexpr std::array<ShapeRule, 10> kShapes{{
    {"self", [](int m, int, int, int) { return m == 0; }},
    {"adjacent4", [](int m, int, int, int) { return m == 1; }},
    {"adjacent8", [](int, int k, int, int) { return k == 1; }},
    {"archer", [](int m, int, int, int) { return m == 2; }},
    {"crossbow", [](int m, int k, int, int) { return (m == 2 || m == 3) && k <= 2; }},
    {"catapult", [](int m, int k, int dx, int dy) { return (m >= 2 && k <= 2) || on_axis_at_3(dx, dy); }},
    {"range8", [](int, int k, int, int) { return k <= 1; }},
    {"range12", [](int, int k, int dx, int dy) { return k <= 1 || on_axis_at_2(dx, dy); }},
    {"range20", [](int m, int k, int, int) { return k <= 2 && m <= 3; }},
    {"range28", [](int, int k, int dx, int dy) { return k <= 2 || on_axis_at_3(dx, dy); }},
}};

// Offsets come out row by row, from the top left. The loops reach 3 each way, so a shape with a
// longer reach needs wider loops too.
std::vector<Offset> shape_offsets(const ShapeRule& rule) {
    std::vector<Offset> out;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const int m = std::abs(dx) + std::abs(dy);
            const int k = std::max(std::abs(dx), std::abs(dy));
            if (rule.keeps(m, k, dx, dy)) out.push_back({dx, dy});
        }
    }
    return out;
}

// Built once, at the first call, and in the order of `kShapes`, so one index serves both arrays.
const std::array<std::vector<Offset>, kShapes.size()>& shape_tables() {
    static const auto tables = [] {
        std::array<std::vector<Offset>, kShapes.size()> t;
        for (std::size_t i = 0; i < kShapes.size(); ++i)
            t[i] = shape_offsets(kShapes[i]);
        return t;
    }();
    return tables;
}

bool fits(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The element test of one tile of the board.
bool element_allows_tile(const BattleState& state, const pack::StrategyDef& strategy, const Board& board,
                         Pos tile) {
    return element_allows(state, strategy, board.terrain_at(tile.x, tile.y));
}

struct Collected {
    std::vector<std::uint64_t> units;
    // Set when a unit the strategy could hit by side stood on a tile its element does not work on;
    // it picks the error when no one is hit.
    bool element_refused = false;
};

void collect_target_at(const BattleState& state, const Board& board, Side caster_side,
                       const pack::StrategyDef& strategy, Pos tile, Collected& into) {
    const auto occupant = board.occupant_at(tile.x, tile.y);
    if (!occupant || *occupant >= state.units.size()) return;
    const Unit& u = state.units[*occupant];
    if (!u.active()) return;
    // Sides are tested before the element, so a unit on the wrong side never sets
    // `element_refused`.
    if (!strategy_may_hit(strategy, caster_side, u.side)) return;
    if (strategy.element && !element_allows_tile(state, strategy, board, tile)) {
        into.element_refused = true;
        return;
    }
    if (std::find(into.units.begin(), into.units.end(), *occupant) == into.units.end())
        into.units.push_back(*occupant);
}

// Keeps the candidates at which a cast from (x, y) hits someone.
void filter_castable_tiles(const BattleState& state, const Board& board, std::uint64_t unit,
                           const pack::StrategyDef& strategy, std::int32_t x, std::int32_t y,
                           std::vector<Pos>& candidates) {
    std::erase_if(candidates, [&](Pos c) {
        return !strategy_targets_at(state, board, unit, strategy, x, y, c.x, c.y).has_value();
    });
}

// The weather's part of the element rule: fire does not burn in the rain.
bool element_allows_in_weather(const BattleState& state, const pack::StrategyDef& strategy) {
    return !(strategy.element && state.weather == Weather::Rain && *strategy.element == "fire");
}

}  // namespace

// An Ally strategy hits only the caster's camp, and a strategy with another target value only
// units outside it.
bool strategy_may_hit(const pack::StrategyDef& strategy, Side caster, Side target) {
    return same_camp(caster, target) == (strategy.target == pack::TargetSide::Ally);
}

// An unknown shape name gives `nullopt`, which is not the same as an empty list. Listed offsets
// are returned as written, repeats included.
std::optional<std::vector<Offset>> parse_range_spec(const variant::RangeSpec& spec) {
    if (const auto* list = std::get_if<variant::RangeSpec::Offsets>(&spec.value)) return list->offsets;
    const auto& name = std::get<variant::RangeSpec::Shape>(spec.value).name;
    for (std::size_t i = 0; i < kShapes.size(); ++i)
        if (kShapes[i].name == name) return shape_tables()[i];
    return std::nullopt;
}

// Cells may lie off the map, as no board is asked here. Repeated offsets give one cell, in the
// place of the first, and an unknown shape gives no cells.
std::vector<Pos> strategy_range_cells(const pack::StrategyDef& strategy, std::int32_t x, std::int32_t y) {
    std::vector<Pos> cells;
    const auto offsets = parse_range_spec(strategy.range);
    if (!offsets) return cells;
    for (const auto& [dx, dy] : *offsets) {
        // Added in 64 bits, so a sum past the 32-bit range is dropped below instead of
        // overflowing.
        const std::int64_t cx = std::int64_t{x} + dx;
        const std::int64_t cy = std::int64_t{y} + dy;
        if (!fits(cx) || !fits(cy)) continue;
        const Pos p{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
        if (std::find(cells.begin(), cells.end(), p) == cells.end()) cells.push_back(p);
    }
    return cells;
}

bool element_allows(const BattleState& state, const pack::StrategyDef& strategy,
                    const pack::TerrainDef* terrain) {
    // A strategy without an element passes even where there is no terrain, so this test must come
    // before the null check.
    if (!strategy.element) return true;
    if (terrain == nullptr) return false;
    if (!element_allows_in_weather(state, strategy)) return false;
    return std::find(terrain->elements.begin(), terrain->elements.end(), *strategy.element) !=
           terrain->elements.end();
}

// The cast is worked out from (cx, cy), not from the caster's stored position, so a move not yet
// made can be tried. The caster's unit is read only for its side.
std::expected<std::vector<std::uint64_t>, ActionError> strategy_targets_at(
    const BattleState& state, const Board& board, std::uint64_t caster, const pack::StrategyDef& strategy,
    std::int32_t cx, std::int32_t cy, std::int32_t tx, std::int32_t ty) {
    using K = ActionError::Kind;
    if (caster >= state.units.size()) return std::unexpected(ActionError::for_unit(K::NoSuchUnit, caster));
    const Side side = state.units[caster].side;
    const auto cells = strategy_range_cells(strategy, cx, cy);
    const Pos target{tx, ty};
    Collected got;
    if (strategy.area == pack::Area::AllInRange) {
        // A strategy that hits its whole range is aimed at the caster's own tile; another aim is
        // out of range even if it is one of the cells.
        if (tx != cx || ty != cy) return std::unexpected(ActionError::of(K::OutOfRange));
        for (const Pos c : cells)
            collect_target_at(state, board, side, strategy, c, got);
    } else {
        if (std::find(cells.begin(), cells.end(), target) == cells.end() || !board.inside(tx, ty))
            return std::unexpected(ActionError::of(K::OutOfRange));
        // The aimed tile must suit the element even if it is empty. For the neighbours of a cross,
        // a refusal only leaves out the unit standing there.
        if (strategy.element && !element_allows_tile(state, strategy, board, target))
            return std::unexpected(ActionError::of(K::NotAllowedHere));
        collect_target_at(state, board, side, strategy, target, got);
        // The neighbours need not be in range, and the aimed tile may be empty: aimed at an empty
        // (5, 5), a cross still succeeds with an enemy on (5, 6).
        if (strategy.area == pack::Area::Cross) {
            // The target is inside the board, so its neighbours' coordinates cannot overflow.
            for (const Pos n : {Pos{tx, ty - 1}, Pos{tx, ty + 1}, Pos{tx - 1, ty}, Pos{tx + 1, ty}})
                collect_target_at(state, board, side, strategy, n, got);
        }
    }
    // One unit hit is enough for success; refusals on other tiles matter only when the list is
    // empty.
    if (!got.units.empty()) return std::move(got.units);
    return std::unexpected(ActionError::of(got.element_refused ? K::NotAllowedHere : K::InvalidTarget));
}

std::vector<Pos> strategy_target_tiles(const BattleState& state, const load::LoadedPack& pack,
                                       std::uint64_t unit, std::string_view strategy_id, std::int32_t x,
                                       std::int32_t y) {
    auto it = pack.strategies.find(strategy_id);
    if (it == pack.strategies.end() || unit >= state.units.size()) return {};
    const pack::StrategyDef& strategy = it->second;
    // The board has the unit placed at (x, y), so the answer fits a move still being considered.
    const Board board = occupancy_grid(state, pack, Placement{unit, Pos{x, y}});
    // With AllInRange the caster's own tile is the only aim `strategy_targets_at` accepts, so it
    // is the only candidate.
    std::vector<Pos> candidates = strategy.area == pack::Area::AllInRange
                                      ? std::vector<Pos>{Pos{x, y}}
                                      : strategy_range_cells(strategy, x, y);
    filter_castable_tiles(state, board, unit, strategy, x, y, candidates);
    return candidates;
}

// Names the reason for a cast already found to have no tile; it does not test that itself, and
// would answer Terrain for a strategy that can be cast. It looks from the unit's stored position.
CastRefusal cast_refusal(const BattleState& state,
                         const std::map<std::string, pack::StrategyDef, std::less<>>& strategies,
                         std::uint64_t unit, std::string_view strategy_id) {
    const auto def = strategies.find(strategy_id);
    if (def == strategies.end() || unit >= state.units.size()) return CastRefusal::NoTarget;
    const pack::StrategyDef& strategy = def->second;
    const Unit& caster = state.units[unit];
    const bool someone =
        std::ranges::any_of(strategy_range_cells(strategy, caster.pos.x, caster.pos.y), [&](Pos cell) {
            const std::optional<std::uint64_t> other = state.unit_at(cell.x, cell.y);
            return other && strategy_may_hit(strategy, caster.side, state.units[*other].side);
        });
    if (!someone) return CastRefusal::NoTarget;
    // Fire is refused in the rain wherever it is aimed.
    if (strategy.element && !element_allows_in_weather(state, strategy)) return CastRefusal::Rain;
    // Reached by elimination: someone is in range and the weather does not forbid the element.
    return CastRefusal::Terrain;
}

std::expected<std::vector<Pos>, CastRefusal> strategy_cast_cells(const BattleState& state,
                                                                 const load::LoadedPack& pack,
                                                                 std::uint64_t unit,
                                                                 std::string_view strategy_id) {
    const auto def = pack.strategies.find(strategy_id);
    if (def == pack.strategies.end() || unit >= state.units.size())
        return std::unexpected(CastRefusal::NoTarget);
    const Unit& u = state.units[unit];
    // Tested before the tiles are searched, so too little MP is reported even when no target is in
    // range. MP equal to the cost is enough.
    if (u.mp < def->second.mp) return std::unexpected(CastRefusal::LowMp);
    std::vector<Pos> cells = strategy_target_tiles(state, pack, unit, strategy_id, u.pos.x, u.pos.y);
    // A successful result therefore holds at least one tile.
    if (cells.empty()) return std::unexpected(cast_refusal(state, pack.strategies, unit, strategy_id));
    return cells;
}

}  // namespace kestrel::battle
