/*
 * Checks the camp hub from its texts up to its place in the game's flow. The first tests call the
 * functions for menu, heading, defeat and dialog layout directly. The drawing fixture then paints
 * a hub into a recording renderer with fake fonts and measures where the texts land. The last
 * fixture runs the hub in a test app, where a confirmed entry opens a dialog, another screen or
 * raises a flow event, and the sortie in the campaign is refreshed on a fresh entry. Screens
 * belong to the app, and the tests keep only plain pointers to them.
 */
#include "kestrel/game/screens/camp/camp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "support/camp_pack.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Ids = std::vector<std::string>;

// Also checks that each row is enabled and has neither prefix nor value, so every caller gets that
// check along with the labels.
std::vector<std::string> labels(const std::vector<ui::MenuItem>& rows) {
    std::vector<std::string> out;
    for (const ui::MenuItem& row : rows) {
        EXPECT_TRUE(row.enabled);
        EXPECT_FALSE(row.prefix);
        EXPECT_FALSE(row.value);
        out.push_back(row.label);
    }
    return out;
}

TEST(CampMenu, TwelveEntriesWithABattleElevenWithout) {
    EXPECT_EQ(labels(camp_menu_items(camp_entries(true), true)),
              (Ids{"출진", "부대 편성", "장비", "상점", "도구", "무장 정보", "기록", "불러오기", "순간 저장",
                   "순간 불러오기", "설정", "타이틀로"}));
    EXPECT_EQ(labels(camp_menu_items(camp_entries(false), false)),
              (Ids{"다음으로", "장비", "상점", "도구", "무장 정보", "기록", "불러오기", "순간 저장",
                   "순간 불러오기", "설정", "타이틀로"}));
    // The entry list holds CampEntry numbers, not menu positions. Without a battle number 1 is
    // dropped, so position 1 holds entry 2, and code must go through this list to turn a cursor
    // into an entry.
    EXPECT_EQ(camp_entries(false).front(), 0);
    EXPECT_EQ(camp_entries(false)[1], 2) << "the sortie entry is left out";
}

