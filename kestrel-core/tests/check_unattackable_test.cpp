/*
 * Checks the warning for battles that can be won only by defeating every enemy while some enemy
 * can never be attacked. Most cases start from island_pack(), where water separates the two sides,
 * change one condition, and pass the pack through unattackable(), which runs check_battle and
 * keeps just this warning. The result is compared with never_attacked(), which rebuilds the
 * expected text from a name and a position. The last test calls walkable_region directly on a
 * small map to pin down which tiles count as walkable.
 */
#include "kestrel/check/unattackable.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "check_fixture.hpp"
#include "kestrel/check/battle.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;
using variant::EventAction;
using A = EventAction;

// Two shores with three columns of water between them: (0..2) on the left, (6..8) on the right.
constexpr std::string_view kShores = "...~~~...\n...~~~...\n...~~~...\n";

// b01 of the clean pack on the two shores: the player deploys on the left, one bandit waits on the right.
load::LoadedPack island_pack() {
    auto pack = clean_pack();
    auto& b = pack.battles.at("b01");
    b.map.rows = kShores;
    b.deploy.slots = {{0, 0}, {0, 1}};
    // Copied by value, because the assignment to b.units below discards the original.
    auto bandit = b.units[1];
    bandit.pos = {7, 1};
    b.units = {bandit};
    // Clears the rest of the battle so that the whole check has nothing else to report. The
    // victory conditions stay as they are: the cases need defeat_all to be the only one.
    b.events.clear();
    b.treasures.clear();
    b.bonus.reset();
    b.defeat.clear();
    return pack;
}

// Filters by the start of the message, so edits that upset other battle checks do not disturb a
// case. The prefix must follow the check's wording: if they drift apart the result is always
// empty, and cases expecting no finding would pass without testing anything.
Findings unattackable(const load::LoadedPack& pack) {
    PackCheck check(pack);
    check_battle(check, pack.battles.at("b01"));
    Findings out;
    for (auto& d : check.diagnostics)
        if (d.message.starts_with("defeat_all is the only way to win")) out.push_back(d);
    return out;
}

Diagnostic never_attacked(std::string_view name, int x, int y) {
    return warning(
        "battle b01",
        fmt::format("defeat_all is the only way to win, but {} at ({}, {}) can never be attacked: no tile "
                    "it can walk to is in reach of anywhere the player's units can walk to from the "
                    "deployment slots",
                    name, x, y));
}

pack::EventDef event(std::vector<EventAction> actions) {
    pack::EventDef e;
    e.trigger = {variant::Trigger::TurnStart{5, variant::Side::Player}};
    e.actions = std::move(actions);
    return e;
}

TEST(Unattackable, EnemyOnAnIsland) {
    auto pack = island_pack();
    EXPECT_EQ(unattackable(pack), Findings{never_attacked("Bandit", 7, 1)});
    // The whole battle still reads well otherwise: the island warning is its only finding.
    PackCheck check(pack);
    // Runs the check without the filter, to compare every diagnostic.
    check_battle(check, pack.battles.at("b01"));
    EXPECT_EQ(check.diagnostics, Findings{never_attacked("Bandit", 7, 1)});
}

// The first unit has a tag and a name and goes by its tag; the boss has an officer as well and
// goes by that. With neither tag nor name left, the third becomes "enemy". Findings follow unit
// order.
TEST(Unattackable, NamedByOfficerThenTagThenName) {
    auto pack = island_pack();
    auto& units = pack.battles.at("b01").units;
    units[0].tag = "bandit";
    auto boss = units[0];
    boss.officer = "rival";
    boss.tag = "boss";
    boss.pos = {8, 2};
    units.push_back(boss);
    auto nameless = units[0];
    nameless.tag.reset();
    nameless.name.reset();
    nameless.pos = {6, 0};
    units.push_back(nameless);
    EXPECT_EQ(unattackable(pack), (Findings{never_attacked("bandit", 7, 1), never_attacked("rival", 8, 2),
                                            never_attacked("enemy", 6, 0)}));
}

// A row of set_terrain actions across the water, inside a `when` that may never hold.
pack::EventDef bridge(std::string_view terrain) {
    std::vector<EventAction> steps;
    // Columns 3 to 5 of row 1 join (2, 1) to (6, 1), the full width of the water.
    for (int x = 3; x <= 5; ++x)
        steps.push_back({A::SetTerrain{{x, 1}, std::string(terrain), std::nullopt}});
    return event({{A::When{{{"never_set"}}, {}, steps}}});
}

TEST(Unattackable, SetTerrainBridgeInAnyEvent) {
    auto pack = island_pack();
    pack.battles.at("b01").events = {bridge("plain")};
    EXPECT_EQ(unattackable(pack), Findings{});
    // A bridge of a terrain no class enters does not help.
    pack.battles.at("b01").events = {bridge("water")};
    EXPECT_EQ(unattackable(pack), Findings{never_attacked("Bandit", 7, 1)});
}

TEST(Unattackable, RetreatTargetsAreSkipped) {
    auto pack = island_pack();
    auto& b = pack.battles.at("b01");
    b.units[0].tag = "bandit";
    // The retreat sits inside a `when`, so the search for targets has to look into nested actions.
    b.events.push_back(event({{A::When{{}, {}, {{A::Retreat{"bandit"}}}}}}));
    EXPECT_EQ(unattackable(pack), Findings{});
    // Dropping the tag leaves the officer as the only thing the new target can match.
    b.units[0].tag.reset();
    b.units[0].officer = "rival";
    std::get<A::Retreat>(std::get<A::When>(b.events[0].actions[0].value).actions[0].value).target = "rival";
    EXPECT_EQ(unattackable(pack), Findings{});
}

