#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::variant {

// The variants, kept outside Trigger so that their member initialisers are complete before the std::variant
// that holds them is.
namespace trigger {

// The phase of `side` in turn `turn` starts (never matches when events run after an action).
struct TurnStart {
    std::uint32_t turn = 0;
    Side side = Side::Player;
    bool operator==(const TurnStart&) const = default;
};
// At least one unit is named by `target` and every one of them has retreated.
struct UnitDefeated {
    std::string target;
    bool operator==(const UnitDefeated&) const = default;
};
// The test of Condition::Reach.
struct Reach {
    std::optional<std::string> who;
    map::Pos pos;
    std::int32_t radius = 0;
    std::optional<map::Pos> to;
    bool operator==(const Reach&) const = default;
};
// Some active unit named by `a` (without `a`: some active player unit) stands orthogonally next to some
// active unit named by `b`; a unit is never next to itself.
struct Adjacent {
    std::optional<std::string> a;
    std::string b;
    bool operator==(const Adjacent&) const = default;
};
// Some active unit named by `target` has hp * 100 < pct * max_hp (64-bit products).
struct HpBelow {
    std::string target;
    std::int32_t pct = 0;
    bool operator==(const HpBelow&) const = default;
};

}  // namespace trigger

// When a scripted battle event fires; every event of a battle file has one under its `trigger` key.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly; only
// active units stand on the map.
struct Trigger {
    using TurnStart = trigger::TurnStart;
    using UnitDefeated = trigger::UnitDefeated;
    using Reach = trigger::Reach;
    using Adjacent = trigger::Adjacent;
    using HpBelow = trigger::HpBelow;

    using Value = std::variant<TurnStart, UnitDefeated, Reach, Adjacent, HpBelow>;
    Value value;

    // The trigger for notes and test failures, as in `TurnStart { turn: 3, side: Player }`: texts
    // quoted, cells as `Pos { x: 1, y: 2 }`, and an absent optional field written `None`.
    [[nodiscard]] std::string debug_text() const;

    bool operator==(const Trigger&) const = default;
};

constexpr auto describe(read::Tag<Trigger>) {
    using read::alternative;
    using read::defaulted;
    using read::field;
    using read::optional;
    using T = Trigger;
    return read::tagged(
        "Trigger", "type", &T::value,  //
        alternative<T::TurnStart>("turn_start", "TurnStart", field("turn", &T::TurnStart::turn),
                                  field("side", &T::TurnStart::side, defaulted(Side::Player))),
        alternative<T::UnitDefeated>("unit_defeated", "UnitDefeated",
                                     field("target", &T::UnitDefeated::target)),
        alternative<T::Reach>("reach", "Reach", field("who", &T::Reach::who, optional),
                              field("pos", &T::Reach::pos), field("radius", &T::Reach::radius, defaulted),
                              field("to", &T::Reach::to, optional)),
        alternative<T::Adjacent>("adjacent", "Adjacent", field("a", &T::Adjacent::a, optional),
                                 field("b", &T::Adjacent::b)),
        alternative<T::HpBelow>("hp_below", "HpBelow", field("target", &T::HpBelow::target),
                                field("pct", &T::HpBelow::pct)));
}

}  // namespace kestrel::variant
