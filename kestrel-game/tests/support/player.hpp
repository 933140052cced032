#pragma once

// A player for a TestApp running the program's hooks: it looks at the top screen each frame and presses at
// most one key, as a person at the keyboard would. On the title it starts a new game, in a drama it reads on
// and answers each choice with a given option, in battle it enters for each of its units the command the
// computer would choose for it (select, move target, command menu, target) and ends the phase through the
// battle menu; the results panels and briefings are confirmed. It stops at a screen it does not play.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/battle/command.hpp"
#include "support/test_app.hpp"

namespace kestrel::game {
class BattleScreen;
class DramaScreen;
class TitleScreen;
}  // namespace kestrel::game

namespace kestrel::test {

class Player {
  public:
    // Every step runs `dt` seconds; the option picked at the nth choice of the run (from 0) is
    // `choice(n)`, the first when unset.
    explicit Player(TestApp& t, float dt = 1.0f / 60.0f) : t_(t), dt_(dt) {}

    std::function<std::size_t(std::size_t)> choice;

    // One frame: the key the screen on top calls for, then the App's step. False once the App quit.
    bool step();
    // Steps until `done` holds (true), the App quits, the player meets a screen it does not play or
    // `max_frames` pass (false).
    bool play_until(const std::function<bool()>& done, int max_frames);

    // The top screens seen, each once per stretch on top ("loading", "title", "drama", ...).
    std::vector<std::string> screens;
    // The commands entered in battle, in order.
    std::vector<battle::Command> commands;
    std::size_t choices_made = 0;
    // Why the player stopped; empty while it plays.
    std::string stopped;

  private:
    // The top screen's name, written down when it changed.
    std::string note_top();
    void title(const game::TitleScreen& screen);
    void drama(const game::DramaScreen& screen);
    void battle(const game::BattleScreen& screen);
    void battle_units(const game::BattleScreen& screen);
    // The key that brings a menu's cursor to `row` (Z once it is there).
    void menu_to(std::uint64_t cursor, std::uint64_t row);
    // The key that brings the battle cursor to `cell`: arrows on the map, target cycling while targeting.
    void cursor_to(const game::BattleScreen& screen, map::Pos cell, bool targeting);

    // Counts the keys from zero again whenever the thing looked at changes.
    void progress(std::uint64_t signature);

    TestApp& t_;
    float dt_;
    std::uint64_t frame_ = 0;
    // The unit being entered and the rest of its commands.
    std::optional<std::uint64_t> unit_;
    std::vector<battle::Command> plan_;
    // Units whose plan was empty this phase: left to the end of the phase.
    std::vector<std::uint64_t> passed_;
    std::uint64_t phase_turn_ = 0;
    int tries_ = 0;  // keys pressed at the same thing; a stall when it grows
    std::uint64_t signature_ = 0;
};

}  // namespace kestrel::test