TEST(CampMenu, HelpTextsFollowTheBattleAndTheShop) {
    struct Case {
        CampEntry entry;
        bool battle;
        bool shop_empty;
        const char* help;
    };
    // The battle changes the text for Next, and an empty offer changes the one for Shop.
    const Case cases[] = {
        {CampEntry::Next, true, false, "편성을 확인하고 전투에 나섭니다."},
        {CampEntry::Next, false, false, "준비를 마치고 다음으로 진행합니다."},
        {CampEntry::Shop, true, false, "물건을 사고팝니다."},
        {CampEntry::Shop, true, true, "가진 물건을 팝니다. 이곳에서는 파는 물건이 없습니다."},
        {CampEntry::QuickSave, false, true, "지금 진행을 순간 저장 칸에 기록합니다 (F5)."},
        {CampEntry::Title, true, true, "타이틀 화면으로 돌아갑니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        EXPECT_EQ(camp_entry_help(c.entry, c.battle, c.shop_empty), c.help);
    }
}

TEST(CampTexts, HeadingAndDefeatText) {
    const load::LoadedPack pack = test::camp_battle_pack();
    const pack::BattleDef& ford = pack.battles.at("ford");
    // A title of its own wins over the battle. Without one the heading is the battle's name plus
    // "준비", and with neither a fixed text is used.
    EXPECT_EQ(camp_heading("전진 기지", &ford), "전진 기지");
    EXPECT_EQ(camp_heading("", &ford), "여울 전투 준비");
    EXPECT_EQ(camp_heading("", nullptr), "출진 준비");

    struct Case {
        const char* name;
        Ids roster;
        Ids forbidden;
        std::vector<variant::Condition> defeat;
        const char* text;
    };
    using C = variant::Condition;
    // The text has three parts in a fixed order: the lord's retreat, the battle's own conditions,
    // then the turn limit. The lord is found in the roster wherever he stands. If he is absent or
    // barred from the battle, losing the whole army takes the place of his retreat.
    const Case cases[] = {
        {"the lord retreats", {"knight", "hero"}, {}, {}, "장군 퇴각 · 20턴 경과"},
        {"a barred lord", {"hero"}, {"hero"}, {}, "아군 전멸 · 20턴 경과"},
        {"no lord", {"knight"}, {}, {}, "아군 전멸 · 20턴 경과"},
        {"the battle's own defeats before the turns",
         {"hero"},
         {},
         {C{C::UnitRetreated{"knight"}}, C{C::DefeatAll{}}},
         "장군 퇴각 · 기사 퇴각 · 적군 전멸 · 20턴 경과"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so the barred officers and conditions of one do not carry over
        // into the next.
        pack::BattleDef battle = ford;
        battle.deploy.forbidden = c.forbidden;
        battle.defeat = c.defeat;
        EXPECT_EQ(camp_defeat_text(pack, battle, test::camp_with(pack, c.roster)), c.text);
    }
}

TEST(SortieConfirmDialog, GridRowsAndHeight) {
    test::RecordingGfx f({480, 270}, {480, 270});
    load::LoadedPack pack = test::camp_battle_pack();
    // Not const, because the objective is replaced further down.
    pack::BattleDef& ford = pack.battles.at("ford");
    struct Case {
        std::size_t officers;
        std::uint64_t rows;
        float height;
    };
    // The objective "승리 조건: 적장 무찌르기" is one line.
    const Case cases[] = {{0, 1, 147}, {1, 1, 147}, {6, 1, 147}, {7, 2, 187}, {13, 3, 227}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.officers);
        const SortieConfirm d = SortieConfirm::create(f.gfx, ford, Ids(c.officers, "x"));
        EXPECT_EQ(d.grid_rows(), c.rows);
        EXPECT_EQ(d.lines, Ids{"승리 조건: 적장 무찌르기"});
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.x, 90);
        // The dialog is centred and rounded to a whole pixel: a height of 147 gives 61.5, which
        // rounds to 62.
        EXPECT_EQ(d.y, std::round((270 - c.height) / 2));
        EXPECT_TRUE(d.buttons.first_selected);
    }
    // At 10 a character this is 1200 wide, far more than two lines can hold, so the text has to be
    // cut.
    ford.objective = std::string(120, 'o');
    EXPECT_EQ(SortieConfirm::create(f.gfx, ford, {"x"}).lines.size(), 2u) << "two lines at most";
}

// A text as drawn (not its shadow): where it starts.
struct Placed {
    std::string text;
    float x = 0;
    float y = 0;
};
// Text with a shadow is drawn twice. Leaving out the shadow's draw keeps each name from being
// counted double and makes a search return the real position.
std::vector<Placed> placed_texts(const test::RecordingRenderer& renderer) {
    std::vector<Placed> out;
    for (const test::TextDraw& t : renderer.all<test::TextDraw>())
        if (t.color != palette::kShadow) out.push_back({t.text, t.baseline.x, t.baseline.y});
    return out;
}
// The result points into the given list, so the caller must keep that list in a variable while
// using it. It is null when the text was not drawn.
const Placed* find_text(const std::vector<Placed>& texts, std::string_view text) {
    for (const Placed& p : texts)
        if (p.text == text) return &p;
    return nullptr;
}

// Drawing with fake fonts (body characters 10 wide, small ones 25 / 3) over the camp pack.
class CampDrawing : public ::testing::Test {
  protected:
    void draw(const CampScreen& screen) {
        // The renderer keeps adding to its calls, so without this the texts of an earlier case
        // would still be found.
        f.renderer.calls.clear();
        gfx::PictureContext pcx{f.gfx, pictures, &pack};
        screen.draw_camp({pcx, &state, {0, 0}, 0});
    }
    test::RecordingGfx f{{480, 270}, {480, 270}};
    test::FakePictures pictures;
    load::LoadedPack pack = test::camp_battle_pack();
    campaign::CampaignState state = test::camp_battle_campaign(pack);
};

