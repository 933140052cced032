/*
 * Drives the settings overlay inside a test app with simulated keys and pointer moves, then checks
 * the menu rows, the live settings, the audio gains, the window and the saved settings.json. The
 * fixture starts a fake title screen and has it push the settings from its update, so the overlay
 * is reached through the screen stack as in play. Tests then act through hover and press, each of
 * which runs one frame, and read the outcome from the screen or the app. Some tests write the
 * app's settings directly to choose a starting value, and the row text is read after the next
 * frame. The last parts vary the canvas height and compare a whole picture with a stored one.
 */
#include "kestrel/game/screens/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using test::FakeScreen;
using Row = SettingsRow;

// Cue names carry the "sfx/" prefix, so sfx({"cursor"}) gives {"sfx/cursor"}. The order is kept,
// which makes comparisons check the sequence of cues as well as their presence.
std::vector<std::string> sfx(std::initializer_list<const char*> cues) {
    std::vector<std::string> out;
    for (const char* c : cues)
        out.push_back(std::string("sfx/") + c);
    return out;
}

// A stand-in screen under the settings overlay, the overlay pushed by its first update.
class SettingsTest : public ::testing::Test {
  protected:
    // The window defaults to 480 x 270, and the pixel positions asserted in the tests below are
    // worked out for that size.
    explicit SettingsTest(Size window = {480, 270}) : t(window) {}

    // With `pointer` the pointer is moved there on the screen below before the settings open.
    void open(bool cues = true, std::optional<platform::Point> pointer = std::nullopt) {
        // Cues are loaded before the first screen starts. Tests that compare cue lists need this;
        // the others pass false.
        if (cues) t.load_cues();
        t.start(t.screen("title", false, false, &title));
        if (pointer) t.move_to(*pointer);
        t.steps(2, 0.1f);
        // The raw pointer is taken before ownership moves away. The screen then sits in a shared
        // holder so that the callback stays copyable although the screen itself can only be moved.
        // The callback empties the holder, so it can supply the screen just once.
        auto made = std::make_unique<SettingsScreen>();
        screen = made.get();
        auto held = std::make_shared<ScreenPtr>(std::move(made));
        title->answers.push_back([held] { return push_request(std::move(*held)); });
        t.step();
        // A failed ASSERT in a helper returns from the helper alone; the test body carries on. If
        // this one fails, later failures in the same test are usually just its consequences.
        ASSERT_EQ(t.top_name(), "settings");
        ASSERT_TRUE(t.app().idle());
    }
    // The pointer onto a row, then one frame.
    void hover(std::uint64_t row) {
        // Rows are 16 high, so 8 below the row top is the middle of the row. The position is read
        // from the live menu, which keeps it right when the layout moves.
        const ui::Menu& m = screen->menu();
        t.move_to({m.x + 40, m.row_top(row) + 8});
        t.step();
    }
    void press(Key key) {
        // The tap is queued first and handled by the step that follows, so cues() read right after
        // a press holds the cues of that very frame.
        t.tap(key);
        t.step();
    }
    std::string value(Row row) const {
        // The enum value doubles as the index into the items, which holds while the menu lists its
        // rows in enum order. A row without a value reads as an empty string.
        return screen->menu().items[static_cast<std::size_t>(row)].value.value_or("");
    }
    std::vector<std::string> cues() { return t.app().audio().cues_this_frame(); }
    // Empty when the file does not exist, which is how the tests tell that nothing has been saved.
    std::optional<std::string> stored() const {
        return game::testing::read_file(t.storage_dir() / "settings.json");
    }
    // The app's live settings, not a copy: writing here changes the value without going through
    // the screen, so neither the row text nor the dirty flag is handled by the write itself.
    store::Settings& settings() { return t.app().settings(); }

    test::TestApp t;
    // Both pointers are borrowed, since the screens belong to the app's stack. Tests stop using
    // `screen` once the settings have been popped.
    FakeScreen* title = nullptr;
    SettingsScreen* screen = nullptr;
};

