/*
 * Draws the equipment screen to match the current mode, without changing it. Officers are on the
 * left; the chosen officer's figures, slots and item text are on the right. When an item is being
 * picked, a further panel is drawn over the slots. While the pick cursor is on a permitted change,
 * the figures compare the officer before and after it.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/equip.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;

}  // namespace

void CampEquipScreen::draw_camp(const CampDrawContext& cx) const {
    const load::LoadedPack* pack = cx.pictures.pack;
    if (pack == nullptr || cx.campaign == nullptr) return;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    const float w = frame.w;
    const float h = frame.h;

    draw_camp_backdrop(cx.pictures, 0.80f);
    draw_camp_header(cx.pictures, "장비", cx.campaign->gold);

    ui::draw_panel(r, {8, 28, 150, h - 48}, mode != EquipMode::OfficerList, 1);
    gfx.draw_text("무장", 16, 32, camp_text(FontKind::Small, palette::kGold, true));
    officer_menu.draw(gfx, cx.time);
    const auto& roster = cx.campaign->roster;
    // Menu rows and roster entries share one index, so the menu must have been built in roster
    // order for a sprite to stand beside its own name.
    for (std::uint64_t row = officer_menu.scroll; row < visible_end(officer_menu) && row < roster.size();
         ++row) {
        const float top = officer_menu.row_top(row);
        const std::uint32_t step = row == officer_menu.cursor ? walk_frame(cx.time) : 0;
        gfx::draw_unit_sprite(cx.pictures, class_sprite(*pack, roster[row].class_), "player", 24, top + 23,
                              step);
    }

    ui::draw_panel(r, {164, 28, w - 172, h - 48}, true, 1);
    // Null when the cursor is past the end, as with an empty roster.
    const campaign::OfficerState* officer =
        officer_menu.cursor < roster.size() ? &roster[officer_menu.cursor] : nullptr;
    // This early way out still draws the help line and the back button, so the player can see how
    // to leave when there is nobody to show.
    if (officer == nullptr) {
        draw_help_line(gfx, "X 돌아가기", palette::kPale);
        draw_back_button(gfx, cx.pointer, cx.time);
        return;
    }
    draw_officer(cx, *officer);

    draw_rule(r, 172, 138, w - 188);
    gfx.draw_text("장비", 172, 142, camp_text(FontKind::Small, palette::kGold, true));
    slot_menu.draw(gfx, cx.time);
    // Drawn after the menu so that the icons lie on top of its rows. There are 3 slots, and the
    // row number is the slot number.
    for (std::uint64_t row = slot_menu.scroll; row < visible_end(slot_menu) && row < 3; ++row) {
        const auto slot = static_cast<std::uint8_t>(row);
        ui::draw_icon(cx.pictures, held_icon(*pack, slot_item(*officer, slot), slot), 220,
                      slot_menu.row_top(row) + 1);
    }
    draw_detail(cx);

    // Each path draws its own help line and back button, draw_pick included. This test is also the
    // guard for draw_pick, which dereferences pick unchecked.
    if (mode != EquipMode::ItemChoice || !pick) {
        draw_help_line(
            gfx, mode == EquipMode::OfficerList ? "Z 무장 선택 · X 돌아가기" : "Z 장비 바꾸기 · X 무장 목록",
            palette::kPale);
        draw_back_button(gfx, cx.pointer, cx.time);
        return;
    }
    // Comes last because its panel covers the slots and the item text drawn before.
    draw_pick(cx);
}

void CampEquipScreen::draw_officer(const CampDrawContext& cx, const campaign::OfficerState& officer) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float w = gfx.canvas().screen_size().w;

    const std::string portrait = officer_portrait(pack, officer.id);
    gfx::draw_portrait(cx.pictures, portrait, {172, 36, 64, 80}, 1, 1);
    gfx.draw_text(officer_name(pack, officer.id), 246, 34, camp_text(FontKind::Main, palette::kCream, true));
    const std::string rank = fmt::format("{} Lv{}", class_name(pack, officer.class_), officer.level);
    gfx.draw_text(rank, w - 18 - gfx.measure_text(rank, FontKind::Main, 1), 34,
                  camp_text(FontKind::Main, palette::kWhite, true));

    // The figures after the change under the pick cursor, when it is one the officer may make.
    std::optional<StatsChange> change;
    if (mode == EquipMode::ItemChoice && pick && pick->menu.cursor < pick->candidates.size()) {
        const EquipCandidate& candidate = pick->candidates[pick->menu.cursor];
        // result holds the reason for a refusal, so an empty one means that the change is allowed.
        if (!candidate.result) {
            // Mirrors what confirming would do: a candidate with an item equips it, one without
            // empties the slot.
            const EquipChange what = candidate.item ? EquipChange{EquipChange::Equip{*candidate.item}}
                                                    : EquipChange{EquipChange::Empty{pick->slot}};
            // If the preview fails, change stays empty and the officer's present figures are shown
            // below.
            if (auto preview = preview_equip_change(pack, *cx.campaign, officer.id, what)) change = *preview;
        }
    }
    if (change)
        draw_stat_compare(gfx, change->before, change->after, 246, 54, w - 264);
    else if (const std::optional<BattleStats> stats = officer_battle_stats(pack, officer))
        draw_stat_compare(gfx, *stats, std::nullopt, 246, 54, w - 264);
}

void CampEquipScreen::draw_detail(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const Size frame = gfx.canvas().screen_size();
    draw_rule(gfx.renderer(), 172, frame.h - 56, frame.w - 188);

    std::optional<std::string> item;
    // Points into the candidate rather than copying the error; that holds because drawing leaves
    // pick unchanged.
    const campaign::CampError* refusal = nullptr;
    if (mode == EquipMode::ItemChoice && pick) {
        // While picking, the text belongs to the candidate under the cursor; in the other modes it
        // belongs to what the officer has in the selected slot.
        if (pick->menu.cursor < pick->candidates.size()) {
            const EquipCandidate& candidate = pick->candidates[pick->menu.cursor];
            item = candidate.item;
            if (candidate.result) refusal = &*candidate.result;
        }
    } else if (const campaign::OfficerState* officer = current_officer({&pack, cx.campaign, frame})) {
        // Limited to the last slot before the cast: cursor 7 becomes 2, whereas casting 256 first
        // would wrap to 0.
        item = slot_item(*officer, static_cast<std::uint8_t>(std::min<std::uint64_t>(slot_menu.cursor, 2)));
    }
    const pack::ItemDef* def = item ? pack.find_item(*item) : nullptr;
    // An empty slot, the choice to take an item off, and an id that the pack does not know all
    // leave the area blank.
    if (def == nullptr) return;
    // A refusal replaces the item's description, in red, so the player reads why the item cannot
    // be worn.
    const std::string text = refusal != nullptr ? equip_error_text(pack, *refusal) : def->desc;
    const Color color = refusal != nullptr ? palette::kRed : palette::kWhite;
    const std::vector<std::string> lines = gfx::wrap_text(gfx, text, FontKind::Small, 1, frame.w - 188);
    // Text beyond two lines is dropped. On a screen 270 high the lines are at 218 and 230.
    for (std::size_t k = 0; k < std::min<std::size_t>(lines.size(), 2); ++k)
        gfx.draw_text(lines[k], 172, frame.h - 52 + 12 * static_cast<float>(k),
                      camp_text(FontKind::Small, color, false));
}

void CampEquipScreen::draw_pick(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const Size frame = gfx.canvas().screen_size();
    ui::draw_panel(gfx.renderer(), {168, 132, frame.w - 180, frame.h - 154}, false, 1);
    gfx.draw_text(fmt::format("{} 고르기", kind_word(pick->slot)), 176, 136,
                  camp_text(FontKind::Small, palette::kGold, true));
    pick->menu.draw(gfx, cx.time);
    // Rows of the pick menu and entries of candidates share one index, as confirm_pick also
    // assumes.
    for (std::uint64_t row = pick->menu.scroll;
         row < visible_end(pick->menu) && row < pick->candidates.size(); ++row) {
        const std::optional<std::string>& item = pick->candidates[row].item;
        ui::draw_icon(cx.pictures, held_icon(pack, item, pick->slot), 180, pick->menu.row_top(row) + 1);
    }

    const EquipCandidate* candidate =
        pick->menu.cursor < pick->candidates.size() ? &pick->candidates[pick->menu.cursor] : nullptr;
    // The choice without an item has no description of its own, so it gets a fixed text; a cursor
    // past the end is treated alike.
    if (candidate == nullptr || !candidate->item) {
        draw_help_line(gfx, "장비를 벗어 보관합니다. · Z 결정 · X 취소", palette::kPale);
    } else if (candidate->result) {
        draw_help_line(gfx, equip_error_text(pack, *candidate->result), palette::kRed);
    } else {
        const pack::ItemDef* def = pack.find_item(*candidate->item);
        draw_help_line(gfx, def != nullptr ? def->desc : std::string(), palette::kPale);
    }
    draw_back_button(gfx, cx.pointer, cx.time);
}

}  // namespace kestrel::game::camp
