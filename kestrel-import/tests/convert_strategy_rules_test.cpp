/*
 * Checks the conversion that lays the original's 36-row strategy tables over a chain of strategy
 * records, and the list of strategies a class learns from them. The table-driven tests start from
 * plain_tables(), change a few cells, pass a chain through convert_strategy_rules and compare the
 * outcome with the expected records and notes, or with an error text. Records come from
 * strategy(), whose default range and MP agree with the plain tables, so below number 30 those two
 * give no note unless a case changes them. original_learn_list is called directly on hand-made
 * rows of learn levels.
 */
#include "kestrel/import/convert/strategy_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/import/convert/converted.hpp"
#include "support/rules_records.hpp"

namespace kestrel::import::convert {

using pack::Area;

namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::Area;
using kestrel::pack::Learn;
using kestrel::pack::StrategyDef;
using variant::Effect;
using variant::RangeSpec;
using Notes = std::vector<std::string>;

Effect damage(std::int32_t p) {
    return {Effect::Damage{p}};
}
Effect heal(std::int32_t p) {
    return {Effect::Heal{p}};
}
Effect morale(std::int32_t a) {
    return {Effect::Morale{a}};
}
RangeSpec shape(std::string name) {
    return {RangeSpec::Shape{std::move(name)}};
}

// Every reach code 0, every MP cost 0, nothing learned.
StrategyRuleTables plain_tables() {
    // The converter accepts only 36 strategies by 19 classes, so these sizes are the valid
    // baseline that the failure cases break one at a time. A learn level of 255 means that the
    // class never learns the strategy.
    StrategyRuleTables t;
    t.reach.assign(36, 0);
    t.mp.assign(36, 0);
    t.learn_levels.assign(36, exe::Bytes(19, 255));
    return t;
}

// Builds both the input and the expected records, so fields that a case does not name are equal on
// both sides and a mismatch comes from the conversion.
StrategyDef strategy(std::string id, std::vector<Effect> effects, Area area = Area::Single,
                     RangeSpec range = shape("range8"), std::int32_t mp = 0) {
    StrategyDef s;
    s.id = std::move(id);
    s.name = std::string("n");
    s.effects = std::move(effects);
    s.area = area;
    s.range = std::move(range);
    s.mp = mp;
    return s;
}

// Which effects are rewritten depends on the strategy's number and, for morale, on the sign. Notes
// are expected only for values that really differ, so an amount already equal to the original's,
// such as heal 1800 at number 35, gives none.
TEST(ConvertStrategyRules, PutsTheOriginalsValuesIntoTheStrategyOfEachNumber) {
    struct Case {
        std::string name;
        StrategyDef chain;
        std::size_t number;  // whose reach and MP the case sets
        std::uint8_t reach, mp;
        StrategyDef converted;
        // Compared in order: area, then the effects in the record's order, then MP, then range, as
        // the great_cheer case shows with all of them.
        Notes notes;
    };
    // Damage below number 15 takes an amount from the reach code and adds 100 for each full group
    // of five before it. Code 1 at number 14 gives 600 + 200 = 800, and code 2 at number 0 gives
    // 1000 with nothing added. Number 31 has reach code 3 but still gets range12, while its MP of
    // 40 does come from the table.
    const Case cases[] = {
        {"every damage effect of a fire strategy follows the reach code",
         strategy("scorch", {damage(200), damage(50)}, Area::Single, shape("range12"), 6),
         0,
         2,
         9,
         strategy("scorch", {damage(1000), damage(1000)}, Area::Single, shape("range20"), 9),
         {"scorch: damage 200 -> damage 1000", "scorch: damage 50 -> damage 1000", "scorch: mp 6 -> 9",
          "scorch: range range12 -> range20"}},
        {"the second and third groups of five deal 100 and 200 more",
         strategy("great_landslide", {damage(1)}),
         14,
         1,
         0,
         strategy("great_landslide", {damage(800)}, Area::Single, shape("range12")),
         {"great_landslide: damage 1 -> damage 800", "great_landslide: range range8 -> range12"}},
        {"range, area and amounts of the last six follow their number, not their reach code",
         strategy("great_cheer", {heal(5), morale(5)}, Area::Cross, shape("range8"), 30),
         31,
         3,
         40,
         strategy("great_cheer", {heal(1200), morale(40)}, Area::AllInRange, shape("range12"), 40),
         {"great_cheer: area Cross -> all_in_range", "great_cheer: heal 5 -> heal 1200",
          "great_cheer: morale +5 -> morale +40", "great_cheer: mp 30 -> 40",
          "great_cheer: range range8 -> range12"}},
        {"a reach code above 3 is ignored from number 30 on",
         strategy("great_relief", {heal(1800)}),
         35,
         7,
         0,
         strategy("great_relief", {heal(1800)}, Area::AllInRange, shape("range20")),
         {"great_relief: area Single -> all_in_range", "great_relief: range range8 -> range20"}},
        {"a morale loss follows the reach code",
         strategy("harass", {morale(-15)}),
         18,
         1,
         0,
         strategy("harass", {morale(-30)}, Area::Single, shape("range12")),
         {"harass: morale -15 -> morale -30", "harass: range range8 -> range12"}},
        {"heal up to number 20 and damage from 15 on stay, and so does morale 0",
         strategy("provoke", {heal(70), damage(70), morale(0)}),
         19,
         0,
         0,
         strategy("provoke", {heal(70), damage(70), morale(0)}),
         {}},
        {"a morale gain below number 21 and a loss above 20 stay",
         strategy("aid", {morale(-10)}),
         24,
         0,
         0,
         strategy("aid", {morale(-10)}),
         {}},
        {"other effects are shown in their diagnostic text and kept",
         strategy("disguise",
                  {{Effect::Status{variant::StatusKind::Confused, 2}}, {Effect::ChangeClass{"x"}}}),
         17,
         0,
         0,
         strategy("disguise",
                  {{Effect::Status{variant::StatusKind::Confused, 2}}, {Effect::ChangeClass{"x"}}}),
         {}},
        {"a range of offsets is shown as its list",
         strategy("whirlpool", {}, Area::Single, RangeSpec{RangeSpec::Offsets{{{1, 0}, {0, -2}}}}),
         5,
         0,
         0,
         strategy("whirlpool", {}),
         {"whirlpool: range [(1, 0), (0, -2)] -> range8"}},
        {"a strategy the original does not have is copied",
         strategy("meteor", {damage(3)}, Area::Cross),
         0,
         3,
         99,
         strategy("meteor", {damage(3)}, Area::Cross),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrategyRuleTables tables = plain_tables();
        tables.reach[c.number] = c.reach;
        tables.mp[c.number] = c.mp;
        // The leading record has an id without a table row, so it must come through unchanged and
        // without a note. Its place before the tested record also shows that the chain's order is
        // kept.
        const std::vector<StrategyDef> chain = {strategy("first", {damage(1)}), c.chain};
        auto result = convert_strategy_rules(tables, chain);
        // A failed result has no records to read below. The assertion leaves the whole test, so
        // later cases do not run after such a failure.
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->records, (std::vector<StrategyDef>{chain[0], c.converted}));
        EXPECT_EQ(result->notes, c.notes);
    }
}

TEST(ConvertStrategyRules, FailsOnTablesItCannotUse) {
    const std::string shape_error = "the strategy tables do not have 36 strategies × 19 classes";
    struct Case {
        std::string name;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert to it.
        void (*change)(StrategyRuleTables&);
        std::string error;
    };
    // The first four cases each spoil one dimension and share one message. The last shows that
    // reach code 7 is an error at number 0, although the test above accepts it at number 35, where
    // the code is not used.
    const Case cases[] = {
        {"35 learn-level rows", [](StrategyRuleTables& t) { t.learn_levels.pop_back(); }, shape_error},
        {"a learn-level row of 18 classes", [](StrategyRuleTables& t) { t.learn_levels[7].pop_back(); },
         shape_error},
        {"37 reach codes", [](StrategyRuleTables& t) { t.reach.push_back(0); }, shape_error},
        {"35 MP costs", [](StrategyRuleTables& t) { t.mp.pop_back(); }, shape_error},
        {"a reach code above 3 below number 30", [](StrategyRuleTables& t) { t.reach[0] = 7; },
         "the original's reach code 7 of strategy 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrategyRuleTables tables = plain_tables();
        c.change(tables);
        const std::vector<StrategyDef> chain = {strategy("scorch", {damage(1)})};
        // A result that holds records compares unequal to an unexpected value, so a conversion
        // that wrongly succeeds fails here too.
        EXPECT_EQ(convert_strategy_rules(tables, chain), std::unexpected(c.error));
    }
}

TEST(OriginalLearnList, ByLevelThenNumberAmongTheChainsStrategies) {
    exe::Bytes never(19, 255);
    // The first index is the strategy's number and the second the class, so the calls below for
    // class 4 read one column across the rows.
    std::vector<exe::Bytes> rows(36, never);
    rows[3][4] = 5;   // great_scorch
    rows[1][4] = 5;   // fire_dragon: the same level, a lower number
    rows[0][4] = 9;   // scorch
    rows[2][4] = 1;   // hellfire, which the chain lacks
    rows[20][5] = 1;  // another class's
    // Without hellfire here, its level 1 must not head the list, although it is the lowest level
    // in the column.
    const StrategyIds ids = {"scorch", "fire_dragon", "great_scorch", "intimidate"};
    EXPECT_EQ(original_learn_list(rows, 4, ids),
              (std::vector<Learn>{{5, "fire_dragon"}, {5, "great_scorch"}, {9, "scorch"}}));
    // Class 6 has 255 in all its cells, which gives an empty list and not entries at level 255.
    EXPECT_EQ(original_learn_list(rows, 6, ids), std::vector<Learn>{});
    // Cells that are not there are never learned.
    rows.resize(2);
    // Only rows 0 and 1 are left, so great_scorch in row 3 drops out; class 19 lies one past the
    // last column.
    EXPECT_EQ(original_learn_list(rows, 4, ids), (std::vector<Learn>{{5, "fire_dragon"}, {9, "scorch"}}));
    EXPECT_EQ(original_learn_list(rows, 19, ids), std::vector<Learn>{});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