TEST_F(SettingsTest, AnOverlayOverTheScreenThatOpenedItWithoutAFade) {
    open(false);
    EXPECT_TRUE(screen->is_overlay());
    EXPECT_FALSE(screen->in_game_frame());
    EXPECT_FALSE(screen->snapshot(t.app().context()));
    // Clearing first limits the journal to the single frame below. An update of the title would
    // add another entry beside "title.draw".
    t.journal()->clear();
    t.step();
    EXPECT_EQ(*t.journal(), (std::vector<std::string>{"title.draw"})) << "drawn below, not updated";

    ASSERT_EQ(screen->menu().items.size(), 14u);
    EXPECT_EQ(screen->menu().cursor, 0u);
    EXPECT_EQ(screen->menu().visible_rows, 14u);  // 270 high: every row fits
    // The panel is centred: (480 - 248) / 2 = 116.
    EXPECT_FLOAT_EQ(screen->menu().x, 116);
    EXPECT_FLOAT_EQ(screen->menu().y, 24);
    EXPECT_FLOAT_EQ(screen->menu().width, 248);
    EXPECT_FALSE(screen->menu().framed);

    press(Key::Escape);
    EXPECT_EQ(t.top_name(), "title");
    EXPECT_TRUE(t.app().idle());
    EXPECT_FALSE(stored()) << "leaving unchanged saves nothing";
}

TEST_F(SettingsTest, RowsShowTheSettings) {
    // Fields left alone keep their defaults, so the expected list also pins the music at 70% and
    // the effects at 80%.
    store::Settings s;
    s.master_volume = 30;
    s.text_speed = store::TextSpeed::Instant;
    s.battle_speed = store::BattleSpeed::VeryFast;
    s.fullscreen = true;
    s.quick_slot = 3;
    s.portraits = store::PortraitStyle::Public;
    s.art = store::ArtStyle::Remake;
    s.danger_range = true;
    s.battle_fx = store::BattleFx::Enhanced;
    s.auto_end_turn = false;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < kSettingsRowCount; ++i)
        rows.push_back(static_cast<Row>(i));
    // The third argument says whether the original data is available, the fourth whether remake
    // maps still wait for a restart. The calls below vary the two in turn.
    const std::vector<ui::MenuItem> items = SettingsScreen::build_rows(rows, s, true, false);
    const std::vector<ui::MenuItem> expected = {
        {"전체 음량", std::nullopt, "30%", true, true},
        {"배경음", std::nullopt, "70%", true, true},
        {"효과음", std::nullopt, "80%", true, true},
        {"글자 속도", std::nullopt, "즉시", true, true},
        {"전투 속도", std::nullopt, "매우 빠름", true, true},
        {"전체 화면", std::nullopt, "켬", true, true},
        {"순간 저장 칸", std::nullopt, "3 / 4", true, true},
        {"얼굴", std::nullopt, "공개 초상화", true, true},
        {"그림", std::nullopt, "새 그림", true, true},
        {"위험 범위", std::nullopt, "켬", true, true},
        {"전투 연출", std::nullopt, "강화", true, true},
        {"턴 자동 종료", std::nullopt, "끔", true, true},
        {"기본값으로", std::nullopt, std::nullopt, true, false},
        {"돌아가기", std::nullopt, std::nullopt, true, false},
    };
    EXPECT_EQ(items, expected);

    // Index 8 is the art row. The restart note is added for the remake art while maps are pending;
    // with the original art the same pending flag leaves the label plain.
    EXPECT_EQ(SettingsScreen::build_rows(rows, s, true, true)[8].value, "새 그림 · 맵은 재시작 후");
    s.art = store::ArtStyle::Original;
    EXPECT_EQ(SettingsScreen::build_rows(rows, s, true, true)[8].value, "원작");
    // Missing data wins over the pending flag, which is still true here: both rows show the
    // refusal text and can be neither chosen nor adjusted.
    const auto without = SettingsScreen::build_rows(rows, s, false, true);
    for (const std::size_t i : {7u, 8u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(without[i].value, "원작 데이터 없음");
        EXPECT_FALSE(without[i].enabled);
        EXPECT_FALSE(without[i].adjustable);
    }
}

