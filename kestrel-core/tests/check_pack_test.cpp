/*
 * Compares the complete output of check_pack with expected findings, in order and including
 * severity. Small edits of the clean pack go through run_cases, while the faulty pack is held
 * against one long golden list that parse_golden turns into findings. The loop checks are tested
 * differently: slow walks over classes and branches work out the answer independently, and
 * generated packs with long chains show whether check_pack agrees. Since most comparisons cover
 * the whole list, a new check or a reworded message has to be carried into the expectations here.
 */
#include "kestrel/check/pack.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "check_faulty_fixture.hpp"
#include "check_fixture.hpp"
#include "kestrel/load/loader.hpp"
#include "long_chain_pack.hpp"

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using namespace kestrel::check::testing;

TEST(CheckPack, CleanPackHasNoFindings) {
    auto pack = clean_pack();
    // The baseline for the cases below: a finding that the clean pack gave by itself would turn up
    // in their lists too, warnings included.
    EXPECT_EQ(check_pack(pack), Findings{});
}

// The pack is damaged first, so that the comparison is between two lists with content; two empty
// lists would be equal without proving anything.
TEST(CheckPack, RunsAgainWithTheSameResult) {
    auto pack = clean_pack();
    pack.rules.level_cap = 0;
    pack.terrain.clear();
    auto first = check_pack(pack);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(check_pack(pack), first);
}

// One edit of the clean pack together with everything check_pack should then report.
struct Case {
    std::string name;
    // Receives a pack that was loaded for this case alone and changes it in place.
    std::function<void(load::LoadedPack&)> change;
    // The full list in the order of the checker, not a subset. An empty list says that the edit
    // must pass.
    Findings expected;
};

// Runs the cases one after another on separate packs, so their order doesn't matter and no edit
// carries over.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Adds the case name to a failure message, which would otherwise point at the same line
        // for every case.
        SCOPED_TRACE(c.name);
        auto pack = clean_pack();
        c.change(pack);
        // EXPECT and not ASSERT, so that the remaining cases still run after a mismatch.
        EXPECT_EQ(check_pack(pack), c.expected);
    }
}

// Findings about the game rules carry the path of the rules file as their subject, where other
// sections use a kind and an id such as "terrain water".
constexpr std::string_view kRules = "rules/game.toml";

Diagnostic rules_error(std::string message) {
    return error(std::string(kRules), std::move(message));
}

Diagnostic rules_warning(std::string message) {
    return warning(std::string(kRules), std::move(message));
}

