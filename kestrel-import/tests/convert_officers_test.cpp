/*
 * Checks how roster records become pack officers, first through the merge helpers on hand-made
 * values, then through the whole conversion over an install built for the test. The helper tests
 * pass records, a class and item lookup and the item kinds to the code that fills equipment,
 * limits levels, merges records and collects the persons who join the player. The conversion tests
 * write ROSTR, ACTS and VISAGE files, run them against a chain of one lord with an in-memory sink,
 * and compare the report with what was written. Change, note and error lines are compared as whole
 * lists, so their wording and order are part of what is tested.
 */
#include "kestrel/import/convert/officers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kestrel/import/ls11/archive.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "support/install_builder.hpp"
#include "support/ls11_writer.hpp"
#include "support/roster_builder.hpp"
#include "support/scene_assembler.hpp"
#include "support/table6_writer.hpp"
#include "support/visage_writer.hpp"

namespace kestrel::import::convert {

using pack::ClassLookup;
using pack::ImportError;
using pack::ImportStatus;
using pack::OfficerChange;
using pack::OutputSink;

namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;
using kestrel::pack::Equipment;
using kestrel::pack::ItemKind;
using kestrel::pack::OfficerDef;
using Texts = std::vector<std::string>;

// A roster level is one byte, at most 255, so a cap this high cannot lower one.
constexpr std::uint32_t no_cap = std::numeric_limits<std::uint32_t>::max();

// Takes the stats as str, int, lead, while `record` takes them as lead, str, int. Fields not set
// here keep their defaults, and since whole officers are compared, the merge has to leave those
// fields alone too.
OfficerDef officer(std::string id, std::string name, std::string class_id, std::uint32_t level,
                   std::array<std::int32_t, 3> str_int_lead, Equipment equip = {}) {
    OfficerDef o;
    o.id = std::move(id);
    o.name = std::move(name);
    o.class_ = std::move(class_id);
    o.level = level;
    o.str = str_int_lead[0];
    o.int_ = str_int_lead[1];
    o.lead = str_int_lead[2];
    o.equip = std::move(equip);
    return o;
}

// Takes lead first: {120, 60, 50} is lead 120, str 60, int 50. Merged, with stats capped at 100,
// that is {60, 50, 100} in the order `officer` uses.
rostr::RosterOfficer record(std::uint16_t index, std::string name, std::uint8_t class_code,
                            std::uint8_t level, std::array<std::uint8_t, 3> lead_str_int,
                            std::vector<std::uint8_t> items = {}) {
    rostr::RosterOfficer r;
    r.index = index;
    r.name = std::move(name);
    r.class_ = class_code;
    r.level = level;
    // The stats sit at indexes 1 to 3 behind a leading 0. Putting lead at index 0 would shift all
    // three and break the expected stats below.
    r.abilities = {0, lead_str_int[0], lead_str_int[1], lead_str_int[2]};
    r.items = std::move(items);
    return r;
}

// The gaps matter as much as the entries: class 18 and items 0, 9, 63 and 200 are absent, and the
// tests use them as numbers the pack has nothing for.
ClassLookup lookup() {
    ClassLookup l;
    l.classes = {{0, "foot"}, {3, "bow"}};
    l.items = {{1, "sword"}, {2, "axe"}, {3, "mail"}, {4, "ring"}, {5, "salve"}, {6, "ghost"}};
    return l;
}

// "ghost" is item 6 in `lookup` but has no kind here, so it resolves to a pack item and is then
// refused as not being equipment.
const ItemSlots slots = {{"axe", ItemKind::Weapon},
                         {"mail", ItemKind::Armor},
                         {"ring", ItemKind::Accessory},
                         {"salve", ItemKind::Consumable},
                         {"sword", ItemKind::Weapon}};

// Items are taken in the record's order and the first one of a kind keeps the slot; a later one is
// left out with a text and does not replace it.
TEST(RosterEquipment, EachItemFillsTheSlotOfItsKindOnce) {
    struct Case {
        std::string what;
        std::vector<std::uint8_t> items;
        Equipment equip;
        Texts texts;
    };
    // With {2, 1} the axe comes first and holds the weapon slot, so the sword is reported. With
    // {4, 3, 1} the order does not matter, as ring, mail and sword go to different slots. Numbers
    // without a pack item are reported by number, since there is no id to name.
    const Case cases[] = {
        {"no items", {}, {}, {}},
        {"one of each slot", {4, 3, 1}, {"sword", "mail", "ring"}, {}},
        {"a second weapon", {2, 1}, {"axe", {}, {}}, {"sword: its slot is taken; left out"}},
        {"a consumable and an item without a kind",
         {5, 6},
         {},
         {"salve is not equipment; left out", "ghost is not equipment; left out"}},
        {"a number the chain has no item for",
         {0, 63, 200},
         {},
         {"item 0 has no pack item; left out", "item 63 has no pack item; left out",
          "item 200 has no pack item; left out"}},
    };
    const ClassLookup l = lookup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(roster_equipment(c.items, l.items, slots), (RosterEquipment{c.equip, c.texts}));
    }
}

