#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrel/import/maps/changed_cell.hpp"
#include "kestrel/import/pack/class_lookup.hpp"
#include "kestrel/import/scenario/messages.hpp"
#include "kestrel/import/scenario/scene.hpp"
#include "kestrel/pack/deploy.hpp"
#include "kestrel/variant/action.hpp"
#include "kestrel/variant/flag.hpp"
#include "kestrel/variant/trigger.hpp"

// Converting the command scripts of an original battle's trigger records into the pack's event actions
// and drama scenes.

namespace kestrel::import::scenario {

// How a script walk ended.
enum class ScriptOutcome : std::uint8_t { Completed, LeftParallel, BattleEnded, GameOver, Guarded };

// A person number that stands for whichever unit meets the condition.
inline constexpr std::uint16_t kAnyUnit = 1024;

// Flag tests nested deeper than this are left out, so that a crafted script cannot run the stack out.
inline constexpr int kMaxFlagTestDepth = 64;

// A part of a script that runs only under flag conditions checked during the battle.
struct GuardedPart {
    std::optional<std::size_t> position;  // plain actions before it, for a part at a script's top level
    std::vector<variant::FlagCond> when;
    std::vector<variant::FlagCond> unless;
    std::vector<variant::EventAction> actions;
    ScriptOutcome outcome = ScriptOutcome::Completed;

    friend bool operator==(const GuardedPart&, const GuardedPart&) = default;
};

// How one script names a person's unit.
struct UnitRef {
    struct Target {
        std::string text;
    };
    struct AnyUnit {};
    struct Error {
        std::string text;
    };
    std::variant<Target, AnyUnit, Error> value;

    [[nodiscard]] const std::string* target() const {
        return std::get_if<Target>(&value) ? &std::get<Target>(value).text : nullptr;
    }
};

// One per converted battle. The battle conversion fills the inputs, converts its records through it and
// takes `drama`, `notes`, `army_changes` and the (possibly tagged) `units` back at the end.
struct EventScriptConverter {
    // Results.
    std::vector<GuardedPart> guarded_parts;
    std::string drama;
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, bool>> army_changes;  // officer id, joins

    // Inputs.
    std::optional<std::string> ended_flag;
    std::string battle_id;
    pack::ClassLookup tables;
    std::vector<std::pair<std::uint16_t, std::string>> officer_overrides;
    std::set<std::uint8_t> route_flags;      // hold when this battle starts
    std::set<std::uint8_t> any_route_flags;  // union over every re-staged battle
    std::vector<kestrel::pack::UnitSpawn> units;
    std::vector<std::uint16_t> unit_persons;  // parallel to `units`
    std::map<std::uint16_t, std::optional<std::string>> groups;
    std::set<std::string> unit_groups;
    const MessageSource* messages = nullptr;
    maps::CellChangeLookup cell_change;  // none: no cell of the battle's map can change
    std::set<std::uint8_t> battle_flags;
    std::set<std::uint8_t> shared_flags;
    bool chapter_battle = false;
    bool in_opening = false;

