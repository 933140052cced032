/*
 * Checks the error screen and the game over screen, from the plain state their builders make to
 * the behaviour of a running test app. The error screen comes out of a builder with title,
 * messages and menu; entering it wraps the messages into lines and works out box and menu
 * positions from the canvas size, and the scroll range follows from those. A chosen row becomes a
 * screen request, and requests for the title or a reload leave through the flow events. The
 * fixtures hand the screen to the app and keep a raw pointer to it, so an app must outlive the
 * checks on its screen. Simulated input takes effect at the next step.
 */
#include "kestrel/game/screens/error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using C = ErrorChoice;

// Takes just the labels, in row order, so a whole menu can be compared with one expected list. An
// empty menu gives an empty list.
std::vector<std::string> labels_of(const ui::Menu& menu) {
    std::vector<std::string> out;
    for (const ui::MenuItem& item : menu.items)
        out.push_back(item.label);
    return out;
}

// Short lines that each stay one line after wrapping, so n messages give n lines and the scroll
// numbers in the tests can be worked out from n.
std::vector<std::string> numbered_lines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(fmt::format("줄 {}", i));
    return out;
}

TEST(ErrorScreenBuilders, ChoicesInMenuOrderWithTheirLabels) {
    // One row per builder. The expected labels are spelled out beside the choices because two
    // choices can share a label: Retry, RetryGallery and Reload all read "다시 시도", so the label
    // alone would not tell them apart.
    struct Case {
        const char* what;
        std::unique_ptr<ErrorScreen> screen;
        std::vector<C> choices;
        std::vector<std::string> labels;
    };
    Case cases[] = {
        {"create", ErrorScreen::create("t", {"m"}), {C::Title, C::Quit}, {"타이틀로", "종료"}},
        {"loading, normal",
         ErrorScreen::for_loading("t", {"m"}, false),
         {C::Retry, C::Quit},
         {"다시 시도", "종료"}},
        {"loading, gallery",
         ErrorScreen::for_loading("t", {"m"}, true),
         {C::RetryGallery, C::Quit},
         {"다시 시도", "종료"}},
        {"loading without a mode", ErrorScreen::for_loading("t", {"m"}, std::nullopt), {C::Quit}, {"종료"}},
        {"original mode",
         ErrorScreen::for_original_mode("t", {"m"}),
         {C::Reload, C::OtherFolder, C::BasePack, C::Quit},
         {"다시 시도", "다른 폴더 고르기", "기본 팩으로 계속", "종료"}},
        {"no choice at all", ErrorScreen::build_state("t", {"m"}, {}), {}, {}},
    };
    for (const Case& c : cases) {
        // Names the failing table row in the test output, since the expectations below are shared
        // by all six rows.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.screen->choices(), c.choices);
        EXPECT_EQ(labels_of(c.screen->menu()), c.labels);
        const ui::Menu& menu = c.screen->menu();
        EXPECT_EQ(menu.cursor, 0u);
        // The visible row count follows the number of choices but does not drop below one: four
        // choices give 4, and the row without choices still gives 1.
        EXPECT_EQ(menu.visible_rows, std::max<std::size_t>(c.choices.size(), 1));
        // Cancel is switched off because the player has to leave through one of the rows.
        EXPECT_FALSE(menu.cancellable);
        EXPECT_TRUE(menu.wrap && menu.framed && menu.focused);
        // This is the width a builder leaves behind, before any text is measured. Entering the
        // screen replaces it, with 140 for the two short labels checked further down.
        EXPECT_FLOAT_EQ(menu.width, 120);
        EXPECT_FLOAT_EQ(menu.row_height, 16);
        for (const ui::MenuItem& item : menu.items)
            EXPECT_TRUE(item.enabled && !item.prefix && !item.value);
    }
}

