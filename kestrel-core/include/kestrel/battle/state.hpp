#pragma once

// A battle in progress as one value: the map, every unit, the turn and phase, the weather, the random
// generator and the bookkeeping that events, treasures and items leave behind. The save file stores it
// whole, in the field order below, so a saved battle resumes exactly.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/map/battle_map.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/equipment.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

using map::Pos;
using variant::AiMode;
using variant::Side;
using variant::StatusKind;
using variant::UnitState;
using variant::Weather;

// Texts keyed by byte order: item counts and flags.
using ItemCounts = std::map<std::string, std::uint32_t, std::less<>>;
using FlagMap = std::map<std::string, std::int64_t, std::less<>>;

// The way a unit's sprite faces.
enum class Dir : std::uint8_t { Up, Down, Left, Right };
inline constexpr std::array<std::string_view, 4> kDirTexts{"up", "down", "left", "right"};
constexpr auto describe(read::Tag<Dir>) {
    return read::EnumDesc<Dir, 4>{"Dir", kDirTexts};
}

enum class DefeatReason : std::uint8_t { LordRetreated, ArmyRetreated, TurnLimit, Condition, Event };
inline constexpr std::array<std::string_view, 5> kDefeatReasonTexts{"lord_retreated", "army_retreated",
                                                                    "turn_limit", "condition", "event"};
constexpr auto describe(read::Tag<DefeatReason>) {
    return read::EnumDesc<DefeatReason, 5>{"DefeatReason", kDefeatReasonTexts};
}

namespace outcome {
struct Victory {
    bool operator==(const Victory&) const = default;
};
struct Defeat {
    DefeatReason reason = DefeatReason::LordRetreated;
    bool operator==(const Defeat&) const = default;
};
}  // namespace outcome

// How a decided battle ended. Saved as "victory" or {"defeat": reason}.
struct Outcome {
    using Victory = outcome::Victory;
    using Defeat = outcome::Defeat;

    std::variant<Victory, Defeat> value;

    bool operator==(const Outcome&) const = default;
};

constexpr auto describe(read::Tag<Outcome>) {
    return read::externally_tagged("Outcome", &Outcome::value,  //
                                   read::unit_variant<Outcome::Victory>("victory"),
                                   read::newtype_variant("defeat", &Outcome::Defeat::reason));
}

struct ActiveStatus {
    StatusKind status = StatusKind::Confused;
    std::uint8_t turns = 0;  // phases of the unit's side left; kStatusUntilCured never runs out

    bool operator==(const ActiveStatus&) const = default;
};
inline constexpr std::uint8_t kStatusUntilCured = 255;

constexpr auto describe(read::Tag<ActiveStatus>) {
    using read::field;
    return read::record("ActiveStatus", read::lenient,  //
                        field("status", &ActiveStatus::status), field("turns", &ActiveStatus::turns));
}

// One unit a cast reached.
struct StrategyHit {
    std::uint64_t unit = 0;
    bool success = false;
    std::int32_t damage = 0;
    std::int32_t healed = 0;
    std::int32_t morale = 0;  // the change, signed
    std::optional<StatusKind> status;

    bool operator==(const StrategyHit&) const = default;
};

constexpr auto describe(read::Tag<StrategyHit>) {
    using read::field;
    return read::record("StrategyHit", read::lenient,  //
                        field("unit", &StrategyHit::unit), field("success", &StrategyHit::success),
                        field("damage", &StrategyHit::damage), field("healed", &StrategyHit::healed),
                        field("morale", &StrategyHit::morale),
                        field("status", &StrategyHit::status, read::optional));
}

// A picture drawn over a tile that an event changed.
struct MapImage {
    Pos pos;
    std::string image;

    bool operator==(const MapImage&) const = default;
};

constexpr auto describe(read::Tag<MapImage>) {
    using read::field;
    return read::record("MapImage", read::lenient,  //
                        field("pos", &MapImage::pos), field("image", &MapImage::image));
}

