/*
 * Checks how officers, their equipment and the shared inventory change together in a
 * CampaignState. Joining takes an officer from the pack and applies growth stored for it earlier,
 * and dismissing puts its equipment back into the inventory. Equipping and unequipping move single
 * items between a slot and the counts, so nothing is lost or doubled on the way. Levels and counts
 * stop at their limits instead of wrapping, and the last test holds the operations to leaving the
 * state untouched when they fail.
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
using testing::with_officers;
// Used as a level, a grant and an item count, to show that additions saturate: 10 plus this value
// would wrap to 9 in 32 bits.
constexpr auto kU32Max = std::numeric_limits<std::uint32_t>::max();

// A fresh pack and state are built for each test, so a test may edit either one freely.
class Roster : public ::testing::Test {
  protected:
    // Must stay declared before `state`, whose initializer reads it; members are initialized in
    // declaration order.
    load::LoadedPack pack = camp_pack();
    CampaignState state = with_officers(pack, {"hero", "friend"});
};

TEST_F(Roster, JoinAnOfficerAlreadyThere) {
    // Joining an officer who is present and not away succeeds without any change.
    const auto before = state;
    ASSERT_TRUE(join_officer(state, pack, "hero").has_value());
    EXPECT_EQ(state, before);

    // An officer who was away comes back with the level and weapon held in the roster, not with
    // those of the pack. Only the away flag is cleared.
    state.roster[1].away = true;
    state.roster[1].level = 9;
    state.roster[1].equip.weapon = "lance";
    ASSERT_TRUE(join_officer(state, pack, "friend").has_value());
    auto back = before.roster[1];
    back.level = 9;
    back.equip.weapon = "lance";
    EXPECT_EQ(state.roster[1], back);
}

TEST_F(Roster, JoinANewOfficer) {
    // A new officer goes to the end of the roster and is not deployed by joining.
    state.deployed = {"hero"};
    ASSERT_TRUE(join_officer(state, pack, "lady").has_value());
    ASSERT_EQ(state.roster.size(), 3u);
    EXPECT_EQ(state.roster[2], OfficerState::from_def(pack.officers.at("lady")));
    EXPECT_EQ(state.deployed, std::vector<std::string>{"hero"});
}

TEST_F(Roster, JoinAppliesPendingGrowth) {
    auto monk = pack.officers.at("monk");
    // The pack's monk has no equipment, so some is added before the join, to have items that the
    // class change must take off.
    monk.equip = {"sword", "mail", "ring"};
    pack.officers.insert_or_assign("monk", monk);
    // The pack gives monk a fixed class, yet the pending class change to cavalry is applied on
    // joining.
    state.pending_growth["monk"] = Growth{3, "cavalry"};
    state.pending_growth["lady"] = Growth{1, std::nullopt};
    ASSERT_TRUE(join_officer(state, pack, "monk").has_value());
    const auto* o = state.officer("monk");
    ASSERT_NE(o, nullptr);
    // The class first: the foot-only sword and ring go back, the mail fits every family.
    EXPECT_EQ(o->class_, "cavalry");
    // Cavalry is of the family `horse`. Sword and ring list other families and leave their slots;
    // mail lists none and stays.
    EXPECT_EQ(o->equip, (Equipment{std::nullopt, "mail", std::nullopt}));
    EXPECT_EQ(state.inventory, (ItemCounts{{"ring", 1}, {"sword", 1}}));
    // The definition starts at level 30, and the 3 pending levels come on top.
    EXPECT_EQ(o->level, 33u);
    // Applied growth is used up, so it cannot count a second time, while the entry of an officer
    // who has not joined is kept.
    EXPECT_EQ(state.pending_growth.count("monk"), 0u);
    EXPECT_EQ(state.pending_growth.count("lady"), 1u);
}

TEST_F(Roster, JoinWithPendingGrowthCappedAndAnUnknownClass) {
    // `mage` is not a class of the pack, so that part is dropped and the join still succeeds. The
    // levels are added to 3 without wrapping and stop at the cap of 50.
    state.pending_growth["lady"] = Growth{kU32Max, "mage"};
    // The caller's text may be the pending growth's own key.
    const std::string& key = state.pending_growth.begin()->first;
    ASSERT_TRUE(join_officer(state, pack, key).has_value());
    const auto* o = state.officer("lady");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->class_, "guard");
    EXPECT_EQ(o->level, 50u);
    EXPECT_TRUE(state.pending_growth.empty());
}

TEST_F(Roster, Dismiss) {
    state.roster[1].equip = {"lance", "mail", "ring"};
    state.inventory = {{"mail", 2}};
    // `friend` is listed twice to show that dismissal removes all its entries and not just the
    // first.
    state.deployed = {"friend", "hero", "friend"};
    state.pending_growth["friend"] = Growth{2, std::nullopt};
    // The caller's text may be the roster entry's own id.
    ASSERT_TRUE(dismiss_officer(state, state.roster[1].id).has_value());
    EXPECT_EQ(state.roster, with_officers(pack, {"hero"}).roster);
    // The mail taken off joins the two already held, giving 3; lance and ring get new entries.
    EXPECT_EQ(state.inventory, (ItemCounts{{"lance", 1}, {"mail", 3}, {"ring", 1}}));
    EXPECT_EQ(state.deployed, std::vector<std::string>{"hero"});
    // Growth stored under the same id is left alone by a dismissal.
    EXPECT_EQ(state.pending_growth.count("friend"), 1u);
}

TEST_F(Roster, GrantLevelsInTheArmy) {
    struct Row {
        std::uint32_t level;
        std::uint32_t levels;
        std::uint32_t cap;
        std::uint32_t result;
    };
    // 48 + 5 stops at 50. A level already above the cap is not lowered: 55 stays 55, and 10 stays
    // 10 under a cap of 0.
    const std::vector<Row> rows = {
        {48, 5, 50, 50}, {55, 5, 50, 55}, {10, kU32Max, 99, 99},
        {10, 0, 50, 10}, {10, 3, 50, 13}, {kU32Max, 1, kU32Max, kU32Max},
        {10, 5, 0, 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.level << " + " << r.levels << ", cap " << r.cap);
        pack.rules.level_cap = r.cap;
        state.roster[1].level = r.level;
        state.roster[1].exp = 12;
        // Being away does not keep an officer from gaining levels, and experience and strength do
        // not move with them.
        state.roster[1].away = true;
        ASSERT_TRUE(state.grant_levels(pack, "friend", r.levels).has_value());
        EXPECT_EQ(state.roster[1].level, r.result);
        EXPECT_EQ(state.roster[1].exp, 12u);
        EXPECT_EQ(state.roster[1].str, 70);
    }
    // Levels for a roster member go to that member at once, so nothing is stored for later.
    EXPECT_TRUE(state.pending_growth.empty());
}

TEST_F(Roster, GrantLevelsBeforeJoining) {
    // `lady` is in the pack but not in the roster, so the grant is stored. Even a grant of 0
    // levels creates the entry.
    ASSERT_TRUE(state.grant_levels(pack, "lady", 0).has_value());
    EXPECT_EQ(state.pending_growth.at("lady"), (Growth{0, std::nullopt}));
    state.pending_growth["lady"].class_ = "cavalry";
    // Stored levels add up but stop at the level cap: 30 + 30 gives 50. The class stored beside
    // them survives later grants.
    ASSERT_TRUE(state.grant_levels(pack, "lady", 30).has_value());
    ASSERT_TRUE(state.grant_levels(pack, "lady", 30).has_value());
    EXPECT_EQ(state.pending_growth.at("lady"), (Growth{50, "cavalry"}));
    ASSERT_TRUE(state.grant_levels(pack, "lady", kU32Max).has_value());
    EXPECT_EQ(state.pending_growth.at("lady").levels, 50u);
}

TEST_F(Roster, EquipReturnsTheItemTheSlotHeld) {
    state.inventory = {{"axe", 1}, {"mail", 2}};
    // The axe leaves the inventory and the sword takes its place. A count that reaches 0 is
    // erased, so `axe` has no entry afterwards.
    ASSERT_TRUE(state.equip_item(pack, "hero", "axe").has_value());
    EXPECT_EQ(state.roster[0].equip.weapon, "axe");
    EXPECT_EQ(state.inventory, (ItemCounts{{"mail", 2}, {"sword", 1}}));
    ASSERT_TRUE(state.equip_item(pack, "hero", "mail").has_value());
    ASSERT_TRUE(state.equip_item(pack, "hero", "mail").has_value());  // the same item again
    EXPECT_EQ(state.roster[0].equip, (Equipment{"axe", "mail", std::nullopt}));
    // Equipping the mail that is already worn swaps it with itself: one is taken, one comes back,
    // and the count stays at 1.
    EXPECT_EQ(state.inventory, (ItemCounts{{"mail", 1}, {"sword", 1}}));
}

TEST_F(Roster, EquipByClassFamily) {
    state.inventory = {{"sword", 1}, {"ring", 1}, {"axe", 1}};
    // The ring lists two families, and the hero's class family `foot` matches one of them, which
    // is enough.
    ASSERT_TRUE(state.equip_item(pack, "hero", "ring").has_value());
    EXPECT_EQ(state.roster[0].equip.accessory, "ring");
    EXPECT_EQ(error_text(state.equip_item(pack, "friend", "sword")),
              "item `sword` cannot be equipped by class family `horse`");
    // A class the pack lacks has the empty family: only items for every family fit.
    state.roster[1].class_ = "mage";
    EXPECT_EQ(error_text(state.equip_item(pack, "friend", "sword")),
              "item `sword` cannot be equipped by class family ``");
    ASSERT_TRUE(state.equip_item(pack, "friend", "axe").has_value());
    EXPECT_EQ(state.roster[1].equip.weapon, "axe");
}

TEST_F(Roster, Unequip) {
    state.roster[0].equip.armor = "mail";
    // The count is already full, so the armor slot is emptied and the count stays at the maximum
    // instead of wrapping to 0.
    state.inventory = {{"mail", kU32Max}};
    ASSERT_TRUE(state.unequip("hero", ItemKind::Weapon).has_value());
    ASSERT_TRUE(state.unequip("hero", ItemKind::Armor).has_value());
    EXPECT_EQ(state.roster[0].equip, Equipment{});
    EXPECT_EQ(state.inventory, (ItemCounts{{"mail", kU32Max}, {"sword", 1}}));
    const auto before = state;
    // An empty slot and a kind that has no slot are both accepted and change nothing.
    ASSERT_TRUE(state.unequip("hero", ItemKind::Weapon).has_value());
    ASSERT_TRUE(state.unequip("hero", ItemKind::Consumable).has_value());
    EXPECT_EQ(state, before);
}

TEST_F(Roster, AddItem) {
    // Adding none must not create an entry with count 0.
    state.add_item("herb", 0);
    EXPECT_TRUE(state.inventory.empty());
    state.add_item("herb", 2);
    state.add_item("herb", 3);
    // add_item takes no pack and so does not check the id.
    state.add_item("not in the pack", 1);
    EXPECT_EQ(state.inventory, (ItemCounts{{"herb", 5}, {"not in the pack", 1}}));
    // 5 plus the maximum saturates, and so does one more.
    state.add_item("herb", kU32Max);
    state.add_item("herb", 1);
    EXPECT_EQ(state.item_count("herb"), kU32Max);
}

TEST_F(Roster, FailuresChangeNothing) {
    // No ring is held here, so that row must fail on the inventory before the family is looked at.
    // The rows together fix the order of checks for equipping: officer, item, equipment kind,
    // inventory, family.
    state.inventory = {{"sword", 1}, {"lance", 1}};
    state.deployed = {"hero"};
    state.roster[1].away = true;
    using Op = std::function<std::expected<void, CampError>(CampaignState&)>;
    // Each operation takes the state as an argument, so the loop can run it on a fresh copy and
    // compare that with the untouched original.
    struct Row {
        const char* name;
        Op op;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"join an id the pack lacks", [&](auto& s) { return join_officer(s, pack, "ghost"); },
         "unknown officer `ghost`"},
        {"join by name is not by id", [&](auto& s) { return join_officer(s, pack, "Hero"); },
         "unknown officer `Hero`"},
        {"dismiss an officer not in the army", [&](auto& s) { return dismiss_officer(s, "lady"); },
         "officer `lady` is not in the army"},
        {"levels for an id in neither", [&](auto& s) { return s.grant_levels(pack, "ghost", 2); },
         "officer `ghost` is not in the army"},
        {"equip an officer not in the army", [&](auto& s) { return s.equip_item(pack, "lady", "orb"); },
         "officer `lady` is not in the army"},
        {"equip an unknown item", [&](auto& s) { return s.equip_item(pack, "hero", "orb"); },
         "unknown item `orb`"},
        {"a consumable, even one not held", [&](auto& s) { return s.equip_item(pack, "hero", "herb"); },
         "item `herb` is not equipment"},
        {"not held comes before the family test",
         [&](auto& s) { return s.equip_item(pack, "friend", "ring"); },
         "item `ring` is not in the inventory"},
        {"a foot weapon on a horse officer", [&](auto& s) { return s.equip_item(pack, "friend", "sword"); },
         "item `sword` cannot be equipped by class family `horse`"},
        {"unequip an officer not in the army", [&](auto& s) { return s.unequip("lady", ItemKind::Weapon); },
         "officer `lady` is not in the army"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = state;
        EXPECT_EQ(error_text(r.op(s)), r.error);
        EXPECT_EQ(s, state);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
