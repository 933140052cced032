#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/map/pos.hpp"
#include "kestrel/variant/flag.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::variant {

// How deep `when` actions may nest inside one another (an event's own action list is depth 0). A pack
// nesting deeper is refused with a reading error, so no input can exhaust the reader's stack.
inline constexpr int kMaxWhenDepth = 64;

// One step of what a scripted battle event does. An event's `actions` list holds these; in a battle file
// each is a table whose "type" key names the variant.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly.
struct EventAction {
    // Plays a drama scene in the middle of the battle.
    struct Drama {
        std::string scene;
        friend bool operator==(const Drama&, const Drama&) = default;
    };
    // Brings the hidden units of a spawn group onto the map.
    struct Spawn {
        std::string group;
        friend bool operator==(const Spawn&, const Spawn&) = default;
    };
    // Changes the AI of every unit named by `target`. Without `ai_pos` a guarding unit guards the tile it
    // stands on when the action runs, and any other mode gets no AI position.
    struct SetAi {
        std::string target;
        AiMode ai = AiMode::Aggressive;
        std::optional<std::string> ai_target;
        std::optional<map::Pos> ai_pos;
        friend bool operator==(const SetAi&, const SetAi&) = default;
    };
    // Every unit named by `target` leaves the battle; a hidden one never appears.
    struct Retreat {
        std::string target;
        friend bool operator==(const Retreat&, const Retreat&) = default;
    };
    // Every unit named by `target` that has not retreated gains up to `amount` levels.
    struct LevelUp {
        std::string target;
        std::uint32_t amount = 0;
        friend bool operator==(const LevelUp&, const LevelUp&) = default;
    };
    // Adds an item to the items found in the battle.
    struct GiveItem {
        std::string item;
        friend bool operator==(const GiveItem&, const GiveItem&) = default;
    };
    // Adds to the gold found in the battle (negative takes it away).
    struct GiveGold {
        std::int64_t amount = 0;
        friend bool operator==(const GiveGold&, const GiveGold&) = default;
    };
    struct SetFlag {
        std::string flag;
        std::int64_t value = 0;
        friend bool operator==(const SetFlag&, const SetFlag&) = default;
    };
    // Sets the stage that events test to become eligible.
    struct SetStage {
        std::uint32_t stage = 0;
        friend bool operator==(const SetStage&, const SetStage&) = default;
    };
    // Changes one map tile's terrain and replaces the map images on it with `image`, if given.
    struct SetTerrain {
        map::Pos pos;
        std::string terrain;
        std::optional<std::string> image;
        friend bool operator==(const SetTerrain&, const SetTerrain&) = default;
    };
    struct SetObjective {
        std::string text;
        friend bool operator==(const SetObjective&, const SetObjective&) = default;
    };
    // Halves a stat of the active units of one camp: "enemy" means the enemy side, "player" and "ally" both
    // mean the player's camp (player and ally units alike). Halving "hp" never goes below 1 HP, so the
    // retreat that follows a halving (a unit at 0 HP, or at 0 morale while it carries a status) only
    // concerns, for "hp", a unit that was already at 0 HP; for "morale" it is the usual morale rule.
    struct Halve {
        Side side = Side::Player;
        HalveStat stat = HalveStat::Morale;
        friend bool operator==(const Halve&, const Halve&) = default;
    };
    // Runs `actions` in order, each as if it stood in place of this one, when every test of `when` holds and
    // none of `unless` does (the tests of an event's own `when` and `unless`). Blocks nest; the reader bounds
    // the depth (kMaxWhenDepth).
    struct When {
        std::vector<FlagCond> when;
        std::vector<FlagCond> unless;
        std::vector<EventAction> actions;
        friend bool operator==(const When&, const When&) = default;
    };
    // Ends the battle in victory, unless it is already over.
    struct Victory {
        friend bool operator==(const Victory&, const Victory&) = default;
    };
    // Ends the battle in defeat (reason "event"), unless it is already over.
    struct Defeat {
        friend bool operator==(const Defeat&, const Defeat&) = default;
    };

    using Value = std::variant<Drama, Spawn, SetAi, Retreat, LevelUp, GiveItem, GiveGold, SetFlag, SetStage,
                               SetTerrain, SetObjective, Halve, When, Victory, Defeat>;
    Value value;

    friend bool operator==(const EventAction&, const EventAction&) = default;
};

}  // namespace kestrel::variant