// The battle's random generator (SplitMix64). Its state is saved with the battle, and every random
// choice of the engine draws from it in a fixed order, so replays and reloads give the same results.
struct Rng {
    static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15u;  // what one step adds to the state

    std::uint64_t state = 0;

    std::uint64_t next() {
        state += kGamma;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // A value in 0 .. n-1 (0 when n is 0); always exactly one step.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32); }

    // The state after `steps` more steps, without computing their outputs.
    void skip(std::uint64_t steps) { state += steps * kGamma; }

    bool operator==(const Rng&) const = default;
};

constexpr auto describe(read::Tag<Rng>) {
    return read::record("Rng", read::lenient, read::field("state", &Rng::state));
}

struct Unit {
    std::uint64_t id = 0;  // its index in the battle's unit list
    Side side = Side::Player;
    std::optional<std::string> officer;  // none: a generic unit
    std::string name;
    std::string class_;  // key "class"
    std::uint32_t level = 0;
    std::uint32_t exp = 0;
    std::int32_t str = 0;
    std::int32_t int_ = 0;  // key "int"
    std::int32_t lead = 0;
    std::int32_t hp = 0;
    std::int32_t max_hp = 0;
    std::int32_t mp = 0;
    std::int32_t max_mp = 0;
    std::int32_t morale = 0;
    Pos pos;  // a hidden unit keeps the tile it is planned for
    Dir facing = Dir::Up;
    bool moved = false;
    bool acted = false;
    pack::Equipment equip;
    std::vector<ActiveStatus> statuses;  // at most one
    AiMode ai = AiMode::Aggressive;
    std::optional<std::string> ai_target;  // a unit name
    std::optional<Pos> ai_pos;
    bool commander = false;
    bool lord = false;
    std::optional<std::string> tag;
    std::optional<std::string> group;
    UnitState state = UnitState::Hidden;
    std::optional<std::string> portrait;
    std::optional<std::string> drop;

    bool active() const { return state == UnitState::Active; }
    // Rules ask only whether a unit has a status, never which.
    bool has_status() const { return !statuses.empty(); }
    // Whether the text names this unit: its tag or its officer id, exactly.
    bool named(std::string_view name_text) const {
        return (tag && *tag == name_text) || (officer && *officer == name_text);
    }

    bool operator==(const Unit&) const = default;
};

constexpr auto describe(read::Tag<Unit>) {
    using read::field;
    using read::optional;
    using U = Unit;
    return read::record(
        "Unit", read::lenient,  //
        field("id", &U::id), field("side", &U::side), field("officer", &U::officer, optional),
        field("name", &U::name), field("class", &U::class_), field("level", &U::level), field("exp", &U::exp),
        field("str", &U::str), field("int", &U::int_), field("lead", &U::lead), field("hp", &U::hp),
        field("max_hp", &U::max_hp), field("mp", &U::mp), field("max_mp", &U::max_mp),
        field("morale", &U::morale), field("pos", &U::pos), field("facing", &U::facing),
        field("moved", &U::moved), field("acted", &U::acted), field("equip", &U::equip),
        field("statuses", &U::statuses), field("ai", &U::ai), field("ai_target", &U::ai_target, optional),
        field("ai_pos", &U::ai_pos, optional), field("commander", &U::commander), field("lord", &U::lord),
        field("tag", &U::tag, optional), field("group", &U::group, optional), field("state", &U::state),
        field("portrait", &U::portrait, optional), field("drop", &U::drop, optional));
}

// Player and ally units are one camp, enemy units the other; friend and foe never depend on more.
constexpr bool same_camp(Side a, Side b) {
    return (a == Side::Enemy) == (b == Side::Enemy);
}

// The Manhattan distance between two tiles, in 64 bits: no two 32-bit positions overflow it.
constexpr std::int64_t manhattan(Pos a, Pos b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x;
    const std::int64_t dy = std::int64_t{a.y} - b.y;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
}

// The facing of a unit that turns toward the tile at (dx, dy) from its own: the longer axis wins, ties
// go horizontal, and its own tile leaves `current` as it is.
Dir facing_toward(Dir current, std::int32_t dx, std::int32_t dy);

// "Pos { x: 3, y: 4 }", the form messages quote a position in.
std::string debug_text(Pos pos);

struct BattleState {
    std::string battle_id;
    map::BattleMap map;
    std::vector<Unit> units;  // never reordered or shrunk: a unit's id is its index
    std::uint32_t turn = 0;
    std::uint32_t turn_limit = 0;
    Side phase = Side::Player;
    Weather weather = Weather::Clear;
    Rng rng;
    std::vector<bool> fired;            // one per event of the battle
    std::vector<bool> treasures_taken;  // one per treasure of the battle
    std::optional<Outcome> outcome;     // once set, never changes
    bool bonus_done = false;
    ItemCounts inventory;   // the campaign's, copied at setup; battle items come out of it
    ItemCounts items_used;  // per item, in this battle
    std::int64_t gold_found = 0;
    std::vector<std::string> items_found;  // in the order won; repeats allowed
    FlagMap flags;                         // set during the battle
    std::uint32_t stage = 0;
    std::optional<std::string> objective;  // set by an event; replaces the battle's own
    FlagMap start_flags;                   // the campaign's when the battle started
    std::vector<MapImage> map_images;
    bool extended_rules = false;

