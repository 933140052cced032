#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/game/input.hpp"
#include "kestrel/game/screens/camp/checks.hpp"
#include "kestrel/game/ui/cues.hpp"
#include "kestrel/game/ui/dialogs.hpp"
#include "kestrel/game/ui/menu.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/platform/geometry.hpp"
#include "kestrel/platform/window.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
struct BattleDef;
struct ItemDef;
}  // namespace kestrel::pack
namespace kestrel::campaign {
struct CampaignState;
struct OfficerState;
}  // namespace kestrel::campaign

// The lists of the shop, sortie, equipment and tools screens: which items and officers they show, the text
// of each row, where each list sits, and how a rebuild after a change keeps the cursor.
namespace kestrel::game::camp {

using platform::Size;

// One row of a camp list.
using MenuRow = ui::MenuItem;

// Where a list sits and how it behaves; every camp list is unframed and in the body font.
struct ListSettings {
    float x = 0;
    float y = 0;
    float row_height = 16;
    float prefix_width = 0;
    float width = 120;
    std::uint64_t visible_rows = 1;
    bool cancellable = true;
    bool wrap = false;

    bool operator==(const ListSettings&) const = default;
};

// For a screen of W x H; lists that fill the height show at least one row.
[[nodiscard]] ListSettings shop_list_settings(Size screen);
[[nodiscard]] ListSettings equip_officer_list_settings(Size screen);
// Every slot row shows; one row high when there is none.
[[nodiscard]] ListSettings equip_slot_list_settings(Size screen, std::size_t rows);
[[nodiscard]] ListSettings equip_pick_list_settings(Size screen);
[[nodiscard]] ListSettings tool_list_settings(Size screen);
[[nodiscard]] ListSettings tools_officer_list_settings(Size screen);
[[nodiscard]] ListSettings deploy_list_settings(Size screen);

// A list widget over the rows placed by the settings, unframed and in the body font, its cursor on the first
// enabled row. Rebuilds then select the cursor the replaced list had.
[[nodiscard]] ui::Menu list_menu(std::vector<MenuRow> rows, const ListSettings& settings);

// What the rebuilds read of the application: the loaded pack, the active campaign and the screen size.
struct CampData {
    const load::LoadedPack* pack = nullptr;
    const campaign::CampaignState* campaign = nullptr;
    Size screen;
};

// The officer's or the class's name in the pack, or the id when the pack lacks the record.
[[nodiscard]] std::string officer_name(const load::LoadedPack& pack, std::string_view id);
[[nodiscard]] std::string class_name(const load::LoadedPack& pack, std::string_view id);
// The portrait an officer is drawn with: his record's, or his id when the pack lacks him or he has none.
[[nodiscard]] std::string officer_portrait(const load::LoadedPack& pack, std::string_view id);
// The unit sheet a class is drawn with: its record's sprite, or the class id when the pack lacks it.
[[nodiscard]] std::string class_sprite(const load::LoadedPack& pack, std::string_view id);

// The word and the icon name of an item kind, by its code: 0 weapon "무기", 1 armour "병법서", 2 accessory
// "보물", 3 consumable "도구". The codes 0 to 2 are the equipment slots too.
[[nodiscard]] std::string_view kind_word(std::uint8_t code);
[[nodiscard]] std::string_view kind_icon(std::uint8_t code);
// The item's own icon, else its kind's.
[[nodiscard]] std::string item_icon(const pack::ItemDef& item);
// What the officer carries in a slot (0 weapon, 1 armour, 2 accessory; any other code is the accessory).
[[nodiscard]] const std::optional<std::string>& slot_item(const campaign::OfficerState& officer,
                                                          std::uint8_t slot);
// The icon of what a slot holds: the item's, or the slot's kind for an empty slot or an item the pack lacks.
[[nodiscard]] std::string held_icon(const load::LoadedPack& pack, const std::optional<std::string>& item,
                                    std::uint8_t slot);

// How many of the item the army holds in all: `start` and one for each weapon, armour or accessory slot of
// the roster that carries it.
[[nodiscard]] std::uint64_t equipped_count(std::span<const campaign::OfficerState> roster,
                                           std::string_view item, std::uint64_t start);

// ---- which items the lists show

// The offer's ids that name an item of the pack, in the offer's order.
[[nodiscard]] std::vector<std::string> shop_buy_items(const load::LoadedPack& pack,
                                                      std::span<const std::string> shop_items);
// The owned items the pack knows, in id order.
[[nodiscard]] std::vector<std::string> shop_sell_items(const load::LoadedPack& pack,
                                                       const campaign::CampaignState& campaign);
// The owned items the pack knows that promote or change a class, in id order.
[[nodiscard]] std::vector<std::string> tool_items(const load::LoadedPack& pack,
                                                  const campaign::CampaignState& campaign);

// ---- the rows

enum class ShopTab : std::uint8_t { Buy = 0, Sell = 1 };

// Buy: the name and the price, disabled at price 0. Sell: "{name} ×{count}" and half the price rounded
// down, or "매각 불가" and disabled at price 0. Ids the pack lacks have no row.
[[nodiscard]] std::vector<MenuRow> shop_rows(const load::LoadedPack& pack,
                                             const campaign::CampaignState& campaign,
                                             std::span<const std::string> items, ShopTab tab);
// The tool's name and "×{count}".
[[nodiscard]] std::vector<MenuRow> tool_rows(const load::LoadedPack& pack,
                                             const campaign::CampaignState& campaign,
                                             std::span<const std::string> items);

// One row per officer in roster order: his name (his id when the pack lacks him) and "Lv{level}".
[[nodiscard]] std::vector<MenuRow> equip_officer_menu_items(std::span<const campaign::OfficerState> roster,
                                                            const load::LoadedPack& pack);
// As the equipment rows, each enabled only when a tool is selected and he can use it.
[[nodiscard]] std::vector<MenuRow> tools_officer_menu_items(std::span<const campaign::OfficerState> roster,
                                                            std::optional<std::string_view> tool,
                                                            const load::LoadedPack& pack,
                                                            const campaign::CampaignState& campaign);
// The weapon, armour and accessory slots of the officer: the slot word as prefix, the item's name ("—" for
// an empty slot, an unknown item or an officer not in the roster) and its one-line summary.
[[nodiscard]] std::vector<MenuRow> equip_slot_menu_items(const campaign::CampaignState& campaign,
                                                         std::string_view officer,
                                                         const load::LoadedPack& pack);

// One row per choice of a slot: "장비 해제" for emptying it; an item by its name (its id when the pack lacks
// it), "{name} ×{count}" when two or more are held, with its summary, or "장비 불가" and disabled when it
// would be refused.
[[nodiscard]] std::vector<MenuRow> equip_candidate_menu_items(std::span<const EquipCandidate> candidates,
                                                              const load::LoadedPack& pack,
                                                              const campaign::CampaignState& campaign);

// ---- the screens' lists; every rebuild leaves the state as it was without a pack or a campaign

// The most pieces one trade moves.
inline constexpr std::uint32_t kMostPerTrade = 99;

// The quantity being chosen for one item of the shop.
struct ShopTrade {
    std::string item;
    ui::QuantityDialog dialog;
};

// What a trade reaches besides the lists: the campaign it changes, the canvas its dialog centres on (the
// lists take their size from it too), and where its cues and toasts go. Without a pack or a campaign no
// trade opens and a confirmed one does nothing.
struct ShopContext {
    const load::LoadedPack* pack = nullptr;
    campaign::CampaignState* campaign = nullptr;
    gfx::Gfx& gfx;
    ui::CuePlayer& cues;
    ui::ToastQueue& toasts;

