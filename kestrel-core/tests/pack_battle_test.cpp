/*
 * Checks how battle definitions are decoded from TOML, written back as TOML and rejected when
 * malformed. Two hand-built records anchor the large cases: full_battle() is what battle_full.toml
 * must decode to, and golden_battle() extends it to produce the text stored in
 * battle_written.toml. Small cases start from kBase, a minimal document that battle() edits, or
 * from blank_battle(), the same content as a record. Error cases compare exact messages, lines and
 * columns, so the layout of those small documents is part of what is tested.
 */
#include "kestrel/pack/battle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;
using variant::AiMode;
using variant::Comparison;
using variant::Condition;
using variant::EventAction;
using variant::FlagCond;
using variant::HalveStat;
using variant::Side;
using variant::Trigger;

std::string read_data(const char* name) {
    // Binary mode keeps line endings as stored, which matters because the golden text is compared
    // as a whole string.
    std::ifstream in(std::string(KESTREL_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    // If the file could not be opened, nothing is inserted and the result is an empty string.
    // Callers therefore assert that the text is not empty before using it, so a missing file shows
    // up as such and not as a parse error.
    text << in.rdbuf();
    return text.str();
}

UnitSpawn spawn(Side side, map::Pos pos) {
    // Everything but side and position keeps its default. In written form those defaults show as
    // ai = "aggressive" and commander = false, with no equipment table.
    UnitSpawn u;
    u.side = side;
    u.pos = pos;
    return u;
}

EventDef event(Trigger trigger, std::vector<EventAction> actions) {
    // once, stage, when and unless keep their defaults: the event fires once, with no flag tests.
    // Tests that need other values set them on the returned record.
    EventDef e;
    e.trigger = std::move(trigger);
    e.actions = std::move(actions);
    return e;
}

EventAction when(std::vector<FlagCond> w, std::vector<FlagCond> unless, std::vector<EventAction> actions) {
    // The outer braces build the EventAction and the inner ones the When alternative it holds.
    // Since the action list is itself made of EventAction values, calls can be nested to any
    // depth.
    return {EventAction::When{std::move(w), std::move(unless), std::move(actions)}};
}

BattleDef full_battle() {
    // This record and battle_full.toml must change together. golden_battle() starts from it too,
    // so an edit here also changes the text expected in battle_written.toml.
    BattleDef b;
    b.id = "ford";
    b.name = "Battle at the Ford";
    b.location = "Red Ford";
    b.objective = "Rout the raiders";
    b.bgm = "river";
    b.bgm_enemy = "raid";
    b.turn_limit = 30;
    // The grid is three columns by two rows, yet units stand at places such as (9, 1) and
    // conditions name a "scout" that no unit here carries. Decoding is expected to succeed all the
    // same: it does not check positions against the map or ids against the unit list.
    b.map = {std::nullopt,
             "..~\n.^.\n",
             {{".", "plain"}, {"^", "hill"}, {"~", "river"}},
             "autumn",
             "maps/ford.png"};
    b.deploy = {4, {"hero"}, {"traitor", "traitor"}, {{1, 2}, {1, 3}}};

    // Sets all 15 fields by position, so nothing here falls back to a default. Swapping two fields
    // of the same type in UnitSpawn would still compile and would silently shift these values.
    UnitSpawn chief{Side::Enemy,
                    "raider_chief",
                    "Chief",
                    "bandit",
                    7u,
                    std::array<std::int32_t, 3>{40, 20, 30},
                    {9, 1},
                    AiMode::Target,
                    "hero",
                    map::Pos{2, 2},
                    true,
                    "chief",
                    "second_wave",
                    Equipment{"axe", "leather", "ring"},
                    "herb"};
    // Side and position come from spawn(), so apart from the AI mode this unit and the ally beside
    // it show what a sparse entry decodes to.
    UnitSpawn runner = spawn(Side::Enemy, {5, 5});
    runner.ai = AiMode::Flee;
    b.units = {chief, spawn(Side::Ally, {3, 3}), runner};

    // One entry for each of six condition kinds. Reach appears here with its optional unit and
    // second position filled in; the defeat list below has the same kind with both absent and a
    // zero between them.
    b.victory = {
        {Condition::DefeatAll{}},       {Condition::DefeatUnit{"chief"}},
        {Condition::DefeatCommander{}}, {Condition::Reach{"hero", {10, 2}, 1, map::Pos{12, 4}}},
        {Condition::SurviveTurns{20}},  {Condition::UnitRetreated{"scout"}},
    };
    b.defeat = {{Condition::Reach{std::nullopt, {0, 0}, 0, std::nullopt}}};
    b.bonus = BonusDef{{Condition::SurviveTurns{5}}, 200, "Hold out for five turns"};

    // Fourteen actions, one of each kind used in this record except When, which the next event
    // covers. The gold amount is negative, so GiveGold must accept taking gold away.
    b.events.push_back(event({Trigger::TurnStart{1, Side::Player}},
                             {
                                 {EventAction::Drama{"ambush"}},
                                 {EventAction::Spawn{"second_wave"}},
                                 {EventAction::SetAi{"chief", AiMode::Guard, "hero", map::Pos{4, 4}}},
                                 {EventAction::Retreat{"scout"}},
                                 {EventAction::LevelUp{"hero", 2}},
                                 {EventAction::GiveItem{"herb"}},
                                 {EventAction::GiveGold{-50}},
                                 {EventAction::SetFlag{"ambushed", 1}},
                                 {EventAction::SetStage{2}},
                                 {EventAction::SetTerrain{{2, 0}, "plain", "bridge"}},
                                 {EventAction::SetObjective{"Cross the ford"}},
                                 {EventAction::Halve{Side::Ally, HalveStat::Hp}},
                                 {EventAction::Victory{}},
                                 {EventAction::Defeat{}},
                             }));

    // Three levels of When, whose tests sit in the when list, then the unless list, then the when
    // list again, so a reader that mixed up the two lists would fail. The innermost amount is
    // 9223372036854775807, which a 32-bit integer cannot hold and a double would round to 2^63.
    EventDef nested =
        event({Trigger::UnitDefeated{"chief"}},
              {
                  when({{"a", Comparison::Eq, 1}}, {},
                       {when({}, {{"b", Comparison::Ne, 0}},
                             {when({{"c", Comparison::Gt, 3}}, {},
                                   {{EventAction::GiveGold{std::numeric_limits<std::int64_t>::max()}}})})}),
                  when({}, {{"d", Comparison::Ne, 0}}, {{EventAction::SetFlag{"d", 0}}}),
              });
    // The default for once is true, so false has to come from the file.
    nested.once = false;
    nested.stage = 2;
    nested.when = {
        {"ambushed", Comparison::Ne, 0}, {"gold", Comparison::Ge, 100}, {"turns", Comparison::Lt, -5}};
    nested.unless = {{"fled", Comparison::Ne, 0}};
    b.events.push_back(nested);

    // The counterpart of the first event's SetAi and Halve: both optional SetAi values are absent,
    // and Halve takes the other side and the other stat.
    b.events.push_back(event({Trigger::Reach{std::nullopt, {4, 4}, 0, std::nullopt}},
                             {{EventAction::SetAi{"chief", AiMode::Hold, std::nullopt, std::nullopt}},
                              {EventAction::Halve{Side::Enemy, HalveStat::Morale}}}));
    // An empty action list is valid as long as the key is there; leaving the key out is an error,
    // as the Errors test shows.
    b.events.push_back(event({Trigger::Adjacent{"hero", "chief"}}, {}));
    b.events.push_back(event({Trigger::HpBelow{"hero", 50}}, {{EventAction::Defeat{}}}));
    b.events.push_back(event({Trigger::Reach{"hero", {1, 1}, 2, map::Pos{3, 3}}}, {}));
    b.events.push_back(event({Trigger::Adjacent{std::nullopt, "scout"}}, {}));
    // Names the enemy side because a turn_start without a side decodes to the player, which would
    // hide a side that was never read.
    b.events.push_back(event({Trigger::TurnStart{3, Side::Enemy}}, {}));

    // Covers an item without gold, an item with gold, and gold without an item. The last amount is
    // negative and must be kept as it is.
    b.treasures = {{{6, 1}, "sword", 0}, {{7, 2}, "coin", 300}, {{8, 8}, std::nullopt, -10}};
    b.reward_gold = 1500;
    b.intro = "ford_intro";
    b.outro = "ford_outro";
    return b;
}

TEST(BattleDef, ReadsAFileThatUsesEveryKeyAndVariant) {
    auto text = read_data("battle_full.toml");
    ASSERT_FALSE(text.empty());
    auto battle = expect_file<BattleDef>(text);
    auto expected = full_battle();

    // Field by field first, so that a difference points at its key.
    EXPECT_EQ(battle.id, expected.id);
    EXPECT_EQ(battle.name, expected.name);
    EXPECT_EQ(battle.location, expected.location);
    EXPECT_EQ(battle.objective, expected.objective);
    EXPECT_EQ(battle.bgm, expected.bgm);
    EXPECT_EQ(battle.bgm_enemy, expected.bgm_enemy);
    EXPECT_EQ(battle.turn_limit, expected.turn_limit);
    EXPECT_EQ(battle.map, expected.map);
    EXPECT_EQ(battle.deploy, expected.deploy);
    // The assertion ends the test on a size mismatch; otherwise the loop below could index past
    // the end of battle.units.
    ASSERT_EQ(battle.units.size(), expected.units.size());
    for (std::size_t i = 0; i < expected.units.size(); ++i)
        EXPECT_EQ(battle.units[i], expected.units[i]) << i;
    EXPECT_EQ(battle.victory, expected.victory);
    EXPECT_EQ(battle.defeat, expected.defeat);
    EXPECT_EQ(battle.bonus, expected.bonus);
    ASSERT_EQ(battle.events.size(), expected.events.size());
    for (std::size_t i = 0; i < expected.events.size(); ++i) {
        const auto& got = battle.events[i];
        const auto& want = expected.events[i];
        EXPECT_EQ(got.trigger, want.trigger) << "event " << i;
        EXPECT_EQ(got.once, want.once) << "event " << i;
        EXPECT_EQ(got.stage, want.stage) << "event " << i;
        EXPECT_EQ(got.when, want.when) << "event " << i;
        EXPECT_EQ(got.unless, want.unless) << "event " << i;
        // The same guard for the inner list, since the next loop is bounded by the expected count
        // alone.
        ASSERT_EQ(got.actions.size(), want.actions.size()) << "event " << i;
        for (std::size_t j = 0; j < want.actions.size(); ++j) {
            EXPECT_EQ(got.actions[j], want.actions[j]) << "event " << i << " action " << j;
        }
    }
    EXPECT_EQ(battle.treasures, expected.treasures);
    EXPECT_EQ(battle.reward_gold, expected.reward_gold);
    EXPECT_EQ(battle.intro, expected.intro);
    EXPECT_EQ(battle.outro, expected.outro);
    // Also covers a field added later without a line of its own above, provided BattleDef's
    // equality includes it.
    EXPECT_EQ(battle, expected);
}

constexpr std::string_view kBase = R"(id = "b"
name = "B"
objective = "O"
turn_limit = 10
map = {}
deploy = { max = 1, slots = [] }
units = []
victory = []
)";

// The base battle with `changed` on line 2 onward.
std::string battle(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    return entry_doc("# battle", kBase, changed, drop);
}

TEST(BattleDef, RequiredKeysAloneTakeTheDefaults) {
    auto b = expect_file<BattleDef>(kBase);
    BattleDef expected;
    expected.id = "b";
    expected.name = "B";
    expected.objective = "O";
    expected.turn_limit = 10;
    expected.deploy.max = 1;
    EXPECT_EQ(b, expected);
    EXPECT_TRUE(b.location.empty());
    EXPECT_FALSE(b.bgm || b.bgm_enemy || b.bonus || b.intro || b.outro);
    EXPECT_EQ(b.reward_gold, 0);

    // Unknown keys are ignored at the root, whatever they hold. A misspelt key such as rewar_gold
    // therefore raises no error, and reward_gold stays at 0.
    EXPECT_EQ(expect_file<BattleDef>(battle("rewar_gold = 5\nstray = { deep = [1, { x = 2 }] }")), expected);
    EXPECT_EQ(expect_file<BattleDef>(battle("reward_gold = -1")).reward_gold, -1);
    // A position reads its first two elements and ignores the rest, so [1, 2, 3] gives (1, 2). One
    // element is too few and is an error.
    EXPECT_EQ(expect_file<BattleDef>(battle("treasures = [{ pos = [1, 2, 3] }]")).treasures,
              (std::vector<TreasureDef>{{{1, 2}, std::nullopt, 0}}));
    // A record may also be written as an array of its fields in order. Here the condition and exp
    // are given, and the missing third element, desc, becomes an empty string.
    EXPECT_EQ(expect_file<BattleDef>(battle("bonus = [{ type = \"defeat_all\" }, 9]")).bonus,
              (BonusDef{{Condition::DefeatAll{}}, 9, ""}));
    // use is the first field of the map, so a one-element array sets it and leaves the remaining
    // fields at their defaults.
    EXPECT_EQ(expect_file<BattleDef>(battle("map = [\"ford\"]")).map.use, "ford");
}

TEST(EventDef, DefaultsAndArrayForm) {
    // The second event is in array form: trigger, once, stage, when, unless, actions. Its seventh
    // element is ignored, as is the unknown note key of the first event. The forms nest: [["f"]]
    // is a list of one flag test with only its flag given, which then means f != 0.
    auto b = expect_file<BattleDef>(battle(R"(events = [
    { trigger = { type = "turn_start", turn = 2 }, actions = [], note = { nested = { x = 1 } } },
    [{ type = "adjacent", b = "x" }, false, 3, [["f"]], [], [["victory"]], "ignored"],
])"));
    ASSERT_EQ(b.events.size(), 2u);
    // The trigger gives no side, so the player's turn is assumed.
    EXPECT_EQ(b.events[0], event({Trigger::TurnStart{2, Side::Player}}, {}));
    EXPECT_TRUE(b.events[0].once);
    EventDef second = event({Trigger::Adjacent{std::nullopt, "x"}}, {{EventAction::Victory{}}});
    second.once = false;
    second.stage = 3;
    second.when = {{"f", Comparison::Ne, 0}};
    EXPECT_EQ(b.events[1], second);
}

TEST(BattleDef, Errors) {
    constexpr std::string_view kCmp = ", expected one of ==, !=, <, <=, >, >=";
    // Columns count from 1: "turn_limit = " takes 13 characters, so its value starts at column 14.
    // For a record in array form, the reported length is the index of the first required element
    // that is absent. A unit given as ["enemy"] reports 6, because elements 1 to 5 are optional
    // and the position at index 6 is not; an event with just its trigger reports 5, the index of
    // actions.
    const std::vector<FileErrorCase> cases{
        {"empty file", "", "TOML parse error at line 1, column 1", "missing field `id`"},
        {"turn limit -1", battle("turn_limit = -1"), "TOML parse error at line 2, column 14",
         "invalid value: integer `-1`, expected u32"},
        {"turn limit 2^32", battle("turn_limit = 4294967296"), "TOML parse error at line 2, column 14",
         "invalid value: integer `4294967296`, expected u32"},
        {"map as text", battle("map = \"ford\""), "TOML parse error at line 2, column 7",
         R"(invalid type: string "ford", expected struct MapDef)"},
        {"bonus without condition", battle("bonus = { exp = 5, desc = \"d\" }"),
         "TOML parse error at line 2, column 9", "missing field `condition`"},
        {"bonus without exp", battle("bonus = { condition = { type = \"defeat_all\" } }"),
         "TOML parse error at line 2, column 9", "missing field `exp`"},
        {"bonus as array of tables", std::string(kBase) + "[[bonus]]\nexp = 1\n",
         "TOML parse error at line 9, column 1", "missing field `type`"},
        {"treasure pos of one", battle("treasures = [{ pos = [1] }]"),
         "TOML parse error at line 2, column 22", "invalid length 1, expected an array of length 2"},
        {"treasure without pos", battle("treasures = [{ gold = 5 }]"),
         "TOML parse error at line 2, column 14", "missing field `pos`"},
        {"treasure array without pos", battle("treasures = [[]]"), "TOML parse error at line 2, column 14",
         "invalid length 0, expected struct TreasureDef with 3 elements"},
        {"bonus array of one", battle("bonus = [{ type = \"defeat_all\" }]"),
         "TOML parse error at line 2, column 9",
         "invalid length 1, expected struct BonusDef with 3 elements"},
        {"unit of the side alone", battle("units = [[\"enemy\"]]"), "TOML parse error at line 2, column 10",
         "invalid length 6, expected struct UnitSpawn with 15 elements"},
        {"unit as text", battle("units = [\"enemy\"]"), "TOML parse error at line 2, column 10",
         R"(invalid type: string "enemy", expected struct UnitSpawn)"},
        {"third unit",
         battle(
             R"(units = [{ side = "enemy", pos = [0, 0] }, { side = "ally", pos = [1, 1] }, { side = "ally", pos = [0, 1.5] }])"),
         "TOML parse error at line 2, column 104", "invalid type: floating point `1.5`, expected i32"},
        {"first of two bad keys in byte order", battle("turn_limit = -1\nname = 5"),
         "TOML parse error at line 3, column 8", "invalid type: integer `5`, expected a string"},
        {"victory not a list", battle("victory = { type = \"defeat_all\" }"),
         "TOML parse error at line 2, column 11", "invalid type: map, expected a sequence"},
        {"victory element text", battle("victory = [\"defeat_all\"]"),
         "TOML parse error at line 2, column 12",
         R"(invalid type: string "defeat_all", expected internally tagged enum Condition)"},
        {"event without trigger nor actions", battle("events = [{ once = true }]"),
         "TOML parse error at line 2, column 11", "missing field `trigger`"},
        {"event without actions", battle("events = [{ trigger = [\"unit_defeated\", \"x\"] }]"),
         "TOML parse error at line 2, column 11", "missing field `actions`"},
        {"once as text",
         battle("events = [{ trigger = [\"unit_defeated\", \"x\"], actions = [], once = \"false\" }]"),
         "TOML parse error at line 2, column 68", R"(invalid type: string "false", expected a boolean)"},
        {"stage -1", battle("events = [{ trigger = [\"unit_defeated\", \"x\"], actions = [], stage = -1 }]"),
         "TOML parse error at line 2, column 69", "invalid value: integer `-1`, expected u32"},
        {"event array of the trigger alone",
         battle("events = [[{ type = \"unit_defeated\", target = \"x\" }]]"),
         "TOML parse error at line 2, column 11",
         "invalid length 5, expected struct EventDef with 6 elements"},
        {"event as text", battle("events = [\"x\"]"), "TOML parse error at line 2, column 11",
         R"(invalid type: string "x", expected struct EventDef)"},
        {"bad cmp in when",
         battle("events = [{ trigger = [\"unit_defeated\", \"x\"], actions = [], when = [{ flag = \"f\", cmp "
                "= \"=<\" }] }]"),
         "TOML parse error at line 2, column 89", "unknown comparison `=<`" + std::string(kCmp)},
        {"empty flag test",
         battle("events = [{ trigger = [\"unit_defeated\", \"x\"], actions = [], unless = [[]] }]"),
         "TOML parse error at line 2, column 71",
         "invalid length 0, expected struct FlagCond with 3 elements"},
        {"flag test without flag",
         battle(
             "events = [{ trigger = [\"unit_defeated\", \"x\"], actions = [], when = [{ flags = \"f\" }] }]"),
         "TOML parse error at line 2, column 69", "missing field `flag`"},
        {"innermost of three nested whens",
         battle(R"(events = [{ trigger = ["unit_defeated", "x"], actions = [
  { type = "when", actions = [{ type = "when", actions = [{ type = "when", actions = [
    { type = "give_gold", amount = 1.5 }] }] }] }] }])"),
         "TOML parse error at line 3, column 3", "invalid type: floating point `1.5`, expected i64"},
        {"bad cmp in a when action", battle(R"(events = [{ trigger = ["unit_defeated", "x"], actions = [
  { type = "when", when = [{ flag = "f", cmp = "=<" }], actions = [] }] }])"),
         "TOML parse error at line 3, column 3", "unknown comparison `=<`" + std::string(kCmp)},
    };
    for (const auto& c : cases) {
        expect_file_error<BattleDef>(c);
        // Decoded a second time to reach the message itself, which must not end in a newline or a
        // space.
        auto r = BattleDef::from_toml_str(testing::kPath, c.toml);
        if (!r) {
            // Must come before the next check, because calling back() on an empty string is
            // undefined.
            ASSERT_FALSE(r.error().message.empty());
            EXPECT_FALSE(r.error().message.back() == '\n' || r.error().message.back() == ' ') << c.name;
        }
    }
}

