#include "kestrel/game/screens/camp/officers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "support/camp_pack.hpp"
#include "support/camp_run.hpp"
#include "support/fake_pictures.hpp"
#include "support/golden.hpp"
#include "support/test_app.hpp"
#include "support/widget_gfx.hpp"

namespace kestrel::game::camp {
namespace {
namespace KESTREL_UNITY_ID {

using platform::Key;
using Texts = std::vector<std::string>;

// The camp pack with strategies for the infantry line: 화공 (6 MP) at 1, 치료 (4 MP) at 10 and one the pack
// lacks at 12; the lord has a courtesy name and a biography.
load::LoadedPack officers_pack() {
    load::LoadedPack p = test::camp_pack();
    for (const auto& [id, name, mp] : {std::tuple{"fire", "화공", 6}, std::tuple{"heal", "치료", 4}}) {
        pack::StrategyDef s;
        s.id = id;
        s.name = name;
        s.mp = mp;
        test::put(p.strategies, std::move(s));
    }
    // Pairs of the level a strategy is learned at and its id. "ghost" has no entry in
    // p.strategies, which exercises the fallback for an id that cannot be looked up.
    p.classes.at("infantry").strategies = {{1, "fire"}, {10, "heal"}, {12, "ghost"}};
    p.rules.exp_per_level = 100;
    pack::OfficerDef& hero = p.officers.at("hero");
    hero.courtesy = "백우";
    hero.bio = "북쪽 고을에서 군사를 일으킨 장군. 백성을 아끼고 약속을 지킨다.";
    return p;
}

TEST(OfficerRows, StrategiesAreThoseOfTheLineAtHisLevelByNameAndCost) {
    const load::LoadedPack pack = officers_pack();
    struct Case {
        const char* name;
        const char* officer;
        std::uint32_t level;
        std::vector<StrategyRow> rows;
    };
    // Level 9 is one short of the second threshold, so only 화공 is listed. Level 15 passes 1, 10
    // and 12, and "ghost", having no definition, becomes a row with its id as the name and 0 as
    // the cost.
    const Case cases[] = {
        {"below the second", "hero", 9, {{"화공", 6}}},
        {"an unknown strategy by its id at no cost", "hero", 15, {{"화공", 6}, {"치료", 4}, {"ghost", 0}}},
        {"a class without strategies", "knight", 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        campaign::OfficerState officer = campaign::OfficerState::from_def(pack.officers.at(c.officer));
        // Only the level is changed after from_def, so the rows differ by level and class alone.
        officer.level = c.level;
        EXPECT_EQ(officer_strategy_rows(pack, officer), c.rows);
    }
    const campaign::CampaignState campaign = test::camp_with(pack, {"knight", "hero"});
    // An officer in the roster whom the pack does not define: his row must fall back to his id
    // rather than fail on the lookup. The campaign is const, so he is added to a copy of its
    // roster.
    campaign::OfficerState stranger;
    stranger.id = "stranger";
    std::vector<campaign::OfficerState> roster = campaign.roster;
    roster.push_back(stranger);
    const std::vector<MenuRow> rows = officer_list_rows(roster, pack);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], MenuRow::plain("기사"));
    EXPECT_EQ(rows[2], MenuRow::plain("stranger"));
}

// The screen over a stand-in hub, driven by keys and clicks in a 480 x 270 frame.
class OfficersScreen : public ::testing::Test {
  public:
    // The hidden command's cues are loaded here by their bare names; the tests expect them back as
    // sfx/phase, sfx/treasure and sfx/levelup.
    OfficersScreen() {
        t.load_cues({"phase", "treasure", "levelup"});
        t.app().game() = pack;
    }
    // Replaces the whole campaign and opens a new screen, so a test may call it once per case and
    // start each time without the edits of the case before. Edits to the pack, however, stay for
    // the rest of the test.
    void open(const Texts& roster, bool free_edit = false) {
        t.app().campaign() = test::camp_with(*pack, roster);
        campaign().free_edit = free_edit;
        screen =
            test::open_over_hub<CampOfficersScreen>(t, [] { return std::make_unique<CampOfficersScreen>(); });
        // A fatal assertion needs a function returning void, which is why the new screen is left
        // in the member instead of being returned.
        ASSERT_NE(screen, nullptr);
    }
    Texts press(std::initializer_list<Key> keys) { return test::press_keys(t, keys); }
    Texts click(Point p) { return test::click_at(t, p); }
    campaign::CampaignState& campaign() { return *t.app().campaign(); }
    // Looked up anew at each call because open() replaces the campaign; do not keep the reference
    // across it. The roster must contain "hero", as the result is dereferenced unchecked.
    campaign::OfficerState& hero() { return *campaign().officer("hero"); }
    // The texts the screen draws now, with fake fonts and no pictures.
    Texts drawn(const CampOfficersScreen& s) {
        // Canvas and output are given the same size, so recorded positions and widths are in
        // canvas units.
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        s.draw_camp({pcx, &campaign(), {0, 0}, 0}, false);
        Texts out;
        // Texts come in drawing order and shadows are not filtered out, so one label can appear
        // twice. Use the result to ask whether a text is present, not how often.
        for (const test::TextDraw& d : f.renderer.all<test::TextDraw>())
            out.push_back(d.text);
        return out;
    }
    // Matches a whole drawn text, not a part of one: "1" is not found inside "1/2".
    static bool has(const Texts& texts, std::string_view text) {
        return std::ranges::find(texts, text) != texts.end();
    }

