/*
 * Groups a battle's scene records into phases, judges whether the events can end the battle, and
 * builds the triggers and closing actions of records. A phase holding a record of a kind other
 * than kRun is a stage; the others are run in passing between stages. record_phases supplies the
 * phases on which battle_events_can_end_it and ending_actions work, and both treat a battle with
 * no later stage as one that can be won.
 */
#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "kestrel/import/scenario/event_script.hpp"

namespace kestrel::import::scenario {

using variant::EventAction;
using variant::Trigger;

namespace {

constexpr std::uint8_t kUnitAtCell = 6;
constexpr std::uint8_t kUnitInArea = 11;
constexpr std::uint8_t kBattleWon = 7;
constexpr std::uint8_t kBattleLost = 8;
constexpr std::uint8_t kRun = 0;

bool has_command(const SceneRecord& r, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) {
        return std::ranges::find(names, c.name) != names.end();
    });
}

bool has_data_of_kind(const SceneRecord& r, std::uint16_t kind) {
    return std::ranges::any_of(r.commands, [&](const ScenarioCommand& c) {
        const Operand* k = c.operand("kind");
        return c.name == "data" && k && k->value == kind;
    });
}

// Objective records are left out just when the battle has a single stage; with more stages they
// count as ordinary here.
bool ordinary_record(const SceneRecord& r, bool single_stage) {
    if (r.kind == kBattleWon || r.kind == kBattleLost || is_treasure_record(r)) return false;
    return !(single_stage && is_objective_record(r));
}

}  // namespace

// The low half of value_a is the person that record_trigger reads as p1; here it must be 0. The
// high half may hold a cell, so 0x05030000 still passes.
bool is_objective_record(const SceneRecord& r) {
    return (r.kind == kUnitAtCell || r.kind == kUnitInArea) && !r.flag0 && (r.value_a & 0xFFFF) == 0 &&
           has_data_of_kind(r, 4);
}

// Records of groups 0 to 2 are skipped without closing the phase: groups 3, 1, 3 give one phase
// with records 0 and 2. Groups 3, 4, 3 give three phases, since only neighbours are joined. flag1
// is taken from the first record of the phase.
std::vector<Phase> record_phases(std::span<const SceneRecord> records) {
    std::vector<Phase> phases;
    std::uint8_t group = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SceneRecord& r = records[i];
        if (r.group <= 2) continue;
        if (phases.empty() || group != r.group) {
            phases.push_back({{}, r.flag1, true, false});
            group = r.group;
        }
        Phase& p = phases.back();
        p.records.push_back(i);
        if (r.kind != kRun) p.only_run = false;
        if (has_command(r, {"battle_end"})) p.has_battle_end = true;
    }
    return phases;
}

bool is_treasure_record(const SceneRecord& record) {
    return record.kind == kUnitAtCell && (record.value_a & 0xFFFF) == kAnyUnit && !record.flag0 &&
           (has_data_of_kind(record, 2) || has_command(record, {"add_item"}));
}

// A goto_block counts as an end just like battle_end. Objective records of the first stage do not
// count, even when they carry such a command.
bool stage_can_end_battle(bool single_stage, bool first_stage, std::size_t,
                          std::span<const std::size_t> phase_records, std::span<const SceneRecord> records) {
    return std::ranges::any_of(phase_records, [&](std::size_t i) {
        const SceneRecord& r = records[i];
        if (!ordinary_record(r, single_stage) || !has_command(r, {"battle_end", "goto_block"})) return false;
        return !(first_stage && is_objective_record(r));
    });
}

// The last stage must hold a kBattleWon record, or the answer is no whatever the earlier stages
// do.
bool battle_events_can_end_it(std::span<const SceneRecord> records) {
    const std::vector<Phase> phases = record_phases(records);
    std::vector<std::size_t> stages;
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (!phases[i].only_run) stages.push_back(i);
    if (stages.empty()) return false;
    const Phase& last = phases[stages.back()];
    const bool single = stages.size() == 1;
    if (std::ranges::none_of(last.records, [&](std::size_t i) { return records[i].kind == kBattleWon; }))
        return false;
    for (std::size_t i : last.records) {
        if (!ordinary_record(records[i], single)) continue;
        // Without flag1 an ordinary record that completes moves the battle on, and after the last
        // stage ending_actions turns that into victory. With flag1 completing changes nothing, so
        // the script needs a command that leaves the stage.
        if (!last.flag1 || has_command(records[i], {"battle_end", "goto_block", "leave_parallel"}))
            return true;
    }
    // The last stage was judged above. leave_parallel is not accepted for these earlier stages,
    // which still have a stage after them.
    for (std::size_t s = 0; s + 1 < stages.size(); ++s)
        if (stage_can_end_battle(single, s == 0, stages[s], phases[stages[s]].records, records)) return true;
    return false;
}

