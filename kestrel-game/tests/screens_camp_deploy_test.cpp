#include "kestrel/game/screens/camp/deploy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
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

// The order of the members matters: ford refers into pack and state is built from pack, so pack
// must come first. Tests that need another battle change a copy of ford.
class SortieRules : public ::testing::Test {
  protected:
    load::LoadedPack pack = test::camp_battle_pack();
    const pack::BattleDef& ford = pack.battles.at("ford");
    campaign::CampaignState state = test::camp_battle_campaign(pack);
};

// Hero is the lord of ford but is also put on the copy's forbidden list, and being barred wins.
// "nobody" is Free because the status does not tell whether the officer is in the army;
// toggle_sortie refuses that case itself.
TEST_F(SortieRules, StatusIsBarredThenLordThenRequired) {
    pack::BattleDef battle = ford;
    battle.deploy.forbidden.push_back("hero");
    battle.deploy.required.push_back("knight");
    struct Case {
        const char* officer;
        SortieStatus status;
    };
    const Case cases[] = {
        {"hero", SortieStatus::Forbidden}, {"lady", SortieStatus::Forbidden},
        {"monk", SortieStatus::Required},  {"knight", SortieStatus::Required},
        {"scout", SortieStatus::Free},     {"nobody", SortieStatus::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.officer);
        EXPECT_EQ(sortie_status(battle, pack, c.officer), c.status);
    }
    // The unchanged battle gives Lord for the same officer, so the Forbidden above comes from the
    // edited list.
    EXPECT_EQ(sortie_status(ford, pack, "hero"), SortieStatus::Lord);
}

// An empty deployed list counts as a first visit. Required monk and lord hero come first, then the
// roster fills the rest in its own order, passing over barred lady and absent archer. The limit of
// 4 is reached at scout, so sage stays out.
TEST_F(SortieRules, AFirstVisitFillsRequiredLordThenTheRosterUpToTheLimit) {
    EXPECT_EQ(sortie_limit(ford), 4u);
    EXPECT_EQ(refresh_sortie(pack, ford, state), (Ids{"monk", "hero", "knight", "scout"}));
    // With a stored choice nothing is filled up: sage is kept, lady (barred) and archer (away) are
    // dropped, and the result has 3 officers although 4 may go.
    state.deployed = {"sage", "lady", "archer"};
    EXPECT_EQ(refresh_sortie(pack, ford, state), (Ids{"monk", "hero", "sage"})) << "chosen ones kept";
    pack::BattleDef few = ford;
    // The limit follows the number of deploy slots. With 2 slots, monk and hero use them up and
    // nobody is taken from the roster.
    few.deploy.slots.resize(2);
    state.deployed.clear();
    EXPECT_EQ(sortie_limit(few), 2u);
    EXPECT_EQ(refresh_sortie(pack, few, state), (Ids{"monk", "hero"}));
}

