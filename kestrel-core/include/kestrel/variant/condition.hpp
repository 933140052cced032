#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::variant {

// The variants, kept outside Condition so that their member initialisers are complete before the std::variant
// that holds them is.
namespace condition {

// No active enemy unit is left (hidden ones do not count).
struct DefeatAll {
    bool operator==(const DefeatAll&) const = default;
};
// At least one unit is named by `target` and every one of them has retreated.
struct DefeatUnit {
    std::string target;
    bool operator==(const DefeatUnit&) const = default;
};
// Some enemy commander has retreated.
struct DefeatCommander {
    bool operator==(const DefeatCommander&) const = default;
};
// Some active unit named by `who` (without `who`: some active player unit) stands in the rectangle from
// `pos` to `to`, edges included; without `to`, within Manhattan distance `radius` of `pos`.
struct Reach {
    std::optional<std::string> who;
    map::Pos pos;
    std::int32_t radius = 0;
    std::optional<map::Pos> to;
    bool operator==(const Reach&) const = default;
};
// At least `turns` turns have been completed.
struct SurviveTurns {
    std::uint32_t turns = 0;
    bool operator==(const SurviveTurns&) const = default;
};
// The same test as DefeatUnit under another name.
struct UnitRetreated {
    std::string target;
    bool operator==(const UnitRetreated&) const = default;
};

}  // namespace condition

// How a battle is won, lost or earns its bonus. A battle's `victory` and `defeat` lists and its bonus hold
// these; in a battle file each is a table whose "type" key names the variant.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly.
struct Condition {
    using DefeatAll = condition::DefeatAll;
    using DefeatUnit = condition::DefeatUnit;
    using DefeatCommander = condition::DefeatCommander;
    using Reach = condition::Reach;
    using SurviveTurns = condition::SurviveTurns;
    using UnitRetreated = condition::UnitRetreated;

    using Value = std::variant<DefeatAll, DefeatUnit, DefeatCommander, Reach, SurviveTurns, UnitRetreated>;
    Value value;

    bool operator==(const Condition&) const = default;
};

constexpr auto describe(read::Tag<Condition>) {
    using read::alternative;
    using read::defaulted;
    using read::field;
    using read::optional;
    using C = Condition;
    return read::tagged(
        "Condition", "type", &C::value,  //
        alternative<C::DefeatAll>("defeat_all", "DefeatAll"),
        alternative<C::DefeatUnit>("defeat_unit", "DefeatUnit", field("target", &C::DefeatUnit::target)),
        alternative<C::DefeatCommander>("defeat_commander", "DefeatCommander"),
        alternative<C::Reach>("reach", "Reach", field("who", &C::Reach::who, optional),
                              field("pos", &C::Reach::pos), field("radius", &C::Reach::radius, defaulted),
                              field("to", &C::Reach::to, optional)),
        alternative<C::SurviveTurns>("survive_turns", "SurviveTurns",
                                     field("turns", &C::SurviveTurns::turns)),
        alternative<C::UnitRetreated>("unit_retreated", "UnitRetreated",
                                      field("target", &C::UnitRetreated::target)));
}

}  // namespace kestrel::variant
