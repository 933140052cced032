/*
 * Exercises the original-mode service from probing a folder to playing on its converted data. A
 * folder is first identified and described to the player, then converted on a worker into an
 * in-memory pack or written to disk as a pack or overlay folder. The loading tests mount such a
 * pack over the base pack and step the app until the title is asked for. Most of them share one
 * base pack, loaded once, and build a synthetic install from it, so the install always matches the
 * data it is converted against. Fake file loaders are filled from real folders, which makes the
 * path prefixes part of what is tested.
 */
#include "kestrel/game/original/service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/screens/loading.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/import/convert/folder.hpp"
#include "kestrel/import/pack/check.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/platform/log.hpp"
#include "support/first_battle.hpp"
#include "support/headless.hpp"
#include "support/original_install.hpp"
#include "support/test_app.hpp"
#include "temp_env.hpp"

namespace kestrel::game::original {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using import::edition::EditionId;
using import::edition::EditionIdentification;

// Sets only the id and leaves the other fields at their defaults, which is enough for the message
// tests.
EditionIdentification edition(EditionId id) {
    EditionIdentification found;
    found.id = id;
    return found;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps the bytes exact; text mode on Windows would turn each 0x0A into two bytes.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(OriginalCheckMessage, EveryOutcomeAndEdition) {
    struct Case {
        ProbeResult result;
        std::string text;
    };
    // An unsupported result has two wordings: the unknown edition reads as no original files
    // found, while a recognised one is named and called not supported yet.
    const Case cases[] = {
        {{ProbeResult::Supported{edition(EditionId::tinderbox)}},
         "한국어 DOS/V판 — 원작 모드로 플레이할 수 있습니다"},
        {{ProbeResult::Supported{edition(EditionId::saltmarsh)}},
         "중국어(번체) DOS판 — 원작 모드로 플레이할 수 있습니다"},
        {{ProbeResult::Unsupported{edition(EditionId::unknown)}}, "이 폴더에서 원작 파일을 찾지 못했습니다"},
        {{ProbeResult::Unsupported{edition(EditionId::marbleglass)}},
         "marbleglass판 — 아직 원작 모드를 지원하지 않는 판본입니다"},
        {{ProbeResult::Unsupported{edition(EditionId::copperline)}},
         "PC-98 디스크 이미지 — 아직 원작 모드를 지원하지 않는 판본입니다"},
        {{ProbeResult::Unreadable{"/x: not a directory"}}, "폴더를 읽을 수 없습니다: /x: not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(original_check_message(c.result), c.text);
    }
    // Asked directly, because the message for an unknown edition does not contain this label.
    EXPECT_EQ(edition_label(EditionId::unknown), "알 수 없는 판본");
}

TEST(ProbeInstallFolder, OpensTheFolderAndIdentifiesItsEdition) {
    testing::TempDir temp;
    const fs::path korean = temp.path() / "korean";
    const fs::path empty = temp.path() / "empty";
    fs::create_directories(korean);
    fs::create_directories(empty);
    auto header = import::edition::encode_legacy_strict(0, import::edition::korean_disk_header);
    ASSERT_TRUE(header);
    // The encoded header alone, with no disk contents after it, is enough for the folder to be
    // identified.
    write_file(korean / "vol1.q9i", *header);
    // A plain file, used at the end as a path that exists but is not a folder.
    write_file(temp.path() / "file", {1});

    const ProbeResult found = probe_install_folder(korean.string());
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Supported>(found.value));
    EXPECT_EQ(std::get<ProbeResult::Supported>(found.value).identification.id, EditionId::tinderbox);

    // An empty folder can be opened, so it counts as unsupported and not as unreadable.
    const ProbeResult nothing = probe_install_folder(empty.string());
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Unsupported>(nothing.value));
    EXPECT_EQ(original_check_message(nothing), "이 폴더에서 원작 파일을 찾지 못했습니다");
    // Even a folder with nothing in it must say what the verdict rests on.
    EXPECT_FALSE(std::get<ProbeResult::Unsupported>(nothing.value).identification.evidence.empty());

    // A missing path reports the system's error text, while a path to a file gets the separate
    // "not a directory" wording below.
    const std::string gone = (temp.path() / "gone").string();
    const ProbeResult missing = probe_install_folder(gone);
    ASSERT_TRUE(std::holds_alternative<ProbeResult::Unreadable>(missing.value));
    EXPECT_EQ(std::get<ProbeResult::Unreadable>(missing.value).text, gone + ": No such file or directory");

    const std::string file = (temp.path() / "file").string();
    EXPECT_EQ(original_check_message(probe_install_folder(file)),
              "폴더를 읽을 수 없습니다: " + file + ": not a directory");
}

// The repository's base pack, loaded from its folder.
const load::LoadedPack& base_pack() {
    // Loaded on the first call and shared by the later ones. If loading throws, the static stays
    // uninitialised and the next call tries again.
    static const load::LoadedPack pack = [] {
        auto loaded = load::load_pack(load::disk_reader(KESTREL_PACK_DIR));
        if (!loaded) throw std::runtime_error(loaded.error().display());
        return std::move(*loaded);
    }();
    return pack;
}

// The whole install that the converter's tests build, for the base pack as the game hands it over.
struct SyntheticInstall {
    // Must stay a member initialised before the constructor body runs, since the install files are
    // generated from it.
    load::BaseGameData base = load::assemble_game_data(base_pack(), "../pack", 255);
    import::testing::InstallBuilder dir;
    SyntheticInstall() { import::testing::write_install(dir, import::testing::original_install_files(base)); }
};

// The result has two layers: an empty optional means that the job did not end in time, while an
// error inside it means that it ended and failed. Callers check the outer one first.
std::optional<ConversionOutcome> finish(OriginalModeJob& job) {
    std::optional<ConversionOutcome> outcome;
    (void)testing::eventually([&] {
        outcome = job.poll_result();
        return outcome.has_value();
    });
    return outcome;
}

// The map's keys are whole file paths, so a folder is present exactly when some key starts with
// its name.
bool has_prefix(const std::map<std::string, store::Bytes>& files, std::string_view prefix) {
    return std::ranges::any_of(files, [&](const auto& f) { return f.first.starts_with(prefix); });
}

TEST(DefaultOriginalMode, ConvertsTheInstallOnItsWorkerWithThePlayersArt) {
    const SyntheticInstall install;
    // One service runs every conversion of this test, so no state from one may leak into the next.
    auto service = default_original_mode_service();
    // Both art styles convert the same install, so a difference between the packs comes from the
    // style.
    for (const store::ArtStyle art : {store::ArtStyle::Remake, store::ArtStyle::Original}) {
        SCOPED_TRACE(static_cast<int>(art));
        OriginalModeJob job =
            service->spawn_original_mode_worker(install.dir.root().string(), {install.base, art});
        const std::optional<ConversionOutcome> outcome = finish(job);
        ASSERT_TRUE(outcome) << "the conversion did not end";
        ASSERT_TRUE(*outcome) << outcome->error();
        // The last progress stays readable after the outcome has been taken.
        EXPECT_EQ(job.progress(), 6U);
        const ConvertedPack& pack = **outcome;
        EXPECT_TRUE(pack.files.contains("pack.toml"));
        EXPECT_TRUE(pack.files.contains("original-pack.json"));
        // Remake maps must be there for the remake style and absent for the original one, so the
        // comparison checks both directions.
        EXPECT_EQ(has_prefix(pack.files, "gfx/remake/maps/"), art == store::ArtStyle::Remake);
        EXPECT_FALSE(has_prefix(pack.files, "bgm/")) << "the game renders the music itself";
        ASSERT_EQ(pack.report.size(), 9U);
        // The report marks music as unsupported although the conversion succeeds, in line with the
        // missing music files above.
        EXPECT_EQ(pack.report.at("music").status, import::pack::ImportStatus::Unsupported);
        EXPECT_EQ(pack.report.at("maps").status, import::pack::ImportStatus::Extracted);
    }

    // The folder does not exist, and the job must end with the plain error text, without the
    // prefix that a crash would add.
    OriginalModeJob gone =
        service->spawn_original_mode_worker((install.dir.root() / "gone").string(), {install.base});
    const std::optional<ConversionOutcome> failed = finish(gone);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed,
              std::unexpected((install.dir.root() / "gone").string() + ": No such file or directory"));
}

