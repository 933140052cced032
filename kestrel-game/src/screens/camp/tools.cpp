/*
 * Runs the camp screen where the player picks a tool, then an officer to use it on. Input goes to
 * the open overlay first and reaches the two lists only when there is none. Confirming an officer
 * opens a Confirm overlay, a Yes there calls use_tool, and success replaces it with a Notice whose
 * closing leads back to the tool list. officer_focus tells which list has the input, and each
 * change of it is followed by a rebuild of the rows.
 */
#include "kestrel/game/screens/camp/tools.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/screens/camp/panels.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/app_parts.hpp"

namespace kestrel::game::camp {
namespace {

// An id the pack doesn't know is shown as it stands, so messages still name something.
std::string item_name(const load::LoadedPack& pack, const std::string& id) {
    const pack::ItemDef* item = pack.find_item(id);
    return item != nullptr ? item->name : id;
}

}  // namespace

// Looks for each old item in all three new slots, so one that merely moved to another slot is not
// reported. With a sword and mail before and only the mail after, the result is the sword. Empty
// old slots are skipped, and names come out in the order weapon, armor, accessory.
std::vector<std::string> removed_equipment_names(const pack::Equipment& before, const pack::Equipment& after,
                                                 const load::LoadedPack& pack) {
    const std::optional<std::string>* kept[] = {&after.weapon, &after.armor, &after.accessory};
    std::vector<std::string> names;
    for (const std::optional<std::string>* slot : {&before.weapon, &before.armor, &before.accessory}) {
        if (!*slot) continue;
        if (std::ranges::any_of(kept, [&](const std::optional<std::string>* k) { return *k == **slot; }))
            continue;
        names.push_back(item_name(pack, **slot));
    }
    return names;
}

void CampToolsScreen::enter(ScreenContext& app, bool) {
    with_camp_context(app, [&](const CampContext& ctx) { rebuild_rows(ctx.data()); });
}

ScreenRequest CampToolsScreen::update(ScreenContext& app) {
    return with_camp_context(app, [&](const CampContext& ctx) { return update_camp(ctx); });
}

void CampToolsScreen::draw(ScreenContext& app) {
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx); });
}

ScreenRequest CampToolsScreen::update_camp(const CampContext& ctx) {
    Input& input = ctx.input;
    if (auto* confirm = std::get_if<ToolsOverlay::Confirm>(&overlay.value)) {
        const ui::Answer answer = confirm->dialog.update(input, ctx.cues);
        if (answer == ui::Answer::Nothing) return {};
        // Both strings are moved out before the overlay is reset, since the reset destroys the
        // Confirm that holds them. The reset in turn has to precede use_tool, which may put a
        // Notice into the overlay that a later reset would wipe out.
        const std::string officer = std::move(confirm->officer);
        const std::string tool = std::move(confirm->tool);
        overlay.value = ToolsOverlay::Idle{};
        if (answer == ui::Answer::Yes) use_tool(ctx, officer, tool);
        return {};
    }
    if (std::holds_alternative<ToolsOverlay::Notice>(overlay.value)) {
        // Any of these inputs closes the notice. Focus was still on the officers from before the
        // dialog, so it is handed back to the tools here.
        if (!input.input_consumed && (input.confirm || input.click || input.cancel || input.right_pressed)) {
            input.input_consumed = true;
            ctx.cues.play_cue("confirm");
            officer_focus = false;
            rebuild_rows(ctx.data());
            overlay.value = ToolsOverlay::Idle{};
        }
        return {};
    }
    return update_lists(ctx);
}

ScreenRequest CampToolsScreen::update_lists(const CampContext& ctx) {
    const CampData data = ctx.data();
    Input& input = ctx.input;
    // Tested before the menus and consumed, so a click on the button can't also act on a row. With
    // the officers in focus it goes back one step to the tools; otherwise it leaves the screen.
    if (!input.input_consumed && input.click && in_rect(*input.click, back_button_rect(data.screen))) {
        input.input_consumed = true;
        ctx.cues.play_cue("cancel");
        if (!officer_focus) return {ScreenRequest::Pop{}};
        officer_focus = false;
        rebuild_rows(data);
        return {};
    }

    using Kind = ui::MenuEvent::Kind;
    if (officer_focus) {
        const ui::MenuEvent event = officer_menu.update(input, ctx.gfx, ctx.cues);
        // The menu index is used directly as a roster index, so officer rows must keep the
        // roster's order and include every officer, disabled or not.
        if (event.kind == Kind::Confirmed) confirm_officer(ctx, event.index);
        if (event.kind == Kind::Cancelled) {
            officer_focus = false;
            rebuild_rows(data);
        }
        return {};
    }
    // tool_menu gets no update while there are no tools, so leaving by cancel or right press has
    // to be handled here.
    if (tool_items.empty()) {
        if (!input.input_consumed && (input.cancel || input.right_pressed)) {
            ctx.cues.play_cue("cancel");
            return {ScreenRequest::Pop{}};
        }
        return {};
    }
    const ui::MenuEvent event = tool_menu.update(input, ctx.gfx, ctx.cues);
    // Which officers can be chosen depends on the tool under the cursor. The test for an enabled
    // row below reads these rows, so they must follow every move.
    if (event.kind == Kind::Moved) rebuild_officer_rows(data);
    if (event.kind == Kind::Cancelled) return {ScreenRequest::Pop{}};
    if (event.kind == Kind::Confirmed) {
        // Focus moves over only if at least one officer can be picked; otherwise the player stays
        // on the tools and gets a toast.
        if (std::ranges::any_of(officer_menu.items, [](const MenuRow& row) { return row.enabled; })) {
            officer_focus = true;
            rebuild_rows(data);
        } else {
            ctx.cues.play_cue("error");
            ui::push_toast_str(ctx.toasts, "지금 이 도구를 쓸 수 있는 무장이 없습니다.");
        }
    }
    return {};
}

