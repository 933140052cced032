/*
 * Checks how TOML values become `EventAction` variants, and which input is refused with which
 * message and position. An action is either a table tagged by `type` or an array that starts with
 * the tag; the first tests read both forms and compare them with variants built by hand. A `when`
 * action holds flag tests and further actions, so later tests cover recursion, its depth limit and
 * errors that come up from inside. The last test pins the key order on which the array form
 * depends.
 */
#include "kestrel/variant/action.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <deque>
#include <string_view>

#include <string>
#include <vector>

#include "kestrel/read/reader.hpp"
#include "read_cases.hpp"

namespace kestrel::variant {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::read::testing;
using A = EventAction;
using Actions = std::vector<EventAction>;

constexpr auto read_action = read_v<EventAction>;

// Each source puts one action under the key `v`. Fields are matched by key here, so their order
// does not matter, and optional fields that are left out become `nullopt`.
TEST(EventAction, TableForm) {
    EXPECT_EQ(read_action("v = {type = \"drama\", scene = \"ambush\"}"), A{A::Drama{"ambush"}});
    EXPECT_EQ(read_action("v = {type = \"spawn\", group = \"reinforcements\"}"),
              A{A::Spawn{"reinforcements"}});
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping:
    // without them, the commas in the initializer would split the macro argument.
    EXPECT_EQ(read_action("v = {type = \"set_ai\", target = \"boss\", ai = \"guard\"}"),
              (A{A::SetAi{"boss", AiMode::Guard, std::nullopt, std::nullopt}}));
    EXPECT_EQ(read_action("v = {type = \"set_ai\", target = \"boss\", ai = \"march\", ai_target = \"gate\", "
                          "ai_pos = [4, 9]}"),
              (A{A::SetAi{"boss", AiMode::March, "gate", map::Pos{4, 9}}}));
    EXPECT_EQ(read_action("v = {type = \"retreat\", target = \"spy\"}"), A{A::Retreat{"spy"}});
    // Zero is the low end of the u32 range and is accepted; the array form below reads the high
    // end, 4294967295.
    EXPECT_EQ(read_action("v = {type = \"level_up\", target = \"hero\", amount = 0}"),
              (A{A::LevelUp{"hero", 0}}));
    EXPECT_EQ(read_action("v = {type = \"give_item\", item = \"herb\"}"), A{A::GiveItem{"herb"}});
    EXPECT_EQ(read_action("v = {type = \"give_gold\", amount = -50}"), A{A::GiveGold{-50}});
    // Both ends of the i64 range have to read exactly, the low end here and the high end in the
    // `set_flag` check that follows. One more than the high end is refused in the `Errors` test.
    EXPECT_EQ(read_action("v = {type = \"give_gold\", amount = -9223372036854775808}"),
              A{A::GiveGold{INT64_MIN}});
    EXPECT_EQ(read_action("v = {type = \"set_flag\", flag = \"met\", value = 9223372036854775807}"),
              (A{A::SetFlag{"met", INT64_MAX}}));
    EXPECT_EQ(read_action("v = {type = \"set_stage\", stage = 2}"), A{A::SetStage{2}});
    EXPECT_EQ(read_action("v = {type = \"set_terrain\", pos = [3, 4], terrain = \"bridge\"}"),
              (A{A::SetTerrain{{3, 4}, "bridge", std::nullopt}}));
    EXPECT_EQ(
        read_action("v = {type = \"set_terrain\", pos = [3, 4], terrain = \"bridge\", image = \"broken\"}"),
        (A{A::SetTerrain{{3, 4}, "bridge", "broken"}}));
    EXPECT_EQ(read_action("v = {type = \"set_objective\", text = \"Hold the gate\"}"),
              A{A::SetObjective{"Hold the gate"}});
    EXPECT_EQ(read_action("v = {type = \"halve\", side = \"ally\", stat = \"hp\"}"),
              (A{A::Halve{Side::Ally, HalveStat::Hp}}));
    // An enum without fields can also be written as a table with one key, the variant's name, over
    // an empty table. An empty array in that place is an error.
    EXPECT_EQ(read_action("v = {type = \"halve\", side = {enemy = {}}, stat = {morale = {}}}"),
              (A{A::Halve{Side::Enemy, HalveStat::Morale}}));
    // Unit variants ignore every other key.
    EXPECT_EQ(read_action("v = {type = \"victory\", scene = 1, actions = \"x\"}"), A{A::Victory{}});
    // A `[v]` section reads like an inline table, and the subtable `v.extra` is ignored as an
    // unknown key.
    EXPECT_EQ(read_action("[v]\ntype = \"defeat\"\n[v.extra]\nx = 1\n"), A{A::Defeat{}});
    // Misspelt keys are ignored with their values.
    EXPECT_EQ(read_action("v = {type = \"retreat\", target = \"a\", tagret = [1, {b = 2}]}"),
              A{A::Retreat{"a"}});
}

// The elements after the tag fill the variant's fields by position, so the order checked in
// `FieldOrderOfTheArrayForm` decides what each one means.
TEST(EventAction, ArrayForm) {
    EXPECT_EQ(read_action("v = [\"drama\", \"ambush\"]"), A{A::Drama{"ambush"}});
    EXPECT_EQ(read_action("v = [\"spawn\", \"wave2\"]"), A{A::Spawn{"wave2"}});
    // Trailing optional fields may be left off: the array stops after `ai`, and both `ai_target`
    // and `ai_pos` stay empty.
    EXPECT_EQ(read_action("v = [\"set_ai\", \"boss\", \"hold\"]"),
              (A{A::SetAi{"boss", AiMode::Hold, std::nullopt, std::nullopt}}));
    // `ai_target` comes before `ai_pos`, so the position is the fourth element after the tag.
    EXPECT_EQ(read_action("v = [\"set_ai\", \"boss\", \"advance\", \"hero\", [1, 2]]"),
              (A{A::SetAi{"boss", AiMode::Advance, "hero", map::Pos{1, 2}}}));
    EXPECT_EQ(read_action("v = [\"retreat\", \"spy\"]"), A{A::Retreat{"spy"}});
    EXPECT_EQ(read_action("v = [\"level_up\", \"hero\", 4294967295]"), (A{A::LevelUp{"hero", 4294967295u}}));
    EXPECT_EQ(read_action("v = [\"give_item\", \"herb\"]"), A{A::GiveItem{"herb"}});
    EXPECT_EQ(read_action("v = [\"give_gold\", 500]"), A{A::GiveGold{500}});
    EXPECT_EQ(read_action("v = [\"set_flag\", \"met\", -1]"), (A{A::SetFlag{"met", -1}}));
    EXPECT_EQ(read_action("v = [\"set_stage\", 3]"), A{A::SetStage{3}});
    // `set_terrain` may stop after `terrain`.
    EXPECT_EQ(read_action("v = [\"set_terrain\", [0, 0], \"river\"]"),
              (A{A::SetTerrain{{0, 0}, "river", std::nullopt}}));
    EXPECT_EQ(read_action("v = [\"set_terrain\", [0, 0], \"river\", \"ice\"]"),
              (A{A::SetTerrain{{0, 0}, "river", "ice"}}));
    EXPECT_EQ(read_action("v = [\"set_objective\", \"Flee\"]"), A{A::SetObjective{"Flee"}});
    EXPECT_EQ(read_action("v = [\"halve\", \"enemy\", \"morale\"]"),
              (A{A::Halve{Side::Enemy, HalveStat::Morale}}));
    // The first string is the tag; the three arrays are `when`, `unless` and `actions`, in that
    // order.
    EXPECT_EQ(read_action("v = [\"when\", [], [], []]"), (A{A::When{{}, {}, {}}}));
    EXPECT_EQ(read_action("v = [\"victory\"]"), A{A::Victory{}});
    EXPECT_EQ(read_action("v = [\"defeat\"]"), A{A::Defeat{}});
}

// Only `actions` is required in the table form. A flag test with a `value` but no `cmp` still
// compares with not-equal, so `{flag = "saved", value = 2}` becomes `Ne, 2`; its unknown key
// `note` is ignored.
TEST(EventAction, When) {
    // Only `actions`: no flag tests at all.
    EXPECT_EQ(read_action("v = {type = \"when\", actions = [{type = \"victory\"}]}"),
              (A{A::When{{}, {}, Actions{A{A::Victory{}}}}}));
    // An empty action list is valid, whereas leaving the key out is an error.
    EXPECT_EQ(read_action("v = {type = \"when\", actions = []}"), (A{A::When{{}, {}, {}}}));

    // Flag tests in table and array form, with their defaults (`cmp` not-equal, `value` 0); the
    // nested actions in both forms.
    EXPECT_EQ(
        read_action("v = {type = \"when\", when = [{flag = \"met\"}, [\"gold\", \">=\", 3]], "
                    "unless = [[\"fled\"], {flag = \"saved\", value = 2, note = \"x\"}], "
                    "actions = [[\"give_gold\", 10], {type = \"set_flag\", flag = \"paid\", value = 1}]}"),
        (A{A::When{{FlagCond{"met", Comparison::Ne, 0}, FlagCond{"gold", Comparison::Ge, 3}},
                   {FlagCond{"fled", Comparison::Ne, 0}, FlagCond{"saved", Comparison::Ne, 2}},
                   Actions{A{A::GiveGold{10}}, A{A::SetFlag{"paid", 1}}}}}));

    // Three levels, read by the same rules at every level.
    const char* nested = R"(
[[v]]
type = "when"
when = [{flag = "a", cmp = "EQ", value = 1}]
actions = [
  {type = "when", unless = [["b"]], actions = [
    ["when", [], [], [["retreat", "spy"], {type = "defeat"}]],
  ]},
  {type = "set_stage", stage = 2},
]
)";
    // The expected value is built from the inside out, since each level is placed in the action
    // list of the next. This one is the `when` in array form, with two empty flag lists.
    A inner{A::When{{}, {}, Actions{A{A::Retreat{"spy"}}, A{A::Defeat{}}}}};
    A middle{A::When{{}, {FlagCond{"b", Comparison::Ne, 0}}, Actions{inner}}};
    // The source spells this comparison `EQ`, so `cmp` takes a word as well as a symbol such as
    // `>=`.
    A outer{A::When{{FlagCond{"a", Comparison::Eq, 1}}, {}, Actions{middle, A{A::SetStage{2}}}}};
    // `[[v]]` makes `v` a list of tables, so the target is a list of actions with one element.
    EXPECT_EQ(expect_read<Box<Actions>>(nested).v, Actions{outer});
}