    // Memory of the conversion.
    std::map<std::size_t, std::size_t> scene_counts;
    std::map<std::size_t, std::pair<std::vector<variant::EventAction>, ScriptOutcome>> record_cache;
};

// Converts `commands` of record `record`, appending actions to `out`. `conditions` are the flag tests
// already in force around the commands; without drama every command that would show or say something
// is passed over.
ScriptOutcome convert_event_script(EventScriptConverter& cv, std::size_t record,
                                   std::span<const ScenarioCommand> commands,
                                   std::vector<variant::EventAction>& out, bool with_drama,
                                   const std::vector<variant::FlagCond>& conditions);

// The complete conversion of one record's script, with its flag-guarded parts merged in; a record is
// converted once and later calls copy the result.
ScriptOutcome convert_record_script(EventScriptConverter& cv, std::size_t record,
                                    std::span<const ScenarioCommand> commands,
                                    std::vector<variant::EventAction>& out);

// Writes the pending text as the record's next scene and plays it; nothing when the text is empty.
void flush_drama_scene(std::size_t record, std::string_view base, std::string& pending,
                       std::vector<variant::EventAction>& out, EventScriptConverter& cv);

[[nodiscard]] std::optional<std::string> officer_of_person(const EventScriptConverter& cv,
                                                           std::uint16_t person);
[[nodiscard]] std::string person_label(const std::map<std::uint16_t, std::string>& names,
                                       std::uint16_t person);
// May leave the tag "person_{}" on the person's unit.
[[nodiscard]] UnitRef unit_ref_of_person(EventScriptConverter& cv, std::uint16_t person);
[[nodiscard]] bool concerns_army(const pack::ClassLookup& tables, const ScenarioCommand& command);
[[nodiscard]] std::string flag_name(const EventScriptConverter& cv, std::uint8_t flag);

// Appends `text` as drama lines under `prefix`; a further line that would read as a comment, command,
// option or scene head takes the prefix again.
void write_script_lines(std::string& out, std::string_view prefix, std::string_view text);
// A roster name as a drama speaker: blanks and colons dropped, 24 characters at most, "???" for a name
// that would not read as a speaker.
[[nodiscard]] std::string speaker_label(std::string_view name);
[[nodiscard]] std::string join_lines_with_slash(std::string_view text);
[[nodiscard]] bool has_duel_line(std::string_view text);

// Flag tests.

// With `tested`, the flags the script's flag tests name; otherwise the flags its set_flag commands name.
[[nodiscard]] std::set<std::uint8_t> flags_of_script(std::span<const ScenarioCommand> commands, bool tested);
[[nodiscard]] std::set<std::uint8_t> flags_set_by_records(std::span<const SceneRecord> records);
// Flags one record tests and a different record sets.
[[nodiscard]] std::set<std::uint8_t> shared_flags_of_records(std::span<const SceneRecord> records);
[[nodiscard]] bool flag_holds_at_start(EventScriptConverter& cv, std::size_t record, std::uint8_t flag);

// Converts the commands after a guarded part that ended the script: they run only when its test failed.
void convert_else_branch(EventScriptConverter& cv, std::size_t record,
                         std::span<const ScenarioCommand> commands, bool with_drama,
                         const std::vector<variant::FlagCond>& enclosing,
                         const std::vector<variant::FlagCond>& own, int depth = 0);

struct GuardedItem {
    std::vector<variant::FlagCond> when;
    std::vector<variant::FlagCond> unless;
    std::vector<variant::EventAction> actions;

    friend bool operator==(const GuardedItem&, const GuardedItem&) = default;
};
[[nodiscard]] std::vector<GuardedItem> merge_guarded_parts(const std::vector<variant::EventAction>& actions,
                                                           const std::vector<GuardedPart>& parts);

// Phases and stages.

struct Phase {
    std::vector<std::size_t> records;
    bool flag1 = false;
    bool only_run = true;  // a script phase
    bool has_battle_end = false;

    friend bool operator==(const Phase&, const Phase&) = default;
};

[[nodiscard]] std::vector<Phase> record_phases(std::span<const SceneRecord> records);
[[nodiscard]] bool is_treasure_record(const SceneRecord& record);
// A record that makes the lord reach a place the battle names as its objective.
[[nodiscard]] bool is_objective_record(const SceneRecord& record);
// Whether the battle's own events can end it, which gives it an ended flag.
[[nodiscard]] bool battle_events_can_end_it(std::span<const SceneRecord> records);
[[nodiscard]] bool stage_can_end_battle(bool single_stage, bool first_stage, std::size_t phase_position,
                                        std::span<const std::size_t> phase_records,
                                        std::span<const SceneRecord> records);
// What follows an event of phase `phase` whose script ended with `outcome`: the next stage with the
// script phases before it, or the battle's victory.
[[nodiscard]] std::vector<variant::EventAction> ending_actions(
    std::span<const Phase> phases, std::span<const std::optional<std::uint32_t>> stage_numbers,
    std::span<const SceneRecord> records, EventScriptConverter& cv, std::size_t phase, bool flag1,
    ScriptOutcome outcome);

// Triggers.

// The record's bytes 2 to 7.
using TriggerBytes = std::array<std::uint8_t, 6>;
[[nodiscard]] TriggerBytes trigger_bytes(const SceneRecord& record);
// The trigger of a record, or why it is not converted.
[[nodiscard]] std::variant<variant::Trigger, std::string> record_trigger(std::uint8_t kind, bool flag0,
                                                                         const TriggerBytes& bytes,
                                                                         EventScriptConverter& cv);

}  // namespace kestrel::import::scenario
