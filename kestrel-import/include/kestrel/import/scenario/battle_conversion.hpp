#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/scenario/battle_map.hpp"
#include "kestrel/import/scenario/event_script.hpp"
#include "kestrel/pack/battle.hpp"

// Re-staging a battle of the base pack as the original's battle: the base battle keeps its id, texts,
// music and rewards, and takes its map, turn limit, units, deploy slots, treasures and most of its events
// from the original's battle block. Whatever cannot be carried over is left out with an English note.

namespace kestrel::import::scenario {

// How the campaign reaches one re-staged battle.
struct RestagedBattle {
    std::string id;  // empty for a battle of the original's chapters that the base pack lacks
    std::vector<std::uint8_t> route_flags;
    std::vector<std::pair<std::uint16_t, std::string>> officer_overrides;  // person, officer id
};

struct ConvertedBattle {
    kestrel::pack::BattleDef battle;
    std::string drama;
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, bool>> army_changes;  // officer id, joins
};

// The cell or rectangle a battle's lord must reach.
struct ObjectiveArea {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool is_area = false;
    std::uint8_t x2 = 0;
    std::uint8_t y2 = 0;

    friend auto operator<=>(const ObjectiveArea&, const ObjectiveArea&) = default;
};

// Officer ids and tags of the base units that the original battle does not have.
using MissingRefs = std::set<std::string, std::less<>>;

[[nodiscard]] ObjectiveArea objective_area_of(const SceneRecord& record);
// The areas of the objective records among `indices`; indices past the records are passed over.
[[nodiscard]] std::set<ObjectiveArea> objective_areas_of_group(std::span<const SceneRecord> records,
                                                               std::span<const std::size_t> indices);
// The areas of the objective records of every stage after the first one.
[[nodiscard]] std::set<ObjectiveArea> objective_areas_of_later_stages(std::span<const SceneRecord> records,
                                                                      std::span<const Phase> phases,
                                                                      std::optional<std::size_t> first_stage);
// One entry per phase: the number of stages before a stage, none for a script phase.
[[nodiscard]] std::vector<std::optional<std::uint32_t>> stage_numbers_of(std::span<const Phase> phases);

// A base condition carried over to the original map, or none after its note.
[[nodiscard]] std::optional<variant::Condition> convert_condition(
    const MissingRefs& missing, const std::optional<std::string>& objective_who,
    const variant::Condition& condition, std::vector<std::string>& notes, std::string_view label,
    const std::optional<ObjectiveArea>& area);
[[nodiscard]] std::vector<variant::Condition> convert_victory_conditions(
    std::span<const variant::Condition> conditions, const MissingRefs& missing,
    const std::optional<std::string>& objective_who, std::vector<std::string>& notes,
    const std::optional<ObjectiveArea>& area);
[[nodiscard]] std::vector<variant::Condition> convert_defeat_conditions(
    std::span<const variant::Condition> conditions, const MissingRefs& missing,
    const std::optional<std::string>& objective_who, std::vector<std::string>& notes,
    const std::optional<ObjectiveArea>& area);

// Whether a base event can still fire on the original map; a dropped one leaves its note.
[[nodiscard]] bool base_event_fits(const MissingRefs& missing, std::vector<std::string>& notes,
                                   const kestrel::pack::EventDef& event);
// The trigger with every unit name a converted unit answers to written as "#" and that unit's position,
// so that two names of one unit compare equal.
[[nodiscard]] variant::Trigger trigger_normal_form(std::span<const kestrel::pack::UnitSpawn> units,
                                                   const variant::Trigger& trigger);
[[nodiscard]] kestrel::pack::BonusDef copy_bonus(const kestrel::pack::BonusDef& bonus);

// Re-stages `base` as `original` on the converted map `map_id`. Fails only when the original offers the
// player no deploy slot.
[[nodiscard]] std::expected<ConvertedBattle, std::string> convert_original_battle(
    const kestrel::pack::BattleDef& base, const OriginalBattle& original, const pack::ClassLookup& tables,
    const RestagedBattle& restaged, std::string_view map_id, const MessageSource* messages,
    maps::CellChangeLookup cell_change);

}  // namespace kestrel::import::scenario
