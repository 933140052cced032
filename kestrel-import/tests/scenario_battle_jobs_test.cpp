/*
 * Checks how a battle whose setup depends on scenario flags is split into conversion jobs, and how
 * its variants are looked up and named afterwards. The first test assembles a scene as bytes,
 * pairs it with a chapter whose parts point at the same blocks, and compares jobs, notes and route
 * tree for a table of flag guards. The later tests feed the smaller helpers hand-made records.
 * Route trees are compared as text through route_shape, so an expectation reads as a nested flag
 * choice.
 */
#include "kestrel/import/scenario/battle_jobs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/route_shape.hpp"
#include "support/scene_assembler.hpp"

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

using namespace testing;
using Flags = std::vector<std::uint8_t>;

using testing::route_shape;

// A setup runs when the flags in its set list are on and those in its clear list are off. With
// a_clear {40} and b_set {40}, A runs while flag 40 is clear and B once it is set.
struct SetupGuards {
    Flags a_set, a_clear, b_set, b_clear;
};

// Scene 0 of part 0: a story block, then a battle on map 0 whose setup is A (one player slot) or B
// (two). Setups that fit no enemy make the battle depend on `loose` flags without changing it.
ScenarioSources chapter_sources(const SetupGuards& g, const Flags& loose) {
    constexpr std::uint8_t run = 0;
    std::vector<ScenarioCommand> setup;
    std::uint16_t stranger = 900;
    for (std::uint8_t f : loose) {
        // if_flags guards the command right after it, so each loose flag gets a setup of its own.
        // Persons from 900 up are missing from the roster below, which is why these setups fit
        // nothing.
        setup.push_back(if_flags(1, {f}));
        setup.push_back(battle_setup(stranger++, {setup_slot(8)}));
    }
    setup.push_back(if_flags(1, g.a_set, g.a_clear));
    setup.push_back(battle_setup(100, {setup_slot(1)}, 20));
    setup.push_back(if_flags(1, g.b_set, g.b_clear));
    setup.push_back(battle_setup(100, {setup_slot(1), setup_slot(3)}, 25));
    setup.push_back(battle_roster(false, {roster_slot(100)}));
    setup.push_back(op("load_map", {0x3000}));
    const std::vector<BlockSpec> blocks = {
        {{{run, 0, {op("nop")}}}},
        {{{run, 0, setup}, {run, 1, {battle_roster(true, {roster_slot(60)}), op("begin_battle")}}}},
    };
    const std::vector<SceneBytes> scenes = {assemble_scene(blocks)};
    auto files = write_scenario_part(scenes, std::vector<SceneBytes>{});
    ScenarioSources sources;
    sources.acts[0] = std::move(files.acts);
    sources.plots[0] = std::string("no texts");
    return sources;
}

// Must agree with chapter_sources on block numbers: the story is block 0 and the battle block 1.
// The story text tells the chapter context which flags are already set when the battle starts.
ChapterScenes chapter(std::string story_text) {
    ChapterScenes scenes;
    ChapterPart story;
    story.scene_part = {.kind = ScenePartKind::Story, .block = 0};
    ConvertedScene s;
    s.text = std::move(story_text);
    story.entry = KeyedScene{"c0_s0_story0", s};
    ChapterPart battle;
    battle.scene_part = {.kind = ScenePartKind::Battle, .battle_map = 0, .block = 1};
    scenes.parts = {story, battle};
    return scenes;
}

struct JobsCase {
    const char* name;
    SetupGuards guards;
    Flags loose;
    FlagSet open;  // flags set inside battle blocks, so open at the battle
    // Id and route flags of each job in output order. A variant's id adds the open flag it needs,
    // as in c0_s0_b1_40.
    std::vector<std::pair<std::string, Flags>> jobs;
    std::string tree;  // empty: no route tree
    std::vector<std::string> notes;
};

