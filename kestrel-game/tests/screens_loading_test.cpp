/*
 * Drives a real loading screen over fake files, one frame at a time, and checks where it ends (the
 * next screen, the gallery or an error screen) and what it showed and logged on the way. The order
 * is: put files, settings and answers in place, call open() to hand the screen to the app, then
 * run() to step until another screen is on top. The original mode tests add a fake service that
 * answers from fields the test sets and notes each call in a shared record. Its conversion runs on
 * a real worker thread, so those tests wait for the worker by time before run() counts frames. Two
 * tests at the top need no app and check plain functions.
 */
#include "kestrel/game/screens/loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/flow.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/original/service.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/title.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/fonts.hpp"
#include "support/golden.hpp"
#include "support/pack_files.hpp"
#include "support/test_app.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;

using test::bytes;

// Matches a whole entry, not a part of one, so an expected log line or toast has to be spelled out
// in full.
bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::find(texts, text) != texts.end();
}

bool contains_value(const std::vector<float>& values, float v) {
    return std::ranges::any_of(values, [v](float x) { return std::abs(x - v) < 1e-6f; });
}

TEST(PackErrorText, TheThreeKinds) {
    // The first two kinds are wrapped in Korean text around the file name, the second with the
    // reason in brackets. A plain message is passed through unchanged, so it must already read
    // well by itself.
    EXPECT_EQ(pack_error_text(load::PackError::not_found("rules/game.toml")),
              "rules/game.toml: 파일이 없습니다");
    EXPECT_EQ(pack_error_text(load::PackError::file("pack.toml", "bad key")),
              "pack.toml: 내용을 읽을 수 없습니다 (bad key)");
    EXPECT_EQ(pack_error_text(load::PackError::message("the pack chain is incomplete")),
              "the pack chain is incomplete");
}

TEST(FontLoadJobs, BodyThenSmallFontAtEveryPlace) {
    store::DataDirs dirs;
    dirs.pack_prefix = "data/mod/";
    dirs.chain_dirs = {"", "../base"};
    std::vector<std::string> opened;
    // Notes each path and answers at once with a failed read. A job that went on to its next place
    // while being built would therefore show up as extra entries in `opened`.
    const store::DiskReadStart disk = [&](const std::string& path) {
        opened.push_back(path);
        return store::finished_read(std::unexpected(std::string("none")));
    };
    // The second fallback spells the same place as the chain's second entry: "data/mod/" plus
    // "../base" plus "/" gives "data/mod/../base/". It has to be dropped, so four places after the
    // first shrink to the two left in `rest`.
    const std::vector<std::string> fallbacks = {"/opt/game/data/base/", "data/mod/../base/"};
    std::vector<FontJob> jobs = font_load_jobs(dirs, disk, fallbacks);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].slot, gfx::FontKind::Main);
    EXPECT_EQ(jobs[1].slot, gfx::FontKind::Small);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"data/mod/fonts/Galmuri11.ttf", "data/mod/fonts/Galmuri9.ttf"}))
        << "only the first place is opened at once";
    EXPECT_EQ(jobs[0].read.rest, (std::deque<std::string>{"data/mod/../base/fonts/Galmuri11.ttf",
                                                          "/opt/game/data/base/fonts/Galmuri11.ttf"}))
        << "the pack itself, named again as the chain's first place, is not tried twice";
}

TEST(LoadingFonts, APackWithoutFontsTakesTheBasePackFontsBesideTheGame) {
    test::TestApp bare;  // the chosen pack has no fonts; the base pack beside the executable has them
    test::add_pack(bare.platform().files, "pack/", test::small_pack_texts());
    // The fonts go to the first default pack place, not under "pack/", so they can only be found
    // by falling back beyond the chosen pack's own chain.
    const std::string base = store::dir_prefix(store::default_pack_dirs().front());
    for (auto kind : {gfx::FontKind::Main, gfx::FontKind::Small}) {
        auto font = test::read_font(kind);
        ASSERT_TRUE(font);
        bare.platform().files.add(base + std::string(gfx::font_path(kind)), *font);
    }
    auto made = std::make_unique<LoadingScreen>(false);
    // A borrowed pointer: the app owns the screen after start(). The loop reads it no longer than
    // the first frame with fonts ready, before the pack is through and the screen is replaced.
    const LoadingScreen* loading = made.get();
    bare.start(std::move(made));
    for (int i = 0; i < 100 && !loading->fonts_ready(); ++i)
        bare.step();
    EXPECT_TRUE(bare.app().gfx().font_errors().empty());
    // Other toasts may come, since this pack has no sound cues to load. Only one that opens with
    // the font message would mean that the fallback failed.
    for (const std::string& toast : bare.toasts()) {
        SCOPED_TRACE(toast);
        EXPECT_FALSE(toast.starts_with("글꼴을"));
    }
}

// A TestApp whose fake files hold the fonts under "pack/", with a real loading screen on it.
class LoadingTest : public ::testing::Test {
  protected:
    // A font that cannot be read is left out instead of failing here, because a constructor cannot
    // use the fatal ASSERT macros. The tests about fonts then fail by their own checks.
    LoadingTest() {
        for (auto kind : {gfx::FontKind::Main, gfx::FontKind::Small}) {
            auto font = test::read_font(kind);
            if (font) files().add(fmt::format("pack/{}", gfx::font_path(kind)), *font);
        }
        // A retry from the error screen gets its new loading screen from this hook. Giving it the
        // real class lets a second run() follow the retry just like the first load.
        t.on_loading = [](ScreenContext&, bool gallery) { return std::make_unique<LoadingScreen>(gallery); };
    }

    test::FakeFiles& files() { return t.platform().files; }

    // `screen` is borrowed from the app and is not reset when the app drops the screen. Read it
    // only while loading is known to be on top; current() is the check for the other cases. May be
    // called again in one test to start a fresh load.
    void open(bool gallery = false) {
        auto made = std::make_unique<LoadingScreen>(gallery);
        screen = made.get();
        t.start(std::move(made));
    }

