#pragma once

// The equipment screen: an officer of the army, then one of his three slots, then an item of the inventory
// for it (or nothing) from a pick list that shows his figures before and after the change. Every change
// goes to the campaign at once.

#include <string_view>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/rows.hpp"

namespace kestrel::game::camp {

class CampEquipScreen final : public Screen, public CampEquipState {
  public:
    std::string_view name() const override { return "camp-equip"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    // Each step of the lists goes one mode back on cancel or the back button; leaving the officer list
    // pops the screen.
    [[nodiscard]] ScreenRequest update_camp(const CampContext& ctx);
    void draw_camp(const CampDrawContext& cx) const;

  private:
    void confirm_slot(const CampContext& ctx, std::uint8_t slot);
    void confirm_pick(const CampContext& ctx, std::uint64_t row);
    void draw_officer(const CampDrawContext& cx, const campaign::OfficerState& officer) const;
    void draw_detail(const CampDrawContext& cx) const;
    void draw_pick(const CampDrawContext& cx) const;
};

}  // namespace kestrel::game::camp
