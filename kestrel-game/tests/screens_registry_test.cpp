// Every screen of the shell built and drawn on the headless platform at several canvas sizes, with the
// fixed answers of the screen protocol. Screens that later parts of the game bring are added here as they
// come.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/camp/camp.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/controls.hpp"
#include "kestrel/game/screens/credits.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/gallery.hpp"
#include "kestrel/game/screens/loading.hpp"
#include "kestrel/game/screens/original/original.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/screens/title.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/script/compile.hpp"
#include "support/camp_pack.hpp"
#include "support/test_app.hpp"
#include "support/test_pack.hpp"

namespace kestrel::game {
namespace {

struct Entry {
    const char* name;
    bool overlay;
    bool in_game_frame;
    std::function<ScreenPtr()> build;
};

const Entry kScreens[] = {
    {"controls", true, false, [] { return std::make_unique<ControlsScreen>(true); }},
    {"controls", false, false, [] { return std::make_unique<ControlsScreen>(false); }},
    {"settings", true, false, [] { return std::make_unique<SettingsScreen>(); }},
    {"saveload", false, false, [] { return SaveLoadScreen::new_load("base"); }},
    {"credits", false, false, [] { return std::make_unique<CreditsScreen>(); }},
    {"credits", false, false, [] { return std::make_unique<CreditsScreen>("끝"); }},
    {"title", false, false, [] { return std::make_unique<TitleScreen>(); }},
    {"error", false, false,
     [] {
         return ErrorScreen::create("오류", {"한 줄", "", std::string(300, 'x')});
     }},
    {"error", false, false, [] { return ErrorScreen::for_original_mode("오류", {"m"}); }},
    {"gameover", false, false, [] { return std::make_unique<GameOverScreen>(); }},
    {"loading", false, false, [] { return std::make_unique<LoadingScreen>(false); }},
    {"gallery", false, false, [] { return std::make_unique<GalleryScreen>(); }},
    {"original", false, false, [] { return std::make_unique<OriginalScreen>(false); }},
    {"original", false, false, [] { return std::make_unique<OriginalScreen>(true); }},
};

// Builds the entry's screen, checks its fixed answers, and runs three frames with it on top: it stays there
// and nothing is logged as an error.
void expect_screen_runs(test::TestApp& t, const Entry& entry) {
    ScreenPtr screen = entry.build();
    EXPECT_EQ(screen->name(), entry.name);
    EXPECT_EQ(screen->is_overlay(), entry.overlay);
    EXPECT_EQ(screen->in_game_frame(), entry.in_game_frame);
    EXPECT_FALSE(screen->snapshot(t.app()));
    t.start(std::move(screen));
    t.steps(3, 0.1f);
    EXPECT_EQ(t.top_name(), entry.name);
    const auto errors = t.log();
    EXPECT_TRUE(std::ranges::none_of(
        errors, [](const platform::LogRecord& r) { return r.level == platform::LogLevel::Error; }));
}

TEST(ScreenRegistry, EveryScreenBuildsEntersAndDrawsAtEverySize) {
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const Entry& entry : kScreens) {
        for (const Size size : sizes) {
            SCOPED_TRACE(::testing::Message()
                         << entry.name << " overlay " << entry.overlay << " at " << size.w << "x" << size.h);
            test::TestApp t;
            t.app().gfx.canvas().set_size(size.w, size.h);
            expect_screen_runs(t, entry);
        }
    }
}

// Screens that play a scene of the pack: built over a small pack and campaign, they answer a snapshot.
struct SceneEntry {
    const char* name;
    save::SceneKind kind;
};

const SceneEntry kSceneScreens[] = {
    {"drama", {save::SceneKind::Node{}}},
    {"drama", {save::SceneKind::Ending{"끝"}}},
    {"drama", {save::SceneKind::Overlay{}}},
};

TEST(ScreenRegistry, SceneScreensBuildEnterAndDrawAtEverySize) {
    auto scenes = script::compile_drama(
        "r.drama", "== r\n@bg hall\n@show hero L\n@show aide R\n@duel hero aide\nhero: 가자, 북쪽으로.\n");
    ASSERT_TRUE(scenes);
    auto pack = std::make_shared<load::LoadedPack>(test::small_pack());
    pack->scenes.emplace("r", scenes->front());
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const SceneEntry& entry : kSceneScreens) {
        for (const Size size : sizes) {
            SCOPED_TRACE(::testing::Message() << entry.name << " kind " << entry.kind.value.index() << " at "
                                              << size.w << "x" << size.h);
            test::TestApp t;
            t.app().gfx.canvas().set_size(size.w, size.h);
            t.app().game = pack;
            t.app().campaign = test::small_campaign();
            ScreenPtr screen = DramaScreen::create(drama_context(t.app()), "r", entry.kind, {});
            EXPECT_EQ(screen->name(), entry.name);
            EXPECT_EQ(screen->is_overlay(),
                      std::holds_alternative<save::SceneKind::Overlay>(entry.kind.value));
            EXPECT_FALSE(screen->in_game_frame());
            t.start(std::move(screen));
            t.steps(3, 0.1f);
            EXPECT_EQ(t.top_name(), entry.name);
            const std::optional<ScreenSnapshot> snap = t.app().top()->snapshot(t.app());
            ASSERT_TRUE(snap);
            EXPECT_TRUE(std::holds_alternative<ScreenSnapshot::DramaScene>(snap->value));
            const auto errors = t.log();
            EXPECT_TRUE(std::ranges::none_of(
                errors, [](const platform::LogRecord& r) { return r.level == platform::LogLevel::Error; }));
        }
    }
}

