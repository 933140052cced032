// The whole conversion over installs built here from the test writers of every file format: the driver's
// order, progress and manifest, the links between the parts, and the errors that end it; the converted
// pack loaded over the repository's base pack, checked, and its first battle played.

#include "kestrel/import/convert/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base_pack_fixture.hpp"
#include "battle_play.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/stop.hpp"
#include "kestrel/import/convert/music.hpp"
#include "kestrel/import/scenario/load.hpp"
#include "support/install_builder.hpp"
#include "support/original_install.hpp"
#include "support/over_base_pack.hpp"

namespace kestrel::import::convert {

using pack::ImportError;
using pack::ImportReport;
using pack::ImportStatus;
using pack::manifest_text;
using pack::OriginalPackManifest;
using pack::OutputFiles;

namespace {
namespace KESTREL_UNITY_ID {

using edition::EditionId;

const std::vector<unsigned> kEveryStep = {1, 2, 3, 4, 5, 6};
const std::vector<std::string> kParts = {"battles", "maps",  "music", "officers", "portraits",
                                         "rules",   "tiles", "ui",    "units"};

load::BaseGameData base_chain(bool music = true, bool art = true) {
    load::BaseGameData chain = load::assemble_game_data(*load::base_pack(), "base", 255);
    chain.music_flag = music;
    chain.art_flag = art;
    return chain;
}

struct Conversion {
    std::vector<unsigned> progress;
    std::expected<ConvertedInstall, ImportError> out;
};

Conversion convert(const std::filesystem::path& root, const load::BaseGameData& chain) {
    Conversion run;
    run.out = convert_install_in_memory(root, chain, [&](unsigned step) { run.progress.push_back(step); });
    return run;
}

std::vector<std::string> keys_of(const OriginalPackManifest& manifest) {
    std::vector<std::string> keys;
    for (const auto& [key, report] : manifest.assets)
        keys.push_back(key);
    return keys;
}

std::vector<std::string> source_names(const ImportReport& report) {
    std::vector<std::string> names;
    for (const auto& s : report.sources)
        names.push_back(s.file);
    return names;
}

bool has_prefix(const OutputFiles& files, std::string_view prefix) {
    return std::ranges::any_of(files, [&](const auto& f) { return f.first.starts_with(prefix); });
}

// The first battle the campaign reaches from its current node, stepping past dramas, camps and branches;
// empty when it ends first.
std::string first_battle(const load::LoadedPack& pack, campaign::CampaignState& campaign) {
    if (!campaign.enter_node(pack, campaign.node)) return {};
    for (int step = 0; step < 1000; ++step) {
        const auto stop = campaign::next_stop(pack, campaign);
        if (!stop || std::holds_alternative<campaign::Stop::Ending>(stop->value)) return {};
        if (const auto* battle = std::get_if<campaign::Stop::Battle>(&stop->value)) return battle->battle;
        if (!campaign.advance_node(pack)) return {};
    }
    return {};
}

class ConvertInstall : public load::BasePack {};

// Both editions converted with the music and the remake art: every part extracted, the manifest's list
// of files the sink's, and the pack over the base pack loads, checks clean and its first battle plays
// to an outcome within its turn limit.
TEST_F(ConvertInstall, EveryPartOfBothEditionsIsExtractedAndThePackPlays) {
    struct Case {
        const char* name;
        bool big5;
        std::uint8_t choice;
        EditionId edition;
        bool forced;
    };
    const Case cases[] = {
        {"tinderbox", false, 255, EditionId::tinderbox, false},
        {"saltmarsh", true, 255, EditionId::saltmarsh, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load::BaseGameData chain = base_chain();
        chain.edition_choice = c.choice;
        if (c.big5) testing::give_roster_hanja(chain);
        testing::InstallBuilder dir;
        testing::write_install(dir, testing::original_install_files(chain, {.big5 = c.big5}));
        const Conversion run = convert(dir.root(), chain);
        ASSERT_TRUE(run.out) << run.out.error().text();
        EXPECT_EQ(run.progress, kEveryStep);
        const OriginalPackManifest& manifest = run.out->manifest;
        EXPECT_EQ(manifest.edition.id, c.edition);
        EXPECT_EQ(manifest.edition.forced, c.forced);
        EXPECT_EQ(manifest.extends, "base");
        ASSERT_EQ(keys_of(manifest), kParts);
        for (const auto& [key, report] : manifest.assets) {
            SCOPED_TRACE(key);
            EXPECT_EQ(report.status, ImportStatus::Extracted) << report.summary;
            EXPECT_EQ(report.errors, std::vector<std::string>{});
            EXPECT_GT(report.outputs, 0U);
        }
        // PRIME.EXE is the one source read before the parts; music starts with none.
        EXPECT_EQ(source_names(manifest.assets.at("music")),
                  (std::vector<std::string>{"OVTUNE.Q9", "FINTUNE.Q9", "TUNES.Q9"}));
        EXPECT_EQ(source_names(manifest.assets.at("ui")),
                  (std::vector<std::string>{"PRIME.EXE", "GRPAK.Q9"}));

        EXPECT_TRUE(std::ranges::is_sorted(manifest.files));
        EXPECT_NE(std::ranges::find(manifest.files, "pack.toml"), manifest.files.end());
        EXPECT_EQ(std::ranges::find(manifest.files, "original-pack.json"), manifest.files.end());
        std::set<std::string> written(manifest.files.begin(), manifest.files.end());
        written.insert("original-pack.json");
        std::set<std::string> held;
        for (const auto& [path, bytes] : run.out->files)
            held.insert(path);
        EXPECT_EQ(held, written);
        EXPECT_TRUE(run.out->files.contains("bgm/title.wav"));
        EXPECT_TRUE(run.out->files.contains("gfx/remake/maps/fld_00.png"));
        // The duel view's pictures, and the pictures of the castle cell the first battles change, in both
        // art styles.
        EXPECT_TRUE(run.out->files.contains("gfx/duel/left.png"));
        EXPECT_TRUE(has_prefix(run.out->files, "gfx/duel/terrain_"));
        for (const char* cell : {"gfx/maps/fld_00_15_0_0.png", "gfx/maps/fld_01_15_0_0.png",
                                 "gfx/remake/maps/fld_00_15_0_0.png"})
            EXPECT_TRUE(run.out->files.contains(cell)) << cell;
        // The songs are heard: a rendered song is not silence.
        const install::Bytes& song = run.out->files.at("bgm/title.wav");
        ASSERT_GT(song.size(), 44U);
        const std::size_t data_end = std::min<std::size_t>(
            song.size(), 44 + (song[40] | song[41] << 8 | song[42] << 16 | song[43] << 24));
        std::int32_t peak = 0;
        for (std::size_t i = 44; i + 1 < data_end; i += 2)
            peak =
                std::max<std::int32_t>(peak, std::abs(static_cast<std::int16_t>(song[i] | song[i + 1] << 8)));
        EXPECT_GT(peak, 1000) << "bgm/title.wav is silent";
        const auto json = manifest_text(manifest);
        ASSERT_TRUE(json);
        const install::Bytes& stored = run.out->files.at("original-pack.json");
        EXPECT_EQ(std::string(stored.begin(), stored.end()), *json);

        const auto pack = testing::load_converted_pack(run.out->files);
        ASSERT_TRUE(pack) << pack.error();
        EXPECT_EQ(check::check_pack(*pack), std::vector<check::Diagnostic>{});

        // The battle a new game reaches first, through the converted campaign's own nodes.
        campaign::CampaignState campaign = campaign::CampaignState::new_game(*pack);
        const std::string first = first_battle(*pack, campaign);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(std::ranges::any_of(manifest.battles, [&](const auto& b) { return b.id == first; }))
            << first << " is a converted battle";
        auto state = battle::setup_battle(*pack, first, campaign, 1);
        ASSERT_TRUE(state) << state.error().text();
        const std::uint32_t limit = state->turn_limit;
        kestrel::testing::Fight fight{battle::Session(std::move(*state)), campaign, first};
        kestrel::testing::begin_fight(*pack, fight);
        kestrel::testing::play_to_the_end(*pack, fight);
        EXPECT_FALSE(fight.stalled);
        ASSERT_TRUE(fight.session.state().outcome);
        EXPECT_LE(fight.session.state().turn, limit);
    }
}

// Without the music flag (the game's conversion) the songs are left to the game; without the remake art
// no remake map picture is drawn. The other parts do not change.
TEST_F(ConvertInstall, TheMusicAndArtFlagsGateOnlyTheirOwnFiles) {
    testing::InstallBuilder dir;
    testing::write_install(dir, testing::original_install_files(base_chain(), {.maps = 16}));
    const Conversion both = convert(dir.root(), base_chain(true, true));
    const Conversion game = convert(dir.root(), base_chain(false, false));
    ASSERT_TRUE(both.out) << both.out.error().text();
    ASSERT_TRUE(game.out) << game.out.error().text();
    EXPECT_EQ(game.progress, kEveryStep);
    const ImportReport& music = game.out->manifest.assets.at("music");
    EXPECT_EQ(music.status, ImportStatus::Unsupported);
    EXPECT_EQ(music.summary, kMusicNotRendered);
    EXPECT_TRUE(music.sources.empty());
    EXPECT_FALSE(music.requested);
    EXPECT_FALSE(has_prefix(game.out->files, "bgm/"));
    EXPECT_FALSE(has_prefix(game.out->files, "gfx/remake/maps/"));
    EXPECT_TRUE(has_prefix(both.out->files, "bgm/"));
    EXPECT_TRUE(has_prefix(both.out->files, "gfx/remake/maps/"));
    for (const auto& [path, bytes] : game.out->files) {
        if (path == "original-pack.json") continue;
        SCOPED_TRACE(path);
        const auto same = both.out->files.find(path);
        ASSERT_NE(same, both.out->files.end());
        EXPECT_TRUE(same->second == bytes);
    }
    // The remake pictures are counted with the maps they are drawn for.
    EXPECT_EQ(both.out->manifest.assets.at("maps").outputs,
              game.out->manifest.assets.at("maps").outputs + 16);

    // With the flag and no music file the part has nothing to render.
    testing::InstallBuilder quiet;
    testing::write_install(quiet,
                           testing::original_install_files(base_chain(), {.maps = 16, .music = false}));
    const Conversion silent = convert(quiet.root(), base_chain(true, false));
    ASSERT_TRUE(silent.out) << silent.out.error().text();
    EXPECT_EQ(silent.out->manifest.assets.at("music").status, ImportStatus::MissingSource);
    EXPECT_EQ(silent.out->manifest.assets.at("music").summary, "no music files");
}

// A missing install file is never an error of the conversion: only the parts that read it fail, every
// part still runs and the progress runs through.
TEST_F(ConvertInstall, AnyInstallFileRemovedCostsOnlyThePartsThatReadIt) {
    const load::BaseGameData chain = base_chain(false, false);
    const testing::InstallFiles files = testing::original_install_files(chain, {.maps = 16, .music = false});
    struct Case {
        std::string file;
        std::vector<std::string> hit;  // the parts that are no longer extracted
    };
    const std::vector<Case> cases = {
        {"PRIME.EXE", {"battles", "maps", "portraits", "rules", "tiles", "ui", "units"}},
        {"ROSTR.Q9", {"battles", "officers", "portraits", "rules"}},
        {"VISAGE.Q9", {"portraits"}},
        {"FLDMAP.Q9", {"battles", "maps", "tiles", "units"}},
        {"FLDCHP.Q9", {"battles", "maps", "tiles", "units"}},
        {"FLDCHR.Q9", {"units"}},
        {"GRPAK.Q9", {"ui"}},
        // The duel view's pictures go with them; the battles still convert.
        {"ICNCHR.Q9", {"battles"}},
        {"BTLMAP.Q9", {"battles"}},
        {"BTLCHP.Q9", {"battles"}},
        // The officers part looks for who joins in the scenes too.
        {scenario::acts_file_name(0), {"battles", "officers"}},
        {scenario::acts_file_name(1), {"battles", "officers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(files.contains(c.file));
        testing::InstallBuilder dir;
        testing::write_install(dir, files, c.file);
        const Conversion run = convert(dir.root(), chain);
        ASSERT_TRUE(run.out) << run.out.error().text();
        EXPECT_EQ(run.progress, kEveryStep);
        ASSERT_EQ(keys_of(run.out->manifest), kParts);
        std::vector<std::string> hit;
        for (const auto& [key, report] : run.out->manifest.assets)
            if (report.status != ImportStatus::Extracted && key != "music") hit.push_back(key);
        EXPECT_EQ(hit, c.hit);
        EXPECT_TRUE(run.out->files.contains("pack.toml"));
        if (c.file == "PRIME.EXE") {
            EXPECT_EQ(run.out->manifest.assets.at("portraits").summary, "no palette");
            EXPECT_EQ(run.out->manifest.assets.at("ui").summary, "PRIME.EXE palette not found");
            EXPECT_TRUE(run.out->manifest.assets.at("ui").sources.empty() ||
                        run.out->manifest.assets.at("ui").sources.front().file != "PRIME.EXE");
        }
    }
}

// What ends a conversion before or during its parts, and how far the progress got.
TEST_F(ConvertInstall, StopsOnTheEditionExtendsAndUnreadableFiles) {
    const load::BaseGameData chain = base_chain(false, false);
    const testing::InstallFiles files = testing::original_install_files(chain, {.maps = 2, .music = false});
    struct Case {
        const char* name;
        std::function<void(testing::InstallBuilder&, load::BaseGameData&)> change;
        std::string text;  // the start of the error's text, or, after "... ", a part of it
        std::vector<unsigned> progress;
    };
    const std::vector<Case> cases = {
        {"no edition marker",
         [](testing::InstallBuilder& d, load::BaseGameData&) {
             (void)std::filesystem::remove(d.root() / "VOL1.Q9I");
         },
         "no files of the original game were found in this folder",
         {}},
        {"a chosen PC-98 edition",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.edition_choice = 3; },
         "--edition copperline is not extractable (use tinderbox or saltmarsh)",
         {}},
        {"a chosen marbleglass edition",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.edition_choice = 0; },
         "--edition marbleglass is not extractable (use tinderbox or saltmarsh)",
         {}},
        {"no extends",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.extends = ""; },
         "pack.toml: ",
         {}},
        {"an absolute extends",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.extends = "/data/base"; },
         "pack.toml: ",
         {}},
        {"a backslash",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.extends = "..\\base"; },
         "pack.toml: ",
         {}},
        {"a drive",
         [](testing::InstallBuilder&, load::BaseGameData& c) { c.extends = "C:base"; },
         "pack.toml: ",
         {}},
        {"PRIME.EXE over the read limit",
         [](testing::InstallBuilder& d, load::BaseGameData&) {
             d.sparse_file("PRIME.EXE", install::file_size_limit + 1);
         },
         "... PRIME.EXE: 67108865 bytes is larger than the 67108864-byte limit",
         {}},
        {"ROSTR.Q9 over the read limit",
         [](testing::InstallBuilder& d, load::BaseGameData&) {
             d.sparse_file("ROSTR.Q9", install::file_size_limit + 1);
         },
         "... ROSTR.Q9: 67108865 bytes is larger than the 67108864-byte limit",
         {1}},
        {"a scenario file over the read limit",
         [](testing::InstallBuilder& d, load::BaseGameData&) {
             d.sparse_file(scenario::plot_file_name(2), install::file_size_limit + 1);
         },
         "... " + scenario::plot_file_name(2) + ": 67108865 bytes",
         {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load::BaseGameData changed = chain;
        testing::InstallBuilder dir;
        testing::write_install(dir, files);
        c.change(dir, changed);
        const Conversion run = convert(dir.root(), changed);
        ASSERT_FALSE(run.out);
        const std::string text = run.out.error().text();
        if (c.text.starts_with("... ")) {
            EXPECT_NE(text.find(c.text.substr(4)), std::string::npos) << text;
        } else {
            EXPECT_TRUE(text.starts_with(c.text)) << text;
        }
        EXPECT_EQ(run.progress, c.progress);
    }

    const Conversion gone = convert("/nonexistent/install", chain);
    ASSERT_FALSE(gone.out);
    EXPECT_EQ(gone.out.error().text(), "/nonexistent/install: No such file or directory");
}

// Edition choice 2 on a Korean install: converted as saltmarsh, and the manifest says it was chosen.
TEST_F(ConvertInstall, AChosenEditionReplacesTheIdentifiedOne) {
    load::BaseGameData chain = base_chain(false, false);
    chain.edition_choice = 2;
    testing::InstallBuilder dir;
    testing::write_install(dir, testing::original_install_files(chain, {.maps = 2, .music = false}));
    const Conversion run = convert(dir.root(), chain);
    ASSERT_TRUE(run.out) << run.out.error().text();
    const edition::EditionIdentification& edition = run.out->manifest.edition;
    EXPECT_EQ(edition.id, EditionId::saltmarsh);
    EXPECT_TRUE(edition.forced);
    ASSERT_FALSE(edition.evidence.empty());
    EXPECT_EQ(edition.evidence.front(),
              "chosen with --edition; identification said `tinderbox` (high confidence)");
}

// Install files cut short or with bits flipped, one file at a time: the conversion ends with a pack or an
// error, and a pack always comes after every step.
TEST_F(ConvertInstall, DamagedInstallFilesNeverBreakIt) {
    const load::BaseGameData chain = base_chain(false, false);
    const testing::InstallFiles files = testing::original_install_files(chain, {.maps = 2, .music = false});
    testing::InstallBuilder dir;
    testing::write_install(dir, files);
    std::mt19937 rng(68);
    int converted = 0;
    for (int round = 0; round < 240; ++round) {
        auto file = files.begin();
        std::advance(file, static_cast<std::ptrdiff_t>(rng() % files.size()));
        std::vector<std::uint8_t> bytes = file->second;
        if (round % 2 == 0) {
            bytes.resize(rng() % (bytes.size() + 1));
        } else {
            for (int k = 0; k < 4 && !bytes.empty(); ++k)
                bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1U << (rng() % 8));
        }
        SCOPED_TRACE(fmt::format("round {}: {} ({} bytes)", round, file->first, bytes.size()));
        dir.file(file->first, bytes);
        const Conversion run = convert(dir.root(), chain);
        if (run.out) {
            ++converted;
            EXPECT_EQ(run.progress, kEveryStep);
            EXPECT_TRUE(run.out->files.contains("pack.toml"));
        }
        dir.file(file->first, file->second);
    }
    EXPECT_GT(converted, 0);
}

// A scenario part whose message file is missing or unreadable loses its texts: the battles part says so
// with an error, so the report no longer calls it extracted.
TEST_F(ConvertInstall, AMissingOrBrokenMessageFileIsAnErrorOfTheBattlesPart) {
    const load::BaseGameData chain = base_chain(false, false);
    const testing::InstallFiles files = testing::original_install_files(chain, {.music = false});
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> plot;  // none: left out
        std::string error;                              // the start of the battles part's error
    };
    const Case cases[] = {
        {"missing", std::nullopt, "PLOT1.Q9 missing"},
        {"broken", std::vector<std::uint8_t>{1, 2, 3}, "PLOT1.Q9: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::InstallBuilder dir;
        testing::write_install(dir, files, "PLOT1.Q9");
        if (c.plot) dir.file("PLOT1.Q9", *c.plot);
        const Conversion run = convert(dir.root(), chain);
        ASSERT_TRUE(run.out) << run.out.error().text();
        const ImportReport& battles = run.out->manifest.assets.at("battles");
        EXPECT_EQ(battles.status, ImportStatus::Partial) << "its battles are still written";
        ASSERT_FALSE(battles.errors.empty());
        EXPECT_TRUE(std::ranges::any_of(battles.errors, [&](const std::string& e) {
            return e.starts_with(c.error);
        })) << fmt::format("{}", fmt::join(battles.errors, "\n"));
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::convert
