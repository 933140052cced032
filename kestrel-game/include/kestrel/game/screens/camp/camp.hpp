#pragma once

// The camp hub, the screen of a campaign's camp node: one menu of what to do before going on, beside the
// coming battle's briefing and sortie (or the whole army when the camp has no battle). It stays at the
// bottom of the stack under the sub-screens it opens and leaves the camp only through the flow.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/game/screen.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"

namespace kestrel::game::camp {

// The hub's entries in menu order; the value is the code the menu keeps.
enum class CampEntry : std::uint8_t {
    Next = 0,
    Deploy = 1,  // only when the camp has a battle
    Equip = 2,
    Shop = 3,
    Tools = 4,
    Officers = 5,
    Save = 6,
    Load = 7,
    QuickSave = 8,
    QuickLoad = 9,
    SettingsEntry = 10,
    Title = 11,
};

// The entry codes of a camp with or without a battle: twelve or eleven.
[[nodiscard]] std::vector<std::uint8_t> camp_entries(bool has_battle);
// The menu row's text and the help line's, by the camp's battle and shop.
[[nodiscard]] std::string_view camp_entry_label(CampEntry entry, bool has_battle);
[[nodiscard]] std::string_view camp_entry_help(CampEntry entry, bool has_battle, bool shop_empty);
// One enabled row per entry, the label alone.
[[nodiscard]] std::vector<ui::MenuItem> camp_menu_items(std::span<const std::uint8_t> entries,
                                                        bool has_battle);

inline constexpr std::string_view kNextQuestion = "준비를 마치고 다음으로 진행할까요?";
inline constexpr std::string_view kTitleQuestion =
    "타이틀 화면으로 돌아갈까요?\n기록하지 않은 진행은 사라집니다.";
inline constexpr std::string_view kNoSortie = "출진할 무장이 없습니다. 부대를 편성하세요.";

// The question before a battle: the officers who go, the battle's objective and the two buttons, centred
// in the frame it was made for and as tall as its grid of officers needs.
struct SortieConfirm {
    std::vector<std::string> officers;  // in sortie order
    std::vector<std::string> lines;     // the objective, at most two lines
    ui::ButtonPair buttons{"출진", "취소", true};
    float x = 0;
    float y = 0;
    float width = 300;
    float height = 0;

    [[nodiscard]] static SortieConfirm create(gfx::Gfx& gfx, const pack::BattleDef& battle,
                                              std::vector<std::string> officers);
    // Rows of up to six officers; at least one row.
    [[nodiscard]] std::uint64_t grid_rows() const;
};

namespace camp_modal {
struct None {};
struct Confirm {
    ui::ConfirmDialog dialog;
    CampEntry entry = CampEntry::Next;  // `Next` or `Title`
};
struct Sortie {
    SortieConfirm dialog;
};
}  // namespace camp_modal

// The dialog open over the hub; while one is open the menu gets no input.
struct CampModal {
    using None = camp_modal::None;
    using Confirm = camp_modal::Confirm;
    using Sortie = camp_modal::Sortie;
    std::variant<None, Confirm, Sortie> value;
};

// The header's title: the camp's own, else "{battle} 준비", else "출진 준비".
[[nodiscard]] std::string camp_heading(std::string_view title, const pack::BattleDef* battle);
// How the battle is lost, joined with " · ": the lord's retreat (the whole army when he has no part in the
// battle), the battle's own defeat conditions, and the turn limit.
[[nodiscard]] std::string camp_defeat_text(const load::LoadedPack& pack, const pack::BattleDef& battle,
                                           const campaign::CampaignState& campaign);

// The officers in two columns of rows 26 high from `top`, filled column by column, with "외 {}명" for those
// that do not fit. Ids not in the roster keep their place empty.
void draw_officer_columns(const CampDrawContext& cx, std::span<const std::string> ids, float top,
                          float width);

class CampScreen final : public Screen {
  public:
    CampScreen(std::string title, std::vector<std::string> shop, std::optional<std::string> battle);

    std::string_view name() const override { return "camp"; }
    void enter(ScreenContext& app, bool resumed) override;
    ScreenRequest update(ScreenContext& app) override;
    void draw(ScreenContext& app) override;
    bool in_game_frame() const override { return true; }

    // ---- the same with the application's parts handed in
    // A fresh entry recomputes the campaign's sortie for the battle; every entry rebuilds the rows.
    void enter_camp(const CampContext& ctx, bool resumed);
    [[nodiscard]] ScreenRequest update_camp(const CampContext& ctx);
    void draw_camp(const CampDrawContext& cx) const;

    std::string title;
    std::vector<std::string> shop;
    std::vector<std::uint8_t> entries;
    ui::Menu menu;
    std::optional<std::string> battle;
    CampModal modal;

  private:
    [[nodiscard]] ScreenRequest confirm_entry(const CampContext& ctx, CampEntry entry);
    [[nodiscard]] ScreenRequest update_modal(const CampContext& ctx);
    void draw_briefing(const CampDrawContext& cx, const pack::BattleDef& battle) const;
    void draw_sortie(const CampDrawContext& cx, const SortieConfirm& dialog) const;
};

// The screen of the flow's camp hook.
[[nodiscard]] ScreenPtr camp_screen(ScreenContext& app, std::string title, std::vector<std::string> shop,
                                    std::optional<std::string> battle);

}  // namespace kestrel::game::camp
