/*
 * Exercises the screen that checks a saved game folder, browses for another one and stores the
 * choice in the settings. The fixture opens it over a fake title, with a temporary home folder and
 * a probe that looks only for VOL1.Q9I. Scans still run as background jobs, which a gate can
 * block, so tests tap keys, step frames and wait for the scan to end before they read the page,
 * menu or toasts. Settings and replaced scan tools have to be in place before the screen is built,
 * while the gate can also be closed later. Listings that must look the same on every machine are
 * answered from memory instead of the disk.
 */
#include "kestrel/game/screens/original/original.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/text/utf8.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using namespace original;
using import::edition::EditionId;
using platform::Key;
using testing::eventually;

// The parent folders come first because an ofstream does not create them. One byte is enough
// content, since the fake probe asks only whether the file exists.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A folder holding "VOL1.Q9I" probes as the Korean edition, any other as no edition at all.
original::ProbeResult fake_probe(const std::string& folder) {
    if (fs::exists(fs::path(folder) / "VOL1.Q9I"))
        return {original::ProbeResult::Supported{{EditionId::tinderbox, "", {}, {"VOL1.Q9I found"}}}};
    // Every unsupported folder gets this same empty result, so screen texts that differ between
    // such folders cannot come from the probe.
    return {original::ProbeResult::Unsupported{{}}};
}

// Scans that run for real, except that while `held` the workers wait until `release`.
struct Scans {
    // The start function captures this, so a Scans object must stay at its address for as long as
    // a screen may start scans through it.
    Scans() {
        tools.probe = fake_probe;
        tools.start = [this](ScanWork work) {
            // The gate is copied when the job starts. A later hold() therefore blocks only jobs
            // started after it, and a running worker never reads the member while the test thread
            // replaces it.
            return shell::spawn_job("background-read", [work = std::move(work), gate = gate]() {
                gate.wait();
                return work();
            });
        };
        // Leaves the gate open by default; without this the first scan would wait on a promise
        // nobody has fulfilled.
        release();
    }
    // Replaces both halves, because a promise that was already fulfilled cannot be closed again.
    void hold() {
        open = std::promise<void>();
        gate = open.get_future().share();
    }
    // Call this once for each hold(): a second set_value on the same promise throws
    // std::future_error.
    void release() { open.set_value(); }

    // Must be declared before gate, whose initializer takes the future from it.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    ScanTools tools;
};

// Compares whole lines, so it finds only text that fits on one line. Tests for longer sentences
// join the wrapped lines first.
bool has_line(const OriginalScreen& s, std::string_view text) {
    return std::ranges::any_of(s.lines(), [&](const StatusLine& l) { return l.text == text; });
}

class OriginalScreenTest : public ::testing::Test {
  protected:
    // This body runs after all members are built, t included, so the environment set here serves
    // the screens opened later and not the construction of the app.
    OriginalScreenTest() {
        env.unset("VARDENHOLM_DATA");
        // The start folder on both systems (Linux looks at HOME only without it).
        env.set("USERPROFILE", dir.path() / "home");
        env.unset("HOME");
        fs::create_directories(dir.path() / "home");
    }

    // The screen over a fake title, entered and its first frame run.
    OriginalScreen& open(bool picker) {
        // The picker flag chooses the first page: true starts in the folder browser, false on the
        // main menu. The raw pointer is taken before ownership moves to the app, so the returned
        // reference is good only until the screen closes.
        auto screen = std::make_unique<OriginalScreen>(picker, scans.tools);
        OriginalScreen* kept = screen.get();
        test::FakeScreen* title = nullptr;
        t.start(t.screen("title", false, false, &title));
        // The answer captures the local screen by reference and moves out of it, so it has to be
        // consumed before open() returns. The stepping below sees to that.
        title->answers.push_back([&screen] { return push_request(std::move(screen)); });
        t.steps(2);
        // Waits for the app to be idle as well as for the name, so that the first key of a test
        // does not fall into the change of screens.
        EXPECT_TRUE(eventually([&] {
            t.step();
            return t.top_name() == "original" && t.app().idle();
        }));
        return *kept;
    }