// In these refusals the first number tells the reasons apart: 0 not in the army, 1 away, 2 must
// stay, 3 barred, 4 full. The flag is true for a required officer and false for the lord, and the
// last number carries the limit when the sortie is full.
TEST_F(SortieRules, TogglingThroughTheRules) {
    const Ids full{"monk", "hero", "knight", "scout"};
    struct Case {
        const char* name;
        Ids sortie;
        const char* officer;
        std::expected<Ids, DeployRefusal> result;
    };
    // Results are put in order rather than appended to: knight, ticked after scout, still lands
    // before scout. In the last case the sortie lacks monk and hero, so ticking sage also adds
    // both of them at the front.
    const Case cases[] = {
        {"untick a free officer", full, "knight", Ids{"monk", "hero", "scout"}},
        {"a tick lands in roster order", {"monk", "hero", "scout"}, "knight", full},
        {"the lord stays", full, "hero", std::unexpected(DeployRefusal{2, false, 0})},
        {"a required officer stays", full, "monk", std::unexpected(DeployRefusal{2, true, 0})},
        {"barred", {"monk", "hero"}, "lady", std::unexpected(DeployRefusal{3, false, 0})},
        {"away", {"monk", "hero"}, "archer", std::unexpected(DeployRefusal{1, false, 0})},
        {"not in the army", {"monk", "hero"}, "nobody", std::unexpected(DeployRefusal{0, false, 0})},
        {"full", full, "sage", std::unexpected(DeployRefusal{4, false, 4})},
        {"the lord and the required come first", {"scout"}, "sage", Ids{"monk", "hero", "scout", "sage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toggle_sortie(pack, ford, state, c.sortie, c.officer), c.result);
    }
}

TEST_F(SortieRules, RowsDisableOnlyTheBarred) {
    const std::vector<MenuRow> rows = deploy_menu_items(pack, ford, state.roster);
    ASSERT_EQ(rows.size(), 7u);
    std::vector<std::string> shown;
    for (const MenuRow& row : rows)
        shown.push_back((row.enabled ? "+" : "-") + row.label + " " + row.value.value_or(""));
    // Rows follow the roster, not the sortie. Archer is away but keeps an enabled row, so that
    // choosing it can answer with the reason; the barred lady is the one disabled row.
    EXPECT_EQ(shown, (Ids{"+장군 Lv15", "+기사 Lv5", "+승려 Lv30", "-부인 Lv3", "+척후 Lv2", "+궁수 Lv4",
                          "+현자 Lv8"}));
}

// The count at the top of the list, drawn with fake fonts.
TEST_F(SortieRules, TheCountTurnsCreamExactlyWhenFull) {
    struct Case {
        Ids sortie;
        const char* text;
        Color color;
    };
    const Case cases[] = {
        {{"monk", "hero", "knight"}, "출진 3/4", palette::kWhite},
        {{"monk", "hero", "knight", "scout"}, "출진 4/4", palette::kCream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, &pack};
        CampDeployScreen deploy("ford");
        // Entering fills sortie_ids by the first-visit rule, so the case's own list has to be set
        // afterwards or it would be overwritten.
        deploy.enter_camp({&pack, &state, {480, 270}}, false);
        deploy.sortie_ids = c.sortie;
        deploy.draw_camp({pcx, &state, {0, 0}, 0});
        bool found = false;
        // All draws of the text are checked for colour, and found keeps the test from passing when
        // the text was not drawn at all.
        for (const test::TextDraw& t : f.renderer.all<test::TextDraw>()) {
            if (t.text != c.text) continue;
            found = true;
            EXPECT_EQ(t.color, c.color);
        }
        EXPECT_TRUE(found);
    }
}

// The class and tag columns keep their places after short names and move along after a long one, but the
// tag keeps clear of the level at the row's end, and the name gives up what they need: a name, its class,
// its tag and the level never run into each other. Fake fonts: body characters 10 wide, small ones 25 / 3;
// the barred lady's "출진 불가" is the widest tag, "Lv30" the widest level.
TEST_F(SortieRules, TheColumnsMakeWayForALongName) {
    // With the short name the class starts at 106 and ends by 136, well before the tag at 162.
    // With a long name the class moves to 130 and ends by 160, which pushes the tag to 168. The
    // cut name "바르덴홀름…" has 6 characters, so it runs from 54 to 114 and stays clear of the class
    // at 130.
    struct Case {
        const char* name;
        const char* shown;
        float class_x;  // from the rows' left edge
        float tag_x;
    };
    // The labels start 54 in; "근위병" is the widest class, 30.
    const Case cases[] = {{"장군", "장군", 106, 162},
                          {"세레나 아르델", "세레나", 130, 168},
                          {"바르덴홀름의에이런", "바르덴홀름…", 130, 168}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack.officers.at("hero").name = c.name;
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, &pack};
        CampDeployScreen deploy("ford");
        deploy.enter_camp({&pack, &state, {480, 270}}, false);
        deploy.draw_camp({pcx, &state, {0, 0}, 0});
        // Positions are taken from the rows' left edge, so the expected columns hold wherever the
        // panel lies on the canvas.
        const float a = deploy.menu.row_left();
        std::vector<float> class_xs;
        std::optional<float> lord_tag_x;
        std::optional<float> name_end;
        std::optional<float> value_x;
        for (const test::TextDraw& t : f.renderer.all<test::TextDraw>()) {
            // Shadows repeat a text in another colour; skipping them leaves the position of the
            // text itself.
            if (t.color == palette::kShadow) continue;
            if (t.text == "보병" || t.text == "기병" || t.text == "근위병")
                class_xs.push_back(t.baseline.x - a);
            if (t.text == "군주") lord_tag_x = t.baseline.x - a;
            if (t.text == c.shown && t.baseline.x < 270)  // in the list, not the details beside it
                name_end = t.baseline.x - a + f.gfx.measure_text(c.shown, gfx::FontKind::Main, 1);
            if (t.text == "Lv15") value_x = t.baseline.x - a;
        }
        ASSERT_FALSE(class_xs.empty());
        // Hero alone was renamed, yet the class must stand at the same place in all rows: the
        // longest need sets the column for the whole list.
        for (const float x : class_xs)
            EXPECT_FLOAT_EQ(x, c.class_x);
        // This must come before the dereferences below, as reading an empty optional is undefined.
        ASSERT_TRUE(lord_tag_x && name_end && value_x);
        EXPECT_FLOAT_EQ(*lord_tag_x, c.tag_x);
        EXPECT_LE(*name_end + kColumnGap, c.class_x);
        EXPECT_LE(c.tag_x + 5 * 25.0f / 3 + kColumnGap, *value_x + 4)
            << "the widest tag, a gap, the widest level";
    }
}

// The screen over a stand-in hub, driven by keys and clicks.
class DeployScreen : public ::testing::Test {
  protected:
    DeployScreen() {
        t.load_cues();
        t.app().game() = pack;
        t.app().campaign() = test::camp_battle_campaign(*pack);
    }
    // The hub's queued answer pushes the screen while the steps run, so the lambda holds its own
    // copy of battle. Pass stays = false for a screen that leaves by itself; then the checks are
    // skipped and deploy is not set.
    void open(std::string battle = "ford", bool stays = true) {
        auto hub = t.screen("hub");
        hub->answers.push_back(
            [this, battle] { return push_request(std::make_unique<CampDeployScreen>(battle)); });
        t.start(std::move(hub));
        t.steps(10, 0.1f);
        if (!stays) return;
        ASSERT_EQ(t.top_name(), "camp-deploy");
        ASSERT_TRUE(t.app().idle());
        deploy = dynamic_cast<const CampDeployScreen*>(t.app().top());
    }
    void press(Key key) {
        t.tap(key);
        t.step();
    }
    // A click on the officer's row; the cues of that frame.
    std::vector<std::string> toggle(std::string_view officer) {
        // The row number is the officer's place in roster_ids. The officer must be in the roster,
        // since a failed search would give a row past the last one.
        const auto row = std::ranges::find(deploy->roster_ids, officer) - deploy->roster_ids.begin();
        t.click({deploy->menu.x + 20, deploy->menu.row_top(static_cast<std::uint64_t>(row)) + 8});
        t.step();
        return t.app().audio().cues_this_frame();
    }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }

    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
    test::TestApp t;
    // Points at a screen owned by the app's stack, so it may be read while that screen is open. It
    // is const because tests change the screen through input.
    const CampDeployScreen* deploy = nullptr;
};

