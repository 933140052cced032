/*
 * Checks the fighting rules from single formulas up to whole attacks. The early tests pin down
 * power, damage, flanking, counters, morale loss and confusion with small numbers; the later ones
 * let these meet in one attack and compare the full list of events, the units afterwards and the
 * random generator. A shared pack sets the rules so that results can be reckoned by hand, and a
 * ready-made duel supplies the two fighters. Random rolls come from the state's seed, so the order
 * and number of draws are part of what is checked.
 */
#include "kestrel/battle/combat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using E = BattleEvent;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A pack whose powers are easy to reckon: at level 0 and morale 0 a unit with str (or lead) 10 has
// 10 x atk (or def) + 30.
struct CombatPack {
    load::LoadedPack pack = testing::battle_pack();

    // With atk 7 and def 5 an infantry unit built by plain_unit() has attack 7 * 10 + 30 = 100 and
    // defence 5 * 10 + 30 = 80. All classes may counter and be countered here, so a test about
    // refusal has to switch that off itself.
    CombatPack() {
        auto& r = pack.rules;
        r.morale_loss_pct = 100;
        r.counter_divisor = 100;
        r.counter_damage_pct = 50;
        r.exp_attack = {{0, 8}};
        r.exp_kill = {{0, 20}};
        r.exp_commander = 30;
        r.exp_per_level = 100;
        r.level_cap = 30;
        for (auto& [id, c] : pack.classes) {
            c.can_counter = true;
            c.provokes_counter = true;
        }
        pack.classes.at("infantry").atk = 7;
        pack.classes.at("infantry").def = 5;
        for (auto& t : pack.terrain)
            if (t.id == "forest") t.defense = 20;
        pack::ItemDef axe;
        axe.id = "axe";
        axe.atk_pct = 150;
        pack.items["axe"] = axe;
        pack::ItemDef mail;
        mail.id = "mail";
        mail.def_pct = 200;
        pack.items["mail"] = mail;
    }
};

// Sets what the power formulas read and leaves hp alone, so hit points stay as the builder gave
// them.
Unit& plain_unit(StateBuilder& b, std::uint64_t id) {
    auto& u = b.unit(id);
    u.level = 0;
    u.str = 10;
    u.lead = 10;
    u.morale = 0;
    return u;
}