TEST_F(CampDrawing, ColumnsShowWhatFitsAndCountTheRest) {
    // From top 50 in a frame 270 high: seven rows a column, fourteen officers.
    Ids ids;
    // The second place holds an id the pack does not know; the rest repeat three known officers.
    for (int i = 0; i < 20; ++i)
        ids.push_back(i == 1 ? std::string("ghost")
                             : std::vector<std::string>{"hero", "knight", "monk"}[i % 3]);
    gfx::PictureContext pcx{f.gfx, pictures, &pack};
    draw_officer_columns({pcx, &state, {0, 0}, 0}, ids, 50, 320);
    const std::vector<Placed> texts = placed_texts(f.renderer);
    // Two columns of seven show 14 of the 20 ids, which leaves 6 to be counted.
    const Placed* more = find_text(texts, "외 6명");
    ASSERT_NE(more, nullptr);
    // The text has four small characters, so its right edge is x + 4 * 25 / 3. The columns start
    // at 140 and are 320 wide, which puts that edge at 460.
    EXPECT_NEAR(more->x + 4 * 25.0f / 3, 140 + 320, 1) << "right-aligned at the columns' end";
    std::vector<float> name_lefts;
    for (const Placed& p : texts)
        if (p.text == "장군" || p.text == "기사" || p.text == "승려") name_lefts.push_back(p.x);
    // Of the 14 places shown one belongs to the unknown id, so 13 names are drawn. The gap is in
    // the first column, which therefore has 6 names and the second 7.
    ASSERT_EQ(name_lefts.size(), 13u) << "the unknown id keeps its place empty";
    EXPECT_EQ(std::ranges::count(name_lefts, 168.0f), 6);
    EXPECT_EQ(std::ranges::count(name_lefts, 328.0f), 7) << "the second column starts half the width further";
}

// A name too long for the room its class and level leave shows its first word, or is cut, and never runs
// into them. Small characters 25 / 3 wide: "보병 Lv15" starts 28 + 58 + 3 in from the name's left.
TEST_F(CampDrawing, ColumnNamesKeepClearOfTheClassAndLevel) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // The second name has a space, so its first word can stand alone. The third has none and has
    // to be cut with an ellipsis.
    const Case cases[] = {
        {"장군", "장군"}, {"세레나 아르델", "세레나"}, {"바르덴홀름의에이런", "바르덴홀름…"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack.officers.at("hero").name = c.name;
        gfx::PictureContext pcx{f.gfx, pictures, &pack};
        f.renderer.calls.clear();
        draw_officer_columns({pcx, &state, {0, 0}, 0}, Ids{"hero"}, 50, 320);
        const std::vector<Placed> texts = placed_texts(f.renderer);
        const Placed* name = find_text(texts, c.shown);
        const Placed* rank = find_text(texts, "보병 Lv15");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(rank, nullptr);
        // The name's right edge must stay at least 3 short of where the class and level begin.
        EXPECT_LE(name->x + f.gfx.measure_text(c.shown, gfx::FontKind::Main, 1) + 3, rank->x);
    }
}