TEST(CheckPack, GameRules) {
    using R = pack::GameRules;
    // Turns an edit of the rules into the edit of a whole pack that Case wants. The inner lambda
    // captures f by value, because it is stored in the case and called after this one has
    // returned.
    auto rules = [](std::function<void(R&)> f) { return [f](load::LoadedPack& p) { f(p.rules); }; };
    run_cases({
        {"exp_per_level, gold_cap, mp_cap in order",
         rules([](R& r) {
             // The fields are set in the reverse of the order expected below, which shows that the
             // order comes from the checker. The negative gold_cap has an effect further on as
             // well: the clean campaign's starting_gold of 100 no longer fits 0..=gold_cap, hence
             // the fourth finding.
             r.mp_cap = -1;
             r.gold_cap = -1;
             r.exp_per_level = 0;
         }),
         {rules_error("exp_per_level must be at least 1"), rules_error("gold_cap must not be negative"),
          rules_error("mp_cap must not be negative"),
          warning("campaign", "starting_gold is outside 0..=gold_cap and will be clamped")}},
        {"morale bounds",
         rules([](R& r) {
             // 101 is the first value above the upper bound of morale_start, and -1 the first
             // below the lower bound of the other two.
             r.morale_start = 101;
             r.morale_loss_pct = -1;
             r.confuse_morale = -1;
         }),
         {rules_error("morale_start must be within 0..=100"),
          rules_error("morale_loss_pct must not be negative"),
          rules_error("confuse_morale must be within 0..=100")}},
        {"morale at the bounds passes",
         rules([](R& r) {
             // Both ends of 0..=100 belong to the range, so 100 and 0 give no finding.
             r.morale_start = 100;
             r.confuse_morale = 0;
         }),
         {}},
        {"counters",
         rules([](R& r) {
             // The two limits differ: a divisor of 0 is already refused, while the damage
             // percentage is refused only below 0.
             r.counter_divisor = 0;
             r.counter_damage_pct = -5;
         }),
         {rules_error("counter_divisor must be positive"),
          rules_error("counter_damage_pct must not be negative")}},
        {"empty EXP tables",
         rules([](R& r) {
             // An empty table is legal and merely gives no EXP, so these are warnings. The order
             // and sign checks have no pairs to look at and add nothing.
             r.exp_attack.clear();
             r.exp_kill.clear();
         }),
         {rules_warning("exp_attack is empty, so it never awards EXP"),
          rules_warning("exp_kill is empty, so it never awards EXP")}},
        {"unsorted once, negative once",
         rules([](R& r) {
             // Pairs are level difference, then EXP. The differences 0, 0, -3 break the order
             // twice, once by repeating and once by falling, and -1 and -4 are both negative.
             // Still, each kind of fault is reported once per table.
             r.exp_attack = {{0, -1}, {0, 2}, {-3, -4}};
         }),
         {rules_error("exp_attack must be sorted by strictly increasing level difference"),
          rules_error("exp_attack contains a negative EXP value")}},
        {"one pair is never unsorted",
         rules([](R& r) {
             // With a single pair there is no neighbour to compare with, so a high first
             // difference such as 9 is fine.
             r.exp_kill = {{9, 1}};
         }),
         {}},
        {"weather that sums to 100 with a negative chance",
         rules([](R& r) {
             // 60 + 60 - 20 is exactly 100, so the sum alone would pass and the negative chance
             // has to be caught separately. The message still prints the sum, which is why it
             // reads as if 100 were the trouble.
             r.weather = {60, 60, -20};
         }),
         {rules_error("weather chances must be non-negative and sum to 100 (they sum to 100)")}},
        {"weather 50/50/0 passes",
         rules([](R& r) {
             // A chance of 0 is allowed: the rule is non-negative, not positive.
             r.weather = {50, 50, 0};
         }),
         {}},
        {"weather that would sum to 100 only in wrapped 32-bit arithmetic",
         rules([](R& r) {
             // 2147483647 + 2147483647 + 102 = 4294967396, which is 100 more than 2 to the power
             // of 32. A sum kept in 32 bits could come out as 100 and pass, so the checker has to
             // add in a wider type.
             r.weather = {2147483647, 2147483647, 102};
         }),
         {rules_error("weather chances must be non-negative and sum to 100 (they sum to 4294967396)")}},
        {"affinity: unknown outer family, then its value; unknown inner family, then its value",
         rules([](R& r) {
             // The outer name is reported first, then for each inner entry its name and its value.
             // `horse` and `foot` are known families, so they give no name finding, and both
             // percentages are 0, which is not positive.
             r.affinity = {{"ghost", {{"foot", 0}}}, {"horse", {{"wisp", 0}}}};
         }),
         {rules_warning("affinity names unknown class family `ghost`"),
          rules_error("affinity ghost -> foot must be a positive percentage"),
          rules_warning("affinity names unknown class family `wisp`"),
          rules_error("affinity horse -> wisp must be a positive percentage")}},
    });
}

// level_cap 0 also empties every 1..=level_cap range of the later sections.
TEST(CheckPack, LevelCapZeroReachesTheLaterSections) {
    auto pack = clean_pack();
    pack.rules.level_cap = 0;
    auto found = check_pack(pack);
    // Has to be an ASSERT: front() on an empty vector below would be undefined behaviour.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), rules_error("level_cap must be at least 1"));
    // Looks for single findings anywhere in the list, because a cap of 0 sets off more of them
    // than this test wants to spell out.
    auto has = [&](const Diagnostic& d) { return std::ranges::find(found, d) != found.end(); };
    // The range 1..=0 holds no number, so even level 1, the lowest that normally passes, is
    // outside it.
    EXPECT_TRUE(has(warning("class infantry", "learns `scorch` at level 1, outside 1..=0")));
    EXPECT_TRUE(has(warning("class infantry", "promotion level 10 is above level_cap 0")));
    EXPECT_TRUE(has(error("officer hero", "level 5 is outside 1..=0")));
}

// Finds a terrain by id so that a case can edit it in place. The id must exist, since the iterator
// is dereferenced directly, and the reference holds only until p.terrain grows.
pack::TerrainDef& terrain(load::LoadedPack& p, std::string_view id) {
    return *std::ranges::find(p.terrain, id, &pack::TerrainDef::id);
}

