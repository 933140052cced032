/*
 * Drives a real App through creation, whole runs, screen transitions, hotkeys and toasts, on a
 * headless platform. Fake screens append their calls to a shared journal, keep the input they were
 * shown in `seen`, and hand back requests queued in `answers`. A test queues a request or a key,
 * steps the App by a chosen frame time, then compares the journal, the stack and the transition.
 * Because no screen is updated in a frame that starts in a fade, the fixture first runs the
 * opening fade out and clears the journal. The frame times are picked against a fade of 0.18 s per
 * direction.
 */
#include "kestrel/game/app.hpp"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/controls.hpp"
#include "kestrel/game/screens/gallery.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/forwarding_renderer.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using test::FakeScreen;

// Lists the stack from bottom to top, so the last name is the screen that gets the updates.
std::vector<std::string> names(const App& app) {
    std::vector<std::string> out;
    for (const ScreenPtr& s : app.stack())
        out.emplace_back(s->name());
    return out;
}

bool fading_out(const App& app) {
    return std::holds_alternative<Transition::FadingOut>(app.transition().value);
}
bool fading_in(const App& app) {
    return std::holds_alternative<Transition::FadingIn>(app.transition().value);
}

// Counts entries equal to the whole string: "title.enter(true)" does not match
// "title.enter(false)".
std::size_t count(const std::vector<std::string>& journal, std::string_view call) {
    return static_cast<std::size_t>(std::ranges::count(journal, std::string(call)));
}

// ---- creation ----

TEST(AppCreate, StartsFromTheOptionsTheUserStorageAndItsSettings) {
    testing::TempDir temp;
    testing::ScopedEnv env;
    // The user data folder points into the temporary directory, so App finds its storage by its
    // own lookup without touching the real one.
    env.user_data_at(temp.path());
    // Both variables are cleared so that values from the surrounding environment cannot influence
    // where the data is looked for.
    env.unset("VARDENHOLM_DATA");
    env.unset("VARDENHOLM_ORIGINAL");
    testing::write_file(temp.path() / "VardenholmAscendant" / "settings.json",
                        R"({"master_volume": 50, "bgm_volume": 40, "sfx_volume": 100, "art": "remake"})");
    test::Headless h({480, 270});
    shell::CliOptions cli;
    cli.data = (temp.path() / "pack").string();
    auto app = App::create(h.platform(), cli, {});
    ASSERT_TRUE(app) << app.error();
    App& a = **app;
    // The prefix is the given path with a slash added, ready for a file name to be appended.
    EXPECT_EQ(a.data_dirs().pack_prefix, cli.data.value() + "/");
    EXPECT_EQ(a.storage().describe(), (temp.path() / "VardenholmAscendant").string());
    EXPECT_EQ(a.cli(), cli);
    EXPECT_EQ(a.settings().art, store::ArtStyle::Remake);
    // The master volume scales both others: 50% of 40% gives 0.2 for music, and 50% of 100% gives
    // 0.5 for effects.
    EXPECT_FLOAT_EQ(a.audio().music_volume(), 0.2f);
    EXPECT_FLOAT_EQ(a.audio().sfx_volume(), 0.5f);
    EXPECT_EQ(a.gfx().canvas().size(), (Size{480, 270}));
    EXPECT_TRUE(a.stack().empty());
    EXPECT_EQ(a.time(), 0);
    EXPECT_FALSE(a.campaign());
    EXPECT_FALSE(a.game());
    EXPECT_TRUE(h.log.records().empty());
}

TEST(AppCreate, UnreadableSettingsGiveDefaultsOneWarningAndOneToast) {
    testing::TempDir temp;
    testing::write_file(temp.path() / "settings.json", "{oops");
    test::Headless h({480, 270});
    // Storage is passed in here, so settings.json lies directly in the temporary directory and no
    // environment has to be set up.
    auto app = App::create(h.platform(), {}, {}, {}, std::make_unique<store::FileStorage>(temp.path()));
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->settings(), store::Settings{});
    const auto log = h.log.records();
    // One fault leaves two records, in this order: the warning itself, then the toast, which is
    // logged under its own target.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, platform::LogLevel::Warning);
    EXPECT_EQ(log[0].target, platform::log_target::kApp);
    EXPECT_TRUE(log[0].text.starts_with("settings are corrupt, using defaults: ")) << log[0].text;
    EXPECT_EQ(log[1].target, platform::log_target::kToast);
}