TEST_F(CampDrawing, BriefingRowsPlayTimeAndTheSortieCount) {
    struct Case {
        const char* name;
        std::int64_t reward;
        const char* reward_text;
    };
    // A reward of 0 hides its label as well as its amount; the other case also checks the
    // thousands separator.
    const Case cases[] = {{"a reward", 12345, "금 12,345"}, {"no reward", 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack.battles.at("ford").reward_gold = c.reward;
        // An empty title makes the heading come from the battle's name.
        CampScreen screen("", {}, "ford");
        // Two officers are stored, yet the count reads 4/4, because the hero and the monk join
        // this battle's sortie in any case.
        state.deployed = {"knight", "sage"};
        // One hour, two minutes and five seconds: 3600 + 120 + 5.
        state.play_seconds = 3725;
        draw(screen);
        const std::vector<Placed> texts = placed_texts(f.renderer);
        for (const char* text :
             {"여울 전투 준비", "다음 전투", "여울 전투", "북쪽 여울", "승리 조건", "적장 무찌르기",
              "패배 조건", "장군 퇴각 · 20턴 경과", "플레이 1:02:05", "출진 부대 4/4"}) {
            SCOPED_TRACE(text);
            EXPECT_NE(find_text(texts, text), nullptr);
        }
        EXPECT_EQ(find_text(texts, "승리 보상") != nullptr, c.reward_text != nullptr);
        if (c.reward_text != nullptr) {
            EXPECT_NE(find_text(texts, c.reward_text), nullptr);
        }
    }
}

// The battle's place stands beside its big name while both fit, else up on the "다음 전투" row; a name
// too long for the panel ends in an ellipsis.
TEST_F(CampDrawing, TheBattlesPlaceKeepsClearOfItsName) {
    struct Case {
        const char* what;
        std::string name;
        std::string location;
        float location_y;
        std::string shown;
    };
    // In the last case the place is a single character and still moves up, because the long name
    // leaves no room beside it. Cutting the name does not bring the place back down.
    const std::vector<Case> cases = {
        {"both fit", "여울 전투", "북쪽 여울", 61, "여울 전투"},
        {"the place moves up", "케르바 관문 방어전", "케르바 산맥, 케르바 관문", 36, "케르바 관문 방어전"},
        {"the name is cut", std::string(20, 'n'), "곳", 36, std::string(15, 'n') + "…"},
    };
    const float right = 480 - 20;  // the panel's content ends 20 in from the canvas's edge
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pack.battles.at("ford").name = c.name;
        pack.battles.at("ford").location = c.location;
        CampScreen screen("", {}, "ford");
        draw(screen);
        const std::vector<Placed> texts = placed_texts(f.renderer);
        const Placed* place = find_text(texts, c.location);
        ASSERT_NE(place, nullptr);
        // The table gives the top of the text line, while the renderer records the baseline, so
        // the font's offset is added.
        EXPECT_FLOAT_EQ(place->y, c.location_y + f.gfx.baseline(gfx::FontKind::Small));
        EXPECT_NEAR(place->x + f.gfx.measure_text(c.location, gfx::FontKind::Small, 1), right, 0.5)
            << "right-aligned on whole pixels";
        EXPECT_NE(find_text(texts, c.shown), nullptr);
    }
}

TEST_F(CampDrawing, WithoutAPackOrACampaignOnlyTheBackdrop) {
    CampScreen screen("진지", {}, std::nullopt);
    gfx::PictureContext pcx{f.gfx, pictures, nullptr};
    screen.draw_camp({pcx, &state, {0, 0}, 0});
    // The single call is the backdrop. The next half checks the same with a pack but no campaign,
    // after clearing this call.
    EXPECT_EQ(f.renderer.calls.size(), 1u);
    f.renderer.calls.clear();
    gfx::PictureContext with_pack{f.gfx, pictures, &pack};
    screen.draw_camp({with_pack, nullptr, {0, 0}, 0});
    EXPECT_EQ(f.renderer.calls.size(), 1u);
}

TEST_F(CampDrawing, ThirteenOfficersInRowsOfSixTheLastCentred) {
    CampScreen screen("", {}, "ford");
    Ids officers;
    // Makes the ids "a" to "m". They are not in the pack, so each is drawn as its own name and can
    // be searched for by its letter.
    for (char c = 'a'; c < 'a' + 13; ++c)
        officers.emplace_back(1, c);
    const SortieConfirm d = SortieConfirm::create(f.gfx, pack.battles.at("ford"), officers);
    // The dialog is placed in the screen directly, so no input or campaign rule limits the
    // thirteen officers.
    screen.modal.value = CampModal::Sortie{d};
    draw(screen);
    const std::vector<Placed> texts = placed_texts(f.renderer);
    const float half = 25.0f / 6;  // half a small character
    // The six cells are 46 apart, from 35 to 265 in the dialog. The thirteenth officer is alone in
    // the third row and sits in the middle, at 150. Rows are 40 apart, the same step by which the
    // dialog grows.
    for (const auto& [id, centre, row] : std::vector<std::tuple<const char*, float, int>>{
             {"a", d.x + 35, 0}, {"f", d.x + 265, 0}, {"g", d.x + 35, 1}, {"m", d.x + 150, 2}}) {
        SCOPED_TRACE(id);
        const Placed* name = find_text(texts, id);
        ASSERT_NE(name, nullptr);
        // The draw records the text's left edge, so half a character is added to get its centre.
        EXPECT_NEAR(name->x + half, centre, 1);
        EXPECT_FLOAT_EQ(name->y - find_text(texts, "a")->y, 40.0f * static_cast<float>(row));
    }
    // The limit of 4 is shown as it is; the count is not cut down to it.
    EXPECT_NE(find_text(texts, "출진 13/4명"), nullptr);
}

