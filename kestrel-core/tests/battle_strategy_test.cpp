/*
 * Checks how a strategy is cast: its chance, its amount, what it does to units and which events it
 * reports. The tests start from Cast, a small pack and map with a player caster and an enemy
 * target of equal intellect, and change the rule in question before the call. Some call the
 * chance, amount or preview function alone. Others run cast_strategy, which changes the state,
 * appends to an event list and may draw from the state's Rng. Where draws matter, the seed is set
 * to 0 and the final generator is compared with a replayed one.
 */
#include "kestrel/battle/strategy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/class.hpp"
#include "kestrel/pack/strategy.hpp"
#include "kestrel/pack/terrain.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using E = BattleEvent;
using Fx = variant::Effect;

// Builds a definition that the pack does not hold; the chance, amount and cast functions take the
// definition itself, while the preview looks one up by id.
pack::StrategyDef strategy_of(std::vector<Fx> effects, pack::TargetSide target = pack::TargetSide::Enemy,
                              pack::Area area = pack::Area::Single) {
    pack::StrategyDef s;
    s.id = "test";
    s.target = target;
    s.area = area;
    s.effects = std::move(effects);
    return s;
}

// Members are initialised in the order they are declared: the builder needs the pack, and both ids
// need the builder, so this order must stay.
struct Cast {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, "...\n..."};
    std::uint64_t caster = b.add(Side::Player, {0, 0});
    std::uint64_t target = b.add(Side::Enemy, {2, 0});

    Cast() {
        // The three rewards differ (8, 20 and 6), so the number in an ExpGained event tells which
        // rule paid it.
        pack.rules.morale_loss_pct = 100;
        pack.rules.exp_attack = {{0, 8}};
        pack.rules.exp_kill = {{0, 20}};
        pack.rules.exp_support = 6;
        pack.rules.exp_per_level = 100;
        pack.rules.level_cap = 30;
        auto& c = b.unit(caster);
        c.int_ = 40;
        c.morale = 50;
        auto& t = b.unit(target);
        t.int_ = 40;
        t.morale = 50;
    }
    void original() { pack.rules.strategy_formulas = pack::StrategyFormulas::Original; }
};

