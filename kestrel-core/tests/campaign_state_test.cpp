/*
 * Checks how a new campaign state is built from a pack, and the look-ups and edits made on it
 * afterwards. The pack supplies the start node, officers, items, gold and cap, and entries it
 * cannot resolve are dropped instead of failing the creation. Later edits work on the state's own
 * roster and gold, with limits that hold even for extreme integers. Where an edit does not apply,
 * the tests compare the whole state with a copy to show that nothing moved.
 */
#include "kestrel/campaign/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "campaign_fixture.hpp"
#include "load_fixture.hpp"

namespace kestrel::campaign {
namespace {
namespace KESTREL_UNITY_ID {

using testing::camp_pack;
using testing::with_officers;
using Ids = std::vector<std::string>;

// Keeps roster order, so comparing the result checks the order of the officers as well as who is
// there.
Ids roster_ids(const CampaignState& s) {
    Ids out;
    for (const auto& o : s.roster)
        out.push_back(o.id);
    return out;
}

TEST(NewGame, StartingArmyFromThePack) {
    auto pack = camp_pack();
    pack.campaign.start = "intro";
    // `ghost` has no record in the pack and the second `friend` is a duplicate. Both are skipped,
    // which leaves friend, then hero.
    pack.campaign.starting_officers = {"friend", "ghost", "hero", "friend"};
    // `orb` is unknown to the pack and `sword` has count 0, so neither gets an entry; herb and
    // mail remain.
    pack.campaign.starting_items = {{"herb", 3}, {"orb", 2}, {"sword", 0}, {"mail", 1}};
    pack.campaign.starting_gold = 1200;
    const auto s = CampaignState::new_game(pack);

    EXPECT_EQ(s.node, "intro");
    EXPECT_EQ(roster_ids(s), (Ids{"friend", "hero"}));
    const auto& hero = s.roster[1];
    // Level, stats and the worn sword come from the pack's record. That sword is not counted in
    // the inventory checked next.
    EXPECT_EQ(hero, (OfficerState{"hero", "infantry", 15, 0, 70, 60, 65, {"sword", {}, {}}, false}));
    EXPECT_EQ(s.inventory, (ItemCounts{{"herb", 3}, {"mail", 1}}));
    EXPECT_EQ(s.gold, 1200);
    EXPECT_TRUE(s.flags.empty());
    EXPECT_TRUE(s.deployed.empty());
    EXPECT_TRUE(s.battles_won.empty());
    EXPECT_TRUE(s.pending_growth.empty());
    EXPECT_EQ(s.play_seconds, 0u);
    EXPECT_EQ(s.difficulty, Difficulty::Normal);
    EXPECT_FALSE(s.free_edit);
    EXPECT_FALSE(s.extended_rules);
}

TEST(NewGame, GoldWithinTheCap) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::int64_t starting_gold;
        std::int64_t gold_cap;
        std::int64_t gold;
    };
    // The cap applies first and the floor of 0 last: 500 with cap -7 goes to -7, then to 0. The
    // other way round, a negative cap would leave negative gold.
    const std::vector<Row> rows = {
        {500, 1000, 500}, {-1, 1000, 0},      {1001, 1000, 1000}, {500, -7, 0},
        {500, 0, 0},      {kMax, kMax, kMax}, {kMin, kMin, 0},    {kMax, kMin, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "starting " << r.starting_gold << ", cap " << r.gold_cap);
        auto pack = camp_pack();
        pack.campaign.starting_gold = r.starting_gold;
        pack.rules.gold_cap = r.gold_cap;
        EXPECT_EQ(CampaignState::new_game(pack).gold, r.gold);
    }
}

TEST(NewGame, SaturatesAStartingCount) {
    auto pack = camp_pack();
    // The largest count the type can hold must come through unchanged, not wrap round to a small
    // number.
    pack.campaign.starting_items = {{"herb", std::numeric_limits<std::uint32_t>::max()}};
    EXPECT_EQ(CampaignState::new_game(pack).item_count("herb"), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(CampaignState::new_game(pack).item_count("sword"), 0u);
}

TEST(NewGame, FromALoadedPack) {
    load::testing::PackFixture fx;
    fx.add_base("");
    auto pack = fx.load();
    // Must be an ASSERT: the pack is dereferenced below, which is undefined when loading failed.
    ASSERT_TRUE(pack.has_value()) << pack.error().display();
    const auto s = CampaignState::new_game(*pack);
    EXPECT_EQ(s.node, "n1");
    EXPECT_EQ(roster_ids(s), Ids{"hero"});
    EXPECT_EQ(s.roster[0].class_, "infantry");
}

TEST(OptionLabels, InTheirOrder) {
    struct Row {
        Difficulty difficulty;
        bool free_edit;
        bool extended_rules;
        std::vector<NewGameOption> labels;
    };
    using O = NewGameOption;
    // Normal difficulty has no label. The others come in a fixed order: difficulty, free edit,
    // extended rules.
    const std::vector<Row> rows = {
        {Difficulty::Normal, false, false, {}},
        {Difficulty::Easy, false, false, {O::Easy}},
        {Difficulty::Hard, true, true, {O::Hard, O::FreeEdit, O::Extended}},
        {Difficulty::Normal, false, true, {O::Extended}},
        {Difficulty::Easy, true, false, {O::Easy, O::FreeEdit}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(r.difficulty) << r.free_edit << r.extended_rules);
        CampaignState s;
        s.difficulty = r.difficulty;
        s.free_edit = r.free_edit;
        s.extended_rules = r.extended_rules;
        EXPECT_EQ(s.options_in_force(), r.labels);
    }
}

TEST(EditOfficerStat, KeepsTheValueWithinOneToHundred) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Row {
        std::int32_t value;
        std::uint32_t stored;
    };
    // Values are held between 1 and 100, so 0 becomes 1 and 250 becomes 100; the int32 limits
    // guard against wrapping before the check.
    const std::vector<Row> rows = {{0, 1},   {-3, 1},    {kMin, 1},  {1, 1},     {2, 2},
                                   {55, 55}, {100, 100}, {101, 100}, {250, 100}, {kMax, 100}};
    const auto pack = camp_pack();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        auto s = with_officers(pack, {"hero", "friend"});
        // Without this flag the edit returns nullopt and stores nothing.
        s.free_edit = true;
        // Returns the value actually stored, not the one asked for. The second officer is edited
        // so that the checks below can show the first one untouched.
        EXPECT_EQ(s.edit_officer_stat("friend", OfficerStat::Int, r.value), r.stored);
        EXPECT_EQ(s.roster[1].int_, static_cast<std::int32_t>(r.stored));
        EXPECT_EQ(s.roster[1].str, 70);
        EXPECT_EQ(s.roster[0], OfficerState::from_def(pack.officers.at("hero")));
    }
}