    // Steps until the screen has no scan running.
    void settle(const OriginalScreen& s) {
        // A failed ASSERT here leaves only this helper, and the calling test goes on. A scan must
        // already have started when this is called, which is why tests step a frame between a key
        // and settle().
        ASSERT_TRUE(eventually([&] {
            t.step();
            return !s.scanning();
        }));
        // Runs one more frame after the scan has ended, so that the checks see the screen past the
        // frame that took the answer.
        t.step();
    }

    // The reference points into the screen's current page, so fetch it again after anything that
    // may replace the page. The static empty page gives a failed check something valid to return.
    const page::Browse& browse(const OriginalScreen& s) {
        const auto* b = std::get_if<page::Browse>(&s.page());
        EXPECT_NE(b, nullptr);
        static const page::Browse none;
        return b != nullptr ? *b : none;
    }

    // Members are destroyed in reverse order: the app goes first, then the scan tools its screens
    // use, then the environment and the folder.
    testing::TempDir dir;
    testing::ScopedEnv env;
    Scans scans;
    test::TestApp t;
};

TEST_F(OriginalScreenTest, WithoutASavedFolderPlayingTheOriginalIsDisabled) {
    OriginalScreen& s = open(false);
    EXPECT_FALSE(s.scanning());
    EXPECT_TRUE(has_line(s, "원작 폴더: 아직 고르지 않았습니다"));
    EXPECT_TRUE(has_line(s, "지금: 기본 팩으로 플레이하고 있습니다"));
    // The rows are play, choose a folder and Back. With play disabled, the cursor starts on row 1.
    ASSERT_EQ(s.menu().items.size(), 3u);
    EXPECT_EQ(s.menu().items[0].label, "원작 모드로 플레이");
    EXPECT_FALSE(s.menu().items[0].enabled);
    EXPECT_EQ(s.menu().cursor, 1u);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "original_main"));
}

TEST_F(OriginalScreenTest, TheSavedFolderIsCheckedWhileTheMenuStaysUsable) {
    touch(dir.path() / "game" / "VOL1.Q9I");
    t.app().settings().original_dir = (dir.path() / "game").string();
    // Closed before the screen opens, so the check of the saved folder is certain to be pending
    // when the first lines are read.
    scans.hold();
    OriginalScreen& s = open(false);
    EXPECT_TRUE(has_line(s, "판본을 확인하는 중…"));
    t.tap(Key::Down);
    t.step();
    EXPECT_EQ(s.menu().cursor, 2u) << "the menu answers while the check runs";
    scans.release();
    settle(s);
    EXPECT_TRUE(has_line(s, "한국어 DOS/V판 — 원작 모드로 플레이할 수 있습니다"));
    EXPECT_TRUE(s.menu().items[0].enabled);
    // Row 0 becoming enabled must not pull the cursor away from where the player has moved it.
    EXPECT_EQ(s.menu().cursor, 2u) << "the cursor stays on Back";
}

TEST_F(OriginalScreenTest, ChoosingASupportedFolderSavesItAndReloads) {
    const fs::path game = dir.path() / "home" / "game";
    touch(game / "VOL1.Q9I");
    OriginalScreen& s = open(false);
    t.tap(Key::Enter);  // "원작 폴더 고르기…"
    t.step();
    settle(s);
    // The home folder lists its one install as the candidate, which gets the cursor.
    const page::Browse& b = browse(s);
    EXPECT_EQ(b.folder, dir.path() / "home");
    // Browser entries and menu rows run in parallel, so the menu cursor also indexes the entries.
    ASSERT_TRUE(std::holds_alternative<BrowserEntry::Candidate>(b.entries.at(s.menu().cursor).value));
    t.tap(Key::Enter);
    t.steps(2);
    ASSERT_TRUE(eventually([&] {
        t.step();
        return !t.flow_events.empty();
    }));
    EXPECT_TRUE(std::holds_alternative<FlowEvent::Reload>(t.flow_events[0].value));
    // Accepting a folder does three things together: it stores the path, turns the original mode
    // on and asks the flow for a reload.
    EXPECT_EQ(t.app().settings().original_dir, game.string());
    EXPECT_TRUE(t.app().settings().original_mode);
}

