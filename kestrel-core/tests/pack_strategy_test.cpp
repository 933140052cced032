/*
 * Tests how strategy files are read from TOML into StrategyDef values, how wrong ones are
 * rejected, and how values are written back as text. Most cases start from one small valid entry:
 * strategy() builds its text with some lines changed or dropped, and base_strategy() holds the
 * value that the unchanged text reads as. Tables pair such a text with an expected value, error or
 * output, and shared helpers run the rows. The text and the value of the base entry must be edited
 * together, since the reading cases take their input from one and their expectation from the
 * other.
 */
#include "kestrel/pack/strategy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pack_file_cases.hpp"
#include "read_cases.hpp"

namespace kestrel::pack {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::pack::testing;
using variant::Effect;
using variant::RangeSpec;

// Leaves out hanja, element, fx and desc, so a case that reads it also checks what those fields
// hold when their keys are missing. One key per line lets a case drop or replace a single key.
constexpr std::string_view kBase = R"(id = "scorch"
name = "Scorch"
kind = "attack"
mp = 6
range = "range8"
area = "single"
target = "enemy"
effects = [{ type = "damage", power = 30 }]
)";

// One strategy entry whose `changed` lines come first, on line 2 onward; the required keys fill lines 2-9.
std::string strategy(std::string_view changed, std::initializer_list<std::string_view> drop = {}) {
    return entry_doc("[[strategy]]", kBase, changed, drop);
}

// The value that kBase reads as. hanja, fx and desc stay empty and element stays absent, because
// kBase does not name them.
StrategyDef base_strategy() {
    StrategyDef s;
    s.id = "scorch";
    s.name = "Scorch";
    s.kind = StrategyKind::Attack;
    s.mp = 6;
    s.range = RangeSpec{RangeSpec::Shape{"range8"}};
    s.area = Area::Single;
    s.target = TargetSide::Enemy;
    s.effects = {Effect{Effect::Damage{30}}};
    return s;
}

// The 12 fields in array form and one more; `strategy = [[` puts the strategy array at column 12.
constexpr std::string_view kArrayElements[] = {
    R"("scorch")",
    R"("Scorch")",
    R"("火計")",
    R"("attack")",
    "6",
    R"("range8")",
    R"("single")",
    R"("enemy")",
    R"("fire")",
    R"([{ type = "damage", power = 30 }])",
    R"("fire_small")",
    R"("Sets the enemy ablaze.")",
    R"("ignored")",
};

// Builds a document whose one strategy is the first n of the 13 elements above, given by position
// instead of by key. Ten is the shortest form that reads: effects is the tenth field and required,
// while fx and desc after it may be left off.
std::string strategy_array(std::size_t n) {
    return array_form("strategy", kArrayElements, n);
}

// For documents that must read without error; documents that must fail go through
// expect_file_error instead.
StrategiesFile read(std::string_view toml) {
    return expect_file<StrategiesFile>(toml);
}

