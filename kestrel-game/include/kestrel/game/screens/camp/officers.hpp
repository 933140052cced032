#pragma once

// The officers screen: the whole army in a list, or page by page in the pack's own status window, and a page
// per officer with his portrait, biography, figures, abilities, equipment and strategies. In a campaign begun
// with free edit the player sets the three abilities there. A hidden command, unlocked by clicks on the
// lord's portrait and a question, raises the lord to the top at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/rows.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/pack/presentation.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::game::camp {

// One plain row per roster officer, in roster order: his name (his id when the pack lacks him).
[[nodiscard]] std::vector<MenuRow> officer_list_rows(std::span<const campaign::OfficerState> roster,
                                                     const load::LoadedPack& pack);

struct StrategyRow {
    std::string name;
    std::int32_t mp = 0;

    bool operator==(const StrategyRow&) const = default;
};

// The strategies his class knows at his level, in the order its line learns them: the strategy's name and
// MP cost (the id and 0 when the pack lacks the strategy).
[[nodiscard]] std::vector<StrategyRow> officer_strategy_rows(const load::LoadedPack& pack,
                                                             const campaign::OfficerState& officer);

// Clicks on the lord's portrait arm the hidden command once they pass the first count; armed, they open its
// question once they pass the second, smaller one.
inline constexpr std::uint32_t kForbiddenArmingClicks = 9;
inline constexpr std::uint32_t kForbiddenConfirmClicks = 4;
static_assert(kForbiddenConfirmClicks < kForbiddenArmingClicks);

// Where the hidden command stands. The application keeps these for the run; they are never saved.
struct HiddenCommand {
    std::uint32_t& clicks;  // stops at its largest value
    bool& armed;
    bool& unlocked;
};

// What the officers screen reaches in one frame besides the camp's parts: the keys held, the frame time and
// the hidden command.
struct OfficersContext {
    CampContext camp;
    const platform::KeySet& keys;
    float dt = 0;
    HiddenCommand hidden;
};

// The pack's status window centred in a frame, every one of its rectangles moved with it.
struct StatusLayout {
    const pack::StatusFrame& frame;
    Point offset;

    [[nodiscard]] static StatusLayout centred(const pack::StatusFrame& frame, Size screen);
    [[nodiscard]] platform::Rect place(const pack::FrameArea& area) const;
    [[nodiscard]] platform::Rect whole() const;
    // Slots on a page; a window without slots counts as one.
    [[nodiscard]] std::uint64_t slots_per_page() const;
    // Pages for this many officers; at least one.
    [[nodiscard]] std::uint64_t pages(std::uint64_t officers) const;
    // Slots in a row: those at the start whose icon stands as high as the first one's; at least one.
    [[nodiscard]] std::uint64_t row_length() const;
};

// A side held in adjust mode, by the keys or by the pointer on an ability's arrows.
enum class HeldSide : std::uint8_t { Left = 2, Right = 3, None = 255 };

class CampOfficersScreen final : public Screen {
  public:
    std::string_view name() const override { return "camp-officers"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    // Every entry rebuilds the list, the cursor kept.
    void enter_camp(const CampData& data);
    [[nodiscard]] ScreenRequest update_camp(const OfficersContext& ctx);
    // `unlocked`: the hidden command's orb shows in the corner.
    void draw_camp(const CampDrawContext& cx, bool unlocked) const;

    bool detail = false;
    std::uint64_t index = 0;  // the officer of the detail page
    bool adjust = false;
    std::uint8_t stat = 0;  // 0 strength, 1 intellect, 2 leadership
    ui::Menu list;          // its cursor is the status window's cursor too
    std::optional<ui::ConfirmDialog> confirm;
    HeldSide held_dir = HeldSide::None;
    float held_time = 0;
    HeldSide repeat_button = HeldSide::None;
    float repeat_timer = 0;

  private:
    [[nodiscard]] bool update_hidden(const OfficersContext& ctx);
    void update_detail(const CampContext& ctx, bool back);
    void update_adjust(const OfficersContext& ctx, bool back);
    void step_ability(const CampContext& ctx, std::int32_t change);
    void leave_adjust();
    [[nodiscard]] ScreenRequest update_status_page(const CampContext& ctx, const StatusLayout& layout);
    void open_detail(std::uint64_t officer);
    void move_cursor(std::uint64_t officer);

    void draw_list_page(const CampDrawContext& cx) const;
    void draw_detail(const CampDrawContext& cx, const campaign::OfficerState& officer) const;
    void draw_abilities(const CampDrawContext& cx, const campaign::OfficerState& officer) const;
    void draw_equipment(const CampDrawContext& cx, const campaign::OfficerState& officer) const;
    void draw_status_page(const CampDrawContext& cx, const StatusLayout& layout) const;
    void draw_status_officer(const CampDrawContext& cx, const StatusLayout& layout,
                             const campaign::OfficerState& officer) const;
};

// The hidden command's place in the application.
[[nodiscard]] HiddenCommand hidden_command(ScreenContext& app);

}  // namespace kestrel::game::camp
