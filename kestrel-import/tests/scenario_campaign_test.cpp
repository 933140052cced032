/*
 * Runs `convert_campaign` from made-up game files to finished pack files and checks the report,
 * the written files and the loaded result. A test builds an Install, opens its folder, and passes
 * that with a chain from `chain_of` to `run`, which returns the sink together with the outcome.
 * Changes to the files or the chain come before `run`. An outcome has two layers: an error in
 * `out` means that the step broke off, while a value carries a report whose status may still say
 * that something was missing or failed.
 */
#include "kestrel/import/scenario/campaign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base_pack_fixture.hpp"
#include "kestrel/check/pack.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "load_fixture.hpp"
#include "support/converted_over_fixture.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"
#include "support/roster_builder.hpp"
#include "support/scene_assembler.hpp"

// The whole campaign step over a small install built here: a roster, scenario parts of our own scenes
// and a small base chain, converted into the memory sink, loaded over a fixture pack and checked.

namespace kestrel::import::scenario {
namespace {
namespace KESTREL_UNITY_ID {

// The two switches choose the path through the conversion. Without a campaign only the base battle
// can be re-staged, and with neither there is nothing to convert. The class and the joinable
// officer are set in all cases.
load::BaseGameData chain_of(bool campaign, bool first_battle) {
    load::BaseGameData chain;
    chain.has_campaign = campaign;
    if (campaign) {
        // The title has to survive into the converted campaign, while the start `n1` has to be
        // replaced by a node of the converted chapters.
        chain.campaign.title = "March";
        chain.campaign.start = "n1";
        chain.campaign.starting_officers = {"hero"};
        chain.campaign.starting_gold = 300;
    }
    // The id must be one that the table of re-staged battles knows, or the chain would count as
    // having no base battle to follow.
    if (first_battle) chain.battles.push_back(testing::chain_battle("p1_sishui", "First Battle"));
    kestrel::pack::ClassDef infantry;
    infantry.id = "infantry";
    infantry.family = "short_infantry";
    chain.classes = {infantry};
    chain.joinable_officers = {"hero"};
    return chain;
}

// A temporary game folder whose contents the constructor arguments choose. The defaults give a
// roster, part 0 and three story parts, which converts with one known gap.
struct Install {
    testing::InstallBuilder dir;
    // Part 3 is left out on purpose: full conversions are expected to report `chapter 3: ACTS3.Q9
    // missing` and carry on with part 4.
    std::set<std::uint8_t> story_parts = {1, 2, 4};

