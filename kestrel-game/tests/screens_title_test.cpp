/*
 * Runs the title screen in a test app and checks its menu, the new-game panel, the quit question,
 * the logo and picture placement, and the toasts. The fixture prepares a small pack and save slots
 * before the title opens, because the rows and the starting cursor follow from them. Keys and
 * clicks then either open another screen on the stack or produce a flow event, which the fixture
 * answers with a screen called "next" and the tests read from the recorded list. Such requests
 * take effect after a fade, so tests call settle before looking at the result. A few tests build
 * their own app where the canvas or the files differ.
 */
#include "kestrel/game/screens/title.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/image.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;

using test::small_save;

// The rows of the menu in order: "+" before an enabled label, "-" before a disabled one.
std::vector<std::string> rows_of(const ui::Menu& menu) {
    std::vector<std::string> out;
    for (const ui::MenuItem& item : menu.items)
        out.push_back((item.enabled ? "+" : "-") + item.label);
    return out;
}

class TitleTest : public ::testing::Test {
  protected:
    TitleTest() {
        // Clears a data directory set on the machine running the tests, so that it cannot change
        // the menu rows.
        env.unset("VARDENHOLM_DATA");
        t.on_flow = [this](App&, const FlowEvent&) { return t.screen("next"); };
    }

    // Call before open(): without a pack the title disables new game, continue and load, and most
    // tests could not act.
    void with_pack() { t.app().game() = std::make_shared<load::LoadedPack>(test::small_pack()); }
    void put(SlotKind slot, const save::SaveGame& save) {
        ASSERT_TRUE(write_save_slot(t.app().storage(), slot, save));
    }
    void put_garbage(SlotKind slot) {
        // Written past the save code on purpose: "{oops" is not valid JSON, so the slot is
        // occupied but its record cannot be read.
        ASSERT_TRUE(t.app().storage().write(save_slot_key("base", slot), "{oops"));
    }
    // The title as the first screen, faded in; nothing updated yet.
    void open() {
        // The pointer is kept before the app takes the screen over, and the app owns it from then
        // on.
        auto made = std::make_unique<TitleScreen>();
        screen = made.get();
        t.start(std::move(made));
        t.steps(2, 0.1f);
        ASSERT_TRUE(t.app().idle());
        ASSERT_EQ(screen->elapsed(), 0.0f);
    }
    void press(Key key) {
        // One frame handles the key. Anything that needs a fade is still pending when this
        // returns.
        t.tap(key);
        t.step();
    }
    // The cursor onto the row of the code, by keys.
    void go_to(TitleEntry entry) {
        // Compares entry codes instead of row numbers because a row can be left out, which shifts
        // those after it. entries() runs parallel to the menu rows. The limit of 16 is twice the
        // full eight rows, enough for a complete turn, and keeps an unreachable entry from looping
        // forever.
        const auto code = static_cast<std::uint8_t>(entry);
        for (int i = 0; i < 16 && screen->entries()[screen->menu().cursor] != code; ++i)
            press(Key::Down);
        ASSERT_EQ(screen->entries()[screen->menu().cursor], code);
    }
    void open_panel() {
        // Needs a pack, since the new-game row is disabled without one and the cursor could not
        // stop there.
        go_to(TitleEntry::NewGame);
        press(Key::Z);
        ASSERT_TRUE(screen->new_game());
    }
    // Dereferences the open panel, so it must not be called after the panel has closed.
    const NewGamePanel& panel() const { return *screen->new_game(); }
    // Fades out and applies whatever request is pending.
    void settle() { t.steps(4, 0.1f); }

    // Declared before the app and therefore destroyed after it, so the changed environment lasts
    // for the app's whole life.
    testing::ScopedEnv env;
    test::TestApp t;
    TitleScreen* screen = nullptr;
};

