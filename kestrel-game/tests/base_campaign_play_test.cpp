#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/app.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/platform/log.hpp"
#include "support/base_pack.hpp"
#include "support/player.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {
namespace KESTREL_UNITY_ID {

// The error-level lines of the log, one text each.
std::vector<std::string> error_lines(const test::TestApp& t) {
    std::vector<std::string> out;
    for (const platform::LogRecord& r : t.log())
        if (r.level == platform::LogLevel::Error) out.push_back(r.target + ": " + r.text);
    return out;
}

// The toasts of the run that tell of something that did not work: every one but the player's own trades,
// equipment and saves going through.
std::vector<std::string> failure_toasts(const test::TestApp& t) {
    static constexpr std::string_view kPrefix = "toast: ";
    static constexpr std::string_view kDone[] = {"샀습니다.", "팔았습니다.", "장비했습니다.",
                                                 "저장했습니다."};
    std::vector<std::string> out;
    for (const platform::LogRecord& r : t.log()) {
        if (!r.text.starts_with(kPrefix)) continue;
        const std::string_view text = std::string_view(r.text).substr(kPrefix.size());
        // The quick slot that F6 chose; the media still being read when the loading screen's wait (in game
        // time, which a headless run makes pass faster than the files are read) was over.
        if (text.starts_with("F5·F9: ") ||
            text == "음악·그림을 아직 불러오는 중입니다. 게임은 계속 진행됩니다.")
            continue;
        if (std::ranges::none_of(kDone, [&](std::string_view done) { return text.ends_with(done); }))
            out.emplace_back(text);
    }
    return out;
}

// The base pack on the program's own hooks, begun at the loading screen as the program begins; the seeds of
// the battles follow one another from a fixed one, whichever frame each battle begins on, so that a battle
// played again after a defeat goes another way.
//
// Only one frame in 30 is drawn to pixels, which is where most of a run's time would go.
//
// A hurried player has chosen the fastest text and battles in the settings and lets 30 frames make a second.
struct BaseCampaignRun {
    explicit BaseCampaignRun(bool hurried = false)
        : t({480, 270},
            ProgramHookOptions{
                .battle_seed = [n = std::uint64_t{0}]() mutable { return 1'700'000'000u + n++; }}),
          player(t, hurried ? 1.0f / 30.0f : 1.0f / 60.0f) {
        if (hurried) {
            t.app().settings().text_speed = store::TextSpeed::Instant;
            t.app().settings().battle_speed = store::BattleSpeed::VeryFast;
        }
        // No test here looks at the pixels; the screens' drawing code still runs every frame.
        t.draw_one_in(30);
        test::add_base_pack(t.platform().files);
        t.start(call_hook(t.app().hooks().loading, "loading", t.app().context(), false));
    }

    // Plays from the title until the first camp is on top; false when the player stopped before it.
    bool to_first_camp() {
        return player.play_until([&] { return t.top_name() == "camp"; }, 60 * 60 * 60);
    }

    test::TestApp t;
    test::Player player;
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
    EXPECT_EQ(failure_toasts(run.t), std::vector<std::string>{});

    // The same clock and steps give the same battle, command for command.
    BaseCampaignRun again;
    ASSERT_TRUE(again.to_first_camp()) << again.player.stopped;
    EXPECT_EQ(again.player.commands, run.player.commands);
    EXPECT_EQ(again.player.screens, run.player.screens);
}

// Plays until the campaign has come to `node` and `screen` is on top; false when the player stopped first.
bool play_to(BaseCampaignRun& run, std::string_view node, std::string_view screen) {
    return run.player.play_until(
        [&] {
            return run.t.top_name() == screen && run.t.app().campaign() &&
                   run.t.app().campaign()->node == node;
        },
        60 * 60 * 60 * 4);
}

std::string story_of(const test::Player& player) {
    return fmt::format("{}; refused plans: {}; nodes: {}; battles: {}", player.stopped,
                       fmt::join(player.refused_plans, "; "), fmt::join(player.nodes, " "),
                       fmt::join(player.outcomes, ", "));
}

// The first camp outfitted through its screens as the campaign test outfits it, the army sent out whole; a
// game saved in the scene before it, at the camp and in the next battle's animation is each loaded from
// the title and played on, until the battle is won.
TEST(BaseCampaignPlay, TheFirstCampIsOutfittedThroughItsScreensAndSavesOfEachKindPlayOnFromTheTitle) {
    using Detour = test::Player::Detour;
    BaseCampaignRun run(true);
    test::Player& player = run.player;
    player.detours = {{Detour::Kind::Scene, "story_summons"},
                      {Detour::Kind::Camp, "camp_kerva"},
                      {Detour::Kind::Battle, "fight_kerva"}};
    ASSERT_TRUE(play_to(run, "story_fall", "drama")) << story_of(player);
    // Each battle's units are entered with the plans of that battle: none is made in the battle before.
    EXPECT_EQ(player.refused_plans, std::vector<std::string>{});
    EXPECT_TRUE(run.t.error_screens.empty());
    EXPECT_EQ(error_lines(run.t), std::vector<std::string>{});
    EXPECT_EQ(failure_toasts(run.t), std::vector<std::string>{});

    // Bought, put on, the old pieces sold: each through its screen, the army as the errands left it.
    using Kind = kestrel::testing::CampErrand::Kind;
    for (const Kind kind : {Kind::Buy, Kind::Equip, Kind::Sell}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_TRUE(std::ranges::any_of(player.errands, [&](const auto& e) { return e.kind == kind; }));
    }
    const campaign::CampaignState& army = *run.t.app().campaign();
    for (const auto& e : player.errands) {
        if (e.kind != Kind::Equip) continue;
        SCOPED_TRACE(e.officer + " " + e.item);
        const campaign::OfficerState* officer = army.officer(e.officer);
        ASSERT_NE(officer, nullptr);
        EXPECT_TRUE(officer->equip.weapon == e.item || officer->equip.armor == e.item);
    }
    for (const std::string screen : {"camp-shop", "camp-equip", "camp-deploy"}) {
        EXPECT_NE(std::ranges::find(player.screens, screen), player.screens.end()) << screen;
    }

    // Each save was loaded into the kind of screen it was taken in, the battle's with its animation still
    // to show; and the camp was come to again after each load before it.
    ASSERT_EQ(player.detours_loaded.size(), 3u) << "detours left: " << player.detours.size();
    const std::string loaded_into[] = {"drama", "camp", "battle"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(player.detours_loaded[i].node);
        EXPECT_EQ(player.detours_loaded[i].screen, loaded_into[i]);
    }
    EXPECT_GT(player.detours_loaded[2].replay_events, 0u);
    EXPECT_EQ(player.nodes,
              (std::vector<std::string>{"story_opening", "fight_bran", "story_summons", "camp_kerva",
                                        "story_summons", "camp_kerva", "fight_kerva", "story_fall"}));
}

// A battle given up is lost, and the game-over screen's "불러오기" plays it again from the automatic save.
// The game is begun on easy, set by keys on the new-game panel.
TEST(BaseCampaignPlay, ALostBattleIsPlayedAgainFromTheGameOverScreen) {
    BaseCampaignRun run(true);
    run.player.lose_at = "fight_bran";
    run.player.difficulty = 0;
    ASSERT_TRUE(play_to(run, "story_summons", "drama")) << story_of(run.player);
    EXPECT_EQ(run.t.app().campaign()->difficulty, campaign::Difficulty::Easy) << "set on the new-game panel";
    EXPECT_EQ(run.player.battles_lost, 1u);
    const auto over = std::ranges::find(run.player.screens, "gameover");
    ASSERT_NE(over, run.player.screens.end());
    ASSERT_GE(run.player.screens.end() - over, 3);
    EXPECT_EQ(std::vector<std::string>(over, over + 3),
              (std::vector<std::string>{"gameover", "saveload", "battle"}));
    EXPECT_TRUE(run.t.error_screens.empty());
    EXPECT_EQ(error_lines(run.t), std::vector<std::string>{});
    EXPECT_EQ(failure_toasts(run.t), std::vector<std::string>{});
}

// Every route played to its ending takes minutes under the sanitizers: it runs only with
// KESTREL_CAMPAIGN_ENDINGS set, which the optimised builds' CTest entry kestrel-game-tests.endings sets.
bool all_routes_played() {
    return std::getenv("KESTREL_CAMPAIGN_ENDINGS") != nullptr;
}

// Plays on until the credits of one more ending have gone back to the title; false when the player stopped
// first.
bool play_to_credits(BaseCampaignRun& run) {
    const std::size_t before = run.player.endings.size();
    return run.player.play_until(
        [&] { return run.player.endings.size() > before && run.t.top_name() == "title"; }, 60 * 60 * 60 * 4);
}

// What the picks of the three story choices (0 the first option) make of a route's end: its flags, its
// companions, the battle each fork sends it to and the ending.
void expect_route_end(const campaign::CampaignState& end, const std::array<std::size_t, 3>& picks) {
    SCOPED_TRACE(fmt::format("picks {}", fmt::join(picks, " ")));
    const bool clans = picks[0] == 0;
    const bool duel = picks[1] == 0;
    const bool crown = picks[2] == 0;
    const auto flag = [&](std::string_view name) {
        const auto it = end.flags.find(name);
        return it != end.flags.end() && it->second == 1;
    };
    const auto has = [&](std::string_view id) { return end.officer(id) != nullptr; };
    const auto won = [&](std::string_view id) {
        return std::ranges::find(end.battles_won, id) != end.battles_won.end();
    };
    EXPECT_EQ(flag("route_clans"), clans);
    EXPECT_EQ(flag("hilde_duel"), duel);
    EXPECT_EQ(flag("crown"), crown);
    EXPECT_EQ(has("elva"), clans);
    EXPECT_EQ(has("renok"), !clans);
    EXPECT_EQ(has("hilde"), duel);
    EXPECT_EQ(won("c1_jieqiao_a"), clans);
    EXPECT_EQ(won("c1_jieqiao_b"), !clans);
    EXPECT_EQ(won("c1_xiapi_b"), duel);
    EXPECT_EQ(won("c1_xiapi"), !duel);
    EXPECT_EQ(end.node, crown ? "ending_king" : "ending_princess");
}

// The first route played whole from a new game: every story scene, battle and camp through the screens to
// the ending's credits and back to the title, with a lost battle played again from the game-over screen
// where one is lost. On the way a game saved in a scene, at a camp and in a battle's animation is each
// loaded from the title, and the route goes on from it to the ending its choices lead to.
TEST(BaseCampaignPlay, ANewGameWithSavesOfEachKindLoadedOnTheWayIsPlayedToAnEndingsCredits) {
    using Detour = test::Player::Detour;
    BaseCampaignRun run(true);
    test::Player& player = run.player;
    player.detours = {{Detour::Kind::Scene, "story_princess"},
                      {Detour::Kind::Camp, "camp_arken"},
                      {Detour::Kind::Battle, "fight_telheim"}};
    ASSERT_TRUE(play_to_credits(run)) << story_of(player);
    ASSERT_EQ(player.detours_loaded.size(), 3u) << "detours left: " << player.detours.size();
    const std::string loaded_into[] = {"drama", "camp", "battle"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(player.detours_loaded[i].node);
        EXPECT_EQ(player.detours_loaded[i].screen, loaded_into[i]);
    }
    ASSERT_EQ(player.endings.size(), 1u);
    expect_route_end(player.endings[0], {0, 0, 0});
    EXPECT_EQ(first_seen(player.screens).back(), "credits");
    EXPECT_EQ(player.refused_plans, std::vector<std::string>{});
    EXPECT_TRUE(run.t.error_screens.empty());
    EXPECT_EQ(error_lines(run.t), std::vector<std::string>{});
    EXPECT_EQ(failure_toasts(run.t), std::vector<std::string>{});
}

// Every route of the three story choices played to its ending through the screens: the first from a new
// game, each other one from the quick save taken at the choice where it parts from the route before it, so
// both endings come from the save at the last choice.
TEST(BaseCampaignPlay, EveryRouteReachesItsEndingFromAQuickSaveAtEachChoice) {
    if (!all_routes_played()) GTEST_SKIP() << "set KESTREL_CAMPAIGN_ENDINGS to play them";
    BaseCampaignRun run(true);
    test::Player& player = run.player;
    player.save_choices = true;
    std::array<std::size_t, 3> picks{};
    player.choice = [&](std::size_t n) { return n < picks.size() ? picks[n] : 0; };
    std::vector<std::array<std::size_t, 3>> routes;
    for (;;) {
        ASSERT_TRUE(play_to_credits(run))
            << fmt::format("picks {}: ", fmt::join(picks, " ")) << story_of(player);
        routes.push_back(picks);
        // The last choice still on its first option takes the second, from the save made there.
        const auto last = std::ranges::find(picks.rbegin(), picks.rend(), 0u);
        if (last == picks.rend()) break;
        const auto at = static_cast<std::size_t>(picks.rend() - last - 1);
        picks[at] = 1;
        std::fill(picks.begin() + static_cast<std::ptrdiff_t>(at) + 1, picks.end(), 0u);
        player.choices_made = at;
        player.load_at_title = SlotKind::quick(test::Player::choice_slot(at));
    }
    ASSERT_EQ(player.endings.size(), routes.size());
    for (std::size_t i = 0; i < routes.size(); ++i)
        expect_route_end(player.endings[i], routes[i]);
    EXPECT_TRUE(run.t.error_screens.empty());
    EXPECT_EQ(error_lines(run.t), std::vector<std::string>{});
    EXPECT_EQ(failure_toasts(run.t), std::vector<std::string>{});
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game
