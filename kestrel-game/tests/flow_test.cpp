/*
 * Tests how flow events turn into the next screen, and what that does to the campaign, the
 * automatic save and the rest of the app's state. Most tests install a pack and a campaign, pass
 * one event to next_screen_for_flow, and then look at the returned screen and at a journal of the
 * node screens that were built. Node screens are fakes made through hooks, while title, credits,
 * error and similar screens are told apart by name or by type. The last test sends an event
 * through the running application instead. The save label tests at the top need no app.
 */
#include "kestrel/game/flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/shell/cli.hpp"
#include "kestrel/game/snapshot.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/log.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using variant::Node;

// Fields other than the id and turn keep their defaults, so two calls with the same arguments give
// battles that compare equal.
battle::BattleState battle_of(std::string id, std::uint32_t turn) {
    battle::BattleState b;
    b.battle_id = std::move(id);
    b.turn = turn;
    return b;
}

TEST(SaveLabel, NamesTheBattleTheCampOrTheCampaign) {
    const load::LoadedPack pack = test::small_pack();
    // A copy, so that clearing the name leaves the first pack intact for the other cases.
    auto unnamed_battle_pack = pack;
    unnamed_battle_pack.battles.at("b1").name.clear();
    const battle::BattleState b1 = battle_of("b1", 3);
    const battle::BattleState lost = battle_of("gone", 12);
    struct Case {
        const char* node;
        const battle::BattleState* battle;
        const load::LoadedPack* pack;
        const char* label;
    };
    // A battle takes precedence over the node: the second case stands at camp1 but is labelled by
    // its battle. Without a battle the node decides, and nodes with no text of their own, or ids
    // the pack lacks, fall back to the campaign's title.
    const Case cases[] = {
        {"fight", &b1, &pack, "강변 전투 · 3턴"},
        {"camp1", &lost, &pack, "gone · 12턴"},  // a battle the pack lacks shows its id
        {"fight", &b1, &unnamed_battle_pack, " · 3턴"},
        {"camp1", nullptr, &pack, "북쪽 요새 — 겨울 진지"},
        {"camp2", nullptr, &pack, "강변 전투 준비"},
        {"camp3", nullptr, &pack, "출진 준비"},
        {"fight", nullptr, &pack, "강변 전투"},
        {"end", nullptr, &pack, "엔딩"},
        {"intro", nullptr, &pack, "북방 원정"},
        {"nowhere", nullptr, &pack, "북방 원정"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        campaign::CampaignState state = test::small_campaign();
        state.node = c.node;
        EXPECT_EQ(save_label(*c.pack, state, c.battle), c.label);
    }
}

TEST(SaveLabel, NewGameOptionsGoInBracketsFirst) {
    const load::LoadedPack pack = test::small_pack();
    campaign::CampaignState state = test::small_campaign();
    state.difficulty = campaign::Difficulty::Hard;
    state.free_edit = true;
    EXPECT_EQ(save_label(pack, state, nullptr), "[어려움·조정] 북쪽 요새 — 겨울 진지");
    // Resetting both options leaves only the extended rules, which shows that the bracket lists
    // just the options that differ from the usual game.
    state.difficulty = campaign::Difficulty::Normal;
    state.free_edit = false;
    state.extended_rules = true;
    EXPECT_EQ(save_label(pack, state, nullptr), "[확장] 북쪽 요새 — 겨울 진지");
}

// ---- the screens that follow each event ----

// The small pack with more roads: a battle that falls back to a drama when lost, one whose fallback loops
// forever, a branch on the flag "won" (camp2 when set, camp3 otherwise), an ending with a scene, and the
// compiled scene "intro_scene" that saves in the middle of a scene name.
load::LoadedPack flow_pack() {
    load::LoadedPack pack = test::small_pack();
    variant::Node::Branch fork;
    fork.id = "fork";
    fork.flag = "won";
    fork.then = "camp2";
    fork.else_ = "camp3";
    // Both ways lead back to the node itself, so no value of the flag can get the campaign out of
    // it. This gives the tests an advance that must fail.
    variant::Node::Branch loop;
    loop.id = "loop";
    loop.flag = "x";
    loop.then = "loop";
    loop.else_ = "loop";
    // The last two ids are where the campaign goes after a win and after a loss: winning fight2
    // leads to end_scene, losing it leads to retreat.
    pack.campaign.node.push_back(Node{Node::Battle{"fight2", "b1", "end_scene", "retreat"}});
    pack.campaign.node.push_back(Node{Node::Drama{"retreat", "retreat_scene", "camp1"}});
    pack.campaign.node.push_back(Node{Node::Battle{"fight3", "b1", "end", "loop"}});
    pack.campaign.node.push_back(Node{fork});
    pack.campaign.node.push_back(Node{loop});
    pack.campaign.node.push_back(Node{Node::Ending{"end_scene", "finale", "새벽"}});
    pack.scenes["intro_scene"] = {};
    return pack;
}

// Passing nullopt gives a battle that stopped without being decided, which the flow must refuse.
battle::BattleState finished(std::optional<battle::Outcome> outcome) {
    battle::BattleState b = battle_of("b1", 9);
    b.outcome = std::move(outcome);
    return b;
}

const battle::Outcome kVictory{battle::Outcome::Victory{}};
const battle::Outcome kDefeat{battle::Outcome::Defeat{}};

// The flow on a test app whose node screens are fakes named after what they were built from:
// "drama intro_scene", "ending finale 새벽", "camp 북쪽 요새 — 겨울 진지 b1", "battle b1", "resumed-battle",
// "resumed-scene". Each build also notes whether the automatic slot held a record at that moment.
class FlowTest : public ::testing::Test {
  protected:
    // Installs hooks that stand in for the real node screens. Each one records its arguments in a
    // journal entry or a field of the fixture, so a test can check both which screen was chosen
    // and what it was given.
    FlowTest() {
        t.hooks.drama = [this](ScreenContext&, std::string scene, save::SceneKind kind, TerrainMap terrain) {
            EXPECT_TRUE(terrain.empty());
            // An ending arrives through the same hook as a drama and differs only in its scene
            // kind, so the journal name is chosen from that. Anything else must be an ordinary
            // node scene.
            if (const auto* ending = std::get_if<save::SceneKind::Ending>(&kind.value))
                return built(fmt::format("ending {} {}", scene, ending->title));
            EXPECT_TRUE(std::holds_alternative<save::SceneKind::Node>(kind.value));
            return built("drama " + scene);
        };
        t.hooks.camp = [this](ScreenContext&, std::string title, std::vector<std::string> shop,
                              std::optional<std::string> battle) {
            shop_seen = std::move(shop);
            // A missing battle is written as "-" and an empty title as nothing, so a camp with
            // neither reads "camp", two spaces and "-".
            return built(fmt::format("camp {} {}", title, battle.value_or("-")));
        };
        t.hooks.battle = [this](ScreenContext&, std::string id) { return built("battle " + id); };
        t.hooks.resumed_scene = [this](ScreenContext&, save::SceneResume scene) {
            resumed_scene = std::move(scene);
            return built("resumed-scene");
        };
        t.hooks.resumed_battle = [this](ScreenContext&, snapshot::BattleInProgress saved) {
            resumed_with = std::move(saved);
            return built("resumed-battle");
        };
    }

    App& app() { return t.app(); }
    // The default argument is evaluated on each call, so every call installs a fresh pack and no
    // change made by an earlier test step carries over.
    void with_pack(load::LoadedPack pack = flow_pack()) {
        app().game() = std::make_shared<load::LoadedPack>(std::move(pack));
    }
    // Replaces the whole campaign, not just its node, so won battles and flags from an earlier
    // step are gone as well.
    void in_campaign(std::string node) {
        app().campaign() = test::small_campaign();
        app().campaign()->node = std::move(node);
    }
    ScreenPtr flow(FlowEvent event) { return next_screen_for_flow(app(), std::move(event)); }
    // A slot that cannot be read counts as having no save, so the tests can ask for an absent save
    // with a plain EXPECT_FALSE.
    std::optional<save::SaveGame> autosaved() {
        auto read = read_save_slot(app().storage(), SlotKind::automatic(), "base");
        if (!read) return std::nullopt;
        return std::move(*read);
    }
    // Reads the automatic slot at the moment the screen is built, so " +auto" in the journal
    // proves that a save was already there, not merely that one followed. The suffix goes only
    // into the journal; the screen itself keeps the plain name.
    ScreenPtr built(std::string name) {
        journal.push_back(name +
                          (read_save_slot(app().storage(), SlotKind::automatic(), "base") ? " +auto" : ""));
        return t.screen(std::move(name));
    }

    test::TestApp t;
    std::vector<std::string> journal;
    std::vector<std::string> shop_seen;
    std::optional<save::SceneResume> resumed_scene;
    std::optional<snapshot::BattleInProgress> resumed_with;
};

// The error screen's title, paragraphs and choices, or a note that the screen is another.
struct ErrorText {
    std::string title;
    std::vector<std::string> messages;
    // The defaults are the choices the flow's errors are expected to offer. Expected values can
    // therefore leave them out, while the comparison still covers them.
    std::vector<ErrorChoice> choices = {ErrorChoice::Title, ErrorChoice::Quit};
    bool operator==(const ErrorText&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show both sides of a failed
// comparison in readable form.
void PrintTo(const ErrorText& e, std::ostream* os) {
    *os << e.title << " |";
    for (const auto& m : e.messages)
        *os << " " << m;
}

// Never fails by itself: a null pointer or a screen of another type becomes a text naming what was
// there, so the comparison in the test fails with a useful message.
ErrorText error_of(const ScreenPtr& screen) {
    const auto* error = dynamic_cast<const ErrorScreen*>(screen.get());
    if (error == nullptr)
        return {fmt::format("(not an error screen: {})", screen ? screen->name() : "none"), {}};
    return {error->title(), error->messages(), error->choices()};
}

const ErrorText kNoPack{
    "데이터 팩 없음", {"데이터 팩이 로드되지 않았습니다. (UI 갤러리 모드에서는 게임을 시작할 수 없습니다.)"}};
const ErrorText kNoCampaign{"진행 중인 게임 없음", {"진행 중인 캠페인이 없습니다."}};

TEST_F(FlowTest, EventsThatNeedAPackOrACampaignSayWhichIsMissing) {
    struct Case {
        const char* name;
        bool pack;
        // A factory instead of a stored event, because flow consumes the event it is given and the
        // table of cases is const.
        std::function<FlowEvent()> event;
        const ErrorText* error;
    };
    const Case cases[] = {
        {"new game", false, [] { return FlowEvent{FlowEvent::NewGame{}}; }, &kNoPack},
        {"load", false, [] { return FlowEvent{FlowEvent::LoadGame{}}; }, &kNoPack},
        {"continue", false, [] { return FlowEvent{FlowEvent::Continue{}}; }, &kNoPack},
        {"next stage", false, [] { return FlowEvent{FlowEvent::NextStage{}}; }, &kNoPack},
        {"battle finished", false,
         [] { return FlowEvent{FlowEvent::BattleFinished::of(finished(kVictory))}; }, &kNoPack},
        {"continue", true, [] { return FlowEvent{FlowEvent::Continue{}}; }, &kNoCampaign},
        {"next stage", true, [] { return FlowEvent{FlowEvent::NextStage{}}; }, &kNoCampaign},
        {"battle finished", true, [] { return FlowEvent{FlowEvent::BattleFinished::of(finished(kVictory))}; },
         &kNoCampaign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << (c.pack ? " with a pack" : " without a pack"));
        // The pack left by the case before must go first. No case sets a campaign, so those with a
        // pack fail on the campaign instead, which also shows that the pack is checked first.
        app().game().reset();
        if (c.pack) with_pack();
        EXPECT_EQ(error_of(flow(c.event())), *c.error);
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(error_of(resume_saved_battle(app(), std::nullopt)), kNoCampaign);
    // The pack from the last case is still loaded, so the kept battle is now the only thing
    // missing.
    in_campaign("fight");
    EXPECT_EQ(error_of(resume_saved_battle(app(), std::nullopt)), kNoCampaign)
        << "a campaign without a kept battle has nothing to resume";
}

// No pack is installed in this test at all, so the four events must do without one.
TEST_F(FlowTest, EventsThatEndTheCampaignWorkWithoutAPack) {
    struct Case {
        FlowEvent event;
        const char* screen;
    };
    std::vector<Case> cases;
    cases.push_back({{FlowEvent::ToTitle{}}, "title"});
    cases.push_back({{FlowEvent::GameOver{}}, "gameover"});
    cases.push_back({{FlowEvent::Credits{"끝맺음"}}, "credits"});
    cases.push_back({{FlowEvent::Reload{}}, "loading"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // Set again in each round, since the event before has just cleared it and the check below
        // would otherwise prove nothing.
        in_campaign("fight");
        const ScreenPtr next = flow(std::move(c.event));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->name(), c.screen);
        EXPECT_FALSE(app().campaign());
    }
    // Of the four events only the reload builds a loading screen, so exactly one mode is recorded.
    EXPECT_EQ(t.loading_modes, std::vector<bool>{false});
}

TEST_F(FlowTest, CreditsShowTheEventsTitle) {
    in_campaign("end");
    const ScreenPtr next = flow({FlowEvent::Credits{"끝맺음"}});
    const auto* credits = dynamic_cast<const CreditsScreen*>(next.get());
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->ending_title(), "끝맺음");
    EXPECT_TRUE(credits->lines().empty());
}

TEST_F(FlowTest, NewGameReplacesTheCampaignAndShowsTheStartNode) {
    with_pack();
    in_campaign("fight");
    // Any value but zero will do here; it lets the check below tell a reset from a field that was
    // never touched.
    app().play_time_rest() = 0.7f;
    // The fields are difficulty, free editing and extended rules, in that order. The two flags
    // differ so that swapping them would show.
    const ScreenPtr next = flow({FlowEvent::NewGame{campaign::Difficulty::Easy, false, true}});
    EXPECT_EQ(journal, std::vector<std::string>{"drama intro_scene"});
    ASSERT_TRUE(app().campaign());
    EXPECT_EQ(app().campaign()->node, "intro");
    EXPECT_EQ(app().campaign()->difficulty, campaign::Difficulty::Easy);
    EXPECT_FALSE(app().campaign()->free_edit);
    EXPECT_TRUE(app().campaign()->extended_rules);
    EXPECT_TRUE(app().campaign()->roster.empty()) << "the pack's start, not the old campaign";
    EXPECT_EQ(app().play_time_rest(), 0);
    EXPECT_FALSE(autosaved()) << "no stage was advanced";
}

TEST_F(FlowTest, NewGameAtABranchAdvancesAndSavesAutomatically) {
    load::LoadedPack pack = flow_pack();
    // A branch has no screen, so starting on one forces the flow to move on at once. The flag
    // "won" is not set in a new game, so the branch leads to camp3.
    pack.campaign.start = "fork";
    with_pack(std::move(pack));
    flow({FlowEvent::NewGame{campaign::Difficulty::Hard, true, false}});
    EXPECT_EQ(journal, std::vector<std::string>{"camp  - +auto"}) << "camp3: no title and no battle";
    EXPECT_EQ(app().campaign()->node, "camp3");
    const auto saved = autosaved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->label, "[어려움·조정] 출진 준비");
    // The save must hold the campaign after the advance, at camp3, and not at the branch it
    // started from.
    EXPECT_EQ(saved->campaign, *app().campaign());
}

TEST_F(FlowTest, LoadGameResumesTheBattleBeforeTheScene) {
    with_pack();
    save::SaveGame save = capture_save(*app().game(), test::small_campaign(), nullptr);
    // The save stands at fight with a battle, a scene and a waiting scene all present, so the test
    // can show which of them decides the screen.
    save.campaign.node = "fight";
    save.battle = battle_of("b1", 5);
    save.scene = save::SceneResume{};
    save.scene->kind = {save::SceneKind::Overlay{}};
    save.scene->runner.scene = "intro_scene";
    save.pending_scenes = {"after_fight"};
    // Taken last, once the battle and scenes are in place, so that the version is worked out from
    // the finished save.
    save.version = save.content_version();
    // The running campaign stands at another node than the save, so the comparison below can tell
    // whether loading replaced it.
    in_campaign("camp2");
    app().play_time_rest() = 0.5f;
    flow({FlowEvent::LoadGame{save}});
    EXPECT_EQ(journal, std::vector<std::string>{"resumed-battle"}) << "and no automatic save";
    ASSERT_TRUE(resumed_with);
    // The scene is not lost when the battle wins: it travels inside the battle's resume data,
    // together with the scenes still waiting.
    ASSERT_TRUE(resumed_with->scene);
    EXPECT_EQ(resumed_with->scene->runner.scene, "intro_scene");
    EXPECT_EQ(resumed_with->pending_scenes, std::vector<std::string>{"after_fight"});
    EXPECT_FALSE(resumed_with->replay);
    EXPECT_EQ(app().campaign(), save.campaign);
    EXPECT_EQ(resumed_with->battle, save.battle);
    EXPECT_EQ(app().play_time_rest(), 0);
}

TEST_F(FlowTest, LoadGameWithoutABattleResumesTheSceneOrShowsTheNode) {
    with_pack();
    save::SaveGame base = capture_save(*app().game(), test::small_campaign(), nullptr);

    save::SaveGame in_scene = base;
    // Without the scene this node would open as "drama intro_scene", so the "resumed-scene" entry
    // shows that a saved scene goes before the node.
    in_scene.campaign.node = "intro";
    in_scene.scene = save::SceneResume{};
    in_scene.scene->runner.scene = "intro_scene";
    in_scene.pending_scenes = {"dropped"};
    in_scene.version = in_scene.content_version();
    flow({FlowEvent::LoadGame{in_scene}});
    ASSERT_TRUE(resumed_scene);
    EXPECT_EQ(resumed_scene->runner.scene, "intro_scene");

    flow({FlowEvent::LoadGame{base}});
    EXPECT_EQ(journal, (std::vector<std::string>{"resumed-scene", "camp 북쪽 요새 — 겨울 진지 b1"}));
    EXPECT_FALSE(autosaved()) << "loading shows the saved node as it is";

    save::SaveGame at_fork = base;
    at_fork.campaign.node = "fork";
    // With the flag set the branch takes its other way, to camp2, which has a battle but no title;
    // hence the two spaces in "camp  b1".
    at_fork.campaign.flags["won"] = 1;
    flow({FlowEvent::LoadGame{at_fork}});
    EXPECT_EQ(journal.back(), "camp  b1 +auto") << "a branch is advanced, which saves";
    EXPECT_EQ(app().campaign()->node, "camp2");
}

TEST_F(FlowTest, ASaveThatCannotGoOnLeavesTheCampaignAlone) {
    with_pack();
    // A different node from the one in the save, so a campaign replaced before the check would be
    // noticed.
    in_campaign("camp2");
    save::SaveGame save = capture_save(*app().game(), test::small_campaign(), nullptr);
    save.scene = save::SceneResume{};
    // The pack has no scene of this name. The flow has to find that out before it puts the saved
    // campaign in place.
    save.scene->runner.scene = "gone";
    save.version = save.content_version();
    EXPECT_EQ(error_of(flow({FlowEvent::LoadGame{save}})),
              (ErrorText{"기록을 불러올 수 없습니다",
                         {"기록된 장면 `gone`이(가) 데이터 팩에서 바뀌었거나 없어졌습니다"}}));
    EXPECT_EQ(app().campaign()->node, "camp2");
}

TEST_F(FlowTest, ContinueShowsEachKindOfNode) {
    with_pack();
    struct Case {
        const char* node;
        const char* screen;
    };
    const Case cases[] = {
        {"intro", "drama intro_scene"},
        {"camp1", "camp 북쪽 요새 — 겨울 진지 b1"},
        {"fight", "battle b1"},
        {"end_scene", "ending finale 새벽"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        in_campaign(c.node);
        // Continuing shows the current node without advancing, which is why no automatic save may
        // exist after the loop.
        flow({FlowEvent::Continue{}});
        EXPECT_EQ(journal.back(), c.screen);
    }
    EXPECT_FALSE(autosaved());

    // This ending has no scene to play, so the credits come straight away and with an empty title.
    // Unlike the Credits event, this path leaves the campaign in place.
    in_campaign("end");
    const ScreenPtr credits = flow({FlowEvent::Continue{}});
    ASSERT_EQ(credits->name(), "credits");
    EXPECT_EQ(dynamic_cast<const CreditsScreen&>(*credits).ending_title(), "");
    EXPECT_TRUE(app().campaign()) << "an ending without a scene keeps the campaign";
}

TEST_F(FlowTest, CampaignErrorsOfTheNodes) {
    with_pack();
    in_campaign("nowhere");
    EXPECT_EQ(
        error_of(flow({FlowEvent::Continue{}})),
        (ErrorText{"캠페인 오류", {"캠페인 노드 `nowhere`를 찾을 수 없습니다. 데이터 팩을 확인하세요."}}));
    const ErrorText advance = error_of(flow({FlowEvent::NextStage{}}));
    EXPECT_EQ(advance.title, "캠페인 오류");
    ASSERT_EQ(advance.messages.size(), 1u);
    // Only the opening of the message is fixed here; the rest comes from the failed advance and
    // need only name the node.
    EXPECT_TRUE(advance.messages[0].starts_with("다음 단계로 진행할 수 없습니다: ")) << advance.messages[0];
    EXPECT_NE(advance.messages[0].find("nowhere"), std::string::npos) << advance.messages[0];
    EXPECT_EQ(app().campaign()->node, "nowhere") << "the campaign keeps its node";

    // Loading or starting at a branch moves past it, so the function for a single node is called
    // directly to reach this error.
    const Node* fork = app().game()->campaign.node_by_id("fork");
    EXPECT_EQ(error_of(screen_for_node(app(), *fork)),
              (ErrorText{"캠페인 오류", {"분기 노드 `fork`는 화면을 가질 수 없습니다."}}));
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(autosaved());
}

// Covers both sides of the rule: moving on to a battle saves before the screen is built, and
// moving on to an ending does not save.
TEST_F(FlowTest, NextStageSavesBeforeTheNewScreenUnlessItIsAnEnding) {
    with_pack();
    in_campaign("camp1");
    flow({FlowEvent::NextStage{}});
    EXPECT_EQ(journal, std::vector<std::string>{"battle b1 +auto"});
    EXPECT_EQ(autosaved()->label, "강변 전투");

    // Removes the save made by the first half; otherwise the final check would find that one and
    // say nothing about the ending.
    ASSERT_TRUE(delete_save_slot(app().storage(), SlotKind::automatic(), "base"));
    in_campaign("fight2");  // its next node is the ending with a scene
    flow({FlowEvent::NextStage{}});
    EXPECT_EQ(journal.back(), "ending finale 새벽");
    EXPECT_EQ(app().campaign()->node, "end_scene");
    EXPECT_FALSE(autosaved());
}

// The battle screen owns its battle; the automatic save reads it from the screen's snapshot, as the quick
// save does, and leaves out a battle that has just been decided.
TEST_F(FlowTest, TheAutosaveTakesTheBattleInProgressFromTheStack) {
    with_pack();
    in_campaign("fight2");
    // The stack owns the screen; this pointer only lets the test change the snapshot while the
    // screen stays in place.
    test::FakeScreen* battle_screen = nullptr;
    t.start(t.screen("battle", false, false, &battle_screen));
    // The snapshot carries a waiting scene on purpose, so that the check for empty pending scenes
    // below has something to catch.
    battle_screen->snapshot_value = ScreenSnapshot{
        ScreenSnapshot::BattleInProgress{{"ambush"}, battle_of("b1", 4), std::nullopt, std::nullopt}};
    app().autosave();
    auto saved = autosaved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->battle, battle_of("b1", 4));
    EXPECT_EQ(saved->label, "강변 전투 · 4턴");
    EXPECT_TRUE(saved->pending_scenes.empty()) << "the automatic save keeps no scene";

    // The event is passed straight to the flow, so the old battle screen is still on the stack
    // when the save is made. Its snapshot now holds a decided battle, which must be left out, or
    // loading would bring back a fight that is already lost.
    battle_screen->snapshot_value =
        ScreenSnapshot{ScreenSnapshot::BattleInProgress{{}, finished(kDefeat), std::nullopt, std::nullopt}};
    flow({FlowEvent::BattleFinished::of(finished(kDefeat))});
    EXPECT_EQ(journal, std::vector<std::string>{"drama retreat_scene +auto"});
    saved = autosaved();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->battle) << "the decided battle on the old stack is over";
    EXPECT_EQ(saved->campaign.node, "retreat");
}

TEST_F(FlowTest, AFailedAutosaveIsALogLineAndAToast) {
    with_pack();
    in_campaign("camp1");
    const std::string key = save_slot_key("base", SlotKind::automatic());
    // A directory that is not empty stands where the slot's file should go, so the file cannot be
    // written or moved into place. This makes the save fail without any special hook in the
    // storage.
    std::filesystem::create_directories(t.storage_dir() / (key + ".json") / "blocked");
    const ScreenPtr next = flow({FlowEvent::NextStage{}});
    EXPECT_EQ(next->name(), "battle b1") << "the game goes on";
    ASSERT_FALSE(t.toasts().empty());
    EXPECT_TRUE(t.toasts().back().starts_with("자동 기록 실패: ")) << t.toasts().back();
    const auto logged = t.log();
    // The failure must reach the log as an error under the flow's own target, besides the toast
    // meant for the player.
    EXPECT_TRUE(std::ranges::any_of(logged, [](const platform::LogRecord& r) {
        return r.level == platform::LogLevel::Error && r.target == platform::log_target::kFlow &&
               r.text.starts_with("autosave failed: ");
    }));
}

TEST_F(FlowTest, AWonBattleGoesIntoTheCampaignAndOn) {
    with_pack();
    in_campaign("fight");
    const ScreenPtr next = flow({FlowEvent::BattleFinished::of(finished(kVictory))});
    EXPECT_EQ(next->name(), "credits") << "the node after the battle is the ending without a scene";
    ASSERT_TRUE(app().campaign());
    EXPECT_EQ(app().campaign()->node, "end");
    // The campaign records the id of the battle, "b1", and not that of the node, "fight".
    EXPECT_EQ(app().campaign()->battles_won, std::vector<std::string>{"b1"});
    EXPECT_FALSE(autosaved()) << "the ending is not saved";
}

TEST_F(FlowTest, ABattleWithoutAnOutcomeIsAnError) {
    with_pack();
    in_campaign("fight");
    // The error must come before any change to the campaign: the node stays and no win is
    // recorded.
    EXPECT_EQ(error_of(flow({FlowEvent::BattleFinished::of(finished(std::nullopt))})),
              (ErrorText{"전투 오류", {"전투가 끝나지 않은 상태로 종료되었습니다."}}));
    EXPECT_EQ(app().campaign()->node, "fight");
    EXPECT_TRUE(app().campaign()->battles_won.empty());
}

TEST_F(FlowTest, ALostBattleFallsBackOrEndsTheCampaign) {
    with_pack();
    in_campaign("fight2");
    flow({FlowEvent::BattleFinished::of(finished(kDefeat))});
    // A loss with a fallback counts as an advance like any other, so it is saved before the drama
    // is built.
    EXPECT_EQ(journal, std::vector<std::string>{"drama retreat_scene +auto"});
    EXPECT_EQ(app().campaign()->node, "retreat");
    EXPECT_TRUE(app().campaign()->battles_won.empty());

    // The fallback exists but can never reach a node with a screen, so this is reported as a
    // campaign error and not as a game over.
    in_campaign("fight3");
    const ErrorText looped = error_of(flow({FlowEvent::BattleFinished::of(finished(kDefeat))}));
    EXPECT_EQ(looped.title, "캠페인 오류");
    ASSERT_EQ(looped.messages.size(), 1u);
    EXPECT_TRUE(looped.messages[0].starts_with("패배 후 진행할 수 없습니다: ")) << looped.messages[0];

    // No fallback: the campaign is gone before the game-over screen is built.
    for (const char* node : {"fight", "camp1", "nowhere"}) {
        SCOPED_TRACE(node);
        in_campaign(node);
        const ScreenPtr next = flow({FlowEvent::BattleFinished::of(finished(kDefeat))});
        EXPECT_EQ(next->name(), "gameover");
        EXPECT_FALSE(app().campaign());
    }
}

// A music job that reports its own destruction through a flag, so a test can see that the app has
// let go of it. It keeps only the flag's address, so the flag must outlive the job.
class DroppedJob final : public OriginalMusicJob {
  public:
    explicit DroppedJob(bool& dropped) : dropped_(&dropped) {}
    ~DroppedJob() override { *dropped_ = true; }
    bool poll(ScreenContext&) override { return false; }

  private:
    bool* dropped_;
};

// Puts something in each place that a reload has to clear, then checks every one after a single
// event.
TEST_F(FlowTest, ReloadDropsEverythingLoaded) {
    with_pack();
    in_campaign("camp1");
    app().audio().play_music("title");
    bool job_dropped = false;
    app().music_job() = std::make_unique<DroppedJob>(job_dropped);
    app().memfs().install("converted", {{"a.txt", {1, 2}}});
    // Asking for a texture is enough to give the store some work; the result is not needed, hence
    // the cast.
    static_cast<void>(app().assets().texture("ui/nothing-here"));
    // A value that a search for the data directories would not give, so the comparison below shows
    // that the search was run again and the old result dropped.
    app().data_dirs().pack_prefix = "stale/";

    const ScreenPtr next = flow({FlowEvent::Reload{}});
    EXPECT_EQ(next->name(), "loading");
    EXPECT_EQ(t.loading_modes, std::vector<bool>{false});
    EXPECT_FALSE(app().campaign());
    EXPECT_FALSE(app().game());
    EXPECT_FALSE(app().audio().requested());
    EXPECT_TRUE(job_dropped);
    EXPECT_FALSE(app().music_job());
    EXPECT_FALSE(app().memfs().root());
    EXPECT_EQ(app().data_dirs(), find_data_dirs(app().cli(), app().log()));
    EXPECT_EQ(app().assets().queued_jobs(), 0u) << "a new store, without the old one's load";
}

// The title's new game through the application: the fade, the flow, the start node's screen.
TEST_F(FlowTest, TheApplicationAppliesTheFlowsScreen) {
    with_pack();
    // Connects the test app's flow hook to the real function. The hook receives a const reference,
    // so the event is copied before it is handed on.
    t.on_flow = [](App& a, const FlowEvent& event) { return next_screen_for_flow(a, FlowEvent(event)); };
    test::FakeScreen* title = nullptr;
    t.start(t.screen("title", false, false, &title));
    t.steps(2, 0.1f);
    // Queues the title's answer only after the first steps, when the title is already running; the
    // steps that follow give the fade time to finish and the new screen time to appear.
    title->answers.push_back([] { return flow_request({FlowEvent::NewGame{}}); });
    t.steps(5, 0.1f);
    EXPECT_EQ(t.top_name(), "drama intro_scene");
    // A single screen on the stack means that the title was replaced and not merely covered.
    EXPECT_EQ(t.app().stack().size(), 1u);
    EXPECT_TRUE(t.app().campaign());
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