TEST_F(SettingsTest, VolumesStepByTenWithinRangeAndPreviewTheEffects) {
    open();
    // Set directly so that the step to the right starts at the upper limit; the value has to stay
    // at 100 instead of reaching 110.
    settings().master_volume = 100;
    press(Key::Right);
    EXPECT_EQ(settings().master_volume, 100);
    EXPECT_EQ(cues(), sfx({"cursor", "confirm"})) << "the preview plays even at the limit";
    EXPECT_TRUE(screen->dirty());
    EXPECT_EQ(value(Row::MasterVolume), "100%");

    press(Key::Left);
    EXPECT_EQ(settings().master_volume, 90);
    // The gains are products of the master and the channel volume: 0.9 * 0.7 = 0.63 for music and
    // 0.9 * 0.8 = 0.72 for effects. The change reaches the audio in the same frame.
    EXPECT_FLOAT_EQ(t.app().audio().music_volume(), 0.9f * 0.7f);
    EXPECT_FLOAT_EQ(t.app().audio().sfx_volume(), 0.9f * 0.8f);

    // Music has no preview.
    press(Key::Down);
    press(Key::Right);
    EXPECT_EQ(settings().bgm_volume, 80);
    EXPECT_EQ(cues(), sfx({"cursor"}));
    press(Key::Up);

    // Confirming a volume row raises it.
    settings().master_volume = 0;
    // From 0 the confirm key gives 10, the same step as the right key.
    press(Key::Z);
    EXPECT_EQ(settings().master_volume, 10);
    settings().master_volume = 0;
    press(Key::Left);
    EXPECT_EQ(settings().master_volume, 0);
    EXPECT_FLOAT_EQ(t.app().audio().sfx_volume(), 0) << "the preview plays at no gain";
}

TEST_F(SettingsTest, ChoicesWrapBothWays) {
    open(false);
    struct Case {
        Row row;
        Key key;
        std::function<void(store::Settings&)> set;
        std::function<bool(const store::Settings&)> check;
        const char* shown;
    };
    // Each case sets a start value, presses one key and checks the value and its text. Wrapping is
    // tested from the ends, such as slot 4 going right to 1 and slot 1 going left to 4. The
    // out-of-range slot 9 must go to 2; clamping it to 4 first would wrap to 1 instead. Two-way
    // rows flip whichever direction is pressed.
    const Case cases[] = {
        {Row::TextSpeed, Key::Right, [](store::Settings& s) { s.text_speed = store::TextSpeed::Instant; },
         [](const store::Settings& s) { return s.text_speed == store::TextSpeed::Slow; }, "느림"},
        {Row::TextSpeed, Key::Left, [](store::Settings& s) { s.text_speed = store::TextSpeed::Slow; },
         [](const store::Settings& s) { return s.text_speed == store::TextSpeed::Instant; }, "즉시"},
        {Row::BattleSpeed, Key::Left, [](store::Settings& s) { s.battle_speed = store::BattleSpeed::Normal; },
         [](const store::Settings& s) { return s.battle_speed == store::BattleSpeed::VeryFast; },
         "매우 빠름"},
        {Row::QuickSlot, Key::Right, [](store::Settings& s) { s.quick_slot = 4; },
         [](const store::Settings& s) { return s.quick_slot == 1; }, "1 / 4"},
        {Row::QuickSlot, Key::Left, [](store::Settings& s) { s.quick_slot = 1; },
         [](const store::Settings& s) { return s.quick_slot == 4; }, "4 / 4"},
        {Row::QuickSlot, Key::Right, [](store::Settings& s) { s.quick_slot = 9; },
         [](const store::Settings& s) { return s.quick_slot == 2; }, "2 / 4"},
        {Row::DangerRange, Key::Left, [](store::Settings& s) { s.danger_range = false; },
         [](const store::Settings& s) { return s.danger_range; }, "켬"},
        {Row::BattleFx, Key::Z, [](store::Settings& s) { s.battle_fx = store::BattleFx::Original; },
         [](const store::Settings& s) { return s.battle_fx == store::BattleFx::Enhanced; }, "강화"},
        {Row::AutoEndTurn, Key::Right, [](store::Settings& s) { s.auto_end_turn = true; },
         [](const store::Settings& s) { return !s.auto_end_turn; }, "끔"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << static_cast<int>(c.row));
        // Hovering moves the menu cursor as well, so the key that follows acts on this row. The
        // start value is set after it, directly before the press.
        hover(static_cast<std::uint64_t>(c.row));
        ASSERT_EQ(screen->menu().cursor, static_cast<std::uint64_t>(c.row));
        c.set(settings());
        press(c.key);
        EXPECT_TRUE(c.check(settings()));
        EXPECT_EQ(value(c.row), c.shown);
    }
}