// The lower bound of 1 wins over the cap: level 9 with cap 0 still gives 1, as does level 0 with
// cap 0. A limit applied after the lower bound would give 0 there.
TEST(RosterLevel, ZeroIsOneAndTheCapHolds) {
    struct Case {
        std::uint8_t level;
        std::uint32_t cap;
        std::uint32_t result;
    };
    // 50 and 51 under a cap of 50 sit on both sides of the boundary; 255 is the largest level a
    // record can hold.
    const Case cases[] = {{0, 50, 1},         {1, 50, 1}, {50, 50, 50}, {51, 50, 50},
                          {255, no_cap, 255}, {9, 0, 1},  {0, 0, 1},    {9, 1, 1}};
    for (const Case& c : cases) {
        // The unary plus turns the one-byte level into an int, which the message prints as a
        // number and not as a character.
        SCOPED_TRACE(::testing::Message() << +c.level << " capped at " << c.cap);
        EXPECT_EQ(roster_level(c.level, c.cap), c.result);
    }
}

// A chain officer is matched by name. Records that agree replace his values; where they disagree
// on stats he keeps everything, and where they disagree on class, level or items he takes the
// stats alone.
TEST(MergeRosterOfficers, ChainOfficersTakeTheirRosterRecordsValues) {
    struct Case {
        std::string what;
        OfficerDef chain;
        std::vector<rostr::RosterOfficer> roster;
        std::uint32_t cap;
        OfficerDef merged;
        Texts changes;  // empty: no change record
        Texts notes;
    };
    // Starts with a weapon and an accessory but no armor, so a merge can show a slot replaced,
    // filled and emptied.
    const OfficerDef aldo = officer("aldo", "알도", "foot", 3, {50, 50, 50}, {"axe", {}, "ring"});
    // In the second case items {1, 2, 3, 5, 6, 9} give sword and mail; axe, salve, ghost and item
    // 9 each leave a line, and the ring goes because the record has none. The lines run stats,
    // class, level, items left out, then slots changed. Int stays 50 and gets no line. Conflicting
    // stats go to the notes and make no change record, while conflicting levels are a line in the
    // change record, because the stats did change.
    const Case cases[] = {
        {"no record of his name", aldo, {record(0, "베른", 3, 9, {1, 2, 3})}, no_cap, aldo, {}, {}},
        {"stats capped, class, level and the whole equipment from the record",
         aldo,
         {record(0, "베른", 0, 1, {1, 1, 1}), record(1, "알도", 3, 7, {120, 60, 50}, {1, 2, 3, 5, 6, 9})},
         no_cap,
         officer("aldo", "알도", "bow", 7, {60, 50, 100}, {"sword", "mail", {}}),
         {"str 50 → 60", "lead 50 → 100", "class foot → bow", "level 3 → 7",
          "axe: its slot is taken; left out", "salve is not equipment; left out",
          "ghost is not equipment; left out", "item 9 has no pack item; left out", "weapon axe → sword",
          "armor - → mail", "accessory ring → -"},
         {}},
        {"the record's values already his",
         officer("aldo", "알도", "bow", 7, {60, 50, 100}, {"sword", {}, {}}),
         {record(4, "알도", 3, 7, {100, 60, 50}, {1})},
         no_cap,
         officer("aldo", "알도", "bow", 7, {60, 50, 100}, {"sword", {}, {}}),
         {},
         {}},
        {"records that disagree on stats leave him as he is",
         aldo,
         {record(0, "알도", 3, 7, {10, 20, 30}), record(2, "알도", 3, 7, {10, 20, 31})},
         no_cap,
         aldo,
         {},
         {"aldo: several ROSTR officers of that name have different stats (record 0: 10/20/30, record 2: "
          "10/20/31); the chain's stats are kept"}},
        {"records that disagree on the level give only the stats",
         aldo,
         {record(0, "알도", 3, 7, {10, 20, 30}), record(2, "알도", 3, 8, {10, 20, 30})},
         no_cap,
         officer("aldo", "알도", "foot", 3, {20, 30, 10}, {"axe", {}, "ring"}),
         {"str 50 → 20", "int 50 → 30", "lead 50 → 10",
          "several ROSTR records of that name have different classes, levels or items (records 0, 2); the "
          "chain's class, level and equipment kept"},
         {}},
        {"a class code without a pack class, level 0 and no items",
         aldo,
         {record(5, "알도", 18, 0, {50, 50, 50})},
         no_cap,
         officer("aldo", "알도", "foot", 1, {50, 50, 50}),
         {"class 18 has no pack class; the chain's foot kept", "level 3 → 1", "weapon axe → -",
          "accessory ring → -"},
         {}},
        {"a level above the cap",
         officer("aldo", "알도", "foot", 3, {50, 50, 50}),
         {record(5, "알도", 0, 9, {50, 50, 50})},
         5,
         officer("aldo", "알도", "foot", 5, {50, 50, 50}),
         {"level 3 → 5"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<OfficerDef> chain = {c.chain};
        // The joiner set is empty, so a record without a chain officer, such as 베른, adds nobody.
        const MergedOfficers out =
            merge_roster_officers(c.roster, chain, EditionId::tinderbox, lookup(), slots, {}, c.cap);
        EXPECT_EQ(out.officers, std::vector<OfficerDef>{c.merged});
        std::vector<OfficerChange> changes;
        // The change record carries the index of the first record with the officer's name: 1 in
        // the second case, where record 0 is someone else, and 0 where records 0 and 2 share the
        // name.
        const auto first = std::ranges::find(c.roster, std::string("알도"), &rostr::RosterOfficer::name);
        // In the case without a matching record the search ends at the roster's end. Its change
        // list is empty, so the iterator is not dereferenced.
        if (!c.changes.empty()) changes.push_back({"aldo", first->index, false, c.changes});
        EXPECT_EQ(out.changes, changes);
        EXPECT_EQ(out.notes, c.notes);
        EXPECT_TRUE(out.added.empty());
    }
}

// A joiner is added under the id `orig_p` plus his record number, and needs a name, a class the
// pack has and an id the chain does not use yet. A joiner who fails one of these costs a note, and
// the others are still added.
TEST(MergeRosterOfficers, JoinersWhoAreNoChainOfficerAreAdded) {
    OfficerDef lord = officer("eiren", "에이런", "foot", 3, {80, 70, 60});
    lord.lord = true;
    const std::vector<OfficerDef> chain = {lord, officer("orig_p4", "중복", "foot", 1, {1, 1, 1})};
    // Record 0 holds the lord's own values, so it changes nothing. Records 1, 3 and 4 fail on the
    // name, the class and the id in turn, which leaves 2 and 5 to be added.
    const std::vector<rostr::RosterOfficer> roster = {
        record(0, "에이런", 0, 3, {60, 80, 70}),
        record(1, "", 3, 1, {1, 1, 1}),
        record(2, "새사람", 3, 0, {101, 40, 30}, {1, 1}),
        record(3, "무명", 18, 1, {1, 1, 1}),
        record(4, "다른", 3, 1, {1, 1, 1}),
        record(5, "둘째", 0, 12, {5, 6, 7}),
    };
    ClassLookup l = lookup();
    // Ties record 0 to the chain's lord, so person 0 in the joiner set is neither added again nor
    // noted.
    l.officers = {{0, "eiren"}};
    // 500 lies beyond the roster's six records and gets the same note as person 1, whose record
    // exists but has an empty name.
    const PersonSet joiners = {0, 1, 2, 3, 4, 5, 500};

    // Cap 10 is below record 5's level 12 and above the other levels, so that record alone is
    // lowered.
    const MergedOfficers out =
        merge_roster_officers(roster, chain, EditionId::tinderbox, l, slots, joiners, 10);
    // Lead 101, str 40, int 30 become {40, 30, 100}. Level 0 is raised to 1, and of items {1, 1}
    // the first sword is worn and the second is reported.
    OfficerDef added = officer("orig_p2", "새사람", "bow", 1, {40, 30, 100}, {"sword", {}, {}});
    OfficerDef second = officer("orig_p5", "둘째", "foot", 10, {6, 7, 5});
    // Chain officers keep their places and the added ones follow in record order.
    EXPECT_EQ(out.officers, (std::vector<OfficerDef>{chain[0], chain[1], added, second}));
    EXPECT_EQ(out.added, (AddedOfficers{{2, "orig_p2"}, {5, "orig_p5"}}));
    // An addition is flagged true and lists what was adjusted or left out. The lead lowered from
    // 101 to 100 gets no line, unlike the two levels.
    EXPECT_EQ(out.changes, (std::vector<OfficerChange>{
                               {"orig_p2", 2, true, {"sword: its slot is taken; left out", "level 0 → 1"}},
                               {"orig_p5", 5, true, {"level 12 → 10"}},
                           }));
    EXPECT_EQ(out.notes, (Texts{
                             "person 1 joins 에이런's army but has no ROSTR name; not added",
                             "무명 (3): class 18 has no pack class; not added",
                             "다른 (4): the chain already has an officer `orig_p4`; not added",
                             "person 500 joins 에이런's army but has no ROSTR name; not added",
                         }));

    // The saltmarsh edition's names are hanja; a chain without a lord says whose army it is.
    const std::vector<OfficerDef> no_lord = {officer("bern", "베른", "foot", 1, {1, 1, 1})};
    const MergedOfficers hanja =
        merge_roster_officers(roster, no_lord, EditionId::saltmarsh, l, slots, {1, 2}, no_cap);
    // Asserted before the second officer is read below, since a missing addition would make that
    // index run past the end.
    ASSERT_EQ(hanja.officers.size(), 2u);
    EXPECT_EQ(hanja.officers[1].hanja, "새사람");
    EXPECT_EQ(hanja.notes, Texts{"person 1 joins the player's army but has no ROSTR name; not added"});
}

// A person joins when set_country or set_allegiance names him with 0 as its second value; other
// values and other commands do not count.
TEST(AddSceneJoiners, PersonsSetToThePlayersCountryOrArmy) {
    using testing::op;
    // 8 and 10 have a second value other than 0, and 11 and 12 appear in commands that do not
    // count. 300 shows that a person number above 255 survives and that records of kind 1 are
    // searched too. 7 appears in both blocks and is kept once.
    const std::vector<testing::BlockSpec> blocks = {
        {{{.script = {op("set_country", {7, 0}), op("set_country", {8, 1}), op("set_allegiance", {9, 0})}},
          {.kind = 1,
           .script = {op("set_allegiance", {10, 2}), op("join_battle", {11}), op("set_country", {300, 0})}}}},
        {{{.script = {op("set_allegiance", {7, 0}), op("add_levels", {12, 0})}}}},
    };
    const auto bytes = testing::assemble_scene(blocks);
    auto scene = scenario::decode_scene(bytes);
    ASSERT_TRUE(scene) << scene.error().text();
    // Starts with a person already in the set, because the call adds to the set it is given and
    // must not clear it; this lets several scenes share one set.
    PersonSet joiners = {1};
    add_scene_joiners(*scene, joiners);
    EXPECT_EQ(joiners, (PersonSet{1, 7, 9, 300}));
}

TEST(AddSceneJoiners, ScriptsThatStartInsideOthersAreLookedAtWhole) {
    using testing::op;
    // One block of three records; a set_country is four bytes, the block's scripts begin 40 bytes into
    // it and each record's script start is a 16-bit value at 8 bytes into its 10-byte record.
    struct Case {
        std::string what;
        std::vector<std::vector<std::uint16_t>> records;  // the persons of each record's script
        std::size_t patched;                              // the record whose start is moved
        std::uint16_t start;                              // where it now starts, from the block
        PersonSet joiners;
    };
    // In the first case script 0 starts at 40, so its second command is at 44; record 1 now starts
    // there and person 9 is no longer reached. In the second, script 1 starts at 45, one byte past
    // the first command's end, and its second command is at 49. Record 0 moves there, 7 is lost,
    // and 9 must still be found although another script starts after him.
    const Case cases[] = {
        {"a record starts at an earlier one's second command", {{7, 8}, {9}, {10}}, 1, 44, {7, 8, 10}},
        {"a record starts at a later one's second command", {{7}, {9, 8}, {10}}, 0, 49, {8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::BlockSpec block;
        for (const auto& persons : c.records) {
            testing::RecordSpec& record = block.records.emplace_back();
            for (std::uint16_t p : persons)
                record.script.push_back(op("set_country", {p, 0}));
        }
        auto bytes = testing::assemble_scene(std::vector{block});
        // The block begins four bytes into the assembled scene, while the patched start values
        // count from the block itself and do not include those four.
        constexpr std::size_t block_start = 4;
        // The start is written low byte first. For record 1 the two bytes are at 4 + 10 + 8 = 22
        // and 23.
        bytes[block_start + 10 * c.patched + 8] = static_cast<std::uint8_t>(c.start);
        bytes[block_start + 10 * c.patched + 9] = static_cast<std::uint8_t>(c.start >> 8);
        auto scene = scenario::decode_scene(bytes);
        ASSERT_TRUE(scene) << scene.error().text();
        PersonSet joiners;
        add_scene_joiners(*scene, joiners);
        EXPECT_EQ(joiners, c.joiners);
    }
}

// A chain of one lord and an archer class, with a campaign.
load::BaseGameData small_chain() {
    // The lord has no record of his name in `joiner_roster`, so the runs below count 0 officers
    // changed.
    load::BaseGameData chain;
    OfficerDef lord = officer("eiren", "에이런", "bow", 1, {1, 1, 1});
    lord.lord = true;
    chain.officers = {lord};
    chain.officer_summaries = {{"eiren", "에이런", "", "eiren"}};
    kestrel::pack::ClassDef bow;
    bow.id = "bow";
    bow.family = "archer";
    chain.classes = {bow};
    // The scenario files are read for joiners because of this flag; one test clears it.
    chain.has_campaign = true;
    return chain;
}

// A roster whose record 7 is a named archer with portrait 0.
install::Bytes joiner_roster() {
    // Names person 7 alone, the person the ACTS scripts below put into the player's army.
    testing::RosterBuilder roster;
    roster.officers[7].name = *text::encode_euc_kr("새사람");
    roster.officers[7].class_ = 3;
    roster.officers[7].level = 2;
    return roster.bytes();
}

// Wraps the script in the smallest scenario part used here: one scene holding one block with one
// record.
install::Bytes acts_with(std::vector<scenario::ScenarioCommand> script) {
    const std::vector<testing::BlockSpec> blocks = {{{{.script = std::move(script)}}}};
    const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks)};
    return testing::write_scenario_part(scenes, {}).acts;
}

std::expected<OfficersOutcome, ImportError> convert(
    const testing::InstallBuilder& builder, const load::BaseGameData& chain, OutputSink& sink,
    const PortraitPalette& palette = testing::test_palette()) {
    auto folder = install::InstallFolder::open(builder.root());
    EXPECT_TRUE(folder);
    return convert_officers(*folder, 0, EditionId::tinderbox, palette, chain, sink, {});
}

// These endings are outcomes with a status and not errors of the call, so `out` holds a value in
// each case, with nothing added and nothing written.
TEST(ConvertOfficers, WithoutARosterOrOfficersTheStepEndsEmpty) {
    struct Case {
        std::string what;
        bool officers;
        std::optional<install::Bytes> roster;
        ImportStatus status;
        std::string summary;
        Texts errors;
        std::size_t sources;
    };
    // The source counts show how far the step got. Without chain officers it stops at 0 sources
    // although a roster is there; a roster of the wrong size has been read and counts as 1.
    const Case cases[] = {
        {"no chain officers",
         false,
         joiner_roster(),
         ImportStatus::Unsupported,
         "the pack chain has no officers to start from",
         {},
         0},
        {"no roster", true, std::nullopt, ImportStatus::MissingSource, "ROSTR.Q9 missing", {}, 0},
        {"a roster of another size",
         true,
         install::Bytes(20000, 0),
         ImportStatus::Failed,
         "ROSTR.Q9 invalid",
         {"ROSTR.Q9 is 20000 bytes; the verified layout is 19328 bytes"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::InstallBuilder builder;
        if (c.roster) builder.file("ROSTR.Q9", *c.roster);
        builder.file("ACTS0.Q9", acts_with({testing::op("set_country", {7, 0})}));
        load::BaseGameData chain = small_chain();
        if (!c.officers) chain.officers.clear();
        OutputSink sink = OutputSink::memory();
        auto out = convert(builder, chain, sink);
        ASSERT_TRUE(out) << out.error().text();
        EXPECT_EQ(out->report.status, c.status);
        EXPECT_EQ(out->report.summary, c.summary);
        EXPECT_EQ(out->report.errors, c.errors);
        EXPECT_EQ(out->report.sources.size(), c.sources);
        EXPECT_TRUE(out->added.empty());
        EXPECT_TRUE(out->changes.empty());
        EXPECT_TRUE(sink.written().empty());
    }
}

// Person 7 would join through ACTS0, so 0 added shows that the file was not used. The four absent
// ACTS files cost no error either, and the status stays Extracted.
TEST(ConvertOfficers, WithoutACampaignNoScenarioIsRead) {
    testing::InstallBuilder builder;
    builder.file("ROSTR.Q9", joiner_roster());
    builder.file("ACTS0.Q9", acts_with({testing::op("set_country", {7, 0})}));
    load::BaseGameData chain = small_chain();
    chain.has_campaign = false;
    OutputSink sink = OutputSink::memory();
    auto out = convert(builder, chain, sink);
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(out->report.status, ImportStatus::Extracted);
    EXPECT_EQ(out->report.summary, "1 officers: 0 changed to the original's values, 0 added");
    ASSERT_EQ(out->report.sources.size(), 1u);
    EXPECT_EQ(out->report.sources[0].file, "ROSTR.Q9");
    EXPECT_EQ(sink.written(), Texts{"officers.toml"});
    EXPECT_EQ(out->report.outputs, 1u);
}

// Damaged or missing scenario and portrait files each cost a line and lower the status to Partial,
// but the officers file is still written and the joiner found in the readable parts is still
// added.
TEST(ConvertOfficers, UnreadableScenesAndPortraitsCostTheirErrorLines) {
    // The expected messages come from running the parsers on the same bytes, so this test does not
    // depend on their wording.
    const install::Bytes garbage = testing::bytes_of("not an archive");
    const std::vector<testing::Ls11Content> bad_entries = {{{0x05}, true}};
    const install::Bytes bad_scene = testing::write_ls11(bad_entries);
    auto parse_error = ls11::Ls11Archive::parse(garbage);
    ASSERT_FALSE(parse_error);
    auto scene_error = scenario::decode_scene(install::Bytes{0x05});
    ASSERT_FALSE(scene_error);
    struct Case {
        std::string what;
        std::optional<install::Bytes> visage;
        PortraitPalette palette;
        std::string portrait_error;  // empty: the portrait is written
    };
    const Case cases[] = {
        {"no portraits", std::nullopt, testing::test_palette(), "orig_p7: portrait: VISAGE.Q9 missing"},
        {"portraits that are no archive", install::Bytes(5, 0), testing::test_palette(),
         "orig_p7: portrait: 6-byte table: file too short (5 bytes)"},
        {"no palette", testing::write_table6({testing::visage_picture(1).entry}),
         std::unexpected("PRIME.EXE missing"), "orig_p7: portrait: PRIME.EXE missing"},
        {"an entry that does not decode", testing::write_table6({{}}), testing::test_palette(),
         "orig_p7: portrait: VISAGE.Q9 entry 0: TF-DCE: data ends at byte 0"},
        {"the portrait is written", testing::write_table6({testing::visage_picture(1).entry}),
         testing::test_palette(), ""},
    };
    // Parts 3 and 4 both name person 7, once by each command, and he must be added a single time
    // although parts 0 to 2 give nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::InstallBuilder builder;
        builder.file("ROSTR.Q9", joiner_roster());
        builder.file("ACTS1.Q9", garbage);
        builder.file("ACTS2.Q9", bad_scene);
        builder.file("ACTS3.Q9", acts_with({testing::op("set_allegiance", {7, 0})}));
        builder.file("ACTS4.Q9", acts_with({testing::op("set_country", {7, 0})}));
        if (c.visage) builder.file("VISAGE.Q9", *c.visage);
        OutputSink sink = OutputSink::memory();
        auto out = convert(builder, small_chain(), sink, c.palette);
        ASSERT_TRUE(out) << out.error().text();
        // The scenario lines come first, in part order, and the portrait's line last. The three
        // scenario errors are there in every case, so the status is Partial even when the portrait
        // is written.
        Texts errors = {"ACTS0.Q9 missing", "ACTS1.Q9: " + parse_error.error().text(),
                        "ACTS2.Q9 scene 0: " + scene_error.error().text()};
        if (!c.portrait_error.empty()) errors.push_back(c.portrait_error);
        EXPECT_EQ(out->report.errors, errors);
        EXPECT_EQ(out->report.status, ImportStatus::Partial);
        EXPECT_EQ(out->report.summary, "2 officers: 0 changed to the original's values, 1 added");
        EXPECT_EQ(out->added, (AddedOfficers{{7, "orig_p7"}}));
        // An added officer gets a change record even when nothing was adjusted, here with an empty
        // list of lines.
        EXPECT_EQ(out->changes, (std::vector<OfficerChange>{{"orig_p7", 7, true, {}}}));
        EXPECT_TRUE(sink.wrote("officers.toml"));
        EXPECT_EQ(sink.wrote("gfx/portraits/orig_p7.png"), c.portrait_error.empty());
        // The portrait counts as an output beside officers.toml, giving 2 with it and 1 without.
        EXPECT_EQ(out->report.outputs, c.portrait_error.empty() ? 2u : 1u);
    }
}

// Unlike a missing or malformed file, one over the size limit fails the whole call, whether it is
// the roster, a scenario part or the portraits, and no officers file is written.
TEST(ConvertOfficers, AFileTooLargeToReadEndsTheConversion) {
    for (std::string_view name : {"ROSTR.Q9", "ACTS2.Q9", "VISAGE.Q9"}) {
        SCOPED_TRACE(name);
        testing::InstallBuilder builder;
        builder.file("ROSTR.Q9", joiner_roster());
        // Puts person 7 into the army, so there is a joiner whose portrait is wanted when VISAGE
        // is the oversized file.
        builder.file("ACTS0.Q9", acts_with({testing::op("set_country", {7, 0})}));
        // One byte over the limit is the smallest size that must be refused. For ROSTR this takes
        // the place of the valid roster written above.
        const auto big = builder.sparse_file(name, install::file_size_limit + 1);
        OutputSink sink = OutputSink::memory();
        auto out = convert(builder, small_chain(), sink);
        ASSERT_FALSE(out);
        // The error has to be the unreadable-install kind and carry the path of the oversized
        // file, not just be some failure.
        const auto* unreadable = std::get_if<ImportError::InstallUnreadable>(&out.error().value);
        ASSERT_NE(unreadable, nullptr) << out.error().text();
        EXPECT_EQ(unreadable->error.path, big);
        EXPECT_FALSE(sink.wrote("officers.toml"));
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