    [[nodiscard]] CampData data() const;
};

struct CampShopState {
    std::vector<std::string> shop_items;  // the camp's offer, in its order
    std::vector<std::string> row_items;   // the item of each row of `menu`
    ui::Menu menu;
    std::optional<ShopTrade> pending_trade;
    ShopTab tab = ShopTab::Buy;

    // Opens on the sell tab when the shop offers nothing; the rows come when the screen is entered.
    [[nodiscard]] static CampShopState create(std::vector<std::string> shop_items);
    // Another tab starts on row 0, even a disabled one, with the cue "cursor".
    void set_tab(const CampData& data, ShopTab tab, ui::CuePlayer& cues);
    // After a purchase or a sale the cursor stays on its row, or on the last one when the list got shorter.
    void rebuild_rows(const CampData& data);

    // The quantity dialog for the item of a confirmed row: buying up to what the gold pays for, selling up
    // to what is owned, 99 at most either way. When not even one piece can be traded (too little gold, an
    // item that cannot be sold) the cue "error" and the refusal's toast instead.
    void open_trade(const ShopContext& ctx, std::uint64_t row);
    // Feeds the open dialog. A confirmed quantity is bought or sold one piece after the other until the
    // first refusal; what went through is toasted with the gold it moved, then the refusal, and the rows
    // are rebuilt. False when no trade is open: the screen then handles the frame itself.
    [[nodiscard]] bool update_trade(const ShopContext& ctx, Input& input, const platform::KeySet& keys);
};

enum class EquipMode : std::uint8_t { OfficerList, SlotList, ItemChoice };

// The choices of one slot while the player picks among them, worked out once when the slot is confirmed.
struct EquipPick {
    std::vector<EquipCandidate> candidates;
    ui::Menu menu;  // one row per candidate
    std::uint8_t slot = 0;

