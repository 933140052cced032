/*
 * Runs a battle screen one fixed time step at a time and checks its course: opening card,
 * briefing, play and result panel, with the scenes, replay, music and hints that accompany them.
 * Some tests keep the screen and pass frames to it directly; others move it onto the test app's
 * screen stack, step the app and watch through a raw pointer taken before the move. The battle
 * state runs ahead of the picture, so many checks first wait for the animation to go idle, then
 * allow one more frame. Packs, files and settings are prepared before the screen that reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/command.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/window.hpp"
#include "kestrel/save/scene.hpp"
#include "support/battle_flow.hpp"
#include "support/wav.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using battle_screen::battle_context;
using battle_screen::BattleScreen;
using battle_screen::Pushed;

using battle::Command;
using test::BattleFlowFixture;

// Asks which alternative the flow variant holds at this moment. The flow can change inside any
// frame, so the loops below ask again before each step instead of keeping the answer.
template <class T>
bool flow_is(const BattleScreen& s) {
    return std::holds_alternative<T>(s.pacing().flow().value);
}

// Frames until the opening card and the briefing are behind.
void into_play(BattleFlowFixture& f, BattleScreen& s) {
    // A confirm goes in on each frame, so the card goes as soon as it accepts one, on frame 4, and
    // the briefing on a later frame. The bound of 100 frames, 12.5 s of battle time, turns a stuck
    // flow into a failure instead of an endless loop.
    for (int i = 0; i < 100 && !flow_is<battle_screen::BattleFlow::Play>(s); ++i)
        static_cast<void>(f.frame(s, 0.125f, test::confirm_input()));
    // A fatal assertion returns from the function it stands in, which is why this helper and the
    // next return void.
    ASSERT_TRUE(flow_is<battle_screen::BattleFlow::Play>(s));
}

// Plays on at 30 frames a second, ending each player phase through `execute`, until the result panel shows.
void play_to_result(BattleFlowFixture& f, BattleScreen& s) {
    // 20000 frames at 1/30 s are about 667 s of battle time, far beyond a one-turn battle, so the
    // bound is reached when the flow hangs.
    for (int i = 0; i < 20000 && !flow_is<battle_screen::BattleFlow::Result>(s); ++i) {
        // The phase is ended when the player is on turn, the last animation has run out, no
        // outcome is fixed and no scene waits to be shown. Without these conditions the command
        // would be sent while the screen is still busy, and the assertion on it could fail.
        if (s.state().phase == battle::Side::Player && s.show().anim().idle() && !s.session().decided() &&
            s.scenes_to_show() == 0) {
            ASSERT_TRUE(s.execute(battle_context(f.t.app().context()), Command{Command::EndPhase{}}));
        }
        static_cast<void>(f.frame(s, 1.0f / 30));
    }
    ASSERT_TRUE(flow_is<battle_screen::BattleFlow::Result>(s));
}

TEST(BattleFlow, TheOpeningCardWaitsThenTakesAConfirm) {
    constexpr float kDt = 0.125f;  // exact in binary, so the timer hits the table's moments
    struct Case {
        const char* name;
        // Frame numbers, counted from 1, on which the confirm is down. Each lasts for that single
        // frame.
        std::vector<int> confirm_frames;
        bool consumed;  // another layer already took the frame's input
        int ends_at;    // the frame (from 1) whose update ends the card
    };
    // With steps of 0.125 s, frame 3 stands at 0.375 s and frame 4 at 0.5 s, so 4 is the first
    // frame past 0.4 s. Likewise frame 20 stands at 2.5 s and frame 21 at 2.625 s, the first past
    // 2.6 s. Confirms on frames 1 to 3 are dropped and not stored, or that case would end on frame
    // 4.
    const Case cases[] = {
        {"no input: 2.6 s", {}, false, 21},
        {"a confirm within 0.4 s is not taken", {1, 2, 3}, false, 21},
        {"the first confirm after 0.4 s", {4}, false, 4},
        {"a later confirm", {10}, false, 10},
        {"input another layer took", {10}, true, 21},
    };
    // Both ways into a battle share the card and its timing; they differ in what follows it.
    for (const bool fresh : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fresh ? ", new battle" : ", resumed battle"));
            BattleFlowFixture f;
            auto s = fresh ? f.start() : f.resume();
            int ended = 0;
            // 30 frames make 3.75 s, well past the 2.6 s limit. If the card stays up, `ended`
            // keeps its 0 and the comparison below fails.
            for (int frame = 1; frame <= 30 && ended == 0; ++frame) {
                Input in;
                in.confirm = std::ranges::find(c.confirm_frames, frame) != c.confirm_frames.end();
                in.input_consumed = c.consumed;
                static_cast<void>(f.frame(*s, kDt, in));
                if (!flow_is<battle_screen::BattleFlow::Intro>(*s)) {
                    ended = frame;
                    // The frame that ends the card marks its input as taken, even when the timer
                    // ended it. Otherwise one confirm could close the card and also act on
                    // whatever comes next.
                    EXPECT_TRUE(f.t.app().input().input_consumed);
                }
            }
            EXPECT_EQ(ended, c.ends_at);
            // A new battle stops at the briefing because it has not begun yet. A resumed one holds
            // a battle under way and goes straight to play.
            if (fresh)
                EXPECT_TRUE(flow_is<battle_screen::BattleFlow::Briefing>(*s));
            else
                EXPECT_TRUE(flow_is<battle_screen::BattleFlow::Play>(*s))
                    << "a resumed battle has begun already";
        }
    }
}

TEST(BattleFlow, TheBriefingBeginsTheBattleAndASaveThenHoldsIt) {
    BattleFlowFixture f;
    auto s = f.start();
    // 30 frames without input are 3.75 s: the card leaves on frame 21 and the other nine frames
    // pass in the briefing, which shows that the briefing does not time out.
    for (int i = 0; i < 30; ++i)
        static_cast<void>(f.frame(*s, 0.125f));
    ASSERT_TRUE(flow_is<battle_screen::BattleFlow::Briefing>(*s));
    // Before the briefing is left there is no begun battle to save, so the snapshot is empty.
    EXPECT_FALSE(s->snapshot_battle().has_value());
    // A copy, taken so that the begun battle can be compared with the state before it.
    const battle::BattleState before = s->state();

    // A confirm that another layer has marked as taken must leave the briefing open, just as it
    // leaves the card open.
    Input taken;
    taken.confirm = true;
    taken.input_consumed = true;
    static_cast<void>(f.frame(*s, 0.125f, taken));
    EXPECT_TRUE(flow_is<battle_screen::BattleFlow::Briefing>(*s)) << "input another layer took";

    // Pressing right leaves the briefing too. The confirm used by the helper above is not the sole
    // way out.
    Input right;
    right.right_pressed = true;
    static_cast<void>(f.frame(*s, 0.125f, right));
    ASSERT_TRUE(flow_is<battle_screen::BattleFlow::Play>(*s));
    EXPECT_NE(s->state(), before) << "the battle has begun";
    EXPECT_FALSE(s->show().anim().idle()) << "its opening is being shown";
    const auto saved = s->snapshot_battle();
    ASSERT_TRUE(saved.has_value());
    const auto* held = std::get_if<ScreenSnapshot::BattleInProgress>(&saved->value);
    ASSERT_NE(held, nullptr);
    // The save carries the true state even while the opening is still being animated, because the
    // picture lags behind the battle and not the other way round.
    EXPECT_EQ(held->battle, s->state());
}

TEST(BattleFlow, ABattleIsPlayedThroughItsUpdateToVictoryAndToDefeat) {
    struct Case {
        const char* name;
        // Edits the battle definition before the fixture is built from the pack, so that the
        // screen starts with the changed rules.
        std::function<void(pack::BattleDef&)> rules;
        std::string title;
        std::vector<battle_screen::ResultSection> sections;
    };
    // Surviving turn 1 wins as soon as the enemy has finished its phase. The first two cases share
    // that victory and differ in the bonus: one asks for the boss's defeat, which does not happen,
    // the other for the same survival, which does. The last case lets the turn limit of 1 run out
    // instead.
    const Case cases[] = {
        {"victory after one turn",
         [](pack::BattleDef& b) {
             b.victory = {{variant::Condition::SurviveTurns{1}}};
             b.bonus = pack::BonusDef{{variant::Condition::DefeatUnit{"boss"}}, 30, "미라 격파"};
         },
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"보너스 목표", {{"미달성 — 미라 격파", battle_screen::kResultGrey}}}}},
        {"victory with the bonus",
         [](pack::BattleDef& b) {
             b.victory = {{variant::Condition::SurviveTurns{1}}};
             b.bonus = pack::BonusDef{{variant::Condition::SurviveTurns{1}}, 30, "버티기"};
         },
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"보너스 목표", {{"달성 — 출진 부대 경험치 +30", battle_screen::kResultGreen}}}}},
        {"defeat at the turn limit",
         [](pack::BattleDef& b) { b.turn_limit = 1; },
         "강변 전투 패배",
         {{"패인", {{"제한 턴이 지났다", battle_screen::kResultRed}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pack for each case, because the rules are written into it and would otherwise
        // carry over to the next.
        auto pack = test::flow_pack();
        c.rules(pack->battles.at("b1"));
        BattleFlowFixture f(pack);
        auto s = f.start();
        into_play(f, *s);
        play_to_result(f, *s);
        // Unit 2 starts at (9, 7). Finding it elsewhere shows that the result came after a real
        // enemy phase, not straight from the player's command.
        EXPECT_NE(s->state().units[2].pos, (map::Pos{9, 7})) << "the enemy played its phase";
        const auto& result = std::get<battle_screen::BattleFlow::Result>(s->pacing().flow().value);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.sections, c.sections);
        // The ending's music plays once; its track is still loading, so no cue stands in for it.
        const bool won = c.title.ends_with("승리");
        EXPECT_EQ(f.t.app().audio().requested(), std::optional<std::string>(won ? "victory" : "defeat"));
        EXPECT_FALSE(f.t.app().audio().requested_loop());

        // The panel waits for a confirm, then hands the final battle to the campaign.
        EXPECT_TRUE(std::holds_alternative<ScreenRequest::None>(f.frame(*s, 1.0f / 30).value));
        // The request stays in a local because `flow` points into it. Taking the address from the
        // temporary would leave a dangling pointer for the checks below.
        ScreenRequest done = f.frame(*s, 1.0f / 30, test::confirm_input());
        const auto* flow = std::get_if<ScreenRequest::Flow>(&done.value);
        ASSERT_NE(flow, nullptr);
        const auto* finished = std::get_if<FlowEvent::BattleFinished>(&flow->event().value);
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->result.has_value(), true);
    }
}

// Builds a finished battle by hand, so that the result panel can be checked without playing. Units
// 0, 1, 3 and 4 are the player's, with unit 4 as lord, and unit 2 is an enemy. Table rows refer to
// units by these positions, so a new unit belongs at the end.
battle::BattleState decided(bool victory) {
    battle::BattleState s;
    s.battle_id = "b1";
    s.outcome = victory ? battle::Outcome{battle::Outcome::Victory{}}
                        : battle::Outcome{battle::Outcome::Defeat{battle::DefeatReason::LordRetreated}};
    const auto add = [&](std::string name, battle::Side side, std::uint32_t level, bool lord = false) {
        battle::Unit u;
        // The size before the push is the index the unit will get, so id and position agree.
        u.id = s.units.size();
        u.name = std::move(name);
        u.side = side;
        u.level = level;
        u.lord = lord;
        s.units.push_back(std::move(u));
    };
    add("가람", battle::Side::Player, 4);
    add("누리", battle::Side::Player, 6);
    // The enemy stands between the player's units on purpose: start levels are matched by position
    // in the whole unit list, and counting the player's units alone would pair the last two with
    // the wrong levels.
    add("적장", battle::Side::Enemy, 9);
    add("다온", battle::Side::Player, 3);
    add("라온", battle::Side::Player, 8, true);
    return s;
}

TEST(BattleFlow, TheResultPanelListsSpoilsGrowthAndBonus) {
    auto pack = test::flow_pack();
    // Items found are stored as ids. The herb and the axe are given names here; "relic" is not,
    // and the panel shows its id instead.
    pack::ItemDef herb;
    herb.id = "herb";
    herb.name = "약초";
    pack->items.emplace(herb.id, herb);
    pack::ItemDef axe;
    axe.id = "axe";
    axe.name = "도끼";
    pack->items.emplace(axe.id, axe);
    // One entry per unit, in unit order. Against the levels in `decided`, units 0, 1 and 4 gained
    // one (3 to 4, 5 to 6, 7 to 8), unit 3 stayed at 3 and the enemy stayed at 9, so three units
    // grew.
    const std::vector<std::uint32_t> start{3, 5, 9, 3, 7};
    // The same levels as in `decided`, so no unit has grown and the growth section is left out.
    // Cases about gold or the bonus use it to keep that section away.
    const std::vector<std::uint32_t> none_grew{4, 6, 9, 3, 8};

    struct Case {
        const char* name;
        bool victory;
        std::function<void(battle::BattleState&, pack::BattleDef&)> change;
        std::vector<std::uint32_t> start_levels;
        std::string title;
        std::vector<battle_screen::ResultSection> sections;
    };
    // The spoils section appears in every victory here, even with no gold, while growth and bonus
    // appear when there is something to tell. The defeat cases pass start levels that would show
    // growth, yet expect the cause alone: a defeat lists no growth. The cause names the unit
    // marked as lord and falls back to a general title when no unit carries the mark.
    const Case cases[] = {
        {"no gold found still shows the spoils",
         true,
         [](auto&, auto&) {},
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}}}},
        {"gold grouped by thousands, items by name with their counts",
         true,
         [](battle::BattleState& s, auto&) {
             // Written with a comma at each thousand: 1,234,567. Below, three herbs found apart
             // from each other are counted together as ×3, single items get no count, and the
             // order goes by the shown name, not by when they were found.
             s.gold_found = 1234567;
             s.items_found = {"herb", "relic", "axe", "herb", "herb"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품",
           {{"금 1,234,567", battle_screen::kResultGold},
            {"relic, 도끼, 약초 ×3", battle_screen::kResultText}}}}},
        {"three player units grew: two on a line, then one",
         true,
         [](auto&, auto&) {},
         start,
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"성장",
           {{"가람 Lv 3 → 4   누리 Lv 5 → 6", battle_screen::kResultGreen},
            {"라온 Lv 7 → 8", battle_screen::kResultGreen}}}}},
        {"four grew: two lines of two",
         true,
         [](battle::BattleState& s, auto&) { s.units[3].level = 5; },
         start,
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"성장",
           {{"가람 Lv 3 → 4   누리 Lv 5 → 6", battle_screen::kResultGreen},
            {"다온 Lv 3 → 5   라온 Lv 7 → 8", battle_screen::kResultGreen}}}}},
        {"the bonus met",
         true,
         [](battle::BattleState& s, pack::BattleDef& b) {
             // The panel goes by this flag and does not judge the condition itself. The next case
             // sets the same bonus without the flag and gets the missed line.
             s.bonus_done = true;
             b.bonus = pack::BonusDef{{variant::Condition::DefeatAll{}}, 50, "전멸"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"보너스 목표", {{"달성 — 출진 부대 경험치 +50", battle_screen::kResultGreen}}}}},
        {"the bonus missed",
         true,
         [](auto&, pack::BattleDef& b) {
             b.bonus = pack::BonusDef{{variant::Condition::DefeatAll{}}, 50, "전멸"};
         },
         none_grew,
         "강변 전투 승리",
         {{"전리품", {{"금 0", battle_screen::kResultGold}}},
          {"보너스 목표", {{"미달성 — 전멸", battle_screen::kResultGrey}}}}},
        {"defeat names the lord",
         false,
         [](auto&, auto&) {},
         start,
         "강변 전투 패배",
         {{"패인", {{"라온이 퇴각했다", battle_screen::kResultRed}}}}},
        {"defeat without a lord",
         false,
         [](battle::BattleState& s, auto&) { s.units[4].lord = false; },
         start,
         "강변 전투 패배",
         {{"패인", {{"총대장이 퇴각했다", battle_screen::kResultRed}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle::BattleState s = decided(c.victory);
        // A copy per case, so that a bonus written into the battle definition stays out of the
        // shared pack.
        load::LoadedPack p = *pack;
        c.change(s, p.battles.at("b1"));
        const battle_screen::BattleFlow::Result result = battle_screen::result_panel(s, p, c.start_levels);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.sections, c.sections);
    }
}

// The scenes have an id and no commands. That is enough here, because the hook below puts fake
// screens in place of the real ones and the battle just has to find the ids in the pack.
std::shared_ptr<load::LoadedPack> pack_with_scenes(std::initializer_list<std::string> ids) {
    auto pack = test::flow_pack();
    for (const std::string& id : ids) {
        script::CompiledScene scene;
        scene.id = id;
        pack->scenes.emplace(id, scene);
    }
    return pack;
}

// The scenes the drama hook was asked for, each as "<scene> @<frame>", on fake overlays that set the flag
// "seen_<scene>" and close on their first update.
struct DramaHook {
    // Grows with each call of either hook. The two vectors below grow with the drama hook alone,
    // so their positions do not line up with this one once a resumed scene has been shown.
    std::vector<std::string> asked;
    std::vector<bool> overlay;
    std::vector<TerrainMap> terrain;

    // Both lambdas keep `this` and a reference to the app, so the object must stay where it is for
    // as long as the app may ask for scenes.
    void install(test::TestApp& t) {
        t.hooks.drama = [this, &t](ScreenContext& app, std::string scene, save::SceneKind kind,
                                   TerrainMap under) {
            terrain.push_back(std::move(under));
            asked.push_back(fmt::format("{} @{}", scene, app.frame_count));
            overlay.push_back(std::holds_alternative<save::SceneKind::Overlay>(kind.value));
            test::FakeScreen* fake = nullptr;
            // The stack gets the screen itself; `fake` is a plain pointer to the same object, used
            // here to queue its answer before the screen is handed over.
            ScreenPtr screen = t.screen("drama-" + scene, true, false, &fake);
            // Runs on the fake's first update. It writes the flag to the campaign, not to the
            // battle, so a test that finds the flag in the battle state has proved that the battle
            // took it over when the scene closed.
            fake->answers.push_back([&app, scene] {
                app.campaign->flags["seen_" + scene] = 1;
                return ScreenRequest{ScreenRequest::Pop{}};
            });
            return screen;
        };
        // Stands in for a scene restored from a save. It pops itself at once as well, but sets no
        // flag and notes neither terrain nor overlay.
        t.hooks.resumed_scene = [this, &t](ScreenContext& app, save::SceneResume) {
            asked.push_back(fmt::format("resumed @{}", app.frame_count));
            test::FakeScreen* fake = nullptr;
            ScreenPtr screen = t.screen("drama-resumed", true, false, &fake);
            fake->answers.push_back([] { return ScreenRequest{ScreenRequest::Pop{}}; });
            return screen;
        };
    }
};

TEST(BattleFlow, WaitingScenesShowOneAfterAnotherAndTheirFlagsReachTheBattle) {
    BattleFlowFixture f(pack_with_scenes({"s1", "s2"}));
    DramaHook hook;
    hook.install(f.t);
    auto s = f.resume({}, {"s1", "s2"}, save::SceneResume{});
    // Ownership moves to the app two lines on. The pointer stays good while the battle remains on
    // the app's stack.
    BattleScreen* kept = s.get();
    f.t.start(std::move(s));
    f.t.steps(240);
    // Each scene is pushed on the frame after the one before it closed: pushed at n, closed at n + 1.
    ASSERT_EQ(hook.asked.size(), 3u);
    // Reads the number after the "@", so "s1 @12" gives 12. The test can then compare distances
    // between frames without fixing the frame at which the first scene appears.
    const auto frame_of = [](const std::string& asked) {
        return std::stoi(asked.substr(asked.find('@') + 1));
    };
    const int first = frame_of(hook.asked[0]);
    // With the resumed scene pushed at frame n, it closes at n + 1, s1 is pushed at n + 2, closes
    // at n + 3, and s2 follows at n + 4. The scene restored from the save goes before those still
    // waiting.
    EXPECT_EQ(hook.asked,
              (std::vector<std::string>{fmt::format("resumed @{}", first), fmt::format("s1 @{}", first + 2),
                                        fmt::format("s2 @{}", first + 4)}));
    // Two entries for three scenes, because the resumed one does not pass through the drama hook.
    EXPECT_EQ(hook.overlay, (std::vector<bool>{true, true}));
    EXPECT_EQ(f.t.top_name(), "battle");
    EXPECT_EQ(kept->state().flags.at("seen_s1"), 1);
    EXPECT_EQ(kept->state().flags.at("seen_s2"), 1);
    EXPECT_EQ(kept->session().scenes_waiting(), 0u);
    const std::optional<ScreenSnapshot> snapshot = kept->snapshot_battle();
    ASSERT_TRUE(snapshot.has_value());
    const auto* saved = std::get_if<ScreenSnapshot::BattleInProgress>(&snapshot->value);
    ASSERT_NE(saved, nullptr);
    // A save made now must not offer the scenes again: neither the queue nor a scene in progress
    // is left in it.
    EXPECT_TRUE(saved->pending_scenes.empty());
    EXPECT_FALSE(saved->scene.has_value());
}

TEST(BattleFlow, ASceneRaisedByTheBattleIsShownOverItOrSkippedWhenThePackLacksIt) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "the pack has the scene" : "the pack lacks it");
        auto pack = present ? pack_with_scenes({"opening"}) : test::flow_pack();
        // The battle names its opening scene by id. In the second round the pack has no scene
        // under that id, which must cost one log line and not stop the battle.
        pack->battles.at("b1").intro = "opening";
        // An event that sets a battle flag at the start of turn 1. Whether it reaches the campaign
        // tells if the flags were handed over for a scene.
        pack::EventDef ready;
        ready.trigger = {variant::Trigger::TurnStart{1, battle::Side::Player}};
        ready.actions = {{variant::EventAction::SetFlag{"ready", 1}}};
        pack->battles.at("b1").events.push_back(ready);
        BattleFlowFixture f(pack);
        DramaHook hook;
        hook.install(f.t);
        auto s = f.start();
        BattleScreen* kept = s.get();
        f.t.start(std::move(s));
        f.t.steps(200);  // the opening card ends by itself
        ASSERT_TRUE(flow_is<battle_screen::BattleFlow::Briefing>(*kept));
        // Z confirms the briefing, which begins the battle and raises its opening scene.
        f.t.tap(platform::Key::Z);
        f.t.steps(400);
        EXPECT_EQ(hook.asked.size(), present ? 1u : 0u);
        const std::vector<std::string> log = f.t.log_texts();
        // Exactly one line when the scene is missing: the scene is dropped from the queue on the
        // first try, not looked up again on each frame.
        EXPECT_EQ(std::ranges::count(log, "battle drama scene `opening` not found"), present ? 0 : 1);
        EXPECT_EQ(kept->session().scenes_waiting(), 0u) << "never offered again";
        // Only a scene that plays is handed the battle's flags.
        EXPECT_EQ(f.t.app().campaign()->flags.contains("ready"), present);
        EXPECT_TRUE(kept->show().anim().idle()) << "the animation went on after the scene";
        // The mark for a screen pushed on top is cleared once that screen has closed, so the
        // battle takes input and saves again.
        EXPECT_EQ(kept->pacing().pushed(), Pushed::Nothing);
    }
}

// A resumed b1 in the enemy's phase, played up to the frame on which the computer has picked its unit.
struct EnemyPhase {
    // Sets the speed before the screen is made. `change` runs after the phase has been set, so it
    // sees the enemy on turn. The loop stops as soon as the opening card is gone; a test that
    // needs the computer's choice then waits for `ai_pause()` to rise above 0.
    explicit EnemyPhase(store::BattleSpeed speed,
                        const std::function<void(battle::BattleState&)>& change = {}) {
        f.t.app().settings().battle_speed = speed;
        s = f.resume([&](battle::BattleState& st) {
            st.phase = battle::Side::Enemy;
            if (change) change(st);
        });
        for (int i = 0; i < 100 && flow_is<battle_screen::BattleFlow::Intro>(*s); ++i)
            static_cast<void>(f.frame(*s, 0.125f, test::confirm_input()));
    }
    // Frames of `dt` until `done`; how many were needed, or -1.
    int frames_until(float dt, const std::function<bool()>& done, const game::Input& input = {}) {
        // Steps first and asks afterwards, so the smallest answer is 1, even if `done` held before
        // the call. Callers check for more than 0 to tell success from the -1 given after 2000
        // frames.
        for (int n = 1; n <= 2000; ++n) {
            static_cast<void>(f.frame(*s, dt, input));
            if (done()) return n;
        }
        return -1;
    }

    // Declared before the screen so that it is destroyed after it: the screen was built from this
    // fixture's app.
    BattleFlowFixture f;
    std::unique_ptr<BattleScreen> s;
};

// Holding the left button hurries the computer's phase only while nothing is selected.
TEST(BattleFlow, TheLeftButtonHurriesTheComputerOnlyWithNothingSelected) {
    // Fine steps give a close reading of the pause: 0.1 s is 24 frames and 0.3 s is 72. The
    // tolerance of three frames, 0.0125 s, is far too small to confuse the two.
    constexpr float kDt = 1.0f / 240;
    struct Case {
        std::string name;
        bool inspecting;
        float seconds;
    };
    const Case cases[] = {{"nothing selected", false, 0.1f}, {"a unit inspected", true, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyPhase e(store::BattleSpeed::Normal);
        BattleScreen& s = *e.s;
        // The pause is above 0 from the frame on which the computer picks a unit, so the count
        // below starts there.
        ASSERT_GT(e.frames_until(kDt, [&] { return s.pacing().ai_pause() > 0; }), 0);
        // Selecting a unit for inspection is enough to switch the hurry off. The empty ranges do
        // no harm, as the test looks at the selection's presence alone.
        if (c.inspecting) s.control().select({battle_screen::Selection::Inspect{3, {}, {}}});
        game::Input held;
        held.left_down = true;
        const map::Pos start = s.state().units[2].pos;
        const int waited = e.frames_until(
            kDt, [&] { return s.state().units[2].pos != start; }, held);
        // The move comes a frame or two after the pause, as at every speed.
        EXPECT_NEAR(waited * kDt, c.seconds, 3 * kDt);
    }
}

TEST(BattleFlow, TheComputerWaitsOnEachUnitLessAtHigherSpeeds) {
    constexpr float kDt = 1.0f / 240;
    struct Case {
        store::BattleSpeed speed;
        float seconds;
    };
    // Each step up halves the pause: 72, 36 and 18 frames at 1/240 s. The tolerance is two frames.
    const Case cases[] = {{store::BattleSpeed::Normal, 0.3f},
                          {store::BattleSpeed::Fast, 0.15f},
                          {store::BattleSpeed::VeryFast, 0.075f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EnemyPhase e(c.speed);
        BattleScreen& s = *e.s;
        ASSERT_GT(e.frames_until(kDt, [&] { return s.pacing().ai_pause() > 0; }), 0);
        // Unit 2 starts at (9, 7); the cursor is there before the unit moves, so the player sees
        // who is about to act.
        EXPECT_EQ(s.control().cursor(), (map::Pos{9, 7})) << "the cursor goes to the first enemy";
        const map::Pos start = s.state().units[2].pos;
        const int waited = e.frames_until(kDt, [&] { return s.state().units[2].pos != start; });
        EXPECT_NEAR(waited * kDt, c.seconds, 2 * kDt);
        // One command a frame: the move now, what follows it once the move has been shown.
        EXPECT_FALSE(s.state().units[2].acted);
        EXPECT_FALSE(s.show().anim().idle());
        // More than one frame must pass, since the move is still being shown and the next command
        // waits for it.
        ASSERT_GT(e.frames_until(kDt, [&] { return s.state().units[2].acted; }), 1);
    }
}

// Confused units take no orders from the computer. With every enemy confused, nobody is left to
// pick and the phase must pass on without a pause.
TEST(BattleFlow, APhaseOfConfusedUnitsEndsAtOnce) {
    EnemyPhase e(store::BattleSpeed::Normal, [](battle::BattleState& st) {
        for (battle::Unit& u : st.units)
            if (u.side == battle::Side::Enemy) u.statuses.push_back({battle::StatusKind::Confused, 2});
    });
    BattleScreen& s = *e.s;
    ASSERT_GT(e.frames_until(1.0f / 60, [&] { return s.show().anim().idle(); }), 0);
    // The phase ends on a frame that finds the animation idle, so one more is needed after the
    // wait.
    static_cast<void>(e.f.frame(s, 1.0f / 60));
    EXPECT_FALSE(s.session().decided());
    EXPECT_NE(s.state().phase, battle::Side::Enemy);
    EXPECT_EQ(s.pacing().ai_pause(), 0) << "no unit was picked";
    EXPECT_EQ(s.state().units[2].pos, (map::Pos{9, 7}));
}

TEST(BattleFlow, TheDangerCellsFollowTheSettingAndTheBattle) {
    BattleFlowFixture f;
    f.t.app().settings().danger_range = true;
    auto s = f.start();
    into_play(f, *s);
    for (int i = 0; i < 2000 && !s->show().anim().idle(); ++i)
        static_cast<void>(f.frame(*s, 1.0f / 30));
    // The cells are worked out in a frame that starts with the animation idle, hence the extra
    // frame after each wait in this test.
    static_cast<void>(f.frame(*s, 1.0f / 30));
    ASSERT_TRUE(s->hud().danger().has_value());
    const std::vector<map::Pos>& cells = s->hud().danger()->cells;
    // Sorted and without duplicates: the binary searches below depend on the order, and a cell
    // reached by several enemies is listed once.
    EXPECT_TRUE(std::ranges::is_sorted(cells));
    EXPECT_EQ(std::ranges::adjacent_find(cells), cells.end());
    EXPECT_TRUE(std::ranges::binary_search(cells, map::Pos{8, 7})) << "next to an enemy";
    EXPECT_FALSE(std::ranges::binary_search(cells, map::Pos{0, 0})) << "out of every enemy's reach";

    // Unchanged battle, unchanged cells: not computed again.
    const map::Pos* kept = cells.data();
    static_cast<void>(f.frame(*s, 1.0f / 30));
    // Comparing the buffer's address instead of its contents shows that the list was kept. A fresh
    // computation would give equal cells, which a comparison by value could not tell apart.
    EXPECT_EQ(s->hud().danger()->cells.data(), kept);

    // A unit that moves changes the key.
    const std::vector<std::uint64_t> key = s->hud().danger()->key;
    ASSERT_TRUE(s->execute(battle_context(f.t.app().context()), Command{Command::Move{0, {2, 5}}}));
    for (int i = 0; i < 2000 && !s->show().anim().idle(); ++i)
        static_cast<void>(f.frame(*s, 1.0f / 30));
    static_cast<void>(f.frame(*s, 1.0f / 30));
    // The key stands for the battle as the cells saw it. Even a move by the player's own unit
    // changes it, and the cells are then worked out again.
    EXPECT_NE(s->hud().danger()->key, key);

    // Off clears it at once; on again in the enemy's phase waits for the player's.
    f.t.app().settings().danger_range = false;
    static_cast<void>(f.frame(*s, 1.0f / 30));
    EXPECT_FALSE(s->hud().danger().has_value());
    ASSERT_TRUE(s->execute(battle_context(f.t.app().context()), Command{Command::EndPhase{}}));
    f.t.app().settings().danger_range = true;
    for (int i = 0; i < 20000 && s->state().phase != battle::Side::Player; ++i) {
        static_cast<void>(f.frame(*s, 1.0f / 30));
        // The frame just run may have handed the turn back to the player, in which case the cells
        // may appear again, so the phase is asked once more before the check.
        if (s->state().phase != battle::Side::Player) {
            ASSERT_FALSE(s->hud().danger().has_value());
        }
    }
    for (int i = 0; i < 2000 && !s->show().anim().idle(); ++i)
        static_cast<void>(f.frame(*s, 1.0f / 30));
    static_cast<void>(f.frame(*s, 1.0f / 30));
    EXPECT_TRUE(s->hud().danger().has_value());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(BattleFlow, TheUnitsAndEffectsFilesAreTakenInOrWarnedAbout) {
    struct Case {
        const char* name;
        std::optional<std::string> units;  // none: no file
        std::optional<std::string> fx;
        // Just the beginning of each warning is compared, because the loader's own reason follows
        // the colon.
        std::vector<std::string> warning_starts;
        std::vector<std::string> new_sprites;
        std::vector<std::string> effects;
    };
    // The "nobody" entry belongs to no officer of the pack, so its sprite "ghost" is left out
    // without a warning. The last case holds readable text of the wrong shape and must give the
    // same two warnings as files that are absent.
    const Case cases[] = {
        {"both read",
         "[officers.aide]\nfoot = \"aide_foot\"\n[officers.nobody]\nfoot = \"ghost\"\n[statuses]\nconfused = "
         "\"dizzy\"\n",
         "[fx.fire]\nframe = [16, 16]\nframes = 4\nfps = 8.0\n",
         {},
         {"aide_foot", "dizzy"},
         {"fire"}},
        {"missing files",
         std::nullopt,
         std::nullopt,
         {"gfx/units/units.toml unavailable, using 16x16 frames: ",
          "gfx/fx/fx.toml unavailable, no effects: "},
         {},
         {}},
        {"unreadable files",
         "sprites = 3\n",
         "fx = \"fire\"\n",
         {"gfx/units/units.toml unavailable, using 16x16 frames: ",
          "gfx/fx/fx.toml unavailable, no effects: "},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleFlowFixture f;
        // Present in each case, though empty, so that the warnings counted below are about the
        // units and effects files.
        f.t.platform().files.add("pack/gfx/tiles/terrain.toml", bytes_of(""));
        if (c.units) f.t.platform().files.add("pack/gfx/units/units.toml", bytes_of(*c.units));
        if (c.fx) f.t.platform().files.add("pack/gfx/fx/fx.toml", bytes_of(*c.fx));
        auto s = f.start();
        BattleScreen* kept = s.get();
        // A copy from before the files are read. Subtracting it afterwards leaves the sprites that
        // the units file brought in.
        const auto known = kept->show().sprite_keys();
        f.t.start(std::move(s));
        f.t.steps(40);
        std::vector<std::string> warnings;
        for (const platform::LogRecord& r : f.t.log())
            if (r.level == platform::LogLevel::Warning && r.target == battle_screen::kLogTarget)
                warnings.push_back(r.text);
        // Fatal on purpose: the loop below indexes both vectors by the same number.
        ASSERT_EQ(warnings.size(), c.warning_starts.size());
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].starts_with(c.warning_starts[i])) << warnings[i];
        std::vector<std::string> added;
        for (const auto& [id, keys] : kept->show().sprite_keys()) {
            if (known.contains(id)) continue;
            added.push_back(id);
            // One id stands for three pictures, one for each side: "dizzy" becomes
            // units/dizzy_player, units/dizzy_ally and units/dizzy_enemy.
            EXPECT_EQ(keys, (std::array<std::string, 3>{"units/" + id + "_player", "units/" + id + "_ally",
                                                        "units/" + id + "_enemy"}));
        }
        EXPECT_EQ(added, c.new_sprites);
        std::vector<std::string> effects;
        for (const auto& [id, def] : kept->show().fx_defs())
            effects.push_back(id);
        EXPECT_EQ(effects, c.effects);
    }
}

TEST(BattleFlow, TheResultMusicPlaysOnceOrFallsBackToItsCue) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "the track is there" : "the track is missing");
        BattleFlowFixture f;
        if (present) f.t.platform().files.add("pack/bgm/victory.wav", test::make_wav({}));
        // The short cue exists in both rounds, so what differs is the track alone.
        f.t.platform().files.add("pack/sfx/victory.wav", test::make_wav({}));
        auto s = f.start();
        const battle_screen::BattleContext ctx = battle_context(f.t.app().context());
        // Gives the missing track something to replace: silence afterwards then means that the
        // battle music was stopped, not that none had been playing.
        f.t.app().audio().play_music("battle");
        // Asking for a sound also starts its load, so the condition both requests the files and
        // waits for them. The wait matters because a track still loading is treated as on its way
        // and gets no cue in its place.
        for (int i = 0; i < 40 && (ctx.assets.request_sound("bgm/victory") == assets::AssetState::Loading ||
                                   ctx.assets.request_sound("sfx/victory") == assets::AssetState::Loading);
             ++i) {
            // The app is not stepped here, so the window's frame and the loader's poll are driven
            // by hand.
            f.t.platform().window.begin_frame();
            f.t.app().assets().poll_loads();
        }
        s->play_result_music(ctx, true);
        if (present) {
            EXPECT_EQ(f.t.app().audio().requested(), std::optional<std::string>("victory"));
            EXPECT_FALSE(f.t.app().audio().requested_loop());
            EXPECT_TRUE(f.t.app().audio().cues_this_frame().empty());
        } else {
            EXPECT_FALSE(f.t.app().audio().requested().has_value()) << "the battle music stops";
            EXPECT_EQ(f.t.app().audio().cues_this_frame(), std::vector<std::string>{"sfx/victory"});
        }
    }
}

TEST(BattleFlow, ASceneWithADuelGetsTheTerrainUnderEachOfficer) {
    auto pack = pack_with_scenes({"talk"});
    script::CompiledScene duel;
    duel.id = "duel";
    // The duel names two officers, and the terrain handed to the scene is looked up under those
    // two.
    duel.commands = {script::cmd::Duel{"hero", "aide", std::nullopt}};
    pack->scenes.emplace(duel.id, duel);
    BattleFlowFixture f(pack);
    DramaHook hook;
    hook.install(f.t);
    auto s = f.resume({}, {"duel", "talk"});
    f.t.start(std::move(s));
    f.t.steps(240);
    // One map per scene, in order: the duel gets an entry for both officers, while the scene
    // without a duel gets an empty map.
    EXPECT_EQ(hook.terrain, (std::vector<TerrainMap>{{{"aide", "plain"}, {"hero", "plain"}}, {}}));
}

TEST(BattleFlow, AResumedBattleShowsItsReplayFromTheSavedPictureThenGoesOn) {
    BattleFlowFixture f;
    std::optional<ScreenSnapshot> saved;
    {
        // The block ends the first screen's life before the second is built, so whatever the
        // second shows must have come from the save.
        auto s = f.start();
        into_play(f, *s);
        // Saved while the opening and a move were still being shown.
        ASSERT_TRUE(s->execute(battle_context(f.t.app().context()), Command{Command::Move{0, {2, 5}}}));
        ASSERT_FALSE(s->show().anim().idle());
        saved = s->snapshot_battle();
    }
    ASSERT_TRUE(saved.has_value());
    auto& held = std::get<ScreenSnapshot::BattleInProgress>(saved->value);
    ASSERT_TRUE(held.replay.has_value());
    // A second fixture with its own app, as after a restart of the game.
    BattleFlowFixture g;
    ScreenPtr built = BattleScreen::resume_saved(battle_context(g.t.app().context()), held.battle,
                                                 std::nullopt, held.pending_scenes, held.replay);
    auto* s = dynamic_cast<BattleScreen*>(built.get());
    ASSERT_NE(s, nullptr);
    // The saved state already has unit 0 on (2, 5). The picture still starts on its old cell,
    // because the replay holds what the player had not yet seen.
    EXPECT_EQ(battle_screen::cell_of(s->show().visuals().units[0].pos), (map::Pos{2, 3}))
        << "the picture before the replay";
    for (int i = 0; i < 100 && flow_is<battle_screen::BattleFlow::Intro>(*s); ++i)
        static_cast<void>(g.frame(*s, 0.125f, test::confirm_input()));
    // Leaving the card hands the replay to the animation, so it no longer waits to be started.
    EXPECT_FALSE(s->pacing().replay_pending());
    EXPECT_FALSE(s->show().anim().idle()) << "the replay plays";
    bool walked = false;  // seen on the cell between: the move itself is shown again
    for (int i = 0; i < 4000 && !s->show().anim().idle(); ++i) {
        static_cast<void>(g.frame(*s, 1.0f / 30));
        walked = walked || battle_screen::cell_of(s->show().visuals().units[0].pos) == map::Pos{2, 4};
    }
    ASSERT_TRUE(s->show().anim().idle());
    // The session lets go of the replay on the frame after the animation ends.
    static_cast<void>(g.frame(*s, 1.0f / 30));
    EXPECT_TRUE(walked);
    EXPECT_EQ(battle_screen::cell_of(s->show().visuals().units[0].pos), (map::Pos{2, 5}));
    EXPECT_FALSE(s->session().replay().has_value()) << "shown, so no longer kept";
    // The replay changes the picture and not the battle: the state is the saved one throughout,
    // and no move is made twice.
    EXPECT_EQ(s->state(), held.battle);
}

TEST(BattleFlow, ChangedTerrainBringsItsPictureOntoTheMapAsItIsShown) {
    auto pack = test::flow_pack();
    pack::EventDef change;
    change.trigger = {variant::Trigger::TurnStart{1, battle::Side::Player}};
    // Two changes of terrain, one with a picture and one without, to show that the second leaves
    // no entry among the map's images.
    change.actions = {{variant::EventAction::SetTerrain{{5, 5}, "plain", "crater"}},
                      {variant::EventAction::SetTerrain{{6, 6}, "plain", std::nullopt}}};
    pack->battles.at("b1").events.push_back(change);
    BattleFlowFixture f(pack);
    auto s = f.start();
    into_play(f, *s);
    // The event has already run when play begins, so the state holds the picture at once; the map
    // view gets it when the animation reaches that step.
    ASSERT_FALSE(s->state().map_images.empty());
    EXPECT_TRUE(s->map_view().images().empty()) << "not before its step is shown";
    for (int i = 0; i < 4000 && !s->show().anim().idle(); ++i)
        static_cast<void>(f.frame(*s, 1.0f / 30));
    EXPECT_EQ(s->map_view().images(), (std::vector<battle::MapImage>{{{5, 5}, "crater"}}));
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
