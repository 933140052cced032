/*
 * Plays the game through its screens: each step looks at the screen on top, lets one handler make
 * at most one key press or click, and advances the app a frame. The handlers hold no script of
 * keys; they read cursor, selection and overlay anew and work out the next press from them.
 * `tries_` counts presses without progress, and `stopped` holds the reason the play ended. The
 * battle plan, the camp visit and a detour last over many frames, so note_top runs before the
 * handlers to drop what belongs to a screen left behind.
 */
#include "support/player.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/battle/setup.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/game/screens/camp/camp.hpp"
#include "kestrel/game/screens/camp/equip.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/screens/camp/shop.hpp"
#include "kestrel/game/screens/camp/tools.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/title.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::test {

namespace {

using platform::Key;

// Keys pressed at one thing before the player gives up on it.
constexpr int kStallKeys = 400;

using Errand = testing::CampErrand;

// The same army, whatever the clock added to the play time meanwhile and whoever is chosen to sortie.
bool same_army(campaign::CampaignState a, const campaign::CampaignState& b) {
    // `a` is a copy, so the two fields can be levelled and the rest left to the state's own ==.
    // Ignoring `deployed` lets the sortie screen tick officers without camp() taking it for a
    // changed army.
    a.play_seconds = b.play_seconds;
    a.deployed = b.deployed;
    return a == b;
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// The command menu row of a unit's action.
game::battle_screen::UnitCommandKind command_row(const battle::Command& action) {
    using Kind = game::battle_screen::UnitCommandKind;
    // The exact overloads win over the generic lambda, which catches whatever is left. The result
    // is later used as a row number in the command menu, so the order of the enum and of the rows
    // must agree.
    return std::visit(Overload{[](const battle::Command::Attack&) { return Kind::Attack; },
                               [](const battle::Command::Strategy&) { return Kind::Strategy; },
                               [](const battle::Command::UseItem&) { return Kind::Item; },
                               [](const auto&) { return Kind::Wait; }},
                      action.value);
}

}  // namespace

// Makes this frame's press and then steps the app by `dt_`. The result is the app's own, and
// play_until reads false as the app having quit. A screen without a handler therefore returns true
// and leaves its reason in `stopped`, which play_until looks at before the next step.
bool Player::step() {
    ++frame_;
    const game::Screen* top = t_.app().top();
    const std::string name = note_top();
    if (auto* s = dynamic_cast<const game::TitleScreen*>(top)) {
        title(*s);
    } else if (auto* d = dynamic_cast<const game::DramaScreen*>(top)) {
        drama(*d);
    } else if (auto* b = dynamic_cast<const game::battle_screen::BattleScreen*>(top)) {
        battle(*b);
    } else if (name.starts_with("camp")) {
        // Camp screens are told apart inside camp(), which has to check the army before any of
        // them acts.
        camp(name);
    } else if (auto* over = dynamic_cast<const game::GameOverScreen*>(top)) {
        game_over(*over);
    } else if (auto* slots = dynamic_cast<const game::SaveLoadScreen*>(top)) {
        load_slot(*slots);
    } else if (name == "credits") {
        // Back to the title once the credits let go.
        if (frame_ % 2 == 0) {
            ++tries_;
            t_.tap(Key::X);
        }
    } else if (name != "loading") {
        stopped = fmt::format("no play for the screen \"{}\"", name);
        return true;
    }
    // 400 presses without progress are still allowed, and the 401st ends the play. A reason that a
    // handler set itself is kept, since it is the more exact one.
    if (tries_ > kStallKeys && stopped.empty()) {
        stopped = fmt::format("stalled on \"{}\" after {} keys", name, tries_);
        if (auto* b = dynamic_cast<const game::battle_screen::BattleScreen*>(top)) {
            stopped +=
                fmt::format(" (turn {}, selection {}, overlay {}, cursor {},{}", b->state().turn,
                            b->control().selection().value.index(), b->control().overlay().value.index(),
                            b->control().cursor().x, b->control().cursor().y);
            // plan_text reads the unit behind `unit_`, so it may be called only while one is
            // chosen.
            if (unit_) stopped += ", " + plan_text(*b);
            stopped += ")";
        }
    }
    return t_.step(dt_);
}

// Records the current node and screen when either has changed and resets what depended on the old
// one. Calling it again without a change adds nothing, so play_until can call it once more on its
// way out.
std::string Player::note_top() {
    const std::string name = t_.top_name();
    if (t_.app().campaign() && t_.app().campaign()->node != node_) {
        node_ = t_.app().campaign()->node;
        nodes.push_back(node_);
        if (std::getenv("KESTREL_PLAYER_TRACE") != nullptr)
            fmt::print(stderr, "player: frame {}, node {}\n", frame_, node_);
        // Losses are counted per node, so reaching another one starts the count again.
        losses_in_a_row_ = 0;
        outcome_of_ = nullptr;
        // A campaign snapshot is kept only for an ending node; at any other node `ending_` is left
        // empty.
        ending_.reset();
        if (t_.app().game())
            if (const auto* at = t_.app().game()->campaign.node_by_id(node_);
                at != nullptr && std::holds_alternative<variant::Node::Ending>(at->value))
                ending_ = *t_.app().campaign();
    }
    if (screens.empty() || screens.back() != name) {
        screens.push_back(name);
        // A new screen name is progress in itself, so the presses spent on the last screen no
        // longer count.
        tries_ = 0;
        // A camp is planned afresh each time it is come to.
        if (!name.starts_with("camp")) camp_.reset();
        // A game lost, or one loaded from the title, plays its battle from a state the plan was not made in.
        if (name == "gameover" || name == "title" || name == "saveload") {
            forget_phase();
            outcome_of_ = nullptr;
        }
        // The campaign is put away once its ending's scene is over: the credits keep it as it came there.
        if (name == "credits" && ending_) endings.push_back(*std::exchange(ending_, std::nullopt));
        // The deliberate loss happens once: with `lose_at` cleared, the battle is played in
        // earnest after loading.
        if (name == "gameover") {
            lose_at.reset();
            ++battles_lost;
            ++losses_in_a_row_;
        }
        // The load is over once the top is neither the slot screen nor the title. Only then is
        // `load_at_title` dropped, because title() and load_slot() read it on the way. If a
        // detour's save was being loaded, the detour is noted with the screen it came back to and
        // taken off the front, which makes the next one due.
        if (loading_ && name != "saveload" && name != "title") {
            loading_ = false;
            load_at_title.reset();
            if (detour_saved_) {
                detours_loaded.push_back({detours.front().node, name, detour_replay_});
                detours.erase(detours.begin());
                detour_saved_ = false;
            }
        }
    }
    return name;
}

// Tests `done` before each step and once more after the last, so with max_frames = 3 there are up
// to four tests around three steps. Success is tested ahead of `stopped`, so a goal reached in the
// frame that also stopped the play still counts. Each way of failing leaves a reason in `stopped`.
bool Player::play_until(const std::function<bool()>& done, int max_frames) {
    for (int i = 0; i < max_frames; ++i) {
        if (done()) {
            note_top();
            return true;
        }
        if (!stopped.empty()) return false;
        if (!step()) {
            stopped = "the app quit";
            return false;
        }
    }
    note_top();
    if (done()) return true;
    stopped = fmt::format("{} frames passed", max_frames);
    return false;
}

// Callers pack what counts as progress into one number. While it stays the same the presses add up
// towards the stall limit, and any change clears them.
void Player::progress(std::uint64_t signature) {
    if (signature != signature_) tries_ = 0;
    signature_ = signature;
}

// One key per call: from cursor 0 to row 2 it takes Down, Down and then Z on the third call. A
// caller that must note the choice itself does so when cursor and row are already equal, just
// before this call confirms it.
void Player::menu_to(std::uint64_t cursor, std::uint64_t row) {
    ++tries_;
    if (cursor < row)
        t_.tap(Key::Down);
    else if (cursor > row)
        t_.tap(Key::Up);
    else
        t_.tap(Key::Z);
}

void Player::title(const game::TitleScreen& screen) {
    // Every other frame, so that each press is seen as its own.
    if (frame_ % 2 != 0) return;
    // The difficulty is settled first. While it differs, the cursor climbs to row 0 and Left or
    // Right moves the value one press at a time; once it matches, menu_to walks back down to the
    // start row.
    if (const auto& panel = screen.new_game()) {
        // The panel opens on "시작", its last row; the difficulty is its first, changed by Left and Right.
        const std::uint64_t start = panel->menu.items.size() - 1;
        if (panel->difficulty == difficulty) return menu_to(panel->menu.cursor, start);
        ++tries_;
        if (panel->menu.cursor != 0)
            t_.tap(Key::Up);
        else
            t_.tap(panel->difficulty < difficulty ? Key::Right : Key::Left);
        return;
    }
    const auto& entries = screen.entries();
    const auto entry = load_at_title ? game::TitleEntry::Load : game::TitleEntry::NewGame;
    const auto at = std::ranges::find(entries, static_cast<std::uint8_t>(entry));
    // An entry that is not listed is waited for, and no press is counted.
    if (at == entries.end()) return;
    menu_to(screen.menu().cursor, static_cast<std::uint64_t>(at - entries.begin()));
}

void Player::drama(const game::DramaScreen& screen) {
    if (frame_ % 2 != 0) return;
    // The player's own keys open no overlay here, so one that appears ends the play instead of
    // being closed.
    if (!std::holds_alternative<game::drama::overlay::None>(screen.overlay.value)) {
        stopped = "a drama overlay opened";
        return;
    }
    const auto& lines = screen.backlog.entries();
    // The last line's hash is shifted up by a factor of 16 to make room for the state index. A new
    // line or a new state thus counts as progress, while pressing at the same line does not.
    progress((lines.empty() ? 0 : std::hash<std::string>{}(lines.back().text)) * 16 +
             screen.state.value.index());
    if (auto* choosing = std::get_if<game::drama::PlayState::Choice>(&screen.state.value)) {
        // Each choice is saved once, before it is answered: `choice_saved_` takes the number of
        // the choice only when the save has shown, and until then the menu is left alone.
        if (save_choices && choice_saved_ != choices_made) {
            if (quick_save_into(choice_slot(choices_made))) choice_saved_ = choices_made;
            return;
        }
        const std::size_t want = choice ? choice(choices_made) : 0;
        // An answer beyond the list falls on its last option: 5 out of three options gives row 2.
        const std::uint64_t row = std::min<std::uint64_t>(want, choosing->options.size() - 1);
        // Counted in the frame whose press confirms the option. Earlier, while the cursor is still
        // moving, the count would run ahead and the next call would ask for the answer to another
        // choice.
        if (choosing->dialog.menu.cursor == row) ++choices_made;
        menu_to(choosing->dialog.menu.cursor, row);
        return;
    }
    if (screen.state.is<game::drama::PlayState::Text>()) {
        // The scene waits for a second line before it saves. Afterwards it is played on, and the
        // next battle or camp hub takes the way to the title.
        if (detour_due(Detour::Kind::Scene) && lines.size() >= 2) {
            detour_saved_ = quick_save_into(4);
            return;
        }
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    // In any other state the scene moves by itself, so waiting is not held against the player.
    tries_ = 0;
}

// Deals with what surrounds the player's turn, namely briefing, result, outcome and animations,
// and hands over to battle_units only when the battle is idle and the player's side is to move.
void Player::battle(const game::battle_screen::BattleScreen& screen) {
    if (frame_ % 2 != 0) return;
    if (std::holds_alternative<game::battle_screen::BattleFlow::Briefing>(screen.pacing().flow().value) ||
        std::holds_alternative<game::battle_screen::BattleFlow::Result>(screen.pacing().flow().value)) {
        // A plan from before a briefing or result must not be carried into the play that follows.
        forget_phase();
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    const battle::BattleState& state = screen.state();
    // The outcome stays set for many frames; remembering the screen it was read from adds it to
    // `outcomes` only once.
    if (state.outcome && outcome_of_ != &screen) {
        outcome_of_ = &screen;
        const auto* defeat = std::get_if<battle::Outcome::Defeat>(&state.outcome->value);
        outcomes.push_back(fmt::format(
            "{} turn {}: {}", state.battle_id, state.turn,
            defeat ? fmt::format("defeat ({})",
                                 battle::kDefeatReasonTexts[static_cast<std::size_t>(defeat->reason)])
                   : "victory"));
    }
    const bool playing =
        std::holds_alternative<game::battle_screen::BattleFlow::Play>(screen.pacing().flow().value);
    // The battle detour wants a save made in the middle of an animation, so this comes before the
    // test that waits for animations to end. At least one command must have been entered.
    if (playing && !screen.show().anim().idle() && state.phase == battle::Side::Player && !state.outcome &&
        !commands.empty() && detour_due(Detour::Kind::Battle)) {
        if (quick_save_into(4)) {
            // Only a save that keeps the events still being shown will do; another animation saves again.
            const auto saved = game::read_save_slot(t_.app().storage(), game::SlotKind::quick(4),
                                                    t_.app().game()->manifest.id);
            // The number of events in the file decides. With none, `detour_saved_` stays false and
            // the detour is still due at the next animation.
            detour_replay_ = saved && saved->battle_replay ? saved->battle_replay->events.size() : 0;
            detour_saved_ = detour_replay_ > 0;
        }
        return;
    }
    if (!playing || !screen.show().anim().idle() || state.phase != battle::Side::Player || state.outcome) {
        // Animations and the other side's phase can last any number of frames, and none of them
        // counts towards a stall.
        tries_ = 0;
        return;
    }
    // Packs three numbers into one: the turn in the low 1024, the selection index in the next 16,
    // the commands above. With 3 commands, selection 2 and turn 5 that is (3 * 16 + 2) * 1024 + 5
    // = 51205.
    progress((commands.size() * 16 + screen.control().selection().value.index()) * 1024 + state.turn);
    // The first idle frame of a new turn drops the old plan and the list of passed units, so every
    // unit is asked again.
    if (phase_turn_ != state.turn) {
        forget_phase();
        phase_turn_ = state.turn;
    }
    battle_units(screen);
}

void Player::forget_phase() {
    unit_.reset();
    plan_.clear();
    replanned_ = false;
    passed_.clear();
    phase_turn_ = 0;
}

// Walks the cursor a cell per call, columns before rows, and presses Z once it is there: from (2,
// 5) to (4, 4) the keys are Right, Right, Up, Z. With `targeting` the position only tells when to
// stop, since Right then goes round the targets.
void Player::cursor_to(const game::battle_screen::BattleScreen& screen, map::Pos cell, bool targeting) {
    ++tries_;
    const map::Pos at = screen.control().cursor();
    if (at == cell) {
        t_.tap(Key::Z);
    } else if (targeting) {
        t_.tap(Key::Right);  // the next target
    } else if (at.x < cell.x) {
        t_.tap(Key::Right);
    } else if (at.x > cell.x) {
        t_.tap(Key::Left);
    } else if (at.y < cell.y) {
        t_.tap(Key::Down);
    } else {
        t_.tap(Key::Up);
    }
}

// Chooses one key from the selection the battle screen is in. Questions and overlays come first
// because they lie over the map, then the choice of a unit, its move, its action and its target.
// `unit_` and `plan_` survive between calls, so the same unit is carried through all of these.
void Player::battle_units(const game::battle_screen::BattleScreen& screen) {
    namespace sel = game::battle_screen::selection;
    const battle::BattleState& state = screen.state();
    const auto& selection = screen.control().selection().value;
    if (const auto& question = screen.control().confirm()) {
        // The phase end asks, and so does an item that would change nothing: the plan meant it, so yes.
        ++tries_;
        // A question about a command gets Left until "yes" is selected and then Z; one without a
        // command gets Z at once.
        t_.tap(question->command && !question->dialog.yes_selected ? Key::Left : Key::Z);
        return;
    }
    if (auto* menu =
            std::get_if<game::battle_screen::BattleOverlay::BattleMenu>(&screen.control().overlay().value)) {
        // The enum value serves as the row number, so it must follow the order of the battle menu.
        const auto row = detour_saved_ ? game::battle_screen::BattleMenuAction::ToTitle
                                       : game::battle_screen::BattleMenuAction::EndTurn;
        menu_to(menu->menu.cursor, static_cast<std::uint64_t>(row));
        return;
    }
    if (detour_saved_ && std::holds_alternative<sel::Idle>(selection)) {
        // To the title, through the battle menu, to load the game saved a moment ago.
        load_at_title = game::SlotKind::quick(4);
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    if (!std::holds_alternative<game::battle_screen::BattleOverlay::None>(screen.control().overlay().value)) {
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    if (std::holds_alternative<sel::Idle>(selection)) {
        // Unit ids double as indexes into `state.units`. A unit that has acted or is no longer
        // active falls through, and another is chosen below.
        if (unit_ && !state.units[*unit_].acted && state.units[*unit_].active()) {
            // Its move was taken, or it was not selected yet: start from its cell.
            cursor_to(screen, state.units[*unit_].pos, false);
            return;
        }
        unit_.reset();
        // At the node to be lost no unit is planned for, so each turn is ended without an order.
        const bool giving_up = lose_at && t_.app().campaign() && t_.app().campaign()->node == *lose_at;
        for (const battle::Unit& u : state.units) {
            if (giving_up) break;
            if (u.side != battle::Side::Player || !u.active() || u.acted) continue;
            if (std::ranges::find(passed_, u.id) != passed_.end()) continue;
            std::vector<battle::Command> plan = battle::ai_plan_unit(state, screen.pack(), u.id);
            if (plan.empty()) {
                // A unit without a plan is remembered for the rest of the phase. Otherwise each
                // call would plan for it again before reaching the units behind it.
                passed_.push_back(u.id);
                continue;
            }
            unit_ = u.id;
            plan_ = std::move(plan);
            replanned_ = false;
            break;
        }
        if (!unit_) {
            // Nothing left to enter: the battle menu, which opens on "턴 종료".
            ++tries_;
            t_.tap(Key::X);
            return;
        }
        cursor_to(screen, state.units[*unit_].pos, false);
        return;
    }
    // This must stand ahead of everything below, which reads `*unit_` and trusts that the
    // selection is that unit's.
    if (!unit_ || screen.control().selection().unit() != unit_) {
        // A unit the player did not mean: back out.
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    if (std::holds_alternative<sel::UnitMenu>(selection) && !replanned_) {
        // Moved: the action is planned again from where the unit stands, as the computer's own play plans
        // it. Where it would move on, it waits.
        replanned_ = true;
        std::vector<battle::Command> again = battle::ai_plan_unit(state, screen.pack(), *unit_);
        if (again.empty() || std::holds_alternative<battle::Command::Move>(again.front().value))
            again = {battle::Command{battle::Command::Wait{*unit_}}};
        plan_ = std::move(again);
    }
    const battle::Command* move = nullptr;
    const battle::Command* action = nullptr;
    // Sorts the plan into its move and its action; should there be several of a kind, the last one
    // counts. Both pointers lead into `plan_`, which refuse() replaces, so they must not be used
    // after it has been called.
    for (const battle::Command& c : plan_)
        (std::holds_alternative<battle::Command::Move>(c.value) ? move : action) = &c;
    if (const auto* selected = std::get_if<sel::Selected>(&selection);
        selected != nullptr && move != nullptr &&
        !selected->range.stops.contains(std::get<battle::Command::Move>(move->value).to)) {
        // A move the battle would refuse (onto a cell another unit holds): the unit waits where it is, as
        // the computer's own play makes a unit do whose command was refused.
        refuse(screen, "move range");
        return;
    }
    if (std::holds_alternative<sel::Selected>(selection) || std::holds_alternative<sel::Moving>(selection)) {
        const map::Pos to = move ? std::get<battle::Command::Move>(move->value).to : state.units[*unit_].pos;
        // The move is noted when the cursor already stands on its cell, because the press that
        // follows confirms it. A plan without a move goes to the unit's own cell and notes
        // nothing.
        if (screen.control().cursor() == to && move) commands.push_back(*move);
        cursor_to(screen, to, false);
        return;
    }
    if (!action) {
        stopped = "a plan without an action";
        return;
    }
    if (std::holds_alternative<sel::UnitMenu>(selection) && screen.control().command_menu()) {
        const auto row = static_cast<std::uint64_t>(command_row(*action));
        // The row is checked against the menu's size before its entry is read.
        if (row >= screen.control().command_menu()->items.size() ||
            !screen.control().command_menu()->items[row].enabled) {
            // An action the menu does not offer from here: the unit waits instead.
            refuse(screen, "command menu");
            return;
        }
        // Waiting needs no target, so it is noted here. The other actions are noted further down,
        // when their target is confirmed.
        if (screen.control().command_menu()->cursor == row &&
            command_row(*action) == game::battle_screen::UnitCommandKind::Wait)
            commands.push_back(*action);
        menu_to(screen.control().command_menu()->cursor, row);
        return;
    }
    // A list or a target the unit's action no longer fits, or one that does not offer it: back to the unit
    // menu, where the unit waits instead.
    const auto back_out = [&](bool refused) {
        // A refusal replaces the plan with a wait. Without one the plan is kept, as the list
        // merely belongs to another kind of action and the unit menu can still reach the right
        // one.
        if (refused) refuse(screen, "list or the targets");
        ++tries_;
        t_.tap(Key::X);
    };
    const auto pick_row = [&](std::uint64_t row, std::size_t rows) {
        // An id that was not found arrives as the end of the list, so its row equals `rows` and is
        // turned down by the first test. The other tests cover a row the menu lacks or shows as
        // disabled.
        if (row >= rows || row >= screen.control().command_menu()->items.size() ||
            !screen.control().command_menu()->items[row].enabled)
            return back_out(true);
        menu_to(screen.control().command_menu()->cursor, row);
    };
    if (auto* list = std::get_if<sel::StrategyList>(&selection); list && screen.control().command_menu()) {
        const auto* wanted = std::get_if<battle::Command::Strategy>(&action->value);
        if (wanted == nullptr) return back_out(false);
        const auto at =
            std::ranges::find(list->strategies, wanted->strategy, &game::battle_screen::StrategyChoice::id);
        return pick_row(static_cast<std::uint64_t>(at - list->strategies.begin()), list->strategies.size());
    }
    if (auto* list = std::get_if<sel::ItemList>(&selection); list && screen.control().command_menu()) {
        const auto* wanted = std::get_if<battle::Command::UseItem>(&action->value);
        if (wanted == nullptr) return back_out(false);
        const auto at = std::ranges::find(list->items, wanted->item, &game::battle_screen::ItemChoice::id);
        return pick_row(static_cast<std::uint64_t>(at - list->items.begin()), list->items.size());
    }
    std::optional<map::Pos> target;
    if (const auto* s = std::get_if<sel::AttackTarget>(&selection)) {
        const auto* attack = std::get_if<battle::Command::Attack>(&action->value);
        if (attack == nullptr) return back_out(false);
        if (std::ranges::find(s->targets, attack->target) == s->targets.end()) return back_out(true);
        target = state.units[attack->target].pos;
    } else if (const auto* s = std::get_if<sel::StrategyTarget>(&selection)) {
        const auto* cast = std::get_if<battle::Command::Strategy>(&action->value);
        if (cast == nullptr) return back_out(false);
        // `chosen` is checked before it is used as an index, and a null list of cells is treated
        // like a target out of reach.
        const auto* cells = s->chosen < s->strategies.size() ? s->strategies[s->chosen].cells() : nullptr;
        if (cells == nullptr || std::ranges::find(*cells, cast->target) == cells->end())
            return back_out(true);
        target = cast->target;
    } else if (const auto* s = std::get_if<sel::ItemTarget>(&selection)) {
        const auto* use = std::get_if<battle::Command::UseItem>(&action->value);
        if (use == nullptr) return back_out(false);
        const auto* units = s->chosen < s->items.size() ? s->items[s->chosen].units() : nullptr;
        if (units == nullptr || std::ranges::find(*units, use->target) == units->end()) return back_out(true);
        target = state.units[use->target].pos;
    }
    if (target) {
        // Noted just before cursor_to confirms it, so `commands` grows once per order and not with
        // every step of the cursor.
        if (screen.control().cursor() == *target) commands.push_back(*action);
        // A strategy aims at any cell of its range, walked to; a unit target is one of those cycled.
        cursor_to(screen, *target, !std::holds_alternative<sel::StrategyTarget>(selection));
        return;
    }
    // No branch above knew this selection. No key is pressed, but the try is counted, so a battle
    // stuck here still ends in the stall message.
    ++tries_;
}

}  // namespace kestrel::test

namespace kestrel::test {

// `unit_` must be set. The text is used both for refused plans and for the stall message, hence
// the unit's place and the turn in front of the plan.
std::string Player::plan_text(const game::battle_screen::BattleScreen& screen) const {
    const battle::Unit& u = screen.state().units[*unit_];
    std::string text = fmt::format("{} turn {}, unit {} at {},{}:", screen.state().battle_id,
                                   screen.state().turn, u.id, u.pos.x, u.pos.y);
    for (const battle::Command& c : plan_) {
        if (const auto* m = std::get_if<battle::Command::Move>(&c.value))
            text += fmt::format(" move {},{}", m->to.x, m->to.y);
        else if (const auto* a = std::get_if<battle::Command::Attack>(&c.value))
            text += fmt::format(" attack {}", a->target);
        else if (const auto* st = std::get_if<battle::Command::Strategy>(&c.value))
            text += fmt::format(" strategy {} at {},{}", st->strategy, st->target.x, st->target.y);
        else if (const auto* use = std::get_if<battle::Command::UseItem>(&c.value))
            text += fmt::format(" item {} on {}", use->item, use->target);
        else
            text += fmt::format(" command {}", c.value.index());
    }
    return text;
}

void Player::refuse(const game::battle_screen::BattleScreen& screen, std::string_view where) {
    // The text is made first because the next line overwrites the plan it describes.
    refused_plans.push_back(fmt::format("{} (refused by the {})", plan_text(screen), where));
    plan_ = {battle::Command{battle::Command::Wait{*unit_}}};
}

// Clicks the middle of a row in view. A row scrolled out has no place to click, so the cursor is
// moved towards it a key at a time: with scroll 3 and five rows shown, rows 3 to 7 are clicked and
// row 8 gets Down first.
void Player::click_row(const game::ui::Menu& menu, std::uint64_t row) {
    ++tries_;
    if (row < menu.scroll || row >= menu.scroll + menu.shown_rows()) {
        t_.tap(row < menu.cursor ? Key::Up : Key::Down);
        return;
    }
    const float top = menu.row_top(row);
    t_.click({(menu.row_left() + menu.row_right()) / 2, top + menu.row_height / 2});
}

void Player::click_back() {
    ++tries_;
    // The button's place follows from the canvas size, so the click still lands at another window
    // size.
    const platform::Rect back = game::camp::back_button_rect(t_.app().gfx().canvas().screen_size());
    t_.click({back.x + back.w / 2, back.y + back.h / 2});
}

// An officer who is not in the roster gives the roster's size, one past the last row.
std::uint64_t Player::roster_row(const std::string& officer) const {
    const auto& roster = t_.app().campaign()->roster;
    const auto at = std::ranges::find(roster, officer, &campaign::OfficerState::id);
    return static_cast<std::uint64_t>(at - roster.begin());
}

// Null before a camp visit is planned and again once all its errands are done; callers take null
// as nothing left to do.
const testing::CampErrand* Player::errand() const {
    if (!camp_ || camp_->done >= camp_->errands.size()) return nullptr;
    return &camp_->errands[camp_->done];
}

// Plans the visit once, then checks on each call that the real army is exactly where the finished
// errands should have left it, and only then lets the screen's handler press. An errand is thus
// ticked off by its effect on the campaign, not by the keys sent for it.
void Player::camp(const std::string& name) {
    if (frame_ % 2 != 0) return;
    game::App& app = t_.app();
    if (!app.campaign() || !app.game()) {
        stopped = "a camp without a campaign";
        return;
    }
    const game::Screen* top = app.top();
    if (!camp_) {
        // Planned once the hub is on top: its entry has already taken the sortie for the battle.
        const auto* hub = dynamic_cast<const game::camp::CampScreen*>(top);
        if (hub == nullptr) {
            stopped = fmt::format("the camp began on \"{}\"", name);
            return;
        }
        CampVisit visit;
        // The army as it was found; it is what the check below compares with while no errand is
        // done.
        visit.before = *app.campaign();
        // A copy for outfit_army to work on. Its final state serves as a cross-check of the replay
        // below, and the campaign itself is changed only through the screens.
        campaign::CampaignState army = *app.campaign();
        visit.errands = testing::outfit_army(*app.game(), army, hub->shop);
        // The errands again, one at a time, to know the army after each.
        campaign::CampaignState step = *app.campaign();
        for (const Errand& e : visit.errands) {
            switch (e.kind) {
                case Errand::Kind::Buy:
                    (void)step.buy_item(*app.game(), e.item);
                    break;
                case Errand::Kind::Sell:
                    (void)step.sell_item(*app.game(), e.item);
                    break;
                case Errand::Kind::Use:
                    (void)step.use_camp_item(*app.game(), e.officer, e.item);
                    break;
                case Errand::Kind::Equip:
                    (void)step.equip_item(*app.game(), e.officer, e.item);
                    break;
            }
            // after[i] is the army once errands 0 to i are done.
            visit.after.push_back(step);
        }
        // The replay has to end in the army the planner reached. If it does not, the states in
        // `after` cannot be used to judge the screens.
        if (!visit.after.empty() && !same_army(visit.after.back(), army)) {
            stopped = "the camp's errands do not repeat";
            return;
        }
        camp_ = std::move(visit);
    }
    // What the screens did so far must be the errands done so far, in order.
    CampVisit& visit = *camp_;
    // A loop and not a single test, because an errand that leaves the army as it was is finished
    // together with the one before it.
    while (visit.done < visit.errands.size() && same_army(*app.campaign(), visit.after[visit.done])) {
        errands.push_back(visit.errands[visit.done]);
        ++visit.done;
    }
    // With two errands done the army must equal after[1], and with none done `before`. Anything
    // else means a screen did more, or something other, than the errand asked for.
    if (!same_army(*app.campaign(), visit.done == 0 ? visit.before : visit.after[visit.done - 1])) {
        stopped = fmt::format("the camp screens changed the army otherwise than {} errands did", visit.done);
        return;
    }
    // A finished errand or another camp screen counts as progress; moving a cursor does not.
    progress(visit.done * 64 + std::hash<std::string>{}(name));
    if (auto* s = dynamic_cast<const game::camp::CampScreen*>(top)) {
        camp_hub(*s);
    } else if (auto* shop_screen = dynamic_cast<const game::camp::CampShopScreen*>(top)) {
        shop(*shop_screen);
    } else if (auto* tools_screen = dynamic_cast<const game::camp::CampToolsScreen*>(top)) {
        tools(*tools_screen);
    } else if (auto* equip_screen = dynamic_cast<const game::camp::CampEquipScreen*>(top)) {
        equip(*equip_screen);
    } else if (auto* deploy_screen = dynamic_cast<const game::camp::CampDeployScreen*>(top)) {
        deploy(*deploy_screen);
    } else {
        // A camp screen the errands do not need.
        click_back();
    }
}

void Player::camp_hub(const game::camp::CampScreen& screen) {
    using game::camp::CampEntry;
    if (std::holds_alternative<game::camp::CampModal::Sortie>(screen.modal.value) ||
        std::holds_alternative<game::camp::CampModal::Confirm>(screen.modal.value)) {
        // Each opens on "출진" or "예": the player asks only what it means to do.
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    // The order of the cases is the order of the visit: a saved detour leaves first, then a due
    // one saves, then come the errands, then one look at the sortie screen if a battle follows,
    // and only then the next node.
    CampEntry want = CampEntry::Next;
    if (detour_saved_) {
        // The game saved on the way is loaded from the title.
        load_at_title = game::SlotKind::quick(4);
        want = CampEntry::Title;
    } else if (detour_due(Detour::Kind::Camp)) {
        const auto row = std::ranges::find(screen.entries, static_cast<std::uint8_t>(CampEntry::QuickSave));
        // Saves by clicking the hub's own row instead of pressing F5. The result stays false until
        // the save has shown, so this case comes up again on the next call.
        detour_saved_ = quick_save_into(
            4, [&] { click_row(screen.menu, static_cast<std::uint64_t>(row - screen.entries.begin())); });
        return;
    } else if (const Errand* e = errand()) {
        switch (e->kind) {
            case Errand::Kind::Buy:
            case Errand::Kind::Sell:
                want = CampEntry::Shop;
                break;
            case Errand::Kind::Use:
                want = CampEntry::Tools;
                break;
            case Errand::Kind::Equip:
                want = CampEntry::Equip;
                break;
        }
    } else if (screen.battle && !camp_->sortie_seen) {
        want = CampEntry::Deploy;
    }
    const auto at = std::ranges::find(screen.entries, static_cast<std::uint8_t>(want));
    if (at == screen.entries.end()) {
        stopped = "the camp hub lacks an entry the errands need";
        return;
    }
    click_row(screen.menu, static_cast<std::uint64_t>(at - screen.entries.begin()));
}

void Player::shop(const game::camp::CampShopScreen& screen) {
    const Errand* e = errand();
    const bool trading = e != nullptr && (e->kind == Errand::Kind::Buy || e->kind == Errand::Kind::Sell);
    if (screen.pending_trade) {
        ++tries_;
        // One piece of the errand's item; any other trade is called off.
        const bool wanted = trading && screen.pending_trade->item == e->item &&
                            screen.pending_trade->dialog.quantity == 1 &&
                            (screen.tab == game::camp::ShopTab::Buy) == (e->kind == Errand::Kind::Buy);
        // An open trade is judged before the tab and the list, as the keys go to its dialog. Item,
        // quantity and direction must all fit the errand; after the trade, camp() sees the changed
        // army and moves on to the next errand.
        t_.tap(wanted ? Key::Z : Key::X);
        return;
    }
    if (!trading) return click_back();
    const auto tab = e->kind == Errand::Kind::Buy ? game::camp::ShopTab::Buy : game::camp::ShopTab::Sell;
    if (screen.tab != tab) {
        ++tries_;
        // The tab comes before the row, because `row_items` is searched for the errand's item
        // next.
        t_.tap(tab == game::camp::ShopTab::Buy ? Key::Left : Key::Right);
        return;
    }
    const auto at = std::ranges::find(screen.row_items, e->item);
    if (at == screen.row_items.end()) {
        stopped = fmt::format("the shop does not list \"{}\"", e->item);
        return;
    }
    menu_to(screen.menu.cursor, static_cast<std::uint64_t>(at - screen.row_items.begin()));
}

void Player::tools(const game::camp::CampToolsScreen& screen) {
    namespace overlay = game::camp::tools_overlay;
    const Errand* e = errand();
    const bool using_tool = e != nullptr && e->kind == Errand::Kind::Use;
    if (std::holds_alternative<overlay::Notice>(screen.overlay.value)) {
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    if (const auto* confirm = std::get_if<overlay::Confirm>(&screen.overlay.value)) {
        ++tries_;
        // Officer and tool must both match, so a question left over from another errand is
        // declined with X.
        t_.tap(using_tool && confirm->officer == e->officer && confirm->tool == e->item ? Key::Z : Key::X);
        return;
    }
    if (!using_tool) {
        if (!screen.officer_focus) return click_back();
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    const auto tool = std::ranges::find(screen.tool_items, e->item);
    if (tool == screen.tool_items.end()) {
        stopped = fmt::format("the tools screen does not list \"{}\"", e->item);
        return;
    }
    const auto tool_row = static_cast<std::uint64_t>(tool - screen.tool_items.begin());
    // Two lists are worked in turn: first the tool, then the officer. If the officers have the
    // focus while another tool is chosen, X goes back so that the tool can be put right.
    if (!screen.officer_focus) return menu_to(screen.tool_menu.cursor, tool_row);
    if (screen.tool_menu.cursor != tool_row) {
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    menu_to(screen.officer_menu.cursor, roster_row(e->officer));
}

void Player::equip(const game::camp::CampEquipScreen& screen) {
    using Mode = game::camp::EquipMode;
    const Errand* e = errand();
    if (e == nullptr || e->kind != Errand::Kind::Equip) {
        if (screen.mode == Mode::OfficerList) return click_back();
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    const std::uint64_t officer = roster_row(e->officer);
    const pack::ItemDef* item = t_.app().game()->find_item(e->item);
    // The item's kind is used as the row of the slot menu and compared with the slot of the open
    // choice, so the enum must follow the order of the slots.
    const auto slot = static_cast<std::uint8_t>(item != nullptr ? item->kind : pack::ItemKind::Weapon);
    if (screen.mode == Mode::OfficerList) return menu_to(screen.officer_menu.cursor, officer);
    // Past the officer list the cursor still tells whose equipment is open. For the wrong officer
    // X steps back, and the list is then walked to the right one.
    if (screen.officer_menu.cursor != officer) {
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    if (screen.mode == Mode::SlotList) return menu_to(screen.slot_menu.cursor, slot);
    // The same check one level down: a choice open for another slot is left before its candidates
    // are searched.
    if (!screen.pick || screen.pick->slot != slot) {
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    const auto& candidates = screen.pick->candidates;
    const auto at =
        std::ranges::find(candidates, std::optional<std::string>(e->item), &game::camp::EquipCandidate::item);
    if (at == candidates.end()) {
        stopped = fmt::format("\"{}\" is not among the equipment choices", e->item);
        return;
    }
    menu_to(screen.pick->menu.cursor, static_cast<std::uint64_t>(at - candidates.begin()));
}

void Player::deploy(const game::camp::CampDeployScreen& screen) {
    // Errands come first; the sortie is looked at only when none is left.
    if (!camp_->errands.empty() && camp_->done < camp_->errands.size()) return click_back();
    // The army sorties whole, as far as the battle takes it: each officer of the roster is ticked or not
    // as the battle would choose from the whole roster.
    const game::App& app = t_.app();
    const auto def = app.game()->battles.find(screen.battle_id);
    if (def == app.game()->battles.end()) {
        stopped = "the sortie screen's battle is not in the pack";
        return;
    }
    std::vector<std::string> whole;
    for (const campaign::OfficerState& o : app.campaign()->roster)
        whole.push_back(o.id);
    const std::vector<std::string> wanted =
        battle::army_roster(*app.game(), def->second, *app.campaign(), whole);
    for (std::size_t row = 0; row < screen.roster_ids.size(); ++row) {
        const std::string& id = screen.roster_ids[row];
        const bool in = std::ranges::find(screen.sortie_ids, id) != screen.sortie_ids.end();
        const bool want = std::ranges::find(wanted, id) != wanted.end();
        // Changes the first row that differs and returns; the next call compares anew. With a and
        // b ticked but a and c wanted, row 1 is changed first and row 2 after it. When no row
        // differs, the loop ends and the screen is left.
        if (in != want) return menu_to(screen.menu.cursor, row);
    }
    // Tells camp_hub that the sortie is settled, so that it goes on to the next node instead of
    // opening this screen again.
    camp_->sortie_seen = true;
    click_back();
}

void Player::game_over(const game::GameOverScreen& screen) {
    if (frame_ % 2 != 0) return;
    // The loss now shown is already counted by note_top. With `retries` at 2, the first two losses
    // are loaded again and the third ends the play.
    if (losses_in_a_row_ > retries) {
        stopped = fmt::format("a battle lost {} times", losses_in_a_row_);
        return;
    }
    if (screen.menu().items.empty() || !screen.menu().items[0].enabled) {
        stopped = "the game-over screen offers no saved game";
        return;
    }
    // "불러오기"
    menu_to(screen.menu().cursor, 0);
}

void Player::load_slot(const game::SaveLoadScreen& screen) {
    if (frame_ % 2 != 0) return;
    if (screen.save_mode()) {
        stopped = "the slots opened to save";
        return;
    }
    if (std::holds_alternative<game::SaveLoadState::Actions>(screen.state().value) ||
        std::holds_alternative<game::SaveLoadState::Confirm>(screen.state().value)) {
        // The action menu opens on "불러오기".
        loading_ = true;
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    const auto& slots = screen.slots();
    // A detour names its slot in `load_at_title`; a load after a lost battle names none and takes
    // the automatic save.
    const game::SlotKind wanted = load_at_title.value_or(game::SlotKind::automatic());
    const auto at = std::ranges::find(slots, wanted, &game::SlotInfo::slot);
    if (at == slots.end()) {
        stopped = fmt::format("no \"{}\" to load", game::slot_label(wanted));
        return;
    }
    menu_to(screen.menu().cursor, static_cast<std::uint64_t>(at - slots.begin()));
}

}  // namespace kestrel::test

namespace kestrel::test {

// Returns true once, on the first call that finds a new save in the log, and false on the calls
// that only press. The caller has to repeat the call until then and do nothing else meanwhile.
bool Player::quick_save_into(std::uint8_t slot, const std::function<void()>& press) {
    // A save that went through says so in a toast, in the frame of the key.
    std::size_t saves = 0;
    for (const platform::LogRecord& r : t_.log())
        saves += r.text.starts_with("toast: ") && r.text.ends_with("에 저장했습니다.") ? 1 : 0;
    // `save_mark_` holds the number of save toasts before the first press. With two in the log the
    // mark is 2, and a third makes 3 > 2: the save is confirmed and the mark is cleared for the
    // next one.
    if (save_mark_ && saves > *save_mark_) {
        save_mark_.reset();
        return true;
    }
    ++tries_;
    // F6 changes the quick slot, and it is pressed until the wanted slot is the current one. Only
    // then is the save itself requested.
    if (t_.app().settings().quick_slot != slot) {
        t_.tap(Key::F6);
        return false;
    }
    // Set only if empty, so that repeated presses are still measured against the count before the
    // first.
    if (!save_mark_) save_mark_ = saves;
    if (press)
        press();
    else
        t_.tap(Key::F5);
    return false;
}

// Only the front detour can be due, so they are taken in the order given. Once its save is made
// nothing is due until note_top has removed it, which keeps a second save from replacing the
// first.
bool Player::detour_due(Detour::Kind kind) const {
    return !detour_saved_ && !detours.empty() && detours.front().kind == kind && t_.app().campaign() &&
           t_.app().campaign()->node == detours.front().node;
}

}  // namespace kestrel::test
