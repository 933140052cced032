#pragma once

// What a side does in its phase, one command at a time: the screen turns the player's choices into
// commands and the computer's units produce them. A command is checked whole before anything changes,
// so a refused one leaves the battle, its random generator included, as it was.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "kestrel/battle/action_error.hpp"
#include "kestrel/battle/event.hpp"
#include "kestrel/battle/scratch.hpp"
#include "kestrel/battle/state.hpp"

namespace kestrel::load {
struct LoadedPack;
}

namespace kestrel::battle {

namespace command {

struct Move {
    std::uint64_t unit = 0;
    Pos to;
    bool operator==(const Move&) const = default;
};
struct Attack {
    std::uint64_t unit = 0;
    std::uint64_t target = 0;
    bool operator==(const Attack&) const = default;
};
// Cast at the tile `target`.
struct Strategy {
    std::uint64_t unit = 0;
    std::string strategy;
    Pos target;
    bool operator==(const Strategy&) const = default;
};
// An item of the battle's inventory, on the unit `target`.
struct UseItem {
    std::uint64_t unit = 0;
    std::string item;
    std::uint64_t target = 0;
    bool operator==(const UseItem&) const = default;
};
// The unit does nothing more this phase.
struct Wait {
    std::uint64_t unit = 0;
    bool operator==(const Wait&) const = default;
};
struct EndPhase {
    bool operator==(const EndPhase&) const = default;
};

}  // namespace command

struct Command {
    using Move = command::Move;
    using Attack = command::Attack;
    using Strategy = command::Strategy;
    using UseItem = command::UseItem;
    using Wait = command::Wait;
    using EndPhase = command::EndPhase;

    std::variant<Move, Attack, Strategy, UseItem, Wait, EndPhase> value;

    bool operator==(const Command&) const = default;
};

// For logs: the variant's name and its fields by name, as in `Wait { unit: 3 }`.
std::string debug_text(const Command& command);

// Checks the command and carries it out with the events it and the scripted events it set off caused,
// in order; or refuses it and changes nothing.
[[nodiscard]] std::expected<Events, ActionError> apply_action(BattleState& state,
                                                              const load::LoadedPack& pack,
                                                              const Command& command);
[[nodiscard]] std::expected<Events, ActionError> apply_action(BattleState& state,
                                                              const load::LoadedPack& pack,
                                                              const Command& command, Scratch& scratch);

}  // namespace kestrel::battle
