#include "support/player.hpp"

#include <algorithm>
#include <functional>
#include <variant>

#include <fmt/core.h>

#include "kestrel/battle/ai/plan.hpp"
#include "kestrel/game/screens/battle/battle.hpp"
#include "kestrel/game/screens/battle/choices.hpp"
#include "kestrel/game/screens/drama/drama.hpp"
#include "kestrel/game/screens/title.hpp"

namespace kestrel::test {

namespace {

using platform::Key;

// Keys pressed at one thing before the player gives up on it.
constexpr int kStallKeys = 400;

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// The command menu row of a unit's action.
game::anim::UnitCommandKind command_row(const battle::Command& action) {
    using Kind = game::anim::UnitCommandKind;
    return std::visit(Overload{[](const battle::Command::Attack&) { return Kind::Attack; },
                               [](const battle::Command::Strategy&) { return Kind::Strategy; },
                               [](const battle::Command::UseItem&) { return Kind::Item; },
                               [](const auto&) { return Kind::Wait; }},
                      action.value);
}

}  // namespace

bool Player::step() {
    ++frame_;
    const game::Screen* top = t_.app().top();
    const std::string name = note_top();
    if (auto* s = dynamic_cast<const game::TitleScreen*>(top)) {
        title(*s);
    } else if (auto* d = dynamic_cast<const game::DramaScreen*>(top)) {
        drama(*d);
    } else if (auto* b = dynamic_cast<const game::BattleScreen*>(top)) {
        battle(*b);
    } else if (name != "loading") {
        stopped = fmt::format("no play for the screen \"{}\"", name);
        return true;
    }
    if (tries_ > kStallKeys && stopped.empty())
        stopped = fmt::format("stalled on \"{}\" after {} keys", name, tries_);
    return t_.step(dt_);
}

std::string Player::note_top() {
    const std::string name = t_.top_name();
    if (screens.empty() || screens.back() != name) {
        screens.push_back(name);
        tries_ = 0;
    }
    return name;
}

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

void Player::progress(std::uint64_t signature) {
    if (signature != signature_) tries_ = 0;
    signature_ = signature;
}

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
    if (screen.new_game()) {
        ++tries_;
        t_.tap(Key::Z);  // the panel opens on "시작"
        return;
    }
    const auto& entries = screen.entries();
    const auto at = std::ranges::find(entries, static_cast<std::uint8_t>(game::TitleEntry::NewGame));
    if (at == entries.end()) return;
    menu_to(screen.menu().cursor, static_cast<std::uint64_t>(at - entries.begin()));
}