// The three entries spell the same things in different ways: effects inline or as sub-tables,
// range as a name or as a list of offsets, kind as a string or as a one-key table. A
// [[strategy.effects]] header adds to the latest [[strategy]] before it, here rally.
TEST(StrategiesFile, ReadsARealisticFile) {
    auto file = read(R"(
[[strategy]]
id = "scorch"
name = "화계"
hanja = "火計"
kind = "attack"
mp = 6
range = "range8"
area = "single"
target = "enemy"
element = "fire"
effects = [{ type = "damage", power = 30 }]
fx = "fire_small"
desc = "Sets the enemy ablaze."

[[strategy]]
id = "rally"
name = "고무"
kind = "support"
mp = 10
range = [[0, 0], [0, -1], [1, 0], [0, 1], [-1, 0]]
area = "all_in_range"
target = "ally"
fx = "cheer"

[[strategy.effects]]
type = "heal"
power = 20

[[strategy.effects]]
type = "morale"
amount = 10

[[strategy]]
id = "confuse"
name = "혼란"
kind = { attack = {} }
mp = 8
range = "range12"
area = "cross"
target = "enemy"
effects = [{ type = "status", status = "confused", turns = 2 }, { type = "morale", amount = -5 }]
)");
    // ASSERT rather than EXPECT, so that the test stops here instead of indexing past the end of a
    // shorter list.
    ASSERT_EQ(file.strategy.size(), 3u);

    const StrategyDef& scorch = file.strategy[0];
    EXPECT_EQ(scorch.id, "scorch");
    EXPECT_EQ(scorch.name, "화계");
    EXPECT_EQ(scorch.hanja, "火計");
    EXPECT_EQ(scorch.kind, StrategyKind::Attack);
    EXPECT_EQ(scorch.mp, 6);
    // A range given as text is kept as a Shape holding that text, and a list of pairs as Offsets.
    // The name is not checked while reading, as the unknown range text in ValuesReadAsWritten
    // shows.
    EXPECT_EQ(scorch.range, (RangeSpec{RangeSpec::Shape{"range8"}}));
    EXPECT_EQ(scorch.area, Area::Single);
    EXPECT_EQ(scorch.target, TargetSide::Enemy);
    EXPECT_EQ(scorch.element, "fire");
    EXPECT_EQ(scorch.effects, (std::vector<Effect>{Effect{Effect::Damage{30}}}));
    EXPECT_EQ(scorch.fx, "fire_small");
    EXPECT_EQ(scorch.desc, "Sets the enemy ablaze.");

    const StrategyDef& rally = file.strategy[1];
    EXPECT_EQ(rally.kind, StrategyKind::Support);
    EXPECT_EQ(rally.range, (RangeSpec{RangeSpec::Offsets{{{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}}}}));
    EXPECT_EQ(rally.area, Area::AllInRange);
    EXPECT_EQ(rally.target, TargetSide::Ally);
    // element is optional, so a missing key leaves it without a value. hanja and desc, checked
    // below, fall back to an empty string instead.
    EXPECT_FALSE(rally.element);
    // The two effect sub-tables become two elements of one list, in file order.
    EXPECT_EQ(rally.effects, (std::vector<Effect>{Effect{Effect::Heal{20}}, Effect{Effect::Morale{10}}}));
    EXPECT_EQ(rally.fx, "cheer");
    EXPECT_EQ(rally.hanja, "");
    EXPECT_EQ(rally.desc, "");

    const StrategyDef& confuse = file.strategy[2];
    // The entry writes `{ attack = {} }`, which gives the same value as the plain string "attack".
    EXPECT_EQ(confuse.kind, StrategyKind::Attack);
    EXPECT_EQ(confuse.area, Area::Cross);
    EXPECT_EQ(confuse.effects, (std::vector<Effect>{Effect{Effect::Status{variant::StatusKind::Confused, 2}},
                                                    Effect{Effect::Morale{-5}}}));
}

// The strategy key itself may be missing: an empty document and one with only a comment read as an
// empty list, just like an explicit empty array.
TEST(StrategiesFile, EmptyFilesDeclareNoStrategies) {
    EXPECT_TRUE(read("").strategy.empty());
    EXPECT_TRUE(read("# none\n").strategy.empty());
    EXPECT_TRUE(read("strategy = []\n").strategy.empty());
}

