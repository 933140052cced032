/*
 * Drives the conversion of one battle job at a time and checks the resulting file, its index
 * entry, its notes and its scripts. `sources_of` assembles a scene from a `SceneOptions`, a
 * `Conversion` holds it with the other inputs, and `run` converts a job into the sink in memory;
 * `read_back` then parses the written text again. Scripts and sink live as long as their
 * `Conversion`, so jobs run on the same one see what earlier jobs left, which the route variant
 * tests rely on. The last tests convert several jobs together, compare two runs byte for byte and
 * load the result as a pack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/check/pack.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/scenario/chapter_battles.hpp"
#include "load_fixture.hpp"
#include "support/converted_over_fixture.hpp"
#include "support/route_shape.hpp"
#include "support/scene_assembler.hpp"

// One battle job turned into its battle file: the original battle assembled as scene bytes in a
// scenario part, found again and converted, written into the memory sink and read back.

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::BattleDef;
using testing::battle_roster;
using testing::op;
using testing::setup_slot;
using testing::special;

// First field of the records that the scenes below put into their blocks.
constexpr std::uint8_t kRun = 0, kBattleWon = 7, kTurn = 9;
// Used as the map number of the jobs and, added to 0x3000, as the operand of `load_map`; 7 gives
// 0x3007 and the map id `fld_07`.
constexpr std::uint8_t kMap = 7;

// Persons: 0 the lord, 1 an officer always in the army, 2 one never in it, 3 one in it on some ways,
// 4 the enemy commander, 5 kept off the map, 6 a recruit who joins during the battle.
pack::ClassLookup person_tables() {
    pack::ClassLookup t;
    // A person without a row here has no officer. The tests use 9 and 30 that way, and one of them
    // adds 7 itself.
    t.officers = {{0, "lord"}, {1, "hero"},  {2, "stray"},  {3, "wanderer"},
                  {4, "boss"}, {5, "scout"}, {6, "recruit"}};
    t.names = {{0, "Lord"}, {4, "Boss"}};
    t.classes = {{10, "infantry"}};
    t.joiners = {"lord", "hero"};
    return t;
}

// Builds an enemy of class 10, the one class `person_tables` knows. With `kept_off` the second
// extra value is 1, and the enemy does not stand on the map at the start.
RosterSlot enemy(std::uint16_t person, map::Pos at, bool kept_off = false) {
    return RosterSlot{{0, static_cast<std::uint8_t>(kept_off ? 1 : 0)},
                      0,
                      std::nullopt,
                      10,
                      5,
                      0,
                      person,
                      static_cast<std::uint8_t>(at.x),
                      static_cast<std::uint8_t>(at.y)};
}

struct SceneOptions {
    std::vector<RosterSlot> slots;
    // Empty, 0 and a person without an officer all lead to a battle without a defeat condition.
    std::optional<std::uint16_t> defeat_officer;
    // Puts a `set_allegiance` for person 6 into the first trigger, which is what makes the
    // conversion write an army script.
    bool recruit_joins = true;
    map::Pos boss_at{8, 2};
    std::optional<map::Pos> reinforcement_at;  // an enemy that the first trigger brings in
    // When this is not empty, `slots` and `defeat_officer` have no effect, because `sources_of`
    // builds its own setup only in place of an empty list.
    std::vector<ScenarioCommand> setups;       // in place of one setup of `slots`
};

// Leaves `setups` empty, so the given slots are the ones that reach the scene.
SceneOptions scene_with(std::vector<RosterSlot> slots, std::optional<std::uint16_t> defeat_officer,
                        bool recruit_joins, map::Pos boss_at = {8, 2},
                        std::optional<map::Pos> reinforcement_at = std::nullopt) {
    SceneOptions o;
    o.slots = std::move(slots);
    o.defeat_officer = defeat_officer;
    o.recruit_joins = recruit_joins;
    o.boss_at = boss_at;
    o.reinforcement_at = reinforcement_at;
    return o;
}

// One slot for each way a slot can turn out: lord, army member, stranger, member on some ways, any
// unit (0x400) and an officer kept off the map. Person 1 is the one whose retreat loses the
// battle.
SceneOptions full_setup() {
    RosterSlot kept_off = setup_slot(5, {}, 6, 1);
    kept_off.extra = {0, 0, 1};
    return scene_with({setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1), setup_slot(2, {}, 3, 1),
                       setup_slot(3, {}, 4, 1), setup_slot(0x400, {}, 5, 1), kept_off},
                      1, true);
}

// Part 0, scene 0: a story block, then the battle on map 7 in block 1, whose second stage can end it.
// Section 0 of the message file holds the objective and the talk of the first trigger.
ScenarioSources sources_of(const SceneOptions& o) {
    // Each call that adds a text returns the number a command uses to refer to it, so the texts
    // have to be added before the commands are built and `bytes` is taken after the last one.
    testing::SectionWriter texts;
    const std::uint16_t objective = texts.message("Hold the\nford");
    const std::uint16_t talk =
        texts.dialogue(std::vector<std::pair<std::uint16_t, std::string>>{{4, "Turn back."}, {1, "Never."}});
    const std::uint16_t dusk = texts.message("Dusk falls.");
    std::vector<ScenarioCommand> opening = {op("set_objective", {objective})};
    // The second of the five numbers is the turn limit, read back as 25 by the first test.
    if (o.setups.empty())
        opening.push_back(
            special("battle_setup", BattleSetup{4, o.defeat_officer, {0, 25, 0, 0, 0}, o.slots}));
    opening.insert(opening.end(), o.setups.begin(), o.setups.end());
    std::vector<RosterSlot> enemies = {enemy(4, o.boss_at)};
    // Person 30 starts off the map and comes in through the `join_battle` of the first trigger
    // below. The two must go together, or the enemy would wait forever or the command would name
    // nobody.
    if (o.reinforcement_at) enemies.push_back(enemy(30, *o.reinforcement_at, true));
    opening.push_back(battle_roster(false, enemies));
    opening.push_back(op("load_map", {0x3000 + kMap}));
    std::vector<ScenarioCommand> first_trigger = {op("dialogue", {talk})};
    if (o.recruit_joins) first_trigger.push_back(op("set_allegiance", {6, 0}));
    if (o.reinforcement_at) first_trigger.push_back(op("join_battle", {30}));
    // Block 0 is a story block, so the battle is block 1, as in the id `c0_s0_b1`. The second turn
    // record goes on to map 8 (0x3000 + 7 + 1), which makes it the one that ends the battle.
    const std::vector<testing::BlockSpec> blocks = {
        {{{kRun, 0, {op("nop")}}}},
        {{
            {kRun, 0, opening},
            {kRun, 1, {op("begin_battle")}},
            {kTurn, 3, first_trigger, false, false, 3},
            {kTurn, 4, {op("narration", {dusk}), op("battle_end", {0x3000 + kMap + 1})}, false, false, 8},
            {kBattleWon, 4, {op("nop")}},
        }},
    };
    const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks)};
    const std::vector<testing::SceneBytes> sections = {texts.bytes()};
    auto files = testing::write_scenario_part(scenes, sections);
    ScenarioSources sources;
    // Part 0 is the only part filled in; its scene archive goes by the name ACTS0.Q9 in entries
    // and errors.
    sources.acts[0] = std::move(files.acts);
    sources.plots[0] = std::move(files.plot);
    return sources;
}

std::vector<pack::MapRecord> maps_list() {
    std::vector<pack::MapRecord> maps(1);
    maps[0].number = kMap;
    maps[0].id = original_map_id(kMap);
    // The digits do not reach the battle's name: "Ford12" becomes "Ford 전투".
    maps[0].name = "Ford12";
    return maps;
}

// The chapter part of the battle: officer 2 is never in the army there, officer 3 only on some ways.
ChapterContext chapter_context() {
    ChapterContext c;
    c.positions = {{0, 0, 1, 0}};
    c.part_index = {{PartPosition{0, 0, 1, 0}, 0}};
    // The lord and the hero have no state here but are among the starting officers, so they count
    // as always in the army. An officer with neither a state nor a start counts as never in it.
    c.officer_states = {{"stray", {kMayBeClear}}, {"wanderer", {kMayBeClear | kMayBeSet}}};
    c.starting_officers = {"lord", "hero"};
    return c;
}

BattleJob chapter_job(std::string id = "c0_s0_b1", std::vector<std::uint8_t> route_flags = {}) {
    BattleJob job;
    job.position = JobPosition{1, 0};
    job.id = std::move(id);
    // Stays the same whatever `id` is, so a job made with another id is a route variant of
    // `c0_s0_b1`. A battle that stands on its own must set it to its own id.
    job.share_key = "c0_s0_b1";
    job.route_flags = std::move(route_flags);
    ConvertedScene outro;
    outro.reward_gold = 120;
    // The entry scene gives the battle its outro and its reward of 120 gold. A job without one
    // gets an outro named after the battle and no gold.
    job.entry = KeyedScene{"c0_s0_b1_won", outro};
    job.battle_map = kMap;
    return job;
}

// Everything one conversion needs, held together so the inputs can point into it.
struct Conversion {
    ScenarioSources sources = sources_of(full_setup());
    std::vector<pack::MapRecord> maps = maps_list();
    std::vector<maps::NumberedChipMap> map_records;
    std::optional<exe::MoveTables> move_tables;
    pack::ClassLookup persons = person_tables();
    ChapterContext context = chapter_context();
    ChapterBattleScripts scripts;
    pack::OutputSink sink = pack::OutputSink::memory();

    // The inputs are put together anew on each call and so pick up changes made to the members
    // between two runs. Without movement tables a null pointer is passed, and deploy slots are
    // then not filtered by terrain. Scripts and sink are not reset, so they collect over all runs.
    std::expected<ChapterBattleFile, std::string> run(const BattleJob& job) {
        const ChapterBattleInputs inputs{sources, maps,    map_records, move_tables ? &*move_tables : nullptr,
                                         {},      persons, context};
        return convert_chapter_battles(job, inputs, scripts, sink);
    }

    // Throws when the path was not written, which fails the test at once.
    std::string file(const std::string& path) const {
        const auto& bytes = sink.files().at(path);
        return {bytes.begin(), bytes.end()};
    }
};

// The file's TOML without its comment header, and the battle it reads as.
struct ReadBack {
    std::string header;
    std::string toml;
    BattleDef battle;
};

// The header ends at the first blank line. For "# a\n\nid" the split is at 3, so the header is "#
// a\n", with its own line break, and the TOML is "id". The parser is given the whole text, header
// included, because the header has to be valid as comments. A text that does not parse is reported
// here and leaves an empty battle, so the caller's checks fail as well.
ReadBack read_back(const std::string& text, const std::string& path) {
    const std::size_t split = text.find("\n\n");
    EXPECT_NE(split, std::string::npos);
    ReadBack out{text.substr(0, split + 1), text.substr(split + 2), {}};
    auto battle = BattleDef::from_toml_str(path, text);
    EXPECT_TRUE(battle) << (battle ? "" : battle.error().message);
    if (battle) out.battle = std::move(*battle);
    return out;
}

TEST(ChapterBattleFile, WritesTheChapterBattleAndItsEntry) {
    Conversion c;
    const auto out = c.run(chapter_job());
    ASSERT_TRUE(out) << out.error();
    const pack::BattleRecord& e = out->entry;
    EXPECT_EQ(e.id, "c0_s0_b1");
    EXPECT_EQ(e.file, "battles/c0_s0_b1.toml");
    EXPECT_EQ(e.source, "ACTS0.Q9 scene 0 block 1");
    EXPECT_EQ(e.map, "fld_07");
    EXPECT_EQ(e.turn_limit, 25U);
    EXPECT_EQ(e.base_events, 0U);
    // Names the one path this run may write.
    EXPECT_EQ(c.sink.written(), std::vector<std::string>{"battles/c0_s0_b1.toml"});

    const ReadBack back = read_back(c.file(e.file), e.file);
    const BattleDef& b = back.battle;
    // The written text is the battle's own serialisation, so what reads back is what was converted.
    EXPECT_EQ(b.to_toml_string().value_or(""), back.toml);
    // The entry repeats counts of the battle, and they must match the file that was written, not
    // an earlier stage of the conversion.
    EXPECT_EQ(e.units, b.units.size());
    EXPECT_EQ(e.events, b.events.size());
    EXPECT_EQ(e.treasures, b.treasures.size());

    EXPECT_EQ(b.id, "c0_s0_b1");
    EXPECT_EQ(b.name, "Ford 전투");
    // The line break in the objective's message is turned into " / ".
    EXPECT_EQ(b.objective, "Hold the / ford");
    EXPECT_EQ(b.map.use, "fld_07");
    EXPECT_EQ(b.reward_gold, 120);
    EXPECT_EQ(b.outro, "c0_s0_b1_won");
    EXPECT_EQ(b.deploy.required, std::vector<std::string>{"hero"});
    // The officers fielded at their slots may not deploy again; the lord has a slot, so may.
    EXPECT_EQ(b.deploy.forbidden, (std::vector<std::string>{"stray", "wanderer"}));
    // The required hero's slot comes first, then the lord's, then that of any unit. (3, 1) and (4,
    // 1) are missing because units already stand there, and (6, 1) because its officer is kept off
    // the map.
    EXPECT_EQ(b.deploy.slots, (std::vector<map::Pos>{{2, 1}, {1, 1}, {5, 1}}));
    std::vector<std::pair<std::string, variant::Side>> sides;
    // A unit without an officer would show up as an empty name and break the comparison, so this
    // also proves there are no such units.
    for (const auto& u : b.units)
        sides.emplace_back(u.officer.value_or(""), u.side);
    EXPECT_EQ(sides, (std::vector<std::pair<std::string, variant::Side>>{{"stray", variant::Side::Ally},
                                                                         {"wanderer", variant::Side::Player},
                                                                         {"boss", variant::Side::Enemy}}));
    EXPECT_EQ(b.defeat, std::vector<variant::Condition>{{variant::Condition::UnitRetreated{"hero"}}});

    // Set because one of the scene's records ends the battle by a command of its own.
    EXPECT_TRUE(out->ended_flag);
    EXPECT_NE(out->drama.find("== orig_c0_s0_b1_2\n"), std::string::npos) << out->drama;
    // The join is guarded by a flag: unless `orig_join_recruit` was set during the battle, the
    // script jumps over it, so a recruit who was never met does not enter the army.
    EXPECT_EQ(c.scripts.army_scripts.at("c0_s0_b1"),
              "@if orig_join_recruit == 0 -> army_0\n@join recruit\n@label army_0\n");
    EXPECT_EQ(c.scripts.after_battle_texts, c.scripts.army_scripts);

    std::string header =
        "# c0_s0_b1: a battle of the original's chapters, made from the original battle (ACTS0.Q9 scene 0 "
        "block 1) on the\n# original map fld_07. Written by `kestrel-tools original pack` from the player's "
        "own\n# copy: keep it on this computer. Rules: docs/ORIGINAL_DATA.md §4.5.\n";
    // Notes follow the fixed header lines in the order of the entry, one comment line each.
    for (const std::string& note : e.notes)
        header += "# note: " + note + "\n";
    EXPECT_EQ(back.header, header);
    const std::vector<std::string> expected_notes = {
        "named by the setup but not in the army at this battle, so allies at their slot: stray",
        "in the army on some ways to this battle only, placed at their slot on the player's side: wanderer"};
    // Looks for each note anywhere in the list, since the conversion may add others.
    for (const std::string& note : expected_notes)
        EXPECT_NE(std::ranges::find(e.notes, note), e.notes.end()) << note;
}

// The parts of a battle that depend on where its officers stand with the army, gathered so that
// one case can state them together.
struct Officers {
    std::vector<std::string> required;
    std::vector<std::string> forbidden;
    std::vector<std::pair<std::string, variant::Side>> units;  // officer units, in order
    std::vector<variant::Condition> defeat;
};

// Skips units without an officer, as the cases do not speak of them.
Officers officers_of(const BattleDef& b) {
    Officers o{b.deploy.required, b.deploy.forbidden, {}, b.defeat};
    for (const auto& u : b.units)
        if (u.officer) o.units.emplace_back(*u.officer, u.side);
    return o;
}

bool has_note_starting(const std::vector<std::string>& notes, std::string_view start) {
    return std::ranges::any_of(notes, [&](const std::string& n) { return n.starts_with(start); });
}

TEST(ChapterBattleFile, PlacesTheSetupsOfficersByTheirPlaceInTheArmy) {
    using variant::Condition;
    using variant::Side;
    // A third extra value of 1 keeps the slot's officer off the map.
    RosterSlot kept_off_lord = setup_slot(0, {}, 1, 1);
    kept_off_lord.extra = {0, 0, 1};
    RosterSlot kept_off_stray = setup_slot(2, {}, 3, 1);
    kept_off_stray.extra = {0, 0, 1};
    // Person 7 has no officer in `person_tables`; the loop below adds one before each run. 0x400
    // stands for any unit, not for a person.
    const RosterSlot lord = setup_slot(0, {}, 1, 1), hero = setup_slot(1, {}, 2, 1),
                     stray = setup_slot(2, {}, 3, 1), wanderer = setup_slot(3, {}, 4, 1),
                     loner = setup_slot(7, {}, 5, 2), any = setup_slot(0x400, {}, 5, 1);
    const Condition hero_retreats{Condition::UnitRetreated{"hero"}};
    struct Case {
        const char* name;
        std::vector<RosterSlot> slots;
        std::optional<std::uint16_t> defeat_officer;
        Officers expected;
        std::vector<std::string> placement_notes;
    };
    // Each case changes one thing. A slot of the lord, even one kept off the map, leaves him free
    // to deploy, while without one he is forbidden. Strangers to the army become allies, and
    // officers in it only on some ways stand on the player's side; both are forbidden to deploy,
    // or they could appear twice. Units keep the order of their slots, while the forbidden list is
    // in alphabetical order. A defeat officer gives a condition even when he is not always in the
    // army, but none for person 0 or for a person without an officer.
    const std::vector<Case> cases = {
        {"kept off and any unit give nothing",
         {lord, hero, kept_off_stray, any},
         std::nullopt,
         {{"hero"}, {}, {{"boss", Side::Enemy}}, {}},
         {}},
        {"no slot for the lord", {hero}, std::nullopt, {{"hero"}, {"lord"}, {{"boss", Side::Enemy}}, {}}, {}},
        {"a lord's slot kept off still counts",
         {kept_off_lord, hero},
         std::nullopt,
         {{"hero"}, {}, {{"boss", Side::Enemy}}, {}},
         {}},
        {"two allies and one on some ways",
         {lord, hero, stray, loner, wanderer},
         std::nullopt,
         {{"hero"},
          {"loner", "stray", "wanderer"},
          {{"stray", Side::Ally}, {"loner", Side::Ally}, {"wanderer", Side::Player}, {"boss", Side::Enemy}},
          {}},
         {"named by the setup but not in the army at this battle, so allies at their slot: stray, loner",
          "in the army on some ways to this battle only, placed at their slot on the player's side: "
          "wanderer"}},
        {"defeat officer always in the army must deploy",
         {lord, wanderer, hero},
         1,
         {{"hero"}, {"wanderer"}, {{"wanderer", Side::Player}, {"boss", Side::Enemy}}, {hero_retreats}},
         {"in the army on some ways to this battle only, placed at their slot on the player's side: "
          "wanderer"}},
        {"defeat officer not always in the army",
         {lord, hero},
         3,
         {{"hero"}, {}, {{"boss", Side::Enemy}}, {{Condition::UnitRetreated{"wanderer"}}}},
         {}},
        {"defeat officer 0", {lord, hero}, 0, {{"hero"}, {}, {{"boss", Side::Enemy}}, {}}, {}},
        {"defeat person without an officer",
         {lord, hero},
         9,
         {{"hero"}, {}, {{"boss", Side::Enemy}}, {}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new conversion for each case, so that scripts and files of the one before cannot leak
        // into it.
        Conversion conv;
        conv.persons.officers.emplace(7, "loner");  // no row in the chapters: never in the army
        conv.sources = sources_of(scene_with(c.slots, c.defeat_officer, false));
        const auto out = conv.run(chapter_job());
        ASSERT_TRUE(out) << out.error();
        const BattleDef b = read_back(conv.file(out->entry.file), out->entry.file).battle;
        const Officers o = officers_of(b);
        EXPECT_EQ(o.required, c.expected.required);
        EXPECT_EQ(o.forbidden, c.expected.forbidden);
        EXPECT_EQ(o.units, c.expected.units);
        EXPECT_EQ(o.defeat, c.expected.defeat);
        // Keeps only the two kinds of note about placement, so the exact comparison below is not
        // upset by notes on other subjects.
        std::vector<std::string> placement;
        for (const std::string& n : out->entry.notes)
            if (n.starts_with("named by the setup") || n.starts_with("in the army on some ways"))
                placement.push_back(n);
        EXPECT_EQ(placement, c.placement_notes);
    }
}

TEST(ChapterBattleFile, NamesALaterStageByItsNumber) {
    // Block 1 fights map 7, then goes on in its second stage on map 8.
    const std::vector<testing::BlockSpec> blocks = {
        {{{kRun, 0, {op("nop")}}}},
        {{{kRun,
           0,
           {special("battle_setup",
                    BattleSetup{4, std::nullopt, {0, 25, 0, 0, 0}, {setup_slot(1, {}, 2, 1)}}),
            battle_roster(false, {enemy(4, {8, 2})}), op("load_map", {0x3000 + kMap})}},
          {kRun, 1, {op("begin_battle")}},
          {kRun,
           3,
           {special("battle_setup",
                    BattleSetup{4, std::nullopt, {0, 17, 0, 0, 0}, {setup_slot(1, {}, 2, 2)}}),
            battle_roster(false, {enemy(4, {7, 2})}), op("battle_end", {0x3100 + kMap + 1})}},
          {kRun, 4, {op("begin_battle")}}}},
    };
    Conversion c;
    const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks)};
    // Replaces only the scene archive. The message part is still the one from `full_setup`, but
    // this scene sets no objective, hence the stock text expected below.
    c.sources.acts[0] = testing::write_scenario_part(scenes, std::vector<testing::SceneBytes>{}).acts;
    pack::MapRecord second;
    second.number = kMap + 1;
    second.id = "fld_08";
    second.name = "Ford13";
    // The later stage is fought on this map; a job whose map is not in the list fails.
    c.maps.push_back(second);
    BattleJob job = chapter_job("c0_s0_b1_2");
    // Own share key, so the job is a battle of its own and not a route variant.
    job.share_key = job.id;
    // Stages count from 0, so 1 picks the second setup, and the name ends in 2.
    job.position->stage = 1;
    job.battle_map = kMap + 1;
    const auto out = c.run(job);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->entry.map, "fld_08");
    // 17 is the limit of the second setup; 25 here would mean that the first stage had been
    // converted.
    EXPECT_EQ(out->entry.turn_limit, 17U);
    const BattleDef b = read_back(c.file("battles/c0_s0_b1_2.toml"), "battles/c0_s0_b1_2.toml").battle;
    EXPECT_EQ(b.name, "Ford 전투 2");
    EXPECT_EQ(b.objective, "적을 물리쳐라");
    // The hero stands at (2, 1) in the first setup and at (2, 2) in the second, which tells the
    // two apart.
    EXPECT_EQ(b.deploy.slots, (std::vector<map::Pos>{{2, 2}}));
}

// Battle map 7 as the maps step keeps it: 10 x 10 cells, every cell of terrain code 0 but (5, 1).
maps::NumberedChipMap map_record(std::uint8_t slot_code, std::uint8_t other_code = 0) {
    maps::NumberedChipMap m;
    m.entry = kMap;
    m.map.width = 20;
    m.map.height = 20;
    m.map.chips.assign(400, 0);
    m.map.terrain.assign(100, other_code);
    m.map.terrain[1 * 10 + 5] = slot_code;
    return m;
}

// The first index of the costs is the move type, the second the terrain code, and 0xFF marks
// terrain that cannot be entered. Code 1 is closed to foot units, which move as type 2. Code 3 is
// closed to type 0 only, so using the class number 0 as a move type would wrongly block it.
exe::MoveTables move_tables() {
    exe::MoveTables t;
    t.class_move_types[0] = 2;  // foot units move as type 2
    t.movement_costs[2][1] = 0xFF;
    t.movement_costs[0][3] = 0xFF;
    return t;
}

TEST(ChapterBattleFile, LeavesOutDeploySlotsFootUnitsCannotTake) {
    // The deploy slots are (2, 1), (1, 1) and (5, 1), in that order.
    const std::vector<RosterSlot> slots = {setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1),
                                           setup_slot(0x400, {}, 5, 1)};
    // `scene` decides where units stand and `records` what lies under the slots; `tables` tells
    // whether the movement tables are there at all.
    struct Case {
        const char* name;
        std::vector<maps::NumberedChipMap> records;
        bool tables;
        SceneOptions scene;
        std::vector<map::Pos> kept;  // empty: the battle fails
        const char* note;
    };
    // In the first case the commander stands on (2, 1) and the terrain at (5, 1) is closed, so of
    // three slots one is left. A reinforcement still off the map does not take the slot it will
    // arrive on. Without the tables or the map's record no slot is dropped, not even one under a
    // unit. The last case closes every cell of the map.
    const std::vector<Case> cases = {
        {"blocked and under a unit",
         {map_record(1)},
         true,
         scene_with(slots, std::nullopt, false, {2, 1}),
         {{1, 1}},
         "2 deploy slot(s) on terrain foot units cannot enter or under a unit left out"},
        {"a reinforcement waits off the map",
         {map_record(0)},
         true,
         scene_with(slots, std::nullopt, false, {8, 2}, map::Pos{2, 1}),
         {{2, 1}, {1, 1}, {5, 1}},
         nullptr},
        {"blocked for another move type only",
         {map_record(3)},
         true,
         scene_with(slots, std::nullopt, false),
         {{2, 1}, {1, 1}, {5, 1}},
         nullptr},
        {"without the movement tables",
         {map_record(1)},
         false,
         scene_with(slots, std::nullopt, false, {2, 1}),
         {{2, 1}, {1, 1}, {5, 1}},
         nullptr},
        {"without the map's record",
         {},
         true,
         scene_with(slots, std::nullopt, false, {2, 1}),
         {{2, 1}, {1, 1}, {5, 1}},
         nullptr},
        {"every slot blocked", {map_record(1, 1)}, true, scene_with(slots, std::nullopt, false), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conv;
        conv.sources = sources_of(c.scene);
        conv.map_records = c.records;
        if (c.tables) conv.move_tables = move_tables();
        const auto out = conv.run(chapter_job());
        // With no slot left the player could not deploy, so the job fails, and it must do so
        // before anything reaches the sink.
        if (c.kept.empty()) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error(), "every deploy slot is on terrain foot units cannot enter");
            EXPECT_TRUE(conv.sink.files().empty());
            continue;
        }
        ASSERT_TRUE(out) << out.error();
        const BattleDef b = read_back(conv.file(out->entry.file), out->entry.file).battle;
        EXPECT_EQ(b.deploy.slots, c.kept);
        // The limit on deployed units follows the slots that are left, not those of the original
        // setup.
        EXPECT_EQ(b.deploy.max, c.kept.size());
        // When no note is expected, "-" is looked for as a start that no note has, and the next
        // check makes sure the note about two slots is absent.
        EXPECT_EQ(has_note_starting(out->entry.notes, c.note ? c.note : "-"), c.note != nullptr);
        EXPECT_FALSE(has_note_starting(out->entry.notes, c.note ? "-" : "2 deploy slot(s)"));
    }
}

TEST(ChapterBattleFile, FailingJobsWriteNothing) {
    struct Case {
        const char* name;
        // Runs on the conversion and the job before the job is started, so a case can spoil either
        // of them.
        std::function<void(Conversion&, BattleJob&)> change;
        std::string error;
    };
    // The cases fail at different points: reading the archive, finding the block, finding the map
    // and building the deploy slots. `sources_of({})` gives a setup without slots, so the scene
    // itself is still found.
    const std::vector<Case> cases = {
        {"no scene archive", [](Conversion& c, BattleJob&) { c.sources.acts[0] = std::nullopt; },
         "ACTS0.Q9 missing"},
        {"no battle on the map", [](Conversion&, BattleJob& j) { j.battle_map = 9; },
         "ACTS0.Q9 scene 0: no block loads battle map 9"},
        {"map not converted", [](Conversion& c, BattleJob&) { c.maps.clear(); },
         "battle map 7 (fld_07) was not converted"},
        {"no player slot", [](Conversion& c, BattleJob&) { c.sources = sources_of({}); },
         "the original battle has no player slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conv;
        BattleJob job = chapter_job();
        c.change(conv, job);
        const auto out = conv.run(job);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.error);
        // Both views of the sink are checked, the contents and the list of paths, so a failed job
        // leaves no half-written battle behind.
        EXPECT_TRUE(conv.sink.files().empty());
        EXPECT_TRUE(conv.sink.written().empty());
    }
}

TEST(ChapterBattleFile, RouteVariantsShareTheirArmyChanges) {
    Conversion c;
    BattleJob plain = chapter_job();
    plain.entry.reset();  // no outro of its own: the army changes get one
    // Has to come first: it stores the army script under the share key, and the variants below are
    // compared with it.
    ASSERT_TRUE(c.run(plain));
    const BattleDef first = read_back(c.file("battles/c0_s0_b1.toml"), "battles/c0_s0_b1.toml").battle;
    EXPECT_EQ(first.outro, "c0_s0_b1_outro");
    EXPECT_EQ(first.reward_gold, 0);

    // The id names two flags and the job three, so the note expected below shows that it is
    // written from the job's flags and not from the id.
    const auto variant = c.run(chapter_job("c0_s0_b1_40_41", {5, 40, 41}));
    ASSERT_TRUE(variant) << variant.error();
    EXPECT_EQ(variant->entry.file, "battles/c0_s0_b1_40_41.toml");
    EXPECT_TRUE(variant->ended_flag);  // the flag is the shared battle's
    const std::string route_note =
        "route variant of `c0_s0_b1`: the original's setup and rosters with scenario flag(s) 5, 40, 41 set";
    EXPECT_NE(std::ranges::find(variant->entry.notes, route_note), variant->entry.notes.end());
    EXPECT_FALSE(has_note_starting(variant->entry.notes, "a record that ends the battle"));
    EXPECT_EQ(read_back(c.file(variant->entry.file), variant->entry.file).battle.id, "c0_s0_b1_40_41");
    // The variant has the same recruit, so its army changes match the stored ones and no second
    // script is added.
    EXPECT_EQ(c.scripts.army_scripts.size(), 1U);

    // A variant in which nobody joins moves other officers than the first one did.
    c.sources = sources_of(scene_with(full_setup().slots, 1, false));
    const auto other = c.run(chapter_job("c0_s0_b1_7", {7}));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(),
              "a route variant of `c0_s0_b1` moves other officers in or out of the army than it does");
    EXPECT_FALSE(c.sink.files().contains("battles/c0_s0_b1_7.toml"));
}

// A base battle with an event of a stage no event ever sets.
BattleDef old_ford() {
    // The first event has no stage and is kept; the second waits for stage 7 and is left out when
    // the battle is re-staged.
    return testing::chain_battle(
        "b01", "Old Ford",
        "\n[[events]]\ntrigger = { type = \"turn_start\", turn = 2 }\nactions = [{ type = "
        "\"give_gold\", amount = 10 }]\n\n[[events]]\ntrigger = { type = \"turn_start\", turn "
        "= 5 }\nstage = 7\nactions = [{ type = \"give_gold\", amount = 20 }]\n");
}

TEST(ChapterBattleFile, RestagesABaseBattle) {
    Conversion c;
    BattleJob job;
    // Neither a position nor an entry scene nor route flags are set: the battle is found by its
    // map, and the story stays that of the base battle.
    job.id = job.share_key = "b01";
    job.restaged.id = "b01";
    job.battle_map = kMap;
    job.chain_battle = old_ford();
    const auto out = c.run(job);
    ASSERT_TRUE(out) << out.error();
    // Counts both events of the base battle, including the one that is then left out.
    EXPECT_EQ(out->entry.base_events, 2U);
    // The scene has a recruit and a record that ends the battle, yet neither gives a flag or an
    // army script here, because the base battle keeps its own course.
    EXPECT_FALSE(out->ended_flag);
    EXPECT_TRUE(c.scripts.army_scripts.empty());
    EXPECT_TRUE(has_note_starting(out->entry.notes,
                                  "1 event(s) of a stage the converted events never reach left out"));
    EXPECT_FALSE(has_note_starting(out->entry.notes, "a record that ends the battle"));
    EXPECT_FALSE(has_note_starting(out->entry.notes, "route variant"));
    const ReadBack back = read_back(c.file("battles/b01.toml"), "battles/b01.toml");
    EXPECT_TRUE(
        back.header.starts_with("# b01: the base pack's battle re-staged as the original battle (ACTS0.Q9 "
                                "scene 0 block 1) on the\n"));
    // The name comes from the base battle, not from the map as for a chapter battle.
    EXPECT_EQ(back.battle.name, "Old Ford");
    EXPECT_EQ(out->entry.events, back.battle.events.size());
    EXPECT_TRUE(std::ranges::none_of(back.battle.events, [](const auto& e) { return e.stage == 7U; }));
}

// Notes are written into the header as comments. A raw line break in one would put the rest of it
// on a line without a comment sign, and the file would no longer parse. The entry keeps the note
// as it is, and only the header gets U+FFFD in place of the break.
TEST(ChapterBattleFile, ANoteCannotBreakTheFileHeader) {
    Conversion c;
    // The commander's class is unknown, and the note that says so quotes the name.
    c.persons.names[4] = "Line\nbreak";
    c.persons.classes.clear();
    const auto out = c.run(chapter_job());
    ASSERT_TRUE(out) << out.error();
    const std::string note = "Line\nbreak (4): class Some(10) has no base-pack class; left out";
    EXPECT_NE(std::ranges::find(out->entry.notes, note), out->entry.notes.end());
    const ReadBack back = read_back(c.file(out->entry.file), out->entry.file);
    EXPECT_NE(back.header.find("# note: Line\uFFFDbreak (4): class Some(10)"), std::string::npos)
        << back.header;
    EXPECT_EQ(back.battle.id, "c0_s0_b1");
}

TEST(ChapterBattleFile, ConvertsEveryRouteVariantOfABattleOnTwoOpenFlags) {
    // Flags 12 and 40 are set inside battle blocks, so open at the battle: with both clear the lord and
    // the hero fight, flag 12 alone brings one ally and flag 40 another.
    using testing::if_flags;
    const auto setup = [](std::vector<RosterSlot> slots) {
        return special("battle_setup", BattleSetup{4, std::nullopt, {0, 25, 0, 0, 0}, std::move(slots)});
    };
    const RosterSlot lord = setup_slot(0, {}, 1, 1), hero = setup_slot(1, {}, 2, 1);
    SceneOptions scene;
    // Each check guards the setup after it: the first list names flags that must be set, the
    // second flags that must be clear. The last check does not ask about flag 12, so the four
    // combinations of two flags lead to only three setups.
    scene.setups = {if_flags(1, {}, {12, 40}), setup({lord, hero}),
                    if_flags(1, {12}, {40}),   setup({lord, hero, setup_slot(2, {}, 3, 1)}),
                    if_flags(1, {40}),         setup({lord, hero, setup_slot(3, {}, 4, 1)})};
    Conversion c;
    c.sources = sources_of(scene);

    ChapterScenes chapter;
    ChapterPart story;
    story.scene_part = {.kind = ScenePartKind::Story, .block = 0};
    story.entry = KeyedScene{"c0_s0_story0", ConvertedScene{}};
    ChapterPart battle;
    battle.scene_part = {.kind = ScenePartKind::Battle, .battle_map = kMap, .block = 1};
    chapter.parts = {story, battle};
    ScenarioScan scan;
    scan.set_flags = {12, 40};
    // Replaces the context written by hand and has to come before the jobs are made and run, as
    // both read it. It knows no officers beyond the lord and the hero, so person 3 is an ally
    // here, not a unit of the player as in the other tests.
    c.context = build_chapter_context(chapter, {"lord", "hero"}, {}, {12, 40});
    std::vector<std::string> notes;
    const BattleJobs jobs = make_battle_jobs({}, {}, chapter, scan, c.context, c.sources, notes);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(jobs.routes.size(), 1U);
    // The route is a tree of choices. With flag 40 set both branches of flag 12 end in
    // `c0_s0_b1_40`, so no job is made for the two flags together.
    EXPECT_EQ(testing::route_shape(jobs.routes.at("c0_s0_b1")),
              "(orig_f12 ? (orig_f40 ? c0_s0_b1_40 : c0_s0_b1_12) : (orig_f40 ? c0_s0_b1_40 : c0_s0_b1))");

    struct Expected {
        std::string id;
        std::vector<std::string> allies;
        const char* route_note;  // nullptr: the plain battle
    };
    const std::vector<Expected> expected = {
        {"c0_s0_b1", {}, nullptr},
        {"c0_s0_b1_12", {"stray"}, "scenario flag(s) 12 set"},
        {"c0_s0_b1_40", {"wanderer"}, "scenario flag(s) 40 set"},
    };
    ASSERT_EQ(jobs.jobs.size(), expected.size());
    // The order of the jobs matters: the plain battle is converted first, and the variants share
    // its scripts.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const BattleJob& job = jobs.jobs[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(job.id, e.id);
        const auto out = c.run(job);
        ASSERT_TRUE(out) << out.error();
        const ReadBack back = read_back(c.file(out->entry.file), out->entry.file);
        EXPECT_EQ(back.battle.to_toml_string().value_or(""), back.toml);
        EXPECT_EQ(back.battle.id, e.id);
        std::vector<std::string> allies;
        for (const auto& u : back.battle.units)
            if (u.side == variant::Side::Ally && u.officer) allies.push_back(*u.officer);
        EXPECT_EQ(allies, e.allies);
        const auto route_note = std::ranges::find_if(out->entry.notes, [](const std::string& n) {
            return n.starts_with("route variant of `c0_s0_b1`");
        });
        // Stops the test on a mismatch, so the iterator is read below only when a note was found.
        ASSERT_EQ(route_note != out->entry.notes.end(), e.route_note != nullptr);
        if (e.route_note) {
            EXPECT_TRUE(route_note->ends_with(e.route_note)) << *route_note;
        }
    }
    // One file for each job, so no variant has overwritten another.
    EXPECT_EQ(c.sink.written().size(), expected.size());
}

// Every job of a small chapter, converted into one sink, and the event scenes as the battle loop keeps
// them: a route variant shares those of its battle.
struct ConvertedChapter {
    pack::OutputFiles files;
    std::vector<std::string> battles;  // paths, in conversion order
    std::string drama;
};

// Runs a re-staged battle, a chapter battle and its route variant through one conversion. The
// variant has to come after its battle, whose army script it shares.
ConvertedChapter convert_chapter() {
    Conversion c;
    BattleJob restaged;
    restaged.id = restaged.share_key = restaged.restaged.id = "b01";
    restaged.battle_map = kMap;
    restaged.chain_battle = old_ford();
    ConvertedChapter out;
    std::set<std::string> shared;
    for (const BattleJob& job : {restaged, chapter_job(), chapter_job("c0_s0_b1_40", {40})}) {
        const auto converted = c.run(job);
        EXPECT_TRUE(converted) << converted.error();
        // The failure is already recorded; going on lets the other jobs report theirs too.
        if (!converted) continue;
        out.battles.push_back(converted->entry.file);
        // Adds the scenes only for the first job with a share key. The variant has the same
        // scenes, and adding them again would define each name twice.
        if (shared.insert(job.share_key).second) out.drama += converted->drama;
    }
    // Taken after the last job, so the result holds the files of all of them.
    out.files = c.sink.take_files();
    return out;
}

TEST(ChapterBattleFile, ASecondRunWritesTheSameBytes) {
    const ConvertedChapter first = convert_chapter();
    EXPECT_EQ(first.files.size(), 3U);
    // Starts again from new inputs, so a result that depended on leftovers of the first run or on
    // an unstable order would differ. Both paths and contents are compared.
    EXPECT_EQ(convert_chapter().files, first.files);
}

TEST(ChapterBattleFile, TheBattleFilesLoadOverABasePack) {
    const ConvertedChapter chapter = convert_chapter();
    pack::PackTomlInput top;
    top.battles = chapter.battles;
    // Both paths are listed in the pack and have to exist in the fixture before it is loaded; they
    // are put there below.
    top.dramas = {"dramas/original_battles.drama", "dramas/original_chapters.drama"};
    std::string officers;
    // Every officer of `person_tables` gets an entry, so that names used by the battles and by the
    // army script can be resolved.
    for (const char* id : {"lord", "hero", "stray", "wanderer", "boss", "scout", "recruit"})
        officers += load::testing::officer_entry(id, id);
    const std::vector<std::string_view> maps = {"fld_07"};
    load::testing::PackFixture fx = testing::converted_over_fixture(chapter.files, top, maps, officers);
    fx.put("", "dramas/original_battles.drama", chapter.drama);
    // The outro comes from the job's entry scene and is not part of the converted drama, so it is
    // written here by hand.
    fx.put("", "dramas/original_chapters.drama", "== c0_s0_b1_won\n@narr The ford is held.\n");

    const auto pack = fx.load();
    ASSERT_TRUE(pack) << pack.error().display();
    for (const char* id : {"b01", "c0_s0_b1", "c0_s0_b1_40"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(pack->battles.contains(id));
        // The battles name their map by id; after loading, its rows must have been filled in from
        // that map.
        EXPECT_EQ(pack->battles.at(id).map.rows, testing::plain_rows());
    }
    // A scene of the battle's events, which proves that the collected drama was read along with
    // the battles.
    EXPECT_TRUE(pack->scenes.contains("orig_c0_s0_b1_2"));
    // The fixture's own files have findings of their own; the converted battles and scenes have none.
    std::vector<std::string> errors;
    // The subject is searched for the ids as substrings, so findings on `c0_s0_b1_40` and on
    // scenes such as `orig_c0_s0_b1_2` count as well. Findings below an error are ignored.
    for (const check::Diagnostic& d : check::check_pack(*pack))
        if (d.severity == check::Severity::Error &&
            (d.subject.find("b01") != std::string::npos || d.subject.find("c0_s0_b1") != std::string::npos))
            errors.push_back(d.subject + ": " + d.message);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