// Every file under `dir` into the fake file loader, under `prefix` and its path from `dir`.
void add_folder(test::FakeFiles& files, const fs::path& dir, const std::string& prefix) {
    // Folders are skipped, since the loader is given files by their full names.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = *testing::read_file(entry.path());
        // Forward slashes are used on every system. With the prefix "pack/", a file gfx/a.png
        // below the folder becomes "pack/gfx/a.png".
        files.add(prefix + fs::relative(entry.path(), dir).generic_string(),
                  store::Bytes(text.begin(), text.end()));
    }
}

// Starts the loading screen on `t` and steps it to the title, where the flow is asked for it once.
void load_to_title(test::TestApp& t) {
    t.on_loading = [](ScreenContext&, bool gallery) { return std::make_unique<LoadingScreen>(gallery); };
    t.start(std::make_unique<LoadingScreen>(false));
    // A failed assertion here only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. Loading depends on work done in real time, so
    // frames are stepped until the screen changes and not a fixed number of times.
    ASSERT_TRUE(testing::eventually([&] {
        t.step();
        return t.top_name() != "loading";
    })) << "still loading";
    // Twenty steps of 0.05 add up to 1.0, which gives the change of screens time to finish before
    // the top one is checked.
    t.steps(20, 0.05f);
    // On failure the message quotes the last line of the latest error screen, if there was one.
    ASSERT_EQ(t.top_name(), "flow") << (t.error_screens.empty() ? std::string()
                                                                : t.error_screens.back().title + ": " +
                                                                      t.error_screens.back().lines.back());
    // Exactly one event: asking for the title twice would be a failure too.
    ASSERT_EQ(t.flow_events.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
    ASSERT_TRUE(t.app().game());
}

// A player's install beside a per-user folder of its own, with no data folder named in the environment.
class PlayersInstall : public ::testing::Test {
  protected:
    PlayersInstall() {
        // A value set on the machine running the tests could otherwise point the game at another
        // data folder.
        env.unset("VARDENHOLM_DATA");
        env.user_data_at(temp.path());
    }

    testing::TempDir temp;
    testing::ScopedEnv env;
    // Built before the constructor body runs; it takes its own folder from the install builder,
    // apart from the per-user one.
    const SyntheticInstall install;
};

// Original mode as a player meets it: settings that name the install, the base pack beside the game,
// the real service converting on its worker, and the loading screen mounting the pack and reaching the
// title through it.
TEST_F(PlayersInstall, ATestAppConvertsItInMemoryAndReachesTheTitle) {
    test::TestApp t;
    add_folder(t.platform().files, KESTREL_PACK_DIR, "pack/");
    // Both settings must be in place before the loading screen starts, because it decides there
    // whether to convert.
    t.app().settings().original_mode = true;
    t.app().settings().original_dir = install.dir.root().string();
    ASSERT_NO_FATAL_FAILURE(load_to_title(t));
    // The prefix was not set by the test, so this shows that loading switched the game to the
    // converted pack.
    EXPECT_EQ(t.app().data_dirs().pack_prefix, "original/");
    EXPECT_EQ(t.app().memfs().root(), "original");
    EXPECT_TRUE(t.app().game()->battles.contains("p1_sishui"));
    EXPECT_TRUE(
        std::holds_alternative<store::MemFound>(t.app().memfs().lookup("original/gfx/maps/fld_00.png")));
    // The songs are rendered from the install once the pack is mounted, and join it.
    EXPECT_TRUE(testing::eventually([&] {
        // Songs are taken over while frames run, so waiting without stepping would never see one
        // arrive.
        t.step();
        return std::holds_alternative<store::MemFound>(t.app().memfs().lookup("original/bgm/title.wav"));
    }));
    // Goes through the whole log, so an error that did not keep the title from appearing still
    // fails the test.
    for (const platform::LogRecord& r : t.log())
        EXPECT_NE(r.level, platform::LogLevel::Error) << r.text;
}

TEST(DefaultOriginalMode, ChecksAConvertedPackOnDisk) {
    testing::TempDir temp;
    const fs::path data = temp.path() / "data";
    // The folder exists but is empty, which the first check must treat as nothing to report.
    fs::create_directories(data / "original");
    auto service = default_original_mode_service();
    // A folder without a converted pack has nothing to say.
    EXPECT_FALSE(service->find_original_pack_at(data.string(), "original"));

    // The pack format is asked first, so no base pack needs to be there.
    std::ofstream(data / "original" / "original-pack.json")
        << R"({"format": "vardenholm-original-pack", "format_version": 22, "extends": "../base"})";
    // The manifest names format 22 while the converter writes 23, so a problem is returned. The
    // manifest is the only file there, which shows that the version is judged before anything else
    // is needed.
    const std::optional<ConvertedPackProblem> stale =
        service->find_original_pack_at(data.string(), "original");
    ASSERT_TRUE(stale);
    // The problem names the joined path of the two arguments, so the player can be told which
    // folder is meant.
    EXPECT_EQ(stale->dir, (data / "original").string());
    EXPECT_EQ(
        stale->message,
        "written by another version of the converter (pack format 22, this one writes 23): convert it again "
        "(`kestrel-tools original pack <install> --out <folder>` with the `--base` it was written with)");
}

// The base chain as kestrel-tools hands it over: extending the base pack beside the out folder, with
// its fingerprint.
load::BaseGameData tool_chain(const fs::path& base_dir) {
    // The base is named relative to the written pack: from data/original, "../base" leads to
    // data/base.
    load::BaseGameData chain = load::assemble_game_data(base_pack(), "../base", 255);
    auto fingerprint = import::pack::base_pack_fingerprint(base_pack(), load::disk_reader(base_dir));
    // If no fingerprint can be made, the chain keeps its default value and the conversion goes on
    // with that.
    if (fingerprint) chain.base_fingerprint = *fingerprint;
    chain.art_flag = true;
    return chain;
}

// A pack folder written by the command-line conversion beside the base pack: the game's check accepts
// it, and started on it the loading screen mounts it over the base pack and reaches the title.
TEST_F(PlayersInstall, APackFolderConvertedFromItMountsOverTheBasePackToTheTitle) {
    const fs::path data = temp.path() / "data";
    fs::create_directories(data / "base");
    // The base pack is copied because the written pack refers to it by a relative path, so the two
    // must lie side by side.
    fs::copy(KESTREL_PACK_DIR, data / "base", fs::copy_options::recursive);
    const auto manifest = import::convert::convert_install_to_folder(install.dir.root(), data / "original",
                                                                     tool_chain(data / "base"), {});
    ASSERT_TRUE(manifest) << manifest.error().text();
    // An empty answer means no complaint: the pack just written must pass the check that rejects
    // the stale one above.
    EXPECT_FALSE(import::pack::find_original_pack_at(data.string(), "original")) << "current";

    test::TestApp t;
    add_folder(t.platform().files, data / "original", "original/");
    // This is the pack prefix "original/" joined with the chain entry "../base", with the ".."
    // left in the name.
    add_folder(t.platform().files, data / "base", "original/../base/");
    // Set by hand, because this pack is started directly and the original-mode settings are left
    // alone.
    t.app().data_dirs().pack_prefix = "original/";
    ASSERT_NO_FATAL_FAILURE(load_to_title(t));
    EXPECT_EQ(t.app().game()->manifest.id, "original");
    // The empty entry is the pack's own folder and "../base" the one it extends. Index 0 below
    // therefore points at the converted pack.
    EXPECT_EQ(t.app().data_dirs().chain_dirs, (std::vector<std::string>{"", "../base"}));
    EXPECT_EQ(t.app().data_dirs().original_index, 0U);
    EXPECT_TRUE(t.app().game()->battles.contains(test::first_battle_of(*t.app().game())));
    // Checker warnings do not stop loading, so they are looked for by their "pack: " prefix in
    // addition to errors.
    for (const platform::LogRecord& r : t.log()) {
        EXPECT_NE(r.level, platform::LogLevel::Error) << r.text;
        EXPECT_FALSE(r.text.starts_with("pack: ")) << "the checker warns: " << r.text;
    }
}

// An overlay folder written by the command-line extraction: named with --original it is logged as the
// overlay, and a picture it holds is read from it, never from the pack.
TEST(OriginalDataOverlay, TheGameLogsItAndFindsItsPicturesBeforeThePacks) {
    testing::TempDir temp;
    const SyntheticInstall install;
    // Paths relative to the pack folder with forward slashes, the form in which the extraction is
    // told what the base pack holds.
    std::set<std::string, std::less<>> base_files;
    for (const auto& entry : fs::recursive_directory_iterator(KESTREL_PACK_DIR))
        if (entry.is_regular_file())
            base_files.insert(fs::relative(entry.path(), KESTREL_PACK_DIR).generic_string());
    const fs::path overlay = temp.path() / "overlay";
    const auto index = import::convert::extract_install_to_folder(
        install.dir.root(), overlay, tool_chain(KESTREL_PACK_DIR), base_files, {});
    ASSERT_TRUE(index) << index.error().text();
    // Whichever portrait comes first will do; the assertion after it guards the later uses of the
    // iterator.
    const auto portrait = std::ranges::find_if(
        index->files, [](const auto& f) { return f.path.starts_with("gfx/portraits/"); });
    ASSERT_NE(portrait, index->files.end());

    platform::CaptureLog log;
    const store::DataDirs dirs = store::find_data_dirs(std::string("pack"), overlay.string(), log);
    // One line in all, so an extra warning about the folders would fail the test as well.
    ASSERT_EQ(log.records().size(), 1U);
    EXPECT_EQ(log.records()[0].text,
              fmt::format("media: original-data overlay {} (looked up before the pack)", overlay.string()));
    ASSERT_TRUE(dirs.overlay_prefix);

    test::Headless h{{64, 64}};
    // The overlay and the pack are added under different prefixes, so a requested name tells which
    // of them was asked.
    add_folder(h.files, overlay, *dirs.overlay_prefix);
    add_folder(h.files, KESTREL_PACK_DIR, dirs.pack_prefix);
    assets::AssetStore store(dirs, h.platform());
    // "gfx/portraits/x.png" is the texture "portraits/x".
    const std::string key = portrait->path.substr(4, portrait->path.size() - 8);
    // Asking for the texture starts its load and also reports its state, so the same call is
    // repeated each frame until the state is no longer Loading.
    ASSERT_TRUE(testing::eventually([&] {
        h.window.begin_frame();
        store.poll_loads();
        return store.texture(key).state != assets::AssetState::Loading;
    }));
    EXPECT_EQ(store.texture(key).state, assets::AssetState::Ready);
    // A ready texture does not tell where it came from, so the list of requested names is checked:
    // the overlay's path must be in it and the pack's path must not.
    const std::vector<std::string>& asked = h.files.requested();
    EXPECT_NE(std::ranges::find(asked, *dirs.overlay_prefix + portrait->path), asked.end());
    EXPECT_EQ(std::ranges::find(asked, dirs.pack_prefix + portrait->path), asked.end());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::original
