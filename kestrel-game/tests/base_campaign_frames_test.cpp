// The base pack as a player first sees it: the first story scene, the first battle and the first camp,
// reached from the title through the program's own screens and compared with golden pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "kestrel/game/app.hpp"
#include "kestrel/game/hooks.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/ui/textflow.hpp"
#include "support/base_pack.hpp"
#include "support/golden.hpp"
#include "support/player.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
namespace {

using battle_screen::battle_context;
using battle_screen::BattleScreen;

// The first line of a scene fully shown, with nothing open over it.
bool scene_line_shown(const Screen* top) {
    const auto* drama = dynamic_cast<const DramaScreen*>(top);
    if (drama == nullptr || !std::holds_alternative<drama::overlay::None>(drama->overlay.value)) return false;
    const auto* text = std::get_if<drama::PlayState::Text>(&drama->state.value);
    return text != nullptr && !ui::textflow_is_revealing(text->shown.flow);
}

// The player's first phase of a battle, waiting for its first command.
bool battle_ready(const Screen* top) {
    const auto* battle = dynamic_cast<const BattleScreen*>(top);
    return battle != nullptr &&
           std::holds_alternative<battle_screen::BattleFlow::Play>(battle->pacing().flow().value) &&
           battle->show().anim().idle() && battle->state().phase == battle::Side::Player &&
           battle->state().turn == 1 &&
           std::holds_alternative<battle_screen::selection::Idle>(battle->control().selection().value);
}

class BaseCampaignFrames : public ::testing::Test {
  protected:
    BaseCampaignFrames() {
        // Only the frames compared are drawn to pixels; what the screens drew into their own targets on
        // the frames skipped (a battle's tile pages) must show in them all the same.
        t.draw_one_in(1'000'000);
        test::add_base_pack(t.platform().files);
        t.start(call_hook(t.app().hooks().loading, "loading", t.app().context(), false));
    }

    // Plays on until `done` holds of the top screen, then lets the screen settle without a key (the fades
    // end, the pictures arrive) and pins the clock the drawing reads, so the picture is the same however
    // fast the background reads finished.
    ::testing::AssertionResult reach(const std::function<bool(const Screen*)>& done) {
        if (!player.play_until([&] { return done(t.app().top()); }, 60 * 60 * 30))
            return ::testing::AssertionFailure()
                   << player.stopped << "; screens: " << fmt::format("{}", fmt::join(player.screens, " "));
        for (int i = 0; i < 120 && (!t.app().idle() || i < 60); ++i)
            t.step();
        if (!done(t.app().top())) return ::testing::AssertionFailure() << "the screen moved on by itself";
        t.app().time() = 100;
        t.draw_next();
        t.step(0);
        return ::testing::AssertionSuccess();
    }

    test::TestApp t{{480, 270}, ProgramHookOptions{.battle_seed = [] { return 1'700'000'000u; }}};
    test::Player player{t};
};

TEST_F(BaseCampaignFrames, TheFirstSceneBattleAndCamp) {
    ASSERT_TRUE(reach(scene_line_shown));
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "base_first_scene"));

    ASSERT_TRUE(reach(battle_ready));
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "base_first_battle"));

    ASSERT_TRUE(reach([](const Screen* top) { return top != nullptr && top->name() == "camp"; }));
    EXPECT_TRUE(test::matches_golden(t.screenshot(), "base_first_camp"));
    EXPECT_TRUE(t.error_screens.empty());
    EXPECT_EQ(t.toasts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrel::game
