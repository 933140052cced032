/*
 * Checks how a battle's starting state is put together from three sources: the pack's officer and
 * class records, the battle file and the campaign's roster. The fixture loads a pack from the two
 * texts below and holds a campaign whose figures differ from the records, so a test can tell which
 * source a value came from. setup_battle picks the army, gives it the slots, adds the file's units
 * and validates the whole. The smaller functions that choose the roster, adjust enemy levels and
 * build one unit are also tested directly. Tests change the pack or campaign first and run setup
 * afterwards.
 */
#include "kestrel/battle/setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/pack/battle.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

// The hero is infantry of level 1 here but cavalry of level 5 in the campaign, which shows which
// source wins. Only the hero has a portrait, so the others exercise the fallback to the id. The
// rival is marked as a lord to show that the mark is ignored on the enemy's side.
constexpr std::string_view kOfficers = R"([[officer]]
id = "hero"
name = "Hero"
class = "infantry"
level = 1
str = 70
int = 60
lead = 65
lord = true
portrait = "hero_face"

[[officer]]
id = "friend"
name = "Friend"
class = "infantry"
level = 1
str = 50
int = 50
lead = 50

[[officer]]
id = "scout"
name = "Scout"
class = "cavalry"
level = 1
str = 40
int = 30
lead = 20

[[officer]]
id = "rival"
name = "Rival"
class = "cavalry"
level = 7
str = 80
int = 20
lead = 60
lord = true
equip = { weapon = "sword" }

[[officer]]
id = "guest"
name = "Guest"
class = "cavalry"
level = 4
str = 30
int = 80
lead = 40
lord = true
)";

// Slots along the top row; the battle file's units below them. The ally guards a post of its own, the
// enemy officer guards where it starts, and the reinforcement is written first but comes last.
constexpr std::string_view kBattle = R"(id = "b01"
name = "Battle"
objective = "Win"
turn_limit = 20
victory = [{ type = "defeat_all" }]
treasures = [{ pos = [3, 3], gold = 10 }]
deploy = { max = 4, slots = [[0, 0], [1, 0], [2, 0]] }

[[events]]
trigger = { type = "turn_start", turn = 2 }
actions = [{ type = "victory" }]

[[events]]
trigger = { type = "turn_start", turn = 3 }
actions = [{ type = "defeat" }]

[map]
rows = """
......
......
......
......
"""

[[units]]
side = "enemy"
class = "cavalry"
level = 2
pos = [5, 0]
group = "wave"

[[units]]
side = "enemy"
class = "infantry"
level = 3
pos = [5, 3]
tag = "gate"

[[units]]
side = "enemy"
officer = "rival"
pos = [4, 3]
commander = true
ai = "guard"
drop = "herb"

[[units]]
side = "ally"
name = "Militia"
class = "infantry"
level = 2
stats = [10, 20, 30]
pos = [0, 3]
equip = { weapon = "sword" }
ai = "guard"
ai_pos = [1, 3]
)";

// The fixed experience, strength and lead match none of the records above, so a unit carrying 12,
// 55 and 45 must have come from the campaign. Intellect is a parameter because strategy points are
// worked out from it.
OfficerState army_officer(std::string id, std::string class_id, std::uint32_t level, std::int32_t intellect) {
    OfficerState o;
    o.id = std::move(id);
    o.class_ = std::move(class_id);
    o.level = level;
    o.exp = 12;
    o.str = 55;
    o.int_ = intellect;
    o.lead = 45;
    return o;
}

// Each test gets its own freshly loaded pack and its own campaign, so tests may edit both freely.
class BattleSetup : public ::testing::Test {
  protected:
    // The pack goes through the real loader, so the texts above have to be valid pack files; a
    // mistake in them shows up in every test of the fixture.
    load::LoadedPack pack = [] {
        auto files = testing::battle_pack_files();
        files.put("", "officers.toml", std::string(kOfficers));
        files.put("", "battles/b01.toml", std::string(kBattle));
        return testing::load_battle_pack(files);
    }();

    // Friend joined first; the lord is second in the roster.
    CampaignState campaign = [] {
        // `deployed` is left unset. Setup then sends the whole roster, which is why most tests see
        // Hero, Friend and Scout.
        CampaignState c;
        c.roster = {army_officer("friend", "infantry", 3, 40), army_officer("hero", "cavalry", 5, 60),
                    army_officer("scout", "cavalry", 4, 30)};
        c.roster[1].equip.weapon = "sword";
        c.inventory = {{"herb", 3}};
        c.flags = {{"met", 1}};
        c.extended_rules = true;
        return c;
    }();