TEST(StrategiesFile, ValuesReadAsWritten) {
    // The rows count on each call of def starting from the unchanged base. The unknown-key row,
    // for example, passes an edit that does nothing and expects the base itself, although earlier
    // rows changed mp, range and kind.
    auto def = changed_from(base_strategy());
    // What the ten-element array reads as. It differs from the base in hanja and element, which
    // sit at the third and ninth place and cannot be skipped in a form without key names.
    StrategyDef first10 = base_strategy();
    first10.hanja = "火計";
    first10.element = "fire";
    // Adds the eleventh and twelfth fields. The thirteen-element row expects this same value,
    // because the surplus element is ignored.
    StrategyDef full = first10;
    full.fx = "fire_small";
    full.desc = "Sets the enemy ablaze.";

    // These rows pin down how little is judged while reading: a negative mp, an unknown shape name
    // and the class "x" are taken as they stand. Unknown keys inside an entry are skipped whatever
    // their value, whereas an unknown key at the root of the file is an error.
    const EntryCase<StrategyDef> cases[] = {
        {"only the required keys", strategy(""), base_strategy()},
        {"empty effects", strategy("effects = []"), def([](StrategyDef& s) { s.effects.clear(); })},
        {"mp -1", strategy("mp = -1"), def([](StrategyDef& s) { s.mp = -1; })},
        {"mp 0", strategy("mp = 0"), def([](StrategyDef& s) { s.mp = 0; })},
        {"range of offsets", strategy("range = [[0, -1], [1, 0]]"), def([](StrategyDef& s) {
             // The alternative is picked by the form of the value, not by its content, so the
             // empty list in the next row is still Offsets and not a missing range.
             s.range = RangeSpec{RangeSpec::Offsets{{{0, -1}, {1, 0}}}};
         })},
        {"range of no offsets", strategy("range = []"),
         def([](StrategyDef& s) { s.range = RangeSpec{RangeSpec::Offsets{}}; })},
        {"unknown range text", strategy("range = \"everywhere\""),
         def([](StrategyDef& s) { s.range = RangeSpec{RangeSpec::Shape{"everywhere"}}; })},
        {"heal kind as a one-key table", strategy("kind = { heal = {} }\ntarget = { ally = [] }"),
         def([](StrategyDef& s) {
             // A table with the name as its one key stands for the enumeration value. Both `{}`
             // and `[]` count as its empty content, so this row uses one for kind and the other
             // for target.
             s.kind = StrategyKind::Heal;
             s.target = TargetSide::Ally;
         })},
        {"unknown key skipped", strategy("cost = 99\nmeta = { a = [1] }"), def([](StrategyDef&) {})},
        {"empty element is present", strategy("element = \"\""), def([](StrategyDef& s) { s.element = ""; })},
        {"effect fields in array form", strategy("effects = [[\"heal\", 5], [\"promote\"]]"),
         def([](StrategyDef& s) {
             // In array form the tag comes first and the fields follow, so `["heal", 5]` is
             // Heal{5}. Promote has no fields and is its tag alone.
             s.effects = {Effect{Effect::Heal{5}}, Effect{Effect::Promote{}}};
         })},
        {"change_class effect read as written",
         strategy("effects = [{ type = \"change_class\", to = \"x\" }]"),
         def([](StrategyDef& s) { s.effects = {Effect{Effect::ChangeClass{"x"}}}; })},
        {"array form of ten", strategy_array(10), first10},
        {"array form of twelve", strategy_array(12), full},
        {"array form of thirteen ignores the last", strategy_array(13), full},
    };
    expect_entries(cases, &StrategiesFile::strategy);
}

TEST(StrategiesFile, KeepsFileOrderAndRepeats) {
    // Ids z, a, z in that order show that entries are neither sorted nor merged by id. The last
    // one sets mp to 1, which tells it from the first z with the base value 6.
    auto file = read(strategy("id = \"z\"") + strategy("id = \"a\"") + strategy("id = \"z\"\nmp = 1"));
    ASSERT_EQ(file.strategy.size(), 3u);
    EXPECT_EQ(file.strategy[0].id, "z");
    EXPECT_EQ(file.strategy[1].id, "a");
    EXPECT_EQ(file.strategy[2].id, "z");
    EXPECT_EQ(file.strategy[2].mp, 1);
}