    // `flag` goes into the story parts and `changes_a_cell` into part 0, so each can be tested
    // without disturbing the other files.
    explicit Install(bool roster = true, bool first = true, std::optional<std::uint8_t> flag = std::nullopt,
                     bool changes_a_cell = false) {
        if (roster) dir.file("ROSTR.Q9", testing::RosterBuilder().bytes());
        if (first) {
            const auto files = testing::first_scenario_part(changes_a_cell);
            dir.file("ACTS0.Q9", files.acts);
            dir.file("PLOT0.Q9", files.plot);
        }
        // A part is a pair of files with the same number: for 2 these are ACTS2.Q9 and PLOT2.Q9,
        // with the text `Part 2 goes on.`
        for (std::uint8_t p : story_parts) {
            const auto files = testing::story_scenario_part(fmt::format("Part {} goes on.", p), flag);
            dir.file(fmt::format("ACTS{}.Q9", p), files.acts);
            dir.file(fmt::format("PLOT{}.Q9", p), files.plot);
        }
    }
};

// The sink is kept beside the result so that a test can look at what was written, or that nothing
// was, after the call has returned.
struct Conversion {
    pack::OutputSink sink = pack::OutputSink::memory();
    std::expected<CampaignOutput, pack::ImportError> out;
};

using CellChangeBinder = decltype(CampaignInputs::cell_change);

// Matches, map and edition are the same for all tests; the folder, the chain and the lookup for
// changed cells are what a test varies.
Conversion run(const install::InstallFolder& folder, const load::BaseGameData& chain,
               CellChangeBinder cell_change = {}) {
    // Original person numbers on the left, pack officers on the right. `load_converted` has to
    // supply officers with the ids `hero` and `boss`, since converted files may name them.
    static const std::map<std::uint16_t, std::string> matches = {{1, "hero"}, {4, "boss"}};
    std::vector<pack::MapRecord> maps(1);
    // The one map has number 0 and id `fld_00`. The same id is repeated in `load_converted`, and
    // the two must stay in step for the converted battle to find its map.
    maps[0].number = 0;
    maps[0].id = "fld_00";
    maps[0].name = "Ford1";
    // The values are matched by position, so a field added to or moved within CampaignInputs has
    // to be followed here.
    const CampaignInputs inputs{folder, false,   edition::EditionId::tinderbox, chain, matches, maps,
                                {},     nullptr, std::move(cell_change),        {},    {}};
    Conversion r;
    r.out = convert_campaign(inputs, r.sink, {});
    return r;
}

// Keeps the order of the report, so comparisons also check the order in which the files were taken
// up.
std::vector<std::string> source_names(const pack::ImportReport& report) {
    std::vector<std::string> names;
    for (const auto& s : report.sources)
        names.push_back(s.file);
    return names;
}

// The table names the base pack's own battles and officers: a battle it misspells would never be
// re-staged, and an officer it misspells would stand for no one.
TEST(Campaign, TheTableOfRestagedBattlesNamesTheBasePack) {
    // The pack is dereferenced on the next line, so a failed load has to end the test here.
    ASSERT_TRUE(load::base_pack()) << load::base_pack().error();
    const load::LoadedPack& base = *load::base_pack();
    // The fixed sizes, here and for the overrides below, keep the test from passing on an empty
    // table, over which the loop would check nothing. A new entry in the table needs a new number
    // here.
    EXPECT_EQ(restaged_battle_table().size(), 21U);
    std::size_t overrides = 0;
    for (const RestagedTableEntry& e : restaged_battle_table()) {
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(base.battles.contains(std::string(e.id)));
        for (const auto& [person, officer] : e.officer_overrides) {
            EXPECT_TRUE(base.officers.contains(std::string(officer))) << officer;
            ++overrides;
        }
    }
    EXPECT_EQ(overrides, 3U);
}

// These stops are not errors of the call: `out` holds a value, the status tells the reason, and
// nothing has been written to the sink.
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
    // The sources show how far each case got. The first two end before a file is listed. The short
    // roster was read, so it is listed, and its 19000 bytes are then refused against the 19328 of
    // the layout.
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
        // Runs after the constructor has written the built roster, so that these bytes take its
        // place.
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

// The story parts lie in the folder but must not be opened: the sources end with part 0, the gap
// at part 3 is no error, and the status is therefore Extracted, not partial.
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
    // One battle file and one drama file.
    EXPECT_EQ(report.outputs, 2U);
}

// The converted files over the loader's fixture pack, as the game lays them over the base pack.
std::expected<load::LoadedPack, load::PackError> load_converted(const Conversion& r) {
    // Reads the outcome without a check, so the caller must have asserted that `out` holds a
    // value. The pack's head is built from what the outcome claims and not from the files in the
    // sink, so a battle that is listed but was not written would not go unnoticed.
    pack::PackTomlInput top;
    for (const pack::BattleRecord& b : r.out->battles)
        top.battles.push_back(b.file);
    top.dramas = r.out->dramas;
    top.campaign = r.out->campaign_written;
    const std::vector<std::string_view> maps = {"fld_00"};
    return testing::converted_over_fixture(r.sink.files(), top, maps,
                                           load::testing::officer_entry("hero", "Hero", "lord = true\n") +
                                               load::testing::officer_entry("friend", "Friend") +
                                               load::testing::officer_entry("boss", "Boss"))
        .load();
}

// The campaign nodes each node can go on to.
std::vector<std::string> next_nodes(const variant::Node& node) {
    // A kind of node that no branch names gets an empty list, as an ending does. If a new kind has
    // successors, it needs a branch here, or the walks below will take it for a dead end.
    return std::visit(
        [](const auto& n) -> std::vector<std::string> {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, variant::Node::Drama> || std::is_same_v<T, variant::Node::Camp>)
                return {n.next};
            if constexpr (std::is_same_v<T, variant::Node::Battle>) {
                std::vector<std::string> out = {n.next};
                // A battle without a defeat node has one way on, a battle with one has two. Both
                // count when the graph is walked.
                if (n.on_defeat) out.push_back(*n.on_defeat);
                return out;
            }
            if constexpr (std::is_same_v<T, variant::Node::Branch>) return {n.then, n.else_};
            return {};
        },
        node.value);
}

// Every node is reached from the start, and an ending is reached from every node.
void expect_a_campaign_that_ends(const kestrel::pack::CampaignDef& campaign) {
    // Both walks use this table, first from the start forwards and then from the endings
    // backwards.
    std::map<std::string, std::vector<std::string>> next;
    std::set<std::string> endings;
    for (const variant::Node& n : campaign.node) {
        next[n.id()] = next_nodes(n);
        if (std::holds_alternative<variant::Node::Ending>(n.value)) endings.insert(n.id());
    }
    std::set<std::string> reached;
    std::vector<std::string> stack = {campaign.start};
    while (!stack.empty()) {
        const std::string id = stack.back();
        stack.pop_back();
        // A node seen before is skipped, which is what ends the walk when the campaign has a loop.
        if (!reached.insert(id).second) continue;
        // Catches a link to a node that does not exist, and also an empty campaign, whose start is
        // not in the table. A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_TRUE(next.contains(id)) << id;
        for (const std::string& to : next.at(id))
            stack.push_back(to);
    }
    // Reached ids were all found in the table, so equal sizes mean that the two sets are the same.
    EXPECT_EQ(reached.size(), next.size());
    // Walk backwards from the endings.
    std::set<std::string> ends = endings;
    // Repeats until a pass adds nothing. With a to b to end, where a comes before b in the map,
    // the first pass adds b, the second adds a, and the third finds nothing new and stops the
    // loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [id, to] : next)
            if (!ends.contains(id) &&
                std::ranges::any_of(to, [&](const std::string& t) { return ends.contains(t); }))
                grew = ends.insert(id).second;
    }
    // A smaller set means that some node, such as one in a closed loop, can never come to an
    // ending.
    EXPECT_EQ(ends.size(), next.size());
}

