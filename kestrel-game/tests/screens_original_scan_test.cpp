/*
 * Tests how folders are recognised as original installs, listed, probed and resolved from typed
 * text, and how that work runs as a background scan. Installs are faked in temporary directories
 * with one-byte files, and a fake probe names the edition from a file called after its id. The
 * listing and path tests call the functions directly on the test thread. The threaded tests
 * replace the probe or the start function in a set of scan tools, spawn a job and poll it until a
 * message arrives. Where a probe has to be held back, it waits on a gate that the test opens.
 */
#include "kestrel/game/screens/original/scan.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/text/path.hpp"
#include "temp_env.hpp"

namespace kestrel::game::original {
namespace {
namespace KESTREL_UNITY_ID {

using import::edition::EditionId;
using import::edition::EditionIdentification;
using testing::eventually;
using testing::ScopedEnv;
using testing::TempDir;

// Parent folders are made first because an output stream does not create missing directories. The
// content is a single character, as the checks here depend on file names alone.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// An install of this edition, told apart by a file the fake probe looks for.
void make_install(const fs::path& folder, EditionId id) {
    // This marker gets the folder starred in a listing; the second file only tells fake_probe
    // which edition to report.
    touch(folder / "VOL1.Q9I");
    touch(folder / std::string(import::edition::id_text(id)));
}

// Tries the ids in the order written and reports the first whose file exists. The folder arrives
// as UTF-8, so it is converted explicitly: on Windows a path built from a narrow string would be
// read in the active code page and Hangul names would be lost.
original::ProbeResult fake_probe(const std::string& folder) {
    for (EditionId id : {EditionId::tinderbox, EditionId::saltmarsh, EditionId::copperline}) {
        if (fs::exists(text::path_from_utf8(folder) / std::string(import::edition::id_text(id)))) {
            EditionIdentification found{id, "", {}, {"found " + std::string(import::edition::id_text(id))}};
            // Copperline plays the edition that is identified but not supported, so the answer
            // still carries the identification.
            if (id == EditionId::copperline) return {original::ProbeResult::Unsupported{found}};
            return {original::ProbeResult::Supported{found}};
        }
    }
    // A folder with no id file is also Unsupported, but with nothing identified.
    return {original::ProbeResult::Unsupported{{}}};
}

// Flattens a listing to its names, adding a star where the install flag is set, so one vector
// comparison checks order, names and flags together.
std::vector<std::string> names(const std::vector<SubFolder>& subs) {
    std::vector<std::string> out;
    for (const SubFolder& s : subs)
        out.push_back(s.name + (s.has_original_files ? "*" : ""));
    return out;
}

TEST(OriginalScan, MarkerFilesInAnyCaseMakeAFolderLookLikeAnInstall) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool looks;
    };
    // One archive, map or launcher file is enough, while the plot file and the program count only
    // as a pair. The .BAK case shows that the whole name has to match, not just its beginning.
    const Case cases[] = {
        {"lower-case archive", {"vol1.q9i"}, true},
        {"map file", {"FldMap.Q9"}, true},
        {"launcher", {"VARDENHOLM1_LAUNCHER.EXE"}, true},
        {"plot and program together", {"plot0.q9", "Prime.exe"}, true},
        {"program alone", {"PRIME.EXE"}, false},
        {"plot alone", {"PLOT0.Q9"}, false},
        {"other files", {"README.TXT", "VOL1.Q9I.BAK"}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so markers from an earlier case cannot affect the
        // next.
        TempDir dir;
        for (const std::string& f : c.files)
            touch(dir.path() / f);
        EXPECT_EQ(looks_like_original_folder(dir.path()), c.looks);
    }
    // A folder that does not exist gives a plain false, not an exception.
    EXPECT_FALSE(looks_like_original_folder("/no/such/folder/anywhere"));
}

TEST(OriginalScan, SubFoldersAreSortedByLowerCaseAndHiddenNamesLeftOut) {
    TempDir dir;
    for (const char* name : {"b", "A", "a", ".git", "$RECYCLE.BIN", "Ä", "ä"})
        fs::create_directory(dir.path() / text::path_from_utf8(name));
    // A plain file must be missing from the listing; outside Windows it also serves as the target
    // of the file link.
    touch(dir.path() / "file.txt");
    make_install(dir.path() / "b", EditionId::tinderbox);
#ifdef _WIN32
    // Making a link needs a privilege on Windows (and Wine makes none), and a name that is not Unicode would
    // hold a lone UTF-16 surrogate, which Wine cannot store: the listing's order and hidden names only. Names
    // that differ only in case are one folder there.
    auto subs = read_subfolders(dir.path());
    ASSERT_TRUE(subs) << subs.error();
    // Creating "a" after "A" finds the folder already there and changes nothing, so the first
    // spelling stays. The same holds for the umlaut pair, leaving three visible names.
    EXPECT_EQ(names(*subs), (std::vector<std::string>{"A", "b*", "Ä"}));
#else
    // Links are judged by their target: the one to a folder is listed and the one to a file is
    // not.
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "c-link");
    fs::create_symlink(dir.path() / "file.txt", dir.path() / "d-file-link");
    // A name that is not UTF-8 is shown with the replacement character.
    fs::create_directory(dir.path() / std::string("n\xff"));

