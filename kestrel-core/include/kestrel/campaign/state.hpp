#pragma once

// The army between battles: where the campaign stands, the officers with their stats and equipment, the
// inventory, gold, flags, the growth waiting for officers who have not joined yet, and the new-game
// options. A plain value owned by the application; the operations below are the only ones that change
// it, and one that fails leaves it exactly as it was.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/campaign/error.hpp"
#include "kestrel/pack/equipment.hpp"
#include "kestrel/variant/plain_enums.hpp"

namespace kestrel::load {
struct LoadedPack;
}
namespace kestrel::pack {
enum class ItemKind : std::uint8_t;
struct OfficerDef;
}  // namespace kestrel::pack
namespace kestrel::variant {
struct Node;
}

namespace kestrel::campaign {

struct BattleResult;

using pack::Equipment;
using variant::Difficulty;

// Item id to count; no count is ever left at 0.
using ItemCounts = std::map<std::string, std::uint32_t, std::less<>>;
// Flag name to value; a flag not listed counts as 0.
using Flags = std::map<std::string, std::int64_t, std::less<>>;

// Growth granted to an officer before he joins, applied when he does.
struct Growth {
    std::uint32_t levels = 0;
    std::optional<std::string> class_;  // key "class"

    bool operator==(const Growth&) const = default;
};

// One officer of the army. Refers to his `OfficerDef` by id and keeps only what changes in play.
struct OfficerState {
    std::string id;
    std::string class_;  // key "class"
    std::uint32_t level = 0;
    std::uint32_t exp = 0;
    std::int32_t str = 0;
    std::int32_t int_ = 0;  // key "int"
    std::int32_t lead = 0;
    Equipment equip;
    bool away = false;  // still in the roster, but left out of battles and their results

    // The officer as the pack defines him, with no experience.
    static OfficerState from_def(const pack::OfficerDef& def);

    bool operator==(const OfficerState&) const = default;
};

// The stats the free-edit tool changes.
enum class OfficerStat : std::uint8_t { Str, Int, Lead };

// A new-game option that a save's caption names when it is in force.
enum class NewGameOption : std::uint8_t { Easy, Hard, FreeEdit, Extended };

struct CampaignState {
    std::string node;  // the current campaign node; never a branch once the flow has advanced it
    std::vector<OfficerState> roster;  // in joining order, each id once
    ItemCounts inventory;
    std::int64_t gold = 0;
    Flags flags;
    std::vector<std::string> deployed;     // officers chosen to sortie
    std::vector<std::string> battles_won;  // each once, in the order first won
    std::uint64_t play_seconds = 0;
    std::map<std::string, Growth, std::less<>> pending_growth;  // by officer id
    Difficulty difficulty = Difficulty::Normal;
    bool free_edit = false;
    bool extended_rules = false;

    bool operator==(const CampaignState&) const = default;

    // ---- the state and its tools

    // The starting state of the pack's campaign; what the pack does not define is passed over. The
    // new-game options are left at their defaults for the caller to set.
    static CampaignState new_game(const load::LoadedPack& pack);

    // The first roster entry with this id, away officers included.
    const OfficerState* officer(std::string_view id) const;
    OfficerState* officer(std::string_view id);

    std::uint32_t item_count(std::string_view item) const;

    // The new-game options in force, difficulty first; the game words them.
    std::vector<NewGameOption> options_in_force() const;

    // Free edit only: sets the stat to the value kept within 1 ..= 100 and returns what was stored;
    // nothing when free edit is off or the officer is not in the roster.
    std::optional<std::uint32_t> edit_officer_stat(std::string_view officer, OfficerStat stat,
                                                   std::int32_t value);

    // Raises the first lord of the roster to the level cap with every stat at 100 and adds 10000 gold;
    // returns his id, or nothing when the roster has no lord.
    std::optional<std::string> max_out_lord(const load::LoadedPack& pack);

    // ---- progression through the campaign's nodes

    // Follows branch nodes from `id` under the current flags to the node where the resolution rests.
    [[nodiscard]] std::expected<std::string, CampError> resolve_node(const std::vector<variant::Node>& nodes,
                                                                     std::string_view id) const;
    // Resolves `id` and makes the result the current node.
    [[nodiscard]] std::expected<std::string, CampError> enter_node(const load::LoadedPack& pack,
                                                                   std::string_view id);
    // Steps from the current node to its successor (an ending keeps its place) and resolves it.
    [[nodiscard]] std::expected<std::string, CampError> advance_node(const load::LoadedPack& pack);

    // ---- a finished battle

    // Carries the player officers' growth and equipment, the items used up and the flags back; on a
    // victory also the gold and items found and the battle's id. Cannot fail.
    void apply_battle_result(const load::LoadedPack& pack, const BattleResult& battle);

    // ---- roster and equipment

    // Adds levels up to the level cap to an officer of the army, or to the pending growth of an officer
    // of the pack who has not joined.
    [[nodiscard]] std::expected<void, CampError> grant_levels(const load::LoadedPack& pack,
                                                              std::string_view officer, std::uint32_t levels);
    // Puts one item from the inventory into the slot its kind names; what the slot held goes back.
    [[nodiscard]] std::expected<void, CampError> equip_item(const load::LoadedPack& pack,
                                                            std::string_view officer, std::string_view item);
    // Empties the slot (a consumable names none) and returns its item to the inventory.
    [[nodiscard]] std::expected<void, CampError> unequip(std::string_view officer, pack::ItemKind slot);
    // Raises the item's count by `count`, saturating; the id is not looked up.
    void add_item(std::string_view item, std::uint32_t count);

    // ---- shop, camp items and class

    [[nodiscard]] std::expected<void, CampError> buy_item(const load::LoadedPack& pack,
                                                          std::string_view item);
    // Sells one for half its price, the gold kept within the cap.
    [[nodiscard]] std::expected<void, CampError> sell_item(const load::LoadedPack& pack,
                                                           std::string_view item);
    // Removes one of the item from the inventory.
    [[nodiscard]] std::expected<void, CampError> take_item(std::string_view item);
    // Uses a promotion or class-change item on an officer outside battle, consuming it.
    [[nodiscard]] std::expected<void, CampError> use_camp_item(const load::LoadedPack& pack,
                                                               std::string_view officer,
                                                               std::string_view item);
    // Gives an officer of the army a class of the pack, or records it for one who has not joined.
    [[nodiscard]] std::expected<void, CampError> set_class(const load::LoadedPack& pack,
                                                           std::string_view officer,
                                                           std::string_view class_id);
    // Changes the class of an officer of the army (nothing when he is not in it) and returns the
    // equipment the new class family may not carry to the inventory.
    void change_class(const load::LoadedPack& pack, std::string_view officer, std::string_view class_id);
};

// Brings an officer into the army: one away comes back as he was, a new one joins as the pack defines
// him and receives his pending growth.
[[nodiscard]] std::expected<void, CampError> join_officer(CampaignState& state, const load::LoadedPack& pack,
                                                          std::string_view officer);
// Removes an officer from the army; his equipment goes back to the inventory.
[[nodiscard]] std::expected<void, CampError> dismiss_officer(CampaignState& state, std::string_view officer);

}  // namespace kestrel::campaign
