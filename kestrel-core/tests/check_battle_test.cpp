/*
 * Checks what check_battle reports about a battle's name, turn limit, map, deployment and units.
 * The table tests take a clean pack, break a few fields of battle b01 and compare the complete
 * list of findings; the others look at b02 or adjust the PackCheck before the check runs. Because
 * the comparison is complete, the fixture itself must be free of findings, and the first test
 * guards that. Unit numbers in messages count from 1, so units[1] is unit #2, and units added by a
 * row to the clean four start at #5.
 */
#include "kestrel/check/battle.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check_fixture.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;
using pack::UnitSpawn;
using variant::Side;

// The findings of one battle of the pack, with the context tuned by `tune` first.
Findings battle_findings(const load::LoadedPack& pack, std::string_view id,
                         const std::function<void(PackCheck&)>& tune = {}) {
    PackCheck check(pack);
    // Runs between construction and the check, so a test can override values that PackCheck
    // already holds, such as foot_passable. An empty std::function is false and must be skipped,
    // since calling it would throw.
    if (tune) tune(check);
    check_battle(check, pack.battles.find(id)->second);
    return check.diagnostics;
}

// A row can change more than the battle: the pack is passed too, so that officers and the
// campaign's starting army can be edited together with it.
struct Case {
    std::string name;
    std::function<void(load::LoadedPack&, pack::BattleDef&)> change;
    Findings expected;
};

// Each case changes b01 of the clean pack.
void run_cases(const std::vector<Case>& cases) {
    // A new clean pack per row keeps the rows independent of their order. The battle passed to the
    // change is a reference into that pack, so the check sees the edits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pack = clean_pack();
        c.change(pack, pack.battles.at("b01"));
        EXPECT_EQ(battle_findings(pack, "b01"), c.expected);
    }
}

// A unit without an officer that has the name, class and level such a unit needs. On a free tile
// it adds no finding, so a row shows just the one field it spoils afterwards.
UnitSpawn generic(std::string name, map::Pos pos, Side side = Side::Enemy) {
    UnitSpawn u;
    u.side = side;
    u.name = std::move(name);
    u.class_ = "infantry";
    u.level = 1;
    u.pos = pos;
    return u;
}

const std::string kB = "battle b01";

// The baseline for the exact comparisons: a finding in the untouched pack would also turn up in
// the rows below.
TEST(CheckBattle, CleanBattlesHaveNoFindings) {
    auto pack = clean_pack();
    EXPECT_EQ(battle_findings(pack, "b01"), Findings{});
    EXPECT_EQ(battle_findings(pack, "b02"), Findings{});
}

TEST(CheckBattle, HeaderAndMap) {
    run_cases({
        {"empty name and no turns; rows that count turns then warn",
         [](auto&, pack::BattleDef& b) {
             // A name of spaces and tabs counts as empty. A limit of 0 also reaches rows that are
             // valid in the clean battle: its bonus asks for 10 turns and its first event fires on
             // turn 3, and both now lie past the limit.
             b.name = " \t";
             b.turn_limit = 0;
         },
         {warning(kB, "name is empty"), error(kB, "turn_limit must be at least 1"),
          warning(kB + " bonus", "survive_turns 10 can never be met: turn_limit is 0"),
          warning(kB + " event #1", "turn 3 is after turn_limit 0; it never fires")}},
        {"the battle's own legend and image",
         [](auto&, pack::BattleDef& b) {
             // The new legend entries are faulty, yet no parse error is expected: the legend is
             // checked apart from the rows, and the rows do not use these keys.
             b.map.legend = {{"ab", "plain"}, {"x", "lava"}};
             b.map.image = "maps/a b";
         },
         {error(kB, "map legend key `ab` must be exactly one character"),
          error(kB, "map legend maps `x` to unknown terrain `lava`"),
          error(kB,
                "map image `maps/a b` must be a media key: `/`-separated parts of letters, digits, `_` and "
                "`-`")}},
        {"rows that do not parse turn off the map checks but not the tile clashes",
         [](auto&, pack::BattleDef& b) {
             // The glyph is reported by zero-based column and row, so the X in the second line is
             // (2, 1). Without a parsed map there is no size to compare with, so the slot at [90,
             // 90], the ai_pos at [99, 99] and the unit at [-4, 0] stay silent. The repeated slot
             // and the unit on [0, 0] are still found, because those checks compare positions
             // only.
             b.map.rows = "......\n..X...\n";
             b.deploy.slots = {{0, 0}, {0, 0}, {90, 90}};
             b.units[1].pos = {0, 0};
             b.units[1].ai_pos = map::Pos{99, 99};
             b.units[3].pos = {-4, 0};
         },
         {error(kB, "map: unknown map glyph X at (2, 1)"),
          error(kB + " deploy slot [0, 0]", "is listed twice"),
          error(kB + " unit #2 (Bandit)",
                "position [0, 0] is already taken by another unit or a deploy slot")}},
    });
}