// The hub as the flow shows it, driven by keys.
class CampHub : public ::testing::Test {
  protected:
    // The hub reads the pack and the campaign from the app, so both are set before any test opens
    // it.
    CampHub() {
        t.load_cues();
        t.app().game() = pack;
        t.app().campaign() = test::camp_battle_campaign(*pack);
    }
    void open(std::string title, std::optional<std::string> battle) {
        auto made = std::make_unique<CampScreen>(std::move(title), Ids{}, std::move(battle));
        // The pointer is taken before ownership moves to the app. It stays good while that hub is
        // on the screen stack, and each later open replaces it.
        hub = made.get();
        t.start(std::move(made));
        t.steps(3, 0.1f);
        // Checks that the opening has finished, so the keys that follow meet a settled hub. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(t.app().idle());
    }
    // Runs exactly one frame after the key, so cues() read next tells what that key alone caused.
    void press(Key key) {
        t.tap(key);
        t.step();
    }
    void go_to(CampEntry entry) {
        // The limit is above the twelve entries of the longest menu, so an entry that is not
        // listed ends in the assertion below and not in an endless loop.
        for (int i = 0; i < 13 && hub->entries[hub->menu.cursor] != static_cast<std::uint8_t>(entry); ++i)
            press(Key::Down);
        ASSERT_EQ(hub->entries[hub->menu.cursor], static_cast<std::uint8_t>(entry));
    }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }
    std::vector<std::string> cues() { return t.app().audio().cues_this_frame(); }
    // Asks for exactly one event, so an action raised twice fails as well.
    bool next_stage_raised() const {
        return t.flow_events.size() == 1 &&
               std::holds_alternative<FlowEvent::NextStage>(t.flow_events[0].value);
    }

    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
    test::TestApp t;
    CampScreen* hub = nullptr;
};

TEST_F(CampHub, WithoutABattleTheQuestionLeadsOnAndTheSortieStays) {
    campaign().deployed = {"sage"};
    open("진지", std::nullopt);
    EXPECT_EQ(hub->menu.items.size(), 11u);
    press(Key::Z);
    // Points into the modal itself, so it must not be used after the dialog closes. It is read
    // before the next key for that reason.
    const auto* confirm = std::get_if<CampModal::Confirm>(&hub->modal.value);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->dialog.lines, Ids{"준비를 마치고 다음으로 진행할까요?"});
    press(Key::Right);  // "아니오"
    press(Key::Z);
    EXPECT_TRUE(std::holds_alternative<CampModal::None>(hub->modal.value));
    EXPECT_TRUE(t.flow_events.empty());
    // The question opens again with "예" selected, since the second press confirms without an arrow
    // key.
    press(Key::Z);
    press(Key::Z);
    t.steps(3, 0.1f);
    EXPECT_TRUE(next_stage_raised());
    // Without a battle there is no sortie to work out, so the stored one passes through untouched.
    EXPECT_EQ(campaign().deployed, Ids{"sage"});
}

TEST_F(CampHub, AFreshEntryRefreshesTheSortieWhichTheConfirmStores) {
    open("", "ford");
    EXPECT_EQ(t.app().audio().requested(), "camp");
    // The fresh entry has already replaced the stored sortie, with the monk and the hero in front
    // and four officers in all.
    EXPECT_EQ(campaign().deployed, (Ids{"monk", "hero", "knight", "scout"}));
    campaign().deployed = {"sage", "knight"};  // as the sortie screen would leave it
    press(Key::Z);
    auto* sortie = std::get_if<CampModal::Sortie>(&hub->modal.value);
    ASSERT_NE(sortie, nullptr);
    // The dialog adds the monk and the hero to the two stored officers and lists the knight before
    // the sage, although they were stored the other way round.
    EXPECT_EQ(sortie->dialog.officers, (Ids{"monk", "hero", "knight", "sage"}));
    press(Key::X);  // cancel closes it
    EXPECT_TRUE(std::holds_alternative<CampModal::None>(hub->modal.value));
    EXPECT_EQ(cues(), Ids{"sfx/cancel"});
    campaign().deployed = {"sage"};
    press(Key::Z);
    press(Key::Z);
    t.steps(3, 0.1f);
    EXPECT_TRUE(next_stage_raised());
    // Confirming stores the completed list, not the single officer set above. It is not filled up
    // to four: only the two who must go are added.
    EXPECT_EQ(campaign().deployed, (Ids{"monk", "hero", "sage"}));
}