TEST(EditOfficerStat, EachStatAndTheCasesThatChangeNothing) {
    const auto pack = camp_pack();
    auto s = with_officers(pack, {"hero"});
    s.free_edit = true;
    s.roster[0].away = true;  // an away officer can still be edited
    EXPECT_EQ(s.edit_officer_stat("hero", OfficerStat::Str, 11), 11u);
    EXPECT_EQ(s.edit_officer_stat("hero", OfficerStat::Lead, 33), 33u);
    EXPECT_EQ(s.roster[0].str, 11);
    EXPECT_EQ(s.roster[0].int_, 60);
    EXPECT_EQ(s.roster[0].lead, 33);

    const auto before = s;
    // Ids are matched by exact case, so `Hero` finds nobody.
    EXPECT_EQ(s.edit_officer_stat("Hero", OfficerStat::Str, 50), std::nullopt);
    s.free_edit = false;
    EXPECT_EQ(s.edit_officer_stat("hero", OfficerStat::Str, 50), std::nullopt);
    // The flag is part of the compared state, so it has to be set back before the comparison.
    s.free_edit = true;
    EXPECT_EQ(s, before);
}

TEST(MaxOutLord, RaisesTheFirstLord) {
    auto pack = camp_pack();
    pack.officers.at("lady").lord = true;
    // Both lady and hero are lords here. Roster order decides, so lady is raised and hero stays as
    // the pack defines him.
    auto s = with_officers(pack, {"friend", "lady", "hero"});
    s.roster[1].away = true;  // away officers are not passed over
    s.roster[1].exp = 42;
    s.gold = 500;
    EXPECT_EQ(s.max_out_lord(pack), "lady");
    // Level goes to 50, experience from 42 to 0 and the three stats to 100, while class, equipment
    // and `away` are kept.
    EXPECT_EQ(s.roster[1], (OfficerState{"lady", "guard", 50, 0, 100, 100, 100, {}, true}));
    EXPECT_EQ(s.roster[2], OfficerState::from_def(pack.officers.at("hero")));
    // The bonus is 10000 gold: 500 + 10000.
    EXPECT_EQ(s.gold, 10500);
}