    // Returns a reference into the fixture's pack, so an edit through it is seen by the next
    // setup(). Take a copy where the change must not last.
    pack::BattleDef& battle() { return pack.battles.at("b01"); }

    // The seed 77 is arbitrary but checked: the starting state must hold a generator made from
    // exactly this number.
    std::expected<BattleState, SetupError> setup() const { return setup_battle(pack, "b01", campaign, 77); }

    std::vector<std::string> names(const BattleState& s) const {
        std::vector<std::string> out;
        for (const auto& u : s.units)
            out.push_back(u.name);
        return out;
    }
};

TEST_F(BattleSetup, BuildsTheStartingState) {
    auto r = setup();
    ASSERT_TRUE(r.has_value()) << r.error().text();
    const BattleState& s = *r;
    EXPECT_EQ(s.battle_id, "b01");
    EXPECT_EQ(s.map.width, 6);
    EXPECT_EQ(s.turn, 1u);
    EXPECT_EQ(s.turn_limit, 20u);
    EXPECT_EQ(s.phase, Side::Player);
    EXPECT_EQ(s.weather, Weather::Clear);
    EXPECT_EQ(s.rng, Rng{77});
    // One entry for each event and each treasure of the file, all unset: two events and one
    // treasure here. Adding either to the battle text changes these lengths.
    EXPECT_EQ(s.fired, (std::vector<bool>{false, false}));
    EXPECT_EQ(s.treasures_taken, (std::vector<bool>{false}));
    EXPECT_EQ(s.outcome, std::nullopt);
    EXPECT_EQ(s.inventory, campaign.inventory);
    EXPECT_TRUE(s.items_used.empty());
    // The campaign's flags go into start_flags, while the battle's own flags start empty. Keeping
    // them apart lets the result report only what the battle itself set.
    EXPECT_EQ(s.start_flags, campaign.flags);
    EXPECT_TRUE(s.flags.empty());
    EXPECT_EQ(s.stage, 0u);
    EXPECT_EQ(s.objective, std::nullopt);
    EXPECT_TRUE(s.extended_rules);

    // Deployed officers (the lord first), then the file's units, the grouped one last.
    EXPECT_EQ(names(s), (std::vector<std::string>{"Hero", "Friend", "Scout", "Infantry", "Rival", "Militia",
                                                  "Cavalry"}));
    // Ids are given after ordering, so the id is also the index into units, and other code looks
    // units up that way. The cavalry, written first in the file, therefore ends up as unit 6.
    for (std::size_t i = 0; i < s.units.size(); ++i)
        EXPECT_EQ(s.units[i].id, i);
    EXPECT_EQ(s.units[0].pos, (Pos{0, 0}));
    EXPECT_EQ(s.units[2].pos, (Pos{2, 0}));
    EXPECT_EQ(s.units.back().state, UnitState::Hidden);
    EXPECT_EQ(s.units.back().group, "wave");
}

TEST_F(BattleSetup, RosterOfficerFromTheCampaignsRecord) {
    auto r = setup();
    ASSERT_TRUE(r.has_value()) << r.error().text();
    const Unit& hero = r->units[0];
    Unit expected;
    expected.id = 0;
    expected.side = Side::Player;
    expected.officer = "hero";
    expected.name = "Hero";
    expected.class_ = "cavalry";  // the campaign's class, not the record's
    expected.level = 5;
    expected.exp = 12;
    expected.str = 55;
    expected.int_ = 60;
    expected.lead = 45;
    // Cavalry loses 20 troops for each level above the first, so level 5 leaves 100 - 80 = 20.
    // Strategy points follow (10 + level) * int / 40 in whole numbers: 15 * 60 / 40 is 22, the
    // half being dropped.
    expected.max_hp = expected.hp = 100 - 20 * 4;
    expected.max_mp = expected.mp = 15 * 60 / 40;
    expected.morale = 80;
    expected.pos = {0, 0};
    expected.facing = Dir::Down;
    expected.equip.weapon = "sword";
    expected.lord = true;
    expected.state = UnitState::Active;
    expected.portrait = "hero_face";
    // Compares the whole unit, so fields not set above must still have their defaults. A new field
    // that setup fills has to be added to the expected unit.
    EXPECT_EQ(hero, expected);
    EXPECT_EQ(r->units[1].portrait, "friend") << "no portrait: the id";
}

