/*
 * Drives the sample gallery through a test app one frame at a time and checks its five pages, its
 * shared keys and its pictures. A helper struct builds app and screen together, gets past the
 * fade-in and wraps a key tap or a click with the frame that handles it. Input goes first to the
 * page switch and the canvas key and then to the shown page, whose samples keep their state in the
 * gallery itself and leave the app's settings alone. The last page opens other screens, so those
 * checks look at the app's stack, flow events and audio instead. Cues are listed per frame and
 * have to be read before the next step.
 */
#include "kestrel/game/screens/gallery.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;

// Reads a picture or table of the pack from the source tree, whose root is fixed at build time. A
// file that cannot be opened gives an empty vector and no error here.
std::vector<std::uint8_t> read_pack_file(const std::string& relative) {
    std::ifstream in(std::filesystem::path(KESTREL_PACK_DIR) / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2024-03-09 16:00:00 UTC.
std::uint64_t fixed_clock() {
    return 1710000000;
}

// One frame at 60 per second. Steps of this length keep key repeats and timers close to real play,
// and the tests turn seconds into frame counts with it: 30 frames are half a second.
constexpr float kFrame = 1.0f / 60.0f;

// The gallery on the test app, entered and past its fade-in; with the base pack's pictures when asked.
struct Gallery {
    // The order matters: files and canvas size are set before start(), so that the gallery meets
    // them when it is entered, and the clock is replaced before the screen is handed over, so that
    // the gallery never shows the real time. The raw pointer is taken before the move empties the
    // unique_ptr. The 15 frames are 0.25 s, enough for the fade.
    explicit Gallery(bool pictures = false, Size canvas = {480, 270}, Size window = {480, 270}) : t(window) {
        if (pictures) {
            for (const char* file : {"gfx/units/short_infantry_player.png", "gfx/units/archer_ally.png",
                                     "gfx/units/light_cavalry_enemy.png", "gfx/units/sorcerer_player.png",
                                     "gfx/bg/palace.png", "gfx/portraits/eiren.png",
                                     "gfx/portraits/_unknown.png", "gfx/ui/icons.png", "gfx/ui/icons.toml"})
                t.platform().files.add(std::string("pack/") + file, read_pack_file(file));
        }
        t.load_cues();
        t.app().gfx().canvas().set_size(canvas.w, canvas.h);
        auto made = std::make_unique<GalleryScreen>();
        made->set_clock(fixed_clock);
        screen = made.get();
        t.start(std::move(made));
        t.steps(15, kFrame);
    }

    // One frame with a key tapped in it.
    void tap(Key key) {
        t.tap(key);
        t.step(kFrame);
    }
    void click(Point p) {
        t.click(p);
        t.step(kFrame);
    }
    // Pages count from 0 while the digit keys count from 1, so page 3 is opened with Num4; a page
    // above 4 would read past the table. A failed ASSERT leaves this function but not the calling
    // test, which runs on with the wrong page shown.
    void go_to(std::uint64_t page) {
        constexpr Key kDigits[] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5};
        tap(kDigits[page]);
        ASSERT_EQ(screen->page(), page);
    }
    // Looks at the cues of the latest frame only. One more step after the tap would drop the cue
    // from the list, so the tests ask directly after tap() or click().
    [[nodiscard]] bool cue(std::string_view name) {
        const auto& played = t.app().audio().cues_this_frame();
        return std::ranges::find(played, fmt::format("sfx/{}", name)) != played.end();
    }

    test::TestApp t;
    GalleryScreen* screen = nullptr;
};

TEST(GalleryScreen, FirstState) {
    Gallery g;
    const GalleryScreen& s = *g.screen;
    EXPECT_EQ(s.page(), 0u);
    // The starting width of the wrap sample, which is later stepped by the arrow keys.
    EXPECT_FLOAT_EQ(s.wrap_width(), 300);
    EXPECT_GT(s.wrap_lines().size(), 2u);
    EXPECT_EQ(s.volume_sample(), 70);
    EXPECT_EQ(s.text_speed_sample(), 1);
    // The dash stands for a dialog that has not been answered yet. Other tests compare with it to
    // show that closing a dialog left no answer.
    EXPECT_EQ(s.result(), "—");
    ASSERT_TRUE(s.message_box());
    EXPECT_EQ(s.message_box()->speaker, "에이런 바르덴");
    EXPECT_EQ(s.sample_menu().items.size(), 12u);
    EXPECT_EQ(s.sample_menu().items[6].value, "보통");
    EXPECT_EQ(s.screens_menu().items.size(), 12u);
    EXPECT_EQ(s.screens_menu().items[5].label, "데이터 팩을 불러와 게임 시작");
    EXPECT_FALSE(s.screens_menu().cancellable);
    EXPECT_EQ(gallery_wrap_sample().size(), 347u);
}

TEST(GalleryScreen, TheLoadingScreenHandsOverAFreshGallery) {
    test::TestApp t;
    test::FakeScreen* loading = nullptr;
    t.start(t.screen("loading", false, false, &loading));
    // The fake screen runs this function in a later update, so the gallery is built at the moment
    // of the hand-over. It can be added after start() because the pointer was filled in when the
    // screen was made.
    loading->answers.push_back([] { return replace_with_gallery_screen(std::make_unique<GalleryScreen>()); });
    t.steps(40, kFrame);
    EXPECT_EQ(t.top_name(), "gallery");
    // A single screen on the stack shows that the gallery took the loading screen's place and was
    // not put over it.
    EXPECT_EQ(t.app().stack().size(), 1u);
}

TEST(GalleryScreen, PageKeysAndTheirPriority) {
    struct Case {
        const char* what;
        std::uint64_t from;
        std::vector<Key> held;
        std::vector<Key> tapped;
        std::uint64_t to;
    };
    // The page number runs in a ring of five: one back from 0 is 4, one on from 4 is 0. The last
    // three rows press two keys in one frame to fix which of them counts.
    const std::vector<Case> cases = {
        {"Tab goes to the next page", 0, {}, {Key::Tab}, 1},
        {"Shift+Tab on the first page goes to the last", 0, {Key::LeftShift}, {Key::Tab}, 4},
        {"right Shift counts too", 2, {Key::RightShift}, {Key::Tab}, 1},
        {"Tab on the last page goes to the first", 4, {}, {Key::Tab}, 0},
        {"Page Down on the last page goes to the first", 4, {}, {Key::PageDown}, 0},
        {"Page Up on the first page goes to the last", 0, {}, {Key::PageUp}, 4},
        {"Tab wins over Page Up", 1, {}, {Key::Tab, Key::PageUp}, 2},
        {"a digit wins over Tab", 0, {}, {Key::Tab, Key::Num4}, 3},
        {"the later digit wins", 0, {}, {Key::Num2, Key::Num5}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh gallery for each row, because a Shift held in one case would still be down in
        // the next.
        Gallery g;
        g.go_to(c.from);
        for (Key k : c.held)
            g.t.hold(k);
        // The keys are queued without a step between them, so they all arrive in the same frame.
        // The helper tap() would give each its own frame and the priority would not be tested.
        for (Key k : c.tapped)
            g.t.tap(k);
        g.t.step(kFrame);
        EXPECT_EQ(g.screen->page(), c.to);
        EXPECT_TRUE(g.cue("cursor"));
    }
}

TEST(GalleryScreen, TheKeyOfTheShownPageOnlyTakesTheInput) {
    Gallery g;
    // Page 0 is already shown, so the digit changes nothing, yet it uses up the frame's input. V
    // in the same frame must then leave the canvas alone.
    g.t.tap(Key::Num1);
    g.t.tap(Key::V);
    g.t.step(kFrame);
    EXPECT_EQ(g.screen->page(), 0u);
    EXPECT_EQ(g.t.app().gfx().canvas().size(), (Size{480, 270})) << "the canvas key saw a taken input";
    EXPECT_FALSE(g.cue("cursor"));
}

TEST(GalleryScreen, TapsOnTheTabBar) {
    // 482 / 5 = 96.4: the tabs cover 0..96, 96..192, 193..289, 289..386 and 386..482, so 192.5 lies between
    // two tabs.
    Gallery g(false, {482, 270}, {1446, 810});
    // The window is three times the canvas on each side, 1446 = 3 * 482 and 810 = 3 * 270, which
    // leaves positions between canvas pixels for the tap at 192.5. The tap here lies in 193..289,
    // the third tab.
    g.click({200, 10});
    EXPECT_EQ(g.screen->page(), 2u);
    g.click({192.5f, 10});
    EXPECT_EQ(g.screen->page(), 2u) << "a tap in the rounding gap";
    // At x = 300 a tap within the bar would open page 3. The page stays at 2 because y = 19 is
    // already outside, while 18 still counts in the next tap.
    g.click({300, 19});
    EXPECT_EQ(g.screen->page(), 2u) << "a tap below the bar";
    g.click({481, 18});
    EXPECT_EQ(g.screen->page(), 4u) << "the last tab up to its edge";
}

TEST(GalleryScreen, ATapBelowTheBarReachesTheDialogueSample) {
    Gallery g(false, {482, 270}, {1446, 810});
    g.go_to(2);
    // The number of characters shown so far. It is taken before the tap because the text is still
    // being revealed, and the tap has to make it jump by more than a frame's worth.
    const float before = g.screen->message_box()->shown;
    g.click({300, 19});
    ASSERT_TRUE(g.screen->message_box());
    EXPECT_FALSE(g.screen->message_box()->revealing()) << "the tap showed the whole page";
    EXPECT_GT(g.screen->message_box()->shown, before + 10);
}

TEST(GalleryScreen, SwitchingPagesClosesADialogWithoutAnAnswer) {
    Gallery g;
    g.go_to(2);
    g.tap(Key::Y);
    ASSERT_TRUE(g.screen->confirm_dialog());
    // The digit keys still switch pages while the dialog is open. Leaving the page drops the
    // dialog, and coming back does not bring it up again.
    g.go_to(3);
    g.go_to(2);
    EXPECT_FALSE(g.screen->confirm_dialog());
    EXPECT_EQ(g.screen->result(), "—");
}

TEST(GalleryScreen, TheCanvasKeyCyclesThroughThreeSizes) {
    struct Case {
        Size from;
        Size to;
        const char* toast;
    };
    // The last row starts from a size that is not one of the three in the cycle; from there the
    // key goes to the first, 480 x 270.
    const Case cases[] = {
        {{480, 270}, {640, 480}, "캔버스 640×480"},
        {{640, 480}, {1280, 800}, "캔버스 1280×800"},
        {{1280, 800}, {480, 270}, "캔버스 480×270"},
        {{320, 180}, {480, 270}, "캔버스 480×270"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        Gallery g(false, c.from);
        g.tap(Key::V);
        EXPECT_EQ(g.t.app().gfx().canvas().size(), c.to);
        ASSERT_FALSE(g.t.toasts().empty());
        EXPECT_EQ(g.t.toasts().back(), c.toast);
        EXPECT_TRUE(g.cue("cursor"));
        ASSERT_TRUE(g.screen->message_box());
        // The box was laid out for the old canvas, so its area has to follow the new width.
        // Otherwise the text would keep the old line breaks.
        EXPECT_FLOAT_EQ(g.screen->message_box()->area_w, c.to.w) << "the dialogue sample is laid out again";
    }
}

TEST(GalleryScreen, TheCanvasKeyShrinksTheWrapWidthAndClosesTheDialog) {
    Gallery g(false, {320, 180});
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 300) << "the first width is kept on a small canvas";
    g.go_to(2);
    g.tap(Key::C);
    // The dialog must be open before V, since closing it is what is checked. Its position was
    // worked out for the old canvas size.
    ASSERT_TRUE(g.screen->menu_dialog());
    g.tap(Key::V);
    EXPECT_FALSE(g.screen->menu_dialog());
    g.go_to(0);
    // 480 x 270 allows 440; grow to it, then cycle round to 1280 x 800 and back.
    for (int i = 0; i < 25; ++i)
        g.tap(Key::Right);
    // From 300 the way to 440 takes 18 presses, 17 of 8 and one cut to 4. The 25 presses go beyond
    // that and stay at the limit.
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 440);
    g.tap(Key::V);
    g.tap(Key::V);
    // Two presses go from 480 x 270 over 640 x 480 to 1280 x 800. The width less 40 would allow
    // 1240 here, so the 440 below comes from the fixed upper limit.
    EXPECT_EQ(g.t.app().gfx().canvas().size(), (Size{1280, 800}));
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 440) << "never above 440, whatever the canvas";
    g.tap(Key::V);
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 440);
    // Measured line by line, because a wrap width that is reported correctly does not yet show
    // that the lines were broken again to fit it.
    for (const std::string& line : g.screen->wrap_lines())
        EXPECT_LE(g.t.app().gfx().measure_text(line, gfx::FontKind::Main, 1), 440) << line;
}