TEST_F(OriginalScreenTest, AFolderWhosePathIsNotUnicodeIsNotSaved) {
#ifdef _WIN32
    GTEST_SKIP() << "a name that is not Unicode is a Linux one here: on Windows it would hold a lone UTF-16 "
                    "surrogate, which Wine cannot put in a file name";
#endif
    // The byte 0xFF never occurs in valid UTF-8, so this folder exists on disk but its name has no
    // Unicode form.
    touch(dir.path() / "home" / std::string("g\xff") / "VOL1.Q9I");
    OriginalScreen& s = open(true);
    settle(s);
    const page::Browse& b = browse(s);
    ASSERT_TRUE(std::holds_alternative<BrowserEntry::Candidate>(b.entries.at(s.menu().cursor).value));
    // The label shows the replacement character for the bad byte, so the folder can be seen and
    // chosen although its path cannot be saved.
    EXPECT_EQ(s.menu().items[s.menu().cursor].label, "g\uFFFD 폴더 사용");
    t.tap(Key::Enter);
    t.step();
    settle(s);
    EXPECT_EQ(t.toasts(), (std::vector<std::string>{
                              "폴더 경로에 저장할 수 없는 문자가 있습니다(유니코드가 아닌 이름). 폴더 이름을 "
                              "바꾸거나 다른 곳으로 옮겨 주세요."}));
    // The refusal leaves no trace: no folder is stored and no reload is requested.
    EXPECT_FALSE(t.app().settings().original_dir);
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(OriginalScreenTest, EscapeOnTheSavedFolderBarOpensAtTheStartFolder) {
    // The saved folder is gone: opening there would list its nearest ancestor, the root.
    t.app().settings().original_dir = "/kestrel-missing/old";
    OriginalScreen& s = open(false);
    settle(s);
    // Closed only now, after the check of the saved folder has finished, so it is the browser's
    // first read that hangs.
    scans.hold();
    t.tap(Key::Enter);  // the cursor is on "원작 폴더 고르기…"
    // Enough frames for the reading bar to be on screen; the blocked scan keeps the picture still
    // for the golden image.
    t.steps(30);
    ASSERT_TRUE(s.scanning());
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "original_reading_bar"));
    t.tap(Key::Escape);
    t.step();
    EXPECT_EQ(t.top_name(), "original");
    // Every scan started since hold() waits on the same gate, so this one call frees them all. A
    // late answer for the abandoned folder must not replace the listing of the start folder.
    scans.release();
    settle(s);
    EXPECT_EQ(browse(s).folder, dir.path() / "home");
}

TEST_F(OriginalScreenTest, InPickerModeTheBrowserOpensAtOnceAndEscapeCloses) {
    OriginalScreen& s = open(true);
    settle(s);
    EXPECT_EQ(browse(s).folder, dir.path() / "home");
    t.tap(Key::Escape);
    // With the browser as its first page the screen has no main menu to fall back to, so Escape
    // returns to the title.
    t.steps(30);
    EXPECT_EQ(t.top_name(), "title");
}

TEST_F(OriginalScreenTest, BackspaceGoesUpAndSelectsTheFolderLeft) {
    fs::create_directories(dir.path() / "home" / "inner");
    // In picker mode the browser opens at the saved folder when there is one, here one level below
    // home.
    t.app().settings().original_dir = (dir.path() / "home" / "inner").string();
    OriginalScreen& s = open(true);
    settle(s);
    t.tap(Key::Backspace);
    t.step();
    settle(s);
    const page::Browse& b = browse(s);
    EXPECT_EQ(b.folder, dir.path() / "home");
    const auto* row = std::get_if<BrowserEntry::Folder>(&b.entries.at(s.menu().cursor).value);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->folder.name, "inner");
}

