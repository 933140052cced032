#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/map/pos.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::pack {

// Where and how many of the player's officers sortie.
struct DeployDef {
    std::uint32_t max = 0;
    std::vector<std::string> required;   // officer ids, as written (repeats kept)
    std::vector<std::string> forbidden;  // officer ids, as written
    std::vector<map::Pos> slots;

    bool operator==(const DeployDef&) const = default;
};

constexpr auto describe(read::Tag<DeployDef>) {
    using read::defaulted;
    using read::field;
    return read::record("DeployDef", read::lenient,  //
                        field("max", &DeployDef::max), field("required", &DeployDef::required, defaulted),
                        field("forbidden", &DeployDef::forbidden, defaulted),
                        field("slots", &DeployDef::slots));
}

// One unit a battle file places (or holds back in a reinforcement group).
struct UnitSpawn {
    variant::Side side = variant::Side::Player;
    std::optional<std::string> officer;  // none: a generic unit
    std::optional<std::string> name;
    std::optional<std::string> class_;  // key "class"
    std::optional<std::uint32_t> level;
    std::optional<std::array<std::int32_t, 3>> stats;  // str, int, lead of a generic unit
    map::Pos pos;
    variant::AiMode ai = variant::AiMode::Aggressive;
    std::optional<std::string> ai_target;  // a unit's tag or officer id
    std::optional<map::Pos> ai_pos;
    bool commander = false;
    std::optional<std::string> tag;    // how conditions, triggers and actions name the unit
    std::optional<std::string> group;  // set: the unit waits off the map until a spawn action names the group
    std::optional<Equipment> equip;
    std::optional<std::string> drop;  // item dropped when the unit is defeated

    bool operator==(const UnitSpawn&) const = default;
};

constexpr auto describe(read::Tag<UnitSpawn>) {
    using read::defaulted;
    using read::field;
    using read::optional;
    return read::record(
        "UnitSpawn", read::lenient,  //
        field("side", &UnitSpawn::side), field("officer", &UnitSpawn::officer, optional),
        field("name", &UnitSpawn::name, optional), field("class", &UnitSpawn::class_, optional),
        field("level", &UnitSpawn::level, optional), field("stats", &UnitSpawn::stats, optional),
        field("pos", &UnitSpawn::pos), field("ai", &UnitSpawn::ai, defaulted),
        field("ai_target", &UnitSpawn::ai_target, optional), field("ai_pos", &UnitSpawn::ai_pos, optional),
        field("commander", &UnitSpawn::commander, defaulted), field("tag", &UnitSpawn::tag, optional),
        field("group", &UnitSpawn::group, optional), field("equip", &UnitSpawn::equip, optional),
        field("drop", &UnitSpawn::drop, optional));
}

}  // namespace kestrel::pack