// The run of the program entry: the exit status says whether the game could start at all.
TEST(AppRun, AnAppThatCannotStartLogsWhyAndEndsWithStatusOne) {
    testing::TempDir temp;
    testing::ScopedEnv env;
    env.user_data_at(temp.path());
    test::Headless h({480, 270});
    // Without render targets the canvas cannot be made.
    test::NoTargets renderer(*h.renderer, "no render targets here");
    ScreenHooks hooks;
    bool loading_built = false;
    // The hook notes that it was called; a start that fails must end before the first screen is
    // built.
    hooks.loading = [&](ScreenContext&, bool) -> ScreenPtr {
        loading_built = true;
        return nullptr;
    };
    // The platform is put together by hand from the headless parts so that the renderer alone can
    // be swapped for the one without targets.
    EXPECT_EQ(run_app({h.window, renderer, h.files, h.audio, h.log}, {}, std::move(hooks), {}), 1);
    EXPECT_FALSE(loading_built);
    const auto records = h.log.records();
    // Searches all records instead of a fixed position, so other log lines around the error do not
    // matter.
    EXPECT_TRUE(std::ranges::any_of(records, [](const platform::LogRecord& r) {
        return r.level == platform::LogLevel::Error && r.target == platform::log_target::kApp &&
               r.text == "cannot start: no render targets here";
    }));
}

TEST(AppRun, ARunShowsTheLoadingScreenAndEndsWithStatusZeroWhenTheWindowCloses) {
    testing::TempDir temp;
    testing::ScopedEnv env;
    env.user_data_at(temp.path());
    test::Headless h({480, 270});
    const test::Journal journal = std::make_shared<std::vector<std::string>>();
    std::vector<bool> modes;
    ScreenHooks hooks;
    hooks.loading = [&](ScreenContext&, bool gallery) -> ScreenPtr {
        modes.push_back(gallery);
        return std::make_unique<FakeScreen>("loading", journal);
    };
    // The close is requested before the run begins. Nothing else here would end the loop, and the
    // first frame is still drawn before it stops.
    h.window.request_close();
    shell::CliOptions cli;
    cli.gallery = true;
    EXPECT_EQ(run_app(h.platform(), cli, std::move(hooks), {}), 0);
    // The gallery option arrives as the hook's second argument, and the length of one shows that
    // the loading screen was built once.
    EXPECT_EQ(modes, std::vector<bool>{true});
    // There is no "loading.update", because the first frame starts in the fade-in.
    EXPECT_EQ(*journal, (std::vector<std::string>{"loading.enter(false)", "loading.draw", "loading.drop"}))
        << "one frame, then the close drops the App";
}

TEST(AppCreate, TheStoredFullscreenIsAppliedWithTheFirstScreen) {
    test::TestApp t;
    // The setting is changed after creation but before the first screen, which shows that the
    // window is switched at the start and not by the assignment.
    t.app().settings().fullscreen = true;
    EXPECT_FALSE(t.platform().window.fullscreen());
    t.start(t.screen("loading"));
    EXPECT_TRUE(t.platform().window.fullscreen());
}

// An app whose first screen has finished its fade-in; the journal starts empty.
class AppTest : public ::testing::Test {
  protected:
    // Two steps of 0.1 s exceed the 0.18 s fade-in, so the App is idle on return. `first` receives
    // a plain pointer to a screen that the stack owns; it must not be used after that screen is
    // dropped. Clearing the journal removes the enter and the draws of the fade.
    void start(FakeScreen** first = nullptr, bool in_frame = false) {
        t.start(t.screen("title", false, in_frame, first));
        t.steps(2, 0.1f);
        ASSERT_TRUE(t.app().idle());
        t.journal()->clear();
    }
    std::vector<std::string>& journal() { return *t.journal(); }

    test::TestApp t;
};

TEST_F(AppTest, TheFirstScreenIsEnteredAndFadesIn) {
    FakeScreen* title = nullptr;
    t.start(t.screen("title", false, false, &title));
    EXPECT_EQ(journal(), (std::vector<std::string>{"title.enter(false)"}));
    EXPECT_TRUE(fading_in(t.app()));
    // The two steps add up to 0.17 s, just short of the end; the 0.01 s further down completes the
    // 0.18 s.
    t.step(0.1f);
    t.step(0.07f);
    EXPECT_TRUE(fading_in(t.app())) << "0.17 s of 0.18";
    t.step(0.01f);
    EXPECT_TRUE(t.app().idle());
    EXPECT_EQ(count(journal(), "title.update"), 0u) << "no update in a frame that starts in a fade";
    // The fade ended in the frame before, so this is the first frame that starts idle and
    // therefore the first with an update.
    t.step();
    EXPECT_EQ(count(journal(), "title.update"), 1u);
}