TEST_F(OriginalScreenTest, BackspaceAtTheRootListsTheDrivesAndThereDoesNothing) {
    // The first drive: Linux's root, or the C drive every Windows system has.
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    t.app().settings().original_dir = root;
    OriginalScreen& s = open(true);
    settle(s);
    ASSERT_EQ(browse(s).folder, fs::path(root));
    t.tap(Key::Backspace);
    t.step();
    settle(s);
    // An empty folder value stands for the list of drives, the level above every root.
    ASSERT_EQ(browse(s).folder, std::nullopt);
    const auto* row = std::get_if<BrowserEntry::Folder>(&browse(s).entries.at(s.menu().cursor).value);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->folder.name, root);
    // Nothing lies above the drives, so this key must neither start a scan nor close the screen.
    t.tap(Key::Backspace);
    t.steps(30);
    EXPECT_EQ(t.top_name(), "original");
    EXPECT_FALSE(s.scanning());
    EXPECT_EQ(browse(s).folder, std::nullopt);
}

TEST_F(OriginalScreenTest, TheHintCountsStarsOnlyPastThreeHundredFolders) {
    // Both sides of the limit: 300 folders give no hint and 301 do.
    for (const std::size_t count : {std::size_t{300}, std::size_t{301}}) {
        SCOPED_TRACE(count);
        std::vector<SubFolder> subs;
        for (std::size_t i = 0; i < count; ++i)
            subs.push_back({std::string("d").append(std::to_string(i)),
                            std::string("/many/d").append(std::to_string(i)), false});
        const ScanMessage answer{
            ScanMessage::Listing{{subs, std::nullopt, fs::path("/many"), std::nullopt, {}}, {}}};
        // Ignores the work it is handed and returns the prepared listing, so no folder called
        // /many has to exist.
        scans.tools.start = [answer](ScanWork) {
            return shell::spawn_job("background-read", [answer] { return answer; });
        };
        // Driven by hand through enter() and update() rather than the app's screen stack, which
        // lets each count have its own short-lived screen.
        OriginalScreen screen(true, scans.tools);
        screen.enter(t.app().context(), false);
        ASSERT_TRUE(eventually([&] {
            (void)screen.update(t.app().context());
            return !screen.scanning();
        }));
        // Wrapping drops the blanks at line ends, so the lines are compared without blanks.
        std::string joined;
        for (const StatusLine& line : screen.lines())
            for (const char c : line.text)
                if (c != ' ') joined.push_back(c);
        // Comparing two booleans checks both directions: the sentence must be absent for 300 and
        // present for 301.
        EXPECT_EQ(joined.find("폴더가많아이름순앞300개에만★를표시합니다.") != std::string::npos, count > 300);
    }
}

TEST_F(OriginalScreenTest, TypedCharactersJumpToFoldersButConfirmAndCancelKeysDoNot) {
    for (const char* name : {"가나", "alpha", "beta", "zeta"})
        fs::create_directories(dir.path() / "home" / text::path_from_utf8(name));
    OriginalScreen& s = open(true);
    settle(s);
    // Returns "-" when the cursor is on a row that is not a folder, so a wrong landing fails with
    // a readable value.
    auto cursor_name = [&] {
        const auto* row = std::get_if<BrowserEntry::Folder>(&browse(s).entries.at(s.menu().cursor).value);
        return row != nullptr ? row->folder.name : std::string("-");
    };
    EXPECT_EQ(cursor_name(), "alpha");
    struct Case {
        std::u32string typed;
        std::string lands;
    };
    // The cases run in order on one screen, each starting where the last one landed. "B" finds
    // "beta" regardless of case, and the blank and tab leave the cursor there.
    const Case cases[] = {{U"가", "가나"}, {U"B", "beta"}, {U" \t", "beta"}, {U"a", "alpha"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lands);
        t.platform().window.type(c.typed);
        t.step();
        EXPECT_EQ(cursor_name(), c.lands);
    }
    // "z" is the confirm key: it enters the folder under the cursor and never jumps to "zeta".
    t.platform().window.type(U"z");
    // The character and the key arrive in the same frame, as from a real keyboard, so the screen
    // has to let the key win.
    t.tap(Key::Z);
    t.step();
    settle(s);
    EXPECT_EQ(browse(s).folder, dir.path() / "home" / "alpha");
}

