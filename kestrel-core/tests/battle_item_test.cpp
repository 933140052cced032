/*
 * Checks whether a unit may use an item in battle, whom it may be used on, and what using it does
 * to the counts. resolve_battle_item gives the item, and the strategy if it casts one, or an
 * error; item_targets answers a refusal with an empty list. consume_item works on the state's
 * counts alone and needs no pack.
 */
#include "kestrel/battle/item.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/item.hpp"
#include "kestrel/pack/strategy.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::battle_item;
using testing::StateBuilder;
using Fx = variant::Effect;

// A player unit in the middle of a 5 x 5 field with the inventory of every item below.
struct Items {
    load::LoadedPack pack = testing::battle_pack();
    // The one forest tile lies at (2, 2), under the user; the fire scroll's test later moves an
    // enemy onto it.
    StateBuilder b{pack, ".....\n.....\n..T..\n.....\n....."};
    std::uint64_t user = b.add(Side::Player, {2, 2});

    Items() {
        for (auto item : {battle_item("salve", {{Fx::Heal{20}}, {Fx::Morale{5}}}),
                          battle_item("bomb", {{Fx::Damage{20}}}), battle_item("empty", {}),
                          battle_item("mend_scroll", {}, "mend"), battle_item("fire_scroll", {}, "scorch"),
                          battle_item("rally_scroll", {{Fx::Damage{1}}}, "rally"),
                          battle_item("lost_scroll", {{Fx::Heal{1}}}, "lost")}) {
            // The count is entered while item still holds its id. On the next line std::move is a
            // mere cast, so the key is read before the assignment takes the contents.
            b.state.inventory[item.id] = 2;
            pack.items[item.id] = std::move(item);
        }
        // Each of these fails for one reason: battle_use, the kind, a missing definition or a
        // count of 0. The sword replaces the pack's own, so that it has a heal effect and its kind
        // alone rules it out.
        auto unusable = battle_item("keepsake", {{Fx::Heal{1}}});
        unusable.battle_use = false;
        pack.items["keepsake"] = unusable;
        auto sword = battle_item("sword", {{Fx::Heal{1}}});
        sword.kind = pack::ItemKind::Weapon;
        pack.items["sword"] = sword;
        b.state.inventory["keepsake"] = 1;
        b.state.inventory["sword"] = 1;
        b.state.inventory["ghost"] = 1;
        b.state.inventory["spent"] = 0;
        pack.items["spent"] = battle_item("spent", {{Fx::Heal{1}}});
    }
};

TEST(BattleItem, WhichItemsAUnitMayUse) {
    Items t;
    struct Case {
        const char* item;
        bool usable;
        const char* strategy;  // for a strategy item
    };
    const Case cases[] = {
        {"salve", true, nullptr},        {"mend_scroll", true, "mend"},
        {"rally_scroll", true, "rally"},  // a strategy item's own effects do not matter
        {"bomb", false, nullptr},         // only heal and morale effects
        {"empty", false, nullptr},        // at least one effect
        {"lost_scroll", false, nullptr},  // its strategy is not in the pack
        {"keepsake", false, nullptr},     // not for battle
        {"sword", false, nullptr},        // not a consumable
        {"ghost", false, nullptr},        // not in the pack
        {"spent", false, nullptr},        // none left
        {"herb", false, nullptr},         // not in the inventory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const auto r = resolve_battle_item(t.b.state, t.pack, t.user, c.item);
        // This is an ASSERT because the lines below read through r, which needs the expected
        // outcome.
        ASSERT_EQ(r.has_value(), c.usable);
        if (!c.usable) {
            EXPECT_EQ(r.error().message(),
                      std::string("item `") + c.item + "` is not usable or not in the inventory");
            continue;
        }
        // The result points into the pack and holds no copy, so the pack must outlive it.
        EXPECT_EQ(r->item, &t.pack.items.at(c.item));
        if (c.strategy)
            EXPECT_EQ(r->strategy, &t.pack.strategies.at(c.strategy));
        else
            EXPECT_FALSE(r->casts());
    }
    for (const auto side : {Side::Ally, Side::Enemy}) {
        t.b.unit(t.user).side = side;
        EXPECT_FALSE(resolve_battle_item(t.b.state, t.pack, t.user, "salve").has_value())
            << "only the player's";
    }
    EXPECT_FALSE(resolve_battle_item(t.b.state, t.pack, 99, "salve").has_value());
}