// A battle that uses a maps-file entry leaves its legend and image to the maps step.
TEST(CheckBattle, BorrowedMapIsOnlyParsed) {
    auto pack = clean_pack();
    auto& b = pack.battles.at("b02");
    // The same kinds of value are errors for b01, which has its own map. Here the spaces in the
    // image and the two-character key go unreported.
    b.map.image = "not a key";
    b.map.legend = {{"ab", "lava"}};
    EXPECT_EQ(battle_findings(pack, "b02"), Findings{});
    // The rows are still parsed for a borrowed map, so a parse failure is reported under the
    // battle that uses it.
    b.map.rows = "";
    EXPECT_EQ(battle_findings(pack, "b02"), (Findings{error("battle b02", "map: map has no rows")}));
}

// Covers the rules that tie deploy.max to the slots, the officer lists and the lord. In the clean
// b01 the limit is 2 and there are two slots.
TEST(CheckBattle, Deployment) {
    run_cases({
        {"more to deploy than slots",
         [](auto&, pack::BattleDef& b) { b.deploy.max = 3; },
         {error(kB, "deploy.max is 3 but only 2 deploy slots exist")}},
        {"no slots and no deploy: no slot count error",
         [](auto&, pack::BattleDef& b) {
             // With the required list empty, the one officer that must be deployed is the lord.
             // The slot count is not reported on top of that.
             b.deploy.max = 0;
             b.deploy.slots.clear();
             b.deploy.required.clear();
         },
         {error(kB, "deploy.max must be at least 1"),
          error(kB, "1 officers must be deployed (required officers and the lord) but deploy.max is 0")}},
        {"required three times and forbidden; officers that do not exist",
         [](auto&, pack::BattleDef& b) {
             // The required list is walked entry by entry: three `hero` entries give three
             // conflicts, and the second and third also a duplicate warning first. `ghost` is
             // unknown and in conflict as well. Only then does the forbidden list report its own
             // unknown officers, without repeating the conflicts.
             b.deploy.required = {"hero", "hero", "ghost", "hero"};
             b.deploy.forbidden = {"hero", "ghost", "shade"};
         },
         {error(kB, "officer `hero` is both required and forbidden"),
          warning(kB, "required officer `hero` is listed twice"),
          error(kB, "officer `hero` is both required and forbidden"),
          error(kB, "required officer `ghost` does not exist"),
          error(kB, "officer `ghost` is both required and forbidden"),
          warning(kB, "required officer `hero` is listed twice"),
          error(kB, "officer `hero` is both required and forbidden"),
          error(kB, "forbidden officer `ghost` does not exist"),
          error(kB, "forbidden officer `shade` does not exist")}},
        {"two lords, one forbidden; an unknown required officer is not counted",
         [](load::LoadedPack& p, pack::BattleDef& b) {
             // Only `hero` counts towards the limit: `friend` is a lord but forbidden, and `ghost`
             // does not exist. That is 1 against a max of 1; counting either of the others would
             // add a second error.
             p.officers.at("friend").lord = true;
             p.campaign.starting_officers = {"hero", "friend"};
             b.deploy.required = {"ghost"};
             b.deploy.forbidden = {"friend"};
             b.deploy.max = 1;
         },
         {error(kB, "required officer `ghost` does not exist")}},
        {"required officers and the lord are counted once each",
         [](load::LoadedPack& p, pack::BattleDef& b) {
             // The set is `hero`, `rival` and `friend`, 3 against a max of 2. `hero` is both
             // required and a lord and must be counted once, or the message would say 4.
             p.officers.at("friend").lord = true;
             p.campaign.starting_officers = {"hero", "friend"};
             b.deploy.required = {"hero", "rival"};
             b.units[0].officer = "shade";  // rival is no longer on the enemy side
         },
         {error(kB, "3 officers must be deployed (required officers and the lord) but deploy.max is 2"),
          error(kB + " unit #1 (boss)", "unknown officer `shade`")}},
    });
}

