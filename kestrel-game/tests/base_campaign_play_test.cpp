#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/platform/log.hpp"
#include "support/player.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {

// Every file of the base pack under the fake files' "pack/".
void add_base_pack(test::FakeFiles& files) {
    const std::filesystem::path root = KESTREL_PACK_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        files.add("pack/" + entry.path().lexically_relative(root).generic_string(), std::move(bytes));
    }
}

// The error-level lines of the log, one text each.
std::vector<std::string> error_lines(const test::TestApp& t) {
    std::vector<std::string> out;
    for (const platform::LogRecord& r : t.log())
        if (r.level == platform::LogLevel::Error) out.push_back(r.target + ": " + r.text);
    return out;
}

// The base pack on the program's own hooks, begun at the loading screen as the program begins; every new
// battle gets the same fixed seed, whichever frame it begins on.
struct BaseCampaignRun {
    BaseCampaignRun() : t({480, 270}, ProgramHookOptions{.battle_seed = [] { return 1'700'000'000u; }}) {
        add_base_pack(t.platform().files);
        t.start(call_hook(t.app().hooks().loading, "loading", t.app(), false));
    }

    // Plays from the title until the first camp is on top; false when the player stopped before it.
    bool to_first_camp() {
        return player.play_until([&] { return t.top_name() == "camp"; }, 60 * 60 * 60);
    }

    test::TestApp t;
    test::Player player{t};
};

// The screens in the order first seen, each once.
std::vector<std::string> first_seen(const std::vector<std::string>& screens) {
    std::vector<std::string> out;
    for (const std::string& s : screens)
        if (std::ranges::find(out, s) == out.end()) out.push_back(s);
    return out;
}

TEST(BaseCampaignPlay, ANewGamePlaysTheFirstSceneAndBattleToTheFirstCampTheSameWayTwice) {
    BaseCampaignRun run;
    ASSERT_TRUE(run.to_first_camp()) << run.player.stopped << "; screens: "
                                     << fmt::format("{}", fmt::join(run.player.screens, " "));
    EXPECT_EQ(first_seen(run.player.screens),
              (std::vector<std::string>{"loading", "title", "drama", "battle", "camp"}));
    EXPECT_FALSE(run.player.commands.empty()) << "the player's units were entered by hand";
    EXPECT_TRUE(run.t.error_screens.empty());
    EXPECT_EQ(error_lines(run.t), std::vector<std::string>{});
    EXPECT_EQ(run.t.toasts(), std::vector<std::string>{});

    // The same clock and steps give the same battle, command for command.
    BaseCampaignRun again;
    ASSERT_TRUE(again.to_first_camp()) << again.player.stopped;
    EXPECT_EQ(again.player.commands, run.player.commands);
    EXPECT_EQ(again.player.screens, run.player.screens);
}

}  // namespace
}  // namespace kestrel::game
