#pragma once

// The sortie screen: every officer of the army with a check box and his standing under the coming battle's
// deploy rules, the officer under the cursor in detail, and the sortie order. The screen edits its own copy
// of the sortie and stores it in the campaign when it is left.

#include <string>
#include <vector>

#include "kestrel/game/gfx/pictures.hpp"
#include "kestrel/game/input.hpp"
#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/rows.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::game::ui {
class ToastQueue;
}

namespace kestrel::game::camp {

// What a camp screen reaches of the application in one frame: the pack and the campaign (either may be
// missing), the drawing context of the frame, where its cues and toasts go, and the frame's input.
struct CampContext {
    const load::LoadedPack* pack = nullptr;
    campaign::CampaignState* campaign = nullptr;
    gfx::Gfx& gfx;
    ui::CuePlayer& cues;
    ui::ToastQueue& toasts;
    Input& input;

    [[nodiscard]] CampData data() const;
};

// The pack's battle of this id; none without a pack.
[[nodiscard]] const pack::BattleDef* find_battle(const load::LoadedPack* pack, std::string_view id);

// What a camp screen draws with besides its own state.
struct CampDrawContext {
    gfx::PictureContext& pictures;
    const campaign::CampaignState* campaign = nullptr;
    Point pointer;
    double time = 0;
};

class CampDeployScreen final : public Screen {
  public:
    explicit CampDeployScreen(std::string battle) : battle_id(std::move(battle)) {}
    // The screen for the battle; its rows come when it is entered.
    [[nodiscard]] static CampDeployScreen create(std::string battle) {
        return CampDeployScreen(std::move(battle));
    }

    std::string_view name() const override { return "camp-deploy"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    // A fresh entry takes the sortie from the campaign; every entry rebuilds the rows, the cursor kept.
    void enter_camp(const CampData& data, bool resumed);
    [[nodiscard]] ScreenRequest update_camp(const CampContext& ctx);
    void draw_camp(const CampDrawContext& cx) const;

    std::string battle_id;
    std::vector<std::string> roster_ids;  // the officer of each row, in roster order
    std::vector<std::string> sortie_ids;  // the sortie being edited, in sortie order
    ui::Menu menu;

  private:
    // Leaving stores the sortie in the campaign.
    [[nodiscard]] ScreenRequest leave(const CampContext& ctx) const;
    void draw_row_marks(const CampDrawContext& cx, const pack::BattleDef& battle) const;
    void draw_details(const CampDrawContext& cx, const pack::BattleDef& battle) const;
    void draw_sortie_order(const CampDrawContext& cx) const;
};

// The application's parts for the camp screens; the cues go through `cues`.
[[nodiscard]] CampContext camp_context(ScreenContext& app, ui::CuePlayer& cues);
// The pictures of the application's store with the campaign, the pointer and the time of the frame.
[[nodiscard]] CampDrawContext camp_draw_context(ScreenContext& app, gfx::PictureContext& pictures);

}  // namespace kestrel::game::camp