TEST(GalleryScreen, TheWrapWidthStepsByEightWithinItsLimits) {
    Gallery g(false, {320, 180});
    g.tap(Key::Right);
    // The step would give 308, but the limit is applied to the result, so a press to the right
    // makes the text narrower this once.
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 280) << "320 - 40 caps the first width of 300";
    EXPECT_TRUE(g.cue("cursor"));
    g.tap(Key::Right);
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 280);
    EXPECT_TRUE(g.cue("cursor")) << "also at the limit";
    for (int i = 0; i < 30; ++i)
        g.tap(Key::Left);
    // From 280 down to 96 is 184, or 23 steps of 8. The 30 presses run into the lower limit and
    // stay there.
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 96);
    // A held key repeats: after the delay, one step per repeat.
    g.t.hold(Key::Right);
    g.t.step(kFrame);
    // A press counts at once, in its first frame: 96 + 8 = 104. Repeats come on top of that while
    // the key is held.
    EXPECT_FLOAT_EQ(g.screen->wrap_width(), 104);
    g.t.steps(60, kFrame);
    EXPECT_GT(g.screen->wrap_width(), 160);
    // Repeats use the full step too, so the distance from 96 stays a multiple of 8. A width that
    // grew with the time held would fail here.
    EXPECT_FLOAT_EQ(std::fmod(g.screen->wrap_width() - 96, 8), 0);
    for (const std::string& line : g.screen->wrap_lines())
        EXPECT_LE(g.t.app().gfx().measure_text(line, gfx::FontKind::Main, 1), g.screen->wrap_width()) << line;
}

