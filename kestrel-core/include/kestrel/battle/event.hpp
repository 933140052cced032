/*
 * Carries a battle's changes from the rules to their readers as one flat list of plain values.
 * Rule functions such as `retreat_unit` and `gain_exp` take an `Events&` parameter for what they
 * cause, so the position in the list is the only record of what came before what. `BattleEvent`
 * wraps the alternatives in a variant, and `describe` maps that variant to its saved form by name.
 * A new kind of event therefore has to be added in step: its struct, its alias, its place in the
 * variant, the count in the assertion and its entry in `describe`. Units are named by id, not by
 * pointer, so an event stays readable after its unit has left the map.
 */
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
#include "kestrel/read/describe.hpp"

namespace kestrel::load {
// Declared but not included: `drama_event` takes the pack by reference, so users of the events
// need not pull in the pack's definition.
struct LoadedPack;
}

namespace kestrel::battle {

namespace event {

// A side's phase begins.
struct PhaseStart {
    Side side = Side::Player;
    std::uint32_t turn = 0;
    bool operator==(const PhaseStart&) const = default;
};

// The unit walked along `path`, its starting tile first and its destination last.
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
    // Kept beside `damage` because the loss is worked out by its own rule, `morale_loss_of`, and
    // cannot be read off the damage without the pack and the unit's maximum hp.
    std::int32_t morale_loss = 0;
    bool counter = false;
    bool operator==(const Strike&) const = default;
};

// One event stands for the whole cast, with the outcomes gathered in `hits`. `target` is the tile
// aimed at, not a unit id as in `ItemUsed`.
struct StrategyUsed {
    std::uint64_t caster = 0;
    std::string strategy;
    Pos target;
    std::vector<StrategyHit> hits;
    bool operator==(const StrategyUsed&) const = default;
};

// Both `user` and `target` are unit ids. An item can heal and change morale in one use, so the two
// amounts travel together.
struct ItemUsed {
    std::uint64_t user = 0;
    std::uint64_t target = 0;
    std::string item;
    std::int32_t healed = 0;
    std::int32_t morale = 0;
    bool operator==(const ItemUsed&) const = default;
};

// Regained at the start of the unit's phase.
struct Regenerated {
    std::uint64_t unit = 0;
    std::int32_t hp = 0;
    std::int32_t mp = 0;
    std::int32_t morale = 0;
    bool operator==(const Regenerated&) const = default;
};

// What `report_confusion` tells for a roll that ended in `ConfusionResult::Confused`; a roll that
// ended in `Nothing` adds no event.
struct Confused {
    std::uint64_t unit = 0;
    bool operator==(const Confused&) const = default;
};

// Covers a cure as well as a status that ran out: `report_confusion` tells
// `ConfusionResult::Cured` with this event, so a reader cannot tell the two apart from it.
struct StatusExpired {
    std::uint64_t unit = 0;
    StatusKind status = StatusKind::Confused;
    bool operator==(const StatusExpired&) const = default;
};

struct WeatherChanged {
    Weather weather = Weather::Clear;
    bool operator==(const WeatherChanged&) const = default;
};

// `amount` is unsigned, so a loss of experience cannot be expressed.
struct ExpGained {
    std::uint64_t unit = 0;
    std::uint32_t amount = 0;
    bool operator==(const ExpGained&) const = default;
};

// Stands for a single level, as `raise_level` adds one per call: experience that fills the bar
// twice is told as two of these, with separate gains. `level` is a level, while the two gains are
// differences.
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

// Holds a single strategy id, so a level that teaches two strategies needs two events.
struct Learned {
    std::uint64_t unit = 0;
    std::string strategy;
    bool operator==(const Learned&) const = default;
};

struct Retreated {
    std::uint64_t unit = 0;
    bool operator==(const Retreated&) const = default;
};

// Units that entered the battle.
struct Spawned {
    std::vector<std::uint64_t> units;
    bool operator==(const Spawned&) const = default;
};

struct TreasureFound {
    std::uint64_t unit = 0;
    // None when no item was found; gold is a separate field, so one treasure can hold both.
    std::optional<std::string> item;
    std::int64_t gold = 0;
    bool operator==(const TreasureFound&) const = default;
};

// `unit` is the one that lost the item, not one that picked it up; `retreat_unit` drops it when
// drops are allowed.
struct ItemDropped {
    std::uint64_t unit = 0;
    std::string item;
    bool operator==(const ItemDropped&) const = default;
};

// A scene to play, with the terrain id under each officer's unit.
struct Drama {
    std::string scene;
    // Officer to terrain id, filled when the scene holds a duel and otherwise empty. The
    // transparent `std::less<>` lets a lookup use a `string_view` without building a string.
    std::map<std::string, std::string, std::less<>> terrain;
    bool operator==(const Drama&) const = default;
};

struct BonusAchieved {
    std::uint32_t exp = 0;
    bool operator==(const BonusAchieved&) const = default;
};

// Names the tile but not its new terrain, which a reader has to take from elsewhere, such as the
// battle's state.
struct TerrainChanged {
    Pos pos;
    bool operator==(const TerrainChanged&) const = default;
};

// Carries the wording itself, not an id to look up.
struct ObjectiveChanged {
    std::string text;
    bool operator==(const ObjectiveChanged&) const = default;
};

struct Victory {
    bool operator==(const Victory&) const = default;
};

struct Defeat {
    // The default is a real reason, not an "unset" mark, so code that builds a `Defeat` must set
    // it.
    DefeatReason reason = DefeatReason::LordRetreated;
    bool operator==(const Defeat&) const = default;
};

}  // namespace event