// An overlay is pushed and popped in the frame of the request; the screen below stays drawn, is not
// updated, and is entered again with resumed true.
TEST_F(AppTest, OverlayPushAndPopTakeNoFade) {
    FakeScreen* title = nullptr;
    start(&title);
    FakeScreen* settings = nullptr;
    auto overlay = t.screen("settings", true, false, &settings);
    // The lambda moves the screen out of the local variable, so it can answer once, and the local
    // must outlive the step that runs it.
    title->answers.push_back([&] { return push_request(std::move(overlay)); });
    t.step();
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title", "settings"}));
    EXPECT_TRUE(t.app().idle());
    // The order within one frame: the top screen updates, its request is applied at once, then the
    // stack is drawn from the bottom up with the new overlay on top.
    EXPECT_EQ(journal(), (std::vector<std::string>{"title.update", "settings.enter(false)", "title.draw",
                                                   "settings.draw"}));
    // A push that goes through marks the input as consumed; the refused pop in
    // PoppingTheLastScreenIsRefusedAndLogged leaves the flag alone.
    EXPECT_TRUE(t.app().input().input_consumed);

    journal().clear();
    settings->answers.push_back([] { return ScreenRequest{ScreenRequest::Pop{}}; });
    t.step();
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title"}));
    // The overlay is dropped before the screen below is entered again, and that screen is not
    // updated until the next frame.
    EXPECT_EQ(journal(), (std::vector<std::string>{"settings.update", "settings.drop", "title.enter(true)",
                                                   "title.draw"}));
    EXPECT_TRUE(t.app().idle());
}

// A screen that is not an overlay fades out over 0.18 s, is pushed, and fades in over 0.18 s; the screen
// below is then neither updated nor drawn.
TEST_F(AppTest, APushOfAScreenFadesOutAndIn) {
    FakeScreen* title = nullptr;
    start(&title);
    auto next = t.screen("saveload");
    title->answers.push_back([&] { return push_request(std::move(next)); });
    // Steps of 0.09 s are half a fade each. This one runs the update that returns the request, the
    // next brings the fade to 0.5, and the third completes it.
    t.step(0.09f);
    ASSERT_TRUE(fading_out(t.app()));
    EXPECT_EQ(std::get<Transition::FadingOut>(t.app().transition().value).progress, 0)
        << "a request returned by update is first advanced next frame";
    t.step(0.09f);
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title"}));
    EXPECT_FLOAT_EQ(std::get<Transition::FadingOut>(t.app().transition().value).progress, 0.5f);
    journal().clear();
    t.step(0.09f);
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title", "saveload"}));
    EXPECT_TRUE(fading_in(t.app()));
    EXPECT_EQ(journal(), (std::vector<std::string>{"saveload.enter(false)", "saveload.draw"}))
        << "the new screen is drawn in the frame the fade-out ends";
    // The fade rectangle covers it fully in that frame.
    const platform::Image shot = t.screenshot();
    // The first byte is the red channel of the top left pixel; 0 means that the black fade hides
    // the new screen.
    EXPECT_EQ(shot.rgba[0], 0);
    // These two halves finish the fade-in. The second still began in a fade, so the first update
    // comes one step later.
    t.steps(2, 0.09f);
    EXPECT_TRUE(t.app().idle());
    journal().clear();
    t.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"saveload.update", "saveload.draw"}));
}

TEST_F(AppTest, PoppingTheLastScreenIsRefusedAndLogged) {
    FakeScreen* title = nullptr;
    start(&title);
    title->answers.push_back([] { return ScreenRequest{ScreenRequest::Pop{}}; });
    // The request is accepted and starts a normal fade-out; the refusal comes when the fade ends
    // and the pop is applied.
    t.step(0.1f);
    EXPECT_TRUE(fading_out(t.app()));
    // 0.2 s passes the end of the fade-out. The fade-in follows although the stack did not change,
    // so the screen becomes visible again.
    t.steps(2, 0.1f);
    EXPECT_TRUE(fading_in(t.app()));
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title"}));
    // The screen never left the top, so it is not told that it resumed.
    EXPECT_EQ(count(journal(), "title.enter(true)"), 0u);
    const auto log = t.log();
    const auto refusal = std::ranges::find(log, std::string("screen stack: cannot pop the last screen"),
                                           &platform::LogRecord::text);
    ASSERT_NE(refusal, log.end());
    EXPECT_EQ(refusal->level, platform::LogLevel::Error);
    EXPECT_EQ(refusal->target, platform::log_target::kApp);

    // The flag is reset and the pop applied directly, without a fade, so that a set flag
    // afterwards could come only from this call.
    t.app().input().input_consumed = false;
    t.app().apply_transition({ScreenRequest::Pop{}});
    EXPECT_FALSE(t.app().input().input_consumed) << "the refused pop consumes nothing";
}

