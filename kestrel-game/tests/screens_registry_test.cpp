// Every screen of the shell built and drawn on the headless platform at several canvas sizes, with the
// fixed answers of the screen protocol. A screen the game defines but no table here names fails the test.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/camp/camp.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/equip.hpp"
#include "kestrel/game/screens/camp/officers.hpp"
#include "kestrel/game/screens/camp/shop.hpp"
#include "kestrel/game/screens/camp/tools.hpp"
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

using battle_screen::battle_context;
using battle_screen::BattleScreen;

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
    EXPECT_FALSE(screen->snapshot(t.app().context()));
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
            t.app().gfx().canvas().set_size(size.w, size.h);
            expect_screen_runs(t, entry);
        }
    }
}

// The base pack's pictures as files of the fake data pack, read once.
const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& base_pack_pictures() {
    static const auto files = [] {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
        const std::filesystem::path root = KESTREL_PACK_DIR;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "gfx")) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            out.emplace_back("pack/" + entry.path().lexically_relative(root).generic_string(),
                             std::move(bytes));
        }
        return out;
    }();
    return files;
}

// How many texels of the source one canvas pixel shows along a side, when it is a whole number.
bool whole_scale(float dest, float source) {
    if (!(source > 0) || !(dest >= source)) return false;
    const float k = dest / source;
    return std::fabs(k - std::round(k)) < 1e-3f;
}

// The small pack whose battle "b1" is fought on a small map of plain.
std::shared_ptr<load::LoadedPack> small_battle_pack() {
    auto pack = std::make_shared<load::LoadedPack>(test::small_pack());
    pack::TerrainDef plain;
    plain.id = "plain";
    pack->terrain.push_back(plain);
    pack::BattleDef& b1 = pack->battles.at("b1");
    b1.map.rows = "....\n....\n....\n";
    b1.map.legend = {{".", "plain"}};
    return pack;
}

// The screens drawn with the base pack's pictures, each with what it needs of a pack and a campaign.
struct PictureEntry {
    const char* name;
    std::function<ScreenPtr(test::TestApp&)> build;
};

std::vector<PictureEntry> picture_screens() {
    std::vector<PictureEntry> out;
    for (const Entry& entry : kScreens)
        out.push_back({entry.name, [&entry](test::TestApp&) { return entry.build(); }});
    out.push_back({"drama", [](test::TestApp& t) {
                       auto scenes = script::compile_drama(
                           "r.drama", "== r\n@bg castle\n@show harald L\n@show hilde R\nharald: 가자.\n");
                       auto pack = std::make_shared<load::LoadedPack>(test::small_pack());
                       if (scenes) pack->scenes.emplace("r", scenes->front());
                       t.app().game() = pack;
                       t.app().campaign() = test::small_campaign();
                       return DramaScreen::create(drama_context(t.app().context()), "r",
                                                  {save::SceneKind::Node{}}, {});
                   }});
    out.push_back({"battle", [](test::TestApp& t) -> ScreenPtr {
                       t.app().game() = small_battle_pack();
                       t.app().campaign() = test::small_campaign();
                       return BattleScreen::start_from_campaign(battle_context(t.app().context()), "b1");
                   }});
    out.push_back({"camp", [](test::TestApp& t) -> ScreenPtr {
                       auto pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
                       t.app().game() = pack;
                       t.app().campaign() = test::camp_battle_campaign(*pack);
                       return std::make_unique<camp::CampScreen>("진지", std::vector<std::string>{}, "ford");
                   }});
    return out;
}