TEST(ErrorScreenBuilders, StateBeforeTheFirstEnter) {
    // No app exists here, so whatever needs a font or a canvas cannot have run yet. The messages
    // are kept as given, the empty one included, while the wrapped lines stay empty until the
    // screen is entered.
    auto screen = ErrorScreen::build_state("제목", {"첫 문단", "", "셋째"}, {C::Quit});
    EXPECT_EQ(screen->name(), "error");
    EXPECT_EQ(screen->title(), "제목");
    EXPECT_EQ(screen->messages(), (std::vector<std::string>{"첫 문단", "", "셋째"}));
    EXPECT_TRUE(screen->lines().empty());
    EXPECT_EQ(screen->scroll(), 0u);
    // The box already has the size for a 480 x 270 canvas: 52 + 148 = 200, which leaves 70 below
    // it for the menu.
    EXPECT_EQ(screen->box(), (platform::Rect{24, 52, 432, 148}));
}

// What each choice asks of the application.
TEST(ErrorChoiceRequest, EveryChoice) {
    // The requests are made directly from the app's context without a screen on the stack, so each
    // expectation shows what the choice itself asks for. BasePack comes last because it changes
    // the settings, and the Reload check before it needs original mode still on.
    test::TestApp t;
    App& app = t.app();
    app.settings().original_mode = true;
    app.settings().original_dir = "/games/old";

    // Gives a null pointer when the request is not a flow request, so the ASSERT_TRUE on its
    // result stops the test before anything is read through it. The requests are held in named
    // locals because the pointer leads to an event reached through them.
    auto flow_of = [](const ScreenRequest& r) -> const FlowEvent* {
        const auto* flow = std::get_if<ScreenRequest::Flow>(&r.value);
        return flow ? &flow->event() : nullptr;
    };

    ScreenRequest retry = error_choice_request(app.context(), C::Retry);
    ASSERT_TRUE(std::holds_alternative<ScreenRequest::Replace>(retry.value));
    EXPECT_EQ(std::get<ScreenRequest::Replace>(retry.value).screen->name(), "loading");
    ScreenRequest gallery = error_choice_request(app.context(), C::RetryGallery);
    ASSERT_TRUE(std::holds_alternative<ScreenRequest::Replace>(gallery.value));
    // The test app notes the mode passed to its loading screen builder. Both retries replace the
    // screen with a loading one, and this record tells them apart: false for Retry, then true for
    // RetryGallery.
    EXPECT_EQ(t.loading_modes, (std::vector<bool>{false, true}));

    ScreenRequest title = error_choice_request(app.context(), C::Title);
    ASSERT_TRUE(flow_of(title));
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(flow_of(title)->value));
    ScreenRequest reload = error_choice_request(app.context(), C::Reload);
    ASSERT_TRUE(flow_of(reload));
    EXPECT_TRUE(std::holds_alternative<FlowEvent::Reload>(flow_of(reload)->value));
    EXPECT_TRUE(app.settings().original_mode) << "a plain reload leaves original mode on";

    ScreenRequest other = error_choice_request(app.context(), C::OtherFolder);
    // A push, not a replacement, so the error screen stays underneath and is there again if the
    // folder choice is abandoned.
    ASSERT_TRUE(std::holds_alternative<ScreenRequest::Push>(other.value));
    EXPECT_EQ(std::get<ScreenRequest::Push>(other.value).screen->name(), "original");
    EXPECT_EQ(t.original_pickers, (std::vector<bool>{true})) << "it opens straight on the browser";

    EXPECT_TRUE(
        std::holds_alternative<ScreenRequest::Quit>(error_choice_request(app.context(), C::Quit).value));

    ScreenRequest base = error_choice_request(app.context(), C::BasePack);
    ASSERT_TRUE(flow_of(base));
    EXPECT_TRUE(std::holds_alternative<FlowEvent::Reload>(flow_of(base)->value));
    EXPECT_FALSE(app.settings().original_mode);
    // Reads the settings back from storage instead of looking at the app's copy. A reload takes
    // them from there, so a change made in memory alone would be lost and original mode would come
    // back.
    const store::SettingsLoad stored = store::Settings::load(app.storage());
    EXPECT_FALSE(stored.settings.original_mode) << "stored before the reload reads the settings again";
    EXPECT_EQ(stored.settings.original_dir, "/games/old") << "the folder is kept for a later try";
}