TEST(Unattackable, OnlyWhenDefeatAllIsTheOnlyWay) {
    auto pack = island_pack();
    auto& b = pack.battles.at("b01");
    b.victory.push_back({variant::Condition::SurviveTurns{5}});
    EXPECT_EQ(unattackable(pack), Findings{});
    b.victory.pop_back();
    // A victory action nested in a `when` counts as another way to win, just like the extra
    // victory condition above.
    b.events.push_back(event({{A::When{{}, {}, {{A::Victory{}}}}}}));
    EXPECT_EQ(unattackable(pack), Findings{});
    // The victory event must go first, or it would silence the warning by itself and the group
    // would not be tested.
    b.events.clear();
    b.units[0].group = "late";
    EXPECT_EQ(unattackable(pack), Findings{});
}

TEST(Unattackable, NoPlayerStartOnTheMap) {
    auto pack = island_pack();
    auto& b = pack.battles.at("b01");
    // Both slots lie off the map, so there is no place to measure reach from and no warning is
    // given.
    b.deploy.slots = {{-1, 0}, {20, 20}};
    EXPECT_EQ(unattackable(pack), Findings{});
    // Slots past deploy.max do not count; a player or ally unit does.
    b.deploy.slots = {{-1, 0}, {0, 0}};
    // Only the first slot, (-1, 0), counts now; the valid (0, 0) is past the limit. The ally at
    // (1, 1) then supplies a start on the left shore, and the warning returns.
    b.deploy.max = 1;
    EXPECT_EQ(unattackable(pack), Findings{});
    auto ally = b.units[0];
    ally.side = variant::Side::Ally;
    ally.pos = {1, 1};
    b.units.push_back(ally);
    EXPECT_EQ(unattackable(pack), Findings{never_attacked("Bandit", 7, 1)});
}

TEST(Unattackable, ReachOfRangesAndStrategies) {
    {
        SCOPED_TRACE("an enemy that cannot move but stands in reach of the shore");
        auto pack = island_pack();
        auto& b = pack.battles.at("b01");
        b.map.rows = "...~~\n...~~\n...~~\n";
        // The bandit stands on water at (3, 1), next to (2, 1), which the player can walk to.
        b.units[0].pos = {3, 1};
        EXPECT_EQ(unattackable(pack), Findings{});
    }
    {
        SCOPED_TRACE("a ranged class reaches over one column of water, without its own tile");
        auto pack = island_pack();
        pack.battles.at("b01").map.rows = "...~...\n...~...\n...~...\n";
        // The bandit can walk to column 4, but that is still two columns from the player's
        // nearest, column 2.
        pack.battles.at("b01").units[0].pos = {6, 1};
        EXPECT_EQ(unattackable(pack), Findings{never_attacked("Bandit", 6, 1)});
        pack.classes.at("guard").range = {variant::RangeSpec::Shape{"archer"}};
        EXPECT_EQ(unattackable(pack), Findings{});
    }
    {
        SCOPED_TRACE("a damaging cross strategy widens its range by one; a healing one adds nothing");
        auto pack = island_pack();
        auto& b = pack.battles.at("b01");
        b.map.rows = "...~...\n...~...\n...~...\n";
        b.units[0].pos = {5, 1};
        auto& mend = pack.strategies.at("mend");
        // The longer range on the healing strategy must leave the warning in place. Only when the
        // damaging `scorch` becomes a cross is the gap between columns 2 and 4 covered.
        mend.range = {variant::RangeSpec::Shape{"range28"}};
        EXPECT_EQ(unattackable(pack), Findings{never_attacked("Bandit", 5, 1)});
        pack.strategies.at("scorch").area = pack::Area::Cross;
        EXPECT_EQ(unattackable(pack), Findings{});
    }
}

TEST(WalkableRegion, StartsOverridesAndUnknownTerrain) {
    auto pack = clean_pack();
    auto parsed = map::parse_map_rows(".~.\n.~.\n", {}, pack.terrain);
    ASSERT_TRUE(parsed.has_value());
    auto& m = *parsed;
    NameSet foot{"foot"};
    const map::Pos left[] = {{0, 0}};
    EXPECT_EQ(walkable_region(pack.terrain, m, foot, {}, left), (std::set<map::Pos>{{0, 0}, {0, 1}}));
    // A start is in the region whether walkable or not, off the map too.
    const map::Pos odd[] = {{1, 0}, {-1, 1}};
    // From (1, 0) the region spreads to both shores, giving six positions; (1, 1) is water and not
    // a start, so it stays out.
    EXPECT_EQ(walkable_region(pack.terrain, m, foot, {}, odd),
              (std::set<map::Pos>{{-1, 1}, {0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}));
    const TerrainOverride ford[] = {{{1, 1}, "plain"}, {{1, 0}, "lava"}};
    // The plain at (1, 1) links the shores: two tiles on each side and the ford make 5. The
    // unknown `lava` at (1, 0) stays closed, or there would be 6.
    EXPECT_EQ(walkable_region(pack.terrain, m, foot, ford, left).size(), 5u);
    EXPECT_EQ(walkable_region(pack.terrain, m, NameSet{"wing"}, ford, left), (std::set<map::Pos>{{0, 0}}));
    // A terrain id no terrain has, and a tile whose index lies outside the map's list, are not walkable.
    m.terrain_ids[0] = "marsh";
    EXPECT_EQ(walkable_region(pack.terrain, m, foot, {}, left), (std::set<map::Pos>{{0, 0}}));
    m.tiles[2] = 9;
    const map::Pos right[] = {{2, 1}};
    EXPECT_EQ(walkable_region(pack.terrain, m, foot, {}, right), (std::set<map::Pos>{{2, 1}}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