TEST(StrategiesFile, Errors) {
    // Positions point at the offending value, or at the entry's start when a key is missing. The
    // length in an array-form message is the zero-based index of the first missing required field,
    // not the array's length. With two elements, hanja at index 2 falls back to its default and
    // kind at index 3 fails, giving 3; with eight or nine, effects at index 9 fails, giving 9.
    const FileErrorCase cases[] = {
        // the file
        {"strategies instead of strategy", "strategies = []\n", "TOML parse error at line 1, column 1",
         "unknown field `strategies`, expected `strategy`"},
        {"strategy a single table", "[strategy]\n" + std::string(kBase),
         "TOML parse error at line 1, column 1", "invalid type: map, expected a sequence"},
        {"strategy element a boolean", "strategy = [true]\n", "TOML parse error at line 1, column 13",
         "invalid type: boolean `true`, expected struct StrategyDef"},
        {"strategy element a date-time", "strategy = [07:32:00]\n", "TOML parse error at line 1, column 13",
         "missing field `id`"},
        // required keys, in declaration order
        {"no range and no effects", strategy("", {"range", "effects"}),
         "TOML parse error at line 1, column 1", "missing field `range`"},
        {"no kind", strategy("", {"kind"}), "TOML parse error at line 1, column 1", "missing field `kind`"},
        {"no target", strategy("", {"target"}), "TOML parse error at line 1, column 1",
         "missing field `target`"},
        {"no effects", strategy("", {"effects"}), "TOML parse error at line 1, column 1",
         "missing field `effects`"},
        // enumerations
        {"kind capitalised", strategy("kind = \"Attack\""), "TOML parse error at line 2, column 8",
         "unknown variant `Attack`, expected one of `attack`, `heal`, `support`"},
        {"area unknown", strategy("area = \"all\""), "TOML parse error at line 2, column 8",
         "unknown variant `all`, expected one of `single`, `cross`, `all_in_range`"},
        {"target enemies", strategy("target = \"enemies\""), "TOML parse error at line 2, column 10",
         "unknown variant `enemies`, expected `enemy` or `ally`"},
        {"kind a number", strategy("kind = 1"), "TOML parse error at line 2, column 8",
         "wanted string or table"},
        // numbers and texts
        {"mp beyond i32", strategy("mp = 2147483648"), "TOML parse error at line 2, column 6",
         "invalid value: integer `2147483648`, expected i32"},
        {"mp a string", strategy("mp = \"6\""), "TOML parse error at line 2, column 6",
         "invalid type: string \"6\", expected i32"},
        {"mp a float", strategy("mp = 6.0"), "TOML parse error at line 2, column 6",
         "invalid type: floating point `6.0`, expected i32"},
        {"name a number", strategy("name = 3"), "TOML parse error at line 2, column 8",
         "invalid type: integer `3`, expected a string"},
        {"element a table", strategy("element = { fire = true }"), "TOML parse error at line 2, column 11",
         "invalid type: map, expected a string"},
        // range and effects
        {"range of three-element offsets", strategy("range = [[0, 1, 2]]"),
         "TOML parse error at line 2, column 9", "data did not match any variant of untagged enum RangeSpec"},
        {"range a number", strategy("range = 8"), "TOML parse error at line 2, column 9",
         "data did not match any variant of untagged enum RangeSpec"},
        {"effects a single table", strategy("effects = { type = \"damage\", power = 1 }"),
         "TOML parse error at line 2, column 11", "invalid type: map, expected a sequence"},
        {"effect without tag", strategy("effects = [{ power = 1 }]"), "TOML parse error at line 2, column 12",
         "missing field `type`"},
        {"effect without its field", strategy("effects = [{ type = \"damage\" }]"),
         "TOML parse error at line 2, column 12", "missing field `power`"},
        {"effect tag names no variant", strategy("effects = [{ type = \"burn\" }]"),
         "TOML parse error at line 2, column 21",
         "unknown variant `burn`, expected one of `damage`, `heal`, `morale`, `status`, `promote`, "
         "`change_class`"},
        {"effect an integer", strategy("effects = [5]"), "TOML parse error at line 2, column 12",
         "invalid type: integer `5`, expected internally tagged enum Effect"},
        // array form
        {"array form of two", strategy_array(2), "TOML parse error at line 1, column 13",
         "invalid length 3, expected struct StrategyDef with 12 elements"},
        {"array form of eight", strategy_array(8), "TOML parse error at line 1, column 13",
         "invalid length 9, expected struct StrategyDef with 12 elements"},
        {"array form of nine", strategy_array(9), "TOML parse error at line 1, column 13",
         "invalid length 9, expected struct StrategyDef with 12 elements"},
        {"key twice", strategy("mp = 1\nmp = 2"), "TOML parse error at line 3, column 1", "duplicate key"},
    };
    for (const auto& c : cases)
        expect_file_error<StrategiesFile>(c);
}

