/*
 * Runs the camp menu, whose entries open another screen, open a dialog or send a request up to the
 * application. An open dialog gets the frame's input first; otherwise the menu does, and moving on
 * to the next stage goes through a confirmation. The sortie is refreshed on first entry, worked
 * out again when the player sets off and stored in the campaign once approved. Entry codes serve
 * both as enum values and as indices of the text table, so the two orders must agree.
 */
#include "kestrel/game/screens/camp/camp.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/battle/texts.hpp"
#include "kestrel/game/screens/camp/equip.hpp"
#include "kestrel/game/screens/camp/officers.hpp"
#include "kestrel/game/screens/camp/shop.hpp"
#include "kestrel/game/screens/camp/tools.hpp"
#include "kestrel/game/screens/saveload.hpp"
#include "kestrel/game/screens/settings.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "screens/camp/app_parts.hpp"

namespace kestrel::game::camp {
namespace {

struct EntryText {
    std::string_view label;
    std::string_view help;
};

// Indexed by the value of `CampEntry`: a row added or moved here needs the same change in the
// enum.
constexpr EntryText kEntryTexts[] = {
    {"출진", "편성을 확인하고 전투에 나섭니다."},
    {"부대 편성", "이번 전투에 출진할 무장을 고릅니다."},
    {"장비", "무기·병법서·보물을 장비하거나 해제합니다."},
    {"상점", "물건을 사고팝니다."},
    {"도구", "승급·병과 변경 도구를 무장에게 사용합니다."},
    {"무장 정보", "무장의 능력·책략·장비를 봅니다."},
    {"기록", "지금까지의 진행을 기록합니다."},
    {"불러오기", "기록을 불러옵니다."},
    {"순간 저장", "지금 진행을 순간 저장 칸에 기록합니다 (F5)."},
    {"순간 불러오기", "순간 저장을 불러옵니다 (F9)."},
    {"설정", "음량, 글자 속도 등을 바꿉니다."},
    {"타이틀로", "타이틀 화면으로 돌아갑니다."},
};

ScreenRequest no_request() {
    return {};
}

}  // namespace

// Next comes first, then consecutive codes up to Title. Starting at Equip when there is no battle
// leaves Deploy out, which relies on the enum's order.
std::vector<std::uint8_t> camp_entries(bool has_battle) {
    std::vector<std::uint8_t> codes{static_cast<std::uint8_t>(CampEntry::Next)};
    for (auto code = static_cast<std::uint8_t>(has_battle ? CampEntry::Deploy : CampEntry::Equip);
         code <= static_cast<std::uint8_t>(CampEntry::Title); ++code)
        codes.push_back(code);
    return codes;
}

// Without a battle there is nothing to sortie for, so Next reads differently. A code past the
// table gives empty text.
std::string_view camp_entry_label(CampEntry entry, bool has_battle) {
    if (entry == CampEntry::Next && !has_battle) return "다음으로";
    const auto i = static_cast<std::size_t>(entry);
    return i < std::size(kEntryTexts) ? kEntryTexts[i].label : std::string_view();
}

// The shop stays open with nothing for sale, because the player can still sell there, and the help
// says so.
std::string_view camp_entry_help(CampEntry entry, bool has_battle, bool shop_empty) {
    if (entry == CampEntry::Next && !has_battle) return "준비를 마치고 다음으로 진행합니다.";
    if (entry == CampEntry::Shop && shop_empty) return "가진 물건을 팝니다. 이곳에서는 파는 물건이 없습니다.";
    const auto i = static_cast<std::size_t>(entry);
    return i < std::size(kEntryTexts) ? kEntryTexts[i].help : std::string_view();
}

// Rows keep the order of `entries`, which lets `update_camp` use the chosen row as an index into
// the codes.
std::vector<ui::MenuItem> camp_menu_items(std::span<const std::uint8_t> entries, bool has_battle) {
    std::vector<ui::MenuItem> rows;
    rows.reserve(entries.size());
    for (const std::uint8_t code : entries)
        rows.push_back(
            ui::MenuItem::plain(std::string(camp_entry_label(static_cast<CampEntry>(code), has_battle))));
    return rows;
}

// Lays the dialog out once from the screen size at that moment. `officers` is taken over and comes
// back out in `update_modal`.
SortieConfirm SortieConfirm::create(gfx::Gfx& gfx, const pack::BattleDef& battle,
                                    std::vector<std::string> officers) {
    SortieConfirm d;
    d.officers = std::move(officers);
    d.lines =
        gfx::wrap_text(gfx, fmt::format("승리 조건: {}", battle.objective), gfx::FontKind::Main, 1, 276);
    // Caps the objective at two lines, which bounds the height it adds.
    if (d.lines.size() > 2) d.lines.resize(2);
    const Size frame = gfx.canvas().screen_size();
    // 40 for each row of officers, 16 for each line of text and 91 for the rest: 14 officers make
    // 3 rows, so with 2 lines it is 120 + 32 + 91 = 243.
    const float height =
        static_cast<float>(d.grid_rows()) * 40 + static_cast<float>(d.lines.size()) * 16 + 91;
    d.height = std::round(height);
    // Centres a frame 300 wide on whole pixels: on a screen 480 wide, x is 90. The buttons are
    // placed by `width`, so the two must agree.
    d.x = std::round((frame.w - 300) / 2);
    d.y = std::round((frame.h - height) / 2);
    return d;
}

// Six to a row, rounded up: 6 officers take 1 row and 7 take 2. An empty list still takes one.
std::uint64_t SortieConfirm::grid_rows() const {
    return std::max<std::uint64_t>((officers.size() + 5) / 6, 1);
}

// The camp's own title wins, then the battle's name, then a fixed text, so `battle` may be null.
std::string camp_heading(std::string_view title, const pack::BattleDef* battle) {
    if (!title.empty()) return std::string(title);
    if (battle != nullptr) return fmt::format("{} 준비", battle->name);
    return "출진 준비";
}

// The first lord in roster order supplies the opening condition, his retreat. With no lord, or one
// the battle forbids, it is the loss of the whole army instead. The battle's own conditions and
// its turn limit follow.
std::string camp_defeat_text(const load::LoadedPack& pack, const pack::BattleDef& battle,
                             const campaign::CampaignState& campaign) {
    const auto lord = std::ranges::find_if(campaign.roster, [&](const campaign::OfficerState& o) {
        const auto def = pack.officers.find(o.id);
        return def != pack.officers.end() && def->second.lord;
    });
    std::string text;
    if (lord == campaign.roster.end() ||
        std::ranges::find(battle.deploy.forbidden, lord->id) != battle.deploy.forbidden.end())
        text = "아군 전멸";
    else
        text = fmt::format("{} 퇴각", officer_name(pack, lord->id));
    for (const variant::Condition& condition : battle.defeat)
        text += " · " + battle_screen::condition_text(condition, pack);
    text += fmt::format(" · {}턴 경과", battle.turn_limit);
    return text;
}

// The menu gets only its sizes here; its rows are made in `enter_camp`, so the screen has to be
// entered before it is used.
CampScreen::CampScreen(std::string camp_title, std::vector<std::string> camp_shop,
                       std::optional<std::string> camp_battle)
    : title(std::move(camp_title)),
      shop(std::move(camp_shop)),
      entries(camp_entries(camp_battle.has_value())),
      battle(std::move(camp_battle)),
      modal{CampModal::None{}} {
    menu.row_height = 16;
    menu.width = 120;
}

ScreenPtr camp_screen(ScreenContext&, std::string title, std::vector<std::string> shop,
                      std::optional<std::string> battle) {
    return std::make_unique<CampScreen>(std::move(title), std::move(shop), std::move(battle));
}

void CampScreen::enter(ScreenContext& app, bool resumed) {
    // Coming back from a screen opened here doesn't start the music again.
    if (!resumed) app.audio.play_music("camp");
    with_camp_context(app, [&](const CampContext& ctx) { enter_camp(ctx, resumed); });
}

ScreenRequest CampScreen::update(ScreenContext& app) {
    return with_camp_context(app, [&](const CampContext& ctx) { return update_camp(ctx); });
}

void CampScreen::draw(ScreenContext& app) {
    with_camp_drawing(app, [&](const CampDrawContext& cx) { draw_camp(cx); });
}

void CampScreen::enter_camp(const CampContext& ctx, bool resumed) {
    // Only a first entry refreshes the sortie, so a choice made on a screen opened from here
    // survives the return.
    if (!resumed && ctx.campaign != nullptr && battle) {
        if (const pack::BattleDef* def = find_battle(ctx.pack, *battle))
            ctx.campaign->deployed = refresh_sortie(*ctx.pack, *def, *ctx.campaign);
    }
    // The menu is replaced below, so the cursor is saved first and selected again afterwards,
    // which puts a returning player back on the same row.
    const std::uint64_t cursor = menu.cursor;
    // Framed, wrapping, focused, in the body font, rows of 16: as a new menu is; only cancel is off.
    menu = ui::Menu::create(camp_menu_items(entries, battle.has_value()), entries.size());
    menu.x = 10;
    menu.y = 30;
    menu.width = 112;
    menu.cancellable = false;
    menu.select(cursor);
    menu.scroll = 0;
}

ScreenRequest CampScreen::update_camp(const CampContext& ctx) {
    // An open dialog takes the whole frame, so the menu behind it never sees the same press.
    if (!std::holds_alternative<CampModal::None>(modal.value)) return update_modal(ctx);
    const ui::MenuEvent event = menu.update(ctx.input, ctx.gfx, ctx.cues);
    // The test for a null pack is what lets `confirm_entry` follow that pointer unchecked.
    if (event.kind != ui::MenuEvent::Kind::Confirmed || ctx.pack == nullptr || event.index >= entries.size())
        return no_request();
    return confirm_entry(ctx, static_cast<CampEntry>(entries[event.index]));
}

// Dialogs opened here are answered in `update_modal` from the next update on. The campaign may be
// null, so the cases that read it check it first.
ScreenRequest CampScreen::confirm_entry(const CampContext& ctx, CampEntry entry) {
    const load::LoadedPack& pack = *ctx.pack;
    switch (entry) {
        case CampEntry::Next: {
            if (ctx.campaign == nullptr) return no_request();
            if (!battle) {
                modal.value =
                    CampModal::Confirm{ui::ConfirmDialog::create(ctx.gfx, kNextQuestion), CampEntry::Next};
                return no_request();
            }
            const pack::BattleDef* def = find_battle(&pack, *battle);
            std::vector<std::string> sortie;
            // If the battle isn't found the list stays empty and the next test returns, so `*def`
            // is valid further down.
            if (def != nullptr)
                sortie = battle::army_roster(pack, *def, *ctx.campaign, ctx.campaign->deployed);
            if (sortie.empty()) {
                ctx.cues.play_cue("error");
                ui::push_toast_str(ctx.toasts, kNoSortie);
                return no_request();
            }
            modal.value = CampModal::Sortie{SortieConfirm::create(ctx.gfx, *def, std::move(sortie))};
            return no_request();
        }
        case CampEntry::Deploy:
            if (!battle) return no_request();
            return push_request(std::make_unique<CampDeployScreen>(*battle));
        case CampEntry::Save:
            if (ctx.campaign == nullptr) return no_request();
            // The save is captured when the screen opens and handed over ready-made.
            return push_saveload_screen(SaveLoadScreen::new_save(capture_save(pack, *ctx.campaign, nullptr)));
        case CampEntry::Load:
            return push_saveload_screen(SaveLoadScreen::new_load(pack.manifest.id));
        case CampEntry::QuickSave:
            return {ScreenRequest::QuickSave{}};
        case CampEntry::QuickLoad:
            return {ScreenRequest::QuickLoad{}};
        case CampEntry::SettingsEntry:
            return push_settings_screen();
        case CampEntry::Title:
            modal.value =
                CampModal::Confirm{ui::ConfirmDialog::create(ctx.gfx, kTitleQuestion), CampEntry::Title};
            return no_request();
        case CampEntry::Equip:
            return push_request(std::make_unique<CampEquipScreen>());
        case CampEntry::Shop:
            return push_request(std::make_unique<CampShopScreen>(shop));
        case CampEntry::Tools:
            return push_request(std::make_unique<CampToolsScreen>());
        case CampEntry::Officers:
            return push_request(std::make_unique<CampOfficersScreen>());
    }
    return no_request();
}

// Needs an open dialog: what isn't a Confirm is taken as a Sortie, and `std::get` throws if it is
// neither.
ScreenRequest CampScreen::update_modal(const CampContext& ctx) {
    if (auto* confirm = std::get_if<CampModal::Confirm>(&modal.value)) {
        const ui::Answer answer = confirm->dialog.update(ctx.input, ctx.cues);
        if (answer == ui::Answer::Nothing) return no_request();
        // Copied before the modal is replaced, as `confirm` points into it and dangles afterwards.
        const CampEntry entry = confirm->entry;
        modal.value = CampModal::None{};
        if (answer == ui::Answer::No) return no_request();
        if (entry == CampEntry::Title) return flow_request({FlowEvent::ToTitle{}});
        // Confirm dialogs are made only for Title and Next, so a yes that isn't for Title moves on
        // to the next stage.
        return flow_request({FlowEvent::NextStage{}});
    }
    auto& sortie = std::get<CampModal::Sortie>(modal.value).dialog;
    const ui::Answer answer = sortie.buttons.update(ctx.input, ctx.cues, sortie.x + sortie.width / 2,
                                                    sortie.y + sortie.height - 28, true);
    if (answer == ui::Answer::Nothing) return no_request();
    // Moved out before the reset below destroys the dialog. If the second button was chosen, the
    // list is dropped and the campaign keeps its old sortie.
    std::vector<std::string> officers = std::move(sortie.officers);
    modal.value = CampModal::None{};
    if (answer == ui::Answer::Second) return no_request();
    // Stored before the request goes out, so the next stage starts with the officers the dialog
    // showed.
    if (ctx.campaign != nullptr) ctx.campaign->deployed = std::move(officers);
    return flow_request({FlowEvent::NextStage{}});
}

}  // namespace kestrel::game::camp
