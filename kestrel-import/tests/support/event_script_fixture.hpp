/*
 * Provides a ready-made converter with its unit, name and flag tables, and a message source that
 * answers from two maps. A test passes small_battle_texts or its own FakeMessages to small_battle,
 * which keeps a pointer to it. decoded takes commands to bytes and back, so that a test can work
 * on what the decoder yields. expect_compiles checks drama text with the script compiler.
 */
#pragma once

// A small battle for the event-script conversion: two officers on the map, a nameless enemy unit, a
// reinforcement group and the texts of one scene.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/scenario/event_script.hpp"
#include "kestrel/script/compile.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::testing {

class FakeMessages final : public scenario::MessageSource {
  public:
    std::map<std::uint16_t, std::vector<scenario::DialogueLine>> dialogues;
    std::map<std::uint16_t, std::string> messages;

    std::expected<std::vector<scenario::DialogueLine>, std::string> dialogue(
        std::uint16_t offset) const override {
        // find leaves the map as it is, so an unknown offset comes back as an error and not as an
        // empty dialogue.
        if (auto d = dialogues.find(offset); d != dialogues.end()) return d->second;
        return std::unexpected(fmt_offset(offset));
    }
    std::expected<std::string, std::string> message(std::uint16_t offset) const override {
        if (auto m = messages.find(offset); m != messages.end()) return m->second;
        return std::unexpected(fmt_offset(offset));
    }

  private:
    static std::string fmt_offset(std::uint16_t offset) {
        return "message offset " + std::to_string(offset) + " lies outside the section";
    }
};

// The commands as the scene decoder reads them back from their bytes.
inline std::vector<scenario::ScenarioCommand> decoded(
    const std::vector<scenario::ScenarioCommand>& commands) {
    const SceneBytes bytes = assemble_script(commands);
    auto back = scenario::decode_commands(bytes, 0);
    EXPECT_TRUE(back.has_value());
    if (!back) return {};
    // Drops a closing "end" that the input did not have, so that the result lines up with the
    // input: for a lone nop, a decoded nop, end becomes nop again. An "end" that the caller wrote
    // last is kept.
    if (!back->empty() && back->back().name == "end" && (commands.empty() || commands.back().name != "end"))
        back->pop_back();
    return *back;
}

inline scenario::EventScriptConverter small_battle(const FakeMessages& messages) {
    scenario::EventScriptConverter cv;
    cv.battle_id = "b1";
    cv.tables.officers = {{1, "liu_bei"}, {2, "guan_yu"}, {3, "zhang_fei"}, {4, "lu_bu"}};
    cv.tables.names = {{1, "Liu Bei"},  {2, "Guan Yu"},   {3, "Zhang Fei"}, {4, "Lu Bu"},
                       {5, "Old  Man"}, {6, "soldier_2"}, {7, "#Boss"},     {9, "Bandit"}};
    cv.tables.items = {{3, "long_sword"}};
    cv.tables.joiners = {"liu_bei", "guan_yu"};
    kestrel::pack::UnitSpawn lu_bu;
    lu_bu.side = variant::Side::Enemy;
    lu_bu.officer = "lu_bu";
    kestrel::pack::UnitSpawn bandit;
    bandit.side = variant::Side::Enemy;
    kestrel::pack::UnitSpawn guard;
    guard.side = variant::Side::Enemy;
    guard.tag = "gate_guard";
    guard.group = "wave1";
    cv.units = {lu_bu, bandit, guard};
    // Runs parallel to units: 4 for lu_bu, 9 for bandit and 10 for guard, whose group wave1 is
    // listed under 10 below.
    cv.unit_persons = {4, 9, 10};
    cv.groups = {{10, "wave1"}, {11, std::nullopt}};
    cv.unit_groups = {"wave1"};
    // Flag 20 stands in both lists and 21 in the battle's list alone, so both cases can be tested.
    cv.shared_flags = {20};
    cv.battle_flags = {20, 21};
    // The converter holds a pointer to the caller's object, so messages must outlive it.
    cv.messages = &messages;
    return cv;
}

inline FakeMessages small_battle_texts() {
    FakeMessages m;
    m.dialogues[0] = {{1, "We ride."}, {5, "Take care."}};
    m.dialogues[1] = {{7, "Halt!"}, {6, "Who goes?"}};
    m.messages[2] = "The gate falls.\n@night\nAll is still.";
    m.messages[3] = "Take the gate\nbefore dusk";
    return m;
}

// Every drama text the conversion writes must load as a drama file.
inline void expect_compiles(const std::string& drama) {
    if (drama.empty()) return;
    auto compiled = script::compile_drama("battle.drama", drama);
    EXPECT_TRUE(compiled.has_value()) << (compiled ? "" : compiled.error().message) << " at line "
                                      << (compiled ? 0 : compiled.error().line) << "\n"
                                      << drama;
}

}  // namespace kestrel::import::testing
