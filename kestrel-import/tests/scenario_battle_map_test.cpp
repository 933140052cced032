/*
 * Tests the search for a battle inside a decoded scene: which block holds it, which setup governs
 * it, and which rosters, slots, treasures and joins belong to a route. Scenes are written as block
 * specs, assembled to bytes and decoded, so the cases also pass through the decoder. A first-stage
 * search matches the command that names the map, while a second-stage search looks for the point
 * where a battle goes on with another map and needs a block hint. Small scenes vary one aspect at
 * a time; a full two-stage battle is then read on two routes and finally damaged byte by byte.
 */
#include "kestrel/import/scenario/battle_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel/import/scenario/walker.hpp"
#include "support/battle_scene.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;
using Flags = std::vector<std::uint8_t>;

constexpr std::uint8_t kRun = 0, kTalk = 3, kUnitAtCell = 6, kTurn = 9;

// Throws because a gtest ASSERT works only in a function that returns void; the exception fails
// the running test with the decoder's own text.
Scene scene_of(const std::vector<BlockSpec>& blocks) {
    auto scene = decode_scene(assemble_scene(blocks));
    if (!scene) throw std::runtime_error(scene.error().text());
    return *scene;
}

// A battle block: its setup record sets up, rosters and loads with `load`, and group 1 begins.
BlockSpec battle(ScenarioCommand load, std::uint8_t setup_kind = kRun, std::uint8_t turn_limit = 30) {
    return {
        {{setup_kind,
          0,
          {battle_setup(100, {setup_slot(1)}, turn_limit), battle_roster(false, {roster_slot(100)}), load}},
         {kRun, 1, {op("begin_battle")}}}};
}

BlockSpec filler() {
    return {{{kRun, 0, {op("nop")}}}};
}

// Byte 1 of the header carries the setup's turn limit. The tests give rival setups different
// limits and read the byte back to learn which one was chosen.
std::uint8_t turn_limit(const OriginalBattle& b) {
    return b.header_bytes[1];
}

TEST(FindBattleMap, LocatesTheBattleBlock) {
    struct Case {
        const char* what;
        std::vector<BlockSpec> blocks;
        std::optional<std::size_t> hint;
        std::uint8_t map;
        std::optional<std::size_t> block;  // none: not found
    };
    const auto load4 = op("load_map", {0x3004});
    const auto end4 = op("battle_end", {0x3004});
    // The operand is 0x3000 plus the map number, so 0x3004 means map 4. A hint confines the search
    // to its block: 5 selects the later battle, and 0 fails instead of moving on to block 1. The
    // low byte of 0x3104 is also 4, but this search compares the whole operand. In a talk record a
    // battle_end is passed over while a load_map still counts.
    const Case cases[] = {
        {"load_map before battle_end",
         {filler(), filler(), filler(), battle(load4), filler(), battle(end4)},
         std::nullopt,
         4,
         3},
        {"the hint picks the later",
         {filler(), filler(), filler(), battle(load4), filler(), battle(end4)},
         5,
         4,
         5},
        {"a hint to another block", {filler(), battle(load4)}, 0, 4, std::nullopt},
        {"all 16 bits must match", {battle(op("battle_end", {0x3104})), battle(end4)}, std::nullopt, 4, 1},
        {"battle_end in a talk record", {battle(end4, kTalk), battle(load4)}, std::nullopt, 4, 1},
        {"load_map in a talk record", {battle(load4, kTalk)}, std::nullopt, 4, 0},
        {"another map", {battle(load4)}, std::nullopt, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene scene = scene_of(c.blocks);
        const auto found = find_battle_map(scene, c.map, {}, c.hint, false);
        if (!c.block) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), "no block loads battle map " + std::to_string(c.map));
            continue;
        }
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->block, *c.block);
        EXPECT_EQ(found->map, c.map);
    }
}