    // Declared before t, so it is built first and is ready when the constructor body hands it to
    // the app. The app shares this same object, which lets a test edit the pack through the
    // pointer.
    std::shared_ptr<load::LoadedPack> pack = std::make_shared<load::LoadedPack>(officers_pack());
    test::TestApp t;
    // Borrowed: the app owns the screen once it is opened. The tests stop reading it after X or
    // the close box has led back to the hub.
    const CampOfficersScreen* screen = nullptr;
};

// Points on the detail page. All but kRightHalf lie on the left, where a click turns the page back
// unless something takes it first: the lord's portrait while the command is locked, or the corner
// once it is unlocked.
constexpr Point kLeftHalf{60, 200};
constexpr Point kRightHalf{400, 120};
constexpr Point kPortrait{60, 90};
constexpr Point kCorner{5, 6};

TEST_F(OfficersScreen, TheDetailPageGoesRoundTheRosterByKeysAndByClicks) {
    struct Step {
        std::function<Texts(OfficersScreen&)> act;
        std::uint64_t index;
        Texts cues;
    };
    // Both helpers wrap an input as a function of the fixture, so key presses and clicks can stand
    // in one table of steps.
    const auto key = [](Key k) { return [k](OfficersScreen& s) { return s.press({k}); }; };
    const auto at = [](Point p) { return [p](OfficersScreen& s) { return s.click(p); }; };
    const Texts cursor{"sfx/cursor"};
    struct Case {
        const char* name;
        Texts roster;
        std::vector<Step> steps;
    };
    // The steps build on each other from index 0: Left wraps to 2, Right wraps back to 0, and so
    // on. The last click is on the monk's portrait, and since he is not the lord it is a plain
    // left-half click, 2 to 1. With a single officer every turn would end where it began, so
    // nothing moves and no cue sounds.
    const Case cases[] = {
        {"three officers",
         {"hero", "knight", "monk"},
         {{key(Key::Left), 2, cursor},
          {key(Key::Right), 0, cursor},
          {key(Key::Down), 1, cursor},
          {key(Key::Up), 0, cursor},
          {at(kRightHalf), 1, cursor},
          {at(kLeftHalf), 0, cursor},
          {at(kLeftHalf), 2, cursor},
          {at(kPortrait), 1, cursor}}},
        {"one officer stays", {"knight"}, {{key(Key::Left), 0, {}}, {at(kRightHalf), 0, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.roster);
        EXPECT_EQ(press({Key::Z}), Texts{"sfx/confirm"});
        ASSERT_TRUE(screen->detail);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.steps[i].act(*this), c.steps[i].cues);
            EXPECT_EQ(screen->index, c.steps[i].index);
            EXPECT_EQ(screen->list.cursor, c.steps[i].index) << "the list follows the page";
        }
        // The first X closes the page and the second leaves the screen; 0.6 s of frames then pass
        // before the name of the top screen is read.
        EXPECT_EQ(press({Key::X}), Texts{"sfx/cancel"});
        EXPECT_FALSE(screen->detail);
        EXPECT_EQ(press({Key::X}), Texts{"sfx/cancel"});
        t.steps(6, 0.1f);
        EXPECT_EQ(t.top_name(), "hub");
    }
}

TEST_F(OfficersScreen, ZAdjustsAbilitiesOnlyWithFreeEdit) {
    for (const bool free_edit : {true, false}) {
        SCOPED_TRACE(free_edit);
        open({"hero", "knight"}, free_edit);
        // Opens the knight at index 1 of two. Had Right later turned the page instead of
        // adjusting, the index would have wrapped to 0.
        press({Key::Down, Key::Z});
        ASSERT_TRUE(screen->detail);
        EXPECT_EQ(press({Key::Z}), Texts{free_edit ? "sfx/confirm" : "sfx/cancel"});
        EXPECT_EQ(screen->adjust, free_edit);
        EXPECT_EQ(screen->detail, free_edit) << "without free edit Z goes back to the list";
        // Without free edit the page is already closed, so the checks on adjusting do not apply.
        if (!free_edit) continue;
        EXPECT_EQ(screen->stat, 0u);
        EXPECT_EQ(press({Key::Up}), Texts{"sfx/cursor"});
        EXPECT_EQ(screen->stat, 2u) << "up from strength wraps to leadership";
        press({Key::Right});
        EXPECT_EQ(campaign().officer("knight")->lead, 1) << "0 and one step";
        EXPECT_EQ(press({Key::X}), Texts{"sfx/cancel"});
        EXPECT_FALSE(screen->adjust);
        EXPECT_TRUE(screen->detail);
        EXPECT_EQ(screen->index, 1u) << "left and right adjusted, they did not turn the page";
    }
}

TEST_F(OfficersScreen, HoldingRightStepsFasterTheLongerItIsHeldAndStopsAt100) {
    open({"hero"}, true);
    // Starts at the bottom so that the climb to 100 passes through every step size before it is
    // stopped.
    hero().str = 1;
    press({Key::Z, Key::Z});
    ASSERT_TRUE(screen->adjust);

    // Frames of a sixteenth of a second: the held time is exact, so the step size is known for every frame.
    constexpr float kFrame = 1.0f / 16;
    std::int32_t before = hero().str;
    // Collects the sizes actually seen. The loop only checks frames in which the value changed, so
    // without this a size that never occurred would go unnoticed.
    std::set<std::int32_t> sizes;
    // Set when the error cue sounds at 100; without it the test would also pass if holding on at
    // the top were silent.
    bool refused_at_top = false;
    t.hold(Key::Right);
    for (int k = 0; k < 64; ++k) {
        SCOPED_TRACE(k);
        t.step(kFrame);
        const std::int32_t now = hero().str;
        // The cues belong to the current frame only, so they are read after every step.
        const Texts cues = t.app().audio().cues_this_frame();
        // Sixteen frames make one second: steps of 1 during the first second, 5 during the next
        // and 10 from then on. Frames between two repeats change nothing and sound nothing, and so
        // take neither branch below.
        const std::int32_t size = k < 16 ? 1 : (k < 32 ? 5 : 10);
        if (now != before) {
            // The last step may be shortened: from 95 with a size of 10 the value becomes 100, not
            // 105, and still sounds as a step.
            EXPECT_EQ(now, std::min(before + size, 100));
            EXPECT_EQ(cues, Texts{"sfx/cursor"}) << "a step past 100 still stores 100";
            sizes.insert(now - before);
        } else if (!cues.empty()) {
            EXPECT_EQ(before, 100);
            EXPECT_EQ(cues, Texts{"sfx/error"});
            refused_at_top = true;
        }
        before = now;
    }
    t.release(Key::Right);
    EXPECT_EQ(hero().str, 100);
    EXPECT_TRUE(refused_at_top);
    for (const std::int32_t size : {1, 5, 10})
        EXPECT_TRUE(sizes.contains(size)) << size;
}

TEST_F(OfficersScreen, ThePointerOnAnAbilityStepsItAndRepeatsWhileHeld) {
    struct Case {
        const char* name;
        std::int32_t start;
        Point at;
        std::uint8_t stat;
        std::int32_t value;
        const char* cue;
    };
    // The row chooses the ability and the half chooses the direction: x 130 and 150 lower it, 250
    // and 280 raise it. At 1 and at 100 the value stays put and the error cue sounds, though the
    // ability under the pointer is still selected.
    const Case cases[] = {
        {"right half of strength", 50, {250, 160}, 0, 51, "sfx/cursor"},
        {"left half of intellect", 50, {150, 175}, 1, 49, "sfx/cursor"},
        {"leadership at its floor", 1, {130, 190}, 2, 1, "sfx/error"},
        {"strength at its top", 100, {280, 156}, 0, 100, "sfx/error"},
    };
    // The screen's ability numbers: 0 is strength, 1 intellect and 2 leadership.
    const auto value = [&](std::uint8_t stat) {
        return stat == 0 ? hero().str : (stat == 1 ? hero().int_ : hero().lead);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({"hero"}, true);
        hero().str = hero().int_ = hero().lead = c.start;
        press({Key::Z});
        // This click lies on the raising half of leadership but must only start the mode. The
        // floor case proves it: had the click raised 1 to 2, the next one would have lowered it
        // with a cursor cue instead of refusing.
        EXPECT_EQ(click({250, 183}), Texts{"sfx/confirm"}) << "a click on an ability starts adjusting it";
        EXPECT_EQ(screen->stat, 2u);
        EXPECT_EQ(click(c.at), Texts{c.cue});
        EXPECT_EQ(screen->stat, c.stat);
        EXPECT_EQ(value(c.stat), c.value);
    }

    // Held on the arrow: one step at once, the next after the first delay, then one every interval, and
    // none once the pointer has left that half.
    hero().str = 10;
    t.press(platform::MouseButton::Left, {250, 160});
    t.step(0.05f);
    EXPECT_EQ(hero().str, 11);
    t.steps(5, 0.05f);
    EXPECT_EQ(hero().str, 11) << "0.25 s: before the first repeat";
    // Brings the hold to 0.5 s in all. 0.05f has no exact binary form, so the check allows for one
    // repeat falling on either side of the last frame.
    t.steps(4, 0.05f);
    const std::int32_t repeated = hero().str;
    EXPECT_GE(repeated, 13);
    EXPECT_LE(repeated, 14);
    // Same row, other half: the held button must neither go on raising the value nor start to
    // lower it.
    t.move_to({150, 160});
    t.steps(10, 0.05f);
    EXPECT_EQ(hero().str, repeated);
    t.release(platform::MouseButton::Left);
    // The release is only noticed when a frame is stepped.
    t.step();
    EXPECT_TRUE(screen->adjust) << "letting go over the abilities leaves adjust mode on";
    EXPECT_EQ(click({400, 60}), Texts{"sfx/cancel"}) << "a click elsewhere ends it";
    EXPECT_FALSE(screen->adjust);
}

TEST_F(OfficersScreen, TheHiddenCommandArmsAsksAndRaisesTheLord) {
    open({"hero", "knight", "monk"});
    App& app = t.app();
    press({Key::Z});
    EXPECT_EQ(click(kCorner), Texts{"sfx/cursor"}) << "before it is unlocked the corner is the left half";
    EXPECT_EQ(screen->index, 2u);
    // Back round from the monk to the lord, whose portrait is the one that counts.
    press({Key::Right});
    ASSERT_EQ(screen->index, 0u);

    // Clicks the portrait until the condition holds and returns how many clicks that took. The
    // condition is tested before each click, so it gives 0 if already met, and the limit of 100
    // ends the loop when the condition is never reached.
    const auto click_until = [&](const std::function<bool()>& done) {
        std::uint32_t clicks = 0;
        while (!done() && clicks < 100) {
            click(kPortrait);
            ++clicks;
        }
        return clicks;
    };
    // The count has to exceed the constant, hence one click more. Arming then sets the count back
    // to 0, so the clicks towards the question are counted afresh.
    EXPECT_EQ(click_until([&] { return app.forbidden().armed; }), kForbiddenArmingClicks + 1);
    EXPECT_TRUE(has(app.audio().cues_this_frame(), "sfx/phase"));
    EXPECT_EQ(app.forbidden().clicks, 0u);
    EXPECT_EQ(click_until([&] { return screen->confirm.has_value(); }), kForbiddenConfirmClicks + 1);
    ASSERT_TRUE(screen->confirm);
    EXPECT_EQ(screen->confirm->lines.front(), "금단의 비법");
    EXPECT_EQ(screen->confirm->no_label, "아니오");
    EXPECT_FALSE(screen->confirm->yes_selected) << "no is the safe answer";

    // Z takes the preselected answer, no. That closes the question and disarms the command but
    // leaves the click count alone.
    press({Key::Z});
    EXPECT_FALSE(screen->confirm);
    EXPECT_FALSE(app.forbidden().armed);
    EXPECT_FALSE(app.forbidden().unlocked);
    EXPECT_EQ(screen->index, 0u) << "the answer took the frame";
    // The question came at kForbiddenConfirmClicks + 1 and arming needs kForbiddenArmingClicks +
    // 1, so the difference between the two constants is what remains to be clicked.
    EXPECT_EQ(click_until([&] { return app.forbidden().armed; }),
              kForbiddenArmingClicks - kForbiddenConfirmClicks)
        << "the count went on from where the question left it";
    click_until([&] { return screen->confirm.has_value(); });
    // Left moves the choice from no to yes, so this Z accepts.
    press({Key::Left});
    EXPECT_EQ(press({Key::Z}), (Texts{"sfx/confirm", "sfx/treasure"}));
    EXPECT_TRUE(app.forbidden().unlocked);
    // The pixel at kCorner, x 5 and y 6: row 6 of 480 pixels plus 5, four bytes each, plus 2 for
    // the blue channel.
    EXPECT_EQ(t.screenshot().rgba[(6 * 480 + 5) * 4 + 2], 255) << "the orb is drawn in the corner";

    const std::uint32_t clicks = app.forbidden().clicks;
    EXPECT_EQ(click(kPortrait), Texts{"sfx/cursor"}) << "unlocked, the portrait is an ordinary click";
    EXPECT_EQ(app.forbidden().clicks, clicks);
    EXPECT_EQ(screen->index, 2u);
    // The page now shows the monk, yet the command raises the lord: its target does not depend on
    // the officer on display.
    EXPECT_EQ(click(kCorner), Texts{"sfx/levelup"});
    EXPECT_EQ(t.toasts().back(), "금단의 비법: 장군 Lv 50 · 무력·지력·통솔 100 · 군자금 +10,000");
    EXPECT_EQ(hero().level, 50u);
    EXPECT_EQ(hero().str, 100);
    EXPECT_EQ(hero().int_, 100);
    EXPECT_EQ(hero().lead, 100);
    EXPECT_EQ(campaign().gold, 20000);
    EXPECT_EQ(screen->index, 2u) << "the corner took the click";
}

TEST_F(OfficersScreen, TheHiddenCountStopsAtItsLargestValue) {
    open({"knight", "hero"});
    t.app().forbidden().armed = true;
    // One below the maximum, so the next click reaches it and the one after would overflow. The
    // count must stay at the top, where it still exceeds the arming threshold and a single click
    // arms the command again.
    t.app().forbidden().clicks = std::numeric_limits<std::uint32_t>::max() - 1;
    // The lord is second in this roster, so Down comes before Z; clicks on the knight's portrait
    // would not count.
    press({Key::Down, Key::Z});
    click(kPortrait);
    ASSERT_TRUE(screen->confirm);
    press({Key::Z});
    EXPECT_FALSE(t.app().forbidden().armed);
    EXPECT_EQ(t.app().forbidden().clicks, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(click(kPortrait), Texts{"sfx/phase"}) << "a count that wrapped to 0 would not arm it";
    EXPECT_TRUE(t.app().forbidden().armed);
}

TEST_F(OfficersScreen, AnEmptyRosterOpensNothing) {
    open({});
    EXPECT_EQ(press({Key::Z}), Texts{});
    EXPECT_FALSE(screen->detail);
    EXPECT_TRUE(has(drawn(*screen), "무장 일람"));
}

TEST_F(OfficersScreen, ADetailPagePastTheRosterShowsTheList) {
    open({"hero", "knight"});
    CampOfficersScreen s;
    // This screen is not on the app's stack, so it has to be entered by hand before it is drawn.
    s.enter_camp({pack.get(), &campaign(), {480, 270}});
    s.detail = true;
    // The last valid index of a roster of two. Setting it to 2 below is one past the end, where
    // the drawing must fall back to the list and leave out the page number too.
    s.index = 1;
    EXPECT_TRUE(has(drawn(s), "무장 정보 — 기사"));
    s.index = 2;
    const Texts texts = drawn(s);
    EXPECT_TRUE(has(texts, "무장 일람"));
    EXPECT_FALSE(has(texts, "2 / 2"));
    EXPECT_FALSE(has(texts, "3 / 2"));
}

TEST_F(OfficersScreen, ANameTooLongForTwiceTheSizeKeepsClearOfTheAbilities) {
    struct Case {
        const char* id;
        const char* name;
        std::uint8_t scale;
    };
    // The hero is the lord: his name must also stop short of the crown beside it.
    for (const Case& c : {Case{"hero", "장군", 2}, Case{"hero", "에이런 바르덴", 1},
                          Case{"knight", "기사", 2}, Case{"knight", "브람 오스트 경", 1}}) {
        SCOPED_TRACE(c.name);
        // Names are taken from the pack, so the change is made before the screen is opened.
        pack->officers.at(c.id).name = c.name;
        open({"hero", "knight"});
        CampOfficersScreen s;
        s.enter_camp({pack.get(), &campaign(), {480, 270}});
        s.detail = true;
        s.index = std::string_view(c.id) == "hero" ? 0 : 1;
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        s.draw_camp({pcx, &campaign(), {0, 0}, 0}, false);
        const auto draws = f.renderer.all<test::TextDraw>();
        const auto name =
            std::ranges::find_if(draws, [&](const test::TextDraw& d) { return d.text == c.name; });
        ASSERT_NE(name, draws.end());
        // The class line beside it is in the body font at its own size.
        const auto body = std::ranges::find_if(
            draws, [](const test::TextDraw& d) { return d.text.find("  Lv") != std::string::npos; });
        ASSERT_NE(body, draws.end());
        // The body text is drawn at scale 1, so its pixel size serves as the unit and the test
        // does not depend on the font's actual size.
        EXPECT_EQ(name->pixel_size, c.scale * body->pixel_size);
        const float right = 16 + f.gfx.measure_text(c.name, gfx::FontKind::Main, c.scale);
        EXPECT_LE(right, std::string_view(c.id) == "hero" ? 96.0f : 122.0f);
    }
}

// The list's class column follows the widest name, the level and the figures move right into the panel's
// spare room to keep clear of the class, and a name that still does not fit is cut. Body characters 10
// wide; the lord's level, 15, is the widest.
TEST_F(OfficersScreen, TheListsColumnsMakeWayForLongNames) {
    struct Case {
        std::string name;
        std::string shown;
        float class_x;
    };
    // A short name leaves the class at 112. Ten characters, 100 wide, push it to 156, so 56 goes
    // to the start and the gap. The furthest position, 174, then leaves 118: twelve characters
    // would need 120, so ten and the ellipsis, 110, are shown.
    const std::vector<Case> cases = {
        {"장군", "장군", 112},
        {std::string(10, 'n'), std::string(10, 'n'), 156},
        {std::string(16, 'n'), std::string(10, 'n') + "…", 174},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack->officers.at("hero").name = c.name;
        open({"hero", "knight"});
        CampOfficersScreen s;
        s.enter_camp({pack.get(), &campaign(), {480, 270}});
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        s.draw_camp({pcx, &campaign(), {0, 0}, 0}, false);
        // Empty until the text is met, so a label that was not drawn fails the assertion after the
        // loop instead of being compared as position 0.
        std::optional<float> name_end;
        std::optional<float> class_x;
        std::optional<float> level_right;
        std::optional<float> last_right;
        for (const test::TextDraw& d : f.renderer.all<test::TextDraw>()) {
            // Shadows repeat the text at an offset and would overwrite the positions being
            // measured.
            if (d.color == palette::kShadow) continue;
            const float right = d.baseline.x + f.gfx.measure_text(d.text, gfx::FontKind::Main, 1);
            if (d.text == c.shown) name_end = right;
            if (d.text == "보병") class_x = d.baseline.x;
            // The column headings are in the small font and must be measured with it. The right
            // edge of "Lv" stands for that of the level column.
            if (d.text == "Lv")
                level_right = d.baseline.x + f.gfx.measure_text(d.text, gfx::FontKind::Small, 1);
            if (d.text == "이동력")
                last_right = d.baseline.x + f.gfx.measure_text(d.text, gfx::FontKind::Small, 1);
        }
        ASSERT_TRUE(name_end && class_x && level_right && last_right);
        EXPECT_FLOAT_EQ(*class_x, c.class_x);
        EXPECT_LE(*name_end + kColumnGap, *class_x);
        // The header's right edge is placed on a whole pixel.
        EXPECT_LE(*class_x + 20 + kColumnGap + 20, *level_right + 0.5f) << "the class, a gap and the level";
        EXPECT_LE(*last_right, 480 - 16) << "the figures stay inside the panel";
    }
}

// The biography keeps inside the panel, whose frame ends 20 above the canvas's bottom: in the body font
// while two lines hold it, else in the small one, three lines at most, the last cut with "…". Body
// characters 10 wide, small ones 25 / 3; the lines are 328 wide.
TEST_F(OfficersScreen, TheBiographyKeepsInsideThePanel) {
    struct Case {
        std::size_t chars;
        std::uint16_t pixel_size;  // of the biography's lines
        bool cut;
    };
    // A body line holds 32 characters (328 / 10), so 60 take two lines. 90 would take three, so
    // the small font is used: 39 to a line, 39 + 39 + 12. At 200 even three small lines, 117
    // characters, are too few and the text is cut.
    const Case cases[] = {{60, 12, false}, {90, 10, false}, {200, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        std::string bio;
        // The character takes several bytes in UTF-8, so it is appended as a string; chars counts
        // characters, not bytes.
        for (std::size_t i = 0; i < c.chars; ++i)
            bio += "가";
        pack->officers.at("hero").bio = bio;
        open({"hero"});
        CampOfficersScreen s;
        s.enter_camp({pack.get(), &campaign(), {480, 270}});
        s.detail = true;
        s.index = 0;
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        s.draw_camp({pcx, &campaign(), {0, 0}, 0}, false);
        std::vector<test::TextDraw> lines;
        // The biography's lines are recognised by their first character, with the shadows left
        // out.
        for (const test::TextDraw& d : f.renderer.all<test::TextDraw>())
            if (d.color != palette::kShadow && d.text.starts_with("가")) lines.push_back(d);
        ASSERT_FALSE(lines.empty());
        for (const test::TextDraw& d : lines) {
            EXPECT_EQ(d.pixel_size, c.pixel_size);
            const gfx::FontKind font = d.pixel_size == 12 ? gfx::FontKind::Main : gfx::FontKind::Small;
            // The baseline less the font's ascent gives the top of the line, and the line height
            // added to that its bottom, which must not pass 250.
            EXPECT_LE(d.baseline.y - f.gfx.baseline(font) + gfx::font_line_height(font), 270 - 20);
        }
        EXPECT_EQ(lines.back().text.ends_with("…"), c.cut);
    }
}

TEST_F(OfficersScreen, FramesOfTheListAndTheDetailPage) {
    open({"hero", "knight", "monk", "lady"}, true);
    press({Key::Down});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_officers_list"));
    hero().str = 87;
    hero().exp = 40;
    // Up returns to the hero, the first Z opens his page, the second starts adjusting, and Down
    // moves on from strength, so the picture includes adjust mode.
    press({Key::Up, Key::Z, Key::Z, Key::Down});
    t.steps(3, 0.1f);
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "camp_officers_detail"));
}

// The pack's status window: 300 x 200, centred at (90, 35) in the frame; six slots in two rows of three.
pack::StatusFrame status_window() {
    pack::StatusFrame f;
    f.image = "ui/status";
    f.size = {300, 200};
    f.title = {8, 4, 200, 16};
    for (std::uint32_t k = 0; k < 6; ++k) {
        // For slot 4 this gives column 1 and row 1, so x is 60 and y is 80.
        const std::uint32_t x = 10 + 50 * (k % 3);
        const std::uint32_t y = 30 + 50 * (k / 3);
        // The icon, with two cells side by side under it; the left one is the level, which opens
        // the officer when clicked. In slot 4 it starts at (60, 112).
        f.slots.push_back({{x, y, 40, 32}, {x, y + 32, 20, 14}, {x + 20, y + 32, 20, 14}});
    }
    f.portrait = {170, 24, 64, 80};
    f.name = {170, 106, 120, 16};
    f.level = {240, 24, 50, 16};
    f.lead = {240, 42, 50, 16};
    f.strength = {240, 60, 50, 16};
    f.intellect = {240, 78, 50, 16};
    f.class_ = {170, 124, 120, 16};
    f.info = {170, 112, 120, 80};
    f.page = {10, 140, 60, 16};
    // Its middle is at y 148, so the clicks at 135 and 160 used below fall in the upper and lower
    // halves.
    f.pager = {80, 130, 20, 36};
    f.rest = {110, 140, 40, 16};
    f.close = {280, 4, 16, 16};
    return f;
}

class StatusWindow : public OfficersScreen {
  protected:
    // Runs after the base constructor, which has already given the app its own pack. The
    // strategies and classes are carried over so the officers keep those lists, and the app must
    // be handed the new pack, or it would go on using the first.
    StatusWindow() {
        auto battle_pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
        battle_pack->strategies = pack->strategies;
        battle_pack->classes = pack->classes;
        battle_pack->manifest.presentation.status_frame = status_window();
        pack = battle_pack;
        t.app().game() = pack;
    }
    // Each point in the frame, from the window's own corner.
    static Point in_window(Point p) { return {p.x + 90, p.y + 35}; }
};

TEST_F(StatusWindow, ThePagerGoesRoundAndSlotsChooseThenOpen) {
    open({"hero", "knight", "monk", "lady", "scout", "archer", "sage"});
    struct Step {
        const char* name;
        std::function<Texts(StatusWindow&)> act;
        std::uint64_t cursor;
        bool detail;
        Texts cues;
    };
    const auto key = [](Key k) { return [k](StatusWindow& s) { return s.press({k}); }; };
    const auto at = [](Point p) { return [p](StatusWindow& s) { return s.click(in_window(p)); }; };
    const Texts cursor{"sfx/cursor"};
    // Seven officers make a page of six and a page of one. Each step starts where the last one
    // ended: Down from 5 would be 8, past the last index 6, so nothing happens, while Right from 5
    // crosses to 6. The back button belongs to the frame, not the window, so its point has 90 and
    // 35 taken off for in_window to add again; it lands at (440, 259).
    const Step steps[] = {
        {"pager, lower half: the next page", at({90, 160}), 6, false, cursor},
        {"and round to the first", at({90, 160}), 0, false, cursor},
        {"pager, upper half: round to the last", at({90, 135}), 6, false, cursor},
        {"back to the first", at({90, 135}), 0, false, cursor},
        {"a slot's icon chooses", at({120, 40}), 2, false, cursor},
        {"its level opens it", at({112, 65}), 2, true, {"sfx/confirm"}},
        {"X back to the window", key(Key::X), 2, false, {"sfx/cancel"}},
        {"down a row of three", key(Key::Down), 5, false, cursor},
        {"past the last officer: nothing", key(Key::Down), 5, false, {}},
        {"right onto the next page", key(Key::Right), 6, false, cursor},
        {"its empty slot refuses a click", at({70, 40}), 6, false, {}},
        {"left back", key(Key::Left), 5, false, cursor},
        {"up a row", key(Key::Up), 2, false, cursor},
        {"Z opens", key(Key::Z), 2, true, {"sfx/confirm"}},
        {"the back button", at({-90 + 410 + 30, -35 + 259}), 2, false, {"sfx/cancel"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.act(*this), step.cues);
        EXPECT_EQ(screen->list.cursor, step.cursor);
        EXPECT_EQ(screen->detail, step.detail);
        // The index is compared only while the detail page is open; moving about the window
        // changes just the list's cursor.
        if (step.detail) {
            EXPECT_EQ(screen->index, step.cursor);
        }
    }
    EXPECT_EQ(click(in_window({285, 8})), Texts{"sfx/cancel"});
    t.steps(6, 0.1f);
    EXPECT_EQ(t.top_name(), "hub");
}

TEST_F(StatusWindow, AnEmptyRosterHasOnePageAndNothingToOpen) {
    open({});
    EXPECT_EQ(press({Key::Z}), Texts{});
    EXPECT_EQ(press({Key::Right}), Texts{});
    // The pager answers with a cue even when the only page leads back to itself, unlike the Right
    // key above, which stays silent.
    EXPECT_EQ(click(in_window({90, 160})), Texts{"sfx/cursor"}) << "round the one page";
    EXPECT_EQ(screen->list.cursor, 0u);
    EXPECT_FALSE(screen->detail);
    EXPECT_EQ(press({Key::X}), Texts{"sfx/cancel"});
    t.steps(6, 0.1f);
    EXPECT_EQ(t.top_name(), "hub");
}

TEST_F(StatusWindow, AWindowWithoutSlotsPagesOneOfficerAtATime) {
    // The frame is changed before open(). Without slots a page holds one officer, so the pager
    // moves the cursor by one: forward to 1, then back through 0 and round to 2.
    pack->manifest.presentation.status_frame->slots.clear();
    open({"hero", "knight", "monk"});
    click(in_window({90, 160}));
    EXPECT_EQ(screen->list.cursor, 1u);
    click(in_window({90, 135}));
    click(in_window({90, 135}));
    EXPECT_EQ(screen->list.cursor, 2u);
    EXPECT_EQ(press({Key::Up}), Texts{"sfx/cursor"}) << "a row of one";
    EXPECT_EQ(screen->list.cursor, 1u);
    EXPECT_TRUE(has(drawn(*screen), "2/3"));
}

TEST_F(StatusWindow, ThePictureIsDrawnOnlyAtTheWindowsOwnSize) {
    t.app().campaign() = test::camp_with(*pack, {"hero"});
    CampOfficersScreen s;
    s.enter_camp({pack.get(), &campaign(), {480, 270}});
    struct Case {
        const char* name;
        std::optional<Size> picture;
        bool drawn;
    };
    // The picture is used only if it is loaded and exactly as large as the frame says. The same
    // screen draws all the cases, so the choice is made anew at each drawing.
    const Case cases[] = {
        {"its own size", Size{300, 200}, true},
        {"another size: a panel instead", Size{320, 200}, false},
        {"still loading: a panel instead", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingGfx f({480, 270}, {480, 270});
        test::FakePictures pictures;
        // In the last case the picture is not marked as ready, which stands for one that is still
        // loading.
        if (c.picture)
            pictures.ready("ui/status", f.renderer.texture(static_cast<std::uint32_t>(c.picture->w),
                                                           static_cast<std::uint32_t>(c.picture->h)));
        gfx::PictureContext pcx{f.gfx, pictures, pack.get()};
        s.draw_camp({pcx, &campaign(), {0, 0}, 0}, false);
        const auto draws = f.renderer.all<test::TextureDraw>();
        // The whole picture, without a source rectangle, has to land on the window's own
        // rectangle, neither cropped nor scaled.
        const bool window = std::ranges::any_of(draws, [](const test::TextureDraw& d) {
            return d.dest == platform::Rect{90, 35, 300, 200} && !d.source;
        });
        EXPECT_EQ(window, c.drawn);
    }
}

TEST_F(StatusWindow, TheLordsPortraitInTheWindowCountsTowardsTheCommand) {
    open({"knight", "hero"});
    // The point lies inside the portrait, which starts at (170, 24) and is 64 by 80. It always
    // shows the officer under the cursor, so the same click counts only once Right has moved on to
    // the lord.
    click(in_window({200, 60}));
    EXPECT_EQ(t.app().forbidden().clicks, 0u) << "the knight is no lord";
    press({Key::Right});
    click(in_window({200, 60}));
    EXPECT_EQ(t.app().forbidden().clicks, 1u);
}

TEST_F(StatusWindow, TheWindowShowsThePageTheRestAndTheOfficerUnderTheCursor) {
    struct Case {
        const char* name;
        Texts roster;
        std::uint64_t cursor;
        Texts shown;
        Texts hidden;
    };
    // The lone number is how many officers come after the page: 1 after the first six of seven, 0
    // on the last page. The hero, at level 15, knows three strategies, but the room shows one, so
    // 치료 and "ghost" are counted as 외 2개. The archer's class has none, hence 없음.
    const Case cases[] = {
        {"an empty roster: page 1 of 1", {}, 0, {"무장 정보", "1/1", "0"}, {"무기 —"}},
        {"the first of two pages",
         {"hero", "knight", "monk", "lady", "scout", "archer", "sage"},
         0,
         {"1/2", "1", "장군", "보병", "무기 검", "병법서 —", "책략", "화공 6", "외 2개"},
         {"치료 4"}},
        {"the last page",
         {"hero", "knight", "monk", "lady", "scout", "sage", "archer"},
         6,
         {"2/2", "0", "궁수", "기병", "없음"},
         {"화공 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.app().campaign() = test::camp_with(*pack, c.roster);
        CampOfficersScreen s;
        s.enter_camp({pack.get(), &campaign(), {480, 270}});
        // The page follows from the cursor: selecting 6 is enough to bring up the second page.
        s.list.select(c.cursor);
        const Texts texts = drawn(s);
        for (const std::string& text : c.shown)
            EXPECT_TRUE(has(texts, text)) << text;
        for (const std::string& text : c.hidden)
            EXPECT_FALSE(has(texts, text)) << text;
        EXPECT_FALSE(has(texts, "무장 일람")) << "the window stands in for the list";
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::camp