TEST_F(BattleSetup, GenericAndNamedUnitsOfTheFile) {
    auto r = setup();
    ASSERT_TRUE(r.has_value()) << r.error().text();
    const Unit& gate = r->units[3];
    EXPECT_EQ(gate.side, Side::Enemy);
    EXPECT_EQ(gate.name, "Infantry") << "no name: the class's";
    EXPECT_EQ(gate.tag, "gate");
    EXPECT_EQ((std::array{gate.str, gate.int_, gate.lead}), (std::array{50, 40, 45})) << "the class's triple";
    EXPECT_EQ(gate.level, 3u);
    EXPECT_EQ(gate.exp, 0u);
    // Infantry gains 10 troops for each level above the first: 100 + 2 * 10 at level 3.
    EXPECT_EQ(gate.max_hp, 120);
    EXPECT_EQ(gate.officer, std::nullopt);
    EXPECT_EQ(gate.portrait, std::nullopt);
    EXPECT_EQ(gate.ai_pos, std::nullopt) << "not a guard";

    const Unit& rival = r->units[4];
    EXPECT_EQ(rival.name, "Rival");
    EXPECT_EQ(rival.officer, "rival");
    EXPECT_EQ(rival.class_, "cavalry");
    EXPECT_EQ(rival.level, 7u);
    // The file gives the rival neither class nor level nor figures, so all of them come from his
    // record.
    EXPECT_EQ((std::array{rival.str, rival.int_, rival.lead}), (std::array{80, 20, 60}));
    EXPECT_EQ(rival.equip.weapon, "sword");
    EXPECT_EQ(rival.portrait, "rival");
    EXPECT_FALSE(rival.lord) << "only the player's side has lords";
    EXPECT_TRUE(rival.commander);
    EXPECT_EQ(rival.drop, "herb");
    EXPECT_EQ(rival.ai, AiMode::Guard);
    EXPECT_EQ(rival.ai_pos, (Pos{4, 3})) << "a guard without a post guards its start";

    const Unit& militia = r->units[5];
    EXPECT_EQ(militia.name, "Militia");
    // The file's own triple replaces the class's, and the strategy points below are worked out
    // from the replaced intellect, 20.
    EXPECT_EQ((std::array{militia.str, militia.int_, militia.lead}), (std::array{10, 20, 30}));
    EXPECT_EQ(militia.equip.weapon, "sword");
    EXPECT_EQ(militia.max_mp, 12 * 20 / 40);
    EXPECT_EQ(militia.ai_pos, (Pos{1, 3}));
    EXPECT_EQ(militia.facing, Dir::Down);
    EXPECT_TRUE(militia.statuses.empty());
}