    // Steps until the loading screen is gone (or the step limit); the statuses it showed, each once in a
    // row.
    std::vector<std::string> run(int limit = 600, float dt = 1.0f / 60.0f) {
        // Status and progress are read before each step, so the first sample is the untouched
        // screen with its bar at 0. With the default limit of 600 steps of 1/60 s, a load that
        // never ends is given up after 10 simulated seconds.
        std::vector<std::string> statuses;
        for (int i = 0; i < limit && t.top_name() == "loading"; ++i) {
            const LoadingScreen* now = current();
            if (now != nullptr) {
                // An empty status is skipped and a repeated one is kept once, so a file that takes
                // three frames gives a single entry. A status that comes back after another one
                // would be listed again.
                if (!now->status().empty() && (statuses.empty() || statuses.back() != now->status()))
                    statuses.push_back(now->status());
                progress.push_back(now->progress());
            }
            t.step(dt);
            stepped += dt;
            // After the step that replaces the screen current() is null, so this keeps the bar's
            // value from the last step that left the screen on top.
            if (const LoadingScreen* after = current()) screen_progress_at_end = after->progress();
        }
        // These 20 steps of 0.05 s add one second that is not counted in `stepped`, which
        // therefore measures loading time alone.
        t.steps(20, 0.05f);  // through the fade to the next screen
        return statuses;
    }

    const LoadingScreen* current() const {
        // The cast gives null as soon as another kind of screen is on top. wait_for_conversion()
        // relies on that to notice that loading has ended early with an error.
        return dynamic_cast<const LoadingScreen*>(const_cast<test::TestApp&>(t).app().top());
    }
    // Null unless an error screen is on top, so tests assert on it before they read a title or
    // choices. The pointer is good only until the app changes screens.
    const ErrorScreen* error_screen() { return dynamic_cast<const ErrorScreen*>(t.app().top()); }
    // The top screen's name, with the title and lines of an error screen.
    std::string describe() {
        std::string out = t.top_name();
        if (const ErrorScreen* error = error_screen()) {
            out += ": " + error->title();
            for (const std::string& line : error->messages())
                out += "\n  " + line;
        }
        return out;
    }

    test::TestApp t;
    LoadingScreen* screen = nullptr;
    // Grows over every run() of a test. A test that wants the values of a later load alone has to
    // clear it first.
    std::vector<float> progress;
    float screen_progress_at_end = 0;
    float stepped = 0;
};

TEST_F(LoadingTest, ASmallPackReachesTheTitle) {
    // With instant reads a status could come and go within one step, and run() would never sample
    // it. Three frames a file keep each name up long enough to be seen.
    test::add_pack(files(), "pack/", test::small_pack_texts(), 3);  // each read takes three frames
    open();
    const std::vector<std::string> statuses = run();
    ASSERT_EQ(t.flow_events.size(), 1u) << describe();
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
    EXPECT_EQ(t.top_name(), "flow");
    ASSERT_TRUE(t.app().game());
    EXPECT_EQ(t.app().game()->manifest.id, "base");
    EXPECT_EQ(t.app().data_dirs().chain_dirs, (std::vector<std::string>{""}));
    // Five is the least that can appear: the manifest, the fonts, at least one data file, the
    // rules being parsed and the media. The data files in between may change with the fixture, so
    // the last two are counted from the end.
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "pack.toml");
    EXPECT_EQ(statuses[1], "글꼴");
    EXPECT_TRUE(std::ranges::any_of(statuses, [](const std::string& s) {
        return s.ends_with(".toml") && s != "pack.toml";
    })) << "the data file being read";
    EXPECT_EQ(statuses[statuses.size() - 2], "규칙 해석");
    EXPECT_EQ(statuses.back(), "음악·그림");
    EXPECT_FLOAT_EQ(progress.front(), 0);
    // These are the marks between phases: the bar has to stand at 0.05, 0.8 and 0.9 in some
    // sampled frame, not jump over them.
    EXPECT_TRUE(contains_value(progress, 0.05f) && contains_value(progress, 0.8f) &&
                contains_value(progress, 0.9f));
    EXPECT_FLOAT_EQ(screen_progress_at_end, 1.0f);
    EXPECT_TRUE(std::ranges::is_sorted(progress)) << "the bar never goes back";
    EXPECT_TRUE(contains(t.log_texts(), "pack base 1.0 (시험 팩)"));
    const auto errors = t.log();
    EXPECT_TRUE(std::ranges::none_of(
        errors, [](const platform::LogRecord& r) { return r.level == platform::LogLevel::Error; }));
}

TEST_F(LoadingTest, ThroughTheFlowTheTitleOffersTheOriginalData) {
    // Sends the event on through the game's real flow, so the load ends on a true title screen.
    // The tests without this hook end on the screen named "flow" and look at the recorded events
    // instead. The event arrives as a const reference, hence the copy.
    t.on_flow = [](App& app, const FlowEvent& event) { return next_screen_for_flow(app, FlowEvent(event)); };
    test::add_pack(files(), "pack/", test::small_pack_texts());
    open();
    run();
    const auto* title = dynamic_cast<const TitleScreen*>(t.app().top());
    ASSERT_NE(title, nullptr) << describe();
    std::vector<std::string> labels;
    for (const ui::MenuItem& item : title->menu().items)
        labels.push_back(item.label);
    EXPECT_TRUE(contains(labels, "원작 데이터")) << "no data folder was given";
    EXPECT_TRUE(contains(labels, "새 게임"));
}

TEST_F(LoadingTest, WithoutAPackTomlTheErrorNamesTheReadAndTheDataLocations) {
    // These two fields only feed the text of the error. The read itself still goes to
    // "pack/pack.toml", as the first expected line shows. Two searched places give a line of their
    // own, joined by a comma.
    t.app().data_dirs().pack_display = "data/base";
    t.app().data_dirs().searched = {"/opt/kestrel/data/base", "data/base"};
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr) << t.top_name();
    EXPECT_EQ(error->title(), "데이터 팩을 찾을 수 없습니다");
    EXPECT_EQ(error->messages(),
              (std::vector<std::string>{"pack/pack.toml: No such file or directory", "데이터 위치: data/base",
                                        "찾아본 위치: /opt/kestrel/data/base, data/base",
                                        "--data <폴더> 옵션이나 VARDENHOLM_DATA 환경 변수로 데이터 팩 위치를 "
                                        "지정할 수 있습니다."}));
    EXPECT_EQ(error->choices(), (std::vector<ErrorChoice>{ErrorChoice::Retry, ErrorChoice::Quit}));
    EXPECT_EQ(error->menu().items[0].label, "다시 시도");
    EXPECT_EQ(error->menu().items[1].label, "종료");
    EXPECT_TRUE(t.toasts().empty()) << "the fonts were read all the same";
    EXPECT_TRUE(
        contains(t.log_texts(), "데이터 팩을 찾을 수 없습니다: pack/pack.toml: No such file or directory"));

    // The pack arrives; retrying reads it.
    test::add_pack(files(), "pack/", test::small_pack_texts());
    // The first menu item is the retry, so one confirm is enough. The recorded mode shows that the
    // new loading screen was asked for without the gallery.
    t.tap(Key::Z);
    run();
    EXPECT_EQ(t.loading_modes, (std::vector<bool>{false}));
    EXPECT_EQ(t.top_name(), "flow");
}

