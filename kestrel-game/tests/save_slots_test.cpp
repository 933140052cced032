/*
 * Checks how a game in progress becomes a save record, is filed under a slot key, and is read
 * back, refused or resumed. The slot tests work on real files in a temporary folder, while the
 * resuming and quick save tests mostly call the functions directly on packs, campaigns and
 * snapshots built by hand. The last group drives a whole app with key taps and timed frames, then
 * looks at the toasts, cues, log, files and flow events that come out. The builders near the top
 * are shared between these groups, so a value changed in one of them also changes labels, indexes
 * and refusal texts expected further down.
 */
#include "kestrel/game/save_slots.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/window.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"
#include "temp_env.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;

// The file store in a temporary folder, counting what is asked of it.
class CountingStorage final : public store::Storage {
  public:
    // The file store works right in this folder, so a test can also look for a record on disk by
    // its path.
    explicit CountingStorage(std::filesystem::path dir) : files_(std::move(dir)) {}

    // Counts before it forwards, so a read that the file store answers with an error is counted as
    // well.
    std::expected<std::optional<std::string>, store::StorageError> read(std::string_view key) const override {
        ++calls;
        return files_.read(key);
    }
    // Writes a test makes directly through the store add to the same total as those made by the
    // slot functions.
    std::expected<void, store::StorageError> write(std::string_view key, std::string_view bytes) override {
        ++calls;
        return files_.write(key, bytes);
    }
    std::expected<void, store::StorageError> remove(std::string_view key) override {
        ++calls;
        return files_.remove(key);
    }
    // Left out of the count, since it names the store and asks for no record.
    std::string describe() const override { return files_.describe(); }

    // One total for reads, writes and removals; mutable because read() is const and still has to
    // count. It is not reset anywhere, so a test that expects zero must not store a record first.
    mutable int calls = 0;

  private:
    store::FileStorage files_;
};

// The defaults give a record of pack `base` at version 1.0, the same id and version the quick save
// tests expect from small_pack(). The label is likewise the one build_quick_save() is expected to
// make for small_campaign() outside a battle, and the format version stays at the default of
// SaveGame.
save::SaveGame a_save(std::string pack_id = "base", std::uint64_t saved_at = 100) {
    save::SaveGame save;
    save.pack_id = std::move(pack_id);
    save.pack_version = "1.0";
    save.label = "북쪽 요새 — 겨울 진지";
    save.saved_at = saved_at;
    save.campaign = test::small_campaign();
    return save;
}

// A 2 x 2 battle on turn 3 with one unit of the officer hero.
battle::BattleState a_battle() {
    battle::BattleState b;
    b.battle_id = "b1";
    b.turn = 3;
    b.map = {2, 2, {"plain", "river"}, {0, 1, 0, 0}};
    battle::Unit hero;
    hero.name = "레온";
    hero.class_ = "soldier";
    hero.officer = "hero";
    hero.pos = {1, 0};
    hero.state = variant::UnitState::Active;
    // A single unit, so 0 is the one index a replay event can name; the refusal text further down
    // counts these as "1 units".
    b.units = {hero};
    b.fired = {false};
    // 2^63 is one more than the largest signed 64-bit number, so a writer or reader that went
    // through a signed type would not give the state back equal.
    b.rng.state = 1ull << 63;
    return b;
}

// The battle before the hero's move and strike, and the scene the strike set off.
battle::BattleReplay a_replay() {
    battle::BattleReplay replay{a_battle(), {}};
    // Puts the hero back to where the move starts. The path in the Moved event runs from (0, 0) to
    // (1, 0), and (1, 0) is where a_battle() has the unit, so the two states and the event agree.
    replay.before.units[0].pos = {0, 0};
    // Three events, numbered 0 to 2: one pushed after them is event 3 in the refusal text.
    replay.events = {{battle::BattleEvent::Moved{0, {{0, 0}, {1, 0}}}},
                     {battle::BattleEvent::Strike{0, 0, 3, 1, false}},
                     {battle::BattleEvent::Drama{"ambush", {{"hero", "plain"}}}}};
    return replay;
}

// A scene paused on a line, with a picture, music, a fade under way and a pending choice.
save::SceneResume a_paused_scene() {
    save::SceneResume scene;
    scene.kind = {save::SceneKind::Node{}};
    // The id has to name a scene of the pack when the record goes through a whole app, which is
    // why QuickKeys::SetUp adds an `intro_scene`. The slot tests only store and compare the scene
    // and need no pack for it.
    scene.runner = {"intro_scene", 1, std::nullopt, false};
    scene.stage = {{kestrel::drama::Step::Background{"camp"}}};
    scene.shown = kestrel::drama::Step{kestrel::drama::Step::Line{"레온", "hero", "가자!"}};
    // A copy of the line just set, so `shown` has to be filled first; the other way round this
    // would stay empty.
    scene.last_text = scene.shown;
    scene.bgm = "bgm/march";
    scene.terrain = {{"hero", "plain"}};
    scene.backlog = {{std::nullopt, "겨울이 왔다."}, {"레온", "가자!"}};
    scene.fingerprint = "v1:0123456789abcdef";
    scene.playing = save::Playing{save::Playing::Fade{500}};
    return scene;
}

// Gives each test a fresh folder and a store on it, with helpers that write a record either
// through the slot functions or as raw text.
class SlotTest : public ::testing::Test {
  protected:
    // Goes through write_save_slot(), which gets no pack id besides the one inside the record. The
    // assertion returns from this helper alone, so after a failed write the test itself carries
    // on.
    void put(SlotKind slot, const save::SaveGame& save) { ASSERT_TRUE(write_save_slot(store, slot, save)); }
    // Bypasses the slot functions and files the text under the key of pack `base`, whatever it
    // contains. This is how a damaged record, or one of another pack, gets into a slot of `base`.
    void put_text(SlotKind slot, std::string_view text) {
        ASSERT_TRUE(store.write(save_slot_key("base", slot), text));
    }
    // For reads that must fail. If one succeeds, the expectation is marked as failed and an empty
    // text comes back, because calling error() on a result that holds a value is not allowed.
    std::string read_error(SlotKind slot) {
        auto read = read_save_slot(store, slot, "base");
        EXPECT_FALSE(read);
        return read ? std::string() : read.error().text();
    }