class ErrorScreenTest : public ::testing::Test {
  protected:
    // The raw pointer has to be taken before the move, because the unique_ptr is empty afterwards.
    // The app owns the screen from start() on, so the pointer is good for as long as the app keeps
    // that screen.
    void open(std::unique_ptr<ErrorScreen> made) {
        screen = made.get();
        t.start(std::move(made));
        t.steps(3, 0.1f);  // past the fade-in
    }

    test::TestApp t;
    ErrorScreen* screen = nullptr;
};

TEST_F(ErrorScreenTest, EnterLaysOutTheBoxTheLinesAndTheMenu) {
    // The 200 letters have no space to break at, so the wrapping must also cut inside a word. They
    // give at least two lines, and with the empty paragraph and the last one that makes the four
    // asked for below.
    open(ErrorScreen::create("오류", {std::string(200, 'x'), "", "끝"}));
    // Two rows: a menu 44 high, a reserve of 70 below the box.
    EXPECT_EQ(screen->box(), (platform::Rect{24, 52, 432, 148}));
    const ui::Menu& menu = screen->menu();
    EXPECT_FLOAT_EQ(menu.width, 140) << "two short labels: the least width";
    // Centred on the canvas: (480 - 140) / 2 = 170.
    EXPECT_FLOAT_EQ(menu.x, 170);
    // The menu ends 8 above the canvas edge, which puts its top at 218, clear of the box that ends
    // at 200.
    EXPECT_FLOAT_EQ(menu.y, 270 - 8 - 44);
    const std::vector<std::string>& lines = screen->lines();
    ASSERT_GE(lines.size(), 4u) << "the long paragraph wraps, the empty one stays a line";
    for (const std::string& line : lines)
        EXPECT_LE(t.app().gfx().measure_text(line, gfx::FontKind::Small, 1), 420);
    // Read from the end because the number of lines the long paragraph takes depends on the font.
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "끝");
}

TEST_F(ErrorScreenTest, MoreChoicesShrinkTheBoxAndATinyViewLeavesItNoLines) {
    // The canvas is resized before open(), since the layout is worked out when the screen is
    // entered.
    t.app().gfx().canvas().set_size(480, 360);
    open(ErrorScreen::for_original_mode("오류", numbered_lines(30)));
    // Four rows: a menu 76 high, a reserve of 96.
    EXPECT_EQ(screen->box(), (platform::Rect{24, 52, 432, 360 - 52 - 96}));
    EXPECT_FLOAT_EQ(screen->menu().y, 360 - 8 - 76);
    // A box 212 high shows 17 of the 30 lines, where the 148 of the usual layout shows 12.
    EXPECT_EQ(screen->shown_lines(), 17u);

    test::TestApp small;
    // With the reserve of 70 for two rows, the height left for the box is 90 - 52 - 70 = -32. It
    // stays negative, so whatever counts lines from it must stop at zero instead of wrapping round
    // as an unsigned number.
    small.app().gfx().canvas().set_size(160, 90);
    auto made = ErrorScreen::create("오류", numbered_lines(5));
    ErrorScreen* tiny = made.get();
    small.start(std::move(made));
    small.steps(3, 0.1f);
    EXPECT_LT(tiny->box().h, 0);
    EXPECT_EQ(tiny->shown_lines(), 0u);
    // The scroll range is the line count less the shown lines, here 5 - 0.
    EXPECT_EQ(tiny->max_scroll(), 5u);
}