TEST_F(AppTest, ReplaceDropsTheTopWithoutEnteringTheScreenBelow) {
    FakeScreen* title = nullptr;
    start(&title);
    FakeScreen* menu = nullptr;
    auto pushed = t.screen("menu", true, false, &menu);
    title->answers.push_back([&] { return push_request(std::move(pushed)); });
    t.step();
    auto replacement = t.screen("credits");
    // The replacement is not an overlay, so the request fades even though the screen it replaces
    // was pushed without one.
    menu->answers.push_back([&] { return replace_request(std::move(replacement)); });
    // The first step only returns the request, the second reaches 0.1 of 0.18 s, and the third
    // passes the end and applies the replacement.
    t.steps(3, 0.1f);
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title", "credits"}));
    EXPECT_EQ(count(journal(), "menu.drop"), 1u);
    EXPECT_EQ(count(journal(), "credits.enter(false)"), 1u);
    // A pop followed by a push would have entered the title in between; a replacement must not.
    EXPECT_EQ(count(journal(), "title.enter(true)"), 0u);
}

// The flow builds the next screen while the old stack is there, then drops it bottom first.
TEST_F(AppTest, FlowBuildsTheNextScreenBeforeTheStackIsDropped) {
    FakeScreen* title = nullptr;
    start(&title);
    auto overlay = t.screen("settings", true);
    title->answers.push_back([&] { return push_request(std::move(overlay)); });
    t.step();
    std::vector<std::string> seen_stack;
    t.on_flow = [&](App& app, const FlowEvent&) -> ScreenPtr {
        // The stack is recorded from inside the hook, since the old screens are gone once the step
        // returns.
        seen_stack = names(app);
        journal().push_back("hook");
        return t.screen("camp");
    };
    // The overlay was made without keeping a pointer, so it is fetched from the top of the stack.
    // The stack still owns it.
    auto* settings = static_cast<FakeScreen*>(t.app().stack().back().get());
    settings->answers.push_back([] { return flow_request({FlowEvent::NextStage{}}); });
    t.steps(3, 0.1f);
    EXPECT_EQ(seen_stack, (std::vector<std::string>{"title", "settings"}));
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"camp"}));
    const auto hook = std::ranges::find(journal(), std::string("hook"));
    ASSERT_NE(hook, journal().end());
    // Takes the hook's entry and the three after it, which pins the order: build, drop both old
    // screens, then enter the new one.
    EXPECT_EQ(std::vector<std::string>(hook, hook + 4),
              (std::vector<std::string>{"hook", "title.drop", "settings.drop", "camp.enter(false)"}));
    // A single recorded event shows that the flow was run once, not again in a later frame of the
    // fade.
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::NextStage>(t.flow_events[0].value));
}

// A second fading request replaces the waiting one, whose screen is dropped without being entered, and
// starts the fade again from the beginning.
TEST_F(AppTest, AFadingRequestDropsTheOneWaiting) {
    FakeScreen* title = nullptr;
    start(&title);
    auto first = t.screen("first");
    title->answers.push_back([&] { return push_request(std::move(first)); });
    t.step(0.1f);
    // The fade now stands at 0.1 / 0.18, about 0.56, so the 0 checked below proves a restart.
    t.step(0.1f);
    t.app().handle_request(push_request(t.screen("second")));
    EXPECT_EQ(count(journal(), "first.drop"), 1u);
    EXPECT_EQ(std::get<Transition::FadingOut>(t.app().transition().value).progress, 0);
    // A request made outside the update is advanced by the very next step, so two steps of 0.1 s
    // are enough to finish the new fade.
    t.steps(2, 0.1f);
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title", "second"}));
    EXPECT_EQ(count(journal(), "first.enter(false)"), 0u);
}

// Keys pressed during a fade reach no screen: none is updated, and the press is gone afterwards.
TEST_F(AppTest, KeysDuringAFadeAreNotSeen) {
    FakeScreen* title = nullptr;
    t.start(t.screen("title", false, false, &title));
    t.tap(Key::Z);
    t.step(0.1f);
    // The key is still read during the fade and shows up as a confirm, but it is marked as
    // consumed.
    EXPECT_TRUE(t.app().input().confirm);
    EXPECT_TRUE(t.app().input().input_consumed);
    t.step(0.1f);
    ASSERT_TRUE(t.app().idle());
    // `seen` grows by one for each enter and each update, so a size of one means that the fade
    // brought no update.
    EXPECT_TRUE(title->seen.size() == 1) << "only the enter";
    t.step();
    ASSERT_EQ(title->seen.size(), 2u);
    EXPECT_FALSE(title->seen.back().confirm);
}