TEST_F(OriginalScreenTest, PastingAndEditingThePath) {
    OriginalScreen& s = open(true);
    settle(s);
    // The argument covers three clipboard states: text, no text, and a failed read with its
    // message. Ctrl stays down through the frame that handles V and is released in a later one.
    auto paste = [&](std::expected<std::optional<std::string>, std::string> clip) {
        t.platform().window.set_clipboard(std::move(clip));
        t.hold(Key::LeftCtrl);
        t.tap(Key::V);
        t.step();
        t.release(Key::LeftCtrl);
        t.step();
    };
    // Blank text counts as no text: it brings a toast and does not open the entry.
    paste(std::optional<std::string>("  \t "));
    EXPECT_FALSE(s.typed_path());
    paste(std::unexpected("clipboard locked"));
    EXPECT_EQ(t.toasts(), (std::vector<std::string>{"클립보드에 텍스트가 없습니다", "clipboard locked"}));
    // Only the first line is kept, and the carriage return before the line break goes too.
    paste(std::optional<std::string>("/first/line\r\n/second"));
    EXPECT_EQ(s.typed_path(), "/first/line");
    // Both characters come in one batch. The backspace has to remove the whole syllable, which is
    // three bytes in UTF-8.
    t.platform().window.type(U"가\b");
    t.step();
    EXPECT_EQ(s.typed_path(), "/first/line") << "a typed backspace removes the character typed";
    // The cap counts characters, not bytes, and cuts the excess without refusing the paste.
    paste(std::optional<std::string>(std::string(2000, 'a')));
    EXPECT_EQ(text::count_chars(*s.typed_path()), kPathCap);
    t.hold(Key::LeftCtrl);
    t.tap(Key::Backspace);
    t.step();
    t.release(Key::LeftCtrl);
    t.step();
    // An empty string means the entry is open with nothing in it; a closed entry has no value at
    // all, as checked after the click.
    EXPECT_EQ(s.typed_path(), "");
    t.click({200, 4});  // outside the entry box
    t.step();
    EXPECT_FALSE(s.typed_path());
}

TEST_F(OriginalScreenTest, ATypedPathListsItsFolderOrToastsWhyNot) {
    fs::create_directories(dir.path() / "home" / "deep" / "er");
    OriginalScreen& s = open(true);
    settle(s);
    // A relative path, which is looked up from the listed folder, here home.
    t.platform().window.set_clipboard(std::optional<std::string>("missing"));
    t.hold(Key::LeftCtrl);
    t.tap(Key::V);
    t.step();
    t.release(Key::LeftCtrl);
    t.step();
    t.tap(Key::Enter);
    t.step();
    settle(s);
    EXPECT_EQ(t.toasts().back(), "폴더를 찾을 수 없습니다: missing");
    EXPECT_TRUE(s.typed_path()) << "the entry stays open";
    // The rejected text is still in the entry, so it is cleared before the next path is typed.
    t.hold(Key::LeftCtrl);
    t.tap(Key::Backspace);
    t.step();
    t.release(Key::LeftCtrl);
    // Surrounding quotes, as file managers add when copying a path, are stripped before the
    // lookup.
    t.platform().window.type(U"\"deep/er\"");
    t.step();
    t.tap(Key::Enter);
    t.step();
    settle(s);
    EXPECT_FALSE(s.typed_path());
    EXPECT_EQ(browse(s).folder, dir.path() / "home" / "deep" / "er");
}

TEST_F(OriginalScreenTest, AScanThatCannotStartIsToastedAndClosesThePicker) {
    scans.tools.start = [](ScanWork) -> std::expected<shell::JobHandle<ScanMessage>, std::string> {
        return std::unexpected("out of threads");
    };
    // The returned reference is dropped on purpose: a picker that cannot read any folder closes
    // itself, and the reference would dangle.
    open(true);
    t.steps(30);
    EXPECT_EQ(t.toasts(), (std::vector<std::string>{"작업 스레드를 시작하지 못했습니다: out of threads"}));
    EXPECT_EQ(t.top_name(), "title");
}