// Covers the full path: report, written files, loading, the shape of the campaign, the pack check,
// and a second run for comparison.
TEST(Campaign, ConvertsTheChaptersIntoAPackThatLoads) {
    Install install;  // ACTS3.Q9 is missing
    const auto folder = install::InstallFolder::open(install.dir.root()).value();
    const load::BaseGameData chain = chain_of(true, true);
    const Conversion r = run(folder, chain);
    ASSERT_TRUE(r.out) << r.out.error().text();
    const pack::ImportReport& report = r.out->report;
    // The missing chapter 3 alone lowers the status; the other chapters are converted all the
    // same.
    EXPECT_EQ(pack::status_text(report.status), "partial");
    EXPECT_EQ(
        report.summary,
        "0 of 1 base battles re-staged as the original battles on the original maps, 1 battles and 5 story "
        "scenes of the original's chapters, 1 events (1 drama scenes, 0 changed-cell pictures, 0 duel "
        "pictures)");
    // The battle, campaign.toml and the two drama files.
    EXPECT_EQ(report.outputs, 4U);
    EXPECT_EQ(report.errors, std::vector<std::string>{"chapter 3: ACTS3.Q9 missing"});
    EXPECT_EQ(report.notes,
              (std::vector<std::string>{
                  // The chapters' campaign never reaches the base battle, so it stays the base pack's.
                  "the campaign of the original's chapters fights none of the 1 base battles that follow the "
                  "original: they stay the base pack's",
                  "the original's mid-battle events come from the scenario's trigger records; where the base "
                  "battle keeps an event with the same trigger, the base event stays"}));
    EXPECT_EQ(source_names(report),
              (std::vector<std::string>{"ROSTR.Q9", "ACTS0.Q9", "PLOT0.Q9", "ACTS1.Q9", "PLOT1.Q9",
                                        "ACTS2.Q9", "PLOT2.Q9", "ACTS4.Q9", "PLOT4.Q9"}));
    std::vector<std::string> ids;
    for (const pack::BattleRecord& b : r.out->battles)
        ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c0_s0_b1"}));
    EXPECT_EQ(r.out->dramas,
              (std::vector<std::string>{"dramas/original_battles.drama", "dramas/original_chapters.drama"}));
    EXPECT_TRUE(r.out->campaign_written);
    // This is the order of writing: battles and their drama come first, then the campaign and the
    // drama of its chapters.
    EXPECT_EQ(r.sink.written(),
              (std::vector<std::string>{"battles/c0_s0_b1.toml", "dramas/original_battles.drama",
                                        "campaign.toml", "dramas/original_chapters.drama"}));
    const auto& campaign = r.sink.files().at("campaign.toml");
    EXPECT_TRUE(std::string(campaign.begin(), campaign.end()).starts_with(campaign_file_header()));

    const auto pack = load_converted(r);
    ASSERT_TRUE(pack) << pack.error().display();
    EXPECT_EQ(pack->campaign.title, "March");
    EXPECT_EQ(pack->campaign.start, "c0_s0_story0");
    expect_a_campaign_that_ends(pack->campaign);
    // The fixture's own files have findings; what was converted has none.
    std::vector<std::string> errors;
    for (const check::Diagnostic& d : check::check_pack(*pack)) {
        if (d.severity != check::Severity::Error) continue;
        // Findings are told apart by subject: the campaign, ids with `c0_`, the base battle, and
        // scenes with `orig_`. Converted content under another kind of name would slip past this
        // filter.
        const bool converted =
            d.subject.starts_with("campaign") || d.subject.find("c0_") != std::string::npos ||
            d.subject.find("p1_sishui") != std::string::npos || d.subject.find("orig_") != std::string::npos;
        if (converted) errors.push_back(d.subject + ": " + d.message);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});

    // The same input must give the same bytes and the same report, so the conversion may not
    // depend on an unstable order or on state left by the first run.
    const Conversion again = run(folder, chain);
    ASSERT_TRUE(again.out);
    EXPECT_EQ(again.sink.files(), r.sink.files());
    EXPECT_EQ(again.out->report, report);
}