TEST(GalleryScreen, SampleMenuRows) {
    Gallery g;
    g.go_to(1);
    // A reference to the gallery's own menu, so the cursor and values read below are those after
    // the latest frame.
    const ui::Menu& menu = g.screen->sample_menu();
    // The disabled row refuses with the error cue and no toast.
    const std::size_t toasts = g.t.toasts().size();
    // Rows are aimed at through row_top() plus a few pixels, so the click follows the menu if its
    // place changes.
    g.click({menu.x + 30, menu.row_top(4) + 8});
    EXPECT_TRUE(g.cue("error"));
    EXPECT_EQ(g.t.toasts().size(), toasts);
    // Besides raising the toast, this click leaves the cursor on row 2, from where the Down
    // presses below are counted.
    g.click({menu.x + 30, menu.row_top(2) + 8});
    ASSERT_FALSE(g.t.toasts().empty());
    EXPECT_EQ(g.t.toasts().back(), "‘도구’ 선택");

    // Down from row 2 skips the disabled row: 3, then 5 ("음량").
    g.tap(Key::Down);
    g.tap(Key::Down);
    ASSERT_EQ(menu.cursor, 5u);
    for (int i = 0; i < 4; ++i)
        g.tap(Key::Right);
    // The volume goes up by 10 a press from 70: 80, 90, 100, and the fourth press is held at 100.
    // The step back to 90 shows that nothing was stored beyond the limit.
    EXPECT_EQ(g.screen->volume_sample(), 100);
    EXPECT_EQ(menu.items[5].value, "100%");
    g.tap(Key::Left);
    EXPECT_EQ(g.screen->volume_sample(), 90);
    EXPECT_EQ(g.t.app().settings().master_volume, store::Settings{}.master_volume) << "the settings stay";

    g.tap(Key::Down);
    ASSERT_EQ(menu.cursor, 6u);
    g.tap(Key::Right);
    g.tap(Key::Right);
    // Two steps on from "보통", index 1, is index 3, the last of the four speeds. Unlike the volume,
    // this row wraps round at both ends, as the next presses show.
    EXPECT_EQ(menu.items[6].value, "즉시");
    g.tap(Key::Right);
    EXPECT_EQ(menu.items[6].value, "느림") << "즉시 -> 느림";
    g.tap(Key::Left);
    EXPECT_EQ(menu.items[6].value, "즉시") << "느림 -> 즉시";
    EXPECT_EQ(g.t.app().settings().text_speed, store::TextSpeed::Normal);

    g.tap(Key::Escape);
    // Cancel in this menu only reports itself by a toast, so the page and its samples stay.
    EXPECT_EQ(g.t.toasts().back(), "취소 (X / Esc / 오른쪽 클릭)");
}

