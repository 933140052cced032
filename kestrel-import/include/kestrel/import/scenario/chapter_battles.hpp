#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/import/exe/tables.hpp"
#include "kestrel/import/maps/battle_maps.hpp"
#include "kestrel/import/maps/changed_cell.hpp"
#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/pack/manifest.hpp"
#include "kestrel/import/pack/output.hpp"
#include "kestrel/import/scenario/battle_jobs.hpp"
#include "kestrel/import/scenario/chapter_context.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/map/pos.hpp"
#include "kestrel/pack/battle.hpp"

// Turning one battle job into a battle file, and its pieces: the converted map's id, the deploy slots
// that foot units can enter, officers barred from deploying, the army changes played after the battle,
// and the cutting of event scenes no kept event plays.

namespace kestrel::import::scenario {

// A map's name as a place: the original numbers the maps of one place, and the number goes.
[[nodiscard]] std::string without_trailing_digits(std::string name);

// The place of battle map `map`: its maps-list name without its number, or the map id.
[[nodiscard]] std::string skeleton_place(std::span<const pack::MapRecord> maps, std::uint8_t map,
                                         std::string_view map_id);
// "{place} 전투", with the stage number for a later stage.
[[nodiscard]] std::string skeleton_battle_name(std::string_view place, std::uint8_t stage);
// The text of the battle's first set_objective, on one line, or "적을 물리쳐라".
[[nodiscard]] std::string skeleton_objective(std::span<const SceneRecord> records,
                                             const MessageSource* messages);

// The base battle of a chapter battle that the base pack lacks, before the original's setup is staged on
// it: beat the commander (or everyone), and the lord's reach, which the objective area later aims.
[[nodiscard]] kestrel::pack::BattleDef new_battle_skeleton(std::string id, std::string name,
                                                           std::string objective, bool victory_officer,
                                                           std::uint32_t turn_limit,
                                                           const std::optional<std::string>& lord);

// "fld_{:02}" of the original battle map number.
[[nodiscard]] std::string original_map_id(std::uint8_t map);

// The value of the first operand of that name; commands with a structured payload have none.
[[nodiscard]] std::optional<std::uint16_t> operand_value(const ScenarioCommand& command,
                                                         std::string_view name);

using MovementCosts = std::array<exe::ByteTable<exe::terrain_count>, exe::move_type_count>;

// The slots, in order, on a cell that foot units can enter and that no unit stands on. `terrain` holds
// one code per cell, row by row, `width` cells a row; a slot off the grid counts as not enterable.
[[nodiscard]] std::vector<map::Pos> retain_enterable_deploy_slots(std::span<const map::Pos> slots,
                                                                  std::span<const std::uint8_t> terrain,
                                                                  std::size_t width,
                                                                  std::optional<std::uint8_t> foot_move_type,
                                                                  const MovementCosts& costs,
                                                                  const std::set<map::Pos>& occupied);

// Officers fielded beside the player are not the player's to deploy: they leave `required` and join
// `forbidden`, all but the lord's.
void forbid_allied_officers(kestrel::pack::BattleDef& battle, const std::optional<std::string>& lord);

// The drama lines that bring officers into the army or take them out once, after the battle.
[[nodiscard]] std::string army_change_script(std::span<const std::pair<std::string, bool>> changes);

// Removes the scene `scene` from a drama text, up to the next scene or the end.
void cut_drama_scene(std::string& drama, std::string_view scene);

// Keeps the events of the stages that stage 0's events lead to, in order, and cuts from the drama the
// scenes that only the removed events play. Gives the number of events removed.
std::size_t keep_reached_stage_events(kestrel::pack::BattleDef& battle, std::string& drama);

// Whether some event, nested actions included, sets the flag.
[[nodiscard]] bool events_set_flag(std::span<const kestrel::pack::EventDef> events, std::string_view flag);

// Binds the cell-change lookup of the pack writer to one battle on battle map `map`, with a cache of its
// own.
using CellChangeBinder = std::function<maps::CellChangeLookup(std::uint8_t map)>;

// What every battle job of one conversion is converted with; all of it outlives the calls.
struct ChapterBattleInputs {
    const ScenarioSources& sources;
    std::span<const pack::MapRecord> maps;               // the converted maps
    std::span<const maps::NumberedChipMap> map_records;  // battle maps by number, for the deploy check
    const exe::MoveTables* move_tables = nullptr;        // none when the executable's tables were not found
    CellChangeBinder cell_change;                        // none: no map cell changes
    const pack::ClassLookup& persons;
    const ChapterContext& context;
};

// What the battle loop carries from one job to the next.
struct ChapterBattleScripts {
    std::map<std::string, std::string> army_scripts;        // share key -> army-change script, empty too
    std::map<std::string, std::string> after_battle_texts;  // share key -> the scripts that say something
};

struct ChapterBattleFile {
    pack::BattleRecord entry;
    std::string drama;        // the battle's event scenes
    bool ended_flag = false;  // its kept events set "orig_{share key}_ended"
};

// The battle of `job` converted and written as "battles/{id}.toml", or why it is not. Nothing is
// written on failure, though `scripts` may keep this job's army script and the cell-change lookup its
// pictures.
[[nodiscard]] std::expected<ChapterBattleFile, std::string> convert_chapter_battles(
    const BattleJob& job, const ChapterBattleInputs& inputs, ChapterBattleScripts& scripts,
    pack::OutputSink& sink);

}  // namespace kestrel::import::scenario
