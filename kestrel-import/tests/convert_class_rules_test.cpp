/*
 * Checks that convert_class_rules rewrites pack classes from per-class tables of 19 entries and
 * reports each difference as a note. Each test lists its cases as data, and one runner builds
 * fresh baseline tables, applies the case's change, converts the chain and compares classes, notes
 * or error text. The baseline tables and the baseline class must agree, because the conversion
 * would otherwise add notes that no case expects. Strategy lists take part only when a case hands
 * over the learn levels, which are indexed by strategy first and class second.
 */
#include "kestrel/import/convert/class_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/rules_records.hpp"

namespace kestrel::import::convert {
namespace {
namespace KESTREL_UNITY_ID {

using kestrel::pack::ClassDef;
using kestrel::pack::Learn;
using kestrel::pack::Promotion;
using variant::RangeSpec;
using Learns = std::vector<Learn>;
using Notes = std::vector<std::string>;

// Column of the archer family in every per-class table, and the number that appears as "class 3"
// in the error texts.
constexpr std::size_t archer = 3;

// Every family: attack 50, defence 25, 4 moves, adjacent4, 10 troops and 2 per level.
ClassRuleTables plain_tables() {
    ClassRuleTables t;
    // The pack holds a fifth of a coefficient: 50 becomes atk 10, and the 25 below becomes def 5.
    // Changing either means changing the baseline class as well.
    t.attack_coefficients.assign(19, 50);
    t.defence_coefficients.assign(19, 25);
    t.movement_points.assign(19, 4);
    // Range code 0 converts to the adjacent4 shape.
    t.attack_ranges.assign(19, 0);
    // Troops scale by 100 and growth by 10, so 10 and 2 become hp 1000 and hp_growth 20.
    t.troops.assign(19, 10);
    t.troops_per_level.assign(19, 2);
    return t;
}

// Nothing learned but what a case sets.
StrategyRuleTables plain_learn_levels() {
    StrategyRuleTables t;
    t.reach.assign(36, 0);
    t.mp.assign(36, 0);
    // One row per strategy, one column per class. 255 means the class never learns the strategy;
    // it is not a level, so even under a level cap of 50 it yields no "left out" note.
    t.learn_levels.assign(36, exe::Bytes(19, 255));
    return t;
}

// A class with the plain tables' values, so that only what a case changes gives notes.
ClassDef cls(std::string id, std::string sprite, Learns strategies = {},
             std::optional<std::string> promote = {}) {
    ClassDef c;
    c.id = std::move(id);
    c.sprite = std::move(sprite);
    c.name = "name";
    c.family = std::string("f");
    c.move_type = "foot";
    // From here to the range, each value is what the baseline tables convert to. A family class
    // under unchanged tables therefore comes out equal and without notes.
    c.atk = 10;
    c.def = 5;
    c.move = 4;
    c.hp = 1000;
    c.hp_growth = 20;
    c.range = {RangeSpec::Shape{"adjacent4"}};
    c.strategies = std::move(strategies);
    // Only the target differs between cases; the other two values are fixed, and no expected note
    // mentions them.
    if (promote) c.promote = Promotion{*promote, 10, "seal"};
    return c;
}

template <class F>
ClassDef with(ClassDef c, F change) {
    // The class was taken by value, so the change touches only this copy and an expected class can
    // be written inline in a case table.
    change(c);
    return c;
}

struct Case {
    std::string name;
    // May be empty when the baseline tables already suit the case; the runner tests it before
    // calling, since calling an empty std::function throws.
    std::function<void(ClassRuleTables&, StrategyRuleTables&)> change;
    bool learn = false;  // hand over the learn levels
    std::vector<ClassDef> chain;
    std::vector<ClassDef> converted = {};  // with notes, when the conversion succeeds
    Notes notes = {};
    std::string error = {};  // else
    // The default lets every level through. It comes last so that only a case about the cap has to
    // spell out the fields before it.
    std::uint32_t level_cap = std::numeric_limits<std::uint32_t>::max();
};

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one case's changes cannot reach the next.
    ClassRuleTables tables = plain_tables();
    StrategyRuleTables learn_levels = plain_learn_levels();
    if (c.change) c.change(tables, learn_levels);
    // The strategies the chain knows. A learn level for a strategy outside this list adds neither
    // an entry nor a note.
    const StrategyIds ids = {"scorch", "fire_dragon", "cure"};
    // A null pointer for the learn levels leaves the chain's strategy lists alone and skips the
    // promotion check.
    auto result = convert_class_rules(tables, c.learn ? &learn_levels : nullptr, ids, c.chain, c.level_cap);
    testing::expect_conversion(result, c.converted, c.notes, c.error);
}

TEST(ConvertClassRules, TheClassesThatStandForAFamilyTakeItsValues) {
    // Each value differs from the baseline, so every compared field must give a note: 45 / 5 = 9,
    // 30 / 5 = 6, 12 * 100 = 1200, 3 * 10 = 30, and range code 2 is the archer shape.
    auto archer_values = [](ClassRuleTables& t, StrategyRuleTables&) {
        t.attack_coefficients[archer] = 45;
        t.defence_coefficients[archer] = 30;
        t.movement_points[archer] = 6;
        t.attack_ranges[archer] = 2;
        t.troops[archer] = 12;
        t.troops_per_level[archer] = 3;
    };
    auto converted_archer = [](ClassDef c) {
        c.atk = 9;
        c.def = 6;
        c.move = 6;
        c.hp = 1200;
        c.hp_growth = 30;
        c.range = {RangeSpec::Shape{"archer"}};
        return c;
    };
    // Troops and their growth share a single note, placed between defence and move.
    const Notes archer_notes = {"archer: atk 10 -> 9", "archer: def 5 -> 6",
                                "archer: troops 1000 + 20/level -> 1200 + 30/level", "archer: move 4 -> 6",
                                "archer: range adjacent4 -> archer"};
    // A class whose id equals its sprite key stands for the family, and others with that sprite
    // are left as they are. Only when no class has the key as its id do all classes drawn with it
    // take the values, as bow_a and bow_b do.
    const Case cases[] = {
        {"of three classes drawn as archer only the one with that id",
         archer_values,
         false,
         {cls("archer", "archer"), cls("archer_2", "archer"), cls("archer_3", "archer")},
         {converted_archer(cls("archer", "archer")), cls("archer_2", "archer"), cls("archer_3", "archer")},
         archer_notes},
        {"every class of a sprite key that no class has as its id",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.movement_points[archer] = 5; },
         false,
         {cls("bow_a", "archer"), cls("bow_b", "archer")},
         {with(cls("bow_a", "archer"), [](ClassDef& c) { c.move = 5; }),
          with(cls("bow_b", "archer"), [](ClassDef& c) { c.move = 5; })},
         {"bow_a: move 4 -> 5", "bow_b: move 4 -> 5"}},
        {"a class borrowing a sprite that another class stands for is copied; so is one of no family",
         archer_values,
         false,
         {cls("archer", "archer"), cls("hunter", "archer"), cls("monk", "monk")},
         {converted_archer(cls("archer", "archer")), cls("hunter", "archer"), cls("monk", "monk")},
         archer_notes},
        {"range 255 is an empty list of offsets",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.attack_ranges[0] = 255; },
         false,
         {cls("short_infantry", "short_infantry")},
         {with(cls("short_infantry", "short_infantry"),
               [](ClassDef& c) { c.range = {RangeSpec::Offsets{}}; })},
         {"short_infantry: range adjacent4 -> []"}},
        {"a list of offsets is shown as its pairs",
         {},
         false,
         {with(cls("supply", "supply"),
               [](ClassDef& c) {
                   // The chain's own list is what gets replaced here: the table still holds code
                   // 0, so supply ends with adjacent4.
                   c.range = {RangeSpec::Offsets{{{0, -1}, {2, 0}}}};
               })},
         {cls("supply", "supply")},
         {"supply: range [(0, -1), (2, 0)] -> adjacent4"}},
        {"troops change when only the growth does",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.troops_per_level[18] = 0; },
         false,
         {cls("supply", "supply")},
         {with(cls("supply", "supply"), [](ClassDef& c) { c.hp_growth = 0; })},
         {"supply: troops 1000 + 20/level -> 1000 + 0/level"}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(ConvertClassRules, LearnedStrategiesAndWhatAPromotionForgets) {
    // Expected lists follow the strategy rows, so scorch comes before fire_dragon although both
    // are learned at level 5.
    auto learns = [](ClassRuleTables&, StrategyRuleTables& s) {
        s.learn_levels[0][archer] = 5;  // scorch
        s.learn_levels[1][archer] = 5;  // fire_dragon
        // Its row has a level but no id in the runner's list, so no expected list contains it.
        s.learn_levels[2][archer] = 1;  // hellfire, which the chain lacks
        s.learn_levels[28][0] = 3;      // cure, for short_infantry
    };
    // The promotion check uses the lists after replacement and looks at every class that leads to
    // the promoted one, not just the nearest. With short_infantry to archer to marksman to sniper,
    // cure from level 3 is noted on all three later classes. Sniper gets two scorch notes, one
    // through archer at 5 and one through marksman at 8, but none for fire_dragon, which it learns
    // at 5 just as archer does. In the two-class loop the walk ends without comparing a class with
    // itself.
    const Case cases[] = {
        {"the family's list in place of the chain's",
         learns,
         true,
         {cls("archer", "archer", {{2, "cure"}}), cls("civilian", "civilian", {{1, "scorch"}})},
         {cls("archer", "archer", {{5, "scorch"}, {5, "fire_dragon"}}), cls("civilian", "civilian")},
         {"archer: strategies [cure@2] -> [scorch@5 fire_dragon@5]",
          "civilian: strategies [scorch@1] -> []"}},
        {"without learn levels the chain's lists stay and no promotion is checked",
         learns,
         false,
         {cls("archer", "archer", {{2, "cure"}}, "marksman"), cls("marksman", "m")},
         {cls("archer", "archer", {{2, "cure"}}, "marksman"), cls("marksman", "m")}},
        {"a promoted class that learns a strategy later, or not at all, is noted from the farthest class on",
         learns,
         true,
         {cls("archer", "archer", {}, "marksman"), cls("marksman", "m", {{8, "scorch"}}, "sniper"),
          cls("short_infantry", "short_infantry", {}, "archer"), cls("sniper", "s", {{5, "fire_dragon"}})},
         {cls("archer", "archer", {{5, "scorch"}, {5, "fire_dragon"}}, "marksman"),
          cls("marksman", "m", {{8, "scorch"}}, "sniper"),
          cls("short_infantry", "short_infantry", {{3, "cure"}}, "archer"),
          cls("sniper", "s", {{5, "fire_dragon"}})},
         {"archer: strategies [] -> [scorch@5 fire_dragon@5]", "short_infantry: strategies [] -> [cure@3]",
          "archer: knows cure from level 3 through short_infantry (the original's list for it: not)",
          "marksman: knows cure from level 3 through short_infantry (the original's list for it: not)",
          "marksman: knows scorch from level 5 through archer (the original's list for it: at level 8)",
          "marksman: knows fire_dragon from level 5 through archer (the original's list for it: not)",
          "sniper: knows cure from level 3 through short_infantry (the original's list for it: not)",
          "sniper: knows scorch from level 5 through archer (the original's list for it: not)",
          "sniper: knows scorch from level 8 through marksman (the original's list for it: not)"}},
        {"two classes that promote into each other find only each other",
         {},
         true,
         {cls("a", "a", {{1, "cure"}}, "b"), cls("b", "b", {{2, "cure"}}, "a")},
         {cls("a", "a", {{1, "cure"}}, "b"), cls("b", "b", {{2, "cure"}}, "a")},
         {"b: knows cure from level 1 through a (the original's list for it: at level 2)"}},
        {"a strategy learned past the level cap is left out, one at the cap stays",
         [](ClassRuleTables&, StrategyRuleTables& s) {
             // One above the cap of 50: the entry is dropped with its own note, which comes before
             // the note on the changed list.
             s.learn_levels[0][archer] = 51;  // scorch
             // Equal to the cap, so it is kept; the limit is inclusive.
             s.learn_levels[1][archer] = 50;  // fire_dragon
         },
         true,
         {cls("archer", "archer")},
         {cls("archer", "archer", {{50, "fire_dragon"}})},
         {"archer: scorch at level 51 is past the level cap 50; left out",
          "archer: strategies [] -> [fire_dragon@50]"},
         {},
         50},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(ConvertClassRules, FailsOnValuesThePackCannotHold) {
    const std::string shape_error = "the class tables do not have 19 classes";
    // Holding archer alone keeps the other families' columns out of use, so a bad range code in
    // column 4 converts without an error and returns the chain unchanged.
    const std::vector<ClassDef> chain = {cls("archer", "archer")};
    const Case cases[] = {
        {"an attack coefficient that is no multiple of 5, before a bad range",
         [](ClassRuleTables& t, StrategyRuleTables&) {
             // 47 leaves a remainder of 2 when divided by 5, so it has no whole pack value.
             t.attack_coefficients[archer] = 47;
             // A second bad value in the same class; the expected error names the attack
             // coefficient, which pins down that it is checked before the range.
             t.attack_ranges[archer] = 9;
         },
         false,
         chain,
         {},
         {},
         "the original's attack coefficient 47 of class 3 is not a multiple of 5"},
        {"a defence coefficient that is no multiple of 5",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.defence_coefficients[archer] = 251; },
         false,
         chain,
         {},
         {},
         "the original's defence coefficient 251 of class 3 is not a multiple of 5"},
        {"a range code with no shape",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.attack_ranges[archer] = 5; },
         false,
         chain,
         {},
         {},
         "the original's range code 5 of class 3"},
        {"a bad value of a family the chain lacks is never looked at",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.attack_ranges[4] = 5; }, false, chain, chain},
        {"a class table of 18 bytes",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.troops.pop_back(); },
         false,
         chain,
         {},
         {},
         shape_error},
        {"a class table of 20 bytes",
         [](ClassRuleTables& t, StrategyRuleTables&) { t.movement_points.push_back(0); },
         false,
         chain,
         {},
         {},
         shape_error},
        {"learn levels of 35 strategies",
         [](ClassRuleTables&, StrategyRuleTables& s) { s.learn_levels.pop_back(); },
         true,
         chain,
         {},
         {},
         "the strategy tables do not have 36 strategies × 19 classes"},
    };
    // A failing case leaves its classes and notes empty and gives the full error text.
    for (const Case& c : cases)
        run(c);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