TEST(GalleryScreen, TheVolumeSampleStaysWithinItsRange) {
    Gallery g;
    g.go_to(1);
    const ui::Menu& menu = g.screen->sample_menu();
    // Moves down until the volume row is reached. The disabled row 4 is passed over, so the cursor
    // goes from 3 straight to 5.
    while (menu.cursor != 5)
        g.tap(Key::Down);
    for (int i = 0; i < 8; ++i)
        g.tap(Key::Left);
    // Seven presses take 70 to 0 and the eighth must not go below. On the way back ten are enough
    // for 100, and the last two press against the upper end.
    EXPECT_EQ(g.screen->volume_sample(), 0);
    for (int i = 0; i < 12; ++i)
        g.tap(Key::Right);
    EXPECT_EQ(g.screen->volume_sample(), 100);
}

TEST(GalleryScreen, TheTooltipAfterTheRestingTime) {
    Gallery g;
    g.go_to(1);
    const ui::Menu& menu = g.screen->sample_menu();
    const Point on_row3{menu.x + 40, menu.row_top(3) + 8};
    g.t.move_to(on_row3);
    // This frame finds the row under the pointer and starts the count at zero, so its own 0.1 s
    // does not count. Four more steps give 0.4 s and the fifth reaches 0.5 s, when the tooltip
    // shows.
    g.t.step(0.1f);
    ASSERT_EQ(g.screen->hover_row(), 3u);
    g.t.steps(4, 0.1f);  // 0.4 s on the row
    EXPECT_FALSE(g.screen->tooltip_shown(g.t.app().context()));
    g.t.step(0.1f);
    EXPECT_TRUE(g.screen->tooltip_shown(g.t.app().context()));
    const platform::Image with_tip = g.t.screenshot();

    // Moving from row to row without leaving the menu must also restart the count, or the tooltip
    // would jump to the new row at once.
    g.t.move_to({menu.x + 40, menu.row_top(5) + 8});
    g.t.step(0.1f);
    EXPECT_EQ(g.screen->hover_row(), 5u);
    EXPECT_FALSE(g.screen->tooltip_shown(g.t.app().context())) << "another row starts again";
    g.t.steps(5, 0.1f);
    EXPECT_TRUE(g.screen->tooltip_shown(g.t.app().context()));

    // 30 to the right of the menu, where no row lies under the pointer.
    g.t.move_to({menu.x + menu.width + 30, 120});
    g.t.step(0.1f);
    EXPECT_FALSE(g.screen->hover_row());
    EXPECT_FALSE(g.screen->tooltip_shown(g.t.app().context()));
    // Back on the very spot of the first picture, with the resting time starting anew, so the
    // comparison below is made with the pointer in the same place.
    g.t.move_to(on_row3);
    g.t.step(0.1f);
    EXPECT_FALSE(g.screen->tooltip_shown(g.t.app().context()));
    EXPECT_NE(g.t.screenshot(), with_tip) << "no tooltip is drawn";
}

