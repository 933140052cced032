/*
 * Pins down the small rules of a battle's state: the random generator, facing, camps, unit names,
 * and what a BattleState answers about units, terrain, objectives and flags. The tests without a
 * fixture call their functions on plain values. The BattleStateQueries tests draw a small map as
 * text through StateBuilder, place units, edit fields directly and then ask the state a question.
 * Flags are followed out to a campaign's map and back in. The last test fixes the key order of the
 * saved records, so moving a field shows up there.
 */
#include "kestrel/battle/state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "battle_fixture.hpp"
#include "kestrel/script/command.hpp"

namespace kestrel::battle {
namespace {
namespace KESTREL_UNITY_ID {

using testing::StateBuilder;

// The published SplitMix64 outputs for seed 0.
TEST(BattleRng, MatchesSplitMix64) {
    Rng rng{0};
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFu);
    // The state is advanced by a fixed increment before the output is mixed from it, so one step
    // from 0 leaves the increment itself here.
    EXPECT_EQ(rng.state, 0x9E3779B97F4A7C15u);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Fu);
}

TEST(BattleRng, BelowTakesTheHighBitsAndOneStepEachCall) {
    // 0xBDD732262FEB6E95 is the first output for seed 42: (0xBDD73226 * 100) >> 32 = 74.
    Rng rng{42};
    EXPECT_EQ(rng.below(100), 74u);
    Rng zero{42};
    // A bound of 0 leaves no value in range; the same formula, x * 0 >> 32, gives 0 without a
    // special error.
    EXPECT_EQ(zero.below(0), 0u);
    EXPECT_EQ(zero, rng) << "below(0) still takes its step";

    Rng a{7};
    Rng b{7};
    for (int i = 0; i < 1000; ++i) {
        const auto v = a.below(6);
        EXPECT_LT(v, 6u);
        // b replays the raw stream from the same seed. If below() ever took more or less than one
        // step, the two would drift apart from the next round on.
        EXPECT_EQ(v, ((b.next() >> 32) * 6) >> 32);
    }
    // The widest bound: the largest product, (2^32 - 1)^2, still fits 64 bits, and shifted down by
    // 32 it is 2^32 - 2, one under the bound.
    Rng top{1};
    EXPECT_LT(top.below(std::numeric_limits<std::uint32_t>::max()),
              std::numeric_limits<std::uint32_t>::max());
}

TEST(BattleRng, SkipLandsWhereTheStepsWould) {
    for (const std::uint64_t steps : {0ull, 1ull, 5ull, 1000ull}) {
        SCOPED_TRACE(steps);
        // The start lies 16 below the top of the 64-bit range, so the sum wraps at the first step,
        // and skip() must wrap the same way.
        Rng stepped{0xFFFFFFFFFFFFFFF0u};
        for (std::uint64_t i = 0; i < steps; ++i)
            stepped.next();
        Rng skipped{0xFFFFFFFFFFFFFFF0u};
        skipped.skip(steps);
        EXPECT_EQ(skipped, stepped);
    }
}

TEST(BattleFacing, LongerAxisWinsAndTiesGoHorizontal) {
    struct Case {
        std::int32_t dx, dy;
        Dir from, expected;
    };
    // The magnitude of this value does not fit an int32_t, so comparing axis lengths by a plain
    // 32-bit abs() would overflow.
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // dy grows downward, so (0, 2) faces Down. (0, 0) names no direction and keeps the one the
    // unit had.
    const Case cases[] = {
        {3, 3, Dir::Up, Dir::Right},   {-3, 3, Dir::Up, Dir::Left},      {0, 2, Dir::Up, Dir::Down},
        {0, -2, Dir::Down, Dir::Up},   {1, -2, Dir::Down, Dir::Up},      {-5, 1, Dir::Up, Dir::Left},
        {0, 0, Dir::Left, Dir::Left},  {0, 0, Dir::Down, Dir::Down},     {kMin, 0, Dir::Up, Dir::Left},
        {0, kMin, Dir::Left, Dir::Up}, {kMin, kMin, Dir::Up, Dir::Left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(facing_toward(c.from, c.dx, c.dy), c.expected);
    }
}

TEST(BattleCamp, PlayerAndAllyAgainstEnemy) {
    EXPECT_TRUE(same_camp(Side::Player, Side::Ally));
    EXPECT_TRUE(same_camp(Side::Enemy, Side::Enemy));
    EXPECT_FALSE(same_camp(Side::Ally, Side::Enemy));
    EXPECT_FALSE(same_camp(Side::Enemy, Side::Player));
}

TEST(BattleUnit, NamedByTagOrOfficerExactly) {
    Unit u;
    u.tag = "gate";
    u.officer = "hero";
    EXPECT_TRUE(u.named("gate"));
    EXPECT_TRUE(u.named("hero"));
    EXPECT_FALSE(u.named("Hero"));
    EXPECT_FALSE(u.named(""));
    // With neither a tag nor an officer set, this unit has nothing to be found by.
    Unit generic;
    generic.name = "gate";
    EXPECT_FALSE(generic.named("gate")) << "the display name names nobody";
}

TEST(BattleDebugText, PositionForm) {
    EXPECT_EQ(debug_text(Pos{3, 4}), "Pos { x: 3, y: 4 }");
    EXPECT_EQ(debug_text(Pos{-1, 0}), "Pos { x: -1, y: 0 }");
}

class BattleStateQueries : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so a test may change its pack without
    // touching the next one.
    load::LoadedPack pack = testing::battle_pack();
};

TEST_F(BattleStateQueries, UnitAtFindsOnlyActiveUnits) {
    StateBuilder b(pack, "...\n...");
    // The hidden unit goes in first and shares the tile with the active one: a search that stopped
    // at the first unit on the tile would give the wrong id.
    const auto hidden = b.add(Side::Enemy, {1, 1});
    const auto active = b.add(Side::Player, {1, 1});
    const auto gone = b.add(Side::Player, {2, 0});
    b.unit(hidden).state = UnitState::Hidden;
    b.unit(gone).state = UnitState::Retreated;
    EXPECT_EQ(b.state.unit_at(1, 1), active);
    EXPECT_EQ(b.state.unit_at(2, 0), std::nullopt);
    EXPECT_EQ(b.state.unit_at(0, 0), std::nullopt);
    EXPECT_EQ(b.state.unit_at(-1, 5), std::nullopt);
}

TEST_F(BattleStateQueries, ObjectiveTextPrefersTheEventsOwn) {
    StateBuilder b(pack, "..");
    EXPECT_EQ(b.state.objective_text(pack), "Win");
    b.state.objective = "Hold the gate";
    EXPECT_EQ(b.state.objective_text(pack), "Hold the gate");
    b.state.objective.reset();
    // Three sources in order: the state's own objective, then the text the pack holds for
    // battle_id, then an empty string. An id the pack lacks is therefore no error.
    b.state.battle_id = "gone";
    EXPECT_EQ(b.state.objective_text(pack), "");
}

TEST_F(BattleStateQueries, OfficerTerrainsActiveFirstAndOnlyKnownTiles) {
    StateBuilder b(pack, ".T^\n...");
    auto officer = [&](std::uint64_t id, const char* name) { b.unit(id).officer = name; };
    // "hero": retreated on the hill, then active in the forest: the active unit wins.
    officer(b.add(Side::Player, {2, 0}), "hero");
    // Ids count from 0 in the order of add(), so a unit added earlier in this test would shift the
    // fixed ids 0, 2 and 3.
    b.unit(0).state = UnitState::Retreated;
    officer(b.add(Side::Player, {1, 0}), "hero");
    // "scout": only retreated, on plain.
    officer(b.add(Side::Player, {0, 1}), "scout");
    b.unit(2).state = UnitState::Retreated;
    // "ghost": hidden units count for nothing.
    officer(b.add(Side::Enemy, {0, 0}), "ghost");
    b.unit(3).state = UnitState::Hidden;
    // "lost": off the map; "swamp": on a terrain id the pack lacks.
    officer(b.add(Side::Enemy, {5, 5}), "lost");
    b.state.map.terrain_ids.push_back("swamp");
    // Tile 2 is column 2 of the first row, the tile at (2, 0). The retreated "hero" stands there
    // too, but the active one has already decided that entry.
    b.state.map.tiles[2] = static_cast<std::uint16_t>(b.state.map.terrain_ids.size() - 1);
    officer(b.add(Side::Enemy, {2, 0}), "swamp");
    // a generic unit adds nothing.
    b.add(Side::Enemy, {1, 1});

    const std::map<std::string, std::string, std::less<>> expected{{"hero", "forest"}, {"scout", "plain"}};
    EXPECT_EQ(b.state.officer_terrains(pack), expected);
}

TEST_F(BattleStateQueries, DramaTerrainOnlyForScenesWithADuel) {
    StateBuilder b(pack, "T.");
    b.unit(b.add(Side::Player, {0, 0})).officer = "hero";
    // "rival" has no unit on this map; the entry for "hero" must come out all the same.
    pack.scenes["clash"] = script::CompiledScene{
        "clash", {script::cmd::Duel{"hero", "rival", std::nullopt}, script::cmd::End{}}, {}};
    EXPECT_EQ(b.state.drama_terrain(pack, "clash").at("hero"), "forest");
    EXPECT_TRUE(b.state.drama_terrain(pack, "intro").empty()) << "a scene without a duel";
    EXPECT_TRUE(b.state.drama_terrain(pack, "nowhere").empty());
}

TEST_F(BattleStateQueries, FlagsGoOutAndComeBackByDifference) {
    StateBuilder b(pack, ".");
    b.state.start_flags = {{"met", 1}, {"gate", 2}};
    b.state.flags = {{"gate", 5}};

    FlagMap campaign{{"gate", 0}, {"old", 9}};
    // "gate" goes from 0 to 5 and "old" stays, as copying overwrites or adds keys but removes
    // none.
    b.state.copy_flags_into(campaign);
    EXPECT_EQ(campaign, (FlagMap{{"gate", 5}, {"old", 9}})) << "start flags are not copied";

    struct Case {
        const char* name;
        FlagMap given;
        FlagMap flags_after;
    };
    // A given value is compared with the one in force: the battle's own flag, else the start flag,
    // else 0. Only a difference is written. So "gate" at 2 is stored although it equals the start
    // value, because 5 was in force.
    const Case cases[] = {
        {"equal to the start value", {{"met", 1}}, {{"gate", 5}}},
        {"differs from the start value", {{"met", 3}}, {{"gate", 5}, {"met", 3}}},
        {"equal to the battle's own", {{"gate", 5}}, {{"gate", 5}}},
        {"the battle's own wins over the start", {{"gate", 2}}, {{"gate", 2}}},
        {"unknown at 0", {{"new", 0}}, {{"gate", 5}}},
        {"unknown and set", {{"new", -4}}, {{"gate", 5}, {"new", -4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BattleState s = b.state;
        s.changed_flags(c.given);
        EXPECT_EQ(s.flags, c.flags_after);
        EXPECT_EQ(s.start_flags, b.state.start_flags);
    }
}

// The save order of the fields.
TEST(BattleStateRecord, FieldsInSaveOrder) {
    // The size must match the list: with fewer names than 22 the rest would be empty strings, and
    // with more it would not compile.
    constexpr std::array<std::string_view, 22> state_keys{
        "battle_id",   "map",           "units",     "turn",       "turn_limit",
        "phase",       "weather",       "rng",       "fired",      "treasures_taken",
        "outcome",     "bonus_done",    "inventory", "items_used", "gold_found",
        "items_found", "flags",         "stage",     "objective",  "start_flags",
        "map_images",  "extended_rules"};
    EXPECT_EQ(read::keys_of(read::description_of<BattleState>.fields), state_keys);

    constexpr std::array<std::string_view, 31> unit_keys{
        "id",        "side",  "officer", "name",   "class",    "level",    "exp",       "str",
        "int",       "lead",  "hp",      "max_hp", "mp",       "max_mp",   "morale",    "pos",
        "facing",    "moved", "acted",   "equip",  "statuses", "ai",       "ai_target", "ai_pos",
        "commander", "lord",  "tag",     "group",  "state",    "portrait", "drop"};
    EXPECT_EQ(read::keys_of(read::description_of<Unit>.fields), unit_keys);
    EXPECT_EQ(read::text_of(Dir::Right), "right");
    EXPECT_EQ(read::text_of(DefeatReason::TurnLimit), "turn_limit");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::battle