TEST_F(LoadingTest, ASingleSearchedPlaceIsNotListedAgain) {
    t.app().data_dirs().pack_display = "/my/pack";
    t.app().data_dirs().searched = {"/my/pack"};
    // The byte 0xFF can occur nowhere in UTF-8, so the manifest is found and read but refused as
    // text. The title is the same as for a missing file; only the first line tells the two apart.
    // The one searched place equals the displayed one, so its line is left out.
    files().add("pack/pack.toml", bytes("id = \"x\"\nname = \"\xFF\"\n"));
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "데이터 팩을 찾을 수 없습니다");
    EXPECT_EQ(error->messages(),
              (std::vector<std::string>{"pack.toml: UTF-8 텍스트가 아닙니다", "데이터 위치: /my/pack",
                                        "--data <폴더> 옵션이나 VARDENHOLM_DATA 환경 변수로 데이터 팩 위치를 "
                                        "지정할 수 있습니다."}));
}

TEST_F(LoadingTest, AThreePackChainReadsEachManifestInOrder) {
    test::add_pack(files(), "pack/",
                   {{"pack.toml", test::fixture_manifest("top", "위", "extends = \"../mid\"\n")}});
    // Each parent is written relative to the pack that names it, but the chain is kept relative to
    // the first pack. From "../mid", "../base" becomes "../mid/../base", which is shortened to
    // "../base" and read as "pack/../base/pack.toml".
    test::add_pack(files(), "pack/../mid/",
                   {{"pack.toml", test::fixture_manifest("mid", "중간", "extends = \"../base\"\n")}});
    test::add_pack(files(), "pack/../base/", test::small_pack_texts());
    open();
    run();
    EXPECT_EQ(t.top_name(), "flow");
    std::vector<std::string> manifests;
    // Keeps the requests in the order they were made, so the comparison also fails if a manifest
    // is read twice, for instance once for the chain and again with the data.
    for (const std::string& path : files().requested())
        if (path.ends_with("pack.toml")) manifests.push_back(path);
    EXPECT_EQ(manifests, (std::vector<std::string>{"pack/pack.toml", "pack/../mid/pack.toml",
                                                   "pack/../base/pack.toml"}));
    std::vector<std::string> chain_lines;
    for (const std::string& line : t.log_texts())
        if (line.starts_with("pack ") || line.starts_with("  extends ")) chain_lines.push_back(line);
    EXPECT_EQ(chain_lines, (std::vector<std::string>{"pack top 1.0 (위)", "  extends ../mid: mid 1.0 (중간)",
                                                     "  extends ../base: base 1.0 (시험 팩)"}));
    EXPECT_EQ(t.app().data_dirs().chain_dirs, (std::vector<std::string>{"", "../mid", "../base"}));
    ASSERT_TRUE(t.app().game());
    EXPECT_EQ(t.app().game()->manifest.id, "top");
}

TEST_F(LoadingTest, AnUnreadableParentIsAPackError) {
    // The chosen pack's own manifest is readable here, so this is not the "pack not found" title.
    // The failed read of the parent is reported against the file that names it, with the read's
    // own error nested inside the brackets.
    test::add_pack(files(), "pack/",
                   {{"pack.toml", test::fixture_manifest("top", "위", "extends = \"../gone\"\n")}});
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "데이터 팩 오류");
    ASSERT_FALSE(error->messages().empty());
    EXPECT_EQ(error->messages()[0],
              "pack.toml: 내용을 읽을 수 없습니다 (extends `../gone`, but ../gone/pack.toml cannot be read: "
              "pack/../gone/pack.toml: No such file or directory)");
}

// Whatever the loader throws is the pack's error on the error screen, not a crash of the game.
TEST_F(LoadingTest, ALoaderThatThrowsIsAPackError) {
    test::add_pack(files(), "pack/", test::small_pack_texts());
    // The screen is built by hand instead of through open(), because the second constructor
    // argument replaces the function that turns the read files into a pack. `screen` is set as
    // open() would set it.
    auto made = std::make_unique<LoadingScreen>(
        false, [](const load::PackFileReader&) -> std::expected<load::LoadedPack, load::PackError> {
            throw std::bad_alloc();
        });
    screen = made.get();
    t.start(std::move(made));
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr) << describe();
    EXPECT_EQ(error->title(), "데이터 팩 오류");
    ASSERT_FALSE(error->messages().empty());
    // The tail is the exception's what() text, which libstdc++ and libc++ both give as
    // "std::bad_alloc". Another standard library may word it differently.
    EXPECT_EQ(error->messages()[0], "loading crashed: std::bad_alloc");
    EXPECT_FALSE(t.app().game());
}

TEST_F(LoadingTest, UnreadableDataFilesAreListedByName) {
    test::PackTexts pack = test::small_pack_texts();
    pack.erase("rules/terrain.toml");
    test::add_pack(files(), "pack/", pack);
    // Three ways to fail in one load: a file that is absent, one with broken text and one whose
    // read gives an error. 0xC3 opens a two-byte character, but 0x28 is a plain bracket and cannot
    // continue it. These calls must follow add_pack(), as they replace entries it made.
    files().add("pack/rules/items.toml", bytes("name = \"\xC3\x28\""));
    files().add_error("pack/officers.toml", "Permission denied");
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "데이터 팩 파일을 읽을 수 없습니다");
    ASSERT_GE(error->messages().size(), 3u);
    // The list is in order of file name, not in the order the faults were set up. Only its first
    // three lines are compared, since lines about the data's location may follow.
    EXPECT_EQ(
        std::vector<std::string>(error->messages().begin(), error->messages().begin() + 3),
        (std::vector<std::string>{"officers.toml: pack/officers.toml: Permission denied",
                                  "rules/items.toml: UTF-8 텍스트가 아닙니다",
                                  "rules/terrain.toml: pack/rules/terrain.toml: No such file or directory"}));
    EXPECT_FALSE(t.app().game());
}

TEST_F(LoadingTest, TwentyCheckErrorsShowTwelveAndCountTheRest) {
    test::PackTexts pack = test::small_pack_texts();
    for (int i = 0; i < 20; ++i)
        pack["officers.toml"] += test::fixture_officer(fmt::format("lost{:02}", i), "길 잃은 이", "ghost");
    test::add_pack(files(), "pack/", pack);
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr) << t.top_name();
    EXPECT_EQ(error->title(), "데이터 팩 검증 실패");
    const std::vector<std::string>& lines = error->messages();
    // Twelve errors are written out, one line counts the rest (20 - 12 = 8), and two closing lines
    // follow, the first of them with the data's location.
    ASSERT_EQ(lines.size(), 12u + 1u + 2u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(lines[i].starts_with("officer lost") || lines[i].find("ghost") != std::string::npos)
            << lines[i];
    EXPECT_EQ(lines[12], "… 외 8건");
    EXPECT_TRUE(lines[13].starts_with("데이터 위치: "));
    EXPECT_FALSE(t.app().game()) << "a pack that fails its check is not kept";
}

