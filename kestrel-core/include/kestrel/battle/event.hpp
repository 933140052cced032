#pragma once

// What the engine reports of every change to a battle, in the order things happened: the battle screen
// animates the list and a saved replay keeps it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/battle/state.hpp"

namespace kestrel::battle {

namespace event {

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

struct Confused {
    std::uint64_t unit = 0;
    bool operator==(const Confused&) const = default;
};

struct StatusExpired {
    std::uint64_t unit = 0;
    StatusKind status = StatusKind::Confused;
    bool operator==(const StatusExpired&) const = default;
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

struct Learned {
    std::uint64_t unit = 0;
    std::string strategy;
    bool operator==(const Learned&) const = default;
};

struct Retreated {
    std::uint64_t unit = 0;
    bool operator==(const Retreated&) const = default;
};

struct ItemDropped {
    std::uint64_t unit = 0;
    std::string item;
    bool operator==(const ItemDropped&) const = default;
};

}  // namespace event

struct BattleEvent {
    using Strike = event::Strike;
    using StrategyUsed = event::StrategyUsed;
    using Confused = event::Confused;
    using StatusExpired = event::StatusExpired;
    using ExpGained = event::ExpGained;
    using LevelUp = event::LevelUp;
    using Learned = event::Learned;
    using Retreated = event::Retreated;
    using ItemDropped = event::ItemDropped;

    std::variant<Strike, StrategyUsed, Confused, StatusExpired, ExpGained, LevelUp, Learned, Retreated,
                 ItemDropped>
        value;

    bool operator==(const BattleEvent&) const = default;
};

using Events = std::vector<BattleEvent>;

}  // namespace kestrel::battle