TEST_F(DeployScreen, RefusalsAreToastsAndTicksLandInRosterOrder) {
    open();
    EXPECT_EQ(deploy->sortie_ids, (Ids{"monk", "hero", "knight", "scout"}));
    EXPECT_TRUE(campaign().deployed.empty()) << "nothing stored while the screen is open";
    struct Step {
        const char* officer;
        Ids sortie;
        const char* toast;
    };
    // The steps build on each other. Sage is refused while 4 are ticked, accepted once knight is
    // out, and when scout leaves and knight returns, knight lands before sage.
    const Step steps[] = {
        {"hero", {"monk", "hero", "knight", "scout"}, "군주인 장군은 반드시 출진합니다."},
        {"monk", {"monk", "hero", "knight", "scout"}, "승려는 이번 전투에 반드시 출진합니다."},
        {"sage", {"monk", "hero", "knight", "scout"}, "최대 4명까지 출진할 수 있습니다."},
        {"archer", {"monk", "hero", "knight", "scout"}, "궁수는 지금 부재 중입니다."},
        {"knight", {"monk", "hero", "scout"}, nullptr},
        {"sage", {"monk", "hero", "scout", "sage"}, nullptr},
        {"scout", {"monk", "hero", "sage"}, nullptr},
        {"knight", {"monk", "hero", "knight", "sage"}, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.officer);
        const std::size_t toasts_before = t.toasts().size();
        const std::vector<std::string> cues = toggle(s.officer);
        EXPECT_EQ(deploy->sortie_ids, s.sortie);
        if (s.toast != nullptr) {
            // The row is enabled, so the list first confirms it, and then the rule refuses and
            // adds the error cue.
            EXPECT_EQ(cues, (Ids{"sfx/confirm", "sfx/error"}));
            ASSERT_FALSE(t.toasts().empty());
            EXPECT_EQ(t.toasts().back(), s.toast);
        } else {
            EXPECT_EQ(cues, Ids{"sfx/confirm"});
            // Not an equality, because a toast of an earlier step may have gone by now; an
            // accepted tick must just not add one.
            EXPECT_LE(t.toasts().size(), toasts_before);
        }
    }
}