TEST_F(ErrorScreenTest, AFirstEnterStopsTheMusicAndPlaysTheErrorCue) {
    t.load_cues();
    // Music is started first so that there is something to stop; without it, the empty request
    // below would prove nothing.
    t.app().audio().play_music("title");
    auto made = ErrorScreen::create("오류", {"m"});
    t.start(std::move(made));
    EXPECT_EQ(t.app().audio().requested(), std::nullopt);
    // Read straight after start(), before any step, so the cue has to be played by entering the
    // screen and not by a later update.
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/error"}));

    // Resumed after a screen above it was popped: laid out again, silently.
    t.step();
    // The error screen stopped the music on its first enter, so it is started again by hand. A
    // resume that stopped it once more would then show up as an empty request.
    t.app().audio().play_music("title");
    // The flag true marks the enter as a resume.
    t.app().enter_screen(*t.app().stack().back(), true);
    EXPECT_EQ(t.app().audio().requested(), "title");
    EXPECT_TRUE(t.app().audio().cues_this_frame().empty());
}

TEST_F(ErrorScreenTest, ScrollsTwoLinesAWheelStepAndAPageWithTheKeys) {
    open(ErrorScreen::create("오류", numbered_lines(40)));
    ASSERT_EQ(screen->shown_lines(), 12u);
    // 40 lines less the 12 shown. Page and wheel steps are held between 0 and this value.
    ASSERT_EQ(screen->max_scroll(), 28u);
    const platform::Rect box = screen->box();

    t.move_to({box.x + 10, box.y + 10});
    t.scroll(-1);  // towards the user
    t.step();
    EXPECT_EQ(screen->scroll(), 2u);
    t.scroll(-1);
    t.step();
    EXPECT_EQ(screen->scroll(), 4u);
    t.scroll(1);
    t.step();
    EXPECT_EQ(screen->scroll(), 2u);

    // The wheel counts only while the pointer is over the box, so this notch leaves the scroll at
    // 2. The page keys that follow work with the pointer still out here.
    t.move_to({box.x + 10, box.y + box.h + 5});  // below the box
    t.scroll(-1);
    t.step();
    EXPECT_EQ(screen->scroll(), 2u);

    t.tap(Key::PageDown);
    t.step();
    // A page is the number of shown lines: 2 + 12 = 14, then 26, and the next would be 38 but
    // stops at 28.
    EXPECT_EQ(screen->scroll(), 14u);
    t.tap(Key::PageDown);
    t.step();
    EXPECT_EQ(screen->scroll(), 26u);
    t.tap(Key::PageDown);
    t.step();
    EXPECT_EQ(screen->scroll(), 28u) << "held at the last page";
    t.tap(Key::PageUp);
    t.step();
    EXPECT_EQ(screen->scroll(), 16u);
    // From 16 the three presses give 4, then 0, then 0 again: the second would pass the first line
    // and the third starts there.
    for (int i = 0; i < 3; ++i) {
        t.tap(Key::PageUp);
        t.step();
    }
    EXPECT_EQ(screen->scroll(), 0u);
    t.move_to({box.x + 10, box.y + 10});
    t.scroll(1);
    t.step();
    EXPECT_EQ(screen->scroll(), 0u) << "never above the first line";
    EXPECT_EQ(t.top_name(), "error");
}

TEST_F(ErrorScreenTest, DraggingOverTheBoxScrollsAQuarterLineAPixel) {
    open(ErrorScreen::create("오류", numbered_lines(40)));
    const platform::Rect box = screen->box();
    t.move_to({box.x + 20, box.y + 100});
    t.platform().window.press(platform::MouseButton::Left);
    // This step lets the screen see the press at its starting point. Without it, press and
    // movement would arrive together and there would be no 40 pixel way to measure.
    t.step();
    t.move_to({box.x + 20, box.y + 60});  // 40 up: 10 lines on
    t.step();
    EXPECT_EQ(screen->scroll(), 10u);
    t.move_to({box.x + 20, box.y + 58});  // 2 up: half a line, cut to none
    t.step();
    EXPECT_EQ(screen->scroll(), 10u);
    t.platform().window.release(platform::MouseButton::Left);
    t.step();
}