// Sets all twelve fields and holds one effect of each of the six kinds, so that a key or kind lost
// in writing shows up in the comparison. When a field or an effect kind is added, extend this
// value and the text expected below.
StrategyDef every_effect() {
    StrategyDef s = base_strategy();
    s.hanja = "火計";
    s.kind = StrategyKind::Support;
    s.mp = -1;
    s.range = RangeSpec{RangeSpec::Offsets{{{0, 0}}}};
    s.area = Area::AllInRange;
    s.target = TargetSide::Ally;
    s.element = "fire";
    s.effects = {Effect{Effect::Damage{30}},  Effect{Effect::Heal{-2}},
                 Effect{Effect::Morale{-15}}, Effect{Effect::Status{variant::StatusKind::Confused, 255}},
                 Effect{Effect::Promote{}},   Effect{Effect::ChangeClass{"기병"}}};
    s.fx = "fire_small";
    s.desc = "Sets \"them\" ablaze.";
    return s;
}

TEST(StrategiesFile, WritesOneEntryWithEveryKeyAndEffect) {
    // Keys follow the field order except for effects. After a [[strategy.effects]] header, TOML
    // would count an fx line as part of that effect, so fx and desc have to be written first.
    // Quotation marks are escaped, while text beyond ASCII is written as it is.
    EXPECT_EQ(expect_round_trip(StrategiesFile{{every_effect()}}), R"([[strategy]]
id = "scorch"
name = "Scorch"
hanja = "火計"
kind = "support"
mp = -1
range = [[0, 0]]
area = "all_in_range"
target = "ally"
element = "fire"
fx = "fire_small"
desc = "Sets \"them\" ablaze."

[[strategy.effects]]
type = "damage"
power = 30

[[strategy.effects]]
type = "heal"
power = -2

[[strategy.effects]]
type = "morale"
amount = -15

[[strategy.effects]]
type = "status"
status = "confused"
turns = 255

[[strategy.effects]]
type = "promote"

[[strategy.effects]]
type = "change_class"
to = "기병"
)");
}

TEST(StrategiesFile, WritingEdgeCases) {
    auto def = changed_from(base_strategy());
    // Empty hanja, fx and desc are still written, but an absent element is left out. An empty
    // effects list has no sub-table to show it, so it appears as `effects = []` in its own place
    // before fx; with one effect it moves behind desc as a sub-table. A file without strategies is
    // written as an empty array for the same reason.
    const WriteCase<StrategiesFile> cases[] = {
        {"no strategies", {}, "strategy = []\n"},
        {"no effects, no element",
         {{def([](StrategyDef& s) { s.effects.clear(); })}},
         "[[strategy]]\nid = \"scorch\"\nname = \"Scorch\"\nhanja = \"\"\nkind = \"attack\"\nmp = 6\n"
         "range = \"range8\"\narea = \"single\"\ntarget = \"enemy\"\neffects = []\nfx = \"\"\ndesc = \"\"\n"},
        {"a promote effect alone",
         {{def([](StrategyDef& s) { s.effects = {Effect{Effect::Promote{}}}; })}},
         "[[strategy]]\nid = \"scorch\"\nname = \"Scorch\"\nhanja = \"\"\nkind = \"attack\"\nmp = 6\n"
         "range = \"range8\"\narea = \"single\"\ntarget = \"enemy\"\nfx = \"\"\ndesc = \"\"\n\n"
         "[[strategy.effects]]\ntype = \"promote\"\n"},
    };
    expect_written(cases);
}

// The order of the array form, as the file format gives it.
TEST(StrategiesFile, FieldOrderOfTheArrayForm) {
    // The array form carries no key names, so the order of the fields is part of the file format.
    // Swapping two neighbouring text fields such as id and name would still read without error but
    // change what such files mean. A new field also needs its place in kArrayElements.
    read::testing::expect_orders({
        {"StrategyDef",
         read::testing::record_keys<StrategyDef>(),
         {"id", "name", "hanja", "kind", "mp", "range", "area", "target", "element", "effects", "fx",
          "desc"}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::pack