TEST(BattleCombat, PowerFormula) {
    CombatPack p;
    struct Case {
        const char* name;
        std::uint32_t level;
        // `bonus` is handed to attack_power() as its last argument and counts before level and
        // weapon are applied.
        std::int32_t atk, bonus, str;
        const char* weapon;
        std::int32_t expected;
    };
    // The expected values fit (10 * atk + 4000 / (140 - str) + bonus) * (10 + level) / 10, rounded
    // down, with str held to 0..139. For "level and morale" that is 500 + 44 + 40 = 584, times 1.5
    // = 876. The weapon's percentage then applies: 100 * 150 / 100 = 150.
    const Case cases[] = {
        {"level 0, str 10", 0, 7, 0, 10, nullptr, 100},
        {"str 139 gives the largest term", 0, 0, 0, 139, nullptr, 4000},
        {"str above 139 as 139", 0, 0, 0, 500, nullptr, 4000},
        {"str 0 gives 28", 0, 0, 0, 0, nullptr, 28},
        {"negative str as 0", 0, 0, 0, -7, nullptr, 28},
        {"level and morale", 5, 50, 40, 50, nullptr, 876},
        {"weapon 150 %", 0, 7, 0, 10, "axe", 150},
        {"weapon not in the pack", 0, 7, 0, 10, "nothing", 100},
        {"weapon of no bonus", 0, 7, 0, 10, "sword", 100},
        {"negative power clamps to 0", 0, -100, 0, 0, nullptr, 0},
        {"huge values clamp", std::numeric_limits<std::uint32_t>::max(), kMax, kMax, 139, "axe", kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateBuilder b(p.pack, "..");
        const auto id = b.add(Side::Player, {0, 0});
        auto& u = plain_unit(b, id);
        u.level = c.level;
        u.str = c.str;
        if (c.weapon) u.equip.weapon = c.weapon;
        // Each row overwrites the same class entry, so the pack can be shared by the whole loop.
        p.pack.classes.at("infantry").atk = c.atk;
        EXPECT_EQ(attack_power(b.state, p.pack, id, c.bonus), c.expected);
    }
    // Defence reads def, lead and the armour slot.
    CombatPack q;
    StateBuilder b(q.pack, "..");
    const auto id = b.add(Side::Player, {0, 0});
    auto& u = plain_unit(b, id);
    // A huge str must not show in the defence, which stays 80 because lead is still 10.
    u.str = 139;
    EXPECT_EQ(defense_power(b.state, q.pack, id, 0), 80);
    u.equip.armor = "mail";
    u.equip.weapon = "axe";
    EXPECT_EQ(defense_power(b.state, q.pack, id, 0), 160);
    // The extra 20 is added before the armour doubles the sum: (80 + 20) * 2 = 200.
    EXPECT_EQ(defense_power(b.state, q.pack, id, 20), 200);
}

TEST(BattleCombat, BaseDamageTerrainAndAffinity) {
    struct Case {
        const char* name;
        std::int32_t defender_def;  // defence power is 10 x def + 30
        Pos at;
        std::int32_t affinity;  // 0: none listed
        std::int32_t terrain_defense;
        std::int32_t expected;
    };
    // Damage is the attack less half the defence: 100 - 80 / 2 = 60. Terrain takes its percentage
    // off, 60 * 80 / 100 = 48, and a negative value adds to it, 60 * 150 / 100 = 90. A defence of
    // 200 would leave 0, but a hit does at least 1.
    const Case cases[] = {
        {"attack 100, defence 80 on plain", 5, {0, 0}, 0, 20, 60},
        {"on defence-20 terrain", 5, {1, 0}, 0, 20, 48},
        {"defence twice the attack", 17, {0, 0}, 0, 20, 1},
        {"defence above twice the attack", 30, {0, 0}, 0, 20, 1},
        {"affinity 150", 5, {0, 0}, 150, 20, 40},
        {"negative terrain defence", 5, {1, 0}, 0, -50, 90},
        {"outside the map: no terrain", 5, {9, 9}, 0, 20, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CombatPack p;
        for (auto& t : p.pack.terrain)
            if (t.id == "forest") t.defense = c.terrain_defense;
        p.pack.classes.at("cavalry").def = c.defender_def;
        if (c.affinity != 0) p.pack.rules.affinity["foot"]["horse"] = c.affinity;
        StateBuilder b(p.pack, ".T");
        const auto a = b.add(Side::Player, {0, 0});
        const auto d = b.add(Side::Enemy, {1, 0}, "cavalry");
        plain_unit(b, a);
        plain_unit(b, d);
        // The defender's tile comes from the last two arguments. The unit itself stands on the
        // forest at (1, 0) in every case, yet {0, 0} is reckoned as plain.
        EXPECT_EQ(base_damage(b.state, p.pack, a, 0, d, 0, c.at.x, c.at.y), c.expected);
    }
}

TEST(BattleCombat, AffinityFallsBackTo100) {
    CombatPack p;
    // The table is keyed by the attacker's kind first and the defender's second; a pair that is
    // not listed counts as 100 percent.
    p.pack.rules.affinity["foot"]["foot"] = 70;
    StateBuilder b(p.pack, "...");
    const auto a = b.add(Side::Player, {0, 0});
    const auto foot = b.add(Side::Enemy, {1, 0});
    const auto horse = b.add(Side::Enemy, {2, 0}, "cavalry");
    EXPECT_EQ(class_affinity(b.state, p.pack, a, foot), 70);
    EXPECT_EQ(class_affinity(b.state, p.pack, a, horse), 100);
    EXPECT_EQ(class_affinity(b.state, p.pack, horse, a), 100);
}

TEST(BattleCombat, FlankingUnderExtendedRules) {
    CombatPack p;
    StateBuilder b(p.pack, ".....\n.....\n.....");
    const auto d = b.add(Side::Enemy, {2, 1});
    const auto a = b.add(Side::Player, {1, 0});  // diagonal, not a flanker itself
    plain_unit(b, a);
    plain_unit(b, d);
    const auto plain = melee_damage(b.state, p.pack, a, d);
    ASSERT_EQ(plain, 60);
    b.state.extended_rules = true;
    // The four orthogonal neighbours of the defender, filled one by one. Each adds 10 percent up
    // to a limit of 30, so the fourth changes nothing: 60 becomes 66, 72, 78 and 78.
    const Pos around[] = {{2, 0}, {1, 1}, {3, 1}, {2, 2}};
    const std::int32_t bonus[] = {10, 20, 30, 30};
    const std::int32_t damage[] = {66, 72, 78, 78};
    EXPECT_EQ(flank_bonus_pct(b.state, a, d), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        b.add(Side::Ally, around[i]);
        EXPECT_EQ(flank_bonus_pct(b.state, a, d), bonus[i]);
        EXPECT_EQ(melee_damage(b.state, p.pack, a, d), damage[i]);
    }
    // Units of the other camp and retreated units do not flank.
    b.state.units[2].side = Side::Enemy;
    // Units 2 and 3 are the first two flankers added. With one changed to the defender's side and
    // one gone, two are left for 20 percent.
    b.state.units[3].state = UnitState::Retreated;
    EXPECT_EQ(flank_bonus_pct(b.state, a, d), 20);
    b.state.extended_rules = false;
    EXPECT_EQ(flank_bonus_pct(b.state, a, d), 0);
}

TEST(BattleCombat, CounterEligibility) {
    struct Case {
        const char* name;
        const char* range;
        Pos attacker;
        bool original;
        bool confused;
        bool expected;
    };
    const Case cases[] = {
        {"adjacent4, orthogonal", "adjacent4", {1, 2}, false, false, true},
        {"adjacent4, diagonal", "adjacent4", {1, 1}, false, false, false},
        {"adjacent8, diagonal", "adjacent8", {1, 1}, false, false, true},
        {"archer never counters", "archer", {1, 2}, false, false, false},
        {"two tiles away", "adjacent8", {0, 2}, false, false, false},
        {"unknown range", "nowhere", {1, 2}, false, false, false},
        {"confused, engine formulas", "adjacent4", {1, 2}, false, true, true},
        {"confused, original formulas", "adjacent4", {1, 2}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CombatPack p;
        p.pack.classes.at("cavalry").range = {variant::RangeSpec::Shape{c.range}};
        if (c.original) p.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
        StateBuilder b(p.pack, "....\n....\n....");
        const auto a = b.add(Side::Player, {0, 0});
        const auto d = b.add(Side::Enemy, {2, 2}, "cavalry");
        if (c.confused) b.unit(d).statuses.push_back({StatusKind::Confused, 2});
        // The attacker is judged at the given tile, not at (0, 0) where it stands, so a counter
        // can be asked about before the attacker has moved.
        EXPECT_EQ(can_counter(b.state, p.pack, a, c.attacker.x, c.attacker.y, d), c.expected);
    }
    CombatPack p;
    StateBuilder b(p.pack, "..");
    const auto a = b.add(Side::Player, {0, 0});
    const auto d = b.add(Side::Enemy, {1, 0});
    EXPECT_TRUE(can_counter(b.state, p.pack, a, 0, 0, d));
    // Both units are infantry and adjacent, so this flag alone turns the answer round.
    p.pack.classes.at("infantry").provokes_counter = false;
    EXPECT_FALSE(can_counter(b.state, p.pack, a, 0, 0, d));
}

TEST(BattleCombat, MoraleLoss) {
    CombatPack p;
    p.pack.rules.morale_loss_pct = 50;
    // The share of maximum hp lost, scaled by the rule's percentage: 30 of 100 at 50 percent is
    // 15, and 31 gives 15.5, hence 16.
    EXPECT_EQ(morale_loss_of(p.pack, 30, 100), 15);
    EXPECT_EQ(morale_loss_of(p.pack, 31, 100), 16);  // rounded up
    EXPECT_EQ(morale_loss_of(p.pack, 1, 0), 50);     // no division by a maximum of 0
    EXPECT_EQ(morale_loss_of(p.pack, 1, -5), 50);
    // The product is far beyond 32 bits and must be held to the largest value instead of wrapping.
    EXPECT_EQ(morale_loss_of(p.pack, kMax, 1), kMax);
    p.pack.rules.morale_loss_pct = 0;
    EXPECT_EQ(morale_loss_of(p.pack, 30, 100), 0);
}

// Percent rolls of seed 0: 88, 43, 2, 97, 10, 32.
TEST(BattleCombat, ConfusionRoll) {
    struct Case {
        const char* name;
        bool enabled;
        std::int32_t morale, previous, lead;
        bool confused;
        std::uint64_t seed;
        ConfusionResult expected;
        bool confused_after;
        int draws;
    };
    // A unit whose morale fell below 30 is confused on a roll under 60; seed 3 begins with 11,
    // seed 0 with 88. A confused unit whose morale rose is cured on a roll under (morale + lead) /
    // 3, so 60 + 60 gives 40. At 100 or more the cure is certain and at 0 impossible, and neither
    // draws a roll.
    const Case cases[] = {
        {"disabled", false, 10, 50, 0, false, 0, ConfusionResult::Nothing, false, 0},
        {"fell to 29, roll 88", true, 29, 50, 0, false, 0, ConfusionResult::Nothing, false, 1},
        {"fell to 29, roll 11", true, 29, 50, 0, false, 3, ConfusionResult::Confused, true, 1},
        {"fell but stays at 30", true, 30, 50, 0, false, 3, ConfusionResult::Nothing, false, 0},
        {"rose, confused, roll 88 vs 40", true, 60, 50, 60, true, 0, ConfusionResult::Nothing, true, 1},
        {"rose, confused, q over 299", true, 100, 50, 250, true, 0, ConfusionResult::Cured, false, 0},
        {"morale 100 unchanged gets a try", true, 100, 100, 150, true, 3, ConfusionResult::Cured, false, 1},
        {"q below 3", true, 2, 1, 0, true, 0, ConfusionResult::Nothing, true, 0},
        {"unchanged below 100", true, 60, 60, 200, true, 0, ConfusionResult::Nothing, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CombatPack p;
        StateBuilder b(p.pack, "..");
        const auto id = b.add(Side::Enemy, {0, 0});
        auto& u = b.unit(id);
        u.morale = c.morale;
        u.lead = c.lead;
        if (c.confused) u.statuses.push_back({StatusKind::Confused, 2});
        b.state.rng.state = c.seed;
        Rng expected_rng{c.seed};
        // A generator advanced by hand shows exactly how many rolls were used. One draw too many
        // would shift all later results of a battle.
        for (int i = 0; i < c.draws; ++i)
            expected_rng.next();
        EXPECT_EQ(confusion_roll(b.state, c.enabled, id, c.previous), c.expected);
        EXPECT_EQ(b.unit(id).has_status(), c.confused_after);
        EXPECT_EQ(b.state.rng, expected_rng);
    }
    // Newly confused units stay so until cured; a confused unit's turns are raised to match.
    CombatPack p;
    StateBuilder b(p.pack, "..");
    const auto id = b.add(Side::Enemy, {0, 0});
    b.unit(id).morale = 10;
    b.unit(id).statuses.push_back({StatusKind::Confused, 2});
    b.state.rng.state = 3;
    EXPECT_EQ(confusion_roll(b.state, true, id, 40), ConfusionResult::Confused);
    // The existing entry is lengthened from 2 turns; no second one is added beside it.
    EXPECT_EQ(b.unit(id).statuses, (std::vector<ActiveStatus>{{StatusKind::Confused, kStatusUntilCured}}));
}

TEST(BattleCombat, RetreatDropsItem) {
    CombatPack p;
    StateBuilder b(p.pack, "..");
    const auto id = b.add(Side::Enemy, {0, 0});
    b.unit(id).drop = "herb";
    Events events;
    // The flag decides whether the carried item falls. Here the unit leaves without it, so the
    // item is still there for the call further down.
    retreat_unit(b.state, id, false, events);
    EXPECT_EQ(events, (Events{{E::Retreated{id}}}));
    EXPECT_TRUE(b.state.items_found.empty());
    events.clear();
    retreat_unit(b.state, id, true, events);  // already gone: nothing
    EXPECT_TRUE(events.empty());
    // Made active again by hand, since a unit that is already gone is passed over before its item
    // is looked at.
    b.unit(id).state = UnitState::Active;
    retreat_unit(b.state, id, true, events);
    EXPECT_EQ(events, (Events{{E::Retreated{id}}, {E::ItemDropped{id, "herb"}}}));
    EXPECT_EQ(b.state.items_found, std::vector<std::string>{"herb"});
    EXPECT_EQ(b.unit(id).state, UnitState::Retreated);
}

TEST(BattleCombat, RangeTilesAndTargets) {
    CombatPack p;
    p.pack.classes.at("cavalry").range = {
        variant::RangeSpec::Offsets{{{0, 0}, {1, 0}, {1, 0}, {-1, 0}, {0, 1}}}};
    StateBuilder b(p.pack, "...\n...");
    const auto a = b.add(Side::Player, {0, 0}, "cavalry");
    const auto e1 = b.add(Side::Enemy, {0, 1});
    const auto ally = b.add(Side::Ally, {1, 0});
    // Of the five offsets, {0, 0} is the unit's own tile, the second {1, 0} is a repeat and {-1,
    // 0} lies off the map. The rest keep the order in which the class lists them.
    EXPECT_EQ(attack_range_tiles(b.state, p.pack, a, 0, 0), (std::vector<Pos>{{1, 0}, {0, 1}}));
    EXPECT_EQ(attack_targets_from(b.state, p.pack, a, 0, 0), std::vector<std::uint64_t>{e1});
    b.unit(ally).side = Side::Enemy;
    // Targets come in order of id, not of tile: (1, 0) is the first tile in range, yet its unit is
    // listed second.
    EXPECT_EQ(attack_targets_from(b.state, p.pack, a, 0, 0), (std::vector<std::uint64_t>{e1, ally}));
    // Imagined elsewhere, the attacker's own tile is not a target.
    EXPECT_EQ(attack_targets_from(b.state, p.pack, a, 0, -1), std::vector<std::uint64_t>{});
    EXPECT_EQ(attack_range_tiles(b.state, p.pack, a, 2, 1), (std::vector<Pos>{{1, 1}}));
    p.pack.classes.at("cavalry").range = {variant::RangeSpec::Shape{"nowhere"}};
    EXPECT_TRUE(attack_range_tiles(b.state, p.pack, a, 0, 0).empty());
}

// Attacker: attack 140, defence 120 at morale 40. Defender: attack 114 (str 50), defence 120.
struct Duel {
    CombatPack p;
    // Built from `p.pack`, so `p` has to be declared first; the two ids below in turn need the
    // builder.
    StateBuilder b{p.pack, "...\n..."};
    std::uint64_t a = b.add(Side::Player, {0, 0});
    std::uint64_t d = b.add(Side::Enemy, {1, 0});

    Duel() {
        // Morale adds to both powers: attack 100 + 40 = 140 and defence 80 + 40 = 120, so the
        // first strike does 140 - 60 = 80.
        plain_unit(b, a).morale = 40;
        auto& u = plain_unit(b, d);
        u.morale = 40;
        // Str 50 gives 4000 / 90 = 44 in place of 30, and a counter chance of 50 percent with the
        // divisor at 100. The defence does not read str and stays 120.
        u.str = 50;
    }
};

TEST(BattleCombat, AttackGoldenWithCounter) {
    Duel g;
    g.p.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
    g.b.state.rng.state = 0;  // rolls 88 (no confusion), 43 (< 50: counter), 2 (< 60: confused)
    const auto events = resolve_attack(g.b.state, g.p.pack, g.a, g.d);
    // 80 damage would cost 80 morale, but the defender has 40 to lose. It strikes back at morale 0
    // with 70 + 44 = 114, so 114 - 60 = 54, halved to 27. The attacker falls to morale 13, below
    // 30, and the third roll confuses it.
    const Events expected{
        {E::Strike{g.a, g.d, 80, 40, false}},
        {E::Strike{g.d, g.a, 27, 27, true}},
        {E::Confused{g.a}},
        {E::ExpGained{g.a, 8}},
    };
    EXPECT_EQ(events, expected);
    const auto& a = g.b.unit(g.a);
    const auto& d = g.b.unit(g.d);
    EXPECT_EQ(d.hp, 20);
    EXPECT_EQ(d.morale, 0);
    EXPECT_EQ(a.hp, 73);
    EXPECT_EQ(a.morale, 13);
    EXPECT_EQ(a.exp, 8u);
    EXPECT_EQ(a.statuses, (std::vector<ActiveStatus>{{StatusKind::Confused, kStatusUntilCured}}));
    Rng after{0};
    for (int i = 0; i < 3; ++i)
        after.next();
    // Three draws in all; the attack must leave the generator just after them.
    EXPECT_EQ(g.b.state.rng, after);
}

TEST(BattleCombat, AttackGoldenKillOfCommander) {
    Duel g;
    auto& d = g.b.unit(g.d);
    d.hp = 50;
    d.commander = true;
    d.drop = "herb";
    const auto events = resolve_attack(g.b.state, g.p.pack, g.a, g.d);
    // The strike reports the full 80 although 50 hp were left, while hp itself stops at 0.
    // Experience is 20 for the kill plus 30 for the commander, and the 8 for a plain attack is not
    // added.
    const Events expected{
        {E::Strike{g.a, g.d, 80, 40, false}},
        {E::Retreated{g.d}},
        {E::ItemDropped{g.d, "herb"}},
        {E::ExpGained{g.a, 50}},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(g.b.unit(g.d).hp, 0);
    EXPECT_EQ(g.b.state.rng, Rng{0});  // engine formulas, no counter: nothing drawn
}

TEST(BattleCombat, AttackWithoutCounter) {
    struct Case {
        const char* name;
        std::int32_t counter_divisor;
        std::int32_t str;
        bool draws;
    };
    // Seed 0's first roll is 88.
    const Case cases[] = {
        {"divisor 0: never", 0, 50, false},
        {"chance 0: no draw", 100, 0, false},
        {"chance 50, roll 88", 100, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Duel g;
        g.p.pack.rules.counter_divisor = c.counter_divisor;
        g.b.unit(g.d).str = c.str;
        const auto events = resolve_attack(g.b.state, g.p.pack, g.a, g.d);
        EXPECT_EQ(events, (Events{{E::Strike{g.a, g.d, 80, 40, false}}, {E::ExpGained{g.a, 8}}}));
        // The seed starts at 0, so any other state means that a roll was drawn.
        EXPECT_EQ(g.b.state.rng.state != 0, c.draws);
    }
    // A confused defender brought to morale 0 retreats first; one merely at morale 0 stays.
    Duel g;
    g.b.unit(g.d).statuses.push_back({StatusKind::Confused, 2});
    // Counters are switched off so that the retreat can come from the lost morale alone. The
    // defender still has 20 hp, and the attacker earns the 8 for an attack, not the 20 for a kill.
    g.p.pack.rules.counter_divisor = 0;
    const auto events = resolve_attack(g.b.state, g.p.pack, g.a, g.d);
    EXPECT_EQ(events,
              (Events{{E::Strike{g.a, g.d, 80, 40, false}}, {E::Retreated{g.d}}, {E::ExpGained{g.a, 8}}}));
}

TEST(BattleCombat, Forecast) {
    struct Case {
        const char* name;
        bool original;
        std::int32_t defender_hp;
        bool confused;
        std::optional<CounterForecast> counter;
    };
    // The strike takes 80 hp and 40 morale; struck back at morale 0, the counter does 27.
    const Case cases[] = {
        {"engine", false, 100, false, CounterForecast{27, 50}},
        {"original: shaken below 30", true, 100, false, CounterForecast{27, 20}},
        {"lethal strike", false, 80, false, std::nullopt},
        {"confused and routed", false, 100, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Duel g;
        if (c.original) g.p.pack.rules.strategy_formulas = pack::StrategyFormulas::Original;
        g.b.unit(g.d).hp = c.defender_hp;
        if (c.confused) g.b.unit(g.d).statuses.push_back({StatusKind::Confused, 2});
        const auto f = attack_forecast(g.b.state, g.p.pack, g.a, g.d);
        EXPECT_EQ(f.damage, 80);
        EXPECT_EQ(f.affinity, 100);
        EXPECT_EQ(f.counter, c.counter);
    }
    Duel g;
    g.b.unit(g.d).str = 500;  // chance held to 100
    // Str 500 would give 500 percent with the divisor at 100.
    EXPECT_EQ(attack_forecast(g.b.state, g.p.pack, g.a, g.d).counter->counter_chance, 100);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