    // Must stay declared before `store`: members are built in this order, so the path exists when
    // the store takes it, and they are destroyed in reverse, so the store goes before its folder.
    testing::TempDir temp;
    CountingStorage store{temp.path()};
};

TEST(SlotKeys, ThePackIdAndTheStem) {
    // One key for each entry of kAllSlots and in its order: automatic, four quick slots, eight
    // manual ones. The first quick slot carries no number. A slot added to that list needs its key
    // here too, since the loop below runs by the length of the list.
    const char* keys[] = {"save_base_auto",   "save_base_quick", "save_base_quick2", "save_base_quick3",
                          "save_base_quick4", "save_base_1",     "save_base_2",      "save_base_3",
                          "save_base_4",      "save_base_5",     "save_base_6",      "save_base_7",
                          "save_base_8"};
    for (std::size_t i = 0; i < kAllSlots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(save_slot_key("base", kAllSlots[i]), keys[i]);
    }
    // The old keys carry no pack id, so the owner of such a record can be told only from what is
    // inside it.
    EXPECT_EQ(legacy_slot_key(SlotKind::manual(3)), "save_3");
    EXPECT_EQ(legacy_slot_key(SlotKind::automatic()), "save_auto");
    EXPECT_EQ(slot_label(SlotKind::automatic()), "자동 기록");
    EXPECT_EQ(slot_label(SlotKind::quick(2)), "순간 저장 2");
    EXPECT_EQ(slot_label(SlotKind::manual(8)), "기록 8");
}

TEST(SlotKeys, OtherPackIdsAreHashed) {
    const std::string fifty(50, 'a');
    struct Case {
        std::string id;
        std::string key;
    };
    // An id such as `my_pack-2`, or one of fifty letters, goes into the key as it is. An empty id
    // or one with a capital is replaced by 16 hex digits, and the prefix changes from `save_` to
    // `save-`, so a hashed key cannot equal a plain one.
    const Case cases[] = {
        {"", "save-cbf29ce484222325_auto"},
        {"Base", "save-c1a4e2a7a8e20d58_auto"},
        {fifty, "save_" + fifty + "_auto"},
        {"my_pack-2", "save_my_pack-2_auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(save_slot_key(c.id, SlotKind::automatic()), c.key);
    }
    // Three more reasons for hashing: a dot, letters outside ASCII, and a length of 51, one past
    // the longest id that is kept.
    for (const std::string& id : std::vector<std::string>{"a.b", "팩", std::string(51, 'a')}) {
        SCOPED_TRACE(id);
        const std::string key = save_slot_key(id, SlotKind::quick(4));
        EXPECT_TRUE(key.starts_with("save-")) << key;
        // `save-` is 5 characters, the hash 16 and `_quick4` 7, so 28 whatever the length of the
        // id.
        EXPECT_EQ(key.size(), 5 + 16 + 7u) << key;
        EXPECT_TRUE(store::validate_storage_key(key));
    }
    // The longest key with a plain id: 5 for `save_`, 50 for the id and 7 for `_quick4` make 62
    // characters, which the store must still accept.
    EXPECT_TRUE(store::validate_storage_key(save_slot_key(fifty, SlotKind::quick(4))));
}

TEST_F(SlotTest, SlotsOutOfRangeNeverTouchTheStore) {
    // The numbers just outside both ranges, quick 1 to 4 and manual 1 to 8. Reading, writing and
    // deleting each have to refuse them.
    const std::pair<SlotKind, const char*> bad[] = {{SlotKind::quick(5), "Quick(5)"},
                                                    {SlotKind::quick(0), "Quick(0)"},
                                                    {SlotKind::manual(0), "Manual(0)"},
                                                    {SlotKind::manual(9), "Manual(9)"}};
    for (const auto& [slot, text] : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_error(slot), fmt::format("잘못된 슬롯: {}", text));
        EXPECT_FALSE(write_save_slot(store, slot, a_save()));
        EXPECT_FALSE(delete_save_slot(store, slot, "base"));
    }
    // The slot is checked before the store is asked for anything, so even the refused reads and
    // deletions leave the count at zero.
    EXPECT_EQ(store.calls, 0);
    // Stands after the count because this read does go to the store. The number 77 is ignored for
    // the automatic slot, and the error is the first alternative, an empty slot, not a bad one.
    EXPECT_TRUE(read_save_slot(store, {SlotKind::Kind::Auto, 77}, "base").error().value.index() == 0)
        << "Auto passes with any number: an empty read";
}

TEST_F(SlotTest, WriteReadAndDelete) {
    const save::SaveGame save = a_save();
    put(SlotKind::manual(3), save);
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "save_base_3.json"));
    auto read = read_save_slot(store, SlotKind::manual(3), "base");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, save);

    ASSERT_TRUE(delete_save_slot(store, SlotKind::manual(3), "base"));
    // The particle after the slot name follows its last sound: 3 is read `sam` and ends in a
    // consonant, so it takes 은, while 2 is read `i` and takes 는 below. A fixed particle in the
    // message would be wrong for some slots.
    EXPECT_EQ(read_error(SlotKind::manual(3)), "기록 3은 비어 있습니다");
    EXPECT_TRUE(delete_save_slot(store, SlotKind::manual(3), "base")) << "deleting an empty slot succeeds";
    EXPECT_EQ(read_error(SlotKind::automatic()), "자동 기록은 비어 있습니다");
    EXPECT_EQ(read_error(SlotKind::quick(2)), "순간 저장 2는 비어 있습니다");
}

