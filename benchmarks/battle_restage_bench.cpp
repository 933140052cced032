// Re-staging one base battle as a built original battle: twelve player slots, three full rosters of 30
// (two enemy, one allied, with AI targets to resolve), 40 trigger records in two stages with dialogue,
// joins, halving and flags, and a base battle of 20 units and 20 events to filter and merge into.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/import/scenario/battle_conversion.hpp"
#include "support/scene_assembler.hpp"

namespace bench {

using namespace kestrel::import;
using scenario::ScenarioCommand;

class RestageMessages final : public scenario::MessageSource {
  public:
    std::expected<std::vector<scenario::DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override {
        // The numbers run from 0 to 60, so both have an entry in the name table of
        // BM_RestageBattle, which covers 0 to 189. The trigger records ask for offsets up to 44,
        // which gives 44 and 45.
        return std::vector<scenario::DialogueLine>{
            {static_cast<std::uint16_t>(offset % 60), "Hold the line."},
            {static_cast<std::uint16_t>(offset % 60 + 1), "Forward!"}};
    }
    std::expected<std::string, std::string> message(std::uint16_t) const override {
        return std::string("Dust rises on the road.");
    }
};

// Derives the varying fields from the person number by remainders. The last two values are the
// remainder and the quotient by 30, so two different persons do not share the pair: person 100
// gives 10 and 13, person 189 gives 9 and 16.
scenario::RosterSlot slot(std::uint16_t person, std::uint8_t mode, std::uint16_t operand, bool kept_off) {
    return scenario::RosterSlot{{0, static_cast<std::uint8_t>(kept_off ? 1 : 0)},
                                operand,
                                std::nullopt,
                                static_cast<std::uint8_t>(10 + person % 4),
                                static_cast<std::uint8_t>(5 + person % 10),
                                mode,
                                person,
                                static_cast<std::uint8_t>(person % 30),
                                static_cast<std::uint8_t>(person / 30 + 10)};
}

scenario::OriginalBattle built_battle() {
    using testing::op;
    scenario::OriginalBattle o;
    for (std::uint16_t p = 0; p < 12; ++p)
        o.player_slots.push_back(testing::setup_slot(p == 0 ? 0 : p, {}, static_cast<std::uint8_t>(p), 1));
    // Person numbers run on from roster to roster without gaps: 100 to 129, 130 to 159, 160 to
    // 189. The flag r == 2 marks the last one as the allied roster.
    for (int r = 0; r < 3; ++r) {
        scenario::BattleRoster roster{r == 2, {}};
        for (std::uint16_t i = 0; i < 30; ++i) {
            const auto person = static_cast<std::uint16_t>(100 + r * 30 + i);
            const std::uint8_t mode = static_cast<std::uint8_t>(i % 7);
            // Modes 3 and 5 take a person number as operand, and the remainder by 90 keeps it
            // within 100 to 189, the persons of the rosters: slot 3 names 121 and slot 5 names
            // 135. The other modes share one fixed operand.
            const auto operand =
                static_cast<std::uint16_t>(mode == 3 || mode == 5 ? 100 + (i * 7) % 90 : 0x0A05);
            // Slots 9, 19 and 29 of each roster are kept off, the persons whose numbers end in 9.
            // The join commands and join entries below pick their persons from these.
            roster.slots.push_back(slot(person, mode, operand, i % 10 == 9));
        }
        o.rosters.push_back(std::move(roster));
    }
    o.victory_officer = 100;
    o.header_bytes = {0, 30, 0, 0, 0};
    // The setup record must go in first: it takes index 0, so trigger record r lands at index r +
    // 1.
    o.records.push_back([] {
        scenario::SceneRecord setup;
        setup.group = 1;
        setup.commands =
            scenario::CommandList({testing::set_ai(101, 2, {0}), testing::set_ai(102, 5, {150})});
        return setup;
    }());
    for (std::uint16_t r = 0; r < 40; ++r) {
        std::vector<ScenarioCommand> script;
        for (std::uint16_t k = 0; k < 6; ++k) {
            script.push_back(op("dialogue", {static_cast<std::uint16_t>(r + k)}));
            script.push_back(op("narration", {k}));
            script.push_back(op("halve", {static_cast<std::uint16_t>(k % 2), 0}));
            script.push_back(op("set_flag", {static_cast<std::uint16_t>(r % 9), 0}));
        }
        script.push_back(op("join_battle", {static_cast<std::uint16_t>(109 + (r % 3) * 10)}));
        scenario::SceneRecord record;
        record.kind = r % 4 == 3 ? 12 : 9;
        record.group = static_cast<std::uint8_t>(r < 20 ? 3 : 4);
        record.value_a = r % 4 == 3 ? 100u + r : r % 12 + 1u;
        record.commands = scenario::CommandList(std::move(script));
        o.records.push_back(std::move(record));
        // The record is already in the list, so size() - 1 is its own index: 4 for r = 3. The
        // joining persons cycle through 109, 139 and 169, one from each roster.
        if (r % 3 == 0)
            o.joins.push_back({{static_cast<std::uint16_t>(109 + (r % 9) * 10)},
                               o.records.size() - 1,
                               0,
                               0,
                               false,
                               record.group,
                               9});
    }
    return o;
}

kestrel::pack::BattleDef base_battle() {
    using kestrel::variant::EventAction;
    using kestrel::variant::Trigger;
    kestrel::pack::BattleDef b;
    b.id = "c4_pass";
    b.name = "Pass";
    b.turn_limit = 25;
    b.deploy.max = 10;
    b.deploy.required = {"officer_1", "officer_2"};
    for (int i = 0; i < 20; ++i) {
        kestrel::pack::UnitSpawn u;
        u.side = i < 4 ? kestrel::variant::Side::Ally : kestrel::variant::Side::Enemy;
        // The enemies get the even ids officer_108 to officer_138. The officer table of
        // BM_RestageBattle gives the same ids to persons 108 to 138, so the base and the original
        // battle overlap.
        u.officer = "officer_" + std::to_string(i < 4 ? i : 100 + i * 2);
        u.tag = "t" + std::to_string(i);
        b.units.push_back(u);
    }
    for (std::uint32_t i = 0; i < 20; ++i) {
        kestrel::pack::EventDef e;
        // Odd events start on turns 2, 4 and so on to 20, even ones on the defeat of t0, t2 and so
        // on to t18. Each also retreats the tag of its own number, so events and units must keep
        // the same count.
        e.trigger = i % 2 ? Trigger{Trigger::TurnStart{i + 1, kestrel::variant::Side::Player}}
                          : Trigger{Trigger::UnitDefeated{"t" + std::to_string(i)}};
        e.actions = {{EventAction::SetObjective{"Push on"}}, {EventAction::Retreat{"t" + std::to_string(i)}}};
        b.events.push_back(std::move(e));
    }
    b.victory = {{kestrel::variant::Condition::DefeatUnit{"officer_130"}}};
    return b;
}

void BM_RestageBattle(benchmark::State& state) {
    const scenario::OriginalBattle original = built_battle();
    const kestrel::pack::BattleDef base = base_battle();
    pack::ClassLookup tables;
    // Each person has a name, but from 12 on just the even numbers have an officer id. Half of
    // each roster, such as person 101, comes to the conversion without one.
    for (std::uint16_t p = 0; p < 190; ++p) {
        tables.names[p] = "Person " + std::to_string(p);
        if (p < 12 || p % 2 == 0) tables.officers[p] = "officer_" + std::to_string(p);
    }
    // The fourth value that slot() fills runs from 10 to 13, so 13, as for person 103, has no
    // entry here.
    for (std::uint8_t c = 10; c < 13; ++c)
        tables.classes[c] = "class_" + std::to_string(c);
    const RestageMessages messages;
    const scenario::RestagedBattle restaged{"c4_pass", {}, {}};
    std::size_t units = 0, events = 0;
    for (auto _ : state) {
        auto converted =
            scenario::convert_original_battle(base, original, tables, restaged, "orig_pass", &messages, {});
        units = converted->battle.units.size();
        events = converted->battle.events.size();
        benchmark::DoNotOptimize(converted->drama.data());
    }
    state.counters["units"] = static_cast<double>(units);
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_RestageBattle)->Unit(benchmark::kMicrosecond);

}  // namespace bench