TEST_F(SettingsTest, FullScreenSwitchesAndSavesAtOnceAndLeavingSavesAgain) {
    open(false);
    hover(5);
    press(Key::Enter);
    EXPECT_TRUE(t.platform().window.fullscreen());
    // Read while the settings are still open, so this file can only come from the switch itself
    // and not from the save on leaving.
    auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("\"fullscreen\": true"), std::string::npos);
    EXPECT_EQ(value(Row::Fullscreen), "켬");

    // Removing the first file makes the second save visible: a file found after leaving must have
    // been written by the leave.
    std::filesystem::remove(t.storage_dir() / "settings.json");
    press(Key::X);
    EXPECT_EQ(t.top_name(), "title");
    EXPECT_TRUE(stored()) << "the leave saves again: the screen is dirty";
}

// The window and quick-slot hotkeys change the settings behind the screen's back; its rows follow them.
TEST_F(SettingsTest, HotkeysWhileOpenShowInTheRows) {
    open(false);
    struct Case {
        Key key;
        Row row;
        const char* shown;
    };
    // The cases build on each other and must stay in this order. F11 turns full screen on and
    // later off again, while F6 takes the quick slot from its default 1 to 2 and then to 3.
    const Case cases[] = {
        {Key::F11, Row::Fullscreen, "켬"},
        {Key::F6, Row::QuickSlot, "2 / 4"},
        {Key::F11, Row::Fullscreen, "끔"},
        {Key::F6, Row::QuickSlot, "3 / 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        press(c.key);
        EXPECT_EQ(t.top_name(), "settings");
        EXPECT_EQ(value(c.row), c.shown);
    }
}

TEST_F(SettingsTest, WithoutOriginalDataTheFaceAndArtRowsRefuse) {
    open();
    hover(7);
    EXPECT_EQ(screen->menu().cursor, 7u) << "hover lands on a disabled row";
    EXPECT_EQ(value(Row::Portraits), "원작 데이터 없음");
    // Unlike the volume rows at their limits, a disabled row answers confirm with the error cue
    // alone, and neither key marks the screen dirty.
    press(Key::Z);
    EXPECT_EQ(cues(), sfx({"error"}));
    press(Key::Right);
    EXPECT_FALSE(screen->dirty());
    // Keys skip both rows.
    hover(6);
    // Down from row 6 passes the disabled rows 7 and 8 and lands on 9. The pointer can rest on
    // them, the keys cannot.
    press(Key::Down);
    EXPECT_EQ(screen->menu().cursor, 9u);
}

TEST_F(SettingsTest, WithOriginalDataTheyToggle) {
    // Index 1 points at "original/" in the two-entry chain, which makes the original data
    // available. This is set before the screen opens so that its rows are enabled from the start.
    t.app().data_dirs().chain_dirs = {"pack/", "original/"};
    t.app().data_dirs().original_index = 1;
    t.app().remake_maps_pending() = true;
    open(false);
    hover(8);
    press(Key::Right);
    EXPECT_EQ(settings().art, store::ArtStyle::Remake);
    EXPECT_EQ(value(Row::Art), "새 그림 · 맵은 재시작 후");
    hover(7);
    press(Key::Left);
    EXPECT_EQ(settings().portraits, store::PortraitStyle::Public);

    // An index past the chain is no original data.
    t.app().data_dirs().original_index = 2;
    EXPECT_FALSE(original_data_available(t.app().data_dirs()));
}

TEST_F(SettingsTest, ResetKeepsTheWindowAndTheOriginalFolder) {
    // The first three values have to survive the reset. The quick slot, the volumes and the art
    // differ from their defaults so that restoring them can be seen.
    settings().fullscreen = true;
    settings().original_dir = "/games/old";
    settings().original_mode = true;
    settings().quick_slot = 3;
    settings().master_volume = 10;
    settings().sfx_volume = 20;
    settings().art = store::ArtStyle::Remake;
    open(false);
    hover(12);
    press(Key::Z);
    store::Settings expected;
    expected.fullscreen = true;
    expected.original_dir = "/games/old";
    expected.original_mode = true;
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(settings().quick_slot, 1);
    // The defaults reach the audio at once: 0.8 * 0.7 = 0.56 for music and 0.8 * 0.8 = 0.64 for
    // effects.
    EXPECT_FLOAT_EQ(t.app().audio().music_volume(), 0.56f);
    EXPECT_FLOAT_EQ(t.app().audio().sfx_volume(), 0.64f);
    EXPECT_EQ(t.toasts().back(), "기본 설정으로 되돌렸습니다.");
    EXPECT_EQ(value(Row::MasterVolume), "80%");
    EXPECT_FALSE(stored()) << "the reset saves nothing by itself";
    EXPECT_TRUE(t.platform().window.fullscreen());

    press(Key::Escape);
    // The reset leaves saving to the exit, so the file first appears here and holds both the kept
    // folder and the restored volume.
    const auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("\"original_dir\": \"/games/old\""), std::string::npos) << *saved;
    EXPECT_NE(saved->find("\"master_volume\": 80"), std::string::npos) << *saved;
}

