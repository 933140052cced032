#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrel/map/pos.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::variant {

// When a scripted battle event fires; every event of a battle file has one under its `trigger` key.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly; only
// active units stand on the map.
struct Trigger {
    // The phase of `side` in turn `turn` starts (never matches when events run after an action).
    struct TurnStart {
        std::uint32_t turn = 0;
        Side side = Side::Player;
        friend bool operator==(const TurnStart&, const TurnStart&) = default;
    };
    // At least one unit is named by `target` and every one of them has retreated.
    struct UnitDefeated {
        std::string target;
        friend bool operator==(const UnitDefeated&, const UnitDefeated&) = default;
    };
    // The test of Condition::Reach.
    struct Reach {
        std::optional<std::string> who;
        map::Pos pos;
        std::int32_t radius = 0;
        std::optional<map::Pos> to;
        friend bool operator==(const Reach&, const Reach&) = default;
    };
    // Some active unit named by `a` (without `a`: some active player unit) stands orthogonally next to some
    // active unit named by `b`; a unit is never next to itself.
    struct Adjacent {
        std::optional<std::string> a;
        std::string b;
        friend bool operator==(const Adjacent&, const Adjacent&) = default;
    };
    // Some active unit named by `target` has hp * 100 < pct * max_hp (64-bit products).
    struct HpBelow {
        std::string target;
        std::int32_t pct = 0;
        friend bool operator==(const HpBelow&, const HpBelow&) = default;
    };

    using Value = std::variant<TurnStart, UnitDefeated, Reach, Adjacent, HpBelow>;
    Value value;

    friend bool operator==(const Trigger&, const Trigger&) = default;
};

}  // namespace kestrel::variant
