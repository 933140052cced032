#pragma once

// What the computer knows about one unit's situation when it plans that unit's commands: where it can go,
// what it can reach from there, the zones the battle rewards or punishes, and how hard the other camp can
// hit each tile in its next phase. Built once per plan, read by the scoring and movement routines, which
// only add entries to its memo tables, and dropped when the plan is returned. What outlasts the plan is
// in the battle's working memory (`Scratch`), which the context is given.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "kestrel/battle/board.hpp"
#include "kestrel/battle/scratch.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/variant/range_spec.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct StrategyDef;
}

namespace kestrel::battle {

// Ids of the strategies the unit may cast now: known at its level, held by the pack, affordable; none
// for a unit that is not active or has a status.
std::vector<std::string> castable_strategies(const BattleState& state, const load::LoadedPack& pack,
                                             std::uint64_t unit);

}  // namespace kestrel::battle

namespace kestrel::battle::ai {

using variant::Offset;

// A region of the map that ends the battle for or against the acting unit when it gets there.
struct AiZone {
    enum class Kind : std::uint8_t { Area, Adjacency };

    Kind kind = Kind::Area;
    // Area: the rectangle from `pos` to `to` (corners included), or without `to` every tile within
    // Manhattan distance `radius` of `pos`.
    Pos pos;
    std::int32_t radius = 0;
    std::optional<Pos> to;
    // Adjacency: every tile at Manhattan distance exactly 1 from one of these.
    std::vector<Pos> positions;
    bool goal = false;  // false: a zone to avoid

    bool contains(Pos tile) const;

    bool operator==(const AiZone&) const = default;
};

// How a foe would strike back after the acting unit's attack.
struct CounterModel {
    std::vector<Offset> range;  // the foe's attack offsets
    std::int32_t chance = 0;    // percent, 0..100
    std::int32_t attack = 0;    // the foe's attack power after the hit
    std::int32_t factor = 0;    // class affinity of the foe against the acting unit

    bool operator==(const CounterModel&) const = default;
};

// What attacking one foe is worth; it does not depend on the tile the attack comes from.
struct AttackEstimate {
    std::int64_t value = 0;
    std::optional<CounterModel> counter;

    bool operator==(const AttackEstimate&) const = default;
};

// The expected worth of one strategy aimed at one tile.
struct StrategyEval {
    std::int64_t value = 0;         // summed over the affected units
    std::uint64_t lowest_unit = 0;  // the smallest affected id
    bool hits_foe = false;
    bool hits_target = false;  // the designated target is among the affected

    bool operator==(const StrategyEval&) const = default;
};

// One memo entry of `AiContext::strategy_evals`: an evaluation once computed may still be absent (the
// strategy cannot be aimed there or affects nobody).
struct StrategyEvalMemo {
    bool computed = false;
    std::optional<StrategyEval> eval;
};

struct AiContext {
    // Everything else starts empty; `ai_gather_options` fills it. The plan works in `scratch`.
    AiContext(const BattleState& s, const load::LoadedPack& p, std::uint64_t id, Scratch& scratch);
    // The same in a fresh scratch of the context's own, which its copies share.
    AiContext(const BattleState& s, const load::LoadedPack& p, std::uint64_t id);
    AiContext(const AiContext&) = default;
    AiContext(AiContext&&) = default;
    // Hands the memo tables and the board back to the scratch, which the next plan's are taken from.
    ~AiContext();

    const BattleState& state;
    const load::LoadedPack& pack;
    const Unit& unit;
    std::uint64_t unit_id = 0;
    std::shared_ptr<Scratch> own_scratch;  // none when the scratch is the caller's
    Scratch& scratch;

    Board board;                                        // as the state stands
    std::vector<Pos> reachable;                         // tiles the unit may end its move on, by x then y
    std::vector<Offset> attack_offsets;                 // its normal attack, without (0, 0) and repeats
    std::vector<const pack::StrategyDef*> castable;     // what it may cast now
    std::vector<std::vector<Offset>> strategy_offsets;  // per entry of `castable`
    std::optional<std::uint64_t> designated_target;     // modes `target` and `march` only
    std::int32_t attack_power = 0;                      // at its current morale
    std::int32_t defense_power = 0;                     // at its current morale
    std::vector<AiZone> zones;
    // Per tile, row-major: the foes' summed best hits on the unit. Per unit id: that foe's best hit on the
    // unit's lord. Read them through `danger_at` and `lord_threat_of`: a plan mostly asks about the tiles
    // the unit may end on, so the foes that cannot strike any of those are at first left out of both
    // (listed in `threat_left_out`, ascending), and added when another tile, or one of those foes, is
    // asked about. Both are whole once `threat_left_out` is empty, as in a context filled by hand.
    mutable std::vector<std::int64_t> danger;
    mutable std::vector<std::int64_t> lord_threat;
    mutable std::vector<std::uint64_t> threat_left_out;
    mutable std::vector<std::uint64_t> threat_exact;  // one bit per tile, row-major: `danger` is whole there

    // Memo tables the scoring fills lazily. `estimates` has one slot per unit id. `strategy_evals` has one
    // list per entry of `castable`, empty until its first evaluation is stored, then one slot per tile.
    std::vector<std::optional<AttackEstimate>> estimates;
    std::vector<std::vector<StrategyEvalMemo>> strategy_evals;
    // Every slot of `strategy_evals` marked computed, as (entry of `castable`, tile): the marks cleared
    // when the tables are handed back, so that a spare table is clean without a pass over all its tiles.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marked_evals;

    // `danger` at a tile; 0 outside the map.
    std::int64_t danger_at(Pos tile) const;
    // `lord_threat` of a unit id; 0 past the list.
    std::int64_t lord_threat_of(std::uint64_t unit) const;
    // Adds the foes left out so far to `danger` and `lord_threat`.
    void complete_threat() const;
};

// The board the foes are assumed to move on: the state's, with the acting unit's tile free and, for a
// player-side unit or a lord, the tiles of its own side's units that may still move this phase.
Board ai_threat_board(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

// Every fact the plan of a valid unit id needs; the context works in `scratch`, or without it in a fresh
// one of its own.
AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                            Scratch& scratch);
AiContext ai_gather_options(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

}  // namespace kestrel::battle::ai