// The alternative order is the order of the saved form's variant names: never reorder.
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

    // A default-built event holds the first alternative, a `PhaseStart` for the player at turn 0,
    // and not an empty state.
    std::variant<PhaseStart, Moved, Strike, StrategyUsed, ItemUsed, Regenerated, Confused, StatusExpired,
                 WeatherChanged, ExpGained, LevelUp, Promoted, Learned, Retreated, Spawned, TreasureFound,
                 ItemDropped, Drama, BonusAchieved, TerrainChanged, ObjectiveChanged, Victory, Defeat>
        value;

    // Compares the alternative before its fields: `Confused` and `Retreated` for unit 3 hold the
    // same data and still differ.
    bool operator==(const BattleEvent&) const = default;
};

// Stops the build when an alternative is added or removed, as a reminder to update `describe` too.
// It checks the count alone: two alternatives swapped would pass.
static_assert(std::variant_size_v<decltype(BattleEvent::value)> == 23);

// Saved as {"Name": {fields}}; `Victory` as its bare name and `Defeat` as {"Defeat": reason}. A treasure
// without an item keeps its `item` key as null, a scene without terrain leaves its `terrain` key out.
constexpr auto describe(read::Tag<BattleEvent>) {
    using read::field;
    using read::struct_variant;
    using E = BattleEvent;
    // Entries stand in the variant's order. The quoted strings are the saved keys, so renaming a
    // member is harmless while its string stays, but changing a string breaks saved replays. For
    // example, an `ExpGained` of 12 for unit 3 is saved as {"ExpGained": {"unit": 3, "amount":
    // 12}}. For `terrain`, `defaulted` and `omit_when_empty` belong together: the key left out on
    // writing has to be accepted as missing on reading.
    return read::externally_tagged(
        "BattleEvent", &E::value,  //
        struct_variant<E::PhaseStart>("PhaseStart", field("side", &E::PhaseStart::side),
                                      field("turn", &E::PhaseStart::turn)),
        struct_variant<E::Moved>("Moved", field("unit", &E::Moved::unit), field("path", &E::Moved::path)),
        struct_variant<E::Strike>(
            "Strike", field("attacker", &E::Strike::attacker), field("defender", &E::Strike::defender),
            field("damage", &E::Strike::damage), field("morale_loss", &E::Strike::morale_loss),
            field("counter", &E::Strike::counter)),
        struct_variant<E::StrategyUsed>("StrategyUsed", field("caster", &E::StrategyUsed::caster),
                                        field("strategy", &E::StrategyUsed::strategy),
                                        field("target", &E::StrategyUsed::target),
                                        field("hits", &E::StrategyUsed::hits)),
        struct_variant<E::ItemUsed>("ItemUsed", field("user", &E::ItemUsed::user),
                                    field("target", &E::ItemUsed::target), field("item", &E::ItemUsed::item),
                                    field("healed", &E::ItemUsed::healed),
                                    field("morale", &E::ItemUsed::morale)),
        struct_variant<E::Regenerated>("Regenerated", field("unit", &E::Regenerated::unit),
                                       field("hp", &E::Regenerated::hp), field("mp", &E::Regenerated::mp),
                                       field("morale", &E::Regenerated::morale)),
        struct_variant<E::Confused>("Confused", field("unit", &E::Confused::unit)),
        struct_variant<E::StatusExpired>("StatusExpired", field("unit", &E::StatusExpired::unit),
                                         field("status", &E::StatusExpired::status)),
        struct_variant<E::WeatherChanged>("WeatherChanged", field("weather", &E::WeatherChanged::weather)),
        struct_variant<E::ExpGained>("ExpGained", field("unit", &E::ExpGained::unit),
                                     field("amount", &E::ExpGained::amount)),
        struct_variant<E::LevelUp>("LevelUp", field("unit", &E::LevelUp::unit),
                                   field("level", &E::LevelUp::level), field("hp_gain", &E::LevelUp::hp_gain),
                                   field("mp_gain", &E::LevelUp::mp_gain)),
        struct_variant<E::Promoted>("Promoted", field("unit", &E::Promoted::unit),
                                    field("from", &E::Promoted::from), field("to", &E::Promoted::to)),
        struct_variant<E::Learned>("Learned", field("unit", &E::Learned::unit),
                                   field("strategy", &E::Learned::strategy)),
        struct_variant<E::Retreated>("Retreated", field("unit", &E::Retreated::unit)),
        struct_variant<E::Spawned>("Spawned", field("units", &E::Spawned::units)),
        struct_variant<E::TreasureFound>("TreasureFound", field("unit", &E::TreasureFound::unit),
                                         field("item", &E::TreasureFound::item, read::optional),
                                         field("gold", &E::TreasureFound::gold)),
        struct_variant<E::ItemDropped>("ItemDropped", field("unit", &E::ItemDropped::unit),
                                       field("item", &E::ItemDropped::item)),
        struct_variant<E::Drama>(
            "Drama", field("scene", &E::Drama::scene),
            field("terrain", &E::Drama::terrain, read::defaulted).with(read::omit_when_empty)),
        struct_variant<E::BonusAchieved>("BonusAchieved", field("exp", &E::BonusAchieved::exp)),
        struct_variant<E::TerrainChanged>("TerrainChanged", field("pos", &E::TerrainChanged::pos)),
        struct_variant<E::ObjectiveChanged>("ObjectiveChanged", field("text", &E::ObjectiveChanged::text)),
        read::unit_variant<E::Victory>("Victory"),  //
        read::newtype_variant("Defeat", &E::Defeat::reason));
}

using Events = std::vector<BattleEvent>;

// The event that asks the screen to play a scene, with the officers' terrain when the scene holds a duel.
BattleEvent drama_event(const BattleState& state, const load::LoadedPack& pack, std::string_view scene_id);

}  // namespace kestrel::battle
