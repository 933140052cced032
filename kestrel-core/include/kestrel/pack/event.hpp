#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/read/describe.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/flag.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::pack {

// A scripted battle event, known by its place in the battle's `events` list. It fires when its trigger
// matches, the battle's stage equals `stage` (when given), every `when` test holds and not every `unless`
// test holds (an empty `unless` never holds it back).
struct EventDef {
    variant::Trigger trigger;
    bool once = true;
    std::optional<std::uint32_t> stage;
    std::vector<variant::FlagCond> when;
    std::vector<variant::FlagCond> unless;
    std::vector<variant::EventAction> actions;

    bool operator==(const EventDef&) const = default;
};

constexpr auto describe(read::Tag<EventDef>) {
    using read::defaulted;
    using read::field;
    return read::record("EventDef", read::lenient,  //
                        field("trigger", &EventDef::trigger), field("once", &EventDef::once, defaulted),
                        field("stage", &EventDef::stage, read::optional),
                        field("when", &EventDef::when, defaulted).with(read::omit_when_empty),
                        field("unless", &EventDef::unless, defaulted).with(read::omit_when_empty),
                        field("actions", &EventDef::actions));
}

}  // namespace kestrel::pack
