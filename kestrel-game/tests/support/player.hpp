#pragma once

// A player for a TestApp running the program's hooks: it looks at the top screen each frame and presses at
// most one key, as a person at the keyboard would. On the title it starts a new game, in a drama it reads on
// and answers each choice with a given option, in battle it enters for each of its units the command the
// computer would choose for it (select, move target, command menu, target) and ends the phase through the
// battle menu; the results panels and briefings are confirmed. At a camp it runs the errands the campaign
// tests run there (promotions, purchases, equipment, sales) through the hub and its screens, looks at the
// sortie and leaves; after a lost battle it loads the automatic save from the game-over screen. It stops
// at a screen it does not play.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camp_outfit.hpp"
#include "kestrel/battle/command.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/save_slots.hpp"
#include "support/test_app.hpp"

namespace kestrel::game::battle_screen {
class BattleScreen;
}
namespace kestrel::game {
class DramaScreen;
class GameOverScreen;
class SaveLoadScreen;
class TitleScreen;
}  // namespace kestrel::game
namespace kestrel::game::camp {
class CampDeployScreen;
class CampEquipScreen;
class CampScreen;
class CampShopScreen;
class CampToolsScreen;
}  // namespace kestrel::game::camp
namespace kestrel::game::ui {
struct Menu;
}

namespace kestrel::test {

class Player {
  public:
    // Every step runs `dt` seconds; the option picked at the nth choice of the run (from 0) is
    // `choice(n)`, the first when unset.
    explicit Player(TestApp& t, float dt = 1.0f / 60.0f) : t_(t), dt_(dt) {}

    std::function<std::size_t(std::size_t)> choice;
    // The difficulty set on the new-game panel before 시작: 0 easy, 1 normal (as the panel opens), 2 hard.
    std::uint8_t difficulty = 1;

    // One frame: the key the screen on top calls for, then the App's step. False once the App quit.
    bool step();
    // Steps until `done` holds (true), the App quits, the player meets a screen it does not play or
    // `max_frames` pass (false).
    bool play_until(const std::function<bool()>& done, int max_frames);

    // The top screens seen, each once per stretch on top ("loading", "title", "drama", ...).
    std::vector<std::string> screens;
    // The campaign nodes come to, each time the campaign moved to another one.
    std::vector<std::string> nodes;
    // The commands entered in battle, in order.
    std::vector<battle::Command> commands;
    // The computer's plans for a unit that the battle screen would not take, each replaced by a wait.
    std::vector<std::string> refused_plans;
    std::size_t choices_made = 0;
    // With `save_choices`, the game waiting at the nth choice (from 0) is quick-saved into slot n + 1
    // before it is answered, so that a later run can load it and take another option.
    bool save_choices = false;
    [[nodiscard]] static std::uint8_t choice_slot(std::size_t n) { return static_cast<std::uint8_t>(n + 1); }
    // The campaign as each ending's credits found it, in order.
    std::vector<campaign::CampaignState> endings;
    // The camp errands carried out through the screens, every camp in order.
    std::vector<testing::CampErrand> errands;
    // Times one battle is played again from the automatic save before the player gives up.
    int retries = 8;
    // Battles lost, each retried from the automatic save.
    std::size_t battles_lost = 0;
    // How each battle played ended: "<battle> turn <n>: victory" or "...: defeat (<reason>)".
    std::vector<std::string> outcomes;

    // The next title loads this slot from the list of saves instead of starting a new game; cleared once
    // the loaded game is on.
    std::optional<game::SlotKind> load_at_title;
    // In the battle of this node the player enters no command and ends every phase, until the battle is
    // lost; then it plays on as ever.
    std::optional<std::string> lose_at;
    // A game saved on the way into quick slot 4 and loaded again from the title, in this order: in the
    // scene of a drama node (which goes to the title from the next camp), at a camp's hub through its
    // "순간 저장" entry, in a battle while an animation of the player's phase runs.
    struct Detour {
        enum class Kind : std::uint8_t { Scene, Camp, Battle };
        Kind kind = Kind::Scene;
        std::string node;
    };
    std::vector<Detour> detours;
    // What each detour loaded: the screen the loaded game began on and, for a battle, the events of the
    // animation the save still had to show.
    struct Loaded {
        std::string node;
        std::string screen;
        std::size_t replay_events = 0;
    };
    std::vector<Loaded> detours_loaded;
    // Why the player stopped; empty while it plays.
    std::string stopped;

