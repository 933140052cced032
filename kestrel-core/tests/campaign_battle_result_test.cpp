/*
 * Checks what a finished battle leaves behind in the campaign when apply_battle_result takes it
 * over. Growth of officers, items used up and flags are carried over whether the battle is won or
 * lost; gold, found items and the entry in the list of battles won need a victory. Each test
 * starts with a fresh army of hero, friend and lady, at roster places 0, 1 and 2, applies a
 * hand-made result and compares the campaign's fields. Helpers build results with only the part a
 * test is about.
 */
#include "kestrel/campaign/battle_result.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "campaign_fixture.hpp"

namespace kestrel::campaign {
namespace {
namespace KESTREL_UNITY_ID {

using testing::camp_pack;
using testing::with_officers;
using variant::Side;

// Experience and the three abilities all have different numbers, so a value copied into the wrong
// field would show.
UnitResult unit_of(Side side, std::string officer, std::uint32_t level) {
    return {side, std::move(officer), "guard", level, 77, 81, 82, 83, {"axe", "mail", std::nullopt}};
}

// The values a unit carries into the roster entry of the same officer.
OfficerState carried(const UnitResult& u, bool away = false) {
    // Needs a unit with an officer: the optional is read without a check, so a generic unit must
    // not be passed in.
    return {*u.officer, u.class_, u.level, u.exp, u.str, u.int_, u.lead, u.equip, away};
}

// For tests about units alone; everything else keeps its default.
BattleResult units_only(std::vector<UnitResult> units) {
    BattleResult b;
    b.units = std::move(units);
    return b;
}

BattleResult won(std::string battle_id, std::int64_t gold_found, std::vector<std::string> items_found = {}) {
    BattleResult b;
    b.battle_id = std::move(battle_id);
    b.victory = true;
    b.gold_found = gold_found;
    b.items_found = std::move(items_found);
    return b;
}

// The state is built from the pack, so the pack has to be declared first.
class ApplyBattleResult : public ::testing::Test {
  protected:
    load::LoadedPack pack = camp_pack();
    CampaignState state = with_officers(pack, {"hero", "friend", "lady"});
};

TEST_F(ApplyBattleResult, PlayerOfficersCarryTheirGrowth) {
    // Taken before the copy below, so that the comparison covers the away mark too.
    state.roster[2].away = true;
    const auto away_before = state.roster[2];
    const auto friend_before = state.roster[1];
    BattleResult battle;
    battle.units = {
        unit_of(Side::Enemy, "hero", 99),                          // an enemy unit with a roster id
        unit_of(Side::Player, "hero", 3),                          // a lower level still overwrites
        unit_of(Side::Player, "hero", 40),                         // only the first unit of an officer counts
        unit_of(Side::Ally, "friend", 30),                         // allied units carry nothing back
        unit_of(Side::Player, "lady", 30),                         // away: unchanged
        unit_of(Side::Player, "stranger", 9),                      // not in the army
        {Side::Player, std::nullopt, "guard", 9, 9, 9, 9, 9, {}},  // a generic unit
    };
    state.apply_battle_result(pack, battle);
    // Entry 1, level 3, is the hero's first unit on the player's side. The enemy at 99 is passed
    // over, and the later one at 40 comes too late.
    EXPECT_EQ(state.roster[0], carried(battle.units[1]));
    EXPECT_EQ(state.roster[1], friend_before);
    EXPECT_EQ(state.roster[2], away_before);
    // The stranger and the generic unit must not have been added to the army.
    EXPECT_EQ(state.roster.size(), 3u);
}

TEST_F(ApplyBattleResult, EmptySlotsEmptyTheRosterSlots) {
    // Makes sure there is a weapon to lose; with an empty slot from the start the test would prove
    // nothing.
    ASSERT_EQ(state.roster[0].equip.weapon, "sword");
    auto unit = unit_of(Side::Player, "hero", 16);
    unit.equip = {};
    state.apply_battle_result(pack, units_only({unit}));
    EXPECT_EQ(state.roster[0].equip, Equipment{});
}

TEST_F(ApplyBattleResult, ItemsUsedUp) {
    state.inventory = {{"herb", 3}, {"seal", 3}, {"manual", 3}, {"axe", 1}};
    BattleResult battle;
    // Covers four cases: herb is used up exactly, seal would go below zero (3 - 5), manual keeps
    // 2, and orb was never held.
    battle.items_used = {{"herb", 3}, {"seal", 5}, {"manual", 1}, {"orb", 2}};
    state.apply_battle_result(pack, battle);
    // A count that reaches zero loses its entry altogether, and using more than is held ends there
    // too instead of wrapping round.
    EXPECT_EQ(state.inventory, (ItemCounts{{"axe", 1}, {"manual", 2}}));
}

TEST_F(ApplyBattleResult, DefeatKeepsGrowthItemsAndFlagsOnly) {
    state.inventory = {{"herb", 2}};
    state.flags = {{"kept", 1}, {"over", 1}};
    state.gold = 700;
    state.battles_won = {"b00"};
    BattleResult battle{
        .battle_id = "b01",
        .units = {unit_of(Side::Player, "hero", 20)},
        .items_used = {{"herb", 1}},
        .flags = {{"over", -4}, {"new", 2}},
        .victory = false,
        .gold_found = 5000,
        .items_found = {"lance"},
    };
    state.apply_battle_result(pack, battle);
    EXPECT_EQ(state.roster[0], carried(battle.units[0]));
    EXPECT_EQ(state.inventory, (ItemCounts{{"herb", 1}}));
    // The battle's flags are merged in: "over" is overwritten, "new" is added, and "kept", which
    // the battle does not mention, stays.
    EXPECT_EQ(state.flags, (Flags{{"kept", 1}, {"new", 2}, {"over", -4}}));
    // Neither the 5000 gold nor the lance found in the lost battle reaches the campaign.
    EXPECT_EQ(state.gold, 700);
    EXPECT_EQ(state.battles_won, std::vector<std::string>{"b00"});
}

TEST_F(ApplyBattleResult, VictoryAddsGoldItemsAndTheBattle) {
    state.inventory = {{"herb", 1}, {"axe", std::numeric_limits<std::uint32_t>::max()}};
    // Herb is found twice and counts twice, 1 + 2 = 3. Axe is already at the largest count and
    // must stay there instead of going back to 0.
    const auto battle = won("b01", 250, {"herb", "orb", "herb", "axe"});
    state.gold = 100;
    state.apply_battle_result(pack, battle);
    EXPECT_EQ(state.gold, 350);
    // Found items are not looked up in the pack; counts saturate.
    EXPECT_EQ(state.inventory,
              (ItemCounts{{"axe", std::numeric_limits<std::uint32_t>::max()}, {"herb", 3}, {"orb", 1}}));
    EXPECT_EQ(state.battles_won, std::vector<std::string>{"b01"});
    // Won again after a defeat branch looped back to it: listed once.
    state.apply_battle_result(pack, battle);
    EXPECT_EQ(state.battles_won, std::vector<std::string>{"b01"});
}

TEST_F(ApplyBattleResult, GoldFoundStaysWithinTheCap) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::int64_t gold;
        std::int64_t found;
        std::int64_t cap;
        std::int64_t result;
    };
    // 99000 + 5000 is cut to the cap of 100000, and 300 - 500 is raised to 0. The rows with the
    // largest and smallest values would overflow in a plain addition. With a cap of -1 the lower
    // limit of 0 wins over the cap.
    const std::vector<Row> rows = {
        {99000, 5000, 100000, 100000},
        {300, -500, 100000, 0},
        {300, -300, 100000, 0},
        {kMax, kMax, kMax, kMax},
        {10, kMin, kMax, 0},
        {10, 5, -1, 0},
        {10, 5, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.gold << " + " << r.found << ", cap " << r.cap);
        // Cap and gold are both set again for each row, so the rows can share one campaign without
        // affecting each other.
        pack.rules.gold_cap = r.cap;
        state.gold = r.gold;
        state.apply_battle_result(pack, won("b", r.found));
        EXPECT_EQ(state.gold, r.result);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