TEST_F(LoadingTest, CheckWarningsAloneOnlyReachTheLog) {
    test::PackTexts pack = test::small_pack_texts();
    const std::string named = "name = \"첫 전투\"";
    // If the fixture's battle were renamed, find() would give npos and replace() would throw
    // std::out_of_range. The test then fails loudly instead of checking a pack without the
    // warning.
    pack["battles/b01.toml"].replace(pack["battles/b01.toml"].find(named), named.size(), "name = \"\"");
    test::add_pack(files(), "pack/", pack);
    open();
    run();
    EXPECT_EQ(t.top_name(), "flow") << describe();
    const auto records = t.log();
    EXPECT_TRUE(std::ranges::any_of(records, [](const platform::LogRecord& r) {
        return r.level == platform::LogLevel::Warning && r.target == platform::log_target::kLoading &&
               r.text.starts_with("pack: ") && r.text.ends_with(": name is empty");
    }));
}

TEST_F(LoadingTest, MissingMediaReachTheTitleWithinFourSecondsWithToasts) {
    test::add_pack(files(), "pack/", test::small_pack_texts());
    // A read of a million frames cannot end within the 2000 steps of this run, so the title music
    // stays pending while the missing cues fail at once. That gives both toasts: one for failed
    // files and one for files still on their way.
    files().add("pack/bgm/title.ogg", bytes("never done"), 1'000'000);  // still loading
    open();
    run(2000);
    EXPECT_EQ(t.top_name(), "flow");
    // 2000 steps of 1/60 s would be over 33 seconds, so it is the screen's own four-second limit
    // that ends the run. The upper bound leaves half a second for the frames spent outside that
    // wait.
    EXPECT_GE(stepped, 4.0f);
    EXPECT_LT(stepped, 4.5f);
    const std::vector<std::string> toasts = t.toasts();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_TRUE(
        toasts[0].starts_with("불러오지 못한 파일이 있습니다: sfx/cursor, sfx/confirm, sfx/cancel 외 "));
    EXPECT_TRUE(toasts[0].ends_with("개 (기본 그림·소리로 표시합니다)"));
    EXPECT_EQ(toasts[1], "음악·그림을 아직 불러오는 중입니다. 게임은 계속 진행됩니다.");
    EXPECT_TRUE(contains(t.log_texts(), "media: still loading after 4s, starting anyway"));
}

TEST_F(LoadingTest, WithoutAnAudioDeviceNoSoundIsReadOrBlamed) {
    // The pack has no cues either: with a device each one would be read, fail and be named.
    t.platform().audio.unplug();
    test::add_pack(files(), "pack/", test::small_pack_texts());
    open();
    run();
    EXPECT_EQ(t.top_name(), "flow");
    // Toasts as such are allowed, since pictures or music may still fail. What must not appear is
    // a sound file's name, because without a device the files were never tried.
    for (const std::string& toast : t.toasts()) {
        SCOPED_TRACE(toast);
        EXPECT_EQ(toast.find("sfx/"), std::string::npos) << "the media files are not at fault";
    }
    for (const std::string& line : t.log_texts()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("sfx/"), std::string::npos);
    }
    for (const std::string& path : files().requested()) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.find("/sfx/"), std::string::npos) << "no sound is read";
    }
}

TEST_F(LoadingTest, TheSamePlacesKeepTheAssetStore) {
    // Counts requests for the cue, whether or not they succeed, so a store that was rebuilt shows
    // up as one request more.
    const auto cue_reads = [](const test::FakeFiles& f) {
        return std::ranges::count(f.requested(), std::string("pack/sfx/cursor.wav"));
    };
    t.load_cues();
    // Set to the very chain the load is going to find, so the places do not change and the store
    // with its loaded cue is kept. The second app below skips this line: its cue is asked for once
    // by load_cues() and once more by the new store, which makes two.
    t.app().data_dirs().chain_dirs = {""};
    test::add_pack(files(), "pack/", test::small_pack_texts());
    open();
    run();
    ASSERT_EQ(t.top_name(), "flow");
    EXPECT_EQ(cue_reads(files()), 1) << "the loaded cue stays loaded";

    test::TestApp other;  // the chain's places not yet known: a new store, the cue read again
    other.load_cues();
    test::add_pack(other.platform().files, "pack/", test::small_pack_texts());
    other.start(std::make_unique<LoadingScreen>(false));
    other.steps(300);
    ASSERT_EQ(other.top_name(), "flow");
    EXPECT_EQ(cue_reads(other.platform().files), 2);
}

TEST_F(LoadingTest, FontsThatCannotBeReadAreAToastAndLoadingGoesOn) {
    test::TestApp bare;  // no fonts among the files
    test::add_pack(bare.platform().files, "pack/", test::small_pack_texts());
    auto made = std::make_unique<LoadingScreen>(false);
    const LoadingScreen* loading = made.get();
    bare.start(std::move(made));
    for (int i = 0; i < 100 && !loading->fonts_ready(); ++i)
        bare.step();
    const std::vector<std::string> toasts = bare.toasts();
    ASSERT_FALSE(toasts.empty());
    EXPECT_TRUE(toasts[0].starts_with("글꼴을 불러오지 못했습니다: ")) << toasts[0];
    EXPECT_TRUE(toasts[0].ends_with(" (기본 글꼴로 표시합니다)"));
    // The first place is also the chain's first entry, so a list built without removing repeats
    // would name it twice. Searching again from one character past the first hit proves that it
    // does not.
    for (const std::string_view path : {"pack/fonts/Galmuri11.ttf", "pack/fonts/Galmuri9.ttf"}) {
        SCOPED_TRACE(path);
        const std::size_t first = toasts[0].find(path);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(toasts[0].find(path, first + 1), std::string::npos) << "each place named once";
    }
    // Three hundred more frames for the rest of the load: the failed fonts must not hold it back
    // or turn into an error screen.
    bare.steps(300);
    EXPECT_EQ(bare.top_name(), "flow");
}