TEST_F(SlotTest, UnreadableRecordsAreTheirTexts) {
    put_text(SlotKind::quick(1), "{\"version\":1,");
    EXPECT_EQ(read_error(SlotKind::quick(1)), "기록이 손상되었습니다 (파일 형식이 맞지 않습니다)");
    // The same damage as seen by the slot list: `text` is what the player is shown, while `detail`
    // repeats it and adds the reader's message after a colon and a space, the 2 counted below.
    const SlotInfo broken = describe_slot(store, "base", SlotKind::quick(1));
    const auto& unreadable = std::get<SlotInfo::UnreadableSlot>(broken.state);
    EXPECT_EQ(unreadable.text, "기록이 손상되었습니다 (파일 형식이 맞지 않습니다)");
    EXPECT_TRUE(unreadable.detail.starts_with(unreadable.text + ": ")) << unreadable.detail;
    EXPECT_GT(unreadable.detail.size(), unreadable.text.size() + 2) << "the reader's own message for the log";

    // These records hold nothing but a version and `needs`, yet they are reported as newer and not
    // as damaged, so the version is judged before the rest. The text here has 31 characters and is
    // cut to 30 plus an ellipsis. The cut counts characters and not bytes, as each of these takes
    // three bytes in UTF-8.
    put_text(SlotKind::quick(2),
             R"({"version":7,"needs":"가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다"})");
    EXPECT_EQ(read_error(SlotKind::quick(2)),
              "새 버전의 기록입니다: 가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나… (기록 v7, "
              "지원 v4)");
    put_text(SlotKind::quick(3), R"({"version":5,"needs":"서른 글자 이하"})");
    EXPECT_EQ(read_error(SlotKind::quick(3)), "새 버전의 기록입니다: 서른 글자 이하 (기록 v5, 지원 v4)");
    // A `needs` that is not a string is left out of the message; it does not turn a newer record
    // into a damaged one.
    put_text(SlotKind::quick(4), R"({"version":9,"needs":3})");
    EXPECT_EQ(read_error(SlotKind::quick(4)), "새 버전의 기록입니다 (기록 v9, 지원 v4)");

    // The record itself is sound but names pack `other`, so it can get under a key of `base` only
    // as raw text. With no reader's message to add, the shown text and the log's text are the
    // same.
    put_text(SlotKind::manual(1), a_save("other").to_json());
    EXPECT_EQ(read_error(SlotKind::manual(1)), "다른 데이터 팩의 기록입니다 (기록 `other`, 현재 `base`)");
    EXPECT_EQ(describe_slot(store, "base", SlotKind::manual(1)).state,
              (decltype(SlotInfo::state){
                  SlotInfo::UnreadableSlot{"다른 데이터 팩의 기록입니다 (기록 `other`, 현재 `base`)",
                                           "다른 데이터 팩의 기록입니다 (기록 `other`, 현재 `base`)"}}));
}

TEST_F(SlotTest, AStoreThatFailsIsAStorageError) {
    store::UnavailableStorage unavailable("no place");
    // The error names the key it was working on as well as the store's own reason, so the text
    // shows which record was concerned.
    EXPECT_EQ(write_save_slot(unavailable, SlotKind::quick(1), a_save()).error().text(),
              "저장소 오류 (save_base_quick: no place)");
}

TEST_F(SlotTest, DescribeAllSlotsInSlotOrder) {
    save::SaveGame in_battle = a_save("base", 55);
    in_battle.battle = a_battle();
    in_battle.campaign.play_seconds = 42;
    // In slot order the automatic slot has index 0, the quick slots 1 to 4 and the manual ones 5
    // to 12. Quick 3 is therefore entry 3, manual 2 entry 6 and manual 8 entry 12, the three left
    // out of the check for empty slots below.
    put(SlotKind::quick(3), in_battle);
    save::SaveGame in_scene = a_save("base", 56);
    in_scene.scene = a_paused_scene();
    put(SlotKind::manual(2), in_scene);
    // An unreadable slot takes its own place in the list and does not stop the others from being
    // described.
    put_text(SlotKind::manual(8), "nonsense");
    const auto infos = describe_all_slots(store, "base");
    ASSERT_EQ(infos.size(), 13u);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i].slot, kAllSlots[i]);
        if (i != 3 && i != 6 && i != 12) {
            EXPECT_EQ(infos[i].state.index(), 0u) << "empty";
        }
    }
    // After the label and pack version come the time of saving, the seconds played, and whether
    // the record holds a battle and a scene. The 42 was set above; the 3725 of the next entry is
    // what small_campaign() brings along.
    EXPECT_EQ(infos[3].state, (decltype(SlotInfo::state){
                                  SlotInfo::SavedSlot{"북쪽 요새 — 겨울 진지", "1.0", 55, 42, true, false}}));
    EXPECT_EQ(infos[6].state, (decltype(SlotInfo::state){SlotInfo::SavedSlot{"북쪽 요새 — 겨울 진지", "1.0",
                                                                             56, 3725, false, true}}));
    EXPECT_TRUE(std::holds_alternative<SlotInfo::UnreadableSlot>(infos[12].state));
}

