#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/map/pos.hpp"
#include "kestrel/read/describe.hpp"
#include "kestrel/variant/flag.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::variant {

// How many `when` actions an action may stand inside (an event's own actions stand inside none). A pack
// that nests deeper is refused with a reading error, so that no input can run the reader's stack out. The
// TOML reader's own bound on nested arrays and tables would allow about twice as many.
inline constexpr int kMaxWhenDepth = 32;

struct EventAction;

// The variants, kept outside EventAction so that their member initialisers are complete before the
// std::variant that holds them is.
namespace action {

// Plays a drama scene in the middle of the battle.
struct Drama {
    std::string scene;
    bool operator==(const Drama&) const = default;
};
// Brings the hidden units of a spawn group onto the map.
struct Spawn {
    std::string group;
    bool operator==(const Spawn&) const = default;
};
// Changes the AI of every unit named by `target`. Without `ai_pos` a guarding unit guards the tile it
// stands on when the action runs, and any other mode gets no AI position.
struct SetAi {
    std::string target;
    AiMode ai = AiMode::Aggressive;
    std::optional<std::string> ai_target;
    std::optional<map::Pos> ai_pos;
    bool operator==(const SetAi&) const = default;
};
// Every unit named by `target` leaves the battle; a hidden one never appears.
struct Retreat {
    std::string target;
    bool operator==(const Retreat&) const = default;
};
// Every unit named by `target` that has not retreated gains up to `amount` levels.
struct LevelUp {
    std::string target;
    std::uint32_t amount = 0;
    bool operator==(const LevelUp&) const = default;
};
// Adds an item to the items found in the battle.
struct GiveItem {
    std::string item;
    bool operator==(const GiveItem&) const = default;
};
// Adds to the gold found in the battle (negative takes it away).
struct GiveGold {
    std::int64_t amount = 0;
    bool operator==(const GiveGold&) const = default;
};
struct SetFlag {
    std::string flag;
    std::int64_t value = 0;
    bool operator==(const SetFlag&) const = default;
};
// Sets the stage that events test to become eligible.
struct SetStage {
    std::uint32_t stage = 0;
    bool operator==(const SetStage&) const = default;
};
// Changes one map tile's terrain and replaces the map images on it with `image`, if given.
struct SetTerrain {
    map::Pos pos;
    std::string terrain;
    std::optional<std::string> image;
    bool operator==(const SetTerrain&) const = default;
};
struct SetObjective {
    std::string text;
    bool operator==(const SetObjective&) const = default;
};
// Halves a stat of the active units of one camp: "enemy" means the enemy side, "player" and "ally" both
// mean the player's camp (player and ally units alike). A unit left at 0 HP, or at 0 morale while it
// carries a status, then retreats. Halving "hp" never goes below 1 HP, so with "hp" the 0 HP part of that
// rule only ever concerns a unit that already stood at 0 HP.
struct Halve {
    Side side = Side::Player;
    HalveStat stat = HalveStat::Morale;
    bool operator==(const Halve&) const = default;
};
// Runs `actions` in order, each as if it stood in place of this one, when every test of `when` holds and
// not every test of `unless` does (the rule of an event's own `when` and `unless`: an empty `unless` never
// holds a block back). Blocks nest; the reader bounds the depth (kMaxWhenDepth).
struct When {
    std::vector<FlagCond> when;
    std::vector<FlagCond> unless;
    std::vector<EventAction> actions;
    bool operator==(const When&) const = default;
};
// Ends the battle in victory, unless it is already over.
struct Victory {
    bool operator==(const Victory&) const = default;
};
// Ends the battle in defeat (reason "event"), unless it is already over.
struct Defeat {
    bool operator==(const Defeat&) const = default;
};

}  // namespace action

// One step of what a scripted battle event does. An event's `actions` list holds these; in a battle file
// each is a table whose "type" key names the variant.
//
// Units are named by a text that matches every unit whose `tag` or `officer` equals it exactly.
struct EventAction {
    using Drama = action::Drama;
    using Spawn = action::Spawn;
    using SetAi = action::SetAi;
    using Retreat = action::Retreat;
    using LevelUp = action::LevelUp;
    using GiveItem = action::GiveItem;
    using GiveGold = action::GiveGold;
    using SetFlag = action::SetFlag;
    using SetStage = action::SetStage;
    using SetTerrain = action::SetTerrain;
    using SetObjective = action::SetObjective;
    using Halve = action::Halve;
    using When = action::When;
    using Victory = action::Victory;
    using Defeat = action::Defeat;

    using Value = std::variant<Drama, Spawn, SetAi, Retreat, LevelUp, GiveItem, GiveGold, SetFlag, SetStage,
                               SetTerrain, SetObjective, Halve, When, Victory, Defeat>;
    Value value;

    bool operator==(const EventAction&) const = default;
};

// The reader of `When::actions`: a list of actions one level deeper than the `when` that holds it,
// refused once the nesting passes kMaxWhenDepth.
struct NestedActionsReader {
    [[nodiscard]] static bool read(const toml::Value& v, std::vector<EventAction>& out, read::Context& cx);
};

constexpr auto describe(read::Tag<EventAction>) {
    using read::alternative;
    using read::defaulted;
    using read::field;
    using read::optional;
    using A = EventAction;
    return read::tagged(
        "EventAction", "type", &A::value,  //
        alternative<A::Drama>("drama", "Drama", field("scene", &A::Drama::scene)),
        alternative<A::Spawn>("spawn", "Spawn", field("group", &A::Spawn::group)),
        alternative<A::SetAi>("set_ai", "SetAi", field("target", &A::SetAi::target),
                              field("ai", &A::SetAi::ai), field("ai_target", &A::SetAi::ai_target, optional),
                              field("ai_pos", &A::SetAi::ai_pos, optional)),
        alternative<A::Retreat>("retreat", "Retreat", field("target", &A::Retreat::target)),
        alternative<A::LevelUp>("level_up", "LevelUp", field("target", &A::LevelUp::target),
                                field("amount", &A::LevelUp::amount)),
        alternative<A::GiveItem>("give_item", "GiveItem", field("item", &A::GiveItem::item)),
        alternative<A::GiveGold>("give_gold", "GiveGold", field("amount", &A::GiveGold::amount)),
        alternative<A::SetFlag>("set_flag", "SetFlag", field("flag", &A::SetFlag::flag),
                                field("value", &A::SetFlag::value)),
        alternative<A::SetStage>("set_stage", "SetStage", field("stage", &A::SetStage::stage)),
        alternative<A::SetTerrain>("set_terrain", "SetTerrain", field("pos", &A::SetTerrain::pos),
                                   field("terrain", &A::SetTerrain::terrain),
                                   field("image", &A::SetTerrain::image, optional)),
        alternative<A::SetObjective>("set_objective", "SetObjective", field("text", &A::SetObjective::text)),
        alternative<A::Halve>("halve", "Halve", field("side", &A::Halve::side),
                              field("stat", &A::Halve::stat)),
        alternative<A::When>("when", "When",
                             field("when", &A::When::when, defaulted).with(read::omit_when_empty),
                             field("unless", &A::When::unless, defaulted).with(read::omit_when_empty),
                             field("actions", &A::When::actions).via<NestedActionsReader>()),
        alternative<A::Victory>("victory", "Victory"),  //
        alternative<A::Defeat>("defeat", "Defeat"));
}

}  // namespace kestrel::variant