TEST_F(LoadingTest, GalleryModeWithoutAPackLoadsTheFontsAndOpensTheGallery) {
    // The same missing manifest that gives an error screen in a normal load is only logged here,
    // because the gallery can open without any pack.
    open(true);
    run();
    EXPECT_EQ(t.top_name(), "gallery") << describe();
    EXPECT_TRUE(contains(t.log_texts(),
                         "gallery: pack chain unavailable: pack/pack.toml: No such file or directory"));
    EXPECT_FALSE(t.app().game());
    std::vector<std::string> read;
    // Cue requests are left out because they say nothing about the pack or the fonts. Both fonts
    // are found at their first place, so no further place is asked, and the list ends after three
    // reads.
    for (const std::string& path : files().requested())
        if (!path.starts_with("pack/sfx/")) read.push_back(path);
    EXPECT_EQ(read, (std::vector<std::string>{"pack/pack.toml", "pack/fonts/Galmuri11.ttf",
                                              "pack/fonts/Galmuri9.ttf"}));
}

TEST_F(LoadingTest, GalleryModeWithAPackReadsOnlyTheChain) {
    test::add_pack(files(), "pack/",
                   {{"pack.toml", test::fixture_manifest("top", "위", "extends = \"../base\"\n")}});
    test::add_pack(files(), "pack/../base/", test::small_pack_texts());
    open(true);
    run();
    EXPECT_EQ(t.top_name(), "gallery") << describe();
    EXPECT_EQ(t.app().data_dirs().chain_dirs, (std::vector<std::string>{"", "../base"}));
    EXPECT_FALSE(t.app().game());
    // The manifests are needed to learn the chain's places, where the gallery finds its pictures
    // and fonts. Any other .toml file would mean that the game data was read too.
    for (const std::string& path : files().requested())
        EXPECT_FALSE(path.ends_with(".toml") && !path.ends_with("pack.toml")) << path << " was read";
}

TEST_F(LoadingTest, GoldenBeforeAndAfterTheFonts) {
    test::PackTexts pack = test::small_pack_texts();
    const std::string manifest = pack["pack.toml"];
    // Both files are taken out and added again below with delays of their own, which fix the two
    // moments for the pictures. The manifest takes 12 frames, so it is still being read at step 6.
    // The campaign file never ends, so the load stands still at its name when step 20 comes.
    pack.erase("pack.toml");
    pack.erase("campaign.toml");
    test::add_pack(files(), "pack/", pack);
    files().add("pack/pack.toml", bytes(manifest), 12);
    files().add("pack/campaign.toml", bytes(test::kFixtureCampaign), 1'000'000);
    open();
    t.steps(6, 0.05f);
    ASSERT_EQ(screen->status(), "pack.toml");
    ASSERT_FALSE(screen->fonts_ready());
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "loading_before_fonts"));
    t.steps(14, 0.05f);
    ASSERT_TRUE(screen->fonts_ready());
    ASSERT_EQ(screen->status(), "campaign.toml");
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "loading_after_fonts"));
}

// ---- original mode ----

// A music job that only tells when it is dropped.
class MusicJobProbe final : public OriginalMusicJob {
  public:
    // The flag is shared so that the test can still read it after the job is gone. It must not be
    // null, since the destructor writes through it unconditionally.
    explicit MusicJobProbe(std::shared_ptr<bool> dropped) : dropped_(std::move(dropped)) {}
    ~MusicJobProbe() override { *dropped_ = true; }
    bool poll(ScreenContext&) override { return false; }

  private:
    std::shared_ptr<bool> dropped_;
};

// What the loading screen asked of original mode.
struct OriginalCalls {
    // Each list is in the order of the calls, so a comparison checks both how often and in which
    // order the screen asked. Nothing resets them but the test itself.
    std::vector<std::string> probed;
    std::vector<std::string> converted;
    std::vector<load::BaseGameData> inputs;
    std::vector<std::string> music;
    std::vector<std::pair<std::string, std::string>> looked_for;  // pack directory, chain directory
};

// The answers a test sets; the conversion runs as `work` on a real worker thread.
class FakeOriginalMode final : public original::OriginalModeService {
  public:
    explicit FakeOriginalMode(std::shared_ptr<OriginalCalls> calls) : calls_(std::move(calls)) {}

    original::ProbeResult probe_original_folder(const std::string& folder) override {
        calls_->probed.push_back(folder);
        // With no answer set, the folder is checked for real on disk. The test of a deleted folder
        // depends on this, so it gets the true error text.
        return probe ? *probe : original::probe_install_folder(folder);
    }
    original::OriginalModeJob spawn_original_mode_worker(const std::string& folder,
                                                         original::OriginalModeInput input) override {
        calls_->converted.push_back(folder);
        // The base data is moved into the record, and `work` receives nothing but the progress
        // callback. A test's conversion therefore cannot depend on the input; the test checks it
        // afterwards through `inputs`.
        calls_->inputs.push_back(std::move(input.base));
        return original::OriginalModeJob::start(folder, work);
    }
    std::unique_ptr<OriginalMusicJob> spawn_original_music_worker(const std::string& folder,
                                                                  std::uint8_t) override {
        calls_->music.push_back(folder);
        // The flag given here is known to nobody else, so this job only proves that one was
        // started. A test that wants to see a job dropped puts in its own probe.
        return std::make_unique<MusicJobProbe>(std::make_shared<bool>(false));
    }
    std::optional<original::ConvertedPackProblem> find_original_pack_at(std::string_view pack_dir,
                                                                        std::string_view chain_dir) override {
        calls_->looked_for.emplace_back(pack_dir, chain_dir);
        // Answers by chain directory alone; the pack directory is only noted. A test names the
        // stale place in the same spelling as the chain, such as "../base".
        auto found = stale.find(std::string(chain_dir));
        if (found == stale.end()) return std::nullopt;
        return found->second;
    }

    std::optional<original::ProbeResult> probe;  // none: the real check of the folder
    original::ConversionWork work;
    std::map<std::string, original::ConvertedPackProblem> stale;  // by chain directory

  private:
    std::shared_ptr<OriginalCalls> calls_;
};

original::ProbeResult supported() {
    import::edition::EditionIdentification found;
    found.id = import::edition::EditionId::tinderbox;
    return {original::ProbeResult::Supported{found}};
}

store::Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A converted pack that extends the test's base pack beside it.
original::ConvertedPack converted_pack() {
    original::ConvertedPack pack;
    // The pack is mounted as "original", so "../pack" leads from there to "pack/", where the
    // fixture put the base pack. It has this single file, which is why the mount is logged with 1
    // file unless a test adds more.
    pack.files["pack.toml"] = bytes_of(test::fixture_manifest("original", "원작", "extends = \"../pack\"\n"));
    return pack;
}

