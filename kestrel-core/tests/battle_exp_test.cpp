/*
 * Checks how much experience a fight is worth and how experience turns into levels. The reward is
 * looked up by the opponent's level less the gainer's, with a flat sum added for killing a
 * commander. gain_exp adds an amount and spends one bar per level, while raise_level is also
 * called directly to test the growth of a single level. Rules are changed on a test's own copy of
 * the pack before the call that reads them.
 */
#include "kestrel/battle/exp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/load/rules.hpp"
#include "kestrel/pack/class.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;
using E = BattleEvent;

TEST(BattleExp, ExpForFight) {
    struct Case {
        const char* name;
        std::vector<pack::ExpPair> attack, kill;
        std::uint32_t gainer_level, opponent_level;
        bool killed, commander;
        std::uint32_t expected;
    };
    // The first number is the opponent's level less the gainer's, and the last entry not above it
    // pays. Levels 5 and 7 differ by 2, between 0 and 3, and give 8; 10 against 1 is -9, below the
    // table, and still pays the first entry, 4.
    const std::vector<pack::ExpPair> table{{-2, 4}, {0, 8}, {3, 15}};
    const Case cases[] = {
        {"below the first entry", table, {}, 10, 1, false, false, 4},
        {"at an entry", table, {}, 5, 5, false, false, 8},
        {"between entries", table, {}, 5, 7, false, false, 8},
        {"past the last", table, {}, 1, 30, false, false, 15},
        {"empty table", {}, {}, 1, 1, false, false, 0},
        {"negative experience as 0", {{0, -5}}, {}, 1, 1, false, false, 0},
        {"commander kill below the first entry", {}, {{0, 10}}, 7, 5, true, true, 40},
        {"commander kill, empty kill table", table, {}, 1, 1, true, true, 30},
        {"commander not killed", table, {{0, 10}}, 1, 1, false, true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A kill reads exp_kill instead of exp_attack. Levels 7 and 5 give -2, so the lowest kill
        // entry pays 10 and the commander adds 30, making 40; with an empty kill table the 30
        // stands alone.
        auto pack = testing::battle_pack();
        pack.rules.exp_attack = c.attack;
        pack.rules.exp_kill = c.kill;
        pack.rules.exp_commander = 30;
        StateBuilder b(pack, "..");
        const auto g = b.add(Side::Player, {0, 0});
        const auto o = b.add(Side::Enemy, {1, 0});
        b.unit(g).level = c.gainer_level;
        b.unit(o).level = c.opponent_level;
        b.unit(o).commander = c.commander;
        EXPECT_EQ(exp_for_fight(b.state, pack, g, o, c.killed), c.expected);
    }
    // The commander reward saturates.
    auto pack = testing::battle_pack();
    // The sum is 10 plus the largest 32-bit value, which would wrap round to 9 if it were not
    // held.
    pack.rules.exp_kill = {{0, 10}};
    pack.rules.exp_commander = std::numeric_limits<std::uint32_t>::max();
    StateBuilder b(pack, "..");
    const auto g = b.add(Side::Player, {0, 0});
    const auto o = b.add(Side::Enemy, {1, 0});
    b.unit(o).commander = true;
    b.unit(o).level = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(exp_for_fight(b.state, pack, g, o, true), std::numeric_limits<std::uint32_t>::max());
}

// A level 5 unit close to level 6. Members are initialised in the order declared, so pack has to
// stay above b, which reads its terrain, and b above id.
struct Leveller {
    load::LoadedPack pack = testing::battle_pack();
    StateBuilder b{pack, ".."};
    std::uint64_t id = b.add(Side::Player, {0, 0});

    Leveller() {
        pack.rules.exp_per_level = 100;
        pack.rules.level_cap = 50;
        pack.rules.mp_cap = 200;
        auto& u = b.unit(id);
        // These values already fit level 5: 15 x 30 div 40 is 11 and 100 + 4 x 10 is 140. A gain
        // reported later is therefore the new level's own.
        u.level = 5;
        u.exp = 90;
        u.int_ = 30;     // max mp (level + 10) x 30 div 40: 12, 12, 13 at levels 6 to 8
        u.max_hp = 140;  // infantry: 100 + 10 per level above 1
        u.hp = 70;
        u.max_mp = 11;
        u.mp = 3;
    }
};

TEST(BattleExp, GainThreeLevels) {
    Leveller l;
    Events events;
    // 90 + 230 is 320, so three bars of 100 are spent and 20 stays. Current hp and mp rise by as
    // much as their maxima, 70 to 100 and 3 to 5, and are not refilled.
    gain_exp(l.b.state, l.pack, l.id, 230, events);
    const Events expected{
        {E::ExpGained{l.id, 230}},
        {E::LevelUp{l.id, 6, 10, 1}},
        {E::LevelUp{l.id, 7, 10, 0}},
        {E::LevelUp{l.id, 8, 10, 1}},
    };
    EXPECT_EQ(events, expected);
    const auto& u = l.b.unit(l.id);
    EXPECT_EQ(u.level, 8u);
    EXPECT_EQ(u.exp, 20u);
    EXPECT_EQ(u.max_hp, 170);
    EXPECT_EQ(u.hp, 100);
    EXPECT_EQ(u.max_mp, 13);
    EXPECT_EQ(u.mp, 5);
}

TEST(BattleExp, GainStopsAtCapAndForOthers) {
    {
        SCOPED_TRACE("at the cap");
        Leveller l;
        l.b.unit(l.id).level = 50;
        Events events;
        gain_exp(l.b.state, l.pack, l.id, 500, events);
        EXPECT_EQ(events, (Events{{E::ExpGained{l.id, 500}}}));
        EXPECT_EQ(l.b.unit(l.id).exp, 99u);
        EXPECT_EQ(l.b.unit(l.id).level, 50u);
    }
    {
        SCOPED_TRACE("reaching the cap");
        Leveller l;
        l.pack.rules.level_cap = 6;
        Events events;
        // 90 + 1000 pays for one level and leaves 990, which the cap cuts to 99, one short of a
        // bar.
        gain_exp(l.b.state, l.pack, l.id, 1000, events);
        EXPECT_EQ(events.size(), 2u);
        EXPECT_EQ(l.b.unit(l.id).level, 6u);
        EXPECT_EQ(l.b.unit(l.id).exp, 99u);
    }
    {
        SCOPED_TRACE("no size of bar");
        Leveller l;
        l.pack.rules.exp_per_level = 0;
        Events events;
        gain_exp(l.b.state, l.pack, l.id, 230, events);
        EXPECT_EQ(events, (Events{{E::ExpGained{l.id, 230}}}));
        EXPECT_EQ(l.b.unit(l.id).exp, 320u);
        EXPECT_EQ(l.b.unit(l.id).level, 5u);
    }
    {
        SCOPED_TRACE("experience saturates");
        Leveller l;
        l.pack.rules.exp_per_level = 0;
        l.b.unit(l.id).exp = std::numeric_limits<std::uint32_t>::max() - 5;
        Events events;
        gain_exp(l.b.state, l.pack, l.id, 230, events);
        EXPECT_EQ(l.b.unit(l.id).exp, std::numeric_limits<std::uint32_t>::max());
    }
    for (const auto side : {Side::Ally, Side::Enemy}) {
        SCOPED_TRACE(static_cast<int>(side));
        Leveller l;
        l.b.unit(l.id).side = side;
        Events events;
        gain_exp(l.b.state, l.pack, l.id, 230, events);
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(l.b.unit(l.id).exp, 90u);
    }
    Leveller l;
    Events events;
    gain_exp(l.b.state, l.pack, l.id, 0, events);
    EXPECT_TRUE(events.empty());
}

TEST(BattleExp, RaiseLevel) {
    {
        SCOPED_TRACE("learns what the new level teaches");
        Leveller l;
        // The two strategies of level 6 are reported in list order, and the one of level 1 is not
        // announced again. class_lines is built from classes, so it is rebuilt after the edit.
        l.pack.classes.at("infantry").strategies = {{1, "mend"}, {6, "scorch"}, {6, "blast"}, {9, "rally"}};
        l.pack.class_lines = load::build_class_lines(l.pack.classes);
        Events events;
        raise_level(l.b.state, l.pack, l.id, events);
        EXPECT_EQ(events, (Events{{E::LevelUp{l.id, 6, 10, 1}},
                                  {E::Learned{l.id, "scorch"}},
                                  {E::Learned{l.id, "blast"}}}));
    }
    {
        SCOPED_TRACE("negative growth, no intelligence, off the map");
        Leveller l;
        auto& u = l.b.unit(l.id);
        // Level 5 gives 100 - 20 x 4, which is 20, so the drop to 1 is reported as -19.
        u.class_ = "cavalry";  // 100 hp, -20 per level
        u.max_hp = 20;
        u.hp = 20;
        u.int_ = 0;
        u.max_mp = 0;
        u.mp = 0;
        u.state = UnitState::Hidden;
        Events events;
        raise_level(l.b.state, l.pack, l.id, events);
        // 100 - 20 x 5 is 0, held to 1.
        EXPECT_EQ(events, (Events{{E::LevelUp{l.id, 6, -19, 0}}}));
        EXPECT_EQ(u.max_hp, 1);
        EXPECT_EQ(u.hp, 20);  // hidden units keep their hp
        EXPECT_EQ(u.max_mp, 0);
    }
    {
        SCOPED_TRACE("mp held to the cap");
        Leveller l;
        l.pack.rules.mp_cap = 10;
        l.b.unit(l.id).hp = 140;
        Events events;
        raise_level(l.b.state, l.pack, l.id, events);
        // The old maximum of 11 is above the cap of 10, so the gain is -1 and current mp goes from
        // 3 to 2.
        EXPECT_EQ(events, (Events{{E::LevelUp{l.id, 6, 10, -1}}}));
        EXPECT_EQ(l.b.unit(l.id).max_mp, 10);
        EXPECT_EQ(l.b.unit(l.id).mp, 2);
        EXPECT_EQ(l.b.unit(l.id).hp, 150);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