// A slot has to lie on the map, be listed once and stand on terrain that foot units can enter.
TEST(CheckBattle, DeploySlots) {
    run_cases({
        {"off the map, twice, on water",
         [](auto&, pack::BattleDef& b) {
             // Both [9, 9] entries are outside, and the second is also a duplicate, so one problem
             // does not end the checks of a slot. The terrain is looked up only for slots on the
             // map, which is why [2, 2] alone gets the water error.
             b.deploy.slots = {{9, 9}, {9, 9}, {2, 2}, {-1, 0}};
         },
         {error(kB + " deploy slot [9, 9]", "is outside the 6x4 map"),
          error(kB + " deploy slot [9, 9]", "is outside the 6x4 map"),
          error(kB + " deploy slot [9, 9]", "is listed twice"),
          error(kB + " deploy slot [2, 2]", "is on `water`, which foot units cannot enter"),
          error(kB + " deploy slot [-1, 0]", "is outside the 6x4 map")}},
    });
}

// Without any terrain that foot units enter, a slot needs a terrain that some class's move type enters.
TEST(CheckBattle, SlotsWithoutFootTerrain) {
    auto pack = clean_pack();
    // With foot ruled out and no move types left, nothing can enter any terrain, so even `plain`
    // is refused.
    auto no_foot = [](PackCheck& c) {
        c.foot_passable = false;
        c.move_types.clear();
    };
    EXPECT_EQ(
        battle_findings(pack, "b02", no_foot),
        (Findings{error("battle b02 deploy slot [0, 0]", "is on `plain`, which foot units cannot enter")}));
    // One move type that enters the tile is enough. Horses can enter `plain`, so the same slot is
    // now accepted.
    auto horses = [](PackCheck& c) {
        c.foot_passable = false;
        c.move_types = {"horse"};
    };
    EXPECT_EQ(battle_findings(pack, "b02", horses), Findings{});
    // Puts forest under the slot at [0, 0]. The horse move type cannot enter it, so the fallback
    // looks at the slot's own terrain and not just at whether any move type exists. The message
    // keeps its wording about foot units.
    pack.battles.at("b02").map.rows = "T..\n...\n...";
    EXPECT_EQ(
        battle_findings(pack, "b02", horses),
        (Findings{error("battle b02 deploy slot [0, 0]", "is on `forest`, which foot units cannot enter")}));
}

// Units that name an officer follow different rules from generic ones: the officer must exist,
// appear once and not clash with the required list.
TEST(CheckBattle, NamedOfficerUnits) {
    run_cases({
        {"required, unknown with stats, twice",
         [](auto&, pack::BattleDef& b) {
             // Starts from the generic builder, then drops the name and level. `hero` is still
             // required here, so the clash is the only finding, and the class given to the unit
             // goes unreported.
             auto hero = generic("", {1, 1}, Side::Player);
             hero.officer = "hero";
             hero.name.reset();
             hero.level.reset();
             hero.class_ = "guard";
             b.units.push_back(hero);
             // An unknown officer does not stop the check of the unit: the ignored stats are
             // reported as well.
             UnitSpawn ghost;
             ghost.side = Side::Enemy;
             ghost.officer = "ghost";
             ghost.stats = std::array<std::int32_t, 3>{1, 2, 3};
             ghost.pos = {2, 0};
             b.units.push_back(ghost);
             UnitSpawn again;
             again.side = Side::Enemy;
             again.officer = "rival";
             // A second `rival` besides units[0]. The label in the message is the officer id and
             // not this name: a tag comes first, then the officer, then the name, and `generic` if
             // none is given.
             again.name = "Rival";
             again.pos = {3, 0};
             b.units.push_back(again);
         },
         {error(kB + " unit #5 (hero)", "officer `hero` is also a required player officer"),
          error(kB + " unit #6 (ghost)", "unknown officer `ghost`"),
          warning(kB + " unit #6 (ghost)", "stats are ignored for named officers"),
          error(kB + " unit #7 (rival)", "officer `rival` appears more than once in this battle")}},
        {"a starting officer placed by the battle",
         [](auto&, pack::BattleDef& b) {
             // `hero` has to leave the required list first, or placing the unit would be the error
             // of the row above.
             b.deploy.required.clear();
             UnitSpawn hero;
             hero.officer = "hero";
             hero.pos = {1, 1};
             b.units.push_back(hero);
             // push_back stored a copy, so the variable can be reused for the next unit. The
             // position must change too, since two units on one tile are reported.
             hero.pos = {4, 1};
             hero.officer = "friend";  // joins in a scene, so not a starting officer
             hero.level = 3;
             b.units.push_back(hero);
         },
         {}},
        {"a starting officer given a level",
         [](auto&, pack::BattleDef& b) {
             b.deploy.required.clear();
             UnitSpawn hero;
             hero.officer = "hero";
             // The level is what draws the warning: the same placement without one is accepted in
             // the row above, because there is nothing to ignore.
             hero.level = 9;
             hero.pos = {1, 1};
             b.units.push_back(hero);
         },
         {warning(kB + " unit #5 (hero)",
                  "officer `hero` is in the starting army: the battle places the army's `hero` here instead "
                  "of on a "
                  "deploy slot and ignores this unit's class, level and equipment")}},
    });
}

