/*
 * Lets the player choose which officers go into a battle. The builders near the top turn the
 * application's ScreenContext into the narrower contexts that the camp code takes. Entering fills
 * roster_ids and the menu from the same roster, so a menu row doubles as an index into roster_ids.
 * Confirming a row toggles that officer in sortie_ids, and leaving copies sortie_ids into the
 * campaign.
 */
#include "kestrel/game/screens/camp/deploy.hpp"

#include <utility>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/app_parts.hpp"

namespace kestrel::game::camp {

CampData CampContext::data() const {
    return {pack, campaign, gfx.canvas().screen_size()};
}

CampContext camp_context(ScreenContext& app, ui::CuePlayer& cues) {
    // An absent campaign becomes a null pointer here, so code given this context has to test
    // campaign before using it.
    return {app.game.get(), app.campaign ? &*app.campaign : nullptr, app.gfx, cues, app.toasts, app.input};
}

CampDrawContext camp_draw_context(ScreenContext& app, gfx::PictureContext& pictures) {
    return {pictures, app.campaign ? &*app.campaign : nullptr, app.input.pointer, app.time};
}

const pack::BattleDef* find_battle(const load::LoadedPack* pack, std::string_view id) {
    if (pack == nullptr) return nullptr;
    const auto it = pack->battles.find(id);
    return it == pack->battles.end() ? nullptr : &it->second;
}

void CampDeployScreen::enter(ScreenContext& app, bool resumed) {
    with_camp_context(app, [&](const CampContext& ctx) { enter_camp(ctx.data(), resumed); });
}

ScreenRequest CampDeployScreen::update(ScreenContext& app) {
    return with_camp_context(app, [&](const CampContext& ctx) { return update_camp(ctx); });
}

void CampDeployScreen::draw(ScreenContext& app) {
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx); });
}

void CampDeployScreen::enter_camp(const CampData& data, bool resumed) {
    const pack::BattleDef* battle = find_battle(data.pack, battle_id);
    if (battle == nullptr || data.campaign == nullptr) return;
    // Only a fresh entry works the selection out again; on a resume the player's unsaved choices
    // in sortie_ids stay.
    if (!resumed) sortie_ids = refresh_sortie(*data.pack, *battle, *data.campaign);
    roster_ids.clear();
    for (const campaign::OfficerState& officer : data.campaign->roster)
        roster_ids.push_back(officer.id);
    // The menu object is replaced as a whole, so the cursor is read out first and selected again
    // afterwards.
    const std::uint64_t previous = menu.cursor;
    menu = list_menu(deploy_menu_items(*data.pack, *battle, data.campaign->roster),
                     deploy_list_settings(data.screen));
    menu.select(previous);
}

ScreenRequest CampDeployScreen::update_camp(const CampContext& ctx) {
    const pack::BattleDef* battle = find_battle(ctx.pack, battle_id);
    if (battle == nullptr) return {ScreenRequest::Pop{}};
    Input& input = ctx.input;
    // Tested before the menu runs, and marked consumed, so one press cannot both leave and act on
    // a row.
    if (!input.input_consumed && input.left_pressed &&
        in_rect(input.pointer, back_button_rect(ctx.gfx.canvas().screen_size()))) {
        input.input_consumed = true;
        ctx.cues.play_cue("cancel");
        return leave(ctx);
    }
    const ui::MenuEvent event = menu.update(input, ctx.gfx, ctx.cues);
    using Kind = ui::MenuEvent::Kind;
    if (event.kind == Kind::Confirmed && event.index < roster_ids.size()) {
        if (ctx.campaign == nullptr) return {ScreenRequest::Pop{}};
        const std::string& officer = roster_ids[event.index];
        // Yields either the complete new selection or an error. sortie_ids is replaced only on
        // success, so a refused toggle leaves it untouched.
        auto toggled = toggle_sortie(*ctx.pack, *battle, *ctx.campaign, sortie_ids, officer);
        if (toggled) {
            sortie_ids = std::move(*toggled);
        } else {
            ctx.cues.play_cue("error");
            ui::push_toast(ctx.toasts, deploy_status_text(toggled.error(), officer_name(*ctx.pack, officer)));
        }
        return {};
    }
    if (event.kind == Kind::Cancelled) return leave(ctx);
    return {};
}

ScreenRequest CampDeployScreen::leave(const CampContext& ctx) const {
    // The back button and Cancel both end here, so either one keeps the selection.
    if (ctx.campaign != nullptr) ctx.campaign->deployed = sortie_ids;
    return {ScreenRequest::Pop{}};
}

}  // namespace kestrel::game::camp