TEST_F(AppTest, QuitEndsTheLoopAfterTheFrameIsDrawn) {
    FakeScreen* title = nullptr;
    start(&title);
    title->answers.push_back([] { return ScreenRequest{ScreenRequest::Quit{}}; });
    // The step returns false to end the loop, yet the journal shows that this last frame was
    // drawn.
    EXPECT_FALSE(t.step());
    EXPECT_EQ(journal(), (std::vector<std::string>{"title.update", "title.draw"}));
}

// With all screens overlays, drawing starts at the bottom.
TEST_F(AppTest, DrawingStartsAtTheLowestScreenThatIsNotAnOverlay) {
    // Even the bottom screen is an overlay here, so no screen covers the canvas and drawing has to
    // begin at the first one.
    t.start(t.screen("a", true));
    t.steps(2, 0.1f);
    // An overlay request is applied inside this call, so the journal can be cleared straight away
    // without a step in between.
    t.app().handle_request(push_request(t.screen("b", true)));
    t.journal()->clear();
    t.step();
    EXPECT_EQ(count(journal(), "a.draw"), 1u);

    t.app().handle_request(push_request(t.screen("c")));
    // "c" is not an overlay: two steps complete its fade-out and two more its fade-in.
    t.steps(4, 0.1f);
    t.app().handle_request(push_request(t.screen("d", true)));
    t.journal()->clear();
    t.step();
    // "a" and "b" lie below the full screen "c" and are skipped, while "c" itself is drawn under
    // "d" but not updated.
    EXPECT_EQ(journal(), (std::vector<std::string>{"d.update", "c.draw", "d.draw"}));
}

// ---- the game frame ----

class GameFrameTest : public AppTest {
  protected:
    // The pack goes into the App before the first screen starts, because that screen's enter
    // already sees the size of the view. Passing true to `start` makes it a screen that is shown
    // inside the frame.
    void SetUp() override {
        load::LoadedPack pack = test::small_pack();
        pack::CampFrame frame;
        frame.image = "ui/camp_frame";
        // Left, top, width and height: the view spans x 40 to 440 and y 20 to 220 on the 480 by
        // 270 canvas.
        frame.view = {40, 20, 400, 200};
        pack.manifest.presentation.camp_frame = frame;
        t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
        start(&camp, true);
    }
    FakeScreen* camp = nullptr;
};

TEST_F(GameFrameTest, ClicksOutsideTheViewAreDroppedAndPositionsAreViewRelative) {
    EXPECT_EQ(camp->seen.at(0).view_size, (Size{400, 200})) << "entered inside the view";
    // This point is left of x 40 and above y 20, so it falls on the frame's border.
    t.click({10, 10});
    t.step();
    EXPECT_FALSE(camp->seen.back().click.has_value());
    EXPECT_FALSE(t.app().input().click.has_value()) << "removed for the rest of the frame";

    t.click({440, 220});  // the view's bottom right corner counts as inside
    t.step();
    ASSERT_TRUE(camp->seen.back().click.has_value());
    // The view's origin is subtracted: 440 - 40 = 400 and 220 - 20 = 200.
    EXPECT_EQ(*camp->seen.back().click, (Point{400, 200}));
    EXPECT_EQ(camp->seen.back().pointer, (Point{400, 200}));
    EXPECT_EQ(camp->seen.back().view_size, (Size{400, 200}));
    EXPECT_EQ(t.app().input().click, (std::optional<Point>{Point{440, 220}}))
        << "moved back after the update";
    // The view size is put back as well, so code that runs after the update works with the whole
    // canvas again.
    EXPECT_EQ(t.app().input().view_size, (Size{480, 270}));
}

TEST_F(GameFrameTest, WithoutAFrameInThePackTheScreenSeesTheWholeCanvas) {
    // A changed copy replaces the pack after the screen was entered. The next step already uses
    // it, so the frame is looked up as the App runs and not kept from the enter.
    auto pack = std::make_shared<load::LoadedPack>(*t.app().game());
    pack->manifest.presentation.camp_frame.reset();
    t.app().game() = pack;
    t.click({10, 10});
    t.step();
    EXPECT_EQ(camp->seen.back().click, (std::optional<Point>{Point{10, 10}}));
    EXPECT_EQ(camp->seen.back().view_size, (Size{480, 270}));
}