// A unit without an officer must bring its own class and level, since there is no officer to take
// them from.
TEST(CheckBattle, GenericUnits) {
    run_cases({
        {"nothing given",
         [](auto&, pack::BattleDef& b) {
             // Class and level are errors, the missing name is only a warning. With neither tag,
             // officer nor name, the label falls back to `generic`.
             UnitSpawn u;
             u.side = Side::Enemy;
             u.pos = {5, 1};
             b.units.push_back(u);
         },
         {error(kB + " unit #5 (generic)", "a generic unit needs a class"),
          error(kB + " unit #5 (generic)", "a generic unit needs a level"),
          warning(kB + " unit #5 (generic)", "a generic unit should have a display name")}},
        {"unknown class, level 0 and past the cap",
         [](auto&, pack::BattleDef& b) {
             // Both findings appear for one unit, so an unknown class does not hide a bad level.
             // The range is 1 to 30 inclusive, and 0 and 31 are the nearest values outside it.
             auto u = generic("Brute", {4, 1});
             u.class_ = "ogre";
             u.level = 0;
             b.units.push_back(u);
             u = generic("Elder", {4, 0});
             u.level = 31;
             b.units.push_back(u);
         },
         {error(kB + " unit #5 (Brute)", "unknown class `ogre`"),
          error(kB + " unit #5 (Brute)", "level 0 is outside 1..=30"),
          error(kB + " unit #6 (Elder)", "level 31 is outside 1..=30")}},
    });
}

TEST(CheckBattle, UnitPositions) {
    run_cases({
        {"off the map, on water with and without a group, ai_pos off the map",
         [](auto&, pack::BattleDef& b) {
             // On a 6-wide map column 6 is the first one outside. Units 3 and 4 both stand on
             // water, but unit 3 belongs to a group, so it only gets a warning that it will be
             // shifted, while unit 4 starts there and gets an error. The ai_pos is checked
             // separately from the unit's own position.
             b.units[1].pos = {6, 3};
             b.units[2].pos = {2, 2};
             b.units[3].pos = {3, 2};
             b.units[3].ai_pos = map::Pos{10, 0};
         },
         {error(kB + " unit #2 (Bandit)", "position [6, 3] is outside the 6x4 map"),
          warning(kB + " unit #3 (Rider)",
                  "position [2, 2] is on `water`, which move type `horse` cannot enter; the reinforcement "
                  "will be "
                  "shifted"),
          error(kB + " unit #4 (Militia)",
                "position [3, 2] is on `water`, which move type `foot` cannot enter"),
          error(kB + " unit #4 (Militia)", "ai_pos [10, 0] is outside the map")}},
        {"on a deploy slot; a reinforcement on a slot is not",
         [](auto&, pack::BattleDef& b) {
             // Both tiles are deploy slots. The unit that starts on the map clashes with its slot,
             // while the grouped unit on [1, 0] does not, as it is not there when the army is
             // deployed.
             b.units[1].pos = {0, 0};
             b.units[2].pos = {1, 0};
         },
         {error(kB + " unit #2 (Bandit)",
                "position [0, 0] is already taken by another unit or a deploy slot")}},
        {"the officer's class when the unit names none; a class that does not exist gives none",
         [](load::LoadedPack& p, pack::BattleDef& b) {
             // This unit names no class, so its move type comes from the class of its officer
             // `rival`, which the row changes to cavalry below. That is why water is refused for
             // `horse`.
             b.units[0].pos = {2, 2};
             auto u = b.units[0];
             u.tag = "boss2";
             // An unknown class does not fall back to the officer's class. No move type is known,
             // so the water under this unit goes unreported and only the class error remains.
             u.class_ = "ogre";
             u.pos = {3, 2};
             u.officer = "friend";
             b.units.push_back(u);
             p.officers.at("rival").class_ = "cavalry";
         },
         {error(kB + " unit #1 (boss)",
                "position [2, 2] is on `water`, which move type `horse` cannot enter"),
          error(kB + " unit #5 (boss2)", "unknown class `ogre`")}},
    });
}

