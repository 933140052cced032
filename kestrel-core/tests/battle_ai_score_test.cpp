/*
 * Checks how the battle AI puts a worth on what a unit can do: hit a foe, bear its counter, stand
 * on a tile, cast a strategy or use an item, and how the scorer picks the best of these. Tests
 * build a small scene, change unit or state fields, take a context for the acting unit and call
 * one estimator with it. The context carries the plan's inputs, such as danger, lord threat and
 * designated target, and the memo of earlier estimates, so a changed state needs a new context.
 * The later tests run the whole scorer, whose totals are made of the worths pinned down in the
 * earlier ones.
 */
#include "kestrel/battle/ai/score.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "battle_ai_fixture.hpp"
#include "kestrel/pack/strategy.hpp"

// The numbers below follow from the fixture: a level-1 unit with 0 strength and 80 morale has an attack
// power of 668 (infantry, lancer) and a defence of 558, so its plain hit on such a unit standing on plain
// ground is 668 - 558 / 2 = 389. With 0 intellect on both sides a strategy lands for sure and deals its
// power.

namespace kestrel::battle::ai {
namespace {
namespace KESTREL_UNITY_ID {

using testing::AiScene;
using testing::set_danger;

// Finds a strategy's position in the context's castable list, which is also its index in the memo
// tables. A missing id is reported with ADD_FAILURE because googletest's fatal assertions need a
// function returning void; the test then goes on with index 0.
std::size_t castable_index(const AiContext& cx, std::string_view id) {
    for (std::size_t i = 0; i < cx.castable.size(); ++i)
        if (cx.castable[i]->id == id) return i;
    ADD_FAILURE() << "not castable: " << id;
    return 0;
}

// One row of a table: its name and what it changes in the table's defaults.
template <typename Case>
struct Row {
    // Names the SCOPED_TRACE of the row, so a failed expectation tells which case it came from.
    std::string_view name;
    // A plain function pointer is enough because the lambdas capture nothing. Each is run on a
    // freshly defaulted case, so a row states only what differs and cannot affect the next one.
    void (*set)(Case&);
};

// Switches the rule set in the scene's pack. The tests call it before they take a context.
void use_formulas(AiScene& scene, bool original) {
    scene.pack.rules.strategy_formulas =
        original ? pack::StrategyFormulas::Original : pack::StrategyFormulas::Engine;
}

// Each row changes one or two conditions of the 389 hit. Fractions are cut off, so the expected
// numbers are a little below the exact products.
TEST(AiAttackEstimate, WorthOfAHit) {
    struct Case {
        std::string_view map = "...\n...\n...\n";
        // Used for both the current and the greatest troops, so a foe in this table is at full
        // strength.
        std::int32_t hp = 1000;
        std::int32_t morale = 80;
        bool lord = false;
        bool commander = false;
        bool status = false;
        // Goes into the context's lord_threat entry for the foe, not into the unit itself.
        std::int64_t threat = 0;
        bool original = false;
        bool extended = false;
        std::vector<Pos> flankers;
        std::int64_t want = 0;
    };
    const std::vector<Row<Case>> cases = {
        {"a hit", [](Case& c) { c.want = 389; }},
        {"one troop more than the hit",
         [](Case& c) {
             // One troop survives the 389, so no kill bonus applies; the next row sits on the
             // other side of that edge.
             c.hp = 390;
             c.want = 389;
         }},
        {"a kill is worth three hits",
         [](Case& c) {
             // The hit equals the troops left, which already counts as a kill: 3 x 389 = 1167.
             c.hp = 389;
             c.want = 1167;
         }},
        {"a lord killed, half as much again",
         [](Case& c) {
             // The hit is not cut down to the 300 troops left: 389 x 3 = 1167, and half as much
             // again is 1750.5, cut to 1750.
             c.hp = 300;
             c.lord = true;
             c.want = 1750;
         }},
        {"a commander hit",
         [](Case& c) {
             // A commander brings the same factor as a lord, here on a hit that does not kill: 389
             // x 1.5 = 583.5, cut to 583.
             c.commander = true;
             c.want = 583;
         }},
        {"a threat to our lord, share of the hit",
         [](Case& c) {
             // A foe that survives gives half the threat in proportion to the troops it loses: 200
             // x 389 / (2 x 1000) = 38, and 389 + 38 = 427.
             c.threat = 200;
             c.want = 427;
         }},
        {"a threat to our lord, removed",
         [](Case& c) {
             // A kill takes the whole threat away, so all 200 are added to the 1167.
             c.hp = 300;
             c.threat = 200;
             c.want = 1367;
         }},
        {"on a fort",
         [](Case& c) {
             // The fort is under the foe and takes a fifth off the hit: 389 x 0.8 = 311.2, cut to
             // 311.
             c.map = "...\n.F.\n...\n";
             c.want = 311;
         }},
        {"extended rules, one flanker",
         [](Case& c) {
             // A friend beside the foe adds a tenth to the hit: 389 x 1.1 = 427.9, cut to 427.
             c.extended = true;
             c.flankers = {{1, 0}};
             c.want = 427;
         }},
        {"extended rules, three flankers",
         [](Case& c) {
             // The tenths add up instead of multiplying: 389 x 1.3 = 505.7, cut to 505.
             c.extended = true;
             c.flankers = {{1, 0}, {1, 2}, {2, 1}};
             c.want = 505;
         }},
        {"extended rules, the attacker alone",
         [](Case& c) {
             // The attacker stands beside the foe too but is not its own flanker, otherwise this
             // would be 427.
             c.extended = true;
             c.want = 389;
         }},
        {"flankers without extended rules",
         [](Case& c) {
             c.flankers = {{1, 0}, {1, 2}};
             c.want = 389;
         }},
        // At 30 morale the hit costs 21 and leaves 9: under the original formulas a confusion is likely.
        {"original, shaken",
         [](Case& c) {
             // The hit is worth 417 instead of 389 because low morale weakens the defence; 183 is
             // the extra worth of the likely confusion.
             c.morale = 30;
             c.original = true;
             c.want = 417 + 183;
         }},
        {"engine, shaken",
         [](Case& c) {
             c.morale = 30;
             c.want = 417;
         }},
        {"original, already confused",
         [](Case& c) {
             // A foe that is confused already gains nothing from being confused again, so only the
             // hit remains.
             c.morale = 30;
             c.status = true;
             c.original = true;
             c.want = 417;
         }},
        {"original, morale wiped out",
         [](Case& c) {
             // Three parts: the hit, the likely confusion, and the chance that a confused foe
             // without morale leaves the field. The last is 0.6 of the troops left after the hit:
             // (1000 - 422) x 0.6 = 346.8, cut to 346.
             c.morale = 20;
             c.original = true;
             c.want = 422 + 180 + 346;
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Case c;
        row.set(c);
        AiScene scene(c.map);
        use_formulas(scene, c.original);
        scene.state().extended_rules = c.extended;
        const auto self = scene.add(Side::Player, {0, 1});
        const auto foe = scene.add(Side::Enemy, {1, 1});
        auto& f = scene.unit(foe);
        f.hp = f.max_hp = c.hp;
        f.morale = c.morale;
        f.lord = c.lord;
        f.commander = c.commander;
        if (c.status) f.statuses.push_back({StatusKind::Confused, 2});
        // Flankers are allies of the player-side attacker, so friendship across the two sides is
        // covered as well.
        for (const Pos p : c.flankers)
            scene.add(Side::Ally, p);
        // Taken once the scene is complete; the threat below is then written into the context by
        // hand, so it does not depend on how threats are worked out.
        auto cx = scene.context(self);
        cx.lord_threat.at(foe) = c.threat;
        const auto& e = ai_attack_estimate(cx, foe);
        EXPECT_EQ(e.value, c.want);
        EXPECT_FALSE(e.counter) << "infantry never strikes back";
        // Comparing addresses, not values, shows that the second call hands back the stored
        // estimate. The reference from the first call has to stay valid for this.
        EXPECT_EQ(&ai_attack_estimate(cx, foe), &e) << "computed once";
    }
}

// A lancer with 60 strength strikes back half the time; after a hit of 389 it keeps 60 morale and,
// its strength counted, an attack of 671, so its counter is (671 - 558 / 2) / 2 = 196 on plain ground.
TEST(AiCounterEstimate, WhenAndHowHardTheFoeStrikesBack) {
    // The attacker stays placed on (0, 1) while the tile is only the place it would strike from,
    // so range and terrain must be taken from the tile passed in.
    struct Case {
        Pos tile = {0, 1};
        std::string_view self_class = "lancer";
        std::string_view foe_class = "lancer";
        std::int32_t hp = 1000;
        std::int32_t str = 60;
        std::int32_t morale = 80;
        bool status = false;
        bool original = false;
        // Left empty, a row expects no counter at all, which is not the same as a counter of 0.
        std::optional<CounterEstimate> want;
    };
    const std::vector<Row<Case>> cases = {
        {"beside it",
         [](Case& c) {
             c.want = CounterEstimate{196, 50};
         }},
        {"from a fort",
         [](Case& c) {
             // Here the fort shelters the attacker: 196 x 0.8 = 156.8, cut to 156. The chance does
             // not depend on the ground.
             c.tile = {1, 0};
             c.want = CounterEstimate{156, 50};
         }},
        {"diagonal, outside its range",
         [](Case& c) {
             c.tile = {0, 0};
         }},
        {"two tiles away",
         [](Case& c) {
             c.tile = {3, 1};
         }},
        {"a kill", [](Case& c) { c.hp = 389; }},
        {"no strength, no chance", [](Case& c) { c.str = 0; }},
        {"a foe that never counters", [](Case& c) { c.foe_class = "infantry"; }},
        {"an attacker that provokes none", [](Case& c) { c.self_class = "infantry"; }},
        {"original, shaken: the chance falls",
         [](Case& c) {
             // Weaker morale lowers the damage to 167 under both formula sets, but only the
             // original one lets the chance drop from 50 to 20 with it.
             c.morale = 30;
             c.original = true;
             c.want = CounterEstimate{167, 20};
         }},
        {"engine, shaken",
         [](Case& c) {
             c.morale = 30;
             c.want = CounterEstimate{167, 50};
         }},
        {"original, confused",
         [](Case& c) {
             // Under the original formulas a confused foe does not strike back; under the
             // engine's, two rows down, confusion alone changes nothing.
             c.status = true;
             c.original = true;
         }},
        {"engine, confused",
         [](Case& c) {
             c.status = true;
             c.want = CounterEstimate{196, 50};
         }},
        {"engine, confused and broken",
         [](Case& c) {
             // 20 morale does not outlast the hit. With the confusion on top, the engine formulas
             // expect no counter either.
             c.morale = 20;
             c.status = true;
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Case c;
        row.set(c);
        AiScene scene(".F..\n....\n....\n");
        use_formulas(scene, c.original);
        const auto self = scene.add(Side::Player, {0, 1}, c.self_class);
        const auto foe = scene.add(Side::Enemy, {1, 1}, c.foe_class);
        auto& f = scene.unit(foe);
        f.hp = f.max_hp = c.hp;
        f.str = c.str;
        f.morale = c.morale;
        if (c.status) f.statuses.push_back({StatusKind::Confused, 2});
        auto cx = scene.context(self);
        EXPECT_EQ(ai_counter_estimate(cx, c.tile, foe), c.want);
    }
}

// The same four units stand around the fort in every row: the unit above, friends left and right,
// a foe below. Only the lord row earns anything for the guards.
TEST(AiTileValue, DefenceHealingDangerAndGuards) {
    struct Case {
        Pos tile;
        Side side = Side::Enemy;
        bool lord = false;
        std::int32_t hp = 50;
        // Written on the judged tile only, and skipped when that tile is off the map.
        std::int64_t danger = 0;
        std::int64_t want = 0;
    };
    const std::vector<Row<Case>> cases = {
        {"plain ground",
         [](Case& c) {
             c.tile = {2, 2};
             c.want = 0;
         }},
        {"a fort: defence and half its healing",
         [](Case& c) {
             // The fort's 20 of defence count in full and its healing of 10 by half, as the unit
             // lacks 50 troops.
             c.tile = {1, 1};
             c.want = 20 + 5;
         }},
        {"healing only what is missing",
         [](Case& c) {
             // With 96 of 100 troops only 4 can be healed, and half of that is 2.
             c.tile = {1, 1};
             c.hp = 96;
             c.want = 20 + 2;
         }},
        {"half the danger",
         [](Case& c) {
             c.tile = {1, 1};
             c.danger = 30;
             c.want = 25 - 15;
         }},
        {"danger counts up to hp",
         [](Case& c) {
             // 500 is held to the unit's 50 troops before it is halved, so the tile loses 25 and
             // not 250.
             c.tile = {1, 1};
             c.danger = 500;
             c.want = 25 - 25;
         }},
        {"player-side: a tile it could fall on",
         [](Case& c) {
             // Danger equal to the unit's troops is enough to lose it. The 200 come on top of the
             // usual half danger, and only for the player's side: the row above has more danger on
             // the enemy side and no such penalty.
             c.tile = {1, 1};
             c.side = Side::Player;
             c.danger = 50;
             c.want = 25 - 25 - 200;
         }},
        {"player-side: just safe",
         [](Case& c) {
             // One below the edge: no penalty, and 49 / 2 is cut to 24.
             c.tile = {1, 1};
             c.side = Side::Player;
             c.danger = 49;
             c.want = 25 - 24;
         }},
        // Friends at (0, 1) and (2, 1); the lord's own old tile above and the foe below do not guard it.
        {"a lord among guards",
         [](Case& c) {
             // Two guards bring 5 each, and a lord counts danger in full where other units count
             // half.
             c.tile = {1, 1};
             c.lord = true;
             c.danger = 30;
             c.want = 25 + 10 - 30;
         }},
        {"off the map",
         [](Case& c) {
             // A tile outside the board is worth 0 and must not be looked up in the danger table.
             c.tile = {5, 5};
             c.want = 0;
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Case c;
        row.set(c);
        AiScene scene("...\n.F.\n...\n");
        const auto self = scene.add(c.side, {1, 0});
        scene.unit(self).hp = c.hp;
        scene.unit(self).lord = c.lord;
        // A player-side unit gets allies as friends and an enemy-side unit gets its own side, so
        // the guard count is the same either way.
        const Side friends = c.side == Side::Enemy ? Side::Enemy : Side::Ally;
        scene.add(friends, {0, 1});
        scene.add(friends, {2, 1});
        scene.add(c.side == Side::Enemy ? Side::Player : Side::Enemy, {1, 2});
        auto cx = scene.context(self);
        if (cx.board.inside(c.tile.x, c.tile.y)) set_danger(cx, c.tile, c.danger);
        EXPECT_EQ(ai_tile_value(cx, c.tile), c.want);
    }
}

// A mage (0 intellect) on (0, 1) of a plain map with a forest at (2, 1).
struct StrategyScene {
    // Declared before self, since the constructor places the mage in it.
    AiScene scene{".....\n..T..\n.....\n"};
    std::uint64_t self;

    explicit StrategyScene(bool original = false) {
        use_formulas(scene, original);
        self = scene.add(Side::Player, {0, 1}, "mage");
        scene.unit(self).mp = 50;
    }
    // Sets current and greatest troops together; a test that wants a wounded foe lowers hp
    // afterwards.
    std::uint64_t foe(Pos p, std::int32_t hp = 100, std::int32_t morale = 80) {
        const auto id = scene.add(Side::Enemy, p);
        scene.unit(id).hp = scene.unit(id).max_hp = hp;
        scene.unit(id).morale = morale;
        return id;
    }
    // Builds a new context on every call, so each evaluation sees the scene as it is now and no
    // memo of an earlier one. Tests of the memo keep a context of their own instead.
    std::optional<StrategyEval> eval(std::string_view id, Pos caster, Pos aim,
                                     std::optional<std::uint64_t> designated = std::nullopt,
                                     std::vector<std::pair<std::uint64_t, std::int64_t>> threats = {}) {
        auto cx = scene.context(self);
        cx.designated_target = designated;
        for (const auto& [unit, t] : threats)
            cx.lord_threat.at(unit) = t;
        return ai_strategy_eval(cx, castable_index(cx, id), caster, aim);
    }
};

TEST(AiStrategyEval, EnemyStrategiesCountTheFoesTheyReach) {
    {
        SCOPED_TRACE("a cross over two foes, a friend beside them untouched");
        StrategyScene s;
        const auto a = s.foe({2, 1});
        const auto b = s.foe({3, 1});
        s.scene.add(Side::Ally, {2, 0});
        // Two foes at 30 each. The unit reported is the one with the smallest id among those
        // reached, which later serves to break ties.
        EXPECT_EQ(s.eval("blast", {0, 1}, {2, 1}), (StrategyEval{60, a, true, false}));
        // The last flag tells whether the designated target is among the foes reached. It leaves
        // the worth alone, and the caster as target, on the next line, does not set it.
        EXPECT_EQ(s.eval("blast", {0, 1}, {2, 1}, b), (StrategyEval{60, a, true, true}));
        EXPECT_EQ(s.eval("blast", {0, 1}, {2, 1}, s.self), (StrategyEval{60, a, true, false}));
        // Reaching no foe gives no evaluation at all, rather than one worth 0.
        EXPECT_EQ(s.eval("blast", {0, 1}, {0, 0}), std::nullopt) << "nobody there";
        EXPECT_EQ(s.eval("blast", {0, 1}, {-1, 1}), std::nullopt) << "off the map";
    }
    {
        SCOPED_TRACE("kills, lords and threats");
        StrategyScene s;
        const auto weak = s.foe({2, 0}, 20);
        // The foe has 20 troops, but the kill is worth three times the full 30, not three times
        // 20.
        EXPECT_EQ(s.eval("blast", {0, 1}, {2, 1}), (StrategyEval{90, weak, true, false}));
        s.scene.unit(weak).lord = true;
        // Lord and threat count as for an attack: 90 x 1.5 = 135, plus the whole threat of 40
        // because the foe falls.
        EXPECT_EQ(s.eval("blast", {0, 1}, {2, 1}, std::nullopt, {{weak, 40}})->value, 135 + 40);
        const auto strong = s.foe({3, 1});
        // The cross around (3, 1) no longer reaches the weak foe at (2, 0). The strong one
        // survives, so half the threat counts by its share of 100 troops: 30 x 40 / 200 = 6.
        EXPECT_EQ(s.eval("blast", {0, 1}, {3, 1}, std::nullopt, {{strong, 40}})->value, 30 + 30 * 40 / 200);
    }
    {
        SCOPED_TRACE("fire needs a forest to be aimed at, and no rain");
        StrategyScene s;
        s.foe({1, 1});
        const auto in_wood = s.foe({2, 1});
        EXPECT_EQ(s.eval("scorch", {0, 1}, {1, 1}), std::nullopt);
        EXPECT_EQ(s.eval("scorch", {0, 1}, {2, 1}), (StrategyEval{30, in_wood, true, false}));
        s.scene.state().weather = Weather::Rain;
        EXPECT_EQ(s.eval("scorch", {0, 1}, {2, 1}), std::nullopt);
    }
    {
        SCOPED_TRACE("a fire quake around the caster burns only the foes in the wood");
        StrategyScene s;
        s.foe({1, 0});
        const auto in_wood = s.foe({2, 1});
        // The aim itself lies on open ground here: for this strategy the ground under each foe
        // decides, not the ground aimed at.
        EXPECT_EQ(s.eval("quake", {1, 1}, {1, 1}), (StrategyEval{20, in_wood, true, false}));
    }
}

TEST(AiStrategyEval, EffectsUnderBothFormulaSets) {
    struct Case {
        std::string_view strategy;
        bool original = false;
        std::int32_t hp = 100;
        std::int32_t morale = 80;
        bool confused = false;
        Pos aim = {1, 1};
        std::int64_t want = 0;
        bool self_affected = false;
    };
    const std::vector<Row<Case>> cases = {
        {"healing a foe is harm",
         [](Case& c) {
             // The foe lacks 50 troops, so the full 30 of healing count, with the sign turned
             // round.
             c.strategy = "drain";
             c.hp = 50;
             c.want = -30;
         }},
        {"a promotion is worth nothing",
         [](Case& c) {
             // Worth 0 is still an evaluation: the strategy reaches the caster, so the result is
             // present and names it.
             c.strategy = "uplift";
             c.aim = {0, 1};
             c.want = 0;
             c.self_affected = true;
         }},
        {"dismay, engine",
         [](Case& c) {
             c.strategy = "dismay";
             c.morale = 40;
             c.want = 22;
         }},
        // Down to 20 morale: under the original formulas the foe is likely confused, worth 624 / 2 x 0.6.
        {"dismay, original",
         [](Case& c) {
             c.strategy = "dismay";
             c.original = true;
             c.morale = 40;
             c.want = 22 + 187;
         }},
        {"dismay to nothing, engine",
         [](Case& c) {
             // Only the 15 morale the foe has can be lost, against 20 in the rows above: 22 x 15 /
             // 20 = 16.5, cut to 16.
             c.strategy = "dismay";
             c.morale = 15;
             c.want = 16;
         }},
        {"dismay to nothing, original",
         [](Case& c) {
             // The loss of morale, the likely confusion, and 0.6 of the foe's 100 troops, since
             // without morale a confused foe leaves.
             c.strategy = "dismay";
             c.original = true;
             c.morale = 15;
             c.want = 16 + 178 + 60;
         }},
        {"daze: half the foe's attack",
         [](Case& c) {
             c.strategy = "daze";
             c.want = 334;
         }},
        {"daze without morale: the foe leaves too",
         [](Case& c) {
             // Without morale the attack put out of action is weaker, 290 instead of 334, but all
             // 100 troops are counted as gone. Nothing is scaled by 0.6 here because daze lands
             // for sure.
             c.strategy = "daze";
             c.morale = 0;
             c.want = 290 + 100;
         }},
        {"daze on the confused",
         [](Case& c) {
             c.strategy = "daze";
             c.confused = true;
             c.want = 0;
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Case c;
        row.set(c);
        StrategyScene s(c.original);
        const auto foe = s.foe({1, 1}, 100, c.morale);
        // Lowers only the current troops; the greatest stay 100, which gives the healing row
        // something to restore.
        s.scene.unit(foe).hp = c.hp;
        if (c.confused) s.scene.unit(foe).statuses.push_back({StatusKind::Confused, 2});
        const auto e = s.eval(c.strategy, {0, 1}, c.aim);
        // Must stop the row here, as the lines below read through the optional.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->value, c.want);
        EXPECT_EQ(e->lowest_unit, c.self_affected ? s.self : foe);
    }
}

TEST(AiStrategyEval, AllyStrategiesCountFriendsAndTheCasterWhereItStands) {
    {
        SCOPED_TRACE("healing, held to the missing troops; the formula sets differ with intellect");
        for (const bool original : {false, true}) {
            StrategyScene s(original);
            s.scene.unit(s.self).int_ = 40;
            const auto hurt = s.scene.add(Side::Ally, {1, 1});
            s.scene.unit(hurt).hp = 50;
            // Original: 1 x 40 / 20 + 30 = 32; engine: 40 x 2 + 30 = 110, held to the 50 missing.
            EXPECT_EQ(s.eval("mend", {0, 1}, {1, 1})->value, original ? 32 : 50);
            s.scene.unit(hurt).morale = 20;
            // The engine halves healing for a shaken target before holding it to the missing
            // troops: 110 / 2 = 55, then 50. The other order would give 25. The original formulas
            // take no notice of the target's morale.
            EXPECT_EQ(s.eval("mend", {0, 1}, {1, 1})->value, original ? 32 : 50) << "55 is still above 50";
            s.scene.unit(s.self).int_ = 0;
            // Without intellect only the base of 30 is left, halved to 15 by the engine, so the
            // cap no longer hides the halving.
            EXPECT_EQ(s.eval("mend", {0, 1}, {1, 1})->value, original ? 30 : 15);
        }
    }
    {
        SCOPED_TRACE("the caster heals itself where it stands; a foe is no target");
        StrategyScene s;
        s.scene.unit(s.self).hp = 50;
        // The mage is still placed on (0, 1); it is found at (1, 0) only because the caster's tile
        // is passed in.
        EXPECT_EQ(s.eval("mend", {1, 0}, {1, 0}), (StrategyEval{30, s.self, false, false}));
        s.foe({2, 2});
        EXPECT_EQ(s.eval("mend", {1, 0}, {2, 2}), std::nullopt);
    }
    {
        SCOPED_TRACE("a rally around the tile moved to: the old tile is empty by then");
        StrategyScene s;
        const auto friend_ = s.scene.add(Side::Ally, {2, 2});
        s.scene.unit(friend_).morale = 50;
        s.foe({2, 0});
        // Each gains 10 morale: 11 x 10 / 20 = 5.
        EXPECT_EQ(s.eval("rally", {1, 1}, {1, 1}), (StrategyEval{10, s.self, false, false}));
        // With the mage placed well away from the aim the result must be the same, which shows
        // that its place comes from the caster argument alone.
        s.scene.unit(s.self).pos = {4, 2};
        EXPECT_EQ(s.eval("rally", {1, 1}, {1, 1}), (StrategyEval{10, s.self, false, false}));
    }
}

TEST(AiStrategyEval, AimedEnemyCastsAreRememberedPerAim) {
    StrategyScene s;
    const auto foe = s.foe({2, 1});
    auto cx = s.scene.context(s.self);
    const auto blast = castable_index(cx, "blast");
    const auto rally = castable_index(cx, "rally");
    const auto first = ai_strategy_eval(cx, blast, {0, 1}, {2, 1});
    // One entry for each tile of the 5 x 3 board, made at the first evaluation; only the tile
    // aimed at is marked as computed.
    ASSERT_EQ(cx.strategy_evals.at(blast).size(), 15u);
    EXPECT_TRUE(cx.strategy_evals[blast][cx.board.index(2, 1)].computed);
    EXPECT_FALSE(cx.strategy_evals[blast][cx.board.index(1, 1)].computed);
    // The memo answers even after the state changed under it: the plan sees one state.
    s.scene.unit(foe).hp = 10;
    // A fresh evaluation would now see a kill worth 90. The caster's tile differs as well, so the
    // memo is keyed by strategy and aim only.
    EXPECT_EQ(ai_strategy_eval(cx, blast, {1, 0}, {2, 1}), first);
    ai_strategy_eval(cx, rally, {0, 1}, {0, 1});
    EXPECT_TRUE(cx.strategy_evals.at(rally).empty()) << "ally casts depend on the caster's tile";
}

TEST(AiStrategyEval, ANewPlanSeesNoMarkOfAnEarlierOne) {
    // Memo tables go back to a spare pool when a plan ends and the next plan takes them: a mark left
    // behind would answer the next plan with the earlier state's worth.
    StrategyScene s;
    const auto foe = s.foe({2, 1});
    std::optional<StrategyEval> before;
    {
        auto cx = s.scene.context(s.self);
        const auto blast = castable_index(cx, "blast");
        before = ai_strategy_eval(cx, blast, {0, 1}, {2, 1});
        // Leaves a second mark, so that clearing just one entry would not pass.
        ai_strategy_eval(cx, blast, {0, 1}, {1, 1});
        ASSERT_TRUE(cx.strategy_evals[blast][cx.board.index(2, 1)].computed);
    }
    s.scene.unit(foe).hp = 10;
    auto cx = s.scene.context(s.self);
    const auto blast = castable_index(cx, "blast");
    // Makes the new plan take a table for this strategy by evaluating an aim that the first plan
    // never used; the marks can then be read.
    ai_strategy_eval(cx, blast, {0, 1}, {0, 0});
    EXPECT_FALSE(cx.strategy_evals[blast][cx.board.index(2, 1)].computed);
    EXPECT_FALSE(cx.strategy_evals[blast][cx.board.index(1, 1)].computed);
    // The foe now has 10 troops, so the worth is that of a kill, 90, where the first plan found
    // 30.
    EXPECT_NE(ai_strategy_eval(cx, blast, {0, 1}, {2, 1}), before);
}

// Enemy infantry acting against player infantry of 1000 troops: every attack is worth 389.
struct AttackScene {
    AiScene scene{".....\n.....\n.....\n.....\n.....\n"};
    std::uint64_t self;

    // The default is the enemy side, which uses no items and knows no penalty for a deadly tile,
    // so scores stay down to the attacks.
    explicit AttackScene(Pos at, Side side = Side::Enemy) { self = scene.add(side, at); }
    std::uint64_t foe(Pos p, std::int32_t hp = 1000) {
        const auto id = scene.add(scene.unit(self).side == Side::Enemy ? Side::Player : Side::Enemy, p);
        scene.unit(id).hp = scene.unit(id).max_hp = hp;
        return id;
    }
};

// All attacks in a row score the same 389, so only the tie-break decides: target id first, then
// the unit's own tile, then x, then y. The losing tile is listed first, so that keeping the first
// one found would fail.
TEST(AiScoreTargets, OneTieBreakRuleForAttacks) {
    struct Case {
        std::string_view name;
        std::vector<Pos> foes;  // ids 1, 2, ... in this order
        std::vector<Pos> tiles;
        std::uint64_t want_target;
        Pos want_tile;
    };
    const std::vector<Case> cases = {
        {"the smaller foe id, though examined later", {{3, 2}, {1, 2}}, {{2, 2}}, 1, {2, 2}},
        {"the own tile over another", {{2, 1}}, {{1, 1}, {2, 2}}, 1, {2, 2}},
        {"then the smaller x", {{2, 1}}, {{3, 1}, {1, 1}}, 1, {1, 1}},
        {"then the smaller y", {{3, 3}}, {{3, 4}, {3, 2}}, 1, {3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttackScene s({2, 2});
        for (const Pos p : c.foes)
            s.foe(p);
        auto cx = s.scene.context(s.self);
        const auto r = ai_score_targets(cx, c.tiles);
        ASSERT_TRUE(r.command.has_value());
        EXPECT_EQ(*r.command, (Command{Command::Attack{s.self, c.want_target}}));
        EXPECT_EQ(r.tile, c.want_tile);
        EXPECT_EQ(r.score, 389);
        // For an attack the key is the target's id; for a strategy it is the smallest id reached.
        EXPECT_EQ(r.tie_key, c.want_target);
        EXPECT_TRUE(r.saw_foe);
    }
}

TEST(AiScoreTargets, ScoreIsTheHitLessTheCounterPlusTheTile) {
    AttackScene s({0, 1});
    const auto weak = s.foe({1, 0}, 300);
    const auto strong = s.foe({1, 1});
    auto cx = s.scene.context(s.self);
    auto r = ai_score_targets(cx, std::vector<Pos>{{0, 0}, {1, 2}, {0, 1}});
    EXPECT_EQ(r.command, (Command{Command::Attack{s.self, weak}})) << "a kill beats a hit";
    EXPECT_EQ(r.score, 1167);
    // Both foes have a stored estimate, so the weaker one won by comparison and not because the
    // search stopped early.
    EXPECT_TRUE(cx.estimates.at(weak).has_value());
    EXPECT_TRUE(cx.estimates.at(strong).has_value());

    // Lancers strike back: 196 half the time, from 100 troops at most.
    AiScene lancers("...\n...\n");
    const auto self = lancers.add(Side::Enemy, {0, 0}, "lancer");
    const auto foe = lancers.add(Side::Player, {1, 0}, "lancer");
    lancers.unit(foe).hp = lancers.unit(foe).max_hp = 1000;
    lancers.unit(foe).str = 60;
    auto lx = lancers.context(self);
    set_danger(lx, {0, 0}, 30);
    r = ai_score_targets(lx, lx.reachable);
    EXPECT_EQ(r.command, (Command{Command::Attack{self, foe}}));
    // The counter of 196 is held to the attacker's 100 troops and weighted by its chance, giving
    // 50; half of the 30 danger is 15. The total is 389 - 50 - 15 = 324.
    EXPECT_EQ(r.score, 389 - 100 * 50 / 100 - 15);
}

// For a lord the attack is dropped altogether, not just marked down. The limit is its 100 troops:
// 2 x 49 = 98 still passes and 2 x 50 = 100 does not, and a counter of 196 is too much even at a
// chance of one half.
TEST(AiScoreTargets, ALordKeepsOutOfReachOfItsDeath) {
    struct Case {
        std::string_view name;
        std::int32_t foe_str;
        std::int64_t danger;
        bool attacks;
    };
    const std::vector<Case> cases = {
        {"no counter, little danger", 0, 49, true},
        {"twice the danger reaches its hp", 0, 50, false},
        {"the counter alone would be its end", 60, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiScene scene("...\n");
        const auto self = scene.add(Side::Enemy, {0, 0}, "lancer");
        scene.unit(self).lord = true;
        const auto foe = scene.add(Side::Player, {1, 0}, "lancer");
        scene.unit(foe).hp = scene.unit(foe).max_hp = 1000;
        scene.unit(foe).str = c.foe_str;
        auto cx = scene.context(self);
        set_danger(cx, {0, 0}, c.danger);
        const auto r = ai_score_targets(cx, cx.reachable);
        EXPECT_EQ(r.command.has_value(), c.attacks);
        // Tells the caller that a foe was in reach although no command came out.
        EXPECT_TRUE(r.saw_foe);
    }
}

TEST(AiScoreTargets, RestrictedToTheDesignatedTarget) {
    AttackScene s({2, 2});
    const auto weak = s.foe({2, 1}, 300);
    const auto other = s.foe({2, 3});
    auto cx = s.scene.context(s.self);
    // The weak foe would be worth 1167 as a kill, but the restriction leaves only the other one at
    // 389.
    auto r = ai_score_targets(cx, cx.reachable, true, other);
    EXPECT_EQ(r.command, (Command{Command::Attack{s.self, other}}));
    EXPECT_EQ(r.score, 389);
    // No unit has the id 99, so nothing can be chosen.
    r = ai_score_targets(cx, cx.reachable, true, 99);
    EXPECT_FALSE(r.command.has_value());
    EXPECT_TRUE(r.saw_foe) << "a foe was in reach all the same";
    // The restriction belongs to the call and leaves nothing behind in the context: the same
    // context gives the kill again.
    EXPECT_EQ(ai_score_targets(cx, cx.reachable).command, (Command{Command::Attack{s.self, weak}}));

    // A strategy counts only when it reaches the target: dazing either foe is worth as much, the first
    // wins by its smaller id unless the plan is restricted to the second.
    StrategyScene m;
    const auto first = m.foe({1, 1}, 1000);
    const auto second = m.foe({1, 2}, 1000);
    auto mx = m.scene.context(m.self);
    // On its own this only feeds the flag in the strategy evaluation; the plan is held to the
    // target by the argument further down, as the unrestricted call still picks the first foe.
    mx.designated_target = second;
    r = ai_score_targets(mx, mx.reachable);
    EXPECT_EQ(r.command, (Command{Command::Strategy{m.self, "daze", {1, 1}}}));
    EXPECT_EQ(r.tie_key, first);
    r = ai_score_targets(mx, mx.reachable, true, second);
    EXPECT_EQ(r.command, (Command{Command::Strategy{m.self, "daze", {1, 2}}}));
    // Half the foe's attack, 668 / 2 = 334, less 3 MP for the cast.
    EXPECT_EQ(r.score, 334 - 3);
    EXPECT_EQ(r.tie_key, second);
}

TEST(AiScoreTargets, StrategiesPayTheirCost) {
    // Out of reach of a normal attack and of the short casts, the foe in the wood can only be blasted:
    // 30 less 6 MP. Of the two aims that reach it, the one examined first (beside it) stays.
    StrategyScene s;
    s.foe({2, 1});
    auto cx = s.scene.context(s.self);
    auto r = ai_score_targets(cx, cx.reachable);
    EXPECT_EQ(r.command, (Command{Command::Strategy{s.self, "blast", {1, 1}}}));
    EXPECT_EQ(r.score, 30 - 6);
    EXPECT_TRUE(r.saw_foe);

    // Alone and unhurt, the mage could only cast what is worth nothing.
    StrategyScene alone;
    // At 80 the mage could still gain morale from its own rally, so it is raised to the top to
    // leave nothing worth casting.
    alone.scene.unit(alone.self).morale = 100;
    auto ax = alone.scene.context(alone.self);
    r = ai_score_targets(ax, ax.reachable);
    EXPECT_FALSE(r.command.has_value());
    EXPECT_FALSE(r.saw_foe);
}

// No foe stands on the map, so an item is the only command that can come out. The unit has id 0
// and its friend id 1.
TEST(AiScoreTargets, BattleItems) {
    struct Case {
        Side side = Side::Player;
        std::int32_t hp = 40;
        std::int32_t morale = 80;
        std::int32_t friend_hp = 100;
        std::vector<std::string> items = {"balm", "salve", "tonic", "nut", "scroll", "charm", "herb"};
        std::uint32_t count = 1;
        bool restricted = false;
        // Left empty, a row expects no command, and the score is then not looked at.
        std::optional<Command> want;
        std::int64_t score = 0;
    };
    const std::vector<Row<Case>> cases = {
        {"the first of two equal items",
         [](Case& c) {
             c.want = Command{Command::UseItem{0, "balm", 0}};
             c.score = 20;
         }},
        {"a friend beside",
         [](Case& c) {
             // At 60 of 100 the unit itself is above half and needs no healing, so the same item
             // goes to the friend.
             c.hp = 60;
             c.friend_hp = 10;
             c.want = Command{Command::UseItem{0, "balm", 1}};
             c.score = 20;
         }},
        {"the own unit before a friend as hurt",
         [](Case& c) {
             // Both heals are worth 20 although the friend is worse off, and the tie goes to the
             // unit itself.
             c.friend_hp = 10;
             c.want = Command{Command::UseItem{0, "balm", 0}};
             c.score = 20;
         }},
        {"above half its troops, nothing to heal", [](Case& c) { c.hp = 60; }},
        {"a heal of 1 is not enough", [](Case& c) { c.items = {"nut"}; }},
        {"none left", [](Case& c) { c.count = 0; }},
        {"strategies, statuses and camp items are not for this",
         [](Case& c) {
             c.items = {"scroll", "charm", "herb"};
         }},
        {"morale for the shaken",
         [](Case& c) {
             c.hp = 100;
             c.morale = 10;
             c.want = Command{Command::UseItem{0, "tonic", 0}};
             c.score = 11;
         }},
        {"an ally-side unit uses none", [](Case& c) { c.side = Side::Ally; }},
        {"an enemy-side unit uses none", [](Case& c) { c.side = Side::Enemy; }},
        {"none when restricted", [](Case& c) { c.restricted = true; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Case c;
        row.set(c);
        AiScene scene("...\n...\n...\n");
        const auto self = scene.add(c.side, {1, 1});
        scene.unit(self).hp = c.hp;
        scene.unit(self).morale = c.morale;
        const auto friend_ = scene.add(c.side == Side::Enemy ? Side::Enemy : Side::Ally, {1, 0});
        scene.unit(friend_).hp = c.friend_hp;
        for (const auto& id : c.items)
            scene.state().inventory[id] = c.count;
        auto cx = scene.context(self);
        // The friend is passed as target in every row, but it only matters in the restricted one,
        // where items are left out.
        const auto r = ai_score_targets(cx, cx.reachable, c.restricted, friend_);
        EXPECT_EQ(r.command, c.want);
        if (c.want) {
            EXPECT_EQ(r.score, c.score);
        }
    }
}

// The order is the unit, then its neighbours by place and not by id: the ally above is added last
// and still comes before the one below. The enemy at (2, 1) is passed over, while player and ally
// units count as one camp.
TEST(AiItemTargets, TheUnitThenItsCampAround) {
    AiScene scene("...\n...\n...\n");
    const auto self = scene.add(Side::Player, {1, 1});
    const auto below = scene.add(Side::Ally, {1, 2});
    const auto corner = scene.add(Side::Player, {0, 0});
    scene.add(Side::Enemy, {2, 1});
    const auto above = scene.add(Side::Ally, {1, 0});
    const auto cx = scene.context(self);
    const auto ids = [](const AiItemTargets& t) { return std::vector<std::uint64_t>(t.begin(), t.end()); };
    EXPECT_EQ(ids(ai_item_targets(cx, {1, 1})), (std::vector<std::uint64_t>{self, above, below}));
    // From (0, 1) the unit's old tile on the right is no neighbour: it has left it.
    EXPECT_EQ(ids(ai_item_targets(cx, {0, 1})), (std::vector<std::uint64_t>{self, corner}));
    // The unit comes first even when it is judged from a tile it does not stand on yet; the foe
    // above that tile is left out.
    EXPECT_EQ(ids(ai_item_targets(cx, {2, 2})), (std::vector<std::uint64_t>{self, below}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle::ai
