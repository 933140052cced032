#pragma once

// The base pack played from the title to one of its first screens, for the tools that measure those
// screens: the first story scene with its first line shown, the first battle waiting for the player's first
// command, and the first camp.

#include <string_view>
#include <variant>

#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/ui/textflow.hpp"
#include "support/player.hpp"
#include "support/test_app.hpp"

namespace kestrel::test {

// Whether `top` is the screen named ("drama", "battle" or "camp") settled in the state described above.
inline bool screen_reached(const game::Screen* top, std::string_view screen) {
    if (screen == "drama") {
        const auto* drama = dynamic_cast<const game::DramaScreen*>(top);
        if (drama == nullptr || !std::holds_alternative<game::drama::overlay::None>(drama->overlay.value))
            return false;
        const auto* text = std::get_if<game::drama::PlayState::Text>(&drama->state.value);
        return text != nullptr && !game::ui::textflow_is_revealing(text->shown.flow);
    }
    if (screen == "battle") {
        const auto* battle = dynamic_cast<const game::battle_screen::BattleScreen*>(top);
        return battle != nullptr &&
               std::holds_alternative<game::battle_screen::BattleFlow::Play>(battle->pacing().flow().value) &&
               battle->show().anim().idle() && battle->state().phase == battle::Side::Player &&
               battle->state().turn == 1 &&
               std::holds_alternative<game::battle_screen::selection::Idle>(
                   battle->control().selection().value);
    }
    return top != nullptr && top->name() == screen;
}

// Plays `t` (running the program's hooks, started on its loading screen) until the screen is reached,
// then lets it settle; false when the player never got there.
inline bool reach_screen(TestApp& t, Player& player, std::string_view screen) {
    if (!player.play_until([&] { return screen_reached(t.app().top(), screen); }, 60 * 60 * 30)) return false;
    for (int i = 0; i < 120 && (!t.app().idle() || i < 60); ++i)
        t.step();
    return screen_reached(t.app().top(), screen);
}

}  // namespace kestrel::test