// A player unit in the file can name an officer. If he is in the roster and not away, the
// campaign's record is used and the file's class and level are ignored. Otherwise he is built from
// the pack's record, with the file's class and level taking precedence. In both cases he stands
// where the file says and keeps its tag.
TEST_F(BattleSetup, PlayerUnitsOfTheFileThatNameOfficers) {
    pack::UnitSpawn named;
    named.side = Side::Player;
    named.class_ = "infantry";  // not used for a roster officer
    named.level = 30;
    // No case expects this name: a unit that names an officer goes by the officer's name.
    named.name = "Alias";
    named.tag = "front";
    named.pos = {3, 2};

    struct Case {
        const char* name;
        const char* officer;
        std::function<void(CampaignState&)> change;
        std::vector<std::string> order;  // unit names
        std::string class_id;
        std::uint32_t level;
        bool lord;
    };
    // In the first case Scout would fill the third slot but appears once only, at the file's
    // position. In the second he was not chosen, yet is placed with his campaign class and level
    // 4. Marking him away in the last case switches him to his record, so the file's infantry and
    // level 30 apply.
    const Case cases[] = {
        {"an army officer gives up his slot",
         "scout",
         nullptr,
         {"Hero", "Friend", "Scout"},
         "cavalry",
         4,
         false},
        {"a roster officer outside the army is placed all the same",
         "scout",
         [](CampaignState& c) { c.deployed = {"friend"}; },
         {"Hero", "Friend", "Scout"},
         "cavalry",
         4,
         false},
        {"a guest is built from his record",
         "guest",
         nullptr,
         {"Hero", "Friend", "Scout", "Guest"},
         "infantry",
         30,
         true},
        {"an away officer is built from his record",
         "scout",
         [](CampaignState& c) { c.roster[2].away = true; },
         {"Hero", "Friend", "Scout"},
         "infantry",
         30,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignState camp = campaign;
        if (c.change) c.change(camp);
        pack::UnitSpawn spawn = named;
        spawn.officer = c.officer;
        load::LoadedPack p = pack;
        // Replaces all units of the file with the single spawn. Since the army comes first, that
        // spawn is the last unit and can be read with back().
        p.battles.at("b01").units = {spawn};
        auto r = setup_battle(p, "b01", camp, 1);
        ASSERT_TRUE(r.has_value()) << r.error().text();
        EXPECT_EQ(names(*r), c.order);
        const Unit& u = r->units.back();
        EXPECT_EQ(u.pos, (Pos{3, 2}));
        EXPECT_EQ(u.class_, c.class_id);
        EXPECT_EQ(u.level, c.level);
        EXPECT_EQ(u.lord, c.lord);
        EXPECT_EQ(u.tag, "front");
    }
}

// The army is filled in order: required officers, then lords, then the chosen ones in roster
// order. Nobody is taken twice. Forbidden and away officers are left out whatever else speaks for
// them, and so are ids not in the roster. The list is cut at the smaller of `max` and the number
// of slots.
TEST_F(BattleSetup, ArmyRoster) {
    struct Case {
        const char* name;
        std::uint32_t max;
        std::size_t slots;
        std::vector<std::string> required, forbidden, chosen, away;
        std::vector<std::string> expected;
    };
    // With max 2 and five slots, the lord and Friend fill both places and Scout is cut. With no
    // slots even a required officer stays out. A choice of Scout before Friend still gives Friend
    // first, because the roster's order counts and not the player's.
    const Case cases[] = {
        {"lords first, then the chosen in roster order",
         4,
         3,
         {},
         {},
         {"scout", "friend"},
         {},
         {"hero", "friend", "scout"}},
        {"max 4 with 3 slots",
         4,
         3,
         {},
         {},
         {"friend", "hero", "scout", "ghost"},
         {},
         {"hero", "friend", "scout"}},
        {"max 2 with 5 slots", 2, 5, {}, {}, {"friend", "scout"}, {}, {"hero", "friend"}},
        {"required ahead of the lord, once",
         4,
         3,
         {"scout", "scout"},
         {},
         {"friend"},
         {},
         {"scout", "hero", "friend"}},
        {"required but forbidden", 4, 3, {"scout"}, {"scout"}, {"scout"}, {}, {"hero"}},
        {"a forbidden lord stays", 4, 3, {}, {"hero"}, {"hero", "friend"}, {}, {"friend"}},
        {"away officers and strangers are dropped",
         4,
         3,
         {"ghost", "friend"},
         {},
         {"scout"},
         {"friend"},
         {"hero", "scout"}},
        {"nothing chosen: only the lord", 4, 3, {}, {}, {}, {}, {"hero"}},
        {"no slots", 4, 0, {"friend"}, {}, {"scout"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pack::BattleDef b = battle();
        b.deploy.max = c.max;
        // All slots may share one tile here, because army_roster only uses their number and places
        // nobody.
        b.deploy.slots.assign(c.slots, Pos{0, 0});
        b.deploy.required = c.required;
        b.deploy.forbidden = c.forbidden;
        CampaignState camp = campaign;
        for (auto& o : camp.roster)
            o.away = std::find(c.away.begin(), c.away.end(), o.id) != c.away.end();
        EXPECT_EQ(army_roster(pack, b, camp, c.chosen), c.expected);
    }
}

TEST_F(BattleSetup, PlayersChoiceOrTheWholeRoster) {
    campaign.deployed = {"scout"};
    auto chosen = setup();
    ASSERT_TRUE(chosen.has_value()) << chosen.error().text();
    EXPECT_EQ(chosen->units[0].name, "Hero");
    EXPECT_EQ(chosen->units[1].name, "Scout");
    // The lord comes along although only Scout was chosen, and takes the first slot, so Scout
    // stands on the second. Friend is missing and the file's units follow directly.
    EXPECT_EQ(chosen->units[1].pos, (Pos{1, 0}));
    EXPECT_EQ(chosen->units[2].name, "Infantry");
}

// Easy takes two levels off but stops at 1. Normal only lifts 0 to 1 and ignores the cap. Hard
// adds two levels up to the cap, yet never lowers a unit that is already above it.
TEST(BattleSetupLevels, EnemyLevelByDifficulty) {
    constexpr auto kTop = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        Difficulty difficulty;
        std::uint32_t level, cap, expected;
    };
    // On Hard, level 10 with cap 11 gives 11, while level 12 with cap 10 stays 12. Level 0 is
    // first counted as 1 and so becomes 3. The last three rows guard the addition: kTop - 1 plus 2
    // would wrap round to 0 in 32 bits and must give kTop instead.
    const Case cases[] = {
        {Difficulty::Easy, 3, 30, 1},
        {Difficulty::Easy, 4, 30, 2},
        {Difficulty::Easy, 10, 30, 8},
        {Difficulty::Easy, 0, 30, 1},
        {Difficulty::Normal, 0, 30, 1},
        {Difficulty::Normal, 10, 5, 10},
        {Difficulty::Hard, 10, 11, 11},
        {Difficulty::Hard, 10, 30, 12},
        {Difficulty::Hard, 12, 10, 12},
        {Difficulty::Hard, 0, 30, 3},
        {Difficulty::Hard, kTop - 1, kTop, kTop},
        {Difficulty::Hard, kTop, kTop, kTop},
        {Difficulty::Hard, kTop - 2, kTop, kTop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.difficulty) << " level " << c.level);
        EXPECT_EQ(enemy_level(c.difficulty, c.level, c.cap), c.expected);
    }
}

TEST_F(BattleSetup, DifficultyTouchesEnemiesOnly) {
    // Only the campaign changes between the two setups. The pack keeps its written levels, so the
    // adjustment does not pile up from one setup to the next.
    campaign.difficulty = Difficulty::Easy;
    auto easy = setup();
    ASSERT_TRUE(easy.has_value()) << easy.error().text();
    EXPECT_EQ(easy->units[3].level, 1u) << "gate, level 3";
    EXPECT_EQ(easy->units[4].level, 5u) << "rival, level 7";
    EXPECT_EQ(easy->units[4].max_hp, 100 - 20 * 4) << "troops follow the adjusted level";
    EXPECT_EQ(easy->units[5].level, 2u) << "the ally keeps its level";

    campaign.difficulty = Difficulty::Hard;
    auto hard = setup();
    ASSERT_TRUE(hard.has_value()) << hard.error().text();
    EXPECT_EQ(hard->units[0].level, 5u);
    EXPECT_EQ(hard->units[3].level, 5u);
    EXPECT_EQ(hard->units[5].level, 2u);
}

// Builds single units with extreme rules and levels to check the limits: troops from 1 to the
// 32-bit maximum, strategy points from 0 to the cap, morale from 0 to 100.
TEST_F(BattleSetup, TroopsStrategyPointsAndMorale) {
    constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        const char* class_id;
        std::uint32_t level;
        std::int32_t intellect, mp_cap, morale_start, growth;
        std::int32_t hp, mp, morale;
    };
    // Cavalry at level 10 would have 100 - 9 * 20 = -80 troops and is held at 1. Infantry at level
    // 10 has 100 + 9 * 10 = 190, and its 20 strategy points are cut to the cap of 15. A negative
    // cap still gives 0, not a negative number. In the last two rows the growth times the level
    // far exceeds 32 bits, so the product needs a wider type before it is clamped.
    const Case cases[] = {
        {"troops never below 1", "cavalry", 10, 40, 200, 80, -20, 1, 20, 80},
        {"mp capped", "infantry", 10, 40, 15, 120, 10, 190, 15, 100},
        {"negative intellect, negative cap", "infantry", 10, -5, -3, -5, 10, 190, 0, 0},
        {"level 0 counts as 1", "infantry", 0, 40, 200, 50, 10, 100, 11, 50},
        {"the largest level", "infantry", std::numeric_limits<std::uint32_t>::max(), kI32Max, kI32Max, 0,
         kI32Max, kI32Max, kI32Max, 0},
        {"troops shrinking past 32 bits", "infantry", std::numeric_limits<std::uint32_t>::max(), 0, 0, 0,
         std::numeric_limits<std::int32_t>::min(), 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes rules and a class, so it works on a copy; otherwise the growth set by
        // one row would leak into the next.
        load::LoadedPack p = pack;
        p.rules.mp_cap = c.mp_cap;
        p.rules.morale_start = c.morale_start;
        p.classes.at(c.class_id).hp_growth = c.growth;
        auto u = unit_from_officer(p, 4, army_officer("friend", c.class_id, c.level, c.intellect), 2, 3);
        ASSERT_TRUE(u.has_value()) << u.error();
        EXPECT_EQ(u->max_hp, c.hp);
        EXPECT_EQ(u->hp, c.hp);
        EXPECT_EQ(u->max_mp, c.mp);
        EXPECT_EQ(u->mp, c.mp);
        EXPECT_EQ(u->morale, c.morale);
        EXPECT_EQ(u->id, 4u);
        EXPECT_EQ(u->pos, (Pos{2, 3}));
    }
}

TEST_F(BattleSetup, HiddenUnitsMayShareTilesAndActiveOnesMayNot) {
    pack::UnitSpawn hidden;
    hidden.side = Side::Enemy;
    hidden.class_ = "infantry";
    hidden.level = 1;
    hidden.group = "wave";
    hidden.pos = {5, 3};  // on the gate's tile
    // Pushed twice, so the two hidden units share a tile with each other as well as with the
    // active gate.
    battle().units.push_back(hidden);
    battle().units.push_back(hidden);
    EXPECT_TRUE(setup().has_value());

    pack::UnitSpawn second = hidden;
    // Without a group the unit is active from the start, and the same tile that was fine for the
    // hidden ones is now refused. The error names the gate by its class, as it has no name of its
    // own.
    second.group.reset();
    second.name = "Second";
    battle().units.push_back(second);
    EXPECT_EQ(setup().error().text(),
              "battle setup failed: units `Infantry` and `Second` both start on Pos { x: 5, y: 3 }");
}

TEST_F(BattleSetup, Errors) {
    struct Case {
        const char* name;
        std::function<void(load::LoadedPack&, CampaignState&)> change;
        const char* text;
    };
    // The index follows the order in the battle file: 0 the hidden cavalry, 1 the gate, 2 the
    // rival, 3 the militia. It is not the unit id. The reference in the return type matters, since
    // a plain lambda would return a copy and the edits would be lost.
    auto unit = [](load::LoadedPack& p, std::size_t i) -> pack::UnitSpawn& {
        return p.battles.at("b01").units.at(i);
    };
    // Each row breaks one thing and expects the full text. Errors in building a unit call it by
    // its officer, name or tag, while placement errors use the name shown in battle, such as
    // `Cavalry`.
    const Case cases[] = {
        {"map rows", [](auto& p, auto&) { p.battles.at("b01").map.rows = "..\n..."; },
         "battle setup failed: map of battle `b01`: row 1 has width 3, expected 2"},
        {"roster officer without a record", [](auto&, auto& c) { c.roster[0].id = "ghost"; },
         "battle setup failed: unknown officer `ghost`"},
        {"roster officer of an unknown class", [](auto&, auto& c) { c.roster[1].class_ = "dragon"; },
         "battle setup failed: officer `hero` has unknown class `dragon`"},
        {"roster officer with unknown equipment",
         [](auto&, auto& c) {
             // Both `cape` and `ring` are unknown to the pack, but only the first one met is
             // reported.
             c.roster[0].equip = {"sword", "cape", "ring"};
         },
         "battle setup failed: `friend` has unknown equipment `cape`"},
        {"unknown drop", [&](auto& p, auto&) { unit(p, 1).drop = "gem"; },
         "battle setup failed: unit `gate` drops unknown item `gem`"},
        {"generic without a class", [&](auto& p, auto&) { unit(p, 3).class_.reset(); },
         "battle setup failed: generic unit `Militia` needs a class"},
        {"generic of an unknown class", [&](auto& p, auto&) { unit(p, 1).class_ = "dragon"; },
         "battle setup failed: unit `gate` has unknown class `dragon`"},
        {"generic without a level, named by its place",
         [&](auto& p, auto&) {
             auto& u = unit(p, 3);
             u.name.reset();
             u.level.reset();
             // The map has rows 0 to 3, so this position is off it too. The missing level is
             // reported first because units are built before their places are checked.
             u.pos = {3, 4};
         },
         "battle setup failed: generic unit `unit at Pos { x: 3, y: 4 }` needs a level"},
        {"spawn of an unknown officer", [&](auto& p, auto&) { unit(p, 2).officer = "nobody"; },
         "battle setup failed: spawn `nobody` names unknown officer `nobody`"},
        {"named officer of an unknown class", [&](auto& p, auto&) { unit(p, 2).class_ = "dragon"; },
         "battle setup failed: unit `rival` has unknown class `dragon`"},
        {"named officer with unknown equipment",
         [&](auto& p, auto&) {
             unit(p, 2).equip = pack::Equipment{std::nullopt, std::nullopt, "cape"};
         },
         "battle setup failed: `rival` has unknown equipment `cape`"},
        {"a slot off the map",
         [](auto& p, auto&) {
             // The lord holds slot 0, so slot 1 belongs to Friend. The map is 6 wide, which makes
             // x = 5 the last column.
             p.battles.at("b01").deploy.slots[1] = {6, 0};
         },
         "battle setup failed: unit `Friend` is placed outside the map at Pos { x: 6, y: 0 }"},
        {"a hidden unit off the map",
         [&](auto& p, auto&) {
             // Being hidden excuses a unit from sharing a tile, but not from standing on the map.
             unit(p, 0).pos = {0, -1};
         },
         "battle setup failed: unit `Cavalry` is placed outside the map at Pos { x: 0, y: -1 }"},
        {"two on a slot",
         [&](auto& p, auto&) {
             unit(p, 3).pos = {1, 0};
         },
         "battle setup failed: units `Friend` and `Militia` both start on Pos { x: 1, y: 0 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load::LoadedPack p = pack;
        CampaignState camp = campaign;
        c.change(p, camp);
        auto r = setup_battle(p, "b01", camp, 0);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(std::holds_alternative<SetupError::Invalid>(r.error().value));
        EXPECT_EQ(r.error().text(), c.text);
    }

    // An unknown battle is a separate kind of error, without the prefix that the invalid ones
    // carry, so callers can tell a wrong id from a broken battle.
    auto missing = setup_battle(pack, "b99", campaign, 0);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), SetupError::not_found("b99"));
    EXPECT_EQ(missing.error().text(), "unknown battle `b99`");
}

