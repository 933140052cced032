/*
 * Checks what the battle menus offer a unit and why a row is closed. Choices are computed from the
 * battle state and the loaded pack, and hold either usable targets or one Unavailable reason; the
 * row builders then turn them into labels, values and enabled flags. The tests share a fixture
 * whose state the cases change in place, so the looping tests reset or copy it for each case.
 * Reach outlines, cycling between units and the unit list are checked against the same small
 * battle, where units 0 to 2 are the player's and 3 and 4 are enemies.
 */
#include "kestrel/game/screens/battle/choices.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrel/battle/path.hpp"
#include "kestrel/game/screens/battle/menus.hpp"
#include "support/player_battle.hpp"

namespace kestrel::game::battle_screen {
namespace {

using battle::BattleState;
using map::Pos;

// The members are public because the setup lambdas reach them through a ChoicesTest reference,
// which protected access would not allow from a derived test class.
class ChoicesTest : public ::testing::Test {
  public:
    std::shared_ptr<load::LoadedPack> pack = test::player_battle_pack();
    // Built from the pack, so it must stay declared after it: members are initialised in
    // declaration order.
    BattleState state = test::player_battle_state(*pack);

    void place(std::uint64_t unit, Pos pos) { state.units.at(unit).pos = pos; }
    // Replaces the whole status list, so any status the unit had before is lost.
    void confuse(std::uint64_t unit) { state.units.at(unit).statuses = {{battle::StatusKind::Confused, 2}}; }
};

// Keeps the row order, so a single comparison covers every flag of a menu.
std::vector<bool> enabled_rows(const std::vector<ui::MenuItem>& rows) {
    std::vector<bool> out;
    for (const ui::MenuItem& row : rows)
        out.push_back(row.enabled);
    return out;
}

TEST_F(ChoicesTest, CommandRowsOpenByTheUnitsSituation) {
    struct Case {
        std::string name;
        std::function<void(ChoicesTest&)> setup;
        std::uint64_t unit;
        std::vector<bool> enabled;  // attack, strategy, item, wait
    };
    const std::vector<Case> cases{
        {"no enemy in reach, no strategies", [](ChoicesTest&) {}, 0, {false, false, true, true}},
        {"an enemy next to it",
         [](ChoicesTest& t) {
             // Unit 0 stands on (2, 3), so (2, 2) is one step away and opens the attack row. The
             // reach is taken from the current cell, without counting a move first.
             t.place(3, {2, 2});
         },
         0,
         {true, false, true, true}},
        {"an enemy two cells off is out of reach",
         [](ChoicesTest& t) {
             // |2 - 2| + |1 - 3| = 2, one more than the reach of this unit.
             t.place(3, {2, 1});
         },
         0,
         {false, false, true, true}},
        {"the mage knows strategies", [](ChoicesTest&) {}, 2, {false, true, true, true}},
        {"a confused mage with MP to spare",
         [](ChoicesTest& t) {
             // The MP is raised so that confusion alone explains the closed strategy row.
             // Confusion closes the item row as well, while wait stays open.
             t.state.units[2].mp = 50;
             t.confuse(2);
         },
         2,
         {false, false, true, true}},
        {"the mage without MP still has the row",
         [](ChoicesTest& t) { t.state.units[2].mp = 0; },
         2,
         {false, true, true, true}},
        {"only items that are no battle items",
         [](ChoicesTest& t) {
             // Held counts alone do not open the item row; at least one entry must be usable in
             // battle.
             t.state.inventory = {{"tea", 3}, {"sword", 1}, {"gone", 2}};
         },
         0,
         {false, false, false, true}},
        {"battle items used up",
         [](ChoicesTest& t) {
             t.state.inventory = {{"herb", 0}, {"scroll", 0}};
         },
         0,
         {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case changed the fixture's state, so it is rebuilt before the next setup
        // runs.
        state = test::player_battle_state(*pack);
        c.setup(*this);
        const std::vector<ui::MenuItem> rows = command_menu_rows(*pack, state, c.unit);
        // Asserted rather than expected, since the lines below index the rows and must not run on
        // a shorter list.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].label, "공격");
        EXPECT_EQ(rows[1].label, "책략");
        EXPECT_EQ(rows[2].label, "도구");
        EXPECT_EQ(rows[3].label, "대기");
        EXPECT_EQ(enabled_rows(rows), c.enabled);
        // The row index is cast to the command kind, so the enumerators must keep the order
        // attack, strategy, item, wait. The menu and the direct query must also agree, or a row
        // could look open while its command is refused.
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(unit_command_enabled(state, *pack, c.unit, static_cast<UnitCommandKind>(i)),
                      c.enabled[i]);
    }
}

// A strategy's row carries the cells it can be cast on, or the one reason it cannot; the reason of MP
// comes first, then the camp in range, then the rain, then the terrain.
TEST_F(ChoicesTest, StrategyChoicesCarryCellsOrTheirReason) {
    using Targets = std::variant<std::vector<Pos>, Unavailable>;
    struct Case {
        std::string name;
        std::function<void(ChoicesTest&)> setup;
        Targets fire;
    };
    const auto enemy_near = [](ChoicesTest& t) { t.place(3, {4, 4}); };
    const std::vector<Case> cases{
        {"an enemy in range", enemy_near, std::vector<Pos>{{4, 4}}},
        {"MP below the cost even with a target",
         [&](ChoicesTest& t) {
             enemy_near(t);
             // One below the cost of 6, the nearest value that still fails.
             t.state.units[2].mp = 5;
         },
         Unavailable::LowMp},
        {"MP below the cost and nothing in range", [](ChoicesTest& t) { t.state.units[2].mp = 5; },
         Unavailable::LowMp},
        {"no enemy in range", [](ChoicesTest&) {}, Unavailable::NoTarget},
        {"fire in the rain",
         [&](ChoicesTest& t) {
             enemy_near(t);
             t.state.weather = battle::Weather::Rain;
         },
         Unavailable::Rain},
        {"the enemy stands on sand",
         [](ChoicesTest& t) {
             // Mage and enemy are moved together and stay adjacent, so distance cannot be the
             // cause and only the ground under the target is left to refuse the cast.
             t.place(2, {6, 8});
             t.place(3, {6, 9});
         },
         Unavailable::Terrain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = test::player_battle_state(*pack);
        // Set before the case's setup so that a case can lower it. 20 covers the 6 MP of fire but
        // not the 99 MP of the third strategy, which therefore stays closed in every case.
        state.units[2].mp = 20;
        c.setup(*this);
        const std::vector<StrategyChoice> choices = strategy_choices(state, *pack, 2);
        ASSERT_EQ(choices.size(), 3u);
        EXPECT_EQ(choices[0].id, "fire");
        EXPECT_EQ(choices[0].name, "불꽃");
        EXPECT_EQ(choices[0].element, "fire");
        EXPECT_EQ(choices[0].mp, 6);
        EXPECT_EQ(choices[0].targets, c.fire);
        EXPECT_EQ(choices[1].id, "mend");
        EXPECT_NE(choices[1].cells(), nullptr) << "the caster is always in its own range";
        EXPECT_EQ(choices[2].targets, (Targets{Unavailable::LowMp})) << "99 MP";

        const std::vector<ui::MenuItem> rows = strategy_menu_rows(choices);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].label, "불꽃");
        EXPECT_EQ(rows[0].value, "MP 6");
        // A row is open exactly when the choice holds cells; any reason closes it.
        EXPECT_EQ(rows[0].enabled, std::holds_alternative<std::vector<Pos>>(c.fire));
        EXPECT_EQ(rows[2].value, "MP 99");
        EXPECT_FALSE(rows[2].enabled);
    }
    EXPECT_TRUE(strategy_choices(state, *pack, 0).empty()) << "a soldier knows none";
    EXPECT_FALSE(strategy_choice(state, *pack, 2, "unknown").has_value());
}

// cast_refusal explains a cast already known to have no cells; it does not decide whether one
// exists. Once a unit of the wanted camp is in range and rain is ruled out, Terrain is the answer
// left over. That is why fire on an enemy at (3, 5) gives Terrain here, although the item test
// below finds unit 3 on that same cell to be a valid target in clear weather.
TEST_F(ChoicesTest, AvailabilityLooksForTheWantedCampInRange) {
    struct Case {
        std::string name;
        std::string strategy;
        std::function<void(ChoicesTest&)> setup;
        Unavailable expected;
    };
    const std::vector<Case> cases{
        {"enemies only far away", "fire", [](ChoicesTest&) {}, Unavailable::NoTarget},
        {"an enemy in range", "fire",
         [](ChoicesTest& t) {
             t.place(3, {3, 5});
         },
         Unavailable::Terrain},
        {"an enemy in range in the rain", "fire",
         [](ChoicesTest& t) {
             t.place(3, {3, 5});
             t.state.weather = battle::Weather::Rain;
         },
         Unavailable::Rain},
        {"earth in the rain is no fire", "quake",
         [](ChoicesTest& t) {
             // Same cell and weather as the case above, so only the strategy differs: rain is a
             // reason for fire, not for quake.
             t.place(3, {3, 5});
             t.state.weather = battle::Weather::Rain;
         },
         Unavailable::Terrain},
        {"an ally strategy among allies", "mend", [](ChoicesTest&) {}, Unavailable::Terrain},
        {"a retreated enemy does not count", "fire",
         [](ChoicesTest& t) {
             t.place(3, {3, 5});
             // The unit keeps its cell inside the range, so its state alone must exclude it.
             t.state.units[3].state = battle::UnitState::Retreated;
         },
         Unavailable::NoTarget},
        {"a strategy the pack lacks", "unknown", [](ChoicesTest&) {}, Unavailable::NoTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = test::player_battle_state(*pack);
        c.setup(*this);
        EXPECT_EQ(battle::cast_refusal(state, pack->strategies, 2, c.strategy), c.expected);
    }
    EXPECT_EQ(unavailable_text(Unavailable::LowMp), "MP가 부족하다");
    EXPECT_EQ(unavailable_text(Unavailable::Rain), "비가 와서 쓸 수 없다");
    EXPECT_EQ(unavailable_text(Unavailable::Terrain), "지형이 맞지 않는다");
    EXPECT_EQ(unavailable_text(Unavailable::NoTarget), "범위 안에 대상이 없다");
}

// Only battle consumables still held are listed, in id order; a strategy item without targets gives the
// reason of its strategy.
TEST_F(ChoicesTest, ItemChoicesListHeldBattleItems) {
    const auto items = battle_items(state, *pack);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::uint32_t>>{{"herb", 2}, {"scroll", 1}}));

    std::vector<ItemChoice> choices = item_choices(state, *pack, 0);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].name, "약초");
    EXPECT_EQ(choices[0].count, 2u);
    // Item targets are unit ids, unlike the cells of a strategy. The expected value is wrapped in
    // the field's own variant type because a bare vector does not compare with it.
    EXPECT_EQ(choices[0].targets, (decltype(choices[0].targets){std::vector<std::uint64_t>{0, 1, 2}}))
        << "itself and the two beside it";
    // Unit 0 knows no strategies, yet the scroll lends it fire, with the same refusal reasons.
    EXPECT_EQ(choices[1].strategy, "fire");
    EXPECT_EQ(choices[1].targets, (decltype(choices[1].targets){Unavailable::NoTarget}));
    std::vector<ui::MenuItem> rows = item_menu_rows(choices);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "약초");
    EXPECT_EQ(rows[0].value, "×2");
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_EQ(rows[1].value, "×1");
    EXPECT_FALSE(rows[1].enabled);

    // From here unit 2 uses the items, with an enemy in range. Rain is then the only obstacle, and
    // clearing it turns the reason into the target list holding unit 3.
    place(3, {3, 5});
    state.weather = battle::Weather::Rain;
    choices = item_choices(state, *pack, 2);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].targets, (decltype(choices[1].targets){Unavailable::Rain}));
    state.weather = battle::Weather::Clear;
    choices = item_choices(state, *pack, 2);
    EXPECT_EQ(choices[1].targets, (decltype(choices[1].targets){std::vector<std::uint64_t>{3}}));

    // A count of 1 is passed in, so the missing choice comes from the id and not from an empty
    // stock.
    EXPECT_FALSE(item_choice(state, *pack, 0, "gone", 1).has_value());
}

