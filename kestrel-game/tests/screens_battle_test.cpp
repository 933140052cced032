/*
 * Drives a battle screen through its life: creation from a campaign or a save, commands, replay,
 * art loading, camera, cursor and undo. The fixture's app owns the pack and campaign, and contexts
 * are taken from it when needed, so a test that wants another pack sets it before building the
 * screen. Some tests call the screen directly and see state before any step has run. Others hand
 * it to the app, keep a raw pointer and step until files have loaded. Small helpers supply file
 * bytes and filter the log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/core.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/battle/command.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/audio.hpp"
#include "kestrel/game/flow.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/image.hpp"
#include "support/battle_flow.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

using battle_screen::battle_context;
using battle_screen::BattleScreen;
using battle_screen::Pushed;

using battle::Command;

// The small pack with a 12 x 10 battle b1 of two soldiers a side.
std::shared_ptr<load::LoadedPack> battle_pack() {
    // The order of the units matters, because the tests address them by position from zero: 0 and
    // 1 are the player's, 2 and 3 the enemy's. The cursor test expects the first player cell (2,
    // 3), and the enemy track `storm` must turn up in the sound requests.
    auto pack = test::plain_field_pack();
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.bgm_enemy = "storm";
    b1.units = {test::flow_spawn(variant::Side::Player, "갑", {2, 3}),
                test::flow_spawn(variant::Side::Player, "을", {3, 3}),
                test::flow_spawn(variant::Side::Enemy, "병", {9, 7}),
                test::flow_spawn(variant::Side::Enemy, "정", {10, 7})};
    return pack;
}

// GoogleTest builds a new fixture for each test, so a pack or campaign changed in one test does
// not reach the next.
class BattleScreenTest : public ::testing::Test {
  protected:
    BattleScreenTest() {
        t.app().game() = battle_pack();
        t.app().campaign() = test::small_campaign();
    }

    // Creation reports failure by returning an error screen, not by throwing, so the type is
    // checked here and a wrong screen ends the test with its name. The callable gives the same
    // number at each call, which keeps runs repeatable.
    std::unique_ptr<BattleScreen> start() {
        ScreenPtr screen =
            BattleScreen::start_from_campaign(battle_context(t.app().context()), "b1", [] { return 7; });
        auto* battle = dynamic_cast<BattleScreen*>(screen.get());
        if (battle == nullptr) throw std::runtime_error("no battle screen: " + std::string(screen->name()));
        // Ownership leaves `screen` only after the check above, so the throw still frees the
        // screen. From here the typed pointer is the one owner.
        static_cast<void>(screen.release());
        return std::unique_ptr<BattleScreen>(battle);
    }

    test::TestApp t;
};

// Each bad input must end in an error screen with one exact message. The resume cases go one check
// deeper each time: no saved state, then a battle id the pack lacks, then a known battle with a
// unit whose class is missing.
TEST_F(BattleScreenTest, CreationErrorsShowTheirTexts) {
    struct Case {
        std::string name;
        // Takes the context by mutable reference so that a case can spoil it before it creates the
        // screen.
        std::function<ScreenPtr(battle_screen::BattleContext&)> build;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no campaign",
         [](battle_screen::BattleContext& c) {
             // Only this case's context loses its campaign; the loop makes a new context from the
             // app for each case.
             c.campaign = nullptr;
             return BattleScreen::start_from_campaign(c, "b1");
         },
         "진행 중인 캠페인이 없습니다."},
        {"unknown battle",
         [](battle_screen::BattleContext& c) { return BattleScreen::start_from_campaign(c, "b9"); },
         "전투 `b9`를 시작할 수 없습니다: unknown battle `b9`"},
        {"nothing to resume",
         [](battle_screen::BattleContext& c) {
             return BattleScreen::resume_saved(c, std::nullopt, std::nullopt, {}, std::nullopt);
         },
         "이어서 할 전투 기록이 없습니다."},
        {"saved battle not in the pack",
         [](battle_screen::BattleContext& c) {
             battle::BattleState s;
             s.battle_id = "gone";
             return BattleScreen::resume_saved(c, s, std::nullopt, {}, std::nullopt);
         },
         "기록된 전투 `gone`가 데이터 팩에 없습니다."},
        {"saved class not in the pack",
         [](battle_screen::BattleContext& c) {
             battle::BattleState s;
             // The battle has to exist in the pack, or the message about the battle would come
             // before the class is looked at.
             s.battle_id = "b1";
             battle::Unit u;
             u.name = "갑";
             u.class_ = "wizard";
             s.units.push_back(u);
             return BattleScreen::resume_saved(c, s, std::nullopt, {}, std::nullopt);
         },
         "기록된 부대 `갑`의 병종 `wizard`이(가) 데이터 팩에 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle_screen::BattleContext ctx = battle_context(t.app().context());
        ScreenPtr screen = c.build(ctx);
        const auto* error = dynamic_cast<const ErrorScreen*>(screen.get());
        // A fatal check, because the pointer is read next; it also ends the test without running
        // the remaining cases.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->title(), "전투 오류");
        EXPECT_EQ(error->messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(BattleScreenTest, ANewBattleStartsWithTheCameraOnThePlayer) {
    const auto screen = start();
    EXPECT_EQ(screen->state().battle_id, "b1");
    // The first player unit in spawn order stands at (2, 3).
    EXPECT_EQ(screen->control().cursor(), (map::Pos{2, 3}));
    EXPECT_TRUE(screen->pacing().fresh());
    // 12 x 10 cells of 16 fit the 480 x 254 view: centred.
    EXPECT_EQ(screen->camera().scroll(), (platform::Point{-144, -47}));
    EXPECT_EQ(screen->camera().view(), (platform::Rect{0, 16, 480, 254}));
    // Before the battle has begun a save takes nothing of it.
    EXPECT_FALSE(screen->snapshot_battle().has_value());
    // A known id gives the character's name, and an unknown one comes back unchanged.
    EXPECT_EQ(screen->display_name("hero"), "레온");
    EXPECT_EQ(screen->display_name("nobody"), "nobody");
}

// Commands given before the animation ends are added to the replay already open. Its `before`
// stays the state ahead of `begin`, and its events are those of the opening, the wait and the end
// of the phase, in that order.
TEST_F(BattleScreenTest, CommandsWhileAnimatingExtendOneReplayAndARefusalChangesNothing) {
    const auto screen = start();
    const battle_screen::BattleContext ctx = battle_context(t.app().context());
    // Has to be taken before `begin`, since the replay starts from this state.
    const battle::BattleState before = screen->state();
    const battle::Events opening = screen->begin();
    // The rest of the test depends on commands arriving while something still plays, so an idle
    // animation ends it here.
    ASSERT_FALSE(screen->show().anim().idle()) << "the phase banner plays";
    const auto first = screen->execute(ctx, Command{Command::Wait{0}});
    ASSERT_TRUE(first.has_value());
    const auto second = screen->execute(ctx, Command{Command::EndPhase{}});
    ASSERT_TRUE(second.has_value()) << ::testing::PrintToString(t.log_texts());
    ASSERT_TRUE(screen->session().replay().has_value());
    EXPECT_EQ(screen->session().replay()->before, before);
    battle::Events all = opening;
    all.insert(all.end(), first->begin(), first->end());
    all.insert(all.end(), second->begin(), second->end());
    EXPECT_EQ(screen->session().replay()->events, all);

    // State, replay and queue length are noted before the refused command, so that each can be
    // compared after it.
    const battle::BattleState kept = screen->state();
    const auto replay = screen->session().replay();
    const std::size_t queued = screen->show().anim().queue.size();
    // Emptied so that the single record expected below can only come from the refused command.
    t.platform().log.clear();
    // The battle has four units, so 99 names none and the command is refused.
    EXPECT_FALSE(screen->execute(ctx, Command{Command::Wait{99}}).has_value());
    EXPECT_EQ(screen->state(), kept);
    EXPECT_EQ(screen->session().replay(), replay);
    EXPECT_EQ(screen->show().anim().queue.size(), queued);
    const auto log = t.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, platform::LogLevel::Error);
    EXPECT_EQ(log[0].target, "kestrel_game::screens::battle");
    // Only the start and the word `rejected` are compared; the reason that follows is left open.
    EXPECT_TRUE(log[0].text.starts_with("battle action Wait")) << log[0].text;
    EXPECT_NE(log[0].text.find(" rejected: "), std::string::npos) << log[0].text;

    // Once shown, the battle is settled and a save takes it with no replay.
    screen->refresh();
    // No step runs in this test, so the flow is put into play by hand before the snapshot.
    screen->pacing().flow().value = battle_screen::BattleFlow::Play{};
    const auto snap = screen->snapshot_battle();
    ASSERT_TRUE(snap.has_value());
    const auto& saved = std::get<ScreenSnapshot::BattleInProgress>(snap->value);
    EXPECT_EQ(saved.battle, screen->state());
    EXPECT_FALSE(saved.replay.has_value());
}

// A saved battle with a replay whose events raised the scenes `raised`, and the save's pending list.
struct ResumeCase {
    std::string name;
    // The whole list as saved, including scenes that the replay's own events will raise again.
    std::vector<std::string> pending;
    std::vector<std::string> raised;
    // When false, the replay's `before` state loses one unit and so has three against the saved
    // four.
    bool same_units = true;
    // Whether the replay survives the resume; the screen, the session, the map and the next save
    // must all agree on it.
    bool kept;
    std::vector<std::string> scenes_left;  // the new scenes waiting once the replay is taken or dropped
};

// A replay is kept when the pending list ends with the raised scenes in the same order and the
// unit counts match. With `old, a, b` pending and `a, b` raised, only `old` is left waiting,
// because the replay brings the other two back. With `old, b, a` the endings differ, so the replay
// is dropped and all three wait as new scenes. A replay that raises nothing passes the scene test
// with any list.
TEST_F(BattleScreenTest, AResumedReplayIsKeptOnlyWhenThePendingScenesEndWithItsScenes) {
    // Serves only as a source for a valid saved state, which the cases share.
    const auto fresh = start();
    const battle::BattleState saved = fresh->state();
    const std::vector<ResumeCase> cases{
        {"no scenes", {"old"}, {}, true, true, {"old"}},
        {"its scenes last", {"old", "a", "b"}, {"a", "b"}, true, true, {"old"}},
        {"its scenes out of order", {"old", "b", "a"}, {"a", "b"}, true, false, {"old", "b", "a"}},
        {"its scene already shown", {"old"}, {"a"}, true, false, {"old"}},
        {"another unit count", {}, {}, false, false, {}},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        battle::BattleReplay replay{saved, {}};
        if (!c.same_units) replay.before.units.pop_back();
        for (const std::string& scene : c.raised)
            replay.events.push_back({battle::BattleEvent::Drama{scene, {}}});
        save::SceneResume paused;
        paused.kind = {save::SceneKind::Overlay{}};
        paused.choice = std::vector<std::string>{"간다", "남는다"};
        ScreenPtr built =
            BattleScreen::resume_saved(battle_context(t.app().context()), saved, paused, c.pending, replay);
        // `built` keeps ownership, so this pointer is good until the end of the pass.
        auto* screen = dynamic_cast<BattleScreen*>(built.get());
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(screen->pacing().fresh());
        EXPECT_EQ(screen->pacing().replay_pending(), c.kept);
        EXPECT_EQ(screen->session().replay().has_value(), c.kept);
        // While the replay waits, the map has to show the state from before its events, not the
        // saved outcome.
        EXPECT_EQ(screen->map_view().showing_before(), c.kept);
        // The interrupted scene is resumed first, ahead of the new ones.
        std::vector<battle_screen::PendingDrama> expected{{battle_screen::PendingDrama::Resume{paused}}};
        for (const std::string& id : c.scenes_left)
            expected.push_back({battle_screen::PendingDrama::NewScene{id}});
        EXPECT_EQ(screen->pending_dramas(), expected);
        // A resumed battle is saved at once, with the replay while its scenes wait.
        const auto snap = screen->snapshot_battle();
        ASSERT_TRUE(snap.has_value());
        const auto& kept = std::get<ScreenSnapshot::BattleInProgress>(snap->value);
        EXPECT_EQ(kept.replay.has_value(), c.kept);
        EXPECT_EQ(kept.scene, paused);
        // The saved list is the full one again, even when the replay holds some of its scenes
        // back. In the second case only `old` waits on the screen, yet the save has `old, a, b`,
        // so it can be resumed by the same rule.
        EXPECT_EQ(kept.pending_scenes, c.pending);
    }
}

// The request list is compared whole, so order and repeats count as well as names. Four units need
// just two sheets, one for each side.
TEST_F(BattleScreenTest, EnteringRequestsTheArtFilesPicturesAndSoundsOnceEach) {
    auto pack = battle_pack();
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.map.image = "river";
    pack::EventDef flood;
    // The terrain changes sit inside a nested action, so their pictures are found only if the
    // search goes into it. `flooded` is new, while `river` is already the map's picture and must
    // not be asked for twice.
    variant::EventAction::When when;
    when.actions = {{variant::EventAction::SetTerrain{{1, 1}, "plain", "flooded"}},
                    {variant::EventAction::SetTerrain{{2, 1}, "plain", "river"}}};
    flood.actions = {{std::move(when)}};
    b1.events = {flood};
    // Set before `start()` in the next line, which reads the pack from the app.
    t.app().game() = pack;
    t.start(start());
    t.steps(3);
    std::vector<std::string> expected{
        "pack/gfx/tiles/terrain.toml",   "pack/gfx/units/units.toml", "pack/gfx/fx/fx.toml",
        "pack/gfx/ui/flags.png",         "pack/gfx/ui/icons.png",     "pack/gfx/units/foot_player.png",
        "pack/gfx/units/foot_enemy.png", "pack/gfx/maps/river.png",   "pack/gfx/maps/flooded.png"};
    for (const std::string_view cue : battle_screen::kBattleCues) {
        // Effects are expected as wav before ogg; the music tracks below have it the other way
        // round.
        expected.push_back(fmt::format("pack/sfx/{}.wav", cue));
        expected.push_back(fmt::format("pack/sfx/{}.ogg", cue));
    }
    for (const std::string_view track : {"battle", "storm", "victory", "defeat"}) {
        expected.push_back(fmt::format("pack/bgm/{}.ogg", track));
        expected.push_back(fmt::format("pack/bgm/{}.wav", track));
    }
    EXPECT_EQ(t.platform().files.requested(), expected);
    EXPECT_EQ(t.app().audio().requested(), std::optional<std::string>("battle"));
}

// Goes the whole way from the title through the flow handler to the battle, with no screen built
// by hand.
TEST_F(BattleScreenTest, ANewGameWhoseFirstNodeIsABattleReachesTheBattleScreen) {
    auto pack = battle_pack();
    pack->campaign.start = "fight";
    t.app().game() = pack;
    // Starting a battle without a campaign gives an error screen, so reaching the battle shows
    // that the new game made its own campaign.
    t.app().campaign().reset();
    t.hooks.battle = battle_screen::new_battle;
    t.on_flow = [](App& app, const FlowEvent& event) { return next_screen_for_flow(app, event); };
    t.start(t.screen("title"));
    t.steps(5);
    t.app().handle_request(flow_request({FlowEvent::NewGame{}}));
    t.steps(30);
    EXPECT_EQ(t.top_name(), "battle");
    const auto* screen = dynamic_cast<const BattleScreen*>(t.app().top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state().battle_id, "b1");
}

// Makes a plain w x h picture with four bytes a pixel, all 200, and throws the encoder's error if
// it fails. The width is widened first so that the product is not computed in 32 bits.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
    platform::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200)};
    auto bytes = platform::encode_png(img);
    if (!bytes) throw std::runtime_error(bytes.error());
    return std::move(*bytes);
}

// The warnings the battle screen logged, in order.
std::vector<std::string> battle_warnings(const std::vector<platform::LogRecord>& log) {
    std::vector<std::string> out;
    for (const platform::LogRecord& r : log)
        if (r.level == platform::LogLevel::Warning && r.target == battle_screen::kLogTarget)
            out.push_back(r.text);
    return out;
}

// Copies the characters without a closing zero. Empty text gives an empty file, which is not the
// same as a missing one.
std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The picture must match the map exactly: 12 x 10 cells of 16 make 192 x 160 pixels. Otherwise the
// canvas is built from chunks and one warning says why.
TEST_F(BattleScreenTest, AMapPictureOfTheWrongSizeGivesWayToTheTileSet) {
    struct Case {
        std::string name;
        std::uint32_t w, h;
        bool picture;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases{
        {"the map's size", 192, 160, true, {}},
        {"another size",
         100,
         100,
         false,
         {"gfx/maps/river.png is 100x100 pixels, the map needs 192x160; drawing the tileset"}},
        {"unreadable", 0, 0, false, {"gfx/maps/river.png unavailable; drawing the tileset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own app, because files and log records from an earlier case would
        // spoil the exact comparison of warnings.
        test::TestApp app;
        auto pack = battle_pack();
        pack->battles.at("b1").map.image = "river";
        app.app().game() = pack;
        app.app().campaign() = test::small_campaign();
        app.platform().files.add("pack/gfx/tiles/terrain.toml", text_bytes(""));
        // The units and effects files are there, so only the map's warnings show.
        app.platform().files.add("pack/gfx/units/units.toml", text_bytes(""));
        app.platform().files.add("pack/gfx/fx/fx.toml", text_bytes(""));
        // A width of 0 means that no picture file is added at all.
        if (c.w > 0) app.platform().files.add("pack/gfx/maps/river.png", png(c.w, c.h));
        ScreenPtr built = BattleScreen::start_from_campaign(battle_context(app.app().context()), "b1");
        // Taken before the move below, after which the app owns the screen.
        auto* screen = static_cast<BattleScreen*>(built.get());
        app.start(std::move(built));
        app.steps(40);
        EXPECT_EQ(
            std::holds_alternative<battle_screen::MapCanvas::Picture>(screen->map_view().canvas().source),
            c.picture);
        EXPECT_EQ(screen->map_view().picture().has_value(), c.picture);
        if (!c.picture) {
            EXPECT_TRUE(
                std::holds_alternative<battle_screen::MapCanvas::Chunks>(screen->map_view().canvas().source));
        }
        EXPECT_EQ(battle_warnings(app.log()), c.warnings);
    }
}

// Entering again with the same art keeps the built canvas. A changed style drops it at once but
// keeps the picture's name, so that the picture can be loaded again.
TEST_F(BattleScreenTest, ChangingTheArtStyleReloadsTheMapPictureOnReturn) {
    auto pack = battle_pack();
    pack->battles.at("b1").map.image = "river";
    t.app().game() = pack;
    t.platform().files.add("pack/gfx/tiles/terrain.toml", text_bytes(""));
    t.platform().files.add("pack/gfx/maps/river.png", png(192, 160));
    auto screen = start();
    BattleScreen* kept = screen.get();
    t.start(std::move(screen));
    t.steps(40);
    // Without a loaded picture at this point the later checks would prove nothing.
    ASSERT_TRUE(std::holds_alternative<battle_screen::MapCanvas::Picture>(kept->map_view().canvas().source));
    EXPECT_EQ(kept->map_view().picture_art(), 0);
    kept->enter_battle(battle_context(t.app().context()), true);
    EXPECT_TRUE(std::holds_alternative<battle_screen::MapCanvas::Picture>(kept->map_view().canvas().source))
        << "same art: kept";
    t.app().settings().art = store::ArtStyle::Remake;
    kept->enter_battle(battle_context(t.app().context()), true);
    // Checked with no step in between, so the canvas is seen after it was dropped and before
    // anything could rebuild it.
    EXPECT_FALSE(kept->map_view().canvas().built());
    EXPECT_EQ(kept->map_view().picture_art(), 2);
    EXPECT_EQ(kept->map_view().picture(), std::optional<std::string>("maps/river"));
}

// The camera starts with cells of 16 and must be rebuilt when the tile set says 8. The map is then
// 96 x 80 pixels, and centring it gives (96 - 480) / 2 = -192 and (80 - 254) / 2 = -87. The layer
// has a frame rate but nothing to draw, which costs a warning and not the tile set.
TEST_F(BattleScreenTest, ATileSetWithOtherCellsRebuildsTheCameraAndLogsItsLayers) {
    t.platform().files.add("pack/gfx/tiles/terrain.toml",
                           text_bytes("tile_size = 8\n[tiles.plain]\nlayers = [{ fps = 1.0 }]\n"));
    t.platform().files.add("pack/gfx/units/units.toml", text_bytes(""));
    t.platform().files.add("pack/gfx/fx/fx.toml", text_bytes(""));
    auto screen = start();
    BattleScreen* kept = screen.get();
    t.start(std::move(screen));
    t.steps(40);
    ASSERT_TRUE(kept->map_view().tileset().has_value());
    EXPECT_EQ(kept->camera().cell_size(), 8);
    EXPECT_EQ(kept->map_view().canvas().cell_size, 8);
    EXPECT_EQ(kept->camera().map_size(), (platform::Size{96, 80}));
    EXPECT_EQ(kept->camera().scroll(), (platform::Point{-192, -87}));
    EXPECT_EQ(
        battle_warnings(t.log()),
        (std::vector<std::string>{
            "gfx/tiles/terrain.toml: tile `plain` layer 0: a layer needs `cells`, `auto` or `frames`"}));
}

// A text where the tile size should be a number makes the file unusable. The screen goes on
// without a tile set and still builds its chunks.
TEST_F(BattleScreenTest, AnUnreadableTerrainFileDrawsFlatTerrain) {
    t.platform().files.add("pack/gfx/tiles/terrain.toml", text_bytes("tile_size = \"big\"\n"));
    auto screen = start();
    BattleScreen* kept = screen.get();
    t.start(std::move(screen));
    t.steps(40);
    EXPECT_FALSE(kept->map_view().tileset().has_value());
    EXPECT_TRUE(std::holds_alternative<battle_screen::MapCanvas::Chunks>(kept->map_view().canvas().source));
    const auto texts = t.log_texts();
    // Only the start of the message is compared, since the rest is the reason for the failure.
    EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& s) {
        return s.starts_with("gfx/tiles/terrain.toml unavailable, drawing flat terrain: ");
    })) << ::testing::PrintToString(texts);
}

// What was pushed on top decides whose flags count on return: after a scene the campaign's are
// copied into the battle, after a menu they are not.
TEST_F(BattleScreenTest, ReturningFromASceneTakesTheCampaignsFlagsAndResumesTheAnimation) {
    auto screen = start();
    screen->pacing().set_pushed(Pushed::Drama);
    screen->show().anim().paused = true;
    // Set after the screen was built, so the battle can get it only through `enter_battle`.
    t.app().campaign()->flags["gate_open"] = 1;
    screen->enter_battle(battle_context(t.app().context()), true);
    EXPECT_EQ(screen->state().flags.at("gate_open"), 1);
    EXPECT_FALSE(screen->show().anim().paused);
    // The mark is cleared on return, so the menu half below has to set its own.
    EXPECT_EQ(screen->pacing().pushed(), Pushed::Nothing);
    // Back from a menu screen the battle's flags stay its own.
    screen->pacing().set_pushed(Pushed::Menu);
    t.app().campaign()->flags["gate_open"] = 5;
    screen->enter_battle(battle_context(t.app().context()), true);
    EXPECT_EQ(screen->state().flags.at("gate_open"), 1);
}

// The map grows to 60 x 40 cells, or 960 x 640 pixels, so it no longer fits the view and the
// camera has somewhere to go.
TEST_F(BattleScreenTest, TheCursorGoesToTheFirstCandidateAndTheCameraFollows) {
    auto pack = battle_pack();
    pack->battles.at("b1").map.rows.clear();
    for (int i = 0; i < 40; ++i)
        pack->battles.at("b1").map.rows += std::string(60, '.') + "\n";
    pack->battles.at("b1").units.push_back(test::flow_spawn(variant::Side::Enemy, "무", {50, 30}));
    t.app().game() = pack;
    auto screen = start();
    const battle::BattleState& s = screen->state();
    const std::vector<std::uint64_t> targets{4, 2, 77};
    // The results keep the order of the targets and not of the units: 4 is the unit added above, 2
    // the first enemy, and 77 matches no unit and is skipped.
    EXPECT_EQ(battle_screen::candidate_cells(s, targets), (std::vector<map::Pos>{{50, 30}, {9, 7}}));
    const std::vector<map::Pos> cells{{0, 0}, {9, 7}, {10, 7}};
    // The first cell with a unit on it wins, so (0, 0) is passed over. If no cell has one, the
    // first cell is taken, and an empty list gives nothing.
    EXPECT_EQ(battle_screen::strategy_candidate(s, cells), (map::Pos{9, 7}));
    EXPECT_EQ(battle_screen::strategy_candidate(s, std::vector<map::Pos>{{1, 1}}), (map::Pos{1, 1}));
    EXPECT_FALSE(battle_screen::strategy_candidate(s, {}).has_value());

    screen->cursor_to_candidate(battle_screen::candidate_cells(s, targets).front());
    EXPECT_EQ(screen->control().cursor(), (map::Pos{50, 30}));
    EXPECT_EQ(screen->camera().mode(), 1);
    // The far edge of the cell plus a margin of 32 is brought to the edge of the view. That gives
    // 816 + 32 - 480 = 368 across and 496 + 32 - 254 = 274 down.
    EXPECT_EQ(screen->camera().target(), (platform::Point{51 * 16 + 32 - 480, 31 * 16 + 32 - 254}));
    // No candidate leaves the cursor where it was.
    screen->cursor_to_candidate(std::nullopt);
    EXPECT_EQ(screen->control().cursor(), (map::Pos{50, 30}));
}

// With no player unit to start from, cursor and camera fall back to the top left. The map must be
// larger than the view here, because a small one would be centred at a negative scroll.
TEST_F(BattleScreenTest, ABattleWithoutPlayerUnitsStartsAtTheMapsCorner) {
    auto pack = battle_pack();
    pack->battles.at("b1").map.rows.clear();
    for (int i = 0; i < 40; ++i)
        pack->battles.at("b1").map.rows += std::string(60, '.') + "\n";
    auto& units = pack->battles.at("b1").units;
    std::erase_if(units, [](const pack::UnitSpawn& u) { return u.side == variant::Side::Player; });
    t.app().game() = pack;
    auto screen = start();
    EXPECT_EQ(screen->control().cursor(), (map::Pos{0, 0}));
    EXPECT_EQ(screen->camera().scroll(), (platform::Point{0, 0}));
}

// Undoing restores the whole state, removes the replay and puts the drawn unit back, and it works
// a single time for one move.
TEST_F(BattleScreenTest, AMoveAloneCanBeTakenBack) {
    auto screen = start();
    const battle_screen::BattleContext ctx = battle_context(t.app().context());
    screen->pacing().flow().value = battle_screen::BattleFlow::Play{};
    static_cast<void>(screen->begin());
    // The opening's animation is cleared and the screen refreshed so that the move stands alone;
    // while something plays, a command would extend the opening's replay.
    screen->show().anim() = {};
    screen->refresh();
    const battle::BattleState before = screen->state();
    const auto moved = screen->execute(ctx, Command{Command::Move{0, {2, 4}}});
    ASSERT_TRUE(moved.has_value()) << ::testing::PrintToString(t.log_texts());
    // Makes sure that the move changed something, or the comparison after the undo would pass
    // without proving anything.
    ASSERT_NE(screen->state(), before);
    EXPECT_TRUE(screen->undo_move());
    EXPECT_EQ(screen->state(), before);
    EXPECT_FALSE(screen->session().replay().has_value());
    // The drawn position is in cells, not pixels: back to (2, 3) from (2, 4).
    EXPECT_EQ(screen->show().visuals().units.at(0).pos, (platform::Point{2, 3}));
    EXPECT_FALSE(screen->undo_move()) << "only once";
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