TEST_F(ErrorScreenTest, CancelDoesNothingOnlyAChoiceLeaves) {
    open(ErrorScreen::create("오류", {"m"}));
    // Each cancel key gets its own steps, so a screen that left on any of them would have time to
    // finish the change before the name is checked.
    for (Key key : {Key::X, Key::Escape, Key::Backspace}) {
        t.tap(key);
        t.steps(3, 0.1f);
    }
    t.platform().window.press(platform::MouseButton::Right);
    t.step();
    t.platform().window.release(platform::MouseButton::Right);
    t.steps(3, 0.1f);
    EXPECT_EQ(t.top_name(), "error");
    EXPECT_TRUE(t.flow_events.empty());

    t.tap(Key::Down);  // onto "종료"
    t.step();
    t.tap(Key::Z);
    // step() answers false once the app is to end, which is how the quit choice shows. The cursor
    // had to be moved down first, as the menu opens on "타이틀로".
    EXPECT_FALSE(t.step());
}

TEST_F(ErrorScreenTest, TheTitleChoiceGoesThroughTheFlow) {
    open(ErrorScreen::create("오류", {"m"}));
    // Enter confirms the first row as Z does elsewhere, and the steps after it let the screen
    // change run through before the recorded events are read.
    t.tap(Key::Enter);
    t.steps(3, 0.1f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
    EXPECT_EQ(t.top_name(), "flow");
}

TEST_F(ErrorScreenTest, GoldenWithScrollMarks) {
    open(ErrorScreen::for_loading(
        "데이터 팩을 찾을 수 없습니다",
        {"pack/pack.toml: 파일이 없습니다", "데이터 위치: data/base",
         "찾아본 위치: /opt/kestrel/data/base, data/base",
         "--data <폴더> 옵션이나 VARDENHOLM_DATA 환경 변수로 데이터 팩 위치를 지정할 수 "
         "있습니다.",
         "", "아래에 더 있습니다.", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
        false));
    t.move_to({100, 100});
    // One notch down puts two lines out of view above, while the sixteen or more lines still run
    // on below the twelve shown, so the picture has text hidden at both ends.
    t.scroll(-1);
    t.step();
    ASSERT_EQ(screen->scroll(), 2u);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "error_screen"));
}

// ---- game over ----

save::SaveGame record() {
    // The game over tests only need a record that can be read back, so one small save serves for
    // every slot.
    return test::small_save("강변 전투");
}

class GameOverTest : public ::testing::Test {
  protected:
    void open() {
        auto made = std::make_unique<GameOverScreen>();
        screen = made.get();
        t.start(std::move(made));
        t.steps(3, 0.1f);
    }
    // Used before open(), so the pack is in place when the screen is entered and decides whether
    // loading can be offered.
    void with_pack() { t.app().game() = std::make_shared<load::LoadedPack>(test::small_pack()); }

    test::TestApp t;
    GameOverScreen* screen = nullptr;
};