  private:
    // The top screen's name, written down when it changed.
    std::string note_top();
    void title(const game::TitleScreen& screen);
    // The quick slot in use made `slot` by F6, then F5 (or `press`) until the save went through: true then.
    bool quick_save_into(std::uint8_t slot, const std::function<void()>& press = {});
    // The detour waiting at this node and kind, unless it is saved already.
    [[nodiscard]] bool detour_due(Detour::Kind kind) const;
    void drama(const game::DramaScreen& screen);
    void battle(const game::battle_screen::BattleScreen& screen);
    void battle_units(const game::battle_screen::BattleScreen& screen);
    // The unit's plan as text, and the plan written down as refused with a wait in its place.
    [[nodiscard]] std::string plan_text(const game::battle_screen::BattleScreen& screen) const;
    void refuse(const game::battle_screen::BattleScreen& screen, std::string_view where);
    // Drops the unit being entered, its plan and the units passed over: a plan holds only for the phase
    // of the battle it was made in, and ids and cells mean other units in the next battle.
    void forget_phase();
    void game_over(const game::GameOverScreen& screen);
    void load_slot(const game::SaveLoadScreen& screen);
    // The camp screens: each runs the current errand or goes back to the hub for another one.
    void camp(const std::string& name);
    void camp_hub(const game::camp::CampScreen& screen);
    void shop(const game::camp::CampShopScreen& screen);
    void tools(const game::camp::CampToolsScreen& screen);
    void equip(const game::camp::CampEquipScreen& screen);
    void deploy(const game::camp::CampDeployScreen& screen);
    // A click on a shown row of a menu, or the key toward it when it is scrolled away.
    void click_row(const game::ui::Menu& menu, std::uint64_t row);
    void click_back();
    // The roster row of an officer.
    [[nodiscard]] std::uint64_t roster_row(const std::string& officer) const;
    // The key that brings a menu's cursor to `row` (Z once it is there).
    void menu_to(std::uint64_t cursor, std::uint64_t row);
    // The key that brings the battle cursor to `cell`: arrows on the map, target cycling while targeting.
    void cursor_to(const game::battle_screen::BattleScreen& screen, map::Pos cell, bool targeting);

    // Counts the keys from zero again whenever the thing looked at changes.
    void progress(std::uint64_t signature);

    TestApp& t_;
    float dt_;
    std::uint64_t frame_ = 0;
    // The unit being entered and the rest of its commands.
    std::optional<std::uint64_t> unit_;
    std::vector<battle::Command> plan_;
    bool replanned_ = false;  // the action planned again once the unit moved
    // Units whose plan was empty this phase: left to the end of the phase.
    std::vector<std::uint64_t> passed_;
    std::uint64_t phase_turn_ = 0;
    // The battle screen whose outcome was written down last.
    const game::battle_screen::BattleScreen* outcome_of_ = nullptr;
    // The camp being played: its errands worked out on a copy of the army and the army after each one.
    struct CampVisit {
        std::vector<testing::CampErrand> errands;
        std::vector<campaign::CampaignState> after;
        campaign::CampaignState before;
        std::size_t done = 0;
        bool sortie_seen = false;
    };
    std::optional<CampVisit> camp_;
    const testing::CampErrand* errand() const;
    // The first detour was saved: the player heads for the title to load it.
    bool detour_saved_ = false;
    // The load from the title was asked for; done once another screen than the slots is on.
    bool loading_ = false;
    std::size_t detour_replay_ = 0;
    // The campaign as it came to an ending node, until the credits show.
    std::optional<campaign::CampaignState> ending_;
    // The choice (choices_made) last saved at.
    std::optional<std::size_t> choice_saved_;
    // The saves the log told of when the player began to save.
    std::optional<std::size_t> save_mark_;
    // Game-over screens met since the campaign last came to a new node.
    int losses_in_a_row_ = 0;
    std::string node_;
    int tries_ = 0;  // keys pressed at the same thing; a stall when it grows
    std::uint64_t signature_ = 0;
};

}  // namespace kestrel::test
