/*
 * Checks the shop and camp operations on a campaign state: trading items for gold, using an item
 * on an officer and setting an officer's class. Every test starts from its own pack and army,
 * edits prices, limits, roster or inventory in place, then runs the operation and compares gold,
 * counts, class and equipment. Most operations read the pack at the time of the call, so edits to
 * it must come first. Refusals are matched by their exact message, and the state must come out
 * equal to what it was before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "campaign_fixture.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::campaign {
namespace {
namespace KESTREL_UNITY_ID {

using pack::ItemKind;
using testing::camp_pack;
using testing::error_text;
using testing::item_def;
using testing::put;
using testing::with_officers;
using variant::Effect;

class Shop : public ::testing::Test {
  protected:
    // Must stay above `state`: members are initialised in declaration order, and the army is built
    // from this pack.
    load::LoadedPack pack = camp_pack();
    // The order matters, as tests reach officers by index: 0 is hero, 1 is friend, 2 is monk.
    CampaignState state = with_officers(pack, {"hero", "friend", "monk"});
};

// The lower limit of what is accepted: 300 gold pays a price of 300 and leaves 0. With 299 the
// same purchase is refused in FailuresChangeNothing.
TEST_F(Shop, BuyWithExactlyThePrice) {
    state.gold = 300;
    state.inventory = {{"sword", 2}};
    ASSERT_TRUE(state.buy_item(pack, "sword").has_value());
    EXPECT_EQ(state.gold, 0);
    EXPECT_EQ(state.item_count("sword"), 3u);
}

TEST_F(Shop, BuyingIgnoresTheCap) {
    // A negative cap would pull the gold to 0 if buying applied it, as selling does. Here just the
    // price of 200 comes off: 1000 becomes 800.
    pack.rules.gold_cap = -10;
    state.gold = 1000;
    ASSERT_TRUE(state.buy_item(pack, "axe").has_value());
    EXPECT_EQ(state.gold, 800);
    EXPECT_EQ(state.inventory, (ItemCounts{{"axe", 1}}));
}

TEST_F(Shop, Sell) {
    struct Row {
        const char* item;
        std::int64_t gold;
        std::int64_t cap;
        std::int64_t result;
    };
    // Half the price is added, then the sum is held between 0 and the cap, and 0 wins over a
    // negative cap: 500 + 150 with cap -1 gives 0. A debt is not kept either: -1000 + 150 is -850,
    // stored as 0. The row at the largest int64 needs an addition that saturates, as a plain one
    // would overflow.
    const std::vector<Row> rows = {
        {"herb", 0, 100000, 150},  // half of 301, the fraction dropped
        {"seal", 100, 100000, 600},
        {"cheap", 100, 100000, 100},  // price 1: nothing added, the item still goes
        {"herb", 100000, 100000, 100000},
        {"herb", 500, -1, 0},
        {"herb", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max()},
        {"herb", -1000, 100000, 0},
    };
    put(pack.items, item_def("cheap", ItemKind::Consumable, 1));
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.item << " with " << r.gold << ", cap " << r.cap);
        pack.rules.gold_cap = r.cap;
        state.gold = r.gold;
        // Two units, so that the first sale shows the count going down to 1 and the second shows
        // the entry being erased rather than left at 0.
        state.inventory = {{r.item, 2}};
        ASSERT_TRUE(state.sell_item(pack, r.item).has_value());
        EXPECT_EQ(state.gold, r.result);
        EXPECT_EQ(state.item_count(r.item), 1u);
        // The gold is not compared again here, as `result` holds the amount after one sale.
        ASSERT_TRUE(state.sell_item(pack, r.item).has_value());
        EXPECT_TRUE(state.inventory.empty()) << "the last one removes the entry";
    }
}

TEST_F(Shop, TakeItem) {
    state.inventory = {{"herb", 2}};
    ASSERT_TRUE(state.take_item("herb").has_value());
    EXPECT_EQ(state.item_count("herb"), 1u);
    ASSERT_TRUE(state.take_item("herb").has_value());
    EXPECT_TRUE(state.inventory.empty());
    // Once the last unit is gone, the item is reported just like one that was never held.
    EXPECT_EQ(error_text(state.take_item("herb")), "item `herb` is not in the inventory");
}

TEST_F(Shop, PromotionItem) {
    state.inventory = {{"seal", 2}};
    // Exactly the level the seal asks for; the monk at level 10 is refused in
    // FailuresChangeNothing.
    state.roster[0].level = 20;
    state.roster[0].exp = 5;
    state.roster[0].equip = {"sword", "mail", "ring"};
    ASSERT_TRUE(state.use_camp_item(pack, "hero", "seal").has_value());
    EXPECT_EQ(state.roster[0].class_, "guard");
    // Promotion changes the class but resets neither level nor experience.
    EXPECT_EQ(state.roster[0].level, 20u);
    EXPECT_EQ(state.roster[0].exp, 5u);
    // guard is of the foot family: everything stays on.
    EXPECT_EQ(state.roster[0].equip, (Equipment{"sword", "mail", "ring"}));
    EXPECT_EQ(state.inventory, (ItemCounts{{"seal", 1}}));
}

// A fixed class blocks items that change class, such as the manual, but not a promotion: the monk
// still becomes a guard and the seal is used up.
TEST_F(Shop, PromotionIsNotRefusedForAFixedClass) {
    state.inventory = {{"seal", 1}};
    ASSERT_TRUE(state.use_camp_item(pack, "monk", "seal").has_value());
    EXPECT_EQ(state.officer("monk")->class_, "guard");
    EXPECT_TRUE(state.inventory.empty());
}

TEST_F(Shop, PromoteAfterAnotherEffect) {
    // The heal does nothing in camp and is passed over, so Promote decides. The ChangeClass behind
    // it neither turns the monk into cavalry nor makes the use fail.
    put(pack.items, item_def("elixir", ItemKind::Consumable, 10, {},
                             {Effect{Effect::Heal{5}}, Effect{Effect::Promote{}},
                              Effect{Effect::ChangeClass{"cavalry"}}}));
    // A class names the item that promotes it. Without this edit the elixir would be refused as
    // the wrong item for infantry.
    pack.classes.at("infantry").promote->item = "elixir";
    state.inventory = {{"elixir", 1}};
    ASSERT_TRUE(state.use_camp_item(pack, "monk", "elixir").has_value());
    EXPECT_EQ(state.officer("monk")->class_, "guard");
}

TEST_F(Shop, ClassChangeReturnsUnfitEquipment) {
    state.inventory = {{"manual", 1}};
    state.roster[0].equip = {"sword", "mail", "gone"};  // an item the pack lacks stays on
    ASSERT_TRUE(state.use_camp_item(pack, "hero", "manual").has_value());
    EXPECT_EQ(state.roster[0].class_, "cavalry");
    // The sword's slot is emptied in place and the other two do not move up.
    EXPECT_EQ(state.roster[0].equip, (Equipment{std::nullopt, "mail", "gone"}));
    // The used manual is gone and the sword taken off is now in the inventory, so nothing worn is
    // lost.
    EXPECT_EQ(state.inventory, (ItemCounts{{"sword", 1}}));
    EXPECT_EQ(state.roster[0].level, 15u);
    EXPECT_EQ(state.roster[0].str, 70);
}

TEST_F(Shop, SetClass) {
    state.roster[0].equip = {"sword", std::nullopt, "ring"};
    ASSERT_TRUE(state.set_class(pack, "hero", "cavalry").has_value());
    EXPECT_EQ(state.roster[0].class_, "cavalry");
    // Sword and ring both come off and go to the inventory; the slot that was already empty adds
    // no entry there.
    EXPECT_EQ(state.roster[0].equip, Equipment{});
    EXPECT_EQ(state.inventory, (ItemCounts{{"ring", 1}, {"sword", 1}}));
    // A fixed class only refuses items.
    ASSERT_TRUE(state.set_class(pack, "monk", "cavalry").has_value());
    EXPECT_EQ(state.officer("monk")->class_, "cavalry");
}

// For an officer the pack knows but the army lacks, the class is kept in `pending_growth`. A
// second call replaces the class alone: the 4 levels set in between survive.
TEST_F(Shop, SetClassBeforeJoining) {
    ASSERT_TRUE(state.set_class(pack, "lady", "cavalry").has_value());
    EXPECT_EQ(state.pending_growth.at("lady"), (Growth{0, "cavalry"}));
    state.pending_growth["lady"].levels = 4;
    ASSERT_TRUE(state.set_class(pack, "lady", "infantry").has_value());
    EXPECT_EQ(state.pending_growth.at("lady"), (Growth{4, "infantry"}));
}

// Unlike `set_class`, `change_class` leaves no pending entry for an absent officer: the whole
// state stays equal.
TEST_F(Shop, ChangeClassOfAnOfficerOutsideTheArmy) {
    const auto before = state;
    state.change_class(pack, "lady", "cavalry");
    EXPECT_EQ(state, before);
}

TEST_F(Shop, FailuresChangeNothing) {
    put(pack.items, item_def("potion", ItemKind::Consumable, 10, {},
                             {Effect{Effect::Heal{30}}, Effect{Effect::Damage{1}}}));
    put(pack.items,
        item_def("bad_manual", ItemKind::Consumable, 10, {}, {Effect{Effect::ChangeClass{"mage"}}}));
    put(pack.items, item_def("bad_seal", ItemKind::Consumable, 10, {}, {Effect{Effect::Promote{}}}));
    pack.classes.at("guard").promote = pack::Promotion{"ghost_class", 1, "bad_seal"};
    state.gold = 299;
    // The items used in the later rows are held, so that those rows get past the inventory check.
    // `herb` is left out for the rows about items not held, and `relic` is held to show that its
    // price, not its count, stops the sale.
    state.inventory = {{"seal", 1},       {"manual", 1},   {"potion", 1},
                       {"bad_manual", 1}, {"bad_seal", 1}, {"relic", 1}};
    state.roster[1].class_ = "guard";  // friend: guard, promoted with `bad_seal` into a class the pack lacks
    state.roster[2].level = 10;
    // An officer of the army without a record in the pack: nothing fixes his class.
    state.roster.push_back(OfficerState{"rider", "cavalry", 40, 0, 50, 50, 50, {}, false});
    // Taken after the push_back above, since growing the roster may move its entries and leave an
    // earlier reference dangling.
    auto& hero = state.roster[0];
    hero.class_ = "mage";
    // Being away is not what stops the seal: the expected error for the hero is about his unknown
    // class.
    hero.away = true;
    auto cannot = [](const char* item, const char* officer, const std::string& reason) {
        return "item `" + std::string(item) + "` cannot be used on `" + officer + "`: " + reason;
    };
    using Op = std::function<std::expected<void, CampError>(CampaignState&)>;
    struct Row {
        const char* name;
        Op op;
        std::string error;
    };
    // The lambdas hold the pack by reference and see all the edits above. Some rows also fix which
    // check comes first: setting `mage` for `ghost` has two faults, and the class is the one
    // reported.
    const std::vector<Row> rows = {
        {"buy an unknown item", [&](auto& s) { return s.buy_item(pack, "orb"); }, "unknown item `orb`"},
        {"buy at price 0", [&](auto& s) { return s.buy_item(pack, "relic"); },
         "item `relic` is not for sale"},
        {"buy one gold short", [&](auto& s) { return s.buy_item(pack, "sword"); },
         "not enough gold: need 300, have 299"},
        {"sell an unknown item", [&](auto& s) { return s.sell_item(pack, "orb"); }, "unknown item `orb`"},
        {"sell at price 0, though held", [&](auto& s) { return s.sell_item(pack, "relic"); },
         "item `relic` cannot be sold"},
        {"sell an item not held", [&](auto& s) { return s.sell_item(pack, "herb"); },
         "item `herb` is not in the inventory"},
        {"take an item not held", [&](auto& s) { return s.take_item("orb"); },
         "item `orb` is not in the inventory"},
        {"use on an officer not in the army", [&](auto& s) { return s.use_camp_item(pack, "lady", "seal"); },
         "officer `lady` is not in the army"},
        {"use an unknown item", [&](auto& s) { return s.use_camp_item(pack, "monk", "orb"); },
         "unknown item `orb`"},
        {"use an item not held", [&](auto& s) { return s.use_camp_item(pack, "monk", "herb"); },
         "item `herb` is not in the inventory"},
        {"only effects of battle", [&](auto& s) { return s.use_camp_item(pack, "monk", "potion"); },
         cannot("potion", "monk", "the item has no effect outside battle")},
        {"promote from a class the pack lacks",
         [&](auto& s) { return s.use_camp_item(pack, "hero", "seal"); },
         cannot("seal", "hero", "unknown class `mage`")},
        {"promote a class without a promotion",
         [&](auto& s) { return s.use_camp_item(pack, "rider", "seal"); },
         cannot("seal", "rider", "class `cavalry` has no promotion")},
        {"change into the class held", [&](auto& s) { return s.use_camp_item(pack, "rider", "manual"); },
         cannot("manual", "rider", "the officer already is `cavalry`")},
        {"promote with another class's item",
         [&](auto& s) { return s.use_camp_item(pack, "friend", "seal"); },
         cannot("seal", "friend", "class `guard` is promoted with `bad_seal`")},
        {"promote below the level", [&](auto& s) { return s.use_camp_item(pack, "monk", "seal"); },
         cannot("seal", "monk", "promotion needs level 20 (the officer is level 10)")},
        {"promote into a class the pack lacks",
         [&](auto& s) { return s.use_camp_item(pack, "friend", "bad_seal"); },
         cannot("bad_seal", "friend", "unknown class `ghost_class`")},
        {"change a fixed class", [&](auto& s) { return s.use_camp_item(pack, "monk", "manual"); },
         cannot("manual", "monk", "the officer cannot change class")},
        {"change into a class the pack lacks",
         [&](auto& s) { return s.use_camp_item(pack, "friend", "bad_manual"); },
         cannot("bad_manual", "friend", "unknown class `mage`")},
        {"set a class the pack lacks, before the officer is looked at",
         [&](auto& s) { return s.set_class(pack, "ghost", "mage"); }, "unknown class `mage`"},
        {"set a class for an id in neither", [&](auto& s) { return s.set_class(pack, "ghost", "guard"); },
         "officer `ghost` is not in the army"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh copy per row keeps rows independent and leaves `state` as the reference for the
        // comparison below, which would expose an item used up before the refusal.
        auto s = state;
        EXPECT_EQ(error_text(r.op(s)), r.error);
        EXPECT_EQ(s, state);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