TEST(MaxOutLord, LevelAndGoldLimits) {
    auto pack = camp_pack();
    auto s = with_officers(pack, {"hero"});
    // Already above the 50 that the call raises to, so the level must stay and not be lowered.
    s.roster[0].level = 70;
    s.gold = pack.rules.gold_cap;
    EXPECT_EQ(s.max_out_lord(pack), "hero");
    EXPECT_EQ(s.roster[0].level, 70u);
    EXPECT_EQ(s.gold, pack.rules.gold_cap);

    // Gold and cap both at the int64 maximum: adding the bonus must saturate, as a plain sum would
    // overflow.
    s.gold = std::numeric_limits<std::int64_t>::max();
    pack.rules.gold_cap = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(s.max_out_lord(pack), "hero");
    EXPECT_EQ(s.gold, std::numeric_limits<std::int64_t>::max());

    // As in a new game, a negative cap ends in 0 gold, not in a negative amount.
    pack.rules.gold_cap = -1;
    EXPECT_EQ(s.max_out_lord(pack), "hero");
    EXPECT_EQ(s.gold, 0);
}

TEST(MaxOutLord, NoLordChangesNothing) {
    const auto pack = camp_pack();
    struct Row {
        const char* name;
        CampaignState state;
        load::LoadedPack pack;
    };
    // Whether an officer is a lord is read from the pack, so hero in the roster does not count
    // once his record is gone.
    auto no_officers = pack;
    no_officers.officers.clear();
    std::vector<Row> rows = {
        {"no lord in the roster", with_officers(pack, {"friend", "lady"}), pack},
        {"empty roster", CampaignState{}, pack},
        {"the pack has no officers", with_officers(pack, {"hero"}), no_officers},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Well below the cap, so a bonus paid by mistake would show in the comparison.
        r.state.gold = 300;
        const auto before = r.state;
        EXPECT_EQ(r.state.max_out_lord(r.pack), std::nullopt);
        EXPECT_EQ(r.state, before);
    }
}

TEST(ItemCount, AbsentIsZero) {
    CampaignState s;
    s.inventory = {{"herb", 4}};
    EXPECT_EQ(s.item_count("herb"), 4u);
    EXPECT_EQ(s.item_count("Herb"), 0u);
    EXPECT_EQ(s.item_count(""), 0u);
}

TEST(Officer, FirstEntryByExactId) {
    const auto pack = camp_pack();
    auto s = with_officers(pack, {"hero", "friend"});
    ASSERT_NE(s.officer("friend"), nullptr);
    // Compares addresses: the pointer leads into the roster itself, not to a copy, so writing
    // through it changes the state.
    EXPECT_EQ(s.officer("friend"), &s.roster[1]);
    EXPECT_EQ(s.officer("friend "), nullptr);
    EXPECT_EQ(std::as_const(s).officer("hero"), &s.roster[0]);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::campaign
