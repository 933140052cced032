// The base pack of the repository (data/base) is the game's default content and the pack original mode
// extends, so the ids that the converter re-stages or looks up must all be there, in the shapes it expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base_pack_fixture.hpp"
#include "kestrel/check/pack.hpp"

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

// Collects a map's keys into an ordered set, so a whole collection of ids can be compared with an
// expected one in a single check, whatever order the map keeps. A missing id and an unexpected one
// both make the sets differ.
template <class Map>
std::set<std::string> keys_of(const Map& m) {
    std::set<std::string> out;
    for (const auto& [k, v] : m)
        out.insert(k);
    return out;
}

TEST_F(BasePack, IsSelfContained) {
    const auto& m = pack().manifest;
    EXPECT_NE(m.id, "original");
    EXPECT_FALSE(m.extends.has_value());
    EXPECT_FALSE(m.name.empty());
    EXPECT_FALSE(m.version.empty());
    EXPECT_FALSE(m.authors.empty());
    EXPECT_FALSE(m.license.empty());
    EXPECT_FALSE(m.description.empty());
    // With nothing extended, the chain must hold a single entry; a second one would mean another
    // pack had been layered in.
    EXPECT_EQ(pack().chain.size(), 1u);
}

TEST_F(BasePack, HasTheRestagedBattles) {
    // These are 21 ids, compared for exact equality, so adding or removing a battle in the pack
    // means editing this list. The campaign test expects 19 wins per route because each route
    // plays just one of c1_jieqiao_a and c1_jieqiao_b, and one of c1_xiapi and c1_xiapi_b: 21 - 2
    // = 19.
    const std::set<std::string> expected = {
        "p1_sishui",     "p2_hulao",     "c1_guangchuan", "c1_xindu",   "c1_qinghe",     "c1_julu",
        "c1_jieqiao_a",  "c1_jieqiao_b", "c1_beihai",     "c1_xuzhou1", "c1_xiaopei",    "c1_taishan",
        "c1_pengcheng1", "c1_xiaqiu1",   "c1_huainan",    "c1_xiaqiu2", "c1_pengcheng2", "c1_xiapi",
        "c1_xiapi_b",    "c1_guangling", "c1_xuzhou2"};
    EXPECT_EQ(keys_of(pack().battles), expected);
    for (const auto& [id, battle] : pack().battles) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(battle.name.empty());
        EXPECT_FALSE(battle.location.empty());
        // Both scenes are mandatory here, while the campaign test checks that a battle's scenes
        // ran only when they are present.
        EXPECT_TRUE(battle.intro.has_value());
        EXPECT_TRUE(battle.outro.has_value());
        // A battle may force at most one officer into the deployment; an empty list passes too.
        EXPECT_LE(battle.deploy.required.size(), 1u);
    }
}

TEST_F(BasePack, EachClassFamilyHasItsFirstTierClass) {
    // Each name here serves three purposes: it is the id of a tier 1 class, that class's family
    // and its sprite. The first loop checks this for the listed names, and the second holds all
    // classes of the pack to the same list.
    constexpr std::array<std::string_view, 19> families = {
        "short_infantry", "long_infantry", "chariot", "archer",   "crossbow", "catapult", "light_cavalry",
        "heavy_cavalry",  "guard_cavalry", "bandit",  "brigand",  "outlaw",   "band",     "beast",
        "martial",        "sorcerer",      "tribe",   "civilian", "supply"};
    for (auto family : families) {
        SCOPED_TRACE(family);
        auto it = pack().classes.find(family);
        // A fatal check, because the lines after it dereference the iterator; a missing family
        // therefore ends the test before the remaining families are looked at.
        ASSERT_NE(it, pack().classes.end());
        EXPECT_EQ(it->second.family, family);
        EXPECT_EQ(it->second.sprite, family);
        EXPECT_EQ(it->second.tier, 1);
    }
    for (const auto& [id, c] : pack().classes) {
        SCOPED_TRACE(id);
        // Together with the next check this ties the family to the list as well: the sprite must
        // be one of the 19 names and the family must equal the sprite.
        EXPECT_NE(std::find(families.begin(), families.end(), c.sprite), families.end());
        EXPECT_EQ(c.family, c.sprite);
        // Higher tiers sort after the first, so a family's first class by id is the family itself.
        EXPECT_GE(id, c.family);
        // Only these two families have their movement type pinned; for other classes it is not
        // checked here.
        if (c.family == "short_infantry" || c.family == "long_infantry") {
            EXPECT_EQ(c.move_type, "foot");
        }
    }
}

TEST_F(BasePack, PromotionsNeedAPromotionItem) {
    // Counts the classes that promote, so that the test cannot pass merely because the loop
    // skipped every class.
    int promotions = 0;
    for (const auto& [id, c] : pack().classes) {
        if (!c.promote) continue;
        SCOPED_TRACE(id);
        ++promotions;
        // The target must exist as a class in the same pack, or the promotion would lead nowhere.
        ASSERT_TRUE(pack().classes.contains(c.promote->to));
        auto item = pack().items.find(c.promote->item);
        ASSERT_NE(item, pack().items.end());
        // One promoting effect among the item's effects is enough; the item may carry others.
        EXPECT_TRUE(std::ranges::any_of(item->second.effects, [](const variant::Effect& e) {
            return std::holds_alternative<variant::Effect::Promote>(e.value);
        }));
    }
    EXPECT_GT(promotions, 0);
}

