// The portraits and officers steps over the repository's base pack and an install made here: a roster
// that names two of the base pack's officers and a person who joins in the scenario, their portraits,
// and the five scenario archives. The converted officers file loads over the base pack and checks clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base_pack_fixture.hpp"
#include "kestrel/import/convert/officers.hpp"
#include "kestrel/import/convert/portraits.hpp"
#include "kestrel/import/pack/pack_toml.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "kestrel/import/text/legacy.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/pack/officer.hpp"
#include "support/install_builder.hpp"
#include "support/over_base_pack.hpp"
#include "support/roster_builder.hpp"
#include "support/scene_assembler.hpp"
#include "support/table6_writer.hpp"
#include "support/visage_check.hpp"

namespace kestrel::import::convert {

using pack::build_class_lookup;
using pack::ImportReport;
using pack::ImportStatus;
using pack::manifest_text;
using pack::OriginalPackManifest;
using pack::OutputSink;
using pack::PackTomlInput;
using pack::PortraitRecord;
using pack::UnmatchedOfficer;

namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;
using kestrel::pack::OfficerDef;
using Texts = std::vector<std::string>;

constexpr std::uint16_t elva_record = 10, darien_record = 20, joiner_record = 30, nameless_record = 31;

struct Edition {
    bool big5;
    EditionId id;
    std::string elva, darien, joiner;  // the names the roster writes

    [[nodiscard]] install::Bytes encode(std::string_view text) const {
        return big5 ? *text::encode_big5(text) : *text::encode_euc_kr(text);
    }
};

const Edition korean{false, EditionId::tinderbox, "엘바", "다리엔", "새얼굴"};
const Edition chinese{true, EditionId::saltmarsh, "艾娃", "達蓮", "新顏"};

// The base pack as the converter gets it; in the Chinese edition elva and darien carry the hanja that
// the roster writes.
load::BaseGameData base_chain(const Edition& e) {
    load::BaseGameData chain = load::assemble_game_data(*load::base_pack(), "base", 255);
    if (e.big5) {
        auto set_hanja = [&](std::string_view id, const std::string& hanja) {
            std::ranges::find(chain.officers, id, &OfficerDef::id)->hanja = hanja;
            std::ranges::find(chain.officer_summaries, id, &load::OfficerSummary::id)->hanja = hanja;
        };
        set_hanja("elva", e.elva);
        set_hanja("darien", e.darien);
    }
    return chain;
}

struct SyntheticInstall {
    testing::InstallBuilder builder;
    std::vector<testing::VisagePicture> pictures;
    install::Bytes roster;

    explicit SyntheticInstall(const Edition& e) {
        testing::RosterBuilder r;
        auto officer = [&](std::uint16_t index, std::string_view name, std::uint8_t class_code,
                           std::uint8_t level, std::uint16_t portrait,
                           std::array<std::uint8_t, 3> lead_str_int, std::vector<std::uint8_t> items) {
            auto& o = r.officers[index];
            o.name = e.encode(name);
            o.class_ = class_code;
            o.level = level;
            o.portrait = portrait;
            o.abilities = {0, lead_str_int[0], lead_str_int[1], lead_str_int[2]};
            std::ranges::copy(items, o.slots.begin());
        };
        officer(elva_record, e.elva, 6, 60, 0, {70, 65, 55}, {0, 1});
        officer(darien_record, e.darien, 14, 2, 1, {30, 40, 50}, {});
        officer(joiner_record, e.joiner, 3, 4, 2, {61, 62, 63}, {2});
        r.items[0].name = *text::encode_euc_kr("철검");
        r.items[1].name = *text::encode_euc_kr("철벽진 병법");
        r.items[2].name = *text::encode_euc_kr("행운의 부적");
        roster = r.bytes();
        builder.file("ROSTR.Q9", roster);

        for (std::uint8_t seed = 0; seed < 3; ++seed)
            pictures.push_back(testing::visage_picture(seed));
        builder.file("VISAGE.Q9",
                     testing::write_table6({pictures[0].entry, pictures[1].entry, pictures[2].entry}));

        using testing::op;
        // elva is a chain officer and joins without a note; the joiner joins in two parts.
        const std::vector<std::vector<scenario::ScenarioCommand>> scripts = {
            {op("set_country", {joiner_record, 0}), op("set_allegiance", {elva_record, 0})},
            {op("set_country", {nameless_record, 0}), op("set_country", {40, 3})},
            {op("set_allegiance", {joiner_record, 0})},
            {op("add_levels", {joiner_record, 2})},
            {op("set_allegiance", {41, 1})},
        };
        for (std::uint32_t part = 0; part < scripts.size(); ++part) {
            const std::vector<testing::BlockSpec> blocks = {{{{.script = scripts[part]}}}};
            const std::vector<testing::SceneBytes> scenes = {testing::assemble_scene(blocks),
                                                             testing::assemble_scene(blocks)};
            builder.file(scenario::acts_file_name(part), testing::write_scenario_part(scenes, {}).acts);
        }
    }