TEST(CheckPack, Terrain) {
    run_cases({
        {"glyphs that cannot be seen; a plain blank is written as it is",
         [](load::LoadedPack& p) {
             // The expected messages show three forms: a tab by its short escape, the other unseen
             // characters by code point in braces, and the ordinary blank as itself. The added
             // terrains are reported in the order in which they are appended.
             for (char32_t glyph : {U'\t', U'\u3000', U'\u0085', U'\u007f', U' '}) {
                 // A copy, not a reference: push_back below may move the elements of p.terrain.
                 // Water is a good base, having no costs or elements that could add findings.
                 auto t = terrain(p, "water");
                 // The id carries the code point in hex, so U+3000 becomes t3000 and a tab t9. The
                 // cast makes it a plain number that {:x} can print.
                 t.id = fmt::format("t{:x}", static_cast<std::uint32_t>(glyph));
                 t.glyph = glyph;
                 p.terrain.push_back(t);
             }
         },
         {error("terrain t9", "glyph '\\t' must be a visible character"),
          error("terrain t3000", "glyph '\\u{3000}' must be a visible character"),
          error("terrain t85", "glyph '\\u{85}' must be a visible character"),
          error("terrain t7f", "glyph '\\u{7f}' must be a visible character"),
          error("terrain t20", "glyph ' ' must be a visible character")}},
        {"percentages",
         [](load::LoadedPack& p) {
             // Takes each field just past or well past its range: -1 is below 0, 101 and 200 are
             // above 100. The three findings follow the order defense, heal_hp, heal_morale.
             auto& t = terrain(p, "water");
             t.defense = -1;
             t.heal_hp = 101;
             t.heal_morale = 200;
         },
         {error("terrain water", "defense must be within 0..=100"),
          error("terrain water", "heal_hp must be within 0..=100"),
          error("terrain water", "heal_morale must be within 0..=100")}},
        {"both cost checks of one entry before the next",
         [](load::LoadedPack& p) {
             // Three entries separate the two checks. `boat` at 0 fails both, `foot` at 0 fails on
             // the cost but is a used move type, and `wing` at 2 has a valid cost but no class
             // that moves that way.
             terrain(p, "water").cost = {{"boat", 0}, {"foot", 0}, {"wing", 2}};
         },
         {error("terrain water", "movement cost for `boat` must be at least 1"),
          warning("terrain water", "cost for move type `boat`, which no class uses"),
          error("terrain water", "movement cost for `foot` must be at least 1"),
          warning("terrain water", "cost for move type `wing`, which no class uses")}},
        {"elements and boosts",
         [](load::LoadedPack& p) {
             // `fire` stands in both lists and passes, as `scorch` uses it. `ice` has no strategy
             // behind it, and `storm` is boosted without being among the elements.
             auto& t = terrain(p, "water");
             t.elements = {"ice", "fire"};
             t.boost = {"storm", "fire"};
         },
         {warning("terrain water", "element `ice` is not used by any strategy"),
          warning("terrain water",
                  "boosted element `storm` is not listed in `elements`, so it can never apply")}},
    });
}

TEST(CheckPack, NoTerrainIsOneFindingOnTheTerrainFile) {
    auto pack = clean_pack();
    pack.terrain.clear();
    // Must go along with the classes: without any class, the families foot and horse would be
    // unknown, and those warnings on the rules file would come before the terrain finding that
    // front() is to return.
    pack.rules.affinity.clear();
    pack.classes.clear();
    pack.strategies.clear();
    pack.items.clear();
    pack.officers.clear();
    pack.maps.clear();
    pack.battles.clear();
    pack.scenes.clear();
    // Resets the campaign as well, whose nodes and starting lists would otherwise refer to things
    // that were just cleared. The title is then set again to avoid the finding about an empty one.
    pack.campaign = {};
    pack.campaign.title = "T";
    auto found = check_pack(pack);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), error("rules/terrain.toml", "no terrain is defined"));
    // The projection compares subjects, so this counts every finding on the terrain file, whatever
    // its message. The campaign may still add findings of its own, which is why the whole list is
    // not compared.
    EXPECT_EQ(std::ranges::count(found, "rules/terrain.toml", &Diagnostic::subject), 1);
}

