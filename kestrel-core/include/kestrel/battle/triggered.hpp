#pragma once

// The battle file's scripted events: which fire after a command or at a phase start, the flag tests
// they ask, and what each of their actions does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/battle/event.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct EventDef;
}
namespace kestrel::variant {
struct EventAction;
struct FlagCond;
}  // namespace kestrel::variant

namespace kestrel::battle {

// A flag's value in the battle: set in the battle, else the campaign's at the start, else 0.
std::int64_t flag_value(const BattleState& state, std::string_view name);

// Every test of `when` holds, and `unless` is empty or not all of its tests hold.
bool flags_hold(const BattleState& state, std::span<const variant::FlagCond> when,
                std::span<const variant::FlagCond> unless);

// Whether the battle's event number `index` may fire now, its trigger aside: a once-only event that
// fired never again, one of a stage only in that stage, and only while its flag tests hold.
bool event_may_fire(const BattleState& state, const pack::EventDef& event, std::size_t index);

// Runs the events whose triggers match, pass after pass while one fired (each event at most once in
// one call), then the end-of-battle check. After a command no side is given; at a phase start its side
// and turn are, with `start_only` when the side has no unit on the map and only turn-start events may
// fire.
void run_triggered_events(BattleState& state, const load::LoadedPack& pack, std::uint32_t turn,
                          std::optional<Side> side, bool start_only, Events& events);

// One action of an event; actions never fail, and one that names nothing there does nothing.
void run_event_action(BattleState& state, const load::LoadedPack& pack, const variant::EventAction& action,
                      Events& events);

// The actions in order, each `when` followed by its own actions (flattened alike) when its flags hold.
std::vector<variant::EventAction> flatten_active_actions(const BattleState& state,
                                                         std::span<const variant::EventAction> actions);

}  // namespace kestrel::battle