TEST_F(DeployScreen, ABarredRowRefusesInTheListAndChangesNothing) {
    open();
    const Ids before = deploy->sortie_ids;
    // Row 3 is the barred lady, fourth in the roster.
    EXPECT_FALSE(deploy->menu.items[3].enabled);
    // The keys skip the disabled row, so a click confirms it.
    t.click({deploy->menu.x + 20, deploy->menu.row_top(3) + 8});
    t.step();
    // The error cue comes without a confirm and without a toast, unlike the refusals of enabled
    // rows: the list itself turns the click down.
    EXPECT_EQ(t.app().audio().cues_this_frame(), Ids{"sfx/error"});
    EXPECT_EQ(deploy->sortie_ids, before);
    EXPECT_TRUE(t.toasts().empty());
}

TEST_F(DeployScreen, CancelAndTheBackButtonStoreTheSortieAndGoBack) {
    const std::function<void()> leaves[] = {
        [this] { t.tap(Key::X); },
        [this] {
            t.click({480 - 40, 270 - 10});
        },
    };
    for (const auto& leave : leaves) {
        // The first pass stores a sortie without knight. Left in place, it would be loaded by the
        // second opening, and the toggle would then add knight instead of removing him.
        campaign().deployed.clear();
        open();
        toggle("knight");
        leave();
        t.step();
        EXPECT_EQ(t.app().audio().cues_this_frame(), Ids{"sfx/cancel"});
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), "hub");
        EXPECT_EQ(campaign().deployed, (Ids{"monk", "hero", "scout"}));
    }
}

TEST_F(DeployScreen, AResumeRebuildsTheRowsButKeepsTheEditedSortie) {
    open();
    toggle("knight");
    const std::uint64_t cursor = deploy->menu.cursor;
    campaign().roster.pop_back();  // sage leaves while a screen above is open
    // Entering with true stands for coming back from a screen above. The rows are rebuilt from the
    // shorter roster, 7 to 6, while knight stays unticked, so the sortie is not filled anew.
    t.app().enter_screen(*t.app().stack().back(), true);
    EXPECT_EQ(deploy->sortie_ids, (Ids{"monk", "hero", "scout"}));
    EXPECT_EQ(deploy->roster_ids.size(), 6u);
    EXPECT_EQ(deploy->menu.cursor, cursor);
    EXPECT_TRUE(campaign().deployed.empty());
}

TEST_F(DeployScreen, WithoutItsBattleTheScreenGoesBackUnstored) {
    open("nowhere", false);
    t.steps(4, 0.1f);
    EXPECT_EQ(t.top_name(), "hub");
    // The hub's journal shows that it was entered again as a resume, so the deploy screen was
    // opened and left rather than never pushed.
    EXPECT_NE(std::ranges::find(*t.journal(), "hub.enter(true)"), t.journal()->end());
    EXPECT_TRUE(campaign().deployed.empty());
}

// Inside the pack's game frame the button lies in the frame's corner, not the canvas's.
TEST_F(DeployScreen, TheBackButtonLiesInTheGameFrame) {
    pack::CampFrame frame;
    frame.image = "ui/camp_frame";
    frame.view = {40, 40, 400, 200};
    // The frame must be in the pack before the screen opens. It spans x 40 to 440 and y 40 to 240,
    // so the button sits at (400, 230), and the canvas's corner point (440, 260) falls below it.
    pack->manifest.presentation.camp_frame = frame;
    open();
    t.click({480 - 40, 270 - 10});  // the canvas's corner, outside the frame
    t.steps(3, 0.1f);
    EXPECT_EQ(t.top_name(), "camp-deploy");
    t.click({40 + 400 - 40, 40 + 200 - 10});
    t.steps(6, 0.1f);
    EXPECT_EQ(t.top_name(), "hub");
    // Leaving without an edit still stores the sortie that the first visit filled in.
    EXPECT_EQ(campaign().deployed, (Ids{"monk", "hero", "knight", "scout"}));
}

TEST_F(DeployScreen, Frame) {
    open();
    press(Key::Down);
    // The picture holds the list cursor on the second row and the pointer over the back button at
    // once.
    t.move_to({480 - 40, 270 - 10});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_deploy"));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