kestrel::import::pack::ImportReport report_item(import::pack::ImportStatus status, bool requested = false) {
    import::pack::ImportReport item;
    item.status = status;
    item.requested = requested;
    item.summary = "요약";
    return item;
}

// Opens a gate that a worker waits at; the wait gives up by itself, so no worker outlives a failed test
// for long.
struct Gate {
    // Atomic because the test's thread opens the gate while the worker's thread polls it.
    std::atomic<bool> open{false};
    void wait() const {
        (void)testing::eventually([this] { return open.load(); });
    }
};

// Settings that ask for original mode, the base pack under "pack/" and a fake original mode.
class OriginalLoadingTest : public LoadingTest {
  protected:
    OriginalLoadingTest() {
        // A value set on the developer's machine would choose another data pack and could keep the
        // conversion from being tried at all.
        env.unset("VARDENHOLM_DATA");
        env.user_data_at(temp.path());  // where a crashed worker's record goes
        t.app().settings().original_dir = "/games/original";
        t.app().settings().original_mode = true;
        auto fake = std::make_unique<FakeOriginalMode>(calls);
        // The app takes ownership of the service in the next line, so this pointer is taken first.
        // It stays usable as long as no test replaces the app's service.
        original = fake.get();
        t.app().original_mode() = std::move(fake);
        test::add_pack(files(), "pack/", test::small_pack_texts());
    }

    // Steps, giving the worker time, until the conversion has ended and its pack is mounted or the
    // screen is gone.
    void wait_for_conversion() {
        (void)testing::eventually([&] {
            // Waits by real time, not by a count of frames: the 600 quick steps of run() could be
            // over before the worker thread has finished. It stops as soon as the pack is mounted,
            // with the second pass over the chain still to come, so callers follow it with run().
            t.step();
            const LoadingScreen* now = current();
            return now == nullptr ||
                   std::holds_alternative<OriginalRequest::Mounted>(now->original_request().value);
        });
    }

    testing::TempDir temp;
    testing::ScopedEnv env;
    // Shared because this member is destroyed before the base class's app, which still owns the
    // service that writes to it.
    std::shared_ptr<OriginalCalls> calls = std::make_shared<OriginalCalls>();
    FakeOriginalMode* original = nullptr;
};

TEST_F(OriginalLoadingTest, AChosenDataDirectoryLoadsTheBasePackWithoutConverting) {
    // Who counts as having chosen the data directory is the store's `find_data_dirs` (its own tests).
    struct Case {
        const char* name;
        bool chosen_by_player;
        bool original_mode;
        bool probed;
    };
    const Case cases[] = {
        {"settings alone", false, true, true},
        {"a data directory chosen", true, true, false},
        {"original mode off", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls->probed.clear();
        // An answer that always leads to the error screen makes the final screen a second witness:
        // "error" can only come from a folder that was looked at, while "flow" means the base pack
        // was simply loaded.
        original->probe = original::ProbeResult{original::ProbeResult::Unreadable{"/games/original: gone"}};
        t.app().data_dirs().chosen_by_player = c.chosen_by_player;
        t.app().settings().original_mode = c.original_mode;
        open();
        run();
        EXPECT_EQ(calls->probed.size(), c.probed ? 1u : 0u);
        EXPECT_EQ(t.top_name(), c.probed ? "error" : "flow") << describe();
        EXPECT_TRUE(calls->converted.empty());
    }
}

TEST_F(OriginalLoadingTest, AFolderThatCannotBeUsedIsShownAfterTheBasePackIsChecked) {
    testing::TempDir gone_parent;
    // The parent exists but this child is never created, which is how a folder deleted since it
    // was chosen looks to the real check.
    const std::string gone = (gone_parent.path() / "deleted").string();
    const std::string advice =
        "폴더가 옮겨졌거나 지워졌다면 다시 골라 주세요. 기본 팩으로는 계속 플레이할 수 있습니다.";
    import::edition::EditionIdentification pc98;
    pc98.id = import::edition::EditionId::copperline;
    pc98.evidence = {"PC-98 disk images found", "no DOS/V executable"};
    import::edition::EditionIdentification nothing;  // an unknown edition without findings

    struct Case {
        const char* name;
        std::optional<original::ProbeResult> probe;  // none: the real check
        std::string title;
        std::vector<std::string> lines;
    };
    // The second line of each list is the reason, and the loop below reuses it as the expected log
    // text, so it has to stay at index 1. Findings come last, after a blank line and each with a
    // dash; without findings the blank line is missing too.
    const Case cases[] = {
        {"deleted since it was chosen",
         std::nullopt,
         "원작 폴더를 찾을 수 없습니다",
         {"원작 폴더: " + gone, "폴더를 읽을 수 없습니다: " + gone + ": No such file or directory", advice}},
        {"another edition, with findings",
         original::ProbeResult{original::ProbeResult::Unsupported{pc98}},
         "원작 폴더를 쓸 수 없습니다",
         {"원작 폴더: " + gone, "PC-98 디스크 이미지 — 아직 원작 모드를 지원하지 않는 판본입니다", advice, "",
          "- PC-98 disk images found", "- no DOS/V executable"}},
        {"no edition, no findings",
         original::ProbeResult{original::ProbeResult::Unsupported{nothing}},
         "원작 폴더를 쓸 수 없습니다",
         {"원작 폴더: " + gone, "이 폴더에서 원작 파일을 찾지 못했습니다", advice}},
    };
    t.app().settings().original_dir = gone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        original->probe = c.probe;
        open();
        run();
        const ErrorScreen* error = error_screen();
        ASSERT_NE(error, nullptr) << describe();
        EXPECT_EQ(error->title(), c.title);
        EXPECT_EQ(error->messages(), c.lines);
        EXPECT_EQ(error->choices(), (std::vector<ErrorChoice>{ErrorChoice::Reload, ErrorChoice::OtherFolder,
                                                              ErrorChoice::BasePack, ErrorChoice::Quit}));
        EXPECT_TRUE(contains(t.log_texts(), "original mode: " + c.lines[1]));
        EXPECT_TRUE(calls->converted.empty());
        // The base pack passed its check in this load, yet it is not handed to the app: doing so
        // would leave a playable game behind an error that still asks what to play.
        EXPECT_FALSE(t.app().game()) << "the base pack was only loaded to be converted against";
    }
    EXPECT_TRUE(contains(files().requested(), "pack/battles/b01.toml")) << "the whole pack was read first";

    // A base pack that fails its check is reported before the folder is looked at.
    calls->probed.clear();
    // The bad officer replaces the good pack in the fake files. The record of probes was cleared
    // just before, so its staying empty shows that the pack's check stops the load ahead of the
    // folder's check.
    test::PackTexts broken = test::small_pack_texts();
    broken["officers.toml"] += test::fixture_officer("lost", "길 잃은 이", "ghost");
    test::add_pack(files(), "pack/", broken);
    open();
    run();
    ASSERT_NE(error_screen(), nullptr);
    EXPECT_EQ(error_screen()->title(), "데이터 팩 검증 실패");
    EXPECT_TRUE(calls->probed.empty());
}