// Runs each screen of `picture_screens` on the base pack's own canvas with the pack's pictures, for a few
// frames so that they have loaded, and hands the app to `check`.
void run_picture_screens(const std::function<void(test::TestApp&)>& check) {
    for (const PictureEntry& entry : picture_screens()) {
        SCOPED_TRACE(entry.name);
        test::TestApp t({480, 270}, true);
        for (const auto& [path, bytes] : base_pack_pictures())
            t.platform().files.add(path, bytes);
        t.start(entry.build(t));
        // The pictures load in the background: give them a few frames.
        for (int i = 0; i < 12; ++i) {
            t.step(0.1f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        check(t);
    }
}

// On the base pack's own canvas every picture of the pack is drawn at a whole number of canvas pixels per
// texel, so that no filter has to invent pixels between those of the art. Every texture the app makes from
// pixels here is one of the pack's pictures (the fonts make their glyph pages beneath the tap).
TEST(ScreenRegistry, BasePackPicturesAreDrawnAtWholeScales) {
    std::size_t drawn = 0;
    run_picture_screens([&](test::TestApp& t) {
        const auto& pictures = t.pixel_textures();
        for (const test::TextureDraw& d : t.canvas_draws()) {
            if (std::ranges::find(pictures, d.texture) == pictures.end()) continue;
            ++drawn;
            const float sw = d.source ? d.source->w : static_cast<float>(d.texture->width());
            const float sh = d.source ? d.source->h : static_cast<float>(d.texture->height());
            EXPECT_TRUE(whole_scale(d.dest.w, sw) && whole_scale(d.dest.h, sh))
                << "a " << d.texture->width() << "x" << d.texture->height() << " picture drawn from " << sw
                << "x" << sh << " texels into " << d.dest.w << "x" << d.dest.h;
        }
    });
    // The title picture at least: a test that saw no picture would prove nothing.
    EXPECT_GT(drawn, 0u);
}

bool whole(float v) {
    return std::isfinite(v) && v == std::round(v);
}

// Arrows, cursor marks, discs, hills, bands and boxes are filled on the canvas grid beside the text and the
// pictures: every batch of triangles a screen draws is made of axis-aligned rectangles on whole units, and
// so is every filled rectangle, never a slanted edge or a half pixel that the device's finer pixels show.
TEST(ScreenRegistry, ShapesAreFilledOnTheCanvasGrid) {
    std::size_t shapes = 0;
    run_picture_screens([&](test::TestApp& t) {
        for (const test::Triangles& batch : t.canvas_shapes()) {
            ++shapes;
            const auto quads = test::quads_of(batch);
            ASSERT_TRUE(quads) << "a batch of " << batch.vertices.size()
                               << " corners that are not rectangles, "
                               << "the first at " << batch.vertices[0].position.x << ","
                               << batch.vertices[0].position.y;
            for (const platform::Rect& q : *quads)
                EXPECT_TRUE(whole(q.x) && whole(q.y) && whole(q.w) && whole(q.h))
                    << "a rectangle off the grid: " << q.x << "," << q.y << " " << q.w << "x" << q.h;
        }
        for (const test::FillRect& f : t.canvas_fills()) {
            const platform::Rect& q = f.rect;
            EXPECT_TRUE(whole(q.x) && whole(q.y) && whole(q.w) && whole(q.h))
                << "a filled rectangle off the grid: " << q.x << "," << q.y << " " << q.w << "x" << q.h;
        }
    });
    EXPECT_GT(shapes, 0u);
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
            t.app().gfx().canvas().set_size(size.w, size.h);
            t.app().game() = pack;
            t.app().campaign() = test::small_campaign();
            ScreenPtr screen = DramaScreen::create(drama_context(t.app().context()), "r", entry.kind, {});
            EXPECT_EQ(screen->name(), entry.name);
            EXPECT_EQ(screen->is_overlay(),
                      std::holds_alternative<save::SceneKind::Overlay>(entry.kind.value));
            EXPECT_FALSE(screen->in_game_frame());
            t.start(std::move(screen));
            t.steps(3, 0.1f);
            EXPECT_EQ(t.top_name(), entry.name);
            const std::optional<ScreenSnapshot> snap = t.app().top()->snapshot(t.app().context());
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
    const auto pack = small_battle_pack();
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << "battle at " << size.w << "x" << size.h);
        test::TestApp t;
        t.app().gfx().canvas().set_size(size.w, size.h);
        t.app().game() = pack;
        t.app().campaign() = test::small_campaign();
        ScreenPtr screen = BattleScreen::start_from_campaign(battle_context(t.app().context()), "b1");
        EXPECT_EQ(screen->name(), "battle");
        EXPECT_FALSE(screen->is_overlay());
        EXPECT_FALSE(screen->in_game_frame());
        t.start(std::move(screen));
        t.steps(3, 0.1f);
        EXPECT_EQ(t.top_name(), "battle");
        EXPECT_FALSE(t.app().top()->snapshot(t.app().context()));
        const auto errors = t.log();
        EXPECT_TRUE(std::ranges::none_of(
            errors, [](const platform::LogRecord& r) { return r.level == platform::LogLevel::Error; }));
    }
}