void Player::drama(const game::DramaScreen& screen) {
    if (frame_ % 2 != 0) return;
    if (!std::holds_alternative<game::drama::overlay::None>(screen.overlay.value)) {
        stopped = "a drama overlay opened";
        return;
    }
    const auto& lines = screen.backlog.entries();
    progress((lines.empty() ? 0 : std::hash<std::string>{}(lines.back().text)) * 16 +
             screen.state.value.index());
    if (auto* choosing = std::get_if<game::drama::PlayState::Choice>(&screen.state.value)) {
        const std::size_t want = choice ? choice(choices_made) : 0;
        const std::uint64_t row = std::min<std::uint64_t>(want, choosing->options.size() - 1);
        if (choosing->dialog.menu.cursor == row) ++choices_made;
        menu_to(choosing->dialog.menu.cursor, row);
        return;
    }
    if (screen.state.is<game::drama::PlayState::Text>()) {
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    tries_ = 0;
}

void Player::battle(const game::BattleScreen& screen) {
    if (frame_ % 2 != 0) return;
    if (std::holds_alternative<game::anim::BattleFlow::Briefing>(screen.flow.value) ||
        std::holds_alternative<game::anim::BattleFlow::Result>(screen.flow.value)) {
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    const battle::BattleState& state = screen.state();
    if (!std::holds_alternative<game::anim::BattleFlow::Play>(screen.flow.value) || !screen.anim.idle() ||
        state.phase != battle::Side::Player || state.outcome) {
        tries_ = 0;
        return;
    }
    progress((commands.size() * 16 + screen.selection.value.index()) * 1024 + state.turn);
    if (phase_turn_ != state.turn) {
        phase_turn_ = state.turn;
        passed_.clear();
    }
    battle_units(screen);
}

void Player::cursor_to(const game::BattleScreen& screen, map::Pos cell, bool targeting) {
    ++tries_;
    const map::Pos at = screen.cursor;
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

void Player::battle_units(const game::BattleScreen& screen) {
    namespace sel = game::anim::selection;
    const battle::BattleState& state = screen.state();
    const auto& selection = screen.selection.value;
    if (screen.confirm) {
        // Only the phase end asks while the player plays.
        ++tries_;
        t_.tap(Key::Z);
        return;
    }
    if (auto* menu = std::get_if<game::anim::BattleOverlay::BattleMenu>(&screen.overlay.value)) {
        menu_to(menu->menu.cursor, static_cast<std::uint64_t>(game::anim::BattleMenuAction::EndTurn));
        return;
    }
    if (!std::holds_alternative<game::anim::BattleOverlay::None>(screen.overlay.value)) {
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    if (std::holds_alternative<sel::Idle>(selection)) {
        if (unit_ && !state.units[*unit_].acted && state.units[*unit_].active()) {
            // Its move was taken, or it was not selected yet: start from its cell.
            cursor_to(screen, state.units[*unit_].pos, false);
            return;
        }
        unit_.reset();
        for (const battle::Unit& u : state.units) {
            if (u.side != battle::Side::Player || !u.active() || u.acted) continue;
            if (std::ranges::find(passed_, u.id) != passed_.end()) continue;
            std::vector<battle::Command> plan = battle::ai_plan_unit(state, *screen.pack, u.id);
            if (plan.empty()) {
                passed_.push_back(u.id);
                continue;
            }
            unit_ = u.id;
            plan_ = std::move(plan);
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
    if (!unit_ || screen.selection.unit() != unit_) {
        // A unit the player did not mean: back out.
        ++tries_;
        t_.tap(Key::X);
        return;
    }
    const battle::Command* move = nullptr;
    const battle::Command* action = nullptr;
    for (const battle::Command& c : plan_)
        (std::holds_alternative<battle::Command::Move>(c.value) ? move : action) = &c;
    if (std::holds_alternative<sel::Selected>(selection) || std::holds_alternative<sel::Moving>(selection)) {
        const map::Pos to = move ? std::get<battle::Command::Move>(move->value).to : state.units[*unit_].pos;
        if (screen.cursor == to && move) commands.push_back(*move);
        cursor_to(screen, to, false);
        return;
    }
    if (!action) {
        stopped = "a plan without an action";
        return;
    }
    if (std::holds_alternative<sel::UnitMenu>(selection) && screen.command_menu) {
        const auto row = static_cast<std::uint64_t>(command_row(*action));
        if (screen.command_menu->cursor == row && command_row(*action) == game::anim::UnitCommandKind::Wait)
            commands.push_back(*action);
        menu_to(screen.command_menu->cursor, row);
        return;
    }
    if (auto* list = std::get_if<sel::StrategyList>(&selection); list && screen.command_menu) {
        const auto& wanted = std::get<battle::Command::Strategy>(action->value);
        const auto at = std::ranges::find(list->strategies, wanted.strategy, &game::anim::StrategyChoice::id);
        menu_to(screen.command_menu->cursor, static_cast<std::uint64_t>(at - list->strategies.begin()));
        return;
    }
    if (auto* list = std::get_if<sel::ItemList>(&selection); list && screen.command_menu) {
        const auto& wanted = std::get<battle::Command::UseItem>(action->value);
        const auto at = std::ranges::find(list->items, wanted.item, &game::anim::ItemChoice::id);
        menu_to(screen.command_menu->cursor, static_cast<std::uint64_t>(at - list->items.begin()));
        return;
    }
    map::Pos target{};
    if (const auto* attack = std::get_if<battle::Command::Attack>(&action->value))
        target = state.units[attack->target].pos;
    else if (const auto* cast = std::get_if<battle::Command::Strategy>(&action->value))
        target = cast->target;
    else if (const auto* use = std::get_if<battle::Command::UseItem>(&action->value))
        target = state.units[use->target].pos;
    if (screen.selection.targeting()) {
        if (screen.cursor == target) commands.push_back(*action);
        cursor_to(screen, target, true);
        return;
    }
    ++tries_;
}

}  // namespace kestrel::test