TEST(AppCreate, CorruptSettingsAreKeptAsideBeforeTheDefaultsAreWritten) {
    testing::TempDir temp;
    testing::ScopedEnv env;
    env.user_data_at(temp.path());
    env.unset("VARDENHOLM_DATA");
    env.unset("VARDENHOLM_ORIGINAL");
    const std::filesystem::path dir = temp.path() / "VardenholmAscendant";
    const std::string broken = R"({"master_volume": 50, "bgm_volume": )";
    testing::write_file(dir / "settings.json", broken);
    shell::CliOptions cli;
    cli.data = (temp.path() / "pack").string();
    // The second pass depends on the first: it starts from the file that `save_settings` wrote at
    // the end of the first pass, with the corrupt copy still beside it.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        // A new platform and App for each pass stand for two separate starts of the game; the
        // folder is all they share.
        test::Headless h({480, 270});
        auto app = App::create(h.platform(), cli, {});
        ASSERT_TRUE(app) << app.error();
        App& a = **app;
        // Holds in both passes: first as the fallback for the broken file, then as the defaults
        // read back from the stored one.
        EXPECT_EQ(a.settings(), store::Settings{});
        EXPECT_EQ(testing::read_file(dir / "settings.json.corrupt"), broken) << "the player's bytes survive";
        std::vector<std::string> toasts;
        for (const auto& toast : a.toasts().entries())
            toasts.push_back(toast.text);
        EXPECT_EQ(toasts.size(), first ? 1u : 0u) << "told once, on the start that found it";
        if (first) {
            EXPECT_NE(toasts.front().find("settings.json.corrupt"), std::string::npos) << toasts.front();
            // The broken file was moved, not copied, so nothing is left under the original name
            // until the settings are saved.
            EXPECT_FALSE(testing::read_file(dir / "settings.json"));
        }
        a.save_settings();
        EXPECT_TRUE(testing::read_file(dir / "settings.json"));
    }
}

// A second corrupt settings file is kept beside the first, and the toast names the copy it made.
TEST(AppCreate, ASecondCorruptSettingsFileKeepsBothCopies) {
    testing::TempDir temp;
    testing::ScopedEnv env;
    env.user_data_at(temp.path());
    env.unset("VARDENHOLM_DATA");
    env.unset("VARDENHOLM_ORIGINAL");
    const std::filesystem::path dir = temp.path() / "VardenholmAscendant";
    shell::CliOptions cli;
    cli.data = (temp.path() / "pack").string();
    const struct {
        std::string bytes;
        std::string kept;
        // The whole text is compared because the Korean particle after the file name depends on
        // its last sound: 2 is read "i" and takes 로, while 3 is read "sam", ends in a consonant
        // and takes 으로.
        std::string toast;
    } starts[] = {
        {"{\"master_volume\": ", "settings.json.corrupt",
         "설정 파일이 손상되어 기본 설정으로 시작합니다. 이전 파일은 settings.json.corrupt로 보관했습니다."},
        {"[1, 2", "settings.json.corrupt.2",
         "설정 파일이 손상되어 기본 설정으로 시작합니다. 이전 파일은 settings.json.corrupt.2로 "
         "보관했습니다."},
        {"{]", "settings.json.corrupt.3",
         "설정 파일이 손상되어 기본 설정으로 시작합니다. 이전 파일은 settings.json.corrupt.3으로 "
         "보관했습니다."},
    };
    // The settings are not saved between the starts. Each one finds a new broken file, and the
    // copies already there push the new one to the next number.
    for (const auto& start : starts) {
        SCOPED_TRACE(start.kept);
        testing::write_file(dir / "settings.json", start.bytes);
        test::Headless h({480, 270});
        auto app = App::create(h.platform(), cli, {});
        ASSERT_TRUE(app) << app.error();
        ASSERT_EQ((*app)->toasts().entries().size(), 1u);
        EXPECT_EQ((*app)->toasts().entries().front().text, start.toast);
    }
    // The copies are read after all three starts, so a later start that overwrote an earlier copy
    // would be noticed.
    for (const auto& start : starts)
        EXPECT_EQ(testing::read_file(dir / start.kept), start.bytes) << start.kept;
}

// ---- hotkeys ----

std::optional<std::string> stored_settings(const test::TestApp& t) {
    // The result is empty when no settings file has been written yet.
    return testing::read_file(t.storage_dir() / "settings.json");
}

