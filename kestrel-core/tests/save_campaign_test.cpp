/*
 * Checks that campaign state survives the trip through its JSON text and that the reader accepts
 * the short and older forms of it. The tests build a state, write it with campaign_to_json and
 * compare either the text itself or the state that campaign_from_json gives back. Reading returns
 * a value or an error text, so each test asserts success before it dereferences the result.
 * Hand-written texts cover what the writer does not produce: absent keys, unknown keys and arrays
 * in place of objects.
 */
#include "kestrel/save/campaign.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel::save {
namespace {
namespace KESTREL_UNITY_ID {

using campaign::CampaignState;
using campaign::Growth;
using campaign::OfficerState;

// Gives fields values unlike those of a default state, so that a field lost in writing or reading
// breaks the equality check. One OfficerState is reused: push_back copies it, and "bo" keeps the
// class, level and stats of "ann", differing only in id, away and the emptied equipment.
CampaignState sample() {
    CampaignState s;
    s.node = "n1";
    OfficerState o;
    o.id = "ann";
    o.class_ = "lancer";
    o.level = 3;
    o.exp = 40;
    o.str = 70;
    o.int_ = 55;
    o.lead = 60;
    o.equip.weapon = "spear";
    s.roster.push_back(o);
    o.id = "bo";
    o.away = true;
    o.equip = {};
    s.roster.push_back(o);
    s.inventory = {{"herb", 2}, {"bean", 1}};
    s.gold = -5;
    s.flags = {{"met", 1}};
    s.deployed = {"ann"};
    s.battles_won = {"b1"};
    // 2 to the 40th is 1099511627776, which a 32-bit counter anywhere on the way would cut off.
    s.play_seconds = 1ull << 40;
    s.pending_growth["cy"] = Growth{2, "mage"};
    s.difficulty = campaign::Difficulty::Hard;
    s.free_edit = true;
    s.extended_rules = true;
    return s;
}

TEST(SaveCampaign, RoundTripsEqual) {
    // The default state covers the empty lists and maps, where optional keys are left out of the
    // text and must come back as defaults.
    for (const CampaignState& s : {sample(), CampaignState{}}) {
        auto back = campaign_from_json(campaign_to_json(s));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, s);
    }
}

TEST(SaveCampaign, WritesSortedKeysAndLeavesOutEmptyOnes) {
    CampaignState s;
    s.node = "n";
    OfficerState o;
    o.id = "a";
    o.class_ = "c";
    s.roster.push_back(o);
    s.pending_growth["z"] = Growth{2, std::nullopt};
    // The whole text is compared, so key order counts. Two kinds of absence differ here: empty
    // equipment slots are written as null, while the officer's false away flag and the growth's
    // missing class get no key.
    EXPECT_EQ(campaign_to_json(s),
              R"({"battles_won":[],"deployed":[],"difficulty":"normal","extended_rules":false,"flags":{},)"
              R"("free_edit":false,"gold":0,"inventory":{},"node":"n","pending_growth":{"z":{"levels":2}},)"
              R"("play_seconds":0,"roster":[{"class":"c","equip":{"accessory":null,"armor":null,)"
              R"("weapon":null},"exp":0,"id":"a","int":0,"lead":0,"level":0,"str":0}]})");
    s.pending_growth.clear();
    EXPECT_EQ(campaign_to_json(s).find("pending_growth"), std::string::npos);
}

struct Case {
    std::string text;
    std::string error;  // empty: reads
};

TEST(SaveCampaign, ReadsOldSavesAndRefusesMissingRequiredKeys) {
    // Only the first five fields are required. In array form they are the first five positions, so
    // five elements read and four fail. The checks after the loop pick cases 0, 6 and 8 by index,
    // so a case inserted before those shifts what they look at.
    const std::vector<Case> cases = {
        {R"({"node":"n","roster":[],"inventory":{},"gold":1,"flags":{}})", ""},
        {R"({"node":"n","roster":[],"inventory":{},"gold":1,"flags":{},"later_option":[1,2]})", ""},
        {R"(["n",[],{},1,{}])", ""},
        {R"(["n",[],{},1])", "invalid length 4, expected struct CampaignState with 12 elements"},
        {R"({"node":"n","roster":[],"inventory":{},"gold":1})", "flags"},
        {R"({"node":"n","roster":[{"id":"a","class":"c","level":1,"exp":0,"str":1,"int":1,"lead":1}],)"
         R"("inventory":{},"gold":1,"flags":{}})",
         "equip"},
        {R"({"node":"n","roster":[["a","c",1,0,1,1,1,{"weapon":"w"}]],"inventory":{},"gold":1,"flags":{},)"
         R"("pending_growth":{"x":{}}})",
         ""},
        {R"({"node":"n","roster":[],"inventory":{"herb":-1},"gold":1,"flags":{}})", "-1"},
        // A growth array may be empty or hold only its levels.
        {R"({"node":"n","roster":[],"inventory":{},"gold":1,"flags":{},"pending_growth":{"x":[],"y":[3]}})",
         ""},
        {R"({"node":"n","roster":[],"inventory":{},"gold":1,"flags":{},"pending_growth":{"x":[3,"c",1]}})",
         "invalid length 3, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = campaign_from_json(c.text);
        // Searching for an empty string succeeds in any text, so an empty error has to be handled
        // as its own branch.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        }
    }
    auto old = campaign_from_json(cases[0].text);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->deployed.empty());
    EXPECT_TRUE(old->battles_won.empty());
    EXPECT_EQ(old->play_seconds, 0u);
    EXPECT_TRUE(old->pending_growth.empty());
    EXPECT_EQ(old->difficulty, campaign::Difficulty::Normal);
    EXPECT_FALSE(old->free_edit);
    EXPECT_FALSE(old->extended_rules);
    auto arr = campaign_from_json(cases[6].text);
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->roster.at(0).equip.weapon, "w");
    EXPECT_FALSE(arr->roster.at(0).equip.armor);
    EXPECT_FALSE(arr->roster.at(0).away);
    EXPECT_EQ(arr->pending_growth.at("x"), Growth{});
    auto growth = campaign_from_json(cases[8].text);
    ASSERT_TRUE(growth);
    EXPECT_EQ(growth->pending_growth.at("x"), Growth{});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(growth->pending_growth.at("y"), (Growth{3, std::nullopt}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::save