// The rows and the cursor of a first entry, by what the slots hold.
// The quoted value of `key = "..."` at the start of a line of a small TOML file.
std::string toml_string(const std::filesystem::path& file, std::string_view key) {
    // Failures come back as text in brackets instead of stopping the test, so the comparison in
    // the caller shows whether the file or the key was missing.
    const std::optional<std::string> text = testing::read_file(file);
    if (!text) return "(no " + file.string() + ")";
    // The match needs the key in the first column followed by exactly one space on each side of
    // the equals sign. Tables are not tracked: the first matching line in the file wins.
    const std::string start = std::string(key) + " = \"";
    for (std::size_t line = 0; line < text->size();) {
        // On a last line without a newline the search returns npos, and the minimum turns that
        // into the end of the text. The next start then lies past the end and the loop finishes.
        const std::size_t end = std::min(text->find('\n', line), text->size());
        const std::string_view row = std::string_view(*text).substr(line, end - line);
        if (row.starts_with(start)) {
            const std::string_view value = row.substr(start.size());
            // For `title = "Abc"` the part after the prefix is `Abc"`, and cutting at the quote
            // leaves `Abc`.
            return std::string(value.substr(0, value.find('"')));
        }
        line = end + 1;
    }
    return "(no " + std::string(key) + ")";
}

TEST(ProductName, TheLogoThePackAndItsCampaignGiveOneName) {
    // The directory of the real pack comes from the build, so renaming the product in one place
    // but not in the others fails here.
    const std::filesystem::path pack = KESTREL_PACK_DIR;
    EXPECT_EQ(toml_string(pack / "pack.toml", "name"), kProductName);
    EXPECT_EQ(toml_string(pack / "campaign.toml", "title"), kProductName);
    EXPECT_EQ(logo_caption(kProductName), "바 르 덴 홀 름  어 센 던 트");
}