TEST_F(AppTest, F6CyclesTheQuickSlotAndStoresItEachTime) {
    t.load_cues();
    start();
    // The slots run from 1 to 4: a fresh App is on 1, so the first press gives 2 and the fourth
    // wraps round to 1.
    const std::uint8_t expected[] = {2, 3, 4, 1};
    for (std::uint8_t slot : expected) {
        // The slot is turned into an int because a std::uint8_t would be printed as a character in
        // the trace.
        SCOPED_TRACE(int(slot));
        t.tap(Key::F6);
        t.step();
        EXPECT_EQ(t.app().settings().quick_slot, slot);
        const auto stored = stored_settings(t);
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->find(fmt::format("\"quick_slot\": {}", slot)), std::string::npos) << *stored;
        // One cue in every pass also shows that the list starts anew each frame and does not pile
        // up.
        EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/cursor"}));
        EXPECT_EQ(t.toasts().back(), fmt::format("F5·F9: 순간 저장 {}", slot));
    }
}

TEST_F(AppTest, AltEnterAndF11TogetherToggleFullscreenOnce) {
    FakeScreen* title = nullptr;
    start(&title);
    t.hold(Key::LeftAlt);
    t.step();
    // Both hotkeys arrive in the same frame. If each toggled on its own, they would cancel out and
    // fullscreen would stay off.
    t.tap(Key::Enter);
    t.tap(Key::F11);
    t.step();
    EXPECT_TRUE(t.app().settings().fullscreen);
    EXPECT_TRUE(t.platform().window.fullscreen());
    EXPECT_TRUE(title->seen.back().input_consumed) << "the screen does not act on the Enter";
    const auto stored = stored_settings(t);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"fullscreen\": true"), std::string::npos);

    t.release(Key::LeftAlt);
    t.tap(Key::Enter);
    t.step();
    EXPECT_TRUE(t.app().settings().fullscreen) << "Enter alone is not the chord";
    t.tap(Key::F11);
    t.step();
    EXPECT_FALSE(t.platform().window.fullscreen());
}

TEST_F(AppTest, AltEnterPressedAndReleasedWithinOneFrameTogglesFullscreen) {
    FakeScreen* title = nullptr;
    start(&title);
    for (const Key alt : {Key::LeftAlt, Key::RightAlt}) {
        SCOPED_TRACE(static_cast<int>(alt));
        // Read anew in each pass, since the passes undo each other: the left Alt turns fullscreen
        // on and the right Alt turns it off.
        const bool before = t.app().settings().fullscreen;
        // Alt is let go before the frame reads the keys, so it is no longer held.
        t.platform().window.press(alt);
        // Enter goes down while Alt is still down, so the order of the key events is what makes
        // this a chord.
        t.platform().window.press(Key::Enter);
        t.platform().window.release(alt);
        t.platform().window.release(Key::Enter);
        t.step();
        EXPECT_NE(t.app().settings().fullscreen, before);
        EXPECT_EQ(t.platform().window.fullscreen(), t.app().settings().fullscreen);
        EXPECT_TRUE(title->seen.back().input_consumed) << "the Enter is not passed on";
    }
}

TEST_F(AppTest, ALongFrameCountsAsATenthOfASecond) {
    start();
    t.app().campaign() = test::small_campaign();
    t.app().campaign()->play_seconds = 0;
    // The clock already ran during `start`, so the test measures the difference from here.
    const double time = t.app().time();
    t.app().debug_overlay() = true;
    // Each frame of 0.5 s counts as 0.1 s, so 15 of them make 1.5 s of game time: one whole second
    // of play and a rest of 0.5.
    t.steps(15, 0.5f);
    EXPECT_FLOAT_EQ(t.app().dt(), 0.1f);
    EXPECT_NEAR(t.app().time() - time, 1.5, 1e-5);
    EXPECT_EQ(t.app().campaign()->play_seconds, 1u);
    EXPECT_NEAR(t.app().play_time_rest(), 0.5f, 1e-4f) << "the rest carries over";
    // The frame rate comes from the real frame time: 1 / 0.5 s gives 2, where the clamped 0.1 s
    // would give 10.
    EXPECT_EQ(t.app().debug_text(), "2 fps  S=1  480x270  title  media:0");

    // A fade advances by the clamped time too: 0.1 / 0.18 of the way.
    t.app().handle_request(push_request(t.screen("next")));
    t.step(0.5f);
    EXPECT_NEAR(std::get<Transition::FadingOut>(t.app().transition().value).progress, 0.1f / 0.18f, 1e-6f);
}

TEST_F(AppTest, PlayTimeCountsOnlyWithACampaign) {
    start();
    // 1.2 s without a campaign must leave no rest either, or it would be credited to the next
    // campaign.
    t.steps(12, 0.1f);
    EXPECT_EQ(t.app().play_time_rest(), 0);
    t.app().campaign() = test::small_campaign();
    // The counter starts at its maximum; the 1.2 s below adds a whole second, which would wrap it
    // to 0 without the clamp.
    t.app().campaign()->play_seconds = std::numeric_limits<std::uint64_t>::max();
    t.steps(12, 0.1f);
    EXPECT_EQ(t.app().campaign()->play_seconds, std::numeric_limits<std::uint64_t>::max()) << "saturates";
}