// The key path of an error runs through the tables the value lies in, outermost first; array elements add
// no key.
TEST(BattleDef, ErrorKeyPath) {
    // parse_as exposes the error as separate path, message and position, before they are put into
    // the text form that the Errors test compares.
    auto r =
        read::parse_as<BattleDef>(battle("units = [{ side = \"enemy\", pos = [0, 0] }, { side = \"ally\", "
                                         "pos = [1, 1] }, { side = \"ally\", pos "
                                         "= [0, \"x\"] }]"));
    ASSERT_FALSE(r);
    // The bad value is in the third unit, but no index appears in the path; only the span tells
    // which element it was.
    EXPECT_EQ(r.error().path, (std::vector<std::string>{"units", "pos"}));
    EXPECT_EQ(r.error().message, R"(invalid type: string "x", expected i32)");
    EXPECT_EQ(r.error().span.line, 2u);
    EXPECT_EQ(r.error().span.column, 104u);

    // Legend entries are keys too, so the symbol itself becomes the last step of the path, without
    // its quotes.
    r = read::parse_as<BattleDef>(battle("map = { legend = { \".\" = 1 } }"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().path, (std::vector<std::string>{"map", "legend", "."}));
}

TEST(BattleDef, FilesAreDecodedAlone) {
    auto a = BattleDef::from_toml_str("battles/a.toml", kBase);
    auto b = BattleDef::from_toml_str("battles/b.toml", kBase);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The text comes from the second argument, and the path is repeated in the error exactly as
    // given, with its dots and space untouched.
    auto bad = BattleDef::from_toml_str("../odd path/x.toml", "id = 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().path, "../odd path/x.toml");
}

// The full battle with the keys it leaves out: a map named by `use` and a unit whose equipment has all
// three slots empty.
BattleDef golden_battle() {
    BattleDef b = full_battle();
    // use and rows are now both set, and the writer has to emit both.
    b.map.use = "fld_03";
    UnitSpawn bare = spawn(Side::Player, {-1, 0});
    // Equipment that is present but empty differs from no equipment at all. With this unit, the
    // list holds all three states: filled, absent and empty.
    bare.equip = Equipment{};
    b.units.push_back(bare);
    return b;
}

TEST(BattleDef, WritesEveryKeyAndVariant) {
    const std::string golden = read_data("battle_written.toml");
    ASSERT_FALSE(golden.empty());
    // The whole text has to match, so a change in key order, spacing or a default that gets
    // written requires a matching change to battle_written.toml.
    EXPECT_EQ(expect_round_trip(golden_battle()), golden);
}

// The battle of kBase as a record, every list empty.
BattleDef blank_battle() {
    // Keep this in step with kBase. Written out, it has more keys than kBase, since empty lists,
    // the empty location and the zero reward are all spelled out.
    BattleDef b;
    b.id = "b";
    b.name = "B";
    b.objective = "O";
    b.turn_limit = 10;
    b.deploy.max = 1;
    return b;
}

TEST(BattleDef, WritingEdgeCases) {
    auto def = changed_from(blank_battle());
    // Replaces the event list with this single event. The inner lambda refers to e, which lives
    // only until with_event returns, so def has to run it before then.
    auto with_event = [&](EventDef e) { return def([&](BattleDef& b) { b.events = {e}; }); };
    struct Case {
        const char* name;
        BattleDef battle;
        // Most parts begin with a newline, which pins the first key or header to the start of a
        // line. The blank battle's part has none because it starts with the first key of the
        // document.
        std::string part;  // a part of the text
    };
    // An empty list is written inline, as in units = [], among the plain keys and ahead of the
    // first table header; a filled one becomes [[units]] tables. The order matters because in TOML
    // a key that follows a header belongs to that table. Empty when and unless lists are left out
    // altogether, whereas an empty actions list is written because the reader requires that key.
    const Case cases[] = {
        {"empty lists among the root keys, no bonus, a blank map", blank_battle(),
         "id = \"b\"\nname = \"B\"\nlocation = \"\"\nobjective = \"O\"\nturn_limit = 10\nunits = []\nvictory "
         "= []\n"
         "defeat = []\nevents = []\ntreasures = []\nreward_gold = 0\n\n[map]\nrows = \"\"\n\n[map.legend]\n\n"
         "[deploy]\nmax = 1\nrequired = []\nforbidden = []\nslots = []\n"},
        {"a map named by use still carries rows and the legend header",
         def([](BattleDef& b) { b.map.use = "fld_07"; }),
         "\n[map]\nuse = \"fld_07\"\nrows = \"\"\n\n[map.legend]\n\n[deploy]\n"},
        {"an event without flag tests or actions",
         with_event(event({Trigger::TurnStart{0, Side::Player}}, {})),
         "\n[[events]]\nonce = true\nactions = []\n\n[events.trigger]\ntype = \"turn_start\"\nturn = 0\n"
         "side = \"player\"\n"},
        {"a when action with no tests and no actions",
         with_event(event({Trigger::UnitDefeated{""}}, {when({}, {}, {})})),
         "\n[[events.actions]]\ntype = \"when\"\nactions = []\n"},
        {"units without and with empty equipment", def([](BattleDef& b) {
             b.units = {spawn(Side::Enemy, {0, 0}), spawn(Side::Ally, {1, 1})};
             // Empty equipment is written as a bare [units.equip] header. Without it, the unit
             // would read back as having no equipment, like the first one.
             b.units[1].equip = Equipment{};
         }),
         "\n[[units]]\nside = \"enemy\"\npos = [0, 0]\nai = \"aggressive\"\ncommander = false\n\n[[units]]\n"
         "side = \"ally\"\npos = [1, 1]\nai = \"aggressive\"\ncommander = false\n\n[units.equip]\n"},
        {"the lowest reward",
         def([](BattleDef& b) { b.reward_gold = std::numeric_limits<std::int64_t>::min(); }),
         "\nreward_gold = -9223372036854775808\n"},
        {"negative deploy slots", def([](BattleDef& b) {
             // Positions stay inline as pairs inside one array, with no table for each slot.
             b.deploy.slots = {{-1, -2}, {0, 3}};
         }),
         "\nslots = [[-1, -2], [0, 3]]\n"},
        {"a treasure at a negative position, without an item", def([](BattleDef& b) {
             // The absent item produces no line at all, so it cannot be confused with an item
             // whose name is empty.
             b.treasures = {{{-3, 4}, std::nullopt, -7}};
         }),
         "\n[[treasures]]\npos = [-3, 4]\ngold = -7\n"},
        {"a bonus with its condition table after it", def([](BattleDef& b) {
             // condition is the first field of the record but is written last. It becomes a
             // sub-table, and exp or desc after its header would be taken as keys of the
             // condition.
             b.bonus = BonusDef{{Condition::DefeatAll{}}, 0, ""};
         }),
         "\n[bonus]\nexp = 0\ndesc = \"\"\n\n[bonus.condition]\ntype = \"defeat_all\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the written text, so the same call serves the round trip and the search for the
        // expected part below.
        const std::string text = expect_round_trip(c.battle);
        EXPECT_NE(text.find(c.part), std::string::npos) << text;
    }

    // A flag test writes its comparison as the operator; the reader takes it back.
    const std::pair<Comparison, std::string_view> symbols[] = {
        {Comparison::Eq, "=="}, {Comparison::Ne, "!="}, {Comparison::Lt, "<"},
        {Comparison::Le, "<="}, {Comparison::Gt, ">"},  {Comparison::Ge, ">="},
    };
    // Covers the same six operators that the reader's "expected one of" message lists.
    for (const auto& [cmp, symbol] : symbols) {
        SCOPED_TRACE(symbol);
        EventDef e = event({Trigger::UnitDefeated{"x"}}, {});
        e.when = {{"f", cmp, -1}};
        const std::string text = expect_round_trip(with_event(e));
        // All three keys are expected even when a value equals the default, as != does for a test
        // that gives only its flag.
        EXPECT_NE(
            text.find("\n[[events.when]]\nflag = \"f\"\ncmp = \"" + std::string(symbol) + "\"\nvalue = -1\n"),
            std::string::npos)
            << text;
    }
}

// The order of the array form, as the file format gives it.
TEST(BattleDef, FieldOrderOfTheArrayForm) {
    // These orders give array elements their meaning: a bonus written as [condition, 9] sets exp
    // because exp is second. Moving or inserting a field would change what existing array-form
    // files say, and the indexes in the "invalid length" messages with it.
    read::testing::expect_orders({
        {"BattleDef",
         read::testing::record_keys<BattleDef>(),
         {"id", "name", "location", "objective", "bgm", "bgm_enemy", "turn_limit", "map", "deploy", "units",
          "victory", "defeat", "bonus", "events", "treasures", "reward_gold", "intro", "outro"}},
        {"BonusDef", read::testing::record_keys<BonusDef>(), {"condition", "exp", "desc"}},
        {"TreasureDef", read::testing::record_keys<TreasureDef>(), {"pos", "item", "gold"}},
        {"EventDef",
         read::testing::record_keys<EventDef>(),
         {"trigger", "once", "stage", "when", "unless", "actions"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