    bool operator==(const EquipPick&) const = default;
};

struct CampEquipState {
    ui::Menu officer_menu;
    ui::Menu slot_menu;
    EquipMode mode = EquipMode::OfficerList;
    std::optional<EquipPick> pick;  // held exactly in ItemChoice

    // The pick list of the slot's choices, its cursor on the first one that can be taken (row 0 when none
    // can); the mode becomes ItemChoice.
    void open_pick(const CampData& data, std::vector<EquipCandidate> candidates, std::uint8_t slot);
    // Back to a list without the pick state, then the rows rebuilt from the campaign.
    void set_mode(const CampData& data, EquipMode next);
    // The officer under the officer cursor; none for an empty roster.
    [[nodiscard]] const campaign::OfficerState* current_officer(const CampData& data) const;

    // The officer list, then the slots of the officer under its cursor.
    void rebuild_officer_rows(const CampData& data);
    void rebuild_slot_rows(const CampData& data);
};

struct CampToolsState {
    std::vector<std::string> tool_items;
    ui::Menu tool_menu;
    ui::Menu officer_menu;
    bool officer_focus = false;

    // The tool list (the focus goes back to it when no tool is left), then the officer list.
    void rebuild_rows(const CampData& data);
    // The officers for the tool under the tool cursor; the cursor stays only on a row that is still enabled,
    // else it goes to the first enabled one.
    void rebuild_officer_rows(const CampData& data);
};

// ---- the sortie and its refusals

// Why the sortie screen refused to add or remove an officer: `kind` 0 not in the army, 1 away, 2 must
// sortie (`by_battle`: this battle requires him; else he is the lord), 3 barred from this battle, 4 the
// sortie is full (`limit` officers at most).
struct DeployRefusal {
    std::uint8_t kind = 0;
    bool by_battle = false;
    std::uint64_t limit = 0;

    bool operator==(const DeployRefusal&) const = default;
};

// The toast after the refusal; the name takes its topic particle.
[[nodiscard]] std::string deploy_status_text(const DeployRefusal& refusal, std::string_view name);

// What the battle's deploy rules make of an officer, checked in this order: barred, the lord, required.
enum class SortieStatus : std::uint8_t { Lord = 0, Required = 1, Forbidden = 2, Free = 3 };
[[nodiscard]] SortieStatus sortie_status(const pack::BattleDef& battle, const load::LoadedPack& pack,
                                         std::string_view officer);

// The most officers the battle takes: its maximum, or fewer when it has fewer deploy slots.
[[nodiscard]] std::uint64_t sortie_limit(const pack::BattleDef& battle);

// The sortie of the campaign's chosen officers under the battle's rules; with none chosen yet, the whole
// roster in its order is offered, so that a first visit fills the sortie up to the limit.
[[nodiscard]] std::vector<std::string> refresh_sortie(const load::LoadedPack& pack,
                                                      const pack::BattleDef& battle,
                                                      const campaign::CampaignState& campaign);

// The sortie with the officer added or taken out, back in sortie order; or why the rules refuse it. Away,
// barred, lord and required officers cannot be toggled, and a full sortie takes no one more.
[[nodiscard]] std::expected<std::vector<std::string>, DeployRefusal> toggle_sortie(
    const load::LoadedPack& pack, const pack::BattleDef& battle, const campaign::CampaignState& campaign,
    std::span<const std::string> sortie, std::string_view officer);

// One row per officer in roster order: his name and "Lv{level}", disabled when the battle bars him.
[[nodiscard]] std::vector<MenuRow> deploy_menu_items(const load::LoadedPack& pack,
                                                     const pack::BattleDef& battle,
                                                     std::span<const campaign::OfficerState> roster);

}  // namespace kestrel::game::camp
