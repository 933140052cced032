/*
 * Drives the save/load screen through a test app and checks what comes out: files in the slot
 * store, toasts, sound cues and flow events. The fixture writes records first, then opens the
 * screen over a fake title, and from there works it by keys and pointer while reading its state.
 * The screen lists the slots when it opens or refreshes, so a record changed behind its back is
 * not seen until then. Rows keep one order throughout: 0 is the automatic slot, 1 to 4 the quick
 * ones, 5 to 12 manual 1 to 8. Row building, play time and list height are also tested as plain
 * functions.
 */
#include "kestrel/game/screens/saveload.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/window.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using test::FakeScreen;

// The tests count record ages back from this moment and the screen reads it through its clock, so
// texts such as "2분 전" do not depend on the day of the run.
constexpr std::uint64_t kNow = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

using test::small_save;

std::vector<std::string> labels_of(const ui::Menu& menu) {
    std::vector<std::string> out;
    for (const ui::MenuItem& item : menu.items)
        out.push_back(item.label);
    return out;
}

// Calls slot_rows without a screen. One slot of each state is set by its index among the thirteen
// and the rest stay empty, so both the row texts and the enabled flags can be compared.
TEST(SlotRows, PrefixLabelValueAndWhichRowsCanBeChosen) {
    std::vector<SlotInfo> slots;
    for (const SlotKind slot : kAllSlots)
        slots.push_back({slot, SlotInfo::EmptySlot{}});
    // 120 seconds before kNow gives the value "2분 전".
    slots[0].state = SlotInfo::SavedSlot{"강변 전투 3턴", "1.0", kNow - 120, 10, true, false};
    slots[2].state = SlotInfo::UnreadableSlot{"기록이 손상되었습니다", "기록이 손상되었습니다: bad"};
    // A saved time of 0 stands for an unknown one: the row shows "시각 모름" rather than an age
    // counted from the epoch.
    slots[6].state = SlotInfo::SavedSlot{"북쪽 요새", "1.0", 0, 0, false, false};

    const auto load = slot_rows(slots, false, kNow);
    ASSERT_EQ(load.size(), 13u);
    EXPECT_EQ(load[0], (ui::MenuItem{"강변 전투 3턴", "자동 기록", "2분 전", true, false}));
    // An unreadable record stays enabled in load mode, as choosing it is the way to its delete
    // answer; an empty row has nothing to offer and is disabled.
    EXPECT_EQ(load[2], (ui::MenuItem{"(읽을 수 없는 기록)", "순간 저장 2", std::nullopt, true, false}));
    EXPECT_EQ(load[5], (ui::MenuItem{"— 비어 있음 —", "기록 1", std::nullopt, false, false}));
    EXPECT_EQ(load[6], (ui::MenuItem{"북쪽 요새", "기록 2", "시각 모름", true, false}));

    // Save mode turns the flags round: automatic and quick rows are disabled even when they hold a
    // record, while manual rows can be chosen even when empty.
    const auto save = slot_rows(slots, true, kNow);
    for (std::size_t i = 0; i < save.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(save[i].enabled, i >= 5) << "only the manual rows, empty or not";
    }
}

// Hours are neither padded nor turned into days, while minutes and seconds take two digits: 3725
// is 3600 + 2 * 60 + 5, so "1:02:05".
TEST(FormatPlayTime, HoursMinutesSeconds) {
    EXPECT_EQ(format_play_time(3725), "1:02:05");
    EXPECT_EQ(format_play_time(0), "0:00:00");
    EXPECT_EQ(format_play_time(59), "0:00:59");
    EXPECT_EQ(format_play_time(360000), "100:00:00");
    // The largest 64-bit value must not overflow on the way: it is 5124095576030431 whole hours
    // and 15 seconds.
    EXPECT_EQ(format_play_time(18446744073709551615ull), "5124095576030431:00:15");
}

// An App with a title screen under the save/load screen; the slots live in the app's file store.
class SaveLoadTest : public ::testing::Test {
  protected:
    explicit SaveLoadTest(Size window = {480, 270}) : t(window) {}