    [[nodiscard]] install::InstallFolder folder() const {
        return *install::InstallFolder::open(builder.root());
    }
};

class OfficersOverTheBasePack : public ::testing::TestWithParam<Edition> {
  protected:
    void SetUp() override { ASSERT_TRUE(load::base_pack()) << load::base_pack().error(); }
};

TEST_P(OfficersOverTheBasePack, TheRostersOfficersAndTheJoinerComeThrough) {
    const Edition& e = GetParam();
    const SyntheticInstall install(e);
    const load::BaseGameData chain = base_chain(e);
    const std::uint8_t dos = e.big5 ? 1 : 0;
    OutputSink sink = OutputSink::memory();

    auto portraits = convert_portraits(install.folder(), dos, e.id, testing::test_palette(), chain, sink, {});
    ASSERT_TRUE(portraits) << portraits.error().text();
    EXPECT_EQ(portraits->report.status, ImportStatus::Extracted);
    EXPECT_EQ(portraits->portraits,
              (std::vector<PortraitRecord>{{"darien", darien_record, 1}, {"elva", elva_record, 0}}));
    EXPECT_EQ(portraits->unmatched.size(), chain.officer_summaries.size() - 2);
    for (const UnmatchedOfficer& u : portraits->unmatched)
        EXPECT_EQ(u.reason, "no ROSTR officer of that name") << u.officer;
    testing::expect_visage_png(sink.files().at("gfx/portraits/elva.png"), install.pictures[0]);
    testing::expect_visage_png(sink.files().at("gfx/portraits/darien.png"), install.pictures[1]);

    auto officers = convert_officers(install.folder(), dos, e.id, testing::test_palette(), chain, sink, {});
    ASSERT_TRUE(officers) << officers.error().text();
    const ImportReport& r = officers->report;
    EXPECT_EQ(r.errors, Texts{});
    EXPECT_EQ(r.status, ImportStatus::Extracted);
    EXPECT_EQ(r.notes, Texts{"person 31 joins 에이런 바르덴's army but has no ROSTR name; not added"});
    const std::size_t chain_size = chain.officers.size();
    EXPECT_EQ(r.summary,
              fmt::format("{} officers: 2 changed to the original's values, 1 added", chain_size + 1));
    EXPECT_EQ(officers->added, (AddedOfficers{{joiner_record, "orig_p30"}}));
    Texts sources;
    for (const auto& s : r.sources)
        sources.push_back(s.file);
    EXPECT_EQ(sources,
              (Texts{"ROSTR.Q9", "ACTS0.Q9", "ACTS1.Q9", "ACTS2.Q9", "ACTS3.Q9", "ACTS4.Q9", "VISAGE.Q9"}));
    EXPECT_EQ(r.outputs, 2u);
    testing::expect_visage_png(sink.files().at("gfx/portraits/orig_p30.png"), install.pictures[2]);

    // The file holds the merged list behind its header.
    const auto& bytes = sink.files().at("officers.toml");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.starts_with(
        "# Officers of the original mode: the pack chain's with the stats read from the player's\n"
        "# ROSTR.Q9 (docs/reverse-engineering/FORMATS.md §14), and the persons who join 에이런 바르덴's\n"
        "# army in the converted chapters, written by `kestrel-tools original pack` (do not edit; run\n"
        "# the importer again).\n\n"))
        << text.substr(0, 400);
    auto file = kestrel::pack::OfficersFile::from_toml_str("officers.toml", text);
    ASSERT_TRUE(file) << file.error().message;
    const auto roster = rostr::Roster::parse(install.roster, e.big5);
    ASSERT_TRUE(roster);
    const auto lookup = build_class_lookup(*roster, chain, e.id);
    ItemSlots slots;
    for (const auto& item : chain.items)
        slots.emplace(item.id, item.kind);
    const MergedOfficers merged =
        merge_roster_officers(roster->officers, chain.officers, e.id, lookup, slots,
                              {joiner_record, nameless_record}, chain.rules.level_cap);
    EXPECT_EQ(file->officer, merged.officers);
    EXPECT_EQ(officers->changes, merged.changes);