TEST_F(OriginalLoadingTest, ABasePackAtTheTopOfADriveHasNoPlaceForTheConvertedPack) {
    // The converted pack is placed beside the base pack: "pack/" gives "original/". The top of a
    // drive has no folder above it and so no place beside it. The prefix decides where files are
    // read; the display form is what the message shows.
    t.app().data_dirs().pack_prefix = "D:/";
    t.app().data_dirs().pack_display = "D:\\";
    test::add_pack(files(), "D:/", test::small_pack_texts());
    // The folder itself is fine, so the missing place is the one reason left to stop. `work` can
    // stay unset because no conversion may begin.
    original->probe = supported();
    open();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr) << describe();
    EXPECT_EQ(error->title(), "원작 모드를 시작할 수 없습니다");
    EXPECT_EQ(error->messages(), (std::vector<std::string>{
                                     "기본 팩 폴더 D:\\ 옆에 원작 모드 팩을 둘 수 없습니다(드라이브 최상위 "
                                     "폴더). 기본 팩을 하위 폴더로 옮겨 주세요."}));
    EXPECT_TRUE(calls->converted.empty());
}

TEST_F(OriginalLoadingTest, AConversionIsMountedAndTheChainIsReadAgainThroughIt) {
    using import::pack::ImportStatus;
    original->probe = supported();
    // Shared with the worker's function, which holds its own copy. If an assertion ends the test
    // early, a worker still waiting does not touch a destroyed gate.
    auto gates = std::make_shared<std::array<Gate, 2>>();
    original::ConvertedPack pack = converted_pack();
    // One part for each way a conversion can end. The toast must name the partial, the failed and
    // the requested but missing part; the extracted and the unsupported ones appear in the log
    // alone.
    pack.report["maps"] = report_item(ImportStatus::Partial);
    pack.report["maps"].notes = {"map 3: tiles out of range"};
    pack.report["music"] = report_item(ImportStatus::Extracted);
    pack.report["portraits"] = report_item(ImportStatus::Unsupported);
    pack.report["sprites"] = report_item(ImportStatus::MissingSource, true);
    pack.report["tiles"] = report_item(ImportStatus::Failed);
    // Reports a step count and then holds still, so the test can look at the bar in a known state.
    // Without the gates the worker could finish before the first value was ever seen.
    original->work = [gates,
                      pack](const original::ConversionProgress& progress) -> original::ConversionOutcome {
        progress(3);
        (*gates)[0].wait();
        progress(9);
        (*gates)[1].wait();
        return pack;
    };
    auto old_music_dropped = std::make_shared<bool>(false);
    t.app().music_job() = std::make_unique<MusicJobProbe>(old_music_dropped);
    open();

    const auto progress_reaches = [&](float value) {
        // The worker's report arrives at some later frame, so this keeps stepping until the bar
        // shows the value or the wait gives up with false.
        return testing::eventually([&] {
            t.step();
            return std::abs(screen->progress() - value) < 1e-6f;
        });
    };
    // Six steps make a full bar, so 3 gives 3 / 6 = 0.5. The later report of 9 would be 1.5 and is
    // held at 1.0.
    EXPECT_TRUE(progress_reaches(0.5f)) << describe();
    EXPECT_EQ(screen->status(), "원작 변환");
    EXPECT_TRUE(std::holds_alternative<OriginalRequest::Folder>(screen->original_request().value));
    (*gates)[0].open = true;
    EXPECT_TRUE(progress_reaches(1.0f)) << "nine steps fill the bar as six do";
    EXPECT_FALSE(t.app().game());
    // The music of an earlier load has to live on while the outcome is open. It is dropped once
    // the new pack has taken over, which is checked after the run.
    EXPECT_FALSE(*old_music_dropped);
    (*gates)[1].open = true;
    ASSERT_TRUE(testing::eventually([&] {
        t.step();
        return std::holds_alternative<OriginalRequest::Mounted>(screen->original_request().value);
    }));
    EXPECT_FLOAT_EQ(screen->progress(), 0) << "the bar starts again";
    // One frame is enough to start the second pass, which now reads the chain through the mounted
    // pack instead of the base pack.
    t.step();
    EXPECT_EQ(screen->status(), "pack.toml") << "the chain is read again";
    progress.clear();
    run();

    ASSERT_EQ(t.top_name(), "flow") << describe();
    EXPECT_FLOAT_EQ(progress.front(), 0);
    EXPECT_TRUE(contains_value(progress, 0.05f));
    ASSERT_TRUE(t.app().game());
    EXPECT_EQ(t.app().game()->manifest.id, "original");
    EXPECT_EQ(t.app().data_dirs().pack_prefix, "original/");
    EXPECT_EQ(t.app().data_dirs().pack_display, "원작 모드 (메모리 변환: /games/original)");
    EXPECT_EQ(t.app().data_dirs().chain_dirs, (std::vector<std::string>{"", "../pack"}));
    // Index into the chain: entry 0 is the converted pack itself and entry 1 the base pack it
    // extends.
    EXPECT_EQ(t.app().data_dirs().original_index, 0u);
    EXPECT_EQ(t.app().memfs().root(), "original");
    ASSERT_EQ(calls->inputs.size(), 1u);
    EXPECT_EQ(calls->inputs[0].extends, "../pack");
    EXPECT_EQ(calls->inputs[0].edition_choice, 255);
    // The second pass sees a pack already mounted and must not look at the folder again, or
    // loading would convert and start over without end.
    EXPECT_EQ(calls->probed, (std::vector<std::string>{"/games/original"})) << "converted once";
    EXPECT_TRUE(calls->looked_for.empty()) << "a mounted load checks no converted pack on disk";

    EXPECT_TRUE(*old_music_dropped);
    EXPECT_EQ(calls->music, (std::vector<std::string>{"/games/original"}));
    EXPECT_TRUE(t.app().music_job());
    EXPECT_TRUE(
        contains(t.toasts(), "원작에서 일부를 변환하지 못해 기본 팩 그림을 씁니다: maps, sprites, tiles"));
    const std::vector<std::string> log = t.log_texts();
    for (const char* line :
         {"original mode: converting /games/original (한국어 DOS/V판 — 원작 모드로 플레이할 수 있습니다)",
          "original mode: maps Partial: 요약", "original mode: maps: map 3: tiles out of range",
          "original mode: music Extracted: 요약", "original mode: portraits Unsupported: 요약",
          "original mode: sprites MissingSource: 요약", "original mode: tiles Failed: 요약",
          "original mode: 1 files mounted at original"})
        EXPECT_TRUE(contains(log, line)) << line;
}