    // Puts the screen on top the way the game does, as an answer of the screen below it, and
    // returns once the app is idle, so that the next key reaches the list. Records the list should
    // show have to be written before this call.
    void open(std::unique_ptr<SaveLoadScreen> made) {
        // The lambda reads the fixture's clock at each call, so a test can move time on after the
        // screen is open.
        made->set_clock([this] { return clock; });
        // Kept before ownership moves to the app, as `made` is empty afterwards.
        screen = made.get();
        t.start(t.screen("title", false, false, &title));
        t.steps(2, 0.1f);
        // The shared pointer around the unique one keeps the lambda below copyable, which a lambda
        // that captured the screen itself would not be.
        auto held = std::make_shared<std::unique_ptr<SaveLoadScreen>>(std::move(made));
        title->answers.push_back([held] { return push_saveload_screen(std::move(*held)); });
        t.steps(5, 0.1f);
        ASSERT_EQ(t.top_name(), "saveload");
        ASSERT_TRUE(t.app().idle());
    }
    // A failed ASSERT in a helper leaves that helper alone, not the test that called it; the test
    // runs on with the failure recorded.
    void put(SlotKind slot, const save::SaveGame& save) {
        ASSERT_TRUE(write_save_slot(storage(), slot, save));
    }
    // Writes broken JSON straight under the slot's key, past write_save_slot, so that the slot
    // exists but cannot be read.
    void put_garbage(SlotKind slot) { ASSERT_TRUE(storage().write(save_slot_key("base", slot), "{oops")); }
    store::Storage& storage() { return t.app().storage(); }
    // The cursor onto a list row by the keys, which scroll a row below the shown part into view.
    void key_to(std::uint64_t row) {
        // Thirteen presses are enough to cross the list; the bound makes a row the keys cannot
        // reach fail the assertion below instead of looping for ever.
        for (int i = 0; i < 13 && screen->menu().cursor != row; ++i)
            press(row > screen->menu().cursor ? Key::Down : Key::Up);
        ASSERT_EQ(screen->menu().cursor, row);
    }
    // The pointer onto a list row (brought into view first), then Z.
    void choose(std::uint64_t row) {
        const ui::Menu& m = screen->menu();
        // A row below the shown part has no place the pointer could hit. With nine rows shown from
        // the top, row 9 is the first that needs the keys.
        if (row >= m.scroll + m.shown_rows()) key_to(row);
        // The row's top is asked for after key_to, since scrolling moves the rows; 8 units further
        // down lies inside the row.
        t.move_to({100, screen->menu().row_top(row) + 8});
        t.step();
        ASSERT_EQ(screen->menu().cursor, row);
        press(Key::Z);
    }
    void press(Key key) {
        t.tap(key);
        t.step();
    }
    // Null unless the action menu is open. The pointer looks into the screen's own state, so ask
    // again after each press rather than keep it.
    const SaveLoadState::Actions* actions() const {
        return std::get_if<SaveLoadState::Actions>(&screen->state().value);
    }
    const SaveLoadState::Confirm* confirm() const {
        return std::get_if<SaveLoadState::Confirm>(&screen->state().value);
    }
    bool browsing() const { return std::holds_alternative<SaveLoadState::Browsing>(screen->state().value); }
    // The labels of the open action menu. Check actions() first: it is dereferenced here as it is.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const ui::MenuItem& item : actions()->dialog.menu.items)
            out.push_back(item.label);
        return out;
    }

    test::TestApp t;
    FakeScreen* title = nullptr;
    // Not owned: the app holds the screen and drops it when it closes, so nothing may be read
    // through this pointer after that.
    SaveLoadScreen* screen = nullptr;
    std::uint64_t clock = kNow;
};

