#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/import/scenario/event_script.hpp"

// The steps that the script walk and the flag tests call on each other.
namespace kestrel::import::scenario {

// Adds the note unless `notes` already holds it.
void add_note_once(EventScriptConverter& cv, std::string text);

// A walk `depth` flag tests deep.
ScriptOutcome walk_event_script(EventScriptConverter& cv, std::size_t record,
                                std::span<const ScenarioCommand> commands,
                                std::vector<variant::EventAction>& out, bool with_drama,
                                const std::vector<variant::FlagCond>& conditions, int depth);

struct FlagTestResult {
    std::size_t skip = 0;              // commands after the test the walk passes over
    std::optional<ScriptOutcome> end;  // set: the walk ends here
};

// The test `test`, met by a walk writing its actions to `out`, with `rest` the commands after it;
// `flush` writes the walk's pending scene.
FlagTestResult convert_flag_test(EventScriptConverter& cv, std::size_t record, const IfFlags& test,
                                 std::span<const ScenarioCommand> rest,
                                 const std::vector<variant::EventAction>& out, bool with_drama,
                                 const std::vector<variant::FlagCond>& enclosing, int depth,
                                 const std::function<void()>& flush);

}  // namespace kestrel::import::scenario