TEST_F(BasePack, StrategiesInTheConvertersNumbering) {
    // The position in this array is significant: the loop below picks the expected effect and
    // element from the index, so inserting or reordering a name shifts the groups after it.
    constexpr std::array<std::string_view, 36> ids = {"scorch",
                                                      "fire_dragon",
                                                      "hellfire",
                                                      "great_scorch",
                                                      "great_fire_dragon",
                                                      "whirlpool",
                                                      "torrent",
                                                      "tsunami",
                                                      "great_whirlpool",
                                                      "great_torrent",
                                                      "rockfall",
                                                      "landslide",
                                                      "mudflow",
                                                      "great_rockfall",
                                                      "great_landslide",
                                                      "false_report",
                                                      "false_troops",
                                                      "disguise",
                                                      "harass",
                                                      "provoke",
                                                      "intimidate",
                                                      "encourage",
                                                      "cheer",
                                                      "inspire",
                                                      "aid",
                                                      "resupply",
                                                      "relief",
                                                      "nurse",
                                                      "cure",
                                                      "revive",
                                                      "great_encourage",
                                                      "great_cheer",
                                                      "great_inspire",
                                                      "great_aid",
                                                      "great_resupply",
                                                      "great_relief"};
    // The equal count, together with finding each of the distinct ids below, proves that the pack
    // has these strategies and no others.
    EXPECT_EQ(pack().strategies.size(), ids.size());
    auto has = [](const pack::StrategyDef& s, auto pred) { return std::ranges::any_of(s.effects, pred); };
    for (std::size_t n = 0; n < ids.size(); ++n) {
        SCOPED_TRACE(ids[n]);
        auto it = pack().strategies.find(ids[n]);
        ASSERT_NE(it, pack().strategies.end());
        const auto& s = it->second;
        // Indices 0 to 14 are the damaging strategies, five per element. Integer division selects
        // the element: "whirlpool" at 5 gives 5 / 5 = 1, water, and "great_landslide" at 14 gives
        // 14 / 5 = 2, earth.
        if (n < 15) {
            constexpr std::array<std::string_view, 3> elements = {"fire", "water", "earth"};
            EXPECT_EQ(s.element, std::string(elements[n / 5]));
            EXPECT_TRUE(has(s, [](const variant::Effect& e) {
                return std::holds_alternative<variant::Effect::Damage>(e.value);
            }));
        } else if (n < 18) {
            // Indices 15 to 17, "false_report" to "disguise", must inflict a status.
            EXPECT_TRUE(has(s, [](const variant::Effect& e) {
                return std::holds_alternative<variant::Effect::Status>(e.value);
            }));
        } else if (n < 21) {
            // Indices 18 to 20, "harass" to "intimidate", must lower morale; an amount of zero
            // does not count.
            EXPECT_TRUE(has(s, [](const variant::Effect& e) {
                auto* m = std::get_if<variant::Effect::Morale>(&e.value);
                return m && m->amount < 0;
            }));
        } else {
            // Indices 21 to 35 are the supporting strategies: they target allies and must either
            // heal or raise morale by more than zero.
            EXPECT_EQ(s.target, pack::TargetSide::Ally);
            EXPECT_TRUE(has(s, [](const variant::Effect& e) {
                auto* m = std::get_if<variant::Effect::Morale>(&e.value);
                return std::holds_alternative<variant::Effect::Heal>(e.value) || (m && m->amount > 0);
            }));
        }
        // Cuts across the last three groups: everything after the damaging strategies has no
        // element.
        if (n >= 15) {
            EXPECT_FALSE(s.element.has_value());
        }
    }
}

TEST_F(BasePack, TerrainIds) {
    // A vector rather than a set, since the order of the terrain records is compared as well as
    // their ids.
    const std::vector<std::string> expected = {"plain",   "road",        "grass", "forest",  "mountain",
                                               "river",   "bridge",      "cliff", "wall",    "castle",
                                               "gate",    "closed_gate", "fence", "fort",    "barracks",
                                               "granary", "treasury",    "house", "village", "wasteland"};
    std::vector<std::string> ids;
    for (const auto& t : pack().terrain)
        ids.push_back(t.id);
    EXPECT_EQ(ids, expected);
    auto closed = std::ranges::find(pack().terrain, std::string("closed_gate"), &pack::TerrainDef::id);
    ASSERT_NE(closed, pack().terrain.end());
    // The closed gate is a terrain of its own but names the same tile as "gate", so its id and its
    // tile differ.
    EXPECT_EQ(closed->tile, "gate");
}

TEST_F(BasePack, OneStartingLord) {
    int lords = 0;
    for (const auto& id : pack().campaign.starting_officers) {
        auto* officer = pack().find_officer(id);
        // Stops before the null pointer is dereferenced below, naming the starting officer that
        // has no record.
        ASSERT_NE(officer, nullptr) << id;
        if (officer->lord) ++lords;
    }
    // Exactly one: a start without a lord fails just as one with two does.
    EXPECT_EQ(lords, 1);
    for (const auto& [id, officer] : pack().officers) {
        SCOPED_TRACE(id);
        // An officer without a portrait of its own falls back to its id, so in that case the id
        // itself must satisfy the character rule below.
        auto portrait = officer.portrait.value_or(id);
        // Only lowercase ASCII letters, digits and underscores pass: "hilde_2" would, "Hilde" and
        // "hilde-2" would not.
        EXPECT_TRUE(std::ranges::all_of(
            portrait, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }));
    }
}

// Pictures and sounds come with the screens; everything else the checker looks at must be clean.
TEST_F(BasePack, PassesThePackChecker) {
    // Warnings fail the test just as errors do. The failure is not fatal, so one run lists every
    // finding.
    for (const auto& d : check::check_pack(pack()))
        ADD_FAILURE() << (d.severity == check::Severity::Error ? "error " : "warning ") << d.subject << ": "
                      << d.message;
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
