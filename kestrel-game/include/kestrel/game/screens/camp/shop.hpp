#pragma once

// The shop screen: the camp's offer on the buy tab and the inventory on the sell tab, the item under the
// cursor in detail, and a quantity dialog for each trade.

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/rows.hpp"

namespace kestrel::game::camp {

class CampShopScreen final : public Screen, public CampShopState {
  public:
    explicit CampShopScreen(std::vector<std::string> shop)
        : CampShopState(CampShopState::create(std::move(shop))) {}

    std::string_view name() const override { return "camp-shop"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    // An open trade takes the frame; else the back button, the tabs (a click on the open one is taken and
    // does nothing), Left and Right between the tabs, then the list, whose confirmed row opens a trade.
    [[nodiscard]] ScreenRequest update_camp(const CampContext& ctx, const platform::KeySet& keys);
    void draw_camp(const CampDrawContext& cx) const;

  private:
    void draw_tabs(const CampDrawContext& cx) const;
    void draw_list(const CampDrawContext& cx) const;
    void draw_detail(const CampDrawContext& cx) const;
};

}  // namespace kestrel::game::camp
