#include "kestrel/import/scenario/campaign.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrel/check/pack.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "load_fixture.hpp"
#include "support/install_builder.hpp"
#include "support/roster_builder.hpp"
#include "support/scene_assembler.hpp"

// The whole campaign step over a small install built here: a roster, scenario parts of our own scenes
// and a small base chain, converted into the memory sink, loaded over a fixture pack and checked.

namespace kestrel::import::scenario {
namespace {

using testing::battle_roster;
using testing::op;
using testing::setup_slot;
using testing::special;

constexpr std::uint8_t kRun = 0, kBattleWon = 7, kTurn = 9;

RosterSlot enemy(std::uint16_t person, std::uint8_t x, std::uint8_t y) {
    return RosterSlot{{0, 0}, 0, std::nullopt, 0, 5, 0, person, x, y};
}

// Scene 0 of part 0: a story block, the battle on map 0 (the base pack's first battle follows it), and
// the story after it.
testing::ScenarioPartFiles first_part() {
    testing::SectionWriter texts;
    const std::uint16_t story = texts.message("The road north.");
    const std::uint16_t talk =
        texts.dialogue(std::vector<std::pair<std::uint16_t, std::string>>{{4, "Turn back."}, {1, "Never."}});
    const std::uint16_t won = texts.message("The ford is ours.");
    const std::uint16_t after = texts.message("On to the hills.");
    const std::vector<testing::BlockSpec> blocks = {
        {{{kRun, 0, {op("narration", {story})}}}},
        {{
            {kRun,
             0,
             {special(
                  "battle_setup",
                  BattleSetup{
                      4, std::nullopt, {0, 25, 0, 0, 0}, {setup_slot(0, {}, 1, 1), setup_slot(1, {}, 2, 1)}}),
              battle_roster(false, {enemy(4, 8, 2)}), op("load_map", {0x3000})}},
            {kRun, 1, {op("begin_battle")}},
            {kTurn, 3, {op("dialogue", {talk})}, false, false, 3},
            {kBattleWon, 3, {op("narration", {won})}},
        }},
        {{{kRun, 0, {op("narration", {after})}}}},
    };
    const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks)};
    const std::vector<testing::SceneBytes> sections = {texts.bytes()};
    return testing::write_scenario_part(scenes, sections);
}

// A part of one scene that only tells a story.
testing::ScenarioPartFiles story_part(std::string_view text) {
    testing::SectionWriter texts;
    const std::uint16_t at = texts.message(text);
    const std::vector<testing::BlockSpec> blocks = {{{{kRun, 0, {op("narration", {at})}}}}};
    const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks)};
    const std::vector<testing::SceneBytes> sections = {texts.bytes()};
    return testing::write_scenario_part(scenes, sections);
}

constexpr std::string_view kFirstBattle = R"(id = "p1_sishui"
name = "First Battle"
objective = "Win"
turn_limit = 30
victory = [{ type = "defeat_all" }]
units = []

[map]
rows = "..\n.."
legend = { "." = "plain" }

[deploy]
max = 8
slots = [[0, 0]]
)";

load::BaseGameData chain_of(bool campaign, bool first_battle) {
    load::BaseGameData chain;
    chain.has_campaign = campaign;
    if (campaign) {
        chain.campaign.title = "March";
        chain.campaign.start = "n1";
        chain.campaign.starting_officers = {"hero"};
        chain.campaign.starting_gold = 300;
    }
    if (first_battle)
        chain.battles.push_back(
            kestrel::pack::BattleDef::from_toml_str("battles/p1_sishui.toml", kFirstBattle).value());
    kestrel::pack::ClassDef infantry;
    infantry.id = "infantry";
    infantry.family = "short_infantry";
    chain.classes = {infantry};
    chain.joinable_officers = {"hero"};
    return chain;
}

struct Install {
    testing::InstallBuilder dir;
    std::set<std::uint8_t> story_parts = {1, 2, 4};

    explicit Install(bool roster = true, bool first = true) {
        if (roster) dir.file("ROSTR.Q9", testing::RosterBuilder().bytes());
        if (first) {
            const auto files = first_part();
            dir.file("ACTS0.Q9", files.acts);
            dir.file("PLOT0.Q9", files.plot);
        }
        for (std::uint8_t p : story_parts) {
            const auto files = story_part(fmt::format("Part {} goes on.", p));
            dir.file(fmt::format("ACTS{}.Q9", p), files.acts);
            dir.file(fmt::format("PLOT{}.Q9", p), files.plot);
        }
    }
};