TEST(BattleJobs, SplitsABattleByItsOpenFlags) {
    // Flag 5 is known set at the battle (the story sets it), flag 9 known clear, 12 and 40 open.
    const std::string plain = "c0_s0_b1";
    // In the first case flag 12 is open but guards only a loose setup, so both its values read the
    // same battle and it shows in neither ids nor tree. In the second it makes the route skip the
    // battle, so the tree tests it first and sends that route to the plain battle. Four open flags
    // exceed the limit of three and give a single job.
    const std::vector<JobsCase> cases = {
        {"only flag 40 matters",
         {{}, {40}, {40}, {}},
         {5, 9, 12},
         {12, 40},
         {{plain, {5}}, {plain + "_40", {5, 40}}},
         "(orig_f40 ? c0_s0_b1_40 : c0_s0_b1)",
         {}},
        {"flag 12 set skips the battle",
         {{}, {12, 40}, {40}, {12}},
         {5, 9},
         {12, 40},
         {{plain, {5}}, {plain + "_40", {5, 40}}},
         "(orig_f12 ? c0_s0_b1 : (orig_f40 ? c0_s0_b1_40 : c0_s0_b1))",
         {"c0_s0_b1: some routes give no setup for it (they do not fight it there); the campaign sends them "
          "to `c0_s0_b1`"}},
        {"no open flag", {{}, {40}, {40}, {}}, {5, 9, 12}, {}, {{plain, {5}}}, "", {}},
        {"every route skips it", {{}, {5}, {40}, {5}}, {9}, {12, 40}, {}, "", {}},
        {"four open flags",
         {{}, {40}, {40}, {}},
         {5, 9, 12, 41, 42},
         {12, 40, 41, 42},
         {{plain, {5}}},
         "",
         {"c0_s0_b1: its setup depends on 4 scenario flags, more than 3: read with all of them clear"}},
    };
    for (const JobsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScenarioSources sources = chapter_sources(c.guards, c.loose);
        ScenarioScan scan;
        scan.set_flags = {5, 9, 12, 40, 41, 42};  // 7 and others stay unset by any script
        const ChapterScenes scenes = chapter("@set orig_f5 = 1\n");
        const ChapterContext context = build_chapter_context(scenes, {}, {}, c.open);
        std::vector<std::string> notes;
        const BattleJobs out = make_battle_jobs({}, {}, scenes, scan, context, sources, notes);
        std::vector<std::pair<std::string, Flags>> jobs;
        for (const BattleJob& j : out.jobs) {
            jobs.emplace_back(j.id, j.route_flags);
            EXPECT_EQ(j.share_key, plain);
            EXPECT_TRUE(j.restaged.id.empty());
            ASSERT_TRUE(j.position);
            EXPECT_EQ(j.position->block, 1U);
        }
        EXPECT_EQ(jobs, c.jobs);
        EXPECT_EQ(notes, c.notes);
        if (c.tree.empty()) {
            EXPECT_TRUE(out.routes.empty());
        } else {
            ASSERT_EQ(out.routes.size(), 1U);
            EXPECT_EQ(route_shape(out.routes.at(plain)), c.tree);
        }
    }
}

// Without sources the chapter battle's setup cannot be read, yet it still yields a job, with no
// route flags and no note. The re-staged battle comes ahead of it, takes its map from the entry
// and has no scene position.
TEST(BattleJobs, RestagedBattlesComeFirstAndUnreadableScenesStillGiveAJob) {
    RestagedEntry entry{.battle = {.id = "yellow_turbans", .route_flags = {3}, .officer_overrides = {}},
                        .part = 2,
                        .scene = 4,
                        .battle_map = 7};
    ScenarioSources sources;  // no scenario part at all
    const ChapterScenes scenes = chapter("");
    const ChapterContext context = build_chapter_context(scenes, {}, {}, {});
    std::vector<std::string> notes;
    const std::vector<RestagedEntry> kept = {entry};
    const std::vector<std::optional<kestrel::pack::BattleDef>> chain = {std::nullopt};
    const BattleJobs out = make_battle_jobs(kept, chain, scenes, {}, context, sources, notes);
    ASSERT_EQ(out.jobs.size(), 2U);
    EXPECT_EQ(out.jobs[0].id, "yellow_turbans");
    EXPECT_EQ(out.jobs[0].share_key, "yellow_turbans");
    EXPECT_EQ(out.jobs[0].route_flags, Flags{3});
    EXPECT_FALSE(out.jobs[0].position);
    EXPECT_EQ(out.jobs[0].battle_map, 7);
    EXPECT_EQ(out.jobs[1].id, "c0_s0_b1");
    EXPECT_TRUE(out.jobs[1].route_flags.empty());
    EXPECT_TRUE(notes.empty());
}

