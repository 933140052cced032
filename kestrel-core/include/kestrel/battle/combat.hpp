#pragma once

// The battle's combat rules: attack and defence power, damage with terrain and flanking, counters, the
// morale a hit costs, confusion and its cure, retreat, and the forecast shown before an attack.

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct ClassDef;
struct TerrainDef;
}  // namespace kestrel::pack

namespace kestrel::battle {

struct CounterForecast {
    std::int32_t counter_damage = 0;
    std::int32_t counter_chance = 0;  // percent, 0..100
    bool operator==(const CounterForecast&) const = default;
};

struct AttackForecast {
    std::optional<CounterForecast> counter;  // none: the defender is not expected to strike back
    std::int32_t damage = 0;
    std::int32_t affinity = 0;
    bool operator==(const AttackForecast&) const = default;
};

enum class ConfusionResult : std::uint8_t { Nothing, Confused, Cured };

// The unit's class; setup and resuming guarantee it, and a class the pack lacks reads as an empty one
// (no attack, no defence, no counters) rather than failing deep inside a formula.
const pack::ClassDef& class_of(const load::LoadedPack& pack, const Unit& unit);
const pack::ClassDef& class_of(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit);

// The pack's terrain on a tile, or null off the map or for an id the pack lacks.
const pack::TerrainDef* terrain_on(const BattleState& state, const load::LoadedPack& pack, Pos pos);

std::int32_t attack_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                          std::int32_t bonus);
std::int32_t defense_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                           std::int32_t bonus);
// The same with the unit's class already looked up (`class_of`'s empty class for a missing one).
std::int32_t attack_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                          std::int32_t bonus, const pack::ClassDef& unit_class);
std::int32_t defense_power(const BattleState& state, const load::LoadedPack& pack, std::uint64_t unit,
                           std::int32_t bonus, const pack::ClassDef& unit_class);
std::int32_t class_affinity(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                            std::uint64_t defender);
// The same for classes already looked up (the pack's, or `class_of`'s empty class for a missing one).
std::int32_t class_affinity(const load::LoadedPack& pack, const pack::ClassDef& attacker,
                            const pack::ClassDef& defender);
// A strike on a defender standing on (x, y); at least 1.
std::int32_t base_damage(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                         std::int32_t attacker_bonus, std::uint64_t defender, std::int32_t defender_bonus,
                         std::int32_t x, std::int32_t y);
// The damage of an attack, flanking included under the extended rules.
std::int32_t melee_damage(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                          std::uint64_t defender);
// 0, 10, 20 or 30.
std::int32_t flank_bonus_pct(const BattleState& state, std::uint64_t attacker, std::uint64_t defender);
bool can_counter(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                 std::int32_t ax, std::int32_t ay, std::uint64_t defender);

// The morale that a hit of `damage` costs a unit of `max_hp`, before it is held to the unit's morale.
std::int64_t morale_loss_of(const load::LoadedPack& pack, std::int64_t damage, std::int32_t max_hp);

// Confusion after morale fell, or a cure attempt after it rose; draws from the battle's generator.
ConfusionResult confusion_roll(BattleState& state, bool enabled, std::uint64_t unit,
                               std::int32_t previous_morale);
// The event a roll's result shows: `Confused`, the confusion's `StatusExpired`, or none.
void report_confusion(ConfusionResult result, std::uint64_t unit, Events& events);
// Takes an active unit off the map, dropping its item when drops are allowed.
void retreat_unit(BattleState& state, std::uint64_t unit, bool drops_allowed, Events& events);
// Retreats an active unit out of hp, or out of morale with a status, its item dropped.
void retreat_if_beaten(BattleState& state, std::uint64_t unit, Events& events);

std::vector<Pos> attack_range_tiles(const BattleState& state, const load::LoadedPack& pack,
                                    std::uint64_t unit, std::int32_t x, std::int32_t y);
std::vector<std::uint64_t> attack_targets_from(const BattleState& state, const load::LoadedPack& pack,
                                               std::uint64_t unit, std::int32_t x, std::int32_t y);
AttackForecast attack_forecast(const BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                               std::uint64_t defender);

// The attack itself, once the command has checked it, turned the two units and marked the attacker:
// strike, confusion, retreat, counter and experience.
[[nodiscard]] Events resolve_attack(BattleState& state, const load::LoadedPack& pack, std::uint64_t attacker,
                                    std::uint64_t defender);

}  // namespace kestrel::battle
