/*
 * Turns the loaded pack and the campaign state into the lists of the camp screens: which ids are
 * shown, what each row says, whether it can be chosen and where the list lies. The shop, equipment
 * and tools states keep menus built from these rows and replace them whole on a rebuild, taking
 * over the old cursor. Rows carry no ids, so a cursor is read as an index into the roster or into
 * the id list the rows came from, and the two must be built together. Where one list depends on
 * another's cursor, its rebuild follows that one's. The sortie functions decide who may march and
 * pass the choice through `battle::army_roster`.
 */
#include "kestrel/game/screens/camp/rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include "kestrel/battle/setup.hpp"
#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/camp/checks.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/load/loaded_pack.hpp"

namespace kestrel::game::camp {
namespace {

using campaign::CampaignState;
using campaign::OfficerState;

// How many rows of `row_height` fit in `span`: a negative or tiny span still shows one.
std::uint64_t rows_fitting(float span, float row_height) {
    const float q = span / row_height;
    // Written as a negation so that a NaN, as from 0 / 0, also ends up at one row.
    if (!(q >= 1)) return 1;
    constexpr float kMost = static_cast<float>(std::numeric_limits<std::uint32_t>::max());
    // Caps huge and infinite quotients, such as from a row height of zero, before the cast, which
    // is undefined for a value out of range.
    if (!(q < kMost)) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint64_t>(std::floor(q));
}

// Fills the fields of `ListSettings` in their order. The fixed `true` is `cancellable`, so each
// list made through here can be cancelled.
ListSettings settings(float x, float y, float row_height, float prefix_width, float width,
                      std::uint64_t visible_rows, bool wrap = false) {
    return {x, y, row_height, prefix_width, width, visible_rows, true, wrap};
}

// Decided by what the item does and not by its kind: one effect that promotes or changes class is
// enough.
bool is_tool(const pack::ItemDef& item) {
    return std::ranges::any_of(item.effects, [](const variant::Effect& e) {
        return std::holds_alternative<variant::Effect::Promote>(e.value) ||
               std::holds_alternative<variant::Effect::ChangeClass>(e.value);
    });
}

// The owned items of the pack that pass the filter, in the inventory's id order.
template <class Filter>
std::vector<std::string> owned_items(const load::LoadedPack& pack, const CampaignState& campaign,
                                     Filter keep) {
    std::vector<std::string> ids;
    for (const auto& [id, count] : campaign.inventory) {
        // An entry can remain in the inventory with a count of zero, and an id may be unknown to
        // the pack. Neither gives a row.
        if (count == 0) continue;
        const pack::ItemDef* item = pack.find_item(id);
        if (item != nullptr && keep(*item)) ids.push_back(id);
    }
    return ids;
}

}  // namespace

// The 88 taken off is the list's top at 64 plus 24 kept free below, which clears the 20 high help
// line. On a screen 360 high that leaves 272, and 272 / 18 gives 15 rows.
ListSettings shop_list_settings(Size screen) {
    return settings(10, 64, 18, 18, 246, rows_fitting(screen.h - 88, 18));
}

ListSettings equip_officer_list_settings(Size screen) {
    return settings(10, 46, 24, 28, 146, rows_fitting(screen.h - 70, 24));
}

// The height comes from the number of rows and not from the screen, so the slots are all in view
// without scrolling. This list wraps, and its wide prefix holds the kind word.
ListSettings equip_slot_list_settings(Size screen, std::size_t rows) {
    return settings(168, 156, 18, 64, screen.w - 180, std::max<std::uint64_t>(rows, 1), true);
}

ListSettings equip_pick_list_settings(Size screen) {
    return settings(170, 150, 18, 18, screen.w - 184, rows_fitting(screen.h - 176, 18));
}

ListSettings tool_list_settings(Size screen) {
    return settings(10, 46, 18, 18, 192, rows_fitting(screen.h - 70, 18));
}

ListSettings tools_officer_list_settings(Size screen) {
    return settings(212, 46, 24, 28, screen.w - 222, rows_fitting(screen.h - 70, 24));
}

ListSettings deploy_list_settings(Size screen) {
    return settings(10, 46, 24, 42, 258, rows_fitting(screen.h - 70, 24));
}

// An id the pack does not know is shown as it stands, so the result can always be drawn.
std::string officer_name(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.officers.find(id);
    return it == pack.officers.end() ? std::string(id) : it->second.name;
}

// The id itself serves as the portrait's name when the officer is unknown, has no portrait set or
// has an empty one.
std::string officer_portrait(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.officers.find(id);
    if (it == pack.officers.end() || !it->second.portrait || it->second.portrait->empty())
        return std::string(id);
    return *it->second.portrait;
}

std::string class_name(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.classes.find(id);
    return it == pack.classes.end() ? std::string(id) : it->second.name;
}

// Codes 0 to 3 have a word and others give an empty view. The first three double as equipment slot
// numbers, so the order here must agree with `slot_item` and `kind_icon`.
std::string_view kind_word(std::uint8_t code) {
    constexpr std::string_view kWords[] = {"무기", "병법서", "보물", "도구"};
    return code < 4 ? kWords[code] : std::string_view();
}

std::string_view kind_icon(std::uint8_t code) {
    constexpr std::string_view kIcons[] = {"weapon", "armor", "accessory", "consumable"};
    return code < 4 ? kIcons[code] : std::string_view();
}

std::string item_icon(const pack::ItemDef& item) {
    if (!item.icon.empty()) return item.icon;
    // The numeric value of the item's kind is used as the code, so reordering that enum would
    // change the icons.
    return std::string(kind_icon(static_cast<std::uint8_t>(item.kind)));
}

// Slot 0 is the weapon and 1 the armor; any other number gives the accessory. The reference points
// into `officer` and must not outlive it.
const std::optional<std::string>& slot_item(const OfficerState& officer, std::uint8_t slot) {
    switch (slot) {
        case 0:
            return officer.equip.weapon;
        case 1:
            return officer.equip.armor;
        default:
            return officer.equip.accessory;
    }
}

// An empty slot, or one holding an item the pack lacks, shows the general icon of the slot.
std::string held_icon(const load::LoadedPack& pack, const std::optional<std::string>& item,
                      std::uint8_t slot) {
    const pack::ItemDef* def = item ? pack.find_item(*item) : nullptr;
    return def != nullptr ? item_icon(*def) : std::string(kind_icon(slot));
}

// Counts slots and not officers, on top of `start`: with a start of 1 and two wearers the result
// is 3. An empty slot equals no item id.
std::uint64_t equipped_count(std::span<const OfficerState> roster, std::string_view item,
                             std::uint64_t start) {
    std::uint64_t count = start;
    for (const OfficerState& officer : roster)
        for (const std::optional<std::string>* slot :
             {&officer.equip.weapon, &officer.equip.armor, &officer.equip.accessory})
            if (*slot == item) ++count;
    return count;
}

std::string class_sprite(const load::LoadedPack& pack, std::string_view id) {
    const auto it = pack.classes.find(id);
    return it == pack.classes.end() ? std::string(id) : it->second.sprite;
}

// The menu is made first and then given its place and look, so a rebuilt list takes the current
// settings and not those of the menu it replaces.
ui::Menu list_menu(std::vector<MenuRow> rows, const ListSettings& settings) {
    ui::Menu menu = ui::Menu::create(std::move(rows), settings.visible_rows);
    menu.x = settings.x;
    menu.y = settings.y;
    menu.row_height = settings.row_height;
    menu.prefix_width = settings.prefix_width;
    menu.width = settings.width;
    menu.cancellable = settings.cancellable;
    menu.wrap = settings.wrap;
    menu.framed = false;
    menu.font = gfx::FontKind::Main;
    return menu;
}

namespace {

// A rebuilt list whose cursor goes back to where the replaced one stood.
ui::Menu keeping_cursor(std::vector<MenuRow> rows, const ListSettings& settings, std::uint64_t previous) {
    ui::Menu menu = list_menu(std::move(rows), settings);
    menu.select(previous);
    return menu;
}

}  // namespace

// Keeps the shop's order and drops ids unknown to the pack. `shop_rows` skips the same ids, so
// after this filter row n belongs to id n.
std::vector<std::string> shop_buy_items(const load::LoadedPack& pack,
                                        std::span<const std::string> shop_items) {
    std::vector<std::string> ids;
    for (const std::string& id : shop_items)
        if (pack.find_item(id) != nullptr) ids.push_back(id);
    return ids;
}

std::vector<std::string> shop_sell_items(const load::LoadedPack& pack, const CampaignState& campaign) {
    return owned_items(pack, campaign, [](const pack::ItemDef&) { return true; });
}

std::vector<std::string> tool_items(const load::LoadedPack& pack, const CampaignState& campaign) {
    return owned_items(pack, campaign, is_tool);
}

std::vector<MenuRow> shop_rows(const load::LoadedPack& pack, const CampaignState& campaign,
                               std::span<const std::string> items, ShopTab tab) {
    std::vector<MenuRow> rows;
    for (const std::string& id : items) {
        const pack::ItemDef* item = pack.find_item(id);
        if (item == nullptr) continue;
        MenuRow row;
        // An item without a positive price can be neither bought nor sold. Its row stays in the
        // list but is disabled, and on the selling side says so in place of a price.
        const bool priced = item->price > 0;
        if (tab == ShopTab::Buy) {
            row.label = item->name;
            row.value = gfx::format_grouped(item->price);
        } else {
            row.label = fmt::format("{} ×{}", item->name, campaign.item_count(id));
            // Selling brings half the price: an item priced 500 shows 250.
            row.value = priced ? gfx::format_grouped(item->price / 2) : std::string("매각 불가");
        }
        row.enabled = priced;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> tool_rows(const load::LoadedPack& pack, const CampaignState& campaign,
                               std::span<const std::string> items) {
    std::vector<MenuRow> rows;
    for (const std::string& id : items) {
        const pack::ItemDef* item = pack.find_item(id);
        if (item == nullptr) continue;
        rows.push_back({item->name, std::nullopt, fmt::format("×{}", campaign.item_count(id)), true, false});
    }
    return rows;
}

// One row per officer in roster order, with none skipped. The tools and deploy lists start from
// these rows and set `enabled` by index, and the equipment screen reads its cursor as a roster
// index.
std::vector<MenuRow> equip_officer_menu_items(std::span<const OfficerState> roster,
                                              const load::LoadedPack& pack) {
    std::vector<MenuRow> rows;
    rows.reserve(roster.size());
    for (const OfficerState& officer : roster)
        rows.push_back(
            {officer_name(pack, officer.id), std::nullopt, fmt::format("Lv{}", officer.level), true, false});
    return rows;
}

std::vector<MenuRow> tools_officer_menu_items(std::span<const OfficerState> roster,
                                              std::optional<std::string_view> tool,
                                              const load::LoadedPack& pack, const CampaignState& campaign) {
    std::vector<MenuRow> rows = equip_officer_menu_items(roster, pack);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].enabled = tool && preview_tool_use(pack, campaign, roster[i].id, *tool).has_value();
    return rows;
}

// Gives three rows in slot order even for an unknown officer. A slot that is empty, or holds an
// item the pack does not know, shows a dash and no summary.
std::vector<MenuRow> equip_slot_menu_items(const CampaignState& campaign, std::string_view officer,
                                           const load::LoadedPack& pack) {
    const OfficerState* state = campaign.officer(officer);
    std::vector<MenuRow> rows;
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::optional<std::string>* held = state != nullptr ? &slot_item(*state, i) : nullptr;
        const pack::ItemDef* item = held != nullptr && *held ? pack.find_item(**held) : nullptr;
        MenuRow row;
        row.prefix = std::string(kind_word(i));
        row.label = item != nullptr ? item->name : std::string("—");
        row.value = item != nullptr ? item_effect_summary(pack, *item) : std::string();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> equip_candidate_menu_items(std::span<const EquipCandidate> candidates,
                                                const load::LoadedPack& pack, const CampaignState& campaign) {
    std::vector<MenuRow> rows;
    rows.reserve(candidates.size());
    for (const EquipCandidate& candidate : candidates) {
        MenuRow row;
        // A candidate without an item is the row for taking the equipment off. It stays enabled
        // and has no value.
        if (!candidate.item) {
            row.label = "장비 해제";
            rows.push_back(std::move(row));
            continue;
        }
        const std::string& id = *candidate.item;
        const pack::ItemDef* item = pack.find_item(id);
        const std::string& name = item != nullptr ? item->name : id;
        const std::uint32_t held = campaign.item_count(id);
        // The count is added only from two upwards, so a single copy shows the bare name.
        row.label = held >= 2 ? fmt::format("{} ×{}", name, held) : name;
        // A set `result` means the item cannot be equipped: the row stays visible, but disabled
        // and with that note in place of its effects.
        if (candidate.result) {
            row.value = std::string("장비 불가");
            row.enabled = false;
        } else {
            row.value = item != nullptr ? item_effect_summary(pack, *item) : std::string();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

CampShopState CampShopState::create(std::vector<std::string> shop_items) {
    CampShopState screen;
    // Must come before the move below, which would leave the list empty and always choose the
    // selling tab. A shop with no goods opens on that tab. The rows are not built here but by
    // `rebuild_rows`.
    screen.tab = shop_items.empty() ? ShopTab::Sell : ShopTab::Buy;
    screen.shop_items = std::move(shop_items);
    return screen;
}

void CampShopState::set_tab(const CampData& data, ShopTab next, ui::CuePlayer& cues) {
    // Choosing the open tab again does nothing: no sound, and the cursor stays.
    if (next == tab) return;
    tab = next;
    // The old menu is dropped first because `rebuild_rows` takes over its cursor, which would
    // otherwise carry a position from one tab's list into the other's.
    menu = ui::Menu::create({}, 1);
    cues.play_cue("cursor");
    rebuild_rows(data);
}

// Refreshes the ids and the rows from the same source in one go, so an index in `menu` can be
// looked up in `row_items`. Without a pack or campaign both keep their old contents.
void CampShopState::rebuild_rows(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    row_items = tab == ShopTab::Buy ? shop_buy_items(*data.pack, shop_items)
                                    : shop_sell_items(*data.pack, *data.campaign);
    menu = keeping_cursor(shop_rows(*data.pack, *data.campaign, row_items, tab),
                          shop_list_settings(data.screen), menu.cursor);
}

// Null without a campaign or when the cursor lies past the roster, as with an empty one. The
// pointer goes into the roster, so it holds only until that is changed.
const OfficerState* CampEquipState::current_officer(const CampData& data) const {
    if (data.campaign == nullptr || officer_menu.cursor >= data.campaign->roster.size()) return nullptr;
    return &data.campaign->roster[officer_menu.cursor];
}

void CampEquipState::open_pick(const CampData& data, std::vector<EquipCandidate> candidates,
                               std::uint8_t slot) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    // The rows are built before `candidates` is moved into `pick` below, where the two stay
    // together so that a row index finds its candidate.
    ui::Menu menu = list_menu(equip_candidate_menu_items(candidates, *data.pack, *data.campaign),
                              equip_pick_list_settings(data.screen));
    pick = EquipPick{std::move(candidates), std::move(menu), slot};
    mode = EquipMode::ItemChoice;
    officer_menu.focused = false;
    slot_menu.focused = false;
}

void CampEquipState::set_mode(const CampData& data, EquipMode next) {
    // Set before the rebuild, which derives the focus of both lists from `mode`. Leaving the item
    // choice also discards the open pick.
    mode = next;
    if (next != EquipMode::ItemChoice) pick.reset();
    rebuild_officer_rows(data);
}

void CampEquipState::rebuild_officer_rows(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    officer_menu = keeping_cursor(equip_officer_menu_items(data.campaign->roster, *data.pack),
                                  equip_officer_list_settings(data.screen), officer_menu.cursor);
    officer_menu.focused = mode == EquipMode::OfficerList;
    // The slots shown belong to the officer under the cursor, so they are rebuilt after the
    // officer list.
    rebuild_slot_rows(data);
}

void CampEquipState::rebuild_slot_rows(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    const auto& roster = data.campaign->roster;
    const std::string_view officer = officer_menu.cursor < roster.size()
                                         ? std::string_view(roster[officer_menu.cursor].id)
                                         : std::string_view();
    std::vector<MenuRow> rows = equip_slot_menu_items(*data.campaign, officer, *data.pack);
    // The settings need the number of rows, so they are worked out before `rows` is moved.
    const ListSettings s = equip_slot_list_settings(data.screen, rows.size());
    slot_menu = keeping_cursor(std::move(rows), s, slot_menu.cursor);
    slot_menu.focused = mode == EquipMode::SlotList;
}

void CampToolsState::rebuild_rows(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    // The qualified name is needed because the member `tool_items` hides the function of the same
    // name.
    tool_items = camp::tool_items(*data.pack, *data.campaign);
    // With no tool left there is nothing to use on an officer, so the focus goes back to the tool
    // list before either list reads it.
    if (tool_items.empty()) officer_focus = false;
    tool_menu = keeping_cursor(tool_rows(*data.pack, *data.campaign, tool_items),
                               tool_list_settings(data.screen), tool_menu.cursor);
    tool_menu.focused = !officer_focus;
    // Comes last since which officers can be chosen depends on the tool now under the cursor.
    rebuild_officer_rows(data);
}

void CampToolsState::rebuild_officer_rows(const CampData& data) {
    if (data.pack == nullptr || data.campaign == nullptr) return;
    std::optional<std::string_view> tool;
    if (tool_menu.cursor < tool_items.size()) tool = tool_items[tool_menu.cursor];
    const std::uint64_t previous = officer_menu.cursor;
    std::vector<MenuRow> rows =
        tools_officer_menu_items(data.campaign->roster, tool, *data.pack, *data.campaign);
    // The cursor returns to its old row only if that officer can still be chosen with the present
    // tool; otherwise the new menu's own starting position stands. The check has to precede the
    // move of `rows`.
    const bool keep = previous < rows.size() && rows[previous].enabled;
    officer_menu = list_menu(std::move(rows), tools_officer_list_settings(data.screen));
    if (keep) officer_menu.select(previous);
    officer_menu.focused = officer_focus;
}

std::string deploy_status_text(const DeployRefusal& refusal, std::string_view name) {
    // The Korean topic particle depends on how the name ends, so it is joined to the name here and
    // not written into the messages.
    const std::string n = ui::with_particle(name, ui::ParticleKind::Topic);
    // The numbers are those `toggle_sortie` hands out: 1 away, 2 bound to march, 3 forbidden, 4
    // full, and 0 for someone not in the roster, which falls to the default. Only kind 2 reads
    // `by_battle` and only kind 4 reads `limit`.
    switch (refusal.kind) {
        case 1:
            return fmt::format("{} 지금 부재 중입니다.", n);
        case 2:
            if (refusal.by_battle) return fmt::format("{} 이번 전투에 반드시 출진합니다.", n);
            return fmt::format("군주인 {} 반드시 출진합니다.", n);
        case 3:
            return fmt::format("{} 이번 전투에 출진할 수 없습니다.", n);
        case 4:
            return fmt::format("최대 {}명까지 출진할 수 있습니다.", refusal.limit);
        default:
            return fmt::format("{} 아군에 없습니다.", n);
    }
}

// The first match wins: a ban by the battle outranks being the lord, and being the lord outranks
// the required list. A lord who is also required therefore counts as `Lord` and gets the lord's
// message.
SortieStatus sortie_status(const pack::BattleDef& battle, const load::LoadedPack& pack,
                           std::string_view officer) {
    if (std::ranges::find(battle.deploy.forbidden, officer) != battle.deploy.forbidden.end())
        return SortieStatus::Forbidden;
    if (const auto def = pack.officers.find(officer); def != pack.officers.end() && def->second.lord)
        return SortieStatus::Lord;
    if (std::ranges::find(battle.deploy.required, officer) != battle.deploy.required.end())
        return SortieStatus::Required;
    return SortieStatus::Free;
}

// Both bounds hold: a maximum of 8 on a field with 6 slots allows 6.
std::uint64_t sortie_limit(const pack::BattleDef& battle) {
    return std::min<std::uint64_t>(battle.deploy.max, battle.deploy.slots.size());
}

std::vector<std::string> refresh_sortie(const load::LoadedPack& pack, const pack::BattleDef& battle,
                                        const CampaignState& campaign) {
    // An empty `deployed` is taken as no choice made yet, so the whole roster is put forward, in
    // its own order. Either way `army_roster` has the last word on who is in the list.
    if (!campaign.deployed.empty()) return battle::army_roster(pack, battle, campaign, campaign.deployed);
    std::vector<std::string> everyone;
    everyone.reserve(campaign.roster.size());
    for (const OfficerState& officer : campaign.roster)
        everyone.push_back(officer.id);
    return battle::army_roster(pack, battle, campaign, everyone);
}

// Adds the officer or takes them out, and returns the new list or the reason for refusing.
// `sortie` itself is not changed, so a refusal leaves the caller's choice as it was.
std::expected<std::vector<std::string>, DeployRefusal> toggle_sortie(const load::LoadedPack& pack,
                                                                     const pack::BattleDef& battle,
                                                                     const CampaignState& campaign,
                                                                     std::span<const std::string> sortie,
                                                                     std::string_view officer) {
    const OfficerState* state = campaign.officer(officer);
    // The checks run from the officer to the battle: not in the roster, then away, then the
    // battle's rules. The first that applies is the reason given.
    if (state == nullptr) return std::unexpected(DeployRefusal{0, false, 0});
    if (state->away) return std::unexpected(DeployRefusal{1, false, 0});
    switch (sortie_status(battle, pack, officer)) {
        case SortieStatus::Forbidden:
            return std::unexpected(DeployRefusal{3, false, 0});
        case SortieStatus::Lord:
            return std::unexpected(DeployRefusal{2, false, 0});
        case SortieStatus::Required:
            return std::unexpected(DeployRefusal{2, true, 0});
        case SortieStatus::Free:
            break;
    }
    std::vector<std::string> chosen(sortie.begin(), sortie.end());
    // Removal is tried before the limit is looked at, so an officer can still be taken out of a
    // full sortie.
    if (const auto it = std::ranges::find(chosen, officer); it != chosen.end()) {
        chosen.erase(it);
    } else {
        const std::uint64_t limit = sortie_limit(battle);
        // Tested before adding: with a limit of 6, a sixth officer is accepted and a seventh
        // refused.
        if (chosen.size() >= limit) return std::unexpected(DeployRefusal{4, false, limit});
        chosen.emplace_back(officer);
    }
    return battle::army_roster(pack, battle, campaign, chosen);
}

std::vector<MenuRow> deploy_menu_items(const load::LoadedPack& pack, const pack::BattleDef& battle,
                                       std::span<const OfficerState> roster) {
    std::vector<MenuRow> rows = equip_officer_menu_items(roster, pack);
    // Only forbidden officers are disabled. The lord, required and absent officers keep enabled
    // rows, and it is `toggle_sortie` that turns them down with a reason.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].enabled = sortie_status(battle, pack, roster[i].id) != SortieStatus::Forbidden;
    return rows;
}

}  // namespace kestrel::game::camp
