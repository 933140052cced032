#pragma once

// A stretch of battle kept for playing again: the state before its first command and every event since,
// in the order the engine returned them. The battle screen keeps it while those events are being shown,
// and a save made meanwhile carries it.

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"
#include "kestrel/read/describe.hpp"

namespace kestrel::battle {

struct BattleReplay {
    BattleState before;
    Events events;  // may be empty

    bool operator==(const BattleReplay&) const = default;
};

constexpr auto describe(read::Tag<BattleReplay>) {
    using read::field;
    return read::record("BattleReplay", read::lenient,  //
                        field("before", &BattleReplay::before), field("events", &BattleReplay::events));
}

}  // namespace kestrel::battle