TEST(FindBattleMap, KeepsTheRostersOfTheRoute) {
    const Scene scene = scene_of({{{
        {kRun,
         0,
         {battle_setup(100, {setup_slot(1)}), if_flags(1, {7}), battle_roster(false, {roster_slot(100)}),
          if_flags(1, {8}), battle_roster(false, {roster_slot(101), roster_slot(102, 4)}),
          op("load_map", {0x3000})}},
        {kRun, 1, {battle_roster(true, {roster_slot(60)}), op("begin_battle")}},
    }}});
    const auto on_7 = find_battle_map(scene, 0, Flags{7}, {}, false);
    ASSERT_TRUE(on_7) << on_7.error();
    EXPECT_EQ(on_7->rosters, (std::vector<BattleRoster>{{false, {roster_slot(100)}}}));
    EXPECT_EQ(on_7->other_route_rosters, 1u);
    // The ally roster in group 1 comes after the map load, so it is counted here and left out of
    // rosters.
    EXPECT_EQ(on_7->later_rosters, 1u);
    // These are the flags the reading depends on, not the ones the route has: 8 guards the skipped
    // roster and 4 belongs to a slot inside it.
    EXPECT_EQ(on_7->flags, (std::set<std::uint8_t>{4, 7, 8}));

    const auto on_8 = find_battle_map(scene, 0, Flags{8}, {}, false);
    ASSERT_FALSE(on_8);  // the only enemy the setup names is not in the route's roster
    EXPECT_EQ(on_8.error(), "no battle_setup before block 0 fits battle map 0");

    // With neither flag both rosters are skipped, and the error names the missing roster, not a
    // missing setup.
    const auto off_route = find_battle_map(scene, 0, Flags{}, {}, false);
    ASSERT_FALSE(off_route);
    EXPECT_EQ(off_route.error(), "block 0 loads battle map 0 without a roster");
}

TEST(FindBattleMap, ChoosesTheGoverningSetup) {
    struct Case {
        const char* what;
        std::vector<BlockSpec> blocks;
        Flags route;
        std::variant<int, const char*> result;  // the chosen setup's turn limit, or the error
    };
    const auto prelude = [](std::vector<ScenarioCommand> script) {
        return BlockSpec{{{kRun, 0, std::move(script)}}};
    };
    const auto load = op("load_map", {0x3000});
    // A battle block whose own setup names nobody of its roster.
    const BlockSpec bare = {
        {{kRun, 0, {battle_setup(55, {}, 99), battle_roster(false, {roster_slot(100)}), load}}}};
    // Both setups name person 100, the enemy in the roster of bare, so both fit; flag 2 lets the
    // first run and flag 3 the second.
    const std::vector<ScenarioCommand> two_guarded = {if_flags(1, {2}), battle_setup(100, {}, 11),
                                                      if_flags(1, {3}), battle_setup(100, {}, 12)};
    // A fitting setup in the battle block itself governs; failing that, the nearest earlier block
    // with a fitting one does, and the search stops there. With both setups of block 2 skipped the
    // result is therefore an error, although block 0 holds an unguarded fit. Among fitting setups
    // that run, the last wins: route {2, 3} gives 12. When no setup names an enemy of the roster,
    // the last one without a victory officer is used, and a roster of allies does not make person
    // 100 an enemy.
    const Case cases[] = {
        {"the holding one of two", {filler(), filler(), prelude(two_guarded), bare}, {3}, 12},
        {"the last of two holding", {filler(), filler(), prelude(two_guarded), bare}, {2, 3}, 12},
        {"the first alone holds", {filler(), filler(), prelude(two_guarded), bare}, {2}, 11},
        {"both guarded away",
         {filler(), filler(), prelude(two_guarded), bare},
         {},
         "block 3: the route skips the battle's setups in block 2"},
        {"an earlier block does not help",
         {prelude({battle_setup(100, {}, 10)}), filler(), prelude(two_guarded), bare},
         {},
         "block 3: the route skips the battle's setups in block 2"},
        {"the battle block's own setup",
         {filler(), filler(), prelude(two_guarded), battle(load, kRun, 13)},
         {},
         13},
        {"nobody fits",
         {prelude({battle_setup(54, {}, 10)}), bare},
         {},
         "no battle_setup before block 1 fits battle map 0"},
        {"the last without a victory officer",
         {prelude({battle_setup(std::nullopt, {}, 10), battle_setup(std::nullopt, {}, 14),
                   battle_setup(54, {}, 10)}),
          bare},
         {},
         14},
        {"only allies: the last without a victory officer",
         {prelude({battle_setup(std::nullopt, {}, 14), battle_setup(100, {}, 10)}),
          {{{kRun, 0, {battle_roster(true, {roster_slot(100)}), load}}}}},
         {},
         14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = find_battle_map(scene_of(c.blocks), 0, c.route, {}, false);
        // The type held in result picks the check: a text means the search must fail with exactly
        // that message.
        if (const auto* error = std::get_if<const char*>(&c.result)) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), *error);
        } else {
            ASSERT_TRUE(found) << found.error();
            EXPECT_EQ(turn_limit(*found), std::get<int>(c.result));
        }
    }
}

