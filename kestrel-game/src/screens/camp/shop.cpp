/*
 * Runs the camp's shop screen on top of the shop state, which holds the tab and its rows. Each
 * update offers the input to an open trade first, then to the back button and tabs, and last to
 * the item menu, whose confirmed row opens a trade. The first of these to act ends the update.
 */
#include "kestrel/game/screens/camp/shop.hpp"

#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/app_parts.hpp"

namespace kestrel::game::camp {
namespace {

constexpr platform::Rect kBuyTab{8, 28, 60, 18};
constexpr platform::Rect kSellTab{72, 28, 60, 18};

}  // namespace

void CampShopScreen::enter(ScreenContext& app, bool) {
    // Rows are built on entry because creating the state leaves them out.
    with_camp_context(app, [&](const CampContext& ctx) { rebuild_rows(ctx.data()); });
}

ScreenRequest CampShopScreen::update(ScreenContext& app) {
    const platform::KeySet& keys = app.window().input().keys;
    return with_camp_context(app, [&](const CampContext& ctx) { return update_camp(ctx, keys); });
}

void CampShopScreen::draw(ScreenContext& app) {
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx); });
}

ScreenRequest CampShopScreen::update_camp(const CampContext& ctx, const platform::KeySet& keys) {
    Input& input = ctx.input;
    const ShopContext trade{ctx.pack, ctx.campaign, ctx.gfx, ctx.cues, ctx.toasts};
    // While this returns true, neither the tabs nor the list see the input.
    if (update_trade(trade, input, keys)) return {};
    const CampData data = ctx.data();

    if (!input.input_consumed) {
        if (input.click) {
            if (in_rect(*input.click, back_button_rect(data.screen))) {
                input.input_consumed = true;
                ctx.cues.play_cue("cancel");
                return {ScreenRequest::Pop{}};
            }
            for (const auto& [rect, which] :
                 {std::pair{kBuyTab, ShopTab::Buy}, std::pair{kSellTab, ShopTab::Sell}}) {
                if (!in_rect(*input.click, rect)) continue;
                // The click is used up even on the tab already open, where `set_tab` does nothing.
                input.input_consumed = true;
                set_tab(data, which, ctx.cues);
                return {};
            }
        }
        // Left means buying and right selling, whichever tab is open, so pressing on does not
        // cycle.
        if (input.dir == Direction::Left || input.dir == Direction::Right) {
            set_tab(data, input.dir == Direction::Left ? ShopTab::Buy : ShopTab::Sell, ctx.cues);
            return {};
        }
    }

    const ui::MenuEvent event = menu.update(input, ctx.gfx, ctx.cues);
    using Kind = ui::MenuEvent::Kind;
    if (event.kind == Kind::Cancelled) return {ScreenRequest::Pop{}};
    if (event.kind == Kind::Confirmed) open_trade(trade, event.index);
    return {};
}

}  // namespace kestrel::game::camp