// The battle screen over the small pack's battle on a small map; a new battle takes no snapshot before it
// has begun.
TEST(ScreenRegistry, TheBattleScreenBuildsEntersAndDrawsAtEverySize) {
    auto pack = std::make_shared<load::LoadedPack>(test::small_pack());
    pack::TerrainDef plain;
    plain.id = "plain";
    pack->terrain.push_back(plain);
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.map.rows = "....\n....\n....\n";
    b1.map.legend = {{".", "plain"}};
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << "battle at " << size.w << "x" << size.h);
        test::TestApp t;
        t.app().gfx.canvas().set_size(size.w, size.h);
        t.app().game = pack;
        t.app().campaign = test::small_campaign();
        ScreenPtr screen = BattleScreen::start_from_campaign(battle_context(t.app()), "b1");
        EXPECT_EQ(screen->name(), "battle");
        EXPECT_FALSE(screen->is_overlay());
        EXPECT_FALSE(screen->in_game_frame());
        t.start(std::move(screen));
        t.steps(3, 0.1f);
        EXPECT_EQ(t.top_name(), "battle");
        EXPECT_FALSE(t.app().top()->snapshot(t.app()));
        const auto errors = t.log();
        EXPECT_TRUE(std::ranges::none_of(
            errors, [](const platform::LogRecord& r) { return r.level == platform::LogLevel::Error; }));
    }
}

// The camp screens over the camp pack, drawn inside the game frame; none takes a snapshot.
TEST(ScreenRegistry, CampScreensBuildEnterAndDrawAtEverySize) {
    auto pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
    const Entry camp_screens[] = {
        {"camp", false, true,
         [] { return std::make_unique<camp::CampScreen>("진지", std::vector<std::string>{}, "ford"); }},
        {"camp", false, true,
         [] {
             return std::make_unique<camp::CampScreen>("", std::vector<std::string>{"sword"}, std::nullopt);
         }},
        {"camp-deploy", false, true, [] { return std::make_unique<camp::CampDeployScreen>("ford"); }},
    };
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const Entry& entry : camp_screens) {
        for (const Size size : sizes) {
            SCOPED_TRACE(::testing::Message() << entry.name << " at " << size.w << "x" << size.h);
            test::TestApp t;
            t.app().gfx.canvas().set_size(size.w, size.h);
            t.app().game = pack;
            t.app().campaign = test::camp_battle_campaign(*pack);
            expect_screen_runs(t, entry);
        }
    }
}

}  // namespace
}  // namespace kestrel::game