TEST_F(AppTest, F1OpensTheControlsOverlayAndF1ClosesIt) {
    FakeScreen* title = nullptr;
    start(&title);
    t.tap(Key::F1);
    t.step();
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title", "controls"}));
    EXPECT_TRUE(t.app().top()->is_overlay());
    EXPECT_TRUE(t.app().idle()) << "pushed without a fade";
    // The hotkey is handled ahead of the screens, so the title misses its update in the frame that
    // opens the overlay.
    EXPECT_EQ(count(journal(), "title.update"), 0u);

    // The overlay closes itself on the same key. The hotkey must not act on that press too, or the
    // controls would be back at once.
    t.tap(Key::F1);
    t.step();
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"title"})) << "closed by the screen, not reopened";
    EXPECT_EQ(count(journal(), "title.enter(true)"), 1u);
}

TEST_F(AppTest, F1DoesNothingOverLoadingOrDuringAFade) {
    // This fake differs from the title of the other tests in its name alone, so the name is what
    // keeps the hotkey from acting.
    t.start(t.screen("loading"));
    t.steps(2, 0.1f);
    t.tap(Key::F1);
    t.step();
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"loading"}));

    t.app().handle_request(push_request(t.screen("title")));
    t.tap(Key::F1);
    // 0.05 s of 0.18 s leaves the fade-out under way while the key is read.
    t.step(0.05f);
    EXPECT_EQ(names(t.app()), (std::vector<std::string>{"loading"}));
    EXPECT_TRUE(fading_out(t.app()));
}

TEST_F(AppTest, SettingsThatCannotBeStoredAreLoggedAndToasted) {
    start();
    std::filesystem::create_directories(t.storage_dir());
    // A directory that is not empty takes the place of the settings file, so it can neither be
    // opened for writing nor replaced by a rename.
    std::filesystem::create_directories(t.storage_dir() / "settings.json" / "blocked");
    t.tap(Key::F6);
    t.step();
    const auto log = t.log();
    // Matches the fixed beginning only, because the rest of the message describes the failure
    // itself.
    const auto line = std::ranges::find_if(log, [](const platform::LogRecord& r) {
        return r.text.starts_with("cannot save settings: settings: ");
    });
    ASSERT_NE(line, log.end());
    EXPECT_EQ(line->level, platform::LogLevel::Error);
    const auto toasts = t.toasts();
    ASSERT_GE(toasts.size(), 1u);
    EXPECT_TRUE(toasts.front().starts_with("설정을 저장하지 못했습니다: settings: ")) << toasts.front();
}

// The rows at the top of the canvas, top to bottom.
std::vector<std::uint8_t> top_rows(const platform::Image& image, std::uint32_t rows) {
    // Four bytes per pixel and no gap between rows: 21 rows of an image 480 wide end at byte
    // 40320. The product is formed in std::size_t, and the row count is capped at the image height
    // so the end stays inside the data.
    const std::size_t end = std::size_t{image.width} * 4 * std::min(rows, image.height);
    return {image.rgba.begin(), image.rgba.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A toast never covers a screen's title or tabs: the top rows look the same with a toast as without.
TEST(ToastPlace, BelowTheTitleOrTabsOfTheTopScreen) {
    struct Case {
        const char* name;
        // A factory rather than a finished screen, because the App takes ownership and each case
        // starts an App of its own.
        std::function<ScreenPtr()> make;
        std::uint32_t rows;  // the title's or the tabs' rows
    };
    const Case cases[] = {
        {"saveload", [] { return ScreenPtr(SaveLoadScreen::new_load("base")); }, 21},
        {"gallery", [] { return ScreenPtr(std::make_unique<GalleryScreen>()); }, 19},
        {"settings", [] { return ScreenPtr(std::make_unique<SettingsScreen>()); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestApp t;
        t.start(c.make());
        // Half a second outlasts the fade-in, so the first picture is not darkened by it and can
        // be compared with the second.
        t.steps(5, 0.1f);
        const std::vector<std::uint8_t> without = top_rows(t.screenshot(), c.rows);
        t.app().toasts().push("기록 5를 삭제했습니다. 알림은 화면의 제목을 가리지 않습니다.");
        t.steps(3, 0.1f);
        // The toast must still be present here; had it expired, the two pictures would match
        // without proving anything.
        ASSERT_EQ(t.app().toasts().entries().size(), 1u);
        EXPECT_EQ(top_rows(t.screenshot(), c.rows), without);
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
