#pragma once

// What the engine reports of every change to a battle, in the order things happened: the battle screen
// animates the list and a saved replay keeps it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

namespace event {

struct PhaseStart {
    Side side = Side::Player;
    std::uint32_t turn = 0;
    bool operator==(const PhaseStart&) const = default;
};

// The tiles walked, the start first and the destination last.
struct Moved {
    std::uint64_t unit = 0;
    std::vector<Pos> path;
    bool operator==(const Moved&) const = default;
};

// One blow; `counter` marks the strike back, whose attacker is the unit first attacked.
struct Strike {
    std::uint64_t attacker = 0;
    std::uint64_t defender = 0;
    std::int32_t damage = 0;
    std::int32_t morale_loss = 0;
    bool counter = false;
    bool operator==(const Strike&) const = default;
};

struct StrategyUsed {
    std::uint64_t caster = 0;
    std::string strategy;
    Pos target;
    std::vector<StrategyHit> hits;
    bool operator==(const StrategyUsed&) const = default;
};

// `healed` is the hp restored, `morale` the signed change.
struct ItemUsed {
    std::uint64_t user = 0;
    std::uint64_t target = 0;
    std::string item;
    std::int32_t healed = 0;
    std::int32_t morale = 0;
    bool operator==(const ItemUsed&) const = default;
};

// What a unit regained at the start of its side's phase.
struct Regenerated {
    std::uint64_t unit = 0;
    std::int32_t hp = 0;
    std::int32_t mp = 0;
    std::int32_t morale = 0;
    bool operator==(const Regenerated&) const = default;
};

struct Confused {
    std::uint64_t unit = 0;
    bool operator==(const Confused&) const = default;
};

struct StatusExpired {
    std::uint64_t unit = 0;
    StatusKind status = StatusKind::Confused;
    bool operator==(const StatusExpired&) const = default;
};

struct WeatherChanged {
    Weather weather = Weather::Clear;
    bool operator==(const WeatherChanged&) const = default;
};

struct ExpGained {
    std::uint64_t unit = 0;
    std::uint32_t amount = 0;
    bool operator==(const ExpGained&) const = default;
};

struct LevelUp {
    std::uint64_t unit = 0;
    std::uint32_t level = 0;
    std::int32_t hp_gain = 0;
    std::int32_t mp_gain = 0;
    bool operator==(const LevelUp&) const = default;
};

// A class change, by class id.
struct Promoted {
    std::uint64_t unit = 0;
    std::string from;
    std::string to;
    bool operator==(const Promoted&) const = default;
};

struct Learned {
    std::uint64_t unit = 0;
    std::string strategy;
    bool operator==(const Learned&) const = default;
};

struct Retreated {
    std::uint64_t unit = 0;
    bool operator==(const Retreated&) const = default;
};

// Units that came onto the map, in list order.
struct Spawned {
    std::vector<std::uint64_t> units;
    bool operator==(const Spawned&) const = default;
};

struct TreasureFound {
    std::uint64_t unit = 0;
    std::optional<std::string> item;
    std::int64_t gold = 0;
    bool operator==(const TreasureFound&) const = default;
};

struct ItemDropped {
    std::uint64_t unit = 0;
    std::string item;
    bool operator==(const ItemDropped&) const = default;
};

// A scene to play; `terrain` maps each officer id to the terrain id under his unit, for scenes with a
// duel, and is empty otherwise.
struct Drama {
    std::string scene;
    std::map<std::string, std::string, std::less<>> terrain;
    bool operator==(const Drama&) const = default;
};

// The bonus condition held; `exp` is what the victory will grant for it.
struct BonusAchieved {
    std::uint32_t exp = 0;
    bool operator==(const BonusAchieved&) const = default;
};

struct TerrainChanged {
    Pos pos;
    bool operator==(const TerrainChanged&) const = default;
};

struct ObjectiveChanged {
    std::string text;
    bool operator==(const ObjectiveChanged&) const = default;
};

struct Victory {
    bool operator==(const Victory&) const = default;
};

struct Defeat {
    DefeatReason reason = DefeatReason::LordRetreated;
    bool operator==(const Defeat&) const = default;
};

}  // namespace event

// In this variant order; saved replays and the screen's animations rely on it.
struct BattleEvent {
    using PhaseStart = event::PhaseStart;
    using Moved = event::Moved;
    using Strike = event::Strike;
    using StrategyUsed = event::StrategyUsed;
    using ItemUsed = event::ItemUsed;
    using Regenerated = event::Regenerated;
    using Confused = event::Confused;
    using StatusExpired = event::StatusExpired;
    using WeatherChanged = event::WeatherChanged;
    using ExpGained = event::ExpGained;
    using LevelUp = event::LevelUp;
    using Promoted = event::Promoted;
    using Learned = event::Learned;
    using Retreated = event::Retreated;
    using Spawned = event::Spawned;
    using TreasureFound = event::TreasureFound;
    using ItemDropped = event::ItemDropped;
    using Drama = event::Drama;
    using BonusAchieved = event::BonusAchieved;
    using TerrainChanged = event::TerrainChanged;
    using ObjectiveChanged = event::ObjectiveChanged;
    using Victory = event::Victory;
    using Defeat = event::Defeat;

    using Value =
        std::variant<PhaseStart, Moved, Strike, StrategyUsed, ItemUsed, Regenerated, Confused, StatusExpired,
                     WeatherChanged, ExpGained, LevelUp, Promoted, Learned, Retreated, Spawned, TreasureFound,
                     ItemDropped, Drama, BonusAchieved, TerrainChanged, ObjectiveChanged, Victory, Defeat>;
    Value value;

    bool operator==(const BattleEvent&) const = default;
};

using Events = std::vector<BattleEvent>;

// The event that asks the screen to play a scene, with the officers' terrain when the scene holds a duel.
BattleEvent drama_event(const BattleState& state, const load::LoadedPack& pack, std::string_view scene_id);

}  // namespace kestrel::battle