// Each row gives a name, a source, the expected position line and the expected message. Wrong
// fields are reported at the start of the whole action, not at the field itself.
TEST(EventAction, Errors) {
    // Column 5 is where the value starts after `v = `.
    const std::string at5 = "TOML parse error at line 1, column 5";
    // Column 13 is the opening quote of the tag in `v = {type = "Victory"}`. An unknown tag on the
    // outermost action is the only row that points inside the action.
    const std::string at13 = "TOML parse error at line 1, column 13";
    // Names the variants in the same order as the key table of the last test. A new variant
    // changes this text, that table and the row that expects `variant index 0 <= i < 15`.
    const std::string fifteen =
        "expected one of `drama`, `spawn`, `set_ai`, `retreat`, `level_up`, `give_item`, `give_gold`, "
        "`set_flag`, `set_stage`, `set_terrain`, `set_objective`, `halve`, `when`, `victory`, `defeat`";
    const std::string ai_modes =
        "expected one of `aggressive`, `defensive`, `hold`, `guard`, `target`, `advance`, `flee`, `march`";
    // In the array rows for actions, the length leaves out the tag: `["when", [], [["victory"]]]`
    // has length 2. An array that is too short is told the full field count, optional ones
    // included, so `set_terrain` asks for 3 although it may stop after 2. An array that is too
    // long is told how many elements are allowed.
    const ErrorCase cases[] = {
        // The value and its tag.
        {"bare string", "v = \"victory\"", at5,
         "invalid type: string \"victory\", expected internally tagged enum EventAction"},
        {"no tag", "v = {scene = \"a\"}", at5, "missing field `type`"},
        {"tag in another case", "v = {type = \"Victory\"}", at13, "unknown variant `Victory`, " + fifteen},
        {"victory with an element", "v = [\"victory\", 1]", at5,
         "invalid length 1, expected 0 elements in sequence"},
        {"defeat with an element", "v = [\"defeat\", {}]", at5,
         "invalid length 1, expected 0 elements in sequence"},
        // Required fields.
        {"drama without scene", "v = {type = \"drama\"}", at5, "missing field `scene`"},
        {"spawn without group", "v = {type = \"spawn\", groups = \"a\"}", at5, "missing field `group`"},
        {"set_ai without ai", "v = {type = \"set_ai\", target = \"boss\"}", at5, "missing field `ai`"},
        {"set_ai without target", "v = {type = \"set_ai\", ai = \"hold\"}", at5, "missing field `target`"},
        {"set_terrain without terrain", "v = {type = \"set_terrain\", pos = [1, 1]}", at5,
         "missing field `terrain`"},
        {"halve without stat", "v = {type = \"halve\", side = \"enemy\"}", at5, "missing field `stat`"},
        {"when without actions", "v = {type = \"when\", when = [{flag = \"a\"}]}", at5,
         "missing field `actions`"},
        // Array forms that stop early or run long.
        {"drama array empty", "v = [\"drama\"]", at5,
         "invalid length 0, expected struct variant EventAction::Drama with 1 element"},
        {"set_ai array of one", "v = [\"set_ai\", \"boss\"]", at5,
         "invalid length 1, expected struct variant EventAction::SetAi with 4 elements"},
        {"level_up array of one", "v = [\"level_up\", \"hero\"]", at5,
         "invalid length 1, expected struct variant EventAction::LevelUp with 2 elements"},
        {"set_terrain array without terrain", "v = [\"set_terrain\", [1, 2]]", at5,
         "invalid length 1, expected struct variant EventAction::SetTerrain with 3 elements"},
        {"halve array of one", "v = [\"halve\", \"enemy\"]", at5,
         "invalid length 1, expected struct variant EventAction::Halve with 2 elements"},
        // `when` and `unless` come before `actions`, even when empty.
        {"when array without unless", "v = [\"when\", [], [[\"victory\"]]]", at5,
         "invalid length 2, expected struct variant EventAction::When with 3 elements"},
        {"set_flag too long", "v = [\"set_flag\", \"f\", 1, 2]", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"give_item too long", "v = [\"give_item\", \"a\", \"b\"]", at5,
         "invalid length 2, expected 1 element in sequence"},
        // Field values.
        {"level_up amount -1", "v = {type = \"level_up\", target = \"a\", amount = -1}", at5,
         "invalid value: integer `-1`, expected u32"},
        {"level_up amount 2^32", "v = {type = \"level_up\", target = \"a\", amount = 4294967296}", at5,
         "invalid value: integer `4294967296`, expected u32"},
        {"set_stage float", "v = {type = \"set_stage\", stage = 1.0}", at5,
         "invalid type: floating point `1.0`, expected u32"},
        {"give_gold 1.5", "v = {type = \"give_gold\", amount = 1.5}", at5,
         "invalid type: floating point `1.5`, expected i64"},
        {"give_gold beyond i64", "v = {type = \"give_gold\", amount = 9223372036854775808}", at5,
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"set_flag value as text", "v = {type = \"set_flag\", flag = \"f\", value = \"3\"}", at5,
         "invalid type: string \"3\", expected i64"},
        {"scene not a string", "v = {type = \"drama\", scene = true}", at5,
         "invalid type: boolean `true`, expected a string"},
        {"image not a string", "v = {type = \"set_terrain\", pos = [1, 1], terrain = \"t\", image = 1}", at5,
         "invalid type: integer `1`, expected a string"},
        {"pos of one", "v = {type = \"set_terrain\", pos = [3], terrain = \"t\"}", at5,
         "invalid length 1, expected an array of length 2"},
        {"pos of three", "v = {type = \"set_terrain\", pos = [1, 2, 3], terrain = \"t\"}", at5,
         "invalid length 3, expected 2 elements in sequence"},
        {"pos as a table", "v = {type = \"set_terrain\", pos = {x = 1, y = 2}, terrain = \"t\"}", at5,
         "invalid type: map, expected an array of length 2"},
        {"ai_pos of three", "v = {type = \"set_ai\", target = \"a\", ai = \"guard\", ai_pos = [1, 2, 3]}",
         at5, "invalid length 3, expected 2 elements in sequence"},
        {"ai in another case", "v = {type = \"set_ai\", target = \"a\", ai = \"Guard\"}", at5,
         "unknown variant `Guard`, " + ai_modes},
        {"halve stat troops", "v = {type = \"halve\", side = \"enemy\", stat = \"troops\"}", at5,
         "unknown variant `troops`, expected `morale` or `hp`"},
        {"halve side with an empty array", "v = {type = \"halve\", side = {enemy = []}, stat = \"hp\"}", at5,
         "invalid type: sequence, expected unit"},
        {"halve stat as an integer", "v = {type = \"halve\", side = \"enemy\", stat = 1}", at5,
         "invalid type: integer `1`, expected string or map"},
        {"actions as a string", "v = {type = \"when\", actions = \"victory\"}", at5,
         "invalid type: string \"victory\", expected a sequence"},
        {"when as a table", "v = {type = \"when\", when = {flag = \"a\"}, actions = []}", at5,
         "invalid type: map, expected a sequence"},
        // Flag tests inside `when`.
        {"unknown comparison", "v = {type = \"when\", when = [{flag = \"a\", cmp = \"=<\"}], actions = []}",
         at5, "unknown comparison `=<`, expected one of ==, !=, <, <=, >, >="},
        {"comparison as an integer", "v = {type = \"when\", when = [[\"a\", 0]], actions = []}", at5,
         "invalid type: integer `0`, expected a string"},
        {"flag misspelt", "v = {type = \"when\", unless = [{flags = \"a\"}], actions = []}", at5,
         "missing field `flag`"},
        {"flag test empty", "v = {type = \"when\", when = [[]], actions = []}", at5,
         "invalid length 0, expected struct FlagCond with 3 elements"},
        {"flag test too long", "v = {type = \"when\", when = [[\"a\", \"==\", 1, 2]], actions = []}", at5,
         "invalid length 4, expected 3 elements in sequence"},
        {"flag test as a string", "v = {type = \"when\", when = [\"met\"], actions = []}", at5,
         "invalid type: string \"met\", expected struct FlagCond"},
        {"flag value as text", "v = {type = \"when\", when = [{flag = \"a\", value = \"3\"}], actions = []}",
         at5, "invalid type: string \"3\", expected i64"},
        // Nested actions: the whole action is refused, at the outermost one.
        {"nested bare string", "v = {type = \"when\", actions = [\"victory\"]}", at5,
         "invalid type: string \"victory\", expected internally tagged enum EventAction"},
        {"nested tag beyond i64", "v = {type = \"when\", actions = [[9223372036854775808]]}", at5,
         "invalid value: integer `9223372036854775808`, expected variant index 0 <= i < 15"},
        {"innermost error",
         "v = [\"when\", [], [], [[\"when\", [], [], [{type = \"level_up\", target = \"a\", amount = -1}]]]]",
         at5, "invalid value: integer `-1`, expected u32"},
        // The first bad key in byte order wins: `actions` before `when`.
        {"keys in byte order", "v = {type = \"when\", when = 1, actions = 2}", at5,
         "invalid type: integer `2`, expected a sequence"},
    };
    for (const auto& c : cases)
        expect_error<Box<EventAction>>(c);

    expect_error<Box<Actions>>(
        {"in a list", "v = [\n  [\"victory\"],\n  {type = \"when\", actions = [{type = \"Defeat\"}]},\n]",
         "TOML parse error at line 3, column 3", "unknown variant `Defeat`, " + fifteen});
}

