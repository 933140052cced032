/*
 * Fills a battle state by hand and checks that battle_result copies units, items, flags and gold
 * into the campaign's record, and that victory is true only once the outcome is a victory.
 */
#include "kestrel/battle/result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

TEST(BattleResult, CarriesWhatTheCampaignTakes) {
    BattleState s;
    s.battle_id = "b07";
    Unit hero;
    hero.id = 0;
    hero.officer = "hero";
    hero.class_ = "lancer";
    hero.level = 4;
    hero.exp = 55;
    hero.str = 70;
    hero.int_ = 40;
    hero.lead = 60;
    hero.equip.weapon = "spear";
    // A unit that has left the field is still reported; the result must hold both units.
    hero.state = UnitState::Retreated;
    Unit grunt;
    grunt.id = 1;
    grunt.side = Side::Enemy;
    grunt.class_ = "bandit";
    s.units = {hero, grunt};
    s.items_used = {{"herb", 2}};
    s.flags = {{"met", 1}};
    s.start_flags = {{"old", 1}};
    s.gold_found = 120;
    // Found items are a plain list in which repeats stand for separate finds, unlike items_used,
    // which pairs an id with a count.
    s.items_found = {"herb", "herb"};

    const auto undecided = battle_result(s);
    EXPECT_EQ(undecided.battle_id, "b07");
    ASSERT_EQ(undecided.units.size(), 2u);
    EXPECT_EQ(undecided.units[0],
              (campaign::UnitResult{Side::Player, "hero", "lancer", 4, 55, 70, 40, 60,
                                    pack::Equipment{"spear", std::nullopt, std::nullopt}}));
    EXPECT_EQ(undecided.units[1].side, Side::Enemy);
    EXPECT_EQ(undecided.items_used, s.items_used);
    EXPECT_EQ(undecided.flags, s.flags) << "the battle's own flags, not the start flags";
    EXPECT_EQ(undecided.gold_found, 120);
    EXPECT_EQ(undecided.items_found, s.items_found);
    EXPECT_FALSE(undecided.victory);

    // No outcome and a defeat both read as no victory, so the flag alone cannot tell an unfinished
    // battle from a lost one.
    s.outcome = Outcome{Outcome::Defeat{DefeatReason::TurnLimit}};
    EXPECT_FALSE(battle_result(s).victory);
    s.outcome = Outcome{Outcome::Victory{}};
    EXPECT_TRUE(battle_result(s).victory);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
