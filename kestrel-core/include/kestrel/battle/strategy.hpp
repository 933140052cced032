#pragma once

// What a cast does: the chance a strategy aimed at the enemy takes, its amounts under either formula
// set, the cast on every target with its events and experience, and the preview shown before a cast.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct ClassDef;
struct StrategyDef;
struct TerrainDef;
}  // namespace kestrel::pack

namespace kestrel::battle {

struct StrategyPreviewHit {
    std::uint64_t unit = 0;
    std::int32_t chance = 0;     // percent, 0..100
    std::int32_t hp_change = 0;  // damage minus healing, without the random spread
    bool operator==(const StrategyPreviewHit&) const = default;
};

// 0..100.
std::int32_t strategy_success_chance(const BattleState& state, const load::LoadedPack& pack,
                                     std::uint64_t caster, const pack::StrategyDef& strategy,
                                     std::uint64_t target);
// The same with the target's class already looked up (`class_of`'s empty class for a missing one).
std::int32_t strategy_success_chance(const BattleState& state, const load::LoadedPack& pack,
                                     std::uint64_t caster, const pack::StrategyDef& strategy,
                                     std::uint64_t target, const pack::ClassDef& target_class);

// The damage of one `damage` effect of `power` before its spread; `terrain` is the target's, or null.
std::int32_t strategy_amount(const BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                             const pack::StrategyDef& strategy, std::int32_t power, std::uint64_t target,
                             const pack::TerrainDef* terrain);
// The same with the target's class already looked up (`class_of`'s empty class for a missing one).
std::int32_t strategy_amount(const BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                             const pack::StrategyDef& strategy, std::int32_t power, std::uint64_t target,
                             const pack::TerrainDef* terrain, const pack::ClassDef& target_class);

// Applies a cast aimed at (x, y) to the given targets; the command has checked it and paid for it.
void cast_strategy(BattleState& state, const load::LoadedPack& pack, std::uint64_t caster,
                   const pack::StrategyDef& strategy, std::int32_t x, std::int32_t y,
                   std::span<const std::uint64_t> targets, Events& events);

// Empty when the pack lacks the strategy or a cast from the caster's tile at (x, y) would be refused.
std::vector<StrategyPreviewHit> strategy_preview(const BattleState& state, const load::LoadedPack& pack,
                                                 std::uint64_t caster, std::string_view strategy_id,
                                                 std::int32_t x, std::int32_t y);

}  // namespace kestrel::battle
