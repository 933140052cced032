#pragma once

// The battle screen's play step as far as the player's side needs it: the animation played with its
// resync once idle, then the player's input during the player's phase. It stands in for the screen's own
// update, so input runs can be scripted frame by frame through the App.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kestrel/game/app.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/battle/battle.hpp"

namespace kestrel::test {

class BattlePlay final : public game::Screen {
  public:
    explicit BattlePlay(std::unique_ptr<game::BattleScreen> battle) : battle_(std::move(battle)) {}

    game::BattleScreen& battle() { return *battle_; }

    std::string_view name() const override { return "battle"; }
    void enter(game::App& app, bool resumed) override { battle_->enter(app, resumed); }
    game::ScreenRequest update(game::App& app) override {
        game::BattleScreen& b = *battle_;
        b.camera.glide(app.dt);
        b.idle_time = app.input.pointer_moved ? 0 : b.idle_time + app.dt;
        if (!b.anim.idle()) {
            game::anim::AnimRequests requests;
            b.anim.update(app.dt, false, b.visuals, b.fx_defs, requests);
            if (b.anim.resync && b.anim.idle()) {
                b.anim.resync = false;
                b.refresh();
                b.sync_command_menu(app.gfx);
            }
            return {};
        }
        if (b.state().phase != battle::Side::Player || b.state().outcome) return {};
        game::ScreenRequest request = b.player_input(app, app.dt);
        requests.push_back(request.value.index());
        return request;
    }
    void draw(game::App&) override {}
    std::optional<game::ScreenSnapshot> snapshot(const game::App& app) const override {
        return battle_->snapshot(app);
    }

    // The kind of each request the player's input answered, by its index in ScreenRequest.
    std::vector<std::size_t> requests;

  private:
    std::unique_ptr<game::BattleScreen> battle_;
};

}  // namespace kestrel::test