TEST_F(OriginalScreenTest, TheBrowserPageAndItsPathEntry) {
    // A listing answered without the disk, so that the frame is the same everywhere.
    const SubFolder install{"Vardenholm", "/games/Vardenholm", true};
    std::vector<SubFolder> subs{
        install, {"saves", "/games/saves", false}, {"가나다", "/games/가나다", false}};
    // The install appears twice, as an ordinary subfolder and as the candidate, and the
    // candidate's row gets the cursor.
    const ScanMessage answer{
        ScanMessage::Listing{{subs, std::nullopt, fs::path("/games"), install, {}}, std::nullopt}};
    scans.tools.start = [answer](ScanWork) {
        return shell::spawn_job("background-read", [answer] { return answer; });
    };
    OriginalScreen& s = open(true);
    settle(s);
    EXPECT_TRUE(
        has_line(s, "원작 파일은 Vardenholm 폴더 안에 있습니다. \"Vardenholm 폴더 사용\"을 고르세요."));
    EXPECT_EQ(s.menu().cursor, 1u) << "the candidate";
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "original_browser"));
    t.platform().window.set_clipboard(std::optional<std::string>("/games/Vardenholm/VOL1.Q9I"));
    t.hold(Key::LeftCtrl);
    t.tap(Key::V);
    t.step();
    t.release(Key::LeftCtrl);
    t.steps(20);
    // Pasting while the list is shown opens the entry directly, and a path that names a file is
    // kept whole.
    EXPECT_EQ(s.typed_path(), "/games/Vardenholm/VOL1.Q9I");
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "original_path_entry"));
}

// The browser says in Korean why a listed folder can or cannot be used; the reader's English evidence goes
// to the log only.
TEST_F(OriginalScreenTest, AListedFolderSaysInKoreanWhatItHoldsAndWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string line;
        bool usable;
    };
    // Only the first case passes the fake probe; the others differ just in the files on disk. The
    // third shows how names are listed: of four archives the sentence gives BTLMAP, ICNCHR and MSG
    // in alphabetical order, then "등" for the rest, so PLOT0.Q9 goes unnamed.
    const Case cases[] = {
        {"an install", {"VOL1.Q9I"}, "한국어 DOS/V판 — 원작 모드로 플레이할 수 있습니다", true},
        {"an archive without the marker",
         {"FLDMAP.Q9"},
         "원작 파일(FLDMAP.Q9)은 있지만 판본을 알아볼 파일(VOL1.Q9I, 또는 PRIME.EXE와 PLOT0.Q9)이 없습니다. "
         "원작을 설치한 폴더를 고르세요",
         false},
        {"archives that do not look like an install",
         {"PLOT0.Q9", "MSG.Q9", "ICNCHR.Q9", "BTLMAP.Q9"},
         "원작 파일(BTLMAP.Q9, ICNCHR.Q9, MSG.Q9 등)은 있지만 판본을 알아볼 파일(VOL1.Q9I, 또는 PRIME.EXE와 "
         "PLOT0.Q9)이 없습니다. 원작을 설치한 폴더를 고르세요",
         false},
        {"the DOS/V pair of an unknown build",
         {"PRIME.EXE", "PLOT0.Q9"},
         "PRIME.EXE와 PLOT0.Q9는 있지만 게임의 글자로 판본을 알아보지 못했습니다",
         false},
        {"nothing of the game",
         {"readme.txt"},
         "원작 파일(VOL1.Q9I, FLDMAP.Q9 등)이 있는 폴더로 들어가세요. ★는 원작 파일이 있는 폴더입니다. "
         "경로를 "
         "알면 \"경로 입력…\"이나 Ctrl+V로 붙여 넣을 수 있습니다.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / "home" / c.name;
        for (const std::string& file : c.files)
            touch(folder / file);
        // Set before open(), which reads the folder at once, so each case lists its own folder.
        t.app().settings().original_dir = folder.string();
        OriginalScreen& s = open(true);
        settle(s);
        // Wrapping drops the blanks where it breaks the lines; the comparison leaves every blank out.
        const auto solid = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        std::string joined;
        for (const StatusLine& line : s.lines())
            joined += line.text;
        EXPECT_NE(solid(joined).find(solid(c.line)), std::string::npos) << joined;
        EXPECT_TRUE(std::ranges::none_of(s.lines(), [](const StatusLine& l) {
            return l.text.starts_with("· ");
        })) << "no evidence lines on the screen";
        // An assertion, because the next lines index the first row.
        ASSERT_FALSE(s.menu().items.empty());
        EXPECT_EQ(s.menu().items[0].label, "이 폴더 사용");
        EXPECT_EQ(s.menu().items[0].enabled, c.usable);
        t.tap(Key::Escape);
        // Lets the screen close before the next case opens another one on the same app.
        t.steps(10, 0.1f);
    }
    // The log gathers the records of all cases, so the line of the first one is searched for among
    // them. It is the folder's path, a colon and the probe's evidence.
    const auto records = t.platform().log.records();
    EXPECT_TRUE(std::ranges::any_of(records, [&](const platform::LogRecord& r) {
        return r.text == path_text(dir.path() / "home" / "an install") + ": VOL1.Q9I found";
    })) << "the evidence is logged";
}

