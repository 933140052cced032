#pragma once

// The battle checker and the checks it shares with the whole-pack checker.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kestrel/check/context.hpp"
#include "kestrel/map/battle_map.hpp"
#include "kestrel/pack/battle.hpp"
#include "kestrel/pack/maps.hpp"
#include "kestrel/pack/officer.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/condition.hpp"
#include "kestrel/variant/trigger.hpp"

namespace kestrel::check {

// Checks one battle against the rest of the pack: header, map, deployment, units, the enemies no attack
// can reach, conditions, events, groups, stages, treasures, reward and scenes, in that order.
void check_battle(PackCheck& check, const pack::BattleDef& battle);

// Each legend key must be one character and each value a terrain of the pack.
void check_legend(PackCheck& check, std::string_view subject, const pack::Legend& legend);

// Each filled slot must name an item of the slot's kind; with a family, the item should be meant for it.
void check_equipment(PackCheck& check, std::string_view subject, const pack::Equipment& equipment,
                     std::optional<std::string_view> family);

// One unit named by a condition, trigger or action: the field's name and the text it holds.
struct UnitRef {
    std::string_view label;  // "target", "who", "a", "b" or "ai_target"
    std::string_view target_name;

    bool operator==(const UnitRef&) const = default;
};

std::vector<UnitRef> trigger_unit_refs(const variant::Trigger& trigger);
std::vector<UnitRef> set_ai_unit_refs(const variant::EventAction::SetAi& action);

// The actions in pre-order: each action, then (for a `when`) its own actions flattened, before the next
// action of the same level. The list points into `actions`.
std::vector<const variant::EventAction*> flatten_event_actions(std::span<const variant::EventAction> actions);

// One victory, defeat or bonus condition; `which` names the list. `map` is null when the battle's map
// did not parse; `known` holds the texts a unit reference may name.
void check_condition(PackCheck& check, std::string_view battle_subject, std::string_view which,
                     const variant::Condition& condition, const pack::BattleDef& battle,
                     const map::BattleMap* map, const NameSet& known);

// A reach test's positions (against the map when there is one) and its radius.
void check_reach(PackCheck& check, std::string_view subject, const map::BattleMap* map, map::Pos pos,
                 std::int32_t radius, std::optional<map::Pos> to);

}  // namespace kestrel::check
