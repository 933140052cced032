/*
 * Draws the camp's officer screen from campaign state and the loaded pack. draw_camp checks the
 * pointers, picks one of three pages (one officer's detail, a status window laid out by the pack's
 * frame, or a plain table), then puts the unlock mark and the confirm window over it. The page
 * methods dereference the pack and the campaign without a test, so they rely on having been
 * reached through draw_camp. They are const and read the screen's state: detail and index choose
 * the officer, list gives the cursor and scroll, adjust and stat mark the ability being changed.
 * The helpers in the unnamed namespaces measure columns, look up names and figures, and fit long
 * text into its box.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/screens/camp/officers.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/officers_parts.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::Align;
using gfx::FontKind;

constexpr Color kVeil = rgb(0, 0, 0, 0.4f);
constexpr Color kMpCost = rgb(78, 166, 255);
// Indexed by the same number that ability_value takes and that stat is compared with, so the order
// here must stay in step with both.
constexpr std::array<std::string_view, 3> kAbilityLabels{"무력", "지력", "통솔"};
// Two columns of six: draw_equipment places entry i by i / 6 and i % 6, so a larger number would
// open a third column beyond the two it divides the width into.
constexpr std::size_t kStrategiesShown = 12;

// Right edges of the figure columns before any shift. draw_list_page indexes this with the
// positions of kStatLabels and of stat_values, so neither may hold more than these five entries.
constexpr std::array<float, 5> kFigureRights{248, 298, 348, 398, 438};
constexpr float kLevelRight = 198;
constexpr float kClassLeast = 112;

// The list's columns: where the class starts, how far the level and the figures move right from their
// usual places, and the room a name has. The class follows the widest name and the level keeps a gap
// after the widest class; the figures may move into the panel's spare room at the right for that, and
// what still does not fit is taken from the names.
struct ListColumns {
    float class_x = kClassLeast;
    float shift = 0;
    float name_room = 0;
};

// Works in two steps: first how far the numbers must move right to clear the widest name, class
// and level, then where the class can start given the move that was possible. It goes through the
// whole roster and not just the rows in view, so the columns stay put while the list scrolls.
ListColumns list_columns(gfx::Gfx& gfx, const load::LoadedPack& pack, const ui::Menu& list,
                         std::span<const campaign::OfficerState> roster, float screen_w) {
    float widest_class = 0;
    float widest_level = 0;
    for (const campaign::OfficerState& officer : roster) {
        // Widths are taken in the font body() draws with, and the level below goes through the
        // same format_grouped as when drawn. Measuring with anything else would let the columns
        // overlap.
        widest_class =
            std::max(widest_class, gfx.measure_text(class_name(pack, officer.class_), FontKind::Main, 1));
        widest_level =
            std::max(widest_level, gfx.measure_text(gfx::format_grouped(officer.level), FontKind::Main, 1));
    }
    const float labels = label_left(list);
    const float after_names = column_after_labels(gfx, list, kClassLeast, kColumnGap);
    // What is left between the last figure's right edge and a margin of 18 from the screen's edge:
    // on a screen 480 wide, 480 - 18 - 438 = 24. A narrower screen gives 0, never a move to the
    // left.
    const float spare = std::max(0.0f, screen_w - 18 - kFigureRights.back());
    // How far the level must move if no name is cut. With names ending at 160 (gap included), a
    // class 40 wide, a gap of 8 and a level 14 wide, it is 160 + 40 + 8 + 14 - 198 = 24; a
    // negative result means everything fits already.
    const float needed = after_names + widest_class + kColumnGap + widest_level - kLevelRight;
    const float shift = std::ceil(std::clamp(needed, 0.0f, spare));
    // Counts back from the moved level to the latest start the class may have. Continuing with a
    // spare of 24, names ending at 170 would need 34 but get 24, so the class starts at min(170,
    // 198 + 24 - 14 - 8 - 40) = 160 and the names lose 10. The class never starts left of
    // kClassLeast, even if the level is then closer.
    const float class_x = std::max(
        kClassLeast,
        std::min(after_names, std::floor(kLevelRight + shift - widest_level - kColumnGap - widest_class)));
    return {class_x, shift, class_x - kColumnGap - labels};
}

// The text with its right edge at `right`.
void draw_right(gfx::Gfx& gfx, std::string_view text, float right, float y, const gfx::TextStyle& style) {
    gfx.draw_text_aligned(text, right, y, 0, Align::Right, style);
}

gfx::TextStyle body(Color color) {
    return camp_text(FontKind::Main, color, true);
}

// The item's name, or "—" for an empty slot and an item the pack lacks.
std::string held_name(const load::LoadedPack& pack, const std::optional<std::string>& item) {
    const pack::ItemDef* def = item ? pack.find_item(*item) : nullptr;
    return def != nullptr ? def->name : std::string("—");
}

// Gives a pointer into the pack's own table, so it must not outlive the pack. Null means the pack
// does not define this id, which draw_detail has to handle.
const pack::OfficerDef* officer_def(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.officers.find(id);
    return it == pack.officers.end() ? nullptr : &it->second;
}

// The list page's figures of an officer: all zero when the pack lacks his class.
BattleStats figures(const load::LoadedPack& pack, const campaign::OfficerState& officer) {
    return officer_battle_stats(pack, officer).value_or(BattleStats{});
}

// The status window's lines about the officer's things: each slot, then his strategies under their head.
struct InfoLine {
    std::string text;
    Color color;
    bool counted = false;  // an item or a strategy, which the "more" line counts
};

// The result has at least five lines: three slots, the head, and either the strategies or one line
// saying there are none. The head and that line are not counted, so they never add to the number
// draw_status_officer shows for what is left over.
std::vector<InfoLine> info_lines(const load::LoadedPack& pack, const campaign::OfficerState& officer) {
    std::vector<InfoLine> lines;
    for (std::uint8_t slot = 0; slot < 3; ++slot)
        lines.push_back({fmt::format("{} {}", kind_word(slot), held_name(pack, slot_item(officer, slot))),
                         palette::kWhite, true});
    lines.push_back({"책략", palette::kPale, false});
    const std::vector<StrategyRow> strategies = officer_strategy_rows(pack, officer);
    if (strategies.empty()) lines.push_back({"없음", palette::kPale, false});
    for (const StrategyRow& s : strategies)
        lines.push_back({fmt::format("{} {}", s.name, s.mp), palette::kWhite, true});
    return lines;
}

}  // namespace

// Later calls paint over earlier ones, so the order is backdrop, page, unlock mark, veil, confirm
// window.
void CampOfficersScreen::draw_camp(const CampDrawContext& cx, bool unlocked) const {
    const load::LoadedPack* pack = cx.pictures.pack;
    // The one null test for both pointers; the page methods below dereference them straight away.
    if (pack == nullptr || cx.campaign == nullptr) return;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();

    draw_camp_backdrop(cx.pictures, 0.80f);
    const auto& roster = cx.campaign->roster;
    // An index past the end of the roster falls through to the overview pages instead of reading
    // outside it, even while detail is set.
    if (detail && index < roster.size()) {
        draw_detail(cx, roster[index]);
    } else if (const pack::StatusFrame* status = status_frame_of(pack)) {
        draw_status_page(cx, StatusLayout::centred(*status, frame));
    } else {
        draw_list_page(cx);
    }

    if (unlocked) {
        // Three discs from large to small, each painted over the last: a dark rim, the blue face,
        // and a highlight one unit up and to the left.
        gfx::fill_circle(r, {5, 6}, 4, rgb(16, 38, 122));
        gfx::fill_circle(r, {5, 6}, 3, rgb(63, 123, 255));
        gfx::fill_circle(r, {4, 5}, 1, rgb(207, 224, 255));
    }
    if (confirm) {
        // The veil covers the whole frame and must come before the window, or it would dim the
        // window as well.
        r.fill_rect({0, 0, frame.w, frame.h}, kVeil);
        confirm->draw(gfx, cx.time);
    }
}

// draw_menu_fitting_names draws the names; the loop after it adds the sprite, class, level and
// figures to the same rows, taking its heights from list so that both line up.
void CampOfficersScreen::draw_list_page(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const Size frame = gfx.canvas().screen_size();

    draw_camp_header(cx.pictures, "무장 정보", cx.campaign->gold);
    ui::draw_panel(gfx.renderer(), {8, 28, frame.w - 16, frame.h - 48}, false, 1);
    gfx.draw_text("무장 일람", 16, 32, camp_text(FontKind::Small, palette::kGold, true));
    const gfx::TextStyle head = camp_text(FontKind::Small, palette::kPale, false);
    const auto& roster = cx.campaign->roster;
    const ListColumns columns = list_columns(gfx, pack, list, roster, frame.w);
    gfx.draw_text("이름", 48, 44, head);
    gfx.draw_text("병과", columns.class_x, 44, head);
    // The figures move by the same shift as the level, so the 50 between the level and the first
    // figure stays the same whatever the names need.
    const auto figure_right = [&](std::size_t k) { return kFigureRights[k] + columns.shift; };
    draw_right(gfx, "Lv", kLevelRight + columns.shift, 44, head);
    for (std::size_t k = 0; k < kStatLabels.size(); ++k)
        draw_right(gfx, kStatLabels[k], figure_right(k), 44, head);

    // The names cut to the room the class column leaves them.
    draw_menu_fitting_names(gfx, list, columns.name_room, cx.time);
    // Bounded by the roster as well as by the list's visible rows, since the row number is used to
    // index the roster.
    for (std::uint64_t row = list.scroll; row < visible_end(list) && row < roster.size(); ++row) {
        const campaign::OfficerState& officer = roster[row];
        const float top = list.row_top(row);
        // Only the officer under the cursor walks; the others stand on frame 0.
        const std::uint32_t step = row == list.cursor ? walk_frame(cx.time) : 0;
        gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer.class_), "player", 34,
                              top + list.row_height - 1, step);
        const float y = top + 3;
        gfx.draw_text(class_name(pack, officer.class_), columns.class_x, y, body(palette::kWhite));
        draw_right(gfx, gfx::format_grouped(officer.level), kLevelRight + columns.shift, y,
                   body(palette::kWhite));
        const auto values = stat_values(figures(pack, officer));
        for (std::size_t k = 0; k < values.size(); ++k)
            draw_right(gfx, gfx::format_grouped(values[k]), figure_right(k), y, body(palette::kWhite));
    }

    draw_help_line(gfx, "Z 자세히 · X 돌아가기", palette::kPale);
    draw_back_button(gfx, cx.pointer, cx.time);
}

namespace {

// The biography in the body font while it fits the box, else in the small one, its last line ending in
// "…" when even that does not hold it all: no line runs over the panel's frame below.
void draw_bio(gfx::Gfx& gfx, std::string_view text, platform::Rect box) {
    // The Main pass either draws and returns or goes on to Small; the Small pass always returns,
    // cutting the text if it must.
    for (const FontKind font : {FontKind::Main, FontKind::Small}) {
        const float line = gfx::font_line_height(font);
        // Whole lines only: a height of 44 holds three lines of 14, as 44 / 14 is about 3.1. The
        // lower bound of 0 matters because converting a negative float to an unsigned type is
        // undefined.
        const auto fitting = static_cast<std::size_t>(std::max(std::floor(box.h / line), 0.0f));
        std::vector<std::string> lines = gfx::wrap_text(gfx, text, font, 1, box.w);
        if (lines.size() > fitting) {
            if (font == FontKind::Main) continue;
            lines.resize(fitting);
            // With no room for even one line the vector is empty and back() would be invalid,
            // hence the test. The line is fitted to the width again because the added "…" can make
            // it too wide.
            if (!lines.empty()) lines.back() = gfx.truncate_text(lines.back() + "…", font, 1, box.w);
        }
        for (std::size_t k = 0; k < lines.size(); ++k)
            gfx.draw_text(lines[k], box.x, box.y + line * static_cast<float>(k),
                          camp_text(font, palette::kPale, font == FontKind::Main));
        return;
    }
}

}  // namespace

// An officer the pack does not define still gets a header, showing his id as the name, along with
// the help line, position and back button; everything that reads def stays inside the null test.
void CampOfficersScreen::draw_detail(const CampDrawContext& cx, const campaign::OfficerState& officer) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    const float w = frame.w;
    const float h = frame.h;
    const pack::OfficerDef* def = officer_def(pack, officer.id);

    draw_camp_header(cx.pictures, fmt::format("무장 정보 — {}", def != nullptr ? def->name : officer.id),
                     cx.campaign->gold);
    if (def != nullptr) {
        ui::draw_panel(r, {8, 28, w - 16, h - 48}, true, 1);
        gfx::draw_portrait(cx.pictures, officer_portrait(pack, officer.id), kDetailPortrait, 1, 1);
        // Twice the body size reads best under the portrait, but a long name at that size would run
        // into the ability gauges (and over the lord's crown): it then drops to the body size.
        const float name_room = (def->lord ? kLordIconLeft : kAbilityLeft) - 16 - 2;
        // The 16 taken off the room is the x where the name starts, and the 2 keeps a small gap
        // before whatever stands to its right.
        const std::uint8_t name_scale = gfx.measure_text(def->name, FontKind::Main, 2) <= name_room ? 2 : 1;
        gfx.draw_text(def->name, 16, 160, {palette::kShadow, palette::kCream, FontKind::Main, name_scale});
        // The two spaces go in only when there is something before them, so a courtesy name on its
        // own starts at the left edge.
        std::string names = def->hanja;
        if (!def->courtesy.empty())
            names += (names.empty() ? "" : "  ") + fmt::format("자 {}", def->courtesy);
        gfx.draw_text(names, 16, 194, camp_text(FontKind::Main, palette::kWhite, false));
        if (def->lord) ui::draw_icon(cx.pictures, "lord", kLordIconLeft, 164);

        gfx.draw_text(fmt::format("{}  Lv{}", class_name(pack, officer.class_), officer.level), 124, 36,
                      body(palette::kWhite));
        const auto cls = pack.classes.find(officer.class_);
        if (cls != pack.classes.end() && !cls->second.hanja.empty())
            draw_right(gfx, cls->second.hanja, 274, 38, camp_text(FontKind::Small, palette::kPale, false));
        // Below the cap the gauge shows progress within the level; at the cap the same strip, from
        // 124 to 274, holds the label and a text saying so.
        if (officer.level < pack.rules.level_cap) {
            // A rule of 0 is replaced by 1, so the gauge is never given a maximum of zero.
            const std::uint32_t per_level = pack.rules.exp_per_level == 0 ? 1 : pack.rules.exp_per_level;
            ui::draw_labeled_gauge(gfx, "경험치", 124, 54, 150, officer.exp, per_level,
                                   ui::GaugeKind::of(ui::GaugeKind::Tag::Gold));
        } else {
            const gfx::TextStyle small = camp_text(FontKind::Small, palette::kPale, false);
            gfx.draw_text("경험치", 124, 54, small);
            draw_right(gfx, "최고 레벨", 274, 54, small);
        }
        // Passing nullopt as the second set draws these figures with nothing to compare them to.
        if (const std::optional<BattleStats> stats = officer_battle_stats(pack, officer))
            draw_stat_compare(gfx, *stats, std::nullopt, 124, 76, 150);
        draw_abilities(cx, officer);
        draw_equipment(cx, officer);

        draw_rule(r, 124, h - 71, w - 140);
        // The box runs from h - 66 to h - 22, which ends 2 above the panel's lower edge at h - 20;
        // moving either one means checking the other.
        draw_bio(gfx, def->bio, {124, h - 66, w - 152, 44});
    }

    // Adjusting takes precedence over free_edit, because the arrow keys then change the ability
    // and no longer switch officers.
    std::string_view help = "←→ 다른 무장 · X 목록으로";
    if (adjust)
        help = "↑↓ 능력치 · ←→ 조정(길게: 빠르게) · Z/X 끝";
    else if (cx.campaign->free_edit)
        help = "←→ 다른 무장 · Z 능력치 조정 · X 목록으로";
    draw_help_line(gfx, help, palette::kPale);
    // index counts from 0 and the reader from 1, hence the + 1.
    draw_right(gfx, fmt::format("{} / {}", index + 1, cx.campaign->roster.size()), w - 78, h - 16,
               camp_text(FontKind::Small, palette::kPale, false));
    draw_back_button(gfx, cx.pointer, cx.time);
}

// Each row holds a label, a gauge on a scale of 100 and the value. While adjusting, the highlight
// is drawn first so that the chosen row's text and gauge lie on top of it.
void CampOfficersScreen::draw_abilities(const CampDrawContext& cx,
                                        const campaign::OfficerState& officer) const {
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    if (adjust)
        ui::draw_selection_highlight(
            r, {kAbilityLeft, kAbilityTop + kAbilityRow * stat, kAbilityRight - kAbilityLeft, kAbilityRow},
            cx.time);
    for (std::uint8_t k = 0; k < 3; ++k) {
        const float y = kAbilityTop + 2 + kAbilityRow * k;
        const std::int32_t value = ability_value(officer, k);
        gfx.draw_text(kAbilityLabels[k], 124, y, camp_text(FontKind::Small, palette::kPale, false));
        draw_right(gfx, fmt::format("{}", value), 274, y - 1, body(palette::kWhite));
        ui::draw_gauge(r, {152, y + 4, 94, 5}, static_cast<float>(value), 100,
                       ui::GaugeKind::of(ui::GaugeKind::Tag::Gold));
        if (adjust && k == stat) {
            // The tips are at 148 and 280, pointing outwards: one arrow sits against the gauge's
            // left end and the other just past the value, matching the left and right keys.
            gfx::fill_triangle(r, {152, y + 3}, {152, y + 9}, {148, y + 6}, palette::kGold);
            gfx::fill_triangle(r, {276, y + 3}, {276, y + 9}, {280, y + 6}, palette::kGold);
        }
    }
}

// The slots stand at 50, 67 and 84, which leaves room above the rule at 102; the strategies fill
// the part below it.
void CampOfficersScreen::draw_equipment(const CampDrawContext& cx,
                                        const campaign::OfficerState& officer) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float w = gfx.canvas().screen_size().w;

    gfx.draw_text("장비", 288, 36, camp_text(FontKind::Small, palette::kGold, true));
    for (std::uint8_t slot = 0; slot < 3; ++slot) {
        const float y = 50 + 17 * static_cast<float>(slot);
        const std::optional<std::string>& item = slot_item(officer, slot);
        ui::draw_icon(cx.pictures, held_icon(pack, item, slot), 288, y);
        gfx.draw_text(kind_word(slot), 308, y + 2, camp_text(FontKind::Small, palette::kPale, false));
        gfx.draw_text(held_name(pack, item), 350, y, body(palette::kWhite));
    }
    draw_rule(gfx.renderer(), 288, 102, w - 304);

    gfx.draw_text("책략", 288, 106, camp_text(FontKind::Small, palette::kGold, true));
    const std::vector<StrategyRow> strategies = officer_strategy_rows(pack, officer);
    // Counts only what the two columns leave out: 15 strategies show 12 and a note for the other
    // 3.
    if (strategies.size() > kStrategiesShown)
        draw_right(gfx, fmt::format("외 {}개", strategies.size() - kStrategiesShown), w - 16, 106,
                   camp_text(FontKind::Small, palette::kPale, false));
    if (strategies.empty()) {
        gfx.draw_text("없음", 288, 120, camp_text(FontKind::Main, palette::kPale, false));
        return;
    }
    // Half of the width between 288 and w - 16. On a screen 480 wide that is 88, so the columns
    // start at 288 and 376.
    const float column = std::floor((w - 304) / 2);
    for (std::size_t i = 0; i < std::min(strategies.size(), kStrategiesShown); ++i) {
        // Fills downwards first: entry 7 has 7 / 6 = 1 and 7 % 6 = 1, so it is the second row of
        // the second column, at y 134. The cast comes after the integer division, which must drop
        // the remainder.
        const float x = 288 + column * static_cast<float>(i / 6);
        const float y = 120 + 14 * static_cast<float>(i % 6);
        gfx.draw_text(strategies[i].name, x, y, camp_text(FontKind::Small, palette::kWhite, false));
        draw_right(gfx, fmt::format("{}", strategies[i].mp), x + column - 8, y,
                   camp_text(FontKind::Small, kMpCost, false));
    }
}

// Places everything through layout.place, so the positions come from the pack's frame and not from
// numbers written here.
void CampOfficersScreen::draw_status_page(const CampDrawContext& cx, const StatusLayout& layout) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const pack::StatusFrame& frame = layout.frame;
    const float line = gfx::font_line_height(FontKind::Main);

    const platform::Rect whole = layout.whole();
    const assets::TextureAnswer image = cx.pictures.pictures.texture(frame.image);
    // The picture is used only once it is loaded and exactly as large as the frame says, since the
    // frame's areas are laid over it; until then, or with another size, a plain panel takes its
    // place.
    if (image.state == assets::AssetState::Ready && image.texture &&
        image.texture->width() == frame.size[0] && image.texture->height() == frame.size[1]) {
        r.draw_texture(*image.texture, whole, std::nullopt, platform::Flip::None, platform::kWhite);
    } else {
        ui::draw_panel(r, whole, true, 1);
    }
    ui::draw_label_fitted(gfx, line, "무장 정보", layout.place(frame.title), Align::Left,
                          body(palette::kCream));

    const auto& roster = cx.campaign->roster;
    const std::uint64_t per_page = layout.slots_per_page();
    // The page follows from the cursor, so moving past the last slot turns it. With 8 slots and
    // the cursor at 10, the page is 1 and its first officer is 8. slots_per_page must not be 0
    // here.
    const std::uint64_t page = list.cursor / per_page;
    const std::uint64_t first = page * per_page;
    for (std::uint64_t k = 0; k < frame.slots.size() && first + k < roster.size(); ++k) {
        const campaign::OfficerState& officer = roster[first + k];
        const pack::StatusSlot& slot = frame.slots[k];
        const platform::Rect icon = layout.place(slot.icon);
        const bool at_cursor = first + k == list.cursor;
        if (at_cursor) ui::draw_selection_highlight(r, icon, cx.time);
        gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer.class_), "player", icon.x + icon.w / 2,
                              icon.y + icon.h, at_cursor ? walk_frame(cx.time) : 0);
        ui::draw_label_fitted(gfx, line, fmt::format("{}", officer.level), layout.place(slot.level),
                              Align::Right, body(palette::kWhite));
        ui::draw_label_fitted(gfx, line, gfx::format_grouped(figures(pack, officer).hp),
                              layout.place(slot.troops), Align::Right, body(palette::kWhite));
    }

    // The comparison comes first because these numbers are unsigned: on the last page the
    // subtraction would wrap to a huge number. With 20 officers, 8 slots and first at 8, 4 remain.
    const std::uint64_t after = roster.size() > first + per_page ? roster.size() - first - per_page : 0;
    ui::draw_label_fitted(gfx, line, fmt::format("{}/{}", page + 1, layout.pages(roster.size())),
                          layout.place(frame.page), Align::Center, body(palette::kWhite));
    ui::draw_label_fitted(gfx, line, fmt::format("{}", after), layout.place(frame.rest), Align::Center,
                          body(palette::kWhite));
    // With an empty roster the cursor has no officer to point at, and the officer's part of the
    // window is left undrawn.
    if (list.cursor < roster.size()) draw_status_officer(cx, layout, roster[list.cursor]);
}

// Fills the areas for the officer under the cursor: portrait, name, class and numbers each in
// their own place, then the lines from info_lines in a single box.
void CampOfficersScreen::draw_status_officer(const CampDrawContext& cx, const StatusLayout& layout,
                                             const campaign::OfficerState& officer) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const pack::StatusFrame& frame = layout.frame;
    const float line = gfx::font_line_height(FontKind::Main);
    const gfx::TextStyle value = body(palette::kWhite);

    gfx::draw_portrait(cx.pictures, officer_portrait(pack, officer.id), layout.place(frame.portrait), 1, 1);
    ui::draw_label_fitted(gfx, line, officer_name(pack, officer.id), layout.place(frame.name), Align::Center,
                          value);
    // Pairs each area with its value so that one loop draws them all alike; the common 64-bit type
    // takes the officer's different fields.
    const std::pair<const pack::FrameArea*, std::int64_t> numbers[] = {{&frame.level, officer.level},
                                                                       {&frame.lead, officer.lead},
                                                                       {&frame.strength, officer.str},
                                                                       {&frame.intellect, officer.int_}};
    for (const auto& [area, number] : numbers)
        ui::draw_label_fitted(gfx, line, fmt::format("{}", number), layout.place(*area), Align::Right, value);
    ui::draw_label_fitted(gfx, line, class_name(pack, officer.class_), layout.place(frame.class_),
                          Align::Center, value);

    // As many lines as the box holds; when some are left over, the last one counts them instead.
    std::vector<InfoLine> lines = info_lines(pack, officer);
    const platform::Rect info = layout.place(frame.info);
    // A margin of 4 above and below, and 12 for each line: a box 80 high holds (80 - 8) / 12 = 6.
    // At least 1 is kept, so that fit - 1 below cannot wrap around.
    const auto fit = static_cast<std::size_t>(std::max(1.0f, std::floor(std::max(info.h - 8, 0.0f) / 12)));
    if (lines.size() > fit) {
        const auto more = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(fit - 1), lines.end(),
                                        [](const InfoLine& l) { return l.counted; });
        lines.resize(fit);
        lines.back() = {fmt::format("외 {}개", more), palette::kPale, false};
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        gfx.draw_text(lines[k].text, info.x + 4, info.y + 4 + 12 * static_cast<float>(k),
                      camp_text(FontKind::Small, lines[k].color, false));
}

}  // namespace kestrel::game::camp