TEST_F(GameOverTest, WithoutASaveOnlyTheTitleRowIsUsable) {
    with_pack();
    // The record sits under the real key of a slot of the pack "base" but its text cannot be
    // parsed. A check for the key's existence alone would wrongly enable the load row.
    ASSERT_TRUE(t.app().storage().write(save_slot_key("base", SlotKind::manual(3)), "{oops"));
    open();
    const ui::Menu& menu = screen->menu();
    EXPECT_EQ(labels_of(menu), (std::vector<std::string>{"불러오기", "타이틀로"}));
    EXPECT_FALSE(menu.items[0].enabled) << "an unreadable record offers nothing";
    EXPECT_TRUE(menu.items[1].enabled);
    // The cursor starts on the first usable row, and with row 0 disabled that is row 1.
    EXPECT_EQ(menu.cursor, 1u);
    EXPECT_FLOAT_EQ(menu.x, 180);
    // 135 is the middle of the 270 high canvas, so the menu starts 41 below it, under the
    // headline.
    EXPECT_FLOAT_EQ(menu.y, 135 + 41);
    EXPECT_FALSE(menu.cancellable);
    t.tap(Key::Up);  // the disabled row is skipped
    t.step();
    EXPECT_EQ(screen->menu().cursor, 1u);
    t.tap(Key::Z);
    t.steps(3, 0.1f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
}

TEST_F(GameOverTest, WithoutAPackNothingIsOffered) {
    // The counterpart of the test above: the record is good but no pack is loaded. The load row
    // needs both.
    ASSERT_TRUE(write_save_slot(t.app().storage(), SlotKind::automatic(), record()));
    open();
    EXPECT_FALSE(screen->menu().items[0].enabled);
    EXPECT_EQ(screen->menu().cursor, 1u);
}

TEST_F(GameOverTest, AnyReadableRecordOffersLoading) {
    for (SlotKind slot : {SlotKind::automatic(), SlotKind::quick(4), SlotKind::manual(8)}) {
        SCOPED_TRACE(slot_debug_text(slot));
        // Every slot kind gets its own app and storage. In a shared one the record written for the
        // first kind would keep the load row enabled for the others, hiding a kind that is not
        // looked at.
        test::TestApp fresh;
        fresh.app().game() = std::make_shared<load::LoadedPack>(test::small_pack());
        ASSERT_TRUE(write_save_slot(fresh.app().storage(), slot, record()));
        auto made = std::make_unique<GameOverScreen>();
        GameOverScreen* over = made.get();
        fresh.start(std::move(made));
        fresh.steps(3, 0.1f);
        EXPECT_TRUE(over->menu().items[0].enabled);
        EXPECT_EQ(over->menu().cursor, 0u);
    }
}

TEST_F(GameOverTest, LoadingOpensTheSaveListOfThePack) {
    with_pack();
    ASSERT_TRUE(write_save_slot(t.app().storage(), SlotKind::quick(1), record()));
    open();
    t.tap(Key::Z);
    t.steps(3, 0.1f);
    EXPECT_EQ(t.top_name(), "saveload");
    // The save list lies over the game over screen, which stays on the stack below it. No flow
    // event is involved, since loading is settled between the screens.
    ASSERT_EQ(t.app().stack().size(), 2u);
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(GameOverTest, TheDefeatTrackPlaysOnceOnTheFirstEnterOnly) {
    // The fixture's open() is not used because it also runs steps, and the track must be requested
    // by the enter itself.
    auto made = std::make_unique<GameOverScreen>();
    GameOverScreen* over = made.get();
    t.start(std::move(made));
    EXPECT_EQ(t.app().audio().requested(), "defeat");
    EXPECT_FALSE(t.app().audio().requested_loop());
    // Another track is requested so that a second start of "defeat" by the resume would be
    // noticed.
    t.app().audio().play_music("title");
    t.app().enter_screen(*over, true);
    EXPECT_EQ(t.app().audio().requested(), "title");
}

TEST_F(GameOverTest, TheTextsFadeInOverASecondAndAFifth) {
    open();
    EXPECT_NEAR(screen->time(), 0.1f, 1e-5) << "counted from its first update, after the fade-in";
    // The headline's middle at the start and once faded in: it grows redder.
    const auto red_at = [&](const platform::Image& image) {
        std::uint32_t sum = 0;
        for (std::uint32_t x = 200; x < 280; ++x)
            sum += image.rgba[(std::size_t{135 - 50} * image.width + x) * 4];
        return sum;
    };
    const std::uint32_t early = red_at(t.screenshot());
    t.steps(11, 0.1f);
    // 0.1 from open() and 11 steps of 0.1 give 1.2, the moment the fade is complete.
    EXPECT_NEAR(screen->time(), 1.2f, 1e-4);
    const std::uint32_t full = red_at(t.screenshot());
    // The margin of 200 over 80 pixels is 2.5 per pixel on average, so a rounding difference would
    // not pass for a fade.
    EXPECT_GT(full, early + 200);
}

TEST_F(GameOverTest, Golden) {
    open();
    // Brings the screen's time to 1.3, just past the fade, so the picture shows the texts at full
    // strength.
    t.steps(12, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "gameover_screen"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
