/*
 * Runs the equipment screen as three nested levels: officers, the slots of one officer, and the
 * items for one slot. mode names the level that receives input, and set_mode is the way between
 * levels. Confirming goes a level deeper, while cancelling or the back button goes one level up
 * and finally pops the screen. The campaign itself carries out or refuses each change, and the
 * player is told by a cue and a toast.
 */
#include "kestrel/game/screens/camp/equip.hpp"

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/app_parts.hpp"

namespace kestrel::game::camp {

void CampEquipScreen::enter(ScreenContext& app, bool) {
    with_camp_context(app, [&](const CampContext& ctx) { rebuild_officer_rows(ctx.data()); });
}

ScreenRequest CampEquipScreen::update(ScreenContext& app) {
    return with_camp_context(app, [&](const CampContext& ctx) { return update_camp(ctx); });
}

void CampEquipScreen::draw(ScreenContext& app) {
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx); });
}

ScreenRequest CampEquipScreen::update_camp(const CampContext& ctx) {
    const CampData data = ctx.data();
    Input& input = ctx.input;
    // Handled ahead of the menus and marked consumed, so the click that goes up a level cannot
    // also choose a row in the level it uncovers.
    if (!input.input_consumed && input.click && in_rect(*input.click, back_button_rect(data.screen))) {
        input.input_consumed = true;
        ctx.cues.play_cue("cancel");
        switch (mode) {
            case EquipMode::OfficerList:
                return {ScreenRequest::Pop{}};
            case EquipMode::SlotList:
                set_mode(data, EquipMode::OfficerList);
                break;
            case EquipMode::ItemChoice:
                set_mode(data, EquipMode::SlotList);
                break;
        }
        return {};
    }

    using Kind = ui::MenuEvent::Kind;
    switch (mode) {
        case EquipMode::OfficerList: {
            const ui::MenuEvent event = officer_menu.update(input, ctx.gfx, ctx.cues);
            // The slot rows describe the officer under the cursor, so they are stale as soon as
            // that cursor moves.
            if (event.kind == Kind::Moved) rebuild_slot_rows(data);
            if (event.kind == Kind::Confirmed) set_mode(data, EquipMode::SlotList);
            if (event.kind == Kind::Cancelled) return {ScreenRequest::Pop{}};
            break;
        }
        case EquipMode::SlotList: {
            const ui::MenuEvent event = slot_menu.update(input, ctx.gfx, ctx.cues);
            if (event.kind == Kind::Cancelled) set_mode(data, EquipMode::OfficerList);
            // Slots are numbered 0 to 2; the check also keeps the narrowing cast exact.
            if (event.kind == Kind::Confirmed && event.index < 3)
                confirm_slot(ctx, static_cast<std::uint8_t>(event.index));
            break;
        }
        case EquipMode::ItemChoice: {
            // Without a pick there is no menu to run, so the screen falls back to the slots
            // instead of dereferencing an empty optional.
            if (!pick) {
                set_mode(data, EquipMode::SlotList);
                break;
            }
            const ui::MenuEvent event = pick->menu.update(input, ctx.gfx, ctx.cues);
            if (event.kind == Kind::Cancelled) set_mode(data, EquipMode::SlotList);
            if (event.kind == Kind::Confirmed) confirm_pick(ctx, event.index);
            break;
        }
    }
    return {};
}

void CampEquipScreen::confirm_slot(const CampContext& ctx, std::uint8_t slot) {
    const CampData data = ctx.data();
    const campaign::OfficerState* officer = current_officer(data);
    if (officer == nullptr || ctx.pack == nullptr) return;
    std::vector<EquipCandidate> candidates = equip_candidates(*ctx.pack, *ctx.campaign, officer->id, slot);
    // An empty choice is never opened: the player hears the error cue, reads why, and stays on the
    // slots.
    if (candidates.empty()) {
        ctx.cues.play_cue("error");
        ui::push_toast(ctx.toasts,
                       fmt::format("장비할 수 있는 {} 없습니다.",
                                   ui::with_particle(kind_word(slot), ui::ParticleKind::Subject)));
        return;
    }
    open_pick(data, std::move(candidates), slot);
}

void CampEquipScreen::confirm_pick(const CampContext& ctx, std::uint64_t row) {
    const CampData data = ctx.data();
    const campaign::OfficerState* officer = current_officer(data);
    // pick is dereferenced here untested, so callers must have made sure that it is set, as
    // update_camp does.
    if (officer == nullptr || ctx.pack == nullptr || row >= pick->candidates.size()) {
        set_mode(data, EquipMode::SlotList);
        return;
    }
    // The id, name, slot and item are copies, so the call and the messages do not depend on the
    // officer or the pick staying as they were.
    const std::string id = officer->id;
    const std::string name = officer_name(*ctx.pack, id);
    const std::uint8_t slot = pick->slot;
    const std::optional<std::string> item = pick->candidates[row].item;
    // A candidate without an item means taking off what is worn. The slot number then serves
    // directly as the ItemKind, so the two numberings must stay the same.
    std::expected<void, campaign::CampError> done =
        item ? ctx.campaign->equip_item(*ctx.pack, id, *item)
             : ctx.campaign->unequip(id, static_cast<pack::ItemKind>(slot));
    if (!done) {
        ctx.cues.play_cue("error");
        ui::push_toast(ctx.toasts, equip_error_text(*ctx.pack, done.error()));
    } else if (item) {
        const pack::ItemDef* def = ctx.pack->find_item(*item);
        ctx.cues.play_cue("confirm");
        ui::push_toast(
            ctx.toasts,
            fmt::format("{} {} 장비했습니다.", ui::with_particle(name, ui::ParticleKind::Subject),
                        ui::with_particle(def != nullptr ? def->name : *item, ui::ParticleKind::Object)));
    } else {
        ctx.cues.play_cue("confirm");
        ui::push_toast(ctx.toasts, fmt::format("{}의 {} 해제했습니다.", name,
                                               ui::with_particle(kind_word(slot), ui::ParticleKind::Object)));
    }
    // Reached after success and refusal alike, so either way the player is back at the slots.
    set_mode(data, EquipMode::SlotList);
}

}  // namespace kestrel::game::camp