// The path entry opens on the listed folder; the first key typed, or a paste, replaces it, so that a typed
// absolute path is taken as it is. A deletion first edits the folder instead.
TEST_F(OriginalScreenTest, TheFirstKeyTypedOverTheListedFolderReplacesIt) {
    const fs::path folder = dir.path() / "home" / "games";
    fs::create_directories(folder);
    t.app().settings().original_dir = folder.string();
    OriginalScreen& s = open(true);
    settle(s);
    // Moves to row 1, which is the path entry here because the folder offers no candidate, and
    // opens it. The entry must start with the listed folder and be marked as prefilled.
    const auto open_entry = [&] {
        while (s.menu().cursor != 1) {
            t.tap(Key::Up);
            t.step();
        }
        t.tap(Key::Z);
        t.step();
        ASSERT_EQ(s.typed_path(), path_text(folder));
        EXPECT_TRUE(s.typed_path_prefilled());
    };
    open_entry();
    t.platform().window.type(U"/mnt/cd");
    t.step();
    EXPECT_EQ(s.typed_path(), "/mnt/cd");
    // The mark goes with the first edit; it is what decides whether the next character replaces
    // the text or extends it.
    EXPECT_FALSE(s.typed_path_prefilled());
    t.platform().window.type(U"rom");
    t.step();
    EXPECT_EQ(s.typed_path(), "/mnt/cdrom") << "later keys add to what was typed";

    // Escape closes only the entry and not the browser, so it can be opened again with the listed
    // folder filled in.
    t.tap(Key::Escape);
    t.step();
    open_entry();
    t.tap(Key::Backspace);
    t.step();
    // The path ends in the "s" of "games", one byte, so cutting one byte equals deleting one
    // character. Typing "s" afterwards must restore the full path, which shows that the deletion
    // ended the replacing.
    const std::string edited = path_text(folder).substr(0, path_text(folder).size() - 1);
    EXPECT_EQ(s.typed_path(), edited);
    t.platform().window.type(U"s");
    t.step();
    EXPECT_EQ(s.typed_path(), edited + "s");

    t.tap(Key::Escape);
    t.step();
    open_entry();
    t.platform().window.set_clipboard(std::optional<std::string>("/media/disk"));
    t.hold(Key::LeftCtrl);
    t.tap(Key::V);
    t.step();
    t.release(Key::LeftCtrl);
    t.step();
    EXPECT_EQ(s.typed_path(), "/media/disk") << "a paste replaces it too";
}