// Every finding of the faulty pack, one a line: E or W, the subject, the message. The two rows that
// exclude others ("no terrain is defined", a start that names no node) have tests of their own.
constexpr std::string_view kFaultyGolden = R"golden(
E | rules/game.toml | level_cap must be at least 1
E | rules/game.toml | exp_per_level must be at least 1
E | rules/game.toml | gold_cap must not be negative
E | rules/game.toml | mp_cap must not be negative
E | rules/game.toml | morale_start must be within 0..=100
E | rules/game.toml | morale_loss_pct must not be negative
E | rules/game.toml | confuse_morale must be within 0..=100
W | rules/game.toml | exp_attack is empty, so it never awards EXP
E | rules/game.toml | exp_kill must be sorted by strictly increasing level difference
E | rules/game.toml | exp_kill contains a negative EXP value
E | rules/game.toml | counter_divisor must be positive
E | rules/game.toml | counter_damage_pct must not be negative
E | rules/game.toml | weather chances must be non-negative and sum to 100 (they sum to 100)
W | rules/game.toml | affinity names unknown class family `wisp`
E | rules/game.toml | affinity foot -> wisp must be a positive percentage
W | rules/game.toml | affinity names unknown class family `ghost`
E | rules/game.toml | affinity ghost -> foot must be a positive percentage
E | terrain plain | defense must be within 0..=100
E | terrain plain | heal_hp must be within 0..=100
E | terrain plain | heal_morale must be within 0..=100
E | terrain plain | movement cost for `boat` must be at least 1
W | terrain plain | cost for move type `boat`, which no class uses
W | terrain plain | element `ice` is not used by any strategy
W | terrain plain | boosted element `storm` is not listed in `elements`, so it can never apply
E | terrain void | glyph '\t' must be a visible character
E | class archer | unknown attack range `Bow`
E | class archer | promotes to unknown class `paladin`
E | class archer | promotion item `salve` has no `promote` effect, so it cannot be used
W | class guard | name is empty
E | class guard | family must not be empty
E | class guard | move type `wing` has a cost on no terrain, so units of this class can never move
W | class guard | attack range includes the unit's own tile
E | class guard | hp must be positive
W | class guard | hp_growth is negative: units lose troops when they level up
W | class guard | tier should be 1, 2 or 3
E | class guard | sprite key must not be empty
W | class guard | generic [str, int, lead] should be within 0..=100
E | class guard | learns unknown strategy `ghost`
W | class guard | learns `ghost` at level 0, outside 1..=0
E | class guard | promotes to itself
E | class guard | promotion item `nothing` does not exist
W | class guard | promotion level 1 is above level_cap 0
W | class infantry | learns `scorch` at level 1, outside 1..=0
W | class infantry | promotion level 10 is above level_cap 0
E | class a | promotion chain loops: a -> b -> a
E | class guard | promotion chain loops: guard -> guard
W | class guard | is the promotion target of several classes (guard, infantry); inherited strategies come from `guard` only
W | strategy curse | status lasts 0 turns
E | strategy curse | `promote` and `change_class` effects only work on items
E | strategy curse | `promote` and `change_class` effects only work on items
W | strategy curse | effect power is negative
W | strategy curse | effect power is negative
W | strategy curse | attack strategy is aimed at allies
W | strategy hex | name is empty
E | strategy hex | mp must not be negative
E | strategy hex | unknown range `Wide`
E | strategy hex | element `storm` is allowed by no terrain, so the strategy can never be cast
E | strategy hex | has no effects
W | strategy hex | heal strategy is aimed at enemies
W | item boots | atk_pct only counts on weapons
W | item boots | def_pct only counts on armor
W | item dust | consumable has no effects and casts no strategy
W | item mail | effects and strategies are ignored on equipment
W | item mail | `battle_use` is ignored on equipment
W | item mail | atk_pct only counts on weapons
W | item mail | move_bonus only counts on accessories
W | item relic | no class is promoted with this item
W | item relic | class items are used in camp; `battle_use` has no effect on them
W | item salve | battle effects without `battle_use = true` can never be used
W | item salve | equipment bonuses are ignored on consumables
W | item salve | families are ignored on consumables
W | item scroll | name is empty
E | item scroll | unknown class family `ghost`
E | item scroll | casts unknown strategy `nowhere`
E | item scroll | changes to unknown class `paladin`
W | item scroll | `damage` and `status` effects do nothing on items (give the item a `strategy` instead)
W | item scroll | `damage` and `status` effects do nothing on items (give the item a `strategy` instead)
W | item scroll | battle effects without `battle_use = true` can never be used
W | item scroll | families are ignored on consumables
W | item sword | def_pct only counts on armor
W | officer friend | name is empty
E | officer friend | unknown class `paladin`
E | officer friend | level 0 is outside 1..=0
W | officer friend | str -1 should be within 0..=100
W | officer friend | int 101 should be within 0..=100
E | officer friend | weapon `nothing` does not exist
E | officer friend | `sword` (weapon) cannot go in the armor slot
E | officer hero | level 1 is outside 1..=0
E | officer rider | level 1 is outside 1..=0
W | officer rider | `sword` is not meant for class family `horse`
E | officer rival | level 1 is outside 1..=0
E | map ford | map legend key `ab` must be exactly one character
E | map ford | map legend maps `y` to unknown terrain `lava`
E | map ford | map image `maps/ford.png` must be a media key: `/`-separated parts of letters, digits, `_` and `-`
W | battle b01 | name is empty
E | battle b01 | map legend key `ab` must be exactly one character
E | battle b01 | map legend maps `x` to unknown terrain `lava`
E | battle b01 | map image `maps/a b` must be a media key: `/`-separated parts of letters, digits, `_` and `-`
E | battle b01 | deploy.max is 5 but only 4 deploy slots exist
W | battle b01 | required officer `hero` is listed twice
E | battle b01 | required officer `shade` does not exist
E | battle b01 | officer `shade` is both required and forbidden
E | battle b01 | forbidden officer `shade` does not exist
E | battle b01 | forbidden officer `wraith` does not exist
E | battle b01 deploy slot [0, 0] | is listed twice
E | battle b01 deploy slot [9, 9] | is outside the 6x4 map
E | battle b01 deploy slot [2, 2] | is on `water`, which foot units cannot enter
W | battle b01 unit #1 (boss) | stats are ignored for named officers
E | battle b01 unit #2 (hero) | officer `hero` is also a required player officer
E | battle b01 unit #3 (rival) | officer `rival` appears more than once in this battle
E | battle b01 unit #4 (ghost) | unknown officer `ghost`
W | battle b01 unit #4 (ghost) | officer `ghost` is in the starting army: the battle places the army's `ghost` here instead of on a deploy slot and ignores this unit's class, level and equipment
E | battle b01 unit #4 (ghost) | level 1 is outside 1..=0
E | battle b01 unit #5 (generic) | a generic unit needs a class
E | battle b01 unit #5 (generic) | a generic unit needs a level
W | battle b01 unit #5 (generic) | a generic unit should have a display name
E | battle b01 unit #5 (generic) | position [6, 3] is outside the 6x4 map
E | battle b01 unit #6 (Brute) | unknown class `ogre`
E | battle b01 unit #6 (Brute) | level 0 is outside 1..=0
E | battle b01 unit #6 (Brute) | position [0, 0] is already taken by another unit or a deploy slot
E | battle b01 unit #7 (Rider) | level 1 is outside 1..=0
W | battle b01 unit #7 (Rider) | position [2, 2] is on `water`, which move type `horse` cannot enter; the reinforcement will be shifted
W | battle b01 unit #7 (Rider) | `sword` is not meant for class family `horse`
E | battle b01 unit #8 (Militia) | level 1 is outside 1..=0
E | battle b01 unit #8 (Militia) | position [3, 2] is on `water`, which move type `foot` cannot enter
W | battle b01 unit #8 (Militia) | ai = "march" without ai_target or ai_pos has nowhere to go; the unit waits
E | battle b01 unit #9 ( ) | level 1 is outside 1..=0
E | battle b01 unit #9 ( ) | ai_pos [10, 0] is outside the map
E | battle b01 unit #9 ( ) | tag must not be empty
E | battle b01 unit #9 ( ) | ai = "target" needs an ai_target
E | battle b01 unit #10 (boss) | level 1 is outside 1..=0
E | battle b01 unit #10 (boss) | duplicate tag `boss`
E | battle b01 unit #10 (boss) | ai_target `nobody` names no unit of this battle
E | battle b01 unit #10 (boss) | `mail` (armor) cannot go in the weapon slot
E | battle b01 unit #10 (boss) | drops unknown item `nothing`
E | battle b01 unit #11 (friend) | level 1 is outside 1..=0
W | battle b01 unit #11 (friend) | tag `friend` is also an officer id; references to it are ambiguous
E | battle b01 victory | target `nobody` matches no unit tag, officer of this battle or player officer
E | battle b01 victory | who `nobody` matches no unit tag, officer of this battle or player officer
E | battle b01 victory | position [-1, 9] is outside the map
E | battle b01 victory | position [7, 7] is outside the map
E | battle b01 victory | radius must not be negative
E | battle b01 victory | a reach with `to` is a rectangle and takes no radius
E | battle b01 victory | survive_turns needs at least 1 turn
W | battle b01 victory | survive_turns 21 can never be met: turn_limit is 20
E | battle b01 bonus | target `ghost2` matches no unit tag, officer of this battle or player officer
E | battle b01 event #1 | target `nobody` matches no unit tag, officer of this battle or player officer
W | battle b01 event #1 | has no actions
E | battle b01 event #2 | turn_start needs a turn of at least 1
W | battle b01 event #3 | turn 21 is after turn_limit 20; it never fires
E | battle b01 event #4 | who `nobody` matches no unit tag, officer of this battle or player officer
E | battle b01 event #4 | position [6, 0] is outside the map
E | battle b01 event #4 | position [0, 9] is outside the map
E | battle b01 event #4 | a reach with `to` is a rectangle and takes no radius
W | battle b01 event #5 | adjacent trigger names the same unit twice
E | battle b01 event #6 | hp_below pct must be within 1..=100
W | battle b01 event #6 | has a `when` action without actions
E | battle b01 event #7 | spawns group `ghosts`, but no unit belongs to it
E | battle b01 event #7 | target `nobody` matches no unit tag, officer of this battle or player officer
W | battle b01 event #7 | level_up by 0 levels does nothing
E | battle b01 event #7 | plays unknown scene `nowhere`
E | battle b01 event #7 | target `nobody` matches no unit tag, officer of this battle or player officer
E | battle b01 event #7 | ai_target `nobody` matches no unit tag, officer of this battle or player officer
E | battle b01 event #7 | position [9, 9] is outside the map
W | battle b01 event #7 | set_ai to `advance` without an ai_pos clears the destination; the unit then behaves as `aggressive`
W | battle b01 event #7 | set_ai to `march` without ai_target or ai_pos has nowhere to go; the unit waits
E | battle b01 event #7 | gives unknown item `nothing`
E | battle b01 event #7 | set_flag needs a flag name
E | battle b01 event #7 | set_terrain to unknown terrain `lava`
E | battle b01 event #7 | position [9, 9] is outside the map
E | battle b01 event #7 | map image `a.b` must be a media key: `/`-separated parts of letters, digits, `_` and `-`
E | battle b01 event #7 | set_objective with an empty text
W | battle b01 | units of group `alpha` never appear: no event spawns the group
W | battle b01 event #3 | fires only at stage 7, which no event's set_stage reaches
E | battle b01 treasure [9, 9] | is outside the map
W | battle b01 treasure [9, 9] | gives neither an item nor gold
E | battle b01 treasure [9, 9] | is outside the map
E | battle b01 treasure [9, 9] | another treasure is on the same tile
E | battle b01 treasure [9, 9] | gives unknown item `nothing`
E | battle b01 treasure [9, 9] | gold must not be negative
E | battle b01 | reward_gold must not be negative
E | battle b01 | outro scene `gone` does not exist
W | battle b01 scene before | @item `tonic` cannot be used in this battle: the scene plays during the battle and gives the item to the army's inventory, not to the battle's stock (it is usable from the next battle on)
E | battle b02 | turn_limit must be at least 1
E | battle b02 | map: unknown map glyph X at (2, 0)
E | battle b02 | deploy.max must be at least 1
E | battle b02 | 1 officers must be deployed (required officers and the lord) but deploy.max is 0
E | battle b02 deploy slot [1, 1] | is listed twice
E | battle b02 unit #1 (Guide) | level 1 is outside 1..=0
E | battle b02 unit #1 (Guide) | position [1, 1] is already taken by another unit or a deploy slot
E | battle b02 defeat | defeat_all, but no enemy unit starts on the map
E | battle b02 defeat | defeat_commander, but no enemy unit is a commander
E | battle b02 | no victory condition and no event grants victory
W | battle b02 | has no enemy units
W | battle b03 | defeat_all is the only way to win, but rival at (7, 1) can never be attacked: no tile it can walk to is in reach of anywhere the player's units can walk to from the deployment slots
E | scene intro | speaker `guard_2` looks like an officer id, but no such officer exists
E | scene intro | @join names unknown officer `ghost`
E | scene intro | @leave names unknown officer `ghost`
E | scene intro | @away names unknown officer `ghost`
E | scene intro | @level names unknown officer `ghost`
E | scene intro | @class names unknown officer `ghost`
E | scene intro | @class names unknown class `ogre`
E | scene intro | @item names unknown item `nothing`
E | scene intro | @duel_act before any @duel
E | scene intro | @duel names unknown officer `shade`
W | scene intro | @duel_end after the duel's @duel_end (fails when played there;                                      fine if a jump reaches it with the duel open)
W | scene unused | is never played: no campaign node or battle refers to it
W | campaign | title is empty
E | campaign | the start node must not be a branch (every flag is 0 when a game starts)
E | campaign | starting officer `ghost` does not exist
W | campaign | starting officer `hero` is listed twice
E | campaign | no starting officer is a lord (`lord = true`)
E | campaign | starting item `ghost` does not exist
W | campaign | starting item `salve` has a count of 0
W | campaign | starting_gold is outside 0..=gold_cap and will be clamped
E | campaign node opening | scene `nowhere` does not exist
W | campaign node shop | shop item `seal` has price 0 and cannot be bought
E | campaign node shop | shop item `ghost` does not exist
W | campaign node shop | shop item `seal` has price 0 and cannot be bought
W | campaign node shop | shop item `seal` is listed twice
E | campaign node shop | battle `b09` does not exist
E | campaign node second | battle `b09` does not exist
E | campaign node fork | branch needs a flag name
E | campaign node y | continues to unknown node `nowhere`
E | campaign node good | scene `gone` does not exist
W | campaign node opening | is unreachable from the start node
W | campaign node first | is unreachable from the start node
W | campaign node shop | is unreachable from the start node
W | campaign node second | is unreachable from the start node
W | campaign node good | is unreachable from the start node
W | campaign node lost | is unreachable from the start node
W | campaign | no ending node is reachable from the start node
W | campaign | branch nodes x, y can lead back to themselves; `advance` fails if the flags ever send it round the loop
W | battle b02 | is not used by any campaign battle node
W | battle b03 | is not used by any campaign battle node
W | scene intro | flag `clue` is tested but never set by any scene or battle event
W | battle b01 event #6 | flag `clue` is tested but never set by any scene or battle event
W | battle b01 event #7 | flag `unset` is tested but never set by any scene or battle event
W | campaign node x | flag `loop` is tested but never set by any scene or battle event
W | campaign node y | flag `loop` is tested but never set by any scene or battle event
)golden";

