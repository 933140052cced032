#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/map/pos.hpp"
#include "kestrel/pack/deploy.hpp"
#include "kestrel/pack/event.hpp"
#include "kestrel/pack/file_error.hpp"
#include "kestrel/pack/maps.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/condition.hpp"

namespace kestrel::pack {

// An extra objective: when `condition` holds during the battle, `exp` is granted at victory.
struct BonusDef {
    variant::Condition condition;
    std::uint32_t exp = 0;
    std::string desc;

    bool operator==(const BonusDef&) const = default;
};

constexpr auto describe(read::Tag<BonusDef>) {
    using read::field;
    return read::record("BonusDef", read::lenient,  //
                        field("condition", &BonusDef::condition), field("exp", &BonusDef::exp),
                        field("desc", &BonusDef::desc, read::defaulted));
}

// A hidden treasure on a map cell, known by its place in the battle's `treasures` list.
struct TreasureDef {
    map::Pos pos;
    std::optional<std::string> item;
    std::int64_t gold = 0;

    bool operator==(const TreasureDef&) const = default;
};

constexpr auto describe(read::Tag<TreasureDef>) {
    using read::field;
    return read::record("TreasureDef", read::lenient,  //
                        field("pos", &TreasureDef::pos), field("item", &TreasureDef::item, read::optional),
                        field("gold", &TreasureDef::gold, read::defaulted));
}

// One battle file.
struct BattleDef {
    std::string id;
    std::string name;
    std::string location;
    std::string objective;
    std::optional<std::string> bgm;        // none: the screen plays "battle"
    std::optional<std::string> bgm_enemy;  // none: the screen plays "enemy"
    std::uint32_t turn_limit = 0;
    MapDef map;
    DeployDef deploy;
    std::vector<UnitSpawn> units;
    std::vector<variant::Condition> victory;
    std::vector<variant::Condition> defeat;  // beside the built-in defeats
    std::optional<BonusDef> bonus;
    std::vector<EventDef> events;
    std::vector<TreasureDef> treasures;
    std::int64_t reward_gold = 0;
    std::optional<std::string> intro;  // drama scene played first
    std::optional<std::string> outro;  // drama scene played after the victory

    bool operator==(const BattleDef&) const = default;

    [[nodiscard]] static std::expected<BattleDef, PackFileError> from_toml_str(std::string_view path,
                                                                               std::string_view text);
    // The file's TOML text, or the writer's error message.
    [[nodiscard]] std::expected<std::string, std::string> to_toml_string() const;
};

constexpr auto describe(read::Tag<BattleDef>) {
    using read::defaulted;
    using read::field;
    using read::optional;
    return read::record(
        "BattleDef", read::lenient,  //
        field("id", &BattleDef::id), field("name", &BattleDef::name),
        field("location", &BattleDef::location, defaulted), field("objective", &BattleDef::objective),
        field("bgm", &BattleDef::bgm, optional), field("bgm_enemy", &BattleDef::bgm_enemy, optional),
        field("turn_limit", &BattleDef::turn_limit), field("map", &BattleDef::map),
        field("deploy", &BattleDef::deploy), field("units", &BattleDef::units),
        field("victory", &BattleDef::victory), field("defeat", &BattleDef::defeat, defaulted),
        field("bonus", &BattleDef::bonus, optional), field("events", &BattleDef::events, defaulted),
        field("treasures", &BattleDef::treasures, defaulted),
        field("reward_gold", &BattleDef::reward_gold, defaulted), field("intro", &BattleDef::intro, optional),
        field("outro", &BattleDef::outro, optional));
}

}  // namespace kestrel::pack
