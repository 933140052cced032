#pragma once

// Decoded scene values made in place, for tests of the walks over a scene that need no bytes.

#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/scenario/scene.hpp"

namespace kestrel::import::testing {

inline scenario::ScenarioCommand command(std::string_view name, scenario::Operands operands = {}) {
    scenario::ScenarioCommand c;
    c.name = name;
    c.payload = operands;
    return c;
}

// A block of one record running the commands.
inline scenario::SceneBlock block_of(std::vector<scenario::ScenarioCommand> commands) {
    scenario::SceneRecord r;
    r.commands = scenario::CommandList(std::move(commands));
    return scenario::SceneBlock{.records = scenario::SharedList<scenario::SceneRecord>(std::vector{r})};
}

}  // namespace kestrel::import::testing