TEST(GalleryScreen, DialogSamples) {
    Gallery g;
    g.go_to(2);
    g.tap(Key::C);
    const ui::MenuDialog* menu = g.screen->menu_dialog();
    ASSERT_TRUE(menu);
    // The canvas is 270 high and the lowest 90 are kept for the dialogue box, so the dialog has to
    // end at 180.
    EXPECT_FLOAT_EQ(menu->y + menu->h, 270 - 90) << "above the dialogue box";
    // The inner menu has its own position and does not follow the dialog by itself. Its lower edge
    // must stay 6 above the dialog's, or the rows would be drawn outside the frame.
    EXPECT_FLOAT_EQ(menu->menu.y + menu->menu.height(), menu->y + menu->h - 6) << "its menu moved with it";
    g.tap(Key::Escape);
    EXPECT_FALSE(g.screen->menu_dialog());
    EXPECT_EQ(g.screen->result(), "선택지 3번") << "cancel answers the third row";

    g.tap(Key::C);
    // The dialog opens anew with its cursor on the first row, so one press down answers with the
    // second.
    g.tap(Key::Down);
    g.tap(Key::Z);
    EXPECT_EQ(g.screen->result(), "선택지 2번");

    g.tap(Key::Y);
    ASSERT_TRUE(g.screen->confirm_dialog());
    g.tap(Key::Z);
    EXPECT_EQ(g.screen->result(), "예");
    g.click({150, 34});  // the button "예/아니오 [Y]"
    ASSERT_TRUE(g.screen->confirm_dialog());
    // Cancelling the yes/no dialog counts as "아니오", so here too a closed dialog has an answer,
    // unlike one dropped by a page switch.
    g.tap(Key::X);
    EXPECT_EQ(g.screen->result(), "아니오");
    EXPECT_FALSE(g.screen->confirm_dialog());
}