    const OfficerDef& elva = *std::ranges::find(file->officer, "elva", &OfficerDef::id);
    EXPECT_EQ(elva.class_, "light_cavalry");
    EXPECT_EQ(elva.level, 50u);  // the base pack's level cap
    EXPECT_EQ((std::array{elva.str, elva.int_, elva.lead}), (std::array{65, 55, 70}));
    const OfficerDef& joiner = file->officer.back();
    EXPECT_EQ(joiner.id, "orig_p30");
    EXPECT_EQ(joiner.name, e.joiner);
    EXPECT_EQ(joiner.hanja, e.big5 ? e.joiner : "");
    EXPECT_EQ(joiner.class_, "archer");
    EXPECT_EQ(joiner.level, 4u);
    EXPECT_EQ(joiner.portrait, std::nullopt);
    if (!e.big5) {
        // Items are matched by name in this edition.
        EXPECT_EQ(elva.equip, (kestrel::pack::Equipment{"iron_sword", "chain_mail", {}}));
        EXPECT_EQ(joiner.equip, (kestrel::pack::Equipment{{}, {}, "lucky_charm"}));
    }

    // The manifest records who got which portrait, who kept the base one, and the joiner added.
    OriginalPackManifest record;
    record.portraits = portraits->portraits;
    record.unmatched_officers = portraits->unmatched;
    record.officers = officers->changes;
    auto json = manifest_text(record);
    ASSERT_TRUE(json) << json.error().text();
    EXPECT_NE(json->find("      \"officer\": \"elva\",\n      \"rostr\": 10,\n      \"portrait\": 0\n"),
              std::string::npos);
    EXPECT_NE(json->find("      \"officer\": \"orig_p30\",\n      \"rostr\": 30,\n      \"added\": true"),
              std::string::npos);
    EXPECT_NE(
        json->find("      \"officer\": \"eiren\",\n      \"reason\": \"no ROSTR officer of that name\"\n"),
        std::string::npos);

    // Laid over the base pack, the converted officers load and check clean.
    PackTomlInput manifest;
    manifest.edition = e.id;
    manifest.officers = true;
    auto loaded = testing::load_over_base_pack(sink.files(), manifest);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(testing::check_errors(*loaded), std::vector<check::Diagnostic>{});
    EXPECT_EQ(loaded->officers.at("orig_p30").class_, "archer");
}

INSTANTIATE_TEST_SUITE_P(Editions, OfficersOverTheBasePack, ::testing::Values(korean, chinese),
                         [](const auto& info) { return info.param.big5 ? "Big5" : "EucKr"; });

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
