/*
 * Draws the deployment screen from the state that the update step left behind, changing none of
 * it. The roster menu with its check boxes, class names and tags fills the left panel; the right
 * panel describes the officer under the cursor and lists the chosen names. draw_camp checks the
 * battle and the campaign once, and the other drawing methods rely on that check. The column
 * positions are worked out afresh on each draw from measured text widths.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/deploy.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;

// Row height for the marks drawn beside the names. It has to agree with the row height of the menu
// itself, or the marks drift away from their names further down the list.
constexpr float kRow = 24;

bool in_sortie(const std::vector<std::string>& sortie, const std::string& id) {
    return std::ranges::find(sortie, id) != sortie.end();
}

// The tag of a row: away first, then what the battle's rules make of him.
struct Tag {
    // Refers to string literals here, so a Tag can be copied and returned without owning its text.
    std::string_view text;
    Color color;
};
std::optional<Tag> row_tag(const campaign::OfficerState& officer, SortieStatus status) {
    if (officer.away) return Tag{"부재", palette::kRed};
    switch (status) {
        case SortieStatus::Lord:
            return Tag{"군주", palette::kCream};
        case SortieStatus::Required:
            return Tag{"필수", palette::kCream};
        case SortieStatus::Forbidden:
            return Tag{"출진 불가", palette::kRed};
        case SortieStatus::Free:
            break;
    }
    return std::nullopt;
}

// Gives an answer for a Free officer too, where row_tag gives none: membership in the sortie then
// decides between the two last texts.
Tag standing(SortieStatus status, bool chosen) {
    switch (status) {
        case SortieStatus::Forbidden:
            return {"이번 전투 출진 불가", palette::kRed};
        case SortieStatus::Lord:
            return {"군주 — 반드시 출진", palette::kCream};
        case SortieStatus::Required:
            return {"이번 전투 필수 출진", palette::kCream};
        case SortieStatus::Free:
            break;
    }
    return chosen ? Tag{"출진", palette::kGreen} : Tag{"대기", palette::kPale};
}

}  // namespace

void CampDeployScreen::draw_camp(const CampDrawContext& cx) const {
    const load::LoadedPack* pack = cx.pictures.pack;
    const pack::BattleDef* battle = find_battle(pack, battle_id);
    // find_battle returns null for a null pack, so this one test also covers the pack that the
    // helpers below dereference unchecked.
    if (battle == nullptr || cx.campaign == nullptr) return;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    const float w = frame.w;
    const float h = frame.h;

    draw_camp_backdrop(cx.pictures, 0.80f);
    draw_camp_header(cx.pictures, fmt::format("부대 편성 — {}", battle->name), cx.campaign->gold);

    ui::draw_panel(r, {8, 28, 262, h - 48}, false, 1);
    gfx.draw_text("무장", 16, 32, camp_text(FontKind::Small, palette::kGold, true));
    const std::uint64_t limit = sortie_limit(*battle);
    const std::string count = fmt::format("출진 {}/{}", sortie_ids.size(), limit);
    // Cream marks a full sortie: with a limit of 5, a count of 4 is white and 5 is cream.
    const Color count_color = sortie_ids.size() >= limit ? palette::kCream : palette::kWhite;
    // Right-aligned to x = 260 by subtracting the measured width; a text 40 wide starts at 220.
    gfx.draw_text(count, 260 - gfx.measure_text(count, FontKind::Small, 1), 31,
                  camp_text(FontKind::Small, count_color, false));
    // Draws the menu's names as well as the marks, since the room left for the names depends on
    // the columns worked out there.
    draw_row_marks(cx, *battle);

    ui::draw_panel(r, {276, 28, w - 284, h - 48}, true, 1);
    draw_details(cx, *battle);
    draw_sortie_order(cx);
    draw_help_line(gfx, "Z 출진/대기 전환 · X 편성 완료", palette::kPale);
    draw_back_button(gfx, cx.pointer, cx.time);
}

void CampDeployScreen::draw_row_marks(const CampDrawContext& cx, const pack::BattleDef& battle) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const float a = menu.row_left();
    const std::uint64_t end = visible_end(menu);
    // The class and the tag follow the names, which may be longer than the columns' usual places allow;
    // the tag keeps clear of the level at the row's end, and what the three do not leave is taken from
    // the names.
    float class_x = column_after_labels(gfx, menu, a + 106, kColumnGap);
    float widest_class = 0;
    float widest_tag = 0;
    // Measured over the whole roster rather than the visible rows, so the columns do not shift
    // while the list scrolls.
    for (const std::string& id : roster_ids)
        if (const campaign::OfficerState* officer = cx.campaign->officer(id)) {
            widest_class = std::max(widest_class,
                                    gfx.measure_text(class_name(pack, officer->class_), FontKind::Main, 1));
            if (const std::optional<Tag> tag = row_tag(*officer, sortie_status(battle, pack, officer->id)))
                widest_tag = std::max(widest_tag, gfx.measure_text(tag->text, FontKind::Small, 1));
        }
    float widest_value = 0;
    for (const ui::MenuItem& item : menu.items)
        if (item.value) widest_value = std::max(widest_value, gfx.measure_text(*item.value, menu.font, 1));
    const float value_left = menu.row_right() - 4 - widest_value;
    const float labels = label_left(menu);
    // The tag keeps its usual place at a + 162 unless the widest class name reaches further.
    // Rounding up keeps the gap at least as wide as asked for.
    float tag_x = std::max(a + 162, std::ceil(class_x + widest_class + kColumnGap));
    // Squeezing runs from right to left: the tags are first pulled clear of the values, then the
    // classes clear of the tags. The order matters because class_x is limited by the final tag_x.
    // When no row has a tag, the classes may extend up to the values instead.
    if (widest_tag > 0) {
        tag_x = std::min(tag_x, std::floor(value_left - kColumnGap - widest_tag));
        class_x = std::min(class_x, std::floor(tag_x - kColumnGap - widest_class));
    } else {
        class_x = std::min(class_x, std::floor(value_left - kColumnGap - widest_class));
    }
    // Stops the squeezing at the left edge of the names, so the class column cannot be pushed out
    // of the row.
    class_x = std::max(class_x, labels);
    draw_menu_fitting_names(gfx, menu, class_x - kColumnGap - labels, cx.time);

    // The row indexes roster_ids as well as the menu, so both ends are checked.
    for (std::uint64_t row = menu.scroll; row < end && row < roster_ids.size(); ++row) {
        const campaign::OfficerState* officer = cx.campaign->officer(roster_ids[row]);
        if (officer == nullptr) continue;
        // Rows are placed relative to the scroll position: with scroll 3, row 5 lies 2 rows down,
        // at menu.y + 48.
        const float t = menu.y + static_cast<float>(row - menu.scroll) * kRow;
        const SortieStatus status = sortie_status(battle, pack, officer->id);

        // A 10 by 10 box with a one pixel border. The side lines are 8 high and fit between the
        // top line at t + 7 and the bottom line at t + 16.
        r.fill_rect({a + 13, t + 7, 10, 10}, rgb(11, 15, 36));
        const Color border = rgb(141, 155, 216);
        r.fill_rect({a + 13, t + 7, 10, 1}, border);
        r.fill_rect({a + 13, t + 16, 10, 1}, border);
        r.fill_rect({a + 13, t + 8, 1, 8}, border);
        r.fill_rect({a + 22, t + 8, 1, 8}, border);
        if (in_sortie(sortie_ids, officer->id)) {
            // A cream mark shows an officer whom the battle's rules put in the sortie; a green one
            // shows a free choice. The 6 by 6 mark leaves 2 pixels to the box's edge on each side.
            const bool fixed = status == SortieStatus::Lord || status == SortieStatus::Required;
            r.fill_rect({a + 15, t + 9, 6, 6}, fixed ? palette::kCream : palette::kGreen);
        }

        // Only the sprite under the cursor walks; the others stand on frame 0.
        const std::uint32_t frame = row == menu.cursor ? walk_frame(cx.time) : 0;
        gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer->class_), "player", a + 40, t + 23,
                              frame);
        const bool unavailable = status == SortieStatus::Forbidden || officer->away;
        gfx.draw_text(class_name(pack, officer->class_), class_x, t + 4,
                      camp_text(FontKind::Main, unavailable ? palette::kDim : palette::kPale, true));
        if (const std::optional<Tag> tag = row_tag(*officer, status))
            gfx.draw_text(tag->text, tag_x, t + 6, camp_text(FontKind::Small, tag->color, false));
    }
}

void CampDeployScreen::draw_details(const CampDrawContext& cx, const pack::BattleDef& battle) const {
    // Also covers an empty roster, where cursor 0 is already past the end.
    if (menu.cursor >= roster_ids.size()) return;
    const campaign::OfficerState* officer = cx.campaign->officer(roster_ids[menu.cursor]);
    if (officer == nullptr) return;
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float w = gfx.canvas().screen_size().w;

    const std::string portrait = officer_portrait(pack, officer->id);
    gfx::draw_portrait(cx.pictures, portrait, {284, 36, 64, 80}, 1, 1);
    gfx.draw_text(officer_name(pack, officer->id), 356, 36, camp_text(FontKind::Main, palette::kCream, true));
    gfx.draw_text(fmt::format("{} Lv{}", class_name(pack, officer->class_), officer->level), 356, 53,
                  camp_text(FontKind::Main, palette::kWhite, true));
    const Tag stand = standing(sortie_status(battle, pack, officer->id), in_sortie(sortie_ids, officer->id));
    gfx.draw_text(stand.text, 356, 72, camp_text(FontKind::Small, stand.color, false));
    // The missing second set means there is no change to compare, so only the present figures are
    // passed.
    if (const std::optional<BattleStats> stats = officer_battle_stats(pack, *officer))
        draw_stat_compare(gfx, *stats, std::nullopt, 284, 122, w - 300);
}

void CampDeployScreen::draw_sortie_order(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const Size frame = gfx.canvas().screen_size();
    draw_rule(gfx.renderer(), 282, frame.h - 70, frame.w - 296);
    gfx.draw_text("출진 순서", 284, frame.h - 65, camp_text(FontKind::Small, palette::kGold, false));
    std::vector<std::string> names;
    // Names follow the order of sortie_ids, which is also the order stored in the campaign on
    // leaving.
    for (const std::string& id : sortie_ids)
        names.push_back(officer_name(pack, id));
    // Lines are placed 12 pixels apart from h - 51: on a screen 270 high the first is at 219 and
    // the second at 231.
    const std::vector<std::string> lines = name_lines(gfx, names, FontKind::Small, frame.w - 300, 2);
    for (std::size_t k = 0; k < lines.size(); ++k)
        gfx.draw_text(lines[k], 284, frame.h - 51 + 12 * static_cast<float>(k),
                      camp_text(FontKind::Small, palette::kWhite, false));
}

}  // namespace kestrel::game::camp