TEST_F(OriginalLoadingTest, TheRemakeMapsArePendingUntilAConversionBringsThem) {
    original->probe = supported();
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool pending;
    };
    // Only a file inside "gfx/remake/maps/" counts as a remade map. The second case has a
    // "maps.png" right beside that folder, which a looser match on the name's beginning would
    // wrongly accept.
    const Case cases[] = {
        {"no remade pictures", {"gfx/original/maps/m01.png"}, true},
        {"remade units only", {"gfx/remake/units/a.png", "gfx/remake/maps.png"}, true},
        {"remade maps", {"gfx/remake/units/a.png", "gfx/remake/maps/m01.png"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        original::ConvertedPack pack = converted_pack();
        for (const std::string& file : c.files)
            pack.files[file] = bytes_of("png");
        original->work = [pack](const original::ConversionProgress&) -> original::ConversionOutcome {
            return pack;
        };
        // Starts from the opposite of the expected value, so a load that never wrote the flag
        // would fail in every case.
        t.app().remake_maps_pending() = !c.pending;
        open();
        wait_for_conversion();
        run();
        EXPECT_EQ(t.top_name(), "flow") << describe();
        EXPECT_EQ(t.app().remake_maps_pending(), c.pending);
    }
}

TEST_F(OriginalLoadingTest, AFailedConversionOffersTheOriginalModeChoices) {
    original->probe = supported();
    struct Case {
        const char* name;
        original::ConversionWork work;
        std::string last_line;
    };
    const Case cases[] = {
        {"an error",
         [](const original::ConversionProgress&) -> original::ConversionOutcome {
             return std::unexpected("no PRIME.EXE");
         },
         "no PRIME.EXE"},
        {"a fatal error in the worker",
         [](const original::ConversionProgress&) -> original::ConversionOutcome {
             // Thrown on the worker's thread, where an uncaught exception would end the whole
             // program. It has to come back as an ordinary failure, with the prefix that tells it
             // from an error the conversion returned itself.
             throw std::runtime_error("archive VOL1 broke");
         },
         "the conversion crashed: archive VOL1 broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        original->work = c.work;
        ::testing::internal::CaptureStderr();
        open();
        wait_for_conversion();
        run();
        (void)::testing::internal::GetCapturedStderr();
        const ErrorScreen* error = error_screen();
        ASSERT_NE(error, nullptr) << describe();
        EXPECT_EQ(error->title(), "원작 변환 실패");
        EXPECT_EQ(
            error->messages(),
            (std::vector<std::string>{"원작 폴더: /games/original",
                                      "원작 파일을 변환하지 못했습니다. 파일이 손상되었거나 다른 판본일 수 "
                                      "있습니다.",
                                      "", c.last_line}));
        EXPECT_EQ(error->choices().size(), 4u);
        EXPECT_TRUE(contains(t.log_texts(), "original mode: /games/original: " + c.last_line));
        // Neither the mount nor the music may have begun: both come after a successful conversion,
        // so the choice to go on with the base pack starts from a clean state.
        EXPECT_FALSE(t.app().memfs().root()) << "nothing was mounted";
        EXPECT_TRUE(calls->music.empty());
    }
}

TEST_F(OriginalLoadingTest, AMountedPackThatFailsToLoadSaysItWasConverted) {
    original->probe = supported();
    original::ConvertedPack pack;
    // The conversion succeeds and the pack is mounted, but its parent does not exist, so the
    // failure comes in the second pass over the chain.
    pack.files["pack.toml"] = bytes_of(test::fixture_manifest("original", "원작", "extends = \"../gone\"\n"));
    original->work = [pack](const original::ConversionProgress&) -> original::ConversionOutcome {
        return pack;
    };
    open();
    wait_for_conversion();
    run();
    const ErrorScreen* error = error_screen();
    ASSERT_NE(error, nullptr) << describe();
    EXPECT_EQ(error->title(), "데이터 팩 오류");
    ASSERT_GE(error->messages().size(), 3u);
    // The notice and a blank line stand before the usual pack error, which starts at index 2. The
    // choices are those of original mode instead of retry and quit, so the player can get away
    // from a converted pack that does not load.
    EXPECT_EQ(
        error->messages()[0],
        "원작에서 변환한 팩을 불러오지 못했습니다. 기본 팩으로 계속하거나 다른 폴더를 고를 수 있습니다.");
    EXPECT_EQ(error->messages()[1], "");
    EXPECT_EQ(error->choices(), (std::vector<ErrorChoice>{ErrorChoice::Reload, ErrorChoice::OtherFolder,
                                                          ErrorChoice::BasePack, ErrorChoice::Quit}));
}

TEST_F(OriginalLoadingTest, AStaleConvertedPackOnDiskWarnsAndTheGameStarts) {
    // Turned off so that nothing is converted: the pack under "pack/" has the manifest id of an
    // original pack and is loaded from disk like any other.
    t.app().settings().original_mode = false;
    test::add_pack(files(), "pack/",
                   {{"pack.toml", test::fixture_manifest("original", "원작", "extends = \"../base\"\n")}});
    test::add_pack(files(), "pack/../base/", test::small_pack_texts());
    original->stale["../base"] = {"pack/../base", "written by another version of the converter"};
    open();
    run();
    EXPECT_EQ(t.top_name(), "flow") << describe();
    // Each place in the chain is asked about once, in chain order. The answer is set for the
    // second place, so a check that stopped after the pack itself would miss it.
    EXPECT_EQ(calls->looked_for,
              (std::vector<std::pair<std::string, std::string>>{{"pack/", ""}, {"pack/", "../base"}}));
    EXPECT_TRUE(
        contains(t.toasts(), "원작 팩을 다시 변환하세요 (kestrel-tools original pack): pack/../base"));
    const auto records = t.log();
    // The toast tells the player where the pack is and what to do; the reason it is out of date
    // goes to the log, as a warning and not an error.
    EXPECT_TRUE(std::ranges::any_of(records, [](const platform::LogRecord& r) {
        return r.level == platform::LogLevel::Warning &&
               r.text == "original pack pack/../base: written by another version of the converter";
    }));
    ASSERT_TRUE(t.app().game());
    EXPECT_EQ(t.app().game()->manifest.id, "original") << "the pack on disk is played as it is";
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