TEST_F(SettingsTest, TheBackRowLeaves) {
    open(false);
    hover(13);
    press(Key::Space);
    EXPECT_EQ(t.top_name(), "title");
}

TEST_F(SettingsTest, TheHelpWaitsForThePointerToRest) {
    open(false);
    hover(3);
    EXPECT_TRUE(screen->hover_active());
    EXPECT_EQ(screen->hover_row(), 3u);
    // The frame in which the pointer lands on a row counts as zero; the wait grows from the next
    // frame on. Three steps of 0.1 give 0.3, and two more reach the help delay.
    EXPECT_FLOAT_EQ(screen->hover_time(), 0);
    t.steps(3, 0.1f);
    EXPECT_NEAR(screen->hover_time(), 0.3f, 1e-5);
    t.steps(2, 0.1f);
    EXPECT_GE(screen->hover_time(), kSettingsHelpDelay);
    hover(4);
    EXPECT_EQ(screen->hover_row(), 4u);
    EXPECT_FLOAT_EQ(screen->hover_time(), 0) << "another row restarts the wait";
    // This point lies left of the panel, which starts at x 116, so no row is under the pointer.
    t.move_to({5, 5});
    t.step();
    EXPECT_FALSE(screen->hover_active());

    EXPECT_EQ(settings_help_text(Row::MasterVolume), "모든 소리를 한 번에 조절합니다.");
    EXPECT_FALSE(settings_help_text(Row::Back)) << "돌아가기 has no help";
    // A value beyond the enum gives no text, so a bad cast is tolerated by the lookup.
    EXPECT_FALSE(settings_help_text(static_cast<Row>(200)));
}

