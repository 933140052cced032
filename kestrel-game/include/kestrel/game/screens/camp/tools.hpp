#pragma once

// The tools screen: the promotion and class-change tools held, the army beside them with what the tool
// under the cursor would make of each officer or why it cannot, a question before a tool is used and a
// notice of what it did.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/rows.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/pack/equipment.hpp"

namespace kestrel::game::camp {

namespace tools_overlay {
struct Idle {};
struct Confirm {
    std::string officer;
    std::string tool;
    ui::ConfirmDialog dialog;
};
struct Notice {
    std::string headline;
    std::vector<std::string> lines;
};
}  // namespace tools_overlay

// What is open over the two lists; while anything is, the lists get no input.
struct ToolsOverlay {
    using Idle = tools_overlay::Idle;
    using Confirm = tools_overlay::Confirm;
    using Notice = tools_overlay::Notice;
    std::variant<Idle, Confirm, Notice> value;
};

// The names of the items of `before`'s weapon, armour and accessory, in this order, that `after` no longer
// carries in any slot; the id for an item the pack lacks.
[[nodiscard]] std::vector<std::string> removed_equipment_names(const pack::Equipment& before,
                                                               const pack::Equipment& after,
                                                               const load::LoadedPack& pack);

class CampToolsScreen final : public Screen, public CampToolsState {
  public:
    std::string_view name() const override { return "camp-tools"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    [[nodiscard]] ScreenRequest update_camp(const CampContext& ctx);
    void draw_camp(const CampDrawContext& cx) const;

    ToolsOverlay overlay;

  private:
    [[nodiscard]] ScreenRequest update_lists(const CampContext& ctx);
    void confirm_officer(const CampContext& ctx, std::uint64_t row);
    void use_tool(const CampContext& ctx, const std::string& officer, const std::string& tool);
    void draw_officer_rows(const CampDrawContext& cx) const;
    void draw_notice(const CampDrawContext& cx, const ToolsOverlay::Notice& notice) const;
};

}  // namespace kestrel::game::camp