TEST(CheckBattle, TagsAiAndItems) {
    run_cases({
        {"tags",
         [](auto&, pack::BattleDef& b) {
             // `boss` is already taken in this battle, a tag of one space counts as empty, and a
             // tag equal to an officer id only warns because a reference could then mean either.
             auto u = generic("Twin", {3, 1});
             u.tag = "boss";
             b.units.push_back(u);
             u = generic("Blank", {4, 1});
             u.tag = " ";
             b.units.push_back(u);
             u = generic("Double", {5, 1});
             u.tag = "friend";
             b.units.push_back(u);
         },
         {error(kB + " unit #5 (boss)", "duplicate tag `boss`"),
          error(kB + " unit #6 ( )", "tag must not be empty"),
          warning(kB + " unit #7 (friend)",
                  "tag `friend` is also an officer id; references to it are ambiguous")}},
        {"ai modes and targets",
         [](auto&, pack::BattleDef& b) {
             // Target mode without a target is an error, but a march with nowhere to go is a
             // warning, as the unit merely waits. A position alone satisfies march, so Walker is
             // fine, and an army officer is a valid target although no unit of this battle carries
             // the name.
             b.units[1].ai = variant::AiMode::Target;
             b.units[3].ai_target.reset();
             auto u = generic("Lost", {3, 1});
             u.ai = variant::AiMode::Target;
             u.ai_target = "nobody";
             b.units.push_back(u);
             u = generic("Walker", {4, 1});
             u.ai = variant::AiMode::March;
             u.ai_pos = map::Pos{0, 0};
             b.units.push_back(u);
             u = generic("Friend-finder", {5, 1});
             u.ai_target = "friend";  // an army officer
             b.units.push_back(u);
         },
         {error(kB + " unit #2 (Bandit)", "ai = \"target\" needs an ai_target"),
          warning(kB + " unit #4 (Militia)",
                  "ai = \"march\" without ai_target or ai_pos has nowhere to go; the unit waits"),
          error(kB + " unit #5 (Lost)", "ai_target `nobody` names no unit of this battle")}},
        {"equipment by the effective class's family, and drops",
         [](load::LoadedPack&, pack::BattleDef& b) {
             // The first field of Equipment is the weapon slot. A sword suits the infantry boss,
             // so only its drop is reported. Armor in that slot is an error, while a weapon for
             // the wrong class family is a warning. The known drop `salve` is accepted.
             b.units[0].equip = pack::Equipment{"sword", std::nullopt, std::nullopt};  // rival: infantry
             b.units[0].drop = "nothing";
             b.units[1].equip = pack::Equipment{"mail", std::nullopt, std::nullopt};
             b.units[2].equip = pack::Equipment{"sword", std::nullopt, std::nullopt};  // cavalry
             b.units[3].drop = "salve";
             // With an unknown class there is no family to compare the sword with, so the class
             // error stands alone.
             auto u = generic("Odd", {3, 1});
             u.class_ = "ogre";
             u.equip = pack::Equipment{"sword", std::nullopt, std::nullopt};
             b.units.push_back(u);
         },
         {error(kB + " unit #1 (boss)", "drops unknown item `nothing`"),
          error(kB + " unit #2 (Bandit)", "`mail` (armor) cannot go in the weapon slot"),
          warning(kB + " unit #3 (Rider)", "`sword` is not meant for class family `horse`"),
          error(kB + " unit #5 (Odd)", "unknown class `ogre`")}},
    });
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