TEST(GalleryScreen, TheDialogueSamplesFollowEachOtherInALoop) {
    Gallery g;
    // With instant text a press never has to finish a page first, so each Z moves on. The speed is
    // set before the dialogue page is opened.
    g.t.app().settings().text_speed = store::TextSpeed::Instant;
    g.go_to(2);
    std::vector<std::uint64_t> seen{g.screen->sample()};
    std::vector<std::optional<std::string>> speakers{g.screen->message_box()->speaker};
    // A sample can take several presses, so the loop waits for the sample number to change and
    // notes the speaker then. The limit of 40 ends the test if the samples stop advancing.
    for (int i = 0; i < 40 && seen.size() < 4; ++i) {
        g.tap(Key::Z);
        if (g.screen->sample() != seen.back()) {
            seen.push_back(g.screen->sample());
            speakers.push_back(g.screen->message_box()->speaker);
        }
    }
    ASSERT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(speakers[0], "에이런 바르덴");
    EXPECT_EQ(speakers[1], std::nullopt);
    EXPECT_EQ(speakers[2], "토린 매서");
    EXPECT_EQ(speakers[3], speakers[0]) << "sample 3 is sample 0 again";
    // N goes straight to the next sample without paging through the current one. The number keeps
    // counting while the three samples repeat, so 4 shows sample 1, the one without a speaker.
    g.tap(Key::N);
    EXPECT_EQ(g.screen->sample(), 4u);
    EXPECT_EQ(g.screen->message_box()->speaker, std::nullopt);
}

TEST(GalleryScreen, TheBannerAndItsCut) {
    Gallery g;
    g.go_to(3);
    g.tap(Key::B);
    ASSERT_TRUE(g.screen->banner());
    EXPECT_EQ(g.screen->banner()->text, "제1장");
    EXPECT_EQ(g.screen->banner()->subtitle, "탁현의 의병");
    EXPECT_FLOAT_EQ(g.screen->banner()->duration, 2.6f);
    // Half a second in, so the banner is well before its last 0.4 s and the cut has something to
    // skip.
    g.t.steps(30, kFrame);

    // A tap cuts it to its last 0.4 s and is used up: a tap on the banner button only cuts it.
    g.click({400, 205});
    ASSERT_TRUE(g.screen->banner());
    EXPECT_NEAR(g.screen->banner()->elapsed, 2.2f, 1e-4);

    // The key B starts it again from the beginning.
    g.tap(Key::B);
    ASSERT_TRUE(g.screen->banner());
    EXPECT_FLOAT_EQ(g.screen->banner()->elapsed, 0);

    // A confirm press cuts it too, and it ends 0.4 s later.
    g.tap(Key::Z);
    EXPECT_NEAR(g.screen->banner()->elapsed, 2.2f, 1e-4);
    // 25 frames are about 0.417 s, just over the 0.4 s left after the cut.
    g.t.steps(25, kFrame);
    EXPECT_FALSE(g.screen->banner());
}