    auto subs = read_subfolders(dir.path());
    ASSERT_TRUE(subs) << subs.error();
    // "A" and "a" are equal in lower case, and the capital comes first. The umlauts sort after
    // every ASCII initial.
    EXPECT_EQ(names(*subs), (std::vector<std::string>{"A", "a", "b*", "c-link", "n\uFFFD", "Ä", "ä"}));
    // The path keeps the raw byte even though the shown name replaces it, so a folder has to be
    // opened through its path and not its name. Index 4 is this folder's place in the order above.
    EXPECT_EQ(subs->at(4).path, dir.path() / std::string("n\xff"));
#endif

    // An unreadable folder gives an error with a text, which keeps it distinct from a folder with
    // no sub-folders.
    auto missing = read_subfolders(dir.path() / "gone");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

TEST(OriginalScan, OnlyTheFirstThreeHundredAreStarredAndNoCandidateIsSought) {
    TempDir dir;
    // Counting from 1000 keeps each number at four digits, so name order equals numeric order:
    // index 299 is d1299 and index 300 is d1300.
    for (int i = 0; i < 301; ++i) {
        const std::string number = std::to_string(1000 + i);
        make_install(dir.path() / ("d" + number), EditionId::tinderbox);
    }
    int probes = 0;
    const FolderListing listing = list_folder(dir.path(), [&](const std::string& f) {
        ++probes;
        return fake_probe(f);
    });
    ASSERT_TRUE(listing.subfolders);
    ASSERT_EQ(listing.subfolders->size(), 301u);
    EXPECT_TRUE(listing.subfolders->at(299).has_original_files);
    // d1300 holds the same markers as the others, so past the limit a false flag means the folder
    // was not examined, not that it is no install.
    EXPECT_FALSE(listing.subfolders->at(300).has_original_files);
    EXPECT_FALSE(listing.candidate);
    // The listed folder has no markers of its own and many starred sub-folders, so neither it nor
    // any of them is probed.
    EXPECT_EQ(probes, 0);
}

TEST(OriginalScan, ACandidateIsTheOneStarredSubFolderOfASupportedEdition) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, EditionId>> installs;
        std::optional<std::string> candidate;
    };
    // A lone starred folder still has to pass the probe, and two starred folders give no candidate
    // even though both are supported.
    const Case cases[] = {
        {"one supported", {{"game", EditionId::saltmarsh}}, "game"},
        {"one unsupported", {{"game", EditionId::copperline}}, std::nullopt},
        {"two supported", {{"one", EditionId::tinderbox}, {"two", EditionId::saltmarsh}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // An unstarred neighbour must not stop the single install from being chosen.
        fs::create_directory(dir.path() / "other");
        for (const auto& [name, id] : c.installs)
            make_install(dir.path() / name, id);
        const FolderListing listing = list_folder(dir.path(), fake_probe);
        EXPECT_FALSE(listing.own_probe);
        EXPECT_EQ(listing.folder, dir.path());
        // Presence is compared first and ends the test on a mismatch, so the candidate is
        // dereferenced below only when it exists.
        ASSERT_EQ(listing.candidate.has_value(), c.candidate.has_value());
        if (c.candidate) {
            EXPECT_EQ(listing.candidate->path, dir.path() / *c.candidate);
        }
    }
    // The listed folder itself is an install: it is probed, and no sub-folder is.
    TempDir dir;
    make_install(dir.path(), EditionId::tinderbox);
    // On its own this copy would qualify as the candidate, so the empty candidate below is due to
    // the parent being an install itself.
    make_install(dir.path() / "copy", EditionId::saltmarsh);
    const FolderListing listing = list_folder(dir.path(), fake_probe);
    ASSERT_TRUE(listing.own_probe);
    EXPECT_TRUE(std::holds_alternative<original::ProbeResult::Supported>(listing.own_probe->value));
    EXPECT_FALSE(listing.candidate);
}

// An empty optional in place of a folder means the level above the roots, and the listing hands
// the same empty value back as its folder.
TEST(OriginalScan, TheDriveListStartsAtTheRoot) {
    auto drives = read_subfolders(std::nullopt);
    ASSERT_TRUE(drives);
    ASSERT_FALSE(drives->empty());
#ifdef _WIN32
    EXPECT_EQ(drives->front().name, "C:\\");
#else
    EXPECT_EQ(drives->front().name, "/");
#endif
    EXPECT_FALSE(drives->front().has_original_files);
    EXPECT_EQ(folder_display_text(std::nullopt), "드라이브");
    EXPECT_EQ(list_folder(std::nullopt, fake_probe).folder, std::nullopt);
}

TEST(OriginalScan, TheBrowserStartsAtTheSavedFolderOrItsNearestAncestor) {
    TempDir dir;
    fs::create_directories(dir.path() / "games" / "kept");
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "profile");
    ScopedEnv env;
    // USERPROFILE takes precedence over HOME, as the last check shows, so a value inherited from
    // the environment would upset the checks before it.
    env.unset("USERPROFILE");
    env.set("HOME", (dir.path() / "home").string());
    EXPECT_EQ(browser_start_folder((dir.path() / "games" / "kept").string()), dir.path() / "games" / "kept");
    // Neither "deeper" nor "deleted" exists, so the search climbs two levels and stops at "games".
    EXPECT_EQ(browser_start_folder((dir.path() / "games" / "deleted" / "deeper").string()),
              dir.path() / "games");
#ifdef _WIN32
    // HOME means nothing to Windows: without USERPROFILE the browser starts in the working directory.
    {
        testing::ScopedCwd cwd(dir.path() / "games");
        EXPECT_EQ(browser_start_folder(std::nullopt), fs::current_path());
    }
#else
    EXPECT_EQ(browser_start_folder(std::nullopt), dir.path() / "home");
#endif
    // Both variables are now set and the profile folder wins.
    env.set("USERPROFILE", (dir.path() / "profile").string());
    EXPECT_EQ(browser_start_folder(std::nullopt), dir.path() / "profile");
}

TEST(OriginalScan, TypedPathsResolveToFolders) {
    TempDir dir;
    fs::create_directories(dir.path() / "my game");
    touch(dir.path() / "my game" / "PRIME.EXE");
    const std::string root = dir.path().string();
    struct Case {
        std::string typed;
        std::optional<fs::path> base;
        std::expected<fs::path, std::string> want;
    };
    // Blanks and quotes around the text are stripped, in layers if need be: the nested case loses
    // its double quotes, then blanks, then single quotes, until nothing is left and the prompt for
    // a path is returned. Relative text is joined to the base, ".." is folded away, and a path to
    // a file yields its folder. The not-found error quotes the text after stripping.
    const Case cases[] = {
        {"  \"" + root + "/my game\"\t", std::nullopt, dir.path() / "my game"},
        {"'my game'", dir.path(), dir.path() / "my game"},
        {"my game/../my game", dir.path(), dir.path() / "my game"},
        {root + "/my game/PRIME.EXE", std::nullopt, dir.path() / "my game"},
        {"   ", std::nullopt, std::unexpected("경로를 입력해 주세요")},
        {"\"\"", std::nullopt, std::unexpected("경로를 입력해 주세요")},
        {"\" ' ' \"", std::nullopt, std::unexpected("경로를 입력해 주세요")},
        {" \"" + root + "/gone\" ", std::nullopt,
         std::unexpected("폴더를 찾을 수 없습니다: " + root + "/gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Comparing two expected values covers both outcomes: paths are compared on success, texts
        // on failure, and a mix of the two is unequal.
        EXPECT_EQ(resolve_typed_path(c.typed, c.base), c.want);
    }
}

// An install folder such as D:\게임\원작 폴더: typed, listed and probed by its Hangul name.
TEST(OriginalScan, AHangulInstallFolderIsTypedListedAndProbed) {
    TempDir dir;
    const fs::path games = dir.path() / text::path_from_utf8("\xea\xb2\x8c\xec\x9e\x84");
    const fs::path install =
        games / text::path_from_utf8("\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94");
    make_install(install, EditionId::tinderbox);
    const std::string typed = text::path_string(install);
    EXPECT_EQ(resolve_typed_path(" \"" + typed + "\" ", std::nullopt), install);
    EXPECT_EQ(resolve_typed_path("\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94", games), install);

    const FolderListing listing = list_folder(games, fake_probe);
    ASSERT_TRUE(listing.subfolders);
    // A hex escape takes in every hex digit that follows; the star is not one, so it ends the
    // escape and stands as the flag added by names().
    EXPECT_EQ(names(*listing.subfolders),
              std::vector<std::string>{"\xec\x9b\x90\xec\x9e\x91 \xed\x8f\xb4\xeb\x8d\x94*"});
    ASSERT_TRUE(listing.candidate);
    EXPECT_EQ(listing.candidate->path, install);
    EXPECT_EQ(path_text(install.parent_path()), text::path_text(games));
    EXPECT_TRUE(looks_like_original_folder(install));
    // run_scan does the work on the calling thread and returns the message directly, so no polling
    // is needed. A Check request is answered by Probed.
    const ScanMessage checked = run_scan(scan::Check{install}, fake_probe);
    const auto* probed = std::get_if<ScanMessage::Probed>(&checked.value);
    ASSERT_NE(probed, nullptr);
    EXPECT_TRUE(std::holds_alternative<original::ProbeResult::Supported>(probed->result.value));
}

// Scans whose probe waits until the test opens the gate.
struct Gate {
    std::promise<void> open;
    // Members are initialised in declaration order, so the promise must stay above this line. A
    // shared future can be copied, which lets a probe hold its own copy and wait without owning
    // the Gate.
    std::shared_future<void> opened = open.get_future().share();
};

TEST(OriginalScan, APollAnswersNothingUntilTheWorkerHasFinished) {
    TempDir dir;
    auto gate = std::make_shared<Gate>();
    ScanTools tools = default_scan_tools();
    // Only the future is captured. If a failed assertion ends the test early, destroying the
    // promise makes the future ready, so the worker is released and not left waiting for good.
    tools.probe = [opened = gate->opened](const std::string& folder) {
        opened.wait();
        return fake_probe(folder);
    };
    make_install(dir.path(), EditionId::tinderbox);
    ScanJob job = spawn_scan_thread(tools, scan::Check{dir.path()}, "shown");
    EXPECT_EQ(job.display, "shown");
    // The probe is still held, so no result can exist yet; the second poll shows that asking early
    // does not disturb the job.
    EXPECT_FALSE(poll_scan_job(job));
    EXPECT_FALSE(poll_scan_job(job));
    gate->open.set_value();
    std::optional<ScanMessage> message;
    // The condition stores the polled message as well as testing it, so the poll that ends the
    // wait also supplies the value checked below.
    ASSERT_TRUE(eventually([&] { return (message = poll_scan_job(job)).has_value(); }));
    const auto* probed = std::get_if<ScanMessage::Probed>(&message->value);
    ASSERT_NE(probed, nullptr);
    EXPECT_EQ(probed->path, dir.path());
    EXPECT_TRUE(std::holds_alternative<original::ProbeResult::Supported>(probed->result.value));
}

TEST(OriginalScan, CrashesAndStartFailuresBecomeFailedMessages) {
    ScanTools crashing = default_scan_tools();
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    crashing.probe = [](const std::string&) -> ProbeResult { throw std::runtime_error("disk on fire"); };
    ScanTools unstartable = default_scan_tools();
    // Stands in for a thread that cannot be started: the work is dropped without running and the
    // reason is returned.
    unstartable.start = [](ScanWork) -> std::expected<shell::JobHandle<ScanMessage>, std::string> {
        return std::unexpected("no threads left");
    };
    struct Case {
        const char* name;
        // Held by reference, so both tool sets have to outlive the table of cases.
        const ScanTools& tools;
        std::string text;
    };
    const Case cases[] = {
        {"crash", crashing, "읽다가 오류가 났습니다: disk on fire"},
        {"start failure", unstartable, "작업 스레드를 시작하지 못했습니다: no threads left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        ScanJob job = spawn_scan_thread(c.tools, scan::Status{"/somewhere"}, "shown");
        std::optional<ScanMessage> message;
        // Both failures arrive by the ordinary polling route, even when no worker ever ran, so a
        // caller needs no separate path for a failed start. The message is a fixed Korean prefix
        // followed by the exception's or the start function's own text.
        ASSERT_TRUE(eventually([&] { return (message = poll_scan_job(job)).has_value(); }));
        (void)::testing::internal::GetCapturedStderr();
        const auto* failed = std::get_if<ScanMessage::Failed>(&message->value);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->message, c.text);
    }
}

TEST(OriginalScan, DroppingARunningScanDoesNotWaitForIt) {
    auto gate = std::make_shared<Gate>();
    // Shared because the worker can outlive the job, and atomic because the worker writes it while
    // the test thread reads it.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ScanTools tools = default_scan_tools();
    tools.probe = [opened = gate->opened, finished](const std::string& folder) {
        opened.wait();
        finished->store(true);
        return fake_probe(folder);
    };
    {
        // The job is destroyed at the end of this block with its probe still blocked. The gate
        // opens only afterwards, so a destructor that waited for the worker would hang the test
        // here.
        ScanJob job = spawn_scan_thread(tools, scan::Status{"/somewhere"}, "shown");
        EXPECT_FALSE(poll_scan_job(job));
    }
    EXPECT_FALSE(finished->load()) << "the worker is still held at the gate";
    gate->open.set_value();
    // The abandoned worker still runs on once released. The flag is set just after the wait, so it
    // proves that the probe got past the gate, not that the thread has ended.
    EXPECT_TRUE(eventually([&] { return finished->load(); }));
}

// A service whose check answers Supported for every folder it is asked about.
class AgreeingService final : public original::OriginalModeService {
  public:
    original::ProbeResult probe_original_folder(const std::string&) override {
        return {original::ProbeResult::Supported{{EditionId::saltmarsh, "", {}, {}}}};
    }
    original::OriginalModeJob spawn_original_mode_worker(const std::string& folder,
                                                         original::OriginalModeInput) override {
        return original::OriginalModeJob::ended(folder, std::unexpected("unused"));
    }
    std::unique_ptr<OriginalMusicJob> spawn_original_music_worker(const std::string&, std::uint8_t) override {
        return nullptr;
    }
    std::optional<original::ConvertedPackProblem> find_original_pack_at(std::string_view,
                                                                        std::string_view) override {
        return std::nullopt;
    }
};

TEST(OriginalScan, ScansCheckFoldersThroughTheGivenService) {
    ScanTools tools = scan_tools_over(std::make_shared<AgreeingService>());
    ScanJob job = spawn_scan_thread(tools, scan::Status{"/nowhere"}, "shown");
    std::optional<ScanMessage> message;
    ASSERT_TRUE(eventually([&] { return (message = poll_scan_job(job)).has_value(); }));
    // A Status request runs the same folder check as Check but comes back as its own message type.
    const auto* status = std::get_if<ScanMessage::Status>(&message->value);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(std::holds_alternative<original::ProbeResult::Supported>(status->result.value));
}

TEST(OriginalScan, TheTypedPathScanListsTheResolvedFolderOrAnswersTheError) {
    TempDir dir;
    fs::create_directories(dir.path() / "inner");
    struct Case {
        std::string typed;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"inner", std::nullopt},
        {"", "경로를 입력해 주세요"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A path that cannot be resolved is still a PathChecked message with the error inside its
        // result; Failed is what the tests above get for crashes and start failures.
        const ScanMessage message = run_scan(scan::TypedPath{c.typed, dir.path()}, fake_probe);
        const auto* checked = std::get_if<ScanMessage::PathChecked>(&message.value);
        ASSERT_NE(checked, nullptr);
        if (c.error) {
            // Comparing with std::unexpected looks only at the error side, so the listing type
            // needs no equality operator.
            EXPECT_EQ(checked->result, std::unexpected(*c.error));
        } else {
            ASSERT_TRUE(checked->result);
            EXPECT_EQ(checked->result->folder, dir.path() / "inner");
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::original