TEST(BattleStrategy, SuccessChance) {
    struct Case {
        const char* name;
        std::int32_t caster_int, target_int;
        bool guard, original, status_effect;
        std::int32_t expected;
    };
    // Equal intellect gives 75; a guarding class, or a status strategy under the original
    // formulas, brings that to 50. With a caster at 0 the target decides: 40 gives 0, while -5
    // gives 100.
    const Case cases[] = {
        {"equal", 40, 40, false, false, false, 75},
        {"equal, original status strategy", 40, 40, false, true, true, 50},
        {"equal, engine status strategy", 40, 40, false, false, true, 75},
        {"target guarded", 40, 40, true, false, false, 50},
        {"no caster intellect", 0, 40, false, false, false, 0},
        {"no intellect at all", 0, -5, false, false, false, 100},
        {"much stronger target", 10, 100, false, false, false, 0},
        {"no target intellect", 10, 0, false, false, false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cast k;
        if (c.original) k.original();
        // The guard belongs to the class, not the unit. Each case has its own Cast and so its own
        // pack, and the change ends with the case.
        k.pack.classes.at("infantry").strategy_guard = c.guard;
        k.b.unit(k.caster).int_ = c.caster_int;
        k.b.unit(k.target).int_ = c.target_int;
        const auto s = c.status_effect ? strategy_of({{Fx::Status{StatusKind::Confused, 2}}})
                                       : strategy_of({{Fx::Damage{30}}});
        EXPECT_EQ(strategy_success_chance(k.b.state, k.pack, k.caster, s, k.target), c.expected);
    }
}

// A boost adds a quarter and drops the fraction: 70 becomes 87.5, then 87. Rain and terrain
// together still count once, and a guard halves 70 to 35. A power of -100 comes to -60 and is held
// at the lower limit, 1 or 0 by formula set.
TEST(BattleStrategy, Amount) {
    struct Case {
        const char* name;
        const char* element;
        bool rain, boost_terrain, guard, original;
        std::int32_t power;
        std::int32_t expected;
    };
    // Level 1, int 40 on both sides: 2 x 40 - 40 adds 40 to the power.
    const Case cases[] = {
        {"plain", nullptr, false, false, false, false, 30, 70},
        {"boosted by the terrain", "fire", false, true, false, false, 30, 87},
        {"water in rain", "water", true, false, false, false, 30, 87},
        {"water in rain on water-boost terrain: once", "water", true, true, false, false, 30, 87},
        {"fire in rain: no boost", "fire", true, false, false, false, 30, 70},
        {"guarded target", nullptr, false, false, true, false, 30, 35},
        {"engine: at least 1", nullptr, false, false, false, false, -100, 1},
        {"original: at least 0", nullptr, false, false, false, true, -100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cast k;
        if (c.original) k.original();
        if (c.rain) k.b.state.weather = Weather::Rain;
        k.pack.classes.at("infantry").strategy_guard = c.guard;
        auto s = strategy_of({{Fx::Damage{c.power}}});
        if (c.element) s.element = c.element;
        pack::TerrainDef terrain;
        // Both elements are listed, so one terrain serves the fire and the water case; passing a
        // null pointer stands for no terrain boost.
        terrain.boost = {"fire", "water"};
        EXPECT_EQ(strategy_amount(k.b.state, k.pack, k.caster, s, c.power, k.target,
                                  c.boost_terrain ? &terrain : nullptr),
                  c.expected);
    }
}

// Percent rolls of seed 0: 88, 43, 2, 97, 10, 32.
TEST(BattleStrategy, CastGolden) {
    Cast k;
    k.original();
    const auto second = k.b.add(Side::Enemy, {1, 1});
    k.b.unit(second).int_ = 40;
    k.b.unit(second).morale = 50;
    k.b.unit(second).hp = 40;
    // The unit that carries the drop is the one that is missed, so no drop may appear among the
    // events.
    k.b.unit(k.target).drop = "herb";
    k.b.unit(k.target).hp = 60;
    k.b.state.rng.state = 0;
    const auto s = strategy_of({{Fx::Damage{30}}, {Fx::Damage{30}}});
    // The strategy's area is Single, yet both units are handled: cast_strategy works through the
    // list it is given, in order, and the order decides who gets which roll.
    const std::vector<std::uint64_t> targets{k.target, second};
    Events events;
    cast_strategy(k.b.state, k.pack, k.caster, s, 2, 0, targets, events);
    // First target: roll 88 misses (chance 75). Second: roll 43 hits; 70 + below(1) (a draw of 0) takes
    // its 40 hp and all its morale; at 0 hp there is no confusion roll and no second damage.
    StrategyHit miss;
    miss.unit = k.target;
    StrategyHit hit;
    hit.unit = second;
    hit.success = true;
    // The hit reports the full 70, not the 40 hp that were left; the loss is held only in the
    // unit, whose hp stops at 0.
    hit.damage = 70;
    hit.morale = -50;
    // The retreat follows the report of the cast, and experience comes last. The caster gets the
    // 20 for a kill once, without the 8 for an attack on top.
    const Events expected{
        {E::StrategyUsed{k.caster, "test", {2, 0}, {miss, hit}}},
        {E::Retreated{second}},
        {E::ExpGained{k.caster, 20}},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(k.b.unit(k.caster).facing, Dir::Right);
    EXPECT_TRUE(k.b.unit(k.caster).acted);
    EXPECT_EQ(k.b.unit(second).hp, 0);
    EXPECT_EQ(k.b.unit(k.target).hp, 60);
    // Three steps: a success roll for each target and the spread of the one hit. Any further draw
    // in the cast would fail here.
    Rng after{0};
    for (int i = 0; i < 3; ++i)
        after.next();
    EXPECT_EQ(k.b.state.rng, after);
}

TEST(BattleStrategy, EngineSpreadAndConfusion) {
    Cast k;
    // A guard would halve the amount and spoil the sum worked out below.
    k.pack.classes.at("infantry").strategy_guard = false;
    k.b.unit(k.caster).int_ = 2000;  // chance 100: no success roll
    // More than the highest possible damage, 4070 + 81 = 4151, so the target survives and a
    // confusion would be visible on it.
    k.b.unit(k.target).hp = 5000;
    k.b.unit(k.target).max_hp = 5000;
    k.b.state.rng.state = 0;
    const auto s = strategy_of({{Fx::Damage{30}}});
    const std::vector<std::uint64_t> targets{k.target};
    Events events;
    cast_strategy(k.b.state, k.pack, k.caster, s, 2, 0, targets, events);
    // 30 + 2 x (2000 + 40) - 40 = 4070, plus below(82): one draw. Engine formulas never confuse.
    ASSERT_FALSE(events.empty());
    const auto& used = std::get<E::StrategyUsed>(events.front().value);
    ASSERT_EQ(used.hits.size(), 1u);
    Rng rng{0};
    // This call also advances rng by the one expected draw, so the comparison of the generators
    // has to come after it.
    EXPECT_EQ(used.hits[0].damage, 4070 + static_cast<std::int32_t>(rng.below(82)));
    EXPECT_EQ(k.b.state.rng, rng);
    EXPECT_FALSE(k.b.unit(k.target).has_status());
}

TEST(BattleStrategy, HealHalvedBelow30AndSupportExp) {
    struct Case {
        const char* name;
        std::int32_t morale;
        pack::Area area;
        std::int32_t healed;
        std::uint32_t exp;
    };
    // 2 x (40 + 0) + 30 = 110, halved at morale 29; held to the 100 hp missing.
    const Case cases[] = {
        {"morale 29", 29, pack::Area::Single, 55, 9},
        {"morale 30", 30, pack::Area::Single, 100, 9},
        {"cross: the rules' reward", 30, pack::Area::Cross, 100, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cast k;
        // A single-target heal pays this class value, 9; the cross-shaped one pays exp_support
        // from the rules, 6.
        k.pack.classes.at("infantry").support_exp = 9;
        const auto ally = k.b.add(Side::Player, {1, 0});
        k.b.unit(ally).max_hp = 200;
        k.b.unit(ally).hp = 100;
        k.b.unit(ally).morale = c.morale;
        const auto s = strategy_of({{Fx::Heal{30}}}, pack::TargetSide::Ally, c.area);
        const std::vector<std::uint64_t> targets{ally};
        Events events;
        cast_strategy(k.b.state, k.pack, k.caster, s, 1, 0, targets, events);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(std::get<E::StrategyUsed>(events[0].value).hits.at(0).healed, c.healed);
        EXPECT_EQ(events[1], (E{E::ExpGained{k.caster, c.exp}}));
        // The generator is still in its default state: healing an ally takes neither a success
        // roll nor a spread.
        EXPECT_EQ(k.b.state.rng, Rng{});
    }
}

TEST(BattleStrategy, StatusTurns) {
    struct Case {
        const char* name;
        bool original;
        Side phase;
        std::uint8_t expected;
    };
    // The strategy asks for 2 turns. Under the engine formulas a cast in the caster's phase stores
    // 2 + 1 = 3, and one in the target's own phase stores 2. The original formulas store 255, the
    // most a uint8_t holds, whatever was asked.
    const Case cases[] = {
        {"engine, in the caster's phase", false, Side::Player, 3},
        {"engine, in the target's phase", false, Side::Enemy, 2},
        {"original", true, Side::Player, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cast k;
        if (c.original) k.original();
        // 1000 against 0 makes the chance 100, so the result does not hang on the seed.
        k.b.unit(k.caster).int_ = 1000;
        k.b.unit(k.target).int_ = 0;
        k.b.state.phase = c.phase;
        const auto s = strategy_of({{Fx::Status{StatusKind::Confused, 2}}});
        const std::vector<std::uint64_t> targets{k.target};
        Events events;
        cast_strategy(k.b.state, k.pack, k.caster, s, 2, 0, targets, events);
        EXPECT_EQ(k.b.unit(k.target).statuses,
                  (std::vector<ActiveStatus>{{StatusKind::Confused, c.expected}}));
        // Stops the test before events[1] is read from a list that is too short.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1], (E{E::Confused{k.target}}));
        EXPECT_EQ(std::get<E::StrategyUsed>(events[0].value).hits.at(0).status, StatusKind::Confused);
    }
}

TEST(BattleStrategy, Preview) {
    Cast k;
    k.b.unit(k.target).int_ = 40;
    const auto preview = strategy_preview(k.b.state, k.pack, k.caster, "scorch", 2, 0);
    // Scorch: fire, power 30, single; the target stands on plain, where fire may not be cast.
    EXPECT_TRUE(preview.empty());
    const auto blast = strategy_preview(k.b.state, k.pack, k.caster, "blast", 2, 0);
    ASSERT_EQ(blast.size(), 1u);
    // Equal intellect gives the chance of 75, and 70 is the amount before any spread is drawn.
    EXPECT_EQ(blast[0], (StrategyPreviewHit{k.target, 75, 70}));
    // An id the pack does not know gives an empty preview, the same answer as a cast the terrain
    // forbids.
    EXPECT_TRUE(strategy_preview(k.b.state, k.pack, k.caster, "missing", 2, 0).empty());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