struct Conversion {
    pack::OutputSink sink = pack::OutputSink::memory();
    std::expected<CampaignOutput, pack::ImportError> out;
};

Conversion run(const install::InstallFolder& folder, const load::BaseGameData& chain) {
    static const std::map<std::uint16_t, std::string> matches = {{1, "hero"}, {4, "boss"}};
    std::vector<pack::MapRecord> maps(1);
    maps[0].number = 0;
    maps[0].id = "fld_00";
    maps[0].name = "Ford1";
    const CampaignInputs inputs{
        folder, false, edition::EditionId::tinderbox, chain, matches, maps, {}, nullptr, {}, {}, {}};
    Conversion r;
    r.out = convert_campaign(inputs, r.sink, {});
    return r;
}

std::vector<std::string> source_names(const pack::ImportReport& report) {
    std::vector<std::string> names;
    for (const auto& s : report.sources)
        names.push_back(s.file);
    return names;
}

TEST(Campaign, StopsEarlyWithoutWhatItNeeds) {
    struct Case {
        const char* name;
        bool campaign, first_battle, roster;
        std::vector<std::uint8_t> roster_bytes;  // replaces the built roster when not empty
        pack::ImportStatus status;
        std::string summary;
        std::vector<std::string> errors;
        std::vector<std::string> sources;
    };
    const std::vector<Case> cases = {
        {"no campaign and none of the table's battles",
         false,
         false,
         true,
         {},
         pack::ImportStatus::Unsupported,
         "the pack chain has no campaign and none of the base pack's battles that follow the original",
         {},
         {}},
        {"no roster", true, false, false, {}, pack::ImportStatus::MissingSource, "ROSTR.Q9 missing", {}, {}},
        {"a short roster",
         true,
         false,
         true,
         std::vector<std::uint8_t>(19000, 0),
         pack::ImportStatus::Failed,
         "ROSTR.Q9 invalid",
         {"ROSTR.Q9 is 19000 bytes; the verified layout is 19328 bytes"},
         {"ROSTR.Q9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install install(c.roster);
        if (!c.roster_bytes.empty()) install.dir.file("ROSTR.Q9", c.roster_bytes);
        const auto folder = install::InstallFolder::open(install.dir.root()).value();
        const Conversion r = run(folder, chain_of(c.campaign, c.first_battle));
        ASSERT_TRUE(r.out);
        EXPECT_EQ(r.out->report.status, c.status);
        EXPECT_EQ(r.out->report.summary, c.summary);
        EXPECT_EQ(r.out->report.errors, c.errors);
        EXPECT_EQ(source_names(r.out->report), c.sources);
        EXPECT_TRUE(r.out->battles.empty());
        EXPECT_FALSE(r.out->campaign_written);
        EXPECT_TRUE(r.sink.files().empty());
    }
}

TEST(Campaign, WithoutACampaignOnlyTheBaseBattlesAreRestaged) {
    Install install;
    const auto folder = install::InstallFolder::open(install.dir.root()).value();
    const Conversion r = run(folder, chain_of(false, true));
    ASSERT_TRUE(r.out) << r.out.error().text();
    const pack::ImportReport& report = r.out->report;
    EXPECT_EQ(source_names(report), (std::vector<std::string>{"ROSTR.Q9", "ACTS0.Q9", "PLOT0.Q9"}));
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    EXPECT_EQ(report.status, pack::ImportStatus::Extracted);
    EXPECT_EQ(
        report.summary,
        "1 of 1 base battles re-staged as the original battles on the original maps, 0 battles and 0 story "
        "scenes of the original's chapters, 1 events (1 drama scenes, 0 changed-cell pictures, 0 duel "
        "pictures)");
    EXPECT_FALSE(r.out->campaign_written);
    EXPECT_EQ(r.out->dramas, std::vector<std::string>{"dramas/original_battles.drama"});
    EXPECT_EQ(r.sink.written(),
              (std::vector<std::string>{"battles/p1_sishui.toml", "dramas/original_battles.drama"}));
    EXPECT_EQ(report.outputs, 2U);
}

}  // namespace
}  // namespace kestrel::import::scenario