// Splits the golden text into findings, one for each line that isn't empty, in the order written.
// Lines must have the form "E | subject | message" with both separators present, as nothing here
// looks for a malformed line. A first letter other than E counts as a warning.
Findings parse_golden(std::string_view text) {
    Findings out;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // The last line may have no newline. end + 1 would then wrap round to 0 and hand back the
        // same text for ever, so that case empties the view instead.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The raw string begins with a newline right after its opening bracket, which makes the
        // first line empty.
        if (line.empty()) continue;
        auto first = line.find(" | ");
        // Starts behind the first separator, and the rest of the line is taken whole, so a message
        // could itself contain " | ".
        auto second = line.find(" | ", first + 3);
        // Example: in "W | campaign | title is empty" the separators are at 1 and 12. The subject
        // is the 12 - 1 - 3 = 8 characters from position 4, "campaign", and the message starts at
        // 15.
        Diagnostic d{std::string(line.substr(first + 3, second - first - 3)),
                     std::string(line.substr(second + 3)),
                     line.front() == 'E' ? Severity::Error : Severity::Warning};
        out.push_back(std::move(d));
    }
    return out;
}

// Compares the lists entry by entry and not in one go, so that a failure names the place where
// they part. When one finding is added or dropped, those after it shift and fail as well; the
// first mismatch is the one to read.
TEST(CheckPack, FaultyPackGoldenList) {
    const auto expected = parse_golden(kFaultyGolden);
    const auto pack = faulty::pack();
    const auto found = check_pack(pack);
    // Stops at the end of the shorter list, so neither index runs over.
    for (std::size_t i = 0; i < std::min(found.size(), expected.size()); ++i) {
        // Counts from 1, which matches the position of the row in the golden text.
        SCOPED_TRACE(fmt::format("finding {}", i + 1));
        EXPECT_EQ(found[i], expected[i]);
    }
    // Catches extra or absent findings at the end, which the loop leaves out.
    EXPECT_EQ(found.size(), expected.size());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check

namespace kestrel::check {
namespace {
namespace KESTREL_UNITY_ID {

using variant::Node;

// The plain reading of the two loop findings, one walk from every class and every branch with a lookup by
// scanning, to hold the checker's one-pass answers against.
std::vector<std::string> promotion_loops_by_walking(const load::LoadedPack& pack) {
    // Collects one line per loop, in the order of pack.classes. That order has to agree with the
    // checker's, since the test compares the two lists as they are.
    std::vector<std::string> out;
    for (const auto& [start, s] : pack.classes) {
        std::vector<std::string> chain{start};
        // Follows the promotions from start until a class has none. The chain grows by a new id
        // each time, so the walk ends after at most as many steps as there are classes.
        for (const pack::ClassDef* at = &s; at->promote;) {
            auto next = pack.classes.find(at->promote->to);
            // Two ways to stop: the target is unknown, or it is already in the chain and the walk
            // has closed a loop somewhere.
            if (next == pack.classes.end() || std::ranges::find(chain, next->first) != chain.end()) {
                // Reports a loop once, from its smallest id. For a -> b -> a the walk from a
                // reports it, while the one from b finds a in its chain, which is smaller, and
                // stays silent. A class that merely leads into a loop is left out, since the walk
                // doesn't come back to start: infantry -> guard -> guard ends at guard.
                if (next != pack.classes.end() && next->first == start &&
                    std::ranges::none_of(chain, [&](const std::string& id) { return id < start; })) {
                    // Repeats the start at the end so that the text shows the loop closed, as in
                    // "a -> b -> a".
                    chain.push_back(start);
                    out.push_back(
                        fmt::format("class {}: promotion chain loops: {}", start, fmt::join(chain, " -> ")));
                }
                break;
            }
            chain.push_back(next->first);
            // Points into the pack's own table, which is const here, so the pointer stays good for
            // the rest of the walk.
            at = &next->second;
        }
    }
    return out;
}

// Lists the ids of the branch nodes that can come back to themselves through branches alone, in
// campaign order. It searches separately from each branch, which is slow but simple enough to
// serve as the yardstick for the checker.
std::vector<std::string> looping_branches_by_walking(const load::LoadedPack& pack) {
    const auto find = [&](std::string_view id) -> const Node* {
        for (const Node& n : pack.campaign.node)
            if (n.id() == id) return &n;
        // An unknown id ends that path of the search; it is not an error in this function.
        return nullptr;
    };
    std::vector<std::string> out;
    for (const Node& node : pack.campaign.node) {
        const auto* branch = std::get_if<Node::Branch>(&node.value);
        if (!branch) continue;
        // Begins with the two targets and not with the node itself. Meeting the node's own id
        // later therefore means a real way back, and a branch that names itself as a target is
        // found at once.
        std::vector<std::string> stack{branch->then, branch->else_};
        // Keeps the search finite when it falls into a loop that the starting node is not part of.
        std::set<std::string> seen;
        bool loops = false;
        while (!stack.empty() && !loops) {
            // A copy, because pop_back destroys the string that back() refers to.
            const std::string id = stack.back();
            stack.pop_back();
            loops = id == node.id();
            // The comparison with the start comes first, then the check for ids already seen. In
            // the faulty campaign, x goes to y and y back to x, so both are listed; `fork` leads
            // to x, but no path returns to it, and its search ends once x and y are seen.
            if (loops || !seen.insert(id).second) continue;
            if (const Node* next = find(id)) {
                // Goes on through branches only. A battle, camp, drama or ending stops the path,
                // so a ring that passes through one of these is not counted.
                if (const auto* b = std::get_if<Node::Branch>(&next->value)) {
                    stack.push_back(b->then);
                    stack.push_back(b->else_);
                }
            }
        }
        if (loops) out.push_back(node.id());
    }
    return out;
}

// Picks findings whose subject begins with one text and whose message contains another, and writes
// them as "subject: message". The prefix "campaign" also fits subjects such as "campaign node x",
// so the message text has to narrow the choice. The order of the findings is kept.
std::vector<std::string> findings_starting(const Findings& findings, std::string_view subject,
                                           std::string_view text) {
    std::vector<std::string> out;
    for (const Diagnostic& d : findings)
        if (d.subject.starts_with(subject) && d.message.find(text) != std::string::npos)
            out.push_back(d.subject + ": " + d.message);
    return out;
}

// Builds packs of several sizes and checks that both loop findings agree with the walks above. The
// promotion loops are expected as one finding each, the looping branches as a single finding that
// names them together.
TEST(CheckPack, LongLinesAndBranchRunsGiveTheFindingsOfAWalkFromEachOne) {
    // The three numbers are passed to long_chain_pack in this order and also appear in the trace,
    // which tells a failing shape from the others.
    struct Shape {
        int classes;
        int branches;
        int loop_every;
    };
    for (const Shape& shape :
         {Shape{300, 300, 7}, Shape{300, 300, 1}, Shape{300, 300, 0}, Shape{5, 40, 13}}) {
        SCOPED_TRACE(fmt::format("{} classes, {} branches, loops of {}", shape.classes, shape.branches,
                                 shape.loop_every));
        auto pack = load::load_pack(load::memory_reader(
            load::testing::long_chain_pack(shape.classes, shape.branches, shape.loop_every)));
        // Stops the test when a generated pack doesn't load, since *pack is used right after; the
        // shapes that follow are then not tried.
        ASSERT_TRUE(pack) << pack.error().display();
        const Findings found = check_pack(*pack);
        // promotion_loops_by_walking writes its lines with "class " and the id in front, so they
        // can be compared directly with the joined subject and message.
        EXPECT_EQ(findings_starting(found, "class ", "promotion chain loops"),
                  promotion_loops_by_walking(*pack));
        const auto branches = looping_branches_by_walking(*pack);
        const auto warned = findings_starting(found, "campaign", "can lead back to themselves");
        // Without a looping branch there must be no warning at all. This needs its own case, as
        // the text built below would otherwise expect a warning with an empty list of names.
        if (branches.empty()) {
            EXPECT_EQ(warned, std::vector<std::string>{});
        } else {
            // The names are joined in campaign order, so this also fixes the order in which the
            // checker lists them, as in "branch nodes x, y".
            EXPECT_EQ(warned,
                      std::vector<std::string>{fmt::format(
                          "campaign: branch nodes {} can lead back to themselves; `advance` fails if the "
                          "flags ever send it round the loop",
                          fmt::join(branches, ", "))});
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::check
