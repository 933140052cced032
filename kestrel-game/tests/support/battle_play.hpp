#pragma once

// The battle screen with the requests its update answered noted down, so that a scripted run through the
// App can tell which request a frame made even when the App carries it out at once.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kestrel/game/context.hpp"
#include "kestrel/game/screens/battle/battle.hpp"

namespace kestrel::test {

class BattlePlay final : public game::Screen {
  public:
    explicit BattlePlay(std::unique_ptr<game::battle_screen::BattleScreen> battle)
        : battle_(std::move(battle)) {}

    game::battle_screen::BattleScreen& battle() { return *battle_; }

    std::string_view name() const override { return battle_->name(); }
    void enter(game::ScreenContext& app, bool resumed) override { battle_->enter(app, resumed); }
    game::ScreenRequest update(game::ScreenContext& app) override {
        game::ScreenRequest request = battle_->update(app);
        requests.push_back(request.value.index());
        return request;
    }
    void draw(game::ScreenContext& app) override { battle_->draw(app); }
    std::optional<game::ScreenSnapshot> snapshot(const game::ScreenContext& app) const override {
        return battle_->snapshot(app);
    }

    // The kind of each request the update answered, by its index in ScreenRequest.
    std::vector<std::size_t> requests;

  private:
    std::unique_ptr<game::battle_screen::BattleScreen> battle_;
};

}  // namespace kestrel::test