TEST_F(SaveLoadTest, SaveModeWritesAnEmptyManualSlotAtOnce) {
    // A filled automatic slot shows that its row refuses because of its kind and not because it is
    // empty.
    put(SlotKind::automatic(), small_save("자동", kNow - 10));
    save::SaveGame held = small_save("북쪽 요새 — 겨울 진지", 5);
    held.battle = battle::BattleState{};
    held.pending_scenes = {"after_battle"};
    // Taken last, when the battle and the queued scenes are already in the record it is asked of.
    held.version = held.content_version();
    open(SaveLoadScreen::new_save(held));
    EXPECT_EQ(screen->pack_id(), "base");
    EXPECT_TRUE(screen->save_mode());
    EXPECT_EQ(screen->slots().size(), 13u);
    EXPECT_EQ(screen->menu().cursor, 5u) << "the first enabled row: 기록 1";
    EXPECT_EQ(screen->menu().visible_rows, 9u) << "room for the detail panel at 480 x 270";
    EXPECT_FLOAT_EQ(screen->menu().width, 456);

    // The automatic and quick rows refuse.
    t.move_to({100, screen->menu().row_top(0) + 8});
    t.step();
    press(Key::Z);
    EXPECT_TRUE(browsing());

    // Five seconds pass between opening and saving, so the expected stamp proves that the time is
    // taken at the save and not when the screen opened.
    clock = kNow + 5;
    choose(5);
    EXPECT_EQ(t.toasts().back(), "기록 1에 기록했습니다.");
    const auto written = read_save_slot(storage(), SlotKind::manual(1), "base");
    ASSERT_TRUE(written);
    save::SaveGame expected = held;
    expected.saved_at = kNow + 5;
    EXPECT_EQ(*written, expected) << "the whole record, its battle and queued scenes with it";
    // Checked before the steps below, which close the screen and end the life of `screen`.
    EXPECT_EQ(screen->held()->saved_at, 5u) << "the held record itself is never changed";
    t.steps(5, 0.1f);
    EXPECT_EQ(t.top_name(), "title") << "a save that worked closes the screen";
}

TEST_F(SaveLoadTest, SaveModeAsksBeforeOverwriting) {
    put(SlotKind::manual(3), small_save("옛 기록", kNow - 100));
    open(SaveLoadScreen::new_save(small_save("새 기록", 0)));
    // Row 7 is manual slot 3. It is occupied, so the screen opens its action menu instead of
    // writing at once.
    choose(7);
    ASSERT_TRUE(actions());
    EXPECT_EQ(answers(), (std::vector<std::string>{"여기에 기록", "삭제", "취소"}));
    EXPECT_EQ(actions()->dialog.prompt_lines, std::vector<std::string>{"기록 3"});
    press(Key::Z);
    ASSERT_TRUE(confirm());
    EXPECT_EQ(confirm()->dialog.lines, std::vector<std::string>{"기록 3에 덮어쓸까요?"});
    EXPECT_EQ(confirm()->action, SlotAction::SaveHere);

    press(Key::Right);  // "아니오"
    press(Key::Z);
    EXPECT_TRUE(browsing());
    // After "아니오" the file itself is read again: the old record must still be there, not just the
    // list's idea of it.
    EXPECT_EQ(read_save_slot(storage(), SlotKind::manual(3), "base")->label, "옛 기록");

    // The whole way again, this time accepting: the first Z takes "여기에 기록", the second "예", where
    // the cursor of the question starts.
    choose(7);
    press(Key::Z);
    press(Key::Z);  // "예"
    EXPECT_EQ(read_save_slot(storage(), SlotKind::manual(3), "base")->label, "새 기록");
    EXPECT_EQ(t.toasts().back(), "기록 3에 기록했습니다.");
}

TEST_F(SaveLoadTest, AFailedSaveIsACueAToastAndARefresh) {
    t.load_cues();
    open(SaveLoadScreen::new_save(small_save("새 기록", 0)));
    const std::string key = save_slot_key("base", SlotKind::manual(2));
    // A directory with something in it takes the place of the slot's file, so the record can be
    // neither written to that path nor renamed onto it. It is made after opening, when the list
    // already holds the slot as empty, so choosing it writes without a question.
    std::filesystem::create_directories(t.storage_dir() / (key + ".json") / "blocked");
    choose(6);
    // Both cues belong to one press: the choice is confirmed first, then the write fails. Read
    // them before any further step, as the list is that of the current frame.
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/confirm", "sfx/error"}));
    EXPECT_TRUE(t.toasts().back().starts_with("기록하지 못했습니다: ")) << t.toasts().back();
    EXPECT_EQ(t.top_name(), "saveload");
    EXPECT_TRUE(browsing());
    EXPECT_EQ(screen->held()->label, "새 기록");
}