// Records that read as JSON but do not fit: a battle or replay that would index outside its lists is
// refused before anyone plays it, and the version and pack tests come in their fixed order.
TEST_F(SlotTest, RecordsThatDoNotFitAreTheirTexts) {
    struct Case {
        const char* name;
        save::SaveGame save;
        std::string text;
        std::string detail;  // the log's text; the shown one when empty
    };
    // Well-formed apart from one thing: x is 5 on a map two cells wide.
    save::SaveGame off_map = a_save();
    off_map.battle = a_battle();
    off_map.battle->units[0].pos = {5, 0};
    save::SaveGame bad_replay = a_save();
    bad_replay.battle = a_battle();
    bad_replay.battle_replay = a_replay();
    // Becomes event 3 after the three of a_replay(), and names unit 3 where the battle has only
    // unit 0. The battle itself is valid, so it is the replay check that answers.
    bad_replay.battle_replay->events.push_back({battle::BattleEvent::Moved{3, {}}});
    // Wrong in three ways at once: too new, of another pack, and with a unit off the map. The
    // version is the one reported, so it must be checked first.
    save::SaveGame newer_elsewhere = a_save("other");
    newer_elsewhere.version = 5;
    newer_elsewhere.battle = off_map.battle;
    // Copied from `off_map` after its unit was moved, so it has the broken battle and the foreign
    // pack but a known version. The damage is reported ahead of the pack.
    save::SaveGame broken_elsewhere = off_map;
    broken_elsewhere.pack_id = "other";
    // The battle, replay and scene all fit here, so the checks get as far as the pack id.
    save::SaveGame elsewhere = a_save("other");
    elsewhere.battle = a_battle();
    elsewhere.battle_replay = a_replay();
    elsewhere.scene = a_paused_scene();

    const std::vector<Case> cases = {
        {"a unit off the map", off_map, "기록이 손상되었습니다 (전투 상태가 맞지 않습니다)",
         "기록이 손상되었습니다 (전투 상태가 맞지 않습니다): invalid battle state: unit 0 stands at (5, 0), "
         "outside the 2x2 map"},
        {"a replay naming a unit that is not there", bad_replay,
         "기록이 손상되었습니다 (전투 상태가 맞지 않습니다)",
         "기록이 손상되었습니다 (전투 상태가 맞지 않습니다): invalid battle replay: event 3 names unit 3 of "
         "1 "
         "units"},
        {"newer before broken and other pack", newer_elsewhere, "새 버전의 기록입니다 (기록 v5, 지원 v4)",
         ""},
        {"broken before other pack", broken_elsewhere, "기록이 손상되었습니다 (전투 상태가 맞지 않습니다)",
         "기록이 손상되었습니다 (전투 상태가 맞지 않습니다): invalid battle state: unit 0 stands at (5, 0), "
         "outside the 2x2 map"},
        {"another pack's battle and scene", elsewhere,
         "다른 데이터 팩의 기록입니다 (기록 `other`, 현재 `base`)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written as raw text because the key must be that of `base` even for the cases whose
        // record names another pack.
        put_text(SlotKind::quick(2), c.save.to_json());
        EXPECT_EQ(read_error(SlotKind::quick(2)), c.text);
        const std::string detail = c.detail.empty() ? c.text : c.detail;
        EXPECT_EQ(describe_slot(store, "base", SlotKind::quick(2)).state,
                  (decltype(SlotInfo::state){SlotInfo::UnreadableSlot{c.text, detail}}));
    }
}

TEST_F(SlotTest, LatestPrefersTheNewestThenQuickAutoManual) {
    EXPECT_EQ(latest_save_slot(store, "base"), std::nullopt);
    put_text(SlotKind::quick(1), a_save("other", 999).to_json());  // newest, but of another pack
    // The automatic record and quick 3 tie at 50, and the kind decides: quick goes before
    // automatic. Manual 1 loses by its time of 40 before its kind matters.
    put(SlotKind::automatic(), a_save("base", 50));
    put(SlotKind::quick(3), a_save("base", 50));
    put(SlotKind::manual(1), a_save("base", 40));
    EXPECT_EQ(latest_save_slot(store, "base"), SlotKind::quick(3));
    // One second newer is enough: 51 beats both records at 50, although manual comes last in a
    // tie.
    put(SlotKind::manual(2), a_save("base", 51));
    EXPECT_EQ(latest_save_slot(store, "base"), SlotKind::manual(2));
}

TEST_F(SlotTest, AnySaveCountsUnreadableRecords) {
    EXPECT_FALSE(any_save_exists(store, "base"));
    // A record of another pack counts as present but is no candidate for loading. A yes from
    // any_save_exists() therefore does not promise that latest_save_slot() has a slot to give.
    put_text(SlotKind::manual(6), a_save("other").to_json());
    EXPECT_TRUE(any_save_exists(store, "base"));
    EXPECT_EQ(latest_save_slot(store, "base"), std::nullopt);
}

TEST_F(SlotTest, ScansGoOnWhereTheLastOneStopped) {
    put(SlotKind::quick(2), a_save());
    put_text(SlotKind::quick(3), "broken");
    put(SlotKind::quick(4), a_save());
    // The scan keeps the next number to look at and each call moves it on. The first call passes
    // the empty slot 1, finds 2 and leaves `next` at 3; the second skips the broken 3 and finds 4;
    // the third has nothing left. Starting again takes a new scan.
    SlotScan readable = SlotScan::quick();
    EXPECT_TRUE(any_quick_slot_readable(store, "base", readable));
    EXPECT_EQ(readable.next, 3);
    EXPECT_TRUE(any_quick_slot_readable(store, "base", readable));
    EXPECT_FALSE(any_quick_slot_readable(store, "base", readable));
    // Begins at 3, where the broken record is. A presence check accepts it at once and moves on to
    // 4, while the readable scan above passed over it.
    SlotScan present{3, kQuickSlots};
    EXPECT_TRUE(any_quick_slot_present(store, "base", present));
    EXPECT_EQ(present.next, 4);
    SlotScan manual = SlotScan::manual();
    EXPECT_FALSE(any_manual_slot_present(store, "base", manual));
    EXPECT_FALSE(any_manual_slot_readable(store, "base", manual));
}

TEST_F(SlotTest, LegacyRecordsOfThisPackMoveOnce) {
    const std::string mine = a_save("base", 1).to_json();
    const std::string theirs = a_save("other", 2).to_json();
    ASSERT_TRUE(store.write("save_auto", mine));
    ASSERT_TRUE(store.write("save_1", theirs));
    ASSERT_TRUE(store.write("save_2", mine));
    put_text(SlotKind::manual(2), mine);  // the same bytes already moved
    ASSERT_TRUE(store.write("save_4", mine));
    put_text(SlotKind::manual(4), a_save("base", 3).to_json());  // another record in the way
    // Neither of these tells which pack it belongs to: one is cut short, the other has a number as
    // its pack id. Both are left where they are.
    ASSERT_TRUE(store.write("save_5", "[1, 2"));
    ASSERT_TRUE(store.write("save_6", R"({"pack_id": 7})"));
    ASSERT_TRUE(store.write("save_quick", mine));

    // Of all these only the automatic record is counted. The old copy of slot 2 is deleted because
    // its bytes equal those already at the new key, but that is no move; slot 4 keeps both records
    // because they differ.
    EXPECT_EQ(migrate_legacy_saves(store, "base"), 1u);
    EXPECT_EQ(store.read("save_base_auto").value(), mine);
    EXPECT_EQ(store.read("save_auto").value(), std::nullopt);
    EXPECT_TRUE(store.read("save_1").value()) << "another pack's record stays";
    EXPECT_EQ(store.read("save_base_1").value(), std::nullopt);
    EXPECT_EQ(store.read("save_2").value(), std::nullopt) << "a copy already moved is removed";
    EXPECT_TRUE(store.read("save_4").value());
    EXPECT_NE(store.read("save_base_4").value(), mine);
    EXPECT_TRUE(store.read("save_5").value());
    EXPECT_TRUE(store.read("save_6").value());
    EXPECT_TRUE(store.read("save_quick").value()) << "quick slots are not moved";

    // Running it again changes nothing, so the records left behind cannot be counted or moved by a
    // later start.
    EXPECT_EQ(migrate_legacy_saves(store, "base"), 0u);
}

// ---- resuming and the quick save ----

save::SceneResume scene_of(std::string id) {
    // Sets only the id and the kind; the runner's other fields and the choice stay at their
    // defaults, so a test can spoil one thing at a time.
    save::SceneResume scene;
    scene.kind = {save::SceneKind::Node{}};
    scene.runner.scene = std::move(id);
    return scene;
}

TEST(Resumable, ScenesThatNoLongerFitAreRefusedWithTheirTexts) {
    load::LoadedPack pack = test::small_pack();
    script::CompiledScene intro;
    intro.id = "intro_scene";
    intro.commands.resize(1);
    pack.scenes.emplace(intro.id, intro);
    save::SaveGame save = a_save();
    EXPECT_EQ(check_save_resumable(pack, save), std::nullopt) << "no scene";

    // The scene has to go with the node the campaign stands on: the same scene is accepted on
    // `intro` here and refused on `camp1` below.
    save.campaign.node = "intro";
    save.scene = scene_of("intro_scene");
    EXPECT_EQ(check_save_resumable(pack, save), std::nullopt);

    save.scene = scene_of("lost_scene");
    EXPECT_EQ(check_save_resumable(pack, save),
              "기록된 장면 `lost_scene`이(가) 데이터 팩에서 바뀌었거나 없어졌습니다");

    // Goes back to a scene the pack has, so that only the version, 0.9 against the pack's 1.0, can
    // cause the refusal.
    save.scene = scene_of("intro_scene");
    save.pack_version = "0.9";
    EXPECT_EQ(check_save_resumable(pack, save),
              "장면 도중의 기록은 그 장면이 바뀐 데이터 팩에서 이어 할 수 없습니다 (기록 0.9, 현재 1.0)");

    // The version is restored before the node is changed; otherwise the refusal for the changed
    // pack could answer again and hide the one for the node.
    save.pack_version = "1.0";
    save.campaign.node = "camp1";
    EXPECT_EQ(check_save_resumable(pack, save), "기록이 데이터 팩과 맞지 않습니다");

    // Options on screen without their labels: the record itself is damaged, not the pack changed.
    save.campaign.node = "intro";
    save.scene = scene_of("intro_scene");
    save.scene->choice = std::vector<std::string>{"예", "아니오"};
    EXPECT_EQ(check_save_resumable(pack, save),
              "기록이 손상되었습니다 (장면 `intro_scene`에서 멈춘 선택지가 온전하지 않습니다)");
}

// A record whose campaign stands on a node the pack lacks is refused before anything is dropped for it,
// with or without a battle.
TEST(Resumable, ARecordOnANodeThePackLacksIsRefused) {
    const load::LoadedPack pack = test::small_pack();
    save::SaveGame save = a_save();
    // Shows the record is accepted as built, so the refusals below can come only from the node.
    ASSERT_EQ(check_save_resumable(pack, save), std::nullopt);
    save.campaign.node = "no_such_node";
    EXPECT_EQ(check_save_resumable(pack, save), "기록이 데이터 팩과 맞지 않습니다");
    save.battle = battle::BattleState{};
    EXPECT_EQ(check_save_resumable(pack, save), "기록이 데이터 팩과 맞지 않습니다");
}

ScreenSnapshot battle_snapshot(std::vector<std::string> pending, std::optional<save::SceneResume> scene) {
    // The label needs no more than the id and the turn: `b1` on turn 4 gives "강변 전투 · 4턴", with
    // the battle's name taken from the pack. No units or map are filled in, so this is not a
    // battle to store and read back.
    ScreenSnapshot::BattleInProgress fight;
    fight.battle.battle_id = "b1";
    fight.battle.turn = 4;
    fight.pending_scenes = std::move(pending);
    fight.scene = std::move(scene);
    return {std::move(fight)};
}

TEST(QuickSave, CollectsTheSnapshotsAndSetsTheVersion) {
    const load::LoadedPack pack = test::small_pack();
    const campaign::CampaignState campaign = test::small_campaign();

    auto plain = build_quick_save(pack, campaign, {});
    ASSERT_TRUE(plain);
    // The version follows what the record contains: 1 for a bare campaign, 2 here with scenes, 3
    // with pending growth and 4 with another difficulty. The highest one needed wins, so a new
    // kind of content has to raise it in build_quick_save().
    EXPECT_EQ(plain->version, 1u);
    EXPECT_EQ(plain->label, "북쪽 요새 — 겨울 진지");
    EXPECT_EQ(plain->pack_id, "base");
    EXPECT_EQ(plain->pack_version, "1.0");
    // The time comes from the clock and cannot be compared exactly, so it is only held against a
    // floor in seconds.
    EXPECT_GT(plain->saved_at, 1'600'000'000u);
    EXPECT_EQ(plain->campaign, campaign);

    // The drama scene played over the battle is kept when the battle has no scene of its own.
    const std::vector<ScreenSnapshot> snapshots{battle_snapshot({"s1", "s2"}, std::nullopt),
                                                {ScreenSnapshot::DramaScene{scene_of("duel")}}};
    auto in_battle = build_quick_save(pack, campaign, snapshots);
    ASSERT_TRUE(in_battle);
    EXPECT_EQ(in_battle->version, 2u);
    ASSERT_TRUE(in_battle->battle);
    EXPECT_EQ(in_battle->battle->turn, 4u);
    EXPECT_EQ(in_battle->label, "강변 전투 · 4턴");
    EXPECT_EQ(in_battle->pending_scenes, (std::vector<std::string>{"s1", "s2"}));
    ASSERT_TRUE(in_battle->scene);
    EXPECT_EQ(in_battle->scene->runner.scene, "duel");

    // The same two kinds of snapshot the other way round: a battle that comes later without a
    // scene must not wipe out the scene already collected.
    const std::vector<ScreenSnapshot> scene_first{{ScreenSnapshot::DramaScene{scene_of("early")}},
                                                  battle_snapshot({}, std::nullopt)};
    EXPECT_EQ(build_quick_save(pack, campaign, scene_first)->scene->runner.scene, "early");

    campaign::CampaignState growing = campaign;
    growing.pending_growth["aide"] = {2, std::nullopt};
    // These snapshots alone give version 2; the growth lifts the record to 3.
    EXPECT_EQ(build_quick_save(pack, growing, snapshots)->version, 3u);
    campaign::CampaignState easy = growing;
    easy.difficulty = campaign::Difficulty::Easy;
    EXPECT_EQ(build_quick_save(pack, easy, {})->version, 4u);

    // One refusal fails the whole save, even after a battle has already been collected, and its
    // text comes back unchanged as the error.
    const std::vector<ScreenSnapshot> refused{battle_snapshot({}, std::nullopt),
                                              {ScreenSnapshot::Refused{"장면이 끝나 가는 중입니다"}}};
    EXPECT_EQ(build_quick_save(pack, campaign, refused).error(), "장면이 끝나 가는 중입니다");
}

TEST(QuickSave, CaptureVersionsIgnoreScenes) {
    const load::LoadedPack pack = test::small_pack();
    campaign::CampaignState campaign = test::small_campaign();
    battle::BattleState fight;
    fight.battle_id = "b1";
    fight.turn = 2;
    // Takes the campaign and a pointer to the battle, null when there is none, and is given no
    // snapshots. A battle on its own leaves the version at 1.
    const save::SaveGame save = capture_save(pack, campaign, &fight);
    EXPECT_EQ(save.version, 1u);
    EXPECT_EQ(save.battle, fight);
    EXPECT_EQ(save.label, "강변 전투 · 2턴");
    campaign.pending_growth["aide"] = {1, std::nullopt};
    EXPECT_EQ(capture_save(pack, campaign, nullptr).version, 3u);
    // The pending growth is still set, so this also shows that version 4 wins over 3.
    campaign.extended_rules = true;
    EXPECT_EQ(capture_save(pack, campaign, nullptr).version, 4u);

    const LoadedCampaign loaded = into_campaign(capture_save(pack, campaign, &fight));
    EXPECT_EQ(loaded.campaign, campaign);
    EXPECT_EQ(loaded.battle, fight);
    EXPECT_EQ(loaded.play_time_rest, 0);
}

TEST_F(SlotTest, QuickSavesOfABattleAndOfASceneReadBackEqual) {
    const load::LoadedPack pack = test::small_pack();
    const campaign::CampaignState campaign = test::small_campaign();
    const ScreenSnapshot::BattleInProgress fight{{"ambush"}, a_battle(), std::nullopt, a_replay()};
    ScreenSnapshot::BattleInProgress fight_with_scene = fight;
    fight_with_scene.scene = a_paused_scene();
    // A scene over a battle has the Overlay kind, where a_paused_scene() makes one that belongs to
    // a campaign node.
    fight_with_scene.scene->kind = {save::SceneKind::Overlay{}};
    struct Case {
        const char* name;
        std::vector<ScreenSnapshot> snapshots;
        bool in_battle;
        bool in_scene;
    };
    const std::vector<Case> cases = {
        {"a battle with its replay", {{fight}}, true, false},
        {"a scene over a battle", {{fight_with_scene}}, true, true},
        {"a paused scene", {{ScreenSnapshot::DramaScene{a_paused_scene()}}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto save = build_quick_save(pack, campaign, c.snapshots);
        ASSERT_TRUE(save);
        EXPECT_EQ(save->version, 2u);
        // Each case overwrites the same slot, so the later ones also show that nothing of the
        // previous record remains.
        put(SlotKind::quick(4), *save);
        const auto read = read_save_slot(store, SlotKind::quick(4), "base");
        ASSERT_TRUE(read) << read.error().text();
        // Compares the whole record after a trip through JSON and a file. A new field is covered
        // here only if one of the builders gives it a value other than its default, since a
        // forgotten default still compares equal.
        EXPECT_EQ(*read, *save);
        const auto info = describe_slot(store, "base", SlotKind::quick(4));
        const auto* saved = std::get_if<SlotInfo::SavedSlot>(&info.state);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->in_battle, c.in_battle);
        EXPECT_EQ(saved->in_scene, c.in_scene);
    }
}

// F5 and F9 on a whole app.
class QuickKeys : public ::testing::Test {
  protected:
    // Builds an app with a pack, a campaign and a bottom screen under the test's control. The pack
    // gets an `intro_scene` because records of a paused scene refer to it.
    void SetUp() override {
        t.load_cues();
        load::LoadedPack pack = test::small_pack();
        script::CompiledScene intro;
        intro.id = "intro_scene";
        intro.commands.resize(2);
        pack.scenes.emplace(intro.id, intro);
        t.app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
        t.app().campaign() = test::small_campaign();
        // Hands the screen over to the app and keeps a plain pointer in `camp`, through which a
        // test later sets what the screen answers to a snapshot.
        t.start(t.screen("camp", false, false, &camp));
        // F5 and F9 do nothing during a fade, so 0.2 seconds pass before a test presses its first
        // key.
        t.steps(2, 0.1f);
    }
    // F5 with the bottom screen answering `snapshot`, then F9 and its fade: the record the flow is handed.
    std::optional<save::SaveGame> save_and_load(ScreenSnapshot snapshot) {
        camp->snapshot_value = std::move(snapshot);
        t.tap(Key::F5);
        t.step();
        EXPECT_EQ(t.toasts().back(), "순간 저장 1에 저장했습니다.");
        t.tap(Key::F9);
        // The first two steps cover the fade of 0.18 seconds, after which the load event reaches
        // the flow.
        t.steps(3, 0.09f);
        EXPECT_EQ(t.toasts().back(), "순간 저장 1을 불러옵니다.");
        // Anything but exactly one load event gives an empty result, which the caller's assertion
        // then reports.
        if (t.flow_events.size() != 1) return std::nullopt;
        const auto* load = std::get_if<FlowEvent::LoadGame>(&t.flow_events[0].value);
        if (load == nullptr) return std::nullopt;
        return load->save;
    }
    // Looks for the file itself and not through the app's storage, so the answer does not depend
    // on the code being tested.
    bool stored(std::string_view key) const {
        return std::filesystem::exists(t.storage_dir() / (std::string(key) + ".json"));
    }

    test::TestApp t;
    test::FakeScreen* camp = nullptr;
};

TEST_F(QuickKeys, F5SavesAndF9LoadsTheCampaignBack) {
    t.tap(Key::F5);
    t.step();
    EXPECT_EQ(t.toasts().back(), "순간 저장 1에 저장했습니다.");
    // The cues are those of the latest frame, so they have to be checked before the next step.
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/confirm"}));
    EXPECT_TRUE(stored("save_base_quick"));

    // A copy taken before the gold is changed. The loaded record must equal this one and not the
    // campaign as it stands when F9 is pressed.
    const campaign::CampaignState saved = *t.app().campaign();
    t.app().campaign()->gold = 1;
    t.tap(Key::F9);
    t.step(0.09f);
    EXPECT_EQ(t.toasts().back(), "순간 저장 1을 불러옵니다.");
    ASSERT_TRUE(std::holds_alternative<Transition::FadingOut>(t.app().transition().value));
    EXPECT_FLOAT_EQ(std::get<Transition::FadingOut>(t.app().transition().value).progress, 0.5f)
        << "a hotkey's request is advanced in its own frame";
    // The second half of the fade: 0.09 seconds brought it to 0.5, so another 0.09 ends it. Only
    // then is the record handed to the flow as an event.
    t.step(0.09f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    const auto* load = std::get_if<FlowEvent::LoadGame>(&t.flow_events[0].value);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->save.campaign, saved);
    EXPECT_EQ(t.top_name(), "flow");
}

TEST_F(QuickKeys, ABattleComesBackWithItsReplay) {
    const auto save =
        save_and_load({ScreenSnapshot::BattleInProgress{{"ambush"}, a_battle(), {}, a_replay()}});
    ASSERT_TRUE(save);
    EXPECT_EQ(save->battle, a_battle());
    EXPECT_EQ(save->battle_replay, a_replay());
    EXPECT_EQ(save->pending_scenes, (std::vector<std::string>{"ambush"}));
    EXPECT_EQ(save->label, "강변 전투 · 3턴");
    EXPECT_EQ(save->scene, std::nullopt);
}

TEST_F(QuickKeys, APausedSceneComesBack) {
    // The paused scene goes with the node `intro`; on another node the record would be refused
    // when it is loaded.
    t.app().campaign()->node = "intro";
    const auto save = save_and_load({ScreenSnapshot::DramaScene{a_paused_scene()}});
    ASSERT_TRUE(save);
    EXPECT_EQ(save->scene, a_paused_scene());
    EXPECT_EQ(save->campaign, *t.app().campaign());
    EXPECT_EQ(save->battle, std::nullopt);
}

TEST_F(QuickKeys, TheSlotOfTheSettingsKeptInRange) {
    // A setting out of range is moved to the nearest slot, 0 to the first and 9 to the fourth. The
    // slot functions would refuse those numbers, so the setting has to be brought into range
    // before it reaches them.
    t.app().settings().quick_slot = 0;
    t.tap(Key::F5);
    t.step();
    EXPECT_TRUE(stored("save_base_quick"));
    t.app().settings().quick_slot = 9;
    t.tap(Key::F5);
    t.step();
    EXPECT_TRUE(stored("save_base_quick4"));
    EXPECT_EQ(t.toasts().back(), "순간 저장 4에 저장했습니다.");
}

TEST_F(QuickKeys, ASceneThatIsNotReadyRefusesAndWritesNothing) {
    auto drama = t.screen("drama", true);
    // Set before the push, which moves the screen away and leaves `drama` empty.
    drama->snapshot_value = ScreenSnapshot{ScreenSnapshot::Refused{"장면이 준비되지 않았습니다"}};
    t.app().handle_request(push_request(std::move(drama)));
    t.tap(Key::F5);
    t.step();
    EXPECT_EQ(t.toasts().back(), "순간 저장을 할 수 없습니다: 장면이 준비되지 않았습니다");
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/error"}));
    const auto log = t.log();
    EXPECT_NE(std::ranges::find(log, std::string("quick save failed: 장면이 준비되지 않았습니다"),
                                &platform::LogRecord::text),
              log.end());
    EXPECT_FALSE(stored("save_base_quick"));
}

TEST_F(QuickKeys, F9OfAnEmptyOrBrokenSlotIsAToast) {
    t.tap(Key::F9);
    t.step();
    EXPECT_EQ(t.toasts().back(), "순간 저장을 불러올 수 없습니다: 순간 저장 1은 비어 있습니다");
    EXPECT_EQ(t.app().audio().cues_this_frame(), (std::vector<std::string>{"sfx/error"}));

    // Nothing has been saved in this test, so the folder may not exist yet; if it does, the call
    // does no harm.
    std::filesystem::create_directories(t.storage_dir());
    testing::write_file(t.storage_dir() / "save_base_quick.json", R"({"version":12})");
    t.tap(Key::F9);
    t.step();
    EXPECT_EQ(t.toasts().back(), "순간 저장을 불러올 수 없습니다: 새 버전의 기록입니다 (기록 v12, 지원 v4)");
    // A refused load must not start a fade, or the player would be taken out of the running game.
    EXPECT_TRUE(t.app().idle());
    EXPECT_EQ(testing::read_file(t.storage_dir() / "save_base_quick.json"), R"({"version":12})")
        << "reads write nothing";
}

// The game ended from outside (the close button, a signal) keeps what is being played in the automatic slot,
// whole as a quick save would hold it, and says why it ends; with nothing being played it only says why.
TEST_F(QuickKeys, AnEndFromOutsideKeepsTheGameInTheAutomaticSlot) {
    struct Case {
        const char* name;
        bool window;
        bool playing;
        std::string log;
    };
    const Case cases[] = {
        {"the close button", true, true,
         "the game ends: the window was closed; the game in progress is kept in the automatic slot"},
        {"a signal", false, true,
         "the game ends: the system asked the game to quit (a signal); the game in progress is kept in the "
         "automatic slot"},
        {"at the title", true, false, "the game ends: the window was closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends its run, so each one needs an app of its own; only the pack is shared
        // with the fixture.
        test::TestApp app;
        app.app().game() = t.app().game();
        // The campaign alone decides whether a game is being played. The title case has the same
        // screen with the same battle snapshot, and still nothing is kept.
        if (c.playing) app.app().campaign() = test::small_campaign();
        test::FakeScreen* battle = nullptr;
        app.start(app.screen("battle", false, false, &battle));
        app.steps(2, 0.1f);
        battle->snapshot_value = {ScreenSnapshot::BattleInProgress{{"ambush"}, a_battle(), {}, a_replay()}};
        if (c.window) {
            app.platform().window.close_window();
        } else {
            app.platform().window.request_close();
        }
        // The record must already be written when this step returns false, as no further frame
        // follows in which to do it.
        EXPECT_FALSE(app.step()) << "the run ends after this frame";
        const auto records = app.platform().log.records();
        EXPECT_TRUE(std::ranges::any_of(records, [&](const platform::LogRecord& r) {
            return r.text == c.log;
        })) << (records.empty() ? std::string() : records.back().text);
        const auto kept = read_save_slot(app.app().storage(), SlotKind::automatic(), "base");
        ASSERT_EQ(kept.has_value(), c.playing);
        if (!c.playing) continue;
        EXPECT_EQ(kept->battle, a_battle());
        EXPECT_EQ(kept->battle_replay, a_replay()) << "the animations still running come back too";
        EXPECT_EQ(kept->pending_scenes, (std::vector<std::string>{"ambush"}));
        // Beyond being complete, the record must pass the same check that decides whether it can
        // be resumed with this pack.
        EXPECT_EQ(check_save_resumable(*app.app().game(), *kept), std::nullopt);
    }
}

TEST_F(QuickKeys, NothingHappensWithoutACampaignOrDuringAFade) {
    // With no campaign there is nothing to save, and the key is ignored without even an error
    // toast.
    t.app().campaign().reset();
    t.tap(Key::F5);
    t.step();
    EXPECT_TRUE(t.toasts().empty());
    t.app().campaign() = test::small_campaign();
    // The push starts a fade, and no step runs before the keys are tapped, so both arrive while it
    // is under way.
    t.app().handle_request(push_request(t.screen("next")));
    t.tap(Key::F5);
    t.tap(Key::F9);
    t.step();
    EXPECT_TRUE(t.toasts().empty());
    EXPECT_FALSE(stored("save_base_quick"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