TEST_F(ChoicesTest, ReachIsTheOutlineAroundTheRange) {
    const battle::MoveRange range = battle::movement_range_for_action(state, *pack, 0);
    ASSERT_FALSE(range.stops.empty());
    const std::vector<Pos> reach = reach_tiles(state, *pack, 0, range);
    // Without this an empty result would pass the loop below unchecked.
    ASSERT_FALSE(reach.empty());
    EXPECT_TRUE(std::ranges::is_sorted(reach)) << "by x, then y";
    // Comparing neighbours finds all duplicates only because the list is sorted.
    EXPECT_EQ(std::ranges::adjacent_find(reach), reach.end());
    for (const Pos p : reach) {
        SCOPED_TRACE(battle::debug_text(p));
        // Cells the unit can stop on are left out, so the outline does not overlap the movement
        // range.
        EXPECT_FALSE(range.stops.contains(p));
        const bool next_to_a_stop = std::ranges::any_of(
            range.stops, [p](const auto& stop) { return battle::manhattan(stop.first, p) == 1; });
        EXPECT_TRUE(next_to_a_stop);
    }
    // A unit that cannot move strikes from its own cell.
    EXPECT_EQ(reach_tiles(state, *pack, 0, battle::MoveRange{}),
              (std::vector<Pos>{{1, 3}, {2, 2}, {2, 4}, {3, 3}}));
    // An id without a unit gives an empty list rather than an error.
    EXPECT_TRUE(reach_tiles(state, *pack, 99, range).empty());
}

