// Original mode as a player meets it, through the game's own screens from start to battle: the synthetic
// install the converter's tests build lies in the home folder, the original-data screen finds it, the game
// reloads on it and converts it, and a new game plays to the first battle the converted campaign reaches,
// which the player fights through the battle screen to its outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/original/original.hpp"
#include "kestrel/game/screens/title.hpp"
#include "kestrel/game/store/memfs.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/disk_reader.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/platform/log.hpp"
#include "support/base_pack.hpp"
#include "support/first_battle.hpp"
#include "support/original_install.hpp"
#include "support/player.hpp"
#include "support/test_app.hpp"
#include "temp_env.hpp"

namespace kestrel::game::original {
namespace {
namespace KESTREL_UNITY_ID {

using battle_screen::battle_context;
using battle_screen::BattleScreen;

namespace fs = std::filesystem;
using platform::Key;

// Steps until `done` holds; false when two minutes pass first (the conversion runs on a worker, in real
// time).
template <class Done>
bool step_until(test::TestApp& t, Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        t.step();
    }
    return true;
}

// Taps Down every other frame until the menu's cursor is on `row`.
template <class MenuOf>
bool cursor_to(test::TestApp& t, MenuOf menu, std::uint64_t row) {
    for (int i = 0; i < 40; ++i) {
        if (menu().cursor == row) return true;
        t.tap(Key::Down);
        t.steps(2);
    }
    return menu().cursor == row;
}

std::vector<std::string> error_lines(const test::TestApp& t) {
    std::vector<std::string> out;
    for (const platform::LogRecord& r : t.log())
        if (r.level == platform::LogLevel::Error) out.push_back(r.target + ": " + r.text);
    return out;
}

class OriginalModePlay : public ::testing::Test {
  protected:
    OriginalModePlay() {
        env.unset("VARDENHOLM_DATA");
        env.user_data_at(temp.path() / "user");
        // The folder screen's browser opens in the home folder, where the install lies (Windows knows it
        // only as USERPROFILE).
        env.set("USERPROFILE", home);
        env.set("HOME", home.string());
        fs::create_directories(home);
        const auto base = load::load_pack(load::disk_reader(KESTREL_PACK_DIR));
        if (!base) throw std::runtime_error(base.error().display());
        fs::create_directories(home / "game");
        for (const auto& [name, bytes] :
             import::testing::original_install_files(load::assemble_game_data(*base, "../pack", 255))) {
            std::ofstream out(home / "game" / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
    }

    testing::TempDir temp;
    testing::ScopedEnv env;
    fs::path home = temp.path() / "home";
};

TEST_F(OriginalModePlay, TheFolderScreenLeadsIntoTheConvertedCampaignAndItsFirstBattleIsPlayed) {
    test::TestApp t({480, 270},
                    ProgramHookOptions{.battle_seed = [] { return std::uint64_t{1'700'000'000}; }});
    t.draw_one_in(30);
    test::add_base_pack(t.platform().files);
    // A reload finds the data folder as the program does, where the base pack lies beside the game, and
    // names its files by that folder's path in the system's own form.
    const std::string beside = (fs::path("data") / "base").string() + "/";
    for (const auto& entry : fs::recursive_directory_iterator(KESTREL_PACK_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        t.platform().files.add(
            beside + entry.path().lexically_relative(KESTREL_PACK_DIR).generic_string(),
            std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    t.start(call_hook(t.app().hooks().loading, "loading", t.app().context(), false));
    ASSERT_TRUE(step_until(t, [&] { return t.top_name() == "title" && t.app().idle(); })) << t.top_name();
    EXPECT_FALSE(t.app().memfs().root()) << "the base pack first";

    // The title's "원작 데이터".
    const auto* title = dynamic_cast<const TitleScreen*>(t.app().top());
    ASSERT_NE(title, nullptr);
    const auto entries = title->entries();
    const auto original_row =
        std::ranges::find(entries, static_cast<std::uint8_t>(TitleEntry::Original)) - entries.begin();
    ASSERT_LT(static_cast<std::size_t>(original_row), entries.size());
    ASSERT_TRUE(cursor_to(
        t, [&] { return title->menu(); }, static_cast<std::uint64_t>(original_row)));
    t.tap(Key::Z);
    ASSERT_TRUE(step_until(t, [&] { return t.top_name() == "original"; }));
    const auto* screen = dynamic_cast<const OriginalScreen*>(t.app().top());
    ASSERT_NE(screen, nullptr);

    // Steps until the screen has come in and no scan of its runs.
    const auto settle = [&] { return step_until(t, [&] { return t.app().idle() && !screen->scanning(); }); };

    // With no folder chosen yet the cursor starts on "원작 폴더 고르기…"; the browser opens in the home
    // folder and offers the install in it.
    ASSERT_TRUE(settle());
    ASSERT_EQ(screen->menu().items.at(screen->menu().cursor).label, "원작 폴더 고르기…");
    t.tap(Key::Z);
    t.step();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(std::holds_alternative<original::page::Browse>(screen->page()));
    const auto& browse = std::get<original::page::Browse>(screen->page());
    EXPECT_EQ(browse.folder, home);
    ASSERT_EQ(screen->menu().items.at(screen->menu().cursor).label, "game 폴더 사용");
    t.tap(Key::Z);
    t.step();

    // The folder is kept and the game reloads on it: the conversion runs behind the loading screen and
    // the title comes back on the converted pack. A pack that fails to load shows the loading screen's own
    // error screen, which the error hook does not see.
    ASSERT_TRUE(step_until(t, [&] { return t.top_name() == "loading"; }));
    ASSERT_TRUE(step_until(t,
                           [&] {
                               return (t.top_name() == "title" && t.app().memfs().root().has_value()) ||
                                      t.top_name() == "error" || !t.error_screens.empty();
                           }))
        << t.top_name() << ": " << fmt::format("{}", fmt::join(t.log_texts(), "\n"));
    ASSERT_EQ(t.error_screens.size(), 0U)
        << t.error_screens[0].title << ": " << fmt::format("{}", fmt::join(t.error_screens[0].lines, " / "));
    ASSERT_EQ(t.top_name(), "title") << fmt::format("{}", fmt::join(error_lines(t), "\n"));
    EXPECT_EQ(t.app().settings().original_dir, (home / "game").string());
    EXPECT_TRUE(t.app().settings().original_mode);
    ASSERT_TRUE(t.app().game());
    const std::string first = test::first_battle_of(*t.app().game());
    ASSERT_FALSE(first.empty());

    // A new game, its scenes read through, the battle fought unit by unit through the battle screen.
    test::Player player(t, 1.0f / 30.0f);
    std::string fought;
    const bool done = player.play_until(
        [&] {
            if (const auto* b = dynamic_cast<const BattleScreen*>(t.app().top()))
                fought = b->state().battle_id;
            return !player.outcomes.empty() && t.top_name() != "battle";
        },
        60 * 60 * 30);
    ASSERT_TRUE(done) << player.stopped << "; screens: " << fmt::format("{}", fmt::join(player.screens, " "));
    EXPECT_EQ(fought, first);
    EXPECT_NE(std::ranges::find(player.screens, "drama"), player.screens.end());
    EXPECT_FALSE(player.commands.empty()) << "the player's units were entered by hand";
    ASSERT_EQ(player.outcomes.size(), 1U) << fmt::format("{}", fmt::join(player.outcomes, "; "));
    EXPECT_TRUE(player.outcomes[0].starts_with(first + " turn ")) << player.outcomes[0];
    EXPECT_TRUE(player.outcomes[0].ends_with(": victory")) << player.outcomes[0];
    EXPECT_TRUE(t.error_screens.empty());
    EXPECT_EQ(error_lines(t), std::vector<std::string>{});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::original
