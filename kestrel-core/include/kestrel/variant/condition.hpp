#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrel/map/pos.hpp"

namespace kestrel::variant {

// How a battle is won, lost or earns its bonus. A battle's `victory` and `defeat` lists and its bonus hold
// these; in a battle file each is a table whose "type" key names the variant.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly.
struct Condition {
    // No active enemy unit is left (hidden ones do not count).
    struct DefeatAll {
        friend bool operator==(const DefeatAll&, const DefeatAll&) = default;
    };
    // At least one unit is named by `target` and every one of them has retreated.
    struct DefeatUnit {
        std::string target;
        friend bool operator==(const DefeatUnit&, const DefeatUnit&) = default;
    };
    // Some enemy commander has retreated.
    struct DefeatCommander {
        friend bool operator==(const DefeatCommander&, const DefeatCommander&) = default;
    };
    // Some active unit named by `who` (without `who`: some active player unit) stands in the rectangle from
    // `pos` to `to`, edges included; without `to`, within Manhattan distance `radius` of `pos`.
    struct Reach {
        std::optional<std::string> who;
        map::Pos pos;
        std::int32_t radius = 0;
        std::optional<map::Pos> to;
        friend bool operator==(const Reach&, const Reach&) = default;
    };
    // At least `turns` turns have been completed.
    struct SurviveTurns {
        std::uint32_t turns = 0;
        friend bool operator==(const SurviveTurns&, const SurviveTurns&) = default;
    };
    // The same test as DefeatUnit under another name.
    struct UnitRetreated {
        std::string target;
        friend bool operator==(const UnitRetreated&, const UnitRetreated&) = default;
    };

    using Value = std::variant<DefeatAll, DefeatUnit, DefeatCommander, Reach, SurviveTurns, UnitRetreated>;
    Value value;

    friend bool operator==(const Condition&, const Condition&) = default;
};

}  // namespace kestrel::variant