// The screen below keeps a footer of its own at the bottom: the settings footer stands on a band that hides
// it, so the two never show over each other.
TEST_F(SettingsTest, TheFooterHidesTheFooterOfTheScreenBelow) {
    open(false);
    // One flat colour lets a single sample stand for the screen below wherever it shows through.
    title->fill = gfx::rgb(255, 255, 255);
    t.step();
    const platform::Image shot = t.screenshot();
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // The picture has four bytes per pixel, row after row, so pixel (2, 100) of a 480 wide
        // shot starts at byte (100 * 480 + 2) * 4 = 192008.
        const std::size_t at = (std::size_t{y} * shot.width + x) * 4;
        return std::vector<std::uint8_t>(shot.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                         shot.rgba.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    const std::vector<std::uint8_t> veiled = pixel(2, 100);  // left of the panel: the screen below
    std::size_t showing = 0;
    // Covers the lowest 16 rows over the full width. One pixel there in the sampled colour means
    // that the band has a gap.
    for (std::uint32_t y = shot.height - 16; y < shot.height; ++y)
        for (std::uint32_t x = 0; x < shot.width; ++x)
            showing += pixel(x, y) == veiled ? 1 : 0;
    EXPECT_EQ(showing, 0u) << "pixels of the screen below in the footer's rows";
}

// Once the keys move the cursor the help waits on the cursor row, wherever the pointer rests.
TEST_F(SettingsTest, TheHelpFollowsTheKeysUntilThePointerMoves) {
    open(false);
    hover(3);
    // The pointer stays on row 3 while the cursor moves to 4, and the help row must follow the
    // cursor. Moving the pointer in hover(2) hands the choice back to it.
    press(Key::Down);
    EXPECT_TRUE(screen->help_by_keys());
    EXPECT_EQ(screen->hover_row(), screen->menu().cursor);
    EXPECT_EQ(screen->hover_row(), 4u);
    t.steps(5, 0.1f);
    EXPECT_GE(screen->hover_time(), kSettingsHelpDelay);
    hover(2);
    EXPECT_FALSE(screen->help_by_keys());
    EXPECT_EQ(screen->hover_row(), 2u);
}

// A pointer the player left on the screen below rests on a row the settings lay out under it: it chose no
// row, so no help shows there (over the three rows below it) while the keys' cursor is on another, until it
// moves. A value changed from the keys keeps the help with a pointer that has moved.
TEST_F(SettingsTest, APointerLeftThereByTheScreenBelowShowsNoHelpUntilItMoves) {
    // Exactly the point that hover(7) would use: x is 116 + 40 and y is 24 + 7 * 16 + 8 = 144.
    const platform::Point left_there{156, 144};
    open(false, left_there);
    ASSERT_EQ(screen->menu().row_at(left_there), 7u);
    // A full second, well past the help delay, so the missing help is not just a wait still
    // running.
    t.steps(10, 0.1f);
    EXPECT_EQ(screen->menu().cursor, 0u);
    EXPECT_FALSE(screen->hover_active());

    // The detour over row 6 is needed because hover(7) alone would put the pointer where it
    // already is, and that is no movement.
    hover(6);
    hover(7);
    t.steps(5, 0.1f);
    EXPECT_TRUE(screen->hover_active());
    EXPECT_EQ(screen->hover_row(), 7u);
    EXPECT_GE(screen->hover_time(), kSettingsHelpDelay);

    hover(0);
    press(Key::Right);  // 전체 음량 up: the rows are laid out again
    t.steps(5, 0.1f);
    EXPECT_EQ(value(Row::MasterVolume), "90%");
    EXPECT_TRUE(screen->hover_active());
    EXPECT_EQ(screen->hover_row(), 0u);
    EXPECT_GE(screen->hover_time(), kSettingsHelpDelay);
}

// The parameter is the canvas height; the rest comes from the settings fixture.
class ShortCanvas : public SettingsTest, public ::testing::WithParamInterface<float> {};

TEST_P(ShortCanvas, ShowsAtLeastThreeRowsAndScrolls) {
    // The height is changed before the settings open, so their first layout already uses it.
    t.app().gfx().canvas().set_size(480, GetParam());
    open(false);
    const ui::Menu& m = screen->menu();
    const float h = GetParam();
    // Of the height, 16 and 30 are kept free of rows and the rest is divided by the row height of
    // 16, with a floor of three. Height 90 gives 44 / 16, which is 2 and is raised to 3; height
    // 200 gives 154 / 16, which is 9.
    const auto fit = static_cast<std::uint64_t>(std::max(std::floor((h - 16 - 30) / 16), 3.0f));
    EXPECT_EQ(m.visible_rows, std::min<std::uint64_t>(fit, 14));
    EXPECT_GE(m.visible_rows, 3u);
    if (m.visible_rows < 14) {
        // The limit of 20 presses ends the loop even if the cursor never reaches the last row. `m`
        // refers to the live menu, so the condition sees each move.
        for (int i = 0; i < 20 && m.cursor != 13; ++i)
            press(Key::Down);
        ASSERT_EQ(m.cursor, 13u);
        // With the cursor on the last row the view is scrolled to its end: 9 visible rows give a
        // scroll of 5.
        EXPECT_EQ(m.scroll, 14 - m.visible_rows);
    }
    EXPECT_GE(m.y, 24);
}

// 269 and 270 sit on either side of the point where everything fits: 223 / 16 gives 13 rows and
// 224 / 16 gives 14, the one case without scrolling.
INSTANTIATE_TEST_SUITE_P(Heights, ShortCanvas, ::testing::Values(90.0f, 120.0f, 200.0f, 269.0f, 270.0f));

// The user's storage under a fixed description, so that the footer does not show a temporary folder.
class NamedStorage final : public store::Storage {
  public:
    // Takes ownership of the wrapped storage, which must not be null because reads, writes and
    // removals are forwarded without a check.
    explicit NamedStorage(std::unique_ptr<store::Storage> inner) : inner_(std::move(inner)) {}
    std::expected<std::optional<std::string>, store::StorageError> read(std::string_view key) const override {
        return inner_->read(key);
    }
    std::expected<void, store::StorageError> write(std::string_view key, std::string_view bytes) override {
        return inner_->write(key, bytes);
    }
    std::expected<void, store::StorageError> remove(std::string_view key) override {
        return inner_->remove(key);
    }
    std::string describe() const override { return "/home/player/.local/share/VardenholmAscendant"; }

  private:
    std::unique_ptr<store::Storage> inner_;
};

TEST_F(SettingsTest, GoldenOverAStandInScreen) {
    // The inner call runs first: it takes the current storage out and leaves null in its place,
    // then the wrapper holding that storage goes in. Nothing may use the app's storage between the
    // two.
    t.app().replace_storage(std::make_unique<NamedStorage>(t.app().replace_storage(nullptr)));
    t.start(t.screen("title", false, false, &title));
    title->fill = gfx::rgb(70, 110, 90);
    t.steps(2, 0.1f);
    title->answers.push_back([] { return push_settings_screen(); });
    t.step();
    ASSERT_EQ(t.top_name(), "settings");
    // The middle of row 6 is at y 128. The six steps after it add up to more than the help delay,
    // so the picture includes the help text.
    t.move_to({200, 24 + 16 * 6 + 8});  // onto "순간 저장 칸"
    t.steps(6, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "settings_overlay"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