// The camp screens, over the camp pack and drawn inside the game frame; none takes a snapshot.
const Entry kCampScreens[] = {
    {"camp", false, true,
     [] { return std::make_unique<camp::CampScreen>("진지", std::vector<std::string>{}, "ford"); }},
    {"camp", false, true,
     [] { return std::make_unique<camp::CampScreen>("", std::vector<std::string>{"sword"}, std::nullopt); }},
    {"camp-deploy", false, true, [] { return std::make_unique<camp::CampDeployScreen>("ford"); }},
    {"camp-officers", false, true, [] { return std::make_unique<camp::CampOfficersScreen>(); }},
    {"camp-equip", false, true, [] { return std::make_unique<camp::CampEquipScreen>(); }},
    {"camp-shop", false, true,
     [] {
         return std::make_unique<camp::CampShopScreen>(std::vector<std::string>{"sword", "herb"});
     }},
    {"camp-tools", false, true, [] { return std::make_unique<camp::CampToolsScreen>(); }},
};

TEST(ScreenRegistry, CampScreensBuildEnterAndDrawAtEverySize) {
    auto pack = std::make_shared<load::LoadedPack>(test::camp_battle_pack());
    const Size sizes[] = {{480, 270}, {320, 180}, {640, 360}, {160, 90}};
    for (const Entry& entry : kCampScreens) {
        for (const Size size : sizes) {
            SCOPED_TRACE(::testing::Message() << entry.name << " at " << size.w << "x" << size.h);
            test::TestApp t;
            t.app().gfx().canvas().set_size(size.w, size.h);
            t.app().game() = pack;
            t.app().campaign() = test::camp_battle_campaign(*pack);
            expect_screen_runs(t, entry);
        }
    }
}

// The fixed name of every screen class the game defines, read from its sources: each class derived from
// Screen answers `name()` inline. A class that answers it some other way comes back as "?" and its class
// name, which no table holds, so that the reading here learns the new form.
std::set<std::string> defined_screen_names() {
    constexpr std::string_view kDerived = " final : public Screen";
    constexpr std::string_view kAnswer = "name() const override { return \"";
    std::set<std::string> names;
    // The base pack lies in data/base of the source tree, beside the game's folder.
    const std::filesystem::path root =
        std::filesystem::path(KESTREL_PACK_DIR).parent_path().parent_path() / "kestrel-game";
    for (const char* folder : {"include/kestrel/game/screens", "src/screens"}) {
        for (const auto& file : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!file.is_regular_file()) continue;
            std::ifstream in(file.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::size_t> classes;
            for (std::size_t at = text.find(kDerived); at != std::string::npos;
                 at = text.find(kDerived, at + 1)) {
                const char next = at + kDerived.size() < text.size() ? text[at + kDerived.size()] : ' ';
                if (std::isalnum(static_cast<unsigned char>(next)) == 0 && next != '_') classes.push_back(at);
            }
            for (std::size_t i = 0; i < classes.size(); ++i) {
                const std::size_t end = i + 1 < classes.size() ? classes[i + 1] : text.size();
                const std::size_t answer = text.find(kAnswer, classes[i]);
                if (answer < end) {
                    const std::size_t from = answer + kAnswer.size();
                    names.insert(text.substr(from, text.find('"', from) - from));
                } else {
                    const std::size_t word = text.rfind(' ', classes[i] - 1) + 1;
                    names.insert("?" + text.substr(word, classes[i] - word));
                }
            }
        }
    }
    return names;
}

// The tables above and the battle screen's own test.
std::set<std::string> tested_screen_names() {
    std::set<std::string> names{"battle"};
    for (const Entry& entry : kScreens)
        names.insert(entry.name);
    for (const SceneEntry& entry : kSceneScreens)
        names.insert(entry.name);
    for (const Entry& entry : kCampScreens)
        names.insert(entry.name);
    return names;
}

TEST(ScreenRegistry, EveryScreenTheGameDefinesIsInTheRegistry) {
    const std::set<std::string> defined = defined_screen_names();
    // The reading found the screens at all: the title is one of them.
    ASSERT_TRUE(defined.contains("title"));
    const std::set<std::string> tested = tested_screen_names();
    for (const std::string& name : defined)
        EXPECT_TRUE(tested.contains(name))
            << "the screen \"" << name << "\" is defined but not in the registry test";
}

}  // namespace
}  // namespace kestrel::game