TEST(GalleryScreen, SampleToastsCount) {
    Gallery g;
    g.go_to(3);
    g.tap(Key::T);
    // The button does the same as the key T, and both feed one counter, which gives the second
    // toast its number.
    g.click({300, 205});
    EXPECT_EQ(g.screen->toast_count(), 2u);
    EXPECT_EQ(g.t.toasts().back(), "알림 2: 토스트는 모든 화면 위에 잠시 표시됩니다.");
}

TEST(GalleryScreen, TheScreensMenuHasNoCancel) {
    Gallery g;
    g.go_to(4);
    g.tap(Key::X);
    g.tap(Key::Escape);
    // Half a second is ample for a screen change to finish, had one of the two keys started it.
    g.t.steps(30, kFrame);
    EXPECT_EQ(g.t.top_name(), "gallery");
    EXPECT_EQ(g.t.app().stack().size(), 1u);
    EXPECT_FALSE(g.cue("cancel"));
}

TEST(GalleryScreen, TheScreensMenuOpensTheRealScreens) {
    Gallery g;
    g.go_to(4);
    g.tap(Key::Down);
    // The name is checked directly after the tap, with no frames in between, because an overlay
    // comes up without a fade. The other screens below need the 20 frames.
    g.tap(Key::Z);  // "설정 (오버레이)": an overlay, pushed at once
    EXPECT_EQ(g.t.top_name(), "settings");
    EXPECT_EQ(g.t.app().settings().master_volume, store::Settings{}.master_volume);
    g.tap(Key::X);
    EXPECT_EQ(g.t.top_name(), "gallery");
    EXPECT_EQ(g.screen->page(), 4u) << "the gallery keeps its state";
    EXPECT_EQ(g.screen->screens_menu().cursor, 1u);

    // The cursor is still on row 1 after the return, so a single press reaches the credits row.
    g.tap(Key::Down);
    g.tap(Key::Z);  // "제작진"
    g.t.steps(20, kFrame);
    EXPECT_EQ(g.t.top_name(), "credits");
    EXPECT_EQ(g.t.app().stack().size(), 2u);

    // Music rows stay on the gallery.
    Gallery m;
    m.go_to(4);
    for (int i = 0; i < 6; ++i)
        m.tap(Key::Down);
    m.tap(Key::Z);
    EXPECT_EQ(m.t.app().audio().requested(), "title");
    m.tap(Key::Down);
    m.tap(Key::Down);
    m.tap(Key::Z);
    EXPECT_EQ(m.t.app().audio().requested(), std::nullopt);
    EXPECT_EQ(m.t.top_name(), "gallery");

    Gallery title;
    title.go_to(4);
    title.tap(Key::Z);
    title.t.steps(20, kFrame);
    // The title is not pushed by the gallery itself; the choice goes out as one flow event that
    // the test app records.
    ASSERT_EQ(title.t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(title.t.flow_events[0].value));

    // The screens outside the shell come from the program's builders: error and game over over the
    // gallery, loading in its place.
    Gallery error;
    error.go_to(4);
    for (int i = 0; i < 3; ++i)
        error.tap(Key::Down);
    error.tap(Key::Z);
    error.t.steps(20, kFrame);
    EXPECT_EQ(error.t.top_name(), "error");
    EXPECT_EQ(error.t.app().stack().size(), 2u);
    // The test app keeps the arguments its error screen builder was given, so the text the gallery
    // passes on can be checked without reading the screen.
    ASSERT_EQ(error.t.error_screens.size(), 1u);
    EXPECT_EQ(error.t.error_screens[0].title, "오류 화면 예시");
    EXPECT_EQ(
        error.t.error_screens[0].lines,
        (std::vector<std::string>{"오류 화면은 제목, 자세한 내용(줄바꿈·스크롤), 선택 메뉴로 이루어집니다.",
                                  "technical detail: example error text for bug reports"}));

    Gallery over;
    over.go_to(4);
    for (int i = 0; i < 4; ++i)
        over.tap(Key::Down);
    over.tap(Key::Z);
    over.t.steps(20, kFrame);
    EXPECT_EQ(over.t.top_name(), "gameover");
    EXPECT_EQ(over.t.app().stack().size(), 2u);

    Gallery start;
    start.go_to(4);
    for (int i = 0; i < 5; ++i)
        start.tap(Key::Down);
    start.tap(Key::Z);
    start.t.steps(20, kFrame);
    EXPECT_EQ(start.t.top_name(), "loading");
    EXPECT_EQ(start.t.app().stack().size(), 1u) << "the gallery is replaced";

    Gallery quit;
    quit.go_to(4);
    // The menu has twelve rows and wraps, so one press up from row 0 lands on row 11, the last.
    quit.t.tap(Key::Up);  // wraps to "종료"
    quit.t.step(kFrame);
    quit.t.tap(Key::Z);
    // The quit shows in the return value of the same frame, without waiting for a fade.
    EXPECT_FALSE(quit.t.step(kFrame));
}