TEST_F(SaveLoadTest, LoadModeRowsAndTheActionsOfAnUnreadableRecord) {
    // 59 seconds is still under a minute and shows as "방금 전".
    put(SlotKind::quick(1), small_save("순간", kNow - 59));
    put_garbage(SlotKind::manual(2));
    open(SaveLoadScreen::new_load("base"));
    EXPECT_FALSE(screen->save_mode());
    // The automatic slot is empty and disabled, so the cursor starts on the first row that can be
    // chosen.
    EXPECT_EQ(screen->menu().cursor, 1u);
    const auto labels = labels_of(screen->menu());
    EXPECT_EQ(labels[1], "순간");
    EXPECT_EQ(screen->menu().items[1].value, "방금 전");
    EXPECT_EQ(labels[6], "(읽을 수 없는 기록)");
    EXPECT_FALSE(screen->menu().items[0].enabled);

    choose(6);
    ASSERT_TRUE(actions());
    // No load answer is offered for a record that cannot be read, just deletion and cancel.
    EXPECT_EQ(answers(), (std::vector<std::string>{"삭제", "취소"}));
    const auto& bad = std::get<SlotInfo::UnreadableSlot>(screen->slots()[6].state);
    ASSERT_FALSE(actions()->dialog.prompt_lines.empty());
    EXPECT_TRUE(actions()->dialog.prompt_lines[0].starts_with("기록 2 — "))
        << actions()->dialog.prompt_lines[0];
    EXPECT_FALSE(bad.text.empty());

    press(Key::Escape);  // the last answer, "취소"
    EXPECT_TRUE(browsing());
    choose(1);
    EXPECT_EQ(answers(), (std::vector<std::string>{"불러오기", "삭제", "취소"}));
}

TEST_F(SaveLoadTest, LoadingHandsTheRecordToTheFlow) {
    put(SlotKind::manual(4), small_save("넷째", kNow - 3600));
    open(SaveLoadScreen::new_load("base"));
    choose(8);
    // The cursor of the action menu starts on "불러오기", so Z alone loads.
    press(Key::Z);
    // The screen does not start the game itself; the record travels inside a flow event, which is
    // collected within these steps.
    t.steps(3, 0.1f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    const auto* load = std::get_if<FlowEvent::LoadGame>(&t.flow_events[0].value);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->save.label, "넷째");
    EXPECT_EQ(load->save.saved_at, kNow - 3600);
}