TEST(FindBattleMap, DropsSlotsWhoseFlagTheRouteLacks) {
    const Scene scene = scene_of({{{
        {kRun,
         0,
         {battle_setup(100, {setup_slot(1), setup_slot(2, 9, 4, 5)}),
          battle_roster(false, {roster_slot(100), roster_slot(101, 9), roster_slot(102, 3)}),
          op("load_map", {0x3000})}},
    }}});
    const auto without = find_battle_map(scene, 0, Flags{}, {}, false);
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->player_slots, (std::vector<RosterSlot>{setup_slot(1)}));
    EXPECT_EQ(without->flagged_out_player_slots, 1u);
    EXPECT_EQ(without->rosters[0].slots, (std::vector<RosterSlot>{roster_slot(100)}));
    // Dropped enemies are listed by person, while dropped player slots are only counted. Their
    // flags, 9 and 3, still enter the flags set, because another route could bring them back.
    EXPECT_EQ(without->flagged_out_roster_persons, (std::vector<std::uint16_t>{101, 102}));
    EXPECT_EQ(without->flags, (std::set<std::uint8_t>{3, 9}));

    const auto with = find_battle_map(scene, 0, Flags{9}, {}, false);
    ASSERT_TRUE(with) << with.error();
    // A slot whose flag holds is returned with the flag removed, so person 2 compares equal to an
    // unconditional slot at (4, 5).
    EXPECT_EQ(with->player_slots, (std::vector<RosterSlot>{setup_slot(1), setup_slot(2, {}, 4, 5)}));
    EXPECT_EQ(with->flagged_out_player_slots, 0u);
    EXPECT_EQ(with->flagged_out_roster_persons, (std::vector<std::uint16_t>{102}));
}

TEST(FindBattleMap, ReadsTreasuresAndJoins) {
    // Packs a cell operand: x in the top byte, y in the next and the person in the low 16 bits, so
    // cell(9, 8, 0x400) is 0x09080400.
    const auto cell = [](std::uint8_t x, std::uint8_t y, std::uint16_t who) {
        return std::uint32_t{x} << 24 | std::uint32_t{y} << 16 | who;
    };
    const Scene scene = scene_of({{{
        {kRun,
         0,
         {battle_setup(100, {}), battle_roster(false, {roster_slot(100)}), op("load_map", {0x3000})}},
        {kUnitAtCell,
         2,
         {op("add_item", {3}), op("data", {2, 60000}), op("add_item", {7}), op("data", {2, 10000})},
         false,
         false,
         cell(9, 8, 0x400)},
        {kUnitAtCell, 2, {op("add_item", {3})}, true, false, cell(1, 1, 5)},  // flag0: not a treasure
        {kUnitAtCell,
         3,
         {op("data", {4, 50}), op("data", {3, 9}), op("join_battle", {21}), op("join_battle", {22})},
         false,
         true,
         cell(0, 2, 17),
         6},
        {kTurn, 4, {op("nop")}},
        {kTurn, 5, {op("join_battle", {23})}, true, false, 99, 7},
    }}});
    const auto found = find_battle_map(scene, 0, Flags{}, {}, false);
    ASSERT_TRUE(found) << found.error();
    // The later item wins, 7 over 3, while gold adds up: 60000 + 10000 = 70000, held at 65535, the
    // most 16 bits can store. The second candidate has neither item nor gold, since its data
    // commands start with 4 and 3, yet it is still listed and its record also appears among the
    // joins.
    EXPECT_EQ(found->treasures, (std::vector<TreasureCandidate>{{7, 0x400, 65535, false, 9, 8},
                                                                {std::nullopt, 17, 0, true, 0, 2}}));
    // One record can bring several persons, kept in script order. The turn record of group 4 has
    // no join_battle and leaves no entry. A set first flag rules out a treasure but not a join.
    EXPECT_EQ(found->joins, (std::vector<JoinRecord>{{{21, 22}, 3, cell(0, 2, 17), 6, false, 3, kUnitAtCell},
                                                     {{23}, 5, 99, 7, true, 5, kTurn}}));
}

