// Converting the events of one built battle: 40 records of 200-command scripts (dialogues, narrations,
// flag tests on shared and static flags, AI changes, retreats, gold and flags), each record's script with
// its guarded parts merged, and its trigger.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrel/import/scenario/event_script.hpp"
#include "support/scene_assembler.hpp"

namespace bench {

using namespace kestrel::import;
using scenario::ScenarioCommand;

// Stands in for the message data with fixed texts, so the benchmark reads no file and each run
// converts the same words.
class BenchMessages final : public scenario::MessageSource {
  public:
    std::expected<std::vector<scenario::DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override {
        // The numbers in the two lines run from 0 to 8: offset 15 gives 7 and 8. They stay inside
        // the 12 persons that the benchmark puts in its name table.
        return std::vector<scenario::DialogueLine>{
            {static_cast<std::uint16_t>(offset % 8), "We hold the ford."},
            {static_cast<std::uint16_t>(offset % 8 + 1), "Then hold it."}};
    }
    std::expected<std::string, std::string> message(std::uint16_t) const override {
        return std::string("The river rises.\nThe camp is quiet.");
    }
};

// Builds the same 40 records on each call. A pass of the inner loop adds 7 commands, so 28 passes
// reach exactly 196 and the four commands after the loop bring the script to 200. Adding or
// removing a command in the loop changes that total.
std::vector<scenario::SceneRecord> built_records() {
    using testing::op;
    std::vector<scenario::SceneRecord> records;
    for (std::uint16_t r = 0; r < 40; ++r) {
        std::vector<ScenarioCommand> script;
        while (script.size() < 196) {
            // n is the script length at the start of the pass: 0, 7, 14 and so on up to 189. As 7
            // shares no factor with 8 or 12, n % 8 and n % 12 reach all their values within the 28
            // passes.
            const auto n = static_cast<std::uint16_t>(script.size());
            script.push_back(op("dialogue", {n}));
            script.push_back(op("narration", {n}));
            script.push_back(testing::if_flags(2, {static_cast<std::uint8_t>(r % 5)}));
            script.push_back(
                testing::set_ai(static_cast<std::uint16_t>(n % 8), 3, {static_cast<std::uint16_t>(r % 8)}));
            // Names the flag that the next record tests: record 3 tests flag 3 and sets flag 4,
            // record 4 tests 4 and sets 0. This ties the records together through flags.
            script.push_back(op("set_flag", {static_cast<std::uint16_t>((r + 1) % 5), 0}));
            script.push_back(op("remove_person", {static_cast<std::uint16_t>(n % 12)}));
            script.push_back(op("data", {2, 50}));
        }
        script.push_back(op("add_levels", {1, 1}));
        script.push_back(op("caption", {0}));
        script.push_back(op("halve", {1, 0}));
        script.push_back(op("end"));
        scenario::SceneRecord record;
        record.kind = 9;
        // Ten records share a group, which gives groups 3 to 6.
        record.group = static_cast<std::uint8_t>(3 + r / 10);
        record.value_a = r;
        record.commands = scenario::CommandList(std::move(script));
        records.push_back(std::move(record));
    }
    return records;
}

void BM_ConvertBattleEvents(benchmark::State& state) {
    const std::vector<scenario::SceneRecord> records = built_records();
    const BenchMessages messages;
    // The template for all iterations. It holds a pointer to messages, which therefore has to
    // outlive it and its copies.
    scenario::EventScriptConverter base;
    base.battle_id = "c3_ford";
    base.messages = &messages;
    for (std::uint16_t p = 0; p < 12; ++p) {
        base.tables.names[p] = "Officer " + std::to_string(p);
        // Only persons 0 to 5 get an officer id, here and in their unit; 6 to 11 have just a name,
        // so the input has both sorts.
        if (p < 6) base.tables.officers[p] = "officer_" + std::to_string(p);
        kestrel::pack::UnitSpawn unit;
        unit.side = kestrel::variant::Side::Enemy;
        if (p < 6) unit.officer = "officer_" + std::to_string(p);
        base.units.push_back(unit);
        // units and unit_persons grow together, so the same index in both means the same person.
        base.unit_persons.push_back(p);
    }
    base.battle_flags = scenario::flags_set_by_records(records);
    base.shared_flags = scenario::shared_flags_of_records(records);
    base.ended_flag = "orig_c3_ford_ended";
    std::size_t actions = 0;
    for (auto _ : state) {
        // Conversion works on the converter it is given, so each iteration starts from a new copy.
        // The cost of that copy is part of the measured time.
        scenario::EventScriptConverter cv = base;
        std::vector<kestrel::variant::EventAction> out;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const scenario::TriggerBytes bytes{static_cast<std::uint8_t>(i), 0, 0, 0, 0, 0};
            benchmark::DoNotOptimize(scenario::record_trigger(records[i].kind, false, bytes, cv));
            scenario::convert_record_script(cv, i, records[i].commands.items(), out);
        }
        actions = out.size();
        benchmark::DoNotOptimize(cv.drama.data());
    }
    state.counters["actions"] = static_cast<double>(actions);
}
BENCHMARK(BM_ConvertBattleEvents)->Unit(benchmark::kMicrosecond);

}  // namespace bench