TEST_F(SaveLoadTest, ARecordThatCannotGoOnWithThePackNeverLeaves) {
    t.load_cues();
    t.app().game() = std::make_shared<load::LoadedPack>(test::small_pack());
    save::SaveGame paused = small_save("장면 도중", kNow);
    paused.scene = save::SceneResume{};
    // The pack has no scene of this name, so the paused record has nothing to resume.
    paused.scene->runner.scene = "gone";
    paused.version = paused.content_version();
    put(SlotKind::manual(4), paused);
    open(SaveLoadScreen::new_load("base"));
    choose(8);
    press(Key::Z);
    EXPECT_EQ(t.toasts().back(), "기록된 장면 `gone`이(가) 데이터 팩에서 바뀌었거나 없어졌습니다");
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/confirm", "sfx/error"}));
    t.steps(3, 0.1f);
    EXPECT_EQ(t.top_name(), "saveload");
    EXPECT_TRUE(browsing());
    // The refusal comes before any flow event is made, so the running game is not disturbed.
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(SaveLoadTest, ARecordGoneBeforeTheLoadIsToastedAndTheListRefreshed) {
    t.load_cues();
    put(SlotKind::manual(4), small_save("넷째", kNow));
    open(SaveLoadScreen::new_load("base"));
    choose(8);
    // Deleted through the store while the action menu is open: the screen still believes the slot
    // is full and finds out when it reads the record for the load.
    ASSERT_TRUE(delete_save_slot(storage(), SlotKind::manual(4), "base"));
    press(Key::Z);
    EXPECT_EQ(t.toasts().back(), "기록 4는 비어 있습니다");
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/confirm", "sfx/error"}));
    EXPECT_TRUE(std::holds_alternative<SlotInfo::EmptySlot>(screen->slots()[8].state));
    EXPECT_FALSE(screen->menu().items[8].enabled);
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(SaveLoadTest, DeleteAsksAndTheCursorFallsBackWhenItsRowIsGone) {
    // One second short of a day: ages are rounded down, so 86399 seconds give 23 hours and not a
    // day.
    put(SlotKind::automatic(), small_save("자동", kNow - 86399));
    open(SaveLoadScreen::new_load("base"));
    EXPECT_EQ(screen->menu().cursor, 0u);
    EXPECT_EQ(screen->menu().items[0].value, "23시간 전");

    // Delete on an empty row does nothing.
    t.move_to({100, screen->menu().row_top(3) + 8});
    t.step();
    press(Key::Delete);
    EXPECT_TRUE(browsing());

    t.move_to({100, screen->menu().row_top(0) + 8});
    t.step();
    // The Delete key goes straight to the question, without the action menu between.
    press(Key::Delete);
    ASSERT_TRUE(confirm());
    EXPECT_EQ(confirm()->dialog.lines, std::vector<std::string>{"자동 기록을 삭제할까요?"});
    press(Key::Enter);
    EXPECT_TRUE(browsing());
    EXPECT_EQ(t.toasts().back(), "자동 기록을 삭제했습니다.");
    EXPECT_TRUE(std::holds_alternative<SlotInfo::EmptySlot>(screen->slots()[0].state));
    EXPECT_EQ(screen->menu().cursor, 0u) << "no enabled row is left";
    EXPECT_EQ(t.top_name(), "saveload");
}

TEST_F(SaveLoadTest, TheCursorStaysOnARowThatIsStillEnabled) {
    put(SlotKind::quick(2), small_save("둘", kNow));
    put(SlotKind::manual(5), small_save("다섯", kNow));
    open(SaveLoadScreen::new_load("base"));
    choose(9);
    press(Key::Down);  // "삭제"
    press(Key::Z);
    press(Key::Z);  // "예"
    EXPECT_EQ(screen->menu().cursor, 2u) << "the row is empty now: the first enabled one";
    // Written to the store directly, so the open list learns of it from the refresh below.
    put(SlotKind::manual(1), small_save("하나", kNow));
    t.move_to({100, screen->menu().row_top(2) + 8});
    t.step();
    screen->refresh(t.app().context());
    EXPECT_EQ(screen->menu().cursor, 2u);
}

TEST_F(SaveLoadTest, CancelLeaves) {
    open(SaveLoadScreen::new_load("base"));
    press(Key::X);
    t.steps(5, 0.1f);
    EXPECT_EQ(t.top_name(), "title");
}

// The question and the toast take the particle the slot's number or word asks for.
TEST_F(SaveLoadTest, DeleteTakesTheParticleOfTheSlotsLastSound) {
    struct Case {
        SlotKind slot;
        std::uint64_t row;
        std::string question;
        std::string toast;
    };
    // The particle follows the sound of the last syllable as it is read aloud: 3 is "삼" and ends
    // in a consonant, so 을; 2 is "이" and 5 is "오", which end in vowels, so 를. The word 기록 ends in
    // a consonant and takes 을.
    const std::vector<Case> cases = {
        {SlotKind::automatic(), 0, "자동 기록을 삭제할까요?", "자동 기록을 삭제했습니다."},
        {SlotKind::quick(2), 2, "순간 저장 2를 삭제할까요?", "순간 저장 2를 삭제했습니다."},
        {SlotKind::manual(3), 7, "기록 3을 삭제할까요?", "기록 3을 삭제했습니다."},
        {SlotKind::manual(5), 9, "기록 5를 삭제할까요?", "기록 5를 삭제했습니다."},
    };
    for (const Case& c : cases)
        put(c.slot, small_save("있음", kNow));
    open(SaveLoadScreen::new_load("base"));
    // A deleted record leaves its row in place as an empty one, so the row numbers hold for the
    // whole loop although each round deletes a record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        key_to(c.row);
        press(Key::Delete);
        ASSERT_TRUE(confirm());
        EXPECT_EQ(confirm()->dialog.lines, std::vector<std::string>{c.question});
        press(Key::Enter);
        EXPECT_EQ(t.toasts().back(), c.toast);
    }
}

// The slot labels never run into the records' own labels, and a short screen keeps the detail panel on
// it with a shorter, scrolling list.
TEST_F(SaveLoadTest, TheListLeavesRoomForItsLabelsAndTheDetailPanel) {
    put(SlotKind::quick(4), small_save("넷", kNow));
    // Manual slot 8 is row 12, the last of the list, where the scrolling check below goes.
    put(SlotKind::manual(8), small_save("여덟", kNow));
    open(SaveLoadScreen::new_load("base"));
    const ui::Menu& menu = screen->menu();
    for (const SlotKind slot : kAllSlots) {
        SCOPED_TRACE(slot_label(slot));
        // Six units at least stay free between the widest slot label and the record's own label.
        EXPECT_GE(menu.prefix_width,
                  t.app().gfx().measure_text(slot_label(slot), gfx::FontKind::Main, 1) + 6);
    }

    const Size small{480, 270};
    ASSERT_EQ(t.app().gfx().canvas().screen_size(), small);
    const std::optional<platform::Rect> detail = screen->detail_rect(small);
    ASSERT_TRUE(detail) << "the list leaves the panel room";
    EXPECT_GE(detail->h, 50.0f) << "the label and both detail lines fit";
    EXPECT_LT(menu.shown_rows(), 13u);
    EXPECT_LE(detail->y + detail->h, 270.0f - 15) << "above the footer hint";

    key_to(12);
    EXPECT_GE(menu.cursor, menu.scroll);
    EXPECT_LT(menu.cursor, menu.scroll + menu.shown_rows()) << "the list scrolled to the cursor";
}

// The row count is bounded by the height and by the number of slots: at 270 high thirteen slots
// get nine rows and two slots get two. An empty list still gets one row, and a screen 100 high
// still gets three.
TEST(SlotListRows, AllRowsWhenTheyFitFewerOnShortScreens) {
    struct Case {
        float height;
        std::uint64_t count;
        std::uint64_t rows;
    };
    const Case cases[] = {{270, 13, 9}, {360, 13, 13}, {480, 13, 13}, {100, 13, 3}, {270, 2, 2}, {270, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(slot_list_rows(c.height, c.count), c.rows);
    }
}

// The player reads a Korean reason; the reader's own message goes to the log.
TEST_F(SaveLoadTest, AnUnreadableRecordsReaderMessageGoesToTheLog) {
    put_garbage(SlotKind::manual(2));
    open(SaveLoadScreen::new_load("base"));
    const auto& bad = std::get<SlotInfo::UnreadableSlot>(screen->slots()[6].state);
    EXPECT_EQ(bad.text, "기록이 손상되었습니다 (파일 형식이 맞지 않습니다)");
    const std::vector<std::string> log = t.log_texts();
    // Both parts must stand in the same log line, or the message could not be matched to its slot.
    EXPECT_TRUE(std::ranges::any_of(log, [&](const std::string& line) {
        return line.find(bad.detail) != std::string::npos && line.find("Manual(2)") != std::string::npos;
    })) << "the detail is logged with the slot";
}

// A taller window than the other tests use: at a height of 360 all thirteen rows fit, so the
// picture holds the list unscrolled.
class SaveLoadGolden : public SaveLoadTest {
  protected:
    SaveLoadGolden() : SaveLoadTest({480, 360}) {}
};

TEST_F(SaveLoadGolden, ThreeKindsOfRowsAndTheDetailOfASavedOne) {
    t.app().gfx().canvas().set_size(480, 360);
    save::SaveGame saved = small_save("강변 전투 · 3턴", kNow - 7200);
    saved.battle = battle::BattleState{};
    put(SlotKind::automatic(), saved);
    // 40 days back, an age far beyond the minutes and hours of the other rows.
    put(SlotKind::quick(1), small_save("북쪽 요새 — 겨울 진지", kNow - 40 * 86400));
    put_garbage(SlotKind::manual(1));
    open(SaveLoadScreen::new_load("base"));
    // The pointer rests on the automatic row so that the detail panel describes the saved battle
    // record in the picture.
    t.move_to({100, screen->menu().row_top(0) + 8});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "saveload_screen"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