    // The first active unit on the tile.
    std::optional<std::uint64_t> unit_at(std::int32_t x, std::int32_t y) const;

    // The objective an event set, else the battle's own; empty when the pack lacks the battle.
    std::string objective_text(const load::LoadedPack& pack) const;

    // Officer id to the terrain id under him: active units first, then retreated ones, the first unit of
    // an officer winning; an officer off the map or on terrain the pack lacks is left out.
    std::map<std::string, std::string, std::less<>> officer_terrains(const load::LoadedPack& pack) const;

    // The terrain map a scene is played with: `officer_terrains` when the pack's scene of this id holds a
    // duel, else empty.
    std::map<std::string, std::string, std::less<>> drama_terrain(const load::LoadedPack& pack,
                                                                  std::string_view scene_id) const;

    // Writes the battle's own flags over `into`; the start flags stay out.
    void copy_flags_into(FlagMap& into) const;

    // Takes over every flag of `given` whose value differs from the battle's current one (its own
    // flag, else the start flag, else 0).
    void changed_flags(const FlagMap& given);

    bool operator==(const BattleState&) const = default;
};

// Saves of earlier versions lack the fields from `stage` on (and `items_used`): they read as a battle that
// has none of them yet. The array form may end after `flags`.
constexpr auto describe(read::Tag<BattleState>) {
    using read::defaulted;
    using read::field;
    using read::optional;
    using S = BattleState;
    return read::record("BattleState", read::lenient,  //
                        field("battle_id", &S::battle_id), field("map", &S::map), field("units", &S::units),
                        field("turn", &S::turn), field("turn_limit", &S::turn_limit),
                        field("phase", &S::phase), field("weather", &S::weather), field("rng", &S::rng),
                        field("fired", &S::fired), field("treasures_taken", &S::treasures_taken),
                        field("outcome", &S::outcome, optional), field("bonus_done", &S::bonus_done),
                        field("inventory", &S::inventory), field("items_used", &S::items_used, defaulted),
                        field("gold_found", &S::gold_found), field("items_found", &S::items_found),
                        field("flags", &S::flags), field("stage", &S::stage, defaulted),
                        field("objective", &S::objective, defaulted).with(read::omit_when_none),
                        field("start_flags", &S::start_flags, defaulted),
                        field("map_images", &S::map_images, defaulted),
                        field("extended_rules", &S::extended_rules, defaulted));
}

}  // namespace kestrel::battle
