/*
 * Checks how scene records become battle stages, ending actions and triggers. The tests build
 * records by hand; `record_phases` groups them, and `ending_actions` follows those phases to
 * decide what a finished script leads to. `battle_events_can_end_it` works on the plain records
 * instead. The trigger test runs from a record's packed values to six bytes, and from such bytes
 * to a trigger or a refusal text. Cases that need a converter get a new one, since conversion
 * writes to it.
 */
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/scenario/event_script.hpp"
#include "support/event_script_fixture.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using testing::decoded;
using testing::op;
using A = variant::EventAction;
using Actions = std::vector<A>;

// The refusal texts quote these numbers: `kDefeated` with any unit gives "trigger kind 12 needs a
// unit, not any unit".
constexpr std::uint8_t kRun = 0, kTalk = 3, kContact = 4, kAtCell = 6, kWon = 7, kTurn = 9, kInArea = 11,
                       kDefeated = 12;

// The script goes through the assembler and decoder, so `commands` holds decoded commands as a
// loaded scene would. `value_b` and the other fields not set here keep their defaults.
SceneRecord record(std::uint8_t group, std::uint8_t kind, std::vector<ScenarioCommand> script = {},
                   bool flag1 = false, std::uint32_t value_a = 0) {
    SceneRecord r;
    r.group = group;
    r.kind = kind;
    r.flag1 = flag1;
    r.value_a = value_a;
    r.commands = CommandList(decoded(script));
    return r;
}

// Neighbouring records of one group form a phase, and groups 1 and 2 form none. Record 4 has group
// 3 again but starts its own phase, because record 3 of group 4 lies between.
TEST(EventPhases, RecordsAreCutIntoPhases) {
    const std::vector<SceneRecord> records{record(1, kRun), record(3, kTurn, {}, true),
                                           record(3, kRun), record(4, kRun, {op("battle_end", {0})}),
                                           record(3, kRun), record(2, kRun)};
    // After the record indices come three flags: flag1 is set, all records are `kRun`, and a
    // script ends the battle. Phase {1, 2} also holds a `kTurn` record, so its second flag is
    // false.
    const std::vector<Phase> expected{
        {{1, 2}, true, false, false}, {{3}, false, true, true}, {{4}, false, true, false}};
    EXPECT_EQ(record_phases(records), expected);
}