// The screen's backdrop is the title's picture filling the canvas at a whole scale, on the base pack's
// canvas and on the original mode's.
TEST(OriginalScreenBackdrop, TheTitlePictureFillsTheCanvasInBothModes) {
    testing::ScopedEnv env;
    env.unset("VARDENHOLM_DATA");
    struct Case {
        Size canvas;
        platform::Rect source;
    };
    // The scale is the smallest whole number that covers the canvas. For 480x270 that is 1 and the
    // whole picture is used. For 640x400 it is 2, so a 320x200 part is needed, centred at
    // (480-320)/2 = 80 and (270-200)/2 = 35.
    for (const Case& c : {Case{{480, 270}, {0, 0, 480, 270}}, Case{{640, 400}, {80, 35, 320, 200}}}) {
        SCOPED_TRACE(c.canvas.w);
        test::TestApp t(c.canvas, true);
        // Four bytes for each pixel, all of one value: the test compares rectangles only, so the
        // picture's content does not matter.
        const auto png = platform::encode_png({480, 270, std::vector<std::uint8_t>(480 * 270 * 4, 60)});
        ASSERT_TRUE(png);
        t.platform().files.add("pack/gfx/ui/title.png", *png);
        t.app().gfx().canvas().set_size(c.canvas.w, c.canvas.h);
        ScanTools tools = default_scan_tools();
        tools.probe = fake_probe;
        t.start(std::make_unique<OriginalScreen>(false, tools));
        t.steps(20, 0.05f);
        EXPECT_TRUE(std::ranges::any_of(t.canvas_draws(), [&](const test::TextureDraw& d) {
            // Target and source have to match in the same draw; either one alone could belong to
            // another picture.
            return d.dest == platform::Rect{0, 0, c.canvas.w, c.canvas.h} && d.source == c.source;
        }));
    }
}

TEST_F(OriginalScreenTest, AFailedCheckOfTheSavedFolderIsToldOnce) {
    t.app().settings().original_dir = (dir.path() / "home").string();
    scans.tools.start = [](ScanWork) -> std::expected<shell::JobHandle<ScanMessage>, std::string> {
        return std::unexpected("out of threads");
    };
    OriginalScreen& s = open(false);
    // Many frames pass so that a check retried on every frame would show up as repeated toasts.
    t.steps(30);
    EXPECT_EQ(t.toasts(), (std::vector<std::string>{"작업 스레드를 시작하지 못했습니다: out of threads"}));
    EXPECT_TRUE(has_line(s, "판본을 확인하지 못했습니다"));
    // Unlike the picker, the main menu is still useful without a scan, so the screen stays open.
    EXPECT_EQ(t.top_name(), "original");
}

TEST(OriginalText, FittingKeepsTheEndOrTheStart) {
    test::TestApp t;
    gfx::Gfx& gfx = t.app().gfx();
    const std::string path = "/home/player/games/원작/설치";
    const float full = gfx.measure_text(path, gfx::FontKind::Main, 1);
    // A text exactly as wide as the space is not shortened.
    EXPECT_EQ(fit_label_end(gfx, path, full), path);
    EXPECT_EQ(fit_path_start(gfx, path, full), path);
    const std::string end = fit_label_end(gfx, path, full / 2);
    const std::string start = fit_path_start(gfx, path, full / 2);
    // The ellipsis takes three bytes in UTF-8, so dropping three bytes leaves the kept part, which
    // must be an exact prefix of the path, or a suffix for the other function.
    EXPECT_TRUE(end.ends_with("…") && path.starts_with(end.substr(0, end.size() - 3)));
    EXPECT_TRUE(start.starts_with("…") && path.ends_with(start.substr(3)));
    EXPECT_LE(gfx.measure_text(end, gfx::FontKind::Main, 1), full / 2);
    EXPECT_LE(gfx.measure_text(start, gfx::FontKind::Main, 1), full / 2);
    // When not even the ellipsis fits, it is still returned, so the result can be wider than the
    // limit.
    EXPECT_EQ(fit_label_end(gfx, path, 1), "…");
    // 1025 characters go in and 1024 come out. The last one kept is three bytes long, so the cap
    // counts characters and does not split one.
    EXPECT_EQ(cap_path_text(std::string(1023, 'a') + "가나"), std::string(1023, 'a') + "가");
    EXPECT_EQ(clipboard_first_line("a\r\nb"), "a");
    // A blank first line gives no value, even though the second line has text.
    EXPECT_EQ(clipboard_first_line(" \n b"), std::nullopt);
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
