/*
 * Draws the tool screen: tools on the left, officers on the right, a help line below and the
 * confirm dialog or notice over everything. The tool under the cursor drives most of the content,
 * since each officer row previews what that tool would do and the help line describes it. Nothing
 * here changes the screen's state, and draw_camp's check of the pack and campaign also covers the
 * officer rows.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/screens/camp/tools.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;

// Black at 0.4 opacity, laid over the whole frame so that the screen stays visible but dimmed
// behind an overlay.
constexpr Color kVeil = rgb(0, 0, 0, 0.4f);
// Text colour for the reason why an officer can't use the tool.
constexpr Color kRefused = rgb(100, 107, 142);

}  // namespace

void CampToolsScreen::draw_camp(const CampDrawContext& cx) const {
    const load::LoadedPack* pack = cx.pictures.pack;
    if (pack == nullptr || cx.campaign == nullptr) return;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();

    draw_camp_backdrop(cx.pictures, 0.80f);
    draw_camp_header(cx.pictures, "도구", cx.campaign->gold);

    // The two panels get opposite flags, false for the list that has the focus, so the focus can
    // be read from the frames.
    ui::draw_panel(r, {8, 28, 196, frame.h - 48}, officer_focus, 1);
    gfx.draw_text("병과 도구", 16, 32, camp_text(FontKind::Small, palette::kGold, true));
    if (tool_items.empty()) {
        // Wrapping at 176 from x = 18 leaves 10 units free on both sides of the panel, which spans
        // 8 to 204.
        const std::vector<std::string> lines = gfx::wrap_text(
            gfx, "승급이나 병과 변경에 쓰는 도구가 없습니다. 상점에서 사거나 전투에서 얻을 수 있습니다.",
            FontKind::Main, 1, 176);
        for (std::size_t k = 0; k < lines.size(); ++k)
            gfx.draw_text(lines[k], 18, 58 + 16 * static_cast<float>(k),
                          camp_text(FontKind::Main, palette::kPale, false));
    } else {
        tool_menu.draw(gfx, cx.time);
        for (std::uint64_t row = tool_menu.scroll; row < visible_end(tool_menu) && row < tool_items.size();
             ++row)
            if (const pack::ItemDef* item = pack->find_item(tool_items[row]))
                ui::draw_icon(cx.pictures, item_icon(*item), 20, tool_menu.row_top(row) + 1);
    }

    ui::draw_panel(r, {210, 28, frame.w - 218, frame.h - 48}, !officer_focus, 1);
    gfx.draw_text("사용할 무장", 218, 32, camp_text(FontKind::Small, palette::kGold, true));
    officer_menu.draw(gfx, cx.time);
    draw_officer_rows(cx);

    // Null when there are no tools or the pack lacks the id; the help line then keeps just its
    // hint for going back.
    const pack::ItemDef* tool =
        tool_menu.cursor < tool_items.size() ? pack->find_item(tool_items[tool_menu.cursor]) : nullptr;
    std::string help = "X 돌아가기";
    if (officer_focus)
        help = "Z 사용 · X 도구 목록";
    else if (tool != nullptr)
        help = fmt::format("{} — {}", item_effect_summary(*pack, *tool), tool->desc);
    draw_help_line(gfx, help, palette::kPale);
    draw_back_button(gfx, cx.pointer, cx.time);

    // Drawn last to lie above both lists. The dialog gets its veil here, while draw_notice lays
    // its own.
    if (const auto* confirm = std::get_if<ToolsOverlay::Confirm>(&overlay.value)) {
        r.fill_rect({0, 0, frame.w, frame.h}, kVeil);
        confirm->dialog.draw(gfx, cx.time);
    } else if (const auto* notice = std::get_if<ToolsOverlay::Notice>(&overlay.value)) {
        draw_notice(cx, *notice);
    }
}

void CampToolsScreen::draw_officer_rows(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float w = gfx.canvas().screen_size().w;
    const auto& roster = cx.campaign->roster;
    // Without a tool the rows show the plain class name and no preview.
    const std::optional<std::string_view> tool =
        tool_menu.cursor < tool_items.size() ? std::optional<std::string_view>(tool_items[tool_menu.cursor])
                                             : std::nullopt;
    // The class text follows the names and wraps in what is left before the level.
    const float class_x = column_after_labels(gfx, officer_menu, 296, kColumnGap);
    // With w = 480 and class_x = 340 this leaves 92. Long names may leave less than 40, in which
    // case 40 is used and the text runs closer to the level.
    const float class_w = std::max(w - 48 - class_x, 40.0f);
    for (std::uint64_t row = officer_menu.scroll; row < visible_end(officer_menu) && row < roster.size();
         ++row) {
        const campaign::OfficerState& officer = roster[row];
        const float top = officer_menu.row_top(row);
        // Just the officer under the cursor walks, and only while this list has the focus; the
        // others hold frame 0.
        const std::uint32_t step = officer_focus && row == officer_menu.cursor ? walk_frame(cx.time) : 0;
        gfx::draw_unit_sprite(cx.pictures, class_sprite(pack, officer.class_), "player", 236, top + 23, step);

        std::string text = class_name(pack, officer.class_);
        Color color = palette::kPale;
        if (tool) {
            // Asked again for each visible row on each draw, so the text follows the tool cursor
            // with nothing stored. Success gives "old → new" in green, failure the reason in
            // kRefused.
            auto preview = preview_tool_use(pack, *cx.campaign, officer.id, *tool);
            text = preview
                       ? fmt::format("{} → {}", class_name(pack, officer.class_), class_name(pack, *preview))
                       : preview.error();
            color = preview ? palette::kGreen : kRefused;
        }
        std::vector<std::string> lines = gfx::wrap_text(gfx, text, FontKind::Small, 1, class_w);
        // A row has room for two lines, and further ones are cut. A single line sits 6 below the
        // row's top, a pair at 1 and 13.
        lines.resize(std::min<std::size_t>(lines.size(), 2));
        const float first = top + (lines.size() == 1 ? 6.0f : 1.0f);
        for (std::size_t k = 0; k < lines.size(); ++k)
            gfx.draw_text(lines[k], class_x, first + 12 * static_cast<float>(k),
                          camp_text(FontKind::Small, color, false));
    }
}

void CampToolsScreen::draw_notice(const CampDrawContext& cx, const ToolsOverlay::Notice& notice) const {
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    r.fill_rect({0, 0, frame.w, frame.h}, kVeil);
    std::vector<std::string> wrapped;
    for (const std::string& line : notice.lines)
        for (std::string& part : gfx::wrap_text(gfx, line, FontKind::Main, 1, 296))
            wrapped.push_back(std::move(part));
    // 30 units above the body for the headline and 14 below it: two lines give 32 + 44 = 76, with
    // the body at y + 30 and y + 46.
    const float h = 16 * static_cast<float>(wrapped.size()) + 44;
    const float x = std::round((frame.w - 320) / 2);
    const float y = std::round((frame.h - h) / 2);
    ui::draw_panel(r, {x, y, 320, h}, false, 1);
    const auto centre = [&](std::string_view text) {
        return x + std::round((320 - gfx.measure_text(text, FontKind::Main, 1)) / 2);
    };
    gfx.draw_text(notice.headline, centre(notice.headline), y + 8,
                  camp_text(FontKind::Main, palette::kGold, true));
    for (std::size_t i = 0; i < wrapped.size(); ++i)
        gfx.draw_text(wrapped[i], centre(wrapped[i]), y + 30 + 16 * static_cast<float>(i),
                      camp_text(FontKind::Main, palette::kWhite, true));
    const double phase = 2.5 * cx.time;
    // Makes the triangle blink: it shows for the first 0.6 of each cycle, and a cycle lasts 0.4 of
    // cx.time. At 0.3 the phase is 0.75, so it is hidden.
    if (phase - std::floor(phase) < 0.6)
        gfx::fill_triangle(r, {x + 306, y + h - 11}, {x + 312, y + h - 11}, {x + 309, y + h - 7},
                           palette::kGold);
}

}  // namespace kestrel::game::camp