TEST(FindBattleMap, FindsTheSecondStageByTheLowByteOfTheSeam) {
    // Block 1 holds two battles in a row: groups 0 and 1 belong to map 0, and the battle_end in
    // group 3 goes on with map 8, named by the low byte of 0x3108.
    const Scene scene = scene_of(
        {filler(),
         {{{kRun,
            0,
            {battle_setup(100, {}), battle_roster(false, {roster_slot(100)}), op("load_map", {0x3000})}},
           {kRun, 1, {op("begin_battle")}},
           {kRun,
            3,
            {battle_setup(100, {}, 17), battle_roster(false, {roster_slot(100)}),
             op("battle_end", {0x3108})}},
           {kRun, 4, {op("begin_battle")}}}}});
    struct Case {
        const char* what;
        std::uint8_t map;
        std::optional<std::size_t> hint;
        const char* error;  // nullptr: found
    };
    // The hint is required for a second stage: the same map in the same scene is not found without
    // one, and block 0 has no battle_end to match.
    const Case cases[] = {
        {"hinted, low byte", 8, 1, nullptr},
        {"no hint", 8, std::nullopt, "no battle goes on with battle map 8"},
        {"another map", 9, 1, "no battle goes on with battle map 9"},
        {"a block without a seam", 8, 0, "no battle goes on with battle map 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = find_battle_map(scene, c.map, {}, c.hint, true);
        if (c.error) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), c.error);
            continue;
        }
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(found->block, 1u);
        EXPECT_EQ(turn_limit(*found), 17);
        ASSERT_EQ(found->records.size(), 2u);
        // Groups are counted anew from the seam, so group 3 of the block reads as group 0 of the
        // second stage.
        EXPECT_EQ(found->records[0].group, 0);
    }
    // The first-stage search compares all 16 bits, so 0x3108 does not pass for map 8, which would
    // be 0x3008.
    const auto first_search = find_battle_map(scene, 8, {}, {}, false);
    ASSERT_FALSE(first_search);
    EXPECT_EQ(first_search.error(), "no block loads battle map 8");
}

