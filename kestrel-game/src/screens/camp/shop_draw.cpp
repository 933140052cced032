/*
 * Draws the camp shop from the screen's current tab, menu, rows and pending trade without changing
 * them. draw_camp checks the pack and campaign, then paints from back to front: backdrop and
 * header, tabs, item list, details of the row under the cursor, help line, and any open trade
 * dialog on top. The list and the details both read row_items by menu row index, so the menu and
 * that list must stay in step.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/screens/camp/shop.hpp"
#include "kestrel/game/ui/panel.hpp"
#include "kestrel/game/ui/pictures.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using gfx::FontKind;

constexpr Color kTabLight = rgb(90, 111, 184, 0.35f);

// Text in the given style whose right edge lies at `right`.
void draw_right(gfx::Gfx& gfx, std::string_view text, float right, float y, const gfx::TextStyle& style) {
    // Measures first, then shifts left: text 40 wide with `right` at 304 starts at 264.
    gfx.draw_text(text, right - gfx.measure_text(text, style.font, 1), y, style);
}

// Text centred in the span from `left`, `width` wide.
float centred(gfx::Gfx& gfx, std::string_view text, FontKind font, float left, float width) {
    // The offset is rounded to a whole unit: a label 25 wide in a span of 60 from 8 gets 17.5,
    // rounded to 18, and starts at 26.
    return left + std::round((width - gfx.measure_text(text, font, 1)) / 2);
}

}  // namespace

void CampShopScreen::draw_camp(const CampDrawContext& cx) const {
    // The draw helpers below dereference the pack and the campaign unchecked and rely on this
    // test.
    if (cx.pictures.pack == nullptr || cx.campaign == nullptr) return;
    gfx::Gfx& gfx = cx.pictures.gfx;
    draw_camp_backdrop(cx.pictures, 0.80f);
    draw_camp_header(cx.pictures, "상점", cx.campaign->gold);
    draw_tabs(cx);
    draw_list(cx);
    draw_detail(cx);
    draw_help_line(gfx, "←→ 구입/매각 · Z 선택 · X 돌아가기", palette::kPale);
    draw_back_button(gfx, cx.pointer, cx.time);
    // Must stay last, or the panels and the back button would cover the dialog.
    if (pending_trade) pending_trade->dialog.draw(gfx, cx.time);
}

void CampShopScreen::draw_tabs(const CampDrawContext& cx) const {
    gfx::Gfx& gfx = cx.pictures.gfx;
    struct Tab {
        ShopTab tab;
        float x;
        std::string_view label;
    };
    // The tabs end at 28 + 18 = 46, exactly where the list panel begins, so moving one means
    // moving the other.
    for (const Tab& t : {Tab{ShopTab::Buy, 8, "구입"}, Tab{ShopTab::Sell, 72, "매각"}}) {
        const bool active = t.tab == tab;
        // The selected tab passes false, the flag the list panel gets, and the other tab passes
        // true like the detail panel.
        ui::draw_panel(gfx.renderer(), {t.x, 28, 60, 18}, !active, 1);
        if (active) gfx.renderer().fill_rect({t.x + 3, 31, 54, 12}, kTabLight);
        gfx.draw_text(t.label, centred(gfx, t.label, FontKind::Main, t.x, 60), 29,
                      camp_text(FontKind::Main, active ? palette::kGold : palette::kPale, true));
    }
}

void CampShopScreen::draw_list(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    const float h = gfx.canvas().screen_size().h;
    // Ends at h - 20, level with the bottom of the detail panel, which starts higher but is
    // taller.
    ui::draw_panel(gfx.renderer(), {8, 46, 250, h - 66}, false, 1);
    gfx.draw_text(tab == ShopTab::Buy ? "파는 물건 · 값" : "가진 물건 · 매각가", 16, 50,
                  camp_text(FontKind::Small, palette::kGold, true));
    if (menu.items.empty()) {
        const std::string_view empty =
            tab == ShopTab::Buy ? "이곳에서는 파는 물건이 없습니다." : "팔 물건이 없습니다.";
        // The panel's middle less half of a 16 unit line: with h = 270 the middle is 148 and the
        // text goes at 140.
        gfx.draw_text(empty, centred(gfx, empty, FontKind::Main, 8, 250), (h - 66) / 2 + 38,
                      camp_text(FontKind::Main, palette::kPale, false));
        return;
    }
    menu.draw(gfx, cx.time);
    const std::uint64_t end = visible_end(menu);
    // Icons are painted after the menu so that they lie on its rows. The second bound covers a
    // menu that reaches past row_items, and an id the pack lacks just gets no icon.
    for (std::uint64_t row = menu.scroll; row < end && row < row_items.size(); ++row)
        if (const pack::ItemDef* item = pack.find_item(row_items[row]))
            ui::draw_icon(cx.pictures, item_icon(*item), 20, menu.row_top(row) + 1);
}

void CampShopScreen::draw_detail(const CampDrawContext& cx) const {
    const load::LoadedPack& pack = *cx.pictures.pack;
    gfx::Gfx& gfx = cx.pictures.gfx;
    platform::Renderer& r = gfx.renderer();
    const Size frame = gfx.canvas().screen_size();
    const float w = frame.w;
    const float h = frame.h;
    ui::draw_panel(r, {264, 28, w - 272, h - 48}, true, 1);
    // Also covers an empty list, where the cursor 0 is not below the size 0; the panel is left
    // blank.
    if (menu.cursor >= row_items.size()) return;
    const std::string& id = row_items[menu.cursor];
    const pack::ItemDef* item = pack.find_item(id);
    if (item == nullptr) return;
    const float right = w - 16;

    ui::draw_icon(cx.pictures, item_icon(*item), 272, 36);
    gfx.draw_text(item->name, 292, 36, camp_text(FontKind::Main, palette::kCream, true));
    if (!item->hanja.empty())
        draw_right(gfx, item->hanja, right, 38, camp_text(FontKind::Small, palette::kPale, false));
    gfx.draw_text(kind_word(static_cast<std::uint8_t>(item->kind)), 272, 56,
                  camp_text(FontKind::Small, palette::kGold, true));
    gfx.draw_text(item_effect_summary(pack, *item), 312, 56,
                  camp_text(FontKind::Small, palette::kGreen, false));
    draw_rule(r, 272, 72, w - 288);
    const std::vector<std::string> lines = gfx::wrap_text(gfx, item->desc, FontKind::Main, 1, w - 288);
    // Six lines of 16 from 78 end at 174; further lines are dropped so that a long description
    // stays out of the figures below the second rule.
    for (std::size_t k = 0; k < std::min<std::size_t>(lines.size(), 6); ++k)
        gfx.draw_text(lines[k], 272, 78 + 16 * static_cast<float>(k),
                      camp_text(FontKind::Main, palette::kWhite, true));
    draw_rule(r, 272, h - 77, w - 288);

    const std::uint32_t held = cx.campaign->item_count(id);
    const std::uint64_t worn = equipped_count(cx.campaign->roster, id, 0);
    gfx.draw_text("소지", 272, h - 70, camp_text(FontKind::Small, palette::kPale, false));
    draw_right(gfx, worn > 0 ? fmt::format("{}개 (장비 중 {})", held, worn) : fmt::format("{}개", held),
               right, h - 72, camp_text(FontKind::Main, palette::kWhite, true));

    const bool buying = tab == ShopTab::Buy;
    const std::int64_t price = item->price;
    gfx.draw_text(buying ? "값" : "매각가", 272, h - 52, camp_text(FontKind::Small, palette::kPale, false));
    // A price of 0 shows a dash because open_trade refuses such an item on both tabs. The sale
    // price is half, rounded down: 25 gives 12.
    draw_right(gfx, price == 0 ? std::string("—") : gfx::format_grouped(buying ? price : price / 2), right,
               h - 54, camp_text(FontKind::Main, palette::kWhite, true));
    if (!buying) return;
    const std::int64_t gold = cx.campaign->gold;
    // Same limit as the buy dialog in open_trade: 1000 gold at a price of 300 gives 3. Testing the
    // price first avoids a division by zero, and a result of 0 turns the text red.
    const std::int64_t most =
        gold >= 1 && price > 0 ? std::min<std::int64_t>(gold / price, kMostPerTrade) : 0;
    draw_right(gfx, fmt::format("살 수 있는 수량 {}", most), right, h - 38,
               camp_text(FontKind::Small, most == 0 ? palette::kRed : palette::kPale, false));
}

}  // namespace kestrel::game::camp