// The search goes by unit id and wraps at both ends, so the current unit need not be able to act
// itself. With unit 1 done, 0 and 2 remain: from 1 the next is 2 and the previous is 0, while from
// enemy 3 the next wraps to 0 and the previous is 2. Without a current unit, a forward step starts
// at the first and a backward step at the last.
TEST_F(ChoicesTest, CyclingThroughUnitsThatCanAct) {
    struct Case {
        std::string name;
        std::function<void(BattleState&)> setup;
        std::optional<std::uint64_t> current;
        int step;
        std::optional<std::uint64_t> expected;
    };
    const auto acted_1 = [](BattleState& s) { s.units[1].acted = true; };
    const std::vector<Case> cases{
        {"next", [](BattleState&) {}, 0, 1, 1},
        {"next wraps", [](BattleState&) {}, 2, 1, 0},
        {"previous from the first wraps to the last", [](BattleState&) {}, 0, -1, 2},
        {"no current, next", [](BattleState&) {}, std::nullopt, 1, 0},
        {"no current, previous", [](BattleState&) {}, std::nullopt, -1, 2},
        {"from one that acted, next", acted_1, 1, 1, 2},
        {"from one that acted, previous", acted_1, 1, -1, 0},
        {"from an enemy past every unit, next", acted_1, 3, 1, 0},
        {"from an enemy past every unit, previous", acted_1, 3, -1, 2},
        {"a confused unit is skipped", [](BattleState& s) { s.units[1].statuses = {{}}; }, 0, 1, 2},
        {"the enemy's phase", [](BattleState& s) { s.phase = battle::Side::Enemy; }, 0, 1, std::nullopt},
        {"a decided battle", [](BattleState& s) { s.outcome = battle::Outcome{battle::Outcome::Victory{}}; },
         0, 1, std::nullopt},
        {"all have acted",
         [](BattleState& s) {
             // With nobody left to act the result is empty, so the search must stop after one
             // round instead of wrapping forever.
             for (battle::Unit& u : s.units)
                 u.acted = true;
         },
         std::nullopt, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so the fixture is still untouched for the check after the loop.
        BattleState s = state;
        c.setup(s);
        EXPECT_EQ(next_unit_that_can_act(s, c.current, c.step), c.expected);
    }
    EXPECT_EQ(can_act_units(state), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(ChoicesTest, UnitListRowsBySide) {
    state.units[1].acted = true;
    state.units[1].hp = 40;
    // The sides are passed as numbers: 0 lists the player's units, 2 the enemies, and 1 has no
    // units in this battle.
    const std::vector<std::uint64_t> players = unit_list_units(state, 0);
    EXPECT_EQ(players, (std::vector<std::uint64_t>{0, 1, 2}));
    const std::vector<ui::MenuItem> rows = unit_list_rows(players, state, *pack, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].prefix, "갑");
    EXPECT_EQ(rows[0].label, "보병 Lv3");
    EXPECT_EQ(rows[1].label, "보병 Lv3 (행동 끝)");
    EXPECT_EQ(rows[1].value, fmt::format("40/{}", state.units[1].max_hp));
    EXPECT_EQ(rows[2].label, "책사 Lv3");
    // Having acted only adds the mark to the label; the row can still be chosen.
    EXPECT_TRUE(rows[1].enabled);

    // Enemies that have acted carry no mark; a side without active units shows one disabled row.
    state.units[3].acted = true;
    // Retreated units drop out of the list, which leaves unit 3 as the only enemy.
    state.units[4].state = battle::UnitState::Retreated;
    const std::vector<std::uint64_t> enemies = unit_list_units(state, 2);
    EXPECT_EQ(enemies, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(unit_list_rows(enemies, state, *pack, 2)[0].label, "보병 Lv3");
    const std::vector<ui::MenuItem> none = unit_list_rows(unit_list_units(state, 1), state, *pack, 1);
    // The placeholder keeps the menu from being empty, and being disabled it cannot be taken for a
    // unit.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "— 없음 —");
    EXPECT_FALSE(none[0].enabled);
    // A class the pack lacks is named by its id.
    state.units[0].class_ = "ghost";
    // The ids collected earlier are reused: names are looked up when the rows are built, so the
    // changed class shows without listing the units again.
    EXPECT_EQ(unit_list_rows(players, state, *pack, 0)[0].label, "ghost Lv3");
}

}  // namespace
}  // namespace kestrel::game::battle_screen
