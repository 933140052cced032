/*
 * Runs one re-staging from end to end: scene bytes are assembled, decoded and searched for map 4,
 * and the battle found is laid over a base battle written as TOML. golden_battle runs that chain
 * anew for each test. One test compares the battle, drama and notes with expected texts; the other
 * two write the battle into a small pack, load it and look at the checker's errors about it.
 * Scene, base, lookup tables and messages form one set of data, so a person number or cell changed
 * in one affects the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/check/pack.hpp"
#include "kestrel/import/scenario/battle_conversion.hpp"
#include "load_fixture.hpp"
#include "support/event_script_fixture.hpp"
#include "support/scene_assembler.hpp"

// A whole re-staging: a base battle over an original battle assembled as scene bytes and found again by
// the battle finder, checked field by field and then loaded and checked as part of a pack.

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::BattleDef;
using testing::battle_roster;
using testing::battle_setup;
using testing::op;
using testing::setup_slot;

constexpr std::uint8_t kRun = 0, kAtCell = 6, kBattleWon = 7, kTurn = 9, kDefeated = 12;

// kept_off sets the second extra byte, for a unit that is not on the map at the start: person 30
// has it and comes out with a spawn group. mode and operand give the AI order; mode 3 with operand
// 1 becomes a target order on hero, since person 1 is the hero.
RosterSlot roster(std::uint16_t person, std::uint8_t cls, std::uint8_t level, std::uint8_t x, std::uint8_t y,
                  std::uint8_t mode = 0, std::uint16_t operand = 0, bool kept_off = false) {
    return RosterSlot{{0, static_cast<std::uint8_t>(kept_off ? 1 : 0)},
                      operand,
                      std::nullopt,
                      cls,
                      level,
                      mode,
                      person,
                      x,
                      y};
}

// Record positions, counted from 0, end up in names: the joins of records 2 and 6 become the
// groups original_2 and original_6, and the talk of records 3 and 7 the scenes orig_b01_3 and
// orig_b01_7. Inserting or moving a record therefore changes the expected texts.
std::vector<testing::BlockSpec> original_scene() {
    // The scout has a player slot but enters through join_battle in record 6, so its cell (4, 1)
    // becomes an ally unit with a spawn group and not a deploy slot. That leaves three slots.
    RosterSlot joining_scout = setup_slot(5, {}, 4, 1);
    joining_scout.extra = {0, 0, 1};
    // Group 3 becomes stage 0, whose events end with set_stage 1, and group 4 becomes stage 1. The
    // operand 6u << 24 | 2u << 16 is cell (6, 2), which replaces the position of the base's reach
    // victory. The other cell record, at (9, 8), is the treasure with item 5 and 300 gold.
    return {{{
        {kRun,
         0,
         {battle_setup(
              4,
              {setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1), setup_slot(0x400, {}, 3, 1), joining_scout},
              25),
          battle_roster(false, {roster(4, 10, 5, 8, 2), roster(9, 11, 3, 7, 3, 3, 1),
                                roster(30, 10, 2, 0, 0, 1, 0, true)}),
          battle_roster(true, {roster(2, 10, 4, 3, 3, 2)}), op("load_map", {0x3004})}},
        {kRun, 1, {op("begin_battle"), testing::set_ai(4, 2, {0})}},
        {kTurn, 3, {op("dialogue", {0}), op("join_battle", {30}), op("halve", {1, 0})}, false, false, 3},
        {kTurn, 3, {op("dialogue", {0})}, false, false, 2},
        {kAtCell, 3, {op("data", {4, 0}), op("narration", {2})}, false, false, 6u << 24 | 2u << 16},
        {kAtCell, 3, {op("add_item", {5}), op("data", {2, 300})}, false, false, 9u << 24 | 8u << 16 | 0x400},
        {kDefeated, 3, {op("join_battle", {5}), op("halve", {1, 1})}, false, false, 4},
        {kTurn, 4, {op("narration", {3}), op("battle_end", {0x3005})}, false, false, 8},
        {kBattleWon, 4, {op("nop")}},
    }}};
}

// Names, tags, rewards and condition types survive from here, while map, positions and turn limit
// come from the original. Some parts must be dropped: rival is not in the original roster, so the
// unit and its retreat event go, and the reach event names a tile of the base map. The events on
// turn 3 and on the defeat of chief share their triggers with records 2 and 6, so they keep their
// own actions and gain the original's spawn and halve.
constexpr std::string_view kBase = R"(id = "b01"
name = "Battle"
objective = "Win"
bgm = "battle_town"
turn_limit = 30
reward_gold = 500
victory = [{ type = "defeat_unit", target = "boss" }, { type = "reach", who = "hero", pos = [0, 0], radius = 1 }]
defeat = [{ type = "defeat_unit", target = "hero" }]
bonus = { condition = { type = "survive_turns", turns = 5 }, exp = 50, desc = "quick" }
treasures = [{ pos = [1, 1], gold = 10 }]

[map]
rows = "...\n..."
legend = { "." = "plain" }

[deploy]
max = 4
required = ["hero"]
slots = [[0, 0]]

[[units]]
side = "ally"
officer = "friend"
tag = "pal"
pos = [1, 0]

[[units]]
side = "enemy"
officer = "boss"
tag = "chief"
drop = "sword"
pos = [2, 0]

[[units]]
side = "enemy"
officer = "rival"
pos = [2, 1]

[[events]]
trigger = { type = "turn_start", turn = 3 }
actions = [{ type = "set_objective", text = "Push" }]

[[events]]
trigger = { type = "reach", pos = [1, 1] }
actions = [{ type = "victory" }]

[[events]]
trigger = { type = "unit_defeated", target = "chief" }
actions = [{ type = "give_gold", amount = 100 }]

[[events]]
trigger = { type = "turn_start", turn = 4 }
actions = [{ type = "retreat", target = "rival" }]
)";

pack::ClassLookup person_tables() {
    // Persons 0 and 1 both map to hero, so their two slots give one required officer. Persons 9
    // and 30 have a name but no officer and become plain named units. Person 0x400 is in no table,
    // yet its slot still counts as a deploy place.
    pack::ClassLookup t;
    t.officers = {{0, "hero"}, {1, "hero"}, {2, "friend"}, {3, "rival"}, {4, "boss"}, {5, "scout"}};
    t.names = {{0, "Hero"}, {4, "Boss"}, {9, "Bandit"}, {30, "Raider"}};
    t.classes = {{10, "infantry"}, {11, "guard"}};
    t.items = {{5, "sword"}};
    t.joiners = {"hero", "friend"};
    return t;
}

// Records 2 and 3 both use dialogue 0, but it reaches the drama only from record 3, because the
// base's own event stands in for record 2. Message 2 is also absent from the expected drama, as
// its record turns into the reach victory.
testing::FakeMessages texts() {
    testing::FakeMessages m;
    m.dialogues[0] = {{4, "You will not pass."}, {1, "We shall see."}};
    m.messages[2] = "The hill is taken.";
    m.messages[3] = "Night falls.";
    return m;
}

// What the conversion must give, written out as a battle file.
constexpr std::string_view kExpected = R"(id = "b01"
name = "Battle"
location = ""
objective = "Win"
bgm = "battle_town"
turn_limit = 25
reward_gold = 500

[map]
use = "orig_map"
rows = ""

[map.legend]

[deploy]
max = 3
required = ["hero"]
forbidden = []
slots = [[2, 1], [1, 1], [3, 1]]

[[units]]
side = "ally"
officer = "scout"
pos = [4, 1]
ai = "aggressive"
commander = false
group = "original_6"

[[units]]
side = "enemy"
officer = "boss"
class = "infantry"
level = 5
pos = [8, 2]
ai = "hold"
commander = true
tag = "chief"
drop = "sword"

[[units]]
side = "enemy"
name = "Bandit"
class = "guard"
level = 3
pos = [7, 3]
ai = "target"
ai_target = "hero"
commander = false

[[units]]
side = "enemy"
name = "Raider"
class = "infantry"
level = 2
pos = [0, 0]
ai = "aggressive"
commander = false
group = "original_2"

[[units]]
side = "ally"
officer = "friend"
class = "infantry"
level = 4
pos = [3, 3]
ai = "hold"
commander = false
tag = "pal"

[[victory]]
type = "defeat_unit"
target = "boss"

[[victory]]
type = "reach"
who = "hero"
pos = [6, 2]
radius = 0

[[defeat]]
type = "defeat_unit"
target = "hero"

[bonus]
exp = 50
desc = "quick"

[bonus.condition]
type = "survive_turns"
turns = 5

[[events]]
once = true
stage = 0

[events.trigger]
type = "turn_start"
turn = 3
side = "player"

[[events.actions]]
type = "set_objective"
text = "Push"

[[events.actions]]
type = "spawn"
group = "original_2"

[[events.actions]]
type = "halve"
side = "enemy"
stat = "morale"

[[events.actions]]
type = "set_stage"
stage = 1

[[events]]
once = true
stage = 0

[events.trigger]
type = "unit_defeated"
target = "chief"

[[events.actions]]
type = "give_gold"
amount = 100

[[events.actions]]
type = "spawn"
group = "original_6"

[[events.actions]]
type = "halve"
side = "enemy"
stat = "hp"

[[events.actions]]
type = "set_stage"
stage = 1

[[events]]
once = true
stage = 0

[events.trigger]
type = "turn_start"
turn = 2
side = "player"

[[events.actions]]
type = "drama"
scene = "orig_b01_3"

[[events.actions]]
type = "set_stage"
stage = 1

[[events]]
once = true
stage = 1

[events.trigger]
type = "turn_start"
turn = 8
side = "player"

[[events.actions]]
type = "drama"
scene = "orig_b01_7"

[[events.actions]]
type = "victory"

[[treasures]]
pos = [9, 8]
item = "sword"
gold = 300
)";

// The line break right after the opening parenthesis belongs to the raw string, so the drama has
// to begin with an empty line. Speakers appear as officer ids: person 4 is boss and person 1 is
// hero.
constexpr std::string_view kExpectedDrama = R"(
== orig_b01_3
boss: You will not pass.
hero: We shall see.
@hide all

== orig_b01_7
@narr Night falls.
@hide all
)";

// Each step takes the result of an earlier one, and a failure throws that step's own message,
// since ASSERT cannot be used in a function that returns a value. The search gets an empty route,
// so no scenario flag is set.
ConvertedBattle golden_battle() {
    const auto scene = decode_scene(testing::assemble_scene(original_scene()));
    if (!scene) throw std::runtime_error(scene.error().text());
    const auto original = find_battle_map(*scene, 4, {}, std::nullopt, false);
    if (!original) throw std::runtime_error(original.error());
    const auto base = BattleDef::from_toml_str("battles/b01.toml", kBase);
    if (!base) throw std::runtime_error(base.error().message);
    const testing::FakeMessages messages = texts();
    auto converted = convert_original_battle(*base, *original, person_tables(), {"b01", {}, {}}, "orig_map",
                                             &messages, {});
    if (!converted) throw std::runtime_error(converted.error());
    return *converted;
}

TEST(RestageBattle, GivesTheGoldenBattle) {
    const ConvertedBattle converted = golden_battle();
    const auto expected = BattleDef::from_toml_str("battles/b01.toml", kExpected);
    ASSERT_TRUE(expected) << expected.error().message;
    const BattleDef& b = converted.battle;
    EXPECT_EQ(b.id, expected->id);
    EXPECT_EQ(b.name, expected->name);
    EXPECT_EQ(b.objective, expected->objective);
    EXPECT_EQ(b.bgm, expected->bgm);
    EXPECT_EQ(b.turn_limit, expected->turn_limit);
    EXPECT_EQ(b.reward_gold, expected->reward_gold);
    EXPECT_EQ(b.map, expected->map);
    EXPECT_EQ(b.deploy, expected->deploy);
    // Asserted, because the loop indexes both lists and a shorter expected list would be read past
    // its end.
    ASSERT_EQ(b.units.size(), expected->units.size());
    for (std::size_t i = 0; i < b.units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.units[i], expected->units[i]);
    }
    EXPECT_EQ(b.victory, expected->victory);
    EXPECT_EQ(b.defeat, expected->defeat);
    EXPECT_EQ(b.bonus, expected->bonus);
    ASSERT_EQ(b.events.size(), expected->events.size());
    for (std::size_t i = 0; i < b.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.events[i], expected->events[i]);
    }
    EXPECT_EQ(b.treasures, expected->treasures);
    // The checks above show which field differs; this one also covers fields they do not list,
    // such as location.
    EXPECT_EQ(b, *expected);
    EXPECT_EQ(converted.drama, kExpectedDrama);
    // Notes are compared in order, and their record numbers count from 0 like those in the spawn
    // groups.
    const std::vector<std::string> notes = {
        "deploy max 4 lowered to the original's 3 slots",
        "base unit `rival` is not in the original battle",
        "event on Reach { who: None, pos: Pos { x: 1, y: 1 }, radius: 0, to: None } dropped: it fires on a "
        "tile "
        "of the base map",
        "event on TurnStart { turn: 4, side: Player } dropped: it names `rival`, who is not in the original "
        "roster",
        "record 2: the base battle's event on TurnStart { turn: 3, side: Player } is kept instead",
        "record 6: the base battle's event on UnitDefeated { target: \"chief\" } is kept instead",
        "not converted: the original's victory and defeat scripts"};
    EXPECT_EQ(converted.notes, notes);
    EXPECT_TRUE(converted.army_changes.empty());
}

// The checker's findings on battle b01 once the battle is laid into the loader's fixture pack (whose other
// files have findings of their own).
std::vector<std::string> findings_on_battle(const BattleDef& battle, const std::string& drama) {
    // The battle passes through its TOML form, so it is the written and reread battle that the
    // checker sees, and one that cannot be written throws here.
    const auto text = battle.to_toml_string();
    if (!text) throw std::runtime_error(text.error());
    load::testing::PackFixture fx;
    fx.add_base("");
    fx.put("", "battles/b01.toml", *text);
    std::string rows;
    // Ten rows of ten tiles cover the cells the battle uses, up to the treasure at (9, 8).
    for (int y = 0; y < 10; ++y)
        rows += "..........\n";
    fx.put("", "maps/maps.toml",
           "[[map]]\nid = \"field\"\nrows = \"\"\"\n..T\n.~.\n\"\"\"\n\n[[map]]\nid = \"orig_map\"\nrows = "
           "\"\"\"\n" +
               rows + "\"\"\"\n");
    // The pack has to hold what the battle names: scout is one of its units, and its events play
    // the orig_b01 scenes appended to the drama file below.
    fx.put("", "officers.toml",
           load::testing::officer_entry("hero", "Hero") + load::testing::officer_entry("friend", "Friend") +
               load::testing::officer_entry("boss", "Boss") + load::testing::officer_entry("scout", "Scout"));
    fx.put("", "dramas/intro.txt",
           "== intro\n@join friend\nHero: Welcome.\n\n== outro\nHero: Farewell.\n" + drama);
    const auto pack = fx.load();
    if (!pack) throw std::runtime_error(pack.error().display());
    std::vector<std::string> found;
    for (const check::Diagnostic& d : check::check_pack(*pack))
        if (d.severity == check::Severity::Error && d.subject.find("b01") != std::string::npos)
            found.push_back(d.subject + ": " + d.message);
    return found;
}

TEST(RestageBattle, TheGoldenBattleLoadsAndPassesTheCheck) {
    const ConvertedBattle converted = golden_battle();
    testing::expect_compiles(converted.drama);
    EXPECT_EQ(findings_on_battle(converted.battle, converted.drama), std::vector<std::string>{});
}

// Counterpart to the test above: the same battle with one bad value must produce an error, which
// shows that findings_on_battle does report faults and that its empty result there means
// something.
TEST(RestageBattle, TheCheckRefusesATurnLimitOfZero) {
    ConvertedBattle converted = golden_battle();
    converted.battle.turn_limit = 0;  // what an original header of 0 gives
    const auto found = findings_on_battle(converted.battle, converted.drama);
    EXPECT_TRUE(std::ranges::any_of(found, [](const std::string& f) {
        return f.find("turn_limit must be at least 1") != std::string::npos;
    })) << ::testing::PrintToString(found);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