TEST_F(BattleSetup, UnitFromOfficerMessagesAreBare) {
    // The same text appears in the error table behind `battle setup failed:`. The prefix is added
    // by the setup error, so a direct caller of unit_from_officer gets the message without it.
    auto r = unit_from_officer(pack, 0, army_officer("ghost", "infantry", 1, 0), 0, 0);
    EXPECT_EQ(r.error(), "unknown officer `ghost`");
}

// The figures of a unit need only its class: an officer the pack does not define, carrying an item it does
// not know, still has them, as the unit built for a battle would.
TEST_F(BattleSetup, AnOfficersUnitFromHisClassAlone) {
    OfficerState stranger = army_officer("ghost", "infantry", 10, 40);
    stranger.equip.weapon = "relic";
    const std::optional<Unit> u = officer_unit(pack, 2, stranger, 1, 1);
    ASSERT_TRUE(u);
    // Same class, level and intellect as the stranger, which are the inputs the compared figures
    // depend on; only the id and the equipment differ.
    const auto known = unit_from_officer(pack, 2, army_officer("friend", "infantry", 10, 40), 1, 1);
    ASSERT_TRUE(known.has_value()) << known.error();
    EXPECT_EQ(u->max_hp, known->max_hp);
    EXPECT_EQ(u->mp, known->mp);
    EXPECT_EQ(u->morale, known->morale);
    EXPECT_EQ(u->level, 10u);
    EXPECT_EQ(u->equip.weapon, "relic");
    EXPECT_TRUE(u->name.empty());
    EXPECT_TRUE(u->active());
    // The class is the one thing that has to be known. Without it there is no unit, and no message
    // says why.
    stranger.class_ = "wizard";
    EXPECT_FALSE(officer_unit(pack, 2, stranger, 1, 1));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