TEST(BattleItem, TargetsOfAPlainItem) {
    Items t;
    const auto north = t.b.add(Side::Ally, {2, 1});
    t.b.add(Side::Enemy, {1, 2});
    t.b.add(Side::Player, {4, 2});  // two tiles away
    const auto east = t.b.add(Side::Player, {3, 2});
    const auto gone = t.b.add(Side::Player, {2, 3});
    t.b.unit(gone).state = UnitState::Retreated;
    // A plain item reaches the user itself and neighbours of the player's and allied sides, listed
    // in unit order. The enemy at (1, 2) is just as near but on the wrong side, and the unit at
    // (2, 3) has retreated.
    EXPECT_EQ(item_targets(t.b.state, t.pack, t.user, "salve"),
              (std::vector<std::uint64_t>{t.user, north, east}));

    EXPECT_TRUE(item_targets(t.b.state, t.pack, t.user, "bomb").empty());
    t.b.unit(t.user).statuses = {{StatusKind::Confused, 2}};
    EXPECT_TRUE(item_targets(t.b.state, t.pack, t.user, "salve").empty()) << "a confused unit uses nothing";
    // The status is cleared first, so that being hidden is the sole reason for the next empty
    // list.
    t.b.unit(t.user).statuses.clear();
    t.b.unit(t.user).state = UnitState::Hidden;
    EXPECT_TRUE(item_targets(t.b.state, t.pack, t.user, "salve").empty());
    EXPECT_TRUE(item_targets(t.b.state, t.pack, 99, "salve").empty());

    t.b.unit(t.user).state = UnitState::Active;
    // The neighbours would be at x + 1 and y - 1, both outside the 32-bit range, so nearness has
    // to be worked out without overflow.
    t.b.unit(t.user).pos = {std::numeric_limits<std::int32_t>::max(),
                            std::numeric_limits<std::int32_t>::min()};
    EXPECT_EQ(item_targets(t.b.state, t.pack, t.user, "salve"), (std::vector<std::uint64_t>{t.user}))
        << "a damaged save's unit at the edge of the coordinates";
}

TEST(BattleItem, TargetsOfAStrategyItem) {
    Items t;
    // Unlike a plain item, the mend scroll does not offer the user itself, so this neighbour is
    // the whole list.
    const auto west = t.b.add(Side::Player, {1, 2});
    t.b.add(Side::Ally, {1, 1});  // diagonal: out of the four neighbours
    const auto foe_plain = t.b.add(Side::Enemy, {3, 3});
    // "mend" reaches the four neighbours and heals the own camp.
    EXPECT_EQ(item_targets(t.b.state, t.pack, t.user, "mend_scroll"), (std::vector<std::uint64_t>{west}));
    // "rally" takes everyone of the camp around the user, aimed at its own tile.
    EXPECT_EQ(item_targets(t.b.state, t.pack, t.user, "rally_scroll"), (std::vector<std::uint64_t>{t.user}));
    // "scorch" needs fire on the enemy's tile: the plain one cannot be hit, one in the forest can.
    EXPECT_TRUE(item_targets(t.b.state, t.pack, t.user, "fire_scroll").empty());
    // The enemy takes the forest tile, so the user steps off it to (2, 1), right beside it.
    t.b.unit(foe_plain).pos = {2, 2};
    t.b.unit(t.user).pos = {2, 1};
    EXPECT_EQ(item_targets(t.b.state, t.pack, t.user, "fire_scroll"),
              (std::vector<std::uint64_t>{foe_plain}));
}

TEST(BattleItem, ConsumeItem) {
    BattleState s;
    s.inventory = {{"herb", 2}, {"zero", 0}};
    s.items_used = {{"old", std::numeric_limits<std::uint32_t>::max()}};
    // Two uses remove the entry and bring the used count to 2; the third finds nothing and changes
    // neither map. An entry that was 0 from the start stays where it is.
    consume_item(s, "herb");
    EXPECT_EQ(s.inventory, (ItemCounts{{"herb", 1}, {"zero", 0}}));
    consume_item(s, "herb");
    consume_item(s, "herb");
    consume_item(s, "zero");
    consume_item(s, "none");
    EXPECT_EQ(s.inventory, (ItemCounts{{"zero", 0}})) << "gone at 0; nothing taken from what is not there";
    EXPECT_EQ(s.items_used, (ItemCounts{{"herb", 2}, {"old", std::numeric_limits<std::uint32_t>::max()}}));
    s.inventory["old"] = 1;
    consume_item(s, "old");
    EXPECT_EQ(s.items_used.at("old"), std::numeric_limits<std::uint32_t>::max()) << "the count saturates";
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