// The last argument counts stages from zero: stage 0 adds nothing to the id and stage 1 adds _2.
TEST(BattleJobs, ChapterBattleIds) {
    EXPECT_EQ(chapter_battle_id(1, 2, 3, 0), "c1_s2_b3");
    EXPECT_EQ(chapter_battle_id(1, 2, 3, 1), "c1_s2_b3_2");
}

pack::BattleRecord record(std::string id, std::string map, std::vector<std::string> notes = {}) {
    pack::BattleRecord r;
    r.id = std::move(id);
    r.map = std::move(map);
    r.notes = std::move(notes);
    return r;
}

TEST(BattleJobs, RouteTreeFallsBackToTheBattleForVariantsNotConverted) {
    const Flags open = {12, 40};
    // One setup number for each combination of the open flags, with the first flag as the lowest
    // bit: index 1 is flag 12 alone, index 2 is flag 40 alone. Both indexes with flag 40 hold
    // setup 1, so the tree tests only that flag.
    const std::vector<std::optional<std::size_t>> setups = {0, 0, 1, 1};
    const std::vector<std::string> ids = {"b", "b_40"};
    RouteMap routes;
    routes.emplace("b", build_route_tree(open, setups, ids));
    struct Case {
        const char* name;
        std::vector<pack::BattleRecord> battles;
        std::optional<std::string> tree;
    };
    // A missing variant is replaced by the plain battle, and the choice then collapses to that one
    // id. Without the plain battle there is nothing to fall back on, so no tree comes back even
    // though the variant exists.
    const std::vector<Case> cases = {
        {"both converted", {record("b", "m"), record("b_40", "m")}, "(orig_f40 ? b_40 : b)"},
        {"variant failed", {record("b", "m")}, "b"},
        {"battle failed", {record("b_40", "m")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = route_tree_for(routes, c.battles, "b");
        ASSERT_EQ(tree.has_value(), c.tree.has_value());
        if (tree) {
            EXPECT_EQ(route_shape(*tree), *c.tree);
        }
    }
    EXPECT_FALSE(route_tree_for(routes, std::vector{record("x", "m")}, "x"));
}

TEST(BattleJobs, CampTitlesNameThePlace) {
    std::vector<pack::MapRecord> maps(2);
    maps[0].id = "fld_07";
    maps[0].name = "Hulao12";
    maps[1].id = "fld_08";
    const std::vector<pack::BattleRecord> battles = {record("a", "fld_07"), record("b", "fld_09"),
                                                     record("c", "fld_08")};
    struct Case {
        const char* id;
        std::uint8_t stage;
        std::optional<std::string> title;
    };
    // Trailing digits of the map name are dropped before stage 1 adds its own 2, so Hulao12
    // becomes Hulao 2. A map without a record is called by its id, a record with an empty name
    // gives an empty place, and an unknown battle gives no title.
    const std::vector<Case> cases = {
        {"a", 0, "Hulao — 출진 준비"}, {"a", 1, "Hulao 2 — 출진 준비"}, {"b", 0, "fld_09 — 출진 준비"},
        {"c", 0, " — 출진 준비"},      {"z", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + std::to_string(c.stage));
        EXPECT_EQ(camp_title_for(battles, maps, c.id, c.stage), c.title);
    }
}

TEST(BattleJobs, CountsRouteVariantsByTheirNote) {
    // A note counts when it begins with the words route variant of and a quoted id. Battle b lacks
    // the id and c starts with another word, while d counts once despite its two notes; together
    // with a that makes 2.
    const std::vector<pack::BattleRecord> battles = {
        record("a", "m", {"other", "route variant of `b`: the original's setup"}),
        record("b", "m", {"route variant"}),
        record("c", "m", {"a route variant of `b`"}),
        record("d", "m", {"route variant of `b`", "route variant of `b` again"}),
    };
    EXPECT_EQ(count_route_variants(battles), 2U);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