// `depth` nested `when` actions around a victory, as one event's action list.
std::string nested_whens(int depth) {
    // The header opens the outermost `when` as a `[[v]]` table, so `depth` must be at least 1.
    // Line breaks fall inside arrays, where TOML allows them, and not between the keys of an
    // inline table.
    std::string s = "[[v]]\ntype = \"when\"\nactions = [\n";
    // Starts at 1 because the header already counts as one level: depth 3 adds two inline `when`
    // tables here.
    for (int i = 1; i < depth; ++i)
        s += std::string(i, ' ') + "{type = \"when\", actions = [\n";
    s += std::string(depth, ' ') + "[\"victory\"],\n";
    // Closes the inline tables from the innermost outwards, one for each that was opened.
    for (int i = depth - 1; i >= 1; --i)
        s += std::string(i, ' ') + "]},\n";
    // Ends the outermost `actions` array, which needs no brace because its table came from a
    // header.
    s += "]\n";
    return s;
}

// Tests the limit from both sides with TOML text, then with a value tree built by hand. The
// expected messages spell out 32, so they have to change together with `kMaxWhenDepth`.
TEST(EventAction, NestingIsBounded) {
    // At the limit the actions read, down to the innermost one.
    Actions at_limit = expect_read<Box<Actions>>(nested_whens(kMaxWhenDepth)).v;
    ASSERT_EQ(at_limit.size(), 1u);
    // Points into `at_limit`, which has to stay alive and unchanged during the walk.
    const EventAction* a = &at_limit[0];
    int depth = 0;
    // `get_if` gives null for the first action that is not a `when`, which ends the loop at the
    // victory.
    while (const auto* w = std::get_if<A::When>(&a->value)) {
        // Has to stop the test on failure, as the next line takes the first element.
        ASSERT_EQ(w->actions.size(), 1u);
        a = &w->actions[0];
        ++depth;
    }
    // The victory itself is not counted, so a depth equal to the limit is still accepted.
    EXPECT_EQ(depth, kMaxWhenDepth);
    EXPECT_EQ(*a, A{A::Victory{}});

    // One more level is refused at the outermost action, and the next read starts afresh.
    expect_error<Box<Actions>>({"beyond the limit", nested_whens(kMaxWhenDepth + 1),
                                "TOML parse error at line 1, column 1",
                                "`when` actions nested deeper than 32 levels"});
    // Reads at exactly the limit again, so a single level left counted by the refused read would
    // make this fail.
    expect_read<Box<Actions>>(nested_whens(kMaxWhenDepth));

    // A value tree deeper than any TOML text may be (the TOML reader stops at 128 levels) is refused all
    // the same, without running the stack out.
    // Values refer to what they hold, so every array stays in `store` until the read is done.
    std::deque<std::vector<toml::Value>> store;
    // A deque does not move its elements when it grows at the end, so values made earlier keep
    // referring to valid arrays. A `std::vector` could move them as it grows.
    auto array = [&](std::vector<toml::Value> items) {
        return toml::Value::array(store.emplace_back(std::move(items)), {});
    };
    // The innermost action, `["victory"]` in array form.
    toml::Value v = array({toml::Value::string("victory", {})});
    // Each round wraps the action in a list and that list in a new `when`, adding two array
    // levels. After 1000 rounds there are 1000 nested `when` actions and 2001 array levels,
    // counting the innermost.
    for (int i = 0; i < 1000; ++i) {
        toml::Value actions = array({v});
        v = array({toml::Value::string("when", {}), array({}), array({}), actions});
    }
    // Reads the value tree directly, without the TOML parser, so only the limit on `when` can stop
    // the recursion.
    auto r = read::read<EventAction>(v);
    // `error()` may only be used when there is no value, so the test stops here if the read
    // succeeds.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "`when` actions nested deeper than 32 levels");
}

// The order of each variant's array form, as the file format gives it.
TEST(EventAction, FieldOrderOfTheArrayForm) {
    using Keys = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
    // Reordering fields changes what existing array forms mean, at times without an error: with
    // `when` and `unless` swapped, both would still read as lists of flag tests, but each test
    // would land in the wrong list.
    const Keys part = {
        {"drama", {"scene"}},
        {"spawn", {"group"}},
        {"set_ai", {"target", "ai", "ai_target", "ai_pos"}},
        {"retreat", {"target"}},
        {"level_up", {"target", "amount"}},
        {"give_item", {"item"}},
        {"give_gold", {"amount"}},
        {"set_flag", {"flag", "value"}},
        {"set_stage", {"stage"}},
        {"set_terrain", {"pos", "terrain", "image"}},
        {"set_objective", {"text"}},
        {"halve", {"side", "stat"}},
        {"when", {"when", "unless", "actions"}},
        {"victory", {}},
        {"defeat", {}},
    };
    // Compares variant names and keys in order, so a renamed, added or moved field fails here.
    EXPECT_EQ(read::testing::variant_keys<EventAction>(), part);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::variant