// The five pages at 480 x 270 with the base pack's pictures, at a fixed moment.
TEST(GalleryScreen, GoldenPages) {
    Gallery g(true);
    // The shown data path is fixed, since the real one would differ from machine to machine and
    // change the picture.
    g.t.app().data_dirs().pack_display = "data/base";
    g.t.steps(10, kFrame);  // the pictures load
    for (std::uint64_t page = 0; page < kGalleryPages; ++page) {
        SCOPED_TRACE(page);
        g.go_to(page);
        // The lower right corner keeps the pointer away from the samples, so no hover effect gets
        // into the pictures.
        g.t.move_to({470, 265});
        // Runs each page up to a set app time, 1, 3, 5, 7 and 9 seconds, so that animations stand
        // at the same point in every run. The targets must rise with the page, because the time
        // cannot go back.
        while (g.t.app().time() < 1.0 + 2.0 * static_cast<double>(page))
            g.t.step(kFrame);
        EXPECT_TRUE(test::matches_golden(g.t.screenshot(), fmt::format("gallery_page{}", page + 1)));
    }
}

// The samples that open over a page: the tooltip, the choice dialog, the banner.
TEST(GalleryScreen, GoldenSamples) {
    Gallery g(true);
    g.t.steps(10, kFrame);
    g.go_to(1);
    const ui::Menu& menu = g.screen->sample_menu();
    g.t.move_to({menu.x + 40, menu.row_top(7) + 8});
    // 40 frames are about 0.67 s, past the half second of rest the tooltip needs.
    g.t.steps(40, kFrame);
    ASSERT_TRUE(g.screen->tooltip_shown(g.t.app().context()));
    EXPECT_TRUE(test::matches_golden(g.t.screenshot(), "gallery_tooltip"));

    g.go_to(2);
    g.tap(Key::C);
    g.t.steps(30, kFrame);
    EXPECT_TRUE(test::matches_golden(g.t.screenshot(), "gallery_choice"));
    // The choice dialog has to be answered first, so that Y reaches the page and opens the yes/no
    // dialog.
    g.tap(Key::Escape);
    g.tap(Key::Y);
    g.t.steps(30, kFrame);
    EXPECT_TRUE(test::matches_golden(g.t.screenshot(), "gallery_confirm"));

    g.go_to(3);
    g.tap(Key::B);
    // One second into the 2.6 of the banner, well before its closing 0.4 s.
    g.t.steps(60, kFrame);
    EXPECT_TRUE(test::matches_golden(g.t.screenshot(), "gallery_banner"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