// The pack's drawn logo takes the place of the lettered name: centred, one texel to a canvas pixel, on whole
// pixels while it slides in and once it has settled.
TEST(TitleScreen, TheDrawnLogoIsCentredOnWholePixels) {
    testing::ScopedEnv env;
    env.unset("VARDENHOLM_DATA");
    test::TestApp t({480, 270}, true);
    // Odd sizes are chosen so that centring falls between pixels: (480 - 201) / 2 is 139.5, and
    // only a rounded position gives 140.
    platform::Image logo{201, 41, std::vector<std::uint8_t>(std::size_t{201} * 41 * 4, 200)};
    auto png = platform::encode_png(logo);
    ASSERT_TRUE(png) << png.error();
    t.platform().files.add("pack/gfx/ui/logo.png", *png);
    t.start(std::make_unique<TitleScreen>());
    std::vector<platform::Rect> placed;
    for (int i = 0; i < 20; ++i) {
        // The list of draws keeps growing, so the count before the step marks where the draws of
        // this frame begin.
        const std::size_t before = t.canvas_draws().size();
        t.step(0.05f);
        for (std::size_t k = before; k < t.canvas_draws().size(); ++k) {
            const test::TextureDraw& d = t.canvas_draws()[k];
            // The logo is recognised by its unusual size, which must not match another texture
            // drawn on the title.
            if (d.texture->width() == 201 && d.texture->height() == 41) placed.push_back(d.dest);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(placed.empty());
    // Covers the frames of the slide as well as the settled ones; the size stays at one texel to a
    // pixel throughout.
    for (const platform::Rect& r : placed) {
        EXPECT_EQ(r.x, 140);  // round((480 - 201) / 2)
        EXPECT_EQ(r.y, std::round(r.y));
        EXPECT_EQ(r.w, 201);
        EXPECT_EQ(r.h, 41);
    }
    // Settled: the menu of eight rows tops at 112, so the logo at 112 - 90.
    EXPECT_EQ(placed.back().y, 22);
}

TEST(TitleScreen, FirstEntryRowsAndCursor) {
    struct Case {
        const char* name;
        bool pack;
        bool readable_save;
        bool corrupt_save;
        std::vector<std::string> rows;
        std::uint64_t cursor;
    };
    // Continue needs a readable save, while the load list opens for a corrupt one too. The cursor
    // starts on continue if that is possible, on new game if there is just a pack, and on the
    // original data entry, row 3, if there is no pack.
    const Case cases[] = {
        {"a readable save: 이어하기",
         true,
         true,
         false,
         {"+새 게임", "+이어하기", "+불러오기", "+원작 데이터", "+조작", "+설정", "+제작진", "+종료"},
         1},
        {"a pack without saves: 새 게임",
         true,
         false,
         false,
         {"+새 게임", "-이어하기", "-불러오기", "+원작 데이터", "+조작", "+설정", "+제작진", "+종료"},
         0},
        {"only a corrupt save: 불러오기 without 이어하기",
         true,
         false,
         true,
         {"+새 게임", "-이어하기", "+불러오기", "+원작 데이터", "+조작", "+설정", "+제작진", "+종료"},
         0},
        {"no pack: 원작 데이터",
         false,
         true,
         false,
         {"-새 게임", "-이어하기", "-불러오기", "+원작 데이터", "+조작", "+설정", "+제작진", "+종료"},
         3},
    };
    testing::ScopedEnv env;
    env.unset("VARDENHOLM_DATA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case keeps the saves and the pack of one case out of the next.
        test::TestApp t;
        if (c.pack) t.app().game() = std::make_shared<load::LoadedPack>(test::small_pack());
        store::Storage& storage = t.app().storage();
        if (c.readable_save) {
            // The slots used here are neither the first nor the automatic one, so the title has to
            // search them all to notice the record.
            ASSERT_TRUE(write_save_slot(storage, SlotKind::manual(8), small_save("여덟", 9)));
        }
        if (c.corrupt_save) {
            ASSERT_TRUE(storage.write(save_slot_key("base", SlotKind::quick(3)), "{oops"));
        }
        auto made = std::make_unique<TitleScreen>();
        TitleScreen* title = made.get();
        t.start(std::move(made));
        // Read straight after the start with no frame run: the rows have to be ready on entry.
        EXPECT_EQ(rows_of(title->menu()), c.rows);
        EXPECT_EQ(title->menu().cursor, c.cursor);
        // Without a pack a stored save does not count, which is why the last case writes one and
        // still expects false.
        EXPECT_EQ(title->has_readable_save(), c.pack && c.readable_save);
        EXPECT_EQ(title->has_any_save(), c.pack && (c.readable_save || c.corrupt_save));
        EXPECT_EQ(title->menu().x, 184);
        // The eight rows and 12 more make 140, and 18 stay free at the bottom: 270 - 18 - 140 =
        // 112.
        EXPECT_EQ(title->menu().y, 270 - 18 - (8 * 16 + 12));
        EXPECT_EQ(t.app().audio().requested(), "title");
    }
}

TEST_F(TitleTest, WithTheDataDirectoryGivenTheOriginalDataEntryIsLeftOut) {
    with_pack();
    // A data directory picked by the player removes the original data entry altogether; it is not
    // shown as disabled.
    t.app().data_dirs().chosen_by_player = true;
    open();
    EXPECT_EQ(rows_of(screen->menu()), (std::vector<std::string>{"+새 게임", "-이어하기", "-불러오기",
                                                                 "+조작", "+설정", "+제작진", "+종료"}));
    EXPECT_EQ(screen->menu().y, 270 - 18 - (7 * 16 + 12)) << "one row shorter, 16 lower";
    // Cancel jumps to the quit row by its entry, so it has to find row 6 here instead of the usual
    // 7.
    press(Key::Escape);
    EXPECT_EQ(screen->menu().cursor, 6u) << "the quit row moved up with it";
}

TEST_F(TitleTest, CancelGoesToQuitWhichAsksFirst) {
    t.load_cues();
    with_pack();
    open();
    press(Key::Escape);
    EXPECT_EQ(screen->menu().cursor, 7u);
    EXPECT_FALSE(screen->quit_confirm()) << "cancel alone asks nothing";
    EXPECT_FALSE(t.app().quit());

    press(Key::Z);
    ASSERT_TRUE(screen->quit_confirm());
    EXPECT_EQ(screen->quit_confirm()->lines, std::vector<std::string>{"게임을 종료할까요?"});
    press(Key::Right);  // "아니오"
    press(Key::Z);
    EXPECT_FALSE(screen->quit_confirm());
    EXPECT_FALSE(t.app().quit());

    // Answering no leaves the cursor on the quit row, so the same key asks again.
    press(Key::Z);
    ASSERT_TRUE(screen->quit_confirm());
    press(Key::Up);  // the question's buttons take the keys, not the menu
    press(Key::Up);
    EXPECT_EQ(screen->menu().cursor, 7u);
    // Tapped and stepped separately because the return value of the step matters: false tells the
    // main loop to end.
    t.tap(Key::Z);  // "예"
    EXPECT_FALSE(t.step());
    EXPECT_TRUE(t.app().quit());
}

TEST_F(TitleTest, DifficultyStepsWithinItsEndsAndConfirmWraps) {
    with_pack();
    open();
    // The panel opens with the cursor on the start row, so pressing confirm twice from the title
    // begins a game with the defaults.
    open_panel();
    EXPECT_EQ(panel().menu.cursor, 3u) << "on 시작";
    EXPECT_EQ(panel().menu.x, 125);
    EXPECT_EQ(panel().menu.y, 176);
    // Reads the panel anew on each call, because changing a value rebuilds the rows and an item
    // kept from before would be out of date.
    auto value = [&] { return panel().menu.items[0].value.value_or(""); };
    EXPECT_EQ(value(), "기본");
    press(Key::Down);  // wraps to 난이도
    ASSERT_EQ(panel().menu.cursor, 0u);

    press(Key::Left);
    EXPECT_EQ(panel().difficulty, 0);
    EXPECT_EQ(value(), "쉬움 (적 Lv-2)");
    press(Key::Left);
    EXPECT_EQ(panel().difficulty, 0) << "no wrap below easy";
    // Two steps from easy, 0 to 1 to 2, reach hard; a third must stay at 2. Confirm differs from
    // the arrows in that it goes on from 2 to 0.
    press(Key::Right);
    press(Key::Right);
    EXPECT_EQ(value(), "어려움 (적 Lv+2)");
    press(Key::Right);
    EXPECT_EQ(panel().difficulty, 2) << "no wrap above hard";
    press(Key::Z);
    EXPECT_EQ(panel().difficulty, 0) << "confirm steps on and wraps to easy";
    press(Key::Z);
    EXPECT_EQ(panel().difficulty, 1);
    EXPECT_EQ(panel().menu.cursor, 0u) << "the rebuilt rows keep the cursor";
}

TEST_F(TitleTest, StartGivesTheNewGameEventWithThePanelsOptions) {
    with_pack();
    open();
    open_panel();
    // The cursor starts on the last row, so this first step down wraps to the top one.
    press(Key::Down);   // 난이도
    press(Key::Right);  // hard
    press(Key::Down);   // 능력치 자유 조정
    press(Key::Left);   // toggles whatever the direction
    EXPECT_TRUE(panel().free_edit);
    EXPECT_EQ(panel().menu.items[1].value, "켬");
    press(Key::Down);  // 확장 규칙 (협공)
    press(Key::Z);
    press(Key::Z);
    EXPECT_FALSE(panel().extended_rules) << "toggled twice";
    EXPECT_EQ(panel().menu.items[2].value, "끔");
    press(Key::Down);  // 시작
    press(Key::Z);
    // The panel closes in the frame of the confirm, but the event is delivered after the fade,
    // hence the settle before the list is read.
    EXPECT_FALSE(screen->new_game());
    settle();
    ASSERT_EQ(t.flow_events.size(), 1u);
    // Gives null if the event is of another kind, so the check after it also proves that the start
    // row sent a new game.
    const auto* event = std::get_if<FlowEvent::NewGame>(&t.flow_events[0].value);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->difficulty, campaign::Difficulty::Hard);
    EXPECT_TRUE(event->free_edit);
    EXPECT_FALSE(event->extended_rules);
}

TEST_F(TitleTest, CancelClosesThePanel) {
    with_pack();
    open();
    open_panel();
    press(Key::Escape);
    EXPECT_FALSE(screen->new_game());
    // Had the same key reached the title menu as well, the cursor would have jumped to the quit
    // row.
    EXPECT_EQ(screen->menu().cursor, 0u) << "the title menu took no cancel";
    press(Key::Z);
    ASSERT_TRUE(screen->new_game());
    EXPECT_EQ(panel().difficulty, 1) << "a fresh panel each time";
}

TEST_F(TitleTest, AClickOutsideThePanelClosesItAndGoesNoFurther) {
    t.load_cues();
    with_pack();
    open();
    open_panel();
    // Inside the frame but on no row: nothing.
    t.click({panel().menu.x + 2, panel().menu.y + 2});
    t.step();
    EXPECT_TRUE(screen->new_game());
    // On the title menu's "새 게임", which lies above the panel.
    const platform::Point on_new_game{240, screen->menu().row_top(0) + 8};
    t.click(on_new_game);
    t.step();
    EXPECT_FALSE(screen->new_game());
    // Exactly one cue: a confirm beside it would mean that the title menu had also taken the
    // click.
    EXPECT_EQ(t.app().audio().cues_this_frame(), std::vector<std::string>{"sfx/cancel"});
    // A further frame shows that the click was used up and not merely delayed.
    t.step();
    EXPECT_FALSE(screen->new_game()) << "the click did not open the panel again";
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(TitleTest, ContinueLoadsTheNewestReadableSave) {
    with_pack();
    // The two saves sit in different kinds of slot and carry 100 and 200, so the choice has to
    // compare across kinds. The label then tells which one was loaded.
    put(SlotKind::automatic(), small_save("자동", 100));
    put(SlotKind::manual(2), small_save("둘째", 200));
    open();
    ASSERT_EQ(screen->menu().cursor, 1u);
    press(Key::Z);
    settle();
    ASSERT_EQ(t.flow_events.size(), 1u);
    const auto* load = std::get_if<FlowEvent::LoadGame>(&t.flow_events[0].value);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->save.label, "둘째");
    EXPECT_EQ(t.top_name(), "next");
}

TEST_F(TitleTest, ContinueRefusalsAreToastsAndTheTitleStays) {
    t.load_cues();
    with_pack();
    // A save that can be read but not resumed: it stops in a scene the pack does not contain. The
    // title therefore offers continue and has to refuse when it is pressed.
    save::SaveGame paused = small_save("장면 도중", 50);
    paused.scene = save::SceneResume{};
    paused.scene->runner.scene = "gone";
    // Comes after the scene is filled in, because the version is worked out from what the save
    // holds at that moment.
    paused.version = paused.content_version();
    put(SlotKind::quick(1), paused);
    open();
    ASSERT_TRUE(screen->has_readable_save());
    press(Key::Z);
    EXPECT_EQ(t.toasts().back(), "기록된 장면 `gone`이(가) 데이터 팩에서 바뀌었거나 없어졌습니다");
    // The key press is confirmed first and the refusal follows within the same frame, so both cues
    // are expected in this order.
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/confirm", "sfx/error"}));

    // The record went away after the title looked.
    ASSERT_TRUE(delete_save_slot(t.app().storage(), SlotKind::quick(1), "base"));
    press(Key::Z);
    EXPECT_EQ(t.toasts().back(), "이어할 기록이 없습니다.");
    // Gives a wrongly queued request time to finish its fade; otherwise the checks below could
    // pass too early.
    settle();
    EXPECT_EQ(t.top_name(), "title");
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(TitleTest, EachEntryOpensItsScreen) {
    with_pack();
    // Even an unreadable record enables the load row, which the first case needs.
    put_garbage(SlotKind::manual(1));
    struct Case {
        TitleEntry entry;
        const char* screen;
    };
    const Case cases[] = {
        {TitleEntry::Load, "saveload"},     {TitleEntry::Original, "original"},
        {TitleEntry::Controls, "controls"}, {TitleEntry::Settings, "settings"},
        {TitleEntry::Credits, "credits"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        go_to(c.entry);
        press(Key::Z);
        settle();
        ASSERT_EQ(t.top_name(), c.screen);
        // Two screens mean that the new one was pushed on top and the title kept beneath it, so
        // popping returns to the same title with its cursor.
        ASSERT_EQ(t.app().stack().size(), 2u);
        if (c.entry == TitleEntry::Original) {
            EXPECT_EQ(t.original_pickers, (std::vector<bool>{false})) << "it opens on its main page";
        }
        if (c.entry == TitleEntry::Load) {
            // The name alone does not show how the list was opened, so the concrete type is needed
            // to check that it loads and belongs to the current pack.
            const auto* list = dynamic_cast<const SaveLoadScreen*>(t.app().top());
            ASSERT_TRUE(list);
            EXPECT_FALSE(list->save_mode());
            EXPECT_EQ(list->pack_id(), "base");
        }
        if (c.entry == TitleEntry::Controls) {
            EXPECT_FALSE(t.app().top()->is_overlay());
        }
        // Leave by popping from the test side: every one of them goes back to the title.
        t.app().handle_request({ScreenRequest::Pop{}});
        settle();
        ASSERT_EQ(t.top_name(), "title");
        EXPECT_EQ(screen->entries()[screen->menu().cursor], static_cast<std::uint8_t>(c.entry))
            << "back on its own row";
    }
    EXPECT_TRUE(t.flow_events.empty());
}

// The logo takes the top and the menu the middle: a toast stands in the free column beside the menu, or
// beside the new-game panel while it is open, level with its top.
TEST_F(TitleTest, ToastsStandBesideTheMenuBelowTheLogo) {
    with_pack();
    open();
    // Lets the logo finish appearing first, and the three steps after the push do the same for the
    // toast, so that the stored picture shows both at rest.
    t.steps(9, 0.1f);
    t.app().toasts().push("설정 파일이 손상되어 기본 설정으로 시작합니다.");
    t.steps(3, 0.1f);
    const ui::Menu& menu = screen->menu();
    const ToastColumn column = screen->toast_column();
    // The column starts right of the menu, keeps at least 96 pixels for the text and ends within
    // the canvas of 480.
    EXPECT_GE(column.left, menu.x + menu.width);
    EXPECT_GE(column.width, 96.0f);
    EXPECT_LE(column.left + column.width, 480.0f);
    EXPECT_EQ(screen->toast_top(), menu.y);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "title_toast"));

    open_panel();
    const platform::Rect box = panel().rect();
    // With the panel open its right edge is the limit instead of the menu's, so the column has to
    // be computed anew.
    EXPECT_GE(screen->toast_column().left, box.x + box.w);
    EXPECT_LT(screen->toast_top(), box.y);
    EXPECT_GT(screen->toast_top(), menu.y - 20) << "still below the logo";
}

// On the original mode's 640 x 400 canvas the base pack's 480 x 270 title picture still fills the screen,
// at the whole scale that covers it, cut at its centre.
TEST(TitlePicture, FillsACanvasOfAnotherShapeAtAWholeScale) {
    testing::ScopedEnv env;
    env.unset("VARDENHOLM_DATA");
    test::TestApp t({640, 400}, true);
    // Covering 640 x 400 takes a scale of 1.34 in width and 1.49 in height, so the next whole
    // scale is 2. At that scale 320 x 200 of the picture is visible, cut from the centre at (480 -
    // 320) / 2 = 80 and (270 - 200) / 2 = 35.
    const auto png = platform::encode_png({480, 270, std::vector<std::uint8_t>(480 * 270 * 4, 60)});
    ASSERT_TRUE(png);
    t.platform().files.add("pack/gfx/ui/title.png", *png);
    t.app().gfx().canvas().set_size(640, 400);
    t.start(std::make_unique<TitleScreen>());
    t.steps(20, 0.05f);
    // One matching draw in the recorded frames is enough, since other things are drawn on the
    // canvas too.
    EXPECT_TRUE(std::ranges::any_of(t.canvas_draws(), [](const test::TextureDraw& d) {
        return d.dest == platform::Rect{0, 0, 640, 400} && d.source == platform::Rect{80, 35, 320, 200};
    }));
}

TEST_F(TitleTest, Frames) {
    with_pack();
    put(SlotKind::automatic(), small_save("자동", 100));
    open();
    t.steps(9, 0.1f);  // the logo has faded in
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "title_screen"));
    // With a save present the cursor starts on continue, so the way down to new game wraps past
    // the last row.
    go_to(TitleEntry::NewGame);
    press(Key::Z);
    // Two steps up from the start row, 3 to 1, reach the free-edit row.
    press(Key::Up);
    press(Key::Up);
    press(Key::Right);  // 능력치 자유 조정: 켬
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "title_new_game"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