// Each case that expects true has a `kWon` record in its last stage. Without flag1 on it, a plain
// script beside it is enough. With flag1, the script of an ordinary record must end the battle,
// and that record may lie in an earlier stage.
TEST(EventPhases, TheEndedFlagTest) {
    const auto end = op("battle_end", {0});
    const auto gold = op("data", {2, 100});
    const auto objective = op("data", {4, 0});
    const struct {
        const char* name;
        std::vector<SceneRecord> records;
        bool can_end;
    } cases[] = {
        {"no phase", {record(1, kRun), record(2, kTurn)}, false},
        {"only script phases", {record(3, kRun, {end})}, false},
        {"no battle_won record in the last stage", {record(3, kTurn, {end})}, false},
        {"last stage without flag1", {record(3, kWon), record(3, kTurn)}, true},
        {"last stage with flag1 and a plain script", {record(3, kWon, {}, true), record(3, kTurn)}, false},
        {"last stage with flag1 and an ending script",
         {record(3, kWon, {}, true), record(3, kTurn, {op("leave_parallel")})},
         true},
        {"a treasure record is not ordinary",
         {record(3, kWon, {}, true), record(3, kAtCell, {gold, end}, false, kAnyUnit)},
         false},
        {"an earlier stage that ends the battle",
         {record(3, kTurn, {op("goto_block", {1})}), record(4, kWon, {}, true), record(4, kTurn)},
         true},
        {"a first-stage objective record does not count",
         {record(3, kAtCell, {objective, end}), record(4, kWon, {}, true), record(4, kTurn)},
         false},
        {"a later-stage objective record counts",
         {record(3, kTurn), record(4, kAtCell, {objective, end}), record(5, kWon, {}, true),
          record(5, kTurn)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(battle_events_can_end_it(c.records), c.can_end);
    }
}

TEST(EventPhases, EndingActionsLeadToTheNextStageOrVictory) {
    const testing::FakeMessages texts = testing::small_battle_texts();
    const A victory{A::Victory{}}, ended{A::SetFlag{"orig_b1_ended", 1}};
    // stage 0, a script phase, stage 1
    const std::vector<SceneRecord> plain{record(3, kTurn), record(4, kRun, {op("data", {2, 5})}),
                                         record(4, kRun, {op("goto_block", {1}), op("data", {2, 6})}),
                                         record(4, kRun, {op("data", {2, 7})}), record(5, kTurn)};
    // The script phase ends the battle at once here, so no `SetStage` is expected. In `plain` the
    // scripts give 5 gold, then stop at the `goto_block` of record 2, so 6 and 7 are not given.
    const std::vector<SceneRecord> ending{record(3, kTurn), record(4, kRun, {op("battle_end", {0})}),
                                          record(5, kTurn)};
    const struct {
        const char* name;
        const std::vector<SceneRecord>* records;
        std::size_t phase;
        bool flag1;
        // With `BattleEnded` the script has already written its own victory, so a second one must
        // not be added.
        ScriptOutcome outcome;
        bool ended_flag;
        Actions actions;
    } cases[] = {
        {"the next stage with the scripts before it",
         &plain,
         0,
         false,
         ScriptOutcome::Completed,
         true,
         {A{A::SetStage{1}}, A{A::GiveGold{5}}, ended, victory}},
        {"a script phase that ends the battle",
         &ending,
         0,
         false,
         ScriptOutcome::LeftParallel,
         true,
         {ended, victory}},
        {"victory without an ended flag", &ending, 0, false, ScriptOutcome::Completed, false, {victory}},
        {"after the last stage", &plain, 2, false, ScriptOutcome::Completed, true, {ended, victory}},
        {"a completed script of a flag1 phase", &plain, 0, true, ScriptOutcome::Completed, true, {}},
        {"a script that ended the battle", &plain, 0, false, ScriptOutcome::BattleEnded, true, {}},
        {"a guarded script", &plain, 0, false, ScriptOutcome::Guarded, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventScriptConverter cv = testing::small_battle(texts);
        if (c.ended_flag) cv.ended_flag = "orig_b1_ended";
        const std::vector<Phase> phases = record_phases(*c.records);
        std::vector<std::optional<std::uint32_t>> stages;
        std::uint32_t next = 0;
        // Script phases get no stage number and use none up: `plain` gives {0, none, 1}, so phase
        // 2 is stage 1.
        for (const Phase& p : phases)
            stages.push_back(p.only_run ? std::nullopt : std::optional(next++));
        EXPECT_EQ(ending_actions(phases, stages, *c.records, cv, c.phase, c.flag1, c.outcome), c.actions);
    }
}

// Person ids take two bytes, low byte first, and {0, 4} is 1024, any unit. Cells are stored y
// first: {0, 4, 7, 12} means any unit at x 12, y 7. An area adds its second corner in bytes 4 and
// 5, again y first.
TEST(EventTriggers, RecordKindsBecomeTriggers) {
    using T = variant::Trigger;
    using Result = std::variant<T, std::string>;
    const struct {
        const char* name;
        std::uint8_t kind;
        bool flag0;
        TriggerBytes bytes;
        Result trigger;
    } cases[] = {
        {"turn", kTurn, false, {5, 0, 9, 9, 9, 9}, T{T::TurnStart{5, variant::Side::Player}}},
        {"any unit at a cell",
         kAtCell,
         false,
         {0, 4, 7, 12, 0, 0},
         T{T::Reach{std::nullopt, {12, 7}, 0, std::nullopt}}},
        {"a unit in an area",
         kInArea,
         false,
         {4, 0, 2, 3, 9, 10},
         T{T::Reach{"lu_bu", {3, 2}, 0, map::Pos{10, 9}}}},
        {"a person off the map", kAtCell, false, {3, 0, 1, 1, 0, 0}, "Zhang Fei (3) is not on the map"},
        {"a defeated unit", kDefeated, false, {9, 0, 0, 0, 0, 0}, T{T::UnitDefeated{"person_9"}}},
        {"a defeated any unit",
         kDefeated,
         false,
         {0, 4, 0, 0, 0, 0},
         "trigger kind 12 needs a unit, not any unit"},
        {"contact with any unit", kContact, false, {0, 4, 4, 0, 0, 0}, T{T::Adjacent{std::nullopt, "lu_bu"}}},
        {"contact of two units", kContact, false, {2, 0, 4, 0, 0, 0}, T{T::Adjacent{"guan_yu", "lu_bu"}}},
        {"contact needs its second unit",
         kContact,
         false,
         {4, 0, 0, 4, 0, 0},
         "trigger kind 4 needs a unit, not any unit"},
        {"talk", kTalk, false, {}, "trigger kind 3 is not converted"},
        {"condition", 1, false, {}, "trigger kind 1 is not converted"},
        {"inverted", kTurn, true, {1, 0, 0, 0, 0, 0}, "inverted trigger kind 9 is not converted"},
    };
    const testing::FakeMessages texts = testing::small_battle_texts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventScriptConverter cv = testing::small_battle(texts);
        EXPECT_EQ(record_trigger(c.kind, c.flag0, c.bytes, cv), c.trigger);
    }
    // Low bytes come first: 0x03020004 gives 4, 0, 2, 3 and 0x0A09 adds 9, 10, the same bytes as
    // in the area case above.
    SceneRecord area = record(3, kInArea, {}, false, 0x0302'0004);
    area.value_b = 0x0A09;
    EXPECT_EQ(trigger_bytes(area), (TriggerBytes{4, 0, 2, 3, 9, 10}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