// The built battle of two blocks, an event block and a second stage, read on the route without flag 7
// and on the route with it.
TEST(FindBattleMap, ReadsBothStagesOfABuiltBattleOnTwoRoutes) {
    const Scene scene = scene_of(two_stage_battle_scene(4));
    const auto first_records = battle_stage_records(scene, 1, false);
    const auto second_records = battle_stage_records(scene, 1, true);
    ASSERT_EQ(first_records.size(), 4u);
    ASSERT_EQ(second_records.size(), 5u);
    // The second stage ends with the event block, raised past the battle's groups and lowered with it.
    EXPECT_EQ(second_records[3].kind, kTurn);
    EXPECT_EQ(second_records[3].group, 3);
    EXPECT_EQ(second_records[3].offset, scene.blocks[3].records[0].offset);

    OriginalBattle off_route;
    off_route.player_slots = {setup_slot(1, {}, 2, 3)};
    off_route.rosters = {{false, {roster_slot(100, {}, 10, 11)}}};
    off_route.flagged_out_roster_persons = {101};
    off_route.treasures = {{5, 0x400, 300, false, 9, 8}};
    off_route.joins = {{{31}, 2, 5, 0, false, 2, kTurn}};
    // The expected records are those battle_stage_records returned, so this comparison shows that
    // the search hands on the same list; its length and the event block are checked above.
    off_route.records = std::move(RecordList(first_records.records())).to_vector();
    off_route.block = 1;
    off_route.other_route_rosters = 1;
    off_route.flags = {7};
    off_route.flagged_out_player_slots = 1;
    off_route.later_rosters = 0;
    off_route.victory_officer = 100;
    off_route.header_bytes = {0, 20, 0, 0, 0};
    off_route.map = 4;

    // Only what flag 7 changes is written over the copy: another setup with a limit of 25 in place
    // of 20, person 101 kept and an ally roster added. Treasures, joins, records and map stay the
    // same.
    OriginalBattle on_route = off_route;
    on_route.player_slots = {setup_slot(1), setup_slot(3)};
    on_route.rosters = {{false, {roster_slot(100, {}, 10, 11), roster_slot(101)}}, {true, {roster_slot(50)}}};
    on_route.flagged_out_roster_persons = {};
    on_route.other_route_rosters = 0;
    on_route.flagged_out_player_slots = 0;
    on_route.header_bytes = {0, 25, 0, 0, 0};

    // The second stage reads the same whether flag 7 is set or clear, so one expectation serves
    // two cases. Flag 7 is still listed as a dependency, inherited from the copy.
    OriginalBattle second = off_route;
    second.player_slots = {setup_slot(1)};
    second.rosters = {{false, {roster_slot(200)}}};
    second.flagged_out_roster_persons = {};
    second.treasures = {};
    second.joins = {{{30}, 2, 200, 1, true, 2, 12}, {{40}, 3, 0, 0, false, 3, kTurn}};
    second.records = std::move(RecordList(second_records.records())).to_vector();
    second.other_route_rosters = 0;
    second.flagged_out_player_slots = 0;
    second.later_rosters = 1;
    second.victory_officer = 200;
    second.header_bytes = {0, 15, 0, 0, 0};
    second.map = 5;

    struct Case {
        const char* what;
        std::uint8_t map;
        Flags route;
        bool second_stage;
        const OriginalBattle* want;
    };
    const Case cases[] = {
        {"first stage, flag 7 clear", 4, {}, false, &off_route},
        {"first stage, flag 7 set", 4, {7}, false, &on_route},
        {"second stage, flag 7 clear", 5, {}, true, &second},
        {"second stage, flag 7 set", 5, {7}, true, &second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found =
            find_battle_map(scene, c.map, c.route,
                            c.second_stage ? std::optional<std::size_t>(1) : std::nullopt, c.second_stage);
        ASSERT_TRUE(found) << found.error();
        const OriginalBattle& want = *c.want;
        EXPECT_EQ(found->player_slots, want.player_slots);
        EXPECT_EQ(found->rosters, want.rosters);
        EXPECT_EQ(found->flagged_out_roster_persons, want.flagged_out_roster_persons);
        EXPECT_EQ(found->treasures, want.treasures);
        EXPECT_EQ(found->joins, want.joins);
        EXPECT_EQ(found->records, want.records);
        EXPECT_EQ(found->block, want.block);
        EXPECT_EQ(found->other_route_rosters, want.other_route_rosters);
        EXPECT_EQ(found->flags, want.flags);
        EXPECT_EQ(found->flagged_out_player_slots, want.flagged_out_player_slots);
        EXPECT_EQ(found->later_rosters, want.later_rosters);
        EXPECT_EQ(found->victory_officer, want.victory_officer);
        EXPECT_EQ(found->defeat_officer, want.defeat_officer);
        EXPECT_EQ(found->header_bytes, want.header_bytes);
        EXPECT_EQ(found->map, want.map);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

// Every truncation of a built battle scene, and every entry with one byte flipped, either decodes or
// fails with a scene error; whatever decodes can be walked and searched for its battles.
TEST(FindBattleMap, DamagedScenesFailCleanly) {
    const std::vector<std::uint8_t> entry = testing::assemble_scene(testing::two_stage_battle_scene(4));
    // No shorter prefix may decode, not even the empty one: a scene cut anywhere has to give a
    // scene error.
    for (std::size_t length = 0; length < entry.size(); ++length) {
        const auto scene = decode_scene(std::span(entry).first(length));
        ASSERT_FALSE(scene) << length;
        EXPECT_TRUE(scene.error().text().starts_with("scene: ")) << length;
    }
    const std::uint8_t route[] = {7};
    for (std::size_t at = 0; at < entry.size(); ++at) {
        // Mask 0x01 makes a small change, such as a count off by one, and 0xFF inverts the byte,
        // so 0x04 becomes 0xFB. Neither mask can leave the byte as it was.
        for (std::uint8_t mask : {0x01, 0xFF}) {
            std::vector<std::uint8_t> damaged = entry;
            damaged[at] ^= mask;
            const auto scene = decode_scene(damaged);
            if (!scene) {
                EXPECT_TRUE(scene.error().text().starts_with("scene: ")) << at;
                continue;
            }
            // Damage can change the number of blocks, so the loop follows the decoded scene and
            // gives each block in turn as the hint. Maps 4 and 5 are the two the intact scene
            // uses, which lets the search get past the map match when the damage lies elsewhere.
            for (std::size_t b = 0; b < scene->blocks.size(); ++b) {
                (void)battle_stage_records(*scene, b, true);
                for (std::uint8_t map : {4, 5}) {
                    for (bool second : {false, true}) {
                        const auto battle = find_battle_map(*scene, map, route, b, second);
                        EXPECT_TRUE(battle || !battle.error().empty());
                    }
                }
            }
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
