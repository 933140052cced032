/*
 * Draws one frame of the camp screen: backdrop and header, the menu at the left, an info panel,
 * and on top of them an open dialog. draw_camp sets the order and fills the panel either with the
 * briefing of the coming battle or with the whole roster, and both end in the same two-column
 * officer list. The methods are const and read the pack and campaign through the draw context,
 * whose two pointers draw_camp checks before it calls the helpers that dereference them. Blocks
 * are laid out downward, each placed from where the one above ended.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/camp.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;

constexpr float kLeft = 140;        // the info panel's content
constexpr float kLocationGap = 12;  // between the battle's big name and its place beside it
constexpr float kNameGap = 3;       // between an officer's name and his class in the columns

// The text drawn with its right edge at `right`.
void draw_right(gfx::Gfx& gfx, std::string_view text, float right, float y, const gfx::TextStyle& style) {
    gfx.draw_text(text, right - gfx.measure_text(text, style.font, 1), y, style);
}

// A briefing row from y: the label, and the text wrapped to two lines at most; returns where the next row
// starts.
float draw_briefing_row(gfx::Gfx& gfx, std::string_view label, std::string_view text, float y, float width) {
    gfx.draw_text(label, kLeft, y + 2, camp_text(FontKind::Small, palette::kPale, false));
    // The text starts at x 196, 56 to the right of kLeft, so the wrap width gives up the same 56.
    // With a width of 480 the lines may run to 196 + 424 = 620, which is kLeft + 480.
    std::vector<std::string> lines = gfx::wrap_text(gfx, text, FontKind::Main, 1, width - 56);
    if (lines.size() > 2) lines.resize(2);
    for (std::size_t k = 0; k < lines.size(); ++k)
        gfx.draw_text(lines[k], 196, y + 16 * static_cast<float>(k),
                      camp_text(FontKind::Main, palette::kWhite, true));
    // A text that wraps to no lines still takes one line's height, so the next row can't land on
    // this label. Two lines give y + 32.
    return y + 16 * static_cast<float>(std::max<std::size_t>(lines.size(), 1));
}

}  // namespace

void draw_officer_columns(const CampDrawContext& cx, std::span<const std::string> ids, float top,
                          float width) {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float h = gfx.canvas().screen_size().h;
    const float u = std::floor(width / 2);
    // Rows of 26 that fit above the bottom 30 of the screen: with h 360 and top 50, 280 / 26 gives
    // 10.
    const float fitting = std::floor((h - 30 - top) / 26);
    // Capped before the cast, since converting a float beyond the integer's range is undefined. At
    // least 1, because the loop divides by it even when no row fits.
    const std::uint64_t per_column = fitting >= 1 ? static_cast<std::uint64_t>(std::min(fitting, 1e6f)) : 1;
    const std::uint64_t shown = std::min<std::uint64_t>(ids.size(), 2 * per_column);
    for (std::uint64_t i = 0; i < shown; ++i) {
        const campaign::OfficerState* officer = cx.campaign->officer(ids[i]);
        // The index moves on, so an unknown id leaves its cell blank and the officers after it
        // keep their places.
        if (officer == nullptr) continue;
        // The first column fills before the second: with 10 rows per column, i = 13 is column 1,
        // row 3, 78 below top.
        const float x0 = kLeft + static_cast<float>(i / per_column) * u;
        const float t = top + static_cast<float>(i % per_column) * 26;
        gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer->class_), "player", x0 + 12, t + 24, 0);
        // The class and level keep their place at the column's right; the name gets what is left of it.
        const std::string rank = fmt::format("{} Lv{}", class_name(pack, officer->class_), officer->level);
        const float rank_left = x0 + u - 10 - gfx.measure_text(rank, FontKind::Small, 1);
        // With u = 240 and a rank 50 wide, rank_left is x0 + 180 and the name gets 180 - 3 - 28 =
        // 149.
        const float name_width = rank_left - kNameGap - (x0 + 28);
        gfx.draw_text(fitting_name(gfx, officer_name(pack, officer->id), FontKind::Main, name_width), x0 + 28,
                      t + 5, camp_text(FontKind::Main, palette::kWhite, true));
        draw_right(gfx, rank, x0 + u - 10, t + 7, camp_text(FontKind::Small, palette::kPale, false));
    }
    // The ids past both columns are only counted: 25 ids at 10 per column leave 5. The count
    // stands at h - 40, below the last full row.
    if (ids.size() > shown)
        draw_right(gfx, fmt::format("외 {}명", ids.size() - shown), kLeft + width, h - 40,
                   camp_text(FontKind::Small, palette::kPale, false));
}

void CampScreen::draw_camp(const CampDrawContext& cx) const {
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    const float w = frame.w;
    const float h = frame.h;
    const load::LoadedPack* pack = cx.pictures.pack;
    // Only the plain backdrop is painted then; the return has to come before the first use of
    // either pointer.
    if (pack == nullptr || cx.campaign == nullptr) {
        r.fill_rect({0, 0, w, h}, palette::kBackdrop);
        return;
    }
    const pack::BattleDef* def = battle ? find_battle(pack, *battle) : nullptr;
    draw_camp_backdrop(cx.pictures, 0.45f);
    draw_camp_header(cx.pictures, camp_heading(title, def), cx.campaign->gold);
    menu.draw(gfx, cx.time);
    // The panel's right edge is at w - 10. Its content, w - 160 wide from kLeft, ends at w - 20,
    // which leaves 10 inside on both sides.
    ui::draw_panel(r, {130, 30, w - 140, h - 56}, true, 0.94f);
    if (def != nullptr) {
        draw_briefing(cx, *def);
    } else {
        gfx.draw_text(fmt::format("아군 {}명", cx.campaign->roster.size()), kLeft, 36,
                      camp_text(FontKind::Small, palette::kGold, true));
        std::vector<std::string> everyone;
        for (const campaign::OfficerState& officer : cx.campaign->roster)
            everyone.push_back(officer.id);
        draw_officer_columns(cx, everyone, 50, w - 160);
    }

    const std::string played = fmt::format("플레이 {}", format_play_time(cx.campaign->play_seconds));
    const float played_w = gfx.measure_text(played, FontKind::Small, 1);
    // Centred under the menu. The height counts the rows the menu shows, not its entries, so the
    // line stays below a menu that shows only some of them.
    gfx.draw_text(played, menu.x + std::round((menu.width - played_w) / 2),
                  menu.y + menu.pad() * 2 + static_cast<float>(menu.shown_rows()) * menu.row_height + 6,
                  camp_text(FontKind::Small, palette::kPale, true));
    // The check keeps an empty entry list, or a cursor past its end, from being indexed.
    if (menu.cursor < entries.size())
        draw_help_line(
            gfx,
            camp_entry_help(static_cast<CampEntry>(entries[menu.cursor]), battle.has_value(), shop.empty()),
            palette::kPale);

    // Drawn last so that the dimming covers all of the above. The sortie branch has no dimming
    // here because draw_sortie does its own.
    if (const auto* confirm = std::get_if<CampModal::Confirm>(&modal.value)) {
        r.fill_rect({0, 0, w, h}, {0, 0, 0, 0.4f});
        confirm->dialog.draw(gfx, cx.time);
    } else if (const auto* sortie = std::get_if<CampModal::Sortie>(&modal.value)) {
        draw_sortie(cx, sortie->dialog);
    }
}

void CampScreen::draw_briefing(const CampDrawContext& cx, const pack::BattleDef& def) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const float s = gfx.canvas().screen_size().w - 160;

    gfx.draw_text("다음 전투", kLeft, 36, camp_text(FontKind::Small, palette::kGold, true));
    gfx::TextStyle name = camp_text(FontKind::Main, palette::kCream, true);
    name.scale = 2;
    // Cut at scale 2, the scale set in the style above; measuring at another scale would let the
    // name run past the panel.
    const std::string shown_name = gfx.truncate_text(def.name, FontKind::Main, 2, s);
    gfx.draw_text(shown_name, kLeft, 49, name);
    if (!def.location.empty()) {
        // Beside the big name when both fit with a gap, else up on the label's row, which is free at the
        // right.
        const float place_w = gfx.measure_text(def.location, FontKind::Small, 1);
        // With s = 480 and a place 100 wide, a name of 300 needs 412 and the place goes beside it
        // at y 61; a name of 400 needs 512, so the place moves up to y 36.
        const bool beside = gfx.measure_text(shown_name, FontKind::Main, 2) + kLocationGap + place_w <= s;
        draw_right(gfx, def.location, kLeft + s, beside ? 61 : 36,
                   camp_text(FontKind::Small, palette::kPale, false));
    }
    draw_rule(r, kLeft, 83, s);

    float y = 89;
    y = draw_briefing_row(gfx, "승리 조건", def.objective, y, s);
    y = draw_briefing_row(gfx, "패배 조건", camp_defeat_text(pack, def, *cx.campaign), y, s);
    // Without a reward y isn't advanced, so the rule and the officer list move up by one row.
    if (def.reward_gold >= 1)
        y = draw_briefing_row(gfx, "승리 보상", fmt::format("금 {}", gfx::format_grouped(def.reward_gold)), y,
                              s);
    const float e = y + 2;
    draw_rule(r, kLeft, e, s);

    // The heading's count and the columns use this one list, so they agree.
    const std::vector<std::string> sortie =
        battle::army_roster(pack, def, *cx.campaign, cx.campaign->deployed);
    gfx.draw_text(fmt::format("출진 부대 {}/{}", sortie.size(), sortie_limit(def)), kLeft, e + 5,
                  camp_text(FontKind::Small, palette::kGold, true));
    draw_officer_columns(cx, sortie, e + 17, s);
}

void CampScreen::draw_sortie(const CampDrawContext& cx, const SortieConfirm& d) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    r.fill_rect({0, 0, frame.w, frame.h}, {0, 0, 0, 0.45f});
    ui::draw_panel(r, {d.x, d.y, 300, d.height}, false, 1);
    gfx.draw_text_aligned("출진하시겠습니까?", d.x, d.y + 8, 300, gfx::Align::Center,
                          camp_text(FontKind::Main, palette::kGold, true));

    const float left = d.x + 12;
    const float top = d.y + 28;
    // Without a battle this line stays empty but keeps its space, since what follows is placed
    // from top.
    if (const pack::BattleDef* def = battle ? find_battle(&pack, *battle) : nullptr) {
        gfx.draw_text(def->name, left, top, camp_text(FontKind::Main, palette::kCream, true));
        draw_right(gfx, fmt::format("출진 {}/{}명", d.officers.size(), sortie_limit(*def)), left + 276,
                   top + 2, camp_text(FontKind::Small, palette::kPale, false));
    }
    for (std::size_t k = 0; k < d.lines.size(); ++k)
        gfx.draw_text(d.lines[k], left, top + 17 + 16 * static_cast<float>(k),
                      camp_text(FontKind::Main, palette::kWhite, true));
    const float z = top + 17 + 16 * static_cast<float>(d.lines.size()) + 3;
    draw_rule(r, left, z, 276);

    // Steps by one for each 0.2 of cx.time and runs through 0 to 3: a time of 1.5 gives floor(7.5)
    // = 7, then frame 3.
    const auto frame_no = static_cast<std::uint32_t>(std::fmod(std::floor(cx.time * 5), 4.0));
    std::vector<std::string> names;
    for (const std::string& id : d.officers)
        names.push_back(officer_name(pack, id));
    // The loop reads names[i] beside officers[i], so the list must keep one entry per officer in
    // the same order. The limit of 44 leaves 2 free in a cell of 46.
    names = fitting_names(gfx, names, FontKind::Small, 44);
    for (std::size_t i = 0; i < d.officers.size(); ++i) {
        const std::size_t row = i / 6;
        // Each row is centred by its own count: of 8 officers the first row has 6 and starts at
        // d.x + 12, the second has 2 and starts at d.x + 104.
        const std::size_t in_row = std::min<std::size_t>(d.officers.size() - row * 6, 6);
        const float row_left = d.x + std::round((300 - 46 * static_cast<float>(in_row)) / 2);
        const float cell = row_left + 46 * static_cast<float>(i % 6);
        const float row_top = z + 5 + 40 * static_cast<float>(row);
        // An officer the campaign doesn't have loses only his sprite; the name below is still
        // drawn.
        if (const campaign::OfficerState* officer = cx.campaign->officer(d.officers[i]))
            gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer->class_), "player", cell + 23,
                                  row_top + 24, frame_no);
        gfx.draw_text_aligned(names[i], cell, row_top + 25, 46, gfx::Align::Center,
                              camp_text(FontKind::Small, palette::kWhite, true));
    }
    d.buttons.draw(gfx, d.x + 150, d.y + d.height - 28, cx.time);
}

}  // namespace kestrel::game::camp