// Here `out` itself is the error, unlike a missing or short roster, which yields a value with a
// status. The text has to name the file concerned.
TEST(Campaign, StopsOnWhatCannotBeReadOrWritten) {
    struct Case {
        const char* name;
        // Called before the folder is opened, so it can replace a file of the install or spoil the
        // chain.
        std::function<void(Install&, load::BaseGameData&)> change;
        std::string error;
    };
    // The sparse files claim 65 MiB, that is 65 times 1048576 bytes, without that much data having
    // to be written. The title `\xff` is not valid UTF-8, so that failure comes when the campaign
    // is written, not when files are read.
    const std::vector<Case> cases = {
        {"an unreadable roster",
         [](Install& i, load::BaseGameData&) { i.dir.sparse_file("ROSTR.Q9", std::uintmax_t{65} << 20); },
         "ROSTR.Q9"},
        {"an unreadable message file",
         [](Install& i, load::BaseGameData&) { i.dir.sparse_file("PLOT2.Q9", std::uintmax_t{65} << 20); },
         "PLOT2.Q9"},
        {"a campaign that cannot be written",
         [](Install&, load::BaseGameData& chain) { chain.campaign.title = "\xff"; },
         "original/campaign.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install install;
        load::BaseGameData chain = chain_of(true, true);
        c.change(install, chain);
        const auto folder = install::InstallFolder::open(install.dir.root()).value();
        const Conversion r = run(folder, chain);
        ASSERT_FALSE(r.out);
        EXPECT_NE(r.out.error().text().find(c.error), std::string::npos) << r.out.error().text();
    }
}

// One cell change in part 0 leads to an original picture, a new-art picture and a failed one. The
// five outputs are the four files of a plain conversion and the original picture.
TEST(Campaign, WritesThePicturesOfChangedCells) {
    Install install(true, true, std::nullopt, true);
    const auto folder = install::InstallFolder::open(install.dir.root()).value();
    std::vector<std::uint8_t> asked;
    // The binder is called with the map's number and returns the lookup for its cells. The lookup
    // keeps a reference to `pictures`, so it may not be used after that object is gone.
    const auto binder = [&](std::uint8_t map, maps::ChangedCellPictures& pictures) -> maps::CellChangeLookup {
        asked.push_back(map);
        return [&pictures](std::int32_t x, std::int32_t y, std::uint8_t chip) -> maps::CellChangeResult {
            // The id is made from the map, x, y and chip, so the change at x 15, y 0 with chip 0
            // gives `fld_00_15_0_0`, the name expected in the file paths below.
            const std::string id = fmt::format("fld_00_{}_{}_{}", x, y, chip);
            pictures.original[id] = {1};
            pictures.remake[id] = maps::PictureBytes{2};
            // The key is the same in every call, so repeated lookups would still leave a single
            // failed picture and a single error.
            pictures.remake["fld_00_broken"] = std::unexpected("no tile for it");
            return maps::CellChange{"plain", id};
        };
    };
    const Conversion r = run(folder, chain_of(true, true), binder);
    ASSERT_TRUE(r.out) << r.out.error().text();
    EXPECT_EQ(asked, (std::vector<std::uint8_t>{0}));  // one lookup for each battle
    const pack::ImportReport& report = r.out->report;
    EXPECT_TRUE(r.sink.wrote("gfx/maps/fld_00_15_0_0.png"));
    EXPECT_TRUE(r.sink.wrote("gfx/remake/maps/fld_00_15_0_0.png"));
    // The new-art picture is not counted, and the one that failed is an error.
    EXPECT_EQ(report.outputs, 5U);
    EXPECT_NE(report.summary.find("1 changed-cell pictures"), std::string::npos) << report.summary;
    EXPECT_EQ(report.errors,
              (std::vector<std::string>{"chapter 3: ACTS3.Q9 missing",
                                        "fld_00_broken: new-art cell picture: no tile for it"}));
}

// The story parts use flag 255, which the conversion needs for itself. The clash is reported as an
// error in the report, after the missing chapter, and the conversion still returns a value.
TEST(Campaign, ReportsTheScenarioFlagItKeepsForItself) {
    Install install(true, true, 255);
    const auto folder = install::InstallFolder::open(install.dir.root()).value();
    const Conversion r = run(folder, chain_of(true, true));
    ASSERT_TRUE(r.out) << r.out.error().text();
    EXPECT_EQ(r.out->report.errors,
              (std::vector<std::string>{
                  "chapter 3: ACTS3.Q9 missing",
                  "the battles that go on in another block () need scenario flag 255 of their own, which the "
                  "original's scripts must not use: the conversion has no such flag for them"}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::scenario