// Works out what follows a record's script: nothing, a move to the next stage, or victory.
// stage_numbers must hold a value for each later phase that is a stage.
std::vector<EventAction> ending_actions(std::span<const Phase> phases,
                                        std::span<const std::optional<std::uint32_t>> stage_numbers,
                                        std::span<const SceneRecord> records, EventScriptConverter& cv,
                                        std::size_t phase, bool flag1, ScriptOutcome outcome) {
    if (outcome == ScriptOutcome::BattleEnded || outcome == ScriptOutcome::GameOver ||
        outcome == ScriptOutcome::Guarded || (outcome == ScriptOutcome::Completed && flag1))
        return {};
    std::vector<std::size_t> collected;
    auto victory = [&] {
        std::vector<EventAction> actions;
        // The flag is set ahead of Victory, so it already stands when the battle is won.
        if (cv.ended_flag) actions.push_back({EventAction::SetFlag{*cv.ended_flag, 1}});
        actions.push_back({EventAction::Victory{}});
        return actions;
    };
    for (std::size_t k = phase + 1; k < phases.size(); ++k) {
        const Phase& p = phases[k];
        if (!p.only_run) {
            assert(k < stage_numbers.size() && stage_numbers[k]);
            // SetStage comes first and the collected scripts follow. With a stage, a run phase and
            // a stage, the first one's ending sets the third phase's stage number and then runs
            // the second phase's records.
            std::vector<EventAction> actions{{EventAction::SetStage{stage_numbers[k].value_or(0)}}};
            for (std::size_t r : collected) {
                const ScriptOutcome o = convert_record_script(cv, r, records[r].commands.items(), actions);
                // Once a script ends the battle or the game, the collected records after it are
                // dropped.
                if (o == ScriptOutcome::BattleEnded || o == ScriptOutcome::GameOver) break;
            }
            return actions;
        }
        // Records collected so far are discarded too; the result is victory alone.
        if (p.has_battle_end) return victory();
        collected.insert(collected.end(), p.records.begin(), p.records.end());
    }
    return victory();
}

// Bytes run from low to high, value_a before value_b: 0x05030102 gives 2, 1, 3, 5.
TriggerBytes trigger_bytes(const SceneRecord& record) {
    const std::uint32_t a = record.value_a;
    const std::uint16_t b = record.value_b;
    return {static_cast<std::uint8_t>(a),       static_cast<std::uint8_t>(a >> 8),
            static_cast<std::uint8_t>(a >> 16), static_cast<std::uint8_t>(a >> 24),
            static_cast<std::uint8_t>(b),       static_cast<std::uint8_t>(b >> 8)};
}

// Returns the trigger, or a text saying why there is none. Bytes 2 and 3 are a second person for
// kind 4 but a cell for kUnitAtCell and kUnitInArea.
std::variant<Trigger, std::string> record_trigger(std::uint8_t kind, bool flag0, const TriggerBytes& b,
                                                  EventScriptConverter& cv) {
    if (flag0) return fmt::format("inverted trigger kind {} is not converted", kind);
    const auto p1 = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    const auto p2 = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    const std::string needs_unit = fmt::format("trigger kind {} needs a unit, not any unit", kind);
    // A unit named by person, none for any unit, or why neither.
    auto optional_unit = [&](std::uint16_t person) -> std::variant<std::optional<std::string>, std::string> {
        UnitRef ref = unit_ref_of_person(cv, person);
        if (const std::string* t = ref.target()) return std::optional<std::string>(*t);
        if (auto* e = std::get_if<UnitRef::Error>(&ref.value)) return e->text;
        return std::optional<std::string>();
    };
    switch (kind) {
        case 9:
            return Trigger{Trigger::TurnStart{p1, variant::Side::Player}};
        case 12: {
            UnitRef ref = unit_ref_of_person(cv, p1);
            if (const std::string* t = ref.target()) return Trigger{Trigger::UnitDefeated{*t}};
            if (auto* e = std::get_if<UnitRef::Error>(&ref.value)) return e->text;
            return needs_unit;
        }
        case kUnitAtCell:
        case kUnitInArea: {
            auto who = optional_unit(p1);
            if (auto* e = std::get_if<std::string>(&who)) return *e;
            // The higher byte goes first into Pos: bytes 2 and 3 of 3 and 5 give {5, 3}. An area
            // takes its other corner from bytes 4 and 5 in the same way.
            Trigger::Reach reach{std::get<0>(who), map::Pos{b[3], b[2]}, 0, std::nullopt};
            if (kind == kUnitInArea) reach.to = map::Pos{b[5], b[4]};
            return Trigger{std::move(reach)};
        }
        case 4: {
            auto a = optional_unit(p1);
            if (auto* e = std::get_if<std::string>(&a)) return *e;
            auto b_unit = optional_unit(p2);
            if (auto* e = std::get_if<std::string>(&b_unit)) return *e;
            // The first unit may be left open, but the second has to be a named one.
            if (!std::get<0>(b_unit)) return needs_unit;
            return Trigger{Trigger::Adjacent{std::get<0>(a), *std::get<0>(b_unit)}};
        }
        default:
            return fmt::format("trigger kind {} is not converted", kind);
    }
}

}  // namespace kestrel::import::scenario