TEST_F(CampHub, AnEmptySortieIsRefused) {
    struct Case {
        const char* name;
        const char* battle;
        Ids roster;
    };
    // The sortie can be empty because the roster is, or because the pack has no such battle even
    // though an officer is ready.
    const Case cases[] = {{"no one to send", "ford", {}}, {"a battle the pack lacks", "nowhere", {"hero"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The roster is set before the hub opens, as opening is what works out the sortie.
        campaign().roster.clear();
        for (const std::string& id : c.roster)
            campaign().roster.push_back(campaign::OfficerState::from_def(pack->officers.at(id)));
        open("", c.battle);
        press(Key::Z);
        // Both cues fall in the same frame: the entry is accepted first, and the empty sortie is
        // then refused with a toast and no dialog.
        EXPECT_EQ(cues(), (Ids{"sfx/confirm", "sfx/error"}));
        ASSERT_FALSE(t.toasts().empty());
        EXPECT_EQ(t.toasts().back(), "출진할 무장이 없습니다. 부대를 편성하세요.");
        EXPECT_TRUE(std::holds_alternative<CampModal::None>(hub->modal.value));
        EXPECT_TRUE(t.flow_events.empty());
    }
}

TEST_F(CampHub, TitleAsksFirst) {
    open("진지", "ford");
    press(Key::Up);  // wraps to the last entry
    // With a battle there are twelve entries, so going up from 0 lands on 11, the title entry.
    EXPECT_EQ(hub->menu.cursor, 11u);
    press(Key::Z);
    const auto* confirm = std::get_if<CampModal::Confirm>(&hub->modal.value);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->dialog.lines,
              (Ids{"타이틀 화면으로 돌아갈까요?", "기록하지 않은 진행은 사라집니다."}));
    press(Key::Z);
    t.steps(3, 0.1f);
    ASSERT_EQ(t.flow_events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FlowEvent::ToTitle>(t.flow_events[0].value));
}

TEST_F(CampHub, CancelDoesNothingAndTheMenuWraps) {
    open("진지", "ford");
    press(Key::Down);
    press(Key::X);
    EXPECT_TRUE(cues().empty());
    EXPECT_EQ(hub->menu.cursor, 1u);
    EXPECT_TRUE(std::holds_alternative<CampModal::None>(hub->modal.value));
    // One step was taken already, so eleven more make twelve, a full round back to the first
    // entry.
    for (int i = 0; i < 11; ++i)
        press(Key::Down);
    EXPECT_EQ(hub->menu.cursor, 0u);
    EXPECT_EQ(t.top_name(), "camp");
    EXPECT_TRUE(t.flow_events.empty());
}

TEST_F(CampHub, TheCursorSurvivesASubScreenAndAResumeLeavesTheSortie) {
    open("진지", "ford");
    go_to(CampEntry::SettingsEntry);
    press(Key::Z);
    t.steps(3, 0.1f);
    ASSERT_EQ(t.top_name(), "settings");
    // Changed while the settings cover the hub, the way a screen on top of it could. Refreshing on
    // return would add the monk and the hero.
    campaign().deployed = {"sage"};
    press(Key::Escape);
    t.steps(3, 0.1f);
    ASSERT_EQ(t.top_name(), "camp");
    EXPECT_EQ(hub->menu.cursor, 10u);
    EXPECT_EQ(campaign().deployed, Ids{"sage"}) << "only a fresh entry refreshes the sortie";
}

TEST_F(CampHub, EntriesOpenTheirScreens) {
    struct Case {
        CampEntry entry;
        const char* screen;
    };
    const Case cases[] = {
        {CampEntry::Deploy, "camp-deploy"},     {CampEntry::Equip, "camp-equip"},
        {CampEntry::Shop, "camp-shop"},         {CampEntry::Tools, "camp-tools"},
        {CampEntry::Officers, "camp-officers"}, {CampEntry::Save, "saveload"},
        {CampEntry::Load, "saveload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        open("진지", "ford");
        go_to(c.entry);
        press(Key::Z);
        t.steps(4, 0.1f);
        EXPECT_EQ(t.top_name(), c.screen);
        if (c.entry == CampEntry::Save || c.entry == CampEntry::Load) {
            const auto* slots = dynamic_cast<const SaveLoadScreen*>(t.app().top());
            // Save and load share one screen, so its name alone does not tell which entry opened
            // it; the mode does.
            ASSERT_NE(slots, nullptr);
            EXPECT_EQ(slots->save_mode(), c.entry == CampEntry::Save);
            if (c.entry == CampEntry::Save) {
                // The screen holds a snapshot taken when it opened. Once the play time is
                // levelled, everything else in it must equal the live campaign.
                campaign::CampaignState held = slots->held()->campaign;
                held.play_seconds = campaign().play_seconds;  // the clock ran on after the capture
                EXPECT_EQ(held, campaign());
            }
        }
    }
}

TEST_F(CampHub, QuickSaveAndLoadAreRequests) {
    ui::AudioCues audio(t.app().audio(), t.app().assets());
    const CampContext ctx = camp_context(t.app().context(), audio);
    // This hub is driven without the app, so the request that update_camp returns can be looked at
    // before anything acts on it.
    CampScreen screen("진지", {}, "ford");
    screen.enter_camp(ctx, false);
    for (const CampEntry entry : {CampEntry::QuickSave, CampEntry::QuickLoad}) {
        // A CampEntry number works as a menu position only because this hub has a battle, which
        // keeps all twelve entries in place.
        screen.menu.select(static_cast<std::uint64_t>(entry));
        // Clears what the previous round left, so that confirm is the only input. The context
        // refers to the app's input, so it need not be built again.
        t.app().input() = {};
        t.app().input().confirm = true;
        const ScreenRequest request = screen.update_camp(ctx);
        // The numbers are positions in the request's list of alternatives; a change to their order
        // has to be made here too.
        EXPECT_EQ(request.value.index(), entry == CampEntry::QuickSave ? 6u : 7u);
    }
    // Without a pack a confirmed entry does nothing.
    const CampContext no_pack{nullptr, ctx.campaign, ctx.gfx, ctx.cues, ctx.toasts, ctx.input};
    // The first entry would open a dialog or show a toast if there were a pack, so both the
    // request and the modal are checked.
    screen.menu.select(0);
    t.app().input().confirm = true;
    EXPECT_TRUE(std::holds_alternative<ScreenRequest::None>(screen.update_camp(no_pack).value));
    EXPECT_TRUE(std::holds_alternative<CampModal::None>(screen.modal.value));
}

TEST_F(CampHub, ANewGameThatStartsInACampShowsIt) {
    pack->campaign.start = "c1";
    // The campaign consists of this one camp, so a new game has nowhere else to begin.
    pack->campaign.node = {variant::Node{variant::Node::Camp{"c1", "전진 기지", {}, "ford", "c1"}}};
    // The hook and the handler for flow events have to be in place before the new game is
    // requested, because they produce the hub. It is not made by open, so the hub pointer stays
    // null here.
    t.hooks.camp = camp_screen;
    t.on_flow = [](App& app, const FlowEvent& event) { return next_screen_for_flow(app, event); };
    t.start(t.screen("title"));
    t.steps(3, 0.1f);
    t.app().handle_request(flow_request({FlowEvent::NewGame{}}));
    t.steps(6, 0.1f);
    EXPECT_EQ(t.top_name(), "camp");
    EXPECT_TRUE(t.app().top()->in_game_frame());
}

TEST_F(CampHub, Frames) {
    // A fixed start and steps of fixed length keep the play time in the picture the same on each
    // run.
    campaign().play_seconds = 3725;
    open("", "ford");
    // Moves off the first entry, so the first picture shows another one selected. The cursor goes
    // back up before the sortie dialog is opened.
    press(Key::Down);
    t.steps(2, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_hub_battle"));
    press(Key::Up);
    press(Key::Z);
    t.steps(2, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_hub_sortie"));

    open("겨울 진지", std::nullopt);
    t.steps(2, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_hub_no_battle"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