void CampToolsScreen::confirm_officer(const CampContext& ctx, std::uint64_t row) {
    if (ctx.pack == nullptr || ctx.campaign == nullptr) return;
    if (row >= ctx.campaign->roster.size() || tool_menu.cursor >= tool_items.size()) return;
    const campaign::OfficerState& officer = ctx.campaign->roster[row];
    const std::string& tool = tool_items[tool_menu.cursor];
    // Holds either the class the officer would get or the text of the refusal, which goes straight
    // into the toast.
    auto preview = preview_tool_use(*ctx.pack, *ctx.campaign, officer.id, tool);
    if (!preview) {
        ctx.cues.play_cue("error");
        ui::push_toast(ctx.toasts, std::move(preview.error()));
        return;
    }
    const std::string question =
        fmt::format("{}에게 {} 사용할까요?\n{} → {}", officer_name(*ctx.pack, officer.id),
                    ui::with_particle(item_name(*ctx.pack, tool), ui::ParticleKind::Object),
                    class_name(*ctx.pack, officer.class_), class_name(*ctx.pack, *preview));
    overlay.value = ToolsOverlay::Confirm{
        officer.id, tool, ui::ConfirmDialog::create(ctx.gfx, question).with_labels("사용", "취소")};
}

void CampToolsScreen::use_tool(const CampContext& ctx, const std::string& id, const std::string& tool) {
    if (ctx.pack == nullptr || ctx.campaign == nullptr) return;
    const campaign::OfficerState* found = ctx.campaign->officer(id);
    if (found == nullptr) return;
    // A copy, because using the tool changes the officer in the campaign and the old class and
    // equipment are needed for the comparison below.
    const campaign::OfficerState before = *found;
    auto used = ctx.campaign->use_camp_item(*ctx.pack, id, tool);
    if (!used) {
        ctx.cues.play_cue("error");
        ui::push_toast(ctx.toasts, tool_error_text(*ctx.pack, *ctx.campaign, id, tool, used.error()));
    } else {
        const campaign::OfficerState* now = ctx.campaign->officer(id);
        // The officer is looked up afresh after the change. If the lookup fails, the old state
        // stands in, so the notice shows the same class on both sides and no removed equipment.
        const campaign::OfficerState after = now != nullptr ? *now : before;
        const std::string new_class = class_name(*ctx.pack, after.class_);
        std::vector<std::string> lines{
            fmt::format("{} → {}", class_name(*ctx.pack, before.class_), new_class)};
        const std::vector<std::string> removed =
            removed_equipment_names(before.equip, after.equip, *ctx.pack);
        if (!removed.empty()) {
            std::string joined;
            // Names are joined first, as in "A, B", so that the particle is attached once, to the
            // end of the whole list.
            for (const std::string& name : removed)
                joined += (joined.empty() ? "" : ", ") + name;
            lines.push_back(fmt::format("새 병과로 쓸 수 없는 {} 보관함으로 돌아갔습니다.",
                                        ui::with_particle(joined, ui::ParticleKind::Topic)));
        }
        ctx.cues.play_cue("levelup");
        overlay.value = ToolsOverlay::Notice{
            fmt::format("{} {} 되었습니다!",
                        ui::with_particle(officer_name(*ctx.pack, id), ui::ParticleKind::Subject),
                        ui::with_particle(new_class, ui::ParticleKind::Subject)),
            std::move(lines)};
    }
    // Runs after success and refusal alike, so the rows match the campaign behind the notice or
    // toast.
    rebuild_rows(ctx.data());
}

}  // namespace kestrel::game::camp
